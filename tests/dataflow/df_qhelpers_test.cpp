// NeedCall: which quadruples call out (the liveness, call-dominance,
// meantime and constraint passes and the code generator's register choice
// rest on it).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/quad.h"

// The operator is read from the operator word; the sub-code word (kind
// nibble, reversal mark) says nothing about calls.
TEST(DfQhelpers, NeedCall)
{
    quadruple q = {};
    struct { u1 opcode; u2 op; u1 k1, k2; int expected; } rows[] = {
        {OPC_NEW, 0, 0, 0, 1}, {OPC_VCALL, 0, 0, 0, 1}, {OPC_CALL_MARK, 0, 0, 0, 1}, {OPC_CLINIT, 0, 0, 0, 1},
        {OPC_MULTIANEWARRAY, 0, 0, 0, 1}, {OPC_LOP2, 12, 0x11, 0x11, 0}, {OPC_LOP2, 12, 0x31, 0x11, 1},
        {OPC_LOP2, 3, 0x31, 0x31, 1}, {OPC_LOP2, 1, 0x31, 0x31, 0}, {OPC_DOP2, 11, 0, 0, 1},
        {OPC_FOP2, 3, 0, 0, 0}, {OPC_DOP1, 31, 0, 0, 1}, {OPC_FOP1, 32, 0, 0, 1}, {OPC_FOP1, 19, 0, 0, 0},
        {OPC_IOP2, 12, 0, 0, 0},
    };
    for (auto& r : rows) {
        q.opcode = r.opcode;
        q.op = r.op;
        q.subcode = 0;
        q.src1.kind = r.k1;
        q.src2.kind = r.k2;
        EXPECT_EQ(NeedCall(&q), r.expected) << (int)r.opcode << " " << r.op;
    }
    // Every other opcode answers 0 whatever its operator; the calls and
    // allocations answer 1.
    const u1 calls[] = {OPC_NEW, OPC_ICALL, OPC_LCALL, OPC_FCALL, OPC_DCALL, OPC_ACALL, OPC_VCALL,
                        OPC_CALL_MARK, OPC_NEWARRAY, OPC_ANEWARRAY, OPC_MULTIANEWARRAY, OPC_CLINIT};
    const u1 by_operator[] = {OPC_LOP2, OPC_FOP2, OPC_DOP2, OPC_FOP1, OPC_DOP1};
    q.src1.kind = q.src2.kind = 0x31;
    for (int opc = 0; opc < 256; opc++) {
        int expected = std::count(std::begin(calls), std::end(calls), opc) != 0;
        if (std::count(std::begin(by_operator), std::end(by_operator), opc) != 0)
            continue;
        q.opcode = (u1)opc;
        for (u2 op : {3, 11, 12, 31}) {
            q.op = op;
            EXPECT_EQ(NeedCall(&q), expected) << opc << " " << op;
        }
    }
}

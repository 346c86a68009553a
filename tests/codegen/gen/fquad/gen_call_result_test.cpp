// The x87 side of a float or double call's return, executed: the cached
// locals the call spilled come back from the frame, below the result when
// the result is used, and nothing is left when it is not.
#include <gtest/gtest.h>

#include <cstring>

#include "regman/reg_test_util.h"
#include "codegen/core/cg_core.h"
#include "frontend/quad.h"

// Fault guarded against: a result nobody reads was popped and each reloaded
// local was still exchanged below it, with the empty st(1).  A real
// processor raises a stack underflow and leaves the indefinite NaN where the
// model has the local (qemu-i386 swapped quietly).
TEST(CallResult, CachedLocalsReloadedAroundTheResult)
{
    const u4 live = SW(RS_ASSIGNED) | SW(RS_BUSY) | SW(RS_VALID);
    for (int opcode : {OPC_FCALL, OPC_DCALL}) {
        for (bool used : {false, true}) {
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << (used ? ", result used" : ", result dropped"));
            rm_fixture f;
            rm_setup(&f, 4, 8);
            codegen_context* cg = &f.cg;
            // Locals 3 and 4 cached at block entry; the call flushed them.
            for (int i = 0; i < 2; i++) {
                CUR(cg)->init_fent[i] = {RK_LOCAL, RT_FLOAT, 0, 3 + i, nullptr};
                sw_put(CUR(cg)->init_fmask, i, live);
            }
            fp_cache_count(cg) = 2;
            fp_top(cg) = 0;
            fp_bottom(cg) = 0;
            quadruple q;
            std::memset(&q, 0, sizeof q);
            q.opcode = (u1)opcode;
            quadruple* qp = &q;
            cg_operands o;
            std::memset(&o, 0, sizeof o);
            for (auto& r : o.r) r = CG_EMPTY_OPERAND;
            for (auto& r : o.x) r = CG_EMPTY_OPERAND;
            if (used)
                o.r[0] = stack_op(0, 0, opcode == OPC_FCALL ? 'F' : 'D');
            ASSERT_EQ(set_return_register(cg, &qp, &o), 0);
            int depth = used ? 3 : 2;
            EXPECT_EQ(fp_top(cg) - fp_bottom(cg), depth);
            machine in = {}, out;
            in.frame[frame_word_of_local(3)] = float_bits(3.5f);
            in.frame[frame_word_of_local(4)] = float_bits(-4.25f);
            in.fp = {0.0625};   // the call's result
            rm_run(&f, in, &out, depth);
            EXPECT_EQ(out.fpu_status & FSW_STACK_FAULT, 0) << "x87 stack fault";
            EXPECT_EQ((out.fpu_status >> 11) & 7, 0) << "x87 stack not balanced";
            ASSERT_EQ(out.fp.size(), (size_t)depth);
            EXPECT_EQ(out.fp[0], 3.5);
            EXPECT_EQ(out.fp[1], -4.25);
            if (used) {
                EXPECT_EQ(out.fp[2], 0.0625);
            }
        }
    }
}

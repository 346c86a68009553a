// The transformation for IA-32: the shift-term decomposition of multipliers,
// and whole methods run through both drivers and then interpreted from their
// final quadruples, which must compute what the Java code computes.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <random>
#include <string>

#include "df_graph.h"
#include "df_vm_env.h"
#include "driver/driver.h"
#include "base/vmlink.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"
#include "quad_interp.h"

namespace {

// Adds up the decomposition the way the rewritten multiplication would: each term is a power of
// two, added or subtracted modulo 2^32. For 7 the terms are -(1 << 0) and +(1 << 3), so the sum
// goes 0xFFFFFFFF, then wraps to 7.
u4 sum_of_terms(const u1* shifts, const int8_t* signs, int n)
{
    u4 sum = 0;
    for (int i = 0; i < n; i++) {
        // Shifting a 32-bit value by 32 or more is undefined in C++, so such a term counts as 0,
        // which is what 2^32 is modulo 2^32.
        u4 term = shifts[i] >= 32 ? 0 : 1u << shifts[i];
        sum += signs[i] < 0 ? 0u - term : term;
    }
    return sum;
}

// Guards the multiplier decomposition: the terms must add up to the
// multiplier modulo 2^32 for every multiplier, 0 and -1 included (a run of
// ones up to bit 31 once lost its terms).
TEST(ArchDecompose, TermsSumToTheMultiplier)
{
    // The fixed seed gives the same multipliers on each run, so a failure can be reproduced.
    std::mt19937 rng(20240613);
    std::vector<u4> multipliers = {0, 1, 2, 3, 5, 7, 8, 10, 11, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                   0xC0000000u, 0xE0000001u, 0xAAAAAAAAu, 0x55555555u, 0xF0F0F0F0u};
    // For each bit k this adds the lone bit, the run of ones below it and the run of ones from it
    // up to bit 31. With k = 4 these are 0x10, 0xF and 0xFFFFFFF0.
    for (u4 k = 0; k < 32; k++) {
        multipliers.push_back(1u << k);
        multipliers.push_back((1u << k) - 1);
        multipliers.push_back(0u - (1u << k));
    }
    for (int i = 0; i < 20000; i++)
        multipliers.push_back(rng());
    for (u4 c : multipliers) {
        u1 shifts[40];
        int8_t signs[40];
        int n = decompose_multiplier(shifts, signs, c);
        // The count is checked before the sum, because sum_of_terms reads n entries of the
        // 40-entry buffers. An ASSERT stops at the first bad multiplier, and the streamed hex
        // value names it.
        ASSERT_LE(n, 32) << std::hex << c;
        ASSERT_EQ(sum_of_terms(shifts, signs, n), c) << std::hex << c;
    }
}

// The term shapes the multiplication rewrite relies on.
TEST(ArchDecompose, SmallMultipliers)
{
    // One expected decomposition: the multiplier, its term count, then shift and sign of the first
    // two terms in the order they are returned. The order counts: -7 must come as -(1 << 3) first
    // and +(1 << 0) second.
    struct row {
        u4 c;
        int n;
        u1 s0;
        int8_t g0;
        u1 s1;
        int8_t g1;
    };
    const row rows[] = {
        {8, 1, 3, 1, 0, 0},       // a SHL 3
        {7, 2, 0, -1, 3, 1},      // (a SHL 3) - a
        {10, 2, 1, 1, 3, 1},      // (a SHL 3) + (a SHL 1)
        {0xFFFFFFFFu, 1, 0, -1, 0, 0},   // NEG a
        {0xFFFFFFF9u, 2, 3, -1, 0, 1},   // -7: a - (a SHL 3)
        {0xFFFFFFFAu, 2, 3, -1, 1, 1},   // -6: (a SHL 1) - (a SHL 3)
        {0xFFFFFFF8u, 1, 3, -1, 0, 0},   // -8: NEG (a SHL 3)
        {0, 0, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        u1 shifts[40];
        int8_t signs[40];
        int n = decompose_multiplier(shifts, signs, r.c);
        SCOPED_TRACE(r.c);
        ASSERT_EQ(n, r.n);
        // Only entries below n are compared. The buffers are not initialised, and the zeros in the
        // rows for absent terms are mere filler.
        if (n >= 1) {
            EXPECT_EQ(shifts[0], r.s0);
            EXPECT_EQ(signs[0], r.g0);
        }
        if (n >= 2) {
            EXPECT_EQ(shifts[1], r.s1);
            EXPECT_EQ(signs[1], r.g1);
        }
    }
    u1 shifts[40];
    int8_t signs[40];
    // 11 is 8 + 2 + 1, or 16 - 4 - 1 with signs; no two signed powers of two give it.
    EXPECT_GT(decompose_multiplier(shifts, signs, 11), 2);   // stays a multiplication
}

// Sets the three option words and the processor type for the lifetime of the object and puts the
// old values back in the destructor. These are globals, so without the restore one setting would
// leak into later compilations and tests, also when a scope is left early.
struct option_scope {
    u4 saved[3];
    s4 saved_type;
    option_scope(u4 w1, u4 w2, u4 w3, s4 processor)
    {
        saved[0] = compile_option_flag;
        saved[1] = compile_option2_flag;
        saved[2] = compile_option3_flag;
        saved_type = orva_processor_type;
        compile_option_flag = w1;
        compile_option2_flag = w2;
        compile_option3_flag = w3;
        orva_processor_type = processor;
    }
    ~option_scope()
    {
        compile_option_flag = saved[0];
        compile_option2_flag = saved[1];
        compile_option3_flag = saved[2];
        orva_processor_type = saved_type;
    }
};

// Both drivers on one fixture method; `inspect` sees the final quadruples.
std::string compile_and(EE* ee, const char* name, const char* sig,
                        const std::function<void(method_compile_context*)>& inspect)
{
    // Returns "" on success, otherwise the name of the stage that stopped. `inspect` runs only
    // after all stages have succeeded, so a caller must check the returned string too, or a failed
    // compilation would look like a test with nothing to compare.
    methodblock* mb = dftest::find_method(dftest::find_class(ee, "DfArith", true), name, sig);
    if (mb == nullptr)
        return "no method";
    method_unresolved_info info;
    initialize_method_unresolved_info(&info);
    resolve_method_call_graph(mb, &info, ee);
    method_compile_context storage;
    memset(&storage, 0, sizeof storage);
    storage.mb = mb;
    method_compile_context* m = &storage;
    std::string why;
    // On this path only the unresolved-call information is freed; release_context is kept for a
    // context that was initialised.
    if (init_method_compile_context(&m, mb, nullptr, ee) != 0) {
        free_method_unresolved_info(&info);
        return "context";
    }
    // The context points at a local variable from here on, so neither it nor anything `inspect` is
    // given may be used after this function returns.
    m->unresolved_info = &info;
    m->state_flags |= MCC_MEANTIME_ABSENT | MCC_LIVENESS_UNAVAILABLE;
    // The failure text prints this variable, so the preset value shows up if the driver fails
    // without storing a code of its own.
    int error = QOPT_ERR_PRESET;
    // The stages must run in this order, each working on what the one before left in the context.
    // Their success values differ: 0 for the front end and the quadruple driver, 1 for the
    // bytecode driver, while 1 from BB_stack_regalloc means failure. The comma expressions reset
    // pool2 just before the stage that follows, and only if that stage is reached.
    if (JITTraverseByteCode(m, ee, 0) != 0)
        why = "front end";
    else if (bytecode_optimization(m, 0, ee) != 1)
        why = "bytecode driver";
    else if (jit_wmem_reset(m->pool2), BB_stack_regalloc(m) == 1)
        why = "stack";
    else if (jit_wmem_reset(m->pool2), quadruple_optimization(m, &error) != 0)
        why = "quadruple driver " + std::to_string(error);
    else
        inspect(m);
    // Reached from failed stages as well, and after a fatal assertion inside `inspect`, which
    // returns from that callback only. The context goes first because it still points at `info`.
    dftest::release_context(m);
    free_method_unresolved_info(&info);
    return why;
}

// The int and long two-operand operations that write a local are in the
// two-address form, except an int product of a local by a constant, which
// the generator writes into its destination directly; "" when they all are.
std::string two_address_violation(method_compile_context* m)
{
    // Walks the block table without its first and last entries, and returns the position of the
    // first offender.
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        bbattr* b = m->bb_table[i];
        if (b->flags & BB_DEAD)
            continue;
        for (u4 k = 0; k < b->quad_count; k++) {
            quadruple* q = b->catbl[k];
            // Only live int and long operations with two sources are of interest.
            if (df_deleted(q) || (q->opcode != OPC_IOP2 && q->opcode != OPC_LOP2) || df_shape(q) != 2)
                continue;
            // A result that is not a local, or a quadruple marked as producing no code, is outside
            // the rule.
            if ((q->result.kind & QK_KIND_MASK) != QK_VARIABLE || (q->flags_b & QB_NO_CODE))
                continue;
            auto local = [](const quad_operand& o) { return (o.kind & QK_KIND_MASK) == QK_VARIABLE; };
            auto constant = [](const quad_operand& o) {
                u1 kind = o.kind & QK_KIND_MASK;
                return kind == QK_IMMEDIATE || kind == QK_NEG_IMMEDIATE || kind == QK_CONSTANT || kind == QK_CONST_PTR;
            };
            // The exemption holds for int products with the constant on either side; a long
            // product still has to be in the two-address form.
            if (q->opcode == OPC_IOP2 && q->op == DF_OP_MUL
                && ((local(q->src1) && constant(q->src2)) || (constant(q->src1) && local(q->src2))))
                continue;
            // The first source must be the very local that is written: x = x - y passes, x = y - x
            // is reported.
            if ((q->src1.kind & QK_KIND_MASK) != QK_VARIABLE || q->src1.number != q->result.number)
                return "block " + std::to_string(i) + " quadruple " + std::to_string(k);
        }
    }
    return "";
}

// Reference result for mulConstants. Additions and XORs alternate, so a wrong product changes the
// running value in a way that depends on its place. With a = 1 the first steps give 3, 3 ^ 5 = 6,
// 6 + 6 = 12 and 12 ^ 7 = 11.
s4 java_mul_constants(s4 a)
{
    // Java int arithmetic wraps, while signed overflow is undefined in C++, so the product is
    // formed unsigned and converted back.
    auto mul = [](s4 x, s4 c) { return static_cast<s4>(static_cast<u4>(x) * static_cast<u4>(c)); };
    s4 s = mul(a, 3);
    s ^= mul(a, 5);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, 6)));
    s ^= mul(a, 7);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, 8)));
    s ^= mul(a, 9);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, 10)));
    s ^= mul(a, 11);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, 15)));
    s ^= mul(a, 24);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, -1)));
    s ^= mul(a, -8);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, -7)));
    s ^= mul(a, 0);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, 1)));
    s ^= mul(a, 65535);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, -65535)));
    s ^= mul(a, 0x7FFF);
    s = static_cast<s4>(static_cast<u4>(s) + static_cast<u4>(mul(a, 0x8001)));
    return s;
}
u4 add(u4 a, u4 b) { return a + b; }
// Comes to 70a + 3b modulo 2^32: for 12 and 18 it is 840 - (-54) = 894.
s4 java_mul_in_place(s4 a, s4 b)
{
    u4 x = static_cast<u4>(a) * 10u, y = static_cast<u4>(b) * static_cast<u4>(-3);
    x *= 7u;
    return static_cast<s4>(x - y);
}
// For a = 12 and x = 18, x becomes -6, then 6, then 96 - 6 = 90; d is 91, the quotient 0 and the
// result -90.
s4 java_reversed(s4 a, s4 x)
{
    x = static_cast<s4>(static_cast<u4>(a) - static_cast<u4>(x));
    x = static_cast<s4>(add(static_cast<u4>(a), static_cast<u4>(x)));
    x = static_cast<s4>((static_cast<u4>(a) << 3) - static_cast<u4>(x));
    // Setting the low bit keeps the divisor from being zero.
    s4 d = x | 1;
    // INT32_MIN / -1 yields INT32_MIN in Java but overflows in C++, so that pair is answered
    // without dividing.
    s4 q = (a == INT32_MIN && d == -1) ? a : a / d;
    return static_cast<s4>(static_cast<u4>(q) - static_cast<u4>(x));
}
// All steps wrap modulo 2^64. For 0 and 1, x becomes 1, y becomes 32, x becomes (32 ^ 1) - 32 = 1,
// and the result is 1 + 1024 = 1025.
u8 java_longs(s4 a, s4 b)
{
    u8 x = static_cast<u8>(static_cast<int64_t>(a)), y = static_cast<u8>(static_cast<int64_t>(b));
    x = y - x;
    y = x * 31 + y;
    x = (y ^ x) - (x << 5);
    return x + y * y;
}
// Negating unsigned leaves INT32_MIN as it is, as Java does. For INT32_MIN and 5, x is 0x80000000,
// then 0x7FFFFFFB, which is not negative and is returned unchanged.
s4 java_absolute(s4 a, s4 b)
{
    u4 x = a < 0 ? 0u - static_cast<u4>(a) : static_cast<u4>(a);
    x = x - static_cast<u4>(b);
    return static_cast<s4>(static_cast<s4>(x) < 0 ? 0u - x : x);
}

// Java's conversion gives 0 for NaN, clamps at both ends and truncates toward zero. The tests must
// precede the cast, which is undefined in C++ for NaN and values out of range.
s4 java_d2i(double d)
{
    if (d != d)
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<s4>(d);
}
int64_t java_d2l(double d)
{
    if (d != d)
        return 0;
    // This literal rounds to 2^63 as a double, so the comparison catches just the values that are
    // too large for the cast below.
    if (d >= 9223372036854775807.0)
        return INT64_MAX;
    if (d <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(d);
}
// The volatile variables force each intermediate to its declared width, so extra x87 precision
// cannot carry over into the reference. For 1 and 0, z is 0.25 - 0.5 = -0.25, turned to 0.25; e is
// 1.75, b4 is 0.25, f is 7 and the result is 7000.
s4 java_floats(s4 p, s4 q)
{
    volatile float a = static_cast<float>(p), b = static_cast<float>(q);
    volatile float x = a * 0.5f;
    volatile float y = x + b;
    volatile float yy = y * y;
    volatile float z = yy - x;
    if (z < a)
        z = -z;
    volatile double d = z;
    volatile double d3 = d * 3.0;
    volatile double e = d3 + static_cast<double>(a);
    volatile double b4 = static_cast<double>(b) + 0.25;
    volatile double f = e / b4;
    volatile double g = f * 1000.0;
    return java_d2i(g);
}
// Four rounds of s = s / 2 + a - b / 3, with each step stored as a double. For 1 and 0, s runs 1,
// 1.5, 1.75, 1.875 and the result is 1875000.
u8 java_doubles(s4 p, s4 q)
{
    volatile double a = p, b = q, s = 0;
    for (int i = 0; i < 4; i++) {
        volatile double h = s * 0.5;
        s = h + a;
        volatile double t = b / 3.0;
        s = s - t;
    }
    volatile double m = s * 1e6;
    return static_cast<u8>(java_d2l(m));
}

// Argument pairs shared by both interpreting tests: zeros, mixed signs, equal values and the two
// int extremes. The expected comparison counts are derived from the table's size, so a new pair
// needs no other change.
const s4 kArgs[][2] = {
    {0, 1}, {1, 0}, {12, 18}, {-7, 3}, {100000, 77}, {77, -1000}, {INT32_MAX, INT32_MIN}, {INT32_MIN, 5}, {-3, -3},
};

class Arch : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// Every fixture method computes, from its final quadruples, what Java
// computes: under NALL and with every option on, on a processor where
// multiplication is rewritten and on one where it is kept; the int and long
// operations end in the two-address form.
TEST_F(Arch, RewrittenMethodsComputeTheJavaResults)
{
    struct method {
        const char* name;
        const char* sig;
        std::function<u8(s4, s4)> java;
    };
    // Int results pass through u4 first, so they are zero-extended: -1 becomes 0x00000000FFFFFFFF.
    const method methods[] = {
        {"mulConstants", "(I)I", [](s4 a, s4) { return static_cast<u8>(static_cast<u4>(java_mul_constants(a))); }},
        {"mulInPlace", "(II)I", [](s4 a, s4 b) { return static_cast<u8>(static_cast<u4>(java_mul_in_place(a, b))); }},
        {"reversed", "(II)I", [](s4 a, s4 b) { return static_cast<u8>(static_cast<u4>(java_reversed(a, b))); }},
        {"longs", "(II)J", [](s4 a, s4 b) { return java_longs(a, b); }},
        {"absolute", "(II)I", [](s4 a, s4 b) { return static_cast<u8>(static_cast<u4>(java_absolute(a, b))); }},
    };
    struct setting {
        const char* label;
        u4 w1, w2, w3;
        s4 processor;
    };
    const setting settings[] = {
        {"NALL", OPT1_NALL, OPT2_NALL, OPT3_NALL, 4},
        {"all on", 0, 0, OPT3_NNEWDFS, 4},
        {"NALL, type 5", OPT1_NALL, OPT2_NALL, OPT3_NALL, 5},
    };
    u4 compared = 0;
    dftest::run([&](EE* ee) {
        for (const setting& st : settings) {
            // Declared inside the loop, so the globals are back to their old values before the
            // next setting is applied.
            option_scope scope(st.w1, st.w2, st.w3, st.processor);
            for (const method& mt : methods) {
                SCOPED_TRACE(std::string(st.label) + " " + mt.name);
                bool one_arg = strcmp(mt.sig, "(I)I") == 0;
                std::string why = compile_and(ee, mt.name, mt.sig, [&](method_compile_context* m) {
                    // The two-address form is checked only for the settings with processor type 4.
                    if (st.processor != 5) {
                        EXPECT_EQ(two_address_violation(m), "");
                    }
                    for (const auto& a : kArgs) {
                        u4 args[2] = {static_cast<u4>(a[0]), static_cast<u4>(a[1])};
                        quad_interp_result r = quad_interpret(m, args, one_arg ? 1 : 2, 100000);
                        // A fatal assertion leaves just this callback; the remaining pairs are
                        // skipped and the final count then falls short.
                        ASSERT_TRUE(r.ok) << r.why;
                        u8 got = r.value[0] | static_cast<u8>(r.value[1]) << 32;
                        u8 want = mt.java(a[0], a[1]);
                        // The last character of the signature is the return type. Anything but a
                        // long has only its low word compared, so the second result word does not
                        // matter for an int.
                        if (mt.sig[strlen(mt.sig) - 1] != 'J') {
                            got &= 0xFFFFFFFFu;
                            want &= 0xFFFFFFFFu;
                        }
                        EXPECT_EQ(got, want) << a[0] << ", " << a[1];
                        compared++;
                    }
                });
                EXPECT_EQ(why, "");
            }
        }
    });
    // 3 settings, 5 methods and 9 pairs make 135. Without this count the test could pass although
    // the callback had not run.
    EXPECT_EQ(compared, 3u * 5u * (sizeof kArgs / sizeof kArgs[0]));
}

// The x87 accumulator form (float and double values loaded into the
// accumulator operand, operated on there and stored from it, and a value
// just stored read from it again): the final quadruples still compute what
// Java computes, the form is there, and every read of the accumulator
// follows a write of it in the same block, with only quadruples that keep
// it between them (a read that found a value popped would see garbage).
TEST_F(Arch, AccumulatorFormKeepsTheValues)
{
    // The member initialiser saves the old flag before the constructor body sets it; the
    // destructor restores it when the test ends, after both option settings have been compiled.
    struct scoped_form {
        int saved = arch_accumulator_form;
        scoped_form() { arch_accumulator_form = 1; }
        ~scoped_form() { arch_accumulator_form = saved; }
    } form;
    struct method {
        const char* name;
        const char* sig;
        std::function<u8(s4, s4)> java;
    };
    const method methods[] = {
        {"floats", "(II)I", [](s4 a, s4 b) { return static_cast<u8>(static_cast<u4>(java_floats(a, b))); }},
        {"doubles", "(II)J", [](s4 a, s4 b) { return java_doubles(a, b); }},
    };
    auto is_acc = [](u1 kind) { return (kind & QK_KIND_MASK) == QK_ACCUMULATOR; };
    u4 compared = 0, reads = 0, kept = 0;
    dftest::run([&](EE* ee) {
        // The word itself selects the setting: 0 stands for the "all on" options, the other value
        // for NALL in all three words.
        for (u4 w : {OPT1_NALL, 0u}) {
            option_scope scope(w, w == 0 ? 0 : OPT2_NALL, w == 0 ? OPT3_NNEWDFS : OPT3_NALL, 4);
            for (const method& mt : methods) {
                SCOPED_TRACE(std::string(w == 0 ? "all on " : "NALL ") + mt.name);
                std::string why = compile_and(ee, mt.name, mt.sig, [&](method_compile_context* m) {
                    for (u4 i = 1; i + 1 < m->bb_count; i++) {
                        bbattr* b = m->bb_table[i];
                        if (b->flags & BB_DEAD)
                            continue;
                        // Starts false in each block, so a value left in the accumulator by a
                        // preceding block does not count.
                        bool live = false;   // the accumulator holds a value not yet popped
                        for (u4 k = 0; k < b->quad_count; k++) {
                            quadruple* q = b->catbl[k];
                            if (df_deleted(q))
                                continue;
                            bool reads_acc = false;
                            df_for_each_source(q, [&](df_operand* o) { reads_acc |= is_acc(static_cast<u1>(o->kind)); });
                            // Sources are handled before the result, so a quadruple that reads the
                            // accumulator and writes it again ends with a live value. A read
                            // without QA_KEEP_FP_POP uses the value up: after write, keeping read,
                            // plain read, a third read would fail.
                            if (reads_acc) {
                                EXPECT_TRUE(live) << "block " << i << " quadruple " << k;
                                reads++;
                                live = (q->flags_a & QA_KEEP_FP_POP) != 0;
                                kept += live ? 1 : 0;
                            }
                            if (is_acc(q->result.kind))
                                live = true;
                        }
                    }
                    for (const auto& a : kArgs) {
                        u4 args[2] = {static_cast<u4>(a[0]), static_cast<u4>(a[1])};
                        quad_interp_result r = quad_interpret(m, args, 2, 100000);
                        ASSERT_TRUE(r.ok) << r.why;
                        u8 got = r.value[0] | static_cast<u8>(r.value[1]) << 32;
                        u8 want = mt.java(a[0], a[1]);
                        if (mt.sig[strlen(mt.sig) - 1] != 'J') {
                            got &= 0xFFFFFFFFu;
                            want &= 0xFFFFFFFFu;
                        }
                        EXPECT_EQ(got, want) << a[0] << ", " << a[1];
                        compared++;
                    }
                });
                EXPECT_EQ(why, "");
            }
        }
    });
    EXPECT_EQ(compared, 2u * 2u * (sizeof kArgs / sizeof kArgs[0]));
    // Correct results alone would not show that the form was used. These two counts demand that
    // the accumulator was read, and that at least one read left its value in place for later use.
    EXPECT_GT(reads, 8u);
    EXPECT_GT(kept, 0u);
}

} // namespace

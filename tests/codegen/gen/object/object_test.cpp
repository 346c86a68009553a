// Object generators, executed: each case generates one quadruple over the
// register manager, appends the out-of-line miss and slow paths, and runs it
// (object operands in locals, the result stored to local 0); a rerun of the
// same code shows what the first run left behind (a filled class cache, a
// redirected stub call, a skipped resolution block).  Run-time routines and
// stubs are the real ones; the VM behind them is faked (object_fakes.cpp).
#include <cstring>
#include <vector>

#include "regman/reg_test_util.h"
#include "codegen/glue/gen_arith.h"
#include "codegen/gen/gen_object.h"
#include "base/vmlink.h"
#include "object_fakes.h"

namespace {

constexpr int NLOCALS = 8;

struct mtab {
    classblock* cd;
    u4 slots[1];
};

struct object {
    u4 pre;
    u4 word0;
    u4 lock;
    u4 data[6];
    u4 ref() { return (u4)(uintptr_t)&word0; }
};

// A < B < D; C unrelated.  B implements the interface I, so D does too
// (its table lists I, as the VM lists inherited interfaces).
struct world {
    classblock A, B, C, D, I;
    mtab mA, mB, mC, mD;
    imethod_table none, just_i;
    void init()
    {
        std::memset(&I, 0, sizeof I);
        I.name = "I";
        I.access = ACC_INTERFACE;
        I.state = CS_LINKED | CS_INITIALIZED;
        none = {};
        just_i = {};
        just_i.icount = 1;
        just_i.itable[0].classdescriptor = &I;
        classblock* all[4] = {&A, &B, &C, &D};
        mtab* tabs[4] = {&mA, &mB, &mC, &mD};
        const char* names[4] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; i++) {
            std::memset(all[i], 0, sizeof(classblock));
            all[i]->name = names[i];
            all[i]->state = CS_LINKED | CS_INITIALIZED;
            all[i]->methodtable = reinterpret_cast<method_table*>(tabs[i]);
            tabs[i]->cd = all[i];
            all[i]->imethodtable = &none;
        }
        B.superclass = &A;
        D.superclass = &B;
        B.imethodtable = &just_i;
        D.imethodtable = &just_i;
    }
    object make(classblock* c)
    {
        object o{};
        o.word0 = (u4)(uintptr_t)c->methodtable;
        o.lock = 0x11;
        return o;
    }
};

struct orun {
    rm_fixture f;
    quadruple q;
    quadruple* qp;
    cg_operands o;
    machine in;
    classblock ctx_class;
    methodblock ctx;
    u4 cp[16];
    u1 tags[16];
    std::vector<u1> emitted;    // the code as generated, before any run
    size_t body;                // its bytes before the harness's room

    void setup(int opcode)
    {
        reset_fake_vm();
        rm_setup(&f, 4, NLOCALS);
        std::memset(&q, 0, sizeof q);
        q.opcode = (u1)opcode;
        qp = &q;
        f.bb[1].catbl = &qp;
        f.bb[1].quad_count = 1;
        f.cg.cur_quad = 0;
        std::memset(&o, 0, sizeof o);
        for (auto& r : o.r) r = CG_EMPTY_OPERAND;
        for (auto& r : o.x) r = CG_EMPTY_OPERAND;
        in = {};
        for (int r = 0; r < 7; r++)
            in.reg[r] = 0xDEAD0000u + (u4)r;
        std::memset(&ctx_class, 0, sizeof ctx_class);
        std::memset(&ctx, 0, sizeof ctx);
        std::memset(cp, 0, sizeof cp);
        std::memset(tags, 0, sizeof tags);
        ctx_class.name = "Ctx";
        ctx_class.constantpool = cp;
        cp[0] = (u4)(uintptr_t)tags;
        ctx.clazz = &ctx_class;
        q.context = (u4)(uintptr_t)&ctx;
    }
    // A resolved class entry.
    void entry(int index, classblock* cb)
    {
        cp[index] = (u4)(uintptr_t)cb;
        tags[index] = 0x80 | 7;
    }
    // An unresolved class entry that resolves to cb.
    void unresolved_entry(int index, classblock* cb)
    {
        tags[index] = 7;
        fvm.resolve_to[index] = (u4)(uintptr_t)cb;
        q.subcode |= QS_UNRESOLVED;
    }
    void local(int l, u4 v) { in.frame[frame_word_of_local(l)] = v; }
    // Appends the out-of-line paths and runs; answers the raised code (0 none).
    u4 go(machine* out)
    {
        _flush_all_int_regs(&f.cg, 0);
        u1* end = f.cg.code;
        f.cg.code = end + 256;
        gen_call_rtlib_in_class_cache_miss(&f.cg);
        gen_call_allocation_slow_path(&f.cg);
        gen_call_runtime_resolver(&f.cg);
        gen_datatable(&f.cg);      // the class-cache cells
        emitted.assign(f.start, f.cg.code);
        body = (size_t)(end - f.start);
        f.cg.code = end;
        return rerun(out);
    }
    // Runs changed no byte of the code (cache fills write data cells); the
    // harness writes its return path into the room after the body.
    bool code_unchanged()
    {
        size_t tails = body + 256;
        return std::memcmp(emitted.data(), f.start, body) == 0 &&
               std::memcmp(emitted.data() + tails, f.start + tails, emitted.size() - tails) == 0;
    }
    u4 rerun(machine* out)
    {
        fvm.thrown = 0;
        fake_ee.exception_kind = 0;
        *out = {};
        if (setjmp(landing) == 0)
            rm_run(&f, in, out, 0);
        return fvm.thrown;
    }
};

orun t;
world w;

}  // namespace

// ---------------------------------------------------------------------------
// checkcast, instanceof, store check
// ---------------------------------------------------------------------------
TEST(ClassCache, CheckcastWalksTheSuperclassesAndCallsOnlyToRaise)
{
    w.init();
    t.setup(OPC_CHECKCAST);
    t.entry(3, &w.A);
    t.q.op = 3;
    t.o.r[2] = local_op(1);
    ASSERT_EQ(gen_and_register_class_cache(&t.f.cg, &t.qp, &t.o), 0);
    object b = w.make(&w.B), c = w.make(&w.C), d = w.make(&w.D);
    machine out;
    t.local(1, b.ref());
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(out.frame[frame_word_of_local(1)], b.ref());
    t.local(1, d.ref());
    EXPECT_EQ(t.rerun(&out), 0u) << "A two classes up";
    EXPECT_EQ(t.rerun(&out), 0u) << "from the cache the walk filled";
    EXPECT_EQ(fvm.instance_calls, 0) << "a plain class target needs no call to pass";
    t.local(1, c.ref());
    EXPECT_EQ(t.rerun(&out), 0xE000000Eu);
    EXPECT_STREQ(fvm.signalled, "java/lang/ClassCastException: C");
    EXPECT_EQ(fvm.instance_calls, 1) << "the failing cast raises through the VM";
    t.local(1, 0);
    EXPECT_EQ(t.rerun(&out), 0u) << "null passes";
    EXPECT_EQ(fvm.instance_calls, 1);
    EXPECT_TRUE(t.code_unchanged()) << "a fill wrote code";
}

// An interface target: the miss scans the class's interface table, so a
// class implementing it (directly or through its superclass) passes without
// a call, whatever the cell holds; only the failing cast calls, to raise.
TEST(ClassCache, CheckcastOfAnInterfaceScansTheInterfaceTable)
{
    w.init();
    t.setup(OPC_CHECKCAST);
    t.entry(3, &w.I);
    t.q.op = 3;
    t.o.r[2] = local_op(1);
    ASSERT_EQ(gen_and_register_class_cache(&t.f.cg, &t.qp, &t.o), 0);
    object b = w.make(&w.B), c = w.make(&w.C), d = w.make(&w.D);
    machine out;
    t.local(1, b.ref());
    EXPECT_EQ(t.go(&out), 0u);
    t.local(1, d.ref());
    EXPECT_EQ(t.rerun(&out), 0u) << "I through the superclass";
    t.local(1, b.ref());
    EXPECT_EQ(t.rerun(&out), 0u) << "a miss again: the cell holds D";
    EXPECT_EQ(fvm.instance_calls, 0);
    t.local(1, c.ref());
    EXPECT_EQ(t.rerun(&out), 0xE000000Eu);
    EXPECT_STREQ(fvm.signalled, "java/lang/ClassCastException: C");
    EXPECT_EQ(fvm.instance_calls, 1);
    EXPECT_TRUE(t.code_unchanged());
}

TEST(ClassCache, InstanceofAnswersAndCachesBothWays)
{
    w.init();
    object b = w.make(&w.B), c = w.make(&w.C), d = w.make(&w.D);
    // The walk answers for a plain class, both ways, without a call, and
    // the scan of the interface table for an interface (the fake VM would
    // answer 0 to a call).
    struct { classblock* target; u4 ref; u4 answer; int calls; } cases[] = {
        {&w.A, b.ref(), 1, 0}, {&w.A, d.ref(), 1, 0}, {&w.B, c.ref(), 0, 0}, {&w.D, b.ref(), 0, 0},
        {&w.A, 0, 0, 0}, {&w.I, b.ref(), 1, 0}, {&w.I, d.ref(), 1, 0}, {&w.I, c.ref(), 0, 0}};
    for (auto& k : cases) {
        t.setup(OPC_INSTANCEOF);
        t.entry(3, k.target);
        t.q.op = 3;
        t.o.r[0] = local_op(0);
        t.o.r[2] = local_op(1);
        ASSERT_EQ(gen_and_register_class_cache(&t.f.cg, &t.qp, &t.o), 0);
        t.local(1, k.ref);
        machine out;
        EXPECT_EQ(t.go(&out), 0u);
        EXPECT_EQ(out.frame[frame_word_of_local(0)], k.answer);
        EXPECT_EQ(fvm.instance_calls, k.calls);
        EXPECT_EQ(t.rerun(&out), 0u);
        EXPECT_EQ(out.frame[frame_word_of_local(0)], k.answer) << "from the cache";
        EXPECT_EQ(fvm.instance_calls, k.calls) << "positive and negative caches";
        EXPECT_TRUE(t.code_unchanged()) << "a fill wrote code";
    }
}

TEST(ClassCache, ArraysAreCachedByElementClassOrHeaderByte)
{
    w.init();
    t.setup(OPC_INSTANCEOF);
    t.entry(3, &w.A);
    t.q.op = 3;
    t.o.r[0] = local_op(0);
    t.o.r[2] = local_op(1);
    ASSERT_EQ(gen_and_register_class_cache(&t.f.cg, &t.qp, &t.o), 0);
    fvm.array_answer_class = &w.A;
    // Object arrays of element class B (length 2, the class after the elements).
    object arr1{}, arr2{};
    for (object* a : {&arr1, &arr2}) {
        a->word0 = 2;
        a->lock = T_REFERENCE << 3 | LOCK_HDR_ARRAY;
        a->data[2] = (u4)(uintptr_t)&w.B;
    }
    machine out;
    t.local(1, arr1.ref());
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(out.frame[0], 1u);
    EXPECT_EQ(fvm.instance_calls, 1);
    t.local(1, arr2.ref());
    EXPECT_EQ(t.rerun(&out), 0u);
    EXPECT_EQ(out.frame[0], 1u);
    EXPECT_EQ(fvm.instance_calls, 1) << "same element class: a hit";
    object ints{};
    ints.word0 = 3;
    ints.lock = T_INT << 3 | LOCK_HDR_ARRAY;
    t.local(1, ints.ref());
    EXPECT_EQ(t.rerun(&out), 0u);
    EXPECT_EQ(fvm.instance_calls, 2);
    EXPECT_EQ(t.rerun(&out), 0u);
    EXPECT_EQ(fvm.instance_calls, 2) << "the header byte is cached";
}

TEST(ClassCache, StoreCheckWalksTheValuesSuperclassesAndInterfacesThenAsksTheVm)
{
    w.init();
    object a = w.make(&w.A), b = w.make(&w.B), c = w.make(&w.C), d = w.make(&w.D);
    object ints{};
    ints.word0 = 3;
    ints.lock = T_INT << 3 | LOCK_HDR_ARRAY;
    // Element class A; then C standing for java/lang/Object, whose arrays
    // take anything, arrays too.
    struct { classblock* element; u4 ref; int calls; u4 thrown; } cases[] = {
        {&w.A, a.ref(), 0, 0}, {&w.A, b.ref(), 0, 0}, {&w.A, d.ref(), 0, 0}, {&w.A, c.ref(), 1, 0xE0000003u},
        {&w.A, 0, 0, 0}, {&w.A, ints.ref(), 1, 0xE0000003u}, {&w.C, d.ref(), 0, 0}, {&w.C, ints.ref(), 0, 0},
        {&w.I, b.ref(), 0, 0}, {&w.I, d.ref(), 0, 0}, {&w.I, a.ref(), 1, 0xE0000003u}};
    for (auto& k : cases) {
        t.setup(OPC_CLASSTYPECHECK);
        classJavaLangObject = &w.C;
        t.o.r[2] = local_op(2);
        t.o.r[4] = local_op(1);
        ASSERT_EQ(gen_classtypecheck(&t.f.cg, &t.qp, &t.o), 0);
        classJavaLangObject = nullptr;
        t.local(2, (u4)(uintptr_t)k.element);
        t.local(1, k.ref);
        machine out;
        EXPECT_EQ(t.go(&out), k.thrown);
        EXPECT_EQ(fvm.instance_calls, k.calls);
    }
}

// The unresolved forms run through the real stubs: object in eax, index in
// edx, constant pool in ecx; the stub then points the call at its quick form.
TEST(UnresolvedTypeCheck, StubContractAndRedirection)
{
    w.init();
    object b = w.make(&w.B), c = w.make(&w.C);
    t.setup(OPC_CHECKCAST);
    t.unresolved_entry(5, &w.A);
    t.q.op = 5;
    t.o.r[2] = local_op(1);
    ASSERT_EQ(gen_resolve_checkcast(&t.f.cg, &t.qp, &t.o), 0);
    machine out;
    t.local(1, b.ref());
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(fvm.resolutions, 1);
    EXPECT_EQ(fvm.last_mask, 0x80u);
    EXPECT_EQ(t.rerun(&out), 0u);
    EXPECT_EQ(fvm.resolutions, 1) << "redirected to the quick form";
    t.local(1, c.ref());
    EXPECT_EQ(t.rerun(&out), 0xE000000Eu);
    EXPECT_STREQ(fvm.signalled, "java/lang/ClassCastException: C");
    t.local(1, 0);
    EXPECT_EQ(t.rerun(&out), 0u);

    struct { u4 ref; u4 answer; } cases[] = {{b.ref(), 1}, {c.ref(), 0}, {0, 0}};
    t.setup(OPC_INSTANCEOF);
    t.unresolved_entry(5, &w.A);
    t.q.op = 5;
    t.o.r[0] = local_op(0);
    t.o.r[2] = local_op(1);
    ASSERT_EQ(gen_resolve_instanceof(&t.f.cg, &t.qp, &t.o), 0);
    bool first = true;
    for (auto& k : cases) {
        t.local(1, k.ref);
        EXPECT_EQ(first ? t.go(&out) : t.rerun(&out), 0u);
        first = false;
        EXPECT_EQ(out.frame[0], k.answer);
    }
    EXPECT_EQ(fvm.resolutions, 1);
}

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------
TEST(Allocation, NewTakesTheQuickEntryBelowTheLimit)
{
    w.init();
    struct { u2 size; int refuse; int quick; int routine; u4 block; } cases[] = {
        {8, 0, 1, 0, 24},      // (8 + 19) & ~7
        {8, 1, 1, 1, 24},      // the quick entry refuses: the slow path allocates
        {364, 0, 1, 0, 376},   // the largest object the quick entry serves
        {365, 0, 0, 1, 0},     // (365 + 19) & ~7 = 384: the smallest that takes the routine
        {368, 0, 0, 1, 0},     // 384: always the routine
    };
    for (auto& k : cases) {
        t.setup(OPC_NEW);
        w.D.instance_size = k.size;
        t.q.aux = (u4)(uintptr_t)&w.D;
        t.o.r[0] = local_op(0);
        ASSERT_EQ(gen_new(&t.f.cg, &t.qp, &t.o), 0);
        fvm.refuse_quick = k.refuse;
        machine out;
        EXPECT_EQ(t.go(&out), 0u);
        EXPECT_EQ(fvm.quick_calls, k.quick) << k.size;
        EXPECT_EQ(fvm.alloc_object_calls, k.routine) << k.size;
        if (k.quick) {
            EXPECT_EQ(fvm.quick_size, k.block);
            EXPECT_EQ(fvm.quick_flags, 0u);
            EXPECT_EQ(fvm.quick_word0, (u4)(uintptr_t)&w.mD);
        }
        u4 obj = out.frame[0];
        ASSERT_NE(obj, 0u);
        EXPECT_EQ(reinterpret_cast<u4*>(obj)[0], (u4)(uintptr_t)&w.mD);
    }
    // Out of memory in the routine: the pending OutOfMemoryError is thrown.
    t.setup(OPC_NEW);
    t.q.aux = (u4)(uintptr_t)&w.D;
    t.o.r[0] = local_op(0);
    ASSERT_EQ(gen_new(&t.f.cg, &t.qp, &t.o), 0);
    fvm.refuse_quick = fvm.refuse_alloc = 1;
    machine out;
    EXPECT_EQ(t.go(&out), 0xE000000Eu);
    EXPECT_STREQ(fvm.signalled, "java/lang/OutOfMemoryError: D");
}

TEST(Allocation, NewOfAnUninitialisedClassInitialisesItOnce)
{
    w.init();
    w.D.instance_size = 8;
    w.D.state = CS_LINKED;
    t.setup(OPC_NEW);
    t.entry(4, &w.D);
    t.q.op = 4;
    t.q.aux = (u4)(uintptr_t)&w.D;
    t.o.r[0] = local_op(0);
    ASSERT_EQ(gen_new(&t.f.cg, &t.qp, &t.o), 0);
    machine out;
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(fvm.clinit_calls, 1);
    EXPECT_EQ(reinterpret_cast<u4*>(out.frame[0])[0], (u4)(uintptr_t)&w.mD);
    EXPECT_EQ(t.rerun(&out), 0u);
    EXPECT_EQ(fvm.clinit_calls, 1);
    // The initializer site ran once and the allocation itself is the one
    // of an initialised class: no call of the run-time routine.
    EXPECT_EQ(fvm.quick_calls, 2);
    EXPECT_EQ(fvm.alloc_object_calls, 0);
    // Resolved but not initialised, the result unused: the site still
    // initialises the class.
    w.D.state = CS_LINKED;
    fvm.clinit_calls = 0;
    t.setup(OPC_NEW);
    t.entry(4, &w.D);
    t.q.op = 4;
    t.q.aux = (u4)(uintptr_t)&w.D;
    ASSERT_EQ(gen_new(&t.f.cg, &t.qp, &t.o), 0);
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(fvm.clinit_calls, 1);
    EXPECT_EQ(fvm.quick_calls + fvm.alloc_object_calls, 0);
}

TEST(Allocation, NewarrayLengthsAndSizes)
{
    struct {
        const char* what;
        int type;
        bool constant;
        s4 length;
        int refuse_quick;
        int quick;           // quick entry called
        u4 block;            // its block size
        int routine;         // _jit_newarray called
        u4 thrown;
    } cases[] = {
        {"int[5] constant", T_INT, true, 5, 0, 1, 32, 0, 0},
        {"int[5]", T_INT, false, 5, 0, 1, 32, 0, 0},
        {"int[0]", T_INT, false, 0, 0, 1, 16, 0, 0},
        {"char[3]", T_CHAR, false, 3, 0, 1, 24, 0, 0},
        {"long[2]", T_LONG, false, 2, 0, 1, 32, 0, 0},
        {"byte[9]", T_BYTE, true, 9, 0, 1, 24, 0, 0},
        {"int[5], quick entry refuses", T_INT, false, 5, 1, 1, 32, 1, 0},
        {"int[5] constant, quick entry refuses", T_INT, true, 5, 1, 1, 32, 1, 0},
        {"int[100]: too large for the quick entry", T_INT, false, 100, 0, 0, 0, 1, 0},
        {"int[91] constant: 383 bytes", T_INT, true, 91, 0, 1, 376, 0, 0},
        {"int[-1]: the routine raises without allocating", T_INT, false, -1, 0, 0, 0, 0, 0xE000000Eu},
        {"int[-1] constant", T_INT, true, -1, 0, 0, 0, 0, 0xE0000010u},
    };
    for (auto& k : cases) {
        t.setup(OPC_NEWARRAY);
        t.q.op = (u2)k.type;
        t.o.r[0] = local_op(0);
        t.o.r[2] = k.constant ? const_op(k.length) : local_op(1);
        t.local(1, (u4)k.length);
        ASSERT_EQ(gen_newarray(&t.f.cg, &t.qp, &t.o), 0) << k.what;
        fvm.refuse_quick = k.refuse_quick;
        machine out;
        EXPECT_EQ(t.go(&out), k.thrown) << k.what;
        EXPECT_EQ(fvm.quick_calls, k.quick) << k.what;
        EXPECT_EQ(fvm.alloc_array_calls, k.routine) << k.what;
        if (k.quick) {
            EXPECT_EQ(fvm.quick_size, k.block) << k.what;
            EXPECT_EQ(fvm.quick_flags, (u4)(k.type << 3 | 2)) << k.what;
            EXPECT_EQ(fvm.quick_word0, (u4)k.length) << k.what;
        }
        if (k.thrown == 0xE000000Eu) {
            EXPECT_STREQ(fvm.signalled, "java/lang/NegativeArraySizeException") << k.what;
        }
        if (k.thrown == 0) {
            ASSERT_NE(out.frame[0], 0u) << k.what;
            EXPECT_EQ(reinterpret_cast<u4*>(out.frame[0])[0], (u4)k.length) << k.what;
        }
    }
    // A length of 2^28 or more never reaches the quick entry.
    t.setup(OPC_NEWARRAY);
    t.q.op = T_INT;
    t.o.r[0] = local_op(0);
    t.o.r[2] = local_op(1);
    t.local(1, 0x10000000u);
    ASSERT_EQ(gen_newarray(&t.f.cg, &t.qp, &t.o), 0);
    fvm.refuse_alloc = 1;
    machine out;
    EXPECT_EQ(t.go(&out), 0xE000000Eu);
    EXPECT_EQ(fvm.quick_calls, 0);
    EXPECT_EQ(fvm.alloc_array_calls, 1);
}

TEST(Allocation, ObjectArraysKeepTheirElementClassAfterTheElements)
{
    w.init();
    struct { bool constant; int refuse; bool unresolved; } cases[] = {
        {true, 0, false}, {false, 0, false}, {false, 1, false}, {true, 1, false}, {false, 0, true}};
    for (auto& k : cases) {
        t.setup(OPC_ANEWARRAY);
        if (k.unresolved) {
            t.unresolved_entry(4, &w.B);
        } else {
            t.entry(4, &w.B);
            t.q.aux = (u4)(uintptr_t)&w.B;
        }
        t.q.op = 4;
        t.o.r[0] = local_op(0);
        t.o.r[2] = k.constant ? const_op(3) : local_op(1);
        t.local(1, 3);
        ASSERT_EQ(gen_anewarray(&t.f.cg, &t.qp, &t.o), 0);
        fvm.refuse_quick = k.refuse;
        machine out;
        EXPECT_EQ(t.go(&out), 0u);
        u4* a = reinterpret_cast<u4*>(out.frame[0]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a[0], 3u);
        EXPECT_EQ(a[2 + 3], (u4)(uintptr_t)&w.B);
        EXPECT_EQ(fvm.resolutions, k.unresolved ? 1 : 0);
        if (!k.unresolved && !k.refuse) {
            EXPECT_EQ(fvm.quick_size, (3u * 4 + 4 + 19) & ~7u);
            EXPECT_EQ(fvm.quick_flags, (u4)(T_REFERENCE << 3 | 2));
        }
    }
}

// Inline bumps of the thread's allocation buffer: a block that fits is
// taken from the buffer (header written, position moved, nothing called);
// one that does not fit, or a thread without a buffer, goes to the routine
// and leaves the buffer as it was; arrays above 1 KB always take the routine.
TEST(Allocation, InlineBumpTakesTheBufferOrTheRoutine)
{
    w.init();
    enum { NEW, ARRAY, REFS };
    struct {
        const char* what;
        int kind;
        int type;            // arrays: the element type
        bool constant;       // arrays: a constant length
        s4 n;                // new: instance bytes; arrays: the length
        u4 room;             // bytes left in the buffer (0 with no buffer: position and end 0)
        u4 block;            // the block size
        bool inline_;        // taken from the buffer
    } cases[] = {
        {"new, 8 bytes", NEW, 0, false, 8, 4096, 24, true},
        {"new, 384 bytes: past the quick entry's limit, still inline", NEW, 0, false, 368, 4096, 384, true},
        {"new, the largest bumped inline: 1024 bytes", NEW, 0, false, 1012, 4096, 1024, true},
        {"new, too large: the routine", NEW, 0, false, 1016, 4096, 1032, false},
        {"new, exactly the room left", NEW, 0, false, 8, 24, 24, true},
        {"new, 8 bytes short of room", NEW, 0, false, 8, 16, 24, false},
        {"new, no buffer", NEW, 0, false, 8, 0, 24, false},
        {"byte[5] constant", ARRAY, T_BYTE, true, 5, 4096, 24, true},
        {"byte[5]", ARRAY, T_BYTE, false, 5, 4096, 24, true},
        {"char[3]", ARRAY, T_CHAR, false, 3, 4096, 24, true},
        {"short[0] constant", ARRAY, T_SHORT, true, 0, 4096, 16, true},
        {"int[0]", ARRAY, T_INT, false, 0, 4096, 16, true},
        {"float[7] constant", ARRAY, T_FLOAT, true, 7, 4096, 40, true},
        {"long[3]", ARRAY, T_LONG, false, 3, 4096, 40, true},
        {"double[2] constant", ARRAY, T_DOUBLE, true, 2, 4096, 32, true},
        {"byte[1012]: 1024 bytes", ARRAY, T_BYTE, false, 1012, 4096, 1024, true},
        {"byte[1013]: 1032 bytes", ARRAY, T_BYTE, false, 1013, 4096, 1032, false},
        {"int[253] constant: 1024 bytes", ARRAY, T_INT, true, 253, 4096, 1024, true},
        {"int[254] constant: 1032 bytes", ARRAY, T_INT, true, 254, 4096, 1032, false},
        {"long[126]: 1024 bytes", ARRAY, T_LONG, false, 126, 4096, 1024, true},
        {"long[127] constant: 1032 bytes", ARRAY, T_LONG, true, 127, 4096, 1032, false},
        {"int[5], too little room", ARRAY, T_INT, false, 5, 24, 32, false},
        {"int[5] constant, too little room", ARRAY, T_INT, true, 5, 24, 32, false},
        {"int[5], no buffer", ARRAY, T_INT, false, 5, 0, 32, false},
        {"int[5] constant, exactly the room left", ARRAY, T_INT, true, 5, 32, 32, true},
        {"B[3] constant", REFS, T_REFERENCE, true, 3, 4096, 32, true},
        {"B[3]", REFS, T_REFERENCE, false, 3, 4096, 32, true},
        {"B[252]: 1024 bytes", REFS, T_REFERENCE, false, 252, 4096, 1024, true},
        {"B[253] constant: 1032 bytes", REFS, T_REFERENCE, true, 253, 4096, 1032, false},
        {"B[3], too little room", REFS, T_REFERENCE, false, 3, 24, 32, false},
        {"B[3] constant, no buffer", REFS, T_REFERENCE, true, 3, 0, 32, false},
    };
    // A buffer as the VM hands it out: zeroed, its blocks at 4 mod 8.
    alignas(8) static uint64_t buffer_words[4096 / 8 + 2];
    for (auto& k : cases) {
        std::memset(buffer_words, 0, sizeof buffer_words);
        t.setup(k.kind == NEW ? OPC_NEW : k.kind == ARRAY ? OPC_NEWARRAY : OPC_ANEWARRAY);
        offer_inline_allocation();
        u4 start = (u4)(uintptr_t)buffer_words + 4;
        u4 pos = k.room != 0 ? start + 4096 - k.room : 0;
        u4 end = k.room != 0 ? start + 4096 : 0;
        fake_ee.alloc_pos = pos;
        fake_ee.alloc_end = end;
        t.o.r[0] = local_op(0);
        if (k.kind == NEW) {
            w.D.instance_size = (u2)k.n;
            t.q.aux = (u4)(uintptr_t)&w.D;
            ASSERT_EQ(gen_new(&t.f.cg, &t.qp, &t.o), 0) << k.what;
        } else {
            t.o.r[2] = k.constant ? const_op(k.n) : local_op(1);
            t.local(1, (u4)k.n);
            if (k.kind == ARRAY) {
                t.q.op = (u2)k.type;
                ASSERT_EQ(gen_newarray(&t.f.cg, &t.qp, &t.o), 0) << k.what;
            } else {
                t.entry(4, &w.B);
                t.q.aux = (u4)(uintptr_t)&w.B;
                t.q.op = 4;
                ASSERT_EQ(gen_anewarray(&t.f.cg, &t.qp, &t.o), 0) << k.what;
            }
        }
        machine out;
        EXPECT_EQ(t.go(&out), 0u) << k.what;
        EXPECT_EQ(fvm.quick_calls, 0) << k.what;
        int routine = k.kind == NEW ? fvm.alloc_object_calls : fvm.alloc_array_calls;
        EXPECT_EQ(routine, k.inline_ ? 0 : 1) << k.what;
        EXPECT_EQ(fake_ee.alloc_pos, k.inline_ ? pos + k.block : pos) << k.what;
        EXPECT_EQ(fake_ee.alloc_end, end) << k.what;
        u4* o = reinterpret_cast<u4*>(out.frame[0]);
        ASSERT_NE(o, nullptr) << k.what;
        if (k.inline_) {
            EXPECT_EQ((u4)(uintptr_t)o, pos + 4) << k.what;
        }
        if (k.kind == NEW) {
            EXPECT_EQ(o[0], (u4)(uintptr_t)&w.mD) << k.what;
            EXPECT_EQ(o[1], 0u) << k.what;
        } else {
            EXPECT_EQ(o[0], (u4)k.n) << k.what;
            EXPECT_EQ(o[1], (u4)(k.type << 3 | LOCK_HDR_ARRAY)) << k.what;
            if (k.kind == REFS) {
                EXPECT_EQ(o[2 + k.n], (u4)(uintptr_t)&w.B) << k.what;
            }
        }
        if (k.inline_ && k.room > k.block) {
            EXPECT_EQ(reinterpret_cast<u4*>(pos + k.block)[1], 0u) << k.what << ": the next block untouched";
        }
        // A second run takes the next block (or the routine again).
        EXPECT_EQ(t.rerun(&out), 0u) << k.what;
        if (k.inline_ && k.room >= 2 * k.block) {
            EXPECT_EQ(out.frame[0], pos + k.block + 4) << k.what;
        }
    }
}

TEST(Allocation, MultianewarrayPassesTheDimensionsOutermostFirst)
{
    w.init();
    t.setup(OPC_MULTIANEWARRAY);
    t.entry(6, &w.A);
    t.q.aux = (u4)(uintptr_t)&w.A;
    t.q.op = 6;
    t.q.count = 2;
    t.o.r[0] = local_op(0);
    t.o.r[2] = local_op(1);
    t.o.r[4] = const_op(7);
    t.local(1, 4);
    s2 before = t.f.cg.mci->sp_offset;
    ASSERT_EQ(gen_argset_multianewarray(&t.f.cg, &t.qp, &t.o), 0);
    ASSERT_EQ(gen_multianewarray(&t.f.cg, &t.qp, &t.o), 0);
    EXPECT_EQ(t.f.cg.mci->sp_offset, before);
    machine out;
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(out.frame[0], 0x5151u);
    EXPECT_EQ(fvm.multi_dims, 2);
    EXPECT_EQ(fvm.multi_class, &w.A);
    EXPECT_EQ(fvm.multi_lengths[0], 4);
    EXPECT_EQ(fvm.multi_lengths[1], 7);
}

// ---------------------------------------------------------------------------
// ldc and monitors
// ---------------------------------------------------------------------------
// A string constant (tag 8) or a class literal (tag 7): the block resolves
// the entry once and then only the load runs.
TEST(Ldc, TheResolutionBlockRunsOnce)
{
    machine out;
    for (u1 tag : {8, 7}) {
        SCOPED_TRACE(tag);
        fvm.resolutions = 0;
        t.setup(OPC_LDC);
        t.q.subcode = static_cast<u2>(QS_UNRESOLVED | (tag == 7 ? LDC_CLASS : LDC_STRING));
        t.q.target = 6;
        t.q.value = (u4)(uintptr_t)&t.cp[6];
        t.tags[6] = tag;
        fvm.resolve_to[6] = 0xABCD0000u;
        t.o.r[0] = local_op(0);
        ASSERT_EQ(gen_resolve_ldc(&t.f.cg, &t.qp, &t.o), 0);
        EXPECT_EQ(t.go(&out), 0u);
        EXPECT_EQ(out.frame[0], 0xABCD0000u);
        EXPECT_EQ(fvm.last_mask, 0x180u);       // a string or a class
        EXPECT_EQ(t.rerun(&out), 0u);
        EXPECT_EQ(out.frame[0], 0xABCD0000u);
        EXPECT_EQ(fvm.resolutions, 1);
        // The block kept every register it borrowed.
        EXPECT_EQ(out.reg[RM_EBX], 0xDEAD0003u);
    }

    t.setup(OPC_LDC);
    t.q.target = 6;
    t.cp[6] = 0x5EED0000u;
    t.o.r[0] = local_op(0);
    ASSERT_EQ(gen_ldc(&t.f.cg, &t.qp, &t.o), 0);
    EXPECT_EQ(t.go(&out), 0u);
    EXPECT_EQ(out.frame[0], 0x5EED0000u);
}

// A literal of a class that cannot be loaded raises the pending error at
// every execution: a failed resolution leaves the block in place.
TEST(Ldc, AFailedResolutionRaisesEachTime)
{
    fvm.resolutions = 0;
    t.setup(OPC_LDC);
    t.q.subcode = QS_UNRESOLVED | LDC_CLASS;
    t.q.target = 6;
    t.q.value = (u4)(uintptr_t)&t.cp[6];
    t.tags[6] = 7;
    fvm.resolve_to[6] = 0;
    t.o.r[0] = local_op(0);
    ASSERT_EQ(gen_resolve_ldc(&t.f.cg, &t.qp, &t.o), 0);
    machine out;
    EXPECT_EQ(t.go(&out), 0xE000000Eu);
    EXPECT_STREQ(fvm.signalled, "java/lang/NoClassDefFoundError");
    EXPECT_EQ(t.rerun(&out), 0xE000000Eu);
    EXPECT_EQ(fvm.resolutions, 2);
    EXPECT_EQ(t.tags[6], 7);                    // still unresolved
}

TEST(Monitor, EnterThenExitLeavesTheLockWordAsItWas)
{
    w.init();
    fake_ee.thin_lock_id = 0x00050000;
    object a = w.make(&w.A);
    for (int both = 0; both < 2; both++) {
        t.setup(OPC_MONITOR);
        fake_ee.thin_lock_id = 0x00050000;
        t.o.r[2] = local_op(1);
        t.q.op = 0;
        ASSERT_EQ(gen_monitor(&t.f.cg, &t.qp, &t.o), 0);
        if (both) {
            t.q.op = 1;
            ASSERT_EQ(gen_monitor(&t.f.cg, &t.qp, &t.o), 0);
        }
        t.local(1, a.ref());
        a.lock = 0x11;
        machine out;
        EXPECT_EQ(t.go(&out), 0u);
        EXPECT_EQ(a.lock, both ? 0x11u : 0x00050011u);
    }
}

// An inlined synchronized method's region: the node {next, object} in the
// local pair 2-3 is pushed on the newest registration's monitor list while
// the lock is held, and popped before the lock is released.  The pair is
// the entry's result and the exit's source, renumbered by the colouring;
// the front end's slot left in `count` is stale and must not be used.
TEST(Monitor, SynchronizedRegionLinksItsNodeWhileTheLockIsHeld)
{
    w.init();
    object a = w.make(&w.A);
    static u4 registration[4];
    u4* area = nullptr;
    for (int both = 0; both < 2; both++) {
        t.setup(OPC_SYNCENTER);
        area = reinterpret_cast<u4*>(rm_frame_base - 0x30000);   // the thread area of the run
        area[0] = (u4)(uintptr_t)registration;
        fake_ee.thin_lock_id = 0x00050000;
        registration[2] = 0x1234;
        t.q.subcode = 1;
        t.q.src1.number = 1;
        t.q.result.number = 2;
        t.q.count = 0;
        ASSERT_EQ(gen_syncenter(&t.f.cg, &t.qp, &t.o), 0);
        if (both) {
            t.q.opcode = OPC_SYNCEXIT;
            t.q.src1.number = 2;
            ASSERT_EQ(gen_syncexit(&t.f.cg, &t.qp, &t.o), 0);
        }
        t.local(1, a.ref());
        a.lock = 0x11;
        machine out;
        EXPECT_EQ(t.go(&out), 0u);
        if (both) {
            EXPECT_EQ(a.lock, 0x11u);
            EXPECT_EQ(registration[2], 0x1234u);
            continue;
        }
        EXPECT_EQ(a.lock, 0x00050011u);
        u4* node = reinterpret_cast<u4*>((uintptr_t)registration[2]);
        ASSERT_NE(registration[2], 0x1234u);
        EXPECT_EQ(node[0], 0x1234u);
        EXPECT_EQ(node[1], a.ref());
        EXPECT_EQ(out.frame[frame_word_of_local(3)], 0x1234u) << "the node lies in the entry's result pair";
    }
    area[0] = 0;
}

// The resolve-and-retry stubs and their resolvers, driven through hand-made
// compiled sites: each site calls an out-of-line stub laid out as the code
// generator lays it out (saved registers, index, method block, the call of
// the run-time stub, the pops and ret, then the template of the final
// instruction), runs once through the resolver and then as rewritten.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <vector>

#include "driver/driver.h"
#include "lib/rt_stubs.h"
#include "rt_fixture.h"

extern "C" {
// Declared without parameters because the tests only take the addresses of these routines.
// Generated sites call them with values in registers, which a C++ call could not arrange.
void __getfield(void);
void __putfield(void);
void __getstatic(void);
void __putstatic(void);
void __invokevirtual(void);
void __invokestatic(void);
void __execute_clinit(void);
void __new(void);
void __new_quick(void);
void __checkcast(void);
void __checkcast_quick(void);
void __instanceof(void);
void __instanceof_quick(void);
void __invokeinterface(void);
void __invokeinterface_quick(void);
// What the fixture recorded when a staticness mismatch raised. The reset function clears only the
// kind, so a test checks the kind before it relies on the other two.
extern u4 rtf_icc_edx, rtf_icc_ecx, rtf_icc_kind;
}

// The allocation, cast and initialisation routines the class stubs call.
namespace {
// The reset function leaves these counters alone; a test sets the ones it checks to zero itself.
int clinit_calls, new_calls, alloc_calls, cast_calls;
// Switches for the fakes below. They also survive a reset, so a test that turns one on has to turn
// it off again before it ends.
bool clinit_throws, clinit_in_progress, cast_fails;
// Base of the answers of _jit_New: index 3 gives 0x7003. _orva_ObjAlloc answers the class address
// plus 1, so the result alone tells which of the two ran.
u4 new_object_word = 0x7000;
}
extern "C" u4 _orva_ExecuteStaticInitializers(classblock* cb, u4, u4)
{
    clinit_calls++;
    // Zero stands for an initializer that threw; the class keeps its old state.
    if (clinit_throws)
        return 0;
    // While the initializer is still running the call succeeds without marking the class
    // initialised, so success alone does not mean that the site may be erased.
    if (!clinit_in_progress)
        cb->state |= CS_INITIALIZED;
    return 1;
}
extern "C" u4 _jit_New(int index, classblock**, u4* cp, u4, u4) { new_calls++; return new_object_word + index; }
extern "C" u4 _orva_ObjAlloc(classblock* cb, u4, u4) { alloc_calls++; return reinterpret_cast<u4>(cb) + 1; }
// Null passes even when casts are set to fail, as in Java.
extern "C" u4 _jit_checkcast(u4 object, classblock* cb, u4, u4) { cast_calls++; return object == 0 || !cast_fails; }
// An object counts as an instance when its word equals the class word, so tests can use plain
// numbers for both.
extern "C" u4 _orva_is_instance_of(u4 object, classblock* cb) { return object != 0 && object == reinterpret_cast<u4>(cb); }

// ---- the VM services the resolvers call ----

namespace {

// Shared by the classes that new_class makes. Tests store finished method, field or String words
// here before they run a site.
u4 pool[16];
bool fail_resolution;
int resolutions, initialisations;
char signalled[256];
methodblock* current_method;
classblock* object_class_ptr;
int super_call_answer;

// Writes nothing to the pool, since the entry already holds its resolved form. The call is counted
// before the failure switch is looked at, so failures count too.
int fake_resolve(u4* cp, int index, EE* ee, u4 mask, int init)
{
    resolutions++;
    if (fail_resolution) {
        ee->exception_kind = 1;
        return 0;
    }
    return 1;
}

// Serves the resolvers, which ask for initialisation through the VM record; the clinit stub uses
// _orva_ExecuteStaticInitializers and has its own counter.
int fake_initialise(classblock* cb)
{
    initialisations++;
    if (!clinit_in_progress)
        cb->state |= CS_INITIALIZED;
    return 1;
}

// Keeps the text for the test and marks an exception as pending, which the resolver's caller then
// has to raise.
void fake_signal(EE* ee, const char* cls, const char* message)
{
    snprintf(signalled, sizeof signalled, "%s: %s", cls, message);
    ee->exception_kind = 1;
}

char* fake_classname(const char* name, char* buffer, int length)
{
    snprintf(buffer, static_cast<size_t>(length), "%s", name);
    // Changes the copy in the buffer, not the class's own name: p/Owner reads p.Owner in messages.
    // The exception class name does not pass through here and keeps its slashes.
    for (char* p = buffer; *p; p++)
        if (*p == '/')
            *p = '.';
    return buffer;
}

int fake_snprintf(char* buffer, size_t length, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buffer, length, format, ap);
    va_end(ap);
    return n;
}

int fake_super_call(classblock*, methodblock*) { return super_call_answer; }

}  // namespace

// The fakes go into the record of the VM's services before any test runs.
static const bool fakes_bound = [] {
    vm.ResolveClassConstant2 = fake_resolve;
    vm.ExecuteStaticInitializers = fake_initialise;
    vm.SignalError = fake_signal;
    vm.classname2string = fake_classname;
    vm.jio_snprintf = fake_snprintf;
    vm.isSpecialSuperCall = fake_super_call;
    return true;
}();
classblock** orva_classJavaLangObject = &object_class_ptr;

// Answers with whatever method a test has set; the value stays set for later tests.
extern "C" methodblock* fi_current_frame_method(EE*) { return current_method; }
static EE* fixture_getee(void) { return rtf_ee(); }
static const bool getee_bound = [] {
    rt_links.getee = fixture_getee;
    return true;
}();

namespace {

// ---- building code ----

struct code {
    // One page with a write position that tests move freely: the site starts at 0, the out-of-line
    // stub at 512 and the callees at 1024 and above. Nothing checks for overlap, so a site has to
    // end before 512.
    u1* base;
    u4 used = 0;
    u1* here() { return base + used; }
    void b(std::initializer_list<int> bytes) { for (int x : bytes) base[used++] = static_cast<u1>(x); }
    void w(u4 v) { memcpy(base + used, &v, 4); used += 4; }
    void rel(u1 opcode, const void* target)
    {
        base[used] = opcode;
        // The displacement counts from the end of the 5-byte instruction. A call at the base to
        // base + 512 stores 507.
        u4 r = reinterpret_cast<u4>(target) - reinterpret_cast<u4>(base + used + 5);
        memcpy(base + used + 1, &r, 4);
        used += 5;
    }
    void continue_jmp()                 // jmp [rtf_site_continue]
    {
        b({0xFF, 0x25});
        // The operand is the address of the variable, so the jump reads the continuation when it
        // runs, not when the code is built.
        w(reinterpret_cast<u4>(&rtf_site_continue));
    }
};

code new_code()
{
    // The page is writable and executable at once because the stubs rewrite a site on the page it
    // runs from.
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    code c{static_cast<u1*>(p)};
    // 0xCC is the breakpoint instruction, so control that leaves the laid-out code stops at once
    // instead of running on through zero bytes.
    memset(c.base, 0xCC, 4096);
    return c;
}

struct field_site {
    code c;
    u1* site;
};

// A field or static site of `size` bytes calling an out-of-line stub that
// calls `stub` with eax = index word, ebx = accessing method, ecx = x87 word,
// followed by the template.  `pre` and `post` are bytes around the site.
field_site make_field_site(void (*stub)(void), u4 index_word, methodblock* accessor, u4 x87, u4 size,
                           const std::vector<int>& tmpl, const std::vector<int>& pre = {},
                           const std::vector<int>& post = {})
{
    field_site f{new_code(), nullptr};
    code& c = f.c;
    for (int x : pre) c.b({x});
    f.site = c.here();
    u1* ool = c.base + 512;
    c.rel(0xE8, ool);
    // Pads the 5-byte call to the length of the final instructions, which are later written over
    // the same bytes.
    for (u4 i = 5; i < size; i++) c.b({0x90});
    for (int x : post) c.b({x});
    c.continue_jmp();
    c.used = 512;
    // The three moves that follow overwrite these registers, and the site still needs them: eax
    // holds the receiver or the value to store.
    c.b({0x50, 0x51, 0x53});            // push eax, ecx, ebx
    c.b({0xB8}); c.w(index_word);
    c.b({0xBB}); c.w(reinterpret_cast<u4>(accessor));
    c.b({0xB9}); c.w(x87);
    c.rel(0xE8, reinterpret_cast<void*>(stub));
    // Pops in reverse order of the pushes. The ret has to land on the rewritten site and not
    // behind it, since the first run already yields the loaded field.
    c.b({0x5B, 0x59, 0x58, 0xC3});      // pop ebx, ecx, eax; ret
    // The template directly follows the ret, 4 bytes after the stub's return address, which is how
    // it can be located without a pointer.
    for (int x : tmpl) c.b({x});
    return f;
}

classblock* new_class(const char* name)
{
    auto* cb = static_cast<classblock*>(calloc(1, sizeof(classblock)));
    cb->name = name;
    cb->constantpool = reinterpret_cast<decltype(cb->constantpool)>(pool);
    // Initialised by default, so a resolver has no initializer to run; tests of that step set
    // another state.
    cb->state = CS_INITIALIZED;
    return cb;
}

methodblock* accessor_of(classblock* cb)
{
    auto* mb = static_cast<methodblock*>(calloc(1, sizeof(methodblock)));
    // The class is the one member that is filled in, and it leads on to the shared pool.
    mb->clazz = cb;
    return mb;
}

fieldblock* new_field(classblock* cb, const char* name, const char* sig, u2 access, u4 value)
{
    auto* fb = static_cast<fieldblock*>(calloc(1, sizeof(fieldblock)));
    fb->clazz = cb;
    fb->name = name;
    fb->signature = sig;
    fb->access = access;
    // For an instance field this is the offset from the first field, so 4 becomes the displacement
    // 8 + 4 = 12. For a long static it is the address of the cell, and an int static is stored in
    // this member itself.
    fb->value = value;
    return fb;
}

void reset()
{
    fail_resolution = false;
    resolutions = initialisations = 0;
    signalled[0] = 0;
    rtf_ee()->exception_kind = 0;
    // The tests expect this to be 0 again after a site has run or raised, so a leftover from an
    // earlier test must not reach them.
    rtf_ee()->transition = 0;
    rtf_thrown_calls = 0;
    rtf_icc_kind = 0;
}

// Enters the site with the given registers. Without a place for the outcome a raise is a test
// failure; with one it is reported there, and the result stays 0.
u4 run(u1* at, u4 eax, u4 edx = 0, u4 ecx = 0, bool* returned = nullptr)
{
    u4 r = 0;
    bool ok = rtf_run([&] { r = rtf_run_site(at, eax, edx, ecx, 0, nullptr); });
    if (returned != nullptr)
        *returned = ok;
    else
        EXPECT_TRUE(ok);
    return r;
}

TEST(ResolveField, GetfieldRewritesTheSiteAndKeepsTheX87Stack)
{
    reset();
    classblock* cb = new_class("p/C");
    methodblock* acc = accessor_of(cb);
    pool[3] = reinterpret_cast<u4>(new_field(cb, "f", "I", 0, 4));
    // fld dword a; fld qword b; fld qword c  ...site...  fstp qword c'; fstp qword b'; fstp dword a'
    static float a = 1.5f, a2;
    static double b = 2.25, c = -3.125, b2, c2;
    // Splits an address into bytes, lowest first, as an absolute operand is stored in the code.
    auto addr = [](void* p) { u4 v = reinterpret_cast<u4>(p); return std::vector<int>{int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}; };
    std::vector<int> pre = {0xD9, 0x05}, post = {0xDD, 0x1D};
    for (int x : addr(&a)) pre.push_back(x);
    pre.insert(pre.end(), {0xDD, 0x05});
    for (int x : addr(&b)) pre.push_back(x);
    pre.insert(pre.end(), {0xDD, 0x05});
    for (int x : addr(&c)) pre.push_back(x);
    for (int x : addr(&c2)) post.push_back(x);
    post.insert(post.end(), {0xDD, 0x1D});
    for (int x : addr(&b2)) post.push_back(x);
    post.insert(post.end(), {0xD9, 0x1D});
    for (int x : addr(&a2)) post.push_back(x);
    u4 m = 3, n = 3;                    // ST0, ST1 doubles, ST2 a float
    // With m = 3 and n = 3 this is 0x03600303: the double mask at bit 0 and again at bit 21, and
    // the depth at bits 8 and 24. Loading a, b, c leaves c in ST0, b in ST1 and the float a in
    // ST2, which matches bits 0 and 1 set and bit 2 clear.
    u4 live = m | (m << (24 - n)) | (n << 8) | (n << 24);
    field_site f = make_field_site(&__getfield, 3, acc, live, 6, {0x8B, 0x80, 0, 0, 0, 0}, pre, post);
    // The neighbouring field holds a different value, so a displacement that is 4 bytes off would
    // return 0x11.
    u4 obj[4] = {0, 0, 0x11, 0x22};     // the field at offset 4: obj + 12
    EXPECT_EQ(run(f.c.base, reinterpret_cast<u4>(obj)), 0x22u);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(c2, c);
    const u1 want[6] = {0x8B, 0x80, 12, 0, 0, 0};
    EXPECT_EQ(memcmp(f.site, want, 6), 0);
    EXPECT_EQ(rtf_ee()->transition, 0u);
    // Cleared so that the second run has to store the value again.
    a2 = 0;
    EXPECT_EQ(run(f.c.base, reinterpret_cast<u4>(obj)), 0x22u);
    EXPECT_EQ(resolutions, 1) << "the rewritten site runs without the stub";
    EXPECT_EQ(a2, a);
}

TEST(ResolveField, UnusedLoadBecomesANoOperation)
{
    reset();
    classblock* cb = new_class("p/C");
    pool[3] = reinterpret_cast<u4>(new_field(cb, "f", "I", 0, 4));
    // The top bit of the index word marks a load whose result is not used. The load becomes lea
    // eax, [eax+0], which has the same 6 bytes and touches no memory.
    field_site f = make_field_site(&__getfield, 3 | 0x80000000u, accessor_of(cb), 0, 6, {0x8B, 0x80, 0, 0, 0, 0});
    // 0x55 is not a readable address, so getting it back shows that no load took place.
    EXPECT_EQ(run(f.c.base, 0x55), 0x55u);
    const u1 want[6] = {0x8D, 0x80, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(f.site, want, 6), 0);
}

// A long static is one 8-byte read (fild qword, then the code after the
// site pops it into eax:edx), or its low word alone.
TEST(ResolveField, GetstaticOfALongIsOneReadUnlessLowOnly)
{
    for (bool low_only : {false, true}) {
        reset();
        classblock* cb = new_class("p/C");
        // Not initialised, so resolving the static field also has to run the initializer, once.
        cb->state = 0;
        alignas(8) static u4 value[2] = {0x01020304, 0x05060708};
        pool[5] = reinterpret_cast<u4>(new_field(cb, "l", "J", ACC_STATIC, reinterpret_cast<u4>(value)));
        // mov eax, [abs] | fild qword [abs]; sub esp, 8; fistp qword [esp]; pop eax; pop edx
        std::vector<int> tmpl = low_only ? std::vector<int>{0x8B, 0x05, 0, 0, 0, 0} : std::vector<int>{0xDF, 0x2D, 0, 0, 0, 0};
        std::vector<int> post;
        // An integer of 64 bits survives fild and fistp exactly, because the x87 format has a
        // 64-bit significand. The pair is then popped as low word, high word.
        if (!low_only)
            post = {0x83, 0xEC, 0x08, 0xDF, 0x3C, 0x24, 0x58, 0x5A};
        field_site f = make_field_site(&__getstatic, 5 | (low_only ? 0x40000000u : 0), accessor_of(cb), 0, 6, tmpl,
                                       {}, post);
        u4 r = run(f.c.base, 0, 0x77);
        EXPECT_EQ(initialisations, 1);
        EXPECT_EQ(r, 0x01020304u);
        // The low-word form must not disturb edx, which may hold another value; 0x77 went in and
        // has to come out.
        EXPECT_EQ(rtf_edx, low_only ? 0x77u : 0x05060708u);
        EXPECT_EQ(f.site[0], tmpl[0]);
        u4 address;
        // Both instruction forms have two opcode bytes, so the address lies at byte 2 in either
        // case.
        memcpy(&address, f.site + 2, 4);
        EXPECT_EQ(address, reinterpret_cast<u4>(value));
    }
}

// The fence slot after a store: the template's fence for a volatile field,
// a NOP of its length for any other.
const std::vector<int> FENCE = {0xF0, 0x83, 0x0C, 0x24, 0x00};
// lea esp, [esp+0] takes 4 bytes and the plain nop one more, which fills the 5 bytes of the fence
// without changing a register or a flag.
const u1 NOP5[5] = {0x8D, 0x64, 0x24, 0x00, 0x90};

TEST(ResolveField, PutfieldOfAConstantAndStaticnessMismatch)
{
    reset();
    classblock* cb = new_class("p/C");
    pool[2] = reinterpret_cast<u4>(new_field(cb, "f", "I", 0, 0));
    // mov dword [eax+disp], 0x12345678; the fence slot
    std::vector<int> tmpl = {0xC7, 0x80, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    tmpl.insert(tmpl.end(), FENCE.begin(), FENCE.end());
    // 10 bytes of store and 5 of fence slot make 15. The resolver fills in the displacement at
    // byte 2 and must leave the constant at byte 6 alone.
    field_site f = make_field_site(&__putfield, 2, accessor_of(cb), 0, 15, tmpl);
    u4 obj[3] = {0, 0, 0};
    run(f.c.base, reinterpret_cast<u4>(obj));
    EXPECT_EQ(obj[2], 0x12345678u);
    EXPECT_EQ(memcmp(f.site + 10, NOP5, 5), 0) << "no fence behind a field that is not volatile";

    reset();
    fieldblock* s = new_field(cb, "s", "I", ACC_STATIC, 0);
    pool[4] = reinterpret_cast<u4>(s);
    field_site g = make_field_site(&__getfield, 4, accessor_of(cb), 0, 6, {0x8B, 0x80, 0, 0, 0, 0});
    // Starts as true, so the check below proves that the run reported the raise.
    bool returned = true;
    run(g.c.base, reinterpret_cast<u4>(obj), 0, 0, &returned);
    EXPECT_FALSE(returned);
    // Kind 1 with the field block in edx describes a field mismatch; the method test below sees
    // kind 3.
    EXPECT_EQ(rtf_icc_kind, 1u);
    EXPECT_EQ(rtf_icc_edx, reinterpret_cast<u4>(s));
    EXPECT_EQ(rtf_icc_ecx, 0u);
    EXPECT_EQ(g.site[0], 0xE8) << "left unresolved";
    EXPECT_EQ(rtf_ee()->transition, 0u);
}

// A volatile long static: the pair pushed before the site is written in one
// 8-byte store (fild qword [esp]; fistp qword [abs]), then the fence.
TEST(ResolveField, PutstaticOfAVolatileLongIsOneWriteAndFenced)
{
    reset();
    classblock* cb = new_class("p/C");
    alignas(8) static u4 cell[2] = {0, 0};
    pool[7] = reinterpret_cast<u4>(new_field(cb, "v", "J", ACC_STATIC | ACC_VOLATILE, reinterpret_cast<u4>(cell)));
    // Reading from [esp] works only if the out-of-line stub has removed its own pushes and return
    // address before the site runs again. The store's address operand begins at byte 5.
    std::vector<int> tmpl = {0xDF, 0x2C, 0x24, 0xDF, 0x3D, 0, 0, 0, 0};
    tmpl.insert(tmpl.end(), FENCE.begin(), FENCE.end());
    // push 0xAABBCCDD (high); push 0x11223344 (low) ...site... add esp, 8
    field_site f = make_field_site(&__putstatic, 7, accessor_of(cb), 0, 14, tmpl,
                                   {0x68, 0xDD, 0xCC, 0xBB, 0xAA, 0x68, 0x44, 0x33, 0x22, 0x11}, {0x83, 0xC4, 0x08});
    // The high word is pushed first, so the low word has the lower address and the pair already
    // lies in memory as one 8-byte integer.
    run(f.c.base, 0);
    EXPECT_EQ(cell[0], 0x11223344u);
    EXPECT_EQ(cell[1], 0xAABBCCDDu);
    EXPECT_EQ(f.site[0], 0xDF);
    u4 address;
    memcpy(&address, f.site + 5, 4);
    EXPECT_EQ(address, reinterpret_cast<u4>(cell));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(f.site[9 + i], FENCE[i]);
}

TEST(ResolveField, PutstaticOfAFinalFieldFromAnotherClassIsIllegal)
{
    reset();
    classblock* owner = new_class("p/Owner");
    classblock* other = new_class("p/Other");
    pool[6] = reinterpret_cast<u4>(new_field(owner, "limit", "I", ACC_STATIC | ACC_FINAL, 0));
    // Makes the running method one of p/Other, in line with the accessor given to the site.
    current_method = accessor_of(other);
    std::vector<int> tmpl = {0x89, 0x05, 0, 0, 0, 0};
    tmpl.insert(tmpl.end(), FENCE.begin(), FENCE.end());
    field_site f = make_field_site(&__putstatic, 6, accessor_of(other), 0, 11, tmpl);
    bool returned = true;
    run(f.c.base, 9, 0, 0, &returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rtf_thrown_calls, 1u);
    EXPECT_STREQ(signalled, "java/lang/IllegalAccessError: p.Owner: field limit is final");
    EXPECT_EQ(f.site[0], 0xE8);

    reset();
    fieldblock* fb = reinterpret_cast<fieldblock*>(pool[6]);
    // The same pool entry and template, with an accessor from the declaring class: the final field
    // may be written there, and the store goes through.
    field_site g = make_field_site(&__putstatic, 6, accessor_of(owner), 0, 11, tmpl);
    run(g.c.base, 9);
    EXPECT_EQ(fb->value, 9u) << "stored from its own class";
}

TEST(ResolveField, FailedResolutionRaisesThePendingException)
{
    reset();
    classblock* cb = new_class("p/C");
    fail_resolution = true;
    field_site f = make_field_site(&__getfield, 3, accessor_of(cb), 0, 6, {0x8B, 0x80, 0, 0, 0, 0});
    bool returned = true;
    run(f.c.base, 0, 0, 0, &returned);
    EXPECT_FALSE(returned);
    // The resolver's failure reaches the thrower through the exception that fake_resolve left
    // pending, with no message of its own.
    EXPECT_EQ(rtf_thrown_calls, 1u);
    EXPECT_EQ(rtf_ee()->transition, 0u);
}

TEST(ResolveField, SiteRewrittenByAnotherThreadIsLeftAlone)
{
    reset();
    classblock* cb = new_class("p/C");
    pool[3] = reinterpret_cast<u4>(new_field(cb, "f", "I", 0, 0));
    // There is no call opcode at the front, as if another thread had already written the final
    // instruction. The resolver answers 1 so that its caller goes on to run the site, and must not
    // write a second time.
    u4 site[2] = {0x90909090, 0x90909090};
    u1 ret1[16] = {};
    u4 mb_word = reinterpret_cast<u4>(cb);
    u4 r = 0;
    rtf_run([&] { r = _orva_ResolveClassConstant_getfield(3, ret1, reinterpret_cast<u1*>(site), &mb_word, 0, 0); });
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(site[0], 0x90909090u);
}

// ---- call sites ----

struct call_site {
    // ret1 is the address the stub returns to in the out-of-line part. The template begins 3 bytes
    // after it, behind two pops and the ret.
    code c;
    u1* site;
    u1* ret1;
};

// pre; site (call of the out-of-line stub, padded to `size`); post; then the
// out-of-line stub: push eax, ebx; eax = index; ebx = accessor; call `stub`;
// pop ebx, eax; ret; then `tmpl`.
call_site make_call_site(void (*stub)(void), u4 index_word, methodblock* accessor, u4 size,
                         const std::vector<int>& pre, const std::vector<int>& post, const std::vector<int>& tmpl)
{
    call_site s{new_code(), nullptr, nullptr};
    code& c = s.c;
    for (int x : pre) c.b({x});
    s.site = c.here();
    c.rel(0xE8, c.base + 512);
    for (u4 i = 5; i < size; i++) c.b({0x90});
    for (int x : post) c.b({x});
    c.continue_jmp();
    c.used = 512;
    // Unlike the field stub this saves no ecx. At a virtual site ecx holds the method table, which
    // the rewritten load needs, so the stub has to hand it back intact.
    c.b({0x50, 0x53});
    c.b({0xB8}); c.w(index_word);
    c.b({0xBB}); c.w(reinterpret_cast<u4>(accessor));
    c.rel(0xE8, reinterpret_cast<void*>(stub));
    s.ret1 = c.here();
    c.b({0x5B, 0x58, 0xC3});
    for (int x : tmpl) c.b({x});
    return s;
}

// A compiled method at +1024 (add eax, edx; ret) or +1040 (sub eax, edx; ret).
u1* add_code(code& c) { c.used = 1024; c.b({0x01, 0xD0, 0xC3}); return c.base + 1024; }
// Both helpers move the write position, so the site is finished before they are used or the
// position is set back afterwards. Adding and subtracting give different results, which shows the
// method that ran.
u1* sub_code(code& c) { c.used = 1040; c.b({0x29, 0xD0, 0xC3}); return c.base + 1040; }

methodblock* new_callee(classblock* cb, u2 access, void* code, u4 slot)
{
    auto* mb = static_cast<methodblock*>(calloc(1, sizeof(methodblock)));
    mb->clazz = cb;
    mb->name = "m";
    mb->signature = "(I)I";
    mb->access = access;
    mb->args_size = 2;
    mb->slot = slot;
    mb->compiled_code = code;
    mb->invoker = reinterpret_cast<void*>(&rtf_invoker);
    return mb;
}

// The inverse of rel: the address after the 5-byte call plus the stored displacement.
u4 call_target(const u1* call) { u4 r; memcpy(&r, call + 1, 4); return reinterpret_cast<u4>(call + 5) + r; }

const std::vector<int> VIRTUAL_PRE = {0x8B, 0x08};              // mov ecx, [eax]
// After the table load ecx is a method block, so 0x48 has to be the offset of its compiled code.
const std::vector<int> VIRTUAL_POST = {0xFF, 0x51, 0x48};       // call [ecx+0x48]
const std::vector<int> VIRTUAL_TEMPLATE = {0x8B, 0x89, 0, 0, 0, 0};   // mov ecx, [ecx+disp32]

TEST(ResolveCall, InvokevirtualBecomesTheMethodTableLoad)
{
    reset();
    rtf_class* rc = rtf_make_class("p/V", 4);
    call_site s = make_call_site(&__invokevirtual, 7, accessor_of(new_class("p/A")), 6, VIRTUAL_PRE, VIRTUAL_POST,
                                 VIRTUAL_TEMPLATE);
    methodblock* target = new_callee(&rc->cb, ACC_COMPILED, add_code(s.c), 2);
    // The rewritten site finds the method through the receiver's table and not through the pool,
    // so the table has to hold it too.
    rc->mt->methods[2] = target;
    pool[7] = reinterpret_cast<u4>(target);
    u4* receiver = rtf_new_object(rc, 0);
    EXPECT_EQ(run(s.c.base, reinterpret_cast<u4>(receiver), 5), reinterpret_cast<u4>(receiver) + 5);
    // One word precedes the methods in the table, so slot 2 gives 4 + 2 * 4 = 12.
    const u1 want[6] = {0x8B, 0x89, 12, 0, 0, 0};
    EXPECT_EQ(memcmp(s.site, want, 6), 0);
    EXPECT_EQ(run(s.c.base, reinterpret_cast<u4>(receiver), 6), reinterpret_cast<u4>(receiver) + 6);
    EXPECT_EQ(resolutions, 1);
}

TEST(ResolveCall, PrivateCompiledMethodIsCalledDirectlyAtItsEntry)
{
    reset();
    rtf_class* rc = rtf_make_class("p/V", 4);
    call_site s = make_call_site(&__invokevirtual, 7, accessor_of(new_class("p/A")), 6, VIRTUAL_PRE, VIRTUAL_POST,
                                 VIRTUAL_TEMPLATE);
    u1* entry = add_code(s.c);
    // The table slot is left unset here, so the call can succeed only if the site binds to the
    // method itself.
    methodblock* target = new_callee(&rc->cb, ACC_COMPILED | ACC_PRIVATE, entry, 2);
    pool[7] = reinterpret_cast<u4>(target);
    u4* receiver = rtf_new_object(rc, 0);
    EXPECT_EQ(run(s.c.base, reinterpret_cast<u4>(receiver), 9), reinterpret_cast<u4>(receiver) + 9);
    // The 6-byte site and the 3-byte indirect call after it are replaced together: a 4-byte lea
    // that does nothing and a 5-byte direct call make up the same 9 bytes.
    EXPECT_EQ(s.site[0], 0x8D);
    EXPECT_EQ(s.site[1], 0x64);
    EXPECT_EQ(s.site[4], 0xE8);
    EXPECT_EQ(call_target(s.site + 4), reinterpret_cast<u4>(entry)) << "the entry itself, not 4 bytes into it";
}

TEST(ResolveCall, InvokestaticBindsCompiledCodeOrTheInitialTarget)
{
    reset();
    classblock* cb = new_class("p/S");
    // The top bit of the index word goes with invokestatic; the invokespecial test passes its
    // index without it.
    call_site s = make_call_site(&__invokestatic, 8 | 0x80000000u, accessor_of(cb), 5, {}, {},
                                 {0x68, 0, 0, 0, 0});
    u1* entry = add_code(s.c);
    pool[8] = reinterpret_cast<u4>(new_callee(cb, ACC_STATIC | ACC_COMPILED, entry, 0));
    EXPECT_EQ(run(s.c.base, 30, 12), 42u);
    EXPECT_EQ(call_target(s.site), reinterpret_cast<u4>(entry));

    // Not compiled: the call goes to the out-of-line push of the method block,
    // then through the initial target into the method's gate.
    reset();
    call_site t = make_call_site(&__invokestatic, 8 | 0x80000000u, accessor_of(cb), 5, {}, {}, {0x68, 0, 0, 0, 0});
    code& c = t.c;
    // Continues right behind the template: 3 bytes of pops and ret, then 5 bytes of push. The jump
    // added here carries the pushed method block on to the initial target.
    c.used = static_cast<u4>(t.ret1 + 3 + 5 - c.base);
    c.rel(0xE9, reinterpret_cast<void*>(&__invokestatic_initial_target));
    u1* glue = c.base + 1100;
    // The glue has two 10-byte entries, each a push of the method block and a jump. The method's
    // code pointer names the second, which leads to the plain gate.
    methodblock* callee = new_callee(cb, ACC_STATIC, glue + 10, 0);
    callee->counter = 4;
    c.used = 1100;
    c.b({0x68}); c.w(reinterpret_cast<u4>(callee)); c.rel(0xE9, reinterpret_cast<void*>(&__bp_gate_code));
    c.b({0x68}); c.w(reinterpret_cast<u4>(callee)); c.rel(0xE9, reinterpret_cast<void*>(&__gate_code));
    pool[8] = reinterpret_cast<u4>(callee);
    rtf_invoker_calls = 0;
    EXPECT_EQ(run(c.base, 1, 2), 0x1234u);
    EXPECT_EQ(rtf_invoker_calls, 1u);
    u4 pushed;
    // The operand of the push starts one byte behind its opcode at ret1 + 3.
    memcpy(&pushed, t.ret1 + 4, 4);
    EXPECT_EQ(pushed, reinterpret_cast<u4>(callee));
    EXPECT_EQ(call_target(t.site), reinterpret_cast<u4>(t.ret1 + 3));
}

TEST(ResolveCall, InvokespecialOfASuperMethodBindsTheSuperclassEntry)
{
    reset();
    rtf_class* super = rtf_make_class("p/Super", 4);
    classblock* sub = new_class("p/Sub");
    sub->superclass = &super->cb;
    call_site s = make_call_site(&__invokestatic, 9, accessor_of(sub), 5, {}, {}, {0x68, 0, 0, 0, 0});
    methodblock* referenced = new_callee(sub, ACC_COMPILED, add_code(s.c), 1);
    // The same slot in the superclass table holds the subtracting method. 50 - 8 = 42 shows it was
    // chosen; the referenced method would have given 58.
    super->mt->methods[1] = new_callee(&super->cb, ACC_COMPILED, sub_code(s.c), 1);
    pool[9] = reinterpret_cast<u4>(referenced);
    super_call_answer = 1;
    EXPECT_EQ(run(s.c.base, 50, 8), 42u);
    // Not covered by the reset function, so it is put back by hand.
    super_call_answer = 0;
}

TEST(ResolveCall, StaticnessMismatchRaisesWithTheMethodBlock)
{
    reset();
    classblock* cb = new_class("p/S");
    call_site s = make_call_site(&__invokestatic, 8 | 0x80000000u, accessor_of(cb), 5, {}, {}, {0x68, 0, 0, 0, 0});
    // Lacks ACC_STATIC although the site asks for a static method.
    methodblock* instance = new_callee(cb, ACC_COMPILED, add_code(s.c), 0);
    pool[8] = reinterpret_cast<u4>(instance);
    bool returned = true;
    run(s.c.base, 1, 2, 0, &returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rtf_icc_kind, 3u);
    EXPECT_EQ(rtf_icc_edx, reinterpret_cast<u4>(instance));
    EXPECT_EQ(rtf_icc_ecx, 2u);
    EXPECT_EQ(rtf_ee()->transition, 0u);
}

// ---- interface sites ----

// A class whose interface method table lists `interfaces` (each interface's
// method 0 at method-table slot `slot`).
rtf_class* implementing(const char* name, std::initializer_list<classblock*> interfaces, methodblock* impl, u4 slot)
{
    rtf_class* rc = rtf_make_class(name, 4);
    rc->mt->methods[slot] = impl;
    // A 4-byte count and 8 bytes per entry, with room for one entry more than the list needs.
    auto* t = static_cast<imethod_table*>(calloc(1, 4 + 8 * (interfaces.size() + 1)));
    auto* offsets = static_cast<u2*>(calloc(1, 4));
    // Method 0 of an interface maps to this slot. The listed interfaces share the one offsets
    // array, so they lead to the same implementation.
    offsets[0] = static_cast<u2>(slot);
    for (classblock* i : interfaces) {
        // The count serves as the index of the new entry and is raised only after both members are
        // written.
        t->itable[t->icount].classdescriptor = i;
        t->itable[t->icount++].offsets = offsets;
    }
    rc->cb.imethodtable = t;
    return rc;
}

// The generated plain interface site: mov ebx, pool; mov edi, index;
// call __invokeinterface; the method block word, the guess cell's address,
// the descriptor; then the continuation.  Polymorphic calls rewrite only the
// guess cell: after the first call's patching no code byte changes.
TEST(InterfaceSite, PolymorphicCallsRewriteTheGuessCellNotTheCode)
{
    reset();
    classblock* iface = new_class("p/I");
    classblock* other = new_class("p/J");
    methodblock* imb = new_callee(iface, 0, nullptr, 0);
    code c = new_code();
    methodblock* add = new_callee(other, ACC_COMPILED, add_code(c), 1);
    methodblock* sub = new_callee(other, ACC_COMPILED, sub_code(c), 2);
    u4* a = rtf_new_object(implementing("p/A", {iface}, add, 1), 0);
    // The wanted interface is the second entry here and the first in p/A. That difference makes
    // the guess, an index into this table, change between the two receivers.
    u4* b = rtf_new_object(implementing("p/B", {other, iface}, sub, 2), 0);
    u4* neither = rtf_new_object(implementing("p/N", {other}, sub, 2), 0);
    pool[5] = reinterpret_cast<u4>(imb);
    static u4 guess_cell;
    guess_cell = 0;
    // Building the two callees moved the write position away, so it returns to the start for the
    // site.
    c.used = 0;
    c.b({0xBB}); c.w(reinterpret_cast<u4>(pool));
    c.b({0xBF}); c.w(5);
    u1* call = c.here();
    c.rel(0xE8, reinterpret_cast<void*>(&__invokeinterface));
    // A placeholder that the first call replaces with the resolved method block. This word and the
    // next two are data between the call and the continuation, so the stub has to return past 12
    // bytes.
    c.w(0xCAFEBABE);
    c.w(reinterpret_cast<u4>(&guess_cell));
    c.w(0x31);
    c.continue_jmp();

    // The cell starts at 0, which is p/J in this receiver's table, so the lookup has to go on to
    // entry 1 and store that.
    EXPECT_EQ(run(c.base, reinterpret_cast<u4>(b), 2), reinterpret_cast<u4>(b) - 2);
    EXPECT_EQ(resolutions, 1);
    EXPECT_EQ(call_target(call), reinterpret_cast<u4>(&__invokeinterface_quick));
    u4 patched_mb;
    memcpy(&patched_mb, call + 5, 4);
    EXPECT_EQ(patched_mb, reinterpret_cast<u4>(imb));
    EXPECT_EQ(guess_cell, 1u);
    // Taken after the first call, which is allowed to patch; from here on the whole page has to
    // stay the same.
    std::vector<u1> patched(c.base, c.base + 4096);

    struct step {
        u4* receiver;
        u4 result;
        u4 guess;
    } steps[] = {
        {a, reinterpret_cast<u4>(a) + 2, 0},
        {b, reinterpret_cast<u4>(b) - 2, 1},
        {b, reinterpret_cast<u4>(b) - 2, 1},
        {a, reinterpret_cast<u4>(a) + 2, 0},
    };
    for (const step& s : steps) {
        EXPECT_EQ(run(c.base, reinterpret_cast<u4>(s.receiver), 2), s.result);
        EXPECT_EQ(guess_cell, s.guess);
    }
    // A wrong guess costs a search of the receiver's own table but no second resolution.
    EXPECT_EQ(resolutions, 1);

    bool returned = true;
    // This class has an entry at the guessed index 0, but for another interface, so the descriptor
    // has to be compared before the entry is used.
    run(c.base, reinterpret_cast<u4>(neither), 2, 0, &returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rtf_thrown_calls, 1u);
    EXPECT_STREQ(signalled, "java/lang/IncompatibleClassChangeError: class p.N does not implement interface p.I");
    EXPECT_EQ(guess_cell, 0u) << "a failed lookup keeps the guess";
    EXPECT_EQ(rtf_ee()->transition, 0u);
    EXPECT_EQ(memcmp(patched.data(), c.base, patched.size()), 0) << "a call after the patching wrote code";
}

TEST(ResolveString, LdcBlockRunsOnceThenIsJumpedOver)
{
    reset();
    classblock* cb = new_class("p/L");
    pool[4] = 0x5150;                   // the interned String
    code c = new_code();
    // jmp short +0; the 23-byte resolution block; pop ebx, ecx, eax; continue.
    c.b({0xEB, 0x00});
    // The jump in front has displacement 0 at first, so control falls into this block. It takes 3
    // + 4 * 5 = 23 bytes.
    c.b({0x50, 0x51, 0x53});
    c.b({0xB8}); c.w(4);
    c.b({0xBB}); c.w(reinterpret_cast<u4>(accessor_of(cb)));
    c.b({0xB9}); c.w(0);
    c.rel(0xE8, reinterpret_cast<void*>(&__ldc));
    u1* ret1 = c.here();
    c.b({0x5B, 0x59, 0x58});
    c.continue_jmp();
    EXPECT_EQ(run(c.base, 0x31, 0x32, 0x33), 0x31u);
    EXPECT_EQ(rtf_edx, 0x32u);
    // The displacement counts from offset 2: 2 + 26 = 28, just past the 23 bytes and the three
    // pops. The pops have to be skipped along with the pushes, or the stack would be unbalanced.
    EXPECT_EQ(c.base[1], 26);
    EXPECT_EQ(resolutions, 1);
    EXPECT_EQ(ret1 - c.base, 25);
    EXPECT_EQ(run(c.base, 0x41), 0x41u);
    EXPECT_EQ(resolutions, 1) << "the jump now skips the block";
}

// ---- class stubs ----

// A site that calls `stub` directly with eax, edx, ecx as given (the
// code generator's convention for these stubs), then continues.
code direct_site(void (*stub)(void))
{
    code c = new_code();
    // The site stays a call. The first run changes its target from the resolving stub to the quick
    // one, so the registers have to be passed the same way to both.
    c.rel(0xE8, reinterpret_cast<void*>(stub));
    c.continue_jmp();
    return c;
}

TEST(ClassStubs, NewResolvesOnceThenAllocatesThroughTheQuickStub)
{
    reset();
    code c = direct_site(&__new);
    new_calls = alloc_calls = 0;
    classblock* cb = new_class("p/N");
    // An uninitialised class also keeps __new_quick off its inline path, so the second run is
    // visible as a call of _orva_ObjAlloc.
    cb->state = CS_LINKED;              // not initialised: the VM allocates
    u4 cp[8] = {};
    cp[3] = reinterpret_cast<u4>(cb);
    EXPECT_EQ(run(c.base, 3, 0x99, reinterpret_cast<u4>(cp)), new_object_word + 3);
    EXPECT_EQ(call_target(c.base), reinterpret_cast<u4>(&__new_quick));
    EXPECT_EQ(run(c.base, 3, 0x99, reinterpret_cast<u4>(cp)), reinterpret_cast<u4>(cb) + 1);
    EXPECT_EQ(new_calls, 1);
    EXPECT_EQ(alloc_calls, 1);
}

// __new_quick bumps the thread's buffer for an initialised class without an
// allocation hook whose block fits, and calls the VM otherwise.
TEST(ClassStubs, NewQuickBumpsTheBufferOrCallsTheVm)
{
    static u4 buffer[512];
    u4 gc_vector[GCV_SIZE / 4 + 8] = {};
    u4* saved_vector = vm.GCLinkVector;
    // Two offsets into the thread's EE in one word: the allocation position in the low half and
    // the end of the buffer in the high half. A zero word turns inline allocation off.
    const u4 word = EE_ALLOC_POS | EE_ALLOC_END << 16;
    struct row {
        const char* what;
        u2 instance_size;
        u4 hook;
        bool initialised;
        u4 vector_word;             // GC vector word 20
        bool vector;                // a GC vector at all
        // A 24-byte block fits in 24 bytes but not in 16, so the end of the buffer itself is a
        // valid end for a block.
        u4 room;                    // bytes left in the buffer (no buffer: ~0)
        bool bumped;
    };
    const row rows[] = {
        {"two fields", 8, 0, true, word, true, 64, true},
        {"exactly fits: (8 + 19) & ~7", 8, 0, true, word, true, 24, true},
        {"one granule short", 8, 0, true, word, true, 16, false},
        {"1 KB block", 1012, 0, true, word, true, 2048, true},
        {"past 1 KB", 1016, 0, true, word, true, 2048, false},
        {"allocation hook", 8, 1, true, word, true, 64, false},
        {"not initialised", 8, 0, false, word, true, 64, false},
        {"no inline allocation", 8, 0, true, 0, true, 64, false},
        {"no GC vector", 8, 0, true, word, false, 64, false},
        {"no buffer", 8, 0, true, word, true, ~0u, false},
    };
    for (const row& k : rows) {
        reset();
        alloc_calls = 0;
        gc_vector[GCV_INLINE_ALLOC] = k.vector_word;
        vm.GCLinkVector = k.vector ? gc_vector : nullptr;
        classblock* cb = new_class("p/Q");
        cb->state = CS_LINKED | (k.initialised ? CS_INITIALIZED : 0);
        cb->instance_size = k.instance_size;
        cb->alloc_hook = k.hook;
        // A recognisable value that is compared but not followed; it has to turn up in the new
        // object's first word.
        cb->methodtable = reinterpret_cast<method_table*>(0x5150);
        memset(buffer, 0, sizeof buffer);
        u4 start = reinterpret_cast<u4>(buffer) + 8;
        EE* ee = rtf_ee();
        ee->alloc_pos = k.room == ~0u ? 0 : start;
        ee->alloc_end = k.room == ~0u ? 0 : start + k.room;
        u4 cp[8] = {};
        cp[6] = reinterpret_cast<u4>(cb);
        code c = direct_site(&__new_quick);
        u4 got = run(c.base, 6, 0x99, reinterpret_cast<u4>(cp));
        // 12 bytes for the word in front of the object, the method table and the lock word, plus
        // the fields, rounded up to 8. 1012 gives 1024, the largest size here that is still
        // bumped, and 1016 gives 1032.
        u4 size = (k.instance_size + 19u) & ~7u;
        if (k.bumped) {
            // The object begins one word into its block, so the method table is found at word 1 of
            // the block.
            EXPECT_EQ(got, start + 4) << k.what;
            EXPECT_EQ(ee->alloc_pos, start + size) << k.what;
            EXPECT_EQ(reinterpret_cast<u4*>(start)[1], 0x5150u) << k.what;
            EXPECT_EQ(alloc_calls, 0) << k.what;
        } else {
            EXPECT_EQ(got, reinterpret_cast<u4>(cb) + 1) << k.what;
            // When the VM allocates, the position must not have moved, or the buffer would lose
            // that space.
            EXPECT_EQ(ee->alloc_pos, k.room == ~0u ? 0 : start) << k.what;
            EXPECT_EQ(alloc_calls, 1) << k.what;
        }
        EXPECT_EQ(rtf_ee()->transition, 0u) << k.what;
    }
    // Detaches the thread from the local buffer and puts the real GC vector back, so later tests
    // do not allocate from them.
    rtf_ee()->alloc_pos = rtf_ee()->alloc_end = 0;
    vm.GCLinkVector = saved_vector;
}

TEST(ClassStubs, InstanceofAnswersAndRedirectsEvenForNull)
{
    reset();
    u4 cp[8] = {};
    cp[2] = 0x1234;                     // the "class": the fake instance test matches it
    for (u4 object : {0u, 0x1234u, 0x999u}) {
        code c = direct_site(&__instanceof);
        EXPECT_EQ(run(c.base, object, 2, reinterpret_cast<u4>(cp)), object == 0x1234u ? 1u : 0u);
        // The site is redirected whatever the answer was, null included, so a site that sees null
        // first does not resolve again.
        EXPECT_EQ(call_target(c.base), reinterpret_cast<u4>(&__instanceof_quick));
        EXPECT_EQ(run(c.base, object, 2, reinterpret_cast<u4>(cp)), object == 0x1234u ? 1u : 0u);
    }
    // One resolution for each of the three fresh sites; the second runs went through the quick
    // stub.
    EXPECT_EQ(resolutions, 3);
    EXPECT_EQ(rtf_ee()->transition, 0u);
}

TEST(ClassStubs, CheckcastSucceedsForNullAndRaisesOnFailure)
{
    reset();
    u4 cp[8] = {};
    cp[5] = 0x55;
    code c = direct_site(&__checkcast);
    cast_fails = false;
    EXPECT_NE(run(c.base, 0, 5, reinterpret_cast<u4>(cp)), 0u);
    EXPECT_EQ(call_target(c.base), reinterpret_cast<u4>(&__checkcast_quick));
    // The site is already redirected, so this failure is raised by the quick stub.
    cast_fails = true;
    bool returned = true;
    run(c.base, 0x77, 5, reinterpret_cast<u4>(cp), &returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rtf_thrown_calls, 1u);
    // Casts succeed again, so the next raise can come only from the failed resolution.
    cast_fails = false;
    fail_resolution = true;
    code d = direct_site(&__checkcast);
    run(d.base, 0x77, 5, reinterpret_cast<u4>(cp), &returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(call_target(d.base), reinterpret_cast<u4>(&__checkcast)) << "unresolved: not redirected";
    EXPECT_EQ(rtf_ee()->transition, 0u);
}

// clinit site: call the out-of-line stub (push eax, ecx; eax = class; ecx = x87 word;
// call __execute_clinit; pop ecx, eax; ret), 1 byte of padding, continue.
TEST(ClassStubs, ExecuteClinitRunsOnceAndErasesTheSite)
{
    for (bool initialised : {false, true}) {
        reset();
        clinit_calls = 0;
        clinit_throws = false;
        classblock* cb = new_class("p/I");
        cb->state = initialised ? CS_INITIALIZED : 0;
        code c = new_code();
        u1* site = c.here();
        c.rel(0xE8, c.base + 512);
        // Makes the site 6 bytes long, the length of the lea eax, [eax+0] that erases it.
        c.b({0x90});
        c.continue_jmp();
        c.used = 512;
        c.b({0x50, 0x51});
        c.b({0xB8}); c.w(reinterpret_cast<u4>(cb));
        c.b({0xB9}); c.w(0);
        c.rel(0xE8, reinterpret_cast<void*>(&__execute_clinit));
        c.b({0x59, 0x58, 0xC3});
        EXPECT_EQ(run(c.base, 0x31, 0x32), 0x31u);
        EXPECT_EQ(rtf_edx, 0x32u);
        // An initialised class needs no call, but its site is erased all the same.
        EXPECT_EQ(clinit_calls, initialised ? 0 : 1);
        const u1 want[6] = {0x8D, 0x80, 0, 0, 0, 0};
        EXPECT_EQ(memcmp(site, want, 6), 0);
        EXPECT_EQ(run(c.base, 0x41), 0x41u);
    }
    // An initializer that is running in this thread (it reached the site
    // itself) returns at once: the site stays a call until the class is
    // initialised, so that another thread waits for the initializer.
    {
        reset();
        clinit_calls = 0;
        clinit_in_progress = true;
        classblock* cb = new_class("p/R");
        cb->state = CS_LINKED | CS_INITIALIZING;
        code c = new_code();
        c.rel(0xE8, c.base + 512);
        c.b({0x90});
        c.continue_jmp();
        c.used = 512;
        c.b({0x50, 0x51});
        c.b({0xB8}); c.w(reinterpret_cast<u4>(cb));
        c.b({0xB9}); c.w(0);
        c.rel(0xE8, reinterpret_cast<void*>(&__execute_clinit));
        c.b({0x59, 0x58, 0xC3});
        EXPECT_EQ(run(c.base, 0x51, 0x52), 0x51u);
        EXPECT_EQ(rtf_edx, 0x52u);
        EXPECT_EQ(c.base[0], 0xE8) << "still initialising: the site stays";
        clinit_in_progress = false;
        // The site is still a call, so it asks again. This time the class becomes initialised and
        // the site is erased, which makes two calls in total.
        EXPECT_EQ(run(c.base, 0x61), 0x61u);
        EXPECT_EQ(clinit_calls, 2);
        EXPECT_EQ(c.base[0], 0x8D) << "initialised: the site erased";
    }
    reset();
    clinit_throws = true;
    classblock* cb = new_class("p/T");
    cb->state = 0;
    code c = new_code();
    c.rel(0xE8, c.base + 512);
    c.b({0x90});
    c.continue_jmp();
    c.used = 512;
    c.b({0x50, 0x51});
    c.b({0xB8}); c.w(reinterpret_cast<u4>(cb));
    c.b({0xB9}); c.w(0);
    c.rel(0xE8, reinterpret_cast<void*>(&__execute_clinit));
    c.b({0x59, 0x58, 0xC3});
    bool returned = true;
    // A zero answer from the initializer makes the stub raise instead of returning to the site.
    run(c.base, 0, 0, 0, &returned);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rtf_thrown_calls, 1u);
    EXPECT_EQ(c.base[0], 0xE8) << "a throwing initializer leaves the site";
    // Later tests share this switch and the reset function does not clear it.
    clinit_throws = false;
}

}  // namespace

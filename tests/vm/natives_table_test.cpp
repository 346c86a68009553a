// The natives table and the JNI function table: every native method the
// class library declares is bound; the table's entries are well formed and
// unique; the JNI table has the specification's order and traps the entries
// the VM does not provide; System.arraycopy's checks on real arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <ftw.h>
#include <set>
#include <string>
#include <vector>

#include "vm.h"
#include "vm_test_env.h"

namespace {

// Each table ends with an entry whose clazz is null, which is what stops the loops below.
const vm_native* const kParts[] = {vm_natives_lang, vm_natives_math, vm_natives_io, vm_natives_ref};

// Linear search over all four tables. The signature has to match as well, since Java methods may
// be overloaded; null means no entry.
const vm_native* find_entry(const char* clazz, const char* name, const char* sig)
{
    for (const vm_native* part : kParts)
        for (const vm_native* n = part; n->clazz; n++)
            if (!strcmp(n->clazz, clazz) && !strcmp(n->name, name) && !strcmp(n->signature, sig))
                return n;
    return nullptr;
}

// Filled by collect at file scope, because nftw gives its callback no user pointer.
std::vector<std::string> class_files;

// Callback for nftw. It keeps regular files whose name ends in ".class" and is longer than that
// suffix. Returning 0 continues the walk; another value would stop it and become nftw's result.
int collect(const char* path, const struct stat*, int type, struct FTW*)
{
    size_t n = strlen(path);
    if (type == FTW_F && n > 6 && !strcmp(path + n - 6, ".class"))
        class_files.push_back(path);
    return 0;
}

// Reads in 4096-byte blocks and appends only the bytes actually read, so a short last block is
// handled. A file that cannot be opened gives an empty vector.
std::vector<u1> read_file(const std::string& path)
{
    std::vector<u1> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    u1 buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + k);
    fclose(f);
    return bytes;
}

}  // namespace

TEST(NativesTable, EntriesWellFormedAndUnique)
{
    // One set serves all four tables, so an entry repeated in two different tables is caught too.
    std::set<std::string> seen;
    for (const vm_native* part : kParts) {
        for (const vm_native* n = part; n->clazz; n++) {
            EXPECT_TRUE(vm_valid_method_sig(n->signature)) << n->clazz << "." << n->name << n->signature;
            // Class names use the slash form of class files, such as java/lang/System; a dotted
            // name would never match one.
            EXPECT_EQ(strchr(n->clazz, '.'), nullptr) << n->clazz;
            EXPECT_NE(n->fn, nullptr) << n->clazz << "." << n->name;
            std::string key = std::string(n->clazz) + "." + n->name + n->signature;
            // insert reports false in second when the key was already present.
            EXPECT_TRUE(seen.insert(key).second) << "duplicate " << key;
        }
    }
}

// Every method the class library declares `native` is bound by the table
// (a missing entry would surface only as UnsatisfiedLinkError at run time).
TEST(NativesTable, EveryLibraryNativeIsBound)
{
    vm_heap_init(64u << 20);
    class_files.clear();
    // At most 16 directories are held open during the walk, and FTW_PHYS keeps it from following
    // symbolic links.
    ASSERT_EQ(nftw(ORVA_CLASSES_DIR, collect, 16, FTW_PHYS), 0) << ORVA_CLASSES_DIR;
    // An empty or wrong directory would otherwise let the loop below pass without checking
    // anything.
    ASSERT_GT(class_files.size(), 50u);
    int natives = 0;
    for (const std::string& path : class_files) {
        std::vector<u1> bytes = read_file(path);
        vm_load_error err{};
        classblock* cb = vm_parse_class(bytes.data(), u4(bytes.size()), nullptr, &err);
        ASSERT_NE(cb, nullptr) << path << ": " << err.message;
        for (u2 i = 0; i < cb->methods_count; i++) {
            methodblock* mb = &cb->methods[i];
            if (!(mb->access & ACC_NATIVE))
                continue;
            // Counted so that the final check can tell a real run from one in which no method was
            // recognised as native.
            natives++;
            void* fn = vm_bind_native(mb);
            EXPECT_NE(fn, nullptr) << "no native for " << cb->name << "." << mb->name << mb->signature;
            // The further checks run only after a successful bind, so a missing native is reported
            // once, by name.
            if (fn) {
                EXPECT_EQ(mb->native_code, fn);
                EXPECT_NE(mb->native_entry, 0u);
                EXPECT_EQ(vm_bind_native(mb), fn);      // rebinding answers the same
            }
        }
    }
    EXPECT_GT(natives, 80);
}

TEST(NativesTable, UnknownMethodIsNotBound)
{
    // A hand-made class and method that no table lists. The failed bind must return null and leave
    // both native fields at zero, not half filled.
    classblock cb{};
    cb.name = "orva/test/NoNatives";
    methodblock mb{};
    mb.clazz = &cb;
    mb.name = "missing";
    mb.signature = "(I)V";
    mb.access = ACC_NATIVE | ACC_STATIC;
    EXPECT_EQ(vm_bind_native(&mb), nullptr);
    EXPECT_EQ(mb.native_code, nullptr);
    EXPECT_EQ(mb.native_entry, 0u);
}

// ---------------------------------------------------------------------------
// JNI function table
// ---------------------------------------------------------------------------

namespace {

// The table holds untyped pointers, so every call casts its entry to one of these types, which
// must match the real function's parameters. The EE stands where JNI passes its environment
// pointer.
typedef s4 (*jni_version_fn)(EE*);
typedef u1 (*jni_check_fn)(EE*);
typedef u1 (*jni_same_fn)(EE*, jhandle, jhandle);
typedef s4 (*jni_length_fn)(EE*, jhandle);
typedef void (*jni_int_region_fn)(EE*, jhandle, s4, s4, s4*);

// An int[] laid out as the VM lays it out: length word, header byte.
struct fake_int_array {
    u4 preheader;
    u4 length;
    u4 lockword;
    s4 elems[6];
};

}  // namespace

TEST(JniTable, SpecificationOrder)
{
    const void* const* t = vm_jni_function_table;
    EE ee{};
    ee.jni_functions = t;
    EXPECT_EQ(reinterpret_cast<jni_version_fn>(const_cast<void*>(t[4]))(&ee), 0x00010002);
    EXPECT_EQ(reinterpret_cast<jni_check_fn>(const_cast<void*>(t[228]))(&ee), 0);   // ExceptionCheck

    fake_int_array a{};
    a.length = 6;
    a.lockword = (T_INT << 3) | LOCK_HDR_ARRAY;
    // A handle is the address of a 32-bit word holding the reference. The cast compiles only where
    // pointers are 32 bits wide.
    u4 ref = reinterpret_cast<u4>(&a.length);
    // A second handle word for the same array: IsSameObject has to compare the references inside,
    // not the handle addresses.
    u4 other = ref;
    EXPECT_EQ(reinterpret_cast<jni_same_fn>(const_cast<void*>(t[24]))(&ee, &ref, &other), 1);  // IsSameObject
    EXPECT_EQ(reinterpret_cast<jni_length_fn>(const_cast<void*>(t[171]))(&ee, &ref), 6);       // GetArrayLength
    s4 in[3] = {7, -8, 9};
    reinterpret_cast<jni_int_region_fn>(const_cast<void*>(t[211]))(&ee, &ref, 2, 3, in);       // SetIntArrayRegion
    s4 out[4] = {};
    // The set call wrote 7, -8, 9 to indexes 2 to 4. Reading four elements from index 1 therefore
    // gives the untouched 0 first and then those three.
    reinterpret_cast<jni_int_region_fn>(const_cast<void*>(t[203]))(&ee, &ref, 1, 4, out);      // GetIntArrayRegion
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], -8);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(ee.exception_kind, 0u);
    // Entries the VM does not provide must be non-null as well, so that calling one ends in the
    // trap tested below instead of a jump through null.
    for (int i = 0; i < 233; i++)
        EXPECT_NE(t[i], nullptr) << i;
}

TEST(JniTableDeathTest, UnprovidedEntryTrapsWithItsIndex)
{
    typedef void (*fn)();
    const void* from_reflected_method = vm_jni_function_table[7];
    // EXPECT_DEATH makes the call in a child process and matches the text against its stderr, so
    // the trap does not end the test run.
    EXPECT_DEATH(reinterpret_cast<fn>(const_cast<void*>(from_reflected_method))(),
                 "JNI function 7 is not implemented");
}

// ---------------------------------------------------------------------------
// System.arraycopy on real arrays (needs the bootstrapped class library)
// ---------------------------------------------------------------------------

namespace {

// The handle after the EE is the class, as for any static native. Then come source, source
// position, destination, destination position and length.
typedef void (*arraycopy_fn)(EE*, jhandle, jhandle, s4, jhandle, s4, s4);

// Goes through the natives table, so the test calls the same function that Java code is bound to.
// Null means that the entry is missing.
arraycopy_fn arraycopy()
{
    const vm_native* n = find_entry("java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V");
    return n ? reinterpret_cast<arraycopy_fn>(n->fn) : nullptr;
}

}  // namespace

TEST(Arraycopy, OverlapAndChecks)
{
    std::string why;
    if (!vmtest::boot(&why))
        GTEST_SKIP() << why;
    arraycopy_fn copy = arraycopy();
    ASSERT_NE(copy, nullptr);
    // Real arrays and exceptions need a Java thread, so the body runs inside run_java. A fatal
    // assertion in it leaves only the lambda, and ran is checked separately at the end.
    bool ran = vmtest::run_java([&](EE* ee) {
        jref a = vm_new_array(ee, T_INT, 10);
        ASSERT_NE(a, nullptr);
        s4* e = vm_array_elems<s4>(a);
        for (int i = 0; i < 10; i++)
            e[i] = i;
        u4 ha = reinterpret_cast<u4>(a);
        copy(ee, nullptr, &ha, 0, &ha, 2, 6);              // overlapping, upwards
        EXPECT_EQ(vmtest::take_pending(ee), "");
        // Elements 0 to 5 land on 2 to 7. Copying from the low end would overwrite element 2
        // before it was read and repeat 0, 1 all the way up.
        const s4 up[10] = {0, 1, 0, 1, 2, 3, 4, 5, 8, 9};
        EXPECT_EQ(memcmp(e, up, sizeof up), 0);
        copy(ee, nullptr, &ha, 3, &ha, 1, 7);              // overlapping, downwards
        // Elements 3 to 9 of the previous result, 1 2 3 4 5 8 9, land on 1 to 7; the last two
        // places keep their 8 and 9.
        const s4 down[10] = {0, 1, 2, 3, 4, 5, 8, 9, 8, 9};
        EXPECT_EQ(memcmp(e, down, sizeof down), 0);

        // A null source must throw even when the length is 0.
        copy(ee, nullptr, nullptr, 0, &ha, 0, 0);
        EXPECT_EQ(vmtest::take_pending(ee), "java/lang/NullPointerException");
        // 1 + 0x7FFFFFFF is 0x80000000, negative as a signed 32-bit number, so a bounds check on
        // the plain signed sum would let it through.
        copy(ee, nullptr, &ha, 1, &ha, 0, 0x7FFFFFFF);     // end wraps past 2^31
        EXPECT_EQ(vmtest::take_pending(ee), "java/lang/ArrayIndexOutOfBoundsException");
        // Position 10 equals the array length, which is allowed because 10 + 0 does not pass the
        // end.
        copy(ee, nullptr, &ha, 10, &ha, 10, 0);            // empty range at the end
        EXPECT_EQ(vmtest::take_pending(ee), "");
        jref l = vm_new_array(ee, T_LONG, 10);
        u4 hl = reinterpret_cast<u4>(l);
        // int and long arrays never mix, and no element is converted.
        copy(ee, nullptr, &ha, 0, &hl, 0, 1);
        EXPECT_EQ(vmtest::take_pending(ee), "java/lang/ArrayStoreException");

        // Object[] {s, s, obj, s} into String[]: two elements copied, then the store check fails.
        jref objs = vm_new_object_array(ee, vm_class_Object, 4);
        jref strs = vm_new_object_array(ee, vm_class_String, 4);
        ASSERT_TRUE(objs && strs);
        jref s = vm_new_string_utf(ee, "s");
        jref o = vm_new_object(ee, vm_class_Object);
        jref* oe = vm_array_elems<jref>(objs);
        oe[0] = s;
        oe[1] = s;
        oe[2] = o;
        oe[3] = s;
        u4 ho = reinterpret_cast<u4>(objs), hs = reinterpret_cast<u4>(strs);
        // The destination's element type is narrower, so each element has to be checked as it is
        // stored: the two strings pass and the plain Object at index 2 does not.
        copy(ee, nullptr, &ho, 0, &hs, 0, 4);
        EXPECT_EQ(vmtest::take_pending(ee), "java/lang/ArrayStoreException");
        jref* se = vm_array_elems<jref>(strs);
        EXPECT_EQ(se[0], s);
        EXPECT_EQ(se[1], s);
        EXPECT_EQ(se[2], nullptr);
        // Index 3 stays null although its source is a valid String, because the copy stops at the
        // first element that fails.
        EXPECT_EQ(se[3], nullptr);
    });
    ASSERT_TRUE(ran);
}

/* The natives of JniLoad.java, built as liborvajni.so beside the corpus
 * classes (the default java.library.path is the class path).  The JNI
 * environment is used through its function table by position, as every JNI
 * implementation lays it out, so the file needs no JNI header. */
#include <stdint.h>

typedef int32_t jint;
typedef int64_t jlong;
typedef double jdouble;
typedef void* jobject;
typedef void** JNIEnv;     /* an env is a pointer to the function table */

/* Positions in the JNI function table. */
enum {
    JNI_FIND_CLASS = 6,
    JNI_THROW_NEW = 14,
    JNI_NEW_STRING_UTF = 167,
    JNI_GET_STRING_UTF_CHARS = 169,
    JNI_RELEASE_STRING_UTF_CHARS = 170,
    JNI_GET_ARRAY_LENGTH = 171,
    JNI_GET_INT_ARRAY_REGION = 203,
    JNI_SET_INT_ARRAY_REGION = 211,
};

#define FN(env, index, type) ((type)(*(env))[index])

typedef jobject (*find_class_fn)(JNIEnv*, const char*);
typedef jint (*throw_new_fn)(JNIEnv*, jobject, const char*);
typedef jobject (*new_string_utf_fn)(JNIEnv*, const char*);
typedef const char* (*get_string_utf_chars_fn)(JNIEnv*, jobject, unsigned char*);
typedef void (*release_string_utf_chars_fn)(JNIEnv*, jobject, const char*);
typedef jint (*get_array_length_fn)(JNIEnv*, jobject);
typedef void (*int_array_region_fn)(JNIEnv*, jobject, jint, jint, jint*);

/* static int add(int, int): the short name. */
jint Java_JniLoad_add(JNIEnv* env, jobject cls, jint a, jint b)
{
    return a + b;
}

/* Overloads: the long names with the mangled argument types. */
jint Java_JniLoad_scale__I(JNIEnv* env, jobject cls, jint x)
{
    return x * 10;
}

jdouble Java_JniLoad_scale__D(JNIEnv* env, jobject cls, jdouble x)
{
    return x * 0.5;
}

/* static long mix(long, int, long): 64-bit arguments and result. */
jlong Java_JniLoad_mix(JNIEnv* env, jobject cls, jlong a, jint b, jlong c)
{
    return a * b - c;
}

/* "_" in a method name is escaped as "_1". */
jint Java_JniLoad_under_1score(JNIEnv* env, jobject self)
{
    return 42;
}

/* String greet(String): an instance method using strings. */
jobject Java_JniLoad_greet(JNIEnv* env, jobject self, jobject name)
{
    char buf[128] = "hello, ";
    const char* s = FN(env, JNI_GET_STRING_UTF_CHARS, get_string_utf_chars_fn)(env, name, 0);
    int n = 7;
    for (int i = 0; s[i] && n < (int)sizeof buf - 2; i++)
        buf[n++] = s[i];
    buf[n++] = '!';
    buf[n] = 0;
    FN(env, JNI_RELEASE_STRING_UTF_CHARS, release_string_utf_chars_fn)(env, name, s);
    return FN(env, JNI_NEW_STRING_UTF, new_string_utf_fn)(env, buf);
}

/* static int sumAndSquare(int[]): reads the array, writes squares back. */
jint Java_JniLoad_sumAndSquare(JNIEnv* env, jobject cls, jobject array)
{
    jint n = FN(env, JNI_GET_ARRAY_LENGTH, get_array_length_fn)(env, array);
    jint buf[64];
    if (n > 64)
        n = 64;
    FN(env, JNI_GET_INT_ARRAY_REGION, int_array_region_fn)(env, array, 0, n, buf);
    jint sum = 0;
    for (jint i = 0; i < n; i++) {
        sum += buf[i];
        buf[i] *= buf[i];
    }
    FN(env, JNI_SET_INT_ARRAY_REGION, int_array_region_fn)(env, array, 0, n, buf);
    return sum;
}

/* static void fail(String): throws IllegalStateException with the text. */
void Java_JniLoad_fail(JNIEnv* env, jobject cls, jobject message)
{
    const char* s = FN(env, JNI_GET_STRING_UTF_CHARS, get_string_utf_chars_fn)(env, message, 0);
    jobject ise = FN(env, JNI_FIND_CLASS, find_class_fn)(env, "java/lang/IllegalStateException");
    FN(env, JNI_THROW_NEW, throw_new_fn)(env, ise, s);
    FN(env, JNI_RELEASE_STRING_UTF_CHARS, release_string_utf_chars_fn)(env, message, s);
}

/* GcRoots.keepLocal: a string reachable only through this native's local
 * reference while another thread fills the heap; the native waits (polling
 * flag[0], at most about 20 s) until that thread is done, then returns the
 * string.  Its 6000 characters put its array outside the thread's
 * allocation buffer, where a collection that missed it would reuse it. */
int usleep(unsigned);

jobject Java_GcRoots_keepLocal(JNIEnv* env, jobject cls, jobject seed, jobject flag)
{
    new_string_utf_fn new_string = FN(env, JNI_NEW_STRING_UTF, new_string_utf_fn);
    get_string_utf_chars_fn get_chars = FN(env, JNI_GET_STRING_UTF_CHARS, get_string_utf_chars_fn);
    release_string_utf_chars_fn release = FN(env, JNI_RELEASE_STRING_UTF_CHARS, release_string_utf_chars_fn);
    int_array_region_fn get_ints = FN(env, JNI_GET_INT_ARRAY_REGION, int_array_region_fn);
    static char buf[6001];
    const char* s = get_chars(env, seed, 0);
    int n = 0;
    for (const char* p = "kept-"; *p; p++)
        buf[n++] = *p;
    for (const char* p = s; *p && n < 40; p++)
        buf[n++] = *p;
    while (n < 6000) {
        buf[n] = 'a' + n % 26;
        n++;
    }
    buf[n] = 0;
    release(env, seed, s);
    jobject kept = new_string(env, buf);
    jint done = 0;
    for (int i = 0; i < 20000 && !done; i++) {
        get_ints(env, flag, 0, 1, &done);
        if (!done)
            usleep(1000);
    }
    return kept;
}

/* JniGlobals: an object kept only through a global reference (and watched
 * through a weak one) across collections. */
enum {
    JNI_NEW_GLOBAL_REF = 21,
    JNI_DELETE_GLOBAL_REF = 22,
    JNI_IS_SAME_OBJECT = 24,
    JNI_NEW_LOCAL_REF = 25,
    JNI_NEW_WEAK_GLOBAL_REF = 226,
    JNI_DELETE_WEAK_GLOBAL_REF = 227,
};
typedef jobject (*new_ref_fn)(JNIEnv*, jobject);
typedef void (*delete_ref_fn)(JNIEnv*, jobject);
typedef unsigned char (*is_same_object_fn)(JNIEnv*, jobject, jobject);

static jobject kept_global;
static jobject kept_weak;

void Java_JniGlobals_keep(JNIEnv* env, jobject cls, jobject o)
{
    kept_global = FN(env, JNI_NEW_GLOBAL_REF, new_ref_fn)(env, o);
    kept_weak = FN(env, JNI_NEW_WEAK_GLOBAL_REF, new_ref_fn)(env, o);
}

jobject Java_JniGlobals_kept(JNIEnv* env, jobject cls)
{
    return FN(env, JNI_NEW_LOCAL_REF, new_ref_fn)(env, kept_global);
}

/* 1 while the weak reference still names the object the global one keeps. */
jint Java_JniGlobals_weakAlive(JNIEnv* env, jobject cls)
{
    is_same_object_fn same = FN(env, JNI_IS_SAME_OBJECT, is_same_object_fn);
    return !same(env, kept_weak, 0) && same(env, kept_weak, kept_global);
}

/* Deletes the global reference (twice: the second must be harmless). */
void Java_JniGlobals_release(JNIEnv* env, jobject cls)
{
    FN(env, JNI_DELETE_GLOBAL_REF, delete_ref_fn)(env, kept_global);
    FN(env, JNI_DELETE_GLOBAL_REF, delete_ref_fn)(env, kept_global);
    FN(env, JNI_DELETE_WEAK_GLOBAL_REF, delete_ref_fn)(env, kept_weak);
    kept_global = 0;
    kept_weak = 0;
}

/* UserLoaders: weak global references to a class and its loader; watchedAlive
 * answers how many of the two are still there. */
static jobject watched[2];

void Java_UserLoaders_watch(JNIEnv* env, jobject cls, jobject a, jobject b)
{
    watched[0] = FN(env, JNI_NEW_WEAK_GLOBAL_REF, new_ref_fn)(env, a);
    watched[1] = FN(env, JNI_NEW_WEAK_GLOBAL_REF, new_ref_fn)(env, b);
}

jint Java_UserLoaders_watchedAlive(JNIEnv* env, jobject cls)
{
    is_same_object_fn same = FN(env, JNI_IS_SAME_OBJECT, is_same_object_fn);
    return !same(env, watched[0], 0) + !same(env, watched[1], 0);
}

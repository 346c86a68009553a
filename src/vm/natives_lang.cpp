// natives_lang.cpp - natives of java.lang: Object, Class, ClassLoader,
// String, System, Runtime, Thread, Throwable, Enum, Compiler, and
// java.lang.reflect.Array.newArray.
//
// Every native follows the JNI convention of vm.h: fn(EE*, class-or-receiver
// handle, arguments...), references as handles (0 for null), a reference
// result as a handle made by vm_jni_ref, exceptions left pending.  They use
// the VM's C++ API directly.  A native runs with a transition record linked,
// so it may run Java code (vm_call_java), load classes and raise.
//
// Messages follow what the reference JVM prints, so that a test program's
// output is the same on both (arraycopy's texts in particular).

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include "vm.h"

namespace {

// Class names here are in the slash form that the VM looks classes up by. kCNFE serves twice: as
// the class to throw, and as the key with which ClassLoader_findBootstrapClass0 recognises that
// same exception again.
const char kNPE[] = "java/lang/NullPointerException";
const char kASE[] = "java/lang/ArrayStoreException";
const char kAIOOBE[] = "java/lang/ArrayIndexOutOfBoundsException";
const char kCNFE[] = "java/lang/ClassNotFoundException";
const char kInstantiation[] = "java/lang/InstantiationException";

// A java.lang.Class reference and its classblock are one and the same address here, so a cast
// converts either way. A null handle gives a null classblock, which callers taking a class from
// Java code as an argument test for before they use it.
inline classblock* class_of_handle(jhandle h) { return reinterpret_cast<classblock*>(vm_deref(h)); }
inline jref as_ref(classblock* cb) { return reinterpret_cast<jref>(cb); }

// Instance-field offset (from obj+8) of a field declared in `cb` or a
// superclass, looked up once per call site.  -1 when absent.
s4 field_offset(classblock* cb, const char* name, const char* sig, s4* cache)
{
    // The cache holds -2 until the first lookup, so each static cache variable must be initialised
    // to -2; a zero would pass for a valid offset 0. Relaxed order is enough because racing
    // threads compute the same number and no other data is published through it.
    s4 off = __atomic_load_n(cache, __ATOMIC_RELAXED);
    if (off != -2)
        return off;
    fieldblock* fb = cb ? vm_find_field(cb, name, sig) : nullptr;
    // The value of a static field is not an offset into an instance, so such a field counts as
    // absent. The -1 is cached like any other result, and a failed lookup is not repeated.
    off = (fb && !(fb->access & ACC_STATIC)) ? static_cast<s4>(fb->value) : -1;
    __atomic_store_n(cache, off, __ATOMIC_RELAXED);
    return off;
}

// Dotted name of a class ("java.lang.String", "[I") in a malloc'd buffer.
char* dotted_name_alloc(classblock* cb)
{
    // The count includes the terminating zero, so the loop below copies it along with the text:
    // "java/lang/String" has 16 characters and takes 17 bytes. The caller frees the buffer.
    size_t n = strlen(cb->name) + 1;
    char* buf = static_cast<char*>(malloc(n));
    if (!buf)
        return nullptr;
    for (size_t i = 0; i < n; i++)
        buf[i] = cb->name[i] == '/' ? '.' : cb->name[i];
    return buf;
}

void throw_with_class_name(EE* ee, const char* exception, classblock* cb)
{
    char* name = dotted_name_alloc(cb);
    // When the dotted copy cannot be allocated, the message falls back to the slash form, so the
    // exception is raised in either case. The buffer is freed only after the throw has read it,
    // and free accepts the null of the failed case.
    vm_throw(ee, exception, name ? name : cb->name);
    free(name);
}

// The class of the nearest Java frame that is not a method of
// java/lang/Class (the caller of newInstance), or 0.
classblock* caller_class(EE* ee)
{
    // orva_FrameIntf is a table of untyped function pointers, so these typedefs are the only
    // statement of each entry's signature. They must agree with the functions stored under the FI_
    // indices, as the compiler cannot check the casts.
    typedef void (*fi_init_fn)(EE*, frame_iterator*);
    typedef void (*fi_prev_fn)(frame_iterator*);
    typedef int (*fi_more_fn)(frame_iterator*);
    typedef methodblock* (*fi_method_fn)(frame_iterator*);
    frame_iterator it;
    reinterpret_cast<fi_init_fn>(orva_FrameIntf[FI_INIT])(ee, &it);
    // The walk starts at the innermost frame and looks at 64 frames at most. Frames without a
    // methodblock are passed over just like those of java/lang/Class.
    for (int guard = 0; guard < 64 && reinterpret_cast<fi_more_fn>(orva_FrameIntf[FI_MORE])(&it);
         guard++) {
        methodblock* mb = reinterpret_cast<fi_method_fn>(orva_FrameIntf[FI_METHOD])(&it);
        if (mb && mb->clazz != vm_class_Class)
            return mb->clazz;
        reinterpret_cast<fi_prev_fn>(orva_FrameIntf[FI_PREV])(&it);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// java.lang.Object
// ---------------------------------------------------------------------------

jhandle Object_getClass(EE* ee, jhandle self)
{
    return vm_jni_ref(ee, as_ref(vm_class_of(vm_deref(self))));
}

s4 Object_hashCode(EE* ee, jhandle self)
{
    return static_cast<s4>(vm_identity_hash(vm_deref(self)));
}

jhandle Object_clone(EE* ee, jhandle self)
{
    jref o = vm_deref(self);
    jref copy;
    if (vm_is_array(o)) {
        int type = vm_array_type(o);
        s4 n = vm_array_length(o);
        // The copy is made with the source's own element class, so the clone of a String[] is
        // again a String[] and not an Object[]. For the same reason the elements can be copied
        // below without a store check.
        copy = type == T_REFERENCE ? vm_new_object_array(ee, vm_array_element_class(o), n)
                                   : vm_new_array(ee, type, n);
        if (!copy)
            return nullptr;
        // The copy is shallow: references are copied, not the objects behind them. An int[5] moves
        // 5 * 4 = 20 bytes. The reference o is used again after the allocation above, which relies
        // on objects keeping their address.
        memcpy(vm_array_data(copy), vm_array_data(o), static_cast<size_t>(n) * vm_type_size(type));
    } else {
        classblock* cb = vm_class_of(o);
        // Only this branch asks for Cloneable, since every Java array can be cloned. The test
        // comes before the allocation, so a refused clone creates no object.
        if (!vm_is_instance_of(o, vm_class_Cloneable)) {
            throw_with_class_name(ee, "java/lang/CloneNotSupportedException", cb);
            return nullptr;
        }
        // No constructor runs for the copy. It gets its state solely from the block copy of the
        // original's fields, as Object.clone requires.
        copy = vm_new_object(ee, cb);
        if (!copy)
            return nullptr;
        // Fields only: the copy keeps its own header (lock, identity hash).
        memcpy(vm_array_data(copy), vm_array_data(o), cb->instance_size);
    }
    return vm_jni_ref(ee, copy);
}

void Object_notify(EE* ee, jhandle self)
{
    vm_monitor_notify(ee, vm_deref(self), false);
}

void Object_notifyAll(EE* ee, jhandle self)
{
    vm_monitor_notify(ee, vm_deref(self), true);
}

void Object_wait(EE* ee, jhandle self, int64_t millis)
{
    vm_monitor_wait(ee, vm_deref(self), millis);
}

// ---------------------------------------------------------------------------
// java.lang.Class
// ---------------------------------------------------------------------------

jhandle Class_getName(EE* ee, jhandle self)
{
    return vm_jni_ref(ee, vm_class_name_string(ee, class_of_handle(self)));
}

// Class.forName's name ("java.lang.String", "[Ljava.lang.String;", "[I") in
// the internal form; 0 when it cannot name a loadable class (slashes, empty).
char* internal_class_name(jref name)
{
    char* s = vm_string_to_utf_alloc(name);
    if (!s)
        return nullptr;
    // The slash test has to come before the dots are replaced. Afterwards "java/lang/String",
    // which forName must refuse, could not be told from "java.lang.String", which it must accept.
    if (!*s || strchr(s, '/')) {
        free(s);
        return nullptr;
    }
    for (char* p = s; *p; p++)
        if (*p == '.')
            *p = '/';
    return s;
}

// True when the pending exception is the loader's NoClassDefFoundError for
// exactly this name (the class itself is missing), as opposed to an error in
// loading, linking or initialising a class that exists.  For an array name
// `internal` is its element class's name.
bool pending_is_missing_class(EE* ee, const char* internal)
{
    jref exc = vm_pending_exception(ee);
    classblock* ncdfe = vm_lookup_class("java/lang/NoClassDefFoundError");
    // The class is compared for identity, so an exception of a subclass does not count as a
    // missing class. If NoClassDefFoundError itself is not found, the pending exception cannot be
    // one either.
    if (!exc || !ncdfe || vm_class_of(exc) != ncdfe)
        return false;
    static s4 message_off = -2;
    s4 off = field_offset(vm_class_Throwable, "detailMessage", "Ljava/lang/String;", &message_off);
    // From here on the exception class is known to match. Whenever the message cannot be found,
    // read or converted, that match alone decides and the answer is true.
    if (off < 0)
        return true;
    jref msg = vm_field<jref>(exc, static_cast<u4>(off));
    if (!msg)
        return true;
    char* text = vm_string_to_utf_alloc(msg);
    if (!text)
        return true;
    // The loader may name the class in either form.
    bool same = true;
    size_t n = strlen(internal);
    // Equal lengths are established first, so that one index can run over both strings.
    if (strlen(text) != n) {
        same = false;
    } else {
        for (size_t i = 0; i < n; i++) {
            // Only the loader's text is normalised, because `internal` already uses slashes. For
            // internal "p/Nope" both "p.Nope" and "p/Nope" match, while "p/Base", the missing
            // superclass of an existing class, does not.
            char a = text[i] == '.' ? '/' : text[i];
            if (a != internal[i]) {
                same = false;
                break;
            }
        }
    }
    free(text);
    return same;
}

// Class.forName's lookup: through `loader` (0: the bootstrap loader).
classblock* for_name(EE* ee, jref name, bool initialize, jref loader = nullptr)
{
    if (!name) {
        vm_throw(ee, kNPE, nullptr);
        return nullptr;
    }
    char* internal = internal_class_name(name);
    // A name refused by the conversion never reaches the loader. The message quotes it as the
    // caller wrote it, and an empty text stands in if even that copy cannot be made.
    if (!internal) {
        char* text = vm_string_to_utf_alloc(name);
        vm_throw(ee, kCNFE, text ? text : "");
        free(text);
        return nullptr;
    }
    classblock* cb = vm_load_class_with(ee, loader, internal, initialize ? 1 : 0);
    if (cb && (cb->state & CS_PRIMITIVE)) {
        cb = nullptr;                       // "int" names no class for forName
        // The load itself succeeded, so this path raises its own exception; clearing first makes
        // sure that nothing left by the load stays pending.
        vm_clear_pending(ee);
        char* text = vm_string_to_utf_alloc(name);
        vm_throw(ee, kCNFE, text ? text : "");
        free(text);
    } else if (!cb) {
        // "[[Lp/Nope;" fails on its element class p/Nope, which the message
        // then names; any other missing name is quoted as given.
        char* element = internal;
        while (*element == '[')
            element++;
        size_t n = strlen(element);
        bool element_named = false;
        // Traced for "[[Lp.Nope;": internal is "[[Lp/Nope;", element points at "Lp/Nope;" and n is
        // 8. The final ';' is cut, the 'L' is stepped over, and "p/Nope" remains to compare with
        // the message. The test n > 2 demands at least one character between 'L' and ';'.
        if (element != internal && *element == 'L' && n > 2 && element[n - 1] == ';') {
            element[n - 1] = 0;
            element++;
            element_named = pending_is_missing_class(ee, element);
        }
        // When no test matches, the pending exception is left alone. A failing static initialiser
        // or a missing superclass thus reaches the Java caller as the error it is, and is not
        // turned into ClassNotFoundException.
        if (element_named || pending_is_missing_class(ee, internal)) {
            vm_clear_pending(ee);
            char* text = element_named ? nullptr : vm_string_to_utf_alloc(name);
            // The element name is turned back to dots in place, "p/Nope" becoming "p.Nope". It
            // lies inside the buffer of `internal`, which therefore must stay allocated until the
            // throw is done.
            if (element_named)
                for (char* p = element; *p; p++)
                    if (*p == '/')
                        *p = '.';
            vm_throw(ee, kCNFE, element_named ? element : (text ? text : ""));
            free(text);
        }
    }
    free(internal);
    return cb;
}

jhandle Class_forName0(EE* ee, jhandle cls, jhandle name, s4 initialize, jhandle loader)
{
    return vm_jni_ref(ee, as_ref(for_name(ee, vm_deref(name), initialize != 0, vm_deref(loader))));
}

jhandle Class_forName1(EE* ee, jhandle cls, jhandle name)
{
    // The one-argument form takes the defaults of for_name: the bootstrap loader, with
    // initialisation of the class.
    return vm_jni_ref(ee, as_ref(for_name(ee, vm_deref(name), true)));
}

// The member's visibility as IllegalAccessException messages quote it.
const char* modifier_text(u2 access)
{
    if (access & ACC_PUBLIC)
        return "public";
    if (access & ACC_PRIVATE)
        return "private";
    if (access & ACC_PROTECTED)
        return "protected";
    // Package-private access has no keyword, so the message then ends in an empty pair of quotes.
    return "";
}

// new cb() through its no-argument constructor, on behalf of `caller` (0:
// unknown, no access check).  Exceptions of the constructor propagate.
jref new_instance(EE* ee, classblock* cb, classblock* caller)
{
    // Kinds of class that can have no instance made by a constructor are turned away first. An
    // abstract class does declare constructors, so the lookup of <init> below would not stop it.
    if ((cb->access & (ACC_INTERFACE | ACC_ABSTRACT)) || (cb->state & (CS_ARRAY | CS_PRIMITIVE))) {
        throw_with_class_name(ee, kInstantiation, cb);
        return nullptr;
    }
    // Only the class itself is searched, because constructors are not inherited. A class whose
    // sole constructor takes arguments gives InstantiationException even if its superclass has a
    // no-argument one.
    methodblock* init = vm_find_declared_method(cb, "<init>", "()V");
    if (!init) {
        throw_with_class_name(ee, kInstantiation, cb);
        return nullptr;
    }
    // A class may always create itself, even through a private constructor, so the checks are
    // skipped when the caller is the class. Otherwise both must hold: the class is accessible and
    // its constructor is too. A public constructor of an inaccessible class is still refused.
    if (caller && caller != cb &&
        (!vm_class_accessible(caller, cb) || !vm_method_accessible(caller, init))) {
        char* from = dotted_name_alloc(caller);
        char* to = dotted_name_alloc(cb);
        vm_throwf(ee, "java/lang/IllegalAccessException",
                  "class %s cannot access a member of class %s with modifiers \"%s\"",
                  from ? from : caller->name, to ? to : cb->name, modifier_text(init->access));
        free(from);
        free(to);
        return nullptr;
    }
    // Static initialisation has to be complete before the first instance exists, as the
    // constructor may read static fields. If it fails, its exception stays pending and nothing is
    // allocated.
    if (!vm_init_class(ee, cb))
        return nullptr;
    jref obj = vm_new_object(ee, cb);
    if (!obj)
        return nullptr;
    // The receiver is the only argument word. A reference fits into a u4 because addresses have 32
    // bits on this platform.
    u4 argv[1] = {reinterpret_cast<u4>(obj)};
    // When the constructor throws, the half-built object is dropped and null goes back with the
    // exception still pending.
    if (!vm_call_java(ee, init, argv, 1, nullptr))
        return nullptr;
    return obj;
}

jhandle Class_newInstance0(EE* ee, jhandle self)
{
    classblock* cb = class_of_handle(self);
    // The caller is not passed in but found on the stack, so the access check in new_instance is
    // made for the Java code that called Class.newInstance. Class_newInstance1 is handed the
    // caller as an argument instead.
    return vm_jni_ref(ee, new_instance(ee, cb, caller_class(ee)));
}

jhandle Class_newInstance1(EE* ee, jhandle self, jhandle caller, jhandle loader)
{
    classblock* cb = class_of_handle(self);
    return vm_jni_ref(ee, new_instance(ee, cb, class_of_handle(caller)));
}

s4 Class_isInstance(EE* ee, jhandle self, jhandle obj)
{
    jref o = vm_deref(obj);
    // The conditional applies to the whole conjunction, so null is an instance of nothing and
    // gives 0 without an exception.
    return o && vm_is_instance_of(o, class_of_handle(self)) ? 1 : 0;
}

s4 Class_isAssignableFrom(EE* ee, jhandle self, jhandle other)
{
    classblock* cb = class_of_handle(self);
    classblock* from = class_of_handle(other);
    if (!from) {
        vm_throw(ee, kNPE, nullptr);
        return 0;
    }
    // The two states are combined, so one primitive side is enough to require identity. int from
    // int is true; long from int and Object from int are false, because widening and boxing play
    // no part in isAssignableFrom.
    if ((cb->state | from->state) & CS_PRIMITIVE)
        return cb == from ? 1 : 0;
    return vm_is_subclass_of(from, cb) ? 1 : 0;
}

s4 Class_isInterface(EE* ee, jhandle self)
{
    return (class_of_handle(self)->access & ACC_INTERFACE) ? 1 : 0;
}

s4 Class_isArray(EE* ee, jhandle self)
{
    return (class_of_handle(self)->state & CS_ARRAY) ? 1 : 0;
}

s4 Class_isPrimitive(EE* ee, jhandle self)
{
    return (class_of_handle(self)->state & CS_PRIMITIVE) ? 1 : 0;
}

jhandle Class_getSuperclass(EE* ee, jhandle self)
{
    classblock* cb = class_of_handle(self);
    if ((cb->access & ACC_INTERFACE) || (cb->state & CS_PRIMITIVE))
        return nullptr;
    // Arrays are answered explicitly: the superclass of int[] and of String[][] alike is
    // java.lang.Object.
    if (cb->state & CS_ARRAY)
        return vm_jni_ref(ee, as_ref(vm_class_Object));
    return vm_jni_ref(ee, as_ref(cb->superclass));
}

jhandle Class_getComponentType(EE* ee, jhandle self)
{
    classblock* cb = class_of_handle(self);
    if (!(cb->state & CS_ARRAY))
        return nullptr;
    return vm_jni_ref(ee, as_ref(cb->element_class));
}

// Java's modifiers: ACC_SUPER is not one; arrays are final and abstract with
// their component's visibility; primitive classes are public final abstract.
s4 Class_getModifiers(EE* ee, jhandle self)
{
    classblock* cb = class_of_handle(self);
    const u2 visibility = ACC_PUBLIC | ACC_PRIVATE | ACC_PROTECTED;
    if (cb->state & CS_PRIMITIVE)
        return ACC_PUBLIC | ACC_FINAL | ACC_ABSTRACT;
    if (cb->state & CS_ARRAY) {
        classblock* e = cb->element_class;
        // The address of the local `e` serves as a handle, since a handle is a pointer to a
        // reference, and it is valid for the duration of this call. The recursion goes down
        // through array classes until it meets one that is not an array. An array of a public
        // class gives 0x1 | 0x10 | 0x400 = 0x411; the mask keeps the element's other bits, such as
        // ACC_INTERFACE, out.
        u2 vis = e ? static_cast<u2>(Class_getModifiers(ee, reinterpret_cast<jhandle>(&e)) & visibility)
                   : ACC_PUBLIC;
        return vis | ACC_FINAL | ACC_ABSTRACT;
    }
    // ACC_SUPER shares its bit 0x20 with Java's synchronized modifier, so leaving it in would make
    // an ordinary class look synchronized. Flags 0x21 come out as 0x1, plain public.
    return cb->access & (visibility | ACC_STATIC | ACC_FINAL | ACC_INTERFACE | ACC_ABSTRACT);
}

jhandle Class_getClassLoader0(EE* ee, jhandle self)
{
    classblock* cb = reinterpret_cast<classblock*>(vm_deref(self));
    return cb ? vm_jni_ref(ee, vm_class_loader_of(cb)) : nullptr;
}

jhandle Class_getPrimitiveClass(EE* ee, jhandle cls, jhandle name)
{
    static const struct { const char* name; char sig; } primitives[] = {
        {"boolean", 'Z'}, {"byte", 'B'}, {"char", 'C'}, {"short", 'S'}, {"int", 'I'},
        {"long", 'J'}, {"float", 'F'}, {"double", 'D'}, {"void", 'V'},
    };
    jref s = vm_deref(name);
    if (!s) {
        vm_throw(ee, kNPE, nullptr);
        return nullptr;
    }
    // The longest keyword in the table, "boolean", takes 8 bytes with its terminator, so a match
    // always fits. A name that matches no entry gives null without raising an exception.
    char buf[16];
    vm_string_to_utf(s, buf, sizeof buf);
    for (const auto& p : primitives)
        if (strcmp(buf, p.name) == 0)
            return vm_jni_ref(ee, as_ref(vm_primitive_class(p.sig)));
    return nullptr;
}

// ---------------------------------------------------------------------------
// java.lang.ClassLoader, java.lang.String, java.lang.Enum
// ---------------------------------------------------------------------------

// The loader of the nearest frame outside java/lang/Class and
// java/lang/ClassLoader: the class that called Class.forName(String).
jhandle ClassLoader_getCallerClassLoader(EE* ee, jhandle cls)
{
    classblock* caller = vm_caller_class(ee, "java/lang/Class", "java/lang/ClassLoader");
    return caller ? vm_jni_ref(ee, vm_class_loader_of(caller)) : nullptr;
}

// Internal form of a binary name, or 0 (nothing pending) for a name no
// class can have.
char* loader_internal_name(jref name)
{
    char* s = vm_string_to_utf_alloc(name);
    if (!s)
        return nullptr;
    // Unlike internal_class_name this refuses a leading '[' too: array classes are made by the VM
    // from their element class and are not defined by a loader. "[Lp.A;" therefore gives 0, while
    // "p.A" becomes "p/A".
    if (!*s || strchr(s, '/') || s[0] == '[') {
        free(s);
        return nullptr;
    }
    for (char* p = s; *p; p++)
        if (*p == '.')
            *p = '/';
    return s;
}

jhandle ClassLoader_findLoadedClass0(EE* ee, jhandle self, jhandle name)
{
    char* internal = loader_internal_name(vm_deref(name));
    if (!internal)
        return nullptr;
    // The lookup only consults what this loader already has; it loads nothing. A name that the
    // conversion refuses is answered above as simply not loaded.
    classblock* cb = vm_loader_find_loaded(vm_deref(self), internal);
    free(internal);
    return vm_jni_ref(ee, as_ref(cb));
}

jhandle ClassLoader_findBootstrapClass0(EE* ee, jhandle cls, jhandle name)
{
    jref n = vm_deref(name);
    if (!n)
        return nullptr;
    // Initialisation is off, because finding a class on behalf of a loader must not run its static
    // initialiser; that has to wait for the first active use.
    classblock* cb = for_name(ee, n, false);
    if (!cb && vm_exception_pending(ee)) {
        jref exc = vm_pending_exception(ee);
        classblock* cnfe = vm_lookup_class(kCNFE);
        // Only an exact ClassNotFoundException is dropped. An error in a class that does exist
        // stays pending, so the caller does not go on looking for another class of that name.
        if (cnfe && vm_class_of(exc) == cnfe)
            vm_clear_pending(ee);           // not the bootstrap's: the caller goes on to findClass
    }
    return vm_jni_ref(ee, as_ref(cb));
}

jhandle ClassLoader_defineClass0(EE* ee, jhandle self, jhandle name, jhandle bytes, s4 off, s4 len)
{
    jref b = vm_deref(bytes);
    if (!b) {
        vm_throw(ee, kNPE, nullptr);
        return nullptr;
    }
    // The bound is written as a subtraction because off + len could overflow. For an array of 10
    // with off 2147483647 and len 5, the test compares off with 5 and refuses it. The sign of len
    // is checked first, so the subtraction itself cannot overflow.
    if (off < 0 || len < 0 || off > vm_array_length(b) - len) {
        vm_throw(ee, "java/lang/ArrayIndexOutOfBoundsException", nullptr);
        return nullptr;
    }
    char* internal = nullptr;
    // A null name is allowed: internal then stays null and is passed on as such. A name that is
    // given but malformed fails here, before any bytes are copied.
    if (jref n = vm_deref(name)) {
        internal = loader_internal_name(n);
        if (!internal) {
            char* text = vm_string_to_utf_alloc(n);
            vm_throw(ee, "java/lang/NoClassDefFoundError", text ? text : "");
            free(text);
            return nullptr;
        }
    }
    // A private copy: the loader's Java code runs while the class links.
    u1* copy = static_cast<u1*>(malloc(len ? static_cast<size_t>(len) : 1));
    // At least one byte is asked for, as malloc(0) may return null and would then be mistaken for
    // a lack of memory.
    if (!copy) {
        free(internal);
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    memcpy(copy, vm_array_elems<u1>(b) + off, static_cast<size_t>(len));
    classblock* cb = vm_define_class_in(ee, vm_deref(self), internal, copy, static_cast<u4>(len));
    // The bytes are released as soon as the definition returns, whether it succeeded or not. The
    // class must not keep pointers into this buffer.
    free(copy);
    free(internal);
    return vm_jni_ref(ee, as_ref(cb));
}

jhandle String_intern(EE* ee, jhandle self)
{
    return vm_jni_ref(ee, vm_intern(ee, vm_deref(self)));
}

// The result of the enum class's static values(), or null when the class
// is not an enum or has no such method.
jhandle Enum_enumValues0(EE* ee, jhandle cls, jhandle enum_class)
{
    classblock* cb = class_of_handle(enum_class);
    if (!cb) {
        vm_throw(ee, kNPE, nullptr);
        return nullptr;
    }
    classblock* enum_base = vm_lookup_class("java/lang/Enum");
    // Enum itself is excluded, since it is a subclass of itself for this test but has no
    // constants. An enum constant with a body has a class of its own, such as Color$1, which
    // passes here; it declares no values(), so the lookup below answers null for it.
    if (!enum_base || cb == enum_base || !vm_is_subclass_of(cb, enum_base))
        return nullptr;
    size_t n = strlen(cb->name);
    // The signature adds "()[L", ";" and the terminator to the name, 6 bytes, so n + 8 is enough.
    // For "p/Color", n is 7, the text "()[Lp/Color;" has 12 characters and the buffer 15 bytes.
    char* sig = static_cast<char*>(malloc(n + 8));
    if (!sig) {
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    snprintf(sig, n + 8, "()[L%s;", cb->name);
    methodblock* values = vm_find_declared_method(cb, "values", sig);
    free(sig);
    if (!values || !(values->access & ACC_STATIC))
        return nullptr;
    // The constants are created by the static initialiser, so it has to run before values() is
    // called. An exception from either of the two steps stays pending and null is returned.
    if (!vm_init_class(ee, cb))
        return nullptr;
    JValue result;
    result.u = 0;
    if (!vm_call_java(ee, values, nullptr, 0, &result))
        return nullptr;
    return vm_jni_ref(ee, reinterpret_cast<jref>(result.u));
}

// java.lang.reflect.Array.newArray: a zeroed array of `length` elements of
// the component class (a primitive class gives a primitive array).
jhandle Array_newArray(EE* ee, jhandle cls, jhandle component, s4 length)
{
    static const struct { char sig; int type; } primitives[] = {
        {'Z', T_BOOLEAN}, {'B', T_BYTE}, {'C', T_CHAR}, {'S', T_SHORT},
        {'I', T_INT}, {'J', T_LONG}, {'F', T_FLOAT}, {'D', T_DOUBLE},
    };
    classblock* cb = class_of_handle(component);
    if (!cb) {
        vm_throw(ee, kNPE, nullptr);
        return nullptr;
    }
    if (cb->state & CS_PRIMITIVE) {
        // A primitive class is recognised by identity with the VM's own class for each signature
        // letter. void has no entry, because no array of it can exist, and so falls through to the
        // exception.
        for (const auto& p : primitives)
            if (vm_primitive_class(p.sig) == cb)
                return vm_jni_ref(ee, vm_new_array(ee, p.type, length));
        vm_throw(ee, "java/lang/IllegalArgumentException", nullptr);     // void
        return nullptr;
    }
    // Makes the array class (IllegalArgumentException beyond 255 dimensions).
    if (!vm_array_class_of(ee, cb))
        return nullptr;
    return vm_jni_ref(ee, vm_new_object_array(ee, cb, length));
}

// ---------------------------------------------------------------------------
// java.lang.System
// ---------------------------------------------------------------------------

int64_t System_currentTimeMillis(EE* ee, jhandle cls)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The cast comes before the multiplication so that it is done in 64 bits; seconds since 1970
    // times 1000 do not fit into 32. The nanoseconds are cut down to whole milliseconds: 12 s and
    // 345678901 ns give 12345.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t System_nanoTime(EE* ee, jhandle cls)
{
    timespec ts;
    // The monotonic clock does not jump when the wall clock is set. Its origin is arbitrary, so
    // only the difference of two results has a meaning, as System.nanoTime specifies.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

s4 System_identityHashCode(EE* ee, jhandle cls, jhandle obj)
{
    jref o = vm_deref(obj);
    // This is the same hash that Object_hashCode gives, taken directly, so a class that overrides
    // hashCode has no influence on it.
    return o ? static_cast<s4>(vm_identity_hash(o)) : 0;
}

const char* array_type_name(int type)
{
    switch (type) {
    case T_BOOLEAN: return "boolean";
    case T_CHAR: return "char";
    case T_FLOAT: return "float";
    case T_DOUBLE: return "double";
    case T_BYTE: return "byte";
    case T_SHORT: return "short";
    case T_INT: return "int";
    case T_LONG: return "long";
    // All reference arrays share one name whatever their element class, so a message reads for
    // instance "source index -1 out of bounds for object array[5]".
    default: return "object array";
    }
}

void throw_not_an_array(EE* ee, const char* which, jref o)
{
    char* name = dotted_name_alloc(vm_class_of(o));
    vm_throwf(ee, kASE, "arraycopy: %s type %s is not an array", which, name ? name : "?");
    free(name);
}

// Reference arrays whose element classes are not assignable: copy one by one
// with a store check; the elements before a failing one stay copied.
void copy_checked(EE* ee, jref src, s4 sp, jref dst, s4 dp, s4 len)
{
    classblock* se = vm_array_element_class(src);
    classblock* de = vm_array_element_class(dst);
    jref* from = vm_array_elems<jref>(src) + sp;
    jref* to = vm_array_elems<jref>(dst) + dp;
    for (s4 i = 0; i < len; i++) {
        jref e = from[i];
        // A null element can be stored into any reference array and skips the check. Copying an
        // Integer[] that holds only nulls into a String[] therefore succeeds.
        if (e && !vm_is_instance_of(e, de)) {
            char* sn = dotted_name_alloc(se);
            char* dn = dotted_name_alloc(de);
            // The two texts tell whether the copy could have worked at all. From Integer[] to
            // String[] the array types themselves do not fit. From Object[] to String[] they may,
            // and the one element is to blame: with "a", an Integer and "b", the "a" is stored,
            // the Integer raises and "b" is never reached.
            if (!vm_is_subclass_of(de, se))
                vm_throwf(ee, kASE, "arraycopy: type mismatch: can not copy %s[] into %s[]",
                          sn ? sn : "?", dn ? dn : "?");
            else
                vm_throwf(ee, kASE,
                          "arraycopy: element type mismatch: can not cast one of the elements of "
                          "%s[] to the type of the destination array, %s",
                          sn ? sn : "?", dn ? dn : "?");
            free(sn);
            free(dn);
            return;
        }
        to[i] = e;
    }
}

// Checks in the reference JVM's order: nulls, array-ness, element kinds,
// negative positions and length, range ends (as unsigned sums, so that a
// huge length cannot wrap), then the copy; memmove handles a range that
// overlaps itself within one array.
void System_arraycopy(EE* ee, jhandle cls, jhandle src_h, s4 sp, jhandle dst_h, s4 dp, s4 len)
{
    jref src = vm_deref(src_h);
    jref dst = vm_deref(dst_h);
    if (!src || !dst) {
        vm_throw(ee, kNPE, nullptr);
        return;
    }
    if (!vm_is_array(src)) {
        throw_not_an_array(ee, "source", src);
        return;
    }
    if (!vm_is_array(dst)) {
        throw_not_an_array(ee, "destination", dst);
        return;
    }
    int st = vm_array_type(src);
    int dt = vm_array_type(dst);
    // Primitive arrays must agree exactly, with no widening or boxing: int[] into long[] fails
    // here, and so does int[] into Integer[], reported as "int[] into object array[]".
    if (st != dt) {
        vm_throwf(ee, kASE, "arraycopy: type mismatch: can not copy %s[] into %s[]",
                  array_type_name(st), array_type_name(dt));
        return;
    }
    const char* tn = array_type_name(st);
    s4 slen = vm_array_length(src);
    s4 dlen = vm_array_length(dst);
    if (sp < 0) {
        vm_throwf(ee, kAIOOBE, "arraycopy: source index %d out of bounds for %s[%d]", sp, tn, slen);
        return;
    }
    if (dp < 0) {
        vm_throwf(ee, kAIOOBE, "arraycopy: destination index %d out of bounds for %s[%d]", dp, tn,
                  dlen);
        return;
    }
    if (len < 0) {
        vm_throwf(ee, kAIOOBE, "arraycopy: length %d is negative", len);
        return;
    }
    // All three numbers are known to be non-negative by now, so an unsigned sum is at most
    // 4294967294 and cannot wrap. With len 2147483647 and sp 1 it is 2147483648, which exceeds any
    // array length; a signed sum would have turned negative and passed.
    u4 send = static_cast<u4>(len) + static_cast<u4>(sp);
    u4 dend = static_cast<u4>(len) + static_cast<u4>(dp);
    if (send > static_cast<u4>(slen)) {
        vm_throwf(ee, kAIOOBE, "arraycopy: last source index %u out of bounds for %s[%d]", send, tn,
                  slen);
        return;
    }
    if (dend > static_cast<u4>(dlen)) {
        vm_throwf(ee, kAIOOBE, "arraycopy: last destination index %u out of bounds for %s[%d]", dend,
                  tn, dlen);
        return;
    }
    // An empty copy returns only after the range checks, so its positions still count. In an array
    // of 5, position 5 with length 0 is accepted and position 6 raises the exception.
    if (len == 0)
        return;
    // One test of the element classes replaces a check per element: from String[] to Object[]
    // every element fits, and the block copy below is used. Within one array that holds trivially,
    // so copy_checked never sees overlapping ranges and may copy forwards.
    if (st == T_REFERENCE && src != dst &&
        !vm_is_subclass_of(vm_array_element_class(src), vm_array_element_class(dst))) {
        copy_checked(ee, src, sp, dst, dp, len);
        return;
    }
    u4 size = vm_type_size(st);
    // Positions become byte offsets by the element size: in an int array, position 3 starts at
    // byte 12.
    memmove(static_cast<u1*>(vm_array_data(dst)) + static_cast<u4>(dp) * size,
            static_cast<u1*>(vm_array_data(src)) + static_cast<u4>(sp) * size,
            static_cast<size_t>(len) * size);
}

// {key0, value0, key1, value1, ...}: the VM's own properties, then every -D
// option in command-line order (System adds them in order, so the last wins).
jhandle System_initProperties0(EE* ee, jhandle cls)
{
    char cwd[4096];
    // If the directory cannot be determined, for instance because its path is longer than the
    // buffer, user.dir becomes ".".
    if (!getcwd(cwd, sizeof cwd))
        strcpy(cwd, ".");
    const char* home = getenv("HOME");
    const char* user = getenv("USER");
    // The environment has precedence; the password database is asked only when USER is not set. An
    // account without an entry there gets an empty name.
    if (!user) {
        struct passwd* pw = getpwuid(getuid());
        user = pw ? pw->pw_name : "";
    }
    if (!home)
        home = "";
    // A null value in this table means that the property is left out altogether, as happens to
    // java.compiler when no compiler is active. The other entries have a fallback text and are
    // always present.
    const char* fixed[][2] = {
        {"java.class.path", vm_opts.classpath ? vm_opts.classpath : "."},
        {"java.home", vm_opts.bootclasspath ? vm_opts.bootclasspath : ""},
        {"user.dir", cwd},
        {"user.home", home},
        {"user.name", user},
        {"java.compiler", vm_compiler_active() ? (vm_opts.compiler ? vm_opts.compiler : "jit") : nullptr},
    };
    int nfixed = static_cast<int>(sizeof fixed / sizeof fixed[0]);
    int npairs = nfixed + (vm_opts.nprops > 0 ? vm_opts.nprops : 0);
    // The array is sized for all pairs, but k advances only for those stored, so what is skipped
    // shows up as nulls at the end. With the six fixed pairs, two -D options and no active
    // compiler, 16 slots are made, k ends at 14, and slots 14 and 15 stay null.
    jref arr = vm_new_object_array(ee, vm_class_String, 2 * npairs);
    if (!arr)
        return nullptr;
    int k = 0;
    for (int i = 0; i < npairs; i++) {
        // Indices below nfixed select from the table and the rest from the -D options, shifted
        // down by nfixed. Both kinds pass through the same skipping and storing code.
        const char* key = i < nfixed ? fixed[i][0] : vm_opts.prop_names[i - nfixed];
        const char* value = i < nfixed ? fixed[i][1] : vm_opts.prop_values[i - nfixed];
        if (!key || !value)
            continue;                       // left null: System skips the pair
        jref ks = vm_new_string_utf(ee, key);
        if (!ks)
            return nullptr;
        vm_array_elems<jref>(arr)[k] = ks;
        jref vs = vm_new_string_utf(ee, value);
        if (!vs)
            return nullptr;
        vm_array_elems<jref>(arr)[k + 1] = vs;
        k += 2;
    }
    return vm_jni_ref(ee, arr);
}

// ---------------------------------------------------------------------------
// java.lang.Runtime
// ---------------------------------------------------------------------------

void Runtime_exit0(EE* ee, jhandle cls, s4 status)
{
    vm_exit(ee, status);
}

s4 Runtime_availableProcessors(EE* ee, jhandle self)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when the number is unknown; Java callers are promised at least 1.
    return n > 0 ? static_cast<s4>(n) : 1;
}

int64_t Runtime_freeMemory(EE* ee, jhandle self)
{
    u4 cap = vm_heap_capacity();
    u4 used = vm_heap_used();
    // The two figures are read one after the other and are unsigned. Should used be the larger,
    // the difference would wrap to nearly 4 GB, so 0 is answered instead.
    return used < cap ? static_cast<int64_t>(cap - used) : 0;
}

int64_t Runtime_totalMemory(EE* ee, jhandle self)
{
    return vm_heap_capacity();
}

int64_t Runtime_maxMemory(EE* ee, jhandle self)
{
    // A heap size of zero means that none was given, and the present capacity is then reported as
    // the limit.
    return vm_opts.heap_size ? static_cast<int64_t>(vm_opts.heap_size) : vm_heap_capacity();
}

void Runtime_load0(EE* ee, jhandle cls, jhandle path)
{
    jref s = vm_deref(path);
    if (!s) {
        vm_throw(ee, kNPE, nullptr);
        return;
    }
    char* p = vm_string_to_utf_alloc(s);
    if (!p) {
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
        return;
    }
    vm_load_library(ee, p);
    free(p);
}

void Runtime_gc(EE* ee, jhandle self)
{
    vm_gc_collect(ee);
}

// ---------------------------------------------------------------------------
// java.lang.Thread
// ---------------------------------------------------------------------------

s4 thread_field(jref thread, const char* name, const char* sig, s4* cache)
{
    return field_offset(vm_class_Thread, name, sig, cache);
}

// The EE of a started, still running Thread object, read under the object's
// monitor: the thread clears eetop under that monitor when it ends, so the
// EE stays valid until `unlock_thread`.
EE* lock_thread_ee(EE* ee, jref thread)
{
    static s4 eetop_off = -2;
    s4 off = thread_field(thread, "eetop", "I", &eetop_off);
    // The monitor is entered before eetop is read, and also when the field is missing or the
    // thread is not running. Callers must therefore call unlock_thread in every case, including
    // when null is returned.
    orva_monitorEnter2(ee, thread);
    return off < 0 ? nullptr : reinterpret_cast<EE*>(vm_field<u4>(thread, static_cast<u4>(off)));
}

void unlock_thread(EE* ee, jref thread)
{
    // The monitor is released with no exception pending; whatever the release itself raises is
    // discarded, and then the exception that was there before is put back. A zero kind means that
    // there was none to restore.
    jref pending = vm_pending_exception(ee);
    u4 kind = ee->exception_kind;
    vm_clear_pending(ee);
    orva_monitorExit2(ee, thread);
    vm_clear_pending(ee);
    if (kind)
        vm_set_pending(ee, pending);
}

void Thread_start0(EE* ee, jhandle self)
{
    jref t = vm_deref(self);
    static s4 daemon_off = -2, alive_off = -2;
    s4 doff = thread_field(t, "daemon", "Z", &daemon_off);
    s4 aoff = thread_field(t, "alive", "Z", &alive_off);
    // The flag is set for a thread that was already started, and starting it again is an error. If
    // the class lacks the field, this test is skipped.
    if (aoff >= 0 && vm_field<u1>(t, static_cast<u4>(aoff))) {
        vm_throw(ee, "java/lang/IllegalThreadStateException", nullptr);
        return;
    }
    bool daemon = doff >= 0 && vm_field<u1>(t, static_cast<u4>(doff)) != 0;
    vm_start_java_thread(ee, t, daemon);
}

jhandle Thread_currentThread(EE* ee, jhandle cls)
{
    return vm_jni_ref(ee, reinterpret_cast<jref>(ee->thread_object));
}

void Thread_sleep(EE* ee, jhandle cls, int64_t millis)
{
    vm_thread_sleep(ee, millis);
}

void Thread_yield(EE* ee, jhandle cls)
{
    sched_yield();
}

void Thread_interrupt0(EE* ee, jhandle self)
{
    jref t = vm_deref(self);
    // The current thread needs no monitor: it cannot end while it is running this code, so its EE
    // is certain to be valid.
    if (reinterpret_cast<u4>(t) == ee->thread_object) {
        vm_thread_interrupt(ee);
        return;
    }
    EE* target = lock_thread_ee(ee, t);
    // A thread that was not started or has already ended has no EE, and interrupting it does
    // nothing.
    if (target)
        vm_thread_interrupt(target);
    unlock_thread(ee, t);
}

s4 Thread_isInterrupted(EE* ee, jhandle self, s4 clear)
{
    jref t = vm_deref(self);
    if (reinterpret_cast<u4>(t) == ee->thread_object)
        return vm_thread_interrupted(ee, clear != 0) ? 1 : 0;
    EE* target = lock_thread_ee(ee, t);
    // The flag is read, and cleared if asked, while the monitor still keeps the target's EE valid.
    // A thread that is not running counts as not interrupted.
    bool set = target && vm_thread_interrupted(target, clear != 0);
    unlock_thread(ee, t);
    return set ? 1 : 0;
}

s4 Thread_isAlive(EE* ee, jhandle self)
{
    jref t = vm_deref(self);
    static s4 alive_off = -2;
    s4 off = thread_field(t, "alive", "Z", &alive_off);
    // The flag is read without the object's monitor, since another thread may change it at any
    // time; hence the atomic load. The acquire order lets a caller who sees a value also see what
    // was written before its release.
    return off >= 0 && __atomic_load_n(&vm_field<u1>(t, static_cast<u4>(off)), __ATOMIC_ACQUIRE) ? 1 : 0;
}

void Thread_setPriority0(EE* ee, jhandle self, s4 priority)
{
    // Recorded in the object by Java code; no scheduling effect.
}

s4 Thread_holdsLock(EE* ee, jhandle cls, jhandle obj)
{
    jref o = vm_deref(obj);
    if (!o) {
        vm_throw(ee, kNPE, nullptr);
        return 0;
    }
    return vm_holds_lock(ee, o) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// java.lang.Throwable
// ---------------------------------------------------------------------------

jhandle Throwable_fillInStackTrace(EE* ee, jhandle self)
{
    vm_fill_in_stack_trace(ee, vm_deref(self));
    // The receiver's own handle is returned, which lets Java code write `throw
    // e.fillInStackTrace()`; no new reference has to be made.
    return self;
}

s4 Throwable_getStackTraceDepth(EE* ee, jhandle self)
{
    return vm_backtrace_depth(vm_deref(self));
}

jhandle Throwable_getStackTraceLine(EE* ee, jhandle self, s4 index)
{
    char buf[1024];
    if (!vm_backtrace_line(vm_deref(self), index, buf, sizeof buf)) {
        // An index for which the trace has no line raises the exception with just the number as
        // its text.
        vm_throwf(ee, kAIOOBE, "%d", index);
        return nullptr;
    }
    return vm_jni_ref(ee, vm_new_string_utf(ee, buf));
}

// ---------------------------------------------------------------------------
// java.lang.Compiler: the compiler's hooks behind link-vector slots 9-12
// (each slot holds the address of a VM variable the compiler fills).
// ---------------------------------------------------------------------------

void* compiler_hook(int slot)
{
    // There are two levels of pointer: the slot gives the variable's address, and the variable
    // holds the hook. Either may be null. The variable is read anew at each call, so a hook that
    // is set later takes effect without further steps.
    void** var = static_cast<void**>(orva_CompileCodeLinkVector[slot]);
    return var ? *var : nullptr;
}

s4 Compiler_compileClass(EE* ee, jhandle cls, jhandle clazz)
{
    classblock* cb = class_of_handle(clazz);
    auto fn = reinterpret_cast<int (*)(classblock*)>(compiler_hook(LV_HOOK_COMPILE_CLASS));
    // Without a compiler the answer is false, which java.lang.Compiler allows; it is not an error.
    // The same holds for a null class.
    if (!cb || !fn)
        return 0;
    return fn(cb) ? 1 : 0;
}

s4 Compiler_compileClasses(EE* ee, jhandle cls, jhandle name)
{
    jref s = vm_deref(name);
    auto fn = reinterpret_cast<int (*)(jref)>(compiler_hook(LV_HOOK_COMPILE_CLASSES));
    if (!s || !fn)
        return 0;
    return fn(s) ? 1 : 0;
}

void Compiler_enable(EE* ee, jhandle cls)
{
    auto fn = reinterpret_cast<void (*)()>(compiler_hook(LV_HOOK_ENABLE));
    // With no hook installed, enabling has no effect and raises nothing; Compiler_disable behaves
    // likewise.
    if (fn)
        fn();
}

void Compiler_disable(EE* ee, jhandle cls)
{
    auto fn = reinterpret_cast<void (*)()>(compiler_hook(LV_HOOK_DISABLE));
    if (fn)
        fn();
}

jhandle Compiler_command(EE* ee, jhandle cls, jhandle arg)
{
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class names as Strings
// ---------------------------------------------------------------------------

// Made once, interned, and kept in the class block (+0x44), where compiled
// code reads it directly (Class.getName is an intrinsic there).  Racing
// threads intern the same text, so whichever store wins holds the same
// String.
jref vm_class_name_string(EE* ee, classblock* cb)
{
    // The usual path is this single load. Its acquire order pairs with the exchange below, so a
    // thread that sees the reference also sees the finished String.
    u4 s = __atomic_load_n(&cb->name_string, __ATOMIC_ACQUIRE);
    if (s)
        return reinterpret_cast<jref>(s);
    char* name = dotted_name_alloc(cb);
    if (!name) {
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    jref str = vm_intern_utf(ee, name);
    free(name);
    // On failure name_string is left at zero, so the next call tries again and does not meet a
    // cached error.
    if (!str)
        return nullptr;
    // The exchange stores only over zero, so the field changes once and then stays fixed. A thread
    // that loses the race has its store refused and picks up the winner's String with the load
    // that follows.
    u4 expected = 0;
    __atomic_compare_exchange_n(&cb->name_string, &expected, reinterpret_cast<u4>(str), false,
                                __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    return reinterpret_cast<jref>(__atomic_load_n(&cb->name_string, __ATOMIC_ACQUIRE));
}

// ---------------------------------------------------------------------------
// Process exit
// ---------------------------------------------------------------------------

// System.out is buffered in Java: on a Java thread whose System class is
// initialised, System.flushStreams() runs first (a pending exception is kept
// aside and dropped: the process ends either way).  Then the orva_AtExit
// functions, then C stdio, and the process ends at once: other threads are
// neither waited for nor allowed to run C++ exit code concurrently.
void vm_exit(EE* ee, int status)
{
    classblock* system = vm_lookup_class("java/lang/System");
    // `ee` may be null, and then no Java code runs. The same goes for an exit before System is
    // initialised, when there are no streams to flush yet.
    if (ee && system && (system->state & CS_INITIALIZED)) {
        methodblock* flush = vm_find_declared_method(system, "flushStreams", "()V");
        if (flush) {
            // The flush must start with nothing pending, even when the exit was caused by an
            // exception. What flushStreams itself raises is cleared as well, so that the remaining
            // steps run regardless.
            vm_clear_pending(ee);
            vm_call_java(ee, flush, nullptr, 0, nullptr);
            vm_clear_pending(ee);
        }
    }
    vm_jvmpi_shut_down(ee);
    vm_run_atexit_functions();
    // _exit does not write out stdio buffers, so this is the last chance for text still held
    // there, including what the functions called just before have printed.
    fflush(nullptr);
    _exit(status);
}

#define N(cls, name, sig, fn) {cls, name, sig, reinterpret_cast<void*>(fn)}

// A native is reachable from Java only through its entry here, with name and signature spelled
// exactly as the Java class declares them. The all-null entry marks the end, so new entries go
// before it.
const vm_native vm_natives_lang[] = {
    N("java/lang/Object", "getClass", "()Ljava/lang/Class;", Object_getClass),
    N("java/lang/Object", "hashCode", "()I", Object_hashCode),
    N("java/lang/Object", "clone", "()Ljava/lang/Object;", Object_clone),
    N("java/lang/Object", "notify", "()V", Object_notify),
    N("java/lang/Object", "notifyAll", "()V", Object_notifyAll),
    N("java/lang/Object", "wait", "(J)V", Object_wait),

    N("java/lang/Class", "getName", "()Ljava/lang/String;", Class_getName),
    N("java/lang/Class", "forName0", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;",
      Class_forName0),
    N("java/lang/Class", "forName1", "(Ljava/lang/String;)Ljava/lang/Class;", Class_forName1),
    N("java/lang/Class", "newInstance0", "()Ljava/lang/Object;", Class_newInstance0),
    N("java/lang/Class", "newInstance1", "(Ljava/lang/Class;Ljava/lang/ClassLoader;)Ljava/lang/Object;",
      Class_newInstance1),
    N("java/lang/Class", "isInstance", "(Ljava/lang/Object;)Z", Class_isInstance),
    N("java/lang/Class", "isAssignableFrom", "(Ljava/lang/Class;)Z", Class_isAssignableFrom),
    N("java/lang/Class", "isInterface", "()Z", Class_isInterface),
    N("java/lang/Class", "isArray", "()Z", Class_isArray),
    N("java/lang/Class", "isPrimitive", "()Z", Class_isPrimitive),
    N("java/lang/Class", "getSuperclass", "()Ljava/lang/Class;", Class_getSuperclass),
    N("java/lang/Class", "getComponentType", "()Ljava/lang/Class;", Class_getComponentType),
    N("java/lang/Class", "getModifiers", "()I", Class_getModifiers),
    N("java/lang/Class", "getClassLoader0", "()Ljava/lang/ClassLoader;", Class_getClassLoader0),
    N("java/lang/Class", "getPrimitiveClass", "(Ljava/lang/String;)Ljava/lang/Class;",
      Class_getPrimitiveClass),

    N("java/lang/ClassLoader", "getCallerClassLoader", "()Ljava/lang/ClassLoader;",
      ClassLoader_getCallerClassLoader),
    N("java/lang/ClassLoader", "findLoadedClass0", "(Ljava/lang/String;)Ljava/lang/Class;",
      ClassLoader_findLoadedClass0),
    N("java/lang/ClassLoader", "findBootstrapClass0", "(Ljava/lang/String;)Ljava/lang/Class;",
      ClassLoader_findBootstrapClass0),
    N("java/lang/ClassLoader", "defineClass0", "(Ljava/lang/String;[BII)Ljava/lang/Class;",
      ClassLoader_defineClass0),
    N("java/lang/String", "intern", "()Ljava/lang/String;", String_intern),
    N("java/lang/Enum", "enumValues0", "(Ljava/lang/Class;)[Ljava/lang/Object;", Enum_enumValues0),
    N("java/lang/reflect/Array", "newArray", "(Ljava/lang/Class;I)Ljava/lang/Object;", Array_newArray),

    N("java/lang/System", "currentTimeMillis", "()J", System_currentTimeMillis),
    N("java/lang/System", "nanoTime", "()J", System_nanoTime),
    N("java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V", System_arraycopy),
    N("java/lang/System", "identityHashCode", "(Ljava/lang/Object;)I", System_identityHashCode),
    N("java/lang/System", "initProperties0", "()[Ljava/lang/String;", System_initProperties0),

    N("java/lang/Runtime", "exit0", "(I)V", Runtime_exit0),
    N("java/lang/Runtime", "availableProcessors", "()I", Runtime_availableProcessors),
    N("java/lang/Runtime", "freeMemory", "()J", Runtime_freeMemory),
    N("java/lang/Runtime", "totalMemory", "()J", Runtime_totalMemory),
    N("java/lang/Runtime", "maxMemory", "()J", Runtime_maxMemory),
    N("java/lang/Runtime", "gc", "()V", Runtime_gc),
    N("java/lang/Runtime", "load0", "(Ljava/lang/String;)V", Runtime_load0),

    N("java/lang/Thread", "start0", "()V", Thread_start0),
    N("java/lang/Thread", "currentThread", "()Ljava/lang/Thread;", Thread_currentThread),
    N("java/lang/Thread", "sleep", "(J)V", Thread_sleep),
    N("java/lang/Thread", "yield", "()V", Thread_yield),
    N("java/lang/Thread", "interrupt0", "()V", Thread_interrupt0),
    N("java/lang/Thread", "isInterrupted", "(Z)Z", Thread_isInterrupted),
    N("java/lang/Thread", "isAlive", "()Z", Thread_isAlive),
    N("java/lang/Thread", "setPriority0", "(I)V", Thread_setPriority0),
    N("java/lang/Thread", "holdsLock", "(Ljava/lang/Object;)Z", Thread_holdsLock),

    N("java/lang/Throwable", "fillInStackTrace", "()Ljava/lang/Throwable;", Throwable_fillInStackTrace),
    N("java/lang/Throwable", "getStackTraceDepth", "()I", Throwable_getStackTraceDepth),
    N("java/lang/Throwable", "getStackTraceLine", "(I)Ljava/lang/String;", Throwable_getStackTraceLine),

    N("java/lang/Compiler", "compileClass", "(Ljava/lang/Class;)Z", Compiler_compileClass),
    N("java/lang/Compiler", "compileClasses", "(Ljava/lang/String;)Z", Compiler_compileClasses),
    N("java/lang/Compiler", "enable", "()V", Compiler_enable),
    N("java/lang/Compiler", "disable", "()V", Compiler_disable),
    N("java/lang/Compiler", "command", "(Ljava/lang/Object;)Ljava/lang/Object;", Compiler_command),

    {nullptr, nullptr, nullptr, nullptr},
};

#undef N

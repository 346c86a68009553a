// Devirtualization of virtual and interface calls for the inlining analysis.
//
// The call-site registration asks, for a call dispatched at run time, which
// method it can reach: `select_devirtualization_target` lists, through the
// class hierarchy (`CHTravInit`), the methods overriding the callee below its
// class.  None listed: the callee itself is the target, and the expansion
// guards it with a class-hierarchy patch site that class entry rewrites when a
// class loaded later overrides it.  Some listed: one of them is only a guess,
// which needs a run-time test of the receiver.
//
// Library methods that user classes are known to override, and interfaces
// with many implementors in practice, are kept out: a guard that fails soon
// costs more than the call it replaces.  Without class-hierarchy analysis
// ("NCHA") the resolved method is taken as a guess.
#include <string.h>

#include "base/base.h"
#include "inline/cha.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr int TRAV_NODES = 10;

struct known_method {
    const char* name;
    const char* signature;          // null: any signature
};

struct known_class {
    const char* name;
    const known_method* methods;
    u4 count;
};

constexpr known_method applet[] = {{"init", "()V"}, {"start", "()V"}, {"stop", "()V"}};
constexpr known_method awt_multicaster[] = {
    {"remove", "(Ljava/util/EventListener;)Ljava/util/EventListener;"}};
constexpr known_method awt_color[] = {
    {"getRGB", "()I"}, {"brighter", "()Ljava/awt/Color;"}, {"darker", "()Ljava/awt/Color;"}};
constexpr known_method awt_dialog[] = {{"show", "()V"}};
constexpr known_method awt_frame[] = {{"remove", "(Ljava/awt/MenuComponent;)V"},
                                      {"setMenuBar", "(Ljava/awt/MenuBar;)V"},
                                      {"setTitle", "(Ljava/lang/String;)V"}};
constexpr known_method awt_menu[] = {{"addNotify", "()V"}};
constexpr known_method awt_text[] = {{"eventEnabled", "(Ljava/awt/AWTEvent;)Z"}};
constexpr known_method awt_window[] = {
    {"processWindowEvent", "(Ljava/awt/event/WindowEvent;)V"}, {"show", "()V"}, {"toFront", "()V"}};
constexpr known_method awt_filter[] = {
    {"getFilterInstance", "(Ljava/awt/image/ImageConsumer;)Ljava/awt/image/ImageFilter;"}};
constexpr known_method io_dataout[] = {{"flush", "()V"}};
constexpr known_method io_file[] = {{"canRead", "()Z"},
                                    {"exists", "()Z"},
                                    {"isDirectory", "()Z"},
                                    {"getAbsolutePath", "()Ljava/lang/String;"},
                                    {"getParent", "()Ljava/lang/String;"},
                                    {"getPath", "()Ljava/lang/String;"},
                                    {"getName", "()Ljava/lang/String;"},
                                    {"length", "()J"},
                                    {"list", "()[Ljava/lang/String;"},
                                    {"mkdir", "()Z"}};
constexpr known_method io_objectin[] = {{"resolveClass", "(Ljava/io/ObjectStreamClass;)Ljava/lang/Class;"}};
constexpr known_method io_print[] = {{"println", "()V"}, {"println", "(Ljava/lang/String;)V"}};
constexpr known_method lang_thread[] = {{"interrupt", "()V"}};
constexpr known_method lang_throwable[] = {{"getMessage", "()Ljava/lang/String;"},
                                           {"printStackTrace", "()V"},
                                           {"printStackTrace", "(Ljava/io/PrintStream;)V"},
                                           {"toString", "()Ljava/lang/String;"}};
constexpr known_method net_socket[] = {{"close", "()V"},
                                       {"getInetAddress", "()Ljava/net/InetAddress;"},
                                       {"getInputStream", "()Ljava/io/InputStream;"},
                                       {"getOutputStream", "()Ljava/io/OutputStream;"},
                                       {"setTcpNoDelay", "(Z)V"}};
constexpr known_method util_data[] = {{"toString", "()Ljava/lang/String;"}};
constexpr known_method util_hashtable[] = {{"get", "(Ljava/lang/Object;)Ljava/lang/Object;"},
                                           {"keys", "()Ljava/util/Enumeration;"},
                                           {"remove", "(Ljava/lang/Object;)Ljava/lang/Object;"},
                                           {"put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;"}};
constexpr known_method util_properties[] = {{"load", "(Ljava/io/InputStream;)V"}};
constexpr known_method util_vector[] = {{"clone", "()Ljava/lang/Object;"}};
constexpr known_method wwindowpeer[] = {{"setResizable", "(Z)V"}};
constexpr known_method tools_env[] = {
    {"resolveName", "(Lsun/tools/java/Identifier;)Lsun/tools/java/Identifier;"}};
constexpr known_method tools_type[] = {{"getArgumentTypes", "()[Lsun/tools/java/Type;"},
                                       {"getClassName", "()Lsun/tools/java/Identifier;"},
                                       {"getElementType", "()Lsun/tools/java/Type;"},
                                       {"getReturnType", "()Lsun/tools/java/Type;"}};
constexpr known_method tools_expr[] = {{"precedence", "()I"}, {"order", "()Lsun/tools/tree/Expression;"}};

#define KNOWN(cls, table) {cls, table, sizeof(table) / sizeof(table[0])}
constexpr known_class known_overridden[] = {
    KNOWN("java/applet/Applet", applet),
    KNOWN("java/awt/AWTEventMulticaster", awt_multicaster),
    KNOWN("java/awt/Color", awt_color),
    KNOWN("java/awt/Dialog", awt_dialog),
    KNOWN("java/awt/Frame", awt_frame),
    KNOWN("java/awt/Menu", awt_menu),
    KNOWN("java/awt/TextComponent", awt_text),
    KNOWN("java/awt/Window", awt_window),
    KNOWN("java/awt/image/ImageFilter", awt_filter),
    KNOWN("java/io/DataOutputStream", io_dataout),
    KNOWN("java/io/File", io_file),
    KNOWN("java/io/ObjectInputStream", io_objectin),
    KNOWN("java/io/PrintStream", io_print),
    KNOWN("java/lang/Thread", lang_thread),
    KNOWN("java/lang/Throwable", lang_throwable),
    KNOWN("java/net/Socket", net_socket),
    KNOWN("java/util/Data", util_data),
    KNOWN("java/util/Hashtable", util_hashtable),
    KNOWN("java/util/Properties", util_properties),
    KNOWN("java/util/Vector", util_vector),
    KNOWN("sun/awt/windows/WWindowPeer", wwindowpeer),
    KNOWN("sun/tools/java/Environment", tools_env),
    KNOWN("sun/tools/java/Type", tools_type),
    KNOWN("sun/tools/tree/Expression", tools_expr),
};
#undef KNOWN

constexpr const char* excluded_interfaces[] = {"java/awt/LayoutManager2", "java/awt/Shape", "java/util/Enumeration",
                                               "sunw/html/Tag"};

bool class_is_abstract(const methodblock* mb) { return mb->clazz != nullptr && (mb->clazz->access & ACC_ABSTRACT); }

} // namespace

static int search_known_method_table(const known_method* table, u4 count, methodblock* mb)
{
    for (u4 i = 0; i < count; i++) {
        if (strcmp(table[i].name, mb->name) != 0)
            continue;
        if (table[i].signature == nullptr || strcmp(table[i].signature, mb->signature) == 0) {
            mb->jit_flags = (mb->jit_flags | MBJ_NOT_INLINABLE) & ~MBJ_TRIVIAL_INLINABLE;
            return 0;
        }
    }
    return 1;
}

int check_known_overridden_library_method(methodblock* mb)
{
    if (mb == nullptr || mb->clazz == nullptr || mb->clazz->name == nullptr)
        return 1;
    const char* cls = mb->clazz->name;
    // Every listed class lives in java/, sun/ or sunw/.
    if (cls[0] != 'j' && cls[0] != 's')
        return 1;
    for (const known_class& k : known_overridden)
        if (strcmp(k.name, cls) == 0)
            return search_known_method_table(k.methods, k.count, mb);
    return 1;
}

int is_inlinable_interface_class(methodblock* mb)
{
    if (mb == nullptr || mb->clazz == nullptr || mb->clazz->name == nullptr)
        return 0;
    for (const char* name : excluded_interfaces)
        if (strcmp(name, mb->clazz->name) == 0)
            return 0;
    return 1;
}

int is_object_hashCode(methodblock* mb)
{
    return mb != nullptr && mb->clazz != nullptr && strcmp(mb->clazz->name, "java/lang/Object") == 0
           && strcmp(mb->name, "hashCode") == 0 && strcmp(mb->signature, "()I") == 0;
}

methodblock* select_devirtualization_target(methodblock* mb, int* guessed, work_pool* pool)
{
    // Without class-hierarchy analysis no hierarchy can be asked: the
    // resolved method itself is the guess, which only a compare of the
    // receiver's method at run time can confirm.
    if (compile_option2_flag & OPT2_NCHA) {
        if (*guessed != 0 || (mb->access & (ACC_NATIVE | ACC_ABSTRACT)) || class_is_abstract(mb))
            return nullptr;
        *guessed = 1;
        return mb;
    }
    cha_trav_node nodes[TRAV_NODES];
    int ok = 0;
    cha_trav_node* list = CHTravInit(mb, pool, TRAV_NODES, nodes, 0, &ok);
    if (!ok)
        return nullptr;
    if (list == nullptr) {
        // Nobody overrides it below its class.
        if (*guessed == 0 && !(mb->access & (ACC_NATIVE | ACC_ABSTRACT)) && !class_is_abstract(mb))
            return mb;
        return nullptr;
    }
    if (compile_option3_flag & OPT3_NHALFDEVIRTUAL)
        return nullptr;
    // A guess: the implementation that ran most in the interpreter (the
    // smallest count of interpreted calls left); the later one on a tie.
    methodblock* choice = mb;
    for (cha_trav_node* n = list->next; n != nullptr; n = n->next)
        if (n->method != nullptr && n->method->counter <= choice->counter)
            choice = n->method;
    if (choice->access & ACC_ABSTRACT)
        return nullptr;
    if ((choice->access & ACC_NATIVE) && !is_object_hashCode(choice))
        return nullptr;
    if (class_is_abstract(choice))
        return nullptr;
    *guessed = 1;
    return choice;
}

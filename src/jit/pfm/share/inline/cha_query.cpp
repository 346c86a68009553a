// Direct-binding queries of the class hierarchy, override records and the
// registration of the call sites that rely on their answers.
//
// `IsDirectBind` and `IsDirectBindIntf` answer whether a virtual or interface
// call can reach one method only.  Every method answered bindable gets an
// override record in the list of its class's `cha_class_info`; the code
// generator then registers each patch site of a directly bound call with that
// record (`RegistMethodOverrideCodePtr`).  When class entry later finds a
// class overriding the method, or a second implementor of the interface, it
// removes the record and patches the sites back (cha_class.cpp).  A
// compilation whose code generation fails withdraws its sites
// (`UnRegistCodeInfo`).  `CHTravInit` lists the methods that override a
// method below its class, for the devirtualization of the inlining analysis.
//
// Every record and list is read and written under `orva_cha_lock`, which is
// reentrant: the code generator already holds it while it registers sites.
#include <string.h>

#include "base/codegen_context.h"
#include "base/base.h"
#include "inline/inline.h"

namespace {

constexpr u4 OVERRIDE_ENTRY_CAPACITY = 8;
constexpr u4 REGISTRATION_CAPACITY = 8;

bool nocha() { return (compile_option2_flag & OPT2_NCHA) != 0; }

methodblock* slot_method(const classblock* cb, u4 slot)
{
    if (cb == nullptr || cb->methodtable == nullptr || slot >= cb->methodtable_size)
        return nullptr;
    return cb->methodtable->methods[slot];
}

// Override records are keyed by name and signature, not by method block.
cha_override_record* find_override(methodblock* mb)
{
    cha_class_info* r = cha_record(mb->clazz);
    if (r == nullptr)
        return nullptr;
    for (cha_override_record* o = r->override_records; o != nullptr; o = o->next) {
        if (strcmp(o->method->name, mb->name) == 0 && strcmp(o->method->signature, mb->signature) == 0) {
            if (r->excluded)
                o->bindable = 0;
            return o;
        }
    }
    return nullptr;
}

cha_override_record* make_override(methodblock* mb)
{
    cha_class_info* r = cha_record(mb->clazz);
    if (r == nullptr)
        return nullptr;
    auto* o = static_cast<cha_override_record*>(jit_mem_alloc(sizeof(cha_override_record), JMEM_CONTROL));
    if (o == nullptr)
        return nullptr;
    o->entries = static_cast<cha_patch_entry*>(
        jit_mem_alloc(OVERRIDE_ENTRY_CAPACITY * sizeof(cha_patch_entry), JMEM_CONTROL));
    if (o->entries == nullptr) {
        jit_mem_free(o);
        return nullptr;
    }
    o->bindable = 1;
    o->method = mb;
    o->entry_capacity = OVERRIDE_ENTRY_CAPACITY;
    o->entry_count = 0;
    o->next = r->override_records;
    r->override_records = o;
    return o;
}

cha_override_record* find_or_make_override(methodblock* mb)
{
    cha_override_record* o = find_override(mb);
    return o != nullptr ? o : make_override(mb);
}

// The method at slot s of r's class when no class below r fills the slot
// with a method of its own; 0 otherwise.
methodblock* subtree_check(const cha_class_info* r, u4 s)
{
    if (r->excluded)
        return nullptr;
    for (u4 i = 0; i < r->subclass_count; i++) {
        const cha_class_info* c = r->subclasses[i];
        if (cha_bit(c, s) || subtree_check(c, s) == nullptr)
            return nullptr;
    }
    return slot_method(r->clazz, s);
}

bool is_ancestor_or_self(const classblock* c, const classblock* of)
{
    for (const classblock* a = of; a != nullptr; a = a->superclass)
        if (a == c)
            return true;
    return false;
}

// The one class that implements interface record i (through subinterfaces
// with a single implementor each); sets kind to 2 on a subinterface with
// several implementors and to 0 when none is found.
cha_class_info* implementing_class(cha_class_info* i, classblock* receiver, int* kind)
{
    cha_class_info* cur = i;
    for (u4 depth = 0; depth < 4096; depth++) {
        // An excluded record may miss some of its implementors: nothing
        // below it is known to be the only one.
        if (cur->excluded) {
            *kind = 2;
            return nullptr;
        }
        cha_class_info* next = nullptr;
        for (u4 k = 0; k < cur->subclass_count; k++) {
            cha_class_info* c = cur->subclasses[k];
            if (!(c->clazz->access & ACC_INTERFACE)) {
                if (receiver == nullptr)
                    return c;
                if (is_ancestor_or_self(c->clazz, receiver))
                    return cha_record(receiver);
            }
            if (c->implementor_count == 0)
                continue;
            if (c->implementor_count > 1) {
                *kind = 2;
                return nullptr;
            }
            next = c;
            break;
        }
        if (next == nullptr)
            break;
        cur = next;
    }
    *kind = 0;
    return nullptr;
}

// Node of the candidate list of `CHTravInit`.
struct trav_nodes {
    cha_trav_node* array;
    s4 left;            // next array index is left - 1
    work_pool* pool;
};

cha_trav_node* new_node(trav_nodes& n, methodblock* mb)
{
    cha_trav_node* node;
    if (n.left > 0)
        node = &n.array[--n.left];
    else
        node = static_cast<cha_trav_node*>(jit_wmem_alloc(n.pool, sizeof(cha_trav_node)));
    node->method = mb;
    node->word = 0;
    node->next = nullptr;
    return node;
}

// Collects the methods overriding slot s below r onto *head: the first one
// found heads the list, each later one is linked behind it.  False when the
// hierarchy is not simple enough (an excluded record, two overriding direct
// subclasses, or overriding methods below two different subclasses).
bool collect(const cha_class_info* r, u4 s, cha_trav_node** head, trav_nodes& n)
{
    if (r->excluded)
        return false;
    const cha_class_info* found = nullptr;
    for (u4 i = 0; i < r->subclass_count; i++) {
        if (cha_bit(r->subclasses[i], s)) {
            if (found != nullptr)
                return false;
            found = r->subclasses[i];
        }
    }
    if (found != nullptr) {
        cha_trav_node* node = new_node(n, slot_method(found->clazz, s));
        if (*head == nullptr)
            *head = node;
        else
            (*head)->next = node;
    }
    bool changed_before = false;
    for (u4 i = 0; i < r->subclass_count; i++) {
        cha_trav_node* before = *head;
        cha_trav_node* before_next = before != nullptr ? before->next : nullptr;
        if (!collect(r->subclasses[i], s, head, n))
            return false;
        bool changed = *head != before || (*head != nullptr && (*head)->next != before_next);
        if (changed && changed_before)
            return false;
        changed_before = changed_before || changed;
    }
    return true;
}

} // namespace

void cha_lock_enter(void)
{
    if (vm.sysMonitorEnter != nullptr && vm.EE != nullptr)
        vm.sysMonitorEnter(orva_sys_thread(vm.EE()), orva_cha_lock);
}

void cha_lock_leave(void)
{
    if (vm.sysMonitorExit != nullptr && vm.EE != nullptr)
        vm.sysMonitorExit(orva_sys_thread(vm.EE()), orva_cha_lock);
}

methodblock* IsDirectBind(method_compile_context* m, methodblock* mb)
{
    (void)m;
    if (nocha() || mb == nullptr)
        return nullptr;
    cha_lock_enter();
    methodblock* answer = nullptr;
    if (cha_override_record* o = find_override(mb)) {
        answer = o->bindable ? mb : nullptr;
    } else if (cha_class_info* r = cha_record(mb->clazz)) {
        methodblock* found = subtree_check(r, mb->slot);
        if (found != nullptr && find_or_make_override(found) != nullptr)
            answer = found;
    }
    cha_lock_leave();
    return answer;
}

methodblock* IsDirectBindIntf(method_compile_context* m, methodblock* imb, classblock* receiver, int* kind,
                              methodblock** impl)
{
    (void)m;
    *impl = nullptr;
    if (nocha()) {
        *kind = 2;
        return nullptr;
    }
    cha_lock_enter();
    methodblock* answer = nullptr;
    cha_class_info* i = imb != nullptr ? cha_record(imb->clazz) : nullptr;
    u4 n = i != nullptr ? i->implementor_count : 0;
    *kind = n == 0 ? 0 : receiver != nullptr ? 1 : static_cast<int>(n);
    if (*kind == 1) {
        cha_class_info* t = implementing_class(i, receiver, kind);
        if (t == nullptr && *kind == 1)
            *kind = 0;      // the receiver class has no record
        if (t != nullptr) {
            *kind = 0;
            const imethod_table* it = t->clazz->imethodtable;
            for (u4 k = it != nullptr ? it->icount : 0; k-- > 0;) {
                if (it->itable[k].classdescriptor == imb->clazz) {
                    *impl = slot_method(t->clazz, it->itable[k].offsets[imb->slot]);
                    *kind = 1;
                    break;
                }
            }
        }
        cha_class_info* ir = *impl != nullptr ? cha_record((*impl)->clazz) : nullptr;
        if (ir != nullptr) {
            methodblock* found = subtree_check(ir, (*impl)->slot);
            bool recorded = found == nullptr || find_or_make_override(found) != nullptr;
            if (recorded) {
                if (find_or_make_override(imb) != nullptr)
                    answer = found;
                else if (found != nullptr)
                    find_override(found)->bindable = 0;
            }
        }
    }
    cha_lock_leave();
    return answer;
}

namespace {

// Most implementing classes the guess looks at.
constexpr u4 GUESS_CLASS_LIMIT = 64;

// The method an exact instance of `cb` runs for interface method `imb`.
methodblock* interface_method_of(const classblock* cb, const methodblock* imb)
{
    const imethod_table* it = cb->imethodtable;
    for (u4 k = it != nullptr ? it->icount : 0; k-- > 0;)
        if (it->itable[k].classdescriptor == imb->clazz)
            return slot_method(cb, it->itable[k].offsets[imb->slot]);
    return nullptr;
}

struct guess_walk {
    const methodblock* imb;
    methodblock* choice;
    u4 visited;
};

// Every class below record r (implementors of the interface, their
// subclasses, and through subinterfaces): a concrete class that declares
// the method it runs for the interface method is a candidate; the one that
// ran most in the interpreter (the smallest selection count, the later on a
// tie) is kept.
void guess_below(cha_class_info* r, guess_walk* w)
{
    for (u4 k = 0; k < r->subclass_count && w->visited < GUESS_CLASS_LIMIT; k++) {
        cha_class_info* c = r->subclasses[k];
        w->visited++;
        const classblock* cb = c->clazz;
        if (!(cb->access & (ACC_INTERFACE | ACC_ABSTRACT)) && c->entered && cb->methodtable != nullptr) {
            methodblock* m = interface_method_of(cb, w->imb);
            if (m != nullptr && m->clazz == cb && !(m->access & (ACC_ABSTRACT | ACC_NATIVE))
                && (w->choice == nullptr || m->counter <= w->choice->counter))
                w->choice = m;
        }
        guess_below(c, w);
    }
}

} // namespace

methodblock* cha_guess_interface_target(methodblock* imb)
{
    if (nocha() || imb == nullptr)
        return nullptr;
    cha_class_info* i = cha_record(imb->clazz);
    if (i == nullptr)
        return nullptr;
    cha_lock_enter();
    guess_walk w{imb, nullptr, 0};
    guess_below(i, &w);
    cha_lock_leave();
    return w.choice;
}

cha_trav_node* CHTravInit(methodblock* mb, work_pool* pool, int count, cha_trav_node* nodes, int no_search, int* ok)
{
    *ok = 0;
    if (nocha())
        return nullptr;
    cha_class_info* r = cha_record(mb->clazz);
    if (r == nullptr || no_search)
        return nullptr;
    cha_lock_enter();
    trav_nodes n{nodes, count, pool};
    cha_trav_node* head = nullptr;
    cha_trav_node* answer = nullptr;
    if (collect(r, mb->slot, &head, n)) {
        *ok = 1;
        if (head != nullptr) {
            answer = new_node(n, slot_method(r->clazz, mb->slot));
            answer->next = head;
        }
    }
    cha_lock_leave();
    return answer;
}

int RegistMethodOverrideCodePtr(codegen_context* cg, methodblock* callee, u4 site, u4 patch, methodblock* caller,
                                u1* code_start)
{
    if (nocha())
        return 0;
    method_compile_context* m = cg != nullptr ? cg->m : nullptr;
    cha_lock_enter();
    int result = 1;
    cha_override_record* o = find_override(callee);
    if (o != nullptr && o->entries != nullptr) {
        if (o->entry_count == o->entry_capacity) {
            u4 capacity = o->entry_capacity * 3 / 2;
            auto* grown = static_cast<cha_patch_entry*>(jit_mem_alloc(capacity * sizeof(cha_patch_entry), JMEM_CONTROL));
            if (grown != nullptr) {
                memcpy(grown, o->entries, o->entry_count * sizeof(cha_patch_entry));
                cha_patch_entry* old = o->entries;
                for (u4 k = 0; m != nullptr && k < m->cha_registered_count; k++)
                    if (m->cha_registered[k] >= old && m->cha_registered[k] < old + o->entry_count)
                        m->cha_registered[k] = grown + (m->cha_registered[k] - old);
                o->entries = grown;     // the old array is kept, as every detached array
                o->entry_capacity = capacity;
            }
        }
        if (o->entry_count < o->entry_capacity) {
            cha_patch_entry* e = &o->entries[o->entry_count];
            cha_class_info* cr = caller != nullptr ? cha_record(caller->clazz) : nullptr;
            *e = {site, patch, caller, code_start, cr != nullptr ? cr->class_id : 0};
            if (m != nullptr) {
                if (m->cha_registered_count == m->cha_registered_capacity)
                    cha_reserve_registrations(m, 1);
                m->cha_registered[m->cha_registered_count++] = e;
            }
            o->entry_count++;
            result = 0;
        }
    }
    cha_lock_leave();
    return result;
}

void cha_reserve_registrations(method_compile_context* m, u4 more)
{
    u4 need = m->cha_registered_count + more;
    if (need <= m->cha_registered_capacity)
        return;
    u4 capacity = m->cha_registered_capacity == 0 ? REGISTRATION_CAPACITY : m->cha_registered_capacity;
    while (capacity < need)
        capacity = capacity * 3 / 2;
    auto* grown = static_cast<cha_patch_entry**>(jit_wmem_alloc(m->pool1, capacity * sizeof(void*)));
    if (m->cha_registered_count != 0)
        memcpy(grown, m->cha_registered, m->cha_registered_count * sizeof(void*));
    m->cha_registered = grown;
    m->cha_registered_capacity = capacity;
}

int UnRegistCodeInfo(method_compile_context* m)
{
    if (nocha())
        return 0;
    cha_lock_enter();
    for (u4 k = 0; k < m->cha_registered_count; k++)
        m->cha_registered[k]->method = nullptr;
    m->cha_registered_count = 0;
    m->cha_registered_capacity = 0;
    m->cha_registered = nullptr;
    cha_lock_leave();
    return 0;
}

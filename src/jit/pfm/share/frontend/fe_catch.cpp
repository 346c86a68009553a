// Catch frames.
//
// The method's JVM exception table becomes three linked tables in code memory
// that outlive the compile: the block-level exception table (built right
// after quadruple generation), the catch-frame directory and its handler
// records (built in the same front-end run), whose handler addresses are
// filled in after code generation.  The same code marks the blocks with their
// try regions.  Out-of-range pcs are clamped: start and handler to the last
// pc, end to the code length (the pc map's sentinel).
//
// Directory slot i lists, for an exception raised in entry i's range, the
// handler records to try in order: entry i itself, then every later entry
// whose range encloses it.  An entry that repeats the previous one gets
// count -1 and no records.
#include <string.h>

#include "base/codegen_context.h"
#include "base/base.h"
#include "frontend/frontend.h"

namespace {

// Turns a method's exception ranges from pcs into block numbers and derives from them everything
// else that handles exceptions. build_bb_exception_table must run first, since it leaves the table
// and its count in the compile context, where the linking and catch-frame steps find them; those
// steps do nothing when the table is null. JITsetCatchFrame comes last because it needs final
// block addresses. getExcLongjmpTargetBB searches the same table directly for a known thrown
// class. The rejit pair at the end is separate: it carries a list from one compile of a method to
// the next through the control block.
u4 clamp(u4 pc, u4 limit) { return pc < limit ? pc : limit; }

// Equal ranges enclose each other, so two entries over the same blocks with different handlers
// both land in the earlier one's list. End blocks are exclusive on both sides, so they compare
// directly.
bool encloses(const bb_exception_entry& outer, const bb_exception_entry& inner)
{
    return outer.start_bb <= inner.start_bb && inner.end_bb <= outer.end_bb;
}

// The directory field is left out of the comparison because it is a link, not part of what the
// entry catches.
bool same_entry(const bb_exception_entry& a, const bb_exception_entry& b)
{
    return a.start_bb == b.start_bb && a.end_bb == b.end_bb && a.handler_bb == b.handler_bb
           && a.catch_type == b.catch_type;
}

void* code_memory(method_compile_context* m, u4 size)
{
    void* p;
    jit_code_mem_alloc(&p, m, size);
    return p;
}

u4* control_block(methodblock* mb) { return static_cast<u4*>(mb->compiled_code_info); }

// Fills the records of every directory slot; with bb_address the handler
// addresses are written at once.
void fill_directory(method_compile_context* m, u4* cp, const bb_exception_entry* table, u4 n,
                    catch_directory_slot* dir, catch_handler_record* records, const u4* bb_address)
{
    // The records form one array that the slots share out in order: each slot that isn't a repeat
    // takes the next count records.
    catch_handler_record* next = records;
    for (u4 i = 0; i < n; i++) {
        if (dir[i].count < 0)
            continue;
        dir[i].records = next;
        s4 filled = 0;
        // The count was made with the same encloses test over the same entries, so the loop fills
        // exactly that many records. Starting at j = i puts the entry itself first, as a range
        // encloses itself.
        for (u4 j = i; j < n && filled < dir[i].count; j++) {
            if (!encloses(table[j], table[i]))
                continue;
            catch_handler_record& r = next[filled++];
            r.word0 = 0;
            r.class_name = table[j].catch_type != 0 && vm.GetClassConstantClassName != nullptr
                               ? vm.GetClassConstantClassName(cp, table[j].catch_type)
                               : nullptr;
            // This holds a table index for now; set_catch_frame_handlers needs it to find the
            // handler block before replacing it with an address.
            r.handler = j;
            r.needs_object = 1;
        }
        next += dir[i].count;
    }
    if (bb_address != nullptr)
        set_catch_frame_handlers(m, bb_address);
}

} // namespace

void setBBTryRegionInfo(method_compile_context* m, bbattr** table, u4 count, const pc2bb_entry* map,
                        const exception_entry* exc, u4 n, u4 subroutine_count, methodblock* mb)
{
    if (n == 0)
        return;
    u4 length = mb->code_length;
    for (u4 b = 0; b < count; b++)
        table[b]->try_region = -1;
    // Going from the last entry to the first lets the lowest index win where ranges overlap, in
    // keeping with the JVM's search order. With entry 0 over blocks 2 to 3 and entry 1 over 1 to
    // 5, blocks 2 and 3 end as region 0, and 1, 4 and 5 as region 1.
    for (u4 i = n; i-- > 0;) {
        u4 start = map[clamp(exc[i].start_pc, length - 1)].block & 0xFFFF;
        u4 end = map[clamp(exc[i].end_pc, length)].block & 0xFFFF;
        u4 handler = map[clamp(exc[i].handler_pc, length - 1)].block & 0xFFFF;
        for (u4 b = start; b < end && b < count; b++)
            table[b]->try_region = static_cast<int32_t>(i);
        if (handler < count)
            table[handler]->flags |= BB_HANDLER;
    }
    if (count > 1 && table[1]->try_region != table[0]->try_region)
        table[1]->flags |= BB_TRY_BOUNDARY;
    // A block is a boundary when control can enter it from a block of another region, including
    // from a block outside any region (-1).
    for (u4 b = 1; b + 1 < count; b++) {
        bbattr* block = table[b];
        for (u4 s = 0; s < block->succ_count; s++) {
            u4 succ = block->succ[s];
            if (succ < count && table[succ]->try_region != block->try_region)
                table[succ]->flags |= BB_TRY_BOUNDARY;
        }
    }
    // The entry block is handled apart because block numbers among its successors may be stored
    // negated: -3 means block 3. Values that are zero or positive are passed over here.
    bbattr* entry = table[0];
    for (u4 s = 0; s < entry->succ_count; s++) {
        s4 succ = static_cast<s4>(entry->succ[s]);
        if (succ < 0 && static_cast<u4>(-succ) < count)
            table[-succ]->flags |= BB_TRY_BOUNDARY;
    }
}

void build_bb_exception_table(method_compile_context* m, const pc2bb_entry* map)
{
    methodblock* mb = m->mb;
    u4 n = mb->exception_table_length;
    if (n == 0 || mb->exception_table == nullptr)
        return;
    auto* exc = reinterpret_cast<exception_entry*>(mb->exception_table);
    setBBTryRegionInfo(m, m->bb_table, m->bb_count, map, exc, n, m->subroutine_count, mb);
    auto* table = static_cast<bb_exception_entry*>(code_memory(m, n * sizeof(bb_exception_entry)));
    if (table == nullptr)
        return;     // the allocator reported it; the compile fails later without tables
    jit_code_mem_partial_free(table, reinterpret_cast<u1*>(table) + n * sizeof(bb_exception_entry));
    u4 length = mb->code_length;
    for (u4 i = 0; i < n; i++) {
        table[i].start_bb = static_cast<u2>(map[clamp(exc[i].start_pc, length - 1)].block);
        table[i].end_bb = static_cast<u2>(map[clamp(exc[i].end_pc, length)].block);
        table[i].handler_bb = static_cast<u2>(map[clamp(exc[i].handler_pc, length - 1)].block);
        table[i].catch_type = exc[i].catch_type;
    }
    m->exc_count = n;
    m->exc_count2 = n;
    m->exc_bb_table = table;
    // The link from the method's own exception table is how getExcLongjmpTargetBB finds the block
    // table without this compile context.
    exc[0].compiled_table = reinterpret_cast<u4>(table);
}

void link_exception_handler_blocks(method_compile_context* m)
{
    auto* table = static_cast<bb_exception_entry*>(m->exc_bb_table);
    if (table == nullptr)
        return;
    bbattr** blocks = m->bb_table;
    bbattr* entry = blocks[0];
    for (u4 i = 0; i < m->exc_count; i++) {
        const bb_exception_entry& e = table[i];
        if (e.start_bb < m->bb_count)
            blocks[e.start_bb]->flags |= BB_TRY_START;
        // Successor 0 of the entry block is left alone and entry i takes slot 1 + i, so entry 2
        // goes to slot 3. The slots must already be counted in succ_count, which isn't raised
        // here.
        if (1 + i < entry->succ_count && e.handler_bb < m->bb_count) {
            entry->succ[1 + i] = e.handler_bb;
            blocks[e.handler_bb]->pred_count++;
        }
        for (u4 b = e.start_bb; b < e.end_bb && b < m->bb_count; b++)
            blocks[b]->flags |= BB_IN_TRY;
    }
}

void updateCatchFrame(method_compile_context* m, u4* cp, bb_exception_entry* table, u4 n)
{
    if (n == 0 || table == nullptr)
        return;
    auto* dir = static_cast<catch_directory_slot*>(code_memory(m, n * sizeof(catch_directory_slot)));
    if (dir == nullptr)
        return;
    jit_code_mem_partial_free(dir, reinterpret_cast<u1*>(dir) + n * sizeof(catch_directory_slot));
    u4 total = 0;
    // First pass: only counts, so that all records can come from one allocation. For entries over
    // blocks [2,4), the same again, and [1,6), the counts are 3, -1 and 1, giving 4 records; the
    // first list still includes the repeated entry. Entry 0 is never a repeat, so the total is at
    // least 1.
    for (u4 i = 0; i < n; i++) {
        dir[i].records = nullptr;
        if (i > 0 && same_entry(table[i], table[i - 1])) {
            dir[i].count = -1;
            continue;
        }
        s4 count = 1;
        for (u4 j = i + 1; j < n; j++)
            if (encloses(table[j], table[i]))
                count++;
        dir[i].count = count;
        total += static_cast<u4>(count);
    }
    auto* records = static_cast<catch_handler_record*>(code_memory(m, total * sizeof(catch_handler_record)));
    if (records == nullptr)
        return;
    jit_code_mem_partial_free(records, reinterpret_cast<u1*>(records) + total * sizeof(catch_handler_record));
    // The directory is published only once its records exist, so set_catch_frame_handlers can't
    // meet a slot with a count but no records.
    m->catch_frame_table = dir;
    fill_directory(m, cp, table, n, dir, records, nullptr);
}

int JITallocateCatchFrame(method_compile_context* m)
{
    updateCatchFrame(m, m->mb->clazz->constantpool, static_cast<bb_exception_entry*>(m->exc_bb_table),
                     m->exc_count);
    return 0;
}

// Must run once per directory: it overwrites each record's table index with a code address, and a
// second run would use that address as an index.
void set_catch_frame_handlers(method_compile_context* m, const u4* bb_address)
{
    auto* table = static_cast<bb_exception_entry*>(m->exc_bb_table);
    auto* dir = static_cast<catch_directory_slot*>(m->catch_frame_table);
    if (table == nullptr || dir == nullptr)
        return;
    table[0].directory = dir;
    for (u4 i = 0; i < m->exc_count; i++) {
        // A repeated entry has count -1, so this loop skips it without touching its null records.
        for (s4 k = 0; k < dir[i].count; k++) {
            catch_handler_record& r = dir[i].records[k];
            u2 handler_bb = table[r.handler].handler_bb;
            r.handler = bb_address[handler_bb];
            const bbattr* hb = handler_bb < m->bb_count ? m->bb_table[handler_bb] : nullptr;
            // The object can be dropped only if the handler block's first quadruple is a catch
            // with no result. An empty block or any other first quadruple keeps needs_object at 1.
            bool drops_object = hb != nullptr && hb->quad_count != 0 && hb->catbl[0]->opcode == OPC_CATCH
                                && (hb->catbl[0]->result.kind & QK_KIND_MASK) == QK_NONE;
            r.needs_object = drops_object ? 0 : 1;
        }
    }
}

int JITsetCatchFrame(method_compile_context* m, const u4* bb_address)
{
    set_catch_frame_handlers(m, bb_address);
    return 0;
}

// The table and n passed in must be those held in the context, because the second step reads them
// from there.
void compileCatchFrame(method_compile_context* m, u4* cp, bb_exception_entry* table, u4 n, const u4* bb_address)
{
    updateCatchFrame(m, cp, table, n);
    set_catch_frame_handlers(m, bb_address);
}

// A catch names a class as the catching class's loader sees it: a class of
// that loader, or one of the bootstrap loader, to which every loader
// delegates first (a library exception caught in a class of a user loader
// has loader 0 while the catching class has its loader).
int match_catch_class_name(classblock* cls, classblock* thrown, const char* name)
{
    // The first class up the superclass chain with a matching name decides. If its loader doesn't
    // fit, the answer is 0 and the search doesn't go on to higher superclasses.
    for (classblock* c = thrown; c != nullptr; c = c->superclass)
        if (strcmp(c->name, name) == 0)
            return c->loader == cls->loader || c->loader == 0 ? 1 : 0;
    return 0;
}

// Returns the handler's block number, or -1 when no entry catches the thrown class or the index or
// table is missing. The index names the entry whose range the exception is raised in.
int getExcLongjmpTargetBB(codegen_context* state, int index, classblock* thrown)
{
    if (index < 0)
        return -1;
    methodblock* mb = state->mb;
    auto* exc = reinterpret_cast<exception_entry*>(mb->exception_table);
    if (exc == nullptr || static_cast<u4>(index) >= mb->exception_table_length)
        return -1;
    auto* table = reinterpret_cast<bb_exception_entry*>(exc[0].compiled_table);
    if (table == nullptr)
        return -1;
    classblock* cls = state->bbtable[state->cur_bb]->mb->clazz;
    auto catches = [&](const bb_exception_entry& e) {
        if (e.catch_type == 0)
            return true;
        const char* name = vm.GetClassConstantClassName(cls->constantpool, e.catch_type);
        return name != nullptr && match_catch_class_name(cls, thrown, name) != 0;
    };
    const bb_exception_entry& e = table[index];
    if (catches(e))
        return e.handler_bb;
    // Only later entries that enclose the starting one are tried, in table order, which matches
    // the order of the directory's records. If entry 0 doesn't catch and entries 1 and 2 both
    // enclose it, 1 is asked before 2.
    for (u4 j = static_cast<u4>(index) + 1; j < mb->exception_table_length; j++)
        if (encloses(table[j], e) && catches(table[j]))
            return table[j].handler_bb;
    return -1;
}

// Reuses the cell left by an earlier compile if there is one; otherwise makes an empty one in pool
// memory. rejit_new_list records which, so that epilog_rejit_info moves only a new list.
void prolog_rejit_info(method_compile_context* m, u4 existing)
{
    u4* ccb = control_block(m->mb);
    if (existing != 0 && ccb != nullptr && ccb[NCCB_REJIT_WORD] != 0) {
        m->rejit_cell = reinterpret_cast<void**>(ccb[NCCB_REJIT_WORD]);
        m->rejit_new_list = 0;
        return;
    }
    m->rejit_cell = static_cast<void**>(jit_wmem_alloc(m->pool1, sizeof(void*)));
    *m->rejit_cell = nullptr;
    m->rejit_new_list = 1;
}

void epilog_rejit_info(method_compile_context* m)
{
    if (!m->rejit_new_list || m->rejit_cell == nullptr)
        return;
    u4* ccb = control_block(m->mb);
    if (ccb == nullptr)
        return;
    const u4* list = static_cast<const u4*>(*m->rejit_cell);
    if (list == nullptr || list[0] == 0) {
        // Zero makes the next prolog_rejit_info start with a fresh cell.
        ccb[NCCB_REJIT_WORD] = 0;
        return;
    }
    // The size is 12 bytes plus 8 for each entry counted in the list's first word: 3 entries make
    // 36 bytes, and 40 are allocated with the cell word in front.
    u4 bytes = 12 + 8 * list[0];
    auto* cell = static_cast<u4*>(code_memory(m, 4 + bytes));
    if (cell == nullptr)
        return;
    memcpy(cell + 1, list, bytes);
    // The cell word points at the list copied right behind it, so a later compile reads it through
    // the same double indirection as a pool cell.
    cell[0] = reinterpret_cast<u4>(cell + 1);
    ccb[NCCB_REJIT_WORD] = reinterpret_cast<u4>(cell);
}

// Compile options.
//
// ORVA_COMPILEOPT is read twice at start-up.  `jit_setup_compile_options`
// turns its names into bits of the three option words.  `setCompileOptions`
// turns every token into a per-method option node (a hash table of 256
// buckets); a token followed by {class}{method(signature)} carries a filter and
// is active only while a matching method is compiled.  The driver activates the
// filters for each method (`activateOptions`) and ORs the bits of the active
// names into the words for that one compilation.
//
// Names are compared whole, in both parses and in `queryOption`: comparing over
// the token's length only would let "NINL" select "NINLINING".
#include <string.h>

#include "base/base.h"

// Bits are only ORed into the three option words here, so a second call of
// jit_setup_compile_options adds to what the first one set.
u4 compile_option_flag;
int compile_check_code;
int compile_fp_strict;
int compile_fp_double_only;
u4 compile_option2_flag;
u4 compile_option3_flag;

// The macro drops the id column, so a row holds just the name, its mask and the per-method flag.
// Where a name occurs twice in one table, apply_token uses the first row.
#define ORVA_OPTION_ROW(id, name, mask, per_method) {name, mask, per_method},
const option_name option_names_word1[] = {ORVA_OPTIONS_WORD1(ORVA_OPTION_ROW)};
const option_name option_names_word2[] = {ORVA_OPTIONS_WORD2(ORVA_OPTION_ROW)};
const option_name option_names_word3[] = {ORVA_OPTIONS_WORD3(ORVA_OPTION_ROW)};
#undef ORVA_OPTION_ROW
const int option_names_word1_count = sizeof(option_names_word1) / sizeof(option_names_word1[0]);
const int option_names_word2_count = sizeof(option_names_word2) / sizeof(option_names_word2[0]);
const int option_names_word3_count = sizeof(option_names_word3) / sizeof(option_names_word3[0]);
// The row counts are fixed here, so adding an option to a list stops the build until its count is
// changed too.
static_assert(sizeof(option_names_word1) / sizeof(option_name) == 34);
static_assert(sizeof(option_names_word2) / sizeof(option_name) == 36);
static_assert(sizeof(option_names_word3) / sizeof(option_name) == 24);

#define ORVA_SKIPSUBOPT_ROW(row, name) name,
// One entry stands before the listed rows, so the first name of ORVA_SKIPSUBOPT_ROWS has index 1.
const char* const skipsubopt_array[SKIPSUBOPT_ROWS + 1] = {"", ORVA_SKIPSUBOPT_ROWS(ORVA_SKIPSUBOPT_ROW)};
#undef ORVA_SKIPSUBOPT_ROW

// Heads of the chains, linked through next. The bucket is the hash masked with OPTION_BUCKETS - 1,
// which works only while the bucket count is a power of two.
option_node* option_table[OPTION_BUCKETS];
int optionsSet;
// Set as soon as a '{' is read. While it is 0, activateOptions returns at once and each node keeps
// the state it got from parsing.
int optionFiltersSet;

namespace {

// Options that are never per-method: a filter given with them is dropped.
const char* const global_only_options[] = {"NCHA"};

// Node blocks and the string arena, from the VM's heap.
constexpr int NODES_PER_BLOCK = 512 / sizeof(option_node);
option_node* node_block;
// Starting out as "full" makes the first new_node call allocate a block, with no separate set-up
// step.
int node_block_used = NODES_PER_BLOCK;
char* arena;
size_t arena_left;

option_node* new_node()
{
    if (node_block_used == NODES_PER_BLOCK) {
        auto* block = static_cast<option_node*>(jit_vm_malloc(NODES_PER_BLOCK * sizeof(option_node)));
        // The block state is left unchanged on failure, so the next call tries to allocate again.
        if (block == nullptr)
            return nullptr;
        node_block = block;
        node_block_used = 0;
    }
    option_node* n = &node_block[node_block_used++];
    memset(n, 0, sizeof(*n));
    return n;
}

char* copy_string(const char* text, size_t length)
{
    if (length + 1 > arena_left) {
        // Rounding down to a multiple of 4 loses at most 3 bytes and the 48 more than make up for
        // it, so the string fits. For length 300, 301 becomes 300 and then 348; for length 10 the
        // result is 56, which is raised to 256. What was left of the previous block is given up.
        size_t size = ((length + 1) & ~size_t{3}) + 48;
        if (size < 256)
            size = 256;
        char* block = static_cast<char*>(jit_vm_malloc(size));
        if (block == nullptr)
            return nullptr;
        arena = block;
        arena_left = size;
    }
    char* s = arena;
    memcpy(s, text, length);
    s[length] = '\0';
    arena += length + 1;
    arena_left -= length + 1;
    return s;
}

bool name_equals(const char* node_name, const char* text, size_t length)
{
    // The prefix test must come first: once it succeeds, node_name has at least length characters,
    // so reading node_name[length] stays inside the string.
    return strncmp(node_name, text, length) == 0 && node_name[length] == '\0';
}

option_node* lookup(const char* text, size_t length)
{
    u4 bucket = hasher(text, static_cast<int>(length)) & (OPTION_BUCKETS - 1);
    for (option_node* n = option_table[bucket]; n != nullptr; n = n->next)
        if (name_equals(n->name, text, length))
            return n;
    return nullptr;
}

option_node* lookup_or_create(const char* text, size_t length)
{
    option_node* n = lookup(text, length);
    if (n != nullptr)
        return n;
    n = new_node();
    char* name = n != nullptr ? copy_string(text, length) : nullptr;
    // One test covers both allocations. The node is linked into its bucket only after it has a
    // name, because lookup compares the name of each node it passes.
    if (name == nullptr) {
        fprintf(stderr, "JIT: out of memory for the option %.*s\n", static_cast<int>(length), text);
        return nullptr;
    }
    n->name = name;
    // A token without a filter stays active for every method; setCompileOptions clears this when
    // it stores a filter.
    n->active = 1;
    u4 bucket = hasher(text, static_cast<int>(length)) & (OPTION_BUCKETS - 1);
    n->next = option_table[bucket];
    option_table[bucket] = n;
    return n;
}

// ORs the mask of the first row named exactly by the token; 1 when found.
bool apply_token(const option_name* table, int count, const char* token, size_t length, u4* word)
{
    for (int i = 0; i < count; i++) {
        if (name_equals(table[i].name, token, length)) {
            *word |= table[i].mask;
            return true;
        }
    }
    return false;
}

// One filter group "class}{method(signature)"; *next receives the start of
// the following group, or 0.
bool group_matches(const char* group, const char* class_name, const char* method_name,
                   const char* signature, const char** next)
{
    *next = nullptr;
    // For "A}{m(I)V}{B}{n" the class part is "A", the method part "m" and the signature "(I)V",
    // and *next points at "B}{n". *next is set before any pattern is tried, so the caller can go
    // on to the next group after a mismatch.
    const char* class_end = strchr(group, '}');
    if (class_end == nullptr)
        class_end = group + strlen(group);
    // The check of class_end[1] keeps the step of two from passing the terminator. A group without
    // a method part ends up with an empty method pattern, which has no alternatives and matches
    // nothing.
    const char* method = *class_end != '\0' && class_end[1] != '\0' ? class_end + 2 : class_end + strlen(class_end);
    const char* method_end = method + strcspn(method, "}(");
    const char* sig_end = method_end;
    if (*method_end == '(')
        sig_end = method_end + strcspn(method_end, "}");
    if (sig_end[0] == '}' && sig_end[1] == '{')
        *next = sig_end + 2;

    // A pattern that could not be compiled counts as a mismatch. free_pattern accepts null, so it
    // can run before the result is tested.
    name_pattern* cp = compile_pattern(group, static_cast<int>(class_end - group));
    bool ok = cp != nullptr && class_name != nullptr && is_match(cp, class_name);
    free_pattern(cp);
    if (!ok)
        return false;
    name_pattern* mp = compile_pattern(method, static_cast<int>(method_end - method));
    ok = mp != nullptr && method_name != nullptr && is_match(mp, method_name);
    free_pattern(mp);
    if (!ok)
        return false;
    // The signature is compared character by character, with its '(' and return type and without
    // wildcards. A group that gives none accepts every overload of the method.
    if (*method_end == '(') {
        size_t n = static_cast<size_t>(sig_end - method_end);
        if (signature == nullptr || strlen(signature) != n || strncmp(signature, method_end, n) != 0)
            return false;
    }
    return true;
}

} // namespace

void jit_setup_compile_options(const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == ';')
            p++;
        if (*p == '\0')
            return;
        const char* start = p;
        // Only ':' ends a token here, so a filter stays part of it: "NINL{A}{m}" is compared with
        // its braces and does not equal the plain name "NINL". That keeps a filtered option out of
        // the global words.
        while (*p != '\0' && *p != ':')
            p++;
        size_t length = static_cast<size_t>(p - start);
        apply_token(option_names_word1, option_names_word1_count, start, length, &compile_option_flag);
        apply_token(option_names_word2, option_names_word2_count, start, length, &compile_option2_flag);
        apply_token(option_names_word3, option_names_word3_count, start, length, &compile_option3_flag);
        if (*p == ':')
            p++;
    }
}

// Tokens are not checked against the name tables: any non-empty one gets a node, and queryOption
// can ask for it. Names that occur again share one node, and a later filter replaces the earlier
// one.
void setCompileOptions(const char* text)
{
    if (text == nullptr)
        return;
    optionsSet = 1;
    const char* p = text;
    while (*p != '\0') {
        const char* start = p;
        while (*p != '\0' && *p != ':' && *p != '{')
            p++;
        size_t length = static_cast<size_t>(p - start);
        // An empty token gets no node. One arises after each filter that is followed by ':', since
        // p then stands on the ':' itself.
        option_node* node = length > 0 ? lookup_or_create(start, length) : nullptr;
        if (*p == '{') {
            optionFiltersSet = 1;
            const char* filter = p + 1;
            const char* q = filter;
            // A '}' followed by '{' only separates parts, so the scan runs on to the last brace of
            // the run. "NINL{A}{m(I)V}:X" stores "A}{m(I)V" and goes on at ":X". An unclosed
            // filter reaches to the end of the text.
            while (*q != '\0' && !(*q == '}' && q[1] != '{'))
                q++;
            if (node != nullptr) {
                char* copy = copy_string(filter, static_cast<size_t>(q - filter));
                if (copy != nullptr) {
                    node->filter = copy;
                    // The option stays off until activateOptions finds a method that the filter
                    // accepts.
                    node->active = 0;
                }
            }
            p = *q != '\0' ? q + 1 : q;
        } else if (*p == ':') {
            p++;
        }
    }
    // This runs after the whole text is parsed, so it holds wherever in the text the filter stood.
    for (const char* name : global_only_options) {
        option_node* n = lookup(name, strlen(name));
        if (n != nullptr) {
            n->filter = nullptr;
            n->active = 1;
        }
    }
}

void activateOptions(const char* class_name, const char* method_name, const char* signature)
{
    if (!optionFiltersSet)
        return;
    // Each filtered node is set anew, to 0 as well as to 1, so nothing carries over from the
    // previous method. The answers of queryOption hold until the next call, so this has to run
    // before jit_apply_method_options.
    for (option_node* bucket : option_table)
        for (option_node* n = bucket; n != nullptr; n = n->next)
            if (n->filter != nullptr)
                n->active = static_cast<u1>(process_filter(n->filter, class_name, method_name, signature));
}

int queryOption(const char* name)
{
    option_node* n = lookup(name, strlen(name));
    return n != nullptr ? n->active : 0;
}

void jit_apply_method_options(u4* word1, u4* word2, u4* word3)
{
    // The loop below still runs after this. As bits are only added, a word passed in with bits of
    // an earlier method would keep them.
    if (queryOption("NALL")) {
        *word1 |= OPT1_NALL;
        *word2 |= OPT2_NALL;
        *word3 = 0xFFFFFFFFu;
    }
    struct {
        const option_name* table;
        int count;
        u4* word;
    } const tables[] = {
        {option_names_word1, option_names_word1_count, word1},
        {option_names_word2, option_names_word2_count, word2},
        {option_names_word3, option_names_word3_count, word3},
    };
    for (const auto& t : tables)
        for (int i = 0; i < t.count; i++)
            if (t.table[i].per_method && queryOption(t.table[i].name))
                *t.word |= t.table[i].mask;
}

void jit_reset_method_options(void)
{
    // The nodes and strings stay allocated: the table never shrinks in
    // production, and tests only need a clean slate.
    memset(option_table, 0, sizeof(option_table));
    optionsSet = 0;
    optionFiltersSet = 0;
    // Marking the block and the arena as used up makes the next node and string start in fresh
    // memory. The three global option words are not cleared here.
    node_block_used = NODES_PER_BLOCK;
    arena_left = 0;
}

void spewOptions(FILE* stream, int global)
{
    if (stream == nullptr)
        return;
    fprintf(stream, "%s Options:\n", global ? "Global" : "Active");
    for (option_node* bucket : option_table) {
        for (option_node* n = bucket; n != nullptr; n = n->next) {
            // The global listing also shows filtered options that are off for the current method;
            // the other shows only what is active now.
            if (!(n->active || (global && n->filter != nullptr)))
                continue;
            fprintf(stream, "\t%s", n->name);
            // The stored filter lacks its outermost braces, so they are put back to give the form
            // in which it was written.
            if (global && n->filter != nullptr)
                fprintf(stream, "%c%s%c", '{', n->filter, '}');
            fprintf(stream, "\n");
        }
    }
}

int process_filter(const char* filter, const char* class_name, const char* method_name,
                   const char* signature)
{
    if (filter == nullptr || filter[0] == '\0')
        return 0;
    const char* group = filter;
    while (group != nullptr) {
        const char* next;
        // The groups are alternatives: the first that matches decides, and the filter fails only
        // when the chain of next pointers ends.
        if (group_matches(group, class_name, method_name, signature, &next))
            return 1;
        group = next;
    }
    return 0;
}

u4 hasher(const char* key, int length)
{
    static constexpr u4 T[17] = {0,          0x352B9D8F, 0x57A675BB, 0x3A8B24EB, 0x2E52202B,
                                 0x26B7E13A, 0x40DE49A3, 0x43E9D23F, 0x2095066A, 0x4367090B,
                                 0x59AD218B, 0x1DAC4FB6, 0x4E9EC3AB, 0x6EEF8BE9, 0x112D2940,
                                 0x45ED4CD3, 0x187BCE76};
    if (length <= 0)
        return 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    u4 sum = 0;
    int pos = 0;
    // The short chunk comes first, so all later ones are full: length 10 is read as 3 and 7 bytes,
    // length 7 as a single chunk. Short chunks are padded with zeros on the left.
    int first = (length - 1) % 7 + 1;
    for (int j = 0; pos < length; j++) {
        unsigned char b[7] = {0, 0, 0, 0, 0, 0, 0};
        int take = j == 0 ? first : 7;
        for (int i = 0; i < take; i++)
            b[7 - take + i] = k[pos + i];
        pos += take;
        // The 7 bytes are dealt out to two words: a takes the high half of b[0], sign-extended,
        // with b[1], b[3] and b[5]; c takes the low half with b[2], b[4] and b[6].
        u4 a = (static_cast<u4>(static_cast<s4>(static_cast<int8_t>(b[0])) >> 4) << 24)
               | (u4{b[1]} << 16) | (u4{b[3]} << 8) | b[5];
        u4 c = (u4{b[0] & 15u} << 24) | (u4{b[2]} << 16) | (u4{b[4]} << 8) | b[6];
        // The eight pairs of constants repeat every 8 chunks, that is every 56 bytes.
        int m = j % 8;
        a += T[2 * m + 1];
        c += T[2 * m + 2];
        u4 lo = (a & 0xFFFF) * (c & 0xFFFF);
        u4 mid = (a & 0xFFFF) * (c >> 16) + (c & 0xFFFF) * (a >> 16) + (lo >> 16);
        // This reduces a * c modulo 2^31 - 1 without 64-bit arithmetic: 2^31 leaves remainder 1,
        // so the bits above the low 31 are added back in at the bottom. With a = 0x10000 and c =
        // 0x8000 the product is 2^31, mid is 0x8000 and h becomes 1.
        u4 h = (lo & 0xFFFF) + ((mid & 0x7FFF) << 16) + (mid >> 15) + 2 * (a >> 16) * (c >> 16);
        if (h & 0x80000000u)
            h = (h & 0x7FFFFFFFu) + 1;
        sum += h;
        // The same folding after each addition brings the sum back to 31 bits before the next
        // chunk is added.
        if (sum & 0x80000000u)
            sum = (sum & 0x7FFFFFFFu) + 1;
    }
    return sum;
}

// Pieces shared by the two files of the long generators: the arithmetic
// (gen_long.cpp) and the compares (gen_long_cmp.cpp).  A long is a pair of
// int operands (low, high); an absent source high word means an int value,
// sign-extended.
#ifndef ORVA_CODEGEN_GEN_LONG_H
#define ORVA_CODEGEN_GEN_LONG_H

#include "codegen/glue/gen_arith.h"

struct lpair {
    int lo, hi;   // manager registers (-1: none)
};

// The frame slots of a long local, as displacements from esp at the
// current stack offset.
struct lmem {
    s4 lo, hi;
};

// ---- gen_long.cpp: operand access ------------------------------------------
bool long_imm(const reg_operand* lo);
// Constant words of a long (high word from the sign when absent).
void imm_words(codegen_context* cg, reg_operand* lo, reg_operand* hi, s4* wl, s4* wh);
// A long local that stays in its frame slots (*m: their displacements).
bool long_in_frame(codegen_context* cg, reg_operand* x, lmem* m);
// Releases both words of a long read from its frame slot.
void lmem_done(codegen_context* cg, reg_operand* x);
// Registers holding the long value for reading; release with lrelease.
lpair lread(codegen_context* cg, reg_operand* lo, reg_operand* hi, quadruple** slot, u4 excluded);
void lrelease(codegen_context* cg, reg_operand* lo, reg_operand* hi, lpair p);
// Whether the quadruple at def is `local = y & c` on longs with a constant c
// whose high word is 0.
bool masks_high_word_off(codegen_context* cg, quadruple** def, u4 local);

#endif // ORVA_CODEGEN_GEN_LONG_H

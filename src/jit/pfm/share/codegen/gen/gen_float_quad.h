// Pieces shared by the two files of the float and double quadruples: the
// operators, the three-way compare (gen_float_quad.cpp) and the moves and
// the int load (gen_fp_move.cpp).  Counter values name x87 model entries
// as in gen_fp.h.
#ifndef ORVA_CODEGEN_GEN_FLOAT_QUAD_H
#define ORVA_CODEGEN_GEN_FLOAT_QUAD_H

#include "codegen/glue/generators.h"

// Scheduling attribute of a load from a frame word (as the register
// manager's loads from locals).
constexpr u4 FRAME_LOAD_ATTR = 66, FRAME_STORE_ATTR = 67;

// ---- gen_float_quad.cpp: operand access ------------------------------------
// The counter value of the x87 top.
s4 fp_top1(codegen_context* cg);
// The same operand: one local, constant or operand-stack value.
bool same_operand(const reg_operand* a, const reg_operand* b);
// The operand's own entry, left on the top by get_top_fp86_oprnd, copied
// onto a new top entry (the own entry released); returns the copy's
// counter value (the top).
s4 copy_own_entry_to_top(codegen_context* cg);
// esp-relative displacement of an operand's own frame word.
s4 home_disp(codegen_context* cg, const reg_operand* op);
// The move d = x folded into the operation of the next quadruple, emitted
// here; answers true when it was.
bool move_takes_next_operation(codegen_context* cg, reg_operand* d, reg_operand* x);

#endif // ORVA_CODEGEN_GEN_FLOAT_QUAD_H

// Byte offsets of the entries of the x87 constant table (fconst_table in
// rt_raise.S, at rt_links.fconst_table) that generated code loads by absolute
// address; usable from assembly.
#ifndef ORVA_BASE_RT_FCONST_H
#define ORVA_BASE_RT_FCONST_H

#define FCONST_DOUBLE_ONE       20      // 1.0
// 80-bit 2^-15360 and 2^15360: a double product or quotient is computed on
// an operand scaled by the first and the result scaled back by the second,
// so that with 53-bit precision control a result in the double subnormal
// range is rounded once, where a double rounds it (the double exponent
// range lies 15360 below the extended one's bottom, 2^-16382).
#define FCONST_SUBNORMAL_DOWN   32
#define FCONST_SUBNORMAL_UP     48
#define FCONST_TABLE_SIZE       58

#endif  // ORVA_BASE_RT_FCONST_H

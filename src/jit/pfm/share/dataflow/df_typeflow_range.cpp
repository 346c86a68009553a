// Type flow over bytecode: the range arithmetic (see df_typeflow.cpp and
// df_typeflow.h).  Ranges are inclusive [lo, hi] over the int values, the
// empty range kept in one form; every operation is exact or widens, never
// narrows past what the operation can produce.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_typeflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "dataflow/loop_records.h"

namespace {

s4 clamp32(int64_t v) { return v < TF_MIN ? TF_MIN : v > TF_MAX ? TF_MAX : static_cast<s4>(v); }

} // namespace

// ---- range arithmetic ---------------------------------------------------------------------

tf_range tf_class_range(u4 cls)
{
    // Classes 8..12 share the ranges of 3..7, five lower: class 10 becomes 5 and yields [-128,
    // 127]. The clamping classes differ only in how a caller applies the range.
    if (cls >= 8 && cls <= 12)
        cls -= TFC_CLAMP;
    switch (cls) {
    case TFC_CHAR: return {0, 65535};
    case TFC_SHORT: return {-32768, 32767};
    case TFC_BYTE: return {-128, 127};
    case TFC_UBYTE: return {0, 255};
    case TFC_BOOL: return {0, 1};
    default: return TF_FULL_RANGE;
    }
}

// The 64-bit bounds let callers pass c - 1 or c + 1 without overflow: for c = TF_MIN, x < c
// arrives as hi = TF_MIN - 1 and gives the empty range. The casts lose nothing, since a non-empty
// result lies inside r.
tf_range tf_narrow(tf_range r, int64_t lo, int64_t hi)
{
    if (tf_empty(r))
        return TF_EMPTY_RANGE;
    int64_t l = lo > r.lo ? lo : r.lo;
    int64_t h = hi < r.hi ? hi : r.hi;
    if (l > h)
        return TF_EMPTY_RANGE;
    return {static_cast<s4>(l), static_cast<s4>(h)};
}

tf_range tf_add_const(tf_range r, int64_t k)
{
    if (tf_empty(r))
        return r;
    int64_t l = static_cast<int64_t>(r.lo) + k, h = static_cast<int64_t>(r.hi) + k;
    // A sum past either end wraps, so the values may split across both ends of the int range,
    // which one interval can't describe: [0, TF_MAX] plus 1 becomes full.
    if (l < TF_MIN || h > TF_MAX)
        return TF_FULL_RANGE;
    return {static_cast<s4>(l), static_cast<s4>(h)};
}

tf_range tf_join(tf_range a, tf_range b)
{
    if (tf_empty(a))
        return b;
    if (tf_empty(b))
        return a;
    // The result also covers any gap between the two: [0, 1] joined with [5, 6] gives [0, 6].
    return {a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi};
}

// Both ranges are narrowed in place, so earlier knowledge is kept; a side the comparison rules out
// becomes empty. With both at [0, 9], x < 4 leaves taken [0, 3] and out [4, 9].
void tf_refine_const(u1 cond, int64_t c, tf_range* taken, tf_range* out)
{
    switch (cond) {
    case TFCC_EQ:
    case TFCC_NE: {
        tf_range* same = cond == TFCC_EQ ? taken : out;
        tf_range* differ = cond == TFCC_EQ ? out : taken;
        *same = tf_narrow(*same, c, c);
        if (!tf_empty(*differ)) {
            // Only a bound equal to c can step inward; [c, c] becomes empty.
            int64_t lo = differ->lo, hi = differ->hi;
            if (lo == c)
                lo++;
            if (hi == c)
                hi--;
            *differ = tf_narrow(*differ, lo, hi);
        }
        return;
    }
    case TFCC_LT: *taken = tf_narrow(*taken, TF_MIN, c - 1); *out = tf_narrow(*out, c, TF_MAX); return;
    case TFCC_LE: *taken = tf_narrow(*taken, TF_MIN, c); *out = tf_narrow(*out, c + 1, TF_MAX); return;
    case TFCC_GT: *taken = tf_narrow(*taken, c + 1, TF_MAX); *out = tf_narrow(*out, TF_MIN, c); return;
    case TFCC_GE: *taken = tf_narrow(*taken, c, TF_MAX); *out = tf_narrow(*out, TF_MIN, c - 1); return;
    case TFCC_UGT:
        // For c >= 0, unsigned x <= c means x lies in [0, c]. The taken side holds values above c
        // and also the negatives, which is not one interval, so it stays unchanged.
        if (c >= 0)
            *out = tf_narrow(*out, 0, c);
        return;
    case TFCC_ULT:
        if (c >= 0)
            *taken = tf_narrow(*taken, 0, c - 1);
        return;
    default: return;
    }
}

// Only one bound of v limits each side, because the other operand may be any value in v. With x in
// [0, 100] and v in [10, 20], x < v gives taken [0, 19] and out [10, 100].
void tf_refine_range(u1 cond, tf_range v, tf_range* taken, tf_range* out)
{
    if (tf_empty(v))
        return;
    int64_t lo = v.lo, hi = v.hi;
    switch (cond) {
    // x < v: taken x <= hi - 1; fall-through x >= v >= lo.
    case TFCC_LT: *taken = tf_narrow(*taken, TF_MIN, hi - 1); *out = tf_narrow(*out, lo, TF_MAX); return;
    // x <= v: taken x <= hi; fall-through x > v >= lo, so x >= lo + 1.
    case TFCC_LE: *taken = tf_narrow(*taken, TF_MIN, hi); *out = tf_narrow(*out, lo + 1, TF_MAX); return;
    case TFCC_GT: *taken = tf_narrow(*taken, lo + 1, TF_MAX); *out = tf_narrow(*out, TF_MIN, hi); return;
    case TFCC_GE: *taken = tf_narrow(*taken, lo, TF_MAX); *out = tf_narrow(*out, TF_MIN, hi - 1); return;
    case TFCC_UGT:
        if (lo >= 0)
            *out = tf_narrow(*out, 0, hi);
        return;
    case TFCC_ULT:
        if (lo >= 0)
            *taken = tf_narrow(*taken, 0, hi - 1);
        return;
    // Equality and inequality end here too and narrow neither side.
    default: return;
    }
}

tf_range tf_widen_increment(tf_range r, s4 k)
{
    if (tf_empty(r) || k == 0)
        return r;
    // Jumps straight to the limit instead of growing by k on each round: [0, 9] with k = 1 becomes
    // [0, TF_MAX]. The sum is taken in 64 bits so that the wrap test can't itself overflow.
    if (k > 0)
        return static_cast<int64_t>(r.hi) + k > TF_MAX ? TF_FULL_RANGE : tf_range{r.lo, TF_MAX};
    return static_cast<int64_t>(r.lo) + k < TF_MIN ? TF_FULL_RANGE : tf_range{TF_MIN, r.hi};
}

tf_range tf_binop_range(u2 op, tf_range x, tf_range y, bool yconst)
{
    if (tf_empty(x) || tf_empty(y))
        return TF_FULL_RANGE;
    int64_t xl = x.lo, xh = x.hi, yl = y.lo, yh = y.hi;
    auto checked = [](int64_t l, int64_t h) -> tf_range {
        if (l < TF_MIN || h > TF_MAX)
            return TF_FULL_RANGE;
        return {static_cast<s4>(l), static_cast<s4>(h)};
    };
    switch (op) {
    case QOP_ADD: return checked(xl + yl, xh + yh);
    // The smallest difference pairs the low x with the high y: [0, 10] - [2, 3] gives [-3, 8].
    case QOP_SUB: return checked(xl - yh, xh - yl);
    case QOP_MAX: return {x.lo > y.lo ? x.lo : y.lo, x.hi > y.hi ? x.hi : y.hi};
    case QOP_MIN: return {x.lo < y.lo ? x.lo : y.lo, x.hi < y.hi ? x.hi : y.hi};
    case QOP_REM: {
        // |x % y| < |y| and the result takes x's sign; y = 0 raises.
        int64_t a = yl < 0 ? -yl : yl, b = yh < 0 ? -yh : yh;
        // The larger endpoint magnitude bounds |y|, so y in [-3, 5] gives mag 4. It is -1 only
        // when y is just 0, where no result exists.
        int64_t mag = (a > b ? a : b) - 1;
        if (mag < 0)
            return TF_FULL_RANGE;
        int64_t lo = xl >= 0 ? 0 : -mag, hi = xh <= 0 ? 0 : mag;
        // Nor is it larger in magnitude than x.
        if (xl >= 0 && xh < hi)
            hi = xh;
        if (xh <= 0 && xl > lo)
            lo = xl;
        return {clamp32(lo), clamp32(hi)};
    }
    case QOP_AND:
        if (yconst) {
            s4 c = y.lo;
            // A negative c keeps the sign bit of x, so the result may be negative only if x may
            // be. Its largest non-negative result is c without the sign bit.
            if (c < 0)
                return x.lo >= 0 ? tf_range{0, c & TF_MAX} : tf_range{TF_MIN, c & TF_MAX};
            // x & c lies in [0, c], and in [0, x.hi] when x is not negative.
            return {0, x.lo >= 0 && x.hi < c ? x.hi : c};
        }
        if (x.lo >= 0 && y.lo >= 0)
            return {0, x.hi < y.hi ? x.hi : y.hi};
        return TF_FULL_RANGE;
    case QOP_SHR:
        if (yconst) {
            // Only the low five bits of the count matter, so 33 shifts by 1. The shift preserves
            // order, so shifting both bounds gives the exact ends.
            u4 s = static_cast<u4>(y.lo) & 31;
            return {static_cast<s4>(xl >> s), static_cast<s4>(xh >> s)};
        }
        return TF_FULL_RANGE;
    case QOP_USHR:
        if (yconst) {
            u4 s = static_cast<u4>(y.lo) & 31;
            if (x.lo >= 0)
                return {static_cast<s4>(xl >> s), static_cast<s4>(xh >> s)};
            // A non-zero count clears the sign bit even for negative x: s = 24 gives [0, 255]. A
            // count of 0 leaves negative values as they are, so this bound would not hold.
            if (s > 0)
                return {0, static_cast<s4>(0xFFFFFFFFu >> s)};
        }
        return TF_FULL_RANGE;
    default: return TF_FULL_RANGE;
    }
}


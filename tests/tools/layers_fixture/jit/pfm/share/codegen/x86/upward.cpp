// An encoder that reaches up into the generators: the check must fail.
#include "codegen/gen/gen_fp.h"

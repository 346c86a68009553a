// Glue and generators hold distinct ranks: the glue reading a generator header is upward.
#include "codegen/gen/gen_fp.h"

// Running code generation under a give-up target: the tests of the checking
// mode and of the paths that abandon a method read the reason back.
#ifndef ORVA_TESTS_CG_GIVE_UP_H
#define ORVA_TESTS_CG_GIVE_UP_H

#include <setjmp.h>
#include <string>

#include "codegen/codegen.h"

// Runs `body`; answers the reason the code generation was given up with
// ("?" when it gave none), or "" when it ran through.
template <typename Body>
std::string give_up_reason(Body body)
{
    sigjmp_buf target;
    sigjmp_buf* previous = cg_set_give_up_target(&target);
    std::string reason;
    if (sigsetjmp(target, 0) == 0)
        body();
    else
        reason = cg_missing_service != nullptr ? cg_missing_service : "?";
    cg_set_give_up_target(previous);
    return reason;
}

#endif

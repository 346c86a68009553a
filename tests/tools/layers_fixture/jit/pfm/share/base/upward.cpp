// The base reaching up into the orchestration it stands under: the check must fail.
#include "driver/driver.h"

// The record `rt_links` (base/rt_links.h).  On its own, beside the record
// `vm`, so that unit tests which link only part of the compiler link it too
// and fill it with their fakes.
#include "base/rt_links.h"

constinit rt_link_record rt_links;

// Load-time objects of synth_m2g: the fatal-error handlers (when the
// process asks for them) and the library's memory tag. Its other
// registrations live with the units they belong to.
#include "mem/mem.h"
#include "synth_startup_sys.h"

namespace {

// Before every other static object of the library.
__attribute__((init_priority(101))) const synth_startup::FATAL_HANDLERS s_fatal_handlers;

MEM_INITIALIZER s_mem_initializer("M2G");

}  // namespace

/*
 * Holds three independent pieces of process state: the current manager, the naming choice and a
 * bit mask of reasons against parallel synthesis. The free functions read and write the last two
 * directly, and nothing here takes a lock, so threads that share this state must order their own
 * access.
 */
#include "sutil/sutil_compiler_state.h"

#include <cstdint>

namespace {
std::shared_ptr<SUTIL_FIB_MANAGER>& fib_manager() {
    static std::shared_ptr<SUTIL_FIB_MANAGER> manager;
    return manager;
}
SUTIL_NAMING_FUNCTION s_naming_function = SUTIL_NAMING_FUNCTION::DEFAULT;
uint32_t s_parallel_disabled = 0;
// Reason 3 gives 1u << 3 = 8. A reason outside 0 to 31 gives 0, which keeps the shift defined and
// makes setting or clearing it change nothing.
uint32_t reason_bit(int reason) { return reason >= 0 && reason < 32 ? 1u << reason : 0u; }
}  // namespace

std::shared_ptr<SUTIL_FIB_MANAGER> SUTIL_FIB_MANAGER::get_instance() {
    if (!fib_manager()) fib_manager() = std::make_shared<SUTIL_FIB_MANAGER>();
    return fib_manager();
}

std::shared_ptr<SUTIL_FIB_MANAGER> SUTIL_FIB_MANAGER::create_new_instance(int) {
    // Holders of the former manager keep it alive through their shared_ptr, but what they set
    // there no longer reaches get_instance().
    fib_manager() = std::make_shared<SUTIL_FIB_MANAGER>();
    return fib_manager();
}

bool sutil_name_function_status_is_default() { return s_naming_function == SUTIL_NAMING_FUNCTION::DEFAULT; }
void sutil_set_syn_id_sgate_naming_function() { s_naming_function = SUTIL_NAMING_FUNCTION::SYN_ID; }
SUTIL_NAMING_FUNCTION sutil_get_naming_function() { return s_naming_function; }
void sutil_reset_naming_function() { s_naming_function = SUTIL_NAMING_FUNCTION::DEFAULT; }

void sutil_disable_parallel_synthesis(int reason) { s_parallel_disabled |= reason_bit(reason); }
// Other reasons stay: with 2 and 3 set the mask is 12, and clearing 3 leaves 4, so parallel
// synthesis is still off.
void sutil_clear_disable_flag(int reason) { s_parallel_disabled &= ~reason_bit(reason); }
bool sutil_is_parallel_synthesis_disabled() { return s_parallel_disabled != 0; }
bool sutil_is_parallel_synthesis_disabled_for(int reason) { return (s_parallel_disabled & reason_bit(reason)) != 0; }
void sutil_reset_parallel_synthesis_flags() { s_parallel_disabled = 0; }

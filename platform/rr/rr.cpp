/*
 * Keeps three process-wide values behind static methods: the recompile snapshot, the facade
 * pointer and the supported flag. The map and old-names queries answer with constants and look at
 * none of them.
 */
#include "rr/rr.h"

#include "tarn_enum_sys.h"

namespace {
std::string& recompile_snapshot() {
    static std::string s;
    return s;
}
CMP_FACADE*& facade_slot() {
    static CMP_FACADE* f = nullptr;
    return f;
}
}  // namespace

bool RAPID_RECOMPILE_OP::parse_recompile_argument(const std::string& snapshot) {
    // Checked before the assignment, so a refused name leaves the snapshot recorded earlier in
    // place; it is empty until one is accepted.
    if (!TARN_SNAPSHOT::from_string(snapshot)) return false;
    recompile_snapshot() = snapshot;
    return true;
}

const std::string& RAPID_RECOMPILE_OP::get_recompile_snapshot() { return recompile_snapshot(); }

void RAPID_RECOMPILE_ASSIGNMENT_MANAGER::set_facade(CMP_FACADE* facade) { facade_slot() = facade; }
CMP_FACADE* RAPID_RECOMPILE_ASSIGNMENT_MANAGER::get_facade() { return facade_slot(); }
bool RAPID_RECOMPILE_ASSIGNMENT_MANAGER::skip_rapid_recompile_map() { return false; }
HDB_NAMESPACE* RAPID_RECOMPILE_ASSIGNMENT_MANAGER::get_old_cap_inst() { return nullptr; }

namespace {
bool g_rapid_recompile_supported = false;
}
bool NIBB_RR_STATE_MANAGER::is_rapid_recompile_supported() { return g_rapid_recompile_supported; }
void NIBB_RR_STATE_MANAGER::set_rapid_recompile_supported(bool on) { g_rapid_recompile_supported = on; }

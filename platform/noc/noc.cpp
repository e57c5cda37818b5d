/*
 * Keeps a mutex-guarded, process-wide list of the stage names for which a simulation file was
 * requested.
 */
#include "noc/noc.h"

#include <mutex>

namespace {

std::mutex& requests_mutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& requests() {
    static std::vector<std::string> r;
    return r;
}

// No device family of this build carries a network on chip.
bool design_has_noc() { return false; }

}  // namespace

namespace NCT {

void create_noc_sim_sv_file(std::string_view stage_name) {
    {
        // The inner block frees the mutex before the device test, so only the append is locked.
        std::lock_guard<std::mutex> lock(requests_mutex());
        requests().emplace_back(stage_name);
    }
    if (!design_has_noc()) return;
}

std::vector<std::string> get_requested_stages() {
    std::lock_guard<std::mutex> lock(requests_mutex());
    // The copy is made while the lock is held.
    return requests();
}

void clear_requests() {
    std::lock_guard<std::mutex> lock(requests_mutex());
    requests().clear();
}

}  // namespace NCT

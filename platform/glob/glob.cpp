/*
 * Holds process-wide state in atomics: the two host callbacks, the fatal-handler switch, which is
 * settled on first query unless the host set it earlier, and the termination record.
 */
#include "glob/glob.h"

#include <cstdlib>
#include <cstring>

std::atomic<MAIN_SEH_CALLBACK> main_seh_callback{nullptr};
std::atomic<MAIN_TERMINATOR_CALLBACK> main_terminator_callback{nullptr};

namespace {

// -1: not decided yet; 0 / 1 afterwards. Constant-initialised, so it is
// valid before any static constructor runs.
std::atomic<int> eh_enabled{-1};
std::atomic<bool> terminate_requested{false};

}  // namespace

bool main_eh_enabled() {
    int v = eh_enabled.load();
    if (v >= 0) return v != 0;
    const char* env = std::getenv("TORVANE_ENABLE_FATAL_HANDLERS");
    int decided = (env && (std::strcmp(env, "1") == 0 || std::strcmp(env, "on") == 0 ||
                           std::strcmp(env, "true") == 0)) ? 1 : 0;
    // The exchange succeeds only while the switch is still undecided, so a concurrent
    // main_set_eh_enabled wins over the environment; the reload returns whichever value was
    // stored.
    int expected = -1;
    eh_enabled.compare_exchange_strong(expected, decided);
    return eh_enabled.load() != 0;
}

void main_set_eh_enabled(bool on) { eh_enabled.store(on ? 1 : 0); }

bool main_terminate_called(bool record) {
    if (!record) return terminate_requested.load();
    // The exchange makes one caller alone see false, even when threads race.
    return terminate_requested.exchange(true);
}

void main_reset_terminate_called() { terminate_requested.store(false); }

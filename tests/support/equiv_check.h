// scripts/equiv-check, for unit tests that compare a netlist with its
// source. Callers skip first with TORVANE_REQUIRE_EQUIV_CHECK() when the
// programs it runs are missing.
#pragma once

#include <string>
#include <vector>

#include "ipc/ipc.h"

namespace torvane_test {

// Runs the checker with the arguments ("--gold", file, "--gate", file,
// "--top", name, ...); "" when it finds the two equivalent, else what it
// printed. The checker picks its method unless the arguments name one.
inline std::string equiv_check(const std::vector<std::string>& args, int time_limit_seconds = 900) {
    std::vector<std::string> argv = {TORVANE_EQUIV_CHECK};
    argv.insert(argv.end(), args.begin(), args.end());
    IPC_COMMAND cmd(argv);
    cmd.set_time_limit(time_limit_seconds);
    IPC_RESULT r = cmd.run();
    if (r.ok()) return {};
    return (r.timed_out ? "timed out\n" : "") + r.error + r.out + r.err;
}

}  // namespace torvane_test

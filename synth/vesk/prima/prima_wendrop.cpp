// The Wendrop self-test: a fixed 16-step test bench whose outcome table the
// mapper prints before and after mapping.
#include <iostream>

#include "prima/prima.h"
#include "stage/vesk_utils.h"

namespace {

// Drives the top module's named inputs with fixed 16-step bit patterns, simulates the leaf
// instances with PRISM_ENGINE and prints the outcomes to standard output.
struct WENDROP_STIMULUS {
    const char* port;
    const char* bits;
};

const WENDROP_STIMULUS k_wendrop_stimuli[] = {
    {"clk1", "0101 0101 0101 0101"},   {"clk2", "0101 0101 0101 0101"}, {"reset", "0000 0000 0000 0000"},
    {"enable", "1111 1111 1111 1111"}, {"accel", "0011 0011 0011 0011"}, {"dir[0]", "0011 0011 0011 0011"},
    {"dir[1]", "0101 0101 0101 0101"},
};

}  // namespace

void prima_run_wendrop(DDM_DB& db, DDM_MODULE* top) {
    DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
    // The 16 steps must agree with the 16 digits in each stimulus string.
    PRISM_ENGINE engine(adapter, PRIMA_SETTINGS{PRIMA_DEVICE_FAMILY, 0, 6}, 16);
    for (const WENDROP_STIMULUS& s : k_wendrop_stimuli) {
        const DDM_PORT* port = adapter.iport(top, s.port);
        // The bench fits only a top module with these port names; a missing one is an internal
        // error, raised before the run.
        if (!port) VESK_INTERNAL_ERROR(vesk_safe_sprintf("Wendrop test bench: the top module has no port %s", s.port));
        engine.set_stimulus(port, s.bits);
    }
    engine.run(top, prima_leaf_instances(db));
    engine.print_outcomes(std::cout, top);
}

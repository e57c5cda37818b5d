// Sweeps a design model built from Verilog and writes the result:
//   sweep_harness --mode N --top NAME [--json FILE] [-o OUT.v] SOURCES...
// Prints one line "mode N: instances B -> A (removed R), nets B -> A,
// modules B -> A". The JSON netlist the model was built from is kept in
// FILE when asked, so other tools can work on the same design.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "msg/msg.h"
#include "nlutil_sweep.h"

namespace {
struct COUNTS {
    unsigned instances = 0, nets = 0, modules = 0;
};
// Primitive instances and nets of the design's user modules.
COUNTS count(const DDM_DB& db) {
    COUNTS c;
    for (DDM_MODULE* m : db.iter_modules()) {
        if (!m->is_hierarchy()) continue;
        ++c.modules;
        c.nets += static_cast<unsigned>(m->num_nets());
        for (DDM_INSTANCE* i : m->iter_instances()) c.instances += !i->get_module()->is_hierarchy();
    }
    return c;
}
}  // namespace

int main(int argc, char** argv) {
    int mode = 2;
    std::string top, json, out;
    std::vector<std::string> sources;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--mode" && k + 1 < argc) mode = std::atoi(argv[++k]);
        else if (a == "--top" && k + 1 < argc) top = argv[++k];
        else if (a == "--json" && k + 1 < argc) json = argv[++k];
        else if (a == "-o" && k + 1 < argc) out = argv[++k];
        else sources.push_back(a);
    }
    if (top.empty() || sources.empty() || mode < 0 || mode > 4) {
        std::fprintf(stderr, "usage: sweep_harness --mode 0..4 --top NAME [--json FILE] [-o OUT.v] SOURCES...\n");
        return 2;
    }
    msg_set_initialized(true);
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = top;
    std::string json_path = json.empty() ? "/tmp/sweep_harness_" + std::to_string(getpid()) + ".json" : json;
    if (!ddm_yosys_write_json(sources, options, json_path, &error)) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return 1;
    }
    auto db = ddm_load_yosys_json_file(json_path, top, &error);
    if (json.empty()) std::remove(json_path.c_str());
    if (!db) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return 1;
    }
    DMS_DESIGN_HANDLE handle(db.get());
    COUNTS before = count(*db);
    bool changed = nlutil_sweep(handle, static_cast<NLUTIL_SWEEP_MODE>(mode), false);
    COUNTS after = count(*db);
    std::printf("mode %d: instances %u -> %u (removed %u), nets %u -> %u, modules %u -> %u, iterations %u, changed %d\n",
                mode, before.instances, after.instances, before.instances - after.instances, before.nets, after.nets,
                before.modules, after.modules, nlutil_last_sweep_counts().iterations, changed ? 1 : 0);
    if (!out.empty() && !ddm_write_verilog_file(*db, out, &error)) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Packs a design as a partition database file, as a project that compiled
// it would hand it on: lomb_archive OUT TOP FILE... elaborates TOP from the
// Verilog files into the design model and writes OUT.
#include <cstdio>
#include <string>
#include <vector>

#include "dtu/dtu.h"
#include "hdl/ddm_yosys_json.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: lomb_archive OUT TOP FILE...\n");
        return 2;
    }
    DDM_YOSYS_OPTIONS options;
    options.top = argv[2];
    std::string error;
    std::unique_ptr<DDM_DB> db = ddm_load_verilog(std::vector<std::string>(argv + 3, argv + argc), options, &error);
    if (!db || !dtu_write_lomb_archive(*db, argv[1], &error)) {
        std::fprintf(stderr, "lomb_archive: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

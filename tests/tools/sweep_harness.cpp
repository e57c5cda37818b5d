// Sweeps a design model built from Verilog and writes the result:
//   sweep_harness --mode N --top NAME [--json FILE] [-o OUT.v]
//                 [--record --run-dir DIR [--parallel] [--batch N]] SOURCES...
// Prints one line "mode N: instances B -> A (removed R), nets B -> A,
// modules B -> A". The JSON netlist the model was built from is kept in
// FILE when asked, so other tools can work on the same design. With
// --record the sweep keeps swept records and writes them to the records
// database in DIR (by the writer thread with --parallel, in batches of more
// than N records with --batch); the harness then
// checks that every record's path names an object of the design as it was
// before the sweep and prints "records: N, paths checked, sane".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "msg/msg.h"
#include "cfg/cfg.h"
#include "nlutil_sweep.h"
#include "nlutil_swept_rec.h"
#include "sqdb/sqdb.h"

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
// Whether the '|'-joined path names an object of the design below top: the
// leading names are instances, the last a net, port or instance of the
// module reached, or "instance|inst port" for a port of a primitive.
bool names_object(const DDM_MODULE* top, const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t bar = path.find('|', start);
        parts.push_back(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    const DDM_MODULE* m = top;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& name = parts[k];
        const bool last = k + 1 == parts.size();
        if (last && (m->find_net(name) || m->find_port(name) || m->find_instance(name))) return true;
        DDM_INSTANCE* inst = m->find_instance(name);
        if (!inst) return false;
        if (k + 2 == parts.size() && inst->find_inst_port(parts[k + 1])) return true;
        if (last) return true;
        m = inst->get_module();
    }
    return false;
}

// Checks the records database against the design before the sweep; the
// number of records, or -1 (with the reason printed).
long long check_records(const std::string& path, const DDM_MODULE* top) {
    std::string error;
    auto db = sqdb_open(path, SQDB_MODE::READ_ONLY, &error);
    if (!db) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return -1;
    }
    SQLite::Statement q(*db,
                        "SELECT SWEEP_RECORD.RECORD_ID, H.STRING, O.STRING FROM SWEEP_RECORD LEFT JOIN STRING_TABLE H "
                        "ON H.ID = SWEEP_RECORD.HPATH LEFT JOIN STRING_TABLE O ON O.ID = SWEEP_RECORD.OBJECT_NAME");
    long long n = 0;
    while (q.executeStep()) {
        ++n;
        std::string hpath = q.getColumn(1).getText(""), object = q.getColumn(2).getText("");
        if (hpath == "top-level") hpath.clear();
        const std::string full = hpath.empty() ? object : object.empty() ? hpath : hpath + "|" + object;
        if (!names_object(top, full)) {
            std::fprintf(stderr, "sweep_harness: record %lld names no object of the design: %s\n",
                         static_cast<long long>(q.getColumn(0).getInt64()), full.c_str());
            return -1;
        }
    }
    return n;
}
}  // namespace

int main(int argc, char** argv) {
    int mode = 2;
    std::string top, json, out, run_dir, batch;
    bool record = false, parallel = false;
    std::vector<std::string> sources;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--mode" && k + 1 < argc) mode = std::atoi(argv[++k]);
        else if (a == "--top" && k + 1 < argc) top = argv[++k];
        else if (a == "--json" && k + 1 < argc) json = argv[++k];
        else if (a == "-o" && k + 1 < argc) out = argv[++k];
        else if (a == "--record") record = true;
        else if (a == "--parallel") parallel = true;
        else if (a == "--batch" && k + 1 < argc) batch = argv[++k];
        else if (a == "--run-dir" && k + 1 < argc) run_dir = argv[++k];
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
    // A design already read into a JSON netlist (a source ending in .json)
    // is loaded as it is.
    const bool given_json = sources.size() == 1 && sources[0].size() > 5 &&
                            sources[0].compare(sources[0].size() - 5, 5, ".json") == 0;
    std::string json_path = given_json      ? sources[0]
                            : json.empty() ? (std::filesystem::temp_directory_path() / ("sweep_harness_" + std::to_string(getpid()) + ".json")).string()
                                           : json;
    if (!given_json && !ddm_yosys_write_json(sources, options, json_path, &error)) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return 1;
    }
    auto db = ddm_load_yosys_json_file(json_path, top, &error);
    // The design as it was, for the check of the records' paths.
    auto source = record ? ddm_load_yosys_json_file(json_path, top, &error) : nullptr;
    if (json.empty() && !given_json) std::remove(json_path.c_str());
    if (!db) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return 1;
    }
    DMS_DESIGN_HANDLE handle(db.get());
    COUNTS before = count(*db);
    if (record) {
        if (run_dir.empty()) {
            std::fprintf(stderr, "sweep_harness: --record needs --run-dir\n");
            return 2;
        }
        cfg_set_on("nlutil_write_sql_records");
        if (parallel) cfg_set_on("nlutil_write_sql_parallel");
        if (!batch.empty()) cfg_set_value("nlutil_swept_record_writing_threshold", batch);
        nlutil_set_sweep_records_run_folder(handle, run_dir);
    }
    bool changed = nlutil_sweep(handle, static_cast<NLUTIL_SWEEP_MODE>(mode), record);
    COUNTS after = count(*db);
    std::printf("mode %d: instances %u -> %u (removed %u), nets %u -> %u, modules %u -> %u, iterations %u, changed %d\n",
                mode, before.instances, after.instances, before.instances - after.instances, before.nets, after.nets,
                before.modules, after.modules, nlutil_last_sweep_counts().iterations, changed ? 1 : 0);
    if (record) {
        // The related-record check ends the run with an internal error
        // unless the records are sane.
        long long n = check_records(nlutil_sweep_records_path(run_dir), source->get_top_module());
        if (n < 0) return 1;
        std::printf("records: %lld, paths checked, sane\n", n);
    }
    if (!out.empty() && !ddm_write_verilog_file(*db, out, &error)) {
        std::fprintf(stderr, "sweep_harness: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

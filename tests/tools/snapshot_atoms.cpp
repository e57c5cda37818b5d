// snapshot_atoms TV_DB PARTITION MODULE OUT.v: reads the latest finished
// "synthesized" snapshot of a partition from a design database (its names,
// then its atom netlist, which resolves its names in them) and writes the
// atom netlist as Verilog, as synthesis writes it. The end-to-end tests use
// it to check, in a process of its own, that a saved design reads back as
// the netlist synthesis made.
#include <filesystem>
#include <iostream>
#include <string>

#include "atom/atom.h"
#include "engines/engines.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "tarn/tarn.h"

namespace fs = std::filesystem;

namespace {

LOMB_PATH model_path(const std::string& partition, int iteration, const std::string& model) {
    LOMB_PATH p;
    p.set_location("tv", "work", partition, "1");
    p.set_field(LOMB_PATH::SNAPSHOT, "synthesized");
    p.set_iteration(iteration);
    p.set_field(LOMB_PATH::MODEL, model);
    return p;
}

// The highest iteration whose state.meta was written (a finished save).
int latest_iteration(const fs::path& snapshot_dir) {
    int latest = -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(snapshot_dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::exists(e.path() / "state.meta")) latest = std::max(latest, std::stoi(name));
    }
    return latest;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: snapshot_atoms TV_DB PARTITION MODULE OUT.v\n";
        return 2;
    }
    const std::string db_dir = argv[1], partition = argv[2], module = argv[3], out = argv[4];
    // Folder names are the path fields as the database encodes them ("" is "_", "a/b" is "a%2Fb").
    const int iteration =
        latest_iteration(fs::path(db_dir) / "tv" / "work" / lomb_encode_field(partition) / "1" / "synthesized");
    if (iteration < 0) {
        std::cerr << "no finished synthesized snapshot of " << partition << " in " << db_dir << "\n";
        return 1;
    }
    LOMB_SERVICE db(db_dir);
    tarn_register_standard_model_handlers(db);
    std::string error;
    LOMB_LOAD_CONTEXT ctx;
    std::unique_ptr<LOMB_MODEL> names = db.load_model(model_path(partition, iteration, "names"), &error, ctx);
    auto* hdb = names ? lomb_model_cast<HDB_MODEL>(names.get()) : nullptr;
    if (hdb == nullptr) {
        std::cerr << "cannot read the names: " << error << "\n";
        return 1;
    }
    ctx.ns = hdb->get_namespace();
    std::unique_ptr<LOMB_MODEL> netlist = db.load_model(model_path(partition, iteration, "netlist"), &error, ctx);
    auto* atoms = netlist ? lomb_model_cast<CDB_ATOM_LOMB_MODEL>(netlist.get()) : nullptr;
    if (atoms == nullptr || atoms->get_atom_netlist() == nullptr) {
        std::cerr << "cannot read the atom netlist: " << error << "\n";
        return 1;
    }
    if (!engines_write_atom_verilog_file(*atoms->get_atom_netlist(), module, out, &error)) {
        std::cerr << "cannot write " << out << ": " << error << "\n";
        return 1;
    }
    return 0;
}

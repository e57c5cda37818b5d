// The report_rtl_stats command: how many nodes of each type a partition's
// stored gate netlist holds (or, without one, how many atoms of each type
// its atom netlist holds), as JSON on the console, in a file, or both.
#include "tcl/vesk_tcl_stats.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "rusk/rusk_hash.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_json.h"
#include "tcl/vesk_tcl_stage.h"
#include "vesk_rtl_stage.h"

namespace {

// The user-visible name of an atom type.
std::string atom_type_user_name(CDB_ATOM_TYPE type) {
    // A type without a kind name is shown by its number, for example "ATOM_TYPE_7", which keeps
    // different nameless types apart in the output.
    const char* kind = cdb_atom_kind_name(type);
    return kind ? kind : "ATOM_TYPE_" + std::to_string(type);
}

// Members are added in the table's iteration order. name_of must give each key its own name,
// because set() replaces the value of a name already there and does not add to it.
template <typename KEY, typename NAME_OF>
void set_counts(const RUSK_HASH<KEY, uint32_t>& counts, NAME_OF name_of, VESK_STATS_OBJECT& stats) {
    for (const auto& [key, count] : counts) stats.set(name_of(key), count);
}

// Writes the text to the file, replacing it; false when it cannot.
bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Closing flushes what is still buffered, so the stream state is only tested afterwards; a
    // write that fails at the flush, as on a full disk, would otherwise be reported as a success.
    out.close();
    return !out.fail();
}

}  // namespace

// A linear search is enough for one entry per type. A replaced member keeps its place, so the
// order stays that of first insertion.
void VESK_STATS_OBJECT::set(const std::string& name, double value) {
    for (auto& member : m_members) {
        if (member.first != name) continue;
        member.second = value;
        return;
    }
    m_members.emplace_back(name, value);
}

std::string VESK_STATS_OBJECT::write() const {
    // The ordered variant keeps the members in insertion order, where the default nlohmann::json
    // object would sort them by name.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : m_members) object[name] = value;
    return vesk_json_write(object);
}

void write_sgate_netlist_stats(const CDB_SGATE_NETLIST& netlist, VESK_STATS_OBJECT& stats) {
    RUSK_HASH<std::string, uint32_t> counts;
    // The node list may have empty slots, which are not counted. Three nodes of one type and a
    // null entry give a single member with the value 3.
    for (const CDB_SGATE_NODE* node : netlist.nodes())
        if (node != nullptr) ++counts[node->get_string_type_name()];
    set_counts(counts, [](const std::string& name) { return name; }, stats);
}

void write_atom_netlist_stats(const CDB_ATOM_NETLIST& netlist, VESK_STATS_OBJECT& stats) {
    RUSK_HASH<CDB_ATOM_TYPE, uint32_t> counts;
    // Counting is done by type, and names are only looked up afterwards, once for each type found
    // rather than once for each atom.
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_BLACKBOX))
        if (atom != nullptr) ++counts[atom->get_atom_type()];
    set_counts(counts, atom_type_user_name, stats);
}

int vesk_tcl_report_rtl_stats(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_report_rtl_stats_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const char* partition_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION);
    const char* filename_option = args.get_one_arg_option(VESK_AUTO_ARGUMENT_FILENAME);
    const bool to_stdout = args.get_no_arg_option(VESK_AUTO_ARGUMENT_STDOUT);
    if (partition_name == nullptr) VESK_INTERNAL_ERROR("partition_value");
    // The command needs at least one destination, a file or the console. Having neither is treated
    // as an internal error, like a missing partition, and not as a user error.
    if (filename_option == nullptr && !to_stdout) VESK_INTERNAL_ERROR("filename_value");
    const std::string filename = filename_option ? filename_option : "";
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_PARTITION* partition = vesk_tcl_find_partition(interp, *stage, partition_name);
    if (partition == nullptr) return TCL_ERROR;
    VESK_STATS_OBJECT stats;
    const CDB_SGATE_LOMB_MODEL* sgate_model = stage->get_sgate_model_for_partition(*partition);
    const auto* atom_model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
    // The gate model decides which branch runs: once there is one, the atom netlist is not
    // consulted, even if the gate model holds no netlist. When nothing is counted the statistics
    // stay empty and the command goes on to write "{}".
    if (sgate_model != nullptr) {
        if (const CDB_SGATE_NETLIST* netlist = sgate_model->get_sgate_netlist()) write_sgate_netlist_stats(*netlist, stats);
    } else if (atom_model != nullptr && atom_model->get_atom_netlist() != nullptr) {
        write_atom_netlist_stats(*atom_model->get_atom_netlist(), stats);
    }
    const std::string text = stats.write();
    // The console output comes before the file is tried, so with both requested the statistics are
    // still shown when the file cannot be written.
    if (to_stdout) atcl_print_msg_impl("%s\n", text.c_str());
    if (!filename.empty() && !write_file(filename, text)) {
        atcl_error_msg_impl(interp, "ERROR: Can't create or overwrite file: %s.", filename.c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

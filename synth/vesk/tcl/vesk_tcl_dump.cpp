// The dump_rtl_design command: one partition of the current design written
// to a file for debugging and comparison: its hierarchy names as JSON, its
// atom netlist, or its gate netlist as a node listing or a Verilog netlist.
// The design is not changed.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "atom/atom.h"
#include "cut/cut_atom_dumper.h"
#include "hdb/hdb.h"
#include "lomb/lomb.h"
#include "nmgr/nmgr.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist_dumps.h"
#include "tarn/tarn.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_json.h"
#include "tcl/vesk_tcl_stage.h"
#include "vesk_exe_interface.h"
#include "vesk_rtl_stage.h"

namespace {

// The JSON document of the partition's names ("{}" without them).
int dump_names(Tcl_Interp* interp, const HDB_NAMESPACE* names, const std::string& file) {
    // Building the whole document before the file is opened means an existing file is not
    // truncated until its replacement text can be written.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    vesk_json_dump_hdb(names, document);
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    if (!out) {
        atcl_error_msg_impl(interp, "ERROR: Can't create or overwrite file: %s.", file.c_str());
        return TCL_ERROR;
    }
    out << vesk_json_write(document);
    // Output is buffered, so a full disk may only show up at the flush or close. Both record a
    // failure in the stream state, which is why the state is tested after the close and not after
    // the insertion.
    out.flush();
    out.close();
    if (out.fail()) {
        atcl_error_msg_impl(interp, "ERROR: Can't write file: %s.", file.c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

// The atom dump needs the compiler set up for the partition's names, and
// the chip database entry holds the atom netlist while it is written.
int dump_atoms(Tcl_Interp* interp, HDB_NAMESPACE* names, CDB_ATOM_NETLIST& atoms, const std::string& file) {
    // Tested before anything is set up, so this early return has nothing to undo.
    if (names == nullptr) {
        atcl_error_msg_impl(interp, "ERROR: The partition has no hierarchy names to dump its atom netlist with");
        return TCL_ERROR;
    }
    VESK_EXE_INTERFACE* exe = SYNTH::VESK::vesk_get_exe_interface();
    // The entry may be null when there is no executable interface; the dump still runs, and both
    // set_atom_netlist calls are skipped.
    CDB_CHIP_DB_ENTRY* entry = exe != nullptr ? exe->get_chip_db_entry() : nullptr;
    // Created before the dumper and released after it, so the compiler setup for these names
    // covers the dumper's whole life.
    auto legacy = std::make_unique<VESK_LEGACY_COMPILER_INTERFACE>(names, false);
    if (entry != nullptr) entry->set_atom_netlist(&atoms);
    auto dumper = std::make_unique<CUT_ATOM_DUMPER>(entry);
    std::string error;
    const bool written = dumper->dump_atom_netlist(file, &atoms, true, true, &error);
    // The entry holds only a plain pointer to a netlist this function does not own. It is cleared
    // before the result is looked at, so success and failure both leave the entry without it.
    if (entry != nullptr) entry->set_atom_netlist(nullptr);
    dumper.reset();
    legacy.reset();
    if (written) return TCL_OK;
    atcl_error_msg_impl(interp, "ERROR: Can't write the atom netlist to %s: %s", file.c_str(), error.c_str());
    return TCL_ERROR;
}

// Uses C stdio because sutil_print_nodes prints to a FILE*. The handler has already ruled out a
// null netlist.
int dump_node_listing(Tcl_Interp* interp, const CDB_SGATE_NETLIST& netlist, const std::string& file) {
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        atcl_error_msg_impl(interp, "ERROR: Can't create or overwrite file: %s.", file.c_str());
        return TCL_ERROR;
    }
    sutil_print_nodes(&netlist, "RTL", out, false);
    // The error flag has to be read while the stream is still open. In the test below fclose comes
    // first, so the file is closed even when printing had already failed, and a failure of its
    // final flush counts as a write error too.
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        atcl_error_msg_impl(interp, "ERROR: Can't write file: %s.", file.c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

int dump_verilog(Tcl_Interp* interp, const CDB_SGATE_HIERARCHY& hierarchy, const std::string& partition,
                 const std::string& file) {
    std::string error;
    if (sutil_dump_debussy_netlist(file, hierarchy, partition, &error)) return TCL_OK;
    atcl_error_msg_impl(interp, "ERROR: Can't write the gate netlist of partition \"%s\" to %s: %s", partition.c_str(),
                        file.c_str(), error.c_str());
    return TCL_ERROR;
}

}  // namespace

// Options are read first, then the partition is found, then one writer is chosen by fixed
// precedence: -names, then -mls, then -verilog. For example, -mls with -verilog on a gate-level
// partition gives the node listing, never the Verilog netlist.
int vesk_tcl_dump_rtl_design(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_dump_rtl_design_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const bool mls = args.get_no_arg_option(VESK_AUTO_ARGUMENT_MLS);
    const bool names_wanted = args.get_no_arg_option(VESK_AUTO_ARGUMENT_NAMES);
    const bool verilog = args.get_no_arg_option(VESK_AUTO_ARGUMENT_VERILOG);
    const char* partition_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION);
    Tcl_Obj* file_object = args.get_tcl_obj_one_arg_pos_option(0);
    const char* file_value = file_object ? Tcl_GetString(file_object) : nullptr;
    // These checks must come before the pointers are used, since building a std::string from a
    // null pointer is undefined.
    if (partition_name == nullptr) VESK_INTERNAL_ERROR("partition_value");
    if (file_value == nullptr) VESK_INTERNAL_ERROR("file_value");
    const std::string file = file_value;

    // Without a design there is nothing to dump: a failure, not success.
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_PARTITION* partition = vesk_tcl_find_partition(interp, *stage, partition_name);
    if (partition == nullptr) return TCL_ERROR;
    HDB_NAMESPACE* names = partition->get_hdb();
    // Handled before the netlist look-ups, so names can be dumped for a partition that has no
    // netlist at all.
    if (names_wanted) return dump_names(interp, names, file);

    const CDB_SGATE_LOMB_MODEL* sgate_model = stage->get_sgate_model_for_partition(*partition);
    // An atom netlist model takes precedence: once one is found, the gate model fetched above is
    // not used.
    auto* atom_model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
    if (atom_model != nullptr) {
        CDB_ATOM_NETLIST* atoms = atom_model->get_atom_netlist();
        if (atoms == nullptr) return TCL_OK;
        if (mls) return dump_atoms(interp, names, *atoms, file);
        if (verilog) {
            atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" is synthesized: -verilog writes gate netlists only",
                                partition_name);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    // Reached only without an atom model, so a null gate model means the partition has neither
    // kind of netlist.
    if (sgate_model == nullptr) {
        atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" has no netlist to dump", partition_name);
        return TCL_ERROR;
    }
    const CDB_SGATE_HIERARCHY* hierarchy = sgate_model->get_sgate_hierarchy();
    const CDB_SGATE_NETLIST* netlist = sgate_model->get_sgate_netlist();
    if (netlist == nullptr || hierarchy == nullptr) return TCL_OK;
    if (mls) return dump_node_listing(interp, *netlist, file);
    if (verilog) return dump_verilog(interp, *hierarchy, partition_name, file);
    return TCL_OK;
}

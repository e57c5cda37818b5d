/*
 * Picks the netlist and the module name for an atom dump, then leaves the writing to the engines'
 * Verilog writer.
 */
#include "cut/cut_atom_dumper.h"

#include <filesystem>

#include "engines/engines.h"
#include "nmgr/nmgr.h"

bool CUT_ATOM_DUMPER::dump_atom_netlist(const std::string& path, const CDB_ATOM_NETLIST* netlist, bool /*with_models*/,
                                        bool /*with_parameters*/, std::string* error) const {
    if (netlist == nullptr && m_entry != nullptr) netlist = m_entry->get_atom_netlist();
    std::string reason;
    if (netlist == nullptr) {
        reason = "no atom netlist to dump";
    } else {
        // Only the last extension is dropped: out/top.v gives module top, and a.b.v gives a.b.
        std::string module = std::filesystem::path(path).stem().string();
        if (module.empty()) module = "atoms";
        if (engines_write_atom_verilog_file(*netlist, module, path, &reason)) return true;
    }
    if (error != nullptr) *error = reason;
    return false;
}

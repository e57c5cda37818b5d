// Atom dump of the atom dump and IP utility library: the atom netlist held by
// a chip database entry, written as structural Verilog with the atoms'
// simulation models (the atom netlist writer of the engines), so that a dump
// can be simulated or compared with its source.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

class CUT_ATOM_DUMPER {
public:
    explicit CUT_ATOM_DUMPER(CDB_CHIP_DB_ENTRY* entry) : m_entry(entry) {}
    // Writes the netlist (the entry's when null) to path, the module named
    // after the file; the two flags (with the atoms' models, with their
    // parameters) are kept for callers: the dump always has both. False,
    // with *error when given, when there is no netlist or it cannot be
    // written; the previous file then stays.
    bool dump_atom_netlist(const std::string& path, const CDB_ATOM_NETLIST* netlist, bool with_models,
                           bool with_parameters, std::string* error = nullptr) const;

private:
    CDB_CHIP_DB_ENTRY* m_entry;
};

// Node statistics of a partition (the report_rtl_stats command): node counts
// by type name, as one JSON object whose members follow the order of the
// type-count hash table.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CDB_SGATE_NETLIST;
class CDB_ATOM_NETLIST;

// An ordered JSON object of numbers: setting a member replaces the value of
// one of that name or appends a new member.
class VESK_STATS_OBJECT {
public:
    void set(const std::string& name, double value);
    const std::vector<std::pair<std::string, double>>& members() const { return m_members; }
    // "{}" when empty; else "{", then one line per member (a tab, the name as
    // a JSON string, " : ", the number with up to 20 significant digits and
    // "," unless last), and "}" without a line break after it.
    std::string write() const;

private:
    std::vector<std::pair<std::string, double>> m_members;
};

// One member per gate node type name, counted over the node list.
void write_sgate_netlist_stats(const CDB_SGATE_NETLIST& netlist, VESK_STATS_OBJECT& stats);
// One member per atom type (by its user name), counted over the atoms and
// those of black-box child netlists.
void write_atom_netlist_stats(const CDB_ATOM_NETLIST& netlist, VESK_STATS_OBJECT& stats);

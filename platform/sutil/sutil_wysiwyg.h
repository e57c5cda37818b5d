// Synthesis utility library: which cell names are device cells
// (user-instantiated WYSIWYG cells), and what a mapper makes of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wys/wys.h"

struct SUTIL_WYSIWYG_INFO {
    CDB_WYSIWYG_TYPE type = 0;
    bool dynamic = false;         // becomes a dynamic atom (an atom defined by its ports only)
    std::string atom_name;        // the dynamic atom's name
    bool trim_outputs = false;    // unconnected unordered outputs are removed
};

// True when the name (any letter case) is a device cell of the WYSIWYG
// primitive library; info (when given) then says what it becomes.
bool sutil_check_is_wysiwyg(const std::string& cell_name, SUTIL_WYSIWYG_INFO* info = nullptr);

// Gate-library services on a new device cell (they read the WYSIWYG
// primitive library's tables).
class CDB_SGATE_WYSIWYG;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// Ties every unconnected ordered input of the cell that has a default
// value to it (VCC or GND); true.
bool cdb_sgate_set_input_port_default_for_wysiwyg(CDB_SGATE_WYSIWYG* cell);
// Checks the instantiation parameters made for the cell's instance name
// (through its parent's component schema) and sets what they say on the
// cell: LUT_MASK (a number, or a based literal "<n>'b..." / "<n>'h...", the
// truth table with bits beyond those given 0) and POWER_UP ("low", "high",
// "dont_care", any case). An illegal value is an error at location, a
// parameter the cell does not know a warning; false after an error.
bool cdb_sgate_check_and_process_wysiwyg_parameters(CDB_SGATE_WYSIWYG* cell, const HDB_INSTANCE_NAME* location,
                                                     int family, HDB_NAMESPACE* ns, HDB_NAMESPACE* flat_ns,
                                                     bool unused1, bool unused2);
// A new logic-cell register for the family: the device's register cell
// (sgate_register_cell_type), without name or terms; null when the family
// has no such cell.
CDB_SGATE_WYSIWYG* sutil_create_new_lc_ff(int family);
// A LUT mask text as above; none when it is not one.
std::optional<uint64_t> sutil_parse_lut_mask(const std::string& text);

// Port matching of the WYSIWYG mapper: the connections of a component's
// ports move to the terminals of the device cell that replaces it.
#pragma once

#include <string>
#include <unordered_set>

#include "sgate/sgate.h"

struct CDB_ATOM_DEFINITION_PORTS;

// One component being mapped.
struct VESK_WYS_MAPPING {
    CDB_SGATE_COMPONENT* component = nullptr;
    CDB_SGATE_WYSIWYG* cell = nullptr;
    std::string cell_type;  // the cell name the component instantiates
    int family = 0;
    bool keep_names = false;
    // Port entries some matching step has taken.
    std::unordered_set<const CDB_SGATE_COMP_PORT_ENTRY*> mapped;
};

// The cell's terminal takes over the component terminal's connection,
// inversion and constraints (reason); the old terminal is left disconnected.
void vesk_wys_adopt_input(CDB_SGATE_ITERM* old_term, CDB_SGATE_ITERM* new_term, int reason);

// WYSIWYG cells, in this order: ordered inputs, variable-width input
// blocks, outputs.
void vesk_wys_match_ordered_inputs(VESK_WYS_MAPPING& m);
void vesk_wys_match_input_blocks(VESK_WYS_MAPPING& m);
void vesk_wys_match_outputs(VESK_WYS_MAPPING& m);
// Dynamic atoms: every port by the atom's port definitions.
void vesk_wys_match_dynamic_ports(VESK_WYS_MAPPING& m, const CDB_ATOM_DEFINITION_PORTS& ports);
// Ports no step took: one that carries a signal is an error (false), one
// that does not is ignored.
bool vesk_wys_check_unmatched_ports(VESK_WYS_MAPPING& m, bool dynamic);

// The instance part of a component's last name level ("a|CELL:u1" with
// cell "CELL" -> "u1"); the whole level when it does not start with the
// cell name and ':'.
std::string vesk_wys_instance_part(const std::string& component_name, const std::string& cell_type);

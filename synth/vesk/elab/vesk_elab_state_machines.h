// State-machine control buffering of an elaborated gate netlist.
#pragma once

#include <string>

#include "elab/vesk_elab_support.h"

class CDB_SGATE_COMB;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_SGATE_OTERM;
class HDB_NAMESPACE;

// A new OR node (first input tied to ground, second input fed by signal)
// named name; it takes the signal's instance name (else its driver's).
CDB_SGATE_COMB* vesk_create_or_buffer(CDB_SGATE_NETLIST* netlist, CDB_SGATE_OTERM* signal, const std::string& name);
// Puts an OR buffer named "<machine>~ " in front of the clock, clock enable
// and reset of every state machine of the hierarchy; the machine and its
// registers then read the buffered signal with the inversion they had.
void vesk_buffer_state_machine_controls(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
// STATE_MACHINE_PROCESSING (block, else project-wide) is on and
// "vrfx_dont_convert_fsm" is off.
bool vesk_state_machine_processing_enabled(HDB_NAMESPACE* block, HDB_NAMESPACE* flat);

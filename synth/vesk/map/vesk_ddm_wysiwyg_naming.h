// Names of the nets that device-cell (WYSIWYG) instances drive on the
// design model: an output that reaches a module output port (directly or
// through plain wires) is named after that port, either by renaming its
// net or by marking the instance port ("synth::use_net_name_on_iport")
// with the name the net is to carry at gate level. Where one output reaches
// several output ports, a bounded upward search for loads picks the port.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

class DDM_INSTANCE;
class DDM_INST_PORT;
class DDM_MODULE;
class DDM_NET;
class DDM_PORT;

// An output of a device-cell instance and the module output port whose name
// its net is to take.
using VESK_WYS_NET_RENAME = std::pair<DDM_INST_PORT*, DDM_PORT*>;
using VESK_WYS_NET_RENAME_LIST = std::vector<VESK_WYS_NET_RENAME>;
// Decided ports: whether each has fanout.
using VESK_PORT_FANOUT_MEMO = std::unordered_map<const DDM_PORT*, bool>;

// Marks or queues the naming of each output of one instance.
void vesk_name_wysiwyg_outputs(DDM_INSTANCE* inst, VESK_WYS_NET_RENAME_LIST& renames);
// The module port at the end of a chain of plain wires from an output; null.
DDM_PORT* vesk_find_port_through_wires(DDM_INST_PORT* output);
// A non-inverting one-input AND or OR gate.
bool vesk_is_plain_wire(const DDM_INSTANCE* inst);
// Of several output ports on one net: the one with the highest index when
// none has fanout, or the only one with fanout when it also has the highest
// index; null otherwise.
DDM_PORT* vesk_choose_port_for_wysiwyg_output(const DDM_NET* net, VESK_PORT_FANOUT_MEMO& memo, bool verbose);
// Whether a module port has loads above it within levels levels (a port of
// the top module, or one reached with no level left, counts as having).
bool vesk_port_has_fanout(const DDM_PORT* port, VESK_PORT_FANOUT_MEMO& memo, int levels, bool verbose);
// Applies the queued renames to the module's nets (and net buses).
void vesk_rename_wysiwyg_output_nets(DDM_MODULE* module, const VESK_WYS_NET_RENAME_LIST& renames);
// Removes the plain wires between a single-load driver and a user-declared net.
void vesk_short_comb_wires_for_wysiwyg_naming(DDM_MODULE* module);
// The "GTN:LIB:num_inputs" of the instance's module; 0 when absent.
int vesk_get_lib_num_inputs(const DDM_INSTANCE* inst);

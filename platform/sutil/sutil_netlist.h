// Synthesis utility library: node-kind queries and small edits of a gate
// netlist that many passes share.
#pragma once

#include <string>

#include "sgate/sgate_register_form.h"

class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_ITERM;
class HDB_INSTANCE_NAME;

// Node kinds.
bool sutil_is_a_input_pin(const CDB_SGATE_NODE* node);
bool sutil_is_a_output_pin(const CDB_SGATE_NODE* node);
bool sutil_is_a_bidir_pin(const CDB_SGATE_NODE* node);
// A buffer that forces its driver onto a tri-state bus.
bool sutil_is_a_force_buffer(const CDB_SGATE_NODE* node);
// A buffer onto a global (or row-global) clock or control network.
bool sutil_is_a_global_buffer(const CDB_SGATE_NODE* node);
bool sutil_is_a_open_drain(const CDB_SGATE_NODE* node);

// Power-up value of a register: a flip-flop of the gate netlist or a
// flip-flop device cell. False for any other node.
bool sutil_dff_power_up_dc(const CDB_SGATE_NODE* node);
bool sutil_dff_powers_up_high(const CDB_SGATE_NODE* node);
// Sets the register's power-up value to high or low (no longer don't care);
// nothing for a node that is no register.
void sutil_set_dff_powers_up_high(CDB_SGATE_NODE* node, bool high);

// Inputs of a register (a flip-flop of the gate netlist or the register
// cell), read through its normal form: the term with the level at which it
// acts; a null term when the register has no such input or the node is no
// register. clear and preset are the asynchronous ones.
SGATE_REGISTER_INPUT sutil_get_dff_data(const CDB_SGATE_NODE* node);
SGATE_REGISTER_INPUT sutil_get_dff_sload(const CDB_SGATE_NODE* node);
SGATE_REGISTER_INPUT sutil_get_dff_aload(const CDB_SGATE_NODE* node);
SGATE_REGISTER_INPUT sutil_get_dff_clear(const CDB_SGATE_NODE* node);
SGATE_REGISTER_INPUT sutil_get_dff_sclear(const CDB_SGATE_NODE* node);
SGATE_REGISTER_INPUT sutil_get_dff_preset(const CDB_SGATE_NODE* node);

// Removes a one-input node from the wiring: its fanouts take over its input's
// connection (its source with the combined inversion, or its constant), and
// its input is disconnected. The node itself stays in the netlist. False
// (nothing changed) for a node without exactly one input term.
bool sutil_excise_buffer(CDB_SGATE_NODE* node);
// to takes over from's connection (source and inversion, or constant);
// from is left unconnected.
void sutil_move_fanin(CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to);
// Exchanges the instance names of two nodes and of their main output terms
// (with the terms' temporary-name marks).
void sutil_swap_instance_names(CDB_SGATE_NODE* a, CDB_SGATE_NODE* b);

// Attaches an assignment of the variable with the value to the instance name,
// in a sub-section of the given kind of the name's namespace (made on
// demand). Null when the name has no namespace.
class HDB_ASSIGNMENT;
HDB_ASSIGNMENT* sutil_attach_assignment_to_iname(HDB_INSTANCE_NAME* iname, int variable, const char* value,
                                                 int section_kind);
HDB_ASSIGNMENT* sutil_attach_bool_assignment_to_iname(HDB_INSTANCE_NAME* iname, int variable, bool value,
                                                      int section_kind);

// Netlist statistics as debug lines of the tag "SUTIL" under a title: the
// node count and the count of each node type in type order (with
// by_fanout, also the nodes without fanout). Level -1 shows them at the
// default debug level 2.
struct SUTIL_STATS {
    static void report_on_netlist(const CDB_SGATE_NETLIST* netlist, int level, const std::string& title,
                                  bool by_fanout);
};

// Synthesis utility library: pipeline registers for retiming
// recommendations, and the removal of asynchronous clears that follows them.
//
// Only flip-flops of the gate netlist take pipeline registers in this
// library; the other insertion services of the product (state machines,
// operators, RAM blocks) are not provided, and callers fail clearly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_DFF;

// Inserts count flip-flops in front of the flip-flop's data input (before)
// or behind its output (after). The new registers share the node's clock and
// clock enable, have no clear or preset, and are named after the node
// ("<node>~RTM_<k>"). Returns the new registers, first to last; empty when
// the node is not a flip-flop or count is not positive.
std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_before_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                     int count);
std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_after_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                    int count);
// Ties the asynchronous clear of every flip-flop that has one driven by a
// signal to inactive; returns how many were disconnected.
size_t sutil_disconnect_aclrs_on_everything(CDB_SGATE_NETLIST* netlist, bool unused);
// The output term that clocks a flip-flop, behind plain buffers; null when
// the node is no flip-flop or its clock is not driven.
const void* sutil_clock_source_of(const CDB_SGATE_NODE* node);
// Whether a hierarchy path shows entity names: one of its levels has the
// "entity:instance" form.
bool sutil_name_shows_entity(const std::string& hpath);

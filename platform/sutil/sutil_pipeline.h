// Synthesis utility library: pipeline registers for retiming
// recommendations, and the removal of asynchronous clears that follows them.
//
// Flip-flops, state registers, operators and synchronous RAMs take
// pipeline registers; device RAM blocks take none here.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_DFF;

// Inserts count flip-flops in front of the flip-flop's data input (before)
// or behind its output (after); a synchronous RAM takes them as described
// below. The new registers share the node's clock and
// clock enable, have no clear or preset, and are named after the node
// ("<node>~RTM_<k>"). Returns the new registers, first to last; empty when
// the node is not a flip-flop or count is not positive.
std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_before_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                     int count);
std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_after_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                    int count);
// Registers in front of every driven input (in) or behind every used
// output of a state register, an operator or a synchronous RAM (through
// the before/after services), count per
// term, named after the node. A state register's are clocked like it; an
// operator's by the first flip-flop among its loads or else its drivers; a
// RAM's by the clock of the port the term belongs to (clocks and the terms
// of a port without a clock stay as they are). Empty for a node of another
// kind, without a clock, or for a count that is not positive.
std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_to_state(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                  int count, bool in);
std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_to_dsp(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                int count, bool in);
// Ties the asynchronous clear of every flip-flop that has one driven by a
// signal to inactive; returns how many were disconnected.
size_t sutil_disconnect_aclrs_on_everything(CDB_SGATE_NETLIST* netlist, bool unused);
// The output term that clocks a flip-flop, behind plain buffers; null when
// the node is no flip-flop or its clock is not driven.
const void* sutil_clock_source_of(const CDB_SGATE_NODE* node);
// Whether a hierarchy path shows entity names: one of its levels has the
// "entity:instance" form.
bool sutil_name_shows_entity(const std::string& hpath);

// Node names of a partition for retiming recommendations: a name, or a
// wildcard candidate, with the nodes it stands for in netlist order.
using SUTIL_BART_NODE_MAP = std::unordered_map<std::string, std::vector<CDB_SGATE_NODE*>>;
// The wildcard candidates of a node name: the name with every bus index
// written "[*]" ("a|q[3]" gives "a|q[*]"); none for a name without index.
void sutil_generate_bart_node_candidates_with_wildcard(const std::string& name, std::vector<std::string>& candidates);
// The nodes a recommendation's name stands for: the node of that exact
// name, else every node of that wildcard candidate. False when none.
bool sutil_find_sgate_node_for_bart(const std::string& name, const SUTIL_BART_NODE_MAP& exact,
                                    const SUTIL_BART_NODE_MAP& wildcard, std::vector<CDB_SGATE_NODE*>& nodes);

// Pin settings (location, I/O standard, ...) on the hierarchy names of I/O
// pin nodes, moved to the top-level pin a child pin reaches through
// net-like nodes when a partition is dissolved into its parent; and the
// general move or copy of options from one hierarchy name to another.
#pragma once

#include <string>
#include <vector>

#include "vesk_export.h"

class CDB_SGATE_NODE;
class CDB_SGATE_ITERM;
class CDB_SGATE_OTERM;
class HDB_INSTANCE_NAME;

// True for exactly the 28 I/O assignment variables.
VESK_EXPORT bool vesk_is_a_io_asgn(int variable);

// The node only carries a signal through: a one-input (or no-input)
// AND/OR/NAME_KEEPER gate without inversion, a tri-state bus, or a DIRECT or
// SOFT buffer.
bool vesk_is_net_type(const CDB_SGATE_NODE* node);

// Trace direction: 0 followed drivers from an input terminal, 1 followed
// loads from an output terminal, 2 both ways from a node.
enum VESK_IO_TRACE_DIRECTION : int { VESK_IO_TRACE_DRIVERS = 0, VESK_IO_TRACE_LOADS = 1, VESK_IO_TRACE_BOTH = 2 };

// The I/O pin nodes reached from the start through net-like nodes, in the
// order found. pin_list must be empty; one start must be given; a start node
// must be net-like.
void vesk_find_propagation_pins(CDB_SGATE_NODE* start_node, CDB_SGATE_ITERM* start_iterm,
                                CDB_SGATE_OTERM* start_oterm, std::vector<CDB_SGATE_NODE*>* pin_list,
                                int* direction);

// Moves the I/O options of giver's name to the best pin reached from the
// start; the number of options moved.
unsigned vesk_propagate_io_assignments(CDB_SGATE_NODE* giver, CDB_SGATE_NODE* start_node,
                                       CDB_SGATE_ITERM* start_iterm, CDB_SGATE_OTERM* start_oterm);

// Picks the receiver among pins (first whose I/O type equals direction, else
// the first) and moves the giver's I/O options there.
unsigned vesk_move_io_options_to_best_pin(CDB_SGATE_NODE* giver, const std::vector<CDB_SGATE_NODE*>& pins,
                                          int direction);

// Moves (or, with duplicate, copies) the options and source options of from
// to to; with io_only only I/O assignments. Returns the number handled.
unsigned vesk_move_io_options(HDB_INSTANCE_NAME* from, HDB_INSTANCE_NAME* to, bool duplicate, bool io_only);

// One warning naming giver and receiver with one detail line per other pin.
VESK_EXPORT void vesk_warn_multi_propagation_candidates(const std::string& giver, const std::string& receiver,
                                                        const std::vector<std::string>& others);

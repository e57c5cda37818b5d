// The partition boundary map of a design and the mapping of IP ports to the
// top-level pins they reach.
//
// While the map exists, every partition component of a gate netlist is
// bound to the netlist of the partition it stands for. A trace starts at a
// pin of an IP partition and follows the pin through the parents'
// netlists, pin to pin (also through a tri-state bus fed by pins), until it
// reaches a pin of the top partition. That top-level pin then gets an
// assignment of variable 701 whose value lists the pins on the way, each by
// its path in its own partition ("|d$|a"); a pin reached by several trails
// joins them with "$".
// Pins already traced are cached by direction, so a second trace through
// them records the known top-level pins at once.
#pragma once

#include <unordered_set>
#include <vector>

#include "stage/vesk_rtl_stage_impl.h"

class CDB_SGATE_NODE;
class HDB_INSTANCE_NAME;
class TARN_PARTITION;

// Directions of the port-to-pin cache.
enum VESK_PIN_DIRECTION : int { VESK_PIN_DIRECTION_INPUT = 1, VESK_PIN_DIRECTION_OUTPUT = 2 };

using VESK_PIN_TRAIL = std::vector<HDB_INSTANCE_NAME*>;
using VESK_VISITED_PINS = std::unordered_set<const CDB_SGATE_NODE*>;

// Builds the stage's boundary map over the partition tree (top only).
void vesk_init_partition_boundary_map(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);
// Unbinds the components and deletes the map (top only).
void vesk_destroy_partition_boundary_map(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);
// Traces the pins of every partition at or below an IP hierarchy path.
void vesk_populate_ip_port_to_top_level_pin_mappings(VESK_RTL_STAGE::IMPL& impl, const TARN_PARTITION& top);

// One partition's input and output pins, traced to the top level.
void vesk_map_partition_pins_to_top_level_pins(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition);
void vesk_trace_input_pin_to_top_level(VESK_RTL_STAGE::IMPL& impl, CDB_SGATE_NODE* pin, VESK_PIN_TRAIL trail,
                                       VESK_VISITED_PINS& visited);
void vesk_trace_output_pin_to_top_level(VESK_RTL_STAGE::IMPL& impl, CDB_SGATE_NODE* pin, VESK_PIN_TRAIL& trail,
                                        VESK_VISITED_PINS& visited);
// Remembers that every pin of the trail reaches the top-level pin.
void vesk_cache_the_port_to_pin_mapping(VESK_RTL_STAGE::IMPL& impl, const VESK_PIN_TRAIL& trail,
                                        HDB_INSTANCE_NAME* top_level_pin, int direction);
// Records the trail on the top-level pin (appended to an existing record).
void vesk_add_port_to_pin_assignment(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* top_level_pin,
                                     const VESK_PIN_TRAIL& trail);

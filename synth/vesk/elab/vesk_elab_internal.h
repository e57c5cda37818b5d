// Steps of gate-level elaboration shared by its source files.
#pragma once

#include <string>
#include <vector>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class BASEX_ENTITY;
class HDB_INSTANCE_NAME;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class CDB_SGATE_NETLIST;
class HDB_NAMESPACE;
struct VESK_ELAB_INFO;

// The HDL front end: elaborates a Verilog entity into info.hierarchy.
// The secondary top-level entities are elaborated as hierarchies of their
// own and merged into the same netlist.
bool vesk_elaborate_verific_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition, BASEX_ENTITY* entity,
                                      VESK_ELAB_INFO& info, const std::vector<BASEX_ENTITY*>& secondary_tops = {});
// Post-processing of an elaborated entity: scrub, names, assignments,
// undriven outputs, the stored "sgate_netlist" model and the state SOURCE.
bool vesk_post_process_elaborated_entity(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                         HDB_INSTANCE_NAME* block_root, VESK_ELAB_INFO& info);
// Ties every output pin whose driving input is not connected to ground and
// returns those pins (the unconnected-output set).
std::vector<CDB_SGATE_NODE*> vesk_tie_unconnected_output_pins(CDB_SGATE_HIERARCHY* hierarchy);
// Messages for undriven output pins by CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL;
// false when a pin is at an error level.
bool vesk_report_unconnected_output_ports(const std::string& entity_name, CDB_SGATE_NODE* component,
                                          CDB_SGATE_HIERARCHY* hierarchy, const std::vector<CDB_SGATE_NODE*>& pins,
                                          HDB_NAMESPACE* flat);
// The occurrence name and the child partition of a component node.
HDB_INSTANCE_NAME* vesk_create_instance_name_for_node(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* partition_root,
                                                      HDB_INSTANCE_NAME* block_root, CDB_SGATE_NODE* node,
                                                      bool& error);
// A partition on a component node (nothing for another gate type).
void vesk_create_partition_on_component(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname, CDB_SGATE_NODE* node);
// GLOBALS boundary pins become plain inputs or outputs named "<pin>_gl".
void vesk_process_global_boundary_pins(CDB_SGATE_NETLIST* netlist);

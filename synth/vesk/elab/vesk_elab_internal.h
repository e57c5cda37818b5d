// Gate-level elaboration: the stage operations of the elaboration subsystem,
// free functions over the stage's implementation object, and the steps its
// source files share.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class BASEX_ENTITY;
class HDB_INSTANCE_NAME;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class CDB_SGATE_NETLIST;
class CDB_SGATE_IO;
class HDB_NAMESPACE;
struct VESK_ELAB_INFO;
struct VESK_UNDEFINED_ENTITY_INFO;

// ---- Stage operations ----

// Elaborates one partition into its gate netlist, stored as the partition's
// "sgate_netlist" model with the state SOURCE, and binds it to the component
// that stands for it in the parent. The top partition also starts and ends
// the whole elaboration (hooks, generated IP, undefined-entity report).
bool vesk_elaborate(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition);
// Attaches the saved models of the partition's children (through the
// recursive link agent); true on success.
bool vesk_link(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::string& snapshot);
// Lint mode: elaboration stops after the front end, and the linter report
// can be written.
void vesk_set_linter_mode(VESK_RTL_STAGE::IMPL& impl, bool on);
// Quick elaboration, which stays on once set; the tile-IP variant also
// passes over the generated tile-IP support logic.
void vesk_set_quick_elab_flag(VESK_RTL_STAGE::IMPL& impl, bool for_tile_ip);
// Linter report of lint mode, from the run's message database.
void vesk_create_db_linter(VESK_RTL_STAGE::IMPL& impl);
// A partition on a component node (nothing for another gate type).
void vesk_create_partition_on_component(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname, CDB_SGATE_NODE* node);
// The same for the instance name of a component (node_iname, in the saved
// names) known without its gate node; user_made says the component was the
// user's, not one that synthesis made.
void vesk_create_partition_on_instance(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname,
                                       HDB_INSTANCE_NAME* node_iname, bool user_made);
// Formal-verification hand-off files after technology mapping.
void vesk_dump_and_verify_post_techmap(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// ---- Steps shared by the elaboration sources ----

// The HDL front end: elaborates a Verilog entity into info.hierarchy.
// The secondary top-level entities are elaborated as hierarchies of their
// own and merged into the same netlist.
bool vesk_elaborate_vrfx_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition, BASEX_ENTITY* entity,
                                      VESK_ELAB_INFO& info, const std::vector<BASEX_ENTITY*>& secondary_tops = {});
// Post-processing of an elaborated entity: scrub, names, assignments,
// undriven outputs, the stored "sgate_netlist" model and the state SOURCE.
bool vesk_post_process_elaborated_entity(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                         HDB_INSTANCE_NAME* block_root, VESK_ELAB_INFO& info);
// The level code of a CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL value, given by
// number or by name (any letter case); a value it does not know is warned
// about and taken as WARNING.
int vesk_output_port_message_level(const std::string& value);
// Messages for undriven output pins by CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL;
// false when a pin is at an error level.
bool vesk_report_unconnected_output_ports(const std::string& entity_name, CDB_SGATE_NODE* component,
                                          CDB_SGATE_HIERARCHY* hierarchy, const std::vector<CDB_SGATE_NODE*>& pins,
                                          HDB_NAMESPACE* flat);
// The occurrence name and the child partition of a component node.
HDB_INSTANCE_NAME* vesk_create_instance_name_for_node(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* partition_root,
                                                      HDB_INSTANCE_NAME* block_root, CDB_SGATE_NODE* node,
                                                      bool& error);
// GLOBALS boundary pins become plain inputs or outputs named "<pin>_gl".
// Each new "<pin>_gl" pin is handed to on_global_pin (when given), which
// records it in the stage's global-pin registry.
void vesk_process_global_boundary_pins(
    CDB_SGATE_NETLIST* netlist, const std::function<void(const std::string&, CDB_SGATE_IO*)>& on_global_pin = {});
// The entities a stage's elaboration did not find, for the top partition's
// "Undefined Entities" panel.
std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>>& vesk_undefined_entities(VESK_RTL_STAGE::IMPL& impl);

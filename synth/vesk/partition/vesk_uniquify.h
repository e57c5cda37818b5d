// Uniquify, dissolve and the merge of a dissolved partition into its
// parent: free functions over the stage's implementation object, in the
// order a uniquify runs them.
//
//   vesk_uniquify_design      every partition in pre-order, globals, checks,
//                             then post_uniquify
//   vesk_uniquify_partition   one partition; a temporary one is dissolved
//   vesk_dissolve_partition   child netlist, names and machines into the parent
//   vesk_merge_nodes          the child's nodes into the parent netlist, its
//                             boundary pins replaced by direct connections
//   vesk_rename_nodes ...     name-id translation between namespaces
//   global pins               the registry of global-signal pins per partition
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sgate/sgate.h"
#include "stage/vesk_rtl_stage_impl.h"

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class TARN_PARTITION;

// ---- Design-wide and per-partition uniquify ----

bool vesk_uniquify_design(VESK_RTL_STAGE::IMPL& impl);
// False when the parent is not unique yet, a temporary partition cannot be
// dissolved or an agent answers false.
bool vesk_uniquify_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// A user partition whose database path names another partition is moved
// to its own, snapshot "partitioned" at the top partition's iteration.
void vesk_correct_partition_db_path(TARN_PARTITION& partition);
// Post-uniquify processing (assignment checks, pre-synthesis processing).
bool vesk_post_uniquify(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);
// Removes the nodes carrying CDB_SWEEP_DELETE from every netlist of the
// partition's tree (pre-compiled partitions excepted); always true.
bool vesk_delete_nodes_marked_for_deletion(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
size_t vesk_delete_marked_nodes(CDB_SGATE_NETLIST* netlist);
// False when a partition holds a cross-module reference to its parent.
bool vesk_check_cross_module_references(VESK_RTL_STAGE::IMPL& impl);
// True when a component or boundary pin of the netlist is connected to a
// virtual port of a device primitive (each such pair is reported).
bool vesk_check_bad_virtual_connections(CDB_SGATE_NETLIST* netlist);

// ---- Dissolve ----

// True when the partition (by name) was dissolved into its parent.
bool vesk_dissolve_partition(VESK_RTL_STAGE::IMPL& impl, const std::string& name);
// Destroys every partition assignment (variable 1922) on the instance name.
void vesk_remove_partition_assignments(HDB_INSTANCE_NAME* iname);
// True when the name begins with "global.bp." (any letter case).
bool vesk_has_global_bp_prefix(const std::string& name);

// ---- Merge of nodes ----

// False when a global net was given two drivers (reported); the merge is
// complete either way.
bool vesk_merge_nodes(VESK_RTL_STAGE::IMPL& impl, CDB_SGATE_NETLIST* child, CDB_SGATE_NETLIST* parent,
                      CDB_SGATE_HIERARCHY* parent_hierarchy, CDB_SGATE_COMPONENT* component,
                      TARN_PARTITION* parent_partition);
// The component's terms for the pin (direction 0 input, 1 output, 2
// bidirectional); both null when the component has no such port.
void vesk_find_component_port(CDB_SGATE_NETLIST* child, CDB_SGATE_IO* pin, CDB_SGATE_COMPONENT* component, int direction,
                              CDB_SGATE_ITERM** component_input, CDB_SGATE_OTERM** component_output);

// ---- Name-id translation ----

// Old id -> new id, and back.
using VESK_NAME_ID_MAP = std::unordered_map<uint32_t, uint32_t>;
// Every node, output term and RAM logical name of the netlist takes its id
// from the forward map; the reverse map records new -> old. An id missing
// from the forward map is kept as it is.
void vesk_rename_nodes(CDB_SGATE_NETLIST* netlist, const VESK_NAME_ID_MAP& forward, VESK_NAME_ID_MAP& reverse,
                       HDB_NAMESPACE* names);
// Gives the boundary pins (the only nodes left) their old ids back.
void vesk_restore_ori_name_ids_for_ports(CDB_SGATE_NETLIST* netlist, const VESK_NAME_ID_MAP& reverse,
                                         HDB_NAMESPACE* names);
void vesk_rename_state_machines(CDB_SGATE_HIERARCHY* hierarchy, const VESK_NAME_ID_MAP& forward);
// Only the RAM logical names (which are ids, not names) take their new id
// from the forward map: what a compaction of the netlist's own namespace
// leaves to do, as it renumbers the name objects the nodes hold in place.
void vesk_rename_ram_logical_names(CDB_SGATE_NETLIST* netlist, const VESK_NAME_ID_MAP& forward);

// ---- Global pins and naming utilities ----

inline constexpr const char* VESK_GLOBAL_NAME_PREFIX = "global.bp.";
inline constexpr const char* VESK_GLOBAL_NAME_SUFFIX = "_gl";

CDB_SGATE_IO* vesk_create_boundary_io(const std::string& name, CDB_IO_TYPE type, CDB_SGATE_NETLIST* netlist,
                                      CDB_SGATE_HIERARCHY* owner);
CDB_SGATE_IO* vesk_create_global_pin(VESK_RTL_STAGE::IMPL& impl, const std::string& name, CDB_IO_TYPE type,
                                     CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* owner,
                                     TARN_PARTITION& partition);
// Marks the pin a boundary and a global pin, and records it in the
// registry unless the partition is temporary or MAPPED (such pins take no
// part in the checks).
void vesk_register_global_pin(VESK_RTL_STAGE::IMPL& impl, const std::string& name, CDB_SGATE_IO* pin,
                              TARN_PARTITION& partition);
// The full path a retiming recommendation gives for name:
// "/<top partition's hierarchy path without leading '|'>/<name>".
std::string vesk_make_recommendation_path(VESK_RTL_STAGE::IMPL& impl, const std::string& name);
// The global signal's name between the prefix and the suffix.
std::string vesk_strip_global_name(const std::string& name);
bool vesk_check_globals_across_partitions(VESK_RTL_STAGE::IMPL& impl);
// Removes every registered global pin; false when a pin was left dangling.
bool vesk_remove_global_pins(VESK_RTL_STAGE::IMPL& impl);
void vesk_remove_boundary_pin(CDB_SGATE_IO* pin, CDB_SGATE_NETLIST* netlist);
// Net and module of a dangling global pin's name, as the message names them.
struct VESK_DANGLING_GLOBAL_NAME {
    std::string net;
    std::string module;
};
VESK_DANGLING_GLOBAL_NAME vesk_split_dangling_global_name(const std::string& name);
void vesk_report_dangling_global_io(const std::string& name);
// A name with ':' becomes an escaped identifier ("\a:b").
std::string vesk_escape_name_with_colon(const std::string& name);

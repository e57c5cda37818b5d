// Hierarchy restoration: a flat gate netlist whose node names still tell
// the user hierarchy ('|'-separated paths) is rebuilt as hierarchy, one
// component, gate hierarchy, namespace and child partition per level, with
// ports wherever a connection crosses a level.
//
//   vesk_restore_hierarchies          the driver (per partition of the tree)
//   vesk_create_component_ports       the boundary ports of one component
//   vesk_create_sgate_hierarchy, vesk_move_nodes_to_hierarchy,
//   vesk_recreate_instance_name       the restructuring steps
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "stage/vesk_rtl_stage_impl.h"

class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class HDB_SOURCE_COMPONENT;
class TARN_DESIGN;
class TARN_PARTITION;

void vesk_restore_hierarchies(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// Names of a netlist before a restructuring, by the node's path in the design.
using VESK_HPATH_NAMES = std::unordered_map<std::string, HDB_INSTANCE_NAME*>;
// The path of a node's name in the design: names of a partition's own
// namespace lie below the partition's instance.
std::string vesk_design_hpath(const HDB_INSTANCE_NAME* name, TARN_PARTITION& partition);
// Records every named node of the partition's netlist under its path in
// the design (the last node of a path wins).
void vesk_record_hpath_names(TARN_PARTITION& partition, VESK_HPATH_NAMES& names);
// Assignments follow the nodes that a restructuring gave new names: every
// named node of the partitions' netlists whose path had another name
// before takes over that name's assignments (wildcard ones stay behind).
// A path looked up and not found is added without a name.
void vesk_map_hpaths_to_instance_names(VESK_RTL_STAGE::IMPL& impl, const std::vector<TARN_PARTITION*>& partitions,
                                       VESK_HPATH_NAMES& names);

// The partition of a component that sits in the parent's netlist: its
// partition, "sgate_netlist" and "names" models and the stage's maps.
TARN_PARTITION* vesk_create_child_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& parent,
                                            CDB_SGATE_COMPONENT* component);

// Cuts every connection between the component's child netlist and the
// outside into a port of the component and an I/O node inside.
void vesk_create_component_ports(CDB_SGATE_COMPONENT* component);
// A name not in use: the base itself (try_base) or base followed by the
// counter's next value.
std::string vesk_make_unique_port_name(const std::string& base, uint32_t& counter, const std::set<std::string>& in_use,
                                       bool try_base);

// A new gate hierarchy with an empty netlist in namespace ns, and its
// instance name path (with entity) below parent.
CDB_SGATE_HIERARCHY* vesk_create_sgate_hierarchy(TARN_DESIGN* design, HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* parent,
                                                 const std::string& path, const std::string& entity);
// Moves the nodes (all of one netlist) into target, their names re-made in
// the target's namespace relative to base_path; nodes is emptied.
void vesk_move_nodes_to_hierarchy(std::vector<CDB_SGATE_NODE*>& nodes, CDB_SGATE_NETLIST* target,
                                  const std::string& base_path);
HDB_INSTANCE_NAME* vesk_recreate_instance_name(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE* target,
                                               const std::string& base_path);
// The path made relative to base ("a|b|c" less "a" is "b|c"); false when
// path does not lie below base.
bool vesk_remove_base_hpath(const std::string& base, std::string& path);
// Finds or creates the '|' path below root; a name made for the last level
// takes the entity as its source component.
HDB_INSTANCE_NAME* vesk_find_or_create_instance_name(const std::string& path, const std::string& entity,
                                                     HDB_INSTANCE_NAME* root);
// The source component of that name and library in ns, made when missing.
HDB_SOURCE_COMPONENT* vesk_find_or_create_component(HDB_NAMESPACE* ns, const std::string& name,
                                                    const std::string& library);

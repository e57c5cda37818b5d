// The partition-interface processor: static operations that other libraries
// of the product call on partition and IP interfaces: the unique export
// names of boundary ports, the connection of a block's interfaces to its
// parent's boundary, and the import of the assignments of PLOV files (IP
// description files) into a hierarchy namespace.
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_export.h"

class ACF_ASSIGNMENT;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class HDB_IF_INTERFACE;
class HDB_IF_INTERFACES;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_IO;
class CDB_SGATE_ITERM;
class CDB_SGATE_NETLIST;
class CDB_SGATE_OTERM;
class TARN_PARTITION;

// Group (bus) names of a block mapped to the group names made for them on
// the parent's boundary.
using VESK_GROUP_NAME_MAP = std::unordered_map<HDB_INSTANCE_NAME*, HDB_INSTANCE_NAME*>;

class VESK_EXPORT VESK_INTERFACE_PROCESSOR {
public:
    virtual ~VESK_INTERFACE_PROCESSOR();
    static VESK_INTERFACE_PROCESSOR* create();

    // The export name of a port at full_path, relative to base_path: the
    // rest of the path after base_path and its separator, without a prefix
    // that a level already carries, made a legal identifier (every
    // character that is no word character becomes "_", bus indices at the
    // end stay), behind prefix. "top|u1|data[3][0]" below "top" gives
    // "auto_export_u1_data[3][0]".
    static std::string s_get_unique_name_for_export(const std::string* full_path, const std::string* base_path,
                                                    const std::string& prefix);
    // The same for two names, by their short paths.
    static std::string s_get_unique_name_for_export(const HDB_INSTANCE_NAME* name, const HDB_INSTANCE_NAME* base,
                                                    const std::string& prefix);

    // Adds a PLOV file that exists to the project as a transient assignment
    // (variable 92), so that the assignment library reads its assignments.
    static void s_add_plov_file_to_acf_transient_mode(const std::string& path);
    // Copies the project assignments read from PLOV and SIP files into the
    // namespace as hierarchy-database assignments made by the system.
    static void s_add_loomer_plov_acf_assignments_to_hdb(HDB_NAMESPACE* cap_inst);

    // Interfaces of a block on its parent's boundary (vesk_interface_boundary.cpp).
    // Each interface's ports become new pins of the netlist that holds the
    // block's component, driving or driven by its terminals, named by the
    // given export names (one per port, in port order; an empty one, or any
    // on a top-only interface below the top, makes a unique name), with bus
    // groups and their array types; the results are new interface sets.
    static HDB_IF_INTERFACES* s_connect_interfaces_to_parent_boundary(HDB_IF_INTERFACES* interfaces,
                                                                     TARN_PARTITION* partition,
                                                                     const std::vector<std::string>* names,
                                                                     bool keep_names);
    static HDB_IF_INTERFACE* s_connect_ports_to_parent_boundary(HDB_IF_INTERFACE* interface,
                                                               TARN_PARTITION* partition,
                                                               const std::vector<std::string>* names, bool keep_names);
    // A new input pin of the hierarchy's netlist that drives iterm (which has
    // no source), or a new output pin that oterm drives.
    static CDB_SGATE_IO* s_create_and_connect_iterm(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_ITERM* iterm,
                                                    const std::string& name);
    static CDB_SGATE_IO* s_create_and_connect_oterm(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_OTERM* oterm,
                                                    const std::string& name);
    // The instance name of a new port under the hierarchy's name: a bus
    // member when the name has indices, else a plain name (an existing one is used).
    static HDB_INSTANCE_NAME* s_create_port_instance_name(const std::string& name, CDB_SGATE_HIERARCHY* hierarchy,
                                                         bool is_input, VESK_GROUP_NAME_MAP& groups,
                                                         HDB_INSTANCE_NAME* old_port);
    // The instantiation parameters of the hierarchy's name, into the interface.
    static void s_extract_parameters_to_interface(CDB_SGATE_HIERARCHY* hierarchy, HDB_IF_INTERFACE* interface);
    // The interfaces described for the netlist's hierarchy, with the
    // netlist's pins added to the ports of plain (type 0) interfaces.
    static HDB_IF_INTERFACES* s_get_interfaces(CDB_SGATE_NETLIST* netlist, CDB_SGATE_COMPONENT* component,
                                               TARN_PARTITION* partition);
    // Array types of new groups, from the groups they were made for.
    static void s_set_group_dimensions(CDB_SGATE_HIERARCHY* hierarchy, const VESK_GROUP_NAME_MAP& groups);

protected:
    VESK_INTERFACE_PROCESSOR() = default;
    VESK_INTERFACE_PROCESSOR(const VESK_INTERFACE_PROCESSOR&) = default;
    VESK_INTERFACE_PROCESSOR& operator=(const VESK_INTERFACE_PROCESSOR&) = default;

private:
    static void s_sanitize_name_for_export(std::string* export_str);
    static std::list<ACF_ASSIGNMENT*> s_get_acf_assignments();
    static std::list<ACF_ASSIGNMENT*> s_extract_plov_acf_assignments(const std::list<ACF_ASSIGNMENT*>& assignments);
};

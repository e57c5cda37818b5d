// Hand-off dumps: module names of components, the module writer's entry for
// hand-off streams, and the hierarchy JSON.
#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>

#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "vdump/vdump.h"

namespace {

bool g_elaborated = false;
// Borrowed, not owned: it points at the vector handed to the COMPONENT_INTERFACE_MANAGER
// constructor and goes back to null in the destructor, so that vector must outlive the manager.
const std::vector<std::pair<CDB_SGATE_COMPONENT*, CDB_SGATE_NETLIST*>>* g_interfaces = nullptr;

// Needs a non-null component; the caller in this file checks that first. The instance's own name
// is preferred, and the last level of the full path serves only when that name is missing or
// empty.
std::string leaf_entity(const CDB_SGATE_COMPONENT* c) {
    std::string leaf;
    if (HDB_INSTANCE_NAME* in = c->get_instance_name()) leaf = in->get_instance_name();
    if (leaf.empty()) {
        std::vector<std::string> levels = hdb_split_path(c->get_string_name());
        if (!levels.empty()) leaf = levels.back();
    }
    // Keeps what stands before the first colon: "ram:u1" gives "ram". Without a colon find returns
    // npos and the whole leaf is kept, while ":u1" gives an empty string, which callers must
    // expect.
    return leaf.substr(0, leaf.find(':'));
}

}  // namespace

std::string vdump_get_component_entity_name(const CDB_SGATE_COMPONENT* component) {
    if (component == nullptr) return {};
    // A non-empty unit name wins over anything derived from the instance name or path.
    if (HDB_INSTANCE_NAME* in = component->get_instance_name())
        if (std::string unit = in->get_unit_name_str(); !unit.empty()) return unit;
    return leaf_entity(component);
}

std::string vdump_generate_component_module_name(const CDB_SGATE_COMPONENT* component) {
    return vdump_get_component_entity_name(component);
}

// Unlike vdump_get_component_entity_name, this does not return an empty string: a null component
// or one without a usable name becomes "component".
std::string vdump_component_entity(const CDB_SGATE_COMPONENT* component) {
    std::string e = vdump_get_component_entity_name(component);
    return e.empty() ? std::string("component") : e;
}

bool vdump_is_dumped_component(const VDUMP_SGATE_DUMPER_ARGS& args, const CDB_SGATE_COMPONENT* component) {
    return args.hierarchy_to_workspace_naming.count(component) != 0 ||
           SYNTH::VDUMP::COMPONENT_INTERFACE_MANAGER::lists(component);
}

std::string vdump_component_module_name(const VDUMP_SGATE_DUMPER_ARGS& args, const CDB_SGATE_COMPONENT* component) {
    auto it = args.hierarchy_to_workspace_naming.find(component);
    // The workspace name is returned exactly as mapped; the entity name is used only for
    // components without an entry.
    if (it != args.hierarchy_to_workspace_naming.end()) return it->second;
    return vdump_component_entity(component);
}

bool vdump_sgate_netlist(const CDB_SGATE_HIERARCHY& hierarchy, std::ostream& out, const std::string& module_name,
                         const VDUMP_SGATE_DUMPER_ARGS& args, const std::string& /*directory*/) {
    std::string error;
    // The netlist goes to a buffer first, so a writer that fails halfway leaves no partial module
    // in the hand-off stream, only the comment line written below.
    std::ostringstream text;
    if (vdump_write_sgate_verilog_with_args(hierarchy, module_name, args, text, &error)) {
        out << text.str();
        return true;
    }
    out << "// Module " << module_name << " is not written: " << error << "\n";
    MSG_W w;
    w.fill("The netlist of module %1!s! is not written to the hand-off file: %2!s!/WVDUMP_MODULE_NOT_WRITTEN",
           module_name, error);
    w.post();
    return false;
}

namespace SYNTH::VDUMP {

void set_elaboration_status(bool elaborated) { g_elaborated = elaborated; }
bool get_elaboration_status() { return g_elaborated; }

COMPONENT_INTERFACE_MANAGER::COMPONENT_INTERFACE_MANAGER(
    const std::vector<std::pair<CDB_SGATE_COMPONENT*, CDB_SGATE_NETLIST*>>& pairs) {
    g_interfaces = &pairs;
}
COMPONENT_INTERFACE_MANAGER::~COMPONENT_INTERFACE_MANAGER() { g_interfaces = nullptr; }
bool COMPONENT_INTERFACE_MANAGER::lists(const CDB_SGATE_COMPONENT* component) {
    if (g_interfaces == nullptr || component == nullptr) return false;
    for (const auto& [c, n] : *g_interfaces)
        if (c == component) return true;
    return false;
}

namespace UTIL {

void generate_hierarchy_dump_info(HIER_ENTRIES& entries, HIER_ENTRY entry) {
    // The key is copied out before the entry is moved, so it does not depend on a string that has
    // been moved from.
    std::string key = entry.instance_path;
    entries.emplace(std::move(key), std::move(entry));
}

bool write_hiers(std::ostream& out, const HIER_ENTRIES& entries) {
    nlohmann::ordered_json doc;
    // Set before the loop so that "top" comes first in the ordered output and stays null when no
    // entry has an empty parent path. With several such entries the last one visited is kept.
    doc["top"] = nullptr;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [path, e] : entries) {
        if (e.parent_path.empty()) doc["top"] = path;
        nlohmann::ordered_json h;
        h["instance"] = path;
        h["partition"] = e.partition;
        h["parent"] = e.parent_path.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.parent_path);
        h["entity"] = e.entity;
        h["library"] = e.library;
        h["module"] = e.module;
        h["file"] = e.file;
        // Starting from an explicit object makes an entry without parameters print as {} and not
        // as null; the children array below gives [] in the same way.
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        for (const auto& [name, value] : e.parameters) params[name] = value;
        h["parameters"] = params;
        nlohmann::ordered_json children = nlohmann::ordered_json::array();
        // Children are found by comparing parent paths over all entries, so their order is that of
        // the container and the work grows with the square of the entry count.
        for (const auto& [child_path, child] : entries)
            if (child.parent_path == path) children.push_back(child_path);
        h["children"] = children;
        list.push_back(h);
    }
    doc["hierarchies"] = list;
    // Names from the sources need not be valid UTF-8: such bytes are replaced
    // rather than ending the run.
    out << doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) << "\n";
    // False when the stream has failed, whether in this write or before it.
    return static_cast<bool>(out);
}

}  // namespace UTIL

}  // namespace SYNTH::VDUMP

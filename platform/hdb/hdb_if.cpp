/*
 * Keeps interface descriptions in a process-wide table keyed by namespace address, guarded by
 * g_mutex. HDB_IF_JSON::describe appends to it, get_interfaces copies from it, and forget erases
 * an entry, which otherwise stays.
 */
#include "hdb/hdb_if.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex g_mutex;
std::unordered_map<const HDB_NAMESPACE*, std::vector<HDB_IF_INTERFACE>> g_descriptions;

}  // namespace

HDB_IF_PORT& HDB_IF_PORTS::add(const std::string& name, const std::string& original) {
    if (!original.empty()) m_original[name] = original;
    // A name added again returns the port already there with its I/O nodes, though a new non-empty
    // original name replaces the old one.
    return m_ports.try_emplace(name, name).first->second;
}

std::string HDB_IF_PORTS::get_original_name(const std::string& name) const {
    auto it = m_original.find(name);
    return it == m_original.end() ? std::string() : it->second;
}

// The pointers lead into this set's own interfaces, so they must not outlive it.
std::vector<HDB_IF_PORT*> HDB_IF_INTERFACES::get_ports(const std::string& name) {
    std::vector<HDB_IF_PORT*> out;
    for (HDB_IF_INTERFACE& i : m_interfaces) {
        auto it = i.get_ports().ports().find(name);
        if (it != i.get_ports().ports().end()) out.push_back(&it->second);
    }
    return out;
}

HDB_IF_INTERFACES* HDB_IF_JSON::get_interfaces(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_COMPONENT* component,
                                               TARN_PARTITION* partition) const {
    auto* out = new HDB_IF_INTERFACES();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_descriptions.find(m_ns);
    if (it == g_descriptions.end()) return out;
    // Each interface is copied before the hierarchy, component and partition are set, so the
    // stored description stays unbound for the next caller. With nothing described the caller gets
    // an empty set, not null.
    for (HDB_IF_INTERFACE interface : it->second) {
        interface.set_hierarchy(hierarchy);
        interface.set_component(component);
        interface.set_partition(partition);
        out->add_interface(std::move(interface));
    }
    return out;
}

void HDB_IF_JSON::describe(const HDB_NAMESPACE* ns, HDB_IF_INTERFACE interface) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_descriptions[ns].push_back(std::move(interface));
}

void HDB_IF_JSON::forget(const HDB_NAMESPACE* ns) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_descriptions.erase(ns);
}

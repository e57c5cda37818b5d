// Interface descriptions of a namespace: ports of a block grouped into named
// interfaces, each with a type, parameters and, per port, the I/O pin nodes
// that carry it. The hierarchy database of this platform records none from
// the sources: a description is given to HDB_IF_JSON for a namespace
// (HDB_IF_JSON::describe) by whoever knows it; get_interfaces without
// arguments gives empty interfaces, as callers that only look for port
// names expect.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class HDB_NAMESPACE;
class CDB_SGATE_IO;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_COMPONENT;
class TARN_PARTITION;

// One port of an interface and its I/O pin nodes.
class HDB_IF_PORT {
public:
    explicit HDB_IF_PORT(std::string name = {}) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }
    void add_io(CDB_SGATE_IO* io) { m_ios.push_back(io); }
    const std::vector<CDB_SGATE_IO*>& get_ios() const { return m_ios; }

private:
    std::string m_name;
    std::vector<CDB_SGATE_IO*> m_ios;
};

// Ports by name (in name order), with the name each had in the block's
// original description.
class HDB_IF_PORTS {
public:
    HDB_IF_PORT& add(const std::string& name, const std::string& original = {});
    bool port_exists(const std::string& name) const { return m_ports.count(name) != 0; }
    // The original name of a port, empty when none was given.
    std::string get_original_name(const std::string& name) const;
    std::map<std::string, HDB_IF_PORT>& ports() { return m_ports; }
    const std::map<std::string, HDB_IF_PORT>& ports() const { return m_ports; }

private:
    std::map<std::string, HDB_IF_PORT> m_ports;
    std::map<std::string, std::string> m_original;
};

// Parameters by name: value and type text.
using HDB_IF_PARAMETERS = std::map<std::string, std::pair<std::string, std::string>>;

class HDB_IF_INTERFACE {
public:
    // Interface kinds; an exported-at-the-top-only interface keeps no export
    // names below the top.
    enum TYPE { CONDUIT = 0, CLOCK = 1, RESET = 2, INTERRUPT = 3, MEMORY_MAPPED = 4, STREAMING = 5, TOP_ONLY = 6 };
    HDB_IF_INTERFACE() = default;
    HDB_IF_INTERFACE(std::string type_text, TYPE type) : m_type_text(std::move(type_text)), m_type(type) {}
    const std::string& get_type_text() const { return m_type_text; }
    TYPE get_type() const { return m_type; }
    CDB_SGATE_HIERARCHY* get_hierarchy() const { return m_hierarchy; }
    void set_hierarchy(CDB_SGATE_HIERARCHY* h) { m_hierarchy = h; }
    CDB_SGATE_COMPONENT* get_component() const { return m_component; }
    void set_component(CDB_SGATE_COMPONENT* c) { m_component = c; }
    TARN_PARTITION* get_partition() const { return m_partition; }
    void set_partition(TARN_PARTITION* p) { m_partition = p; }
    void add_parameter(const std::string& name, const std::string& value, const std::string& type) {
        m_parameters[name] = {value, type};
    }
    const HDB_IF_PARAMETERS& get_parameters() const { return m_parameters; }
    HDB_IF_PORTS& get_ports() { return m_ports; }
    const HDB_IF_PORTS& get_ports() const { return m_ports; }

private:
    std::string m_type_text;
    TYPE m_type = CONDUIT;
    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    CDB_SGATE_COMPONENT* m_component = nullptr;
    TARN_PARTITION* m_partition = nullptr;
    HDB_IF_PARAMETERS m_parameters;
    HDB_IF_PORTS m_ports;
};

class HDB_IF_INTERFACES {
public:
    // Whether a port of that (base) name belongs to an interface.
    bool port_exists(const std::string& name, bool unused = false) const {
        if (m_ports.count(name)) return true;
        for (const HDB_IF_INTERFACE& i : m_interfaces)
            if (i.get_ports().port_exists(name)) return true;
        return false;
    }
    // Whether a port of that name belongs to an interface of the type.
    bool port_exists(const std::string& name, HDB_IF_INTERFACE::TYPE type) const {
        for (const HDB_IF_INTERFACE& i : m_interfaces)
            if (i.get_type() == type && i.get_ports().port_exists(name)) return true;
        return false;
    }
    // A port name known without an interface of its own.
    void add_port(const std::string& name) { m_ports.insert(name); }
    void add_interface(HDB_IF_INTERFACE interface) { m_interfaces.push_back(std::move(interface)); }
    // Every port of that name, in interface order.
    std::vector<HDB_IF_PORT*> get_ports(const std::string& name);
    std::vector<HDB_IF_INTERFACE>& interfaces() { return m_interfaces; }
    const std::vector<HDB_IF_INTERFACE>& interfaces() const { return m_interfaces; }
    size_t size() const { return m_interfaces.size(); }

private:
    std::set<std::string> m_ports;
    std::vector<HDB_IF_INTERFACE> m_interfaces;
};

class HDB_IF_JSON {
public:
    explicit HDB_IF_JSON(HDB_NAMESPACE* ns) : m_ns(ns) {}
    bool init() { return m_ns != nullptr; }
    HDB_IF_INTERFACES get_interfaces() const { return {}; }
    // The interfaces described for the namespace, each given the hierarchy,
    // component and partition (a new set, the caller's).
    HDB_IF_INTERFACES* get_interfaces(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_COMPONENT* component,
                                      TARN_PARTITION* partition) const;
    // Adds an interface to the description of a namespace; forget drops it.
    static void describe(const HDB_NAMESPACE* ns, HDB_IF_INTERFACE interface);
    static void forget(const HDB_NAMESPACE* ns);

private:
    HDB_NAMESPACE* m_ns;
};

// Interface descriptions of a namespace: ports grouped into named
// interfaces. The hierarchy database of this platform records none from the
// sources, so HDB_IF_JSON gives empty interfaces; callers and tests fill
// HDB_IF_INTERFACES directly.
#pragma once

#include <set>
#include <string>

class HDB_NAMESPACE;

class HDB_IF_INTERFACES {
public:
    // Whether a port of that (base) name belongs to an interface.
    bool port_exists(const std::string& name, bool unused = false) const { return m_ports.count(name) != 0; }
    void add_port(const std::string& name) { m_ports.insert(name); }

private:
    std::set<std::string> m_ports;
};

class HDB_IF_JSON {
public:
    explicit HDB_IF_JSON(HDB_NAMESPACE* ns) : m_ns(ns) {}
    bool init() { return m_ns != nullptr; }
    HDB_IF_INTERFACES get_interfaces() const { return {}; }

private:
    HDB_NAMESPACE* m_ns;
};

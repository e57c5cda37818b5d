// Copies of an elaborated netlist for further instances of the same entity:
// the netlist is stored once, with the names it uses taken relative to the
// instance it was elaborated for, and read back below another instance.
#pragma once

#include <memory>
#include <string>

class BASEX_ELAB_INFO_CORE;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// One stored netlist: its encoding and the instance its names hang below.
class NL_CLONE_INFO {
public:
    NL_CLONE_INFO(std::string bytes, HDB_INSTANCE_NAME* root) : m_bytes(std::move(bytes)), m_root(root) {}
    const std::string& get_bytes() const { return m_bytes; }
    HDB_INSTANCE_NAME* get_root() const { return m_root; }

private:
    std::string m_bytes;
    HDB_INSTANCE_NAME* m_root;
};

class SUTIL_NETLIST_CLONE {
public:
    // The clone information of the information's elaborated hierarchy; null
    // when it holds none or its netlist cannot be stored.
    static std::unique_ptr<NL_CLONE_INFO> clone_from_elab_info(const BASEX_ELAB_INFO_CORE* info);
    // A copy of the stored netlist as the information's hierarchy, its names
    // made below the information's instance. False when nothing was stored,
    // the information has no instance or cannot take a hierarchy, or a name
    // of the stored netlist does not lie below the instance it came from.
    static bool clone_to_elab_info(const NL_CLONE_INFO* clone, BASEX_ELAB_INFO_CORE* info);
};

// Stored gate netlist models: a hierarchy with its netlist, state machines
// and child netlists of components, written through the design database.
// Names are stored as instance-name ids of the hierarchy's namespace, so a
// netlist model is read back with that namespace (stored as an HDB_MODEL).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lomb/lomb.h"
#include "sgate/sgate.h"

class CDB_SGATE_LOMB_MODEL : public LOMB_MODEL {
public:
    static constexpr const char* s_model_type_string = "cdb_sgate_hierarchy";

    CDB_SGATE_LOMB_MODEL() : LOMB_MODEL(s_model_type_string) {}
    // Takes ownership of the hierarchy unless own is false.
    explicit CDB_SGATE_LOMB_MODEL(CDB_SGATE_HIERARCHY* hier, bool own = true)
        : LOMB_MODEL(s_model_type_string), m_hier(hier), m_own(own) {}
    // Writes the hierarchy with netlist in place of its own, both left as
    // they are and the caller's: a piece cut from the hierarchy's netlist
    // stored as that hierarchy's netlist, while other pieces of the same
    // hierarchy are written on other threads.
    CDB_SGATE_LOMB_MODEL(CDB_SGATE_HIERARCHY* hier, const CDB_SGATE_NETLIST* netlist)
        : LOMB_MODEL(s_model_type_string), m_hier(hier), m_netlist(netlist), m_own(false) {}
    ~CDB_SGATE_LOMB_MODEL() override;

    CDB_SGATE_HIERARCHY* get_sgate_hierarchy() const { return m_hier; }
    CDB_SGATE_NETLIST* get_sgate_netlist() const { return m_hier ? m_hier->get_netlist() : nullptr; }
    // Hands the hierarchy to the caller.
    CDB_SGATE_HIERARCHY* orphan_payload();

    bool write_payload(LOMB_WRITER& w, std::string* error) const override;
    size_t payload_size_hint() const override { return written_netlist() ? written_netlist()->size() * 64 : 0; }
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) override;

private:
    const CDB_SGATE_NETLIST* written_netlist() const { return m_netlist != nullptr ? m_netlist : get_sgate_netlist(); }

    CDB_SGATE_HIERARCHY* m_hier = nullptr;
    const CDB_SGATE_NETLIST* m_netlist = nullptr;  // written in place of the hierarchy's own (null: its own)
    bool m_own = true;
};

using CDB_SGATE_MODEL_HANDLER = LOMB_SIMPLE_MODEL_HANDLER<CDB_SGATE_LOMB_MODEL>;

// Encoding of one hierarchy (recursive through component child netlists).
bool cdb_sgate_write_hierarchy(const CDB_SGATE_HIERARCHY& h, LOMB_WRITER& w, std::string* error);
// The same with netlist written as the hierarchy's netlist (null: none).
bool cdb_sgate_write_hierarchy(const CDB_SGATE_HIERARCHY& h, const CDB_SGATE_NETLIST* netlist, LOMB_WRITER& w,
                               std::string* error);
// Decodes a hierarchy; names resolve in ns (required when the netlist has names).
std::unique_ptr<CDB_SGATE_HIERARCHY> cdb_sgate_read_hierarchy(LOMB_READER& r, HDB_NAMESPACE* ns, std::string* error);
// The same, with every stored name id turned into a name by resolve (a
// copy of a netlist into other names); a null answer fails the read.
using CDB_SGATE_NAME_RESOLVER = std::function<HDB_INSTANCE_NAME*(uint32_t id)>;
std::unique_ptr<CDB_SGATE_HIERARCHY> cdb_sgate_read_hierarchy_mapped(LOMB_READER& r, HDB_NAMESPACE* ns,
                                                                     const CDB_SGATE_NAME_RESOLVER& resolve,
                                                                     std::string* error);

// A node of a kind with its default terminals (null for an unknown kind).
CDB_SGATE_NODE* cdb_sgate_create_node(CDB_SGATE_TYPE type, int sub_type, HDB_INSTANCE_NAME* iname = nullptr);

// Library-mapping-file mapper: renames cells of other tools, and their
// ports, to cells of this product through the project's library mapping
// files (assignments 388 Verilog, 386 general, 384 user) or the shipped
// defaults "gavro2_vlg.lmf" and "gavro2.lmf". Files are read once per
// process; a file that failed stays failed, and every mapper that needs it
// counts the failure as an error again (the message is posted once).
#pragma once

#include <string>
#include <vector>

class CDB_SGATE_COMPONENT;
class DDM_INSTANCE;
class DDM_MODULE;
class HDB_NAMESPACE;
class LMF_ENTRY;
class LMF_FILE;

class VESK_LMF_MAPPER {
public:
    // Loads the files; read get_error_count right after.
    VESK_LMF_MAPPER(HDB_NAMESPACE* ns, HDB_NAMESPACE* flat_ns);
    ~VESK_LMF_MAPPER() = default;

    unsigned get_error_count() const { return m_error_count; }
    // Language kind 1 selects the general file, 4 the Verilog file.
    bool has_lmf(int kind) const;
    const LMF_ENTRY* find_entry(const std::string& cell, int kind) const;

    // Gate netlist, in this order for one component and its entry: the
    // ports must all map (else one warning lists the bad ones and nothing
    // changes); then the ports, the tied inputs and the cell are renamed.
    bool check_component_ports(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry, std::vector<std::string>& mapped);
    void rename_component_ports(CDB_SGATE_COMPONENT* comp, const std::vector<std::string>& mapped);
    void tie_component_inputs(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry);
    void rename_component(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry);

    // Design model (vesk_lmf_mapper_ddm.cpp): the instance's ports must all
    // map, each in its own direction (else one warning lists the bad ones
    // and nothing changes); then the module's ports and entity are renamed
    // for every instance, and the product inputs the entry ties are tied.
    bool map_ddm_instance(DDM_INSTANCE* inst, const LMF_ENTRY* entry);
    bool check_instance_ports(const DDM_INSTANCE* inst, const LMF_ENTRY* entry, std::vector<std::string>& mapped);
    void add_tie_ports(DDM_MODULE* module, const LMF_ENTRY* entry);

    // Forgets every file read (tests).
    static void reset_cache();

private:
    const LMF_FILE* load_lmf_file(const std::string& name);
    std::string assignment(int variable) const;

    const LMF_FILE* m_verilog = nullptr;
    const LMF_FILE* m_general = nullptr;
    const LMF_FILE* m_user = nullptr;
    unsigned m_error_count = 0;
    HDB_NAMESPACE* m_namespace;
    HDB_NAMESPACE* m_flat_namespace;
};

// Name utilities of the mappers. A gate component's name is a '|'-path whose
// last level may read entity:instance.
// The text after the first ':' of the last level; null when that level has none.
const char* vesk_name_after_colon(const char* name);
// Entity and instance of a component: from its name when the last level is
// entity:instance, else the instance's source component and the last level.
void vesk_component_entity_and_instance(const CDB_SGATE_COMPONENT* comp, std::string& entity, std::string& instance);
// The same for a component whose name is already at hand.
void vesk_component_entity_and_instance(const CDB_SGATE_COMPONENT* comp, const std::string& name, std::string& entity,
                                        std::string& instance);

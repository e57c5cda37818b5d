// Design access library: a design's instances by hierarchical object name
// and their extraction into partitions of the design.
#pragma once

#include <string>

#include "dcl/dcl_result.h"
#include "dms/dms_partitions.h"

// An instance of the design reached through a path of instance names from
// the top module.
class DAL_OBJECT {
public:
    DAL_OBJECT(DDM_INSTANCE* instance, std::string hpath) : m_instance(instance), m_hpath(std::move(hpath)) {}
    DDM_INSTANCE* get_instance() const { return m_instance; }
    const std::string& get_hpath() const { return m_hpath; }

private:
    DDM_INSTANCE* m_instance;
    std::string m_hpath;
};

class DAL_NETLIST {
public:
    explicit DAL_NETLIST(DMS_DESIGN_HANDLE design) : m_design(design) {}
    // The instance named by id (object type 5 only), or none.
    std::optional<DAL_OBJECT> find_object(const DCL_STRING_ID& id) const;
    // True when a partition of the design already has the object's path.
    bool is_extracted(const DAL_OBJECT& object) const;
    // Makes the instance named by id a partition called name.
    DCL_RESULT extract(const DCL_STRING_ID& id, const std::string& name);

private:
    DMS_DESIGN_HANDLE m_design;
};

class DAL_MANAGER {
public:
    DAL_NETLIST find_or_init_netlist(const DMS_DESIGN_HANDLE& design) { return DAL_NETLIST(design); }
};

// The instance at the levels below db's top module (names compared
// exactly), or null.
DDM_INSTANCE* dal_find_instance(const DDM_DB* db, const std::vector<std::string>& levels);

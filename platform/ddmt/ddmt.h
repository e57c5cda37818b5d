// Design-model tools library: module cloning, the constraint holder and
// the interfaces that the system implements for assignment propagation.
#pragma once

#include <string>

#include "ddm/ddm.h"

class DDM_CONSTRAINT_STMT;

class DDM_HOLM_HIER {
public:
    DDM_HOLM_HIER() = default;
    // A copy of module in its database under a new unique name made from
    // suffix: same ports in the same order, nets, instances (same masters,
    // connections, inversions), buses, properties and parameters; the copy's
    // instance and net lists run parallel to the original's.
    DDM_MODULE* clone_module(const DDM_MODULE* module, bool = true, const std::string& suffix = "clone");
};

// Holds the design's constraints over a sweep; the stand-in keeps nothing.
class DDM_HOLM_CONSTRAINTS {
public:
    explicit DDM_HOLM_CONSTRAINTS(DDM_DB* db) : m_db(db) {}
    DDM_DB* get_db() const { return m_db; }

private:
    DDM_DB* m_db;
};

class DDM_HOLM_ASGN_PROP_INTERFACE {
public:
    virtual ~DDM_HOLM_ASGN_PROP_INTERFACE() = default;
    virtual void propagate_assignment(DDM_CONSTRAINT_STMT* stmt) = 0;
};

class DDM_HOLM_BUFFER_INSERTER_INTERFACE {
public:
    virtual ~DDM_HOLM_BUFFER_INSERTER_INTERFACE() = default;
    virtual DDM_INSTANCE* insert_buffer_for_net(DDM_MODULE* module, DDM_NET* net, const std::string& name) = 0;
    virtual DDM_INSTANCE* insert_buffer_for_inst_port(DDM_MODULE* module, DDM_INST_PORT* iport,
                                                      const std::string& name) = 0;
    virtual DDM_INSTANCE* insert_buffer_for_port(DDM_MODULE* module, DDM_PORT* port, const std::string& name) = 0;
};

// ---- Copies between databases ----
// Copies every user and black-box module of source into target, a user
// module named prefix + its name, a declared cell by its own name (made
// unique in target); instances of source's modules
// point at the copies, library cells stay shared. The copy of source's top
// module becomes target's top module and is returned (null when source
// has none).
DDM_MODULE* ddm_copy_design_into(DDM_DB& target, const DDM_DB& source, const std::string& prefix);

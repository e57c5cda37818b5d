// Design-model constraint processing for the design-model tools library:
// the propagator that moves I/O settings from ports of lower-level module
// instances to the top-level pins they are wired to, and the inserter of
// constraint-holder buffers. The tools library creates and drives both;
// nothing in synthesis does.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddm/ddm.h"
#include "ddm/ddm_constraint.h"
#include "ddmt/ddmt.h"
#include "ddmunf/ddmunf.h"
#include "sgate/sgate.h"
#include "vesk_export.h"

class VESK_EXPORT VESK_DDM_ASGN_PROPAGATOR : public DDM_HOLM_ASGN_PROP_INTERFACE {
public:
    explicit VESK_DDM_ASGN_PROPAGATOR(DDM_DB* db);
    ~VESK_DDM_ASGN_PROPAGATOR() override;
    // Queues an I/O setting on a lower-level port with the top-level ports
    // it reaches (flag 12 on the statement); the statement is not changed.
    void propagate_assignment(DDM_CONSTRAINT_STMT* stmt) override;
    // Rewrites each queued statement to its first target, and a copy of it
    // to each further target.
    void replace_targets();
    // One warning per port whose settings reach no top-level port.
    void post_pending_propagation_warnings();

private:
    using MODULE_LIST = std::list<DDM_MODULE*>;
    using LIBRARY_MAP = std::map<std::string, MODULE_LIST>;
    using MODULE_CALLBACK = std::function<void(DDM_MODULE*)>;
    void foreach_matching_module(const std::string& entity, const std::string& library, const MODULE_CALLBACK& f);
    void foreach_matching_module(const LIBRARY_MAP& libraries, const std::string& library, const MODULE_CALLBACK& f);
    std::string get_new_target(DDM_INST_PORT* port, const DDM_UNFOLDING_PATH& path);
    void replace_target(DDM_CONSTRAINT_STMT* stmt, const std::string& target);
    DDM_CONSTRAINT_STMT* change_to_location_assignment(DDM_CONSTRAINT_STMT* stmt);

    DDM_DB* m_top_db;
    DDM_MODULE* m_top_module;
    std::string m_top_entity;
    std::string m_top_library;
    std::map<std::string, LIBRARY_MAP> m_modules_by_name;
    std::map<std::string, LIBRARY_MAP> m_modules_by_lower_name;
    std::unique_ptr<DDM_UNFOLDING_UTIL> m_unfolding_util;
    std::map<DDM_CONSTRAINT_STMT*, std::list<std::string>> m_pending_targets;
    std::map<DDM_INST_PORT*, std::list<std::pair<std::string, std::string>>> m_pending_warnings;
    // The top module of the last other database a target path entered
    // through a pcc module; kept for every statement rewritten afterwards.
    DDM_MODULE* m_pcc_module = nullptr;
};

class VESK_EXPORT VESK_DDM_CONSTRAINT_HOLDER_INSERTER : public DDM_HOLM_BUFFER_INSERTER_INTERFACE {
public:
    VESK_DDM_CONSTRAINT_HOLDER_INSERTER() = default;
    VESK_DDM_CONSTRAINT_HOLDER_INSERTER(const VESK_DDM_CONSTRAINT_HOLDER_INSERTER&) = default;
    ~VESK_DDM_CONSTRAINT_HOLDER_INSERTER() override = default;
    DDM_INSTANCE* insert_buffer_for_net(DDM_MODULE* module, DDM_NET* net, const std::string& name) override;
    DDM_INSTANCE* insert_buffer_for_inst_port(DDM_MODULE* module, DDM_INST_PORT* iport,
                                              const std::string& name) override;
    DDM_INSTANCE* insert_buffer_for_port(DDM_MODULE* module, DDM_PORT* port, const std::string& name) override;
    CDB_BUFFER_TYPE get_buffer_type() const { return m_buffer_type; }

private:
    CDB_BUFFER_TYPE m_buffer_type = CDB_BUFFER_CONSTRAINT_HOLDER;
};

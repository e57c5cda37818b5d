// Helpers shared by the design-model partition steps: the assignments of a
// variable in the design's assignment cache, hierarchical ids, errors made
// from texts or messages, and a sandbox closed on every way out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dcl/dcl_result.h"
#include "dms/dms_partitions.h"
#include "dtu/dtu.h"
#include "gtn/gtn_asgn.h"
#include "msg/msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

// The design of the stage; an expired one is a broken invariant.
inline DMS_DESIGN_HANDLE vesk_ddm_design(VESK_RTL_STAGE::IMPL& impl) {
    DMS_DESIGN_HANDLE design = impl.get_dms_design();
    if (design.expired()) VESK_INTERNAL_ERROR("!design.expired()");
    return design;
}

// Visits every assignment of variable held in db's cache, in the cache's
// order (entry by entry); visit gets the entry's key and the assignment and
// returns false to stop.
inline void vesk_foreach_assignment(DDM_DB* db, int variable,
                                    const std::function<bool(const std::string&, const GTN_ASGN_CACHE::ASGN_INFO&)>& visit) {
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
    if (!cache) return;
    for (const GTN_ASGN_CACHE::ENTRY& entry : cache->get_assignments_for_variable(variable))
        for (const GTN_ASGN_CACHE::ASGN_INFO& info : entry.infos)
            if (!visit(entry.key, info)) return;
}

// The target hierarchy path of an assignment (its argument 2).
inline std::string vesk_assignment_target(const GTN_ASGN_CACHE::ASGN_INFO& info) {
    const GTN_ASGN_CACHE::CACHED_ARG* arg = info.get_cached_arg(2);
    return arg ? arg->get_string_value() : std::string();
}

// The id of the instance at path below the top module named top.
inline DCL_STRING_ID vesk_instance_id(const std::string& top, const std::string& path) {
    return DCL_HIER_OBJECT_STRING_REP(5, top, path, DCL_HIER_OBJECT_STRING_REP::default_hier_separator)
        .get_string_id();
}

// An error holding a message's text and id; the message is deleted.
inline DCL_ERROR vesk_dcl_error_from_msg(MSG_POST* message) {
    DCL_ERROR error(message->get_msg_text(), static_cast<int>(message->get_id()));
    delete message;
    return error;
}

// A sandbox that is closed when the scope ends, however it ends.
class VESK_SANDBOX_SCOPE {
public:
    VESK_SANDBOX_SCOPE() = default;
    VESK_SANDBOX_SCOPE(const VESK_SANDBOX_SCOPE&) = delete;
    VESK_SANDBOX_SCOPE& operator=(const VESK_SANDBOX_SCOPE&) = delete;
    ~VESK_SANDBOX_SCOPE() {
        if (m_sandbox.is_valid()) CDMS::close_sandbox(m_sandbox.get_path());
    }
    DCL_RESULT create() { return CDMS::create_sandbox(&m_sandbox); }
    CDMS_SANDBOX_HANDLE& get() { return m_sandbox; }

private:
    CDMS_SANDBOX_HANDLE m_sandbox;
};

// Unpacks file into a new sandbox and converts it (sgate: the gate-level
// conversion); source gets the path of the converted design.
DCL_RESULT vesk_unpack_and_convert_lomb(VESK_SANDBOX_SCOPE& sandbox, const std::string& file, bool sgate,
                                        DMS_PATH* source);
// The debug dumps of imported databases are on ("vesk_mega_dump", else
// "synth_dump_minimal"; read once).
bool vesk_imported_db_dumps_on();

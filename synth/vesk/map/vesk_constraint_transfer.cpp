#include "map/vesk_constraint_transfer.h"

#include <optional>
#include <string>
#include <vector>

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_msg.h"

namespace SYNTH::VESK {

void move_iterm_constraints(const CDB_SGATE_ITERM* old_term, const CDB_SGATE_ITERM* new_term) {
    CDB_CONSTRAINTS_MGR::get().move_constraints(old_term, new_term, CONSTRAINTS_PROPAGATION_REASON_PRIMITIVE);
}

void move_oterm_constraints(const CDB_SGATE_OTERM* old_term, const CDB_SGATE_OTERM* new_term) {
    CDB_CONSTRAINTS_MGR::get().move_constraints(old_term, new_term, CONSTRAINTS_PROPAGATION_REASON_PRIMITIVE);
}

bool move_node_constraints(CDB_CONSTRAINTS_T& db, const CDB_CONSTRAINT_TARGET& old_target,
                           const CDB_SGATE_NODE* new_node, int reason) {
    return db.move_constraints(old_target, new_node, reason);
}

namespace {

// The target leaves every constraint naming it; each drop is reported.
void drop_target_constraints(CDB_CONSTRAINTS_T& db, const CDB_CONSTRAINT_TARGET& target) {
    for (const CDB_CONSTRAINT_REF& ref : db.constraints_of(target)) {
        CONSTRAINTS_REPORT_INTERFACE::report_constraint_deleted(ref, target, CONSTRAINTS_PROPAGATION_REASON_PRIMITIVE);
        db.remove_target(ref.kind, ref.position, target);
    }
}

// The terminal whose constraints a port entry carries: its input terminal,
// else its output terminal; none for an entry without either.
std::optional<CDB_CONSTRAINT_TARGET> port_target(const CDB_SGATE_COMP_PORT_ENTRY& entry) {
    if (entry.input_port) return CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_ITERM*>(entry.input_port));
    if (entry.output_port) return CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_OTERM*>(entry.output_port));
    return std::nullopt;
}

// The instance part of the last level of a component name ("a|CELL:u1" ->
// "u1"; a level without ':' is its own instance part).
std::string instance_part(const std::string& name) {
    size_t bar = name.rfind('|');
    std::string level = bar == std::string::npos ? name : name.substr(bar + 1);
    size_t colon = level.find(':');
    return colon == std::string::npos ? level : level.substr(colon + 1);
}

}  // namespace

bool drop_component_port_constraints(const CDB_SGATE_COMPONENT* component) {
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    std::vector<std::string> dropped;
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : component->port_entries()) {
        std::optional<CDB_CONSTRAINT_TARGET> target = port_target(entry);
        if (!target || !db.has_constraints(*target)) continue;
        dropped.push_back(entry.name);
        drop_target_constraints(db, *target);
    }
    if (dropped.empty()) return true;
    std::string instance = instance_part(component->get_string_name());
    for (const std::string& port : dropped) {
        HDB_INSTANCE_NAME* iname = component->get_instance_name();
        vesk_post_msg_at_iname(VESK_MSG::WVESK_DROPPED_COMPONENT_PORT_CONSTRAINT(port, instance), &iname, nullptr);
    }
    return false;
}

}  // namespace SYNTH::VESK

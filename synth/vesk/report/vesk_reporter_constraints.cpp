// The netlist-constraints tables of the synthesis report: the constraints
// of the database after elaboration or after synthesis, and the history of
// their moves and drops while the netlist was mapped.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "atom/atom.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "rdb/rdb.h"
#include "report/vesk_reporter_panels.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace {

constexpr int kElaboratedSnapshot = 2;
constexpr int kSynthesizedSnapshot = 5;

RDB_FOLDER_OBJECT* constraints_folder() {
    return rdb_get_folder_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_CDB_CONSTRAINTS_FOLDER, true);
}

std::string path_of(const HDB_INSTANCE_NAME* iname) {
    return iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string("<anonymous>");
}

template <typename NODE>
std::string node_path(const NODE* node) {
    return path_of(node ? node->get_instance_name() : nullptr);
}

// A terminal: its node's path, "|" and the port ("<type>[<index>]").
template <typename TERM>
std::string term_name(const TERM* term) {
    return node_path(term->get_owner()) + "|" + std::to_string(term->get_port_type()) + "[" +
           std::to_string(term->get_port_index()) + "]";
}

// A netlist object as the constraints table names it: a node by its
// hierarchy path, a terminal by its node's path and its port, a clock by
// its name.
std::string target_name(const CDB_CONSTRAINT_TARGET& target) {
    struct NAMER {
        std::string operator()(const CDB_SGATE_NODE* n) const { return node_path(n); }
        std::string operator()(const CDB_SGATE_ITERM* t) const {
            return node_path(t->get_owner()) + "|" + t->get_port_symbol();
        }
        std::string operator()(const CDB_SGATE_OTERM* t) const {
            return node_path(t->get_owner()) + "|" + t->get_port_symbol();
        }
        std::string operator()(const CDB_ATOM_NODE* n) const { return node_path(n); }
        std::string operator()(const CDB_ATOM_ITERM* t) const { return term_name(t); }
        std::string operator()(const CDB_ATOM_OTERM* t) const { return term_name(t); }
        std::string operator()(const CDB_CONSTRAINTS_CLK* c) const { return c->get_name(); }
    };
    return std::visit(NAMER{}, target);
}

// The names of a constraint's targets in name order, joined by ", ".
std::string target_names(const std::set<CDB_CONSTRAINT_TARGET>& targets) {
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const CDB_CONSTRAINT_TARGET& target : targets) names.push_back(target_name(target));
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// One row per constraint: its kind, its command and the netlist objects it
// names; null when the database holds none.
std::unique_ptr<RDB_TABLE_OBJECT> constraints_table(const std::string& name) {
    auto table = std::make_unique<RDB_TABLE_OBJECT>(name, std::vector<std::string>{"Kind", "Constraint", "Targets"});
    for (const auto& [kind, constraints] : CDB_CONSTRAINTS_MGR::get().constraints_by_kind())
        for (const CDB_CONSTRAINT& constraint : constraints)
            table->add_row({std::to_string(kind), constraint.command, target_names(constraint.targets)});
    if (table->get_number_of_rows() == 0) return nullptr;
    return table;
}

std::string command_of(const CDB_CONSTRAINT_REF& ref) {
    if (ref.db == nullptr) return {};
    return ref.db->get_constraint(ref.kind, ref.position).command;
}

}  // namespace

void vesk_create_cdb_constraints_report(int snapshot) {
    const char* name = nullptr;
    if (snapshot == kElaboratedSnapshot) name = RDB_SYNTH_CDB_CONSTRAINTS_POST_ELAB_TABLE;
    if (snapshot == kSynthesizedSnapshot) name = RDB_SYNTH_CDB_CONSTRAINTS_POST_SYN_TABLE;
    if (name == nullptr) VESK_INTERNAL_ERROR("Bad CDB_CONSTRAINT report requested");
    std::unique_ptr<RDB_TABLE_OBJECT> table = constraints_table(name);
    if (table == nullptr) return;
    rdb_check_and_add_object_to_folder(constraints_folder(), std::move(table), true);
}

void vesk_create_constraint_history_report() {
    const auto& entries = CONSTRAINTS_REPORT_INTERFACE::entries();
    if (entries.empty()) return;
    auto table = std::make_unique<RDB_TABLE_OBJECT>(RDB_SYNTH_CDB_CONSTRAINTS_HISTORY_TABLE,
                                                    std::vector<std::string>{"Change", "Constraint", "Reason"});
    for (const auto& entry : entries)
        table->add_row({entry.moved ? "Moved" : "Dropped", command_of(entry.constraint), std::to_string(entry.reason)});
    rdb_check_and_add_object_to_folder(constraints_folder(), std::move(table), true);
}

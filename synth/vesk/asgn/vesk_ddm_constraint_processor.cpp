// I/O settings of the design model moved from lower-level ports to the
// top-level pins they are wired to, and the constraint-holder buffer inserter.
#include "vesk_ddm_constraint_processor.h"

#include <set>

#include "acf/acf.h"
#include "asgn/vesk_io_asgn_propagation.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_trav.h"
#include "msg/msg.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

constexpr const char* k_pcc_property = "GTN:APP:is_pcc_module";

bool io_asgn_verbose() {
    // The switch is read once, on first use; later configuration changes have no effect on it.
    static const bool on = cfg_is_on("io_asgn_verbose", false);
    return on;
}

// The arguments are evaluated only when the switch is on, so path and statement texts passed to it
// cost nothing otherwise. The do/while makes it one statement, usable in an unbraced if.
#define VERBOSE(...)                                 \
    do {                                             \
        if (io_asgn_verbose()) vesk_debug_msg(2, __VA_ARGS__); \
    } while (0)

// A null module counts as not PCC, so callers may pass the result of a lookup directly.
bool is_pcc_module(const DDM_MODULE* module) { return module && module->has_property(k_pcc_property); }

const char* direction_text(int dir) {
    switch (dir) {
        case DDM_PORT::INPUT: return "input";
        case DDM_PORT::OUTPUT: return "output";
        default: return "bidir";
    }
}

// The visitor that collects the ends of all branches: ports of the top
// module, and ports of primitives that are neither hierarchical nor net-like.
class IO_ASGN_PROP_VISITOR : public GTN_TRAV_NET_VISITOR {
public:
    explicit IO_ASGN_PROP_VISITOR(DDM_DB* db) : GTN_TRAV_NET_VISITOR(false), m_db(db) {}
    // Records the object before anything can end the visit, so a node where the base class or this
    // method stops is still known to post_visit as the latest one. A nonzero answer of the base
    // class goes first; otherwise the walk stops only at an instance port whose module is neither
    // a hierarchy nor net-like.
    int visit_node(const GTN_UOBJ& obj, const GTN_UOBJ& parent) override {
        current = obj;
        VERBOSE("IO_ASGN_PROP_VISITOR: Setting current object: %s", obj.get_debug_hpath().c_str());
        if (int action = GTN_TRAV_NET_VISITOR::visit_node(obj, parent)) return action;
        if (!obj.is_unfolded_inst_port()) return CONTINUE;
        const DDM_INSTANCE* inst = obj.get_inst_port()->get_inst();
        if (inst->get_module()->is_hierarchy() || gtn_is_net_type(inst)) return CONTINUE;
        return STOP;
    }
    // Each visit overwrites current, so the two are equal only if no other node was visited since
    // this one, which marks the end of a branch. When A leads to B and B to C, current is C on the
    // way back, and only C is collected.
    int post_visit(const GTN_UOBJ& obj, const GTN_UOBJ& parent) override {
        if (obj == current) {
            VERBOSE("IO_ASGN_PROP_VISITOR: Collecting dest: %s", obj.get_debug_hpath().c_str());
            dests.push_back(obj.get_hpath());
        }
        return GTN_TRAV_NET_VISITOR::post_visit(obj, parent);
    }

    GTN_UOBJ current;
    DDM_DB* m_db;
    std::list<std::string> dests;
};

// String arguments give their own text; other kinds are converted, so the caller can treat all of
// them as strings.
std::string arg_value(const DDM_CONSTRAINT_ARG* arg) {
    return arg->is_string() ? arg->get_string_value() : arg->get_value_as_string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Propagator

VESK_DDM_ASGN_PROPAGATOR::VESK_DDM_ASGN_PROPAGATOR(DDM_DB* db) : m_top_db(db) {
    if (!m_top_db) VESK_INTERNAL_ERROR("m_top_db");
    m_top_module = m_top_db->get_top_module();
    if (!m_top_module) VESK_INTERNAL_ERROR("m_top_module");
    m_top_entity = gtn_get_entity_name(m_top_module);
    m_top_library = gtn_get_library_name(m_top_module);
    m_unfolding_util = std::make_unique<DDM_UNFOLDING_UTIL>(m_top_db);
    // Every module goes into exactly one of two indexes, entity name first and library second:
    // case-sensitive modules under their exact names, the others under lower-case names. Lookups
    // must fold names the same way, or modules of the second kind are not found.
    for (DDM_MODULE* module : m_top_db->iter_modules(false, false)) {
        const std::string entity = gtn_get_entity_name(module);
        const std::string library = gtn_get_library_name(module);
        if (gtn_get_case_sensitivity(module)) m_modules_by_name[entity][library].push_back(module);
        else m_modules_by_lower_name[gen_tolower(entity)][gen_tolower(library)].push_back(module);
    }
}

VESK_DDM_ASGN_PROPAGATOR::~VESK_DDM_ASGN_PROPAGATOR() = default;

// Looks in both indexes, so one call can reach modules of both kinds. With "Cpu" the exact index
// matches only "Cpu", while the lower-case index also matches a module declared as "CPU". An empty
// entity is an internal error, so the caller must put in a default first.
void VESK_DDM_ASGN_PROPAGATOR::foreach_matching_module(const std::string& entity, const std::string& library,
                                                       const MODULE_CALLBACK& f) {
    if (entity.empty()) VESK_INTERNAL_ERROR("!entity.empty()");
    if (auto it = m_modules_by_name.find(entity); it != m_modules_by_name.end())
        foreach_matching_module(it->second, library, f);
    const std::string lower_entity = gen_tolower(entity);
    if (auto it = m_modules_by_lower_name.find(lower_entity); it != m_modules_by_lower_name.end())
        foreach_matching_module(it->second, gen_tolower(library), f);
}

void VESK_DDM_ASGN_PROPAGATOR::foreach_matching_module(const LIBRARY_MAP& libraries, const std::string& library,
                                                       const MODULE_CALLBACK& f) {
    // An empty library name stands for every library that has the entity, not for a library
    // without a name.
    if (library.empty()) {
        for (const auto& [name, modules] : libraries)
            for (DDM_MODULE* m : modules) f(m);
        return;
    }
    if (auto it = libraries.find(library); it != libraries.end())
        for (DDM_MODULE* m : it->second) f(m);
}

// Works out where an I/O assignment should go, but leaves its target as it is. New targets are
// queued in m_pending_targets for replace_targets, and ports that lead nowhere are queued in
// m_pending_warnings for post_pending_propagation_warnings. Both must therefore run after the
// statements have been passed through here.
void VESK_DDM_ASGN_PROPAGATOR::propagate_assignment(DDM_CONSTRAINT_STMT* stmt) {
    static const bool location_statements = cfg_is_on("dni_propagate_location_assignments", true);
    const int kind = stmt->get_type();
    // Plain location statements take part only while their configuration switch is on; instance
    // and processor location statements pass regardless of it.
    if (!(kind == DCL_CONSTRAINT_STMT_INSTANCE || kind == DCL_CONSTRAINT_STMT_PROCESSOR_LOCATION ||
          (kind == DCL_CONSTRAINT_STMT_LOCATION && location_statements)))
        return;
    std::string name;
    // Without a string -name the variable is unknown, so the statement is left alone, as are
    // variables that are not I/O assignments.
    if (!stmt->get_string_arg("-name", &name)) return;
    if (!vesk_is_a_io_asgn(acf_user_name_to_variable_type_enum(name))) return;
    VERBOSE("VESK_DDM_ASGN_PROPAGATOR: propagate_assignment: %s", stmt->to_string().c_str());

    std::string to, entity, library, value;
    for (const DDM_CONSTRAINT_ARG* arg : stmt->iter_constraint_args()) {
        // Arguments not present stay empty, which later means the top entity for -entity and any
        // library for -library. The assignment's value is stored under "value", without a dash.
        if (arg->get_name() == "-to") to = arg_value(arg);
        else if (arg->get_name() == "-entity") entity = arg_value(arg);
        else if (arg->get_name() == "-library") library = arg_value(arg);
        else if (arg->get_name() == "value") value = arg_value(arg);
    }
    std::vector<std::string> components = dcl_split_handling_escaped_separator_str(to, '|');
    if (to.empty() || components.empty()) {
        vesk_debug_msg(2, "VESK_DDM_ASGN_PROPAGATOR: NOT propagating assignment with target '%s'", to.c_str());
        return;
    }
    // The last component is the port and the ones before it are instances: "a|b|p" gives port "p"
    // below a, then b. A lone "p" leaves no instances and names a port of the matching module
    // itself.
    const std::string port_name = components.back();
    components.pop_back();

    std::list<std::string> new_targets;
    // Runs once for each module that matches, and a return inside leaves just that module, so the
    // others are still handled.
    foreach_matching_module(entity.empty() ? m_top_entity : entity, library, [&](DDM_MODULE* module) {
        // With no instances in front, the target is already a port of the top module and there is
        // nowhere higher to move it.
        if (module == m_top_module && components.empty()) {
            vesk_debug_msg(2, "VESK_DDM_ASGN_PROPAGATOR: NOT propagating assignment on top module port '%s'",
                           to.c_str());
            return;
        }
        DDM_UNFOLDING_PATH rel_upath;
        DDM_MODULE* current = module;
        // Resolves the instance names downwards from the matching module. A missing instance gives
        // up on this module before any target is queued for it.
        for (const std::string& component : components) {
            DDM_INSTANCE* inst = current->find_instance(component);
            if (!inst) {
                vesk_debug_msg(2,
                               "VESK_DDM_ASGN_PROPAGATOR: could not find instance '%s' under module '%s'. "
                               "Assignment target: '%s', entity name: '%s'",
                               component.c_str(), current->get_name().c_str(), to.c_str(), entity.c_str());
                return;
            }
            rel_upath.push_back(inst);
            current = inst->get_module();
            if (!current) VESK_INTERNAL_ERROR("parent");
        }
        // The target is relative to the module, so it has to be followed once for each place where
        // the module is used. If the module sits at u1 and u2, target "b|p" is traced from u1|b|p
        // and from u2|b|p, and each can contribute a target of its own.
        m_unfolding_util->foreach_unfolded_instance(module, [&](const DDM_UNFOLDING_PATH& upath) {
            DDM_UNFOLDING_PATH upath_of_target = upath;
            upath_of_target.insert(upath_of_target.end(), rel_upath.begin(), rel_upath.end());
            // The path ends in the instance that owns the port, and back() below needs at least
            // one entry. A top module without instance components has already returned above.
            if (upath_of_target.empty()) VESK_INTERNAL_ERROR("!upath_of_target->empty()");
            for (DDM_INSTANCE* inst : upath_of_target) {
                DDM_DB* db = inst->get_db();
                // Instances of the top database need no check. One from another database is
                // accepted only if the top module of that database is a PCC module, which is
                // remembered because replace_targets writes its names into the statement.
                // Otherwise this whole path is skipped, without a pending warning.
                if (db == m_top_db) continue;
                DDM_MODULE* other_top = db ? db->get_top_module() : nullptr;
                if (other_top && is_pcc_module(other_top)) {
                    m_pcc_module = other_top;
                    continue;
                }
                vesk_debug_msg(2, "VESK_DDM_ASGN_PROPAGATOR: Skipping %s",
                               ddm_unfolding_path_get_name(upath_of_target).c_str());
                return true;
            }
            DDM_INST_PORT* port = upath_of_target.back()->find_inst_port(port_name);
            if (!port) {
                vesk_debug_msg(2, "VESK_DDM_ASGN_PROPAGATOR: Could not find target of i/o assignment: %s",
                               to.c_str());
                return true;
            }
            // An empty answer means that tracing found no usable pin. The variable and value are
            // then kept under the port, so several assignments on one port end up in a single
            // message.
            std::string target = get_new_target(port, upath_of_target);
            if (!target.empty()) new_targets.push_back(std::move(target));
            else m_pending_warnings[port].emplace_back(name, value);
            return true;
        });
    });
    // One successful path is enough to queue the statement, even if other paths of it produced
    // warnings. The flag is set here, before the target text changes.
    if (!new_targets.empty()) {
        m_pending_targets[stmt] = std::move(new_targets);
        stmt->set_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED);
    }
}

// Traces the net from a lower-level port and returns the name of the top-level port to use, or an
// empty string if none was reached. If several were reached, one is chosen by direction and the
// rest are reported as ignored.
std::string VESK_DDM_ASGN_PROPAGATOR::get_new_target(DDM_INST_PORT* port, const DDM_UNFOLDING_PATH& path) {
    GTN_TRAV_SETTINGS settings(nullptr);
    settings.set_config_flag(2, true);
    settings.set_config_flag(4, true);
    settings.set_config_flag(32, true);
    settings.set_config_flag(64, false);
    settings.set_config_flag(128, false);
    settings.set_module_predicate([](const DDM_MODULE* m) { return m->is_top_module(); });
    IO_ASGN_PROP_VISITOR visitor(m_top_db);
    const GTN_UOBJ start(path, port);
    // The set drops repeated ends and sorts the names, so the choice below depends on the names
    // and not on the order of the walk.
    std::set<std::string> found;
    auto pass = [&](bool forward) {
        settings.set_config_flag(GTN_TRAV_SETTINGS::FORWARD, forward);
        GTN_TRAVERSAL traversal(settings, visitor);
        traversal.traverse(start);
        // The visitor keeps its ends from one pass to the next, so a second pass inserts the first
        // pass's names again; the set absorbs them.
        for (const std::string& d : visitor.dests) found.insert(d);
    };
    // An input is followed backward to its source and an output forward to its loads. A
    // bidirectional port is neither, so both passes run for it.
    if (!port->is_output()) pass(false);
    if (!port->is_input()) pass(true);

    std::vector<std::string> candidates;
    for (const std::string& dest : found) {
        const std::vector<std::string> parts = dcl_split_handling_escaped_separator_str(dest, '|');
        // A single component is a port of the top module itself, and its name can be used as it
        // stands.
        if (parts.size() == 1) {
            VERBOSE("VESK_DDM_ASGN_PROPAGATOR: TRACED TO DEST: %s", dest.c_str());
            candidates.push_back(dest);
            continue;
        }
        // Two components name a port on an instance. This counts only when the instance lies
        // directly in the top module and is a PCC module; the target is then the bare port name,
        // so "u|p" gives "p". Ends that are deeper or on other instances are ignored.
        if (parts.size() == 2) {
            const DDM_INSTANCE* inst = m_top_module->find_instance(parts[0]);
            if (inst && is_pcc_module(inst->get_module())) {
                VERBOSE("VESK_DDM_ASGN_PROPAGATOR (pcc): TRACED TO DEST: %s", dest.c_str());
                candidates.push_back(parts[1]);
                continue;
            }
        }
        VERBOSE("VESK_DDM_ASGN_PROPAGATOR: Ignoring candidate target '%s'", dest.c_str());
    }
    if (candidates.empty()) return {};
    // The first name in sorted order is the answer unless a candidate of matching direction
    // replaces it below.
    std::string result = candidates.front();
    if (candidates.size() >= 2) {
        const int giver_dir = port->get_dir();
        // Candidates are looked up in the top module of the port's own database, which for a port
        // inside a PCC module need not be m_top_module. Each candidate examined must exist there.
        DDM_MODULE* top = port->get_inst()->get_db()->get_top_module();
        for (const std::string& candidate : candidates) {
            DDM_PORT* top_port = top ? top->find_port(candidate) : nullptr;
            if (!top_port) VESK_INTERNAL_ERROR("top_port");
            // The first candidate with the giver's direction wins. For an input giver with
            // candidates a (output) and b (input), the result is b; if neither matched, it would
            // stay a.
            if (top_port->get_dir() == giver_dir) {
                VERBOSE("VESK_DDM_ASGN_PROPAGATOR: Using candidate target '%s' because it has the same direction "
                        "'%s' as the giver ",
                        candidate.c_str(), direction_text(giver_dir));
                result = candidate;
                break;
            }
        }
        const std::string giver = ddm_unfolding_path_get_name(path) + "|" + port->get_name();
        std::vector<std::string> ignored;
        for (const std::string& candidate : candidates) {
            // Comparing by name also skips a second candidate with the same name as the result, so
            // it is not reported as ignored.
            if (candidate == result) continue;
            VERBOSE("VESK_DDM_ASGN_PROPAGATOR: Ignoring top-level port '%s'", candidate.c_str());
            ignored.push_back(candidate);
        }
        if (!ignored.empty()) vesk_warn_multi_propagation_candidates(giver, result, ignored);
    }
    return result;
}

// A statement without -to is left unchanged; a -to that is not a string is an internal error.
void VESK_DDM_ASGN_PROPAGATOR::replace_target(DDM_CONSTRAINT_STMT* stmt, const std::string& target) {
    DDM_CONSTRAINT_ARG* arg = stmt->find_arg("-to");
    if (!arg) return;
    if (!arg->is_string()) VESK_INTERNAL_ERROR("arg->is_string()");
    arg->set_string_value(target);
}

// Builds a location statement with the same flags, source position and arguments, replacing just
// the -name value. The old statement is deallocated, so the caller must go on with the returned
// pointer.
DDM_CONSTRAINT_STMT* VESK_DDM_ASGN_PROPAGATOR::change_to_location_assignment(DDM_CONSTRAINT_STMT* stmt) {
    DDM_CONSTRAINT_STMT* location = DDM_CONSTRAINT_STMT::allocate(stmt->get_db(), "set_location_assignment",
                                                                  stmt->get_file_name(), stmt->get_file_lineno());
    location->copy_flags(*stmt);
    for (const DDM_CONSTRAINT_ARG* arg : stmt->iter_constraint_args()) {
        std::unique_ptr<DDM_CONSTRAINT_ARG> copy = arg->clone();
        if (copy->get_name() == "-name") {
            // The fallback avoids building a string from a null pointer.
            const char* user_name = acf_get_variable_user_name(ACF_VARIABLE_TYPE_LOCATION);
            copy->set_string_value(user_name ? user_name : "");
        }
        location->add_constraint_arg(std::move(copy));
    }
    stmt->deallocate();
    return location;
}

// Carries out the queued moves. The entity and library are rewritten first, then the statement
// kind, then the first target, and the clones come last so that they inherit all of it.
void VESK_DDM_ASGN_PROPAGATOR::replace_targets() {
    VERBOSE("VESK_DDM_ASGN_PROPAGATOR: replacing targets for %zu constraints", m_pending_targets.size());
    const std::string top_entity = gtn_get_entity_name(m_top_db->get_top_module());
    for (auto& [queued, new_targets] : m_pending_targets) {
        if (new_targets.empty()) VESK_INTERNAL_ERROR("!new_targets.empty()");
        DDM_CONSTRAINT_STMT* stmt = queued;
        // The old text is taken now because the conversion below may deallocate the statement it
        // describes.
        const std::string old_text = stmt->to_string();
        DDM_CONSTRAINT_ARG* entity = stmt->find_arg("-entity");
        DDM_CONSTRAINT_ARG* library = stmt->find_arg("-library");
        // Only a statement that already has -entity is rewritten here. After a PCC module was
        // seen, the entity and any library take its names; otherwise the entity becomes the top
        // entity and -library is removed, so that no library of the former entity stays behind.
        if (entity) {
            if (m_pcc_module) {
                entity->set_string_value(gtn_get_entity_name(m_pcc_module));
                if (library) library->set_string_value(gtn_get_library_name(m_pcc_module));
            } else {
                entity->set_string_value(top_entity);
                if (library) stmt->remove_constraint_arg(library);
            }
        }
        // A processor location statement becomes a plain location one. From here on stmt is the
        // replacement, while queued still holds the old, deallocated pointer and must not be used.
        if (stmt->get_type() == DCL_CONSTRAINT_STMT_PROCESSOR_LOCATION) {
            stmt = change_to_location_assignment(stmt);
            if (io_asgn_verbose() && vesk_debug_msg_enabled(2))
                vesk_debug_msg(2, "%s",
                               ("VESK_DDM_ASGN_PROPAGATOR: Changed HPS_LOCATION assignment " + old_text +
                                " to LOCATION assignment " + stmt->to_string())
                                   .c_str());
        }
        auto it = new_targets.begin();
        VERBOSE("VESK_DDM_ASGN_PROPAGATOR: Replacing original target to '%s' in stmt: %s", it->c_str(),
                stmt->to_string().c_str());
        // The statement itself takes the first target and one clone is made for each further one:
        // with targets x, y and z, it gets x and two clones get y and z.
        replace_target(stmt, *it);
        // Each copy carries every change made so far; it is made from the
        // copy before it (they differ only in the target, set right away),
        // so the copies stand in target order after the statement.
        DDM_CONSTRAINT_STMT* previous = stmt;
        for (++it; it != new_targets.end(); ++it) {
            DDM_CONSTRAINT_STMT* moved_stmt = previous->clone();
            previous = moved_stmt;
            if (!moved_stmt) VESK_INTERNAL_ERROR("moved_stmt");
            VERBOSE("VESK_DDM_ASGN_PROPAGATOR: Cloning +  setting target to '%s' in same stmt", it->c_str());
            replace_target(moved_stmt, *it);
        }
    }
    // The keys may point to statements deallocated above, so the queue must not outlive this call.
    m_pending_targets.clear();
}

// Posts one message for each port that could not be traced to a pin, with a detail line for each
// assignment lost on it, placed at the source position of the port's instance.
void VESK_DDM_ASGN_PROPAGATOR::post_pending_propagation_warnings() {
    for (auto& [port, records] : m_pending_warnings) {
        const char* direction = port->is_bidir() ? "Bi-directional" : port->is_input() ? "Input" : "Output";
        const DDM_INSTANCE* inst = port->get_inst();
        const std::string where = gtn_get_entity_name(inst->get_module()) + ":" + inst->get_name();
        MSG_POST* msg = VESK_MSG::WVESK_DANGLING_PIN_WITH_CONSTRAINT(nullptr, direction, port->get_name(), where);
        // Message creation may give null, in which case the port is skipped; a null detail is left
        // out in the same way.
        if (!msg) continue;
        for (const auto& [variable, value] : records)
            if (MSG_POST* detail = VESK_MSG::WVESK_UNPROPAGATED_CONSTRAINT(nullptr, variable, value))
                msg->add_msg(detail);
        const DDM_SRC_LOCATION loc = inst->get_src_location();
        const MSG_TEXT_LOCATION_SCHEMA location(loc.file, loc.line, -1);
        msg->add_location(loc.file, &location);
        vesk_post(msg);
    }
    // Emptying the queue keeps a later call from posting the same ports again.
    m_pending_warnings.clear();
}

// ---------------------------------------------------------------------------
// Constraint-holder buffers

DDM_INSTANCE* VESK_DDM_CONSTRAINT_HOLDER_INSERTER::insert_buffer_for_net(DDM_MODULE* module, DDM_NET* net,
                                                                         const std::string& name) {
    // The three insert methods differ only in what they pass as the connection point: here a whole
    // net, below an instance port or a module port. The buffer kind is always m_buffer_type, and
    // the result of the netlist utility is returned unchecked, so callers see whatever it reports.
    return nlutil_insert_buffer(module, m_buffer_type, net, name);
}

// Here the connection point is one port of an instance rather than the net as a whole.
DDM_INSTANCE* VESK_DDM_CONSTRAINT_HOLDER_INSERTER::insert_buffer_for_inst_port(DDM_MODULE* module,
                                                                               DDM_INST_PORT* iport,
                                                                               const std::string& name) {
    return nlutil_insert_buffer(module, m_buffer_type, iport, name);
}

// Here it is a port of a module, given together with the module to work in.
DDM_INSTANCE* VESK_DDM_CONSTRAINT_HOLDER_INSERTER::insert_buffer_for_port(DDM_MODULE* module, DDM_PORT* port,
                                                                          const std::string& name) {
    return nlutil_insert_buffer(module, m_buffer_type, port, name);
}

// After the design is elaborated into the design model: the design-wide
// checks, then once per database the report of output ports nothing drives,
// the encrypted marks of the hierarchical modules and the debug dumps. A
// trait on each database remembers that it was done.
#include <algorithm>
#include <map>
#include <cstring>
#include <set>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "ddm/ddm_constraints.h"
#include "ddm/ddm_hier_module.h"
#include "ddmunf/ddmunf.h"
#include "dev/dev.h"
#include "dinfer/dinfer.h"
#include "dms/dms.h"
#include "dms/dms_partitions.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_unconnected_outputs.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_hier.h"
#include "msg/msg.h"
#include "ndump/ndump.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_unbuilt_steps.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"

// Declared outside the anonymous namespace, because a declaration inside it would name a separate
// function of this file instead of the one defined elsewhere.
int vesk_project_output_port_message_level(HDB_NAMESPACE* flat);

namespace {

// One undriven output bit of one port occurrence.
struct UNCONNECTED_OUTPUT {
    const DDM_PORT* port = nullptr;
    bool default_value = false;
    bool top_level = false;
    std::string entity_name;
    std::string base_name;
    // Stays -1, with in_bus false, for a port that is not recorded as a bus bit.
    int bit = -1;
    bool in_bus = false;
};

struct NAME_LESS {
    bool operator()(const std::string& a, const std::string& b) const { return vesk_hierarchical_name_less(a, b); }
};
using UNCONNECTED_MAP = std::map<std::string, std::vector<UNCONNECTED_OUTPUT>, NAME_LESS>;

std::vector<std::string> split_at_any_of(const std::string& text, const char* separators) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
        // Each separator ends a token and empty tokens are dropped, so u1|q[3] gives u1, q and 3,
        // with nothing after the closing bracket.
        if (std::strchr(separators, c)) {
            if (!token.empty()) tokens.push_back(std::move(token));
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    return tokens;
}

// A missing net counts as undriven. A constant net counts as driven, and so does one with no
// driver but an initial value; these are left out of the report.
bool undriven(const DDM_NET* net) {
    if (!net) return true;
    bool value = false;
    if (gtn_is_const(net, &value)) return false;
    DDM_INST_PORT* driver_iport = nullptr;
    DDM_PORT* driver_port = nullptr;
    nlutil_get_driver(net, &driver_iport, &driver_port);
    return !driver_iport && !driver_port && !gtn_has_initial_value(net);
}

// Stores one undriven bit under its occurrence. A bus bit drops its index from the key: for
// u1|q[3] the key is u1|q, the bit 3 and the base name q, so q[0] to q[3] of u1 gather in one list
// and post_unconnected makes one message of them. A port that belongs to no bus keeps its full
// name as key, brackets included.
void record(UNCONNECTED_MAP& map, const std::string& full_name, const DDM_PORT* port, bool default_value, bool top,
            const DDM_MODULE* module) {
    UNCONNECTED_OUTPUT out;
    out.port = port;
    out.default_value = default_value;
    out.top_level = top;
    out.entity_name = gtn_get_entity_name(module);
    const std::string& name = port->get_name();
    const size_t open = full_name.rfind('[');
    const size_t close = full_name.rfind(']');
    std::string key = full_name;
    if (open != std::string::npos && close != std::string::npos && close > open && port->get_bus()) {
        key = full_name.substr(0, open);
        const std::string index = full_name.substr(open + 1, close - open - 1);
        size_t used = 0;
        // std::stoi stops at the first character that does not belong to the number, so the count
        // of characters used is compared with the length: 3x would use 1 of 2 and is an internal
        // error. Text with no leading number makes std::stoi throw.
        out.bit = std::stoi(index, &used);
        if (used != index.size()) VESK_INTERNAL_ERROR("*p == '\\0'");
        out.base_name = name.substr(0, name.rfind('['));
        out.in_bus = true;
    } else {
        out.base_name = name;
    }
    map[key].push_back(std::move(out));
}

void post_unconnected(const std::string& key, std::vector<UNCONNECTED_OUTPUT>& list, bool error) {
    if (list.empty()) VESK_INTERNAL_ERROR("!unconnected_ports.empty()");
    std::string range;
    if (list.front().in_bus) {
        std::vector<int> bits;
        for (const UNCONNECTED_OUTPUT& out : list) bits.push_back(out.bit);
        range = vesk_ddm_range_text(bits);
    }
    const UNCONNECTED_OUTPUT& first = list.front();
    const size_t bar = key.rfind('|');
    // The path is what stands before the last bar: u1|u2|q gives u1|u2. A top-level entry is
    // described without its path.
    const std::string path = bar == std::string::npos ? key : key.substr(0, bar);
    const std::string description = first.top_level ? "top-level" : "instance \"" + path + "\" of";
    const std::string value = first.default_value ? "vcc" : "gnd";
    const std::string name = first.base_name + range;
    MSG_POST* message = nullptr;
    if (error) message = VESK_MSG::EVESK_UNCONNECTED_OUTPUT_PORT_ERROR(name, first.entity_name, value, description);
    else message = VESK_MSG::WVESK_UNCONNECTED_OUTPUT_PORT_WARNING(nullptr, name, first.entity_name, value, description);
    const DDM_SRC_LOCATION loc = first.port->get_src_location();
    if (!loc.file.empty()) nlutil_add_msg_location(message, loc.file, loc.line);
    vesk_post(message);
}

// Where one occurrence of an undriven bit goes, by the project's level.
void classify(UNCONNECTED_MAP& warnings, UNCONNECTED_MAP& errors, int level, bool used, const std::string& full_name,
              const DDM_PORT* port, bool default_value, bool top, const DDM_MODULE* module) {
    // The two IF_USED levels drop an occurrence whose output is not used; the plain ones record it
    // regardless. The debug level writes its line at once and records nothing, so it cannot fail
    // the check. Warnings and errors are not posted from here: they wait in the maps until the
    // modules have been visited.
    switch (level) {
    case MSG_LEVEL_DEBUG:
        vesk_debug_msg(2, "Output port \"%s\" in entity \"%s\" is not connected and will be connected to \"%s\" ",
                       full_name.c_str(), gtn_get_entity_name(module).c_str(), default_value ? "VCC" : "GND");
        return;
    case MSG_LEVEL_WARNING_IF_USED:
        if (used) record(warnings, full_name, port, default_value, top, module);
        return;
    case MSG_LEVEL_WARNING: record(warnings, full_name, port, default_value, top, module); return;
    case MSG_LEVEL_ERROR_IF_USED:
        if (used) record(errors, full_name, port, default_value, top, module);
        return;
    case MSG_LEVEL_ERROR: record(errors, full_name, port, default_value, top, module); return;
    default: VESK_INTERNAL_ERROR("Unexpected value for CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL");
    }
}

// The CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL constraints of one database's
// ports, gathered once: by module and port name, in the order placed.
class PORT_LEVELS {
public:
    // The stored pointers refer to constraints held by the database, so the object must not
    // outlive them. Matches without a module name are left out, since the lookup goes by module.
    // The vectors keep the order of the matches, on which level() depends.
    explicit PORT_LEVELS(const DDM_DB* db) {
        for (const VESK_DDM_CONSTRAINT_MATCH& match :
             vesk_all_constraint_matches(db, ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL))
            if (!match.module.empty()) m_by_port[{match.module, match.name}].push_back(match.constraint);
    }
    // The level of the port of module at one occurrence (its instance path
    // below the top module): the last constraint on the port that names this
    // occurrence or none, else the project's level.
    int level(const DDM_MODULE* module, const std::string& port, const std::string& instance_path,
              int project_level) const {
        if (m_by_port.empty()) return project_level;
        auto it = m_by_port.find({module->get_name(), port});
        if (it == m_by_port.end()) return project_level;
        const DDM_CONSTRAINT* chosen = nullptr;
        for (const DDM_CONSTRAINT* c : it->second) {
            const std::string* at = c->find_property(DDM_CONSTRAINT_INSTANCE_PATH_PROPERTY);
            // Later constraints overwrite earlier ones without regard to which is more specific:
            // after one for u1 saying error, one without a path saying warning decides for u1 too.
            // In the reverse order u1 gets error and the other occurrences warning.
            if (!at || *at == instance_path) chosen = c;
        }
        return chosen ? vesk_output_port_message_level(chosen->get_value_as_string()) : project_level;
    }

private:
    std::map<std::pair<std::string, std::string>, std::vector<const DDM_CONSTRAINT*>> m_by_port;
};

// Cross-module references may not cross a partition boundary: a partition's
// database (a sub-database of the design's) whose top module has a port for
// a global net is reported, once per partition.
bool check_global_nets_across_partitions(DDM_DB* design_db) {
    bool ok = true;
    for (DDM_DB* db : design_db->iter_sub_dbs(true)) {
        if (!db->is_user()) VESK_INTERNAL_ERROR("db->is_user()");
        DDM_MODULE* top = db->get_top_module();
        if (!top || !top->is_hierarchy()) VESK_INTERNAL_ERROR("top_module->is_hierarchy()");
        DDM_INSTANCE* first = top->first_instance_of();
        DDM_DB* parent_db = first ? first->get_db() : nullptr;
        if (parent_db == db) VESK_INTERNAL_ERROR("parent_db != db");
        for (DDM_PORT* port : top->iter_ports()) {
            const DDM_PROP_VALUE* global = port->find_property_ptr("GTN:APP:is_global_net_object");
            // std::get throws if the property holds anything but a bool, so whoever sets it must
            // store one. False is treated like a missing property.
            if (!global || !std::get<bool>(*global)) continue;
            auto path = [](const DDM_MODULE* m) {
                const std::string p = m ? nlutil_get_first_hpath(m) : "|";
                return p == "|" ? std::string() : p;
            };
            MSG_POST* message = VESK_MSG::EVESK_CROSS_MODULE_REFERENCE_ACROSS_PARTITIONS(
                path(top), path(parent_db ? parent_db->get_top_module() : nullptr));
            vesk_add_module_msg_location(message, top);
            vesk_post(message);
            ok = false;
            // Leaves only the port loop, so the other partitions are still checked and reported in
            // the same run.
            break;
        }
    }
    return ok;
}

void run_inference(DDM_DB* db) {
    if (cfg_is_on("dopt_dni_enable", true)) {
        const size_t enabled = dopt_infer_clk_ena(db);
        vesk_debug_msg(2, "Clock enables inferred on %zu registers of database %s", enabled, db->get_name().c_str());
    }
    // RAM inference: the front end made the RAM cells as it elaborated
    // (vesk_ddm_ram_inference_on), where the gate netlist makes RAM nodes.
    if (vesk_ddm_ram_inference_on()) {
        const size_t rams = dinfer_infer_ram_blocks(db);
        vesk_debug_msg(2, "%zu RAM cells in database %s", rams, db->get_name().c_str());
    }
}

}  // namespace

bool vesk_ddm_ram_inference_on() {
    return cfg_is_on("dinfer_dni_ram_inference", true) || cfg_is_on("dinfer_dni_ram_write_enable_opt", true);
}

bool vesk_check_tile_ip_support(DMS_DESIGN_HANDLE design) {
    if (cfg_is_on("vesk_skip_orlix_checks")) return true;
    // The first tile-IP setting on a hierarchical instance, over the
    // partitions' databases in the design's order.
    const DDM_INSTANCE* tile_ip = nullptr;
    for (const DMS_PARTITION_HANDLE& partition : design.partitions()) {
        DDM_DB* db = partition.get_ddm_db();
        if (!db || !db->is_user()) VESK_INTERNAL_ERROR("db->is_user()");
        for (const VESK_DDM_CONSTRAINT_MATCH& match : vesk_all_constraint_matches(db, ACF_VARIABLE_TYPE_TILE_IP)) {
            // The setting is looked up by the module that holds the instance and then by the
            // instance's own name. Settings whose instance is not found in this database, or whose
            // module is not hierarchical, are passed over and the search goes on.
            const DDM_MODULE* module = db->find_local_module(match.module);
            const DDM_INSTANCE* inst = module ? module->find_instance(match.name) : nullptr;
            if (!inst || !inst->get_module() || !inst->get_module()->is_hierarchy()) continue;
            tile_ip = inst;
            break;
        }
        if (tile_ip) break;
    }
    if (!tile_ip) return true;
    const std::string path = nlutil_get_first_hpath(tile_ip);
    const std::string entity = gtn_get_entity_name(tile_ip->get_module());
    vesk_debug_msg(2, "Found tile IP setting on hierarchy %s entity %s", path.c_str(), entity.c_str());
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device();
    const DEV_PART_INFO* info = dev_find_part(part);
    if (!info ||
        !DEV_PART_MANAGER::test_device_trait_of(DEV_PART_MANAGER::get_device_of(part), DEV_DEVICE_TRAIT_TILE_IP)) {
        MSG_POST* message =
            VESK_MSG::EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX(path, entity, info && info->name ? info->name : "");
        vesk_add_instance_msg_location(message, tile_ip);
        vesk_post(message);
        return false;
    }
    // The generated support logic is a secondary top-level entity whose
    // assignment carries the tag "torvane_tlg" (any letter case).
    const char* tag_name = acf_get_argument_zek_name(ACF_ARGUMENT_TYPE_ORIGIN);
    // The callback answers true only for a matching tag, and generated takes that answer. Only the
    // design's top database is searched here, although the tile-IP setting itself may sit in a
    // partition's. If the argument has no name, no tag can be found and the message below is
    // posted.
    const bool generated = ddm_for_each_constraint(
        design.get_ddm_db(), ACF_VARIABLE_TYPE_SECONDARY_ROOT,
        [&](const std::string&, const std::string&, const DDM_CONSTRAINT& c) {
            vesk_debug_msg(2, "Found secondary top %s", c.get_value_as_string().c_str());
            const std::string* tag = tag_name ? c.find_property(tag_name) : nullptr;
            if (!tag) return false;
            vesk_debug_msg(2, " -> property %s = %s", tag_name, tag->c_str());
            if (gen_tolower(*tag) != "torvane_tlg") return false;
            vesk_debug_msg(2, "Found secondary top %s with tag torvane_tlg", c.get_value_as_string().c_str());
            return true;
        });
    if (generated) return true;
    MSG_POST* message = VESK_MSG::EVESK_SUPPORT_LOGIC_NOT_GENERATED(path, entity);
    vesk_add_instance_msg_location(message, tile_ip);
    vesk_post(message);
    return false;
}

// Comparing token by token sorts by hierarchy: a|z comes before ab, while a plain comparison would
// put it after, because '|' is greater than 'b'. Indices are compared as text, so q[10] comes
// before q[2]. Names that differ only in their separators compare equal, which makes them one key
// in a map ordered this way.
bool vesk_hierarchical_name_less(const std::string& a, const std::string& b) {
    const std::vector<std::string> ta = split_at_any_of(a, "|[]");
    const std::vector<std::string> tb = split_at_any_of(b, "|[]");
    // std::string compares bytes as unsigned characters.
    return std::lexicographical_compare(ta.begin(), ta.end(), tb.begin(), tb.end());
}

std::string vesk_ddm_range_text(std::vector<int> indices) {
    // The vector is taken by value, so sorting leaves the caller's list as it is. Bits arrive in
    // the order the ports were visited, and {3, 1, 2} becomes {1, 2, 3} before the text is made.
    std::sort(indices.begin(), indices.end());
    return vesk_unconnected_range_text(indices);
}

// Walks down from top with a stack. A database that is neither done nor converted is selected, and
// the walk does not go below it; one that is done or converted is not selected itself, but its
// user sub-databases are looked at. With top done and two databases below it, first a new A and
// then a converted B that holds a new C, the result is C, then A.
std::vector<DDM_DB*> vesk_select_post_elab_dbs(DDM_DB* top, const std::function<bool(const DDM_DB*)>& converted) {
    std::vector<DDM_DB*> visit;
    std::vector<DDM_DB*> stack;
    if (top && top->get_db_type() == DDM_DB::USER) stack.push_back(top);
    while (!stack.empty()) {
        DDM_DB* db = stack.back();
        stack.pop_back();
        if (!db->find_or_create_bool_trait(VESK_DDM_POST_ELAB_DONE_TRAIT) && !(converted && converted(db))) {
            visit.push_back(db);
            continue;
        }
        for (DDM_DB* sub : db->iter_sub_dbs(true))
            if (sub->get_db_type() == DDM_DB::USER) stack.push_back(sub);
    }
    // Marks are set on selection, before the caller does any work, so asking twice gives a
    // database only once. User sub-databases of a selected one are marked with it, which keeps a
    // later call from selecting them on their own.
    for (DDM_DB* db : visit) {
        db->set_bool_trait(VESK_DDM_POST_ELAB_DONE_TRAIT, true);
        for (DDM_DB* sub : db->iter_sub_dbs(false))
            if (sub->get_db_type() == DDM_DB::USER) sub->set_bool_trait(VESK_DDM_POST_ELAB_DONE_TRAIT, true);
    }
    return visit;
}

std::vector<VESK_DDM_CONSTRAINT_MATCH> vesk_all_constraint_matches(const DDM_DB* db, int variable) {
    std::vector<VESK_DDM_CONSTRAINT_MATCH> matches;
    ddm_for_each_constraint(db, variable,
                            [&](const std::string& module, const std::string& name, const DDM_CONSTRAINT& c) {
                                // Returning false keeps the visit going to the next constraint.
                                // The stored pointer is good only as long as the constraint stays
                                // in place.
                                matches.push_back({module, name, &c});
                                return false;
                            });
    return matches;
}

// Gathers first and posts last. An undriven output port is classified once for each occurrence of
// its module, because the level and the use can differ from one instance to another. Posting waits
// until the maps are full, so the bits of a bus share one message and the messages come out in
// name order, warnings before errors. Only errors make the result false.
bool vesk_report_unconnected_ddm_output_ports(DDM_DB* db) {
    UNCONNECTED_MAP warnings;
    UNCONNECTED_MAP errors;
    const int project_level = vesk_project_output_port_message_level(BASEX_DDM_WRAPPER::get_top_namespace());
    const PORT_LEVELS port_levels(db);
    for (DDM_MODULE* module : db->iter_modules(false, true)) {
        if (!module->is_hierarchy()) continue;
        const bool top = db->is_top() && module->is_top_module();
        for (DDM_PORT* port : module->iter_ports()) {
            if (!port->is_output() || !undriven(port->get_net())) continue;
            bool default_value = false;
            if (port->get_net()) gtn_has_initial_value(port->get_net(), &default_value);
            if (top) {
                // A top-level output has no instance port whose fanout could be asked, so it is
                // passed as used, with an empty instance path; the IF_USED levels therefore act
                // like the plain ones here.
                const int level = port_levels.level(module, port->get_name(), "", project_level);
                classify(warnings, errors, level, true, port->get_name(), port, default_value, true, module);
                continue;
            }
            DDM_UNFOLDING_UTIL(db).foreach_unfolded_instance(module, [&](const DDM_UNFOLDING_PATH& path) {
                // An empty path has no instance to name or to take a port from. Returning true
                // moves on to the next path.
                if (path.empty()) return true;
                DDM_INST_PORT* iport = path.back()->get_inst_port_for_port(port);
                if (!iport) VESK_INTERNAL_ERROR("unfolded_iport.is_valid()");
                const std::string instance_path = ddm_unfolding_path_get_name(path);
                const std::string full_name = instance_path + "|" + port->get_name();
                const int level = port_levels.level(module, port->get_name(), instance_path, project_level);
                classify(warnings, errors, level, nlutil_has_fanout(iport), full_name, port, default_value, false,
                         module);
                return true;
            });
        }
    }
    for (auto& [key, list] : warnings) post_unconnected(key, list, false);
    for (auto& [key, list] : errors) post_unconnected(key, list, true);
    return errors.empty();
}

void vesk_propagate_encrypted_ip_to_hier_modules(DDM_DB* db) {
    // The scan only feeds the debug lines and is skipped when they are off; the marking below runs
    // either way.
    if (vesk_debug_msg_enabled(2))
        for (DDM_HIER_MODULE* hier : db->iter_hier_modules(false))
            if (const size_t count = hier->iter_modules().size(); count > 1)
                vesk_debug_msg(2, "Hier mod %s db %s has %zu modules associated with it", hier->get_name().c_str(),
                               hier->get_db()->get_name().c_str(), count);
    gtn_mark_encrypted_hier_modules(db);
}

// A bar separates the levels of a hierarchy path, so an object named u1|x would read as x inside
// u1. Instances, nets and ports are checked to the end instead of stopping at the first bad name.
// A net or port whose name was already reported is not reported again, since a port and its net
// often share a name.
bool vesk_check_ddm_module_names(DDM_MODULE* module) {
    bool ok = true;
    std::set<std::string> reported;
    auto report = [&](const std::string& name, const DDM_SRC_LOCATION& loc) {
        MSG_POST* message = VESK_MSG::EVESK_INVALID_NAME(name);
        if (!loc.file.empty()) nlutil_add_msg_location(message, loc.file, loc.line);
        vesk_post(message);
        reported.insert(name);
        ok = false;
    };
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        const std::string name = inst->get_name();
        if (name.find('|') != std::string::npos) report(name, inst->get_src_location());
    }
    for (DDM_NET* net : module->iter_nets()) {
        const std::string name = net->get_name();
        if (name.find('|') != std::string::npos && !reported.count(name)) report(name, net->get_src_location());
    }
    for (DDM_PORT* port : module->iter_ports()) {
        const std::string& name = port->get_name();
        if (name.find('|') != std::string::npos && !reported.count(name)) report(name, port->get_src_location());
    }
    return ok;
}

void vesk_report_unhandled_error(const std::string& text, const char* module_tag, const char* file, int line,
                                 bool as_debug) {
    const std::string message = "UNHANDLED ERROR: " + text;
    if (!as_debug) MSG_INTERNAL_ERROR::report(message.c_str(), module_tag, file, line);
    vesk_debug_msg(2, "%s (File: %s line: %d )", message.c_str(), file, line);
}

bool vesk_post_elab_ddm(VESK_RTL_STAGE::IMPL& impl, bool incremental) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "post_elab_ddm");
    DMS_DESIGN_HANDLE design = impl.get_dms_design();
    DDM_DB* top_db = design.get_ddm_db();
    bool result = true;
    // The database of a partition whose contents were converted from an
    // imported database file is passed over.
    const std::vector<DMS_PARTITION_HANDLE> partitions = design.partitions();
    // This call also marks what it selects, so a second call in the same step would come back
    // without these databases. A database that belongs to no partition is treated as not converted
    // and can be selected.
    const std::vector<DDM_DB*> visit = vesk_select_post_elab_dbs(top_db, [&](const DDM_DB* db) {
        for (const DMS_PARTITION_HANDLE& p : partitions)
            if (p.get_ddm_db() == db) return p.get_convert_from().has_value();
        return false;
    });
    vesk_debug_msg(2, "Running post-elab%s. There are %zu DBs to visit", incremental ? " incrementally" : "",
                   visit.size());
    if (!incremental && top_db) {
        // Both checks are run and stored before being combined, so a failure of the first does not
        // hide the messages of the second.
        const bool tile_ip_ok = vesk_check_tile_ip_support(design);
        const bool global_nets_ok = check_global_nets_across_partitions(top_db);
        result = tile_ip_ok && global_nets_ok;
    }
    for (DDM_DB* db : visit) {
        vesk_debug_msg(2, "Post-Elab visiting DB %s and descendants", db->get_name().c_str());
        // An output that must not be left undriven fails the step, as it
        // fails the gate-level elaboration.
        if (!incremental) result = vesk_report_unconnected_ddm_output_ports(db) && result;
        vesk_propagate_encrypted_ip_to_hier_modules(db);
        run_inference(db);
        // The statistics are debug lines only: counting them is a good part
        // of the step on a large design, so they are counted when shown.
        if (nlutil_debug_msg_enabled(2)) nlutil_dump_stats(db, -1, "AFTER_ELABORATION");
        // Dumped last, so the dump is taken after the encrypted marks and the inference.
        if (cfg_is_on("vesk_mega_dump", false)) dump_ddm_db(db, "full_db", true);
    }
    return result;
}

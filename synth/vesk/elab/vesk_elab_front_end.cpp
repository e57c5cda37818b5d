// The HDL front end of gate-level elaboration: a Verilog or VHDL entity is
// elaborated by the HDL elaborator into the block's gate netlist, with the
// parameter values its instance or the project gives it; secondary
// top-level entities are elaborated on their own and merged into the top's
// netlist.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"
#include "asgn/vesk_assignment_processor.h"
#include "dump/vesk_dump.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_entity_existence_checker.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_wysiwyg_mapper.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"

namespace {

using DESIGN_PATH = std::function<std::string(const std::string&)>;

std::string normal_library(const std::string& library) {
    return gen_tolower(library.empty() ? std::string(BASEX_DEFAULT_LIBRARY) : library);
}

bool is_verilog_source(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const std::string ext = gen_tolower(dot == std::string::npos ? std::string() : name.substr(dot));
    return ext == ".v" || ext == ".sv" || ext == ".vlg" || ext == ".verilog";
}

// The sources an entity is elaborated from: the Verilog files of its
// library and the VHDL files of every library (the entity's own library and
// the packages it uses from others are analyzed again for elaboration).
void fill_request_sources(HDL_ELAB_REQUEST& request, BASEX_ENTITY* entity) {
    request.top = entity->get_name();
    request.top_is_vhdl = entity->get_type() == BASEX_DESIGN_UNIT_VHDL;
    const std::string library = normal_library(entity->get_library());
    request.top_library = library;
    for (BASEX_SRC_FILE* f : BASEX_DDM_WRAPPER::get_all_source_files()) {
        std::string path;
        if (!f || !f->get_fullpath(path)) continue;
        if (f->get_type() == HDB_SOURCE_FILE::VHDL_FILE) {
            bool listed = std::any_of(request.vhdl_sources.begin(), request.vhdl_sources.end(),
                                      [&](const HDL_ELAB_VHDL_SOURCE& v) { return v.path == path; });
            if (!listed) request.vhdl_sources.push_back({path, normal_library(f->get_library())});
            continue;
        }
        if (!is_verilog_source(path)) continue;
        if (normal_library(f->get_library()) != library) continue;
        if (std::find(request.sources.begin(), request.sources.end(), path) == request.sources.end())
            request.sources.push_back(path);
    }
    if (request.top_is_vhdl ? request.vhdl_sources.empty() : request.sources.empty()) {
        if (BASEX_SRC_FILE* f = entity->get_file()) {
            std::string path;
            if (f->get_fullpath(path) && request.top_is_vhdl) request.vhdl_sources.push_back({path, library});
            else if (!path.empty()) request.sources.push_back(path);
        }
    }
}

// A front-end message in the catalogue's words where it has some (missing
// modules: the last one the message names), else by its own kind.
MSG_POST* front_end_message(const HDL_ELAB_MESSAGE& m, const HDL_ELAB_RESULT& result, const DESIGN_PATH& design_path) {
    for (auto u = result.undefined.rbegin(); u != result.undefined.rend(); ++u)
        if (m.text == "Instance \"" + u->instance_path + "\" instantiates undefined entity \"" + u->entity + "\"")
            return VESK_MSG::EVESK_INSTANCE_OF_UNDEFINED_ENTITY(design_path(u->instance_path), u->entity);
    std::unique_ptr<MSG_POST> msg;
    if (m.kind == HDL_ELAB_MESSAGE::ERROR) {
        msg = std::make_unique<MSG_E>();
        msg->fill("%1!s!/EHDL_ELABORATION", m.text);
    } else if (m.kind == HDL_ELAB_MESSAGE::WARNING) {
        msg = std::make_unique<MSG_W>();
        msg->fill("%1!s!/WHDL_ELABORATION", m.text);
    } else {
        msg = std::make_unique<MSG_I>();
        msg->fill("%1!s!/IHDL_ELABORATION", m.text);
    }
    return msg.release();
}

// Missing modules become undefined-entity records; the front end's messages
// are posted at their places. Paths are relative to the block root;
// design_path makes them paths in the design.
void take_front_end_findings(const HDL_ELAB_REQUEST& request, const HDL_ELAB_RESULT& result,
                             const DESIGN_PATH& design_path, VESK_ELAB_INFO& info) {
    for (const HDL_ELAB_UNDEFINED& u : result.undefined) {
        if (request.partition_instances.count(u.instance_path)) continue;
        VESK_UNDEFINED_ENTITY_INFO record;
        record.instance = design_path(u.instance_path);
        record.entity_name = u.entity;
        record.node = u.component;
        record.file = u.location.file;
        record.line = u.location.line;
        info.undefined.push_back(record);
    }
    for (const HDL_ELAB_MESSAGE& m : result.messages)
        vesk_post_at(front_end_message(m, result, design_path), m.location.file, m.location.line);
}

// ---------------------------------------------------------------------------
// Parameters

// The parameter values of the elaborated hierarchies: the top entity's own
// (a partition's come from its component) and those of every instance the
// front end elaborated into the netlist.
void take_hierarchy_parameters(HDL_ELAB_RESULT& result, VESK_ELAB_INFO& info) {
    if (!info.component && !result.top_parameters.empty())
        info.hierarchy_parameters.emplace_back(
            "", std::vector<std::pair<std::string, std::string>>(result.top_parameters.begin(), result.top_parameters.end()));
    for (auto& record : result.instance_parameters) info.hierarchy_parameters.push_back(std::move(record));
}

// A project setting that gives a Verilog parameter holding a number a text
// that is no number would reach the elaborator as a string, whose
// characters then count as the number: an error naming the setting.
bool check_setting_is_a_number(const std::string& name, const std::string& text, const std::string& value,
                               const VESK_ELAB_INFO& info, BASEX_ENTITY* entity) {
    const auto origin = info.setting_origins.find(name);
    if (origin == info.setting_origins.end() || value.empty() || value.front() != '"') return true;
    BASEX_SRC_FILE* file = entity->get_file();
    std::string path;
    if (!file || !file->get_fullpath(path)) return true;
    if (hdl_verilog_parameter_kind_in_file(path, entity->get_name(), name) != HDL_PARAMETER_KIND::NUMBER) return true;
    const std::string where = origin->second.empty() ? std::string("the project settings") : origin->second;
    vesk_post(VESK_MSG::EVESK_PARAMETER_VALUE_NOT_A_NUMBER(text, name, where, entity->get_name()));
    return false;
}

// The parameter values the instance or the project gives the entity, as the
// front end takes them. A text the elaborator cannot take as a constant
// keeps the entity's default, which the user is told; a setting that is no
// number for a parameter that holds one fails the elaboration.
bool add_request_parameters(HDL_ELAB_REQUEST& request, const VESK_ELAB_INFO& info, BASEX_ENTITY* entity) {
    bool ok = true;
    for (const auto& [name, text] : info.instance_parameters) {
        if (name.empty() || name[0] == ' ') continue;
        std::string value = !request.top_is_vhdl                                ? hdl_parameter_value(text)
                            : text.find_first_of(", \t") != std::string::npos ? std::string()
                                                                              : hdl_vhdl_generic_value(text);
        if (!request.top_is_vhdl && !check_setting_is_a_number(name, text, value, info, entity)) {
            ok = false;
            continue;
        }
        if (value.empty()) {
            MSG_W msg;
            msg.fill("Value \"%1!s!\" of parameter \"%2!s!\" of entity \"%3!s!\" cannot be passed to the HDL "
                     "elaborator; the entity's default value is used/WVESK_PARAMETER_VALUE_NOT_PASSED",
                     text, name, entity->get_name());
            msg.post();
            continue;
        }
        request.parameters.emplace_back(name, value);
    }
    return ok;
}

// Those of `names` that the front end found the entity does not declare,
// each with a warning in `text`.
void find_undeclared_parameters(const std::vector<std::string>& names, const char* text, const BASEX_ENTITY* entity,
                                const HDL_ELAB_RESULT& result, std::vector<std::string>& undeclared) {
    for (const std::string& name : names)
        for (const HDL_ELAB_MESSAGE& m : result.messages)
            if (m.text.find("Can't find object for defparam `" + name + "`") != std::string::npos) {
                undeclared.push_back(name);
                MSG_W msg;
                msg.fill(text, name, entity->get_name());
                msg.post();
                break;
            }
}

// A parameter that only the instance's LPM_HINT or the project settings
// name and the entity does not declare is left out, with a warning, and the
// entity elaborated again.
bool elaborate_without_undeclared_parameters(HDL_ELAB_REQUEST& request, VESK_ELAB_INFO& info, BASEX_ENTITY* entity,
                                             HDL_ELAB_RESULT& result) {
    std::vector<std::string> undeclared;
    find_undeclared_parameters(info.hint_parameters,
                               "LPM_HINT parameter \"%1!s!\" is not a parameter of entity \"%2!s!\" and is ignored"
                               "/WVESK_LPM_HINT_PARAMETER_IGNORED",
                               entity, result, undeclared);
    find_undeclared_parameters(info.setting_parameters,
                               "Parameter \"%1!s!\" of the project settings is not a parameter of the top-level "
                               "entity \"%2!s!\" and is ignored/WVESK_SETTINGS_PARAMETER_IGNORED",
                               entity, result, undeclared);
    if (undeclared.empty()) return false;
    std::erase_if(request.parameters, [&](const auto& p) {
        return std::find(undeclared.begin(), undeclared.end(), p.first) != undeclared.end();
    });
    info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
    result = HDL_ELAB_RESULT();
    return hdl_elaborate(request, info.root, info.hierarchy.get(), &result);
}

// ---------------------------------------------------------------------------
// Secondary top-level entities

// The base name of a pin or bus member ("b[3]" -> "b").
std::string bus_base(const std::string& name) {
    size_t b = name.find('[');
    return b == std::string::npos ? name : name.substr(0, b);
}

bool is_pin(const CDB_SGATE_NODE* n) { return n && n->get_sgate_type() == CDB_SGATE_IO_ENUM; }

// A copy of a pin with another number, taking over the pin's connections;
// the old pin is left unconnected.
CDB_SGATE_IO* renumbered_pin(CDB_SGATE_IO* pin, uint32_t number) {
    auto* copy = new CDB_SGATE_IO(number, pin->get_io_type());
    copy->set_string_name(pin->get_string_name());
    copy->set_default_value(pin->get_default_value());
    copy->set_io_flags(pin->get_io_flags());
    if (!pin->is_input()) {
        CDB_SGATE_ITERM* in = pin->get_iterm(0);
        CDB_SGATE_ITERM* to = copy->get_iterm(0);
        if (in->is_vcc()) to->set_vcc();
        else if (in->is_gnd()) to->set_gnd();
        else if (CDB_SGATE_OTERM* src = in->get_source()) src->insert_fanout(to, in->is_inverted());
    }
    if (!pin->is_output())
        for (CDB_SGATE_ITERM* f : pin->get_oterm(0)->fanouts()) copy->get_oterm(0)->insert_fanout(f, f->is_inverted());
    return copy;
}

// One secondary top-level entity on its way into the top's netlist: its own
// hierarchy and the level (named after the entity) its nodes go below.
struct SECONDARY_TOP {
    explicit SECONDARY_TOP(BASEX_ENTITY* e) : entity(e), level(hdb_escape_level(e->get_name())) {}
    BASEX_ENTITY* entity;
    std::string level;
    CDB_SGATE_HIERARCHY own;
    HDL_ELAB_RESULT result;
    // Pins of the secondary hierarchy and the top's inputs they are.
    std::vector<std::pair<CDB_SGATE_IO*, CDB_SGATE_IO*>> shared;
};

// The entity elaborated on its own, as the top was, without names; its
// findings have paths below its level.
bool elaborate_secondary_hierarchy(SECONDARY_TOP& s, const HDL_ELAB_REQUEST& top_request, VESK_ELAB_INFO& info) {
    HDL_ELAB_REQUEST request;
    fill_request_sources(request, s.entity);
    request.lint_mode = top_request.lint_mode;
    request.create_instance_names = false;
    request.detect_state_machines = top_request.detect_state_machines;
    request.time_limit_seconds = top_request.time_limit_seconds;
    request.device_cell_port = top_request.device_cell_port;
    bool ok = hdl_elaborate(request, nullptr, &s.own, &s.result);
    const std::string root_path = info.root->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    auto design_path = [&](const std::string& relative) {
        std::string p = s.level + "|" + relative;
        return root_path.empty() || root_path == "|" ? p : root_path + "|" + p;
    };
    take_front_end_findings(request, s.result, design_path, info);
    return ok;
}

// Names at the block root the secondary hierarchy would take. An input of
// the same name as an input of the top is the same device pin: the two
// hierarchies share it. Any other name already used is a clash, an error.
bool find_shared_pins_or_clash(SECONDARY_TOP& s, HDB_INSTANCE_NAME* root, CDB_SGATE_NETLIST* into) {
    std::map<std::string, CDB_SGATE_IO*> top_inputs;
    for (CDB_SGATE_NODE* n : into->nodes())
        if (is_pin(n) && static_cast<CDB_SGATE_IO*>(n)->is_input())
            top_inputs.emplace(n->get_string_name(), static_cast<CDB_SGATE_IO*>(n));
    std::vector<std::string> taken;
    if (root->find_in_children(s.level, HDB_SCOPE_LOCAL)) taken.push_back(s.entity->get_name());
    for (CDB_SGATE_NODE* n : s.own.get_netlist()->nodes()) {
        if (!is_pin(n)) continue;
        auto* pin = static_cast<CDB_SGATE_IO*>(n);
        const std::string& name = pin->get_string_name();
        auto same = top_inputs.find(name);
        if (pin->is_input() && same != top_inputs.end()) s.shared.emplace_back(pin, same->second);
        else if (root->find_in_children(name, HDB_SCOPE_LOCAL) || root->find_in_children(bus_base(name), HDB_SCOPE_LOCAL))
            taken.push_back(name);
    }
    if (taken.empty()) return true;
    MSG_E msg;
    msg.fill("Secondary top-level design entity \"%1!s!\" cannot be merged into the design: the name \"%2!s!\" "
             "is already used by the top-level entity/EVESK_SECONDARY_TOP_NAME_CLASH",
             s.entity->get_name(), taken.front());
    msg.post();
    return false;
}

// The secondary hierarchy's groups; those that are not its ports move below
// its level.
std::vector<HDL_ELAB_GROUP> groups_below_level(const SECONDARY_TOP& s) {
    std::set<std::string> pin_bases;
    for (CDB_SGATE_NODE* n : s.own.get_netlist()->nodes())
        if (is_pin(n)) pin_bases.insert(bus_base(n->get_string_name()));
    std::vector<HDL_ELAB_GROUP> groups;
    for (HDL_ELAB_GROUP g : s.result.groups) {
        if (!pin_bases.count(g.name)) g.name = s.level + "|" + g.name;
        groups.push_back(g);
    }
    return groups;
}

// Shared inputs hand their readers to the top's pin; the other pins are
// numbered after the top's.
void renumber_and_share_pins(SECONDARY_TOP& s, CDB_SGATE_NETLIST* into) {
    CDB_SGATE_NETLIST* from = s.own.get_netlist();
    uint32_t pin_number = 0;
    for (CDB_SGATE_NODE* n : into->nodes())
        if (is_pin(n)) pin_number = std::max(pin_number, static_cast<CDB_SGATE_IO*>(n)->get_number() + 1);
    for (auto& [pin, top_pin] : s.shared) {
        for (CDB_SGATE_ITERM* f : pin->get_oterm(0)->fanouts()) top_pin->get_oterm(0)->insert_fanout(f, f->is_inverted());
        from->delete_node(pin);
    }
    for (CDB_SGATE_NODE* n : from->live_nodes())
        if (is_pin(n)) {
            from->add_node(renumbered_pin(static_cast<CDB_SGATE_IO*>(n), pin_number++));
            from->delete_node(n);
        }
}

// Nodes other than pins move below the entity's level, keep their source
// places and get their names; then they and the state machines join the
// top's netlist.
void move_nodes_into_top(SECONDARY_TOP& s, VESK_ELAB_INFO& info, const HDL_ELAB_REQUEST& top_request,
                         HDL_ELAB_RESULT& top_result, const std::vector<HDL_ELAB_GROUP>& groups) {
    CDB_SGATE_NETLIST* from = s.own.get_netlist();
    std::vector<CDB_SGATE_NODE*> moved = from->live_nodes();
    for (CDB_SGATE_NODE* n : moved) {
        const std::string old_name = n->get_string_name();
        if (!is_pin(n)) n->set_string_name(s.level + "|" + old_name);
        auto loc = s.result.locations.find(old_name);
        if (loc != s.result.locations.end()) top_result.locations.emplace(n->get_string_name(), loc->second);
    }
    hdl_create_instance_names(&s.own, info.root, groups, &top_result.locations, top_request.locations_on_derived_names);
    CDB_SGATE_NETLIST* into = info.hierarchy->get_netlist();
    for (CDB_SGATE_NODE* n : moved) into->add_node(from->detach_node(n));
    for (auto& m : s.own.get_machines()) {
        m->set_string_name(s.level + "|" + m->get_string_name());
        info.hierarchy->get_machines().push_back(std::move(m));
    }
    s.own.clear_machines();
    info.hierarchy->set_hierarchy_pointers();
}

// Settings the secondary hierarchy's sources carry, aimed at its level.
void take_source_assignments_below_level(SECONDARY_TOP& s, VESK_ELAB_INFO& info) {
    if (auto* list = s.result.source_assignments.export_assignment())
        for (BASEX_ASGN_TYPE& a : *list) {
            if (a.to && !a.to->empty()) a.to = s.level + "|" + *a.to;
            else if (a.to) a.to = s.level;
        }
    info.take_source_assignments(std::move(s.result.source_assignments));
}

// A secondary top-level entity is elaborated as a hierarchy of its own and
// merged into the partition's netlist: its ports become pins of the block
// (named by the ports), its other nodes lie below a level named after the
// entity. A name the top already uses for a pin or level cannot be shared:
// that is an error and the entity is not merged.
bool merge_secondary_top(BASEX_ENTITY* second, const HDL_ELAB_REQUEST& top_request, VESK_ELAB_INFO& info,
                         HDL_ELAB_RESULT& top_result) {
    SECONDARY_TOP s(second);
    const bool ok = elaborate_secondary_hierarchy(s, top_request, info);
    CDB_SGATE_NETLIST* into = info.hierarchy ? info.hierarchy->get_netlist() : nullptr;
    if (!ok || !s.own.get_netlist() || !into) return false;
    if (!find_shared_pins_or_clash(s, info.root, into)) return false;
    const std::vector<HDL_ELAB_GROUP> groups = groups_below_level(s);
    renumber_and_share_pins(s, into);
    move_nodes_into_top(s, info, top_request, top_result, groups);
    take_source_assignments_below_level(s, info);
    return true;
}

}  // namespace

namespace {

// The front end asks an existence checker about entities it did not
// analyze: always in quick elaboration, for the top entity in
// design-interface mode, and otherwise when WYSIWYG wrappers are flattened
// and the entity was not read as a netlist.
bool needs_existence_checker(const VESK_RTL_STAGE::IMPL& impl, const VESK_ELAB_INFO& info,
                             const BASEX_ENTITY* entity) {
    if (impl.quick_elab()) return true;
    if (DCL_ENV::is_dni_mode() && info.is_top_entity) return true;
    return cfg_is_on("vrfx2_flatten_wysiwyg_wrapper", false) && !vesk_is_entity_from_netlist_reader(entity);
}

// The checker and the primitive mapper flow it consults, for one extraction.
struct EXISTENCE_CHECK {
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> mapper_flow;
    std::unique_ptr<SYNTH::VESK::VESK_ENTITY_EXISTENCE_CHECKER> checker;
};

void create_existence_checker(VESK_RTL_STAGE::IMPL& impl, EXISTENCE_CHECK& check) {
    TARN_DESIGN* design = impl.get_current_design();
    VESK_PRIMITIVE_MAPPER_CONTEXT context;
    context.family = static_cast<DEV_FAMILY_ENUM>(impl.get_family());
    context.flat_namespace = design ? vesk_asgn_get_flat_namespace(*design) : nullptr;
    check.mapper_flow.reset(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    check.mapper_flow->initialize(context);
    check.checker = std::make_unique<SYNTH::VESK::VESK_ENTITY_EXISTENCE_CHECKER>(
        impl.get_wysiwyg_mapper(), check.mapper_flow.get(), &impl.lomb_file_partitions());
}

}  // namespace

bool vesk_elaborate_vrfx_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition, BASEX_ENTITY* entity,
                                      VESK_ELAB_INFO& info, const std::vector<BASEX_ENTITY*>& secondary_tops) {
    HDL_ELAB_REQUEST request;
    fill_request_sources(request, entity);
    request.lint_mode = impl.lint();
    request.device_cell_port = vesk_device_cell_port_direction;
    EXISTENCE_CHECK existence;
    if (needs_existence_checker(impl, info, entity)) {
        create_existence_checker(impl, existence);
        request.existence_checker = existence.checker.get();
    }
    request.partition_instances.insert(info.partition_instances.begin(), info.partition_instances.end());
    if (!add_request_parameters(request, info, entity)) {
        info.success = false;
        return false;
    }
    static const CFG_CACHED_SWITCH locations_on_derived_names("vesk_locations_on_derived_names", false);
    request.locations_on_derived_names = locations_on_derived_names;
    info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
    HDL_ELAB_RESULT result;
    bool ok = hdl_elaborate(request, info.root, info.hierarchy.get(), &result);
    if (!ok && (!info.hint_parameters.empty() || !info.setting_parameters.empty()))
        ok = elaborate_without_undeclared_parameters(request, info, entity, result);
    info.take_source_assignments(std::move(result.source_assignments));
    take_hierarchy_parameters(result, info);
    // Paths in the design: the front end's are relative to the partition's instance.
    HDB_INSTANCE_NAME* where = partition && partition->get_root_iname() ? partition->get_root_iname() : info.root;
    const std::string prefix = where ? where->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR) : std::string();
    auto design_path = [&](const std::string& relative) {
        return prefix.empty() || prefix == "|" ? relative : prefix + "|" + relative;
    };
    take_front_end_findings(request, result, design_path, info);
    // The secondary top-level entities join the top's netlist.
    if (ok)
        for (BASEX_ENTITY* second : secondary_tops)
            if (second) ok = merge_secondary_top(second, request, info, result) && ok;
    info.success = ok;
    return ok;
}

void vesk_fill_elab_request_sources(HDL_ELAB_REQUEST& request, BASEX_ENTITY* entity) {
    fill_request_sources(request, entity);
}

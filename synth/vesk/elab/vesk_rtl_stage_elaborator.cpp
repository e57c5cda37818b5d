// Gate-level elaboration of one partition: the driver (entity checks,
// namespace, assignments, dispatch, binding, child partitions, failure
// messages and the top partition's epilogue) and the front end of Verilog
// entities.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "gen/gen.h"
#include "dev/dev.h"
#include "hdb/hdb_asgn_support.h"
#include "hdl/hdl_elaborate.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "analysis/vesk_analysis_msg_post.h"
#include "asgn/vesk_assignment_processor.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

void post_owned(MSG_POST* raw) {
    std::unique_ptr<MSG_POST> msg(raw);
    if (msg && !msg->is_null()) msg->post();
}

void add_node_location(MSG_POST* msg, CDB_SGATE_NODE* node) {
    if (!msg || !node || !node->get_instance_name() || !node->get_instance_name()->has_location()) return;
    HDB_INSTANCE_NAME* n = node->get_instance_name();
    MSG_TEXT_LOCATION_SCHEMA loc(n->get_location_file(), n->get_location_line());
    msg->add_location(loc.get_file(), &loc);
}

std::string normal_library(std::string library) {
    if (library.empty()) library = BASEX_DEFAULT_LIBRARY;
    std::transform(library.begin(), library.end(), library.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return library;
}

bool is_verilog_source(const std::string& name) {
    std::string ext = name.substr(name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.'));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".v" || ext == ".sv" || ext == ".vlg" || ext == ".verilog";
}

// Partitions named by project assignments whose instances lie below the
// elaboration root, as paths relative to the partition's own instance.
std::vector<std::string> partition_instances_below(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* partition_root) {
    std::vector<std::string> out;
    std::string base = partition_root->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    if (base == "|") base.clear();
    if (!flat) return out;
    std::vector<HDB_ASSIGNMENT*> partitions;
    for (const auto& section : flat->sections()) {
        std::vector<HDB_SECTION*> all = hdb_all_subsections(section.get());
        all.insert(all.begin(), section.get());
        for (HDB_SECTION* s : all)
            for (const auto& a : s->all_assignments())
                if (a->get_type() == VESK_ELAB_VAR_PARTITION) partitions.push_back(a.get());
    }
    for (HDB_ASSIGNMENT* a : partitions) {
        std::string target = a->get_target_str();
        if (target.empty()) continue;
        if (target[0] != '|') target = "|" + target;
        if (target.size() <= base.size() + 1 || target.compare(0, base.size(), base) != 0 ||
            target[base.size()] != '|')
            continue;
        std::string rel = target.substr(base.size() + 1);
        if (std::find(out.begin(), out.end(), rel) == out.end()) out.push_back(rel);
    }
    return out;
}

// Debug dumps go to the working folder; a dump that cannot be written is said.
void write_text_file(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::trunc);
    out << text;
    if (!out.good()) {
        MSG_W msg;
        msg.fill("Cannot write the debug dump %1!s!/WVESK_ELAB_DUMP", name);
        msg.post();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// HDL front end
// ---------------------------------------------------------------------------

namespace {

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

// Missing modules become undefined-entity records; the front end's messages
// are posted, those about missing modules in the catalogue's words. Paths
// are relative to the block root; design_path makes them paths in the design.
void take_front_end_findings(const HDL_ELAB_REQUEST& request, const HDL_ELAB_RESULT& result,
                             const std::function<std::string(const std::string&)>& design_path,
                             VESK_ELAB_INFO& info) {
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
    for (const HDL_ELAB_MESSAGE& m : result.messages) {
        const HDL_ELAB_UNDEFINED* undefined = nullptr;
        for (const HDL_ELAB_UNDEFINED& u : result.undefined)
            if (m.text == "Instance \"" + u.instance_path + "\" instantiates undefined entity \"" + u.entity + "\"")
                undefined = &u;
        std::unique_ptr<MSG_POST> msg;
        if (undefined) {
            msg.reset(VESK_MSG::EVESK_INSTANCE_OF_UNDEFINED_ENTITY(design_path(undefined->instance_path),
                                                                    undefined->entity));
        } else if (m.kind == HDL_ELAB_MESSAGE::ERROR) {
            msg = std::make_unique<MSG_E>();
            msg->fill("%1!s!/EHDL_ELABORATION", m.text);
        } else if (m.kind == HDL_ELAB_MESSAGE::WARNING) {
            msg = std::make_unique<MSG_W>();
            msg->fill("%1!s!/WHDL_ELABORATION", m.text);
        } else {
            msg = std::make_unique<MSG_I>();
            msg->fill("%1!s!/IHDL_ELABORATION", m.text);
        }
        if (!msg) continue;
        if (!m.location.empty()) {
            MSG_TEXT_LOCATION_SCHEMA loc(m.location.file, m.location.line);
            msg->add_location(m.location.file, &loc);
        }
        msg->post();
    }
}

// The base name of a pin or bus member ("b[3]" -> "b").
std::string bus_base(const std::string& name) {
    size_t b = name.find('[');
    return b == std::string::npos ? name : name.substr(0, b);
}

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

// A secondary top-level entity is elaborated as a hierarchy of its own and
// merged into the partition's netlist: its ports become pins of the block
// (named by the ports), its other nodes lie below a level named after the
// entity. A name the top already uses for a pin or level cannot be shared:
// that is an error and the entity is not merged.
bool merge_secondary_top(BASEX_ENTITY* second, const HDL_ELAB_REQUEST& top_request, VESK_ELAB_INFO& info,
                         HDL_ELAB_RESULT& top_result) {
    HDL_ELAB_REQUEST request;
    fill_request_sources(request, second);
    request.lint_mode = top_request.lint_mode;
    request.create_instance_names = false;
    request.detect_state_machines = top_request.detect_state_machines;
    request.time_limit_seconds = top_request.time_limit_seconds;
    CDB_SGATE_HIERARCHY own;
    HDL_ELAB_RESULT result;
    bool ok = hdl_elaborate(request, nullptr, &own, &result);
    const std::string level = hdb_escape_level(second->get_name());
    HDB_INSTANCE_NAME* root = info.root;
    const std::string root_path = root->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    auto design_path = [&](const std::string& relative) {
        std::string p = level + "|" + relative;
        return root_path.empty() || root_path == "|" ? p : root_path + "|" + p;
    };
    take_front_end_findings(request, result, design_path, info);
    CDB_SGATE_NETLIST* from = own.get_netlist();
    CDB_SGATE_NETLIST* into = info.hierarchy ? info.hierarchy->get_netlist() : nullptr;
    if (!ok || !from || !into) return false;

    // Names at the block root the secondary hierarchy would take. An input
    // of the same name as an input of the top is the same device pin: the
    // two hierarchies share it. Any other name already used is a clash.
    std::map<std::string, CDB_SGATE_IO*> top_inputs;
    for (CDB_SGATE_NODE* n : into->nodes())
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && static_cast<CDB_SGATE_IO*>(n)->is_input())
            top_inputs.emplace(n->get_string_name(), static_cast<CDB_SGATE_IO*>(n));
    std::set<std::string> pin_bases;
    std::vector<std::pair<CDB_SGATE_IO*, CDB_SGATE_IO*>> shared;  // secondary pin, top pin
    std::vector<std::string> taken;
    if (root->find_in_children(level, HDB_SCOPE_LOCAL)) taken.push_back(second->get_name());
    for (CDB_SGATE_NODE* n : from->nodes())
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM) {
            auto* pin = static_cast<CDB_SGATE_IO*>(n);
            pin_bases.insert(bus_base(pin->get_string_name()));
            auto same = top_inputs.find(pin->get_string_name());
            if (pin->is_input() && same != top_inputs.end()) shared.emplace_back(pin, same->second);
            else if (root->find_in_children(pin->get_string_name(), HDB_SCOPE_LOCAL) ||
                     root->find_in_children(bus_base(pin->get_string_name()), HDB_SCOPE_LOCAL))
                taken.push_back(pin->get_string_name());
        }
    if (!taken.empty()) {
        MSG_E msg;
        msg.fill("Secondary top-level design entity \"%1!s!\" cannot be merged into the design: the name \"%2!s!\" "
                 "is already used by the top-level entity/EVESK_SECONDARY_TOP_NAME_CLASH",
                 second->get_name(), taken.front());
        msg.post();
        return false;
    }

    // Nodes other than pins move below the entity's level.
    std::vector<HDL_ELAB_GROUP> groups;
    for (HDL_ELAB_GROUP g : result.groups) {
        if (!pin_bases.count(g.name)) g.name = level + "|" + g.name;
        groups.push_back(g);
    }
    uint32_t pin_number = 0;
    for (CDB_SGATE_NODE* n : into->nodes())
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM)
            pin_number = std::max(pin_number, static_cast<CDB_SGATE_IO*>(n)->get_number() + 1);
    for (auto& [pin, top_pin] : shared) {
        for (CDB_SGATE_ITERM* f : pin->get_oterm(0)->fanouts())
            top_pin->get_oterm(0)->insert_fanout(f, f->is_inverted());
        from->delete_node(pin);
    }
    for (CDB_SGATE_NODE* n : from->live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) {
            from->add_node(renumbered_pin(static_cast<CDB_SGATE_IO*>(n), pin_number++));
            from->delete_node(n);
        }
    std::vector<CDB_SGATE_NODE*> moved = from->live_nodes();
    for (CDB_SGATE_NODE* n : moved) {
        const std::string old_name = n->get_string_name();
        if (n->get_sgate_type() != CDB_SGATE_IO_ENUM) {
            n->set_string_name(level + "|" + old_name);
        }
        auto loc = result.locations.find(old_name);
        if (loc != result.locations.end()) top_result.locations.emplace(n->get_string_name(), loc->second);
    }
    hdl_create_instance_names(&own, root, groups, &top_result.locations, top_request.locations_on_derived_names);
    for (CDB_SGATE_NODE* n : moved) into->add_node(from->detach_node(n));
    for (auto& m : own.get_machines()) {
        m->set_string_name(level + "|" + m->get_string_name());
        info.hierarchy->get_machines().push_back(std::move(m));
    }
    own.clear_machines();
    info.hierarchy->set_hierarchy_pointers();

    // Settings the secondary hierarchy's sources carry, aimed at its level.
    if (auto* list = result.source_assignments.export_assignment())
        for (BASEX_ASGN_TYPE& a : *list) {
            if (a.to && !a.to->empty()) a.to = level + "|" + *a.to;
            else if (a.to) a.to = level;
        }
    info.take_source_assignments(std::move(result.source_assignments));
    return true;
}

}  // namespace

bool vesk_elaborate_verific_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition, BASEX_ENTITY* entity,
                                      VESK_ELAB_INFO& info, const std::vector<BASEX_ENTITY*>& secondary_tops) {
    HDL_ELAB_REQUEST request;
    fill_request_sources(request, entity);
    request.lint_mode = impl.lint();
    request.partition_instances.insert(info.partition_instances.begin(), info.partition_instances.end());
    for (const auto& [name, text] : info.instance_parameters) {
        if (name.empty() || name[0] == ' ') continue;
        // Texts the elaborator cannot take as a constant keep the entity's
        // default, which the user is told.
        std::string value = !request.top_is_vhdl                                ? hdl_parameter_value(text)
                            : text.find_first_of(", \t") != std::string::npos ? std::string()
                                                                              : hdl_vhdl_generic_value(text);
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
    static const bool locations_on_derived_names = cfg_is_on("vesk_locations_on_derived_names", false);
    request.locations_on_derived_names = locations_on_derived_names;
    info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
    HDL_ELAB_RESULT result;
    bool ok = hdl_elaborate(request, info.root, info.hierarchy.get(), &result);
    // A parameter that only the instance's LPM_HINT names and the entity does
    // not declare is left out, with a warning, and the entity elaborated again.
    if (!ok && (!info.hint_parameters.empty() || !info.setting_parameters.empty())) {
        std::vector<std::string> undeclared;
        auto find_undeclared = [&](const std::vector<std::string>& names, const char* text) {
            for (const std::string& name : names)
                for (const HDL_ELAB_MESSAGE& m : result.messages)
                    if (m.text.find("Can't find object for defparam `" + name + "`") != std::string::npos) {
                        undeclared.push_back(name);
                        MSG_W msg;
                        msg.fill(text, name, entity->get_name());
                        msg.post();
                        break;
                    }
        };
        find_undeclared(info.hint_parameters,
                        "LPM_HINT parameter \"%1!s!\" is not a parameter of entity \"%2!s!\" and is ignored"
                        "/WVESK_LPM_HINT_PARAMETER_IGNORED");
        find_undeclared(info.setting_parameters,
                        "Parameter \"%1!s!\" of the project settings is not a parameter of the top-level entity "
                        "\"%2!s!\" and is ignored/WVESK_SETTINGS_PARAMETER_IGNORED");
        if (!undeclared.empty()) {
            std::erase_if(request.parameters, [&](const auto& p) {
                return std::find(undeclared.begin(), undeclared.end(), p.first) != undeclared.end();
            });
            info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
            result = HDL_ELAB_RESULT();
            ok = hdl_elaborate(request, info.root, info.hierarchy.get(), &result);
        }
    }
    info.take_source_assignments(std::move(result.source_assignments));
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

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

namespace {

struct ELAB_CALL {
    VESK_RTL_STAGE::IMPL& impl;
    TARN_PARTITION& partition;
    bool result = true;
    HDB_INSTANCE_NAME* part_iname = nullptr;
    CDB_SGATE_COMPONENT* component = nullptr;
    BASEX_ENTITY* entity = nullptr;
    HDB_NAMESPACE* flat = nullptr;
    HDB_INSTANCE_NAME* elab_root = nullptr;
    BASEX_ENTITY* parent_entity = nullptr;
    bool own_namespace = false;
    // The link of step 12 (partition and place), removed on every way out.
    bool linked = false;
    std::string link_place;
};

// Removes the namespace link of this elaboration when the call ends, whatever
// way it ends: a link left behind after a failure or an early return would
// make the next elaboration see a stale namespace.
class LINK_GUARD {
public:
    explicit LINK_GUARD(ELAB_CALL& c) : m_c(c) {}
    ~LINK_GUARD() {
        if (!m_c.linked) return;
        HDB_MODEL_LINKER* linker = m_c.impl.get_model_linker();
        if (!linker) return;
        if (m_c.partition.is_top()) linker->reset();
        else linker->unlink(m_c.partition.get_name(), m_c.link_place);
        m_c.linked = false;
    }
    LINK_GUARD(const LINK_GUARD&) = delete;
    LINK_GUARD& operator=(const LINK_GUARD&) = delete;

private:
    ELAB_CALL& m_c;
};

// The flat root stands for the top-level entity: its source component is
// named by the TOP_LEVEL_ENTITY assignment.
void ensure_top_component(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* root) {
    if (!flat || !root || root->get_source_component()) return;
    HDB_OPTION* o = HDB_OPTION::get_global_option(flat, VESK_ELAB_VAR_ROOT);
    std::string name = o ? o->get_value_str() : std::string{};
    if (name.empty()) return;
    HDB_SOURCE_COMPONENT* c = flat->get_component(name);
    if (!c) c = flat->create_component(name);
    root->set_source_component(c);
}

void report_undefined(ELAB_CALL& c) {
    // A partition whose instance names no entity (none was assigned) is
    // reported under the partition's own name.
    HDB_SOURCE_COMPONENT* sc = c.part_iname ? c.part_iname->get_source_component() : nullptr;
    const std::string entity_name = sc ? sc->get_name() : c.partition.get_name();
    std::string path = c.part_iname ? c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR)
                                    : c.partition.get_name();
    MSG_POST* msg;
    if (c.partition.is_top()) {
        msg = VESK_MSG::EVESK_TOP_ENTITY_IS_MISSING(entity_name);
    } else {
        msg = VESK_MSG::EVESK_INSTANCE_OF_UNDEFINED_ENTITY(path, entity_name);
        add_node_location(msg, c.component);
    }
    auto record = std::make_unique<VESK_UNDEFINED_ENTITY_INFO>();
    record->instance = path;
    record->entity_name = entity_name;
    record->node = c.component;
    vesk_undefined_entities(&c.impl).push_back(std::move(record));
    post_owned(msg);
    c.result = false;
}

// Step 6: entities that cannot be elaborated are dropped after their error.
void check_entity(ELAB_CALL& c) {
    if (!c.entity) return;
    if (!c.partition.is_top() && !c.impl.is_processing_new_components()) {
        TARN_PARTITION* top = c.impl.get_current_design()->get_top_partition();
        HDB_SOURCE_COMPONENT* top_sc = top->get_root_iname() ? top->get_root_iname()->get_source_component() : nullptr;
        if (top_sc && top_sc->get_name() == c.entity->get_name()) {
            if (c.impl.get_partition_state(top) == VESK_RTL_STAGE::PARTITION_STATE::PRECOMPILED) {
                HDB_INSTANCE_NAME* at = c.part_iname;
                vesk_post_msg_at_iname(VESK_MSG::EVESK_CANNOT_USE_THE_SAME_NAME_AS_ROOT(
                                           c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR),
                                           c.entity->get_name()),
                                       &at, nullptr);
                c.entity = nullptr;
                return;
            }
        } else if (c.entity->get_type() == BASEX_DESIGN_UNIT_LOMB && !c.partition.has_hdb()) {
            c.entity = nullptr;
            return;
        }
    }
    const std::string name = c.entity->get_name();
    if (c.entity->get_type() == BASEX_DESIGN_UNIT_VHDL && name.size() >= 2 && name.front() == '\\' &&
        name.back() == '\\') {
        HDB_INSTANCE_NAME* at = c.part_iname;
        vesk_post_msg_at_iname(VESK_MSG::EVESK_CANNOT_USE_ESCAPED_ENTITY_NAMES(name), &at, nullptr);
        c.entity = nullptr;
    }
}

// Step 10: the namespace that receives the elaborated names.
void choose_namespace(ELAB_CALL& c) {
    static const bool all_own = cfg_is_on("vesk_create_namespace_for_all_hierarchies", false);
    bool periphery = c.component && c.component->is_yova_periphery_blackbox();
    bool user_partition = true;
    if (!c.partition.is_top() && c.part_iname) {
        HDB_OPTION* o = HDB_OPTION::get_option(c.part_iname, VESK_ELAB_VAR_PARTITION);
        user_partition = !o || !o->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    }
    bool share = !all_own && !c.partition.is_top() && !user_partition &&
                 c.entity->get_type() != BASEX_DESIGN_UNIT_LOMB && !periphery;
    if (share) {
        if (!c.component || !c.component->get_instance_name()) VESK_INTERNAL_ERROR("component");
        c.elab_root = c.component->get_instance_name();
        SYNTH::VESK::apply_entity_case_and_library(c.part_iname, c.elab_root, c.entity);
        c.own_namespace = false;
        return;
    }
    HDB_MODEL* names = SYNTH::VESK::get_partition_names_model(c.partition, c.entity);
    c.elab_root = names->get_namespace()->get_root();
    if (c.component && c.component->get_instance_name() && c.component->get_instance_name()->get_source_component() &&
        c.part_iname->get_source_component())
        c.component->get_instance_name()->get_source_component()->set_is_case_sensitive(
            c.part_iname->get_source_component()->get_is_case_sensitive());
    c.own_namespace = true;
}

// Step 11: a case-sensitive top entity must be named as the assignment names it.
void check_top_entity_name(ELAB_CALL& c) {
    if (!c.partition.is_top()) return;
    HDB_SOURCE_COMPONENT* sc = c.elab_root->get_namespace()->get_root()->get_source_component();
    if (!sc || !sc->get_is_case_sensitive()) return;
    HDB_OPTION* o = HDB_OPTION::get_global_option(c.flat, VESK_ELAB_VAR_ROOT);
    if (!o || o->get_value_str() == sc->get_name()) return;
    if (cfg_is_on("vesk_error_on_case_sensitivity", true))
        post_owned(VESK_MSG::EVESK_ASGN_ENTITY_NOT_FOUND_ERR(sc->get_name(), o->get_value_str()));
    else
        post_owned(VESK_MSG::WVESK_ASGN_ENTITY_NOT_FOUND(sc->get_name(), o->get_value_str()));
}

// Step 12: the partition's namespace is linked where its instance lies.
void link_namespace(ELAB_CALL& c) {
    if (c.impl.is_processing_new_components() || !cfg_is_on("vesk_link_elaborating_namespaces", true) ||
        !c.own_namespace)
        return;
    HDB_MODEL_LINKER* linker = c.impl.get_model_linker();
    if (!linker) return;
    std::string place = "|";
    if (!c.partition.is_top()) {
        // The partition's place below the root of the top partition's namespace.
        TARN_PARTITION* top = c.impl.get_current_design()->get_top_partition();
        HDB_NAMESPACE* top_ns = top ? top->get_hdb() : nullptr;
        if (!top_ns || !top_ns->get_root() || !c.part_iname) return;
        const std::string path = c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
        HDB_INSTANCE_NAME* at = top_ns->get_root()->find_in_descendants(path, false, 1);
        if (!at) return;
        if (at == c.elab_root) VESK_INTERNAL_ERROR("partition_iname != part_iname_in_part");
        place = at->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    }
    linker->link(c.partition.get_name(), place, c.elab_root->get_namespace()->get_lomb_model());
    c.linked = true;
    c.link_place = place;
}

// The project's instance, entity and partition assignments are sorted into
// the flat namespace's sections once per design before the first import.
// Project-wide assignments of a variable in a namespace, in assignment order.
std::vector<HDB_ASSIGNMENT*> global_assignments(HDB_NAMESPACE* ns, int var) {
    std::vector<HDB_ASSIGNMENT*> out;
    if (!ns) return out;
    for (const auto& top : ns->sections()) {
        std::vector<HDB_SECTION*> all{top.get()};
        for (HDB_SECTION* sub : hdb_all_subsections(top.get())) all.push_back(sub);
        for (HDB_SECTION* sec : all)
            for (const auto& a : sec->all_assignments())
                if (a->get_type() == var && a->get_target_str().empty()) out.push_back(a.get());
    }
    return out;
}

// The tag of a secondary top-level entity assignment marks generated tile-IP
// support logic.
bool is_tile_ip_support_tag(const HDB_ASSIGNMENT* a) {
    std::string tag = a->get_argument_value(VESK_ELAB_ARG_SECONDARY_TOP_TAG);
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return tag == "torvane_tlg";
}

// The secondary top-level entities of the project; false when one is missing.
bool collect_secondary_top_entities(VESK_RTL_STAGE::IMPL& impl, HDB_NAMESPACE* flat, std::vector<BASEX_ENTITY*>& out) {
    bool result = true;
    for (HDB_ASSIGNMENT* a : global_assignments(flat, VESK_ELAB_VAR_SECONDARY_ROOT)) {
        const std::string& name = a->get_value_str();
        if (impl.quick_elab_tile_ip() && is_tile_ip_support_tag(a)) {
            vesk_debug_msg(2, "Skipping secondary top-level entity %s due to torvane_tlg tag", name.c_str());
            continue;
        }
        vesk_debug_msg(2, "Found secondary top-level entity setting for %s", name.c_str());
        if (BASEX_ENTITY* e = impl.get_or_discover_entity(name, std::string(), false, false, "secondary-top")) {
            out.push_back(e);
        } else {
            post_owned(VESK_MSG::EVESK_SECONDARY_TOP_ENTITY_IS_MISSING(name));
            result = false;
        }
    }
    return result;
}

// An instance with tile IP needs a device that supports it and generated
// support logic (a secondary top-level entity tagged "torvane_tlg").
// The mark is read on the elaboration root, and on the instance in the flat
// namespace when the root's own namespace did not receive it.
bool check_tile_ip_instance(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* elab_root, HDB_INSTANCE_NAME* part_iname,
                            BASEX_ENTITY* entity) {
    if (cfg_is_on("vesk_skip_orlix_checks", false) || !entity || !elab_root ||
        entity->get_type() == BASEX_DESIGN_UNIT_LOMB)
        return true;
    if (!HDB_OPTION::get_option(elab_root, VESK_ELAB_VAR_TILE_IP, true, HDB_OPTION::LOOKUP_INHERIT) &&
        !(part_iname && HDB_OPTION::get_option(part_iname, VESK_ELAB_VAR_TILE_IP, true, HDB_OPTION::LOOKUP_INHERIT)))
        return true;
    std::string path = (part_iname ? part_iname : elab_root)->get_short_hpath();
    vesk_debug_msg(2, "Found Tile IP entity %s instance name %s", entity->get_name().c_str(), path.c_str());
    DEV_PART_ENUM part = DMGR_UTILITY::get_current_device();
    const DEV_PART_INFO* info = dev_find_part(part);
    if (!info || !DEV_PART_MANAGER::test_device_trait_of(DEV_PART_MANAGER::get_device_of(part), DEV_DEVICE_TRAIT_TILE_IP)) {
        MSG_POST* msg = VESK_MSG::EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX(path, entity->get_name(),
                                                                      info && info->name ? info->name : "");
        if (elab_root->has_location()) {
            MSG_TEXT_LOCATION_SCHEMA loc(elab_root->get_location_file(), elab_root->get_location_line());
            msg->add_location(loc.get_file(), &loc);
        }
        post_owned(msg);
        return false;
    }
    for (HDB_ASSIGNMENT* a : global_assignments(flat, VESK_ELAB_VAR_SECONDARY_ROOT))
        if (is_tile_ip_support_tag(a)) {
            vesk_debug_msg(2, "Found secondary top %s with tag torvane_tlg", a->get_value_str().c_str());
            return true;
        }
    MSG_POST* msg = VESK_MSG::EVESK_SUPPORT_LOGIC_NOT_GENERATED(path, entity->get_name());
    if (elab_root->has_location()) {
        MSG_TEXT_LOCATION_SCHEMA loc(elab_root->get_location_file(), elab_root->get_location_line());
        msg->add_location(loc.get_file(), &loc);
    }
    post_owned(msg);
    return false;
}

// IP generation of a child instance; the generator's record is current
// only while this instance is processed.
bool generate_instance_ip(VESK_RTL_STAGE::IMPL& impl, ELAB_CALL& c) {
    auto command = std::make_shared<TAMXI_COMMAND_INFO>();
    tamxi_set_command_info(command);
    bool ok = true;
    std::vector<std::string> generated;
    // The instance's path in the design (a root of its own namespace reads "|" alone).
    HDB_INSTANCE_NAME* where = c.part_iname ? c.part_iname : c.elab_root;
    std::string path = where ? where->get_short_hpath() : std::string();
    TARN_PARTITION* top = impl.get_current_design() ? impl.get_current_design()->get_top_partition() : nullptr;
    int mode = top ? static_cast<int>(impl.get_partition_state(top)) : 0;
    bool attempted = SYNTH::VESK::generate_tamsel_files(c.entity, c.parent_entity, c.elab_root, c.component, nullptr,
                                                        gen_get_project_dir_path(), path, generated, mode);
    if (!generated.empty()) {
        vesk_debug_msg(2, "Generated %zu tamsel files for entity %s", generated.size(), c.entity->get_name().c_str());
        impl.analyze_files_in_library(generated, std::vector<std::string>(generated.size()));
    } else if (attempted || command->generator_error()) {
        MSG_POST* msg = VESK_MSG::EVESK_TAMSEL_GENERATE_ERROR(c.entity->get_name(), path);
        add_node_location(msg, c.component);
        post_owned(msg);
        ok = false;
    }
    tamxi_set_command_info(nullptr);
    return ok;
}

void place_project_assignments_once(HDB_NAMESPACE* flat) {
    static std::vector<HDB_NAMESPACE*> placed;
    if (!flat || std::find(placed.begin(), placed.end(), flat) != placed.end()) return;
    placed.push_back(flat);
    std::unique_ptr<HDB_NAMESPACE> settings(HDB_NAMESPACE::create());
    for (const auto& a : flat->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = a->info();
        if (info.entity.empty() && info.section_kind != ACF_SECTION_TYPE_ENTITY && info.target.empty()) continue;
        settings->get_global_section()->create_assignment(info);
    }
    vesk_asgn_place_project_assignments(*settings->get_global_section(), flat);
}

// Step 2: IP files generated by an earlier elaboration go; this elaboration
// generates what it needs again.
void delete_generated_ip_dir(const std::string& project_dir) {
    if (project_dir.empty()) return;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(project_dir) / "tamsel";
    if (!std::filesystem::exists(dir, ec)) return;
    std::filesystem::remove_all(dir, ec);
    if (ec) {
        MSG_W msg;
        msg.fill("Cannot delete the generated IP directory %1!s!: %2!s!/WVESK_ELAB_IP_DIR", dir.string(),
                 ec.message());
        msg.post();
    }
}

// Steps 6.3-6.4: entities met while processing new components.
void check_new_component_entity(ELAB_CALL& c) {
    if (!c.entity || !c.impl.is_processing_new_components()) return;
    BASEX_SRC_FILE* file = c.entity->get_file();
    if (c.component && c.component->get_component_type() != 8 && file && !file->test_flag(12) &&
        !file->test_flag(5) && cfg_is_on("vesk_error_out_on_plexun_collision", false)) {
        HDB_ENTITY* unit = c.entity->get_hdb_entity();
        vesk_post_msg_at_design_unit(
            VESK_MSG::EVESK_USER_ENTITY_COLLIDES_WITH_PLEXUN(c.entity->get_name(), file->get_filename()), &unit,
            nullptr);
        c.entity = nullptr;
        return;
    }
    // A design-file entity whose hierarchy entity lost its elaborator is
    // analyzed again; this platform keeps no elaborators on hierarchy
    // entities, so a design-file entity of a new component is always analyzed
    // again from its file.
    int kind = c.entity->get_type();
    if ((kind == BASEX_DESIGN_UNIT_TDF || kind == BASEX_DESIGN_UNIT_BLOCK_DIAGRAM) && c.entity->get_hdb_entity() &&
        file) {
        std::string path;
        if (!file->get_fullpath(path)) path = file->get_filename();
        if (!c.impl.analyze_file_in_library(path, c.entity->get_library()))
            VESK_INTERNAL_ERROR("We should be able to analyze");
        c.entity = c.part_iname ? c.impl.get_entity(c.part_iname, c.component) : nullptr;
    }
}

// Elaboration of a design-file entity (block diagram or TRELL text design
// file). The TRELL refusal of some families is an error but elaboration
// goes on; no elaborator of these design-file kinds is part of this
// platform, which is said instead of stopping the process.
bool elaborate_generic_entity(VESK_RTL_STAGE::IMPL& impl, ELAB_CALL& c) {
    const uint32_t family = impl.get_family();
    if (cfg_is_on("vesk_error_out_trell", false) && (family == 29 || family == 44 || family == 66) &&
        c.entity->get_type() == BASEX_DESIGN_UNIT_TDF) {
        BASEX_SRC_FILE* f = c.entity->get_file();
        post_owned(VESK_MSG::EVESK_TRELL_NOT_SUPPORT_IN_FAMILY(f ? f->get_filename() : c.entity->get_name(),
                                                                dstr_get_user_string(static_cast<int>(family))));
    }
    MSG_E msg;
    msg.fill("Entity \"%1!s!\" cannot be elaborated: no elaborator of its design-file kind is installed/EVESK_ELAB",
             c.entity->get_name());
    msg.post();
    return false;
}

// A pre-compiled partition's entity outside quick elaboration: its database
// is loaded by the pre-compiled partition flow, which this stage does not
// have, so the partition cannot be elaborated.
bool elaborate_precompiled_entity(ELAB_CALL& c) {
    MSG_E msg;
    msg.fill("Pre-compiled partition entity \"%1!s!\" cannot be elaborated: pre-compiled partition databases are "
             "not loaded by this elaborator/EVESK_ELAB",
             c.entity->get_name());
    msg.post();
    return false;
}

// Step 23: the child's netlist becomes the component's child netlist in the
// parent; the component stays the partition's component.
void bind_child_netlist_to_component(CDB_SGATE_HIERARCHY* child, CDB_SGATE_COMPONENT*& component,
                                     BASEX_ENTITY* entity, BASEX_ENTITY* parent_entity, bool& success) {
    (void)entity;
    (void)parent_entity;
    if (!child || !component) {
        success = false;
        return;
    }
    component->set_child_netlist(child, false);
    if (CDB_SGATE_NETLIST* parent_nl = component->get_netlist())
        if (parent_nl->get_hierarchy()) child->set_parent_hierarchy(parent_nl->get_hierarchy());
    if (child->get_netlist()) child->get_netlist()->set_parent_component(component);
}

// Step 26.2: partial-reconfiguration partitions need a family that has them.
bool check_pr_partitions(HDB_NAMESPACE* flat, uint32_t family) {
    if (DEV_FAMILY_MANAGER::test_trait_of(static_cast<int>(family), 40) ||
        cfg_is_on("tarn_skip_pr_device_check", false))
        return true;
    bool any = false;
    if (!flat) return true;
    for (const auto& top : flat->sections()) {
        std::vector<HDB_SECTION*> all{top.get()};
        for (HDB_SECTION* sub : hdb_all_subsections(top.get())) all.push_back(sub);
        for (HDB_SECTION* sec : all)
            for (const auto& a : sec->all_assignments()) {
                if (a->get_type() != 1934) continue;
                std::string v = a->get_value_str();
                std::transform(v.begin(), v.end(), v.begin(), [](unsigned char ch) { return std::toupper(ch); });
                any = any || v == "ON";
            }
    }
    if (!any) return true;
    post_owned(VESK_MSG::EVESK_PR_DISABLED_ON_FAMILY(dstr_get_user_string(static_cast<int>(family))));
    return false;
}

// Resident memory of the process, for the "after elaboration" note.
size_t current_memory_in_use() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

bool VESK_RTL_STAGE::IMPL::elaborate(TARN_PARTITION* partition_p) {
    VESK_ASSERT(partition_p);
    TARN_PARTITION& partition = *partition_p;
    ELAB_CALL c{*this, partition, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, {}};
    LINK_GUARD link_guard(c);
    const bool is_top = partition.is_top();
    auto& undefined = vesk_undefined_entities(this);

    // Steps 1-3.
    if (is_top) {
        vesk_debug_msg(2, "Calling before_elaboration agents...");
        notify_before_elaboration();
        delete_generated_ip_dir(gen_get_project_dir_path());
        undefined.clear();
    }
    notify_before_elaborate_partition(partition);

    // Step 4.
    c.flat = m_tarn ? vesk_asgn_get_flat_namespace(*m_tarn) : nullptr;
    c.part_iname = partition.get_root_iname();
    if (is_top) {
        ensure_top_component(c.flat, c.part_iname);
        place_project_assignments_once(c.flat);
    }
    c.component = get_sgate_component_for_partition(&partition);
    c.entity = c.part_iname && c.part_iname->get_source_component() ? get_entity(c.part_iname, c.component) : nullptr;

    // Step 5.
    if (!vesk_suppress_debug_messages() && c.part_iname) {
        std::string text = "Elaborating instance \"" + c.part_iname->get_short_hpath() + "\"";
        if (c.entity) {
            text += " of design \"" + c.entity->get_name() + "\" from file ";
            if (BASEX_SRC_FILE* f = c.entity->get_file()) text += f->get_filename();
        }
        vesk_debug_msg(2, "%s", text.c_str());
    }

    // Steps 6-7.
    check_entity(c);
    check_new_component_entity(c);
    std::vector<BASEX_ENTITY*> secondary_tops;
    if (c.result && is_top) c.result = collect_secondary_top_entities(*this, c.flat, secondary_tops);

    VESK_ELAB_INFO info;
    bool returned_early = false;
    if (!c.entity || c.entity->get_type() == BASEX_DESIGN_UNIT_UNKNOWN) {
        // Step 9.
        report_undefined(c);
    } else if (!c.result) {
        // A failed pre-compiled load or a missing secondary top-level entity
        // has its own error; the entity itself exists, so it is not reported
        // as undefined.
    } else {
        // Steps 10-13.
        choose_namespace(c);
        check_top_entity_name(c);
        link_namespace(c);
        std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> assignments(VESK_ASSIGNMENT_PROCESSOR::create(*m_tarn));
        TARN_PARTITION* parent = is_top ? nullptr : partition.get_parent();
        bool parent_pre = parent && get_partition_state(parent) == PARTITION_STATE::PRECOMPILED;
        c.result = assignments->import_entity_assignments_from_flat_block(
                       partition, c.elab_root, true, is_top,
                       get_partition_state(&partition) == PARTITION_STATE::PRECOMPILED, parent_pre) &&
                   c.result;
        // Step 14.
        c.result = check_tile_ip_instance(c.flat, c.elab_root, c.part_iname, c.entity) && c.result;
        // Step 15: the component's parameters become assignments of the
        // instance; the front end gets them after the LPM_HINT pairs joined.
        if (!is_top) {
            TARN_PARTITION* parent_partition = partition.get_parent();
            HDB_INSTANCE_NAME* parent_root = parent_partition ? parent_partition->get_root_iname() : nullptr;
            c.parent_entity = parent_root && parent_root->get_source_component()
                                  ? get_entity(parent_root, get_sgate_component_for_partition(parent_partition))
                                  : nullptr;
            if (!c.parent_entity) VESK_INTERNAL_ERROR("parent_entity != nullptr");
            if (!c.component) VESK_INTERNAL_ERROR("component != nullptr");
            std::vector<std::string> before;
            for (const CDB_SGATE_COMP_PARAM_ENTRY& p : c.component->parameters()) before.push_back(p.name);
            c.result = SYNTH::VESK::register_component_parameters(c.component, c.elab_root) && c.result;
            for (const CDB_SGATE_COMP_PARAM_ENTRY& p : c.component->parameters()) {
                info.instance_parameters.emplace_back(p.name, p.value);
                if (std::find(before.begin(), before.end(), p.name) == before.end())
                    info.hint_parameters.push_back(p.name);
            }
            // Step 16 (no template netlists on this platform: generic netlists are not cloned).
            if (c.entity->get_type() != BASEX_DESIGN_UNIT_LOMB) c.result = generate_instance_ip(*this, c) && c.result;
        }
        // The project's parameter settings give the top entity its values;
        // an RTL parameter setting wins over a default parameter.
        if (is_top && c.flat) {
            std::map<std::string, std::string> values;
            for (int pass = 0; pass < 2; ++pass)
                for (const auto& a : c.flat->get_global_section()->all_assignments()) {
                    const HDB_CREATE_ASGN_INFO& ai = a->info();
                    if (!ai.is_parameter || ai.parameter_name.empty() || !ai.target.empty() || !ai.entity.empty())
                        continue;
                    const bool is_default = ai.variable == ACF_VARIABLE_TYPE_PARAMETER &&
                                            ai.section_kind == ACF_SECTION_TYPE_ENTITY;
                    const bool is_rtl = ai.variable == ACF_VARIABLE_TYPE_RTL_PARAMETER;
                    if ((pass == 0 && is_default) || (pass == 1 && is_rtl)) values[ai.parameter_name] = ai.value;
                }
            for (const auto& [name, value] : values) {
                info.instance_parameters.emplace_back(name, value);
                info.setting_parameters.push_back(name);
            }
        }
        // Step 17.
        if (is_top) {
            if (cfg_is_on("vesk_import_globals_into_top", false) &&
                !assignments->import_globals_into_partition(partition))
                VESK_INTERNAL_ERROR("imported_globals_into_top");
            if (cfg_is_on("vesk_import_wildcard_location_assignments_into_top", true))
                assignments->import_location_assignments_width_wildcards(partition);
            if (!is_processing_new_components()) assignments->capture_invalid_design_source(partition);
        }
        // Step 18: the names with their imported assignments, before elaboration.
        if (cfg_is_on("vesk_dump_hdb", false)) {
            if (is_top && c.flat) write_text_file("flat_names_pre_elab.hdb", c.flat->debug_dump());
            write_text_file(partition.get_name() + "_pre_elab.hdb", c.elab_root->get_namespace()->debug_dump());
        }
        // Step 19.
        VESK_LEGACY_COMPILER_INTERFACE legacy(c.elab_root->get_namespace(), true);
        info.entity = c.entity;
        info.root = c.elab_root;
        info.component = c.component;
        info.is_top_entity = is_top;
        info.processing_non_user_hier = is_processing_new_components();
        info.partition_instances = partition_instances_below(c.flat, c.part_iname);
        TARN_PARTITION* top_partition = m_tarn ? m_tarn->get_top_partition() : nullptr;
        info.flow_state = top_partition ? static_cast<int>(get_partition_state(top_partition)) : 0;
        if (!is_top) {
            info.parent_component = get_sgate_component_for_partition(partition.get_parent());
            info.parent_entity = c.parent_entity;
            if (c.parent_entity)
                info.parent_language = c.parent_entity->get_type() == BASEX_DESIGN_UNIT_VHDL      ? 1
                                       : c.parent_entity->get_type() == BASEX_DESIGN_UNIT_VERILOG ? 2
                                                                                                  : 0;
        }

        // Step 20.
        if (c.result) {
            int kind = c.entity->get_type();
            if (kind == BASEX_DESIGN_UNIT_VHDL || kind == BASEX_DESIGN_UNIT_VERILOG) {
                c.result =
                    vesk_elaborate_verific_partition(*this, &partition, c.entity, info, secondary_tops) && c.result;
            } else if (m_quick_elab) {
                vesk_debug_msg(2, "Skipping %s entity %s for quick elab",
                               kind == BASEX_DESIGN_UNIT_LOMB ? "LOMB" : "TDF/BDF", c.entity->get_name().c_str());
                if (m_quick_elab_tile_ip) vesk_create_empty_ip_instance_output();
            } else if (kind == BASEX_DESIGN_UNIT_LOMB) {
                c.result = elaborate_precompiled_entity(c) && c.result;
            } else {
                c.result = elaborate_generic_entity(*this, c) && c.result;
            }
        }
        for (VESK_UNDEFINED_ENTITY_INFO& u : info.undefined)
            undefined.push_back(std::make_unique<VESK_UNDEFINED_ENTITY_INFO>(u));

        // Step 21.
        if (m_quick_elab || m_lint) {
            returned_early = true;
        } else if (c.result) {
            c.result = vesk_post_process_elaborated_entity(*this, partition, c.entity, c.elab_root, info) && c.result;
        }
    }
    if (returned_early) return c.result;

    // Step 23: the child's netlist is bound to the component that stands for
    // it in the parent.
    if (c.result && c.component && c.entity && c.entity->get_type() != BASEX_DESIGN_UNIT_LOMB) {
        CDB_SGATE_LOMB_MODEL* model = get_sgate_model_for_partition(&partition);
        if (!model) VESK_INTERNAL_ERROR("sgate_model != nullptr");
        CDB_SGATE_COMPONENT* bound = c.component;
        bool bind_ok = true;
        bind_child_netlist_to_component(model->get_sgate_hierarchy(), bound, c.entity, c.parent_entity, bind_ok);
        if (bound != c.component) set_sgate_component_for_partition(&partition, bound);
        c.result = bind_ok && c.result;
    }

    // Step 24.
    c.result = notify_after_elaborate_partition(partition) && c.result;

    // Step 25.
    if (!c.result) {
        if (is_top) {
            post_owned(VESK_MSG::EVESK_TOP_HIER_ELABORATION_FAILURE());
        } else {
            MSG_POST* msg = VESK_MSG::EVESK_USER_HIER_ELABORATION_FAILURE(
                c.part_iname ? c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR) : partition.get_name());
            add_node_location(msg, c.component);
            post_owned(msg);
        }
        set_partition_state(&partition, PARTITION_STATE::NONE);
    }

    // Step 26.
    if (is_top) {
        notify_after_elaboration();
        c.result = check_pr_partitions(c.flat, m_family_enum) && c.result;
        SYNTH::VESK::create_undefined_entities_report(undefined);
        undefined.clear();
        if (!m_quick_elab && !get_all_ip_hpaths_collected_flag()) add_ip_hpaths(get_ip_hpaths_of_partition(partition));
        vesk_debug_msg(2, "after elaboration: %zu bytes of memory in use", current_memory_in_use());
    }
    return c.result;
}

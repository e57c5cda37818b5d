// Post-processing of an elaborated entity: the steps between the front
// end's raw netlist and the partition's stored "sgate_netlist" model.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "engines/engines.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "analysis/vesk_analysis_internal.h"
#include "asgn/vesk_assignment_processor.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_legality.h"
#include "elab/vesk_elab_post_steps.h"
#include "elab/vesk_elab_state_machines.h"
#include "elab/vesk_elab_support.h"
#include "elab/vesk_elab_unconnected_outputs.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_wysiwyg_mapper.h"
#include "passes/vesk_sgate_processing.h"
#include "stage/vesk_msg.h"
#include "asgn/vesk_name_processor.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "asgn/vesk_source_level_assignments.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_plexun.h"

namespace {

bool dumps_on() {
    static const CFG_CACHED<bool> on([] { return
        cfg_is_on("vesk_dump_post_process_elaborated_entity", false) || cfg_is_on("vesk_mega_dump", false); });
    return on;
}

void dump(CDB_SGATE_HIERARCHY* h, const char* label) {
    if (dumps_on()) vdump_sgate_netlist(h, h->get_netlist(), label);
}

bool is_output_pin(const CDB_SGATE_NODE* n) {
    return n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && static_cast<const CDB_SGATE_IO*>(n)->is_output();
}

// CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL of a pin: the enumerated value, given
// by number or by name; warnings when the project says nothing.
int message_level(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE* flat) {
    HDB_OPTION* o = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL);
    // A project-wide setting stays in the flat namespace.
    if (!o && flat) o = HDB_OPTION::get_global_option(flat, ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL);
    if (!o) return MSG_LEVEL_WARNING;
    return vesk_output_port_message_level(o->get_value_str());
}

}  // namespace

int vesk_output_port_message_level(const std::string& value) {
    const std::string v = gen_toupper(value);
    static const std::map<std::string, int> names = {
        {"3", MSG_LEVEL_DEBUG},             {"DEBUG", MSG_LEVEL_DEBUG},
        {"141", MSG_LEVEL_WARNING_IF_USED}, {"WARNING_IF_USED", MSG_LEVEL_WARNING_IF_USED},
        {"142", MSG_LEVEL_WARNING},         {"WARNING", MSG_LEVEL_WARNING},
        {"143", MSG_LEVEL_ERROR_IF_USED},   {"ERROR_IF_USED", MSG_LEVEL_ERROR_IF_USED},
        {"144", MSG_LEVEL_ERROR},           {"ERROR", MSG_LEVEL_ERROR}};
    auto it = names.find(v);
    if (it != names.end()) return it->second;
    MSG_W msg;
    msg.fill("Value \"%1!s!\" of CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL is not known; using WARNING/WVESK_ELAB", v);
    msg.post();
    return MSG_LEVEL_WARNING;
}

namespace {

// The component's port entry of the pin has nothing attached outside.
bool unused_outside(CDB_SGATE_NODE* component, HDB_INSTANCE_NAME* pin) {
    if (!component || component->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return false;
    auto* comp = static_cast<CDB_SGATE_COMPONENT*>(component);
    std::string name(pin->name());
    for (const CDB_SGATE_COMP_PORT_ENTRY& e : comp->port_entries())
        if (e.get_name() == name) return e.get_oterm() && !e.get_oterm()->has_fanout();
    return false;
}

}  // namespace

bool vesk_report_unconnected_output_ports(const std::string& entity_name, CDB_SGATE_NODE* component,
                                          CDB_SGATE_HIERARCHY* hierarchy, const std::vector<CDB_SGATE_NODE*>& pins,
                                          HDB_NAMESPACE* flat) {
    std::unordered_set<const CDB_SGATE_NODE*> in_set(pins.begin(), pins.end());
    std::vector<VESK_UNCONNECTED_PIN> errors;
    std::vector<VESK_UNCONNECTED_PIN> warnings;
    for (CDB_SGATE_NODE* n : hierarchy->get_netlist()->nodes()) {
        if (!is_output_pin(n) || !in_set.count(n)) continue;
        HDB_INSTANCE_NAME* iname = n->get_instance_name();
        if (!iname) VESK_INTERNAL_ERROR("iname");
        bool used = !unused_outside(component, iname);
        bool vcc = !n->get_iterm(0)->is_gnd();
        switch (message_level(iname, flat)) {
        case MSG_LEVEL_DEBUG:
            vesk_debug_msg(2, "Output port \"%s\" in entity \"%s\" is not connected and will be connected to \"%s\" ",
                           n->get_string_name().c_str(), entity_name.c_str(), vcc ? "vcc" : "gnd");
            break;
        case MSG_LEVEL_WARNING_IF_USED:
            if (used) warnings.push_back({iname, vcc});
            break;
        case MSG_LEVEL_WARNING: warnings.push_back({iname, vcc}); break;
        case MSG_LEVEL_ERROR_IF_USED:
            if (used) errors.push_back({iname, vcc});
            break;
        default: errors.push_back({iname, vcc}); break;
        }
    }
    const auto* comp = component && component->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM
                           ? static_cast<const CDB_SGATE_COMPONENT*>(component)
                           : nullptr;
    vesk_post_unconnected_output_port_messages(entity_name, errors, true, comp);
    vesk_post_unconnected_output_port_messages(entity_name, warnings, false, comp);
    return errors.empty();
}

void vesk_create_partition_on_component(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname, CDB_SGATE_NODE* node) {
    if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM || !iname) return;
    vesk_create_partition_on_instance(impl, iname, node->get_instance_name(), (node->get_flag_byte() & 1) != 0);
}

void vesk_create_partition_on_instance(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname,
                                       HDB_INSTANCE_NAME* node_iname, bool user_made) {
    if (!iname) return;
    HDB_OPTION* o_i = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION);
    HDB_OPTION* o_c = node_iname ? HDB_OPTION::get_option(node_iname, ACF_VARIABLE_TYPE_PARTITION) : nullptr;
    std::string name;
    if (o_i) {
        name = o_i->get_value_str();
        // The component's own instance name joins the instance's partition.
        if (!o_c && node_iname && !vesk_add_partition_assignment(node_iname, name)) VESK_INTERNAL_ERROR("option");
    } else {
        if (o_c) {
            name = o_c->get_value_str();
        } else {
            HDB_SOURCE_COMPONENT* sc = iname->get_source_component();
            if (!sc) VESK_INTERNAL_ERROR("sc");
            name = vesk_partition_name_for_component(sc->get_name(),
                                                     iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR));
        }
        HDB_ASSIGNMENT* a = vesk_add_partition_assignment(iname, name);
        if (!a) VESK_INTERNAL_ERROR("option");
        if (!user_made) a->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    }
    // The partition made from the instance's options.
    TARN_DESIGN* design = impl.get_current_design();
    if (design->get_partition_by_iname(iname)) return;
    TARN_PARTITION* parent = nullptr;
    for (HDB_INSTANCE_NAME* p = iname->get_parent(); p && !parent; p = p->get_parent())
        parent = design->get_partition_by_iname(p);
    if (!parent) parent = design->get_top_partition();
    TARN_PARTITION* created = design->create_partition(parent, name, iname);
    if (!created) {
        vesk_post(VESK_MSG::EVESK_ELAB_PARTITION_NAME_TAKEN(name, iname->get_short_hpath()));
        return;
    }
    created->set_user_partition(o_i != nullptr && !o_i->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE));
    impl.notify_after_create_partition(*created);
}

namespace {

// The component's entity is a plexun to skip: by its instance name's source
// component, else by the node's name up to the first ':'.
bool skipped_plexun(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* master, const CDB_SGATE_NODE* node) {
    HDB_SOURCE_COMPONENT* source = master->get_source_component();
    std::string entity_name = source ? source->get_name() : std::string();
    if (entity_name.empty()) {
        entity_name = node->get_string_name();
        // An escaped identifier names no entity of a library.
        if (!entity_name.empty() && entity_name[0] == '\\') return false;
        entity_name = entity_name.substr(0, entity_name.find(':'));
    }
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    const bool before_uniquify = impl.get_partition_state(top) < VESK_RTL_STAGE::PARTITION_STATE::UNIQUIFIED;
    return sutil_skip_plexun(entity_name, before_uniquify, false);
}

// The entity of the partition that owns the partition root.
BASEX_ENTITY* parent_partition_entity(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* partition_root) {
    TARN_PARTITION* parent = impl.get_current_design()->get_partition_by_iname(partition_root);
    HDB_INSTANCE_NAME* root = parent ? parent->get_root_iname() : nullptr;
    if (!root || !root->get_source_component()) return nullptr;
    return vesk_get_entity(impl, root, impl.get_sgate_component_for_partition(parent));
}

}  // namespace

HDB_INSTANCE_NAME* vesk_create_instance_name_for_node(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* partition_root,
                                                      HDB_INSTANCE_NAME* block_root, CDB_SGATE_NODE* node,
                                                      bool& error) {
    std::shared_ptr<VESK_NAME_PROCESSOR> np = impl.get_name_processor();
    VESK_ASSERT(np != nullptr);
    // Components made from stored atoms keep the names they came with.
    if (!(node->get_flags() & CDB_NODE_FLAG_FROM_STORED_ATOMS)) {
        bool clash = false;
        if (!np->create_instance_name(node, clash)) {
            vesk_post(clash ? VESK_MSG::EVESK_INSTANCE_NAME_ALREADY_IN_USE(node->get_string_name())
                            : VESK_MSG::EVESK_INVALID_NAME(node->get_string_name()));
            error = true;
            return nullptr;
        }
    }
    HDB_INSTANCE_NAME* master = node->get_instance_name();
    if (!master) VESK_INTERNAL_ERROR("master_iname");
    if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return nullptr;
    auto* comp = static_cast<CDB_SGATE_COMPONENT*>(node);
    if (!comp->get_library_name().empty())
        master->get_namespace()->set_iname_library(master, comp->get_library_name());
    HDB_INSTANCE_NAME* occurrence = np->create_occurrence_instance_name(partition_root, block_root, master);
    if (!occurrence) VESK_INTERNAL_ERROR("occurence_iname");
    if (!comp->get_library_name().empty())
        occurrence->get_namespace()->set_iname_library(occurrence, comp->get_library_name());
    // Instances the project names as partitions become child partitions;
    // other components (black boxes) stay components of this netlist, and so
    // do plexuns, whose init_file is then the parent's to resolve. Only the
    // occurrence's own partition assignment counts: one inherited from an
    // enclosing instance names the partition the component already lies in.
    if (skipped_plexun(impl, master, node)) {
        BASEX_ENTITY* parent_entity = parent_partition_entity(impl, partition_root);
        if (!parent_entity) VESK_INTERNAL_ERROR("parent_entity");
        vesk_add_init_file_assignment(node);
        vesk_resolve_init_file_parameter(node->get_instance_name(), parent_entity);
        vesk_debug_msg(3, "Skipped Component %s. Skip making partition", node->get_string_hpath().c_str());
    } else if (HDB_OPTION::get_option(occurrence, ACF_VARIABLE_TYPE_PARTITION, true, 0)) {
        vesk_create_partition_on_component(impl, occurrence, node);
    } else {
        vesk_debug_msg(3, "Skipped Component %s. Skip making partition", node->get_string_hpath().c_str());
    }
    TARN_PARTITION* owner = impl.get_current_design()->get_partition_by_iname(occurrence);
    if (owner) impl.set_sgate_component_for_partition(owner, comp);
    static const CFG_CACHED_SWITCH all_component_oterms("vesk_create_names_for_all_component_oterms", false);
    if (owner && owner->is_user_partition() && !all_component_oterms) np->create_component_oterm_names(node);
    return occurrence;
}

namespace {

// One post-processing of an elaborated entity: the block and its netlist.
struct POST_CALL {
    VESK_RTL_STAGE::IMPL& impl;
    TARN_PARTITION& partition;
    BASEX_ENTITY* entity;
    HDB_INSTANCE_NAME* block_root;
    VESK_ELAB_INFO& info;
    CDB_SGATE_HIERARCHY* hier;
};

HDB_NAMESPACE* flat_namespace(const POST_CALL& p) {
    return vesk_asgn_get_flat_namespace(*p.impl.get_current_design());
}

// The protection marks of the block, from its sources.
void mark_protected_block(const POST_CALL& p) {
    vesk_propagate_encryption_flags(p.hier, p.entity, p.partition);
    vesk_mark_module_encrypted(static_cast<DDM_MODULE*>(p.hier->get_ddm_module()), p.hier->get_instance_name());
}

// The netlist belongs to the block. Regression tests see the settings the
// front end found, as it found them.
void take_netlist_into_block(const POST_CALL& p) {
    p.hier->set_hierarchy_pointers();
    p.hier->set_namespace(p.block_root->get_namespace());
    vesk_dump_basex_assignments_for_regtests(p.info);
    dump(p.hier, "before_elaboration_post_processing");
}

// State-machine controls get buffers of their own.
void buffer_state_machine_controls(const POST_CALL& p) {
    if (!vesk_state_machine_processing_enabled(p.block_root->get_namespace(), flat_namespace(p))) return;
    GEN_PROFILER fsm_scope(VESK_COMPONENT_TAG, "state_machine_processing", 0);
    vesk_buffer_state_machine_controls(p.hier, p.hier->get_netlist());
    dump(p.hier, "after_armor_smeks");
}

// User-instantiated device cells become cell nodes (a pre-compiled
// partition keeps its netlist as it is).
bool map_wysiwyg_cells(const POST_CALL& p) {
    VESK_WYSIWYG_MAPPER* mapper = p.impl.get_wysiwyg_mapper();
    if (!mapper || p.impl.get_partition_state(&p.partition) == VESK_RTL_STAGE::PARTITION_STATE::PRECOMPILED)
        return true;
    return mapper->map_wysiwygs(p.hier, nullptr, flat_namespace(p), false);
}

void remove_flagged_nodes(const POST_CALL& p) {
    p.hier->get_netlist()->delete_flagged_nodes();
    dump(p.hier, "after_wysiwyg_mapping");
}

// Instances of HDL primitives become the nodes they stand for (the
// replaced components are marked for deletion); false when any error was
// counted. The I/O settings written as parameters of I/O primitives join
// the entity's source-level assignments, which the assignment step turns
// into assignments on the primitives' instances and the source-assignment
// panel lists.
bool map_primitives(const POST_CALL& p) {
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    VESK_PRIMITIVE_ASSIGNMENT_LIST assignments;
    VESK_PRIMITIVE_MAPPER_CONTEXT context;
    context.sgates = p.hier;
    context.family = static_cast<DEV_FAMILY_ENUM>(p.impl.get_family());
    context.assignment_list = &assignments;
    context.string_table = p.impl.get_string_table();
    context.source_entity = p.entity;
    context.flat_namespace = flat_namespace(p);
    context.mark_new_nodes = !p.impl.is_processing_new_components();
    const bool mapped = flow->map_primitives(context);
    for (const VESK_PRIMITIVE_ASSIGNMENT& a : assignments)
        p.info.register_assignment(std::nullopt, std::nullopt, a.target, a.variable, a.value, nullptr);
    return mapped;
}

// User-instantiated device cells must exist in the device family.
bool check_family_legality(const POST_CALL& p, VESK_SGATE_NETLIST_PROCESSOR& processor) {
    p.hier->get_netlist()->delete_flagged_nodes();
    dump(p.hier, "after_primitive_mapping");
    return processor.check_wysiwyg_family_legality(p.impl.get_family(), p.impl.is_processing_new_components());
}

// The initial scrub: trivial wires and tri-state structures go, unconnected
// inputs get their defaults, and the output pins left undriven are returned
// in netlist order (a pre-compiled entity's netlist is left as it is).
std::vector<CDB_SGATE_NODE*> scrub_netlist(const POST_CALL& p, VESK_SGATE_NETLIST_PROCESSOR& processor) {
    VESK_SGATE_NODE_SET undriven;
    if (p.entity->get_type() != BASEX_DESIGN_UNIT_LOMB) {
        VESK_SGATE_SEQUENCE_ARGS args;
        args.entity_kind = static_cast<uint32_t>(p.entity->get_type());
        args.collector = &undriven;
        vesk_run_sgate_sequence(processor, VESK_SGATE_SEQUENCE::INITIAL_SCRUB, args);
    }
    dump(p.hier, "after_initial_scrub");
    std::vector<CDB_SGATE_NODE*> pins;
    for (CDB_SGATE_NODE* n : p.hier->get_netlist()->nodes())
        if (n && undriven.count(n)) pins.push_back(n);
    return pins;
}

bool single_hier_stats_on() {
    static const CFG_CACHED_SWITCH on("vesk_dump_single_hier_stats", false);
    return on;
}

// The RTL optimisation library's processing of the elaborated netlist
// before it is named: after extraction, and on the single hierarchy of a
// netlist of the HDL parser; other netlists are only counted on request.
// The device cells keep the names the mapper gave them: this processing
// renames nothing, and the naming step cannot make again the name of a
// cell that sits in a hierarchy below the block (it takes one level).
void process_single_hierarchy(const POST_CALL& p) {
    RTL_ROOT rtl;
    rtl.post_extraction_processing(p.hier);
    const int type = p.entity->get_type();
    if (type == BASEX_DESIGN_UNIT_VHDL || type == BASEX_DESIGN_UNIT_VERILOG) {
        rtl.process_sgate_netlist_single_hier(p.impl.get_stage()->get_compiler_facade(), p.hier, &p.info);
        return;
    }
    if (!single_hier_stats_on()) return;
    HDB_INSTANCE_NAME* iname = p.hier->get_instance_name();
    vesk_debug_msg(2, "Stats for hierarchy %s", iname ? iname->get_short_hpath().c_str() : "");
    SUTIL_STATS::report_on_netlist(p.hier->get_netlist(), -1, "SINGLE_HIER", false);
}

// Nodes already carry the names the front end made; components get their
// occurrence names and child partitions. False when a name cannot be made.
bool create_node_names(const POST_CALL& p) {
    bool naming_error = false;
    for (CDB_SGATE_NODE* n : p.hier->get_netlist()->nodes()) {
        if (!n) continue;
        n->set_hierarchy(p.hier);
        bool error = false;
        vesk_create_instance_name_for_node(p.impl, p.partition.get_root_iname(), p.block_root, n, error);
        naming_error = naming_error || error;
    }
    return !naming_error;
}

// The state machines' names, the names' flags, group types and limits.
void complete_names(const POST_CALL& p) {
    if (std::shared_ptr<VESK_NAME_PROCESSOR> np = p.impl.get_name_processor()) {
        for (auto& machine : p.hier->get_machines())
            if (!np->create_names(machine.get(), p.hier)) VESK_INTERNAL_ERROR("m_name_processor->create_names(machine)");
        np->update_name_flags_post_extraction(p.hier, p.partition.is_top());
    }
    check_and_correct_group_name_types(p.block_root);
    check_instance_name_limits(p.hier);
    if (dumps_on() || cfg_is_on("vesk_dump_after_names_creation", false))
        vdump_sgate_netlist(p.hier, p.hier->get_netlist(), "after_name_creation");
}

// Assignments of the elaborated names: the project's, then those the front
// end found in the sources (group records made on the way join the list).
void import_name_assignments(const POST_CALL& p) {
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> assignments(
        VESK_ASSIGNMENT_PROCESSOR::create(*p.impl.get_current_design()));
    assignments->import_entity_assignments_from_flat_block(p.partition, p.block_root, false, p.partition.is_top(),
                                                            false, false);
    VESK_SOURCE_ASGN_LIST records = vesk_source_records_of(p.info);
    VESK_REGISTER_SOURCE_ASSIGNMENT add_record = [&records](VESK_SOURCE_ASGN_RECORD r) {
        records.push_back(std::move(r));
    };
    vesk_process_source_level_assignments(p.partition, p.block_root, records, &add_record, p.impl.clone_netlists());
    if (cfg_is_on("vesk_double_check_mif", false)) vesk_copy_mif_assignments_to_flat(flat_namespace(p), p.block_root);
}

// The parameter values of the hierarchies elaborated into the netlist, on
// their instance names (read by the parameter panels and reports).
void record_hierarchy_parameters(const POST_CALL& p) {
    for (const auto& [path, parameters] : p.info.hierarchy_parameters) {
        HDB_INSTANCE_NAME* iname =
            path.empty() ? p.block_root : p.block_root->find_in_descendants(path, false, HDB_SCOPE_LOCAL);
        if (iname) SYNTH::VESK::register_hierarchy_parameters(iname, parameters);
    }
}

// Messages for the undriven outputs; false when one is at an error level.
bool report_undriven_outputs(const POST_CALL& p, const std::vector<CDB_SGATE_NODE*>& unconnected) {
    if (unconnected.empty()) return true;
    return vesk_report_unconnected_output_ports(p.entity->get_name(), p.info.component, p.hier, unconnected,
                                                flat_namespace(p));
}

// The netlist becomes the partition's stored model, and the partition's
// state SOURCE (a pre-compiled partition keeps its state).
void store_netlist_model(const POST_CALL& p) {
    auto model = std::make_unique<CDB_SGATE_LOMB_MODEL>(p.info.hierarchy.release());
    p.impl.set_sgate_model_for_partition(&p.partition, model.get());
    if (p.info.component) p.impl.set_sgate_component_for_partition(&p.partition, p.info.component);
    p.partition.get_state().add("sgate_netlist", std::move(model));
    if (p.impl.get_partition_state(&p.partition) != VESK_RTL_STAGE::PARTITION_STATE::PRECOMPILED)
        p.impl.set_partition_state(&p.partition, VESK_RTL_STAGE::PARTITION_STATE::SOURCE);
}

// The report panels of the entity, written whether or not its steps
// succeeded; the encrypted-file checks come first.
void write_report_panels(const POST_CALL& p) {
    VESK_RTL_STAGE::IMPL& impl = p.impl;
    vesk_check_encrypted_files(impl, p.partition, p.entity, impl.report_parameters());
    if (impl.report_parameters())
        SYNTH::VESK::create_parameter_report(&p.partition, p.entity, p.info.parent_entity, p.block_root,
                                             impl.is_processing_new_components(), impl.report_parameters_ascii());
    if (!impl.report_source_assignments()) return;
    SYNTH::VESK::create_source_assignment_report(&p.partition, p.entity, p.block_root, &p.info,
                                                 impl.report_source_assignments_ascii());
    SYNTH::VESK::create_ignored_assignment_report(&p.partition, p.entity, p.block_root, &p.info,
                                                  impl.report_source_assignments_ascii());
}

// The steps from the front end's raw netlist to a named netlist with its
// assignments; false at the first step that fails the entity.
bool process_netlist(const POST_CALL& p) {
    mark_protected_block(p);
    take_netlist_into_block(p);
    vesk_process_global_boundary_pins(p.hier->get_netlist(), [&p](const std::string& name, CDB_SGATE_IO* pin) {
        vesk_register_global_pin(p.impl, name, pin, p.partition);
    });
    buffer_state_machine_controls(p);
    if (!map_wysiwyg_cells(p)) return false;
    // User-instantiated cells must be legal before anything maps them.
    if (!vesk_check_legality_elaborated_entity(p.hier)) return false;
    remove_flagged_nodes(p);
    if (!map_primitives(p)) return false;
    VESK_SGATE_NETLIST_PROCESSOR processor(p.hier);
    if (!check_family_legality(p, processor)) return false;
    const std::vector<CDB_SGATE_NODE*> unconnected = scrub_netlist(p, processor);
    process_single_hierarchy(p);
    if (!create_node_names(p)) return false;
    complete_names(p);
    import_name_assignments(p);
    record_hierarchy_parameters(p);
    return report_undriven_outputs(p, unconnected);
}

}  // namespace

bool vesk_post_process_elaborated_entity(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                         HDB_INSTANCE_NAME* block_root, VESK_ELAB_INFO& info) {
    if (!block_root->get_namespace()) VESK_INTERNAL_ERROR("block_root->get_namespace() != nullptr");
    CDB_SGATE_HIERARCHY* hier = info.hierarchy.get();
    if (!hier) VESK_INTERNAL_ERROR("sgate_hier");
    const POST_CALL p{impl, partition, entity, block_root, info, hier};
    const bool result = process_netlist(p);
    if (result) store_netlist_model(p);
    write_report_panels(p);
    return result;
}

int vesk_project_output_port_message_level(HDB_NAMESPACE* flat) { return message_level(nullptr, flat); }

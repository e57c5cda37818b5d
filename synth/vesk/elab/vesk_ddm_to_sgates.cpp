// Design-interface mode: the gate netlists that the model-to-gate converter
// made from the design model get the treatment an elaborated entity gets
// (state-machine buffers, WYSIWYG and primitive mapping, the initial scrub,
// the RTL processing, name checks), then the design is post-uniquified and
// saved under a snapshot.
#include "elab/vesk_ddm_to_sgates.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "acf/acf.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "ddm/ddm.h"
#include "ddmunf/ddmunf.h"
#include "gen/gen.h"
#include "gtn/gtn_asgn.h"
#include "crep/crep.h"
#include "dev/dev.h"
#include "engines/engines.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "vdump/vdump.h"
#include "vesk_exe_interface.h"
#include "asgn/vesk_assignment_processor.h"
#include "asgn/vesk_name_processor.h"
#include "asgn/vesk_source_level_assignments.h"
#include "elab/vesk_elab_legality.h"
#include "elab/vesk_elab_state_machines.h"
#include "elab/vesk_elab_support.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_wysiwyg_mapper.h"
#include "partition/vesk_uniquify.h"
#include "partition/vesk_save.h"
#include "passes/vesk_removed_registers.h"
#include "passes/vesk_sgate_processing.h"
#include "presyn/vesk_cdb_constraints.h"
#include "presyn/vesk_post_uniquify.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_sasic.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// The switch object is a function-local static, built on the first call and reused by the later
// ones.
bool dumps_on() {
    static const CFG_CACHED_SWITCH on("vesk_mega_dump", false);
    return on;
}

void dump(CDB_SGATE_HIERARCHY* h, const char* label) {
    if (dumps_on()) vdump_sgate_netlist(h, h->get_netlist(), label);
}

// Every node of the netlist belongs to the hierarchy.
void attach_nodes_to_hierarchy(CDB_SGATE_HIERARCHY* h) {
    // The node list can hold null slots, here and in the name check below, so each entry is tested
    // before use.
    for (CDB_SGATE_NODE* n : h->get_netlist()->nodes())
        if (n) n->set_hierarchy(h);
}

// The I/O settings that the design model's elaboration recorded on the
// instances of I/O buffers, as source-level assignments of the top
// partition: one per hierarchy path of the module holding the instance.
void add_model_io_settings(VESK_RTL_STAGE::IMPL& impl, const TARN_PARTITION& partition,
                           VESK_SOURCE_ASGN_LIST& records) {
    // Only the top partition gets a database here. The paths start from the design's top, so
    // handing them to other partitions as well would repeat the same settings.
    DDM_DB* db = partition.is_top() ? impl.get_dms_design().get_ddm_db() : nullptr;
    if (!db) return;
    for (const GTN_ASGN_MANAGER::SOURCE_ASSIGNMENT& a : GTN_ASGN_MANAGER::get().get_source_assignments(db)) {
        // Without a module there is no hierarchy path to build the target from.
        if (!a.module) continue;
        DDM_UNFOLDING_UTIL(db).foreach_unfolded_instance(
            a.module, [&](const DDM_UNFOLDING_PATH& path) {
                VESK_SOURCE_ASGN_RECORD r;
                const std::string above = ddm_unfolding_path_get_name(path);
                // A module at u1|u2 holding the instance buf gives "u1|u2|buf", and an empty path
                // gives just "buf". A module unfolded at two places produces two records.
                r.to = above.empty() ? a.instance_name : above + "|" + a.instance_name;
                r.variable = a.variable;
                r.value = a.value;
                records.push_back(std::move(r));
                return true;
            });
    }
}

// The design-model primitives met in the netlist become their gate nodes;
// the I/O settings the mapping records (and those the model's elaboration
// recorded) become source-level assignments of the partition whatever the
// mapping's result.
bool map_primitives(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* h,
                    HDB_NAMESPACE* flat) {
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    VESK_PRIMITIVE_ASSIGNMENT_LIST assignments;
    VESK_PRIMITIVE_MAPPER_CONTEXT context;
    context.sgates = h;
    context.family = static_cast<DEV_FAMILY_ENUM>(impl.get_family());
    // The mapper writes its settings into this local list, so the list is read only after
    // map_primitives has returned.
    context.assignment_list = &assignments;
    context.string_table = impl.get_string_table();
    context.flat_namespace = flat;
    context.mark_new_nodes = !impl.is_processing_new_components();
    context.from_design_model = true;
    // The result is kept and not acted on at once, because the recorded settings still have to be
    // processed when the mapping fails.
    const bool mapped = flow->map_primitives(context);
    VESK_SOURCE_ASGN_LIST records;
    for (const VESK_PRIMITIVE_ASSIGNMENT& a : assignments) {
        VESK_SOURCE_ASGN_RECORD r;
        r.to = a.target;
        r.variable = a.variable;
        r.value = a.value;
        records.push_back(std::move(r));
    }
    add_model_io_settings(impl, partition, records);
    vesk_process_source_level_assignments(partition, h->get_instance_name(), records, nullptr);
    return mapped;
}

// The initial scrub, the RTL processing and the checks of the netlist.
bool scrub_and_check(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* h,
                     VESK_SGATE_NETLIST_PROCESSOR& processor) {
    // args keeps only a pointer to this set, so it has to outlive the sequence call.
    VESK_SGATE_NODE_SET unconnected;  // filled by the scrub, then dropped without messages
    VESK_SGATE_SEQUENCE_ARGS args;
    args.entity_kind = VESK_ENTITY_KIND_VERILOG;
    args.collector = &unconnected;
    vesk_run_sgate_sequence(processor, VESK_SGATE_SEQUENCE::INITIAL_SCRUB, args);
    // The temporary outputs go in after the scrub and before the RTL processing, so that the
    // latter already sees them. The switch is on by default.
    if (cfg_is_on("vesk_fake_pin_for_no_output_component", true))
        vesk_insert_temp_oterms_for_components_without_outputs(impl, partition);
    dump(h, "after_initial_scrub");

    RTL_ROOT rtl;
    // Attached a second time because the mapping and scrub steps since the first call can leave
    // nodes that were not there then.
    attach_nodes_to_hierarchy(h);
    if (std::shared_ptr<VESK_NAME_PROCESSOR> np = impl.get_name_processor())
        np->update_name_flags_post_extraction(h, partition.is_top());
    CMP_FACADE* facade = impl.get_stage()->get_compiler_facade();
    BASEX_ELAB_INFO_CORE info(h->get_namespace(), impl.get_string_table(), facade);
    // The WYSIWYG parameters are checked only if the RTL processing succeeded, as && stops at the
    // first failure.
    bool result = rtl.process_sgate_netlist(facade, h, &info, RTL_PASS_AFTER_DNI_CONVERSION) &&
                  processor.check_wysiwyg_parameters(static_cast<DEV_FAMILY_ENUM>(impl.get_family()));
    // Runs whatever the result so far, and it does more than check: a preferred output term
    // without a name receives its node's name.
    vesk_check_sgate_netlist_names(h);
    // The call stands to the left of && so that the limits are checked, and any messages come out,
    // even when an earlier step has failed.
    result = check_instance_name_limits(h) && result;
    // A true return means that bad connections were found, so it turns the result to false. It is
    // asked only when everything before it passed.
    if (result && vesk_check_bad_virtual_connections(h->get_netlist())) result = false;
    return result;
}

// One partition's converted netlist; the partition must be uniquified (or
// mapped).
bool post_process_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* h) {
    VESK_LEGACY_COMPILER_INTERFACE legacy(h->get_namespace(), true);
    // MAPPED is accepted although post_process_design skips such partitions, because the public
    // overload for a single partition comes straight here. Any other state is an internal error.
    const STATE state = impl.get_partition_state(&partition);
    if (state != STATE::UNIQUIFIED && state != STATE::MAPPED)
        VESK_INTERNAL_ERROR("(partition_state == VESK_RTL_STAGE::PARTITION_STATE::UNIQUIFIED) || "
                            "(partition_state == VESK_RTL_STAGE::PARTITION_STATE::MAPPED)");
    TARN_DESIGN* design = impl.get_current_design();
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(*design);
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> assignments(VESK_ASSIGNMENT_PROCESSOR::create(*design));
    assignments->set_default_parameters(partition);
    vesk_create_removed_registers_db(impl, partition);

    vesk_buffer_state_machine_controls(h, h->get_netlist());
    // Follows the buffering so that the nodes it inserts are given their hierarchy too.
    attach_nodes_to_hierarchy(h);
    dump(h, "after_armor_smeks");

    // Without a WYSIWYG mapper the result stays true and the flow goes on to the legality check.
    bool result = true;
    if (VESK_WYSIWYG_MAPPER* mapper = impl.get_wysiwyg_mapper())
        result = mapper->map_wysiwygs(h, nullptr, flat, true);
    if (result) {
        result = vesk_check_legality_elaborated_entity(h);
        if (result) {
            // Flagged nodes are removed after each successful mapping, so the primitive mapper
            // does not meet nodes the WYSIWYG step has finished with. After a failure they stay in
            // the netlist.
            h->get_netlist()->delete_flagged_nodes();
            dump(h, "after_wysiwyg_mapping");
            result = map_primitives(impl, partition, h, flat);
        }
        if (result) {
            h->get_netlist()->delete_flagged_nodes();
            dump(h, "after_primitive_mapping");
        }
    }
    // One processor serves the family check here and both the scrub and the parameter check in
    // scrub_and_check.
    VESK_SGATE_NETLIST_PROCESSOR processor(h);
    if (result)
        result = processor.check_wysiwyg_family_legality(static_cast<DEV_FAMILY_ENUM>(impl.get_family()),
                                                         impl.is_processing_new_components());
    if (result) result = scrub_and_check(impl, partition, h, processor);
    // This dump has its own switch and stands outside the result tests, so a netlist whose
    // processing failed can be inspected as well.
    if (cfg_is_on("vesk_dump_sgate_conversion", false)) vdump_sgate_netlist(h, h->get_netlist(), "post_dni_sgate_conversion");
    return result;
}

// Every partition's converted netlist, then the post-uniquify step.
bool post_process_design(VESK_RTL_STAGE::IMPL& impl, TARN_DESIGN& design, std::string& error) {
    DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(impl.get_family()));
    for (TARN_PARTITION* partition : design.partitions()) {
        const STATE state = impl.get_partition_state(partition);
        // These two states need no processing here. A partition in a state other than these and
        // UNIQUIFIED gets through, and post_process_partition raises an internal error if it has a
        // converted netlist.
        if (state == STATE::PRECOMPILED || state == STATE::MAPPED) continue;
        LOMB_MODEL* model = partition->get_state().find("sgate_netlist");
        // A partition without a converted netlist is passed over and does not fail the design, but
        // a model of the wrong type under that name is an internal error.
        if (!model) continue;
        auto* sgates = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(model);
        if (!sgates) VESK_INTERNAL_ERROR("sgates != nullptr");
        // The first failing partition ends the run: the partitions before it stay changed, those
        // after it are untouched, and the post-uniquify step is not reached.
        if (!post_process_partition(impl, *partition, sgates->get_sgate_hierarchy())) {
            error = "Unable to export sgates for partition" + partition->get_name();
            return false;
        }
    }
    const bool result = impl.post_uniquify();
    // The change step on the imported partition runs only on a design that was post-uniquified
    // successfully.
    if (result) TARN_DATABASE_UTILS::perform_eco_on_imported_partition(*design.get_top_partition());
    return result;
}

// Prepares the constraints and the partitions' block assignments, then
// post-processes every converted netlist.
bool post_process_tarn_design(VESK_RTL_STAGE::IMPL& impl, TARN_DESIGN& design) {
    VESK_EXE_INTERFACE* exe = SYNTH::VESK::vesk_get_exe_interface();
    if (!exe) VESK_INTERNAL_ERROR("exe_interface != nullptr");
    CMP_FACADE* facade = impl.get_stage()->get_compiler_facade();
    if (!facade) VESK_INTERNAL_ERROR("facade");
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(design);
    // The compiler works on the design's flat names from here on.
    facade->set_compilation_namespace(flat);
    exe->chip_model_ready(false);
    impl.get_stage()->generate_cdb_constraints_report(2);
    cdb_constraints_reporter_init(CONSTRAINTS_PROPAGATION_REPORT_STAGE_SYNTHESIS);
    // Constraints are processed for the whole design before the loops below touch a single
    // partition.
    vesk_process_cdb_constraints(design);
    for (TARN_PARTITION* partition : design.partitions()) {
        // Partitions in other states keep the block assignments they have. A uniquified one must
        // have a root instance with a source component, since that component's name is what the
        // assignments are made for.
        if (impl.get_partition_state(partition) != STATE::UNIQUIFIED) continue;
        HDB_INSTANCE_NAME* root = partition->get_root_iname();
        HDB_SOURCE_COMPONENT* entity = root ? root->get_source_component() : nullptr;
        if (!entity) VESK_INTERNAL_ERROR("entity");
        // A block that has its settings already (the outside flow named the
        // partition through create_converted_partition_names) keeps them.
        HDB_NAMESPACE* names = partition->get_hdb();
        // The presence of the ROOT option is the sign that the settings are there. A partition
        // without a namespace of its own is skipped too.
        if (names && !HDB_OPTION::get_global_option(names, ACF_VARIABLE_TYPE_ROOT))
            SYNTH::VESK::set_block_assignments(flat, names, entity->get_name());
    }
    std::string error;
    if (!post_process_design(impl, design, error)) {
        // The text goes no further than this debug message; callers learn only that the step
        // failed.
        vesk_debug_msg(2, "post_process_ddm_to_sgates failed with error %s", error.c_str());
        return false;
    }
    if (!sutil_is_in_sasic_flow()) return true;
    // The structured-ASIC steps of the top partition; a step that could not
    // run fails the design as the flow's own commands do.
    TARN_PARTITION& top = *design.get_top_partition();
    // Anchor points are inserted only if the first step succeeded.
    return impl.get_stage()->post_uniquify_sasic(top) && impl.get_stage()->insert_anchor_points_sasic(top);
}

}  // namespace

// Finds unnamed nodes, names used twice and temporary names where a real one is needed, in one
// pass over the netlist. Each map remembers the first holder of a name, and later holders are
// compared with it. Node and term names are checked against each other in both directions, since
// either may be met first.
void vesk_check_sgate_netlist_names(CDB_SGATE_HIERARCHY* hierarchy) {
    auto describe = [](const CDB_SGATE_NODE* n) {
        return n->get_string_type_name() + " " + n->get_debug_name() + " " + n->get_string_hpath();
    };
    // A term flagged as sharing its name is expected to repeat one, so it is kept out of the
    // duplicate count. A null term counts as not borrowed.
    auto borrowed = [](const CDB_SGATE_OTERM* t) { return t && t->test_flags(CDB_TERM_SHARED_NAME); };
    // The keys are pointers, so two names are the same only if they are the same name object;
    // equal text in two objects is not noticed.
    std::unordered_map<const HDB_INSTANCE_NAME*, const CDB_SGATE_NODE*> node_names;
    std::unordered_map<const HDB_INSTANCE_NAME*, const CDB_SGATE_OTERM*> term_names;
    int unnamed_nodes = 0, unnamed_preferred = 0, duplicates = 0, need_name = 0;
    for (CDB_SGATE_NODE* n : hierarchy->get_netlist()->nodes()) {
        if (!n) continue;
        CDB_SGATE_OTERM* preferred = n->get_preferred_oterm();
        HDB_INSTANCE_NAME* name = n->get_instance_name();
        if (!name) {
            vesk_debug_msg(2, "Node %s doesn't have a name", describe(n).c_str());
            ++unnamed_nodes;
        } else if (n->has_temporary_name() || borrowed(preferred)) {
            // A temporary or borrowed name is accepted except on flip-flops, I/Os and latches.
            // Such nodes do not enter node_names, so they never count as duplicates.
            const int type = n->get_sgate_type();
            if (type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_IO_ENUM || type == CDB_SGATE_LATCH_ENUM) {
                vesk_debug_msg(2, "Node %s needs a real name", describe(n).c_str());
                ++need_name;
            }
        } else if (auto it = node_names.find(name); it != node_names.end()) {
            // The map keeps the first holder, so three nodes with one name give two duplicates,
            // both reported against the first.
            vesk_debug_msg(2, "Node %s shares name with node %s, ", describe(n).c_str(), describe(it->second).c_str());
            ++duplicates;
        } else {
            node_names.emplace(name, n);
            // A node may share its name with its own output term, so only a term owned by another
            // node counts.
            if (auto t = term_names.find(name); t != term_names.end() && t->second->get_owner() != n) {
                vesk_debug_msg(2, "Node %s shares name with oterm %d on node %s, ", describe(n).c_str(),
                               t->second->get_port_index(), describe(t->second->get_owner()).c_str());
                ++duplicates;
            }
        }
        if (preferred && !preferred->get_instance_name()) {
            vesk_debug_msg(2, "Preferred oterm %d on node %s doesn't have a name", preferred->get_port_index(),
                           describe(n).c_str());
            // Done before the term loop so that the new name is recorded and compared there like
            // the others. If the node is unnamed too, the term stays unnamed, yet it is still
            // counted.
            preferred->set_instance_name(name);
            ++unnamed_preferred;
        }
        for (CDB_SGATE_OTERM* t : n->oterms()) {
            HDB_INSTANCE_NAME* y = t ? t->get_instance_name() : nullptr;
            if (!y || borrowed(t)) continue;
            const std::string y_text = y->get_short_hpath(0);
            if (auto u = term_names.find(y); u != term_names.end()) {
                vesk_debug_msg(2, "Oterm %d %s node %s shares name with oterm %d on node %s, ", t->get_port_index(),
                               y_text.c_str(), describe(n).c_str(), u->second->get_port_index(),
                               describe(u->second->get_owner()).c_str());
                ++duplicates;
                // Skips the comparison with the node names, so one term adds at most one
                // duplicate.
                continue;
            }
            term_names.emplace(y, t);
            // The reverse of the earlier test, for a node that was visited before this term.
            if (auto m = node_names.find(y); m != node_names.end() && m->second != n) {
                vesk_debug_msg(2, "Oterm %d %s node %s shares name with node %s, ", t->get_port_index(), y_text.c_str(),
                               describe(n).c_str(), describe(m->second).c_str());
                ++duplicates;
            }
        }
    }
    // A netlist without findings produces no message at all.
    if (unnamed_nodes + unnamed_preferred + duplicates + need_name == 0) return;
    if (unnamed_nodes + unnamed_preferred > 0)
        vesk_debug_msg(2, "Found %d unnamed nodes and %d unnamed preferred oterms.", unnamed_nodes, unnamed_preferred);
    if (duplicates > 0) vesk_debug_msg(2, "%s", vesk_safe_format_d("Found %d duplicate names", duplicates).c_str());
    if (need_name > 0)
        vesk_debug_msg(2, "%s",
                       vesk_safe_format_d("Found %d nodes that don't have a real name but should have", need_name).c_str());
    // With the switch on, any finding is an internal error. Otherwise it ends in debug messages,
    // and as nothing is returned the caller's result is not affected.
    if (cfg_is_on("vesk_error_on_bad_names")) VESK_INTERNAL_ERROR("Something is wrong with names. See debug messages");
    vesk_debug_msg(2, "%s", "Something is wrong with names. See debug messages");
}

// Handles a single partition and leaves out the typical device and the post-uniquify step, which
// the overload for a whole design performs.
bool VESK_RTL_STAGE::post_process_ddm_to_sgates(TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* hierarchy) {
    return post_process_partition(*m_impl, partition, hierarchy);
}

bool VESK_RTL_STAGE::post_process_ddm_to_sgates(TARN_DESIGN& design, std::string& error) {
    return post_process_design(*m_impl, design, error);
}

bool vesk_post_process_tarn_design(VESK_RTL_STAGE::IMPL& impl) {
    TARN_DESIGN* design = impl.get_current_design();
    // Having no current design is reported as false, the same as a failed step.
    return design && post_process_tarn_design(impl, *design);
}

bool VESK_RTL_STAGE::post_process_and_save_tarn_design(std::string snapshot_name) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "post_process_and_save_tarn_design", 0x7fffffff);
    TARN_SNAPSHOT_BASE::TYPE snapshot = TARN_SNAPSHOT_BASE::NONE;
    // The snapshot name is resolved before any work, so an unknown name fails while the design is
    // still unchanged.
    if (!vesk_snapshot_by_name(snapshot_name, &snapshot)) return false;
    // Converted netlists exist only in design-interface mode.
    if (DCL_ENV::is_dni_mode() && !vesk_post_process_tarn_design(*m_impl)) return false;
    // The save is reached only after successful post-processing, so a failed design leaves no
    // snapshot from here.
    if (vesk_save_design(*m_impl, snapshot)) return true;
    vesk_debug_msg(2, "%s", "Unable to save design");
    return false;
}

// Gives a converted partition a namespace with its own component for the entity, and links the
// partition's root instance to that entity. Without a root instance it returns null before
// creating anything.
HDB_NAMESPACE* VESK_RTL_STAGE::create_converted_partition_names(TARN_PARTITION& partition, const std::string& entity) {
    HDB_INSTANCE_NAME* root = partition.get_root_iname();
    if (!root) return nullptr;
    HDB_NAMESPACE* occurrence = root->get_namespace();
    HDB_NAMESPACE* names = HDB_NAMESPACE::create();
    auto model = std::make_unique<HDB_MODEL>(names);
    // The namespace gets a raw pointer while the unique_ptr still owns the model. It stays valid
    // when ownership moves to the partition's state below, because the move does not relocate the
    // model.
    names->set_lomb_model(model.get());
    // The linker is taken over from the namespace of the root instance, so both namespaces work
    // with the same one.
    names->set_model_linker(occurrence->get_model_linker());
    HDB_SOURCE_COMPONENT* component = names->create_component(entity, "work");
    component->set_is_case_sensitive(true);
    names->get_root()->set_source_component(component);
    // The partition's instance stands for the entity, as an elaborated
    // partition's does.
    if (!root->get_source_component()) {
        // An existing component of that name is reused, and a new one is created only when the
        // lookup finds none.
        HDB_SOURCE_COMPONENT* c = occurrence->get_component(entity);
        root->set_source_component(c ? c : occurrence->create_component(entity));
    }
    // Outside the test above on purpose: a component the root already had is made case sensitive
    // too, to match the one in the new namespace.
    root->get_source_component()->set_is_case_sensitive(true);
    // post_process_tarn_design later finds these settings and does not make them again.
    SYNTH::VESK::set_block_assignments(vesk_asgn_get_flat_namespace(*m_impl->get_current_design()), names, entity);
    partition.get_state().add(TARN_PARTITION::NAMES_MODEL, std::move(model));
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> assignments(
        VESK_ASSIGNMENT_PROCESSOR::create(*m_impl->get_current_design()));
    // Comes after the names model has joined the partition's state, since the processor is handed
    // only the partition and not the new namespace.
    assignments->set_default_parameters(partition);
    return names;
}

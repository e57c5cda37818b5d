// Pre-compiled partitions in elaboration: loading a registered (or
// preserved) partition's stored tree before the driver looks at it, and the
// elaboration of its design-database entity.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "analysis/vesk_lomb_entity.h"
#include "analysis/vesk_lomb_processing.h"
#include "analysis/vesk_precompiled.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_if.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "partition/vesk_uniquify.h"
#include "sgate/sgate.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;
using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// The top partition is always "|", and so is a partition without a root instance name.
// vesk_load_precompiled_partition uses this path as its key into the registry of database files,
// so both must keep the same format.
std::string hpath_of(const TARN_PARTITION& partition) {
    HDB_INSTANCE_NAME* iname = partition.get_root_iname();
    return iname && !partition.is_top() ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string("|");
}

// The design-database entity of a loaded partition, named after it.
bool register_loaded_partition(IMPL& impl, TARN_PARTITION& p, HDB_SOURCE_FILE* file, bool preserved) {
    // The names must already be loaded, so this runs only after the stored tree has been read in
    // and found not to be emptied.
    if (!p.has_hdb()) VESK_INTERNAL_ERROR("child.has_hdb()");
    LOMB_PATH path = p.get_db_path();
    std::optional<TARN_SNAPSHOT_BASE::TYPE> snap =
        TARN_DATABASE_UTILS::get_snapshot_to_load(p, TARN_SNAPSHOT_BASE::SOURCE);
    // When no snapshot can be determined, the path falls back to SOURCE, so the entity's path
    // still names a snapshot.
    path.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(snap.value_or(TARN_SNAPSHOT_BASE::SOURCE)));
    auto owned = std::make_unique<VESK_LOMB_ENTITY>(path);
    owned->set_name(p.get_name());
    // The file is null for a preserved snapshot, and also when the registry's value matches no
    // source file of the top namespace. The entity then gets neither file nor line here.
    if (file) {
        owned->set_file(file);
        owned->set_line(-1);
    }
    // Ownership moves into the holder, so "owned" is empty from here on and only the returned
    // pointer may be used.
    HDB_ENTITY* entity = basex_hold_entity(std::move(owned));
    // This has to replace rather than add: for a preserved partition, register_preserved_partition
    // has already registered an entity under the same name before the load.
    if (!vesk_replace_flat_hdb_entity(impl, entity)) VESK_INTERNAL_ERROR("register_entity(lomb_entity)");
    vesk_debug_msg(2, "register VESK_LOMB_ENTITY: %s", entity->get_name().c_str());
    impl.set_partition_state(&p, STATE::PRECOMPILED);
    if (preserved) {
        HDB_INSTANCE_NAME* at = p.get_root_iname();
        vesk_post_msg_at_iname(VESK_MSG::IVESK_PARTITION_IS_PRESERVED_PARTITION(p.get_name()), &at, nullptr);
    }
    return true;
}

// A preserved partition without names of its own: its elaborated unit
// stands for it until the stored tree is loaded.
bool register_preserved_partition(IMPL& impl, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot) {
    LOMB_PATH path = partition.get_db_path();
    path.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(snapshot));
    BASEX_ENTITY* unit = impl.get_stage()->get_entity(partition);
    HDB_ENTITY* hdb_unit = unit ? unit->get_hdb_entity() : nullptr;
    auto owned = hdb_unit ? std::make_unique<VESK_LOMB_ENTITY>(*hdb_unit, path) : std::make_unique<VESK_LOMB_ENTITY>(path);
    owned->set_name(partition.get_name());
    HDB_ENTITY* entity = basex_hold_entity(std::move(owned));
    const bool ok = vesk_replace_flat_hdb_entity(impl, entity);
    vesk_debug_msg(2, "register VESK_LOMB_ENTITY: %s", entity->get_name().c_str());
    HDB_INSTANCE_NAME* at = partition.get_root_iname();
    vesk_post_msg_at_iname(VESK_MSG::IVESK_PARTITION_IS_PRESERVED_PARTITION(partition.get_name()), &at, nullptr);
    // The flag is set on the stage, not on the partition, and is set even when the registration
    // above returned false.
    impl.set_preserved_partition(true);
    return ok;
}

// The interface component of a pre-compiled child partition.
bool create_precompiled_interface_component(IMPL& impl, VESK_LOMB_PROCESSOR& processor, TARN_PARTITION& partition,
                                            CDB_SGATE_COMPONENT* component) {
    vesk_debug_msg(2, "Partition %s (%s) is a preserved partition (component flags %d, kind %d)",
                   partition.get_name().c_str(), hpath_of(partition).c_str(),
                   component ? component->get_component_flags() : -1, component ? component->get_component_kind() : -1);
    const uint8_t stub_bits = static_cast<uint8_t>(CDB_SGATE_COMPONENT::FLAG_DECLARED) | static_cast<uint8_t>(CDB_SGATE_COMPONENT::FLAG_2);
    // Either of the two flags is enough: only a component with both bits clear, or no component at
    // all, is refused. With the switch on, a null component passes through to the code below.
    if (!cfg_is_on("disable_exit_on_missing_stub", false) &&
        (!component || (component->get_component_flags() & stub_bits) == 0)) {
        HDB_INSTANCE_NAME* at = partition.get_root_iname();
        vesk_post_msg_at_iname(VESK_MSG::EVESK_MISSING_STUB_IN_ZEK(partition.get_name()), &at, nullptr);
        return false;
    }
    // The interfaces are read from the partition's own names, so the stored tree must have been
    // loaded before this point.
    HDB_IF_JSON description(partition.get_hdb());
    description.init();
    const HDB_IF_INTERFACES interfaces = description.get_interfaces();
    bool ok = true;
    CDB_SGATE_COMPONENT* ref = component;
    CDB_SGATE_COMPONENT* made = processor.create_interface_component(&ref, interfaces, ok);
    // "ref" goes in by address and may be changed by the call. The new component is recorded for
    // the partition only if "ref" is still null afterwards, so an existing component keeps its
    // place.
    if (!ref && made) impl.set_sgate_component_for_partition(&partition, made);
    return ok;
}

// A child of an imported partition becomes a partition of the flat
// hierarchy: its instance there gets its partition assignment.
bool take_over_child_partition(TARN_PARTITION& partition, TARN_PARTITION& child, HDB_NAMESPACE* flat) {
    // A refused child keeps its old root instance name, and the caller leaves its state alone too.
    if (child.get_name() == partition.get_name()) {
        HDB_INSTANCE_NAME* at = child.get_root_iname();
        vesk_post_msg_at_iname(
            VESK_MSG::EVESK_INVALID_CHILD_PARTITION_NAME(partition.get_name(), hpath_of(partition), hpath_of(child)),
            &at, nullptr);
        return false;
    }
    vesk_debug_msg(2, "pre_process parition %s %s to flat block", child.get_name().c_str(), hpath_of(child).c_str());
    HDB_INSTANCE_NAME* flat_root = flat->get_root();
    HDB_MODEL_LINKER* linker = flat->get_model_linker();
    // The linker is detached so that the search stays inside the flat namespace instead of
    // following links into a partition's own names, which the namespace check below would reject.
    // It must be put back before anything else uses the namespace, so add no early exit between
    // the two calls.
    flat->set_model_linker(nullptr);
    HDB_INSTANCE_NAME* in_flat = flat_root->find_in_descendants(hpath_of(child), false, 0);
    flat->set_model_linker(linker);
    if (!in_flat) in_flat = flat->create_instance_name_from_path(hpath_of(child));
    if (!in_flat || in_flat->get_namespace() != flat_root->get_namespace())
        VESK_INTERNAL_ERROR("name_in_flat->get_namespace() == flat_root->get_namespace()");
    if (child.is_pr_partition()) {
        if (TARN_DATABASE_UTILS::get_atom_netlist(child)) VESK_INTERNAL_ERROR("!child.has_netlist()");
        static bool noticed = false;
        if (!noticed) {
            noticed = true;
            vesk_report_hack_warning("Properly disambiguate PR and COTS flows", "torvane", 479917);
        }
        HDB_CREATE_ASGN_INFO info;
        info.section_kind = ACF_SECTION_TYPE_CHIP;
        // A reserved core gets the periphery-reuse variable. Any other child here gets the
        // partial-reconfiguration one, the variable that check_pr_partitions tests for the value
        // ON.
        info.variable = child.is_reserved_core_partition() ? ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE
                                                           : ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION;
        info.value = "ON";
        info.target = in_flat->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
        if (HDB_ASSIGNMENT* a = hdb_create_chip_section(in_flat->get_namespace())->create_assignment(info))
            a->create_option(nullptr, in_flat);
    }
    // Removal comes first, since in the other order it would take away the new assignment as well.
    // The instance ends up with the child's current name only.
    vesk_remove_partition_assignments(in_flat);
    vesk_add_partition_assignment(in_flat, child.get_name());
    // From here on hpath_of(child) reads the flat instance; the lookups above needed the path from
    // the imported tree.
    child.set_root_iname(in_flat);
    return true;
}

}  // namespace

void vesk_report_hack_warning(const std::string& description, const std::string& author, int case_number) {
    if (!vesk_debug_msg_enabled(2)) return;
    vesk_debug_msg(2, "%s", "****** HACK WARNING ******");
    vesk_debug_msg(2, "\t%s(%d) contains a hack by %s and is tracked by case %d", __FILE__, __LINE__, author.c_str(),
                   case_number);
    vesk_debug_msg(2, "\tDescription: %s.", description.c_str());
    vesk_debug_msg(2, "%s", "**** END HACK WARNING ****");
}

// A load is needed only while the partition has no names, either because the registry lists a file
// for it or because a snapshot is chosen for it. If names are present, nothing is loaded and only
// the checks decide the result. On false, vesk_elaborate reports the failure and sets the state
// back to NONE.
bool vesk_load_precompiled_partition(IMPL& impl, TARN_PARTITION& partition) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "Loading Pre-compiled partition in Synthesis");
    bool result = true;
    bool must_load = false;
    bool preserved = false;
    HDB_SOURCE_FILE* file = nullptr;
    const auto& registry = impl.lomb_file_partitions();
    auto it = registry.find(hpath_of(partition));
    if (it != registry.end()) {
        impl.set_partition_state(&partition, STATE::PRECOMPILED);
        HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
        HDB_SOURCE_FILE* registered = top_ns ? top_ns->find_source_file(it->second) : nullptr;
        const std::string on_disk = registered ? registered->get_filename() : it->second;
        // With the error code, a file system error does not throw but counts as a missing file.
        std::error_code ec;
        if (!std::filesystem::exists(on_disk, ec)) {
            HDB_INSTANCE_NAME* at = partition.get_root_iname();
            vesk_post_msg_at_iname(VESK_MSG::EVESK_LOMB_FILE_DOES_NOT_EXIST(on_disk), &at, nullptr);
            result = false;
        } else {
            file = registered;
        }
        // This is set even when the file is missing: it skips the snapshot choice below, and the
        // function then returns the failure before any load.
        if (!partition.has_hdb()) must_load = true;
    }
    if (!must_load && cfg_is_on("vesk_unified_itc_flow", true)) {
        std::optional<TARN_SNAPSHOT_BASE::TYPE> snap = vesk_choose_snapshot_to_load(impl, partition);
        // No value and NONE differ: no value fails the partition, even one that already has names,
        // while NONE only means that there is nothing to load.
        result = result && snap.has_value();
        if (!partition.has_hdb() && snap && *snap != TARN_SNAPSHOT_BASE::NONE) {
            preserved = true;
            must_load = true;
            result = register_preserved_partition(impl, partition, *snap);
        }
    }
    if (!result || !must_load) return result;
    vesk_debug_msg(2, "Use load partition tree for partition %s", partition.get_name().c_str());
    TARN_DATABASE_UTILS::perform_eco_on_imported_partition(partition);
    result = TARN_DATABASE_UTILS::load_pre_compile_partition_in_syn(partition) && result;
    impl.set_partition_state(&partition, STATE::PRECOMPILED);
    // This can be read only after the load. A tree that loads well but is marked as emptied still
    // fails, with its own error; a failed load posts nothing more here.
    const bool emptied = partition.get_state(TARN_PARTITION::s_unspecified).is_emptied();
    if (result && !emptied) {
        // The subtree includes the partition itself. Partial-reconfiguration partitions get no
        // entity and are not marked PRECOMPILED here.
        for (TARN_PARTITION* p : partition.sub_tree())
            if (!p->is_pr_partition()) register_loaded_partition(impl, *p, file, preserved);
        return true;
    }
    if (result) {
        HDB_INSTANCE_NAME* at = partition.get_root_iname();
        vesk_post_msg_at_iname(VESK_MSG::EVESK_PRESERVE_EMPTY_PARTITION(partition.get_name(), hpath_of(partition)), &at,
                               nullptr);
    }
    return false;
}

bool vesk_elaborate_precompiled_partition(IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                          VESK_ELAB_INFO& info) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "Elaborate Pre-compiled partition");
    bool result = true;
    vesk_debug_msg(2, "Elaborate lomb for partition %s", partition.get_name().c_str());
    HDB_ENTITY* unit = entity ? entity->get_hdb_entity() : nullptr;
    if (!unit) VESK_INTERNAL_ERROR("entity");
    vesk_check_for_ignored_lomb_file_partition(impl, partition, unit);
    HDB_SOURCE_FILE* file = unit->get_file();
    if (file && file->get_type() == HDB_SOURCE_FILE::LOMB_FILE_TYPE) {
        const char* given = file->get_unmodified_filename();
        // The name as it was given is preferred for the message; the stored file name serves when
        // there is none.
        const std::string name = given ? given : file->get_filename();
        HDB_ENTITY* at = unit;
        if (partition.is_top())
            vesk_post_msg_at_design_unit(VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_ROOT_PARTITION(name), &at, nullptr);
        else
            vesk_post_msg_at_design_unit(
                VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_NON_ROOT_PARTITION(name, partition.get_name()), &at, nullptr);
    }
    VESK_LOMB_PROCESSOR processor(unit, &partition, result, cfg_is_on("vesk_enable_entity_rebinding", false));
    // The top has no component in a parent, so it needs no interface. For a child the call stands
    // left of "&&", so it runs even if "result" is already false.
    if (!partition.is_top())
        result = create_precompiled_interface_component(impl, processor, partition, info.component) && result;
    if (result) {
        std::unique_ptr<CDB_SGATE_HIERARCHY> boxes = processor.create_blackbox_components(info.root);
        boxes->set_instance_name(info.root);
        // The hierarchy now belongs to "info". If the interface step failed, this block is skipped
        // and "info" receives no hierarchy.
        info.hierarchy = std::move(boxes);
        HDB_NAMESPACE* flat = vesk_get_top_namespace(impl);
        for (TARN_PARTITION* child : partition.sub_tree()) {
            if (child == &partition) continue;
            // The call stands before "&&" so that one refused child does not stop the others. With
            // children A (refused) and B, B is still moved to the flat hierarchy, and the result
            // stays false.
            result = take_over_child_partition(partition, *child, flat) && result;
            // A partial-reconfiguration child goes to NONE because link_partition loads a snapshot
            // only into a partition in that state; a PRECOMPILED child would be left as it is.
            if (child->get_name() != partition.get_name())
                impl.set_partition_state(child, child->is_pr_partition() ? STATE::NONE : STATE::PRECOMPILED);
        }
    }
    info.success = result;
    return result;
}

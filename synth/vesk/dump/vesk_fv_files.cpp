// Formal-verification hand-off: the two switches and the driver that writes
// one set of files for the top partition (after elaboration, as one file or
// one file per partition with the hierarchy as JSON, and after technology
// mapping).
#include <filesystem>

#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "cfg/cfg.h"
#include "dump/vesk_dump.h"
#include "fio/fio.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_if.h"
#include "hdl/vrfx2.h"
#include "msg/msg.h"
#include "rusk/rusk.h"
#include "sfv/sfv_hint_managers.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "analysis/vesk_analysis_internal.h"
#include "basex/basex.h"
#include "vesk_interface_processor.h"

using SYNTH::SFV::VERIFICATION_STATE;

// The global assignment HIERARCHICAL_DUMP (variable 665).
constexpr int kHierarchicalDumpVariable = 665;

namespace {

// Passing a null instance name asks for the design-wide value in the flat namespace. With no
// current design, no flat namespace or no value set, the answer is false, so a caller cannot tell
// "off" from "not known yet".
bool global_bool(const VESK_RTL_STAGE::IMPL& impl, int variable) {
    TARN_DESIGN* design = impl.get_current_design();
    HDB_NAMESPACE* flat = design ? vesk_asgn_get_flat_namespace(*design) : nullptr;
    if (flat == nullptr) return false;
    return HDB_DERIVED_OPTION<1>::get_single_option(nullptr, variable, flat).value_or(false);
}

// The accepted numbers are 1, 2 and 4. The number 3, like any other, ends in the internal error,
// so a new stage needs its own case here before a caller passes it.
VERIFICATION_STATE state_of_stage(int stage) {
    switch (stage) {
        case 1: return VERIFICATION_STATE::POST_ELAB;
        case 2: return VERIFICATION_STATE::POST_ELAB_HIER;
        case 4: return VERIFICATION_STATE::POST_TECHMAP;
        default: break;
    }
    VESK_INTERNAL_ERROR("Unknown formal-verification dump stage");
    return VERIFICATION_STATE::NONE;
}

}  // namespace

bool vesk_is_formal_verification_zek_on(const VESK_RTL_STAGE::IMPL& impl) {
    // The static is read on the first call and kept for the life of the process, so a later change
    // of the setting has no effect here. When it is off, the assignment is not looked up at all.
    static const bool write_verilog = cfg_is_on("vesk_write_post_elaboration_verilog", true);
    if (!write_verilog) return false;
    return global_bool(impl, ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES);
}

bool vesk_is_hier_fv_dump_zek_on(const VESK_RTL_STAGE::IMPL& /*impl*/) { return VESK_RTL_STAGE::is_hier_fv_dump_zek_on(); }

// The name map must hold the component of each partition in the tree. Files are written one
// partition at a time and the JSON last, so a false return can leave the files of earlier
// partitions on disk without a JSON to tie them together.
bool vesk_write_hier_fv_dump_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root, VERIFICATION_STATE state,
                                   const VDUMP_SGATE_DUMPER_ARGS& args) {
    if (args.hierarchy_to_workspace_naming.empty()) VESK_INTERNAL_ERROR("use_workspace_naming_format");
    HIER_TREE_DUMP<TARN_PARTITION> tree;
    // Worked out once before the loop because it depends on the whole tree: one encrypted Brennic
    // instance anywhere sets the flag that each partition's write then sees.
    const VESK_HDL_DUMP_ENCRYPTION record = vesk_get_hdl_dump_encryption(impl, root, args);
    const bool always_bbox = cfg_is_on("vesk_always_write_bbox_defs", false);
    bool ok = true;
    for (TARN_PARTITION* q : root.sub_tree()) {
        const std::string module = vesk_lookup_workspace_module_name(impl, args.hierarchy_to_workspace_naming, *q);
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(q);
        // The name lookup has already run, so even a black box skipped here needs an entry in the
        // map. A skipped partition gets neither a file nor a JSON entry.
        if (!always_bbox && !args.write_all_definitions && vesk_is_black_box_partition(impl, *q)) continue;
        const std::string path = SYNTH::SFV::get_verilog_file_name_for_module(state, module, false);
        const std::string directory = std::filesystem::path(path).parent_path().string();
        if (!directory.empty() && !FIO_FILE_SYSTEM::create(directory)) {
            vesk_post_cannot_write_handoff_file(path, "the folder cannot be created");
            return false;
        }
        std::ostringstream plain;
        // Each partition's sealed file holds that partition's module alone.
        std::ostringstream encrypted;
        vesk_write_partition_module_definition(impl, *q, plain, encrypted, module, args, directory, state, record);
        HDB_INSTANCE_NAME* iname = q->get_instance_name();
        SYNTH::VDUMP::HIER_ENTRY entry;
        entry.partition = q->get_name();
        // A partition without an instance name is entered as "|". The parent path is left at its
        // default for the top partition and where the parent has no instance name.
        entry.instance_path = iname ? iname->get_short_hpath() : std::string("|");
        if (!q->is_top() && q->get_parent()->get_instance_name())
            entry.parent_path = q->get_parent()->get_instance_name()->get_short_hpath();
        if (BASEX_ENTITY* entity = iname ? vesk_get_entity(impl, iname, component) : nullptr) {
            entry.entity = entity->get_name();
            entry.library = entity->get_library();
        }
        entry.module = module;
        entry.file = std::filesystem::path(path).filename().string();
        if (component)
            for (size_t i = 0; i < component->get_number_of_parameter(); ++i)
                entry.parameters.emplace_back(component->get_parameter_at_pos(i)->get_name(),
                                              component->get_parameter_at_pos(i)->get_value());
        // The entry is moved from, so nothing below may read it. It is collected before its file
        // is written, but a failed plain write returns before the JSON is made.
        SYNTH::VDUMP::UTIL::generate_hierarchy_dump_info(tree.entries(), std::move(entry));
        std::string error;
        if (!fio_write_file_atomically(path, plain.str(), &error)) {
            vesk_post_cannot_write_handoff_file(path, error);
            return false;
        }
        // The call stands to the left of && so that it still runs after an earlier partition has
        // failed. A sealed file that cannot be written only turns the final result false, while a
        // failed plain file ends the loop at once.
        ok = vesk_write_encrypted_hdl_file(
                 record, encrypted.str(), SYNTH::SFV::get_encrypted_verilog_file_name_for_module(state, module, false),
                 args) &&
             ok;
        SYNTH::SFV::write_hier_dump_post_elab_zek_tcl(*q, component, args.hierarchy_to_workspace_naming);
    }
    const std::string json = SYNTH::SFV::get_hier_dump_json_file_path(state, "hier_dump", false);
    SYNTH::VDUMP::UTIL::write_hiers(tree.stream(), tree.entries());
    std::string error;
    if (!fio_write_file_atomically(json, tree.stream().str(), &error)) {
        vesk_post_cannot_write_handoff_file(json, error);
        return false;
    }
    return ok;
}

// Stage 2 takes the branch with one file per partition; stages 1 and 4 share the single-file
// branch and differ in the scripts and hints written at its end. An excluded design returns true
// before the top check, so the caller sees success without files.
bool vesk_write_post_elab_fv_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root, int stage) {
    // Partial-reconfiguration and reserved-core designs get no hand-off files.
    if (root.is_pr_partition() || root.is_reserved_core_partition()) return true;
    if (!root.is_top()) VESK_INTERNAL_ERROR("root.is_top()");
    const VERIFICATION_STATE state = state_of_stage(stage);
    // This status outlives the call: it is on for stages 1 and 2 and off for 4, and both branches
    // turn it off once the HDL text is written. A new return in between would leave it on for
    // later dumps.
    SYNTH::VDUMP::set_elaboration_status(state != VERIFICATION_STATE::POST_TECHMAP);
    bool ok = true;
    if (state == VERIFICATION_STATE::POST_ELAB_HIER) {
        VDUMP_SGATE_DUMPER_ARGS args(true);
        args.hierarchy_to_workspace_naming = vesk_build_workspace_module_names(impl, root);
        ok = vesk_write_hier_fv_dump_files(impl, root, state, args);
        ok = SYNTH::SFV::write_hier_dump_post_elab_zek_setup_tcl() && ok;
        SYNTH::VDUMP::set_elaboration_status(false);
    } else {
        const std::string module = vesk_get_partition_module_name(impl, root);
        impl.get_stage()->mark_encrypted_partition_components(root);
        VESK_COMPONENT_NETLIST_PAIRS pairs;
        // The HDL writer below builds its interface manager from these pairs, so they must be
        // collected first and from the same root.
        vesk_collect_component_netlist_pairs(impl, root, pairs);
        const std::string plain = SYNTH::SFV::get_verilog_file_name_for_module(state, module, false);
        const std::string sealed = SYNTH::SFV::get_encrypted_verilog_file_name_for_module(state, module, false);
        VDUMP_SGATE_DUMPER_ARGS args(true);
        ok = vesk_write_partition_hdl_files(impl, root, pairs, plain, sealed, state, args);
        SYNTH::VDUMP::set_elaboration_status(false);
        vesk_write_partition_generated_ip_fv_hints(impl, root);
        if (state == VERIFICATION_STATE::POST_TECHMAP) {
            // Here and in the other branch each step is called before its && ok, so one failure
            // does not suppress the steps after it, and the result is true only if all of them
            // succeeded.
            ok = SYNTH::SFV::write_post_techmap_zek_tcl(module, root) && ok;
        } else {
            ok = SYNTH::SFV::get_hint_file_names_and_write_post_elaborate_hints(root, state) && ok;
            ok = SYNTH::SFV::write_post_elab_zek_tcl(module, root) && ok;
        }
    }
    // Also runs after a failed write. It returns nothing, so it cannot change the result.
    if (stage == 1 || stage == 2) vesk_collect_debug_fabric_endpoint_info(impl, root);
    return ok;
}

void vesk_collect_debug_fabric_endpoint_info(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    for (TARN_PARTITION* p : root.sub_tree()) {
        if (p->is_top()) continue;
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        CDB_SGATE_NETLIST* netlist = model ? model->get_sgate_netlist() : nullptr;
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(p);
        // The interface lookup takes both the netlist and the component, so a partition lacking
        // either is passed over without a message.
        if (netlist == nullptr || component == nullptr) continue;
        const std::shared_ptr<HDB_IF_INTERFACES> interfaces(
            VESK_INTERFACE_PROCESSOR::s_get_interfaces(netlist, component, p));
        SYNTH::SFV::fv_collect_debug_fabric_endpoint_info(*p, interfaces);
    }
}

bool vesk_is_entity_from_netlist_reader(const BASEX_ENTITY* entity) {
    return entity != nullptr && vrfx2_is_from_netlist_reader(entity->get_name(), entity->get_library());
}

// ---------------------------------------------------------------------------
// Exported operations
// ---------------------------------------------------------------------------

bool VESK_RTL_STAGE::is_formal_verification_zek_on() const { return vesk_is_formal_verification_zek_on(*m_impl); }

bool VESK_RTL_STAGE::is_hier_fv_dump_zek_on() {
    static const bool write_verilog = cfg_is_on("vesk_write_post_elaboration_verilog", true);
    if (!write_verilog) return false;
    // A static member has no implementation object to ask, so the design comes from the root
    // object, whereas the other switch uses the current design of its implementation object.
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    HDB_NAMESPACE* flat = design ? vesk_asgn_get_flat_namespace(*design) : nullptr;
    return flat != nullptr &&
           HDB_DERIVED_OPTION<1>::get_single_option(nullptr, kHierarchicalDumpVariable, flat).value_or(false);
}

// A missing model or hierarchy is an internal error, but a failed write is only posted as a
// message: nothing is returned, so the caller does not learn of it.
void VESK_RTL_STAGE::dump_partition_netlist(TARN_PARTITION& partition, const std::string& file_name) {
    CDB_SGATE_LOMB_MODEL* sgate_model = m_impl->get_sgate_model_for_partition(&partition);
    if (sgate_model == nullptr) VESK_INTERNAL_ERROR("sgate_model != nullptr");
    CDB_SGATE_HIERARCHY* sgate_hier = sgate_model->get_sgate_hierarchy();
    if (sgate_hier == nullptr) VESK_INTERNAL_ERROR("sgate_hier != nullptr");
    std::string error;
    if (!vdump_write_sgate_verilog_file(*sgate_hier, vesk_get_partition_module_name(*m_impl, partition), file_name,
                                        &error))
        vesk_post_cannot_write_handoff_file(file_name, error);
}

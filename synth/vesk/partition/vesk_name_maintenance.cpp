// Hierarchy-name maintenance of a uniquified design: the preserve-for-debug
// marks, the sweep of names a partition's netlist no longer uses, and the
// clean-up of the flat hierarchy database.
#include <string>
#include <vector>

#include "acf/acf.h"
#include "atom/atom.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "partition/vesk_name_maintenance.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "asgn/vesk_assignment_processor.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

// A working bit: both sweeps below set it through the marking functions and clear it again on the
// surviving names, so it carries nothing from one sweep to the next.
constexpr uint32_t NAME_IN_USE = 0x10000000;
constexpr uint32_t NAME_SWEEP_KEEP = 0x00200000;
// Comes to 0x10280000. The namespace sweep further down passes only 0x10200000, so a name that
// carries nothing but 0x00080000 survives the first kind of sweep and not the second.
constexpr uint32_t NAME_PROTECTED = NAME_IN_USE | NAME_SWEEP_KEEP | 0x00080000;
constexpr int LUTRAM_LOGICAL_NAME_PARAM = 9164;

void mark_in_use(HDB_INSTANCE_NAME* name) {
    if (name) name->set_flag(NAME_IN_USE);
}

// A logical name given by its id in the namespace of the node's instance name.
void mark_id_in_use(const CDB_SGATE_NODE* node, uint32_t id) {
    HDB_INSTANCE_NAME* iname = node->get_instance_name();
    // Without an instance name there is no namespace in which the id could be looked up. An id
    // that finds no name is caught by the null test in mark_in_use.
    if (!iname || id == HDB_INSTANCE_NAME::NONE) return;
    mark_in_use(iname->get_namespace()->get_instance_name(id));
}

// The sweep of this namespace removes a name with everything below it, so
// the names above a name in use are kept with it.
void protect_ancestors_of_names_in_use(HDB_NAMESPACE* ns) {
    for (HDB_INSTANCE_NAME* n : ns->local_unordered_names()) {
        if (!n->test_flag(NAME_IN_USE)) continue;
        // The climb may stop at the first flagged parent, because that name's own turn in the
        // outer loop, or the climb that flagged it, covers the rest. With b and c of a|b|c in use,
        // c stops at b and b flags a.
        for (HDB_INSTANCE_NAME* p = n->get_parent(); p && !p->test_flag(NAME_IN_USE); p = p->get_parent())
            p->set_flag(NAME_IN_USE);
    }
}

// Parents come before their subsections. The section passed in is not added, so the caller has to
// add it itself.
void collect_sections(const HDB_SECTION* section, std::vector<HDB_SECTION*>& out) {
    for (HDB_SECTION* sub : section->subsections()) {
        out.push_back(sub);
        collect_sections(sub, out);
    }
}

}  // namespace

void vesk_process_preserve_for_debug(TARN_PARTITION& partition) {
    bool verbose = cfg_is_on("vesk_verbose_preserve_for_debug_processing", false);
    HDB_NAMESPACE* ns = partition.get_hdb();
    if (!ns) return;
    // An option with the value false is passed over; it does not clear flags set earlier.
    for (HDB_OPTION* option : ns->get_all_generated_options(ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, false))
        if (option->get_bool_value()) vesk_set_preserve_for_debug_flags(option->cast_target_to_iname(), verbose);
    for (TARN_PARTITION* child : partition.children()) vesk_process_preserve_for_debug(*child);
}

void vesk_set_preserve_for_debug_flags(HDB_INSTANCE_NAME* iname, bool verbose) {
    if (!iname) return;
    iname->set_flag(HDB_INSTANCE_NAME_FLAG_PRESERVE_FOR_DEBUG);
    iname->set_flag(HDB_INSTANCE_NAME_FLAG_TAPPABLE);
    if (verbose && vesk_debug_msg_enabled(2))
        vesk_debug_msg(2, "%s",
                       vesk_safe_format("set PRESERVE_FOR_DEBUG and SLD_TAPPABLE nameflags on {}",
                                        iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT))
                           .c_str());
    // Members get both flags as well, at every depth. The recursion ends at names without members.
    for (HDB_INSTANCE_NAME* member : iname->get_members()) vesk_set_preserve_for_debug_flags(member, verbose);
}

void vesk_sweep_unused_names(VESK_RTL_STAGE::IMPL&, TARN_PARTITION& partition) {
    CDB_SGATE_LOMB_MODEL* sgate_model = vesk_current_sgate_model(partition);
    // The gate model is required here: with nothing marked from it, the sweep would take names the
    // netlist still uses.
    VESK_ASSERT(sgate_model);
    HDB_NAMESPACE* ns = partition.get_hdb();
    if (!ns) return;
    // The order matters: marks first, then the names above them, then the sweep, which spares
    // names by their flags alone.
    vesk_mark_names_used_by_hierarchy(sgate_model->get_sgate_hierarchy());
    protect_ancestors_of_names_in_use(ns);
    ns->sweep(NAME_PROTECTED);
    // A bit left set would make the next sweep keep a name that has gone out of use by then.
    for (HDB_INSTANCE_NAME* n : ns->local_unordered_names()) n->clear_flag(NAME_IN_USE);
}

void vesk_sweep_namespace(TARN_PARTITION& partition) {
    HDB_NAMESPACE* ns = partition.get_hdb();
    if (!ns) return;
    // Unlike in vesk_sweep_unused_names, a missing gate model is accepted, and the atom netlist
    // below adds its marks to the same bit. A name used by either netlist therefore stays.
    if (CDB_SGATE_LOMB_MODEL* sgate_model = vesk_current_sgate_model(partition))
        vesk_mark_names_used_by_hierarchy(sgate_model->get_sgate_hierarchy());
    if (auto* atoms = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition.get_state().find("netlist")))
        if (CDB_ATOM_NETLIST* netlist = atoms->get_atom_netlist())
            for (CDB_ATOM_NODE* node : netlist->raw_nodes())
                if (node) mark_in_use(node->get_instance_name());
    protect_ancestors_of_names_in_use(ns);
    ns->sweep(NAME_IN_USE | NAME_SWEEP_KEEP);
    ns->reset_visited_flag();
    for (HDB_INSTANCE_NAME* n : ns->local_unordered_names()) n->clear_flag(NAME_IN_USE);
}

void vesk_mark_names_used_by_hierarchy(CDB_SGATE_HIERARCHY* hierarchy) {
    if (!hierarchy || !hierarchy->get_netlist()) return;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node) continue;
        // Only a node without a hierarchy gets this one; a link already set is left alone.
        if (!node->get_hierarchy()) node->set_hierarchy(hierarchy);
        vesk_mark_names_used_by_node(node);
    }
    // States, registers and the owners of the control signals are marked through the machine too.
    // Reaching a node twice does no harm, since marking only sets a bit.
    for (const auto& machine : hierarchy->get_machines()) {
        for (CDB_SGATE_STATE* state : machine->get_states()) vesk_mark_names_used_by_node(state);
        for (CDB_SGATE_NODE* reg : machine->registers()) vesk_mark_names_used_by_node(reg);
        for (CDB_SGATE_OTERM* driver : {machine->get_clk(), machine->get_clk_en(), machine->get_reset()})
            if (driver) vesk_mark_names_used_by_node(driver->get_owner());
    }
}

void vesk_mark_names_used_by_node(CDB_SGATE_NODE* node) {
    if (!node) return;
    mark_in_use(node->get_instance_name());
    for (CDB_SGATE_OTERM* oterm : node->oterms())
        if (oterm) mark_in_use(oterm->get_instance_name());
    // These cells hold their logical name as a bare id, apart from the instance name, so it needs
    // a mark of its own or the sweep could drop it.
    switch (node->get_sgate_type()) {
        case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM:  // one logical name serves both RAM ports here
            mark_id_in_use(node, static_cast<CDB_SGATE_WYSIWYG_RAM_BLOCK*>(node)->get_logical_name_id());
            break;
        case CDB_SGATE_WYSIWYG_LUTRAM_ENUM:
            mark_id_in_use(node, static_cast<CDB_SGATE_WYSIWYG_LUTRAM*>(node)->get_logical_name_id());
            break;
        case CDB_SGATE_WYSIWYG_GENERIC_ENUM: {
            auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(node);
            if (!cell->is_lutram() || !node->get_instance_name()) break;
            // A cell without the parameter marks nothing, and an id equal to NONE is dropped in
            // mark_id_in_use.
            if (auto id = cell->get_param_int(LUTRAM_LOGICAL_NAME_PARAM)) mark_id_in_use(node, static_cast<uint32_t>(*id));
            break;
        }
        default: break;
    }
}

void vesk_clean_up_flat_hdb(VESK_RTL_STAGE::IMPL& impl) {
    HDB_NAMESPACE* ns = vesk_asgn_get_flat_namespace(*impl.get_current_design());
    if (!ns) return;
    std::vector<HDB_SECTION*> sections;
    for (const auto& section : ns->sections()) {
        sections.push_back(section.get());
        collect_sections(section.get(), sections);
    }
    // Assignments are gathered first and destroyed afterwards, so that no section's list changes
    // while it is being walked. Each is paired with its section, which has to do the destroying.
    std::vector<std::pair<HDB_SECTION*, HDB_ASSIGNMENT*>> doomed;
    for (HDB_SECTION* section : sections)
        for (const auto& a : section->all_assignments())
            if (!a->get_target_str().empty() && a->get_target_str() != "|") doomed.emplace_back(section, a.get());
    for (auto& [section, a] : doomed) section->destroy_assignment(a);
    // Runs after the assignments with a specific target are gone, so none of them is left pointing
    // at a name the collection removes. The root is unmarked before collecting and so stays.
    vesk_mark_subtree_for_garbage_collection(ns->get_root(), ns);
    ns->unmark_for_garbage_collection(ns->get_root());
    ns->garbage_collect_names();
}

void vesk_mark_subtree_for_garbage_collection(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE* ns) {
    if (!iname) return;
    // Marks from the bottom up and only ever the children, so the name passed in is not marked by
    // its own call.
    for (HDB_INSTANCE_NAME* child : iname->children()) {
        vesk_mark_subtree_for_garbage_collection(child, ns);
        ns->mark_for_garbage_collection(child);
    }
}

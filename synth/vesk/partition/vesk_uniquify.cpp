// Uniquify: every elaborated partition becomes UNIQUIFIED, temporary
// partitions are dissolved into their parents and removed, global pins are
// checked and removed, and the design is checked for cross-module
// references before post-uniquify processing prepares it for synthesis.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "hdb/hdb_wildcard_expander.h"
#include "msg/msg.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "wys/wys.h"
#include "analysis/vesk_analysis_internal.h"
#include "asgn/vesk_assignment_processor.h"
#include "dump/vesk_dump.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"

namespace {

using PARTITION_STATE = VESK_RTL_STAGE::PARTITION_STATE;

// This text is the partition's key in the set given to notify_before_uniquify, the name
// vesk_dissolve_partition is called with, and the way messages spell the partition.
std::string hpath(const TARN_PARTITION* p) { return VESK_RTL_STAGE::IMPL::partition_text_key(p); }

// The text holds one %1!s! for the argument and ends with a slash and the message's identifier. A
// message with nothing to fill in still needs the placeholder and passes an empty argument, as
// vesk_uniquify_design does when there is no design.
void post_error(const char* text, const std::string& argument) {
    MSG_E msg;
    msg.fill(text, argument);
    msg.post();
}

// The partition's instance name carries a temporary partition assignment.
bool is_temporary(TARN_PARTITION& p) { return !vesk_is_user_partition(p.get_instance_name()); }

// Null when the model has no hierarchy. link_names, import_instance_assignments and the entity
// expansion in vesk_uniquify_partition each skip a null root, so such a partition goes on without
// linked or imported names.
HDB_INSTANCE_NAME* hierarchy_root(CDB_SGATE_LOMB_MODEL* model) {
    CDB_SGATE_HIERARCHY* h = model->get_sgate_hierarchy();
    return h ? h->get_instance_name() : nullptr;
}

// Records that the names below iname are those of the stored hierarchy.
void link_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, HDB_INSTANCE_NAME* iname, HDB_INSTANCE_NAME* root) {
    HDB_MODEL_LINKER* linker = impl.get_model_linker();
    if (linker == nullptr || iname == nullptr || root == nullptr) return;
    const std::string place = iname->get_short_hpath();
    // Links are looked up by place, not by partition: once a place is linked, a later call for it
    // leaves the first link as it is. This matters for the top, which vesk_uniquify_partition may
    // link again.
    if (!linker->is_linked(place)) linker->link(p.get_name(), place, root->get_namespace()->get_lomb_model());
}

// Undoes link_names with the same pair of partition name and short hierarchy path.
// dissolve_temporary calls it before the dissolve, while the component still stands at the linked
// place.
void unlink_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, HDB_INSTANCE_NAME* iname) {
    if (HDB_MODEL_LINKER* linker = impl.get_model_linker(); linker && iname)
        linker->unlink(p.get_name(), iname->get_short_hpath());
}

// The partition's netlist becomes the child netlist of its component.
void bind_to_component(CDB_SGATE_COMPONENT* component, CDB_SGATE_LOMB_MODEL* model) {
    // Only partitions below the top must have a component, and vesk_uniquify_partition checks that
    // after this call, so a missing one is no error here.
    if (component == nullptr) return;
    component->set_child_netlist(model->get_sgate_hierarchy(), false);
    // The link goes both ways: the component knows the hierarchy below it and the netlist knows
    // its component. The hierarchy is set even when the model has no netlist.
    if (CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist()) netlist->set_parent_component(component);
}

// Chooses one of two moments. When off, vesk_uniquify_partition expands each partition from its
// stored root; when on, vesk_uniquify_design makes one recursive walk from the root of the top's
// names, after dissolved partitions have left. The two places test it in opposite senses, so
// entity assignments are not expanded by both.
bool expand_entity_assignments_after_uniquify() { return cfg_is_on("vesk_expand_entity_assignments_after_uniquify", false); }

// A temporary partition goes into its parent; false (with an error) when
// it cannot. A dissolve that posted its own error also fails.
bool dissolve_temporary(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, HDB_INSTANCE_NAME* root) {
    CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&p);
    // Mirrors the condition under which vesk_uniquify_partition made the link: where the
    // component's name is the stored root itself, nothing was linked and nothing is undone.
    if (component && component->get_instance_name() != root) unlink_names(impl, p, component->get_instance_name());
    const bool dissolved = vesk_dissolve_partition(impl, hpath(&p));
    // The state decides whether the partition is gone, and the return value only whether that went
    // without errors. A partition that is DISSOLVED with a false result fails the run but is still
    // collected for removal; one in another state fails even if the call returned true.
    if (impl.get_partition_state(&p) == PARTITION_STATE::DISSOLVED) return dissolved;
    vesk_debug_msg(2, "Failed to dissolve temporary partition %s", hpath(&p).c_str());
    post_error("Temporary partition \"%1!s!\" cannot be dissolved into its parent partition/EVESK_DISSOLVE", hpath(&p));
    return false;
}

// The partitions that have nothing to uniquify: not elaborated, or
// without their elaborated netlist. Each is reported.
bool check_partitions_elaborated(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    bool result = true;
    for (TARN_PARTITION* p : top.sub_tree()) {
        PARTITION_STATE s = impl.get_partition_state(p);
        // Pre-compiled partitions pass without a look at their netlist; take_precompiled_partition
        // stops with an internal error if one has none.
        if (s == PARTITION_STATE::PRECOMPILED || s == PARTITION_STATE::DISSOLVED) continue;
        if (s != PARTITION_STATE::NONE && impl.get_sgate_model_for_partition(p) != nullptr) continue;
        post_error("Partition \"%1!s!\" has no elaborated netlist to uniquify; elaborate the design first/EVESK_UNIQUIFY",
                   p->get_name());
        result = false;
    }
    return result;
}

std::set<std::string> precompiled_partitions(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    std::set<std::string> out;
    for (TARN_PARTITION* p : top.sub_tree())
        if (impl.get_partition_state(p) == PARTITION_STATE::PRECOMPILED) out.insert(hpath(p));
    return out;
}

// A pre-compiled partition is linked to its stored names and told to the
// agents that take part in uniquify.
bool take_precompiled_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(&p);
    if (model == nullptr) VESK_INTERNAL_ERROR("sgates != nullptr");
    HDB_INSTANCE_NAME* root = hierarchy_root(model);
    if (p.is_top()) {
        link_names(impl, p, p.get_instance_name(), root);
    } else {
        // A partition below the top is linked where its component stands in the parent. Unlike
        // vesk_uniquify_partition, this does not compare that name with the stored root first.
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&p);
        if (!component || !component->get_instance_name())
            VESK_INTERNAL_ERROR("component && component->get_instance_name()");
        link_names(impl, p, component->get_instance_name(), root);
    }
    bool result = true;
    for (VESK_RTL_STAGE::AGENT* agent : impl.agents_notified_in_uniquify()) {
        // The agent is called on the left of the &&, so the remaining agents are still told after
        // one has failed. Each one also gets the before-dissolve call, although nothing here
        // dissolves the partition.
        result = agent->after_uniquify_partition(p) && result;
        agent->before_dissolve_partition(p);
    }
    return result;
}

// Dissolved partitions leave the design, the last dissolved first.
void remove_dissolved(TARN_DESIGN& design, const std::vector<uint32_t>& dissolved) {
    // The ids were noted in pre-order, parents before children, so going backwards removes a child
    // before its parent: with parent 4 and child 7 noted as {4, 7}, 7 goes first and then 4.
    for (auto it = dissolved.rbegin(); it != dissolved.rend(); ++it) design.remove_partition(*it);
}

void expand_entity_assignments_recursively(HDB_INSTANCE_NAME* iname) {
    if (vesk_debug_msg_enabled(3))
        vesk_debug_msg(3, "expand_entity_assignments for %s, hierarchy %s", iname->get_unit_name().c_str(),
                       iname->get_short_hpath().c_str());
    hdb_expand_entity_assignments(iname);
    // Children that are not macrofunctions are skipped together with everything below them.
    for (HDB_INSTANCE_NAME* child : iname->children())
        if (child->is_macrofunction()) expand_entity_assignments_recursively(child);
}

// The netlists after uniquify, as Verilog, when asked for.
void dump_uniquified(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    if (!cfg_is_on("vesk_dump_after_uniquify", false)) return;
    for (TARN_PARTITION* p : top.sub_tree())
        if (CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p))
            vdump_sgate_netlist(model->get_sgate_hierarchy(), model->get_sgate_netlist(), "after_uniquify");
}

// The atom type of the node's device-primitive definition: a dynamic atom
// names its primitive, a WYSIWYG node has its registered type.
std::optional<int> atom_type_of(const CDB_SGATE_NODE* n) {
    const WYS_PRIMITIVE* prim = nullptr;
    if (n->get_sgate_type() == CDB_SGATE_DYNAMIC_ATOM_ENUM) {
        // The symbol is looked up in lower case, so ABC and abc find the same primitive. An
        // unknown symbol leaves prim null and ends as no atom type, which is_virtual_port takes as
        // "not virtual".
        const std::string& symbol = static_cast<const CDB_SGATE_DYNAMIC_ATOM*>(n)->get_symbol();
        std::optional<int> wtype = CDB_ATOM_DEFINITIONS::get_wysiwyg_type_for_string(gen_tolower(symbol));
        prim = wtype ? WYS_INFO::find(*wtype) : nullptr;
    } else if (const auto* w = dynamic_cast<const CDB_SGATE_WYSIWYG*>(n)) {
        prim = WYS_INFO::find(w->get_wysiwyg_type());
    }
    if (prim == nullptr) return std::nullopt;
    return prim->atom_type;
}

// Whether the node's port (by its terms' symbol) is a virtual port of its
// atom definition; nodes whose atom defines no ports have none.
bool is_virtual_port(const CDB_SGATE_NODE* n, const std::string& symbol, bool is_output) {
    std::optional<int> atom = n ? atom_type_of(n) : std::nullopt;
    if (!atom || !CDB_ATOM_DEFINITIONS::has_port_table(*atom)) return false;
    // Once an atom has a port table, every port asked about must be in it for the given direction.
    // A missing one means that netlist and atom definitions disagree, which is an internal error
    // and not a "no".
    const CDB_ATOM_PORT_DEF* port_def = CDB_ATOM_DEFINITIONS::find_port(*atom, symbol, is_output);
    if (port_def == nullptr) VESK_INTERNAL_ERROR("port_def");
    return port_def->is_virtual;
}

// The word a bad virtual connection names the node by; null for nodes that
// are not checked.
const char* boundary_kind(const CDB_SGATE_NODE* n) {
    if (n == nullptr) return nullptr;
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) return "Blackbox";
    if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) return "Boundary port";
    return nullptr;
}

std::string node_path(const CDB_SGATE_NODE* n) {
    if (HDB_INSTANCE_NAME* iname = n->get_instance_name()) return iname->get_short_hpath();
    return n->get_string_name();
}

// Posted at the source location of the node's instance name, so the user
// finds the instance in the sources.
bool report_bad_virtual(const char* kind, const CDB_SGATE_NODE* n, const CDB_SGATE_NODE* other) {
    vesk_post_at_node(VESK_MSG::EVESK_CHECK_BAD_VIRTUAL(kind, node_path(n), node_path(other)), n);
    // The constant result lets the caller fold it into its flag. The call stands on the left of
    // the ||, so each bad connection is posted, not just the first.
    return true;
}

// The instance assignments the flat block holds for the partition's
// hierarchy, copied below its stored hierarchy's root.
void import_instance_assignments(VESK_RTL_STAGE::IMPL& impl, VESK_ASSIGNMENT_PROCESSOR& assignments,
                                 TARN_PARTITION& p, HDB_INSTANCE_NAME* root) {
    if (root == nullptr) return;
    HDB_NAMESPACE* names = root->get_namespace();
    // The names get the stage's linker only when they have none of their own. If the stage has
    // none either, link_names made no link, and the import is left out without failing uniquify.
    if (names->get_model_linker() == nullptr) names->set_model_linker(impl.get_model_linker());
    if (names->get_model_linker() == nullptr) {
        vesk_debug_msg(2, "Partition %s has no linked names; no instance assignments imported", hpath(&p).c_str());
        return;
    }
    if (!assignments.import_instance_assignments_from_flat_block(p, root))
        VESK_INTERNAL_ERROR("imported_instance_assignments");
}

// Elapsed seconds as "hh:mm:ss".
std::string elapsed_text(double seconds) {
    // Fractions are cut off and negative times count as zero. For example 3725.9 becomes 3725,
    // which gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "01:02:05". Hours are not
    // wrapped: from 100 on they take more digits.
    const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

// Entity and wildcard assignments of every partition's names.
void hdb_entity_wildcard_expansion(TARN_PARTITION& top) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "hdb_entity_wildcard_expansion", 0);
    HDB_INSTANCE_NAME* top_iname = top.get_instance_name();
    vesk_post_at_iname(VESK_MSG::IVESK_ENTITY_WILDCARD_EXPANSION_START(top_iname), top_iname);
    // A steady clock keeps the elapsed time right when the system time is changed during the
    // expansion.
    const auto start = std::chrono::steady_clock::now();
    HDB_ENTITY_WILDCARD_EXPANDER expander(top.get_hdb(), true, cfg_is_on("hdb_dump_option_expansion", false));
    // The names of all partitions are gathered first and expanded in one call.
    // vesk_uniquify_design runs this after remove_dissolved, so partitions that were dissolved no
    // longer take part.
    std::vector<HDB_NAMESPACE*> namespaces;
    for (TARN_PARTITION* p : top.sub_tree())
        if (HDB_NAMESPACE* names = p->get_hdb()) namespaces.push_back(names);
    expander.expand_assignments_given_namespaces(namespaces);
    expander.init_wildcarded_assignments(top.get_hdb());
    for (const std::string& line : expander.dump_lines()) vesk_debug_msg(2, "%s", line.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vesk_post_at_iname(VESK_MSG::IVESK_ENTITY_WILDCARD_EXPANSION_END(top_iname, elapsed_text(seconds)), top_iname);
}

// Every partition records the design's checksum; a changed one warns once
// when partitions are preserved.
void record_design_checksums(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    const std::string checksum = vesk_compute_design_checksum(vesk_get_top_namespace(impl));
    for (TARN_PARTITION* p : top.sub_tree()) {
        HDB_NAMESPACE* names = p->get_hdb();
        // The order of the tests matters: vesk_record_design_checksum also does the recording, so
        // it has to run before the preserved flag is looked at. Otherwise partitions would go
        // unrecorded whenever no warning is due.
        if (names == nullptr || vesk_record_design_checksum(*names, checksum) || !impl.preserved_partition()) continue;
        HDB_INSTANCE_NAME* iname = p->get_instance_name();
        vesk_post_at_iname(VESK_MSG::WVESK_RTL_FILES_ARE_CHANGED_IN_ITC_FLOW(), iname);
        // Clearing the flag is what limits the warning to one; the loop still records the checksum
        // in the partitions that follow.
        impl.set_preserved_partition(false);
    }
}

}  // namespace

bool vesk_uniquify_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "uniquify_partition", 0);
    impl.notify_before_uniquify_partition(p);
    TARN_PARTITION* parent = p.get_parent();
    // A parent has to be uniquified before its children. The pre-order walk of
    // vesk_uniquify_design sees to that; a direct call for a child whose parent is still SOURCE
    // returns false with only a debug message, after the before-uniquify notification has gone
    // out.
    if (parent && impl.get_partition_state(parent) == PARTITION_STATE::SOURCE) {
        vesk_debug_msg(2, "Uniquify(%s) requires unique parent(%s)", hpath(&p).c_str(), hpath(parent).c_str());
        return false;
    }
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(&p);
    if (model == nullptr) {
        post_error(
            "Partition \"%1!s!\" has no elaborated netlist to uniquify; elaborate the design first/EVESK_UNIQUIFY",
            p.get_name());
        return false;
    }
    HDB_INSTANCE_NAME* root = hierarchy_root(model);
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> assignments(
        VESK_ASSIGNMENT_PROCESSOR::create(*impl.get_current_design()));
    // The defaults elaboration made for the partition's names go; those the
    // user wrote stay.
    assignments->remove_default_parameters(p, root);
    const PARTITION_STATE state = impl.get_partition_state(&p);
    bool result = true;
    // A partition that is not freshly elaborated only has its agents told, and is finished unless
    // it is the top. The top is bound, linked and given its assignments again, so its agents are
    // notified a second time below, and both rounds must succeed.
    if (state != PARTITION_STATE::SOURCE) {
        result = impl.notify_after_uniquify_partition(p);
        if (!p.is_top()) return result;
    }
    CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&p);
    bind_to_component(component, model);
    if (p.is_top()) {
        link_names(impl, p, p.get_instance_name(), root);
    } else {
        if (!component || !component->get_instance_name())
            VESK_INTERNAL_ERROR("component && component->get_instance_name()");
        // When the component already carries the stored root as its name, the names below it are
        // the stored ones and need no link.
        if (component->get_instance_name() != root) link_names(impl, p, component->get_instance_name(), root);
    }
    import_instance_assignments(impl, *assignments, p, root);
    if (!expand_entity_assignments_after_uniquify() && root) hdb_expand_entity_assignments(root);
    // The state changes before the agents are told, and it is what lets the children pass the
    // parent test above. A pre-compiled top keeps its state.
    if (state != PARTITION_STATE::PRECOMPILED) impl.set_partition_state(&p, PARTITION_STATE::UNIQUIFIED);
    result = impl.notify_after_uniquify_partition(p) && result;
    if (cfg_is_on("vesk_dump_assignments", false)) vesk_dump_partition_assignments(impl, p, *model);
    if (!p.is_top()) {
        // The dissolve stands on the left of the &&, so it happens even when an agent has failed.
        // A temporary partition leaves here, without a corrected database path or a completion
        // mark.
        if (is_temporary(p)) return dissolve_temporary(impl, p, root) && result;
        vesk_correct_partition_db_path(p);
    }
    if (HDB_NAMESPACE* names = p.get_hdb()) names->set_completion(1);
    return result;
}

// A user partition's database is the one its identity names; one that
// names another is moved to the partitioned snapshot of the top's iteration.
void vesk_correct_partition_db_path(TARN_PARTITION& p) {
    const LOMB_PATH current = p.get_db_path();
    vesk_debug_msg(2, "Partition %s has LOMB path %s after uniquify", hpath(&p).c_str(), current.to_string().c_str());
    const LOMB_VLNV& identity = p.get_vlnv();
    LOMB_PATH expected;
    expected.set_location(identity.vendor, identity.library, identity.name, "");
    // Only this one field is compared. A path that agrees in it is kept whatever its snapshot and
    // iteration are.
    if (expected.get_field(LOMB_PATH::LOCATION_2) == current.get_field(LOMB_PATH::LOCATION_2)) {
        vesk_debug_msg(2, "%s", " * Path is already set correctly");
        return;
    }
    TARN_PARTITION* top = p.get_design() ? p.get_design()->get_top_partition() : nullptr;
    expected.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    // Without a design or a top partition the new path gets its location and snapshot but no
    // iteration from here.
    if (top) expected.set_field(LOMB_PATH::ITERATION, top->get_db_path().get_field(LOMB_PATH::ITERATION));
    p.set_db_path(expected);
    vesk_debug_msg(2, " * Changed LOMB path to %s", expected.to_string().c_str());
}

bool vesk_delete_nodes_marked_for_deletion(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    for (TARN_PARTITION* p : partition.sub_tree()) {
        PARTITION_STATE s = impl.get_partition_state(p);
        // Pre-compiled netlists stay as they were stored, and a dissolved partition is passed over
        // before its model is asked for. For the others a missing model is an internal error, so
        // the function never returns false.
        if (s == PARTITION_STATE::PRECOMPILED || s == PARTITION_STATE::DISSOLVED) continue;
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        if (model == nullptr) VESK_INTERNAL_ERROR("model != nullptr");
        vesk_delete_marked_nodes(model->get_sgate_netlist());
    }
    return true;
}

size_t vesk_delete_marked_nodes(CDB_SGATE_NETLIST* netlist) {
    return netlist ? netlist->delete_flagged_nodes(CDB_SWEEP_DELETE) : 0;
}

bool vesk_check_cross_module_references(VESK_RTL_STAGE::IMPL& impl) {
    bool result = true;
    // The design must have a top partition; vesk_uniquify_design has made sure of that before it
    // calls.
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    for (TARN_PARTITION* p : top->sub_tree()) {
        PARTITION_STATE s = impl.get_partition_state(p);
        // The references looked for lead from a partition into its parent, so the top has none to
        // check. Skipping it also means the parent test below should hold.
        if (p->is_top() || s == PARTITION_STATE::DISSOLVED || s == PARTITION_STATE::PRECOMPILED) continue;
        // A partition without its stored netlist has nothing to check; the
        // walk goes on with the others.
        auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p->get_state().find("sgate_netlist"));
        if (model == nullptr) continue;
        CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
        if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
        for (CDB_SGATE_NODE* n : netlist->nodes()) {
            if (!n || n->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
            if (!(static_cast<CDB_SGATE_IO*>(n)->get_io_flags() & CDB_SGATE_IO::IO_FLAG_CROSS_MODULE_REFERENCE))
                continue;
            if (p->get_parent() == nullptr) VESK_INTERNAL_ERROR("p.get_parent()");
            vesk_post(VESK_MSG::EVESK_CROSS_MODULE_REFERENCE_ACROSS_PARTITIONS(hpath(p), hpath(p->get_parent())));
            result = false;
            // The message names only the partition and its parent, so further ports of the same
            // partition would repeat it word for word. The other partitions are still checked.
            break;
        }
    }
    return result;
}

// True means that a bad connection was found, the reverse of the other checks here; the caller
// turns it into a failure. A null netlist gives false.
bool vesk_check_bad_virtual_connections(CDB_SGATE_NETLIST* netlist) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "check_bad_virtual_connections", 0);
    if (netlist == nullptr) return false;
    bool reported = false;
    for (CDB_SGATE_NODE* n : netlist->nodes()) {
        const char* kind = boundary_kind(n);
        if (kind == nullptr) continue;
        // The virtual port is looked for at the far end of the connection: the driver's output
        // port for an input, and each load's input port for an output. An undriven input is passed
        // over.
        for (CDB_SGATE_ITERM* in : n->iterms()) {
            CDB_SGATE_OTERM* driver = in->get_source();
            if (driver && is_virtual_port(driver->get_owner(), driver->get_port_symbol(), true))
                reported = report_bad_virtual(kind, n, driver->get_owner()) || reported;
        }
        for (CDB_SGATE_OTERM* out : n->oterms())
            for (CDB_SGATE_ITERM* load : out->fanouts())
                if (is_virtual_port(load->get_owner(), load->get_port_symbol(), false))
                    reported = report_bad_virtual(kind, n, load->get_owner()) || reported;
    }
    return reported;
}

bool vesk_post_uniquify(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION&) { return impl.post_uniquify(); }

// After the elaboration check, most steps run even if an earlier one failed, each folding its
// outcome into result, so that one run reports as many errors as it can. The verdict comes after
// the virtual-connection check: on failure the top becomes NONE, and the final notification,
// checksums and post-uniquify processing are left out.
bool vesk_uniquify_design(VESK_RTL_STAGE::IMPL& impl) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "uniquify", 0);
    TARN_DESIGN* design = impl.get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) {
        post_error("There is no design to uniquify%1!s!/EVESK_UNIQUIFY", "");
        return false;
    }
    vesk_update_source_file_proxies(impl);
    impl.get_instance_manager().reset();
    static const CFG_CACHED_SWITCH cleanup("vesk_cleanup_vrfx_static_data", true);
    if (cleanup) vesk_destroy_vrfx_analyzer(impl);
    // Nothing is changed when a partition was never elaborated.
    if (!check_partitions_elaborated(impl, *top)) {
        // This state also blocks a save: reference_state in vesk_save_design.cpp finds the top
        // first in pre-order, and NONE makes snapshot_to_write refuse with the message that
        // elaboration or uniquify failed.
        impl.set_partition_state(top, PARTITION_STATE::NONE);
        return false;
    }
    bool result = impl.notify_before_uniquify(precompiled_partitions(impl, *top));
    if (cfg_is_on("vesk_dump_hdb", false)) vesk_dump_hdb(impl, "pre_unique");
    if (cfg_is_on("hdb_dump_stat", false)) vesk_dump_hdb_stats_summary(impl, *design, "elaborated");
    if (cfg_is_on("vesk_dump_hdb_names_assignments_options", false)) vesk_dump_names_assignments_options(impl, "elaborated");
    std::vector<uint32_t> dissolved;
    for (TARN_PARTITION* p : top->sub_tree()) {
        if (impl.get_partition_state(p) == PARTITION_STATE::PRECOMPILED) {
            result = take_precompiled_partition(impl, *p) && result;
            continue;
        }
        result = vesk_uniquify_partition(impl, *p) && result;
        // Only the id is noted. Removing the partition now would change the tree while it is being
        // walked, and the global-pin steps still run before remove_dissolved.
        if (impl.get_partition_state(p) == PARTITION_STATE::DISSOLVED) dissolved.push_back(p->get_id());
    }
    // The check has to come before the next call, which takes away the pins it is about.
    result = vesk_check_globals_across_partitions(impl) && result;
    result = vesk_remove_global_pins(impl) && result;
    remove_dissolved(*design, dissolved);
    vesk_delete_nodes_marked_for_deletion(impl, *top);
    // Skipped when something has already failed, unlike the wildcard expansion and the
    // virtual-connection check below, which run either way.
    if (result) result = vesk_check_cross_module_references(impl);
    if (expand_entity_assignments_after_uniquify()) {
        vesk_debug_msg(3, "%s", "expand_entity_assignments after uniquify");
        if (HDB_NAMESPACE* names = top->get_hdb()) expand_entity_assignments_recursively(names->get_root());
    }
    hdb_entity_wildcard_expansion(*top);
    bool bad_virtual = false;
    for (TARN_PARTITION* p : top->sub_tree()) {
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        if (model == nullptr) VESK_INTERNAL_ERROR("sgate_model");
        bad_virtual = vesk_check_bad_virtual_connections(model->get_sgate_netlist()) || bad_virtual;
    }
    if (bad_virtual) result = false;
    if (!result) {
        impl.set_partition_state(top, PARTITION_STATE::NONE);
        return false;
    }
    result = impl.notify_after_uniquify() && result;
    // A run that failed leaves the recorded checksums alone, so the next successful one is still
    // compared with the last good state.
    if (result) record_design_checksums(impl, *top);
    dump_uniquified(impl, *top);
    // Post-uniquify processing runs even if an agent failed in the notification just before. That
    // failure still makes the call return false, but the top's state is not set back to NONE for
    // it.
    return vesk_post_uniquify(impl, *top) && result;
}

bool VESK_RTL_STAGE::uniquify() { return vesk_uniquify_design(*m_impl); }
// Works on the one partition only: the design-wide steps, such as removing dissolved partitions,
// handling global pins and expanding wildcards, belong to the overload without arguments.
bool VESK_RTL_STAGE::uniquify(TARN_PARTITION& partition) { return vesk_uniquify_partition(*m_impl, partition); }
bool VESK_RTL_STAGE::dissolve_partition(const std::string& name) { return vesk_dissolve_partition(*m_impl, name); }

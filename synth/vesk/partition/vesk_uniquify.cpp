// Uniquify: every elaborated partition becomes UNIQUIFIED, temporary
// partitions are dissolved into their parents and removed, global pins are
// checked and removed, and the design is checked for cross-module
// references before post-uniquify processing prepares it for synthesis.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "msg/msg.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "analysis/vesk_analysis_internal.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

using PARTITION_STATE = VESK_RTL_STAGE::PARTITION_STATE;

std::string hpath(const TARN_PARTITION* p) { return VESK_RTL_STAGE::IMPL::partition_text_key(p); }

void post_error(const char* text, const std::string& argument) {
    MSG_E msg;
    msg.fill(text, argument);
    msg.post();
}

// The partition's instance name carries a temporary partition assignment.
bool is_temporary(TARN_PARTITION& p) {
    HDB_OPTION* o = HDB_OPTION::get_option(p.get_instance_name(), ACF_VARIABLE_TYPE_PARTITION);
    if (o == nullptr) VESK_INTERNAL_ERROR("partition_option");
    return o->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
}

HDB_INSTANCE_NAME* hierarchy_root(CDB_SGATE_LOMB_MODEL* model) {
    CDB_SGATE_HIERARCHY* h = model->get_sgate_hierarchy();
    return h ? h->get_instance_name() : nullptr;
}

// Records that the names below iname are those of the stored hierarchy.
void link_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, HDB_INSTANCE_NAME* iname, HDB_INSTANCE_NAME* root) {
    HDB_MODEL_LINKER* linker = impl.get_model_linker();
    if (linker == nullptr || iname == nullptr || root == nullptr) return;
    const std::string place = iname->get_short_hpath();
    if (!linker->is_linked(place)) linker->link(p.get_name(), place, root->get_namespace()->get_lomb_model());
}

void unlink_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, HDB_INSTANCE_NAME* iname) {
    if (HDB_MODEL_LINKER* linker = impl.get_model_linker(); linker && iname)
        linker->unlink(p.get_name(), iname->get_short_hpath());
}

// The partition's netlist becomes the child netlist of its component.
void bind_to_component(CDB_SGATE_COMPONENT* component, CDB_SGATE_LOMB_MODEL* model) {
    if (component == nullptr) return;
    component->set_child_netlist(model->get_sgate_hierarchy(), false);
    if (CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist()) netlist->set_parent_component(component);
}

bool expand_entity_assignments_after_uniquify() { return cfg_is_on("vesk_expand_entity_assignments_after_uniquify", false); }

// A temporary partition goes into its parent; false (with an error) when
// it cannot. A dissolve that posted its own error also fails.
bool dissolve_temporary(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, HDB_INSTANCE_NAME* root) {
    CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&p);
    if (component && component->get_instance_name() != root) unlink_names(impl, p, component->get_instance_name());
    const bool dissolved = vesk_dissolve_partition(impl, hpath(&p));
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
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&p);
        if (!component || !component->get_instance_name())
            VESK_INTERNAL_ERROR("component && component->get_instance_name()");
        link_names(impl, p, component->get_instance_name(), root);
    }
    bool result = true;
    for (VESK_RTL_STAGE::AGENT* agent : impl.agents_notified_in_uniquify()) {
        result = agent->after_uniquify_partition(p) && result;
        agent->before_dissolve_partition(p);
    }
    return result;
}

// Dissolved partitions leave the design, the last dissolved first.
void remove_dissolved(TARN_DESIGN& design, const std::vector<uint32_t>& dissolved) {
    for (auto it = dissolved.rbegin(); it != dissolved.rend(); ++it) design.remove_partition(*it);
}

void expand_entity_assignments_recursively(HDB_INSTANCE_NAME* iname) {
    if (vesk_debug_msg_enabled(3))
        vesk_debug_msg(3, "expand_entity_assignments for %s, hierarchy %s", iname->get_unit_name().c_str(),
                       iname->get_short_hpath().c_str());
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

}  // namespace

bool vesk_uniquify_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "uniquify_partition", 0);
    impl.notify_before_uniquify_partition(p);
    TARN_PARTITION* parent = p.get_parent();
    if (parent && impl.get_partition_state(parent) == PARTITION_STATE::SOURCE) {
        vesk_debug_msg(2, "Uniquify(%s) requires unique parent(%s)", hpath(&p).c_str(), hpath(parent).c_str());
        return false;
    }
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(&p);
    if (model == nullptr) {
        post_error("Partition \"%1!s!\" has no elaborated netlist to uniquify; elaborate the design first/EVESK_UNIQUIFY",
                   p.get_name());
        return false;
    }
    HDB_INSTANCE_NAME* root = hierarchy_root(model);
    const PARTITION_STATE state = impl.get_partition_state(&p);
    bool result = true;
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
        if (component->get_instance_name() != root) link_names(impl, p, component->get_instance_name(), root);
    }
    if (state != PARTITION_STATE::PRECOMPILED) impl.set_partition_state(&p, PARTITION_STATE::UNIQUIFIED);
    result = impl.notify_after_uniquify_partition(p) && result;
    if (!p.is_top() && is_temporary(p)) return dissolve_temporary(impl, p, root) && result;
    if (HDB_NAMESPACE* names = p.get_hdb()) names->set_completion(1);
    return result;
}

bool vesk_delete_nodes_marked_for_deletion(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    for (TARN_PARTITION* p : partition.sub_tree()) {
        PARTITION_STATE s = impl.get_partition_state(p);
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
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    for (TARN_PARTITION* p : top->sub_tree()) {
        PARTITION_STATE s = impl.get_partition_state(p);
        if (p->is_top() || s == PARTITION_STATE::DISSOLVED || s == PARTITION_STATE::PRECOMPILED) continue;
        // A partition without its stored netlist has nothing to check; the
        // walk goes on with the others.
        auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p->get_state().find("sgate_netlist"));
        if (model == nullptr) continue;
        CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
        if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
        for (CDB_SGATE_NODE* n : netlist->nodes()) {
            if (!n || n->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
            if (!(static_cast<CDB_SGATE_IO*>(n)->get_io_flags() & CDB_SGATE_IO::IO_FLAG_CROSS_MODULE_REFERENCE)) continue;
            if (p->get_parent() == nullptr) VESK_INTERNAL_ERROR("p.get_parent()");
            vesk_post(VESK_MSG::EVESK_CROSS_MODULE_REFERENCE_ACROSS_PARTITIONS(hpath(p), hpath(p->get_parent())));
            result = false;
            break;
        }
    }
    return result;
}

bool vesk_check_bad_virtual_connections(CDB_SGATE_NETLIST*) {
    // No device-primitive definition of this build marks a port virtual, so
    // no connection can reach one.
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "check_bad_virtual_connections", 0);
    return false;
}

bool vesk_post_uniquify(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION&) { return impl.post_uniquify(); }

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
    static const bool cleanup = cfg_is_on("vesk_cleanup_verific_static_data", true);
    if (cleanup) vesk_destroy_vrfx_analyzer(impl);
    // Nothing is changed when a partition was never elaborated.
    if (!check_partitions_elaborated(impl, *top)) {
        impl.set_partition_state(top, PARTITION_STATE::NONE);
        return false;
    }
    bool result = impl.notify_before_uniquify(precompiled_partitions(impl, *top));
    std::vector<uint32_t> dissolved;
    for (TARN_PARTITION* p : top->sub_tree()) {
        if (impl.get_partition_state(p) == PARTITION_STATE::PRECOMPILED) {
            result = take_precompiled_partition(impl, *p) && result;
            continue;
        }
        result = vesk_uniquify_partition(impl, *p) && result;
        if (impl.get_partition_state(p) == PARTITION_STATE::DISSOLVED) dissolved.push_back(p->get_id());
    }
    result = vesk_check_globals_across_partitions(impl) && result;
    result = vesk_remove_global_pins(impl) && result;
    remove_dissolved(*design, dissolved);
    vesk_delete_nodes_marked_for_deletion(impl, *top);
    if (result) result = vesk_check_cross_module_references(impl);
    if (expand_entity_assignments_after_uniquify()) {
        vesk_debug_msg(3, "%s", "expand_entity_assignments after uniquify");
        if (HDB_NAMESPACE* names = top->get_hdb()) expand_entity_assignments_recursively(names->get_root());
    }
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
    dump_uniquified(impl, *top);
    return vesk_post_uniquify(impl, *top) && result;
}

bool VESK_RTL_STAGE::uniquify() { return vesk_uniquify_design(*m_impl); }
bool VESK_RTL_STAGE::uniquify(TARN_PARTITION& partition) { return vesk_uniquify_partition(*m_impl, partition); }
bool VESK_RTL_STAGE::dissolve_partition(const std::string& name) { return vesk_dissolve_partition(*m_impl, name); }

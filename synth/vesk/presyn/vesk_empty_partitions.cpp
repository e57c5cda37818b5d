// Emptying the partitions assigned EMPTY, the last netlist step of
// pre-synthesis processing: each such partition is checked, the clock
// generation logic that crosses partition boundaries is marked, the
// partitions are emptied one by one and the marking flags are cleared.
#include <algorithm>
#include <string>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "passes/vesk_sgate_empty.h"
#include "presyn/vesk_post_uniquify.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// The marking walk may cross partition boundaries at most this often, or
// twice the number of partitions when that is more.
constexpr int kMinCrossingLimit = 1000;

// Read at several points of one run: it decides both how partitions are checked and whether clock
// generation logic is marked and its flags cleared.
bool preserve_clk_gen() { return cfg_is_on("vesk_enable_preserve_clk_gen_empty", true); }

std::string short_path(const TARN_PARTITION& p) {
    HDB_INSTANCE_NAME* iname = p.get_instance_name();
    return iname ? iname->get_short_hpath() : "|";
}

// The path shown in the debug lines: "|" for the top.
std::string shown_path(const TARN_PARTITION& p) { return p.is_top() ? "|" : short_path(p); }

void post_at_partition(MSG_POST* msg, const TARN_PARTITION& p) {
    HDB_INSTANCE_NAME* iname = p.get_instance_name();
    vesk_post_msg_at_iname(msg, &iname, nullptr);
}

// Used both to refuse EMPTY on such a partition and to stop the search for a precompiled ancestor
// at it.
bool is_special(const TARN_PARTITION& p) { return p.is_pr_partition() || p.is_reserved_core_partition(); }

// A missing model or netlist is an internal error here, while the marking step skips a partition
// without a model.
CDB_SGATE_NETLIST* netlist_of(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* p) {
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
    if (model == nullptr) VESK_INTERNAL_ERROR("sgate_model");
    CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
    if (netlist == nullptr) VESK_INTERNAL_ERROR("sgate_netlist");
    return netlist;
}

// Every partition with EMPTY is checked (all refusals reported); true with
// the count of the ones whose netlist has something to empty.
bool check_empty_partitions(VESK_RTL_STAGE::IMPL& impl, int& candidates) {
    // Precompiled partitions are not filtered out, so one that is assigned EMPTY reaches the check
    // and is refused with a message. The count is only added to, so the caller has to start it at
    // zero.
    bool result = true;
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        if (!vesk_is_empty_partition(impl, p, false)) continue;
        if (!vesk_check_partition_can_be_emptied(impl, *p)) {
            result = false;
            continue;
        }
        if (netlist_of(impl, p)->node_count() > 0) ++candidates;
        else vesk_debug_msg(2, "Skip empty function on partition %s with empty netlist.", p->get_name().c_str());
    }
    return result;
}

bool empty_one_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(&p);
    if (model == nullptr) VESK_INTERNAL_ERROR("sgate_model");
    VESK_SGATE_EMPTY_CONTEXT context(model->get_sgate_netlist(), model->get_sgate_hierarchy());
    const std::string path = shown_path(p);
    vesk_debug_msg(2, "Begin to empty partition %s.", path.c_str());
    // A failure is posted at the partition and leaves its emptied state unset; the state is set
    // only after vesk_sgate_empty succeeded.
    if (context.netlist == nullptr || !vesk_sgate_empty(context)) {
        vesk_debug_msg(2, "Failed to empty the netlist for partition %s.", path.c_str());
        post_at_partition(VESK_MSG::EVESK_FAIL_TO_EMPTY_PARTITION(p.get_name(), short_path(p)), p);
        return false;
    }
    vesk_debug_msg(2, "Successfully emptied the netlist for partition %s.", path.c_str());
    p.get_state().set_emptied(true);  // what the save records
    vesk_post(VESK_MSG::IVESK_PARTITION_DONE_EMPTY(p.get_instance_name(), p.get_name(), short_path(p)));
    return true;
}

// Whether the partition's netlist can be walked by the marking.
bool usable_for_marking(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, CDB_SGATE_HIERARCHY* hierarchy,
                        CDB_SGATE_NETLIST* netlist, CDB_SGATE_COMPONENT* component) {
    if (netlist->node_count() == 0) return false;
    CDB_SGATE_HIERARCHY* bound = component ? component->get_child_netlist() : nullptr;
    // A partition below the top must have a component bound to this very netlist. The top may have
    // no component or an unbound one, but a bound one must lead to the same hierarchy.
    if (!p.is_top()) return bound != nullptr && bound->get_netlist() == netlist;
    return bound == nullptr || bound == hierarchy;
}

}  // namespace

// A partition without the EMPTY option counts as not empty. With skip_precompiled set, a
// precompiled partition also gives false whatever its option says; the checks pass false so that
// they can refuse it.
bool vesk_is_empty_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* p, bool skip_precompiled) {
    if (skip_precompiled && impl.get_partition_state(p) == STATE::PRECOMPILED) return false;
    return HDB_DERIVED_OPTION<1>::get_single_option(p->get_instance_name(), ACF_VARIABLE_TYPE_EMPTY).value_or(false);
}

// The partition must carry a PARTITION option with an assignment, or this is an internal error.
// The callers therefore test for the top partition first and do not ask about it. Assignments
// flagged as system made do not count as the user's.
bool vesk_is_unmapped_user_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* p) {
    // A dissolved partition lives on in its parent's netlist only.
    const STATE state = impl.get_partition_state(p);
    if (state == STATE::MAPPED || state == STATE::DISSOLVED) return false;
    HDB_OPTION* option = HDB_OPTION::get_option(p->get_instance_name(), ACF_VARIABLE_TYPE_PARTITION);
    if (option == nullptr || option->get_assignment() == nullptr) VESK_INTERNAL_ERROR("partition_option");
    return !option->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
}

// Besides answering whether the partition has children, this posts one message that lists each of
// them, so it should be called only when that report is wanted.
bool vesk_report_children_of_empty_parent(VESK_RTL_STAGE::IMPL&, TARN_PARTITION& p) {
    if (p.is_leaf()) return false;
    MSG_POST* msg = VESK_MSG::EVESK_INVALID_TO_EMPTY_NESTED_PARENT_DUE_TO_CHILD(p.get_name(), short_path(p));
    for (TARN_PARTITION* child : p.children())
        msg->add_msg(VESK_MSG::EVESK_CHILD_OF_INVALID_EMPTY_PARENT(child->get_name(), short_path(*child)));
    vesk_post(msg);
    return true;
}

// The nearest ancestor that meets one of the tests decides. The top, a special partition or one
// assigned EMPTY ends the walk with false, even if a precompiled one lies above it. An EMPTY
// ancestor has a child, so its own check refuses it.
bool vesk_has_precompiled_ancestor(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    for (TARN_PARTITION* parent = p.get_parent(); parent != nullptr; parent = parent->get_parent()) {
        if (parent->is_top() || is_special(*parent) || vesk_is_empty_partition(impl, parent, false)) return false;
        if (impl.get_partition_state(parent) == STATE::PRECOMPILED) return true;
    }
    return false;
}

// The first reason that applies is the one posted, so the order matters. A precompiled partition
// with children gets only the precompiled message, since the child report posts as it runs and is
// not reached. A parent that does reach it gets two messages: the list of its children and then
// the refusal.
bool vesk_check_partition_can_be_emptied(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    const std::string name = p.get_name();
    const std::string path = short_path(p);
    MSG_POST* refusal = nullptr;
    if (p.is_top()) refusal = VESK_MSG::EVESK_INVALID_TO_EMPTY_TOP_PARTITION();
    else if (impl.get_partition_state(&p) == STATE::PRECOMPILED)
        refusal = VESK_MSG::EVESK_INVALID_TO_EMPTY_PARTITION(name, path);
    else if (is_special(p)) refusal = VESK_MSG::EVESK_INVALID_TO_EMPTY_SPECIAL_PARTITION(name, path);
    else if (vesk_report_children_of_empty_parent(impl, p))
        refusal = VESK_MSG::EVESK_INVALID_TO_EMPTY_NESTED_PARENT_PARTITION(name, path);
    else if (vesk_has_precompiled_ancestor(impl, p))
        refusal = VESK_MSG::EVESK_INVALID_TO_EMPTY_NESTED_CHILD_PARTITION(name, path);
    if (refusal == nullptr) return true;
    post_at_partition(refusal, p);
    return false;
}

// The fixed minimum holds up to 500 partitions: 300 give 1000, while 800 give 1600.
int vesk_clock_gen_crossing_limit(int partitions) { return std::max(2 * partitions, kMinCrossingLimit); }

// Hands the netlists of the top and of the unmapped user partitions to one marker, including those
// that stay whole, because a clock path may run through them on its way to a partition that will
// be emptied. The marking then runs once over all of them, bounded by the crossing limit.
bool vesk_mark_clk_gen_for_empty_partitions(VESK_RTL_STAGE::IMPL& impl) {
    const bool clock_only = cfg_is_on("vesk_clk_gen_for_clk_only_in_empty", false);
    const bool diff_flag = cfg_is_on("vesk_use_diff_flag_clk_gen_in_empty_partition", false);
    VESK_CLK_GEN_MARKER marker(cfg_is_on("vesk_empty_debug_dump", false));
    bool result = true;
    int count = 0;
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        if (!p->is_top() && !vesk_is_unmapped_user_partition(impl, p)) continue;
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        if (model == nullptr) {
            if (vesk_debug_msg_enabled(2)) vesk_debug_msg(2, "No sgate model for partition %s", p->get_name().c_str());
            continue;
        }
        CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
        if (netlist == nullptr) VESK_INTERNAL_ERROR("sgate_netlist");
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(p);
        if (!p->is_top() && component == nullptr) VESK_INTERNAL_ERROR("p.is_top() || component != nullptr");
        if (!usable_for_marking(impl, *p, model->get_sgate_hierarchy(), netlist, component)) {
            vesk_debug_msg(2, "Partition %s has empty or mock-up netlist.", p->get_name().c_str());
            continue;
        }
        // A precompiled partition can still be added for the walk, but never as one to be emptied.
        const bool candidate = vesk_is_empty_partition(impl, p, true);
        if (candidate) vesk_debug_msg(2, "Add empty partition %s for clock generation marking.", p->get_name().c_str());
        else vesk_debug_msg(2, "Add partition %s for clock generation marking.", p->get_name().c_str());
        ++count;
        // The flags are created on each netlist before it is added to the marker. The separate
        // in-partition flag exists only when its switch is on, and the marker is told the opposite
        // of that switch.
        GEN_DYN_FLAG_MANAGER* flags = netlist->get_flag_mgr();
        for (const char* name : {VESK_FLAG_PRESERVE_IN_EMPTY, VESK_FLAG_CLKGEN_BACKWARD_VISITED,
                                 VESK_FLAG_CLK_IPIN_IN_EMPTY, VESK_FLAG_CLK_OTERM_IN_EMPTY})
            flags->create_flag(name);
        if (diff_flag) flags->create_flag(VESK_FLAG_CLKGEN_IN_PARTITION);
        // The top is added without a component. If adding fails, the loop ends and the function
        // returns false without marking.
        if (!marker.add_partition(p, p->is_top() ? nullptr : component, netlist, candidate, clock_only, !diff_flag)) {
            result = false;
            break;
        }
    }
    vesk_debug_msg(2, "Prepare data for traversing clock generation in %d partitions.", count);
    // The limit depends on how many partitions were really added, so it can be set only after the
    // loop.
    marker.set_iteration_limit(vesk_clock_gen_crossing_limit(count));
    vesk_debug_msg(2, "Set limit for the number of cross partition traversing to %d.", marker.get_iteration_limit());
    if (!result) return false;
    return marker.mark_across_partitions(VESK_FLAG_PRESERVE_IN_EMPTY, VESK_FLAG_CLK_IPIN_IN_EMPTY,
                                         VESK_FLAG_CLK_OTERM_IN_EMPTY);
}

// Selects partitions with the same tests as the marking, then clears only those assigned EMPTY and
// not precompiled. It runs after the last partition was emptied.
void vesk_clear_clock_gen_flags_of_empty_partitions(VESK_RTL_STAGE::IMPL& impl) {
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        if (!p->is_top() && !vesk_is_unmapped_user_partition(impl, p)) continue;
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        if (model == nullptr || model->get_sgate_netlist() == nullptr || !vesk_is_empty_partition(impl, p, true)) continue;
        vesk_clear_clock_gen_flags(model->get_sgate_netlist());
    }
}

// With clock preservation on, every partition is checked and the marking finishes before the first
// one is emptied; emptying earlier could remove logic that the walk across partitions has to
// follow. With it off, each partition is checked just before it is emptied.
bool vesk_empty_partitions(VESK_RTL_STAGE::IMPL& impl) {
    bool result = true;
    if (preserve_clk_gen()) {
        int candidates = 0;
        result = check_empty_partitions(impl, candidates);
        // Partitions whose netlists have no nodes are not counted, so if all the EMPTY ones are
        // like that, nothing is marked or emptied and the result is still true.
        if (candidates == 0 || !result) return result;
        if (!vesk_mark_clk_gen_for_empty_partitions(impl)) {
            vesk_debug_msg(2, "%s", "Something wrong in calling mark_clk_gen_for_empty_partitions()");
            return false;
        }
    }
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        bool to_empty = false;
        if (preserve_clk_gen()) {
            // Node counts are not looked at again: once one candidate has nodes, EMPTY partitions
            // with empty netlists go through emptying too.
            to_empty = vesk_is_empty_partition(impl, p, true);
        } else if (vesk_is_empty_partition(impl, p, false)) {
            // The first refusal ends the run here, unlike the check made up front, and partitions
            // earlier in the list have already been emptied.
            if (!vesk_check_partition_can_be_emptied(impl, *p)) return false;
            to_empty = true;
        }
        if (to_empty && !empty_one_partition(impl, *p)) return false;
    }
    if (preserve_clk_gen()) vesk_clear_clock_gen_flags_of_empty_partitions(impl);
    return result;
}

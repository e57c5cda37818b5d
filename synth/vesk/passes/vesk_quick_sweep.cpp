// Quick sweep of a partition's gate netlist during pre-synthesis
// processing, with register sticking and the records of hierarchies that
// the sweep removed completely.
#include "passes/vesk_quick_sweep.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "fio/fio_beside.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "partition/vesk_name_maintenance.h"
#include "passes/vesk_removed_registers.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sgate/sgate_removed_regs.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "sutil/sutil_presynthesis.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// Measures what a quick sweep removes from a partition's netlist by counting gates per parent
// hierarchy before it and survivors after it. The sweep entry point first makes the partition's
// removed-registers database current, then counts, ties assigned registers to constants, sweeps,
// counts again and marks the ancestors of surviving nodes. All these steps share one map of
// records keyed by instance name, and hierarchies that had gates but kept nothing become entries
// of the object's accumulated list. The plexun test filters that list and keeps its answers in a
// process-wide cache, which the constructor empties when the design serial changes.
enum class NODE_CLASS { NOT_COUNTED, REGISTER, RAM, MULTIPLIER, COMBINATIONAL, OTHER };

bool report_switch() {
    static const CFG_CACHED_SWITCH on("vesk_enable_hierarchies_optimized_away_during_sweep_report", true);
    return on;
}

// A primitive flip-flop counts at once; a WYSIWYG cell counts only while its flip-flop is in use
// as one. A cell with the flip-flop bypassed or in latch mode is therefore never stuck to a
// constant, and classify puts it under OTHER unless it is a RAM.
bool is_register(const CDB_SGATE_NODE* n) {
    if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM) return true;
    if (!n->is_wysiwyg()) return false;
    auto* cell = static_cast<const CDB_SGATE_WYSIWYG*>(n);
    return cell->is_ff() && !cell->mode_is_set(CDB_WYSIWYG_MODE_FF_BYPASSED) &&
           !cell->mode_is_set(CDB_WYSIWYG_MODE_FF_IS_LATCH);
}

// The order of the tests matters: registers are taken out before the WYSIWYG branch, which would
// otherwise file a WYSIWYG flip-flop under OTHER. Whatever passes every test is COMBINATIONAL, so
// that class is the remainder and not a positive match. A counted node is sure to have a parent
// name, which the counting relies on.
NODE_CLASS classify(const CDB_SGATE_NODE* n) {
    if (n->get_sgate_type() == CDB_SGATE_IO_ENUM || !n->get_instance_name() || !n->get_instance_name()->get_parent())
        return NODE_CLASS::NOT_COUNTED;
    if (is_register(n)) return NODE_CLASS::REGISTER;
    if (n->is_wysiwyg()) {
        auto* cell = static_cast<const CDB_SGATE_WYSIWYG*>(n);
        return cell->is_ram() || cell->is_lutram() ? NODE_CLASS::RAM : NODE_CLASS::OTHER;
    }
    if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM && n->get_sub_type() == CDB_OPER_MULTIPLY)
        return NODE_CLASS::MULTIPLIER;
    return NODE_CLASS::COMBINATIONAL;
}

// Finds or makes the record of a hierarchy. The texts are filled only on insertion and only when
// asked for, so a record first made by the survivor count has an empty path; it also has no gates,
// which keeps it out of the report. The reference stays valid when the map grows, as unordered_map
// does not move its elements.
VESK_HIERARCHY_INFO& record_of(VESK_HIERARCHIES_INFO& info, HDB_INSTANCE_NAME* hierarchy, bool with_texts) {
    auto [it, inserted] = info.try_emplace(hierarchy);
    if (inserted) {
        it->second.instance = hierarchy;
        if (with_texts) {
            it->second.hierarchy_path = hierarchy->get_hierarchy_path();
            HDB_SOURCE_COMPONENT* c = hierarchy->get_source_component();
            it->second.entity_name = c ? c->get_name() : std::string();
        }
    }
    return it->second;
}

// Partitions whose hierarchies are counted: user partitions, the top among
// them (it stands for the user's design even without a partition
// assignment of its own).
bool counts_hierarchies(const TARN_PARTITION* p) { return p->is_top() || p->is_user_partition(); }

// The constant of the sticking assignment on a register; 0 when none.
int sticking_value(const CDB_SGATE_NODE* n) {
    // The value may be written as a word in either case or as the number of the enum constant.
    // Since 0 means "no sticking" to the caller, neither constant may be 0.
    HDB_OPTION* option = HDB_OPTION::get_option(n->get_instance_name(), ACF_VARIABLE_TYPE_STICK_REGISTER_AND_GO_WRONG);
    if (!option) return 0;
    std::string value = option->get_value_str();
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::toupper(c); });
    if (value == "VCC" || value == std::to_string(ACF_ENUM_VALUE_VCC)) return ACF_ENUM_VALUE_VCC;
    if (value == "GND" || value == std::to_string(ACF_ENUM_VALUE_GND)) return ACF_ENUM_VALUE_GND;
    // A value of the user's settings that is neither: the register is left as it is.
    vesk_debug_msg(2, "%s", vesk_safe_format("Ignoring STICK_REGISTER_AND_GO_WRONG value {} on {}", value,
                                             n->get_string_hpath()).c_str());
    return 0;
}

// A control input of a register is tied to the level at which it does not
// act, unless it is unconnected (neither driven nor tied, itself or through
// the parent input it stands for) or already reads that level.
void tie_off(const SGATE_REGISTER_INPUT& control) {
    CDB_SGATE_ITERM* t = control.term;
    if (t == nullptr || !(cdb_is_connected(t) || cdb_is_parent_connected(t))) return;
    // The inactive level is the opposite of the active one: high for an active-low clear, low for
    // an active-high load.
    const bool off_level = control.active_low;
    const bool reads_constant = t->get_source() == nullptr && t->is_vcc_or_gnd();
    // The level read is the constant after inversion. An active-low clear tied to VCC through an
    // inversion reads low, so it is acting: VCC equals inverted, the test gives false against an
    // off level of true, and the input is retied to a plain VCC.
    if (reads_constant && (t->is_vcc() != t->is_inverted()) == off_level) return;
    t->clear_invert();
    if (off_level) t->set_vcc();
    else t->set_gnd();
}

// The RTL optimisation pass of the quick sweep on this platform: dead and
// constant logic removal, each removed register recorded with its reason.
bool run_rtl_optimisation(CDB_SGATE_HIERARCHY* hierarchy) {
    // A missing hierarchy or netlist is the only failure reported here; the caller turns it into
    // the object's lasting error.
    CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    if (!netlist) return false;
    size_t removed = cdb_sgate_quick_sweep(*netlist);
    netlist->garbage_collect();
    vesk_debug_msg(2, "Quick sweep removed %zu nodes", removed);
    return true;
}

// The report is read on request only (dynamic_report waits for it): its
// file is synced beside the synthesis that follows.
void write_removed_registers_report() {
    const auto not_written = [](const std::string& error) {
        vesk_debug_msg(2, "Cannot write the removed-registers report: %s", error.c_str());
    };
    FIO_COMMITS_BESIDE beside(not_written);
    std::string error;
    if (!sutil_write_removed_registers_report(vesk_dynamic_report_dir(), &error)) not_written(error);
}

// ---- Plexun test ----

std::unordered_map<const HDB_INSTANCE_NAME*, bool>& plexun_cache() {
    static std::unordered_map<const HDB_INSTANCE_NAME*, bool> cache;
    return cache;
}

bool is_plexun_file(const HDB_SOURCE_FILE* f) {
    return f->test_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12)) ||
           f->test_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(5));
}

HDB_SOURCE_FILE* file_of(HDB_NAMESPACE* ns, const HDB_INSTANCE_NAME* iname) {
    return ns ? ns->find_source_file(iname->get_location_file()) : nullptr;
}

// Climbs from the name towards the top until a source file is found, an ancestor is already known
// as plexun code, or the climb ends at the top or at an ancestor without location. The names
// passed on the way gather in visited, so that a yes is cached for the whole chain: if A has no
// file of its own and its parent B has a flagged one, both A and B are stored.
bool check_source_file_is_plexun(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* iname,
                                 std::unordered_map<const HDB_INSTANCE_NAME*, bool>& visited) {
    auto& cache = plexun_cache();
    // Only a true entry settles the question. The lookup itself inserts false for an unknown name,
    // so false means "not known to be" and the search goes on.
    if (cache[iname]) return true;
    HDB_SOURCE_FILE* file = file_of(ns, iname);
    HDB_INSTANCE_NAME* j = iname;
    for (;;) {
        visited[j] = true;
        if (file) break;
        HDB_INSTANCE_NAME* parent = j->get_parent();
        if (!parent) return false;
        if (cache[parent]) {
            for (auto& [name, on] : visited) cache[name] = on;
            return true;
        }
        if (!parent->has_location()) return false;
        file = file_of(ns, parent);
        j = parent;
    }
    if (!is_plexun_file(file)) return false;
    cache[j] = true;
    for (auto& [name, on] : visited) cache[name] = on;
    return true;
}

}  // namespace

void vesk_reset_plexun_cache() { plexun_cache().clear(); }

bool vesk_is_in_plexun_code(HDB_NAMESPACE* top_namespace, HDB_INSTANCE_NAME* iname, const std::string&) {
    std::unordered_map<const HDB_INSTANCE_NAME*, bool> visited;
    if (iname->has_location() && check_source_file_is_plexun(top_namespace, iname, visited)) return true;
    // Without a yes from the name itself, the first child that has a location decides, whether its
    // answer is yes or no; later children are not asked.
    for (HDB_INSTANCE_NAME* child : iname->children())
        if (child->has_location()) return check_source_file_is_plexun(top_namespace, child, visited);
    return false;
}

// ---- Counting and records ----

void vesk_count_hierarchy_nodes(TARN_PARTITION* partition, CDB_SGATE_HIERARCHY* hierarchy, VESK_HIERARCHIES_INFO& info) {
    if (!counts_hierarchies(partition) || !hierarchy->get_netlist()) return;
    for (CDB_SGATE_NODE* n : hierarchy->get_netlist()->nodes()) {
        if (!n) continue;
        NODE_CLASS kind = classify(n);
        if (kind == NODE_CLASS::NOT_COUNTED) continue;
        // The path and entity name are taken here, before the sweep. Nodes that are not counted
        // were skipped above, so a hierarchy holding only such nodes gets no record.
        VESK_HIERARCHY_INFO& r = record_of(info, n->get_instance_name()->get_parent(), true);
        switch (kind) {
            case NODE_CLASS::REGISTER: ++r.registers; break;
            case NODE_CLASS::RAM: ++r.rams; break;
            case NODE_CLASS::MULTIPLIER: ++r.multipliers; break;
            case NODE_CLASS::COMBINATIONAL: ++r.combinational_logic_gates; break;
            case NODE_CLASS::OTHER: ++r.other_logic_gates; break;
            case NODE_CLASS::NOT_COUNTED: break;
        }
    }
}

// Works depth first over the recorded children and stores the answer in each record, so later
// calls reuse it. With A over B over C and two nodes left in C alone, C gets false, B gets true
// from C's count, and A gets true from B's flag. The name must have a record already.
void vesk_mark_hierarchies_with_surviving_nodes(HDB_INSTANCE_NAME* iname, VESK_HIERARCHIES_INFO& info) {
    auto it = info.find(iname);
    VESK_ASSERT(it != info.end());
    // Tests whether an answer is stored, not what it is: a settled false returns here too.
    if (it->second.has_surviving_descendants) return;
    for (HDB_INSTANCE_NAME* child : iname->children()) {
        auto c = info.find(child);
        if (c == info.end()) continue;
        vesk_mark_hierarchies_with_surviving_nodes(child, info);
        // The recursive call has always set the child's flag, so reading it is valid. The first
        // surviving child is enough; its siblings may stay unmarked until they are asked for
        // themselves.
        if (*c->second.has_surviving_descendants || c->second.surviving > 0) {
            info.at(iname).has_surviving_descendants = true;
            return;
        }
    }
    info.at(iname).has_surviving_descendants = false;
}

void vesk_collect_the_synthesized_away_modules(HDB_NAMESPACE* top_namespace, VESK_HIERARCHIES_INFO& info,
                                               std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO>& out) {
    static const CFG_CACHED_SWITCH report_plexuns("vesk_enable_report_plexuns", false);
    std::vector<const VESK_HIERARCHY_INFO*> candidates;
    for (auto& [name, r] : info)
        if (r.surviving == 0 && !r.has_surviving_descendants.value_or(false) && r.gates_before() > 0)
            candidates.push_back(&r);
    // The map has no fixed order, so sorting by path keeps the report the same from run to run.
    // The candidates point into the map, which must not lose entries until the loop below is done.
    std::sort(candidates.begin(), candidates.end(),
              [](auto* a, auto* b) { return a->hierarchy_path < b->hierarchy_path; });
    for (const VESK_HIERARCHY_INFO* r : candidates) {
        if (!report_plexuns && vesk_is_in_plexun_code(top_namespace, r->instance, r->hierarchy_path)) continue;
        VESK_SYNTHESIZED_AWAY_MODULE_INFO m;
        m.hierarchy_name = r->hierarchy_path.empty() ? "top level" : r->hierarchy_path;
        m.entity_name = r->entity_name;
        m.gates_before_sweep = r->gates_before();
        // Copies just the five counts through the common base; the number of instances stays 0 for
        // the report's grouping.
        static_cast<VESK_GATE_COUNTS&>(m) = *r;
        m.instance = r->instance;
        out.push_back(std::move(m));
    }
}

// Holds a register at its constant in three steps: the data input is tied, the power-up level is
// set to match, and controls that could bring in the other level are made inactive.
void vesk_stick_registers_by_assignment(CDB_SGATE_HIERARCHY* hierarchy) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "stick_registers_by_assignment", 0);
    if (!hierarchy || !hierarchy->get_netlist()) return;
    size_t count = 0;
    for (CDB_SGATE_NODE* n : hierarchy->get_netlist()->nodes()) {
        if (!n || !is_register(n) || !n->get_instance_name()) continue;
        int value = sticking_value(n);
        if (!value) continue;
        bool high = value == ACF_ENUM_VALUE_VCC;
        if (vesk_debug_msg_enabled(2))
            vesk_debug_msg(2, "%s", vesk_safe_format("Sticking register {} to {}", n->get_string_hpath(),
                                                     high ? "VCC" : "GND").c_str());
        ++count;
        CDB_SGATE_ITERM* iterm = sutil_get_dff_data(n).term;
        if (!iterm) VESK_INTERNAL_ERROR("iterm");
        // The inversion goes first, since an inverted data input tied to VCC would load 0.
        iterm->clear_invert();
        if (high) iterm->set_vcc();
        else iterm->set_gnd();
        // With the opposite power-up level the register would start at one value and change at its
        // first clock, and so would not be constant.
        sutil_set_dff_powers_up_high(n, high);
        // Nothing may load another value or move the register off the
        // constant: the loads go, and the clears of a register held high or
        // the preset of one held low.
        tie_off(sutil_get_dff_sload(n));
        tie_off(sutil_get_dff_aload(n));
        if (high) {
            tie_off(sutil_get_dff_clear(n));
            tie_off(sutil_get_dff_sclear(n));
        } else {
            // The clears of a register held low may stay, because they load the 0 it already has;
            // likewise the preset of one held high is left alone.
            tie_off(sutil_get_dff_preset(n));
        }
    }
    if (count > 0 && vesk_debug_msg_enabled(2))
        vesk_debug_msg(2, "%s", vesk_safe_format("Stuck {} registers to constants due to "
                                                 "STICK_REGISTER_AND_GO_WRONG assignment", count).c_str());
}

// ---- The sweep ----

VESK_QUICK_SWEEP::VESK_QUICK_SWEEP(VESK_RTL_STAGE::IMPL& impl) : m_impl(impl) {
    // The cache lives for the process but holds one design's names.
    static uint64_t cached_design = 0;
    if (cached_design == impl.get_design_serial()) return;
    vesk_reset_plexun_cache();
    cached_design = impl.get_design_serial();
}

bool VESK_QUICK_SWEEP::sgn_quick_sweep(TARN_PARTITION* partition, HDB_NAMESPACE* top_namespace) {
    STATE state = m_impl.get_partition_state(partition);
    if (state != STATE::UNIQUIFIED && state != STATE::MAPPED) {
        // The error is never reset, so one partition in a wrong state makes the later calls on
        // this object return false as well, even though their sweeps still run.
        m_error = true;
        return false;
    }
    // Must come before the sweep, so that the registers it removes are recorded in this
    // partition's database and not in the one that was current before.
    vesk_create_removed_registers_db(m_impl, *partition);
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(*partition);
    CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
    VESK_HIERARCHIES_INFO info(8);
    info.max_load_factor(1.0f);
    bool ok = false;
    {
        VESK_LEGACY_COMPILER_INTERFACE legacy(partition->get_hdb(), false);
        // Counting comes before sticking and sweeping, so the counts describe the netlist as it
        // arrived; sticking comes before the sweep so that the new constants are there for it to
        // use.
        if (hierarchy && report_switch()) vesk_count_hierarchy_nodes(partition, hierarchy, info);
        if (hierarchy && cfg_is_on("vesk_stick_registers_by_assignment", true))
            vesk_stick_registers_by_assignment(hierarchy);
        ok = run_rtl_optimisation(hierarchy);
        if (ok && report_switch() && counts_hierarchies(partition)) {
            // Survivors are counted whatever their class, leaving out IO nodes and nodes without a
            // parent name. A successful sweep guarantees that hierarchy and netlist exist here.
            for (CDB_SGATE_NODE* n : hierarchy->get_netlist()->nodes()) {
                if (!n || n->get_sgate_type() == CDB_SGATE_IO_ENUM || !n->get_instance_name()) continue;
                if (HDB_INSTANCE_NAME* parent = n->get_instance_name()->get_parent())
                    ++record_of(info, parent, false).surviving;
            }
            std::vector<HDB_INSTANCE_NAME*> keys;
            for (auto& [name, r] : info) keys.push_back(name);
            // Each record is asked in turn, because marking one stops at its first surviving
            // child.
            for (HDB_INSTANCE_NAME* name : keys) vesk_mark_hierarchies_with_surviving_nodes(name, info);
        }
    }
    // The sweep fails only without a netlist, and then nothing was counted, so a failure adds no
    // modules here.
    if (report_switch()) vesk_collect_the_synthesized_away_modules(top_namespace, info, m_synthesized_away_modules);
    write_removed_registers_report();
    if (!ok) m_error = true;
    return !m_error;
}

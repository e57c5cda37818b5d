// The sweep object, its entry points, the design-wide driver, the module
// pass, the dangling-net and fanout-free steps, the edits that keep the
// caches consistent, the keep properties and the common rewrites.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "cfg/cfg.h"
#include "ddm/ddm_constraints.h"
#include "dms/dms.h"
#include "gtn/gtn_constraints.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep_internal.h"
#include "synth_nlutil_helper_sys.h"
#include "wys/wys.h"

namespace {

// Whether a record hook on o has anything to do: with records kept, an
// object whose address has no bit has no related records (unless the
// hooks print what they find, even nothing).
inline bool rel_may_have(const std::unique_ptr<NLUTIL_SWEEP_RECORDS>& rs, bool verbose, const void* o) {
    return rs && (verbose || rs->related.may_have(o));
}

using nlutil_sweep_detail::eff_const;
constexpr const char* k_src = NLUTIL_SWEEP_SRC;

// A function-local static is built at the first call, so it exists even when it is asked for
// during the static initialisation of another source file.
NLUTIL_DUMP_FUNCTION& dump_function() {
    static NLUTIL_DUMP_FUNCTION fn;
    return fn;
}

NLUTIL_SWEEP_COUNTS& last_counts() {
    static NLUTIL_SWEEP_COUNTS counts;
    return counts;
}

// Process-wide flag: whether the live sweep keeps records.
bool g_records_on = false;
// One sweep object at a time.
bool g_sweep_alive = false;

template <typename T>
bool bool_prop(const T* obj, const std::string& name) {
    // A missing property and one of another type both read as false; only the second leaves a
    // debug line.
    const DDM_PROP_VALUE* v = obj->find_property_ptr(name);
    if (!v) return false;
    if (const bool* b = std::get_if<bool>(v)) return *b;
    nlutil_debug_msg(2, "Property %s holds a %s, not a bool; read as false", name.c_str(), ddm_get_name_of_prop_type(*v));
    return false;
}

// A bidirectional pin counts as a driver. The port overload tests the opposite direction because,
// seen from inside the module, an input port is what drives the net.
bool is_driver(const DDM_INST_PORT* p) { return !p->is_input(); }
bool is_driver(const DDM_PORT* p) { return !p->is_output(); }

// An atom or either flag is enough. Unlike bool_prop, a flag that holds another type is not read
// as false here: std::get throws.
bool represents_device_primitive(const DDM_MODULE* m) {
    static const std::string wysiwyg{"GTN:APP:is_wysiwyg"}, brennic{"GTN:APP:is_brennic_primitive"};
    auto flag = [m](const std::string& name) {
        const DDM_PROP_VALUE* v = m->find_property_ptr(name);
        return v ? std::get<bool>(*v) : false;
    };
    return m->is_atom() || flag(wysiwyg) || flag(brennic);
}

// The sgate type alone does not tell a submodule from a device primitive that is modelled as a
// component, so both tests are needed.
bool is_hierarchy_instance(const DDM_INSTANCE* inst) {
    return gtn_get_sgate_type(inst->get_module()) == CDB_SGATE_COMPONENT_ENUM &&
           !represents_device_primitive(inst->get_module());
}

}  // namespace

// ---------------------------------------------------------------------------
// Bool properties

bool nlutil_get_bool_property(const DDM_INSTANCE* inst, const char* name) { return bool_prop(inst, std::string(name)); }
bool nlutil_get_bool_property(const DDM_PORT* port, const char* name) { return bool_prop(port, std::string(name)); }
bool nlutil_get_bool_property(const DDM_NET* net, const char* name) { return bool_prop(net, std::string(name)); }
bool nlutil_get_bool_property(const DDM_INSTANCE* inst, const std::string& name) { return bool_prop(inst, name); }
bool nlutil_get_bool_property(const DDM_PORT* port, const std::string& name) { return bool_prop(port, name); }
bool nlutil_get_bool_property(const DDM_NET* net, const std::string& name) { return bool_prop(net, name); }
bool nlutil_is_user_declared(const DDM_NET* net) {
    static const std::string user_declared{"GTN:APP:is_user_declared"};
    return bool_prop(net, user_declared);
}
// Compares the net's name with the module ports on the net only; the pins of instances are not
// looked at.
bool nlutil_net_has_port_of_same_name(const DDM_NET* net) {
    std::string name = net->get_name();
    for (size_t i = 0; i < net->num_ports(); ++i)
        if (net->port_at(i)->get_name() == name) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Modes, dump function

const std::string& nlutil_sweep_mode_name(NLUTIL_SWEEP_MODE mode) {
    // Indexed by the value of the mode, so the order must follow the enum. The strings are static
    // because a reference to one is returned; a value outside 0 to 4 gives the empty string.
    static const std::string names[] = {"dangling_nets", "lite", "heavy", "cross_module_boundaries",
                                        "cross_modules_allow_replication"};
    static const std::string empty;
    int m = static_cast<int>(mode);
    return m >= 0 && m <= 4 ? names[m] : empty;
}

void nlutil_set_dump_function(NLUTIL_DUMP_FUNCTION fn) { dump_function() = std::move(fn); }
const NLUTIL_DUMP_FUNCTION& nlutil_get_dump_function() { return dump_function(); }
NLUTIL_SWEEP_COUNTS nlutil_last_sweep_counts() { return last_counts(); }

// Read once per process, so a later change of the setting has no effect. The default of -1 means
// no limit.
long long nlutil_sweep_stop_limit() {
    static const long long limit = cfg_get_int_value("nlutil_sweep_stop_at_swept_records", -1);
    return limit;
}

// ---------------------------------------------------------------------------
// The sweep object

NLUTIL_SWEEP::NLUTIL_SWEEP(NLUTIL_SWEEP_MODE mode, DDM_DB* db, bool record, DMS_DESIGN_HANDLE handle)
    : m_mode(mode), m_db(db), m_handle(handle) {
    // The flags above are process-wide, so two live sweeps would overwrite each other's state. A
    // sweep must be destroyed before the next one is built.
    SWEEP_CHECK(!g_sweep_alive);
    g_sweep_alive = true;
    m_verbose = cfg_is_on("nlutil_sweep_verbose", false);
    m_caching = cfg_is_on("nlutil_sweep_enable_caching", true);
    m_check_assignments = !cfg_is_on("nlutil_sweep_skip_assignment_checking", false);
    // Verbose mode asks for records whatever the setting says; otherwise the caller's argument is
    // only the default for the setting.
    bool want_record = m_verbose || cfg_is_on("nlutil_record_swept_instances", record);
    // Lite mode overrides the settings read above, including the wish for records that verbose
    // mode makes. This has to precede setup_records, which takes the final wish.
    if (mode == NLUTIL_SWEEP_MODE_LITE) {
        m_caching = false;
        m_check_assignments = false;
        want_record = false;
    }
    setup_records(want_record);
    g_records_on = m_record;
    if (mode == NLUTIL_SWEEP_MODE_LITE) return;
    nlutil_debug_msg(2,
                     "NLUTIL_SWEEP setup: mode=%s caching=%s record_swept_records=%s write_sql_records=%s "
                     "parallel_sql=%s related_sweep_records=%s sanity_related_sweep_records=%s "
                     "check_related_sweep_records=%s check_assignments=%s",
                     nlutil_sweep_mode_name(mode).c_str(), m_caching ? "1" : "0", m_record ? "1" : "0",
                     m_rs && m_rs->write_sql ? "1" : "0", m_rs && m_rs->parallel ? "1" : "0", m_related ? "1" : "0",
                     m_rs && m_rs->sanity_check ? "1" : "0", m_rs && m_rs->check_related ? "1" : "0",
                     m_check_assignments ? "1" : "0");
}

NLUTIL_SWEEP::~NLUTIL_SWEEP() {
    // The records are torn down before the flag is cleared, so a new sweep cannot start on top of
    // a half-closed one.
    teardown_records();
    g_sweep_alive = false;
}

// ---------------------------------------------------------------------------
// Entry points

bool nlutil_sweep(DDM_MODULE* module, NLUTIL_SWEEP_MODE mode) {
    // Sweeps one module without the database driver: there are no repeated rounds, no statistics
    // and no clean-up of buses, and modules created by replication are collected but not swept.
    NLUTIL_SWEEP sweep(mode, module->get_db(), false, DMS_DESIGN_HANDLE());
    std::vector<DDM_MODULE*> new_modules;
    return sweep.sweep_module(module, new_modules);
}

bool nlutil_sweep(DMS_DESIGN_HANDLE& design, NLUTIL_SWEEP_MODE mode, bool record) {
    DDM_DB* db = design.get_ddm_db();
    if (!db) {
        nlutil_debug_msg(2, "nlutil_sweep: the design has no design-model database; nothing swept");
        return false;
    }
    NLUTIL_SWEEP sweep(mode, db, record, design);
    std::vector<DDM_MODULE*> queue;
    bool changed = sweep.sweep_db(db, queue);
    // A failure while finishing the records is only logged. The netlist edits are already done, so
    // the result and the bus clean-up below do not depend on it.
    try {
        sweep.finalize_swept_records();
    } catch (const std::exception& e) {
        nlutil_debug_msg(2, "************************** SQL exception: %s", e.what());
    }
    // sweep_db has filled the queue with the modules it worked through, including those it
    // created, so the clean-up covers the same set.
    if (changed)
        for (DDM_MODULE* m : queue) nlutil_remove_unused_buses(m);
    if (cfg_is_on("nlutil_dump_stats_after_sweep", false)) nlutil_dump_stats(db, -1, "AFTER_SWEEP");
    return changed;
}

// ---------------------------------------------------------------------------
// Design-wide driver

namespace {

// Adds one module's part of the design counts. With seen and out, the
// module's non-primitive children of the same database met for the first
// time are queued (the walk that finds the modules).
void count_module(DDM_MODULE* m, NLUTIL_SWEEP_DESIGN_STATS& s, std::unordered_set<DDM_MODULE*>* seen = nullptr,
                  std::vector<DDM_MODULE*>* out = nullptr) {
    s.ports += static_cast<uint32_t>(m->get_num_ports());
    s.nets += static_cast<uint32_t>(m->num_nets());
    for (DDM_INSTANCE* i : m->iter_instances()) {
        DDM_MODULE* child = i->get_module();
        if (!child->is_hierarchy()) {  // as gtn_is_non_primitive
            ++s.prim_instances;
            continue;
        }
        ++s.module_instances;
        // Only submodule instances add to inst_ports, each by the port count of its module; the
        // pins of primitives are left out.
        s.inst_ports += static_cast<uint32_t>(child->get_num_ports());
        // seen is used only when out is given, so the two must be passed together. The insert
        // succeeds at the first meeting only, which queues a module once however many instances it
        // has. A child from another database is counted as an instance but not entered.
        if (out && child->get_db() == m->get_db() && seen->insert(child).second) out->push_back(child);
    }
}

}  // namespace

// Counts exactly the modules in the queue and does not walk the hierarchy; a child missing from
// the queue shows up only as an instance of its parent.
NLUTIL_SWEEP_DESIGN_STATS nlutil_design_stats(const std::vector<DDM_MODULE*>& queue) {
    NLUTIL_SWEEP_DESIGN_STATS s;
    s.modules = static_cast<uint32_t>(queue.size());
    for (DDM_MODULE* m : queue) count_module(m, s);
    return s;
}

namespace {

// Non-primitive modules reachable from the top, each once, parents before
// children (pre-order of first meeting). With stats, the walk also counts
// what nlutil_design_stats counts of the modules it returns.
std::vector<DDM_MODULE*> rooted_modules(DDM_MODULE* top, NLUTIL_SWEEP_DESIGN_STATS* stats = nullptr) {
    std::vector<DDM_MODULE*> out;
    // Without a top module the result is empty and the caller's stats are left untouched.
    if (!top) return out;
    std::unordered_set<DDM_MODULE*> seen{top};
    out.push_back(top);
    NLUTIL_SWEEP_DESIGN_STATS s;
    // count_module appends newly met children to out while this loop runs, so the walk needs an
    // index: growth of the vector would invalidate iterators.
    for (size_t k = 0; k < out.size(); ++k) count_module(out[k], s, &seen, &out);
    s.modules = static_cast<uint32_t>(out.size());
    if (stats) *stats = s;
    return out;
}

// With 200 in total, 300 visited and 30 swept the line shows 1.5x and 10.0%. The ratios are
// computed in floating point, so a zero total or visited count does not trap.
void stat_line(const char* what, uint32_t total, uint32_t visited, uint32_t swept) {
    nlutil_debug_msg(2, "Sweep stats: num %s total %d visited %d (%.1fx) swept %d (%.1f%%)", what,
                     static_cast<int>(total), static_cast<int>(visited),
                     static_cast<double>(static_cast<float>(visited) / static_cast<float>(total)),
                     static_cast<int>(swept),
                     static_cast<double>(static_cast<float>(swept) * 100.0f / static_cast<float>(visited)));
}

}  // namespace

// b holds the counts before the sweep and a those after it. The percentages tell what is left and
// not what was removed: 200 instances before and 150 after print as 75.0%.
void NLUTIL_SWEEP::print_stats(const NLUTIL_SWEEP_DESIGN_STATS& b, const NLUTIL_SWEEP_DESIGN_STATS& a) {
    auto f = [](uint32_t x) { return static_cast<float>(x); };
    stat_line("inst", b.prim_instances, m_stats.inst_visited, m_stats.inst_swept);
    stat_line("module", b.modules, m_stats.module_visited, m_stats.module_swept);
    stat_line("net", b.nets, m_stats.net_visited, m_stats.net_swept);
    stat_line("port", b.ports, m_stats.port_visited, m_stats.port_swept);
    stat_line("inst port", b.inst_ports, m_stats.iport_visited, m_stats.iport_swept);
    nlutil_debug_msg(2, "Sweep stats: total num iterations %d, num module iterations %d, num modules %d (%.1fx)",
                     static_cast<int>(m_stats.iterations), static_cast<int>(m_stats.module_iterations),
                     static_cast<int>(b.modules), static_cast<double>(f(m_stats.module_iterations) / f(b.modules)));
    nlutil_debug_msg(2, "Sweep stats: total num instances before %d after %d %.1f%%",
                     static_cast<int>(b.prim_instances), static_cast<int>(a.prim_instances),
                     static_cast<double>(f(a.prim_instances) * 100.0f / f(b.prim_instances)));
    nlutil_debug_msg(2, "Sweep stats: total num nets before %d after %d %.1f%%", static_cast<int>(b.nets),
                     static_cast<int>(a.nets), static_cast<double>(f(a.nets) * 100.0f / f(b.nets)));
    nlutil_debug_msg(2, "Sweep stats: total modules before %d after %d %.1f%% replicated %u",
                     static_cast<int>(b.modules), static_cast<int>(a.modules),
                     static_cast<double>(f(a.modules) * 100.0f / f(b.modules)), m_stats.modules_replicated);
    nlutil_debug_msg(2, "Sweep stats: total num module instances before %d after %d (%.1fx)",
                     static_cast<int>(b.module_instances), static_cast<int>(a.module_instances),
                     static_cast<double>(f(a.module_instances) / f(b.module_instances)));
}

bool NLUTIL_SWEEP::sweep_db(DDM_DB* db, std::vector<DDM_MODULE*>& queue) {
    m_module_sweep_count = 0;
    nlutil_debug_msg(2, "Sweeping DB %s", db->get_name().c_str());
    // The queue is an output: it is filled here and the caller goes on using it after the sweep.
    SWEEP_CHECK(queue.empty());
    long long stop_limit = nlutil_sweep_stop_limit();
    const bool load_before = cfg_is_on("nlutil_load_assignments_before_sweep", false);
    // A mode that neither crosses module boundaries nor deletes modules
    // sweeps every module once and edits no other: each module is counted
    // before and after the sweep right beside its sweep, while its objects
    // are in cache, and its children are queued then. Otherwise the counts
    // before the sweep come from the walk that finds the modules (neither
    // step below edits the design) and those after from a walk at the end.
    const bool count_beside = (m_mode == NLUTIL_SWEEP_MODE_DANGLING_NETS || m_mode == NLUTIL_SWEEP_MODE_HEAVY) &&
                              stop_limit == -1 && !load_before;
    NLUTIL_SWEEP_DESIGN_STATS before, after;
    std::unordered_set<DDM_MODULE*> seen;
    if (!count_beside) {
        queue = rooted_modules(db->get_top_module(), &before);
    } else if (DDM_MODULE* top = db->get_top_module()) {
        // Only the top is entered now; count_module adds the children of each module just before
        // that module is swept.
        queue.push_back(top);
        seen.insert(top);
    }
    init_sweep_records_db();
    if (m_mode != NLUTIL_SWEEP_MODE_LITE) compute_hierarchy_sizes(db->get_top_module(), true);
    if (m_mode == NLUTIL_SWEEP_MODE_LITE) {
        // Lite mode prints no before and after figures, so the counts of the finding walk are
        // dropped.
        before = NLUTIL_SWEEP_DESIGN_STATS();
        delete_uninstantiated_modules(db);
    }
    if (load_before) {
        // Preloading needs the complete queue at this point, which is why load_before rules out
        // the mode of counting beside the sweep.
        load_preserve_assignments(queue);
        nlutil_debug_msg(2, "Pre-loading assignments loaded %d instance assignments, %d port assignments, %d net assignments",
                         m_inst_loads, m_port_loads, m_net_loads);
        // Set back so that the line printed after the sweep tells only of assignments loaded on
        // demand.
        m_inst_loads = m_port_loads = m_net_loads = 0;
    }
    if (m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES ||
        m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION) {
        // Smart sweeping is switched on only for the modes that repeat their rounds; the others
        // visit each module once and have no visit to save.
        m_smart_sweep = cfg_is_on("nlutil_smart_sweep", true);
        // With replication switched off by setting, the mode itself falls back to plain boundary
        // crossing, so sweep_module and the messages below see the changed mode.
        if (m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION &&
            !cfg_is_on("nlutil_allow_module_replication", true))
            m_mode = NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES;
    }
    nlutil_debug_msg(2, "Sweep mode = %s", nlutil_sweep_mode_name(m_mode).c_str());
    DDM_HOLM_CONSTRAINTS constraints(db);
    std::unordered_set<DDM_MODULE*> new_module_set;
    bool cross = m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES ||
                 m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION;
    int total_changed = 0, total_swept = 0;
    // Even rounds go from the top towards the leaves and odd rounds back up, so a change that
    // crosses boundaries can pass through several levels of hierarchy in one round whichever way
    // it travels.
    for (int k = 0;; ++k) {
        int swept = 0, changed = 0;
        unsigned added = 0;
        for (size_t i = 0; i < queue.size(); ++i) {
            DDM_MODULE* m = (k % 2 == 0) ? queue[i] : queue[queue.size() - 1 - i];
            if (m_smart_sweep) {
                STAMPS& st = stamps(m);
                // A module is swept if it has no sweep behind it or was touched after its last one
                // began: started 5 and touched 7 sweeps it again, started 5 and touched 4 skips
                // it. A skipped module still goes through the record and limit checks at
                // stop_check.
                if (!(st.started == 0 || st.started < st.touched)) goto stop_check;
            }
            if (!new_module_set.empty() && new_module_set.count(m)) {
                nlutil_debug_msg(2, "Sweeping new module %s DB %s - reset assignment queries first",
                                 m->get_name().c_str(), db->get_name().c_str());
                // The assignment queries were built before the new modules existed. One reset
                // serves all modules in the set, so the set is emptied and the next new module
                // causes no further reset.
                reset_assignment_queries();
                new_module_set.clear();
            }
            {
                // This counter is the clock for the smart sweep's stamps. It is raised before the
                // sweep, so the first module gets 1 and a stamp of 0 can stand for a module not
                // swept yet.
                ++m_module_sweep_count;
                ++swept;
                std::vector<DDM_MODULE*> new_modules;
                if (count_beside) {
                    // Counted ahead of the sweep, because the sweep may delete the instances that
                    // count_module reads to find the children.
                    count_module(m, before, &seen, &queue);
                    // Counting beside the sweep implies a single forward round, so queue[i + 1]
                    // really is the next module. This test must follow count_module, which may
                    // just have appended that entry.
                    if (i + 1 < queue.size()) m_warm.start(queue[i + 1]);
                    else m_warm.stop();
                }
                if (sweep_module(m, new_modules)) ++changed;
                if (count_beside) count_module(m, after);
                for (DDM_MODULE* nm : new_modules) {
                    // The loop condition reads the queue's size again each time, so in a forward
                    // round the modules added here are still reached in the same round.
                    queue.push_back(nm);
                    ++added;
                    nlutil_debug_msg(2, "Inserting new module %s in new module set", nm->get_name().c_str());
                    new_module_set.insert(nm);
                }
            }
        stop_check:
            // Records are flushed between modules, not in the middle of one, as soon as enough of
            // them have gathered.
            if (records_over_threshold()) write_swept_records();
            // The limit is tested between modules, so the last record number may pass it by
            // whatever a single module adds.
            if (stop_limit != -1 && static_cast<long long>(nlutil_last_record_id()) >= stop_limit) {
                nlutil_debug_msg(2, "Stopping early by INI");
                break;
            }
        }
        if (added) nlutil_debug_msg(2, "Added %u new modules in iteration %d", added, k);
        else SWEEP_CHECK(new_module_set.empty());
        total_changed += changed;
        total_swept += swept;
        nlutil_debug_msg(2, "Swept %d out of %d modules in iteration %d", changed, swept, k);
        ++m_stats.iterations;
        set_check_related();
        // Only the cross-boundary modes go round again, as long as a module changed or a new one
        // waits for its query reset. The other modes touch no neighbour, so one round is enough.
        if (!(cross && (changed > 0 || !new_module_set.empty()))) break;
    }
    m_warm.stop();
    // The top-level ports are examined only when the sweep changed something, and before the last
    // records are written so that what is found can still go with them.
    const int unused_top_ports = total_changed > 0 ? record_unused_top_level_ports(db->get_top_module()) : 0;
    write_swept_records();
    // Every batch is handed over: the writer lays down the rest of the file
    // while the sweep counts and checks what it did.
    end_records_writing();
    nlutil_debug_msg(2, "Swept total of %d modules, visited %d modules in %d iterations. %d top-level ports became unused",
                     total_changed, total_swept, static_cast<int>(m_stats.iterations), unused_top_ports);
    nlutil_debug_msg(2, "As-needed-loading assignments loaded %d instance assignments, %d port assignments, %d net assignments",
                     m_inst_loads, m_port_loads, m_net_loads);
    m_inst_loads = m_port_loads = m_net_loads = 0;
    nlutil_debug_msg(2, "Inserted %d special wires for multi-driven nets", static_cast<int>(m_special_wires.size()));
    NLUTIL_SWEEP_COUNTS& counts = last_counts();
    // The counts of the previous sweep are wiped first. A lite sweep then fills in only the
    // iterations and the replicated modules and leaves the rest at their defaults.
    counts = NLUTIL_SWEEP_COUNTS();
    counts.iterations = m_stats.iterations;
    counts.modules_replicated = m_stats.modules_replicated;
    if (m_mode != NLUTIL_SWEEP_MODE_LITE) compute_hierarchy_sizes(db->get_top_module(), false);
    sanity_check_related_sweep_records(queue);
    if (m_mode != NLUTIL_SWEEP_MODE_LITE) {
        // Modes counted beside the sweep delete no module, so the queue's length serves as the
        // count for both before and after.
        if (count_beside) before.modules = after.modules = static_cast<uint32_t>(queue.size());
        else after = nlutil_design_stats(queue);
        print_stats(before, after);
        counts.prim_instances_before = before.prim_instances;
        counts.prim_instances_after = after.prim_instances;
        counts.nets_before = before.nets;
        counts.nets_after = after.nets;
        counts.modules_before = before.modules;
        counts.modules_after = after.modules;
    } else {
        nlutil_debug_msg(2, "Sweep stats: num inst visited %d swept %d (%.1f%%)", static_cast<int>(m_stats.inst_visited),
                         static_cast<int>(m_stats.inst_swept),
                         static_cast<double>(static_cast<float>(m_stats.inst_swept) * 100.0f /
                                             static_cast<float>(m_stats.inst_visited)));
        nlutil_debug_msg(2, "Sweep stats: num module visited %d swept %d (%.1f%%)",
                         static_cast<int>(m_stats.module_visited), static_cast<int>(m_stats.module_swept),
                         static_cast<double>(static_cast<float>(m_stats.module_swept) * 100.0f /
                                             static_cast<float>(m_stats.module_visited)));
        nlutil_debug_msg(2, "Sweep stats: total num iterations %d, num module iterations %d",
                         static_cast<int>(m_stats.iterations), static_cast<int>(m_stats.module_iterations));
    }
    return total_changed > 0;
}

// ---------------------------------------------------------------------------
// Module pass

bool NLUTIL_SWEEP::sweep_module(DDM_MODULE* module, std::vector<DDM_MODULE*>& new_modules) {
    if (m_verbose)
        nlutil_debug_msg(2, "Sweeping module %s DB %s", module->get_name().c_str(),
                         module->get_db()->get_name().c_str());
    ++m_stats.module_visited;
    bool swept_before = false;
    if (m_smart_sweep) {
        STAMPS& st = stamps(module);
        // Read before the stamp is overwritten on the next line; it decides below whether the
        // instance loop may be skipped.
        swept_before = st.started > 0;
        st.started = m_module_sweep_count;
    }
    // The stamp and the visit count are already taken here, so a leaf counts as visited and the
    // smart sweep does not come back to it unless it is touched.
    if (module->is_leaf()) return false;  // an undefined entity
    int dangling = 0, propagated = 0, inst_swept = 0, passes = 0;
    if (m_mode != NLUTIL_SWEEP_MODE_LITE) dangling = sweep_dangling_nets(module);
    if (m_mode == NLUTIL_SWEEP_MODE_DANGLING_NETS) return false;
    if (m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION) replicate_module(module, new_modules);
    if (m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES ||
        m_mode == NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION)
        propagated = propagate_ports(module) + propagate_inst_ports(module);
    // An earlier visit has already run the instance loop until nothing changed. If this visit
    // removed no driverless or fanout-free net and moved nothing across a boundary, the loop is
    // not run again.
    bool skip_loop = m_smart_sweep && swept_before && dangling == 0 && propagated == 0;
    long long stop_limit = nlutil_sweep_stop_limit();
    // Without the cross-boundary modes no module is swept again: its
    // stable instances need not be remembered past this sweep.
    const bool once = m_mode != NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES &&
                      m_mode != NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION;
    if (once && m_caching) start_stable_bits(module);
    if (!skip_loop) {
        bool pass_changed = true;
        // One change can open the way for another in an instance already passed, so the walk is
        // repeated until a whole pass changes nothing. The last pass does no edit, so a module
        // with a single change takes two.
        while (pass_changed) {
            pass_changed = false;
            ++m_stats.module_iterations;
            ++passes;
            for (DDM_INSTANCE* inst : module->iter_instances()) {
                m_warm.step();
                if (inst->get_module()->is_hierarchy()) continue;
                if (stop_limit != -1 && 0 >= stop_limit) {
                    nlutil_debug_msg(2, "Stopping early by INI");
                    break;
                }
                if (m_mode == NLUTIL_SWEEP_MODE_LITE) {
                    // Lite mode makes one pass and removes useless combinational instances only;
                    // pass_changed stays false.
                    if (sweep_useless_comb(inst)) ++inst_swept;
                    continue;
                }
                // A true result from the first call means that inst has been deleted, and the
                // short circuit then keeps sweep_inst away from it. A true result adds one to the
                // count even if the first call removed a whole chain.
                if (recurse_delete_fanout_free(inst) || sweep_inst(inst)) {
                    ++inst_swept;
                    pass_changed = true;
                }
            }
            if (m_mode == NLUTIL_SWEEP_MODE_LITE) break;
        }
    }
    if (once) {
        stop_stable_bits();
        release_stable_set(module);
    }
    int total = dangling + propagated + inst_swept;
    if (total > 0) {
        nlutil_debug_msg(2,
                         "Module %s: swept %d instances and %d dangling nets in %d iterations. Propagated "
                         "constants/fanout-free-ness across %d boundaries",
                         module->get_name().c_str(), inst_swept, dangling, passes, propagated);
        // The change is stamped with the same counter as the start of a sweep, so the two stamps
        // can be compared to tell which came later.
        if (m_smart_sweep) {
            stamps(module).changed = m_module_sweep_count;
            mark_boundaries_changed(module);
        }
    }
    // Removing dangling nets alone does not count the module as swept in the statistics, though it
    // does make the return value true.
    if (propagated + inst_swept > 0) ++m_stats.module_swept;
    return total > 0;
}

// ---------------------------------------------------------------------------
// Dangling nets and fanout-free logic

int NLUTIL_SWEEP::sweep_dangling_nets(DDM_MODULE* module) {
    int connectionless = 0, driverless = 0, fanout_free = 0, iterations = 0;
    bool again = true;
    // True when the net is one of the two constant nets cached for this module. Such a net is kept
    // without connections, since later merges may take it from the cache.
    auto cached_const = [&](DDM_NET* net) {
        auto it = m_const_nets.find(module);
        return it != m_const_nets.end() && (it->second.first == net || it->second.second == net);
    };
    while (again) {
        again = false;
        ++iterations;
        // A further round is asked for only when loading a net's assignments has given the net a
        // connection or a driver. A net's assignments are loaded once, so the second round is
        // expected to settle everything.
        SWEEP_CHECK(iterations <= 2);
        // The walk is the first touch of the module's nets and their
        // connection lists: both are fetched a few nets ahead.
        const auto nets = module->iter_nets();
        auto ahead = nets.begin(), near = nets.begin();
        for (int d = 0; d < 8 && ahead != nets.end(); ++d) ++ahead;
        for (int d = 0; d < 4 && near != nets.end(); ++d) ++near;
        for (auto it = nets.begin(); it != nets.end(); ++it) {
            // The net itself is fetched 8 places ahead and its pin list 4 places ahead, because
            // finding the list means reading the net, which should have arrived by then.
            if (ahead != nets.end()) {
                __builtin_prefetch(*ahead);
                ++ahead;
            }
            if (near != nets.end()) {
                if (const DDM_NET* n = *near) __builtin_prefetch(n->inst_ports().data());
                ++near;
            }
            m_warm.step();
            DDM_NET* net = *it;
            ++m_stats.net_visited;
            if (net->inst_ports().empty() && net->num_ports() == 0) {
                // The assignments are loaded before the net is judged, since keeping its name may
                // insert a buffer that connects it. In that case it is not deleted here but goes
                // on to the driver and load tests below.
                load_net_assignments_once(net, true);
                if (!net->inst_ports().empty() || net->num_ports() != 0) {
                    again = true;
                } else {
                    load_net_assignments_once(net, false);
                    if (nlutil_get_bool_property(net, nlutil_sweep_detail::k_prop_preserve_fanout_free)) {
                        // A keep mark left by an earlier sweep or tool on a net
                        // that has lost all its connections: keep the net.
                        continue;
                    }
                    if (sweep_net_is_const(net, nullptr) && cached_const(net)) continue;
                    if (m_verbose) nlutil_debug_msg(2, "Sweep net %s with no connections.", nlutil_get_net_string(net).c_str());
                    delete_net(net);
                    ++connectionless;
                    continue;
                }
            }
            if (sweep_net_is_const(net, nullptr)) continue;
            bool driven = sweep_net_has_driver(net);
            if (!driven) {
                load_net_assignments_once(net, true);
                // Asked again because a buffer inserted to keep the net's name can have become its
                // driver. The load test comes after this step for the same reason.
                driven = sweep_net_has_driver(net);
                if (driven) again = true;
            }
            bool fanout = sweep_net_has_load(net);
            if (!driven) {
                if (!fanout) {
                    load_net_assignments_once(net, false);
                    // With neither driver nor load there is nothing to tie to a constant, so the
                    // net goes at once unless it is marked to be kept.
                    if (!nlutil_get_bool_property(net, nlutil_sweep_detail::k_prop_preserve_fanout_free)) delete_net(net);
                    continue;
                }
                bool init = false;
                bool real = gtn_has_initial_value(net, &init);
                // A net without an initial value is tied to GND and reported as auto. With one, a
                // value of 1 ties it to VCC and 0 to GND, both reported as real.
                bool value = real && init;
                if (m_verbose)
                    nlutil_debug_msg(2, "Sweep driverless net %s. Set fanout to %s (%s)",
                                     nlutil_get_net_string(net).c_str(), value ? "VCC" : "GND", real ? "real" : "auto");
                int id = record_driverless_net(net, value, real);
                // Recording and marking come before the merge because they read the net's loads,
                // which the merge moves to the constant.
                mark_default_value_loads(net);
                load_net_assignments_once(net, false);
                merge_net_into_constant(net, value, ids_of(id));
                ++driverless;
                continue;
            }
            if (!fanout) {
                load_net_assignments_once(net, false);
                if (nlutil_get_bool_property(net, nlutil_sweep_detail::k_prop_preserve_fanout_free)) continue;
                if (m_verbose) nlutil_debug_msg(2, "Sweep fanout-free net %s", nlutil_get_net_string(net).c_str());
                // Only the net is removed. The instance that drove it stays and is left without a
                // load, so recurse_delete_fanout_free can take it in the instance loop.
                delete_net(net);
                ++fanout_free;
            }
        }
    }
    m_stats.net_swept += static_cast<uint32_t>(connectionless + driverless + fanout_free);
    if (connectionless + driverless + fanout_free > 0)
        nlutil_debug_msg(2, "Module %s: Swept %d connection-less nets, %d driverless nets and %d fanout-free nets in %d iterations.",
                         module->get_name().c_str(), connectionless, driverless, fanout_free, iterations);
    // Nets without connections are left out of the result: removing one changes no logic, so it is
    // no reason to run the instance loop again or call the module changed.
    return driverless + fanout_free;
}

// Deletes start if none of its outputs has a load, then goes back along its inputs to drivers that
// lost their last load through it. In a chain A, B, C with C unloaded, starting at C removes all
// three. Drivers are queued only for an instance about to be deleted, so a true result means that
// start itself is gone and a false one that nothing was deleted.
bool NLUTIL_SWEEP::recurse_delete_fanout_free(DDM_INSTANCE* start) {
    // Most instances drive a load: answer those without setting up the walk.
    for (uint32_t k = 0; k < start->num_inst_ports(); ++k) {
        DDM_INST_PORT* ip = start->get_inst_port_by_index(k);
        if (!ip || ip->is_input()) continue;
        if (ip->is_bidir() || (ip->get_net() && sweep_net_has_load(ip->get_net()))) return false;
    }
    // Queue and set are members so that their memory is reused from call to call, which means this
    // function must not be entered again while it runs.
    std::vector<DDM_INSTANCE*>& queue = m_ff_queue;
    INST_SET& waiting = m_ff_waiting;
    queue.assign(1, start);
    m_ff_head = 0;
    waiting.clear();
    waiting.insert(start);
    bool deleted = false;
    while (m_ff_head < queue.size()) {
        DDM_INSTANCE* inst = queue[m_ff_head++];
        // waiting holds just the instances queued and not yet taken out. One that stays now can
        // therefore be queued again when another of its loads disappears.
        waiting.erase(inst);
        // When the assignments are already loaded the keep marks can be read at once. Otherwise
        // the test is put off until the outputs are known to be unloaded, since loading can rename
        // instances and insert buffers.
        if (nlutil_sweep_detail::assignments_loaded(inst) && !may_remove_fanout_free(inst)) continue;
        DDM_MODULE* m = inst->get_module();
        bool stays = false;
        NLUTIL_IDS collected;
        for (DDM_PORT* port : m->iter_ports()) {
            if (port->is_input()) continue;
            // A bidirectional port may be in use from outside in a way that the load test does not
            // cover, so it keeps the instance.
            if (port->is_bidir()) {
                stays = true;
                break;
            }
            DDM_INST_PORT* ip = inst->get_inst_port_for_port(port);
            DDM_NET* net = ip ? ip->get_net() : nullptr;
            if (net) {
                if (sweep_net_has_load(net)) {
                    stays = true;
                    break;
                }
                // No buffer is asked for here: the net has no load, and the only question is
                // whether it must survive without one.
                load_net_assignments_once(net, false);
                if (nlutil_get_bool_property(net, nlutil_sweep_detail::k_prop_preserve_fanout_free)) {
                    stays = true;
                    break;
                }
                SWEEP_CHECK(net == ip->get_net() && !sweep_net_has_load(net));
                // The net goes even if a later output turns out to keep the instance. It has no
                // load, so nothing reads it.
                delete_net(net);
            }
            // Runs after delete_net, which hands the net's records on to the driving pin, so they
            // are gathered here as causes for the deletion.
            if (ip && rel_may_have(m_rs, m_related_verbose, ip)) get_sweep_records(collected, ip);
        }
        if (stays) continue;
        // A submodule instance is left alone even with all outputs unloaded.
        if (gtn_get_sgate_type(m) == CDB_SGATE_COMPONENT_ENUM && !represents_device_primitive(m)) continue;
        load_inst_assignments_once(inst);
        // A plain preserve mark does not hold an instance here; only the fanout-free and
        // don't-sweep marks do.
        if (nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_preserve_fanout_free) ||
            nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_dont_sweep))
            continue;
        int id = record_instance_lost_fanout(inst, collected);
        NLUTIL_IDS causes = ids_of(id);
        if (m_verbose) nlutil_debug_msg(2, "Recurse-delete %s", nlutil_get_instance_string(inst).c_str());
        for (DDM_PORT* port : m->iter_ports()) {
            if (!port->is_input()) continue;
            DDM_INST_PORT* ip = inst->get_inst_port_for_port(port);
            DDM_NET* net = ip ? ip->get_net() : nullptr;
            if (!net) continue;
            if (!sweep_net_is_const(net, nullptr)) store_sweep_records_of_load(net, causes);
            // Disconnected before the load test, or the pin of the instance about to go would
            // itself count as a load of the net.
            ip->disconnect();
            if (sweep_net_has_load(net)) continue;
            DDM_INST_PORT* drv_ip = nullptr;
            DDM_PORT* drv_p = nullptr;
            nlutil_get_driver(net, &drv_ip, &drv_p);
            // A net driven by a port gives no instance to follow. An instance feeding itself is
            // not queued, and the insert refuses one that is waiting already, so no pointer stands
            // in the queue twice.
            if (drv_ip && drv_ip->get_inst() != inst && waiting.insert(drv_ip->get_inst()).second)
                queue.push_back(drv_ip->get_inst());
        }
        // A driver queued earlier may be this instance (a loop through it).
        if (waiting.erase(inst))
            queue.erase(std::remove(queue.begin() + static_cast<std::ptrdiff_t>(m_ff_head), queue.end(), inst),
                        queue.end());
        // Deleted last, after its inputs have been used to find the drivers.
        delete_instance(inst, causes);
        deleted = true;
    }
    return deleted;
}

// ---------------------------------------------------------------------------
// Edits with cache upkeep

void NLUTIL_SWEEP::delete_net(DDM_NET* net) {
    if (m_record && !sweep_net_is_const(net, nullptr)) {
        // A net without related records hands none on.
        if (rel_may_have(m_rs, m_related_verbose, net)) {
            // The net's records pass to whatever drives it, so if that driver is later removed for
            // lack of a load its own record can name this net's loss as a cause. They must be read
            // before the net's entry is removed.
            NLUTIL_IDS ids;
            get_sweep_records(ids, net);
            for (DDM_INST_PORT* p : net->inst_ports())
                if (is_driver(p)) store_sweep_records(p, ids);
            for (DDM_PORT* p : net->iter_ports())
                if (is_driver(p)) store_sweep_records(p, ids);
            remove_sweep_records(net);
        }
    }
    // The module's cached constant nets are forgotten with the net.
    auto it = m_const_nets.find(net->get_parent());
    if (it != m_const_nets.end()) {
        // Without this the cache would hand out a freed net the next time the module needs the
        // constant.
        if (it->second.first == net) it->second.first = nullptr;
        if (it->second.second == net) it->second.second = nullptr;
    }
    net->deallocate();
}

// Everything kept under the instance's address is cleared before deallocate. A new instance may
// get the same address and would otherwise take over the stable mark or the records.
void NLUTIL_SWEEP::delete_instance(DDM_INSTANCE* inst, const NLUTIL_IDS& ids) {
    if (!m_special_wires.empty()) m_special_wires.erase(inst);
    if (rel_may_have(m_rs, m_related_verbose, inst)) remove_sweep_records(inst);
    disconnect_instance(inst, ids);
    stable_erase(inst);
    inst->deallocate();
}

void NLUTIL_SWEEP::disconnect_instance(DDM_INSTANCE* inst, const NLUTIL_IDS& ids) {
    // By index: disconnecting adds or removes no inst port.
    for (uint32_t k = 0, n = inst->num_inst_ports(); k < n; ++k) {
        DDM_INST_PORT* ip = inst->get_inst_port_by_index(k);
        if (!ip) continue;
        DDM_NET* net = ip->get_net();
        // Constant nets are passed over: losing one connection does not change their value, so
        // their loads need no second look.
        if (net && !sweep_net_is_const(net, nullptr)) {
            // An output pin takes the driver away, so the loads of the net must be looked at
            // again. An input pin only leaves a load fewer, and the causes are noted for the net.
            // Both happen while the pin is still connected.
            if (!ip->is_input()) net_changed(net, {});
            else store_sweep_records_of_load(net, ids);
        }
        ip->disconnect();
        if (rel_may_have(m_rs, m_related_verbose, ip)) remove_sweep_records(ip);
    }
}

// To be called when a net's driver or value changes. The instances that read it lose their stable
// marks, so the next pass examines them again, and with records on the causes are stored at each
// reading pin and port.
void NLUTIL_SWEEP::net_changed(DDM_NET* net, const NLUTIL_IDS& ids) {
    if (!m_caching && !m_record) return;
    for (DDM_INST_PORT* p : net->inst_ports()) {
        // Pure outputs are passed over, while bidirectional pins count as readers.
        if (p->is_output()) continue;
        if (m_caching) stable_erase(p->get_inst());
        if (m_record) store_sweep_records(p, ids);
    }
    if (m_record)
        for (DDM_PORT* p : net->iter_ports())
            if (!p->is_input()) store_sweep_records(p, ids);
}

void NLUTIL_SWEEP::mark_inst_stable(DDM_INSTANCE* inst) {
    if (!m_caching) return;
    // Instances of the module being swept are marked by a bit; those of other modules go into a
    // set kept per module. stable_erase is the way back for both.
    if (inst->get_parent() == m_bits_module) mark_stable_bit(inst);
    else stable_set(inst->get_parent()).insert(inst);
}

void NLUTIL_SWEEP::unmark_inst_stable(DDM_INSTANCE* inst) { stable_erase(inst); }

// Marks output ports and input pins of submodules only, because there the value leaves the module.
// The net itself is about to be merged into a constant, and the mark on the port stays behind to
// tell that the value was a default.
void NLUTIL_SWEEP::mark_default_value_loads(DDM_NET* net) {
    for (DDM_PORT* p : net->iter_ports())
        if (p->is_output()) {
            if (m_verbose && nlutil_debug_msg_enabled(2))
                nlutil_debug_msg(2, "Module %s: marking port %s connected to net %s as 'stuck-at-default'",
                                 net->get_parent()->get_name().c_str(), p->get_name().c_str(), net->name_cstr());
            p->set_property("GTN:APP:PORT_HAS_DEFAULT_VALUE", true);
        }
    for (DDM_INST_PORT* p : net->inst_ports())
        if (p->is_input() && p->get_inst()->get_module()->is_hierarchy()) {
            if (m_verbose && nlutil_debug_msg_enabled(2))
                nlutil_debug_msg(2, "Module %s: marking inst port %s on instance %s connected to net %s as 'stuck-at-default'",
                                 net->get_parent()->get_name().c_str(), p->get_name().c_str(),
                                 p->get_inst()->name_cstr(), net->name_cstr());
            p->set_property("GTN:APP:PORT_HAS_DEFAULT_VALUE", true);
        }
}

// ---------------------------------------------------------------------------
// Keep properties: the project's keep and preserve assignments, which the
// design model carries as constraints on object names, become bool
// properties on the objects; the rules read only the properties.

namespace {

// Assignment variables the sweep asks about.
enum : int {
    // The constraint lookup matches on these numbers, so they cannot be renumbered at will.
    ASGN_KEEP = 416,
    ASGN_PRESERVE_REGISTER = 466,
    ASGN_PRESERVE_HIERARCHY = 467,
    ASGN_PRESERVE_FANOUT = 579,
    ASGN_PRESERVE_FANOUT_FREE = 580,
    ASGN_KEEP_COMBINATIONAL = 671,
    ASGN_PRESERVE_FOR_DEBUG = 1701,
    ASGN_PRESERVE_IF_STUCK = 1703,
};

// Differs from bool_prop in giving no message for a value of another type. Such a value counts as
// not true, so set_keep_property replaces it.
bool prop_is_true(const DDM_OBJECT* obj, const std::string& name) {
    const DDM_PROP_VALUE* v = obj->find_property_ptr(name);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

bool has_true_assignment(const DDM_MODULE* module, std::string_view name, int variable) {
    SWEEP_CHECK(module);
    SWEEP_CHECK(!name.empty());
    if (!ddm_any_constraints()) return false;
    // One matching assignment that is on is enough; others on the same name that are off do not
    // cancel it.
    bool hit = false;
    GTN::UTILS::DETAIL::visit_constraint_matches_impl(
        module, name, variable,
        [&hit](const DDM_CONSTRAINT_MATCH& match) {
            // A value that is no bool is an error of the assignment, not a "no".
            if (match.constraint().get_value_as_bool().value()) {
                hit = true;
                return true;
            }
            return false;
        },
        DDM_CONSTRAINT_MATCH_TYPE::TARGET);
    return hit;
}

// The buffer kind that keeps a name: the switch is read once per process.
CDB_BUFFER_TYPE assignment_buffer_type() {
    static const bool lgcell = cfg_is_on("nlutil_sweep_use_lgcell_buffers_for_assignments", false);
    return lgcell ? CDB_BUFFER_LGCELL : CDB_BUFFER_SOFT;
}

bool is_ff(const DDM_INSTANCE* inst) { return gtn_get_sgate_type(inst) == CDB_SGATE_DFF_ENUM; }
bool is_buffer(const DDM_INSTANCE* inst) { return gtn_get_sgate_type(inst) == CDB_SGATE_BUFFER_ENUM; }

// Whether any inst port on the output's net belongs to a multiplier operator.
bool feeds_multiplier(const DDM_INST_PORT* oport) {
    // A missing or unconnected output feeds nothing.
    if (!oport || !oport->get_net()) return false;
    for (DDM_INST_PORT* ip : oport->get_net()->inst_ports()) {
        DDM_INSTANCE* load = ip->get_inst();
        if (gtn_get_sgate_type(load) == CDB_SGATE_OPERATOR_ENUM &&
            nlutil_get_inst_oper_type(load) == CDB_OPER_MULTIPLY)
            return true;
    }
    return false;
}

}  // namespace

// Answers for atoms only; other modules return false before their type is asked for.
bool nlutil_is_preserved_atom_type(const DDM_INSTANCE* inst) {
    const DDM_MODULE* module = inst->get_module();
    if (!module || !module->is_atom()) return false;
    const std::string text = dms_get_lib_manager()->get_basic_type(module);
    // The basic type as its number, else through the primitive registry.
    int type = -1;
    const char* end = text.data() + text.size();
    // The whole text has to be a number: "41" is used as it is, while "41x" stops before the end
    // and is looked up by name instead.
    if (auto [p, ec] = std::from_chars(text.data(), end, type); ec != std::errc() || p != end) {
        type = -1;
        const CDB_WYSIWYG_TYPE wys = WYS_INFO::get_wysiwyg_type_for_string(text);
        if (const WYS_PRIMITIVE* prim = wys == WYS_INFO::get_max_wysiwyg_type() ? nullptr : WYS_INFO::find(wys))
            type = prim->atom_type;
    }
    // A type known neither as a number nor by name is an internal error, because a plain "no"
    // would let an atom be removed that may have to stay.
    if (type < 0) MSG_INTERNAL_ERROR::report("basic_type", "NLUTIL", k_src, __LINE__);
    // The ranges include both ends: 70 and 72 are kept, 71 is not.
    return (type >= 41 && type <= 70) || (type >= 72 && type <= 87) || type == 184 || type == 203 || type == 204 ||
           (type >= 213 && type <= 217) || type == 219 || type == 234 || type == 236 || type == 237 ||
           (type >= 239 && type <= 241) || type == 247 || type == 259 || type == 260 || type == 10016;
}

namespace {
// Without any constraint in the process the answer is no: the name's checks
// are made without measuring it.
bool no_constraints(const DDM_MODULE* module, const char* name) {
    if (ddm_any_constraints()) return false;
    SWEEP_CHECK(module);
    SWEEP_CHECK(name[0] != '\0');
    return true;
}
}  // namespace

// The lookup uses the object's present name within its parent module. After a rename the
// assignment no longer matches this object but whichever one has taken over the name, which the
// buffer insertion below relies on.
bool nlutil_has_true_assignment(const DDM_INSTANCE* inst, int variable) {
    if (no_constraints(inst->get_parent(), inst->name_cstr())) return false;
    return has_true_assignment(inst->get_parent(), inst->name_cstr(), variable);
}
bool nlutil_has_true_assignment(const DDM_PORT* port, int variable) {
    if (no_constraints(port->get_parent(), port->get_name().c_str())) return false;
    return has_true_assignment(port->get_parent(), port->get_name(), variable);
}
bool nlutil_has_true_assignment(const DDM_NET* net, int variable) {
    if (no_constraints(net->get_parent(), net->name_cstr())) return false;
    return has_true_assignment(net->get_parent(), net->name_cstr(), variable);
}

namespace {
std::string object_text(const DDM_INSTANCE* inst) { return nlutil_get_instance_string(inst); }
std::string object_text(const DDM_PORT* port) { return port->get_name(); }
std::string object_text(const DDM_NET* net) { return nlutil_get_net_string(net); }

// Sets the bool property unless it is true already; posts (verbose) and counts only then.
template <typename T>
void set_keep_property(T* obj, DDM_MODULE* module, const std::string& prop, const char* label, unsigned* count,
                       bool verbose) {
    // A second call for the same object changes nothing, so the counters tell how many objects
    // were marked and not how many assignments were found.
    if (prop_is_true(obj, prop)) return;
    if (verbose)
        nlutil_debug_msg(2, "Setting %s property on %s in module %s", label, object_text(obj).c_str(),
                         module->get_name().c_str());
    obj->set_property(prop, true);
    if (count) ++*count;
}
}  // namespace

// The marks act at different places: preserve stops may_sweep, preserve-fanout-free stops
// may_remove_fanout_free, and don't-sweep stops both. An instance that must survive in each case
// therefore needs two marks or the last one.
void nlutil_set_preserve(DDM_INSTANCE* inst, DDM_MODULE* module, unsigned* count, bool verbose) {
    set_keep_property(inst, module, nlutil_sweep_detail::k_prop_preserve, "PRESERVE", count, verbose);
}
void nlutil_set_preserve(DDM_PORT* port, DDM_MODULE* module, unsigned* count, bool verbose) {
    set_keep_property(port, module, nlutil_sweep_detail::k_prop_preserve, "PRESERVE", count, verbose);
}
void nlutil_set_preserve_fanout_free(DDM_INSTANCE* inst, DDM_MODULE* module, unsigned* count, bool verbose) {
    set_keep_property(inst, module, nlutil_sweep_detail::k_prop_preserve_fanout_free, "PRESERVE_FANOUT_FREE", count,
                      verbose);
}
void nlutil_set_preserve_fanout_free(DDM_PORT* port, DDM_MODULE* module, unsigned* count, bool verbose) {
    set_keep_property(port, module, nlutil_sweep_detail::k_prop_preserve_fanout_free, "PRESERVE_FANOUT_FREE", count,
                      verbose);
}
void nlutil_set_preserve_fanout_free(DDM_NET* net, DDM_MODULE* module, unsigned* count, bool verbose) {
    set_keep_property(net, module, nlutil_sweep_detail::k_prop_preserve_fanout_free, "PRESERVE_FANOUT_FREE", count,
                      verbose);
}
void nlutil_set_dont_sweep(DDM_INSTANCE* inst, DDM_MODULE* module, bool verbose) {
    set_keep_property(inst, module, nlutil_sweep_detail::k_prop_dont_sweep, "DONT_SWEEP", nullptr, verbose);
}

// Looks for a port and a driving instance that have the net's own name and may thus carry its keep
// marks. Either result can be null. The return value tells only whether some connection of the net
// is bidirectional, with no regard to names.
bool nlutil_find_named_net_driver(DDM_NET* net, DDM_PORT** port, DDM_INSTANCE** inst) {
    SWEEP_CHECK(port && inst);
    *port = nullptr;
    *inst = nullptr;
    bool bidir = false;
    const std::string name = net->get_name();
    const char* module = net->get_parent()->get_name().c_str();
    for (DDM_PORT* p : net->iter_ports()) {
        if (p->is_bidir()) bidir = true;
        if (p->get_name() != name) continue;
        // Of two ports with the name the later one is reported; of two instances, further down,
        // the first one is.
        if (*port)
            nlutil_debug_msg(2, "mmm net %s in module %s has two ports with the same name???", name.c_str(), module);
        *port = p;
    }
    for (DDM_INST_PORT* ip : net->inst_ports()) {
        if (ip->is_bidir()) bidir = true;
        // Input pins are passed over, so the instance reported here does drive the net, possibly
        // through a bidirectional pin.
        if (ip->is_input() || ip->get_inst()->get_name() != name) continue;
        if (*inst) {
            nlutil_debug_msg(2, "mmm net %s in module %s has two driver instances with the same name???", name.c_str(),
                             module);
            continue;
        }
        *inst = ip->get_inst();
    }
    if (*port && *inst && !(*port)->is_output())
        nlutil_debug_msg(2, "mmm net %s in module %s has a %s port and an instance driver with the same name???",
                         name.c_str(), module, (*port)->is_input() ? "input" : "bidir");
    return bidir;
}

void NLUTIL_SWEEP::init_assignment_queries() {
    // Built at the first need and then kept, as it covers the whole database. With assignment
    // checking off it is not built, and is_assignment_constrained then answers false.
    if (!m_check_assignments || m_asgn_query) return;
    m_asgn_query = std::make_unique<GTN_CONSTRAINED_OBJECT_FOLDED_QUERY>(m_db, false, true, true);
}

bool NLUTIL_SWEEP::is_assignment_constrained(const void* object) const {
    return m_asgn_query && m_asgn_query->contains(object);
}

void NLUTIL_SWEEP::load_port_assignments(DDM_MODULE* module, DDM_PORT* port, unsigned* preserve,
                                         unsigned* fanout_free) {
    if (!m_check_assignments) return;
    init_assignment_queries();
    // Counts the ports looked at, whether or not an assignment was found.
    ++m_port_loads;
    SWEEP_CHECK(module == port->get_parent());
    if (nlutil_has_true_assignment(port, ASGN_PRESERVE_IF_STUCK) ||
        nlutil_has_true_assignment(port, ASGN_PRESERVE_FOR_DEBUG) || is_assignment_constrained(port)) {
        nlutil_debug_msg(2, "Port %s module %s needs to be preserved if stuck and fanout-free", port->get_name().c_str(),
                         module->get_name().c_str());
        // Both marks are set, so the port is kept when its value is constant as well as when
        // nothing reads it.
        nlutil_set_preserve(port, module, preserve, m_verbose);
        nlutil_set_preserve_fanout_free(port, module, fanout_free, m_verbose);
    }
}

// Works in steps: marks for registers, marks for WYSIWYG and user instances, and the keep
// assignments, which may need a buffer to carry the name. The steps add marks and do not exclude
// each other, so a register can collect marks from all of them.
void NLUTIL_SWEEP::load_inst_assignments(DDM_MODULE* module, DDM_INSTANCE* inst, unsigned* preserve,
                                         unsigned* fanout_free, unsigned* buffers) {
    if (!m_check_assignments) return;
    init_assignment_queries();
    ++m_inst_loads;
    SWEEP_CHECK(module == inst->get_parent());
    const char* mname = module->get_name().c_str();
    // Whether any constraint is held is asked once: without one no
    // assignment can name the instance (its name is still checked).
    const bool any = ddm_any_constraints();
    SWEEP_CHECK(any || inst->name_cstr()[0] != '\0');
    auto asgn = [any, inst](int variable) { return any && nlutil_has_true_assignment(inst, variable); };
    if (is_ff(inst)) {
        DDM_INST_PORT* q = inst->get_inst_port_by_index(0);
        DDM_NET* qnet = q ? q->get_net() : nullptr;
        if (asgn(ASGN_PRESERVE_REGISTER) || asgn(ASGN_PRESERVE_FOR_DEBUG) || asgn(ASGN_PRESERVE_HIERARCHY))
            nlutil_set_preserve(inst, module, preserve, m_verbose);
        if (asgn(ASGN_PRESERVE_FANOUT)) {
            nlutil_debug_msg(2, "DFF %s module %s needs to be preserved if fanout-free. Also set preserve",
                             inst->name_cstr(), mname);
            nlutil_set_preserve_fanout_free(inst, module, fanout_free, m_verbose);
            nlutil_set_preserve(inst, module, preserve, m_verbose);
            // A load-free output net is deleted unless it has a mark of its own, whatever mark its
            // driver has. The net that shares the register's name is therefore marked too.
            if (qnet && qnet->get_name() == inst->get_name()) {
                nlutil_debug_msg(2, "Its net %s also needs to be preserved if fanout-free", qnet->name_cstr());
                nlutil_set_preserve_fanout_free(qnet, module, fanout_free, m_verbose);
            }
        }
        if (gtn_get_is_state_ff(inst)) {
            nlutil_debug_msg(2, "DFF %s module %s needs to be preserved because it is a state register",
                             inst->name_cstr(), mname);
            nlutil_set_preserve_fanout_free(inst, module, fanout_free, m_verbose);
            nlutil_set_preserve(inst, module, preserve, m_verbose);
        }
    }
    // Without either assignment only an atom can be preserved here: the
    // WYSIWYG test is skipped for the rest.
    const bool fanout_free_asgn = asgn(ASGN_PRESERVE_FANOUT_FREE);
    if (!fanout_free_asgn && !inst->get_module()->is_atom() && !asgn(ASGN_PRESERVE_FANOUT)) {
        // nothing of step three applies
    } else if (!nlutil_is_wys(inst)) {
        // Among instances that are not WYSIWYG only those made by the user follow this assignment;
        // both marks are set for them.
        if (gtn_get_is_from_user(inst) && fanout_free_asgn) {
            nlutil_set_preserve_fanout_free(inst, module, fanout_free, m_verbose);
            nlutil_set_preserve(inst, module, preserve, m_verbose);
        }
    } else if (fanout_free_asgn ||
               (nlutil_is_wys_ff(inst) && asgn(ASGN_PRESERVE_FANOUT)) ||
               nlutil_is_preserved_atom_type(inst)) {
        nlutil_debug_msg(2, "WYS %s module %s needs to be preserved if fanout-free",
                         nlutil_get_instance_string(inst).c_str(), mname);
        // Only the fanout-free mark is set: the instance may still be rewritten by the rules that
        // ask may_sweep, but it is not removed for having no load.
        nlutil_set_preserve_fanout_free(inst, module, fanout_free, m_verbose);
    }
    // Submodule instances end here, as the steps below keep the name of an instance with a single
    // output.
    if (is_hierarchy_instance(inst)) return;
    if (is_assignment_constrained(inst)) {
        // Don't-sweep is the strongest of the marks: both may_sweep and may_remove_fanout_free
        // refuse the instance.
        nlutil_set_dont_sweep(inst, module, m_verbose);
        nlutil_set_preserve_fanout_free(inst, module, fanout_free, m_verbose);
    }
    // The keep tests come first (cheap): an instance none of them holds for
    // needs no look at its output.
    const bool keep = asgn(ASGN_KEEP) || asgn(ASGN_KEEP_COMBINATIONAL);
    const bool keep_fanout = asgn(ASGN_PRESERVE_IF_STUCK);
    const bool soft_buffer = is_buffer(inst) && nlutil_get_inst_buffer_type(inst) == CDB_BUFFER_SOFT;
    if (!keep && !keep_fanout && !soft_buffer) return;
    DDM_INST_PORT* oport = nlutil_get_single_oport(inst);
    // A net named like the instance carries the keep itself (its own assignments).
    if (oport && oport->get_net() && std::strcmp(oport->get_net()->name_cstr(), inst->name_cstr()) == 0) return;
    // A soft buffer that feeds a multiplier is kept even when no assignment names it.
    const bool multiplier_feed = soft_buffer && feeds_multiplier(oport);
    if (!keep && !keep_fanout && !multiplier_feed) return;
    if (!oport) {
        nlutil_debug_msg(2, "Instance %s in module %s wants to be kept but is ignored due to multiple output ports",
                         inst->name_cstr(), mname);
        return;
    }
    nlutil_debug_msg(2, "Instance %s in module %s needs to be kept", inst->name_cstr(), mname);
    // Picks the instance that will carry the marks: a register or buffer does so itself, while
    // other logic is given a buffer that takes over its name.
    DDM_INSTANCE* kept = nullptr;
    if (is_ff(inst)) {
        kept = inst;
    } else if (is_buffer(inst)) {
        kept = inst;
        if (!multiplier_feed && assignment_buffer_type() == CDB_BUFFER_LGCELL &&
            nlutil_get_inst_buffer_type(inst) != CDB_BUFFER_LGCELL) {
            nlutil_debug_msg(2, "Changing buffer %s module %s to LGCELL buffer", inst->name_cstr(), mname);
            // The returned instance is used from here on, since changing the kind may give a
            // different one.
            kept = nlutil_change_buffer_type(inst, CDB_BUFFER_LGCELL);
        }
    } else {
        const std::string name = inst->get_name();
        nlutil_debug_msg(2, "Changing name of inst %s to %s", name.c_str(), (name + "~").c_str());
        // The name must be free before the buffer can take it. An instance "x" becomes "x~" and
        // the new buffer behind its output is called "x", so an assignment on "x" now finds the
        // buffer. The old name was copied beforehand for this.
        inst->set_name(name + "~", false);
        nlutil_debug_msg(2, "With new name %s", inst->name_cstr());
        DDM_INSTANCE* buffer = nlutil_insert_buffer(module, assignment_buffer_type(), oport, name);
        nlutil_debug_msg(2, "Created buffer %s module %s for assignment on instance %s",
                         nlutil_get_instance_string(buffer).c_str(), mname, nlutil_get_instance_string(inst).c_str());
        // The buffer has the assigned name and gets its marks below, so it must not be put through
        // the loading again.
        nlutil_sweep_detail::set_assignments_loaded(buffer);
        // The bus entry follows the name, so it now leads to the buffer.
        gtn_replace_instance_in_instance_bus(inst, buffer);
        if (buffers) ++*buffers;
        kept = buffer;
    }
    SWEEP_CHECK(kept);  // inst_for_preserve
    nlutil_set_preserve(kept, module, preserve, m_verbose);
    // Keep alone guards against rewriting only; surviving without a load needs the stronger
    // assignment.
    if (keep_fanout) nlutil_set_preserve_fanout_free(kept, module, fanout_free, m_verbose);
}

// Returns false in just one case: a buffer would be needed to keep the name but insert_buffers is
// off. The work is then put off and load_net_assignments_once leaves the net unmarked for a later
// call. The other ways out return true, also when there was nothing to do.
bool NLUTIL_SWEEP::load_net_assignments(DDM_MODULE* module, DDM_NET* net, bool insert_buffers, unsigned* preserve,
                                        unsigned* fanout_free, unsigned* buffers) {
    if (!m_check_assignments) return true;
    init_assignment_queries();
    ++m_net_loads;
    SWEEP_CHECK(module == net->get_parent());
    const char* mname = module->get_name().c_str();
    const bool any = ddm_any_constraints();
    SWEEP_CHECK(any || net->name_cstr()[0] != '\0');
    auto asgn = [any, net](int variable) { return any && nlutil_has_true_assignment(net, variable); };
    const bool keep = asgn(ASGN_KEEP) || asgn(ASGN_KEEP_COMBINATIONAL);
    bool named = asgn(ASGN_PRESERVE_IF_STUCK) || is_assignment_constrained(net);
    bool fanout = false;
    DDM_PORT* port = nullptr;
    DDM_INSTANCE* driver = nullptr;
    bool bidir = false;
    const bool debug = asgn(ASGN_PRESERVE_FOR_DEBUG);
    // Without any of the net's assignments nothing follows: the named
    // driver is looked for only when one may be kept.
    if (!keep && !named && !debug && !asgn(ASGN_PRESERVE_FANOUT)) return true;
    if (debug) {
        named = fanout = true;
        bidir = nlutil_find_named_net_driver(net, &port, &driver);
    } else {
        bidir = nlutil_find_named_net_driver(net, &port, &driver);
        fanout = named;
        // This assignment counts only when a register of the same name drives the net.
        if (!fanout && driver && is_ff(driver)) fanout = asgn(ASGN_PRESERVE_FANOUT);
    }
    if (!keep && !named && !fanout) return true;
    // A constant net has no logic of its own to keep. True is returned so that the net is not
    // tried again.
    if (sweep_net_is_const(net, nullptr)) {
        nlutil_debug_msg(2, "Not setting preserve on const net %s module %s", net->name_cstr(), mname);
        return true;
    }
    // The test comes first to save formatting the text when the level is off.
    if (nlutil_debug_msg_enabled(3))
        nlutil_debug_msg(3, "%s", nlutil_safe_format("Net {} in module {} needs to be kept", net->get_name(),
                                                     module->get_name())
                                      .c_str());
    bool to_properties = false;
    if (driver && is_ff(driver)) {
        // A register or buffer with the net's name can carry the marks itself, so no buffer has to
        // be inserted.
        to_properties = true;
    } else if (driver && is_buffer(driver)) {
        if (assignment_buffer_type() == CDB_BUFFER_LGCELL && nlutil_get_inst_buffer_type(driver) != CDB_BUFFER_LGCELL) {
            nlutil_debug_msg(2, "-> modifying buffer type of driver %s to LGCELL",
                             nlutil_get_instance_string(driver).c_str());
            driver = nlutil_change_buffer_type(driver, CDB_BUFFER_LGCELL);
        }
        to_properties = true;
    }
    if (!to_properties) {
        if (!keep && !named) {
            // nothing to keep by name
        } else if (!keep && port) {
            // Without a keep assignment the port of the same name is enough to hold the name, so
            // the driver is left unmarked.
            driver = nullptr;
        } else if (bidir) {
            nlutil_debug_msg(2,
                             "Net %s needs lut or reg due to assignment, but the net has bidirectional connections... "
                             "only setting assignment on net",
                             net->name_cstr());
            // A buffer passes a signal one way and would cut a bidirectional net, so only the net
            // itself is marked.
            driver = nullptr;
            port = nullptr;
        } else if (!fanout && !insert_buffers) {
            nlutil_debug_msg(2, "Skip buffer insertion on net %s because we're only interested in fanout-free-ness",
                             net->name_cstr());
            return false;
        } else {
            const std::string name = net->get_name();
            if (driver) {
                nlutil_debug_msg(2, "Changing driver name %s to %s", driver->name_cstr(), (name + "~").c_str());
                // As for instances, the driver "x" steps aside to "x~" so that the inserted buffer
                // can be called "x".
                driver->set_name(name + "~", false);
                nlutil_debug_msg(2, "With new name %s", driver->name_cstr());
            }
            DDM_INSTANCE* buffer = nlutil_insert_buffer(module, assignment_buffer_type(), net, name);
            gtn_set_is_from_user(buffer, true);
            // The buffer now holds the name, so the marks go to it and not to the port.
            port = nullptr;
            if (nlutil_debug_msg_enabled(2))
                nlutil_debug_msg(2, "%s",
                                 nlutil_safe_format("Created buffer {} in module {} to keep net name {}",
                                                    nlutil_get_instance_string(buffer), module->get_name(), name)
                                     .c_str());
            nlutil_sweep_detail::set_assignments_loaded(buffer);
            if (buffers) ++*buffers;
            driver = buffer;
        }
    }
    if (!keep && !named && !to_properties) driver = nullptr;
    if (fanout) nlutil_set_preserve_fanout_free(net, module, fanout_free, m_verbose);
    if (port && named) {
        // Holds by the choices above: named is set either together with fanout or before fanout is
        // copied from it.
        SWEEP_CHECK(fanout);  // needs_preserve_fanout_free
        nlutil_set_preserve(port, module, preserve, m_verbose);
        nlutil_set_preserve_fanout_free(port, module, fanout_free, m_verbose);
    }
    if (driver) {
        // Other kinds of driver were replaced by a buffer or dropped above, so a failure here
        // means that a case was added without choosing who carries the marks.
        SWEEP_CHECK(is_ff(driver) || is_buffer(driver));
        nlutil_set_preserve(driver, module, preserve, m_verbose);
        if (fanout) nlutil_set_preserve_fanout_free(driver, module, fanout_free, m_verbose);
    }
    return true;
}

void NLUTIL_SWEEP::load_inst_assignments_once(DDM_INSTANCE* inst) {
    if (nlutil_sweep_detail::assignments_loaded(inst)) return;
    nlutil_sweep_detail::set_assignments_loaded(inst);
    load_inst_assignments(inst->get_parent(), inst, nullptr, nullptr, nullptr);
    // By index: loading may insert buffers, never inst ports of this instance.
    for (uint32_t k = 0; k < inst->num_inst_ports(); ++k) {
        DDM_INST_PORT* ip = inst->get_inst_port_by_index(k);
        // A net's assignment may put its marks on the instance that drives it. The output nets are
        // therefore loaded as well before the instance's own marks can be relied on.
        if (ip && ip->get_net() && !ip->is_input()) load_net_assignments_once(ip->get_net(), true);
    }
}

void NLUTIL_SWEEP::load_port_assignments_once(DDM_PORT* port) {
    if (nlutil_sweep_detail::assignments_loaded(port)) return;
    nlutil_sweep_detail::set_assignments_loaded(port);
    load_port_assignments(port->get_parent(), port, nullptr, nullptr);
    // The net's assignments can mark a port of the same name, so they are loaded together with the
    // port's own.
    if (port->get_net()) load_net_assignments_once(port->get_net(), true);
}

void NLUTIL_SWEEP::load_net_assignments_once(DDM_NET* net, bool insert_buffers) {
    if (nlutil_sweep_detail::assignments_loaded(net)) return;
    // The net counts as loaded only when nothing was put off. A first call without buffers may
    // leave the mark off, and a later one with buffers then does the work.
    if (load_net_assignments(net->get_parent(), net, insert_buffers, nullptr, nullptr, nullptr))
        nlutil_sweep_detail::set_assignments_loaded(net);
}

void NLUTIL_SWEEP::load_preserve_assignments(const std::vector<DDM_MODULE*>& modules) {
    if (cfg_is_on("nlutil_skip_loading_assignments")) return;
    unsigned preserve = 0, fanout_free = 0, buffers = 0;
    for (DDM_MODULE* m : modules) {
        for (DDM_PORT* p : m->iter_ports()) {
            load_port_assignments(m, p, &preserve, &fanout_free);
            nlutil_sweep_detail::set_assignments_loaded(p);
        }
        for (DDM_INSTANCE* i : m->iter_instances()) {
            if (is_hierarchy_instance(i)) continue;
            load_inst_assignments(m, i, &preserve, &fanout_free, &buffers);
            nlutil_sweep_detail::set_assignments_loaded(i);
        }
        // Nets come after instances: their step looks for a driver with the net's name and so
        // finds the buffers that the instance step has just inserted.
        for (DDM_NET* n : m->iter_nets()) {
            load_net_assignments(m, n, true, &preserve, &fanout_free, &buffers);
            // May be set without looking at the result, since with insert_buffers on the loading
            // is not put off.
            nlutil_sweep_detail::set_assignments_loaded(n);
        }
    }
    nlutil_debug_msg(2, "Set %d PRESERVE and %d PRESERVE_FANOUT_FREE traits on the db. Inserted %d LGCELL buffers",
                     preserve, fanout_free, buffers);
}

bool NLUTIL_SWEEP::may_remove_fanout_free(DDM_INSTANCE* inst) {
    // Answered before any loading: a submodule instance is not removed by this route.
    if (is_hierarchy_instance(inst)) return false;
    load_inst_assignments_once(inst);
    return !nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_preserve_fanout_free) &&
           !nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_dont_sweep);
}

// Asks whether an instance may be rewritten. The assignments are loaded first, because until then
// the properties can be missing and would read as false. The fanout-free mark is not asked for, as
// it only matters once the loads are gone.
bool NLUTIL_SWEEP::may_sweep(DDM_INSTANCE* inst) {
    load_inst_assignments_once(inst);
    return !nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_preserve) && !nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_dont_sweep);
}

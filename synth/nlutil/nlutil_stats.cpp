/*
 * Counts the instances, ports and bus use of one module or a whole database and prints them as
 * debug lines. collect tallies a module into two parallel vectors of keys and counts, where the
 * '|' marks in a key give its nesting depth. print_report sorts and prints the entries and alters
 * the keys, so an object must be collected again before a second report. The database report
 * queues a module once its instances have all been met, weights its tally by its number of
 * occurrences and merges it into one total. The report counters and the quiet switch are shared
 * between objects.
 */
#include "nlutil_stats.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "nlutil_check.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "tst/tst.h"

namespace {
constexpr const char* k_src = "synth/nlutil/nlutil_stats";
#define CHECK(cond) NLUTIL_CHECK_AT(cond, k_src)

// Module reports are numbered per thread, so two threads can both print STATS_0; the database
// counter below is atomic and shared by the process.
thread_local int32_t t_stats_counter = 0;
std::atomic<int32_t> g_db_stats_counter{0};

// Once-only quieting test (the driver library has the same one): bulk
// statistics are quiet unless asked for, except in regression-test mode.
std::mutex g_quiet_mutex;
// Empty until the first query. The answer then stays fixed, so later changes to the settings have
// no effect until the test reset.
std::optional<bool> g_quiet;

// Output appears only when synth_less_debug_messages is off, which is its default just in
// regression-test mode, and debug_msg is on, which is not its default. With neither set, the
// answer is quiet in both modes.
bool suppress_debug_messages() {
    std::lock_guard<std::mutex> lock(g_quiet_mutex);
    if (!g_quiet)
        g_quiet = cfg_is_on("synth_less_debug_messages", !tst_is_regtest_mode()) || !cfg_is_on("debug_msg", false);
    return *g_quiet;
}

// The text goes in as an argument of a fixed format, so a percent sign in a module name is printed
// as it stands.
void print_line(const std::string& line) { nlutil_debug_msg(2, "%s", line.c_str()); }

const char k_stars38[] = "**************************************";
const char k_stars40[] = "****************************************";
}  // namespace

// Restarts the module numbering of the calling thread only; other threads keep their own counters.
void nlutil_stats_reset_for_tests() {
    std::lock_guard<std::mutex> lock(g_quiet_mutex);
    g_quiet.reset();
    g_db_stats_counter = 0;
    t_stats_counter = 0;
}

// The switch is read once per object, so each collect on that object produces the same kinds of
// rows.
NLUTIL_STATS::NLUTIL_STATS() : m_dump_fanout(cfg_is_on("nlutil_stats_dump_fanout")) {}

// Index i pairs a key with its count, so the two vectors and the entry counter must agree in
// length before and after an entry is added.
void NLUTIL_STATS::check_invariant() const {
    if (!(m_last_description == m_string.size() && m_last_description == m_tally.size()))
        MSG_INTERNAL_ERROR::report("m_last_description == m_string.size() && m_last_description == m_tally.size()",
                                   "NLUTIL", k_src, __LINE__);
}

// Finds the key by a linear search on the exact text, so the cost grows with the number of
// distinct keys. Adding "T" twice with count 1 leaves one entry holding 2.
void NLUTIL_STATS::add_tally(const std::string& key, int count) {
    check_invariant();
    uint32_t index = m_last_description;
    for (uint32_t i = 0; i < m_last_description; ++i)
        if (m_string[i] == key) {
            index = i;
            break;
        }
    if (index == m_last_description) {
        m_string.emplace_back();
        m_tally.push_back(0);
        m_string.back() = key;
        ++m_last_description;
        check_invariant();
    }
    m_tally[index] += count;
}

void NLUTIL_STATS::collect(const DDM_MODULE* module, bool with_instance_strings, bool with_ports) {
    m_tally.clear();
    m_string.clear();
    m_last_description = m_num_ports = m_num_instances = 0;
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        CHECK(inst);
        const DDM_MODULE* m = inst->get_module();
        switch (gtn_get_sgate_type(m)) {
        case CDB_SGATE_COMB_ENUM:
        case CDB_SGATE_LUT_ENUM: {
            std::string type = nlutil_get_string_type_name(inst);
            add_tally(type, 1);
            // One port is taken as the output, so a module with 5 ports is listed as "T |   4
            // input". The bar makes this row a detail of the plain type row added just before.
            add_tally(nlutil_safe_sprintf("%s | %3d input", type, m->get_num_ports() - 1), 1);
            break;
        }
        case CDB_SGATE_WYSIWYG_ENUM:
            add_tally(m->is_atom() ? m->get_name(DDM_NAME_STYLE()) : nlutil_get_string_type_name(inst), 1);
            break;
        case CDB_SGATE_COMPONENT_ENUM:
            // A component standing for a primitive is counted by entity name. A real submodule
            // gets rows only on request, since the database report lists its modules separately.
            if (nlutil_represents_wys_or_prim(inst)) {
                add_tally(gtn_get_entity_name(m), 1);
            } else if (with_instance_strings) {
                std::string type = nlutil_get_string_type_name(inst);
                add_tally(type, 1);
                add_tally(nlutil_safe_sprintf("%s | %s", type, nlutil_get_instance_string(inst)), 1);
            }
            break;
        default:
            add_tally(nlutil_get_string_type_name(inst), 1);
        }
        add_fanout_profile(inst);
        // Submodule instances are included in this total even when they were given no tally row
        // above.
        ++m_num_instances;
    }
    // The database report asks for ports of the top module only, so its total holds the design's
    // outer ports and not those of inner modules.
    if (!with_ports) return;
    for (DDM_PORT* port : module->iter_ports()) {
        CHECK(port);
        add_tally(nlutil_get_string_type_name(port), 1);
        ++m_num_ports;
    }
}

void NLUTIL_STATS::add_fanout_profile(const DDM_INSTANCE* inst) {
    if (!m_dump_fanout) return;
    int inverted_inputs = 0, outputs = 0, max_fanout = 0, sum_fanout = 0;
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        if (p->is_input()) {
            inverted_inputs += gtn_iport_is_inverted(p);
            continue;
        }
        ++outputs;
        int fanout = nlutil_get_number_of_fanout(p);
        max_fanout = std::max(max_fanout, fanout);
        sum_fanout += fanout;
    }
    // An instance without outputs is treated as having one, so the division below is defined; its
    // row then shows one output with fan-out 0.
    if (outputs == 0) {
        CHECK(sum_fanout == 0);
        outputs = 1;
    }
    // The average is an integer division: two outputs with fan-outs 3 and 4 print an average of 3.
    add_tally(nlutil_safe_sprintf("%s | iterms %3d, inv %3d, oterms %3d, inv %3d, max fo %3d, avg fo %3d",
                                  nlutil_get_string_type_name(inst), static_cast<int>(nlutil_get_iport_count(inst)),
                                  inverted_inputs, outputs, 0, max_fanout, sum_fanout / outputs),
              1);
}

// A tally of 4 in a module that occurs 3 times adds 12. The product is taken in unsigned
// arithmetic, where overflow wraps instead of being undefined.
void NLUTIL_STATS::merge(const NLUTIL_STATS& other, unsigned multiplier) {
    for (uint32_t i = 0; i < other.m_last_description; ++i)
        add_tally(other.m_string[i], static_cast<int>(static_cast<unsigned>(other.m_tally[i]) * multiplier));
    m_num_ports += other.m_num_ports * multiplier;
    m_num_instances += other.m_num_instances * multiplier;
}

void NLUTIL_STATS::print_report(const std::string& prefix, const std::string& title, int max_depth) {
    print_line(nlutil_safe_sprintf("%s%s", prefix, k_stars38));
    print_line(nlutil_safe_sprintf("%sThere are %d instances and %d ports in %s.", prefix,
                                   static_cast<int>(m_num_instances), static_cast<int>(m_num_ports), title));
    // The count is glued to the key before sorting. As ':' sorts before '|', "T : 5" lands above
    // "T |   4 input : 5", which keeps a type ahead of its details. After this the keys no longer
    // match in add_tally.
    for (uint32_t i = 0; i < m_last_description; ++i) m_string[i] += nlutil_safe_sprintf(" : %d", m_tally[i]);
    std::sort(m_string.begin(), m_string.end());
    bool parsable = cfg_is_on("rtl_net_stats_parsable") || cfg_is_on("nlutil_net_stats_parsable");
    for (const std::string& entry : m_string) {
        // The parsable form prints the full key and ignores max_depth.
        if (parsable) {
            print_line(nlutil_safe_sprintf("%s %s", prefix, entry));
            continue;
        }
        // "T |   4 input : 5" has one bar and so depth 2: it is indented by 8 spaces and only the
        // text after the last bar is shown. A max_depth of -1 sets no limit.
        int depth = static_cast<int>(std::count(entry.begin(), entry.end(), '|')) + 1;
        if (max_depth != -1 && depth > max_depth) continue;
        size_t bar = entry.rfind('|');
        std::string shown(static_cast<size_t>(4 * depth), ' ');
        shown += bar == std::string::npos ? entry : entry.substr(bar + 1);
        print_line(nlutil_safe_sprintf("%s%s", prefix, shown));
    }
    print_line(nlutil_safe_sprintf("%s%s", prefix, k_stars38));
}

void NLUTIL_STATS::report_on_netlist(const DDM_MODULE* module, int max_depth, const std::string& label) {
    GEN_PROFILER profile("NLUTIL", "NLUTIL_STATS::report_on_netlist", 0x7ffffeff);
    // The test precedes the counter, so a suppressed report uses up no number.
    if (suppress_debug_messages()) return;
    collect(module, true, true);
    std::string prefix = nlutil_safe_sprintf("STATS_%d_%s :", t_stats_counter, label);
    ++t_stats_counter;
    std::string title = "module " + nlutil_get_module_string(module);
    print_report(prefix, title, max_depth);
}

void nlutil_dump_stats(const DDM_MODULE* module, int max_depth, const std::string& label) {
    NLUTIL_STATS stats;
    stats.report_on_netlist(module, max_depth, label);
}

// ---------------------------------------------------------------------------
// Design-wide report

void NLUTIL_STATS::report_on_db(DDM_DB* db, int max_depth, const std::string& label) {
    bool include_wys = cfg_is_on("nlutil_stats_include_non_instatiated_wysiwyg_module", false);
    GEN_PROFILER profile("NLUTIL", "NLUTIL_STATS::report_on_db", 0x7fffffff);
    const DDM_MODULE* top = db->get_top_module();
    if (!top) return;

    std::vector<const DDM_MODULE*> order;
    MODULE_RECORDS records;
    for (DDM_MODULE* m : db->iter_modules(false, false)) {
        if (m->get_db()->is_definition() && m->get_num_ports() == 0) continue;
        if (m != top) {
            // Apart from the top, only component modules without instances start the walk; the
            // others are reached through the modules that contain them.
            if (gtn_get_sgate_type(m) != CDB_SGATE_COMPONENT_ENUM || !m->iter_instances_of().empty()) continue;
            bool names_wys = WYS_INFO::get_wysiwyg_type_for_string(m->get_entity_name()) !=
                             WYS_INFO::get_max_wysiwyg_type();
            if (!include_wys && names_wys) continue;
            nlutil_debug_msg(2, "Module %s is not the top module and is not instantiated",
                             m->get_name(DDM_NAME_STYLE()).c_str());
        }
        order.push_back(m);
        MODULE_RECORD& r = records[m];
        // A root counts as instantiated once from outside. A later instance would lift cur_count
        // past 1, so the equality test below cannot queue a root a second time.
        r.local_num_instances = r.cur_count = r.num_instances = 1;
    }

    // Walked by index because children are appended to order during the loop.
    for (size_t index = 0; index < order.size(); ++index) {
        const DDM_MODULE* m = order[index];
        // References to unordered_map elements survive the insertions made further down, even when
        // the table is rehashed.
        MODULE_RECORD& rec = records[m];
        if (rec.stats != nullptr)
            MSG_INTERNAL_ERROR::report("iter->second.stats == nullptr", "NLUTIL", k_src, __LINE__);
        rec.stats = std::make_unique<NLUTIL_STATS>();
        rec.stats->collect(m, false, m == top);
        uint32_t parent_count = rec.num_instances;
        for (DDM_INSTANCE* inst : m->iter_instances()) {
            const DDM_MODULE* child = inst->get_module();
            if (gtn_get_sgate_type(child) != CDB_SGATE_COMPONENT_ENUM) continue;
            auto it = records.find(child);
            if (it == records.end()) {
                MODULE_RECORD fresh;
                for (DDM_INSTANCE* unused : child->iter_instances_of()) {
                    (void)unused;
                    ++fresh.local_num_instances;
                }
                it = records.emplace(child, std::move(fresh)).first;
            }
            MODULE_RECORD& cr = it->second;
            ++cr.cur_count;
            cr.num_instances += parent_count;
            // A child is queued when its last instance has been met, so its num_instances is final
            // before its own children use it. With two B in the top and three C in B, B gets 2 and
            // each C instance adds 2, giving 6.
            if (cr.cur_count == cr.local_num_instances) order.push_back(child);
        }
    }

    NLUTIL_STATS total;
    for (const DDM_MODULE* m : order) {
        auto it = records.find(m);
        if (it == records.end())
            MSG_INTERNAL_ERROR::report(nlutil_safe_sprintf("Module %s should be in hash", m->get_name()), "NLUTIL",
                                       k_src, __LINE__);
        if (!it->second.stats)
            MSG_INTERNAL_ERROR::report(
                nlutil_safe_sprintf("Module %s should have stats. local num instances = %d, cur count = %d",
                                    m->get_name(), it->second.local_num_instances, it->second.cur_count),
                "NLUTIL", k_src, __LINE__);
        // The weight is the number of occurrences in the whole design, not the number of instances
        // written in the parents.
        total.merge(*it->second.stats, it->second.num_instances);
    }
    std::string prefix = nlutil_safe_sprintf("DB_STATS_%d_%s :", g_db_stats_counter.fetch_add(1), label);
    std::string title = "db with top module " + nlutil_get_module_string(top);
    total.print_report(prefix, title, max_depth);
    report_module_instances(prefix, title, order, records);
    for (auto& [m, r] : records) r.stats.reset();
    report_bus_stats(prefix, order);
}

void nlutil_dump_stats(DDM_DB* db, int max_depth, const std::string& label) {
    NLUTIL_STATS stats;
    stats.report_on_db(db, max_depth, label);
}

void NLUTIL_STATS::report_module_instances(const std::string& prefix, const std::string& title,
                                           const std::vector<const DDM_MODULE*>& order,
                                           const MODULE_RECORDS& records) {
    bool detailed = cfg_is_on("nlutil_stats_detailed_module_instances");
    print_line(nlutil_safe_sprintf("%s Module stats db with top level module %s", prefix, title));
    uint32_t total = 0, largest = 0;
    std::string largest_name;
    for (const DDM_MODULE* m : order) {
        const MODULE_RECORD& r = records.at(m);
        total += r.num_instances;
        // The strict comparison leaves the first module in order as the winner of a tie.
        if (r.num_instances > largest) {
            largest = r.num_instances;
            largest_name = m->get_name(DDM_NAME_STYLE());
        }
        if (detailed)
            print_line(nlutil_safe_sprintf("%s Module %s, num instances %d, local num instances %d", prefix,
                                           m->get_name(DDM_NAME_STYLE()), static_cast<int>(r.num_instances),
                                           static_cast<int>(r.local_num_instances)));
    }
    if (detailed) print_line(nlutil_safe_sprintf("%s%s", prefix, k_stars40));
    print_line(nlutil_safe_sprintf("%s Modules: %d", prefix, static_cast<int>(order.size())));
    print_line(nlutil_safe_sprintf("%s Module instances: %d", prefix, static_cast<int>(total)));
    print_line(nlutil_safe_sprintf("%s Max module instances: %d, module %s", prefix, static_cast<int>(largest),
                                   largest_name));
    // order can be empty when the top itself was passed over, and the average is then printed as
    // 0.
    float avg = order.empty() ? 0.0f : static_cast<float>(total) / static_cast<float>(order.size());
    print_line(nlutil_safe_sprintf("%s Avg module instances: %.1f", prefix, static_cast<double>(avg)));
    print_line(nlutil_safe_sprintf("%s%s", prefix, k_stars40));
}

template <typename BUS>
void NLUTIL_STATS::count_bus(const BUS* bus, BUS_ACCUMULATOR& acc) {
    int32_t size = bus->get_size();
    int32_t depth = static_cast<int32_t>(bus->get_dimensions().size());
    int32_t used = 0;
    int step = bus->is_upwards() ? 1 : -1;
    // The end test follows the body, so both end indices are visited and a one-bit bus is counted
    // once. A bus from 7 down to 0 uses step -1 and visits 8 bits.
    for (int i = bus->get_left_index();; i += step) {
        if ((*bus)[i]) ++used;
        if (i == bus->get_right_index()) break;
    }
    float percentage = size ? static_cast<float>(used) * 100.0f / static_cast<float>(size) : 0.0f;
    ++acc.count;
    acc.total_size += size;
    acc.total_depth += depth;
    acc.total_used += used;
    acc.total_used_percentage += percentage;
    acc.largest_size = std::max(acc.largest_size, size);
    acc.largest_depth = std::max(acc.largest_depth, depth);
    acc.largest_used = std::max(acc.largest_used, used);
    acc.smallest_used_percentage = std::min(acc.smallest_used_percentage, percentage);
}

// The buses of a module are counted once however often the module occurs, unlike the weighted
// tallies above.
void NLUTIL_STATS::report_bus_stats(const std::string& prefix, std::vector<const DDM_MODULE*> order) {
    if (!cfg_is_on("nlutil_dump_bus_stats", true)) return;
    BUS_ACCUMULATOR acc;
    int pb = 0, ib = 0, nb = 0;
    for (const DDM_MODULE* m : order) {
        for (DDM_PORT_BUS* b : m->iter_port_buses()) count_bus(b, acc), ++pb;
        for (DDM_INSTANCE_BUS* b : m->iter_instance_buses()) count_bus(b, acc), ++ib;
        for (DDM_NET_BUS* b : m->iter_net_buses()) count_bus(b, acc), ++nb;
    }
    // Without a bus there is nothing to print, and the averages below would divide by zero.
    if (acc.count <= 0) return;
    float n = static_cast<float>(acc.count);
    print_line(nlutil_safe_sprintf(
        "%s Bus info: Count %d (pb %d ib %d nb %d), total size %d, max size %d, avg size %.1f, total used %d, max "
        "used %d, avg used %.1f, avg perc used %.1f, min perc used %.1f, max depth %d, avg depth %.1f",
        prefix, acc.count, pb, ib, nb, acc.total_size, acc.largest_size,
        static_cast<double>(static_cast<float>(acc.total_size) / n), acc.total_used, acc.largest_used,
        static_cast<double>(static_cast<float>(acc.total_used) / n),
        static_cast<double>(acc.total_used_percentage / n), static_cast<double>(acc.smallest_used_percentage),
        acc.largest_depth, static_cast<double>(static_cast<float>(acc.total_depth) / n)));
}

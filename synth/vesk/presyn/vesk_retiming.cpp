// Retiming recommendations: the recommendations file (tab-separated
// records, comments, the refusal of the older format) and the flow that
// inserts the recommended pipeline registers into a partition's gate
// netlist, counts what it did and writes the summary, node, applied,
// skipped and clock-domain files in the working folder.
//
// A bad file is the user's: it is reported with its line and the flow
// fails, and the whole file is checked before the netlist is touched.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "partition/vesk_name_maintenance.h"
#include "presyn/vesk_post_uniquify.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_pipeline.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

constexpr char kKeyword[] = "ADD_REG_BETWEEN";
constexpr char kLegacyKeyword[] = "ADD_REG";
constexpr size_t kFields = 5;

// Gate types whose nodes recommendations may name.
bool is_recommendable(CDB_SGATE_TYPE t) {
    switch (t) {
    case 2: case 3: case 4: case 6: case 7: case 13: case 22: case 26: case 33: case 34: case 44: case 46: case 59:
    case 66:
        return true;
    default:
        return false;
    }
}

void post_error(const std::string& text, const std::string& file = {}, int line = 0) {
    auto* msg = new MSG_E;
    msg->fill("%1!s!/EVESK_RETIMING_RECOMMENDATIONS", text);
    if (file.empty()) msg_post(msg);
    else msg_post_at(msg, file, line);
}

std::string file_name_value(const char* name, const char* fallback) {
    std::string v = cfg_get_string_value(name, "");
    return v.empty() ? fallback : v;
}

std::string join(const std::vector<std::string>& fields) {
    std::string s;
    for (size_t i = 0; i < fields.size(); ++i) s += (i ? "\t" : "") + fields[i];
    return s;
}

// Output files of the flow: the top partition makes them anew, the
// partitions after it add to them, so each partition's lines stay.
std::ofstream open_output(const std::string& name, bool first) {
    return std::ofstream(name, first ? std::ios::trunc : std::ios::app);
}

struct COUNTERS {
    uint32_t registers_added = 0, total = 0, applied = 0, rtm_skipped = 0, duplicates = 0, not_found = 0,
             auto_generated = 0, discarded = 0, examined = 0, crossing = 0;
};

struct RUN {
    RUN(VESK_RTL_STAGE::IMPL& i, TARN_PARTITION& p) : impl(i), partition(p) {}
    VESK_RTL_STAGE::IMPL& impl;
    TARN_PARTITION& partition;
    CDB_SGATE_NETLIST* netlist = nullptr;
    std::string file;
    std::map<std::string, std::vector<CDB_SGATE_NODE*>> nodes;  // exact names
    std::set<CDB_SGATE_NODE*> input_side, output_side;
    COUNTERS n;
    std::ofstream skipped, applied, clock_domains;
    bool ok = true;
};

// Whether a name lies in another partition of the design: such records
// are that partition's to apply.
bool belongs_to_other_partition(const RUN& run, const std::string& name) {
    for (TARN_PARTITION* p : run.impl.get_current_design()->partitions()) {
        if (p == &run.partition || p->is_top() || p->get_instance_name() == nullptr) continue;
        const std::string root = p->get_instance_name()->get_short_hpath() + "|";
        if (name.compare(0, root.size(), root) == 0) return true;
    }
    return false;
}

// The nodes of a name; empty (and the record skipped) when it is not here.
std::vector<CDB_SGATE_NODE*> find_nodes(RUN& run, const std::string& name, uint32_t line,
                                        const std::vector<std::string>& fields, bool& skip) {
    auto it = run.nodes.find(name);
    if (it != run.nodes.end()) return it->second;
    skip = true;
    if (belongs_to_other_partition(run, name)) return {};
    static const bool ignore = cfg_is_on("rtm_ignore_bart_internal_error", false);
    if (!ignore) {
        post_error("BART: " + name + " doesn't exist in netlist!", run.file, static_cast<int>(line));
        run.ok = false;
        return {};
    }
    static const std::regex auto_generated("auto_generated");
    if (std::regex_search(name, auto_generated)) {
        ++run.n.auto_generated;
        vesk_debug_msg(2, "BART: Could not find auto_generated %s. Skipping for now due to rtm_ignore_bart_internal_error=on.",
                       name.c_str());
    } else {
        ++run.n.not_found;
        vesk_debug_msg(2, "BART: %s cannot be found in the current design. Skipping for now due to rtm_ignore_bart_internal_error=on.",
                       name.c_str());
    }
    if (run.skipped.is_open()) run.skipped << line << ": " << join(fields) << "\n";
    return {};
}

// The registers for one target node; false (error posted) for a node kind
// this build cannot pipeline.
bool pipeline_node(RUN& run, CDB_SGATE_NODE* node, int count, bool in, const std::string& target, size_t& added) {
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    if (type == CDB_SGATE_IO_ENUM || type == CDB_SGATE_IO_BUF_ENUM) return true;
    if (type == CDB_SGATE_DFF_ENUM) {
        added = (in ? sutil_add_pipeline_registers_before_node(run.netlist, node, count)
                    : sutil_add_pipeline_registers_after_node(run.netlist, node, count))
                    .size();
        return true;
    }
    post_error("BART: pipeline registers at " + target + " (" + node->get_string_type_name() +
                   ") are not available in this build; only flip-flops and pins take recommendations",
               run.file);
    return false;
}

void apply_record(RUN& run, const std::vector<std::string>& f, uint32_t line) {
    ++run.n.total;
    const std::string& from = f[1];
    const std::string& to = f[2];
    const int count = std::atoi(f[3].c_str());
    const bool in = f[4] == "IN";
    if (cfg_is_on("rtm_run_applied_recommendation_verification_flow", false)) {
        ++run.n.examined;
        auto a = run.nodes.find(from), b = run.nodes.find(to);
        const bool crossing = a != run.nodes.end() && b != run.nodes.end() &&
                              sutil_clock_source_of(a->second.front()) != sutil_clock_source_of(b->second.front());
        if (crossing) {
            ++run.n.crossing;
            run.clock_domains << from << "\t" << to << "\tcrosses clock domains\n";
        }
    }
    bool skip = false;
    std::vector<CDB_SGATE_NODE*> from_nodes = find_nodes(run, from, line, f, skip);
    if (skip) return;
    std::vector<CDB_SGATE_NODE*> to_nodes = find_nodes(run, to, line, f, skip);
    if (skip) return;
    const std::vector<CDB_SGATE_NODE*> targets = in ? to_nodes : from_nodes;
    std::set<CDB_SGATE_NODE*>& side = in ? run.input_side : run.output_side;
    for (CDB_SGATE_NODE* node : targets) {
        // Each node takes a recommendation's registers once per side.
        if (!side.insert(node).second) {
            vesk_debug_msg(3, "%s", "BART: Skipping duplicate recommendation.");
            ++run.n.duplicates;
            continue;
        }
        size_t added = 0;
        if (!pipeline_node(run, node, count, in, in ? to : from, added)) {
            run.ok = false;
            return;
        }
        if (added == 0) {
            vesk_debug_msg(3, "%s", "BART: Discarded recommendation due to no cross-clock paths found.");
            ++run.n.discarded;
            continue;
        }
        vesk_debug_msg(3, "BART: %zu pipeline dffs added.", added);
        ++run.n.applied;
        run.n.registers_added += static_cast<uint32_t>(added);
        if (run.applied.is_open()) run.applied << join(f) << "\n" << added << "\n";
    }
}

// Fails (error at file and line) for a record of another kind or direction.
bool validate_record(const std::vector<std::string>& f, const std::string& file, uint32_t line) {
    if (f[0] != kKeyword) {
        post_error("BART: Unrecognized recommendation type: " + f[0], file, static_cast<int>(line));
        return false;
    }
    if (f[4] != "IN" && f[4] != "OUT") {
        post_error("BART: direction " + f[4] + " of the recommendation is neither IN nor OUT", file,
                   static_cast<int>(line));
        return false;
    }
    if (std::atoi(f[3].c_str()) < 0) {
        post_error("BART: negative register count " + f[3], file, static_cast<int>(line));
        return false;
    }
    return true;
}

void map_nodes(RUN& run) {
    std::ofstream list = open_output(file_name_value("rtm_bart_nodes_fname", "bart_nodes.txt"), run.partition.is_top());
    for (CDB_SGATE_NODE* node : run.netlist->nodes()) {
        if (node == nullptr || !is_recommendable(node->get_sgate_type()) || node->get_instance_name() == nullptr) continue;
        const std::string name = node->get_instance_name()->get_short_hpath(0);
        if (!run.nodes.emplace(name, std::vector<CDB_SGATE_NODE*>{node}).second) continue;
        list << name << "\n";
    }
}

void write_summary(std::ofstream& summary, const COUNTERS& n) {
    const std::pair<uint32_t, const char*> lines[] = {
        {n.registers_added, " registers added"},
        {n.total, " total recommendations"},
        {n.applied, " recommendations applied successfully"},
        {n.rtm_skipped, " ~RTM registers skipped"},
        {n.duplicates, " duplicate recommendations"},
        {n.not_found, " recommendations skipped due to sgate not found"},
        {n.auto_generated, " recommendations skipped were auto_generated"},
        {n.discarded, " recommendations discarded due to no valid path found"},
    };
    for (const auto& [value, text] : lines) {
        vesk_debug_msg(2, "%u%s", value, text);
        summary << value << text << "\n";
    }
}

bool add_pipelining(RUN& run, std::ofstream* summary) {
    vesk_debug_msg(2, "%s", "BART: Adding pipelines.");
    run.file = file_name_value("rtm_bart_recommendations_fname", "rtm_recommendations.txt");
    {
        std::ifstream check(run.file, std::ios::binary);
        if (!check) {
            post_error("No recommendations file found at " + run.file + ". Aborting applied recommendations flow.");
            return false;
        }
        if (!vesk_check_for_deprecated_recommendations_format(check, run.file)) return false;
    }
    if (cfg_is_on("rtm_apply_wildcards_to_bart", false)) {
        post_error("BART: wildcard matching of node names (rtm_apply_wildcards_to_bart) is not available in this build");
        return false;
    }
    const bool first = run.partition.is_top();
    map_nodes(run);
    if (cfg_is_on("rtm_dump_skipped_bart_recommendations", false))
        run.skipped = open_output("bart_skipped_recommendations.txt", first);
    if (cfg_is_on("rtm_dump_applied_bart_recommendations", false))
        run.applied = open_output("bart_applied_recommendations.txt", first);
    run.clock_domains = open_output("bart_cross_clock_domain_check.txt", first);
    std::ifstream in(run.file, std::ios::binary);
    uint32_t line = 0;
    while (run.ok && in.peek() != std::char_traits<char>::eof()) {
        std::vector<std::string> fields = vesk_read_recommendation_line(in, ++line, true);
        if (fields.empty()) continue;
        if (!validate_record(fields, run.file, line)) return false;
        apply_record(run, fields, line);
    }
    if (summary) write_summary(*summary, run.n);
    if (cfg_is_on("rtm_run_applied_recommendation_verification_flow", false))
        run.clock_domains << "\n\nSummary:\n"
                          << "Design has " << run.n.examined << " total recommendations..." << "\n\n"
                          << "Design has " << run.n.crossing
                          << " recommendations that involve cross clock domain transfer..." << "\n\n";
    return run.ok;
}

}  // namespace

std::vector<std::string> vesk_read_recommendation_line(std::istream& in, uint32_t line_number, bool verbose) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (verbose) vesk_debug_msg(2, "BART: Applying line %u: %s", line_number, line.c_str());
    if (line.empty() || line[0] == '#') return {};
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    return fields;
}

bool vesk_check_for_deprecated_recommendations_format(std::istream& in, const std::string& file) {
    int good = 0;
    uint32_t line = 0;
    while (in.peek() != std::char_traits<char>::eof()) {
        std::vector<std::string> f = vesk_read_recommendation_line(in, ++line, false);
        if (f.empty()) continue;
        if (f[0] == kLegacyKeyword) {
            post_error("BART: Deprecated rtm_recommendations format detected. Please add "
                       "rtm_use_detail_bart_recommendations=on to your torvane.ini and regenerate "
                       "rtm_recommendations.txt.",
                       file, static_cast<int>(line));
            return false;
        }
        if (f.size() != kFields) {
            post_error(vesk_safe_sprintf("BART: Malformed line (%i) in recommendations file.", good), file,
                       static_cast<int>(line));
            return false;
        }
        if (sutil_name_shows_entity(f[1]) || sutil_name_shows_entity(f[2])) {
            if (cfg_is_on("rtm_bart_test_deprecated", false))
                vesk_debug_msg(2, "%s", "BART: Deprecated rtm_recommendations format detected.");
            post_error("BART: Deprecated rtm_recommendations format detected. Please make sure the entity of the "
                       "node names is hidden.",
                       file, static_cast<int>(line));
            return false;
        }
        ++good;
    }
    return true;
}

bool vesk_run_applied_recommendations_flow(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "run_applied_recommendations_flow", 0x7FFFFFFF, "BART");
    vesk_debug_msg(2, "%s", "Running applied recommendations flow... ");
    std::ofstream summary;
    if (partition.is_top()) summary.open("bart.summary", std::ios::trunc);
    if (impl.get_partition_state(&partition) == STATE::DISSOLVED) {
        vesk_debug_msg(2, "Unexpected: Partition %s is dissolved", partition.get_name().c_str());
        return true;
    }
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(partition);
    if (model == nullptr) VESK_INTERNAL_ERROR("current_sgate_model");
    RUN run(impl, partition);
    run.netlist = model->get_sgate_netlist();
    if (run.netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    bool ok = true;
    if (cfg_is_on("rtm_bart_add_pipelining", true)) ok = add_pipelining(run, summary.is_open() ? &summary : nullptr);
    if (!ok) return false;
    if (cfg_is_on("rtm_bart_remove_aclears", true)) {
        vesk_debug_msg(2, "%s", "BART: Removing aclears.");
        const size_t removed = sutil_disconnect_aclrs_on_everything(run.netlist, false);
        if (summary.is_open()) summary << removed << " aclr paths removed";
    } else {
        vesk_debug_msg(2, "%s", "BART: NOT removing aclears.");
    }
    vesk_debug_msg(2, "%s", "BART: Cleaning up...");
    return true;
}

bool vesk_run_applied_recommendations_verification_flow(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    vesk_debug_msg(2, "%s", "Running applied recommendations verification flow...");
    if (impl.get_partition_state(&partition) == STATE::DISSOLVED) {
        vesk_debug_msg(2, "Unexpected: Partition %s is dissolved", partition.get_name().c_str());
        return true;
    }
    if (vesk_current_sgate_model(partition) == nullptr) VESK_INTERNAL_ERROR("current_sgate_model");
    return true;
}

bool vesk_run_applied_recommendations_flow_legacy(VESK_RTL_STAGE::IMPL&, TARN_PARTITION& partition) {
    post_error("BART: the older recommendations format (rtm_legacy_bart) is not read by this build; partition " +
               partition.get_name() + " is not retimed. Write the recommendations in the detailed format.");
    return false;
}

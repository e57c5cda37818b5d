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
#include <optional>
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

// Names the two-ended record. The detailed flow accepts no other kind, while the older flow
// further down takes it as well as the legacy keyword.
constexpr char kKeyword[] = "ADD_REG_BETWEEN";
constexpr char kLegacyKeyword[] = "ADD_REG";
// Keyword, from name, to name, register count and direction. The check pass refuses any other
// number of fields, and validate_record and apply_record rely on that when they index f[1] to f[4]
// without testing the size.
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

// With no file the message carries no location. A caller that gives the file but leaves out the
// line passes 0.
void post_error(const std::string& text, const std::string& file = {}, int line = 0) {
    auto* msg = new MSG_E;
    msg->fill("%1!s!/EVESK_RETIMING_RECOMMENDATIONS", text);
    if (file.empty()) msg_post(msg);
    else msg_post_at(msg, file, line);
}

// A setting that is present but empty counts as unset, so the result is an empty string only if
// the fallback is one.
std::string file_name_value(const char* name, const char* fallback) {
    std::string v = cfg_get_string_value(name, "");
    return v.empty() ? fallback : v;
}

// Puts a split record back together with its tabs, so {"a", "b"} becomes "a", a tab and "b". The
// skipped and applied files therefore show records in the format of the input file.
std::string join(const std::vector<std::string>& fields) {
    std::string s;
    for (size_t i = 0; i < fields.size(); ++i) s += (i ? "\t" : "") + fields[i];
    return s;
}

// Output files of the flow: the top partition makes them anew, the
// partitions after it add to them, so each partition's lines stay.
std::ofstream open_output(const std::string& name, bool first) {
    // This needs the top partition to be processed before the others: if it came later, truncating
    // would erase the lines they had already added.
    return std::ofstream(name, first ? std::ios::trunc : std::ios::app);
}

// Counts for one partition's pass over the file. The units differ: total goes up once per record,
// while applied, duplicates and discarded go up once per target node. A single record that reaches
// three nodes can thus add 1 to total and 3 to applied.
struct COUNTERS {
    uint32_t registers_added = 0, total = 0, applied = 0, rtm_skipped = 0, duplicates = 0, not_found = 0,
             auto_generated = 0, discarded = 0, examined = 0, crossing = 0;
};

// State of one pass over one partition. It holds references to the stage and the partition, so
// both must outlive it. Setting ok to false is how the helpers end the reading loop after the
// current record.
struct RUN {
    RUN(VESK_RTL_STAGE::IMPL& i, TARN_PARTITION& p) : impl(i), partition(p) {}
    VESK_RTL_STAGE::IMPL& impl;
    TARN_PARTITION& partition;
    CDB_SGATE_NETLIST* netlist = nullptr;
    std::string file;
    SUTIL_BART_NODE_MAP nodes;      // exact names
    SUTIL_BART_NODE_MAP wildcards;  // wildcard candidates
    // Nodes that already had their turn, kept apart by side: one node may be handled once at its
    // inputs and once at its outputs during a pass.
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
        // The bar at the end keeps the match on a whole path element: partition "u1" claims "u1|r"
        // but not "u10|r". The bare name "u1" itself is not claimed either.
        const std::string root = p->get_instance_name()->get_short_hpath() + "|";
        if (name.compare(0, root.size(), root) == 0) return true;
    }
    return false;
}

// The nodes of a name; empty (and the record skipped) when it is not here.
std::vector<CDB_SGATE_NODE*> find_nodes(RUN& run, const std::string& name, uint32_t line,
                                        const std::vector<std::string>& fields, bool& skip) {
    std::vector<CDB_SGATE_NODE*> found;
    // The wildcard map is filled only when wildcards are switched on, so otherwise a record has
    // just the exact names to match.
    if (sutil_find_sgate_node_for_bart(name, run.nodes, run.wildcards, found)) return found;
    // From here on the record is skipped whatever the reason. The caller tells a harmless skip
    // from a failure by run.ok, which only the error branch below clears.
    skip = true;
    // This must come before the error and the counters: the same file is read for each partition,
    // so a name that belongs to another one is expected to be missing here and is neither reported
    // nor counted.
    if (belongs_to_other_partition(run, name)) return {};
    // Being static, the setting is read once, at the first name that needs it, and holds for the
    // rest of the process, for later partitions too.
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

// A device RAM of gate type 66 takes registers as a flip-flop does.
bool is_device_ram(const CDB_SGATE_NODE* node) {
    // The first pattern is tied to the end of the path and \w does not match a bar, so
    // "u1|lutram_3" matches and "lutram_3|x" does not. The second pattern may match anywhere in
    // the path.
    static const std::regex lutram("lutram\\w*$");
    static const std::regex ram_block("ram_block");
    const std::string path = node->get_instance_name() ? node->get_instance_name()->get_short_hpath(1) : std::string();
    return std::regex_search(path, lutram) || std::regex_search(path, ram_block);
}

// The registers for one target node, by its gate type; false (error posted)
// for a kind that takes none.
bool pipeline_node(RUN& run, CDB_SGATE_NODE* node, int count, bool in, const std::string& target, size_t& added) {
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    // Type 66 needs the name test as well. A node of that type whose path matches neither pattern
    // falls through to the unsupported type error below.
    const bool like_flip_flop = type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM ||
                                type == CDB_SGATE_SYNCHRONOUS_RAM_ENUM || (type == 66 && is_device_ram(node));
    // I/O nodes take no registers but are no error either. added keeps the caller's 0, so
    // apply_record counts the node as discarded.
    if (type == CDB_SGATE_IO_ENUM || type == CDB_SGATE_IO_BUF_ENUM) return true;
    if (like_flip_flop)
        added = (in ? sutil_add_pipeline_registers_before_node(run.netlist, node, count)
                    : sutil_add_pipeline_registers_after_node(run.netlist, node, count))
                    .size();
    else if (type == CDB_SGATE_STATE_ENUM)
        added = sutil_add_pipeline_registers_to_state(run.netlist, node, count, in).size();
    else if (type == CDB_SGATE_OPERATOR_ENUM)
        added = sutil_add_pipeline_registers_to_dsp(run.netlist, node, count, in).size();
    else {
        post_error(vesk_safe_sprintf("BART: Unsupported sgate type %d, %s skipped", static_cast<int>(type),
                                     target.c_str()),
                   run.file);
        return false;
    }
    return true;
}

// Handles one record that has passed validate_record. IN puts the registers before the "to" nodes
// and OUT puts them after the "from" nodes, yet both names must be found before anything is
// inserted.
void apply_record(RUN& run, const std::vector<std::string>& f, uint32_t line) {
    ++run.n.total;
    const std::string& from = f[1];
    const std::string& to = f[2];
    const int count = std::atoi(f[3].c_str());
    const bool in = f[4] == "IN";
    // This check only reports: a record that crosses clock domains is still applied. It runs
    // before the lookups, so records skipped later are examined too. It searches exact names
    // alone, so a record that gives a wildcard is never counted as crossing.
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
    // Leaving here, before the second lookup, means that a record with two missing names is
    // counted and written to the skipped file only once.
    if (skip) return;
    std::vector<CDB_SGATE_NODE*> to_nodes = find_nodes(run, to, line, f, skip);
    if (skip) return;
    // For "a", "b", 2, IN the targets are the nodes of b, and for OUT they are the nodes of a. The
    // name at the other end has no further part in the insertion.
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
        // Zero covers both a helper that found nothing to insert and an I/O node. Neither fails
        // the flow, and the remaining targets still get their turn.
        if (added == 0) {
            vesk_debug_msg(3, "%s", "BART: Discarded recommendation due to no cross-clock paths found.");
            ++run.n.discarded;
            continue;
        }
        vesk_debug_msg(3, "BART: %zu pipeline dffs added.", added);
        ++run.n.applied;
        run.n.registers_added += static_cast<uint32_t>(added);
        // Two lines for each node that received registers: the record, then the number inserted
        // there. A record that reaches several nodes therefore appears several times.
        if (run.applied.is_open()) run.applied << join(f) << "\n" << added << "\n";
    }
}

// Fails (error at file and line) for a record of another kind or direction.
bool validate_record(const std::vector<std::string>& f, const std::string& file, uint32_t line) {
    if (f[0] != kKeyword) {
        post_error("BART: Unrecognized recommendation type: " + f[0], file, static_cast<int>(line));
        return false;
    }
    // The match is exact and case matters. apply_record depends on this, since it takes anything
    // other than "IN" as OUT.
    if (f[4] != "IN" && f[4] != "OUT") {
        post_error("BART: direction " + f[4] + " of the recommendation is neither IN nor OUT", file,
                   static_cast<int>(line));
        return false;
    }
    // atoi reads text without leading digits as 0, so such a count passes here as zero registers,
    // while "-2" is refused.
    if (std::atoi(f[3].c_str()) < 0) {
        post_error("BART: negative register count " + f[3], file, static_cast<int>(line));
        return false;
    }
    return true;
}

// Builds the lookup maps from the netlist and lists each name entered. It runs once, before the
// first insertion, so registers added by the flow are not in the maps and later records cannot
// reach them through these.
void map_nodes(RUN& run, bool wildcards) {
    std::ofstream list = open_output(file_name_value("rtm_bart_nodes_fname", "bart_nodes.txt"), run.partition.is_top());
    for (CDB_SGATE_NODE* node : run.netlist->nodes()) {
        if (node == nullptr || !is_recommendable(node->get_sgate_type()) || node->get_instance_name() == nullptr) continue;
        const std::string name = node->get_instance_name()->get_short_hpath(0);
        // The first node to carry a name keeps it. A later node of the same name is passed over
        // completely and gives no wildcard candidates either.
        if (!run.nodes.emplace(name, std::vector<CDB_SGATE_NODE*>{node}).second) continue;
        list << name << "\n";
        if (!wildcards) continue;
        std::vector<std::string> candidates;
        sutil_generate_bart_node_candidates_with_wildcard(name, candidates);
        for (const std::string& candidate : candidates) {
            if (candidate.empty()) continue;
            // Unlike an exact name, a candidate gathers all nodes that produce it: if two names
            // yield the same candidate, its entry holds both nodes.
            run.wildcards[candidate].push_back(node);
            list << candidate << "\n";
        }
    }
}

// Each text starts with a space, so a line reads "12 total recommendations". The caller hands over
// a summary only for the top partition, so the file holds the figures of that partition's pass.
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

// Order matters here: the file is checked first, then the node maps are built, then the output
// files are opened and the records applied. A missing or refused file thus returns before the node
// list is touched.
bool add_pipelining(RUN& run, std::ofstream* summary) {
    vesk_debug_msg(2, "%s", "BART: Adding pipelines.");
    run.file = file_name_value("rtm_bart_recommendations_fname", "rtm_recommendations.txt");
    {
        std::ifstream check(run.file, std::ios::binary);
        if (!check) {
            post_error("No recommendations file found at " + run.file + ". Aborting applied recommendations flow.");
            return false;
        }
        // The check reads its stream to the end, which is why the file is opened again below to
        // read the records.
        if (!vesk_check_for_deprecated_recommendations_format(check, run.file)) return false;
    }
    const bool first = run.partition.is_top();
    map_nodes(run, cfg_is_on("rtm_apply_wildcards_to_bart", false));
    if (cfg_is_on("rtm_dump_skipped_bart_recommendations", false))
        run.skipped = open_output("bart_skipped_recommendations.txt", first);
    if (cfg_is_on("rtm_dump_applied_bart_recommendations", false))
        run.applied = open_output("bart_applied_recommendations.txt", first);
    // Opened whether or not the verification setting is on. With the setting off, the top
    // partition still empties the file left by an earlier run.
    run.clock_domains = open_output("bart_cross_clock_domain_check.txt", first);
    std::ifstream in(run.file, std::ios::binary);
    uint32_t line = 0;
    // The reader returns an empty list for comments and blank lines as well as at the end of the
    // file, so its result cannot end the loop. Peeking does, and a final newline yields no extra
    // line.
    while (run.ok && in.peek() != std::char_traits<char>::eof()) {
        // The number goes up for comments and blank lines too, so that messages point at the true
        // line of the file.
        std::vector<std::string> fields = vesk_read_recommendation_line(in, ++line, true);
        if (fields.empty()) continue;
        if (!validate_record(fields, run.file, line)) return false;
        apply_record(run, fields, line);
    }
    // Also reached when apply_record cleared run.ok, so the counts up to the failing record are
    // written. A record refused by validate_record returns earlier, without a summary.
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
    // The file is opened in binary mode, so a Windows line ending leaves its carriage return here.
    // Left in place, it would make the last field "IN\r" and fail the direction test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (verbose) vesk_debug_msg(2, "BART: Applying line %u: %s", line_number, line.c_str());
    if (line.empty() || line[0] == '#') return {};
    std::vector<std::string> fields;
    std::istringstream split(line);
    // Empty fields in the middle are kept but a last empty one is dropped: "a", tab, tab, "b"
    // gives three fields, while "a", tab, "b", tab gives two. A record that ends in a tab with no
    // direction therefore has four fields and is refused as malformed.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    return fields;
}

// Reads from the stream's current position to its end, or to the first bad record, and leaves the
// stream there. A file with only comments and blank lines passes.
bool vesk_check_for_deprecated_recommendations_format(std::istream& in, const std::string& file) {
    int good = 0;
    uint32_t line = 0;
    while (in.peek() != std::char_traits<char>::eof()) {
        std::vector<std::string> f = vesk_read_recommendation_line(in, ++line, false);
        if (f.empty()) continue;
        // Must come before the field count: records of the older kind have four fields and would
        // otherwise be reported as malformed, without the advice to regenerate the file.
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
            // The setting only adds a debug message. The file is refused either way.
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
    // Opened before the dissolved test, so a dissolved top partition still leaves a fresh, empty
    // summary. For the other partitions the stream stays closed, and the is_open tests below keep
    // them from writing to it.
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
    // A failure returns here, so asynchronous clears are removed only after pipelining has
    // succeeded or was switched off.
    if (!ok) return false;
    if (cfg_is_on("rtm_bart_remove_aclears", true)) {
        vesk_debug_msg(2, "%s", "BART: Removing aclears.");
        // Runs on the netlist that already holds the inserted registers. The count returned goes
        // to the summary after the recommendation counts.
        const size_t removed = sutil_disconnect_aclrs_on_everything(run.netlist, false);
        if (summary.is_open()) summary << removed << " aclr paths removed";
    } else {
        vesk_debug_msg(2, "%s", "BART: NOT removing aclears.");
    }
    vesk_debug_msg(2, "%s", "BART: Cleaning up...");
    return true;
}

// Only confirms that a partition that is not dissolved has a current gate model. The clock domain
// report itself is written by the flows that apply the records.
bool vesk_run_applied_recommendations_verification_flow(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    vesk_debug_msg(2, "%s", "Running applied recommendations verification flow...");
    if (impl.get_partition_state(&partition) == STATE::DISSOLVED) {
        vesk_debug_msg(2, "Unexpected: Partition %s is dissolved", partition.get_name().c_str());
        return true;
    }
    if (vesk_current_sgate_model(partition) == nullptr) VESK_INTERNAL_ERROR("current_sgate_model");
    return true;
}

// ---------------------------------------------------------------------------
// The older recommendations format

namespace {

// Gate types the older flow enters: those of the detailed flow but latches.
bool is_legacy_recommendable(CDB_SGATE_TYPE t) { return t != CDB_SGATE_LATCH_ENUM && is_recommendable(t); }

// One record of the older format: the node, the count and the side.
struct LEGACY_RECORD {
    // True for the record with two ends. from and to are filled only then and serve the clock
    // domain check, while node is in both kinds the one that gets the registers.
    bool between = false;
    std::string node, from, to;
    int count = 0;
    bool before = true;
};

// The older file's path: under rtm_bart_recommendations_directory, in the
// folder named after the top partition's instance.
std::string legacy_file_path(VESK_RTL_STAGE::IMPL& impl) {
    const std::string name = file_name_value("rtm_bart_recommendations_fname", "rtm_recommendations.txt");
    const std::string directory = cfg_get_string_value("rtm_bart_recommendations_directory", "");
    // Without a directory the name is used as it is, relative to the working folder, and the
    // design's top instance is not needed.
    if (directory.empty()) return name;
    TARN_PARTITION* top = impl.get_current_design() ? impl.get_current_design()->get_top_partition() : nullptr;
    HDB_INSTANCE_NAME* root = top ? top->get_instance_name() : nullptr;
    if (root == nullptr) VESK_INTERNAL_ERROR("top_entity_name != NULL");
    std::string folder = root->get_hpath_to_root();
    // Drops leading bars so that the path can serve as a folder name: with directory "recs" and
    // path "|top" the result is "recs/top/" and the file name.
    folder.erase(0, folder.find_first_not_of('|'));
    return directory + "/" + folder + "/" + name;
}

// Splits and checks one line of the older format; false (error at the line)
// for a bad record, true with no record for a comment or an empty line.
bool read_legacy_record(const std::string& line, const std::string& file, uint32_t number,
                        std::optional<LEGACY_RECORD>& record) {
    // Cleared first and set only at the very end, so the caller never sees the previous line's
    // record after a comment, an empty line or an error.
    record.reset();
    std::vector<std::string> f;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) f.push_back(field);
    if (f.empty()) return true;
    const int at = static_cast<int>(number);
    if (!f[0].empty() && f[0][0] == '#') return true;
    if (f[0] != kLegacyKeyword && f[0] != kKeyword) {
        post_error("BART: Unrecognized recommendation type: " + f[0], file, at);
        return false;
    }
    LEGACY_RECORD r;
    r.between = f[0] == kKeyword;
    // The older kind has no second name: keyword, node, count, direction. That moves count and
    // direction one place forward, hence the paired indexes 3 or 2 and 4 or 3 below.
    if (f.size() != (r.between ? 5u : 4u)) {
        post_error("BART: Malformed line in recommendations file: " + line, file, at);
        return false;
    }
    r.count = std::atoi(f[r.between ? 3 : 2].c_str());
    if (r.count < 0) {
        post_error("BART: negative register count " + f[r.between ? 3 : 2] + " (additional_latency >= 0)", file, at);
        return false;
    }
    const std::string& direction = f[r.between ? 4 : 3];
    if (!r.between) {
        r.node = f[1];
        if (direction != "IN" && direction != "OUT") {
            post_error("BART: " + f[1] + " has unrecognized direction " + direction, file, at);
            return false;
        }
        r.before = direction == "IN";
    } else {
        r.from = f[1];
        r.to = f[2];
        // Looser than the exact test above: the direction only has to contain the word. IN is
        // tried first, so a text with both words counts as IN.
        if (direction.find("IN") != std::string::npos) r.before = true;
        else if (direction.find("OUT") != std::string::npos) r.before = false;
        else {
            post_error("BART: " + f[1] + " has unrecognized direction " + direction, file, at);
            return false;
        }
        // With from "a" and to "b", IN selects b with registers before it and OUT selects a with
        // registers after it, the same choice as in apply_record.
        r.node = r.before ? r.to : r.from;
    }
    record = r;
    return true;
}

// State of one legacy pass. netlist_names holds the keys of both maps, so a name found there but
// not in nodes must have come in as a wildcard candidate.
struct LEGACY_RUN {
    CDB_SGATE_NETLIST* netlist = nullptr;
    SUTIL_BART_NODE_MAP nodes, candidates;
    std::set<std::string> netlist_names;  // names and candidates entered
    std::set<CDB_SGATE_NODE*> before_side, after_side;
    uint32_t duplicates = 0, dsps_skipped = 0, examined = 0, crossing = 0;
    std::ofstream log;
};

// Enters every node under its two name forms with their wildcard
// candidates; false (error) when a name is a candidate of an earlier node.
bool map_legacy_nodes(LEGACY_RUN& run, std::ofstream& list) {
    for (CDB_SGATE_NODE* node : run.netlist->nodes()) {
        if (node == nullptr || !is_legacy_recommendable(node->get_sgate_type()) || !node->get_instance_name()) continue;
        // Entering the name without and with its entity lets a record use either form. If both
        // forms are the same, the second is passed over by the test on nodes.
        for (int format : {HDB_HPATH_FORMAT_NO_LEADING_BAR, HDB_HPATH_FORMAT_WITH_ENTITY}) {
            const std::string name = node->get_instance_name()->get_short_hpath(format);
            if (run.nodes.count(name)) continue;
            if (run.netlist_names.count(name)) {
                post_error("BART: " + name + " already exists in CDB_SGATE_NETLIST map");
                return false;
            }
            run.nodes[name] = {node};
            run.netlist_names.insert(name);
            list << name << "\n";
            std::vector<std::string> candidates;
            sutil_generate_bart_node_candidates_with_wildcard(name, candidates);
            for (const std::string& c : candidates) {
                if (c.empty()) continue;
                run.candidates[c] = {node};  // a later node replaces an earlier one
                run.netlist_names.insert(c);
                list << c << "\n";
            }
        }
    }
    return true;
}

// count registers at a flip-flop (none asked for is no failure).
bool is_flip_flop_added(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node, int count, bool before) {
    // The helper is not called for a count of 0, as its empty result would look like a failed
    // insertion.
    if (count == 0) return true;
    return !(before ? sutil_add_pipeline_registers_before_node(netlist, node, count)
                    : sutil_add_pipeline_registers_after_node(netlist, node, count))
                .empty();
}

// The number written is the count the record asked for, not the number of registers the helpers
// returned.
void log_added(LEGACY_RUN& run, int count, bool before, const std::string& matched) {
    vesk_debug_msg(3, before ? "BART: Added %i registers before %s" : "BART: Added %i registers after %s", count,
                   matched.c_str());
    run.log << "BART: Added " << count << (before ? " registers before " : " registers after ") << matched << "\n";
}

// The registers of one record at its node, by the node's gate type; false
// (error posted) when an insertion that must succeed does not.
bool apply_legacy_record(LEGACY_RUN& run, const LEGACY_RECORD& r, const std::string& file, uint32_t line) {
    std::vector<CDB_SGATE_NODE*> found;
    // A missing name never fails this flow: it is logged and the next record follows, with no
    // setting consulted.
    if (!sutil_find_sgate_node_for_bart(r.node, run.nodes, run.candidates, found)) {
        vesk_debug_msg(3, "BART: %s cannot be found in the current desgin. Skipping for now due to "
                          "rtm_ignore_bart_internal_error=on.",
                       r.node.c_str());
        run.log << "Node name from recommendation file: " << r.node << "\n"
                << "This node cannot be found in the current design... Skipping for now due to "
                   "rtm_ignore_bart_internal_error=on."
                << "\n\n";
        return true;
    }
    // Only the first node found is used, where the detailed flow goes through all of them.
    CDB_SGATE_NODE* node = found.front();
    const std::string matched = node->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    // Works on nodes, not names, so two records that name one node with and without its entity are
    // duplicates if they ask for the same side. As in the detailed flow, the first record wins.
    if (!(r.before ? run.before_side : run.after_side).insert(node).second) {
        ++run.duplicates;
        return true;
    }
    run.log << "\nNode name from recommendation file: " << r.node << "\n"
            << "Matching node name from the current design: " << matched << "\n";
    // Passes the result through and posts the error on failure, so that each case can return false
    // directly when a required insertion did not happen.
    auto must = [&](bool ok) {
        if (!ok)
            post_error("BART: registers could not be added at " + matched + " (" + node->get_string_type_name() + ")",
                       file, static_cast<int>(line));
        return ok;
    };
    switch (node->get_sgate_type()) {
    case CDB_SGATE_DFF_ENUM:
        if (!must(is_flip_flop_added(run.netlist, node, r.count, r.before))) return false;
        log_added(run, r.count, r.before, matched);
        return true;
    case CDB_SGATE_IO_ENUM:
    case CDB_SGATE_IO_BUF_ENUM:
        return true;
    case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM:
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
        vesk_debug_msg(2, "%s", "Pipelining RAM block!");
        // Only the synchronous RAM type gets past this line. The other RAM type posts the error
        // and ends the flow before anything is inserted at the node.
        if (!must(node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM)) return false;
        (r.before ? sutil_add_pipeline_registers_before_node : sutil_add_pipeline_registers_after_node)(run.netlist,
                                                                                                     node, r.count);
        log_added(run, r.count, r.before, matched);
        return true;
    case CDB_SGATE_OPERATOR_ENUM:
        // A DSP that takes no registers is counted and skipped rather than failing the flow. With
        // a count of 0 the helper is not called, and the record is logged as 0 added.
        if (r.count > 0 && sutil_add_pipeline_registers_to_dsp(run.netlist, node, r.count, r.before).empty()) {
            vesk_debug_msg(3, "BART: Skipped dsp %s", matched.c_str());
            ++run.dsps_skipped;
            return true;
        }
        log_added(run, r.count, r.before, matched);
        return true;
    case 66: {
        static const std::regex lutram("lutram\\w*$");
        // Nodes of this type with another name are passed over silently, while a lutram name posts
        // the error and ends the flow.
        if (!std::regex_search(matched, lutram)) return true;
        return must(false);
    }
    default:
        vesk_debug_msg(3, "BART: %s is not yet supported. Skipping for now.", matched.c_str());
        return true;
    }
}

}  // namespace

bool vesk_run_applied_recommendations_flow_legacy(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "run_applied_recommendations_flow", 0x7FFFFFFF, "BART");
    vesk_debug_msg(2, "%s", "Running applied recommendations flow...");
    if (impl.get_partition_state(&partition) == STATE::DISSOLVED) {
        vesk_debug_msg(2, "Unexpected: Partition %s is dissolved", partition.get_name().c_str());
        return true;
    }
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(partition);
    if (model == nullptr) VESK_INTERNAL_ERROR("current_sgate_model");
    LEGACY_RUN run;
    run.netlist = model->get_sgate_netlist();
    const std::string file = legacy_file_path(impl);
    // Tested before the node list is opened, so a missing file leaves an earlier list as it was.
    if (!std::ifstream(file, std::ios::binary)) {
        post_error("No recommendations file found at " + file + ". Aborting applied recommendations flow.");
        return false;
    }
    {
        std::ofstream list(file_name_value("rtm_bart_nodes_fname", "bart_nodes.txt"), std::ios::trunc);
        // With no netlist the maps stay empty and the records are still read and checked.
        if (run.netlist && !map_legacy_nodes(run, list)) return false;
    }
    std::ifstream in(file, std::ios::binary);
    run.log.open(file_name_value("rtm_bart_debug_mode_fname", "bart_node_names.txt"), std::ios::trunc);
    // Emptied on each call, as are the node list and the log, so these files describe the last
    // partition that got this far.
    std::ofstream clock_domains("bart_cross_clock_domain_check.txt", std::ios::trunc);
    static const bool verify = cfg_is_on("rtm_run_applied_recommendation_verification_flow", false);
    uint32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (vesk_debug_msg_enabled(3)) vesk_debug_msg(3, "BART: Applying line %u = %s", number, line.c_str());
        std::optional<LEGACY_RECORD> record;
        if (!read_legacy_record(line, file, number, record)) return false;
        if (!record) continue;
        // Only a record with two ends has two clocks to compare. As in the detailed flow, the
        // names must match exactly and the result does not hold the record back.
        if (record->between && verify) {
            ++run.examined;
            auto a = run.nodes.find(record->from), b = run.nodes.find(record->to);
            if (a != run.nodes.end() && b != run.nodes.end() &&
                sutil_clock_source_of(a->second.front()) != sutil_clock_source_of(b->second.front())) {
                ++run.crossing;
                clock_domains << record->from << "\t" << record->to << "\tcrosses clock domains\n";
            }
        }
        if (!apply_legacy_record(run, *record, file, number)) return false;
    }
    vesk_debug_msg(3, "BART: %u recommendations skipped as duplicate.", run.duplicates);
    vesk_debug_msg(3, "BART: %u DSPs skipped.", run.dsps_skipped);
    if (verify)
        clock_domains << "\n\nSummary:\n"
                      << "Design has " << run.examined << " total recommendations..." << "\n\n"
                      << "Design has " << run.crossing << " recommendations that involve cross clock domain transfer..."
                      << "\n\n";
    // Here the asynchronous clears are removed without asking a setting, once all records have
    // gone through. The earlier returns on errors leave them connected.
    if (run.netlist) sutil_disconnect_aclrs_on_everything(run.netlist, false);
    return true;
}

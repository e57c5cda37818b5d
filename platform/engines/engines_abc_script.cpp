// Running berkeley-abc on the written logic: one ABC process maps it,
// small logic in rounds, large logic by one script.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <unordered_map>

#include "engines/engines_map_internal.h"
#include "ipc/ipc_tool.h"

namespace engines {
namespace {

// Small logic is mapped in rounds in the ABC process that measured it
// (map_in_rounds), large logic by one script (abc_script). Either starts
// from the written logic as it is, or from it with its sums of products
// and disjoint decompositions rebalanced first (SCRIPT_PLAN::preparation),
// which pays on wide random control logic and costs on arithmetic.
constexpr const char* MAP_PREPARATIONS[] = {"", "&get -n; &sopb; &dsdb; &put; "};
// When the rebalancing leaves less than this share of the logic's AND
// nodes, the logic maps to fewer LUTs from the rebalanced start (on every
// such design measured).
constexpr double REBALANCED_SHARE_ALONE = 0.6;
// From this many AND nodes on, the rounds take several times as long as
// one pass that first merges equivalent nodes and rewrites the logic,
// then maps it once on structural choices and resynthesizes the LUTs, and
// on such logic (a processor core, wide arbitration) that pass maps to no
// more LUTs.
constexpr long LARGE_LOGIC_ANDS = 8000;

// The rounds on small logic. The logic's depth-oriented cut mapping
// (the one a mapper without choices reaches, as other open flows do) is
// the reference: its depth bounds every round, and a round is kept only
// when it maps to fewer LUTs than the best so far. Each round computes
// structural choices, maps them for area at the bound, and resynthesizes
// the LUTs (SAT-based merging, then don't-cares), neither of which deepens
// the mapping. Rounds go on while they shrink the count: they stop at the
// first round that maps to no fewer LUTs than the best so far (or deeper
// than the bound), after MAP_ROUNDS_MAX rounds, or when the rounds have
// worked through MAP_ROUND_BUDGET_ANDS AND nodes (a round's time grows
// with the logic: 2 rounds on 3000 nodes, the most on a few hundred).
constexpr int MAP_ROUNDS_MAX = 8;
constexpr long MAP_ROUND_BUDGET_ANDS = 6000;
// The line ABC prints at the end of every request of the session: its
// echo drops the quotes the request puts around the word and ends the word
// with a space, so the request's own text, which ABC repeats after its
// prompt, never reads as that line.
constexpr const char* REQUEST_END_WORD = "torvane_abc_request_done";

// The AND-node counts in ABC's statistics lines, in order.
std::vector<long> and_counts(const std::string& abc_output) {
    static const std::regex count(R"(and =\s*(\d+))");
    std::vector<long> out;
    for (auto it = std::sregex_iterator(abc_output.begin(), abc_output.end(), count); it != std::sregex_iterator(); ++it)
        out.push_back(std::stol((*it)[1]));
    return out;
}

std::string abc_script(int k, const std::string& prepare, const std::string& in, const std::string& out) {
    std::string K = std::to_string(k);
    std::string script = "read_blif " + in + "; strash; " + prepare;
    return script + "strash; &get -n; &fraig -x; &dc2; &synch2 -K " + K + "; &if -K " + K + " -a; &mfs; &satlut; &put; write_blif " + out;
}

// Where the mapping starts (an index into MAP_PREPARATIONS), whether the
// logic is large and its AND nodes (0 when the measure failed).
struct SCRIPT_PLAN {
    size_t preparation = 0;
    bool large = false;
    long ands = 0;
};

// Text without the terminal's escape sequences: ABC colours its numbers
// and, reading its commands at a prompt, redraws the lines it reads.
std::string without_escapes(const std::string& text) {
    static const std::regex escape("\x1b\\[[0-9;?]*[A-Za-z]");
    return std::regex_replace(text, escape, "");
}

// One ABC process kept running for the requests of one mapping, with a
// time limit for them all; what it wrote and how its last request ended,
// as one run's result.
class MAP_SESSION {
public:
    explicit MAP_SESSION(double time_limit) : m_time_limit(time_limit) {}

    // Sends commands; false when the request failed (result() says how).
    bool request(const std::string& commands) {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // The end word has a line of its own: ABC drops the rest of a line
        // after a command that fails.
        IPC_TOOL_RESULT r = m_abc.request(commands + "\necho \"" + REQUEST_END_WORD + "\"\n",
                                          std::string(REQUEST_END_WORD) + " ", std::max(m_time_limit - spent, 0.001));
        r.process.out = without_escapes(r.process.out);
        m_last_output = r.process.out;
        r.process.out = m_result.process.out + r.process.out;
        r.process.err = m_result.process.err + r.process.err;
        r.diagnostics = ipc_tool_diagnostics(IPC_TOOL_ABC, r.process.err + r.process.out);
        m_result = std::move(r);
        return m_result.ok() && m_result.stop_text("").empty();
    }
    const std::string& last_output() const { return m_last_output; }
    const IPC_TOOL_RESULT& result() const { return m_result; }
    void stop() { m_abc.stop(); }

private:
    IPC_TOOL_SESSION m_abc{IPC_TOOL_ABC, {}};
    double m_time_limit;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    IPC_TOOL_RESULT m_result;
    std::string m_last_output;
};

// Reads the logic into the session and measures it, rebalanced and not.
// When the measure fails, the plan is the default one and *ok is false.
SCRIPT_PLAN plan_scripts(MAP_SESSION& abc, const std::string& in, bool* ok) {
    *ok = abc.request("read_blif " + in + "; strash; &get -n; &ps; &sopb; &dsdb; &ps; ");
    std::vector<long> counts = *ok ? and_counts(abc.last_output()) : std::vector<long>{};
    SCRIPT_PLAN plan;
    if (counts.size() != 2 || counts[0] <= 0) return plan;
    if (static_cast<double>(counts[1]) < REBALANCED_SHARE_ALONE * static_cast<double>(counts[0])) plan.preparation = 1;
    plan.large = counts[0] >= LARGE_LOGIC_ANDS;
    plan.ands = counts[0];
    return plan;
}

// A round's mapping as ABC's statistics give it.
struct ROUND_MAPPING {
    long luts = -1;
    long levels = -1;
    bool found() const { return luts >= 0 && levels >= 0; }
};

// The last mapping line ("Mapping (K=6) : lut = 115 edge = 609 lev = 4")
// in a request's output (escapes removed).
ROUND_MAPPING round_mapping(const std::string& abc_output) {
    static const std::regex mapping(R"(lut =\s*(\d+).*?lev =\s*(\d+))");
    ROUND_MAPPING m;
    for (auto it = std::sregex_iterator(abc_output.begin(), abc_output.end(), mapping); it != std::sregex_iterator(); ++it) {
        m.luts = std::stol((*it)[1]);
        m.levels = std::stol((*it)[2]);
    }
    return m;
}

// One round, at no more than depth_bound levels.
std::string round_commands(int k, long depth_bound) {
    const std::string K = std::to_string(k);
    return "&st; &dch -f; &if -K " + K + " -D " + std::to_string(depth_bound) + "; &satlut -d; &mfs; &ps; ";
}

// Maps the measured small logic in rounds (see MAP_ROUNDS_MAX) and writes
// the best mapping to out. The measure left the logic as written as ABC's
// network.
void map_in_rounds(MAP_SESSION& abc, const SCRIPT_PLAN& plan, int k, const std::string& out) {
    if (!abc.request("&get -n; &if -K " + std::to_string(k) + "; &ps; ")) return;
    ROUND_MAPPING best = round_mapping(abc.last_output());
    if (!best.found()) return;
    const long depth_bound = best.levels;
    const long ands = std::max(plan.ands, 1L);
    const int rounds = static_cast<int>(std::clamp(MAP_ROUND_BUDGET_ANDS / ands, 1L, static_cast<long>(MAP_ROUNDS_MAX)));
    std::string commands = "&save -a; &get -n; " + std::string(plan.preparation == 1 ? "&sopb; &dsdb; " : "");
    for (int round = 0; round < rounds; ++round) {
        if (!abc.request(commands + round_commands(k, depth_bound))) return;
        commands.clear();
        const ROUND_MAPPING m = round_mapping(abc.last_output());
        if (!m.found() || m.levels > depth_bound || m.luts >= best.luts) break;
        best = m;
        commands = "&save -a; ";  // sent with the next request
    }
    // The saved mapping has lost the logic's input and output names: they
    // come back from the network, the logic as written.
    abc.request(commands + "&load; &move_names; &put; write_blif " + out + "; ");
}

void keep_files(const ENGINES_MAP_OPTIONS& options, const std::string& dir, const std::string& log) {
    if (options.keep_files_in.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(options.keep_files_in, ec);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".blif")
            std::filesystem::copy_file(entry.path(), options.keep_files_in + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
    std::ofstream(options.keep_files_in + "/abc.log") << log;
}

// A mapping with nothing but cut mapping after structural hashing, for
// logic on which the full scripts fail.
std::string light_abc_script(int k, const std::string& in, const std::string& out) {
    return "read_blif " + in + "; strash; if -K " + std::to_string(k) + " -a; write_blif " + out;
}

// Why a run wrote no mapping: its first error, else how it ended, with
// its last lines.
std::string failure_text(const IPC_TOOL_RESULT& r) {
    constexpr size_t kept_lines = 5;
    std::string reason = r.diagnostics.empty() ? r.process.end_text() : r.diagnostics[0].text;
    if (reason.empty()) reason = "it wrote no mapped netlist";
    const std::string last = r.last_lines(kept_lines);
    return last.empty() ? reason + " (it wrote nothing)" : reason + "; its last lines: " + last;
}

// The mapping a run wrote; none (with *failure set when none was set
// before) when it failed. A run that never came to an end of its own
// (ABC missing, the time limit) stops the mapping.
std::optional<BLIF_NETLIST> take_mapping(const IPC_TOOL_RESULT& r, const std::string& out, int k,
                                         const ENGINES_MAP_OPTIONS& options, const std::string& dir,
                                         const std::string& log, std::string* failure) {
    std::string stop = r.stop_text("mapping the logic to LUTs");
    if (!stop.empty()) {
        keep_files(options, dir, log);
        throw MAP_ERROR{stop};
    }
    std::ifstream mapped(out);
    if (!r.ok() || !mapped) {
        if (failure->empty()) *failure = failure_text(r);
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(mapped)), std::istreambuf_iterator<char>());
    return read_blif(text, k);
}

// The logic's size and its deepest output for a message: "12 outputs, the
// deepest 40000 levels, driven by node "u|m""; the levels are counted on
// the written BLIF without recursion, since deep logic is what fails.
std::string logic_text(const BLIF_WRITER& blif, const std::string& text) {
    std::unordered_map<std::string, std::vector<std::string>> inputs_of;
    std::vector<std::string> outputs;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, word;
        words >> first;
        std::vector<std::string> nets;
        while (words >> word) nets.push_back(word);
        if (first == ".outputs") outputs = nets;
        if (first != ".names" || nets.empty()) continue;
        std::string out = nets.back();
        nets.pop_back();
        inputs_of[out] = std::move(nets);
    }
    std::unordered_map<std::string, long> level;
    auto level_of = [&](const std::string& root) {
        std::vector<std::pair<std::string, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [net, inputs_done] = stack.back();
            stack.pop_back();
            auto it = inputs_of.find(net);
            if (inputs_done) {
                long deepest = 0;
                for (const std::string& i : it->second) deepest = std::max(deepest, level[i]);
                level[net] = deepest + 1;
                continue;
            }
            if (level.count(net)) continue;
            if (it == inputs_of.end()) {
                level[net] = 0;
                continue;
            }
            level[net] = 0;  // on the way: a loop through it counts once
            stack.push_back({net, true});
            for (const std::string& i : it->second)
                if (!level.count(i)) stack.push_back({i, false});
        }
        return level[root];
    };
    std::string deepest_output;
    long deepest = -1;
    for (const std::string& o : outputs) {
        long l = level_of(o);
        if (l > deepest) deepest = l, deepest_output = o;
    }
    std::string text_out = std::to_string(outputs.size()) + " output" + (outputs.size() == 1 ? "" : "s");
    if (deepest_output.empty()) return text_out;
    text_out += ", the deepest " + std::to_string(deepest) + " level" + (deepest == 1 ? "" : "s");
    std::string driver;
    for (const std::string& i : inputs_of[deepest_output])
        if (driver.empty() || level[i] > level[driver]) driver = i;
    const std::string node = driver.empty() ? std::string() : blif.node_name_of(driver);
    return node.empty() ? text_out : text_out + ", driven by node \"" + node + "\"";
}

}  // namespace

BLIF_NETLIST map_logic_with_abc(BLIF_WRITER& blif, int k, const ENGINES_MAP_OPTIONS& options) {
    IPC_TOOL_RUNNER runner(options.time_limit_seconds);
    std::string why;
    std::string dir = runner.scratch_folder("torvane_map", &why);
    if (dir.empty()) throw MAP_ERROR{why};
    std::string in = dir + "/logic.blif";
    const std::string text = blif.text();
    std::ofstream(in) << text;
    const std::string out = dir + "/mapped.blif";
    MAP_SESSION abc(options.time_limit_seconds);
    bool measured = false;
    const SCRIPT_PLAN plan = plan_scripts(abc, in, &measured);
    IPC_TOOL_RESULT run = abc.result();
    if (measured && plan.large) {
        abc.stop();
        run = runner.run(IPC_TOOL_ABC, {"-c", abc_script(k, MAP_PREPARATIONS[plan.preparation], in, out)});
    } else if (measured) {
        map_in_rounds(abc, plan, k, out);
        run = abc.result();
    }
    std::string log = run.process.out + run.process.err, failure;
    std::optional<BLIF_NETLIST> best = take_mapping(run, out, k, options, dir, log, &failure);
    if (!best) {
        // The mapping failed: a lighter script may still get through.
        const std::string light_out = dir + "/mapped_light.blif";
        IPC_TOOL_RESULT light = runner.run(IPC_TOOL_ABC, {"-c", light_abc_script(k, in, light_out)});
        log += light.process.out + light.process.err;
        std::string light_failure;
        best = take_mapping(light, light_out, k, options, dir, log, &light_failure);
        if (!best) {
            keep_files(options, dir, log);
            throw MAP_ERROR{"berkeley-abc failed to map the logic to LUTs (" + logic_text(blif, text) + "): " +
                            failure + "; a lighter script failed too: " + light_failure};
        }
    }
    keep_files(options, dir, log);
    return std::move(*best);
}

}  // namespace engines

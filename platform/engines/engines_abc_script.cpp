// Running berkeley-abc on the written logic: an ABC session measures it
// and maps small logic in rounds; large logic is mapped by one script in
// an ABC process of its own, under a time budget.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

#include "engines/engines.h"
#include "engines/engines_abc_launch.h"
#include "engines/engines_map_internal.h"
#include "engines/engines_written_logic.h"
#include "ipc/ipc_tool.h"

namespace engines {
namespace {

// Small logic is mapped in rounds in the ABC process that measured it
// (map_in_rounds), large logic by one script (large_abc_script). Either starts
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

// ---- large logic: work that grows no faster than the logic ----
//
// On large logic the SAT-based commands take nearly all of the time, and
// with ABC's own limits their work grows much faster than the logic: the
// sweep for equivalent nodes spends up to a million conflicts on each
// candidate pair (minutes on a square root that has few), the don't-care
// resynthesis tries windows of thousands of nodes on a multiplier and
// merges nothing. Each limit below is a budget shared by the logic's AND
// nodes, so that the script's work grows with the logic, not faster.
// Measured on a 10k-node square root, 30 conflicts per pair keep all but
// 0.3 % of what the unlimited sweep merges, in a hundredth of its time.
constexpr long SWEEP_CONFLICT_BUDGET = 300000;
constexpr int SWEEP_CONFLICTS_MIN = 10, SWEEP_CONFLICTS_MAX = 1000;
// The don't-care resynthesis keeps ABC's limits (5 levels into the
// fanout, windows of 2000 nodes, 5000 conflicts) up to 16k nodes: on wide
// arbitration any lower one costs a third more LUTs. Beyond, the windows
// and conflicts shrink with the logic and it looks 2 levels deep.
constexpr long DONT_CARE_WIDE_ANDS = 16000;
constexpr long DONT_CARE_CONFLICT_BUDGET = 80000000;
constexpr int DONT_CARE_CONFLICTS_MIN = 300, DONT_CARE_CONFLICTS_MAX = 5000;
constexpr long DONT_CARE_WINDOW_BUDGET = 32000000;
constexpr int DONT_CARE_WINDOW_MIN = 300, DONT_CARE_WINDOW_MAX = 2000;
// From this many nodes on, rewriting, structural choices and the
// don't-care resynthesis are left out: on a 40k-node multiplier they took
// nine tenths of the time and cost a third more LUTs than SAT-based
// merging alone (rewriting alone saved 0.5 % for half the time).
constexpr long LEAN_LOGIC_ANDS = 24000;
// Further passes (each maps the previous one's LUTs again) while the
// nodes to map times the passes stay within this: wide arbitration that
// the rebalancing shrank to 6k nodes loses another 7 % of its LUTs in a
// second pass; a processor core of 13k nodes gains nothing from one.
constexpr long PASS_BUDGET_ANDS = 12000;
constexpr int PASSES_MAX = 3;
// On arithmetic the rebalancing that the plan measures takes longer than
// the large script maps, and never shrinks the logic (8 s of 17 on a
// 40k-node multiplier, 8 s of 11 on a 25k-node sine, both grown by it):
// on logic written as LARGE_LOGIC_ANDS covers or more of which this share
// are two-input XORs (a third on multipliers, dividers and polynomials, a
// tenth or less on processors, arbitration and memory controllers) only
// the logic's size is measured, and the plain script runs. Other logic is
// measured whole up to SIZE_ONLY_COVERS covers: a memory controller of 28k
// nodes measures in 2 s and its rebalanced logic maps to 60 % fewer LUTs.
constexpr double ARITHMETIC_XOR_SHARE = 0.25;
constexpr size_t SIZE_ONLY_COVERS = 50000;
// The large script's depth bound: the depth the logic maps to without
// choices (as other open flows map it), or, on logic that is not
// arithmetic (under this percentage of its AND nodes in XORs, as ABC
// counts them: a tenth on a processor core, a third and more on roots,
// dividers and multipliers) and maps shallower when rebalanced, that depth
// and this many levels more. A processor core maps to 12 levels as
// written, 5 rebalanced: at 7 it takes 6 % more LUTs than unbounded at 19;
// wide arbitration takes fewer at 8 than unbounded at 10. On a square
// root, rebalancing shortens the paths little and any bound below the
// written logic's costs LUTs.
constexpr double CONTROL_XOR_PERCENT = 20;
constexpr long REBALANCED_DEPTH_SLACK = 2;
// Either depth bound takes the rebalanced depth only when the rebalancing
// shortens the logic without growing it (see shallower_for_free): where it
// adds AND nodes, its depth is bought by copying logic, and a bound at
// that depth makes the whole mapping pay for the copies. A processor core
// (7448 nodes, 6370 rebalanced) keeps the rebalanced bound; four-way
// maximum selection of 128-bit words (2865 nodes, 3501 rebalanced) mapped
// within its rebalanced depth (22) takes 787 LUTs, within the depth it is
// written to (56, as other open flows map it) 760.
// A backstop on the whole large script, in seconds of processor time (so
// that a loaded machine maps the same logic to the same LUTs): the limits
// above keep it far below this; a script that still passes it (a kind of
// logic not measured) keeps the passes it finished, else the light script
// maps.
constexpr double LARGE_SECONDS_BASE = 30, LARGE_SECONDS_PER_AND = 0.002;

// The rounds on small logic. The logic's depth-oriented cut mapping
// (the one a mapper without choices reaches, as other open flows do) is
// the reference: its depth bounds every round, and a round is kept only
// when it maps to fewer LUTs than the best so far. Each round computes
// structural choices, maps them for area at the bound, and resynthesizes
// the LUTs (SAT-based merging, then don't-cares), neither of which deepens
// the mapping; the next round starts from its LUTs, kept or not. Rounds go
// on while they shrink the count: they stop after ROUND_PATIENCE rounds in
// a row that map to no fewer LUTs than the best so far (or deeper than the
// bound; one such round from LATE_ROUND on), after a round that maps to more LUTs than the best so far, after
// MAP_ROUNDS_MAX rounds, or when the rounds have worked through
// MAP_ROUND_BUDGET_ANDS AND nodes (a round's time grows with the logic: 2
// rounds on 3000 nodes, the most on a few hundred). A round that ties the
// best is often followed by one that beats it (the control and
// format-conversion circuits of the corpus): a tie alone does not stop
// them. A round that maps to more LUTs hands the next one worse LUTs to
// start from; on the corpus no such round was ever followed by one that
// beat the best (a router, the variable-length coder and the format
// converter each spent a last round, a tenth of ABC's time, on finding
// that out).
constexpr int MAP_ROUNDS_MAX = 8;
constexpr long MAP_ROUND_BUDGET_ANDS = 6000;
constexpr int ROUND_PATIENCE = 2;
// From this round on (0-based) one round that maps to no fewer LUTs than
// the best so far ends them: on the corpus no such late round was ever
// followed by one that beat the best (a router's fifth and sixth rounds,
// the variable-length coder's sixth and the format converter's seventh all
// tied or lost, each a sixth of ABC's time on its design).
constexpr int LATE_ROUND = 4;
// A round that cuts at least this share of the best count before it earns
// the next one past the budget (up to MAP_ROUNDS_MAX): such a round is
// followed by more that cut a lot (logic of rebuilt chains, a 128-requester
// arbiter of 5k nodes: 799, 592, 489, 446 LUTs in four rounds). The first
// round is measured against the reference, which recovers no area, and
// must cut more: the arbiter's cuts 45 %, a processor core's 9 % (its next
// rounds would cut 6 % and 2 % for the time of a whole round each).
constexpr double ROUND_GAIN_EARNS_NEXT = 0.1, FIRST_ROUND_GAIN_EARNS_NEXT = 0.25;
// Small logic under this share of XOR nodes is also mapped from its
// rebalanced logic for depth; when that maps REBALANCED_DEPTH_SLACK levels
// or more shallower than the logic as written, its depth (and the slack)
// bounds the rounds, which start from the rebalanced logic. A processor's
// mix of control and datapath (20 % XOR nodes) maps at 7 levels instead of
// 12 for 12 % more LUTs; adders (75 %) keep their written depth, where
// the rebalanced logic costs a quarter more LUTs.
constexpr double SMALL_CONTROL_XOR_PERCENT = 30;
// How the rounds rewrite the logic before it is mapped: they resynthesize
// it and compute structural choices from the resynthesized forms, in the
// lighter form of the resynthesis (&synch2 -f). Rounds that took turns
// with choices from ABC's fixed rewriting scripts (&dch -f) found a few
// LUTs more on small logic (the variable-length coder of the corpus 64
// against 66, a router 27 against 28, the format converter 32 against 31)
// and took about a third longer, a &dch -f round costing two to three
// times a &synch2 -f one; four-way maximum selection of 128-bit words maps
// to 728 LUTs either way (760 on &dch -f alone), a processor core's one
// round to 1396 (1462 on &dch -f). The full resynthesis took twice as long
// as &dch -f and mapped those designs to more LUTs in all.
// Logic of plain AND nodes, with under this percentage of them in XORs
// and multiplexers together (wide arbitration, as ABC's "&ps -m" counts
// it), computes its choices by &dch -f in every round: a 128-requester
// arbiter's rounds cut it from 1497 LUTs to 799, 575, 494, 424 and 392
// that way, but to 763, 544, 461 and 426 taking turns with the full
// resynthesis, where the cuts become too small to earn the next round (see
// ROUND_GAIN_EARNS_NEXT).
constexpr const char* RESYNTHESIZED_CHOICES = "&synch2 -f";
constexpr const char* REWRITTEN_CHOICES = "&dch -f";
constexpr double PLAIN_AND_PERCENT = 1;
// From this many AND nodes on, the reference (the rounds' depth-oriented
// start, see map_in_rounds) is mapped in a second ABC process while the
// session rebalances the logic for its measure, which neither needs the
// other: on a processor core of 7448 nodes the reference takes 0.16 s
// beside the rebalancing's 0.6 s. On logic of plain AND nodes (see
// PLAIN_AND_PERCENT), that process then computes the first round's choices
// from the logic as written, and the rounds go on in it when they start
// there: on a 128-requester arbiter (5112 nodes) the choices take 1.3 s,
// the rebalancing and both references 0.7 s. Other logic may start from
// its rebalanced form, which is not made yet: a processor core does, and
// choices computed ahead would cost it 0.5 s of processor time for
// nothing. Once the rebalanced logic is made, the second process (idle
// since its reference) maps the rebalanced logic's reference while the
// session computes the first round's choices from the rebalanced start,
// which that reference decides: a processor core takes that start, and its
// rebalanced reference (0.08 s) leaves the path to its mapping. Where the
// start is the logic as written after all, the second process goes on with
// the rounds and the session's choices are dropped. On smaller logic the
// second process's start costs about as much processor time as it saves
// wall time.
constexpr long REFERENCE_BESIDE_ANDS = 4000;

// From this many covers on in the written logic, the rewrites that run
// before ABC sees it (comparisons, ripple-carry additions, chains of AND
// and OR steps) run side by side; each reads the logic whole and builds
// its own graph of it (some 5 k instructions a cover), and on a processor
// core (6756 covers, 34 M instructions each) none of them takes anything.
// The threads' graphs are fresh memory (600 more page faults and 2 MB more
// resident on that core); on smaller logic the rewrites are over sooner,
// and where an earlier rewrite takes something (four-way maximum
// selection, 2995 covers, is taken whole by its comparisons) the later
// ones would have been worked out for nothing.
constexpr size_t REWRITES_BESIDE_COVERS = 4000;

// Logic of few inputs may start from its truth tables instead: all its
// outputs as one table over all its inputs, rebuilt as a multiplexer
// network in the variable order that shrinks it most (ABC's &ttopt). On
// control and format-conversion logic of 7 to 11 inputs that start maps
// to a tenth to nearly half fewer LUTs at the same depth; on random logic
// it grows the logic many times over, so it is taken only when it leaves
// fewer AND nodes than the start it would replace. The tables (2^inputs
// bits per output) stay within this many bits, a fifth of a second.
constexpr double TRUTH_TABLE_BITS_MAX = 1 << 20;
// The line ABC prints at the end of every request (see
// engines_abc_launch.h).
constexpr const char* REQUEST_END_WORD = ENGINES_ABC_REQUEST_END_WORD;
// A request's commands as the session sends them (see ENGINES_ABC_REQUEST).
std::string request_text(const std::string& commands) {
    return commands + "\necho \"" + REQUEST_END_WORD + "\"\n";
}

// The AND-node counts in ABC's statistics lines, in order (not the line
// of XOR and multiplexer shares "&ps -m" adds).
std::vector<long> and_counts(const std::string& abc_output) { return abc_and_counts(abc_output); }

// The covers in written BLIF text.
size_t cover_count(const std::string& blif_text) {
    size_t n = 0;
    for (size_t at = blif_text.find(".names"); at != std::string::npos; at = blif_text.find(".names", at + 1))
        if (at == 0 || blif_text[at - 1] == '\n') ++n;
    return n;
}

// The two-input XOR and XNOR covers in written BLIF text: two inputs, two
// cubes, "01 1" and "10 1" or "00 1" and "11 1", in either order.
size_t xor_cover_count(const std::string& blif_text) {
    std::istringstream lines(blif_text);
    size_t n = 0;
    std::vector<std::string> cubes;
    long inputs = -1;
    auto count = [&] {
        std::sort(cubes.begin(), cubes.end());
        if (inputs == 2 && cubes.size() == 2 &&
            ((cubes[0] == "01 1" && cubes[1] == "10 1") || (cubes[0] == "00 1" && cubes[1] == "11 1")))
            ++n;
        cubes.clear();
        inputs = -1;
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '.') {
            count();
            if (line.rfind(".names", 0) == 0) {
                std::istringstream words(line);
                std::string word;
                for (inputs = -2; words >> word;) ++inputs;  // neither ".names" nor the output
            }
            continue;
        }
        if (inputs >= 0) cubes.push_back(line.substr(0, line.find_last_not_of(" \t\r") + 1));
    }
    count();
    return n;
}

// Whether the plan measures only the logic's size (see SIZE_ONLY_COVERS).
bool measure_size_only(const std::string& blif_text) {
    const size_t covers = cover_count(blif_text);
    if (covers >= SIZE_ONLY_COVERS) return true;
    return covers >= static_cast<size_t>(LARGE_LOGIC_ANDS) &&
           static_cast<double>(xor_cover_count(blif_text)) >= ARITHMETIC_XOR_SHARE * static_cast<double>(covers);
}

// The effort the large script spends on logic of this many AND nodes.
struct LARGE_EFFORT {
    int passes = 1;
    int sweep_conflicts = SWEEP_CONFLICTS_MAX;  // per candidate pair of equivalent nodes
    bool choices = true;                        // rewriting, structural choices, don't-care resynthesis
    int dont_care_conflicts = DONT_CARE_CONFLICTS_MAX;
    int dont_care_window = DONT_CARE_WINDOW_MAX;  // nodes
    int dont_care_levels = 5;                     // into the fanout
};

LARGE_EFFORT large_effort(long ands) {
    const long n = std::max(ands, 1L);
    auto share = [n](long budget, int low, int high) {
        return static_cast<int>(std::clamp(budget / n, static_cast<long>(low), static_cast<long>(high)));
    };
    LARGE_EFFORT e;
    e.passes = share(PASS_BUDGET_ANDS, 1, PASSES_MAX);
    e.sweep_conflicts = share(SWEEP_CONFLICT_BUDGET, SWEEP_CONFLICTS_MIN, SWEEP_CONFLICTS_MAX);
    e.choices = n < LEAN_LOGIC_ANDS;
    e.dont_care_conflicts = share(DONT_CARE_CONFLICT_BUDGET, DONT_CARE_CONFLICTS_MIN, DONT_CARE_CONFLICTS_MAX);
    e.dont_care_window = share(DONT_CARE_WINDOW_BUDGET, DONT_CARE_WINDOW_MIN, DONT_CARE_WINDOW_MAX);
    e.dont_care_levels = n < DONT_CARE_WIDE_ANDS ? 5 : 2;
    return e;
}

// Where the large script starts: the depth bound it maps within (0, none,
// when the measure failed) and, when the measure wrote them, the logic
// rebalanced as the plan's preparation asks (else empty: the script
// rebalances it).
struct LARGE_START {
    long depth_bound = 0;
    std::string prepared_in;
};

// Where the large script writes the mapping of pass p (0-based) of
// passes: the last one to out, the earlier ones beside it.
std::string pass_output(const std::string& out, int p, int passes) {
    if (p + 1 == passes) return out;
    return out.substr(0, out.size() - std::string(".blif").size()) + "_pass" + std::to_string(p) + ".blif";
}

// Large logic: each pass (after the preparation) sweeps equivalent nodes,
// rewrites, maps on structural choices, resynthesizes the LUTs with don't
// cares and merges them by SAT, within the effort's limits (the lean
// effort only sweeps, maps and merges), and writes its mapping; the next
// pass starts from those LUTs. With a depth bound (above 0) every pass
// maps for area within it, and neither resynthesis deepens the mapping;
// without one it maps for area alone.
std::string large_abc_script(int k, const std::string& prepare, long ands, const LARGE_START& start,
                             const std::string& in, const std::string& out) {
    const long depth_bound = start.depth_bound;
    const LARGE_EFFORT e = large_effort(ands);
    const std::string K = std::to_string(k);
    const bool bounded = depth_bound > 0;
    std::string pass = "strash; " + prepare + "&get -n; &fraig -x -C " + std::to_string(e.sweep_conflicts) + "; ";
    if (e.choices) pass += "&dc2; &synch2 -K " + K + "; ";
    pass += "&if -K " + K + (bounded ? " -D " + std::to_string(depth_bound) : std::string(" -a")) + "; ";
    if (e.choices)
        pass += "&mfs -W " + std::to_string(e.dont_care_levels) + " -M " + std::to_string(e.dont_care_window) +
                " -C " + std::to_string(e.dont_care_conflicts) + "; ";
    pass += bounded ? "&satlut -d; &put; " : "&satlut; &put; ";
    // The first pass starts from the prepared logic when there is some.
    std::string script = start.prepared_in.empty() ? "read_blif " + in + "; " : "&r " + start.prepared_in + "; &put; ";
    for (int p = 0; p < e.passes; ++p) {
        std::string this_pass = pass;
        if (p == 0 && !start.prepared_in.empty() && !prepare.empty()) this_pass.erase(this_pass.find(prepare), prepare.size());
        script += this_pass + "write_blif " + pass_output(out, p, e.passes) + "; ";
    }
    script.resize(script.size() - 2);
    return script;
}

// Seconds the large script may run on logic of this many AND nodes.
double large_time_budget(long ands) {
    return LARGE_SECONDS_BASE + LARGE_SECONDS_PER_AND * static_cast<double>(std::max(ands, 0L));
}

// A limit of 0 or less is none.
bool limited(double seconds) { return seconds > 0; }

// The large script was stopped by its own budget, not the run's limit.
bool passed_time_budget(const IPC_TOOL_RESULT& r) { return r.process.processor_time_out; }

// Seconds of the run's time limit left since start (0, no limit, when
// it has none), below 0 once it has passed.
double time_left(double time_limit, std::chrono::steady_clock::time_point start) {
    if (!limited(time_limit)) return 0;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double left = time_limit - spent.count();
    return left > 0 ? left : -1;
}

std::string seconds_text(double seconds) { return std::to_string(static_cast<long>(seconds + 0.5)) + " s"; }

// Where the mapping starts (an index into MAP_PREPARATIONS), whether the
// logic is large and its AND nodes (0 when the measure failed).
struct SCRIPT_PLAN {
    size_t preparation = 0;
    bool large = false;
    long ands = 0;
    long mapped_ands = 0;       // after the preparation: what the large script maps
    std::string truth_tables;  // small logic: the command rebuilding it from its truth tables, when it starts so
    bool rebalanced = false;    // the measure made the rebalanced logic
    long rebalanced_ands = 0;   // ... of this many AND nodes
    std::string rebalanced_aig; // ... and wrote it there with its names (empty when it could not)
};

// Text without the terminal's escape sequences: ABC colours its numbers
// and, reading its commands at a prompt, redraws the lines it reads.
std::string without_escapes(const std::string& text) { return abc_without_escapes(text); }

// The ABC process started ahead (engines_prestart_abc) until a mapping
// takes it. A forked child that ends leaves its parent's process alone.
struct PRESTARTED_ABC {
    std::mutex mutex;
    std::unique_ptr<IPC_TOOL_SESSION> session;
    bool warming_up = false;  // the warm-up (engines_abc_launch.h) was sent, its answer not read
    pid_t owner = 0;
    ~PRESTARTED_ABC() {
        if (owner != ::getpid()) static_cast<void>(session.release());
    }
};

PRESTARTED_ABC& prestarted_abc() {
    static PRESTARTED_ABC p;
    return p;
}

// The ABC session a mapping works in: the one started ahead (*warming_up
// says whether the answer of its warm-up is still to be read), else a new
// one, started now so that it starts up while the mapping prepares the
// logic.
std::unique_ptr<IPC_TOOL_SESSION> take_abc_session(bool* warming_up) {
    PRESTARTED_ABC& p = prestarted_abc();
    *warming_up = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.session && p.owner == ::getpid()) {
            *warming_up = p.warming_up;
            p.warming_up = false;
            return std::move(p.session);
        }
    }
    auto session = std::make_unique<IPC_TOOL_SESSION>(IPC_TOOL_ABC, std::vector<std::string>{});
    session->prestart();
    return session;
}

// ABC reads what comes on its input through its line editor, which takes
// one character per system call (three calls each, with the waits): the
// few hundred characters of a mapping round cost more processor time than
// some of its commands. A request of one line is therefore written to a
// file of its own and ABC is asked to run that file ("source", whose lines
// it reads whole); ABC runs the line as it would from its input, and
// stops at the first command that fails, as it would on its input. Lines
// longer than this, or of several lines, are sent as they are (ABC reads
// a sourced file in lines of at most 32 KB).
constexpr size_t SOURCED_REQUEST_MAX = 16384;

// Whether ABC reads this path as it is in a command line, wherever it
// runs: absolute, no blanks, no quotes, nothing its command parser or
// "source" would change.
bool plain_path(const std::string& path) {
    return !path.empty() && path[0] == '/' && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-' || c == '+';
    });
}

// Writes text to path (a new file); false when it cannot.
bool write_new_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// One ABC process kept running for the requests of one mapping, with a
// time limit for them all; what it wrote and how its last request ended,
// as one run's result. Requests go through files in folder (see
// SOURCED_REQUEST_MAX) when it is given.
class MAP_SESSION {
public:
    MAP_SESSION(double time_limit, std::string folder) : m_time_limit(time_limit), m_folder(std::move(folder)) {}
    // ABC is killed and its end left to the closing of the run
    // (ipc_tool_wait_for_ended): a mapping does not wait for the system to
    // take back ABC's heap.
    ~MAP_SESSION() {
        if (m_abc) m_abc->end_and_let_go();
    }
    MAP_SESSION(MAP_SESSION&&) = default;
    MAP_SESSION& operator=(MAP_SESSION&&) = default;

    // Sends commands; false when the request failed (result() says how).
    bool request(const std::string& commands) { return send(commands) && receive(); }
    // The request in two halves, so that ABC works while the caller goes on:
    // send writes the commands (false when ABC cannot take them), receive
    // waits for their end, as request does.
    bool send(const std::string& commands) {
        finish_warm_up();
        IPC_TOOL_RESULT r;
        const std::string file = request_file(commands);
        if (m_abc->send(request_text(file.empty() ? commands : "source " + file), &r)) {
            m_sent.push_back(file);
            return true;
        }
        if (!file.empty()) ::unlink(file.c_str());
        take(std::move(r));
        return false;
    }
    bool receive() {
        IPC_TOOL_RESULT r = m_abc->receive(std::string(REQUEST_END_WORD) + " ", time_left());
        if (!m_sent.empty()) {
            const std::string file = std::move(m_sent.front());
            m_sent.pop_front();
            if (!file.empty()) {
                // A command that failed in the file also ends "source",
                // which says so: the failure is the command's, already told.
                const std::string aborted = "** cmd error: aborting 'source " + file + "'\n";
                const size_t at = r.process.err.find(aborted);
                if (at != std::string::npos) r.process.err.erase(at, aborted.size());
                ::unlink(file.c_str());
            }
        }
        return take(std::move(r));
    }
    const std::string& folder() const { return m_folder; }
    const std::string& last_output() const { return m_last_output; }
    const IPC_TOOL_RESULT& result() const { return m_result; }
    double time_limit() const { return m_time_limit; }
    void stop() { m_abc->stop(); }
    // What another session wrote joins this one's output (the run's log).
    void add_output_of(const MAP_SESSION& other) {
        m_result.process.out += other.m_result.process.out;
        m_result.process.err += other.m_result.process.err;
    }

private:
    double time_left() const {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return std::max(m_time_limit - spent, 0.001);
    }
    // Reads the answer of the warm-up of an ABC started ahead, before the
    // first request of the mapping is sent: what it says is not the
    // mapping's. Should ABC have ended meanwhile, the request starts it
    // again.
    void finish_warm_up() {
        if (!m_warming_up) return;
        m_warming_up = false;
        static_cast<void>(m_abc->receive(std::string(REQUEST_END_WORD) + " ", time_left()));
    }
    // The file a request of these commands is written to, "" when it is
    // sent as it is.
    std::string request_file(const std::string& commands) const {
        static std::atomic<unsigned long> requests{0};
        if (m_folder.empty() || commands.size() > SOURCED_REQUEST_MAX || commands.find('\n') != std::string::npos)
            return {};
        std::string file = m_folder + "/request" + std::to_string(++requests) + ".abc";
        return plain_path(file) && write_new_file(file, commands) ? file : std::string();
    }
    bool take(IPC_TOOL_RESULT r) {
        r.process.out = without_escapes(r.process.out);
        m_last_output = r.process.out;
        r.process.out = m_result.process.out + r.process.out;
        r.process.err = m_result.process.err + r.process.err;
        r.diagnostics = ipc_tool_diagnostics(IPC_TOOL_ABC, r.process.err + r.process.out);
        m_result = std::move(r);
        return m_result.ok() && m_result.stop_text("").empty();
    }

    bool m_warming_up = false;
    std::unique_ptr<IPC_TOOL_SESSION> m_abc = take_abc_session(&m_warming_up);
    double m_time_limit;
    std::string m_folder;
    // The file of each request sent and not received yet ("" for one sent
    // as it is), in order.
    std::deque<std::string> m_sent;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    IPC_TOOL_RESULT m_result;
    std::string m_last_output;
};

// The command that rebuilds the written logic from its truth tables (see
// TRUTH_TABLE_BITS_MAX), "" when its inputs are too many for that: one
// group of all the outputs over all the inputs, so that no group reads more
// inputs than the tables hold.
std::string truth_table_command(const std::string& blif_text) {
    size_t inputs = 0, outputs = 0;
    std::istringstream lines(blif_text);
    for (std::string line; std::getline(lines, line) && line.rfind(".names", 0) != 0;) {
        std::istringstream words(line);
        std::string first, word;
        words >> first;
        size_t* count = first == ".inputs" ? &inputs : first == ".outputs" ? &outputs : nullptr;
        while (count && words >> word) ++*count;
    }
    if (inputs == 0 || outputs == 0 || inputs >= 30) return "";
    if (static_cast<double>(size_t{1} << inputs) * static_cast<double>(outputs) > TRUTH_TABLE_BITS_MAX) return "";
    return "&ttopt -I " + std::to_string(inputs) + " -O " + std::to_string(outputs) + "; ";
}

double xor_percent(const std::string& abc_output);
double mux_percent(const std::string& abc_output);

// How a round computes its choices on logic with these shares of XOR and
// multiplexer nodes (as "&ps -m" gives them, -1 unknown).
const char* round_choices(double xors, double muxes) {
    return xors >= 0 && muxes >= 0 && xors + muxes < PLAIN_AND_PERCENT ? REWRITTEN_CHOICES : RESYNTHESIZED_CHOICES;
}

// The second ABC process of a mapping (see REFERENCE_BESIDE_ANDS): asked
// for the reference, then (unless round_start is empty) for the start of a
// first round, each a request of its own.
struct BESIDE {
    std::unique_ptr<MAP_SESSION> session;
    std::string round_start;
};

// Reads the logic into the session and measures it, rebalanced and not,
// and rebuilt from its truth tables when truth_tables (the command) is set
// (on logic written as SIZE_ONLY_COVERS covers or more only its size).
// The tables are measured first: when they leave small logic fewer AND
// nodes than it has as written, the rounds start from them and the
// rebalancing is not measured: on the control and format-conversion logic
// of the corpus it never shrank the logic enough (REBALANCED_SHARE_ALONE)
// to be the start instead, and it is the measure's dearest part, a
// twentieth of the variable-length coder's mapping. Else the rebalancing is measured last, so that the session
// holds the rebalanced logic; it also writes that logic to rebalanced_aig
// (an AIGER file), so that a mapping that starts from it reads it back
// instead of rebalancing the logic again (half a second on a processor
// core, and the rounds would do it twice more). When the measure fails,
// the plan is the default one and *ok is false.
std::string reference_commands(int k, const std::string& file);
std::string round_choices_commands(const std::string& choices);

// When beside is given and the rebalancing is measured on logic of
// REFERENCE_BESIDE_ANDS nodes or more that the rounds map, the reference
// request (for a mapping of k inputs, written to reference_file) goes to a
// second ABC process, *beside, started once the rebalancing is asked for
// (neither waits for the other: its start, 5 to 20 ms on a loaded machine,
// is then off the path of a processor core's rebalancing).
SCRIPT_PLAN plan_scripts(MAP_SESSION& abc, const std::string& in, bool size_only, const std::string& truth_tables,
                         const std::string& rebalanced_aig, bool* ok, int k = 6,
                         const std::string& reference_file = "", BESIDE* beside = nullptr) {
    const std::string read = "read_blif " + in + "; strash; &get -n; ";
    SCRIPT_PLAN plan;
    if (size_only) {
        *ok = abc.request(read + "&ps; ");
        const std::vector<long> counts = *ok ? and_counts(abc.last_output()) : std::vector<long>{};
        if (counts.size() == 1 && counts[0] > 0) {
            plan.large = counts[0] >= LARGE_LOGIC_ANDS;
            plan.ands = plan.mapped_ands = counts[0];
        }
        return plan;
    }
    // The logic as written, with its share of XOR nodes, then its tables.
    *ok = abc.request(read + "&ps -m; " + (truth_tables.empty() ? "" : "&get -n; " + truth_tables + "&ps; "));
    std::vector<long> counts = *ok ? and_counts(abc.last_output()) : std::vector<long>{};
    if (counts.empty() || counts.size() > 2 || counts[0] <= 0 || (truth_tables.empty() && counts.size() > 1))
        return plan;
    const long written = counts[0];
    // The rebuilt logic's count may be missing (its command failed): the
    // logic then starts as it would without it.
    const long table_ands = counts.size() == 2 ? counts[1] : -1;
    if (table_ands >= 0 && table_ands < written && written < LARGE_LOGIC_ANDS) {
        plan.ands = plan.mapped_ands = written;
        plan.truth_tables = truth_tables;
        return plan;
    }
    // Small arithmetic (SMALL_CONTROL_XOR_PERCENT or more of its AND nodes
    // in XORs) is not measured rebalanced: its depth is never bounded by the
    // rebalanced logic's (shallower_for_free), and rebalancing does not
    // shrink arithmetic enough to start from it (as on large arithmetic,
    // see ARITHMETIC_XOR_SHARE). On a router of 257 nodes, 45 % of them in
    // XORs, the measure took a tenth of ABC's time.
    if (written < LARGE_LOGIC_ANDS && xor_percent(abc.last_output()) >= SMALL_CONTROL_XOR_PERCENT) {
        plan.ands = plan.mapped_ands = written;
        return plan;
    }
    const char* choices = round_choices(xor_percent(abc.last_output()), mux_percent(abc.last_output()));
    std::error_code ec;
    std::filesystem::remove(rebalanced_aig, ec);
    *ok = abc.send("&get -n; &ps; &sopb; &dsdb; &ps; &w " + rebalanced_aig + "; ");
    if (beside && written >= REFERENCE_BESIDE_ANDS && written < LARGE_LOGIC_ANDS) {
        auto other = std::make_unique<MAP_SESSION>(abc.time_limit(), abc.folder());
        const std::string read = "read_blif " + in + "; strash; ";
        const std::string round_start =
            choices == REWRITTEN_CHOICES ? read + "&get -n; " + round_choices_commands(choices) : "";
        if (other->send(read + reference_commands(k, reference_file)) &&
            (round_start.empty() || other->send(round_start)))
            *beside = BESIDE{std::move(other), round_start};
    }
    *ok = *ok && abc.receive();
    counts = *ok ? and_counts(abc.last_output()) : std::vector<long>{};
    if (counts.size() != 2 || counts[0] <= 0) return plan;
    plan.rebalanced = true;
    if (std::filesystem::exists(rebalanced_aig, ec)) plan.rebalanced_aig = rebalanced_aig;
    plan.rebalanced_ands = counts[1];
    if (static_cast<double>(counts[1]) < REBALANCED_SHARE_ALONE * static_cast<double>(counts[0])) plan.preparation = 1;
    plan.large = counts[0] >= LARGE_LOGIC_ANDS;
    plan.ands = counts[0];
    plan.mapped_ands = counts[plan.preparation];
    if (table_ands >= 0 && table_ands < plan.mapped_ands) plan.truth_tables = truth_tables;
    return plan;
}

// Whether the rebalanced logic may bound the mapping's depth: it was
// measured, it is control logic (under xor_percent_max % of its AND nodes
// in XORs, xors as measured, -1 unknown) and has no more AND nodes than
// the logic as written.
bool shallower_for_free(const SCRIPT_PLAN& plan, double xors, double xor_percent_max) {
    return plan.rebalanced && plan.rebalanced_ands <= plan.ands && xors >= 0 && xors < xor_percent_max;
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
    ROUND_MAPPING m;
    const std::vector<std::pair<long, long>> lines = abc_mapping_lines(abc_output);
    if (!lines.empty()) m.luts = lines.back().first, m.levels = lines.back().second;
    return m;
}

// The levels of every mapping line in a request's output, in order.
std::vector<long> mapping_levels(const std::string& abc_output) {
    std::vector<long> levels;
    for (const auto& [luts, lev] : abc_mapping_lines(abc_output)) levels.push_back(lev);
    return levels;
}

// The percentage of the AND nodes in XORs in ABC's "&ps -m" output; -1
// when it has none.
double xor_percent(const std::string& abc_output) { return abc_share_percent(abc_output, "xor"); }

// The percentage of the AND nodes in multiplexers in ABC's "&ps -m"
// output; -1 when it has none.
double mux_percent(const std::string& abc_output) { return abc_share_percent(abc_output, "mux"); }


// Measures the large script's start in the session that measured the
// logic (see REBALANCED_DEPTH_SLACK) by depth-oriented mappings; when the
// plan starts from the rebalanced logic the session has, it writes that
// logic, with its names, to prepared_in (an AIGER file), which saves the
// script rebalancing it again. The measure left the logic as written as
// ABC's network.
LARGE_START large_start(MAP_SESSION& abc, const SCRIPT_PLAN& plan, int k, const std::string& prepared_in) {
    const std::string map = "&if -K " + std::to_string(k) + "; &ps; ";
    const bool write = plan.rebalanced && plan.preparation == 1;
    std::string request = plan.rebalanced
                              ? (write ? "&w " + prepared_in + "; " : std::string()) + map +
                                    "&get -n; &ps -m; "
                              : "";
    LARGE_START start;
    if (!abc.request(request + map)) return start;
    const std::vector<long> levels = mapping_levels(abc.last_output());
    if (levels.size() != (plan.rebalanced ? 2u : 1u)) return start;
    if (write) start.prepared_in = prepared_in;
    start.depth_bound = levels.back();
    const double xors = xor_percent(abc.last_output());
    if (shallower_for_free(plan, xors, CONTROL_XOR_PERCENT))
        start.depth_bound = std::min(start.depth_bound, levels[0] + REBALANCED_DEPTH_SLACK);
    return start;
}

// One round, at no more than depth_bound levels, computing choices by
// choices (RESYNTHESIZED_CHOICES or REWRITTEN_CHOICES): the choices, then
// the mapping and its resynthesis.
std::string round_choices_commands(const std::string& choices) { return "&st; " + choices + "; "; }
std::string round_mapping_commands(int k, long depth_bound) {
    return "&if -K " + std::to_string(k) + " -D " + std::to_string(depth_bound) + "; &satlut -d; &mfs; &ps; ";
}
std::string round_commands(int k, long depth_bound, const std::string& choices) {
    return round_choices_commands(choices) + round_mapping_commands(k, depth_bound);
}

// Writes the mapping in hand as BENCH to path. The mapping has lost the
// logic's input and output names: they come back from ABC's network, which
// has the names of the logic as written.
std::string write_mapping_commands(const std::string& path) { return "&move_names; &put; write_bench " + path + "; "; }

// The truth tables of six variables.
constexpr uint64_t COVER_VAR[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                   0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

// The cofactor of a truth table of six variables by variable v.
uint64_t cover_cofactor(uint64_t t, int v, bool one) {
    const uint64_t half = one ? t & COVER_VAR[v] : t & ~COVER_VAR[v];
    return one ? half | (half >> (1 << v)) : half | (half << (1 << v));
}

// An irredundant cover of a function between lower and upper (Minato and
// Morreale's recursion) over variables v down to 0, each cube (cube with
// its variables from v down set) added to cubes; returns the function it
// covers.
uint64_t irredundant_cover(uint64_t lower, uint64_t upper, int v, std::string& cube, std::vector<std::string>& cubes) {
    if (lower == 0) return 0;
    if (upper == ~0ull) {
        cubes.push_back(cube);
        return ~0ull;
    }
    auto cof = cover_cofactor;
    while (v >= 0 && cof(lower, v, false) == cof(lower, v, true) && cof(upper, v, false) == cof(upper, v, true)) --v;
    if (v < 0) return 0;  // never: a constant lower within upper is handled above
    const uint64_t l0 = cof(lower, v, false), l1 = cof(lower, v, true);
    const uint64_t u0 = cof(upper, v, false), u1 = cof(upper, v, true);
    cube[static_cast<size_t>(v)] = '0';
    const uint64_t r0 = irredundant_cover(l0 & ~u1, u0, v - 1, cube, cubes);
    cube[static_cast<size_t>(v)] = '1';
    const uint64_t r1 = irredundant_cover(l1 & ~u0, u1, v - 1, cube, cubes);
    cube[static_cast<size_t>(v)] = '-';
    const uint64_t r2 = irredundant_cover((l0 & ~r0) | (l1 & ~r1), u0 & u1, v - 1, cube, cubes);
    return (r0 & ~COVER_VAR[v]) | (r1 & COVER_VAR[v]) | r2;
}

// The positive or the negative cover of a LUT of n inputs, whichever has
// fewer cubes: its rows, each the cube and the output value.
std::vector<std::string> cover_rows(uint64_t mask, size_t n) {
    auto isop = irredundant_cover;
    uint64_t t = mask;
    for (size_t width = size_t{1} << n; width < 64; width *= 2) t |= t << width;
    std::vector<std::string> on, off;
    std::string cube(n, '-');
    isop(t, t, static_cast<int>(n) - 1, cube, on);
    isop(~t, ~t, static_cast<int>(n) - 1, cube, off);
    const bool negative = off.size() < on.size();
    std::vector<std::string> rows = negative ? off : on;
    for (std::string& row : rows) row += negative ? " 0" : " 1";
    return rows;
}

// The mapping in BENCH at from as BLIF covers at to, under the header
// (model, inputs and outputs) of the logic as written; false when it
// cannot be read.
bool write_covers(const std::string& from, const std::string& header, int k, const std::string& to) {
    std::optional<BLIF_NETLIST> mapped;
    try {
        std::ifstream in(from);
        if (!in) return false;
        mapped = read_bench(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), k);
    } catch (const MAP_ERROR&) {
        return false;
    }
    std::ostringstream blif;
    blif << header;
    for (const BLIF_LUT& l : mapped->luts) {
        blif << ".names";
        for (const std::string& i : l.inputs) blif << " " << i;
        blif << " " << l.output << "\n";
        if (l.inputs.empty()) {
            blif << (l.mask & 1 ? "1\n" : "");
            continue;
        }
        for (const std::string& row : cover_rows(l.mask, l.inputs.size())) blif << row << "\n";
    }
    blif << ".end\n";
    std::ofstream(to) << blif.str();
    return true;
}

// The model, inputs and outputs lines of written BLIF text.
std::string blif_header(const std::string& blif_text) {
    const size_t body = blif_text.find("\n.names");
    return blif_text.substr(0, body == std::string::npos ? blif_text.find("\n.end") + 1 : body + 1);
}

// Maps the measured small logic (blif_text, written at in) in rounds (see
// MAP_ROUNDS_MAX) and writes the best mapping to out (BENCH). Each mapping
// is written as it is found, and the best one is kept by its file: ABC's
// own store of one mapping would not survive the networks read between
// rounds. After each round its LUTs, written back as covers, are the next
// round's logic: the covers' factored forms find structure that the LUTs'
// own AND nodes hide (a 16-way multiplexer written as an OR of decoded
// terms maps to half the LUTs, one level less deep, from the second round
// on).
// The request that maps the logic as written (ABC's network) for depth, as
// the reference, and writes that mapping to file; its output has the
// logic's XOR and multiplexer shares.
std::string reference_commands(int k, const std::string& file) {
    return "&get -n; &ps -m; &if -K " + std::to_string(k) + "; &ps; " + write_mapping_commands(file);
}

// The reference's mapping is written to reference_file; when beside holds
// the session that was asked for it (see plan_scripts), its answer is taken
// (and asked of abc again only when that session failed), and when the
// first round starts where beside computed its choices, the rounds go on in
// that session (it takes abc's place), else it is ended. An idle beside
// maps the rebalanced logic's reference while abc computes the first
// round's choices from the rebalanced start (see REFERENCE_BESIDE_ANDS).
void map_in_rounds(MAP_SESSION& abc, const SCRIPT_PLAN& plan, int k, const std::string& in,
                   const std::string& blif_text, const std::string& out, const std::string& reference_file,
                   BESIDE beside) {
    const std::string dir = std::filesystem::path(out).parent_path().string();
    std::string best_file = reference_file;
    const std::string map = "&if -K " + std::to_string(k) + "; &ps; ";
    std::string reference_output;
    if (beside.session && beside.session->receive()) {
        reference_output = beside.session->last_output();
    } else {
        beside.session.reset();
        if (!abc.request(reference_commands(k, best_file))) return;
        reference_output = abc.last_output();
    }
    ROUND_MAPPING best = round_mapping(reference_output);
    if (!best.found()) return;
    long depth_bound = best.levels;
    bool rebalanced_start = plan.truth_tables.empty() && plan.preparation == 1;
    // The rebalanced logic under the names of the logic as written (the
    // network a mapping takes its names from).
    const std::string rebalanced_logic =
        "read_blif " + in + "; strash; " +
        (plan.rebalanced_aig.empty() ? "&get -n; &sopb; &dsdb; " : "&r " + plan.rebalanced_aig + "; ");
    const double xors = xor_percent(reference_output), muxes = mux_percent(reference_output);
    const char* choices = round_choices(xors, muxes);
    // The first round's choices from the rebalanced start, sent to abc
    // while beside maps the rebalanced logic's reference (see
    // REFERENCE_BESIDE_ANDS); "" when none were.
    std::string ahead;
    if (plan.truth_tables.empty() && shallower_for_free(plan, xors, SMALL_CONTROL_XOR_PERCENT)) {
        const std::string file = dir + "/reference_rebalanced.bench";
        const std::string reference = rebalanced_logic + map + write_mapping_commands(file);
        MAP_SESSION* mapper = &abc;
        if (beside.session && beside.round_start.empty() && beside.session->send(reference)) {
            mapper = beside.session.get();
            if (abc.send(rebalanced_logic + round_choices_commands(choices)))
                ahead = rebalanced_logic + round_choices_commands(choices);
        } else if (!abc.send(reference)) {
            return;
        }
        if (!mapper->receive()) {
            if (mapper == &abc) return;
            // The second process failed: abc maps the reference after the
            // choices it was given, which a later round may still take.
            mapper = &abc;
            if (!ahead.empty()) static_cast<void>(abc.receive());
            ahead.clear();
            if (!abc.request(reference)) return;
        }
        const ROUND_MAPPING m = round_mapping(mapper->last_output());
        if (m.found() && m.levels + REBALANCED_DEPTH_SLACK < best.levels) {
            best = m;
            best_file = file;
            depth_bound = m.levels + REBALANCED_DEPTH_SLACK;
            rebalanced_start = true;
        }
    }
    const long ands = std::max(plan.ands, 1L);
    const int rounds = static_cast<int>(std::clamp(MAP_ROUND_BUDGET_ANDS / ands, 1L, static_cast<long>(MAP_ROUNDS_MAX)));
    const std::string header = blif_header(blif_text), covers = dir + "/round_covers.blif";
    // The reference's mapping has replaced the network: the first round
    // reads the logic again.
    std::string start = !plan.truth_tables.empty() ? "read_blif " + in + "; strash; &get -n; " + plan.truth_tables
                        : rebalanced_start          ? rebalanced_logic
                                                    : "read_blif " + in + "; strash; &get -n; ";
    // The first round's choices computed beside, from this start.
    bool choices_ahead = false;
    if (!ahead.empty()) {
        // Computed from the start the round takes, they are the round's;
        // else abc is busy with choices no round needs, and beside, idle
        // since its reference, takes its place.
        if (ahead == start + round_choices_commands(choices))
            choices_ahead = abc.receive();
        else
            std::swap(abc, *beside.session);
    }
    if (beside.session) {
        if (!beside.round_start.empty() && beside.round_start == start + round_choices_commands(choices) &&
            beside.session->receive()) {
            std::swap(abc, *beside.session);
            choices_ahead = true;
        }
        abc.add_output_of(*beside.session);
        beside.session.reset();
    }
    for (int round = 0, misses = 0; round < MAP_ROUNDS_MAX && misses < ROUND_PATIENCE; ++round) {
        const std::string file = dir + "/round" + std::to_string(round) + ".bench";
        const std::string commands = choices_ahead && round == 0 ? round_mapping_commands(k, depth_bound)
                                                                 : start + round_commands(k, depth_bound, choices);
        if (!abc.request(commands + write_mapping_commands(file))) return;
        const ROUND_MAPPING m = round_mapping(abc.last_output());
        if (!m.found()) break;
        bool earned = false;
        if (m.luts > best.luts) {
            break;
        } else if (m.levels > depth_bound || m.luts == best.luts) {
            ++misses;
        } else {
            const double gain = round == 0 ? FIRST_ROUND_GAIN_EARNS_NEXT : ROUND_GAIN_EARNS_NEXT;
            earned = static_cast<double>(m.luts) <= (1 - gain) * static_cast<double>(best.luts);
            best = m;
            best_file = file;
            misses = 0;
        }
        if ((round + 1 >= rounds && !earned) || round + 1 == MAP_ROUNDS_MAX || misses == ROUND_PATIENCE ||
            (misses > 0 && round >= LATE_ROUND) ||
            !write_covers(file, header, k, covers))
            break;
        start = "read_blif " + covers + "; strash; &get -n; ";
    }
    std::error_code ec;
    std::filesystem::copy_file(best_file, out, std::filesystem::copy_options::overwrite_existing, ec);
}

void keep_files(const ENGINES_MAP_OPTIONS& options, const std::string& dir, const std::string& log) {
    if (options.keep_files_in.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(options.keep_files_in, ec);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".blif" || entry.path().extension() == ".bench")
            std::filesystem::copy_file(entry.path(), options.keep_files_in + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
    std::ofstream(options.keep_files_in + "/abc.log") << log;
}

// A mapping with nothing but cut mapping after structural hashing, for
// logic on which the full scripts fail.
std::string light_abc_script(int k, const std::string& in, const std::string& out) {
    return "read_blif " + in + "; strash; if -K " + std::to_string(k) + " -a; write_blif " + out;
}

// The mapping ABC wrote to a file (BLIF, or BENCH when the name ends so);
// none when it wrote none, or (when whole_only) when the BLIF ends before
// the model's end, as one does that was being written when ABC died.
std::optional<BLIF_NETLIST> read_mapping(const std::string& path, int k, bool whole_only = false) {
    std::ifstream mapped(path);
    if (!mapped) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(mapped)), std::istreambuf_iterator<char>());
    if (path.size() > 6 && path.compare(path.size() - 6, 6, ".bench") == 0) return read_bench(text, k);
    const size_t last = text.find_last_not_of(" \t\r\n");
    const bool whole = last != std::string::npos && last >= 3 && text.compare(last - 3, 4, ".end") == 0;
    if (whole_only && !whole) return std::nullopt;
    return read_blif(text, k);
}

size_t lut_count(const BLIF_NETLIST& n) {
    return static_cast<size_t>(std::count_if(n.luts.begin(), n.luts.end(), [](const BLIF_LUT& l) {
        return !is_buffer(l) && !l.inputs.empty();
    }));
}

// LUT levels (buffers count none), in the order ABC writes: a LUT may
// read one written after it, so levels are found by a walk with memo.
int blif_depth(const BLIF_NETLIST& n) {
    std::unordered_map<std::string, const BLIF_LUT*> by_output;
    for (const BLIF_LUT& l : n.luts) by_output[l.output] = &l;
    std::unordered_map<const BLIF_LUT*, int> level;
    std::function<int(const std::string&)> depth = [&](const std::string& net) -> int {
        auto it = by_output.find(net);
        if (it == by_output.end()) return 0;
        const BLIF_LUT* l = it->second;
        auto lv = level.find(l);
        if (lv != level.end()) return lv->second;
        level[l] = 0;
        int d = 0;
        for (const std::string& i : l->inputs) d = std::max(d, depth(i));
        return level[l] = d + (is_buffer(*l) || l->inputs.empty() ? 0 : 1);
    };
    int best = 0;
    for (const BLIF_LUT& l : n.luts) best = std::max(best, depth(l.output));
    return best;
}

// Fewer LUTs, then fewer levels: which of the large script's passes is kept.
bool smaller(const BLIF_NETLIST& a, const BLIF_NETLIST& b) {
    size_t la = lut_count(a), lb = lut_count(b);
    return la != lb ? la < lb : blif_depth(a) < blif_depth(b);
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
    std::optional<BLIF_NETLIST> mapping = r.ok() ? read_mapping(out, k) : std::nullopt;
    if (!mapping && failure->empty()) *failure = failure_text(r);
    return mapping;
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

// The logic's model, inputs and outputs (from its text) computed by these
// LUTs instead of its covers.
std::string blif_with_luts(const std::string& logic, const BLIF_NETLIST& luts) {
    std::ostringstream out;
    std::istringstream lines(logic);
    for (std::string line; std::getline(lines, line) && line.rfind(".names", 0) != 0;) out << line << "\n";
    for (const BLIF_LUT& l : luts.luts) {
        out << ".names";
        for (const std::string& i : l.inputs) out << " " << i;
        out << " " << l.output << "\n";
        for (uint64_t m = 0; m < (uint64_t{1} << l.inputs.size()); ++m) {
            if (!((l.mask >> m) & 1u)) continue;
            for (size_t j = 0; j < l.inputs.size(); ++j) out << (((m >> j) & 1u) ? '1' : '0');
            out << (l.inputs.empty() ? "1\n" : " 1\n");
        }
    }
    out << ".end\n";
    return out.str();
}

// Whether ABC proves the logic of two BLIF files equal (their inputs and
// outputs are the same, in the same order): first by the checker of AND
// graphs on its newer SAT solver, which proves the comparison selections of
// a four-way maximum in a sixth of the time of its default one; only a
// proof is taken from it. Else by the checker of AND graphs on its default
// solver, which takes a third of the time of the network checker on those
// selections; only when that one leaves the question open (it gives up on
// a node after 1000 conflicts) by the network checker, with no such limit.
bool proved_equal(MAP_SESSION& abc, const std::string& a, const std::string& b, const std::string& dir) {
    const std::string a_aig = dir + "/proof_a.aig", b_aig = dir + "/proof_b.aig";
    const std::string graphs = "read_blif " + a + "; strash; &get -n; &w " + a_aig + "; read_blif " + b +
                               "; strash; &get -n; &w " + b_aig + "; ";
    const bool written = abc.request(graphs + "&cec -x " + a_aig + " " + b_aig);
    if (written && abc.last_output().find("Networks are equivalent") != std::string::npos) return true;
    if (abc.request((written ? "" : graphs) + "&cec " + a_aig + " " + b_aig)) {
        if (abc.last_output().find("Networks are equivalent") != std::string::npos) return true;
        if (abc.last_output().find("Networks are NOT EQUIVALENT") != std::string::npos) return false;
    }
    return abc.request("cec " + a + " " + b) &&
           abc.last_output().find("Networks are equivalent") != std::string::npos;
}

}  // namespace

namespace {

bool regex_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool regex_digit(char c) { return c >= '0' && c <= '9'; }

size_t past_spaces(const std::string& s, size_t i) {
    while (i < s.size() && regex_space(s[i])) ++i;
    return i;
}

size_t past_digits(const std::string& s, size_t i) {
    while (i < s.size() && regex_digit(s[i])) ++i;
    return i;
}

// "word\s*(\d+)" at at: the digits' end, their start in *digits; npos when
// it does not match there.
size_t word_and_number(const std::string& s, size_t at, const std::string& word, size_t* digits) {
    if (s.compare(at, word.size(), word) != 0) return std::string::npos;
    *digits = past_spaces(s, at + word.size());
    const size_t end = past_digits(s, *digits);
    return end > *digits ? end : std::string::npos;
}

long number_at(const std::string& s, size_t from, size_t to) { return std::stol(s.substr(from, to - from)); }

}  // namespace

std::vector<long> abc_and_counts(const std::string& abc_output) {
    static const std::string word = "and =";
    std::vector<long> out;
    for (size_t line = 0; line < abc_output.size();) {
        const size_t end = std::min(abc_output.find('\n', line), abc_output.size());
        // The line alone: "\s" must not reach into the next one.
        const std::string text = abc_output.substr(line, end - line);
        line = end + 1;
        if (text.rfind("XOR/MUX", 0) == 0) continue;
        for (size_t at = text.find(word); at != std::string::npos;) {
            size_t digits = 0;
            const size_t matched = word_and_number(text, at, word, &digits);
            if (matched == std::string::npos) {
                at = text.find(word, at + 1);
                continue;
            }
            out.push_back(number_at(text, digits, matched));
            at = text.find(word, matched);
        }
    }
    return out;
}

std::vector<std::pair<long, long>> abc_mapping_lines(const std::string& abc_output) {
    static const std::string luts = "lut =", levels = "lev =";
    const std::string& s = abc_output;
    std::vector<std::pair<long, long>> out;
    for (size_t at = s.find(luts); at != std::string::npos;) {
        size_t lut_digits = 0, lev_digits = 0, matched = std::string::npos;
        const size_t lut_end = word_and_number(s, at, luts, &lut_digits);
        // ".*?": the nearest "lev =" followed by a number, on the same line.
        const size_t line_end = lut_end == std::string::npos ? lut_end : s.find_first_of("\n\r", lut_end);
        for (size_t lev = lut_end == std::string::npos ? lut_end : s.find(levels, lut_end);
             lev != std::string::npos && lev < line_end && matched == std::string::npos; lev = s.find(levels, lev + 1))
            matched = word_and_number(s, lev, levels, &lev_digits);
        if (matched == std::string::npos) {
            at = s.find(luts, at + 1);
            continue;
        }
        out.emplace_back(number_at(s, lut_digits, lut_end), number_at(s, lev_digits, matched));
        at = s.find(luts, matched);
    }
    return out;
}

double abc_share_percent(const std::string& abc_output, const std::string& word) {
    const std::string& s = abc_output;
    const std::string head = word + " =";
    for (size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
        size_t digits = 0;
        const size_t count_end = word_and_number(s, at, head, &digits);
        if (count_end == std::string::npos) continue;
        const size_t share = past_spaces(s, count_end);
        if (share == count_end) continue;
        size_t share_end = share;
        while (share_end < s.size() && (regex_digit(s[share_end]) || s[share_end] == '.')) ++share_end;
        if (share_end == share) continue;
        const size_t percent = past_spaces(s, share_end);
        if (percent < s.size() && s[percent] == '%') return std::stod(s.substr(share, share_end - share));
    }
    return -1;
}

std::string abc_without_escapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            while (j < text.size() && (regex_digit(text[j]) || text[j] == ';' || text[j] == '?')) ++j;
            if (j < text.size() && ((text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= 'a' && text[j] <= 'z'))) {
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool abc_proves_equal(const std::string& a, const std::string& b, const std::string& dir, double time_limit_seconds) {
    MAP_SESSION abc(time_limit_seconds, dir);
    return proved_equal(abc, a, b, dir);
}

REWRITES_BEFORE_ABC rewrite_before_abc(const std::string& written, int k,
                                       const std::function<bool(const PREMAPPED_SELECTS&)>& proved) {
    return rewrite_before_abc(written, std::nullopt, k, proved);
}

REWRITES_BEFORE_ABC rewrite_before_abc(const std::string& written, std::optional<LOGIC> written_logic, int k,
                                       const std::function<bool(const PREMAPPED_SELECTS&)>& proved) {
    REWRITES_BEFORE_ABC r;
    // Each rewrite takes what the one before left, which is the written
    // logic itself while none before took anything: it is read once for all
    // those that take it so (a processor core's three rewrites take nothing,
    // and read its logic three times otherwise), and let go of once none
    // will.
    if (!written_logic) {
        written_logic.emplace();
        if (!read_logic(written, &*written_logic)) written_logic.reset();
    }
    // On large logic the two later rewrites start at once on threads of
    // their own, from the written logic, as if the ones before took nothing;
    // an answer is used only where that holds, else the rewrite runs again
    // on what the one before left, as it would have.
    std::future<PREMAPPED_ADDERS> adders_ahead;
    std::future<std::string> rebalanced_ahead;
    if (written_logic && written_logic->covers.size() >= REWRITES_BESIDE_COVERS) {
        const LOGIC* read = &*written_logic;
        try {
            adders_ahead =
                std::async(std::launch::async, [&written, read, k] { return map_adder_chains(written, read, k); });
            rebalanced_ahead =
                std::async(std::launch::async, [&written, read] { return rebalance_output_chains(written, read); });
        } catch (const std::system_error&) {
            // No thread to be had: what did not start runs in turn below.
        }
    }
    // The threads read the written logic: they end before it is let go of,
    // whichever way this function leaves.
    struct AHEAD_DROPPER {
        std::future<PREMAPPED_ADDERS>& adders;
        std::future<std::string>& rebalanced;
        void drop_rebalanced() {
            if (rebalanced.valid()) rebalanced.wait();
            rebalanced = {};
        }
        void drop() {
            if (adders.valid()) adders.wait();
            adders = {};
            drop_rebalanced();
        }
        ~AHEAD_DROPPER() { drop(); }
    } ahead{adders_ahead, rebalanced_ahead};
    // Comparisons and the outputs that select by them, kept once proved.
    r.selects = written_logic ? map_compare_selects(written, &*written_logic, k) : map_compare_selects(written, k);
    if (r.selects.comparisons && !proved(r.selects)) r.selects = PREMAPPED_SELECTS{};
    if (r.selects.comparisons && r.selects.rest_outputs == 0) return r;
    const std::string& after_selects = r.selects.comparisons ? r.selects.rest : written;
    // Ripple-carry additions the rest of the logic does not read into.
    if (&after_selects != &written) {
        ahead.drop();
        written_logic.reset();
    }
    r.adders = adders_ahead.valid() ? adders_ahead.get()
               : written_logic      ? map_adder_chains(written, &*written_logic, k)
                                    : map_adder_chains(after_selects, k);
    if (r.adders.chains && r.adders.rest_outputs == 0) return r;
    // Chains of AND and OR steps of what the additions leave.
    const std::string& logic = r.before_chains(written);
    if (&logic != &written) {
        ahead.drop_rebalanced();
        written_logic.reset();
    }
    r.rebalanced = rebalanced_ahead.valid() ? rebalanced_ahead.get()
                   : written_logic          ? rebalance_output_chains(written, &*written_logic)
                                            : rebalance_output_chains(logic);
    return r;
}

BLIF_NETLIST map_logic_with_abc(BLIF_WRITER& blif, int k, const ENGINES_MAP_OPTIONS& options) {
    const auto started = std::chrono::steady_clock::now();
    IPC_TOOL_RUNNER runner(options.time_limit_seconds);
    std::string why;
    std::string dir = runner.scratch_folder("torvane_map", &why);
    if (dir.empty()) throw MAP_ERROR{why};
    std::string in = dir + "/logic.blif";
    const std::string written = blif.text();
    // ABC starts up while the logic is prepared for it.
    std::optional<MAP_SESSION> session;
    session.emplace(options.time_limit_seconds, dir);
    auto proved = [&](const PREMAPPED_SELECTS& selects) {
        const std::string taken = dir + "/compare_taken.blif", premapped = dir + "/compare_luts.blif";
        std::ofstream(taken) << selects.taken;
        std::ofstream(premapped) << blif_with_luts(selects.taken, selects.luts);
        return proved_equal(*session, taken, premapped, dir);
    };
    // The LUTs of what the rewrites take join ABC's.
    // The rewrites take the logic as the writer wrote it, not read back.
    REWRITES_BEFORE_ABC rewrites = rewrite_before_abc(written, blif.take_logic(), k, proved);
    PREMAPPED_SELECTS& selects = rewrites.selects;
    if (selects.comparisons && selects.rest_outputs == 0) {
        std::ofstream(in) << written;
        keep_files(options, dir, session->result().process.out);
        return std::move(selects.luts);
    }
    PREMAPPED_ADDERS& adders = rewrites.adders;
    adders.luts.luts.insert(adders.luts.luts.end(), selects.luts.luts.begin(), selects.luts.luts.end());
    if (adders.chains && adders.rest_outputs == 0) return std::move(adders.luts);
    const std::string& logic = rewrites.before_chains(written);
    const std::string& rebalanced = rewrites.rebalanced;
    const std::string& text = rebalanced.empty() ? logic : rebalanced;
    std::ofstream(in) << text;
    const std::string out = dir + "/mapped.blif";
    MAP_SESSION& abc = *session;
    bool measured = false;
    const std::string reference_file = dir + "/reference.bench";
    BESIDE reference_beside;
    const SCRIPT_PLAN plan =
        plan_scripts(abc, in, measure_size_only(text), truth_table_command(text), dir + "/rebalanced.aig", &measured, k,
                     reference_file, &reference_beside);
    IPC_TOOL_RESULT run = abc.result();
    std::optional<BLIF_NETLIST> best;
    std::string log, failure;
    if (measured && plan.large) {
        const LARGE_START start = large_start(abc, plan, k, dir + "/logic_prepared.aig");
        abc.stop();
        IPC_TOOL_RUNNER large(options.time_limit_seconds);
        large.set_processor_time_limit(large_time_budget(plan.mapped_ands));
        run = large.run(IPC_TOOL_ABC, {"-c", large_abc_script(k, MAP_PREPARATIONS[plan.preparation], plan.mapped_ands,
                                                                start, in, out)});
        log = run.process.out + run.process.err;
        if (passed_time_budget(run))
            failure = "the script passed its time budget of " + seconds_text(large_time_budget(plan.mapped_ands));
        else
            best = take_mapping(run, out, k, options, dir, log, &failure);
        // The earlier passes: a later one may map to more LUTs, or not
        // have finished.
        const int passes = large_effort(plan.mapped_ands).passes;
        for (int p = 0; p + 1 < passes; ++p) {
            std::optional<BLIF_NETLIST> pass = read_mapping(pass_output(out, p, passes), k, true);
            if (pass && (!best || smaller(*pass, *best))) best = std::move(pass);
        }
    } else {
        // The rounds write BENCH: BLIF would start ABC's BDD package, which
        // costs small logic more memory than all the rest of its mapping.
        const std::string small_out = dir + "/mapped.bench";
        if (measured) {
            map_in_rounds(abc, plan, k, in, text, small_out, reference_file, std::move(reference_beside));
            run = abc.result();
        }
        log = run.process.out + run.process.err;
        best = take_mapping(run, small_out, k, options, dir, log, &failure);
    }
    if (!best) {
        // The mapping failed: a lighter script may still get through, in
        // the time the run has left.
        const double left = time_left(options.time_limit_seconds, started);
        if (left < 0) {
            keep_files(options, dir, log);
            IPC_TOOL_RESULT late;
            late.tool = IPC_TOOL_ABC;
            late.process.started = late.process.timed_out = true;
            late.time_limit = options.time_limit_seconds;
            throw MAP_ERROR{late.stop_text("mapping the logic to LUTs")};
        }
        runner.set_time_limit(left);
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
    best->luts.insert(best->luts.end(), adders.luts.luts.begin(), adders.luts.luts.end());
    return std::move(*best);
}

}  // namespace engines

void engines_prestart_abc() {
    engines::PRESTARTED_ABC& p = engines::prestarted_abc();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.session || !ipc_tool_installed(IPC_TOOL_ABC)) return;
    p.session = std::make_unique<IPC_TOOL_SESSION>(IPC_TOOL_ABC, std::vector<std::string>{});
    p.session->prestart();
    p.owner = ::getpid();
    // The one the launcher started was sent the warm-up there.
    IPC_TOOL_RESULT r;
    p.warming_up = p.session->started_ahead() ||
                   (p.session->running() && p.session->send(ENGINES_ABC_REQUEST(ENGINES_ABC_WARM_UP), &r));
}

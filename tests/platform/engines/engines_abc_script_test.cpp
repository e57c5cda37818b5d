// What the mapper asks of berkeley-abc: a stand-in ABC on PATH records the
// rounds it is asked for and answers with the counts a case gives; another
// crashes on the mapping scripts (as the real one does on very deep logic)
// and, in one case, lets the lighter script through to the real one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "atom/atom.h"
#include "engines/engines.h"
#include "engines/engines_abc_launch.h"
#include "engines/engines_gates.h"
#include "engines/engines_map_internal.h"
#include "ipc/ipc.h"
#include "ipc/ipc_tool.h"
#include "sgate/sgate.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

// A new netlist of h with inputs a and b and output y, in pins.
CDB_SGATE_NETLIST* netlist_with_pins(CDB_SGATE_HIERARCHY& h, CDB_SGATE_IO* (&pins)[3]) {
    h.set_netlist(new CDB_SGATE_NETLIST);
    CDB_SGATE_NETLIST* nl = h.get_netlist();
    const char* names[] = {"a", "b", "y"};
    for (uint32_t i = 0; i < 3; ++i) {
        pins[i] = new CDB_SGATE_IO(i, i < 2 ? CDB_IO_INPUT : CDB_IO_OUTPUT);
        pins[i]->set_string_name(names[i]);
        nl->add_node(pins[i]);
    }
    return nl;
}

// y = a AND b, the gate named "g".
struct AND_LOGIC {
    CDB_SGATE_HIERARCHY h;
    AND_LOGIC() {
        CDB_SGATE_IO* pins[3];
        CDB_SGATE_NETLIST* nl = netlist_with_pins(h, pins);
        auto* g = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 2);
        g->set_string_name("g");
        nl->add_node(g);
        engines::connect(g->get_iterm(0), engines::SIG{pins[0]->get_oterm(0), false, false});
        engines::connect(g->get_iterm(1), engines::SIG{pins[1]->get_oterm(0), false, false});
        pins[2]->get_iterm(0)->change_fanin(g->get_oterm(0));
    }
};

// A folder holding a stand-in "berkeley-abc" (a shell script) on PATH while
// the object lives: first on it, or all of it when the script is to be the
// only program found; log is a file the script may write.
struct STAND_IN_ABC {
    fs::path dir;
    fs::path log;
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    explicit STAND_IN_ABC(const std::string& kind)
        : dir(fs::temp_directory_path() / ("engines_" + kind + "_abc_" + std::to_string(::getpid()))),
          log(dir / "log") {
        fs::create_directories(dir);
    }
    void install(const std::string& script, bool alone_on_path) {
        const fs::path program = dir / "berkeley-abc";
        std::ofstream(program) << script;
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", alone_on_path ? dir.c_str() : (dir.string() + ":" + saved_path).c_str(), 1);
    }
    ~STAND_IN_ABC() {
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string logged() const {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The line of a stand-in ABC's loop that takes a request sent as a file to
// run ("source FILE") as the line that file holds (the shell's own read: a
// stand-in may be alone on PATH).
const char* const SOURCED_LINE =
    "  case \"$line\" in 'source '*) IFS= read -r line < \"${line#source }\" || :;; esac\n";

// An ABC that prints a line and dies of a segmentation fault, unless it
// runs the lighter script and light_works.
std::string crashing_abc(const std::string& real, bool light_works) {
    return "#!/bin/sh\n" +
           (light_works ? "case \"$2\" in *mapped_light*) exec " + real + " \"$@\";; esac\n" : std::string()) +
           "echo \"reading the logic\"\nkill -SEGV $$\n";
}

// An ABC that, kept running, records every request line in log, measures
// the logic at `ands` AND nodes (`table_ands` when rebuilt from its truth
// tables), answers each mapping with the next of `mappings` ("luts:levels")
// writes an empty file where "&w" is asked to write an AIG, and writes
// the AND of the logic's two inputs as the mapping, marked
// "# mapping N" for the Nth it writes (the reference's is 0); with
// xor_percent 0 or more, "&ps -m" answers that share of XOR nodes and
// mux_percent of multiplexers.
std::string recording_abc(const fs::path& log, long ands, long table_ands, const std::string& mappings,
                          int xor_percent = -1, long rebalanced_ands = -1, int mux_percent = 0) {
    if (rebalanced_ands < 0) rebalanced_ands = ands;
    std::ostringstream script;
    script << "#!/bin/sh\n"
           << "set -- " << mappings << "\n"
           << "while IFS= read -r line; do\n"
           << SOURCED_LINE
           << "  case \"$line\" in 'echo \"'*) word=${line#echo \\\"}; echo \"${word%\\\"} \"; continue;; esac\n"
              "  printf '%s\\n' \"$line\" >> " << log << "\n";
    if (xor_percent >= 0)
        script << "  case \"$line\" in *'&ps -m'*) echo 'XOR/MUX stats:  xor = 5  " << xor_percent
               << ".00 %   mux = 7  " << mux_percent
               << ".00 %';; esac\n";
    script << ""
              "  case \"$line\" in *'read_blif '*) in=${line#*read_blif }; in=${in%%;*};; esac\n"
              "  case \"$line\" in *'&sopb'*) echo 'and = " << ands << "'; echo 'and = " << rebalanced_ands
           << "';; esac\n"
              "  case \"$line\" in *'&ps -m; &get -n; &ttopt'*) echo 'and = " << ands << "';; esac\n"
              "  case \"$line\" in *'&ttopt'*) echo 'and = " << table_ands << "';; esac\n"
              "  case \"$line\" in *'&w '*) w=${line#*&w }; : > \"${w%%;*}\";; esac\n"
              "  case \"$line\" in *'&if '*) echo \"Mapping (K=6) :  lut = ${1%:*}  edge = 9  lev = ${1#*:}\"; shift;; esac\n"
              "  case \"$line\" in *'write_bench '*) out=${line#*write_bench }; ins=$(sed -n 's/^.inputs //p' \"$in\");\n"
              "    printf '# mapping %s\\n%s = LUT 0x8 ( %s, %s )\\n' \"${n:-0}\" \"$(sed -n 's/^.outputs //p' \"$in\")\" \\\n"
              "      \"${ins% *}\" \"${ins#* }\" > \"${out%%;*}\"; n=$((${n:-0} + 1));; esac\n"
              "done\n";
    return script.str();
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

}  // namespace

// The logic's depth-oriented cut mapping is the reference: rounds go on
// until two in a row (one from the fifth round on) map to no fewer LUTs
// than the best so far at no more than its depth or one maps to more, every mapping is written and the best (the reference's
// when no round beats it) is the result, and larger logic gets fewer
// rounds, unless each round cuts the count by a tenth (the first by a
// quarter of the reference's). The first round reads the logic again, each later one the last
// round's LUTs as covers. The rounds start from the logic rebuilt from its
// truth tables (all its outputs over all its inputs) only when that leaves
// fewer AND nodes.
TEST(EnginesAbcScript, RoundsStopWhenTheCountStopsFallingAndStayWithinTheReferenceDepth) {
    struct CASE {
        const char* what;
        long ands, table_ands;
        const char* mappings;  // the reference's, then the rounds'
        size_t rounds_run;
        int kept;  // the mapping kept: 0 the reference's, else the round's
        bool from_tables;
    } cases[] = {
        {"the count falls, then stays", 100, 100, "60:4 50:4 40:4 40:4 40:4 30:4", 4, 2, false},
        {"one round ties the best, the next beats it", 100, 100, "60:4 50:4 50:4 40:4 40:4 40:4 30:4", 5, 3, false},
        {"a late round ties the best", 100, 100, "60:4 50:4 45:4 42:4 40:4 40:4 30:4", 5, 4, false},
        {"a round maps to more LUTs than the best", 100, 100, "60:4 50:4 55:4 40:4 30:4", 2, 1, false},
        {"rounds deeper than the reference", 100, 100, "60:4 50:4 40:5 45:5 30:4", 3, 1, false},
        {"no round beats the reference", 100, 100, "30:4 30:4 20:5 10:4", 2, 0, false},
        {"the first round maps to more LUTs than the reference", 100, 100, "30:4 40:4 20:4", 1, 0, false},
        {"falling all the way, on small logic", 100, 100, "10:3 9:3 8:3 7:3 6:3 5:3 4:3 3:3 2:3 1:3", 8, 8, false},
        {"falling slowly, on larger logic", 2500, 2500, "100:3 95:3 90:3 86:3", 2, 2, false},
        {"falling fast, on larger logic: rounds past the budget", 2500, 2500, "100:3 70:3 55:3 45:3 43:3 40:3", 4, 4,
         false},
        {"the truth tables leave fewer nodes", 100, 99, "60:4 50:4 40:4 40:4 40:4", 4, 2, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        AND_LOGIC logic;
        STAND_IN_ABC abc("recording");
        abc.install(recording_abc(abc.log, c.ands, c.table_ands, c.mappings), false);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 60;  // a request the stand-in never ends fails the case, not the run
        options.keep_files_in = (abc.dir / "kept").string();
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(logic.h, options, &r);
        ASSERT_NE(atoms, nullptr) << r.error;
        EXPECT_EQ(r.luts, 1u);
        EXPECT_EQ(count_of(file_text(abc.dir / "kept" / "mapped.bench"), "# mapping " + std::to_string(c.kept) + "\n"),
                  1u);
        std::vector<std::string> requests;
        std::istringstream logged(abc.logged());
        for (std::string line; std::getline(logged, line);) requests.push_back(line);
        // The rebalancing is measured in a request of its own unless the
        // tables leave fewer nodes.
        const size_t measures = c.from_tables ? 1 : 2;
        ASSERT_EQ(requests.size(), measures + c.rounds_run + 1) << "the measure, the reference, the rounds:\n"
                                                                << abc.logged();
        std::string all;
        for (const std::string& line : requests) all += line + "\n";
        const std::string reference_levels = std::string(c.mappings).substr(std::string(c.mappings).find(':') + 1, 1);
        EXPECT_EQ(count_of(all, "&if -K 6;"), 1u) << all;
        EXPECT_EQ(count_of(all, "&if -K 6 -D " + reference_levels + ";"), c.rounds_run) << all;
        EXPECT_EQ(count_of(all, "write_bench "), c.rounds_run + 1) << all;
        EXPECT_EQ(count_of(requests[measures + 1], "/logic.blif; strash; &get -n; "), 1u) << requests[measures + 1];
        EXPECT_EQ(count_of(all, "/round_covers.blif; strash; &get -n; "), c.rounds_run - 1) << all;
        EXPECT_EQ(count_of(requests[0], "&get -n; &ttopt -I 2 -O 1; &ps;"), 1u) << "measured: " << requests[0];
        EXPECT_EQ(count_of(all, "&sopb"), c.from_tables ? 0u : 1u) << all;
        EXPECT_EQ(count_of(all, "&ttopt"), c.from_tables ? 2u : 1u) << all;
    }
}

// Small logic with few XOR nodes is also mapped for depth from its
// rebalanced logic: when that is at least two levels shallower than the
// logic as written, it is the reference, its depth and two levels bound
// the rounds, and the rounds start from the rebalanced logic. Logic rich in
// XORs is not rebalanced for it (nor measured rebalanced at all), nor logic
// that the rebalancing grows.
TEST(EnginesAbcScript, ControlLogicIsBoundByItsRebalancedDepth) {
    struct CASE {
        const char* what;
        int xor_percent;
        long rebalanced_ands;  // against 100 as written
        const char* mappings;  // as written, rebalanced (when asked), then the rounds'
        bool rebalanced_asked;
        const char* bound;  // in the rounds
        bool from_rebalanced;
        int kept;  // the mapping kept, counted as they are written
    } cases[] = {
        {"shallower rebalanced", 10, 100, "60:10 70:4 50:6 45:6 45:6 45:6", true, "-D 6;", true, 3},
        {"rebalanced saves a level", 10, 90, "60:10 70:9 50:10 50:10 50:10", true, "-D 10;", false, 2},
        {"rich in XORs", 50, 100, "60:10 50:10 50:10 50:10", false, "-D 10;", false, 1},
        {"rebalancing grows the logic", 10, 101, "60:10 50:10 50:10 50:10", false, "-D 10;", false, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        AND_LOGIC logic;
        STAND_IN_ABC abc("rebalanced");
        abc.install(recording_abc(abc.log, 100, 100, c.mappings, c.xor_percent, c.rebalanced_ands), false);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 60;
        options.keep_files_in = (abc.dir / "kept").string();
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(logic.h, options, &r);
        ASSERT_NE(atoms, nullptr) << r.error;
        EXPECT_EQ(count_of(file_text(abc.dir / "kept" / "mapped.bench"), "# mapping " + std::to_string(c.kept) + "\n"),
                  1u);
        std::vector<std::string> requests;
        std::istringstream logged(abc.logged());
        for (std::string line; std::getline(logged, line);) requests.push_back(line);
        // The measure (the tables, then the rebalancing unless rich in
        // XORs), the reference, the rebalanced one when asked for.
        const size_t measures = c.xor_percent < 30 ? 2 : 1;
        const size_t first_round = measures + 1 + (c.rebalanced_asked ? 1 : 0);
        ASSERT_GE(requests.size(), first_round + 1) << abc.logged();
        EXPECT_EQ(count_of(requests[1], "&sopb; &dsdb; &ps;"), measures == 2 ? 1u : 0u) << requests[1];
        // The measure writes the rebalanced logic; the rebalanced reference
        // and rounds that start from it read it back, never rebalance again.
        EXPECT_EQ(count_of(requests[1], "&sopb; &dsdb; &ps; &w "), measures == 2 ? 1u : 0u) << requests[1];
        EXPECT_EQ(count_of(requests[measures + 1], "/rebalanced.aig; &if -K 6; &ps;"), c.rebalanced_asked ? 1u : 0u)
            << requests[measures + 1];
        for (size_t i = first_round; i < requests.size(); ++i) EXPECT_EQ(count_of(requests[i], c.bound), 1u) << requests[i];
        EXPECT_EQ(count_of(requests[first_round], "&r "), c.from_rebalanced ? 1u : 0u) << requests[first_round];
        std::string all;
        for (const std::string& line : requests) all += line + "\n";
        EXPECT_EQ(count_of(all, "&sopb"), measures == 2 ? 1u : 0u) << all;
    }
}

// Every round computes choices from the resynthesized logic; logic of
// plain AND nodes (no XORs, no multiplexers) computes them by rewriting.
TEST(EnginesAbcScript, RoundsResynthesizeExceptOnPlainAndLogicWhichIsRewritten) {
    struct CASE {
        const char* what;
        int xor_percent, mux_percent;
        bool resynthesized;
    } cases[] = {
        {"plain AND nodes", 0, 0, false},
        {"multiplexers", 0, 40, true},
        {"XORs", 10, 0, true},
        {"not measured", -1, 0, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        AND_LOGIC logic;
        STAND_IN_ABC abc("choices");
        // The rebalancing grows the logic: no rebalanced reference is asked for.
        abc.install(recording_abc(abc.log, 100, 100, "60:4 50:4 40:4 30:4 30:4 30:4", c.xor_percent, 101, c.mux_percent),
                    false);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 60;
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(logic.h, options, &r);
        ASSERT_NE(atoms, nullptr) << r.error;
        std::vector<std::string> requests;
        std::istringstream logged(abc.logged());
        for (std::string line; std::getline(logged, line);) requests.push_back(line);
        ASSERT_EQ(requests.size(), 3u + 5u) << "the measure (two requests), the reference, the rounds:\n"
                                            << abc.logged();
        for (size_t round = 0; round < 5; ++round) {
            const char* choices = c.resynthesized ? "&st; &synch2 -f; &if " : "&st; &dch -f; &if ";
            EXPECT_EQ(count_of(requests[3 + round], choices), 1u) << "round " << round << ": " << requests[3 + round];
        }
    }
}

// On larger logic whose rebalancing is measured, the reference mapping is
// asked of a second ABC process, sent before the rebalancing is asked of
// the first; on logic of plain AND nodes so are the first round's choices
// from the logic as written: when the rounds start there, they go on in
// the second process (the first round only maps), else in the first.
// Other logic has the second process map the rebalanced logic's reference
// while the first computes the first round's choices from the rebalanced
// start: when that reference makes it the start, the rounds go on in the
// first process (the first round only maps), else in the second, from the
// logic as written. Should the second process fail on the rebalanced
// logic's reference, the first maps it after the choices it was sent, and
// the rounds go on there. Smaller logic asks all of one process.
TEST(EnginesAbcScript, TheReferenceOfLargerLogicIsMappedBesideTheRebalancing) {
    enum PROCESS { FIRST, SECOND };
    struct CASE {
        const char* what;
        long ands, rebalanced_ands;
        int mux_percent;
        const char* mappings;  // each process's answers, in its own order
        bool beside;
        PROCESS rebalanced_reference, rounds;
        bool choices_ahead;  // the first round only maps
        const char* bound;
        bool from_rebalanced;
        bool second_fails = false;  // the second process ends on the rebalanced logic's reference
    } cases[] = {
        {"larger logic of plain AND nodes", 5000, 5000, 0, "60:7 50:7 50:7 50:7", true, FIRST, SECOND, true, "-D 7;",
         false},
        {"larger logic of plain AND nodes that starts rebalanced", 5000, 2000, 0, "60:7 50:7 50:7 50:7", true, FIRST,
         FIRST, false, "-D 7;", true},
        {"larger logic with multiplexers, as deep rebalanced", 5000, 5000, 40, "60:7 50:7 50:7 50:7", true, SECOND,
         SECOND, false, "-D 7;", false},
        {"larger logic with multiplexers, shallower rebalanced", 5000, 5000, 40, "60:10 50:4 40:6 40:6 40:6", true,
         SECOND, FIRST, true, "-D 6;", true},
        {"larger logic with multiplexers that starts rebalanced", 5000, 2000, 40, "60:7 50:7 50:7 50:7", true, SECOND,
         FIRST, true, "-D 7;", true},
        {"smaller logic", 3000, 3000, 0, "60:7 50:7 50:7 50:7", false, FIRST, FIRST, false, "-D 7;", false},
        {"larger logic with multiplexers, the second process failing on the rebalanced reference", 5000, 5000, 40,
         "60:7 50:7 50:7 50:7", true, SECOND, FIRST, false, "-D 7;", false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        AND_LOGIC logic;
        STAND_IN_ABC abc("beside");
        // Each request is logged with the number of the process that got it.
        std::string script = recording_abc(abc.log, c.ands, c.ands, c.mappings, 0, c.rebalanced_ands, c.mux_percent);
        const std::string logged_line = "printf '%s\\n' \"$line\"";
        ASSERT_NE(script.find(logged_line), std::string::npos);
        const size_t logged_at = script.find(logged_line);
        if (c.second_fails)
            script.insert(script.find('\n', logged_at) + 1,
                          "  case \"$line\" in *'&sopb'*) first=1;; esac\n"
                          "  case \"$line\" in *'/rebalanced.aig; &if '*) [ -n \"$first\" ] || exit 1;; esac\n");
        script.replace(logged_at, logged_line.size(), "printf '%s %s\\n' $$ \"$line\"");
        abc.install(script, false);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 60;
        ENGINES_MAP_RESULT r;
        ASSERT_NE(engines_map_to_atoms(logic.h, options, &r), nullptr) << r.error;
        const std::string choices = c.mux_percent == 0 ? "&st; &dch -f;" : "&st; &synch2 -f;";
        const std::string bound = std::string("&if -K 6 ") + c.bound;
        const std::string rebalanced_reference = "/rebalanced.aig; &if -K 6; &ps;";
        std::map<std::string, std::string> first;  // the first request holding each part
        std::istringstream logged(abc.logged());
        for (std::string line; std::getline(logged, line);)
            for (const std::string& part : {std::string("&sopb"), std::string("&ps -m; &if -K 6;"), choices, bound,
                                            rebalanced_reference})
                if (line.find(part) != std::string::npos && !first.count(part)) first[part] = line;
        ASSERT_EQ(first.size(), 5u) << abc.logged();
        auto process = [&](const std::string& part) { return first[part].substr(0, first[part].find(' ')); };
        EXPECT_EQ(process("&ps -m; &if -K 6;") != process("&sopb"), c.beside) << abc.logged();
        auto of = [&](PROCESS p) { return process(p == FIRST ? "&sopb" : "&ps -m; &if -K 6;"); };
        EXPECT_EQ(process(rebalanced_reference), of(c.rebalanced_reference)) << abc.logged();
        EXPECT_EQ(process(bound), of(c.rounds)) << abc.logged();
        // The first process maps the rebalanced reference again where the
        // second failed on it.
        std::map<std::string, size_t> rebalanced_references;
        std::istringstream requests(abc.logged());
        for (std::string line; std::getline(requests, line);)
            if (line.find(rebalanced_reference) != std::string::npos) ++rebalanced_references[line.substr(0, line.find(' '))];
        EXPECT_EQ(rebalanced_references[of(FIRST)], c.second_fails || c.rebalanced_reference == FIRST ? 1u : 0u)
            << abc.logged();
        // The first round only maps where its choices were computed ahead,
        // in the process the rounds go on in.
        EXPECT_EQ(first[bound].find("&st; ") == std::string::npos, c.choices_ahead) << abc.logged();
        if (c.choices_ahead) {
            EXPECT_EQ(process(choices), of(c.rounds)) << abc.logged();
        }
        const std::string& first_round = c.choices_ahead ? first[choices] : first[bound];
        EXPECT_EQ(first_round.find("/rebalanced.aig") != std::string::npos, c.from_rebalanced) << abc.logged();
    }
}

// Each request reaches ABC as a file of its own that ABC is asked to run,
// holding the request's commands on one line. A command that fails in it
// ends the request as it would on ABC's input: the rest of the line is
// dropped and the mapping goes on without that answer; the line in which
// ABC says it stopped running the file is no error of the mapping's.
TEST(EnginesAbcScript, RequestsAreFilesAbcRunsAndAFailedCommandEndsOnlyItsRequest) {
    AND_LOGIC logic;
    STAND_IN_ABC abc("sourced");
    const fs::path sent = abc.dir / "sent";
    std::string script = recording_abc(abc.log, 100, 100, "60:4 50:4 40:4 40:4 40:4");
    // Every line as it arrives is kept in sent.
    const std::string resolve = SOURCED_LINE;
    ASSERT_NE(script.find(resolve), std::string::npos);
    script.insert(script.find(resolve), "  printf '%s\\n' \"$line\" >> " + sent.string() + "\n");
    // The truth tables' command fails, with ABC's words for a file it stopped running.
    const std::string tables = "*'&ttopt'*) echo 'and = 100';;";
    ASSERT_NE(script.find(tables), std::string::npos);
    script.replace(script.find(tables), tables.size(),
                   "*'&ttopt'*) echo \"** cmd error: aborting 'source ${lastsent#source }'\" >&2;;");
    script.insert(script.find(resolve), "  lastsent=$line\n");
    abc.install(script, false);
    ENGINES_MAP_OPTIONS options;
    options.time_limit_seconds = 60;
    options.keep_files_in = (abc.dir / "kept").string();
    ENGINES_MAP_RESULT r;
    ASSERT_NE(engines_map_to_atoms(logic.h, options, &r), nullptr) << r.error;
    // The measure (the tables' answer missing, then the rebalancing), the
    // reference and four rounds, the best of them the second.
    std::istringstream logged(abc.logged());
    std::vector<std::string> requests;
    for (std::string line; std::getline(logged, line);) requests.push_back(line);
    ASSERT_EQ(requests.size(), 2u + 1u + 4u) << abc.logged();
    EXPECT_EQ(count_of(requests[0], "&ttopt"), 1u) << requests[0];
    EXPECT_EQ(count_of(file_text(abc.dir / "kept" / "mapped.bench"), "# mapping 2\n"), 1u);
    std::set<std::string> files;
    std::istringstream lines(file_text(sent));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("echo \"", 0) == 0) continue;
        EXPECT_EQ(line.rfind("source /", 0), 0u) << line;
        files.insert(line);
    }
    EXPECT_EQ(files.size(), requests.size()) << file_text(sent);
}

// ABC started ahead of the flow's first mapping is taken over by it, not
// started again; a later mapping starts its own.
TEST(EnginesAbcScript, TheFirstMappingTakesOverTheAbcStartedAhead) {
    STAND_IN_ABC abc("ahead");
    const fs::path starts = abc.dir / "starts";
    std::string script = recording_abc(abc.log, 100, 100, "60:4 50:4 50:4 50:4");
    script.insert(script.find('\n') + 1, "echo started >> " + starts.string() + "\n");
    abc.install(script, false);
    auto started = [&] { return count_of(file_text(starts), "started\n"); };
    engines_prestart_abc();
    engines_prestart_abc();  // started ahead already: nothing more
    for (int i = 0; i < 1000 && started() == 0; ++i) ::usleep(10000);
    EXPECT_EQ(started(), 1u);
    ENGINES_MAP_OPTIONS options;
    options.time_limit_seconds = 60;
    for (size_t mapping = 1; mapping <= 2; ++mapping) {
        AND_LOGIC logic;
        ENGINES_MAP_RESULT r;
        ASSERT_NE(engines_map_to_atoms(logic.h, options, &r), nullptr) << r.error;
        EXPECT_EQ(started(), mapping) << "mapping " << mapping;
    }
}

namespace {

// Starts the stand-in ABC found on PATH as torvane_syn's launcher does (on a
// socket and two pipes, sent the warm-up at once) and offers it to the
// mapping's session.
void start_abc_as_the_launcher_does() {
    std::string program = ipc_find_program("berkeley-abc");
    std::vector<char*> argv = {program.data(), const_cast<char*>("-s"), nullptr};
    int in[2], out[2], err[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    IPC_SPAWN spawn;
    spawn.program = program.c_str();
    spawn.argv = argv.data();
    spawn.envp = environ;
    spawn.in = in[1];
    spawn.out = out[1];
    spawn.err = err[1];
    int pid = -1;
    ASSERT_EQ(ipc_spawn(spawn, &pid), 0);
    for (int fd : {in[1], out[1], err[1]}) ::close(fd);
    const std::string warm_up = ENGINES_ABC_REQUEST(ENGINES_ABC_WARM_UP);
    ASSERT_EQ(::write(in[0], warm_up.data(), warm_up.size()), static_cast<ssize_t>(warm_up.size()));
    ipc_tool_offer_started(IPC_TOOL_ABC, program, {}, pid, in[0], out[0], err[0]);
}

}  // namespace

// The ABC started ahead is asked to warm up at once (by the flow, or by the
// launcher that started it); the mapping that takes it over reads that
// answer before its own first request, so that the warm-up's output (here
// made to look like a count and a mapping) never stands for the logic's:
// the mapping asks the same requests as one in an ABC of its own, which is
// not asked to warm up. An ABC the launcher started is taken over, not
// started again, and not asked to warm up twice.
TEST(EnginesAbcScript, TheAbcStartedAheadWarmsUpAndItsAnswerIsNoRequestsOfTheMapping) {
    for (bool by_launcher : {false, true}) {
        SCOPED_TRACE(by_launcher ? "started by the launcher" : "started by the flow");
        STAND_IN_ABC abc("warm");
        const fs::path starts = abc.dir / "starts";
        std::string script = recording_abc(abc.log, 100, 100, "60:4 50:4 50:4 50:4 60:4 50:4 50:4 50:4");
        const size_t logged_line = script.find("printf '%s\\n' \"$line\"");
        ASSERT_NE(logged_line, std::string::npos);
        script.insert(script.find('\n', logged_line) + 1,
                      "  case \"$line\" in *read_truth*) echo 'and = 99999'; "
                      "echo 'Mapping (K=6) :  lut = 1  edge = 1  lev = 1';; esac\n");
        script.insert(script.find('\n') + 1, "echo started >> " + starts.string() + "\n");
        abc.install(script, false);
        // The requests of each process, the scratch folders' names left out.
        auto requests = [&] {
            std::vector<std::string> lines;
            std::istringstream logged(abc.logged());
            for (std::string line; std::getline(logged, line);)
                lines.push_back(std::regex_replace(line, std::regex("/[^ ;]*/"), "/"));
            return lines;
        };
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 60;
        ENGINES_MAP_RESULT ahead_result, own_result;
        if (by_launcher) start_abc_as_the_launcher_does();
        engines_prestart_abc();
        {
            AND_LOGIC logic;
            ASSERT_NE(engines_map_to_atoms(logic.h, options, &ahead_result), nullptr) << ahead_result.error;
        }
        EXPECT_EQ(count_of(file_text(starts), "started\n"), 1u);
        const std::vector<std::string> ahead = requests();
        fs::remove(abc.log);
        {
            AND_LOGIC logic;
            ASSERT_NE(engines_map_to_atoms(logic.h, options, &own_result), nullptr) << own_result.error;
        }
        const std::vector<std::string> own = requests();
        ASSERT_FALSE(ahead.empty());
        EXPECT_EQ(ahead.front(), "read_truth e8; strash");
        EXPECT_EQ(std::vector<std::string>(ahead.begin() + 1, ahead.end()), own);
        EXPECT_EQ(ahead_result.luts, own_result.luts);
        EXPECT_EQ(ahead_result.depth, own_result.depth);
    }
}

// A proof is asked of the checker of AND graphs on its newer solver first,
// and only its proof is taken; any other answer asks the default solver,
// and only an open answer of that one (it gave up) asks the network
// checker, whose answer stands.
TEST(EnginesAbcScript, OnlyAProofIsTakenOfTheNewerSolverAndAnOpenProofIsAskedAgain) {
    struct CASE {
        const char* newer_answer;
        const char* graph_answer;
        const char* network_answer;
        bool graph_asked, network_asked, proved;
    } cases[] = {
        {"Networks are equivalent.  Time = 0.01 sec", "", "", false, false, true},
        {"Networks are UNDECIDED.", "Networks are equivalent.  Time = 0.01 sec", "", true, false, true},
        {"Networks are NOT EQUIVALENT. Output 0 differs.", "Networks are equivalent.", "", true, false, true},
        {"Networks are NOT EQUIVALENT. Output 0 differs.", "Networks are NOT EQUIVALENT. Output 0 differs.", "",
         true, false, false},
        {"Networks are UNDECIDED.", "Networks are UNDECIDED.", "Networks are equivalent.", true, true, true},
        {"Networks are UNDECIDED.", "Networks are UNDECIDED.", "Networks are NOT EQUIVALENT.", true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.newer_answer) + " / " + c.graph_answer + " / " + c.network_answer);
        STAND_IN_ABC abc("proof");
        abc.install(std::string("#!/bin/sh\nwhile IFS= read -r line; do\n") + SOURCED_LINE +
                    "  case \"$line\" in 'echo \"'*) word=${line#echo \\\"}; echo \"${word%\\\"} \"; continue;; esac\n"
                    "  printf '%s\\n' \"$line\" >> " + abc.log.string() + "\n"
                    "  case \"$line\" in *'&cec -x '*) echo '" + c.newer_answer + "';; *'&cec '*) echo '" +
                        c.graph_answer + "';; 'cec '*) echo '" + c.network_answer + "';; esac\n"
                    "done\n",
                    false);
        EXPECT_EQ(engines::abc_proves_equal("a.blif", "b.blif", abc.dir.string(), 60), c.proved);
        const std::string asked = abc.logged();
        EXPECT_EQ(count_of(asked, "&cec -x "), 1u) << asked;
        EXPECT_EQ(count_of(asked, "&cec "), c.graph_asked ? 2u : 1u) << asked;
        EXPECT_EQ(count_of(asked, "\ncec a.blif b.blif"), c.network_asked ? 1u : 0u) << asked;
    }
}

// The proof itself, on real logic: an XOR written as sums of products two
// ways is proved equal; an OR in its place is not.
TEST(EnginesAbcScript, ProofsTellEqualLogicFromUnequal) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    const fs::path dir = fs::temp_directory_path() / ("engines_proof_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string header = ".model m\n.inputs a b\n.outputs y\n";
    std::ofstream(dir / "xor.blif") << header << ".names a b y\n01 1\n10 1\n.end\n";
    std::ofstream(dir / "xor_off.blif") << header << ".names a b y\n00 0\n11 0\n.end\n";
    std::ofstream(dir / "or.blif") << header << ".names a b y\n1- 1\n-1 1\n.end\n";
    EXPECT_TRUE(engines::abc_proves_equal((dir / "xor.blif").string(), (dir / "xor_off.blif").string(), dir.string(), 60));
    EXPECT_FALSE(engines::abc_proves_equal((dir / "xor.blif").string(), (dir / "or.blif").string(), dir.string(), 60));
    fs::remove_all(dir);
}

TEST(EnginesAbcScript, ACrashRetriesALighterScriptThenNamesTheLogicAndAbcsLastLines) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    const std::string real = ipc_find_program("berkeley-abc");
    struct CASE {
        bool light_works;
        bool maps;
    } cases[] = {{true, true}, {false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.light_works ? "the lighter script works" : "every script crashes");
        AND_LOGIC logic;
        STAND_IN_ABC abc("crashing");
        abc.install(crashing_abc(real, c.light_works), true);
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(logic.h, {}, &r);
        EXPECT_EQ(atoms != nullptr, c.maps) << r.error;
        if (c.maps) {
            EXPECT_EQ(r.luts, 1u);
            continue;
        }
        for (const char* part : {"berkeley-abc failed to map the logic to LUTs (1 output, the deepest 2 levels, "
                                 "driven by node \"g\"): it ended with signal 11",
                                 "its last lines: reading the logic", "; a lighter script failed too: it ended"})
            EXPECT_NE(r.error.find(part), std::string::npos) << part << "\n" << r.error;
    }
}

namespace {

// An ABC that measures the logic as large (9000 AND nodes, 3000 after the
// rebalancing: three passes), passes the lighter script to the real one,
// records in log every script it is given, and runs the large script as
// body says ($large is the script, $real the real program). Started
// without a script (-c) it is the session that measures the logic: it
// answers each request's end word.
std::string large_logic_abc(const fs::path& log, const std::string& real, const std::string& body) {
    return "#!/bin/sh\nreal=" + real + "\nif [ \"$1\" != -c ]; then\n" +
           "  while IFS= read -r line; do\n" + SOURCED_LINE +
           "    case \"$line\" in 'echo \"'*) word=${line#echo \\\"}; echo \"${word%\\\"} \"; continue;; esac\n"
           "    case \"$line\" in *'&ps'*) echo 'and = 9000'; echo 'and = 3000';; esac\n"
           "  done\n  exit 0\nfi\n" +
           "large=\"$2\"\necho \"$2\" >> " + log.string() +
           "\ncase \"$2\" in\n  *mapped_light*) exec \"$real\" \"$@\";;\nesac\n" + body + "\n";
}

}  // namespace

// The large script writes each pass's mapping: when it dies after the
// first, that mapping is kept and no lighter script runs; when it passes
// the run's time limit, the mapping stops there, lighter script or not.
TEST(EnginesAbcScript, LargeLogicKeepsFinishedPassesAndTheTimeLimitStillStopsIt) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    const std::string real = ipc_find_program("berkeley-abc");
    struct CASE {
        const char* what;
        const char* body;
        bool maps;
        const char* error;
    } cases[] = {
        {"it dies after its first pass",
         "\"$real\" -c \"${large%%_pass0.blif*}_pass0.blif\" >/dev/null; echo 'pass two'; kill -SEGV $$", true, ""},
        {"it runs past the time limit", "exec /bin/sleep 30", false,
         "berkeley-abc did not finish mapping the logic to LUTs within the time limit"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        AND_LOGIC logic;
        STAND_IN_ABC abc("large");
        abc.install(large_logic_abc(abc.log, real, c.body), true);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 2;
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(logic.h, options, &r);
        ASSERT_EQ(atoms != nullptr, c.maps) << r.error;
        if (c.maps) {
            EXPECT_EQ(r.luts, 1u);
        }
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        const std::string scripts = abc.logged();
        EXPECT_NE(scripts.find("_pass1.blif"), std::string::npos) << "three passes were asked for:\n" << scripts;
        EXPECT_EQ(scripts.find("mapped_light"), std::string::npos) << scripts;
    }
}

namespace {

// The value of every output of a mapped netlist for one assignment of its
// inputs (bit i of `inputs` for the i-th name of `names`).
std::map<std::string, bool> outputs_of(const engines::BLIF_NETLIST& n, const std::vector<std::string>& names,
                                       unsigned inputs) {
    std::map<std::string, bool> value;
    for (size_t i = 0; i < names.size(); ++i) value[names[i]] = (inputs >> i) & 1;
    for (size_t pass = 0; pass <= n.luts.size(); ++pass)  // LUTs may come before the LUTs they read
        for (const engines::BLIF_LUT& l : n.luts) {
            unsigned row = 0;
            bool known = true;
            for (size_t k = 0; k < l.inputs.size() && known; ++k) {
                auto it = value.find(l.inputs[k]);
                known = it != value.end();
                if (known && it->second) row |= 1u << k;
            }
            if (!known) continue;
            value[l.output] = (l.mask >> row) & 1;
        }
    return value;
}

// y = a XOR b XOR a XOR b ... through `gates` two-input XOR gates: logic
// written as arithmetic is (a third or more of its covers XORs).
struct XOR_CHAIN {
    CDB_SGATE_HIERARCHY h;
    explicit XOR_CHAIN(int gates) {
        CDB_SGATE_IO* pins[3];
        CDB_SGATE_NETLIST* nl = netlist_with_pins(h, pins);
        CDB_SGATE_OTERM* last = pins[0]->get_oterm(0);
        for (int g = 0; g < gates; ++g) {
            auto* x = new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 2);
            std::string name = "x";
            name += std::to_string(g);
            x->set_string_name(name);
            nl->add_node(x);
            engines::connect(x->get_iterm(0), engines::SIG{last, false, false});
            engines::connect(x->get_iterm(1), engines::SIG{pins[1 - g % 2]->get_oterm(0), false, false});
            last = x->get_oterm(0);
        }
        pins[2]->get_iterm(0)->change_fanin(last);
    }
};

// An ABC that records every request and script in log. Kept running, it
// measures the logic at `ands` AND nodes as written and `rebalanced` after
// the rebalancing (only the first when asked for no rebalancing), copies
// the logic it read wherever the session writes its logic ("&w"), and answers the
// depth-oriented mappings (an "&if -K 6;" each) with `levels` in turn and
// "&ps -m" with `xor_percent`; with `levels` empty it maps nothing. Given a
// script, it writes the logic the script reads (BLIF text, whatever the
// file's name) as every mapping it writes.
std::string depth_measuring_abc(const fs::path& log, long ands, long rebalanced, const std::string& levels,
                                int xor_percent) {
    std::ostringstream script;
    script << "#!/bin/sh\n"
              "if [ \"$1\" = -c ]; then\n"
              "  echo \"$2\" >> " << log << "\n"
              "  in=${2#read_blif }; in=${in#&r }; in=${in%%;*}; rest=\"$2\"\n"
              "  while :; do case \"$rest\" in *'write_blif '*) rest=${rest#*write_blif }; cp \"$in\" \"${rest%%;*}\";; "
              "*) break;; esac; done\n"
              "  exit 0\n"
              "fi\n"
              "set -- " << levels << "\n"
              "while IFS= read -r line; do\n"
           << SOURCED_LINE
           << "  case \"$line\" in 'echo \"'*) word=${line#echo \\\"}; echo \"${word%\\\"} \"; continue;; esac\n"
              "  printf '%s\\n' \"$line\" >> " << log << "\n"
              "  case \"$line\" in *'read_blif '*) in=${line#*read_blif }; in=${in%%;*};; esac\n"
              "  case \"$line\" in *'&sopb'*) echo 'and = " << ands << "'; echo 'and = " << rebalanced << "';;\n"
              "    *'strash; &get -n; &ps'*) echo 'and = " << ands << "';; esac\n"
              "  case \"$line\" in *'&w '*) out=${line#*&w }; cp \"$in\" \"${out%%;*}\";; esac\n"
              "  rest=\"$line\"\n"
              "  while :; do case \"$rest\" in\n"
              "    *'&if -K 6; &ps;'*'&ps -m'*) [ $# -gt 0 ] && { echo \"Mapping (K=6) :  lut = 9  edge = 9  lev = $1\"; "
              "shift; }; echo 'XOR/MUX stats:  xor = 5  " << xor_percent << ".00 %   mux = 0  0.00 %'; "
              "rest=${rest#*&ps -m};;\n"
              "    *'&if -K 6; &ps;'*) [ $# -gt 0 ] && { echo \"Mapping (K=6) :  lut = 9  edge = 9  lev = $1\"; shift; }; "
              "rest=${rest#*&if -K 6; &ps;};;\n"
              "    *) break;; esac; done\n"
              "done\n";
    return script.str();
}

}  // namespace

// The rounds' mapping comes back as BENCH: read, it computes what the BLIF
// of the same mapping computes (truth tables in the same bit order, the
// constant and the passed-on input outputs included); a line it cannot
// read stops the mapping instead of losing a LUT.
TEST(EnginesAbcScript, BenchMappingReadsAsTheBlifOfTheSameMapping) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    const fs::path dir = fs::temp_directory_path() / ("engines_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
    std::ofstream(dir / "logic.blif") << ".model logic\n.inputs a b c d e f g\n.outputs o0 o1 o2 o3 o4 o5\n"
                                         ".names a b c d e f g o0\n1-1-1-1 1\n-1-1-1- 1\n0000000 1\n"
                                         ".names a b c n1\n100 1\n011 1\n.names n1 d e f g o1\n1---0 1\n01100 1\n"
                                         ".names c o2\n0 1\n.names g o3\n1 1\n.names o4\n1\n.names o5\n.end\n";
    const std::string real = ipc_find_program("berkeley-abc");
    const std::string script = "read_blif " + (dir / "logic.blif").string() +
                               "; strash; &get -n; &if -K 6; &put; write_bench " + (dir / "m.bench").string() +
                               "; write_blif " + (dir / "m.blif").string();
    ASSERT_EQ(std::system((real + " -c \"" + script + "\" >/dev/null").c_str()), 0);
    const engines::BLIF_NETLIST bench = engines::read_bench(file_text(dir / "m.bench"), 6);
    const engines::BLIF_NETLIST blif = engines::read_blif(file_text(dir / "m.blif"), 6);
    for (unsigned in = 0; in < (1u << names.size()); ++in) {
        auto want = outputs_of(blif, names, in), got = outputs_of(bench, names, in);
        for (const char* o : {"o0", "o1", "o2", "o3", "o4", "o5"}) {
            ASSERT_TRUE(want.count(o) && got.count(o)) << o;
            ASSERT_EQ(got[o], want[o]) << o << " at inputs " << in;
        }
    }
    fs::remove_all(dir);
    for (const char* bad : {"x = LUT 0xzz ( a, b )", "x = LUT 0x1f ( a, b )", "x = AND(a, b)", "x y = vdd",
                            "x = LUT 0x8 ( a, b, c, d, e, f, g )"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(engines::read_bench(std::string("INPUT(a)\n") + bad + "\n", 6), engines::MAP_ERROR);
    }
}

// ABC's answers are read as the regular expressions the readers are
// written after read them (std::regex, ECMAScript), on real answers and on
// the cases where a hand-written reader would most easily differ: blanks
// that run across lines, a line that ends between the counts, a word with
// no number after it, escapes that are not whole, numbers run together.
TEST(EnginesAbcScript, AnswersReadAsTheirRegularExpressionsReadThem) {
    const std::string esc = "\x1b";
    const std::vector<std::string> answers = {
        "",
        esc + "[1;37mlogic   " + esc + "[0m : i/o =     60/      3  " + esc + "[1;36mand =     257" + esc +
            "[0m  " + esc + "[1;35mlev =   54" + esc + "[0m\nXOR/MUX stats:  xor = 58  45.14 %   mux = 12  9.34 %\n",
        "Mapping (K=6)  :  lut =     64  edge =     306  lev =   11 (11.00)  mem = 0.00 MB\n"
        "Mapping (K=6)  :  lut =     41  edge =     188  lev =    9 (8.00)\n",
        "lut = 5 edge = 3\nlev = 2\nlut =\n 7 lev =\n\n 4 lut = 8 lev = x lev = 6",
        "lut = 5 lev = 1 lut = 6\rlev = 2 lut =9lev=3 lut =10 lev =11lut = 12 lev = 13",
        "and = 5 and =6 and = and =\n7 XOR/MUX and = 9\nXOR/MUX and = 10\nand =\r 11\r\nand = 12 and = 13",
        "xor = 5 x % xor = 5 1.5.2 % xor = 7 12.5% xor = 9 3%",
        "xor =5\n\n  6.25\n%  mux = 1  2.5  %",
        "mux = 3 4 x % mux = 3 4 %",
        esc + "[" + esc + "[12;?31m" + esc + "[;5" + esc + "[1;2" + " " + esc + "x " + esc + "[0;1;mA" + esc,
    };
    const std::regex and_count(R"(and =\s*(\d+))"), mapping(R"(lut =\s*(\d+).*?lev =\s*(\d+))"),
        escape("\x1b\\[[0-9;?]*[A-Za-z]");
    for (const std::string& a : answers) {
        SCOPED_TRACE(a);
        std::vector<long> counts;
        std::istringstream lines(a);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("XOR/MUX", 0) != 0)
                for (auto it = std::sregex_iterator(line.begin(), line.end(), and_count); it != std::sregex_iterator(); ++it)
                    counts.push_back(std::stol((*it)[1]));
        EXPECT_EQ(engines::abc_and_counts(a), counts);
        std::vector<std::pair<long, long>> mappings;
        for (auto it = std::sregex_iterator(a.begin(), a.end(), mapping); it != std::sregex_iterator(); ++it)
            mappings.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
        EXPECT_EQ(engines::abc_mapping_lines(a), mappings);
        for (const std::string word : {"xor", "mux"}) {
            std::smatch m;
            const double share =
                std::regex_search(a, m, std::regex(word + R"( =\s*\d+\s+([0-9.]+)\s*%)")) ? std::stod(m[1]) : -1;
            EXPECT_EQ(engines::abc_share_percent(a, word), share) << word;
        }
        EXPECT_EQ(engines::abc_without_escapes(a), std::regex_replace(a, escape, ""));
    }
}

// The BLIF reader takes logical lines as BLIF has them (comments, '\'
// continuations, CR-LF ends, tabs between words, blank lines) and both
// kinds of cover; what it cannot read stops the mapping.
TEST(EnginesAbcScript, BlifCoversReadAcrossContinuationsAndComments) {
    const engines::BLIF_NETLIST nl = engines::read_blif(
        ".model m\r\n.inputs a b \\\n c\n# a comment\n\n.names a b \\\n c o1  # after the names\n11- 1\n"
        "--1 1\r\n\n.names a\to2\n0 0\n.names o3\n1\n.names o4\n.end",
        6);
    const std::vector<std::tuple<std::vector<std::string>, std::string, uint64_t>> want = {
        {{"a", "b", "c"}, "o1", 0xF8}, {{"a"}, "o2", 0x2}, {{}, "o3", 0x1}, {{}, "o4", 0x0}};
    ASSERT_EQ(nl.luts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(nl.luts[i].inputs, std::get<0>(want[i]));
        EXPECT_EQ(nl.luts[i].output, std::get<1>(want[i]));
        EXPECT_EQ(nl.luts[i].mask, std::get<2>(want[i])) << std::get<1>(want[i]);
    }
    for (const char* bad : {".names a b o\n1 1\n", ".names a b c d e f g o\n1111111 1\n", ".names\n",
                            ".names a o\n1 1 1\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(engines::read_blif(bad, 6), engines::MAP_ERROR);
    }
}

// Covers of every width up to six, on-set and off-set, with rows that
// overlap and rows of dashes: each reads as the table the rows say, word
// by word (input k is bit k of the word).
TEST(EnginesAbcScript, BlifCoversReadAsTheTablesTheirRowsSay) {
    std::mt19937 random(7);
    for (size_t n = 0; n <= 6; ++n)
        for (int trial = 0; trial < 40; ++trial) {
            const bool off_set = trial % 2 == 1;
            std::string text = ".names";
            for (size_t k = 0; k < n; ++k) text += " i" + std::to_string(k);
            text += " o\n";
            std::vector<std::string> cubes;
            for (int r = static_cast<int>(random() % 5); r >= 0; --r) {
                std::string cube;
                for (size_t k = 0; k < n; ++k) cube += "01-"[random() % 3];
                cubes.push_back(cube);
                text += cube + (n == 0 ? "" : " ") + (off_set ? "0" : "1") + "\n";
            }
            uint64_t want = 0;
            for (uint64_t w = 0; w < (uint64_t{1} << n); ++w) {
                bool hit = false;
                for (const std::string& cube : cubes) {
                    bool match = true;
                    for (size_t k = 0; k < n; ++k)
                        match = match && (cube[k] == '-' || (cube[k] == '1') == (((w >> k) & 1) != 0));
                    hit = hit || match;
                }
                if (hit != off_set) want |= uint64_t{1} << w;
            }
            SCOPED_TRACE(text);
            const engines::BLIF_NETLIST nl = engines::read_blif(text, 6);
            ASSERT_EQ(nl.luts.size(), 1u);
            EXPECT_EQ(nl.luts[0].inputs.size(), n);
            EXPECT_EQ(nl.luts[0].mask, want);
        }
}

// Large logic is mapped for area within a depth bound that depth-oriented
// mappings in the measuring session give: the written logic's depth, or on
// logic that is not arithmetic the rebalanced logic's and two levels more
// when that is less and the rebalancing does not grow the logic. When the mapping starts from the rebalanced logic, the
// session writes it and the script's first pass reads it instead of
// rebalancing again; later passes rebalance their LUTs. Logic written as
// arithmetic is measured by its size alone. Without a measured depth the
// script maps for area alone.
TEST(EnginesAbcScript, LargeLogicMapsWithinADepthBoundFromTheLogicTheMeasureLeft) {
    struct CASE {
        const char* what;
        int xor_gates;  // 0: y = a AND b
        long ands, rebalanced;
        const char* levels;  // the depth-oriented mappings': rebalanced, then as written
        int xor_percent;
        const char* bound;  // in the script: "-D n" or "-a"
        bool prepared;      // the first pass reads the session's rebalanced logic
    } cases[] = {
        {"control logic, shallower rebalanced", 0, 9000, 3000, "4 12", 5, "-D 6", true},
        {"control logic, as deep rebalanced", 0, 9000, 3000, "11 12", 5, "-D 12", true},
        {"arithmetic by its nodes", 0, 9000, 3000, "4 12", 40, "-D 12", true},
        {"the rebalancing shrinks it little", 0, 9000, 8000, "4 12", 5, "-D 6", false},
        {"the rebalancing grows it", 0, 9000, 9500, "4 12", 5, "-D 12", false},
        {"no depth measured", 0, 9000, 3000, "", 5, "-a", false},
        {"arithmetic as written", 8100, 9000, 9000, "30", 0, "-D 30", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<AND_LOGIC> and_logic;
        std::unique_ptr<XOR_CHAIN> xor_logic;
        CDB_SGATE_HIERARCHY* h;
        if (c.xor_gates > 0) {
            xor_logic = std::make_unique<XOR_CHAIN>(c.xor_gates);
            h = &xor_logic->h;
        } else {
            and_logic = std::make_unique<AND_LOGIC>();
            h = &and_logic->h;
        }
        STAND_IN_ABC abc("depth");
        abc.install(depth_measuring_abc(abc.log, c.ands, c.rebalanced, c.levels, c.xor_percent), false);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 60;
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(*h, options, &r);
        ASSERT_NE(atoms, nullptr) << r.error;
        std::vector<std::string> lines;
        std::istringstream logged(abc.logged());
        for (std::string line; std::getline(logged, line);) lines.push_back(line);
        // Logic of two inputs measures its truth tables first, then its
        // rebalancing; arithmetic only its size.
        const size_t measures = c.xor_gates == 0 ? 2 : 1;
        ASSERT_EQ(lines.size(), measures + 2) << "the measure, the depth, the script:\n" << abc.logged();
        EXPECT_EQ(lines[measures - 1].find("&sopb") != std::string::npos, c.xor_gates == 0) << lines[measures - 1];
        EXPECT_EQ(lines[measures].find("&ps -m") != std::string::npos, c.xor_gates == 0) << lines[measures];
        const std::string& script = lines[measures + 1];
        const int passes = static_cast<int>(count_of(script, "write_blif"));
        EXPECT_EQ(count_of(script, std::string("&if -K 6 ") + c.bound + ";"), static_cast<size_t>(passes)) << script;
        EXPECT_EQ(count_of(script, "&satlut -d;"), std::string(c.bound) == "-a" ? 0u : static_cast<size_t>(passes))
            << script;
        EXPECT_EQ(script.rfind(c.prepared ? "&r " : "read_blif ", 0), 0u) << script;
        EXPECT_EQ(script.find("logic_prepared.aig; &put; strash; &get -n; &fraig") < script.find("&fraig"), c.prepared)
            << script;
        if (c.prepared) {
            EXPECT_NE(lines[measures].find("&w "), std::string::npos) << lines[measures];
            EXPECT_EQ(count_of(script, "&sopb"), static_cast<size_t>(passes - 1)) << script;
        }
    }
}

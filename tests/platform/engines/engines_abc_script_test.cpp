// What the mapper does when berkeley-abc itself fails: a stand-in ABC on
// PATH crashes on the mapping scripts (as the real one does on very deep
// logic) and, in one case, lets the lighter script through to the real one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "atom/atom.h"
#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

// y = a AND b, the gate named "g".
struct AND_LOGIC {
    CDB_SGATE_HIERARCHY h;
    AND_LOGIC() {
        h.set_netlist(new CDB_SGATE_NETLIST);
        CDB_SGATE_NETLIST* nl = h.get_netlist();
        CDB_SGATE_IO* pins[3];
        const char* names[] = {"a", "b", "y"};
        for (uint32_t i = 0; i < 3; ++i) {
            pins[i] = new CDB_SGATE_IO(i, i < 2 ? CDB_IO_INPUT : CDB_IO_OUTPUT);
            pins[i]->set_string_name(names[i]);
            nl->add_node(pins[i]);
        }
        auto* g = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 2);
        g->set_string_name("g");
        nl->add_node(g);
        engines::connect(g->get_iterm(0), engines::SIG{pins[0]->get_oterm(0), false, false});
        engines::connect(g->get_iterm(1), engines::SIG{pins[1]->get_oterm(0), false, false});
        pins[2]->get_iterm(0)->change_fanin(g->get_oterm(0));
    }
};

// A folder holding a "berkeley-abc" that prints a line and dies of a
// segmentation fault, unless it runs the lighter script and light_works.
struct CRASHING_ABC {
    fs::path dir = fs::temp_directory_path() / ("engines_crashing_abc_" + std::to_string(::getpid()));
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    CRASHING_ABC(const std::string& real, bool light_works) {
        fs::create_directories(dir);
        const fs::path program = dir / "berkeley-abc";
        std::ofstream(program) << "#!/bin/sh\n"
                               << (light_works ? "case \"$2\" in *mapped_light*) exec " + real + " \"$@\";; esac\n" : "")
                               << "echo \"reading the logic\"\nkill -SEGV $$\n";
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", dir.c_str(), 1);
    }
    ~CRASHING_ABC() {
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
};

}  // namespace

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
        CRASHING_ABC abc(real, c.light_works);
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

// A "berkeley-abc" that measures the logic as large (9000 AND nodes, 3000
// after the rebalancing: three passes), passes the lighter script to the
// real one, records every script it is given, and runs the large script
// as body says ($large is the script, $real the real program).
struct LARGE_LOGIC_ABC {
    fs::path dir = fs::temp_directory_path() / ("engines_large_abc_" + std::to_string(::getpid()));
    fs::path log = dir / "scripts.log";
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    LARGE_LOGIC_ABC(const std::string& real, const std::string& body) {
        fs::create_directories(dir);
        const fs::path program = dir / "berkeley-abc";
        std::ofstream(program) << "#!/bin/sh\nreal=" << real << "\nlarge=\"$2\"\necho \"$2\" >> " << log.string()
                               << "\ncase \"$2\" in\n  *mapped_light*) exec \"$real\" \"$@\";;\n"
                               << "  *'&ps'*) echo 'and = 9000'; echo 'and = 3000'; exit 0;;\nesac\n"
                               << body << "\n";
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", dir.c_str(), 1);
    }
    ~LARGE_LOGIC_ABC() {
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string scripts() const {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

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
        LARGE_LOGIC_ABC abc(real, c.body);
        ENGINES_MAP_OPTIONS options;
        options.time_limit_seconds = 2;
        ENGINES_MAP_RESULT r;
        auto atoms = engines_map_to_atoms(logic.h, options, &r);
        ASSERT_EQ(atoms != nullptr, c.maps) << r.error;
        if (c.maps) {
            EXPECT_EQ(r.luts, 1u);
        }
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        const std::string scripts = abc.scripts();
        EXPECT_NE(scripts.find("_pass1.blif"), std::string::npos) << "three passes were asked for:\n" << scripts;
        EXPECT_EQ(scripts.find("mapped_light"), std::string::npos) << scripts;
    }
}

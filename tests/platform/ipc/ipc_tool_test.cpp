// The tool runner: diagnostics of each tool read once into records, missing
// tools named with their package, the time limit, the scratch folder's life.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "fio/fio_atomic.h"
#include "ipc/ipc.h"
#include "ipc/ipc_launch.h"
#include "ipc/ipc_tool.h"

namespace fs = std::filesystem;

TEST(IpcTool, DiagnosticsOfEveryToolKeepFileLineAndSeverity) {
    struct CASE {
        IPC_TOOL tool;
        const char* text;
        const char* file;
        int line;
        bool error;
    } cases[] = {
        {IPC_TOOL_YOSYS, "/p/a b.v:6: ERROR: syntax error, unexpected TOK_ENDMODULE", "/p/a b.v", 6, true},
        {IPC_TOOL_YOSYS, "x.v:3.5-3.9: Warning: Identifier `q' is implicitly declared.", "x.v", 3, false},
        {IPC_TOOL_YOSYS, "ERROR: Can't open include file `n.vh'!", "", 0, true},
        {IPC_TOOL_GHDL, "/p/c.vhd:1:30: missing \";\" at end of port clause", "/p/c.vhd", 1, true},
        {IPC_TOOL_GHDL, "/p/c.vhd:7:2:warning: declaration of \"x\" hides", "/p/c.vhd", 7, false},
        {IPC_TOOL_GHDL, "/p/c.vhd:99999999999:2: absurd line", "/p/c.vhd", 0, true},
        {IPC_TOOL_ABC, "Error: Empty network.", "", 0, true},
        {IPC_TOOL_ABC, "** cmd error: unknown command 'bogus'", "", 0, true},
        {IPC_TOOL_ABC, "Warning: The network is combinational.", "", 0, false},
    };
    for (const auto& c : cases) {
        auto d = ipc_tool_diagnostics(c.tool, c.text);
        ASSERT_EQ(d.size(), 1u) << c.text;
        EXPECT_EQ(d[0].file, c.file) << c.text;
        EXPECT_EQ(d[0].line, c.line) << c.text;
        EXPECT_EQ(d[0].is_error(), c.error) << c.text;
    }
    // Source echo, caret and note lines of ghdl, and abc's banner, are not messages.
    EXPECT_TRUE(ipc_tool_diagnostics(IPC_TOOL_GHDL, "entity bad is\n      ^\n/p/c.vhd:2:1:note: x\n").empty());
    EXPECT_TRUE(ipc_tool_diagnostics(IPC_TOOL_ABC, "ABC command line: \"read x.blif\".\n").empty());
}

// Yosys lines are read by hand: each line is read as the pattern of yosys'
// message lines reads it, the file name being the shortest that fits.
TEST(IpcTool, YosysLinesReadAsTheirPatternReadsThem) {
    const std::regex located(R"(^(.+?):([0-9]+)(?:\.[0-9]+(?:-[0-9]+\.[0-9]+)?)?: (ERROR|Warning): (.*)$)");
    const std::regex bare(R"(^(ERROR|Warning): (.*)$)");
    const char* lines[] = {
        "a.v:12: ERROR: x",
        "a.v:12.3-14.7: Warning: w",
        "a.v:12.3: ERROR: partial location",
        "a.v:12.3-14: ERROR: broken range",
        "a.v:12.: ERROR: no column",
        "c:/p/a.v:7: ERROR: colon in the name",
        "a.v:1: b.v:2: ERROR: shortest name wins",
        "ERROR: a.v:3: ERROR: both forms",
        "ERROR: plain",
        "Warning: plain warning",
        "Warning:no space",
        "ERROR : spaced",
        ":5: ERROR: empty name",
        "a.v:: ERROR: no line",
        "a.v:9: ERROR: ",
        "a.v:9: ERROR:",
        "a.v:9: ERROR: carriage\rreturn",
        "a.v:99999999999: Warning: huge line",
        "-- Running command `read_verilog a.v' --",
        "a.v:4: Note: not a message",
        "",
    };
    for (const char* text : lines) {
        std::string line(text);
        std::vector<IPC_DIAGNOSTIC> want;
        std::smatch m;
        if (std::regex_match(line, m, located))
            want.push_back({m[3] == "ERROR" ? IPC_SEVERITY_ERROR : IPC_SEVERITY_WARNING, m[1], ipc_line_number(m[2]), m[4]});
        else if (std::regex_match(line, m, bare))
            want.push_back({m[1] == "ERROR" ? IPC_SEVERITY_ERROR : IPC_SEVERITY_WARNING, "", 0, m[2]});
        auto got = ipc_tool_diagnostics(IPC_TOOL_YOSYS, line + "\r\n");
        ASSERT_EQ(got.size(), want.size()) << text;
        if (want.empty()) continue;
        EXPECT_EQ(got[0].severity, want[0].severity) << text;
        EXPECT_EQ(got[0].file, want[0].file) << text;
        EXPECT_EQ(got[0].line, want[0].line) << text;
        EXPECT_EQ(got[0].text, want[0].text) << text;
    }
    EXPECT_EQ(ipc_tool_diagnostics(IPC_TOOL_YOSYS, "ERROR: a\n\nWarning: b").size(), 2u);
}

// A tool missing from PATH is not run: the result names the package to install.
TEST(IpcTool, MissingToolNamesItsPackage) {
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", "/nonexistent-torvane-bin", 1);
    bool installed = ipc_tool_installed(IPC_TOOL_ABC);
    IPC_TOOL_RUNNER runner;
    IPC_TOOL_RESULT r = runner.run(IPC_TOOL_ABC, {"-c", "quit"});
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(installed);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(runner.runs(), 0);
    EXPECT_EQ(r.stop_text("mapping"),
              "the berkeley-abc program is not installed; install the Debian package \"berkeley-abc\"");
}

// berkeley-abc sources no start-up file, neither from the folder it runs in
// nor from the user's home, whether run once or kept for many requests: an
// alias or command of such a file would change what the mapping scripts do.
TEST(IpcTool, AbcReadsNoStartUpFile) {
    if (!ipc_tool_installed(IPC_TOOL_ABC)) GTEST_SKIP() << "berkeley-abc is not installed";
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("ipc_abc_rc_", &error)) << error;
    for (const char* name : {"abc.rc", ".abc.rc"})
        std::ofstream(dir.path() + "/" + name) << "echo start_file_ran\nalias echo quit\n";
    const fs::path here = fs::current_path();
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    fs::current_path(dir.path());
    setenv("HOME", dir.path().c_str(), 1);
    IPC_TOOL_RUNNER runner;
    IPC_TOOL_RESULT once = runner.run(IPC_TOOL_ABC, {"-c", "echo asked_once"});
    IPC_TOOL_SESSION session(IPC_TOOL_ABC, {});
    IPC_TOOL_RESULT kept = session.request("echo asked_kept\necho \"request_end\"\n", "request_end ", 30);
    session.stop();
    fs::current_path(here);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
    EXPECT_TRUE(once.ok()) << once.process.out << once.process.err;
    EXPECT_NE(once.process.out.find("asked_once"), std::string::npos) << once.process.out;
    EXPECT_TRUE(kept.ok()) << kept.process.out << kept.process.err;
    EXPECT_NE(kept.process.out.find("asked_kept"), std::string::npos) << kept.process.out;
    for (const IPC_TOOL_RESULT* r : {&once, &kept})
        EXPECT_EQ(r->process.out.find("start_file_ran"), std::string::npos) << r->process.out;
}

// A tunable joins those the caller's environment sets, and never overrides
// one of the same name the caller chose.
TEST(IpcTool, EnvironmentWithTunableKeepsTheCallersTunables) {
    struct CASE {
        const char* tunables;  // the caller's GLIBC_TUNABLES entry, or null
        const char* expected;
    } cases[] = {
        {nullptr, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {"GLIBC_TUNABLES=", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {"GLIBC_TUNABLES=glibc.malloc.check=3", "GLIBC_TUNABLES=glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0:x=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=0:x=1"},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb.x=2", "GLIBC_TUNABLES=glibc.malloc.hugetlb.x=2:glibc.malloc.hugetlb=1"},
        // A name that begins ours is another name; a pair without a value names one.
        {"GLIBC_TUNABLES=glibc.malloc=2", "GLIBC_TUNABLES=glibc.malloc=2:glibc.malloc.hugetlb=1"},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb", "GLIBC_TUNABLES=glibc.malloc.hugetlb"},
        // Empty pairs are passed over, and kept as the caller wrote them.
        {"GLIBC_TUNABLES=::x=1:", "GLIBC_TUNABLES=::x=1::glibc.malloc.hugetlb=1"},
    };
    // Several at once: each is added unless the caller set its name.
    struct MANY_CASE {
        const char* tunables;
        const char* expected;
    } many[] = {
        {nullptr, "GLIBC_TUNABLES=a.b=1:c.d=2"},
        {"GLIBC_TUNABLES=c.d=7", "GLIBC_TUNABLES=c.d=7:a.b=1"},
        {"GLIBC_TUNABLES=a.b=0:c.d=0", "GLIBC_TUNABLES=a.b=0:c.d=0"},
    };
    for (const MANY_CASE& c : many) {
        std::string tunables = c.tunables ? c.tunables : "";
        char a[] = "A=1";
        std::vector<char*> env = {a};
        if (c.tunables) env.push_back(tunables.data());
        env.push_back(nullptr);
        EXPECT_EQ(ipc_environment_with_tunable(env.data(), "a.b=1:c.d=2"), (std::vector<std::string>{"A=1", c.expected}))
            << (c.tunables ? c.tunables : "(none)");
    }
    for (const CASE& c : cases) {
        std::string tunables = c.tunables ? c.tunables : "";
        char a[] = "A=1", b[] = "B=2";
        std::vector<char*> env = {a};
        if (c.tunables) env.push_back(tunables.data());
        env.push_back(b);
        env.push_back(nullptr);
        std::vector<std::string> out = ipc_environment_with_tunable(env.data(), "glibc.malloc.hugetlb=1");
        std::vector<std::string> expected = {"A=1"};
        if (c.tunables) expected.push_back(c.expected);
        expected.push_back("B=2");
        if (!c.tunables) expected.push_back(c.expected);
        EXPECT_EQ(out, expected) << (c.tunables ? c.tunables : "(none)");
    }
}

// berkeley-abc runs with its heap in huge pages, and kept for many requests
// also with a heap that keeps what it frees; yosys with its heap in huge pages,
// grown 4 MB at a time, kept or not; ghdl with the caller's environment as it is. A kept tool
// runs without HOME. A stand-in of each on PATH prints what it was given.
TEST(IpcTool, ToolsRunWithTheirHeapTunables) {
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("ipc_env_", &error)) << error;
    for (const char* tool : {"berkeley-abc", "yosys", "ghdl"}) {
        const std::string file = dir.path() + "/" + tool;
        std::ofstream(file) << "#!/bin/sh\nread line\necho \"tunables=$GLIBC_TUNABLES home=$HOME\"\necho end\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
    const char* old_tunables = std::getenv("GLIBC_TUNABLES");
    const std::string saved_tunables = old_tunables ? old_tunables : "";
    unsetenv("GLIBC_TUNABLES");
    IPC_TOOL_RUNNER runner;
    IPC_TOOL_RESULT abc = runner.run(IPC_TOOL_ABC, {});
    IPC_TOOL_RESULT yosys = runner.run(IPC_TOOL_YOSYS, {});
    IPC_TOOL_RESULT ghdl = runner.run(IPC_TOOL_GHDL, {});
    IPC_TOOL_SESSION abc_session(IPC_TOOL_ABC, {});
    IPC_TOOL_RESULT kept = abc_session.request("x\n", "end", 30);
    IPC_TOOL_SESSION yosys_session(IPC_TOOL_YOSYS, {});
    IPC_TOOL_RESULT kept_yosys = yosys_session.request("x\n", "end", 30);
    setenv("PATH", saved.c_str(), 1);
    if (old_tunables) setenv("GLIBC_TUNABLES", saved_tunables.c_str(), 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(abc.process.out, "tunables=glibc.malloc.hugetlb=1 home=" + home + "\nend\n");
    EXPECT_EQ(yosys.process.out,
              "tunables=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=4194304 home=" + home + "\nend\n");
    EXPECT_EQ(ghdl.process.out, "tunables= home=" + home + "\nend\n");
    EXPECT_EQ(kept.process.out,
              "tunables=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456:"
              "glibc.malloc.hugetlb=1 home=\n");
    // The launcher of torvane_syn starts the shared yosys process with the
    // tunables the session would start it with.
    EXPECT_STREQ(ipc_tool_session_tunables(IPC_TOOL_YOSYS), IPC_YOSYS_SESSION_TUNABLES);
    EXPECT_EQ(kept_yosys.process.out, "tunables=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=4194304 home=\n");
}

// A library to preload joins those the caller's environment names, after
// them, once; one that cannot be read, or none, leaves the environment as
// it is.
TEST(IpcTool, EnvironmentWithPreloadAddsTheLibraryOnce) {
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("ipc_preload_", &error)) << error;
    const std::string lib = dir.path() + "/libclock.so";
    std::ofstream(lib) << "x";
    struct CASE {
        std::string preload;  // the caller's LD_PRELOAD entry, "" for none
        const char* library;
        std::string expected;  // the entry after, "" for none
    } cases[] = {
        {"", lib.c_str(), "LD_PRELOAD=" + lib},
        {"LD_PRELOAD=", lib.c_str(), "LD_PRELOAD=" + lib},
        {"LD_PRELOAD=/x/a.so", lib.c_str(), "LD_PRELOAD=/x/a.so:" + lib},
        {"LD_PRELOAD=" + lib, lib.c_str(), "LD_PRELOAD=" + lib},
        {"LD_PRELOAD=/x/a.so " + lib, lib.c_str(), "LD_PRELOAD=/x/a.so " + lib},
        {"LD_PRELOAD=" + lib + ":/x/a.so", lib.c_str(), "LD_PRELOAD=" + lib + ":/x/a.so"},
        // A name that begins with the library's is another library.
        {"LD_PRELOAD=" + lib + ".old", lib.c_str(), "LD_PRELOAD=" + lib + ".old:" + lib},
        {"", nullptr, ""},
        {"LD_PRELOAD=/x/a.so", nullptr, "LD_PRELOAD=/x/a.so"},
        {"", "/no/such/libclock.so", ""},
        {"LD_PRELOAD=/x/a.so", "/no/such/libclock.so", "LD_PRELOAD=/x/a.so"},
    };
    for (CASE& c : cases) {
        char a[] = "A=1", b[] = "B=2";
        std::vector<char*> env = {a};
        if (!c.preload.empty()) env.push_back(c.preload.data());
        env.push_back(b);
        env.push_back(nullptr);
        std::vector<std::string> expected = {"A=1"};
        if (!c.preload.empty()) expected.push_back(c.expected);
        expected.push_back("B=2");
        if (c.preload.empty() && !c.expected.empty()) expected.push_back(c.expected);
        EXPECT_EQ(ipc_environment_with_preload(env.data(), c.library), expected)
            << c.preload << " + " << (c.library ? c.library : "(none)");
    }
}

// berkeley-abc starts with the library that reads its thread's processor
// time, run once or kept for many requests; the other tools run without. A stand-in of each on PATH prints what it was given.
TEST(IpcTool, AbcStartsWithTheThreadClockLibrary) {
    const char* library = ipc_tool_preload(IPC_TOOL_ABC);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(::access(library, R_OK), 0) << library;
    EXPECT_EQ(ipc_tool_preload(IPC_TOOL_YOSYS), nullptr);
    EXPECT_EQ(ipc_tool_preload(IPC_TOOL_GHDL), nullptr);
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("ipc_preload_run_", &error)) << error;
    for (const char* tool : {"berkeley-abc", "yosys"}) {
        const std::string file = dir.path() + "/" + tool;
        std::ofstream(file) << "#!/bin/sh\nread line\necho \"preload=$LD_PRELOAD\"\necho end\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
    const char* old_preload = std::getenv("LD_PRELOAD");
    const std::string saved_preload = old_preload ? old_preload : "";
    unsetenv("LD_PRELOAD");
    IPC_TOOL_RUNNER runner;
    IPC_TOOL_RESULT abc = runner.run(IPC_TOOL_ABC, {});
    IPC_TOOL_RESULT yosys = runner.run(IPC_TOOL_YOSYS, {});
    IPC_TOOL_SESSION abc_session(IPC_TOOL_ABC, {});
    IPC_TOOL_RESULT kept = abc_session.request("x\n", "end", 30);
    setenv("PATH", saved.c_str(), 1);
    if (old_preload) setenv("LD_PRELOAD", saved_preload.c_str(), 1);
    EXPECT_EQ(abc.process.out, "preload=" + std::string(library) + "\nend\n");
    EXPECT_EQ(kept.process.out, "preload=" + std::string(library) + "\n");
    EXPECT_EQ(yosys.process.out, "preload=\nend\n");
}

// abc ends with status 0 after an error: its result still fails.
TEST(IpcTool, AbcErrorsFailTheRunWhateverTheExitStatus) {
    if (!ipc_tool_installed(IPC_TOOL_ABC)) GTEST_SKIP() << "berkeley-abc is not installed";
    IPC_TOOL_RUNNER runner(60);
    IPC_TOOL_RESULT r = runner.run(IPC_TOOL_ABC, {"-c", "read /nonexistent/x.blif; strash"});
    EXPECT_TRUE(r.process.ok());
    EXPECT_FALSE(r.ok());
    EXPECT_GE(r.error_count(), 1u);
    EXPECT_EQ(runner.runs(), 1);
}

// The runner's time limit reaches the process: yosys cannot even start up
// within a millisecond.
TEST(IpcTool, TimeLimitStopsTheTool) {
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) GTEST_SKIP() << "yosys is not installed";
    IPC_TOOL_RUNNER runner(0.001);
    IPC_TOOL_RESULT r = runner.run(IPC_TOOL_YOSYS, {"-q", "-p", "help"});
    EXPECT_TRUE(r.process.timed_out);
    EXPECT_EQ(r.stop_text("reading"),
              "yosys did not finish reading within the time limit of 0.001 s (setting vrfx2_tool_time_limit; raise it "
              "if the design needs longer)");
}

// Why a run came to no end of its own, in the words the front end posts.
TEST(IpcTool, StopTextSaysWhyARunDidNotFinish) {
    struct CASE {
        IPC_TOOL tool;
        bool installed, started, timed_out;
        const char* doing;
        const char* expected;
    } cases[] = {
        {IPC_TOOL_GHDL, false, false, false, "x", "the ghdl program is not installed; install the Debian package \"ghdl\""},
        {IPC_TOOL_YOSYS, true, false, false, "x", "cannot run yosys: no such file"},
        {IPC_TOOL_YOSYS, true, true, true, "elaborating \"top\"",
         "yosys did not finish elaborating \"top\" within the time limit (setting vrfx2_tool_time_limit; raise it if "
         "the design needs longer)"},
        {IPC_TOOL_ABC, true, true, true, "", "berkeley-abc did not finish within the time limit (setting "
         "engines_abc_time_limit; raise it if the design needs longer)"},
        {IPC_TOOL_YOSYS, true, true, false, "x", ""},
    };
    for (const CASE& c : cases) {
        IPC_TOOL_RESULT r;
        r.tool = c.tool;
        r.installed = c.installed;
        r.process.started = c.started;
        r.process.timed_out = c.timed_out;
        r.process.error = "no such file";
        EXPECT_EQ(r.stop_text(c.doing), c.expected);
    }
}

// The scratch folder lies in the run's folder under TMPDIR, is made again when it has gone, and
// goes with the runner.
TEST(IpcTool, ScratchFolderLivesUnderTmpdirAsLongAsTheRunner) {
    fs::path base = fs::temp_directory_path() / ("ipc_tool_tmp_" + std::to_string(::getpid()));
    fs::create_directories(base);
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", base.c_str(), 1);
    std::string first, second;
    {
        IPC_TOOL_RUNNER runner;
        EXPECT_EQ(runner.scratch_path(), "");
        first = runner.scratch_folder("probe_");
        EXPECT_EQ(fs::path(first).parent_path().parent_path().parent_path(), base);  // base/user's runs/run/scratch
        EXPECT_EQ(runner.scratch_folder("other_"), first);
        fs::remove_all(first);
        second = runner.scratch_folder("probe_");
        EXPECT_TRUE(fs::is_directory(second));
        std::ofstream(fs::path(second) / "f.txt") << "x";
    }
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(second));
    fs::remove_all(base);
}

// A session keeps one tool for many requests: what one request reads the
// next still has; a request ends at its end line (what follows is the next
// request's, when it was sent before); a tool that ends before
// it is reported with its exit status and started again by the next
// request; the time limit kills a request that does not end.
TEST(IpcToolSession, OneToolServesRequestsUntilItEndsOrRunsOutOfTime) {
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) GTEST_SKIP() << "yosys is not installed";
    fs::path v = fs::temp_directory_path() / ("ipc_session_" + std::to_string(::getpid()) + ".v");
    std::ofstream(v) << "module kept(input a, output y); assign y = a; endmodule\n";
    IPC_TOOL_SESSION session(IPC_TOOL_YOSYS, {"-Q", "-T"});

    IPC_TOOL_RESULT read = session.request("read_verilog " + v.string() + "\nlog end-1\n", "end-1", 60);
    EXPECT_TRUE(read.ok()) << read.process.err;
    IPC_TOOL_RESULT listed = session.request("ls\nlog end-2\n", "end-2", 60);
    EXPECT_TRUE(listed.ok());
    EXPECT_NE(listed.process.out.find("  kept"), std::string::npos) << listed.process.out;

    IPC_TOOL_RESULT ended = session.request("exit\n", "end-3", 60);
    EXPECT_FALSE(ended.process.ok());
    EXPECT_FALSE(ended.process.timed_out);
    EXPECT_FALSE(session.running());
    IPC_TOOL_RESULT again = session.request("ls\nlog end-4\n", "end-4", 60);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.process.out.find("kept"), std::string::npos);  // a fresh tool
    EXPECT_EQ(session.starts(), 2);

    // Ended without waiting: the next request waits for that end and starts
    // a fresh tool, which answers as usual.
    session.end_soon();
    EXPECT_FALSE(session.running());
    IPC_TOOL_RESULT after_end = session.request("ls\nlog end-4b\n", "end-4b", 60);
    EXPECT_TRUE(after_end.ok()) << after_end.process.err;
    EXPECT_EQ(session.starts(), 3);

    // Two requests sent at once, both answered before the first is read:
    // each receive reads its own.
    const fs::path answered = v.string() + ".answered";
    IPC_TOOL_RESULT quiet;
    ASSERT_TRUE(session.send("log first-out\nlog end-6\nlog second-out\nlog end-7\n!touch " + answered.string() + "\n",
                             &quiet));
    for (int i = 0; i < 6000 && !fs::exists(answered); ++i) ::usleep(10000);
    ASSERT_TRUE(fs::exists(answered));
    IPC_TOOL_RESULT first = session.receive("end-6", 60), second = session.receive("end-7", 5);
    fs::remove(answered);
    EXPECT_TRUE(first.ok() && second.ok()) << first.process.err << second.process.err;
    EXPECT_NE(first.process.out.find("first-out"), std::string::npos) << first.process.out;
    EXPECT_EQ(first.process.out.find("second-out"), std::string::npos) << first.process.out;
    EXPECT_NE(second.process.out.find("second-out"), std::string::npos) << second.process.out;
    EXPECT_EQ(second.process.out.find("end-6"), std::string::npos) << second.process.out;

    IPC_TOOL_RESULT stuck = session.request("log never-the-end-line\n", "end-5", 0.5);
    EXPECT_TRUE(stuck.process.timed_out);
    EXPECT_FALSE(session.running());
    fs::remove(v);
}

// A session that lets go of its tool kills it without waiting for its end,
// and no longer runs it: the next request starts a fresh one. The end is
// waited for by ipc_tool_wait_for_ended (so that the tool's peak counts in
// the process's children), or, for a tool that has ended by then, when the
// next one is let go of: a run that lets go of many keeps no trail of them.
TEST(IpcToolSession, ToolLetGoOfIsKilledAndItsEndWaitedForLater) {
    if (!ipc_tool_installed(IPC_TOOL_ABC)) GTEST_SKIP() << "berkeley-abc is not installed";
    auto ended_unwaited = [](int pid) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        return info.si_pid == pid && info.si_code == CLD_KILLED;
    };
    auto waited_for = [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; };
    IPC_TOOL_SESSION session(IPC_TOOL_ABC, {});
    std::vector<int> pids;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        IPC_TOOL_RESULT r = session.request("echo asked\necho \"let_go_end\"\n", "let_go_end ", 30);
        EXPECT_TRUE(r.ok()) << r.process.err;
        EXPECT_NE(r.process.out.find("asked"), std::string::npos) << r.process.out;
        pids.push_back(session.pid());
        ASSERT_GT(pids.back(), 0);
        session.end_and_let_go();
        EXPECT_FALSE(session.running());
        EXPECT_TRUE(ended_unwaited(pids.back())) << "killed, its end not waited for";
        if (i > 0) {
            EXPECT_TRUE(waited_for(pids[0])) << "the end of the first was waited for when the second went";
        }
    }
    EXPECT_EQ(session.starts(), 2);
    ipc_tool_wait_for_ended();
    EXPECT_TRUE(waited_for(pids[1]));
    session.end_and_let_go();  // nothing runs: nothing to do
    ipc_tool_wait_for_ended();
}

namespace {

// Starts yosys with args on a socket and two pipes, as the launcher of
// torvane_syn does, and sends it commands before anyone takes it over.
struct STARTED {
    int pid = -1, in = -1, out = -1, err = -1;
};

// Starts the program (a full path) with args the same way.
STARTED start_tool(const std::string& program, const std::vector<std::string>& args, const std::string& commands) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    IPC_SPAWN spawn;
    spawn.program = program.c_str();
    spawn.argv = argv.data();
    spawn.envp = environ;
    spawn.in = in[1];
    spawn.out = out[1];
    spawn.err = err[1];
    STARTED s;
    EXPECT_EQ(ipc_spawn(spawn, &s.pid), 0);
    ::close(in[1]);
    ::close(out[1]);
    ::close(err[1]);
    s.in = in[0];
    s.out = out[0];
    s.err = err[0];
    EXPECT_EQ(::write(s.in, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    return s;
}

STARTED start_yosys(const std::vector<std::string>& args, const std::string& commands) {
    return start_tool(ipc_find_program("yosys"), args, commands);
}

}  // namespace

// A yosys started ahead (by torvane_syn's launcher) is taken over by the
// first session started with the same program and arguments: it still holds
// what it read before. A session asking for other arguments ends it and
// starts its own, and so does one finding that it has ended.
TEST(IpcToolSession, TakesOverTheToolStartedAheadOnlyWhenItIsTheOneAskedFor) {
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) GTEST_SKIP() << "yosys is not installed";
    fs::path v = fs::temp_directory_path() / ("ipc_started_" + std::to_string(::getpid()) + ".v");
    std::ofstream(v) << "module ahead(input a, output y); assign y = a; endmodule\n";
    const std::vector<std::string> args = {"-Q", "-T"};
    struct CASE {
        const char* what;
        std::vector<std::string> session_args;
        std::string commands_ahead;
        bool ends;  // the commands end the tool
        bool taken;
    } cases[] = {
        {"same arguments", args, "read_verilog " + v.string() + "\n", false, true},
        {"other arguments", {"-Q"}, "read_verilog " + v.string() + "\n", false, false},
        {"the tool has ended", args, "exit\n", true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        STARTED s = start_yosys(args, c.commands_ahead);
        if (c.ends) {
            // Waits for the end itself, leaving the tool unreaped for the session to find.
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
        }
        ipc_tool_offer_started(IPC_TOOL_YOSYS, ipc_find_program("yosys"), args, s.pid, s.in, s.out, s.err);
        IPC_TOOL_SESSION session(IPC_TOOL_YOSYS, c.session_args);
        IPC_TOOL_RESULT listed = session.request("ls\nlog ls-end\n", "ls-end", 60);
        EXPECT_TRUE(listed.ok()) << listed.process.err;
        EXPECT_EQ(listed.process.out.find("ahead") != std::string::npos, c.taken) << listed.process.out;
        EXPECT_EQ(session.starts(), 1);
        if (!c.taken) {
            EXPECT_NE(::kill(s.pid, 0), 0) << "the started tool was not ended";
        }
    }
    fs::remove(v);
}

// A yosys and an ABC started ahead wait at once, each for the first
// session of its own tool: offering one leaves the other alone. A session
// knows whether it took a tool over (which holds what was sent to it
// before) or started its own.
TEST(IpcToolSession, ToolsStartedAheadWaitEachForASessionOfItsOwnTool) {
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("ipc_ahead_", &error)) << error;
    const std::vector<IPC_TOOL> tools = {IPC_TOOL_YOSYS, IPC_TOOL_ABC};
    for (IPC_TOOL tool : tools) {
        const std::string file = dir.path() + "/" + ipc_tool_program(tool);
        std::ofstream(file) << "#!/bin/sh\nwhile IFS= read -r line; do printf '%s\\n' \"$line\"; done\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
    std::map<IPC_TOOL, int> offered;
    for (IPC_TOOL tool : tools) {
        const std::string program = ipc_find_program(ipc_tool_program(tool));
        const STARTED s = start_tool(program, {}, std::string("sent ahead to ") + ipc_tool_program(tool) + "\n");
        ASSERT_GT(s.pid, 0);
        offered[tool] = s.pid;
        ipc_tool_offer_started(tool, program, {}, s.pid, s.in, s.out, s.err);
    }
    // Taken in the other order than offered.
    for (auto it = tools.rbegin(); it != tools.rend(); ++it) {
        SCOPED_TRACE(ipc_tool_program(*it));
        IPC_TOOL_SESSION session(*it, {});
        IPC_TOOL_RESULT r = session.request("end\n", "end", 60);
        EXPECT_TRUE(r.process.started && r.process.exit_code == 0) << r.process.error;
        EXPECT_TRUE(session.started_ahead());
        EXPECT_EQ(session.pid(), offered[*it]);
        EXPECT_EQ(r.process.out, std::string("sent ahead to ") + ipc_tool_program(*it) + "\n");
        // Once it has ended, the next start is the session's own.
        session.stop();
        r = session.request("end\n", "end", 60);
        EXPECT_TRUE(r.process.started && r.process.exit_code == 0) << r.process.error;
        EXPECT_FALSE(session.started_ahead());
        EXPECT_EQ(r.process.out, "");
        EXPECT_EQ(session.starts(), 2);
    }
    setenv("PATH", saved.c_str(), 1);
}

// The last lines a failed run wrote, as a message quotes them: blank lines
// and terminal colours dropped, output before error, long lines cut.
TEST(IpcTool, LastLinesOfAFailedRun) {
    IPC_TOOL_RESULT r;
    r.process.out = "one\n\n\x1b[1;37mtwo\x1b[0m\r\nthree\n";
    r.process.err = "  \nfour\n";
    EXPECT_EQ(r.last_lines(3), "two | three | four");
    EXPECT_EQ(r.last_lines(9), "one | two | three | four");
    r.process.out = std::string(500, 'x');
    r.process.err.clear();
    EXPECT_EQ(r.last_lines(1), std::string(200, 'x') + "...");
    EXPECT_EQ(IPC_TOOL_RESULT{}.last_lines(5), "");
}

// A watch looks at the tool while a request waits (the tool busy with a
// command that does not end) and stops it by giving a reason: the tool is
// killed, the result says why, and the next request starts a fresh tool.
// A watch with nothing to say lets the request end as usual.
TEST(IpcToolSession, AWatchStopsARequestWithItsReason) {
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) GTEST_SKIP() << "yosys is not installed";
    IPC_TOOL_SESSION session(IPC_TOOL_YOSYS, {"-Q", "-T"});
    int looks = 0;
    IPC_TOOL_RESULT quiet = session.request("log end-1\n", "end-1", 60);
    ASSERT_TRUE(quiet.ok());
    ASSERT_TRUE(session.send("log never-the-end-line\n", &quiet));
    IPC_TOOL_RESULT ok = session.receive("never-the-end-line", 60, [&] { return ++looks, std::string(); });
    EXPECT_TRUE(ok.ok());

    looks = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.send("!sleep 5\nlog end-2\n", &quiet));
    IPC_TOOL_RESULT stopped = session.receive("end-2", 60, [&] {
        return ++looks < 3 ? std::string() : std::string("its log grew too large");
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(looks, 3);
    EXPECT_LT(seconds, 10 * IPC_WATCH_INTERVAL + 2);
    EXPECT_FALSE(stopped.ok());
    EXPECT_FALSE(stopped.process.timed_out);
    EXPECT_EQ(stopped.stop_text("elaborating \"top\""), "yosys was stopped while elaborating \"top\": its log grew too large");
    EXPECT_FALSE(session.running());
    EXPECT_TRUE(session.request("log end-3\n", "end-3", 60).ok());
}

// berkeley-abc reads a netlist by recursing along its logic: an XOR chain
// 200,000 gates deep (a wide XOR reduction written as a chain) overflows
// the usual 8 MB stack and ABC dies of a segmentation fault. The runner
// starts it with a stack that holds such logic.
TEST(IpcTool, AbcReadsLogicDeeperThanTheUsualStackHolds) {
    if (!ipc_tool_installed(IPC_TOOL_ABC)) GTEST_SKIP() << "berkeley-abc is not installed";
    constexpr int depth = 200000;
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("ipc_deep_", &error)) << error;
    const std::string blif = dir.path() + "/deep.blif";
    {
        std::ofstream out(blif);
        out << ".model logic\n.inputs";
        for (int i = 0; i < depth; ++i) out << " x" << i;
        out << "\n.outputs o\n";
        std::string previous = "x0";
        for (int i = 1; i < depth; ++i) {
            const std::string net = "n" + std::to_string(i);
            out << ".names " << previous << " x" << i << " " << net << "\n10 1\n01 1\n";
            previous = net;
        }
        out << ".names " << previous << " o\n1 1\n.end\n";
    }
    IPC_TOOL_RUNNER runner(300);
    IPC_TOOL_RESULT r = runner.run(IPC_TOOL_ABC, {"-c", "read_blif " + blif + "; strash; print_stats"});
    EXPECT_TRUE(r.ok()) << r.process.end_text() << " " << r.last_lines(3);
    EXPECT_NE(r.process.out.find("and = 599997"), std::string::npos) << r.last_lines(3);
}

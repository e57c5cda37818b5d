/*
 * Exercises path handling, file system calls, whole-file reads, atomic writes and scratch folders,
 * checking results on real files wherever the disk is involved. The path tests work on names
 * alone, while the FioDir tests share a fixture that gives each test an empty folder named after
 * the process id. The scratch folder tests steer the code through TMPDIR, which belongs to the
 * whole process, so they save it, point it at a folder of their own and put it back. Killed and
 * living runs are imitated by lock files: a lock file nobody holds stands for a killed run, one
 * held with flock for a living run.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fio/fio.h"
#include "fio/fio_atomic.h"
#include "fio/fio_read.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own. Names passed to at() and write() are relative to
// that folder.
class FioDir : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("fio_test_" + std::to_string(getpid()));
        // A process that died before TearDown may have left a folder under the same process id, so
        // it is cleared before use.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string at(const std::string& rel) const { return (root / rel).string(); }
    // Creates the missing parent folders first, because an ofstream does not. The stream is a
    // temporary that closes at the end of its statement, so the text is in the file when this
    // returns.
    void write(const std::string& rel, const std::string& text = "x") const {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    fs::path root;
};

// Only the last dot splits base from extension ("a.b.v" gives "a.b" and "v"), and a leading dot
// starts no extension. The directory keeps its closing slash, while the tail is the bare name of
// the last folder: "/proj/src/" has the tail "src".
TEST(FioPath, PartsOfAPath) {
    struct Case {
        const char* path;
        const char* filename;
        const char* base;
        const char* extension;
        const char* directory;
        const char* tail;
    };
    const Case cases[] = {
        {"/proj/src/top.sv", "top.sv", "top", "sv", "/proj/src/", "src"},
        {"a.b.v", "a.b.v", "a.b", "v", "", ""},
        {"dir/Makefile", "Makefile", "Makefile", "", "dir/", "dir"},
        {"/proj/.hidden", ".hidden", ".hidden", "", "/proj/", "proj"},
    };
    for (const auto& c : cases) {
        FIO_PATH p(c.path);
        EXPECT_EQ(p.filename(), c.filename) << c.path;
        EXPECT_EQ(p.base(), c.base) << c.path;
        EXPECT_EQ(p.extension(), c.extension) << c.path;
        // An expected string whose first character is the terminator is empty, so has_extension()
        // must agree with extension() being non-empty.
        EXPECT_EQ(p.has_extension(), *c.extension != 0) << c.path;
        EXPECT_EQ(p.directory(), c.directory) << c.path;
        EXPECT_EQ(p.has_directory(), *c.directory != 0) << c.path;
        EXPECT_EQ(p.tail(), c.tail) << c.path;
    }
}

TEST(FioPath, ReportFileNamesFromBaseAndExtension) {
    // A file name becomes the base, then ".xml" is set: the extension is
    // appended unless it already is exactly "xml".
    struct Case {
        const char* given;
        const char* written;
    };
    // The second case shows why the whole file name becomes the base first: "out.rpt" must end as
    // "out.rpt.xml", where setting the extension alone would replace "rpt". The third shows that
    // the comparison minds letter case, so "XML" is kept and "xml" added after it.
    const Case cases[] = {{"out", "out.xml"}, {"out.rpt", "out.rpt.xml"}, {"out.XML", "out.XML.xml"}};
    for (const auto& c : cases) {
        FIO_PATH p(c.given);
        if (p.extension() != "xml") {
            p.base(p.filename());
            p.extension(".xml");
        }
        EXPECT_EQ(p.to_string(), c.written) << c.given;
    }
    FIO_PATH keep("out.xml");
    EXPECT_EQ(keep.extension(), "xml");
}

TEST(FioPath, ExtensionSettersAndKinds) {
    FIO_PATH p("/d/ram.hex");
    // An empty second argument sets no condition, so "hex" is replaced whatever it was. The new
    // extension may be given without its dot here, and with it as in ".xml".
    p.extension("mif", "");
    EXPECT_EQ(p.to_string(), "/d/ram.mif");
    p.extension("txt", "hex");  // only replaces a "hex" extension
    EXPECT_EQ(p.to_string(), "/d/ram.mif");
    // An empty extension takes the dot away too.
    p.extension("");
    EXPECT_EQ(p.to_string(), "/d/ram");

    // The generated-file test: change into the directory named after the
    // base name, then take the generated kind's extension.
    FIO_PATH ip("/proj/ip/fifo.ip");
    // A relative cd goes down from the current directory, so "/proj/ip/" becomes "/proj/ip/fifo/"
    // and the file name stays. The calls chain on the object itself, which is why ip holds the
    // result on the next line.
    ip.cd(ip.base()).extension(47, ~0);
    EXPECT_EQ(ip.to_string(), std::string("/proj/ip/fifo/fifo.") + fio_get_file_type_extension(FIO_FILE_TYPE_IP_GENERATED));

    struct Kind {
        const char* path;
        FIO_FILE_TYPE type;
    };
    // Letter case does not matter ("a.SV"), "vh" is a kind apart from "v", and a name with an
    // unlisted extension or none at all is unknown rather than an error.
    const Kind kinds[] = {{"a.v", FIO_FILE_TYPE_VERILOG}, {"a.SV", FIO_FILE_TYPE_SYSTEMVERILOG},
                          {"a.vhd", FIO_FILE_TYPE_VHDL},  {"a.vh", FIO_FILE_TYPE_VERILOG_HEADER},
                          {"a.tdf", FIO_FILE_TYPE_TDF},   {"a.mif", FIO_FILE_TYPE_MIF},
                          {"a.hex", FIO_FILE_TYPE_HEX},   {"a.ipd", FIO_FILE_TYPE_IP_DESCRIPTION},
                          {"a.xyz", FIO_FILE_TYPE_UNKNOWN}, {"Makefile", FIO_FILE_TYPE_UNKNOWN}};
    for (const auto& k : kinds) EXPECT_EQ(fio_get_file_type(k.path), k.type) << k.path;
    // The numbers themselves are pinned, not just the names: inserting an enumerator ahead of
    // these would shift them and fail here.
    EXPECT_EQ(FIO_FILE_TYPE_VERILOG, 8);
    EXPECT_EQ(FIO_FILE_TYPE_IP_DESCRIPTION, 38);
    EXPECT_EQ(FIO_FILE_TYPE_MIF, 49);
    EXPECT_EQ(FIO_FILE_TYPE_HEX, 50);
}

TEST(FioPath, FlattenCdAbsoluteAndTail) {
    // Flattening drops ".", lets ".." cancel the folder before it and joins doubled slashes:
    // "/a/./b/../c//d.v" loses "b" and ends as "/a/c/d.v".
    EXPECT_EQ(FIO_PATH("/a/./b/../c//d.v").flatten().to_string(), "/a/c/d.v");
    EXPECT_EQ(FIO_PATH("/a/b/f.v").cd("..").to_string(), "/a/f.v");
    // An absolute argument replaces the directory instead of extending it; the file name is kept
    // in both cases.
    EXPECT_EQ(FIO_PATH("/a/b/f.v").cd("/x").to_string(), "/x/f.v");
    // Setting the tail swaps the last folder only: "lib" becomes "lmf" and "/opt/tv/" stays.
    EXPECT_EQ(FIO_PATH("/opt/tv/lib/").tail("lmf").to_string(), "/opt/tv/lmf/");
    EXPECT_FALSE(FIO_PATH("rel/f.v").absolute());
    FIO_PATH rel("rel/../f.v");
    // The relative path is put after the base, and fullpath() gives it resolved:
    // "/base/rel/../f.v" reads as "/base/f.v".
    rel.become_absolute(FIO_PATH("/base"));
    EXPECT_EQ(rel.fullpath(), "/base/f.v");
    EXPECT_EQ(FIO_PATH("/base/x/y.v").full_directory(), "/base/x/");
    EXPECT_EQ((FIO_PATH("/a") / "b.v").to_string(), "/a/b.v");
}

TEST(FioPath, FileNamesCompareWithoutLetterCase) {
    EXPECT_EQ(FIO_PATH::os_specific_comparison("/P/Top.V", "/p/top.v"), 0);
    // A plain byte comparison would put "B" (66) before "a" (97); without letter case "a.v" comes
    // first. In the next check the names agree up to the end of the shorter one, and the longer
    // one sorts after it.
    EXPECT_LT(FIO_PATH::os_specific_comparison("/p/a.v", "/p/B.v"), 0);
    EXPECT_GT(FIO_PATH::os_specific_comparison("/p/ab", "/p/A"), 0);
    EXPECT_TRUE(fio_equal_nocase("ABC", "abc"));
    EXPECT_FALSE(fio_equal_nocase("ABC", "abcd"));
}

TEST_F(FioDir, FileSystemOperations) {
    FIO_PATH dir(at("a/b"));
    // Neither "a" nor "a/b" exists yet, so one call has to make both levels.
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir(dir));
    EXPECT_TRUE(FIO_FILE_SYSTEM::is_directory(dir));
    write("file.txt", "hello");
    // mkdir -p fails through a regular file.
    EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir(FIO_PATH(at("file.txt/sub"))));

    FIO_PATH src(at("file.txt")), dst(at("a/copy.txt"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::copy(src, dst, false));
    EXPECT_FALSE(FIO_FILE_SYSTEM::copy(src, dst, false));  // exists, no overwrite
    EXPECT_TRUE(FIO_FILE_SYSTEM::copy(src, dst, true));
    EXPECT_TRUE(FIO_FILE_SYSTEM::is_regular_file(dst));
    // The wildcard stands in the last part of the path and is matched against what the folder
    // holds: copy.txt fits "*.txt", and nothing in "a" fits "*.v".
    EXPECT_TRUE(FIO_FILE_SYSTEM::findfirst(FIO_PATH(at("a/*.txt"))));
    EXPECT_FALSE(FIO_FILE_SYSTEM::findfirst(FIO_PATH(at("a/*.v"))));

    FIO_PATH touched(at("t/new.lomb"));
    // Unlike the write() helper, touch makes no folders, so the same call succeeds only after the
    // mkdir below.
    EXPECT_FALSE(FIO_FILE_SYSTEM::touch(touched));  // its directory is missing
    FIO_FILE_SYSTEM::mkdir(FIO_PATH(at("t")));
    EXPECT_TRUE(FIO_FILE_SYSTEM::touch(touched));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists(touched));

    EXPECT_EQ(FIO_FILE_SYSTEM::fopen(FIO_PATH(at("missing/x.txt")), "r"), nullptr);
    // Both flags start opposite to the expected answer, so a call that left either one unset would
    // fail the checks.
    bool w = false, x = true;
    EXPECT_TRUE(FIO_FILE_SYSTEM::get_permissions(src, &w, &x));
    EXPECT_TRUE(w);
    EXPECT_FALSE(x);

    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(at("a"))));
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(FIO_PATH(at("a"))));
    // An empty path counts as missing, not as the current directory.
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(FIO_PATH("")));
}

TEST_F(FioDir, FindAllIsSortedAndFiltered) {
    for (const char* f : {"z.v", "b.sv", "a.V", "notes.txt"}) write(f);
    // A folder whose name passes the extension filter; it must not appear among the files found.
    fs::create_directories(root / "sub.v");
    std::vector<FIO_PATH> found;
    ASSERT_TRUE(FIO_FIND(FIO_PATH(root.string())).find_all("*", {"v", "sv"}, found, true, false));
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.filename());
    // The order is part of the result, whatever order the file system lists entries in. "a.V" is
    // found through "v", so the filter ignores letter case, and notes.txt is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"a.V", "b.sv", "z.v"}));
    std::vector<FIO_PATH> none;
    // A folder that cannot be searched gives false, which sets it apart from a search without
    // matches.
    EXPECT_FALSE(FIO_FIND(FIO_PATH(at("missing"))).find_all("*", {}, none, true, false));
}

TEST_F(FioDir, StreamsOpenByFullPathAndKeepTheirFirstFile) {
    std::string first = at("first.txt"), second = at("second.txt");
    std::brennic_ofstream out(first);
    ASSERT_TRUE(out.good());
    // A standard ofstream would set its fail bit here and drop what is written next. This one
    // stays good and goes on writing to first.txt, so second.txt is never made.
    out.open(second);  // already open: ignored
    out << "data";
    out.close();
    EXPECT_FALSE(fs::exists(second));
    std::brennic_ifstream in(first.c_str());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "data");

    std::brennic_ofstream bad(at("missing/dir/x.txt"));
    EXPECT_TRUE(bad.fail());
    // Inserting into a failed stream does nothing, so callers may write without checking every
    // line.
    bad << "ignored";
    std::brennic_ifstream missing(at("nothing.txt").c_str());
    EXPECT_TRUE(missing.fail());
}

}  // namespace

// A file is read whole, byte for byte, whatever its size says; one that
// cannot be read is false and leaves the text as it was.
TEST_F(FioDir, ReadFileWhole) {
    std::string binary;
    // Because 7 is odd, i * 7 runs through all 256 byte values, zero and line ends included. The
    // length, 12305, ends 17 bytes past a multiple of 4096.
    for (int i = 0; i < 3 * 4096 + 17; ++i) binary.push_back(static_cast<char>(i * 7));
    // The lengths cover an empty file, a single byte and both sides of 4096, where a read in
    // blocks of that size could lose or repeat a byte.
    for (const std::string& content : {std::string(), std::string("x"), std::string(4095, 'a'), std::string(4096, 'b'),
                                       std::string(4097, 'c'), binary}) {
        {
            // The inner block closes the stream, so the content has reached the file before it is
            // read back.
            std::ofstream out(root / "f", std::ios::binary | std::ios::trunc);
            out << content;
        }
        // Old text must be replaced, not added to; for the empty file this means it ends up empty.
        std::string text = "before";
        ASSERT_TRUE(fio_read_file(at("f"), text)) << content.size();
        EXPECT_EQ(text, content) << content.size();
    }
    std::string status;  // its size reads as 0 and it is not empty
    ASSERT_TRUE(fio_read_file("/proc/self/status", status));
    EXPECT_EQ(status.rfind("Name:", 0), 0u);
    // The two fail at different steps: a missing file cannot be opened, while Linux opens a folder
    // for reading and refuses only the read. The text must therefore not be cleared until the read
    // has succeeded.
    for (const std::string& unreadable : {at("missing"), root.string()}) {
        std::string text = "kept";
        EXPECT_FALSE(fio_read_file(unreadable, text)) << unreadable;
        EXPECT_EQ(text, "kept");
    }
}

// Atomic writes replace the file whole; a failed write leaves the old file
// and no temporary file behind.
TEST(FioAtomic, ReplacesWholeOrKeepsThePreviousFile) {
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("fio_atomic_", &error)) << error;
    std::string path = dir.path() + "/out.txt";
    ASSERT_TRUE(fio_write_file_atomically(path, "first\n", &error)) << error;
    // The writer puts out part of the content and then returns false. The target must not show
    // "half", and the reason the writer set is handed on as the error.
    EXPECT_FALSE(fio_write_file_atomically(
        path, [](std::ostream& os, std::string* why) { os << "half"; *why = "stopped"; return false; }, &error));
    EXPECT_EQ(error, "stopped");
    ASSERT_TRUE(fio_write_file_atomically(path, [](std::ostream& os, std::string*) { os << "second\n"; return true; },
                                          &error)) << error;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second\n");
    // Only out.txt may be left: a second regular file would be the temporary one of the stopped
    // write.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(fio_write_file_atomically(dir.path() + "/no/such/folder/x", "x", &error));
    EXPECT_NE(error.find("no/such/folder/x"), std::string::npos) << error;
}

// What a killed writer leaves ("<target>.tmpXXXXXX") goes; targets, files
// that only look alike, and the subfolders' files unless asked, stay.
TEST_F(FioDir, AbandonedTemporaryFilesOfKilledWritesAreRemoved) {
    for (const char* rel : {"a.tvm", "a.tvm.tmpQ1w2E3", "state.meta.tmpabcdef", "r.sqlite.tmpXy12Zw",
                            "r.sqlite.tmpXy12Zw-journal", "x.tmp", "y.tmpabc", "y.tmpabc-journal",
                            "sub/m.tvm.tmpZZZZZZ", "sub/m.tvm"})
        write(rel);
    // The four are a.tvm.tmpQ1w2E3, state.meta.tmpabcdef, r.sqlite.tmpXy12Zw and its "-journal"
    // companion. "x.tmp" has nothing after ".tmp" and "y.tmpabc" has three characters instead of
    // six, so both stay, as does the latter's journal.
    EXPECT_EQ(fio_remove_abandoned_temporary_files(root.string(), false), 4u);
    EXPECT_TRUE(fs::exists(at("sub/m.tvm.tmpZZZZZZ")));
    // The four above are already gone, so the count is the one file in the subfolder.
    EXPECT_EQ(fio_remove_abandoned_temporary_files(root.string(), true), 1u);
    for (const char* rel : {"a.tvm", "x.tmp", "y.tmpabc", "y.tmpabc-journal", "sub/m.tvm"})
        EXPECT_TRUE(fs::exists(at(rel))) << rel;
    EXPECT_EQ(fio_remove_abandoned_temporary_files(at("missing"), true), 0u);
}

TEST(FioAtomic, TempDirHonoursTmpdirAndIsRemoved) {
    std::string keep;
    {
        FIO_TEMP_DIR base;
        std::string error;
        ASSERT_TRUE(base.create("fio_base_", &error));
        const char* old = std::getenv("TMPDIR");
        // The value is copied because setenv may invalidate the pointer getenv gave; afterwards
        // that pointer serves only to tell whether the variable was set.
        std::string saved = old ? old : "";
        setenv("TMPDIR", base.path().c_str(), 1);
        FIO_TEMP_DIR inner;
        bool ok = inner.create("x_", &error);
        // Restored before the assertion, which leaves the function on failure: later tests would
        // otherwise inherit a TMPDIR that is removed with base.
        if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
        ASSERT_TRUE(ok) << error;
        // The layers are the temporary folder, the user's folder, the run's folder and then the
        // scratch folder, whose name starts with the prefix given to create().
        EXPECT_EQ(inner.path().rfind(base.path() + "/torvane-" + std::to_string(::getuid()) + "/torvane-run-", 0), 0u)
            << inner.path();
        EXPECT_EQ(std::filesystem::path(inner.path()).filename().string().rfind("x_", 0), 0u) << inner.path();
        keep = inner.path();
    }
    EXPECT_FALSE(std::filesystem::exists(keep));
}

// Scratch folders live in one folder per run. A run folder whose lock nobody
// holds (its run was killed) goes at the next run's first use; one whose
// lock is held (its run is alive) stays.
// They live in the user's private folder of runs, which is all a run looks
// through; a folder of that name that is not private (open to others, or a
// link) is not used, and the runs go directly in the temporary folder.
TEST(FioAtomic, RunFolderRemovesTheFoldersOfKilledRuns) {
    const std::string user_runs = "torvane-" + std::to_string(::getuid());
    enum class RUNS { PRIVATE, OPEN, LINK };
    for (RUNS kind : {RUNS::PRIVATE, RUNS::OPEN, RUNS::LINK}) {
        const fs::path base =
            fs::temp_directory_path() / ("fio_runs_" + std::to_string(::getpid()) + "_" + std::to_string(int(kind)));
        // Where the run is expected to settle: inside the user's folder if that is private,
        // otherwise directly in base. The folders of earlier runs are laid out there as well.
        const fs::path runs = kind == RUNS::PRIVATE ? base / user_runs : base;
        fs::create_directories(base / "elsewhere");
        if (kind == RUNS::OPEN) {
            fs::create_directories(base / user_runs);
            fs::permissions(base / user_runs, fs::perms::all);
        }
        if (kind == RUNS::LINK) fs::create_directory_symlink(base / "elsewhere", base / user_runs);
        fs::create_directories(runs / "torvane-run-killed");
        // create_directories leaves the mode to the umask, so the folder is narrowed to its owner
        // to count as private.
        if (kind == RUNS::PRIVATE) fs::permissions(runs, fs::perms::owner_all);
        fs::create_directories(runs / "torvane-run-alive");
        fs::create_directories(runs / "other");
        std::ofstream(runs / "torvane-run-killed" / "lock") << "";
        std::ofstream(runs / "torvane-run-killed" / "left.v") << "x";
        std::ofstream(runs / "torvane-run-alive" / "lock") << "";
        // Folders a run was still making when it ended: an old one goes, a
        // new one may be a run's at work.
        fs::create_directories(runs / "torvane-new-stale");
        fs::create_directories(runs / "torvane-new-fresh");
        // Only the age tells these two apart: the stale one is set back two hours, the fresh one
        // keeps the time it was made.
        fs::last_write_time(runs / "torvane-new-stale", fs::file_time_type::clock::now() - std::chrono::hours(2));
        // A flock belongs to the open file, not to the process, so this descriptor also blocks a
        // try through another descriptor in this same process. It has to stay open until the
        // cleanup has run.
        const int held = ::open((runs / "torvane-run-alive" / "lock").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

        const char* old = std::getenv("TMPDIR");
        const std::string saved = old ? old : "";
        setenv("TMPDIR", base.c_str(), 1);
        std::string error, made;
        {
            FIO_TEMP_DIR dir;
            ASSERT_TRUE(dir.create("scratch_", &error)) << error;
            made = dir.path();
        }
        // Asked after the scratch folder is gone, yet it must name the folder that held it: a run
        // keeps one folder while TMPDIR stays the same.
        const std::string run = fio_run_temp_folder(&error);
        if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
        ::close(held);

        SCOPED_TRACE(int(kind));
        EXPECT_EQ(fs::path(made).parent_path(), fs::path(run));
        EXPECT_EQ(fs::path(run).parent_path(), runs);
        EXPECT_EQ(fs::path(run).filename().string().rfind("torvane-run-", 0), 0u) << run;
        EXPECT_FALSE(fs::exists(made));
        EXPECT_FALSE(fs::exists(runs / "torvane-run-killed"));
        EXPECT_TRUE(fs::exists(runs / "torvane-run-alive"));
        EXPECT_FALSE(fs::exists(runs / "torvane-new-stale"));
        EXPECT_TRUE(fs::exists(runs / "torvane-new-fresh"));
        EXPECT_TRUE(fs::exists(runs / "other"));
        // In the link case anything in here would mean the link had been followed.
        EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
        fs::remove_all(base);
    }
}

// Runs starting together each keep their folder: one run looking for
// abandoned folders never takes another's folder, made a moment ago, for
// one (each run here ends without cleaning up, as a killed run does).
TEST(FioAtomic, RunsStartingTogetherKeepTheirFolders) {
    const fs::path base = fs::temp_directory_path() / ("fio_together_" + std::to_string(::getpid()));
    fs::create_directories(base);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", base.c_str(), 1);
    std::vector<pid_t> children;
    for (int k = 0; k < 48; ++k) {
        // The parent asks for no folder under base itself, so each child has to make its own
        // instead of inheriting one through the fork.
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string error;
            const std::string run = fio_run_temp_folder(&error);
            FIO_TEMP_DIR scratch;
            bool ok = !run.empty() && scratch.create("scratch_", &error);
            ::usleep(20000);
            // By now the children that started meanwhile have had time to look for abandoned
            // folders, so a folder taken by mistake shows up as missing. Leaving through _exit
            // runs no destructors, so the folders stay behind.
            ok = ok && fs::is_directory(scratch.path()) && fs::exists(fs::path(run) / "lock");
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal counts as failed too, not just one that found its folder
        // missing.
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    fs::remove_all(base);
    EXPECT_EQ(failed, 0);
}

// A run killed while it used another temporary folder (the in-memory one,
// or one an earlier TMPDIR named) is cleaned up there too: the user's
// folder of runs under each temporary folder a run may use is looked
// through, and goes when nothing is left in it.
TEST(FioAtomic, RunFolderRemovesKilledRunsUnderTheOtherTemporaryFolders) {
    const std::string user_runs = "torvane-" + std::to_string(::getuid());
    const fs::path base = fs::temp_directory_path() / ("fio_elsewhere_" + std::to_string(::getpid()));
    // TMPDIR will name the first, where the new run goes. The second holds a killed and a living
    // run, the third a killed run only, so the two can end differently.
    const fs::path used = base / "used", alive_there = base / "alive", killed_only = base / "killed";
    for (const fs::path& other : {alive_there, killed_only}) {
        fs::create_directories(other / user_runs / "torvane-run-killed");
        fs::permissions(other / user_runs, fs::perms::owner_all);
        std::ofstream(other / user_runs / "torvane-run-killed" / "lock") << "";
        std::ofstream(other / user_runs / "torvane-run-killed" / "request.log") << "x";
    }
    fs::create_directories(alive_there / user_runs / "torvane-run-alive");
    std::ofstream(alive_there / user_runs / "torvane-run-alive" / "lock") << "";
    const int held = ::open((alive_there / user_runs / "torvane-run-alive" / "lock").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(used);

    // The flags tell an unset variable from an empty one, so each is put back exactly as it was.
    const char* names[] = {"TMPDIR", "TMP", "TEMP"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    setenv("TMPDIR", used.c_str(), 1);
    setenv("TMP", alive_there.c_str(), 1);
    setenv("TEMP", killed_only.c_str(), 1);
    std::string error;
    // A single call both makes this run's folder and looks through the other temporary folders; no
    // scratch folder is needed to start the cleanup.
    const std::string run = fio_run_temp_folder(&error);
    for (int i = 0; i < 3; ++i)
        if (had[i]) setenv(names[i], saved[i].c_str(), 1); else unsetenv(names[i]);
    ::close(held);

    EXPECT_EQ(fs::path(run).parent_path(), used / user_runs) << error;
    EXPECT_FALSE(fs::exists(alive_there / user_runs / "torvane-run-killed"));
    EXPECT_TRUE(fs::exists(alive_there / user_runs / "torvane-run-alive"));
    // Here the killed run was the only entry, so the user's folder goes with it; in the folder
    // above the living run keeps it.
    EXPECT_FALSE(fs::exists(killed_only / user_runs));
    fs::remove_all(base);
}

// What a scratch folder takes counts the blocks its files hold: a range
// freed in a file another process writes (a tool's log) stops counting,
// reads as zeros, and the file keeps its size and its other bytes.
TEST(FioAtomic, ScratchUseCountsHeldBytesAndFreedRangesGo) {
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("fio_use_", &error)) << error;
    const std::string log = dir.path() + "/request.log";
    // 8 MiB in all, with 64 KiB to be kept at each end.
    constexpr size_t size = 8u << 20, kept = 64u << 10;
    std::ofstream(log, std::ios::binary) << std::string(size, 'x');
    FIO_SCRATCH_USE before, after;
    ASSERT_TRUE(fio_scratch_use(dir.path(), &before));
    EXPECT_GE(before.used, size);
    EXPECT_GT(before.size, before.used);
    EXPECT_GT(before.available, 0u);
    // The last two arguments are the begin and end offsets, not an offset and a length: bytes
    // 65536 up to 8323072 are freed and the last 64 KiB stay. Where the file system cannot do
    // this, the rest has nothing to check.
    if (!fio_free_file_range(log, kept, size - kept)) GTEST_SKIP() << "the file system cannot free a range of a file";
    ASSERT_TRUE(fio_scratch_use(dir.path(), &after));
    // The range holds size - 2 * kept bytes, but a drop of more than size - 4 * kept is enough.
    // That leaves 128 KiB of slack for blocks the file system does not give back.
    EXPECT_LT(after.used, before.used - (size - 4 * kept));
    EXPECT_EQ(fs::file_size(log), size);
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, kept), std::string(kept, 'x'));
    EXPECT_EQ(text.substr(kept, size - 2 * kept), std::string(size - 2 * kept, '\0'));
    EXPECT_EQ(text.substr(size - kept), std::string(kept, 'x'));
    EXPECT_TRUE(fio_free_file_range(log, 10, 10)) << "an empty range frees nothing";
}

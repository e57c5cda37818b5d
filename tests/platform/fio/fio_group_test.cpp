#include "fio/fio_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fio/fio_atomic.h"

namespace fs = std::filesystem;

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FioGroup : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("fio_group_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        a = (root / "report.rpt").string();
        b = (root / "report.xml").string();
        journal = (root / "report.pending").string();
        ASSERT_TRUE(fio_replace_files_together(journal, {{a, "old a"}, {b, "old b"}}, nullptr));
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    std::string a, b, journal;
};

TEST_F(FioGroup, ReplacesEveryFileAndLeavesNoStagingBehind) {
    ASSERT_TRUE(fio_replace_files_together(journal, {{a, "new a"}, {b, "new b"}}, nullptr));
    EXPECT_EQ(read(a), "new a");
    EXPECT_EQ(read(b), "new b");
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_FALSE(fs::exists(fio_group_staging_path(a)));
    EXPECT_FALSE(fs::exists(fio_group_staging_path(b)));
    // An empty group replaces nothing and leaves nothing pending.
    ASSERT_TRUE(fio_replace_files_together(journal, {}, nullptr));
    EXPECT_EQ(read(a), "new a");
    EXPECT_FALSE(fs::exists(journal));
}

// What a process killed at each point leaves, and what the next one sees
// once it has completed the pending replacement: all old or all new.
TEST_F(FioGroup, KilledReplacementEndsAllOldOrAllNew) {
    struct CASE {
        const char* label;
        bool staged_a, staged_b, journal_written, a_renamed;
        const char* a_after;
        const char* b_after;
    } cases[] = {
        {"before any staged file", false, false, false, false, "old a", "old b"},
        {"one file staged", true, false, false, false, "old a", "old b"},
        {"both staged, no journal", true, true, false, false, "old a", "old b"},
        {"journal written", true, true, true, false, "new a", "new b"},
        {"first file renamed", false, true, true, true, "new a", "new b"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(fio_replace_files_together(journal, {{a, "old a"}, {b, "old b"}}, nullptr));
        std::vector<std::pair<std::string, std::string>> left;
        if (c.staged_a) left.emplace_back(fio_group_staging_path(a), "new a");
        if (c.staged_b) left.emplace_back(fio_group_staging_path(b), "new b");
        if (c.a_renamed) left.emplace_back(a, "new a");
        if (c.journal_written) left.emplace_back(journal, a + "\n" + b + "\n");
        for (const auto& [path, content] : left) ASSERT_TRUE(fio_write_file_atomically(path, content, nullptr));
        ASSERT_TRUE(fio_complete_files_together(journal, nullptr));
        EXPECT_EQ(read(a), c.a_after);
        EXPECT_EQ(read(b), c.b_after);
        EXPECT_FALSE(fs::exists(journal));
        // The next replacement is whole whatever was left.
        ASSERT_TRUE(fio_replace_files_together(journal, {{a, "next a"}, {b, "next b"}}, nullptr));
        EXPECT_EQ(read(a) + read(b), "next anext b");
    }
}

TEST_F(FioGroup, FileThatCannotBeWrittenLeavesEveryTargetAsItWas) {
    const std::string unwritable = (root / "no" / "such" / "file").string();
    std::string error;
    EXPECT_FALSE(fio_replace_files_together(journal, {{a, "new a"}, {unwritable, "x"}}, &error));
    EXPECT_NE(error.find("no/such"), std::string::npos) << error;
    EXPECT_EQ(read(a), "old a");
    EXPECT_FALSE(fs::exists(fio_group_staging_path(a)));
    EXPECT_FALSE(fs::exists(journal));
}

// The journal is written beside the staged files: one that cannot be
// written fails the group naming it, with every target as it was and no
// staged or temporary file left.
TEST_F(FioGroup, JournalThatCannotBeWrittenLeavesEveryTargetAsItWas) {
    const std::string nowhere = (root / "no" / "such" / "report.pending").string();
    std::string error;
    EXPECT_FALSE(fio_replace_files_together(nowhere, {{a, "new a"}, {b, "new b"}}, &error));
    EXPECT_NE(error.find(nowhere), std::string::npos) << error;
    EXPECT_EQ(read(a), "old a");
    EXPECT_EQ(read(b), "old b");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".new") == std::string::npos && name.find(".tmp") == std::string::npos) << name;
    }
}

// The staged files of a group are written side by side, and the renames
// in its folders synced side by side: every target gets its own content,
// and a file that cannot be written, wherever it stands in the group,
// fails it with that file's reason, leaves every target as it was and no
// staged file behind.
TEST_F(FioGroup, FilesWrittenSideBySideEndAllNewOrAllAsTheyWere) {
    constexpr size_t count = 9;
    std::vector<std::string> targets;
    // In two folders, as a report's forms and its database copy are.
    fs::create_directories(root / "db");
    for (size_t i = 0; i < count; ++i)
        targets.push_back((root / (i % 2 ? "db" : "") / ("form" + std::to_string(i) + ".txt")).string());
    std::vector<FIO_GROUP_FILE> old_group;
    for (size_t i = 0; i < count; ++i) old_group.push_back({targets[i], "old " + std::to_string(i)});
    ASSERT_TRUE(fio_replace_files_together(journal, old_group, nullptr));
    const long none = -1;
    for (long failing : {none, 0L, 4L, static_cast<long>(count) - 1}) {
        SCOPED_TRACE("failing file " + std::to_string(failing));
        std::vector<FIO_GROUP_FILE> group;
        for (size_t i = 0; i < count; ++i) group.push_back({targets[i], "new " + std::to_string(i)});
        if (failing != none) group[static_cast<size_t>(failing)].path = (root / "no" / "such" / "folder" / "f").string();
        std::string error;
        EXPECT_EQ(fio_replace_files_together(journal, group, &error), failing == none) << error;
        if (failing != none) {
            EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
        }
        for (size_t i = 0; i < count; ++i) {
            if (static_cast<long>(i) == failing) continue;
            EXPECT_EQ(read(targets[i]), (failing == none ? "new " : "old ") + std::to_string(i));
            EXPECT_FALSE(fs::exists(fio_group_staging_path(targets[i])));
        }
        EXPECT_FALSE(fs::exists(journal));
        if (failing == none) {
            ASSERT_TRUE(fio_replace_files_together(journal, old_group, nullptr));
        }
    }
}

// A target that cannot be replaced (a folder in a file's place), first,
// between or last in the group: the group fails naming it, before any
// target is touched, and leaves no staged file, temporary file or journal.
TEST_F(FioGroup, TargetThatCannotBeReplacedFailsBeforeAnyTargetChanges) {
    fs::create_directories(root / "db");
    const std::vector<std::string> targets = {a, b, (root / "db" / "stored.json").string()};
    std::vector<FIO_GROUP_FILE> old_group;
    for (const std::string& t : targets) old_group.push_back({t, "old " + fs::path(t).filename().string()});
    const std::string folder = (root / "in_the_way").string();
    for (size_t place = 0; place <= targets.size(); ++place) {
        SCOPED_TRACE("folder at place " + std::to_string(place));
        ASSERT_TRUE(fio_replace_files_together(journal, old_group, nullptr));
        fs::create_directories(folder);
        std::vector<FIO_GROUP_FILE> group;
        for (const std::string& t : targets) group.push_back({t, "new"});
        group.insert(group.begin() + static_cast<long>(place), FIO_GROUP_FILE{folder, "new"});
        std::string error;
        EXPECT_FALSE(fio_replace_files_together(journal, group, &error));
        EXPECT_NE(error.find("in_the_way"), std::string::npos) << error;
        for (const FIO_GROUP_FILE& old : old_group) EXPECT_EQ(read(old.path), old.content);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::exists(journal));
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find(".new") == std::string::npos && name.find(".tmp") == std::string::npos) << name;
        }
        // Nothing is pending: the next group, with the folder gone, is whole.
        ASSERT_TRUE(fio_complete_files_together(journal, nullptr));
        fs::remove_all(folder);
        ASSERT_TRUE(fio_replace_files_together(journal, group, nullptr));
        for (const FIO_GROUP_FILE& file : group) EXPECT_EQ(read(file.path), "new");
        fs::remove(folder);
    }
}

// A second lock on the file, even from this process, is refused and names
// the holder; it is free again once the holder lets go.
TEST_F(FioGroup, LockIsExclusiveAndNamesItsHolder) {
    const std::string path = (root / "run.lock").string();
    FIO_FILE_LOCK first;
    ASSERT_EQ(first.acquire(path, nullptr, nullptr), FIO_FILE_LOCK::LOCKED);
    FIO_FILE_LOCK second;
    long holder = 0;
    EXPECT_EQ(second.acquire(path, &holder, nullptr), FIO_FILE_LOCK::HELD_BY_OTHER);
    EXPECT_EQ(holder, static_cast<long>(getpid()));
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquire(path, &holder, nullptr), FIO_FILE_LOCK::LOCKED);
    std::string error;
    FIO_FILE_LOCK nowhere;
    EXPECT_EQ(nowhere.acquire((root / "no" / "run.lock").string(), nullptr, &error), FIO_FILE_LOCK::FAILED);
    EXPECT_NE(error.find("run.lock"), std::string::npos) << error;
}

}  // namespace

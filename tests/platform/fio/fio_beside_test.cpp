#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fio/fio_atomic.h"
#include "fio/fio_beside.h"
#include "fio/fio_unsynced.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t entries_in(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.exists() ? 1 : 0;
    return n;
}

class FioBeside : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(dir.create("fio_beside_", &error)) << error;
        fs::create_directories(at("many"));
    }
    void TearDown() override { EXPECT_TRUE(fio_finish_commits_beside()); }
    std::string at(const std::string& name) const { return dir.path() + "/" + name; }
    FIO_TEMP_DIR dir;
    // Commits are handed over only in a run that allows it.
    std::optional<FIO_COMMITS_BESIDE_ALLOWED> own_steps{std::in_place};
    std::vector<std::string> failures;
    FIO_COMMITS_BESIDE::FAILURE_HANDLER record = [this](const std::string& e) { failures.push_back(e); };
};

// Commits handed over land in the order they were made, and before a later
// commit made without a scope renames its own file: a file replaced by
// turns, in and out of a scope, ends with the content written last. Files
// whose sync is under way are not taken for leftovers of a killed write.
// Many more commits than may be under way at once all land.
TEST_F(FioBeside, FilesLandWholeAndTheLastWriteWins) {
    std::string error;
    {
        FIO_COMMITS_BESIDE beside(record);
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(fio_write_file_atomically(at("a.txt"), "a" + std::to_string(i), &error)) << error;
            ASSERT_TRUE(fio_write_file_atomically(at("b.txt"), "b" + std::to_string(i), &error)) << error;
        }
        for (int i = 0; i < 150; ++i)
            ASSERT_TRUE(fio_write_file_atomically(at("many/" + std::to_string(i)), std::to_string(i), &error))
                << error;
    }
    ASSERT_TRUE(fio_write_file_atomically(at("a.txt"), "after the scope", &error)) << error;
    EXPECT_EQ(read_text(at("a.txt")), "after the scope");
    {
        FIO_COMMITS_BESIDE beside(record);
        ASSERT_TRUE(fio_write_file_atomically(at("c.txt"), "c", &error)) << error;
    }
    EXPECT_EQ(fio_remove_abandoned_temporary_files(dir.path(), false), 0u);
    EXPECT_TRUE(fio_finish_commits_beside());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(read_text(at("a.txt")), "after the scope");
    EXPECT_EQ(read_text(at("b.txt")), "b7");
    EXPECT_EQ(read_text(at("c.txt")), "c");
    for (int i = 0; i < 150; i += 149) EXPECT_EQ(read_text(at("many/" + std::to_string(i))), std::to_string(i));
    EXPECT_EQ(entries_in(at("many")), 150u);
    EXPECT_EQ(entries_in(dir.path()), 4u);  // no temporary file is left
}

// A commit that cannot rename answers true when it is handed over; the
// failure comes out once, at the finish, through the handler of the scope it
// was made in, with the reason a commit gives; the temporary file goes and
// the target stays as it was. Writes failing before the hand-over still
// answer false at once.
TEST_F(FioBeside, AFailureReachesTheScopesHandlerAtTheFinish) {
    fs::create_directories(at("taken/inside"));
    std::vector<std::string> outer_failures;
    std::string error;
    {
        FIO_COMMITS_BESIDE outer([&](const std::string& e) { outer_failures.push_back(e); });
        {
            FIO_COMMITS_BESIDE inner(record);
            EXPECT_TRUE(fio_write_file_atomically(at("taken"), "x", &error)) << error;
            EXPECT_FALSE(fio_write_file_atomically(at("no/such/folder/x"), "x", &error));
            EXPECT_NE(error.find("no/such/folder/x"), std::string::npos) << error;
        }
        EXPECT_TRUE(fio_write_file_atomically(at("fine.txt"), "fine", &error)) << error;
    }
    EXPECT_FALSE(fio_finish_commits_beside());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("cannot write \"" + at("taken") + "\": ", 0), 0u) << failures[0];
    EXPECT_TRUE(outer_failures.empty());
    EXPECT_TRUE(fs::is_directory(at("taken/inside")));
    EXPECT_EQ(read_text(at("fine.txt")), "fine");
    EXPECT_EQ(entries_in(dir.path()), 3u);  // "many", "taken" and "fine.txt"
    EXPECT_TRUE(fio_finish_commits_beside());  // said once
    EXPECT_EQ(failures.size(), 1u);
}

// Outside a run that allows the hand-over (a user's script, the shell), a
// commit in a scope is made as without one: the file is in place when commit
// answers, and a rename that fails is commit's own answer. Within such a run
// the same commits answer true, land by the finish, and the failure reaches
// the handler there with the same reason.
TEST_F(FioBeside, CommitsAreHandedOverOnlyInARunThatAllowsIt) {
    fs::create_directories(at("taken/inside"));
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        own_steps.reset();
        if (allowed) own_steps.emplace();
        failures.clear();
        const std::string content = allowed ? "handed over" : "inline";
        std::string error;
        {
            FIO_COMMITS_BESIDE beside(record);
            EXPECT_EQ(FIO_COMMITS_BESIDE::open_on_this_thread() != nullptr, allowed);
            ASSERT_TRUE(fio_write_file_atomically(at("x.txt"), content, &error)) << error;
            if (!allowed) {
                EXPECT_EQ(read_text(at("x.txt")), content);
            }
            EXPECT_EQ(fio_write_file_atomically(at("taken"), "x", &error), allowed);
        }
        EXPECT_EQ(fio_finish_commits_beside(), !allowed);
        EXPECT_EQ(read_text(at("x.txt")), content);
        if (allowed) {
            ASSERT_EQ(failures.size(), 1u);
            error = failures[0];
        } else {
            EXPECT_TRUE(failures.empty());
        }
        EXPECT_EQ(error.rfind("cannot write \"" + at("taken") + "\": ", 0), 0u) << error;
        EXPECT_TRUE(fs::is_directory(at("taken/inside")));
        EXPECT_EQ(entries_in(dir.path()), 3u);  // "many", "taken" and "x.txt": no temporary file
    }
}

// The scope belongs to its thread: another thread's commits, and commits
// under a scope of unsynced writes, are renamed before they answer.
TEST_F(FioBeside, OnlyTheScopesThreadHandsCommitsOver) {
    FIO_COMMITS_BESIDE beside(record);
    EXPECT_NE(FIO_COMMITS_BESIDE::open_on_this_thread(), nullptr);
    bool other_thread_done = false;
    std::thread([&] {
        std::string error;
        EXPECT_EQ(FIO_COMMITS_BESIDE::open_on_this_thread(), nullptr);
        other_thread_done = fio_write_file_atomically(at("other.txt"), "other", &error) &&
                            read_text(at("other.txt")) == "other";
    }).join();
    EXPECT_TRUE(other_thread_done);
    {
        FIO_UNSYNCED_WRITES unsynced;
        std::string error;
        ASSERT_TRUE(fio_write_file_atomically(at("unsynced.txt"), "u", &error)) << error;
        EXPECT_EQ(read_text(at("unsynced.txt")), "u");
    }
}

}  // namespace

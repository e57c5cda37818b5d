// The message database: posted messages written to SQLite, read back with
// a separate connection as the tools that use it do.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msg/msg.h"

namespace fs = std::filesystem;

namespace {

class MsgDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("msg_db_" + std::to_string(getpid()));
        fs::remove_all(dir);
        // A fresh file per test: the process empties a file's table only once.
        static int counter = 0;
        file = (dir / "sub" / ("proj" + std::to_string(counter++) + ".syn.crell")).string();
        msg_set_message_db_locator([this] { return located ? file : std::string(); });
    }
    void TearDown() override {
        msg_close_message_db();
        msg_set_message_db_locator(nullptr);
        fs::remove_all(dir);
    }

    // "id|text|file|line" per row (or the columns asked for), NULL as "<null>".
    std::vector<std::string> rows(const std::string& columns = "message_id, text, file, line") {
        msg_flush_message_db();
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {"<no database>"};
        }
        auto collect = [](void* ctx, int n, char** v, char**) {
            std::string row;
            for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(v[i] ? v[i] : "<null>");
            static_cast<std::vector<std::string>*>(ctx)->push_back(row);
            return 0;
        };
        sqlite3_exec(db, ("SELECT " + columns + " FROM messages;").c_str(), collect, &out, nullptr);
        sqlite3_close(db);
        return out;
    }

    // The schema version the file records.
    int schema_version() {
        sqlite3* db = nullptr;
        int version = -1;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA user_version;", [](void* ctx, int, char** v, char**) {
                *static_cast<int*>(ctx) = std::stoi(v[0]);
                return 0;
            }, &version, nullptr);
        sqlite3_close(db);
        return version;
    }

    static void post(MSG_POST* m, MSG_ID id, const char* text, const char* where = nullptr, int line = 0) {
        MSG_REPORT quiet;
        m->set_report(&quiet);
        m->set_id(id);
        m->fill(text);
        if (where) {
            MSG_TEXT_LOCATION_SCHEMA loc(where, line);
            m->add_location(where, &loc);
        }
        m->post();
        delete m;
    }

    fs::path dir;
    std::string file;
    bool located = true;
};

TEST_F(MsgDbTest, PostedMessagesAndTheirDetailsBecomeRows) {
    auto* parent = new MSG_E;
    auto* detail = new MSG_I;
    detail->set_id(2);
    detail->fill("detail/IDETAIL");
    parent->add_msg(detail);
    post(parent, 23709, "Constant has no size/ECONST", "top.v", 12);
    post(new MSG_W, 7, "No location/WNOLOC");
    auto* off = new MSG_W;
    off->set_disabled(true);
    post(off, 8, "disabled/WOFF");
    post(new MSG_W_NULL, 9, "suppressed/WNULL");
    EXPECT_EQ(rows(), (std::vector<std::string>{"23709|Constant has no size|top.v|12", "2|detail|<null>|<null>",
                                                "7|No location|<null>|<null>"}));
    EXPECT_EQ(rows("message_id, severity"), (std::vector<std::string>{"23709|Error", "2|Info", "7|Warning"}));
}

// Texts go in as bound values: quotes and SQL in a message are just text.
TEST_F(MsgDbTest, MessageTextIsStoredAsGiven) {
    const char* nasty = "it's \"x\"'); DROP TABLE messages; --/ENASTY";
    post(new MSG_E, 1, nasty, "a'b.v", 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|it's \"x\"'); DROP TABLE messages; --|a'b.v|3"}));
}

TEST_F(MsgDbTest, NothingIsWrittenWhileNoCompilationIsOpen) {
    located = false;
    post(new MSG_E, 1, "early/EEARLY");
    EXPECT_FALSE(fs::exists(file));
    located = true;
    post(new MSG_E, 2, "late/ELATE");
    EXPECT_EQ(rows(), (std::vector<std::string>{"2|late|<null>|<null>"}));
}

// Rows of an earlier run go when the process first opens the file, and so
// does its table of an earlier version (without the severity column);
// closing and reopening within the run keeps the run's rows.
TEST_F(MsgDbTest, TableHoldsTheMessagesOfThisRun) {
    fs::create_directories(fs::path(file).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE messages (message_id TEXT, text TEXT, file TEXT, line INTEGER);"
                 "INSERT INTO messages VALUES ('5', 'old run', NULL, NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    post(new MSG_E, 1, "first/EFIRST");
    msg_close_message_db();
    post(new MSG_E, 2, "second/ESECOND");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|first|<null>|<null>", "2|second|<null>|<null>"}));
    EXPECT_EQ(schema_version(), 2) << "the file of an earlier run gets this run's schema version";
}

// A helper process posts into the database of the run that started it: the
// rows that run wrote (here by another connection, as the parent process
// does) stay, and the helper's follow them.
TEST_F(MsgDbTest, HelperAddsToTheMessagesOfItsRun) {
    fs::create_directories(fs::path(file).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE messages (message_id TEXT, severity TEXT, text TEXT, file TEXT, line INTEGER);"
                 "INSERT INTO messages VALUES ('1', 'Error', 'the run''s own', NULL, NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    msg_message_db_adds_to_run(true);
    post(new MSG_W, 2, "the helper's/WHELPER");
    msg_message_db_adds_to_run(false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|the run's own|<null>|<null>", "2|the helper's|<null>|<null>"}));
}

// A database that cannot be written is set aside; posting goes on.
TEST_F(MsgDbTest, UnwritableDatabaseNeverStopsPosting) {
    fs::create_directories(file);  // a folder where the file should be
    MSG_REPORT report;
    auto* m = new MSG_E;
    m->set_report(&report);
    m->fill("still posted/ESTILL");
    testing::internal::CaptureStderr();
    m->post();
    delete m;
    auto* again = new MSG_E;
    again->set_report(&report);
    again->fill("again/EAGAIN");
    again->post();
    delete again;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.records().size(), 2u);
    EXPECT_NE(err.find("message database"), std::string::npos);
    // Said once, not for every message.
    EXPECT_EQ(err.find("message database"), err.rfind("message database"));
}

// Another run on the same project: between two messages this run holds no
// lock, and a message posted while the other run writes waits its turn.
TEST_F(MsgDbTest, TwoRunsOnOneProjectTakeTurns) {
    post(new MSG_E, 1, "first/EFIRST");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK)
        << "the run still holds its write lock between messages";
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "INSERT INTO messages (message_id, text) VALUES ('9', 'other run'); COMMIT;", nullptr, nullptr,
                     nullptr);
    });
    testing::internal::CaptureStderr();
    post(new MSG_E, 2, "second/ESECOND");
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|first|<null>|<null>", "9|other run|<null>|<null>",
                                                "2|second|<null>|<null>"}));
}

// A file that is not a database is moved aside under ".damaged" and the
// run's messages go to a fresh one; the damaged bytes are kept.
TEST_F(MsgDbTest, DamagedDatabaseIsMovedAsideAndStartedAfresh) {
    fs::create_directories(fs::path(file).parent_path());
    const std::string junk(8192, 'x');
    std::ofstream(file) << junk;
    testing::internal::CaptureStderr();
    post(new MSG_E, 1, "kept/EKEPT");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("moved to \"" + file + ".damaged\""), std::string::npos) << err;
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|kept|<null>|<null>"}));
    std::ifstream aside(file + ".damaged");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), junk);
}

// A symbolic link in the database's place is never followed: nothing is
// created or written where it points, and posting goes on.
TEST_F(MsgDbTest, SymlinkedDatabaseIsRefused) {
    fs::create_directories(fs::path(file).parent_path());
    const fs::path target = dir / "elsewhere.syn.crell";
    fs::create_symlink(target, file);
    MSG_REPORT report;
    auto* m = new MSG_E;
    m->set_report(&report);
    m->fill("posted/EPOSTED");
    testing::internal::CaptureStderr();
    m->post();
    delete m;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
    EXPECT_EQ(report.records().size(), 1u);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(file));
}

}  // namespace

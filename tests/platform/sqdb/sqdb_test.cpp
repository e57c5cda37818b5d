// The storage layer: whole databases replace the previous file only when
// complete, opening never creates or follows what it should not, and a
// user's query is refused unless it only reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "sqdb/sqdb.h"

namespace fs = std::filesystem;

namespace {

// Exercises the database helpers on real files in a folder of their own, which goes away with the
// object that made it. The tests write, reopen and read back small databases, so they judge what
// reached the disk as well as the returned result and error text. The query test offers a list of
// statements to one connection and compares the refusals. The last test, on a database in memory,
// checks the time limit on a running query.
struct SCRATCH {
    fs::path dir;
    SCRATCH() {
        std::string name = (fs::temp_directory_path() / "sqdb_test_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. The folder name is then unique to this object.
        dir = mkdtemp(name.data());
    }
    ~SCRATCH() { fs::remove_all(dir); }
};

// The value of t.x, the one row written below.
int stored_value(const fs::path& path) {
    std::string error;
    auto db = sqdb_open(path.string(), SQDB_MODE::READ_ONLY, &error);
    // The function returns a value, so it cannot use the ASSERT macros. A thrown exception fails
    // the calling test and carries the reason.
    if (!db) throw std::runtime_error(error);
    return db->execAndGet("SELECT x FROM t").getInt();
}

TEST(Sqdb, WriteNewReplacesTheFileOnlyWhenComplete) {
    SCRATCH s;
    const fs::path path = s.dir / "records.sqlite";
    auto write = [&](int value, bool fail, std::string* error) {
        // The version number 7 is passed for the new database and read back below through
        // sqdb_schema_version.
        return sqdb_write_new(path.string(), 7, [&](SQLite::Database& db) {
            db.exec("CREATE TABLE t(x INTEGER)");
            db.exec("INSERT INTO t VALUES(" + std::to_string(value) + ")");
            // The failure comes after the table and its row were written, so there is a partly
            // filled database to throw away.
            if (fail) throw std::runtime_error("fill failed");
        }, error);
    };
    std::string error;
    ASSERT_TRUE(write(1, false, &error)) << error;
    ASSERT_TRUE(write(2, false, &error)) << error << ": an existing file is replaced";
    EXPECT_EQ(stored_value(path), 2);
    {
        auto db = sqdb_open(path.string(), SQDB_MODE::READ_ONLY, &error);
        ASSERT_NE(db, nullptr) << error;
        EXPECT_EQ(sqdb_schema_version(*db), 7);
    }

    EXPECT_FALSE(write(3, true, &error));
    // The error is the target path followed by the text of the exception thrown while filling.
    EXPECT_EQ(error, path.string() + ": fill failed");
    EXPECT_EQ(stored_value(path), 2) << "a failed write leaves the previous file";
    // Three writes went to this folder, one of them failed. Only records.sqlite may remain, so the
    // count is 1.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(s.dir)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file or journal is left behind";

    // With the parent folder absent nothing can be written, even by an empty fill function, and
    // the error has to name the path.
    EXPECT_FALSE(sqdb_write_new((s.dir / "missing" / "r.sqlite").string(), 1, [](SQLite::Database&) {}, &error));
    EXPECT_NE(error.find("missing/r.sqlite"), std::string::npos) << error;
}

TEST(Sqdb, OpeningNeitherCreatesForReadingNorFollowsLinks) {
    SCRATCH s;
    std::string error;
    EXPECT_EQ(sqdb_open((s.dir / "none.sqlite").string(), SQDB_MODE::READ_ONLY, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(s.dir / "none.sqlite"));

    // Opening for writing does create the file. The connection closes at the end of this
    // statement, but the file stays as the target for the link.
    EXPECT_NE(sqdb_open((s.dir / "new.sqlite").string(), SQDB_MODE::READ_WRITE, &error), nullptr) << error;
    fs::create_symlink(s.dir / "new.sqlite", s.dir / "link.sqlite");
    // The target is a database that has just been opened without trouble, so the refusal can only
    // come from the link.
    EXPECT_EQ(sqdb_open((s.dir / "link.sqlite").string(), SQDB_MODE::READ_WRITE, &error), nullptr);
}

TEST(Sqdb, ReadQueriesAreOneStatementThatOnlyReads) {
    SCRATCH s;
    std::string error;
    auto db = sqdb_open((s.dir / "q.sqlite").string(), SQDB_MODE::READ_WRITE, &error);
    ASSERT_NE(db, nullptr) << error;
    db->exec("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES(5);");
    const struct {
        const char* sql;
        SQDB_QUERY_REFUSAL refusal;
    } cases[] = {
        {"SELECT x FROM t", SQDB_QUERY_REFUSAL::NONE},
        {"  with q AS (SELECT x FROM t) select * from q ; ;", SQDB_QUERY_REFUSAL::NONE},
        {"INSERT INTO t VALUES(6)", SQDB_QUERY_REFUSAL::NOT_READ_ONLY},
        {"PRAGMA user_version", SQDB_QUERY_REFUSAL::NOT_READ_ONLY},
        {"", SQDB_QUERY_REFUSAL::NOT_READ_ONLY},
        {"SELECT x FROM t; DELETE FROM t", SQDB_QUERY_REFUSAL::MORE_THAN_ONE},
        {"SELECT y FROM t", SQDB_QUERY_REFUSAL::SQL_ERROR},
    };
    for (const auto& c : cases) {
        // Both results are reset for each case, so a value left by the previous statement cannot
        // satisfy the checks.
        SQDB_QUERY_REFUSAL refusal = SQDB_QUERY_REFUSAL::NONE;
        error.clear();
        auto query = sqdb_prepare_read_query(*db, c.sql, &refusal, &error);
        EXPECT_EQ(refusal, c.refusal) << c.sql;
        EXPECT_EQ(query != nullptr, c.refusal == SQDB_QUERY_REFUSAL::NONE) << c.sql;
        // Only an SQL error brings a text. The other refusals are told by the enum value alone and
        // leave the string empty.
        EXPECT_EQ(error.empty(), c.refusal != SQDB_QUERY_REFUSAL::SQL_ERROR) << c.sql << ": " << error;
        if (query) {
            ASSERT_TRUE(query->executeStep()) << c.sql;
            EXPECT_EQ(query->getColumn(0).getInt(), 5) << c.sql;
        }
    }
    // An INSERT that ran would make the count 2, and a DELETE that ran would make it 0.
    EXPECT_EQ(db->execAndGet("SELECT count(*) FROM t").getInt(), 1) << "no refused statement ran";
}

}  // namespace

namespace {

// A query that never ends is interrupted at the deadline, and the step says
// so; once the deadline object goes, the connection runs queries unlimited.
TEST(Sqdb, DeadlineInterruptsAQueryThatNeverEnds) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
    const auto start = std::chrono::steady_clock::now();
    {
        SQDB_DEADLINE deadline(db, std::chrono::milliseconds(200));
        // The recursion has no end condition and count(*) gives its row only after the last input
        // row, so the first step cannot return by itself. The statement is declared after the
        // deadline and is therefore destroyed before it.
        SQLite::Statement endless(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                      "SELECT count(*) FROM c");
        EXPECT_THROW(endless.executeStep(), SQLite::Exception);
        EXPECT_TRUE(deadline.expired());
    }
    // The bound is far above the 200 milliseconds of the deadline, so a slow machine passes but a
    // late interrupt does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A second deadline on the same connection must start fresh: the expiry of the first may not
    // stop this query. The recursion ends at x = 100000, which gives 100000 rows.
    SQDB_DEADLINE generous(db, std::chrono::seconds(60));
    EXPECT_EQ(db.execAndGet("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                            "SELECT count(*) FROM c")
                  .getInt(),
              100000);
    EXPECT_FALSE(generous.expired());
}

}  // namespace

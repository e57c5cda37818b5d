// Storage: the one way to open, create, write and read an SQLite database
// (the message database, the removed-registers report, the records that
// come after them), on SQLiteCpp. No other code calls SQLite directly.
//
// A database written whole (a report) is made in a temporary file beside
// the target and renamed over it only when complete, so a reader sees the
// previous file or the new one, never half of one. Every database this layer
// creates records its schema version in the file header (PRAGMA
// user_version); tables and columns are the callers' own.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How a database is opened. READ_WRITE creates a missing file and never
// follows a symbolic link. READ_WRITE_ONE_THREAD is READ_WRITE for a
// connection that only one thread ever uses (opened, used and closed there):
// SQLite then leaves out the lock it otherwise takes on every call made on
// the connection (every value bound, every step).
enum class SQDB_MODE { READ_ONLY, READ_WRITE, READ_WRITE_ONE_THREAD };

// SQLite result codes callers look at (primary codes; extended ones carry
// them in the low byte).
enum SQDB_RESULT : int { SQDB_OK = 0, SQDB_ERROR = 1, SQDB_ROW = 100, SQDB_DONE = 101 };

// The database at path; null with SQLite's reason in *error when it cannot
// be opened. busy_timeout_ms: how long a write waits for another process's.
std::unique_ptr<SQLite::Database> sqdb_open(const std::string& path, SQDB_MODE mode, std::string* error,
                                            int busy_timeout_ms = 0);

// Whether a result code says the file is no database or a damaged one.
bool sqdb_is_damage(int code);

// The schema version recorded in the file (0 when none was).
int sqdb_schema_version(SQLite::Database& db);
// SQDB_OK or SQLite's result code.
int sqdb_set_schema_version(SQLite::Database& db, int version);

// Writes a new database at path: fill creates and fills its tables in one
// transaction on a fresh file beside path, which then replaces path. False
// with the reason (naming path) when anything fails; path is then untouched.
bool sqdb_write_new(const std::string& path, int schema_version, const std::function<void(SQLite::Database&)>& fill,
                    std::string* error);

// Why sqdb_prepare_read_query refused a query.
enum class SQDB_QUERY_REFUSAL {
    NONE,
    SQL_ERROR,      // SQLite could not prepare it (reason in *error)
    NOT_READ_ONLY,  // not one SELECT (or WITH) statement that only reads and returns columns
    MORE_THAN_ONE,  // more than one statement
};

// The statement of a user's query that may only read: one SELECT (or WITH)
// statement that changes nothing and returns columns. Null with the refusal
// otherwise.
std::unique_ptr<SQLite::Statement> sqdb_prepare_read_query(SQLite::Database& db, const std::string& sql,
                                                           SQDB_QUERY_REFUSAL* refusal, std::string* error);

// A time limit on the statements run on a connection while the object
// lives: SQLite's progress handler interrupts a statement still working at
// the deadline (its step then fails with SQLite's "interrupted"), so that a
// user's query that never ends (a recursive one) ends with an error.
class SQDB_DEADLINE {
public:
    SQDB_DEADLINE(SQLite::Database& db, std::chrono::milliseconds limit);
    ~SQDB_DEADLINE();
    SQDB_DEADLINE(const SQDB_DEADLINE&) = delete;
    SQDB_DEADLINE& operator=(const SQDB_DEADLINE&) = delete;
    // Whether a statement was interrupted for the deadline.
    bool expired() const { return m_expired; }

private:
    static int on_progress(void* self);
    SQLite::Database& m_db;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_expired = false;
};

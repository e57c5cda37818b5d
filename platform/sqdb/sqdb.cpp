#include "sqdb/sqdb.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "fio/fio_atomic.h"

static_assert(SQDB_OK == SQLITE_OK && SQDB_ERROR == SQLITE_ERROR && SQDB_ROW == SQLITE_ROW && SQDB_DONE == SQLITE_DONE);

namespace {

// The first word of a statement, in upper case.
std::string leading_keyword(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    std::string word;
    for (; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
    return word;
}

bool is_blank_tail(const char* tail) {
    for (; tail != nullptr && *tail != '\0'; ++tail)
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail))) return false;
    return true;
}

void remove_journal(const std::string& database) {
    std::error_code ec;
    std::filesystem::remove(database + "-journal", ec);
}

}  // namespace

std::unique_ptr<SQLite::Database> sqdb_open(const std::string& path, SQDB_MODE mode, std::string* error,
                                            int busy_timeout_ms) {
    int flags = mode == SQDB_MODE::READ_ONLY ? SQLITE_OPEN_READONLY
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    if (mode == SQDB_MODE::READ_WRITE_ONE_THREAD) flags |= SQLITE_OPEN_NOMUTEX;
    try {
        return std::make_unique<SQLite::Database>(path, flags, busy_timeout_ms);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

bool sqdb_is_damage(int code) {
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

int sqdb_schema_version(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version;").getInt(); }

int sqdb_set_schema_version(SQLite::Database& db, int version) {
    return db.tryExec("PRAGMA user_version = " + std::to_string(version) + ";");
}

bool sqdb_write_new(const std::string& path, int schema_version, const std::function<void(SQLite::Database&)>& fill,
                    std::string* error) {
    FIO_ATOMIC_FILE file(path);
    if (!file.open(error)) return false;
    try {
        SQLite::Database db(file.temp_path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        // The file is new, under a name of its own until the commit below
        // syncs and renames it whole: a journal on disk and syncs of its own
        // would guard nothing (a failed fill discards the file).
        db.exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;");
        SQLite::Transaction transaction(db);
        if (int code = sqdb_set_schema_version(db, schema_version); code != SQLITE_OK)
            throw SQLite::Exception(db.getHandle(), code);
        fill(db);
        transaction.commit();
    } catch (const std::exception& e) {
        remove_journal(file.temp_path());
        if (error) *error = path + ": " + e.what();
        return false;
    }
    return file.commit(error);
}

std::unique_ptr<SQLite::Statement> sqdb_prepare_read_query(SQLite::Database& db, const std::string& sql,
                                                           SQDB_QUERY_REFUSAL* refusal, std::string* error) {
    // SQLiteCpp keeps neither the text after the first statement nor whether
    // a statement writes: both are checked on a statement of our own first.
    sqlite3_stmt* probe = nullptr;
    const char* tail = nullptr;
    auto refuse = [&](SQDB_QUERY_REFUSAL why) -> std::unique_ptr<SQLite::Statement> {
        sqlite3_finalize(probe);
        if (refusal) *refusal = why;
        return nullptr;
    };
    if (sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &probe, &tail) != SQLITE_OK) {
        if (error) *error = db.getErrorMsg();
        return refuse(SQDB_QUERY_REFUSAL::SQL_ERROR);
    }
    const std::string keyword = leading_keyword(sql);
    const bool is_select = keyword == "SELECT" || keyword == "WITH";
    if (probe == nullptr || !is_select || !sqlite3_stmt_readonly(probe) || sqlite3_column_count(probe) == 0)
        return refuse(SQDB_QUERY_REFUSAL::NOT_READ_ONLY);
    if (!is_blank_tail(tail)) return refuse(SQDB_QUERY_REFUSAL::MORE_THAN_ONE);
    sqlite3_finalize(probe);
    if (refusal) *refusal = SQDB_QUERY_REFUSAL::NONE;
    try {
        return std::make_unique<SQLite::Statement>(db, sql);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        if (refusal) *refusal = SQDB_QUERY_REFUSAL::SQL_ERROR;
        return nullptr;
    }
}

namespace {
// SQLite virtual-machine steps between two looks at the clock.
constexpr int DEADLINE_CHECK_STEPS = 10000;
}  // namespace

SQDB_DEADLINE::SQDB_DEADLINE(SQLite::Database& db, std::chrono::milliseconds limit)
    : m_db(db), m_deadline(std::chrono::steady_clock::now() + limit) {
    sqlite3_progress_handler(m_db.getHandle(), DEADLINE_CHECK_STEPS, &SQDB_DEADLINE::on_progress, this);
}

SQDB_DEADLINE::~SQDB_DEADLINE() { sqlite3_progress_handler(m_db.getHandle(), 0, nullptr, nullptr); }

int SQDB_DEADLINE::on_progress(void* self) {
    auto* deadline = static_cast<SQDB_DEADLINE*>(self);
    if (std::chrono::steady_clock::now() < deadline->m_deadline) return 0;
    deadline->m_expired = true;
    return 1;
}

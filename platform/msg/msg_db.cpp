// The message database: the run's messages written to SQLite for the tools
// that read them back (the linter report among them).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "msg/msg.h"

namespace {

class MESSAGE_DB {
public:
    void set_locator(std::function<std::string()> locator) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_locator = std::move(locator);
    }

    void write(const MSG_RECORD& record) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_locator) return;
        std::string path = m_locator();
        if (path.empty()) return;
        if (path != m_path) {
            close_locked();
            m_path = path;
            m_failed = false;
            open_locked();
        }
        if (!m_db) return;
        write_locked(record);
        // Commit now and then, so a long run does not hold everything in
        // one journal.
        if (m_pending >= 1000) commit_locked();
    }

    void flush() {
        std::lock_guard<std::mutex> lock(m_mutex);
        commit_locked();
    }

    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        close_locked();
        m_path.clear();
    }

private:
    void fail(const char* what) {
        std::fprintf(stderr, "Warning: message database \"%s\" set aside: %s: %s\n", m_path.c_str(), what,
                     m_db ? sqlite3_errmsg(m_db) : "cannot open");
        std::fflush(stderr);
        if (m_insert) sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
        m_in_transaction = false;
        m_pending = 0;
        m_failed = true;
    }

    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    void open_locked() {
        if (m_failed) return;
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            fail("open");
            return;
        }
        sqlite3_busy_timeout(m_db, 2000);
        bool first_open = m_emptied.insert(m_path).second;
        if (!exec("PRAGMA synchronous=OFF;") ||
            !exec("CREATE TABLE IF NOT EXISTS messages (message_id TEXT, text TEXT, file TEXT, line INTEGER);") ||
            (first_open && !exec("DELETE FROM messages;"))) {
            fail("create table");
            return;
        }
        if (sqlite3_prepare_v2(m_db, "INSERT INTO messages (message_id, text, file, line) VALUES (?1, ?2, ?3, ?4);",
                               -1, &m_insert, nullptr) != SQLITE_OK) {
            fail("prepare");
        }
    }

    void write_locked(const MSG_RECORD& r) {
        if (r.disabled || !m_db) return;
        if (!m_in_transaction) {
            if (!exec("BEGIN;")) {
                fail("begin");
                return;
            }
            m_in_transaction = true;
        }
        std::string id = std::to_string(r.id);
        sqlite3_reset(m_insert);
        sqlite3_clear_bindings(m_insert);
        sqlite3_bind_text(m_insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 2, r.text.c_str(), -1, SQLITE_TRANSIENT);
        if (!r.location_file.empty()) {
            sqlite3_bind_text(m_insert, 3, r.location_file.c_str(), -1, SQLITE_TRANSIENT);
            if (r.location_line > 0) sqlite3_bind_int(m_insert, 4, r.location_line);
        }
        if (sqlite3_step(m_insert) != SQLITE_DONE) {
            fail("insert");
            return;
        }
        ++m_pending;
        for (const auto& d : r.details) write_locked(d);
    }

    void commit_locked() {
        if (!m_db || !m_in_transaction) return;
        m_in_transaction = false;
        m_pending = 0;
        if (!exec("COMMIT;")) fail("commit");
    }

    void close_locked() {
        commit_locked();
        if (m_insert) sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
    }

    std::mutex m_mutex;
    std::function<std::string()> m_locator;
    std::string m_path;
    std::set<std::string> m_emptied;  // files whose table this process emptied
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    bool m_in_transaction = false;
    bool m_failed = false;
    size_t m_pending = 0;
};

MESSAGE_DB& message_db() {
    // Never destroyed: messages may still be posted while other statics go
    // away. At exit the rows are committed and the locator dropped.
    static MESSAGE_DB* db = [] {
        auto* d = new MESSAGE_DB;
        std::atexit([] {
            message_db().set_locator(nullptr);
            message_db().close();
        });
        return d;
    }();
    return *db;
}

}  // namespace

void msg_set_message_db_locator(std::function<std::string()> locator) { message_db().set_locator(std::move(locator)); }
void msg_write_to_message_db(const MSG_RECORD& record) { message_db().write(record); }
void msg_flush_message_db() { message_db().flush(); }
void msg_close_message_db() { message_db().close(); }

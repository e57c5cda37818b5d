// The message database: the run's messages written to SQLite for the tools
// that read them back (the linter report among them).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "msg/msg.h"
#include "sqdb/sqdb.h"

namespace {

// How long a write waits for another run on the same project to finish its
// own (short) write before the database is set aside.
constexpr int BUSY_TIMEOUT_MS = 60000;
// The schema version the file records (the table "messages" as created below;
// version 1 had no severity column).
constexpr int MESSAGE_DB_SCHEMA_VERSION = 2;
constexpr const char* CREATE_MESSAGES =
    "CREATE TABLE IF NOT EXISTS messages (message_id TEXT, severity TEXT, text TEXT, file TEXT, line INTEGER);";

// The severity as the console shows it ("Error (123): ...").
const char* severity_text(int type) {
    switch (type) {
    case MSG_POST_TYPE_ERROR: return "Error";
    case MSG_POST_TYPE_WARNING: return "Warning";
    case MSG_POST_TYPE_INFO: return "Info";
    default: return "Debug";
    }
}

// Each posted message is one short transaction of its own, so two runs on
// one project take turns instead of one locking the other out for a whole
// run. A damaged file is moved aside once and a fresh one started; a file
// that cannot be used (a symbolic link among them: it is never followed) is
// set aside for the rest of the run, and posting goes on without it.
class MESSAGE_DB {
public:
    void set_locator(std::function<std::string()> locator) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_locator = std::move(locator);
    }

    void write(const MSG_RECORD& record) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (record.disabled || !m_locator) return;
        std::string path = m_locator();
        if (path.empty()) return;
        if (path != m_path) {
            close_locked();
            m_path = path;
            m_failed = false;
            m_moved_aside = false;
            open_locked();
        }
        if (!m_db) return;
        if (write_transaction(record) == SQDB_OK) return;
        // A file damaged after it was opened: start a fresh one and keep
        // this message.
        if (!sqdb_is_damage(m_db->getErrorCode()) || m_moved_aside) {
            fail("insert");
            return;
        }
        move_aside_and_reopen();
        if (m_db && write_transaction(record) != SQDB_OK) fail("insert");
    }

    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        close_locked();
        m_path.clear();
    }

    void set_adds_to_run(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_adds_to_run = on;
    }

private:
    void fail(const char* what) { fail(what, m_db ? m_db->getErrorMsg() : "cannot open"); }
    void fail(const char* what, const std::string& reason) {
        std::fprintf(stderr, "Warning: message database \"%s\" set aside: %s: %s\n", m_path.c_str(), what,
                     reason.c_str());
        std::fflush(stderr);
        close_locked();
        m_failed = true;
    }

    bool exec(const char* sql) { return m_db->tryExec(sql) == SQDB_OK; }

    bool is_symlink() const {
        std::error_code ec;
        return std::filesystem::is_symlink(std::filesystem::symlink_status(m_path, ec));
    }

    void open_locked() {
        if (m_failed) return;
        if (is_symlink()) {
            std::fprintf(stderr,
                         "Warning: message database \"%s\" is a symbolic link; it is not followed and no "
                         "messages are written to it. Remove the link to keep this run's messages.\n",
                         m_path.c_str());
            std::fflush(stderr);
            m_failed = true;
            return;
        }
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        std::string reason;
        m_db = sqdb_open(m_path, SQDB_MODE::READ_WRITE, &reason, BUSY_TIMEOUT_MS);
        if (!m_db) {
            fail("open", reason);
            return;
        }
        if (prepare_table()) return;
        if (!sqdb_is_damage(m_db->getErrorCode()) || m_moved_aside) {
            fail("create table");
            return;
        }
        move_aside_and_reopen();
    }

    // The table, made afresh (and its schema version recorded) the first
    // time this process opens the file, so that the rows and the columns of
    // an earlier run (of an earlier version) go; and the insert statement;
    // false with the connection's error left for the caller.
    bool prepare_table() {
        // A helper of the run adds to the rows its parent has written.
        bool first_open = !m_emptied.count(m_path) && !m_adds_to_run;
        if (!exec("PRAGMA synchronous=OFF;") || (first_open && !exec("DROP TABLE IF EXISTS messages;")) ||
            !exec(CREATE_MESSAGES) ||
            (first_open && sqdb_set_schema_version(*m_db, MESSAGE_DB_SCHEMA_VERSION) != SQDB_OK))
            return false;
        m_emptied.insert(m_path);
        try {
            m_insert = std::make_unique<SQLite::Statement>(
                *m_db, "INSERT INTO messages (message_id, severity, text, file, line) VALUES (?1, ?2, ?3, ?4, ?5);");
        } catch (const SQLite::Exception&) {
            return false;
        }
        return true;
    }

    // The damaged file keeps its name with ".damaged" added, for whoever
    // wants to look into it; the run's messages go to a fresh file.
    void move_aside_and_reopen() {
        std::string reason = m_db->getErrorMsg();
        close_locked();
        m_moved_aside = true;
        m_emptied.erase(m_path);
        const std::string aside = m_path + ".damaged";
        std::error_code ec;
        std::filesystem::rename(m_path, aside, ec);
        if (ec) {
            std::fprintf(stderr, "Warning: message database \"%s\" set aside: damaged (%s), and it cannot be moved: %s\n",
                         m_path.c_str(), reason.c_str(), ec.message().c_str());
            std::fflush(stderr);
            m_failed = true;
            return;
        }
        std::filesystem::remove(m_path + "-journal", ec);
        std::fprintf(stderr, "Warning: message database \"%s\" was damaged (%s); moved to \"%s\" and started afresh\n",
                     m_path.c_str(), reason.c_str(), aside.c_str());
        std::fflush(stderr);
        open_locked();
    }

    // The record and its details in one transaction; SQDB_OK or the error.
    int write_transaction(const MSG_RECORD& record) {
        if (!exec("BEGIN;")) return m_db->getErrorCode();
        if (!insert(record)) {
            int code = m_db->getErrorCode();
            exec("ROLLBACK;");
            return code == SQDB_OK ? SQDB_ERROR : code;
        }
        return exec("COMMIT;") ? SQDB_OK : m_db->getErrorCode();
    }

    bool insert(const MSG_RECORD& r) {
        if (r.disabled) return true;
        std::string id = std::to_string(r.id);
        try {
            m_insert->tryReset();
            m_insert->clearBindings();
            m_insert->bind(1, id.c_str());
            m_insert->bind(2, severity_text(r.type));
            m_insert->bind(3, r.text.c_str());
            if (!r.location_file.empty()) {
                m_insert->bind(4, r.location_file.c_str());
                if (r.location_line > 0) m_insert->bind(5, r.location_line);
            }
        } catch (const SQLite::Exception&) {
            return false;
        }
        if (m_insert->tryExecuteStep() != SQDB_DONE) return false;
        for (const auto& d : r.details)
            if (!insert(d)) return false;
        return true;
    }

    // The statement goes before its connection.
    void close_locked() {
        m_insert.reset();
        m_db.reset();
    }

    std::mutex m_mutex;
    std::function<std::string()> m_locator;
    std::string m_path;
    std::set<std::string> m_emptied;  // files whose table this process emptied
    std::unique_ptr<SQLite::Database> m_db;
    std::unique_ptr<SQLite::Statement> m_insert;
    bool m_failed = false;
    bool m_moved_aside = false;  // once per file and run: a file damaged again is set aside
    bool m_adds_to_run = false;  // the file's table belongs to the parent's run: never emptied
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
void msg_flush_message_db() {}  // every message is committed as it is written
void msg_close_message_db() { message_db().close(); }
void msg_message_db_adds_to_run(bool on) { message_db().set_adds_to_run(on); }

// The sweep records database: its file (written under a temporary name and
// renamed when finalised), the schema, batches of records, the writer thread,
// the tables, views and report tables added at finalisation, and the
// read-back of one column.
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "msg/msg.h"
#include "nlutil_msg.h"
#include "nlutil_swept_rec.h"
#include "sqdb/sqdb.h"
#include "synth_nlutil_helper_sys.h"

namespace fs = std::filesystem;

namespace {

constexpr int SWEEP_RECORDS_SCHEMA_VERSION = 1;
constexpr const char* INVALID_HANDLE = "Invalid SQL Handle";

std::mutex& folder_mutex() {
    static std::mutex m;
    return m;
}
std::map<const DDM_DB*, std::string>& folders() {
    static std::map<const DDM_DB*, std::string> f;
    return f;
}

// One writing connection: PRAGMAs, then BEGIN (the caller commits). Each
// connection lives within one call on one thread (the sweep's or the
// writer's), so it goes without SQLite's per-call lock.
std::unique_ptr<SQLite::Database> open_writer(const std::string& path, bool pragmas) {
    std::string error;
    std::unique_ptr<SQLite::Database> db = sqdb_open(path, SQDB_MODE::READ_WRITE_ONE_THREAD, &error);
    if (!db) throw std::runtime_error(error);
    if (pragmas) {
        db->exec("PRAGMA synchronous = OFF");
        db->exec("PRAGMA journal_mode = MEMORY");
    }
    db->exec("BEGIN");
    return db;
}

// Posts (and so deletes) the warning.
void warn(const std::string& text) { nlutil_post(NLUTIL_MSG::WNLUTIL_SWEEP_RECORDS(text)); }

}  // namespace

// ---------------------------------------------------------------------------
// Where the database lives

std::string nlutil_sweep_records_path(const std::string& run_folder) { return run_folder + "/sweep_records.sqlite"; }

void nlutil_set_sweep_records_run_folder(const DMS_DESIGN_HANDLE& design, const std::string& folder) {
    std::lock_guard<std::mutex> lock(folder_mutex());
    if (folder.empty()) folders().erase(design.get_ddm_db());
    else folders()[design.get_ddm_db()] = folder;
}

std::string nlutil_get_sweep_records_run_folder(const DMS_DESIGN_HANDLE& design) {
    std::lock_guard<std::mutex> lock(folder_mutex());
    auto it = folders().find(design.get_ddm_db());
    return it == folders().end() ? std::string() : it->second;
}

struct NLUTIL_SQL_HANDLE::STATE {
    explicit STATE(const std::string& path) : file(path) {}
    FIO_ATOMIC_FILE file;
    std::string temp;
    std::mutex mutex;
    std::string incomplete;
    // Builds the file as the batches come (from start_rows() on). It is
    // made where the first rows come, not where the rows are started: with
    // the writer thread, its pages are first touched and the file's first
    // page written there, beside the sweep.
    std::unique_ptr<NLUTIL_RECORDS_FILE_BUILDER> builder;
    bool started = false, built = false;
    // Whether the build wrote the final tables' rows.
    bool final_tables = false;
    // The records expected before the builder was made.
    size_t expected = 0;
    NLUTIL_RECORDS_FILE_BUILDER* rows_builder() {
        if (!builder && started && !built) {
            builder = std::make_unique<NLUTIL_RECORDS_FILE_BUILDER>(file.file());
            if (expected) builder->expect(expected);
        }
        return builder.get();
    }
    // Why the file could not be built (it is then never renamed over the
    // target).
    std::string build_error;
};

int nlutil_sweep_records_schema_version() { return SWEEP_RECORDS_SCHEMA_VERSION; }

std::string NLUTIL_SQL_HANDLE::start_rows() const {
    if (!m_state) return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->file.file()) return "Fail to write the sweep records database: it is not open";
    m_state->started = true;
    return {};
}

void NLUTIL_SQL_HANDLE::expect_rows(size_t n) const {
    if (!m_state) return;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->builder) m_state->builder->expect(n);
    else m_state->expected = std::max(m_state->expected, n);
}

std::string NLUTIL_SQL_HANDLE::add_rows(NLUTIL_RECORD_BATCH& records,
                                        std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                        std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) const {
    if (!m_state) return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::string error;
    if (m_state->built)
        error = "Fail to commit to SQLite database because: the database was already written, rows come too late";
    else if (NLUTIL_RECORDS_FILE_BUILDER* b = m_state->rows_builder())
        error = b->add(records, bus_records, root_pairs);
    else
        error = "Fail to commit to SQLite database because: the tables were not set up";
    // The lists are emptied whatever the outcome; their storage stays for
    // the next batch.
    records.clear();
    bus_records.clear();
    root_pairs.clear();
    if (!error.empty() && m_state->build_error.empty()) m_state->build_error = error;
    return error;
}

std::string NLUTIL_SQL_HANDLE::finish_rows() const {
    if (!m_state) return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    NLUTIL_RECORDS_FILE_BUILDER* b = m_state->rows_builder();
    if (!b) return m_state->build_error;
    const std::string error = b->finish_rows();
    if (m_state->build_error.empty()) m_state->build_error = error;
    return m_state->build_error;
}

std::string NLUTIL_SQL_HANDLE::build(const NLUTIL_FINAL_TABLES* final_tables) const {
    if (!m_state) return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    NLUTIL_RECORDS_FILE_BUILDER* b = m_state->rows_builder();
    if (!b) return m_state->build_error;
    m_state->built = true;
    const std::string error = b->finish(final_tables);
    m_state->final_tables = error.empty() && b->final_tables_written();
    m_state->builder.reset();
    if (m_state->build_error.empty()) m_state->build_error = error;
    return m_state->build_error;
}

bool NLUTIL_SQL_HANDLE::final_tables_written() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->final_tables;
}

NLUTIL_SQL_HANDLE NLUTIL_SQL_HANDLE::create(const std::string& path, std::string* error) {
    std::error_code ec;
    // What a sweep killed while writing left beside the database: its
    // unfinished file (never renamed over the database) and its journal.
    const fs::path target(path);
    const std::string stem = target.filename().string() + ".tmp";
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(stem, 0) == 0) fs::remove(it->path(), ec);
    if (std::filesystem::exists(path, ec)) {
        // A file that is not a sound database (a foreign file, or one cut
        // short by a crash outside this writer) is kept for a look, not read.
        bool damaged = false;
        std::string why;
        if (std::unique_ptr<SQLite::Database> old = sqdb_open(path, SQDB_MODE::READ_ONLY, &why)) {
            try {
                damaged = old->execAndGet("PRAGMA quick_check").getString() != "ok";
            } catch (const std::exception& e) {
                damaged = true;
                why = e.what();
            }
        } else {
            damaged = true;
        }
        if (damaged) {
            const std::string aside = path + ".damaged";
            std::filesystem::rename(path, aside, ec);
            warn("the sweep records database " + path + " is damaged" + (why.empty() ? "" : " (" + why + ")") +
                 "; it is set aside as " + aside + " and a new one is written");
        }
    }
    NLUTIL_SQL_HANDLE h;
    auto state = std::make_shared<STATE>(path);
    if (!state->file.open(error)) return h;
    state->temp = state->file.temp_path();
    h.m_state = std::move(state);
    return h;
}

const std::string& NLUTIL_SQL_HANDLE::get_filename() const {
    static const std::string none;
    return m_state ? m_state->temp : none;
}

const std::string& NLUTIL_SQL_HANDLE::target() const {
    static const std::string none;
    return m_state ? m_state->file.path() : none;
}

void NLUTIL_SQL_HANDLE::mark_incomplete(const std::string& why) const {
    if (!m_state) return;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->incomplete.empty()) m_state->incomplete = why;
}

bool NLUTIL_SQL_HANDLE::close(std::string* error) {
    if (!m_state) return true;
    if (std::string why = build(); !why.empty()) {
        if (error) *error = why;
        discard();
        return false;
    }
    std::filesystem::remove(m_state->temp + "-journal");
    bool ok = m_state->file.commit(error);
    if (ok && !m_state->incomplete.empty())
        warn("the sweep records database " + m_state->file.path() +
             " is incomplete: rows were lost (" + m_state->incomplete + "); its reports were not written");
    m_state.reset();
    return ok;
}

void NLUTIL_SQL_HANDLE::discard() {
    if (!m_state) return;
    std::filesystem::remove(m_state->temp + "-journal");
    m_state->file.discard();
    m_state.reset();
}

// ---------------------------------------------------------------------------
// Schema

const std::vector<std::string>& nlutil_sweep_records_ddl() {
    static const std::vector<std::string> ddl = {
        "CREATE TABLE if not exists SWEEP_RECORD ( RECORD_ID integer primary key, OBJECT_TYPE int unsigned, HPATH "
        "int, OBJECT_NAME int, SWEEP_TYPE int unsigned, REASON int unsigned, INST_TYPE int unsigned, ENCRYPTED bool, "
        "BUS_ID int );",
        "CREATE INDEX IDX_HPATH_OBJECT_TYPE on SWEEP_RECORD ( HPATH, OBJECT_NAME, OBJECT_TYPE );",
        "CREATE INDEX IDX_BUS_ID on SWEEP_RECORD ( BUS_ID );",
        "CREATE TABLE if not exists RELATED_RECORD ( PK integer primary key autoincrement, RECORD_ID int, RELATED_ID "
        "int );",
        "CREATE INDEX IDX_RELATED_RECORD_ID on RELATED_RECORD ( RECORD_ID );",
        "CREATE TABLE if not exists ROOT_RELATED_RECORD ( PK integer primary key autoincrement, RECORD_ID int, "
        "ROOT_RELATED_ID int );",
        "CREATE INDEX IDX_ROOT_RELATED_RECORD_ID on ROOT_RELATED_RECORD ( RECORD_ID );",
        "CREATE TABLE if not exists BUS_RECORD ( PK integer primary key autoincrement, HPATH int, OBJECT_NAME int, "
        "OBJECT_TYPE int );",
        "CREATE INDEX IDX_BUS_HPATH_OBJECT_TYPE on BUS_RECORD ( HPATH, OBJECT_NAME, OBJECT_TYPE );",
        "CREATE TABLE if not exists INST_TYPE_NAME ( ID integer primary key autoincrement, INST_TYPE int );",
        "CREATE TABLE if not exists HIER_SIZE ( PK integer primary key autoincrement, HPATH int unsigned, ENTITY int "
        "unsigned, LOCAL_PERCENT int, FULL_PERCENT int, LOCAL_PRE_SIZE int, FULL_PRE_SIZE int, LOCAL_POST_SIZE int, "
        "FULL_POST_SIZE int, HPATH_TYPE int unsiged, ENCRYPTED bool );",
        "CREATE INDEX IDX_HIERARCHY_BEFORE_AFTER_SIZE on HIER_SIZE ( HPATH );",
        "CREATE TABLE if not exists STRING_TABLE ( ID integer primary key, STRING text );",
        "CREATE INDEX IDX_NLUTIL_STRING_TABLE on STRING_TABLE ( STRING );",
        "CREATE TABLE if not exists REASON_STRING_TABLE ( ID integer primary key, STRING text );",
        "CREATE INDEX IDX_NLUTIL_REASON_STRING_TABLE on REASON_STRING_TABLE ( STRING );",
    };
    return ddl;
}

// The file is written whole once the batches are in (NLUTIL_SQL_HANDLE::
// build): the batch tables' rows are kept until then.
std::string nlutil_create_sweep_records_tables(const NLUTIL_SQL_HANDLE& handle) { return handle.start_rows(); }

// ---------------------------------------------------------------------------
// Batches

namespace {

// Rows per INSERT statement: many rows per statement spare SQLite the
// per-statement work (the AUTOINCREMENT counter is read and written once
// per statement, not per row); rows and keys are those of one row each.
constexpr size_t ROWS_PER_INSERT = 128;

// Inserts rows [0, n) with `columns` values each through statements of up
// to ROWS_PER_INSERT rows: bind(statement, first bind index, row).
template <typename BIND>
void insert_rows(SQLite::Database& db, const std::string& head, int columns, size_t n, BIND&& bind) {
    auto text = [&](size_t rows) {
        std::string one = "(";
        for (int c = 0; c < columns; ++c) one += c ? ",?" : "?";
        one += ")";
        std::string sql = head;
        for (size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + one;
        return sql + ";";
    };
    std::unique_ptr<SQLite::Statement> full;
    for (size_t first = 0; first < n; first += ROWS_PER_INSERT) {
        const size_t rows = std::min(ROWS_PER_INSERT, n - first);
        std::unique_ptr<SQLite::Statement> tail;
        SQLite::Statement* st = nullptr;
        if (rows == ROWS_PER_INSERT) {
            if (!full) full = std::make_unique<SQLite::Statement>(db, text(rows));
            st = full.get();
        } else {
            tail = std::make_unique<SQLite::Statement>(db, text(rows));
            st = tail.get();
        }
        for (size_t r = 0; r < rows; ++r) bind(*st, static_cast<int>(r) * columns + 1, first + r);
        st->exec();
        st->reset();
    }
}

}  // namespace

std::string nlutil_write_sweep_records(const NLUTIL_SQL_HANDLE& handle, NLUTIL_RECORD_BATCH& records,
                                       std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                       std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) {
    std::string error = handle.add_rows(records, bus_records, root_pairs);
    if (!error.empty()) handle.mark_incomplete(error);
    return error;
}

std::string nlutil_write_sweep_records(const NLUTIL_SQL_HANDLE& handle, std::vector<NLUTIL_SWEPT_RECORD>& records,
                                       std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                       std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) {
    NLUTIL_RECORD_BATCH batch;
    batch.reserve(records.size());
    for (NLUTIL_SWEPT_RECORD& r : records) batch.push(r);
    records.clear();
    return nlutil_write_sweep_records(handle, batch, bus_records, root_pairs);
}

// ---------------------------------------------------------------------------
// The writer thread

namespace {

// How many records ahead of those handed over the writer makes the
// sweep's per-record lists present.
constexpr size_t k_records_ahead = 1 << 17;

// Makes the whole pages from `from` up to `to` present for writing. Only a
// hint: where the system cannot, the sweep's thread makes them present at
// its first touch.
void populate_pages(uintptr_t from, uintptr_t to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

uintptr_t page_size() {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Makes the pages of each list present up to records records from its
// begin (done: how far each is present already).
void populate_ahead(const std::vector<NLUTIL_PARALLEL_WRITING_DATA::AHEAD>& lists, std::vector<char*>& done,
                    size_t records) {
    const uintptr_t page = page_size();
    for (size_t k = 0; k < lists.size(); ++k) {
        const NLUTIL_PARALLEL_WRITING_DATA::AHEAD& a = lists[k];
        if (done.size() <= k) done.push_back(a.begin);
        const size_t room = static_cast<size_t>(a.end - a.begin);
        const uintptr_t want = reinterpret_cast<uintptr_t>(a.begin) + std::min(room, records * a.per_record);
        const uintptr_t from = reinterpret_cast<uintptr_t>(done[k]) & ~(page - 1);
        const uintptr_t to = want & ~(page - 1);
        if (to <= from) continue;
        populate_pages(from, to);
        done[k] = reinterpret_cast<char*>(to);
    }
}

// Makes the whole pages of each range present.
void make_present(const std::vector<std::pair<char*, size_t>>& ranges) {
    const uintptr_t page = page_size();
    for (const auto& [at, bytes] : ranges)
        populate_pages((reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1),
                       (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1));
}

}  // namespace

void nlutil_sweep_records_writing_thread(NLUTIL_PARALLEL_WRITING_DATA* d) {
    // The thread takes every queued batch while it holds the hand-over's
    // mutex and writes them in their order without it; each written one
    // goes back to the free list at once.
    std::vector<NLUTIL_WRITE_BATCH> work;
    std::vector<NLUTIL_PARALLEL_WRITING_DATA::AHEAD> ahead;
    std::vector<char*> ahead_done;
    std::vector<std::pair<char*, size_t>> present;
    std::vector<uint32_t> roots;
    size_t taken = 0;
    auto give_back = [d](NLUTIL_WRITE_BATCH& b) {
        b.clear();
        {
            std::lock_guard<std::mutex> lock(d->m_mutex);
            d->m_free.push_back(std::move(b));
        }
        d->m_free_cv.notify_one();
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(d->m_mutex);
            work.clear();
            d->m_cv.wait(lock, [d] {
                return d->m_done.load(std::memory_order_acquire) || !d->m_queue.empty() || !d->m_present.empty();
            });
            // Batches handed over before done are written before the file
            // is finished.
            work.swap(d->m_queue);
            ahead = d->m_ahead;
            present.clear();
            present.swap(d->m_present);
        }
        if (!present.empty()) {
            make_present(present);
            if (work.empty()) continue;
        }
        if (work.empty()) break;
        // Their rows' paths are named first: the sweep may be waiting for them.
        nlutil_name_handed_batches(d, work);
        for (const NLUTIL_WRITE_BATCH& b : work) taken += b.records.size();
        populate_ahead(ahead, ahead_done, taken + k_records_ahead);
        for (NLUTIL_WRITE_BATCH& b : work) {
            // The batch's root records and pairs, when the writer finds them.
            // After an error there the later batches' roots are unknown:
            // they are not written either.
            if (d->m_roots && !b.records.empty()) {
                if (d->m_roots_error.empty())
                    d->m_roots_error = nlutil_add_batch_root_records(*d->m_roots, b.records, roots, b.roots);
                if (!d->m_roots_error.empty()) {
                    d->m_failed_batches.fetch_add(1, std::memory_order_relaxed);
                    give_back(b);
                    continue;
                }
            }
            const unsigned long n1 = b.records.size(), n2 = b.buses.size(), n3 = b.roots.size();
            nlutil_debug_msg(2, "Thread is writing %lu swept records and %lu bus records and %lu root-related records",
                             n1, n2, n3);
            std::string error = nlutil_write_sweep_records(d->m_sql_handle, b.records, b.buses, b.roots);
            if (!error.empty()) {
                d->m_failed_batches.fetch_add(1, std::memory_order_relaxed);
                nlutil_debug_msg(2, "%s", error.c_str());
            }
            nlutil_debug_msg(2,
                             "Thread is done writing %lu swept records and %lu bus records and %lu root-related "
                             "records",
                             n1, n2, n3);
            give_back(b);
        }
    }
    // Every batch is in: the thread lays down the batch tables, then (when
    // the sweep hands them over) writes the final tables and the schema.
    // The file is synced once, when the handle renames it.
    const bool valid = d->m_sql_handle.is_valid();
    if (valid && d->m_await_final) {
        const std::string error = d->m_sql_handle.finish_rows();
        if (!error.empty()) nlutil_debug_msg(2, "%s", error.c_str());
    }
    const NLUTIL_FINAL_TABLES* final_tables = nullptr;
    {
        std::unique_lock<std::mutex> lock(d->m_mutex);
        d->m_rows_written = true;
        d->m_free_cv.notify_all();
        if (d->m_await_final) {
            d->m_cv.wait(lock, [d] { return d->m_final_given; });
            final_tables = d->m_final;
        }
    }
    if (valid) {
        const std::string error = d->m_sql_handle.build(final_tables);
        if (!error.empty()) nlutil_debug_msg(2, "%s", error.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(d->m_mutex);
        d->m_built = true;
    }
    d->m_free_cv.notify_all();
}

// ---------------------------------------------------------------------------
// Finalisation

namespace {

constexpr const char* HIERS_HEADER =
    "Hierarchies have been optimized away during sweep. Use the \" Quillet \" tool in the \" Ardovane \" for more "
    "details and filtering options.";
constexpr const char* ROOTS_HEADER =
    "Top root causes of logic optimization that have been identified during sweep. Go to the \" Root Causes Tab \" "
    "in the \" Quillet \" tool in the \" Ardovane \" for more details and filtering options.";

std::string report_table_ddl(const std::string& name) {
    return "CREATE TABLE if not exists '" + name +
           "' (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, initial_table_name TEXT NOT NULL, initial_query TEXT, "
           "stage_name TEXT, version INTEGER, hidden_columns TEXT, cell_attribute_table_name TEXT, header TEXT, "
           "footer TEXT );";
}
std::string cell_table_ddl(const std::string& name) {
    return "CREATE TABLE if not exists '" + name +
           "' (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, row INTEGER NOT NULL, column INTEGER NOT NULL, "
           "foreground INTEGER, background INTEGER, location TEXT, hierarchy_path TEXT, tooltip TEXT );";
}

}  // namespace

namespace {

// The rows of the tables finalisation fills, inserted through SQLite (for
// a file built without them).
void insert_final_tables(SQLite::Database& db, const NLUTIL_FINAL_TABLES& t) {
    // Both tables number their rows through AUTOINCREMENT: many rows
    // per statement (insert_rows) read and write its counter once
    // per statement instead of once per row.
    const std::vector<std::string>& types = t.tables->inst_types();
    const size_t first_type = NLUTIL_SWEEP_RECORD_TABLES::first_id_to_write;
    insert_rows(db, "INSERT INTO INST_TYPE_NAME ( INST_TYPE ) values ", 1,
                types.size() > first_type ? types.size() - first_type : 0,
                [&](SQLite::Statement& st, int i, size_t k) { st.bind(i, types[first_type + k]); });
    // The rows from the last size to the first.
    insert_rows(db,
                "INSERT INTO HIER_SIZE ( HPATH, ENTITY, LOCAL_PERCENT, FULL_PERCENT, LOCAL_PRE_SIZE, "
                "FULL_PRE_SIZE, LOCAL_POST_SIZE, FULL_POST_SIZE, HPATH_TYPE, ENCRYPTED ) values ",
                10, t.sizes.size(), [&](SQLite::Statement& st, int i, size_t k) {
                    const NLUTIL_HIER_SIZE& z = t.sizes[t.sizes.size() - 1 - k];
                    st.bind(i, static_cast<int64_t>(z.m_hpath));
                    st.bind(i + 1, static_cast<int64_t>(z.m_entity));
                    st.bind(i + 2, z.m_local_percent);
                    st.bind(i + 3, z.m_full_percent);
                    st.bind(i + 4, z.m_local_pre);
                    st.bind(i + 5, z.m_full_pre);
                    st.bind(i + 6, z.m_local_post);
                    st.bind(i + 7, z.m_full_post);
                    st.bind(i + 8, static_cast<int64_t>(z.m_hpath_type));
                    st.bind(i + 9, static_cast<int64_t>(z.m_encrypted ? 1 : 0));
                });
    // Strings in id order from the first id on; an empty text (the top's
    // own path) is "top-level".
    const size_t first = NLUTIL_SWEEP_RECORD_TABLES::first_id_to_write;
    const size_t paths = t.tables->num_paths();
    std::string text;
    db.exec("PRAGMA cache_size = -65536");
    insert_rows(db, "INSERT INTO STRING_TABLE ( ID, STRING ) values ", 2, paths > first ? paths - first : 0,
                [&](SQLite::Statement& st, int i, size_t k) {
                    t.tables->get_hpath_string(text, static_cast<uint32_t>(first + k));
                    st.bind(i, static_cast<int64_t>(first + k));
                    st.bind(i + 1, text.empty() ? std::string("top-level") : text);
                });
    const std::vector<std::string>& reasons = t.tables->reasons();
    SQLite::Statement reason_row(db, "INSERT INTO REASON_STRING_TABLE ( ID , STRING ) values (?, ?);");
    for (size_t i = NLUTIL_SWEEP_RECORD_TABLES::first_id_to_write; i < reasons.size(); ++i) {
        reason_row.bind(1, static_cast<int64_t>(i));
        reason_row.bind(2, reasons[i]);
        reason_row.exec();
        reason_row.reset();
    }
}

}  // namespace

std::string nlutil_write_final_tables(const NLUTIL_SQL_HANDLE& handle, const NLUTIL_FINAL_TABLES& t) {
    if (!handle.is_valid()) return INVALID_HANDLE;
    if (std::string error = handle.build(&t); !error.empty()) return error;
    try {
        // One transaction for all that goes through SQLite: the file is
        // synced once, when the handle renames it over the target, so
        // SQLite's own syncs and journal file are not needed.
        std::unique_ptr<SQLite::Database> db = open_writer(handle.get_filename(), true);
        if (!handle.final_tables_written()) insert_final_tables(*db, t);
        if (!t.reports) {
            db->exec("COMMIT");
            return {};
        }
        db->exec(
            "CREATE VIEW if not exists HIERS_SWEPT_AWAY AS SELECT ENTITYSTR.STRING AS 'Entity Name', "
            "COUNT(STRING_TABLE.ID) AS 'Number of Instance', HIER_SIZE.LOCAL_PRE_SIZE AS 'Number of Gates before "
            "Sweep', STRING_TABLE.STRING AS 'Sample Hierarchy Name' from HIER_SIZE INNER JOIN STRING_TABLE on "
            "(HIER_SIZE.HPATH=STRING_TABLE.ID) INNER JOIN STRING_TABLE ENTITYSTR on HIER_SIZE.ENTITY=ENTITYSTR.ID "
            "WHERE HIER_SIZE.HPATH_TYPE == 0 AND HIER_SIZE.ENCRYPTED == 0 AND HIER_SIZE.FULL_PERCENT == 100 AND "
            "HIER_SIZE.LOCAL_PRE_SIZE != 0 AND HIER_SIZE.FULL_PRE_SIZE != 0 GROUP BY HIER_SIZE.ENTITY, "
            "HIER_SIZE.FULL_PERCENT, HIER_SIZE.FULL_POST_SIZE, HIER_SIZE.FULL_PRE_SIZE, HIER_SIZE.LOCAL_PERCENT, "
            "HIER_SIZE.LOCAL_POST_SIZE, HIER_SIZE.LOCAL_PRE_SIZE ORDER BY HIER_SIZE.LOCAL_PRE_SIZE DESC LIMIT " +
            std::to_string(t.report_size) + ";");
        db->exec(report_table_ddl("Hierarchies Optimized Away During Sweep"));
        db->exec(cell_table_ddl("HIERS_CROSS_PROBE"));
        db->exec(
            "CREATE VIEW if not exists ROOT_CAUSES_COUNT AS SELECT ROOT_RELATED_ID AS 'Root Record', "
            "HPATH_STRING_TABLE.STRING AS 'Root Hierarchy Path', ROOTSTRING_TABLE.STRING AS 'Root Object', "
            "ROOT_INST_TYPE.INST_TYPE AS 'Root Object Type', REASON_STRING_TABLE.STRING AS 'Root Reason', "
            "COUNT(ROOT_RELATED_RECORD.RECORD_ID) AS 'Swept Objects Count' FROM ROOT_RELATED_RECORD INNER JOIN "
            "SWEEP_RECORD on (ROOT_RELATED_RECORD.RECORD_ID == SWEEP_RECORD.RECORD_ID) INNER JOIN SWEEP_RECORD "
            "ROOT_SWEEP_RECORD on (ROOT_RELATED_ID == ROOT_SWEEP_RECORD.RECORD_ID) INNER JOIN STRING_TABLE "
            "ROOTSTRING_TABLE on (ROOTSTRING_TABLE.ID == ROOT_SWEEP_RECORD.OBJECT_NAME) INNER JOIN STRING_TABLE "
            "HPATH_STRING_TABLE on (HPATH_STRING_TABLE.ID == ROOT_SWEEP_RECORD.HPATH) INNER JOIN REASON_STRING_TABLE "
            "on (REASON_STRING_TABLE.ID == ROOT_SWEEP_RECORD.REASON) INNER JOIN INST_TYPE_NAME ROOT_INST_TYPE on "
            "(ROOT_INST_TYPE.ID == ROOT_SWEEP_RECORD.INST_TYPE) WHERE ((SWEEP_RECORD.SWEEP_TYPE == 1 OR "
            "SWEEP_RECORD.SWEEP_TYPE == 3)) GROUP BY ROOT_RELATED_ID ORDER BY COUNT(ROOT_RELATED_RECORD.RECORD_ID) "
            "DESC;");
        db->exec(
            "CREATE VIEW if not exists TOP_ROOT_CAUSES AS SELECT printf('%s|%s', [Root Hierarchy Path], [Root "
            "Object]) AS 'Root Object Path', [Root Object Type] AS 'Root Object Type', [Root Reason] AS 'Root "
            "Reason', [Swept Objects Count] AS 'Swept Objects Count' FROM ROOT_CAUSES_COUNT LIMIT 10;");
        db->exec(report_table_ddl("Top Causes of Logic Optimized Away During Sweep"));
        db->exec(cell_table_ddl("ROOT_CAUSES_CROSS_PROBE"));
        db->exec(std::string("INSERT INTO 'Top Causes of Logic Optimized Away During Sweep' (initial_table_name, "
                             "header) VALUES ('TOP_ROOT_CAUSES', '") +
                 ROOTS_HEADER + "');");
        std::vector<std::string> samples;
        nlutil_get_col_as_vector(*db, "HIERS_SWEPT_AWAY", "Sample Hierarchy Name", static_cast<int32_t>(t.report_size),
                                 samples);
        std::unordered_map<std::string, std::string> locations;
        if (t.locate) locations = t.locate(samples);
        db->exec("CREATE TABLE if not exists HPATH_LOCATIONS ( PK integer primary key autoincrement, LOCATION text, "
                 "HPATH text );");
        SQLite::Statement location_row(*db, "INSERT INTO HPATH_LOCATIONS (LOCATION, HPATH) values (?,?);");
        for (const auto& [path, location] : locations) {
            location_row.bind(1, location);
            location_row.bind(2, path);
            location_row.exec();
            location_row.reset();
        }
        db->exec(
            "INSERT INTO HIERS_CROSS_PROBE (row, column, location, hierarchy_path) SELECT ROW_NUMBER() OVER(ORDER BY "
            "HIERS_SWEPT_AWAY.[Number of Gates before Sweep] DESC), 0, HPATH_LOCATIONS.LOCATION, "
            "HPATH_LOCATIONS.HPATH FROM HIERS_SWEPT_AWAY INNER JOIN HPATH_LOCATIONS on (HPATH_LOCATIONS.HPATH == "
            "HIERS_SWEPT_AWAY.[Sample Hierarchy Name]);");
        db->exec(std::string("INSERT INTO 'Hierarchies Optimized Away During Sweep' (initial_table_name, "
                             "cell_attribute_table_name, header) VALUES ('HIERS_SWEPT_AWAY', 'HIERS_CROSS_PROBE', '") +
                 HIERS_HEADER + "');");
        db->exec("COMMIT");
    } catch (const std::exception& e) {
        handle.mark_incomplete(e.what());
        return e.what();
    }
    return {};
}

// ---------------------------------------------------------------------------
// Read-back

void nlutil_get_col_as_vector(SQLite::Database& db, const std::string& table, const std::string& column, int32_t limit,
                              std::vector<std::string>& out) {
    try {
        SQLite::Statement q(db, "SELECT [" + column + "] FROM " + table + " LIMIT " + std::to_string(limit) + ";");
        while (q.executeStep()) out.emplace_back(q.getColumn(0).getText(""));
    } catch (const std::exception& e) {
        std::ostringstream s;
        s << "NLUTIL_SWEEP::get_col_as_vector: { " << e.what() << "}";
        nlutil_debug_print_stream(s);
    }
}

// ---------------------------------------------------------------------------
// Host switches

int nlutil_read_sweep_records_switch(int argc, char** argv, int i) {
    if (i >= argc) return 0;
    const std::string a = argv[i];
    if (a == "--sweep-records") {
        cfg_set_on("nlutil_record_swept_instances");
        cfg_set_on("nlutil_write_sql_records");
        return 1;
    }
    if (a == "--sweep-records-parallel") {
        cfg_set_on("nlutil_record_swept_instances");
        cfg_set_on("nlutil_write_sql_records");
        cfg_set_on("nlutil_write_sql_parallel");
        return 1;
    }
    return 0;
}

/*
 * Collects entries in one process-wide list behind a mutex and turns them into a report table on
 * request. Logging, copying and resetting each hold the lock for their own work. Publishing works
 * on a copy, so the lock is free while the report is built, and the list stays as it was until a
 * reset.
 */
#include "sutil/sutil_missed_opt.h"

#include <memory>
#include <mutex>

#include "rdb/rdb.h"

namespace {

struct MISSED_OPT_LOG {
    std::mutex mutex;
    std::vector<SUTIL_MISSED_OPT_LOGGER::ENTRY> entries;
};

MISSED_OPT_LOG& the_log() {
    // Never deleted, so code that logs while static objects are destroyed at exit still finds a
    // live mutex and list.
    static MISSED_OPT_LOG* log = new MISSED_OPT_LOG;  // lives until the process ends
    return *log;
}

}  // namespace

void SUTIL_MISSED_OPT_LOGGER::log(const std::string& optimization, const std::string& object,
                                  const std::string& reason) {
    MISSED_OPT_LOG& l = the_log();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.entries.push_back({optimization, object, reason});
}

std::vector<SUTIL_MISSED_OPT_LOGGER::ENTRY> SUTIL_MISSED_OPT_LOGGER::entries() {
    MISSED_OPT_LOG& l = the_log();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.entries;
}

void SUTIL_MISSED_OPT_LOGGER::reset() {
    MISSED_OPT_LOG& l = the_log();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.entries.clear();
}

void SUTIL_MISSED_OPT_LOGGER::publish_rdb_report() {
    // Entries logged after this copy appear only in a later publish.
    const std::vector<ENTRY> logged = entries();
    if (logged.empty()) return;
    auto table = std::make_unique<RDB_TABLE_OBJECT>(SUTIL_MISSED_OPT_TABLE,
                                                    std::vector<std::string>{"Optimization", "Object", "Reason"});
    for (const ENTRY& e : logged) table->add_row({e.optimization, e.object, e.reason});
    RDB_FOLDER_OBJECT* synthesis =
        rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), RDB_LS_RPT_NAME, true);
    rdb_check_and_add_object_to_folder(synthesis, std::move(table), true);
}

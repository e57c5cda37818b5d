/*
 * Keeps one process-wide compilation framework, made on first use, and the folder, table and path
 * helpers that read it. Assignments go into the framework's global namespace; set_assignments then
 * carries family and part from there to the facade and makes the part current. The synthesis
 * sub-folder and message database helpers read the partition and revision from the facade, so
 * these must be set first. At load time the last block hands other libraries callbacks into this
 * state.
 */
#include "mirv/mirv.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "mirv/mirv_reports.h"
#include "rdb/rdb.h"
#include "rdb/rdb_store.h"
#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns the pointer by reference so that get_mirv_instance can fill the slot and reset can empty
// it.
MIRV_FRAMEWORK*& framework_slot() {
    static MIRV_FRAMEWORK* f = nullptr;
    return f;
}

}  // namespace

RDB_REPORT* CMP_FACADE::get_report() const { return RDB_REPORT::get_report(); }

MIRV_FRAMEWORK::MIRV_FRAMEWORK() : m_start(now_ms()) {}
// Defaulted here rather than in mirv.h, because deleting through the unique_ptr needs the complete
// HDB_NAMESPACE, which that header only declares.
MIRV_FRAMEWORK::~MIRV_FRAMEWORK() = default;

MIRV_FRAMEWORK* MIRV_FRAMEWORK::get_mirv_instance() {
    MIRV_FRAMEWORK*& f = framework_slot();
    if (!f) f = new MIRV_FRAMEWORK();
    return f;
}

// Pointers taken earlier to the framework, its facade or its global namespace dangle after this.
// The next get_mirv_instance call starts afresh, elapsed time included.
void MIRV_FRAMEWORK::reset() {
    delete framework_slot();
    framework_slot() = nullptr;
}

HDB_NAMESPACE* MIRV_FRAMEWORK::get_global_namespace() {
    if (!m_global) {
        m_global.reset(HDB_NAMESPACE::create());
        m_facade.set_global_namespace(m_global.get());
    }
    return m_global.get();
}

bool MIRV_FRAMEWORK::set_assignments(std::string* error) {
    HDB_NAMESPACE* ns = get_global_namespace();
    HDB_OPTION* fam = HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_FAMILY);
    if (fam) {
        auto f = dstr_get_dev_family_enum_by_string(fam->get_value_str());
        if (!f) {
            if (error) *error = "Unknown device family \"" + fam->get_value_str() + "\"";
            return false;
        }
        m_facade.set_device_family(*f);
        // Holds until a device assignment below names a part, so a project that assigns only a
        // family still gets one.
        m_facade.set_device_part(DMGR_UTILITY::create_typical_device(*f));
    }
    HDB_OPTION* dev = HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_DEVICE);
    if (dev) {
        const DEV_PART_INFO* p = dev_find_part_by_name(dev->get_value_str());
        // Families are compared only when one was assigned; with a device alone, the part's own
        // family is taken over below. A mismatch returns after the assigned family and its typical
        // part went into the facade, but before the current device changes.
        if (!p || (fam && p->family != m_facade.get_device_family())) {
            if (error) *error = "Device \"" + dev->get_value_str() + "\" is not a device of family \"" +
                                dstr_get_user_string(m_facade.get_device_family()) + "\"";
            return false;
        }
        m_facade.set_device_family(p->family);
        m_facade.set_device_part(p->part);
    }
    DMGR_UTILITY::set_current_device(m_facade.get_device_part());
    return true;
}

int64_t MIRV_FRAMEWORK::get_elapsed_time() const {
    // A fixed time of 0 counts as set; only a negative one, such as the initial -1, falls back to
    // the clock.
    return m_fixed_elapsed >= 0 ? m_fixed_elapsed : now_ms() - m_start;
}

MIRV_FACADE_UTIL* MIRV_FACADE_UTIL::get_instance() {
    static MIRV_FACADE_UTIL u;
    return &u;
}

void mirv_set_assignment(int var, const std::string& value, const std::string& target) {
    hdb_set_assignment(MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace(), var, value, target);
}

RDB_FOLDER_OBJECT* mirv_get_synthesis_folder() {
    return rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), RDB_LS_RPT_NAME, true);
}

RDB_FOLDER_OBJECT* mirv_get_current_synthesis_sub_folder() {
    RDB_FOLDER_OBJECT* syn = mirv_get_synthesis_folder();
    const std::string& part = MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_vesk_current_partition();
    if (part.empty()) return syn;
    return rdb_get_folder_by_name(syn, "Partition \"" + part + "\"", true);
}

RDB_TABLE_OBJECT* mirv_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name) {
    return rdb_get_table_by_name(folder, name);
}

RDB_TABLE_OBJECT* mirv_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                        const std::vector<std::string>& columns) {
    if (RDB_TABLE_OBJECT* table = rdb_get_table_by_name(folder, name)) return table;
    return rdb_create_table(folder, name, columns);
}

void mirv_add_app_messages(RDB_FOLDER_OBJECT* folder, MIRV_FRAMEWORK* framework, bool all) {
    if (folder == nullptr || framework == nullptr) return;
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    // With 10 messages counted and 15 posted, rows start at index 10. The min covers a message
    // report that now holds fewer than were counted: no row is added and the count drops to the
    // new size. With all, rows already in the table are added again, since nothing clears it.
    const size_t first = all ? 0 : std::min(framework->get_app_messages_added(), records.size());
    RDB_TABLE_OBJECT* table = mirv_get_table_object(folder, RDB_APP_MESSAGES, {RDB_TBLE_HDR_TYPE, RDB_TBLE_HDR_ID,
                                                                                RDB_TBLE_HDR_MESSAGE});
    for (size_t k = first; k < records.size(); ++k) {
        const MSG_RECORD& record = records[k];
        const char* type = record.type == MSG_POST_TYPE_ERROR     ? "Error"
                           : record.type == MSG_POST_TYPE_WARNING ? "Warning"
                                                                  : "Info";
        table->add_row({type, std::to_string(record.id), record.text});
    }
    framework->set_app_messages_added(records.size());
}

bool mirv_check_and_remove_empty_folder(RDB_FOLDER_OBJECT* folder) {
    // The root folder has no parent to remove it from, so it stays even when empty.
    if (!folder || !folder->objects().empty() || !folder->get_parent()) return false;
    return folder->get_parent()->remove_object(folder->get_name());
}

bool mirv_check_and_remove_empty_table(RDB_TABLE_OBJECT** table) {
    if (!table || !*table || (*table)->get_number_of_rows() != 0 || !(*table)->get_parent()) return false;
    bool removed = (*table)->get_parent()->remove_object((*table)->get_name());
    if (removed) *table = nullptr;
    return removed;
}

std::string mirv_get_project_db_path() { return TARN_ROOT::get().get_lomb_service().get_root_dir(); }

std::string mirv_get_project_db_path(const std::string& /*compilation_name*/) {
    // One project database serves every compilation of the project.
    if (TARN_ROOT::get().get_open_project_name().empty()) return {};
    std::string dir = mirv_get_project_db_path();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string mirv_get_message_db_file() {
    if (TARN_ROOT::get().get_open_project_name().empty()) return {};
    const std::string& db_name = MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_db_name();
    if (db_name.empty()) return {};
    std::string dir = mirv_get_project_db_path(db_name);
    if (dir.empty()) return {};
    // A folder db/ and the revision top give db/top.syn.crell.
    return dir + db_name + ".syn" + ".crell";
}

namespace {
// The message library writes the run's messages into the compilation's
// message database while a project is open; the partition library opens the
// project's design on the project's assignments.
const bool g_project_located = [] {
    // The callbacks look up the project and framework each time they run, because this initialiser
    // runs at load time and reset may replace the framework later.
    msg_set_message_db_locator([] { return mirv_get_message_db_file(); });
    rdb_set_stored_report_locator([] { return mirv_get_stored_report_path(); });
    tarn_set_project_namespace_locator([] { return MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace(); });
    return true;
}();
}  // namespace

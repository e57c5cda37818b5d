// Elaboration modes of the stage (quick elaboration, its tile-IP variant,
// lint mode), the linter report that lint mode writes from the run's
// message database, and the stage's small elaboration services that other
// subsystems reach through the exported stage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "sqdb/sqdb.h"
#include "dump/vesk_dump.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

// ---------------------------------------------------------------------------
// Exported stage operations: forwarded to the implementation.

void VESK_RTL_STAGE::set_quick_elab_flag(bool for_tile_ip) { vesk_set_quick_elab_flag(*m_impl, for_tile_ip); }
bool VESK_RTL_STAGE::get_quick_elab_flag() const { return m_impl->quick_elab(); }
bool VESK_RTL_STAGE::get_lint_flag() const { return m_impl->lint(); }
bool VESK_RTL_STAGE::get_linter_mode() const { return m_impl->lint(); }
void VESK_RTL_STAGE::set_linter_mode(bool on) { vesk_set_linter_mode(*m_impl, on); }
void VESK_RTL_STAGE::create_db_linter() { vesk_create_db_linter(*m_impl); }
void VESK_RTL_STAGE::create_partition_on_component(HDB_INSTANCE_NAME* iname, CDB_SGATE_NODE* node) {
    vesk_create_partition_on_component(*m_impl, iname, node);
}
void VESK_RTL_STAGE::dump_and_verify_post_techmap(TARN_PARTITION& partition) {
    vesk_dump_and_verify_post_techmap(*m_impl, partition);
}

// ---------------------------------------------------------------------------
// Elaboration modes and services.

void vesk_set_linter_mode(VESK_RTL_STAGE::IMPL& impl, bool on) { impl.set_lint(on); }

void vesk_set_quick_elab_flag(VESK_RTL_STAGE::IMPL& impl, bool for_tile_ip) {
    impl.set_quick_elab(true);
    if (for_tile_ip) impl.set_quick_elab_tile_ip(true);
    vesk_debug_msg(2, "%s", for_tile_ip ? "Quick-Elab-for-tile-ip=ON" : "Quick-Elab=ON");
}

HDB_ASSIGNMENT* vesk_add_partition_assignment(HDB_INSTANCE_NAME* iname, const std::string& partition_name) {
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_CHIP;
    info.variable = ACF_VARIABLE_TYPE_PARTITION;
    info.value = partition_name;
    info.target = iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    HDB_ASSIGNMENT* a = hdb_create_chip_section(iname->get_namespace())->create_assignment(info);
    if (a) a->create_option(nullptr, iname);
    return a;
}

// Kind 4: after technology mapping, when formal-verification output is on.
void vesk_dump_and_verify_post_techmap(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    if (vesk_is_formal_verification_zek_on(impl)) vesk_write_post_elab_fv_files(impl, partition, 4);
}

// ---------------------------------------------------------------------------
// Linter report.

namespace {

struct LINTER_CONTEXT {
    RDB_TABLE_OBJECT* table;
    const std::unordered_map<uint32_t, std::vector<std::string>>* advisories;
};

// A message ID as the message database keeps it: a decimal 32-bit integer
// and nothing else. Anything else is not one of ours and is passed over.
bool parse_message_id(const char* text, int32_t& id) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, id, 10);
    return ec == std::errc() && ptr == end && ptr != text;
}

// One row of "SELECT message_id, text, file, line FROM messages;". Rows
// that are not for the report are skipped.
void add_linter_row(const LINTER_CONTEXT& ctx, const SQLite::Statement& query) {
    if (query.getColumnCount() != 4) VESK_INTERNAL_ERROR("num_col == 4");
    const char* values[4];
    for (int i = 0; i < 4; ++i) values[i] = query.isColumnNull(i) ? nullptr : query.getColumn(i).getText();
    const char* id_text = values[0];
    if (!id_text || std::strcmp(id_text, "NULL") == 0) return;
    int32_t id = 0;
    if (!parse_message_id(id_text, id)) return;
    auto it = ctx.advisories->find(static_cast<uint32_t>(id));
    if (it == ctx.advisories->end() || it->second.empty()) return;
    RDB_ROW row;
    // The database is outside input: a NULL text, file or line shows as an
    // empty cell.
    for (int i = 0; i < 4; ++i) row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(values[i] ? values[i] : ""));
    row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(it->second.front()));
    ctx.table->add_row(std::move(row));
}

void say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The advisory texts by message ID; assigned again on every report.
void set_linter_advisories(VESK_RTL_STAGE::IMPL& impl) {
    impl.set_db_linter_advice(23709, {"Specify constant size, e.g. 1'b1 "});
    impl.set_db_linter_advice(23706, {"Avoid unconnected/non existent ports in module instantiation "});
    impl.set_db_linter_advice(23715,
                              {"Please provide parameter default value/actual value(via defparam or instantiation)"});
    impl.set_db_linter_advice(19927, {"Setting default value of parameter is supported only for top module"});
    impl.set_db_linter_advice(21753, {"Instead of 'verilog_input_version' pragma in RTL, please user ZEK variable "
                                      "'VERILOG_INPUT_VERSION'"});
    impl.set_db_linter_advice(22119, {"Torvane meridian Follows Single-file compilation unit. If you want to use "
                                      "MFCU, use 'set_global_assignment -name VERILOG_CU_MODE MFCU'"});
}

// The "TS Linter Report" table, with a header row added on every report.
RDB_TABLE_OBJECT* linter_report_table() {
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(mirv_get_synthesis_folder(), "Linter Report", true);
    static const std::vector<std::string> columns = {"message_id", "text", "file", "line", "advisory"};
    RDB_TABLE_OBJECT* table = rdb_get_table_by_name(folder, "TS Linter Report");
    if (!table) table = rdb_create_table(folder, "TS Linter Report", columns);
    table->add_row(rdb_create_row(columns));
    return table;
}

// Rows for the messages of the database file that have an advisory. The
// database is outside input: what goes wrong is returned as the text of
// the error to post, empty when nothing did.
std::string fill_linter_report(const std::string& file,
                               const std::unordered_map<uint32_t, std::vector<std::string>>& advisories) {
    std::ifstream ifs(file);
    if (!ifs.good()) return "Cannot open the message database \"" + file + "\" for the linter report";

    std::string open_error;
    std::unique_ptr<SQLite::Database> db = sqdb_open(file, SQDB_MODE::READ_ONLY, &open_error);
    const bool opened = db != nullptr;
    say(opened ? "crell opened successfully\n" : "cannot open vorm db \n");
    RDB_TABLE_OBJECT* table = linter_report_table();

    std::string query_error;
    bool query_ok = false;
    if (opened) {
        LINTER_CONTEXT ctx{table, &advisories};
        try {
            SQLite::Statement query(*db, "SELECT message_id, text, file, line FROM messages;");
            while (query.executeStep()) add_linter_row(ctx, query);
            query_ok = true;
        } catch (const SQLite::Exception& e) {
            query_error = e.what();
        }
    }
    say(query_ok ? "sql db operation is successful\n" : "sql db operation is not successful\n");
    db.reset();

    if (!opened) return "Cannot open the message database \"" + file + "\" for the linter report: " + open_error;
    if (!query_ok) return "Cannot read the messages of \"" + file + "\" for the linter report: " + query_error;
    return {};
}

}  // namespace

void vesk_create_db_linter(VESK_RTL_STAGE::IMPL& impl) {
    if (!impl.lint()) return;
    set_linter_advisories(impl);
    const std::string& db_name = MIRV_FACADE_UTIL::get_instance()->get_facade()->get_db_name();
    const std::string file = mirv_get_project_db_path(db_name) + db_name + ".syn" + ".crell";
    // The rows this run has written so far must be visible to our reader.
    msg_flush_message_db();
    const std::string error = fill_linter_report(file, impl.db_linter_map());
    if (error.empty()) return;
    MSG_E msg;
    msg.fill("%1!s!/EVESK_LINTER_REPORT", error);
    msg.post();
}

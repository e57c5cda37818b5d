/*
 * Puts a one-row panel in the synthesis folder of the report that points to a database file.
 */
#include "sutil/sutil_dynamic_report.h"

#include "rdb/rdb.h"

void sutil_add_dynamic_report_panel(const std::string& table, const std::string& database_file, size_t rows) {
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), RDB_LS_RPT_NAME, true);
    RDB_TABLE_OBJECT* panel = rdb_create_table(folder, table, {"Database", "Rows"});
    // Rows left from an earlier call go first, so the panel ends with one row.
    panel->clear_rows();
    panel->add_row({database_file, std::to_string(rows)});
    panel->set_footer("Read the table with: dynamic_report -report \"registers removed\" -summary");
}

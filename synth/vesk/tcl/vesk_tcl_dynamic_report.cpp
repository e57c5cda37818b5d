// The dynamic_report command: reads the removed-registers report that
// synthesis left in the dynamic report folder (an SQLite database), or one
// of the two reports of the design sweep's records database there, and
// prints a summary of its table or writes the table, cut to a number of
// rows or as a query of the user's selects it, to a report file in that
// folder. It needs no stage: it works from the files of the last run and
// from the report package of the shell.
//
// The database is opened read-only and a query must be one read-only SELECT
// statement, so a query can neither change the database nor run a second
// statement; a query has a time limit and a row cap, so one that never ends
// or never stops returning rows ends with an error; the output name is a
// plain base name that cannot be read as an option, so the file stays in the
// report folder.
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fio/fio_beside.h"
#include "nlutil_sweep.h"
#include "passes/vesk_removed_registers.h"
#include "rdb/rdb.h"
#include "sgate/sgate_removed_regs.h"
#include "sqdb/sqdb.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_presynthesis.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"

namespace {

constexpr const char* SUPPORTED_REPORT = "registers removed";
// The reports of the sweep records database: each names its view through
// its registry table (the table named like the report).
constexpr const char* SWEEP_REPORTS[] = {"Hierarchies Optimized Away During Sweep",
                                         "Top Causes of Logic Optimized Away During Sweep"};
constexpr const char* DEFAULT_BASE_NAME = "registers_removed";
constexpr int MAX_DUMP_LINES = 999999999;
// Console texts end with a line break of their own.
// Characters a base name may not hold (with the tab and the double quote).
constexpr std::string_view REFUSED_FILENAME_CHARACTERS = "\\ /:~!@#$%^&*?()+={}[]|<>,.;`'\t\"";
// How long a query may run, and how many rows it may return, before it is
// stopped with an error.
constexpr std::chrono::seconds QUERY_TIME_LIMIT{5};
constexpr int QUERY_ROW_CAP = 1000000;

// The options of one call.
struct DYNAMIC_REPORT_CALL {
    ATCL_ARGS args;
    bool help_shown = false;
    std::string report;
    const char* query = nullptr;
    bool dump_all = false;
    bool dump_lines_given = false;
    int dump_lines = 0;
    bool summary = false;
    const char* filename = nullptr;
    bool html = false;
    bool xml = false;

    void read_options() {
        report = args.get_one_arg_option(VESK_AUTO_ARGUMENT_REPORT);
        query = args.get_one_arg_option(VESK_AUTO_ARGUMENT_QUERY);
        dump_all = args.get_no_arg_option(VESK_AUTO_ARGUMENT_DUMP_ALL);
        dump_lines = args.get_int_arg_option(VESK_AUTO_ARGUMENT_DUMP_LINES, dump_lines_given);
        summary = args.get_no_arg_option(VESK_AUTO_ARGUMENT_SUMMARY);
        filename = args.get_one_arg_option(VESK_AUTO_ARGUMENT_FILENAME);
        html = args.get_no_arg_option(VESK_AUTO_ARGUMENT_HTML);
        xml = args.get_no_arg_option(VESK_AUTO_ARGUMENT_XML);
    }
    const char* extension() const { return html ? "html" : xml ? "xml" : "rpt"; }
};

// What a dump writes: the report table's name, the statement and the row
// limit (0: none).
struct DUMP_REQUEST {
    std::string table_name;
    std::string statement;
    int row_limit = 0;
};

// Where a report's rows are: the database and the table (or view).
struct REPORT_SOURCE {
    std::string database;
    std::string table;
};

REPORT_SOURCE report_source;

std::string whole_table_query() { return "SELECT * FROM '" + report_source.table + "'"; }

const std::string& database_path() { return report_source.database; }

bool is_sweep_report(const std::string& name) {
    for (const char* r : SWEEP_REPORTS)
        if (name == r) return true;
    return false;
}

// The view a sweep report's registry row names; "" when it has none.
std::string sweep_report_view(SQLite::Database& db, const std::string& report) {
    try {
        SQLite::Statement q(db, "SELECT initial_table_name FROM '" + report + "' LIMIT 1");
        if (q.executeStep()) return q.getColumn(0).getText("");
    } catch (const SQLite::Exception&) {
    }
    return {};
}

// The panel names of the report the shell loads, and the status of asking.
int load_report_panel_names(Tcl_Interp* interp, std::string* names) {
    atcl_tcl_eval(interp, "load_package report", false);
    atcl_tcl_eval(interp, "load_report", false);
    const int status = atcl_tcl_eval(interp, "get_report_panel_names", false);
    *names = Tcl_GetStringResult(interp);
    Tcl_ResetResult(interp);
    return status;
}

// Besides the refused characters, a control character (a line break among
// them) and a leading "-" (a name read as an option by the tools that list
// or remove the file) are refused.
bool is_valid_base_name(std::string_view name) {
    if (name.empty() || name.front() == '-') return false;
    for (char c : name)
        if (std::iscntrl(static_cast<unsigned char>(c))) return false;
    return name.find_first_of(REFUSED_FILENAME_CHARACTERS) == std::string_view::npos;
}

// The command's options as the shared argument table gives them, except
// that none of the content options is required: with -report alone the
// command checks the panel and the database and reports nothing more.
int process_arguments(DYNAMIC_REPORT_CALL& call, int objc, Tcl_Obj* const objv[]) {
    static const ATCL_CMD_DEFINITION definition = [] {
        ATCL_CMD_DEFINITION d = vesk_auto_command_definitions[VESK_TCL_COMMAND_dynamic_report];
        d.required_groups = nullptr;
        return d;
    }();
    static ATCL_CMD command(&definition);
    return call.args.process_tcl_command_arguments(&command, &call.help_shown, objc, objv);
}

int sqlite_error(Tcl_Interp* interp, const char* text) {
    atcl_error_msg_impl(interp, "ERROR: SQLite error: \"%s\"", text);
    return TCL_ERROR;
}

// The error of a step that failed: the time limit's when it stopped the query.
void step_error(Tcl_Interp* interp, const SQDB_DEADLINE& deadline, const std::string& sql, const char* text) {
    if (!deadline.expired()) {
        sqlite_error(interp, text);
        return;
    }
    atcl_error_msg_impl(interp,
                        "ERROR: The query \"%s\" did not end within %d seconds and was stopped. Narrow it (a WHERE "
                        "or LIMIT clause) and run it again.",
                        sql.c_str(), static_cast<int>(QUERY_TIME_LIMIT.count()));
}

// ---- Summary ----

int print_summary(Tcl_Interp* interp, const DYNAMIC_REPORT_CALL& call, SQLite::Database& db, int status) {
    int rows = 0;
    std::vector<std::string> columns;
    SQDB_DEADLINE deadline(db, QUERY_TIME_LIMIT);
    try {
        SQLite::Statement query(db, whole_table_query());
        for (; query.executeStep(); ++rows)
            for (int c = 0; rows == 0 && c < query.getColumnCount(); ++c) columns.emplace_back(query.getColumnName(c));
    } catch (const SQLite::Exception& e) {
        step_error(interp, deadline, whole_table_query(), e.what());
        return TCL_ERROR;
    }
    if (call.filename != nullptr || call.html || call.xml)
        atcl_print_msg_impl("%s\n",
                            "WARNING: Summary content directly returns from terminal, further options(filename, "
                            "html, and xml) are ignored.");
    const std::string rule(67, '=');
    std::string text = rule + "\nDatabase name: " + database_path() + "\nTable name: '" + report_source.table +
                       "'\nTotal size: " + std::to_string(rows);
    // An empty result carries no column names.
    for (const std::string& column : columns) text += "\nColumn: " + column;
    text += "\n" + rule;
    atcl_print_msg_impl("INFO: The report's database summary is shown as the following:\n%s\n", text.c_str());
    return status;
}

// ---- Dump ----

// The statement of one read-only query; null (the error posted) otherwise.
std::unique_ptr<SQLite::Statement> prepare_query(Tcl_Interp* interp, SQLite::Database& db, const std::string& sql) {
    SQDB_QUERY_REFUSAL refusal = SQDB_QUERY_REFUSAL::NONE;
    std::string error;
    std::unique_ptr<SQLite::Statement> statement = sqdb_prepare_read_query(db, sql, &refusal, &error);
    switch (refusal) {
    case SQDB_QUERY_REFUSAL::NONE: break;
    case SQDB_QUERY_REFUSAL::SQL_ERROR: sqlite_error(interp, error.c_str()); break;
    case SQDB_QUERY_REFUSAL::NOT_READ_ONLY:
        atcl_error_msg_impl(interp, "ERROR: The query \"%s\" is not a read-only SELECT statement. "
                                    "dynamic_report only reads the report database.", sql.c_str());
        break;
    case SQDB_QUERY_REFUSAL::MORE_THAN_ONE:
        atcl_error_msg_impl(interp, "ERROR: The query \"%s\" holds more than one SQL statement. "
                                    "Give one SELECT statement.", sql.c_str());
        break;
    }
    return statement;
}

// Copies the rows of the statement into the table; false (table emptied)
// when a step fails, the time limit stops the query, or it returns more
// rows than the cap (and more than a row limit asks for).
bool fill_table(Tcl_Interp* interp, SQLite::Database& db, SQLite::Statement& statement, int row_limit,
                RDB_TABLE_OBJECT& table) {
    const std::string sql = statement.getQuery();
    SQDB_DEADLINE deadline(db, QUERY_TIME_LIMIT);
    int added = 0;
    try {
        while ((row_limit == 0 || added < row_limit) && statement.executeStep()) {
            if (added == QUERY_ROW_CAP) {
                atcl_error_msg_impl(interp,
                                    "ERROR: The query \"%s\" returns more than %d rows. Narrow it (a WHERE or "
                                    "LIMIT clause, or -dump_lines) and run it again.",
                                    sql.c_str(), QUERY_ROW_CAP);
                table.clear_rows();
                return false;
            }
            std::vector<std::string> cells;
            for (int c = 0; c < statement.getColumnCount(); ++c) cells.emplace_back(statement.getColumn(c).getText());
            table.add_row(cells);
            ++added;
        }
    } catch (const SQLite::Exception& e) {
        step_error(interp, deadline, sql, e.what());
        table.clear_rows();
        return false;
    }
    return true;
}

bool write_table(const RDB_TABLE_OBJECT& table, const std::string& path, const DYNAMIC_REPORT_CALL& call) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) return false;
    if (call.xml) {
        out.close();
        return rdb_write_xml_report(&table, path, false);
    }
    if (call.html) rdb_write_html(table, out);
    else rdb_write_text(table, out);
    out.close();
    return !out.fail();
}

int dump_table(Tcl_Interp* interp, const DYNAMIC_REPORT_CALL& call, std::unique_ptr<SQLite::Database> db,
               const DUMP_REQUEST& request) {
    std::unique_ptr<SQLite::Statement> statement = prepare_query(interp, *db, request.statement);
    if (!statement) return TCL_ERROR;
    std::string base_name = DEFAULT_BASE_NAME;
    if (call.filename == nullptr) {
        atcl_print_msg_impl("INFO: No specified filename provided. Use \"%s\" as the default output file name\n",
                            base_name.c_str());
    } else if (!is_valid_base_name(call.filename)) {
        atcl_error_msg_impl(interp, "%s",
                            "ERROR: Invalid filename input. Make sure your input is not empty and does not contain "
                            "any special characters or spaces.");
        return TCL_ERROR;
    } else {
        base_name = call.filename;
    }
    std::vector<std::string> header;
    for (int c = 0; c < statement->getColumnCount(); ++c) header.emplace_back(statement->getColumnName(c));
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_table(nullptr, request.table_name, header));
    if (!fill_table(interp, *db, *statement, request.row_limit, *table)) return TCL_ERROR;
    // The report file is written with the database closed.
    statement.reset();
    db.reset();
    // The column-name row counts as a line of the report.
    const int lines = static_cast<int>(table->get_number_of_rows()) + 1;
    vesk_debug_msg(2, "Total size of the table is: %d", lines);

    const std::string path = vesk_dynamic_report_dir() + "/" + base_name + "." + call.extension();
    if (!write_table(*table, path, call)) {
        atcl_error_msg_impl(interp, "ERROR: Can't create or overwrite file: %s.", path.c_str());
        return TCL_ERROR;
    }
    atcl_print_msg_impl("INFO: Successfully generated output file: %s. %d lines reported.\n", path.c_str(), lines);
    return TCL_OK;
}

}  // namespace

namespace {

// The content options on an open report database.
int read_report(Tcl_Interp* interp, const DYNAMIC_REPORT_CALL& call, std::unique_ptr<SQLite::Database> db, int status) {
    if (call.query != nullptr) return dump_table(interp, call, std::move(db), {call.query, call.query, 0});
    const std::string dump_name = "dump for " + report_source.table;
    if (call.dump_all) return dump_table(interp, call, std::move(db), {dump_name, whole_table_query(), 0});
    if (call.dump_lines_given) {
        if (call.dump_lines < 1 || call.dump_lines > MAX_DUMP_LINES) {
            atcl_error_msg_impl(interp,
                                "ERROR: Illegal value: %d. Specify a non-negative integer ranging from 1 to "
                                "999999999 for the option -dump_lines.",
                                call.dump_lines);
            return TCL_ERROR;
        }
        return dump_table(interp, call, std::move(db), {dump_name, whole_table_query(), call.dump_lines});
    }
    if (call.summary) return print_summary(interp, call, *db, status);
    return status;
}

// A report of the sweep records database: its registry table names the
// view that holds the report's rows.
int read_sweep_report(Tcl_Interp* interp, const DYNAMIC_REPORT_CALL& call) {
    report_source = {nlutil_sweep_records_path(vesk_dynamic_report_dir()), ""};
    std::unique_ptr<SQLite::Database> db = sqdb_open(report_source.database, SQDB_MODE::READ_ONLY, nullptr);
    if (db) report_source.table = sweep_report_view(*db, call.report);
    if (!db || report_source.table.empty()) {
        atcl_error_msg_impl(interp,
                            "ERROR: The sweep records database %s holds no \"%s\" report. It is written by a "
                            "design sweep with records on.",
                            report_source.database.c_str(), call.report.c_str());
        return TCL_ERROR;
    }
    return read_report(interp, call, std::move(db), TCL_OK);
}

}  // namespace

int vesk_tcl_dynamic_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    DYNAMIC_REPORT_CALL call;
    int status = process_arguments(call, objc, objv);
    if (status != TCL_OK || call.help_shown) return status;
    call.read_options();
    if (is_sweep_report(call.report)) return read_sweep_report(interp, call);
    // The removed-registers report of this run may still be on its way to disk.
    fio_wait_commits_beside();
    report_source = {sutil_get_removed_registers_report_path(vesk_dynamic_report_dir()),
                     CDB_REMOVED_REGISTERS_REPORT_TABLE};
    if (call.report != SUPPORTED_REPORT) {
        atcl_error_msg_impl(interp,
                            "ERROR: This report name: \"%s\" is currently not supported for dynamic reporting.\n"
                            "Please use dynamic_report -help to see current supported report.",
                            call.report.c_str());
        return TCL_ERROR;
    }

    std::string panel_names;
    status = load_report_panel_names(interp, &panel_names);
    if (panel_names.find(CDB_REMOVED_REGISTERS_REPORT_TABLE) == std::string::npos) {
        atcl_error_msg_impl(interp,
                            "ERROR: The referred sqlite database does not exist. There's no \"%s\" report table "
                            "generated in your design.",
                            CDB_REMOVED_REGISTERS_REPORT_TABLE);
        return TCL_ERROR;
    }
    std::unique_ptr<SQLite::Database> db = sqdb_open(database_path(), SQDB_MODE::READ_ONLY, nullptr);
    if (!db) {
        atcl_error_msg_impl(interp, "%s",
                            "ERROR: Failed to open the SQLite database. Make sure you are running tcl command in the "
                            "top level design directory not dynamic_report directory.\n If the SQLite database is "
                            "not generated during compilation, please turn ON the zek: "
                            "synth_rpt_enable_dynamic_report and rerun synthesis compilation");
        return TCL_ERROR;
    }

    return read_report(interp, call, std::move(db), status);
}
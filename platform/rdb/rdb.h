// Report database: a tree of folders holding tables (panels) of rows of
// cells, kept in insertion order and written as text, CSV, HTML or XML.
#pragma once

#include <cstdarg>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "msg/msg.h"

class HDB_INSTANCE_NAME;
class RDB_FOLDER_OBJECT;

// Folder and table names of the synthesis report (texts are this library's).
inline constexpr const char* RDB_LS_RPT_NAME = "Synthesis";
inline constexpr const char* RDB_LOG_SYN = "Synthesis Messages";
// The synthesis folder, where the report commands put their panels.
inline constexpr const char* RDB_TECHNOLOGY_MAPPER2 = RDB_LS_RPT_NAME;
inline constexpr const char* RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE = "Parameter Settings by Entity Instance";
inline constexpr const char* RDB_SYNTH_PARAMETER_NAME = "Parameter Name";
inline constexpr const char* RDB_SYNTH_SOURCE_ASSIGNMENTS = "Source Assignments";
inline constexpr const char* RDB_SYNTH_ENTITY_INSTANCE = "Entity Instance";
inline constexpr const char* RDB_VALUE = "Value";
inline constexpr const char* RDB_TBLE_HDR_TYPE = "Type";
inline constexpr const char* RDB_TBLE_HDR_NAME = "Name";
// The IP cores panel: the second part of its name and its column titles.
inline constexpr const char* RDB_SYNTH_IP_CORES_SUMMARY = "IP Cores Summary";
inline constexpr const char* RDB_SYNTH_IP_CORES_SUMMARY_VENDOR = "Vendor";
inline constexpr const char* RDB_SYNTH_IP_CORES_SUMMARY_IP_CORE_NAME = "IP Core Name";
inline constexpr const char* RDB_SYNTH_IP_CORES_SUMMARY_VERSION = "Version";
inline constexpr const char* RDB_SYNTH_IP_CORES_SUMMARY_RELEASE_DATE = "Release Date";
inline constexpr const char* RDB_SYNTH_IP_CORES_SUMMARY_IP_INCLUDE_FILE = "IP Include File";
// The macro usage table of the analysed sources.
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_TABLE = "Verilog Macro Usage";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_ARGS = "Arguments";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_DEF = "Definition";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_REFER = "Reference";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_UNDEF = "Undefinition";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_RTL_DEF = "Defined in Source";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_ZEK_DEF = "Defined in Settings";
inline constexpr const char* RDB_SYNTH_VERI_MACRO_USAGE_NO_DEF = "Not Defined";
// The table of VHDL conditional-analysis variables: its name, the titles of
// its two parts and its footer.
inline constexpr const char* RDB_SYNTH_VHDL_COND_ANALYSIS_VARS_TABLE = "VHDL Conditional Analysis Variables";
inline constexpr const char* RDB_SYNTH_VHDL_COND_ANALYSIS_STANDARD_IDENTIFIERS = "Standard Identifiers";
inline constexpr const char* RDB_SYNTH_VHDL_COND_ANALYSIS_USER_DEFINITIONS = "User Definitions";
inline constexpr const char* RDB_SYNTH_VHDL_COND_ANALYSIS_VHDL_VERSION_MISSING =
    "VHDL_VERSION and the tool identifiers are defined only where the VHDL version has conditional analysis "
    "(VHDL-2019 and later).";
inline constexpr const char* RDB_REC_NAME_HDR = "Name";
inline constexpr const char* RDB_REC_LOCATION_HDR = "Location";
inline constexpr const char* RDB_REC_FROM_HDR = "From";
inline constexpr const char* RDB_REC_VALUE_HDR = "Value";
// The netlist-constraints tables of the elaborated and synthesized design.
inline constexpr const char* RDB_SYNTH_CDB_CONSTRAINTS_FOLDER = "Netlist Constraints";
inline constexpr const char* RDB_SYNTH_CDB_CONSTRAINTS_POST_ELAB_TABLE = "Constraints after Elaboration";
inline constexpr const char* RDB_SYNTH_CDB_CONSTRAINTS_POST_SYN_TABLE = "Constraints after Synthesis";
inline constexpr const char* RDB_SYNTH_CDB_CONSTRAINTS_HISTORY_TABLE = "Constraint History";
// Report bundles of the compiler utility library and the flow report.
inline constexpr const char* RDB_ANALYSIS_ELABORATION_FOLDER = "Analysis & Elaboration";
inline constexpr const char* RDB_ANALYSIS_ELABORATION_SUMMARY = "Analysis & Elaboration Summary";
inline constexpr const char* RDB_ANALYSIS_ELABORATION_MESSAGES = "Analysis & Elaboration Messages";
inline constexpr const char* RDB_QUICK_ELABORATION_FOLDER = "Quick Elaboration";
inline constexpr const char* RDB_QUICK_ELABORATION_SUMMARY = "Quick Elaboration Summary";
inline constexpr const char* RDB_SYNTHESIS_SUMMARY = "Synthesis Summary";
inline constexpr const char* RDB_SYNTHESIS_MESSAGES = "Synthesis Messages Summary";
inline constexpr const char* RDB_APP_MESSAGES = "Messages";
inline constexpr const char* RDB_SYNTHESIS_PARTITION_SUMMARY = "Partition Synthesis Summary";
inline constexpr const char* RDB_PRECOMPILED_PARTITION_SUMMARY = "Pre-compiled Partition Synthesis Summary";
inline constexpr const char* RDB_PCC_SYNTHESIS_SUMMARY = "Pre-compiled Component Synthesis Summary";
inline constexpr const char* RDB_FLOW_SUMMARY = "Flow Summary";
inline constexpr const char* RDB_TBLE_HDR_ID = "ID";
inline constexpr const char* RDB_TBLE_HDR_MESSAGE = "Message";
// End marker of a row given as C texts.
inline constexpr const char* RDB_ROW_END = nullptr;

class RDB_OBJECT {
public:
    enum KIND { KIND_FOLDER, KIND_TABLE };
    explicit RDB_OBJECT(std::string name) : m_name(std::move(name)) {}
    virtual ~RDB_OBJECT() = default;
    virtual KIND get_kind() const = 0;
    const std::string& get_name() const { return m_name; }
    RDB_FOLDER_OBJECT* get_parent() const { return m_parent; }
    void set_parent(RDB_FOLDER_OBJECT* p) { m_parent = p; }
    const std::string& get_header() const { return m_header; }
    void set_header(const std::string& h) { m_header = h; }
    const std::string& get_footer() const { return m_footer; }
    void set_footer(const std::string& f) { m_footer = f; }
    bool is_writable() const { return m_writable; }
    // The flow report makes the objects of its folder writable through this
    // before it updates them; rows added to a table that is not writable are
    // an internal error.
    virtual void set_writable(bool on) { m_writable = on; }
    bool is_ascii_writable() const { return m_ascii; }
    void set_not_ascii_writable() { m_ascii = false; }
    // Kept out of the text report, which shows the notice in its place.
    void set_not_ascii_writable(const std::string& notice) {
        m_ascii = false;
        m_not_ascii_notice = notice;
    }
    const std::string& get_not_ascii_notice() const { return m_not_ascii_notice; }
    // "Parent/child" path from the top folder.
    std::string get_path() const;

private:
    std::string m_name;
    RDB_FOLDER_OBJECT* m_parent = nullptr;
    std::string m_header, m_footer;
    bool m_writable = true;
    bool m_ascii = true;
    std::string m_not_ascii_notice;
};

class RDB_FOLDER_OBJECT : public RDB_OBJECT {
public:
    using RDB_OBJECT::RDB_OBJECT;
    KIND get_kind() const override { return KIND_FOLDER; }
    RDB_OBJECT* find_object(const std::string& name) const;
    // "a/b/c" below this folder.
    RDB_OBJECT* find_object_by_path(const std::string& path) const;
    RDB_OBJECT* add_object(std::unique_ptr<RDB_OBJECT> o);
    bool remove_object(const std::string& name);
    const std::vector<std::unique_ptr<RDB_OBJECT>>& objects() const { return m_objects; }

private:
    std::vector<std::unique_ptr<RDB_OBJECT>> m_objects;
};

class RDB_TABLE_ELEMENT {
public:
    virtual ~RDB_TABLE_ELEMENT() = default;
    virtual std::string get_text() const = 0;
};

class RDB_TABLE_STRING_ELEMENT : public RDB_TABLE_ELEMENT {
public:
    explicit RDB_TABLE_STRING_ELEMENT(std::string s = {}) : m_text(std::move(s)) {}
    void set_string(const std::string& s) { m_text = s; }
    std::string get_text() const override { return m_text; }

private:
    std::string m_text;
};

class RDB_TABLE_LOCATION_SCHEMA_ELEMENT : public RDB_TABLE_ELEMENT {
public:
    RDB_TABLE_LOCATION_SCHEMA_ELEMENT(std::string file, int line) : m_file(std::move(file)), m_line(line) {}
    // A cell showing text that a viewer opens at the location (copied).
    RDB_TABLE_LOCATION_SCHEMA_ELEMENT(std::string text, const MSG_LOCATION_SCHEMA& location)
        : m_file(location.get_source()), m_line(0), m_text(std::move(text)), m_schema(location.clone()) {
        if (const MSG_TEXT_LOCATION_SCHEMA* t = location.cast_to_text()) m_line = t->get_line();
    }
    std::string get_text() const override {
        if (m_schema) return m_text;
        return m_file.empty() ? std::string("-") : m_file + (m_line > 0 ? "(" + std::to_string(m_line) + ")" : "");
    }
    // Null for cells made from a file and line.
    const MSG_LOCATION_SCHEMA* get_location_schema() const { return m_schema.get(); }

private:
    std::string m_file;
    int m_line;
    std::string m_text;
    std::unique_ptr<MSG_LOCATION_SCHEMA> m_schema;
};

using RDB_ROW = std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>>;

class RDB_TABLE_OBJECT : public RDB_OBJECT {
public:
    RDB_TABLE_OBJECT(std::string name, std::vector<std::string> columns)
        : RDB_OBJECT(std::move(name)), m_columns(std::move(columns)) {}
    KIND get_kind() const override { return KIND_TABLE; }
    const std::vector<std::string>& columns() const { return m_columns; }
    // Gives a table made without columns its header row (the column titles);
    // false, nothing changed, when it has columns already.
    bool set_columns(std::vector<std::string> columns) {
        if (!m_columns.empty()) return false;
        m_columns = std::move(columns);
        return true;
    }
    size_t get_number_of_columns() const { return m_columns.size(); }
    // Appends a row; a table that is not writable or a row of another width
    // is an internal error.
    void add_row(RDB_ROW row);
    void add_row(std::initializer_list<std::string> cells) { add_row(std::vector<std::string>(cells)); }
    void add_row(const std::vector<std::string>& cells);
    size_t get_number_of_rows() const { return m_rows.size(); }
    const RDB_ROW& get_row(size_t i) const { return m_rows[i]; }
    void clear_rows() { m_rows.clear(); }
    bool is_tcl_table() const { return m_tcl; }
    void set_tcl_table(bool on) { m_tcl = on; }
    // First flag of a Tcl table: Tcl queries of the table see its column
    // titles as row 0 (the header row) before the data rows.
    bool get_first_flag() const { return m_first_flag; }
    void set_first_flag(bool on) { m_first_flag = on; }

private:
    std::vector<std::string> m_columns;
    std::vector<RDB_ROW> m_rows;
    bool m_tcl = false;
    bool m_first_flag = false;
};
using RDB_TCL_TABLE_OBJECT = RDB_TABLE_OBJECT;

RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name, bool create);
// Adds object to folder unless one of that name is there; returns the one in the folder.
RDB_OBJECT* rdb_check_and_add_object_to_folder(RDB_FOLDER_OBJECT* folder, std::unique_ptr<RDB_OBJECT> object,
                                               bool replace = true);
RDB_TABLE_OBJECT* rdb_create_table(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                   const std::vector<std::string>& columns);
RDB_TABLE_OBJECT* rdb_create_rdb_tcl_table(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                           const std::vector<std::string>& columns);
RDB_TABLE_OBJECT* rdb_get_table_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name);
RDB_ROW rdb_create_row(const std::vector<std::string>& cells);
// Cells as C texts ended by RDB_ROW_END.
RDB_ROW rdb_create_row(const char* first, ...);
std::unique_ptr<RDB_TABLE_ELEMENT> rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* iname);

// Report kind (label and snapshot name).
struct RDB_REPORT_TYPE {
    std::string label;
    std::string snapshot;
};

class RDB_REPORT {
public:
    // Process-wide report (reset for tests and the next design).
    static RDB_REPORT* get_report();
    static void reset();
    RDB_FOLDER_OBJECT* get_main_folder() { return &m_main; }
    RDB_FOLDER_OBJECT* get_current_folder() { return m_current ? m_current : &m_main; }
    void set_current_folder(RDB_FOLDER_OBJECT* f) { m_current = f; }
    void set_as_exe_report(const std::string& name, const RDB_REPORT_TYPE& type) {
        m_exe_name = name;
        m_exe_type = type;
    }
    void unset_exe_report() {
        m_exe_name.clear();
        m_exe_type = {};
    }
    const std::string& get_exe_report_name() const { return m_exe_name; }

private:
    RDB_REPORT() : m_main("") {}
    RDB_FOLDER_OBJECT m_main;
    RDB_FOLDER_OBJECT* m_current = nullptr;
    std::string m_exe_name;
    RDB_REPORT_TYPE m_exe_type;
};

// Writers. Text: "+---+" ruled tables with the folder path as titles
// (objects marked not ASCII-writable are left out; one that carries a
// notice shows its path and the notice instead); CSV: one table, RFC 4180
// quoting; HTML: a page with one <table> per table, every text escaped; XML:
// elements per folder, table, row and cell, every text escaped.
void rdb_write_text(const RDB_OBJECT& obj, std::ostream& out);
void rdb_write_csv(const RDB_TABLE_OBJECT& table, std::ostream& out);
// Every table of a folder (or the one table) in CSV, depth first: per table
// a line with its path, its header and rows, then an empty line.
void rdb_write_csv_report(const RDB_OBJECT& obj, std::ostream& out);
void rdb_write_html(const RDB_OBJECT& obj, std::ostream& out);
void rdb_write_xml(const RDB_OBJECT& obj, std::ostream& out);
// To a file, written whole or not at all; false with a reason naming the file.
bool rdb_write_report_file(const RDB_OBJECT& obj, const std::string& path, const std::string& format,
                           std::string* error);
bool rdb_write_xml_report(const RDB_OBJECT* obj, const std::string& path, bool unused = false);
// Whole-run aid of this stand-in: when the configuration switch
// "rdb_report_file_at_exit" names a file, the process-wide report is written
// there when the process exits (XML for a ".xml" name, else text); a report
// that cannot be written is said on standard error.
std::string rdb_html_escape(const std::string& s);

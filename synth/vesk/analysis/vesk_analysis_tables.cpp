// The analysis tables of the synthesis report: the Verilog macro usages per
// source file and the synthesis pragmas per design unit, each with the
// place in the source, and the VHDL conditional-analysis variables.
#include <memory>
#include <string>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdl/vrfx2.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "analysis/vesk_analysis_tables.h"
#include "stage/vesk_utils.h"

namespace {

const char* const kSameAsAbove = "<same as above>";
// The angle brackets are written as entities here but plainly in the cell text above, so a change
// of wording has to be made in both strings.
const char* const kMacroFooter =
    "&lt;same as above&gt; indicates that the value matches the previous occurence of the macro.";
const char* const kPragmaTable = "Additional Pragma Usages";
const char* const kIndent = "    ";
const char* const kEventIndent = "        ";

bool report_all_macro_usage() {
    // The static object is built once, on the first call, and later calls use the same one.
    static const CFG_CACHED_SWITCH on("vesk_report_all_macro_usage", false);
    return on;
}

bool report_all_pragma_usage() {
    static const CFG_CACHED_SWITCH on("vesk_report_all_pragma_usage", false);
    return on;
}

bool is_settings_file(const std::string& name) {
    const std::string suffix = ".settings";
    // The size test guards the subtraction, which would wrap round for a name shorter than the
    // suffix. For "a.settings" the sizes are 10 and 9, so the comparison starts at position 1.
    // Case matters.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Encrypted files are never shown; the product's own library files and files
// generated for IP only when the switch asks for them.
bool file_is_shown(HDB_NAMESPACE* ns, const std::string& name, bool report_all) {
    BASEX_SRC_FILE* file = BASEX_DDM_WRAPPER::source_file_exists(ns, name, nullptr);
    // A name for which the namespace has no file is hidden as well. This test stands before the
    // one of report_all, so that the switch cannot bring encrypted files into the report.
    if (file == nullptr || file->test_flag(HDB_SOURCE_FILE::FLAG_ENCRYPTED)) return false;
    if (report_all) return true;
    return !file->is_compiler_file() && !file->test_flag(HDB_SOURCE_FILE::FLAG_IP) &&
           !file->test_flag(HDB_SOURCE_FILE::FLAG_GENERATED);
}

std::unique_ptr<RDB_TABLE_ELEMENT> location_cell(const std::string& text, const std::string& file, int line) {
    return std::make_unique<RDB_TABLE_LOCATION_SCHEMA_ELEMENT>(text, MSG_TEXT_LOCATION_SCHEMA(file, line, -1));
}

// A row whose cell at position `at` is the given one and whose other cells
// are texts.
RDB_ROW row_with(std::vector<std::string> texts, size_t at, std::unique_ptr<RDB_TABLE_ELEMENT> cell) {
    RDB_ROW row;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The text at this position is only a placeholder and is not used. The cell can be moved
        // from because i equals at no more than once; if at lies beyond the texts, the cell does
        // not appear in the row.
        if (i == at) row.push_back(std::move(cell));
        else row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(texts[i]));
    }
    return row;
}

const char* source_text(int source) {
    if (source == VESK_MACRO_FROM_SOURCE) return RDB_SYNTH_VERI_MACRO_USAGE_RTL_DEF;
    if (source == VESK_MACRO_FROM_SETTINGS) return RDB_SYNTH_VERI_MACRO_USAGE_ZEK_DEF;
    // VESK_MACRO_UNDEFINED ends up here, and so does any value other than the two tested above.
    return RDB_SYNTH_VERI_MACRO_USAGE_NO_DEF;
}

// The rows of one macro's events. A reference repeating the value before it
// shows "<same as above>" in place of a value longer than that text.
void add_macro_rows(RDB_TABLE_OBJECT& table, const std::string& file, const std::vector<VESK_MACRO_EVENT>& events) {
    const std::string same(kSameAsAbove);
    std::string previous;
    for (const VESK_MACRO_EVENT& event : events) {
        // Builds a new cell at each call, because the row takes ownership of the cell it is given.
        auto line = [&] { return location_cell(std::to_string(event.line), file, static_cast<int>(event.line)); };
        if (event.kind == VESK_MACRO_DEFINITION) {
            table.add_row(row_with({std::string(kEventIndent) + RDB_SYNTH_VERI_MACRO_USAGE_DEF, "", "", event.value,
                                    event.arguments},
                                   1, line()));
            // A definition sets the value to compare with, so the first reference after it already
            // counts as a repetition when it has the same value.
            previous = event.value;
        } else if (event.kind == VESK_MACRO_REFERENCE) {
            // An empty previous means there is nothing to compare with, so an empty value never
            // counts as repeated.
            const bool repeated = !previous.empty() && previous == event.value;
            // The replacement text has 15 characters: a repeated value of 20 characters is
            // replaced by it, while a repeated "8'hFF" is simply shown again, being shorter than
            // the text that would stand for it.
            const std::string value = repeated && event.value.size() > same.size() ? same : event.value;
            if (!repeated) previous = event.value;
            table.add_row(row_with({std::string(kEventIndent) + RDB_SYNTH_VERI_MACRO_USAGE_REFER, "",
                                    source_text(event.source), value, event.arguments},
                                   1, line()));
        } else if (event.kind == VESK_MACRO_UNDEFINITION) {
            table.add_row(row_with({std::string(kEventIndent) + RDB_SYNTH_VERI_MACRO_USAGE_UNDEF, "", "", "", ""}, 1,
                                   line()));
            // The value before an undefinition no longer counts, so the next reference shows its
            // own value in full even if it is the same as before.
            previous.clear();
        }
    }
}

// Adds the table to the folder when it has rows and the folder has no
// object of its name; otherwise the table goes.
void keep_if_new(RDB_FOLDER_OBJECT* folder, std::unique_ptr<RDB_TABLE_OBJECT> table) {
    if (table->get_number_of_rows() == 0 || folder->find_object_by_path(table->get_name()) != nullptr) return;
    rdb_check_and_add_object_to_folder(folder, std::move(table), true);
}

}  // namespace

// Rows are nested by the indent of their first column: a file without indent, its macros four
// blanks in, and the events of each macro eight blanks in. The order of files and macros is that
// of the sorted maps, while events keep the order in which they were scanned.
void vesk_report_macro_usage(const VESK_MACRO_USAGE_MAP& usages, HDB_NAMESPACE* ns) {
    if (usages.empty()) return;
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "report_macro_usage");
    auto table = std::make_unique<RDB_TABLE_OBJECT>(
        RDB_SYNTH_VERI_MACRO_USAGE_TABLE, std::vector<std::string>{RDB_REC_NAME_HDR, RDB_REC_LOCATION_HDR, RDB_REC_FROM_HDR,
                                                                   RDB_REC_VALUE_HDR, RDB_SYNTH_VERI_MACRO_USAGE_ARGS});
    table->set_footer(kMacroFooter);
    for (const auto& [file, macros] : usages) {
        // A settings file passes by its name alone and is not looked up in the namespace, so
        // macros recorded under such a name are reported whether or not the namespace knows the
        // file.
        if (!is_settings_file(file) && !file_is_shown(ns, file, report_all_macro_usage())) continue;
        // The cell shows the path shortened for files of the project but keeps the name as
        // recorded for its location. The line is -1 because the row stands for the whole file.
        table->add_row(
            row_with({"", "", "", "", ""}, 0, location_cell(gen_get_relative_path_if_starts_with_project_dir(file), file, -1)));
        for (const auto& [macro, events] : macros) {
            table->add_row({kIndent + macro, "", "", "", ""});
            add_macro_rows(*table, file, events);
        }
    }
    // When every file was skipped the table has no rows and is dropped here.
    keep_if_new(mirv_get_synthesis_folder(), std::move(table));
}

void vesk_report_pragma_usage(const BASEX_PRAGMA_USAGE_MAP& usages, HDB_NAMESPACE* ns) {
    if (usages.empty()) return;
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_SOURCE_ASSIGNMENTS, true);
    // keep_if_new makes the same test at the end; making it here as well saves building rows that
    // would be thrown away.
    if (folder->find_object_by_path(kPragmaTable) != nullptr) return;
    auto table = std::make_unique<RDB_TABLE_OBJECT>(kPragmaTable, std::vector<std::string>{"Entity", "Name", "Location"});
    for (const auto& [entity, pragmas] : usages)
        for (const BASEX_PRAGMA_USAGE& pragma : pragmas) {
            if (!file_is_shown(ns, pragma.file, report_all_pragma_usage())) continue;
            // The cell shows only file name and line, such as "top.v:12", while its location holds
            // the file as recorded, so files of the same name in different directories still lead
            // to the right place.
            const std::string where = FIO_PATH(pragma.file).filename() + ":" + std::to_string(pragma.line);
            table->add_row(row_with({entity, pragma.text, ""}, 2, location_cell(where, pragma.file, pragma.line)));
        }
    keep_if_new(folder, std::move(table));
}

void vesk_report_vhdl_cond_analysis_variables(const new_vrfx::VRFX2_ANALYZER* analyzer) {
    if (analyzer == nullptr || !analyzer->may_use_vhdl_cond_analysis()) return;
    // The order of the two parts matters: standard identifiers come first, the project's own
    // definitions second.
    const auto [standard, user] = vrfx2_get_vhdl_cond_analysis_variables();
    auto table = std::make_unique<RDB_TABLE_OBJECT>(RDB_SYNTH_VHDL_COND_ANALYSIS_VARS_TABLE,
                                                    std::vector<std::string>{RDB_TBLE_HDR_NAME, RDB_VALUE});
    table->set_footer(RDB_SYNTH_VHDL_COND_ANALYSIS_VHDL_VERSION_MISSING);
    // This heading is added in any case, so the table is never without rows and needs no row test
    // before it goes into the folder.
    table->add_row({RDB_SYNTH_VHDL_COND_ANALYSIS_STANDARD_IDENTIFIERS, ""});
    for (const auto& [name, value] : standard) table->add_row({kIndent + name, value});
    // Without definitions of the project the second heading is left out too, so that it never
    // stands over nothing.
    if (!user.empty()) {
        table->add_row({RDB_SYNTH_VHDL_COND_ANALYSIS_USER_DEFINITIONS, ""});
        for (const auto& [name, value] : user) table->add_row({kIndent + name, value});
    }
    rdb_check_and_add_object_to_folder(mirv_get_synthesis_folder(), std::move(table), true);
}

// Report panels of an elaborated entity about the settings written in its
// sources: "Source Assignments for ..." (what the front end turned into
// assignments, and what only the front end understands) and "Ignored Source
// Level Assignments for ..." (what it could not use, with the reason). Both
// go into the source-assignment sub-folder of the current synthesis report
// folder, as Tcl tables. Also the cell and notice conventions every
// elaboration panel shares, and the sizes of an elaboration information on
// the debug channel.
#include <cstdint>
#include <string>

#include "acf/acf.h"
#include "basex/basex.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "sgate/sgate.h"
#include "sutil/sutil_report_location.h"
#include "tarn/tarn.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_utils.h"

namespace {

const char* const kPlaceholder = "-";

// Only an absent value turns into the dash; a value that is present but empty stays an empty cell.
std::string text_or_placeholder(const std::optional<std::string>& text) { return text ? *text : kPlaceholder; }

std::unique_ptr<RDB_TABLE_ELEMENT> text_cell(const std::string& text) {
    return std::make_unique<RDB_TABLE_STRING_ELEMENT>(text);
}

// A partition without a root instance name gives an empty path, which then also leaves the panel
// title without a name after "for".
std::string root_short_path(TARN_PARTITION* partition) {
    HDB_INSTANCE_NAME* root = partition->get_root_iname();
    return root ? root->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string();
}

std::string source_file_name(BASEX_ENTITY* entity) {
    BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
    return file ? file->get_filename() : std::string();
}

// Either kind of protection is enough to suppress a panel; both reports ask this before they
// create a table.
bool is_encrypted(const HDB_INSTANCE_NAME* instance) {
    return instance->is_from_encrypted_file() || instance->is_from_encrypted_brennic_ip();
}

// The Tcl table of one panel in the source-assignment sub-folder.
RDB_TABLE_OBJECT* create_source_assignment_table(const std::string& title, const std::vector<std::string>& header,
                                                 RDB_FOLDER_OBJECT** folder_out) {
    RDB_FOLDER_OBJECT* synth_folder = mirv_get_current_synthesis_sub_folder();
    if (!synth_folder) VESK_INTERNAL_ERROR("synth_folder");
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(synth_folder, RDB_SYNTH_SOURCE_ASSIGNMENTS, true);
    if (!folder) VESK_INTERNAL_ERROR("synth_folder");
    RDB_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(folder, title, header);
    if (!table) VESK_INTERNAL_ERROR("assignment_table");
    table->set_first_flag(true);
    *folder_out = folder;
    return table;
}

}  // namespace

namespace SYNTH::VESK {

std::unique_ptr<RDB_TABLE_ELEMENT> create_report_location_cell(const MSG_LOCATION_SCHEMA* location, bool relative) {
    if (!location) return text_cell(kPlaceholder);
    std::string text;
    if (const MSG_TEXT_LOCATION_SCHEMA* t = location->cast_to_text())
        text = t->get_source() + ":" + std::to_string(t->get_line());
    else
        text = location->get_source();  // a location without a line is named by its source alone
    // Only a location without a line can be empty here, since the text branch always adds the
    // colon and the number.
    if (text.empty()) return text_cell(kPlaceholder);
    // Shortening changes the displayed text alone; the element below is still built from the
    // unchanged location.
    if (relative) sutil_convert_to_relative_assignment_location_str(text);
    return std::make_unique<RDB_TABLE_LOCATION_SCHEMA_ELEMENT>(text, *location);
}

std::string not_ascii_notice(const char* setting_name) {
    return std::string("Panels in this folder are turned off to save disk space, but can still be viewed in GUI. \n") +
           "To view them here, please add \"set_global_assignment -name " + setting_name +
           " ON\" in ZEK and rerun synthesis.";
}

// Gathers two lists into one table: the exported assignments first, then the entries only the
// front end understands. Every reason not to report is tested before the table is created, so an
// encrypted or empty entity leaves no panel behind. The entity is used just for the file name in
// the debug message and may be null.
void create_source_assignment_report(TARN_PARTITION* partition, BASEX_ENTITY* entity, HDB_INSTANCE_NAME* instance,
                                     BASEX_ELAB_INFO_CORE* info, bool to_ascii) {
    static const CFG_CACHED_SWITCH verbose("vesk_source_assignment_report_verbose", false);
    static const CFG_CACHED_SWITCH print_debug("vesk_source_assignment_report_print_debug_assignments", false);
    if (!partition || !instance) return;
    // Missing elaboration information and a missing list are treated alike: the pointer is null,
    // the count is 0 and the loop is skipped.
    const BASEX_ELAB_INFO_CORE::ASGN_LIST* exported = info ? info->export_assignment() : nullptr;
    const BASEX_ELAB_INFO_CORE::VRFX_ONLY_LIST* front_end_only =
        info ? info->get_vrfx_only_asgn_list() : nullptr;
    const size_t exported_count = exported ? exported->size() : 0;
    const size_t front_end_count = front_end_only ? front_end_only->size() : 0;
    const std::string root_path = root_short_path(partition);
    if (verbose)
        vesk_debug_msg(2, "Visiting source assignments in occurrence root %s. There are %zu. Filename %s",
                       root_path.c_str(), exported_count + front_end_count, source_file_name(entity).c_str());
    if (is_encrypted(instance)) {
        if (verbose) vesk_debug_msg(2, "Can't report - encrypted file");
        return;
    }
    // One non-empty list is enough for a panel. The counts are taken before the debug filter in
    // the loop below, so they can exceed the number of rows.
    if (exported_count == 0 && front_end_count == 0) {
        if (verbose) vesk_debug_msg(2, "Can't report - no assignments");
        return;
    }
    const std::string title = partition->is_top() ? std::string("Source Assignments for Top-Level Entity")
                                                  : "Source Assignments for " + root_path;
    RDB_FOLDER_OBJECT* folder = nullptr;
    RDB_TABLE_OBJECT* table =
        create_source_assignment_table(title, {"Assignment", "Value", "From", "To", "Source Location"}, &folder);
    // Read at every cell, so a regression run can switch it while running.
    auto relative = [] { return static_cast<bool>(cfg_is_on("assignment_regtest_use_relative_path", true)); };
    if (exported) {
        for (const BASEX_ASGN_TYPE& a : *exported) {
            // Variables with the debug trait are left out unless the print-debug switch is on; the
            // front-end-only entries further down have no such filter.
            if (!print_debug && acf_test_variable_trait_of(a.variable, ACF_TRAIT_DEBUG)) continue;
            const char* user_name = acf_get_variable_user_name(a.variable);
            RDB_ROW row;
            // The name users write is preferred; a variable that has none is shown by the string
            // form of its type.
            row.push_back(text_cell(user_name ? std::string(user_name) : acf_variable_type_to_string(a.variable)));
            row.push_back(text_cell(text_or_placeholder(a.value)));
            row.push_back(text_cell(text_or_placeholder(a.from)));
            row.push_back(text_cell(text_or_placeholder(a.to)));
            row.push_back(create_report_location_cell(a.location.get(), relative()));
            table->add_row(std::move(row));
        }
    }
    if (front_end_only) {
        for (const auto& a : *front_end_only) {
            RDB_ROW row;
            // These entries carry their name as text, so no variable lookup is needed.
            row.push_back(text_cell(a.name));
            row.push_back(text_cell(text_or_placeholder(a.value)));
            // The From column is filled with a dash to keep five cells in each row, matching the
            // header.
            row.push_back(text_cell(kPlaceholder));
            row.push_back(text_cell(text_or_placeholder(a.to)));
            row.push_back(create_report_location_cell(a.location.get(), relative()));
            table->add_row(std::move(row));
        }
    }
    // The notice applies to the folder, which the ignored-assignment report shares, so it is not
    // limited to this one table. With to_ascii on, the folder is left untouched.
    if (!to_ascii) folder->set_not_ascii_writable(not_ascii_notice("REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN"));
}

// Follows the same path as create_source_assignment_report, with one list, no debug filter, and a
// Reason column in place of From.
void create_ignored_assignment_report(TARN_PARTITION* partition, BASEX_ENTITY* entity, HDB_INSTANCE_NAME* instance,
                                      BASEX_ELAB_INFO_CORE* info, bool to_ascii) {
    static const CFG_CACHED_SWITCH track("vesk_track_invalid_params", true);
    static const CFG_CACHED_SWITCH verbose("vesk_invalid_assignment_report_verbose", false);
    // This switch is on by default; off, it ends the report before any debug message is printed.
    if (!track) return;
    if (!partition || !instance) return;
    const BASEX_ELAB_INFO_CORE::INVALID_LIST* ignored = info ? info->get_invalid_asgn_list() : nullptr;
    const std::string root_path = root_short_path(partition);
    if (verbose)
        vesk_debug_msg(2, "Reporting invalid source assignments in occurrence root %s. There are %zu. Filename %s",
                       root_path.c_str(), ignored ? ignored->size() : size_t{0}, source_file_name(entity).c_str());
    if (is_encrypted(instance)) {
        if (verbose) vesk_debug_msg(2, "Can't report - encrypted file");
        return;
    }
    // A null list and an empty one both end here, which makes the dereference in the loop below
    // valid.
    if (!ignored || ignored->empty()) {
        if (verbose) vesk_debug_msg(2, "Can't report - no assignments");
        return;
    }
    const std::string title = partition->is_top() ? std::string("Ignored Source Level Assignments for Top-Level Entity")
                                                  : "Ignored Source Level Assignments for " + root_path;
    RDB_FOLDER_OBJECT* folder = nullptr;
    RDB_TABLE_OBJECT* table =
        create_source_assignment_table(title, {"Assignment", "Value", "To", "Reason", "Source Location"}, &folder);
    for (const auto& a : *ignored) {
        RDB_ROW row;
        row.push_back(text_cell(a.name));
        row.push_back(text_cell(text_or_placeholder(a.value)));
        row.push_back(text_cell(text_or_placeholder(a.to)));
        // The entry stores a reason code, which is turned into readable text for the cell.
        row.push_back(text_cell(get_ignored_assignment_reason(a.reason)));
        // The switch is read again for each row, as in the other report, so a change during the
        // run takes effect at the next row.
        row.push_back(create_report_location_cell(a.location.get(),
                                                  cfg_is_on("assignment_regtest_use_relative_path", true)));
        table->add_row(std::move(row));
    }
    if (!to_ascii) folder->set_not_ascii_writable(not_ascii_notice("REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN"));
}

}  // namespace SYNTH::VESK

namespace {

// What an elaboration information does not hold is shown as all ones.
constexpr size_t kAbsent = SIZE_MAX;

// Keeps a missing list apart from an empty one: null gives kAbsent, an empty list gives 0, and
// three entries give 3.
template <typename LIST>
size_t count_of(const LIST* list) {
    return list ? list->size() : kAbsent;
}

}  // namespace

namespace SYNTH::VESK {

// Prints three debug lines in a fixed layout, where fields with no data here are filled with
// kAbsent, a null pointer or 0. The level is tested first, so nothing is counted or formatted when
// the messages are off.
void vesk_print_elab_info_stats(const std::string& entity, const VESK_ELAB_INFO& info) {
    if (!vesk_debug_msg_enabled(2)) return;
    // Without a hierarchy, both the netlist size and the machine count print as kAbsent; a
    // hierarchy without a netlist loses only the size.
    const CDB_SGATE_NETLIST* netlist = info.hierarchy ? info.hierarchy->get_netlist() : nullptr;
    const size_t netlist_size = netlist ? netlist->node_count() : kAbsent;
    const size_t hierarchy_machines = info.hierarchy ? info.hierarchy->get_machines().size() : kAbsent;
    // This platform's elaboration information keeps the exported
    // assignments; the other tables belong to the front end's own records.
    const void* string_table = nullptr;
    const size_t asgn_list = count_of(info.export_assignment());
    const int ordered_port_array = 0;
    // The text is formatted first and passed through "%s", so a percent sign in the entity name is
    // not read as a format.
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("Elab info stats for netlist %s of size %zu are m_string_table %p, m_msg_table "
                                     "%zu, m_group_list %zu, m_asgn_list %zu",
                                     entity.c_str(), netlist_size, string_table, kAbsent, kAbsent, asgn_list)
                       .c_str());
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("    m_additional_dependency_list %zu m_rename_info_list %zu "
                                     "m_additional_source_list %zu m_default_value_list %zu",
                                     kAbsent, kAbsent, kAbsent, kAbsent)
                       .c_str());
    // The hierarchy's machine count is the only measured value in this line.
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("    m_rename_info_list %zu m_port_list %zu m_ordered_port_array %d "
                                     "m_port_entry_list %zu m_additional_dependency_list %zu hierarchy machines %zu "
                                     "netlist machines %zu",
                                     kAbsent, kAbsent, ordered_port_array, kAbsent, kAbsent, hierarchy_machines,
                                     kAbsent)
                       .c_str());
}

}  // namespace SYNTH::VESK

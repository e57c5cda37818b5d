// Report panels of the design-model elaboration (see vesk_ddm_panels.h).
#include "elab/vesk_ddm_panels.h"

#include <charconv>

#include "acf/acf.h"
#include "basex/basex.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "dms/dms.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "gtn/gtn_entity.h"
#include "gtn/gtn_source_file.h"
#include "hdl/hdl_yosys_json.h"
#include "mirv/mirv.h"
#include "rdb/rdb.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_utils.h"

namespace {

// Builds report tables of parameters, source assignments and ignored assignments for the modules
// under the top module. Source attributes travel as text: vesk_set_ddm_source_attribute_properties
// packs them into two module properties, and the report functions unpack them with
// vesk_parse_ddm_assignment_property, so the properties must be set before the reports are made.
// Assignments made by the elaboration come instead through a map filled once per run.
// vesk_create_parameter_and_source_assignment_reports drives it all, using
// vesk_get_ddm_instance_path to decide which modules are shown and to fill the footer that a
// module's tables share.
constexpr const char* kRecordSeparator = "%SEMICOLON%";
// Writer and parser must use the same two separators. Both end an item rather than stand between
// items, so the last field and the last record carry one too.
constexpr const char* kFieldSeparator = "%COMMA%";
// Source-file flags: made by the compiler, and a file of the product's library.
constexpr int kGeneratedFile = 12;
constexpr int kLibraryFile = 5;

// When this is off, a module whose own source is a library file gets no instance path and, unless
// it is the top module, no panels.
const CFG_CACHED_SWITCH s_library_file_params("vesk_report_library_file_params", true);

// The source file of a module's entity: the design's own record, else the
// analysed units'. A module the HDL front end made for one set of parameter
// values ("$paramod\child\W=...") is looked up by its entity's name.
const GTN_SOURCE_FILE* module_source_file(const DDM_MODULE* module) {
    // Looks in the module's own database first, then in the analysed units. An entity found
    // without a source file does not end the search, and null means that neither place knows a
    // file.
    std::string name = gtn_get_entity_name(module);
    if (name.empty() || name.starts_with("$paramod")) name = hdl_yosys_entity_of_module(module->get_name(), nullptr);
    for (const DDM_DB* db : {static_cast<const DDM_DB*>(module->get_db()),
                             static_cast<const DDM_DB*>(BASEX_DDM_WRAPPER::get_ddm_db())}) {
        if (!db) continue;
        if (GTN_ENTITY* e = GTN_ENTITY_MANAGER::get().find_entity(db, name, true))
            if (e->get_source_file()) return e->get_source_file();
    }
    return nullptr;
}

// A field of a property record: a separator inside the text would cut the
// record, so it is written as the character it stands for.
std::string record_field(std::string text) {
    // Each replacement shortens the text, so the inner loop ends. The text a%COMMA%b is stored as
    // a,b followed by the field separator.
    for (auto [separator, plain] : {std::pair{kRecordSeparator, ";"}, std::pair{kFieldSeparator, ","}}) {
        const std::string sep(separator);
        for (size_t at; (at = text.find(sep)) != std::string::npos;) text.replace(at, sep.size(), plain);
    }
    return text + kFieldSeparator;
}

// The location of a setting as the gate netlist's panels show it.
std::string location_text(const BASEX_LOCATION& location) {
    return SYNTH::VESK::create_report_location_cell(location.get(),
                                                    static_cast<bool>(cfg_is_on("assignment_regtest_use_relative_path", true)))
        ->get_text();
}

std::unique_ptr<RDB_TABLE_ELEMENT> text_cell(const std::string& text) {
    return std::make_unique<RDB_TABLE_STRING_ELEMENT>(text);
}

// A module the HDL front end made for one set of parameter values is named
// by its entity.
std::string title_of(const char* what, bool is_top, const DDM_MODULE* module, const std::string& path) {
    // The top module's title needs no path. For another module an empty path is an internal error,
    // so callers must first drop modules that have none. Entity fifo at path u_a|u_f gives
    // "Parameter Settings for User Entity fifo Instance: u_a|u_f".
    if (is_top) return std::string(what) + " for Top-Level Entity";
    if (path.empty()) VESK_INTERNAL_ERROR("!first_unencrypt.empty()");
    const std::string& name = module->get_name();
    return std::string(what) + " for User Entity " +
           (name.starts_with("$paramod") ? hdl_yosys_entity_of_module(name, nullptr) : name) + " Instance: " + path;
}

// A parameter's value as the gate netlist's panel shows it: a number the
// front end kept as its bits (up to 63) in decimal.
std::string parameter_value_text(const GTN_PARAMETER& p) {
    // The limit of 63 digits keeps stoull within its 64-bit range. Binary 1010 is shown as 10,
    // while a longer value, or one with a character other than 0 and 1, is shown as stored. Empty
    // is tested first because stoull throws on empty text.
    if (p.value.empty()) return "-";
    if (p.kind == GTN_PARAMETER_KIND_BINARY && p.value.size() <= 63 &&
        p.value.find_first_not_of("01") == std::string::npos)
        return std::to_string(std::stoull(p.value, nullptr, 2));
    return p.value;
}

// The type column: a parameter the front end gave the module has the kind
// of its value, and is the instance's parameter; one set as an assignment
// variable names it.
std::string parameter_type_text(const GTN_PARAMETER& p) {
    // A kind without a user name is taken as an instantiation parameter.
    return acf_get_variable_user_name(p.kind) ? acf_variable_type_to_string(p.kind)
                                              : acf_variable_type_to_string(ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER);
}

RDB_TABLE_OBJECT* create_table(RDB_FOLDER_OBJECT* folder, const std::string& title,
                               const std::vector<std::string>& header, const std::string& footer) {
    // A null folder and a failed creation both arrive at the same check, so callers use the
    // returned table without testing it.
    RDB_TABLE_OBJECT* table = folder ? rdb_create_table(folder, title, header) : nullptr;
    if (!table) VESK_INTERNAL_ERROR("table");
    table->set_footer(footer);
    return table;
}

}  // namespace

// A property that exists but does not hold a string counts as missing and gives the default.
std::string vesk_get_module_string_property(const DDM_MODULE* module, const std::string& name,
                                            const std::string& default_value) {
    std::optional<DDM_PROP_VALUE> v = module->find_property(name);
    if (!v) return default_value;
    const std::string* text = std::get_if<std::string>(&*v);
    return text ? *text : default_value;
}

std::vector<VESK_ASSIGNMENT_REPORT_ROW> vesk_parse_ddm_assignment_property(const std::string& text,
                                                                         const std::string& record_separator,
                                                                         const std::string& field_separator) {
    // Example: KEEP%COMMA%ON%COMMA%%COMMA%a.v%COMMA%%SEMICOLON% gives one row with name KEEP,
    // value ON, location a.v and, because the third field is empty, "-" as its target. The from
    // column is not part of a record and keeps its default "-".
    std::vector<VESK_ASSIGNMENT_REPORT_ROW> rows;
    size_t start = 0;
    // Text after the last record separator is dropped, and so is text after the last field
    // separator inside a record.
    for (size_t end; (end = text.find(record_separator, start)) != std::string::npos;
         start = end + record_separator.size()) {
        const std::string record = text.substr(start, end - start);
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t stop; (stop = record.find(field_separator, from)) != std::string::npos;
             from = stop + field_separator.size())
            fields.push_back(record.substr(from, stop - from));
        // The first four fields are read by index below, so a shorter record must not get past
        // this check.
        if (fields.size() < 4) VESK_INTERNAL_ERROR("trait_tokens.size() >= 4");
        VESK_ASSIGNMENT_REPORT_ROW row;
        row.name = fields[0];
        row.value = fields[1];
        row.to = fields[2].empty() ? "-" : fields[2];
        row.location = fields[3];
        // The fifth field is written for ignored assignments only; other rows keep code 0.
        if (fields.size() >= 5) {
            // A code that is no number (the front end writes numbers) reads 0.
            int code = 0;
            const std::string& f = fields[4];
            // The whole field has to be digits: 12 reads as 12, but 12x stops early at the x and
            // reads as 0.
            auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), code);
            row.code = ec == std::errc() && ptr == f.data() + f.size() ? code : 0;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Climbs from the module through its instances to a module that nobody instantiates, putting each
// instance name in front of the path. For u_f inside u_a the path grows from u_f to u_a|u_f. Depth
// counts the steps climbed, and an outside caller starts with an empty path, false and 0.
std::string vesk_get_ddm_instance_path(const DDM_MODULE* module, const std::string& path, bool encrypted_above,
                                       unsigned depth, std::string& footer) {
    const GTN_SOURCE_FILE* file = module_source_file(module);
    if (!file) {
        // A black box may lack a source file and is just left out; for another module that is an
        // internal error.
        if (gtn_get_is_blackbox(module)) return {};
        VESK_INTERNAL_ERROR("Module " + module->get_name() + " doesn't have a source file");
    }
    // Depth 0 is the reported module and depth 1 the module holding its instance. A generated file
    // rules out either one. A library file always rules out the holder, but the module itself only
    // when the switch is off. Higher levels are not tested for these flags.
    if (depth == 0) {
        if (file->test_flag(kGeneratedFile)) return {};
        if (file->test_flag(kLibraryFile) && !s_library_file_params) return {};
    } else if (depth == 1 && (file->test_flag(kGeneratedFile) || file->test_flag(kLibraryFile))) {
        return {};
    }
    // Encryption carries upwards: one encrypted module anywhere on the way, the reported one and
    // the root included, keeps that path out of both result and footer.
    const bool encrypted = encrypted_above || module->is_encrypted();
    // Reaching the root completes a path. When the root itself is asked for, the footer gets <top>
    // but the returned path is empty, so an empty result alone does not mean that the module is
    // hidden.
    if (module->num_instances_of() == 0) {
        if (encrypted) return {};
        footer += (path.empty() ? std::string("<top>") : path) + "\n";
        return path;
    }
    std::string result;
    // Each instance at each level is followed, so the footer lists all combinations: a module used
    // twice in a parent that is itself used three times gives six lines.
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        std::string here = inst->get_name();
        if (!path.empty()) here += "|" + path;
        std::string found = vesk_get_ddm_instance_path(inst->get_parent(), here, encrypted, depth + 1, footer);
        // Hidden paths come back empty and must not wipe out a path found earlier.
        if (!found.empty()) result = found;
    }
    return result;
}

// Appends to the map without clearing it, so a second call with the same map would double the
// rows.
void vesk_collect_ddm_source_assignments(const DDM_DB* db, VESK_SOURCE_ASSIGNMENT_MAP& rows) {
    for (const GTN_ASGN_MANAGER::SOURCE_ASSIGNMENT& a : GTN_ASGN_MANAGER::get().get_source_assignments(db)) {
        if (!a.module) continue;
        VESK_ASSIGNMENT_REPORT_ROW row;
        const char* user_name = acf_get_variable_user_name(a.variable);
        // A variable without a user name is shown by its type name instead of leaving the cell
        // blank.
        row.name = user_name ? std::string(user_name) : acf_variable_type_to_string(a.variable);
        row.value = a.value.empty() ? "-" : a.value;
        row.to = a.instance_name.empty() ? "-" : a.instance_name;
        // The model's assignments made by the elaboration have no place in
        // a source file.
        row.location = "-";
        rows[a.module].push_back(std::move(row));
    }
}

void vesk_set_ddm_source_attribute_properties(DDM_MODULE* module, const BASEX_ELAB_INFO_CORE& settings) {
    static const CFG_CACHED_SWITCH print_debug("vesk_source_assignment_report_print_debug_assignments", false);
    auto text = [](const std::optional<std::string>& t, const char* absent) { return t ? *t : std::string(absent); };
    // Both lists below add to this one string, exported assignments first, and the panel shows the
    // rows in that order.
    std::string used;
    if (const BASEX_ELAB_INFO_CORE::ASGN_LIST* exported = settings.export_assignment())
        for (const BASEX_ASGN_TYPE& a : *exported) {
            // Debug variables are left out unless the switch is on. The list of front-end-only
            // settings has no such filter.
            if (!print_debug && acf_test_variable_trait_of(a.variable, ACF_TRAIT_DEBUG)) continue;
            const char* user_name = acf_get_variable_user_name(a.variable);
            // The field order name, value, to, location is what the parser reads by position. A
            // missing target is written as an empty field, which the parser turns into "-".
            used += record_field(user_name ? std::string(user_name) : acf_variable_type_to_string(a.variable)) +
                    record_field(text(a.value, "-")) + record_field(text(a.to, "")) +
                    record_field(location_text(a.location)) + kRecordSeparator;
        }
    if (const BASEX_ELAB_INFO_CORE::VRFX_ONLY_LIST* front_end_only = settings.get_vrfx_only_asgn_list())
        for (const auto& a : *front_end_only)
            used += record_field(a.name) + record_field(text(a.value, "-")) + record_field(text(a.to, "")) +
                    record_field(location_text(a.location)) + kRecordSeparator;
    // The property is set only when there is something to show, because the reports take its mere
    // presence as the sign to create a table.
    if (!used.empty()) module->set_property("GTN:APP:vrfx_attribute", used);
    std::string ignored;
    // These records carry the reason as a fifth field, a decimal number that comes back as the
    // row's code and is turned into words by the ignored-assignment panel.
    if (const BASEX_ELAB_INFO_CORE::INVALID_LIST* list = settings.get_invalid_asgn_list())
        for (const auto& a : *list)
            ignored += record_field(a.name) + record_field(text(a.value, "-")) + record_field(text(a.to, "")) +
                       record_field(location_text(a.location)) + record_field(std::to_string(static_cast<int>(a.reason))) +
                       kRecordSeparator;
    if (!ignored.empty()) module->set_property("GTN:APP:invalid_src_assignment", ignored);
}

void vesk_create_ddm_parameter_report(bool is_top, const DDM_MODULE* module, const std::string& footer,
                                      const std::string& path, RDB_FOLDER_OBJECT* folder) {
    const std::map<std::string, GTN_PARAMETER> params = gtn_get_parameters(module, true);
    // Leaving before the table is created keeps the folder empty for such modules, so that it can
    // be removed at the end.
    if (params.empty()) return;
    RDB_TABLE_OBJECT* table =
        create_table(folder, title_of("Parameter Settings", is_top, module, path),
                     {RDB_SYNTH_PARAMETER_NAME, RDB_VALUE, RDB_TBLE_HDR_TYPE}, footer);
    for (const auto& [name, p] : params)
        table->add_row({name, parameter_value_text(p), parameter_type_text(p)});
}

void vesk_create_ddm_source_assignment_report(bool is_top, const DDM_MODULE* module,
                                              VESK_SOURCE_ASSIGNMENT_MAP& rows, const std::string& footer,
                                              const std::string& path, RDB_FOLDER_OBJECT* folder) {
    // The lookup adds an empty entry for a module without rows, which is why the map is not const.
    const std::vector<VESK_ASSIGNMENT_REPORT_ROW>& own = rows[module];
    const bool has_attributes = module->has_property("GTN:APP:vrfx_attribute");
    if (own.empty() && !has_attributes) return;
    RDB_TABLE_OBJECT* table = create_table(folder, title_of("Source Assignments", is_top, module, path),
                                           {"Assignment", "Value", "From", "To", "Source Location"}, footer);
    auto add = [&](const VESK_ASSIGNMENT_REPORT_ROW& r) {
        RDB_ROW row;
        // The cells must follow the order of the header above: Assignment, Value, From, To, Source
        // Location.
        for (const std::string* cell : {&r.name, &r.value, &r.from, &r.to, &r.location}) row.push_back(text_cell(*cell));
        table->add_row(std::move(row));
    };
    for (const VESK_ASSIGNMENT_REPORT_ROW& r : own) add(r);
    if (has_attributes)
        for (const VESK_ASSIGNMENT_REPORT_ROW& r : vesk_parse_ddm_assignment_property(
                 vesk_get_module_string_property(module, "GTN:APP:vrfx_attribute", ""), kRecordSeparator,
                 kFieldSeparator))
            add(r);
}

void vesk_create_ddm_ignored_assignment_report(bool is_top, const DDM_MODULE* module, const std::string& footer,
                                               const std::string& path, RDB_FOLDER_OBJECT* folder) {
    // With the property present, a table is created before its text is parsed.
    if (!module->has_property("GTN:APP:invalid_src_assignment")) return;
    RDB_TABLE_OBJECT* table =
        create_table(folder, title_of("Ignored Source Level Assignments", is_top, module, path),
                     {"Assignment", "Value", "To", "Reason", "Source Location"}, footer);
    for (const VESK_ASSIGNMENT_REPORT_ROW& r : vesk_parse_ddm_assignment_property(
             vesk_get_module_string_property(module, "GTN:APP:invalid_src_assignment", ""), kRecordSeparator,
             kFieldSeparator)) {
        // This table has no From column but a Reason column, so its rows are built here and not in
        // the order used for source assignments.
        RDB_ROW row;
        row.push_back(text_cell(r.name));
        row.push_back(text_cell(r.value));
        row.push_back(text_cell(r.to));
        row.push_back(text_cell(SYNTH::VESK::get_ignored_assignment_reason(static_cast<unsigned>(r.code))));
        row.push_back(text_cell(r.location));
        table->add_row(std::move(row));
    }
}

void vesk_create_parameter_and_source_assignment_reports(VESK_RTL_STAGE::IMPL& impl, bool elaboration_ok) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "vesk_create_parameter_and_source_assignment_reports", 0x7fffffff);
    const DMS_DESIGN_HANDLE design = impl.get_dms_design();
    if (!design.is_valid()) VESK_INTERNAL_ERROR("m_dms_design.is_valid()");
    DDM_DB* db = design.get_ddm_db();
    DDM_MODULE* top = db ? db->get_top_module() : nullptr;
    // Without a database or a top module there is nothing to walk, and the function ends quietly.
    // An invalid design handle, in contrast, is an internal error.
    if (!top) return;
    // The synthesis report folder of the stage stands for the design's report.
    RDB_FOLDER_OBJECT* base = mirv_get_current_synthesis_sub_folder();
    if (!base) return;
    RDB_FOLDER_OBJECT* parameters = nullptr;
    RDB_FOLDER_OBJECT* assignments = nullptr;
    // Filled once for the whole design and shared by the modules in the loop. It stays empty when
    // source assignments are not reported.
    VESK_SOURCE_ASSIGNMENT_MAP rows;
    if (impl.report_parameters()) {
        parameters = rdb_get_folder_by_name(base, RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE, true);
        if (!impl.report_parameters_ascii())
            parameters->set_not_ascii_writable(
                SYNTH::VESK::not_ascii_notice("REPORT_PARAMETER_SETTINGS_TO_ASCII_MERIDIAN"));
    }
    if (impl.report_source_assignments()) {
        vesk_collect_ddm_source_assignments(db, rows);
        assignments = rdb_get_folder_by_name(base, RDB_SYNTH_SOURCE_ASSIGNMENTS, true);
        if (!impl.report_source_assignments_ascii())
            assignments->set_not_ascii_writable(
                SYNTH::VESK::not_ascii_notice("REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN"));
    }
    for (DDM_MODULE* module : gtn_get_non_primitive_modules_rooted_at(top)) {
        if (gtn_get_is_undefined_entity(module)) continue;
        // After a failed elaboration a module may lack its source file. It is skipped here because
        // vesk_get_ddm_instance_path would raise an internal error unless it is a black box.
        if (!elaboration_ok && !module_source_file(module)) continue;
        // The footer starts afresh for each module, since the path search appends to it.
        std::string footer = "All Instances:\n";
        const std::string path = vesk_get_ddm_instance_path(module, "", false, 0, footer);
        const bool is_top = module == top;
        // The top module's path is empty by nature, so it is let through by identity. For other
        // modules an empty path means that no instance may be shown.
        if (!is_top && path.empty()) continue;
        if (parameters) vesk_create_ddm_parameter_report(is_top, module, footer, path, parameters);
        if (assignments) {
            vesk_create_ddm_source_assignment_report(is_top, module, rows, footer, path, assignments);
            vesk_create_ddm_ignored_assignment_report(is_top, module, footer, path, assignments);
        }
    }
    // The folders were fetched before it was known whether a module would fill them, so this must
    // come after the loop.
    if (parameters) mirv_check_and_remove_empty_folder(parameters);
    if (assignments) mirv_check_and_remove_empty_folder(assignments);
}

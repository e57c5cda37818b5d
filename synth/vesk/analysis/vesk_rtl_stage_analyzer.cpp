// Analysis of a project's source files: the driver (list checks, dispatch by
// file kind, agent notification), HDL analysis through the HDL parser, the
// TRELL and schematic analyzers, and the exported analysis operations.
#include <list>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "dev/dev.h"
#include "fio/fio.h"
#include "gdfx/gdfx.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdl/vrfx2.h"
#include "ipman/ipman.h"
#include "sutil/sutil_encrypted.h"
#include "tarn/tarn.h"
#include "tdfx/tdfx.h"
#include "vesk_exe_interface.h"
#include "analysis/vesk_analysis_internal.h"
#include "analysis/vesk_precompiled.h"
#include "analysis/vesk_analysis_source_loops.h"
#include "analysis/vesk_analysis_tables.h"
#include "analysis/vesk_analysis_usage_scan.h"
#include "analysis/vesk_design_rule_helper.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_stage_services.h"
#include "stage/vesk_utils.h"

using IMPL = VESK_RTL_STAGE::IMPL;

namespace {

// The lists one analyzer run of a TRELL or schematic file fills, and the
// request that points at them.
struct FILE_ANALYSIS {
    FILE_ANALYSIS(BASEX_SRC_FILE* file, decltype(BASEX_ANALYZE_INFO::facade) facade,
                  decltype(BASEX_ANALYZE_INFO::strings) strings) {
        info.units = &units;
        info.texts = &texts;
        info.file = file;
        info.includes = &includes;
        info.dependents = &dependents;
        info.facade = facade;
        info.strings = strings;
    }
    FILE_ANALYSIS(const FILE_ANALYSIS&) = delete;
    FILE_ANALYSIS& operator=(const FILE_ANALYSIS&) = delete;

    std::list<BASEX_ENTITY*> units;
    std::list<std::string> texts;
    std::list<BASEX_SRC_FILE*> includes;
    std::list<BASEX_SRC_FILE*> dependents;
    BASEX_ANALYZE_INFO info;
};

constexpr uint32_t PROFILE_LEVEL = 0x7FFFFFFF;
constexpr uint32_t PROFILE_LEVEL_FILE = 0x7FFFFEFF;

// The compiler facade of the host, when a host is installed (unit tests run without one).
CMP_FACADE* current_facade() {
    VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface();
    return exe_interface ? exe_interface->get_compiler_facade() : nullptr;
}

bool is_hdl_type(int type) {
    return type == HDB_SOURCE_FILE::VERILOG_FILE || type == HDB_SOURCE_FILE::SYSTEMVERILOG_FILE ||
           type == HDB_SOURCE_FILE::VHDL_FILE || type == HDB_SOURCE_FILE::ATOM_NETLIST_FILE;
}

bool dont_analyze_duplicate_files() {
    static const CFG_CACHED_SWITCH value("vesk_dont_analyze_duplicate_files", true);
    return value;
}

bool ip_duplicate_check_includes_plov_files() {
    static const CFG_CACHED_SWITCH value("vesk_ip_duplicate_check_includes_plov_files", true);
    return value;
}

std::string library_for_debug(BASEX_SRC_FILE* file) {
    std::string lib;
    if (!file->get_argument_value(BASEX_ARGUMENT_LIBRARY, lib) || lib.empty()) lib = "<work>";
    return lib;
}

bool exists(BASEX_SRC_FILE* file) { return FIO_FILE_SYSTEM::exists(FIO_PATH(file->get_filename())); }

// Posts the message at the start of the whole file.
void post_at_file(MSG_POST* msg, BASEX_SRC_FILE* file) { vesk_post_at(msg, file->get_filename(), 0); }

// What analysis does with a named source before reading it: a missing file
// and a folder are skipped with a warning; a device, FIFO or socket is
// refused, since reading it for its digest or its text would not end.
enum class SOURCE_CHECK { ANALYZE, SKIP, REFUSE };

SOURCE_CHECK check_source(BASEX_SRC_FILE* file) {
    FIO_PATH path(file->get_filename());
    if (!FIO_FILE_SYSTEM::exists(path)) {
        vesk_post(VESK_MSG::WVESK_NO_SUCH_FILE(file->get_unmodified_filename()));
        return SOURCE_CHECK::SKIP;
    }
    if (FIO_FILE_SYSTEM::is_regular_file(path)) return SOURCE_CHECK::ANALYZE;
    // A partition database file is another project's design database folder.
    if (FIO_FILE_SYSTEM::is_directory(path) && file->get_type() == HDB_SOURCE_FILE::LOMB_FILE_TYPE)
        return SOURCE_CHECK::ANALYZE;
    if (FIO_FILE_SYSTEM::is_directory(path)) {
        vesk_post(VESK_MSG::WVESK_SOURCE_IS_A_FOLDER(file->get_unmodified_filename()));
        return SOURCE_CHECK::SKIP;
    }
    vesk_post(VESK_MSG::EVESK_SOURCE_IS_NOT_A_REGULAR_FILE(file->get_unmodified_filename()));
    return SOURCE_CHECK::REFUSE;
}

// A file list entry with an empty name names no file: an error, and the
// entry is left out.
bool check_file_name(const std::string& file) {
    if (!file.empty()) return true;
    vesk_post(VESK_MSG::EVESK_EMPTY_SOURCE_FILE_NAME());
    return false;
}

// ---------------------------------------------------------------------------
// Checks of the file list
// ---------------------------------------------------------------------------

// An IP file whose generated files are missing.
bool is_non_generated_loomer_file(BASEX_SRC_FILE* file) {
    if (!file) return false;
    int type = file->get_type();
    if (type != HDB_SOURCE_FILE::IP_VARIATION_FILE && type != HDB_SOURCE_FILE::IP_FILE) return false;
    if (file->test_flag(6)) return false;
    std::string full;
    file->get_fullpath(full);
    FIO_PATH path(full);
    path.cd(path.base());
    path.extension(FIO_FILE_TYPE_IP_GENERATED, ~0u);
    return !FIO_FILE_SYSTEM::exists(path);
}

// A file whose base name must be unique among the project's IP files.
bool is_ip_duplicate_check_file(BASEX_SRC_FILE* file) {
    if (!file) return false;
    int type = file->get_type();
    if (type == HDB_SOURCE_FILE::IP_VARIATION_FILE || type == HDB_SOURCE_FILE::IP_FILE) return !file->test_flag(6);
    if (type == HDB_SOURCE_FILE::UNKNOWN_FILE)
        return ip_duplicate_check_includes_plov_files() && file->get_fio_type() == FIO_FILE_TYPE_IP_DESCRIPTION &&
               !file->test_flag(6) && file->test_flag(9);
    return false;
}

// The flattened full path of a file.
FIO_PATH flat_path_of(BASEX_SRC_FILE* file) {
    std::string full;
    file->get_fullpath(full);
    FIO_PATH path(full);
    path.flatten();
    return path;
}

// Designs of three families need the reset IP; a warning when it is missing.
void check_reset_ip_exists(const IMPL& impl) {
    uint32_t family = impl.get_family();
    if (family != DEV_FAMILY_FENWYR && family != DEV_FAMILY_OMBREL && family != DEV_FAMILY_ZINDLE) return;
    if (!cfg_is_on("vesk_warning_of_nonexistence_of_reset_ip_in_V10_design", true)) return;
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "check_reset_ip_exists", PROFILE_LEVEL);
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    bool found = false;
    if (manager)
        for (const auto& info : manager->get_all_ip_info())
            if (info.component_type_name() == "brennic_v10_user_rst_clkgate") {
                found = true;
                break;
            }
    if (found) return;
    if (family == DEV_FAMILY_FENWYR)
        vesk_post(VESK_MSG::WVESK_RESET_IP_NOT_EXISTS_IN_V10_DESIGN());
    else
        vesk_post(VESK_MSG::WVESK_RESET_IP_NOT_EXISTS_IN_OM_DESIGN(
            dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family))));
}

// Quick elaboration for tile IP leaves out the files tagged for it.
void drop_tile_ip_tagged_files(std::vector<BASEX_SRC_FILE*>& files) {
    for (size_t i = 0; i < files.size();) {
        std::string tag;
        if (files[i]->get_argument_value(BASEX_ARGUMENT_TAG, tag) && gen_tolower(tag) == "torvane_tlg") {
            std::string full;
            files[i]->get_fullpath(full);
            vesk_debug_msg(2, "Skipping source file %s due to torvane_tlg tag", full.c_str());
            delete files[i];
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The wrapper of a file the caller names, registered as a source file of
// the library when it is not one yet.
BASEX_SRC_FILE* find_or_register_source_file(const IMPL& impl, const std::string& file, const std::string& library) {
    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
    BASEX_DDM_WRAPPER::set_top_namespace(top_ns);
    BASEX_SRC_FILE* wrapper = BASEX_DDM_WRAPPER::source_file_exists(top_ns, file, library.c_str());
    if (wrapper) return wrapper;
    FIO_PATH path(file);
    std::string text = file;
    if (path.absolute()) text = gen_get_relative_path_if_starts_with_project_dir(path.fullpath());
    int fio_type = hdb_type_to_fio_type(HDB_SOURCE_FILE::path_to_file_type(text));
    wrapper = BASEX_DDM_WRAPPER::create_and_add_source_file(top_ns, text, fio_type, "", library, "", 8);
    if (!wrapper) VESK_INTERNAL_ERROR("result");
    return wrapper;
}

// ---------------------------------------------------------------------------
// HDL analysis through the HDL parser
// ---------------------------------------------------------------------------

// The name of the top unit, handed to the first analysis of each analyzer
// (a new stage or design makes a new one), not only to the first of the
// process, so later designs get their IP-file marks and usage tables too.
std::optional<std::string> top_unit_for_first_analysis(IMPL& impl) {
    if (impl.get_vrfx_analyzer()->get_analysis_calls() != 0 || impl.is_processing_new_components()) return {};
    TARN_DESIGN* design = impl.get_current_design();
    if (!design || !design->get_top_partition()) return {};
    HDB_INSTANCE_NAME* iname = design->get_top_partition()->get_instance_name();
    HDB_SOURCE_COMPONENT* component = iname ? iname->get_source_component() : nullptr;
    if (!component) return {};
    return component->get_name();
}

// Files of the maker's own IP get flag 18.
void mark_maker_ip_source_files() {
    std::unordered_set<std::string> maker_files = vesk_collect_maker_ip_source_files();
    for (BASEX_SRC_FILE* f : BASEX_DDM_WRAPPER::get_all_source_files())
        if (vesk_is_maker_ip_source_file(f, maker_files)) f->set_flag(18);
}

// The macro and pragma tables of the synthesis report, from a scan of the
// analysed texts of our own (the HDL front end does not report them).
void report_source_usages(const std::vector<BASEX_SRC_FILE*>& files, HDB_NAMESPACE* ns) {
    VESK_MACRO_USAGE_MAP macros;
    BASEX_PRAGMA_USAGE_MAP pragmas;
    vesk_scan_source_usages(files, macros, pragmas);
    vesk_report_macro_usage(macros, ns);
    vesk_report_pragma_usage(pragmas, ns);
}

bool analyze_vrfx_files(IMPL& impl, const std::vector<BASEX_SRC_FILE*>& files) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_vrfx_files", PROFILE_LEVEL);
    if (files.empty()) return true;
    for (BASEX_SRC_FILE* file : files) vesk_warn_of_nul_byte(file);
    // The parser would never return from these: they fail the analysis first.
    if (!vesk_check_source_loops(files)) return false;
    vesk_create_vrfx_analyzer(impl);
    new_vrfx::VRFX2_ANALYZER* analyzer = impl.get_vrfx_analyzer();
    analyzer->set_linter_mode(impl.lint());

    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
    std::list<BASEX_ENTITY*> units;
    std::list<std::string> texts;
    std::list<BASEX_SRC_FILE*> includes;
    std::list<BASEX_SRC_FILE*> dependents;
    BASEX_MACRO_USAGE_MAP macro_usage;
    BASEX_PRAGMA_USAGE_MAP pragma_usage;
    BASEX_ANALYZE_INFO info;
    info.units = &units;
    info.texts = &texts;
    info.file = files.front();
    info.includes = &includes;
    info.dependents = &dependents;
    info.facade = current_facade();
    info.strings = impl.get_string_table();
    info.macro_usage = &macro_usage;
    info.pragma_usage = &pragma_usage;

    const std::optional<std::string> top_unit = top_unit_for_first_analysis(impl);
    const char* top_name = top_unit ? top_unit->c_str() : nullptr;
    bool result = analyzer->auto_discover_and_analyze_files(&info, top_ns, files, top_name);
    if (top_name) mark_maker_ip_source_files();
    report_source_usages(files, top_ns);

    if (BASEX_DDM_WRAPPER::is_ddm_flow()) return result;
    if (!result) {
        // A failed batch still brings the units of the files that parsed.
        for (BASEX_ENTITY* unit : units)
            if (HDB_ENTITY* entity = unit->get_hdb_entity()) vesk_replace_flat_hdb_entity(impl, entity);
        return false;
    }
    int failed = 0;
    for (BASEX_ENTITY* unit : units) {
        HDB_ENTITY* entity = unit->get_hdb_entity();
        if (!entity) VESK_INTERNAL_ERROR("ent");
        if (!vesk_replace_flat_hdb_entity(impl, entity)) ++failed;
    }
    return failed == 0;
}

// ---------------------------------------------------------------------------
// TRELL text design files and schematics
// ---------------------------------------------------------------------------

bool analyze_trell_file(IMPL& impl, BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_trell_file", PROFILE_LEVEL);
    if (!file) VESK_INTERNAL_ERROR("src_file != 0");
    if (file->get_type() != HDB_SOURCE_FILE::TRELL_FILE)
        VESK_INTERNAL_ERROR("src_file->get_type() == HDB_SOURCE_FILE::TRELL_FILE");
    if (!file->is_compiler_file()) {
        if (DCL_ENV::is_dni_mode() && impl.tdf_error_in_dni_mode()) {
            post_at_file(VESK_MSG::EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW(file->get_filename(), "TDF"), file);
            return false;
        }
        if (!impl.tdf_warning_given()) {
            post_at_file(VESK_MSG::WVESK_TDF_BECOMING_OBSOLETE(file->get_filename()), file);
            impl.set_tdf_warning_given(true);
        }
    }
    vesk_debug_msg(2, "(RTL) Analyzing TRELL file %s into %s", file->get_unmodified_filename().c_str(),
                   library_for_debug(file).c_str());
    TDFX_ANALYZER analyzer;
    FILE_ANALYSIS run(file, current_facade(), impl.get_string_table());
    bool result = analyzer.analyze(run.info);
    if (!result) return false;
    for (BASEX_ENTITY* unit : run.units) result = vesk_register_analyzed_entity(impl, unit) && result;
    // An analyzer that reports included files breaks its contract; the
    // file is outside input, so it fails the step instead of the process.
    return result && run.includes.empty() && run.dependents.empty();
}

bool analyze_schematic_file(IMPL& impl, BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_schematic_file", PROFILE_LEVEL);
    if (!file || (file->get_type() != HDB_SOURCE_FILE::BDF_FILE && file->get_type() != HDB_SOURCE_FILE::GDF_FILE))
        VESK_INTERNAL_ERROR(
            "source_file->get_type() == HDB_SOURCE_FILE::BDF_FILE || source_file->get_type() == "
            "HDB_SOURCE_FILE::GDF_FILE");
    if (DCL_ENV::is_dni_mode()) {
        post_at_file(VESK_MSG::EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW(file->get_filename(), "BDF"), file);
        return false;
    }
    if (!impl.bdf_warning_given()) {
        post_at_file(VESK_MSG::WVESK_BDF_BECOMING_OBSOLETE(file->get_filename()), file);
        impl.set_bdf_warning_given(true);
    }
    vesk_debug_msg(2, "(RTL) Analyzing schematic file %s into %s", file->get_unmodified_filename().c_str(),
                   library_for_debug(file).c_str());
    GDFX_ANALYZER analyzer;
    FILE_ANALYSIS run(file, current_facade(), impl.get_string_table());
    bool result = analyzer.analyze(run.info);
    if (!result) return false;
    for (BASEX_ENTITY* unit : run.units) result = vesk_register_analyzed_entity(impl, unit) && result;
    vesk_register_dependent_files(impl, file, run.includes);
    vesk_register_dependent_files(impl, file, run.dependents);
    return result;
}


}  // namespace

// ---------------------------------------------------------------------------
// Exported operations
// ---------------------------------------------------------------------------

bool VESK_RTL_STAGE::analyze_source_files() { return vesk_analyze_source_files(*m_impl); }

bool VESK_RTL_STAGE::analyze_files(const std::vector<std::string>& files, const std::vector<std::string>& libraries) {
    return vesk_analyze_files_in_library(*m_impl, files, libraries);
}

bool VESK_RTL_STAGE::analyze_files(const std::vector<std::string>& files, const std::string& library) {
    return vesk_analyze_files_in_library(*m_impl, files, std::vector<std::string>(files.size(), library));
}

bool VESK_RTL_STAGE::analyze_file(const std::string& file, const std::string& library) {
    return vesk_analyze_file_in_library(*m_impl, file, library);
}

void VESK_RTL_STAGE::destroy_vrfx_analyzer() {
    vesk_destroy_vrfx_analyzer(*m_impl);
    if (DCL_ENV::is_dni_mode()) vrfx_ddm_clear_cache();
}

BASEX_ENTITY* VESK_RTL_STAGE::get_basex_entity(const std::string& name, const std::string& library) {
    return BASEX_DDM_WRAPPER::get_entity(name, library, false);
}

void VESK_RTL_STAGE::register_auto_discovered_modules(const std::string& first, const std::string& second,
                                                      HDB_NAMESPACE* ns) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "register_auto_discovered_modules", PROFILE_LEVEL);
    vesk_create_vrfx_analyzer(*m_impl);
    m_impl->get_vrfx_analyzer()->vrfx2_register_netlist_to_hdb(ns, first, second);
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

bool vesk_analyze_source_files(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_source_files", PROFILE_LEVEL, "Analyze");
    // The partition assignments are collected and their targets checked
    // before anything is analyzed; both are run so that every error is
    // reported, and analysis goes on only when both pass.
    VESK_DESIGN_RULE_HELPER* rules = impl.get_design_rule_helper();
    const bool rules_collected = rules->collect_partition_assignments();
    if (cfg_is_on("vesk_debug_design_rule", false)) rules->dump();
    const bool rules_checked = rules->check_assignment_targets();
    if (!rules_collected || !rules_checked) return false;
    if (cfg_is_on("vesk_enable_unified_flow", true)) {
        vesk_add_lomb_file_partition_source_files(impl);
        (void)vesk_get_lomb_file_targets(impl);
    }

    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
    BASEX_DDM_WRAPPER::set_top_namespace(top_ns);
    vrfx2_set_vhdl_cond_analysis_variables(top_ns);

    std::vector<BASEX_SRC_FILE*> files;
    vesk_collect_source_files(top_ns, files);
    if (impl.quick_elab_tile_ip()) drop_tile_ip_tagged_files(files);

    bool analyzed = vesk_analyze_files(impl, files);
    bool result = analyzed;
    if (result) check_reset_ip_exists(impl);
    if (impl.get_vrfx_analyzer() != nullptr) vesk_report_vhdl_cond_analysis_variables(impl.get_vrfx_analyzer());
    // The wrappers stay alive for the parser's and the duplicate registry's use.
    for (BASEX_SRC_FILE* f : files) BASEX_DDM_WRAPPER::adopt_source_file(f);
    return result;
}

bool vesk_analyze_files(IMPL& impl, std::vector<BASEX_SRC_FILE*>& files) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_files", PROFILE_LEVEL);
    bool result = true;
    std::vector<BASEX_SRC_FILE*> hdl_files;
    std::vector<BASEX_SRC_FILE*> other_files;
    std::vector<BASEX_SRC_FILE*> non_generated;
    std::vector<FIO_PATH> ip_candidates;

    for (BASEX_SRC_FILE* file : files) {
        if (!file) continue;
        SOURCE_CHECK check = check_source(file);
        if (check == SOURCE_CHECK::REFUSE) result = false;
        if (check != SOURCE_CHECK::ANALYZE) continue;
        if (dont_analyze_duplicate_files() && vesk_is_duplicate_of_analyzed_file(impl, file)) continue;
        sutil_encrypted_file_check_and_more(file);
        if (is_hdl_type(file->get_type()))
            hdl_files.push_back(file);
        else
            other_files.push_back(file);
        if (is_non_generated_loomer_file(file)) non_generated.push_back(file);
        if (is_ip_duplicate_check_file(file)) ip_candidates.push_back(flat_path_of(file));
    }

    if (!cfg_is_on("disable_vesk_ip_duplicate_check", false)) vesk_check_ip_file_name_duplicates(impl, ip_candidates);

    for (BASEX_SRC_FILE* file : non_generated)
        vesk_post(VESK_MSG::EVESK_NON_GENERATED_LOOMER_FILE(file->get_unmodified_filename()));
    if (!non_generated.empty()) result = false;

    for (BASEX_SRC_FILE* file : other_files) result = vesk_analyze_file(impl, file) && result;
    if (!hdl_files.empty()) result = analyze_vrfx_files(impl, hdl_files) && result;

    for (BASEX_SRC_FILE* file : files)
        if (file && file->get_hdb_file()) impl.notify_after_analyze_file(file->get_hdb_file());
    return result;
}

bool vesk_analyze_file(IMPL& impl, BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_file", PROFILE_LEVEL_FILE);
    if (!file) VESK_INTERNAL_ERROR("file");
    SOURCE_CHECK check = check_source(file);
    if (check != SOURCE_CHECK::ANALYZE) return check == SOURCE_CHECK::SKIP;
    sutil_encrypted_file_check_and_more(file);
    switch (file->get_type()) {
    case HDB_SOURCE_FILE::VERILOG_FILE:
    case HDB_SOURCE_FILE::SYSTEMVERILOG_FILE:
    case HDB_SOURCE_FILE::VHDL_FILE:
    case HDB_SOURCE_FILE::ATOM_NETLIST_FILE:
        return analyze_vrfx_files(impl, {file});
    case HDB_SOURCE_FILE::GDF_FILE:
    case HDB_SOURCE_FILE::BDF_FILE:
        return analyze_schematic_file(impl, file);
    case HDB_SOURCE_FILE::TRELL_FILE:
        return analyze_trell_file(impl, file);
    case HDB_SOURCE_FILE::LOMB_FILE_TYPE:
        return vesk_analyze_precompiled_partition_file(impl, file);
    default:
        vesk_warn_of_unknown_source_kind(file);
        return true;
    }
}

bool vesk_analyze_file_in_library(IMPL& impl, const std::string& file, const std::string& library) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_file_in_library", PROFILE_LEVEL);
    if (!check_file_name(file)) return false;
    BASEX_SRC_FILE* wrapper = find_or_register_source_file(impl, file, library);
    bool result = vesk_analyze_file(impl, wrapper);
    // A file the caller named but that is not there is not analyzed: the
    // warning alone would let the request pass without its source.
    return exists(wrapper) && result;
}

bool vesk_analyze_files_in_library(IMPL& impl, const std::vector<std::string>& files,
                                   const std::vector<std::string>& libraries) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_files_in_library", PROFILE_LEVEL);
    if (files.size() != libraries.size()) VESK_INTERNAL_ERROR("files.size() == libraries.size()");
    std::vector<BASEX_SRC_FILE*> wrappers;
    bool names_ok = true;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!check_file_name(files[i])) {
            names_ok = false;
            continue;
        }
        wrappers.push_back(find_or_register_source_file(impl, files[i], libraries[i]));
    }
    bool result = vesk_analyze_files(impl, wrappers) && names_ok;
    vesk_update_source_file_proxies(impl);
    // Files the caller named must exist (see vesk_analyze_file_in_library).
    for (BASEX_SRC_FILE* w : wrappers)
        if (!exists(w)) result = false;
    return result;
}

// ---------------------------------------------------------------------------
// The HDL analyzer
// ---------------------------------------------------------------------------

void vesk_create_vrfx_analyzer(IMPL& impl) {
    if (impl.get_vrfx_analyzer()) return;
    impl.set_vrfx_analyzer(new new_vrfx::VRFX2_ANALYZER(impl.quick_elab_tile_ip()));
}

void vesk_destroy_vrfx_analyzer(IMPL& impl) {
    vesk_debug_msg(2, "Cleaning up Vrfx Data");
    impl.clear_analyzed_file_records();
    if (new_vrfx::VRFX2_ANALYZER* analyzer = impl.get_vrfx_analyzer()) {
        new_vrfx::VRFX2_ANALYZER::delete_all_vrfx_static_data();
        delete analyzer;
    }
    impl.set_vrfx_analyzer(nullptr);
}

namespace {
// What the stage asks of analysis: the design-rule helper of its design, the
// HDL analyzer's end and the database-file partitions of a new design.
[[maybe_unused]] const bool s_stage_services_registered = [] {
    VESK_STAGE_SERVICES& services = vesk_stage_services();
    services.create_design_rule_helper = [](TARN_DESIGN* design) {
        return std::make_shared<VESK_DESIGN_RULE_HELPER>(design);
    };
    services.destroy_vrfx_analyzer = &vesk_destroy_vrfx_analyzer;
    services.add_lomb_file_partition_source_files = &vesk_add_lomb_file_partition_source_files;
    return true;
}();
}  // namespace

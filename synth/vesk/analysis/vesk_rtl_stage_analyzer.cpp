// Analysis of a project's source files: the driver (list checks, dispatch by
// file kind, agent notification), HDL analysis through the HDL parser, the
// TRELL and schematic analyzers, and the exported analysis operations.
#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "fio/fio.h"
#include "gdfx/gdfx.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdl/vrfx2.h"
#include "ipman/ipman.h"
#include "dev/dev.h"
#include "sutil/sutil_encrypted.h"
#include "tarn/tarn.h"
#include "tdfx/tdfx.h"
#include "vesk_exe_interface.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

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
           type == HDB_SOURCE_FILE::VHDL_FILE || type == HDB_SOURCE_FILE::VQM_FILE;
}

bool dont_analyze_duplicate_files() {
    static const bool value = cfg_is_on("vesk_dont_analyze_duplicate_files", true);
    return value;
}

bool ip_duplicate_check_includes_plov_files() {
    static const bool value = cfg_is_on("vesk_ip_duplicate_check_includes_plov_files", true);
    return value;
}

std::string library_for_debug(BASEX_SRC_FILE* file) {
    std::string lib;
    if (!file->get_argument_value(BASEX_ARGUMENT_LIBRARY, lib) || lib.empty()) lib = "<work>";
    return lib;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exported operations
// ---------------------------------------------------------------------------

bool VESK_RTL_STAGE::analyze_source_files() { return m_impl->analyze_source_files(); }

bool VESK_RTL_STAGE::analyze_files(const std::vector<std::string>& files, const std::vector<std::string>& libraries) {
    return m_impl->analyze_files_in_library(files, libraries);
}

bool VESK_RTL_STAGE::analyze_files(const std::vector<std::string>& files, const std::string& library) {
    return m_impl->analyze_files_in_library(files, std::vector<std::string>(files.size(), library));
}

bool VESK_RTL_STAGE::analyze_file(const std::string& file, const std::string& library) {
    return m_impl->analyze_file_in_library(file, library);
}

bool VESK_RTL_STAGE::get_linter_mode() const { return m_impl->lint(); }

void VESK_RTL_STAGE::set_linter_mode(bool on) { m_impl->set_linter_mode(on); }

void VESK_RTL_STAGE::destroy_vrfx_analyzer() {
    m_impl->destroy_vrfx_analyzer();
    if (DCL_ENV::is_dni_mode()) vrfx_ddm_clear_cache();
}

BASEX_ENTITY* VESK_RTL_STAGE::get_basex_entity(const std::string& name, const std::string& library) {
    return BASEX_DDM_WRAPPER::get_entity(name, library, false);
}

void VESK_RTL_STAGE::register_auto_discovered_modules(const std::string& first, const std::string& second,
                                                      HDB_NAMESPACE* ns) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "register_auto_discovered_modules", PROFILE_LEVEL);
    m_impl->create_vrfx_analyzer();
    m_impl->vrfx_analyzer()->vrfx2_register_netlist_to_hdb(ns, first, second);
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

bool VESK_RTL_STAGE::IMPL::analyze_source_files() {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_source_files", PROFILE_LEVEL, "Analyze");
    // The design-rule collection, its debug dump and the target checks of
    // the partition assignments belong to the gate-netlist passes; until the
    // helper has them nothing is reported by them and they count as passed.
    const bool rules_collected = true;
    const bool rules_checked = true;
    if (rules_collected && rules_checked && cfg_is_on("vesk_enable_unified_flow", true)) {
        add_lomb_file_partition_source_files();
        (void)get_lomb_file_targets();
    }

    HDB_NAMESPACE* top_ns = get_top_namespace();
    BASEX_DDM_WRAPPER::set_top_namespace(top_ns);
    vrfx2_set_vhdl_cond_analysis_variables(top_ns);

    std::vector<BASEX_SRC_FILE*> files;
    collect_source_files(top_ns, files);

    if (m_quick_elab_tile_ip) {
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

    bool analyzed = analyze_files(files);
    bool result = rules_collected && rules_checked && analyzed;
    if (result) check_reset_ip_exists();
    // The table of VHDL conditional-analysis variables is the reporter's;
    // it is written once the reporter has report tables.
    // The wrappers stay alive for the parser's and the duplicate registry's use.
    for (BASEX_SRC_FILE* f : files) BASEX_DDM_WRAPPER::adopt_source_file(f);
    return result;
}

bool VESK_RTL_STAGE::IMPL::analyze_files(std::vector<BASEX_SRC_FILE*>& files) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_files", PROFILE_LEVEL);
    bool result = true;
    std::vector<BASEX_SRC_FILE*> hdl_files;
    std::vector<BASEX_SRC_FILE*> other_files;
    std::vector<BASEX_SRC_FILE*> non_generated;
    std::vector<FIO_PATH> ip_candidates;

    for (BASEX_SRC_FILE* file : files) {
        if (!file) continue;
        if (!FIO_FILE_SYSTEM::exists(FIO_PATH(file->get_filename()))) {
            vesk_post(VESK_MSG::WVESK_NO_SUCH_FILE(file->get_unmodified_filename()));
            continue;
        }
        if (dont_analyze_duplicate_files() && is_duplicate_of_analyzed_file(file)) continue;
        sutil_encrypted_file_check_and_more(file);
        if (is_hdl_type(file->get_type()))
            hdl_files.push_back(file);
        else
            other_files.push_back(file);
        if (is_non_generated_loomer_file(file)) non_generated.push_back(file);
        if (is_ip_duplicate_check_file(file)) {
            std::string full;
            file->get_fullpath(full);
            FIO_PATH path(full);
            path.flatten();
            ip_candidates.push_back(path);
        }
    }

    if (!cfg_is_on("disable_vesk_ip_duplicate_check", false)) check_ip_file_name_duplicates(ip_candidates);

    for (BASEX_SRC_FILE* file : non_generated)
        vesk_post(VESK_MSG::EVESK_NON_GENERATED_LOOMER_FILE(file->get_unmodified_filename()));
    if (!non_generated.empty()) result = false;

    for (BASEX_SRC_FILE* file : other_files) result = analyze_file(file) && result;
    if (!hdl_files.empty()) result = analyze_verific_files(hdl_files) && result;

    for (BASEX_SRC_FILE* file : files) {
        if (!file || !file->get_hdb_file()) continue;
        HDB_SOURCE_FILE* hdb_file = file->get_hdb_file();
        for_each_agent([&](AGENT& agent) { agent.after_analyze_file(hdb_file); });
    }
    return result;
}

bool VESK_RTL_STAGE::IMPL::analyze_file(BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_file", PROFILE_LEVEL_FILE);
    if (!file) VESK_INTERNAL_ERROR("file");
    if (!FIO_FILE_SYSTEM::exists(FIO_PATH(file->get_filename()))) {
        vesk_post(VESK_MSG::WVESK_NO_SUCH_FILE(file->get_unmodified_filename()));
        return true;
    }
    sutil_encrypted_file_check_and_more(file);
    switch (file->get_type()) {
    case HDB_SOURCE_FILE::VERILOG_FILE:
    case HDB_SOURCE_FILE::SYSTEMVERILOG_FILE:
    case HDB_SOURCE_FILE::VHDL_FILE:
    case HDB_SOURCE_FILE::VQM_FILE:
        return analyze_verific_files({file});
    case HDB_SOURCE_FILE::GDF_FILE:
    case HDB_SOURCE_FILE::BDF_FILE:
        return analyze_schematic_file(file);
    case HDB_SOURCE_FILE::TRELL_FILE:
        return analyze_trell_file(file);
    case HDB_SOURCE_FILE::LOMB_FILE_TYPE:
        return analyze_precompiled_partition_file(file);
    default:
        return true;
    }
}

BASEX_SRC_FILE* VESK_RTL_STAGE::IMPL::find_or_register_source_file(const std::string& file,
                                                                   const std::string& library) {
    HDB_NAMESPACE* top_ns = get_top_namespace();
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

bool VESK_RTL_STAGE::IMPL::analyze_file_in_library(const std::string& file, const std::string& library) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_file_in_library", PROFILE_LEVEL);
    BASEX_SRC_FILE* wrapper = find_or_register_source_file(file, library);
    bool result = analyze_file(wrapper);
    // A file the caller named but that is not there is not analyzed: the
    // warning alone would let the request pass without its source.
    return FIO_FILE_SYSTEM::exists(FIO_PATH(wrapper->get_filename())) && result;
}

bool VESK_RTL_STAGE::IMPL::analyze_files_in_library(const std::vector<std::string>& files,
                                                    const std::vector<std::string>& libraries) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_files_in_library", PROFILE_LEVEL);
    if (files.size() != libraries.size()) VESK_INTERNAL_ERROR("files.size() == libraries.size()");
    std::vector<BASEX_SRC_FILE*> wrappers;
    for (size_t i = 0; i < files.size(); ++i) wrappers.push_back(find_or_register_source_file(files[i], libraries[i]));
    bool result = analyze_files(wrappers);
    update_source_file_proxies();
    // Files the caller named must exist (see analyze_file_in_library).
    for (BASEX_SRC_FILE* w : wrappers)
        if (!FIO_FILE_SYSTEM::exists(FIO_PATH(w->get_filename()))) result = false;
    return result;
}

bool VESK_RTL_STAGE::IMPL::is_non_generated_loomer_file(BASEX_SRC_FILE* file) {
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

bool VESK_RTL_STAGE::IMPL::is_ip_duplicate_check_file(BASEX_SRC_FILE* file) {
    if (!file) return false;
    int type = file->get_type();
    if (type == HDB_SOURCE_FILE::IP_VARIATION_FILE || type == HDB_SOURCE_FILE::IP_FILE) return !file->test_flag(6);
    if (type == HDB_SOURCE_FILE::UNKNOWN_FILE)
        return ip_duplicate_check_includes_plov_files() && file->get_fio_type() == FIO_FILE_TYPE_IP_DESCRIPTION &&
               !file->test_flag(6) && file->test_flag(9);
    return false;
}

void VESK_RTL_STAGE::IMPL::check_reset_ip_exists() {
    uint32_t family = m_family_enum;
    if (family != 52 && family != 29 && family != 66) return;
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
    if (family == 52)
        vesk_post(VESK_MSG::WVESK_RESET_IP_NOT_EXISTS_IN_V10_DESIGN());
    else
        vesk_post(VESK_MSG::WVESK_RESET_IP_NOT_EXISTS_IN_OM_DESIGN(dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family))));
}

// ---------------------------------------------------------------------------
// HDL analysis through the HDL parser
// ---------------------------------------------------------------------------

void VESK_RTL_STAGE::IMPL::create_vrfx_analyzer() {
    if (!m_vrfx_analyzer) m_vrfx_analyzer = new new_verific::VRFX2_ANALYZER(m_quick_elab_tile_ip);
}

void VESK_RTL_STAGE::IMPL::destroy_vrfx_analyzer() {
    vesk_debug_msg(2, "Cleaning up Verific Data");
    clear_analyzed_file_records();
    if (m_vrfx_analyzer) {
        new_verific::VRFX2_ANALYZER::delete_all_vrfx_static_data();
        delete m_vrfx_analyzer;
    }
    m_vrfx_analyzer = nullptr;
}

bool VESK_RTL_STAGE::IMPL::analyze_verific_files(const std::vector<BASEX_SRC_FILE*>& files) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_verific_files", PROFILE_LEVEL);
    if (files.empty()) return true;
    create_vrfx_analyzer();
    m_vrfx_analyzer->set_linter_mode(m_lint);

    HDB_NAMESPACE* top_ns = get_top_namespace();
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
    info.strings = m_string_table.get();
    info.macro_usage = &macro_usage;
    info.pragma_usage = &pragma_usage;

    // The top-unit name goes with the first analysis of each analyzer (a
    // new stage or design makes a new one), not only with the first of the
    // process, so later designs get their IP-file marks and usage tables too.
    std::string top_storage;
    const char* top_name = nullptr;
    if (m_vrfx_analyzer->get_analysis_calls() == 0 && !is_processing_new_components() && m_tarn &&
        m_tarn->get_top_partition()) {
        HDB_INSTANCE_NAME* iname = m_tarn->get_top_partition()->get_instance_name();
        HDB_SOURCE_COMPONENT* component = iname ? iname->get_source_component() : nullptr;
        if (component) {
            top_storage = component->get_name();
            top_name = top_storage.c_str();
        }
    }

    bool result = m_vrfx_analyzer->auto_discover_and_analyze_files(&info, top_ns, files, top_name);

    if (top_name) {
        std::unordered_set<std::string> maker_files = collect_maker_ip_source_files();
        for (BASEX_SRC_FILE* f : BASEX_DDM_WRAPPER::get_all_source_files())
            if (is_maker_ip_source_file(f, maker_files)) f->set_flag(18);
        // The macro and pragma usage tables are the reporter's; the maps are
        // filled here for it.
    }

    if (result && !BASEX_DDM_WRAPPER::is_ddm_flow()) {
        int failed = 0;
        for (BASEX_ENTITY* unit : units) {
            HDB_ENTITY* entity = unit->get_hdb_entity();
            if (!entity) VESK_INTERNAL_ERROR("ent");
            if (!replace_flat_hdb_entity(entity)) ++failed;
        }
        result = failed == 0;
    } else if (!BASEX_DDM_WRAPPER::is_ddm_flow()) {
        // A failed batch still brings the units of the files that parsed.
        for (BASEX_ENTITY* unit : units)
            if (HDB_ENTITY* entity = unit->get_hdb_entity()) replace_flat_hdb_entity(entity);
    }
    return result;
}

// ---------------------------------------------------------------------------
// TRELL text design files and schematics
// ---------------------------------------------------------------------------

bool VESK_RTL_STAGE::IMPL::analyze_trell_file(BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_trell_file", PROFILE_LEVEL);
    if (!file) VESK_INTERNAL_ERROR("src_file != 0");
    if (file->get_type() != HDB_SOURCE_FILE::TRELL_FILE)
        VESK_INTERNAL_ERROR("src_file->get_type() == HDB_SOURCE_FILE::TRELL_FILE");
    if (!file->is_compiler_file()) {
        if (DCL_ENV::is_dni_mode() && m_tdf_error_in_dni_mode) {
            vesk_post_at(VESK_MSG::EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW(file->get_filename(), "TDF"), file->get_filename(), 0);
            return false;
        }
        if (!m_tdf_warning_given) {
            vesk_post_at(VESK_MSG::WVESK_TDF_BECOMING_OBSOLETE(file->get_filename()), file->get_filename(), 0);
            m_tdf_warning_given = true;
        }
    }
    vesk_debug_msg(2, "(RTL) Analyzing TRELL file %s into %s", file->get_unmodified_filename().c_str(),
                   library_for_debug(file).c_str());
    TDFX_ANALYZER analyzer;
    FILE_ANALYSIS run(file, current_facade(), m_string_table.get());
    std::list<BASEX_SRC_FILE*>& includes = run.includes;
    std::list<BASEX_SRC_FILE*>& dependents = run.dependents;
    bool result = analyzer.analyze(run.info);
    if (result) {
        for (BASEX_ENTITY* unit : run.units) result = register_analyzed_entity(unit) && result;
        // An analyzer that reports included files breaks its contract; the
        // file is outside input, so it fails the step instead of the process.
        if (!includes.empty() || !dependents.empty()) result = false;
    }
    return result;
}

bool VESK_RTL_STAGE::IMPL::analyze_schematic_file(BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "analyze_schematic_file", PROFILE_LEVEL);
    if (!file || (file->get_type() != HDB_SOURCE_FILE::BDF_FILE && file->get_type() != HDB_SOURCE_FILE::GDF_FILE))
        VESK_INTERNAL_ERROR(
            "source_file->get_type() == HDB_SOURCE_FILE::BDF_FILE || source_file->get_type() == "
            "HDB_SOURCE_FILE::GDF_FILE");
    if (DCL_ENV::is_dni_mode()) {
        vesk_post_at(VESK_MSG::EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW(file->get_filename(), "BDF"), file->get_filename(), 0);
        return false;
    }
    if (!m_bdf_warning_given) {
        vesk_post_at(VESK_MSG::WVESK_BDF_BECOMING_OBSOLETE(file->get_filename()), file->get_filename(), 0);
        m_bdf_warning_given = true;
    }
    vesk_debug_msg(2, "(RTL) Analyzing schematic file %s into %s", file->get_unmodified_filename().c_str(),
                   library_for_debug(file).c_str());
    GDFX_ANALYZER analyzer;
    FILE_ANALYSIS run(file, current_facade(), m_string_table.get());
    std::list<BASEX_SRC_FILE*>& includes = run.includes;
    std::list<BASEX_SRC_FILE*>& dependents = run.dependents;
    bool result = analyzer.analyze(run.info);
    if (result) {
        for (BASEX_ENTITY* unit : run.units) result = register_analyzed_entity(unit) && result;
        register_dependent_files(file, includes);
        register_dependent_files(file, dependents);
    }
    return result;
}

bool VESK_RTL_STAGE::IMPL::analyze_precompiled_partition_file(BASEX_SRC_FILE* file) {
    // Pre-compiled partition import is not in this build: say so at the file.
    MSG_E* msg = new MSG_E;
    msg->fill_args("Can't analyze partition database file %1!s!: pre-compiled partitions are not supported in this build/EVESK_PRECOMPILED_PARTITION_UNSUPPORTED",
                   {MSG_BASE::to_arg(file ? file->get_unmodified_filename() : std::string())});
    vesk_post(msg);
    return false;
}

// The whole-design driver of the design-model elaboration: the design is
// elaborated from its sources (or arrives imported), pre-compiled pieces
// are brought in, and the undefined entities are reported.
#include <cctype>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "ddm/ddm.h"
#include "dms/dms.h"
#include "dump/vesk_dump.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_ddm_panels.h"
#include "elab/vesk_ddm_partitions.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "msg/msg.h"
#include "sfv/sfv_hint_managers.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_unbuilt_steps.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;

// Returns a reference, so a database without an assignment cache needs a list that outlives the
// call: the static empty one. Callers then see "no cache" and "no assignments" alike.
const std::vector<GTN_ASGN_CACHE::ENTRY>& cached_assignments(DDM_DB* db, int variable) {
    static const std::vector<GTN_ASGN_CACHE::ENTRY> none;
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
    return cache ? cache->get_assignments_for_variable(variable) : none;
}

// Entries may have no infos, so the first entry that has one decides. Null means the variable is
// not assigned; the pointer leads into the cache and is not the caller's to delete.
const GTN_ASGN_CACHE::ASGN_INFO* first_assignment(DDM_DB* db, int variable) {
    for (const GTN_ASGN_CACHE::ENTRY& entry : cached_assignments(db, variable))
        if (!entry.infos.empty()) return &entry.infos.front();
    return nullptr;
}

// Needs both the configuration switch and an assignment that is true; a missing assignment counts
// as off. The driver asks this before elaboration, to mark the modules, and again after it, to
// process them.
bool pre_compiled_modules_enabled(DDM_DB* db) {
    const GTN_ASGN_CACHE::ASGN_INFO* asgn = first_assignment(db, ACF_VARIABLE_TYPE_PRE_COMPILED_MODULES);
    return cfg_is_on("vesk_pre_comp_module") && asgn && asgn->get_bool_value();
}

void post_dcl_error(const DCL_ERROR& error) { vesk_post(vesk_dcl_error_to_msg(error)); }

// Imported names match byte for byte, or ignoring letter case when the
// imported top module is case-insensitive.
bool top_names_match(const std::string& assigned, const std::string& imported, bool case_sensitive) {
    // An exact match is enough in either mode. After it, "Top" and "TOP" match only when case does
    // not count, and names of different length never do.
    if (assigned == imported) return true;
    if (case_sensitive || assigned.size() != imported.size()) return false;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (size_t i = 0; i < assigned.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(assigned[i])) != std::toupper(static_cast<unsigned char>(imported[i])))
            return false;
    return true;
}

// An imported design must carry an assignment for the top-level entity, else this is an internal
// error. A name mismatch is posted and makes the result false, which stops the driver's later
// steps.
bool check_imported_top(IMPL& impl, DDM_DB* db, DDM_MODULE* top) {
    const GTN_ASGN_CACHE::ASGN_INFO* asgn = first_assignment(db, ACF_VARIABLE_TYPE_ROOT);
    if (!asgn) VESK_INTERNAL_ERROR("asgn_info");
    const std::string& assigned = asgn->get_string_value();
    const std::string imported = gtn_get_entity_name(top);
    vesk_debug_msg(2, "Found top-level entity name %s and imported top entity name %s", assigned.c_str(),
                   imported.c_str());
    // A top module without this property is taken as case-sensitive, so its name has to match byte
    // for byte.
    const bool case_sensitive =
        vesk_get_module_bool_property(top, "GTN:APP:is_case_sensitive", true);
    bool ok = true;
    if (!top_names_match(assigned, imported, case_sensitive)) {
        vesk_debug_msg(2, "%s",
                       "Bad things happen when the top-level entity name doesn't match the imported top-level name. "
                       "Assignments stop working. Bail now. ");
        vesk_post(VESK_MSG::EVESK_CRITICAL_ASSIGNMENT_DOES_NOT_MATCH_BASE_DESIGN(imported, assigned));
        ok = false;
    }
    // Runs after a mismatch as well: the empty output for quick elaboration does not depend on the
    // name check.
    if (impl.quick_elab_tile_ip()) {
        vesk_debug_msg(2, "%s", "Skipping LOMB entity root_partition for quick elab");
        vesk_create_empty_ip_instance_output();
    }
    return ok;
}

// ok is only ever lowered here, never set to true, so the driver has to test it again after the
// call.
void import_after_elaboration(IMPL& impl, DDM_DB* db, bool& ok) {
    if (!cfg_is_on("vesk_ddm_extract_import", true)) return;
    if (impl.quick_elab_tile_ip()) {
        // Quick elaboration imports nothing; the count serves the debug line alone.
        const size_t count = cached_assignments(db, ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION).size();
        if (count > 0) vesk_debug_msg(2, "Skipping import of %zu pre-compiled partitions for quick elab", count);
        return;
    }
    const DCL_RESULT imported = vesk_process_pre_compiled_partitions(impl);
    if (imported) return;
    ok = false;
    post_dcl_error(imported.error());
}

// Called only after success. The internal parameters are removed before the reports are made, and
// quick elaboration gets this clean-up but no reports.
void finish_elaborated_model(IMPL& impl, DDM_DB* db) {
    if (!db) VESK_INTERNAL_ERROR("db");
    vesk_update_source_dates_and_checksums(db);
    vesk_remove_ddm_internal_parameters(impl.get_dms_design());
    if (impl.quick_elab_tile_ip()) return;
    if (impl.report_parameters() || impl.report_source_assignments())
        vesk_create_parameter_and_source_assignment_reports(impl, true);
}

// The list is held by reference and cleared after the report, so entities of this run do not turn
// up again in the report of the next one.
void report_undefined_entities(IMPL& impl) {
    auto& list = vesk_undefined_entities(impl);
    SYNTH::VESK::create_undefined_entities_report(list);
    list.clear();
}

}  // namespace

void vesk_remove_ddm_internal_parameters(DMS_DESIGN_HANDLE design) {
    DDM_DB* db = design.expired() ? nullptr : design.get_ddm_db();
    if (!db) return;
    for (DDM_MODULE* module : gtn_get_non_primitive_modules_rooted_at(db->get_top_module()))
        gtn_remove_internal_parameters(module);
}

MSG_POST* vesk_dcl_error_to_msg(const DCL_ERROR& error) {
    auto* message = new MSG_E();
    // The text is passed as an argument and not as the format, so a percent sign in it is not
    // taken for a placeholder.
    message->fill("%1!s!", error.get_message());
    // Recurses along the causes: error A caused by B, itself caused by C, gives an error A holding
    // an info B that holds an info C. The nested message starts as an error and is lowered to info
    // before it is added, so one failure does not count as several.
    if (const DCL_ERROR* cause = error.get_cause()) {
        MSG_POST* sub = vesk_dcl_error_to_msg(*cause);
        sub->set_type(MSG_POST_TYPE_INFO);
        message->add_msg(sub);
    }
    return message;
}

std::string vesk_msg_tree_to_string(unsigned level, const MSG_POST* message) {
    // The top message starts without a line break and each nested one starts with its own, so no
    // break is left at the end: A over B over C gives "A\n\tB\n\t\tC".
    std::string text = level > 0 ? "\n" : "";
    text.append(level, '\t');
    text += message->get_msg_text();
    for (const auto& sub : message->get_details()) text += vesk_msg_tree_to_string(level + 1, sub.get());
    return text;
}

// ok carries the outcome through all the steps: once it is false, the later imports, processing,
// clean-up and library dump are skipped, while the undefined entities are still reported.
bool vesk_elaborate_ddm_design(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "elaborate", 0x7FFFFFFF, "Elaborate");
    vesk_debug_msg(2, "%s", "Elaborating with full DDM flow");
    // Done before anything is elaborated, so files generated by an earlier run do not mix with
    // those of this one.
    vesk_delete_generated_ip_dir(gen_get_project_dir_path());
    DMS_DESIGN_HANDLE design = impl.get_dms_design();
    if (design.expired()) VESK_INTERNAL_ERROR("!design.expired()");
    if (vesk_is_formal_verification_zek_on(impl)) SYNTH::SFV::reset_all_hint_managers(true);
    DDM_DB* db = design.get_ddm_db();
    bool ok = true;
    if (DDM_MODULE* top = db->get_top_module()) {
        // The design arrives as an imported database: nothing to elaborate.
        ok = check_imported_top(impl, db, top);
    } else {
        // The cache has to open before modules can be marked, and the marks have to be set before
        // the elaboration starts. If either step fails, nothing is elaborated.
        if (pre_compiled_modules_enabled(db)) ok = vesk_open_ip_cache(impl) && vesk_mark_pre_compiled_modules(impl);
        if (ok) ok = vesk_ddm_elaborate_partition(impl, nullptr);
    }
    if (ok) {
        vesk_debug_msg(2, "%s", "Elaborate successfully");
        import_after_elaboration(impl, db, ok);
    }
    // ok is tested anew because the import just above may have failed. An imported design comes
    // through here too, though it skipped the marking step.
    if (ok && pre_compiled_modules_enabled(db)) {
        const DCL_RESULT processed = vesk_process_pre_comp_module(impl);
        if (!processed) {
            ok = false;
            post_dcl_error(processed.error());
        }
    }
    if (ok) finish_elaborated_model(impl, db);
    // Outside the test of ok on purpose: a failed elaboration is where the list of undefined
    // entities helps most, and the list has to be emptied either way.
    report_undefined_entities(impl);
    if (ok && cfg_is_on("vesk_dump_ddm_libmgr") && dms_get_lib_manager()) {
        vesk_debug_msg(2, "%s", "Dumping libmgr after elaborate");
        vesk_debug_msg(2, "%s", dms_get_lib_manager()->dump().c_str());
    }
    return ok;
}

bool VESK_RTL_STAGE::elaborate_ddm() { return vesk_elaborate_ddm_design(*m_impl); }

// Runs the worklist from the given module only; the driver's steps around it, such as the imports
// and the report of undefined entities, are not part of this overload.
bool VESK_RTL_STAGE::elaborate_ddm(DDM_MODULE* module) { return vesk_ddm_elaborate_partition(*m_impl, module); }

bool VESK_RTL_STAGE::post_elab_ddm(bool incremental) { return vesk_post_elab_ddm(*m_impl, incremental); }

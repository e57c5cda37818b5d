// The design-check commands: vesk::da_drc_check_design runs the product's
// design-rule-check package on the current design (after the partition
// checks of a synthesized design), with the synthesis report selected for
// its messages; vesk::run_post_syn_design_checks runs the IP placement
// checks of the partition library.
#include <memory>
#include <string>

#include "cfg/cfg.h"
#include "mirv/mirv.h"
#include "partition/vesk_partition_component_mapper.h"
#include "rdb/rdb.h"
#include "stage/vesk_utils.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "tarn/tarn_utils.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "vesk_rtl_stage.h"

namespace {

// The partition checks of a synthesized design, in order, stopping at the
// first that fails.
bool check_synthesized_design(TARN_DESIGN& design) {
    TARN_UTILS::link_partitions_to_boxes(design, false);
    if (!TARN_CHECK_DESIGN::check_inverted_clock_ram(design)) return false;
    if (!TARN_CHECK_DESIGN::check_pr_has_valid_b20k_control(design)) return false;
    TARN_PARTITION* top = design.get_top_partition();
    return top == nullptr || TARN_CHECK_DESIGN::check_no_wire_loop_across_partition(*top, false);
}

// Evaluates one command given as words: outside texts (a report file name)
// stay one word whatever they hold, so they can never become Tcl code.
int eval_words(Tcl_Interp* interp, std::initializer_list<std::string> words) {
    std::vector<Tcl_Obj*> objects;
    for (const std::string& word : words) {
        Tcl_Obj* object = Tcl_NewStringObj(word.c_str(), static_cast<int>(word.size()));
        Tcl_IncrRefCount(object);
        objects.push_back(object);
    }
    const int status = Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), 0);
    for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
    return status;
}

// The design-rule-check script: "load_package drc", then
// "::drc::check_design -rpt_file <file> [-rule_dni_mode]".
int run_drc_script(Tcl_Interp* interp, const std::string& report_file, bool dni_mode) {
    int status = eval_words(interp, {"load_package", "drc"});
    if (status != TCL_OK) return status;
    if (dni_mode) return eval_words(interp, {"::drc::check_design", "-rpt_file", report_file, "-rule_dni_mode"});
    return eval_words(interp, {"::drc::check_design", "-rpt_file", report_file});
}

// The compiler's current hierarchy namespace: the compilation's, else the
// design's flat one, else the project's (which an open project always has).
HDB_NAMESPACE* current_hierarchy_namespace(const VESK_RTL_STAGE& stage) {
    CMP_FACADE* facade = stage.get_compiler_facade();
    if (facade == nullptr) VESK_INTERNAL_ERROR("facade != nullptr");
    if (HDB_NAMESPACE* ns = facade->get_compilation_namespace()) return ns;
    if (HDB_NAMESPACE* ns = facade->get_flat_namespace()) return ns;
    if (HDB_NAMESPACE* ns = facade->get_global_namespace()) return ns;
    VESK_INTERNAL_ERROR("cap_inst != nullptr");
    return nullptr;
}

}  // namespace

int vesk_tcl_da_drc_check_design(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_da_drc_check_design_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    const char* report_file = args.get_one_arg_option(VESK_AUTO_ARGUMENT_RPT_FILE);
    const bool dni_mode = args.get_no_arg_option(VESK_AUTO_ARGUMENT_RULE_DNI_MODE);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    auto mapper = std::make_unique<VESK_PARTITION_COMPONENT_MAPPER>(stage);
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    status = TCL_OK;
    if (design != nullptr && design->get_current_snapshot() == TARN_SNAPSHOT_BASE::SYNTHESIZED &&
        !check_synthesized_design(*design))
        status = TCL_ERROR;

    auto legacy = std::make_unique<VESK_LEGACY_COMPILER_INTERFACE>(current_hierarchy_namespace(*stage), false);
    RDB_REPORT* report = RDB_REPORT::get_report();
    const std::string design_name = design != nullptr ? design->get_name() : std::string();
    report->set_as_exe_report(design_name, RDB_REPORT_TYPE{"1", "none"});
    if (cfg_is_on("orvo2_create_linked_report", true))
        report->set_as_exe_report(design_name, RDB_REPORT_TYPE{"9", "none"});
    // The package's own result (or error) stays in the interpreter; a
    // failed check fails the command.
    if (status == TCL_OK) status = run_drc_script(interp, report_file ? report_file : "", dni_mode);
    report->unset_exe_report();
    legacy.reset();
    mapper.reset();
    return status;
}

int vesk_tcl_run_post_syn_design_checks(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_run_post_syn_design_checks_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    TARN_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    if (top == nullptr) {
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }
    HDB_NAMESPACE* names = top->get_hdb();
    if (cfg_is_on("tarn_enable_ips_in_same_partition_check") &&
        !TARN_DATABASE_UTILS::check_ip_things_are_in_same_partition(names))
        return TCL_ERROR;
    if (cfg_is_on("tarn_disable_ips_in_root_partition_check", true) &&
        !TARN_DATABASE_UTILS::check_ip_things_are_in_root_partition(names))
        return TCL_ERROR;
    return TCL_OK;
}

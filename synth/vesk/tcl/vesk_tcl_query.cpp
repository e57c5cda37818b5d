// The read-only query commands: the analyzed design units (get_entities,
// get_number_of_entities), the size of the design-model hierarchy
// (get_number_of_hier_instances) and the partitions with their names
// (get_rtl_partitions, get_rtl_partition_name). Each runs under the lenient
// guard: without a stage it fails; after a failed flow step it says
// "Current design not found" and still answers.
#include "tcl/vesk_tcl_query.h"

#include <string>
#include <vector>

#include "basex/basex.h"
#include "ddm/ddm.h"
#include "dms/dms.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "rusk/rusk.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "stage/vesk_utils.h"

namespace {

// The options of a call, read after the frame's parsing; the pattern
// options default to ".*".
struct QUERY_CALL {
    ATCL_ARGS args;
    bool help_shown = false;

    // Call this only after the arguments have been parsed into args. An option given as empty text
    // is returned as empty; just a missing one turns into ".*".
    std::string pattern(int option) const {
        const char* value = args.get_one_arg_option(option);
        return value ? value : ".*";
    }
};

// Null when the stage has no facade or the facade returns no namespace. get_entities then answers
// with an empty list, not an error.
HDB_NAMESPACE* facade_namespace(const VESK_RTL_STAGE& stage) {
    CMP_FACADE* facade = stage.get_compiler_facade();
    return facade ? facade->get_flat_namespace() : nullptr;
}

// The result is set as decimal text, so the -1 of get_number_of_hier_instances reads "-1" in the
// script.
void set_int_result(Tcl_Interp* interp, long long count) {
    const std::string text = std::to_string(static_cast<int32_t>(count));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

// Tcl allows appending only to an unshared list. The callers meet this by passing a list they have
// just created and setting it as the result after the last append.
void append_text(Tcl_Interp* interp, Tcl_Obj* list, const std::string& text) {
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

// The name by which a partition is listed: "|" for the top, else the
// short hierarchy path of its instance name without the leading bar.
std::string display_name(const TARN_PARTITION& partition) {
    // The top is settled before the instance name is looked at, so it is listed as "|" whatever
    // its own name is. A partition without an instance name falls back to its partition name.
    if (partition.is_top()) return "|";
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    return iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR) : partition.get_name();
}

// DISSOLVED partitions, automatic PCC partitions and excluded ones are left out in every case;
// MAPPED ones only when the caller asks for it.
bool is_listed(const VESK_RTL_STAGE& stage, const TARN_PARTITION& partition, bool skip_mapped) {
    const VESK_RTL_STAGE::PARTITION_STATE state = stage.get_partition_state(partition);
    if (state == VESK_RTL_STAGE::PARTITION_STATE::DISSOLVED) return false;
    if (skip_mapped && state == VESK_RTL_STAGE::PARTITION_STATE::MAPPED) return false;
    return !partition.is_pcc_auto_partition() && !partition.is_excluded();
}

// The partition of a name: a partition of that name, else the partition
// whose listed name (as get_rtl_partitions gives it) is the text.
TARN_PARTITION* partition_named(TARN_DESIGN& design, const std::string& name) {
    // The stored name has priority: if one partition is stored under a name that is also another's
    // listed name, the stored one is found. "|" thus reaches the top unless a partition is really
    // named so.
    if (TARN_PARTITION* p = design.get_partition(name)) return p;
    for (TARN_PARTITION* p : design.partitions())
        if (display_name(*p) == name) return p;
    return nullptr;
}

}  // namespace

// Lists the analyzed units as "library.name", for example "work.top". A unit must match both the
// name and the library pattern; with neither option given, both patterns are ".*".
int vesk_tcl_get_entities(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    QUERY_CALL call;
    int status = vesk_auto_process_get_entities_arguments(&call.args, &call.help_shown, objc, objv);
    if (status != TCL_OK || call.help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    const std::string name_pattern = call.pattern(VESK_AUTO_ARGUMENT_NAME);
    const std::string library_pattern = call.pattern(VESK_AUTO_ARGUMENT_LIBRARY);
    // Both spellings of each pattern are built once, before the loop, because the choice between
    // them is made anew for each unit.
    const RUSK_REGEXP name_exact(name_pattern, true), name_any_case(name_pattern, false);
    const RUSK_REGEXP library_exact(library_pattern, true), library_any_case(library_pattern, false);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    if (HDB_NAMESPACE* ns = facade_namespace(*stage)) {
        for (auto it = ns->begin_entity(); it != ns->end_entity(); ++it) {
            const HDB_ENTITY& unit = **it;
            // The unit itself decides how case is treated. The pattern "TOP" finds a unit "top"
            // when that unit is not case sensitive, but not when it is; the library pattern
            // follows the same choice.
            const bool exact = unit.is_case_sensitive();
            const RUSK_REGEXP& by_name = exact ? name_exact : name_any_case;
            const RUSK_REGEXP& by_library = exact ? library_exact : library_any_case;
            if (by_name.match_exists(unit.get_name()) && by_library.match_exists(unit.get_library()))
                append_text(interp, list, unit.get_library() + "." + unit.get_name());
        }
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int vesk_tcl_get_number_of_entities(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    QUERY_CALL call;
    int status = vesk_auto_process_get_number_of_entities_arguments(&call.args, &call.help_shown, objc, objv);
    if (status != TCL_OK || call.help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    // The design-model flow counts the units of its database; otherwise
    // those of the facade's namespace.
    HDB_NAMESPACE* ns = BASEX_DDM_WRAPPER::is_ddm_flow() ? nullptr : facade_namespace(*stage);
    // The namespace is null both in the design-model flow and when there is no facade, so
    // get_all_entities has to be callable with null.
    set_int_result(interp, static_cast<long long>(BASEX_DDM_WRAPPER::get_all_entities(ns, true).size()));
    return TCL_OK;
}

int vesk_tcl_get_number_of_hier_instances(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    QUERY_CALL call;
    int status = vesk_auto_process_get_number_of_hier_instances_arguments(&call.args, &call.help_shown, objc, objv);
    if (status != TCL_OK || call.help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    // Outside the design-model flow there is no such hierarchy to count. The script gets -1 with a
    // successful status, which keeps this case apart from a real count of 0.
    if (!BASEX_DDM_WRAPPER::is_ddm_flow()) {
        set_int_result(interp, -1);
        return TCL_OK;
    }
    DDM_DB* db = stage->get_dms_design().get_ddm_db();
    // In the design-model flow a missing database is a failure, unlike the -1 above, and no
    // message is added here.
    if (db == nullptr) return TCL_ERROR;
    set_int_result(interp, static_cast<long long>(db->iter_hier_tree().size()));
    return TCL_OK;
}

// Lists the partitions at and below the stage's root instance under their listed names, which
// get_rtl_partition_name accepts as its -name.
int vesk_tcl_get_rtl_partitions(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    QUERY_CALL call;
    int status = vesk_auto_process_get_rtl_partitions_arguments(&call.args, &call.help_shown, objc, objv);
    if (status != TCL_OK || call.help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    const RUSK_REGEXP pattern(call.pattern(VESK_AUTO_ARGUMENT_NAME), true);
    const bool skip_mapped = call.args.get_no_arg_option(VESK_AUTO_ARGUMENT_SKIP_MAPPED);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    TARN_DESIGN* design = stage->get_current_design();
    // The walk starts at the partition of the root instance name, not at the design's first one.
    // If the design or that partition is missing, the script gets an empty list and a successful
    // status.
    TARN_PARTITION* start = design ? design->get_partition_by_iname(stage->get_root_iname()) : nullptr;
    // The notice concerns the names built by display_name, which lack the leading bar. It is given
    // before the walk, so it appears even if the list turns out empty, and is skipped once it has
    // been given.
    if (!vesk_hack_warning_given())
        vesk_report_hack_warning(__FILE__, __LINE__, "torvane", 0,
                                 "get_short_hpath() should include leading |");
    if (start != nullptr) {
        for (TARN_PARTITION* p : start->sub_tree()) {
            const std::string name = display_name(*p);
            // The pattern is tried on the listed name, not on the stored partition name: a
            // partition below the top is matched without a leading bar, the top as "|".
            if (is_listed(*stage, *p, skip_mapped) && pattern.match_exists(name)) append_text(interp, list, name);
        }
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// Translates a name into the stored partition name. It accepts the stored name itself or the form
// that get_rtl_partitions lists.
int vesk_tcl_get_rtl_partition_name(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    QUERY_CALL call;
    int status = vesk_auto_process_get_rtl_partition_name_arguments(&call.args, &call.help_shown, objc, objv);
    if (status != TCL_OK || call.help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    // Here a missing -name is an error and gets no ".*" default, since the command looks for one
    // partition and compares the text literally.
    const char* name = call.args.get_one_arg_option(VESK_AUTO_ARGUMENT_NAME);
    if (name == nullptr) {
        atcl_error_msg_impl(interp, "%s", "ERROR: get_rtl_partition_name needs the option -name");
        return TCL_ERROR;
    }
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* partition = design ? partition_named(*design, name) : nullptr;
    if (partition == nullptr) {
        atcl_error_msg_impl(interp, "ERROR: No partition named \"%s\" in the current design", name);
        return TCL_ERROR;
    }
    // The stored name is returned even if the listed one was given, so "|" yields the top
    // partition's own name. Tcl_NewStringObj copies the text, so the result does not depend on the
    // partition's lifetime.
    const std::string& result = partition->get_name();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.c_str(), static_cast<int>(result.size())));
    return TCL_OK;
}

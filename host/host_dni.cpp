#include "host_dni.h"

#include <memory>

#include "acf/acf.h"
#include "basex/basex.h"
#include "dcl/dcl.h"
#include "ddm/ddm.h"
#include "dms/dms.h"
#include "gtn/gtn_asgn.h"
#include "hdb/hdb.h"
#include "hdl/ddm_verilog_writer.h"
#include "mirv/mirv.h"
#include "vesk_rtl_stage.h"

namespace {

// The design's model: made by the host, as the outside flow makes it, and
// kept until the process ends (the stage holds a handle to it).
std::unique_ptr<DDM_DB>& host_dni_model() {
    static auto* model = new std::unique_ptr<DDM_DB>();
    return *model;
}

VESK_RTL_STAGE* host_dni_stage() { return VESK_RTL_STAGE::get_current_rtl_stage(false, false, false); }

int host_dni_result(Tcl_Interp* interp, bool ok, const char* step) {
    if (ok) return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj((std::string(step) + " failed; see the messages above").c_str(), -1));
    return TCL_ERROR;
}

int host_dni_elaborate_ddm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    return host_dni_result(interp, stage && stage->elaborate_ddm(), "the design-model elaboration");
}

int host_dni_post_elab_ddm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    return host_dni_result(interp, stage && stage->post_elab_ddm(false), "the post-elaboration of the design model");
}

// Technology mapping on the model, as the outside flow runs it before the
// model-to-gate conversion. A model holding what the mapper does not take
// stays unmapped (the stage warns) and the road goes on with it.
int host_dni_prima_techmap(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    if (!stage) return host_dni_result(interp, false, "the technology mapping of the design model");
    stage->prima_techmap();
    return TCL_OK;
}

int host_dni_write_ddm_verilog(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "FILE");
        return TCL_ERROR;
    }
    const std::string file = Tcl_GetString(objv[1]);
    std::string error;
    if (!host_dni_model() || !ddm_write_verilog_file(*host_dni_model(), file, &error)) {
        if (!host_dni_model()) error = "there is no design model";
        Tcl_SetObjResult(interp, Tcl_NewStringObj(("cannot write \"" + file + "\": " + error).c_str(), -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

}  // namespace

void host_dni_enter_mode() { DCL_ENV::set_dni_mode(true); }

int host_dni_open_design(Tcl_Interp* interp, const std::string& ddm_verilog) {
    VESK_RTL_STAGE* stage = host_dni_stage();
    if (!stage) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("no synthesis stage for the design-model road", -1));
        return TCL_ERROR;
    }
    host_dni_model() = std::make_unique<DDM_DB>("design");
    DDM_DB* db = host_dni_model().get();
    // The outside flow hands over the project's top-level entity through
    // the model's assignment cache.
    HDB_NAMESPACE* global = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    if (HDB_OPTION* top = HDB_OPTION::get_global_option(global, ACF_VARIABLE_TYPE_ROOT))
        GTN_ASGN_MANAGER::get().get_asgn_cache(db)->add_assignment(ACF_VARIABLE_TYPE_ROOT, "",
                                                                   GTN_ASGN_CACHE::ASGN_INFO(top->get_value_str()));
    stage->set_dms_design(DMS_DESIGN_HANDLE(db));
    // ... and the project's source files through the model, where the
    // analysis of this mode finds them.
    for (const auto& file : global->source_files())
        BASEX_DDM_WRAPPER::create_and_add_source_file(nullptr, file->get_filename(), hdb_type_to_fio_type(file->get_type()),
                                                      "", file->get_argument_value(BASEX_ARGUMENT_LIBRARY), "",
                                                      file->get_flags());
    Tcl_CreateObjCommand(interp, "elaborate_ddm", host_dni_elaborate_ddm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "post_elab_ddm", host_dni_post_elab_ddm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "prima_techmap", host_dni_prima_techmap, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "write_ddm_verilog", host_dni_write_ddm_verilog, nullptr, nullptr);
    Tcl_SetVar2Ex(interp, "::torvane_syn_ddm_verilog", nullptr, Tcl_NewStringObj(ddm_verilog.c_str(), -1),
                  TCL_GLOBAL_ONLY);
    return TCL_OK;
}

std::string host_dni_flow_script(const std::string& step_procedure, bool write_model) {
    std::string script = step_procedure;
    script += "    step analyze_files\n    step elaborate_ddm\n    step post_elab_ddm\n    step prima_techmap\n";
    // The file name is data: it reaches the command through a variable.
    if (write_model) script += "    step write_ddm_verilog $::torvane_syn_ddm_verilog\n";
    script +=
        "    puts \"torvane_syn: the design model is elaborated and post-processed; the sweep and the model-to-gate "
        "conversion are not yet on this road, so the flow "
        "stops after post_elab_ddm and prima_techmap\"\n}\n";
    return script;
}

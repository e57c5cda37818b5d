/*
 * Adds the Tcl command vanu_periphery, which hands the current design's top partition and the lomb
 * service to SYNTH::SASIC::vanu_write_periphery and turns a failure into a Tcl error.
 */
#include "host_periphery_tool.h"

#include <string>

#include "sasic/sasic.h"
#include "tarn/tarn.h"

namespace {

int host_vanu_periphery(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: vanu_periphery", -1));
        return TCL_ERROR;
    }
    TARN_ROOT& root = TARN_ROOT::get();
    TARN_PARTITION* top = root.get_design() ? root.get_design()->get_top_partition() : nullptr;
    // Stays the message when top is null, because && then skips the call that could replace it.
    std::string error = "there is no current design";
    if (top != nullptr && SYNTH::SASIC::vanu_write_periphery(*top, root.get_lomb_service(), &error)) return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(("vanu_periphery: " + error).c_str(), -1));
    return TCL_ERROR;
}

}  // namespace

void host_register_periphery_tool(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "vanu_periphery", host_vanu_periphery, nullptr, nullptr);
}

#include "rdb/rdb_tcl_shell.h"

#include <string>

#include "rdb/rdb.h"

namespace {

// The loaded report, per interpreter (kept as the interpreter's data).
struct RDB_TCL_LOADED_REPORT {
    RDB_REPORT* report = nullptr;
};
constexpr const char* LOADED_REPORT_KEY = "rdb_tcl_loaded_report";

void delete_loaded_report(ClientData data, Tcl_Interp*) { delete static_cast<RDB_TCL_LOADED_REPORT*>(data); }

RDB_TCL_LOADED_REPORT& loaded_report(Tcl_Interp* interp) {
    void* data = Tcl_GetAssocData(interp, LOADED_REPORT_KEY, nullptr);
    if (data == nullptr) {
        data = new RDB_TCL_LOADED_REPORT;
        Tcl_SetAssocData(interp, LOADED_REPORT_KEY, delete_loaded_report, data);
    }
    return *static_cast<RDB_TCL_LOADED_REPORT*>(data);
}

void set_result(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

void append_panel_names(Tcl_Interp* interp, const RDB_FOLDER_OBJECT& folder, Tcl_Obj* list) {
    for (const auto& object : folder.objects()) {
        if (object->get_kind() == RDB_OBJECT::KIND_FOLDER) {
            append_panel_names(interp, static_cast<const RDB_FOLDER_OBJECT&>(*object), list);
            continue;
        }
        const std::string path = object->get_path();
        Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(path.c_str(), static_cast<int>(path.size())));
    }
}

int load_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    loaded_report(interp).report = RDB_REPORT::get_report();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int unload_report(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    loaded_report(interp).report = nullptr;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int get_report_panel_names(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    RDB_REPORT* report = loaded_report(interp).report;
    if (report == nullptr) {
        set_result(interp, "ERROR: No report is loaded: run load_report first");
        return TCL_ERROR;
    }
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    append_panel_names(interp, *report->get_main_folder(), list);
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

void create_report_commands(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "load_report", load_report, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "unload_report", unload_report, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "get_report_panel_names", get_report_panel_names, nullptr, nullptr);
}

int load_package(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "package");
        return TCL_ERROR;
    }
    const std::string name = Tcl_GetString(objv[1]);
    if (name != "report") {
        set_result(interp, "ERROR: Unknown package \"" + name + "\": the packages of this shell are: report");
        return TCL_ERROR;
    }
    create_report_commands(interp);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void rdb_tcl_register_shell_commands(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "load_package", load_package, nullptr, nullptr);
}

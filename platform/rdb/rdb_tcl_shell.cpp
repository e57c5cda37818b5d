/*
 * Gives a Tcl interpreter commands that pick a report and list its tables.
 * rdb_tcl_register_shell_commands creates load_package, which looks a name up in a process-wide
 * map and runs its creator; for "report" that creates the other three commands. load_report then
 * chooses a folder, get_report_panel_names walks it, and unload_report drops it. The choice is
 * kept per interpreter, so two interpreters can have different reports loaded.
 */
#include "rdb/rdb_tcl_shell.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "rdb/rdb.h"
#include "rdb/rdb_store.h"

namespace {

// The loaded report, per interpreter (kept as the interpreter's data): the
// process's own report, or the project's stored one read from disk.
struct RDB_TCL_LOADED_REPORT {
    // Null while nothing is loaded. Otherwise it points either to the process's main folder, which
    // is not owned here, or into stored, so resetting stored requires changing this pointer too.
    const RDB_FOLDER_OBJECT* folder = nullptr;
    std::unique_ptr<RDB_FOLDER_OBJECT> stored;
};
constexpr const char* LOADED_REPORT_KEY = "rdb_tcl_loaded_report";

// Tcl calls this when the interpreter goes away; a stored report is freed with the struct.
void delete_loaded_report(ClientData data, Tcl_Interp*) { delete static_cast<RDB_TCL_LOADED_REPORT*>(data); }

// Creates the record at the first request, so callers need no null check and a command may run
// before load_report.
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

// Goes depth first and lists tables only: a folder adds no entry of its own, and an empty one
// leaves no trace.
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
    RDB_TCL_LOADED_REPORT& loaded = loaded_report(interp);
    loaded.stored.reset();
    // Replaces the pointer straight after the reset, since it may have pointed into the stored
    // report just freed.
    loaded.folder = RDB_REPORT::get_report()->get_main_folder();
    // A session that has reported nothing yet reads the report the
    // project's last run stored.
    if (!loaded.folder->objects().empty()) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    const std::string path = rdb_get_stored_report_path();
    std::error_code ec;
    // The error_code form makes a failed lookup count as "not there" instead of throwing through
    // Tcl. No path or no file is a success: the empty process report stays loaded.
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto stored = std::make_unique<RDB_FOLDER_OBJECT>("");
    std::string error;
    // A file that did not open fails the first test and leaves error empty, hence the fallback
    // text below. An empty file opens but fails in the parser, which fills error.
    if (!in || !rdb_read_stored_report(text.str(), *stored, &error)) {
        set_result(interp, "ERROR: Cannot load the project's report \"" + path + "\": " +
                               (error.empty() ? std::string("cannot read it") : error));
        return TCL_ERROR;
    }
    loaded.stored = std::move(stored);
    // Taken from loaded.stored because the local pointer is null after the move.
    loaded.folder = loaded.stored.get();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int unload_report(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    loaded_report(interp).folder = nullptr;
    loaded_report(interp).stored.reset();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int get_report_panel_names(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    const RDB_FOLDER_OBJECT* report = loaded_report(interp).folder;
    // Null means not loaded and is an error; a loaded report without tables gives an empty list.
    if (report == nullptr) {
        set_result(interp, "ERROR: No report is loaded: run load_report first");
        return TCL_ERROR;
    }
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    append_panel_names(interp, *report, list);
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

void create_report_commands(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "load_report", load_report, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "unload_report", unload_report, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "get_report_panel_names", get_report_panel_names, nullptr, nullptr);
}

// The packages load_package knows, "report" first.
std::map<std::string, RDB_TCL_PACKAGE_CREATOR>& packages() {
    static std::map<std::string, RDB_TCL_PACKAGE_CREATOR> known{{"report", create_report_commands}};
    return known;
}

int load_package(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "package");
        return TCL_ERROR;
    }
    const std::string name = Tcl_GetString(objv[1]);
    auto found = packages().find(name);
    if (found == packages().end()) {
        std::string names;
        // The map runs in name order, so with "abc" added the list reads "abc, report".
        for (const auto& [known, create] : packages()) names += (names.empty() ? "" : ", ") + known;
        set_result(interp, "ERROR: Unknown package \"" + name + "\": the packages of this shell are: " + names);
        return TCL_ERROR;
    }
    // Runs at each load. Tcl replaces commands of the same name, and a loaded report survives
    // because it is kept apart from the commands.
    found->second(interp);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void rdb_tcl_register_shell_commands(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "load_package", load_package, nullptr, nullptr);
}

// A name already known gets the new creator, "report" included.
void rdb_tcl_add_package(const char* name, RDB_TCL_PACKAGE_CREATOR create) { packages()[name] = create; }

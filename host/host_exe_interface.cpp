#include "host_exe_interface.h"

#include <string>

#include "hdl/hdl_yosys_session.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "nmgr/nmgr.h"
#include "rdb/rdb.h"
#include "tarn/tarn.h"
#include "vesk_exe_interface.h"
#include "vesk_reporter.h"

namespace {

// The report of the running compilation, written where the report commands ask.
class HOST_REPORT_MANAGER : public VESK_REPORT_MANAGER {
public:
    RDB_REPORT* get_report() override { return RDB_REPORT::get_report(); }
    void reserved_operation_2() override {}
    void table_created(RDB_TABLE_OBJECT*) override {}
    // The text form always, with the forms asked for, all replaced together.
    bool write_report(bool lomb, bool ascii, bool xml, bool) override {
        if (MIRV_FRAMEWORK::get_mirv_instance()->get_project_dir().empty()) return false;
        unsigned forms = 0;
        if (ascii) forms |= MIRV_REPORT_HTML | MIRV_REPORT_CSV;
        if (xml || lomb) forms |= MIRV_REPORT_XML;
        std::string error;
        if (mirv_write_compilation_report(&error, forms)) return true;
        MSG_E message;
        message.fill("%1!s!/EMIRV_REPORT_FILE_NOT_WRITTEN", error);
        message.post();
        return false;
    }
    void set_report_mode(int mode) override { m_mode = mode; }

private:
    int m_mode = 0;
};

// The compilation is the open project's: its facade comes from the compiler
// framework; the chip is ready once the project names a known family.
class HOST_EXE_INTERFACE : public VESK_EXE_INTERFACE {
public:
    CMP_FACADE* get_compiler_facade() override { return MIRV_FRAMEWORK::get_mirv_instance()->get_facade(); }
    CMP_FACADE* get_fallback_compiler_facade() override { return get_compiler_facade(); }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return &m_chip; }
    CDB_CHIP_DB_ENTRY* initialize_chip() override {
        if (TARN_ROOT::get().get_open_project_name().empty()) return nullptr;
        return get_compiler_facade()->get_device_family() == DEV_FAMILY_GENERIC ? nullptr : &m_chip;
    }
    void stage_teardown_begin() override {}
    void chip_model_ready(bool) override {}
    void stage_teardown_end() override {}
    VESK_REPORT_MANAGER* get_report_manager() override { return &m_report_manager; }
    void reserved_slot_9() override {}
    void reserved_slot_10() override {}

private:
    CDB_CHIP_DB_ENTRY m_chip;
    HOST_REPORT_MANAGER m_report_manager;
};

HOST_EXE_INTERFACE s_exe_interface;
bool s_front_end_ahead = true;  // project_open starts yosys ahead

int host_project_open(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "DIR");
        return TCL_ERROR;
    }
    // Analysis nearly always follows: yosys starts up while the project opens.
    if (s_front_end_ahead && hdl_yosys_session_enabled()) hdl_yosys_session_prestart();
    std::string error;
    if (!mirv_open_project(Tcl_GetString(objv[1]), &error)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(("ERROR: " + error).c_str(), -1));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(TARN_ROOT::get().get_open_project_name().c_str(), -1));
    return TCL_OK;
}

}  // namespace

void host_open_projects_without_front_end() { s_front_end_ahead = false; }

int host_install_exe_interface(Tcl_Interp* interp) {
    SYNTH::VESK::vesk_set_exe_interface(&s_exe_interface);
    Tcl_CreateObjCommand(interp, "project_open", host_project_open, nullptr, nullptr);
    return TCL_OK;
}

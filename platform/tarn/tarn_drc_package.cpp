// The design-rule-check package of the product's Tcl shell ("load_package
// drc"): ::drc::check_design -rpt_file FILE [-rule_dni_mode] runs the design
// rules of the partition library on the current design and writes what each
// rule found into FILE (no file for an empty name). It fails when a rule
// fails, when there is no design or when the report cannot be written.
#include <fstream>
#include <string>
#include <vector>

#include "rdb/rdb_tcl_shell.h"
#include "tarn/tarn_checks.h"

namespace {

struct DRC_RULE {
    const char* name;
    bool (*check)(TARN_DESIGN& design);
};

bool wire_loops(TARN_DESIGN& design) {
    TARN_PARTITION* top = design.get_top_partition();
    return top == nullptr || TARN_CHECK_DESIGN::check_no_wire_loop_across_partition(*top, false);
}

constexpr DRC_RULE drc_rules[] = {
    {"RAM clocked by an inverted clock", TARN_CHECK_DESIGN::check_inverted_clock_ram},
    {"b20k control of reconfigurable partitions", TARN_CHECK_DESIGN::check_pr_has_valid_b20k_control},
    {"Wire loop across partitions", wire_loops},
};

void set_result(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

int check_design(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string report_file;
    bool dni_mode = false;
    for (int i = 1; i < objc; ++i) {
        const std::string option = Tcl_GetString(objv[i]);
        if (option == "-rule_dni_mode") {
            dni_mode = true;
        } else if (option == "-rpt_file" && i + 1 < objc) {
            report_file = Tcl_GetString(objv[++i]);
        } else {
            Tcl_WrongNumArgs(interp, 1, objv, "?-rpt_file file? ?-rule_dni_mode?");
            return TCL_ERROR;
        }
    }
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (design == nullptr) {
        set_result(interp, "ERROR: No design is open to check");
        return TCL_ERROR;
    }
    std::string text = "Design Rule Check\nDesign: " + design->get_name() + "\nMode: " + (dni_mode ? "dni" : "rtl") +
                       "\n";
    int failed = 0;
    for (const DRC_RULE& rule : drc_rules) {
        const bool passed = rule.check(*design);
        failed += passed ? 0 : 1;
        text += std::string(rule.name) + ": " + (passed ? "passed" : "FAILED") + "\n";
    }
    if (!report_file.empty()) {
        std::ofstream out(report_file, std::ios::out | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            set_result(interp, "ERROR: Can't write the design rule check report \"" + report_file + "\"");
            return TCL_ERROR;
        }
    }
    if (failed > 0) {
        set_result(interp, "ERROR: " + std::to_string(failed) + " design rule" + (failed == 1 ? "" : "s") +
                               " failed");
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

void create_drc_commands(Tcl_Interp* interp) {
    if (Tcl_FindNamespace(interp, "::drc", nullptr, 0) == nullptr) Tcl_CreateNamespace(interp, "::drc", nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::drc::check_design", check_design, nullptr, nullptr);
}

[[maybe_unused]] const bool drc_package_known = (rdb_tcl_add_package("drc", create_drc_commands), true);

}  // namespace

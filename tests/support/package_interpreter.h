// A Tcl interpreter with the synthesis package loaded, for tests that drive
// the package's commands: what the commands print is kept, and run() gives
// a command's status with its printed and returned texts together.
#pragma once

#include <string>

#include <tcl.h>

#include "atcl/atcl.h"
#include "vesk_interactive_synthesis.h"

struct VESK_TEST_INTERPRETER {
    Tcl_Interp* interp = nullptr;
    std::string printed;  // what the commands printed since the last run()
    std::string text;     // printed and returned text of the last run()

    // Creates the interpreter and loads the package: the package's status.
    int start() {
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        atcl_set_output([this](bool, const std::string& t) { printed += t; });
        return Interactive_synthesis_Init(interp);
    }
    int run(const std::string& command) {
        printed.clear();
        int status = Tcl_Eval(interp, command.c_str());
        text = printed + Tcl_GetStringResult(interp);
        return status;
    }
    void stop() {
        if (!interp) return;
        atcl_set_output(nullptr);
        atcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(interp);
        interp = nullptr;
    }
    ~VESK_TEST_INTERPRETER() { stop(); }
};

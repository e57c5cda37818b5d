// Declares the static Tcl package "Interactive_synthesis" when the library is
// loaded, so that `load {} Interactive_synthesis` in any interpreter of the
// process registers the package's commands. When the binding library loads
// packages itself it takes care of that instead.
//
// Only the GUI build removes the commands again when the library is
// unloaded; otherwise they are left to Tcl's own unload
// (Interactive_synthesis_Unload).
#include "atcl/atcl.h"
#include "gen/gen.h"
#include "vesk_interactive_synthesis.h"

namespace {

struct VESK_TCL_STATIC_PACKAGE {
    VESK_TCL_STATIC_PACKAGE() {
        if (!atcl_is_dynamically_loading())
            Tcl_StaticPackage(nullptr, VESK_TCL_STATIC_PACKAGE_NAME, Interactive_synthesis_Init, nullptr);
    }
    ~VESK_TCL_STATIC_PACKAGE() {
        if (gen_get_is_qt())
            vesk_interactive_synthesis_unregister_tcl();
    }
};

const VESK_TCL_STATIC_PACKAGE vesk_tcl_static_package;

}  // namespace

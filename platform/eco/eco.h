// Debug ECO library: engineering changes of debug instrumentation that a
// recompile can apply. No family of this platform uses the ECO flow, and
// without one no change can be recompiled; can_recompile says why.
#pragma once

#include <string>

class ICE_ECO_HELPER {
public:
    static bool family_uses_eco_flow();
    // Whether the design change can be recompiled; reason gets the changes
    // that cannot (';'-separated: one description, or five fields per change).
    static bool can_recompile(std::string* reason);
};

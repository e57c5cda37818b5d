/*
 * Answers no to both ECO questions; reason may be null.
 */
#include "eco/eco.h"

bool ICE_ECO_HELPER::family_uses_eco_flow() { return false; }

bool ICE_ECO_HELPER::can_recompile(std::string* reason) {
    if (reason) *reason = "no debug ECO flow on this platform";
    return false;
}

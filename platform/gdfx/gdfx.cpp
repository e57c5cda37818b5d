/*
 * Posts an unsupported-kind error for schematic input and reports failure.
 */
#include "gdfx/gdfx.h"

#include "tdfx/tdfx.h"

bool GDFX_ANALYZER::analyze(BASEX_ANALYZE_INFO& info) {
    tdfx_post_unsupported(info, "EGDFX_UNSUPPORTED_FILE_KIND", "block and graphic schematic files");
    return false;
}

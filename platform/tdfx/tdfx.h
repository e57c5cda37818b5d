// Text design file analyzer library. There is no TRELL parser on this
// platform: analyze posts an error at the file saying that the file kind is
// not supported and fails, and the stage's handling of a failed analysis
// follows.
#pragma once

#include "basex/basex.h"

class TDFX_ANALYZER {
public:
    TDFX_ANALYZER() = default;
    ~TDFX_ANALYZER() = default;
    bool analyze(BASEX_ANALYZE_INFO& info);
};

// Posts "<kind> files are not supported" at the request's file (shared with
// the graphic design file analyzer).
void tdfx_post_unsupported(const BASEX_ANALYZE_INFO& info, const char* id, const char* kind_text);

// Graphic design file analyzer library (block and graphic schematics).
// There is no schematic parser on this platform: analyze posts an error at
// the file saying that the file kind is not supported and fails.
#pragma once

#include "basex/basex.h"

class GDFX_ANALYZER {
public:
    GDFX_ANALYZER() = default;
    ~GDFX_ANALYZER() = default;
    bool analyze(BASEX_ANALYZE_INFO& info);
};

/*
 * Rejects text design files by posting an error through a helper whose caller supplies the message
 * id and kind text.
 */
#include "tdfx/tdfx.h"

#include "msg/msg.h"

void tdfx_post_unsupported(const BASEX_ANALYZE_INFO& info, const char* id, const char* kind_text) {
    std::string file = info.file ? info.file->get_unmodified_filename() : std::string("<no file>");
    auto* m = new MSG_E;
    // The id follows the slash in the format text; file fills %1 and kind_text fills %2.
    m->fill_args((std::string("Can't analyze file %1!s!: %2!s! are not supported/") + id).c_str(),
                 {MSG_BASE::to_arg(file), MSG_BASE::to_arg(kind_text)});
    if (info.file) msg_post_at(m, info.file->get_filename(), 0);
    else msg_post(m);
}

bool TDFX_ANALYZER::analyze(BASEX_ANALYZE_INFO& info) {
    tdfx_post_unsupported(info, "ETDFX_UNSUPPORTED_FILE_KIND", "TRELL text design files");
    return false;
}

// Formal-verification hand-off files of the top partition.
//
// This build has no formal verification hints library and no Verilog dump
// library to write them with, so no files are written; the call says so on
// the debug channel rather than pretending to have written them.
#include "tarn/tarn.h"
#include "elab/vesk_elab_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

void vesk_write_post_elab_fv_files(VESK_RTL_STAGE::IMPL& /*impl*/, TARN_PARTITION& root, int kind) {
    VESK_ASSERT(root.is_top());
    vesk_debug_msg(2, "Formal-verification files (kind %d) are not written: no formal verification hints library",
                   kind);
}

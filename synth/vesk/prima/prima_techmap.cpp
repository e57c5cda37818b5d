// The mapper's driver: statistics and dumps around the Expand and Atomify
// passes, with the optional Wendrop self-test before and after.
#include <iostream>

#include "cfg/cfg.h"
#include "dms/dms.h"
#include "gen/gen.h"
#include "ndump/ndump.h"
#include "prima/prima.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

// Runs the two mapping passes over a design's database, Expand first and Atomify on what Expand
// leaves, with size messages and netlist dumps around them. The stage's entry point gets the
// database from the design handle, looks for instances the mapper does not take, and lets
// prima_techmap_db change the database only if there are none. Where the option is on, the Wendrop
// bench runs on the same top module before and after, so its two tables can be compared.
void wendrop_banner(const char* middle) {
    std::cout << "=======================================" << std::endl
              << middle << std::endl
              << "========================================" << std::endl;
}

void post_size(const char* format, const DDM_DB& db) {
    int size = static_cast<int>(prima_leaf_instances(db).size());
    vesk_debug_msg(2, "%s", vesk_safe_sprintf(format, size).c_str());
}

}  // namespace

void prima_techmap_db(DDM_DB& db) {
    DDM_MODULE* top = db.get_top_module();
    // Read once per process: later changes of the option have no effect.
    static const bool wendrop = cfg_is_on("vesk_prism_on_wendrop", false);
    if (wendrop) {
        wendrop_banner("simulating Wendrop for Fun and Profit! (Before PRIMA)");
        prima_run_wendrop(db, top);
    }
    nlutil_dump_stats(&db, -1, "before_prima");
    dump_ddm_netlist(top, "before_prima", false);
    post_size("Netlist size before PRIMA Techmap: %d", db);

    DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
    // Both passes share this context, which points at the local adapter, so the adapter must
    // outlive them.
    PRIMA_MODEL_CONTEXT context{&adapter, PRIMA_SETTINGS{PRIMA_DEVICE_FAMILY, 0, 6}, nullptr};
    prima_expand_pass(context, prima_leaf_instances(db));
    dump_ddm_netlist(top, "after_prima_expand", false);
    post_size("Netlist size after PRIMA Expand: %d", db);

    // The leaves are collected again because Expand may have replaced instances in the first list.
    prima_atomify_pass(context, prima_leaf_instances(db));
    post_size("Netlist size after PRIMA Techmap: %d", db);
    nlutil_dump_stats(&db, -1, "after_prima");
    dump_ddm_netlist(top, "after_prima_atomify", false);
    if (wendrop) {
        wendrop_banner("simulting Wendrop for Fun and Profit! (After PRIMA)");
        prima_run_wendrop(db, top);
    }
}

bool VESK_RTL_STAGE::prima_techmap() {
    GEN_PROFILE_BINS profile;
    profile.open_with_tag("VESK", "prima_techmap", "PRIMA Techmap", 0x7FFFFFFF);
    vesk_debug_msg(2, "%s", "PRIMA Tech-map with full DDM flow");
    DMS_DESIGN_HANDLE design = m_impl->get_dms_design();
    VESK_ASSERT(!design.expired());
    DDM_DB* db = design.get_ddm_db();
    VESK_ASSERT(db);
    // A model from outside that holds what the mapper does not take is not
    // a broken invariant: say so and leave the model as it is.
    if (auto [where, what] = prima_find_unsupported_instance(*db); !where.empty()) {
        vesk_post(VESK_MSG::WVESK_PRIMA_MODEL_NOT_MAPPED(where, what));
        return false;
    }
    prima_techmap_db(*db);
    return true;
}

// The netlist constraints of every partition's gate netlist, processed when
// a partitioned design is post-processed and saved, and for outside callers.
#include <string>

#include "presyn/vesk_cdb_constraints.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_constraints.h"
#include "sutil/sutil_flow_support.h"
#include "tarn/tarn.h"

void vesk_process_cdb_constraints(TARN_DESIGN& design) {
    for (TARN_PARTITION* partition : design.partitions()) {
        auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition->get_state().find("sgate_netlist"));
        CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
        if (!hierarchy) continue;
        VESK_LEGACY_COMPILER_INTERFACE legacy(hierarchy->get_namespace(), false);
        sutil_process_cdb_constraints(hierarchy->get_netlist());
    }
    if (!sutil_is_dump_constraints_ini_on()) return;
    std::string error;
    if (!sutil_dump_constraints_to_file("sgates", false, &error))
        vesk_debug_msg(2, "Unable to dump the netlist constraints: %s", error.c_str());
}

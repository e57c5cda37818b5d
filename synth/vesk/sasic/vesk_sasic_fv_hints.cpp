// After elaboration in the structured-ASIC flow, every component of the
// elaborated partitions goes to the formal-verification hint manager, which
// writes the hints later.
#include "lomb/lomb.h"
#include "partition/vesk_partition_internal.h"
#include "sasic/vesk_sasic.h"
#include "sfv/sfv_tamsel.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

void vesk_collect_sasic_post_elab_fv_hints(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    if (!vesk_is_formal_verification_zek_on(impl)) return;
    for (TARN_PARTITION* p : partition.sub_tree()) {
        LOMB_MODEL* stored = p->get_state().find("sgate_netlist");
        if (stored == nullptr) continue;
        CDB_SGATE_HIERARCHY* hierarchy = vesk_sasic_checked_hierarchy(stored);
        VESK_LEGACY_COMPILER_INTERFACE scope(hierarchy->get_namespace(), false);
        for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
            if (node == nullptr || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
            SYNTH::SFV::TAMSEL_HINT_MANAGER::get_instance()->add_elab_tamsel_comp(
                static_cast<CDB_SGATE_COMPONENT*>(node), p);
        }
    }
}

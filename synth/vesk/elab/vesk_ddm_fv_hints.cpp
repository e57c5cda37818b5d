// Formal-verification scripts and hints for a design elaborated into the
// design model, written after a stage of the design-interface flow.
#include <algorithm>
#include <cctype>
#include <string>

#include "ddm/ddm.h"
#include "dms/dms.h"
#include "dump/vesk_dump.h"
#include "elab/vesk_ddm_elab.h"
#include "sfv/sfv_files.h"
#include "sfv/sfv_tamsel.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

using SYNTH::SFV::VERIFICATION_STATE;

// Turns a stage name into a verification state, ignoring case, and uses that state to pick which
// scripts and hints to write. The hierarchical split is handled first, then OCP designs, then the
// swept stage, and whatever remains gets the full hint collection. An unrecognised stage name maps
// to NONE, which is no error: it takes the same route as the remaining states. The generator
// returns true on each path, so its result does not show what was written.
VERIFICATION_STATE vesk_dni_verification_state(std::string stage) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (char& c : stage) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (stage == "elaborated") return VERIFICATION_STATE::POST_ELAB;
    if (stage == "elaborated_split") return VERIFICATION_STATE::POST_ELAB_HIER;
    if (stage == "synthesized") return VERIFICATION_STATE::SYNTHESIZED;
    if (stage == "instrumented") return VERIFICATION_STATE::INSTRUMENTED;
    if (stage == "swept") return VERIFICATION_STATE::SWEPT;
    return VERIFICATION_STATE::NONE;
}

bool VESK_RTL_STAGE::generate_dni_zek_hints(DMS_DESIGN_HANDLE& design, std::string stage) {
    const VERIFICATION_STATE state = vesk_dni_verification_state(stage);
    DDM_DB* db = design.get_ddm_db();
    if (!db) VESK_INTERNAL_ERROR("ddm_db");
    if (state == VERIFICATION_STATE::POST_ELAB_HIER) {
        SYNTH::SFV::write_hier_dump_post_elab_zek_tcl(*db);
        SYNTH::SFV::write_hier_dump_post_elab_zek_setup_tcl();
        return true;
    }
    // A design without a top module gives an empty name here instead of stopping.
    const std::string top = db->get_top_module() ? db->get_top_module()->get_name() : std::string();
    if (SYNTH::SFV::is_ocp_ip_design()) {
        SYNTH::SFV::write_post_elab_zek_tcl(top, *db);
        return true;
    }
    if (state == VERIFICATION_STATE::SWEPT) {
        vesk_debug_msg(2, "%s", "For stages like swept we only generate zek.tcl script for comparison with prev stage");
        SYNTH::SFV::write_zek_tcl_for_inter_stage_comparison(top, VERIFICATION_STATE::INSTRUMENTED, state);
        return true;
    }
    std::shared_ptr<SYNTH::SFV::FSM_ENCODING_FV_HINT_MANAGER> manager =
        SYNTH::SFV::FSM_ENCODING_FV_HINT_MANAGER::get_instance();
    // The manager comes from get_instance, so the flag may still be set from an earlier stage; it
    // is cleared before collecting again.
    manager->collected_since_reset = false;
    manager->collect_post_elaborated_hints(*db);
    vesk_write_generated_ip_fv_hints(*m_impl, db);
    SYNTH::SFV::get_hint_file_names_and_write_post_elaborate_hints(*db, state);
    SYNTH::SFV::write_post_elab_zek_tcl(top, *db);
    return true;
}

// The flattened timing netlist of a design split into partitions: the
// gate-level netlists of every partition still to be synthesized, children
// before their parents and the top last, handed to the synthesis utility
// library that flattens them for timing analysis.
#include <algorithm>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "hdb/hdb_model.h"
#include "partition/vesk_name_maintenance.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_presynthesis.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// Used for messages only; a partition without an instance name gives an empty text.
std::string short_path(const TARN_PARTITION& p) {
    const HDB_INSTANCE_NAME* iname = p.get_instance_name();
    return iname ? iname->get_short_hpath() : std::string();
}

// Joins the fields with slashes, none in front of the first: fields a, b and c give a/b/c. An
// empty field still gets its slash, so positions remain readable.
std::string path_text(const LOMB_PATH& path) {
    std::string out;
    for (int f = 0; f < LOMB_PATH::NUM_FIELDS; ++f) out += (f ? "/" : "") + path.get_field(f);
    return out;
}

// The partition's database directory of its current state.
LOMB_PATH current_directory(const TARN_PARTITION& p) { return p.get_db_path(); }

// Points the partition's names model at its current directory, then adds its gate netlist to the
// list and flags the component that stands for it. Both the names model and the gate model must
// exist.
void collect_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, std::vector<CDB_SGATE_NETLIST*>& netlists) {
    vesk_reregister_names_model(p);
    CDB_SGATE_LOMB_MODEL* current_sgate_model = vesk_current_sgate_model(p);
    VESK_ASSERT(current_sgate_model);
    CDB_SGATE_NETLIST* netlist = current_sgate_model->get_sgate_netlist();
    netlists.push_back(netlist);
    if (CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&p)) {
        // The flag is added to those already set, so the component's other flags are kept.
        component->set_component_flags(component->get_component_flags() | CDB_SGATE_COMPONENT::FLAG_8);
    } else {
        TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
        // A partition without a component is accepted in two cases: it is the top, or its parent
        // is precompiled, a parent that the collecting loop itself skips.
        bool parent_is_precompiled =
            p.get_parent() && impl.get_partition_state(p.get_parent()) == STATE::PRECOMPILED;
        VESK_ASSERT(&p == top || parent_is_precompiled);
    }
    vesk_debug_msg(2, "Dumping stats for partition %s", short_path(p).c_str());
    vesk_debug_msg(2, "PREPARED_FOR_FLATTEN_TDB: %zu nodes", netlist ? netlist->node_count() : size_t{0});
}

}  // namespace

// Reads the same state entry that dissolving a partition removes, so a dissolved partition has no
// model to find here.
CDB_SGATE_LOMB_MODEL* vesk_current_sgate_model(TARN_PARTITION& partition) {
    return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition.get_state().find("sgate_netlist"));
}

// The directory is a local copy in which only the model field is replaced. The names model thus
// ends up under the partition's current directory whatever path it had before, and the partition's
// own path is unchanged.
void vesk_reregister_names_model(TARN_PARTITION& p) {
    LOMB_PATH directory = current_directory(p);
    auto* model = lomb_model_cast<HDB_MODEL>(p.get_state().find(TARN_PARTITION::NAMES_MODEL));
    VESK_ASSERT(model != nullptr);
    vesk_debug_msg(2, "Partition %s: LOMB path %s, HDB model path %s", short_path(p).c_str(),
                   path_text(directory).c_str(), path_text(model->get_path()).c_str());
    directory.set_field(LOMB_PATH::MODEL, TARN_PARTITION::NAMES_MODEL);
    model->set_path(directory);
    vesk_debug_msg(2, "Partition %s: HDB model path after %s", short_path(p).c_str(), path_text(model->get_path()).c_str());
}

// True also covers the cases with nothing to do: a single partition, the setting turned off, or a
// library that wants no netlist. False means that the device fails for timing analysis or that the
// writing failed.
bool vesk_create_flattened_tdb_netlist(VESK_RTL_STAGE::IMPL& impl) {
    TARN_DESIGN* design = impl.get_current_design();
    if (design->partition_count() <= 1 || !cfg_is_on("vesk_create_flattened_tdb_netlist", true)) return true;
    // Not mentioned again, but the object lives until the function returns, so its destructor runs
    // after the netlists are handed over.
    VESK_LEGACY_COMPILER_INTERFACE legacy(vesk_get_top_namespace(impl), false);
    // Done before the checks below, so a run that then skips or fails has already asked for the
    // earlier timing netlist to be discarded.
    vesk_discard_timing_netlist_model(impl);
    CMP_FACADE* facade = impl.get_stage()->get_compiler_facade();
    if (sutil_wants_to_run_timing_analysis_but_device_fails(facade)) {
        vesk_post(VESK_MSG::EVESK_NO_DEVICE_FOR_TIMING_MODEL());
        return false;
    }
    if (!sutil_should_write_flattened_tdb_netlist()) {
        vesk_debug_msg(2, "Skipped writing the flattened TDB netlist");
        return true;
    }
    vesk_debug_msg(2, "Creating flattened TDB netlist");
    std::vector<CDB_SGATE_NETLIST*> netlists;
    for (TARN_PARTITION* p : design->partitions()) {
        STATE state = impl.get_partition_state(p);
        if (state == STATE::PRECOMPILED || state == STATE::MAPPED) continue;
        if (state == STATE::DISSOLVED) {
            vesk_debug_msg(2, "Unexpected: Partition %s is dissolved", short_path(*p).c_str());
            continue;
        }
        collect_partition(impl, *p, netlists);
    }
    // The list was filled in the design's order; reversing turns top, a, b into b, a, top, which
    // puts the top last as the flattening expects.
    std::reverse(netlists.begin(), netlists.end());
    vesk_debug_msg(2, "Found %zu netlists for flattening", netlists.size());
    bool result = true;
    // With nothing collected the library is not called and the result stays true.
    if (!netlists.empty()) result = sutil_write_flattened_tdb_netlist(facade, netlists);
    if (result) vesk_debug_msg(2, "Successfully wrote netlists to PDB");
    return result;
}

// The path is built for the message alone; the library call takes no argument. A design without a
// top partition discards nothing.
void vesk_discard_timing_netlist_model(VESK_RTL_STAGE::IMPL& impl) {
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    if (!top) return;
    LOMB_PATH path = top->get_db_path();
    path.set_field(LOMB_PATH::MODEL, "timing_netlist");
    vesk_debug_msg(3, "Discarding the timing netlist model %s", path_text(path).c_str());
    sutil_discard_flattened_tdb_netlist();
}

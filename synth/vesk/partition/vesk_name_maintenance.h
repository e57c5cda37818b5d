// Upkeep of a partition's names and stored models after uniquify and at
// save: the hierarchy names its netlist still uses, preserve-for-debug
// flags, the flat namespace, the current gate-level model and the flattened
// timing netlist. Free functions over the stage's implementation object.
#pragma once

#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_LOMB_MODEL;
class CDB_SGATE_NODE;

// ---- Hierarchy-name maintenance ----
// Preserve-for-debug and tappable flags on the targets of true
// preserve-for-debug assignments, in the partition and those below it.
void vesk_process_preserve_for_debug(TARN_PARTITION& partition);
void vesk_set_preserve_for_debug_flags(HDB_INSTANCE_NAME* iname, bool verbose);
// Drops from the partition's namespace the names its gate netlist no longer uses.
void vesk_sweep_unused_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// Sweeps the partition's namespace of the synthesized snapshot: it keeps the
// names in use (those of the partition's gate and atom netlists, with the
// names above them) and the names that carry flag 0x200000.
void vesk_sweep_namespace(TARN_PARTITION& partition);
void vesk_mark_names_used_by_hierarchy(CDB_SGATE_HIERARCHY* hierarchy);
void vesk_mark_names_used_by_node(CDB_SGATE_NODE* node);
// Strips the flat namespace down to its root and its global assignments.
void vesk_clean_up_flat_hdb(VESK_RTL_STAGE::IMPL& impl);
void vesk_mark_subtree_for_garbage_collection(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE* ns);

// ---- Flattened timing netlist ----
// The partition's stored gate-level model of its current state; null when none.
CDB_SGATE_LOMB_MODEL* vesk_current_sgate_model(TARN_PARTITION& partition);
// Gives the partition's "names" model the path of its current database
// directory (an internal error when it has none).
void vesk_reregister_names_model(TARN_PARTITION& partition);
bool vesk_create_flattened_tdb_netlist(VESK_RTL_STAGE::IMPL& impl);
void vesk_discard_timing_netlist_model(VESK_RTL_STAGE::IMPL& impl);

// Post-uniquify processing and what it runs: the partition assignment
// checks, pre-synthesis processing of every partition (removed-registers
// databases, netlist passes, quick sweep), the naming fix of component
// ports, the flattened timing netlist and the hierarchy-name maintenance.
// Free functions over the stage's implementation object; the stage's entry
// point is VESK_RTL_STAGE::IMPL::post_uniquify.
#pragma once

#include <string>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_LOMB_MODEL;
class CDB_SGATE_NODE;

// ---- Removed-registers database ----
// Name of a partition's removed-registers database: "partition_<name>_reg_db".
std::string vesk_removed_registers_db_name(const TARN_PARTITION& partition);
// Creates the partition's database when there is none (with the global
// assignments 591 and 596 as its settings, 0 when unset) and makes it the
// manager's current one.
void vesk_create_removed_registers_db(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// The dynamic report folder, which holds the removed-registers report
// "registers_removed.sqlite": the project's design database folder.
std::string vesk_dynamic_report_dir();

// ---- Partition assignment checks ----
// Every partition assignment matched by a partition, partition names
// unique, no module named like a primitive; false when an error was posted.
bool vesk_check_partition_assignments_after_uniquify(VESK_RTL_STAGE::IMPL& impl);

// ---- Hierarchy-name maintenance ----
// Preserve-for-debug and tappable flags on the targets of true
// preserve-for-debug assignments, in the partition and those below it.
void vesk_process_preserve_for_debug(TARN_PARTITION& partition);
void vesk_set_preserve_for_debug_flags(HDB_INSTANCE_NAME* iname, bool verbose);
// Drops from the partition's namespace the names its gate netlist no longer uses.
void vesk_sweep_unused_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
void vesk_mark_names_used_by_hierarchy(CDB_SGATE_HIERARCHY* hierarchy);
void vesk_mark_names_used_by_node(CDB_SGATE_NODE* node);
// Strips the flat namespace down to its root and its global assignments.
void vesk_clean_up_flat_hdb(VESK_RTL_STAGE::IMPL& impl);
void vesk_mark_subtree_for_garbage_collection(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE* ns);

// ---- Flattened timing netlist and naming fix ----
// The partition's stored gate-level model of its current state; null when none.
CDB_SGATE_LOMB_MODEL* vesk_current_sgate_model(TARN_PARTITION& partition);
// Gives the partition's "names" model the path of its current database
// directory (an internal error when it has none).
void vesk_reregister_names_model(TARN_PARTITION& partition);
bool vesk_create_flattened_tdb_netlist(VESK_RTL_STAGE::IMPL& impl);
void vesk_discard_timing_netlist_model(VESK_RTL_STAGE::IMPL& impl);
// Component ports take the letter case (or the "[0]" member form) of the
// matching pin of the child partition.
void vesk_fixup_tdf_bdf_naming_issues(VESK_RTL_STAGE::IMPL& impl);

// ---- Pre-synthesis processing ----
bool vesk_pre_synthesis_processing(VESK_RTL_STAGE::IMPL& impl);
void vesk_insert_temp_oterms_for_components_without_outputs(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// ---- Post-uniquify ----
bool vesk_check_user_partition_on_plexun(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);
void vesk_clear_partitioned_snapshots_for_user_partition(VESK_RTL_STAGE::IMPL& impl);
void vesk_update_component_port_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// Post-uniquify processing and what it runs: the partition assignment
// checks, pre-synthesis processing of every partition (removed-registers
// databases, netlist passes, quick sweep), the naming fix of component
// ports, the flattened timing netlist and the hierarchy-name maintenance
// (partition/vesk_name_maintenance.h). Free functions over the stage's
// implementation object; the stage's entry point is
// VESK_RTL_STAGE::IMPL::post_uniquify.
#pragma once

#include "vesk_rtl_stage.h"

class TARN_PARTITION;

// ---- Partition assignment checks ----
// Every partition assignment matched by a partition, partition names
// unique, no module named like a primitive; false when an error was posted.
bool vesk_check_partition_assignments_after_uniquify(VESK_RTL_STAGE::IMPL& impl);

// ---- Naming fix ----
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

// Post-uniquify processing and what it runs: the partition assignment
// checks, pre-synthesis processing of every partition (removed-registers
// databases, netlist passes, quick sweep), the naming fix of component
// ports, the flattened timing netlist and the hierarchy-name maintenance
// (partition/vesk_name_maintenance.h). Free functions over the stage's
// implementation object; the stage's entry point is
// VESK_RTL_STAGE::IMPL::post_uniquify.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sutil/sutil_regtest.h"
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

// ---- Emptying the partitions assigned EMPTY ----
// Checks every EMPTY partition, marks the clock generation logic that
// crosses partition boundaries (vesk_enable_preserve_clk_gen_empty), empties
// the partitions and clears the marks; false when a partition may not be
// emptied or its emptying failed.
bool vesk_empty_partitions(VESK_RTL_STAGE::IMPL& impl);
// Posts the reason and returns false when the partition may not be emptied.
bool vesk_check_partition_can_be_emptied(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// Posts the nested-parent error listing the children; false for a leaf.
bool vesk_report_children_of_empty_parent(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
bool vesk_has_precompiled_ancestor(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// The EMPTY assignment of the partition (never for a pre-compiled one when skip_precompiled).
bool vesk_is_empty_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition, bool skip_precompiled);
// A partition that is not mapped and whose partition assignment the user made.
bool vesk_is_unmapped_user_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition);
bool vesk_mark_clk_gen_for_empty_partitions(VESK_RTL_STAGE::IMPL& impl);
void vesk_clear_clock_gen_flags_of_empty_partitions(VESK_RTL_STAGE::IMPL& impl);
// The marking's limit of boundary crossings for that many partitions.
int vesk_clock_gen_crossing_limit(int partitions);

// ---- Virtual bidirectional pins ----
// Every bidirectional pin of the partition's netlist that is a virtual pin
// becomes an input pin and an output pin ("<pin>~in", "<pin>~out"), each
// with the virtual-pin assignment; either is left out when nothing needs it.
void vesk_split_bidirs_for_virtual_pins(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
class CDB_SGATE_NETLIST;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_IO;
class HDB_INSTANCE_NAME;
class HDB_OPTION;
enum CDB_IO_TYPE : uint8_t;
// A new pin of the kind named after base, with a copy of the virtual-pin
// option (or, without one, a virtual-pin assignment in a section of that kind).
CDB_SGATE_IO* vesk_create_split_pin(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy,
                                    HDB_INSTANCE_NAME* base, CDB_IO_TYPE kind, HDB_OPTION* virtual_pin,
                                    int section_kind);

// ---- Retiming recommendations ----
// The fields of the file's next line (tab-separated; one CR at the end
// dropped); empty for an empty or comment ("#") line.
std::vector<std::string> vesk_read_recommendation_line(std::istream& in, uint32_t line_number, bool verbose);
// False (error at the file's line) when the file uses the older format or a
// line is malformed; the stream is then read to that line.
bool vesk_check_for_deprecated_recommendations_format(std::istream& in, const std::string& file);
// Inserts the recommended pipeline registers into the partition's netlist
// and writes the flow's files; false (error posted) on a bad file or a
// recommendation that cannot be applied.
bool vesk_run_applied_recommendations_flow(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
bool vesk_run_applied_recommendations_verification_flow(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
bool vesk_run_applied_recommendations_flow_legacy(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// ---- Regression-test dumps ----
// In regression-test mode with "TST_ASSIGNMENTS" = ON: the assignments on
// the nodes of every partition and the flat namespace's global ones, then
// every assignment of each partition's namespace ("P:<name> - ") and of the
// flat one ("FLAT - ", unless "TST_ASSIGNMENTS_SKIP_FLAT" = ON), handed
// back sorted as further "TST_ASSIGNMENTS" values after a header each.
void vesk_dump_assignments_for_regtests(TARN_DESIGN& design);
// The same in a parallel helper before it optimises a partition at stage
// ("RTL" or "MLS"), under "TST_PARALLEL_<stage>_ASSIGNMENTS".
void vesk_dump_parallel_assignments_for_regtests(CDB_SGATE_HIERARCHY* hierarchy, const std::string& stage,
                                                 CMP_FACADE* facade);
void vesk_collect_partition_cap_inst_assignments(TARN_PARTITION& partition, SUTIL_REGTEST_LINES& lines);
void vesk_collect_flat_cap_inst_assignments(TARN_DESIGN& design, SUTIL_REGTEST_LINES& lines);
// In regression-test mode with "SGN_NAME_FILTER" set: the filtered name
// table as "<compilation>.sgn_name" in the working folder.
void vesk_dump_name_table_for_regtests(VESK_RTL_STAGE::IMPL& impl);
// In regression-test mode with "TST_SOURCE_COMPONENTS" = ON: every
// partition's source components as "src_comps.rout".
void vesk_dump_source_components_for_regtests(VESK_RTL_STAGE::IMPL& impl);

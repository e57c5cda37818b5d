// Pre-compiled partitions: analysis of partition database files, the
// registration of a pre-compiled root, the snapshot a partition is taken
// from, and its load and elaboration.
#pragma once

#include <optional>
#include <string>

#include "tarn_enum_sys.h"
#include "vesk_rtl_stage.h"

class BASEX_SRC_FILE;
class BASEX_ENTITY;
class TARN_PARTITION;
struct VESK_ELAB_INFO;

// Imports the partitions a database file is assigned to and registers their
// entities; false when an assignment or the import fails (posted).
bool vesk_analyze_precompiled_partition_file(VESK_RTL_STAGE::IMPL& impl, BASEX_SRC_FILE* file);
// The root partition's tree taken from its database file (or a preserved
// snapshot) is registered pre-compiled; false when it cannot be.
bool vesk_register_precompiled_root_partition(VESK_RTL_STAGE::IMPL& impl);
// The snapshot to load a partition from: 0 when nothing preserved is loaded,
// none (posted) when the partition cannot be preserved at its snapshot.
std::optional<TARN_SNAPSHOT_BASE::TYPE> vesk_choose_snapshot_to_load(VESK_RTL_STAGE::IMPL& impl,
                                                                     TARN_PARTITION& partition);
// Loads a registered or preserved partition's stored tree, marks its
// partitions pre-compiled and registers their entities; false (posted) when
// it cannot.
bool vesk_load_precompiled_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// The elaboration of a pre-compiled partition's entity: its interface is
// checked against the stored atom netlist, black boxes become components,
// and child partitions are taken over into the flat hierarchy.
// A workaround notice at debug level 2 (nothing otherwise).
void vesk_report_hack_warning(const std::string& description, const std::string& author, int case_number);
bool vesk_elaborate_precompiled_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                          VESK_ELAB_INFO& info);

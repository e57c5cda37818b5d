// Saving partitions and design snapshots to the design database, linking
// saved snapshots back, and the clean-ups that run while a snapshot is saved.
//
//   vesk_save_partition ........ one partition's models into the snapshot of its state
//   vesk_copy_mif_files_to_partition  memory-initialisation files into the database
//   vesk_save_design ........... a snapshot of the whole design
//   vesk_link .................. (partition_internal.h) a saved snapshot back into a partition
//   vesk_clean_up_params_from_hdl, vesk_compact_names  clean-ups of the saved names
#pragma once

#include <memory>
#include <string>

#include "tarn_enum_sys.h"
#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class TARN_SNAPSHOT_SAVE;

// Encryption key of a save: empty lets the partition's namespace decide.
using VESK_SAVE_KEY = std::shared_ptr<const std::string>;

// The snapshot a partition state is saved to; NONE when it is not saved.
TARN_SNAPSHOT_BASE::TYPE vesk_snapshot_for_state(VESK_RTL_STAGE::PARTITION_STATE state);
// The partition state a linked snapshot gives (NONE for any other name).
VESK_RTL_STAGE::PARTITION_STATE vesk_state_for_snapshot(const std::string& snapshot);

// Saves the partition into the snapshot of its state: as part of the design
// save when one for that snapshot is given, else as a save of its own. A
// failure posts its reason.
bool vesk_save_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const VESK_SAVE_KEY& key,
                         TARN_SNAPSHOT_SAVE* design_save = nullptr);
// Folder (relative to the project) that holds the partition's copies of
// memory-initialisation files.
std::string vesk_mif_directory(const TARN_PARTITION& partition);
// Folder (relative to the project) of the flat block's memory-
// initialisation files; a synthesized snapshot removes it.
std::string vesk_flat_mif_directory();
void vesk_copy_mif_files_to_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
bool vesk_save_design(VESK_RTL_STAGE::IMPL& impl, TARN_SNAPSHOT_BASE::TYPE snapshot);
// The snapshot spelt exactly as the partition library spells it; false
// (with the reason posted) for an empty or unknown name.
bool vesk_snapshot_by_name(const std::string& snapshot_name, TARN_SNAPSHOT_BASE::TYPE* snapshot);

// Brings the encryption marks of every partition's instance name below
// root (pre-order) up to date: from an encrypted file (schema flag 0x100)
// when its entity's file, one of its nodes not from encrypted IP, or its
// parent partition is; also from encrypted IP (0x1000) when its entity is
// encrypted IP or all its encrypted nodes are.
void vesk_mark_encrypted_partition_components(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);

void vesk_clean_up_params_from_hdl(VESK_RTL_STAGE::IMPL& impl);
void vesk_compact_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// The removed-registers database of a partition and the dynamic report
// folder that holds the removed-registers report. The sweeps and passes
// record the registers they remove into the current database.
#pragma once

#include <string>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;

// Name of a partition's removed-registers database: "partition_<name>_reg_db".
std::string vesk_removed_registers_db_name(const TARN_PARTITION& partition);
// Creates the partition's database when there is none (with the global
// assignments 591 and 596 as its settings, 0 when unset) and makes it the
// manager's current one.
void vesk_create_removed_registers_db(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// The dynamic report folder, which holds the removed-registers report
// "registers_removed.sqlite": the project's design database folder.
std::string vesk_dynamic_report_dir();

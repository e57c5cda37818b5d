// Partitions of the design model after elaboration: partitions from
// partition database files and PRESERVE assignments, incremental
// elaboration of black-box partitions, extraction of partition assignments
// (and automatic partitions around netlist-file modules), imported
// databases and pre-compiled components, each instance a partition.
//
//   vesk_process_pre_compiled_partitions  rounds until no partition is a black box
//   vesk_incremental_elaborate / vesk_extract_partitions  one round's first steps
//   vesk_process_pre_comp_module   pre-compiled components from the IP cache
//   vesk_register_imported_lomb_db  source files and entity of an imported database
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dcl/dcl_result.h"
#include "ddmunf/ddmunf.h"
#include "vesk_rtl_stage.h"

class DDM_DB;
class DDM_MODULE;

enum VESK_PARTITION_SOURCE_KIND : int32_t {
    VESK_PARTITION_SOURCE_LOMB_FILE_PARTITION = 0,
    VESK_PARTITION_SOURCE_PRESERVE = 1,
};

struct VESK_PARTITION_SOURCE_RECORD {
    VESK_PARTITION_SOURCE_KIND kind = VESK_PARTITION_SOURCE_LOMB_FILE_PARTITION;
    std::string hpath;
    std::string value;
    bool done = false;
};

struct VESK_PRE_COMP_COMPONENT_RECORD {
    std::string entity;
    std::string library;
    std::string lomb_file;
    bool imported = false;
};

struct VESK_DDM_PARTITION_TABLES {
    // Hierarchy path -> partition name; grows over rounds and elaborations.
    std::map<std::string, std::string> partition_name_by_hpath;
    // Hierarchy path -> where the partition's contents come from.
    std::map<std::string, VESK_PARTITION_SOURCE_RECORD> partition_sources;
    // (entity, library) -> pre-compiled component.
    std::map<std::pair<std::string, std::string>, VESK_PRE_COMP_COMPONENT_RECORD> pre_comp_components;
};

// The stage's tables (made on first use).
VESK_DDM_PARTITION_TABLES& vesk_ddm_partition_tables(VESK_RTL_STAGE::IMPL& impl);

// ---- Partitions from database files and PRESERVE ----
DCL_RESULT vesk_process_pre_compiled_partitions(VESK_RTL_STAGE::IMPL& impl);

// ---- Incremental elaboration and extraction ----
DCL_RESULT vesk_incremental_elaborate(VESK_RTL_STAGE::IMPL& impl);
DCL_RESULT vesk_extract_partitions(VESK_RTL_STAGE::IMPL& impl);
// False (with one message, for the first clash) when a partition name is
// used on two paths.
bool vesk_check_duplicate_partition_names(VESK_RTL_STAGE::IMPL& impl);
// The process-wide counter of automatic partition names (read for tests).
uint32_t vesk_auto_partition_counter();

// ---- Imported databases ----
void vesk_register_imported_lomb_db(DDM_DB* db, const std::string& file);

// ---- Pre-compiled components ----
bool vesk_open_ip_cache(VESK_RTL_STAGE::IMPL& impl);
bool vesk_mark_pre_compiled_modules(VESK_RTL_STAGE::IMPL& impl);
DCL_RESULT vesk_process_pre_comp_module(VESK_RTL_STAGE::IMPL& impl);
// The names of the instances of an unfolded path joined by '|'.
std::string vesk_hpath_of_unfolding_path(const DDM_UNFOLDING_PATH& path);

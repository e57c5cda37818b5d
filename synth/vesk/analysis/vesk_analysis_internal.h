// Steps of analysis over the stage's implementation object: analyzing
// source files, the project's source files and their upkeep, design units
// in the flat namespace, database-file partitions, IP hierarchy paths and
// entity lookup.
#pragma once

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk_rtl_stage.h"

class BASEX_ENTITY;
class BASEX_SRC_FILE;
class CDB_SGATE_COMPONENT;
class DDM_DB;
class FIO_PATH;
class HDB_ENTITY;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class TARN_PARTITION;

// ---- Analyzing files (vesk_rtl_stage_analyzer.cpp) ----

// Every source file of the project (database-file partitions first, with
// the unified flow); the reset-IP check after a success.
bool vesk_analyze_source_files(VESK_RTL_STAGE::IMPL& impl);
// The files that exist and are not duplicates: other kinds one by one, HDL
// files in one batch; non-generated IP files fail the step. Every agent
// hears of every analyzed file.
bool vesk_analyze_files(VESK_RTL_STAGE::IMPL& impl, std::vector<BASEX_SRC_FILE*>& files);
// One file, dispatched by its kind; a missing file is a warning.
bool vesk_analyze_file(VESK_RTL_STAGE::IMPL& impl, BASEX_SRC_FILE* file);
// Files named by the caller, registered as source files of the library
// first; a named file that is not there fails the request.
bool vesk_analyze_file_in_library(VESK_RTL_STAGE::IMPL& impl, const std::string& file, const std::string& library);
bool vesk_analyze_files_in_library(VESK_RTL_STAGE::IMPL& impl, const std::vector<std::string>& files,
                                   const std::vector<std::string>& libraries);
// The HDL analyzer of the stage, made on first use; destroying it also
// forgets the analyzed files.
void vesk_create_vrfx_analyzer(VESK_RTL_STAGE::IMPL& impl);
void vesk_destroy_vrfx_analyzer(VESK_RTL_STAGE::IMPL& impl);

// ---- Source files (vesk_rtl_stage_analysis_files.cpp) ----

// Whether a file of the same name and library with the same contents was
// analyzed already (said in an info message); otherwise it is recorded.
bool vesk_is_duplicate_of_analyzed_file(VESK_RTL_STAGE::IMPL& impl, BASEX_SRC_FILE* file);
// An error for each base name that more than one IP file has.
void vesk_check_ip_file_name_duplicates(VESK_RTL_STAGE::IMPL& impl, std::vector<FIO_PATH>& paths);
// New wrappers of the project's source files: the design model's in the
// design-model flow, else the namespace's.
void vesk_collect_source_files(HDB_NAMESPACE* ns, std::vector<BASEX_SRC_FILE*>& list);
bool vesk_is_vrfx_hdl_file(BASEX_SRC_FILE* file);
// A source whose name's extension names no design-file kind is skipped by
// analysis: a warning says so. True when it was one.
bool vesk_warn_of_unknown_source_kind(BASEX_SRC_FILE* file);
// The HDL reader reads a source up to its first NUL byte: a warning at the
// file and line of the byte says the rest is not analyzed. True when there
// was one.
bool vesk_warn_of_nul_byte(BASEX_SRC_FILE* file);
// Source files of the maker's own IP, and whether a file was sourced from one.
std::unordered_set<std::string> vesk_collect_maker_ip_source_files();
bool vesk_is_maker_ip_source_file(BASEX_SRC_FILE* file, const std::unordered_set<std::string>& set);
// One counted file gives its own digest, several the MD5 of their digests;
// empty when no file counts.
std::string vesk_compute_design_checksum(HDB_NAMESPACE* ns);
// Records the dependencies of an analyzed file in the flat namespace.
void vesk_register_dependent_files(VESK_RTL_STAGE::IMPL& impl, BASEX_SRC_FILE* file,
                                   std::list<BASEX_SRC_FILE*>& dependencies);
// Dates, digests, encrypted-file flags and proxies of the namespace's files.
void vesk_update_source_file_proxies(VESK_RTL_STAGE::IMPL& impl);
// Design-model flow: dates, MD5 checksums and the encrypted-file check of
// every source file of a design-model database (null: nothing).
void vesk_update_source_dates_and_checksums(DDM_DB* db);

// ---- Design units (vesk_rtl_stage_analysis_units.cpp) ----

// Puts the entity into the flat namespace in place of the one of the same
// name and library, telling the agents.
bool vesk_replace_flat_hdb_entity(VESK_RTL_STAGE::IMPL& impl, HDB_ENTITY* entity);
bool vesk_register_analyzed_entity(VESK_RTL_STAGE::IMPL& impl, BASEX_ENTITY* entity);
// Records the LOMB_FILE_PARTITION assignments of the design and registers
// their files as source files.
void vesk_add_lomb_file_partition_source_files(VESK_RTL_STAGE::IMPL& impl);
// Partition database files to their targets, and pre-compiled module files
// to their modules; both rebuilt from the current design at each call.
const std::multimap<std::string, std::string>& vesk_get_lomb_file_targets(VESK_RTL_STAGE::IMPL& impl);
const std::unordered_map<std::string, std::string>& vesk_get_pre_compiled_module_files(VESK_RTL_STAGE::IMPL& impl);
// A warning when the partition's database-file assignment is not the file
// its entity comes from.
void vesk_check_for_ignored_lomb_file_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition,
                                                HDB_ENTITY* entity);
std::vector<std::string> vesk_get_ip_hpaths_of_partition(TARN_PARTITION& partition);
// The unit of a name: in the library first, then in any; every unit of the
// name goes to candidates.
BASEX_ENTITY* vesk_find_base_entity(const VESK_RTL_STAGE::IMPL& impl, const std::string& name,
                                    const std::string& library, bool case_sensitive,
                                    std::vector<BASEX_ENTITY*>& candidates);
// The unit of an instance: the database-file partition's, else the one
// analyzed or discovered for its component.
BASEX_ENTITY* vesk_get_entity(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* instance,
                              CDB_SGATE_COMPONENT* component);
// The unit of a name, with an error when several match; without one,
// native auto-discovery through the IP processor.
BASEX_ENTITY* vesk_get_or_discover_entity(VESK_RTL_STAGE::IMPL& impl, const std::string& name,
                                          const std::string& library, bool parent_is_hdl, bool case_sensitive,
                                          const std::string& instance_name);

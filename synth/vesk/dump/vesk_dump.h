// Dumps and hand-off files of the stage: the SDC dump of the netlist
// constraints, the hierarchy-database debug dumps, and the formal-
// verification hand-off (module names, partition HDL files with their
// encryption, generated-IP hints, and the driver).
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ncon/cdb_constraints_base_sys.h"
#include "sfv/sfv_files.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "vdump/vdump.h"

class BASEX_ENTITY;
class BASEX_SRC_FILE;
class CDB_SGATE_COMPONENT;
class DDM_DB;
class CDB_SGATE_NETLIST;
class CDB_SGATE_LOMB_MODEL;
class HDB_INSTANCE_NAME;
class TARN_DESIGN;
class TARN_PARTITION;
class DDM_DB;
class TAMXI_COMMAND_INFO;

// ---- SDC dump of the netlist constraints ----

// Every constraint of the process-wide table as one SDC command line, after
// the header line. Values and object names are Tcl-quoted, so a value with
// "}" or a line break reads back as itself; every comment line is ended.
void vesk_write_cdb_constraints_sdc(std::ostream& out);
// The names of one target entry's objects, joined by blanks.
std::string vesk_cdb_constraint_target_names(const std::set<CDB_CONSTRAINT_TARGET>& objects);
std::string vesk_cdb_constraint_object_name(const CDB_CONSTRAINT_TARGET& object);
// The save's SDC dump: "_cdb_constraints_synthesized.sdc" in the working
// folder; false (with an error posted) when it cannot be written.
bool vesk_write_synthesized_sdc_file(HDB_NAMESPACE* flat);

// ---- Hierarchy-database debug dumps ----

void vesk_dump_names_assignments_options(VESK_RTL_STAGE::IMPL& impl, const std::string& tag);
void vesk_dump_partition_assignments(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition,
                                     CDB_SGATE_LOMB_MODEL& model);
void vesk_dump_hdb_stats_summary(VESK_RTL_STAGE::IMPL& impl, TARN_DESIGN& design, const std::string& tag);
void vesk_dump_flat_hdb(VESK_RTL_STAGE::IMPL& impl, TARN_DESIGN& design, const std::string& tag);
void vesk_dump_partition_hdb(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const std::string& tag);
void vesk_dump_rtl_hierarchy(VESK_RTL_STAGE::IMPL& impl);

// ---- Formal-verification hand-off ----

// Switches: the setting "vesk_write_post_elaboration_verilog" (default on,
// read once per process) and the project's global assignment 664
// (FORMAL_VERIFICATION_SOURCES), respectively 665 (HIERARCHICAL_DUMP).
bool vesk_is_formal_verification_zek_on(const VESK_RTL_STAGE::IMPL& impl);
bool vesk_is_hier_fv_dump_zek_on(const VESK_RTL_STAGE::IMPL& impl);

// Module names of dumped partitions.
std::string vesk_get_partition_module_name(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
std::unordered_map<const CDB_SGATE_COMPONENT*, std::string> vesk_build_workspace_module_names(
    VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);
std::string vesk_make_workspace_module_name(const std::string& entity, const std::string& library,
                                            const std::map<std::string, std::pair<int, std::string>>& parameters);
bool vesk_is_module_option_parameter(const std::string& name);

// The encryption record of one partition HDL dump.
struct VESK_HDL_DUMP_ENCRYPTION {
    bool encrypt_for_torvane_handoff = false;
    bool encrypt_for_kelvor_handoff = false;
    bool has_encrypted_brennic_ip = false;
};

using VESK_COMPONENT_NETLIST_PAIRS = std::vector<std::pair<CDB_SGATE_COMPONENT*, CDB_SGATE_NETLIST*>>;

// The hierarchy tree of a hierarchical dump: the entries the Verilog dump
// library collects while partitions are written, written as JSON at the end.
template <typename PARTITION>
class HIER_TREE_DUMP {
public:
    HIER_TREE_DUMP() = default;
    std::ostringstream& stream() { return m_stream; }
    SYNTH::VDUMP::HIER_ENTRIES& entries() { return m_entries; }

private:
    std::ostringstream m_stream;
    SYNTH::VDUMP::HIER_ENTRIES m_entries;
};

// One partition's module into the plain stream or the encrypted-text buffer.
void vesk_write_partition_module_definition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::ostream& plain,
                                            std::ostringstream& encrypted, const std::string& module_name,
                                            const VDUMP_SGATE_DUMPER_ARGS& args, const std::string& directory,
                                            SYNTH::SFV::VERIFICATION_STATE state,
                                            const VESK_HDL_DUMP_ENCRYPTION& encryption);
std::string vesk_lookup_workspace_module_name(VESK_RTL_STAGE::IMPL& impl,
                                              const std::unordered_map<const CDB_SGATE_COMPONENT*, std::string>& names,
                                              TARN_PARTITION& partition);
bool vesk_is_black_box_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
void vesk_collect_component_netlist_pairs(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                                          VESK_COMPONENT_NETLIST_PAIRS& pairs);
VESK_HDL_DUMP_ENCRYPTION vesk_get_hdl_dump_encryption(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                                                      const VDUMP_SGATE_DUMPER_ARGS& args);
// False (with an error posted) when a file cannot be written or the text
// cannot be encrypted; then no encrypted file is left behind.
bool vesk_write_encrypted_hdl_file(const VESK_HDL_DUMP_ENCRYPTION& encryption, const std::string& text,
                                   const std::string& path, const VDUMP_SGATE_DUMPER_ARGS& args);
bool vesk_write_partition_hdl_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                                    const VESK_COMPONENT_NETLIST_PAIRS& pairs, const std::string& plain_path,
                                    const std::string& encrypted_path, SYNTH::SFV::VERIFICATION_STATE state,
                                    const VDUMP_SGATE_DUMPER_ARGS& args);

// Generated-IP hints for the formal tool (gate-level walk).
void vesk_write_partition_generated_ip_fv_hints(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);
bool vesk_append_generated_ip_fv_tcl(std::vector<std::string>& tcl, std::shared_ptr<TAMXI_COMMAND_INFO> info,
                                     const std::string& instance_name);
// The library-source test on a full path.
bool vesk_is_library_source_path(const std::string& path);
// Generated-IP hints of a design-model database (design-model walk): every
// unfolded instance of every module, named by its path with "/" between
// levels.
void vesk_write_generated_ip_fv_hints(VESK_RTL_STAGE::IMPL& impl, DDM_DB* db);
// The design-model walk's library-source test: a TRELL text design file
// whose absolute path passes the test above.
bool vesk_is_library_source_file(BASEX_SRC_FILE* file);

// Posts the error that a hand-off file cannot be written, and why.
void vesk_post_cannot_write_handoff_file(const std::string& path, const std::string& why);

// The driver: stage 1 (after elaboration), 2 (hierarchical dump after
// elaboration) or 4 (after technology mapping), for the top partition.
// False when a file could not be written (each failure is posted).
bool vesk_write_post_elab_fv_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root, int stage);
// Hands the debug-fabric endpoints of every partition below the top that
// has a gate netlist and a component (its interfaces as the interface
// processor finds them) to the formal-verification hints.
void vesk_collect_debug_fabric_endpoint_info(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);
// Whether the HDL parser read the entity (its name and library) with its
// netlist reader; false for a null entity.
bool vesk_is_entity_from_netlist_reader(const BASEX_ENTITY* entity);
bool vesk_write_hier_fv_dump_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                                   SYNTH::SFV::VERIFICATION_STATE state, const VDUMP_SGATE_DUMPER_ARGS& args);

// Whether the run is in the structured-ASIC flow (that flow sets it): the
// generated-IP hints then do not honour the generators' skip marks.
void vesk_set_structured_asic_flow(bool on);
bool vesk_in_structured_asic_flow();

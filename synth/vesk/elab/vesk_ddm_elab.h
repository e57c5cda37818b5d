// Design-model elaboration (design-interface mode): the design is elaborated
// into the design data model with a worklist of modules, post-processed
// there, and checked after elaboration.
//
//   vesk_elaborate_ddm_design       the whole-design driver (vesk_ddm_driver.cpp)
//   vesk_ddm_elaborate_partition    the worklist from a module or the tops (vesk_ddm_worklist.cpp)
//   vesk_elaborate_ddm_entity       one design unit into the model (vesk_ddm_entity.cpp)
//   vesk_post_process_elaborated_ddm_db  defaults and encrypted marks (vesk_ddm_post_process.cpp)
//   vesk_post_elab_ddm              checks after elaboration (vesk_ddm_post_elab.cpp)
//   vesk_make_unique_module_name    "<prefix>_<crc32>" names (vesk_ddm_unique_names.cpp)
//   vesk_clone_modules_for_init_files  copies of modules by INIT_FILE (vesk_ddm_init_file_clones.cpp)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dms/dms.h"
#include "gtn/gtn_hier.h"
#include "sfv/sfv_files.h"
#include "vesk_rtl_stage.h"

class BASEX_ENTITY;
class DDM_DB;
class DDM_INSTANCE;
class DDM_MODULE;
class MSG_POST;

// Module property of the worklist: the module was taken (absent = false).
inline constexpr const char* VESK_DDM_VISITED_PROPERTY = "VESK:APP:ELAB:visited";
// Database trait: the database went through post-elaboration.
inline constexpr const char* VESK_DDM_POST_ELAB_DONE_TRAIT = "VESK:APP:ELAB:post_elab_done";
// Module property: encrypted IP of the maker (absent = false).
inline constexpr const char* VESK_DDM_ENCRYPTED_IP_PROPERTY = GTN_ENCRYPTED_IP_PROPERTY;
// Module property: the design-unit kind (BASEX_DESIGN_UNIT_TYPE) the module
// was elaborated from; what the worklist reads as its parent's source format.
inline constexpr const char* VESK_DDM_SOURCE_FORMAT_PROPERTY = "GTN:APP:source_format";

// ---- Driver ----
// Removes the IP files an earlier elaboration generated (the gate-level
// elaborator's step).
void vesk_delete_generated_ip_dir(const std::string& project_dir);
bool vesk_elaborate_ddm_design(VESK_RTL_STAGE::IMPL& impl);
// Removes the parameters internal to the HDL front end
// (gtn_remove_internal_parameters) from every user module reachable from
// the top module of the design's model; nothing for an expired design.
void vesk_remove_ddm_internal_parameters(DMS_DESIGN_HANDLE design);

// ---- Worklist ----
void vesk_mark_module_visited(DDM_MODULE* module);
bool vesk_is_module_visited(const DDM_MODULE* module);
// Elaborates the entity of start (the top-level entities when null) and the
// black boxes the new modules instantiate; then post-processes the model.
bool vesk_ddm_elaborate_partition(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* start);
// The design unit of a module by its entity and library names (recorded as
// undefined, with messages, when there is none).
BASEX_ENTITY* vesk_find_entity_of_module(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module);
// Records a module whose entity was not found, once per module; with
// messages, one per unfolded instance path of the module.
void vesk_ddm_record_undefined_entity(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module, DDM_INSTANCE* instance,
                                      bool with_messages);

// ---- One entity ----
struct HDL_ELAB_REQUEST;
// The sources the HDL front end elaborates the entity from, into request
// (the gate-level elaborator's choice: its library's Verilog files, every
// VHDL file).
void vesk_fill_elab_request_sources(HDL_ELAB_REQUEST& request, BASEX_ENTITY* entity);
// Elaborates entity into the model: module (null for the top-level entity)
// is what the entity is elaborated for. Appends the modules the elaboration
// made to new_modules; returns the elaborated module and sets *ok.
DDM_MODULE* vesk_elaborate_ddm_entity(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module, BASEX_ENTITY* entity,
                                      const std::vector<BASEX_ENTITY*>& secondary_tops,
                                      std::vector<DDM_MODULE*>& new_modules, bool* ok);

// ---- Post-processing of the elaborated model ----
using VESK_ENCRYPTED_MEMO = std::unordered_map<const DDM_MODULE*, std::pair<bool, bool>>;
bool vesk_post_process_elaborated_ddm_db(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* top);
// (encrypted, encrypted IP) of module: its own marks, or those every module
// instantiating it has (transitively); writes them onto the module.
std::pair<bool, bool> vesk_propagate_encrypted_ip(DDM_MODULE* module, VESK_ENCRYPTED_MEMO& memo);
bool vesk_is_encrypted_ip_module(const DDM_MODULE* module);

// ---- After elaboration ----
bool vesk_post_elab_ddm(VESK_RTL_STAGE::IMPL& impl, bool incremental);
// The databases the next post-elaboration visits (and marks done). A
// database that `converted` says was converted from an imported one is not
// visited itself; its sub-databases are looked at.
std::vector<DDM_DB*> vesk_select_post_elab_dbs(DDM_DB* top,
                                               const std::function<bool(const DDM_DB*)>& converted = {});
// RAM inference on the design model (its switch, or the write-enable
// switch): the front end then keeps whole as RAM cells each memory the gate
// netlist makes RAM or ROM nodes of (ddm_yosys_json.h), and post_elab_ddm
// counts them.
bool vesk_ddm_ram_inference_on();
// Tile IP (a hierarchical instance with the tile-IP setting in a partition's
// database) needs a device with the tile-IP trait and generated support
// logic (a secondary top-level entity tagged "torvane_tlg"); false after
// posting the error.
bool vesk_check_tile_ip_support(DMS_DESIGN_HANDLE design);
// Posts the undriven-output messages of the database; false when any is an
// error. An output's level is the CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL
// constraint on its port that holds for the occurrence (the last placed),
// else the project's.
bool vesk_report_unconnected_ddm_output_ports(DDM_DB* db);
// The encrypted marks of each hierarchical module of the database come from
// its representative module: encrypted sets the hierarchical module's mark
// (never clears it), encrypted IP of the maker sets its property.
void vesk_propagate_encrypted_ip_to_hier_modules(DDM_DB* db);
// An error result the caller cannot handle: an internal error, or (as_debug)
// a debug line only.
void vesk_report_unhandled_error(const std::string& text, const char* module_tag, const char* file, int line,
                                 bool as_debug);
// "[0..2,5,7..8]" of the indices (any order, no repeats).
std::string vesk_ddm_range_text(std::vector<int> indices);
// Orders hierarchical names token by token ('|', '[' and ']' cut them).
bool vesk_hierarchical_name_less(const std::string& a, const std::string& b);
// False when a name of the module holds '|' (reported, each name once).
bool vesk_check_ddm_module_names(DDM_MODULE* module);
bool vesk_get_module_bool_property(const DDM_MODULE* module, const char* name, bool default_value);

// ---- Constraints ----
class DDM_CONSTRAINT;
// One constraint of a database with the names of the module and of the
// object it sits on (both empty for a constraint on the database itself).
struct VESK_DDM_CONSTRAINT_MATCH {
    std::string module;
    std::string name;
    const DDM_CONSTRAINT* constraint = nullptr;
};
// Every constraint of the assignment variable that db holds, in the order
// placed; empty when db holds none of it.
std::vector<VESK_DDM_CONSTRAINT_MATCH> vesk_all_constraint_matches(const DDM_DB* db, int variable);

// ---- Messages ----
class DCL_ERROR;
// A new error message of the error's text, its causes as nested info
// sub-messages; the caller posts or deletes it.
MSG_POST* vesk_dcl_error_to_msg(const DCL_ERROR& error);
// The message's text and its sub-messages', one per line, indented by level.
std::string vesk_msg_tree_to_string(unsigned level, const MSG_POST* message);
// The verification state of a stage name of the design-interface flow (any
// letter case; NONE for a name it does not know).
SYNTH::SFV::VERIFICATION_STATE vesk_dni_verification_state(std::string stage);

// ---- Unique module names ----
// "<prefix cut to 40 characters>_<CRC-32 of prefix_path, lower-case hex>",
// the first such name not in used (a "0" more on the hashed key per taken
// name, at most 50 tries); the name joins used.
std::string vesk_make_unique_module_name(std::unordered_set<std::string>& used, std::string prefix,
                                         std::string hpath);
// The CRC-32 of the IEEE 802.3 standard (zlib's) over the bytes of text.
uint32_t vesk_crc32(const std::string& text);

// ---- Cloning by initialisation file ----
// The modules to elaborate for the black box module: the module itself,
// and a copy for each further group of its instances whose INIT_FILE
// parameter resolves to another file (a TRELL entity), or that give other
// parameter values (an HDL entity).
std::vector<DDM_MODULE*> vesk_clone_modules_for_init_files(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module);
// The grouping and cloning for a module whose entity is a TRELL text design
// file: the module for the first group of its instances (same resolved
// INIT_FILE, same port use), a clone for each further group; each module's
// INIT_FILE becomes the file resolved for its group.
std::vector<DDM_MODULE*> vesk_clone_modules_by_init_file(DDM_MODULE* module);
// The grouping and cloning for a black box of an HDL entity elaborated
// apart from its parents: its instances grouped by the parameter values
// they give (Verilog constants), a text INIT_FILE taken as the file it
// resolves to for the instance's parent. The module stays for the first
// group, a copy is made for each further group and the instances of a
// group point to its module; a module for given values is named
// vesk_make_unique_module_name(prefix, hierarchy path of its first
// instance), keeping the entity's name as its entity. An instance's
// INIT_FILE becomes the resolved file, in double quotes; an instance that
// gives none, of a module whose own INIT_FILE is default_init_file, takes
// that text resolved for its parent as a given value when it names a file
// found there.
std::vector<DDM_MODULE*> vesk_clone_modules_by_parameters(
    DDM_MODULE* module, const std::string& prefix,
    const std::optional<std::string>& default_init_file = std::nullopt);
// The INIT_FILE text for instances whose parent is that module: "UNUSED"
// (any case) and files not found stay as written; a relative name found
// from the folder of the parent's source file becomes that file's path.
std::optional<std::string> vesk_resolve_init_file(const DDM_MODULE* parent, const std::optional<std::string>& value);

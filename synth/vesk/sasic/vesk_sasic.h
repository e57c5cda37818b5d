// The structured-ASIC flow of the stage: the post-uniquify preparation
// (design rules, library functions, RAMs, clean-up, EIO buffers), its
// regression summaries, the formal-verification hints after elaboration,
// the anchor points and the anchor mapping file of the periphery tool.
//
//   vesk_post_uniquify_sasic          vesk_sasic_post_uniquify.cpp
//   vesk_insert_eio_buffers           vesk_sasic_eio.cpp
//   SASIC_EIO_SUMMARY, SASIC_RAM_COUNT_SUMMARY   vesk_sasic_summaries.cpp
//   vesk_collect_sasic_post_elab_fv_hints        vesk_sasic_fv_hints.cpp
//   vesk_force_uniquify, anchor points           vesk_sasic_anchor_points.cpp
//   anchor mapping file                          vesk_sasic_anchor_file.cpp
//   the hand-off (naming, periphery, merge, black-box interfaces, driver)
//                                                vesk_sasic_handoff.cpp
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <sstream>
#include <string>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stage/vesk_rtl_stage_impl.h"
#include "tarn/tarn.h"

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_IO;
class CDB_SGATE_ITERM;
class CDB_SGATE_OTERM;
class CDB_SGATE_COMPONENT;
class TARN_PARTITION;

// Says that the structured-ASIC hierarchy restorer has no restoration to
// run (an error posted); answers false.
bool vesk_sasic_restorer_missing();
// Gives the structured-ASIC library's hierarchy restorer the stage's
// hierarchy restoration, run on the current stage; the package does this
// when it is registered.
void vesk_sasic_install_hierarchy_restoration();

class LOMB_MODEL;
// The gate hierarchy of a stored "sgate_netlist" model, which must be a
// gate-level model with a netlist and a namespace (internal errors).
CDB_SGATE_HIERARCHY* vesk_sasic_checked_hierarchy(LOMB_MODEL* stored);

// ---- Post-uniquify ----
bool vesk_post_uniquify_sasic(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
// False (one error per component) when the netlist instantiates a library
// function the structured-ASIC flow cannot build; true when the switch
// sasic_error_on_unsupported_plexuns is off.
bool sasic_check_unsupported_plexuns(CDB_SGATE_NETLIST* netlist);

// ---- EIO buffers ----
// Puts an EIO buffer between every top-level port marked as an EIO port and
// the core logic; false (nothing changed) when a marked port is
// bidirectional, for which the periphery library has no buffer.
bool vesk_insert_eio_buffers(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* hierarchy);
// The buffer of an input or output pin, in the pin's netlist, with its
// data input term and output term.
CDB_SGATE_COMPONENT* sasic_create_eio_buffer(CDB_SGATE_IO* pin, CDB_SGATE_ITERM*& input, CDB_SGATE_OTERM*& output);
// Moves every fanout of from to to; to ends with from's inversion flag.
void sasic_move_fanouts(CDB_SGATE_OTERM* from, CDB_SGATE_OTERM* to);

// ---- Regression summaries (written when they end, in regression-test
// ---- mode with their control value "ON") ----
class SASIC_EIO_SUMMARY {
public:
    explicit SASIC_EIO_SUMMARY(CDB_SGATE_HIERARCHY* hierarchy);
    ~SASIC_EIO_SUMMARY();
    SASIC_EIO_SUMMARY(const SASIC_EIO_SUMMARY&) = delete;
    SASIC_EIO_SUMMARY& operator=(const SASIC_EIO_SUMMARY&) = delete;

    const std::string m_control_key = "SASIC_FLOW_EIOS";
    const std::string m_result_key = "SASIC_FLOW_EIOS_RESULT";
    bool m_enabled = false;
    CDB_SGATE_HIERARCHY* m_hierarchy;
    std::ostringstream m_lines;
    int32_t m_count = 0;
};

class SASIC_RAM_COUNT_SUMMARY {
public:
    explicit SASIC_RAM_COUNT_SUMMARY(CDB_SGATE_HIERARCHY* hierarchy);
    ~SASIC_RAM_COUNT_SUMMARY();
    SASIC_RAM_COUNT_SUMMARY(const SASIC_RAM_COUNT_SUMMARY&) = delete;
    SASIC_RAM_COUNT_SUMMARY& operator=(const SASIC_RAM_COUNT_SUMMARY&) = delete;

    const std::string m_control_key = "SASIC_FLOW_COUNT_RAMS";
    const std::string m_result_key = "SASIC_FLOW_COUNT_RAMS_RESULT";
    bool m_enabled = false;
    CDB_SGATE_HIERARCHY* m_hierarchy;
    uint32_t m_syncram_components_before = 0;
    uint32_t m_syncram_components_after = 0;
    uint32_t m_synchronous_rams_before = 0;
    uint32_t m_synchronous_rams_after = 0;
};

uint32_t sasic_count_brennic_syncram_components(CDB_SGATE_NETLIST* netlist);
uint32_t sasic_count_synchronous_rams(CDB_SGATE_NETLIST* netlist);

// ---- Formal-verification hints after elaboration ----
void vesk_collect_sasic_post_elab_fv_hints(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);

// ---- Anchor points ----
bool vesk_insert_anchor_points_sasic(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);
bool vesk_replace_clock_anchor_points_sasic(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);
// Marks the partition temporary and dissolves it into its parent; false
// when it does not dissolve.
bool vesk_sasic_dissolve_into_parent(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition);
bool vesk_force_uniquify(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                         const std::function<bool(TARN_PARTITION&)>& accept);

// ---- Anchor mapping file of the periphery tool ----
// Core anchor path -> periphery port path, a later line winning.
using SASIC_ANCHOR_MAPPING = std::unordered_map<std::string, std::string>;
// The tokens of the next line (none for an empty or comment line); one CR
// before the line feed is dropped; every single space ends a token.
std::vector<std::string> sasic_read_anchor_line(std::istream& in);
// Parses the whole stream. False with the error text when a data line does
// not hold exactly two names (data lines counted from 1, other lines not).
bool sasic_parse_anchor_mapping(std::istream& in, SASIC_ANCHOR_MAPPING& mapping, std::string& error);
// Reads the file and resolves every second name among the periphery nodes
// by path (a name with a leading backslash is also tried without it);
// anchors then maps core anchor path -> periphery node. False with the
// error text (the file, and the line or name) on any failure, anchors
// untouched.
bool sasic_read_anchor_mapping_file(const std::string& file_name,
                                    std::unordered_map<std::string, CDB_SGATE_NODE*>& anchors, std::string& error);

// ---- The hand-off ----
class HDB_MODEL;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
using SASIC_NODE_PATH_MAP = std::unordered_map<CDB_SGATE_NODE*, std::string>;
// Periphery nodes by path while the anchor file is read, then core anchor
// path -> periphery port node.
using SASIC_ANCHOR_MAP = std::unordered_map<std::string, CDB_SGATE_NODE*>;

struct SASIC_HANDOFF_FILE_NAMES {
    std::string module;
    std::string directory;
    std::string plain_file;      // <directory>/<module>.sv
    std::string encrypted_file;  // <directory>/<module>_enc.sv
};

// Gives every node without a name one: its output's name, else "N<number>".
void sasic_name_anonymous_nodes(CDB_SGATE_HIERARCHY* hierarchy);
void sasic_name_anonymous_nodes_in_tree(TARN_PARTITION& root);
// Every node learns its hierarchy; a component standing for a partition is
// bound to that partition's netlist.
void vesk_sasic_bind_partition_components(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);
// Full path of every named node of the tree, relative to root ("/" between partitions).
SASIC_NODE_PATH_MAP sasic_build_node_path_map(TARN_PARTITION& root);

HDB_MODEL* sasic_get_names_model(TARN_PARTITION& partition, TARN_PARTITION::STATE_ENUM state);
// Whether the periphery tool's models are in the design database.
bool vesk_sasic_periphery_available(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);
// Loads the periphery's netlist and names into the state; false (nothing
// changed) when they are not there.
bool vesk_sasic_load_vanu_netlist(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, TARN_PARTITION::STATE_ENUM state);
// Loads the periphery from the periphery tool's own snapshot: models
// "sgate_netlist" and "names" of the latest iteration of the snapshot under
// the database name (location field 1) given; false, and no periphery state
// left, when there is none or it cannot be read.
bool vesk_sasic_load_periphery_snapshot(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top,
                                        const std::string& database_name, const std::string& snapshot,
                                        TARN_PARTITION::STATE_ENUM state);

bool sasic_is_anchor_node(CDB_SGATE_NODE* node, bool& behind);
// A partition holding a node that is neither a pin nor core logic.
bool sasic_is_periphery_partition(TARN_PARTITION& partition);
// Reads the anchor file once per map; false with an error posted.
bool sasic_build_anchor_map(const std::string& file_name, SASIC_ANCHOR_MAP* anchors, CDB_SGATE_NETLIST* periphery);
std::pair<CDB_SGATE_ITERM*, CDB_SGATE_OTERM*> sasic_find_periphery_terminals(const SASIC_ANCHOR_MAP* anchors,
                                                                             CDB_SGATE_NODE* node);
// Marks the periphery components that nothing connects for deletion.
void sasic_mark_floating_components(CDB_SGATE_NETLIST* netlist);
// The core moves into the periphery netlist, which becomes the working
// netlist; false (with an error posted, the core unchanged) when the merge
// is refused.
bool vesk_sasic_merge_core_and_periphery(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, SASIC_ANCHOR_MAP& anchors,
                                         const SASIC_NODE_PATH_MAP& paths, const std::string& anchor_file, bool hints);
// Every periphery black box of the top netlist gets an interface netlist
// (a pin per port bit, outputs tied to ground) and a child partition.
void vesk_sasic_create_bbox_interface(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);

// The formal-verification files of the hand-off: the interface modules of
// the periphery black boxes ("bcm_declarations"); false (an error posted)
// when the file cannot be written.
bool vesk_write_sasic_bcm_declarations(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, const std::string& file);
// The declarations and the formal tool's script of the hand-off; false (an
// error posted) when a file cannot be written.
bool vesk_dump_sasic_handoff_fv_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);

// Saves the schema flags of every partition root name of the tree and puts
// them back when it ends, whatever a dump changed in between (the marking
// of encrypted partition components among others).
class SASIC_SCHEMA_FLAG_GUARD {
public:
    explicit SASIC_SCHEMA_FLAG_GUARD(TARN_PARTITION& root);
    ~SASIC_SCHEMA_FLAG_GUARD();
    SASIC_SCHEMA_FLAG_GUARD(const SASIC_SCHEMA_FLAG_GUARD&) = delete;
    SASIC_SCHEMA_FLAG_GUARD& operator=(const SASIC_SCHEMA_FLAG_GUARD&) = delete;

private:
    TARN_PARTITION& m_root;
    std::unordered_map<HDB_INSTANCE_NAME*, uint32_t> m_saved;
};

// The formal-verification files after uniquify and anchor insertion: the
// netlist of the tree (state 4) and the formal tool's script, the schema
// flags of the partition roots left as they were; false (an error posted)
// when a file cannot be written.
bool vesk_dump_sasic_post_uniquify_fv_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root);

// While it lives, with the switch sasic_enable_netlist_merging_logfile on
// when it begins: the messages posted meanwhile are added to the synthesis
// report folder when it ends, and the synthesis sub-folder current when it
// began is current again.
class RDB_REPORT;
class RDB_FOLDER_OBJECT;
class MIRV_FRAMEWORK;
class SASIC_REPORT_FOLDER_SCOPE {
public:
    SASIC_REPORT_FOLDER_SCOPE();
    ~SASIC_REPORT_FOLDER_SCOPE();
    SASIC_REPORT_FOLDER_SCOPE(const SASIC_REPORT_FOLDER_SCOPE&) = delete;
    SASIC_REPORT_FOLDER_SCOPE& operator=(const SASIC_REPORT_FOLDER_SCOPE&) = delete;

private:
    bool m_enabled;
    RDB_REPORT* m_report = nullptr;
    MIRV_FRAMEWORK* m_framework = nullptr;
    RDB_FOLDER_OBJECT* m_saved_current_folder = nullptr;
    RDB_FOLDER_OBJECT* m_synthesis_folder = nullptr;
};

// After the merge: the stage's model linker links the periphery's names at
// the root of the namespace of the top partition's instance name.
void vesk_sasic_link_periphery_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);

// True when the directory exists afterwards; false when a regular file
// stands on its path or it cannot be made.
bool sasic_prepare_handoff_directory(const SASIC_HANDOFF_FILE_NAMES& names);
SASIC_HANDOFF_FILE_NAMES sasic_handoff_file_names(const std::string& module);
// The whole hand-off of the top partition; true when <module>.sv was written.
bool vesk_dump_sasic_handoff_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top);

// ---- Periphery partitions around the hand-off ----
struct SASIC_FLATTENED_PARTITION {
    std::string entity_name;
    std::string instance_name;
    TARN_PARTITION* partition = nullptr;
    VESK_RTL_STAGE::PARTITION_STATE state = VESK_RTL_STAGE::PARTITION_STATE::NONE;  // before the flattening
};
struct SASIC_BOUNDARY_RECORD {
    uint32_t kind;  // CDB_IO_TYPE: 0 input, 1 output, 2 bidirectional
    std::string port_name;
    CDB_SGATE_NODE* boundary;
};

// "<prefix><n>" for the first counter value not in used.
std::string sasic_make_unique_port_name(const std::string& prefix, uint32_t& counter,
                                        const std::set<std::string>& used);

// Copies into to_ns every instance name below the one at base_path of
// from_ns whose source component has a name, at its path relative to
// base_path, with its source component and library: the user hierarchy of a
// rebuilt partition. Internal errors when from_ns has no name at base_path.
void sasic_copy_instance_names(HDB_NAMESPACE* from_ns, HDB_NAMESPACE* to_ns, const std::string& base_path);

// Flattens the periphery partitions below the top into their parents,
// framed by boundary nodes, and rebuilds them after the merge.
class SASIC_HIER_MANAGER {
public:
    using ANCHOR_TEST = std::function<bool(CDB_SGATE_NODE*, bool&)>;
    using PARTITION_TEST = std::function<bool(TARN_PARTITION&)>;
    // Names the anonymous nodes of the whole tree.
    SASIC_HIER_MANAGER(bool restore, VESK_RTL_STAGE::IMPL& impl, ANCHOR_TEST is_anchor,
                       PARTITION_TEST is_periphery_partition);
    // False when a partition could not be dissolved (the hand-off stops).
    bool flatten_partitions();
    void insert_partition_boundaries(TARN_PARTITION& partition);
    std::vector<CDB_SGATE_NODE*> collect_partition_nodes(TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* parent);
    // The partition flattened last first.
    void rebuild_partitions();
    const std::vector<SASIC_FLATTENED_PARTITION>& flattened() const { return m_flattened_partitions; }

private:
    void rebuild_partition(const SASIC_FLATTENED_PARTITION& record);

    bool m_restore_hierarchy;
    VESK_RTL_STAGE::IMPL& m_impl;
    ANCHOR_TEST m_is_anchor;
    PARTITION_TEST m_is_periphery_partition;
    TARN_DESIGN* m_design;
    TARN_PARTITION* m_top;
    std::unordered_set<CDB_SGATE_NODE*> m_boundaries_without_fanout;
    std::vector<SASIC_FLATTENED_PARTITION> m_flattened_partitions;
    std::unordered_map<TARN_PARTITION*, std::vector<SASIC_BOUNDARY_RECORD>> m_boundaries_by_partition;
};

// Structured-ASIC library: the device rules and RAM processing that the
// structured-ASIC post-uniquify step asks for, and the copy of the
// components' memory-initialisation files into the hand-off directory.
//
// The rules of this build's structured-ASIC core, on the gate-netlist
// stand-in:
// - the core has no latch cell: a netlist holding a latch fails the core
//   check (one error per latch);
// - the core builds only synchronous RAMs: a netlist holding an
//   asynchronous RAM node fails the RAM check (one error per RAM);
// - RAM nodes of this build need no re-mapping and have no bidirectional
//   ports, so the RAM optimisation and the bidirectional-port fix leave the
//   netlist as it is.
//
// Anchors: the anchor point manager puts a soft buffer between every
// input or output pin of the top partition and the core logic; its leaf
// name ends in "~sasic_anchor_i" (input: the boundary lies behind it) or
// "~sasic_anchor_o" (output: in front of it). The periphery cells of this
// build's library are the components whose entity begins with "yova_";
// every other node is core logic.
//
// The hierarchy restorer rebuilds the user hierarchy of a partition whose
// netlist is flat, through the restoration the synthesis stage installs
// (set_hierarchy_restoration); with none installed it answers
// SASIC_NOT_BUILT and changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

class CDB_SGATE_ITERM;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class LOMB_SERVICE;
class TARN_PARTITION;

namespace SYNTH::SASIC {

// Answer of an operation that this build does not have.
constexpr unsigned SASIC_NOT_BUILT = std::numeric_limits<unsigned>::max();

// The core rules (see above); with report, one error per offending node.
bool do_asic_drc_checks_of_core(CDB_SGATE_NETLIST* netlist, bool report);
// The RAM rules (see above); with report, one error per offending node.
bool do_asic_drc_checks_of_rams(CDB_SGATE_NETLIST* netlist, bool report);
void optimize_rams_for_sasic(CDB_SGATE_NETLIST* netlist);
void fix_ram_bidir_ports(CDB_SGATE_NETLIST* netlist);

// Copies the file named by the "init_file" parameter (any letter case) of
// every component of the partition's "sgate_netlist" model into directory
// (made when missing). A name relative to the current directory is taken
// from there. A file that cannot be copied is reported as a warning.
// Answers the number of files copied. first_call: the first partition of a
// run (the directory is made then).
unsigned copy_component_init_files(TARN_PARTITION& partition, const std::string& directory, bool first_call);

// The restoration behind HRESTORER: rebuilds the partition's hierarchy and
// answers the number of partitions it made. An empty function uninstalls.
using HIERARCHY_RESTORATION = std::function<unsigned(TARN_PARTITION&)>;
void set_hierarchy_restoration(HIERARCHY_RESTORATION restoration);

// Restores the hierarchy of a partition: the number of partitions made, or
// SASIC_NOT_BUILT when no restoration is installed.
class HRESTORER {
public:
    unsigned build(TARN_PARTITION& partition);
};

// Inserts anchor points (see above) and converts the anchors on clock
// paths: an anchor whose output reaches a register's clock input directly
// becomes a clock anchor (leaf suffix "~sasic_clock_anchor"), which the
// periphery drives from its clock network. Both answer the number of
// anchors made or converted.
class ANCHOR_POINT_MANAGER {
public:
    using CORE_TEST = std::function<bool(const CDB_SGATE_NODE*)>;
    ANCHOR_POINT_MANAGER(bool flag, CORE_TEST is_core);
    unsigned build(TARN_PARTITION& partition);
    unsigned convert_clock_anchors(TARN_PARTITION& partition);
    // A node of the core: any node that is no I/O pin.
    static bool default_is_core(const CDB_SGATE_NODE* node);

private:
    bool m_flag;
    CORE_TEST m_is_core;
};

// ---- Anchors and the merge of core and periphery ----

// Whether the node stands between a core boundary and the periphery as an anchor.
enum ANCHOR_TRAIT : int { ANCHOR_IN_FRONT = 0, ANCHOR_BEHIND = 1 };
// True for an anchor; trait 1 (behind) for an input anchor, 0 for an
// output one.
bool is_anchor(CDB_SGATE_NODE* node, ANCHOR_TRAIT& trait);
// False for a periphery cell (a component of a "yova_" entity), true for
// every other node.
bool is_core(const CDB_SGATE_NODE* node);
// The data input and output terminals of an I/O pin or an anchor.
std::pair<CDB_SGATE_ITERM*, CDB_SGATE_OTERM*> get_input_output(CDB_SGATE_NODE* node);

using PREPARE_CALLBACK = std::function<bool(CDB_SGATE_NETLIST*)>;
using ANCHOR_TEST = std::function<bool(CDB_SGATE_NODE*, bool&)>;
using TERMINALS_CALLBACK =
    std::function<std::pair<CDB_SGATE_ITERM*, CDB_SGATE_OTERM*>(CDB_SGATE_NETLIST*, CDB_SGATE_NODE*)>;
using CORE_TEST = std::function<bool(const CDB_SGATE_NODE*)>;

// Moves the core's logic into the periphery netlist: every core anchor is
// connected to the periphery port node the terminals callback names (which
// is then removed), the core's pins are dropped, and every other core node
// joins the periphery netlist (keeping its name). False, with *error, and
// nothing moved, when the prepare callback fails, or a core pin has no
// anchor or an anchor has no periphery port.
bool move_core_netlist(CDB_SGATE_NETLIST* core, CDB_SGATE_NETLIST* periphery, const PREPARE_CALLBACK& prepare,
                       const ANCHOR_TEST& is_anchor, const TERMINALS_CALLBACK& terminals, std::string* error);
// Formal-verification hints of the merge: the anchors and their periphery
// ports, kept until read (hints_of_last_merge) or the next extraction.
void extract_zek_hints(CDB_SGATE_NETLIST* core, CDB_SGATE_NETLIST* periphery, const PREPARE_CALLBACK& prepare,
                       const ANCHOR_TEST& is_anchor, const TERMINALS_CALLBACK& terminals, const CORE_TEST& is_core,
                       const void* node_path_map);
void update_zek_hints(CDB_SGATE_NETLIST* periphery);
const std::vector<std::string>& hints_of_last_merge();
// Takes every anchor of the partition tree out: its driver drives its fanouts.
void remove_anchor_buffers(TARN_PARTITION& top, const ANCHOR_TEST& is_anchor);
// Keeps the paths of the Verilog writer's inverted sequential instances for
// the hints, replacing those kept before. node_path_map, when given, is the
// caller's std::unordered_map<CDB_SGATE_NODE*, std::string> of full paths:
// a node it holds is kept by that path, a node it lacks is left out; without
// a map every node is kept by its short hierarchy path.
void register_inverted_seq_instances(const std::vector<CDB_SGATE_NODE*>& nodes, const void* node_path_map);
const std::vector<std::string>& registered_inverted_seq_instances();
// Forgets the hints of the last merge and the registered inverted
// sequential instances (a new hand-off begins).
void reset_zek_hints();

// ---- The periphery tool ----
// Writes what the periphery tool leaves for the hand-off of the top
// partition's anchored core: the periphery gate netlist and its names as
// models "vanu_2_sgate" and "vanu_2_names" in snapshot "partitioned" of the
// top partition's database location (next iteration), and in the current
// directory "<N>.anchors.txt" (core anchor path, periphery port path) and
// "<N>.v" (the periphery ports), N being location field 1 and
// "_vanu_sasic". The same periphery is also stored as the tool's own
// snapshot: models "sgate_netlist" and "names" in snapshot "partitioned" of
// the database path whose location field 1 is N (next iteration). Per anchored pin p the periphery has the device pin p, a
// pad buffer and the port "core_p" that the anchor meets. False with
// *error when the core has no netlist or anchors, or a file cannot be
// written.
bool vanu_write_periphery(TARN_PARTITION& top, LOMB_SERVICE& db, std::string* error);

}  // namespace SYNTH::SASIC

// The synthesis engines the phase flow drives: RTL optimisation,
// parameterised modules (operator expansion), multi-level synthesis,
// technology mapping and low-level synthesis.
//
// What they do to a gate netlist:
//   expansion    every word-level OPER node becomes bit-level COMB and MUX
//                nodes with the semantics the front end gives it (see
//                hdl/hdl_elaborate.h: operands at the operator width, ADDSUB
//                adds while SELECT is 1, shift amounts unsigned); RAM nodes
//                become registers with their write decoding and read
//                multiplexers (RAM nodes that share a write port share the
//                registers).
//   clean-up     constant propagation through COMB, MUX and BUFFER nodes,
//                buffer removal, merging of equal registers, constant
//                registers folded, and dead-logic removal (what reaches no
//                output pin, component or kept register goes); each pass is
//                linear in the netlist.
//   mapping      the combinational logic between registers and pins is
//                written as BLIF and mapped by berkeley-abc into K-input LUTs
//                (K = smt_lut_max_inputs, default 6), read back into an atom
//                netlist of LUT, register, latch and I/O atoms
//                (atom/atom_kinds.h); a tri-state buffer in front of a pin
//                becomes the pin's output enable (engines_io.h).
// Multi-level synthesis runs the clean-up passes on the expanded netlist;
// the logic minimisation itself is left to ABC.
// Low-level synthesis (rapid recompile) is not available: its calls succeed
// without changing anything.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CMP_FACADE;
// The elaboration information of a high-level synthesis (the elaboration
// base library's); these engines read nothing from it.
struct BASEX_ELABORATE_INFO;
class BASEX_ELAB_INFO_CORE;
class HDB_NAMESPACE;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class LOMB_SERVICE;
class TARN_PARTITION;

// Opaque; the flow always passes null.
class SAM_FACADE;

// ---------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------

// Expands every OPER node to bit-level logic; false with *error (naming the
// node) for an operator kind or port layout it does not know, the netlist
// then unchanged but for the operators expanded before it.
bool engines_expand_operators(CDB_SGATE_NETLIST& netlist, std::string* error, size_t* expanded = nullptr);
// Turns RAM nodes into registers and logic; false with *error for a RAM it
// cannot read. RAM nodes that fit a RAM atom of ram_family (see
// engines_ram.h) are left for the mapper; none are with ram_family "".
bool engines_expand_memories(CDB_SGATE_NETLIST& netlist, std::string* error, size_t* expanded = nullptr,
                             const std::string& ram_family = "");

// Clean-up passes; each returns the number of nodes it removed or folded.
size_t engines_propagate_constants(CDB_SGATE_NETLIST& netlist);
size_t engines_remove_buffers(CDB_SGATE_NETLIST& netlist);
size_t engines_remove_dead_logic(CDB_SGATE_NETLIST& netlist);
// Registers: one of each set with the same inputs and power-up is kept, and
// those that can only hold a constant become it (their data keeps them at
// the value they power up to, as long as the others so found keep theirs),
// with constants propagated after each round.
// First, a register whose data is a mux holding its own output takes the
// mux's select as its enable.
size_t engines_simplify_registers(CDB_SGATE_NETLIST& netlist);
// Carry cells, I/O-buffer cells and tri-state structures made plain
// (engines_io.h), the four in turn, then the node list compacted.
size_t engines_clean_up(CDB_SGATE_NETLIST& netlist);

struct ENGINES_MAP_OPTIONS {
    int lut_inputs = 6;              // K, 2..6
    double time_limit_seconds = 600; // for the ABC run
    std::string keep_files_in;       // when set, the BLIF files and ABC's log are copied there
    std::string ram_family;          // RAM nodes that fit this family's RAM atoms become them
    std::string family;              // the device family whose cell rules the LUT and register atoms pass ("": none)
    // A netlist whose logic is all LUTs of at most K inputs (and buffers)
    // was mapped already (engines_map_logic_to_luts): its LUTs become atoms
    // as they are, without ABC.
    bool take_luts_as_mapped = false;
};

struct ENGINES_MAP_RESULT {
    size_t luts = 0;
    size_t registers = 0;
    size_t inputs = 0;
    size_t outputs = 0;
    size_t bidirs = 0;
    size_t rams = 0;  // RAM atoms
    int depth = 0;  // LUT levels on the longest path between registers and pins
    bool luts_taken_as_mapped = false;  // the netlist's LUTs became atoms without ABC
    std::string error;
};

// Starts berkeley-abc ahead of the first LUT mapping of this process, so
// that it starts up while the flow reads and elaborates the design; that
// mapping takes it over (later ones start their own). Nothing when ABC is
// not installed or has been started ahead already; ended with the process
// when no mapping took it. Its first request builds the tables ABC builds
// once per process on first use (see ABC_WARM_UP), so that the mapping
// does not wait for them.
void engines_prestart_abc();

// Maps the hierarchy's netlist (expanded: no OPER nodes, no RAM nodes but
// those that fit options.ram_family's RAM atoms) to an
// atom netlist named in the hierarchy's namespace; null with result->error
// when berkeley-abc is missing (naming its package), fails or passes the
// time limit, or the netlist holds a node kind the mapper does not take.
std::unique_ptr<CDB_ATOM_NETLIST> engines_map_to_atoms(const CDB_SGATE_HIERARCHY& hierarchy,
                                                       const ENGINES_MAP_OPTIONS& options, ENGINES_MAP_RESULT* result);
// Maps the netlist's logic (the combinational nodes between registers,
// pins, memories and cells) to LUTs of at most options.lut_inputs inputs
// with ABC, in place: the logic's nodes are replaced by LUT nodes that feed
// the same terms. A netlist without logic, or with boundary nodes, is left
// as it is. False with *error when ABC fails (the netlist is then
// unchanged). Each piece of a netlist cut for parallel synthesis is mapped
// on its own, so the result depends only on the piece.
bool engines_map_logic_to_luts(CDB_SGATE_NETLIST& netlist, const ENGINES_MAP_OPTIONS& options, std::string* error);

// The atom netlist as one structural Verilog module (ports from the I/O
// atoms' PORT and BIT) followed by the simulation models of the atom kinds,
// for simulators and equivalence checkers. False with *error for an atom it
// cannot write.
// hierarchy_module, when given, names the module a child partition's
// hierarchy atom instantiates ("" for the atom's own MODULE parameter).
using ENGINES_HIERARCHY_MODULE = std::function<std::string(const CDB_ATOM_NODE&)>;
bool engines_write_atom_verilog(const CDB_ATOM_NETLIST& atoms, const std::string& module_name, std::ostream& out,
                                std::string* error, const ENGINES_HIERARCHY_MODULE& hierarchy_module = {});
// The same into a file written whole or not at all.
bool engines_write_atom_verilog_file(const CDB_ATOM_NETLIST& atoms, const std::string& module_name,
                                     const std::string& path, std::string* error);

// One module of a design's atom netlist: a partition's atoms and the name its
// parent's hierarchy atoms instantiate it by.
struct ENGINES_ATOM_MODULE {
    std::string name;
    const CDB_ATOM_NETLIST* atoms = nullptr;
    ENGINES_HIERARCHY_MODULE hierarchy_module;  // the modules its hierarchy atoms instantiate
};
// The atom netlists of a design's partitions as one Verilog file, each module
// as engines_write_atom_verilog writes it with its hierarchy_module (the atom
// models are guarded, so they are read once), written whole or not at all.
// False with *error when two modules share a name or a module cannot be
// written.
bool engines_write_design_atom_verilog_file(const std::vector<ENGINES_ATOM_MODULE>& modules, const std::string& path,
                                            std::string* error);

// ---------------------------------------------------------------------------
// Atom netlists handed to the compiler database
// ---------------------------------------------------------------------------

// The chip entry of the namespace's compilation entries (made with the
// entries when missing).
CDB_CHIP_DB_ENTRY* engines_chip_db_entry(HDB_NAMESPACE* ns);

// ---------------------------------------------------------------------------
// RTL optimisation library
// ---------------------------------------------------------------------------

enum RTL_PASS_ENUM : int {
    RTL_PASS_HIGH_LEVEL_SYNTHESIS = 0,
    RTL_PASS_QUICK_SWEEP = 3,
    RTL_PASS_AFTER_DNI_CONVERSION = 5,
};

class RTL_ROOT {
public:
    // The clean-up passes on the hierarchy's netlist; false (posting an
    // error) when the hierarchy has no netlist.
    bool process_sgate_netlist(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, BASEX_ELABORATE_INFO* info,
                               RTL_PASS_ENUM pass);

    // The processing of one elaborated entity's netlist before it is named:
    // after extraction, and (for HDL-parser netlists) on the single
    // hierarchy. The engines do their RTL work in the synthesis phases, on
    // the named and uniquified netlists, so these two change nothing: they
    // only count their calls, which the callers do not rely on beyond the
    // call itself.
    void post_extraction_processing(CDB_SGATE_HIERARCHY* hierarchy);
    void process_sgate_netlist_single_hier(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                           BASEX_ELAB_INFO_CORE* info);

    struct CALLS {
        size_t post_extraction = 0;
        size_t single_hier = 0;
    };
    // The calls counted in this process, and their reset (tests).
    static const CALLS& calls();
    static void reset_calls();
};

// Whether the middle steps of RTL optimisation and multi-level synthesis
// run (switch "parallel_synthesis", off unless set): they are the steps
// parallel synthesis spreads over helper processes. Off, the pre-steps say
// there is no middle step.
bool engines_parallel_synthesis_on();
// Settings of the cut into pieces.
struct PARTITIONING_PARAMS {
    size_t min_pieces = 2;  // fewer pieces than this: no cut
};
// Whether the netlist is cut into pieces for parallel synthesis: when the
// middle steps run, the netlist holds
// at least min_pieces pieces that share no net, and neither components
// nor state machines tie nodes to other structures.
bool opt_create_partitions_for_parallel(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                                        const PARTITIONING_PARAMS& params);
bool opt_run_pre_parallel_rtl(BASEX_ELABORATE_INFO* info, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                              bool* no_parallel_step);
bool opt_run_parallel_rtl(BASEX_ELABORATE_INFO* info, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
bool opt_run_post_parallel_rtl(BASEX_ELABORATE_INFO* info, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
// The structured-ASIC processing after uniquify: the clean-up passes.
bool opt_run_post_uniquify_sasic(BASEX_ELABORATE_INFO* info, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
// The mapper takes every combinational node, so what is left to map is
// logic that joined the netlist after it was mapped (merged partitions,
// converted tri-states): when the hierarchy holds an atom netlist, the
// netlist is mapped again and the new atom netlist replaces it. When that
// mapping fails (an error is posted) the stale atom netlist is dropped, so
// that the atom build fails instead of building from it.
void opt_map_remaining_combs(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy, CMP_FACADE* facade);

// ---------------------------------------------------------------------------
// Parameterised module library
// ---------------------------------------------------------------------------

class LPMS_ROOT {
public:
    // Expands the operators and memories of the hierarchy's netlist; false
    // (posting an error naming the node) when one cannot be expanded.
    bool process_sgate_operators(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, BASEX_ELABORATE_INFO* info);
};

// ---------------------------------------------------------------------------
// Multi-level synthesis library (clean-up; ABC does the logic minimisation)
// ---------------------------------------------------------------------------

bool mls_run_pre_parallel_mls(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                              bool* no_parallel_step);
bool mls_run_parallel_mls(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
bool mls_run_post_parallel_mls(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
// Tri-state buses, open drains and I/O-buffer cells become what the mapper
// takes (engines_lower_cells, engines_io.h); the flag is unused.
void opt_early_convert_tristates_to_logic(CDB_SGATE_NETLIST* netlist, bool flag);

// Named multi-level synthesis functions on one netlist. The interface is
// made ready on a netlist and hierarchy, then runs functions by name:
//   "process_tristates"  the clean-up passes, tri-state structures made
//                        plain first (engines_clean_up).
// A name it does not know posts an error and answers false, as does a call
// before get_ready.
struct MLS_HELPERS {};
class MLS_INTERFACE {
public:
    MLS_HELPERS* get_helpers() { return &m_helpers; }
    bool get_ready(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy, CMP_FACADE* facade,
                   MLS_HELPERS* helpers);
    bool call_named_function(const std::string& name, const std::string& arg1, const std::string& arg2);

private:
    MLS_HELPERS m_helpers;
    CDB_SGATE_NETLIST* m_netlist = nullptr;
};

// ---------------------------------------------------------------------------
// Technology mapping library
// ---------------------------------------------------------------------------

bool scl_post_rtl_processing(CMP_FACADE* facade, SAM_FACADE* sam);
// Maps the netlist (K from smt_lut_max_inputs); the hierarchy holds the
// atom netlist for the atom build (CDB_SGATE_HIERARCHY::set_atom_netlist).
// False, posting an error naming the hierarchy, when mapping fails.
bool scl_run_ftm_tech_map(CMP_FACADE* facade, SAM_FACADE* sam, CDB_SGATE_HIERARCHY* hierarchy,
                          CDB_SGATE_NETLIST* netlist);
// Points the chip entry of the hierarchy's namespace at the atom netlist the
// hierarchy holds (the hierarchy keeps owning it); false (posting an error)
// when the hierarchy holds none.
bool scl_run_ftm_atom_build(CMP_FACADE* facade, SAM_FACADE* sam, CDB_SGATE_HIERARCHY* hierarchy,
                            CDB_SGATE_NETLIST* netlist);
bool scl_post_map_processing(CMP_FACADE* facade, SAM_FACADE* sam);
void scl_set_post_synthesis_flag(CDB_ATOM_NETLIST* atoms);
bool scl_is_post_synthesis(const CDB_ATOM_NETLIST* atoms);

// ---------------------------------------------------------------------------
// Low-level synthesis library (no-op)
// ---------------------------------------------------------------------------

namespace SYNTH::LLIS {

class LLIS_PRE_SYN_STATE {};

// The calls made of this library, in order (engines_llis.cpp): "pre_syn
// <partition> <recompile>" and "initialize <partition> <recompile>". The
// stand-in keeps no low-level synthesis state; callers rely on the call
// alone, and tests read the record.
void llis_record_call(const std::string& call);
const std::vector<std::string>& llis_recorded_calls();
void llis_clear_recorded_calls();
std::string llis_partition_text(const TARN_PARTITION& partition, bool recompile);

class LLIS_TARN {
public:
    LLIS_TARN(TARN_PARTITION& partition, bool recompile) : m_partition(&partition), m_recompile(recompile) {}
    void initialize() { llis_record_call("initialize " + llis_partition_text(*m_partition, m_recompile)); }
    bool finalize(CDB_ATOM_NETLIST*) { return true; }
    bool is_rapid_recompile() const { return m_recompile; }
    TARN_PARTITION& partition() const { return *m_partition; }

private:
    TARN_PARTITION* m_partition;
    bool m_recompile;
};

inline void run_pre_syn_rapid_recompile_on_partition(LOMB_SERVICE*, TARN_PARTITION& partition, bool recompile,
                                                    LLIS_PRE_SYN_STATE&) {
    llis_record_call("pre_syn " + llis_partition_text(partition, recompile));
}

}  // namespace SYNTH::LLIS

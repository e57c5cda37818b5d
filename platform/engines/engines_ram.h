// RAM atoms: memories (RAM nodes) that fit the family's RAM blocks are kept
// out of the LUT logic and become one atom each, ports at the boundary of
// the mapped logic like registers.
//
//   kind          inputs (port type, index)                       outputs   parameters
//   RAM_LUTRAM    WDATA 0..W-1, WE 0..W-1 (per bit), WADDR,       DOUT      WIDTH, DEPTH, FIRST_ADDRESS,
//   RAM_BLOCK     WCLK; RADDR; RCLK and RE when the read is        0..W-1    MODE, READ ("sync", "async"),
//                 clocked; a second port the same (WDATA2 ...)    DOUT2     READ2, FAMILY, INIT
//
// MODE says which ports there are: "simple_dual_port" writes through the
// first port's write inputs and reads through its read inputs; "rom" only
// reads, its words the contents INIT; "bidir_dual_port" (block RAMs only)
// has a second port with write and read inputs of its own, each port
// reading at its own address. Writes happen at the rising WCLK edge to
// the bits whose WE is 1, the second port winning on one word; the word
// at RADDR - FIRST_ADDRESS is read at once ("async") or at the rising RCLK
// edge while RE is 1 ("sync"); addresses outside the memory read 0 and
// write nothing. A block RAM reads only "sync". INIT is the contents in
// hex (word 0 in the low bits, "x" digits unknown); missing, every word
// starts unknown. Clock inputs may be inverted terms; data, address and
// enables never are.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "atom/atom_kinds.h"
#include "engines/engines_gates.h"

// The values of a RAM atom's MODE parameter.
inline constexpr char ENGINES_RAM_MODE_ROM[] = "rom";
inline constexpr char ENGINES_RAM_MODE_SIMPLE_DUAL_PORT[] = "simple_dual_port";
inline constexpr char ENGINES_RAM_MODE_BIDIR_DUAL_PORT[] = "bidir_dual_port";

enum : CDB_ATOM_TYPE {
    ENGINES_ATOM_RAM_LUTRAM = CDB_ATOM_RAM_LUTRAM,
    ENGINES_ATOM_RAM_BLOCK = CDB_ATOM_RAM_BLOCK,
};

enum : uint16_t {
    ENGINES_RAM_PORT_WDATA = 16,
    ENGINES_RAM_PORT_WE = 17,
    ENGINES_RAM_PORT_WADDR = 18,
    ENGINES_RAM_PORT_WCLK = 19,
    ENGINES_RAM_PORT_RADDR = 20,
    ENGINES_RAM_PORT_RCLK = 21,
    ENGINES_RAM_PORT_RE = 22,
    ENGINES_RAM_PORT_DOUT = 23,
    // The second port of a bidirectional dual-port RAM, in the same order.
    ENGINES_RAM_PORT_WDATA2 = 24,
    ENGINES_RAM_PORT_WE2,
    ENGINES_RAM_PORT_WADDR2,
    ENGINES_RAM_PORT_WCLK2,
    ENGINES_RAM_PORT_RADDR2,
    ENGINES_RAM_PORT_RCLK2,
    ENGINES_RAM_PORT_RE2,
    ENGINES_RAM_PORT_DOUT2,
};
// A second-port input or output: the first port's type + this.
constexpr uint16_t ENGINES_RAM_SECOND_PORT = ENGINES_RAM_PORT_WDATA2 - ENGINES_RAM_PORT_WDATA;

// The RAM atom kind a RAM node becomes in the family (named as in
// torvane.settings, any case); 0 when it fits none of the family's RAM
// atoms (or the family is empty or unknown) and is expanded instead. A
// LUT-RAM holds a ROM or a simple dual-port RAM; a block RAM a
// bidirectional dual-port RAM too. A port read without a clock counts as
// read at the clock when registers alone take its read data (see
// engines_ram_make_atom).
CDB_ATOM_TYPE engines_ram_atom_kind(const CDB_SGATE_NODE& node, const std::string& family);

// The project's device family setting ("" without one).
std::string engines_project_family(const HDB_NAMESPACE* ns);

// The family the memories of a design are mapped for: the project's family
// setting, or "" when the engines_ram_atoms setting is "off".
std::string engines_ram_atom_family(const HDB_NAMESPACE* ns);

// One input of a RAM atom and what feeds it (the AND of `all` when not empty).
struct ENGINES_RAM_SINK {
    CDB_ATOM_ITERM* term;
    engines::SIG sig;
    bool control;
    std::vector<engines::SIG> all;
};

// Adds the atom of a RAM node of the given kind and returns it: its inputs
// to *sinks, its read data outputs to *sources. A block RAM made from a
// memory read without a clock reads through the registers its read data
// feeds: they go to *absorbed (their outputs in *sources are the atom's)
// and become no atom of their own.
CDB_ATOM_NODE* engines_ram_make_atom(CDB_ATOM_NETLIST& atoms, const CDB_SGATE_NODE& node, CDB_ATOM_TYPE kind,
                           const std::string& family, std::vector<ENGINES_RAM_SINK>* sinks,
                           std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* sources,
                           std::vector<const CDB_SGATE_NODE*>* absorbed);

// The Verilog module name of a RAM atom kind's simulation model; null for
// another atom type.
const char* engines_ram_model_name(CDB_ATOM_TYPE type);
// The simulation models of the RAM atom kinds.
const char* engines_ram_models();

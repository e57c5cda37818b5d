// Latches, carry cells, tri-state structures and the device I/O-buffer
// cells on their way to atoms.
//
// Before mapping (engines_lower_cells, the first step of the clean-up)
// they become what the mapper takes:
//   carry cell          its sum output is its sum input, its carry output
//                       its carry input (the chain is plain logic);
//   input-buffer cell   its output is its pad input;
//   output-buffer cell  a tri-state buffer of its data and enable (always
//                       enabled without one); its complementary output the
//                       inverted data, always enabled;
//   open-drain buffer   a tri-state buffer of 0 enabled while its input is 0;
//   tri-state bus       one tri-state buffer where it feeds pins: its data
//                       is the OR of each driver's data while enabled, its
//                       enable the OR of the drivers' enables (a plain
//                       driver is always enabled); other readers read the
//                       data;
//   tri-state buffer    readers other than pins read its data.
// So a tri-state buffer that is left feeds output or bidirectional pins
// only, and becomes their OE (atom/atom_kinds.h); a latch becomes a latch
// atom. The I/O settings on an I/O-buffer cell's instance name go with it to
// the pins on its pad side, whose I/O atoms stand for the cell.
#pragma once

#include <unordered_map>
#include <vector>

#include "atom/atom.h"
#include "engines/engines_gates.h"

class CDB_SGATE_IO;

// Rewrites the cells above; returns the number of nodes it replaced.
size_t engines_lower_cells(CDB_SGATE_NETLIST& netlist);

// The mapper takes the node as handled here: a latch, a tri-state buffer
// feeding pins only, a bidirectional pin.
bool engines_io_takes_node(const CDB_SGATE_NODE& node);

// What an output or bidirectional pin drives: its data and its enable
// (constant 1 when it always drives, 0 when nothing drives it).
struct ENGINES_PIN_DRIVE {
    engines::SIG data;
    engines::SIG enable;
};
ENGINES_PIN_DRIVE engines_pin_drive(const CDB_SGATE_IO& pin);

// One input of an atom made here and what feeds it.
struct ENGINES_IO_SINK {
    CDB_ATOM_ITERM* term;
    engines::SIG sig;
    bool control;
};

// Adds a latch atom for every latch node: its inputs to *sinks, its output
// to *sources.
void engines_make_latch_atoms(CDB_ATOM_NETLIST& atoms, const std::vector<CDB_SGATE_NODE*>& nodes,
                              std::vector<ENGINES_IO_SINK>* sinks,
                              std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* sources);

// The simulation models of the latch atom.
const char* engines_io_models();

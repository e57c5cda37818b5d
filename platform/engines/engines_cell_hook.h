// The synthesis side's say on the LUT and register atoms the mapper makes:
// a hook set by the synthesis libraries when they start a run checks each
// of them as the family's own logic cell or flip-flop, may normalise its
// parameters, and refuses an atom the family cannot build. Without a hook
// the atoms keep what the engines gave them.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

// Called once per LUT and register atom, after the mapper has connected
// it, with the family the atoms are made for. May replace parameters of
// the atom; false, with *error saying why, when the atom is illegal in the
// family (the hook posts its own messages).
using ENGINES_CELL_HOOK = bool (*)(CDB_ATOM_NODE& atom, const std::string& family, std::string* error);

// Sets the hook for every later mapping; null removes it. Returns the hook
// it replaces.
ENGINES_CELL_HOOK engines_set_cell_hook(ENGINES_CELL_HOOK hook);

// Runs the hook on each LUT and register atom in order, stopping at the
// first refused one: "" when every atom passed (or there is no hook),
// otherwise the text of the refusal, naming the atom.
std::string engines_run_cell_hook(CDB_ATOM_NETLIST& atoms, const std::string& family);

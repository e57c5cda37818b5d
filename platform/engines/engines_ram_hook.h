// The synthesis side's say on the RAM atoms the mapper makes. The engines
// give a RAM atom its geometry (engines_ram.h); a hook set by the synthesis
// libraries when they start a run may then compute the family's own RAM
// parameters for it and refuse an atom the family cannot build. Without a
// hook the atoms keep what the engines gave them.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

// Called once per RAM atom, after the mapper has connected it, with the
// family the atom was made for. May add or replace parameters of the atom;
// false, with *error saying why, when the atom is illegal in the family
// (the hook posts its own messages).
using ENGINES_RAM_HOOK = bool (*)(CDB_ATOM_NODE& atom, const std::string& family, std::string* error);

// Sets the hook for every later mapping; null removes it. Returns the hook
// it replaces.
ENGINES_RAM_HOOK engines_set_ram_hook(ENGINES_RAM_HOOK hook);
ENGINES_RAM_HOOK engines_ram_hook();

// Runs the hook on each RAM atom of the netlist in order, stopping at the
// first refused one: "" when every atom passed (or there is no hook),
// otherwise the text of the refusal, naming the atom.
std::string engines_run_ram_hook(CDB_ATOM_NETLIST& atoms, const std::string& family);

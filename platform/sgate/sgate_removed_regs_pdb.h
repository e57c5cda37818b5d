// Gate netlist library: a removed-registers database as the payload of a
// design-database model (LOMB_PDB_MODEL), so that a process can hand the
// registers it removed to another: its name, its two settings and its
// records in order (name and reason).
#pragma once

#include <string>

#include "lomb/lomb.h"
#include "sgate/sgate_removed_regs.h"

template <>
bool LOMB_PDB_MODEL<CDB_SGATE_REMOVED_REGISTERS_DB>::write(const CDB_SGATE_REMOVED_REGISTERS_DB& db, LOMB_WRITER& w,
                                                           std::string* error);
template <>
bool LOMB_PDB_MODEL<CDB_SGATE_REMOVED_REGISTERS_DB>::read(CDB_SGATE_REMOVED_REGISTERS_DB& db, LOMB_READER& r,
                                                          std::string* error);

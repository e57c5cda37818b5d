// The one count of a netlist's atoms by kind. The closing line of a run, the
// resource-usage panel of the synthesis report and technology mapping's
// result all read it, so an atom falls in the same bucket in each (a
// bidirectional pin is an I/O pin everywhere).
#pragma once

#include <cstddef>
#include <map>

#include "atom/atom_kinds.h"

class CDB_ATOM_COUNTS {
public:
    // Adds the atoms of the netlist (flat: a black box counts as one atom;
    // empty slots and constant drivers, which are wires, are passed over)
    // and its LUT levels.
    void add(const CDB_ATOM_NETLIST& netlist);

    size_t of(CDB_ATOM_TYPE type) const;
    size_t total() const { return m_total; }
    size_t luts() const { return of(CDB_ATOM_LGCELL_LUT); }
    size_t registers() const { return of(CDB_ATOM_LGCELL_FF); }
    size_t inputs() const { return of(CDB_ATOM_IO_INPUT); }
    size_t outputs() const { return of(CDB_ATOM_IO_OUTPUT); }
    size_t bidirs() const { return of(CDB_ATOM_IO_BIDIR); }
    size_t io_pins() const { return inputs() + outputs() + bidirs(); }
    size_t rams() const { return of(CDB_ATOM_RAM_LUTRAM) + of(CDB_ATOM_RAM_BLOCK); }
    // The most LUT levels of the netlists added.
    size_t levels() const { return m_levels; }

private:
    std::map<CDB_ATOM_TYPE, size_t> m_by_type;
    size_t m_total = 0;
    size_t m_levels = 0;
};

// The longest path through the netlist's LUTs, counted in LUTs: paths start
// and end at registers, pins, RAM and other atoms (a LUT that reads only
// those is on level 1). A loop through LUTs alone is counted once around.
size_t cdb_atom_lut_levels(const CDB_ATOM_NETLIST& netlist);

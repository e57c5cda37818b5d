// One register, whatever cell holds it, read into one normal form: its
// data, clock, clock enable, synchronous and asynchronous clear and set,
// synchronous and asynchronous load, and power-up value. Everything that
// turns a register into something else (the primitive mapper, the atom
// builder, the design-model converter) reads it through this form, so a
// control is named, and its active level known, in one place.
//
// Each role is the input term that carries it (a term of the register
// node, or of a component whose ports play the roles) with the level at
// which it acts; a role the register does not have is a null term and reads
// its absent level: an enable is always on, a control never acts, data and
// clock read 0. The synchronous controls act at the clock edge while the
// enable is on (clear before load); the asynchronous ones at once, clear
// before set, a load of 0 as a clear and a load of 1 as a set.
#pragma once

#include <string>
#include <string_view>

#include "sgate/sgate.h"

enum SGATE_REGISTER_ROLE : int {
    SGATE_REGISTER_D,      // data, taken at the clock edge
    SGATE_REGISTER_CLK,    // clock; active high: the rising edge
    SGATE_REGISTER_ENA,    // clock enable
    SGATE_REGISTER_ACLR,   // asynchronous clear
    SGATE_REGISTER_ASET,   // asynchronous set
    SGATE_REGISTER_ALOAD,  // asynchronous load of ADATA
    SGATE_REGISTER_ADATA,
    SGATE_REGISTER_SCLR,   // synchronous clear
    SGATE_REGISTER_SSET,   // synchronous set
    SGATE_REGISTER_SLOAD,  // synchronous load of SDATA
    SGATE_REGISTER_SDATA,
    SGATE_REGISTER_ROLES,
};

enum class SGATE_POWER_UP { LOW, HIGH, DONT_CARE };

struct SGATE_REGISTER_INPUT {
    CDB_SGATE_ITERM* term = nullptr;  // null: the register has no such input
    bool active_low = false;          // the control acts while its input is 0
};

struct SGATE_REGISTER_FORM {
    SGATE_REGISTER_INPUT inputs[SGATE_REGISTER_ROLES];
    CDB_SGATE_OTERM* q = nullptr;
    SGATE_POWER_UP power_up = SGATE_POWER_UP::LOW;

    SGATE_REGISTER_INPUT& operator[](SGATE_REGISTER_ROLE r) { return inputs[r]; }
    const SGATE_REGISTER_INPUT& operator[](SGATE_REGISTER_ROLE r) const { return inputs[r]; }
    bool has(SGATE_REGISTER_ROLE r) const { return inputs[r].term != nullptr; }
    // What the role reads when the register has no input for it.
    bool absent_level(SGATE_REGISTER_ROLE r) const;
};

// The register node read into its form: a DFF or STATE node (inputs D, CLK,
// ENA, CLRN, PRN: clear and preset active low) or the device's register
// cell (wys.h: FFCELL, whose missing inputs are inactive). False, the form
// untouched, for any other node.
bool sgate_read_register(const CDB_SGATE_NODE& node, SGATE_REGISTER_FORM* form);

// The device's register cell (wys.h: FFCELL) in roles: the WYSIWYG type,
// the input port type that plays a role (-1 when the cell has none; the
// asynchronous and synchronous load data are one input) with the level it
// acts at, and its output port type. Whatever builds or reads the cell goes
// through these, so there is one numbering.
CDB_WYSIWYG_TYPE sgate_register_cell_type();
int sgate_register_cell_port(SGATE_REGISTER_ROLE role, bool* active_low = nullptr);
int sgate_register_cell_output();

// Power-up values by name: "low", "high", "dont_care" (the names the atom
// parameter writes), read without regard to case. False for another name.
const char* sgate_power_up_name(SGATE_POWER_UP p);
bool sgate_power_up_from_name(std::string_view name, SGATE_POWER_UP* p);

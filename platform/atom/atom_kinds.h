// The atom kinds technology mapping makes, their ports and parameters.
//
//   kind              inputs (port type, index)              outputs      parameters
//   LGCELL_LUT        DATA, 0..K-1                           OUT 0        LUT_MASK: hex text of 2^K bits,
//                                                                          bit w = the output for input word w
//                                                                          (input i is bit i of w)
//   LGCELL_FF         D, CLK, ENA, CLRN, PRN, SCLR, SSET     Q 0          POWER_UP: "low", "high", "dont_care"
//                     (one each)
//   IO_INPUT          -                                      PAD 0        PORT, BIT (see below)
//   IO_OUTPUT         PAD 0, OE 0 (optional)                 -            PORT, BIT
//   IO_BIDIR          PAD 0, OE 0                            PAD 0        PORT, BIT
//   HIERARCHY         DATA, k (input bit k)                  OUT, k       MODULE: the child's module name
//   (a black box: the instance of a child partition, synthesized on its own;
//   its port names, one per bit ("d[3]" or "en"), are the box's ports k)
//
//   LGCELL_LATCH      D, ENA (one each)                      Q 0          -
//   GND, VCC          -                                      OUT 0        -
//   (a constant 0 or 1: a wire to ground or supply, no cell; it is no
//   resource, and no LUT level)
//
// An output pin with OE drives PAD while OE is 1 and floats (z) while it
// is 0; without OE it always drives. A bidirectional pin drives so too,
// and its output is the value on the pin, its own or the one from outside.
// A latch is transparent while ENA is 1 (an ENA without a source: always)
// and holds while it is 0.
// Register controls: at the rising CLK edge Q takes 0 while SCLR is 1, else
// 1 while SSET is 1, else D while ENA is 1 (the synchronous clear and set
// act whether enabled or not); CLRN at 0 clears and PRN at 0 presets at
// once (clear first). An inverted input term is active the other way. A
// control input left without a source is inactive (ENA: always enabled;
// CLRN, PRN, SCLR, SSET: never). LUT and register data
// inputs are never inverted: their logic is in the LUTs.
// PORT is the design port the pin belongs to; BIT is the pin's index in it,
// "" for a one-bit port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "atom/atom.h"

enum : CDB_ATOM_TYPE {
    CDB_ATOM_LGCELL_LUT = 1,
    CDB_ATOM_LGCELL_FF = 2,
    CDB_ATOM_IO_INPUT = 3,
    CDB_ATOM_IO_OUTPUT = 4,
    CDB_ATOM_HIERARCHY = 5,
    CDB_ATOM_RAM_LUTRAM = 6,
    CDB_ATOM_RAM_BLOCK = 7,
    CDB_ATOM_IO_BIDIR = 8,
    CDB_ATOM_LGCELL_LATCH = 9,
    CDB_ATOM_GND = 10,
    CDB_ATOM_VCC = 11,
};

// Whether the atom is a constant driver (GND or VCC).
inline bool cdb_atom_is_constant(CDB_ATOM_TYPE type) { return type == CDB_ATOM_GND || type == CDB_ATOM_VCC; }

// Input port types of the kinds above.
enum : uint16_t {
    CDB_ATOM_PORT_DATA = 0,
    CDB_ATOM_PORT_D = 1,
    CDB_ATOM_PORT_CLK = 2,
    CDB_ATOM_PORT_ENA = 3,
    CDB_ATOM_PORT_CLRN = 4,
    CDB_ATOM_PORT_PRN = 5,
    CDB_ATOM_PORT_PAD = 6,
    CDB_ATOM_PORT_OUT = 7,
    CDB_ATOM_PORT_SCLR = 8,
    CDB_ATOM_PORT_SSET = 9,
    CDB_ATOM_PORT_OE = 10,
};

constexpr int CDB_ATOM_LUT_MAX_INPUTS = 6;

inline constexpr const char* CDB_ATOM_PARAM_LUT_MASK = "LUT_MASK";
inline constexpr const char* CDB_ATOM_PARAM_POWER_UP = "POWER_UP";
inline constexpr const char* CDB_ATOM_PARAM_PORT = "PORT";
inline constexpr const char* CDB_ATOM_PARAM_BIT = "BIT";
inline constexpr const char* CDB_ATOM_PARAM_MODULE = "MODULE";

// Name of a kind ("LGCELL_LUT"), null for another atom type.
const char* cdb_atom_kind_name(CDB_ATOM_TYPE type);

// A parameter's value, none when the atom does not have it.
std::optional<std::string> cdb_atom_parameter(const CDB_ATOM_NODE& atom, const std::string& name);
// Sets (or replaces) a parameter.
void cdb_atom_set_parameter(CDB_ATOM_NODE& atom, const std::string& name, const std::string& value);

// LUT masks as text: the 2^inputs low bits of mask in hex, most significant
// digit first (one digit at least).
std::string cdb_atom_lut_mask_text(uint64_t mask, int inputs);
// The mask of a text written so; none for text that is not hex or too long.
std::optional<uint64_t> cdb_atom_lut_mask_parse(const std::string& text, int inputs);

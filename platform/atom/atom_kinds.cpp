/*
 * Gives atom kinds their names, reads and writes parameters as strings, and converts LUT masks to
 * and from hex text. Both mask functions take their width from low_bits, but the writer silently
 * drops bits above it while the parser refuses them.
 */
#include "atom/atom_kinds.h"

#include <cctype>

const char* cdb_atom_kind_name(CDB_ATOM_TYPE type) {
    switch (type) {
    case CDB_ATOM_LGCELL_LUT: return "LGCELL_LUT";
    case CDB_ATOM_LGCELL_FF: return "LGCELL_FF";
    case CDB_ATOM_IO_INPUT: return "IO_INPUT";
    case CDB_ATOM_IO_OUTPUT: return "IO_OUTPUT";
    case CDB_ATOM_HIERARCHY: return "HIERARCHY";
    case CDB_ATOM_RAM_LUTRAM: return "RAM_LUTRAM";
    case CDB_ATOM_RAM_BLOCK: return "RAM_BLOCK";
    case CDB_ATOM_IO_BIDIR: return "IO_BIDIR";
    case CDB_ATOM_LGCELL_LATCH: return "LGCELL_LATCH";
    case CDB_ATOM_GND: return "GND";
    case CDB_ATOM_VCC: return "VCC";
    default: return nullptr;
    }
}

std::optional<std::string> cdb_atom_parameter(const CDB_ATOM_NODE& atom, const std::string& name) {
    if (const std::string_view* v = atom.find_parameter(name)) return std::string(*v);
    return std::nullopt;
}

void cdb_atom_set_parameter(CDB_ATOM_NODE& atom, const std::string& name, const std::string& value) {
    atom.set_parameter(name, value);
}

namespace {
uint64_t low_bits(int inputs) {
    int bits = 1 << inputs;
    // Six inputs make 64 bits, and shifting a 64-bit value by 64 is undefined, so that width gets
    // all ones directly; 2 inputs give 0xF.
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}
}  // namespace

std::string cdb_atom_lut_mask_text(uint64_t mask, int inputs) {
    mask &= low_bits(inputs);
    // A hex digit holds four mask bits: 3 inputs need 2 digits, 6 need 16, and 0 or 1 input still
    // takes one.
    int digits = inputs <= 2 ? 1 : 1 << (inputs - 2);
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int d = digits; d-- > 0;) s += hex[(mask >> (4 * d)) & 0xF];
    return s;
}

std::optional<uint64_t> cdb_atom_lut_mask_parse(const std::string& text, int inputs) {
    // Sixteen digits fill exactly 64 bits, so the shifts below lose nothing.
    if (text.empty() || text.size() > 16 || inputs < 0 || inputs > CDB_ATOM_LUT_MAX_INPUTS) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    // The value is judged, not the digit count: for 2 inputs "0F" parses as 15, but "1F" is
    // refused.
    if (v & ~low_bits(inputs)) return std::nullopt;
    return v;
}

/*
 * Finds a primitive's type by comparing a name with a fixed table, whose index is the type
 * returned.
 */
#include "dbs/dbs_primitive_names.h"

#include <cctype>
#include <cstddef>

namespace {

// Primitive names by type (the stand-in's own set; upper case).
constexpr const char* PRIMITIVE_NAMES[] = {
    "AND2", "AND3", "AND4", "AND8", "BAND2", "BOR2", "BNAND2", "BNOR2", "CARRY", "CARRY_SUM", "CASCADE",
    "DFF", "DFFE", "DFFEA", "DFFEAS", "DLATCH", "EXP", "GLOBAL", "GND", "JKFF", "JKFFE", "LATCH", "LGCELL",
    "NAND2", "NAND3", "NAND4", "NOR2", "NOR3", "NOR4", "NOT", "OPNDRN", "OR2", "OR3", "OR4", "OR8", "SOFT",
    "SRFF", "SRFFE", "TFF", "TFFE", "TRI", "VCC", "WIRE", "XNOR", "XOR",
};

// Both texts must end together, so AND does not match AND2.
bool same_name(const std::string& a, const char* b, bool case_sensitive) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        // toupper is undefined for negative values other than EOF, which a plain char may hold.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (case_sensitive ? x != y : std::toupper(x) != std::toupper(y)) return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

int db_get_primitive_type_by_name(const std::string& name, int table_kind) {
    bool case_sensitive = table_kind == DB_PRIMITIVE_TABLE_CASE_SENSITIVE;
    // Indexes run from 0 (AND2) to 44 (XOR), below DB_UNDEFINED, so a match cannot look like a
    // miss.
    for (size_t t = 0; t < std::size(PRIMITIVE_NAMES); ++t)
        if (same_name(name, PRIMITIVE_NAMES[t], case_sensitive)) return static_cast<int>(t);
    return DB_UNDEFINED;
}

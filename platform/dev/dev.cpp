/*
 * Keeps device families and parts in two constant tables and answers queries by searching them
 * from the first row. An unknown number is no error: lookups fall back to null, false, -1, an
 * empty string or the given family. Names are compared after squash has been applied to both
 * sides. The only state that changes is the current device, which is kept apart from the tables.
 */
#include "dev/dev.h"

#include <algorithm>
#include <cctype>

#include "gen/gen.h"

namespace {

// Drops whitespace and underscores and lowers the case, so "Sennet 10" and "sennet_10" both become
// "sennet10". Hyphens stay: "FW100C8" does not match "FW100-C8".
std::string squash(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '_') out += gen_tolower(c);
    return out;
}

bool in_list(const std::string& name, std::initializer_list<const char*> list) {
    std::string n = squash(name);
    for (const char* s : list)
        if (n == squash(s)) return true;
    return false;
}

// Shared by the whole process and not locked; it is DEV_PART_INVALID until set_current_device is
// called.
DEV_PART_ENUM g_current_device = DEV_PART_INVALID;

}  // namespace

// Built on the first call and never changed afterwards, so row pointers handed out by
// dev_find_family stay valid while the program runs. Each row ends with the base family, the
// traits and the number of LUT inputs.
const std::vector<DEV_FAMILY_INFO>& dev_family_table() {
    static const std::vector<DEV_FAMILY_INFO> t = {
        {DEV_FAMILY_DRAVIK, "Dravik", "dravik", DEV_FAMILY_DRAVIK, {DEV_FAMILY_TRAIT_LUT6}, 6},
        {DEV_FAMILY_AMBREL, "Ambrel", "ambrel", DEV_FAMILY_AMBREL, {}, 4},
        {DEV_FAMILY_KESTRIN, "Kestrin", "kestrin", DEV_FAMILY_KESTRIN, {}, 4},
        {DEV_FAMILY_OMBREL, "Ombrel", "ombrel", DEV_FAMILY_OMBREL, {DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS, DEV_FAMILY_TRAIT_LUT6}, 6},
        {DEV_FAMILY_TESSIN, "Tessin", "tessin", DEV_FAMILY_TESSIN, {DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS}, 4},
        {DEV_FAMILY_FENWYR, "Fenwyr", "fenwyr", DEV_FAMILY_FENWYR,
         {DEV_FAMILY_TRAIT_PARTIAL_RECONFIGURATION, DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS, DEV_FAMILY_TRAIT_LUT6}, 6},
        {DEV_FAMILY_SENNET10, "Sennet 10", "sennet10", DEV_FAMILY_FENWYR,
         {DEV_FAMILY_TRAIT_PARTIAL_RECONFIGURATION, DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS, DEV_FAMILY_TRAIT_LUT6}, 6},
        {DEV_FAMILY_ZINDLE, "Zindle", "zindle", DEV_FAMILY_ZINDLE,
         {DEV_FAMILY_TRAIT_PARTIAL_RECONFIGURATION, DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS, DEV_FAMILY_TRAIT_LUT6}, 6},
        {DEV_FAMILY_GENERIC, "Generic", "generic", DEV_FAMILY_GENERIC, {DEV_FAMILY_TRAIT_LUT6}, 6},
    };
    return t;
}

// Row order matters: create_typical_device takes the first part of a family. Part numbers are not
// positions in the table, so rows are found by searching, not by indexing.
const std::vector<DEV_PART_INFO>& dev_part_table() {
    static const std::vector<DEV_PART_INFO> t = {
        {1, "DR50-C6", DEV_FAMILY_DRAVIK, 100, {}, {}},
        {2, "AM10-C7", DEV_FAMILY_AMBREL, 200, {}, {}},
        {3, "KS20-C7", DEV_FAMILY_KESTRIN, 300, {}, {}},
        // The family's typical part is its first: one synthesis supports.
        {10, "OM60-C6", DEV_FAMILY_OMBREL, 1000, {}, {}},
        {4, "OM40-C6", DEV_FAMILY_OMBREL, 400, {DEV_PART_TRAIT_NOT_SUPPORTED_BY_SYNTHESIS}, {}},
        {5, "TS30-C8", DEV_FAMILY_TESSIN, 500, {}, {}},
        {6, "FW100-C8", DEV_FAMILY_FENWYR, 600, {}, {DEV_DEVICE_TRAIT_TILE_IP}},
        {7, "SN10-C6", DEV_FAMILY_SENNET10, 700, {}, {}},
        {8, "ZN200-C7", DEV_FAMILY_ZINDLE, 800, {}, {DEV_DEVICE_TRAIT_TILE_IP}},
        {9, "GENERIC", DEV_FAMILY_GENERIC, 900, {}, {}},
    };
    return t;
}

const DEV_FAMILY_INFO* dev_find_family(DEV_FAMILY_ENUM f) {
    for (auto& i : dev_family_table())
        if (i.family == f) return &i;
    return nullptr;
}

const DEV_PART_INFO* dev_find_part(DEV_PART_ENUM p) {
    for (auto& i : dev_part_table())
        if (i.part == p) return &i;
    return nullptr;
}

const DEV_PART_INFO* dev_find_part_by_name(const std::string& name) {
    for (auto& i : dev_part_table())
        if (squash(i.name) == squash(name)) return &i;
    return nullptr;
}

// Family, part and device traits are all plain integers, so the compiler does not notice a trait
// passed to the wrong test. An unknown family has no traits.
bool DEV_FAMILY_MANAGER::test_trait_of(DEV_FAMILY_ENUM family, int trait) {
    const DEV_FAMILY_INFO* f = dev_find_family(family);
    return f && std::find(f->traits.begin(), f->traits.end(), trait) != f->traits.end();
}

// A derived family maps to the one it builds on, as Sennet 10 (54) does to Fenwyr (52); a family
// that is its own base, or is not in the table, comes back unchanged.
DEV_FAMILY_ENUM DEV_FAMILY_MANAGER::get_base_family_enum(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_INFO* f = dev_find_family(family);
    return f ? f->base_family : family;
}

bool DEV_PART_MANAGER::test_part_trait_of(DEV_PART_ENUM part, int trait) {
    const DEV_PART_INFO* p = dev_find_part(part);
    return p && std::find(p->part_traits.begin(), p->part_traits.end(), trait) != p->part_traits.end();
}

// The -1 for an unknown part matches no device in the table, so test_device_trait_of answers false
// for it.
int DEV_PART_MANAGER::get_device_of(DEV_PART_ENUM part) {
    const DEV_PART_INFO* p = dev_find_part(part);
    return p ? p->device : -1;
}

// The first part with this device decides, so parts added for the same device must list the same
// device traits.
bool DEV_PART_MANAGER::test_device_trait_of(int device, int trait) {
    for (auto& p : dev_part_table())
        if (p.device == device)
            return std::find(p.device_traits.begin(), p.device_traits.end(), trait) != p.device_traits.end();
    return false;
}

DEV_PART_ENUM DMGR_UTILITY::get_current_device() { return g_current_device; }
// The number is stored without a look at the table; an unknown part shows up only when it is
// looked up later.
void DMGR_UTILITY::set_current_device(DEV_PART_ENUM p) { g_current_device = p; }

// For Ombrel this gives part 10 (OM60-C6), which stands before part 4 in the table.
DEV_PART_ENUM DMGR_UTILITY::create_typical_device(DEV_FAMILY_ENUM family) {
    for (auto& p : dev_part_table())
        if (p.family == family) return p.part;
    return DEV_PART_INVALID;
}

std::string dstr_get_user_string(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_INFO* f = dev_find_family(family);
    return f ? f->user_name : "";
}

std::string dstr_get_debug_string(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_INFO* f = dev_find_family(family);
    return f ? f->debug_name : "";
}

// Either name of a family matches. An unknown name gives nullopt rather than DEV_FAMILY_NONE, so
// callers must test the result before using it.
std::optional<DEV_FAMILY_ENUM> dstr_get_dev_family_enum_by_string(const std::string& name) {
    std::string n = squash(name);
    for (auto& f : dev_family_table())
        if (n == squash(f.user_name) || n == squash(f.debug_name)) return f.family;
    return std::nullopt;
}

// Spacing and case are free, so "2.5v" matches "2.5 V", but the hyphen in "3.3-V LVTTL" is
// required.
bool dstr_exists_dev_io_standard_enum_by_string(const std::string& name) {
    return in_list(name, {"1.2 V", "1.5 V", "1.8 V", "2.5 V", "3.3-V LVTTL", "3.3-V LVCMOS", "LVDS", "SSTL-15", "HSTL-18"});
}

bool dstr_exists_dev_current_strength_enum_by_string(const std::string& name) {
    return in_list(name, {"2mA", "4mA", "8mA", "12mA", "16mA", "MINIMUM CURRENT", "MAXIMUM CURRENT"});
}

// "OFF" is a value of its own here and counts as existing.
bool dstr_exists_dev_oct_impedance_matching_enum_by_string(const std::string& name) {
    return in_list(name, {"OFF", "SERIES 25 OHM", "SERIES 50 OHM", "PARALLEL 50 OHM"});
}

// Device database: families by number with their traits, parts and
// devices, user/debug strings of families, and the symbol tables between
// names and enum values. Names are this library's table (family_table()).
#pragma once

#include <optional>
#include <string>
#include <vector>

using DEV_FAMILY_ENUM = int;
enum : int {
    DEV_FAMILY_NONE = 0,
    DEV_FAMILY_DRAVIK = 15,
    DEV_FAMILY_AMBREL = 23,   // refused by synthesis
    DEV_FAMILY_KESTRIN = 28,
    DEV_FAMILY_OMBREL = 29,
    DEV_FAMILY_TESSIN = 44,
    DEV_FAMILY_FENWYR = 52,
    DEV_FAMILY_SENNET10 = 54,
    DEV_FAMILY_ZINDLE = 66,
    DEV_FAMILY_GENERIC = 77,
};

using DEV_PHYS_IMPL_ENUM = int;
constexpr DEV_PHYS_IMPL_ENUM DEV_PHYS_IMPL_DEFAULT = 1;

// Family traits (numbers fixed by their callers).
enum : int {
    DEV_FAMILY_TRAIT_PARTIAL_RECONFIGURATION = 40,
    DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS = 122,
    DEV_FAMILY_TRAIT_LUT6 = 123,
};
using DEV_DEVICE_TRAIT_ENUM = int;
enum : int { DEV_DEVICE_TRAIT_TILE_IP = 59 };
// Part traits.
enum : int { DEV_PART_TRAIT_NOT_SUPPORTED_BY_SYNTHESIS = 8 };

using DEV_PART_ENUM = int;
constexpr DEV_PART_ENUM DEV_PART_INVALID = -1;

struct DEV_FAMILY_INFO {
    DEV_FAMILY_ENUM family;
    const char* user_name;   // "Fenwyr"
    const char* debug_name;  // "fenwyr"
    DEV_FAMILY_ENUM base_family;
    std::vector<int> traits;
    int lut_inputs;
};

struct DEV_PART_INFO {
    DEV_PART_ENUM part;
    const char* name;        // "FW100-C8"
    DEV_FAMILY_ENUM family;
    int device;
    std::vector<int> part_traits;
    std::vector<int> device_traits;
};

const std::vector<DEV_FAMILY_INFO>& dev_family_table();
const std::vector<DEV_PART_INFO>& dev_part_table();
const DEV_FAMILY_INFO* dev_find_family(DEV_FAMILY_ENUM f);
const DEV_PART_INFO* dev_find_part(DEV_PART_ENUM p);
const DEV_PART_INFO* dev_find_part_by_name(const std::string& name);

class DEV_FAMILY_MANAGER {
public:
    static bool test_trait_of(DEV_FAMILY_ENUM family, int trait);
    static DEV_FAMILY_ENUM get_base_family_enum(DEV_FAMILY_ENUM family);
};

class DEV_PART_MANAGER {
public:
    static bool test_part_trait_of(DEV_PART_ENUM part, int trait);
    static int get_device_of(DEV_PART_ENUM part);
    static bool test_device_trait_of(int device, int trait);
};

// Current and typical devices of the compilation.
class DMGR_UTILITY {
public:
    static DEV_PART_ENUM get_current_device();
    static void set_current_device(DEV_PART_ENUM p);
    // First part of the family in the table; DEV_PART_INVALID when none.
    static DEV_PART_ENUM create_typical_device(DEV_FAMILY_ENUM family);
};

// Family names: user "Fenwyr", debug "fenwyr"; unknown values give "".
std::string dstr_get_user_string(DEV_FAMILY_ENUM family);
std::string dstr_get_debug_string(DEV_FAMILY_ENUM family);
// Family from a user or debug name (case-insensitive, blanks ignored).
std::optional<DEV_FAMILY_ENUM> dstr_get_dev_family_enum_by_string(const std::string& name);
bool dstr_exists_dev_io_standard_enum_by_string(const std::string& name);
bool dstr_exists_dev_current_strength_enum_by_string(const std::string& name);
bool dstr_exists_dev_oct_impedance_matching_enum_by_string(const std::string& name);

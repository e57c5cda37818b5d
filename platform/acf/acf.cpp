/*
 * Answers questions about assignment variables from one built-in table: number to identifier, user
 * name, traits and resolution, and text back to number. Lookups by number go through
 * acf_find_variable, a binary search over the table that acf_variable_table builds and sorts on
 * first use; lookups by text scan the same table in number order. Section names, argument names
 * and enumerated values don't touch that table and come from switches or a small separate array.
 * Nothing changes after the table is built, so calls may come in any order.
 */
#include "acf/acf.h"

#include <algorithm>
#include <cstring>

#include "fio/fio.h"

namespace {

// The null test must come first: a table row may have no user name, and such a row then simply
// never matches instead of passing null to the comparison.
bool iequals(const std::string& a, const char* b) { return b && fio_equal_nocase(a, b); }

constexpr int T = ACF_TRAIT_TARGET;
constexpr int D = ACF_TRAIT_DEBUG;
// Includes the target bit, so the value is 4 | 1 = 5 and I/O variables also pass a test for
// ACF_TRAIT_TARGET. Dropping that bit would change both acf_variable_takes_target and
// acf_get_resolution for them.
constexpr int IO = ACF_TRAIT_IO | ACF_TRAIT_TARGET;
constexpr int G = ACF_SECTION_TYPE_GLOBAL;
constexpr int E = ACF_SECTION_TYPE_ENTITY;

}  // namespace

// Returns a reference to a function-local static, so the table is built once, on the first call,
// and rows keep their addresses for the rest of the program. Pointers handed out by
// acf_find_variable rely on this.
const std::vector<ACF_VARIABLE_INFO>& acf_variable_table() {
    static const std::vector<ACF_VARIABLE_INFO> table = [] {
        // Columns follow ACF_VARIABLE_INFO: number, identifier, user name, traits, section, enum
        // type. The two names can differ, as in row 184, which is OUTPUT_FILE as an identifier but
        // PARTITION_OUTPUT_FILE as a user name. Numbers must stay unique, because a search by
        // number returns a single row.
        std::vector<ACF_VARIABLE_INFO> t = {
            {6, "ASSIGNMENT_GROUP", "ASSIGNMENT_GROUP", T, G, 0},
            {10, "TIMING_GROUP", "TIMING_GROUP", T, G, 0},
            {92, "PLOV_FILE", "PLOV_FILE", 0, G, 0},
            {93, "PLOV_SECTION", "PLOV_SECTION", 0, G, 0},
            {100, "PLOV_REVISION", "PLOV_REVISION", 0, G, 0},
            {154, "IP_RECORD_DB_DIRECTORY", "IP_RECORD_DB_DIRECTORY", 0, G, 0},
            {162, "MULTI_INT_A", "MULTI_INT_A", T, E, 0},
            {163, "MULTI_INT_B", "MULTI_INT_B", T, E, 0},
            {179, "INVALID_DESIGN_SOURCE", "INVALID_DESIGN_SOURCE", 0, G, 0},
            {184, "OUTPUT_FILE", "PARTITION_OUTPUT_FILE", T, G, 0},
            {199, "PRE_COMPILED_MODULES", "PRE_COMPILED_MODULES", 0, G, 0},
            {203, "VIRTUAL_PIN", "VIRTUAL_PIN", IO, G, 0},
            {208, "LOCATION", "LOCATION", IO, G, 0},
            {216, "IO_216", "IO_REGISTER_PACKING", IO, G, 0},
            {217, "IO_217", "IO_DELAY_CHAIN", IO, G, 0},
            {218, "IO_218", "IO_SLEW_RATE", IO, G, 0},
            {221, "LOCATION_MOVED", "LOCATION_MOVED", IO, G, 0},
            {323, "SDC_STATEMENT", "SDC_STATEMENT", 0, G, 0},
            {325, "SDC_UNIQUIFIED_STATEMENT", "SDC_UNIQUIFIED_STATEMENT", 0, G, 0},
            {326, "IO_326", "IO_TERMINATION", IO, G, 0},
            {381, "LMF_TIE_LOW", "LMF_TIE_LOW", 0, G, 0},
            {382, "LMF_TIE_HIGH", "LMF_TIE_HIGH", 0, G, 0},
            {384, "USER_LMF", "USER_LIBRARY_MAPPING_FILE", 0, G, 0},
            {386, "GENERAL_LMF", "LIBRARY_MAPPING_FILE", 0, G, 0},
            {388, "VERILOG_LMF", "VERILOG_LIBRARY_MAPPING_FILE", 0, G, 0},
            {400, "PARAMETER", "PARAMETER", T, E, 0},
            {402, "FAMILY", "FAMILY", 0, G, 0},
            {403, "DEVICE", "DEVICE", 0, G, 0},
            {407, "CONFIGURATION_FILE", "CONFIGURATION_FILE", 0, G, 0},
            {408, "ROOT", "TOP_LEVEL_ENTITY", 0, G, 0},
            {409, "SECONDARY_ROOT", "SECONDARY_TOP_LEVEL_ENTITY", 0, G, 0},
            {410, "SOURCE_FILE", "SOURCE_FILE", 0, G, 0},
            {413, "IO_413", "IO_OUTPUT_ENABLE_GROUP", IO, G, 0},
            {416, "KEEP", "KEEP", T, G, 0},
            {431, "NO_INITIALIZATION_FLOW", "NO_INITIALIZATION_FLOW", 0, G, 0},
            {432, "REMOVE_REDUNDANT_LOGIC_CELLS", "REMOVE_REDUNDANT_LOGIC_CELLS", T, G, 0},
            {435, "CARRY_CHAIN_DEFAULT", "AUTO_CARRY_CHAINS", T, G, 0},
            {436, "CASCADE_CHAIN_DEFAULT", "AUTO_CASCADE_CHAINS", T, G, 0},
            {443, "DERIVED_REGISTER", "DERIVED_REGISTER", T | D, G, 0},
            {444, "IGNORE_POWER_UP", "IGNORE_POWER_UP", T, G, 0},
            {466, "PRESERVE_REGISTER", "PRESERVE_REGISTER", T, G, 0},
            {467, "PRESERVE_HIERARCHY", "PRESERVE_HIERARCHICAL_BOUNDARY", T, G, 0},
            {486, "NETLIST_OPTIMIZATION", "ADV_NETLIST_OPT_ALLOWED", T, G, 3},
            {531, "INSTANTIATION_PARAMETER", "INSTANTIATION_PARAMETER", T, E, 0},
            {551, "IO_551", "IO_WEAK_PULL_UP", IO, G, 0},
            {568, "TIMING_DRIVEN_SYNTHESIS", "TIMING_DRIVEN_SYNTHESIS", 0, G, 0},
            {579, "PRESERVE_FANOUT", "PRESERVE_FANOUT", T, G, 0},
            {580, "PRESERVE_FANOUT_FREE", "PRESERVE_FANOUT_FREE_NODE", T, G, 0},
            {591, "SYNTHESIS_SETTING_591", "SYNTHESIS_EFFORT_LEVEL", 0, G, 0},
            {592, "OPTIMIZED_AWAY_ROWS", "REPORT_OPTIMIZED_AWAY_ROWS", 0, G, 0},
            {593, "GROUP_IDENTICAL_HIERARCHIES", "REPORT_GROUP_IDENTICAL_HIERARCHIES", 0, G, 0},
            {596, "SYNTHESIS_SETTING_596", "SYNTHESIS_SEED", 0, G, 0},
            {606, "BLOCK_DESIGN_NAMING", "BLOCK_DESIGN_NAMING", 0, G, 0},
            {624, "ENABLE_LLIS", "ENABLE_LOW_LEVEL_SYNTHESIS", 0, G, 0},
            {647, "PROJECT_SWITCH", "SYNTHESIS_ENABLED", 0, G, 0},
            {654, "REPORT_PARAMETERS", "REPORT_PARAMETER_SETTINGS", 0, G, 0},
            {655, "REPORT_PARAMETERS_TO_TEXT", "REPORT_PARAMETER_SETTINGS_TO_ASCII_MERIDIAN", 0, G, 0},
            {656, "REPORT_SOURCE_ASSIGNMENTS", "REPORT_SOURCE_ASSIGNMENTS", 0, G, 0},
            {657, "REPORT_SOURCE_ASSIGNMENTS_TO_TEXT", "REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN", 0, G, 0},
            {662, "STATE_MACHINE_PROCESSING", "STATE_MACHINE_PROCESSING", T, G, 0},
            {664, "FORMAL_VERIFICATION_SOURCES", "FORMAL_VERIFICATION_SOURCES", 0, G, 0},
            {665, "HIERARCHICAL_DUMP", "HIERARCHICAL_DUMP", 0, G, 0},
            {666, "REPORT_ROW_LIMIT", "REPORT_ROW_LIMIT", 0, G, 0},
            {668, "INITIAL_VALUE_WARNING_AS_ERROR", "INITIAL_VALUE_WARNING_AS_ERROR", 0, G, 0},
            {671, "KEEP_COMBINATIONAL", "KEEP_COMBINATIONAL_NODE", T, G, 0},
            {676, "TILE_IP", "TILE_IP", T, G, 0},
            {679, "CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL", "CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL", 0, G, 0},
            {689, "EIO_PIN", "EIO_PIN", IO, G, 0},
            {690, "STICK_REGISTER_AND_GO_WRONG", "STICK_REGISTER", T | D, G, 6},
            {701, "PORT_TO_PIN", "PORT_TO_PIN", IO, G, 0},
            {750, "FORCED_FAMILY_AUTO", "DEVICE_AUTO", 0, G, 0},
            {900, "CONFIGURATION_FILE_2", "CONFIGURATION_FILE_2", 0, G, 0},
            {932, "CURRENT_STRENGTH", "CURRENT_STRENGTH", IO, G, 0},
            {934, "IO_DIRECTION_CLASS", "IO_DIRECTION_CLASS", IO, G, 141},
            {935, "IO_935", "IO_BANK_CLASS", IO, G, 142},
            {936, "IO_936", "IO_DRIVE_CLASS", IO, G, 143},
            {955, "IO_955", "IO_LEGACY_SETTING", IO, G, 0},
            {956, "IO_956", "IO_MAXIMUM_TOGGLE_RATE", IO, G, 0},
            {957, "IO_STANDARD", "IO_STANDARD", IO, G, 0},
            {958, "IO_958", "IO_OUTPUT_TERMINATION", IO, G, 0},
            {963, "IO_963", "IO_INPUT_TERMINATION", IO, G, 0},
            {964, "IO_964", "IO_BUS_HOLD", IO, G, 0},
            {966, "IO_966", "IO_ON_OFF", IO, G, 0},
            {1100, "IO_1100", "IO_PCI_CLAMP", IO, G, 0},
            {1107, "IO_INPUT_DIRECTION", "IO_INPUT_DIRECTION", IO, G, 0},
            {1108, "IO_OUTPUT_DIRECTION", "IO_OUTPUT_DIRECTION", IO, G, 0},
            {1110, "IO_DIGITS", "IO_PIN_NUMBER", IO, G, 0},
            {1112, "IO_1112", "IO_SLEW_CONTROL", IO, G, 0},
            {1113, "IO_1113", "IO_DIFFERENTIAL", IO, G, 0},
            {1215, "IO_1215", "IO_DELAY_1215", IO, G, 0},
            {1216, "IO_1216", "IO_DELAY_1216", IO, G, 0},
            {1217, "IO_1217", "IO_DELAY_1217", IO, G, 0},
            {1279, "IO_1279", "IO_VREF_GROUP", IO, G, 0},
            {1701, "PRESERVE_FOR_DEBUG_TAG", "PRESERVE_FOR_DEBUG_TAG", T | D, G, 0},
            {1702, "PRESERVE_FOR_DEBUG_ENABLE", "PRESERVE_FOR_DEBUG_ENABLE", 0, G, 0},
            {1703, "PRESERVE_IF_STUCK", "PRESERVE_IF_STUCK", T, G, 0},
            {1922, "PARTITION", "PARTITION", T, G, 0},
            {1923, "RTL_PARAMETER", "RTL_PARAMETER", T, G, 0},
            {1924, "LOMB_FILE_PARTITION", "PARTITION_DATABASE_FILE", T, G, 0},
            {1925, "PRE_COMPILED_MODULE", "PRE_COMPILED_MODULE", T, G, 0},
            {1928, "ENTITY_REBINDING", "ENTITY_REBINDING", T, G, 0},
            {1931, "PRESERVE", "PARTITION_PRESERVE", T, G, 0},
            {1934, "PARTIAL_RECONFIGURATION_PARTITION", "PARTIAL_RECONFIGURATION_PARTITION", T, G, 0},
            {1936, "PERIPHERY_REUSE_CORE", "PERIPHERY_REUSE_CORE", T, G, 0},
            {1940, "EMPTY", "PARTITION_EMPTY", T, G, 0},
            {1955, "IO_1955", "IO_1955", IO, G, 0},
            {1956, "IO_1956", "IO_1956", IO, G, 0},
            {1967, "IO_1967", "IO_1967", IO, G, 0},
            {1968, "IO_1968", "IO_1968", IO, G, 0},
            {1990, "CREATED_FROM", "CREATED_FROM", T | D, G, 0},
        };
        // The binary search in acf_find_variable needs ascending numbers. Sorting here means a new
        // row may be written anywhere in the list without breaking that.
        std::sort(t.begin(), t.end(), [](auto& a, auto& b) { return a.number < b.number; });
        return t;
    }();
    return table;
}

// Returns null for a number with no row, so callers test the result before reading it. The pointer
// refers into the static table and must not be freed.
const ACF_VARIABLE_INFO* acf_find_variable(int var) {
    const auto& t = acf_variable_table();
    // Finds the first row whose number is not below var, which may be a larger number or the end
    // of the table.
    auto it = std::lower_bound(t.begin(), t.end(), var, [](const ACF_VARIABLE_INFO& a, int v) { return a.number < v; });
    // The end test must precede the dereference. For var 164 the search stops at row 179, the
    // numbers differ and the result is null; for 2000 it reaches the end, also null.
    return it != t.end() && it->number == var ? &*it : nullptr;
}

std::string acf_variable_type_to_string(int var) {
    // Zero has no row, so without this case it would come out as "ACF_VARIABLE_0".
    if (var == ACF_VARIABLE_TYPE_NONE) return "NONE";
    const ACF_VARIABLE_INFO* v = acf_find_variable(var);
    // For example, 402 gives "FAMILY" and 5, which has no row, gives "ACF_VARIABLE_5". That
    // fallback text does not convert back: acf_string_to_variable_type_enum returns
    // ACF_VARIABLE_TYPE_NONE for it.
    return v ? v->identifier : "ACF_VARIABLE_" + std::to_string(var);
}

// Null can mean either an unknown number or a row without a user name, and the caller can't tell
// which from the result.
const char* acf_get_variable_user_name(int var) {
    const ACF_VARIABLE_INFO* v = acf_find_variable(var);
    return v ? v->user_name : nullptr;
}

// Compares with the user name column only: "top_level_entity" gives 408, while the identifier
// "ROOT" of the same row is not found here. The scan is linear, and if two rows shared a name the
// lower number would win.
int acf_user_name_to_variable_type_enum(const std::string& user_name) {
    for (auto& v : acf_variable_table())
        if (iequals(user_name, v.user_name)) return v.number;
    return ACF_VARIABLE_TYPE_NONE;
}

// Same scan over the identifier column, so "root" gives 408 and "TOP_LEVEL_ENTITY" gives
// ACF_VARIABLE_TYPE_NONE.
int acf_string_to_variable_type_enum(const std::string& identifier) {
    for (auto& v : acf_variable_table())
        if (iequals(identifier, v.identifier)) return v.number;
    return ACF_VARIABLE_TYPE_NONE;
}

bool acf_variable_takes_target(int var) { return acf_test_variable_trait_of(var, ACF_TRAIT_TARGET); }

// With several bits in trait, one shared bit is enough for true. For variable 443, whose traits
// are 1 | 2 = 3, a test for ACF_TRAIT_DEBUG succeeds and one for ACF_TRAIT_IO fails. An unknown
// variable or a trait of 0 gives false.
bool acf_test_variable_trait_of(int var, int trait) {
    const ACF_VARIABLE_INFO* v = acf_find_variable(var);
    return v && (v->traits & trait) != 0;
}

// Never returns null; kinds without a case, such as 9, give "UNKNOWN". The component kind yields
// the symbol "%" rather than a word.
const char* acf_get_section_name(int kind) {
    switch (kind) {
    case ACF_SECTION_TYPE_NONE: return "NONE";
    case ACF_SECTION_TYPE_CHIP: return "CHIP";
    case ACF_SECTION_TYPE_ENTITY: return "ENTITY";
    case ACF_SECTION_TYPE_GLOBAL: return "GLOBAL";
    case ACF_SECTION_TYPE_INSTANCE: return "INSTANCE";
    case ACF_SECTION_TYPE_PROJECT: return "PROJECT";
    case ACF_SECTION_TYPE_PARTITION: return "PARTITION";
    case ACF_SECTION_TYPE_COMPONENT: return "%";
    case ACF_SECTION_TYPE_SYNTHESIS: return "SYNTHESIS";
    default: return "UNKNOWN";
    }
}

int acf_get_resolution(int var) {
    const ACF_VARIABLE_INFO* v = acf_find_variable(var);
    // An unknown variable gets the same answer as a project-level one, so 0 does not prove that
    // the variable exists.
    if (!v) return 0;
    // Must be tested before the trait, because entity rows carry the target bit too. PARAMETER
    // (400) gives 1 here and would give 2 if the order were swapped; VIRTUAL_PIN (203) goes on to
    // give 2, and FAMILY (402) gives 0.
    if (v->section == ACF_SECTION_TYPE_ENTITY) return 1;
    return (v->traits & ACF_TRAIT_TARGET) ? 2 : 0;
}

// The origin kind is spelled "tag". Kinds without a case, including ACF_ARGUMENT_TYPE_NONE, share
// the generic "argument", so the text can't be mapped back to one kind.
const char* acf_get_argument_zek_name(int t) {
    switch (t) {
    case ACF_ARGUMENT_TYPE_SECTION_ID: return "section_id";
    case ACF_ARGUMENT_TYPE_PLOV_FILE: return "plov_file";
    case ACF_ARGUMENT_TYPE_SIP_FILE: return "sip_file";
    case ACF_ARGUMENT_TYPE_ORIGIN: return "tag";
    case ACF_ARGUMENT_TYPE_LIBRARY: return "library";
    default: return "argument";
    }
}

// The argument type is ignored and the value is returned as an unchanged copy.
std::string acf_convert_argument_to_string(int, const std::string& value) { return value; }

namespace {
struct ENUM_VALUE {
    int number;
    const char* text;
};
// Shared by both text lookups below, which return the first match, so texts should stay unique
// even when case is ignored.
const ENUM_VALUE enum_values[] = {
    {0, "OFF"},
    {1, "ON"},
    {2, "AUTO"},
    {3, "INPUT"},
    {4, "OUTPUT"},
    {5, "BIDIR"},
    {ACF_ENUM_VALUE_DONT_TOUCH, "DONT_TOUCH"},
    {ACF_ENUM_VALUE_VCC, "VCC"},
    {ACF_ENUM_VALUE_GND, "GND"},
    {141, "DIRECTION"},
    {142, "BANK"},
    {143, "DRIVE"},
    {144, "STANDARD"},
};
}  // namespace

// Exact, case-sensitive match: "OFF" gives 0 but "off" gives -1. Failure is -1 because 0 is a real
// value here, unlike in the variable lookups, where 0 means not found.
int acf_string_to_enum_type_enum(const std::string& text) {
    for (auto& e : enum_values)
        if (text == e.text) return e.number;
    return -1;
}

// Ignores case, so "off" gives 0 and "Vcc" gives 145.
int acf_user_string_to_enum_type_enum(const std::string& text) {
    for (auto& e : enum_values)
        if (iequals(text, e.text)) return e.number;
    return -1;
}

// Only the variable number decides the result; the flag and the family are ignored. The listed
// texts all occur in enum_values, so each converts to a number, for example "DONT_TOUCH" to 96.
// The lists are kept by hand here and are not derived from the enum_type column.
std::vector<std::string> acf_get_variable_enum_value_types(int var, bool, int) {
    switch (var) {
    case 934: return {"INPUT", "OUTPUT", "BIDIR"};
    case 935: return {"BANK"};
    case 936: return {"DRIVE"};
    case ACF_VARIABLE_TYPE_STICK_REGISTER_AND_GO_WRONG: return {"VCC", "GND"};
    case ACF_VARIABLE_TYPE_NETLIST_OPTIMIZATION: return {"DONT_TOUCH", "AUTO"};
    // An unknown variable also lands here, so an empty list does not show that the number is
    // valid.
    default: return {};
    }
}

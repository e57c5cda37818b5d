// Assignment library: metadata of assignment variables by number
// (ACF_VARIABLE_TYPE_ENUM), section kinds, argument kinds and enumerated
// values. Numbers are fixed by their callers; the identifier texts and user
// names are this library's table (acf_variable_table()).
//
// Identifier text: the enumerator's name without the "ACF_VARIABLE_TYPE_"
// prefix, e.g. "FAMILY"; unknown numbers give "ACF_VARIABLE_<n>".
// User name: the name written in settings files and messages, e.g.
// "FAMILY"; a variable without one gives null from acf_get_variable_user_name.
#pragma once

#include <string>
#include <vector>

using ACF_VARIABLE_TYPE_ENUM = int;

// Named variables (numbers fixed).
enum : int {
    ACF_VARIABLE_TYPE_NONE = 0,
    ACF_VARIABLE_TYPE_IP_RECORD_DB_DIRECTORY = 154,
    ACF_VARIABLE_TYPE_MULTI_INT_A = 162,
    ACF_VARIABLE_TYPE_MULTI_INT_B = 163,
    ACF_VARIABLE_TYPE_INVALID_DESIGN_SOURCE = 179,
    ACF_VARIABLE_TYPE_OUTPUT_FILE = 184,
    ACF_VARIABLE_TYPE_PRE_COMPILED_MODULES = 199,
    ACF_VARIABLE_TYPE_VIRTUAL_PIN = 203,
    ACF_VARIABLE_TYPE_LOCATION = 208,
    ACF_VARIABLE_TYPE_LOCATION_MOVED = 221,
    ACF_VARIABLE_TYPE_SDC_STATEMENT = 323,
    ACF_VARIABLE_TYPE_SDC_UNIQUIFIED_STATEMENT = 325,
    ACF_VARIABLE_TYPE_LMF_TIE_LOW = 381,
    ACF_VARIABLE_TYPE_LMF_TIE_HIGH = 382,
    ACF_VARIABLE_TYPE_USER_LMF = 384,
    ACF_VARIABLE_TYPE_GENERAL_LMF = 386,
    ACF_VARIABLE_TYPE_VERILOG_LMF = 388,
    ACF_VARIABLE_TYPE_PARAMETER = 400,
    ACF_VARIABLE_TYPE_FAMILY = 402,
    ACF_VARIABLE_TYPE_DEVICE = 403,
    ACF_VARIABLE_TYPE_CONFIGURATION_FILE = 407,
    ACF_VARIABLE_TYPE_ROOT = 408,
    ACF_VARIABLE_TYPE_SECONDARY_ROOT = 409,
    ACF_VARIABLE_TYPE_SOURCE_FILE = 410,
    ACF_VARIABLE_TYPE_NO_INITIALIZATION_FLOW = 431,
    ACF_VARIABLE_TYPE_REMOVE_REDUNDANT_LOGIC_CELLS = 432,
    ACF_VARIABLE_TYPE_CARRY_CHAIN = 435,
    ACF_VARIABLE_TYPE_CASCADE_CHAIN = 436,
    ACF_VARIABLE_TYPE_DERIVED_REGISTER = 443,
    ACF_VARIABLE_TYPE_IGNORE_POWER_UP = 444,
    ACF_VARIABLE_TYPE_PRESERVE_REGISTER = 466,
    ACF_VARIABLE_TYPE_NETLIST_OPTIMIZATION = 486,
    ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER = 531,
    ACF_VARIABLE_TYPE_TIMING_DRIVEN_SYNTHESIS = 568,
    ACF_VARIABLE_TYPE_PRESERVE_FANOUT = 579,  // a component that drives nothing is kept
    ACF_VARIABLE_TYPE_SYNTHESIS_SETTING_591 = 591,
    ACF_VARIABLE_TYPE_OPTIMIZED_AWAY_ROWS = 592,
    ACF_VARIABLE_TYPE_GROUP_IDENTICAL_HIERARCHIES = 593,
    ACF_VARIABLE_TYPE_SYNTHESIS_SETTING_596 = 596,
    ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING = 606,
    ACF_VARIABLE_TYPE_ENABLE_LLIS = 624,
    ACF_VARIABLE_TYPE_PROJECT_SWITCH = 647,
    ACF_VARIABLE_TYPE_REPORT_PARAMETERS = 654,
    ACF_VARIABLE_TYPE_REPORT_PARAMETERS_TO_TEXT = 655,
    ACF_VARIABLE_TYPE_REPORT_SOURCE_ASSIGNMENTS = 656,
    ACF_VARIABLE_TYPE_REPORT_SOURCE_ASSIGNMENTS_TO_TEXT = 657,
    ACF_VARIABLE_TYPE_STATE_MACHINE_PROCESSING = 662,
    ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES = 664,
    ACF_VARIABLE_TYPE_REPORT_ROW_LIMIT = 666,
    ACF_VARIABLE_TYPE_INITIAL_VALUE_WARNING_AS_ERROR = 668,
    ACF_VARIABLE_TYPE_TILE_IP = 676,
    ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL = 679,
    ACF_VARIABLE_TYPE_EIO_PIN = 689,  // the top-level port gets an EIO buffer (structured ASIC)
    ACF_VARIABLE_TYPE_STICK_REGISTER_AND_GO_WRONG = 690,
    ACF_VARIABLE_TYPE_PORT_TO_PIN = 701,
    ACF_VARIABLE_TYPE_FORCED_FAMILY_AUTO = 750,
    ACF_VARIABLE_TYPE_CONFIGURATION_FILE_2 = 900,
    ACF_VARIABLE_TYPE_CURRENT_STRENGTH = 932,
    ACF_VARIABLE_TYPE_IO_STANDARD = 957,
    ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG = 1701,
    ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_ENABLE = 1702,
    ACF_VARIABLE_TYPE_PARTITION = 1922,
    ACF_VARIABLE_TYPE_RTL_PARAMETER = 1923,
    ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION = 1924,
    ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE = 1925,
    ACF_VARIABLE_TYPE_ENTITY_REBINDING = 1928,
    ACF_VARIABLE_TYPE_PRESERVE = 1931,
    ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION = 1934,
    ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE = 1936,
    ACF_VARIABLE_TYPE_EMPTY = 1940,
    ACF_VARIABLE_TYPE_CREATED_FROM = 1990,
};

// Section kinds.
using ACF_SECTION_TYPE_ENUM = int;
enum : int {
    ACF_SECTION_TYPE_NONE = 0,
    ACF_SECTION_TYPE_CHIP = 8,
    ACF_SECTION_TYPE_ENTITY = 11,
    ACF_SECTION_TYPE_GLOBAL = 12,
    ACF_SECTION_TYPE_INSTANCE = 13,
    ACF_SECTION_TYPE_PROJECT = 14,
    ACF_SECTION_TYPE_PARTITION = 25,  // also holds the compiler settings
    ACF_SECTION_TYPE_COMPONENT = 37,  // '%'
    ACF_SECTION_TYPE_SYNTHESIS = 38,
};

// Argument kinds of an assignment (0-17).
using ACF_ARGUMENT_TYPE_ENUM = int;
enum : int {
    ACF_ARGUMENT_TYPE_NONE = 0,
    ACF_ARGUMENT_TYPE_SECTION_ID = 1,
    ACF_ARGUMENT_TYPE_PLOV_FILE = 2,
    ACF_ARGUMENT_TYPE_SIP_FILE = 3,
    ACF_ARGUMENT_TYPE_ORIGIN = 9,
    ACF_ARGUMENT_TYPE_LIBRARY = 10,
    ACF_ARGUMENT_TYPE_LAST = 17,
};

enum : int {
    ACF_ENUM_VALUE_DONT_TOUCH = 96,
    ACF_ENUM_VALUE_VCC = 145,
    ACF_ENUM_VALUE_GND = 146,
};

// Variable traits.
enum : int { ACF_TRAIT_NONE = 0, ACF_TRAIT_TARGET = 1, ACF_TRAIT_DEBUG = 2, ACF_TRAIT_IO = 4 };

struct ACF_VARIABLE_INFO {
    int number;
    const char* identifier;   // "FAMILY"
    const char* user_name;    // null when the variable has none
    int traits;               // ACF_TRAIT_* bits
    int section;              // usual section kind
    int enum_type;            // enumerated-value type, 0 = free text
};

// The whole table in number order.
const std::vector<ACF_VARIABLE_INFO>& acf_variable_table();
const ACF_VARIABLE_INFO* acf_find_variable(int var);

std::string acf_variable_type_to_string(int var);
// User name, null when the variable has none.
const char* acf_get_variable_user_name(int var);
// Case-insensitive; ACF_VARIABLE_TYPE_NONE when unknown.
int acf_user_name_to_variable_type_enum(const std::string& user_name);
int acf_string_to_variable_type_enum(const std::string& identifier);
bool acf_variable_takes_target(int var);
bool acf_test_variable_trait_of(int var, int trait);
const char* acf_get_section_name(int section_kind);
// Resolution of a variable (0 = project, 1 = entity, 2 = instance).
int acf_get_resolution(int var);
const char* acf_get_argument_zek_name(int argument_type);
std::string acf_convert_argument_to_string(int argument_type, const std::string& value);
// Enumerated value number of a text (-1 when unknown); user texts are case-insensitive.
int acf_string_to_enum_type_enum(const std::string& text);
int acf_user_string_to_enum_type_enum(const std::string& text);
// Legal enumerated value texts of a variable for a family (empty = any text).
std::vector<std::string> acf_get_variable_enum_value_types(int var, bool unused, int family);

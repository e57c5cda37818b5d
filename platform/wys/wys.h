// WYSIWYG primitive library: what the device primitives (WYSIWYG cells) of
// a family are, their input port maps with default values, and the per-port
// rules for default-value handling. The stand-in holds a registry that the
// device description (or a test) fills; there is no built-in family.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using CDB_WYSIWYG_TYPE = uint16_t;

// Parameter identifiers of the primitives (one number space for all of them).
using WYS_PARAM_TYPE = int;
constexpr WYS_PARAM_TYPE WYS_PARAM_UNDEFINED = -1;

// Data types of a primitive parameter.
enum WYS_PARAM_DATA_TYPE { WYS_PARAM_DATA_STRING = 0, WYS_PARAM_DATA_INT = 1, WYS_PARAM_DATA_ENUM = 2 };

// One parameter of a primitive (wys_params.cpp). Enumerated parameters list
// their values in declaration order; a string parameter with values accepts
// only those; the enumerated default's number is its position in the list.
struct WYS_PARAM_DEF {
    WYS_PARAM_TYPE id = WYS_PARAM_UNDEFINED;
    std::string name;
    int data_type = WYS_PARAM_DATA_STRING;
    long long default_int = 0;
    std::string default_str;
    std::vector<std::string> valid_values;
    bool hidden = false;
    std::string hidden_ini_name;  // switch that enables a hidden parameter
};

// One input of a primitive's port map.
struct WYS_PORT_MAP_ENTRY {
    int port_type = 0;  // DB_INPUT_PORT_TYPE
    int width = 0;      // bits; 0 or less = the input is absent
    bool default_0 = false;
    bool default_1 = false;
};

// One output of a primitive: its port type, how many terminals of that
// type the cell has, and the port's name as designs write it.
struct WYS_OUTPUT_PORT {
    int port_type = 0;
    int width = 1;
    std::string name;
};

// Default-value rules of one input port type of a primitive.
struct WYS_PORT_RULES {
    bool use_generic_port_dv_handler = true;
    std::string ini_restriction;  // switch that must be on to use the port ("" none)
    bool disconnect_port_if_using_dv = false;
    bool user_must_connect_port = false;
};

struct WYS_PRIMITIVE {
    std::string name;  // user name of the primitive's module, e.g. "abc_ff"
    CDB_WYSIWYG_TYPE wysiwyg_type = 0;
    int atom_type = 0;  // CDB_ATOM_BASIC_TYPE
    bool has_explicit_default_values = false;
    bool pure_dynamic = false;
    std::vector<WYS_PORT_MAP_ENTRY> port_map;
    std::map<int, WYS_PORT_RULES> rules;        // by port type
    std::map<int, std::string> input_port_names;  // by port type
    std::vector<int> families;  // DEV_FAMILY_ENUM values it exists in; empty = every family
    // Outputs, after the inputs of the port map.
    std::vector<WYS_OUTPUT_PORT> output_map;
    // Input port types that are unordered blocks taking any number of bits.
    std::vector<int> variable_width_inputs;
    // Parameters a design may give the cell (any letter case); the values the
    // cell takes are checked by the gate library's parameter processing.
    std::vector<std::string> parameters;
    // Unconnected unordered outputs of a new cell are removed.
    bool trim_unconnected_outputs = false;
};

class WYS_INFO {
public:
    // Registry (the device description fills it; tests too).
    static void register_primitive(const WYS_PRIMITIVE& prim);
    static void reset();
    static const WYS_PRIMITIVE* find(CDB_WYSIWYG_TYPE type);
    // The primitive is registered and exists in the family (any part of it).
    static bool is_wysiwyg_family_legal(CDB_WYSIWYG_TYPE type, int family, int part = 0);
    static const WYS_PRIMITIVE* find_by_atom_type(int atom_type);
    // Names of input port types (DB_INPUT_PORT_TYPE), for messages.
    static void register_port_type_name(int port_type, const std::string& name);
    static std::string get_port_type_name(int port_type);
    // Short text of an output port type for synthesized terminal names
    // (wys_port_debug.cpp): "port<n>", or the registered name lower-cased.
    static std::string get_port_type_debug_string(int port_type);

    // The type of a primitive by name (case-insensitive); the largest
    // WYSIWYG type value when the name is no primitive.
    static CDB_WYSIWYG_TYPE get_wysiwyg_type_for_string(const std::string& name);
    static CDB_WYSIWYG_TYPE get_max_wysiwyg_type() { return 0xFFFF; }
    static std::string get_string_name(CDB_WYSIWYG_TYPE type, int phys_impl = 1);
    static bool has_explicit_default_values(CDB_WYSIWYG_TYPE type, int phys_impl = 1);
    // The port map (empty when unknown) and how many entries count.
    static const std::vector<WYS_PORT_MAP_ENTRY>& get_port_map(CDB_WYSIWYG_TYPE type, int phys_impl = 1);
    static int get_maximum_input(CDB_WYSIWYG_TYPE type, int phys_impl = 1);
    // The outputs that follow the inputs (empty when unknown) and their count.
    static const std::vector<WYS_OUTPUT_PORT>& get_output_port_map(CDB_WYSIWYG_TYPE type, int phys_impl = 1);
    // The name designs write for an input port type ("" when none).
    static std::string get_input_port_name(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);
    static bool is_variable_width_input(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);
    static int get_max_add_output(CDB_WYSIWYG_TYPE type, int phys_impl = 1);
    // The cell's name in a family (its registered name when it exists there).
    static std::string get_wysiwyg_string_name(CDB_WYSIWYG_TYPE type, int family, int phys_impl = 1);
    static bool use_generic_port_dv_handler(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);
    static bool is_port_ini_restricted(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);
    static std::string get_port_ini_restricted_string(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);
    static bool disconnect_port_if_using_dv(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);
    static bool user_must_connect_port(CDB_WYSIWYG_TYPE type, int port_type, int phys_impl = 1);

    // Parameters (wys_params.cpp). Defining a parameter again replaces it;
    // reset forgets them with the primitives.
    static void register_param(CDB_WYSIWYG_TYPE type, const WYS_PARAM_DEF& def);
    static const std::vector<WYS_PARAM_DEF>& get_param_defs(CDB_WYSIWYG_TYPE type);
    static const WYS_PARAM_DEF* find_param_def(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id);
    // Identifier of a parameter name (case-insensitive); WYS_PARAM_UNDEFINED
    // when the primitive has no such parameter.
    static WYS_PARAM_TYPE get_param_type_for_string(CDB_WYSIWYG_TYPE type, const std::string& name,
                                                    int phys_impl = 1);
    // Name of a parameter identifier; "" when undefined for the primitive.
    static std::string get_string_for_param_type(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    static bool is_param_defined(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    static bool get_param_hidden_flag(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    static std::string get_param_hidden_ini_name(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    // WYS_PARAM_DATA_TYPE; WYS_PARAM_DATA_STRING when undefined.
    static int get_param_data_type(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    static long long get_param_default_int(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    static std::string get_param_default_str(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    // Position of the default among the enumerated values (0 when absent).
    static int get_param_default_enum_val(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    static size_t get_param_valid_set_size(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int phys_impl = 1);
    // Names of output port types of a primitive (for look-ups by type).
    static void register_output_port_name(CDB_WYSIWYG_TYPE type, int port_type, const std::string& name);
    static std::string get_output_port_name(CDB_WYSIWYG_TYPE type, int port_type);
};

// The device cells every family of this stand-in offers, by name (texts of
// this library): registered unless a cell of the same type already is.
//   LGCELL   (type 45) inputs DATAA..DATAF (types 12-17, default GND),
//            output COMBOUT (type 1); LUT_MASK: the truth table over
//            DATAA (bit 0 of the input word) .. DATAF, up to 64 bits.
//   FFCELL   (type 46) inputs D (0), CLK (1), ENA (8, default VCC), CLRN
//            (20, default VCC), PRN (21, default VCC), ASDATA (3), ALOAD
//            (4), SCLR (5), SLOAD (6) (the last four default GND); output
//            Q (2); POWER_UP: "low", "high" or "dont_care". At the rising
//            CLK edge while ENA is 1, Q takes 0 when SCLR is 1, else ASDATA
//            when SLOAD is 1, else D. CLRN at 0 clears and PRN at 0 presets
//            at once (clear first); ALOAD at 1 loads ASDATA at once, a load
//            of 0 as a clear and a load of 1 as a preset.
void wys_register_device_cells();
enum : int {
    WYS_PORT_DATAA = 12, WYS_PORT_DATAB, WYS_PORT_DATAC, WYS_PORT_DATAD, WYS_PORT_DATAE, WYS_PORT_DATAF,
    WYS_PORT_FF_D = 0, WYS_PORT_FF_CLK = 1, WYS_PORT_FF_ENA = 8, WYS_PORT_FF_CLRN = 20, WYS_PORT_FF_PRN = 21,
    WYS_PORT_FF_ASDATA = 3, WYS_PORT_FF_ALOAD = 4, WYS_PORT_FF_SCLR = 5, WYS_PORT_FF_SLOAD = 6,
    WYS_OPORT_COMBOUT = 1, WYS_OPORT_Q = 2,
};
inline constexpr CDB_WYSIWYG_TYPE WYS_TYPE_LGCELL = 45;
inline constexpr CDB_WYSIWYG_TYPE WYS_TYPE_FFCELL = 46;

// The I/O-buffer cells (wys_io_cells.cpp), registered unless a cell of the
// same type already is: per family group an input-buffer cell (types 6,
// 66, 43 for Dravik, Ombrel, Fenwyr) with inputs I (pad, type 10) and IBAR
// (complementary pad, 11) and output O (data to the core, 114), and an
// output-buffer cell (types 7, 67, 44) with inputs I (data from the core,
// 9) and OE (output enable, 22, default VCC) and outputs O (pad, 114) and
// OBAR (complementary pad, 115). The output cell drives its pad while OE
// is 1 and leaves it floating otherwise.
void wys_register_io_cells();
enum : int {
    WYS_PORT_IO_DATA_IN = 9, WYS_PORT_IO_PAD_IN = 10, WYS_PORT_IO_PAD_IN_BAR = 11, WYS_PORT_IO_OE = 22,
    WYS_OPORT_IO_OUT = 114, WYS_OPORT_IO_OUT_BAR = 115,
};

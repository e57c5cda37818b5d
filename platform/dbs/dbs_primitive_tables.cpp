/*
 * Holds the names of primitive types and ports, and builds on them positional port maps and
 * Verilog black-box declarations. Ports are kept as numbers that index the name tables, so tables
 * and port constants must agree. Declarations draw on three sources: the positional maps, a list
 * of special types without such a map, and gate names whose digits give the input count. The whole
 * text is built at the first request and then kept.
 */
#include "dbs/dbs_primitive_tables.h"

#include <cstddef>
#include <vector>

// The index is the type number, so a name inserted in the middle would shift the numbers used in
// the maps, ranges and declarations below. Gate names are data too: gate_inputs reads the input
// count from their digits.
const char* const DB_PRIMITIVE_TYPE_STRING[DB_PRIMITIVE_TYPE_COUNT] = {
    // 0-9: buffers; 10: PLL; 11: carry cell
    "BUF_CARRY", "BUF_CASCADE", "BUF_EXPANDER", "BUF_GLOBAL", "BUF_ROWGLOBAL", "BUF_CELL", "BUF_LUTIN",
    "BUF_LUTOUT", "OPEN_DRAIN", "BUF_SOFT", "AMBREL_PLL", "CARRY_CELL",
    // 12-15: D registers; 16-19: JK and SR; 20-22: latches; 23-24: T
    "REG_DCES", "REG_DCEA", "REG_DCE", "REG_DC", "REG_JKE", "REG_JK", "REG_SRE", "REG_SR", "LATCH_D",
    "LATCH_DC", "LATCH_DCL", "REG_TE", "REG_T",
    // 25: tri-state buffer; 26-28: not supported
    "TRISTATE", "ROM_PRIM", "RAM_PRIM", "MACRO_PRIM",
    // 29-40: AND; 41-50: NAND; 51-62: OR; 63-70: NOR
    "AND2", "AND3", "AND4", "AND5", "AND6", "AND7", "AND8", "AND9", "AND10", "AND11", "AND12", "AND16",
    "NAND2", "NAND3", "NAND4", "NAND5", "NAND6", "NAND7", "NAND8", "NAND10", "NAND12", "NAND16",
    "OR2", "OR3", "OR4", "OR5", "OR6", "OR7", "OR8", "OR9", "OR10", "OR11", "OR12", "OR16",
    "NOR2", "NOR3", "NOR4", "NOR5", "NOR6", "NOR8", "NOR12", "NOR16",
    // 71-75: XOR, XNOR, NOT, (not supported), wire; 76-77: not supported
    "XOR2", "XNOR2", "INV", "PARAM_PRIM", "WIRE", "CLKLOCK_PRIM", "USER_PRIM",
    // 78-87: I/O buffers; 88: undefined
    "PAD_IN", "PAD_OUT", "PAD_OUT_OE", "PAD_BIDIR", "PAD_BIDIR_CORE", "PAD_IN_DIFF", "PAD_OUT_DIFF",
    "PAD_IN_DELAY", "PAD_OUT_DELAY", "PAD_BIDIR_DELAY", "UNDEFINED",
};

// These become the port names in the generated Verilog, so renaming one changes what instances
// must connect to by name.
const char* const DB_PRIMITIVE_INPUT_PORT_STRING[DB_INPUT_PORT_COUNT] = {
    "CLK", "CLRN", "PRN", "ENA", "NLOAD", "ASDATA", "ALOAD", "ENA2", "D", "J", "K", "S", "R", "T",
    "OE", "IN", "CIN", "SIN", "CASCIN", "GIN", "RIN", "EXPIN", "SEL", "DIN", "ADDR", "WE", "RE",
    "INCLK", "INCLKENA", "SCLR", "SLOAD", "SDATA", "I", "IBAR", "NO_INPUT",
};

// Inout ports take their names from this table as well: IO is 6 and CORE_IO is 9.
const char* const DB_PRIMITIVE_OUTPUT_PORT_STRING[DB_OUTPUT_PORT_COUNT] = {
    "Q", "OUT", "COUT", "SOUT", "CASCOUT", "O", "IO", "OBAR", "DOUT", "CORE_IO", "NO_OUTPUT",
};

namespace {

// Each value is the port's index in DB_PRIMITIVE_INPUT_PORT_STRING, so D = 8 is printed as "D".
// Ports the tables below do not use have no constant, hence the gaps at 7 and 18 to 28.
enum : int { CLK = 0, CLRN = 1, PRN = 2, ENA = 3, NLOAD = 4, ASDATA = 5, ALOAD = 6, D = 8, J = 9, K = 10,
             S = 11, R = 12, T = 13, OE = 14, IN = 15, CIN = 16, SIN = 17, SCLR = 29, SLOAD = 30, SDATA = 31,
             I = 32, IBAR = 33 };
// Indexes into DB_PRIMITIVE_OUTPUT_PORT_STRING. They overlap the input numbers (Q and CLK are both
// 0), so a number means nothing without its direction.
enum : int { Q = 0, OUT = 1, COUT = 2, SOUT = 3, O = 5, IO = 6, OBAR = 7, CORE_IO = 9 };

// Port numbers in positional order: the place in the vector is the index a caller passes, the
// element is the port.
struct PORT_MAP {
    std::vector<int> inputs;
    std::vector<int> outputs;
};

// Positional maps of the types that have one (buffers and gates have IN, OUT).
const PORT_MAP& port_map(int type) {
    // The maps are static so that the returned reference stays valid after the call.
    static const PORT_MAP none;
    static const PORT_MAP buffer{{IN}, {OUT}};
    // Entries must follow type order without gaps, since type 11 is subtracted to get the index:
    // type 13 reads maps[2], whose last input is ALOAD. A new entry also needs the range test
    // below widened.
    static const PORT_MAP maps[] = {
        /*11*/ {{SIN, CIN}, {SOUT, COUT}},
        /*12*/ {{D, CLK, CLRN, PRN, ENA, ASDATA, SCLR, SLOAD, SDATA}, {Q}},
        /*13*/ {{D, CLK, CLRN, PRN, ENA, ASDATA, ALOAD}, {Q}},
        /*14*/ {{D, CLK, CLRN, PRN, ENA}, {Q}},
        /*15*/ {{D, CLK, CLRN, PRN}, {Q}},
    };
    static const PORT_MAP latches[] = {
        /*20*/ {{D, ENA}, {Q}},
        /*21*/ {{D, ENA, CLRN, PRN}, {Q}},
        /*22*/ {{D, ENA, CLRN, PRN, NLOAD}, {Q}},
    };
    static const PORT_MAP tri{{IN, OE}, {OUT}};
    if ((type >= 0 && type <= 9) || type == 75) return buffer;
    if (type >= 11 && type <= 15) return maps[type - 11];
    if (type >= 20 && type <= 22) return latches[type - 20];
    if (type == 25) return tri;
    // Types without a map, the AND gates among them, end here: their port counts are 0 and each
    // index gives the no-port value.
    return none;
}

// Parameters the mapper reads; their defaults mean "not given".
constexpr const char* REGISTER_PARAMETERS =
    " parameter IS_WYSIWYG = \"OFF\"; parameter POWER_UP = \"DONT_CARE\"; parameter DONT_TOUCH = \"OFF\";";
constexpr const char* LATCH_PARAMETERS = " parameter EMULATION_MODE = \"NONE\";";
// A register of another kind may be marked as a WYSIWYG register too (the
// mapper takes the mark on the register cell's kind only).
constexpr const char* MARKED_REGISTER_PARAMETERS = " parameter IS_WYSIWYG = \"OFF\";";
// The I/O settings an I/O buffer of each direction takes as parameters,
// and the type name some cell libraries write (LPM_TYPE); "NONE" is no
// setting. A setting the buffer's direction does not take stays undeclared.
constexpr const char* INPUT_BUFFER_PARAMETERS =
    " parameter IO_STANDARD = \"NONE\"; parameter LOCATION = \"NONE\"; parameter IO_DIRECTION_CLASS = \"NONE\";"
    " parameter IO_INPUT_TERMINATION = \"NONE\"; parameter IO_ON_OFF = \"NONE\"; parameter LPM_TYPE = \"NONE\";";
constexpr const char* OUTPUT_BUFFER_PARAMETERS =
    " parameter IO_STANDARD = \"NONE\"; parameter LOCATION = \"NONE\"; parameter IO_DIRECTION_CLASS = \"NONE\";"
    " parameter IO_INPUT_TERMINATION = \"NONE\"; parameter IO_ON_OFF = \"NONE\"; parameter LPM_TYPE = \"NONE\";"
    " parameter CURRENT_STRENGTH = \"NONE\";";
constexpr const char* BIDIR_BUFFER_PARAMETERS =
    " parameter IO_STANDARD = \"NONE\"; parameter LOCATION = \"NONE\"; parameter IO_DIRECTION_CLASS = \"NONE\";"
    " parameter IO_INPUT_TERMINATION = \"NONE\"; parameter IO_ON_OFF = \"NONE\"; parameter LPM_TYPE = \"NONE\";"
    " parameter CURRENT_STRENGTH = \"NONE\"; parameter IO_INPUT_DIRECTION = \"NONE\";"
    " parameter IO_OUTPUT_DIRECTION = \"NONE\";";

// Declared ports of a primitive (the positional map where there is one).
struct DECL {
    int type;
    std::vector<int> inputs;
    std::vector<int> outputs;
    // Numbers from the output port constants, because declaration looks inouts up in the output
    // name table.
    std::vector<int> inouts;
    const char* parameters;
};

// Types that are declared in Verilog but have no positional map, so the port count and port map
// queries see no ports for them.
const std::vector<DECL>& special_declarations() {
    static const std::vector<DECL> decls = {
        {16, {J, K, CLK, CLRN, PRN, ENA}, {Q}, {}, ""},
        {17, {J, K, CLK, CLRN, PRN}, {Q}, {}, ""},
        {18, {S, R, CLK, CLRN, PRN, ENA}, {Q}, {}, ""},
        {19, {S, R, CLK, CLRN, PRN}, {Q}, {}, ""},
        {23, {T, CLK, CLRN, PRN, ENA}, {Q}, {}, ""},
        {24, {T, CLK, CLRN, PRN}, {Q}, {}, ""},
        {78, {I}, {O}, {}, INPUT_BUFFER_PARAMETERS},
        {79, {I}, {O}, {}, OUTPUT_BUFFER_PARAMETERS},
        {80, {I, OE}, {O}, {}, OUTPUT_BUFFER_PARAMETERS},
        {81, {I, OE}, {O}, {IO}, BIDIR_BUFFER_PARAMETERS},
        {82, {OE}, {}, {IO, CORE_IO}, BIDIR_BUFFER_PARAMETERS},
        {83, {I, IBAR}, {O}, {}, INPUT_BUFFER_PARAMETERS},
        {84, {I}, {O, OBAR}, {}, OUTPUT_BUFFER_PARAMETERS},
    };
    return decls;
}

// Number of data inputs of a gate type, from its name's digits (INV and WIRE: 1).
int gate_inputs(int type) {
    // Digits are gathered into one decimal number: AND12 gives 1, then 1 * 10 + 2 = 12. This holds
    // only for names whose digits are nothing but the input count.
    const char* name = DB_PRIMITIVE_TYPE_STRING[type];
    int n = 0;
    for (const char* c = name; *c; ++c)
        if (*c >= '0' && *c <= '9') n = n * 10 + (*c - '0');
    return n ? n : 1;
}

// In the loop from 29 to 75 this leaves out just 74, PARAM_PRIM.
bool is_gate(int type) { return (type >= 29 && type <= 73 && type != 74) || type == 75; }

// Each port text already carries its direction. The parameters go into the module body as complete
// statements; pass an empty text for none, not null. For type 29 the result, after the attribute,
// is module AND2(input IN1, input IN2, output OUT); endmodule.
std::string module_text(int type, const std::vector<std::string>& ports, const char* parameters) {
    std::string s = "(* blackbox *) module " + std::string(DB_PRIMITIVE_TYPE_STRING[type]) + "(";
    for (size_t i = 0; i < ports.size(); ++i) s += (i ? ", " : "") + ports[i];
    return s + ");" + parameters + " endmodule\n";
}

// The names table must be the one the port numbers index, and each number must lie inside it;
// nothing is checked here.
std::vector<std::string> named(const char* dir, const std::vector<int>& ports, const char* const* names) {
    std::vector<std::string> out;
    for (int p : ports) out.push_back(std::string(dir) + " " + names[p]);
    return out;
}

std::string declaration(int type, const std::vector<int>& inputs, const std::vector<int>& outputs,
                        const std::vector<int>& inouts, const char* parameters) {
    std::vector<std::string> ports = named("input", inputs, DB_PRIMITIVE_INPUT_PORT_STRING);
    // The vector named returns lives until the loop ends, so the references into it hold.
    for (std::string& p : named("output", outputs, DB_PRIMITIVE_OUTPUT_PORT_STRING)) ports.push_back(p);
    for (std::string& p : named("inout", inouts, DB_PRIMITIVE_OUTPUT_PORT_STRING)) ports.push_back(p);
    return module_text(type, ports, parameters);
}


// Inputs are numbered from 1 even when there is one: INV gets IN1 and OUT, while a buffer from the
// positional maps has a plain IN.
std::string gate_declaration(int type) {
    std::vector<std::string> ports;
    for (int i = 1; i <= gate_inputs(type); ++i) ports.push_back("input IN" + std::to_string(i));
    ports.push_back("output OUT");
    return module_text(type, ports, "");
}

// Joins one module per supported type. Types 10, 26 to 28, 74, 76, 77 and 85 to 88 get none, so an
// instance of them finds no declaration in this text.
std::string all_declarations() {
    std::string text;
    for (int t = 0; t <= 9; ++t) text += declaration(t, port_map(t).inputs, port_map(t).outputs, {}, "");
    // Type 12 takes the full register parameters, the carry cell (11) takes none, and 13 to 15
    // take only the WYSIWYG mark.
    for (int t = 11; t <= 15; ++t)
        text += declaration(t, port_map(t).inputs, port_map(t).outputs, {},
                            t == 12 ? REGISTER_PARAMETERS : t == 11 ? "" : MARKED_REGISTER_PARAMETERS);
    // The plain latch (20) declares no parameter; only 21 and 22, which have clear and preset,
    // take EMULATION_MODE.
    for (int t = 20; t <= 22; ++t)
        text += declaration(t, port_map(t).inputs, port_map(t).outputs, {}, t == 20 ? "" : LATCH_PARAMETERS);
    text += declaration(25, port_map(25).inputs, port_map(25).outputs, {}, "");
    for (int t = 29; t <= 75; ++t)
        if (is_gate(t)) text += gate_declaration(t);
    for (const DECL& d : special_declarations()) text += declaration(d.type, d.inputs, d.outputs, d.inouts, d.parameters);
    return text;
}

}  // namespace

// Counts the positional map only: type 12 gives 9, but type 16 gives 0 although its declaration
// has six inputs.
int db_get_number_of_input_ports(int type) { return static_cast<int>(port_map(type).inputs.size()); }
int db_get_number_of_output_ports(int type) { return static_cast<int>(port_map(type).outputs.size()); }

// An index below 0 or past the end gives the no-port value, so a caller can step through the ports
// until it appears. For type 20, index 1 gives ENA (3) and index 2 gives no port.
DB_PRIMITIVE_INPUT_PORT_MAP db_get_input_port_map(int type, int index) {
    const std::vector<int>& in = port_map(type).inputs;
    return {index >= 0 && index < static_cast<int>(in.size()) ? in[index] : DB_NO_INPUT_PORT};
}

DB_PRIMITIVE_OUTPUT_PORT_MAP db_get_output_port_map(int type, int index) {
    const std::vector<int>& out = port_map(type).outputs;
    return {index >= 0 && index < static_cast<int>(out.size()) ? out[index] : DB_NO_OUTPUT_PORT};
}

const std::string& db_primitive_verilog_declarations() {
    // Initialised at the first call, with other threads waiting until the text is complete; later
    // calls return the same string.
    static const std::string text = all_declarations();
    return text;
}

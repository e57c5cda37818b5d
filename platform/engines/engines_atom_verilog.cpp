// The atom netlist as structural Verilog with the atom kinds' models.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "engines/engines_io.h"
#include "engines/engines_ram.h"
#include "fio/fio_atomic.h"
#include "gen/gen_verilog_name.h"

namespace {

// Simulation models of the atom kinds (atom/atom_kinds.h): a LUT reads its
// mask at the input word (unused inputs tied low) through a tree of
// selections, one input per level, so that unknown inputs give the value
// every word they could stand for agrees on (as the logic it replaces
// would), x only where those words disagree; a register clears, then
// presets at once, and at the clock clears, sets, or loads while enabled,
// the first that applies.
// The models are guarded so that the netlists of several partitions can be
// read together.
constexpr const char* MODELS = R"(
`ifndef TV_ATOM_MODELS
`define TV_ATOM_MODELS
module tv_lgcell_lut #(parameter [63:0] MASK = 64'h0) (input [5:0] I, output O);
  wire [31:0] l5 = I[5] ? MASK[63:32] : MASK[31:0];
  wire [15:0] l4 = I[4] ? l5[31:16] : l5[15:0];
  wire [7:0] l3 = I[3] ? l4[15:8] : l4[7:0];
  wire [3:0] l2 = I[2] ? l3[7:4] : l3[3:0];
  wire [1:0] l1 = I[1] ? l2[3:2] : l2[1:0];
  assign O = I[0] ? l1[1] : l1[0];
endmodule

module tv_lgcell_ff #(parameter POWER_UP = "dont_care") (input D, input CLK, input ENA, input CLRN, input PRN,
                                                       input SCLR, input SSET, output reg Q);
  generate
    if (POWER_UP == "high") initial Q = 1'b1;
    else if (POWER_UP == "low") initial Q = 1'b0;
  endgenerate
  always @(posedge CLK or negedge CLRN or negedge PRN)
    if (!CLRN) Q <= 1'b0;
    else if (!PRN) Q <= 1'b1;
    else if (SCLR) Q <= 1'b0;
    else if (SSET) Q <= 1'b1;
    else if (ENA) Q <= D;
endmodule
`endif
)";

// Turns an atom netlist into one structural Verilog module followed by the simulation models it
// needs, and can put several such modules into one file. A WRITER handles one module: it gathers
// the pins into ports, fixes the text by which each atom output is read, and only then writes the
// atoms, since an atom may read one that comes later. What it cannot express is thrown as
// WRITE_ERROR, which the engines_ functions at the end turn into a false result and a message.
// Each module is built in memory first, so a failing one adds nothing to the stream.
struct WRITE_ERROR {
    std::string text;
};

// Serves a single write() call: the port table, the expressions and the counters are filled once
// and not reset, so each module gets a WRITER of its own. The netlist and the stream are held by
// reference and must outlive it; the two callbacks are held by value.
class WRITER {
public:
    // Whether a module of the design has a scalar port of that name (a port
    // whose name holds a bit index, as an escaped identifier does).
    using SCALAR_PORT = std::function<bool(const std::string& module, const std::string& port)>;
    // Both callbacks may be empty. Without hierarchy_module a child's module name comes from the
    // atom's own parameter; without scalar_port a name such as "d[3]" is always taken as bit 3 of
    // d.
    WRITER(const CDB_ATOM_NETLIST& atoms, std::ostream& out, const ENGINES_HIERARCHY_MODULE& hierarchy_module = {},
           SCALAR_PORT scalar_port = {})
        : m_atoms(atoms), m_out(out), m_hierarchy_module(hierarchy_module), m_scalar_port(std::move(scalar_port)) {}

    void write(const std::string& module_name) {
        collect_ports();
        // Has to come before the first write_atom(), which looks up the outputs of atoms anywhere
        // in the netlist. The steps that can throw WRITE_ERROR all come ahead of the module head,
        // so a failure leaves m_out untouched.
        name_outputs();
        for (const CDB_ATOM_NODE* a : m_atoms.raw_nodes()) write_atom(*a);
        m_out << "// Written by the Torvane atom netlist writer\nmodule " << gen_verilog_identifier(module_name) << " (";
        for (size_t i = 0; i < m_port_order.size(); ++i) m_out << (i ? ", " : "") << gen_verilog_identifier(m_port_order[i]);
        m_out << ");\n";
        // The list above holds bare names, so direction and range follow here, once per port: the
        // pins of an input d with RANGE 7:0 give "input [7:0] d;".
        for (const std::string& name : m_port_order) {
            const PORT& p = m_ports[name];
            m_out << "  " << (p.bidir ? "inout" : p.output ? "output" : "input") << (p.range.empty() ? "" : " [" + p.range + "]") << " "
                  << gen_verilog_identifier(name) << ";\n";
        }
        // The wires come ahead of the instances that use them. The latch and RAM models are added
        // only if write_atom() counted such an atom, so the counters are final only once every
        // atom has been written.
        m_out << m_decl.str() << m_body.str() << "endmodule\n" << MODELS << (m_latches ? engines_io_models() : "")
               << (m_rams ? engines_ram_models() : "");
    }

private:
    // collect_ports() fills this by position, so swapping the two flags would still compile but
    // exchange outputs and bidirectional ports.
    struct PORT {
        bool output = false;
        std::string range;
        bool bidir = false;
    };

    // An absent parameter and an empty one both read as "", and the callers treat them alike.
    static std::string param(const CDB_ATOM_NODE& a, const char* name) {
        return cdb_atom_parameter(a, name).value_or("");
    }

    // Port d with bit 3 gives d[3], and without a bit the name alone. The name becomes an
    // identifier before the index is added, so that the brackets stay a bit select and not a part
    // of the name.
    std::string pin_ref(const CDB_ATOM_NODE& a) {
        std::string bit = param(a, CDB_ATOM_PARAM_BIT);
        return gen_verilog_identifier(param(a, CDB_ATOM_PARAM_PORT)) + (bit.empty() ? "" : "[" + bit + "]");
    }

    void collect_ports() {
        for (const CDB_ATOM_NODE* a : m_atoms.raw_nodes()) {
            CDB_ATOM_TYPE t = a->get_atom_type();
            if (t != CDB_ATOM_IO_INPUT && t != CDB_ATOM_IO_OUTPUT && t != CDB_ATOM_IO_BIDIR) continue;
            std::string name = param(*a, CDB_ATOM_PARAM_PORT);
            if (name.empty()) throw WRITE_ERROR{"an I/O atom names no port"};
            // The first pin of a port settles its direction and range; the later pins of a bus
            // find the entry already there and change nothing.
            auto [it, fresh] =
                m_ports.emplace(name, PORT{t == CDB_ATOM_IO_OUTPUT, param(*a, "RANGE"), t == CDB_ATOM_IO_BIDIR});
            // m_ports sorts by name, so the order in which the ports first appear is kept apart. A
            // repeated name is fine for a port with a range, whose pins are its bits, but a scalar
            // port can have one pin only.
            if (fresh) m_port_order.push_back(name);
            else if (it->second.range.empty()) throw WRITE_ERROR{"two pins are named \"" + name + "\""};
        }
    }

    // Gives each output terminal the expression its readers will use: the port itself for input
    // and bidirectional pins, a wire of its own for the other atoms.
    void name_outputs() {
        size_t i = 0;
        for (const CDB_ATOM_NODE* a : m_atoms.raw_nodes()) {
            ++i;
            if (a->get_atom_type() == CDB_ATOM_IO_INPUT || a->get_atom_type() == CDB_ATOM_IO_BIDIR) {
                for (auto& t : a->oterms()) m_expr[t] = pin_ref(*a);
                continue;
            }
            for (size_t k = 0; k < a->oterms().size(); ++k) {
                // The atom's place in the netlist, from 1, and the output's place in the atom: the
                // second output of the fifth atom is a5_1. write_atom() counts the same nodes in
                // the same order, so that atom's instance is u5.
                std::string w = "a" + std::to_string(i) + "_" + std::to_string(k);
                m_decl << "  wire " << w << ";\n";
                m_expr[a->oterms()[k]] = w;
            }
        }
    }

    // What an input reads; def when it has no source.
    std::string in(const CDB_ATOM_ITERM* t, const char* def = "1'b0") {
        // A missing terminal and one without a source are the same here, and def is returned as it
        // stands, without looking at the inversion.
        if (!t || !t->get_source()) return def;
        auto it = m_expr.find(t->get_source());
        // name_outputs() covered every output of this netlist, so a source not found belongs to
        // another one.
        if (it == m_expr.end()) throw WRITE_ERROR{"an atom input is driven from outside the netlist"};
        return t->is_inverted() ? "~" + it->second : it->second;
    }

    // Searches the terminals by port type and index, as their order is not relied on. Null when
    // there is none, which in() accepts and answers with its default.
    const CDB_ATOM_ITERM* input(const CDB_ATOM_NODE& a, uint16_t port, uint16_t index = 0) {
        for (auto& t : a.iterms())
            if (t->get_port_type() == port && t->get_port_index() == index) return t;
        return nullptr;
    }

    void write_atom(const CDB_ATOM_NODE& a) {
        // Counted for input pins too, though they write nothing, so that instance numbers stay in
        // step with the wire names.
        std::string inst = "u" + std::to_string(++m_instances);
        switch (a.get_atom_type()) {
        case CDB_ATOM_IO_INPUT: return;
        case CDB_ATOM_IO_OUTPUT:
        case CDB_ATOM_IO_BIDIR: return write_pin_drive(a);
        case CDB_ATOM_LGCELL_LATCH:
            // MODELS has no latch, so the count makes write() append engines_io_models(). A latch
            // without an enable input has it tied to 1.
            ++m_latches;
            m_body << "  tv_lgcell_latch " << inst << " (.D(" << in(input(a, CDB_ATOM_PORT_D)) << "), .ENA("
                   << in(input(a, CDB_ATOM_PORT_ENA), "1'b1") << "), .Q(" << m_expr[a.oterms()[0]] << "));\n";
            return;
        case CDB_ATOM_LGCELL_LUT: return write_lut(a, inst);
        case CDB_ATOM_GND:
        case CDB_ATOM_VCC:
            // The comparison prints as 1 for VCC and 0 for GND.
            m_body << "  assign " << m_expr[a.oterms().at(0)] << " = 1'b" << (a.get_atom_type() == CDB_ATOM_VCC)
                   << ";\n";
            return;
        case CDB_ATOM_HIERARCHY: return write_hierarchy(a, inst);
        case CDB_ATOM_LGCELL_FF:
            // Inputs that are not connected get the value that leaves them without effect: 1 for
            // the enable and for the active-low CLRN and PRN, 0 for SCLR and SSET. A POWER_UP
            // other than "high" or "low" gives the register no initial value, so it starts as x.
            m_body << "  tv_lgcell_ff #(.POWER_UP(\"" << param(a, CDB_ATOM_PARAM_POWER_UP) << "\")) " << inst
                   << " (.D(" << in(input(a, CDB_ATOM_PORT_D)) << "), .CLK(" << in(input(a, CDB_ATOM_PORT_CLK))
                   << "), .ENA(" << in(input(a, CDB_ATOM_PORT_ENA), "1'b1") << "), .CLRN("
                   << in(input(a, CDB_ATOM_PORT_CLRN), "1'b1") << "), .PRN(" << in(input(a, CDB_ATOM_PORT_PRN), "1'b1") << "), .SCLR("
                   << in(input(a, CDB_ATOM_PORT_SCLR)) << "), .SSET(" << in(input(a, CDB_ATOM_PORT_SSET))
                   << "), .Q(" << m_expr[a.oterms()[0]] << "));\n";
            return;
        case ENGINES_ATOM_RAM_LUTRAM:
        case ENGINES_ATOM_RAM_BLOCK: return write_ram(a, inst);
        default: throw WRITE_ERROR{"an atom of type " + std::to_string(a.get_atom_type()) + " has no Verilog model"};
        }
    }

    // A pin drives its data, or floats while its enable is off.
    void write_pin_drive(const CDB_ATOM_NODE& a) {
        std::string data = in(input(a, CDB_ATOM_PORT_PAD));
        // Only an output that has an enable terminal gets the conditional; one without it drives
        // its data all the time.
        const CDB_ATOM_ITERM* oe = input(a, CDB_ATOM_PORT_OE);
        if (oe) data = in(oe) + " ? " + data + " : 1'bz";
        m_body << "  assign " << pin_ref(a) << " = " << data << ";\n";
    }

    void write_lut(const CDB_ATOM_NODE& a, const std::string& inst) {
        int k = static_cast<int>(a.iterms().size());
        // The mask is read for the k inputs the atom has but written below at full width. A mask
        // that does not parse, too many inputs, or other than one output is refused before any
        // text is made.
        auto mask = cdb_atom_lut_mask_parse(param(a, CDB_ATOM_PARAM_LUT_MASK), k);
        if (!mask || k > CDB_ATOM_LUT_MAX_INPUTS || a.oterms().size() != 1)
            throw WRITE_ERROR{"a LUT atom has a mask or inputs that cannot be written"};
        std::string ins = "{";
        // Builds the input word from the highest input down. With two inputs a and b it is {1'b0,
        // 1'b0, 1'b0, 1'b0, b, a}, so only mask bits 0 to 3 can be selected.
        for (int i = CDB_ATOM_LUT_MAX_INPUTS; i-- > 0;)
            ins += (i < k ? in(input(a, CDB_ATOM_PORT_DATA, static_cast<uint16_t>(i))) : "1'b0") + (i ? ", " : "}");
        m_body << "  tv_lgcell_lut #(.MASK(64'h" << cdb_atom_lut_mask_text(*mask, CDB_ATOM_LUT_MAX_INPUTS) << ")) "
               << inst << " (.I(" << ins << "), .O(" << m_expr[a.oterms()[0]] << "));\n";
    }

    // A child partition's instance: port bits "d[3]" are gathered into one
    // connection per port, most significant bit first.
    void write_hierarchy(const CDB_ATOM_NODE& a, const std::string& inst) {
        const CDB_ATOM_BLACKBOX* box = a.as_blackbox();
        // The callback's answer comes first, and the atom's own parameter is used when there is no
        // callback or it returns an empty name.
        std::string module = m_hierarchy_module ? m_hierarchy_module(a) : "";
        if (module.empty()) module = param(a, CDB_ATOM_PARAM_MODULE);
        if (!box || module.empty()) throw WRITE_ERROR{"a hierarchy atom names no module"};
        // One expression per box port, indexed by port number. Inputs and outputs share the list,
        // since a connection by name looks the same for both.
        std::vector<std::string> bit(box->num_ports());
        for (auto& t : a.oterms()) bit.at(t->get_port_index()) = m_expr[t];
        for (auto& t : a.iterms()) bit.at(t->get_port_index()) = in(t);
        std::vector<std::string> order;
        std::map<std::string, std::map<int, std::string>> ports;
        for (size_t k = 0; k < bit.size(); ++k) {
            // A child's scalar port that is really called "d[3]" keeps its whole name with index
            // -1, so it is connected as one port and not as a bit of d.
            const std::string& full = box->get_port_by_index(k);
            auto [name, index] = m_scalar_port && m_scalar_port(module, full) ? std::pair<std::string, int>{full, -1}
                                                                               : split_bit(full);
            if (!ports.count(name)) order.push_back(name);
            // A port that no terminal reaches is left floating, and still holds its place among
            // the bits of its bus.
            ports[name][index] = bit[k].empty() ? "1'bz" : bit[k];
        }
        m_body << "  " << gen_verilog_identifier(module) << " " << inst << " (";
        for (size_t i = 0; i < order.size(); ++i) {
            // The bits are sorted by index, so walking them backwards puts the highest first: d[0]
            // on a1_0 and d[1] on a2_0 give .d({a2_0, a1_0}). A single bit is connected without
            // braces.
            const auto& bits = ports[order[i]];
            std::string x = bits.size() == 1 ? bits.begin()->second : "";
            for (auto it = bits.rbegin(); bits.size() > 1 && it != bits.rend(); ++it)
                x += (x.empty() ? "{" : ", ") + it->second;
            m_body << (i ? ", " : "") << "." << gen_verilog_identifier(order[i]) << "(" << x << (bits.size() > 1 ? "}" : "") << ")";
        }
        m_body << ");\n";
    }

    // "d[3]" is bit 3 of d; a name without an index is bit -1 of itself.
    static std::pair<std::string, int> split_bit(const std::string& port) {
        // Looks for the last bracket, so "m[1][2]" becomes bit 2 of "m[1]".
        size_t lb = port.rfind('[');
        if (lb == std::string::npos || port.back() != ']') return {port, -1};
        return {port.substr(0, lb), std::atoi(port.c_str() + lb + 1)};
    }

    // The bits of one input port, most significant first ("" without any).
    std::string bus(const CDB_ATOM_NODE& a, uint16_t port, int width, const char* def = "1'b0") {
        std::string v;
        // Each bit that has no source takes def, so the result is always width bits wide.
        for (int i = width; i-- > 0;) v += in(input(a, port, static_cast<uint16_t>(i)), def) + (i ? ", " : "");
        return "{" + v + "}";
    }

    void write_ram(const CDB_ATOM_NODE& a, const std::string& inst) {
        ++m_rams;
        int width = std::stoi(param(a, "WIDTH")), wabits = 0, rabits = 0;
        bool dual = param(a, "MODE") == ENGINES_RAM_MODE_BIDIR_DUAL_PORT;
        // The address widths are one more than the highest index found, so indexes 0 to 8 give 9.
        // Terminals of the second port are shifted down to the first port's types, because both
        // ports are written with the same widths.
        for (auto& t : a.iterms()) {
            uint16_t type = t->get_port_type() >= ENGINES_RAM_PORT_WDATA2 ? t->get_port_type() - ENGINES_RAM_SECOND_PORT
                                                                          : t->get_port_type();
            if (type == ENGINES_RAM_PORT_WADDR) wabits = std::max(wabits, t->get_port_index() + 1);
            if (type == ENGINES_RAM_PORT_RADDR) rabits = std::max(rabits, t->get_port_index() + 1);
        }
        // A RAM without address inputs still gets one address bit, which bus() ties to 0, since an
        // empty concatenation is not valid Verilog.
        wabits = std::max(wabits, 1), rabits = std::max(rabits, 1);
        // A dual-port atom holds the outputs of both ports: with a width of 8 it must have 16, any
        // other RAM 8.
        if (width < 1 || static_cast<int>(a.oterms().size()) != width * (dual ? 2 : 1))
            throw WRITE_ERROR{"a RAM atom has a width or outputs that cannot be written"};
        std::string init = param(a, "INIT");
        m_body << "  " << engines_ram_model_name(a.get_atom_type()) << " #(.MODE(\"" << param(a, "MODE") << "\"), .WIDTH(" << width << "), .DEPTH("
               << param(a, "DEPTH") << "), .WABITS(" << wabits << "), .RABITS(" << rabits << "), .FIRST("
               << param(a, "FIRST_ADDRESS") << "), .SYNC_READ(" << (param(a, "READ") == "sync") << ")";
        // The contents are one hexadecimal number over the whole memory, so a width of 8 and a
        // depth of 512 give a literal of 4096 bits. The product is taken in long long.
        if (!init.empty()) m_body << ", .HAS_INIT(1), .INIT(" << width * std::stoll(param(a, "DEPTH")) << "'h" << init << ")";
        // ONE_CLOCK compares the text of the two write clocks, so one net read once plain and once
        // inverted counts as two clocks.
        if (dual)
            m_body << ", .DUAL(1), .SYNC_READ2(" << (param(a, "READ2") == "sync") << "), .ONE_CLOCK("
                   << (in(input(a, ENGINES_RAM_PORT_WCLK)) == in(input(a, ENGINES_RAM_PORT_WCLK2))) << ")";
        m_body << ") " << inst << " (" << ram_port(a, 0, width, wabits, rabits);
        if (dual) m_body << ", " << ram_port(a, ENGINES_RAM_SECOND_PORT, width, wabits, rabits);
        m_body << ");\n";
    }

    // The connections of one port of a RAM atom (second: 0 for the first).
    std::string ram_port(const CDB_ATOM_NODE& a, uint16_t second, int width, int wabits, int rabits) {
        // second is both the switch for the "2" after each connection name and the offset added to
        // each port type, so one body serves both ports.
        std::string n = second ? "2" : "";
        std::string q = "{";
        for (int i = width; i-- > 0;) {
            // Picks the output by type and index for each position, highest bit first, so the
            // order of the atom's outputs does not matter.
            for (auto& t : a.oterms())
                if (t->get_port_type() == ENGINES_RAM_PORT_DOUT + second && t->get_port_index() == i) q += m_expr[t];
            q += i ? ", " : "}";
        }
        // A read enable that is not connected is tied to 1, while clocks, write enables, addresses
        // and data without a source are tied to 0.
        return ".WCLK" + n + "(" + in(input(a, ENGINES_RAM_PORT_WCLK + second)) + "), .WE" + n + "(" +
               bus(a, ENGINES_RAM_PORT_WE + second, width) + "), .WADDR" + n + "(" +
               bus(a, ENGINES_RAM_PORT_WADDR + second, wabits) + "), .WDATA" + n + "(" +
               bus(a, ENGINES_RAM_PORT_WDATA + second, width) + "), .RCLK" + n + "(" +
               in(input(a, ENGINES_RAM_PORT_RCLK + second)) + "), .RE" + n + "(" +
               in(input(a, ENGINES_RAM_PORT_RE + second), "1'b1") + "), .RADDR" + n + "(" +
               bus(a, ENGINES_RAM_PORT_RADDR + second, rabits) + "), .Q" + n + "(" + q + ")";
    }

    const CDB_ATOM_NETLIST& m_atoms;
    std::ostream& m_out;
    ENGINES_HIERARCHY_MODULE m_hierarchy_module;
    SCALAR_PORT m_scalar_port;
    size_t m_rams = 0;
    size_t m_latches = 0;
    std::map<std::string, PORT> m_ports;
    std::vector<std::string> m_port_order;
    // The text each output is read by, without inversion, which in() adds for each reader.
    std::unordered_map<const CDB_ATOM_OTERM*, std::string> m_expr;
    std::ostringstream m_decl, m_body;
    size_t m_instances = 0;
};

}  // namespace

// The text reaches out only once the whole module has been written. False with no message means
// that out itself has failed.
bool engines_write_atom_verilog(const CDB_ATOM_NETLIST& atoms, const std::string& module_name, std::ostream& out,
                                std::string* error, const ENGINES_HIERARCHY_MODULE& hierarchy_module) {
    try {
        std::ostringstream text;
        WRITER(atoms, text, hierarchy_module).write(module_name);
        out << text.str();
        return static_cast<bool>(out);
    } catch (const WRITE_ERROR& e) {
        if (error) *error = e.text;
        return false;
    }
}

// The callback passes the writer's result and reason on to the file helper, so a netlist that
// cannot be written is reported through the same error as a failed file.
bool engines_write_atom_verilog_file(const CDB_ATOM_NETLIST& atoms, const std::string& module_name,
                                     const std::string& path, std::string* error) {
    return fio_write_file_atomically(
        path, [&](std::ostream& out, std::string* why) { return engines_write_atom_verilog(atoms, module_name, out, why); },
        error);
}

// Two definitions of one module cannot stand in the same file, so names are compared before the
// file helper is called at all.
bool engines_write_design_atom_verilog_file(const std::vector<ENGINES_ATOM_MODULE>& modules, const std::string& path,
                                            std::string* error) {
    std::set<std::string> names;
    for (const ENGINES_ATOM_MODULE& m : modules)
        if (!names.insert(m.name).second) {
            if (error) *error = "two partitions are both module \"" + m.name + "\"";
            return false;
        }
    // The ports each module writes as scalars: an instance of it connects
    // such a port whole, even when its name looks like a bit of a bus.
    std::map<std::string, std::set<std::string>> scalars;
    // All modules are scanned before the first is written, because an instance may come ahead of
    // the module it names. For a module not in the list scalar_port answers false, and its port
    // names are split into bits.
    for (const ENGINES_ATOM_MODULE& m : modules)
        for (const CDB_ATOM_NODE* a : m.atoms->raw_nodes()) {
            CDB_ATOM_TYPE t = a->get_atom_type();
            if (t != CDB_ATOM_IO_INPUT && t != CDB_ATOM_IO_OUTPUT && t != CDB_ATOM_IO_BIDIR) continue;
            if (cdb_atom_parameter(*a, "RANGE").value_or("").empty())
                scalars[m.name].insert(cdb_atom_parameter(*a, CDB_ATOM_PARAM_PORT).value_or(""));
        }
    auto scalar_port = [&](const std::string& module, const std::string& port) {
        auto it = scalars.find(module);
        return it != scalars.end() && it->second.count(port) != 0;
    };
    auto write = [&](std::ostream& out, std::string* why) {
        for (const ENGINES_ATOM_MODULE& m : modules) {
            // Each module has its own buffer and its own try block, so the message can name the
            // module that failed.
            try {
                std::ostringstream text;
                WRITER(*m.atoms, text, m.hierarchy_module, scalar_port).write(m.name);
                out << text.str();
            } catch (const WRITE_ERROR& e) {
                if (why) *why = "module \"" + m.name + "\": " + e.text;
                return false;
            }
            // Stops at the first module the stream did not take.
            if (!out) return false;
        }
        return true;
    };
    return fio_write_file_atomically(path, write, error);
}

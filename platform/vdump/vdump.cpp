/*
 * Turns a gate netlist into the text of one Verilog module and, for the debug dump, into a file
 * named after module and tag. WRITER first gathers the pins into ports and gives node outputs a
 * text expression, then writes the nodes, which look up their drivers in that table; naming comes
 * first because a node may read one that is written later. Declarations and statements grow in
 * separate buffers that are joined at the end. A netlist that cannot be written raises
 * WRITE_ERROR, which the entry functions turn into false and a message. Registers with inverted
 * outputs also go into a process-wide list that stays until it is cleared.
 */
#include "vdump/vdump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "cfg/cfg.h"
#include "fio/fio.h"
#include "fio/fio_atomic.h"
#include "gen/gen_verilog_name.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"

namespace {

// One list serves the whole process and is shared by every dump without a lock. It holds bare
// pointers and owns none of the nodes.
std::vector<CDB_SGATE_NODE*>& inverted_seq_instances() {
    static std::vector<CDB_SGATE_NODE*> nodes;
    return nodes;
}

// The linear search keeps a node from being listed again when the same netlist is dumped twice,
// and leaves the order of first meeting intact.
void record_inverted_seq_instance(CDB_SGATE_NODE* node) {
    std::vector<CDB_SGATE_NODE*>& nodes = inverted_seq_instances();
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

// Thrown from any depth of the writer to give up the whole module; the vdump_write functions catch
// it and hand its text to the caller.
struct WRITE_ERROR {
    std::string text;
};

// Writes one module per object: the port list, the text buffers and the temporary counter only
// grow, so a second module needs a new object. Hierarchy, stream and args are held by reference or
// pointer and must outlive it.
class WRITER {
public:
    WRITER(const CDB_SGATE_HIERARCHY& h, std::ostream& out, const VDUMP_SGATE_DUMPER_ARGS* args = nullptr)
        : m_h(h), m_out(out), m_args(args) {}

    void write(const std::string& module_name) {
        const CDB_SGATE_NETLIST* nl = m_h.get_netlist();
        if (!nl) throw WRITE_ERROR{"the hierarchy has no netlist"};
        // The node list is taken once, so counting, naming and writing all walk the same nodes in
        // the same order.
        m_nodes = nl->live_nodes();
        collect_ports();
        name_outputs();
        m_out << "// Written by the Torvane Verilog dump\n// Node inputs left open: " << open_inputs() << "\nmodule " << gen_verilog_identifier(module_name) << " (";
        // The header lists bare port names; direction and range follow in separate declarations
        // after it.
        for (size_t i = 0; i < m_ports.size(); ++i) m_out << (i ? ", " : "") << gen_verilog_identifier(m_ports[i].name);
        m_out << ");\n";
        for (const PORT& p : m_ports) {
            m_out << "  " << (p.dir == CDB_IO_INPUT ? "input" : p.dir == CDB_IO_OUTPUT ? "output" : "inout");
            if (p.vector) m_out << " [" << p.left << ":" << p.right << "]";
            m_out << " " << gen_verilog_identifier(p.name) << ";\n";
        }
        for (CDB_SGATE_NODE* n : m_nodes) write_node(n);
        // The buffers are joined only now because writing the nodes still adds declarations, such
        // as control wires, operand vectors and memories. Putting m_decl first keeps every name
        // declared ahead of its use.
        m_out << m_decl.str() << m_body.str() << "endmodule\n";
    }

private:
    // Inputs with neither a source, a constant nor a connected parent input.
    size_t open_inputs() const {
        size_t open = 0;
        for (const CDB_SGATE_NODE* n : m_nodes)
            for (uint32_t k = 0; k < n->num_iterms(); ++k) {
                const CDB_SGATE_ITERM* t = n->get_iterm(k);
                // A slot without a term object is not counted, only a term that exists and has
                // nothing attached.
                if (t && !t->is_connected() && !cdb_is_parent_connected(t)) ++open;
            }
        return open;
    }

    // left and right carry meaning only while vector is true. The direction is that of the first
    // pin met for the port.
    struct PORT {
        std::string name;
        CDB_IO_TYPE dir = CDB_IO_INPUT;
        bool vector = false;
        int left = 0, right = 0;
    };
    const CDB_SGATE_HIERARCHY& m_h;
    std::ostream& m_out;
    const VDUMP_SGATE_DUMPER_ARGS* m_args = nullptr;  // hand-off dumps: module names of components
    std::vector<CDB_SGATE_NODE*> m_nodes;
    std::vector<PORT> m_ports;
    std::unordered_map<const CDB_SGATE_NODE*, std::string> m_pin_ref;  // pin -> "port[3]" / "port"
    // Text a reader of the output pastes into its own expression, for example "n12_0", "~n12_0",
    // "n7_y[2]" or "data[3]". It is filled before any node is written.
    std::unordered_map<const CDB_SGATE_OTERM*, std::string> m_expr;
    std::unordered_map<const CDB_SGATE_OTERM*, std::string> m_reg;  // inverted register outputs -> their reg
    std::ostringstream m_decl, m_body;
    // Number of the next control wire: c0, c1 and so on, counted over the whole module.
    int m_temp = 0;

    // Prefers the instance name; without one it takes the last level of the node's path, and the
    // word "pin" when the path has no levels.
    static std::string leaf_of(const CDB_SGATE_NODE* n) {
        if (HDB_INSTANCE_NAME* in = n->get_instance_name()) return in->get_instance_name();
        std::vector<std::string> levels = hdb_split_path(n->get_string_name());
        return levels.empty() ? std::string("pin") : levels.back();
    }

    // Builds the port list and, for each pin, the reference used inside the module. Members of one
    // group share a single port, placed where the lowest-numbered member stands.
    void collect_ports() {
        std::vector<CDB_SGATE_IO*> pins;
        for (CDB_SGATE_NODE* n : m_nodes)
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) pins.push_back(static_cast<CDB_SGATE_IO*>(n));
        // The stable sort leaves pins with equal numbers in netlist order, so the port order does
        // not vary between runs.
        std::stable_sort(pins.begin(), pins.end(),
                         [](const CDB_SGATE_IO* a, const CDB_SGATE_IO* b) { return a->get_number() < b->get_number(); });
        // Maps a port name to its place in m_ports, so later bits of a group find the port their
        // first bit made.
        std::map<std::string, size_t> index;
        for (CDB_SGATE_IO* pin : pins) {
            HDB_INSTANCE_NAME* in = pin->get_instance_name();
            HDB_INSTANCE_NAME* group = in && in->is_group_member() ? in->get_group() : nullptr;
            std::string name = group ? group->get_instance_name() : leaf_of(pin);
            auto it = index.find(name);
            if (it == index.end()) {
                PORT p;
                p.name = name;
                p.dir = pin->get_io_type();
                if (group) {
                    p.vector = true;
                    p.left = group->get_range().left;
                    p.right = group->get_range().right;
                }
                index.emplace(name, m_ports.size());
                m_ports.push_back(p);
            } else if (!m_ports[it->second].vector) {
                // Meeting a vector port again is normal, as each bit of the group arrives as its
                // own pin. A name that already belongs to a scalar port would declare the same
                // port twice, so the dump stops.
                throw WRITE_ERROR{"two pins are named \"" + name + "\""};
            }
            std::string ref = gen_verilog_identifier(name);
            // Bit 3 of the group "data" becomes "data[3]". The index is added after the name has
            // been made an identifier, so the brackets stay a bit select.
            if (group) ref += "[" + std::to_string(in->get_dimension()) + "]";
            m_pin_ref[pin] = ref;
            // Input and bidirectional pins feed the netlist, so their output term reads as the
            // port itself. Output pins are driven in write_pin instead.
            if (pin->get_io_type() != CDB_IO_OUTPUT && pin->get_oterm(0)) m_expr[pin->get_oterm(0)] = ref;
        }
    }

    // Output 0 of the node at position 12 is "n12_0". Names differ as long as positions within the
    // netlist do.
    std::string wire_name(const CDB_SGATE_NODE* n, uint32_t k) {
        return "n" + std::to_string(n->get_position()) + "_" + std::to_string(k);
    }

    // Declares one wire (or reg) per output of the nodes that are not pins.
    void name_outputs() {
        for (CDB_SGATE_NODE* n : m_nodes) {
            CDB_SGATE_TYPE t = n->get_sgate_type();
            if (t == CDB_SGATE_IO_ENUM) continue;
            // Refusing device cells here, before anything is written for a node, stops the dump
            // early.
            if (n->is_wysiwyg())
                throw WRITE_ERROR{"node \"" + n->get_string_name() + "\" is a device cell, which the Verilog dump does not write"};
            if (t == CDB_SGATE_OPERATOR_ENUM || t == CDB_SGATE_SYNCHRONOUS_RAM_ENUM || t == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM)
                continue;  // vector outputs, declared where the node is written
            // Registers, state nodes and latches are assigned inside always blocks, which Verilog
            // allows for a reg but not for a wire.
            bool is_reg = t == CDB_SGATE_DFF_ENUM || t == CDB_SGATE_STATE_ENUM || t == CDB_SGATE_LATCH_ENUM;
            bool inverted = false;
            for (uint32_t k = 0; k < n->num_oterms(); ++k) {
                std::string w = wire_name(n, k);
                m_decl << "  " << (is_reg ? "reg " : "wire ") << w << ";\n";
                m_expr[n->get_oterm(k)] = w;
                // A register whose output term is inverted: the reg holds the
                // stored value, its readers see the complement.
                if (is_reg && n->get_oterm(k)->is_inverted()) {
                    // For a register at position 4, readers now get "~n4_0" while m_reg keeps
                    // "n4_0". The second form is needed wherever the register is an assignment
                    // target or stands in an event, since "~n4_0" cannot be assigned.
                    m_expr[n->get_oterm(k)] = "~" + w;
                    m_reg[n->get_oterm(k)] = w;
                    inverted = true;
                }
            }
            // The node is noted once however many of its outputs are inverted. The entry stays
            // even if a later node makes the dump fail.
            if (inverted) record_inverted_seq_instance(n);
        }
        // Second pass, for the nodes whose outputs form a vector: one declaration per vector, and
        // each output term becomes a bit select of it.
        for (CDB_SGATE_NODE* n : m_nodes) {
            CDB_SGATE_TYPE t = n->get_sgate_type();
            if (t == CDB_SGATE_OPERATOR_ENUM) {
                auto* o = static_cast<CDB_SGATE_OPERATOR*>(n);
                for (const auto& e : o->port_entries()) {
                    if (!e.is_output) continue;
                    std::string v = "n" + std::to_string(n->get_position()) + "_y";
                    // A width of 8 gives [7:0]. A width of 0 is held at [0:0] so that the
                    // subtraction does not run below zero.
                    m_decl << "  wire [" << (e.width ? e.width - 1 : 0) << ":0] " << v << ";\n";
                    for (uint32_t k = 0; k < e.width; ++k) m_expr[e.get_oterm(k)] = v + "[" + std::to_string(k) + "]";
                }
            } else if (t == CDB_SGATE_SYNCHRONOUS_RAM_ENUM || t == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM) {
                auto* r = static_cast<CDB_SGATE_RAM_BASE*>(n);
                int w = r->get_width(CDB_SGATE_RAM_BASE::DATA_WIDTH_B);
                // A clocked read is assigned in an always block and needs a reg; an unclocked one
                // is a continuous assignment and needs a wire. write_ram asks the same question,
                // and the two answers must agree.
                bool sync = r->read_is_clocked(CDB_RAM_PORT_B);
                std::string v = "n" + std::to_string(n->get_position()) + "_rd";
                m_decl << "  " << (sync ? "reg" : "wire") << " [" << std::max(w - 1, 0) << ":0] " << v << ";\n";
                for (int k = 0; k < w; ++k)
                    if (CDB_SGATE_OTERM* o = r->get_oterm_by_type(CDB_RAM_PORT_B, static_cast<uint16_t>(k)))
                        m_expr[o] = v + "[" + std::to_string(k) + "]";
                int wa = r->get_width(CDB_SGATE_RAM_BASE::DATA_WIDTH_A);
                // Port A returns data only in a bidirectional dual-port memory, where it gets its
                // own vector with the suffix "_rda". In other modes its output terms read as
                // unknown, 1'bx.
                bool a_reads = r->is_bidir_dual_port();
                if (a_reads) m_decl << "  wire [" << std::max(wa - 1, 0) << ":0] " << v << "a;\n";
                for (int k = 0; k < wa; ++k)
                    if (CDB_SGATE_OTERM* o = r->get_oterm_by_type(CDB_RAM_PORT_A, static_cast<uint16_t>(k)))
                        m_expr[o] = a_reads ? v + "a[" + std::to_string(k) + "]" : "1'bx";
            }
        }
    }

    // Gives the expression for what an input sees. Constants are tested before the source, and an
    // inverted term adds "~" in front, so an inverted reader of an inverted register gets
    // "~~n4_0". A null or open term gives 1'bz and ignores the inversion; callers compare with
    // that text.
    std::string in(const CDB_SGATE_ITERM* t) {
        if (!t) return "1'bz";
        std::string e;
        if (t->is_vcc()) e = "1'b1";
        else if (t->is_gnd()) e = "1'b0";
        else if (t->get_source()) {
            auto it = m_expr.find(t->get_source());
            // Only outputs of live nodes were given a name. A driver without one would leave an
            // undeclared name in the module, so the dump stops.
            if (it == m_expr.end()) throw WRITE_ERROR{"an input is driven by a node outside the netlist"};
            e = it->second;
        } else {
            return "1'bz";
        }
        return t->is_inverted() ? "~" + e : e;
    }

    // Event and level of a control: the driving signal itself is named in the
    // event (an extra assign would move the edge behind the data it samples),
    // its inversion turns the edge. active_low: the control is active at 0.
    struct CONTROL {
        std::string event;   // "posedge x"
        std::string active;  // condition true while the control is active
    };
    CONTROL edge(const CDB_SGATE_ITERM* t, bool active_low) {
        std::string e = t->get_source() ? m_expr[t->get_source()] : control(t);
        // Two reversals cancel. A clear that is active at 0 and reaches the register straight from
        // n3_0 gives "negedge n3_0" and "!n3_0"; through an inverted term it gives "posedge n3_0"
        // and "n3_0".
        bool low = active_low != t->is_inverted();
        // An inverted register output: the event names the reg, the edge turns.
        if (t->get_source() && m_reg.count(t->get_source())) e = m_reg[t->get_source()], low = !low;
        return {(low ? "negedge " : "posedge ") + e, low ? "!" + e : e};
    }

    // A one-bit control as a wire of its own (event expressions need a name).
    std::string control(const CDB_SGATE_ITERM* t) {
        // The counter makes the name unique, so each call adds a new wire even for the same term.
        std::string w = "c" + std::to_string(m_temp++);
        m_decl << "  wire " << w << ";\n";
        m_body << "  assign " << w << " = " << in(t) << ";\n";
        return w;
    }

    // Tells whether the term is tied to the wanted value after its own inversion: for one = true,
    // both plain VCC and inverted GND qualify. A null term is never constant, so callers test for
    // a missing term themselves.
    static bool is_const(const CDB_SGATE_ITERM* t, bool one) {
        if (!t) return false;
        bool v = one ? t->is_vcc() : t->is_gnd();
        bool w = one ? t->is_gnd() : t->is_vcc();
        return (v && !t->is_inverted()) || (w && t->is_inverted());
    }

    // {t[n-1], ..., t[0]} of a run of input terms.
    template <typename GET>
    std::string concat(uint32_t n, GET get) {
        // Verilog has no empty concatenation, so a run of width 0 becomes a single zero bit.
        if (n == 0) return "1'b0";
        std::string s = "{";
        // Counting down puts the highest bit first, as Verilog expects: three terms give {t2, t1,
        // t0}. Testing before the decrement lets the unsigned counter stop at zero.
        for (uint32_t k = n; k-- > 0;) {
            s += in(get(k));
            if (k) s += ", ";
        }
        return s + "}";
    }

    // Picks the form for each node kind. A kind without a case stops the whole dump, so no node is
    // silently left out; a new kind needs its case here and its output names in name_outputs.
    void write_node(CDB_SGATE_NODE* n) {
        switch (n->get_sgate_type()) {
        case CDB_SGATE_IO_ENUM: return write_pin(static_cast<CDB_SGATE_IO*>(n));
        case CDB_SGATE_BUFFER_ENUM: return assign(n, in(n->get_iterm(0)));
        case CDB_SGATE_COMB_ENUM: return write_comb(static_cast<CDB_SGATE_COMB*>(n));
        case CDB_SGATE_LUT_ENUM: return write_lut(static_cast<CDB_SGATE_LUT*>(n));
        // Input 2 selects: 1 passes input 1, and 0 passes input 0.
        case CDB_SGATE_MUX_ENUM:
            return assign(n, in(n->get_iterm(2)) + " ? " + in(n->get_iterm(1)) + " : " + in(n->get_iterm(0)));
        // An open-drain buffer pulls low when input 0 is 0 and lets go when it is 1. The other
        // buffers drive input 0 while input 1, the enable, is 1.
        case CDB_SGATE_IO_BUF_ENUM:
            if (static_cast<CDB_SGATE_IO_BUF*>(n)->get_io_buf_type() == CDB_IO_BUF_OPDRN)
                return assign(n, in(n->get_iterm(0)) + " ? 1'bz : 1'b0");
            return assign(n, in(n->get_iterm(1)) + " ? " + in(n->get_iterm(0)) + " : 1'bz");
        // Every input gets its own assignment to the same wire, and Verilog resolves the several
        // drivers; inputs at z leave the value to the others.
        case CDB_SGATE_TRI_BUS_ENUM:
            for (uint32_t k = 0; k < n->num_iterms(); ++k) assign(n, in(n->get_iterm(k)));
            return;
        case CDB_SGATE_DFF_ENUM:
        case CDB_SGATE_STATE_ENUM: return write_dff(static_cast<CDB_SGATE_DFF*>(n));
        // While input 1 is 0 nothing is assigned, and the reg holds its value; that missing else
        // is what makes it a latch.
        case CDB_SGATE_LATCH_ENUM:
            m_body << "  always @* if (" << in(n->get_iterm(1)) << ") " << reg_of(n->get_oterm(0)) << " = "
                   << in(n->get_iterm(0)) << ";\n";
            return;
        case CDB_SGATE_OPERATOR_ENUM: return write_operator(static_cast<CDB_SGATE_OPERATOR*>(n));
        case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
        case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM: return write_ram(static_cast<CDB_SGATE_RAM_BASE*>(n));
        case CDB_SGATE_COMPONENT_ENUM: return write_component(static_cast<CDB_SGATE_COMPONENT*>(n));
        case CDB_SGATE_BOUNDARY_ENUM: return assign(n, in(n->get_iterm(0)));
        default:
            throw WRITE_ERROR{"node \"" + n->get_string_name() + "\" of kind " +
                              cdb_sgate_type_label(n->get_sgate_type(), n->get_sub_type()) +
                              " cannot be written as Verilog"};
        }
    }

    // The reg a register output is stored in.
    std::string reg_of(const CDB_SGATE_OTERM* o) {
        // Only inverted outputs have an entry in m_reg. For the others m_expr already holds the
        // plain reg name.
        auto found = m_reg.find(o);
        return found != m_reg.end() ? found->second : m_expr[o];
    }

    void assign(CDB_SGATE_NODE* n, const std::string& e) {
        // A node without outputs has nothing to drive. For the rest, only output 0 is written.
        if (n->num_oterms() == 0) return;
        m_body << "  assign " << m_expr[n->get_oterm(0)] << " = " << e << ";\n";
    }

    void write_pin(CDB_SGATE_IO* pin) {
        if (pin->get_io_type() == CDB_IO_INPUT) return;
        CDB_SGATE_ITERM* t = pin->get_iterm(0);
        // A bidirectional pin with nothing driving it is used as an input only, so it gets no
        // assignment. An undriven output pin is still written and receives 1'bz from in().
        if (pin->get_io_type() == CDB_IO_BIDIR && !(t && t->is_connected())) return;
        m_body << "  assign " << m_pin_ref[pin] << " = " << in(t) << ";\n";
    }

    void write_comb(CDB_SGATE_COMB* g) {
        // The operator falls back to "&" for any kind other than OR and XOR; NOT leaves on the
        // next line and never uses it.
        const char* op = g->get_comb_type() == CDB_COMB_OR ? " | " : g->get_comb_type() == CDB_COMB_XOR ? " ^ " : " & ";
        if (g->get_comb_type() == CDB_COMB_NOT) return assign(g, "~" + wrap(in(g->get_iterm(0))));
        // A gate without inputs takes the neutral value of its operation: 1 for AND, 0 for OR and
        // XOR.
        if (g->num_iterms() == 0) return assign(g, g->get_comb_type() == CDB_COMB_AND ? "1'b1" : "1'b0");
        std::string e;
        // No parentheses are needed, because in() returns a name, a bit select or a constant, at
        // most with "~" in front, which binds tighter than the operators here. With one input the
        // result is that input alone.
        for (uint32_t k = 0; k < g->num_iterms(); ++k) e += (k ? op : "") + in(g->get_iterm(k));
        assign(g, e);
    }

    static std::string wrap(const std::string& e) { return "(" + e + ")"; }

    void write_lut(CDB_SGATE_LUT* l) {
        uint64_t mask = l->get_lutmask().imask();
        uint32_t n = l->num_iterms();
        // A table of n inputs has 2^n bits, so 3 inputs give 8 and only the low 8 bits of the mask
        // are kept. Six inputs use the full 64 bits without a shift, since shifting a 64-bit value
        // by 64 is undefined.
        uint64_t bits = n >= 6 ? 64 : (uint64_t{1} << n);
        // The longest text is "64'h" with 16 hex digits, 20 characters, so it fits.
        char buf[40];
        std::snprintf(buf, sizeof buf, "%llu'h%llx", static_cast<unsigned long long>(bits),
                      static_cast<unsigned long long>(bits == 64 ? mask : mask & ((uint64_t{1} << bits) - 1)));
        assign(l, std::string(buf) + "[" + concat(n, [&](uint32_t k) { return l->get_iterm(k); }) + "]");
    }

    // Writes the power-up value and one always block. The input order is fixed: data, clock,
    // enable, clear, preset, where clear and preset are active at 0. The register is always named
    // by its stored value, so an inverted output needs no change here.
    void write_dff(CDB_SGATE_DFF* ff) {
        const std::string q = reg_of(ff->get_oterm(0));
        // A register whose power-up value is "don't care" gets no initial statement and starts as
        // x in simulation.
        if (ff->is_power_up_high()) m_body << "  initial " << q << " = 1'b1;\n";
        else if (!ff->is_power_up_dc()) m_body << "  initial " << q << " = 1'b0;\n";
        CDB_SGATE_ITERM *d = ff->get_iterm(0), *clk = ff->get_iterm(1), *ena = ff->get_iterm(2),
                        *clrn = ff->get_iterm(3), *prn = ff->get_iterm(4);
        if (!clk || !clk->get_source()) {
            // A flip-flop without a clock keeps its power-up value.
            return;
        }
        CONTROL c = edge(clk, false);
        // A clear that is missing, open or tied to 1 can never act, so it adds neither an event
        // nor a branch. The same holds for the preset. An open one would otherwise be tested as z.
        bool has_clr = clrn && !is_const(clrn, true) && clrn->is_connected();
        bool has_pre = prn && !is_const(prn, true) && prn->is_connected();
        m_body << "  always @(" << c.event;
        CONTROL cl, pr;
        // The comma makes both the control and its event text depend on the condition; cl stays
        // empty otherwise and is not read again.
        if (has_clr) cl = edge(clrn, true), m_body << " or " << cl.event;
        if (has_pre) pr = edge(prn, true), m_body << " or " << pr.event;
        m_body << ")\n    ";
        // Clear is tested before preset, so it wins when both are active. With a clear from n3_0
        // the text reads: if (!n3_0) n4_0 <= 1'b0; else n4_0 <= data.
        if (has_clr) m_body << "if (" << cl.active << ") " << q << " <= 1'b0;\n    else ";
        if (has_pre) m_body << "if (" << pr.active << ") " << q << " <= 1'b1;\n    else ";
        // An open enable means "always load". Written out it would be 1'bz, which an if statement
        // takes as false, and the register would never change.
        bool always_enabled = !ena || is_const(ena, true) || !ena->is_connected();
        if (!always_enabled) m_body << "if (" << in(ena) << ") ";
        m_body << q << " <= " << in(d) << ";\n";
    }

    // Collects the operand ports, gives each a vector "_a" or "_b" of its own width, and assigns
    // the result to the "_y" vector that name_outputs declared.
    void write_operator(CDB_SGATE_OPERATOR* o) {
        std::string a, b, sel;
        uint32_t wa = 0, wb = 0;
        for (const auto& e : o->port_entries()) {
            if (e.is_output) continue;
            std::string c = concat(e.width, [&](uint32_t k) { return e.get_iterm(k); });
            if (e.type == CDB_OPER_PORT_DATA_A) a = c, wa = e.width;
            else if (e.type == CDB_OPER_PORT_DATA_B) b = c, wb = e.width;
            else if (e.type == CDB_OPER_PORT_SELECT) sel = in(e.get_iterm(0));
        }
        std::string base = "n" + std::to_string(o->get_position());
        m_decl << "  wire [" << (wa ? wa - 1 : 0) << ":0] " << base << "_a;\n";
        m_decl << "  wire [" << (wb ? wb - 1 : 0) << ":0] " << base << "_b;\n";
        m_body << "  assign " << base << "_a = " << a << ";\n  assign " << base << "_b = " << b << ";\n";
        bool sg = o->is_signed();
        // Both operands are marked signed because Verilog calculates unsigned as soon as one of
        // them is unsigned.
        std::string A = sg ? "$signed(" + base + "_a)" : base + "_a";
        std::string B = sg ? "$signed(" + base + "_b)" : base + "_b";
        std::string e;
        switch (o->get_oper_type()) {
        case CDB_OPER_ADDITION: e = A + " + " + B; break;
        // Select at 1 adds and at 0 subtracts; without a select port the node always adds. The
        // conditional operator binds weakest, so the sums need no parentheses.
        case CDB_OPER_ADDSUB: e = (sel.empty() ? "1'b1" : sel) + " ? " + A + " + " + B + " : " + A + " - " + B; break;
        case CDB_OPER_MULTIPLY: e = A + " * " + B; break;
        case CDB_OPER_DIV: e = A + " / " + B; break;
        case CDB_OPER_MOD: e = A + " % " + B; break;
        case CDB_OPER_EQUAL: e = A + " == " + B; break;
        case CDB_OPER_LESS_THAN: e = A + " < " + B; break;
        case CDB_OPER_LEFT_SHIFT: e = base + "_a << " + base + "_b"; break;
        // The operator ">>>" copies the sign bit only when its left operand is signed, hence A
        // rather than the bare vector. The shift count is used unmarked, as Verilog treats it as
        // unsigned anyway.
        case CDB_OPER_RIGHT_SHIFT: e = sg ? A + " >>> " + base + "_b" : base + "_a >> " + base + "_b"; break;
        default:
            throw WRITE_ERROR{"operator \"" + o->get_string_name() + "\" of kind " +
                              cdb_sgate_type_label(o->get_sgate_type(), o->get_sub_type()) +
                              " cannot be written as Verilog"};
        }
        m_body << "  assign " << base << "_y = " << e << ";\n";
    }

    // Writes the memory array, its initial words, the writing ports and then the reads. The read
    // vectors "_rd" and "_rda" were declared in name_outputs and must keep those names.
    void write_ram(CDB_SGATE_RAM_BASE* r) {
        using R = CDB_SGATE_RAM_BASE;
        int w = r->get_width(R::DATA_WIDTH_A);
        int first = r->get_width(R::FIRST_ADDRESS), last = r->get_width(R::LAST_ADDRESS);
        std::string base = "n" + std::to_string(r->get_position());
        std::string mem = base + "_mem";
        // The word width is that of port A, and the array keeps the node's own address range, so
        // addresses need no offset.
        m_decl << "  reg [" << std::max(w - 1, 0) << ":0] " << mem << " [" << first << ":" << last << "];\n";
        write_ram_init(r, mem);
        bool dual = r->is_bidir_dual_port();
        for (CDB_RAM_PORT_ENUM p : {CDB_RAM_PORT_A, CDB_RAM_PORT_B})
            if (r->port_writes(p)) write_ram_write(r, p, mem, dual);
        if (dual) {
            m_body << "  assign " << base << "_rda = " << mem << "[" << ram_address(r, CDB_RAM_PORT_A) << "];\n";
        }
        // Without data on port B there is no second read to write.
        if (r->get_width(R::DATA_WIDTH_B) <= 0) return;
        std::string raddr = ram_address(r, CDB_RAM_PORT_B);
        if (r->read_is_clocked(CDB_RAM_PORT_B)) {
            std::string c = edge(r->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_CLK, 0), false).event;
            std::string re = in(r->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_RE, 0));
            // An open read enable counts as on; 1'bz in the condition would block every read. As
            // writes are nonblocking too, a read on the same clock edge returns the old word.
            m_body << "  always @(" << c << ") if (" << (re == "1'bz" ? "1'b1" : re) << ") " << base
                   << "_rd <= " << mem << "[" << raddr << "];\n";
        } else {
            m_body << "  assign " << base << "_rd = " << mem << "[" << raddr << "];\n";
        }
    }

    std::string ram_address(CDB_SGATE_RAM_BASE* r, CDB_RAM_PORT_ENUM p) {
        using R = CDB_SGATE_RAM_BASE;
        int aw = r->get_width(p == CDB_RAM_PORT_A ? R::ADDR_WIDTH_A : R::ADDR_WIDTH_B);
        // Address bit 0 ends up lowest. With an address width of 0, concat gives "1'b0", so word 0
        // is used.
        return concat(static_cast<uint32_t>(aw), [&](uint32_t k) { return r->get_iterm_by_type(p, R::ROLE_ADDR, static_cast<uint16_t>(k)); });
    }

    // The known words of the initial contents.
    void write_ram_init(CDB_SGATE_RAM_BASE* r, const std::string& mem) {
        using R = CDB_SGATE_RAM_BASE;
        const std::string& init = r->get_init();
        int w = r->get_width(R::DATA_WIDTH_A), first = r->get_width(R::FIRST_ADDRESS);
        if (init.empty() || w <= 0) return;
        m_body << "  initial begin\n";
        // Word 0 is the last w characters of the string. With w = 4, "00011010" gives word 0 =
        // 1010 and word 1 = 0001. A leftover shorter than one word at the front is ignored.
        for (size_t word = 0; (word + 1) * w <= init.size(); ++word) {
            std::string bits = init.substr(init.size() - (word + 1) * w, static_cast<size_t>(w));
            // A word with neither a 0 nor a 1 says nothing, so it stays x in simulation. A partly
            // known word is written with its other characters unchanged.
            if (bits.find_first_of("01") == std::string::npos) continue;
            m_body << "    " << mem << "[" << first + static_cast<long long>(word) << "] = " << w << "'b" << bits << ";\n";
        }
        m_body << "  end\n";
    }

    // The write of one port. A port whose bits have different enables
    // writes the whole word with the bits it keeps, or, when the other port
    // writes too, each bit on its own (so that both ports' bits land).
    void write_ram_write(CDB_SGATE_RAM_BASE* r, CDB_RAM_PORT_ENUM p, const std::string& mem, bool dual) {
        using R = CDB_SGATE_RAM_BASE;
        int w = r->get_width(p == CDB_RAM_PORT_A ? R::DATA_WIDTH_A : R::DATA_WIDTH_B);
        std::string wclk = edge(r->get_iterm_by_type(p, R::ROLE_CLK, 0), false).event;
        std::string waddr = ram_address(r, p);
        std::string we = in(r->get_iterm_by_type(p, R::ROLE_WE, 0));
        m_body << "  always @(" << wclk << ") if (" << we << ") begin\n";
        // Bits with the same enable are written together.
        std::vector<std::string> be(static_cast<size_t>(w));
        for (int k = 0; k < w; ++k) {
            // Enables are looked up per data bit, not per byte. A bit without an enable term is
            // always written.
            CDB_SGATE_ITERM* t = r->get_iterm_by_type(p, R::ROLE_BYTE_ENA, static_cast<uint16_t>(k));
            be[static_cast<size_t>(k)] = t ? in(t) : "1'b1";
        }
        // Enables are compared as text, which is enough because one signal always has the same
        // name. For an empty list all_of returns true without touching be[0], and the branch below
        // checks for that case again.
        bool uniform = std::all_of(be.begin(), be.end(), [&](const std::string& s) { return s == be[0]; });
        std::string din = concat(static_cast<uint32_t>(w),
                                 [&](uint32_t k) { return r->get_iterm_by_type(p, R::ROLE_DATA_IN, static_cast<uint16_t>(k)); });
        if (uniform) {
            m_body << "    if (" << (be.empty() ? "1'b1" : be[0]) << ") " << mem << "[" << waddr << "] <= " << din << ";\n";
        } else if (dual) {
            for (int k = 0; k < w; ++k)
                m_body << "    if (" << be[static_cast<size_t>(k)] << ") " << mem << "[" << waddr << "][" << k << "] <= "
                       << in(r->get_iterm_by_type(p, R::ROLE_DATA_IN, static_cast<uint16_t>(k))) << ";\n";
        } else {
            // One write of the whole word keeps the bits whose enable is off.
            std::string mask = "{";
            // The mask lists the bits from high to low, the same order as din, so each enable
            // lines up with its data bit.
            for (int k = w; k-- > 0;) mask += be[static_cast<size_t>(k)] + (k ? ", " : "}");
            // Example with old word 1100, data 0011 and mask 0101: the kept part is 1100 & 1010 =
            // 1000, the new part 0011 & 0101 = 0001, and the word becomes 1001.
            m_body << "    " << mem << "[" << waddr << "] <= (" << mem << "[" << waddr << "] & ~" << mask << ") | (" << din
                   << " & " << mask << ");\n";
        }
        m_body << "  end\n";
    }

    // Decides whether a parameter value is written bare or as a string: "8", "-3" and "8'hFF" stay
    // as they are, "AUTO" is quoted. In strings, quotes and backslashes are escaped so that the
    // literal does not end early.
    static std::string param_text(const std::string& v) {
        bool number = !v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-') &&
                      v.find_first_not_of("0123456789-'bBhHdDoOsSxXzZabcdefABCDEF_") == std::string::npos;
        if (number) return v;
        std::string s = "\"";
        for (char c : v) {
            if (c == '"' || c == '\\') s += '\\';
            s += c;
        }
        return s + "\"";
    }

    // Writes one instance with named connections. The component's output terms were declared as
    // wires in name_outputs, so other nodes can read them wherever the instance stands.
    void write_component(CDB_SGATE_COMPONENT* c) {
        std::string entity = vdump_component_entity(c);
        // A component whose module the same hand-off writes instantiates that
        // module by its dump name, without parameter overrides: the written
        // module is the component's netlist with its parameters applied.
        const bool dumped_module = m_args && vdump_is_dumped_component(*m_args, c);
        if (dumped_module) entity = vdump_component_module_name(*m_args, c);
        m_body << "  " << gen_verilog_identifier(entity);
        if (c->get_number_of_parameter() && !dumped_module) {
            m_body << " #(";
            for (size_t i = 0; i < c->get_number_of_parameter(); ++i) {
                const auto* p = c->get_parameter_at_pos(i);
                m_body << (i ? ", " : "") << "." << gen_verilog_identifier(p->name) << "(" << param_text(p->value) << ")";
            }
            m_body << ")";
        }
        // The position in front keeps two components with the same leaf name apart.
        m_body << " " << gen_verilog_identifier("u" + std::to_string(c->get_position()) + "_" + leaf_of(c)) << " (";
        // Port bits "p[3]" are gathered into one connection per port.
        std::map<std::string, std::map<int, std::string>> bits;
        std::vector<std::string> order;
        for (const auto& e : c->port_entries()) {
            std::string name = e.name;
            // Index -1 marks a port without a bit select. Real indices then sort after it in the
            // map.
            int idx = -1;
            size_t lb = name.rfind('[');
            if (lb != std::string::npos && name.back() == ']') {
                // Searching from the right splits only the last index off: "p[1][3]" becomes port
                // "p[1]" with index 3. atoi stops at the closing bracket.
                idx = std::atoi(name.c_str() + lb + 1);
                name = name.substr(0, lb);
            }
            // The test must come before the entry is made below, or no name would ever be added.
            // The list keeps the ports in the order first met, which the sorted map would lose.
            if (!bits.count(name)) order.push_back(name);
            std::string x = e.output_port ? m_expr[e.output_port] : in(e.input_port);
            // A port with both terms has one connection only. When something drives its input
            // term, that driver's signal is used in place of the component's own wire.
            if (e.output_port && e.input_port && e.input_port->get_source()) x = in(e.input_port);
            bits[name][idx] = x;
        }
        for (size_t i = 0; i < order.size(); ++i) {
            const auto& b = bits[order[i]];
            std::string x;
            // A scalar port is connected directly. Bit ports are walked backwards through the
            // sorted map, so indices 0, 1, 2 give {x2, x1, x0}.
            if (b.size() == 1 && b.begin()->first == -1) x = b.begin()->second;
            else {
                x = "{";
                for (auto it = b.rbegin(); it != b.rend(); ++it) x += (it == b.rbegin() ? "" : ", ") + it->second;
                x += "}";
            }
            m_body << (i ? ", " : "") << "." << gen_verilog_identifier(order[i]) << "(" << x << ")";
        }
        m_body << ");\n";
    }
};

}  // namespace

bool vdump_write_sgate_verilog(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                               std::ostream& out, std::string* error) {
    try {
        // The module is built in memory first, so a WRITE_ERROR halfway leaves the caller's stream
        // untouched. If the stream itself fails, the result is false but *error is not set.
        std::ostringstream text;
        WRITER(hierarchy, text).write(module_name);
        out << text.str();
        return static_cast<bool>(out);
    } catch (const WRITE_ERROR& e) {
        if (error) *error = e.text;
        return false;
    }
}

// Works like the plain form, but the args let write_component replace an entity by its dump module
// name and drop the parameters.
bool vdump_write_sgate_verilog_with_args(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                                         const VDUMP_SGATE_DUMPER_ARGS& args, std::ostream& out, std::string* error) {
    try {
        std::ostringstream text;
        WRITER(hierarchy, text, &args).write(module_name);
        out << text.str();
        return static_cast<bool>(out);
    } catch (const WRITE_ERROR& e) {
        if (error) *error = e.text;
        return false;
    }
}

bool vdump_write_sgate_verilog_file(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                                    const std::string& path, std::string* error) {
    return fio_write_file_atomically(
        path,
        [&](std::ostream& out, std::string* why) { return vdump_write_sgate_verilog(hierarchy, module_name, out, why); },
        error);
}

// A null hierarchy is silently ignored. The netlist and the last flag are not used; the netlist
// written is the hierarchy's own.
void vdump_sgate_netlist(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST*, const std::string& tag, bool) {
    if (!hierarchy) return;
    std::string module = "top";
    if (HDB_INSTANCE_NAME* in = hierarchy->get_instance_name())
        if (!in->get_unit_name_str().empty()) module = in->get_unit_name_str();
    std::string dir = cfg_get_string_value("vdump_directory", ".");
    std::string safe_tag;
    // Anything but letters, digits, "_" and "-" becomes "_", so the tag "post/map.1" turns into
    // "post_map_1" and cannot add a folder to the path. Tags that differ only in such characters
    // share one file. The cast matters because isalnum is undefined for negative char values.
    for (char c : tag) safe_tag += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_';
    std::string safe_module;
    // Only the file name uses this cleaned form; the module inside the file gets its name from the
    // original text.
    for (char c : module) safe_module += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    std::string path = (std::filesystem::path(dir) / (safe_module + "_" + safe_tag + ".v")).string();
    std::string error;
    // A dump folder that is not there yet is made, with its parents.
    if (!FIO_FILE_SYSTEM::create(dir)) error = "cannot create the folder \"" + dir + "\"";
    else if (vdump_write_sgate_verilog_file(*hierarchy, module, path, &error)) return;
    MSG_W w;
    w.fill("Verilog dump %1!s! was not written: %2!s!/WVDUMP_NOT_WRITTEN", path, error);
    w.post();
}

// Returns a copy, so clearing the list later does not change what the caller holds; the pointers
// in it still depend on the nodes being alive.
std::vector<CDB_SGATE_NODE*> vdump_get_inverted_seq_instances() { return inverted_seq_instances(); }

void vdump_clear_inverted_seq_instances() { inverted_seq_instances().clear(); }

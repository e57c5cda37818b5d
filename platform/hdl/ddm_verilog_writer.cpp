/*
 * Writes a design database as Verilog text, one module at a time. ddm_write_verilog collects the
 * hierarchy modules and gives each a writer of its own, which names the nets, checks their
 * drivers, and then prints header, wires and body. Library and device cells become assigns, regs
 * and always blocks in place, while other instances become module instantiations. Names are
 * settled first because every later step looks nets up by them. Whatever cannot be expressed
 * throws a WRITE_ERROR, which ends the writing with a false return and its text.
 */
#include "hdl/ddm_verilog_writer.h"

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fio/fio_atomic.h"
#include "gtn/gtn.h"
#include "gtn/gtn_ram.h"

namespace {

// Thrown from inside the module writer and caught in ddm_write_verilog, so the helpers in between
// need no error returns. The text becomes the caller's error message.
struct WRITE_ERROR {
    std::string text;
};

// Makes an escaped identifier: a backslash, the name, and a closing blank. The blank is part of
// the syntax, since only white space ends such a name, so it must stay when text is appended.
// White space inside the name would end it early and becomes '_': "a b" gives "\a_b ". An empty
// name gives "\_ ".
std::string esc(const std::string& name) {
    std::string out = "\\";
    for (char c : name) out += std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
    if (name.empty()) out += "_";
    return out + " ";
}

// Every value other than 1 is written as low.
std::string const_bit(int v) { return v == 1 ? "1'b1" : "1'b0"; }

// Member of a bus as a bit number counted from its lower index.
int bit_of(const DDM_PORT_BUS* bus, int pos) {
    // For a bus [7:4], position 0 has index 7 and the lower index is 4, giving bit 3; position 3
    // gives bit 0. For an upward bus [0:3], position 0 gives bit 0.
    int lo = std::min(bus->get_left_index(), bus->get_right_index());
    int index = bus->is_upwards() ? bus->get_left_index() + pos : bus->get_left_index() - pos;
    return index - lo;
}

// Writes a single module and is used once: names, body text, RAM arrays and the temporary counter
// build up during write() and are not reset. The counter starting at 0 in each module does no
// harm, because the names it makes are local to the module.
class MODULE_WRITER {
public:
    MODULE_WRITER(const DDM_MODULE* m, std::ostream& os, bool keep_names)
        : m(m), os(os), lib(dms_get_lib_manager()), keep_names(keep_names) {}

    // The order of steps is fixed. Naming fills names, register_nets and pad_nets; the driver
    // check needs pad_nets; and the instance writers look names up with at(), which throws for a
    // net that was not named.
    void write() {
        name_nets();
        check_drivers();
        write_header();
        // Register nets are declared as reg by write_dffe, and pad nets are bits of a port
        // declared in the header, so a wire for either would declare the name twice.
        for (auto& [net, name] : order)
            if (!register_nets.count(net) && !pad_nets.count(net)) os << "  wire " << name << ";\n";
        write_constants();
        write_ports();
        for (DDM_INSTANCE* inst : m->iter_instances()) write_instance(inst);
        os << body.str() << "endmodule\n\n";
    }

private:
    const DDM_MODULE* m;
    std::ostream& os;
    DDM_LIBRARY_MANAGER* lib;
    std::unordered_map<const DDM_NET*, std::string> names;
    // The same names as in the map above, kept in the module's net order so that declarations do
    // not follow hash order. A name changed in one must be changed in the other.
    std::vector<std::pair<const DDM_NET*, std::string>> order;
    // Collects everything below the net declarations. Helpers may add wires here while a statement
    // is being put together, as long as the statement itself is added afterwards.
    std::ostringstream body;
    // Shared by all stems of fresh(), so a number is used once per module whatever letter stands
    // before it.
    int temp = 0;
    bool keep_names;
    // The array of each RAM written so far, by what fills it (size, initial
    // contents and write ports): cells made one per read port of one memory
    // share their words, as the memory they came from did.
    std::unordered_map<std::string, std::string> ram_arrays;
    // Nets written as the reg of the flip-flop that drives them.
    std::unordered_set<const DDM_NET*> register_nets;
    // Nets of a bidirectional port: written as the port's bit itself, which
    // the tri-state buffer inside drives and the outside may drive too. A
    // bidirectional port of no such net is refused.
    std::unordered_set<const DDM_NET*> pad_nets;

    // Whether a net keeps its own name: a name that no port, instance or
    // other net of the module takes and that cannot meet a made-up name
    // (those begin with '_') or a front end's internal one ('$').
    bool keepable(const DDM_NET* n, const std::unordered_set<std::string>& taken) const {
        // Power and ground nets always get a made-up name, as do nets whose name is taken. White
        // space is refused as well, because esc would alter it and the written name would no
        // longer be the net's own.
        const std::string& name = n->get_name();
        if (name.empty() || name[0] == '_' || name[0] == '$' || n->is_power() || n->is_ground() || taken.count(name))
            return false;
        return std::none_of(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    }

    void name_nets() {
        std::unordered_set<std::string> taken;
        // Port and instance names are reserved before the first net is looked at, so a net never
        // takes one of them. Without keep_names nothing is kept and the set stays empty.
        if (keep_names) {
            for (const VPORT& p : verilog_ports(m)) taken.insert(p.name);
            for (const DDM_INSTANCE* inst : m->iter_instances()) taken.insert(inst->get_name());
        }
        int k = 0;
        for (DDM_NET* n : m->iter_nets()) {
            // The counter advances for kept nets too, so the number in "_n5" is the net's position
            // in the module: the sixth net.
            std::string name = "_n" + std::to_string(k++);
            if (keep_names && keepable(n, taken)) {
                // Reserving the name at once means that of two nets with the same name the first
                // keeps it and the second stays "_nK".
                taken.insert(n->get_name());
                name = esc(n->get_name());
            }
            names[n] = name;
            order.emplace_back(n, name);
        }
        for (const DDM_PORT* p : m->iter_ports()) {
            DDM_NET* n = p->get_net();
            // A net qualifies as a pad only when it has exactly this one port and the port is not
            // inverted, because the port bit then stands for the net without any assign between
            // them. Ports passed over here are refused later by check_drivers.
            if (!p->is_bidir() || !n || n->num_ports() != 1 || p->is_inverted()) continue;
            names[n] = port_bit(p);
            // order holds its own copy of the name, so it is brought into line with the map.
            for (auto& entry : order)
                if (entry.first == n) entry.second = names[n];
            pad_nets.insert(n);
        }
        // A flip-flop whose output net keeps its name is written as a reg of
        // that name, so the register is known by it when read back.
        if (!keep_names) return;
        for (const DDM_INSTANCE* inst : m->iter_instances()) {
            const DDM_MODULE* cell = inst->get_module();
            // Only DFFE library cells are considered; device register cells are atoms and always
            // get a reg of their own.
            if (!lib->is_lib_cell(cell) || cell->is_atom() || lib->get_basic_type(cell) != "DFFE") continue;
            // Port 0 is the output. An inverted output is passed over, because its net carries the
            // complement of the register and needs an assign from a separate reg.
            const DDM_INST_PORT* q = inst->get_inst_port_by_index(0);
            if (q && q->get_net() && !q->is_inverted() && names.at(q->get_net())[0] == '\\')
                register_nets.insert(q->get_net());
        }
    }

    // Refuses what would give conflicting values in the written module. A net without any driver
    // is let through.
    void check_drivers() {
        for (DDM_NET* n : m->iter_nets()) {
            int drivers = n->is_power() || n->is_ground() ? 1 : 0;
            // Seen from inside the module, instance outputs and module inputs both drive a net. A
            // net fed by an input port and also by one instance output counts 2 and is refused.
            for (DDM_INST_PORT* p : n->inst_ports()) drivers += p->is_output() || p->is_bidir();
            for (DDM_PORT* p : n->iter_ports()) drivers += p->is_input() || p->is_bidir();
            // A pad net may count 2: its bidirectional port and one driver inside. Any other net
            // may count 1, with a power or ground net having used that up already.
            if (drivers > (pad_nets.count(n) ? 2 : 1))
                throw WRITE_ERROR{"net " + n->get_name() + " of module " + m->get_name() + " has " +
                                  std::to_string(drivers) + " drivers"};
        }
        // A bidirectional port without a net ends up here too, since null is never in pad_nets.
        for (DDM_PORT* p : m->iter_ports())
            if (p->is_bidir() && !pad_nets.count(p->get_net()))
                throw WRITE_ERROR{"bidirectional port " + p->get_name() + " of module " + m->get_name()};
    }

    // Gives names such as "_w0" or "_r1". The stem "n" must not be used by callers, since "_n"
    // followed by a number is how name_nets names nets.
    std::string fresh(const char* stem) {
        std::string name = "_";
        name += stem;
        name += std::to_string(temp++);
        return name;
    }

    // A Verilog port: a port bus, or a port outside any bus.
    struct VPORT {
        std::string name;
        int dir;
        int width;
        // Exactly one of bus and port is set: bus for a port bus, port for a port outside any bus,
        // whose width is 1.
        const DDM_PORT_BUS* bus;
        const DDM_PORT* port;
    };
    // Lists a module's ports in the order they are met, with a bus placed where its first member
    // appears. The module header and the instances of that module both build on this list, so they
    // agree on names, widths and order. The direction of a bus is that of the member met first.
    static std::vector<VPORT> verilog_ports(const DDM_MODULE* mod) {
        std::vector<VPORT> out;
        std::vector<const DDM_PORT_BUS*> seen;
        for (const DDM_PORT* p : mod->iter_ports()) {
            const DDM_PORT_BUS* bus = p->get_bus();
            if (!bus) {
                out.push_back({p->get_name(), p->get_dir(), 1, nullptr, p});
                continue;
            }
            if (std::find(seen.begin(), seen.end(), bus) != seen.end()) continue;
            seen.push_back(bus);
            out.push_back({bus->get_name(), p->get_dir(), bus->get_size(), bus, nullptr});
        }
        return out;
    }

    // Prints the names in the port list and the directions and widths as declarations below it. A
    // bus is declared as [width-1:0] whatever its own range, so [7:4] becomes [3:0]; port_bit and
    // write_user_instance translate bit numbers to match.
    void write_header() {
        auto ports = verilog_ports(m);
        os << "module " << esc(m->get_name()) << "(";
        for (size_t k = 0; k < ports.size(); ++k) os << (k ? ", " : "") << esc(ports[k].name);
        os << ");\n";
        for (auto& p : ports) {
            os << "  " << (p.dir == DDM_PORT::INPUT ? "input" : p.dir == DDM_PORT::BIDIR ? "inout" : "output");
            // The range is printed for every bus, including one of width 1, so that the bit
            // selects made by port_bit stay valid.
            if (p.bus) os << " [" << p.width - 1 << ":0]";
            os << " " << esc(p.name) << ";\n";
        }
    }

    // Searches the bus for the port to learn its position, as the bit number follows from that and
    // not from the port's name. For a bus d[7:4], the member with index 6 is written as "\d [2]".
    std::string port_bit(const DDM_PORT* p) {
        const DDM_PORT_BUS* bus = p->get_bus();
        if (!bus) return esc(p->get_name());
        for (int pos = 0; pos < bus->get_size(); ++pos)
            if (bus->members()[pos] == p) return esc(bus->get_name()) + "[" + std::to_string(bit_of(bus, pos)) + "]";
        return esc(p->get_name());
    }

    void write_constants() {
        for (auto& [net, name] : order) {
            if (net->is_power()) body << "  assign " << name << " = 1'b1;\n";
            else if (net->is_ground()) body << "  assign " << name << " = 1'b0;\n";
        }
    }

    // Joins port bits and nets with assigns. An input without a net needs none, while an output
    // without a net is tied low so that the port is driven.
    void write_ports() {
        for (const DDM_PORT* p : m->iter_ports()) {
            // A bidirectional port shares its text with its net, so an assign would connect the
            // bit to itself.
            if (p->is_bidir()) continue;
            std::string inv = p->is_inverted() ? "~" : "";
            if (p->is_input()) {
                if (p->get_net()) body << "  assign " << names.at(p->get_net()) << " = " << inv << port_bit(p) << ";\n";
            } else {
                std::string value = p->get_net() ? inv + names.at(p->get_net()) : "1'b0";
                body << "  assign " << port_bit(p) << " = " << value << ";\n";
            }
        }
    }

    // The signal an input inst port sees.
    std::string in(const DDM_INSTANCE* inst, const DDM_INST_PORT* p, int index) {
        // The inversion belongs to the instance port, so it is applied at each use and the net
        // itself stays true.
        if (p && p->get_net()) return (p->is_inverted() ? "~" : "") + names.at(p->get_net());
        // An unconnected input takes the library's default for that port. Only a default of 1 is
        // written high; anything else is written low.
        int def = lib->get_port_default(inst->get_module(), index);
        return const_bit(def == 1 ? 1 : 0);
    }
    std::string in(const DDM_INSTANCE* inst, int index) {
        return in(inst, inst->get_inst_port_by_index(static_cast<uint32_t>(index)), index);
    }
    bool connected(const DDM_INSTANCE* inst, int index) {
        const DDM_INST_PORT* p = inst->get_inst_port_by_index(static_cast<uint32_t>(index));
        return p && p->get_net();
    }
    // Drives the net of an output inst port with expr.
    void drive(const DDM_INST_PORT* out, const std::string& expr) {
        // An output nobody uses has no net and produces no text. An inverted one gets its
        // expression in brackets before the '~', so that the whole of it is inverted and not just
        // its first operand.
        if (!out || !out->get_net()) return;
        body << "  assign " << names.at(out->get_net()) << " = " << (out->is_inverted() ? "~(" + expr + ")" : expr)
             << ";\n";
    }
    void drive(const DDM_INSTANCE* inst, int index, const std::string& expr) {
        drive(inst->get_inst_port_by_index(static_cast<uint32_t>(index)), expr);
    }

    // Concatenation of a cell bus's inputs, most significant first.
    std::string concat(const DDM_INSTANCE* inst, const char* bus_name) {
        // Position 0 of the bus is the lowest bit, so members are listed from the last to the
        // first, as a Verilog concatenation starts with the highest. Bits 1 and 0 on nets _n7 and
        // _n4 give "{_n7, _n4}".
        const DDM_PORT_BUS* bus = inst->get_module()->find_port_bus(bus_name);
        if (!bus) throw WRITE_ERROR{std::string("operator cell without bus ") + bus_name};
        std::string out = "{";
        for (int pos = bus->get_size() - 1; pos >= 0; --pos) {
            const DDM_PORT* p = bus->members()[pos];
            out += in(inst, inst->get_inst_port_for_port(p), p->get_index());
            if (pos) out += ", ";
        }
        return out + "}";
    }

    // Sorts an instance by its cell: outside the library it is instantiated as a module, a device
    // cell goes to write_atom, and the rest go by basic type. The port numbers used below are
    // positions on the library cell, with outputs first. A kind without a branch is an error, so
    // no instance is dropped silently.
    void write_instance(const DDM_INSTANCE* inst) {
        const DDM_MODULE* cell = inst->get_module();
        if (!lib->is_lib_cell(cell)) return write_user_instance(inst);
        if (cell->is_atom()) return write_atom(inst);
        std::string kind = lib->get_basic_type(cell);
        int sub = cell->has_sgate_sub_type() ? cell->get_sgate_sub_type() : 0;
        if (kind == "COMB") return write_comb(inst, sub);
        if (kind == "BUFFER") return drive(inst, 0, in(inst, 1));
        if (kind == "IO_BUF") {
            // Sub type 0 drives its data while the enable on port 2 is high and floats otherwise.
            // The other form only pulls low: a high input floats the output, a low one drives 0.
            if (sub == 0) return drive(inst, 0, "(" + in(inst, 2) + " ? " + in(inst, 1) + " : 1'bz)");
            return drive(inst, 0, "(" + in(inst, 1) + " ? 1'bz : 1'b0)");
        }
        // Port 3 selects: high takes port 2, low takes port 1.
        if (kind == "MUX21") return drive(inst, 0, "(" + in(inst, 3) + " ? " + in(inst, 2) + " : " + in(inst, 1) + ")");
        if (kind == "CARRY_SUM") {
            // Both outputs simply follow an input: port 0 follows port 2, and port 1 follows port
            // 3.
            drive(inst, 0, in(inst, 2));
            return drive(inst, 1, in(inst, 3));
        }
        if (kind == "DFFE") return write_dffe(inst);
        if (kind == "LATCH") return write_latch(inst);
        if (kind == "OPER") return write_oper(inst, sub);
        if (kind == "SYNC_RAM") return write_sync_ram(inst);
        throw WRITE_ERROR{"cell " + kind + " of instance " + inst->get_name() + " cannot be written"};
    }

    // Device cells, told apart by their ports: a logic cell (COMBOUT, its
    // truth table in lut_mask over DATAA..DATAF), a register cell (Q, CLK),
    // an input buffer (IBAR) and an output buffer (OE).
    std::string atom_in(const DDM_INSTANCE* inst, const char* name, int def) {
        // Unlike in(), the value for an unconnected input comes from the caller and not from the
        // library, so each call has to pass the level at which that input has no effect.
        const DDM_INST_PORT* p = inst->find_inst_port(name);
        if (p && p->get_net()) return (p->is_inverted() ? "~" : "") + names.at(p->get_net());
        return const_bit(def);
    }
    std::string atom_wire(const DDM_INSTANCE* inst, const char* name, int def) {
        // Gives the input a name of its own, which an event list or several uses of the same
        // signal can refer to.
        std::string w = fresh("w");
        body << "  wire " << w << " = " << atom_in(inst, name, def) << ";\n";
        return w;
    }
    // The cell's truth table as a Verilog literal: 64 binary or 16
    // hexadecimal digits (either after "64'b" / "64'h"), or a decimal number.
    static std::string lut_mask_literal(const DDM_INSTANCE* inst) {
        // A cell without the parameter may carry its table as the "LUTMASK"
        // property (64-bit value, then the input count).
        const DDM_PROP_VALUE* table = inst->find_property_ptr("LUTMASK");
        // The property is consulted only when the parameter is missing, and only with at least 8
        // bytes, as that many are copied into the value. It is then written as 16 hexadecimal
        // digits.
        if (!inst->get_param_handle("lut_mask").is_valid() && table && std::holds_alternative<DDM_APP_DATA>(*table) &&
            std::get<DDM_APP_DATA>(*table).bytes.size() >= 8) {
            uint64_t value = 0;
            std::memcpy(&value, std::get<DDM_APP_DATA>(*table).bytes.data(), 8);
            char text[24];
            std::snprintf(text, sizeof text, "64'h%016llX", static_cast<unsigned long long>(value));
            return text;
        }
        std::string mask = inst->get_param_handle("lut_mask").get_as_string().value_or("");
        // Splits "64'h00FF..." into the base letter and the digits. Text without the "64'" prefix
        // keeps base 0 and is judged by its length and digits below.
        std::string digits = mask.size() > 4 && mask.compare(0, 3, "64'") == 0 ? mask.substr(4) : mask;
        char base = mask.size() > 4 && mask.compare(0, 3, "64'") == 0 ? static_cast<char>(std::tolower(mask[3])) : 0;
        if ((base == 0 || base == 'b') && digits.size() == 64 && digits.find_first_not_of("01") == std::string::npos)
            return "64'b" + digits;
        // The test for 16 hexadecimal digits comes before the decimal one, so with no base given
        // "1000000000000000" is read as hexadecimal, although it would pass as a decimal number
        // too.
        if ((base == 0 || base == 'h') && digits.size() == 16 &&
            digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            return "64'h" + digits;
        if (base == 0 && !digits.empty() && digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string::npos)
            return "64'd" + digits;
        throw WRITE_ERROR{"logic cell " + inst->get_name() + " has no readable lut_mask (\"" + mask + "\")"};
    }
    static uint64_t lut_mask_value(const DDM_INSTANCE* inst) {
        // The literal always starts with "64'" and a base letter, so the letter sits at position 3
        // and the digits begin at 4.
        std::string literal = lut_mask_literal(inst);
        int base = literal[3] == 'b' ? 2 : literal[3] == 'h' ? 16 : 10;
        return std::stoull(literal.substr(4), nullptr, base);
    }
    // The table's output over inputs k..0 with the inputs above k fixed
    // (the table's bits from base on).
    static std::string lut_tree(uint64_t mask, int k, unsigned base, const std::vector<std::string>& in) {
        // An input list of k+1 entries spans 2^(k+1) table bits: 64 for k = 5, 2 for k = 0. The
        // recursion ends at k = -1 at the latest, where a single bit equals one of the two
        // constants below, so in[k] is never read with a negative index.
        const unsigned size = 1u << (k + 1);
        // A shift by 64 is undefined in C++, so the full mask for size 64 is given directly.
        const uint64_t all = size == 64 ? ~uint64_t{0} : (uint64_t{1} << size) - 1;
        const uint64_t sub = (mask >> base) & all;
        if (sub == 0) return "1'b0";
        if (sub == all) return "1'b1";
        const unsigned half = size / 2;
        // A constant input settles which half of the table applies, so only that half is written.
        if (in[k] == "1'b0") return lut_tree(mask, k - 1, base, in);
        if (in[k] == "1'b1") return lut_tree(mask, k - 1, base + half, in);
        std::string lo = lut_tree(mask, k - 1, base, in), hi = lut_tree(mask, k - 1, base + half, in);
        // Equal halves mean the output does not depend on this input. For the mask
        // 64'h8888888888888888, inputs 5 to 2 drop out this way; input 1 chooses between a half of
        // zeros and one that follows input 0, giving "(B ? (A ? 1'b1 : 1'b0) : 1'b0)", with A and
        // B for inputs 0 and 1.
        if (lo == hi) return lo;
        return "(" + in[k] + " ? " + hi + " : " + lo + ")";
    }
    void write_atom(const DDM_INSTANCE* inst) {
        const DDM_MODULE* cell = inst->get_module();
        auto out = [&](const char* name, const std::string& expr) { drive(inst->find_inst_port(name), expr); };
        if (cell->find_port("COMBOUT")) {
            // A tree of selections over the inputs, so that an input the
            // table does not depend on in a case (an unknown value on a
            // multiplexer's unselected data) leaves the output known.
            const char* inputs[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF"};
            std::vector<std::string> in;
            // Unconnected inputs become the constant 0, which lut_tree uses to cut the table down.
            // The list runs from the lowest input to the highest, matching the bit order of the
            // table.
            for (const char* name : inputs) in.push_back(atom_in(inst, name, 0));
            return out("COMBOUT", lut_tree(lut_mask_value(inst), 5, 0, in));
        }
        if (cell->find_port("Q") && cell->find_port("CLK")) return write_register_atom(inst);
        if (cell->find_port("IBAR")) return out("O", atom_in(inst, "I", 0));
        if (cell->find_port("OE")) {
            // The enable defaults to 1, so a buffer with nothing connected to OE drives all the
            // time.
            std::string oe = atom_in(inst, "OE", 1), i = atom_in(inst, "I", 0);
            out("O", "(" + oe + " ? " + i + " : 1'bz)");
            return out("OBAR", "(" + oe + " ? ~" + i + " : 1'bz)");
        }
        throw WRITE_ERROR{"device cell " + cell->get_name() + " of instance " + inst->get_name() + " cannot be written"};
    }
    void write_register_atom(const DDM_INSTANCE* inst) {
        // The comparison ignores case. A value other than "high" or "low", or none, leaves the reg
        // without an initial value, so it starts unknown.
        std::string power_up = inst->get_param_handle("power_up").get_as_string().value_or("");
        for (char& c : power_up) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string r = fresh("r");
        body << "  reg " << r << (power_up == "high" ? " = 1'b1" : power_up == "low" ? " = 1'b0" : "") << ";\n";
        // Signals in the event list need plain names, so each gets a wire. The defaults keep
        // unconnected controls idle: CLRN and PRN act when low and rest at 1, while ALOAD acts
        // when high and rests at 0.
        std::string clk = atom_wire(inst, "CLK", 0), clrn = atom_wire(inst, "CLRN", 1),
                    prn = atom_wire(inst, "PRN", 1), aload = atom_wire(inst, "ALOAD", 0),
                    asdata = atom_wire(inst, "ASDATA", 0);
        // The order of the tests is the priority: clear, preset, asynchronous load, then the
        // clocked part. The enable governs all of the clocked part, where SCLR beats SLOAD and
        // SLOAD beats D. ASDATA serves both the asynchronous and the synchronous load.
        body << "  always @(posedge " << clk << " or negedge " << clrn << " or negedge " << prn << " or posedge "
             << aload << ")\n    if (!" << clrn << ") " << r << " <= 1'b0;\n    else if (!" << prn << ") " << r
             << " <= 1'b1;\n    else if (" << aload << ") " << r << " <= " << asdata << ";\n    else if ("
             << atom_in(inst, "ENA", 1) << ") " << r << " <= " << atom_in(inst, "SCLR", 0) << " ? 1'b0 : ("
             << atom_in(inst, "SLOAD", 0) << " ? " << asdata << " : " << atom_in(inst, "D", 0) << ");\n";
        drive(inst->find_inst_port("Q"), r);
    }

    void write_comb(const DDM_INSTANCE* inst, int sub) {
        // Port 0 is the output, so the inputs are ports 1 to n.
        int n = static_cast<int>(inst->num_inst_ports()) - 1;
        std::string expr;
        if (sub == 3 || sub == 4) {
            expr = (sub == 3 ? "~" : "") + in(inst, 1);
        } else {
            const char* op = sub == 0 ? " & " : sub == 1 ? " | " : " ^ ";
            // A gate without inputs yields the neutral value of its operation: 1 for AND, 0 for OR
            // and XOR.
            if (n == 0) expr = sub == 0 ? "1'b1" : "1'b0";
            for (int k = 1; k <= n; ++k) expr += (k > 1 ? op : "") + in(inst, k);
        }
        const DDM_PROP_VALUE* inv = inst->find_property_ptr("GTN:APP:is_inverted");
        // The property inverts the gate's result as a whole, hence the brackets. An inverted
        // output port is handled separately in drive(), so the two can cancel out.
        if (inv && std::get<bool>(*inv)) expr = "~(" + expr + ")";
        drive(inst, 0, expr);
    }

    std::string initial_of(const DDM_INSTANCE* inst, int out_index) {
        bool v = false;
        // Without a recorded initial value nothing is written after the reg name, and the register
        // starts unknown.
        if (gtn_has_register_initial_value(inst, &v, out_index)) return v ? " = 1'b1" : " = 1'b0";
        return "";
    }

    void write_dffe(const DDM_INSTANCE* inst) {
        const DDM_INST_PORT* q = inst->get_inst_port_by_index(0);
        // For a register net the reg carries the net's name and is the net. Otherwise the reg gets
        // a made-up name and is connected by drive() at the end.
        const bool named = q && register_nets.count(q->get_net());
        std::string r = named ? names.at(q->get_net()) : fresh("r");
        body << "  reg " << r << initial_of(inst, 0) << ";\n";
        // Clock and asynchronous controls may be inverted or constant expressions, so each is put
        // on a wire. The event list and the tests then refer to one and the same signal.
        auto wire_of = [&](int index) {
            std::string w = fresh("w");
            body << "  wire " << w << " = " << in(inst, index) << ";\n";
            return w;
        };
        std::string clk = wire_of(2);
        std::vector<std::pair<std::string, std::string>> async;  // condition, value
        std::string events = "posedge " + clk;
        // An unconnected control adds neither an event nor a test. The order of the list is the
        // priority: clear on port 3, preset on port 4, load of port 6 on port 7. All of them act
        // when high, hence posedge.
        if (connected(inst, 3)) async.emplace_back(wire_of(3), "1'b0");
        if (connected(inst, 4)) async.emplace_back(wire_of(4), "1'b1");
        if (connected(inst, 7)) async.emplace_back(wire_of(7), in(inst, 6));
        for (auto& a : async) events += " or posedge " + a.first;
        body << "  always @(" << events << ")\n    ";
        // With only a clear connected, this yields "always @(posedge _w1 or posedge _w2)" and then
        // "if (_w2) _r0 <= 1'b0; else", to which the clocked part is joined.
        for (auto& a : async) body << "if (" << a.first << ") " << r << " <= " << a.second << ";\n    else ";
        // Port 5 enables the whole clocked part. Within it, clear on port 8 beats load on port 9,
        // and without either port 1 is stored.
        body << "if (" << in(inst, 5) << ") " << r << " <= " << in(inst, 8) << " ? 1'b0 : (" << in(inst, 9) << " ? "
             << in(inst, 6) << " : " << in(inst, 1) << ");\n";
        // A named reg must not be driven again, as a reg cannot be the target of an assign.
        if (!named) drive(inst, 0, r);
    }

    void write_latch(const DDM_INSTANCE* inst) {
        std::string r = fresh("r");
        body << "  reg " << r << initial_of(inst, 0) << ";\n";
        // Clear on port 4 beats preset on port 5, and both beat the data. Data passes only while
        // ports 2 and 3 are both high. With none of the tests true the reg is not assigned and
        // holds its value, which is what makes it a latch.
        body << "  always @*\n    if (" << in(inst, 4) << ") " << r << " = 1'b0;\n    else if (" << in(inst, 5) << ") "
             << r << " = 1'b1;\n    else if (" << in(inst, 2) << " & " << in(inst, 3) << ") " << r << " = "
             << in(inst, 1) << ";\n";
        drive(inst, 0, r);
    }

    // Puts each operand bus on a wire, computes the result into one output wire and hands its bits
    // to the output nets. Operands need names because a concatenation cannot be indexed or
    // repeated conveniently, and their own widths keep the operation at the cell's sizes.
    void write_oper(const DDM_INSTANCE* inst, int sub) {
        const DDM_MODULE* cell = inst->get_module();
        const DDM_PORT_BUS* obus = cell->find_port_bus("o");
        if (!obus) throw WRITE_ERROR{"operator " + inst->get_name() + " has no output"};
        int width = obus->get_size();
        std::string o = fresh("o");
        body << "  wire [" << width - 1 << ":0] " << o << ";\n";
        bool is_signed = inst->get_param_handle("is_signed").get_as_bool().value_or(false);
        // The operand wires are declared unsigned, so a signed operator needs the cast on each
        // operand; a single unsigned operand would make the whole division or comparison unsigned.
        auto sgn = [&](const std::string& e) { return is_signed ? "$signed(" + e + ")" : e; };
        auto wire_bus = [&](const char* bus) {
            const DDM_PORT_BUS* b = cell->find_port_bus(bus);
            // A bus the cell does not have becomes a one-bit wire at 0.
            std::string w = fresh("a");
            body << "  wire [" << (b ? b->get_size() : 1) - 1 << ":0] " << w << " = " << (b ? concat(inst, bus) : "1'b0")
                 << ";\n";
            return w;
        };
        std::string expr;
        switch (sub) {
        case 0: expr = wire_bus("a") + " + " + wire_bus("b"); break;
        case 1: expr = wire_bus("a") + " * " + wire_bus("b"); break;
        case 2: expr = sgn(wire_bus("a")) + " / " + sgn(wire_bus("b")); break;
        case 3: expr = sgn(wire_bus("a")) + " % " + sgn(wire_bus("b")); break;
        case 4: expr = wire_bus("a") + " << " + wire_bus("b"); break;
        // The arithmetic shift fills with the sign bit only when its left operand is signed, so
        // the cast and ">>>" go together. The shift amount stays unsigned.
        case 5: expr = is_signed ? sgn(wire_bus("a")) + " >>> " + wire_bus("b") : wire_bus("a") + " >> " + wire_bus("b"); break;
        case 8: expr = sgn(wire_bus("a")) + " < " + sgn(wire_bus("b")); break;
        case 9: expr = wire_bus("data") + "[" + wire_bus("sel") + "]"; break;
        // Picks the one data bit whose number is on the select bus.
        case 10: expr = "|(" + wire_bus("sel") + " & " + wire_bus("data") + ")"; break;
        // Each select bit gates its own data bit and the results are ORed, so with one select bit
        // high the output is that data bit.
        case 11: expr = std::string(width > 1 ? "{{" + std::to_string(width - 1) + "{1'b0}}, 1'b1}" : "1'b1") + " << " +
                        wire_bus("i");
            break;
        case 13: {
            // Both operand wires are made first, since the two arms of the selection use them. A
            // high add_sub adds, a low one subtracts.
            std::string a = wire_bus("a"), b = wire_bus("b");
            expr = in(inst, inst->find_inst_port("add_sub"), cell->find_port("add_sub")->get_index()) + " ? " + a +
                   " + " + b + " : " + a + " - " + b;
            break;
        }
        case 16: expr = wire_bus("a") + " == " + wire_bus("b"); break;
        default: throw WRITE_ERROR{"operator kind " + std::to_string(sub) + " of " + inst->get_name() + " cannot be written"};
        }
        body << "  assign " << o << " = " << expr << ";\n";
        for (int pos = 0; pos < width; ++pos) {
            const DDM_PORT* p = obus->members()[pos];
            // Position pos of the output bus takes bit pos of the result, the same numbering
            // concat() uses for the operands.
            drive(inst->get_inst_port_for_port(p), o + "[" + std::to_string(pos) + "]");
        }
    }

    // A cell input port by name (default low when the cell lacks it).
    std::string named_in(const DDM_INSTANCE* inst, const std::string& name) {
        // A port the cell has but leaves unconnected still gets its library default through in();
        // only a missing port is low regardless.
        const DDM_INST_PORT* p = inst->find_inst_port(name);
        return p ? in(inst, p, p->get_port()->get_index()) : "1'b0";
    }
    // A wire of its own holding an input (an edge needs a plain name).
    std::string named_wire(const DDM_INSTANCE* inst, const std::string& name) {
        std::string w = fresh("w");
        body << "  wire " << w << " = " << named_in(inst, name) << ";\n";
        return w;
    }

    // A synchronous RAM: an array of words from its first address
    // ("first_address", else 0) with its initial contents ("init", highest
    // bit first). A port writes at its clock while its
    // write enable is high, each bit under its byte enable; port B writes
    // after port A, so it wins on one word. A port that does not write reads
    // at its clock when a signal drives the clock, at once otherwise.
    void write_sync_ram(const DDM_INSTANCE* inst) {
        const DDM_MODULE* cell = inst->get_module();
        const DDM_PORT_BUS* data = cell->find_port_bus("datain");
        const DDM_PORT_BUS* address = cell->find_port_bus("address");
        if (!data || !address) throw WRITE_ERROR{"RAM " + inst->get_name() + " has no data or address port"};
        const int width = data->get_size(), abits = address->get_size();
        // The two ports may see the memory at different depths, so the array takes the largest.
        // When none is known, the address width decides, 10 address bits giving 1024 words, with a
        // cap of 2^30 from 31 bits on.
        long long depth = std::max({gtn_ram_get_actual_read_depth(cell), gtn_ram_get_actual_write_depth(cell),
                                    gtn_ram_get_actual_read_depth_b(cell), gtn_ram_get_actual_write_depth_b(cell)});
        if (depth <= 0) depth = abits < 31 ? 1LL << abits : 1LL << 30;
        // Builds an n-bit value, highest bit first, and fills positions above the cell's bus with
        // 0. The text in absent is returned as it is when the cell has no such bus, which lets an
        // empty mask mean "no byte enables".
        auto bus_in = [&](const std::string& name, int n, const char* absent) {
            const DDM_PORT_BUS* bus = cell->find_port_bus(name);
            if (!bus) return std::string(absent);
            std::string out = "{";
            for (int bit = n - 1; bit >= 0; --bit) {
                const DDM_PORT* p = bit < bus->get_size() ? (*bus)[bit] : nullptr;
                out += p ? in(inst, inst->get_inst_port_for_port(p), p->get_index()) : "1'b0";
                if (bit) out += ", ";
            }
            return out + "}";
        };
        struct PORT {
            std::string pre;
            bool writes;
            std::string clk, enable, addr, mask, data;
        };
        std::vector<PORT> ports(1);
        // Port A has an empty prefix and port B "portb", so the same code finds "we" or "portbwe".
        // Port A must stay first, because the writes are emitted in this order.
        if (cell->find_port_bus("portbaddress")) ports.emplace_back().pre = "portb";
        const std::string init = gtn_ram_get_init(inst);
        const long long first = inst->get_param_handle("first_address").get_as_int().value_or(0);
        // The key starts with the shape and initial contents and is extended by the signals of
        // each writing port. Two cells with equal keys hold equal words at all times and can share
        // an array; read addresses do not matter for this and stay out.
        std::string fills = std::to_string(width) + " " + std::to_string(first) + " " + std::to_string(depth) + " " + init;
        for (PORT& port : ports) {
            const DDM_INST_PORT* we = inst->find_inst_port(port.pre + "we");
            bool value = false;
            // A write enable held low by a constant makes the port read-only. The comparison takes
            // the inversion into account: a constant 1 on an inverted port is seen as 0, and value
            // == is_inverted() is then true.
            port.writes = we && we->get_net() && !(gtn_is_const(we->get_net(), &value) && value == we->is_inverted());
            if (!port.writes) continue;
            port.clk = named_in(inst, port.pre + "clk");
            port.enable = named_in(inst, port.pre + "we");
            port.addr = bus_in(port.pre + "address", abits, "1'b0");
            port.mask = bus_in(port.pre + "byteena", width, "");
            port.data = bus_in(port.pre + "datain", width, "1'b0");
            fills += "|" + port.clk + "|" + port.enable + "|" + port.addr + "|" + port.mask + "|" + port.data;
        }
        // On the first cell with this key the array name is still empty and the block below fills
        // it in and writes the array. Later cells skip the block and only add their read logic.
        auto [found, fresh_array] = ram_arrays.try_emplace(fills);
        if (fresh_array) {
            found->second = fresh("m");
            const std::string& mem = found->second;
            body << "  reg [" << width - 1 << ":0] " << mem << " [" << first << ":" << first + depth - 1 << "];\n";
            if (!init.empty()) {
                // Checked before the words are cut out, because a shorter string would make the
                // start position below wrap around.
                if (init.size() != static_cast<size_t>(depth) * width)
                    throw WRITE_ERROR{"RAM " + inst->get_name() + " has " + std::to_string(init.size()) +
                                      " initial bits for " + std::to_string(depth) + " words of " +
                                      std::to_string(width)};
                body << "  initial begin\n";
                // The string begins with the highest bit of the last word, so word 0 is taken from
                // its end. With 4 words of 8 bits, word 0 is characters 24 to 31 and word 3 is
                // characters 0 to 7.
                for (long long word = 0; word < depth; ++word)
                    body << "    " << mem << "[" << first + word << "] = " << width << "'b"
                         << init.substr(init.size() - static_cast<size_t>((word + 1) * width),
                                        static_cast<size_t>(width))
                         << ";\n";
                body << "  end\n";
            }
            // Ports on one clock write in one process, port B after port A.
            std::vector<bool> done(ports.size(), false);
            // Clocks are compared by their written expression. Within one process the last
            // nonblocking assignment to a word wins, which is what gives port B its precedence;
            // between separate processes the order would be undefined.
            for (size_t k = 0; k < ports.size(); ++k) {
                if (!ports[k].writes || done[k]) continue;
                std::string clk = fresh("w");
                body << "  wire " << clk << " = " << ports[k].clk << ";\n";
                std::ostringstream writes;
                for (size_t j = k; j < ports.size(); ++j) {
                    const PORT& port = ports[j];
                    if (!port.writes || port.clk != ports[k].clk) continue;
                    // Marks port B as handled when it was joined to port A's process, so the outer
                    // loop does not write it again.
                    done[j] = true;
                    if (port.mask.empty()) {
                        writes << "    if (" << port.enable << ") " << mem << "[" << port.addr << "] <= " << port.data
                               << ";\n";
                        continue;
                    }
                    // Each bit under its own enable, so the write reads
                    // nothing back from the array.
                    std::string d = fresh("w"), e = fresh("w");
                    // The wires go to body at once while the statements wait in writes, so the
                    // declarations stand outside and above the always block that uses them.
                    body << "  wire [" << width - 1 << ":0] " << d << " = " << port.data << ";\n  wire [" << width - 1
                         << ":0] " << e << " = " << port.mask << ";\n";
                    writes << "    if (" << port.enable << ") begin\n";
                    for (int bit = 0; bit < width; ++bit)
                        writes << "      if (" << e << "[" << bit << "]) " << mem << "[" << port.addr << "][" << bit
                               << "] <= " << d << "[" << bit << "];\n";
                    writes << "    end\n";
                }
                body << "  always @(posedge " << clk << ") begin\n" << writes.str() << "  end\n";
            }
        }
        // Copies the name, whether the array was just made or came from an earlier cell.
        const std::string mem = found->second;
        for (const PORT& port : ports) {
            const DDM_PORT_BUS* out = cell->find_port_bus(port.pre + "dataout");
            if (!out) continue;
            bool read = false;
            // A port with no connected output bit needs no read logic; a memory's write-only port
            // ends here.
            for (const DDM_PORT* p : out->members()) read = read || inst->get_inst_port_for_port(p)->get_net();
            if (!read) continue;
            std::string word = mem + "[" + bus_in(port.pre + "address", abits, "1'b0") + "]";
            const DDM_INST_PORT* clk = inst->find_inst_port(port.pre + "clk");
            std::string q = fresh("q");
            bool constant = false;
            // The registered read needs a real clock edge. With a constant clock the register
            // would never load, so the word is read through a wire instead, as it is for a port
            // that also writes.
            if (!port.writes && clk && clk->get_net() && !gtn_is_const(clk->get_net(), &constant)) {
                std::string edge = named_wire(inst, port.pre + "clk");
                body << "  reg [" << width - 1 << ":0] " << q << ";\n  always @(posedge " << edge << ") " << q
                     << " <= " << word << ";\n";
            } else {
                body << "  wire [" << width - 1 << ":0] " << q << " = " << word << ";\n";
            }
            for (int bit = 0; bit < out->get_size(); ++bit)
                drive(inst->get_inst_port_for_port((*out)[bit]), q + "[" + std::to_string(bit) + "]");
        }
    }

    // Connects by port name, using the same port list the child's own header is written from. Bits
    // are arranged by bit_of on both sides, so bit 0 here is bit 0 in the child.
    void write_user_instance(const DDM_INSTANCE* inst) {
        const DDM_MODULE* child = inst->get_module();
        // The connections are gathered apart from body, because output wires and their assigns are
        // written to body meanwhile and must not fall into the middle of the instantiation.
        std::ostringstream conns;
        bool first = true;
        for (const VPORT& vp : verilog_ports(child)) {
            conns << (first ? "" : ",\n") << "    ." << esc(vp.name) << "(";
            first = false;
            std::vector<const DDM_PORT*> bits;
            if (vp.bus) {
                // Positions in a bus need not run from the lowest bit up, so members are sorted
                // into their bit numbers first. For a bus [7:0], position 0 goes to bits[7].
                bits.assign(vp.width, nullptr);
                for (int pos = 0; pos < vp.width; ++pos) bits[bit_of(vp.bus, pos)] = vp.bus->members()[pos];
            } else {
                bits = {vp.port};
            }
            if (vp.dir == DDM_PORT::INPUT) {
                conns << "{";
                for (int b = static_cast<int>(bits.size()) - 1; b >= 0; --b) {
                    const DDM_PORT* p = bits[b];
                    conns << (p ? in(inst, inst->get_inst_port_for_port(p), p->get_index()) : "1'b0")
                          << (b ? ", " : "");
                }
                conns << "}";
            } else {
                // A port that is not an input is connected to a whole wire, from which each bit
                // then drives its net. This way inverted and unconnected bits need no special form
                // in the connection.
                std::string w = fresh("c");
                body << "  wire [" << bits.size() - 1 << ":0] " << w << ";\n";
                conns << w;
                for (size_t b = 0; b < bits.size(); ++b)
                    if (bits[b]) drive(inst->get_inst_port_for_port(bits[b]), w + "[" + std::to_string(b) + "]");
            }
            conns << ")";
        }
        body << "  " << esc(child->get_name()) << " " << esc(inst->get_name()) << " (\n" << conns.str() << ");\n";
    }
};

}  // namespace

// Returns false with the reason in error when a module cannot be written, or false alone when the
// stream has failed. The modules finished before the failing one are in os by then.
bool ddm_write_verilog(const DDM_DB& db, std::ostream& os, std::string* error, bool keep_net_names) {
    try {
        os << "// Written from the design data model.\n";
        // The database's modules, then those of other databases (the
        // contents of imported partitions) that they instantiate.
        std::vector<const DDM_MODULE*> modules;
        // Keeps a module from being listed, and so defined, twice, however many instances refer to
        // it.
        std::unordered_set<const DDM_MODULE*> taken;
        for (DDM_MODULE* m : db.iter_modules())
            if (m->is_hierarchy() && taken.insert(m).second) modules.push_back(m);
        // The list grows during the loop, so it is walked by index and its size is read anew each
        // time; an iterator would be invalidated by push_back. Modules added here are searched
        // too, which brings in deeper levels of other databases.
        for (size_t k = 0; k < modules.size(); ++k) {
            for (DDM_INSTANCE* inst : modules[k]->iter_instances()) {
                const DDM_MODULE* child = inst->get_module();
                if (child->is_hierarchy() && child->get_db() != &db && taken.insert(child).second)
                    modules.push_back(child);
            }
            // Each module is written to a buffer first, so one that fails midway leaves no partial
            // text in os.
            std::ostringstream one;
            MODULE_WRITER(modules[k], one, keep_net_names).write();
            os << one.str();
        }
    } catch (const WRITE_ERROR& e) {
        if (error) *error = e.text;
        return false;
    }
    return static_cast<bool>(os);
}

// Passes no keep_net_names, so the declared default decides how nets are named in the file.
bool ddm_write_verilog_file(const DDM_DB& db, const std::string& path, std::string* error) {
    return fio_write_file_atomically(
        path, [&](std::ostream& os, std::string* why) { return ddm_write_verilog(db, os, why); }, error);
}

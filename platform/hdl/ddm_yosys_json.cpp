#include "hdl/ddm_yosys_json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>


#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdl/ddm_yosys_clean.h"
#include "hdl/hdl_elab_front.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_yosys_cells.h"
#include "hdl/hdl_yosys_json.h"
#include "hdl/hdl_yosys_lower.h"
#include "hdl/hdl_yosys_lower_select.h"
#include "hdl/hdl_yosys_rtlil.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc_tool.h"

// The design-model emitter of the yosys JSON reader: one design-model module
// per yosys module. Cells mean what the cell table (hdl_yosys_cells.h) says;
// this file decides only which primitive cells express it.

using json = HDL_YOSYS_VALUE;

namespace {

// Black boxes (cells of the device or of another tool, declared without a
// body): a module of their ports; an instance that gives parameters gets a
// module of its own for each set of values, holding them as the user's
// parameters (a number arrives from yosys as its bits, so as a binary
// literal; a text as text).
GTN_PARAMETER ddm_yosys_parameter(const json& value);

void ddm_yosys_load_blackbox(DDM_DB* db, const std::string& name, const json& body) {
    // yosys keeps the black box before parameters were given as
    // "$abstract\<name>", and names one made for a set of values
    // "$paramod\<name>\...", with the name as "hdlname" and the values as
    // the module's parameter values.
    if (name.starts_with("$abstract\\")) return;
    DDM_MODULE* m = DDM_MODULE::allocate(db, name, 0, DDM_MODULE::BLACKBOX);
    if (const json* hdlname = body.find("attributes"); hdlname != body.end())
        if (const json* n = hdlname->find("hdlname"); n != hdlname->end() && n->is_string()) {
            std::string entity(n->text());
            if (entity.starts_with("\\")) entity.erase(0, 1);
            m->set_entity_name(entity);
            m->set_user_name(entity);
        }
    if (const json* values = body.find("parameter_default_values"); values != body.end())
        for (auto& [pname, value] : values->items()) {
            GTN_PARAMETER p = ddm_yosys_parameter(value);
            gtn_set_parameter(m, std::string(pname), p.kind, p.value);
        }
    HDL_YOSYS_PLACE place = hdl_yosys_place(body);
    if (!place.file.empty()) m->set_src_location(place.file, place.line);
    for (auto& [key, port] : hdl_yosys_member(body, "ports").items()) {
        std::string pname(key);
        std::string dir = port.value("direction", "input");
        auto d = dir == "input" ? DDM_PORT::INPUT : dir == "output" ? DDM_PORT::OUTPUT : DDM_PORT::BIDIR;
        size_t width = port.at("bits").size();
        if (width == 1) {
            DDM_PORT::allocate(m, pname, m->get_num_ports(), nullptr, d);
            continue;
        }
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(m, pname, static_cast<int>(width) - 1, 0);
        for (size_t k = 0; k < width; ++k)
            bus->set_port(static_cast<int>(k),
                          DDM_PORT::allocate(m, pname + "[" + std::to_string(k) + "]", m->get_num_ports(), nullptr, d));
    }
}

// The text of a yosys parameter value and its kind: a string of only 0/1/x/z
// bits is a number; yosys marks a text that looks like one with a trailing blank.
GTN_PARAMETER ddm_yosys_parameter(const json& value) {
    if (value.is_number_integer()) return {GTN_PARAMETER_KIND_DECIMAL, std::to_string(value.integer())};
    std::string text(value.text());
    bool bits = !text.empty() && text.find_first_not_of("01xzXZ") == std::string::npos;
    if (bits) return {GTN_PARAMETER_KIND_BINARY, text};
    if (!text.empty() && text.back() == ' ' && text.find_first_not_of("01xzXZ ") == std::string::npos)
        text.pop_back();
    return {GTN_PARAMETER_KIND_TEXT, text};
}

// A value as a Verilog constant: a number as its decimal or sized binary
// literal, a text in double quotes (a text that cannot stand in them is
// the elaboration's to refuse).
std::string verilog_constant(const GTN_PARAMETER& p) {
    if (p.kind == GTN_PARAMETER_KIND_BINARY) return std::to_string(p.value.size()) + "'b" + p.value;
    if (p.kind == GTN_PARAMETER_KIND_DECIMAL) return p.value;
    return '"' + p.value + '"';
}

DDM_MODULE* ddm_yosys_cell_module(DDM_DB* db, DDM_MODULE* child, const json& cell) {
    if (!child || child->get_type() != DDM_MODULE::BLACKBOX) return child;
    const json& params = hdl_yosys_member(cell, "parameters");
    if (params.empty()) return child;
    std::map<std::string, GTN_PARAMETER> values;
    std::string key = child->get_name();
    for (auto& [pname, value] : params.items()) {
        GTN_PARAMETER p = ddm_yosys_parameter(value);
        ((((key += '|') += pname) += '=') += std::to_string(p.kind)) += ':';
        key += p.value;
        values[std::string(pname)] = p;
    }
    if (DDM_MODULE* made = db->find_local_module(key)) return made;
    DDM_MODULE* m = DDM_MODULE::allocate(db, key, 0, DDM_MODULE::BLACKBOX);
    m->set_entity_name(child->get_entity_name());
    m->set_user_name(child->get_user_name());
    m->set_src_location(child->get_src_location());
    std::map<const DDM_PORT_BUS*, DDM_PORT_BUS*> buses;
    for (const DDM_PORT_BUS* b : child->iter_port_buses())
        buses[b] = DDM_PORT_BUS::allocate(m, b->get_name(), b->get_left_index(), b->get_right_index());
    for (const DDM_PORT* p : child->iter_ports()) {
        DDM_PORT* q = DDM_PORT::allocate(m, p->get_name(), m->get_num_ports(), nullptr, p->get_dir());
        if (const DDM_PORT_BUS* b = p->get_bus())
            for (size_t pos = 0; pos < b->members().size(); ++pos)
                if (b->members()[pos] == p) buses[b]->set_port(b->indices_of(pos).front(), q);
    }
    for (const auto& [pname, p] : values) gtn_set_parameter(m, pname, p.kind, p.value);
    return m;
}

struct LOAD_ERROR {
    std::string text;
};

DDM_SRC_LOCATION src_of(const json& obj) {
    HDL_YOSYS_PLACE p = hdl_yosys_place(obj);
    return {p.file, p.line};
}

// The cells the design model takes: yosys has already turned memories never
// read or written without a clock into registers
// (hdl_elab_model_memory_passes); set/reset
// flip-flops, reset latches, tri-states and verification cells have no
// form here.
bool loader_takes(const HDL_YOSYS_CELL& row) {
    switch (row.family) {
    case HDL_CELL_FLIP_FLOP: return !row.form.set_reset;
    case HDL_CELL_LATCH: return !row.form.async_reset;
    case HDL_CELL_TRIBUF:
    case HDL_CELL_CHECK: return false;
    default: return true;
    }
}

// A name yosys makes up for a cell or its output ("$and$<file>:<line>$<n>",
// "$and$<file>:<line>$<n>_Y", "$auto$<file>:<line>:<pass>$<n>[3]") as its
// kind and number ("$and$<n>", "$and$<n>_Y", "$auto$<n>[3]"): the number,
// which yosys never gives twice in a run, keeps it unique, and the source
// place (which the object keeps as its location) costs most of a name's
// bytes.
std::string made_up_name(std::string_view name) {
    if (name.empty() || name[0] != '$') return std::string(name);
    const size_t kind_end = name.find('$', 1);
    if (kind_end == std::string_view::npos) return std::string(name);
    const size_t number = name.rfind('$');
    if (number == kind_end || number + 1 >= name.size() || name[number + 1] < '0' || name[number + 1] > '9')
        return std::string(name);
    std::string out(name.substr(0, kind_end));
    out += name.substr(number);
    return out;
}

class MODULE_LOADER {
public:
    // clean: the module's clean-up, whose cells alone load and whose
    // buffers are connections (null: every cell loads).
    MODULE_LOADER(DDM_MODULE* module, const json& body, DDM_DB* db, std::vector<DDM_MODULE*>* black_boxes = nullptr,
                  const DDM_YOSYS_CLEAN* clean = nullptr, const DDM_YOSYS_DEVICE_CELL_PORT* device_cell_port = nullptr)
        : m(module), body(body), db(db), black_boxes(black_boxes), clean(clean), device_cell_port(device_cell_port) {}

    // The modules this netlist defines (null: none counts as earlier).
    const std::unordered_set<const DDM_MODULE*>* loaded = nullptr;

    // The module's ports; a module that has ports already (a black box
    // filled with its definition) keeps each port the netlist names, with
    // the netlist's direction, and may have no other.
    void load_nets_and_ports() {
        name_nets();
        const bool had_ports = m->get_num_ports() > 0;
        for (auto& [key, port] : hdl_yosys_member(body, "ports").items()) {
            std::string name(key);
            std::string dir = port.value("direction", "input");
            auto d = dir == "input" ? DDM_PORT::INPUT : dir == "output" ? DDM_PORT::OUTPUT : DDM_PORT::BIDIR;
            const json& bits = port.at("bits");
            if (bits.size() == 1) {
                DDM_PORT* p = had_ports ? m->find_port(name) : nullptr;
                if (p && p->get_bus()) p = nullptr;
                if (p) {
                    if (p->get_dir() != d) p->set_dir(d);
                } else {
                    p = DDM_PORT::allocate(m, name, m->get_num_ports(), nullptr, d);
                }
                p->connect(net_of(bits[0]));
                continue;
            }
            DDM_PORT_BUS* bus = had_ports ? m->find_port_bus(name) : nullptr;
            if (bus && bus->get_size() != static_cast<int>(bits.size()))
                throw LOAD_ERROR{"port " + name + " of module " + m->get_name() + " has " +
                                 std::to_string(bits.size()) + " bits, but its instances connect " +
                                 std::to_string(bus->get_size())};
            if (bus) {
                for (size_t k = 0; k < bits.size(); ++k) {
                    DDM_PORT* p = (*bus)[static_cast<int>(k)];
                    if (p->get_dir() != d) p->set_dir(d);
                    p->connect(net_of(bits[k]));
                }
                continue;
            }
            bus = DDM_PORT_BUS::allocate(m, name, static_cast<int>(bits.size()) - 1, 0);
            for (size_t k = 0; k < bits.size(); ++k) {
                DDM_PORT* p =
                    DDM_PORT::allocate(m, name + "[" + std::to_string(k) + "]", m->get_num_ports(), nullptr, d);
                bus->set_port(static_cast<int>(k), p);
                p->connect(net_of(bits[k]));
            }
        }
        if (!had_ports) return;
        for (const DDM_PORT* p : m->iter_ports())
            if (!p->get_net())
                throw LOAD_ERROR{"module " + m->get_name() + " has no port " +
                                 (p->get_bus() ? p->get_bus()->get_name() : p->get_name()) +
                                 ", which its instances connect"};
    }

    void load_cells() {
        size_t place = 0;
        for (auto& [name, cell] : hdl_yosys_member(body, "cells").items())
            if (!clean || clean->stays(place++)) load_cell(made_up_name(name), cell);
    }

private:
    DDM_MODULE* m;
    const json& body;
    DDM_DB* db;
    // Given: an instance of a module the netlist does not hold makes a
    // black-box module (kept here), else it is an error.
    std::vector<DDM_MODULE*>* black_boxes;
    // A user module of the database that an earlier load made and elaborated.
    bool earlier_module(const DDM_MODULE* child) const {
        return loaded && child->get_type() != DDM_MODULE::BLACKBOX && child->is_hierarchy() &&
               !gtn_get_is_blackbox(child) && !loaded->count(child);
    }
    const DDM_YOSYS_CLEAN* clean;
    // Given: tells the device cells the sources need not declare.
    const DDM_YOSYS_DEVICE_CELL_PORT* device_cell_port;
    std::unordered_map<long long, DDM_NET*> nets;
    std::unordered_map<long long, std::string> names;
    std::unordered_map<long long, int> inits;
    // The sides (A, B) of each multiplexer output bit, made when a memory first asks.
    bool mux_known = false;
    std::unordered_map<long long, std::pair<const json*, const json*>> mux_sides;
    // What the selects of the module's $pmux cells may decode, made when a
    // $pmux first asks (hdl_yosys_lower_select.h).
    bool decodes_known = false;
    HDL_SELECT_DECODES<long long> decodes;
    // Nets the multiplexer lowering makes take numbers from here on, above
    // every number of the netlist's bits.
    long long next_made_net = 1LL << 48;
    DDM_NET* vdd = nullptr;
    DDM_NET* gnd = nullptr;
    // The library's cells, asked for once per kind and shape: a COMB cell
    // by its type and input count, an OPER cell by its parameters.
    std::unordered_map<uint64_t, DDM_MODULE*> comb_cells;
    std::map<std::array<int, 5>, DDM_MODULE*> oper_cells;
    DDM_MODULE* mux21_cell = nullptr;
    DDM_MODULE* dffe_cell = nullptr;
    DDM_MODULE* latch_cell = nullptr;
    // The place of the yosys object last asked for: a cell of many bits
    // makes an instance per bit, each at the cell's place.
    const json* place_of = nullptr;
    DDM_SRC_LOCATION place;
    DDM_MODULE* m_module() const { return m; }

    // One yosys cell being loaded, with its row of the cell table.
    struct CELL {
        const std::string& name;
        const json& cell;
        const HDL_YOSYS_CELL& row;
        // The name of bit k of an n-bit result.
        std::string bit_name(size_t k, size_t n) const { return n == 1 ? name : name + "[" + std::to_string(k) + "]"; }
    };

    void name_nets() {
        for (auto& [key, nn] : hdl_yosys_member(body, "netnames").items()) {
            std::string name = made_up_name(key);
            bool hidden = nn.value("hide_name", 0) != 0;
            const json& bits = nn.at("bits");
            std::string init = hdl_yosys_init_bits(nn);
            for (size_t k = 0; k < bits.size(); ++k) {
                long long id = 0;
                if (bit_of(bits[k], &id) != HDL_YOSYS_BIT_NET) continue;
                std::string n = bits.size() == 1 ? name : name + "[" + std::to_string(k) + "]";
                auto it = names.find(id);
                if (it == names.end() || (!hidden && !it->second.empty() && it->second[0] == '$')) names[id] = n;
                if (k < init.size() && (init[k] == '0' || init[k] == '1')) inits[id] = init[k] - '0';
            }
        }
    }

    DDM_NET* constant(bool v) {
        DDM_NET*& n = v ? vdd : gnd;
        if (!n) {
            n = DDM_NET::allocate(m, v ? "vdd" : "gnd");
            if (v) n->set_is_power(true);
            else n->set_is_ground(true);
        }
        return n;
    }

    // A bit of a yosys signal: a net, a constant net ("x" reads as 0), or
    // none for "z".
    // A bit of the netlist, a buffer's output as the bit it passes on.
    HDL_YOSYS_BIT bit_of(const json& bit, long long* id) const {
        if (!clean) return hdl_yosys_bit(bit, id);
        DDM_YOSYS_BIT b = clean->resolve(bit);
        *id = b.id;
        return b.kind;
    }

    DDM_NET* net_of(const json& bit) { return net_of_code(code_of(bit)); }

    // A bit as the multiplexer lowering takes it: the net's number, or one
    // of the negative codes of the constants.
    enum : long long { CODE_0 = -1, CODE_1 = -2, CODE_X = -3, CODE_Z = -4 };
    long long code_of(const json& bit) const {
        long long id = 0;
        switch (bit_of(bit, &id)) {
        case HDL_YOSYS_BIT_0: return CODE_0;
        case HDL_YOSYS_BIT_1: return CODE_1;
        case HDL_YOSYS_BIT_X: return CODE_X;
        case HDL_YOSYS_BIT_Z: return CODE_Z;
        case HDL_YOSYS_BIT_NET: break;
        }
        return id;
    }
    std::vector<long long> codes(const json& cell, const char* port) const {
        const json* bits = hdl_yosys_connection(cell, port);
        if (!bits) throw LOAD_ERROR{std::string("cell has no connection ") + port};
        std::vector<long long> out;
        out.reserve(bits->size());
        for (const json& b : *bits) out.push_back(code_of(b));
        return out;
    }

    DDM_NET* net_of_code(long long id) {
        switch (id) {
        case CODE_1: return constant(true);
        case CODE_Z: return nullptr;
        case CODE_0:
        case CODE_X: return constant(false);
        default: break;
        }
        auto it = nets.find(id);
        if (it != nets.end()) return it->second;
        auto nit = names.find(id);
        DDM_NET* n = DDM_NET::allocate(m, nit == names.end() ? "$n" + std::to_string(id) : nit->second);
        auto init = inits.find(id);
        if (init != inits.end()) gtn_set_initial_value(n, init->second == 1);
        nets.emplace(id, n);
        return n;
    }

    std::vector<DDM_NET*> sig(const json& cell, const char* port) {
        const json* bits = hdl_yosys_connection(cell, port);
        if (!bits) throw LOAD_ERROR{std::string("cell has no connection ") + port};
        std::vector<DDM_NET*> out;
        for (const json& b : *bits) out.push_back(net_of(b));
        return out;
    }
    std::vector<DDM_NET*> sig(const CELL& c, const char* port) { return sig(c.cell, port); }

    // Sign- or zero-extends (or cuts) a signal to width.
    std::vector<DDM_NET*> extend(std::vector<DDM_NET*> s, size_t width, bool is_signed) {
        DDM_NET* fill = is_signed && !s.empty() ? s.back() : constant(false);
        s.resize(width, fill);
        return s;
    }

    DDM_INSTANCE* prim(const std::string& name, const char* cell, DDM_PARAM_VALUES params, const json& src) {
        std::string err;
        DDM_INSTANCE* inst = dms_get_lib_manager()->create_prim_instance(1, m, name, cell, params, false, 0, &err);
        if (!inst) throw LOAD_ERROR{err};
        place_at(inst, src);
        return inst;
    }

    void place_at(DDM_INSTANCE* inst, const json& src) {
        if (place_of != &src) {
            place = src_of(src);
            place_of = &src;
        }
        if (!place.file.empty()) inst->set_src_location(place);
    }

    // The library's cell of the kind and parameters, kept in *cell once
    // found.
    static DDM_MODULE* lib_cell(DDM_MODULE** cell, const char* kind, const DDM_PARAM_VALUES& params) {
        if (*cell) return *cell;
        std::string err;
        *cell = dms_get_lib_manager()->get_cell(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, kind, params, &err);
        if (!*cell) throw LOAD_ERROR{err};
        return *cell;
    }

    // An instance of a cell without parameters of its own (no RAM cell),
    // as create_prim_instance makes one.
    DDM_INSTANCE* cell_instance(const std::string& name, DDM_MODULE* cell, const json& src) {
        DDM_INSTANCE* inst = DDM_INSTANCE::allocate(m, cell, name);
        place_at(inst, src);
        return inst;
    }
    DDM_INSTANCE* mux21(const std::string& name, const json& src) {
        return cell_instance(name, lib_cell(&mux21_cell, "MUX21", {}), src);
    }
    // A register without an initial value powers up as a don't-care, as
    // the gate netlist's registers elaborated from the same netlist do.
    DDM_INSTANCE* dffe(const std::string& name, const json& src) {
        DDM_INSTANCE* ff = cell_instance(name, lib_cell(&dffe_cell, "DFFE", {}), src);
        gtn_set_power_up_dont_care(ff, true);
        return ff;
    }
    DDM_INSTANCE* latch(const std::string& name, const json& src) {
        return cell_instance(name, lib_cell(&latch_cell, "LATCH", {}), src);
    }

    // A COMB cell; an inverted one inverts its result, written as the gate
    // netlist writes it (hdl_inverted_gate).
    DDM_INSTANCE* comb(const std::string& name, CDB_COMB_TYPE type, const std::vector<DDM_NET*>& ins, DDM_NET* out,
                       const json& src, bool inverted = false) {
        HDL_INVERTED_GATE flipped{type, false, false};
        if (inverted) flipped = hdl_inverted_gate(type);
        type = flipped.gate;
        DDM_MODULE*& cell = comb_cells[(static_cast<uint64_t>(type) << 32) | ins.size()];
        if (!cell) {
            DDM_PARAM_VALUES p;
            p.set("sgate_subtype", static_cast<unsigned>(type));
            p.set("num_inputs", static_cast<int>(ins.size()));
            lib_cell(&cell, "COMB", p);
        }
        DDM_INSTANCE* inst = cell_instance(name, cell, src);
        for (size_t k = 0; k < ins.size(); ++k) {
            DDM_INST_PORT* port = inst->get_inst_port_by_index(1 + static_cast<uint32_t>(k));
            port->connect(ins[k]);
            if (flipped.invert_all || (flipped.invert_first && k == 0)) port->set_inverted(true);
        }
        inst->get_inst_port_by_index(0)->connect(out);
        return inst;
    }

    // OR of all bits (the bit itself when there is one).
    DDM_NET* reduce_or(const std::string& name, const std::vector<DDM_NET*>& bits, const json& src) {
        if (bits.size() == 1) return bits[0];
        DDM_NET* t = DDM_NET::allocate(m, name + "$or");
        comb(name + "$or", CDB_COMB_OR, bits, t, src);
        return t;
    }

    void drive_rest_low(const std::string& name, const std::vector<DDM_NET*>& y, size_t from, const json& src) {
        for (size_t k = from; k < y.size(); ++k)
            comb(name + "[" + std::to_string(k) + "]", CDB_COMB_AND, {constant(false)}, y[k], src);
    }

    DDM_INSTANCE* oper(const std::string& name, CDB_OPER_TYPE type, const std::vector<DDM_NET*>& a,
                       const std::vector<DDM_NET*>& b, const std::vector<DDM_NET*>& o, bool is_signed,
                       const json& src) {
        DDM_MODULE*& cell = oper_cells[{static_cast<int>(type), static_cast<int>(a.size()), static_cast<int>(b.size()),
                                        static_cast<int>(o.size()), is_signed ? 1 : 0}];
        if (!cell) {
            DDM_PARAM_VALUES p;
            p.set("sgate_subtype", static_cast<unsigned>(type));
            p.set("num_inputs", static_cast<int>(a.size()));
            p.set("num_inputs2", static_cast<int>(b.size()));
            p.set("num_outputs", static_cast<int>(o.size()));
            p.set("is_signed", is_signed ? 1 : 0);
            lib_cell(&cell, "OPER", p);
        }
        DDM_INSTANCE* inst = cell_instance(name, cell, src);
        auto hook = [&](const char* bus_name, const std::vector<DDM_NET*>& nets) {
            DDM_PORT_BUS* bus = cell->find_port_bus(bus_name);
            for (size_t k = 0; k < nets.size(); ++k)
                inst->get_inst_port_for_port((*bus)[static_cast<int>(k)])->connect(nets[k]);
        };
        hook("a", a);
        if (!b.empty()) hook("b", b);
        hook("o", o);
        return inst;
    }

    // A cell input with its polarity parameter (inverted when active low).
    static void connect(DDM_INST_PORT* port, DDM_NET* net, const json& cell, const char* polarity) {
        port->connect(net);
        port->set_inverted(!hdl_yosys_active_high(cell, polarity));
    }

    void load_cell(const std::string& name, const json& cell) {
        std::string type(cell.at("type").text());
        if (hdl_yosys_is_instance(type)) return load_instance(name, type, cell);
        const HDL_YOSYS_CELL* row = hdl_yosys_cell(type);
        if (row && row->family == HDL_CELL_SCOPE) return;
        if (!row || !loader_takes(*row)) {
            DDM_SRC_LOCATION loc = src_of(cell);
            throw LOAD_ERROR{"cell " + name + " of kind " + type + " is not supported by the design-model loader" +
                             (loc.file.empty() ? "" : " (" + loc.file + ":" + std::to_string(loc.line) + ")")};
        }
        CELL c{name, cell, *row};
        switch (row->family) {
        case HDL_CELL_BITWISE: return load_bitwise(c);
        case HDL_CELL_REDUCE: return load_reduce(c);
        case HDL_CELL_LOGIC: return load_logic(c);
        case HDL_CELL_COMPARE: return load_compare(c);
        case HDL_CELL_ARITH: return load_arith(c);
        case HDL_CELL_SHIFT: return load_shift(c);
        case HDL_CELL_POWER: return load_power(c);
        case HDL_CELL_MUX:
        case HDL_CELL_PMUX: return load_mux(c);
        case HDL_CELL_FLIP_FLOP: return load_ff(c);
        case HDL_CELL_LATCH: return load_latch(c);
        case HDL_CELL_MEMORY: return load_memory(c);
        default: return;
        }
    }

    void load_bitwise(const CELL& c) {
        std::vector<DDM_NET*> y = sig(c, "Y");
        bool both_signed = hdl_yosys_operands_signed(c.cell, c.row);
        std::vector<DDM_NET*> a = extend(sig(c, "A"), y.size(), both_signed);
        std::vector<DDM_NET*> b;
        if (!c.row.form.unary) b = extend(sig(c, "B"), y.size(), both_signed);
        for (size_t k = 0; k < y.size(); ++k) {
            std::vector<DDM_NET*> ins = {a[k]};
            if (!c.row.form.unary) ins.push_back(b[k]);
            comb(c.bit_name(k, y.size()), c.row.gate, ins, y[k], c.cell, c.row.form.invert);
        }
    }

    void load_reduce(const CELL& c) {
        std::vector<DDM_NET*> y = sig(c, "Y");
        std::vector<DDM_NET*> a = sig(c, "A");
        comb(c.bit_name(0, y.size()), c.row.gate, a, y[0], c.cell, c.row.form.invert);
        drive_rest_low(c.name, y, 1, c.cell);
    }

    void load_logic(const CELL& c) {
        std::vector<DDM_NET*> y = sig(c, "Y");
        DDM_NET* ra = reduce_or(c.name + "$a", sig(c, "A"), c.cell);
        DDM_NET* rb = reduce_or(c.name + "$b", sig(c, "B"), c.cell);
        comb(c.bit_name(0, y.size()), c.row.gate, {ra, rb}, y[0], c.cell);
        drive_rest_low(c.name, y, 1, c.cell);
    }

    void load_compare(const CELL& c) {
        std::vector<DDM_NET*> y = sig(c, "Y");
        std::vector<DDM_NET*> a = sig(c, "A"), b = sig(c, "B");
        size_t w = std::max(a.size(), b.size());
        bool s = hdl_yosys_operands_signed(c.cell, c.row);
        a = extend(a, w, s);
        b = extend(b, w, s);
        if (c.row.form.swap) std::swap(a, b);
        bool invert = c.row.form.invert;
        DDM_NET* result = invert ? DDM_NET::allocate(m, c.name + "$n") : y[0];
        oper(c.name, c.row.op, a, b, {result}, s, c.cell);
        if (invert) comb(c.name + "$not", CDB_COMB_NOT, {result}, y[0], c.cell);
        drive_rest_low(c.name, y, 1, c.cell);
    }

    // Output bits an operator has beyond Y's width, left unconnected.
    std::vector<DDM_NET*> padded_outputs(const std::string& name, std::vector<DDM_NET*> y, size_t w) {
        for (size_t k = y.size(); k < w; ++k)
            y.push_back(DDM_NET::allocate(m, name + "$unused[" + std::to_string(k) + "]"));
        return y;
    }

    // All operands at Y's width, or at the widest operand's where the
    // result's low bits depend on high operand bits; a subtracting ADDSUB
    // has its add_sub input low.
    void load_arith(const CELL& c) {
        std::vector<DDM_NET*> y = sig(c, "Y");
        bool s = hdl_yosys_operands_signed(c.cell, c.row);
        std::vector<DDM_NET*> a = sig(c, "A"), b = c.row.form.negate ? std::vector<DDM_NET*>{} : sig(c, "B");
        const size_t w = c.row.form.whole_operands ? std::max({a.size(), b.size(), y.size()}) : y.size();
        a = extend(a, w, s);
        std::vector<DDM_NET*> out = padded_outputs(c.name, y, w);
        DDM_INSTANCE* inst = nullptr;
        if (c.row.form.negate) inst = oper(c.name, c.row.op, extend({}, w, false), a, out, s, c.cell);
        else inst = oper(c.name, c.row.op, a, extend(b, w, s), out, s, c.cell);
        if (c.row.form.subtract) inst->find_inst_port("add_sub")->connect(constant(false));
    }

    void load_shift(const CELL& c) {
        bool a_signed = hdl_yosys_param_int(c.cell, "A_SIGNED") != 0;
        std::vector<DDM_NET*> y = sig(c, "Y");
        std::vector<DDM_NET*> a = sig(c, "A"), b = sig(c, "B");
        a = extend(a, std::max(a.size(), y.size()), a_signed && !c.row.form.undefined_outside);
        if (c.row.form.signed_amount && hdl_yosys_param_int(c.cell, "B_SIGNED") != 0 && !b.empty()) {
            LOWERING lower{*this, c, {}};
            return hdl_lower_signed_shift(lower, a, b, y);
        }
        oper(c.name, c.row.op, a, b, y, c.row.form.arithmetic && a_signed, c.cell);
    }

    // A ** B (hdl_lower_power).
    void load_power(const CELL& c) {
        LOWERING lower{*this, c, {}};
        hdl_lower_power(lower, sig(c, "A"), sig(c, "B"), sig(c, "Y"), hdl_yosys_param_int(c.cell, "A_SIGNED") != 0,
                        hdl_yosys_param_int(c.cell, "B_SIGNED") != 0);
    }

    // The builder of the shared lowerings (hdl_yosys_lower.h): the cell's
    // own instance is named for the cell, every other for the cell and its
    // role, and "~<n>" more for the n-th further node of a role.
    struct LOWERING {
        using SIG = DDM_NET*;
        MODULE_LOADER& l;
        const CELL& c;
        std::unordered_map<std::string, int> made;
        std::string node(const std::string& role) {
            const int n = made[role]++;
            return n == 0 ? c.name + role : c.name + role + "~" + std::to_string(n);
        }
        std::vector<DDM_NET*> bus(const std::string& role, size_t n) {
            std::vector<DDM_NET*> out(n);
            for (size_t k = 0; k < n; ++k)
                out[k] = DDM_NET::allocate(l.m, c.name + role + "[" + std::to_string(k) + "]");
            return out;
        }
        DDM_NET* low() { return l.constant(false); }
        DDM_NET* high() { return l.constant(true); }
        void oper(const std::string& role, CDB_OPER_TYPE op, const std::vector<DDM_NET*>& a,
                  const std::vector<DDM_NET*>& b, const std::vector<DDM_NET*>& out) {
            DDM_INSTANCE* inst = l.oper(node(role), op, a, b, out, false, c.cell);
            if (op == CDB_OPER_ADDSUB) inst->find_inst_port("add_sub")->connect(l.constant(false));
        }
        void mux(const std::string& role, DDM_NET* a, DDM_NET* b, DDM_NET* s, DDM_NET* out) {
            DDM_INSTANCE* inst = l.mux21(node(role), c.cell);
            inst->get_inst_port_by_index(0)->connect(out);
            inst->get_inst_port_by_index(1)->connect(a);
            inst->get_inst_port_by_index(2)->connect(b);
            inst->get_inst_port_by_index(3)->connect(s);
        }
        void comb(const std::string& role, CDB_COMB_TYPE type, const std::vector<DDM_NET*>& ins, DDM_NET* out) {
            l.comb(node(role), type, ins, out, c.cell);
        }
        void buffer(const std::string& role, DDM_NET* in, DDM_NET* out) {
            l.comb(node(role), CDB_COMB_AND, {in}, out, c.cell);
        }
    };

    // The builder of the shared multiplexer lowering
    // (hdl_yosys_lower_select.h): the instance of output bit k is named as
    // the cell's bit k, the others for it and their role.
    struct SELECT_LOWERING {
        using SIG = long long;
        MODULE_LOADER& l;
        const CELL& c;
        size_t width;
        std::unordered_set<std::string> taken;
        static SIG undefined() { return CODE_X; }
        static SIG low() { return CODE_0; }
        static SIG high() { return CODE_1; }
        static bool is_net(SIG s) { return s >= 0; }
        std::string bit_name(size_t k) {
            std::string name = c.bit_name(k, width);
            taken.insert(name);
            return name;
        }
        std::string unique(const std::string& name) {
            if (taken.insert(name).second) return name;
            for (int n = 1;; ++n)
                if (std::string t = name + "~" + std::to_string(n); taken.insert(t).second) return t;
        }
        SIG net(const std::string& name) {
            const SIG id = l.next_made_net++;
            l.nets.emplace(id, DDM_NET::allocate(l.m, name + "~n" + std::to_string(id - (1LL << 48))));
            return id;
        }
        void mux(const std::string& name, SIG a, SIG b, SIG s, SIG out) {
            DDM_INSTANCE* inst = l.mux21(name, c.cell);
            inst->get_inst_port_by_index(0)->connect(l.net_of_code(out));
            inst->get_inst_port_by_index(1)->connect(l.net_of_code(a));
            inst->get_inst_port_by_index(2)->connect(l.net_of_code(b));
            inst->get_inst_port_by_index(3)->connect(l.net_of_code(s));
        }
        void gate(const std::string& name, CDB_COMB_TYPE t, const std::vector<SIG>& ins, SIG out) {
            std::vector<DDM_NET*> in;
            in.reserve(ins.size());
            for (SIG s : ins) in.push_back(l.net_of_code(s));
            l.comb(name, t, in, l.net_of_code(out), c.cell);
        }
        void buffer(const std::string& name, SIG in, SIG out) { gate(name, CDB_COMB_AND, {in}, out); }
        SIG any(const std::string& name, const std::vector<SIG>& bits) {
            if (bits.size() == 1) return bits[0];
            SIG t = net(name);
            gate(unique(name), CDB_COMB_OR, bits, t);
            return t;
        }
    };

    void load_mux(const CELL& c) {
        std::vector<long long> y = codes(c.cell, "Y"), a = codes(c.cell, "A"), b = codes(c.cell, "B"),
                               s = codes(c.cell, "S");
        SELECT_LOWERING lower{*this, c, y.size(), {}};
        hdl_lower_mux(lower, c.row.family == HDL_CELL_PMUX, [&]() -> const HDL_SELECT_DECODES<long long>& {
            know_decodes();
            return decodes;
        }, y, a, b, s);
    }

    void know_decodes() {
        if (decodes_known) return;
        decodes_known = true;
        size_t place = 0;
        for (auto& [name, cell] : hdl_yosys_member(body, "cells").items()) {
            if (clean && !clean->stays(place++)) continue;
            hdl_select_note_cell<SELECT_LOWERING>(decodes, cell.at("type").text(), hdl_yosys_connection(cell, "Q"),
                                                  [&](const char* port) { return codes(cell, port); });
        }
    }

    // DFFE ports: 0 Q, 1 D, 2 CLK, 3 clear, 4 preset, 5 EN, 6 AD, 7 ALOAD.
    void load_ff(const CELL& c) {
        const HDL_CELL_FORM& f = c.row.form;
        std::vector<DDM_NET*> q = sig(c, "Q"), d = sig(c, "D"), clk = sig(c, "CLK");
        std::string arst_value = hdl_yosys_param_bits(c.cell, "ARST_VALUE");
        for (size_t k = 0; k < q.size(); ++k) {
            DDM_INSTANCE* ff = dffe(c.bit_name(k, q.size()), c.cell);
            ff->get_inst_port_by_index(0)->connect(q[k]);
            ff->get_inst_port_by_index(1)->connect(d[k]);
            connect(ff->get_inst_port_by_index(2), clk[0], c.cell, "CLK_POLARITY");
            if (f.enable) connect(ff->get_inst_port_by_index(5), sig(c, "EN")[0], c.cell, "EN_POLARITY");
            if (f.async_reset) {
                bool one = k < arst_value.size() && arst_value[k] == '1';
                connect(ff->get_inst_port_by_index(one ? 4 : 3), sig(c, "ARST")[0], c.cell, "ARST_POLARITY");
            }
            if (f.async_load) {
                ff->get_inst_port_by_index(6)->connect(sig(c, "AD")[k]);
                connect(ff->get_inst_port_by_index(7), sig(c, "ALOAD")[0], c.cell, "ALOAD_POLARITY");
            }
        }
    }

    void know_mux_sides() {
        if (mux_known) return;
        mux_known = true;
        size_t place = 0;
        for (auto& [name, cell] : hdl_yosys_member(body, "cells").items()) {
            if ((clean && !clean->stays(place++)) || cell.at("type").text() != "$mux") continue;
            const json *y = hdl_yosys_connection(cell, "Y"), *a = hdl_yosys_connection(cell, "A"),
                       *b = hdl_yosys_connection(cell, "B");
            if (!y || !a || !b || y->size() != a->size() || y->size() != b->size()) continue;
            for (size_t k = 0; k < y->size(); ++k) {
                long long id = 0;
                if (bit_of((*y)[k], &id) == HDL_YOSYS_BIT_NET) mux_sides.emplace(id, std::pair{&(*a)[k], &(*b)[k]});
            }
        }
    }

    bool is_constant(const json& bit) const {
        long long unused = 0;
        const HDL_YOSYS_BIT k = bit_of(bit, &unused);
        return k != HDL_YOSYS_BIT_NET && k != HDL_YOSYS_BIT_Z;
    }
    bool same_bit(const json& a, const json& b) const {
        long long ia = 0, ib = 0;
        HDL_YOSYS_BIT ka = bit_of(a, &ia), kb = bit_of(b, &ib);
        return ka == kb && (ka != HDL_YOSYS_BIT_NET || ia == ib);
    }
    bool is_low(const json& bit) const {
        long long unused = 0;
        return bit_of(bit, &unused) == HDL_YOSYS_BIT_0;
    }

    // A write port's bit as it is while the port writes: the process logic
    // before a memory passes a bit on through multiplexers whose other side
    // is undefined (the port does not write then), or gives one constant on
    // both sides.
    const json* seen_through(const json* bit, int depth = 0) {
        know_mux_sides();
        long long id = 0;
        for (int guard = 0; guard < 64 && bit_of(*bit, &id) == HDL_YOSYS_BIT_NET; ++guard) {
            auto it = mux_sides.find(id);
            if (it == mux_sides.end()) break;
            auto [a, b] = it->second;
            long long unused = 0;
            if (bit_of(*a, &unused) == HDL_YOSYS_BIT_X) bit = b;
            else if (bit_of(*b, &unused) == HDL_YOSYS_BIT_X) bit = a;
            else if (const json* ca = depth < 64 ? seen_through(a, depth + 1) : a;
                     is_constant(*ca) && same_bit(*ca, *(depth < 64 ? seen_through(b, depth + 1) : b)))
                return ca;
            else break;
        }
        return bit;
    }

    std::vector<const json*> written(const CELL& c, const char* port) {
        const json* bits = hdl_yosys_connection(c.cell, port);
        if (!bits) throw LOAD_ERROR{std::string("cell has no connection ") + port};
        std::vector<const json*> out;
        for (const json& bit : *bits) out.push_back(seen_through(&bit));
        return out;
    }
    std::vector<DDM_NET*> nets_of(const std::vector<const json*>& bits, size_t from, size_t n) {
        std::vector<DDM_NET*> out;
        for (size_t k = from; k < from + n; ++k) out.push_back(net_of(*bits[k]));
        return out;
    }

    // A memory yosys kept whole, its write ports as they write (the bits
    // through the process multiplexers), least significant bit first.
    struct MEMORY {
        std::string name;
        size_t abits = 0, width = 0, size = 0, rports = 0, wports = 0;
        long long offset = 0;
        std::string init;  // highest bit first, 'x' for unknown; "" when no bit is known
        std::vector<const json*> wclk, wen, waddr, wdata;
        std::string wclk_pol;  // '1' for a port written at the rising edge
        std::vector<DDM_NET*> raddr, rdata;
        bool write_inverted(size_t p) const { return p >= wclk_pol.size() || wclk_pol[p] != '1'; }
    };

    // yosys gives each part of a word written on its own (a byte) a write
    // port of its own: a port on the clock and at the address of the port
    // before it whose enabled bits are all off there joins that port.
    void join_write_ports(MEMORY& m) const {
        if (m.wports < 2) return;
        MEMORY j = m;
        j.wports = 0;
        j.wclk.clear(), j.wen.clear(), j.waddr.clear(), j.wdata.clear(), j.wclk_pol.clear();
        const size_t w = m.width, a = m.abits;
        for (size_t p = 0; p < m.wports; ++p) {
            bool joins = j.wports > 0;
            const size_t last = j.wports - 1;
            joins = joins && same_bit(*m.wclk[p], *j.wclk[last]) && m.write_inverted(p) == j.write_inverted(last);
            for (size_t b = 0; joins && b < a; ++b) joins = same_bit(*m.waddr[p * a + b], *j.waddr[last * a + b]);
            for (size_t b = 0; joins && b < w; ++b) joins = is_low(*m.wen[p * w + b]) || is_low(*j.wen[last * w + b]);
            if (!joins) {
                ++j.wports;
                j.wclk.push_back(m.wclk[p]);
                j.wclk_pol += m.write_inverted(p) ? '0' : '1';
                j.waddr.insert(j.waddr.end(), m.waddr.begin() + p * a, m.waddr.begin() + (p + 1) * a);
                j.wen.insert(j.wen.end(), m.wen.begin() + p * w, m.wen.begin() + (p + 1) * w);
                j.wdata.insert(j.wdata.end(), m.wdata.begin() + p * w, m.wdata.begin() + (p + 1) * w);
                continue;
            }
            for (size_t b = 0; b < w; ++b) {
                if (is_low(*m.wen[p * w + b])) continue;
                j.wen[last * w + b] = m.wen[p * w + b];
                j.wdata[last * w + b] = m.wdata[p * w + b];
            }
        }
        m = std::move(j);
    }

    // For each read port of a memory with two write ports, the write port
    // that writes where it reads: -1 when none does or another read port
    // already reads there.
    std::vector<int> read_port_owners(const MEMORY& m) {
        std::vector<int> owner(m.rports, -1);
        if (m.wports != 2) return owner;
        bool taken[2] = {false, false};
        for (size_t r = 0; r < m.rports; ++r)
            for (int p = 0; p < 2; ++p) {
                bool same = !taken[p];
                for (size_t b = 0; same && b < m.abits; ++b)
                    same = m.raddr[r * m.abits + b] == net_of(*m.waddr[static_cast<size_t>(p) * m.abits + b]);
                if (same) {
                    owner[r] = p, taken[p] = true;
                    break;
                }
            }
        return owner;
    }

    // A memory yosys kept whole (all its reads at once), as the gate netlist
    // builds its RAM nodes: with one write port (byte ports joined), a
    // SYNC_RAM cell per read port that the write port writes through port A
    // (write enable high, a byte enable per bit) and that is read through
    // port B without a clock, so that all of them hold the same words; with
    // no write port but initial contents, a cell per read port with port A
    // tied off (a ROM); with two, one cell whose ports A and B each write
    // and read at once where they write, when every read port reads at the
    // address of a write port of its own. The initial contents and the
    // first address go with each cell. Any other memory becomes registers.
    void load_memory(const CELL& c) {
        MEMORY m;
        const long long abits = hdl_yosys_param_int(c.cell, "ABITS"), width = hdl_yosys_param_int(c.cell, "WIDTH"),
                        size = hdl_yosys_param_int(c.cell, "SIZE"), rports = hdl_yosys_param_int(c.cell, "RD_PORTS"),
                        wports = hdl_yosys_param_int(c.cell, "WR_PORTS");
        m.offset = hdl_yosys_param_int(c.cell, "OFFSET");
        m.name = hdl_yosys_member(c.cell, "parameters").value("MEMID", c.name);
        if (!m.name.empty() && m.name[0] == '\\') m.name.erase(0, 1);
        auto unsupported = [&](const std::string& what) {
            DDM_SRC_LOCATION loc = src_of(c.cell);
            throw LOAD_ERROR{"memory " + m.name + " " + what + ", which the design-model loader does not take" +
                             (loc.file.empty() ? "" : " (" + loc.file + ":" + std::to_string(loc.line) + ")")};
        };
        // Ports addressed by an integer (a loop writing every word) make the
        // address as wide as the integer: such a memory fits no RAM cell
        // but becomes registers.
        if (rports < 1 || wports < 0 || abits < 1 || abits > 62 || width < 1 || size < 1 || m.offset < 0 ||
            m.offset + size > (1LL << abits))
            unsupported("has a shape (" + std::to_string(size) + " words of " + std::to_string(width) + " bits from " +
                        std::to_string(m.offset) + ", " + std::to_string(abits) + " address bits, " +
                        std::to_string(rports) + " read ports) that");
        if (hdl_yosys_param_bits(c.cell, "WR_CLK_ENABLE").substr(0, static_cast<size_t>(wports)).find('0') !=
            std::string::npos)
            unsupported("is written without a clock");
        for (const char* param : {"RD_CLK_ENABLE", "RD_WIDE_CONTINUATION", "WR_WIDE_CONTINUATION"})
            if (hdl_yosys_param_bits(c.cell, param).find('1') != std::string::npos)
                unsupported(std::string("has a clocked or wide port (") + param + ")");
        m.abits = static_cast<size_t>(abits), m.width = static_cast<size_t>(width), m.size = static_cast<size_t>(size);
        m.rports = static_cast<size_t>(rports), m.wports = static_cast<size_t>(wports);
        m.raddr = sig(c, "RD_ADDR"), m.rdata = sig(c, "RD_DATA");
        if (m.wports > 0) {
            const json* clk = hdl_yosys_connection(c.cell, "WR_CLK");
            if (!clk) throw LOAD_ERROR{"cell has no connection WR_CLK"};
            for (const json& bit : *clk) m.wclk.push_back(&bit);
            m.wen = written(c, "WR_EN"), m.waddr = written(c, "WR_ADDR"), m.wdata = written(c, "WR_DATA");
            m.wclk_pol = hdl_yosys_param_bits(c.cell, "WR_CLK_POLARITY");
        }
        const size_t w = m.width, a = m.abits;
        if (m.wclk.size() != m.wports || m.wen.size() != w * m.wports || m.waddr.size() != a * m.wports ||
            m.wdata.size() != w * m.wports || m.raddr.size() != a * m.rports || m.rdata.size() != w * m.rports)
            unsupported("has ports of other widths than its words and addresses");
        // The contents as the cell holds them: highest bit first.
        std::string init = hdl_yosys_param_bits(c.cell, "INIT");
        if (init.find_first_of("01") != std::string::npos) {
            m.init.assign(m.size * w, 'x');
            for (size_t k = 0; k < m.init.size() && k < init.size(); ++k)
                if (init[k] == '0' || init[k] == '1') m.init[m.init.size() - 1 - k] = init[k];
        }
        join_write_ports(m);
        std::vector<int> owner = read_port_owners(m);
        const bool fits = m.abits <= 30 &&
                          (m.wports == 1 || (m.wports == 0 && !m.init.empty()) ||
                           (m.wports == 2 && std::find(owner.begin(), owner.end(), -1) == owner.end()));
        if (!fits) return load_memory_as_registers(c, m);

        DDM_PARAM_VALUES p;
        for (const char* name : {"width_rd_addr", "width_wr_addr", "width_rd_addr_b", "width_wr_addr_b"})
            p.set(name, static_cast<int>(a));
        for (const char* name :
             {"width_rd_data", "width_wr_data", "width_rd_data_b", "width_wr_data_b", "width_en_mask_a"})
            p.set(name, static_cast<int>(w));
        for (const char* name : {"depth_read", "depth_write", "depth_read_b", "depth_write_b"})
            p.set(name, static_cast<int>(m.size));
        if (m.wports == 2) p.set("width_en_mask_b", static_cast<int>(w)), p.set("is_dual", 1);
        if (!m.init.empty()) p.set("init", m.init);
        if (m.offset != 0) p.set("first_address", static_cast<int>(m.offset));
        const std::vector<DDM_NET*> zeros(std::max(w, a), constant(false));
        auto hook = [&](DDM_INSTANCE* ram, const std::string& bus_name, const std::vector<DDM_NET*>& nets,
                        size_t from, size_t n) {
            DDM_PORT_BUS* bus = ram->get_module()->find_port_bus(bus_name);
            if (!bus) throw LOAD_ERROR{"RAM cell without port " + bus_name};
            for (size_t b = 0; b < n; ++b) ram->get_inst_port_for_port((*bus)[static_cast<int>(b)])->connect(nets[from + b]);
        };
        // Write port q of the memory on the cell's port pre ("" or "portb"),
        // or the port tied off (enable, data and address low) when q < 0.
        auto write_port = [&](DDM_INSTANCE* ram, const std::string& pre, int q) {
            if (q < 0) {
                hook(ram, pre + "datain", zeros, 0, w);
                if (pre.empty()) hook(ram, "address", zeros, 0, a);
                ram->find_inst_port(pre + "we")->connect(constant(false));
                return;
            }
            const size_t port = static_cast<size_t>(q);
            hook(ram, pre + "datain", nets_of(m.wdata, port * w, w), 0, w);
            hook(ram, pre + "address", nets_of(m.waddr, port * a, a), 0, a);
            hook(ram, pre + "byteena", nets_of(m.wen, port * w, w), 0, w);
            ram->find_inst_port(pre + "we")->connect(constant(true));
            DDM_INST_PORT* clk = ram->find_inst_port(pre + "clk");
            clk->connect(net_of(*m.wclk[port]));
            clk->set_inverted(m.write_inverted(port));
        };
        if (m.wports == 2) {
            DDM_INSTANCE* ram = prim(m.name, "SYNC_RAM", p, c.cell);
            write_port(ram, "", 0);
            write_port(ram, "portb", 1);
            for (size_t r = 0; r < m.rports; ++r)
                hook(ram, owner[r] == 0 ? "dataout" : "portbdataout", m.rdata, r * w, w);
            return;
        }
        for (size_t k = 0; k < m.rports; ++k) {
            DDM_INSTANCE* ram = prim(k == 0 ? m.name : m.name + "~rd" + std::to_string(k), "SYNC_RAM", p, c.cell);
            write_port(ram, "", m.wports == 1 ? 0 : -1);
            write_port(ram, "portb", -1);
            hook(ram, "portbaddress", m.raddr, k * a, a);
            hook(ram, "portbdataout", m.rdata, k * w, w);
        }
    }

    // A memory as registers and logic, as the gate netlist builds one that
    // no RAM node fits: a register per word bit, powered up with the initial
    // contents (none without write ports: the words are constants, unknown
    // bits low), loaded when a write port writes the word (a later port
    // winning on the same word); each read port a tree of multiplexers over
    // the words, an address outside the memory reading low.
    void load_memory_as_registers(const CELL& c, const MEMORY& m) {
        const size_t w = m.width, a = m.abits;
        for (size_t p = 1; p < m.wports; ++p)
            if (!same_bit(*m.wclk[p], *m.wclk[0]) || m.write_inverted(p) != m.write_inverted(0)) {
                DDM_SRC_LOCATION loc = src_of(c.cell);
                throw LOAD_ERROR{"memory " + m.name + " is written at more than one clock and fits no RAM cell, " +
                                 "which the design-model loader does not take" +
                                 (loc.file.empty() ? "" : " (" + loc.file + ":" + std::to_string(loc.line) + ")")};
            }
        // Bit k of the words, counted from the lowest bit of the first word.
        auto init_bit = [&](size_t k) { return m.init.empty() ? 'x' : m.init[m.init.size() - 1 - k]; };
        std::vector<DDM_NET*> words(m.size * w);
        for (size_t k = 0; k < words.size(); ++k) words[k] = constant(init_bit(k) == '1');
        if (m.wports > 0) {
            std::vector<DDM_NET*> wen = nets_of(m.wen, 0, m.wen.size()), waddr = nets_of(m.waddr, 0, m.waddr.size()),
                                  wdata = nets_of(m.wdata, 0, m.wdata.size());
            DDM_NET* clk = net_of(*m.wclk[0]);
            for (size_t i = 0; i < m.size; ++i) {
                const long long address = m.offset + static_cast<long long>(i);
                const std::string word = m.name + "[" + std::to_string(address) + "]";
                std::vector<DDM_NET*> hits;
                std::vector<DDM_NET*> constant_address(a);
                for (size_t k = 0; k < a; ++k) constant_address[k] = constant((address >> k) & 1);
                for (size_t p = 0; p < m.wports; ++p) {
                    DDM_NET* hit = DDM_NET::allocate(m_module(), word + "~wr" + std::to_string(p));
                    oper(word + "~wr" + std::to_string(p), CDB_OPER_EQUAL,
                         std::vector<DDM_NET*>(waddr.begin() + p * a, waddr.begin() + (p + 1) * a), constant_address,
                         {hit}, false, c.cell);
                    hits.push_back(hit);
                }
                for (size_t b = 0; b < w; ++b) {
                    const std::string bit = word + "[" + std::to_string(b) + "]";
                    std::vector<DDM_NET*> writes;
                    DDM_NET* data = nullptr;
                    for (size_t p = 0; p < m.wports; ++p) {
                        DDM_NET* we = DDM_NET::allocate(m_module(), bit + "~wr" + std::to_string(p));
                        comb(bit + "~wr" + std::to_string(p), CDB_COMB_AND, {hits[p], wen[p * w + b]}, we, c.cell);
                        writes.push_back(we);
                        if (!data) {
                            data = wdata[p * w + b];
                            continue;
                        }
                        DDM_NET* taken = DDM_NET::allocate(m_module(), bit + "~data" + std::to_string(p));
                        DDM_INSTANCE* mux = mux21(bit + "~data" + std::to_string(p), c.cell);
                        mux->get_inst_port_by_index(0)->connect(taken);
                        mux->get_inst_port_by_index(1)->connect(data);
                        mux->get_inst_port_by_index(2)->connect(wdata[p * w + b]);
                        mux->get_inst_port_by_index(3)->connect(we);
                        data = taken;
                    }
                    DDM_NET* enable = reduce_or(bit + "~en", writes, c.cell);
                    DDM_NET* q = DDM_NET::allocate(m_module(), bit);
                    const char power_up = init_bit(i * w + b);
                    if (power_up == '0' || power_up == '1') gtn_set_initial_value(q, power_up == '1');
                    DDM_INSTANCE* ff = dffe(bit, c.cell);
                    ff->get_inst_port_by_index(0)->connect(q);
                    ff->get_inst_port_by_index(1)->connect(data);
                    DDM_INST_PORT* ff_clk = ff->get_inst_port_by_index(2);
                    ff_clk->connect(clk);
                    ff_clk->set_inverted(m.write_inverted(0));
                    ff->get_inst_port_by_index(5)->connect(enable);
                    words[i * w + b] = q;
                }
            }
        }
        for (size_t r = 0; r < m.rports; ++r)
            for (size_t b = 0; b < w; ++b) {
                const std::string bit = m.name + "~rd" + std::to_string(r) + "[" + std::to_string(b) + "]";
                DDM_NET* out = m.rdata[r * w + b];
                DDM_NET* top = word_tree(c, m, words, r, b, a, 0, bit, out);
                if (top != out) comb(bit, CDB_COMB_AND, {top}, out, c.cell);
            }
    }

    // Bit b of the word read port r reads among the words whose address bits
    // from level up are those of base: a multiplexer per address bit, the
    // root driving out.
    DDM_NET* word_tree(const CELL& c, const MEMORY& m, const std::vector<DDM_NET*>& words, size_t r, size_t b,
                       size_t level, long long base, const std::string& name, DDM_NET* out) {
        const long long first = m.offset, end = m.offset + static_cast<long long>(m.size);
        if (base + (1LL << level) <= first || base >= end) return constant(false);
        if (level == 0) return words[static_cast<size_t>(base - first) * m.width + b];
        DDM_NET* lo = word_tree(c, m, words, r, b, level - 1, base, name, nullptr);
        DDM_NET* hi = word_tree(c, m, words, r, b, level - 1, base + (1LL << (level - 1)), name, nullptr);
        if (lo == hi) return lo;
        const std::string node = name + "~" + std::to_string(level) + "~" + std::to_string(base);
        DDM_NET* y = out ? out : DDM_NET::allocate(m_module(), node);
        DDM_INSTANCE* mux = mux21(node, c.cell);
        mux->get_inst_port_by_index(0)->connect(y);
        mux->get_inst_port_by_index(1)->connect(lo);
        mux->get_inst_port_by_index(2)->connect(hi);
        mux->get_inst_port_by_index(3)->connect(m.raddr[r * m.abits + level - 1]);
        return y;
    }

    void load_latch(const CELL& c) {
        std::vector<DDM_NET*> q = sig(c, "Q"), d = sig(c, "D"), en = sig(c, "EN");
        for (size_t k = 0; k < q.size(); ++k) {
            DDM_INSTANCE* l = latch(c.bit_name(k, q.size()), c.cell);
            l->get_inst_port_by_index(0)->connect(q[k]);
            l->get_inst_port_by_index(1)->connect(d[k]);
            connect(l->get_inst_port_by_index(2), en[0], c.cell, "EN_POLARITY");
        }
    }

    void load_instance(const std::string& name, const std::string& type, const json& cell) {
        DDM_MODULE* child = ddm_yosys_cell_module(db, db->find_local_module(type), cell);
        if (!child && device_cell_port && *device_cell_port && (*device_cell_port)(type, "", nullptr))
            child = ddm_yosys_cell_module(db, device_cell(type, cell), cell);
        if (!child && black_boxes) child = make_black_box(type, cell);
        // A module an earlier load made, elaborated with its own values: an
        // instance that gives values gets a black box of its own, named
        // apart, for the elaboration to take with those values.
        if (child && black_boxes && earlier_module(child) && !hdl_yosys_member(cell, "parameters").empty())
            child = make_black_box(type, cell, true);
        if (!child) throw LOAD_ERROR{"instance " + name + " of unknown module " + type};
        DDM_INSTANCE* inst = DDM_INSTANCE::allocate(m, child, name);
        DDM_SRC_LOCATION loc = src_of(cell);
        if (!loc.file.empty()) inst->set_src_location(loc);
        // A module no source defines keeps the parameter values its instance
        // gives, as Verilog constants, for whoever elaborates the module later.
        if (child->get_type() != DDM_MODULE::BLACKBOX && gtn_get_is_blackbox(child))
            for (auto& [pname, value] : hdl_yosys_member(cell, "parameters").items())
                inst->set_param(std::string(pname), verilog_constant(ddm_yosys_parameter(value)));
        for (auto& [key, bits] : hdl_yosys_member(cell, "connections").items()) {
            std::string port(key);
            // A port the instance leaves open (".p()") stays unconnected, as
            // on the gate netlist: nothing drives the child's input, nothing
            // outside reads its output.
            if (bits.empty() && (child->find_port(port) || child->find_port_bus(port))) continue;
            if (bits.size() == 1 && child->find_port(port)) {
                inst->find_inst_port(port)->connect(net_of(bits[0]));
                continue;
            }
            DDM_PORT_BUS* bus = child->find_port_bus(port);
            if (!bus) throw LOAD_ERROR{"module " + type + " has no port " + port + " (instance " + name + ")"};
            for (size_t k = 0; k < bits.size() && static_cast<int>(k) < bus->get_size(); ++k)
                inst->get_inst_port_for_port((*bus)[static_cast<int>(k)])->connect(net_of(bits[k]));
        }
    }

    // A device cell no source declares: a black box of the cell's name
    // (kept as the declared ones are) with the ports the instance connects,
    // each as wide as its connection and in the device's direction; one
    // such module per set of widths.
    DDM_MODULE* device_cell(const std::string& type, const json& cell) {
        const json& connections = hdl_yosys_member(cell, "connections");
        std::string key = type;
        for (auto& [port, bits] : connections.items())
            ((((key += '|') += std::string(port)) += ':') += std::to_string(bits.size()));
        if (DDM_MODULE* made = db->find_local_module(key)) return made;
        DDM_MODULE* box = DDM_MODULE::allocate(db, key, 0, DDM_MODULE::BLACKBOX);
        box->set_entity_name(type);
        box->set_user_name(type);
        for (auto& [key_port, bits] : connections.items()) {
            std::string port(key_port);
            int dir = 0;
            (*device_cell_port)(type, port, &dir);
            auto d = dir == 1 ? DDM_PORT::OUTPUT : dir == 2 ? DDM_PORT::BIDIR : DDM_PORT::INPUT;
            add_box_port(box, port, bits.size(), d);
        }
        return box;
    }

    // A port of a black box, of one bit or a bus [width-1:0].
    static void add_box_port(DDM_MODULE* box, const std::string& port, size_t width, DDM_PORT::DIR_TYPE dir) {
        if (width == 1) {
            DDM_PORT::allocate(box, port, box->get_num_ports(), nullptr, dir);
            return;
        }
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(box, port, static_cast<int>(width) - 1, 0);
        for (size_t k = 0; k < width; ++k)
            bus->set_port(static_cast<int>(k), DDM_PORT::allocate(box, port + "[" + std::to_string(k) + "]",
                                                                  box->get_num_ports(), nullptr, dir));
    }

    // A module no source defines, with the ports its first instance
    // connects (direction as the netlist gives it, else input).
    // apart: a name of its own (the type, "~" and a number), the type as its
    // entity.
    DDM_MODULE* make_black_box(const std::string& type, const json& cell, bool apart = false) {
        std::string name = type;
        for (int k = 1; apart && db->find_local_module(name); ++k) name = type + "~" + std::to_string(k);
        DDM_MODULE* box = DDM_MODULE::allocate(db, name);
        if (apart) box->set_entity_name(type);
        gtn_set_is_blackbox(box, true);
        const json* dirs = cell.contains("port_directions") ? &cell.at("port_directions") : nullptr;
        for (auto& [key, bits] : hdl_yosys_member(cell, "connections").items()) {
            std::string port(key);
            std::string dir = dirs ? dirs->value(port, "input") : "input";
            auto d = dir == "output" ? DDM_PORT::OUTPUT : dir == "inout" ? DDM_PORT::BIDIR : DDM_PORT::INPUT;
            add_box_port(box, port, bits.size(), d);
        }
        black_boxes->push_back(box);
        return box;
    }
};

}  // namespace

namespace {

// How the loader takes yosys' netlist: as written (a netlist yosys cleaned
// up and checked itself, or one made by hand), or cleaned up and checked
// by the loader (ddm_yosys_clean.h), refusing every problem, or every
// problem but undriven bits, which the elaboration reports.
enum CLEANING { AS_WRITTEN, CLEAN_AND_CHECK, CLEAN_AND_CHECK_DRIVERS };

// The clean-up of each body (the modules named with them), null for none
// when the netlist loads as written; false with *error for the problems
// the check finds.
bool clean_up(const json* modules, const std::vector<std::pair<std::string_view, const json*>>& bodies,
              CLEANING cleaning, std::vector<std::unique_ptr<DDM_YOSYS_CLEAN>>* cleans, std::string* error) {
    cleans->clear();
    cleans->resize(bodies.size());
    if (cleaning == AS_WRITTEN) return true;
    DDM_YOSYS_KEEPS keeps(modules);
    DDM_YOSYS_CLEAN::PROBLEMS all;
    for (size_t k = 0; k < bodies.size(); ++k) {
        (*cleans)[k] = std::make_unique<DDM_YOSYS_CLEAN>(*bodies[k].second, keeps);
        DDM_YOSYS_CLEAN::PROBLEMS found = (*cleans)[k]->check(std::string(bodies[k].first));
        if (cleaning == CLEAN_AND_CHECK_DRIVERS) found.undriven.clear();
        for (auto [to, from] : {std::pair{&all.conflicts, &found.conflicts}, {&all.undriven, &found.undriven},
                                {&all.loops, &found.loops}})
            to->insert(to->end(), std::make_move_iterator(from->begin()), std::make_move_iterator(from->end()));
    }
    if (all.empty()) return true;
    const size_t n = all.conflicts.size() + all.undriven.size() + all.loops.size();
    *error = "the elaborated design has " + std::to_string(n) + (n == 1 ? " problem" : " problems") + ":\n" +
             all.text();
    return false;
}

std::unique_ptr<DDM_DB> load_db(const HDL_YOSYS_DOC& doc, const std::string& top_hint, std::string* error,
                                CLEANING cleaning = AS_WRITTEN);

// What the model's checked hierarchy refuses in the netlist
// (hdl_yosys_hierarchy_problem), as the loader's error: yosys' words and
// the instance's place; "" for none.
std::string hierarchy_error(const json& modules, bool missing_may_stay) {
    const HDL_YOSYS_HIERARCHY_PROBLEM problem = hdl_yosys_hierarchy_problem(modules, missing_may_stay);
    if (!problem.cell) return "";
    const DDM_SRC_LOCATION loc = src_of(*problem.cell);
    return "ERROR: " + problem.text + (loc.file.empty() ? "" : " (" + loc.file + ":" + std::to_string(loc.line) + ")");
}

}  // namespace

std::unique_ptr<DDM_DB> ddm_load_yosys_json_text(std::string_view json_text, const std::string& top_hint,
                                                 std::string* error) {
    auto fail = [&](const std::string& text) -> std::unique_ptr<DDM_DB> {
        if (error) *error = text;
        return nullptr;
    };
    HDL_YOSYS_DOC doc;
    if (!doc.parse(json_text) || !doc.modules()) return fail("not a yosys JSON netlist");
    return load_db(doc, top_hint, error);
}

namespace {

std::unique_ptr<DDM_DB> load_db(const HDL_YOSYS_DOC& doc, const std::string& top_hint, std::string* error,
                                CLEANING cleaning) {
    auto fail = [&](const std::string& text) -> std::unique_ptr<DDM_DB> {
        if (error) *error = text;
        return nullptr;
    };
    const json* modules = doc.modules();
    if (!modules) return fail("not a yosys netlist");
    auto db = std::make_unique<DDM_DB>(top_hint.empty() ? "design" : top_hint);
    try {
        if (cleaning != AS_WRITTEN)
            if (std::string problem = hierarchy_error(*modules, false); !problem.empty()) return fail(problem);
        std::vector<std::pair<std::string_view, const json*>> named;
        for (auto& [key, body] : modules->items())
            if (!hdl_yosys_has_attribute(body, "blackbox")) named.emplace_back(key, &body);
        std::vector<std::unique_ptr<DDM_YOSYS_CLEAN>> cleans;
        std::string why;
        if (!clean_up(modules, named, cleaning, &cleans, &why)) return fail(why);
        std::vector<std::pair<DDM_MODULE*, const json*>> bodies;
        for (auto& [key, body] : modules->items()) {
            if (hdl_yosys_has_attribute(body, "blackbox")) {
                ddm_yosys_load_blackbox(db.get(), std::string(key), body);
                continue;
            }
            std::string name(key);
            DDM_MODULE* m = DDM_MODULE::allocate(db.get(), name);
            DDM_SRC_LOCATION loc = src_of(body);
            if (!loc.file.empty()) m->set_src_location(loc);
            bodies.emplace_back(m, &body);
            if (name == top_hint || (top_hint.empty() && hdl_yosys_has_attribute(body, "top"))) db->set_top_module(m);
        }
        std::vector<MODULE_LOADER> loaders;
        loaders.reserve(bodies.size());
        for (size_t k = 0; k < bodies.size(); ++k) {
            loaders.emplace_back(bodies[k].first, *bodies[k].second, db.get(), nullptr, cleans[k].get());
            loaders.back().load_nets_and_ports();
        }
        for (auto& l : loaders) l.load_cells();
    } catch (const LOAD_ERROR& e) {
        return fail(e.text);
    } catch (const HDL_YOSYS_FORMAT_ERROR& e) {
        return fail("malformed yosys JSON netlist: " + e.text);
    }
    if (!db->get_top_module()) return fail("the netlist has no top module" + (top_hint.empty() ? "" : " " + top_hint));
    return db;
}

}  // namespace

std::unique_ptr<DDM_DB> ddm_load_yosys_json_file(const std::string& path, const std::string& top_hint,
                                                 std::string* error) {
    HDL_YOSYS_TEXT text(path);
    if (!text.ok()) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return ddm_load_yosys_json_text(text.text(), top_hint, error);
}

namespace {

// The design model's elaboration of top, with its passes, as one line of
// commands; false with *error for a top that is no plain identifier.
bool design_model_script(const std::string& top, HDL_ELAB_PASSES passes, std::string* script, std::string* error,
                         bool rams = true, const std::vector<std::pair<std::string, std::string>>& parameters = {}) {
    if (!hdl_is_plain_identifier(top)) {
        *error = "top module name \"" + top + "\" is not a plain identifier";
        return false;
    }
    HDL_ELAB_REQUEST request;
    request.top = top;
    request.model_rams = rams;
    request.parameters = parameters;
    return hdl_elab_script(request, passes, script, error);
}

// Writes the netlist to json_path; true in *shared when the run's shared
// yosys process wrote it. yosys_cleans: yosys cleans up and checks the
// netlist itself, for a reader other than the design-model loader.
bool write_json(IPC_TOOL_RUNNER& tools, const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                const std::string& json_path, std::string* error, HDL_ELAB_PASSES passes = HDL_ELAB_FOR_DESIGN_MODEL,
                bool* shared = nullptr, bool rtlil = false, bool yosys_cleans = false) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) return fail(ipc_tool_missing_text(IPC_TOOL_YOSYS));
    std::string why;
    HDL_ELAB_JOB job;
    if (!design_model_script(options.top, passes, &job.script, &why, options.rams, options.parameters))
        return fail(why);
    if (yosys_cleans) job.script += "; opt_clean; check -assert";
    if (sources.empty()) return fail("no source files given");
    // The design model's elaboration, through the front end's one script
    // and executor; sources and output file go as arguments of their own.
    // The shared yosys process runs it when it holds the hierarchy an
    // analysis of these sources made of this top, or has run nothing yet.
    HDL_ELAB_REQUEST request;
    request.top = options.top;
    request.sources = sources;
    request.parameters = options.parameters;
    request.time_limit_seconds = options.time_limit_seconds;
    job.may_share = true;
    // After the analysis the design's hierarchy is made: the loader checks
    // what the model's checked hierarchy adds to it (hierarchy_error);
    // a netlist for another reader is checked by yosys.
    job.after_analysis = yosys_cleans ? job.script : hdl_elab_model_passes(options.rams);
    job.write = rtlil ? hdl_elab_rtlil_writer : "write_json";
    // Primitives the sources instantiate are declared as black boxes, read
    // before the sources.
    if (std::string primitives = hdl_used_primitive_declarations(sources); !primitives.empty()) {
        std::string folder = std::filesystem::path(json_path).parent_path().string();
        std::string path = (folder.empty() ? std::string(".") : folder) + "/torvane_primitives.v";
        std::ofstream out(path, std::ios::binary);
        out << primitives;
        out.close();
        if (!out) return fail("cannot write the primitive declarations \"" + path + "\"");
        job.files.push_back(hdl_file_argument(path));
        job.primitives = path;
    }
    // yosys picks the frontend by file name: ".sv" files are read as
    // SystemVerilog.
    for (const auto& s : sources) job.files.push_back(hdl_file_argument(s));
    job.path = json_path;
    IPC_TOOL_RESULT run = hdl_elab_run(request, job, &tools, shared);
    if (std::string stop = run.stop_text(""); !stop.empty()) return fail(stop);
    if (!run.ok()) return fail("yosys failed:\n" + run.process.err + run.process.out);
    return true;
}

// RTLIL writes a constant of only x and z bits as all x, where the loader
// leaves a z bit unconnected: the netlist comes as RTLIL (written and read
// in about half the time) only when no source or primitive declaration may
// hold a z constant.
bool model_netlist_rtlil(const std::vector<std::string>& sources) {
    for (const std::string& s : sources) {
        HDL_YOSYS_TEXT text(s);
        if (!text.ok() || hdl_verilog_may_hold_z(text.text())) return false;
    }
    return !hdl_verilog_may_hold_z(hdl_used_primitive_declarations(sources));
}

// The netlist yosys wrote, parsed into *doc; false with *error.
bool read_netlist(const std::string& path, bool rtlil, HDL_YOSYS_DOC* doc, std::string* error) {
    HDL_YOSYS_TEXT text(path);
    if (!text.ok()) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::string why;
    if (rtlil ? hdl_yosys_read_rtlil(text.text(), doc, false, &why) : doc->parse(text.text())) return true;
    if (error) *error = "cannot read the netlist " + path + (why.empty() ? "" : ": " + why);
    return false;
}

}  // namespace

void ddm_yosys_send_ahead(const std::string& top, bool rtlil) {
    if (hdl_is_plain_identifier(top))
        hdl_yosys_session_send_ahead(hdl_elab_model_passes(true), rtlil ? hdl_elab_rtlil_writer : "write_json",
                                     rtlil ? ".il" : ".json");
}

bool ddm_yosys_write_json(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                          const std::string& json_path, std::string* error) {
    IPC_TOOL_RUNNER tools(options.time_limit_seconds);
    return write_json(tools, sources, options, json_path, error, HDL_ELAB_FOR_DESIGN_MODEL, nullptr, false, true);
}

std::unique_ptr<DDM_DB> ddm_load_verilog(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                                         std::string* error) {
    IPC_TOOL_RUNNER tools(options.time_limit_seconds);
    std::string folder = tools.scratch_folder("torvane_ddm_", error);
    if (folder.empty()) return nullptr;
    const bool rtlil = model_netlist_rtlil(sources);
    std::string json_path = folder + (rtlil ? "/netlist.il" : "/netlist.json");
    bool shared = false;
    const bool written =
        write_json(tools, sources, options, json_path, error, HDL_ELAB_FOR_DESIGN_MODEL, &shared, rtlil);
    // The shared process holds nothing a later request can use: it ends
    // while the model is built.
    if (shared) hdl_yosys_session_end_soon();
    if (!written) return nullptr;
    HDL_YOSYS_DOC doc;
    if (!read_netlist(json_path, rtlil, &doc, error)) return nullptr;
    return load_db(doc, options.top, error, CLEAN_AND_CHECK);
}

namespace {

// Loads the netlist's modules that db lacks, cleaned up and checked (the
// elaboration reports undriven bits); see ddm_load_verilog_into.
bool load_into(const HDL_YOSYS_DOC& doc, DDM_DB& db, const std::string& top, std::vector<DDM_MODULE*>* new_modules,
               std::string* error, DDM_MODULE* fill = nullptr, const DDM_YOSYS_DEVICE_CELL_PORT* device_cell_port = nullptr,
               DDM_MODULE_SOURCE_ATTRIBUTES* attributes = nullptr) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    const json* modules = doc.modules();
    if (!modules) return fail("not a yosys netlist");
    try {
        if (std::string problem = hierarchy_error(*modules, true); !problem.empty()) return fail(problem);
        // The modules that load, checked before the database takes any.
        auto loads = [&](std::string_view key, const json& body) {
            const bool filled = fill && key == top && !hdl_yosys_has_attribute(body, "blackbox");
            return filled || (!db.find_local_module(std::string(key)) && !hdl_yosys_has_attribute(body, "blackbox"));
        };
        std::vector<std::pair<std::string_view, const json*>> named;
        for (auto& [key, body] : modules->items())
            if (loads(key, body)) named.emplace_back(key, &body);
        std::vector<std::unique_ptr<DDM_YOSYS_CLEAN>> cleans;
        std::string why;
        if (!clean_up(modules, named, CLEAN_AND_CHECK_DRIVERS, &cleans, &why)) return fail(why);
        std::vector<std::pair<DDM_MODULE*, const json*>> bodies;
        for (auto& [key, body] : modules->items()) {
            std::string name(key);
            const bool filled = fill && name == top && !hdl_yosys_has_attribute(body, "blackbox");
            if (!filled && db.find_local_module(name)) continue;
            if (!filled && hdl_yosys_has_attribute(body, "blackbox")) {
                ddm_yosys_load_blackbox(&db, name, body);
                continue;
            }
            DDM_MODULE* m = filled ? fill : DDM_MODULE::allocate(&db, name);
            if (filled) gtn_set_is_blackbox(m, false);
            // The parameter values the module was elaborated with (yosys
            // derives a module of its own for each set an instance gives).
            for (auto& [pname, value] : hdl_yosys_member(body, "parameter_default_values").items()) {
                GTN_PARAMETER p = ddm_yosys_parameter(value);
                gtn_set_parameter(m, std::string(pname), p.kind, p.value);
            }
            DDM_SRC_LOCATION loc = src_of(body);
            if (!loc.file.empty()) m->set_src_location(loc);
            bodies.emplace_back(m, &body);
        }
        const bool filled_top = fill && std::any_of(bodies.begin(), bodies.end(), [&](const auto& b) { return b.first == fill; });
        if (!filled_top && !db.find_local_module(top)) return fail("the netlist has no module " + top);
        std::vector<std::vector<DDM_MODULE*>> boxes(bodies.size());
        std::unordered_set<const DDM_MODULE*> loaded;
        for (const auto& b : bodies) loaded.insert(b.first);
        std::vector<MODULE_LOADER> loaders;
        loaders.reserve(bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i) {
            loaders.emplace_back(bodies[i].first, *bodies[i].second, &db, &boxes[i], cleans[i].get(), device_cell_port);
            loaders.back().loaded = &loaded;
            loaders.back().load_nets_and_ports();
        }
        for (auto& l : loaders) l.load_cells();
        if (attributes)
            for (auto& [module, body] : bodies) {
                BASEX_ELAB_INFO_CORE info;
                hdl_collect_module_source_attributes(*body, info);
                if (info.export_assignment() || info.get_vrfx_only_asgn_list() || info.get_invalid_asgn_list())
                    attributes->emplace_back(module, std::move(info));
            }
        for (size_t i = 0; i < bodies.size(); ++i) {
            new_modules->push_back(bodies[i].first);
            new_modules->insert(new_modules->end(), boxes[i].begin(), boxes[i].end());
        }
    } catch (const LOAD_ERROR& e) {
        return fail(e.text);
    } catch (const HDL_YOSYS_FORMAT_ERROR& e) {
        return fail("malformed yosys JSON netlist: " + e.text);
    }
    return true;
}

}  // namespace

bool ddm_load_verilog_into(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options, DDM_DB& db,
                           std::vector<DDM_MODULE*>* new_modules, std::string* error, DDM_MODULE* fill,
                           DDM_MODULE_SOURCE_ATTRIBUTES* attributes) {
    IPC_TOOL_RUNNER tools(options.time_limit_seconds);
    std::string folder = tools.scratch_folder("torvane_ddm_", error);
    if (folder.empty()) return false;
    const bool rtlil = model_netlist_rtlil(sources);
    std::string json_path = folder + (rtlil ? "/netlist.il" : "/netlist.json");
    std::string checked_error;
    bool shared = false;
    const bool written =
        write_json(tools, sources, options, json_path, &checked_error, HDL_ELAB_FOR_DESIGN_MODEL, &shared, rtlil);
    // The shared process holds nothing a later request can use: it ends
    // while the model is built.
    if (shared) hdl_yosys_session_end_soon();
    if (!written) {
        // A module no source defines stops the checked hierarchy: elaborate
        // again with the hierarchy open, so that the elaboration can report
        // it (the loader lets undriven bits through for the same report;
        // conflicting drivers and logic loops still fail).
        if (checked_error.find("is not part of the design") == std::string::npos) {
            if (error) *error = checked_error;
            return false;
        }
        if (!write_json(tools, sources, options, json_path, error, HDL_ELAB_FOR_DESIGN_MODEL_OPEN, nullptr, rtlil))
            return false;
    }
    HDL_YOSYS_DOC doc;
    if (!read_netlist(json_path, rtlil, &doc, error)) return false;
    return load_into(doc, db, options.top, new_modules, error, fill, &options.device_cell_port, attributes);
}

bool ddm_load_hdl_into(const HDL_ELAB_REQUEST& request, DDM_DB& db, std::vector<DDM_MODULE*>* new_modules,
                       std::string* error, DDM_MODULE* fill, DDM_MODULE_SOURCE_ATTRIBUTES* attributes) {
    if (request.vhdl_sources.empty()) {
        DDM_YOSYS_OPTIONS options;
        options.top = request.top;
        options.time_limit_seconds = request.time_limit_seconds;
        options.rams = request.model_rams;
        options.device_cell_port = request.device_cell_port;
        options.parameters = request.parameters;
        return ddm_load_verilog_into(request.sources, options, db, new_modules, error, fill, attributes);
    }
    IPC_TOOL_RUNNER tools(request.time_limit_seconds);
    std::string folder = tools.scratch_folder("torvane_ddm_", error);
    if (folder.empty()) return false;
    const std::string json_path = folder + "/netlist.json";
    // ghdl turns the VHDL entities into Verilog, which yosys elaborates with
    // the design model's passes, the hierarchy open: the Verilog design is
    // elaborated alone first to find the VHDL entities it instantiates.
    HDL_ELAB_REQUEST open = request;
    open.passes = HDL_ELAB_FOR_DESIGN_MODEL_OPEN;
    HDL_ELAB_RESULT result;
    if (!hdl_elaborate_vhdl_write_json(open, json_path, &result, &tools)) {
        if (error) *error = result.messages_text();
        return false;
    }
    HDL_YOSYS_DOC doc;
    if (!read_netlist(json_path, false, &doc, error)) return false;
    // VHDL names are the same in any letter case: the top module is the
    // netlist's module of the top's name in any case (ghdl keeps the case
    // of the declaration).
    std::string top = request.top;
    if (const json* modules = doc.modules())
        for (auto& [key, body] : modules->items())
            if (key != top && gen_tolower(std::string(key)) == gen_tolower(request.top)) top = std::string(key);
    return load_into(doc, db, top, new_modules, error, fill, &request.device_cell_port, attributes);
}

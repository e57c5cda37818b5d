// RAM atoms of the synthesis engines seen as the family's own RAM atoms.
// The engines make one atom per memory (engines_ram.h): its geometry as
// parameters, its ports as terms. Here it becomes, for the length of one
// call, an instance of the family's LUT-RAM or block RAM primitive in a
// scratch design model: the parameters the family atom takes, the ports
// wired as the atom's terms are (one net per distinct source, constants on
// the power and ground nets). That instance goes through the RAM
// processing and legality of this library; a legal atom gets the
// instance's parameters, an illegal one nothing.
//
// A LUT-RAM atom of the family holds one data bit: the engines' atom is
// WIDTH of them side by side, which differ only in their bit number, so
// bit 0 stands for all of them. A block RAM is the family's block in the
// atom's MODE, its INIT the block's contents.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "dev/dev.h"
#include "engines/engines_ram.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "ramcell_dispatch.h"
#include "nlutil_atom_param.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"
#include "wys/wys.h"
#include "wys/wys_params.h"
#include "wys/wys_ram_params.h"

namespace {

// One port of a family primitive: name, input or output, bus width (at
// least; address buses grow to the atom's) and port type.
struct PORT {
    const char* name;
    bool output;
    int width;
    int type;
};

const std::vector<PORT> k_lutram_ports = {
    {"datain", false, 1, 83}, {"addra", false, 6, 109}, {"addrb", false, 6, 110}, {"byteena", false, 2, 173},
    {"clk0", false, 1, 35},   {"ena", false, 1, 8},     {"clk1", false, 1, 36},   {"clr", false, 1, 6},
    {"dataout", true, 1, 41}};

const std::vector<PORT> k_tessin_block_ports = {
    {"portadatain", false, 40, 83},     {"portaaddr", false, 14, 109},     {"portawe", false, 1, 90},
    {"portare", false, 1, 91},          {"portabyteenamask", false, 5, 173}, {"portbdatain", false, 40, 95},
    {"portbaddr", false, 14, 110},      {"portbwe", false, 1, 102},        {"portbre", false, 1, 103},
    {"portbbyteenamask", false, 3, 174}, {"portbaddrstall", false, 1, 106}, {"clk0", false, 1, 35},
    {"clk1", false, 1, 36},             {"ena0", false, 1, 41},            {"ena1", false, 1, 42},
    {"aclr0", false, 1, 39},            {"aclr1", false, 1, 40},           {"sclr0", false, 1, 30},
    {"sclr1", false, 1, 31},            {"ena2", false, 1, 43},            {"ena3", false, 1, 44},
    {"portadataout", true, 40, 41},     {"portbdataout", true, 40, 42},    {"eccstatus", true, 3, 517}};

const std::vector<PORT> k_ombrel_block_ports = {
    {"portadatain", false, 40, 83},      {"portaaddr", false, 12, 109},      {"portaaddr2", false, 12, 3661},
    {"portawe", false, 1, 90},           {"portare", false, 1, 91},          {"portabyteenamask", false, 5, 173},
    {"eccencbypass", false, 1, 3658},    {"eccencparity", false, 8, 3659},   {"portaaddrstall", false, 1, 94},
    {"portaaddrstall2", false, 1, 3663}, {"portbdatain", false, 40, 95},     {"portbaddr", false, 12, 110},
    {"portbaddr2", false, 12, 3660},     {"portbwe", false, 1, 102},         {"portbre", false, 1, 103},
    {"portbbyteenamask", false, 3, 174}, {"portbaddrstall", false, 1, 106},  {"portbaddrstall2", false, 1, 3662},
    {"clk0", false, 1, 35},              {"clk1", false, 1, 36},             {"aclr", false, 1, 6},
    {"sclr", false, 1, 30},              {"ena0", false, 1, 41},             {"ena1", false, 1, 42},
    {"portadataout", true, 40, 41},      {"portbdataout", true, 40, 42},     {"eccstatus", true, 3, 517}};

const std::vector<PORT> k_dravik_block_ports = {
    {"portadatain", false, 40, 83},     {"portaaddr", false, 14, 109},     {"portawe", false, 1, 90},
    {"portare", false, 1, 91},          {"portabyteenamask", false, 5, 173}, {"portbdatain", false, 40, 95},
    {"portbaddr", false, 14, 110},      {"portbwe", false, 1, 102},        {"portbre", false, 1, 103},
    {"portbbyteenamask", false, 3, 174}, {"portaaddrstall", false, 1, 94}, {"portbaddrstall", false, 1, 106},
    {"clk0", false, 1, 35},             {"clk1", false, 1, 36},            {"ena0", false, 1, 41},
    {"ena1", false, 1, 42},             {"ena2", false, 1, 43},            {"ena3", false, 1, 44},
    {"aclr0", false, 1, 39},            {"aclr1", false, 1, 40},           {"sclr", false, 1, 30},
    {"portadataout", true, 40, 41},     {"portbdataout", true, 40, 42},    {"eccstatus", true, 3, 517}};

// A family's RAM primitives.
struct FAMILY_RAMS {
    std::string_view name;
    DEV_FAMILY_ENUM family;
    CDB_WYSIWYG_TYPE lutram;
    CDB_WYSIWYG_TYPE block;
    const std::vector<PORT>* block_ports;
};

const FAMILY_RAMS k_families[] = {
    {"fenwyr", DEV_FAMILY_FENWYR, RAMCELL_FENWYR_LUTRAM, RAMCELL_FENWYR_B20K, &k_ombrel_block_ports},
    {"ombrel", DEV_FAMILY_OMBREL, RAMCELL_OMBREL_LUTRAM, RAMCELL_OMBREL_B20K, &k_ombrel_block_ports},
    {"dravik", DEV_FAMILY_DRAVIK, RAMCELL_DRAVIK_LUTRAM, RAMCELL_DRAVIK_B20K, &k_dravik_block_ports},
    {"tessin", DEV_FAMILY_TESSIN, RAMCELL_TESSIN_LUTRAM, RAMCELL_TESSIN_B20K, &k_tessin_block_ports},
};

const FAMILY_RAMS* family_rams(const std::string& family) {
    std::string f = gen_tolower(family);
    for (const FAMILY_RAMS& r : k_families)
        if (r.name == f) return &r;
    return nullptr;
}

// What the instance is made from.
struct RAM_SHAPE {
    CDB_WYSIWYG_TYPE type;
    bool block;
    std::string cell_name;
    const std::vector<PORT>* ports;
};

// The block parameters that take one word of a fixed vocabulary (modes,
// clocks, clears, enables, switches), and that vocabulary: the Dravik block
// RAM checks their values against it.
constexpr std::string_view k_block_mode_params[] = {
    "operation_mode", "ram_block_type", "enable_ecc", "mixed_port_feed_through_mode", "port_a_data_out_clock",
    "port_a_data_out_clear", "port_a_address_clear", "port_a_read_during_write_mode", "port_b_data_in_clock",
    "port_b_address_clock", "port_b_write_enable_clock", "port_b_read_enable_clock", "port_b_byte_enable_clock",
    "port_b_data_out_clock", "port_b_data_out_clear", "port_b_address_clear", "port_b_read_during_write_mode",
    "clk0_input_clock_enable", "clk0_core_clock_enable", "clk0_output_clock_enable", "clk1_input_clock_enable",
    "clk1_core_clock_enable", "clk1_output_clock_enable", "ecc_pipeline_stage_enabled", "bist_ena"};

const std::vector<std::string>& block_mode_values() {
    static const std::vector<std::string> values = {
        "none", "clock0", "clock1", "clear0", "clear1", "true", "false", "ena0", "ena1", "ena2", "ena3",
        "single_port", "dual_port", "bidir_dual_port", "rom", "quad_port", "b20k", "auto", "old_data", "dont_care",
        "new_data_with_nbe_read", "new_data_no_nbe_read", "new_a_old_b", "constrained_dont_care"};
    return values;
}

void register_block_params(CDB_WYSIWYG_TYPE type) {
    wys_register_b20k_params(type);
    const std::vector<WYS_PARAM_DEF> defs = WYS_INFO::get_param_defs(type);
    for (WYS_PARAM_DEF d : defs) {
        if (d.data_type != WYS_PARAM_DATA_STRING || !d.valid_values.empty()) continue;
        for (std::string_view name : k_block_mode_params) {
            if (d.name != name) continue;
            d.valid_values = block_mode_values();
            WYS_INFO::register_param(type, d);
        }
    }
}

// Atom types of the primitives registered here: this base plus the
// WYSIWYG type.
constexpr int k_atom_type_base = 2000;

// The primitive, registered once per process (and again after the
// registry was reset).
void register_primitive(const RAM_SHAPE& s) {
    if (WYS_INFO::find(s.type)) return;
    WYS_PRIMITIVE prim;
    prim.name = s.cell_name;
    prim.wysiwyg_type = s.type;
    // An atom type of its own: port names are looked up by atom type.
    prim.atom_type = k_atom_type_base + s.type;
    for (const PORT& p : *s.ports)
        if (!p.output) prim.input_port_names[p.type] = p.name;
    WYS_INFO::register_primitive(prim);
    for (const PORT& p : *s.ports)
        if (p.output) WYS_INFO::register_output_port_name(s.type, p.type, p.name);
    if (s.block)
        register_block_params(s.type);
    else
        wys_register_lutram_params(s.type);
}

// The engines' atom as read from its parameters and terms.
struct ENGINE_ATOM {
    int width = 0;
    long long depth = 0;
    long long first = 0;
    bool sync_read = false;
    std::string mode;  // the engines' MODE
    std::string init;  // the engines' INIT, hex; empty when unknown
    std::map<std::pair<uint16_t, uint16_t>, const CDB_ATOM_ITERM*> terms;  // by (port type, index)
    int write_address_bits = 0;
    int read_address_bits = 0;
    int write2_address_bits = 0;
    int read2_address_bits = 0;

    const CDB_ATOM_ITERM* term(uint16_t port, int index = 0) const {
        auto it = terms.find({port, static_cast<uint16_t>(index)});
        return it == terms.end() ? nullptr : it->second;
    }
};

std::optional<long long> number(const CDB_ATOM_NODE& atom, const char* name) {
    std::optional<std::string> text = cdb_atom_parameter(atom, name);
    if (!text || text->empty()) return std::nullopt;
    try {
        size_t used = 0;
        long long v = std::stoll(*text, &used);
        if (used != text->size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ENGINE_ATOM> read_atom(const CDB_ATOM_NODE& atom) {
    ENGINE_ATOM a;
    std::optional<long long> width = number(atom, "WIDTH"), depth = number(atom, "DEPTH"),
                             first = number(atom, "FIRST_ADDRESS");
    if (!width || !depth || !first || *width < 1 || *width > 4096 || *depth < 1 || *first < 0) return std::nullopt;
    a.width = static_cast<int>(*width);
    a.depth = *depth;
    a.first = *first;
    a.sync_read = cdb_atom_parameter(atom, "READ").value_or("") == "sync";
    a.mode = cdb_atom_parameter(atom, "MODE").value_or(ENGINES_RAM_MODE_SIMPLE_DUAL_PORT);
    a.init = cdb_atom_parameter(atom, "INIT").value_or("");
    for (const auto& t : atom.iterms()) {
        a.terms[{t->get_port_type(), t->get_port_index()}] = t;
        if (t->get_port_type() == ENGINES_RAM_PORT_WADDR)
            a.write_address_bits = std::max(a.write_address_bits, t->get_port_index() + 1);
        if (t->get_port_type() == ENGINES_RAM_PORT_RADDR)
            a.read_address_bits = std::max(a.read_address_bits, t->get_port_index() + 1);
        if (t->get_port_type() == ENGINES_RAM_PORT_WADDR2)
            a.write2_address_bits = std::max(a.write2_address_bits, t->get_port_index() + 1);
        if (t->get_port_type() == ENGINES_RAM_PORT_RADDR2)
            a.read2_address_bits = std::max(a.read2_address_bits, t->get_port_index() + 1);
    }
    return a;
}

// The scratch design model of one atom: a top holding a module that holds
// the instance of the primitive.
class SCRATCH {
public:
    SCRATCH(const RAM_SHAPE& shape, const ENGINE_ATOM& atom, const std::string& name) {
        m_db = std::make_unique<DDM_DB>("ramcell_engine_atom");
        DDM_MODULE* top = DDM_MODULE::allocate(m_db.get(), "top");
        m_db->set_top_module(top);
        m_cell = DDM_MODULE::allocate(m_db.get(), shape.cell_name, 0, DDM_MODULE::ATOM);
        m_cell->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
        // No parameter is declared: one the instance does not set is
        // absent to the checks, and reads its default in processing.
        for (const PORT& p : *shape.ports) add_port(p, atom);
        m_parent = DDM_MODULE::allocate(m_db.get(), "holder");
        DDM_INSTANCE::allocate(top, m_parent, "h");
        m_inst = DDM_INSTANCE::allocate(m_parent, m_cell, name.empty() ? "ram" : name);
    }

    DDM_INSTANCE* inst() const { return m_inst; }

    // Member k of a port (bus or single bit).
    DDM_INST_PORT* port(const char* name, int k = 0) const {
        if (m_cell->find_port_bus(name)) return m_inst->find_inst_port(std::string(name) + "[" + std::to_string(k) + "]");
        return k == 0 ? m_inst->find_inst_port(name) : nullptr;
    }

    // Connects a port bit as the engines' term is: its source's net.
    void wire(const char* name, int k, const CDB_ATOM_ITERM* term) {
        DDM_INST_PORT* ip = port(name, k);
        if (!ip || !term) return;
        ip->connect(net_of(term));
    }
    void tie(const char* name, int k, bool value) {
        if (DDM_INST_PORT* ip = port(name, k)) ip->connect(nlutil_get_or_create_constant_net(m_parent, value));
    }

    // The same source (and sense) reads the same net.
    bool same_source(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) const {
        return a && b && a->get_source() == b->get_source() && a->is_inverted() == b->is_inverted();
    }

private:
    void add_port(const PORT& p, const ENGINE_ATOM& atom) {
        auto dir = p.output ? DDM_PORT::OUTPUT : DDM_PORT::INPUT;
        int width = p.width;
        if (p.type == 109) width = std::max({width, atom.write_address_bits, atom.read_address_bits});
        if (p.type == 110) width = std::max({width, atom.read_address_bits, atom.write2_address_bits, atom.read2_address_bits});
        if (p.type == 83 && width > 1) width = std::max(width, atom.width);
        if (width <= 1) {
            DDM_PORT::allocate(m_cell, p.name, m_cell->get_num_ports(), nullptr, dir);
            return;
        }
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(m_cell, p.name, width - 1, 0);
        for (int k = 0; k < width; ++k)
            bus->set_port(k, DDM_PORT::allocate(m_cell, std::string(p.name) + "[" + std::to_string(k) + "]",
                                                m_cell->get_num_ports(), nullptr, dir));
    }

    DDM_NET* net_of(const CDB_ATOM_ITERM* term) { return nlutil_get_atom_source_net(m_parent, m_nets, term); }

    std::unique_ptr<DDM_DB> m_db;
    DDM_MODULE* m_cell = nullptr;
    DDM_MODULE* m_parent = nullptr;
    DDM_INSTANCE* m_inst = nullptr;
    NLUTIL_ATOM_SOURCE_NETS m_nets;
};

void set_int(DDM_INSTANCE* inst, const char* name, long long v) { inst->set_param(name, static_cast<int>(v)); }
void set_text(DDM_INSTANCE* inst, const char* name, const std::string& v) { inst->set_param(name, v); }

// A parameter of the primitive the atom already carries (from an earlier
// run) goes back onto the instance, a number as a number.
void seed_from_atom(DDM_INSTANCE* inst, CDB_WYSIWYG_TYPE type, const CDB_ATOM_NODE& atom) {
    for (const auto& [name_view, value_view] : atom.parameters()) {
        const std::string name(name_view), value(value_view);
        WYS_PARAM_TYPE id = WYS_INFO::get_param_type_for_string(type, name);
        if (id == WYS_PARAM_UNDEFINED) continue;
        if (WYS_INFO::get_param_data_type(type, id) != WYS_PARAM_DATA_INT) {
            inst->set_param(name, value);
            continue;
        }
        try {
            inst->set_param(name, std::stoi(value));
        } catch (...) {
            inst->set_param(name, value);
        }
    }
}

// A read enable as the atom's term, or always on when the atom has none.
void wire_or_tie(SCRATCH& s, const char* port, const CDB_ATOM_ITERM* term) {
    if (term)
        s.wire(port, 0, term);
    else
        s.tie(port, 0, true);
}

// One bit of the engines' LUT-RAM: bit 0 of the data, the whole address.
void shape_lutram(SCRATCH& s, const ENGINE_ATOM& a, const std::string& name) {
    DDM_INSTANCE* inst = s.inst();
    const long long last = a.first + a.depth - 1;
    set_text(inst, WYS_DV_EC_LOGICAL_RAM_NAME, name);
    set_int(inst, WYS_DV_EC_LOGICAL_RAM_DEPTH, last + 1);
    set_int(inst, WYS_DV_EC_LOGICAL_RAM_WIDTH, a.width);
    set_int(inst, WYS_DV_EC_FIRST_ADDRESS, a.first);
    set_int(inst, WYS_DV_EC_LAST_ADDRESS, last);
    // A ROM has no write address: its read address is the one it has.
    set_int(inst, WYS_DV_EC_ADDRESS_WIDTH, a.write_address_bits ? a.write_address_bits : a.read_address_bits);
    set_int(inst, "data_width", 1);
    set_int(inst, "first_bit_number", 0);
    set_int(inst, WYS_LUTRAM_DATA_WIDTH, 1);
    set_int(inst, WYS_LUTRAM_FIRST_BIT_NUMBER, 0);
    set_text(inst, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, a.sync_read ? WYS_DV_CLOCK1 : WYS_DV_NONE);
    set_text(inst, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, WYS_DV_NONE);

    s.wire("datain", 0, a.term(ENGINES_RAM_PORT_WDATA, 0));
    s.wire("ena", 0, a.term(ENGINES_RAM_PORT_WE, 0));
    s.wire("clk0", 0, a.term(ENGINES_RAM_PORT_WCLK));
    for (int k = 0; k < a.write_address_bits; ++k) s.wire("addra", k, a.term(ENGINES_RAM_PORT_WADDR, k));
    for (int k = 0; k < a.read_address_bits; ++k) s.wire("addrb", k, a.term(ENGINES_RAM_PORT_RADDR, k));
    if (a.sync_read) s.wire("clk1", 0, a.term(ENGINES_RAM_PORT_RCLK));
}

// The engines' INIT as the block's contents word: WIDTH x DEPTH bits,
// word 0 in the low bits, in binary; unknown digits read 0. Empty when
// nothing is known of the contents.
std::string mem_init_bits(const ENGINE_ATOM& a) {
    if (a.init.empty()) return "";
    std::string bits;
    for (char c : a.init) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
        for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
    }
    const size_t size = static_cast<size_t>(a.width * a.depth);
    if (bits.size() > size) bits.erase(0, bits.size() - size);
    if (bits.size() < size) bits.insert(0, size - bits.size(), '0');
    return std::to_string(size) + "'b" + bits;
}

// The engines' block RAM as the family's block in the atom's MODE: "rom"
// reads through port A alone (its contents required), "bidir_dual_port"
// writes and reads through both ports, and a simple dual-port block writes
// through port A and reads through port B. Port A runs on clock 0; port B
// on clock 0 too when its clock is port A's signal, else on clock 1.
void shape_block(SCRATCH& s, const ENGINE_ATOM& a, const std::string& name) {
    DDM_INSTANCE* inst = s.inst();
    const long long last = a.first + a.depth - 1;
    const bool rom = a.mode == ENGINES_RAM_MODE_ROM;
    const bool bidir = a.mode == ENGINES_RAM_MODE_BIDIR_DUAL_PORT;
    const CDB_ATOM_ITERM* aclk = a.term(rom ? ENGINES_RAM_PORT_RCLK : ENGINES_RAM_PORT_WCLK);
    const CDB_ATOM_ITERM* bclk =
        bidir ? a.term(ENGINES_RAM_PORT_WCLK2) ? a.term(ENGINES_RAM_PORT_WCLK2) : a.term(ENGINES_RAM_PORT_RCLK2)
              : a.term(ENGINES_RAM_PORT_RCLK);
    const bool one_clock = s.same_source(aclk, bclk);
    const char* b_clock = one_clock ? WYS_DV_CLOCK0 : WYS_DV_CLOCK1;
    set_text(inst, WYS_DV_OPERATION_MODE, rom ? WYS_DV_EC_MODE_VALUE_ROM : bidir ? "bidir_dual_port" : WYS_DV_EC_MODE_VALUE_DUAL_PORT);
    set_text(inst, WYS_DV_EC_LOGICAL_RAM_NAME, name);
    if (std::string bits = mem_init_bits(a); !bits.empty() || rom)
        set_text(inst, (std::string(WYS_DV_EC_MEM_INIT) + "0").c_str(),
                 bits.empty() ? std::to_string(a.width * a.depth) + "'b0" : bits);
    struct PORT_PARAMS {
        const char *depth, *width, *first, *last, *data_width, *first_bit, *address_width;
        int address_bits;
    };
    const int a_address_bits = rom ? a.read_address_bits : a.write_address_bits;
    const int b_address_bits = bidir ? std::max(a.write2_address_bits, a.read2_address_bits) : a.read_address_bits;
    const PORT_PARAMS sides[] = {
        {WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_A_FIRST_ADDRESS,
         WYS_KEB_EC_PORT_A_LAST_ADDRESS, WYS_KEB_EC_PORT_A_DATA_WIDTH, WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER,
         WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, a_address_bits},
        {WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_B_FIRST_ADDRESS,
         WYS_KEB_EC_PORT_B_LAST_ADDRESS, WYS_KEB_EC_PORT_B_DATA_WIDTH, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER,
         WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, b_address_bits},
    };
    for (const PORT_PARAMS& p : sides) {
        if (rom && &p != &sides[0]) break;
        set_int(inst, p.depth, last + 1);
        set_int(inst, p.width, a.width);
        set_int(inst, p.first, a.first);
        set_int(inst, p.last, last);
        set_int(inst, p.data_width, a.width);
        set_int(inst, p.first_bit, 0);
        set_int(inst, p.address_width, p.address_bits);
    }
    s.wire("clk0", 0, aclk);
    if (rom) {
        for (int k = 0; k < a.read_address_bits; ++k) s.wire("portaaddr", k, a.term(ENGINES_RAM_PORT_RADDR, k));
        wire_or_tie(s, "portare", a.term(ENGINES_RAM_PORT_RE));
        return;
    }
    set_text(inst, WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, b_clock);
    set_text(inst, WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, b_clock);
    if (!one_clock) s.wire("clk1", 0, bclk);
    for (int k = 0; k < a.width; ++k) s.wire("portadatain", k, a.term(ENGINES_RAM_PORT_WDATA, k));
    for (int k = 0; k < a.write_address_bits; ++k) s.wire("portaaddr", k, a.term(ENGINES_RAM_PORT_WADDR, k));
    s.wire("portawe", 0, a.term(ENGINES_RAM_PORT_WE, 0));
    if (!bidir) {
        for (int k = 0; k < a.read_address_bits; ++k) s.wire("portbaddr", k, a.term(ENGINES_RAM_PORT_RADDR, k));
        wire_or_tie(s, "portbre", a.term(ENGINES_RAM_PORT_RE));
        return;
    }
    wire_or_tie(s, "portare", a.term(ENGINES_RAM_PORT_RE));
    set_text(inst, WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, b_clock);
    set_text(inst, WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, b_clock);
    const bool b_writes = a.term(ENGINES_RAM_PORT_WCLK2) != nullptr;
    for (int k = 0; b_writes && k < a.width; ++k) s.wire("portbdatain", k, a.term(ENGINES_RAM_PORT_WDATA2, k));
    const uint16_t b_address = b_writes ? ENGINES_RAM_PORT_WADDR2 : ENGINES_RAM_PORT_RADDR2;
    for (int k = 0; k < b_address_bits; ++k) s.wire("portbaddr", k, a.term(b_address, k));
    if (b_writes) s.wire("portbwe", 0, a.term(ENGINES_RAM_PORT_WE2, 0));
    wire_or_tie(s, "portbre", a.term(ENGINES_RAM_PORT_RE2));
}

// The first error posted since `before` errors were counted, for the
// refusal's text.
std::string first_new_error(int before) {
    MSG_REPORT* report = msg_get_default_report();
    int seen = 0;
    for (const MSG_RECORD& r : report->records()) {
        if (r.type != MSG_POST_TYPE_ERROR) continue;
        if (seen++ >= before) return r.text;
    }
    return "its parameters break the family's RAM rules";
}

std::string atom_name(const CDB_ATOM_NODE& atom) {
    HDB_INSTANCE_NAME* iname = atom.get_instance_name();
    return iname ? iname->get_short_hpath() : std::string();
}

std::mutex& bridge_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

bool ramcell_process_engine_ram_atom(CDB_ATOM_NODE& atom, const std::string& family, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const FAMILY_RAMS* rams = family_rams(family);
    const bool block = atom.get_atom_type() == ENGINES_ATOM_RAM_BLOCK;
    if (!rams || (!block && atom.get_atom_type() != ENGINES_ATOM_RAM_LUTRAM)) return true;  // nothing to model
    std::optional<ENGINE_ATOM> a = read_atom(atom);
    if (!a) return refuse("its WIDTH, DEPTH or FIRST_ADDRESS cannot be read");

    std::lock_guard<std::mutex> lock(bridge_mutex());
    const std::string kind = block ? "b20k" : "lutram";
    RAM_SHAPE shape{block ? rams->block : rams->lutram, block, "tv_" + std::string(rams->name) + "_" + kind,
                    block ? rams->block_ports : &k_lutram_ports};
    register_primitive(shape);
    const std::string name = atom_name(atom);
    SCRATCH scratch(shape, *a, name);
    DDM_INSTANCE* inst = scratch.inst();
    seed_from_atom(inst, shape.type, atom);
    if (block)
        shape_block(scratch, *a, name.empty() ? "ram" : name);
    else
        shape_lutram(scratch, *a, name.empty() ? "ram" : name);

    const int errors_before = msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR);
    if (!ramcell_check_and_process_atom_params_in_family(inst, rams->family))
        return refuse(first_new_error(errors_before));
    for (const DDM_PARAM_HANDLE& h : inst->get_user_param_handles())
        cdb_atom_set_parameter(atom, h.get_name(), h.get_as_string().value_or(""));
    return true;
}

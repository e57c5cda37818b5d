// RAM atoms: which memories fit the family's RAM blocks, the atoms made
// from them, and their simulation models.
#include "engines/engines_ram.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb_asgn.h"

using engines::SIG;

namespace {

using RAM = CDB_SGATE_RAM_BASE;

// What a family's RAM atoms hold, as the family's RAM legality accepts
// them. A memory of up to lutram_depth words whose address lines are just
// enough for its words is a LUT-RAM (read clocked or not); a larger one
// with a clocked read is a block RAM when its address, width and bit count
// fit the block. Anything else becomes registers and logic, never an atom
// the family refuses.
struct RAM_GEOMETRY {
    std::string_view family;
    int lutram_depth;
    int block_address_bits;
    long long block_bits;
    int block_width;
};

constexpr RAM_GEOMETRY GEOMETRIES[] = {
    {"fenwyr", 32, 14, 20480, 40},
    {"ombrel", 32, 14, 20480, 40},
    {"dravik", 32, 11, 20480, 40},
    {"tessin", 16, 13, 10240, 40},
};

// A LUT-RAM's address lines span its words exactly: no more lines than
// the last word offset needs (at least one).
bool fits_lutram(const RAM_GEOMETRY& g, const RAM& r, long long depth) {
    if (depth > g.lutram_depth || r.is_bidir_dual_port()) return false;
    int needed = 1;
    while ((1LL << needed) < depth) ++needed;
    return r.get_width(RAM::ADDR_WIDTH_A) <= needed && r.get_width(RAM::ADDR_WIDTH_B) <= needed;
}

const RAM_GEOMETRY* geometry_of(const std::string& family) {
    const std::string f = gen_tolower(family);
    for (const RAM_GEOMETRY& g : GEOMETRIES)
        if (g.family == f) return &g;
    return nullptr;
}

// The forms the atoms take: ports of the memory's width, no initial
// contents file.
bool has_atom_form(const RAM& r) {
    return r.get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM && r.get_mif_file().empty() &&
           r.get_width(RAM::LAST_ADDRESS) >= r.get_width(RAM::FIRST_ADDRESS) && r.get_width(RAM::DATA_WIDTH_A) > 0 &&
           r.get_width(RAM::DATA_WIDTH_A) == r.get_width(RAM::DATA_WIDTH_B) &&
           r.get_width(RAM::ADDR_WIDTH_A) <= 30 && r.get_width(RAM::ADDR_WIDTH_B) <= 30;
}

const char* mode_of(const RAM& r) {
    if (r.is_rom()) return ENGINES_RAM_MODE_ROM;
    return r.is_bidir_dual_port() ? ENGINES_RAM_MODE_BIDIR_DUAL_PORT : ENGINES_RAM_MODE_SIMPLE_DUAL_PORT;
}

// The node ports whose read data the atom's ports give, in atom port
// order: port B alone, or both ports of a bidirectional dual-port RAM.
std::vector<CDB_RAM_PORT_ENUM> read_ports(const RAM& r) {
    if (r.is_bidir_dual_port()) return {CDB_RAM_PORT_A, CDB_RAM_PORT_B};
    return {CDB_RAM_PORT_B};
}

bool is_read(const RAM& r, CDB_RAM_PORT_ENUM port) {
    for (int k = 0; k < r.get_width(RAM::DATA_WIDTH_A); ++k)
        if (const CDB_SGATE_OTERM* out = r.get_oterm_by_type(port, static_cast<uint16_t>(k)); out && !out->fanouts().empty())
            return true;
    return false;
}

// The registers a port read without a clock feeds when a block RAM can
// read through them: each read data bit goes to the data input of one
// register and nowhere else, and the registers share clock and enable,
// have no asynchronous clear or preset, and power up unknown. regs[k] is
// null for a bit nothing reads.
struct READ_REGISTERS {
    std::vector<const CDB_SGATE_NODE*> regs;
    SIG clk, ena;
};

std::optional<READ_REGISTERS> read_registers(const RAM& r, CDB_RAM_PORT_ENUM port) {
    READ_REGISTERS rr;
    bool first = true;
    for (int k = 0; k < r.get_width(RAM::DATA_WIDTH_A); ++k) {
        const CDB_SGATE_OTERM* out = r.get_oterm_by_type(port, static_cast<uint16_t>(k));
        std::vector<CDB_SGATE_ITERM*> fanouts = out ? out->fanouts() : std::vector<CDB_SGATE_ITERM*>{};
        if (fanouts.empty()) {
            rr.regs.push_back(nullptr);
            continue;
        }
        const CDB_SGATE_NODE* ff = fanouts[0]->get_owner();
        if (fanouts.size() != 1 || ff->get_sgate_type() != CDB_SGATE_DFF_ENUM || fanouts[0] != ff->get_iterm(0))
            return std::nullopt;
        const auto* dff = static_cast<const CDB_SGATE_DFF*>(ff);
        SIG d = engines::read(ff->get_iterm(0)), clk = engines::read(ff->get_iterm(1)), ena = engines::read(ff->get_iterm(2));
        if (d.inv || dff->is_preserved() || !dff->is_power_up_dc() || !engines::read(ff->get_iterm(3)).is(true) ||
            !engines::read(ff->get_iterm(4)).is(true))
            return std::nullopt;
        if (!first && !(clk == rr.clk && ena == rr.ena)) return std::nullopt;
        rr.clk = clk, rr.ena = ena, first = false;
        rr.regs.push_back(ff);
    }
    if (first) return std::nullopt;
    return rr;
}

// A block RAM reads every port at a clock: its own, or that of the
// registers alone taking the read data; a port of a bidirectional
// dual-port RAM may go unread.
bool reads_at_a_clock(const RAM& r) {
    for (CDB_RAM_PORT_ENUM port : read_ports(r)) {
        bool unread = r.is_bidir_dual_port() && !is_read(r, port);
        if (!r.read_is_clocked(port) && !unread && !read_registers(r, port)) return false;
    }
    return true;
}

SIG input_sig(const RAM& r, CDB_RAM_PORT_ENUM port, RAM::ROLE role, int index) {
    const CDB_SGATE_ITERM* t = r.get_iterm_by_type(port, role, static_cast<uint16_t>(index));
    return t ? engines::read(t) : SIG::constant(false);
}

// The contents in hex, word 0 in the low bits; a digit of unknown bits
// only is "x", and an unknown bit beside known ones reads 0.
std::string init_hex(const std::string& bits) {
    if (bits.find_first_of("01") == std::string::npos) return "";
    std::string padded = std::string((4 - bits.size() % 4) % 4, '0') + bits;
    std::string hex;
    for (size_t i = 0; i < padded.size(); i += 4) {
        std::string_view nibble(padded.data() + i, 4);
        if (nibble.find_first_of("01") == std::string_view::npos) {
            hex += 'x';
            continue;
        }
        int v = 0;
        for (char c : nibble) v = v * 2 + (c == '1');
        hex += "0123456789abcdef"[v];
    }
    return hex;
}

// The address lines a ROM reads inverted, as a mask, when its words span
// every address from 0 so that inverting a line only moves the words
// (VHDL's ROMs come that way, read at the highest address less the index):
// the atom then holds its words at the inverted addresses and reads the
// lines as they are, with no inverter in front of it.
unsigned inverted_rom_lines(const RAM& r) {
    const int abits = r.get_width(RAM::ADDR_WIDTH_B);
    const long long depth = static_cast<long long>(r.get_width(RAM::LAST_ADDRESS)) - r.get_width(RAM::FIRST_ADDRESS) + 1;
    if (!r.is_rom() || r.get_width(RAM::FIRST_ADDRESS) != 0 || abits > 20 || depth != (1LL << abits)) return 0;
    unsigned mask = 0;
    for (int k = 0; k < abits; ++k)
        if (SIG a = input_sig(r, CDB_RAM_PORT_B, RAM::ROLE_ADDR, k); !a.is_const() && a.inv) mask |= 1u << k;
    return mask;
}

// The contents with the word at address a moved to a ^ flip.
std::string moved_words(const std::string& bits, int width, unsigned flip) {
    const size_t w = static_cast<size_t>(width);
    if (!flip || bits.empty() || bits.size() % w) return bits;
    std::string moved(bits.size(), 'x');
    const size_t words = bits.size() / w;
    for (size_t a = 0; a < words; ++a) {
        size_t to = a ^ flip;
        if (to >= words) return bits;
        moved.replace(bits.size() - (to + 1) * w, w, bits, bits.size() - (a + 1) * w, w);
    }
    return moved;
}

// Adds one atom port's inputs and outputs; types of the first port, moved
// by ENGINES_RAM_SECOND_PORT for the second.
class ATOM_PORTS {
public:
    ATOM_PORTS(CDB_ATOM_NODE* a, const RAM& r, std::vector<ENGINES_RAM_SINK>* sinks,
               std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* sources,
               std::vector<const CDB_SGATE_NODE*>* absorbed)
        : m_a(a), m_r(r), m_sinks(sinks), m_sources(sources), m_absorbed(absorbed), m_flip(inverted_rom_lines(r)) {}

    // The contents as the atom holds them.
    std::string contents() const { return moved_words(m_r.get_init(), width(), m_flip); }

    // The writes of the node's port through atom port `second`.
    void add_write(CDB_RAM_PORT_ENUM port, uint16_t second) {
        SIG we = input_sig(m_r, port, RAM::ROLE_WE, 0);
        for (int k = 0; k < width(); ++k) {
            add(ENGINES_RAM_PORT_WDATA + second, k, input_sig(m_r, port, RAM::ROLE_DATA_IN, k), false);
            const CDB_SGATE_ITERM* be = m_r.get_iterm_by_type(port, RAM::ROLE_BYTE_ENA, static_cast<uint16_t>(k));
            if (!be) add(ENGINES_RAM_PORT_WE + second, k, we, false);
            else if (we.is(true)) add(ENGINES_RAM_PORT_WE + second, k, engines::read(be), false);
            else add(ENGINES_RAM_PORT_WE + second, k, SIG::constant(true), false, {we, engines::read(be)});
        }
        for (int k = 0; k < m_r.get_width(RAM::ADDR_WIDTH_A); ++k)
            add(ENGINES_RAM_PORT_WADDR + second, k, input_sig(m_r, port, RAM::ROLE_ADDR, k), false);
        add(ENGINES_RAM_PORT_WCLK + second, 0, input_sig(m_r, port, RAM::ROLE_CLK, 0), true);
    }

    // The read of the node's port through atom port `second`; true when it
    // is clocked.
    bool add_read(CDB_RAM_PORT_ENUM port, uint16_t second, bool block) {
        std::optional<READ_REGISTERS> through;
        if (block && !m_r.read_is_clocked(port)) through = read_registers(m_r, port);
        bool clocked = m_r.read_is_clocked(port) || through;
        int abits = m_r.get_width(port == CDB_RAM_PORT_A ? RAM::ADDR_WIDTH_A : RAM::ADDR_WIDTH_B);
        for (int k = 0; k < abits; ++k) {
            SIG a = input_sig(m_r, port, RAM::ROLE_ADDR, k);
            add(ENGINES_RAM_PORT_RADDR + second, k, m_flip >> k & 1u ? ~a : a, false);
        }
        if (through) {
            add(ENGINES_RAM_PORT_RCLK + second, 0, through->clk, true);
            add(ENGINES_RAM_PORT_RE + second, 0, through->ena, false);
        } else if (clocked) {
            add(ENGINES_RAM_PORT_RCLK + second, 0, input_sig(m_r, port, RAM::ROLE_CLK, 0), true);
            const CDB_SGATE_ITERM* re = m_r.get_iterm_by_type(port, RAM::ROLE_RE, 0);
            add(ENGINES_RAM_PORT_RE + second, 0, re && re->is_connected() ? engines::read(re) : SIG::constant(true), false);
        }
        for (int k = 0; k < width(); ++k) {
            CDB_ATOM_OTERM* out = m_a->add_oterm(ENGINES_RAM_PORT_DOUT + second, static_cast<uint16_t>(k));
            const CDB_SGATE_NODE* reg = through ? through->regs[static_cast<size_t>(k)] : nullptr;
            if (reg) {
                (*m_sources)[reg->get_oterm(0)] = out;
                m_absorbed->push_back(reg);
            } else if (CDB_SGATE_OTERM* t = m_r.get_oterm_by_type(port, static_cast<uint16_t>(k))) {
                (*m_sources)[t] = out;
            }
        }
        return clocked || (block && !is_read(m_r, port));
    }

private:
    int width() const { return m_r.get_width(RAM::DATA_WIDTH_A); }
    void add(int port, int index, const SIG& s, bool control, std::vector<SIG> all = {}) {
        m_sinks->push_back({m_a->add_iterm(static_cast<uint16_t>(port), static_cast<uint16_t>(index)), s, control, std::move(all)});
    }

    CDB_ATOM_NODE* m_a;
    const RAM& m_r;
    std::vector<ENGINES_RAM_SINK>* m_sinks;
    std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* m_sources;
    std::vector<const CDB_SGATE_NODE*>* m_absorbed;
    unsigned m_flip;  // read address lines taken uninverted, the words moved
};

}  // namespace

CDB_ATOM_TYPE engines_ram_atom_kind(const CDB_SGATE_NODE& node, const std::string& family) {
    const RAM_GEOMETRY* g = geometry_of(family);
    if (!g || !(node.get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM)) return 0;
    const auto& r = static_cast<const RAM&>(node);
    if (!has_atom_form(r)) return 0;
    long long depth = static_cast<long long>(r.get_width(RAM::LAST_ADDRESS)) - r.get_width(RAM::FIRST_ADDRESS) + 1;
    int width = r.get_width(RAM::DATA_WIDTH_A);
    if (fits_lutram(*g, r, depth)) return ENGINES_ATOM_RAM_LUTRAM;
    bool block = reads_at_a_clock(r) && width <= g->block_width && depth * width <= g->block_bits &&
                 std::max(r.get_width(RAM::ADDR_WIDTH_A), r.get_width(RAM::ADDR_WIDTH_B)) <= g->block_address_bits;
    return block ? ENGINES_ATOM_RAM_BLOCK : 0;
}

std::string engines_project_family(const HDB_NAMESPACE* ns) {
    HDB_OPTION* family = ns ? HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_FAMILY) : nullptr;
    return family ? family->get_value_str() : "";
}

std::string engines_ram_atom_family(const HDB_NAMESPACE* ns) {
    std::string on = cfg_get_string_value("engines_ram_atoms", "on");
    if (on == "off" || on == "0") return "";
    return engines_project_family(ns);
}

CDB_ATOM_NODE* engines_ram_make_atom(CDB_ATOM_NETLIST& atoms, const CDB_SGATE_NODE& node, CDB_ATOM_TYPE kind,
                                     const std::string& family, std::vector<ENGINES_RAM_SINK>* sinks,
                                     std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* sources,
                                     std::vector<const CDB_SGATE_NODE*>* absorbed) {
    const auto& r = static_cast<const RAM&>(node);
    auto* a = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(kind, node.get_instance_name()));
    int first = r.get_width(RAM::FIRST_ADDRESS);
    cdb_atom_set_parameter(*a, "WIDTH", std::to_string(r.get_width(RAM::DATA_WIDTH_A)));
    cdb_atom_set_parameter(*a, "DEPTH", std::to_string(r.get_width(RAM::LAST_ADDRESS) - first + 1));
    cdb_atom_set_parameter(*a, "FIRST_ADDRESS", std::to_string(first));
    cdb_atom_set_parameter(*a, "MODE", mode_of(r));
    cdb_atom_set_parameter(*a, "FAMILY", family);
    ATOM_PORTS ports(a, r, sinks, sources, absorbed);
    if (std::string init = init_hex(ports.contents()); !init.empty()) cdb_atom_set_parameter(*a, "INIT", init);
    bool block = kind == ENGINES_ATOM_RAM_BLOCK;
    std::vector<CDB_RAM_PORT_ENUM> reads = read_ports(r);
    for (size_t i = 0; i < reads.size(); ++i) {
        uint16_t second = i ? ENGINES_RAM_SECOND_PORT : 0;
        CDB_RAM_PORT_ENUM writer = i ? CDB_RAM_PORT_B : CDB_RAM_PORT_A;
        if (r.port_writes(writer)) ports.add_write(writer, second);
        bool clocked = ports.add_read(reads[i], second, block);
        cdb_atom_set_parameter(*a, i ? "READ2" : "READ", clocked ? "sync" : "async");
    }
    return a;
}

const char* engines_ram_model_name(CDB_ATOM_TYPE type) {
    switch (type) {
    case ENGINES_ATOM_RAM_LUTRAM: return "tv_ram_lutram";
    case ENGINES_ATOM_RAM_BLOCK: return "tv_ram_block";
    default: return nullptr;
    }
}

// Both kinds behave alike; a block RAM is only ever instantiated with
// clocked reads, and only a block RAM with a second port (DUAL); ports
// written on one clock (ONE_CLOCK) write in one process, where the second
// wins. Writes to
// and reads from addresses outside the memory do nothing and read 0, as
// the registers the memory would otherwise become. Each port writes bit by
// bit, so that both ports' bits of one word land.
const char* engines_ram_models() {
    static const std::string models = [] {
        constexpr std::string_view body = R"(
module NAME #(parameter MODE = "simple_dual_port", parameter WIDTH = 1, DEPTH = 1, WABITS = 1, RABITS = 1, FIRST = 0, SYNC_READ = 0, HAS_INIT = 0,
              parameter [WIDTH*DEPTH-1:0] INIT = 0, parameter DUAL = 0, SYNC_READ2 = 0, ONE_CLOCK = 0)
  (input WCLK, input [WIDTH-1:0] WE, input [WABITS-1:0] WADDR, input [WIDTH-1:0] WDATA,
   input RCLK, input RE, input [RABITS-1:0] RADDR, output [WIDTH-1:0] Q,
   input WCLK2, input [WIDTH-1:0] WE2, input [WABITS-1:0] WADDR2, input [WIDTH-1:0] WDATA2,
   input RCLK2, input RE2, input [RABITS-1:0] RADDR2, output [WIDTH-1:0] Q2);
  reg [WIDTH-1:0] mem [0:DEPTH-1];
  reg [WIDTH-1:0] q, q2;
  integer i, b, b2;
  generate if (HAS_INIT) initial for (i = 0; i < DEPTH; i = i + 1) mem[i] = INIT[i*WIDTH +: WIDTH]; endgenerate
  wire wok = WADDR >= FIRST && WADDR - FIRST < DEPTH;
  wire rok = RADDR >= FIRST && RADDR - FIRST < DEPTH;
  wire [WIDTH-1:0] rd = rok ? mem[RADDR - FIRST] : {WIDTH{1'b0}};
  always @(posedge WCLK) begin
    if (wok) for (b = 0; b < WIDTH; b = b + 1) if (WE[b]) mem[WADDR - FIRST][b] <= WDATA[b];
    if (ONE_CLOCK && wok2) for (b2 = 0; b2 < WIDTH; b2 = b2 + 1) if (WE2[b2]) mem[WADDR2 - FIRST][b2] <= WDATA2[b2];
  end
  always @(posedge RCLK) if (RE) q <= rd;
  assign Q = SYNC_READ ? q : rd;
  wire wok2 = DUAL && WADDR2 >= FIRST && WADDR2 - FIRST < DEPTH;
  wire rok2 = DUAL && RADDR2 >= FIRST && RADDR2 - FIRST < DEPTH;
  wire [WIDTH-1:0] rd2 = rok2 ? mem[RADDR2 - FIRST] : {WIDTH{1'b0}};
  always @(posedge WCLK2) if (!ONE_CLOCK && wok2)
    for (b2 = 0; b2 < WIDTH; b2 = b2 + 1) if (WE2[b2]) mem[WADDR2 - FIRST][b2] <= WDATA2[b2];
  always @(posedge RCLK2) if (RE2) q2 <= rd2;
  assign Q2 = SYNC_READ2 ? q2 : rd2;
endmodule
)";
        // Guarded on their own: a partition without RAM atoms writes none.
        std::string text = "\n`ifndef TV_RAM_ATOM_MODELS\n`define TV_RAM_ATOM_MODELS";
        for (CDB_ATOM_TYPE kind : {ENGINES_ATOM_RAM_LUTRAM, ENGINES_ATOM_RAM_BLOCK}) {
            std::string m(body);
            m.replace(m.find("NAME"), 4, engines_ram_model_name(kind));
            text += m;
        }
        return text + "`endif\n";
    }();
    return models.c_str();
}

// RAM atoms: which memories fit the family's RAM blocks, the atoms made
// from them, and their simulation models.
#include "engines/engines_ram.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb_asgn.h"

using engines::SIG;

namespace {

using RAM = CDB_SGATE_RAM_BASE;

// What a family's RAM atoms hold. A memory of up to lutram_depth words is
// a LUT-RAM (read clocked or not); a larger one with a clocked read is a
// block RAM when its address, width and bit count fit the block.
struct RAM_GEOMETRY {
    std::string_view family;
    int lutram_depth;
    int block_address_bits;
    long long block_bits;
    int block_width;
};

constexpr RAM_GEOMETRY GEOMETRIES[] = {
    {"fenwyr", 64, 14, 20480, 40},
    {"ombrel", 32, 14, 20480, 40},
    {"dravik", 64, 11, 20480, 40},
    {"tessin", 16, 13, 10240, 40},
};

const RAM_GEOMETRY* geometry_of(const std::string& family) {
    std::string f = family;
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const RAM_GEOMETRY& g : GEOMETRIES)
        if (g.family == f) return &g;
    return nullptr;
}

bool read_is_clocked(const RAM& r) {
    const CDB_SGATE_ITERM* rclk = r.get_iterm_by_type(CDB_RAM_PORT_B, RAM::ROLE_CLK, 0);
    return rclk && rclk->get_source();
}

// The forms the atoms take: one write port (port A), one read port (port B)
// of the same width, no initial contents file.
bool has_atom_form(const RAM& r) {
    return r.get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM && r.get_mif_file().empty() &&
           r.get_width(RAM::LAST_ADDRESS) >= r.get_width(RAM::FIRST_ADDRESS) && r.get_width(RAM::DATA_WIDTH_A) > 0 &&
           r.get_width(RAM::DATA_WIDTH_A) == r.get_width(RAM::DATA_WIDTH_B) &&
           r.get_width(RAM::ADDR_WIDTH_A) <= 30 && r.get_width(RAM::ADDR_WIDTH_B) <= 30;
}

// The registers a memory read without a clock feeds when a block RAM can
// read through them: each read data bit goes to the data input of one
// register and nowhere else, and the registers share clock and enable,
// have no asynchronous clear or preset, and power up unknown. regs[k] is
// null for a bit nothing reads.
struct READ_REGISTERS {
    std::vector<const CDB_SGATE_NODE*> regs;
    SIG clk, ena;
};

std::optional<READ_REGISTERS> read_registers(const RAM& r) {
    READ_REGISTERS rr;
    bool first = true;
    for (int k = 0; k < r.get_width(RAM::DATA_WIDTH_B); ++k) {
        const CDB_SGATE_OTERM* out = r.get_oterm_by_type(CDB_RAM_PORT_B, static_cast<uint16_t>(k));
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

SIG input_sig(const RAM& r, CDB_RAM_PORT_ENUM port, RAM::ROLE role, int index) {
    const CDB_SGATE_ITERM* t = r.get_iterm_by_type(port, role, static_cast<uint16_t>(index));
    return t ? engines::read(t) : SIG::constant(false);
}

}  // namespace

CDB_ATOM_TYPE engines_ram_atom_kind(const CDB_SGATE_NODE& node, const std::string& family) {
    const RAM_GEOMETRY* g = geometry_of(family);
    if (!g || !(node.get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM)) return 0;
    const auto& r = static_cast<const RAM&>(node);
    if (!has_atom_form(r)) return 0;
    long long depth = static_cast<long long>(r.get_width(RAM::LAST_ADDRESS)) - r.get_width(RAM::FIRST_ADDRESS) + 1;
    int width = r.get_width(RAM::DATA_WIDTH_A);
    if (depth <= g->lutram_depth) return ENGINES_ATOM_RAM_LUTRAM;
    bool block = (read_is_clocked(r) || read_registers(r)) && width <= g->block_width && depth * width <= g->block_bits &&
                 std::max(r.get_width(RAM::ADDR_WIDTH_A), r.get_width(RAM::ADDR_WIDTH_B)) <= g->block_address_bits;
    return block ? ENGINES_ATOM_RAM_BLOCK : 0;
}

std::string engines_ram_atom_family(const HDB_NAMESPACE* ns) {
    std::string on = cfg_get_string_value("engines_ram_atoms", "on");
    if (on == "off" || on == "0" || !ns) return "";
    HDB_OPTION* family = HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_FAMILY);
    return family ? family->get_value_str() : "";
}

void engines_ram_make_atom(CDB_ATOM_NETLIST& atoms, const CDB_SGATE_NODE& node, CDB_ATOM_TYPE kind,
                           const std::string& family, std::vector<ENGINES_RAM_SINK>* sinks,
                           std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* sources,
                           std::vector<const CDB_SGATE_NODE*>* absorbed) {
    const auto& r = static_cast<const RAM&>(node);
    auto* a = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(kind, node.get_instance_name()));
    int width = r.get_width(RAM::DATA_WIDTH_A);
    int first = r.get_width(RAM::FIRST_ADDRESS);
    std::optional<READ_REGISTERS> through;
    if (kind == ENGINES_ATOM_RAM_BLOCK && !read_is_clocked(r)) through = read_registers(r);
    bool clocked = read_is_clocked(r) || through;
    cdb_atom_set_parameter(*a, "WIDTH", std::to_string(width));
    cdb_atom_set_parameter(*a, "DEPTH", std::to_string(r.get_width(RAM::LAST_ADDRESS) - first + 1));
    cdb_atom_set_parameter(*a, "FIRST_ADDRESS", std::to_string(first));
    cdb_atom_set_parameter(*a, "READ", clocked ? "sync" : "async");
    cdb_atom_set_parameter(*a, "FAMILY", family);

    auto add = [&](uint16_t port, int index, const SIG& s, bool control, std::vector<SIG> all = {}) {
        sinks->push_back({a->add_iterm(port, static_cast<uint16_t>(index)), s, control, std::move(all)});
    };
    SIG we = input_sig(r, CDB_RAM_PORT_A, RAM::ROLE_WE, 0);
    for (int k = 0; k < width; ++k) {
        add(ENGINES_RAM_PORT_WDATA, k, input_sig(r, CDB_RAM_PORT_A, RAM::ROLE_DATA_IN, k), false);
        const CDB_SGATE_ITERM* be = r.get_iterm_by_type(CDB_RAM_PORT_A, RAM::ROLE_BYTE_ENA, static_cast<uint16_t>(k));
        if (!be) add(ENGINES_RAM_PORT_WE, k, we, false);
        else if (we.is(true)) add(ENGINES_RAM_PORT_WE, k, engines::read(be), false);
        else add(ENGINES_RAM_PORT_WE, k, SIG::constant(true), false, {we, engines::read(be)});
    }
    for (int k = 0; k < r.get_width(RAM::ADDR_WIDTH_A); ++k)
        add(ENGINES_RAM_PORT_WADDR, k, input_sig(r, CDB_RAM_PORT_A, RAM::ROLE_ADDR, k), false);
    add(ENGINES_RAM_PORT_WCLK, 0, input_sig(r, CDB_RAM_PORT_A, RAM::ROLE_CLK, 0), true);
    for (int k = 0; k < r.get_width(RAM::ADDR_WIDTH_B); ++k)
        add(ENGINES_RAM_PORT_RADDR, k, input_sig(r, CDB_RAM_PORT_B, RAM::ROLE_ADDR, k), false);
    if (through) {
        add(ENGINES_RAM_PORT_RCLK, 0, through->clk, true);
        add(ENGINES_RAM_PORT_RE, 0, through->ena, false);
    } else if (clocked) {
        add(ENGINES_RAM_PORT_RCLK, 0, input_sig(r, CDB_RAM_PORT_B, RAM::ROLE_CLK, 0), true);
        const CDB_SGATE_ITERM* re = r.get_iterm_by_type(CDB_RAM_PORT_B, RAM::ROLE_RE, 0);
        add(ENGINES_RAM_PORT_RE, 0, re && re->is_connected() ? engines::read(re) : SIG::constant(true), false);
    }
    for (int k = 0; k < width; ++k) {
        CDB_ATOM_OTERM* out = a->add_oterm(ENGINES_RAM_PORT_DOUT, static_cast<uint16_t>(k));
        const CDB_SGATE_NODE* reg = through ? through->regs[static_cast<size_t>(k)] : nullptr;
        if (reg) {
            (*sources)[reg->get_oterm(0)] = out;
            absorbed->push_back(reg);
        } else if (CDB_SGATE_OTERM* t = r.get_oterm_by_type(CDB_RAM_PORT_B, static_cast<uint16_t>(k))) {
            (*sources)[t] = out;
        }
    }
}

const char* engines_ram_model_name(CDB_ATOM_TYPE type) {
    switch (type) {
    case ENGINES_ATOM_RAM_LUTRAM: return "tv_ram_lutram";
    case ENGINES_ATOM_RAM_BLOCK: return "tv_ram_block";
    default: return nullptr;
    }
}

// Both kinds behave alike; a block RAM is only ever instantiated with a
// clocked read. Writes to and reads from addresses outside the memory do
// nothing and read 0, as the registers the memory would otherwise become.
const char* engines_ram_models() {
    static const std::string models = [] {
        constexpr std::string_view body = R"(
module NAME #(parameter WIDTH = 1, DEPTH = 1, WABITS = 1, RABITS = 1, FIRST = 0, SYNC_READ = 0, HAS_INIT = 0,
              parameter [WIDTH*DEPTH-1:0] INIT = 0)
  (input WCLK, input [WIDTH-1:0] WE, input [WABITS-1:0] WADDR, input [WIDTH-1:0] WDATA,
   input RCLK, input RE, input [RABITS-1:0] RADDR, output [WIDTH-1:0] Q);
  reg [WIDTH-1:0] mem [0:DEPTH-1];
  reg [WIDTH-1:0] q;
  integer i;
  generate if (HAS_INIT) initial for (i = 0; i < DEPTH; i = i + 1) mem[i] = INIT[i*WIDTH +: WIDTH]; endgenerate
  wire wok = WADDR >= FIRST && WADDR - FIRST < DEPTH;
  wire rok = RADDR >= FIRST && RADDR - FIRST < DEPTH;
  wire [WIDTH-1:0] rd = rok ? mem[RADDR - FIRST] : {WIDTH{1'b0}};
  always @(posedge WCLK) if (wok) mem[WADDR - FIRST] <= (mem[WADDR - FIRST] & ~WE) | (WDATA & WE);
  always @(posedge RCLK) if (RE) q <= rd;
  assign Q = SYNC_READ ? q : rd;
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

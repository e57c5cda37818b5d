// Operator and memory expansion: word-level nodes to bit-level logic.
#include <functional>
#include <map>
#include <unordered_map>

#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "engines/engines_ram.h"
#include "sgate/sgate.h"

namespace engines {
namespace {

// The operands of an operator node, read bit by bit (bit 0 first).
struct OPERANDS {
    BITS a, b;
    SIG select = SIG::constant(true);  // ADDSUB: 1 adds
    SIG carry_in = SIG::constant(false);
    bool has_select = false;
    std::vector<CDB_SGATE_OTERM*> out;
    bool is_signed = false;
};

OPERANDS operands_of(const CDB_SGATE_OPERATOR& o) {
    OPERANDS r;
    r.is_signed = o.is_signed();
    for (const auto& e : o.port_entries()) {
        for (uint32_t k = 0; k < e.width; ++k) {
            switch (e.type) {
            case CDB_OPER_PORT_DATA_A: r.a.push_back(read(e.get_iterm(k))); break;
            case CDB_OPER_PORT_DATA_B: r.b.push_back(read(e.get_iterm(k))); break;
            case CDB_OPER_PORT_SELECT: r.select = read(e.get_iterm(k)), r.has_select = true; break;
            case CDB_OPER_PORT_CARRY_IN: r.carry_in = read(e.get_iterm(k)); break;
            case CDB_OPER_PORT_OUT: r.out.push_back(e.get_oterm(k)); break;
            default: break;
            }
        }
    }
    return r;
}

// ---- arithmetic on bit vectors ----------------------------------------------

// a + b + cin over a's width (b read as 0 beyond its end); *carry_out gets the last carry.
//
// Adders, subtractors and comparators stay ripple chains on purpose. The
// LUT mapper's script is area-first, and a chain maps to about one LUT and
// a half per bit. Parallel-prefix carry networks (Brent-Kung, Sklansky,
// prefix over 4-, 8- or 16-bit ripple blocks) and comparators joined as a
// balanced tree were measured on a 32-bit processor core, its bus wrappers
// and coprocessors, also with the core's undefined mux inputs folded away
// first: they cut the logic's depth, but prefix adders cost up to 4 % more
// LUTs and the other shapes moved single designs by about 1 % either way.
// A comparator and a subtractor of the same operands build the same chain,
// so the mapper's structural hashing shares it.
BITS add(BUILDER& g, const BITS& a, const BITS& b, SIG cin, SIG* carry_out = nullptr) {
    BITS s(a.size());
    SIG c = cin;
    for (size_t k = 0; k < a.size(); ++k) {
        SIG bk = k < b.size() ? b[k] : SIG::constant(false);
        SIG t = g.XOR(a[k], bk);
        s[k] = g.XOR(t, c);
        c = g.OR(g.AND(a[k], bk), g.AND(c, t));
    }
    if (carry_out) *carry_out = c;
    return s;
}

BITS invert(const BITS& a) {
    BITS r;
    for (const SIG& s : a) r.push_back(~s);
    return r;
}

BITS negate(BUILDER& g, const BITS& a) {
    return add(g, invert(a), {}, SIG::constant(true));
}

// a >= b (unsigned, equal widths): the carry of a - b.
SIG not_less(BUILDER& g, const BITS& a, const BITS& b) {
    SIG carry;
    add(g, a, invert(b), SIG::constant(true), &carry);
    return carry;
}

BITS mux_bits(BUILDER& g, const SIG& sel, const BITS& when0, const BITS& when1) {
    BITS r(when0.size());
    for (size_t k = 0; k < r.size(); ++k) r[k] = g.MUX(sel, when0[k], when1[k]);
    return r;
}

BITS multiply(BUILDER& g, const BITS& a, const BITS& b) {
    size_t w = a.size();
    BITS acc(w, SIG::constant(false));
    for (size_t i = 0; i < w && i < b.size(); ++i) {
        BITS row(w, SIG::constant(false));
        for (size_t k = i; k < w; ++k) row[k] = g.AND(a[k - i], b[i]);
        acc = add(g, acc, row, SIG::constant(false));
    }
    return acc;
}

// Restoring division of unsigned a by b: quotient and remainder (a zero
// divisor gives all ones and a).
void divide_unsigned(BUILDER& g, const BITS& a, const BITS& b, BITS* q, BITS* r) {
    size_t w = a.size();
    BITS rem(w + 1, SIG::constant(false)), div = b;
    div.resize(w + 1, SIG::constant(false));
    q->assign(w, SIG::constant(false));
    for (size_t i = w; i-- > 0;) {
        rem.insert(rem.begin(), a[i]);
        rem.pop_back();
        SIG fits;
        BITS diff = add(g, rem, invert(div), SIG::constant(true), &fits);
        (*q)[i] = fits;
        rem = mux_bits(g, fits, rem, diff);
    }
    rem.pop_back();
    *r = rem;
}

// Signed division truncates toward zero; the remainder takes the dividend's sign.
void divide(BUILDER& g, const BITS& a, const BITS& b, bool is_signed, BITS* q, BITS* r) {
    if (!is_signed || a.empty()) return divide_unsigned(g, a, b, q, r);
    SIG an = a.back(), bn = b.empty() ? SIG::constant(false) : b.back();
    BITS ua = mux_bits(g, an, a, negate(g, a)), ub = mux_bits(g, bn, b, negate(g, b));
    BITS uq, ur;
    divide_unsigned(g, ua, ub, &uq, &ur);
    *q = mux_bits(g, g.XOR(an, bn), uq, negate(g, uq));
    *r = mux_bits(g, an, ur, negate(g, ur));
}

// Shifts a by the unsigned amount b, filling with fill.
BITS shift(BUILDER& g, BITS a, const BITS& b, bool left, const SIG& fill) {
    size_t w = a.size();
    for (size_t i = 0; i < b.size(); ++i) {
        size_t step = i < 63 ? size_t{1} << i : SIZE_MAX;
        BITS moved(w, fill);
        for (size_t k = 0; k < w && step < w; ++k) {
            if (left && k >= step) moved[k] = a[k - step];
            if (!left && k + step < w) moved[k] = a[k + step];
        }
        a = mux_bits(g, b[i], a, moved);
    }
    return a;
}

// ---- the operator table -------------------------------------------------------

using EXPAND = std::function<BITS(BUILDER&, OPERANDS&)>;

BITS flip_sign(BUILDER& g, BITS v) {
    if (!v.empty()) v.back() = ~v.back();
    (void)g;
    return v;
}

const std::map<CDB_OPER_TYPE, EXPAND>& operator_table() {
    static const std::map<CDB_OPER_TYPE, EXPAND> table = {
        {CDB_OPER_ADDITION, [](BUILDER& g, OPERANDS& o) { return add(g, o.a, o.b, o.carry_in); }},
        {CDB_OPER_ADDSUB,
         [](BUILDER& g, OPERANDS& o) {
             // SELECT 1 adds; 0 subtracts: a + ~b + 1.
             BITS b;
             for (const SIG& s : o.b) b.push_back(g.XOR(s, ~o.select));
             b.resize(o.a.size(), ~o.select);
             return add(g, o.a, b, ~o.select);
         }},
        {CDB_OPER_MULTIPLY, [](BUILDER& g, OPERANDS& o) { return multiply(g, o.a, o.b); }},
        {CDB_OPER_DIV,
         [](BUILDER& g, OPERANDS& o) {
             BITS q, r;
             divide(g, o.a, o.b, o.is_signed, &q, &r);
             return q;
         }},
        {CDB_OPER_MOD,
         [](BUILDER& g, OPERANDS& o) {
             BITS q, r;
             divide(g, o.a, o.b, o.is_signed, &q, &r);
             return r;
         }},
        {CDB_OPER_EQUAL,
         [](BUILDER& g, OPERANDS& o) {
             BITS same;
             for (size_t k = 0; k < o.a.size(); ++k) same.push_back(g.XNOR(o.a[k], o.b[k]));
             return BITS{g.AND_ALL(same)};
         }},
        {CDB_OPER_LESS_THAN,
         [](BUILDER& g, OPERANDS& o) {
             // Signed operands compare as unsigned with their sign bits flipped.
             BITS a = o.is_signed ? flip_sign(g, o.a) : o.a, b = o.is_signed ? flip_sign(g, o.b) : o.b;
             return BITS{~not_less(g, a, b)};
         }},
        {CDB_OPER_LEFT_SHIFT,
         [](BUILDER& g, OPERANDS& o) { return shift(g, o.a, o.b, true, SIG::constant(false)); }},
        {CDB_OPER_RIGHT_SHIFT,
         [](BUILDER& g, OPERANDS& o) {
             SIG fill = o.is_signed && !o.a.empty() ? o.a.back() : SIG::constant(false);
             return shift(g, o.a, o.b, false, fill);
         }},
    };
    return table;
}

std::string node_text(const CDB_SGATE_NODE* n) {
    return "\"" + n->get_string_hpath() + "\" (" + n->get_string_type_name() + ")";
}

bool expand_operator(CDB_SGATE_NETLIST& nl, CDB_SGATE_OPERATOR* o, std::string* error) {
    auto it = operator_table().find(o->get_oper_type());
    OPERANDS ops = operands_of(*o);
    bool same_width = ops.b.size() == ops.a.size() || o->get_oper_type() == CDB_OPER_LEFT_SHIFT ||
                      o->get_oper_type() == CDB_OPER_RIGHT_SHIFT;
    if (it == operator_table().end() || !same_width) {
        *error = "operator " + node_text(o) + (same_width ? " is of a kind" : " has operands of a width") +
                 " that cannot be expanded to logic";
        return false;
    }
    BUILDER g(nl, o->get_string_name());
    BITS y = it->second(g, ops);
    for (size_t k = 0; k < ops.out.size(); ++k) replace_fanouts(ops.out[k], k < y.size() ? y[k] : SIG::constant(false));
    nl.delete_node(o);
    return true;
}

// ---- memories -------------------------------------------------------------------

using RAM = CDB_SGATE_RAM_BASE;

bool is_ram(const CDB_SGATE_NODE* n) {
    return n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM || n->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM;
}

BITS port_bits(const RAM& r, CDB_RAM_PORT_ENUM p, RAM::ROLE role, int width) {
    BITS v;
    for (int k = 0; k < width; ++k) v.push_back(read(r.get_iterm_by_type(p, role, static_cast<uint16_t>(k))));
    return v;
}

// What the write ports read, as a key: RAM nodes with the same key hold one memory.
std::string write_key(const RAM& r) {
    std::string key;
    auto add_sig = [&](const SIG& s) {
        key += std::to_string(reinterpret_cast<uintptr_t>(s.term)) + (s.inv ? "~" : "") + (s.value ? "1," : "0,");
    };
    int w = r.get_width(RAM::DATA_WIDTH_A);
    for (CDB_RAM_PORT_ENUM p : {CDB_RAM_PORT_A, CDB_RAM_PORT_B}) {
        if (p == CDB_RAM_PORT_B && !r.port_writes(p)) break;
        for (RAM::ROLE role : {RAM::ROLE_CLK, RAM::ROLE_WE})
            for (const SIG& s : port_bits(r, p, role, 1)) add_sig(s);
        for (const SIG& s : port_bits(r, p, RAM::ROLE_ADDR, r.get_width(RAM::ADDR_WIDTH_A))) add_sig(s);
        for (const SIG& s : port_bits(r, p, RAM::ROLE_DATA_IN, w)) add_sig(s);
        for (int k = 0; k < w; ++k) {
            const CDB_SGATE_ITERM* t = r.get_iterm_by_type(p, RAM::ROLE_BYTE_ENA, static_cast<uint16_t>(k));
            add_sig(t ? read(t) : SIG::constant(true));
        }
    }
    key += std::to_string(r.get_width(RAM::FIRST_ADDRESS)) + ":" + std::to_string(r.get_width(RAM::LAST_ADDRESS));
    return key + "|" + r.get_init();
}

SIG address_is(BUILDER& g, const BITS& addr, long long value) {
    BITS match;
    for (size_t i = 0; i < addr.size(); ++i) {
        bool one = i < 63 && ((value >> i) & 1);
        match.push_back(one ? addr[i] : ~addr[i]);
    }
    if (addr.size() < 63 && (value >> addr.size()) != 0) return SIG::constant(false);
    return g.AND_ALL(match);
}

CDB_SGATE_DFF* new_register(CDB_SGATE_NETLIST& nl, const std::string& name, const SIG& d, const SIG& clk,
                            const SIG& ena) {
    auto* ff = new CDB_SGATE_DFF(nullptr);
    ff->set_string_name(name);
    nl.add_node(ff);
    connect(ff->get_iterm(0), d);
    connect(ff->get_iterm(1), clk);
    connect(ff->get_iterm(2), ena);
    ff->get_iterm(3)->set_vcc();
    ff->get_iterm(4)->set_vcc();
    ff->set_power_up_dc();
    return ff;
}

// The registers of one memory: words[address - first][bit].
struct WORDS {
    long long first = 0;
    std::vector<BITS> words;
};

// Bit k of the initial word at index i: '0', '1' or 'x'.
char init_bit(const RAM& r, long long i, int k) {
    const std::string& init = r.get_init();
    size_t from_right = static_cast<size_t>(i) * static_cast<size_t>(r.get_width(RAM::DATA_WIDTH_A)) + static_cast<size_t>(k);
    return from_right < init.size() ? init[init.size() - 1 - from_right] : 'x';
}

// One write port's effect on a word: its data while hit (and the bit's
// byte enable) is 1.
struct WRITE {
    SIG clk, we;
    BITS addr, din;
    std::vector<const CDB_SGATE_ITERM*> be;
};

WRITE write_port(const RAM& r, CDB_RAM_PORT_ENUM p) {
    WRITE wr;
    int w = r.get_width(RAM::DATA_WIDTH_A);
    wr.clk = port_bits(r, p, RAM::ROLE_CLK, 1)[0];
    wr.we = port_bits(r, p, RAM::ROLE_WE, 1)[0];
    wr.addr = port_bits(r, p, RAM::ROLE_ADDR, r.get_width(RAM::ADDR_WIDTH_A));
    wr.din = port_bits(r, p, RAM::ROLE_DATA_IN, w);
    for (int k = 0; k < w; ++k) wr.be.push_back(r.get_iterm_by_type(p, RAM::ROLE_BYTE_ENA, static_cast<uint16_t>(k)));
    return wr;
}

// A register per word bit written by the writing ports (port B winning on
// one word), powered up with the initial contents; a ROM's words are the
// contents themselves (unknown bits read 0).
WORDS build_words(CDB_SGATE_NETLIST& nl, BUILDER& g, const RAM& r) {
    WORDS m;
    m.first = r.get_width(RAM::FIRST_ADDRESS);
    long long last = r.get_width(RAM::LAST_ADDRESS);
    int w = r.get_width(RAM::DATA_WIDTH_A);
    std::vector<WRITE> writes;
    for (CDB_RAM_PORT_ENUM p : {CDB_RAM_PORT_A, CDB_RAM_PORT_B})
        if (r.port_writes(p)) writes.push_back(write_port(r, p));
    for (long long a = m.first; a <= last; ++a) {
        std::vector<SIG> hits;
        for (const WRITE& wr : writes) hits.push_back(g.AND(wr.we, address_is(g, wr.addr, a)));
        BITS word;
        for (int k = 0; k < w; ++k) {
            char init = init_bit(r, a - m.first, k);
            if (writes.empty()) {
                word.push_back(SIG::constant(init == '1'));
                continue;
            }
            SIG d = SIG::constant(false), ena = SIG::constant(false);
            for (size_t p = 0; p < writes.size(); ++p) {
                const CDB_SGATE_ITERM* be = writes[p].be[static_cast<size_t>(k)];
                SIG hit = be ? g.AND(hits[p], read(be)) : hits[p];
                d = p == 0 ? writes[p].din[static_cast<size_t>(k)] : g.MUX(hit, d, writes[p].din[static_cast<size_t>(k)]);
                ena = p == 0 ? hit : g.OR(ena, hit);
            }
            std::string name = r.get_string_name() + "~word" + std::to_string(a) + "[" + std::to_string(k) + "]";
            auto* ff = new_register(nl, name, d, writes[0].clk, ena);
            if (init != 'x') ff->set_power_up_dc(false);
            if (init == '1') ff->set_power_up_high();
            word.push_back(SIG{ff->get_oterm(0), false, false});
        }
        m.words.push_back(word);
    }
    return m;
}

// Bit k of the word at the read address: a multiplexer tree over the
// address bits; addresses outside the memory read 0. A subtree whose
// addresses all lie outside is that 0: the tree grows with the words, not
// with the addresses the port could give (a constant read address of 32
// bits is common, and a memory of 8 words has 8 leaves, not 2^32).
SIG read_bit(BUILDER& g, const WORDS& m, const BITS& addr, size_t k, size_t level, long long base) {
    const size_t below = addr.size() - level;  // address bits that vary inside this subtree
    const long long words = static_cast<long long>(m.words.size());
    if (below < 62 && (base + (1LL << below) <= m.first || base >= m.first + words)) return SIG::constant(false);
    if (below >= 62 && base >= m.first + words) return SIG::constant(false);
    if (level == addr.size()) {
        long long i = base - m.first;
        return i >= 0 && i < static_cast<long long>(m.words.size()) ? m.words[static_cast<size_t>(i)][k]
                                                                    : SIG::constant(false);
    }
    size_t bit = addr.size() - 1 - level;
    SIG lo = read_bit(g, m, addr, k, level + 1, base);
    // (from bit 62 up, a set bit takes the address outside the memory)
    SIG hi = bit < 62 ? read_bit(g, m, addr, k, level + 1, base + (1LL << bit)) : SIG::constant(false);
    return g.MUX(addr[bit], lo, hi);
}

// The read data of a port: the word at its address, registered at its
// clock when the read is clocked.
void build_read_port(CDB_SGATE_NETLIST& nl, BUILDER& g, RAM& r, CDB_RAM_PORT_ENUM p, const WORDS& m) {
    int w = r.get_width(p == CDB_RAM_PORT_A ? RAM::DATA_WIDTH_A : RAM::DATA_WIDTH_B);
    BITS addr = port_bits(r, p, RAM::ROLE_ADDR, r.get_width(p == CDB_RAM_PORT_A ? RAM::ADDR_WIDTH_A : RAM::ADDR_WIDTH_B));
    const CDB_SGATE_ITERM* rclk = r.get_iterm_by_type(p, RAM::ROLE_CLK, 0);
    const CDB_SGATE_ITERM* re = r.get_iterm_by_type(p, RAM::ROLE_RE, 0);
    bool sync = r.read_is_clocked(p);
    SIG ena = re && re->is_connected() ? read(re) : SIG::constant(true);
    for (int k = 0; k < w; ++k) {
        CDB_SGATE_OTERM* out = r.get_oterm_by_type(p, static_cast<uint16_t>(k));
        if (!out) continue;
        SIG v = read_bit(g, m, addr, static_cast<size_t>(k), 0, 0);
        if (sync) {
            std::string name = r.get_string_name() + (p == CDB_RAM_PORT_A ? "~rda[" : "~rd[") + std::to_string(k) + "]";
            auto* ff = new_register(nl, name, v, read(rclk), ena);
            v = SIG{ff->get_oterm(0), false, false};
        }
        replace_fanouts(out, v);
    }
}

// Both ports' read data; port A reads only in a bidirectional dual-port RAM.
void build_read_ports(CDB_SGATE_NETLIST& nl, BUILDER& g, RAM& r, const WORDS& m) {
    if (r.is_bidir_dual_port()) {
        build_read_port(nl, g, r, CDB_RAM_PORT_A, m);
    } else {
        for (int k = 0; k < r.get_width(RAM::DATA_WIDTH_A); ++k)
            if (CDB_SGATE_OTERM* out = r.get_oterm_by_type(CDB_RAM_PORT_A, static_cast<uint16_t>(k)))
                replace_fanouts(out, SIG::constant(false));
    }
    if (r.get_width(RAM::DATA_WIDTH_B) > 0) build_read_port(nl, g, r, CDB_RAM_PORT_B, m);
}

// Write ports on one clock (registers have one).
bool expandable(const RAM& r) {
    if (r.get_width(RAM::LAST_ADDRESS) < r.get_width(RAM::FIRST_ADDRESS) ||
        (r.get_width(RAM::DATA_WIDTH_B) != 0 && r.get_width(RAM::DATA_WIDTH_A) != r.get_width(RAM::DATA_WIDTH_B)) ||
        !r.get_mif_file().empty())
        return false;
    return !r.is_bidir_dual_port() ||
           read(r.get_iterm_by_type(CDB_RAM_PORT_A, RAM::ROLE_CLK, 0)) == read(r.get_iterm_by_type(CDB_RAM_PORT_B, RAM::ROLE_CLK, 0));
}

}  // namespace
}  // namespace engines

using namespace engines;

bool engines_expand_operators(CDB_SGATE_NETLIST& netlist, std::string* error, size_t* expanded) {
    std::string why;
    size_t count = 0;
    for (CDB_SGATE_NODE* n : netlist.live_nodes()) {
        if (n->get_sgate_type() != CDB_SGATE_OPERATOR_ENUM) continue;
        if (!expand_operator(netlist, static_cast<CDB_SGATE_OPERATOR*>(n), &why)) {
            if (error) *error = why;
            if (expanded) *expanded = count;
            return false;
        }
        ++count;
    }
    if (expanded) *expanded = count;
    return true;
}

bool engines_expand_memories(CDB_SGATE_NETLIST& netlist, std::string* error, size_t* expanded,
                             const std::string& ram_family) {
    std::unordered_map<std::string, WORDS> memories;
    size_t count = 0;
    for (CDB_SGATE_NODE* n : netlist.live_nodes()) {
        if (!is_ram(n) || engines_ram_atom_kind(*n, ram_family)) continue;
        auto* r = static_cast<RAM*>(n);
        if (!expandable(*r)) {
            if (error) *error = "memory " + node_text(r) + " has a form that cannot be expanded to registers";
            if (expanded) *expanded = count;
            return false;
        }
        BUILDER g(netlist, r->get_string_name());
        std::string key = write_key(*r);
        auto it = memories.find(key);
        if (it == memories.end()) it = memories.emplace(key, build_words(netlist, g, *r)).first;
        build_read_ports(netlist, g, *r, it->second);
        netlist.delete_node(r);
        ++count;
    }
    if (expanded) *expanded = count;
    return true;
}

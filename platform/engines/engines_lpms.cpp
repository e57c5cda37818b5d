// Operator and memory expansion: word-level nodes to bit-level logic.
#include <algorithm>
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

// Adders, subtractors and comparators are carry-lookahead: the carries into
// blocks of three positions come from a parallel prefix (Sklansky) over
// the blocks' generate and propagate, and ripple inside a block. A block's
// generate and propagate each read six operand bits, one LUT apiece, and
// a sum inside a block reads at most the block's carry and five operand
// bits. Ripple chains bound how shallow any mapping can be: on a 32-bit
// processor core, mapped with a depth bound, they stay 14 LUT levels deep
// where this structure reaches 8, for about 3 % more LUTs there and under
// 1 % more under an area-only mapping. Blocks of 1 to 8 positions, and
// Brent-Kung across the blocks, measured within 2 % of it.
constexpr size_t ADDER_BLOCK = 3;

// Generate and propagate of a range of bit positions: a carry leaves the
// range when the range makes one, or when one enters and the range passes
// it on. The propagate of one position is the XOR of its operand bits,
// which is also what its sum bit needs.
struct GP {
    SIG g, p;
};

// The range hi directly above the range lo, as one range.
GP join(BUILDER& g, const GP& hi, const GP& lo) { return {g.OR(hi.g, g.AND(hi.p, lo.g)), g.AND(hi.p, lo.p)}; }

// Positions [from, to) as one range: a balanced tree of joins.
GP range_of(BUILDER& g, const std::vector<GP>& bit, size_t from, size_t to) {
    if (to - from == 1) return bit[from];
    size_t mid = from + (to - from) / 2;
    return join(g, range_of(g, bit, mid, to), range_of(g, bit, from, mid));
}

// The carries into ranges that follow each other, the lowest first: the
// carry into range j + 1 leaves ranges 0..j with cin entering range 0.
// A parallel prefix, so that the carries are log-deep in the number of
// ranges.
std::vector<SIG> carries_into(BUILDER& g, std::vector<GP> range, const SIG& cin) {
    std::vector<SIG> c{cin};
    if (range.empty()) return c;
    range[0] = {g.OR(range[0].g, g.AND(range[0].p, cin)), SIG::constant(false)};
    for (size_t d = 1; d < range.size(); d <<= 1)
        for (size_t i = 0; i < range.size(); ++i)
            if (i & d) range[i] = join(g, range[i], range[(i & ~(d - 1)) - 1]);
    for (const GP& r : range) c.push_back(r.g);
    return c;
}

// An adder's positions and the carries into its blocks.
struct CARRY_NET {
    std::vector<GP> bit;
    std::vector<SIG> into;  // into block j; the last leaves the adder
    static constexpr size_t block = ADDER_BLOCK;
};

CARRY_NET carry_net(BUILDER& g, const BITS& a, const BITS& b, const SIG& cin) {
    CARRY_NET n;
    for (size_t k = 0; k < a.size(); ++k) {
        SIG bk = k < b.size() ? b[k] : SIG::constant(false);
        n.bit.push_back({g.AND(a[k], bk), g.XOR(a[k], bk)});
    }
    std::vector<GP> blocks;
    for (size_t from = 0; from < a.size(); from += n.block)
        blocks.push_back(range_of(g, n.bit, from, std::min(a.size(), from + n.block)));
    n.into = carries_into(g, blocks, cin);
    return n;
}

// a + b + cin over a's width (b read as 0 beyond its end); *carry_out gets
// the carry out of the top.
BITS add(BUILDER& g, const BITS& a, const BITS& b, SIG cin, SIG* carry_out = nullptr) {
    // All ones plus a carry in of 1 is the other operand and a carry out
    // (what `(2^n - 1) - x`, a reversed index, comes to); the lookahead's
    // terms for it would not fold to that.
    auto all_ones = [&](const BITS& x) {
        return x.size() >= a.size() && std::all_of(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(a.size()),
                                                   [](const SIG& s) { return s.is(true); });
    };
    if (cin.is(true) && (all_ones(a) || all_ones(b))) {
        if (carry_out) *carry_out = SIG::constant(true);
        if (!all_ones(a)) return a;
        BITS s(a.size(), SIG::constant(false));
        std::copy_n(b.begin(), std::min(a.size(), b.size()), s.begin());
        return s;
    }
    CARRY_NET n = carry_net(g, a, b, cin);
    BITS s(a.size());
    for (size_t j = 0; j + 1 < n.into.size(); ++j) {
        SIG c = n.into[j];
        size_t to = std::min(a.size(), (j + 1) * n.block);
        for (size_t k = j * n.block; k < to; ++k) {
            s[k] = g.XOR(n.bit[k].p, c);
            if (k + 1 < to) c = g.OR(n.bit[k].g, g.AND(n.bit[k].p, c));
        }
    }
    if (carry_out) *carry_out = n.into.back();
    return s;
}

// a + b + cin as a ripple chain: the fewest LUTs where depth is not won.
BITS ripple_add(BUILDER& g, const BITS& a, const BITS& b, SIG cin, SIG* carry_out) {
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

// a >= b (unsigned, equal widths): the carry out of a - b, built as the
// subtractor's own carry network, so that a subtractor of the same
// operands shares it.
SIG not_less(BUILDER& g, const BITS& a, const BITS& b) {
    return carry_net(g, a, invert(b), SIG::constant(true)).into.back();
}

// The AND of all bits as a balanced tree.
SIG and_tree(BUILDER& g, const BITS& bits, size_t from, size_t to) {
    if (from == to) return SIG::constant(true);
    if (to - from == 1) return bits[from];
    size_t mid = from + (to - from) / 2;
    return g.AND(and_tree(g, bits, from, mid), and_tree(g, bits, mid, to));
}

BITS mux_bits(BUILDER& g, const SIG& sel, const BITS& when0, const BITS& when1) {
    BITS r(when0.size());
    for (size_t k = 0; k < r.size(); ++k) r[k] = g.MUX(sel, when0[k], when1[k]);
    return r;
}

// ---- multiplication ---------------------------------------------------------------

// Bits of equal weight, the lowest weight first.
using COLUMNS = std::vector<BITS>;

// The count of up to six bits of one weight, as bits of that weight and the
// next two: a full adder on three, two full adders and a half adder's
// worth of joining on four to six. Every output of a count of six reads
// the same six bits, so that each maps to one LUT of six inputs.
BITS count_bits(BUILDER& g, const BITS& in) {
    auto full_add = [&](const SIG& x, const SIG& y, const SIG& z, SIG* carry) {
        SIG t = g.XOR(x, y);
        *carry = g.OR(g.AND(x, y), g.AND(t, z));
        return g.XOR(t, z);
    };
    if (in.size() <= 3) {
        SIG c;
        SIG s = full_add(in[0], in.size() > 1 ? in[1] : SIG::constant(false),
                         in.size() > 2 ? in[2] : SIG::constant(false), &c);
        return {s, c};
    }
    SIG c1, c2;
    SIG s1 = full_add(in[0], in[1], in[2], &c1);
    SIG s2 = full_add(in[3], in.size() > 4 ? in[4] : SIG::constant(false), in.size() > 5 ? in[5] : SIG::constant(false), &c2);
    SIG c3;
    SIG w1 = full_add(c1, c2, g.AND(s1, s2), &c3);
    return {g.XOR(s1, s2), w1, c3};
}

// Columns reduced by counts until no column holds more than two bits; what
// falls beyond the last column is dropped (the product is taken modulo the
// width).
COLUMNS compress(BUILDER& g, COLUMNS col) {
    auto tallest = [](const COLUMNS& c) {
        size_t h = 0;
        for (const BITS& b : c) h = std::max(h, b.size());
        return h;
    };
    while (tallest(col) > 2) {
        COLUMNS next(col.size());
        for (size_t c = 0; c < col.size(); ++c) {
            const BITS& bits = col[c];
            size_t k = 0;
            while (bits.size() - k >= 3) {
                size_t take = std::min<size_t>(6, bits.size() - k);
                if (take == 4) take = 3;  // four bits cost three outputs to remove one
                BITS out = count_bits(g, BITS(bits.begin() + static_cast<long>(k), bits.begin() + static_cast<long>(k + take)));
                k += take;
                for (size_t w = 0; w < out.size() && c + w < col.size(); ++w)
                    if (!out[w].is(false)) next[c + w].push_back(out[w]);
            }
            for (; k < bits.size(); ++k) next[c].push_back(bits[k]);
        }
        col = std::move(next);
    }
    return col;
}

// The width of v below its sign extension: v's bits from there up all
// repeat bit width - 1.
size_t unextended_width(const BITS& v) {
    size_t m = v.size();
    while (m > 1 && v[m - 2] == v[m - 1]) --m;
    return m;
}

// Bits of the product put into columns, constants summed apart (a count per
// column, negative for a subtracted power of two).
struct PRODUCT {
    COLUMNS col;
    std::vector<long long> constant;
    explicit PRODUCT(size_t w) : col(w), constant(w, 0) {}
    void put(size_t k, const SIG& s) {
        if (k >= col.size()) return;
        if (s.is_const()) constant[k] += s.value ? 1 : 0;
        else col[k].push_back(s);
    }
    // The summed constants, taken modulo 2^width, as one bit per column.
    void put_constant() {
        long long carry = 0;
        for (size_t k = 0; k < col.size(); ++k) {
            long long v = constant[k] + carry;
            long long bit = ((v % 2) + 2) % 2;
            carry = (v - bit) / 2;
            if (bit) col[k].push_back(SIG::constant(true));
        }
    }
};

// The lowest w = a.size() bits of a * b. An operand that is a sign
// extension (its top bits all one signal s) counts as x - s * 2^(m - 1) for
// its m - 1 bits x below, so that its repeated bits make no partial
// products: a negative partial product t at weight k is ~t and a
// subtracted 2^k (Baugh-Wooley). Columns of partial products are
// compressed to two rows and added.
BITS multiply(BUILDER& g, const BITS& a, const BITS& b_in) {
    size_t w = a.size();
    BITS b = b_in;
    b.resize(w, SIG::constant(false));
    size_t ma = unextended_width(a), mb = unextended_width(b);
    bool extended = w > 0 && ((ma < w && !a[ma - 1].is_const()) || (mb < w && !b[mb - 1].is_const()));
    PRODUCT p(w);
    if (!extended) {
        for (size_t i = 0; i < w; ++i)
            for (size_t k = i; k < w; ++k) p.put(k, g.AND(a[k - i], b[i]));
    } else {
        const SIG sa = a[ma - 1], sb = b[mb - 1];
        auto put_negative = [&](size_t k, const SIG& t) {
            if (k >= w) return;
            p.put(k, ~t);
            p.constant[k] -= 1;
        };
        for (size_t i = 0; i + 1 < mb; ++i)
            for (size_t j = 0; j + 1 < ma && i + j < w; ++j) p.put(i + j, g.AND(a[j], b[i]));
        for (size_t i = 0; i + 1 < mb; ++i) put_negative(ma - 1 + i, g.AND(sa, b[i]));
        for (size_t j = 0; j + 1 < ma; ++j) put_negative(mb - 1 + j, g.AND(a[j], sb));
        p.put(ma + mb - 2, g.AND(sa, sb));
    }
    p.put_constant();
    COLUMNS col = compress(g, std::move(p.col));
    BITS x(w), y(w);
    for (size_t c = 0; c < w; ++c) {
        x[c] = col[c].size() > 0 ? col[c][0] : SIG::constant(false);
        y[c] = col[c].size() > 1 ? col[c][1] : SIG::constant(false);
    }
    return add(g, x, y, SIG::constant(false));
}

// ---- division -----------------------------------------------------------------------

// Restoring division of unsigned a by b: quotient and remainder (a zero
// divisor gives all ones and a). Before step i the partial remainder is
// below 2^(w-1-i), so each step compares and subtracts only as many bits
// as the remainder can hold; the divisor's bits above them must be zero
// for it to fit, which one chain from the top bit down says for every step.
// The steps subtract with ripple chains: each step waits for the one before
// it, so lookahead carries buy little depth there, and on a 32-bit divider
// they cost a sixth more LUTs.
void divide_unsigned(BUILDER& g, const BITS& a, const BITS& b, BITS* q, BITS* r) {
    size_t w = a.size();
    BITS div = b;
    div.resize(w, SIG::constant(false));
    // high_zero[n]: the divisor's bits n and up are all zero.
    BITS high_zero(w + 1, SIG::constant(true));
    for (size_t n = w; n-- > 0;) high_zero[n] = g.AND(high_zero[n + 1], ~div[n]);
    q->assign(w, SIG::constant(false));
    BITS rem;
    for (size_t i = w; i-- > 0;) {
        rem.insert(rem.begin(), a[i]);  // w - i bits
        BITS low(div.begin(), div.begin() + static_cast<long>(rem.size()));
        SIG borrowless;
        BITS diff = ripple_add(g, rem, invert(low), SIG::constant(true), &borrowless);
        SIG fits = g.AND(borrowless, high_zero[rem.size()]);
        (*q)[i] = fits;
        rem = mux_bits(g, fits, rem, diff);
    }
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
             return BITS{and_tree(g, same, 0, same.size())};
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

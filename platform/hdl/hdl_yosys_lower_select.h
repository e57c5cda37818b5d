#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hdl/hdl_yosys_cells.h"

// Multiplexers ($mux) and priority multiplexers ($pmux) in terms of the
// multiplexers and gates both netlists have, written once for the gate
// netlist and the design model. A builder B gives, for the cell being
// built:
//   B::SIG                             a bit: a net or a constant;
//   static SIG undefined(), low(), high()
//                                      the constants x, 0 and 1;
//   static bool is_net(SIG)            whether the bit is a net;
//   std::string bit_name(k)            the name of the node that drives
//                                      output bit k (asked once a bit);
//   std::string unique(name)           the name, made unique among nodes;
//   SIG net(name)                      a new net;
//   void mux(name, a, b, s, out)       out = s ? b : a;
//   void gate(name, type, ins, out)    an AND or OR of the bits;
//   void buffer(name, in, out)         out = in;
//   SIG any(name, bits)                the OR of the bits (the bit itself
//                                      when there is one).
// The order in which the lowering asks for names, nets and nodes is part of
// what it makes: a netlist numbers its nets and nodes in that order.

// A $pmux of fewer cases chooses among them by a chain of muxes (see
// hdl_lower_select): on a 32-bit processor core that maps to fewer LUTs
// than the OR of terms, which pays from this many cases on.
inline constexpr size_t HDL_SELECT_MIN_CASES = 4;

// The widest word whose decoded cases become a tree of muxes (64 leaves).
inline constexpr size_t HDL_SELECT_DECODE_MAX_BITS = 6;

// What the selects of a module's $pmux cells may decode: the output of each
// $eq of a word of nets against a constant -> (the word, the constant), and
// the nets registers drive.
template <class SIG>
struct HDL_SELECT_DECODES {
    std::unordered_map<SIG, std::pair<std::vector<SIG>, unsigned long long>> decodes;
    std::unordered_set<SIG> register_outputs;
};

// Notes one cell of the module in the table: a register's outputs, or an
// $eq (a $logic_not: the word equal to 0) of a word of at most
// HDL_SELECT_DECODE_MAX_BITS nets against a constant. has_q: whether the
// cell connects a port Q; sig(port): the bits of a port.
template <class B, class SIGS>
void hdl_select_note_cell(HDL_SELECT_DECODES<typename B::SIG>& d, std::string_view type, bool has_q, SIGS sig) {
    using SIG = typename B::SIG;
    if (type.find("dff") != std::string_view::npos && has_q) {
        for (SIG q : sig("Q"))
            if (B::is_net(q)) d.register_outputs.insert(q);
        return;
    }
    const bool is_zero = type == "$logic_not";
    if (type != "$eq" && !is_zero) return;
    std::vector<SIG> y = sig("Y"), a = sig("A");
    std::vector<SIG> b = is_zero ? std::vector<SIG>(a.size(), B::low()) : sig("B");
    if (y.empty() || !B::is_net(y[0]) || a.empty() || a.size() != b.size() || a.size() > HDL_SELECT_DECODE_MAX_BITS)
        return;
    unsigned long long value = 0;
    bool plain = true;
    for (size_t k = 0; k < a.size(); ++k) {
        plain = plain && B::is_net(a[k]) && (b[k] == B::low() || b[k] == B::high());
        if (b[k] == B::high()) value |= 1ULL << k;
    }
    if (plain) d.decodes[y[0]] = {a, value};
}

// The word a $pmux's selects decode when each select is the word equal to
// a constant of its own, the word of a few nets that no register drives (a
// state register's cases stay as they are, for the state machine and its
// next-state logic), and the cases give at least half of its values; empty
// otherwise.
template <class B>
std::vector<typename B::SIG> hdl_select_decoded_word(const HDL_SELECT_DECODES<typename B::SIG>& d,
                                                     const std::vector<typename B::SIG>& sl) {
    using SIG = typename B::SIG;
    std::vector<SIG> word;
    std::unordered_set<unsigned long long> values;
    for (SIG bit : sl) {
        auto it = B::is_net(bit) ? d.decodes.find(bit) : d.decodes.end();
        if (it == d.decodes.end() || (!word.empty() && it->second.first != word) ||
            !values.insert(it->second.second).second)
            return {};
        word = it->second.first;
    }
    for (SIG n : word)
        if (d.register_outputs.count(n)) return {};
    // A few cases over a wide word stay terms: the tree would test every
    // bit of the word on the way to each of them.
    if (2 * values.size() < (size_t{1} << word.size())) return {};
    return word;
}

namespace hdl_select_detail {

// out = the OR of the bits (a buffer of a lone bit, low for none).
template <class B>
void or_node(B& b, const std::string& name, const std::vector<typename B::SIG>& bits, typename B::SIG out) {
    if (bits.size() < 2) return b.buffer(name, bits.empty() ? B::low() : bits[0], out);
    b.gate(name, CDB_COMB_OR, bits, out);
}

// The tree over the word's low `bits` bits of the leaves from `base`.
template <class B>
typename B::SIG mux_tree(B& b, const std::string& nm, const std::vector<typename B::SIG>& word,
                         const std::vector<typename B::SIG>& leaves, size_t bits, size_t base) {
    using SIG = typename B::SIG;
    if (bits == 0) return leaves[base];
    SIG lo = mux_tree(b, nm, word, leaves, bits - 1, base);
    SIG hi = mux_tree(b, nm, word, leaves, bits - 1, base + (size_t{1} << (bits - 1)));
    if (lo == hi || hi == B::undefined()) return lo;
    if (lo == B::undefined()) return hi;
    SIG out = b.net(nm);
    b.mux(b.unique(nm + "~t"), lo, hi, word[bits - 1], out);
    return out;
}

// A $pmux whose selects decode a word: per output bit a tree of muxes over
// the word's bits, each leaf the data of the case of its value or the
// default. The mapper finds a multiplexer in it, where the OR of a term a
// case over the decoders hides one (a 16-way case of 32-bit words maps to
// half as many LUTs). An undefined leaf takes its neighbour.
template <class B>
void decoded_select(B& b, const HDL_SELECT_DECODES<typename B::SIG>& d, const std::vector<typename B::SIG>& y,
                    const std::vector<typename B::SIG>& a, const std::vector<typename B::SIG>& data,
                    const std::vector<typename B::SIG>& sl, const std::vector<typename B::SIG>& word) {
    using SIG = typename B::SIG;
    const size_t w = y.size();
    std::unordered_map<unsigned long long, size_t> case_of;
    for (size_t i = 0; i < sl.size(); ++i) case_of[d.decodes.at(sl[i]).second] = i;
    std::vector<SIG> leaves(size_t{1} << word.size());
    for (size_t k = 0; k < w; ++k) {
        std::string nm = b.bit_name(k);
        for (size_t v = 0; v < leaves.size(); ++v) {
            auto it = case_of.find(v);
            leaves[v] = it == case_of.end() ? a[k] : data[it->second * w + k];
        }
        SIG top = mux_tree(b, nm, word, leaves, word.size(), 0);
        b.buffer(nm, top == B::undefined() ? B::low() : top, y[k]);
    }
}

// A select of few cases: a chain of muxes over the cases, the last one at
// its end with no select of its own, under a mux on their selects' OR that
// takes the default (a net: a register's hold) while none is high; a
// constant default ends the chain instead.
template <class B, class DATA, class ACTIVE>
void select_chain(B& b, const std::string& nm, typename B::SIG held, DATA data, ACTIVE active,
                  const std::vector<typename B::SIG>& sl, typename B::SIG out) {
    using SIG = typename B::SIG;
    std::vector<size_t> kept;
    for (size_t i = 0; i < sl.size(); ++i)
        if (active(i) && data(i) != held) kept.push_back(i);
    if (kept.empty()) return b.buffer(nm, held == B::undefined() ? B::low() : held, out);
    const bool under_mux = B::is_net(held);
    SIG prev = under_mux ? data(kept.back()) : held;
    size_t chained = under_mux ? kept.size() - 1 : kept.size();
    for (size_t j = chained; j-- > 0;) {
        size_t i = kept[j];
        SIG o = j == 0 && !under_mux ? out : b.net(nm);
        b.mux(j == 0 && !under_mux ? nm : b.unique(nm + "~" + std::to_string(i)), prev, data(i), sl[i], o);
        prev = o;
    }
    if (!under_mux) {
        if (chained == 0) b.buffer(nm, prev, out);
        return;
    }
    std::vector<SIG> selects;
    for (size_t i : kept) selects.push_back(sl[i]);
    b.mux(nm, held, prev, b.any(nm + "~any", selects), out);
}

// $pmux: at most one select bit is high (yosys makes one only of cases that
// cannot match together, or that the source declares parallel), so per
// output bit the data of the selected case is an OR of one AND term a case,
// and the default holds while no select is high: a mux on the OR of the
// selects, which keeps a register's hold visible as its enable. A priority
// chain of muxes in the selects' order would hide from the mapper that the
// selects exclude each other: a 16-way case of 32-bit words mapped to half
// as many LUTs again as this form.
// Undefined inputs are a free choice: a case whose select or data bit is x
// adds nothing, and a case whose data bit is 0 adds no term. A case whose
// data is the default's joins the default; an undefined default is the data
// most cases give (a state machine's register holding its value in most
// states), else none: a plain OR (a chain of few cases takes the last
// case's data instead, whose select is then needed nowhere; below the OR of
// many terms, a mux on the OR of all other selects costs a 16-way case of
// words half as many LUTs again).
template <class B>
void select(B& b, const std::vector<typename B::SIG>& y, const std::vector<typename B::SIG>& a,
            const std::vector<typename B::SIG>& bb, const std::vector<typename B::SIG>& sl) {
    using SIG = typename B::SIG;
    size_t w = y.size(), n = sl.size();
    // The OR of a set of selects, made once for every bit that needs it.
    std::map<std::vector<SIG>, SIG> any_of;
    std::vector<SIG> selects, terms;
    std::map<SIG, int> repeats;
    for (size_t k = 0; k < w; ++k) {
        std::string nm = b.bit_name(k);
        auto data = [&](size_t i) { return bb[i * w + k]; };
        auto active = [&](size_t i) { return data(i) != B::undefined() && sl[i] != B::undefined(); };
        SIG held = a[k];
        if (held == B::undefined()) {
            repeats.clear();
            int most = 1;
            for (size_t i = 0; i < n; ++i)
                if (active(i) && B::is_net(data(i)) && ++repeats[data(i)] > most)
                    most = repeats[data(i)], held = data(i);
            for (size_t i = n; held == B::undefined() && n < HDL_SELECT_MIN_CASES && i-- > 0;)
                if (active(i)) held = data(i);
        }
        selects.clear();
        terms.clear();
        if (n < HDL_SELECT_MIN_CASES) {
            select_chain(b, nm, held, data, active, sl, y[k]);
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!active(i) || data(i) == held) continue;
            selects.push_back(sl[i]);
            if (data(i) == B::low()) continue;
            if (data(i) == B::high()) {
                terms.push_back(sl[i]);
                continue;
            }
            SIG t = b.net(nm);
            b.gate(b.unique(nm + "~" + std::to_string(i)), CDB_COMB_AND, {sl[i], data(i)}, t);
            terms.push_back(t);
        }
        if (held == B::undefined() || held == B::low()) {
            or_node(b, nm, terms, y[k]);
            continue;
        }
        if (selects.empty()) {
            b.buffer(nm, held, y[k]);
            continue;
        }
        auto [it, fresh] = any_of.emplace(selects, B::undefined());
        if (fresh) it->second = b.any(nm + "~any", selects);
        SIG picked = terms.empty() ? B::low() : terms.size() == 1 ? terms[0] : b.net(nm);
        if (terms.size() > 1) or_node(b, b.unique(nm + "~or"), terms, picked);
        b.mux(nm, held, picked, it->second, y[k]);
    }
}

}  // namespace hdl_select_detail

// A $mux (one select: Y = S ? B : A) or a $pmux (Y = the B slice of the
// first set bit of S, else A). A $mux, and a $pmux of one case, is per
// output bit a mux (a chain of them for the cases left); undefined inputs
// are a free choice (hdl_mux_bit_cases): no mux is built for them. A $pmux
// of more cases is a tree over the word its selects decode
// (hdl_select_decoded_word), else the OR of its cases' terms or a chain
// (see hdl_select_detail::select). decodes(): the module's table of
// decodes, asked for only by a $pmux of two cases or more.
template <class B, class DECODES>
void hdl_lower_mux(B& b, bool pmux, DECODES decodes, const std::vector<typename B::SIG>& y,
                   const std::vector<typename B::SIG>& a, const std::vector<typename B::SIG>& bb,
                   const std::vector<typename B::SIG>& sl) {
    using SIG = typename B::SIG;
    if (pmux && sl.size() > 1) {
        const HDL_SELECT_DECODES<SIG>& d = decodes();
        if (std::vector<SIG> word = hdl_select_decoded_word<B>(d, sl); !word.empty())
            return hdl_select_detail::decoded_select(b, d, y, a, bb, sl, word);
        return hdl_select_detail::select(b, y, a, bb, sl);
    }
    size_t w = y.size();
    int n = static_cast<int>(sl.size());
    std::vector<int> cases;
    cases.reserve(sl.size());
    for (size_t k = 0; k < w; ++k) {
        std::string nm = b.bit_name(k);
        auto data = [&](int i) { return bb[static_cast<size_t>(i) * w + k]; };
        auto undefined = [&](int i) {
            return data(i) == B::undefined() || sl[static_cast<size_t>(i)] == B::undefined();
        };
        int base = hdl_mux_bit_cases(a[k] == B::undefined(), n, undefined, cases);
        SIG prev = base < 0 ? a[k] : data(base);
        if (cases.empty()) b.buffer(nm, prev, y[k]);
        for (size_t j = cases.size(); j-- > 0;) {
            int i = cases[j];
            SIG out = j == 0 ? y[k] : b.net(nm);
            b.mux(j == 0 ? nm : b.unique(nm + "~" + std::to_string(i)), prev, data(i), sl[static_cast<size_t>(i)],
                  out);
            prev = out;
        }
    }
}

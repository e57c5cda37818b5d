/*
 * Finds the wires of a yosys module that hold the state of a state machine. Wires with an
 * fsm_encoding attribute are decided by that mark; the others must be the whole output of a $dff
 * or $adff and pass three tests on the cells around it. The next state must come from multiplexers
 * over constants and the state itself, the other users must set the state against constants, and
 * the next state must not become constant once no state matches. The tests share an index from net
 * bits to cell ports, and the second one relies on the multiplexers the first has recorded.
 */
#include "hdl/hdl_yosys_fsm.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hdl/hdl_yosys_json.h"

namespace {

using json = HDL_YOSYS_VALUE;

// A bit: a net number (never negative), or one of the constants below.
using BIT = long long;
// The constants are negative so that a single sign test tells them from nets, and a SIG can mix
// both.
constexpr BIT B0 = -1, B1 = -2, BX = -3, BZ = -4;
using SIG = std::vector<BIT>;

// Whatever is not a net, 0, 1 or z is read as x.
BIT bit_of(const json& v) {
    long long net = 0;
    switch (hdl_yosys_bit(v, &net)) {
        case HDL_YOSYS_BIT_NET: return net;
        case HDL_YOSYS_BIT_0: return B0;
        case HDL_YOSYS_BIT_1: return B1;
        case HDL_YOSYS_BIT_Z: return BZ;
        default: return BX;
    }
}

// A null pointer, as for a port that is not connected, gives an empty signal.
SIG sig_of(const json* bits) {
    SIG s;
    if (bits)
        for (const json& b : *bits) s.push_back(bit_of(b));
    return s;
}

bool is_const(BIT b) { return b < 0; }
// True for an empty signal too, so callers that need bits must check the size themselves.
bool all_const(const SIG& s) { return std::all_of(s.begin(), s.end(), is_const); }

// ---- three-valued logic on constant bits (x and z both unknown) ----------

BIT and3(BIT a, BIT b) { return a == B0 || b == B0 ? B0 : a == B1 && b == B1 ? B1 : BX; }
// A 1 on either side decides the result even when the other side is unknown: 1 or x is 1, while 0
// or x is x.
BIT or3(BIT a, BIT b) { return a == B1 || b == B1 ? B1 : a == B0 && b == B0 ? B0 : BX; }
BIT xor3(BIT a, BIT b) { return (a != B0 && a != B1) || (b != B0 && b != B1) ? BX : a == b ? B0 : B1; }
// A z comes out as x, as there is no inverted z.
BIT not3(BIT a) { return a == B0 ? B1 : a == B1 ? B0 : BX; }

// A value extended (with its sign bit when signed, else 0) or cut to width bits.
SIG extended(SIG v, size_t width, bool is_signed) {
    // Bits are stored lowest first, so back() is the sign bit. The two bits 11 widened to four
    // give 1111 when signed and 0011 when not; an empty value is filled with zeros.
    BIT pad = is_signed && !v.empty() ? v.back() : B0;
    v.resize(width, pad);
    return v;
}

// An empty value gives start, so start has to be the neutral value of op: 1 for and3, 0 for or3
// and xor3.
BIT reduce(const SIG& v, BIT start, BIT (*op)(BIT, BIT)) {
    BIT r = start;
    for (BIT b : v) r = op(r, b);
    return r;
}

// A one-bit result widened with zeros to width bits.
SIG widened(BIT b, size_t width) {
    SIG r(width, B0);
    if (width) r[0] = b;
    return r;
}

// Equality of two values, sign-extended only when both are signed.
BIT equal3(SIG a, SIG b, bool sa, bool sb) {
    size_t w = std::max(a.size(), b.size());
    a = extended(std::move(a), w, sa && sb);
    b = extended(std::move(b), w, sa && sb);
    BIT r = B1;
    for (size_t i = 0; i < w; ++i) {
        // One pair of known, different bits settles the matter whatever the unknown bits are: 1x
        // against 0x is unequal.
        if ((a[i] == B0 && b[i] == B1) || (a[i] == B1 && b[i] == B0)) return B0;
        // An unknown bit only makes the result x for now; the loop goes on because a higher bit
        // may still differ for certain.
        if (!(a[i] == B0 || a[i] == B1) || !(b[i] == B0 || b[i] == B1)) r = BX;
    }
    return r;
}

// The value of a combinational cell from constant inputs, false for a cell
// type this evaluation does not know.
bool compute(std::string_view type, const SIG& a, const SIG& b, bool sa, bool sb, size_t width, SIG* y) {
    // Both operands are brought to the width of Y before the gate is applied bit by bit, each
    // extended by its own sign flag.
    auto bitwise = [&](BIT (*op)(BIT, BIT)) {
        SIG x = extended(a, width, sa), z = extended(b, width, sb);
        y->resize(width);
        for (size_t i = 0; i < width; ++i) (*y)[i] = op(x[i], z[i]);
    };
    if (type == "$and") bitwise(and3);
    else if (type == "$or") bitwise(or3);
    else if (type == "$xor") bitwise(xor3);
    else if (type == "$xnor") bitwise([](BIT p, BIT q) { return not3(xor3(p, q)); });
    else if (type == "$not") bitwise([](BIT p, BIT) { return not3(p); });
    else if (type == "$pos") *y = extended(a, width, sa);
    else if (type == "$reduce_and") *y = widened(reduce(a, B1, and3), width);
    else if (type == "$reduce_or" || type == "$reduce_bool") *y = widened(reduce(a, B0, or3), width);
    else if (type == "$reduce_xor") *y = widened(reduce(a, B0, xor3), width);
    else if (type == "$reduce_xnor") *y = widened(not3(reduce(a, B0, xor3)), width);
    else if (type == "$logic_not") *y = widened(not3(reduce(a, B0, or3)), width);
    else if (type == "$logic_and") *y = widened(and3(reduce(a, B0, or3), reduce(b, B0, or3)), width);
    else if (type == "$logic_or") *y = widened(or3(reduce(a, B0, or3), reduce(b, B0, or3)), width);
    else if (type == "$eq") *y = widened(equal3(a, b, sa, sb), width);
    else if (type == "$ne") *y = widened(not3(equal3(a, b, sa, sb)), width);
    else return false;
    return true;
}

// A cell as seen through pointers and views into the module's JSON, which must outlive it. Ports
// are decoded anew on each call.
struct CELL {
    std::string_view type;
    const json* body = nullptr;
    const json* directions = nullptr;  // null for a cell of unknown kind (an instance)

    SIG port(const char* name) const { return sig_of(hdl_yosys_connection(*body, name)); }
    bool has(const char* name) const { return hdl_yosys_connection(*body, name) != nullptr; }
    bool direction_is(std::string_view port, std::string_view dir) const {
        if (!directions) return false;
        const json* d = directions->find(port);
        return d != directions->end() && d->is_string() && d->text() == dir;
    }
    bool is_signed(const char* param) const { return hdl_yosys_param_int(*body, param) != 0; }
};

using CELL_PORT = std::pair<int, std::string_view>;

// Indexes a module's connections once and then judges any number of its wires. It keeps pointers
// into the JSON, so the module must outlive it and stay unchanged.
class FINDER {
public:
    explicit FINDER(const json& module) {
        for (const auto& [name, port] : hdl_yosys_member(module, "ports").items())
            for (BIT b : sig_of(port.find("bits") != port.end() ? &port.at("bits") : nullptr))
                if (!is_const(b)) m_port_bits.insert(b);
        // Every (bit, cell, port) connection, then gathered by bit.
        struct AT {
            BIT bit;
            ENTRY entry;
        };
        std::vector<AT> all;
        BIT last = -1;
        for (const auto& [name, cell] : hdl_yosys_member(module, "cells").items()) {
            CELL c;
            c.body = &cell;
            c.type = cell.find("type") != cell.end() ? cell.at("type").text() : std::string_view();
            const json& dirs = hdl_yosys_member(cell, "port_directions");
            // Instances, and cells that list no directions, keep a null pointer here, which the
            // flags below take as a cell of unknown kind.
            if (!hdl_yosys_is_instance(c.type) && !dirs.empty()) c.directions = &dirs;
            int k = static_cast<int>(m_cells.size());
            m_cells.push_back(c);
            for (const auto& [port, bits] : hdl_yosys_member(cell, "connections").items()) {
                // A cell of unknown kind both drives and uses what it connects;
                // only a known one's outputs are evaluated.
                bool output = c.direction_is(port, "output");
                uint8_t flags = !c.directions ? DRIVES | USES
                                : output      ? DRIVES | EVALUATES
                                : c.direction_is(port, "input") ? USES
                                                                : 0;
                for (const json& bit : bits) {
                    BIT b = bit_of(bit);
                    if (is_const(b) || !flags) continue;
                    all.push_back({b, {k, port, flags}});
                    last = std::max(last, b);
                }
            }
        }
        // One slot per bit up to the highest one, plus an end slot. Without any connection last is
        // -1, which leaves a single 0, so the iterator arithmetic below still holds.
        m_first.assign(static_cast<size_t>(last + 2), 0);
        // A counting sort by bit. Counts go one slot up so that the running sum yields start
        // positions: connections at bits 2, 2 and 4 give 0 0 0 2 2 3, so bit 2 owns entries 0 and
        // 1, bit 3 none and bit 4 entry 2.
        for (const AT& at : all) ++m_first[static_cast<size_t>(at.bit) + 1];
        for (size_t i = 1; i < m_first.size(); ++i) m_first[i] += m_first[i - 1];
        m_entries.resize(all.size());
        std::vector<size_t> next(m_first.begin(), m_first.end() - 1);
        // Entries of one bit keep the order in which the cells were read.
        for (const AT& at : all) m_entries[next[static_cast<size_t>(at.bit)]++] = at.entry;
    }

    bool is_state_register(const json& netname) const {
        SIG wire = sig_of(&netname.at("bits"));
        // A single bit, a wire with an initial value and a wire that touches a module port are
        // refused before any tracing.
        if (wire.size() <= 1 || hdl_yosys_has_attribute(netname, "init") || at_port(wire)) return false;
        bool state = false, good = false, self_reset = false;
        for (const CELL_PORT& cp : cells_at(DRIVES, wire)) {
            const CELL& c = m_cells[cp.first];
            if ((c.type != "$dff" && c.type != "$adff") || cp.second != "Q") continue;
            SIG q = c.port("Q"), d = c.port("D");
            if (q != wire) continue;
            // The recorded multiplexers and the cache belong to one register, since q itself is a
            // leaf of its tree. The order matters: mux_tree fills m_mux_tree, and users_compare
            // then skips the cells in it.
            m_mux_tree.clear();
            std::map<SIG, bool> cache;
            std::set<int> busy;
            state = mux_tree(q, d, busy, cache);
            good = users_compare(q);
            if (!state) break;
            self_reset = resets_itself(q, d);
        }
        return state && good && !self_reset;
    }

private:
    std::vector<CELL> m_cells;
    enum : uint8_t { DRIVES = 1, USES = 2, EVALUATES = 4 };
    struct ENTRY {
        int cell;
        std::string_view port;
        uint8_t flags;
    };
    std::vector<size_t> m_first;  // by bit: its first entry; the next bit's first ends them
    std::vector<ENTRY> m_entries;
    std::unordered_set<BIT> m_port_bits;
    // Scratch state written from const methods, so one FINDER must not serve two threads at once.
    mutable std::set<int> m_mux_tree;

    bool at_port(const SIG& s) const {
        return std::any_of(s.begin(), s.end(), [&](BIT b) { return m_port_bits.count(b) != 0; });
    }

    // The (cell, port) connections at any bit of s with one of the flags, in
    // cell order, each once.
    std::vector<CELL_PORT> cells_at(uint8_t flags, const SIG& s) const {
        std::vector<CELL_PORT> out;
        for (BIT b : s) {
            // Wires and ports may carry net numbers above any that a cell connects; those lie
            // outside the index and have no entries.
            if (is_const(b) || static_cast<size_t>(b) + 1 >= m_first.size()) continue;
            for (size_t i = m_first[b]; i < m_first[b + 1]; ++i)
                if (m_entries[i].flags & flags) out.push_back({m_entries[i].cell, m_entries[i].port});
        }
        // A port that touches several bits of s was added once for each bit. Sorting puts these
        // copies side by side for unique, and also puts the ports of one cell next to each other,
        // which eval relies on.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // Whether sig comes from a tree of multiplexers whose leaves are
    // constants or the register's own output q.
    bool mux_tree(const SIG& q, const SIG& sig, std::set<int>& busy, std::map<SIG, bool>& cache) const {
        // Several paths may reach the same signal, so its answer is kept. A false answer can be
        // kept as well, because it fails the whole tree anyway.
        if (auto it = cache.find(sig); it != cache.end()) return it->second;
        auto done = [&](bool r) { return cache[sig] = r; };
        if (all_const(sig) || sig == q) return done(true);
        if (at_port(sig)) return done(false);
        for (const CELL_PORT& cp : cells_at(DRIVES, sig)) {
            const CELL& c = m_cells[cp.first];
            // Any driver other than a multiplexer output ends the search, and so does a
            // multiplexer already on the current path, which would mean a combinational loop.
            if ((c.type != "$mux" && c.type != "$pmux") || cp.second != "Y" || busy.count(cp.first))
                return done(false);
            busy.insert(cp.first);
            SIG a = c.port("A"), b = c.port("B");
            // A and then every slice of B as wide as A must qualify: with a 2-bit A and a 6-bit B
            // the slices start at 0, 2 and 4. An empty A would never advance the loop, hence the
            // test for it.
            bool ok = mux_tree(q, a, busy, cache);
            for (size_t i = 0; ok && !a.empty() && i < b.size(); i += a.size())
                ok = mux_tree(q, SIG(b.begin() + i, b.begin() + std::min(b.size(), i + a.size())), busy, cache);
            busy.erase(cp.first);
            if (!ok) return done(false);
            // Recorded only after all its data inputs have passed.
            m_mux_tree.insert(cp.first);
        }
        return done(true);
    }

    // Whether every use of q outside its multiplexer tree compares it whole
    // with a constant.
    bool users_compare(const SIG& q) const {
        if (at_port(q)) return false;
        for (const CELL_PORT& cp : cells_at(USES, q)) {
            const CELL& c = m_cells[cp.first];
            if (m_mux_tree.count(cp.first)) continue;
            // The logical not of the whole state is a comparison with zero, though it has no B
            // port.
            if (c.type == "$logic_not" && c.port("A") == q) continue;
            // Refuses the state as a select or as an input of an instance, for example; below,
            // cells with ports beyond A, B and Y are refused too.
            if (cp.second != "A" && cp.second != "B") return false;
            if (!c.has("A") || !c.has("B") || !c.has("Y")) return false;
            for (const auto& [port, bits] : hdl_yosys_member(*c.body, "connections").items())
                if (port != "A" && port != "B" && port != "Y") return false;
            if (c.port("A") == q && all_const(c.port("B"))) continue;
            if (c.port("B") == q && all_const(c.port("A"))) continue;
            return false;
        }
        return true;
    }

    // ---- constant evaluation ----------------------------------------------

    struct EVAL {
        // Values found or assumed so far, by net. The busy set holds the cells whose inputs are
        // being evaluated, to catch loops.
        std::unordered_map<BIT, BIT> values;
        std::set<int> busy;
    };

    // Bits without a known value stay net numbers, so all_const on the result tells whether
    // anything is still open.
    SIG valued(const SIG& s, const EVAL& e) const {
        SIG out = s;
        for (BIT& b : out)
            if (auto it = e.values.find(b); !is_const(b) && it != e.values.end()) b = it->second;
        return out;
    }

    void set(const SIG& s, const SIG& v, EVAL& e) const {
        for (size_t i = 0; i < s.size() && i < v.size(); ++i)
            if (!is_const(s[i])) e.values[s[i]] = v[i];
    }

    // The value of sig when its combinational drivers make it a constant.
    bool eval(const SIG& sig, EVAL& e, int busy_cell, SIG* value) const {
        *value = valued(sig, e);
        if (all_const(*value)) return true;
        // Coming back to a cell whose inputs are still being worked out means a loop, which has no
        // constant value. The outermost call passes -1, as it works for no cell.
        if (busy_cell >= 0 && !e.busy.insert(busy_cell).second) return false;
        bool ok = true;
        int previous = -1;
        // Searches from the valued signal, so bits already known do not have their drivers
        // evaluated.
        for (const CELL_PORT& cp : cells_at(EVALUATES, *value)) {
            if (cp.first == previous) continue;
            previous = cp.first;
            if (!eval_cell(cp.first, e)) {
                ok = false;
                break;
            }
        }
        // The mark must go before returning, since eval_cell calls here again with the same cell
        // for its next input.
        if (busy_cell >= 0) e.busy.erase(busy_cell);
        *value = valued(sig, e);
        // A bit that no evaluation settled is still a net and makes this false. An x counts as a
        // constant here.
        return ok && all_const(*value);
    }

    bool eval_cell(int k, EVAL& e) const {
        const CELL& c = m_cells[k];
        if (!c.has("Y")) return false;
        SIG y = c.port("Y");
        // Stops at outputs already valued, so the results assumed in resets_itself are not
        // computed over.
        if (all_const(valued(y, e))) return true;
        SIG s, a, b, out;
        // The select comes first, because only the data inputs it may choose have to be constant.
        if (c.has("S") && !eval(c.port("S"), e, k, &s)) return false;
        if (c.type == "$mux" || c.type == "$pmux") {
            std::vector<SIG> candidates;
            SIG sb = c.port("B");
            int set_bits = 0;
            for (size_t i = 0; i < s.size(); ++i) {
                if (s[i] == BX || s[i] == B1) {
                    // Select bit i chooses the i-th slice of Y's width: for a 2-bit Y, bit 2 takes
                    // bits 4 and 5 of B. The bounds are clamped in case B is shorter.
                    size_t from = std::min(sb.size(), i * y.size());
                    candidates.emplace_back(sb.begin() + from, sb.begin() + std::min(sb.size(), from + y.size()));
                }
                if (s[i] == B1) ++set_bits;
            }
            // A remains possible until some select bit is a definite 1, so an x select with no
            // such 1 considers both A and its slice of B.
            if (set_bits == 0) candidates.push_back(c.port("A"));
            for (const SIG& cand : candidates) {
                SIG v;
                if (!eval(cand, e, k, &v)) return false;
                if (out.empty()) out = v;
                // Bits on which the candidates disagree become x: an x select between 01 and 11
                // gives x1.
                for (size_t i = 0; i < out.size() && i < v.size(); ++i)
                    if (out[i] != v[i]) out[i] = BX;
            }
            set(y, out, e);
            return true;
        }
        if (c.has("A") && !eval(c.port("A"), e, k, &a)) return false;
        if (c.has("B") && !eval(c.port("B"), e, k, &b)) return false;
        // A cell type that compute does not know makes the whole evaluation fail, and the signal
        // counts as not constant.
        if (!compute(c.type, a, b, c.is_signed("A_SIGNED"), c.is_signed("B_SIGNED"), y.size(), &out)) return false;
        set(y, out, e);
        return true;
    }

    // Whether the register's next state is a constant once every comparison
    // of the state alone is taken as false (equalities) or true (the others).
    bool resets_itself(const SIG& q, const SIG& d) const {
        // With D = (q == 2) ? 1 : 0 the comparison is taken as false, D becomes the constant 0 and
        // the wire is refused. With D = go ? 1 : q the select does not depend on the state alone,
        // gets no value, and the evaluation fails, so the wire may stay.
        std::unordered_set<BIT> q_bits(q.begin(), q.end());
        EVAL e;
        for (const CELL_PORT& cp : cells_at(USES, q)) {
            const CELL& c = m_cells[cp.first];
            bool set_true = c.type == "$ne" || c.type == "$reduce_or" || c.type == "$reduce_bool";
            bool set_false = c.type == "$eq" || c.type == "$logic_not" || c.type == "$reduce_and";
            if (!set_true && !set_false) continue;
            bool on_state_alone = true;
            for (const auto& [port, bits] : hdl_yosys_member(*c.body, "connections").items())
                if (c.direction_is(port, "input"))
                    for (BIT b : sig_of(&bits))
                        if (!is_const(b) && !q_bits.count(b)) on_state_alone = false;
            // A comparison that also reads another net could go either way in an unmatched state,
            // so nothing is assumed about it.
            if (!on_state_alone) continue;
            for (const auto& [port, bits] : hdl_yosys_member(*c.body, "connections").items())
                if (c.direction_is(port, "output")) {
                    SIG out = sig_of(&bits);
                    set(out, SIG(out.size(), set_true ? B1 : B0), e);
                }
        }
        SIG value;
        return eval(d, e, -1, &value);
    }
};

}  // namespace

// The result holds views, not copies, so the text they point into must outlive the set.
std::unordered_set<std::string_view> hdl_yosys_state_registers(const json& module) {
    std::unordered_set<std::string_view> out;
    // Only a wire that a $dff or $adff drives whole can be one: the module
    // is indexed when there is such a wire.
    std::unordered_map<BIT, std::vector<SIG>> register_outputs;  // by first bit
    for (const auto& [name, cell] : hdl_yosys_member(module, "cells").items()) {
        std::string_view type = cell.find("type") != cell.end() ? cell.at("type").text() : std::string_view();
        if (type != "$dff" && type != "$adff") continue;
        SIG q = sig_of(hdl_yosys_connection(cell, "Q"));
        // Several registers may share a first bit, hence a list under each key; the full
        // comparison follows in driven_whole.
        if (q.size() > 1 && !is_const(q[0])) register_outputs[q[0]].push_back(std::move(q));
    }
    auto driven_whole = [&](const json& bits) {
        SIG wire = sig_of(&bits);
        auto it = wire.size() > 1 ? register_outputs.find(wire[0]) : register_outputs.end();
        return it != register_outputs.end() && std::find(it->second.begin(), it->second.end(), wire) != it->second.end();
    };
    std::unique_ptr<FINDER> finder;
    for (const auto& [name, nn] : hdl_yosys_member(module, "netnames").items()) {
        const json& attrs = hdl_yosys_member(nn, "attributes");
        if (const json* enc = attrs.find("fsm_encoding"); enc != attrs.end()) {
            // A user's mark stays, but not on a single bit (unless it says "none").
            bool none = enc->is_string() && enc->text() == "none";
            // A one-bit wire marked "none" is returned, one with any other mark is not. Either way
            // the structural tests are skipped.
            if (none || nn.at("bits").size() > 1) out.insert(name);
            continue;
        }
        if (!driven_whole(nn.at("bits"))) continue;
        // The index is built for the first wire that needs it and then serves the rest.
        if (!finder) finder = std::make_unique<FINDER>(module);
        if (finder->is_state_register(nn)) out.insert(name);
    }
    return out;
}

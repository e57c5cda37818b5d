// Clean-up passes on a gate netlist: constants, buffers, dead logic.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "engines/engines_io.h"
#include "sgate/sgate.h"
#include "sgate/sgate_removed_regs.h"

namespace engines {
namespace {

// What a COMB node reduces to when its constant inputs decide it or leave
// one input; none when it stays a gate.
std::optional<SIG> reduce_comb(const CDB_SGATE_COMB& g) {
    CDB_COMB_TYPE t = g.get_comb_type();
    if (t == CDB_COMB_NOT) return ~read(g.get_iterm(0));
    if (t == CDB_COMB_NAME_KEEPER) return std::nullopt;
    bool parity = false;
    std::optional<SIG> only;
    size_t open = 0;
    for (uint32_t k = 0; k < g.num_iterms(); ++k) {
        SIG s = read(g.get_iterm(k));
        if (!s.is_const()) {
            ++open;
            only = s;
            continue;
        }
        if (t == CDB_COMB_AND && !s.value) return SIG::constant(false);
        if (t == CDB_COMB_OR && s.value) return SIG::constant(true);
        if (t == CDB_COMB_XOR) parity ^= s.value;
    }
    if (open == 0) return SIG::constant(t == CDB_COMB_AND ? true : parity);
    if (open == 1) return parity ? ~*only : *only;
    return std::nullopt;
}

std::optional<SIG> reduce(const CDB_SGATE_NODE* n) {
    switch (n->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM: return read(n->get_iterm(0));
    case CDB_SGATE_COMB_ENUM: return reduce_comb(*static_cast<const CDB_SGATE_COMB*>(n));
    case CDB_SGATE_MUX_ENUM: {
        SIG a = read(n->get_iterm(0)), b = read(n->get_iterm(1)), s = read(n->get_iterm(2));
        if (s.is_const()) return s.value ? b : a;
        if (a == b) return a;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// A mark on nodes: those of the netlist's list (as it stood when the marks
// were made) by their place in it, any other in a set. A set of every node
// of a big netlist costs more than the passes that mark them.
class NODE_MARKS {
public:
    explicit NODE_MARKS(const CDB_SGATE_NETLIST& nl) : m_nl(nl), m_placed(nl.size(), 0) {}
    // Marks n; false when it was marked already.
    bool mark(const CDB_SGATE_NODE* n) {
        if (m_nl.lists_in_place(n, m_placed.size())) return !std::exchange(m_placed[n->get_position()], 1);
        return m_elsewhere.insert(n).second;
    }
    void unmark(const CDB_SGATE_NODE* n) {
        if (m_nl.lists_in_place(n, m_placed.size()))
            m_placed[n->get_position()] = 0;
        else
            m_elsewhere.erase(n);
    }
    bool marked(const CDB_SGATE_NODE* n) const {
        if (m_nl.lists_in_place(n, m_placed.size())) return m_placed[n->get_position()] != 0;
        return m_elsewhere.count(n) != 0;
    }

private:
    const CDB_SGATE_NETLIST& m_nl;
    std::vector<uint8_t> m_placed;
    std::unordered_set<const CDB_SGATE_NODE*> m_elsewhere;
};

// Replaces nodes by what they reduce to, revisiting the readers of each
// replaced node; only buffers when constants_too is off.
size_t simplify(CDB_SGATE_NETLIST& nl, bool constants_too) {
    std::deque<CDB_SGATE_NODE*> work;
    // Which nodes wait in work (every node at first). The removed are known
    // by their address alone: a removed node is gone.
    NODE_MARKS queued(nl);
    std::unordered_set<CDB_SGATE_NODE*> removed;
    auto queue = [&](CDB_SGATE_NODE* n) {
        if (queued.mark(n)) work.push_back(n);
    };
    for (CDB_SGATE_NODE* n : nl.live_nodes()) queue(n);
    size_t count = 0;
    while (!work.empty()) {
        CDB_SGATE_NODE* n = work.front();
        work.pop_front();
        if (removed.count(n)) continue;
        queued.unmark(n);
        if (n->num_oterms() != 1) continue;
        if (!constants_too && n->get_sgate_type() != CDB_SGATE_BUFFER_ENUM) continue;
        std::optional<SIG> s = reduce(n);
        CDB_SGATE_OTERM* out = n->get_oterm(0);
        if (!s || s->term == out) continue;
        for (CDB_SGATE_ITERM* f : out->fanouts()) queue(f->get_owner());
        replace_fanouts(out, *s);
        removed.insert(n);
        nl.delete_node(n);
        ++count;
    }
    return count;
}

bool is_root(const CDB_SGATE_NODE* n) {
    switch (n->get_sgate_type()) {
    case CDB_SGATE_IO_ENUM: return !n->is_input();
    case CDB_SGATE_COMPONENT_ENUM:
    case CDB_SGATE_STATE_ENUM:
    case CDB_SGATE_BOUNDARY_ENUM: return true;
    case CDB_SGATE_DFF_ENUM: return static_cast<const CDB_SGATE_DFF*>(n)->is_preserved();
    default: return n->is_wysiwyg();
    }
}

bool is_plain_register(const CDB_SGATE_NODE* n) {
    return n->get_sgate_type() == CDB_SGATE_DFF_ENUM && !static_cast<const CDB_SGATE_DFF*>(n)->is_preserved() &&
           n->num_iterms() == 5 && n->num_oterms() == 1;
}

// A register's power-up and its inputs as read, every field as it stands
// (a constant's unused inversion too): registers with equal keys are the
// same register.
struct REGISTER_KEY {
    bool high = false, dc = false;
    SIG ins[5];
    bool operator==(const REGISTER_KEY& o) const {
        if (high != o.high || dc != o.dc) return false;
        for (uint32_t k = 0; k < 5; ++k)
            if (ins[k].term != o.ins[k].term || ins[k].inv != o.ins[k].inv || ins[k].value != o.ins[k].value)
                return false;
        return true;
    }
};

struct REGISTER_KEY_HASH {
    size_t operator()(const REGISTER_KEY& key) const {
        uint64_t h = uint64_t{key.high} << 1 | uint64_t{key.dc};
        for (const SIG& s : key.ins) {
            const uint64_t word = reinterpret_cast<uintptr_t>(s.term) ^ (uint64_t{s.inv} << 62) ^ (uint64_t{s.value} << 63);
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

// A register whose inputs and power-up match another's is the same register.
size_t merge_registers(CDB_SGATE_NETLIST& nl) {
    std::unordered_map<REGISTER_KEY, CDB_SGATE_NODE*, REGISTER_KEY_HASH> seen;
    size_t merged = 0;
    for (CDB_SGATE_NODE* n : nl.live_nodes()) {
        if (!is_plain_register(n)) continue;
        auto* ff = static_cast<CDB_SGATE_DFF*>(n);
        REGISTER_KEY key;
        key.high = ff->is_power_up_high();
        key.dc = ff->is_power_up_dc();
        for (uint32_t k = 0; k < 5; ++k) key.ins[k] = read(n->get_iterm(k));
        auto [it, fresh] = seen.emplace(key, n);
        if (fresh || n->get_oterm(0) == it->second->get_oterm(0)) continue;
        replace_fanouts(n->get_oterm(0), SIG{it->second->get_oterm(0), false, false});
        nl.delete_node(n);
        ++merged;
    }
    return merged;
}

// The registers a fold assumes constant, numbered in the order they were
// added, each with the value it is assumed to hold while it still is. A
// term is looked up through its node's place in the netlist's list, not
// hashed: the checks look up every term they walk (a register not at its
// own place, if any, is kept in a map).
class ASSUMED {
public:
    explicit ASSUMED(const CDB_SGATE_NETLIST& nl) : m_nl(nl), m_number(nl.size(), 0) {}

    // Adds a register of the netlist's list (one output) assumed to hold c.
    void add(CDB_SGATE_NODE* reg, bool c) {
        m_registers.push_back(reg);
        m_value.push_back(c);
        m_held.push_back(1);
        ++m_count;
        const auto number = static_cast<uint32_t>(m_registers.size());
        if (m_nl.lists_in_place(reg, m_number.size()))
            m_number[reg->get_position()] = number;
        else
            m_elsewhere[reg] = number;
    }
    size_t registers() const { return m_registers.size(); }
    CDB_SGATE_NODE* reg(uint32_t i) const { return m_registers[i]; }
    bool value(uint32_t i) const { return m_value[i] != 0; }
    bool held(uint32_t i) const { return m_held[i] != 0; }
    void drop(uint32_t i) {
        m_held[i] = 0;
        --m_count;
    }
    // How many are still assumed.
    size_t count() const { return m_count; }
    // The number of the register still assumed whose output t is, or -1.
    int64_t number_of(const CDB_SGATE_OTERM* t) const {
        const CDB_SGATE_NODE* n = t->get_owner();
        const uint32_t p = n->get_position();
        uint32_t number = 0;
        if (p < m_number.size() && m_number[p] != 0 && m_nl.lists_in_place(n, m_number.size())) {
            number = m_number[p];
        } else if (!m_elsewhere.empty()) {
            auto it = m_elsewhere.find(n);
            if (it != m_elsewhere.end()) number = it->second;
        }
        if (number == 0 || !m_held[number - 1]) return -1;
        return number - 1;
    }

private:
    const CDB_SGATE_NETLIST& m_nl;
    std::vector<uint32_t> m_number;  // by place in the list: the register's number + 1, 0 for none
    std::unordered_map<const CDB_SGATE_NODE*, uint32_t> m_elsewhere;  // ... for one not at its place
    std::vector<CDB_SGATE_NODE*> m_registers;
    std::vector<uint8_t> m_value, m_held;
    size_t m_count = 0;
};

// Three-valued evaluation of the logic that feeds a register's data, with
// the outputs of the registers assumed constant read as their values and
// every other source unknown; the walk stops (unknown) after a budget of
// nodes so that each register costs at most that much. The assumed
// registers the walk read are noted, so that the caller knows whose data
// to look at again when an assumption falls.
class HOLD_CHECK {
public:
    enum VALUE : uint8_t { ZERO, ONE, UNKNOWN };

    explicit HOLD_CHECK(const ASSUMED& assumed) : m_assumed(assumed) {}

    // Whether the register's data reads c while every assumed register
    // holds its value.
    bool holds(const CDB_SGATE_NODE& reg, bool c) {
        m_budget = 256;
        m_memo.clear();
        m_read.clear();
        return value(read(reg.get_iterm(0))) == (c ? ONE : ZERO);
    }

    // The assumed registers the last check read, by number.
    const std::vector<uint32_t>& read_registers() const { return m_read; }

private:
    static VALUE flip(VALUE v) { return v == UNKNOWN ? v : v == ONE ? ZERO : ONE; }

    VALUE value(const SIG& s) {
        if (s.is_const()) return s.value ? ONE : ZERO;
        VALUE v = term_value(s.term);
        return s.inv ? flip(v) : v;
    }

    VALUE term_value(const CDB_SGATE_OTERM* t) {
        if (const VALUE* known = m_memo.find(t)) return *known;
        VALUE v = UNKNOWN;
        if (const int64_t held = m_assumed.number_of(t); held >= 0) {
            v = m_assumed.value(static_cast<uint32_t>(held)) ? ONE : ZERO;
            m_read.push_back(static_cast<uint32_t>(held));
        } else if (m_budget-- > 0) {
            v = node_value(*t->get_owner());
        }
        m_memo.set(t, v);
        return v;
    }

    VALUE input(const CDB_SGATE_NODE& n, uint32_t k) { return value(read(n.get_iterm(k))); }

    VALUE node_value(const CDB_SGATE_NODE& n) {
        if (n.num_oterms() != 1) return UNKNOWN;
        switch (n.get_sgate_type()) {
        case CDB_SGATE_BUFFER_ENUM: return input(n, 0);
        case CDB_SGATE_MUX_ENUM: {
            VALUE s = input(n, 2);
            if (s != UNKNOWN) return input(n, s == ONE ? 1 : 0);
            VALUE a = input(n, 0);
            return a != UNKNOWN && a == input(n, 1) ? a : UNKNOWN;
        }
        case CDB_SGATE_COMB_ENUM: return comb_value(static_cast<const CDB_SGATE_COMB&>(n));
        default: return UNKNOWN;
        }
    }

    VALUE comb_value(const CDB_SGATE_COMB& g) {
        CDB_COMB_TYPE t = g.get_comb_type();
        if (t == CDB_COMB_NOT) return flip(input(g, 0));
        if (t == CDB_COMB_NAME_KEEPER) return UNKNOWN;
        bool unknown = false, parity = false;
        for (uint32_t k = 0; k < g.num_iterms(); ++k) {
            VALUE v = input(g, k);
            if (v == UNKNOWN) {
                unknown = true;
                if (t == CDB_COMB_XOR) return UNKNOWN;
                continue;
            }
            if (t == CDB_COMB_AND && v == ZERO) return ZERO;
            if (t == CDB_COMB_OR && v == ONE) return ONE;
            parity ^= v == ONE;
        }
        if (unknown) return UNKNOWN;
        if (t == CDB_COMB_XOR) return parity ? ONE : ZERO;
        return t == CDB_COMB_AND ? ONE : ZERO;
    }

    // The values one check found, by term: a table open-addressed by the
    // term's address that the next check empties by counting a generation
    // on, so that the checks of a netlist's registers (tens of thousands,
    // each a few hundred terms) neither free nor clear what the last one
    // used.
    class MEMO {
    public:
        void clear() {
            m_used = 0;
            if (++m_generation != 0) return;
            for (SLOT& s : m_slots) s.generation = 0;
            m_generation = 1;
        }
        const VALUE* find(const CDB_SGATE_OTERM* t) const {
            if (m_slots.empty()) return nullptr;
            const SLOT& s = m_slots[slot_of(t)];
            return s.generation == m_generation ? &s.value : nullptr;
        }
        void set(const CDB_SGATE_OTERM* t, VALUE v) {
            if ((m_used + 1) * 2 > m_slots.size()) grow();
            SLOT& s = m_slots[slot_of(t)];
            if (s.generation != m_generation) ++m_used;
            s = SLOT{t, m_generation, v};
        }

    private:
        struct SLOT {
            const CDB_SGATE_OTERM* term = nullptr;
            uint32_t generation = 0;
            VALUE value = UNKNOWN;
        };
        // The slot holding t in this generation, else the free one where it goes.
        size_t slot_of(const CDB_SGATE_OTERM* t) const {
            const size_t mask = m_slots.size() - 1;
            size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(t) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask;
            while (m_slots[i].generation == m_generation && m_slots[i].term != t) i = (i + 1) & mask;
            return i;
        }
        void grow() {
            std::vector<SLOT> old(std::max<size_t>(m_slots.size() * 2, 1024));
            old.swap(m_slots);
            const uint32_t generation = m_generation;
            m_used = 0;
            for (const SLOT& s : old)
                if (s.generation == generation) {
                    m_slots[slot_of(s.term)] = s;
                    ++m_used;
                }
        }
        std::vector<SLOT> m_slots;
        uint32_t m_generation = 1;
        size_t m_used = 0;
    };

    const ASSUMED& m_assumed;
    int m_budget = 0;
    MEMO m_memo;
    std::vector<uint32_t> m_read;
};

// The one value a register could be stuck at: the value it powers up to,
// or, powering up to anything, the free choice; none when a clear or
// preset could take it to the other value.
std::optional<bool> stuck_candidate(const CDB_SGATE_NODE& n, bool free_choice) {
    const auto& ff = static_cast<const CDB_SGATE_DFF&>(n);
    bool c = ff.is_power_up_dc() ? free_choice : ff.is_power_up_high();
    SIG other_async = read(n.get_iterm(c ? 3 : 4));  // a clear leaves 1, a preset 0
    if (!other_async.is(true)) return std::nullopt;
    return c;
}

// Registers that can only ever hold one value each are those constants:
// each powers up to its value (or to anything; then free_choice is taken),
// no clear or preset can take it elsewhere, and while all of them hold
// their values the data of each reads its value, whatever the rest of the
// design does (a constant, its own output, the output of another such
// register, logic that reads so). The set is found from every candidate
// down: one whose data can leave its value goes, and the registers whose
// data read it are looked at again, until none goes.
size_t fold_constant_registers(CDB_SGATE_NETLIST& nl, bool free_choice) {
    ASSUMED assumed(nl);
    for (CDB_SGATE_NODE* n : nl.live_nodes()) {
        if (!is_plain_register(n)) continue;
        std::optional<bool> c = stuck_candidate(*n, free_choice);
        if (!c) continue;
        assumed.add(n, *c);
    }
    // By number: the registers whose checks read each one, and whether it
    // waits in work.
    const size_t candidates = assumed.registers();
    std::vector<std::vector<uint32_t>> readers(candidates);
    std::vector<uint8_t> queued(candidates, 1);
    std::deque<uint32_t> work;
    for (uint32_t i = 0; i < candidates; ++i) work.push_back(i);
    HOLD_CHECK check(assumed);
    while (!work.empty()) {
        const uint32_t i = work.front();
        work.pop_front();
        queued[i] = 0;
        if (!assumed.held(i)) continue;
        if (check.holds(*assumed.reg(i), assumed.value(i))) {
            for (const uint32_t r : check.read_registers()) readers[r].push_back(i);
            continue;
        }
        assumed.drop(i);
        for (const uint32_t reader : readers[i])
            if (assumed.held(reader) && !std::exchange(queued[reader], 1)) work.push_back(reader);
        std::vector<uint32_t>().swap(readers[i]);
    }
    for (uint32_t i = 0; i < candidates; ++i) {
        if (!assumed.held(i)) continue;
        CDB_SGATE_NODE* n = assumed.reg(i);
        replace_fanouts(n->get_oterm(0), SIG::constant(assumed.value(i)));
        nl.delete_node(n);
    }
    return assumed.count();
}

// A register whose data is a mux with its own output on one side holds
// while the select chooses that side: the select (ANDed with any enable it
// has) becomes its enable and the other side its data, until its data is
// no such mux. The hold leaves the logic the mapper sees.
size_t extract_enables(CDB_SGATE_NETLIST& nl) {
    size_t moved = 0;
    BUILDER g(nl, "ena");
    for (CDB_SGATE_NODE* n : nl.live_nodes()) {
        if (!is_plain_register(n)) continue;
        SIG q{n->get_oterm(0), false, false};
        for (SIG d = read(n->get_iterm(0)); !d.is_const() && !d.inv; d = read(n->get_iterm(0))) {
            const CDB_SGATE_NODE* m = d.term->get_owner();
            if (m->get_sgate_type() != CDB_SGATE_MUX_ENUM) break;
            SIG when0 = read(m->get_iterm(0)), when1 = read(m->get_iterm(1)), sel = read(m->get_iterm(2));
            if (!(when0 == q) && !(when1 == q)) break;
            bool hold0 = when0 == q;
            connect(n->get_iterm(2), g.AND(read(n->get_iterm(2)), hold0 ? sel : ~sel));
            connect(n->get_iterm(0), hold0 ? when1 : when0);
            ++moved;
        }
    }
    return moved;
}

}  // namespace
}  // namespace engines

using namespace engines;

size_t engines_simplify_registers(CDB_SGATE_NETLIST& netlist) {
    extract_enables(netlist);
    size_t total = 0;
    for (size_t round = 0; round < 8; ++round) {
        size_t n = fold_constant_registers(netlist, false) + fold_constant_registers(netlist, true) +
                   merge_registers(netlist);
        if (n == 0) break;
        total += n + engines_propagate_constants(netlist);
    }
    return total;
}

size_t engines_propagate_constants(CDB_SGATE_NETLIST& netlist) { return simplify(netlist, true); }

size_t engines_remove_buffers(CDB_SGATE_NETLIST& netlist) { return simplify(netlist, false); }

size_t engines_remove_dead_logic(CDB_SGATE_NETLIST& netlist) {
    std::vector<CDB_SGATE_NODE*> nodes = netlist.live_nodes(), stack;
    // The live nodes (a source from outside the netlist, if any, is walked
    // through too).
    NODE_MARKS live(netlist);
    for (CDB_SGATE_NODE* n : nodes)
        if (is_root(n) && live.mark(n)) stack.push_back(n);
    while (!stack.empty()) {
        CDB_SGATE_NODE* n = stack.back();
        stack.pop_back();
        for (uint32_t k = 0; k < n->num_iterms(); ++k) {
            CDB_SGATE_NODE* src = n->get_iterm(k)->get_source_node();
            if (src && live.mark(src)) stack.push_back(src);
        }
    }
    size_t removed = 0;
    for (CDB_SGATE_NODE* n : nodes) {
        if (live.marked(n) || n->get_sgate_type() == CDB_SGATE_IO_ENUM) continue;
        netlist.delete_node(n);
        ++removed;
    }
    return removed;
}

size_t engines_clean_up(CDB_SGATE_NETLIST& netlist) {
    // Registers the project preserves are roots of the dead-logic removal.
    cdb_sgate_mark_preserved_registers(netlist);
    size_t n = engines_lower_cells(netlist);
    n += engines_propagate_constants(netlist);
    n += engines_simplify_registers(netlist);
    n += engines_remove_dead_logic(netlist);
    netlist.garbage_collect();
    return n;
}

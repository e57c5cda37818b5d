/*
 * Reads, rewires and builds netlist logic through SIG values. read turns an input term into a
 * signal, connect writes one back, and replace_fanouts uses connect to move readers to another
 * source. BUILDER tries its folds first and adds a node only when none applies, so a result may be
 * an operand or a constant.
 */
#include "engines/engines_gates.h"

namespace engines {

SIG read(const CDB_SGATE_ITERM* t) {
    if (!t) return SIG::constant(false);
    if (CDB_SGATE_OTERM* s = t->get_source()) return SIG{s, t->is_inverted(), false};
    bool v = t->is_vcc();
    // Inversion counts only for a real tie: an inverted tie to 1 reads 0, while an unconnected
    // term reads 0 even when inverted.
    return SIG::constant(t->is_vcc_or_gnd() && t->is_inverted() ? !v : v);
}

void connect(CDB_SGATE_ITERM* t, const SIG& s) {
    if (!s.is_const()) {
        t->change_fanin(s.term, 0, s.inv);
        return;
    }
    // read applies the inversion to ties as well, so one left over here would flip the constant
    // written below.
    t->clear_invert();
    if (s.value) t->set_vcc();
    else t->set_gnd();
}

void replace_fanouts(CDB_SGATE_OTERM* from, const SIG& s) {
    for (CDB_SGATE_ITERM* f : from->fanouts()) {
        bool inv = f->is_inverted();
        connect(f, inv ? ~s : s);
    }
}

SIG BUILDER::AND(const SIG& a, const SIG& b) {
    if (a.is(false) || b.is(false)) return SIG::constant(false);
    if (a.is(true)) return b;
    if (b.is(true)) return a;
    if (a == b) return a;
    if (a == ~b) return SIG::constant(false);
    return gate(CDB_COMB_AND, a, b);
}

SIG BUILDER::XOR(const SIG& a, const SIG& b) {
    if (a.is_const()) return a.value ? ~b : b;
    if (b.is_const()) return b.value ? ~a : a;
    if (a == b) return SIG::constant(false);
    if (a == ~b) return SIG::constant(true);
    return gate(CDB_COMB_XOR, a, b);
}

SIG BUILDER::MUX(const SIG& sel, const SIG& when0, const SIG& when1) {
    if (sel.is_const()) return sel.value ? when1 : when0;
    if (when0 == when1) return when0;
    if (when0.is(false)) return AND(sel, when1);
    if (when1.is(false)) return AND(~sel, when0);
    if (when0.is(true)) return OR(~sel, when1);
    if (when1.is(true)) return OR(sel, when0);
    auto* m = new CDB_SGATE_MUX(nullptr);
    m->set_string_name(m_stem + "~mux" + std::to_string(m_made++));
    m_nl.add_node(m);
    connect(m->get_iterm(0), when0);
    connect(m->get_iterm(1), when1);
    connect(m->get_iterm(2), sel);
    return SIG{m->get_oterm(0), false, false};
}

SIG BUILDER::AND_ALL(const BITS& bits) {
    // Starting from 1 makes an empty list give constant 1 and lets a single bit come back without
    // a gate.
    SIG acc = SIG::constant(true);
    for (const SIG& b : bits) acc = AND(acc, b);
    return acc;
}

SIG BUILDER::gate(CDB_COMB_TYPE t, const SIG& a, const SIG& b) {
    auto* g = new CDB_SGATE_COMB(nullptr, t, 2);
    g->set_string_name(m_stem + "~g" + std::to_string(m_made++));
    m_nl.add_node(g);
    connect(g->get_iterm(0), a);
    connect(g->get_iterm(1), b);
    return SIG{g->get_oterm(0), false, false};
}

}  // namespace engines

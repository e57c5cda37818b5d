/*
 * Classifies gate-level nodes, reads and edits registers, rewires terminals, and also attaches
 * assignments and counts nodes. Register questions share two helpers: power_up_of reads the
 * power-up bits of both DFF nodes and flip-flop cells, and register_input picks one input by its
 * role from the form that sgate_read_register fills. The rewiring functions change connections
 * only and delete no node, so a node taken out of a path stays in the netlist until the caller
 * removes it.
 */
#include "sutil/sutil_netlist.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"

namespace {

bool is_pin(const CDB_SGATE_NODE* n, CDB_IO_TYPE t) {
    // The type test must come before the cast, since static_cast does not check that the node
    // really is of the derived class. Null answers false.
    return n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && static_cast<const CDB_SGATE_IO*>(n)->get_io_type() == t;
}

bool is_buffer(const CDB_SGATE_NODE* n, CDB_BUFFER_TYPE t) {
    return n && n->get_sgate_type() == CDB_SGATE_BUFFER_ENUM && static_cast<const CDB_SGATE_BUFFER*>(n)->get_buffer_type() == t;
}

}  // namespace

bool sutil_is_a_input_pin(const CDB_SGATE_NODE* node) { return is_pin(node, CDB_IO_INPUT); }
bool sutil_is_a_output_pin(const CDB_SGATE_NODE* node) { return is_pin(node, CDB_IO_OUTPUT); }
bool sutil_is_a_bidir_pin(const CDB_SGATE_NODE* node) { return is_pin(node, CDB_IO_BIDIR); }
bool sutil_is_a_force_buffer(const CDB_SGATE_NODE* node) { return is_buffer(node, CDB_BUFFER_PRIM_FORCE); }

bool sutil_is_a_global_buffer(const CDB_SGATE_NODE* node) {
    return is_buffer(node, CDB_BUFFER_GLOB) || is_buffer(node, CDB_BUFFER_ROW_GLOB);
}

bool sutil_is_a_open_drain(const CDB_SGATE_NODE* node) {
    return node && node->get_sgate_type() == CDB_SGATE_IO_BUF_ENUM &&
           static_cast<const CDB_SGATE_IO_BUF*>(node)->get_io_buf_type() == CDB_IO_BUF_OPDRN;
}

namespace {

// The power-up bits of a register node: (don't care, high); none for other nodes.
std::optional<std::pair<bool, bool>> power_up_of(const CDB_SGATE_NODE* node) {
    if (node == nullptr) return std::nullopt;
    if (node->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
        const auto* dff = static_cast<const CDB_SGATE_DFF*>(node);
        return std::pair(dff->is_power_up_dc(), dff->is_power_up_high());
    }
    if (!node->is_wysiwyg()) return std::nullopt;
    const auto* cell = static_cast<const CDB_SGATE_WYSIWYG*>(node);
    // A WYSIWYG cell that is no flip-flop gives no bits, just like a node of another type.
    if (!cell->is_ff()) return std::nullopt;
    return std::pair(cell->is_power_up_dc(), cell->is_power_up_high());
}

}  // namespace

// False covers both a register whose bit is clear and a node that is no register, so a caller that
// must tell them apart has to check the node itself.
bool sutil_dff_power_up_dc(const CDB_SGATE_NODE* node) {
    const auto bits = power_up_of(node);
    return bits && bits->first;
}

// Returns the high bit as stored without looking at the don't-care bit; ask sutil_dff_power_up_dc
// as well where the difference matters.
bool sutil_dff_powers_up_high(const CDB_SGATE_NODE* node) {
    const auto bits = power_up_of(node);
    return bits && bits->second;
}

void sutil_set_dff_powers_up_high(CDB_SGATE_NODE* node, bool high) {
    // Besides skipping nodes that are no register, this test makes the last cast below valid: what
    // passes it and is not a DFF node is a WYSIWYG flip-flop.
    if (!power_up_of(node)) return;
    if (node->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
        auto* dff = static_cast<CDB_SGATE_DFF*>(node);
        // A definite level replaces don't care, so this bit is cleared for low as well as for
        // high.
        dff->set_power_up_dc(false);
        dff->set_power_up_high(high);
        return;
    }
    auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(node);
    cell->set_power_up_dc(false);
    cell->set_power_up_high(high);
}

namespace {

SGATE_REGISTER_INPUT register_input(const CDB_SGATE_NODE* node, SGATE_REGISTER_ROLE role) {
    SGATE_REGISTER_FORM form;
    // Null, or a node that cannot be read as a register, gives an empty input, and the form is not
    // looked at.
    if (node == nullptr || !sgate_read_register(*node, &form)) return {};
    return form[role];
}

}  // namespace

SGATE_REGISTER_INPUT sutil_get_dff_data(const CDB_SGATE_NODE* node) { return register_input(node, SGATE_REGISTER_D); }
SGATE_REGISTER_INPUT sutil_get_dff_sload(const CDB_SGATE_NODE* node) {
    return register_input(node, SGATE_REGISTER_SLOAD);
}
SGATE_REGISTER_INPUT sutil_get_dff_aload(const CDB_SGATE_NODE* node) {
    return register_input(node, SGATE_REGISTER_ALOAD);
}
SGATE_REGISTER_INPUT sutil_get_dff_clear(const CDB_SGATE_NODE* node) {
    return register_input(node, SGATE_REGISTER_ACLR);
}
SGATE_REGISTER_INPUT sutil_get_dff_sclear(const CDB_SGATE_NODE* node) {
    return register_input(node, SGATE_REGISTER_SCLR);
}
SGATE_REGISTER_INPUT sutil_get_dff_preset(const CDB_SGATE_NODE* node) {
    return register_input(node, SGATE_REGISTER_ASET);
}

// Takes a one-input node out of its path by moving every fanout of its outputs to the source of
// its input, or to the input's constant when it has no source. The node's type is not checked, so
// the caller must pass one that only passes on or inverts its input. False means that nothing was
// changed.
bool sutil_excise_buffer(CDB_SGATE_NODE* node) {
    if (!node || node->num_iterms() != 1) return false;
    CDB_SGATE_ITERM* in = node->get_iterm(0);
    if (!in) return false;
    CDB_SGATE_OTERM* source = in->get_source();
    for (uint32_t k = 0; k < node->num_oterms(); ++k) {
        CDB_SGATE_OTERM* out = node->get_oterm(k);
        if (!out) continue;
        // True when exactly one end of the node inverts. With an inverted input and a plain
        // output, flip is true; a fanout that is itself inverted then gets inv = (true != true) =
        // false, since the two inversions cancel.
        const bool flip = in->is_inverted() != out->is_inverted();
        for (CDB_SGATE_ITERM* f : out->fanouts()) {
            const bool inv = f->is_inverted() != flip;
            if (source) {
                f->change_fanin(source, 0, inv);
            } else {
                // With no source the fanout is detached first. If the input holds no constant
                // either, it is left unconnected.
                out->delete_fanout(f, CDB_CONNECT_STATE_CLEAR_CONSTANT);
                // A constant passes through, its inversion folded in.
                if (in->is_vcc_or_gnd()) (in->is_vcc() != inv) ? f->set_vcc() : f->set_gnd();
                // The constant set above already includes the inversion: VCC with inv true became
                // GND, and a flag left set would turn it back into VCC.
                f->clear_invert();
            }
        }
    }
    // Comes after the loop because every fanout still needs the input's inversion and constant.
    in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    return true;
}

void sutil_move_fanin(CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to) {
    // Moving a terminal onto itself has to stop here, as the disconnects below would drop the very
    // connection being moved.
    if (!from || !to || from == to) return;
    to->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    if (CDB_SGATE_OTERM* s = from->get_source()) to->change_fanin(s, 0, from->is_inverted());
    else if (from->is_vcc()) to->set_vcc();
    else if (from->is_gnd()) to->set_gnd();
    // change_fanin carries the inversion along with a source, but a constant or open input needs
    // it set separately. Unlike in sutil_excise_buffer it is not folded in: an inverted GND
    // arrives as GND with the invert flag.
    if (!from->get_source() && from->is_inverted()) to->set_invert();
    // The old terminal is released last, after its source, constant and inversion have been read.
    from->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    from->clear_invert();
}

void sutil_swap_instance_names(CDB_SGATE_NODE* a, CDB_SGATE_NODE* b) {
    if (!a || !b || a == b) return;
    HDB_INSTANCE_NAME* na = a->get_instance_name();
    a->set_instance_name(b->get_instance_name());
    b->set_instance_name(na);
    CDB_SGATE_OTERM* oa = a->get_preferred_oterm();
    CDB_SGATE_OTERM* ob = b->get_preferred_oterm();
    // The node names are already swapped at this point; if either node has no preferred terminal,
    // the terminal names and their flags stay as they are.
    if (!oa || !ob) return;
    HDB_INSTANCE_NAME* ta = oa->get_instance_name();
    oa->set_instance_name(ob->get_instance_name());
    ob->set_instance_name(ta);
    // The temporary mark describes the name, so it moves with it. Both flags are read before
    // either is written: if only the first terminal was marked, only the second is marked
    // afterwards.
    const bool temp_a = oa->test_flags(CDB_TERM_TEMPORARY_NAME);
    const bool temp_b = ob->test_flags(CDB_TERM_TEMPORARY_NAME);
    temp_b ? oa->set_flag_bits(CDB_TERM_TEMPORARY_NAME) : oa->clear_flag_bits(CDB_TERM_TEMPORARY_NAME);
    temp_a ? ob->set_flag_bits(CDB_TERM_TEMPORARY_NAME) : ob->clear_flag_bits(CDB_TERM_TEMPORARY_NAME);
}

HDB_ASSIGNMENT* sutil_attach_assignment_to_iname(HDB_INSTANCE_NAME* iname, int variable, const char* value,
                                                 int section_kind) {
    HDB_NAMESPACE* ns = iname ? iname->get_namespace() : nullptr;
    // A null name, or one without a namespace, has no section to hold the assignment. Null is also
    // the result when the assignment cannot be created.
    if (!ns) return nullptr;
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = section_kind;
    info.variable = variable;
    info.value = value;
    info.target = iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    HDB_ASSIGNMENT* a = hdb_namespace_section(ns)->create_assignment_in_subsection(info);
    if (a) a->create_option(nullptr, iname);
    return a;
}

HDB_ASSIGNMENT* sutil_attach_bool_assignment_to_iname(HDB_INSTANCE_NAME* iname, int variable, bool value,
                                                      int section_kind) {
    return sutil_attach_assignment_to_iname(iname, variable, value ? "ON" : "OFF", section_kind);
}

void SUTIL_STATS::report_on_netlist(const CDB_SGATE_NETLIST* netlist, int level, const std::string& title,
                                    bool by_fanout) {
    if (!netlist) return;
    // A negative level selects 2, while 0 is kept as given.
    const auto shown = static_cast<MSG_D_LEVEL>(level < 0 ? 2 : level);
    // The sorted map lists types by name, so reports of two runs can be compared line by line.
    std::map<std::string, size_t> by_type;
    size_t nodes = 0, fanout_free = 0;
    for (const CDB_SGATE_NODE* n : netlist->live_nodes()) {
        ++nodes;
        ++by_type[n->get_string_type_name()];
        // Adds 1 for a node without fanout and 0 otherwise; the sum is gathered in any case but
        // shown only with by_fanout.
        fanout_free += !n->has_fanout();
    }
    msg_local_debug("SUTIL", shown, "%s: %zu nodes", title.c_str(), nodes);
    for (const auto& [type, count] : by_type)
        msg_local_debug("SUTIL", shown, "%s:   %s %zu", title.c_str(), type.c_str(), count);
    if (by_fanout) msg_local_debug("SUTIL", shown, "%s: %zu nodes without fanout", title.c_str(), fanout_free);
}

// Fix-ups of particular cells: WYSIWYG legality for the family and
// parameter checks, don't-touch protection, PLL output names and the
// rebuilding of bidirectional top-level pins around a tri-state bus.
#include <string>

#include "acf/acf.h"
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "sgate/sgate.h"
#include "sutil/sutil_names.h"
#include "sutil/sutil_netlist.h"
#include "wys/wys.h"
#include "passes/vesk_sgate_processing.h"
#include "passes/vesk_sgate_processing_internal.h"
#include "stage/vesk_msg.h"
#include "vesk_exe_interface.h"

namespace {

constexpr uint16_t OUTPUT_PORT_PAD_IO = 7;
constexpr uint8_t LUT_FLAG_CHECKED = 0x4;

// Either switch being on is enough to turn the family mismatch errors off; with both at their
// default of false, the errors are on.
bool family_errors_enabled() {
    static const CFG_CACHED<bool> off([] { return cfg_is_on("sgn_dont_ie_on_wys_type_mismatch", false) ||
                            cfg_is_on("vesk_dont_error_on_wys_type_mismatch", false); });
    return !off;
}

// Yields 0 when there is no executable interface or it has no compiler facade, so the family check
// can still run without a device part.
int current_device_part() {
    VESK_EXE_INTERFACE* exe = SYNTH::VESK::vesk_get_exe_interface();
    CMP_FACADE* facade = exe ? exe->get_compiler_facade() : nullptr;
    return facade ? static_cast<int>(facade->get_device_part()) : 0;
}

void post_wrong_family(const CDB_SGATE_NODE* node) {
    vesk_post_at_node(VESK_MSG::EVESK_WRONG_WYS_FAMILY(node->get_string_name()), node);
}

}  // namespace

// The check stands to the left of && so that it runs on each WYSIWYG cell even after an earlier
// one has failed; with the operands swapped, the first failure would silence the rest.
bool VESK_SGATE_NETLIST_PROCESSOR::check_wysiwyg_parameters(DEV_FAMILY_ENUM family) {
    bool result = true;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (n->is_wysiwyg()) result = CDB_SGATE_WYS_CONNECTIVITY_LEGALITY::check_wys_param(n, family) && result;
    });
    return result;
}

// Does two jobs in one walk: it sets flags on LUTs and, unless new_components is set, on WYSIWYG
// cells, and it tests cells against the family. A family of 0 or a disabling switch drops only the
// test; the flags are still set and the result is then true.
bool VESK_SGATE_NETLIST_PROCESSOR::check_wysiwyg_family_legality(DEV_FAMILY_ENUM family, bool new_components) {
    const bool errors = family != 0 && family_errors_enabled();
    const int part = errors ? current_device_part() : 0;
    bool result = true;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        const CDB_SGATE_TYPE type = n->get_sgate_type();
        if (type == CDB_SGATE_LUT_ENUM) {
            auto* lut = static_cast<CDB_SGATE_LUT*>(n);
            lut->set_lut_flags(lut->get_lut_flags() | LUT_FLAG_CHECKED);
            // LUTs leave here, before the WYSIWYG cast below, so they take no part in the family
            // test.
            return;
        }
        if (!n->is_wysiwyg()) return;
        auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(n);
        const bool dynamic = type == CDB_SGATE_DYNAMIC_ATOM_ENUM;
        if (!new_components) {
            // Dynamic atoms do not get the mode, but the node byte on the next line is set for
            // them as well.
            if (!dynamic) cell->set_mode(CDB_WYSIWYG_MODE_FROM_USER);
            n->set_flag_byte(n->get_flag_byte() | CDB_NODE_BYTE_FROM_USER);
        }
        if (!errors) return;
        // Dynamic atoms are looked up by their symbol, other cells by their WYSIWYG type. An
        // illegal cell posts an error and the walk goes on, so one run reports each mismatch.
        const bool legal =
            dynamic ? CDB_ATOM_DEFINITIONS::is_supported_atom_type_for_family(
                          static_cast<CDB_SGATE_DYNAMIC_ATOM*>(n)->get_symbol(), family, part)
                    : WYS_INFO::is_wysiwyg_family_legal(cell->get_wysiwyg_type(), family, part);
        if (legal) return;
        post_wrong_family(n);
        result = false;
    });
    return result;
}

void VESK_SGATE_NETLIST_PROCESSOR::protect_dont_touch_cells() {
    // Protection is the default: the switch turns it off, unlike the one in
    // hack_generic_pll_names, which has to be on for anything to happen.
    static const CFG_CACHED_SWITCH off("sgn_dont_protect_dont_touch_cells", false);
    if (off) return;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!n->is_wysiwyg()) return;
        auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(n);
        if (!cell->is_lgcell_comb() || !cell->mode_is_set(CDB_WYSIWYG_MODE_DONT_TOUCH)) return;
        vesk_debug_msg(2, "Setting netlist opt don't touch and no remove redundant logic cells on %s %s",
                       n->get_string_type_name().c_str(), n->get_string_hpath().c_str());
        const CDB_SGATE_OTERM* out = n->get_preferred_oterm();
        // The settings go on the node's name and on the name of its preferred output, so that a
        // lookup by either one finds them.
        for (HDB_INSTANCE_NAME* name : {n->get_instance_name(), out ? out->get_instance_name() : nullptr}) {
            sutil_attach_assignment_to_iname(name, ACF_VARIABLE_TYPE_NETLIST_OPTIMIZATION,
                                             std::to_string(ACF_ENUM_VALUE_DONT_TOUCH).c_str(),
                                             ACF_SECTION_TYPE_SYNTHESIS);
            sutil_attach_bool_assignment_to_iname(name, ACF_VARIABLE_TYPE_REMOVE_REDUNDANT_LOGIC_CELLS, false,
                                                  ACF_SECTION_TYPE_SYNTHESIS);
        }
    });
}

namespace {

// "outclk..." becomes "outclk_wire..." (a bus index stays at the end).
std::string pll_output_unit_name(const std::string& unit) {
    // sizeof counts the terminating null, so sizeof prefix - 1 is 6. "outclk[2]" is split into
    // "outclk" and "[2]" and becomes "outclk_wire[2]"; a unit name without the prefix comes back
    // unchanged.
    static constexpr char prefix[] = "outclk";
    if (unit.compare(0, sizeof prefix - 1, prefix) != 0) return unit;
    return unit.substr(0, sizeof prefix - 1) + "_wire" + unit.substr(sizeof prefix - 1);
}

// The output must have an instance name, which the caller tests. The new name is created under the
// same parent, so only the last part of the path changes. Without a parent, or when creation
// fails, the old name stays in place.
void rename_pll_output(CDB_SGATE_OTERM* o) {
    HDB_INSTANCE_NAME* old_name = o->get_instance_name();
    const std::string unit = old_name->get_unit_name_str();
    const std::string renamed = pll_output_unit_name(unit);
    vesk_debug_msg(2, "Found PLL oterm with unit name %s. Changing it to %s", unit.c_str(), renamed.c_str());
    HDB_INSTANCE_NAME* parent = old_name->get_parent();
    HDB_INSTANCE_NAME* new_name = parent ? parent->create_name(renamed) : nullptr;
    if (!new_name) {
        vesk_debug_msg(2, "Name creation failed (!?!)");
        return;
    }
    vesk_debug_msg(2, "Changing PLL oterm name from %s to %s", old_name->get_short_hpath().c_str(),
                   new_name->get_short_hpath().c_str());
    o->set_instance_name(new_name);
}

}  // namespace

void VESK_SGATE_NETLIST_PROCESSOR::hack_generic_pll_names() {
    static const CFG_CACHED_SWITCH on("vesk_hack_generic_pll_name", false);
    if (!on) return;
    vesk_debug_msg(2, "Finding PLLs to hack...");
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!n->is_wysiwyg() || static_cast<CDB_SGATE_WYSIWYG*>(n)->get_wysiwyg_type() != CDB_WYSIWYG_PLL) return;
        vesk_debug_msg(2, "Found PLL %s %s", n->get_string_type_name().c_str(), n->get_string_hpath().c_str());
        // Output slots can be null, and terms with a temporary name or none at all are passed
        // over, since rename_pll_output reads the name without testing it.
        for (CDB_SGATE_OTERM* o : n->oterms())
            if (o && !o->test_flags(CDB_TERM_TEMPORARY_NAME) && o->get_instance_name()) rename_pll_output(o);
    });
}

void VESK_SGATE_NETLIST_PROCESSOR::top_bidir_processing() {
    VESK_PASS_SCOPE scope("top_bidir_processing");
    // Nodes are added to the netlist during this walk. That works because vesk_for_each_node goes
    // by position and reads the end again after every node.
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (sutil_is_a_bidir_pin(n)) process_top_bidir_pin(n);
    });
}

namespace {

// A new node named after the pin, in the processor's hierarchy.
template <typename NODE>
NODE* add_named(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy, NODE* node, CDB_SGATE_NODE* pin) {
    node->set_hierarchy(hierarchy);
    std::string suffix;
    sutil_create_synthesized_name(node, pin->get_instance_name(), suffix);
    netlist->add_node(node, true);
    return node;
}

// A driver that needs no directional buffer: an I/O buffer, a bidirectional
// cell's pad output or a bidirectional pin.
bool drives_directly(const CDB_SGATE_OTERM* p) {
    const CDB_SGATE_NODE* q = p->get_owner();
    if (q->get_sgate_type() == CDB_SGATE_IO_BUF_ENUM || sutil_is_a_bidir_pin(q)) return true;
    // Only the pad port of a bidirectional WYSIWYG cell counts; its other outputs still need a
    // buffer in front of the bus.
    return q->is_wysiwyg() && q->is_bidir() && p->get_port_type() == OUTPUT_PORT_PAD_IO;
}

}  // namespace

// Works in two stages: first find or build the node that drives the pin's input, then put buffers
// between that node and its plain drivers. The pin must pass sutil_is_a_bidir_pin before the call,
// because the cast to CDB_SGATE_IO is unchecked.
void VESK_SGATE_NETLIST_PROCESSOR::process_top_bidir_pin(CDB_SGATE_NODE* b) {
    if (static_cast<CDB_SGATE_IO*>(b)->get_io_type() != CDB_IO_BIDIR) return;
    CDB_SGATE_OTERM* pin_out = b->get_oterm(0);
    // A pin without an input gets one fed by its own output. The source's owner is then the pin
    // itself, which sends it down the branch that builds a new bus.
    if (b->num_iterms() == 0) pin_out->insert_fanout(b->add_input_term(0, 0));
    if (b->num_iterms() != 1) return;
    CDB_SGATE_ITERM* d = b->get_iterm(0);
    CDB_SGATE_OTERM* s = d->get_source();
    CDB_SGATE_NODE* bus = nullptr;
    // A driver outside the pin is taken as the bus whatever its type, and its wiring to the pin is
    // left alone. An undriven, constant or self-driven input gets a new bus instead.
    if (s && s->get_owner() != b) {
        bus = s->get_owner();
    } else {
        bus = add_named(m_netlist, m_hierarchy, new CDB_SGATE_TRI_BUS(nullptr), b);
        if (!s && d->is_vcc_or_gnd()) {
            // A constant driver becomes the bus's first input.
            CDB_SGATE_ITERM* c = bus->add_input_term(0, 0);
            (d->is_vcc() ? c->set_vcc() : c->set_gnd());
            // The constant has already been copied to the bus input, so it can be cleared here; d
            // has to be free before the bus output is connected to it.
            d->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
            if (d->is_inverted()) d->invert();
        } else {
            // In the self-driven case this takes d off pin_out before the fanouts move. Otherwise
            // d would move with them and then be inserted a second time.
            d->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        }
        // The constant case has now added two inputs to the new bus, the constant and x; the other
        // cases add x alone. The buffer stage below handles only a bus with exactly two inputs.
        CDB_SGATE_ITERM* x = bus->add_input_term(0, 0);
        // The pin feeds the bus, and the bus drives the pin's input and
        // everything the pin drove before.
        bus->get_oterm(0)->adopt_fanouts(pin_out, false);
        bus->get_oterm(0)->insert_fanout(d);
        // Must follow the adoption of the fanouts: were x already on pin_out, it would move to the
        // bus output with the others and the bus would feed itself.
        pin_out->insert_fanout(x);
    }
    static const CFG_CACHED_SWITCH add_buffers("vrfx_dont_add_directional_buffers", false);
    if (bus->num_iterms() != 2 || !add_buffers) return;
    for (CDB_SGATE_ITERM* f : bus->iterms()) {
        CDB_SGATE_OTERM* p = f ? f->get_source() : nullptr;
        // Undriven and constant inputs have no source and are skipped. On a bus built above, the
        // remaining input comes from the bidirectional pin itself and is skipped too, so buffers
        // are added only to a bus that was there before.
        if (!p || drives_directly(p)) continue;
        // Read before any rewiring, because both ends of the new buffer are set from it.
        const bool inverted = f->is_inverted();
        f->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        auto* buf = add_named(m_netlist, m_hierarchy, new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI), b);
        buf->get_oterm(0)->set_instance_name(nullptr);
        p->insert_fanout(buf->get_iterm(0));
        buf->get_iterm(1)->set_vcc();
        // The inversion moves onto the buffer's data input.
        if (inverted) buf->get_iterm(0)->set_invert();
        buf->get_oterm(0)->insert_fanout(f);
        // Takes the inversion off the bus input after it was set on the buffer, so the path from p
        // to the bus still inverts exactly once.
        if (inverted) f->invert();
    }
}

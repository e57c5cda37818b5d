// Latches, carry cells, tri-state structures and I/O-buffer cells on their
// way to atoms (see engines_io.h).
#include "engines/engines_io.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "atom/atom_kinds.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "sgate/sgate.h"
#include "wys/wys.h"

namespace engines {
namespace {

bool is_tri_buffer(const CDB_SGATE_NODE* n) {
    return n->get_sgate_type() == CDB_SGATE_IO_BUF_ENUM &&
           static_cast<const CDB_SGATE_IO_BUF*>(n)->get_io_buf_type() == CDB_IO_BUF_TRI;
}

bool is_pin_load(const CDB_SGATE_ITERM* t) {
    const CDB_SGATE_NODE* owner = t->get_owner();
    return owner->get_sgate_type() == CDB_SGATE_IO_ENUM && !owner->is_input();
}

const CDB_SGATE_WYSIWYG* io_cell(const CDB_SGATE_NODE* n) {
    if (n->get_sgate_type() != CDB_SGATE_WYSIWYG_ENUM) return nullptr;
    const auto* cell = static_cast<const CDB_SGATE_WYSIWYG*>(n);
    return cell->is_io_pad() ? cell : nullptr;
}

// The pins on the pad side of an I/O-buffer cell: the one feeding its pad
// input, and those its outputs drive, directly or through a tri-state bus.
std::vector<CDB_SGATE_NODE*> pad_pins(const CDB_SGATE_NODE* n) {
    std::vector<CDB_SGATE_NODE*> pins;
    auto take = [&pins](CDB_SGATE_NODE* node) {
        if (node && node->get_sgate_type() == CDB_SGATE_IO_ENUM &&
            std::find(pins.begin(), pins.end(), node) == pins.end())
            pins.push_back(node);
    };
    if (const CDB_SGATE_ITERM* pad = n->get_iterm_by_type(WYS_PORT_IO_PAD_IN)) take(pad->get_source_node());
    // Both the true and the complementary output are followed, so a differential pair yields two
    // pins; take drops a pin reached twice.
    for (int port : {WYS_OPORT_IO_OUT, WYS_OPORT_IO_OUT_BAR}) {
        const CDB_SGATE_OTERM* out = n->get_oterm_by_type(static_cast<uint16_t>(port));
        for (CDB_SGATE_ITERM* f : out ? out->fanouts() : std::vector<CDB_SGATE_ITERM*>{}) {
            CDB_SGATE_NODE* reader = f->get_owner();
            if (is_pin_load(f)) take(reader);
            // A bus is followed one level to the pins it feeds. This works only while the bus
            // nodes still stand, which holds because the cells are lowered before the buses.
            if (reader->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM) continue;
            for (CDB_SGATE_ITERM* g : reader->get_oterm(0)->fanouts())
                if (is_pin_load(g)) take(g->get_owner());
        }
    }
    return pins;
}

// The I/O settings of an I/O-buffer cell (I/O standard, location, current
// strength ...) apply to the pins it stands between: the cell goes, and the
// pins become the I/O atoms.
void carry_io_settings(const CDB_SGATE_NODE* cell) {
    const HDB_INSTANCE_NAME* from = cell->get_instance_name();
    if (!from) return;
    std::vector<HDB_OPTION*> options;
    for (HDB_OPTION* o : hdb_options_of(from))
        if (o && o->get_assignment() && acf_test_variable_trait_of(o->get_assignment()->get_acf_type(), ACF_TRAIT_IO))
            options.push_back(o);
    if (options.empty()) return;
    for (CDB_SGATE_NODE* pin : pad_pins(cell)) {
        HDB_INSTANCE_NAME* to = pin->get_instance_name();
        if (!to) continue;
        // A pin that an assignment already targets is skipped, so no second option is created for
        // it.
        for (HDB_OPTION* o : options)
            if (!hdb_is_target_of(to, o->get_assignment())) o->get_assignment()->create_option(nullptr, to);
    }
}

// A cell input by port type; an input the cell lacks or leaves open reads
// open_value.
SIG cell_input(const CDB_SGATE_NODE* n, int port, bool open_value) {
    const CDB_SGATE_ITERM* t = n->get_iterm_by_type(static_cast<uint16_t>(port));
    return t && t->is_connected() ? read(t) : SIG::constant(open_value);
}

// Rewrites the netlist in three passes that depend on their order: cells, then buses, then the
// tri-state buffers that remain. m_replaced counts the nodes removed, not the buffers and gates
// added.
class LOWERING {
public:
    explicit LOWERING(CDB_SGATE_NETLIST& nl) : m_nl(nl), m_logic(nl, "tri") {}

    size_t run() {
        // Buses first: they read the tri-state buffers and cells that feed them.
        for (CDB_SGATE_NODE* n : m_nl.live_nodes()) lower_cell(n);
        // lower_bus recognises a switched driver by is_tri_buffer, so output and open-drain cells
        // must already be tri-state buffers; one still in place would count as a plain driver,
        // always enabled.
        for (CDB_SGATE_NODE* n : m_nl.live_nodes())
            if (n->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) lower_bus(n);
        // The node list is fetched again, so buffers added by the two earlier passes are covered
        // as well.
        for (CDB_SGATE_NODE* n : m_nl.live_nodes())
            if (is_tri_buffer(n)) unload_tri_buffer(n);
        return m_replaced;
    }

private:
    void remove(CDB_SGATE_NODE* n) {
        m_nl.delete_node(n);
        ++m_replaced;
    }

    // A tri-state buffer of data and enable taking over the loads of from.
    void tri_buffer(CDB_SGATE_OTERM* from, const SIG& data, const SIG& enable, const std::string& name) {
        // An output that is absent or read by nothing gets no buffer, so callers need not check
        // for either.
        if (!from || !from->has_fanout()) return;
        auto* buf = new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI);
        buf->set_string_name(name);
        m_nl.add_node(buf);
        connect(buf->get_iterm(0), data);
        connect(buf->get_iterm(1), enable);
        buf->get_oterm(0)->adopt_fanouts(from, false);
    }

    void lower_cell(CDB_SGATE_NODE* n) {
        if (n->get_sgate_type() == CDB_SGATE_CARRY_SUM_ENUM) {
            replace_fanouts(n->get_oterm(0), read(n->get_iterm(0)));
            replace_fanouts(n->get_oterm(1), read(n->get_iterm(1)));
            return remove(n);
        }
        if (n->get_sgate_type() == CDB_SGATE_IO_BUF_ENUM && !is_tri_buffer(n)) {
            // An input of 0 gives enable 1 and drives the constant 0; an input of 1 gives enable 0
            // and releases the line.
            SIG low = read(n->get_iterm(0));
            tri_buffer(n->get_oterm(0), SIG::constant(false), ~low, n->get_string_name() + "~od");
            return remove(n);
        }
        const CDB_SGATE_WYSIWYG* cell = io_cell(n);
        if (!cell) return;
        // Has to come before any rewiring: pad_pins finds the pins through the cell's own pad
        // input and output fanouts, which the steps below move or delete.
        carry_io_settings(n);
        if (cell->is_io_ibuf()) {
            if (CDB_SGATE_OTERM* o = n->get_oterm_by_type(WYS_OPORT_IO_OUT))
                replace_fanouts(o, cell_input(n, WYS_PORT_IO_PAD_IN, false));
            return remove(n);
        }
        // The defaults for open inputs differ on purpose of function: open data reads 0, while an
        // open enable reads 1, so a cell without an enable always drives.
        SIG data = cell_input(n, WYS_PORT_IO_DATA_IN, false), enable = cell_input(n, WYS_PORT_IO_OE, true);
        tri_buffer(n->get_oterm_by_type(WYS_OPORT_IO_OUT), data, enable, n->get_string_name() + "~obuf");
        tri_buffer(n->get_oterm_by_type(WYS_OPORT_IO_OUT_BAR), ~data, enable, n->get_string_name() + "~obufbar");
        remove(n);
    }

    // One tri-state buffer for the pins the bus feeds; its other readers
    // read the data.
    void lower_bus(CDB_SGATE_NODE* bus) {
        struct DRIVE {
            SIG data, enable;
        };
        std::vector<DRIVE> drives;
        std::optional<SIG> pad;  // a bidirectional pin's own value among the drivers
        for (uint32_t k = 0; k < bus->num_iterms(); ++k) {
            const CDB_SGATE_ITERM* t = bus->get_iterm(k);
            // An open input is no driver. Read as a signal it would be a constant 0 with enable 1
            // and hold the whole bus enabled.
            if (!t->is_connected()) continue;
            SIG s = read(t);
            // A bidirectional pin feeding the bus supplies the value seen on the pad and is not a
            // driver; counted as one, it would drive its own value back with enable 1. The first
            // such pin is kept.
            if (!s.is_const() && s.term->get_owner()->get_sgate_type() == CDB_SGATE_IO_ENUM &&
                s.term->get_owner()->is_bidir()) {
                if (!pad) pad = s;
            } else if (!s.is_const() && is_tri_buffer(s.term->get_owner())) {
                const CDB_SGATE_NODE* b = s.term->get_owner();
                SIG d = read(b->get_iterm(0));
                // The buffer is looked through to its data and enable. An inversion on the bus
                // input applies to the data alone.
                drives.push_back({s.inv ? ~d : d, read(b->get_iterm(1))});
            } else {
                drives.push_back({s, SIG::constant(true)});
            }
        }
        // These values stand when the bus has no drivers: data 0, never enabled.
        SIG data = SIG::constant(false), enable = SIG::constant(false);
        // A single driver needs no masking, because its data matters to the pins only while its
        // enable is 1; no gates are built.
        if (drives.size() == 1) data = drives[0].data, enable = drives[0].enable;
        for (size_t i = 0; drives.size() > 1 && i < drives.size(); ++i) {
            // Masking keeps a disabled driver out of the result: drivers with data 0, enable 1 and
            // data 1, enable 0 give data 0 OR 0 = 0 and enable 1. Two enabled drivers that
            // disagree give 1.
            data = m_logic.OR(data, m_logic.AND(drives[i].data, drives[i].enable));
            enable = m_logic.OR(enable, drives[i].enable);
        }
        // Readers see the pad where the bus holds one, else the driven data.
        const SIG seen = pad ? *pad : data;
        CDB_SGATE_OTERM* out = bus->get_oterm(0);
        // Readers other than pins leave first, so that the buffer made next adopts pin loads only.
        // If none are left, tri_buffer adds nothing.
        for (CDB_SGATE_ITERM* f : out->fanouts())
            if (!is_pin_load(f)) connect(f, f->is_inverted() ? ~seen : seen);
        tri_buffer(out, data, enable, bus->get_string_name() + "~drive");
        remove(bus);
    }

    // Logic readers take the data whatever the enable is, with their own inversion kept, while
    // pins stay on the buffer. Afterwards its loads are pins only, the condition
    // engines_io_takes_node tests. The buffer itself stays and is not counted as replaced.
    void unload_tri_buffer(CDB_SGATE_NODE* buf) {
        SIG data = read(buf->get_iterm(0));
        for (CDB_SGATE_ITERM* f : buf->get_oterm(0)->fanouts())
            if (!is_pin_load(f)) connect(f, f->is_inverted() ? ~data : data);
    }

    CDB_SGATE_NETLIST& m_nl;
    BUILDER m_logic;
    size_t m_replaced = 0;
};

// The guard macro lets the text appear more than once in a compilation. Q follows D while ENA is 1
// and, with no else branch, holds its value while ENA is 0.
constexpr const char* MODELS = R"(
`ifndef TV_LATCH_MODEL
`define TV_LATCH_MODEL
module tv_lgcell_latch (input D, input ENA, output reg Q);
  always @* if (ENA) Q = D;
endmodule
`endif
)";

}  // namespace
}  // namespace engines

using namespace engines;

size_t engines_lower_cells(CDB_SGATE_NETLIST& netlist) { return LOWERING(netlist).run(); }

bool engines_io_takes_node(const CDB_SGATE_NODE& node) {
    if (node.get_sgate_type() == CDB_SGATE_LATCH_ENUM) return true;
    if (node.get_sgate_type() == CDB_SGATE_IO_ENUM) return node.is_bidir();
    if (!is_tri_buffer(&node)) return false;
    // A single reader that is not a pin rules the buffer out; a buffer with no readers at all is
    // accepted.
    for (const CDB_SGATE_ITERM* f : node.get_oterm(0)->fanouts())
        if (!is_pin_load(f)) return false;
    return true;
}

ENGINES_PIN_DRIVE engines_pin_drive(const CDB_SGATE_IO& pin) {
    const CDB_SGATE_ITERM* t = pin.get_iterm(0);
    // With nothing connected, an output pin drives a constant 0 (enable 1), while a bidirectional
    // pin does not drive (enable 0).
    if (!t || !t->is_connected()) return {SIG::constant(false), SIG::constant(!pin.is_bidir())};
    SIG s = read(t);
    // A pin fed by its own output has no driver but itself, so it counts as not driving.
    if (s.term && s.term == pin.get_oterm(0)) return {SIG::constant(false), SIG::constant(false)};
    if (s.is_const() || !is_tri_buffer(s.term->get_owner())) return {s, SIG::constant(true)};
    const CDB_SGATE_NODE* buf = s.term->get_owner();
    SIG data = read(buf->get_iterm(0));
    // An inversion at the pin's input moves to the data and leaves the enable alone: data d with
    // enable e, read inverted, gives ~d with enable e.
    return {s.inv ? ~data : data, read(buf->get_iterm(1))};
}

void engines_make_latch_atoms(CDB_ATOM_NETLIST& atoms, const std::vector<CDB_SGATE_NODE*>& nodes,
                              std::vector<ENGINES_IO_SINK>* sinks,
                              std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*>* sources) {
    for (const CDB_SGATE_NODE* n : nodes) {
        if (n->get_sgate_type() != CDB_SGATE_LATCH_ENUM) continue;
        auto* a = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LATCH, n->get_instance_name()));
        // The atom's inputs are not connected here. Each sink keeps the netlist signal, including
        // any inversion or constant, for the caller to wire, and only the enable is marked as
        // control.
        sinks->push_back({a->add_iterm(CDB_ATOM_PORT_D), read(n->get_iterm(CDB_LATCH_D)), false});
        sinks->push_back({a->add_iterm(CDB_ATOM_PORT_ENA), read(n->get_iterm(CDB_LATCH_ENA)), true});
        (*sources)[n->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_OUT);
    }
}

const char* engines_io_models() { return MODELS; }

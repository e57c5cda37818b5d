// GLOBALS boundary pins on hand-built netlists: which "global.bp." pins
// become "<pin>_gl" outputs or inputs, which stay bidirectional, and that
// no design shape stops the process or the pins after it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "elab/vesk_elab_internal.h"

namespace {

// Small netlist builder for the tests. Nodes are created with new and handed to the netlist; the
// helpers return plain pointers for wiring, and these must not be used for a pad once the pass has
// replaced it.
struct GL_NET {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY hier;
    CDB_SGATE_NETLIST* nl = nullptr;
    uint32_t pins = 0;

    GL_NET() {
        hier.set_netlist(new CDB_SGATE_NETLIST());
        nl = hier.get_netlist();
    }
    // Returns the node with its own type, so a helper can create, name and register it in one
    // expression. The name is set before the node joins the netlist.
    template <typename NODE>
    NODE* add(NODE* n, const std::string& name = {}) {
        if (!name.empty()) n->set_string_name(name);
        nl->add_node(n);
        return n;
    }
    // The counter gives pads the numbers 0, 1, 2 and so on within one netlist. Bidirectional is
    // the default because that is the direction the pass converts; other directions serve as the
    // case to be left alone.
    CDB_SGATE_IO* pad(const std::string& name, CDB_IO_TYPE t = CDB_IO_BIDIR) {
        return add(new CDB_SGATE_IO(pins++, t), name);
    }
    CDB_SGATE_TRI_BUS* bus() { return add(new CDB_SGATE_TRI_BUS(nullptr)); }
    CDB_SGATE_BUFFER* buffer() { return add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_SOFT)); }
    CDB_SGATE_DFF* reg() { return add(new CDB_SGATE_DFF(nullptr)); }
    CDB_SGATE_COMB* gate() { return add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1)); }
    // from drives a new fan-in of the bus.
    static void into_bus(CDB_SGATE_NODE* from, CDB_SGATE_TRI_BUS* b) {
        // Each call adds another input term, so two calls give a bus two drivers. wire() instead
        // connects to an input that already exists.
        from->get_oterm(0)->insert_fanout(b->add_input_term(0, 0));
    }
    static void wire(CDB_SGATE_NODE* from, CDB_SGATE_NODE* to, int input = 0) {
        from->get_oterm(0)->insert_fanout(to->get_iterm(input));
    }
    // A pad the bus drives and that feeds the bus back (the bidirectional form).
    static void pad_on_bus(CDB_SGATE_IO* p, CDB_SGATE_TRI_BUS* b) {
        wire(b, p);
        into_bus(p, b);
    }
    // Searches live nodes only, so a removed pad is not found. The comparison is exact, letter
    // case included, and the type is checked before the cast.
    CDB_SGATE_IO* find(const std::string& name) const {
        for (CDB_SGATE_NODE* n : nl->live_nodes())
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM && n->get_string_name() == name)
                return static_cast<CDB_SGATE_IO*>(n);
        return nullptr;
    }
    // "bidir", "out", "in" for the pin name, or "gone"/"missing".
    std::string fate(const std::string& name) const {
        // Looks up both the old name and the replacement. For "global.bp.a", an output called
        // "global.bp.a_gl" gives "out", but if the old pad is still there too the answer is
        // "both-present", which no case expects. A surviving pad that is not bidirectional gives
        // "plain".
        CDB_SGATE_IO* gl = find(name + "_gl");
        CDB_SGATE_IO* old = find(name);
        if (gl && old) return "both-present";
        if (gl) return gl->get_io_type() == CDB_IO_OUTPUT ? "out" : gl->get_io_type() == CDB_IO_INPUT ? "in" : "?";
        if (!old) return "missing";
        return old->get_io_type() == CDB_IO_BIDIR ? "bidir" : "plain";
    }
};

// One design shape: build wires it into an empty GL_NET, and expected lists the fate of each pin
// of interest after the pass.
struct CASE {
    const char* what;
    std::function<void(GL_NET&)> build;
    std::vector<std::pair<std::string, std::string>> expected;  // pin name, fate
};

}  // namespace

TEST(VeskElabGlobals, EdgeCases) {
    const std::vector<CASE> cases = {
        {"driven through a buffer chain by a register: output",
         [](GL_NET& g) {
             // The register reaches the bus through two buffers, so the search for a driver has to
             // walk back along the chain instead of stopping at the first one.
             auto* p = g.pad("global.bp.a");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             auto* r = g.reg();
             auto* b1 = g.buffer();
             auto* b2 = g.buffer();
             GL_NET::wire(r, b1);
             GL_NET::wire(b1, b2);
             GL_NET::into_bus(b2, b);
         },
         {{"global.bp.a", "out"}}},
        {"feeds a register, no driver inside: input",
         [](GL_NET& g) {
             // The bus has a single fan-in, the pad itself, and that must not count as an inner
             // driver. What remains is the register reading the bus, hence an input.
             auto* p = g.pad("global.bp.a");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             GL_NET::wire(b, g.reg());
         },
         {{"global.bp.a", "in"}}},
        {"driven and read inside: output",
         [](GL_NET& g) {
             // Has both an inner driver, the gate, and an inner reader, the register. The driver
             // decides, so a reader must not turn the pin into an input.
             auto* p = g.pad("global.bp.a");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             GL_NET::into_bus(g.gate(), b);
             GL_NET::wire(b, g.reg());
         },
         {{"global.bp.a", "out"}}},
        {"neither: stays, and the next global pin is still processed",
         [](GL_NET& g) {
             // The idle pad is the only driver and the only reader of its bus, so there is nothing
             // to choose a direction by. The busy pad comes second to show that the pass moves on
             // instead of returning.
             auto* p = g.pad("global.bp.idle");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             auto* q = g.pad("global.bp.busy");
             auto* c = g.bus();
             g.pad_on_bus(q, c);
             GL_NET::into_bus(g.reg(), c);
         },
         {{"global.bp.idle", "bidir"}, {"global.bp.busy", "out"}}},
        {"undriven pad input: passed over, the next global pin is still processed",
         [](GL_NET& g) {
             // This pad has no connection at all, so there is no source node to follow from its
             // input.
             g.pad("global.bp.open");
             auto* q = g.pad("global.bp.busy");
             auto* c = g.bus();
             g.pad_on_bus(q, c);
             GL_NET::into_bus(g.reg(), c);
         },
         {{"global.bp.open", "bidir"}, {"global.bp.busy", "out"}}},
        {"prefix in capitals counts",
         [](GL_NET& g) {
             // The prefix matches without regard to case, but the new name keeps the old letters:
             // the lookup finds only "GLOBAL.BP.Up_gl".
             auto* p = g.pad("GLOBAL.BP.Up");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             GL_NET::into_bus(g.reg(), b);
         },
         {{"GLOBAL.BP.Up", "out"}}},
        {"VCC through a buffer into another tri-state bus counts as a driver",
         [](GL_NET& g) {
             auto* p = g.pad("global.bp.v");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             auto* inner = g.bus();
             auto* buf = g.buffer();
             // The buffer input is tied to a constant, so no node stands behind it. The search
             // goes from the pad's bus to the inner bus, to the buffer and then to VCC, and must
             // accept that as a driver.
             buf->get_iterm(0)->set_vcc();
             GL_NET::into_bus(buf, inner);
             GL_NET::into_bus(inner, b);
         },
         {{"global.bp.v", "out"}}},
        {"no prefix, or not bidirectional: left alone",
         [](GL_NET& g) {
             // "data" has the shape of a convertible output and lacks only the prefix;
             // "global.bp.in" has the prefix but is already an input. Each therefore fails on one
             // condition.
             auto* p = g.pad("data");
             auto* b = g.bus();
             g.pad_on_bus(p, b);
             GL_NET::into_bus(g.reg(), b);
             auto* in = g.pad("global.bp.in", CDB_IO_INPUT);
             GL_NET::wire(in, g.reg());
         },
         {{"data", "bidir"}, {"global.bp.in", "plain"}}},
        {"pad driven by something other than a tri-state bus: warning, stays",
         [](GL_NET& g) {
             // A register does drive this pad, but the node directly at its input is a buffer, and
             // the conversion needs a tri-state bus there.
             auto* p = g.pad("global.bp.direct");
             auto* buf = g.buffer();
             GL_NET::wire(g.reg(), buf);
             GL_NET::wire(buf, p);
             auto* q = g.pad("global.bp.after");
             auto* c = g.bus();
             g.pad_on_bus(q, c);
             GL_NET::into_bus(g.reg(), c);
         },
         {{"global.bp.direct", "bidir"}, {"global.bp.after", "out"}}},
        {"two drivers and no reader, pad not feeding the bus back: output",
         [](GL_NET& g) {
             // The pad does not feed the bus, so there is no fan-in of its own to leave out: both
             // inputs are inner drivers, and the pad is the only reader.
             auto* p = g.pad("global.bp.x");
             auto* b = g.bus();
             GL_NET::wire(b, p);
             GL_NET::into_bus(g.reg(), b);
             GL_NET::into_bus(g.reg(), b);
         },
         {{"global.bp.x", "out"}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh netlist for each case, since the pass rewrites the one it is given and pad
        // numbers start again at 0.
        GL_NET g;
        c.build(g);
        vesk_process_global_boundary_pins(g.nl);
        for (const auto& [pin, fate] : c.expected) EXPECT_EQ(g.fate(pin), fate) << pin;
    }
}

// The replacement keeps the pin number, names the new pin beside the old one
// with its place, and readers of the old pad now read the bus.
TEST(VeskElabGlobals, ReplacementPinNameAndReaders) {
    GL_NET g;
    // The pad is built from a real instance name with a file and line, unlike those from pad(),
    // because the test checks which parent, name and line the replacement gets.
    HDB_INSTANCE_NAME* old_name = g.ns->create_instance_name(nullptr, "global.bp.x");
    old_name->set_location("top.v", 7);
    auto* p = new CDB_SGATE_IO(old_name, CDB_IO_BIDIR);
    p->set_string_name("global.bp.x");
    g.nl->add_node(p);
    // Read before the pass runs, since the old pad is replaced there and p must not be used
    // afterwards.
    uint32_t number = p->get_number();
    auto* b = g.bus();
    GL_NET::wire(b, p);
    GL_NET::into_bus(g.reg(), b);
    auto* reader = g.gate();
    // The reader takes the pad's output inverted. When it is moved over to the bus the inversion
    // must go with it, or the gate would see the opposite value.
    p->get_oterm(0)->insert_fanout(reader->get_iterm(0), true);
    // Remembers the message count so that the last check can show that a normal replacement posts
    // nothing.
    size_t before = msg_get_default_report()->records().size();

    vesk_process_global_boundary_pins(g.nl);

    CDB_SGATE_IO* gl = g.find("global.bp.x_gl");
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(g.find("global.bp.x"), nullptr);
    EXPECT_EQ(gl->get_io_type(), CDB_IO_OUTPUT);
    EXPECT_EQ(gl->get_number(), number);
    EXPECT_EQ(gl->get_iterm(0)->get_source_node(), b);
    ASSERT_NE(gl->get_instance_name(), nullptr);
    EXPECT_EQ(gl->get_instance_name()->get_parent(), old_name->get_parent());
    EXPECT_EQ(std::string(gl->get_instance_name()->name()), "global.bp.x_gl");
    EXPECT_EQ(gl->get_instance_name()->get_location_line(), 7);
    EXPECT_EQ(reader->get_iterm(0)->get_source_node(), b);
    EXPECT_TRUE(reader->get_iterm(0)->is_inverted());
    EXPECT_EQ(msg_get_default_report()->records().size(), before);
}

TEST(VeskElabGlobals, InputReplacementDrivesTheBus) {
    GL_NET g;
    auto* p = g.pad("global.bp.i");
    auto* b = g.bus();
    GL_NET::pad_on_bus(p, b);
    auto* r = g.reg();
    GL_NET::wire(b, r);
    vesk_process_global_boundary_pins(g.nl);
    CDB_SGATE_IO* gl = g.find("global.bp.i_gl");
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->get_io_type(), CDB_IO_INPUT);
    // Scans the whole fan-out, since the bus term's position among the new pin's readers is not
    // something to rely on.
    bool drives_bus = false;
    for (CDB_SGATE_ITERM* f : gl->get_oterm(0)->fanouts()) drives_bus = drives_bus || f->get_owner() == b;
    EXPECT_TRUE(drives_bus);
    EXPECT_EQ(r->get_iterm(0)->get_source_node(), b);
    // The old pin's fan-in to the bus is gone rather than looped back.
    for (CDB_SGATE_ITERM* t : b->iterms())
        if (t && t->is_connected()) {
            // The bus was itself a reader of the old pad. Had that fan-in been moved to the bus
            // like an ordinary reader, the bus would drive itself. Null and unconnected terms are
            // passed over, so a leftover empty input is allowed.
            EXPECT_NE(t->get_source_node(), b);
        }
}

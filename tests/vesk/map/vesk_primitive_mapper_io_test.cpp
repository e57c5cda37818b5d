// I/O primitives through the primitive mapper flow: the family's I/O-buffer
// cells replace them, their ports land on the cells' terminals (a
// bidirectional pad through a tri-state bus), missing connections and
// unknown ports are reported, and I/O parameters become assignments.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "dev/dev.h"
#include "hdb/hdb.h"
#include "internal_error_of.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "wys/wys.h"

namespace {

// Each test builds a small netlist of pins and one or more pad components, runs map() on it, and
// then finds the new cells by instance name or by following the pins' connections. The netlist,
// the assignment list and the message report outlive a single map() call, so a test with several
// runs checks their accumulated results.
class IO_MAPPER_TEST : public ::testing::Test {
protected:
    QUIET_MESSAGES quiet;
    HDB_NAMESPACE ns;
    CDB_SGATE_HIERARCHY hier;
    // Every map() of a test appends to this same list. The parameter test relies on that when it
    // compares the results of three runs at once.
    VESK_PRIMITIVE_ASSIGNMENT_LIST assignments;
    // map() reads this at each call, so a test can change the family between two runs over the
    // same netlist.
    DEV_FAMILY_ENUM family = DEV_FAMILY_FENWYR;

    // The mapping-file cache is shared beyond the fixture, so it is reset both before and after
    // each test to keep one test's contents from reaching the next. The hierarchy needs a netlist
    // before any helper below is used, because they all add nodes to it.
    void SetUp() override {
        VESK_LMF_MAPPER::reset_cache();
        hier.set_netlist(new CDB_SGATE_NETLIST());
    }
    void TearDown() override { VESK_LMF_MAPPER::reset_cache(); }

    CDB_SGATE_NETLIST* netlist() { return hier.get_netlist(); }

    // The id is the netlist's size before the pin is added, so the first pin of an empty netlist
    // gets 0. The pin is named before it is added, and that name can show up later in derived
    // names such as "p~tri".
    CDB_SGATE_IO* pin(const std::string& name, CDB_IO_TYPE t) {
        auto* p = new CDB_SGATE_IO(static_cast<uint32_t>(netlist()->size()), t);
        p->set_string_name(name);
        netlist()->add_node(p);
        return p;
    }
    // The directions are seen from inside the netlist: an input pin drives logic, so its output
    // term is returned, and an output pin is a load, so output() returns its input term. The
    // results fit straight into the `from` and `to` of a PORT.
    CDB_SGATE_OTERM* input(const std::string& name) { return pin(name, CDB_IO_INPUT)->get_oterm(0); }
    CDB_SGATE_ITERM* output(const std::string& name) { return pin(name, CDB_IO_OUTPUT)->get_iterm(0); }

    // A port: driven from `from`, loading `to` (either may be null); a
    // bidirectional port has both terms.
    struct PORT {
        std::string name;
        CDB_SGATE_OTERM* from = nullptr;
        // Whether this is empty also decides the direction of a port that is not bidirectional;
        // see component().
        std::vector<CDB_SGATE_ITERM*> to = {};
        bool bidir = false;
    };
    // The name has the form "TYPE:instance", with an optional hierarchy prefix: "PAD_IN:pi" yields
    // a cell named "pi", and "sub|PAD_OUT_OE:po" yields "sub|po". The ports are wired in the order
    // given, before the component joins the netlist.
    CDB_SGATE_COMPONENT* component(const std::string& name, const std::vector<PORT>& ports,
                                   const std::vector<std::pair<std::string, std::string>>& parameters = {}) {
        auto* comp = new CDB_SGATE_COMPONENT(nullptr);
        comp->set_string_name(name);
        comp->set_component_flags(CDB_SGATE_COMPONENT::FLAG_CELL_CANDIDATE);
        for (const PORT& p : ports) {
            CDB_SGATE_ITERM* it = nullptr;
            CDB_SGATE_OTERM* ot = nullptr;
            // The direction follows from how the port is used: {"I", a} has no loads and is an
            // input, {"O", nullptr, {y}} is an output, and {"IO", nullptr, {p}, true} is
            // bidirectional even without a driver. A port that is both driven and loaded needs the
            // bidir flag, or it would count as an output.
            auto dir = p.bidir          ? CDB_SGATE_COMPONENT::PORT_BIDIR
                       : !p.to.empty() ? CDB_SGATE_COMPONENT::PORT_OUTPUT
                                        : CDB_SGATE_COMPONENT::PORT_INPUT;
            comp->retrieve_known_port(p.name, dir, &it, &ot, true);
            // The input term is used only when there is a driver and the output term only when
            // there are loads, so a bidirectional port may have just one side connected.
            if (p.from) p.from->insert_fanout(it);
            for (CDB_SGATE_ITERM* t : p.to) ot->insert_fanout(t);
        }
        for (const auto& [n, v] : parameters) comp->set_parameter(n, v, 531);
        netlist()->add_node(comp);
        return comp;
    }

    // Each call makes a new flow, so the errors counted in one run do not hold back the next. The
    // netlist is not renewed: components left unmapped by an earlier run are met again unless the
    // test sets a new netlist first. The result is false when the run reported an error.
    bool map() {
        std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
        VESK_PRIMITIVE_MAPPER_CONTEXT c;
        c.sgates = &hier;
        c.assignment_list = &assignments;
        c.flat_namespace = &ns;
        c.family = family;
        return flow->map_primitives(c);
    }

    // Only live WYSIWYG nodes are compared, so neither a component nor a dynamic atom is found
    // here. With two cells of the same name the first in netlist order is returned, and null means
    // there is none.
    CDB_SGATE_WYSIWYG* cell(const std::string& name) {
        for (CDB_SGATE_NODE* n : netlist()->live_nodes())
            if (n->get_sgate_type() == CDB_SGATE_WYSIWYG_ENUM && n->get_string_name() == name)
                return static_cast<CDB_SGATE_WYSIWYG*>(n);
        return nullptr;
    }

    // Returns the texts of all reports with this id so far, not just those of the last run, which
    // is why tests with several runs expect complete lists.
    static std::vector<std::string> messages(const std::string& id_name) {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->find(id_name)) out.push_back(r.text);
        return out;
    }
};

using IoPrimitives = IO_MAPPER_TEST;

// Terms are looked up by port type, so the checks do not depend on the position a term has on its
// cell.
CDB_SGATE_OTERM* output_of(CDB_SGATE_WYSIWYG* c) { return c->get_oterm_by_type(WYS_OPORT_IO_OUT); }
CDB_SGATE_ITERM* input_of(CDB_SGATE_WYSIWYG* c, int port) { return c->get_iterm_by_type(static_cast<uint16_t>(port)); }

TEST_F(IoPrimitives, InputAndOutputBuffersBecomeTheFamilysCellsWiredToTheirPorts) {
    CDB_SGATE_OTERM *d = input("d"), *dn = input("dn"), *a = input("a"), *oe = input("oe");
    CDB_SGATE_ITERM *y = output("y"), *yd = output("yd"), *p = output("p");
    CDB_SGATE_COMPONENT* in = component("PAD_IN:pi", {{"I", d}, {"O", nullptr, {y}}});
    component("PAD_IN_DIFF:pd", {{"I", d}, {"IBAR", dn}, {"O", nullptr, {yd}}});
    // The port is written "oe" here, yet it must land on the cell's enable term: port names are
    // matched without regard to case.
    component("sub|PAD_OUT_OE:po", {{"I", a}, {"oe", oe}, {"O", nullptr, {p}}});
    ASSERT_TRUE(map());
    // The replaced component is only marked for a later sweep, which is why its pointer can still
    // be read after the run.
    EXPECT_TRUE(in->test_flags(CDB_SWEEP_DELETE));
    CDB_SGATE_WYSIWYG* pi = cell("pi");
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->get_wysiwyg_type(), CDB_WYSIWYG_IO_IBUF_52);
    EXPECT_TRUE(pi->mode_is_set(135) && pi->mode_is_set(136));
    EXPECT_EQ(input_of(pi, WYS_PORT_IO_PAD_IN)->get_source(), d);
    EXPECT_EQ(y->get_source(), output_of(pi));
    EXPECT_EQ(input_of(cell("pd"), WYS_PORT_IO_PAD_IN_BAR)->get_source(), dn);
    CDB_SGATE_WYSIWYG* po = cell("sub|po");
    ASSERT_NE(po, nullptr);
    EXPECT_EQ(po->get_wysiwyg_type(), CDB_WYSIWYG_IO_OBUF_52);
    EXPECT_TRUE(po->mode_is_set(137));
    EXPECT_EQ(input_of(po, WYS_PORT_IO_DATA_IN)->get_source(), a);
    EXPECT_EQ(input_of(po, WYS_PORT_IO_OE)->get_source(), oe);
    EXPECT_EQ(p->get_source(), output_of(po));
}

// Each wrongly connected buffer gets its own report and fails its run
// (each has a run of its own: see the next test).
TEST_F(IoPrimitives, MissingConnectionsAndPortsTheCellHasNoPlaceForAreReported) {
    const std::function<void()> buffers[] = {
        [&] { component("PAD_OUT_OE:po", {{"I", input("a")}, {"O", nullptr, {output("y")}}}); },  // no enable
        [&] {  // IBAR only on a differential input
            component("PAD_IN:pi", {{"I", input("a")}, {"IBAR", input("b")}, {"O", nullptr, {output("z")}}});
        },
        [&] { component("PAD_OUT:pn", {{"I", input("b")}}); },  // pad output drives nothing
    };
    for (const auto& buffer : buffers) {
        // A fresh netlist leaves the previous faulty buffer behind. Otherwise it would be mapped
        // again and its report would appear twice in the exact lists below.
        hier.set_netlist(new CDB_SGATE_NETLIST());
        buffer();
        EXPECT_FALSE(map());
    }
    // Whole lists are compared, so this also checks that no other port is reported and that the
    // reports come in the order of the runs.
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION"),
              (std::vector<std::string>{"Port \"OE\" of instance \"po\" of type PAD_OUT_OE is not connected",
                                        "Port \"O\" of instance \"pn\" of type PAD_OUT is not connected"}));
    EXPECT_EQ(messages("EVESK_NON_EXISTENT_PRIMITIVE_PORT"),
              (std::vector<std::string>{"Port \"IBAR\" does not exist in primitive \"PAD_IN\" of instance \"pi\""}));
}

// The front end's shape of a bidirectional pad: the pin drives the pad
// net, what drives the pad meets in a tri-state bus in front of the pin.
TEST_F(IoPrimitives, BidirectionalBufferDrivesThePadThroughItsBusAndReadsThePad) {
    CDB_SGATE_OTERM *a = input("a"), *oe = input("oe");
    CDB_SGATE_IO* pad = pin("pad", CDB_IO_BIDIR);
    CDB_SGATE_ITERM* back = output("back");
    auto* bus = new CDB_SGATE_TRI_BUS(nullptr);
    netlist()->add_node(bus);
    // The bus feeds the pin, and the pin's output term is the pad net. The component's IO port
    // below is therefore driven by the pin and loads a new input of the bus.
    bus->get_oterm(0)->insert_fanout(pad->get_iterm(0));
    component("PAD_BIDIR:io", {{"I", a}, {"OE", oe}, {"O", nullptr, {back}},
                               {"IO", pad->get_oterm(0), {bus->add_input_term(0, 0)}, true}});
    ASSERT_TRUE(map());
    // The output cell keeps the instance name, and the input cell takes it with "_ibuf" added.
    CDB_SGATE_WYSIWYG *in = cell("io_ibuf"), *out = cell("io");
    ASSERT_TRUE(in && out);
    EXPECT_TRUE(in->mode_is_set(138) && out->mode_is_set(138));
    EXPECT_EQ(input_of(out, WYS_PORT_IO_DATA_IN)->get_source(), a);
    EXPECT_EQ(input_of(out, WYS_PORT_IO_OE)->get_source(), oe);
    // One fanout, owned by the existing bus, shows that the output cell took over the component's
    // place on it and that no second bus was put between them.
    ASSERT_EQ(output_of(out)->get_fanout_count(), 1u);
    EXPECT_EQ(output_of(out)->get_first_fanout()->get_owner(), bus);
    // The input cell reads the pin itself and not the bus in front of it, so it also sees a value
    // driven onto the pad from outside.
    EXPECT_EQ(input_of(in, WYS_PORT_IO_PAD_IN)->get_source(), pad->get_oterm(0));
    EXPECT_EQ(back->get_source(), output_of(in));
}

// A pad port that nothing drives into the component: its single load is
// put behind a new bus that the input cell reads; a second load is an error.
TEST_F(IoPrimitives, PadWithoutADriverGetsABusAndAPadWithTwoLoadsIsReported) {
    CDB_SGATE_OTERM *a = input("a"), *oe = input("oe");
    CDB_SGATE_ITERM *p = output("p"), *q = output("q"), *r = output("r");
    // Nothing drives IO and O is left out. The run still succeeds, so an unconnected O is no error
    // on this type, unlike on PAD_OUT.
    component("PAD_BIDIR:one", {{"I", a}, {"OE", oe}, {"IO", nullptr, {p}, true}});
    ASSERT_TRUE(map());
    CDB_SGATE_NODE* bus = p->get_source_node();
    ASSERT_EQ(bus->get_sgate_type(), CDB_SGATE_TRI_BUS_ENUM);
    // The new bus is named after the load it was made for, not after the primitive: pin "p" gives
    // "p~tri".
    EXPECT_EQ(bus->get_string_name(), "p~tri");
    EXPECT_EQ(bus->get_iterm(0)->get_source(), output_of(cell("one")));
    EXPECT_EQ(input_of(cell("one_ibuf"), WYS_PORT_IO_PAD_IN)->get_source(), bus->get_oterm(0));

    // This goes into the same netlist as the mapped "one", whose component is already replaced, so
    // the failure below comes from "two" alone.
    component("PAD_BIDIR:two", {{"I", a}, {"OE", oe}, {"IO", nullptr, {q, r}, true}});
    EXPECT_FALSE(map());
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_MULTIPLE_FANOUTS"),
              (std::vector<std::string>{"Illegal Configuration of I/O Primitive \"PAD_BIDIR\": Port \"IO\" has multiple "
                                        "fan-outs - it should have a single fan-out to a bidir pin."}));
    // The failed mapping does not restore the old wiring: the load has lost its driver.
    EXPECT_FALSE(q->is_connected());
}

// A pad whose load is a bus already: the input cell reads that bus.
TEST_F(IoPrimitives, PadLoadThatIsABusIsReadWithoutANewBus) {
    CDB_SGATE_OTERM *a = input("a"), *oe = input("oe");
    CDB_SGATE_ITERM* p = output("p");
    auto* bus = new CDB_SGATE_TRI_BUS(nullptr);
    netlist()->add_node(bus);
    bus->get_oterm(0)->insert_fanout(p);
    // The IO port has no driver of its own, as in the test above, but its single load is an input
    // of a bus, so there is already a node for the input cell to read.
    component("PAD_BIDIR:io", {{"I", a}, {"OE", oe}, {"IO", nullptr, {bus->add_input_term(0, 0)}, true}});
    ASSERT_TRUE(map());
    EXPECT_EQ(input_of(cell("io_ibuf"), WYS_PORT_IO_PAD_IN)->get_source(), bus->get_oterm(0));
    // The pin is still driven by the original bus, with nothing inserted in between.
    EXPECT_EQ(p->get_source(), bus->get_oterm(0));
}

// The buffer with a bidirectional core side (behind its switch): the core
// side is driven from the pad through a tri-state buffer enabled while the
// output enable is off; without an enable there is no such buffer.
TEST_F(IoPrimitives, CoreSideOfABidirectionalBufferIsDrivenFromThePadWhileNotEnabled) {
    cfg_set_on("support_bidir_buf");
    // The switch is global configuration. Clearing it in a destructor also covers the early return
    // of a failing ASSERT.
    struct OFF {
        ~OFF() { cfg_unset("support_bidir_buf"); }
    } off;
    CDB_SGATE_OTERM *c = input("c"), *oe = input("oe");
    CDB_SGATE_ITERM *pad = output("pad"), *core = output("core"), *pad2 = output("pad2"), *core2 = output("core2");
    component("PAD_BIDIR_CORE:bc", {{"OE", oe}, {"IO", nullptr, {pad}, true}, {"CORE_IO", c, {core}, true}});
    ASSERT_TRUE(map());
    // Both cells of this type carry the plain instance name, with no "_ibuf" on the input one, so
    // cell() yields whichever comes first and the loop looks for the other.
    CDB_SGATE_WYSIWYG *in = cell("bc"), *out = nullptr;
    for (CDB_SGATE_NODE* n : netlist()->live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_WYSIWYG_ENUM && n != in && n->get_string_name() == "bc")
            out = static_cast<CDB_SGATE_WYSIWYG*>(n);
    ASSERT_TRUE(in && out);
    // The cells are told apart by type, which keeps the checks below independent of the order in
    // which the flow added them.
    if (in->get_wysiwyg_type() != CDB_WYSIWYG_IO_IBUF_52) std::swap(in, out);
    EXPECT_EQ(input_of(out, WYS_PORT_IO_DATA_IN)->get_source(), c);
    EXPECT_EQ(pad->get_source_node()->get_iterm(0)->get_source(), output_of(out));  // through a new bus
    const CDB_SGATE_NODE* driver = core->get_source_node();
    ASSERT_EQ(driver->get_sgate_type(), CDB_SGATE_IO_BUF_ENUM);
    EXPECT_EQ(driver->get_iterm(0)->get_source(), output_of(in));
    EXPECT_EQ(driver->get_iterm(1)->get_source(), oe);
    // With oe at 1 the inverted enable turns this buffer off, and the output cell drives c to the
    // pad. With oe at 0 the buffer is on, and the core side gets the pad's value from the input
    // cell. The two directions thus never drive at the same time.
    EXPECT_TRUE(driver->get_iterm(1)->is_inverted());

    // The same buffer without OE fails the run, but its core side still has a source, just not a
    // tri-state buffer, since there is no enable to control one.
    component("PAD_BIDIR_CORE:nc", {{"IO", nullptr, {pad2}, true}, {"CORE_IO", c, {core2}, true}});
    EXPECT_FALSE(map());
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION"),
              (std::vector<std::string>{"Port \"OE\" of instance \"nc\" of type PAD_BIDIR_CORE is not connected"}));
    EXPECT_NE(core2->get_source_node()->get_sgate_type(), CDB_SGATE_IO_BUF_ENUM);
}

// A family without I/O cells, and the core-side bidirectional buffer
// without its switch: reported, the component stays.
TEST_F(IoPrimitives, UnsupportedFamilyOrTypeIsReportedAndLeavesTheComponent) {
    CDB_SGATE_OTERM* a = input("a");
    CDB_SGATE_ITERM* y = output("y");
    CDB_SGATE_COMPONENT* c = component("PAD_IN:pi", {{"I", a}, {"O", nullptr, {y}}});
    family = DEV_FAMILY_TESSIN;
    EXPECT_FALSE(map());
    EXPECT_FALSE(c->test_flags(CDB_SWEEP_DELETE));
    // Back on the supported family, the second report can only come from the buffer type whose
    // switch is off. The PAD_IN left over from the first run is no longer refused, so the total
    // stays at two.
    family = DEV_FAMILY_FENWYR;
    CDB_SGATE_COMPONENT* core = component("PAD_BIDIR_CORE:bc", {{"OE", a}});
    EXPECT_FALSE(map());
    EXPECT_FALSE(core->test_flags(CDB_SWEEP_DELETE));
    std::vector<std::string> bad = messages("EVESK_IO_PRIMITIVE_BAD_FAMILY");
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0], "I/O primitive PAD_IN is not supported for the selected family (" +
                          dstr_get_user_string(DEV_FAMILY_TESSIN) + ")");
}

// Once the run has counted an error, later I/O primitives stay as they are;
// other primitives are still converted.
TEST_F(IoPrimitives, IoPrimitivesAfterAnErrorStayUnmapped) {
    // The order of creation matters: the unsupported PAD_IN_DELAY has to be met before PAD_IN for
    // its error to hold the later one back.
    CDB_SGATE_OTERM* a = input("a");
    CDB_SGATE_COMPONENT* delay = component("PAD_IN_DELAY:pd", {{"I", a}, {"O", nullptr, {output("x")}}});
    CDB_SGATE_COMPONENT* later = component("PAD_IN:pi", {{"I", a}, {"O", nullptr, {output("y")}}});
    CDB_SGATE_COMPONENT* gate = component("AND2:g", {{"IN1", a}, {"IN2", a}, {"OUT", nullptr, {output("z")}}});
    EXPECT_FALSE(map());
    // A single report shows that the held-back PAD_IN is passed over silently and not reported as
    // unsupported itself.
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_BAD_FAMILY").size(), 1u);
    EXPECT_FALSE(delay->test_flags(CDB_SWEEP_DELETE));
    EXPECT_FALSE(later->test_flags(CDB_SWEEP_DELETE));
    EXPECT_EQ(cell("pi"), nullptr);
    EXPECT_TRUE(gate->test_flags(CDB_SWEEP_DELETE));
}

// A family whose I/O cells are made at run time: dynamic atoms with a term
// for each ordered input of their atom definitions; an ordered input of
// variable width is an internal error.
TEST_F(IoPrimitives, PureDynamicCellsBecomeDynamicAtomsWiredLikeStaticCells) {
    // The primitive and atom tables are shared by the whole program, so they are reset on every
    // way out, including a failing ASSERT. Later tests then see the usual static cells again.
    struct RESET {
        ~RESET() {
            WYS_INFO::reset();
            CDB_ATOM_DEFINITIONS::reset_atom_ports();
        }
    } reset;
    WYS_INFO::reset();
    // The entries keep the wysiwyg types of the static I/O cells but are marked pure dynamic, and
    // their names are the symbols under which the atom ports are defined below.
    for (auto [type, name] : {std::pair{CDB_WYSIWYG_IO_IBUF_52, "DYN_IBUF"}, std::pair{CDB_WYSIWYG_IO_OBUF_52, "DYN_OBUF"}}) {
        WYS_PRIMITIVE p;
        p.name = name;
        p.wysiwyg_type = type;
        p.pure_dynamic = true;
        WYS_INFO::register_primitive(p);
    }
    using PORT_DEF = CDB_ATOM_DEFINITION_PORT;
    // The last two flags of a port definition say that it is an ordered input and that its width
    // is variable. The output has neither, and the inputs here have only the first.
    const PORT_DEF out{"o", "O", WYS_OPORT_IO_OUT, 1, 0, false, false};
    CDB_ATOM_DEFINITIONS::define_atom_ports("DYN_IBUF", {{PORT_DEF{"pad", "I", WYS_PORT_IO_PAD_IN, 1, 0, true, false}}, {out}});
    CDB_ATOM_DEFINITIONS::define_atom_ports(
        "DYN_OBUF", {{PORT_DEF{"d", "I", WYS_PORT_IO_DATA_IN, 1, 0, true, false},
                      PORT_DEF{"oe", "OE", WYS_PORT_IO_OE, 1, 1, true, false}},
                     {out}});
    CDB_SGATE_OTERM *d = input("d"), *oe = input("oe");
    CDB_SGATE_ITERM *y = output("y"), *p = output("p");
    component("PAD_IN:pi", {{"I", d}, {"O", nullptr, {y}}});
    component("PAD_OUT_OE:po", {{"I", d}, {"OE", oe}, {"O", nullptr, {p}}});
    ASSERT_TRUE(map());
    // cell() does not find dynamic atoms, so they are reached through the pins they drive. The
    // type is asserted before any member specific to dynamic atoms is called.
    auto* pi = static_cast<CDB_SGATE_DYNAMIC_ATOM*>(y->get_source_node());
    auto* po = static_cast<CDB_SGATE_DYNAMIC_ATOM*>(p->get_source_node());
    ASSERT_EQ(pi->get_sgate_type(), CDB_SGATE_DYNAMIC_ATOM_ENUM);
    EXPECT_EQ(pi->get_symbol(), "DYN_IBUF");
    EXPECT_EQ(pi->get_input_term_by_type(WYS_PORT_IO_PAD_IN)->get_source(), d);
    ASSERT_EQ(po->get_sgate_type(), CDB_SGATE_DYNAMIC_ATOM_ENUM);
    EXPECT_EQ(po->get_input_term_by_type(WYS_PORT_IO_OE)->get_source(), oe);

    // DYN_OBUF is defined again with its data input now of variable width, the one case the flow
    // refuses with an internal error instead of a report.
    CDB_ATOM_DEFINITIONS::define_atom_ports("DYN_OBUF", {{PORT_DEF{"d", "I", WYS_PORT_IO_DATA_IN, 1, 0, true, true}}, {out}});
    component("PAD_OUT:pw", {{"I", d}, {"O", nullptr, {output("w")}}});
    EXPECT_NE(internal_error_of([&] { map(); })
                  .find("Not expecting an IO WYS: DYN_OBUF, even a dynamic one to have a ordered variable width input port d."),
              std::string::npos);
}

// I/O parameters by direction: legal values are recorded on the instance,
// "none" is no value, the others are reported.
TEST_F(IoPrimitives, IoParametersBecomeAssignmentsOrReports) {
    // Each buffer in a run of its own: once a run has counted an error, its
    // later I/O primitives stay unmapped.
    const std::function<void()> buffers[] = {
        [&] {
            // One setting is recorded, the LVDS standard. The current strength and the upper-case
            // "PIN_A3" are reported, while Lpm_Type gives neither an assignment nor a report.
            component("PAD_IN:pi", {{"I", input("a")}, {"O", nullptr, {output("y")}}},
                      {{"IO_STANDARD", "LVDS"}, {"CURRENT_STRENGTH", "4mA"}, {"LOCATION", "PIN_A3"}, {"Lpm_Type", "x"}});
        },
        [&] {
            // "none" is skipped silently for the current strength but is an illegal value for the
            // pin number. The lower-case "pin_a3" is accepted where "PIN_A3" was not, so the
            // spelling of a location counts.
            component("PAD_OUT:po", {{"I", input("a")}, {"O", nullptr, {output("z")}}},
                      {{"CURRENT_STRENGTH", "none"}, {"LOCATION", "pin_a3"}, {"IO_PIN_NUMBER", "none"}, {"IO_ON_OFF", "Off"}});
        },
        [&] {
            // On a bidirectional pad IO_DIRECTION_CLASS is recorded under two variables, 1107 and
            // 1108. IO_INPUT_DIRECTION then sets 1107 again, which is reported as a multiple
            // termination although the second value is recorded too.
            component("PAD_BIDIR:pb", {{"I", input("a")}, {"OE", input("oe")}, {"IO", nullptr, {output("w")}, true}},
                      {{"IO_DIRECTION_CLASS", "BIDIR"}, {"IO_INPUT_DIRECTION", "SERIES 50 OHM"}, {"IO_LEGACY_SETTING", "x"}});
        },
    };
    for (const auto& buffer : buffers) {
        // Only the netlist is renewed. The assignments and messages of all three runs add up for
        // the checks below.
        hier.set_netlist(new CDB_SGATE_NETLIST());
        buffer();
        // Each buffer has at least one refused parameter, so every run fails, yet its accepted
        // settings are kept.
        EXPECT_FALSE(map());
    }
    // The order is part of the check: first by run, then in the order the settings were recorded.
    // Values are expected exactly as written, such as "Off".
    struct EXPECTED {
        const char* target;
        int variable;
        const char* value;
    } expected[] = {{"pi", 957, "LVDS"},          {"po", 208, "pin_a3"}, {"po", 966, "Off"},
                    {"pb", 1107, "BIDIR"},        {"pb", 1108, "BIDIR"}, {"pb", 1107, "SERIES 50 OHM"}};
    // This has to be an ASSERT, because the loop uses the list's size to index `expected`.
    ASSERT_EQ(assignments.size(), std::size(expected));
    for (size_t i = 0; i < assignments.size(); ++i) {
        EXPECT_EQ(assignments[i].target, expected[i].target) << i;
        EXPECT_EQ(assignments[i].variable, expected[i].variable) << i;
        EXPECT_EQ(assignments[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_BAD_PARAMETER").size(), 1u);  // a current strength on an input
    EXPECT_EQ(messages("EVESK_EXACT_PIN_LOCATION_NOT_SUPPORTED_FOR_FAMILY").size(), 1u);
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_BAD_PARAM_VALUE"),
              (std::vector<std::string>{"Illegal value \"none\" for the IO_PIN_NUMBER parameter for instance \"po\""}));
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_PARAM_NOT_SUPPORTED_FOR_FAMILY").size(), 1u);
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_MULTIPLE_TERMINATION_ASSIGNMENTS").size(), 1u);
}

}  // namespace

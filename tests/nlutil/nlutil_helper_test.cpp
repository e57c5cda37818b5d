/*
 * Exercises the netlist helpers on small hand-built designs: port lookup, constants and drivers,
 * creating and narrowing cells, inserting buffers and wires, naming, and whole-module passes. Each
 * test builds its own TEST_DESIGN, connects a few nets and then compares pointers, names or counts
 * after the helper has run. Broken preconditions surface as internal-error exceptions, whose
 * condition text is compared, while refused widths surface as posted messages. Several helpers
 * replace the module behind an instance, so the tests look ports up again after such a change
 * instead of keeping old pointers.
 */
#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "nlutil_design.h"

namespace {

// Runs f and returns the condition text of the internal error it raises. A normal return yields
// the fixed text "(no internal error)", so a check can demand either a particular condition or
// just that some check fired. Other exception types pass through and fail the test.
std::string checked_condition(const std::function<void()>& f) {
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition;
    }
    return "(no internal error)";
}

}  // namespace

TEST(NlutilTypes, PositionalPortsSkipBidirectionalPorts) {
    TEST_DESIGN d;
    DDM_MODULE* m = d.user_module("u", "ioibi");  // in, out, in, bidir, in
    DDM_INSTANCE* inst = DDM_INSTANCE::allocate(d.top, m, "x");
    // Position counts inputs alone. In "ioibi" they sit at module indices 0, 2 and 4, so input 2
    // is inst port 4.
    EXPECT_EQ(nlutil_get_iport(inst, 2), inst->get_inst_port_by_index(4));
    // Three inputs exist, so position 3 is past the end and gives null instead of failing.
    EXPECT_EQ(nlutil_get_iport(inst, 3), nullptr);
    EXPECT_EQ(nlutil_get_oport(inst, 0), inst->get_inst_port_by_index(1));
    EXPECT_EQ(nlutil_get_iport_count(inst), 3u);

    DDM_MODULE* two_out = d.user_module("two", "oo");
    // With two outputs there is no single one, so the result is null and not the first output.
    EXPECT_EQ(nlutil_get_single_oport(DDM_INSTANCE::allocate(d.top, two_out, "y")), nullptr);
    // The bidirectional port at index 0 does not count as an output, which leaves index 1 as the
    // single one.
    DDM_MODULE* out_bidir = d.user_module("ob", "bo");
    DDM_INSTANCE* z = DDM_INSTANCE::allocate(d.top, out_bidir, "z");
    EXPECT_EQ(nlutil_get_single_oport(z), z->get_inst_port_by_index(1));
}

TEST(NlutilTypes, FixedPortsAndPrimitiveCells) {
    TEST_DESIGN d;
    DDM_INSTANCE* ff = nlutil_create_dff(d.top, "ff", false);
    const char* dffe_ports[] = {"q", "d", "clk", "clr", "pre", "ena", "adat", "ald", "sclr", "sld"};
    // Entry k must return the port named by dffe_ports[k], so the two tables have to be kept in
    // the same order.
    DDM_INST_PORT* (*getters[])(const DDM_INSTANCE*) = {
        nlutil_get_dff_oport, nlutil_get_dff_data, nlutil_get_dff_clk,  nlutil_get_dff_clr,  nlutil_get_dff_pre,
        nlutil_get_dff_ena,   nlutil_get_dff_adat, nlutil_get_dff_ald,  nlutil_get_dff_sclr, nlutil_get_dff_sld};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(getters[k](ff)->get_name(), dffe_ports[k]);
    // No type check: the multiplexer's data-0 getter reads index 1 of a flip-flop.
    EXPECT_EQ(nlutil_get_mux_d0(ff), nlutil_get_dff_data(ff));
    EXPECT_TRUE(nlutil_is_single_output_primitive(ff));

    DDM_INSTANCE* cs = nlutil_create_carry_sum(d.top, "cs", false);
    // The adder getters also accept a carry-sum cell and must reach the same ports as its own
    // getters.
    EXPECT_EQ(nlutil_get_adder_cin(cs), nlutil_get_csum_cin(cs));
    EXPECT_EQ(nlutil_get_adder_cout(cs), nlutil_get_csum_cout(cs));
    EXPECT_TRUE(nlutil_is_multi_output_primitive(cs));
    // An adder module without the carry-in property gives inst port 0.
    DDM_INSTANCE* ff2 = nlutil_create_dff(d.top, "ff2", false);
    EXPECT_EQ(nlutil_get_adder_cin(ff2), ff2->get_inst_port_by_index(0));

    DDM_INSTANCE* latch = nlutil_create_latch(d.top, "l", false);
    EXPECT_EQ(nlutil_get_latch_enaena(latch)->get_name(), "E2");
    EXPECT_EQ(nlutil_get_iport(nlutil_create_comb(d.top, CDB_COMB_OR, 3, "c", false), 2)->get_name(), "in2");
}

TEST(NlutilTypes, TypeGettersCheckTheGateType) {
    TEST_DESIGN d;
    DDM_INSTANCE* ff = nlutil_create_dff(d.top, "ff", false);
    // The getter checks the gate type before reading the subtype, so a flip-flop module raises the
    // error shown.
    EXPECT_EQ(checked_condition([&] { nlutil_get_comb_type(ff->get_module()); }),
              "nlutil_get_sgate_type(module) == CDB_SGATE_COMB_ENUM");
    EXPECT_EQ(checked_condition([&] { nlutil_get_oper_type(ff->get_module()); }),
              "nlutil_get_sgate_type(module) == CDB_SGATE_OPERATOR_ENUM");
    DDM_INSTANCE* buf = nlutil_create_buffer(d.top, CDB_BUFFER_LGCELL, "b", false);
    EXPECT_EQ(nlutil_get_buffer_type(buf->get_module()), CDB_BUFFER_LGCELL);
    DDM_INSTANCE* sel = nlutil_create_selector(d.top, 2, "s", false);
    EXPECT_EQ(nlutil_get_inst_port(sel, nlutil_get_oper_port_bus(sel, "sel"), 1)->get_name(), "sel[1]");
    // The bus is two bits wide, so index 2 is one past its end and trips the check on the
    // looked-up port.
    EXPECT_EQ(checked_condition([&] { nlutil_get_inst_port(sel, nlutil_get_oper_port_bus(sel, "sel"), 2); }), "port");
}

// The entity name has to end in "_ff": "ff" lacks the underscore and "abc_ff2" has a trailing
// digit, while "_ff" alone is enough.
TEST(NlutilTypes, WysiwygFlipFlopByEntityName) {
    TEST_DESIGN d;
    struct CASE {
        const char* entity;
        bool ff;
    } cases[] = {{"abc_ff", true}, {"ff", false}, {"abc_ff2", false}, {"_ff", true}};
    for (auto& c : cases) {
        // The module name differs from the entity name on purpose. For entity "ff" the module is
        // "w_ff", which does end in "_ff", so the expected false proves that the entity name is
        // the one consulted.
        DDM_MODULE* m = DDM_MODULE::allocate(d.db.get(), std::string("w_") + c.entity, 0, DDM_MODULE::USER);
        m->set_entity_name(c.entity);
        m->set_property("GTN:APP:is_wysiwyg", true);
        EXPECT_EQ(nlutil_is_wys_ff(DDM_INSTANCE::allocate(d.top, m, "i")), c.ff) << c.entity;
    }
}

TEST(NlutilTypes, AttributeFlags) {
    TEST_DESIGN d;
    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 2, "g", false);
    nlutil_set_comb_is_inverted(g, true);
    EXPECT_TRUE(nlutil_comb_is_inverted(g));
    // Clearing the flag removes the property instead of storing false, as the has_property check
    // below confirms.
    nlutil_set_comb_is_inverted(g, false);
    EXPECT_FALSE(nlutil_comb_is_inverted(g));
    EXPECT_FALSE(g->has_property("GTN:APP:is_inverted"));
    // An instance without the attribute reads as 0.
    EXPECT_EQ(nlutil_get_dedicated_hardware_type(g), 0);
    nlutil_set_dedicated_hardware_type(g, CDB_DEDICATED_OFF);
    EXPECT_EQ(nlutil_get_dedicated_hardware_type(g), CDB_DEDICATED_OFF);
    // Operators read "is_signed" from their parameter.
    EXPECT_FALSE(nlutil_is_signed(nlutil_create_mux(d.top, 1, "m", false)));
    // A wrongly typed known property is refused when set, so readers never
    // meet it.
    EXPECT_NE(checked_condition([&] { g->set_property("GTN:APP:is_inverted", std::string("yes")); }),
              "(no internal error)");
}

TEST(NlutilConstants, PowerAndGroundNetsAreMadeOnce) {
    TEST_DESIGN d;
    DDM_NET* vdd = nlutil_get_or_create_constant_net(d.top, true);
    EXPECT_EQ(vdd->get_name(), "vdd");
    EXPECT_TRUE(vdd->is_power());
    EXPECT_EQ(nlutil_get_or_create_constant_net(d.top, true), vdd);
    DDM_NET* gnd = nlutil_get_or_create_constant_net(d.top, false);
    EXPECT_EQ(gnd->get_name(), "gnd");
    // Three calls for two constants leave two nets, so the repeated request for power reused the
    // first net.
    EXPECT_EQ(d.top->num_nets(), 2u);

    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 2, "g", false);
    DDM_INST_PORT* a = nlutil_get_iport(g, 0);
    a->connect(gnd);
    // Inverting a grounded input makes it a constant 1. The constant helpers report the value
    // after inversion, so this input counts as vcc although its net is gnd.
    gtn_set_iport_invert(a, true);
    bool v = false;
    EXPECT_TRUE(nlutil_is_const(a, &v));
    EXPECT_TRUE(v);
    EXPECT_TRUE(nlutil_iport_is_vcc(a));
    EXPECT_FALSE(nlutil_iport_is_gnd(a));
}

TEST(NlutilConstants, DriversLoadsAndFanout) {
    TEST_DESIGN d;
    DDM_NET* n = d.net("n");
    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 2, "g", false);
    DDM_INST_PORT* out = nlutil_get_oport(g, 0);
    EXPECT_EQ(nlutil_get_number_of_fanout(out), 0);  // unconnected
    out->connect(n);
    EXPECT_EQ(nlutil_get_number_of_fanout(out), 0);  // alone on its net
    EXPECT_TRUE(nlutil_has_at_least_n_drivers(n, 1));
    // A driver alone does not count as fanout; the net needs something that reads it.
    EXPECT_FALSE(nlutil_has_fanout(n));
    DDM_PORT* in_port = d.port("in", DDM_PORT::INPUT, n);  // a second driver
    DDM_PORT* out_port = d.port("out", DDM_PORT::OUTPUT, n);
    EXPECT_TRUE(nlutil_has_fanout(n));
    // The count is the other connections on the net: the two module ports, without the asking
    // output itself. The input port is included although it is a driver.
    EXPECT_EQ(nlutil_get_number_of_fanout(out), 2);

    std::vector<DDM_PORT*> ports;
    // With null passed for the inst-port list, the result is 1 even though the gate output drives
    // the net too; the count covers the kind of driver that was asked for.
    EXPECT_EQ(nlutil_get_all_drivers(n, nullptr, &ports), 1);
    EXPECT_EQ(ports, std::vector<DDM_PORT*>{in_port});
    DDM_INST_PORT* di = nullptr;
    DDM_PORT* dp = nullptr;
    // The net has two drivers, and the inst port is the one reported; the port result comes back
    // null.
    nlutil_get_driver(n, &di, &dp);
    EXPECT_EQ(di, out);
    EXPECT_EQ(dp, nullptr);
    (void)out_port;

    DDM_NET* undriven = d.net("u");
    // Asking for at least zero drivers holds even on a net that has none.
    EXPECT_TRUE(nlutil_has_at_least_n_drivers(undriven, 0));
    EXPECT_FALSE(nlutil_has_at_least_n_drivers(undriven, 1));
}

TEST(NlutilConstants, SourceComparisonAndFaninEdits) {
    TEST_DESIGN d;
    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 3, "g", false);
    DDM_INST_PORT* a = nlutil_get_iport(g, 0);
    DDM_INST_PORT* b = nlutil_get_iport(g, 1);
    DDM_INST_PORT* c = nlutil_get_iport(g, 2);
    EXPECT_TRUE(nlutil_same_source(a, b));  // both unconnected, equal flags
    gtn_set_iport_invert(b, true);
    EXPECT_FALSE(nlutil_same_source(a, b));
    gtn_set_iport_invert(b, false);

    a->connect(nlutil_get_or_create_constant_net(d.top, true));
    b->connect(nlutil_get_or_create_constant_net(d.top, false));
    bool opposite = false;
    // Power and ground are two different nets, yet they count as opposite sources because their
    // constant values are complementary.
    EXPECT_TRUE(nlutil_same_or_opposite_source(a, b, &opposite));
    EXPECT_TRUE(opposite);
    // The flag is still true from the previous call, so this also shows that a failed comparison
    // writes false to it.
    EXPECT_FALSE(nlutil_same_or_opposite_source(a, c, &opposite));
    EXPECT_FALSE(opposite);

    // Swap with an unconnected side.
    DDM_NET* n = d.net("n");
    b->connect(n);
    gtn_set_iport_invert(c, true);
    // The inversion flag travels with the connection. Before the swap b is on n and plain, and c
    // is open and inverted; afterwards each has the other's net and flag.
    nlutil_swap_fanin(b, c);
    EXPECT_EQ(b->get_net(), nullptr);
    EXPECT_TRUE(gtn_iport_is_inverted(b));
    EXPECT_EQ(c->get_net(), n);
    EXPECT_FALSE(gtn_iport_is_inverted(c));
}

TEST(NlutilCreate, NamesAndParameters) {
    TEST_DESIGN d;
    // Passing true marks the name as synthesized by appending "~". A name that already ends in "~"
    // is not given a second one, and passing false leaves the name as it is.
    EXPECT_EQ(nlutil_create_comb(d.top, CDB_COMB_AND, 2, "x", true)->get_name(), "x~");
    EXPECT_EQ(nlutil_create_comb(d.top, CDB_COMB_AND, 2, "y~", true)->get_name(), "y~");
    EXPECT_EQ(nlutil_create_comb(d.top, CDB_COMB_AND, 2, "z", false)->get_name(), "z");
    // Even an empty base name gets the mark, which leaves a name of "~" alone.
    EXPECT_EQ(nlutil_create_name("", true), "~");
    EXPECT_TRUE(nlutil_name_is_synthesized("~"));
    EXPECT_FALSE(nlutil_name_is_synthesized(""));

    // Expected parameters follow from the one width passed in. A multiplexer with 2 select bits
    // has 2^2 = 4 data inputs, a decoder with 3 inputs has 2^3 = 8 outputs, and a selector has as
    // many data inputs as select inputs.
    struct CASE {
        DDM_INSTANCE* inst;
        int num_inputs, num_inputs2, num_outputs;
    } cases[] = {{nlutil_create_mux(d.top, 2, "m", false), 2, 4, 1},
                 {nlutil_create_decoder(d.top, 3, "dec", false), 3, 0, 8},
                 {nlutil_create_selector(d.top, 5, "s", false), 5, 5, 1}};
    for (auto& c : cases) {
        EXPECT_EQ(c.inst->get_param_handle("num_inputs").get_as_int(), c.num_inputs);
        EXPECT_EQ(c.inst->get_param_handle("num_inputs2").get_as_int(), c.num_inputs2);
        EXPECT_EQ(c.inst->get_param_handle("num_outputs").get_as_int(), c.num_outputs);
        EXPECT_EQ(c.inst->get_param_handle("is_signed").get_as_int(), 0);
    }
}

TEST(NlutilCreate, WidthsOfThirtyTwoOrMoreAreRefused) {
    TEST_DESIGN d;
    POSTED posted;
    // The multiplexer and decoder need 2^width data inputs or outputs, so a width of 32 is refused
    // with an error and a null result.
    EXPECT_EQ(nlutil_create_mux(d.top, 32, "m", false), nullptr);
    EXPECT_EQ(nlutil_create_decoder(d.top, 40, "dec", false), nullptr);
    DDM_INSTANCE* mux = nlutil_create_mux(d.top, 3, "m3", false);
    DDM_MODULE* before = mux->get_module();
    // The same limit applies when changing a cell. The instance must keep its module, so the
    // refusal happens before anything is replaced.
    nlutil_change_mux(mux, 32);
    EXPECT_EQ(mux->get_module(), before);
    auto records = posted.all();
    // One error for each refused request: two creations and one change.
    ASSERT_EQ(records.size(), 3u);
    for (auto& r : records) {
        EXPECT_EQ(r.type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(r.name, "ENLUTIL_WIDTH_TOO_LARGE");
    }
    EXPECT_NE(records[0].text.find("32"), std::string::npos);
    // "m3" is the sole instance, so the refused creations left nothing behind in the module.
    EXPECT_EQ(d.top->num_instances(), 1u);
}

TEST(NlutilChange, NarrowingGatesAndOperators) {
    TEST_DESIGN d;
    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 4, "g", false);
    DDM_NET* a = d.net("a");
    nlutil_get_iport(g, 0)->connect(a);
    // Changes the function and drops the upper two inputs in one call. Input 0 keeps its net
    // because it lies within the new width.
    nlutil_change_comb(g, CDB_COMB_OR, 2);
    EXPECT_EQ(nlutil_get_comb_type(g->get_module()), CDB_COMB_OR);
    EXPECT_EQ(nlutil_get_num_inputs(g), 2);
    EXPECT_EQ(nlutil_get_iport(g, 0)->get_net(), a);
    // Two inputs and one output remain.
    EXPECT_EQ(g->iter_inst_ports().size(), 3u);

    DDM_INSTANCE* g4 = nlutil_create_comb(d.top, CDB_COMB_AND, 4, "g4", false);
    // Input 3 would be removed by narrowing to two inputs. A removed input must be unconnected, so
    // the call below fails instead of silently dropping the connection.
    nlutil_get_iport(g4, 3)->connect(a);
    EXPECT_EQ(checked_condition([&] { nlutil_change_comb(g4, CDB_COMB_OR, 2); }), "iport->get_net() == nullptr");

    DDM_INSTANCE* buf = nlutil_create_buffer(d.top, CDB_BUFFER_SOFT, "b", false);
    DDM_MODULE* cell = buf->get_module();
    // Asking for the type the buffer already has returns the same instance and leaves its cell in
    // place.
    EXPECT_EQ(nlutil_change_buffer_type(buf, CDB_BUFFER_SOFT), buf);
    EXPECT_EQ(buf->get_module(), cell);

    DDM_INSTANCE* mux = nlutil_create_mux(d.top, 3, "m", false);
    DDM_NET* s0 = d.net("s0");
    DDM_NET* d1 = d.net("d1");
    nlutil_get_inst_port(mux, nlutil_get_oper_port_bus(mux, "sel"), 0)->connect(s0);
    nlutil_get_inst_port(mux, nlutil_get_oper_port_bus(mux, "data"), 1)->connect(d1);
    // Going from 3 select bits to 1 cuts the data bus from 8 bits to 2. The nets were put on
    // sel[0] and data[1], the highest data bit that survives, so both connections must still be
    // there.
    nlutil_change_mux(mux, 1);
    EXPECT_EQ(mux->get_param_handle("num_inputs").get_as_int(), 1);
    EXPECT_EQ(mux->get_param_handle("num_inputs2").get_as_int(), 2);
    EXPECT_EQ(nlutil_get_inst_port(mux, nlutil_get_oper_port_bus(mux, "sel"), 0)->get_net(), s0);
    EXPECT_EQ(nlutil_get_inst_port(mux, nlutil_get_oper_port_bus(mux, "data"), 1)->get_net(), d1);
    EXPECT_EQ(nlutil_get_oper_port_bus(mux, "data")->get_size(), 2);

    DDM_INSTANCE* dec = nlutil_create_decoder(d.top, 3, "dec", false);
    // One input fewer halves the outputs, from 2^3 = 8 to 2^2 = 4.
    nlutil_change_decoder(dec, 2);
    EXPECT_EQ(nlutil_get_oper_port_bus(dec, "i")->get_size(), 2);
    EXPECT_EQ(nlutil_get_oper_port_bus(dec, "o")->get_size(), 4);
    // The decoder is now 2 wide, and the new width has to be strictly smaller, so repeating the
    // call fails.
    EXPECT_EQ(checked_condition([&] { nlutil_change_decoder(dec, 2); }), "in_width > num_inputs");
}

TEST(NlutilChange, SelectorWithUnequalBusesFailsBeforeTouchingPorts) {
    TEST_DESIGN d;
    // A selector cell whose "data" bus is wider than "sel".
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", 10u);
    p.set("num_inputs", 3);
    // Four data inputs against three select inputs give the buses different right indices, which
    // the create helper would not produce.
    p.set("num_inputs2", 4);
    p.set("num_outputs", 1);
    DDM_INSTANCE* sel = dms_get_lib_manager()->create_prim_instance(1, d.top, "s", "OPER", p, false, 0);
    // Taken before the failing call so that the comparison at the end can show that no port was
    // removed.
    size_t ports = sel->iter_inst_ports().size();
    EXPECT_EQ(checked_condition([&] { nlutil_change_selector(sel, 1); }),
              "dat_bus->get_right_index() == sel_bus->get_right_index()");
    EXPECT_EQ(sel->iter_inst_ports().size(), ports);
}

TEST(NlutilInsert, BufferTopologies) {
    TEST_DESIGN d;
    // A net driven by a register output and an input port, with three loads.
    DDM_NET* n = d.net("n");
    gtn_set_initial_value(n, true);
    DDM_INSTANCE* ff = nlutil_create_dff(d.top, "ff", false);
    nlutil_get_dff_oport(ff)->connect(n);
    DDM_PORT* in = d.port("in", DDM_PORT::INPUT, n);
    std::vector<DDM_INSTANCE*> loads;
    for (int k = 0; k < 3; ++k) {
        loads.push_back(nlutil_create_comb(d.top, CDB_COMB_NOT, 1, "l" + std::to_string(k), false));
        nlutil_get_iport(loads.back(), 0)->connect(n);
    }
    // The buffer is placed between the drivers and the loads. Both drivers, the register output
    // and the input port, move to a new net that feeds the buffer, while the loads stay on n,
    // which the buffer now drives. Code holding a pointer to n therefore still sees the load side.
    DDM_INSTANCE* buf = nlutil_insert_buffer(d.top, CDB_BUFFER_LGCELL, n, "bf");
    EXPECT_EQ(buf->get_name(), "bf");
    DDM_NET* fresh = nlutil_get_dff_oport(ff)->get_net();
    // The new net takes the buffer's name with "~" added.
    EXPECT_EQ(fresh->get_name(), "bf~");
    EXPECT_EQ(in->get_net(), fresh);
    EXPECT_EQ(nlutil_get_prim_iport(buf, 0)->get_net(), fresh);
    EXPECT_EQ(nlutil_get_prim_oport(buf, 0)->get_net(), n);
    for (auto* l : loads) EXPECT_EQ(nlutil_get_iport(l, 0)->get_net(), n);
    // The driver side must also carry an initial value, since the register has moved off the net
    // that had it.
    EXPECT_TRUE(gtn_has_initial_value(fresh));

    // At an unconnected input inst port.
    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 1, "g", false);
    // The buffer goes in front of the input: its output shares a net with the gate, and its own
    // input stays open because there was nothing to connect it to.
    DDM_INSTANCE* b2 = nlutil_insert_buffer(d.top, CDB_BUFFER_LGCELL, nlutil_get_iport(g, 0), "b2");
    EXPECT_EQ(nlutil_get_prim_iport(b2, 0)->get_net(), nullptr);
    EXPECT_EQ(nlutil_get_prim_oport(b2, 0)->get_net(), nlutil_get_iport(g, 0)->get_net());

    // At a module input port without a net: the port's location.
    DDM_PORT* bare = d.port("bare", DDM_PORT::INPUT);
    bare->set_src_location("top.v", 7);
    DDM_INSTANCE* b3 = nlutil_insert_buffer(d.top, CDB_BUFFER_LGCELL, bare, "b3");
    EXPECT_EQ(b3->get_src_location().file, "top.v");
    EXPECT_EQ(b3->get_src_location().line, 7);
    // The buffer input and the port must end on the same net, which ties the new cell to the port.
    EXPECT_EQ(nlutil_get_prim_iport(b3, 0)->get_net(), bare->get_net());
}

TEST(NlutilInsert, WireAndShort) {
    TEST_DESIGN d;
    DDM_NET* n = d.net("n");
    DDM_INSTANCE* drv = nlutil_create_comb(d.top, CDB_COMB_AND, 1, "drv", false);
    nlutil_get_oport(drv, 0)->connect(n);
    DDM_NET* new_net = nullptr;
    // Unlike the buffer insertion above, this leaves the driver on the original net; the new net
    // is handed back through the second argument.
    DDM_INSTANCE* wire = nlutil_insert_wire(n, &new_net);
    EXPECT_EQ(wire->get_name(), "rtl~");
    EXPECT_EQ(new_net->get_name(), "rtl~");
    EXPECT_EQ(nlutil_get_oport(drv, 0)->get_net(), n);  // drivers stay

    // Shorting a buffer whose input is inverted and whose output net has a
    // second driver: a wire is inserted, inverted at its input, nets merged.
    DDM_NET* a = d.net("a");
    DDM_NET* y = d.net("y");
    DDM_INSTANCE* buf = nlutil_create_buffer(d.top, CDB_BUFFER_SOFT, "buf", false);
    DDM_INST_PORT* bi = nlutil_get_prim_iport(buf, 0);
    DDM_INST_PORT* bo = nlutil_get_prim_oport(buf, 0);
    bi->connect(a);
    gtn_set_iport_invert(bi, true);
    // Output net y also has the port "second" as a driver, so the two nets cannot be treated as
    // one plain connection.
    bo->connect(y);
    DDM_PORT* second = d.port("second", DDM_PORT::INPUT, y);
    DDM_INSTANCE* load = nlutil_create_comb(d.top, CDB_COMB_NOT, 1, "load", false);
    nlutil_get_iport(load, 0)->connect(y);
    DDM_INSTANCE* inserted = nullptr;
    DDM_NET* result = nlutil_short_iport_to_oport(bi, bo, &inserted);
    ASSERT_NE(inserted, nullptr);
    // The net on the input side is the one returned.
    EXPECT_EQ(result, a);
    // The inversion of the buffer's input moves to the inserted wire, otherwise the load would see
    // the opposite value.
    EXPECT_TRUE(gtn_iport_is_inverted(nlutil_get_prim_iport(inserted, 0)));
    EXPECT_EQ(nlutil_get_prim_iport(inserted, 0)->get_net(), a);
    EXPECT_EQ(bi->get_net(), nullptr);
    // The other driver is not moved over to a.
    EXPECT_EQ(second->get_net(), y);

    // Both ports on one net: nothing to do.
    DDM_INSTANCE* b2 = nlutil_create_buffer(d.top, CDB_BUFFER_SOFT, "b2", false);
    nlutil_get_prim_iport(b2, 0)->connect(a);
    nlutil_get_prim_oport(b2, 0)->connect(a);
    // Null is the result when nothing was done, and the pointer for the inserted instance may be
    // null here.
    EXPECT_EQ(nlutil_short_iport_to_oport(nlutil_get_prim_iport(b2, 0), nlutil_get_prim_oport(b2, 0), nullptr), nullptr);
}

TEST(NlutilNames, LabelsAndPaths) {
    // The subtype shows in the label for some values and not for others: type 44 gives plain
    // "OPER" for 17 and 30, but "OPER (DECODER)" for 11.
    struct CASE {
        CDB_SGATE_TYPE type;
        int sub;
        const char* label;
    } cases[] = {{0, 18, "BUFFER"}, {0, 5, "BUF (LGCELL)"}, {44, 17, "OPER"}, {44, 30, "OPER"},
                 {44, 11, "OPER (DECODER)"}, {4, 2, "IO_BUF"}, {1, 4, "COMB (NAME_KEEPER)"}, {67, 0, "BOUNDARY"}};
    for (auto& c : cases) EXPECT_EQ(nlutil_get_string_type_name(c.type, c.sub), c.label);
    // An unknown type raises an internal error instead of giving a placeholder label, and so does
    // an unknown subtype of a known type.
    EXPECT_EQ(checked_condition([] { nlutil_get_string_type_name(70, 0); }), "Unexpected sgate type");
    EXPECT_EQ(checked_condition([] { nlutil_get_string_type_name(1, 9); }), "Unsupported COMB type!");

    TEST_DESIGN d;
    DDM_MODULE* m = d.user_module("m", "i");
    DDM_INSTANCE* s = DDM_INSTANCE::allocate(d.top, m, "s");
    DDM_INSTANCE* u = nlutil_create_dff(m, "u", false);
    // The path lists instance names from the top down, joined by "|". The top module has no
    // instance name of its own, so its path is the separator alone.
    EXPECT_EQ(nlutil_get_first_hpath(u), "s|u");
    EXPECT_EQ(nlutil_get_first_hpath(d.top), "|");
    EXPECT_EQ(nlutil_get_instance_string(s), "COMPONENT s");
    // The prefix depends on the module's property, so the same instance is labelled differently
    // once the property is set.
    m->set_property("GTN:APP:is_wysiwyg", true);
    EXPECT_EQ(nlutil_get_instance_string(s), "WYS_OR_PRIM s");

    auto* msg = new MSG_E();
    // An empty file name leaves the message without a location, even though a line number is
    // given.
    nlutil_add_msg_location(msg, "", 3);
    EXPECT_EQ(msg->get_location(), nullptr);
    nlutil_add_msg_location(msg, "a.v", 3);
    ASSERT_NE(msg->get_location(), nullptr);
    EXPECT_EQ(msg->get_location()->get_unmodified_source(), "a.v");
    delete msg;
}

TEST(NlutilModule, ChangeDetector) {
    TEST_DESIGN d;
    DDM_NET* n = d.net("n");
    DDM_NET* m = d.net("m");
    DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 1, "g", false);
    nlutil_get_oport(g, 0)->connect(n);
    DDM_INSTANCE* h = nlutil_create_comb(d.top, CDB_COMB_AND, 1, "h", false);
    nlutil_get_iport(h, 0)->connect(n);
    nlutil_get_oport(h, 0)->connect(m);
    std::string name;
    // These variables hold the snapshot between calls. They start empty, so the first call reports
    // a change and fills them in; the second finds the same values and reports none.
    unsigned count = 0, types = 0, reserved = 0, inputs = 0, hash = 0;
    EXPECT_TRUE(nlutil_module_changed(d.top, &name, &count, &types, &reserved, &inputs, &hash));
    EXPECT_FALSE(nlutil_module_changed(d.top, &name, &count, &types, &reserved, &inputs, &hash));
    // Changing the case of one letter leaves all the counts alone, so the change is noticed
    // through the hash.
    g->set_name("G");
    EXPECT_TRUE(nlutil_module_changed(d.top, &name, &count, &types, &reserved, &inputs, &hash));
    // net n: g drives it (output index 0 plus the name's characters), then
    // h's input is seen; net m: h drives it.
    EXPECT_EQ(hash, unsigned('G') + unsigned('h'));
    gtn_set_iport_invert(nlutil_get_iport(h, 0), true);
    EXPECT_TRUE(nlutil_module_changed(d.top, &name, &count, &types, &reserved, &inputs, &hash));
    // An inverted input complements the running hash at the point where it is visited. With 'G' =
    // 71 and 'h' = 104 the plain sum was 175; now ~71 + 104 wraps around to 32.
    EXPECT_EQ(hash, ~unsigned('G') + unsigned('h'));
    // A stored value that differs from the module counts as a change, and the call writes the
    // current value back.
    reserved = 5;
    EXPECT_TRUE(nlutil_module_changed(d.top, &name, &count, &types, &reserved, &inputs, &hash));
    EXPECT_EQ(reserved, 0u);
}

TEST(NlutilModule, ConnectUndrivenNets) {
    {
        TEST_DESIGN d;
        DDM_NET* n = d.net("n");
        // An initial value of true decides that the undriven net is tied to vcc instead of gnd.
        gtn_set_initial_value(n, true);
        nlutil_get_iport(nlutil_create_comb(d.top, CDB_COMB_NOT, 1, "l", false), 0)->connect(n);
        d.net("lonely");  // no connections: left alone
        DEBUG_CAPTURE debug;
        nlutil_connect_undriven_nets(d.top, false);
        // With false as the second argument the net itself stays. An instance named after it with
        // "~" added is inserted to drive it from the power net.
        DDM_INSTANCE* tie = d.top->find_instance("n~");
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(nlutil_get_oport(tie, 0)->get_net(), n);
        EXPECT_TRUE(nlutil_get_iport(tie, 0)->get_net()->is_power());
        EXPECT_NE(debug.text().find("Undriven net net n set to constant VCC (real)"), std::string::npos);
        // The count of 1 shows that the net without connections was skipped.
        EXPECT_NE(debug.text().find("Module top: Connected 1 unconnected nets to vcc and 0 to gnd"),
                  std::string::npos);
    }
    {
        TEST_DESIGN d;
        DDM_NET* n = d.net("n");
        DDM_INSTANCE* l = nlutil_create_comb(d.top, CDB_COMB_NOT, 1, "l", false);
        nlutil_get_iport(l, 0)->connect(n);
        // With true as the second argument there is no tie cell: the load moves straight to the
        // ground net and n is removed. No initial value was set here, so the constant is 0.
        nlutil_connect_undriven_nets(d.top, true);
        EXPECT_TRUE(nlutil_get_iport(l, 0)->get_net()->is_ground());
        EXPECT_EQ(d.top->find_net("n"), nullptr);
    }
}

TEST(NlutilModule, RemoveUnusedBuses) {
    TEST_DESIGN d;
    DDM_NET* a = d.net("a");
    DDM_NET* b = d.net("b");
    DDM_NET_BUS* gone = DDM_NET_BUS::allocate(d.top, "gone", 0, 1);
    gone->set_net(0, a);
    DDM_NET_BUS* kept = DDM_NET_BUS::allocate(d.top, "kept", 0, 1);
    // One occupied position out of two is enough for a bus to survive.
    kept->set_net(1, b);
    // Removes the sole member of "gone", leaving a bus with no nets for the cleanup to find.
    a->deallocate();
    DDM_INSTANCE_BUS::allocate(d.top, "empty", 0, 3);
    nlutil_remove_unused_buses(d.top);
    EXPECT_EQ(d.top->find_net_bus("gone"), nullptr);
    EXPECT_EQ(d.top->find_net_bus("kept"), kept);
    EXPECT_TRUE(d.top->iter_instance_buses().empty());
}

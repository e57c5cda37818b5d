/*
 * Checks what a sweep does to small netlists and the bit-vector arithmetic behind constant
 * folding. A test builds a design in memory, runs the sweep in one mode, then looks at what drives
 * the outputs, which instances and modules are left, and what the debug text or the counters
 * report. Where the tools for it are present, many tests also compare the swept design with the
 * model it started from, which is why the snapshot is taken after building and before sweeping.
 * The table-driven tests hand their rows to one runner, while the hierarchy tests share a fixture
 * with a small child module.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cfg/cfg.h"
#include "internal_error_of.h"
#include "nlutil_sweep_fixture.h"

using boost::multiprecision::cpp_int;

namespace {

// The first character is the most significant bit and lands at the highest index, so "0001" sets
// v[0]. A character other than '1' reads as 0.
NLUTIL_BITS bits(const std::string& msb_first) {
    NLUTIL_BITS v(msb_first.size());
    for (size_t k = 0; k < msb_first.size(); ++k) v[msb_first.size() - 1 - k] = msb_first[k] == '1';
    return v;
}
// Walks from the highest index down, so it undoes bits() and the expected strings read like
// written binary numbers. The decrement inside the condition lets the unsigned index stop after 0.
std::string text(const NLUTIL_BITS& v) {
    std::string s;
    for (size_t k = v.size(); k-- > 0;) s += v[k] ? '1' : '0';
    return s;
}

// One row of a rule table. The runner creates the output y first and build only has to drive it;
// equiv comes last with a default so that rows can leave it out.
struct CASE {
    const char* name;
    std::function<void(SWEEP_DESIGN&, DDM_NET* y)> build;
    // In the rows below "in:a" is input a itself, "~in:c" its inverse, and "const0" and "const1"
    // are constants. For a cell that stays, the number after the slash agrees with its input
    // count, as in "1:0/2" for a two-input AND.
    std::string driver;  // driver_of(y) after a heavy sweep
    // Whether the Verilog the model is written as can show the equivalence:
    // it writes asynchronous controls as edge events (a preset that is on
    // from the start never fires) and multipliers as unsigned.
    bool equiv = true;
};

// Builds each case, sweeps it in mode 2, checks the shape and the
// equivalence with the model before the sweep.
void run_cases(const std::vector<CASE>& cases) {
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh design for each row, so rows can reuse port and instance names such as "a" and
        // "g" without meeting each other.
        SWEEP_DESIGN t;
        DDM_NET* y = t.out("y");
        c.build(t, y);
        // Has to come after build and before the sweep: check() compares the swept design with
        // this state.
        t.snapshot();
        t.sweep();
        // Asks the port for its net again instead of using y, because the sweep may have put
        // another net on the port or dropped the old one.
        DDM_NET* yn = t.top->find_port("y")->get_net();
        // A fatal failure returns from this function, so the rows after the failing one are not
        // run.
        ASSERT_TRUE(yn);
        EXPECT_EQ(driver_of(yn), c.driver);
        if (c.equiv && have_equiv_tools()) {
            EXPECT_EQ(t.check(), "");
        }
    }
}

}  // namespace

TEST(NlutilSweepBits, ArithmeticOnBitVectors) {
    // The width of the output decides whether the carry survives: 15 + 1 = 16 is 10000, which four
    // bits cut to 0000 and five bits hold in full.
    NLUTIL_BITS o4(4), o5(5);
    nlutil_add_bits(bits("1111"), bits("0001"), false, o4);
    nlutil_add_bits(bits("1111"), bits("0001"), false, o5);
    EXPECT_EQ(text(o4), "0000");
    EXPECT_EQ(text(o5), "10000");
    // A signed adder extends its operands with the sign: -1 + 1 = 0.
    nlutil_add_bits(bits("11"), bits("01"), false, o5, true);
    // With the sign extended, 11 becomes 11111 and 01 becomes 00001; their sum 100000 loses its
    // carry in five bits. Extended with zeros it would be 3 + 1 = 00100.
    EXPECT_EQ(text(o5), "00000");
    struct {
        long long value;
        // Values outside the signed four-bit range of -8 to 7 keep their low four bits: -9 is 7
        // modulo 16, so 0111, and 9 stays 1001 although that pattern reads back as -7 when signed.
        const char* want;
    } rows[] = {{-9, "0111"}, {-3, "1101"}, {9, "1001"}, {-8, "1000"}, {15, "1111"}};
    for (auto& r : rows) {
        NLUTIL_BITS v(4);
        nlutil_bits_from_int(v, r.value, true);
        EXPECT_EQ(text(v), r.want) << r.value;
    }
    // The same four bits read both ways: the top bit weighs -8 when signed and 8 when not.
    EXPECT_EQ(nlutil_int_from_bits(bits("1000"), true), -8);
    EXPECT_EQ(nlutil_int_from_bits(bits("1000"), false), 8);
    // In a signed vector of one bit that bit is the sign, so a lone 1 is -1.
    EXPECT_EQ(nlutil_int_from_bits(bits("1"), true), -1);
    // Products wider than 64 bits.
    NLUTIL_BITS a(40), b(40), p(80);
    // Both values fit in 40 unsigned bits, and av has bit 39 set, so reading it as signed would
    // make it negative. The product is a little above 2^77, past 64 bits but within the 80 of p.
    cpp_int av = cpp_int(549755813888LL) + 12345, bv = cpp_int(274877906944LL) + 777;  // 2^39, 2^38
    nlutil_bits_from_int(a, av, false);
    nlutil_bits_from_int(b, bv, false);
    // The product is both returned and stored in p; the next line reads the stored bits back to
    // see that the two agree.
    EXPECT_EQ(nlutil_multiply_bits(a, b, p, false), av * bv);
    EXPECT_EQ(nlutil_int_from_bits(p, false), av * bv);
    NLUTIL_BITS s4(4);
    // 1111 is -1 when signed, so the product with 2 is -2, stored in four bits as 1110.
    EXPECT_EQ(nlutil_multiply_bits(bits("1111"), bits("0010"), s4, true), -2);
    EXPECT_EQ(text(s4), "1110");
}

TEST(NlutilSweep, ModeNamesAndDumpFunction) {
    EXPECT_EQ(nlutil_sweep_mode_name(NLUTIL_SWEEP_MODE_HEAVY), "heavy");
    EXPECT_EQ(nlutil_sweep_mode_name(NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION),
              "cross_modules_allow_replication");
    // A value outside the named modes gives an empty name.
    EXPECT_EQ(nlutil_sweep_mode_name(static_cast<NLUTIL_SWEEP_MODE>(7)), "");
    int first = 0, second = 0;
    nlutil_set_dump_function([&](DDM_MODULE*, const char*, bool) { ++first; });
    // Setting a function replaces the one before, so the call below raises second only. Both
    // lambdas ignore their arguments, which is why a null module can be passed.
    nlutil_set_dump_function([&](DDM_MODULE*, const char*, bool) { ++second; });
    nlutil_get_dump_function()(nullptr, "", false);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(NlutilSweep, GateRules) {
    using T = SWEEP_DESIGN;
    // The rows follow the identities of each gate: a 1 drops out of an AND while a 0 decides it,
    // equal XOR inputs cancel in pairs, and an AND without inputs is 1. The trailing list of
    // booleans inverts inputs by position, so {false, true} on {a, a} means a AND NOT a, which is
    // 0.
    run_cases({
        {"AND(a,VCC,b) keeps two inputs", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_AND, {t.in("a"), t.vcc(), t.in("b")}, y); }, "1:0/2"},
        {"AND(a,GND,b)", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_AND, {t.in("a"), t.gnd(), t.in("b")}, y); }, "const0"},
        {"AND(a,VCC)", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_AND, {t.in("a"), t.vcc()}, y); }, "in:a"},
        {"AND(a,a)", [](T& t, DDM_NET* y) { DDM_NET* a = t.in("a"); t.comb(CDB_COMB_AND, {a, a}, y); }, "in:a"},
        {"AND(a,!a)", [](T& t, DDM_NET* y) { DDM_NET* a = t.in("a"); t.comb(CDB_COMB_AND, {a, a}, y, "g", {false, true}); }, "const0"},
        {"OR(a,!a)", [](T& t, DDM_NET* y) { DDM_NET* a = t.in("a"); t.comb(CDB_COMB_OR, {a, a}, y, "g", {true, false}); }, "const1"},
        {"XOR(a,a,b)", [](T& t, DDM_NET* y) { DDM_NET* a = t.in("a"); t.comb(CDB_COMB_XOR, {a, a, t.in("b")}, y); }, "in:b"},
        {"XOR(VCC,a,b)", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_XOR, {t.vcc(), t.in("a"), t.in("b")}, y); }, "1:2/2"},
        {"XOR(VCC,VCC)", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_XOR, {t.vcc(), t.vcc()}, y); }, "const0"},
        {"XOR(VCC)", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_XOR, {t.vcc()}, y); }, "const1"},
        {"AND()", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_AND, {}, y); }, "const1"},
        {"NOT(GND)", [](T& t, DDM_NET* y) { t.comb(CDB_COMB_NOT, {t.gnd()}, y); }, "const1"},
        {"NOT(a) into a gate", [](T& t, DDM_NET* y) {
             // The expected text is the same as for a plain two-input AND, so the shape alone does
             // not show that the inversion of a survived; the equivalence check does.
             DDM_NET* n = t.net("n");
             t.comb(CDB_COMB_NOT, {t.in("a")}, n, "inv");
             t.comb(CDB_COMB_AND, {n, t.in("b")}, y);
         }, "1:0/2"},
        {"OR with inverted output", [](T& t, DDM_NET* y) {
             DDM_NET* n = t.net("n");
             DDM_INSTANCE* g = t.comb(CDB_COMB_OR, {t.in("a"), t.in("b")}, n, "g1");
             // Turns g1 into a NOR. The inversion must still reach g2 after the sweep, and as
             // above it is the equivalence check that would notice its loss.
             nlutil_set_comb_is_inverted(g, true);
             t.comb(CDB_COMB_AND, {n, t.in("c")}, y, "g2");
         }, "1:0/2"},
        {"CASC buffer on GND", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* b = nlutil_create_buffer(t.top, CDB_BUFFER_CASC, "buf", false);
             nlutil_get_prim_iport(b, 0)->connect(t.gnd());
             nlutil_get_prim_oport(b, 0)->connect(y);
         }, "const0"},
        {"name-keeping buffer marked preserve", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* b = nlutil_create_buffer(t.top, CDB_BUFFER_NAME, "keep", false);
             nlutil_get_prim_iport(b, 0)->connect(t.vcc());
             nlutil_get_prim_oport(b, 0)->connect(y);
             // The mark keeps the buffer as the driver of y although its input is a constant; the
             // unmarked CASC buffer in the row above gives way to its constant.
             b->set_property("synth::preserve", true);
         }, "0:14/1"},
        {"MUX21 with constant select", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* mux = dms_get_lib_manager()->create_prim_instance(
                 DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, t.top, "mux", "MUX21", {}, false, 0);
             // Port 0 of MUX21 is the output, ports 1 and 2 are the data for select 0 and 1, and
             // port 3 is the select. With the select at 1, y is d1.
             mux->get_inst_port_by_index(1)->connect(t.in("d0"));
             mux->get_inst_port_by_index(2)->connect(t.in("d1"));
             mux->get_inst_port_by_index(3)->connect(t.vcc());
             mux->get_inst_port_by_index(0)->connect(y);
         }, "in:d1"},
        {"MUX21 between 1 and 0", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* mux = dms_get_lib_manager()->create_prim_instance(
                 DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, t.top, "mux", "MUX21", {}, false, 0);
             // The data is 1 for select 0 and 0 for select 1, so the multiplexer is just an
             // inverter of s.
             mux->get_inst_port_by_index(1)->connect(t.vcc());
             mux->get_inst_port_by_index(2)->connect(t.gnd());
             mux->get_inst_port_by_index(3)->connect(t.in("s"));
             mux->get_inst_port_by_index(0)->connect(y);
         }, "~in:s"},
    });
}

TEST(NlutilSweep, RegisterRules) {
    using T = SWEEP_DESIGN;
    // q, d, clk, clr, pre, ena, adat, ald, sclr, sld
    run_cases({
        {"enable at 0, power-up 1", [](T& t, DDM_NET* y) {
             // The list follows the pin order given above and a null leaves the pin unconnected.
             // With the enable at 0 the register never takes d, so its output stays at the
             // power-up value.
             DDM_INSTANCE* r = t.dff({y, t.in("d"), t.in("clk"), nullptr, nullptr, t.gnd()});
             gtn_set_initial_value(r, true);
         }, "const1"},
        {"enable at 0, power-up 0", [](T& t, DDM_NET* y) {
             gtn_set_initial_value(t.dff({y, t.in("d"), t.in("clk"), nullptr, nullptr, t.gnd()}), false);
         }, "const0"},
        {"preserved register keeps its place", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* r = t.dff({y, t.in("d"), t.in("clk"), nullptr, nullptr, t.gnd()});
             gtn_set_initial_value(r, false);
             // Without this mark the register is the one of the row above and would become const0;
             // with it, the register stays with all its nine inputs.
             r->set_property("synth::preserve", true);
         }, "2:0/9"},
        {"preset at 1 with a clear signal", [](T& t, DDM_NET* y) {
             // The clear wins over the preset: the output is 1 while c is 0 and 0 while c is 1,
             // hence the inverse of c.
             t.dff({y, t.in("d"), t.in("clk"), t.in("c"), t.vcc()});
         }, "~in:c", false},
        {"register that holds its own value", [](T& t, DDM_NET* y) {
             // Q and D share the net y, so each clock edge loads the value already held and the
             // power-up value lasts for good.
             gtn_set_initial_value(t.dff({y, y, t.in("clk")}), true);
         }, "const1"},
        {"register without power-up value that holds its own value",
         [](T& t, DDM_NET* y) { t.dff({y, y, t.in("clk")}); }, "const0", false},
        {"asynchronous load at 1 without data", [](T& t, DDM_NET* y) {
             // adat unconnected reads 0: the register is stuck at 0 (no abort).
             t.dff({y, t.in("d"), t.in("clk"), nullptr, nullptr, nullptr, nullptr, t.vcc()});
         }, "const0", false},
        {"latch with preset at 1 and a clear signal", [](T& t, DDM_NET* y) {
             // Latch ports as used here: 0 is the output, 1 the data, 2 the enable, 4 the clear
             // and 5 the preset; port 3 stays open. A preset at 1 overrides data and enable,
             // leaving only the clear to decide.
             DDM_INSTANCE* l = nlutil_create_latch(t.top, "l", false);
             l->get_inst_port_by_index(0)->connect(y);
             l->get_inst_port_by_index(1)->connect(t.in("d"));
             l->get_inst_port_by_index(2)->connect(t.in("e"));
             l->get_inst_port_by_index(4)->connect(t.in("c"));
             l->get_inst_port_by_index(5)->connect(t.vcc());
         }, "~in:c"},
    });
}

TEST(NlutilSweep, LatchFeedingItsOwnClearStays) {
    // Preset at 1 and Q on CLR's net: nothing can be wired, the latch stays
    // and its output keeps its driver.
    SWEEP_DESIGN t;
    DDM_NET* y = t.out("y");
    DDM_INSTANCE* l = nlutil_create_latch(t.top, "l", false);
    l->get_inst_port_by_index(0)->connect(y);
    l->get_inst_port_by_index(1)->connect(t.in("d"));
    l->get_inst_port_by_index(2)->connect(t.in("e"));
    // The row above replaces such a latch with the inverse of its clear. Here the clear is the
    // latch's own output, so that rule would make y its own inverse, a loop without a driver.
    l->get_inst_port_by_index(4)->connect(y);
    l->get_inst_port_by_index(5)->connect(t.vcc());
    // An empty text means the sweep ended without an internal error; the checks after it make sure
    // the latch was left in place.
    EXPECT_EQ(internal_error_of([&] { t.sweep(); }), "");
    EXPECT_EQ(t.count(CDB_SGATE_LATCH_ENUM), 1);
    EXPECT_EQ(driver_of(t.top->find_port("y")->get_net()), "26:0/5");
}

TEST(NlutilSweep, OperatorRules) {
    using T = SWEEP_DESIGN;
    // Makes a build function for 15 + 1 with wo output bits, y being the chosen bit and the others
    // getting ports of their own. The sum is 16, so bit 3 of four is 0 and bit 4 of five is 1.
    auto add_case = [](int wo, int bit) {
        // The numbers are captured by value because the function runs later, inside run_cases,
        // when the call of add_case that made it is over.
        return [wo, bit](T& t, DDM_NET* y) {
            DDM_INSTANCE* a = t.oper(CDB_OPER_ADDITION, 4, 4, wo, false);
            t.bus(a, "a", t.word(15, 4));
            t.bus(a, "b", t.word(1, 4));
            std::vector<DDM_NET*> o;
            for (int k = 0; k < wo; ++k) o.push_back(k == bit ? y : t.out("o" + std::to_string(k)));
            t.bus(a, "o", o);
        };
    };
    run_cases({
        {"1111+0001 into 4 bits, top bit", add_case(4, 3), "const0"},
        {"1111+0001 into 5 bits, top bit", add_case(5, 4), "const1"},
        {"x+0", [](T& t, DDM_NET* y) {
             // The numbers are the widths of a, b and o. Adding 0 leaves b, so y on the upper
             // output bit is b1.
             DDM_INSTANCE* a = t.oper(CDB_OPER_ADDITION, 2, 2, 2, false);
             t.bus(a, "a", t.word(0, 2));
             t.bus(a, "b", t.inputs("b", 2));
             t.bus(a, "o", {t.out("o0"), y});
         }, "in:b1"},
        {"0011*0101 unsigned, bit 3", [](T& t, DDM_NET* y) {
             // 3 * 5 = 15, which is 1111 in four bits, so bit 3 is 1.
             DDM_INSTANCE* m = t.oper(CDB_OPER_MULTIPLY, 4, 4, 4, false);
             t.bus(m, "a", t.word(3, 4));
             t.bus(m, "b", t.word(5, 4));
             t.bus(m, "o", {t.out("o0"), t.out("o1"), t.out("o2"), y});
         }, "const1"},
        {"x*1 signed extends the sign", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* m = t.oper(CDB_OPER_MULTIPLY, 1, 2, 4, true);
             t.bus(m, "a", t.word(1, 1));
             t.bus(m, "b", t.inputs("b", 2));
             t.bus(m, "o", {t.out("o0"), t.out("o1"), t.out("o2"), y});
         }, "in:b1", false},
        {"x*1 unsigned", [](T& t, DDM_NET* y) {
             // The product is b itself, which fills o0 and o1 only; y on bit 3 is above it and
             // reads 0 for unsigned operands.
             DDM_INSTANCE* m = t.oper(CDB_OPER_MULTIPLY, 1, 2, 4, false);
             t.bus(m, "a", t.word(1, 1));
             t.bus(m, "b", t.inputs("b", 2));
             t.bus(m, "o", {t.out("o0"), t.out("o1"), t.out("o2"), y});
         }, "const0"},
        {"decoder with a constant address", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* d = nlutil_create_decoder(t.top, 3, "dec", false);
             t.bus(d, "i", t.word(5, 3));
             std::vector<DDM_NET*> o = t.outputs("o", 8);
             // Address 5 raises output 5 alone, so the net under test takes that place in the
             // list.
             o[5] = y;
             t.bus(d, "o", o);
         }, "const1"},
        {"decoder narrowed by a stuck address bit", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* d = nlutil_create_decoder(t.top, 2, "dec", false);
             // With address bit 0 at 0 only the addresses 0 and 2 can occur. y on output 2 then
             // depends on a1 alone, which leaves a decoder with one input.
             t.bus(d, "i", {t.gnd(), t.in("a1")});
             t.bus(d, "o", {t.out("o0"), t.out("o1"), y, t.out("o3")});
         }, "44:11/1"},
        {"selector with a stuck select", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* s = nlutil_create_selector(t.top, 3, "sel", false);
             // Each select line enables the data line with its index. d0 can never be chosen, so
             // that pair goes and two selects plus two data lines remain, the four inputs in the
             // expected text.
             t.bus(s, "sel", {t.gnd(), t.in("s1"), t.in("s2")});
             t.bus(s, "data", t.inputs("d", 3));
             nlutil_get_prim_oport(s, 0)->connect(y);
         }, "44:10/4"},
        {"selector with a select at 1", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* s = nlutil_create_selector(t.top, 3, "sel", false);
             t.bus(s, "sel", {t.gnd(), t.vcc(), t.gnd()});
             t.bus(s, "data", t.inputs("d", 3));
             nlutil_get_prim_oport(s, 0)->connect(y);
         }, "in:d1"},
        {"multiplexer narrowed by a stuck select", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* m = nlutil_create_mux(t.top, 2, "mux", false);
             // The upper select bit is 0, so d2 and d3 are out of reach; s0, d0 and d1 make up the
             // three inputs left.
             t.bus(m, "sel", {t.in("s0"), t.gnd()});
             t.bus(m, "data", t.inputs("d", 4));
             nlutil_get_prim_oport(m, 0)->connect(y);
         }, "44:9/3"},
        {"multiplexer with constant select 3", [](T& t, DDM_NET* y) {
             DDM_INSTANCE* m = nlutil_create_mux(t.top, 2, "mux", false);
             t.bus(m, "sel", t.word(3, 2));
             t.bus(m, "data", t.inputs("d", 4));
             nlutil_get_prim_oport(m, 0)->connect(y);
         }, "in:d3"},
    });
}

TEST(NlutilSweep, SignedAdderFoldExtendsTheSign) {
    // -1 + 1 into 5 bits is 0 for a signed adder (not 10000).
    SWEEP_DESIGN t;
    DDM_INSTANCE* a = t.oper(CDB_OPER_ADDITION, 2, 2, 5, true);
    t.bus(a, "a", t.word(3, 2));
    t.bus(a, "b", t.word(1, 2));
    std::vector<DDM_NET*> o = t.outputs("o", 5);
    t.bus(a, "o", o);
    EXPECT_TRUE(t.sweep());
    for (int k = 0; k < 5; ++k) EXPECT_EQ(driver_of(t.top->find_port("o" + std::to_string(k))->get_net()), "const0") << k;
}

TEST(NlutilSweep, ModeZeroRemovesOnlyDanglingNets) {
    SWEEP_DESIGN t;
    DDM_NET* y = t.out("y");
    t.comb(CDB_COMB_AND, {t.in("a"), t.gnd()}, y);
    t.net("loose");
    DEBUG_CAPTURE dbg(2);
    // Returns false although a net is removed: in this mode dropping nets does not count as a
    // change.
    EXPECT_FALSE(t.sweep(NLUTIL_SWEEP_MODE_DANGLING_NETS));
    EXPECT_EQ(t.top->find_net("loose"), nullptr);
    // The AND with a 0 input is constant and a heavy sweep would fold it, but this mode has to
    // leave instances alone.
    EXPECT_EQ(t.count(CDB_SGATE_COMB_ENUM), 1);
    EXPECT_NE(dbg.text().find("Sweep stats: total num instances before 1 after 1"), std::string::npos) << dbg.text();
    EXPECT_NE(dbg.text().find("NLUTIL_SWEEP setup: mode=dangling_nets"), std::string::npos);
}

TEST(NlutilSweep, LiteModeOnlyRemovesSynthesizedWires) {
    SWEEP_DESIGN t;
    DDM_NET* y = t.out("y");
    DDM_NET* z = t.out("z");
    DDM_NET* n = t.net("n");
    // Built like "user" below, a one-input AND on a constant. Of the two, only this one, with a
    // tilde at the end of its name, is expected to go.
    t.comb(CDB_COMB_AND, {t.vcc()}, n, "w~");
    t.comb(CDB_COMB_AND, {n, t.in("a")}, y, "g");
    t.comb(CDB_COMB_AND, {t.gnd()}, z, "user");
    DEBUG_CAPTURE dbg(2);
    EXPECT_TRUE(t.sweep(NLUTIL_SWEEP_MODE_LITE));
    EXPECT_EQ(t.count(CDB_SGATE_COMB_ENUM), 2);  // "w~" went, "g" and "user" stay
    EXPECT_EQ(dbg.text().find("NLUTIL_SWEEP setup"), std::string::npos);
    EXPECT_NE(dbg.text().find("Sweep stats: num inst visited"), std::string::npos);
}

TEST(NlutilSweep, FanoutFreeLogicGoesButPreservedFanoutFreeStays) {
    SWEEP_DESIGN t;
    DDM_NET* y = t.out("y");
    DDM_NET* n1 = t.net("n1");
    DDM_NET* n2 = t.net("n2");
    t.comb(CDB_COMB_AND, {t.in("a"), t.in("b")}, n1, "g1");
    // A chain: once g2 goes for want of a load, n1 has no load either and g1 must follow in the
    // same sweep.
    t.comb(CDB_COMB_OR, {n1, t.in("c")}, n2, "g2");  // n2 has no load
    DDM_INSTANCE* k = t.comb(CDB_COMB_XOR, {t.in("d"), t.in("e")}, t.net("n3"), "kept");
    // The output of this gate has no load either, so this property is the only thing that keeps
    // it.
    k->set_property("synth::preserve_fanout_free", true);
    t.comb(CDB_COMB_AND, {t.in("f"), t.in("h")}, y, "g3");
    t.snapshot();
    EXPECT_TRUE(t.sweep());
    EXPECT_EQ(t.top->find_instance("g1"), nullptr);
    EXPECT_EQ(t.top->find_instance("g2"), nullptr);
    EXPECT_NE(t.top->find_instance("kept"), nullptr);
    if (have_equiv_tools()) {
        EXPECT_EQ(t.check(), "");
    }
}

// A child with input p0 (constant from the parent) and p1, output p2 = p0 & p1.
struct HIER : SWEEP_DESIGN {
    DDM_MODULE* child = nullptr;
    HIER() {
        // The base class is constructed first, so db exists here. The ports are made in the order
        // p0, p1, p2, which gives them the indices 0, 1 and 2 that use() relies on.
        child = DDM_MODULE::allocate(db.get(), "child");
        DDM_NET* p0 = in("p0", child);
        DDM_NET* p1 = in("p1", child);
        DDM_NET* p2 = out("p2", child);
        comb(CDB_COMB_AND, {p0, p1}, p2, "g", {}, child);
    }
    DDM_INSTANCE* use(const std::string& name, DDM_NET* p0, DDM_NET* p1, DDM_NET* p2) {
        DDM_INSTANCE* i = DDM_INSTANCE::allocate(top, child, name);
        i->get_inst_port_by_index(0)->connect(p0);
        i->get_inst_port_by_index(1)->connect(p1);
        i->get_inst_port_by_index(2)->connect(p2);
        return i;
    }
    // Adds 1 for each hierarchical module, the top included, and 0 for primitives, so an unsplit
    // design counts 2.
    int modules() const {
        int n = 0;
        for (DDM_MODULE* m : db->iter_modules()) n += m->is_hierarchy();
        return n;
    }
};

TEST(NlutilSweepHierarchy, ModeThreeTiesAConstantInputInsideTheChild) {
    HIER h;
    h.use("u", h.vcc(), h.in("a"), h.out("y"));
    h.snapshot();
    EXPECT_TRUE(h.sweep(NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES));
    EXPECT_EQ(h.count(CDB_SGATE_COMB_ENUM, h.child), 0);  // the AND became a wire
    // With p0 at 1 the AND passes p1 through, so inside the child the output port hangs directly
    // on the input.
    EXPECT_EQ(driver_of(h.child->find_port("p2")->get_net()), "in:p1");
    if (have_equiv_tools()) {
        EXPECT_EQ(h.check(), "");
    }
}

TEST(NlutilSweepHierarchy, ModeThreeLeavesDisagreeingInstancesAlone) {
    HIER h;
    h.use("u0", h.gnd(), h.in("a"), h.out("y0"));
    // Both instances share one child module, where p0 would have to be 0 for u0 and 1 for u1.
    // Tying it to either value would break the other instance.
    h.use("u1", h.vcc(), h.in("b"), h.out("y1"));
    h.sweep(NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES);
    EXPECT_EQ(h.count(CDB_SGATE_COMB_ENUM, h.child), 1);
    // Top and child only: this mode must not make a clone to resolve the conflict.
    EXPECT_EQ(h.modules(), 2);
}

TEST(NlutilSweepHierarchy, ModeFourSplitsInstancesIntoAClone) {
    HIER h;
    h.use("u0", h.gnd(), h.in("a"), h.out("y0"));
    h.use("u1", h.vcc(), h.in("b"), h.out("y1"));
    h.use("u2", h.vcc(), h.in("c"), h.out("y2"));
    h.snapshot();
    DEBUG_CAPTURE dbg(2);
    EXPECT_TRUE(h.sweep(NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION));
    // The three instances show two patterns, p0 at 0 for u0 and at 1 for u1 and u2, so a single
    // clone is enough: top, child and clone.
    EXPECT_EQ(h.modules(), 3);
    // Instances with the same pattern share a module. Which pattern keeps the original child is
    // left open.
    EXPECT_EQ(h.top->find_instance("u1")->get_module(), h.top->find_instance("u2")->get_module());
    EXPECT_NE(h.top->find_instance("u0")->get_module(), h.top->find_instance("u1")->get_module());
    EXPECT_NE(dbg.text().find("with 3 instances has 2 patterns"), std::string::npos) << dbg.text();
    EXPECT_NE(dbg.text().find("reset assignment queries first"), std::string::npos);
    EXPECT_NE(dbg.text().find("replicated 1"), std::string::npos);
    // Both modules are now free of gates: one output is 0, the other a wire.
    for (DDM_MODULE* m : h.db->iter_modules())
        if (m->is_hierarchy() && m != h.top) {
            EXPECT_EQ(h.count(CDB_SGATE_COMB_ENUM, m), 0) << m->get_name();
        }
    if (have_equiv_tools()) {
        EXPECT_EQ(h.check(), "");
    }
}

TEST(NlutilSweepHierarchy, SmartSweepRevisitsOnlyTouchedModules) {
    // top -> child (constant input) and an untouched sibling: the second
    // iteration sweeps the child again only because the top touched it.
    HIER h;
    DDM_MODULE* other = DDM_MODULE::allocate(h.db.get(), "other");
    DDM_NET* i0 = h.in("i0", other);
    DDM_NET* o0 = h.out("o0", other);
    h.comb(CDB_COMB_NOT, {i0}, o0, "n", {}, other);
    DDM_INSTANCE* s = DDM_INSTANCE::allocate(h.top, other, "s");
    s->get_inst_port_by_index(0)->connect(h.in("x"));
    s->get_inst_port_by_index(1)->connect(h.out("z"));
    h.use("u", h.vcc(), h.in("a"), h.out("y"));
    DEBUG_CAPTURE dbg(2);
    EXPECT_TRUE(h.sweep(NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES));
    std::string out = dbg.text();
    EXPECT_NE(out.find("out of 3 modules in iteration 0"), std::string::npos) << out;
    // Later iterations visit fewer modules than the first.
    EXPECT_EQ(out.find("out of 3 modules in iteration 1"), std::string::npos) << out;
}

TEST(NlutilSweepHierarchy, CountsBeforeAndAfterAreThoseOfTheDesign) {
    // Primitive instances and nets of the modules reachable from the top,
    // and their number, counted by a walk of our own.
    auto tally = [](DDM_MODULE* top) {
        // Only the "after" fields are used, whichever side of the sweep is counted; that is why
        // the counts from before the sweep are compared through them further down.
        NLUTIL_SWEEP_COUNTS c;
        std::vector<DDM_MODULE*> seen{top};
        // Goes by index because the list grows while it is walked. A module is added once however
        // many instances it has, so its nets and primitives count once per module, not per
        // occurrence.
        for (size_t k = 0; k < seen.size(); ++k) {
            c.nets_after += static_cast<unsigned>(seen[k]->num_nets());
            for (DDM_INSTANCE* i : seen[k]->iter_instances()) {
                if (!i->get_module()->is_hierarchy()) ++c.prim_instances_after;
                else if (std::find(seen.begin(), seen.end(), i->get_module()) == seen.end())
                    seen.push_back(i->get_module());
            }
        }
        c.modules_after = static_cast<unsigned>(seen.size());
        return c;
    };
    for (NLUTIL_SWEEP_MODE mode : {NLUTIL_SWEEP_MODE_DANGLING_NETS, NLUTIL_SWEEP_MODE_HEAVY,
                                   NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES,
                                   NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION}) {
        SCOPED_TRACE(nlutil_sweep_mode_name(mode));
        // top -> u (child with a constant input), fanout-free gate, loose
        // net; top -> mid -> v (child again), mid -> w (child); a module
        // no one instantiates is counted nowhere.
        HIER h;
        h.use("u", h.vcc(), h.in("a"), h.out("y"));
        h.comb(CDB_COMB_XOR, {h.in("b"), h.in("c")}, h.net("dead"), "x");
        h.net("loose");
        DDM_MODULE* mid = DDM_MODULE::allocate(h.db.get(), "mid");
        DDM_NET* q = h.in("q", mid);
        DDM_NET* r = h.out("r", mid);
        DDM_NET* s = h.out("s", mid);
        for (const char* name : {"v", "w"}) {
            DDM_INSTANCE* i = DDM_INSTANCE::allocate(mid, h.child, name);
            i->get_inst_port_by_index(0)->connect(q);
            // The constant net has to come from mid, the module that holds the instance. So v
            // computes q AND 0, which is 0, and w computes q AND q, which is q.
            i->get_inst_port_by_index(1)->connect(name[0] == 'v' ? h.gnd(mid) : q);
            i->get_inst_port_by_index(2)->connect(name[0] == 'v' ? r : s);
        }
        DDM_INSTANCE* m = DDM_INSTANCE::allocate(h.top, mid, "m");
        m->get_inst_port_by_index(0)->connect(h.in("d"));
        m->get_inst_port_by_index(1)->connect(h.out("e"));
        m->get_inst_port_by_index(2)->connect(h.out("f"));
        DDM_MODULE* lone = DDM_MODULE::allocate(h.db.get(), "lone");
        h.comb(CDB_COMB_AND, {h.in("i", lone), h.in("j", lone)}, h.out("o", lone), "g", {}, lone);
        const NLUTIL_SWEEP_COUNTS before = tally(h.top);
        h.sweep(mode);
        // Both are taken right after the sweep: the tally walks the design as it is now, and the
        // counters are those of the latest sweep.
        const NLUTIL_SWEEP_COUNTS after = tally(h.top), got = nlutil_last_sweep_counts();
        EXPECT_EQ(got.prim_instances_before, before.prim_instances_after);
        EXPECT_EQ(got.nets_before, before.nets_after);
        EXPECT_EQ(got.modules_before, before.modules_after);
        EXPECT_EQ(got.prim_instances_after, after.prim_instances_after);
        EXPECT_EQ(got.nets_after, after.nets_after);
        EXPECT_EQ(got.modules_after, after.modules_after);
        // Holds in each listed mode since at least the loose net goes.
        EXPECT_LT(got.nets_after, got.nets_before);
        // Mode 0 removes no instances; the other modes listed drop at least the XOR without a
        // load.
        if (mode != NLUTIL_SWEEP_MODE_DANGLING_NETS) {
            EXPECT_LT(got.prim_instances_after, got.prim_instances_before);
        }
    }
}

TEST(NlutilSweepHierarchy, EveryModeOnAHierarchicalDesignFromVerilog) {
    TORVANE_REQUIRE_TOOLS("yosys");
    SWEEP_DESIGN scratch;
    std::string src = (scratch.dir / "hier.v").string();
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the loader reads it.
    std::ofstream(src) << R"(
module leaf(input [3:0] a, input [3:0] b, input en, output [3:0] y, output z);
  assign y = en ? a & b : a | b;
  assign z = ^a;
endmodule
module top(input [3:0] a, input [3:0] b, output [3:0] y0, output [3:0] y1, output z);
  wire unused;
  leaf u0(.a(a), .b(b), .en(1'b0), .y(y0), .z(z));
  leaf u1(.a(a), .b(4'b1111), .en(1'b1), .y(y1), .z(unused));
endmodule
)";
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::string error;
        DDM_YOSYS_OPTIONS options;
        options.top = "top";
        // Loaded anew for each mode, because the sweep changes the design in place and the next
        // mode has to start from the unswept one.
        auto db = ddm_load_verilog({src}, options, &error);
        ASSERT_TRUE(db) << error;
        DMS_DESIGN_HANDLE h(db.get());
        nlutil_sweep(h, static_cast<NLUTIL_SWEEP_MODE>(mode), false);
        int leaves = 0;
        for (DDM_MODULE* m : db->iter_modules()) leaves += m->is_hierarchy() && m != db->get_top_module();
        // Only mode 4 gives the two instances a module each.
        EXPECT_EQ(leaves, mode == 4 ? 2 : 1);
        std::string gate = (scratch.dir / ("gate" + std::to_string(mode) + ".v")).string();
        ASSERT_TRUE(ddm_write_verilog_file(*db, gate, &error)) << error;
        if (have_equiv_tools()) {
            // The reference is the source text rather than a snapshot, so loading, sweeping and
            // writing are checked together. The leaf's enable is 0 in u0 and 1 in u1, so y0 must
            // stay a | b and y1 must stay a.
            EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", gate, "--top", "top"}), "");
        }
    }
}

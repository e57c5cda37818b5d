// The design-model mapper and its simulator: every operator shape the
// mapper rewrites gives the same outcome table before and after mapping,
// the rewritten structures and truth tables are those of the mapper, and
// the simulator's failures stop the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <tuple>

#include "cfg/cfg.h"
#include "internal_error_of.h"
#include "msg/msg.h"
#include "prima/prima.h"
#include "prima_design_fixture.h"
#include "scratch_folder.h"

using prima_test::BUILDER;

namespace {

// The mapper writes its debug dumps into the working folder: run in a
// scratch folder of the test's own.
struct PRIMA_TEST : ::testing::Test {
    std::filesystem::path home;
    void SetUp() override {
        MSG_INTERNAL_ERROR::set_throw_for_tests(true);
        home = std::filesystem::current_path();
        std::filesystem::current_path(test_scratch::dir("torvane_prima_", "."));
    }
    void TearDown() override {
        MSG_INTERNAL_ERROR::set_throw_for_tests(false);
        std::filesystem::current_path(home);
    }
};

int count_cells(const DDM_DB& db, const std::string& name) {
    int n = 0;
    for (DDM_INSTANCE* inst : prima_leaf_instances(db)) n += inst->get_name() == name;
    return n;
}

// Every leaf is a device cell after mapping.
bool only_device_cells(const DDM_DB& db) {
    for (DDM_INSTANCE* inst : prima_leaf_instances(db))
        if (!inst->get_module()->is_atom()) return false;
    return true;
}

// The designs of the table, each with its output "o" (or several).
void adder4(BUILDER& b) {
    auto x = b.inputs("a", 4), y = b.inputs("b", 4);
    x.push_back(b.gnd);
    y.push_back(b.gnd);
    DDM_INSTANCE* add = b.oper("add", CDB_OPER_ADDITION, 5, 5, 5);
    b.hook(add, "a", x);
    b.hook(add, "b", y);
    for (int k = 0; k < 5; ++k) b.adapter.oport(add, "o", k)->connect(b.port("s[" + std::to_string(k) + "]", DDM_PORT::OUTPUT));
}
void wide_xor(BUILDER& b, int n) { b.gate("x", CDB_COMB_XOR, b.inputs("i", n), b.port("o", DDM_PORT::OUTPUT)); }
void xor13(BUILDER& b) { wide_xor(b, 13); }
void xor40(BUILDER& b) { wide_xor(b, 40); }
void and13(BUILDER& b) { b.gate("x", CDB_COMB_AND, b.inputs("i", 13), b.port("o", DDM_PORT::OUTPUT)); }
void mux(BUILDER& b, int sel) {
    DDM_INSTANCE* m = b.oper("m", CDB_OPER_MUX, sel, 1 << sel, 1);
    b.hook(m, "sel", b.inputs("s", sel));
    b.hook(m, "data", b.inputs("d", 1 << sel));
    b.adapter.oport(m, "o")->connect(b.port("o", DDM_PORT::OUTPUT));
}
void mux8(BUILDER& b) { mux(b, 3); }
void mux32(BUILDER& b) { mux(b, 5); }
// A 16:1 multiplexer of the constants 0x3A5C (data position k = bit k).
void const_mux16(BUILDER& b) {
    DDM_INSTANCE* m = b.oper("m", CDB_OPER_MUX, 4, 16, 1);
    b.hook(m, "sel", b.inputs("s", 4));
    std::vector<DDM_NET*> data;
    for (int k = 0; k < 16; ++k) data.push_back((0x3A5C >> k) & 1 ? b.vdd : b.gnd);
    b.hook(m, "data", data);
    b.adapter.oport(m, "o")->connect(b.port("o", DDM_PORT::OUTPUT));
}
void selector(BUILDER& b, int n) {
    DDM_INSTANCE* m = b.oper("sel", CDB_OPER_SELECTOR, n, n, 1);
    b.hook(m, "sel", b.inputs("hot", n));
    b.hook(m, "data", b.inputs("d", n));
    b.adapter.oport(m, "o")->connect(b.port("o", DDM_PORT::OUTPUT));
}
void selector2(BUILDER& b) { selector(b, 2); }
void selector3(BUILDER& b) { selector(b, 3); }
// A design-model flip-flop; enable and synchronous clear when given.
void dffe(BUILDER& b, const char* name, DDM_NET* clk, DDM_NET* d, DDM_NET* q, DDM_NET* ce = nullptr,
          DDM_NET* sclr = nullptr) {
    DDM_INSTANCE* ff = b.cell(name, "DFFE");
    b.adapter.iport(ff, "clk")->connect(clk);
    b.adapter.iport(ff, "d")->connect(d);
    b.adapter.oport(ff, "q")->connect(q);
    if (ce) b.adapter.iport(ff, "ce")->connect(ce);
    if (sclr) b.adapter.iport(ff, "sclr")->connect(sclr);
}

// Registers: a 2-bit counter with enable and synchronous clear (feedback
// through its flip-flops), a register of a 2:1 multiplexer, and a buffer.
void registers(BUILDER& b) {
    DDM_NET* clk = b.port("clk", DDM_PORT::INPUT);
    DDM_NET* en = b.port("en", DDM_PORT::INPUT);
    DDM_NET* clr = b.port("clr", DDM_PORT::INPUT);
    DDM_NET* q0 = b.port("q0", DDM_PORT::OUTPUT);
    DDM_NET* q1 = b.port("q1", DDM_PORT::OUTPUT);
    DDM_NET* d0 = b.wire("d0");
    DDM_NET* d1 = b.wire("d1");
    b.gate("inc0", CDB_COMB_XOR, {q0, b.vdd}, d0);
    b.gate("inc1", CDB_COMB_XOR, {q1, q0}, d1);
    dffe(b, "r0", clk, d0, q0, en, clr);
    dffe(b, "r1", clk, d1, q1, en, clr);
    DDM_NET* a = b.port("a", DDM_PORT::INPUT);
    DDM_NET* c = b.port("c", DDM_PORT::INPUT);
    DDM_NET* pick = b.port("pick", DDM_PORT::INPUT);
    DDM_NET* m = b.wire("m");
    DDM_INSTANCE* mux21 = b.cell("m21", "MUX21");
    b.adapter.iport(mux21, "d0")->connect(a);
    b.adapter.iport(mux21, "d1")->connect(c);
    b.adapter.iport(mux21, "sel")->connect(pick);
    b.adapter.oport(mux21, "o")->connect(m);
    DDM_NET* q2 = b.wire("q2");
    dffe(b, "r2", clk, m, q2);
    DDM_INSTANCE* buf = b.cell("buf", "BUFFER");
    b.adapter.iport(buf, "i")->connect(q2);
    b.adapter.oport(buf, "o")->connect(b.port("q2", DDM_PORT::OUTPUT));
}

// A random design: gates, 2:1 multiplexers, 2-bit adders and registers
// with every kind of control, some clocked by a clock made in logic. Logic
// reads the inputs, the constants, earlier logic and the registers'
// outputs (so registers feed back); some nets go out through buffers.
void random_design(BUILDER& b, unsigned seed) {
    std::mt19937 rng(seed);
    auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
    DDM_NET* clk = b.port("clk", DDM_PORT::INPUT);
    std::vector<DDM_NET*> ins = b.inputs("i", 6);
    std::vector<DDM_NET*> qs;
    for (int k = 0; k < 8; ++k) qs.push_back(b.wire("q" + std::to_string(k)));
    std::vector<DDM_NET*> pool = ins;
    pool.insert(pool.end(), qs.begin(), qs.end());
    pool.push_back(b.vdd);
    pool.push_back(b.gnd);
    auto pick = [&] { return pool[rng() % pool.size()]; };
    // A second clock: the first gated by an input.
    DDM_NET* clk2 = b.wire("clk2");
    b.gate("clk2_g", CDB_COMB_AND, {clk, ins[0]}, clk2);
    const CDB_COMB_TYPE ops[] = {CDB_COMB_AND, CDB_COMB_OR, CDB_COMB_XOR};
    for (int g = 0; g < 40; ++g) {
        std::string name = "g" + std::to_string(g);
        DDM_NET* out = b.wire(name + "_o");
        switch (rng() % 4) {
        case 0: {
            DDM_INSTANCE* m = b.cell(name, "MUX21");
            b.adapter.iport(m, "d0")->connect(pick());
            b.adapter.iport(m, "d1")->connect(pick());
            b.adapter.iport(m, "sel")->connect(pick());
            b.adapter.oport(m, "o")->connect(out);
            break;
        }
        case 1: {
            DDM_INSTANCE* add = b.oper(name, CDB_OPER_ADDITION, 2, 2, 2);
            b.hook(add, "a", {pick(), pick()});
            b.hook(add, "b", {pick(), pick()});
            b.adapter.oport(add, "o", 0)->connect(out);
            DDM_NET* high = b.wire(name + "_o1");
            b.adapter.oport(add, "o", 1)->connect(high);
            pool.push_back(high);
            break;
        }
        default: {
            std::vector<DDM_NET*> in;
            for (unsigned k = 0, n = 1 + rng() % 4; k < n; ++k) in.push_back(pick());
            b.gate(name, ops[rng() % 3], in, out);
        }
        }
        pool.push_back(out);
    }
    for (size_t k = 0; k < qs.size(); ++k) {
        DDM_INSTANCE* ff = b.cell("r" + std::to_string(k), "DFFE");
        b.adapter.iport(ff, "clk")->connect(chance(25) ? clk2 : clk);
        b.adapter.iport(ff, "d")->connect(pick());
        b.adapter.oport(ff, "q")->connect(qs[k]);
        // Synchronous controls from anywhere, asynchronous ones (and the
        // load data, which the register awaits) from inputs.
        for (const char* sync : {"ce", "sclr", "sld"})
            if (chance(30)) b.adapter.iport(ff, sync)->connect(pick());
        for (const char* async : {"clr", "pre", "ald"})
            if (chance(15)) b.adapter.iport(ff, async)->connect(ins[1 + rng() % 5]);
        b.adapter.iport(ff, "adat")->connect(ins[rng() % 6]);
    }
    for (int k = 0; k < 10; ++k) {
        DDM_INSTANCE* buf = b.cell("out" + std::to_string(k), "BUFFER");
        b.adapter.iport(buf, "i")->connect(k < 4 ? qs[static_cast<size_t>(k)] : pool[pool.size() - 1 - static_cast<size_t>(k)]);
        b.adapter.oport(buf, "o")->connect(b.port("o" + std::to_string(k), DDM_PORT::OUTPUT));
    }
}

struct MAPPING_CASE {
    const char* name;
    void (*build)(BUILDER&);
    std::vector<std::string> one_hot;
};

}  // namespace

// Random stimuli, the outcome table before and after mapping: identical.
TEST_F(PRIMA_TEST, OutcomesAreTheSameBeforeAndAfterMapping) {
    const MAPPING_CASE cases[] = {
        {"adder4", adder4, {}},       {"xor13", xor13, {}},         {"xor40", xor40, {}},
        {"and13", and13, {}},         {"mux8", mux8, {}},           {"mux32", mux32, {}},
        {"const_mux16", const_mux16, {}}, {"selector2", selector2, {"hot"}}, {"selector3", selector3, {"hot"}},
        {"registers", registers, {}},
    };
    const int steps = 64;
    for (const MAPPING_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BUILDER b;
        c.build(b);
        prima_test::STIMULI stimuli = prima_test::random_stimuli(b.top, steps, 7, c.one_hot);
        std::string before = prima_test::outcomes(*b.db, stimuli, steps);
        prima_techmap_db(*b.db);
        EXPECT_TRUE(only_device_cells(*b.db));
        EXPECT_EQ(prima_test::outcomes(*b.db, stimuli, steps), before);
    }
}

// A multiplexer of constant data is one 4-input cell whose table is the
// data read with select position 0 as the most significant bit.
TEST_F(PRIMA_TEST, ConstantDataMultiplexerBecomesOneCell) {
    BUILDER b;
    const_mux16(b);
    DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
    prima_expand_pass(PRIMA_MODEL_CONTEXT{&adapter, PRIMA_SETTINGS{}, nullptr}, prima_leaf_instances(*b.db));
    auto leaves = prima_leaf_instances(*b.db);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->get_name(), "mux_const_data");
    EXPECT_EQ(prima_read_lut_mask(leaves[0]), (std::pair<int, uint64_t>{4, 0x3A5C}));
    // Select position 0 (the most significant select bit) drives DATAD.
    EXPECT_EQ(adapter.iport(leaves[0], "DATAD")->get_net()->get_name(), "s[0]");
    EXPECT_EQ(adapter.iport(leaves[0], "DATAA")->get_net()->get_name(), "s[3]");
}

// The shapes Expand builds, counted by instance name after the pass.
TEST_F(PRIMA_TEST, ExpandShapes) {
    struct SHAPE {
        const char* name;
        void (*build)(BUILDER&);
        std::vector<std::pair<std::string, int>> counts;
    };
    const SHAPE shapes[] = {
        {"and13", and13, {{"comb1", 3}, {"comb2", 1}}},
        // 7 groups under a 7-input top, which splits again into 2 groups.
        {"xor40", xor40, {{"comb1", 9}, {"comb2", 1}}},
        {"adder4", adder4, {{"add", 5}}},
        {"mux8", mux8, {{"mux", 3}}},
        {"mux32", mux32, {{"mux", 11}}},
    };
    for (const SHAPE& s : shapes) {
        SCOPED_TRACE(s.name);
        BUILDER b;
        s.build(b);
        DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
        prima_expand_pass(PRIMA_MODEL_CONTEXT{&adapter, PRIMA_SETTINGS{}, nullptr}, prima_leaf_instances(*b.db));
        size_t total = 0;
        for (const auto& [name, n] : s.counts) {
            EXPECT_EQ(count_cells(*b.db, name), n) << name;
            total += static_cast<size_t>(n);
        }
        EXPECT_EQ(prima_leaf_instances(*b.db).size(), total);
    }
    // The adder bits are chained by carry nets named after the bit.
    BUILDER b;
    adder4(b);
    prima_techmap_db(*b.db);
    EXPECT_NE(b.top->find_net("add_cin_1"), nullptr);
    EXPECT_NE(b.top->find_net("add_cin_4"), nullptr);
}

// Truth tables written by Atomify.
TEST_F(PRIMA_TEST, AtomifyMasks) {
    struct MASK_CASE {
        const char* name;
        void (*build)(BUILDER&);
        std::pair<int, uint64_t> mask;
    };
    const MASK_CASE cases[] = {
        {"xor3", [](BUILDER& b) { b.gate("g", CDB_COMB_XOR, b.inputs("i", 3), b.port("o", DDM_PORT::OUTPUT)); }, {3, 0x96}},
        {"and2", [](BUILDER& b) { b.gate("g", CDB_COMB_AND, b.inputs("i", 2), b.port("o", DDM_PORT::OUTPUT)); }, {2, 0x8}},
        {"or6", [](BUILDER& b) { b.gate("g", CDB_COMB_OR, b.inputs("i", 6), b.port("o", DDM_PORT::OUTPUT)); },
         {6, 0xFFFFFFFFFFFFFFFEull}},
        {"mux4", [](BUILDER& b) { mux(b, 2); }, {6, 0xFF00CCCCF0F0AAAAull}},
        {"selector3", selector3, {6, 0xFEFCFAF0EECCAA00ull}},
    };
    for (const MASK_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BUILDER b;
        c.build(b);
        prima_techmap_db(*b.db);
        auto leaves = prima_leaf_instances(*b.db);
        ASSERT_EQ(leaves.size(), 1u);
        EXPECT_EQ(prima_read_lut_mask(leaves[0]), c.mask);
    }
}

// A design-model flip-flop becomes a flip-flop cell with an active-low clear.
TEST_F(PRIMA_TEST, FlipFlopCellClearIsInverted) {
    BUILDER b;
    registers(b);
    prima_techmap_db(*b.db);
    int ffs = 0;
    for (DDM_INSTANCE* inst : prima_leaf_instances(*b.db))
        if (inst->get_module()->get_name() == DNA_FF_MODULE) {
            ++ffs;
            EXPECT_TRUE(b.adapter.iport(inst, "CLRN")->is_inverted());
        }
    EXPECT_EQ(ffs, 3);
}

// What stops a run: unsupported instances, too wide selectors, bad
// stimuli, nothing selected, values that cannot be computed.
TEST_F(PRIMA_TEST, Failures) {
    struct FAILURE {
        const char* name;
        std::function<void()> run;
        const char* text;
    };
    const FAILURE failures[] = {
        {"wide selector",
         [] {
             BUILDER b;
             selector(b, 4);
             prima_techmap_db(*b.db);
         },
         "Currently unsupported: Total Input size 8 > block size 6"},
        {"operator kind",
         [] {
             BUILDER b;
             DDM_INSTANCE* m = b.oper("mul", CDB_OPER_MULTIPLY, 2, 2, 2);
             b.hook(m, "a", b.inputs("a", 2));
             prima_techmap_db(*b.db);
         },
         "Unsupported operator type 1 ?"},
        {"latch",
         [] {
             BUILDER b;
             b.cell("l", "LATCH");
             prima_techmap_db(*b.db);
         },
         "Unsupported node type 26 ? "},
        {"stimulus character",
         [] {
             BUILDER b;
             DDM_NET* i = b.port("i", DDM_PORT::INPUT);
             (void)i;
             PRISM_ENGINE e(b.adapter, PRIMA_SETTINGS{}, 8);
             e.set_stimulus(b.top->find_port("i"), "01x1");
         },
         "std::all_of"},
        {"ninth bit",
         [] {
             BUILDER b;
             b.port("i", DDM_PORT::INPUT);
             PRISM_ENGINE e(b.adapter, PRIMA_SETTINGS{}, 8);
             e.set_stimulus(b.top->find_port("i"), "0101 0101 1");
         },
         "i<num_steps"},
        {"nothing selected",
         [] {
             BUILDER b;
             selector(b, 2);
             prima_test::STIMULI s;
             for (const DDM_PORT* p : b.top->iter_ports())
                 if (p->is_input()) s.bits.emplace_back(p, "0");
             prima_test::outcomes(*b.db, s, 1);
         },
         "Nothing selected?"},
        {"combinational loop",
         [] {
             BUILDER b;
             DDM_NET* i = b.port("i", DDM_PORT::INPUT);
             DDM_NET* o = b.port("o", DDM_PORT::OUTPUT);
             b.gate("loop", CDB_COMB_AND, {i, o}, o);
             prima_test::STIMULI s{{{b.top->find_port("i"), "1"}}};
             prima_test::outcomes(*b.db, s, 1);
         },
         "PORT ((o)o) value not specified"},
    };
    for (const FAILURE& f : failures) {
        SCOPED_TRACE(f.name);
        EXPECT_NE(internal_error_of(f.run).find(f.text), std::string::npos) << internal_error_of(f.run);
    }
}

// The compiled run and the step-by-step run give the same tables on the
// shapes above and on random designs with registers, before and after
// mapping; the compiled run serves them all.
TEST_F(PRIMA_TEST, CompiledRunAgreesWithStepByStep) {
    const MAPPING_CASE cases[] = {
        {"adder4", adder4, {}}, {"xor40", xor40, {}}, {"mux32", mux32, {}}, {"const_mux16", const_mux16, {}},
        {"selector3", selector3, {"hot"}}, {"registers", registers, {}},
    };
    const int steps = 48;
    auto compare = [&](DDM_DB& db, const prima_test::STIMULI& stimuli) {
        bool compiled = false;
        std::string table = prima_test::outcomes(db, stimuli, steps, false, &compiled);
        EXPECT_TRUE(compiled);
        EXPECT_EQ(table, prima_test::outcomes(db, stimuli, steps, true));
    };
    for (const MAPPING_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BUILDER b;
        c.build(b);
        prima_test::STIMULI stimuli = prima_test::random_stimuli(b.top, steps, 3, c.one_hot);
        compare(*b.db, stimuli);
        prima_techmap_db(*b.db);
        compare(*b.db, stimuli);
    }
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("random design " + std::to_string(seed));
        BUILDER b;
        random_design(b, seed);
        // The inputs change in every step, also while the clock is high.
        prima_test::STIMULI stimuli = prima_test::random_stimuli(b.top, steps, seed);
        std::mt19937 rng(seed);
        for (auto& [port, bits] : stimuli.bits)
            if (port->get_name() != "clk")
                for (char& c : bits) c = rng() % 3 ? c : (c == '0' ? '1' : '0');
        compare(*b.db, stimuli);
        prima_techmap_db(*b.db);
        compare(*b.db, stimuli);
    }
}

// What the compiled run does not take, the step-by-step run simulates and
// reports: a net with two drivers, and values missing only in a later step
// (an unconnected multiplexer input selected, nothing selected, a stimulus
// that ends early).
TEST_F(PRIMA_TEST, StepByStepRunTakesWhatTheCompiledRunDeclines) {
    struct DECLINED {
        const char* name;
        std::function<void(BUILDER&, prima_test::STIMULI&)> build;
        const char* expected;  // a line of the table, or the error
    };
    const DECLINED cases[] = {
        {"two drivers",
         [](BUILDER& b, prima_test::STIMULI& s) {
             DDM_NET* a = b.port("a", DDM_PORT::INPUT);
             DDM_NET* c = b.port("c", DDM_PORT::INPUT);
             DDM_INSTANCE* buf = b.cell("buf", "BUFFER");
             b.adapter.iport(buf, "i")->connect(c);
             b.adapter.oport(buf, "o")->connect(a);
             DDM_NET* o = b.port("o", DDM_PORT::OUTPUT);
             b.gate("g", CDB_COMB_XOR, {a, b.vdd}, o);
             s.bits = {{b.top->find_port("a"), "0011"}, {b.top->find_port("c"), "0101"}};
         },
         // The gate has its value from the input before the buffer drives the net.
         " Port o => 1 1 0 0 \n"},
        {"unconnected input selected",
         [](BUILDER& b, prima_test::STIMULI& s) {
             DDM_NET* sel = b.port("s", DDM_PORT::INPUT);
             DDM_NET* d = b.port("d", DDM_PORT::INPUT);
             DDM_INSTANCE* m = b.cell("m", "MUX21");
             b.adapter.iport(m, "sel")->connect(sel);
             b.adapter.iport(m, "d0")->connect(d);
             b.adapter.oport(m, "o")->connect(b.port("o", DDM_PORT::OUTPUT));
             s.bits = {{b.top->find_port("s"), "0001"}, {b.top->find_port("d"), "0110"}};
         },
         "PORT ((i)m|d1) value not specified"},
        {"nothing selected",
         [](BUILDER& b, prima_test::STIMULI& s) {
             selector(b, 2);
             s.bits = {{b.top->find_port("hot[0]"), "1100"}, {b.top->find_port("hot[1]"), "0010"},
                       {b.top->find_port("d[0]"), "0101"}, {b.top->find_port("d[1]"), "0101"}};
         },
         "Nothing selected?"},
        {"stimulus ends early",
         [](BUILDER& b, prima_test::STIMULI& s) {
             b.gate("g", CDB_COMB_AND, {b.port("a", DDM_PORT::INPUT), b.vdd}, b.port("o", DDM_PORT::OUTPUT));
             s.bits = {{b.top->find_port("a"), "010"}};
         },
         "PORT ((i)a) value not specified"},
    };
    auto outcomes = [](BUILDER& b, const prima_test::STIMULI& s, bool step_by_step, bool* compiled) {
        PRISM_ENGINE engine(b.adapter, PRIMA_SETTINGS{}, 4);
        engine.set_step_by_step(step_by_step);
        for (const auto& [port, bits] : s.bits) engine.set_stimulus(port, bits);
        std::ostringstream table;
        std::string error = internal_error_of([&] {
            engine.run(b.top, prima_leaf_instances(*b.db));
            engine.print_outcomes(table, b.top);
        });
        *compiled = engine.ran_compiled();
        return error.empty() ? table.str() : error;
    };
    for (const DECLINED& c : cases) {
        SCOPED_TRACE(c.name);
        BUILDER b;
        prima_test::STIMULI s;
        c.build(b, s);
        bool compiled = true;
        std::string result = outcomes(b, s, false, &compiled);
        EXPECT_FALSE(compiled);
        EXPECT_NE(result.find(c.expected), std::string::npos) << result;
        EXPECT_EQ(outcomes(b, s, true, &compiled), result);
    }
}

// Stimuli "0101 0101" set eight simulation steps; a register whose clock
// rises in the second shows there the data of the first, and a register in
// a feedback loop (a toggle) simulates.
TEST_F(PRIMA_TEST, RegisterSteps) {
    BUILDER b;
    DDM_NET* clk = b.port("clk", DDM_PORT::INPUT);
    DDM_NET* d = b.port("d", DDM_PORT::INPUT);
    DDM_NET* q = b.port("q", DDM_PORT::OUTPUT);
    DDM_NET* t = b.port("t", DDM_PORT::OUTPUT);
    DDM_NET* nt = b.wire("nt");
    b.gate("inv", CDB_COMB_XOR, {t, b.vdd}, nt);
    dffe(b, "rd", clk, d, q);
    dffe(b, "rt", clk, nt, t);
    prima_test::STIMULI s{{{b.top->find_port("clk"), "0101 0101"}, {b.top->find_port("d"), "1100 0011"}}};
    std::string table = prima_test::outcomes(*b.db, s, 8);
    EXPECT_NE(table.find(" Port q => 0 1 1 0 0 0 0 1 \n"), std::string::npos) << table;
    EXPECT_NE(table.find(" Port t => 0 1 1 0 0 1 1 0 \n"), std::string::npos) << table;
}

// With the self-test switch on, the mapper prints the Wendrop outcome table
// before and after mapping; on a design built of mapped shapes the two
// tables are the same.
TEST_F(PRIMA_TEST, WendropTablesBeforeAndAfterMapping) {
    cfg_set_on("vesk_prism_on_wendrop");
    BUILDER b;
    DDM_NET* clk1 = b.port("clk1", DDM_PORT::INPUT);
    b.port("clk2", DDM_PORT::INPUT);
    DDM_NET* reset = b.port("reset", DDM_PORT::INPUT);
    DDM_NET* enable = b.port("enable", DDM_PORT::INPUT);
    DDM_NET* accel = b.port("accel", DDM_PORT::INPUT);
    auto dir = b.inputs("dir", 2);
    // A position counter: steps by one, or by two when accel is high.
    DDM_NET* p0 = b.port("pos[0]", DDM_PORT::OUTPUT);
    DDM_NET* p1 = b.port("pos[1]", DDM_PORT::OUTPUT);
    DDM_INSTANCE* add = b.oper("step", CDB_OPER_ADDITION, 2, 2, 2);
    b.hook(add, "a", {p0, p1});
    DDM_NET* one = b.wire("one");
    b.gate("one_g", CDB_COMB_XOR, {accel, b.vdd}, one);
    b.hook(add, "b", {one, accel});
    DDM_NET* s0 = b.wire("s0");
    DDM_NET* s1 = b.wire("s1");
    b.adapter.oport(add, "o", 0)->connect(s0);
    b.adapter.oport(add, "o", 1)->connect(s1);
    dffe(b, "r0", clk1, s0, p0, enable, reset);
    dffe(b, "r1", clk1, s1, p1, enable, reset);
    DDM_NET* heading = b.port("heading", DDM_PORT::OUTPUT);
    b.gate("h", CDB_COMB_XOR, dir, heading);
    testing::internal::CaptureStdout();
    prima_techmap_db(*b.db);
    std::string out = testing::internal::GetCapturedStdout();
    size_t before = out.find("(Before PRIMA)"), after = out.find("(After PRIMA)");
    ASSERT_NE(before, std::string::npos) << out;
    ASSERT_NE(after, std::string::npos) << out;
    auto table = [&](size_t from) {
        size_t start = out.find("OUTCOMES", from);
        size_t end = out.find("=======================================", start);
        return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    EXPECT_EQ(table(before), table(after));
    // clk1 rises in steps 1, 3, 5, ...: the counter moves there.
    EXPECT_NE(table(before).find(" Port clk1 => 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 \n"), std::string::npos) << out;
    EXPECT_NE(table(before).find(" Port pos[0] => 0 1 1 1 1 0 0 0 0 1 1 1 1 0 0 0 \n"), std::string::npos) << out;
}

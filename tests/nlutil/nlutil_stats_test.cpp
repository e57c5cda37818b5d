/*
 * Tests the statistics reports that nlutil_dump_stats writes for one module or a whole database,
 * by comparing captured debug lines. A test first makes a STATS_ENV, which captures the output and
 * sets the switches, then builds a design and dumps it with a depth and a label. Report number and
 * label form the prefix of a line, so the expected texts depend on how many dumps came before.
 * Clearing env.lines drops the captured text but leaves the numbering running; only the reset call
 * starts it at 0 again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "cfg/cfg.h"
#include "nlutil_design.h"
#include "nlutil_stats.h"
#include "tst/tst.h"

namespace {

struct STATS_ENV : DEBUG_CAPTURE {
    STATS_ENV() : DEBUG_CAPTURE(2) {
        // Starts from empty settings, so that a switch left by another test cannot change the
        // report. The statistics reset comes last, after the switches are set, and the tests below
        // keep that order whenever they change the quieting switch.
        cfg_reset();
        cfg_set_on("debug_msg");
        cfg_set_off("synth_less_debug_messages");  // on by default outside regression-test mode
        nlutil_stats_reset_for_tests();
    }
    // Switches that a test turned on later are dropped here too.
    ~STATS_ENV() { cfg_reset(); }
};

// Three two-input AND gates in a tree, four inputs and one output.
void build_comb_tree(TEST_DESIGN& d) {
    std::vector<DDM_NET*> in;
    for (const char* n : {"a", "b", "c", "e"}) in.push_back(d.net(n));
    // Takes the k-th letter as a one-character port name, so port and net names match: k = 3 gives
    // "e".
    for (size_t k = 0; k < in.size(); ++k) d.port(std::string(1, "abce"[k]), DDM_PORT::INPUT, in[k]);
    DDM_NET* n1 = d.net("n1");
    DDM_NET* n2 = d.net("n2");
    DDM_NET* y = d.net("y");
    d.port("y", DDM_PORT::OUTPUT, y);
    // With these connections y = (a & b) & (c & e); n1 and n2 are the inner nets and have no port.
    auto gate = [&](const char* name, DDM_NET* x0, DDM_NET* x1, DDM_NET* out) {
        DDM_INSTANCE* g = nlutil_create_comb(d.top, CDB_COMB_AND, 2, name, false);
        nlutil_get_iport(g, 0)->connect(x0);
        nlutil_get_iport(g, 1)->connect(x1);
        nlutil_get_oport(g, 0)->connect(out);
    };
    gate("g1", in[0], in[1], n1);
    gate("g2", in[2], in[3], n2);
    gate("g3", n1, n2, y);
}

}  // namespace

TEST(NlutilStats, ModuleReportGoldenTextAndDepths) {
    STATS_ENV env;
    TEST_DESIGN d;
    build_comb_tree(d);
    nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), -1, "L");
    // Depth -1 prints all levels. The 5 ports are 4 inputs and 1 output, and the "2 input" line is
    // a level below its COMB line.
    EXPECT_EQ(env.text(),
              "STATS_0_L :**************************************\n"
              "STATS_0_L :There are 3 instances and 5 ports in module top.\n"
              "STATS_0_L :    COMB (AND) : 3\n"
              "STATS_0_L :           2 input : 3\n"
              "STATS_0_L :    INPUT : 4\n"
              "STATS_0_L :    OUTPUT : 1\n"
              "STATS_0_L :**************************************\n");

    // Depth 1 leaves out the nested "2 input" line and keeps 3 entries, depth 0 keeps none, and -1
    // gives all 4. The constant 3 added below stands for the two star lines and the line with the
    // totals.
    struct CASE {
        int depth;
        size_t entry_lines;
    } cases[] = {{1, 3}, {0, 0}, {-1, 4}};
    for (auto& c : cases) {
        env.lines.clear();
        nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), c.depth, "L");
        EXPECT_EQ(env.lines.size(), 3 + c.entry_lines) << c.depth;
    }
    // Numbering per thread: 0..3 here, 0 again on another thread.
    EXPECT_EQ(env.lines[0].rfind("STATS_3_L :", 0), 0u);
    // The join makes sure the other thread has finished writing before the captured lines are
    // read.
    std::thread([&] { nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), 0, "T"); }).join();
    EXPECT_EQ(env.lines.back().rfind("STATS_0_T :", 0), 0u);
}

TEST(NlutilStats, ParsableFormSuppressionAndFanout) {
    STATS_ENV env;
    TEST_DESIGN d;
    build_comb_tree(d);
    cfg_set_on("rtl_net_stats_parsable");
    cfg_set_on("nlutil_stats_dump_fanout");
    nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), 1, "P");
    std::string text = env.text();
    // The parsable form puts both levels on one line, so the input count shows even at depth 1,
    // where the tree form drops it.
    EXPECT_NE(text.find("STATS_0_P : COMB (AND) |   2 input : 3\n"), std::string::npos);
    // g1 and g2 drive one load each, g3 drives the output port.
    EXPECT_NE(text.find("STATS_0_P : COMB (AND) | iterms   2, inv   0, oterms   1, inv   0, max fo   1, avg fo   1 : 3\n"),
              std::string::npos);

    // An instance without outputs: output count 1, average 0.
    NLUTIL_STATS stats;
    TEST_DESIGN e;
    // Port index 0 of a gate is its output; freeing it leaves the two inputs.
    nlutil_create_comb(e.top, CDB_COMB_AND, 2, "g", false)->get_inst_port_by_index(0)->deallocate();
    // Collects directly, without printing. The separate design keeps the three gates of the tree
    // out of the result, and the fanout switch set above still applies.
    stats.collect(e.top, false, false);
    ASSERT_EQ(stats.strings().size(), 3u);
    EXPECT_EQ(stats.strings()[2], "COMB (AND) | iterms   2, inv   0, oterms   1, inv   0, max fo   0, avg fo   0");

    // Quieted: nothing counted, nothing printed, the counter stays.
    env.lines.clear();
    cfg_set_on("synth_less_debug_messages");
    nlutil_stats_reset_for_tests();
    nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), -1, "Q");
    EXPECT_TRUE(env.lines.empty());
    cfg_set_off("synth_less_debug_messages");
    nlutil_stats_reset_for_tests();
    nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), 0, "Q");
    EXPECT_EQ(env.lines[0].rfind("STATS_0_Q :", 0), 0u);
}

// Left unset, the quieting switch is on, except in regression-test mode.
TEST(NlutilStats, QuietByDefaultOutsideRegressionTests) {
    for (bool regtest : {false, true}) {
        STATS_ENV env;
        // STATS_ENV has switched quieting off explicitly, so the settings are emptied again to
        // reach the unset state. That also clears debug_msg, which must be turned back on or
        // nothing would print in either mode.
        cfg_reset();
        cfg_set_on("debug_msg");
        tst_set_regtest_mode(regtest);
        nlutil_stats_reset_for_tests();
        TEST_DESIGN d;
        build_comb_tree(d);
        nlutil_dump_stats(static_cast<const DDM_MODULE*>(d.top), 0, "D");
        EXPECT_EQ(env.lines.empty(), !regtest) << regtest;
        // Restored by hand, because the destructor of STATS_ENV only resets the settings.
        tst_set_regtest_mode(false);
    }
}

TEST(NlutilStats, DesignReportWeightsModulesByOccurrence) {
    STATS_ENV env;
    TEST_DESIGN d;
    DDM_NET* clk = d.net("clk");
    d.port("clk", DDM_PORT::INPUT, clk);
    DDM_MODULE* a = DDM_MODULE::allocate(d.db.get(), "A");
    DDM_MODULE* b = DDM_MODULE::allocate(d.db.get(), "B");
    nlutil_create_dff(b, "r", false);
    // Two A under top with three B each make 6 B, and so 6 registers. The 14 instances are 2 A + 6
    // B + 6 DFFE.
    for (int k = 0; k < 3; ++k) DDM_INSTANCE::allocate(a, b, "b" + std::to_string(k));
    for (int k = 0; k < 2; ++k) DDM_INSTANCE::allocate(d.top, a, "a" + std::to_string(k));
    cfg_set_on("nlutil_stats_detailed_module_instances");
    nlutil_dump_stats(d.db.get(), -1, "L");
    // The module instances count top itself: 1 + 2 + 6 = 9, which over 3 modules averages 3.0. The
    // local number counts within one parent, so B has 3 locally but 6 in all.
    EXPECT_EQ(env.text(),
              "DB_STATS_0_L :**************************************\n"
              "DB_STATS_0_L :There are 14 instances and 1 ports in db with top module top.\n"
              "DB_STATS_0_L :    DFFE : 6\n"
              "DB_STATS_0_L :    INPUT : 1\n"
              "DB_STATS_0_L :**************************************\n"
              "DB_STATS_0_L : Module stats db with top level module db with top module top\n"
              "DB_STATS_0_L : Module top, num instances 1, local num instances 1\n"
              "DB_STATS_0_L : Module A, num instances 2, local num instances 2\n"
              "DB_STATS_0_L : Module B, num instances 6, local num instances 3\n"
              "DB_STATS_0_L :****************************************\n"
              "DB_STATS_0_L : Modules: 3\n"
              "DB_STATS_0_L : Module instances: 9\n"
              "DB_STATS_0_L : Max module instances: 6, module B\n"
              "DB_STATS_0_L : Avg module instances: 3.0\n"
              "DB_STATS_0_L :****************************************\n");

    // An uninstantiated component is a further root and is announced; a bus
    // of 8 with 6 members reports 75 per cent used.
    env.lines.clear();
    cfg_set_off("nlutil_stats_detailed_module_instances");
    DDM_MODULE::allocate(d.db.get(), "orphan");
    // The range 7 down to 0 gives 8 places, of which the loop fills 0 to 5: 6 / 8 = 75 per cent.
    DDM_INSTANCE_BUS* bus = DDM_INSTANCE_BUS::allocate(d.top, "bank", 7, 0);
    for (int k = 0; k < 6; ++k) bus->set_instance(k, nlutil_create_dff(d.top, "f" + std::to_string(k), false));
    nlutil_dump_stats(d.db.get(), -1, "L");
    std::string text = env.text();
    EXPECT_NE(text.find("Module orphan is not the top module and is not instantiated\n"), std::string::npos);
    // The orphan is counted beside top, A and B. The prefix number is 1, as this is the second
    // database report.
    EXPECT_NE(text.find("DB_STATS_1_L : Modules: 4\n"), std::string::npos);
    EXPECT_NE(text.find("DB_STATS_1_L : Bus info: Count 1 (pb 0 ib 1 nb 0), total size 8, max size 8, avg size 8.0, "
                        "total used 6, max used 6, avg used 6.0, avg perc used 75.0, min perc used 75.0, max depth 1, "
                        "avg depth 1.0\n"),
              std::string::npos);
    env.lines.clear();
    // The bus line appeared above without this switch being set, so it is on by default and must
    // be turned off explicitly.
    cfg_set_off("nlutil_dump_bus_stats");
    nlutil_dump_stats(d.db.get(), -1, "L");
    EXPECT_EQ(env.text().find("Bus info"), std::string::npos);

    // No top module: no output at all.
    env.lines.clear();
    DDM_DB empty("empty");
    nlutil_dump_stats(&empty, -1, "L");
    EXPECT_TRUE(env.lines.empty());
}

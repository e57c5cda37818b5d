// Retiming recommendations on a register chain d -> r1 -> r2 -> q of the
// top partition: the line reader, the refusal of bad files before any edit,
// and the registers, summary, applied and skipped files of a good file.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cfg/cfg.h"
#include "presyn/vesk_post_uniquify.h"
#include "vesk_postuniq_fixture.h"
#include "vesk_scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary, so line ends come back exactly as written and can be compared byte for byte. A
// file that can't be opened gives an empty string, the same as an empty file, so a test that cares
// whether a file exists has to ask fs::exists as well.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test starts from the same two flip-flops, which share clk and rst_n. A test writes a
// recommendations file, runs the flow, then follows the netlist backwards from an input terminal
// to its driver to see what was inserted.
class RetimingTest : public PostUniquifyTest {
protected:
    // The base SetUp runs first because the pins and registers below are made through its top.
    void SetUp() override {
        PostUniquifyTest::SetUp();
        scratch = std::make_unique<VESK_SCRATCH_DIR>("vesk_retiming_test");
        dir = scratch->path;
        CDB_SGATE_IO* d = top.pin("d", CDB_IO_INPUT);
        CDB_SGATE_IO* clk = top.pin("clk", CDB_IO_INPUT);
        CDB_SGATE_IO* rst = top.pin("rst_n", CDB_IO_INPUT);
        r1 = top.add<CDB_SGATE_DFF>(top.name("r1"));
        r2 = top.add<CDB_SGATE_DFF>(top.name("r2"));
        // Both registers get a driven clear as well as a clock. Those two clear connections are
        // what the tests later expect to find tied to VCC and counted as removed.
        for (CDB_SGATE_DFF* r : {r1, r2}) {
            clk->get_preferred_oterm()->insert_fanout(r->get_iterm(CDB_DFF_CLK));
            rst->get_preferred_oterm()->insert_fanout(r->get_iterm(CDB_DFF_CLRN));
        }
        d->get_preferred_oterm()->insert_fanout(r1->get_iterm(CDB_DFF_D));
        r1->get_preferred_oterm()->insert_fanout(r2->get_iterm(CDB_DFF_D));
        r2->get_preferred_oterm()->insert_fanout(top.pin("q", CDB_IO_OUTPUT)->get_iterm(0));
        // The applied and skipped lists are dumped only on request, and the good-file test reads
        // both.
        cfg_set_on("rtm_dump_applied_bart_recommendations");
        cfg_set_on("rtm_dump_skipped_bart_recommendations");
    }
    // Settings are taken back here so they don't carry over into the next test. Settings that a
    // single test turns on are unset in that test instead, so a new one needs its own cfg_unset
    // there or an entry in this list.
    void TearDown() override {
        for (const char* s : {"rtm_dump_applied_bart_recommendations", "rtm_dump_skipped_bart_recommendations",
                              "rtm_bart_remove_aclears"})
            cfg_unset(s);
        // Teardown goes in the reverse order of SetUp: the scratch directory first, then the base
        // fixture. From here on dir is only a path.
        scratch.reset();
        PostUniquifyTest::TearDown();
    }
    // Binary mode keeps "\r\n" and "\n" as the test spelled them. Opening truncates the file, so
    // each case in a loop replaces the one before, and the temporary stream closes at the end of
    // the statement, so the text is on disk before the flow runs.
    void write_recommendations(const std::string& text) {
        std::ofstream(dir / "rtm_recommendations.txt", std::ios::binary) << text;
    }
    // Joins the text of error records only, one per line, skipping other message types. The report
    // accumulates, so loops over cases clear it first or they would match an earlier case's error.
    std::string error_texts() const {
        std::string out;
        for (const MSG_RECORD& r : msg_get_default_report()->records())
            if (r.type == MSG_POST_TYPE_ERROR) out += r.text + "\n";
        return out;
    }
    // Gives the name of the node that drives a terminal, or an empty string for a null or undriven
    // one, so a broken chain shows up as a failed comparison and not as a crash. Names come back
    // without the leading bar that recommendation lines use: "r1", not "|r1".
    static std::string driver(const CDB_SGATE_ITERM* t) {
        return t && t->get_source() ? t->get_source()->get_owner()->get_string_name() : "";
    }

    // Owns the directory that dir points into, so it has to live as long as the test reads or
    // writes files there.
    std::unique_ptr<VESK_SCRATCH_DIR> scratch;
    fs::path dir;
    CDB_SGATE_DFF* r1 = nullptr;
    CDB_SGATE_DFF* r2 = nullptr;
};

TEST(RecommendationLineReader, FieldsCommentsAndLineEnds) {
    struct CASE {
        const char* line;
        std::vector<std::string> fields;
    };
    // Fields are split at tabs. An empty field between two tabs is kept, but a tab just before the
    // line end adds none: "a\tb\t\tc" has four fields, "a\tb\t" has two. A # starts a comment only
    // in the first column, and both a comment and a blank line give no fields. The last row has no
    // line end at all.
    const CASE cases[] = {
        {"a\tb\t\tc\n", {"a", "b", "", "c"}},
        {"a\tb\t\n", {"a", "b"}},
        {"a\tb\r\n", {"a", "b"}},
        {"# a comment\n", {}},
        {"\r\n", {}},
        {" #\tnot a comment\n", {" #", "not a comment"}},
        {"ADD_REG_BETWEEN\t|a b\t|c\t2\tIN", {"ADD_REG_BETWEEN", "|a b", "|c", "2", "IN"}},
    };
    for (const CASE& c : cases) {
        std::istringstream in(c.line);
        EXPECT_EQ(vesk_read_recommendation_line(in, 1, false), c.fields) << c.line;
    }
}

// Only the first of the four recommendations changes the netlist. The run still succeeds, because
// a duplicate or a line with nothing to add is counted and passed over, not treated as an error.
TEST_F(RetimingTest, AGoodFileAddsTheRegistersAndWritesTheFiles) {
    write_recommendations(
        "# registers for the chain\r\n"
        "\r\n"
        "ADD_REG_BETWEEN\t|r1\t|r2\t2\tIN\r\n"
        "ADD_REG_BETWEEN\t|r1\t|r2\t1\tIN\r\n"  // the same place again
        "ADD_REG_BETWEEN\t|r1\t|r2\tx\tOUT\r\n"  // count 0: nothing to add
        "ADD_REG_BETWEEN\t|d\t|r1\t1\tOUT\r\n");  // a pin takes no registers
    ASSERT_TRUE(vesk_run_applied_recommendations_flow(*impl, *top.partition)) << error_texts();

    // r1 -> RTM_1 -> RTM_2 -> r2, clocked like r2.
    CDB_SGATE_NODE* first = r2->get_iterm(CDB_DFF_D)->get_source()->get_owner();
    // The walk goes backwards from r2, so first is the register next to r2 and second the one next
    // to r1. Finding r1 behind second shows that exactly two were inserted and that the duplicate
    // added no third.
    CDB_SGATE_NODE* second = first->get_iterm(CDB_DFF_D)->get_source()->get_owner();
    EXPECT_EQ(driver(second->get_iterm(CDB_DFF_D)), "r1");
    EXPECT_EQ(driver(first->get_iterm(CDB_DFF_CLK)), "clk");
    // The asynchronous clears are removed afterwards.
    EXPECT_TRUE(r1->get_iterm(CDB_DFF_CLRN)->is_vcc());

    // The counts add up to the total: 1 applied, 1 duplicate and 2 discarded (the count "x" and
    // the pin) make 4. The duplicate asks for 1 register where the first line asks for 2, so a
    // differing count doesn't make it a new place. The 2 aclr paths match the clears SetUp
    // connected on r1 and r2.
    EXPECT_EQ(read(dir / "bart.summary"),
              "2 registers added\n4 total recommendations\n1 recommendations applied successfully\n"
              "0 ~RTM registers skipped\n1 duplicate recommendations\n"
              "0 recommendations skipped due to sgate not found\n0 recommendations skipped were auto_generated\n"
              "2 recommendations discarded due to no valid path found\n2 aclr paths removed");
    // The applied line is written with a plain "\n" although the input line ended in "\r\n". The
    // duplicate and the discarded lines appear in neither list.
    EXPECT_EQ(read(dir / "bart_applied_recommendations.txt"), "ADD_REG_BETWEEN\t|r1\t|r2\t2\tIN\n2\n");
    EXPECT_EQ(read(dir / "bart_skipped_recommendations.txt"), "");
    EXPECT_TRUE(fs::exists(dir / "bart_cross_clock_domain_check.txt"));
    const std::string nodes = read(dir / "bart_nodes.txt");
    EXPECT_NE(nodes.find("|r1\n"), std::string::npos) << nodes;
}

TEST_F(RetimingTest, ABadFileIsRefusedWithItsLineBeforeAnyEdit) {
    struct CASE {
        const char* what;
        const char* file;
        const char* error;
    };
    // The first two rows put good lines ahead of the bad one, so an edit made while still reading
    // would show in the node count or in r2's driver. The malformed line is the third of its file
    // and is reported as 2, so the number counts from zero. Each error is matched as a part of the
    // report's text.
    const CASE cases[] = {
        {"older format after a good line", "ADD_REG_BETWEEN\t|r1\t|r2\t1\tIN\nADD_REG\t|r2\t1\tIN\n",
         "Deprecated rtm_recommendations format detected. Please add"},
        {"four fields after two good lines",
         "ADD_REG_BETWEEN\t|r1\t|r2\t1\tIN\nADD_REG_BETWEEN\t|r1\t|r2\t1\tOUT\nADD_REG_BETWEEN\t|r1\t|r2\t1\n",
         "BART: Malformed line (2) in recommendations file."},
        {"entity names", "ADD_REG_BETWEEN\t|top:r1\t|r2\t1\tIN\n", "make sure the entity of the node names is hidden"},
        {"unknown keyword", "ADD_PIPE\t|r1\t|r2\t1\tIN\n", "Unrecognized recommendation type: ADD_PIPE"},
        {"unknown direction", "ADD_REG_BETWEEN\t|r1\t|r2\t1\tUP\n", "direction UP"},
        {"unknown node", "ADD_REG_BETWEEN\t|r1\t|r9\t1\tIN\n", "BART: |r9 doesn't exist in netlist!"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        msg_get_default_report()->clear();
        write_recommendations(c.file);
        // Taken anew for each case. All cases share one netlist, so a case that edited it would
        // also spoil the starting point of those after it.
        const size_t nodes = top.netlist->node_count();
        EXPECT_FALSE(vesk_run_applied_recommendations_flow(*impl, *top.partition));
        EXPECT_NE(error_texts().find(c.error), std::string::npos) << error_texts();
        EXPECT_EQ(top.netlist->node_count(), nodes);
        EXPECT_EQ(driver(r2->get_iterm(CDB_DFF_D)), "r1");
    }
    // No file at all.
    msg_get_default_report()->clear();
    // The last case left its file behind, so it must go before the missing-file error can occur.
    fs::remove(dir / "rtm_recommendations.txt");
    EXPECT_FALSE(vesk_run_applied_recommendations_flow(*impl, *top.partition));
    EXPECT_NE(error_texts().find("No recommendations file found at rtm_recommendations.txt"), std::string::npos);
}

// The older format: ADD_REG and ADD_REG_BETWEEN records (the direction of
// the latter found anywhere in its field, so a CR after it is harmless),
// names with entities, duplicates, and the match log.
TEST_F(RetimingTest, TheOlderFormatIsApplied) {
    write_recommendations(
        "# older file\n"
        "ADD_REG\tr2\t1\tIN\n"
        "ADD_REG_BETWEEN\tr1\tr2\t1\tIN\r\n"  // the same place again: a duplicate
        "ADD_REG\tr1\t2\tOUT\n"
        "ADD_REG\t|nowhere\t1\tIN\n");
    cfg_set_on("rtm_legacy_bart");
    cfg_set_on("rtm_run_applied_recommendation_flow");
    // The result is kept and checked only after the settings are unset: a failing ASSERT_TRUE
    // leaves the test at once, and TearDown doesn't unset these two. Success is expected although
    // |nowhere matches no node; in this format an unknown name is logged and passed over, while
    // the newer format refuses the whole file.
    const bool ok = vesk_pre_synthesis_processing(*impl);
    cfg_unset("rtm_legacy_bart");
    cfg_unset("rtm_run_applied_recommendation_flow");
    ASSERT_TRUE(ok) << error_texts();
    // r1 -> RTM -> RTM -> RTM -> r2: two after r1, one before r2.
    CDB_SGATE_NODE* n = r2;
    // One register before r2 and two after r1 make three steps back. Had the duplicate added
    // another, the driver found after the loop would be that register and not r1.
    for (int i = 0; i < 3; ++i) {
        n = n->get_iterm(CDB_DFF_D)->get_source()->get_owner();
        EXPECT_EQ(n->get_sgate_type(), CDB_SGATE_DFF_ENUM);
    }
    EXPECT_EQ(driver(n->get_iterm(CDB_DFF_D)), "r1");
    const std::string log = read(dir / "bart_node_names.txt");
    EXPECT_NE(log.find("Node name from recommendation file: r2\nMatching node name from the current design: r2\n"
                       "BART: Added 1 registers before r2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("BART: Added 2 registers after r1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Node name from recommendation file: |nowhere\nThis node cannot be found"), std::string::npos);
    EXPECT_TRUE(r1->get_iterm(CDB_DFF_CLRN)->is_vcc());
}

TEST_F(RetimingTest, ABadOlderFileStopsAtItsLine) {
    struct CASE {
        const char* file;
        const char* error;
    };
    // In the first row the carriage return stays part of the ADD_REG direction, so "IN\r" is not
    // recognized. The others cover a missing field, a negative count, an unknown direction and an
    // unknown keyword.
    const CASE cases[] = {
        {"ADD_REG\tr2\t1\tIN\r\n", "BART: r2 has unrecognized direction IN\r"},
        {"ADD_REG\tr2\t1\n", "BART: Malformed line in recommendations file: ADD_REG\tr2\t1"},
        {"ADD_REG\tr2\t-1\tIN\n", "additional_latency >= 0"},
        {"ADD_REG_BETWEEN\tr1\tr2\t1\tUP\n", "BART: r1 has unrecognized direction UP"},
        {"PIPE\tr2\t1\tIN\n", "BART: Unrecognized recommendation type: PIPE"},
    };
    cfg_set_on("rtm_legacy_bart");
    cfg_set_on("rtm_run_applied_recommendation_flow");
    // The checks in this loop are all EXPECT, which carry on after a failure, so the two cfg_unset
    // calls below are reached. An ASSERT here could skip them.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        msg_get_default_report()->clear();
        write_recommendations(c.file);
        EXPECT_FALSE(vesk_pre_synthesis_processing(*impl));
        EXPECT_NE(error_texts().find(c.error), std::string::npos) << error_texts();
        EXPECT_EQ(driver(r2->get_iterm(CDB_DFF_D)), "r1");
    }
    cfg_unset("rtm_legacy_bart");
    cfg_unset("rtm_run_applied_recommendation_flow");
}

// State registers, operators and synchronous RAMs take registers on
// their inputs (IN) or outputs (OUT), clocked by their own clock or, for an
// operator, by the flip-flop it feeds; a bus of registers is named at once
// by its wildcard candidate.
TEST_F(RetimingTest, StateMachinesOperatorsRamsAndWildcards) {
    // A clock of its own, apart from the fixture's clk, so that finding clk2 on a new register
    // shows its clock came from the neighbouring node.
    CDB_SGATE_IO* clk = top.pin("clk2", CDB_IO_INPUT);
    CDB_SGATE_IO* a = top.pin("a", CDB_IO_INPUT);
    auto* state = top.add<CDB_SGATE_STATE>(top.name("st"));
    clk->get_preferred_oterm()->insert_fanout(state->get_iterm(CDB_DFF_CLK));
    a->get_preferred_oterm()->insert_fanout(state->get_iterm(CDB_DFF_D));
    state->get_preferred_oterm()->insert_fanout(top.pin("s_out", CDB_IO_OUTPUT)->get_iterm(0));

    // The adder has no clock terminal. With one-bit ports, a count of 1 on its inputs means two
    // registers, one for A and one for B.
    auto* add = top.add<CDB_SGATE_OPERATOR>(top.name("sum"), CDB_OPER_ADDITION);
    add->add_port(CDB_OPER_PORT_DATA_A, false, 1);
    add->add_port(CDB_OPER_PORT_DATA_B, false, 1);
    add->add_port(CDB_OPER_PORT_OUT, true, 1);
    a->get_preferred_oterm()->insert_fanout(add->get_iterm(CDB_OPER_PORT_DATA_A, 0));
    a->get_preferred_oterm()->insert_fanout(add->get_iterm(CDB_OPER_PORT_DATA_B, 0));
    auto* sum_reg = top.add<CDB_SGATE_DFF>(top.name("sum_q"));
    clk->get_preferred_oterm()->insert_fanout(sum_reg->get_iterm(CDB_DFF_CLK));
    add->get_oterm(CDB_OPER_PORT_OUT, 0)->insert_fanout(sum_reg->get_iterm(CDB_DFF_D));

    // Three separate flip-flops whose names differ only in the index. No node is called b[*]; that
    // name in the file has to reach all of them.
    std::vector<CDB_SGATE_DFF*> bus;
    for (const char* leaf : {"b[0]", "b[1]", "b[2]"}) {
        auto* r = top.add<CDB_SGATE_DFF>(top.name(leaf));
        clk->get_preferred_oterm()->insert_fanout(r->get_iterm(CDB_DFF_CLK));
        a->get_preferred_oterm()->insert_fanout(r->get_iterm(CDB_DFF_D));
        bus.push_back(r);
    }
    cfg_set_on("rtm_apply_wildcards_to_bart");
    write_recommendations(
        "ADD_REG_BETWEEN\t|a\t|st\t1\tIN\n"
        "ADD_REG_BETWEEN\t|a\t|sum\t1\tIN\n"
        "ADD_REG_BETWEEN\t|sum\t|sum_q\t2\tOUT\n"
        "ADD_REG_BETWEEN\t|a\t|b[*]\t1\tIN\n");
    const bool ok = vesk_run_applied_recommendations_flow(*impl, *top.partition);
    cfg_unset("rtm_apply_wildcards_to_bart");
    ASSERT_TRUE(ok) << error_texts();

    // st: a -> RTM -> st, clocked like st.
    CDB_SGATE_NODE* st_reg = state->get_iterm(CDB_DFF_D)->get_source()->get_owner();
    EXPECT_EQ(st_reg->get_sgate_type(), CDB_SGATE_DFF_ENUM);
    EXPECT_EQ(driver(st_reg->get_iterm(CDB_DFF_D)), "a");
    EXPECT_EQ(driver(st_reg->get_iterm(CDB_DFF_CLK)), "clk2");
    // sum: one register per input, two behind the output, clocked like sum_q.
    for (CDB_OPER_PORT_TYPE port : {CDB_OPER_PORT_DATA_A, CDB_OPER_PORT_DATA_B}) {
        CDB_SGATE_NODE* r = add->get_iterm(port, 0)->get_source()->get_owner();
        EXPECT_EQ(r->get_sgate_type(), CDB_SGATE_DFF_ENUM);
        EXPECT_EQ(driver(r->get_iterm(CDB_DFF_CLK)), "clk2");
    }
    // Backwards again: sum_q, last, middle, then the adder itself, which makes exactly two
    // registers behind its output.
    CDB_SGATE_NODE* last = sum_reg->get_iterm(CDB_DFF_D)->get_source()->get_owner();
    CDB_SGATE_NODE* middle = last->get_iterm(CDB_DFF_D)->get_source()->get_owner();
    EXPECT_EQ(middle->get_iterm(CDB_DFF_D)->get_source()->get_owner(), add);
    // Every bit of the bus.
    for (CDB_SGATE_DFF* r : bus) EXPECT_NE(driver(r->get_iterm(CDB_DFF_D)), "a");

    // Registers: 1 for st, 2 for the adder's inputs, 2 behind its output and 3 for the bus make 8.
    // Applied exceeds the total of 4 lines because the wildcard line counts once per bit: 1 + 1 +
    // 1 + 3 = 6.
    EXPECT_NE(read(dir / "bart.summary").find("8 registers added\n4 total recommendations\n"
                                             "6 recommendations applied successfully\n"),
              std::string::npos)
        << read(dir / "bart.summary");
    // The wildcard candidate is listed right after the first bit of its bus.
    EXPECT_NE(read(dir / "bart_nodes.txt").find("|b[0]\n|b[*]\n"), std::string::npos);
}

// A node kind that takes no registers stops the run with its type.
TEST_F(RetimingTest, AnUnsupportedNodeKindStopsTheRun) {
    // The latch needs no connections; it only has to exist under its name, so that the run gets
    // past the check for unknown nodes and fails on the node's kind.
    auto* latch = top.add<CDB_SGATE_LATCH>(top.name("lt"));
    (void)latch;
    write_recommendations("ADD_REG_BETWEEN\t|r1\t|lt\t1\tIN\n");
    EXPECT_FALSE(vesk_run_applied_recommendations_flow(*impl, *top.partition));
    // The message gives the type as a number, so this text depends on the latch's value in the
    // node type enumeration. Although it says "skipped", the run as a whole returns false.
    EXPECT_NE(error_texts().find("BART: Unsupported sgate type 26, |lt skipped"), std::string::npos) << error_texts();
}

}  // namespace

// Steps of the post-processing of an elaborated entity on hand-built
// netlists: state-machine control buffering and its switches, the legality
// check of user-instantiated logic cells, encryption marks of a block and
// the front end's source-level records.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "elab/vesk_elab_legality.h"
#include "elab/vesk_elab_post_steps.h"
#include "elab/vesk_elab_state_machines.h"

namespace {

// A netlist with a clock pin, an enable pin, a reset pin and a two-register
// state machine clocked by clk.
struct FSM_NETLIST {
    // Declared first and therefore destroyed last, because the pins in the netlist point to
    // instance names created in this namespace.
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY hier;
    CDB_SGATE_NETLIST* nl = nullptr;
    CDB_SGATE_IO* clk = nullptr;
    CDB_SGATE_IO* ena = nullptr;
    CDB_SGATE_IO* rst = nullptr;
    std::vector<CDB_SGATE_DFF*> regs;
    CDB_STATE_MACHINE* machine = nullptr;

    // Only the clock is wired here. Each test connects the enable or reset it needs to both the
    // registers and the machine, since the machine keeps its own record of its control signals.
    FSM_NETLIST() {
        hier.set_netlist(new CDB_SGATE_NETLIST());
        nl = hier.get_netlist();
        clk = pin("clk");
        ena = pin("ena");
        rst = pin("rst");
        machine = hier.add_machine();
        machine->set_string_name("state");
        for (int i = 0; i < 2; ++i) {
            auto* r = new CDB_SGATE_DFF(nullptr);
            nl->add_node(r);
            // Register inputs are addressed by position: 1 is the clock, and the tests below use 2
            // for the clock enable and 3 for the reset.
            clk->get_oterm(0)->insert_fanout(r->get_iterm(1));
            regs.push_back(r);
            machine->registers().push_back(r);
        }
        machine->set_clk(clk->get_oterm(0));
    }
    CDB_SGATE_IO* pin(const char* name) {
        auto* p = new CDB_SGATE_IO(ns->create_instance_name(nullptr, name), CDB_IO_INPUT);
        nl->add_node(p);
        return p;
    }
    // Returns every live combinational node, whatever its function. That equals the set of buffers
    // only while a test adds no other logic of this kind. The result follows netlist order, which
    // the tests use to tell the clock buffer from the reset buffer.
    std::vector<CDB_SGATE_COMB*> or_buffers() const {
        std::vector<CDB_SGATE_COMB*> out;
        for (CDB_SGATE_NODE* n : nl->live_nodes())
            if (n->get_sgate_type() == CDB_SGATE_COMB_ENUM) out.push_back(static_cast<CDB_SGATE_COMB*>(n));
        return out;
    }
};

// The default report keeps growing, so callers note its size before the step under test and pass
// it as the start. Only messages from that index on are counted.
size_t posted(MSG_ID id, size_t from) {
    size_t n = 0;
    const auto& recs = msg_get_default_report()->records();
    for (size_t i = from; i < recs.size(); ++i) n += recs[i].id == id;
    return n;
}

}  // namespace

// Clock and reset, no clock enable: two buffers of one name; the machine
// and its registers read the buffers with the inversion they had.
TEST(VeskElabStateMachines, MachineWithoutClockEnableGetsClockAndResetBuffers) {
    FSM_NETLIST f;
    // The reset is inverted at each register input and again in the machine's own record, so both
    // places can be checked for keeping the inversion once the source has changed.
    for (CDB_SGATE_DFF* r : f.regs) f.rst->get_oterm(0)->insert_fanout(r->get_iterm(3), true);
    f.machine->set_reset(f.rst->get_oterm(0), true);

    vesk_buffer_state_machine_controls(&f.hier, f.nl);

    std::vector<CDB_SGATE_COMB*> buffers = f.or_buffers();
    ASSERT_EQ(buffers.size(), 2u);
    for (CDB_SGATE_COMB* b : buffers) {
        EXPECT_EQ(b->get_comb_type(), CDB_COMB_OR);
        EXPECT_EQ(b->get_string_name(), "state~ ");
        // An OR with one input at ground passes the other through, as 0 OR x is x. With a plain
        // output as well, the buffer does not change polarity, so the inversion has to stay with
        // whoever reads it.
        EXPECT_TRUE(b->get_iterm(0)->is_gnd());
        EXPECT_FALSE(b->get_single_oterm()->is_inverted());
    }
    // The clock buffer is created before the reset buffer; the checks that follow index the list
    // by that order.
    EXPECT_EQ(buffers[0]->get_iterm(1)->get_source(), f.clk->get_oterm(0));
    EXPECT_EQ(buffers[1]->get_iterm(1)->get_source(), f.rst->get_oterm(0));
    EXPECT_EQ(f.machine->get_clk(), buffers[0]->get_single_oterm());
    EXPECT_FALSE(f.machine->clk_is_inverted());
    EXPECT_EQ(f.machine->get_reset(), buffers[1]->get_single_oterm());
    EXPECT_TRUE(f.machine->reset_is_inverted());
    // A control the machine does not have stays null and gets no buffer, which is why two buffers
    // are expected and not three.
    EXPECT_EQ(f.machine->get_clk_en(), nullptr);
    for (CDB_SGATE_DFF* r : f.regs) {
        EXPECT_EQ(r->get_iterm(1)->get_source(), buffers[0]->get_single_oterm());
        EXPECT_EQ(r->get_iterm(3)->get_source(), buffers[1]->get_single_oterm());
        EXPECT_TRUE(r->get_iterm(3)->is_inverted());
    }
    // The pins now drive only the buffers.
    EXPECT_EQ(f.clk->get_oterm(0)->get_fanout_count(), 1u);
    EXPECT_EQ(f.rst->get_oterm(0)->get_fanout_count(), 1u);
}

// Logic outside the machine that shares its clock enable stays on the signal.
TEST(VeskElabStateMachines, OnlyTheMachinesRegistersMoveToTheBuffer) {
    FSM_NETLIST f;
    for (CDB_SGATE_DFF* r : f.regs) f.ena->get_oterm(0)->insert_fanout(r->get_iterm(2));
    // This register shares the enable but is never added to the machine's register list, and that
    // list is the only thing that sets it apart from the other two.
    auto* other = new CDB_SGATE_DFF(nullptr);
    f.nl->add_node(other);
    f.ena->get_oterm(0)->insert_fanout(other->get_iterm(2));
    f.machine->set_clk_en(f.ena->get_oterm(0));

    vesk_buffer_state_machine_controls(&f.hier, f.nl);

    ASSERT_EQ(f.or_buffers().size(), 2u);  // clock and clock enable
    CDB_SGATE_OTERM* buffered_ena = f.machine->get_clk_en();
    // Without this check the loop below would also pass if nothing had been buffered, since
    // machine and registers would then still agree on the original signal.
    ASSERT_NE(buffered_ena, f.ena->get_oterm(0));
    for (CDB_SGATE_DFF* r : f.regs) EXPECT_EQ(r->get_iterm(2)->get_source(), buffered_ena);
    EXPECT_EQ(other->get_iterm(2)->get_source(), f.ena->get_oterm(0));
}

// The buffer takes the signal's name, else its driver's, else none; a named
// output is flagged as sharing the name.
TEST(VeskElabStateMachines, OrBufferNaming) {
    FSM_NETLIST f;
    HDB_INSTANCE_NAME* net = f.ns->create_instance_name(nullptr, "clk_net");
    // The terminal gets a name different from that of its pin, "clk", so the checks can tell which
    // of the two the buffer took.
    f.clk->get_oterm(0)->set_instance_name(net);
    CDB_SGATE_COMB* by_term = vesk_create_or_buffer(f.nl, f.clk->get_oterm(0), "m~ ");
    EXPECT_EQ(by_term->get_instance_name(), net);
    EXPECT_EQ(by_term->get_single_oterm()->get_instance_name(), net);
    EXPECT_TRUE(by_term->get_single_oterm()->test_flags(0x200));

    // The output terminal of ena was given no name of its own, so the lookup falls back to the pin
    // that drives it.
    CDB_SGATE_COMB* by_node = vesk_create_or_buffer(f.nl, f.ena->get_oterm(0), "m~ ");
    EXPECT_EQ(by_node->get_instance_name(), f.ena->get_instance_name());

    // Neither this gate nor its output has an instance name, so both lookups come up empty. The
    // buffer then carries just the string name passed in, and its output stays without the 0x200
    // flag.
    auto* unnamed = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 2);
    f.nl->add_node(unnamed);
    CDB_SGATE_COMB* none = vesk_create_or_buffer(f.nl, unnamed->get_single_oterm(), "m~ ");
    EXPECT_EQ(none->get_instance_name(), nullptr);
    EXPECT_FALSE(none->get_single_oterm()->test_flags(0x200));
    EXPECT_EQ(none->get_string_name(), "m~ ");
}

// STATE_MACHINE_PROCESSING must be on (block or project) and
// "vrfx_dont_convert_fsm" off.
TEST(VeskElabStateMachines, ProcessingSwitches) {
    std::unique_ptr<HDB_NAMESPACE> block(HDB_NAMESPACE::create());
    std::unique_ptr<HDB_NAMESPACE> flat(HDB_NAMESPACE::create());
    // With the assignment in neither namespace the answer is off, so processing has to be asked
    // for.
    EXPECT_FALSE(vesk_state_machine_processing_enabled(block.get(), flat.get()));
    hdb_set_assignment(flat.get(), ACF_VARIABLE_TYPE_STATE_MACHINE_PROCESSING, "ON");
    EXPECT_TRUE(vesk_state_machine_processing_enabled(block.get(), flat.get()));
    // The block's own value wins over the project's: OFF here beats the ON still set in flat.
    hdb_set_assignment(block.get(), ACF_VARIABLE_TYPE_STATE_MACHINE_PROCESSING, "OFF");
    EXPECT_FALSE(vesk_state_machine_processing_enabled(block.get(), flat.get()));
    hdb_set_assignment(block.get(), ACF_VARIABLE_TYPE_STATE_MACHINE_PROCESSING, "ON");
    // A null project namespace is accepted when the block has the assignment itself.
    EXPECT_TRUE(vesk_state_machine_processing_enabled(block.get(), nullptr));
    // The configuration switch overrides both assignments, which are ON at this point. It is set
    // outside the two namespaces, so it has to be removed by hand or later tests in the same
    // process would see it.
    cfg_set_on("vrfx_dont_convert_fsm");
    EXPECT_FALSE(vesk_state_machine_processing_enabled(block.get(), flat.get()));
    cfg_unset("vrfx_dont_convert_fsm");
}

// ---------------------------------------------------------------------------
// Legality of user-instantiated logic cells

namespace {

enum : uint16_t { DATA_A = 12, DATA_B = 13, DATA_C = 14, DATA_D = 15, DATAH = 19, SUM_OUT = 0, CARRY_OUT = 8 };

struct CELL_NETLIST {
    CDB_SGATE_HIERARCHY hier;
    CDB_SGATE_NETLIST* nl;
    CDB_SGATE_IO* src;
    // One unnamed input pin drives every connected cell input, because the legality check is
    // tested on whether an input has a source and not on which one.
    CELL_NETLIST() {
        hier.set_netlist(new CDB_SGATE_NETLIST());
        nl = hier.get_netlist();
        src = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_INPUT);
        nl->add_node(src);
    }
    // A cell with DATA_A..DATA_D, DATAH, sum-out and carry-out; inputs in
    // `connected` are driven.
    CDB_SGATE_WYSIWYG* cell(const char* name, CDB_WYSIWYG_TYPE type, uint64_t mask, std::vector<uint16_t> connected) {
        // The cell gets a string name but no instance name, so its findings carry no source place
        // unless a test sets an instance name afterwards.
        auto* c = new CDB_SGATE_WYSIWYG(nullptr, type);
        for (uint16_t p : {DATA_A, DATA_B, DATA_C, DATA_D, DATAH}) c->add_input_term(p);
        c->add_output_term(SUM_OUT);
        c->add_output_term(CARRY_OUT);
        c->set_lutmask(CDB_LUTMASK(mask));
        c->set_string_name(name);
        nl->add_node(c);
        for (uint16_t p : connected) src->get_oterm(0)->insert_fanout(c->get_iterm_by_type(p));
        return c;
    }
    // Gives an output a reader. A fresh cell has all its output terminals but no fanout, and the
    // extended-mode rows depend on whether sum-out or carry-out is in use.
    void use(CDB_SGATE_WYSIWYG* c, uint16_t out) {
        auto* sink = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1);
        nl->add_node(sink);
        c->get_oterm_by_type(out)->insert_fanout(sink->get_iterm(0));
    }
};

// The table below runs this kind against kind 9: open inputs that matter to the mask are reported
// for this one and ignored for the other.
constexpr CDB_WYSIWYG_TYPE kLgcell = 45;
// Two four-input halves: the low one is input 0, the high one input 2.
constexpr uint64_t kLowA_HighC = 0xF0F0AAAAu;

}  // namespace

TEST(VeskElabLegality, EdgeCases) {
    // Bit i of each 16-bit half of a mask is the output for input pattern i. In 0xFF00F0F0 the low
    // half, 0xF0F0, is set where bit 2 of i is set and so needs DATA_C; the high half, 0xFF00,
    // follows bit 3 and needs DATA_D. A mask of 0 depends on no input, which leaves just the
    // extended-mode rules to act in the rows that use it.
    struct CASE {
        const char* what;
        CDB_WYSIWYG_TYPE type;
        uint64_t mask;
        std::vector<uint16_t> connected;
        bool extended;
        std::vector<uint16_t> used;
        bool ok;
        // Expected numbers of messages 20301, 20300 and 20631, in that order. One cell can break
        // two rules at once, as in the row with carry-out used and DATAH open.
        size_t not_connected, carry_sum, needs_h;
        const char* port;  // named by the not-connected message
    } cases[] = {
        {"all dependent inputs driven", kLgcell, kLowA_HighC, {DATA_A, DATA_C}, false, {}, true, 0, 0, 0, ""},
        {"unconnected input the mask ignores", kLgcell, 0xAAAAAAAAu, {DATA_A}, false, {}, true, 0, 0, 0, ""},
        {"DATA_C and DATA_D open and needed: DATA_D not examined", kLgcell, 0xFF00F0F0u, {}, false, {}, false, 1, 0,
         0, "DATA_C"},
        {"DATA_C unconnected, dependent in the high half", kLgcell, kLowA_HighC, {DATA_A}, false, {}, false, 1, 0, 0,
         "DATA_C"},
        {"extended mode, carry-out used and DATAH open", kLgcell, 0, {}, true, {CARRY_OUT}, false, 0, 1, 1, ""},
        {"extended mode with DATAH driven", kLgcell, 0, {DATAH}, true, {}, true, 0, 0, 0, ""},
        {"other cell kind, extended, sum-out used: no DATAH rule", 9, kLowA_HighC, {}, true, {SUM_OUT}, false, 0, 1,
         0, ""},
        {"other cell kind ignores open inputs", 9, kLowA_HighC, {}, false, {}, true, 0, 0, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CELL_NETLIST n;
        CDB_SGATE_WYSIWYG* cell = n.cell("u_cell", c.type, c.mask, c.connected);
        if (c.extended) cell->set_mode(CDB_WYSIWYG_MODE_EXTENDED_LUT);
        for (uint16_t out : c.used) n.use(cell, out);
        size_t from = msg_get_default_report()->records().size();
        EXPECT_EQ(vesk_check_legality_elaborated_entity(&n.hier), c.ok);
        EXPECT_EQ(posted(20301, from), c.not_connected);
        EXPECT_EQ(posted(20300, from), c.carry_sum);
        EXPECT_EQ(posted(20631, from), c.needs_h);
        // Looking at the last record is enough because the rows that expect this message expect
        // neither of the other two.
        if (c.not_connected) {
            EXPECT_EQ(msg_get_default_report()->records().back().text,
                      std::string("Node \"u_cell\" is dependent on port \"") + c.port + "\" which is not connected");
        }
    }
}

// An input of a partition's boundary counts as connected when the parent's
// input is; every bad cell is reported, not only the first.
TEST(VeskElabLegality, ParentConnectedInputsAndTheWholeWalk) {
    CELL_NETLIST n;
    // The mask needs DATA_A and nothing drives it, just as for "bad1" below; the parent's input is
    // the one difference between a legal cell and a reported one.
    CDB_SGATE_WYSIWYG* fed = n.cell("fed", kLgcell, 0xAAAAAAAAu, {});
    auto* parent_input = new CDB_SGATE_ITERM();
    // A constant counts as a connection too, so the parent's input needs no driving node.
    parent_input->set_vcc();
    fed->get_iterm_by_type(DATA_A)->set_parent_input(parent_input);
    size_t from = msg_get_default_report()->records().size();
    EXPECT_TRUE(vesk_check_legality_elaborated_entity(&n.hier));

    n.cell("bad1", kLgcell, 0xAAAAAAAAu, {});
    // 0xCCCC is set where bit 1 of the pattern is set, so this cell misses DATA_B while "bad1"
    // misses DATA_A.
    n.cell("bad2", kLgcell, 0xCCCCCCCCu, {});
    EXPECT_FALSE(vesk_check_legality_elaborated_entity(&n.hier));
    // The start index was taken before the first check, so a total of two also proves that "fed"
    // was reported in neither run.
    EXPECT_EQ(posted(20301, from), 2u);
    // The test owns this terminal. It is detached before being deleted because the cell lives on
    // until the netlist goes and would otherwise keep a dangling pointer.
    fed->get_iterm_by_type(DATA_A)->set_parent_input(nullptr);
    delete parent_input;
}

// A finding points at the cell's place in the source when its name has one.
TEST(VeskElabLegality, FindingPointsAtTheCellsSource) {
    CELL_NETLIST n;
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* placed = ns->get_root()->create_name("placed");
    placed->set_location("cells.v", 12);
    n.cell("placed", kLgcell, 0xAAAAAAAAu, {})->set_instance_name(placed);
    n.cell("unplaced", kLgcell, 0xAAAAAAAAu, {});
    size_t from = msg_get_default_report()->records().size();
    EXPECT_FALSE(vesk_check_legality_elaborated_entity(&n.hier));
    std::vector<std::pair<std::string, int>> places;
    const auto& records = msg_get_default_report()->records();
    // Takes every record since the check began, whatever its number, so an extra message or a
    // different order would fail the comparison as well.
    for (size_t i = from; i < records.size(); ++i) places.emplace_back(records[i].location_file, records[i].location_line);
    const std::vector<std::pair<std::string, int>> expected = {{"cells.v", 12}, {"", 0}};
    EXPECT_EQ(places, expected);
}

// ---------------------------------------------------------------------------
// Encryption marks

namespace {

// Answers flag queries from a plain list of numbers, so a table row can state exactly which flags
// the source file has. The other overrides return fixed values that are the same for every row.
class FAKE_FILE : public BASEX_SRC_FILE {
public:
    explicit FAKE_FILE(std::vector<int> flags) : m_flags(std::move(flags)) {}
    bool get_argument_value(int, std::string&) const override { return false; }
    bool get_fullpath(std::string& out) const override { out = "/p/top.v"; return true; }
    std::string get_filename() const override { return "/p/top.v"; }
    std::string get_unmodified_filename() const override { return "top.v"; }
    int get_type() const override { return 0; }
    std::string get_library() const override { return {}; }
    int get_fio_type() const override { return 0; }
    int get_fio_user_type() const override { return 0; }
    bool test_flag(int f) const override {
        for (int x : m_flags)
            if (x == f) return true;
        return false;
    }
    void set_flag(int f) override { m_flags.push_back(f); }
    void clear_flag(int) override {}
    bool is_compiler_file() const override { return false; }

private:
    std::vector<int> m_flags;
};

// Ties a block to its fake source file and has no database entity to offer. The file pointer is
// borrowed, so the file must outlive the entity.
class FAKE_ENTITY : public BASEX_ENTITY {
public:
    explicit FAKE_ENTITY(BASEX_SRC_FILE* f) : m_file(f) {}
    HDB_ENTITY* get_hdb_entity() const override { return nullptr; }
    int get_type() const override { return BASEX_DESIGN_UNIT_VERILOG; }
    std::string get_name() const override { return "e"; }
    std::string get_library() const override { return {}; }
    BASEX_SRC_FILE* get_file() const override { return m_file; }

private:
    BASEX_SRC_FILE* m_file;
};

}  // namespace

TEST(VeskElabPostSteps, EncryptionFlagsOfABlock) {
    // Each value says what the parent partition holds. NONE stores nothing, OTHER_MODEL stores a
    // model of the wrong type, and the other three store a gate netlist whose root name is
    // unmarked, encrypted, or encrypted with the extra schema flag.
    enum PARENT { NONE, PLAIN, ENCRYPTED, ENCRYPTED_0x1000, OTHER_MODEL };
    struct CASE {
        const char* what;
        std::vector<int> file_flags;
        bool top;
        PARENT parent;
        // Expected schema flags within 0x1100. File flag 8 gives 0x100 and flag 13 adds 0x1000
        // only together with 8, so {8, 13} yields 0x1100 even under a plain parent. A child whose
        // parent has no usable gate netlist gets both bits.
        uint32_t expected;
    } cases[] = {
        {"encrypted source", {8}, true, NONE, 0x100},
        {"encrypted source with the second flag", {8, 13}, false, PLAIN, 0x1100},
        {"flag 13 alone means nothing", {13}, true, NONE, 0},
        {"plain top", {}, true, NONE, 0},
        {"child of a parent without a gate netlist", {}, false, NONE, 0x1100},
        {"child of a parent whose model is not a gate netlist", {}, false, OTHER_MODEL, 0x1100},
        {"child of a plain parent", {}, false, PLAIN, 0},
        {"child of an encrypted parent", {}, false, ENCRYPTED, 0x100},
        {"child of an encrypted parent with 0x1000", {}, false, ENCRYPTED_0x1000, 0x1100},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
        TARN_PARTITION top(nullptr, 1, "Top", nullptr);
        TARN_PARTITION child(nullptr, 2, "c", &top);
        if (c.parent == OTHER_MODEL) {
            // Stored under the same key as a real gate netlist, so the lookup succeeds and only
            // the model's type tells that it cannot be used.
            top.get_state().add("sgate_netlist", std::make_unique<HDB_MODEL>(ns.get(), false));
        } else if (c.parent != NONE) {
            auto parent_hier = std::make_unique<CDB_SGATE_HIERARCHY>();
            HDB_INSTANCE_NAME* p = ns->create_instance_name(nullptr, "p");
            parent_hier->set_instance_name(p);
            // The marks go on the root instance name, which the hierarchy already points to, so
            // setting them after set_instance_name still takes effect.
            if (c.parent != PLAIN) p->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
            if (c.parent == ENCRYPTED_0x1000) p->set_schema_flag(HDB_SCHEMA_FLAG_0x1000);
            top.get_state().add("sgate_netlist", std::make_unique<CDB_SGATE_LOMB_MODEL>(parent_hier.release()));
        }
        CDB_SGATE_HIERARCHY hier;
        HDB_INSTANCE_NAME* block = ns->create_instance_name(nullptr, "b");
        hier.set_instance_name(block);
        FAKE_FILE file(c.file_flags);
        FAKE_ENTITY entity(&file);
        // Passing top means there is no parent to inherit from, which leaves the file flags to
        // decide; passing child brings the model stored in top into play.
        vesk_propagate_encryption_flags(&hier, &entity, c.top ? top : child);
        EXPECT_EQ(block->get_schema_flags() & 0x1100u, c.expected);
    }
}

// Records keep their texts, absent texts become empty and text locations
// give file and line; the information's own list is left as it was.
TEST(VeskElabPostSteps, SourceRecordsOfTheElaborationInformation) {
    BASEX_ELAB_INFO_CORE info;
    // Information with nothing registered must give an empty list; its own list may not exist yet
    // at this point.
    EXPECT_TRUE(vesk_source_records_of(info).empty());
    // Two kinds of location: the first has a file and a line, the second only a name. The name
    // "u_x" must not turn up as a file, so the second record is expected with an empty one.
    MSG_TEXT_LOCATION_SCHEMA at("/p/top.v", 12);
    MSG_LOCATION_SCHEMA by_name("u_x");
    info.register_assignment(std::string("sec"), std::nullopt, std::string("q"), 466, std::string("ON"), &at);
    info.register_assignment(std::nullopt, std::string("a"), std::string("b"), 416, std::string("OFF"), &by_name);
    VESK_SOURCE_ASGN_LIST records = vesk_source_records_of(info);
    ASSERT_EQ(records.size(), 2u);
    const VESK_SOURCE_ASGN_RECORD& q = records.front();
    EXPECT_EQ(q.section_id, "sec");
    EXPECT_EQ(q.from, "");
    EXPECT_EQ(q.to, "q");
    EXPECT_EQ(q.variable, 466);
    EXPECT_EQ(q.value, "ON");
    EXPECT_EQ(q.file, "/p/top.v");
    EXPECT_EQ(q.line, 12);
    const VESK_SOURCE_ASGN_RECORD& b = records.back();
    EXPECT_EQ(b.from, "a");
    EXPECT_EQ(b.file, "");
    // The records are copies: both assignments are still in the information afterwards, for
    // whoever reads it next.
    EXPECT_EQ(info.export_assignment()->size(), 2u);
}

// The structured-ASIC preparation after uniquify: design rules and library
// functions fail the step with the removed-registers database restored;
// EIO ports get their buffers and regression summaries.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb_asgn.h"
#include "sasic/vesk_sasic.h"
#include "sfv/sfv_tamsel.h"
#include "tst/tst.h"
#include "vesk_postuniq_fixture.h"

namespace {

// Runs the structured-ASIC step of the post-uniquify stage on small hand-built partition trees,
// and checks its return value, its errors, the netlist it leaves and the summaries it writes.
// SetUp makes "before_sasic" the current removed-registers database, so current_db() can show
// afterwards whether a passing or failing run put it back. Tests add partitions with child() and
// library instances with plexun(), then call the step on the top partition. Settings, test values,
// messages, the register databases and the hint manager are shared beyond one test object, so what
// a test changes there has to be reset.
class SasicPostUniquifyTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        name_hierarchy(top);
        registers()->create_removed_reg_db("before_sasic", 0, 0);
        // The tests compare current_db() with this name. A step that left a database of its own
        // current would show up as another name or as "(none)".
        registers()->set_current_removed_reg_db("before_sasic");
    }
    void TearDown() override {
        // Tests switch settings off and turn regression mode on. Without these two resets the next
        // test would start with those values.
        tst_reset();
        cfg_reset();
        PostUniquifyTest::TearDown();
    }
    static CDB_SGATE_REMOVED_REGISTERS_MANAGER* registers() {
        return CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    }
    static std::string current_db() {
        const CDB_SGATE_REMOVED_REGISTERS_DB* db = registers()->get_current_removed_reg_db();
        // With no current database the text "(none)" makes a comparison fail readably, where
        // reading the name would go through a null pointer.
        return db ? db->get_name() : "(none)";
    }
    // Ties the netlist's hierarchy to the names the partition has at this moment. After p.names is
    // replaced it has to be called again, or the hierarchy stays on the old namespace. The netlist
    // must already be in the partition's state, since the model is used without a null check.
    void name_hierarchy(VESK_TEST_PARTITION& p) {
        auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p.partition->get_state().find("sgate_netlist"));
        model->get_sgate_hierarchy()->set_namespace(p.names);
        model->get_sgate_hierarchy()->set_instance_name(p.names->get_root());
    }
    // Hangs the new partition directly below the top. For a deeper one, pair add_child with
    // name_hierarchy, as the hint manager test does for u_a1.
    VESK_TEST_PARTITION child(const std::string& leaf) {
        VESK_TEST_PARTITION c = add_child(top, leaf);
        name_hierarchy(c);
        return c;
    }
    // A component of an entity that comes from a compiler library file.
    CDB_SGATE_COMPONENT* plexun(VESK_TEST_PARTITION& p, const std::string& leaf, const std::string& entity) {
        // The entity and its file are made once per entity name; a second instance of the same
        // entity reuses them.
        if (flat()->find_entity(entity) == nullptr) {
            flat()->insert_entity(std::make_unique<HDB_ENTITY>(entity, "work"));
            HDB_SOURCE_FILE* file = flat()->create_source_file(entity + ".v", HDB_SOURCE_FILE::VERILOG_FILE);
            file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12));
            // insert_entity took over the unique_ptr, so the entity is looked up again by name to
            // receive its file.
            flat()->find_entity(entity)->set_file(file);
        }
        HDB_INSTANCE_NAME* name = p.name(leaf);
        // The instance is linked to its entity by name alone: the component goes into the
        // partition's namespace, while the entity is in the flat one.
        name->set_source_component(p.names->create_component(entity));
        return p.add<CDB_SGATE_COMPONENT>(name);
    }
};

TEST_F(SasicPostUniquifyTest, TwoUnsupportedFunctionsGiveTwoErrorsAndTheRegisterDatabaseComesBack) {
    plexun(top, "u_fifo", "scfifo");
    plexun(top, "u_mult", "lpm_mult");
    // A component without a source component. It must not be reported, so exactly two errors are
    // expected below.
    top.add<CDB_SGATE_COMPONENT>(top.name("u_user"));

    EXPECT_FALSE(stage->post_uniquify_sasic(*top.partition));

    std::vector<std::string> texts;
    for (const MSG_RECORD& r : msg_get_default_report()->find("EVESK_SASIC_UNSUPPORTED_FUNCTION"))
        texts.push_back(r.text);
    // Comparing the whole list checks the number of errors and their order as well: the first
    // unsupported instance does not end the check.
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "Instance \"u_fifo\" instantiates an entity \"scfifo\" that is not supported in an SASIC flow.",
                  "Instance \"u_mult\" instantiates an entity \"lpm_mult\" that is not supported in an SASIC flow."}));
    EXPECT_EQ(current_db(), "before_sasic");

    // With the check switched off the same netlist passes.
    msg_get_default_report()->clear();
    // The report was cleared just before, because the two errors of the first run would otherwise
    // still be in it.
    cfg_set_off("sasic_error_on_unsupported_plexuns");
    EXPECT_TRUE(stage->post_uniquify_sasic(*top.partition));
    EXPECT_TRUE(error_names().empty());
    EXPECT_EQ(current_db(), "before_sasic");
}

// The children are handled in turn: u_a is cleaned up, then the latch in u_b fails the step before
// buffers are inserted at the top. Netlist changes already made are not rolled back; the register
// database is restored.
TEST_F(SasicPostUniquifyTest, ASecondPartitionThatFailsKeepsTheFirstOnesWorkAndInsertsNoBuffer) {
    VESK_TEST_PARTITION a = child("u_a");
    VESK_TEST_PARTITION b = child("u_b");
    CDB_SGATE_IO* in = top.pin("p", CDB_IO_INPUT);
    // Marks p for a buffer, so the check below that it has no fanout means something: nothing here
    // reads p, and a reader could come only from an inserted buffer.
    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_EIO_PIN, "ON", "p");
    // A buffer the first partition's clean-up removes: nothing reads it.
    a.add<CDB_SGATE_BUFFER>(a.name("dangling"));
    b.add<CDB_SGATE_LATCH>(b.name("l"));
    const size_t a_nodes = a.netlist->live_nodes().size();

    EXPECT_FALSE(stage->post_uniquify_sasic(*top.partition));
    EXPECT_EQ(error_names(), std::vector<std::string>{"ESASIC_LATCH_IN_CORE"});
    EXPECT_LT(a.netlist->live_nodes().size(), a_nodes);
    EXPECT_FALSE(in->get_oterm(0)->has_fanout());
    EXPECT_EQ(current_db(), "before_sasic");
}

TEST_F(SasicPostUniquifyTest, EioPortsGetTheirBuffersAndTheSummaryBlock) {
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "SASIC_FLOW_EIOS", "ON");
    // The top's netlist is named in its own namespace, as elaboration makes it.
    HDB_NAMESPACE* own = HDB_NAMESPACE::create();
    // The new namespace must be in place before the pins and gates are made, since they take their
    // names from top.names. The second name_hierarchy call moves the hierarchy off the names bound
    // in SetUp.
    top.partition->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(own, true));
    top.names = own;
    name_hierarchy(top);
    // The summary's "Hierarchy: chip" line shows this component name.
    top.names->get_root()->set_source_component(top.names->create_component("chip"));
    flat()->get_root()->set_source_component(flat()->create_component("chip"));
    CDB_SGATE_IO* p = top.pin("p", CDB_IO_INPUT);
    CDB_SGATE_IO* q = top.pin("q", CDB_IO_OUTPUT);
    CDB_SGATE_IO* r = top.pin("r", CDB_IO_INPUT);  // no EIO assignment
    CDB_SGATE_IO* q2 = top.pin("q2", CDB_IO_OUTPUT);
    auto* g1 = top.add<CDB_SGATE_COMB>(top.name("g1"), CDB_COMB_AND, 2);
    auto* g2 = top.add<CDB_SGATE_COMB>(top.name("g2"), CDB_COMB_OR, 2);
    // Both gates read p on input 0 and r on input 1. The input buffer therefore has two readers to
    // take over from p, while those of r must stay.
    for (CDB_SGATE_COMB* g : {g1, g2}) {
        p->get_oterm(0)->insert_fanout(g->get_iterm(0));
        r->get_oterm(0)->insert_fanout(g->get_iterm(1));
    }
    g1->get_oterm(0)->insert_fanout(q->get_single_iterm());
    g2->get_oterm(0)->insert_fanout(q2->get_single_iterm());
    hdb_set_assignment(own, ACF_VARIABLE_TYPE_EIO_PIN, "ON", "p");
    hdb_set_assignment(own, ACF_VARIABLE_TYPE_EIO_PIN, "ON", "q");
    // Only q gets an I/O standard, so the output buffer must end up with one parameter and the
    // input buffer with none.
    hdb_set_assignment(own, ACF_VARIABLE_TYPE_IO_STANDARD, "SSTL-15", "q");

    ASSERT_TRUE(stage->post_uniquify_sasic(*top.partition)) << ::testing::PrintToString(error_names());
    EXPECT_TRUE(error_names().empty()) << ::testing::PrintToString(error_names());

    // Finds the first component whose name starts with the cell type, as in "yova_eio_ibuf:p". The
    // node list can hold null entries, so each is tested first.
    auto buffer_of = [&](const std::string& type) -> CDB_SGATE_COMPONENT* {
        for (CDB_SGATE_NODE* n : top.netlist->nodes())
            if (n && n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM && n->get_string_name().rfind(type, 0) == 0)
                return static_cast<CDB_SGATE_COMPONENT*>(n);
        return nullptr;
    };
    // Callers take .first for an input port and .second for an output port; the other starts as
    // null. It uses EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    auto port = [](CDB_SGATE_COMPONENT* c, const char* name, CDB_SGATE_COMPONENT::PORT_DIR dir) {
        CDB_SGATE_ITERM* i = nullptr;
        CDB_SGATE_OTERM* o = nullptr;
        EXPECT_TRUE(c->retrieve_known_port(name, dir, &i, &o)) << name;
        return std::make_pair(i, o);
    };
    CDB_SGATE_COMPONENT* ibuf = buffer_of("yova_eio_ibuf");
    CDB_SGATE_COMPONENT* obuf = buffer_of("yova_eio_obuf");
    ASSERT_NE(ibuf, nullptr);
    ASSERT_NE(obuf, nullptr);
    EXPECT_EQ(ibuf->get_string_name(), "yova_eio_ibuf:p");
    // Each buffer is named as a component of its cell, below the top's
    // instance in the design as well; its partition was elaborated and
    // uniquified and has left the design again, and the buffer stays a
    // black box of the periphery library.
    for (CDB_SGATE_COMPONENT* buffer : {ibuf, obuf}) {
        ASSERT_NE(buffer->get_instance_name(), nullptr);
        EXPECT_TRUE(buffer->is_yova_periphery_blackbox());
        EXPECT_EQ(buffer->get_child_netlist(), nullptr);
        EXPECT_EQ(buffer->get_hierarchy(), top.netlist->get_hierarchy());
    }
    EXPECT_EQ(ibuf->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR), "p~eio_buffer");
    EXPECT_EQ(ibuf->get_instance_name()->get_source_component()->get_name(), "yova_eio_ibuf");
    EXPECT_EQ(obuf->get_instance_name()->get_source_component()->get_name(), "yova_eio_obuf");
    // Looks in the design's own instance tree, which is separate from the top's namespace checked
    // above.
    HDB_INSTANCE_NAME* occurrence = design->get_top_partition()->get_instance_name()->find_in_children("q~eio_buffer");
    ASSERT_NE(occurrence, nullptr);
    EXPECT_EQ(occurrence->get_source_component()->get_name(), "yova_eio_obuf");
    EXPECT_EQ(design->partition_count(), 1u);
    // Input: p -> padp, rx -> both former fanouts, padn at ground.
    EXPECT_EQ(port(ibuf, "padp", CDB_SGATE_COMPONENT::PORT_INPUT).first->get_source(), p->get_oterm(0));
    CDB_SGATE_OTERM* rx = port(ibuf, "rx", CDB_SGATE_COMPONENT::PORT_OUTPUT).second;
    EXPECT_EQ(g1->get_iterm(0)->get_source(), rx);
    EXPECT_EQ(g2->get_iterm(0)->get_source(), rx);
    EXPECT_TRUE(port(ibuf, "padn", CDB_SGATE_COMPONENT::PORT_INPUT).first->is_gnd());
    // Output: the gate drives tx, padp drives q, oe at power, I/O standard copied.
    EXPECT_EQ(port(obuf, "tx", CDB_SGATE_COMPONENT::PORT_INPUT).first->get_source(), g1->get_oterm(0));
    EXPECT_EQ(q->get_single_iterm()->get_source(), port(obuf, "padp", CDB_SGATE_COMPONENT::PORT_OUTPUT).second);
    EXPECT_TRUE(port(obuf, "oe", CDB_SGATE_COMPONENT::PORT_INPUT).first->is_vcc());
    ASSERT_EQ(obuf->parameters().size(), 1u);
    EXPECT_EQ(obuf->parameters()[0].name, "IO_STANDARD");
    EXPECT_EQ(obuf->parameters()[0].value, "SSTL-15");
    EXPECT_EQ(obuf->parameters()[0].kind, 523);
    EXPECT_TRUE(ibuf->parameters().empty());
    // The unmarked port is left alone.
    EXPECT_EQ(g1->get_iterm(1)->get_source(), r->get_oterm(0));
    // Both ports are virtual pins now.
    for (CDB_SGATE_IO* pin : {p, q}) {
        auto virtual_pin =
            HDB_DERIVED_OPTION<2, 0>::get_single_option(pin->get_instance_name(), ACF_VARIABLE_TYPE_VIRTUAL_PIN);
        EXPECT_EQ(virtual_pin.value_or("(none)"), "ON");
    }
    // One block covers both ports. The unmarked r and q2 appear neither in the count nor in the
    // lines.
    EXPECT_EQ(tst_get_values("General Section", "SASIC_FLOW_EIOS_RESULT"),
              std::vector<std::string>{"\nHierarchy: chip Inserted 2 EIO buffers:\n"
                                       "Inserted EIO input buffer on port p\n"
                                       "Inserted EIO output buffer on port q\n"});
}

TEST_F(SasicPostUniquifyTest, ABidirectionalEioPortIsRefusedBeforeAnyChange) {
    CDB_SGATE_IO* io = top.pin("io", CDB_IO_BIDIR);
    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_EIO_PIN, "ON", "io");
    const size_t nodes = top.netlist->live_nodes().size();

    EXPECT_FALSE(stage->post_uniquify_sasic(*top.partition));
    EXPECT_EQ(error_names(), std::vector<std::string>{"EVESK_SASIC_BIDIR_EIO_PORT"});
    // An equal node count and the missing virtual pin option below show that the refusal comes
    // before buffer insertion and before the port is marked.
    EXPECT_EQ(top.netlist->live_nodes().size(), nodes);
    const auto virtual_pin =
        HDB_DERIVED_OPTION<2, 0>::get_single_option(io->get_instance_name(), ACF_VARIABLE_TYPE_VIRTUAL_PIN);
    EXPECT_FALSE(virtual_pin.has_value());
}

TEST_F(SasicPostUniquifyTest, RamCountSummaryOnlyWithTheExactControlValue) {
    VESK_TEST_PARTITION a = child("u_a");
    a.names->get_root()->set_source_component(a.names->create_component("core_a"));
    top.names->get_root()->set_source_component(top.names->create_component("chip"));
    // The RAM sits in u_a only, so the expected counts are 0 for chip and 1 for core_a.
    plexun(a, "u_ram", "SyncRam");
    // SyncRam is set up here as a library entity, so the check for unsupported functions is turned
    // off to let the step pass.
    cfg_set_off("sasic_error_on_unsupported_plexuns");
    tst_set_regtest_mode(true);
    const struct {
        const char* control;
        bool written;
    } cases[] = {{"on", false}, {"ON ", false}, {"ON", true}};
    // The value must match exactly: "on" differs in case and "ON " has a trailing blank, and
    // neither writes a block. The reset in each round drops the previous control value and
    // results, so regression mode is set again.
    for (const auto& c : cases) {
        tst_reset();
        tst_set_regtest_mode(true);
        tst_set_value("General Section", "SASIC_FLOW_COUNT_RAMS", c.control);
        ASSERT_TRUE(stage->post_uniquify_sasic(*top.partition));
        const std::vector<std::string> blocks = tst_get_values("General Section", "SASIC_FLOW_COUNT_RAMS_RESULT");
        SCOPED_TRACE(c.control);
        if (!c.written) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        // One block per partition, in pre-order: the top first.
        EXPECT_EQ(blocks, (std::vector<std::string>{
                              "\nHierarchy: chip\nbrennic_syncrams before: 0 brennic_syncrams after: 0\n"
                              "sgate synchronous rams before: 0 sgate synchronous rams after: 0",
                              "\nHierarchy: core_a\nbrennic_syncrams before: 1 brennic_syncrams after: 1\n"
                              "sgate synchronous rams before: 0 sgate synchronous rams after: 0"}));
    }
}

// After elaboration every component node goes to the hint manager with the
// partition whose netlist holds it: the partition tree in pre-order, each
// netlist in node order; nothing while formal-verification output is off.
TEST_F(SasicPostUniquifyTest, ElaboratedComponentsGoToTheHintManagerWithTheirOwnPartition) {
    std::shared_ptr<SYNTH::SFV::TAMSEL_HINT_MANAGER> hints = SYNTH::SFV::TAMSEL_HINT_MANAGER::get_instance();
    // The manager is a singleton that the fixture does not reset, so entries from elsewhere could
    // otherwise be in the list.
    hints->reset();
    VESK_TEST_PARTITION a = child("u_a");
    VESK_TEST_PARTITION b = child("u_b");
    VESK_TEST_PARTITION a1 = add_child(a, "u_a1");
    name_hierarchy(a1);
    top.pin("i", CDB_IO_INPUT);
    auto* t1 = top.add<CDB_SGATE_COMPONENT>(top.name("t1"));
    auto* x = a.add<CDB_SGATE_COMPONENT>(a.name("x"));
    // The gate, like the input pin in the top, is no component and must be missing from the lists
    // below.
    a.add<CDB_SGATE_COMB>(a.name("g"), CDB_COMB_AND, 2);
    auto* y = b.add<CDB_SGATE_COMPONENT>(b.name("y"));

    stage->collect_sasic_post_elab_fv_hints(*top.partition);
    EXPECT_TRUE(hints->elab_components().empty());

    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES, "on");
    stage->collect_sasic_post_elab_fv_hints(*top.partition);
    using PAIR = std::pair<CDB_SGATE_COMPONENT*, TARN_PARTITION*>;
    // A child partition's component node lies in its parent's netlist, so a.component is paired
    // with the top and a1.component with u_a. The top gives u_a, u_b, t1; then u_a gives u_a1, x;
    // the empty u_a1 gives nothing; u_b gives y.
    EXPECT_EQ(hints->elab_components(),
              (std::vector<PAIR>{{a.component, top.partition}, {b.component, top.partition}, {t1, top.partition},
                                 {a1.component, a.partition}, {x, a.partition}, {y, b.partition}}));
    // Called for a child, only that child's subtree is handed over.
    hints->reset();
    stage->collect_sasic_post_elab_fv_hints(*a.partition);
    // a.component is absent because the top's netlist holds it, and the top is outside the subtree
    // of u_a.
    EXPECT_EQ(hints->elab_components(), (std::vector<PAIR>{{a1.component, a.partition}, {x, a.partition}}));
    // The list holds plain pointers into this test's netlists and partitions, which must not stay
    // in the singleton after the test ends.
    hints->reset();
}

}  // namespace

// Post-uniquify on partition trees set up directly: the assignment checks
// and their errors, pre-synthesis processing in pre-order (removed-register
// databases, quick sweep, naming fix of component ports, the flattened
// timing netlist children first), the result's effect on the top state,
// and the SDC models, preserve-SDC setting and dumps that follow the checks.
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "presyn/vesk_post_uniquify.h"
#include "sutil/sutil_presynthesis.h"
#include "sutil/sutil_source_digest.h"
#include "tarn/tarn_checks.h"
#include "vesk_postuniq_fixture.h"

namespace {

// A design unit named like a primitive for the child's module.
void give_module(VESK_TEST_PARTITION& child, HDB_NAMESPACE* top_ns, const std::string& module) {
    // The module name is entered twice: as a source component, which the partition's instance name
    // points to, and as an entity in library "work", which find_entity can return. A caller that
    // attaches a source file to the entity has to call this first.
    HDB_SOURCE_COMPONENT* c = top_ns->create_component(module);
    child.partition->get_instance_name()->set_source_component(c);
    top_ns->insert_entity(std::make_unique<HDB_ENTITY>(module, "work"));
}

// ---------------------------------------------------------------------------
// Assignment checks
// ---------------------------------------------------------------------------

TEST_F(PostUniquifyTest, AssignmentErrorsFailTheStepAndResetTheTop) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    // An assignment on an instance that did not become a partition, one on
    // the child (matched), one made from a netlist (never checked).
    HDB_INSTANCE_NAME* plain = flat()->get_root()->create_name("u_plain");
    // The option is what ties the assignment to an instance. The error text quotes that instance,
    // u_plain, and not the assignment's value plain_p.
    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PARTITION, "plain_p", "|u_plain")->create_option(nullptr, plain);
    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PARTITION, "child_p", "|u_child")
        ->create_option(nullptr, child.partition->get_instance_name());
    HDB_INSTANCE_NAME* netlist_made = flat()->get_root()->create_name("u_auto");
    HDB_ASSIGNMENT* from_netlist = hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PARTITION, "auto_p", "|u_auto");
    // No partition exists for u_auto either, so without this flag a second no-match error would be
    // expected below.
    from_netlist->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    from_netlist->create_option(nullptr, netlist_made);
    // The child's database name is the top's, and its module is named like a primitive.
    LOMB_VLNV vlnv = child.partition->get_vlnv();
    // The local vlnv is a copy, so the shared name takes effect only once set_vlnv stores it back.
    vlnv.name = design->get_top_partition()->get_vlnv().name;
    child.partition->set_vlnv(vlnv);
    give_module(child, flat(), "dff");

    // One call has to report all three problems, so an error in one check must not stop the
    // others.
    EXPECT_FALSE(stage->post_uniquify());

    std::vector<std::string> errors = error_names();
    // Sorting makes the comparison independent of the order in which the checks run; the expected
    // list is alphabetical for that reason.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION",
                                                "EVESK_MODULE_USE_PRIMITIVE_NAME_ERROR",
                                                "EVESK_NO_MATCH_PARTITION_ASSIGNMENT"}));
    // Returns the text of the first message with that name, or an empty string if there is none,
    // so that a missing message fails the expectation instead of reading the front of an empty
    // vector.
    auto texts = [](const std::string& name) {
        std::vector<MSG_RECORD> r = msg_get_default_report()->find(name);
        return r.empty() ? std::string() : r.front().text;
    };
    EXPECT_NE(texts("EVESK_NO_MATCH_PARTITION_ASSIGNMENT").find("Partition assignment u_plain doesn't match"),
              std::string::npos);
    // The top's path prints as a bare "|", and it stands first because the top is met before its
    // child.
    EXPECT_NE(texts("EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION").find("instances | and |u_child"),
              std::string::npos);
    EXPECT_NE(texts("EVESK_MODULE_USE_PRIMITIVE_NAME_ERROR").find("\"dff\""), std::string::npos);
    // The failed checks skip pre-synthesis processing and reset the top.
    EXPECT_TRUE(CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->creation_order().empty());
    // Only the top goes back to NONE; the child keeps its state.
    EXPECT_EQ(impl->get_partition_state(design->get_top_partition()), STATE::NONE);
    EXPECT_EQ(impl->get_partition_state(child.partition), STATE::UNIQUIFIED);
}

// The check is called directly, so the result and the messages come from it alone. Three
// partitions named "shared" give two messages, the pairs (u_a, u_b) and (u_a, u_c); a pair (u_b,
// u_c) would mean that the reference had moved on from the first holder of the name.
TEST_F(PostUniquifyTest, EveryPartitionWithTheSameNameAfterTheFirstIsReportedAgainstTheFirst) {
    VESK_TEST_PARTITION a = add_child(top, "u_a");
    VESK_TEST_PARTITION b = add_child(top, "u_b");
    for (VESK_TEST_PARTITION* p : {&a, &b}) {
        LOMB_VLNV vlnv = p->partition->get_vlnv();
        vlnv.name = "shared";
        p->partition->set_vlnv(vlnv);
    }
    VESK_TEST_PARTITION c = add_child(top, "u_c");
    LOMB_VLNV vlnv = c.partition->get_vlnv();
    vlnv.name = "shared";
    c.partition->set_vlnv(vlnv);

    EXPECT_FALSE(vesk_check_partition_assignments_after_uniquify(*impl));
    std::vector<std::string> texts;
    // Each text is cut to start at "instances", which leaves the wording before it out of the
    // test.
    for (const MSG_RECORD& r : msg_get_default_report()->find("EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION"))
        texts.push_back(r.text.substr(r.text.find("instances")));
    ASSERT_EQ(texts.size(), 2u);
    // The 25 characters run through the full stop and the space after the second path, so a longer
    // path such as |u_b2 would not match.
    EXPECT_EQ(texts[0].substr(0, 25), "instances |u_a and |u_b. ");
    EXPECT_EQ(texts[1].substr(0, 25), "instances |u_a and |u_c. ");
}

// Unlike the assignment errors above, this error makes the step return false while the top stays
// UNIQUIFIED. That lets the second half of the test run the step again on the same tree without
// setting any state.
TEST_F(PostUniquifyTest, AUserPartitionOnAPlexunFailsTheStepButKeepsTheTopState) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    give_module(child, flat(), "plexun_core");
    HDB_SOURCE_FILE* file = flat()->create_source_file("plexun_core.v", HDB_SOURCE_FILE::VERILOG_FILE);
    file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12));
    // This completes the link from the child's module name through its entity to the flagged file.
    // The entity exists because give_module inserted it.
    flat()->find_entity("plexun_core")->set_file(file);

    EXPECT_FALSE(stage->post_uniquify());
    EXPECT_EQ(error_names(), std::vector<std::string>{"EVESK_USER_PARTITION_ISA_PLEXUN_ERROR"});
    EXPECT_EQ(impl->get_partition_state(design->get_top_partition()), STATE::UNIQUIFIED);

    // error_names reads the whole default report, so the error of the first run would show up
    // again in the second if it were not cleared.
    msg_get_default_report()->clear();
    // With this setting off, the same partition on the same flagged file gives no error and the
    // step passes.
    cfg_set_off("vesk_check_user_partition_on_plexun");
    EXPECT_TRUE(stage->post_uniquify());
    EXPECT_TRUE(error_names().empty());
}

// ---------------------------------------------------------------------------
// Pre-synthesis processing
// ---------------------------------------------------------------------------

TEST_F(PostUniquifyTest, PartitionsAreProcessedInPreOrderAndFlattenedChildrenFirst) {
    // Created top, A, B, A1; the tree's pre-order is top, A, A1, B.
    VESK_TEST_PARTITION a = add_child(top, "u_a");
    VESK_TEST_PARTITION b = add_child(top, "u_b");
    VESK_TEST_PARTITION a1 = add_child(a, "u_a1");
    for (VESK_TEST_PARTITION* p : {&top, &a, &b, &a1}) p->pin("o", CDB_IO_OUTPUT);

    EXPECT_TRUE(stage->post_uniquify());

    // Each database is named after its partition, as partition_<name>_reg_db. u_a1 comes before
    // u_b although it was created last, which tells a walk of the tree from a walk in creation
    // order.
    EXPECT_EQ(CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->creation_order(),
              (std::vector<std::string>{"partition_Top_reg_db", "partition_u_a_reg_db", "partition_u_a1_reg_db",
                                        "partition_u_b_reg_db"}));
    // The manager is left pointing at the database made last, that of u_b, the end of the
    // pre-order.
    EXPECT_EQ(CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->get_current_removed_reg_db()->get_name(),
              "partition_u_b_reg_db");
    const SUTIL_FLATTENED_TDB_NETLIST& tdb = sutil_get_flattened_tdb_netlist();
    // This is the pre-order reversed: top, A, A1, B becomes B, A1, A, top. A parent's netlist
    // therefore comes after those of all its children.
    EXPECT_EQ(tdb.netlists, (std::vector<const CDB_SGATE_NETLIST*>{b.netlist, a1.netlist, a.netlist, top.netlist}));
    // The top is left out because it has no component; its pointer is null.
    for (VESK_TEST_PARTITION* p : {&a, &b, &a1})
        EXPECT_TRUE(p->component->get_component_flags() & CDB_SGATE_COMPONENT::FLAG_8) << p->partition->get_name();
    EXPECT_EQ(impl->get_partition_state(design->get_top_partition()), STATE::UNIQUIFIED);
    EXPECT_TRUE(error_names().empty());
}

TEST_F(PostUniquifyTest, DissolvedPrecompiledAndMappedPartitionsAreNotProcessedButTheirChildrenAre) {
    VESK_TEST_PARTITION a = add_child(top, "u_a");
    VESK_TEST_PARTITION a1 = add_child(a, "u_a1");
    VESK_TEST_PARTITION b = add_child(top, "u_b");
    // add_child leaves a partition UNIQUIFIED, so only these two differ. A is the parent of A1,
    // and the walk must pass through it to reach A1 even though A itself is skipped.
    impl->set_partition_state(a.partition, STATE::DISSOLVED);
    impl->set_partition_state(b.partition, STATE::MAPPED);

    EXPECT_TRUE(vesk_pre_synthesis_processing(*impl));

    // Of the pre-order top, A, A1, B, the entries A and B drop out.
    EXPECT_EQ(CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->creation_order(),
              (std::vector<std::string>{"partition_Top_reg_db", "partition_u_a1_reg_db"}));
    // The skipped partitions are missing here too, and the child still comes before the top.
    EXPECT_EQ(sutil_get_flattened_tdb_netlist().netlists,
              (std::vector<const CDB_SGATE_NETLIST*>{a1.netlist, top.netlist}));
}

TEST_F(PostUniquifyTest, QuickSweepOfAPartitionInAnotherStateFailsThisAndEveryLaterSweep) {
    VESK_TEST_PARTITION a = add_child(top, "u_a");
    VESK_TEST_PARTITION b = add_child(top, "u_b");
    // SOURCE is not passed over quietly as DISSOLVED and MAPPED are: it makes the processing
    // return false.
    impl->set_partition_state(a.partition, STATE::SOURCE);
    // A register without fanout is what a sweep would remove, so its survival shows that u_b was
    // not swept.
    b.add<CDB_SGATE_DFF>(b.name("r_dead"));

    EXPECT_FALSE(vesk_pre_synthesis_processing(*impl));
    // b still got its database but no sweep: its dead register is still
    // there; nothing was flattened.
    EXPECT_NE(CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->get_removed_reg_db("partition_u_b_reg_db"), nullptr);
    // The one node is r_dead. No pins were added to u_b, and its component is counted in the top's
    // netlist.
    EXPECT_EQ(b.netlist->node_count(), 1u);
    // Not even the top is listed, although it comes before the failing partition in the walk.
    EXPECT_TRUE(sutil_get_flattened_tdb_netlist().netlists.empty());
}

// ---------------------------------------------------------------------------
// Component port names follow the child's pins
// ---------------------------------------------------------------------------

struct NAMING_CASE {
    // Name under which the port is put on the component before the fix runs.
    const char* port;
    std::vector<std::string> pins;  // in node-list order
    bool port_is_instance;          // the port's name is an instance below the component
    // Name the port must have after the fix; it equals port where no renaming may happen.
    const char* expected;
};

// Builds one child for each naming case: a component in the top's netlist with a single port, and
// input pins in the child's own netlist whose spelling may differ from the port's.
class NamingFixTest : public PostUniquifyTest {
protected:
    VESK_TEST_PARTITION child_with(const NAMING_CASE& c, const std::string& leaf) {
        VESK_TEST_PARTITION child = add_child(top, leaf);
        CDB_SGATE_ITERM* it = nullptr;
        CDB_SGATE_OTERM* ot = nullptr;
        // The component gets no other port, so the tests can find this one as
        // port_entries().front(). The two term pointers only receive results and are not used
        // afterwards.
        child.component->retrieve_known_port(c.port, CDB_SGATE_COMPONENT::PORT_INPUT, &it, &ot, true);
        // This name goes below the partition's instance name, whereas the pins are named in the
        // child's own namespace. It therefore acts as an instance and not as a pin.
        if (c.port_is_instance) child.partition->get_instance_name()->create_name(c.port);
        // Pins are added in list order, which decides the {"Ab", "aB"} case: both match AB apart
        // from case, and aB, added last, gives the port its name.
        for (const std::string& pin : c.pins) child.pin(pin, CDB_IO_INPUT);
        return child;
    }
};

TEST_F(NamingFixTest, ComponentPortsTakeTheChildPinSpelling) {
    const NAMING_CASE cases[] = {
        {"DATA_IN", {"data_in"}, false, "data_in"},
        {"sel", {"SEL[0]"}, false, "SEL[0]"},
        {"AB", {"Ab", "aB"}, false, "aB"},  // the later pin wins
        {"Q", {"q"}, true, "Q"},            // an instance of that name: left alone
        {"nothing", {"other"}, false, "nothing"},
    };
    std::vector<VESK_TEST_PARTITION> children;
    // The size is read before the new child is appended, so the leaves are u_0, u_1 and so on, and
    // children[i] belongs to cases[i]. Growth of the vector does no harm, because the struct holds
    // only pointers.
    for (const NAMING_CASE& c : cases) children.push_back(child_with(c, "u_" + std::to_string(children.size())));
    // One call covers all the children, so the cases also show that a rename in one component
    // leaves the others alone.
    vesk_fixup_tdf_bdf_naming_issues(*impl);
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i].component->port_entries().front().get_name(), cases[i].expected) << cases[i].port;
}

TEST_F(NamingFixTest, WithoutGroupCheckingTheMemberFormIsNotTried) {
    // "sel" and "SEL[0]" differ in more than case, so they match only when the member form is
    // tried. With the setting off, the port that became SEL[0] in the table above keeps its name.
    cfg_set_off("vesk_bdf_name_fixing_check_group_names");
    VESK_TEST_PARTITION child = child_with({"sel", {"SEL[0]"}, false, "sel"}, "u_sel");
    vesk_fixup_tdf_bdf_naming_issues(*impl);
    EXPECT_EQ(child.component->port_entries().front().get_name(), "sel");
}

}  // namespace

// ---------------------------------------------------------------------------
// SDC models, preserve-SDC, dumps
// ---------------------------------------------------------------------------

class PostUniquifySdcTest : public PostUniquifyTest {
protected:
    // The base SetUp must run first, since add_child needs the top it builds.
    void SetUp() override {
        PostUniquifyTest::SetUp();
        child = add_child(top, "u_child");
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before any test reads it.
        std::ofstream(std::filesystem::path(project.dir()) / "timing.sdc") << "create_clock -period 5 clk\n";
        flat()->create_source_file("timing.sdc", static_cast<HDB_SOURCE_FILE::TYPE>(TARN_SDC_DIR_MODEL_UTILS::SDC_FILE_TYPE));
        // This asks for preserve-SDC to be switched off; the tests then check when the step acts
        // on it.
        cfg_set_on("tarn_vesk_disable_preserve_sdc");
    }
    // The setting is not held by the fixture, so it has to be unset here or later tests would run
    // with it.
    void TearDown() override {
        cfg_unset("tarn_vesk_disable_preserve_sdc");
        PostUniquifyTest::TearDown();
    }
    // Gives one flag per partition of the design, the top included, hence the two entries expected
    // for the top and u_child.
    std::vector<bool> preserve_sdc() {
        std::vector<bool> out;
        for (TARN_PARTITION* p : design->partitions()) out.push_back(p->get_state().is_preserve_sdc());
        return out;
    }
    VESK_TEST_PARTITION child;
};

// Checks that pass: the preserve-SDC switch-off reaches every partition,
// the SDC files of the read order become the design's constraint models,
// the source digests of the top are dumped, and the names are dumped when
// asked for.
TEST_F(PostUniquifySdcTest, PassingChecksUpdateTheSdcModelsAndDumpTheDigests) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The dump is looked for in the project directory below, so the step runs with that as its
    // current directory.
    std::filesystem::current_path(project.dir());
    cfg_set_on("vesk_dump_hdb_after_uniquify");
    const bool ok = stage->post_uniquify();
    cfg_unset("vesk_dump_hdb_after_uniquify");
    // The directory and the dump setting are restored before the result is asserted. A failing
    // ASSERT returns from the test at once and would otherwise leave both changed for the tests
    // that follow.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(ok);

    EXPECT_EQ(preserve_sdc(), std::vector<bool>(2, false));
    const TARN_DESIGN::SDC_STATE& sdc = design->get_sdc_state();
    EXPECT_EQ(sdc.read_order, std::vector<std::string>{"timing.sdc"});
    ASSERT_EQ(sdc.models.size(), 1u);
    // The second member of a model entry is the file's text, including the final newline.
    EXPECT_EQ(sdc.models[0].second, "create_clock -period 5 clk\n");
    EXPECT_TRUE(sdc.sources.empty());
    std::ifstream digests(sutil_source_file_md5_path(*top.partition));
    std::vector<std::string> lines;
    for (std::string line; std::getline(digests, line);) lines.push_back(line);
    const std::string text = "create_clock -period 5 clk\n";
    // A digest line is the MD5 in hex, two spaces and the file name. The newline counts towards
    // the digest, so text must match what SetUp wrote byte for byte.
    const std::string expected = hdb_md5_hex(text.data(), text.size()) + "  timing.sdc";
    // Only this line is searched for, so the file may list other sources as well.
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(project.dir()) / "flat_names_unique.hdb"));
}

// Failing checks leave the preserve-SDC setting and make no SDC models.
TEST_F(PostUniquifySdcTest, FailingChecksLeaveThePreserveSdcSettingAndMakeNoModels) {
    HDB_INSTANCE_NAME* plain = flat()->get_root()->create_name("u_plain");
    // The assignment points at an instance without a partition, which is enough to fail the
    // checks.
    HDB_ASSIGNMENT* unmatched = hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PARTITION, "plain_p", "|u_plain");
    unmatched->create_option(nullptr, plain);
    EXPECT_FALSE(stage->post_uniquify());
    // Both flags are still true although SetUp asked for the switch-off, so the setting is applied
    // only after the checks have passed.
    EXPECT_EQ(preserve_sdc(), std::vector<bool>(2, true));
    // The read order is filled in even on failure; only the models made from it are missing.
    EXPECT_EQ(design->get_sdc_state().read_order, std::vector<std::string>{"timing.sdc"});
    EXPECT_TRUE(design->get_sdc_state().models.empty());
    // The top is reset, and its source digests are dumped all the same.
    EXPECT_EQ(impl->get_partition_state(top.partition), STATE::NONE);
    EXPECT_TRUE(std::filesystem::exists(sutil_source_file_md5_path(*top.partition)));
}

TEST_F(PostUniquifySdcTest, AnUnreadableSdcFileFailsTheStep) {
    // SetUp has already registered the source file, so the design still lists it and the step
    // finds nothing to read on disk.
    std::filesystem::remove(std::filesystem::path(project.dir()) / "timing.sdc");
    EXPECT_FALSE(stage->post_uniquify());
    EXPECT_EQ(error_names(), std::vector<std::string>{"ETARN_SDC_FILE_UNREADABLE"});
    EXPECT_TRUE(design->get_sdc_state().models.empty());
    // An unreadable SDC file resets the top, as the assignment errors do and the plexun error does
    // not.
    EXPECT_EQ(impl->get_partition_state(top.partition), STATE::NONE);
}

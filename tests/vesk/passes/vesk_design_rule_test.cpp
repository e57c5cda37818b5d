// The partition design-rule helper on a design held in memory: what the
// collection records per path, the target checks and where their messages
// go, the output-file check, repeated collection and the partition-tree
// check after uniquify.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "tarn/tarn.h"
#include "analysis/vesk_design_rule_helper.h"

namespace fs = std::filesystem;

namespace {

using HELPER = VESK_DESIGN_RULE_HELPER;

// |      top entity "top"
//   u_a  (a.v:7)
//   u_b
//     u_c
class DesignRuleTest : public ::testing::Test {
protected:
    // Builds the name tree and a design whose only partition is the top. Only u_a gets a source
    // location, so tests can tell a message that falls back to the instance from one that has
    // nowhere to go. The root's component "top" is the entity that database file settings are
    // compared with.
    void SetUp() override {
        ns.reset(HDB_NAMESPACE::create());
        ns->get_root()->set_source_component(ns->create_component("top"));
        u_a = ns->create_instance_name(nullptr, "u_a");
        u_a->set_location("a.v", 7);
        u_b = ns->create_instance_name(nullptr, "u_b");
        u_c = ns->create_instance_name(u_b, "u_c");
        design.create_partition(nullptr, "Top", ns->get_root());
    }
    // One test sets the project's output folder, which would otherwise carry over into later
    // tests.
    void TearDown() override { gen_reset_paths(); }

    // A project setting (global section) with origin "s:<line>" unless line is 0.
    void set(int var, const std::string& target, const std::string& value, int line = 0,
             const std::string& entity = {}) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = var;
        info.target = target;
        info.value = value;
        info.entity = entity;
        if (line) info.origin = "s:" + std::to_string(line);
        ns->get_global_section()->create_assignment(info);
    }
    void clear_settings() {
        // Destroying an assignment shrinks the list, so the first one is taken afresh each time
        // instead of iterating. Settings in a component's own section are not touched.
        HDB_SECTION* g = ns->get_global_section();
        while (g->size()) g->destroy_assignment(g->all_assignments().front().get());
    }
    std::vector<MSG_RECORD> posted(const std::string& id) { return msg_get_default_report()->find(id); }
    // A lookup of an unknown path adds a record for it, so checks on the number of records or on
    // has_hpath() belong before the first call.
    const HELPER::HPATH_INFO& record(const std::string& hpath) { return helper.get_or_create_hpath_info(hpath); }

    QUIET_MESSAGES quiet;
    std::unique_ptr<HDB_NAMESPACE> ns;
    // Declared after ns, so it is destroyed first and its partitions do not outlive the instance
    // names they were made with.
    TARN_DESIGN design{"d"};
    // Must follow design, whose address it takes. The helper is built before SetUp fills the
    // design, so the tests rely on it reading the design when its methods are called.
    HELPER helper{&design};
    HDB_INSTANCE_NAME* u_a = nullptr;
    HDB_INSTANCE_NAME* u_b = nullptr;
    HDB_INSTANCE_NAME* u_c = nullptr;
};

TEST_F(DesignRuleTest, CollectionRecordsEachVariableByTargetPath) {
    set(ACF_VARIABLE_TYPE_PARTITION, "u_b", "b_part");  // no leading bar: the instance's path
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_b", "ON");
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_b", "ON");  // same value: one entry
    set(ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "|u_b", "x.tvdb");
    set(ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "|u_b", "y.tvdb");  // a second value: a second entry
    set(ACF_VARIABLE_TYPE_ENTITY_REBINDING, "|u_b|u_c", "other");
    set(ACF_VARIABLE_TYPE_EMPTY, "|u_b|u_c", "ON");
    set(ACF_VARIABLE_TYPE_OUTPUT_FILE, "|u_a", "out.tvdb");
    set(ACF_VARIABLE_TYPE_PRESERVE, "|", "ON");
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_*", "ON");             // a wildcard names no path
    set(ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "|u_a", "ON");    // not a partition setting
    // A component's own section counts as well.
    HDB_SOURCE_COMPONENT* leaf = ns->create_component("leaf");
    HDB_CREATE_ASGN_INFO info;
    info.variable = ACF_VARIABLE_TYPE_PARTITION;
    info.target = "|u_x";  // not in the names: the path as written
    info.value = "x_part";
    // This goes into the section of "leaf", not the global one, so |u_x is found only if
    // collection visits component sections too.
    hdb_component_section(leaf)->create_assignment(info);

    EXPECT_TRUE(helper.collect_partition_assignments());
    // The five paths are |, |u_a, |u_b, |u_b|u_c and |u_x. "u_b" and "|u_b" share one record, and
    // the wildcard makes none.
    EXPECT_EQ(helper.records().size(), 5u);
    EXPECT_FALSE(helper.has_hpath("|u_*"));

    const auto& b = record("|u_b");
    EXPECT_TRUE(b.is_partition);
    EXPECT_EQ(b.partition_name, "b_part");
    ASSERT_EQ(b.preserves.size(), 1u);
    ASSERT_EQ(b.lomb_file_partitions.size(), 2u);
    EXPECT_EQ(b.lomb_file_partitions[0].value, "x.tvdb");
    EXPECT_EQ(b.lomb_file_partitions[1].value, "y.tvdb");
    // State 1 marks an entry in force; a failed target check turns it to 0.
    EXPECT_EQ(b.lomb_file_partitions[0].state, 1);

    const auto& c = record("|u_b|u_c");
    // Having settings does not make a path a partition: this one is emptied and rebound but has no
    // PARTITION setting.
    EXPECT_FALSE(c.is_partition);
    EXPECT_TRUE(c.is_empty);
    EXPECT_EQ(c.entity_rebindings.size(), 1u);
    EXPECT_EQ(record("|u_a").output_file, "out.tvdb");
    const auto& top = record("|");
    // The top counts as a partition without a PARTITION setting of its own.
    EXPECT_TRUE(top.is_top && top.is_partition);
    EXPECT_EQ(record("|u_x").partition_name, "x_part");
}

TEST_F(DesignRuleTest, DatabaseFileOfAnotherEntityFailsCollection) {
    // An entity left blank or equal to the root's component "top" is accepted. The comparison is
    // case sensitive, so "TOP" fails just as "leaf" does.
    struct CASE {
        const char* entity;
        bool ok;
    } cases[] = {{"", true}, {"top", true}, {"leaf", false}, {"TOP", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.entity);
        msg_get_default_report()->clear();
        clear_settings();
        set(ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "|", "a.tvdb", 3, c.entity);
        // Records build up in a helper over its life, so each case takes a new one; clearing the
        // settings alone would leave the previous case's entries behind.
        HELPER h(&design);
        EXPECT_EQ(h.collect_partition_assignments(), c.ok);
        auto errors = posted("EVESK_INCORRECT_ENTITY_IN_LOMB_FILE_PARTITION_ASSIGNMENT_ERROR");
        ASSERT_EQ(errors.size(), c.ok ? 0u : 1u);
        // The entry is recorded all the same.
        EXPECT_EQ(h.get_or_create_hpath_info("|").lomb_file_partitions.size(), 1u);
        if (c.ok) continue;
        EXPECT_NE(errors[0].text.find(std::string("\"") + c.entity + "\""), std::string::npos) << errors[0].text;
        EXPECT_NE(errors[0].text.find("\"s:3\""), std::string::npos) << errors[0].text;
        EXPECT_EQ(errors[0].location_line, 3);
    }
}

// The three target rules, in order, on one record each; a rule disables the
// record, so a later rule sees its empty flag cleared but its entries still there.
TEST_F(DesignRuleTest, TargetRules) {
    const char* non_partition = "EVESK_INVALID_TARGET_OF_LOMB_PRESERVE_EMPTY";
    const char* emptied = "EVESK_INVALID_TO_EMPTY_PARTITION";
    const char* rebound = "EVESK_INVALID_ENTITY_REBINDING";
    struct CASE {
        const char* name;
        std::vector<std::pair<int, const char*>> settings;  // on |u_b, origin line = index + 1
        std::vector<std::pair<const char*, int>> errors;   // ID and line, in order
    } cases[] = {
        {"preserved partition", {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_PRESERVE, "ON"}}, {}},
        {"emptied partition", {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_EMPTY, "ON"}}, {}},
        {"rebound partition", {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_ENTITY_REBINDING, "e"}}, {}},
        {"preserve on non-partition", {{ACF_VARIABLE_TYPE_PRESERVE, "ON"}}, {{non_partition, 1}}},
        {"database file on non-partition", {{ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "a.tvdb"}}, {{non_partition, 1}}},
        {"empty on non-partition", {{ACF_VARIABLE_TYPE_EMPTY, "ON"}}, {{non_partition, 1}}},
        {"rebinding on non-partition", {{ACF_VARIABLE_TYPE_ENTITY_REBINDING, "e"}}, {}},
        {"empty and preserve on non-partition",
         {{ACF_VARIABLE_TYPE_EMPTY, "ON"}, {ACF_VARIABLE_TYPE_PRESERVE, "ON"}},
         {{non_partition, 2}}},
        {"emptied and preserved",
         {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_PRESERVE, "ON"}, {ACF_VARIABLE_TYPE_EMPTY, "ON"}},
         {{emptied, 3}}},
        {"emptied and rebound",
         {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_ENTITY_REBINDING, "e"}, {ACF_VARIABLE_TYPE_EMPTY, "ON"}},
         {{emptied, 3}}},
        {"rebound and imported",
         {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "a.tvdb"},
          {ACF_VARIABLE_TYPE_ENTITY_REBINDING, "e"}},
         {{rebound, 3}}},
        {"rebound and preserved on non-partition",
         {{ACF_VARIABLE_TYPE_ENTITY_REBINDING, "e"}, {ACF_VARIABLE_TYPE_PRESERVE, "ON"}},
         {{non_partition, 2}, {rebound, 1}}},
        {"everything on a partition",
         {{ACF_VARIABLE_TYPE_PARTITION, "p"}, {ACF_VARIABLE_TYPE_EMPTY, "ON"}, {ACF_VARIABLE_TYPE_PRESERVE, "ON"},
          {ACF_VARIABLE_TYPE_ENTITY_REBINDING, "e"}},
         {{emptied, 2}, {rebound, 4}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        msg_get_default_report()->clear();
        clear_settings();
        for (size_t i = 0; i < c.settings.size(); ++i)
            set(c.settings[i].first, "|u_b", c.settings[i].second, static_cast<int>(i + 1));
        HELPER h(&design);
        // Collection accepts these combinations; they are judged only by
        // check_assignment_targets().
        ASSERT_TRUE(h.collect_partition_assignments());
        EXPECT_EQ(h.check_assignment_targets(), c.errors.empty());
        const auto& all = msg_get_default_report()->records();
        // Every posted message is counted, not just those with an expected ID, so an extra one
        // fails the case as well.
        ASSERT_EQ(all.size(), c.errors.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].name, c.errors[i].first);
            EXPECT_EQ(all[i].location_file, "s");
            EXPECT_EQ(all[i].location_line, c.errors[i].second);
            EXPECT_NE(all[i].text.find("\"|u_b\""), std::string::npos) << all[i].text;
        }
        // A failed rule disables every entry of the record.
        const auto& r = h.get_or_create_hpath_info("|u_b");
        // Disabling covers the whole record: a preserve that broke a rule also takes the rebinding
        // beside it out of force.
        for (const auto* list : {&r.lomb_file_partitions, &r.preserves, &r.entity_rebindings})
            for (const auto& e : *list) EXPECT_EQ(e.state, c.errors.empty() ? 1 : 0) << e.value;
        // The flag is checked only after a failure, since a passing case may rightly have it set,
        // as "emptied partition" does.
        if (!c.errors.empty()) {
            EXPECT_FALSE(r.is_empty);
        }
    }
}

// Without an origin the message goes to the target instance's location, and
// without one of those either it has no location.
TEST_F(DesignRuleTest, MessageWithoutOriginGoesToTheInstance) {
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_a", "ON");
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_b", "ON");
    ASSERT_TRUE(helper.collect_partition_assignments());
    // Neither path has a PARTITION setting, so both preserves break the first rule.
    EXPECT_FALSE(helper.check_assignment_targets());
    auto errors = posted("EVESK_INVALID_TARGET_OF_LOMB_PRESERVE_EMPTY");
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        const bool at_a = e.text.find("|u_a") != std::string::npos;
        EXPECT_EQ(e.location_file, at_a ? "a.v" : "");
        EXPECT_EQ(e.location_line, at_a ? 7 : 0);
    }
}

// A second collection keeps what the first one recorded and its disabled
// entries; it adds new entries once.
TEST_F(DesignRuleTest, SecondCollectionKeepsDisabledEntries) {
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_a", "ON", 1);
    ASSERT_TRUE(helper.collect_partition_assignments());
    // |u_a is not a partition yet, so its preserve is disabled here.
    EXPECT_FALSE(helper.check_assignment_targets());
    set(ACF_VARIABLE_TYPE_PARTITION, "|u_a", "a_part", 2);
    set(ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "|u_a", "a.tvdb", 3);
    ASSERT_TRUE(helper.collect_partition_assignments());
    EXPECT_EQ(helper.records().size(), 1u);
    const auto& a = record("|u_a");
    ASSERT_EQ(a.preserves.size(), 1u);
    // The preserve setting is still in the section and |u_a is a partition by now, but its value
    // is already recorded, so it is neither added again nor put back in force. A fresh helper is
    // needed to judge it anew.
    EXPECT_EQ(a.preserves[0].state, 0);
    ASSERT_EQ(a.lomb_file_partitions.size(), 1u);
    EXPECT_EQ(a.lomb_file_partitions[0].state, 1);
    EXPECT_TRUE(a.is_partition);
}

TEST_F(DesignRuleTest, OutputFileIsResolvedAndCheckedForWriting) {
    static int counter = 0;
    // The process ID keeps test processes running at the same time apart, and the counter
    // separates repeated runs within one process.
    const fs::path out = fs::temp_directory_path() /
                         ("vesk_design_rule_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(out / "sub");
    std::ofstream(out / "sub" / "there.tvdb") << "x";
    gen_set_project_output_directory(out.string());
    // A value with a folder part is kept as written and taken relative to the current folder; a
    // bare name gets the output folder in front. The warning comes when the folder is missing:
    // sub/new.tvdb does not exist yet but can be created, while no_such_folder/a.tvdb cannot.
    struct CASE {
        const char* value;
        std::string resolved;
        bool warned;
    } cases[] = {
        {"plain.tvdb", (out / "plain.tvdb").string(), false},  // no folder: the project's output folder
        {"", "", false},                                        // none: nothing to check
        {"sub/new.tvdb", "sub/new.tvdb", false},
        {"sub/there.tvdb", "sub/there.tvdb", false},
        {"no_such_folder/a.tvdb", "no_such_folder/a.tvdb", true},
    };
    const std::string cwd = fs::current_path().string();
    // The relative values above only lead to the "sub" folder from here.
    fs::current_path(out);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value);
        msg_get_default_report()->clear();
        clear_settings();
        set(ACF_VARIABLE_TYPE_PARTITION, "|u_a", "a_part");
        set(ACF_VARIABLE_TYPE_OUTPUT_FILE, "|u_a", c.value, 9);
        HELPER h(&design);
        ASSERT_TRUE(h.collect_partition_assignments());
        // The warning leaves the result true, so a caller that looks only at the return value does
        // not learn of it.
        EXPECT_TRUE(h.check_assignment_targets());  // a warning only
        EXPECT_EQ(h.get_or_create_hpath_info("|u_a").output_file, c.resolved);
        auto warnings = posted("WVESK_ACCESS_PERMISSION_FOR_ACF_FILENAME_LOCATION");
        ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
        if (!c.warned) continue;
        EXPECT_NE(warnings[0].text.find("\"OUTPUT_FILE\" value \"no_such_folder/a.tvdb\""), std::string::npos)
            << warnings[0].text;
        EXPECT_EQ(warnings[0].location_line, 9);
    }
    // The working folder belongs to the whole process, so it is put back for later tests, and
    // before the folder is removed.
    fs::current_path(cwd);
    fs::remove_all(out);
}

TEST_F(DesignRuleTest, DumpListsEveryRecord) {
    set(ACF_VARIABLE_TYPE_PARTITION, "|u_a", "a_part");
    set(ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "|u_a", "a.tvdb");
    set(ACF_VARIABLE_TYPE_PRESERVE, "|u_a", "ON");
    set(ACF_VARIABLE_TYPE_ENTITY_REBINDING, "|u_a", "other");
    ASSERT_TRUE(helper.collect_partition_assignments());
    // |u_a is a partition, but a rebinding beside a database file and a preserve breaks the third
    // rule. That is why each entry below is dumped with state 0.
    EXPECT_FALSE(helper.check_assignment_targets());
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    msg_set_initialized(true);
    // The dump goes out as debug messages, so the level has to be raised for the capture to
    // receive them.
    MSG_D::set_level("VESK", 2);
    helper.dump();
    MSG_D::reset_levels();
    msg_debug_capture(nullptr);
    const std::vector<std::string> expected{
        std::string(42, '='),
        "======== VESK_DESIGN_RULE_HELPER ==========",
        std::string(42, '='),
        "hpath: |u_a, partition a_part: 1, empty: 0",
        "  LOMB_FILE_PARTITION:",
        "    State: 0, a.tvdb",
        "  PRESERVE:",
        "    State: 0, ON",
        "  ENTITY_REBINDING:",
        "    State: 0, other",
    };
    ASSERT_EQ(lines.size(), expected.size());
    // The number of lines must match exactly, but each is searched for its expected text, so a
    // prefix added by the message system does no harm.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
}

// After uniquify: |u_a and |u_b are user partitions, |u_b|u_c a nested one.
class DesignRuleTreeTest : public DesignRuleTest {
protected:
    // The base SetUp must run first: it makes the names and the top partition used here. The
    // design's tree and the PARTITION settings are filled separately and must agree, since the
    // helper learns paths from the settings and finds the real partitions in the design.
    void SetUp() override {
        DesignRuleTest::SetUp();
        TARN_PARTITION* top = design.get_top_partition();
        a = design.create_partition(top, "a_part", u_a);
        b = design.create_partition(top, "b_part", u_b);
        c = design.create_partition(b, "c_part", u_c);
        // The tree check passes over partitions without this flag, so without it these three would
        // not count.
        for (TARN_PARTITION* p : {a, b, c}) p->set_user_partition(true);
        set(ACF_VARIABLE_TYPE_PARTITION, "|u_a", "a_part");
        set(ACF_VARIABLE_TYPE_PARTITION, "|u_b", "b_part");
        set(ACF_VARIABLE_TYPE_PARTITION, "|u_b|u_c", "c_part");
    }
    TARN_PARTITION* a = nullptr;
    TARN_PARTITION* b = nullptr;
    TARN_PARTITION* c = nullptr;
};

TEST_F(DesignRuleTreeTest, RebindingNeedsARebindablePartition) {
    set(ACF_VARIABLE_TYPE_ENTITY_REBINDING, "|u_a", "first", 4);
    set(ACF_VARIABLE_TYPE_ENTITY_REBINDING, "|u_a", "second", 5);
    set(ACF_VARIABLE_TYPE_ENTITY_REBINDING, "|u_x", "ghost", 6);  // no instance, no partition
    ASSERT_TRUE(helper.collect_partition_assignments());
    // No partition is a rebinding target yet, so both |u_a and |u_x fail.
    EXPECT_FALSE(helper.check_partition_tree());
    auto errors = posted("EVESK_ENTITY_REBINDING_DOES_NOT_MATCH_ANY_PARTITION");
    // Three rebindings give two errors, one per path: for |u_a only the first entry, "first", is
    // reported.
    ASSERT_EQ(errors.size(), 2u);
    std::vector<std::string> texts{errors[0].text, errors[1].text};
    // The order of the two messages is not part of the test, so they are sorted before comparing.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], "ENTITY_REBINDING first is not assigned to a valid target |u_a.");
    EXPECT_EQ(texts[1], "ENTITY_REBINDING ghost is not assigned to a valid target |u_x.");

    msg_get_default_report()->clear();
    a->set_rebinding_target(true);
    // |u_a is now accepted, but |u_x still has no partition behind it, so the result stays false
    // with one error left.
    EXPECT_FALSE(helper.check_partition_tree());
    EXPECT_EQ(posted("EVESK_ENTITY_REBINDING_DOES_NOT_MATCH_ANY_PARTITION").size(), 1u);
}

// The all-imported-or-preserved error does not change the result. The top
// takes part as the design's own partition.
TEST_F(DesignRuleTreeTest, AllPartitionsPreservedOrImported) {
    // The error needs the top and each user partition to be preserved or imported; one that is
    // neither prevents it. An import into a rebindable partition does not count, so in the last
    // case |u_a alone keeps the error away although all four paths have an entry.
    struct CASE {
        const char* name;
        const char* settings[4];  // of |, |u_a, |u_b, |u_b|u_c: PRESERVE, LOMB or ""
        bool a_rebindable;
        bool posted;
    } cases[] = {
        {"all preserved", {"PRESERVE", "PRESERVE", "PRESERVE", "PRESERVE"}, false, true},
        {"preserved and imported", {"LOMB", "LOMB", "PRESERVE", "LOMB"}, false, true},
        {"top compiled", {"", "PRESERVE", "PRESERVE", "PRESERVE"}, false, false},
        {"nested partition compiled", {"PRESERVE", "PRESERVE", "PRESERVE", ""}, false, false},
        {"imported into a rebindable partition", {"PRESERVE", "LOMB", "PRESERVE", "PRESERVE"}, true, false},
    };
    const char* paths[4] = {"|", "|u_a", "|u_b", "|u_b|u_c"};
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        msg_get_default_report()->clear();
        // The entries below are pushed into the helper's records, so reusing one would mix the
        // cases.
        HELPER h(&design);
        ASSERT_TRUE(h.collect_partition_assignments());
        // The flag sits on the partition, which outlives the case, so it is written in each round,
        // false included.
        a->set_rebinding_target(k.a_rebindable);
        for (int i = 0; i < 4; ++i) {
            auto& r = h.get_or_create_hpath_info(paths[i]);
            // The entry is put straight into the record as {state, value, origin}, in force and
            // without an origin. This skips the target checks, so only the tree check decides the
            // outcome.
            if (std::string(k.settings[i]) == "PRESERVE") r.preserves.push_back({1, "ON", ""});
            if (std::string(k.settings[i]) == "LOMB") r.lomb_file_partitions.push_back({1, "x.tvdb", ""});
        }
        // The result is true even in the cases that post the error, so a caller has to look at the
        // messages to see it.
        EXPECT_TRUE(h.check_partition_tree());
        EXPECT_EQ(posted("EVESK_DESIGN_IS_ALL_IMPROTED_OR_PRESERVE").size(), k.posted ? 1u : 0u);
    }
}

// A design of the top alone is all imported only when the top is preserved;
// a partition that is no user partition does not count.
TEST_F(DesignRuleTest, TreeOfTheTopAlone) {
    // This partition has neither a preserve nor a database file; if it counted, the error expected
    // at the end could not be posted.
    design.create_partition(design.get_top_partition(), "temp", u_a);  // not a user partition
    // Nothing has been collected yet, so the top counts as compiled and no error comes.
    EXPECT_TRUE(helper.check_partition_tree());
    EXPECT_TRUE(posted("EVESK_DESIGN_IS_ALL_IMPROTED_OR_PRESERVE").empty());
    set(ACF_VARIABLE_TYPE_PRESERVE, "|", "ON");
    ASSERT_TRUE(helper.collect_partition_assignments());
    EXPECT_TRUE(helper.check_partition_tree());
    EXPECT_EQ(posted("EVESK_DESIGN_IS_ALL_IMPROTED_OR_PRESERVE").size(), 1u);
}

}  // namespace

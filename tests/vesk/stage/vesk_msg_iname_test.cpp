/*
 * Builds messages that refer to a design instance and checks their tags, texts and reaction to
 * suppression. The fixture sets up a top instance with three children that differ in what they
 * know about themselves, so a tag value shows whether it came from the instance or from its
 * parent. Messages are created by static constructors and, where a test handles them itself,
 * deleted by it after use. Suppression is process-wide state, set before a message is built and
 * reset after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "hdb/hdb.h"
#include "hut/hut.h"
#include "msg_catalogue_check.h"
#include "stage/vesk_msg.h"

namespace {

using namespace msg_catalogue_check;
using TAGS = std::vector<std::pair<int, std::string>>;

// The result refers to the element in the catalogue array itself and is not a copy.
const MSG_CATALOGUE_ENTRY& row_of(MSG_ID id) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = vesk_msg_catalogue(&n);
    auto* it = std::find_if(rows, rows + n, [&](const MSG_CATALOGUE_ENTRY& e) { return e.id == id; });
    EXPECT_NE(it, rows + n) << id;
    return *it;
}

// |top (entity "top_ent", library "work", top.v:3)
//   |top|u_plain   no library, no location of its own
//   |top|u_own     library "mylib", u_own.v:7
//   |top|u_mf      a macrofunction "lpm_ff": no library or location of its own
class VeskMsgInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ns.reset(HDB_NAMESPACE::create());
        top = ns->create_instance_name(nullptr, "top");
        top->set_source_component(ns->create_component("top_ent"));
        ns->set_iname_library(top, "work");
        top->set_location("top.v", 3);

        plain = ns->create_instance_name(top, "u_plain");
        plain->set_source_component(ns->create_component("leaf_ent"));

        own = ns->create_instance_name(top, "u_own");
        ns->set_iname_library(own, "mylib");
        own->set_location("u_own.v", 7);

        mf = ns->create_instance_name(top, "u_mf");
        HDB_SOURCE_COMPONENT* lpm = ns->create_component("lpm_ff");
        // The type decides where the tags come from: a macrofunction is named by its own component
        // "lpm_ff", while the other children are tagged with the component of their parent.
        lpm->set_type(HDB_SOURCE_COMPONENT::TYPE_MACROFUNCTION);
        mf->set_source_component(lpm);
    }
    void TearDown() override {
        // Both kinds of suppression are reached through static calls and would otherwise carry
        // over into later tests: the one tied to an instance and the one in the default index.
        HUT_UTIL::reset_message_suppression();
        MSG_INDEX::get_default_index().clear();
    }

    std::unique_ptr<HDB_NAMESPACE> ns;
    HDB_INSTANCE_NAME* top = nullptr;
    HDB_INSTANCE_NAME* plain = nullptr;
    HDB_INSTANCE_NAME* own = nullptr;
    HDB_INSTANCE_NAME* mf = nullptr;
};

}  // namespace

TEST_F(VeskMsgInstance, EveryConstructorWithoutInstanceBuildsItsRow) {
    // The table is included with only the instance macro defined here, so one block is generated
    // for each row that takes an instance. Each row is built twice: without an instance it must
    // have no tags and an empty path, with top it must have five tags.
    int built = 0;
#define VESK_MSG_ENTRY_INAME(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                                  \
    {                                                                                                    \
        MSG_POST* m = VESK_MSG::NAME(nullptr __VA_OPT__(, ) MSG_CAT_TEST_ARGS(__VA_ARGS__));            \
        EXPECT_TRUE(m->get_tags().empty()) << #NAME;                                                     \
        EXPECT_EQ(m->get_hierarchy_path(), "") << #NAME;                                                 \
        check_built(row_of(NUMBER), m);                                                                  \
        m = VESK_MSG::NAME(top __VA_OPT__(, ) MSG_CAT_TEST_ARGS(__VA_ARGS__));                          \
        EXPECT_EQ(m->get_tags().size(), 5u) << #NAME;                                                    \
        check_built(row_of(NUMBER), m);                                                                  \
        ++built;                                                                                         \
    }
#include "stage/vesk_msg_table.def"
    // Without this count the test would also pass if the table expanded to nothing.
    EXPECT_EQ(built, 13);
}

TEST_F(VeskMsgInstance, TagsInOrderWithTheInstancesOwnValues) {
    MSG_W* w = VESK_MSG::WVESK_DANGLING_OUTPUT_PIN(own, "q", "u_own");
    // The path is built from the hierarchy, with a bar in front of each level.
    EXPECT_EQ(w->get_hierarchy_path(), "|top|u_own");
    // Not a macrofunction: the component named is the parent's.
    EXPECT_EQ(w->get_tags(), (TAGS{{MSG_TAG_COMPONENT, "top_ent"},
                                   {MSG_TAG_LIBRARY, "mylib"},
                                   {MSG_TAG_HPATH, "|top|u_own"},
                                   {MSG_TAG_FILE, "u_own.v"},
                                   {MSG_TAG_LINE, "7"}}));
    EXPECT_EQ(w->get_msg_text(),
              "Output pin \"q\" of module instance \"u_own\" is not connected, it will be left dangling without any "
              "fan-out logic.");
    // The message was never posted. It belongs to the test, which has to delete it.
    delete w;
}

TEST_F(VeskMsgInstance, MissingLibraryAndLocationComeFromTheParent) {
    MSG_W* w = VESK_MSG::WVESK_UNPROPAGATED_CONSTRAINT(plain, "IO_STANDARD", "LVDS");
    // The component tag is "top_ent" although this instance has the component "leaf_ent". Library,
    // file and line are missing on the instance and are taken from |top, hence "work", "top.v" and
    // "3".
    EXPECT_EQ(w->get_tags(), (TAGS{{MSG_TAG_COMPONENT, "top_ent"},
                                   {MSG_TAG_LIBRARY, "work"},
                                   {MSG_TAG_HPATH, "|top|u_plain"},
                                   {MSG_TAG_FILE, "top.v"},
                                   {MSG_TAG_LINE, "3"}}));
    EXPECT_EQ(w->get_msg_text(), "Option IO_STANDARD=\"LVDS\" will be dropped.");
    delete w;
}

TEST_F(VeskMsgInstance, MacrofunctionKeepsItsOwnValuesEvenWhenEmpty) {
    MSG_I* i = VESK_MSG::IVESK_ENTITY_WILDCARD_EXPANSION_START(mf);
    EXPECT_EQ(i->get_msg_text(), "Expanding entity and wildcard assignments.");
    // No value is borrowed here: the library stays empty although the parent has "work", and the
    // location stays empty although the parent has top.v:3. Tags without a value are still
    // present, so the number and order of tags do not change.
    EXPECT_EQ(i->get_tags(), (TAGS{{MSG_TAG_COMPONENT, "lpm_ff"},
                                   {MSG_TAG_LIBRARY, ""},
                                   {MSG_TAG_HPATH, "|top|u_mf"},
                                   {MSG_TAG_FILE, ""},
                                   {MSG_TAG_LINE, ""}}));
    delete i;

    // The root has no parent to fall back on, and no component above it.
    MSG_I* r = VESK_MSG::IVESK_ENTITY_WILDCARD_EXPANSION_END(ns->get_root(), "0.2s");
    // The path of the root is a single bar, and it is the only tag with a value.
    EXPECT_EQ(r->get_tags(), (TAGS{{MSG_TAG_COMPONENT, ""},
                                   {MSG_TAG_LIBRARY, ""},
                                   {MSG_TAG_HPATH, "|"},
                                   {MSG_TAG_FILE, ""},
                                   {MSG_TAG_LINE, ""}}));
    delete r;
}

TEST_F(VeskMsgInstance, SuppressionIndexOnlyWithoutInstance) {
    MSG_INDEX::get_default_index().suppress(16276);  // WVESK_DANGLING_INPUT_PIN
    MSG_W* with = VESK_MSG::WVESK_DANGLING_INPUT_PIN(plain, "d", "u_plain", "GND");
    // With an instance the default index has no effect, so the suppressed ID still gives a full
    // message with tags and text.
    EXPECT_FALSE(with->is_null());
    EXPECT_FALSE(with->is_disabled());
    EXPECT_EQ(with->get_tags().size(), 5u);
    EXPECT_EQ(with->get_msg_text(),
              "Input pin \"d\" of module instance \"u_plain\" is not connected, its fan-out logic will be driven by GND");
    delete with;

    MSG_W* without = VESK_MSG::WVESK_DANGLING_INPUT_PIN(nullptr, "d", "u_plain", "GND");
    // Without an instance the same ID gives the null message. It can still be posted and deleted
    // like any other, but leaves no record in the report.
    EXPECT_TRUE(without->is_null());
    MSG_REPORT report;
    without->set_report(&report);
    without->post();
    delete without;
    EXPECT_TRUE(report.records().empty());
}

TEST_F(VeskMsgInstance, DisabledForTheInstanceIsMarkedButBuiltInFull) {
    // The message is disabled on top and built for own, one level below, so the setting has to be
    // found through the parent.
    HUT_UTIL::disable_message_for_iname(top, 16278);  // covers the sub-hierarchy
    MSG_W* w = VESK_MSG::WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_NARROW(own, "a", "u_own", 8, 4);
    // Disabled is not the same as null: the text is filled in and posting still makes a record,
    // which carries the disabled flag.
    EXPECT_TRUE(w->is_disabled());
    EXPECT_EQ(w->get_msg_text(),
              "Port \"a\" on the entity instantiation of \"u_own\" is connected to a signal of width 8. The formal width "
              "of the signal in the module is 4.  The extra bits will be ignored.");
    MSG_REPORT report;
    w->set_report(&report);
    w->post();
    delete w;
    // The message is already deleted, so the report must hold its own copy of the text and path.
    auto recs = report.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].disabled);
    EXPECT_EQ(recs[0].hierarchy_path, "|top|u_own");

    // Another ID on the same instance is not disabled.
    MSG_W* other = VESK_MSG::WVESK_WIDTH_MISMATCH_OUTPUT_PORT(own, "a", "u_own", 8, 4);
    EXPECT_FALSE(other->is_disabled());
    delete other;
}

TEST_F(VeskMsgInstance, RepeatedArgumentAndRaisedLevel) {
    MSG_W* w = VESK_MSG::WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION(top, "pr_a");
    // The single argument "pr_a" fills two places in the text.
    EXPECT_EQ(w->get_msg_text(),
              "Discovered explicitly defined initial values in Partition pr_a. Please refer to the pr_a Partition "
              "report folder for more information.");
    EXPECT_EQ(w->get_severity_level(), 1);
    EXPECT_EQ(w->get_id(), 19854u);
    delete w;

    MSG_W* u = VESK_MSG::WVESK_UNCONNECTED_OUTPUT_PORT_WARNING(own, "q", "child", "0", "Verilog");
    // The arguments are not used in the order given: the fifth, "Verilog", stands before the
    // third, "child", and the fourth, "0", comes last.
    EXPECT_EQ(u->get_msg_text(),
              "Output port \"q\" in Verilog entity \"child\" does not have a driver. Connecting to the default value "
              "\"0\".");
    delete u;
}

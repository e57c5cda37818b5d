/*
 * Checks how assignment records that carry a source file and line become assignments on design
 * names, and how instance paths are put into SDC statements. BLOCK builds a design with one
 * partition in the process-wide TARN_ROOT; records go through
 * vesk_process_source_level_assignments and the results are read back from the sections of the top
 * component. The expansion and lookup functions are called directly, and in one test the expanded
 * text is run by tclsh.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "test_requirements.h"
#include "tarn/tarn.h"
#include "asgn/vesk_source_level_assignments.h"

namespace {

struct BLOCK {
    QUIET_MESSAGES quiet;
    TARN_DESIGN* design;
    TARN_PARTITION* top;
    HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
    HDB_INSTANCE_NAME* root;
    HDB_INSTANCE_NAME* dout;

    BLOCK() {
        cfg_reset();
        // The root is shared by the whole process, so a design left by an earlier test has to go
        // before this one is created.
        TARN_ROOT::get().reset();
        design = TARN_ROOT::get().create_design("d");
        root = ns->get_root();
        root->set_source_component(ns->create_component("top"));
        // Only the group and its range are made, not its bits. The records name single bits as
        // text, such as "dout[5]".
        dout = ns->create_group_instance_name(root, "dout", HDB_RANGE(7, 0));
        ns->create_instance_name(root, "u1");
        top = design->create_partition(nullptr, "top", root);
        // The partition's model takes the raw namespace pointer; nothing else here deletes it.
        top->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(ns));
    }
    ~BLOCK() { TARN_ROOT::get().reset(); }
    static VESK_SOURCE_ASGN_RECORD rec(const std::string& to, int var, const std::string& value) {
        VESK_SOURCE_ASGN_RECORD r;
        r.to = to;
        r.variable = var;
        r.value = value;
        r.file = "top.v";
        r.line = 12;
        return r;
    }
    // Collects the assignments from the top component's section and the sections below it, so one
    // made elsewhere would be missed.
    std::vector<HDB_ASSIGNMENT*> created() const {
        std::vector<HDB_ASSIGNMENT*> out;
        HDB_SECTION* own = hdb_find_component_section(root->get_source_component());
        for (HDB_SECTION* s : hdb_all_subsections(own))
            for (auto& a : s->all_assignments()) out.push_back(a.get());
        return out;
    }
};

}  // namespace

TEST(VeskSourceLevelAssignments, BitAssignmentsMergeIntoOneGroupAssignment) {
    struct Case {
        int skip_bit;        // -1: every bit
        const char* odd_value;
        size_t assignments;  // made in the end
    };
    // Merging needs each of the 8 bits with one common value. A complete set gives 1 assignment, a
    // missing bit 3 leaves 7 single ones, and "OFF" on bit 5 leaves 8.
    for (const Case& c : {Case{-1, nullptr, 1}, Case{3, nullptr, 7}, Case{-1, "OFF", 8}}) {
        BLOCK b;
        VESK_SOURCE_ASGN_LIST records;
        for (int i = 0; i < 8; ++i) {
            if (i == c.skip_bit) continue;
            std::string value = c.odd_value && i == 5 ? c.odd_value : "ON";
            records.push_back(BLOCK::rec("dout[" + std::to_string(i) + "]", ACF_VARIABLE_TYPE_PRESERVE_REGISTER, value));
        }
        // A repeated record for bit 2 must change no total: in the round without bit 3, 8 records
        // still give 7 assignments.
        records.push_back(BLOCK::rec("dout[2]", ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "ON"));  // counts once
        // The callback adds to the same list that is being processed, so records registered during
        // the call have to be consumed too; the list must end up empty.
        VESK_REGISTER_SOURCE_ASSIGNMENT reg = [&](VESK_SOURCE_ASGN_RECORD r) { records.push_back(std::move(r)); };
        vesk_process_source_level_assignments(*b.top, b.root, records, &reg);
        EXPECT_TRUE(records.empty());
        std::vector<HDB_ASSIGNMENT*> made = b.created();
        EXPECT_EQ(made.size(), c.assignments) << c.skip_bit;
        if (c.assignments == 1) {
            EXPECT_EQ(made[0]->get_target_str(), "dout");
            ASSERT_EQ(made[0]->options().size(), 1u);
            EXPECT_EQ(made[0]->options()[0]->cast_target_to_iname(), b.dout);
            EXPECT_TRUE(made[0]->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE));
        }
    }
}

TEST(VeskSourceLevelAssignments, ForbiddenVariablesAreReportedAndNotCreated) {
    BLOCK b;
    // The refused record comes first, which shows that it does not keep the one after it from
    // being created.
    VESK_SOURCE_ASGN_LIST records{BLOCK::rec("u1", ACF_VARIABLE_TYPE_PARTITION, "p"),
                                  BLOCK::rec("u1", ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "ON")};
    vesk_process_source_level_assignments(*b.top, b.root, records, nullptr);
    auto errors = msg_get_default_report()->find("EVESK_INVALID_SOURCE_LEVEL_ASSIGNMENT");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].location_file, "top.v");
    ASSERT_EQ(b.created().size(), 1u);
    EXPECT_EQ(b.created()[0]->get_type(), ACF_VARIABLE_TYPE_PRESERVE_REGISTER);
}

TEST(VeskSourceLevelAssignments, ExpandCurrentInstance) {
    // The statement has three places to expand: a bare wildcard, one inside braces, and the
    // variable. With an empty path the variable vanishes and the wildcards stay as they are.
    const std::string stmt = "set_false_path -to *q {*d} $current_instance|x";
    EXPECT_EQ(vesk_expand_current_instance(stmt, ""), "set_false_path -to *q {*d} |x");
    EXPECT_EQ(vesk_expand_current_instance(stmt, "|u_core"),
              "set_false_path -to |u_core*q {|u_core*d} |u_core|x");
    // Both blanks are kept and the path goes directly before the asterisk.
    EXPECT_EQ(vesk_expand_current_instance("a  *", "p"), "a  p*");
}

// Instance paths holding Tcl syntax, spliced into an SDC statement and
// evaluated by a real Tcl interpreter with stub commands: each argument
// arrives as the literal text and nothing else runs.
TEST(VeskSourceLevelAssignments, ExpandedPathsCannotChangeTheStatement) {
    TORVANE_REQUIRE_TOOLS("tclsh");
    // The paths hold characters that mean something to Tcl: command separators, brackets, a
    // variable, unbalanced braces, a newline and a backslash.
    const std::string paths[] = {"|u_a]; exec touch PWNED; #", "|u_$env(HOME)", "|u_[exec touch PWNED]",
                                 "|u_}{x", "|u\nexec touch PWNED", "|u_\\x y;"};
    std::string dir_template = (std::filesystem::temp_directory_path() / "vesk_sdc_expand_XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    std::string dir = dir_template;
    {
        std::ofstream out(dir + "/t.sdc");
        // A stray "touch PWNED" would then create its file in this directory, where the test looks
        // for it.
        out << "cd {" << dir << "}\n";
        // Printing lengths instead of texts keeps blanks and newlines in the paths from upsetting
        // the reading below.
        out << "proc set_false_path {args} { foreach a $args { puts [string length $a] } }\n";
        for (const std::string& p : paths)
            out << vesk_expand_current_instance("set_false_path -to $current_instance|q", p) << "\n";
    }
    ASSERT_EQ(std::system(("tclsh " + dir + "/t.sdc > " + dir + "/out.txt 2>&1").c_str()), 0);
    std::ifstream in(dir + "/out.txt");
    for (const std::string& p : paths) {
        // Both start at 0, so a missing output line fails the checks instead of passing by chance.
        size_t first = 0, second = 0;
        in >> first >> second;
        EXPECT_EQ(first, 3u) << p;                 // "-to"
        // For example, "|u_}{x" has 6 characters, so 8 are expected.
        EXPECT_EQ(second, p.size() + 2) << p;      // path + "|q", literally
    }
    EXPECT_NE(access((dir + "/PWNED").c_str(), F_OK), 0) << "a path ran a command";
    std::system(("rm -rf " + dir).c_str());
}

TEST(VeskSourceLevelAssignments, ColonNameFoundThroughEscapedForm) {
    BLOCK b;
    HDB_INSTANCE_NAME* esc = b.ns->create_instance_name(b.root, "\\a:b");
    std::string out;
    // The plain text matches no name, so the escaped form is tried, and the out string returns the
    // form that was found.
    EXPECT_EQ(vesk_find_assignment_target(b.root, "a:b", &out), esc);
    EXPECT_EQ(out, "\\a:b");
    EXPECT_EQ(vesk_find_assignment_target(b.root, "nothere", &out), nullptr);
    // When nothing is found, the out string holds the text as it was asked for and not an escaped
    // form.
    EXPECT_EQ(out, "nothere");
}

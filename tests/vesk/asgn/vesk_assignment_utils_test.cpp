/*
 * Tests the small helpers behind the assignment import: parsing, splitting and trimming of setting
 * texts, printing of an assignment, the user-entered flag, and quoting for Tcl. Most checks
 * compare returned strings or counts of recorded messages. The Tcl test instead writes a script,
 * runs it in a real interpreter and reads its output back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "hdb/hdb.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "test_requirements.h"
#include "asgn/vesk_assignment_utils.h"

namespace {

// Counts over the whole report, so a caller has to clear it before each case.
size_t format_errors() { return msg_get_default_report()->find("EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR").size(); }

}  // namespace

TEST(VeskAssignmentUtils, ParseRtlParameterValueTable) {
    QUIET_MESSAGES quiet;
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* value;
    };
    // The text must split at "=" into exactly two pieces, so "A=B=C" and "WIDTH=" both fail. After
    // trimming, the name may be neither empty nor hold a blank or tab, while the value may hold
    // blanks.
    const Case cases[] = {
        {"WIDTH=8", true, "WIDTH", "8"},
        {" \tWIDTH \t= \t8\t ", true, "WIDTH", "8"},
        {"WIDTH=8=", true, "WIDTH", "8"},  // the empty piece after the last '=' is no piece
        {"WIDTH=a b", true, "WIDTH", "a b"},
        {"WIDTH=", false, "", ""},
        {"WIDTH", false, "", ""},
        {"A=B=C", false, "", ""},
        {"=8", false, "", ""},
        {"MY WIDTH=8", false, "", ""},
        {"MY\tWIDTH=8", false, "", ""},
        {"", false, "", ""},
        {" =8", false, "", ""},
    };
    for (const Case& c : cases) {
        msg_get_default_report()->clear();
        // Filled beforehand so that a rejected text can be seen to leave both outputs untouched.
        std::string name = "old-name", value = "old-value";
        bool ok = vesk_parse_rtl_parameter_value(c.text, "torvane.settings:3", name, value);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        EXPECT_EQ(format_errors(), c.ok ? 0u : 1u) << c.text;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(name, "old-name") << c.text;
            EXPECT_EQ(value, "old-value") << c.text;
            auto recs = msg_get_default_report()->find("EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR");
            ASSERT_EQ(recs.size(), 1u);
            EXPECT_EQ(recs[0].text, "RTL_PARAMETER assignment with an invalid argument. \"torvane.settings:3\".");
        }
    }
}

TEST(VeskAssignmentUtils, SplitAndTrim) {
    using V = std::vector<std::string>;
    // Only an empty piece at the very end is dropped: "a=" gives one piece, while "a==b" keeps its
    // empty middle one and "=" gives the empty piece before the sign.
    EXPECT_EQ(vesk_split_string("", '='), V{});
    EXPECT_EQ(vesk_split_string("a", '='), V{"a"});
    EXPECT_EQ(vesk_split_string("=a", '='), (V{"", "a"}));
    EXPECT_EQ(vesk_split_string("a==b", '='), (V{"a", "", "b"}));
    EXPECT_EQ(vesk_split_string("a=", '='), V{"a"});
    EXPECT_EQ(vesk_split_string("=", '='), V{""});
    EXPECT_EQ(vesk_trim_blanks(" \t a b \t"), "a b");
    EXPECT_EQ(vesk_trim_blanks(" \t "), "");
    EXPECT_EQ(vesk_trim_blanks("\na\n"), "\na\n");  // only blanks and tabs are trimmed
}

TEST(VeskAssignmentUtils, AssignmentToStringAndUserEnteredFlag) {
    QUIET_MESSAGES quiet;
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_CREATE_ASGN_INFO info;
    info.variable = 400;
    info.is_parameter = true;
    info.parameter_name = "WIDTH";
    info.value = "8";
    info.target = "u1";
    HDB_ASSIGNMENT* a = ns->create_section(11, "")->create_assignment(info);
    // Fields without a value still print their label, which explains the double spaces and the
    // blank at the end.
    EXPECT_EQ(vesk_assignment_to_string(a),
              "name WIDTH value 8 target u1 param WIDTH source  destination  section ");

    HDB_INSTANCE_NAME* n = ns->create_instance_name(ns->get_root(), "u1");
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    msg_set_initialized(true);
    MSG_D::set_level("VESK", 2);
    vesk_set_user_entered_flag(n, true);
    // Neither this call, which finds the flag already set, nor the one with a null name may log
    // anything, so just one line is expected in all.
    vesk_set_user_entered_flag(n, true);
    vesk_set_user_entered_flag(nullptr, true);
    // Ends the capture before lines goes out of scope.
    msg_debug_capture(nullptr);
    EXPECT_TRUE(n->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("    Set USER_ENTERED flag on name |u1"), std::string::npos) << lines[0];
}

// A quoted word, evaluated by a real Tcl interpreter, gives back exactly the
// text and runs nothing.
TEST(VeskAssignmentUtils, TclQuoteSurvivesEvaluation) {
    TORVANE_REQUIRE_TOOLS("tclsh");
    // The texts hold characters that Tcl treats specially: unbalanced braces, command and variable
    // substitution, a line break and a backslash.
    const std::string texts[] = {"plain", "a b", "x}; exec touch PWNED; {", "[exec touch PWNED]", "$env(HOME)",
                                 "line1\nexec touch PWNED", "back\\slash", "{balanced}", "\"q\"", ""};
    std::string dir_template = (std::filesystem::temp_directory_path() / "vesk_tcl_quote_XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable string.
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    std::string dir = dir_template;
    std::string script = dir + "/t.tcl";
    {
        // The inner block closes the stream, so the script is fully written before tclsh starts.
        std::ofstream out(script);
        // Makes the script's directory current, so that a command that did run would leave PWNED
        // where the check below looks for it.
        out << "cd " << vesk_tcl_quote(dir) << "\n";
        // Lengths are printed and not the texts, because a text with a line break could not be
        // read back as one item. A substituted "$env(HOME)" would in general no longer count 10
        // characters.
        for (const std::string& t : texts) out << "puts [string length " << vesk_tcl_quote(t) << "]\n";
    }
    std::string cmd = "tclsh " + script + " > " + dir + "/out.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir + "/out.txt");
    for (const std::string& t : texts) {
        size_t len = 0;
        in >> len;
        EXPECT_EQ(len, t.size()) << t;
    }
    // access returns 0 when the file exists, so any other value means that no quoted text was run.
    EXPECT_NE(access((dir + "/PWNED").c_str(), F_OK), 0) << "quoted text ran a command";
    std::system(("rm -rf " + dir).c_str());
}

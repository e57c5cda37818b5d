// The host's project settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "tarn/tarn.h"

namespace fs = std::filesystem;

// One file with a line of each kind is opened as a project, then each setting is looked up where
// the reader should have put it: the facade, a global option, an assignment's argument or target,
// or a parameter.
TEST(ProjectSettings, ReadsEveryKindOfSettingIntoTheGlobalSection) {
    // The process id in the folder name keeps test runs going on at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("tv_proj_" + std::to_string(::getpid()));
    fs::create_directories(dir / "rtl");
    // Both sources have to be on disk before the project is opened, since opening fails on a
    // source that does not exist.
    std::ofstream(dir / "rtl/top.v") << "module top; endmodule\n";
    std::ofstream(dir / "rtl/pkg.vhd") << "package pkg is end package;\n";
    // Several lines are awkward on purpose. The family is in lower case, the register's target has
    // a colon inside its range, so "|top|q[3:0] : ON" must be split at the colon between blanks,
    // and the last line ends in a carriage return that must not become part of the value ON.
    std::ofstream(dir / MIRV_PROJECT_SETTINGS_FILE) << "# demo project\n"
                                                      "family = fenwyr\n"
                                                      "top = top\n"
                                                      "source = rtl/top.v\n"
                                                      "source = rtl/pkg.vhd : mylib\n"
                                                      "partition = core : |top|u_core\n"
                                                      "parameter = WIDTH : 8\n"
                                                      "assign = PRESERVE_REGISTER : |top|q[3:0] : ON\r\n";
    std::string err;
    ASSERT_TRUE(mirv_open_project(dir.string(), &err)) << err;
    MIRV_FRAMEWORK* fw = MIRV_FRAMEWORK::get_mirv_instance();
    EXPECT_EQ(fw->get_facade()->get_device_family(), DEV_FAMILY_FENWYR);
    // The file names no part, yet opening must leave the facade with a valid one for the family.
    EXPECT_NE(fw->get_facade()->get_device_part(), DEV_PART_INVALID);
    HDB_NAMESPACE* ns = fw->get_global_namespace();
    EXPECT_EQ(HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_ROOT)->get_value_str(), "top");
    auto sources = ns->get_all_generated_options(ACF_VARIABLE_TYPE_SOURCE_FILE);
    ASSERT_EQ(sources.size(), 2u);
    // Sources come back in file order, and a relative path is resolved against the project folder:
    // "rtl/top.v" becomes the folder's path followed by rtl/top.v.
    EXPECT_EQ(sources[0]->get_value_str(), (dir / "rtl/top.v").string());
    // The word after the colon is kept as the library argument of the assignment, apart from the
    // file name that is its value.
    EXPECT_EQ(sources[1]->get_assignment()->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY), "mylib");
    HDB_ASSIGNMENT* part = ns->get_global_section()->find_assignment(ACF_VARIABLE_TYPE_PARTITION);
    ASSERT_NE(part, nullptr);
    // For a partition the name is the value and the instance path is the target, although both
    // stand on the right of one "=".
    EXPECT_EQ(part->get_value_str(), "core");
    EXPECT_EQ(part->get_target_str(), "|top|u_core");
    EXPECT_EQ(ns->get_global_section()->find_parameter("WIDTH")->get_value_str(), "8");
    // The path is written just as in the settings line, range included, so that the option lookup
    // finds the assignment made for that target.
    HDB_INSTANCE_NAME* q = ns->create_instance_name_from_path("|top|q[3:0]");
    HDB_OPTION* keep = HDB_OPTION::get_option(q, ACF_VARIABLE_TYPE_PRESERVE_REGISTER);
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->get_bool_value());
    // Opening the project also points the root's database at tv_db inside the project folder.
    EXPECT_EQ(TARN_ROOT::get().get_lomb_service().get_root_dir(), (dir / "tv_db").string());
    fs::remove_all(dir);
}

TEST(ProjectSettings, BadFilesAreErrorsWithFileAndLine) {
    struct CASE {
        const char* text;
        const char* expect;
    };
    const CASE cases[] = {
        {"family = Fenwyr\nwhat\n", "torvane.settings:2: expected \"key = value\""},
        {"family = Nope\n", "torvane.settings:1: unknown device family \"Nope\""},
        {"colour = red\n", "torvane.settings:1: unknown setting \"colour\""},
        {"assign = NO_SUCH : |a : 1\n", "torvane.settings:1: unknown assignment \"NO_SUCH\""},
        {"partition = core\n", "torvane.settings:1: expected \"partition = NAME : |INSTANCE|PATH\""},
        {"top =\n", "torvane.settings:1: setting \"top\" has no value"},
    };
    for (const CASE& c : cases) {
        // A fresh namespace for each case, so the size check below sees only what this text added.
        std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
        std::string err;
        EXPECT_FALSE(mirv_read_project_settings(c.text, "torvane.settings", ".", ns.get(), &err)) << c.text;
        // Finding the text at position 0 makes this a prefix check; the message may go on after
        // the expected part.
        EXPECT_EQ(err.rfind(c.expect, 0), 0u) << err;
        EXPECT_EQ(ns->get_global_section()->size(), 0u) << "nothing of a bad file is applied";
    }
    std::string err;
    // With no folder at all, the error still names the full path of the settings file that was
    // looked for.
    EXPECT_FALSE(mirv_open_project("/nonexistent/project", &err));
    EXPECT_NE(err.find("/nonexistent/project/torvane.settings"), std::string::npos) << err;
}

// A source that does not exist stops the opening of the project, naming the
// file and where it was named: its settings line, or the command line.
TEST(ProjectSettings, SourcesThatDoNotExistAreErrorsWhereTheyAreNamed) {
    const fs::path dir = fs::temp_directory_path() / ("tv_missing_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "here.v") << "module here; endmodule\n";
    std::ofstream(dir / MIRV_PROJECT_SETTINGS_FILE) << "family = Fenwyr\nsource = here.v\nsource = gone.v\n";
    std::string err;
    EXPECT_FALSE(mirv_open_project(dir.string(), &err));
    EXPECT_EQ(err, (dir / MIRV_PROJECT_SETTINGS_FILE).string() + ":3: source file \"" + (dir / "gone.v").string() +
                       "\" does not exist; correct its name or remove it");

    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    // The last argument says where the source was named and takes the place of "file:line" at the
    // start of the error. The check passes while only here.v is listed, and fails once a missing
    // file joins it in the same namespace.
    mirv_add_source_file(ns.get(), "here.v", dir.string(), "command line");
    EXPECT_TRUE(mirv_check_source_files_exist(ns.get(), &err)) << err;
    mirv_add_source_file(ns.get(), "also_gone.v", dir.string(), "command line");
    EXPECT_FALSE(mirv_check_source_files_exist(ns.get(), &err));
    EXPECT_EQ(err.rfind("command line: source file \"" + (dir / "also_gone.v").string() + "\" does not exist", 0), 0u)
        << err;
    fs::remove_all(dir);
}

// A partition name names a folder of the design database: a name that could
// not be one is refused where it is written, naming the file, the line and
// what to change; plain names, dots between words included, pass.
TEST(ProjectSettings, PartitionNamesThatCannotBeFoldersAreRefusedAtTheirLine) {
    struct CASE {
        std::string name;
        const char* fault;  // nullptr: accepted
    };
    // The accepted names mark the edges of the rule: one dot between words passes (core.v2) where
    // two are refused (a..b), and a leading dot passes (.hidden) where a dot alone is refused. In
    // "a:b" the colon has no blanks around it, so it must reach the name check as part of the name
    // instead of ending it.
    const CASE cases[] = {
        {"a/b", "holds '/'"},  {"a\\b", "holds '\\'"},       {"a|b", "holds '|'"},
        {"a:b", "holds ':'"},  {"a*", "holds '*'"},            {"a?", "holds '?'"},
        {"a\"b", "holds '\"'"}, {"<a", "holds '<'"},            {"a>", "holds '>'"},
        {"..", "holds \"..\""}, {"a..b", "holds \"..\""},       {".", "is \".\""},
        {"a\tb", "holds a control character"},
        {"core", nullptr},     {"core.v2", nullptr},          {"u-1_x", nullptr},  {".hidden", nullptr},
    };
    // Both kinds of partition line must keep the same rule and give the same message.
    for (const char* key : {"partition", "temporary_partition"})
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(key) + " " + c.name);
            const std::string text = "family = Fenwyr\n" + std::string(key) + " = " + c.name + " : |u_s\n";
            std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
            std::string err;
            const bool ok = mirv_read_project_settings(text, "torvane.settings", ".", ns.get(), &err);
            if (!c.fault) {
                EXPECT_TRUE(ok) << err;
                continue;
            }
            EXPECT_FALSE(ok);
            // The semicolon closes the expected prefix, so the fault must be worded exactly. For
            // "a/b" it is: torvane.settings:2: partition name "a/b" holds '/';
            EXPECT_EQ(err.rfind("torvane.settings:2: partition name \"" + c.name + "\" " + c.fault + ";", 0), 0u)
                << err;
            EXPECT_NE(err.find("rename the partition"), std::string::npos) << err;
            EXPECT_EQ(ns->get_global_section()->size(), 0u) << "nothing of a bad file is applied";
        }
}

// A project whose settings cannot give synthesis a device family is refused
// with the file named and what to write in it; "." names the project after
// the folder it stands for.
TEST(ProjectSettings, OpeningNeedsAFamilyAndNamesTheProjectAfterItsFolder) {
    // The project folder is nested so that its own name is plainly "proj", the name expected
    // below, while the parent carries the process id.
    const fs::path dir = fs::temp_directory_path() / ("tv_open_" + std::to_string(::getpid())) / "proj";
    struct OPEN_CASE {
        const char* label;
        const char* settings;  // null: torvane.settings is a folder
        const char* expect;
    };
    // "Generic" is a family the reader knows, unlike "Nope" above, but it is refused on opening
    // because it has no device cells to offer synthesis.
    const OPEN_CASE cases[] = {
        {"empty", "", "torvane.settings: no \"family\" setting; add a line such as \"family = Fenwyr\""},
        {"no family", "top = top\n", "torvane.settings: no \"family\" setting"},
        {"folder", nullptr, "torvane.settings\" is not a regular file"},
        {"Generic", "family = Generic\n", "torvane.settings: family \"Generic\" has no device cells"},
    };
    for (const OPEN_CASE& c : cases) {
        // Each case starts from an empty folder: the settings path is a file in some cases and a
        // folder in another, and a file cannot be written where a folder still stands.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.settings)
            std::ofstream(dir / MIRV_PROJECT_SETTINGS_FILE) << c.settings;
        else
            fs::create_directories(dir / MIRV_PROJECT_SETTINGS_FILE);
        std::string err;
        EXPECT_FALSE(mirv_open_project(dir.string(), &err)) << c.label;
        // Searched anywhere in the message, since the project folder's path comes before the file
        // name.
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.label << ": " << err;
    }

    fs::remove_all(dir);
    // The rtl folder has to exist for the spelling "rtl/.." to lead back to the project.
    fs::create_directories(dir / "rtl");
    std::ofstream(dir / MIRV_PROJECT_SETTINGS_FILE) << "family = Fenwyr\n";
    // The last component of these paths is ".", ".." and empty, so none of them gives the name
    // directly; "proj" comes out only if the path is resolved to its folder first.
    for (const fs::path& spelling : {dir / ".", dir / "rtl" / "..", dir / ""}) {
        std::string err;
        ASSERT_TRUE(mirv_open_project(spelling.string(), &err)) << err;
        EXPECT_EQ(MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_db_name(), "proj") << spelling;
    }
    // The parent goes too, as it was made only to hold this project.
    fs::remove_all(dir.parent_path());
}

// A comment may follow a value: a '#' at the start of a line or after a
// blank begins one; a '#' inside a word is part of the value. The netlist
// file is taken from the project folder unless it is absolute.
TEST(ProjectSettings, CommentsAfterValuesAndTheNetlistFile) {
    struct CASE {
        const char* text;
        const char* top;      // the top entity read
        const char* netlist;  // the netlist file read
    };
    // The first case puts a blank before one '#' and a tab before the other, and both begin a
    // comment. In "a#b" no blank comes before the '#', so the whole word is the value. An empty
    // netlist means the text has no such setting.
    const CASE cases[] = {
        {"family = Fenwyr   # the device family\ntop = counter\t# its top\n", "counter", ""},
        {"family = Fenwyr\n  # an indented comment\ntop = a#b\n", "a#b", ""},
        {"family = Fenwyr\ntop = t\nnetlist = out/t.v   # the atoms\n", "t", "/proj/out/t.v"},
        {"family = Fenwyr\ntop = t\nnetlist = /abs/t.v\n", "t", "/abs/t.v"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
        std::string err, netlist;
        // The netlist path comes back through the last argument. The folder "/proj" only serves to
        // build paths here: out/t.v becomes /proj/out/t.v, while /abs/t.v stays as it is.
        ASSERT_TRUE(mirv_read_project_settings(c.text, "torvane.settings", "/proj", ns.get(), &err, &netlist)) << err;
        // An exact comparison, so blanks left between the value and its comment would fail it too.
        EXPECT_EQ(ns->get_global_section()->find_assignment(ACF_VARIABLE_TYPE_FAMILY)->get_value_str(), "Fenwyr");
        EXPECT_EQ(ns->get_global_section()->find_assignment(ACF_VARIABLE_TYPE_ROOT)->get_value_str(), c.top);
        EXPECT_EQ(netlist, c.netlist);
    }
}

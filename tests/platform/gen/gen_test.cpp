/*
 * Exercises the helpers from gen and the regular expression class they feed: text comparison,
 * wildcard translation, project paths, file search and profiling scopes. The path helpers keep
 * their settings between calls, so the path tests share a fixture that resets them and builds a
 * temporary directory tree. Within those tests the order of calls matters, because a default is
 * checked before the setter that replaces it. Profiling records also outlive the scopes that made
 * them, so that test clears the list first and reads it after its scopes have ended.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "gen/gen.h"
#include "rusk/rusk.h"

namespace fs = std::filesystem;

namespace {

TEST(GenStrings, CaseHelpers) {
    EXPECT_EQ(gen_stricmp("Fenwyr", "FENWYR"), 0);
    EXPECT_LT(gen_stricmp("abc", "ABD"), 0);
    // A null pointer compares equal to an empty string instead of being dereferenced.
    EXPECT_EQ(gen_stricmp(nullptr, ""), 0);
    // The first seven characters are the common prefix up to the underscore; with a count of 8,
    // the x and y are compared too and the result changes.
    EXPECT_EQ(gen_strnicmp("LUTRAM_x", "lutram_y", 7), 0);
    EXPECT_NE(gen_strnicmp("LUTRAM_x", "lutram_y", 8), 0);
    EXPECT_EQ(gen_strcmp("a", "a"), 0);
    EXPECT_NE(gen_strcmp("a", "A"), 0);
    EXPECT_EQ(gen_tolower("MiXeD_1"), "mixed_1");
    EXPECT_EQ(gen_toupper("MiXeD_1"), "MIXED_1");
    EXPECT_EQ(gen_tolower("\xC4Z"), "\xC4z");  // only ASCII letters change
    EXPECT_TRUE(gen_is_empty_string(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(gen_is_empty_string(""));
    EXPECT_FALSE(gen_is_empty_string(" "));
    EXPECT_EQ(gen_strlen(nullptr), 0u);
}

TEST(GenWildcards, PatternsBecomeAnchoredExpressions) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Besides matches, the rows cover what could go wrong in translation: "a.b*" must not match
    // "axbc", so the dot is literal, and so are the brackets in "r[0]*". "xtop|u1" and "ram_block"
    // fail because the whole name has to match, not a part of it.
    const Case cases[] = {
        {"*", "anything|at|all", true},   {"top|*", "top|u1|ram", true}, {"top|*", "xtop|u1", false},
        {"u?", "u1", true},               {"u?", "u12", false},          {"a.b*", "a.bc", true},
        {"a.b*", "axbc", false},          {"r[0]*", "r[0]_q", true},     {"*ram", "ram_block", false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(gen_has_wildcard_chars(c.pattern));
        RUSK_REGEXP re(gen_wildcard_to_reg_expr(c.pattern), true);
        ASSERT_TRUE(re.is_valid()) << re.error();
        EXPECT_EQ(re.match_exists(c.name), c.match) << c.pattern << " vs " << c.name;
    }
    EXPECT_FALSE(gen_has_wildcard_chars("top|u1"));
}

class GenPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        root = fs::temp_directory_path() / ("gen_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "lib");
        gen_reset_paths();
    }
    void TearDown() override {
        gen_reset_paths();
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(GenPaths, DirectoriesEndInASeparatorAndFollowTheProject) {
    // Has to come before the setter below: with no project set, the current directory is the
    // answer.
    EXPECT_EQ(gen_get_project_dir_path(), FIO_FILE_SYSTEM::get_current_directory());
    gen_set_project_dir_path(root.string());
    const std::string project = root.string() + "/";
    EXPECT_EQ(gen_get_project_dir_path(), project);
    EXPECT_EQ(gen_get_db_dir_path(), project + "tv_db/");
    EXPECT_EQ(gen_get_project_output_directory(), project);
    gen_set_project_output_directory(project + "out");
    EXPECT_EQ(gen_get_project_output_directory(), project + "out/");
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir(project + "src/a.v"), "src/a.v");
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("/elsewhere/a.v"), "/elsewhere/a.v");
    // Still below the project directory, although the output directory was moved to "out/" above.
    EXPECT_EQ(gen_get_sasic_handoff_directory().to_string(), project + "sasic_handoff/");
    gen_set_torvane_path("/opt/torvane");
    EXPECT_EQ(gen_get_torvane_path(), "/opt/torvane/");
    EXPECT_FALSE(gen_get_module_path().empty());
    EXPECT_EQ(gen_get_module_path().back(), '/');
    EXPECT_FALSE(gen_get_is_qt());
}

TEST_F(GenPaths, SourceFilesOfAUnitAndFileSearch) {
    std::ofstream(root / "Counter.v") << "module counter; endmodule\n";
    std::ofstream(root / "counter.txt") << "not HDL\n";
    std::ofstream(root / "lib" / "counter.vhd") << "entity counter is end;\n";
    std::ofstream(root / "lib" / "defs.vh") << "`define W 8\n";
    gen_set_project_dir_path(root.string());
    // Semicolons separate the library directories, and one that does not exist is passed over.
    gen_set_user_library_paths((root / "lib").string() + ";/nonexistent");

    std::vector<std::pair<GEN_LIBRARY_PATHS_ENUM, FIO_PATH>> files;
    gen_get_source_files("counter", files, "any family");
    // The unit name matches the file name without its extension, ignoring case, so "Counter.v"
    // counts while "counter.txt" does not. The lib directory lies inside the project, yet its file
    // is listed once, as a user library file.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].first, GEN_LIBRARY_PATHS_PROJECT);
    EXPECT_EQ(files[0].second.filename(), "Counter.v");
    EXPECT_EQ(files[1].first, GEN_LIBRARY_PATHS_USER);
    EXPECT_EQ(files[1].second.filename(), "counter.vhd");

    EXPECT_EQ(gen_find_file("defs.vh"), (root / "lib" / "defs.vh").string());
    EXPECT_EQ(gen_find_file("missing.vh"), "");

    // Starts with a marker text to show that a failed search leaves the caller's value as it was.
    std::string found = "#default#", include_dir;
    EXPECT_FALSE(gen_find_include_file("missing.vh", nullptr, nullptr, found, include_dir));
    EXPECT_EQ(found, "#default#");
    EXPECT_TRUE(gen_find_include_file("defs.vh", (root / "lib").c_str(), nullptr, found, include_dir));
    EXPECT_EQ(found, (root / "lib" / "defs.vh").string());
    EXPECT_EQ(include_dir, (root / "lib").string() + "/");
}

TEST(GenProfile, ScopesRecordNameLabelMaskAndNesting) {
    gen_profile_clear();
    {
        GEN_PROFILE_BINS outer;
        outer.open_with_tag("VESK", "vesk_sgate_empty", nullptr, 0x7FFFFFFF);
        {
            GEN_PROFILER inner("M2G", "DDM_SGATE::netlist_conversion", 2147483647u);
        }
        GEN_PROFILE_BINS early;
        early.open_with_tag("VESK", "pass", "Synthesize", 0x7FFFFEFF);
        early.close();
        early.close();  // closing twice is harmless
    }  // outer closes on the way out
    auto r = gen_profile_records();
    ASSERT_EQ(r.size(), 3u);
    // Records stand in the order the scopes were opened, not closed: the outer scope comes first
    // although it ends last.
    EXPECT_EQ(r[0].name, "vesk_sgate_empty");
    EXPECT_EQ(r[0].depth, 0);
    EXPECT_EQ(r[1].tag, "M2G");
    EXPECT_EQ(r[1].depth, 1);
    EXPECT_EQ(r[2].label, "Synthesize");
    EXPECT_EQ(r[2].mask, 0x7FFFFEFFu);
    for (const auto& rec : r) EXPECT_TRUE(rec.closed) << rec.name;

    GEN_PROFILE_BINS::set_process_log_suffix("synthesis_3");
    EXPECT_EQ(GEN_PROFILE_BINS::get_process_log_suffix(), "synthesis_3");
}

}  // namespace

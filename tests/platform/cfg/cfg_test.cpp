// The configuration file named by TORVANE_INI.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cfg/cfg.h"

namespace fs = std::filesystem;

namespace {

struct INI_CASE {
    const char* label;
    std::string file;      // TORVANE_INI
    const char* expected;  // in the error; null: loads
};

}  // namespace

// A file that cannot be a configuration file is refused with a reason naming
// it, and none of its content is read (a device would never end).
TEST(CfgEnvironmentFile, RefusesWhatIsNotAConfigurationFile) {
    const fs::path dir = fs::temp_directory_path() / ("cfg_ini_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "good.ini") << "# comment\nsome_switch = on\n";
    const INI_CASE cases[] = {
        {"good", (dir / "good.ini").string(), nullptr},
        {"missing", (dir / "none.ini").string(), "none.ini\" does not exist"},
        {"folder", (dir / "folder").string(), "folder\" is not a regular file"},
        {"device", "/dev/zero", "\"/dev/zero\" is not a regular file"},
    };
    for (const INI_CASE& c : cases) {
        cfg_reset();
        setenv("TORVANE_INI", c.file.c_str(), 1);
        std::string error;
        const bool ok = cfg_load_environment_file(&error);
        EXPECT_EQ(ok, c.expected == nullptr) << c.label << ": " << error;
        if (c.expected) {
            EXPECT_NE(error.find(std::string("TORVANE_INI: configuration file \"")), std::string::npos) << error;
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
        }
        EXPECT_EQ(static_cast<bool>(cfg_is_on("some_switch")), ok) << c.label;
    }
    unsetenv("TORVANE_INI");
    cfg_reset();
    fs::remove_all(dir);
}

// A query that loads the file before the program has looked at it (a
// library's start-up code) leaves the reason to the program: one that takes
// it prints nothing more, one that never does gets a warning when it exits.
TEST(CfgEnvironmentFile, AnEarlyQueryLeavesTheReasonToTheProgram) {
    const char* missing = "/nonexistent-dir/torvane.ini";
    EXPECT_EXIT(
        {
            cfg_reset();
            setenv("TORVANE_INI", missing, 1);
            (void)cfg_is_on("early_switch");
            std::string error;
            const bool ok = cfg_load_environment_file(&error);
            std::fprintf(stderr, "taken %d: %s\n", ok, error.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^taken 0: TORVANE_INI: configuration file \"/nonexistent-dir/torvane.ini\" does "
                                      "not exist[^\n]*\n$");
    EXPECT_EXIT(
        {
            cfg_reset();
            setenv("TORVANE_INI", missing, 1);
            (void)cfg_is_on("early_switch");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^Warning: TORVANE_INI: configuration file [^\n]* its settings were ignored\n$");
}

// A cached switch keeps the value it read through single changes, and reads
// again once the configuration is reset, loaded or its caches renewed.
TEST(CfgCachedSwitch, KeepsItsValueUntilTheConfigurationIsRenewed) {
    cfg_reset();
    static const CFG_CACHED_SWITCH kept("cached_switch_under_test", false);
    static const CFG_CACHED<bool> either([] { return cfg_is_on("cached_switch_under_test") || cfg_is_on("other"); });
    EXPECT_FALSE(kept);
    EXPECT_FALSE(either);
    cfg_set_on("cached_switch_under_test");
    EXPECT_FALSE(kept) << "a switch read once keeps its value through the run";
    EXPECT_FALSE(either);
    cfg_reset_cached_switches();
    EXPECT_TRUE(kept);
    EXPECT_TRUE(either);

    const fs::path ini = fs::temp_directory_path() / ("cfg_cached_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(ini) << "cached_switch_under_test = off\n";
    cfg_reset();
    cfg_set_on("cached_switch_under_test");
    EXPECT_TRUE(kept);
    cfg_unset("cached_switch_under_test");
    ASSERT_TRUE(cfg_load_file(ini.string()));
    EXPECT_FALSE(kept) << "a loaded file renews the caches";
    cfg_set_on("other");
    cfg_reset();
    EXPECT_FALSE(either) << "a reset forgets the values and renews the caches";
    fs::remove(ini);
}

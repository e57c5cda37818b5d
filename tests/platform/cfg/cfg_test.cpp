// The configuration file named by TORVANE_INI.
#include <gtest/gtest.h>

#include <unistd.h>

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

/*
 * Sets values by section and key, reads them back singly, as a list and as a dump, and checks that
 * a reset drops them. The store is global, so the test resets it at both ends. Setting a key again
 * appends: a single read gives the first value, the list gives all in order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tst/tst.h"

namespace {

TEST(Tst, ModeValuesAndDump) {
    tst_reset();
    // The environment can switch the mode on from outside, so the off state is checked only when
    // the variable is absent.
    if (!std::getenv("TORVANE_REGTEST")) {
        EXPECT_FALSE(tst_is_regtest_mode());
    }
    tst_set_regtest_mode(true);
    EXPECT_TRUE(tst_is_regtest_mode());

    std::string v;
    EXPECT_FALSE(tst_get_value("General Section", "CDB_SGATE_WYS_PARAMS", v));
    tst_set_value("General Section", "CDB_SGATE_WYS_PARAMS", "ON");
    tst_set_value("General Section", "CDB_SGATE_WYS_PARAMS", "ram0 PARAM width = 8");
    tst_set_value("General Section", "CDB_SGATE_WYS_PARAMS", "ram1 PARAM width = 4");
    tst_set_value("General Section", "SGN_NAME_FILTER", "");
    // The control value stays readable while results are appended after it.
    ASSERT_TRUE(tst_get_value("General Section", "CDB_SGATE_WYS_PARAMS", v));
    EXPECT_EQ(v, "ON");
    EXPECT_EQ(tst_get_values("General Section", "CDB_SGATE_WYS_PARAMS"),
              (std::vector<std::string>{"ON", "ram0 PARAM width = 8", "ram1 PARAM width = 4"}));
    // An empty value still counts as set: the call succeeds and replaces the \"ON\" left in v,
    // unlike the unknown section below, where it fails.
    EXPECT_TRUE(tst_get_value("General Section", "SGN_NAME_FILTER", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(tst_get_value("Other Section", "SGN_NAME_FILTER", v));

    const std::string expected =
        "[General Section] CDB_SGATE_WYS_PARAMS = ON\n"
        "[General Section] CDB_SGATE_WYS_PARAMS = ram0 PARAM width = 8\n"
        "[General Section] CDB_SGATE_WYS_PARAMS = ram1 PARAM width = 4\n"
        "[General Section] SGN_NAME_FILTER = \n";
    EXPECT_EQ(tst_dump_values(), expected);
    auto path = std::filesystem::temp_directory_path() / ("tst_dump_" + std::to_string(getpid()));
    ASSERT_TRUE(tst_dump_values(path.string()));
    std::stringstream read;
    read << std::ifstream(path).rdbuf();
    EXPECT_EQ(read.str(), expected);
    std::filesystem::remove(path);
    EXPECT_FALSE(tst_dump_values("/nonexistent/dir/out"));

    tst_set_rout_filename("/tmp/result.rout");
    EXPECT_EQ(tst_get_rout_filename(), "/tmp/result.rout");
    tst_reset();
    EXPECT_FALSE(tst_get_value("General Section", "CDB_SGATE_WYS_PARAMS", v));
}

}  // namespace

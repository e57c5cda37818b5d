// The periphery check of emptying: device cells of the periphery that are
// neither clock nor I/O cells refuse the partition, with at most 5 errors
// (100 with the switch for more) and the same result whatever the limit.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "passes/vesk_sgate_empty.h"

namespace {

// Checks how many illegal-periphery errors vesk_empty_check_periphery leaves in the default
// message report for netlists made of wysiwyg cells. A test fills a netlist, runs the check on it
// and counts the matching messages with errors(). Switches and report are shared by the whole
// process, so TearDown resets the configuration. The cell counter only grows within a test, which
// keeps the instance names distinct.
class PeripheryTest : public ::testing::Test {
protected:
    void TearDown() override { cfg_reset(); }
    void add(CDB_WYSIWYG_TYPE type, int count) {
        for (int i = 0; i < count; ++i) {
            HDB_INSTANCE_NAME* name = ns->get_root()->create_name("cell" + std::to_string(++cells));
            netlist.add_node(CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(nullptr, type, name));
        }
    }
    size_t errors() const { return msg_get_default_report()->find("EVESK_ILLEGAL_PERIPHERY_IN_EMPTY_PARTITION").size(); }

    QUIET_MESSAGES quiet;
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_NETLIST netlist;
    int cells = 0;
};

TEST_F(PeripheryTest, ErrorLimits) {
    struct CASE {
        int lanes;
        bool more;
        size_t errors;
    };
    for (const CASE& c : {CASE{7, false, 5}, CASE{7, true, 7}, CASE{150, true, 100}, CASE{3, false, 3}}) {
        SCOPED_TRACE(std::to_string(c.lanes) + (c.more ? " with more" : ""));
        // The switch and the errors outlive a row, so both are reset here; otherwise the second
        // row would also count the first row's 5 errors.
        PeripheryTest::TearDown();
        msg_get_default_report()->clear();
        // The fixture's own netlist would keep the lanes of earlier rows, so each row fills a new
        // one.
        CDB_SGATE_NETLIST fresh;
        for (int i = 0; i < c.lanes; ++i)
            fresh.add_node(CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(
                nullptr, CDB_WYSIWYG_SERIAL_LANE, ns->get_root()->create_name("lane" + std::to_string(++cells))));
        if (c.more) cfg_set_on("vesk_increase_output_limit_for_illegal_periphery");
        EXPECT_FALSE(vesk_empty_check_periphery(&fresh));
        EXPECT_EQ(errors(), c.errors);
    }
}

TEST_F(PeripheryTest, ClockAndIoCellsAreNoIllegalPeriphery) {
    add(CDB_WYSIWYG_PLL, 2);
    add(CDB_WYSIWYG_IO_IBUF_52, 1);
    add(CDB_WYSIWYG_IO_OBUF_29, 1);
    add(CDB_WYSIWYG_FENWYR_FF, 1);
    EXPECT_TRUE(vesk_empty_check_periphery(&netlist));
    EXPECT_EQ(errors(), 0u);
    // Five cells come before this one (2 + 1 + 1 + 1), so the counter names it cell6, the name the
    // message must contain.
    add(CDB_WYSIWYG_SERIAL_LANE, 1);
    EXPECT_FALSE(vesk_empty_check_periphery(&netlist));
    ASSERT_EQ(errors(), 1u);
    EXPECT_NE(msg_get_default_report()->find("EVESK_ILLEGAL_PERIPHERY_IN_EMPTY_PARTITION")[0].text.find(
                  "Partition containing instance \"|cell6\""),
              std::string::npos);
    // Forced emptying does not look.
    cfg_set_on("vesk_force_empty_partition");
    // The serial lane is still in the netlist, so only the switch can turn the result to true.
    EXPECT_TRUE(vesk_empty_check_periphery(&netlist));
}

}  // namespace

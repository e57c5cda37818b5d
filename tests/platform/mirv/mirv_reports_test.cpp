// The synthesis split message panel: the messages posted since it was made,
// filled whenever the compilation's report is written.
#include <gtest/gtest.h>

#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "rdb/rdb.h"

namespace {

void post_info(const char* text) {
    MSG_I message;
    message.fill("%1!s!/ITEST_SPLIT_PANEL", std::string(text));
    message.post();
}

std::vector<std::string> panel_messages(const RDB_TABLE_OBJECT* panel) {
    std::vector<std::string> out;
    for (size_t i = 0; i < panel->get_number_of_rows(); ++i) out.push_back(panel->get_row(i)[2]->get_text());
    return out;
}

TEST(MirvSplitMessagePanel, HoldsTheMessagesPostedSinceItWasMade) {
    msg_set_output([](const std::string&) {});
    post_info("before the panel");
    mirv_create_syn_split_msg_rpt(RDB_LOG_SYN);
    auto* panel = static_cast<RDB_TABLE_OBJECT*>(mirv_get_synthesis_folder()->find_object(RDB_LOG_SYN));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->columns(), (std::vector<std::string>{"Type", "ID", "Message"}));
    post_info("first");
    mirv_create_syn_split_msg_rpt(RDB_LOG_SYN);  // the panel and its start stay
    post_info("second");
    ASSERT_TRUE(mirv_write_compilation_report());
    EXPECT_EQ(panel_messages(panel), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(panel->get_row(0)[0]->get_text(), "Info");
    ASSERT_TRUE(mirv_write_compilation_report());  // filled anew, not appended
    EXPECT_EQ(panel->get_number_of_rows(), 2u);

    // A report started anew has no panel until one is made again.
    RDB_REPORT::reset();
    post_info("third");
    ASSERT_TRUE(mirv_write_compilation_report());
    EXPECT_EQ(mirv_get_synthesis_folder()->find_object(RDB_LOG_SYN), nullptr);
    msg_set_output(nullptr);
}

TEST(MirvTables, TableByNameIsMadeWithItsColumnsOnce) {
    RDB_FOLDER_OBJECT* folder = mirv_get_synthesis_folder();
    RDB_TABLE_OBJECT* made = mirv_get_table_object(folder, "T", {"A", "B"});
    ASSERT_NE(made, nullptr);
    made->add_row({"1", "2"});
    EXPECT_EQ(mirv_get_table_object(folder, "T", {"X"}), made);
    EXPECT_EQ(made->columns(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(made->get_number_of_rows(), 1u);
}

}  // namespace

// Partition-library checks: a partition name that cannot name a folder of
// the design database fails the check with an error that says which
// partition and why, so a failed uniquify never ends with no error counted.
#include <gtest/gtest.h>

#include "quiet_messages.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"

TEST(TarnChecks, BadPartitionNameIsAnErrorNamingThePartitionAndTheFault) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b", "holds '/'"}, {"a..b", "holds \"..\""}, {".", "is \".\""}, {"", "is empty"}, {"core", nullptr},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        QUIET_MESSAGES quiet;
        TARN_DESIGN design("d");
        TARN_PARTITION* top = design.create_partition(nullptr, "Top");
        TARN_PARTITION* p = design.create_partition(top, "p");
        LOMB_VLNV identity = p->get_vlnv();
        identity.name = name;
        p->set_vlnv(identity);
        EXPECT_EQ(TARN_DATABASE_UTILS::valid_partition_name(*p, false), fault == nullptr);
        const std::vector<MSG_RECORD> said = msg_get_default_report()->records();
        if (!fault) {
            EXPECT_TRUE(said.empty());
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(said[0].name, "ETARN_PARTITION_NAME");
        EXPECT_NE(said[0].text.find("Partition name \"" + std::string(name) + "\""), std::string::npos) << said[0].text;
        EXPECT_NE(said[0].text.find(fault), std::string::npos) << said[0].text;
        EXPECT_EQ(msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR), 1);
    }
}

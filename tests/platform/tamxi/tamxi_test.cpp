// IP generator interface stand-in: which design files a generator handles,
// the errors that name an IP that cannot be generated, and the command
// record's memory-initialisation path.
#include <filesystem>

#include <gtest/gtest.h>

#include "msg/msg.h"
#include "quiet_messages.h"
#include "tamxi/tamxi.h"

namespace {

class TamxiTest : public ::testing::Test {
protected:
    void TearDown() override {
        tamxi_clear_generators();
        tamxi_set_command_info(nullptr);
    }
    QUIET_MESSAGES quiet;
};

TEST_F(TamxiTest, RelevanceFollowsRegisteredSuffixesWithoutCase) {
    EXPECT_FALSE(tamxi_relevant("/p/ram.ipv"));
    tamxi_register_generator(".IPV", "ram_gen", nullptr);
    EXPECT_TRUE(tamxi_relevant("/p/RAM.ipv"));
    EXPECT_FALSE(tamxi_relevant("/p/ram.v"));
    EXPECT_FALSE(tamxi_relevant(""));
}

// Nothing generated: null, one error naming the IP, and the current record
// reports a generator error.
TEST_F(TamxiTest, WhatCannotBeGeneratedIsNamed) {
    struct CASE {
        bool registered;
        const char* id;
    } cases[] = {{false, "ETAMXI_NO_GENERATOR"}, {true, "ETAMXI_GENERATOR_NOT_AVAILABLE"}};
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.id);
        tamxi_clear_generators();
        msg_get_default_report()->clear();
        if (k.registered) tamxi_register_generator(".ipv", "ram_gen", nullptr);
        auto info = std::make_shared<TAMXI_COMMAND_INFO>();
        tamxi_set_command_info(info);
        TAMXI_INFO what;
        what.entity_name = "ram2port";
        EXPECT_EQ(tamxi_process("/p/ram.ipv", what), nullptr);
        EXPECT_TRUE(info->generator_error());
        auto posted = msg_get_default_report()->find(k.id);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_NE(posted[0].text.find("\"ram2port\""), std::string::npos) << posted[0].text;
    }
}

TEST_F(TamxiTest, MemoryInitFileBecomesAbsoluteBesideTheDesignFile) {
    TAMXI_COMMAND_INFO info;
    info.update_memory_init_file_to_absolute_path("/p/src/top.v", nullptr);
    EXPECT_EQ(info.get_memory_init_file(), "");
    info.set_memory_init_file("../mif/ram.mif");
    info.update_memory_init_file_to_absolute_path(nullptr, "/p/src/top.v");
    EXPECT_EQ(info.get_memory_init_file(), "/p/mif/ram.mif");
    info.update_memory_init_file_to_absolute_path("/q/top.v", nullptr);
    EXPECT_EQ(info.get_memory_init_file(), "/p/mif/ram.mif");
}

}  // namespace

// Entities the HDL front end did not analyze exist when they are device
// primitives, when a design file on the library paths holds them, or when
// their instance is a stored partition, checked in that order; with the
// checker in the front end such an instance is no undefined entity.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "msg/msg.h"
#include "sutil/sutil_wysiwyg.h"
#include "tarn/tarn.h"
#include "elab/vesk_entity_existence_checker.h"
#include "internal_error_of.h"
#include "vesk_elab_fixture.h"

namespace {

using SYNTH::VESK::VESK_ENTITY_EXISTENCE_CHECKER;

class ExistenceCheckerTest : public VESK_ELAB_FIXTURE {
protected:
    void SetUp() override {
        open_project_writing("family = Fenwyr\ntop = top\n", "top.v",
                             "module top (input a, output y);\n    ext u_e (.a(a), .y(y));\nendmodule\n");
        if (IsSkipped() || HasFatalFailure()) return;
        std::ofstream(std::filesystem::path(project->dir()) / "ext.v")
            << "module ext (input a, output y);\n    assign y = ~a;\nendmodule\n";
        MSG_D::set_level("VESK", static_cast<MSG_D_LEVEL>(2));
        msg_debug_capture(&lines);
    }
    void TearDown() override {
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        cfg_reset();
        VESK_ELAB_FIXTURE::TearDown();
    }
    bool heard(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

TEST_F(ExistenceCheckerTest, PrimitivesFilesAndStoredPartitions) {
    if (IsSkipped() || HasFatalFailure()) return;
    VESK_WYSIWYG_MAPPER* mapper = stage->get_impl()->get_wysiwyg_mapper();
    ASSERT_NE(mapper, nullptr);
    const VESK_ENTITY_EXISTENCE_CHECKER::LOMB_FILE_PARTITIONS stored = {{"u_s", "stored_part"}};
    VESK_ENTITY_EXISTENCE_CHECKER checker(mapper, nullptr, &stored);
    ASSERT_TRUE(sutil_check_is_wysiwyg("LGCELL"));
    EXPECT_TRUE(checker.entity_exists("LGCELL", "u_x", true));
    EXPECT_TRUE(checker.entity_exists("ext", "u_x", true));
    EXPECT_TRUE(heard("Entity ext has an auto-discovered file "));
    EXPECT_TRUE(checker.entity_exists("anything", "u_s", false));
    EXPECT_TRUE(heard("Entity anything instance u_s is a lomb file partition stored_part"));
    EXPECT_FALSE(checker.entity_exists("anything", "u_x", false));

    VESK_ENTITY_EXISTENCE_CHECKER no_map(mapper, nullptr, nullptr);
    EXPECT_TRUE(no_map.entity_exists("ext", "u_x", true));  // decided before the map is needed
    EXPECT_NE(internal_error_of([&] { no_map.entity_exists("anything", "u_x", true); })
                  .find("m_lomb_file_partition_assignments"),
              std::string::npos);
    VESK_ENTITY_EXISTENCE_CHECKER no_mapper(nullptr, nullptr, &stored);
    EXPECT_NE(internal_error_of([&] { no_mapper.is_primitive("LGCELL", true); }).find("m_wysiwyg_mapper"),
              std::string::npos);
}

// An instance of an entity found on the library paths is an undefined
// entity only when the front end has no checker.
TEST_F(ExistenceCheckerTest, TheFrontEndAsksTheChecker) {
    if (IsSkipped() || HasFatalFailure()) return;
    cfg_set_on("vrfx2_flatten_wysiwyg_wrapper");
    stage->elaborate(*stage->get_current_design()->get_top_partition());
    EXPECT_TRUE(heard("Entity ext has an auto-discovered file "));
    for (const MSG_RECORD& r : msg_get_default_report()->records())
        EXPECT_EQ(r.text.find("instantiates undefined entity \"ext\""), std::string::npos) << r.text;
}

// A top entity that the parser read as a netlist is not a wrapper to
// flatten: even with the switch on the front end has no checker.
TEST_F(ExistenceCheckerTest, AnEntityReadAsANetlistGetsNoChecker) {
    if (IsSkipped() || HasFatalFailure()) return;
    cfg_set_on("vrfx2_flatten_wysiwyg_wrapper");
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    stage->register_auto_discovered_modules((std::filesystem::path(project->dir()) / "top.v").string(), "",
                                            top->get_instance_name()->get_namespace());
    stage->elaborate(*top);
    EXPECT_FALSE(heard("auto-discovered"));
    bool undefined = false;
    for (const MSG_RECORD& r : msg_get_default_report()->records())
        undefined = undefined || r.text.find("undefined entity \"ext\"") != std::string::npos;
    EXPECT_TRUE(undefined);
}

TEST_F(ExistenceCheckerTest, WithoutTheCheckerTheEntityIsUndefined) {
    if (IsSkipped() || HasFatalFailure()) return;
    stage->elaborate(*stage->get_current_design()->get_top_partition());
    EXPECT_FALSE(heard("auto-discovered"));
    bool undefined = false;
    for (const MSG_RECORD& r : msg_get_default_report()->records())
        undefined = undefined || r.text.find("undefined entity \"ext\"") != std::string::npos;
    EXPECT_TRUE(undefined);
}

}  // namespace

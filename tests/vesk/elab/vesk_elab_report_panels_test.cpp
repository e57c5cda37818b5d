// The "Source Assignments" and "Ignored Source Level Assignments" panels of
// an elaborated entity, written from hand-made elaboration information:
// titles, headers, the "-" placeholder, location cells and the relative-path
// switch, the debug-trait filter, the Tcl tables' first flag, the not-text
// notice, and the quiet skips. Switches read once per process are set at the
// start of the test that needs them (each test runs in its own process).
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "tarn/tarn.h"
#include "elab/vesk_elab_support.h"

namespace fs = std::filesystem;

namespace {

using ROWS = std::vector<std::vector<std::string>>;

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RDB_REPORT::reset();
        top_root = ns.get_root();
        child_root = ns.create_instance_name(top_root, "u_c");
        top = std::make_unique<TARN_PARTITION>(nullptr, 1, "Top", nullptr);
        top->set_root_iname(top_root);
        child = std::make_unique<TARN_PARTITION>(nullptr, 2, "c_part", top.get());
        child->set_root_iname(child_root);
        project = fs::temp_directory_path() / ("panels_" + std::to_string(::getpid()));
        fs::create_directories(project / "rtl");
        gen_set_project_dir_path(project.string());
    }
    void TearDown() override {
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        gen_reset_paths();
        RDB_REPORT::reset();
        std::error_code ec;
        fs::remove_all(project, ec);
    }

    static RDB_FOLDER_OBJECT* source_folder() {
        return rdb_get_folder_by_name(mirv_get_current_synthesis_sub_folder(), RDB_SYNTH_SOURCE_ASSIGNMENTS, false);
    }
    static RDB_TABLE_OBJECT* table(const std::string& title) {
        RDB_FOLDER_OBJECT* f = source_folder();
        return f ? rdb_get_table_by_name(f, title) : nullptr;
    }
    static ROWS rows(const RDB_TABLE_OBJECT* t) {
        ROWS out;
        for (size_t i = 0; i < t->get_number_of_rows(); ++i) {
            std::vector<std::string> cells;
            for (const auto& c : t->get_row(i)) cells.push_back(c->get_text());
            out.push_back(cells);
        }
        return out;
    }
    MSG_TEXT_LOCATION_SCHEMA at(const std::string& leaf, int line) const {
        return MSG_TEXT_LOCATION_SCHEMA((project / "rtl" / leaf).string(), line);
    }

    HDB_NAMESPACE ns;
    HDB_INSTANCE_NAME* top_root = nullptr;
    HDB_INSTANCE_NAME* child_root = nullptr;
    std::unique_ptr<TARN_PARTITION> top, child;
    fs::path project;
};

// Exported rows first in list order (debug-trait variables left out), then
// front-end-only rows with "-" under "From"; missing texts and locations are
// "-"; a variable without user name shows its type name; locations below the
// project directory are made relative.
TEST_F(PanelTest, SourceAssignmentsOfTheTopEntity) {
    BASEX_ELAB_INFO_CORE info;
    MSG_TEXT_LOCATION_SCHEMA q_loc = at("top.v", 12);
    info.register_assignment(std::nullopt, std::nullopt, "q", ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "ON", &q_loc);
    info.register_assignment(std::nullopt, "a", "b", 9999, std::nullopt, nullptr);
    info.register_assignment(std::nullopt, std::nullopt, "r", 443, "ON", &q_loc);  // DERIVED_REGISTER: debug trait
    MSG_TEXT_LOCATION_SCHEMA mem_loc = at("top.v", 20);
    info.register_vrfx_only_assignment("ramstyle", "logic", &mem_loc, "mem");
    info.register_vrfx_only_assignment("multstyle", std::nullopt, nullptr, std::nullopt);

    SYNTH::VESK::create_source_assignment_report(top.get(), nullptr, top_root, &info, true);

    RDB_TABLE_OBJECT* t = table("Source Assignments for Top-Level Entity");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->is_tcl_table());
    EXPECT_TRUE(t->get_first_flag());
    EXPECT_EQ(t->columns(), (std::vector<std::string>{"Assignment", "Value", "From", "To", "Source Location"}));
    EXPECT_EQ(rows(t), (ROWS{{"PRESERVE_REGISTER", "ON", "-", "q", "rtl/top.v:12"},
                             {"ACF_VARIABLE_9999", "-", "a", "b", "-"},
                             {"ramstyle", "logic", "-", "mem", "rtl/top.v:20"},
                             {"multstyle", "-", "-", "-", "-"}}));
    // The location cell keeps the place for a viewer.
    auto* cell = dynamic_cast<const RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(t->get_row(0)[4].get());
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->get_location_schema(), nullptr);
    EXPECT_EQ(cell->get_location_schema()->get_source(), q_loc.get_source());
    EXPECT_TRUE(source_folder()->is_ascii_writable());
}

// With the debug switch on, debug-trait variables are listed too.
TEST_F(PanelTest, DebugTraitAssignmentsOnlyWithTheirSwitch) {
    cfg_set_on("vesk_source_assignment_report_print_debug_assignments");
    BASEX_ELAB_INFO_CORE info;
    info.register_assignment(std::nullopt, std::nullopt, "r", 443, "ON", nullptr);
    SYNTH::VESK::create_source_assignment_report(child.get(), nullptr, child_root, &info, true);
    cfg_unset("vesk_source_assignment_report_print_debug_assignments");
    RDB_TABLE_OBJECT* t = table("Source Assignments for |u_c");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rows(t), (ROWS{{"DERIVED_REGISTER", "ON", "-", "r", "-"}}));
}

// Reason texts of the codes, including the ones without a text of their own;
// a child partition's title names its root path.
TEST_F(PanelTest, IgnoredAssignmentsOfAChildWithTheirReasons) {
    BASEX_ELAB_INFO_CORE info;
    MSG_TEXT_LOCATION_SCHEMA w_loc = at("sub.v", 3);
    struct CASE {
        unsigned code;
        const char* reason;
    } cases[] = {{14, "Preserve attribute not on a DFF"},
                 {10, "Invalid ramstyle or target"},
                 {0, "None"},
                 {1, "Unknown"},
                 {15, "Unknown"},
                 {4000000000u, "Unknown"}};
    for (const CASE& c : cases)
        info.register_invalid_assignment("preserve", "1", &w_loc, static_cast<BASEX_INVALID_ASSIGNMENT_REASON>(c.code),
                                         "w");
    info.register_invalid_assignment("ramstyle", std::nullopt, nullptr, BASEX_INVALID_REASON_RAMSTYLE, std::nullopt);

    SYNTH::VESK::create_ignored_assignment_report(child.get(), nullptr, child_root, &info, false);

    RDB_TABLE_OBJECT* t = table("Ignored Source Level Assignments for |u_c");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->is_tcl_table());
    EXPECT_TRUE(t->get_first_flag());
    EXPECT_EQ(t->columns(), (std::vector<std::string>{"Assignment", "Value", "To", "Reason", "Source Location"}));
    ROWS expected;
    for (const CASE& c : cases) expected.push_back({"preserve", "1", "w", c.reason, "rtl/sub.v:3"});
    expected.push_back({"ramstyle", "-", "-", "Invalid ramstyle or target", "-"});
    EXPECT_EQ(rows(t), expected);
    // Kept out of the text report, which says how to bring it back.
    RDB_FOLDER_OBJECT* folder = source_folder();
    EXPECT_FALSE(folder->is_ascii_writable());
    EXPECT_EQ(folder->get_not_ascii_notice(),
              "Panels in this folder are turned off to save disk space, but can still be viewed in GUI. \n"
              "To view them here, please add \"set_global_assignment -name "
              "REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN ON\" in ZEK and rerun synthesis.");
    std::ostringstream text;
    rdb_write_text(*RDB_REPORT::get_report()->get_main_folder(), text);
    EXPECT_NE(text.str().find("REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN"), std::string::npos);
    EXPECT_EQ(text.str().find("Preserve attribute not on a DFF"), std::string::npos);
}

// The relative-path switch is read at every cell: off keeps the absolute
// name. A location without a line is shown by its source alone.
TEST_F(PanelTest, LocationCellsFollowTheRelativePathSwitch) {
    BASEX_ELAB_INFO_CORE info;
    MSG_TEXT_LOCATION_SCHEMA loc = at("top.v", 7);
    MSG_LOCATION_SCHEMA named("u_c|core");
    info.register_vrfx_only_assignment("ramstyle", "logic", &loc, "mem");
    info.register_vrfx_only_assignment("ramstyle", "auto", &named, "mem2");
    cfg_set_off("assignment_regtest_use_relative_path");
    SYNTH::VESK::create_source_assignment_report(top.get(), nullptr, top_root, &info, true);
    cfg_unset("assignment_regtest_use_relative_path");
    RDB_TABLE_OBJECT* t = table("Source Assignments for Top-Level Entity");
    ASSERT_NE(t, nullptr);
    ROWS r = rows(t);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][4], loc.get_source() + ":7");
    EXPECT_EQ(r[1][4], "u_c|core");
}

// Quiet skips: no list, empty lists, an encrypted instance. Each leaves the
// report as it was and says why on the debug channel when verbose.
TEST_F(PanelTest, NothingToReportOrEncryptedWritesNoPanel) {
    cfg_set_on("vesk_source_assignment_report_verbose");
    cfg_set_on("vesk_invalid_assignment_report_verbose");
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);

    BASEX_ELAB_INFO_CORE empty;
    SYNTH::VESK::create_source_assignment_report(top.get(), nullptr, top_root, &empty, true);
    SYNTH::VESK::create_ignored_assignment_report(top.get(), nullptr, top_root, nullptr, true);
    BASEX_ELAB_INFO_CORE info;
    info.register_vrfx_only_assignment("ramstyle", "logic", nullptr, "mem");
    info.register_invalid_assignment("preserve", "1", nullptr, BASEX_INVALID_REASON_PRESERVE_NOT_ON_DFF, "w");
    child_root->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP);
    SYNTH::VESK::create_source_assignment_report(child.get(), nullptr, child_root, &info, true);
    SYNTH::VESK::create_ignored_assignment_report(child.get(), nullptr, child_root, &info, true);
    cfg_unset("vesk_source_assignment_report_verbose");
    cfg_unset("vesk_invalid_assignment_report_verbose");

    EXPECT_EQ(source_folder(), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Visiting source assignments in occurrence root |. There are 0. Filename ",
                         "Can't report - no assignments",
                         "Reporting invalid source assignments in occurrence root |. There are 0. Filename ",
                         "Can't report - no assignments",
                         "Visiting source assignments in occurrence root |u_c. There are 1. Filename ",
                         "Can't report - encrypted file",
                         "Reporting invalid source assignments in occurrence root |u_c. There are 1. Filename ",
                         "Can't report - encrypted file",
                     }));
}

// With invalid-assignment tracking off the ignored panel is never written,
// silently, while the source panel still is.
TEST_F(PanelTest, TrackingOffWritesNoIgnoredPanel) {
    cfg_set_off("vesk_track_invalid_params");
    cfg_set_on("vesk_invalid_assignment_report_verbose");
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);
    BASEX_ELAB_INFO_CORE info;
    info.register_invalid_assignment("preserve", "1", nullptr, BASEX_INVALID_REASON_PRESERVE_NOT_ON_DFF, "w");
    info.register_vrfx_only_assignment("ramstyle", "logic", nullptr, "mem");
    SYNTH::VESK::create_ignored_assignment_report(top.get(), nullptr, top_root, &info, true);
    SYNTH::VESK::create_source_assignment_report(top.get(), nullptr, top_root, &info, true);
    cfg_unset("vesk_track_invalid_params");
    cfg_unset("vesk_invalid_assignment_report_verbose");
    EXPECT_EQ(table("Ignored Source Level Assignments for Top-Level Entity"), nullptr);
    EXPECT_NE(table("Source Assignments for Top-Level Entity"), nullptr);
    EXPECT_TRUE(lines.empty());
}

// "Undefined Entities": a design-model record gives one row per instance of
// its module (a module without instances none), a gate-level record one row
// with its instance text; locations are always project-relative; an empty
// vector writes no table.
TEST_F(PanelTest, UndefinedEntitiesRowsPerDesignModelInstance) {
    std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>> records;
    SYNTH::VESK::create_undefined_entities_report(records);
    EXPECT_EQ(rdb_get_table_by_name(mirv_get_current_synthesis_sub_folder(), "Undefined Entities"), nullptr);

    std::unique_ptr<DDM_DB> db(DDM_DB::create("work"));
    DDM_MODULE* top_module = DDM_MODULE::allocate(db.get(), "top");
    DDM_MODULE* ghost = DDM_MODULE::allocate(db.get(), "ghost");
    DDM_MODULE* unused = DDM_MODULE::allocate(db.get(), "unused");
    const std::string file = (project / "rtl" / "top.v").string();
    for (int i = 0; i < 3; ++i)
        DDM_INSTANCE::allocate(top_module, ghost, "u_g" + std::to_string(i))->set_src_location(file, 10 + i);
    auto record = [&](std::string instance, std::string entity, DDM_MODULE* module) {
        auto r = std::make_unique<VESK_UNDEFINED_ENTITY_INFO>();
        r->instance = std::move(instance);
        r->entity_name = std::move(entity);
        r->module = module;
        return r;
    };
    records.push_back(record("not used for modules", "ghost", ghost));
    records.push_back(record("ignored", "unused", unused));
    records.push_back(record("|u_x", "phantom", nullptr));
    records.back()->file = file;
    records.back()->line = 30;
    records.push_back(record("|u_y", "phantom", nullptr));
    cfg_set_off("assignment_regtest_use_relative_path");  // not consulted by this panel
    SYNTH::VESK::create_undefined_entities_report(records);
    cfg_unset("assignment_regtest_use_relative_path");

    RDB_TABLE_OBJECT* t = rdb_get_table_by_name(mirv_get_current_synthesis_sub_folder(), "Undefined Entities");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->get_first_flag());
    EXPECT_EQ(t->columns(), (std::vector<std::string>{"Instance", "Entity Name", "Instance Location"}));
    EXPECT_EQ(rows(t), (ROWS{{"u_g0", "ghost", "rtl/top.v:10"},
                             {"u_g1", "ghost", "rtl/top.v:11"},
                             {"u_g2", "ghost", "rtl/top.v:12"},
                             {"|u_x", "phantom", "rtl/top.v:30"},
                             {"|u_y", "phantom", "-"}}));
}

// The front end's lists keep their order when taken over, and copies own
// their locations.
TEST(ElabInfoCore, ListsAreTakenOverInOrderAndCopiesOwnTheirLocations) {
    BASEX_ELAB_INFO_CORE stage_info, front_end;
    EXPECT_EQ(stage_info.export_assignment(), nullptr);
    EXPECT_EQ(stage_info.get_invalid_asgn_list(), nullptr);
    stage_info.register_assignment(std::nullopt, std::nullopt, "a", 466, "ON", nullptr);
    auto loc = std::make_unique<MSG_TEXT_LOCATION_SCHEMA>("x.v", 4);
    front_end.register_assignment(std::nullopt, std::nullopt, "b", 416, "1", loc.get());
    front_end.register_invalid_assignment("ramstyle", "x", loc.get(), BASEX_INVALID_REASON_RAMSTYLE, "m");
    loc.reset();
    BASEX_ELAB_INFO_CORE copy = front_end;
    stage_info.take_source_assignments(std::move(front_end));
    EXPECT_EQ(front_end.export_assignment(), nullptr);
    ASSERT_NE(stage_info.export_assignment(), nullptr);
    std::vector<std::string> targets;
    for (const auto& a : *stage_info.export_assignment()) targets.push_back(*a.to);
    EXPECT_EQ(targets, (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(copy.get_invalid_asgn_list(), nullptr);
    const MSG_LOCATION_SCHEMA* copied = copy.get_invalid_asgn_list()->front().location.get();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, stage_info.get_invalid_asgn_list()->front().location.get());
    EXPECT_EQ(copied->cast_to_text()->get_line(), 4);
}

}  // namespace

// The legacy compiler scope: one at a time, the name manager, the compiler
// database entries, the LUT width decided once per process.
#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_name_mgr.h"
#include "msg/msg.h"
#include "nmgr/nmgr.h"
#include "sutil/sutil_compiler_state.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "vesk_rtl_stage_fixture.h"

namespace {

// The tests share an open project, an exe interface and captured debug lines. The exe interface,
// the capture and the message levels are set through free or static functions, so they outlive a
// test unless TearDown resets them.
class LegacyScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        project.open();
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        ns = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
        // The LUT width decision is visible to these tests mainly through debug lines, so they are
        // collected here and searched by has_line().
        msg_debug_capture(&lines);
        msg_set_initialized(true);
        MSG_D::set_level("VESK", 2);
    }
    void TearDown() override {
        // The capture was given a pointer to lines, a member of this fixture, so it is detached
        // before the fixture is destroyed. The same holds for exe below.
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        cfg_reset();
    }
    bool has_line(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    VESK_TEST_PROJECT project;
    VESK_TEST_EXE exe;
    HDB_NAMESPACE* ns = nullptr;
    std::vector<std::string> lines;
};

TEST_F(LegacyScopeTest, ASecondScopeIsRefused) {
    VESK_LEGACY_COMPILER_INTERFACE scope(ns, false);
    try {
        VESK_LEGACY_COMPILER_INTERFACE second(ns, false);
        FAIL() << "a second scope was opened";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition,
                  "Trying to create VESK_LEGACY_COMPILER_INTERFACE but one exists already. This doesn't work");
    }
    // The refused constructor must leave the first scope registered: no destructor runs for
    // second, as its constructor threw.
    EXPECT_TRUE(VESK_LEGACY_COMPILER_INTERFACE::instance_exists());
}

TEST_F(LegacyScopeTest, ScopeSetsUpAndTakesDownTheCompilerState) {
    // The scope takes the name manager down again only if it initialised it, so this half of the
    // test has to start without one.
    ASSERT_FALSE(HDB_NAME_MGR::is_initialized());
    {
        VESK_LEGACY_COMPILER_INTERFACE scope(ns, false);
        ASSERT_TRUE(HDB_NAME_MGR::is_initialized());  // this scope initialised it
        EXPECT_TRUE(hdb_get_current_name_mgr()->is_asgn_cache_enabled());
        CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_instance()->get_db_entries(ns);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->get_chip_db_entry(), &exe.chip);
        // An entry pushed through the scope appears in the hierarchy entry of the database, so
        // both give access to one list. Only its size is read, so a null pointer will do.
        scope.get_sgate_hierarchy_list().push_back(nullptr);
        EXPECT_EQ(entries->get_hierarchy_db_entry()->get_sgate_hierarchy_list().size(), 1u);
        EXPECT_NE(scope.get_report(), nullptr);
        EXPECT_FALSE(sutil_name_function_status_is_default());
        EXPECT_EQ(SUTIL_FIB_MANAGER::get_instance()->get_facade(), exe.get_compiler_facade());
    }
    EXPECT_FALSE(HDB_NAME_MGR::is_initialized());
    EXPECT_EQ(CDB_CMP_ENTRY::get_instance()->get_db_entries(ns), nullptr);
    exe.chip.set_atom_netlist(nullptr);  // the chip entry outlives the scope

    // A name manager that was there before stays after the scope.
    HDB_NAMESPACE other;
    HDB_NAME_MGR::init(&other);
    {
        VESK_LEGACY_COMPILER_INTERFACE scope(ns, false);
        // The existing manager is kept but switched to the namespace of the scope. The checks
        // after the block show that it is switched back to other.
        EXPECT_EQ(hdb_get_current_name_mgr()->get_current_cap_inst(), ns);
    }
    ASSERT_TRUE(HDB_NAME_MGR::is_initialized());
    EXPECT_EQ(hdb_get_current_name_mgr()->get_current_cap_inst(), &other);
    // The test initialised this manager itself, so it also ends it, while the namespace other
    // still exists.
    HDB_NAME_MGR::uninit();
}

TEST_F(LegacyScopeTest, LutWidthIsDecidedAtTheFirstOpening) {
    cfg_set_value("smt_lut_max_inputs", "4");
    { VESK_LEGACY_COMPILER_INTERFACE scope(ns, false); }
    // The text names 6 as the starting width, so no earlier opening in the process may have
    // lowered it.
    EXPECT_TRUE(has_line("WARNING - the LUT size has been changed from 6 to 4"));
    EXPECT_TRUE(has_line("CDB_LUTMASK::max_num_inputs = 4"));
    EXPECT_TRUE(has_line("CDB_SGATE_LUT::m_num_inputs = 4"));
    EXPECT_EQ(vesk_lutmask_max_num_inputs(), 4);

    // The warning of the first opening would otherwise still be found. The second opening asks for
    // 5, yet the width stays at 4 and no warning is given.
    lines.clear();
    cfg_set_value("smt_lut_max_inputs", "5");
    { VESK_LEGACY_COMPILER_INTERFACE scope(ns, false); }
    EXPECT_FALSE(has_line("WARNING"));
    EXPECT_TRUE(has_line("CDB_LUTMASK::max_num_inputs = 4"));
    EXPECT_EQ(vesk_sgate_lut_num_inputs(), 4);
}

TEST_F(LegacyScopeTest, WithoutTheTraitAndTheSwitchTheWidthsStay) {
    VESK_TEST_PROJECT kestrin("family = Kestrin\n");
    kestrin.open();
    // SetUp read the namespace before this project was opened, so it is fetched again.
    ns = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    cfg_set_off("vesk_force_alc_support");
    cfg_set_value("smt_lut_max_inputs", "4");
    { VESK_LEGACY_COMPILER_INTERFACE scope(ns, true); }
    EXPECT_FALSE(has_line("WARNING"));
    EXPECT_TRUE(has_line("CDB_LUTMASK::max_num_inputs = 6"));
}

TEST_F(LegacyScopeTest, NullNamespaceAndMissingInterfaceAreInternalErrors) {
    // The exe interface is still set here, so the null namespace alone causes this error.
    EXPECT_THROW(VESK_LEGACY_COMPILER_INTERFACE(nullptr, false), MSG_INTERNAL_ERROR_EXCEPTION);
    SYNTH::VESK::vesk_set_exe_interface(nullptr);
    try {
        VESK_LEGACY_COMPILER_INTERFACE scope(ns, false);
        FAIL();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // The condition text tells this error from the one for a null namespace.
        EXPECT_EQ(e.condition, "exe_interface != nullptr");
    }
}

}  // namespace

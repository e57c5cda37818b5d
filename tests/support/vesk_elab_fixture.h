// A project whose Verilog the stage has analysed, for the tests that
// elaborate real designs through the stage; TearDown puts back every
// process-wide setting the run touched.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "gen/gen.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "tamxi/tamxi.h"
#include "test_requirements.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

class VESK_ELAB_FIXTURE : public ::testing::Test {
protected:
    // Opens a project with `settings`, lets `place` put the sources into its
    // folder and analyses `file`. Skips without yosys; callers check
    // IsSkipped() / HasFatalFailure() before going on.
    void open_project(const std::string& settings, const std::string& file,
                      const std::function<void(const std::filesystem::path&)>& place) {
        TORVANE_REQUIRE_TOOLS("yosys");
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        project = std::make_unique<VESK_TEST_PROJECT>(settings);
        place(std::filesystem::path(project->dir()));
        project->open();
        gen_set_project_dir_path(project->dir());
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        ASSERT_TRUE(stage->analyze_files({file}, std::string()));
    }
    // The same with `file` copied from `data_dir`.
    void open_project_copying(const std::string& settings, const std::filesystem::path& data_dir,
                              const std::string& file) {
        open_project(settings, file,
                     [&](const std::filesystem::path& dir) { std::filesystem::copy_file(data_dir / file, dir / file); });
    }
    // The same with `file` holding `text`.
    void open_project_writing(const std::string& settings, const std::string& file, const std::string& text) {
        open_project(settings, file, [&](const std::filesystem::path& dir) { std::ofstream(dir / file) << text; });
    }

    void TearDown() override {
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        gen_reset_paths();
        tamxi_clear_generators();
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
    VESK_RTL_STAGE* stage = nullptr;
};

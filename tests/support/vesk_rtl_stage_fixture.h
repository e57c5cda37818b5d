// A project on disk, a host interface that records its calls, and a
// recording agent and plug-in, for the stage tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mirv/mirv.h"
#include "nmgr/nmgr.h"
#include "tarn/tarn.h"
#include "vesk_exe_interface.h"
#include "vesk_rtl_stage.h"

class VESK_TEST_EXE : public VESK_EXE_INTERFACE {
public:
    CMP_FACADE* get_compiler_facade() override { return MIRV_FRAMEWORK::get_mirv_instance()->get_facade(); }
    CMP_FACADE* get_fallback_compiler_facade() override { return get_compiler_facade(); }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return &chip; }
    CDB_CHIP_DB_ENTRY* initialize_chip() override { return chip_ok ? &chip : nullptr; }
    void stage_teardown_begin() override { calls.push_back("stage_teardown_begin"); }
    void chip_model_ready(bool flag) override { calls.push_back(flag ? "chip_model_ready(1)" : "chip_model_ready(0)"); }
    void stage_teardown_end() override { calls.push_back("stage_teardown_end"); }
    VESK_REPORT_MANAGER* get_report_manager() override { return nullptr; }
    void reserved_slot_9() override {}
    void reserved_slot_10() override {}

    CDB_CHIP_DB_ENTRY chip;
    bool chip_ok = true;
    std::vector<std::string> calls;
};

// Writes torvane.settings with the given lines into a fresh folder and
// opens it as the project; the folder goes with the object.
class VESK_TEST_PROJECT {
public:
    explicit VESK_TEST_PROJECT(const std::string& settings = "family = Fenwyr\ntop = top\n") {
        static int counter = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("vesk_stage_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "torvane.settings") << settings;
    }
    ~VESK_TEST_PROJECT() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    void open() {
        std::string error;
        ASSERT_TRUE(mirv_open_project(m_dir.string(), &error)) << error;
    }
    std::string dir() const { return m_dir.string(); }

private:
    std::filesystem::path m_dir;
};

// Records the hooks it hears as "<name>:<hook>[:<partition>]"; its bool
// hooks answer `answer`, except hook 5 for the partition named `refuse`.
class VESK_RECORDING_AGENT : public VESK_RTL_STAGE::AGENT {
public:
    VESK_RECORDING_AGENT(VESK_RTL_STAGE* stage, std::string name, std::vector<std::string>* log, bool answer = true)
        : AGENT(stage), m_name(std::move(name)), m_log(log), m_answer(answer) {}

    std::string refuse;

    void before_elaborate_partition(TARN_PARTITION& p) override { note("before_elaborate_partition", &p); }
    bool after_elaborate_partition(TARN_PARTITION& p) override {
        note("after_elaborate_partition", &p);
        return p.get_name() == refuse ? false : m_answer;
    }
    bool before_uniquify(const std::set<std::string>&) override { return note("before_uniquify"), m_answer; }
    bool after_uniquify() override { return note("after_uniquify"), m_answer; }
    bool after_uniquify_partition(TARN_PARTITION& p) override { return note("after_uniquify_partition", &p), m_answer; }
    void before_synthesis(TARN_PARTITION& p) override { note("before_synthesis", &p); }
    void partition_state_changed(TARN_PARTITION& p, VESK_RTL_STAGE::PARTITION_STATE from,
                                 VESK_RTL_STAGE::PARTITION_STATE to) override {
        note("state " + std::to_string(static_cast<int>(from)) + "->" + std::to_string(static_cast<int>(to)), &p);
    }

private:
    void note(const std::string& hook, TARN_PARTITION* p = nullptr) {
        m_log->push_back(m_name + ":" + hook + (p ? ":" + p->get_name() : ""));
    }
    std::string m_name;
    std::vector<std::string>* m_log;
    bool m_answer;
};

class VESK_RECORDING_PLUGIN : public VESK_RTL_PLUGIN {
public:
    VESK_RECORDING_PLUGIN(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void after_create(VESK_RTL_STAGE* stage) override;
    void before_destroy(VESK_RTL_STAGE* stage) override;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// A project on disk, a host interface that records its calls, and an
// agent and a plug-in that record what they hear, for the stage tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "hdb/hdb.h"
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

// Records every hook it hears, in order, as "<name>:<hook>[:<detail>]" (no
// "<name>:" when the name is empty); the detail is the partition's name, the
// entity's "library.name", the file's name without its folder, or the
// pre-compiled paths of hook 8 joined by ",". Hook 22 is recorded as
// "<name>:state <old>-><new>:<partition>". The bool hooks 5, 8, 10 and 11
// answer `answer`, hook 5 false for the partition named `refuse`; hook 1
// answers false as an agent does by default. The log is shared when one is
// given (to see the order across agents), else the agent's own `log`.
class VESK_RECORDING_AGENT : public VESK_RTL_STAGE::AGENT {
public:
    using STATE = VESK_RTL_STAGE::PARTITION_STATE;

    explicit VESK_RECORDING_AGENT(VESK_RTL_STAGE* stage, std::string name = "",
                                  std::vector<std::string>* shared_log = nullptr, bool answer = true)
        : AGENT(stage), m_name(std::move(name)), m_log(shared_log ? shared_log : &log), m_answer(answer) {}

    std::vector<std::string> log;
    std::string refuse;
    // Run when hook 5 or hook 22 is heard, after it is recorded: to look at
    // the stage at that moment or to act on it.
    std::function<void(TARN_PARTITION&)> on_after_elaborate_partition;
    std::function<void(TARN_PARTITION&, STATE, STATE)> on_partition_state_changed;

    // The entries of this agent's log for the given hooks, in order, as
    // "<hook>[:<detail>]".
    std::vector<std::string> heard(std::initializer_list<std::string_view> hooks) const {
        const std::string prefix = m_name.empty() ? "" : m_name + ":";
        std::vector<std::string> out;
        for (const std::string& line : *m_log) {
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            std::string entry = line.substr(prefix.size());
            std::string_view hook = std::string_view(entry).substr(0, entry.find(':'));
            if (std::find(hooks.begin(), hooks.end(), hook) != hooks.end()) out.push_back(entry);
        }
        return out;
    }

    bool notify_in_uniquify() override { return note("notify_in_uniquify"), AGENT::notify_in_uniquify(); }
    void before_elaboration() override { note("before_elaboration"); }
    void before_elaborate_partition(TARN_PARTITION& p) override { note("before_elaborate_partition", p.get_name()); }
    void after_elaboration() override { note("after_elaboration"); }
    bool after_elaborate_partition(TARN_PARTITION& p) override {
        note("after_elaborate_partition", p.get_name());
        if (on_after_elaborate_partition) on_after_elaborate_partition(p);
        return p.get_name() == refuse ? false : m_answer;
    }
    void before_link(TARN_PARTITION& p, std::string&) override { note("before_link", p.get_name()); }
    void after_link(TARN_PARTITION& p, const std::string&, std::string&) override { note("after_link", p.get_name()); }
    bool before_uniquify(const std::set<std::string>& precompiled) override {
        std::string paths;
        for (const auto& path : precompiled) paths += (paths.empty() ? "" : ",") + path;
        return note("before_uniquify", paths), m_answer;
    }
    void before_uniquify_partition(TARN_PARTITION& p) override { note("before_uniquify_partition", p.get_name()); }
    bool after_uniquify() override { return note("after_uniquify"), m_answer; }
    bool after_uniquify_partition(TARN_PARTITION& p) override {
        return note("after_uniquify_partition", p.get_name()), m_answer;
    }
    void after_insert_flat_entity(HDB_ENTITY* e) override { note("after_insert_flat_entity", entity(e)); }
    void before_destroy_flat_entity(HDB_ENTITY* e) override { note("before_destroy_flat_entity", entity(e)); }
    void hook_14() override { note("hook_14"); }
    void hook_15() override { note("hook_15"); }
    void after_analyze_file(HDB_SOURCE_FILE* f) override {
        note("after_analyze_file", std::filesystem::path(f->get_filename()).filename().string());
    }
    void after_create_partition(TARN_PARTITION& p) override { note("after_create_partition", p.get_name()); }
    void before_dissolve_partition(TARN_PARTITION& p) override { note("before_dissolve_partition", p.get_name()); }
    void before_synthesis(TARN_PARTITION& p) override { note("before_synthesis", p.get_name()); }
    void after_synthesis(TARN_PARTITION& p) override { note("after_synthesis", p.get_name()); }
    void on_save_design() override { note("on_save_design"); }
    void partition_state_changed(TARN_PARTITION& p, STATE from, STATE to) override {
        note("state " + std::to_string(static_cast<int>(from)) + "->" + std::to_string(static_cast<int>(to)),
             p.get_name());
        if (on_partition_state_changed) on_partition_state_changed(p, from, to);
    }

private:
    static std::string entity(HDB_ENTITY* e) { return e->get_library() + "." + e->get_name(); }
    void note(const std::string& hook, const std::string& detail = "") {
        std::string entry = detail.empty() ? hook : hook + ":" + detail;
        m_log->push_back(m_name.empty() ? entry : m_name + ":" + entry);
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

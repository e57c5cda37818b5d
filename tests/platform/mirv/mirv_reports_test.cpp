// The synthesis split message panel: the messages posted since it was made,
// filled whenever the compilation's report is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fio/fio_group.h"

#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "rdb/rdb_store.h"
#include "tarn/tarn.h"

namespace fs = std::filesystem;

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

// A project of its own in a scratch folder, open while the object lives.
struct SCRATCH_PROJECT {
    fs::path dir;
    explicit SCRATCH_PROJECT(const char* name) {
        dir = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / MIRV_PROJECT_SETTINGS_FILE) << "family = Fenwyr\ntop = top\n";
    }
    ~SCRATCH_PROJECT() {
        RDB_REPORT::reset();
        TARN_ROOT::get().reset();
        fs::remove_all(dir);
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(dir / rel);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The report's files are written when the run ends (or when asked), all
// forms together and with the stored report; never bundle by bundle, never
// again when nothing changed, and never by a session that reported nothing.
TEST(MirvReportFiles, WrittenTogetherAtTheEndOfTheRun) {
    msg_set_output([](const std::string&) {});
    SCRATCH_PROJECT project("tv_report_files");
    RDB_REPORT::reset();
    std::string error;
    ASSERT_TRUE(mirv_open_project(project.dir.string(), &error)) << error;

    mirv_vesk_print_analysis_and_elaboration_report(true);
    EXPECT_FALSE(fs::exists(project.dir / "synthesis.rpt")) << "written by a bundle";
    mirv_finish_compilation_report();
    EXPECT_NE(project.read("synthesis.rpt").find("Analysis & Elaboration Summary"), std::string::npos);
    EXPECT_NE(project.read("tv_db/synthesis_report.json").find("Analysis & Elaboration Summary"), std::string::npos);
    EXPECT_FALSE(fs::exists(project.dir / "synthesis.xml"));

    ASSERT_TRUE(mirv_write_compilation_report(&error, MIRV_REPORT_XML)) << error;
    EXPECT_NE(project.read("synthesis.xml").find("Analysis &amp; Elaboration Summary"), std::string::npos);

    // A later bundle reaches every form on disk, the XML one included.
    mirv_vesk_print_quick_elaboration_report(false);
    mirv_finish_compilation_report();
    for (const char* file : {"synthesis.rpt", "synthesis.xml", "tv_db/synthesis_report.json"})
        EXPECT_NE(project.read(file).find("Quick Elaboration Summary"), std::string::npos) << file;

    // Nothing new: nothing written.
    fs::remove(project.dir / "synthesis.rpt");
    mirv_finish_compilation_report();
    EXPECT_FALSE(fs::exists(project.dir / "synthesis.rpt"));

    // A session that reported nothing leaves the last run's files alone.
    ASSERT_TRUE(mirv_write_compilation_report(&error)) << error;
    const std::string last = project.read("synthesis.rpt");
    RDB_REPORT::reset();
    mirv_finish_compilation_report();
    EXPECT_EQ(project.read("synthesis.rpt"), last);
    EXPECT_FALSE(fs::exists(project.dir / "tv_db/synthesis_report.pending"));
    msg_set_output(nullptr);
}

// The report step asking for every form: each of the five files holds its
// form of the report in memory. A folder in one form's place fails the step
// naming it, and leaves every file as the last write left it, with nothing
// staged or pending beside them; once the folder goes, the next write is whole.
TEST(MirvReportFiles, EveryFormLandsOrNoneChanges) {
    msg_set_output([](const std::string&) {});
    SCRATCH_PROJECT project("tv_report_forms");
    RDB_REPORT::reset();
    std::string error;
    ASSERT_TRUE(mirv_open_project(project.dir.string(), &error)) << error;
    const unsigned every_form = MIRV_REPORT_HTML | MIRV_REPORT_CSV | MIRV_REPORT_XML;
    const std::vector<std::string> files = {"synthesis.rpt", "synthesis.html", "synthesis.csv", "synthesis.xml",
                                            "tv_db/synthesis_report.json"};
    auto rendered = [](const std::string& file) {
        const RDB_FOLDER_OBJECT& report = *RDB_REPORT::get_report()->get_main_folder();
        std::ostringstream out;
        if (file.ends_with(".rpt")) rdb_write_text(report, out);
        else if (file.ends_with(".html")) rdb_write_html(report, out);
        else if (file.ends_with(".csv")) rdb_write_csv_report(report, out);
        else if (file.ends_with(".xml")) rdb_write_xml(report, out);
        else rdb_write_stored_report(report, out);
        return out.str();
    };
    auto leftovers = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(project.dir)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".new") != std::string::npos || name.find(".tmp") != std::string::npos ||
                name.ends_with(".pending"))
                found.push_back(name);
        }
        return found;
    };

    mirv_vesk_print_analysis_and_elaboration_report(true);
    ASSERT_TRUE(mirv_write_compilation_report(&error, every_form)) << error;
    for (const std::string& file : files) EXPECT_EQ(project.read(file), rendered(file)) << file;
    EXPECT_TRUE(leftovers().empty());

    std::map<std::string, std::string> before;
    for (const std::string& file : files) before[file] = project.read(file);
    mirv_vesk_print_quick_elaboration_report(false);
    for (const std::string& blocked : files) {
        SCOPED_TRACE("folder at " + blocked);
        fs::remove(project.dir / blocked);
        fs::create_directories(project.dir / blocked);
        EXPECT_FALSE(mirv_write_compilation_report(&error, every_form));
        EXPECT_NE(error.find(blocked), std::string::npos) << error;
        for (const std::string& file : files) {
            if (file != blocked) {
                EXPECT_EQ(project.read(file), before[file]) << file;
            }
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        fs::remove(project.dir / blocked);
        std::ofstream(project.dir / blocked) << before[blocked];
    }
    ASSERT_TRUE(mirv_write_compilation_report(&error, every_form)) << error;
    for (const std::string& file : files) {
        EXPECT_EQ(project.read(file), rendered(file)) << file;
        EXPECT_NE(project.read(file).find("Quick Elaboration"), std::string::npos) << file;
    }
    msg_set_output(nullptr);
}

// A run killed while it replaced the report files: the next open of the
// project finishes the replacement, so every form is of one run.
TEST(MirvReportFiles, OpeningTheProjectFinishesAKilledReplacement) {
    SCRATCH_PROJECT project("tv_report_pending");
    const std::string rpt = (project.dir / "synthesis.rpt").string();
    const std::string xml = (project.dir / "synthesis.xml").string();
    std::ofstream(rpt) << "old text";
    std::ofstream(xml) << "old xml";
    fs::create_directories(project.dir / "tv_db");
    std::ofstream(fio_group_staging_path(rpt)) << "new text";
    std::ofstream(fio_group_staging_path(xml)) << "new xml";
    std::ofstream(project.dir / "tv_db/synthesis_report.pending") << rpt << "\n" << xml << "\n";
    std::string error;
    ASSERT_TRUE(mirv_open_project(project.dir.string(), &error)) << error;
    EXPECT_EQ(project.read("synthesis.rpt"), "new text");
    EXPECT_EQ(project.read("synthesis.xml"), "new xml");
    EXPECT_FALSE(fs::exists(project.dir / "tv_db/synthesis_report.pending"));
}

// One run at a time per project: while another holds the project's lock,
// opening it fails naming that run's process; the same process opens its
// own project again.
TEST(MirvProjectLock, SecondRunOnAProjectIsRefusedNamingTheFirst) {
    SCRATCH_PROJECT mine("tv_lock_mine");
    SCRATCH_PROJECT other("tv_lock_other");
    std::string error;
    ASSERT_TRUE(mirv_open_project(mine.dir.string(), &error)) << error;
    ASSERT_TRUE(mirv_open_project(mine.dir.string(), &error)) << error;

    FIO_FILE_LOCK held_elsewhere;
    fs::create_directories(other.dir / "tv_db");
    ASSERT_EQ(held_elsewhere.acquire((other.dir / "tv_db" / MIRV_PROJECT_LOCK_FILE).string(), nullptr, nullptr),
              FIO_FILE_LOCK::LOCKED);
    EXPECT_FALSE(mirv_open_project(other.dir.string(), &error));
    EXPECT_NE(error.find("Another run (process " + std::to_string(::getpid()) + ") is using the project"),
              std::string::npos)
        << error;
    EXPECT_EQ(TARN_ROOT::get().get_project_dir(), mine.dir.string()) << "the open project stays open";
    held_elsewhere.release();
    EXPECT_TRUE(mirv_open_project(other.dir.string(), &error)) << error;
}

}  // namespace


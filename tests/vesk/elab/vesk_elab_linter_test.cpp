// Elaboration modes of the stage, the linter report read back from a real
// SQLite message database, and the empty IP instance output.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "elab/vesk_elab_support.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace fs = std::filesystem;

namespace {

// One row of the messages table; nullopt is SQL NULL.
struct DB_ROW {
    // The line is text here although its column is INTEGER; SQLite's column affinity turns "12"
    // into a number on insert. All four fields are optional so that a test can put NULL in any
    // column.
    std::optional<std::string> id, text, file, line;
};

// Sets up a project and a stage for each test and resets the process-wide state afterwards: the
// exe interface, paths, configuration, report database, message database and design root. Without
// that, one test's reports and settings would reach the next.
class LinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        RDB_REPORT::reset();
        project.open();
        gen_set_project_dir_path(project.dir() + "/");
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, true);
        ASSERT_NE(stage, nullptr);
        // Drops messages posted while the project and stage were being set up, so tests can
        // compare exact counts.
        msg_get_default_report()->clear();
    }
    void TearDown() override {
        // Deletes the current stage through its global accessor; the fixture's own pointer is only
        // a borrowed view of it.
        delete vesk_current_rtl_stage();
        // The interface object is a member of this fixture and dies with it, so the global pointer
        // must not outlive the test.
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        msg_close_message_db();
        gen_reset_paths();
        cfg_reset();
        RDB_REPORT::reset();
        TARN_ROOT::get().reset();
    }

    std::string db_file() const { return mirv_get_message_db_file(); }

    // Writes the rows into the message database (creating the file and, when
    // asked, the messages table) beside what the run has written.
    void write_db(const std::vector<DB_ROW>& rows, bool with_table = true) {
        // Closes the run's own connection first, so that the rows are written through a separate
        // one without two connections open on the file.
        msg_close_message_db();
        // sqlite3_open can create the file but not its folder.
        fs::create_directories(fs::path(db_file()).parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_file().c_str(), &db), SQLITE_OK);
        // The run may already have created the table, so the case without it has to remove it. For
        // the same reason the other branch creates the table only if it does not exist.
        if (!with_table) sqlite3_exec(db, "DROP TABLE IF EXISTS messages;", nullptr, nullptr, nullptr);
        if (with_table) {
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS messages (message_id TEXT, text TEXT, file TEXT, "
                                       "line INTEGER);",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_stmt* ins = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO messages (message_id, text, file, line) VALUES (?1, ?2, ?3, ?4);", -1, &ins, nullptr),
                      SQLITE_OK);
            for (const DB_ROW& r : rows) {
                // A statement that has been stepped must be reset before new values can be bound;
                // before the first row this does nothing.
                sqlite3_reset(ins);
                // SQLite counts bound parameters from 1, matching ?1 to ?4 in the statement.
                int i = 1;
                for (const auto& v : {r.id, r.text, r.file, r.line}) {
                    // A missing value is bound as NULL explicitly, because a reset keeps the old
                    // bindings and the previous row's text would otherwise stay. Texts are bound
                    // as transient so that SQLite copies them: v refers to a copy in the braced
                    // list, which is gone by the time the statement is stepped.
                    if (v)
                        sqlite3_bind_text(ins, i, v->c_str(), -1, SQLITE_TRANSIENT);
                    else
                        sqlite3_bind_null(ins, i);
                    ++i;
                }
                ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
            }
            sqlite3_finalize(ins);
        } else {
            // Creating some other table makes the file a real database that merely lacks the
            // messages table.
            sqlite3_exec(db, "CREATE TABLE other (x TEXT);", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }

    // Runs the report and gives what it wrote to standard output.
    std::string run_linter() {
        // The report writes its progress to standard output, and tests compare that text to see
        // how far it got: nothing, opened, or queried.
        testing::internal::CaptureStdout();
        stage->create_db_linter();
        return testing::internal::GetCapturedStdout();
    }

    // The lookup is not to create the folder, since a test takes a null result as the sign that no
    // report was written.
    static RDB_FOLDER_OBJECT* linter_folder() {
        return rdb_get_folder_by_name(mirv_get_synthesis_folder(), "Linter Report", false);
    }
    // The table's rows as texts.
    static std::vector<std::vector<std::string>> table_rows() {
        std::vector<std::vector<std::string>> out;
        RDB_TABLE_OBJECT* t = rdb_get_table_by_name(linter_folder(), "TS Linter Report");
        // A missing table gives an empty list instead of a failure, so tests can check for its
        // absence. Where there is a table, the header counts as row 0 and the first message is row
        // 1.
        if (!t) return out;
        for (size_t i = 0; i < t->get_number_of_rows(); ++i) {
            std::vector<std::string> cells;
            for (const auto& c : t->get_row(i)) cells.push_back(c->get_text());
            out.push_back(cells);
        }
        return out;
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
};

const std::vector<std::string> kHeader = {"message_id", "text", "file", "line", "advisory"};
// The blank at the end belongs to the advice text; cells are compared exactly, so trimming it
// would break the match.
const std::string kConstantSize = "Specify constant size, e.g. 1'b1 ";

TEST_F(LinterTest, QuickElaborationCanOnlyBeSwitchedOnAndLintFollowsTheLastCall) {
    std::vector<std::string> lines;
    // The capture writes into a local vector, so it must be switched off again before this
    // function ends.
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    EXPECT_FALSE(stage->get_quick_elab_flag());
    // Even false switches quick elaboration on. The argument only chooses the tile IP mode: the
    // first call leaves that off, the second turns it on, and the third does not turn it back.
    // Each call logs one line, naming the mode it asked for.
    stage->set_quick_elab_flag(false);
    EXPECT_TRUE(stage->get_quick_elab_flag());
    EXPECT_FALSE(impl->quick_elab_tile_ip());
    stage->set_quick_elab_flag(true);
    stage->set_quick_elab_flag(false);
    EXPECT_TRUE(stage->get_quick_elab_flag());
    EXPECT_TRUE(impl->quick_elab_tile_ip());
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    EXPECT_EQ(lines, (std::vector<std::string>{"Quick-Elab=ON", "Quick-Elab-for-tile-ip=ON", "Quick-Elab=ON"}));

    EXPECT_FALSE(stage->get_lint_flag());
    // Unlike the quick elaboration flag, this one takes the argument as it is, so it can be
    // switched off again.
    stage->set_linter_mode(true);
    EXPECT_TRUE(stage->get_lint_flag());
    stage->set_linter_mode(false);
    EXPECT_FALSE(stage->get_lint_flag());
}

TEST_F(LinterTest, LintOffTouchesNoFileAndNoReport) {
    // The id is one that yields a row when lint is on, so the silence below can only come from the
    // flag.
    write_db({{"23709", "t", "f.v", "1"}});
    EXPECT_EQ(run_linter(), "");
    EXPECT_EQ(linter_folder(), nullptr);
    EXPECT_TRUE(msg_get_default_report()->records().empty());
}

TEST_F(LinterTest, OnlyKnownIdsBecomeRowsAndOutsideValuesAreTakenSafely) {
    // Seven rows, of which two may reach the report. 12345 is a number without advice; "NULL" and
    // the real NULL are no numbers; "23709x" must not pass as 23709 by reading only its leading
    // digits; 99999999999 does not fit 32 bits. The last row has a known id and NULL elsewhere,
    // which must become empty cells.
    write_db({
        {"23709", "Constant \"x\" has no size", "top.v", "12"},
        {"12345", "not for the report", "top.v", "3"},
        {"NULL", "null id text", "top.v", "4"},
        {std::nullopt, "null id", "top.v", "5"},
        {"23709x", "not a number", "top.v", "6"},
        {"99999999999", "out of range", "top.v", "7"},
        {"22119", std::nullopt, std::nullopt, std::nullopt},
    });
    stage->set_linter_mode(true);
    EXPECT_EQ(run_linter(), "crell opened successfully\nsql db operation is successful\n");
    auto rows = table_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], kHeader);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"23709", "Constant \"x\" has no size", "top.v", "12", kConstantSize}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"22119", "", "", "",
                                                 "Torvane meridian Follows Single-file compilation unit. If you want to "
                                                 "use MFCU, use 'set_global_assignment -name VERILOG_CU_MODE MFCU'"}));
    EXPECT_TRUE(msg_get_default_report()->find("EVESK_LINTER_REPORT").empty());
}

TEST_F(LinterTest, EachReportAddsAHeaderAndTheRowsAgain) {
    write_db({{"23706", "port", "a.v", "2"}, {"19927", "param", "b.v", "9"}});
    stage->set_linter_mode(true);
    run_linter();
    run_linter();
    auto rows = table_rows();
    // Two reports of three rows each, a header and two messages, so the second report begins at
    // row 3.
    ASSERT_EQ(rows.size(), 6u);
    for (size_t base : {0u, 3u}) {
        EXPECT_EQ(rows[base], kHeader);
        EXPECT_EQ(rows[base + 1][4], "Avoid unconnected/non existent ports in module instantiation ");
        EXPECT_EQ(rows[base + 2][4], "Setting default value of parameter is supported only for top module");
    }
    // The map also holds six entries after two reports, so those of the first are kept and not
    // replaced.
    EXPECT_EQ(stage->get_impl()->db_linter_map().size(), 6u);
}

TEST_F(LinterTest, DatabaseWithoutMessagesTableLeavesTheHeaderAndSaysSo) {
    write_db({}, false);
    stage->set_linter_mode(true);
    // Opening works and the query fails. The header is in the table all the same, so it is written
    // before the query's result is known.
    EXPECT_EQ(run_linter(), "crell opened successfully\nsql db operation is not successful\n");
    EXPECT_EQ(table_rows(), std::vector<std::vector<std::string>>{kHeader});
    EXPECT_EQ(msg_get_default_report()->find("EVESK_LINTER_REPORT").size(), 1u);
}

TEST_F(LinterTest, FileThatIsNoDatabaseFailsTheQueryNotTheRun) {
    // Creates the folder and a valid file first; the next line then replaces the contents with
    // plain text.
    write_db({});
    std::ofstream(db_file(), std::ios::trunc) << "not an SQLite file, just text\n";
    stage->set_linter_mode(true);
    // SQLite does not read the file's header when it opens it, so a file of plain text opens
    // without complaint and the error appears only at the first statement.
    EXPECT_EQ(run_linter(), "crell opened successfully\nsql db operation is not successful\n");
    EXPECT_EQ(table_rows(), std::vector<std::vector<std::string>>{kHeader});
    EXPECT_EQ(msg_get_default_report()->find("EVESK_LINTER_REPORT").size(), 1u);
}

// A message database that cannot be read is the outside world's doing: the
// report fails with an error and the run goes on.
TEST_F(LinterTest, UnreadableDatabaseIsAnErrorNotAnInternalError) {
    // The run's connection is closed before the file is removed, so that nothing still holds it.
    msg_close_message_db();
    fs::remove(db_file());
    stage->set_linter_mode(true);
    // Not even the "opened successfully" line may appear. The table stays without a header too,
    // unlike the cases above where the file opens but the query fails.
    EXPECT_NO_THROW(EXPECT_EQ(run_linter(), ""));
    auto errors = msg_get_default_report()->find("EVESK_LINTER_REPORT");
    ASSERT_EQ(errors.size(), 1u);
    // The error must name the database path, so a user can see which file could not be read.
    EXPECT_NE(errors[0].text.find(db_file()), std::string::npos);
    EXPECT_TRUE(table_rows().empty());
}

// The run's own messages reach the report through the message database.
TEST_F(LinterTest, PostedMessagesOfTheRunReachTheReport) {
    MSG_W warning;
    warning.set_id(23715);
    // "%1!s!" is replaced by the argument "W". The part from the slash on is not message text: the
    // row checked below ends at "no value".
    warning.fill("Parameter \"%1!s!\" has no value/WVRFX_PARAM_NO_VALUE", "W");
    MSG_TEXT_LOCATION_SCHEMA where("sub.sv", 21, 1);
    warning.add_location("sub.sv", &where);
    warning.post();
    stage->set_linter_mode(true);
    // No rows are written by hand here, so the one expected below can only have come from posting
    // the warning.
    run_linter();
    auto rows = table_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{
                           "23715", "Parameter \"W\" has no value", "sub.sv", "21",
                           "Please provide parameter default value/actual value(via defparam or instantiation)"}));
}

// ---------------------------------------------------------------------------
// Empty IP instance output

TEST_F(LinterTest, EmptyIpInstanceOutputAlsoUnderTheOldNameWhenAsked) {
    const std::string name = MIRV_FACADE_UTIL::get_instance()->get_facade()->get_output_name();
    ASSERT_FALSE(name.empty());
    const fs::path file = fs::path(project.dir()) / "support_logic" / (name + "_instances.json");
    const fs::path old_file = fs::path(project.dir()) / (name + "_tile_ip_instances.json");
    // Reads in binary mode so that line ends are compared as they were written.
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);

    EXPECT_TRUE(vesk_create_empty_ip_instance_output());
    EXPECT_EQ(read(file), "{\n}\n");
    EXPECT_FALSE(fs::exists(old_file));

    // Set only after the first call, which has just shown that without the option no file appears
    // under the old name.
    cfg_set_on("vrfx2_support_old_tile_ip_filename");
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the call. They are 15 characters long against 4 for the new ones, so a copy that did not
    // replace the whole file would leave a tail.
    std::ofstream(old_file) << "stale contents\n";
    EXPECT_TRUE(vesk_create_empty_ip_instance_output());
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    EXPECT_EQ(read(file), "{\n}\n");
    EXPECT_EQ(read(old_file), "{\n}\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Creating empty IP instance output to " + file.string());
    // The copy is announced last, after the file with the new name has been created.
    EXPECT_EQ(lines[2], "Copying json file over to old filename " + old_file.string());
}

// ---------------------------------------------------------------------------
// Partition on a component

class PartitionOnComponentTest : public LinterTest {
protected:
    void SetUp() override {
        LinterTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the code would go on with a stage that may be null.
        if (HasFatalFailure()) return;
        design = stage->get_current_design();
        top_iname = design->get_top_partition()->get_instance_name();
        occurrence = top_iname->create_name("u_c");
        // The component's own name lives in a separate namespace under the same short name as the
        // occurrence. An option seen on one is therefore not automatically visible on the other,
        // and sharing has to be done by the tested call.
        master = master_ns->get_root()->create_name("u_c");
        node.reset(cdb_sgate_create_node(CDB_SGATE_COMPONENT_ENUM, 0));
        node->set_instance_name(master);
    }
    static HDB_OPTION* partition_option(HDB_INSTANCE_NAME* iname) {
        return HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION);
    }

    TARN_DESIGN* design = nullptr;
    HDB_INSTANCE_NAME* top_iname = nullptr;
    HDB_INSTANCE_NAME* occurrence = nullptr;
    // Declared before the node so that it is destroyed after it; the node refers to a name held by
    // this namespace.
    std::unique_ptr<HDB_NAMESPACE> master_ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* master = nullptr;
    std::unique_ptr<CDB_SGATE_NODE> node;
};

TEST_F(PartitionOnComponentTest, InstancePartitionIsSharedWithTheComponentsName) {
    // Only the occurrence gets the partition; the component's name in the other namespace has none
    // before the call.
    ASSERT_NE(vesk_add_partition_assignment(occurrence, "mine"), nullptr);
    stage->create_partition_on_component(occurrence, node.get());
    HDB_OPTION* on_master = partition_option(master);
    ASSERT_NE(on_master, nullptr);
    EXPECT_EQ(on_master->get_value_str(), "mine");
    // The assignment existed before, so it must not be marked as made by synthesis.
    EXPECT_FALSE(partition_option(occurrence)->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE));
    TARN_PARTITION* made = design->get_partition_by_iname(occurrence);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_name(), "mine");
}

// Without a partition anywhere the name is made up from the entity and the
// path; the assignment is marked as made by synthesis unless bit 0 of the
// component's flag byte says the partition is the user's.
TEST_F(PartitionOnComponentTest, MadeUpNameFromTheEntityAndThePathHash) {
    for (bool user_bit : {false, true}) {
        SCOPED_TRACE(user_bit);
        // A new instance for each pass, so that the assignment made in the first one is not found
        // again in the second.
        HDB_INSTANCE_NAME* inst = top_iname->create_name(user_bit ? "b" : "a");
        // Fifty characters, longer than the part of an entity name that goes into the partition
        // name: 41 are kept, followed by "_" and the hash, 44 characters in all here.
        inst->set_source_component(top_iname->get_namespace()->create_component(std::string(50, 'e')));
        node->set_flag_byte(user_bit ? 1 : 0);
        stage->create_partition_on_component(inst, node.get());
        // Checked first because the expected hash depends on this exact path, without a leading
        // bar.
        ASSERT_EQ(inst->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR), user_bit ? "b" : "a");
        HDB_OPTION* made_option = partition_option(inst);
        ASSERT_NE(made_option, nullptr);
        // For a path of one character the hash is that character's code, printed in hexadecimal:
        // 97 for "a" gives "61", and 98 for "b" gives "62".
        const std::string want =
            std::string(41, 'e') + "_" +
            (user_bit ? "62" : "61");  // hash of the short path "b" (98) or "a" (97)
        EXPECT_EQ(made_option->get_value_str(), want);
        EXPECT_EQ(made_option->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE), !user_bit);
        TARN_PARTITION* made = design->get_partition_by_iname(inst);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->get_name(), want);
    }
}

TEST_F(PartitionOnComponentTest, OtherGateTypesAreLeftAlone) {
    // The gate gets the same name and the occurrence the same partition as in the sharing test, so
    // the node type is the only reason for nothing to happen.
    std::unique_ptr<CDB_SGATE_NODE> gate(cdb_sgate_create_node(CDB_SGATE_COMB_ENUM, 0));
    gate->set_instance_name(master);
    ASSERT_NE(vesk_add_partition_assignment(occurrence, "mine"), nullptr);
    // The count also catches a partition created under some other name, which the lookup by
    // instance name would miss.
    size_t before = design->partition_count();
    stage->create_partition_on_component(occurrence, gate.get());
    EXPECT_EQ(partition_option(master), nullptr);
    EXPECT_EQ(design->get_partition_by_iname(occurrence), nullptr);
    EXPECT_EQ(design->partition_count(), before);
}

}  // namespace

// The exchange of removed registers between a helper process's manager
// (known by its partition's name only) and the main process's, through the
// design database of a project whose folder and partition names hold
// blanks and shell metacharacters: the helper's registers are merged into
// the main process's current database, once; a missing or damaged model
// fails the read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "parallel/vesk_parallel_internal.h"
#include "quiet_messages.h"
#include "sgate/sgate_removed_regs.h"
#include "tarn/tarn.h"

namespace {

using namespace SYNTH::VESK;
namespace fs = std::filesystem;

const std::string PARTITION = "my part; $(touch pwned) & 'x' `id`";

class VeskParallelExchange : public ::testing::Test {
protected:
    void SetUp() override {
        project = fs::temp_directory_path() / ("pro ject; $(touch pwned) 'a' & " + std::to_string(::getpid()));
        fs::remove_all(project);
        fs::create_directories(project);
        TARN_ROOT::get().reset();
        TARN_ROOT::get().open_project(project.string(), "rev");
        top = TARN_ROOT::get().create_design("rev")->create_partition(nullptr, PARTITION);
        registers()->reset();
    }
    void TearDown() override {
        registers()->reset();
        TARN_ROOT::get().reset();
        fs::remove_all(project);
    }
    static CDB_SGATE_REMOVED_REGISTERS_MANAGER* registers() { return CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance(); }
    // Makes the named database current, with the given records.
    static CDB_SGATE_REMOVED_REGISTERS_DB* current(const std::string& name,
                                                  const std::vector<CDB_SGATE_REMOVED_REGISTER>& records = {}) {
        CDB_SGATE_REMOVED_REGISTERS_DB* db = registers()->create_removed_reg_db(name, 5000, 5000);
        for (const CDB_SGATE_REMOVED_REGISTER& r : records) db->add_removed_register(r.name, r.reason);
        registers()->set_current_removed_reg_db(name);
        return db;
    }
    std::string stored_file(OPTIMIZATION_STAGE stage, size_t process_id) const {
        AUTO_PARTITION_MANAGER helper(PARTITION);
        return TARN_ROOT::get().get_lomb_service().path_to_file(
            helper.create_pdb_model_path(removed_regs_model_name(stage, process_id)));
    }

    QUIET_MESSAGES quiet;
    fs::path project;
    TARN_PARTITION* top = nullptr;
};

TEST_F(VeskParallelExchange, HelperRegistersAreMergedIntoTheMainProcessOnce) {
    using R = CDB_REMOVED_REGISTER_REASON;
    CDB_SGATE_REMOVED_REGISTERS_DB* main_db = current("Top", {{"|top|a", R::LOST_FANOUT}});
    {
        // The helper's side: it knows the partition by name alone.
        AUTO_PARTITION_MANAGER helper(PARTITION);
        EXPECT_EQ(helper.partition_name(), PARTITION);
        current(removed_regs_model_name(OPTIMIZATION_STAGE::MLS, 2),
                {{"|top|u1|q[0]", R::STUCK_AT_GND}, {"|top|u1|q[1]", R::STUCK_AT_VCC}, {"|top|u1|t", R::LOST_FANOUT}});
        ASSERT_TRUE(helper.serialize_removed_reg_db_to_disk(OPTIMIZATION_STAGE::MLS, 2));
    }
    const std::string file = stored_file(OPTIMIZATION_STAGE::MLS, 2);
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_NE(file.find(PARTITION), std::string::npos) << file;
    EXPECT_NE(file.find("post_mls_removed_regs_process_2"), std::string::npos) << file;

    registers()->set_current_removed_reg_db("Top");
    AUTO_PARTITION_MANAGER main_side(nullptr, nullptr, top);
    ASSERT_TRUE(main_side.deserialize_removed_reg_db_from_disk(OPTIMIZATION_STAGE::MLS, 2));
    ASSERT_EQ(main_db->records().size(), 4u);
    EXPECT_EQ(main_db->records()[0].name, "|top|a");
    EXPECT_EQ(main_db->records()[1].name, "|top|u1|q[0]");
    EXPECT_EQ(main_db->records()[2].reason, R::STUCK_AT_VCC);
    EXPECT_EQ(main_db->records()[3].name, "|top|u1|t");
    // Read once: the model is gone, and a second read finds nothing.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(main_side.deserialize_removed_reg_db_from_disk(OPTIMIZATION_STAGE::MLS, 2));
    EXPECT_EQ(main_db->records().size(), 4u);
    EXPECT_FALSE(fs::exists(project / "pwned"));
}

TEST_F(VeskParallelExchange, MissingOrDamagedModelFailsTheRead) {
    CDB_SGATE_REMOVED_REGISTERS_DB* main_db = current("Top");
    AUTO_PARTITION_MANAGER main_side(nullptr, nullptr, top);
    EXPECT_FALSE(main_side.deserialize_removed_reg_db_from_disk(OPTIMIZATION_STAGE::RTL, 0));

    current(removed_regs_model_name(OPTIMIZATION_STAGE::RTL, 0),
            {{"|top|q", CDB_REMOVED_REGISTER_REASON::LOST_FANOUT}});
    ASSERT_TRUE(AUTO_PARTITION_MANAGER(PARTITION).serialize_removed_reg_db_to_disk(OPTIMIZATION_STAGE::RTL, 0));
    const std::string file = stored_file(OPTIMIZATION_STAGE::RTL, 0);
    const auto size = fs::file_size(file);
    fs::resize_file(file, size - 3);
    registers()->set_current_removed_reg_db("Top");
    EXPECT_FALSE(main_side.deserialize_removed_reg_db_from_disk(OPTIMIZATION_STAGE::RTL, 0));
    EXPECT_TRUE(main_db->records().empty());
}

}  // namespace

namespace {

// A helper only checks that the design's flat names are stored: a missing
// model, or one that cannot be opened as a file, fails with the reason a
// load gives, naming the file; a stored one is found without being read.
TEST_F(VeskParallelExchange, FlatNamesAreCheckedWithoutBeingRead) {
    AUTO_PARTITION_MANAGER helper(PARTITION);
    const std::string file = TARN_ROOT::get().get_lomb_service().path_to_file(
        helper.create_pdb_model_path(names_model_name(OPTIMIZATION_STAGE::MLS, true)));
    const std::string reason = "Cannot read design database model \"" + file + "\": file does not exist or cannot be opened";
    struct CASE {
        const char* what;
        void (*make)(const std::string& file);
        bool found;
    };
    const CASE cases[] = {
        {"missing", [](const std::string&) {}, false},
        {"a folder in its place", [](const std::string& f) { fs::create_directories(f); }, false},
        // Not decoded: what is in the file is not looked at.
        {"stored", [](const std::string& f) { std::ofstream(f) << "not read"; }, true},
        {"empty", [](const std::string& f) { std::ofstream{f}; }, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        fs::create_directories(fs::path(file).parent_path());
        c.make(file);
        std::string error;
        EXPECT_EQ(helper.hdb_on_disk(OPTIMIZATION_STAGE::MLS, true, &error), c.found);
        EXPECT_EQ(error, c.found ? "" : reason);
        // The partition's names are another model.
        EXPECT_FALSE(helper.hdb_on_disk(OPTIMIZATION_STAGE::MLS, false, nullptr));
    }
}

}  // namespace

namespace {

// A helper of the mapping stage reads the names the stage before it saved
// while it waits: they stand for its own stage's names only when those are
// the same bytes and were stored whole (kind, version and checksum as a load
// checks them); else the helper loads its own. When it watches for its own
// stage's names too (a helper of the first stage watches for those alone),
// it reads whichever it finds first, the earlier stage's before its own.
TEST_F(VeskParallelExchange, NamesReadAheadStandForTheSameBytesOnly) {
    AUTO_PARTITION_MANAGER helper(PARTITION);
    LOMB_SERVICE& database = TARN_ROOT::get().get_lomb_service();
    const LOMB_PATH earlier_path = helper.create_pdb_model_path(names_model_name(OPTIMIZATION_STAGE::RTL, false));
    const LOMB_PATH later_path = helper.create_pdb_model_path(names_model_name(OPTIMIZATION_STAGE::MLS, false));
    const std::string earlier = names_model_file(helper, OPTIMIZATION_STAGE::RTL);
    const std::string later = names_model_file(helper, OPTIMIZATION_STAGE::MLS);
    std::unique_ptr<HDB_NAMESPACE> names(HDB_NAMESPACE::create());
    for (const char* path : {"|top|u1|q[0]", "|top|u2|q[0]", "|top|a b|$x"}) names->create_instance_name_from_path(path);
    std::unique_ptr<HDB_NAMESPACE> other(HDB_NAMESPACE::create());
    for (const char* path : {"|top|u1|q[0]", "|top|u2|q[0]", "|top|a b|$y"}) other->create_instance_name_from_path(path);
    auto store = [&](const HDB_NAMESPACE& ns, const LOMB_PATH& path) {
        HDB_MODEL model(const_cast<HDB_NAMESPACE*>(&ns), false);
        model.set_path(path);
        std::string error;
        ASSERT_TRUE(database.store_model(model, &error)) << error;
    };
    auto damage = [](const std::string& file) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-20, std::ios::end);
        f.put('\x5a');
    };
    struct CASE {
        const char* what;
        const HDB_NAMESPACE* earlier_names;  // null: the earlier stage saved none
        const HDB_NAMESPACE* later_names;    // null: none stored
        bool damaged;                        // both files' same bytes, damaged alike
        bool watch_own;                      // the later names are watched for too
        bool stands;
        bool later_grown = false;  // a byte added to the later file
    };
    const CASE cases[] = {
        {"the same names", names.get(), names.get(), false, false, true},
        {"other names", names.get(), other.get(), false, false, false},
        {"no earlier names", nullptr, names.get(), false, false, false},
        {"no later names", names.get(), nullptr, false, false, false},
        {"damaged alike", names.get(), names.get(), true, false, false},
        {"own names read ahead", nullptr, names.get(), false, true, true},
        {"own names damaged", nullptr, names.get(), true, true, false},
        {"earlier names first, the same", names.get(), names.get(), false, true, true},
        {"earlier names first, others", other.get(), names.get(), false, true, false},
        {"neither stored", nullptr, nullptr, false, true, false},
        {"the same names and a byte more", names.get(), names.get(), false, false, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(earlier);
        fs::remove(later);
        if (c.earlier_names != nullptr) store(*c.earlier_names, earlier_path);
        if (c.later_names != nullptr) store(*c.later_names, later_path);
        if (c.damaged) {
            damage(earlier);
            damage(later);
        }
        if (c.later_grown) std::ofstream(later, std::ios::binary | std::ios::app).put('\0');
        NAMES_READ_AHEAD ahead(earlier, c.watch_own ? later : std::string());
        const std::shared_ptr<HDB_MODEL> taken = ahead.take_if_same(later, later_path);
        ASSERT_EQ(taken != nullptr, c.stands);
        if (taken == nullptr) continue;
        EXPECT_EQ(hdb_compare_namespaces(*taken->get_namespace(), *names), "");
        EXPECT_EQ(taken->get_path(), later_path);
        // A second take has nothing left to give.
        EXPECT_EQ(ahead.take_if_same(later, later_path), nullptr);
    }
}

// A helper of the first stage starts long before the main process stores
// the stage's names: its watch finds them once they are stored, and a
// helper that is told to finish first gives the watch up without them.
TEST_F(VeskParallelExchange, OwnNamesAreReadOnceTheyAreStored) {
    AUTO_PARTITION_MANAGER helper(PARTITION);
    LOMB_SERVICE& database = TARN_ROOT::get().get_lomb_service();
    const LOMB_PATH path = helper.create_pdb_model_path(names_model_name(OPTIMIZATION_STAGE::RTL, false));
    const std::string file = names_model_file(helper, OPTIMIZATION_STAGE::RTL);
    fs::remove(file);
    std::unique_ptr<HDB_NAMESPACE> names(HDB_NAMESPACE::create());
    for (const char* name : {"|top|u1|q[0]", "|top|a b|$x"}) names->create_instance_name_from_path(name);
    { NAMES_READ_AHEAD given_up("", file); }  // nothing stored: the watch ends at once
    NAMES_READ_AHEAD ahead("", file);
    HDB_MODEL model(names.get(), false);
    model.set_path(path);
    std::string error;
    ASSERT_TRUE(database.store_model(model, &error)) << error;
    const std::shared_ptr<HDB_MODEL> taken = ahead.take_if_same(file, path);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(hdb_compare_namespaces(*taken->get_namespace(), *names), "");
}

}  // namespace

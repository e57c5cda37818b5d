// Saving partitions and design snapshots: the snapshot follows the
// design's state, a design that cannot be saved fails, memory files are
// copied into the database each with its own contents, a failed or
// interrupted save leaves no half-written snapshot, and stored models are
// readable without any key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../postuniq/vesk_postuniq_fixture.h"
#include "acf/acf.h"
#include "hdb/hdb_asgn.h"
#include "partition/vesk_save.h"
#include "tarn/tarn_partition_snapshot.h"

namespace {

namespace fs = std::filesystem;
using SNAP = TARN_SNAPSHOT_BASE::TYPE;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A model that cannot be written, as a full disk would make it.
class FAILING_MODEL : public LOMB_MODEL {
public:
    FAILING_MODEL() : LOMB_MODEL(HDB_MODEL::s_model_type_string) {}
    bool write_payload(LOMB_WRITER&, std::string* error) const override {
        *error = "disk full";
        return false;
    }
    bool read_payload(LOMB_READER&, const LOMB_LOAD_CONTEXT&, std::string*) override { return false; }
};

class SaveTest : public PostUniquifyTest {
protected:
    LOMB_SERVICE& db() { return *impl->get_lomb_service(); }
    std::optional<TARN_SAVED_STATE> saved(TARN_PARTITION* p, SNAP s) { return tarn_find_saved_state(db(), *p, s); }
    void set_all(STATE s) {
        for (TARN_PARTITION* p : design->partitions()) impl->set_partition_state(p, s);
    }
    // Every file below the database folder.
    std::vector<std::string> database_files() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(db().get_root_dir(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) out.push_back(fs::relative(it->path(), db().get_root_dir()).string());
        return out;
    }
};

struct SNAPSHOT_CASE {
    VESK_RTL_STAGE::PARTITION_STATE state;
    SNAP asked;
    SNAP written;
    bool has_gate_netlist;
};

TEST_F(SaveTest, WritesTheSnapshotOfTheDesignsState) {
    using S = VESK_RTL_STAGE::PARTITION_STATE;
    const SNAPSHOT_CASE cases[] = {
        {S::SOURCE, TARN_SNAPSHOT_BASE::SYNTHESIZED, TARN_SNAPSHOT_BASE::ELABORATED, true},
        {S::UNIQUIFIED, TARN_SNAPSHOT_BASE::PARTITIONED, TARN_SNAPSHOT_BASE::PARTITIONED, true},
        {S::MAPPED, TARN_SNAPSHOT_BASE::WYSIWYG, TARN_SNAPSHOT_BASE::WYSIWYG, true},
        {S::SYNTHESIZED, TARN_SNAPSHOT_BASE::SYNTHESIZED, TARN_SNAPSHOT_BASE::SYNTHESIZED, false},
    };
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    child.pin("d", CDB_IO_INPUT);
    for (const SNAPSHOT_CASE& c : cases) {
        SCOPED_TRACE(TARN_SNAPSHOT::to_string(c.written));
        set_all(c.state);
        ASSERT_TRUE(stage->save_design(c.asked));
        for (TARN_PARTITION* p : {top.partition, child.partition}) {
            auto state = saved(p, c.written);
            ASSERT_TRUE(state.has_value()) << p->get_name();
            const auto& m = state->models;
            EXPECT_EQ(m.front(), "names");
            EXPECT_EQ(std::count(m.begin(), m.end(), "sgate_netlist"), c.has_gate_netlist ? 1 : 0);
        }
    }
    // The partitioned snapshot leaves the design's current snapshot alone.
    EXPECT_EQ(design->get_current_snapshot(), TARN_SNAPSHOT_BASE::SYNTHESIZED);
}

TEST_F(SaveTest, ADesignThatCannotBeSavedAsAskedFails) {
    // After a failed uniquify the top is NONE: nothing to save, and no success.
    impl->set_partition_state(top.partition, STATE::NONE);
    EXPECT_FALSE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    EXPECT_EQ(error_names(), std::vector<std::string>{"EVESK_SAVE_DESIGN"});
    // A uniquified design is not a synthesized one.
    impl->set_partition_state(top.partition, STATE::UNIQUIFIED);
    EXPECT_FALSE(stage->save_design(TARN_SNAPSHOT_BASE::SYNTHESIZED));
    for (SNAP s : {TARN_SNAPSHOT_BASE::PARTITIONED, TARN_SNAPSHOT_BASE::SYNTHESIZED})
        EXPECT_FALSE(saved(top.partition, s).has_value());
}

TEST_F(SaveTest, SavesOnePartitionByItsState) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    impl->set_partition_state(child.partition, STATE::DISSOLVED);
    EXPECT_TRUE(stage->save(*child.partition));
    impl->set_partition_state(child.partition, STATE::NONE);
    EXPECT_FALSE(stage->save(*child.partition));
    EXPECT_FALSE(saved(child.partition, TARN_SNAPSHOT_BASE::PARTITIONED).has_value());
    impl->set_partition_state(child.partition, STATE::MAPPED);
    EXPECT_TRUE(stage->save(*child.partition));
    EXPECT_TRUE(saved(child.partition, TARN_SNAPSHOT_BASE::WYSIWYG).has_value());
}

TEST_F(SaveTest, StoredModelsAreReadableWithoutAKey) {
    top.pin("secret_pin", CDB_IO_INPUT);
    ASSERT_TRUE(stage->save(*top.partition));
    auto state = saved(top.partition, TARN_SNAPSHOT_BASE::PARTITIONED);
    ASSERT_TRUE(state.has_value());
    LOMB_PATH path = top.partition->model_path(TARN_SNAPSHOT_BASE::PARTITIONED, state->iteration, "names");
    EXPECT_NE(read_file(db().path_to_file(path)).find("secret_pin"), std::string::npos);
    std::string error;
    EXPECT_NE(db().load_model(path, &error), nullptr) << error;
}

TEST_F(SaveTest, AFailedOrInterruptedSaveLeavesNoHalfWrittenSnapshot) {
    ASSERT_TRUE(stage->save(*top.partition));
    const std::vector<std::string> good = database_files();
    // A model that cannot be written fails the save and takes the new
    // iteration's other files with it; the earlier snapshot stays readable.
    top.partition->get_state().add("extra", std::make_unique<FAILING_MODEL>());
    EXPECT_FALSE(stage->save(*top.partition));
    EXPECT_EQ(database_files(), good);
    top.partition->get_state().remove("extra");
    // A kill in the middle of a write leaves a temporary file and an
    // iteration without state.meta: readers skip it, the next save clears both.
    auto state = saved(top.partition, TARN_SNAPSHOT_BASE::PARTITIONED);
    ASSERT_TRUE(state.has_value());
    fs::path model = db().path_to_file(top.partition->model_path(TARN_SNAPSHOT_BASE::PARTITIONED, 7, "names"));
    fs::create_directories(model.parent_path());
    std::ofstream(model) << "half";
    std::ofstream(model.string() + ".tmpAbC123") << "half";
    EXPECT_EQ(saved(top.partition, TARN_SNAPSHOT_BASE::PARTITIONED)->iteration, state->iteration);
    ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    for (const std::string& f : database_files()) {
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
        EXPECT_EQ(f.find("/7/"), std::string::npos) << f;
    }
    std::string error;
    EXPECT_TRUE(tarn_load_partition_state(db(), *top.partition, TARN_SNAPSHOT_BASE::PARTITIONED, &error)) << error;
}

TEST_F(SaveTest, MemoryFilesAreCopiedEachWithItsOwnContents) {
    fs::path project = TARN_ROOT::get().get_project_dir();
    fs::create_directories(project / "a");
    fs::create_directories(project / "b");
    std::ofstream(project / "a" / "init.mif") << "contents of a";
    std::ofstream(project / "b" / "init.mif") << "contents of b";
    const int widths[CDB_SGATE_RAM_BASE::NUM_WIDTHS] = {1, 1, 0, 0, 2};
    auto* ram_a = top.add<CDB_SGATE_SYNCHRONOUS_RAM>(top.name("ram_a"), widths);
    auto* ram_b = top.add<CDB_SGATE_ASYNCHRONOUS_RAM>(top.name("ram_b"), widths);
    auto* ram_again = top.add<CDB_SGATE_SYNCHRONOUS_RAM>(top.name("ram_again"), widths);
    auto* ram_stored = top.add<CDB_SGATE_SYNCHRONOUS_RAM>(top.name("ram_stored"), widths);
    ram_a->set_mif_file("a/init.mif");
    ram_b->set_mif_file((project / "b" / "init.mif").string());
    ram_again->set_mif_file("a/init.mif");
    ram_stored->set_mif_file("tv_db/mifs/other/x.mif");

    ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    EXPECT_NE(ram_a->get_mif_file(), ram_b->get_mif_file());
    EXPECT_EQ(ram_again->get_mif_file(), ram_a->get_mif_file());
    EXPECT_EQ(ram_stored->get_mif_file(), "tv_db/mifs/other/x.mif");
    EXPECT_EQ(read_file(project / ram_a->get_mif_file()), "contents of a");
    EXPECT_EQ(read_file(project / ram_b->get_mif_file()), "contents of b");
}

TEST_F(SaveTest, StalePartitionsLeaveTheDatabase) {
    VESK_TEST_PARTITION child = add_child(top, "u_gone");
    ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    ASSERT_EQ(tarn_list_stored_partitions(db(), *top.partition), (std::vector<std::string>{"Top", "u_gone"}));
    impl->set_partition_state(child.partition, STATE::DISSOLVED);
    impl->set_sgate_model_for_partition(child.partition, nullptr);
    child.partition->get_state().remove_all();
    ASSERT_TRUE(design->remove_partition(child.partition->get_id()));
    ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    EXPECT_EQ(tarn_list_stored_partitions(db(), *top.partition), std::vector<std::string>{"Top"});
}

TEST_F(SaveTest, HdlParametersLeaveTheNamesOthersStay) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    HDB_SOURCE_COMPONENT* c = child.names->create_component("sub");
    auto add = [&](const char* value, bool from_hdl) {
        HDB_CREATE_ASGN_INFO info;
        info.section_kind = ACF_SECTION_TYPE_ENTITY;
        info.variable = ACF_VARIABLE_TYPE_PARAMETER;
        info.value = value;
        HDB_ASSIGNMENT* a = c->create_assignment(info);
        if (from_hdl) a->set_flag(HDB_ASSIGNMENT::FLAG_18);
    };
    add("from_hdl", true);
    add("from_user", false);
    add("from_hdl_too", true);
    vesk_clean_up_params_from_hdl(*impl);
    HDB_SECTION* s = child.names->find_section(ACF_SECTION_TYPE_ENTITY, "sub");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->size(), 1u);
    EXPECT_EQ((*s->begin_assignment())->get_value_str(), "from_user");
}

TEST_F(SaveTest, LinkNeedsAPartitionWithoutStateAndASavedSnapshot) {
    VESK_RECORDING_AGENT agent(stage);
    std::string snapshot = "partitioned";
    EXPECT_FALSE(stage->link(*top.partition, snapshot));  // UNIQUIFIED already
    impl->set_partition_state(top.partition, STATE::NONE);
    EXPECT_FALSE(stage->link(*top.partition, snapshot));  // nothing saved
    EXPECT_EQ(error_names(), std::vector<std::string>{"EVESK_LINK"});
    const auto& log = agent.log;
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.find("after_link") != std::string::npos; }),
              2);
}

}  // namespace

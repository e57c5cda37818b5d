// Saving partitions and design snapshots: the snapshot follows the
// design's state, a design that cannot be saved fails, memory files are
// copied into the database each with its own contents, a failed or
// interrupted save leaves no half-written snapshot, stored models are
// readable without any key, the synthesized snapshot keeps only the names
// in use, and the encryption marks of the partitions follow their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../postuniq/vesk_postuniq_fixture.h"
#include "acf/acf.h"
#include "atom/atom.h"
#include "elab/vesk_elab_support.h"
#include "hdb/hdb_asgn.h"
#include "partition/vesk_save.h"
#include "tarn/tarn_partition_snapshot.h"
#include "tdb/tdb.h"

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
    // Every file below the database folder but the message store.
    std::vector<std::string> database_files() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(db().get_root_dir(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().extension() != ".crell")
                out.push_back(fs::relative(it->path(), db().get_root_dir()).string());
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

// Snapshot names are exact: "Final" names none, and nothing is saved.
TEST_F(SaveTest, AnUnknownSnapshotNameIsRefused) {
    impl->set_partition_state(top.partition, STATE::SOURCE);
    EXPECT_FALSE(stage->post_process_and_save_tarn_design("Final"));
    EXPECT_EQ(error_names(), std::vector<std::string>{"EVESK_SAVE_DESIGN"});
    EXPECT_FALSE(saved(top.partition, TARN_SNAPSHOT_BASE::ELABORATED).has_value());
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
    // The failure says why.
    ASSERT_EQ(msg_get_default_report()->find("EVESK_SAVE_PARTITION").size(), 1u);
    EXPECT_NE(msg_get_default_report()->find("EVESK_SAVE_PARTITION")[0].text.find("disk full"), std::string::npos);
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

// A design's snapshot changes whole: when one partition cannot be written,
// the partitions written before it are taken back and the manifest keeps
// naming the previous save, which still loads.
TEST_F(SaveTest, ASnapshotChangesOnlyWhenEveryPartitionIsWritten) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    auto manifest = tarn_read_snapshot_manifest(db(), *top.partition, TARN_SNAPSHOT_BASE::PARTITIONED);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->partitions.size(), 2u);
    const std::vector<std::string> good = database_files();

    child.partition->get_state().add("extra", std::make_unique<FAILING_MODEL>());
    EXPECT_FALSE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
    EXPECT_EQ(database_files(), good);
    EXPECT_EQ(tarn_read_snapshot_manifest(db(), *top.partition, TARN_SNAPSHOT_BASE::PARTITIONED)->design,
              manifest->design);
    child.partition->get_state().remove("extra");
    std::string error;
    for (TARN_PARTITION* p : {top.partition, child.partition})
        EXPECT_TRUE(tarn_load_partition_state(db(), *p, TARN_SNAPSHOT_BASE::PARTITIONED, &error)) << error;

    // A save of one partition joins the current snapshot.
    ASSERT_TRUE(stage->save(*child.partition));
    auto after = tarn_read_snapshot_manifest(db(), *top.partition, TARN_SNAPSHOT_BASE::PARTITIONED);
    EXPECT_EQ(after->design, manifest->design);
    EXPECT_NE(after->iteration_of("u_child"), manifest->iteration_of("u_child"));
    EXPECT_TRUE(tarn_load_partition_state(db(), *child.partition, TARN_SNAPSHOT_BASE::PARTITIONED, &error)) << error;
}

// Loading refuses a partition that the snapshot's manifest does not vouch
// for, saying why, and leaves the partition's models as they were.
TEST_F(SaveTest, LoadRefusesPartitionsThatDoNotBelongToTheSnapshot) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    const SNAP snap = TARN_SNAPSHOT_BASE::PARTITIONED;
    auto manifest_file = [&] { return fs::path(tarn_snapshot_manifest_path(db(), *top.partition, snap)); };
    auto child_dir = [&] {
        int i = tarn_read_snapshot_manifest(db(), *top.partition, snap)->iteration_of("u_child").value();
        return fs::path(db().path_to_file(child.partition->model_path(snap, i, "m"))).parent_path();
    };
    struct CASE {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    const CASE cases[] = {
        {"no manifest", [&] { fs::remove(manifest_file()); }, "was never saved whole"},
        {"not in the manifest",
         [&] {
             std::string text = read_file(manifest_file());
             text.erase(text.rfind("partition "));  // the child's line comes last
             std::ofstream(manifest_file()) << text;
         },
         "is not part of the saved snapshot"},
        {"iteration gone", [&] { fs::remove_all(child_dir()); }, "are missing or unfinished"},
        {"from an earlier save",
         [&] {
             // The child as the save before this one wrote it: a kill
             // between two partitions' saves without a manifest would leave that.
             fs::path earlier = fs::path(db().get_root_dir()).parent_path() / "earlier";
             fs::remove_all(earlier);
             fs::copy(child_dir(), earlier);
             ASSERT_TRUE(stage->save_design(snap));
             for (const auto& f : fs::directory_iterator(earlier))
                 fs::copy_file(f.path(), child_dir() / f.path().filename(), fs::copy_options::overwrite_existing);
         },
         "do not belong together"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(stage->save_design(snap));
        c.spoil();
        LOMB_MODEL* before = child.partition->get_state().find("sgate_netlist");
        std::string error;
        EXPECT_FALSE(tarn_load_partition_state(db(), *child.partition, snap, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(child.partition->get_state().find("sgate_netlist"), before);
    }
}

// A link that fails below the partition asked for puts the design back as
// it was: the models, gate models and states of the partitions before the
// link, and no partition the link made.
TEST_F(SaveTest, AFailedLinkPutsTheDesignBack) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    ASSERT_NE(vesk_add_partition_assignment(child.partition->get_instance_name(), "u_child"), nullptr);
    const SNAP snap = TARN_SNAPSHOT_BASE::PARTITIONED;
    ASSERT_TRUE(stage->save_design(snap));
    // As in a new process: the top has no state and no child partition yet.
    auto start_over = [&] {
        for (TARN_PARTITION* p : design->partitions()) {
            if (p->is_top()) continue;
            impl->set_sgate_model_for_partition(p, nullptr);
            impl->set_sgate_component_for_partition(p, nullptr);
            impl->set_partition_state(p, STATE::DISSOLVED);
            for (const std::string& n : p->get_state().list())
                if (n != TARN_PARTITION::NAMES_MODEL) p->get_state().remove(n);
            p->get_state().remove_all();
            ASSERT_TRUE(design->remove_partition(p->get_id()));
        }
        impl->set_partition_state(top.partition, STATE::NONE);
    };
    start_over();
    std::string snapshot = "partitioned";
    ASSERT_TRUE(stage->link(*top.partition, snapshot));
    ASSERT_EQ(design->partitions().size(), 2u);
    for (TARN_PARTITION* p : design->partitions()) EXPECT_EQ(impl->get_partition_state(p), STATE::UNIQUIFIED);

    // The child's saved models are lost: the top links, the child cannot.
    int i = tarn_read_snapshot_manifest(db(), *top.partition, snap)->iteration_of("u_child").value();
    fs::remove_all(fs::path(db().path_to_file(child.partition->model_path(snap, i, "m"))).parent_path());
    start_over();
    const std::vector<std::string> names = top.partition->get_state().list();
    std::vector<LOMB_MODEL*> models;
    for (const std::string& n : names) models.push_back(top.partition->get_state().find(n));
    CDB_SGATE_LOMB_MODEL* sgate = impl->get_sgate_model_for_partition(top.partition);
    msg_get_default_report()->clear();
    EXPECT_FALSE(stage->link(*top.partition, snapshot));
    EXPECT_FALSE(error_names().empty());
    EXPECT_EQ(design->partitions().size(), 1u);
    EXPECT_EQ(impl->get_partition_state(top.partition), STATE::NONE);
    EXPECT_EQ(impl->get_sgate_model_for_partition(top.partition), sgate);
    EXPECT_EQ(top.partition->get_state().list(), names);
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(top.partition->get_state().find(names[k]), models[k]);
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

// The synthesized snapshot keeps only the names its netlists use, leaves no
// flat memory-file folder behind, and carries no memory-file copies.
TEST_F(SaveTest, SynthesizedSnapshotSweepsNamesAndDropsMemoryFileCopies) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    child.pin("used", CDB_IO_INPUT);
    auto* atoms = new CDB_ATOM_NETLIST();
    atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_TYPE(1), child.name("|atom_only")));
    child.partition->get_state().add("netlist", std::make_unique<CDB_ATOM_LOMB_MODEL>(atoms));
    child.name("|unused|below");
    child.partition->get_state().add("mifs", std::make_unique<HDB_MODEL>(HDB_NAMESPACE::create(), true));
    const fs::path flat_mifs = fs::path(TARN_ROOT::get().get_project_dir()) / vesk_flat_mif_directory();
    fs::create_directories(flat_mifs);
    std::ofstream(flat_mifs / "x.mif") << "1";
    set_all(STATE::SYNTHESIZED);

    ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::SYNTHESIZED));
    EXPECT_NE(child.names->find_instance_name_from_path("|used"), nullptr);
    EXPECT_NE(child.names->find_instance_name_from_path("|atom_only"), nullptr);
    EXPECT_EQ(child.names->find_instance_name_from_path("|unused"), nullptr);
    EXPECT_FALSE(fs::exists(flat_mifs));
    auto state = saved(child.partition, TARN_SNAPSHOT_BASE::SYNTHESIZED);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(std::count(state->models.begin(), state->models.end(), "mifs"), 0);
    EXPECT_EQ(std::count(state->models.begin(), state->models.end(), "netlist"), 1);
    EXPECT_FALSE(fs::exists(db().path_to_file(
        child.partition->model_path(TARN_SNAPSHOT_BASE::SYNTHESIZED, state->iteration, "mifs"))));
    std::string error;
    EXPECT_TRUE(tarn_load_partition_state(db(), *child.partition, TARN_SNAPSHOT_BASE::SYNTHESIZED, &error)) << error;
}

// Names of the partitioned snapshot are renumbered after the sweep, unless
// the timing netlist on disk refers to them by id.
TEST_F(SaveTest, NamesKeepTheirIdsWhileTheTimingNetlistIsOnDisk) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    child.name("|gone");
    HDB_INSTANCE_NAME* kept = child.pin("kept", CDB_IO_INPUT)->get_instance_name();
    for (bool on_disk : {true, false}) {
        SCOPED_TRACE(on_disk ? "on disk" : "in memory");
        TDB_MANAGER::create()->set_sgate_sta_netlist_on_disk(on_disk);
        const uint32_t before = kept->get_id();
        ASSERT_TRUE(stage->save_design(TARN_SNAPSHOT_BASE::PARTITIONED));
        EXPECT_EQ(child.names->find_instance_name_from_path("|gone"), nullptr);
        if (on_disk) {
            EXPECT_EQ(kept->get_id(), before);
        } else {
            EXPECT_LT(kept->get_id(), before);
        }
    }
    TDB_MANAGER::reset();
}

// The encryption marks of a partition follow its entity, its nodes and its
// parent: all encrypted nodes from encrypted IP give both marks, one node
// from an encrypted file the file mark only, and a partition below one from
// an encrypted file is marked as such.
TEST_F(SaveTest, EncryptionMarksFollowTheNodesAndTheParent) {
    struct CASE {
        const char* leaf;
        std::vector<uint32_t> nodes;  // schema flags of the nodes' names
        bool file, ip;
    };
    const CASE cases[] = {{"u_ip", {0x1000, 0x1000}, true, true},
                          {"u_mixed", {0x1000, 0x100}, true, false},
                          {"u_plain", {0}, false, false}};
    std::vector<VESK_TEST_PARTITION> children;
    for (const CASE& c : cases) {
        children.push_back(add_child(top, c.leaf));
        int i = 0;
        for (uint32_t flags : c.nodes) {
            HDB_INSTANCE_NAME* n = children.back().name("|n" + std::to_string(i++));
            n->set_schema_flag(flags);
            children.back().add<CDB_SGATE_BUFFER>(n);
        }
    }
    VESK_TEST_PARTITION below = add_child(children[1], "u_below");
    // A stale IP mark goes when the partition is from an encrypted file.
    children[1].partition->get_instance_name()->set_schema_flag(HDB_SCHEMA_FLAG_0x1000);

    stage->mark_encrypted_partition_components(*top.partition);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].leaf);
        const HDB_INSTANCE_NAME* iname = children[i].partition->get_instance_name();
        EXPECT_EQ(iname->is_from_encrypted_file(), cases[i].file);
        EXPECT_EQ(iname->is_from_encrypted_brennic_ip(), cases[i].ip);
    }
    EXPECT_TRUE(below.partition->get_instance_name()->is_from_encrypted_file());
    EXPECT_FALSE(below.partition->get_instance_name()->is_from_encrypted_brennic_ip());
    EXPECT_FALSE(top.partition->get_instance_name()->is_from_encrypted_file());
}

}  // namespace

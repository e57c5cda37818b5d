// Netlist-viewer data: how members are cut into chunks, the model names, the
// stored records read back, and, on a real design with nested user
// partitions, the models uniquify leaves in the partitioned snapshot: one
// record per dumped partition with its boundary members, chunks when the
// design is "large", and no viewer model of an earlier run beside them.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "internal_error_of.h"
#include "lomb/lomb.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "report/vesk_viewer_data.h"
#include "sgate/sgate_reconstruct.h"
#include "tarn/tarn.h"
#include "test_requirements.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_stage_internal.h"

namespace fs = std::filesystem;

namespace {

using RANGES = std::vector<std::pair<size_t, size_t>>;

// The expected ranges follow from a walk from the last member to the first that adds up node
// counts and closes a chunk once the sum reaches component_size. Ranges are half-open. Chunk 0 is
// listed first and the others in the order they are cut, so chunk 1 covers the last members.
TEST(VeskViewerData, ChunksAreCarvedFromTheEnd) {
    struct CASE {
        std::vector<uint64_t> counts;
        uint64_t component_size;
        RANGES ranges;
    };
    // In the first row, with size 3, members 9, 8 and 7 add up to 3 and give {7, 10}; {4, 7} and
    // {1, 4} follow, and member 0 is the rest. In the third row member 4 alone gives {4, 5};
    // member 3 has no nodes, so the sum reaches 3 only at member 2, which gives {2, 4}. An empty
    // list still has a chunk 0, the empty range {0, 0}.
    const CASE cases[] = {
        // Chunk 0 keeps member 0 even when it alone reaches the size.
        {{5, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, {{0, 1}, {7, 10}, {4, 7}, {1, 4}}},
        // Never reaching the size: one chunk.
        {{1, 1}, 10, {{0, 2}}},
        // Members without nodes move with their neighbours.
        {{4, 0, 3, 0, 3}, 3, {{0, 2}, {4, 5}, {2, 4}}},
        // What is left before the last cut stays in chunk 0, however small.
        {{1, 1, 9, 9}, 9, {{0, 2}, {3, 4}, {2, 3}}},
        {{}, 1, {{0, 0}}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(vesk_split_viewer_members(c.counts, c.component_size), c.ranges);
        // The check is given the expected ranges and not the splitter's result, so this shows on
        // its own that it accepts good cuts. The next test hands it bad ones.
        vesk_check_viewer_chunks(c.counts, c.ranges, c.component_size);
    }
}

TEST(VeskViewerData, CheckOfTheChunksCatchesABadCut) {
    const std::vector<uint64_t> counts = {1, 1, 1};
    // Chunk 1 holds members 1 and 2, two nodes together, which is below the size of 3.
    EXPECT_NE(internal_error_of([&] { vesk_check_viewer_chunks(counts, {{0, 1}, {1, 3}}, 3); }), "");
    // With size 1 both chunks are big enough, but member 1 lies between the ranges and belongs to
    // no chunk.
    EXPECT_NE(internal_error_of([&] { vesk_check_viewer_chunks(counts, {{0, 1}, {2, 3}}, 1); }), "");
}

TEST(VeskViewerData, ModelNames) {
    // Chunk 0 has no number in its name, so a design that is not cut uses the plain names; a later
    // chunk appends its index in decimal.
    EXPECT_EQ(vesk_viewer_netlist_model_name(0), "rtlv_netlist");
    EXPECT_EQ(vesk_viewer_names_model_name(0), "rtlv_names");
    EXPECT_EQ(vesk_viewer_netlist_model_name(3), "rtlv_netlist3");
    EXPECT_EQ(vesk_viewer_names_model_name(12), "rtlv_names12");
    for (const char* name : {"rtlv_netlist", "rtlv_names", "rtlv_netlist7", "rtlv_names10"})
        EXPECT_TRUE(vesk_is_viewer_model_name(name)) << name;
    // What follows the stem must be a number as the name functions write it: "01" has a leading
    // zero that no chunk name gets, and "x" and "_old" are not numbers.
    for (const char* name : {"rtlv_netlistx", "rtlv_netlist01", "rtlv", "names", "sgate_netlist", "rtlv_names_old"})
        EXPECT_FALSE(vesk_is_viewer_model_name(name)) << name;
}

TEST(VeskViewerData, RecordsReadBack) {
    // The process id keeps test processes running at the same time out of each other's database.
    const fs::path dir = fs::temp_directory_path() / ("viewer_records_" + std::to_string(::getpid()));
    LOMB_SERVICE db(dir.string());
    db.register_model_handler(std::make_unique<CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER>());
    db.register_model_handler(std::make_unique<CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER>());
    auto* entry = new CDB_SGATE_RECONSTRUCT_ENTRY;
    auto info = std::make_shared<CDB_SGATE_RECONSTRUCT_INFO>();
    info->component_id = 7;
    info->partition_block_index = 1;
    info->boundary = info->empty = true;
    info->hierarchy_path = "|u_mid";
    info->node_count = 12;
    // The first record stays as constructed and the second carries the values, so finding them at
    // index 1 after loading also shows that the order of the vector is kept.
    entry->reconstruct_vec = {std::make_shared<CDB_SGATE_RECONSTRUCT_INFO>(), info};
    entry->partition_vec = {"root_partition", "mid_part"};
    auto* names = new CDB_SGATE_RECONSTRUCT_HDB_INFO;
    // An absent path has to come back as absent, not as an empty string.
    names->namespace_paths = {std::nullopt, std::string("|u_mid")};
    LOMB_PATH path;
    path.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    path.set_field(LOMB_PATH::ITERATION, "0");
    for (const auto& [model, name] : {std::pair<LOMB_MODEL*, const char*>{
                                          new CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL(entry), "rtlv_netlist"},
                                      {new CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL(names), "rtlv_names"}}) {
        // The written model is destroyed at the end of its pass, before anything is loaded. The
        // path is shared by both passes, and only its model field changes.
        std::unique_ptr<LOMB_MODEL> owned(model);
        path.set_field(LOMB_PATH::MODEL, name);
        owned->set_path(path);
        std::string error;
        ASSERT_TRUE(db.store_model(*owned, &error)) << error;
    }
    std::string error;
    path.set_field(LOMB_PATH::MODEL, "rtlv_netlist");
    auto loaded = db.load_model(path, &error);
    // read_entry, and back below, point into the model that loaded owns. The second load assigns
    // to loaded and destroys that model, so every check of the entry has to come before it.
    auto* read_entry = lomb_model_cast<CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL>(loaded.get());
    ASSERT_NE(read_entry, nullptr) << error;
    ASSERT_EQ(read_entry->get_payload()->reconstruct_vec.size(), 2u);
    const CDB_SGATE_RECONSTRUCT_INFO& back = *read_entry->get_payload()->reconstruct_vec[1];
    EXPECT_EQ(back.component_id, 7u);
    EXPECT_EQ(back.partition_block_index, 1u);
    EXPECT_TRUE(back.boundary && back.empty);
    EXPECT_EQ(back.hierarchy_path, "|u_mid");
    EXPECT_EQ(back.node_count, 12u);
    EXPECT_EQ(read_entry->get_payload()->partition_vec, (std::vector<std::string>{"root_partition", "mid_part"}));
    path.set_field(LOMB_PATH::MODEL, "rtlv_names");
    loaded = db.load_model(path, &error);
    auto* read_names = lomb_model_cast<CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL>(loaded.get());
    ASSERT_NE(read_names, nullptr) << error;
    EXPECT_EQ(read_names->get_payload()->namespace_paths,
              (std::vector<std::optional<std::string>>{std::nullopt, std::string("|u_mid")}));
    fs::remove_all(dir);
}

// The three-partition design: the top, the user partition u_mid and the
// user partition u_leaf nested in it.
class VeskViewerFlow : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    // Each test starts from an elaborated design that has not been uniquified. The source is
    // copied into the project folder before the interpreter starts, because analyze_files names it
    // without a folder.
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys");
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        RDB_REPORT::reset();
        project = std::make_unique<VESK_TEST_PROJECT>(
            "family = Fenwyr\ntop = top\npartition = mid_part : |u_mid\npartition = leaf_part : |u_mid|u_leaf\n");
        fs::copy_file(fs::path(TORVANE_TEST_DATA) / "partition" / "three.v", fs::path(project->dir()) / "three.v");
        project->open();
        gen_set_project_dir_path(project->dir());
        ASSERT_EQ(start(), TCL_OK);
        ASSERT_EQ(run("analyze_files -files three.v"), TCL_OK) << text;
        ASSERT_EQ(run("elaborate"), TCL_OK) << text;
    }
    // gtest calls this even when an ASSERT in SetUp gave up halfway. The interpreter stops before
    // the stage it worked on is deleted, and the interface pointer is cleared while exe still
    // exists. cfg_reset drops the switches a test has set, so they do not reach the next one.
    void TearDown() override {
        stop();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        gen_reset_paths();
        cfg_reset();
        RDB_REPORT::reset();
    }
    LOMB_SERVICE& db() { return TARN_ROOT::get().get_lomb_service(); }
    TARN_PARTITION& partition(const std::string& name) { return *TARN_ROOT::get().get_design()->get_partition(name); }

    // Viewer models of the partitioned snapshot, as "<partition field>/<model>".
    std::set<std::string> viewer_models() {
        LOMB_PATH pattern;
        // The snapshot is set after this loop, so no wildcard can replace it and the listing stays
        // within the partitioned snapshot.
        for (int field : {0, 1, 2, 3, 5, 6}) pattern.set_field(field, "*");
        pattern.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
        std::set<std::string> out;
        for (const LOMB_PATH& p : db().list_models(pattern))
            if (vesk_is_viewer_model_name(p.get_field(LOMB_PATH::MODEL)))
                out.insert(p.get_field(LOMB_PATH::LOCATION_2) + "/" + p.get_field(LOMB_PATH::MODEL));
        return out;
    }
    // A stored viewer model of an earlier run at the partition's place.
    void store_stale(TARN_PARTITION& p, const std::string& model) {
        // The place is the partition's own path with snapshot, iteration and model filled in, the
        // same one load_entry reads. The record is empty and of the entry type even for an
        // "rtlv_names" model, since the test that uses it looks at model names only.
        LOMB_PATH path = p.get_db_path();
        path.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
        path.set_field(LOMB_PATH::ITERATION, "0");
        path.set_field(LOMB_PATH::MODEL, model);
        CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL stale(new CDB_SGATE_RECONSTRUCT_ENTRY);
        stale.set_path(path);
        std::string error;
        ASSERT_TRUE(db().store_model(stale, &error)) << error;
    }
    const CDB_SGATE_RECONSTRUCT_ENTRY* load_entry(TARN_PARTITION& p, const std::string& model) {
        LOMB_PATH path = p.get_db_path();
        path.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
        path.set_field(LOMB_PATH::ITERATION, "0");
        path.set_field(LOMB_PATH::MODEL, model);
        std::string error;
        // The returned pointer refers to a payload inside this model, so the model is kept until
        // the fixture goes. A later call may grow the vector, but that moves the owning pointers
        // and not the models, so earlier results stay valid.
        loaded.push_back(db().load_model(path, &error));
        auto* m = lomb_model_cast<CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL>(loaded.back().get());
        return m ? m->get_payload() : nullptr;
    }

    QUIET_MESSAGES quiet;
    // SetUp registers the address of this member, so TearDown has to withdraw it before the
    // fixture is destroyed.
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
    std::vector<std::unique_ptr<LOMB_MODEL>> loaded;
};

TEST_F(VeskViewerFlow, EachDumpedPartitionHoldsItsRegionAndBoundary) {
    TARN_PARTITION& top = *TARN_ROOT::get().get_design()->get_top_partition();
    const std::string mid = partition("mid_part").get_db_path().get_field(LOMB_PATH::LOCATION_2);
    const std::string leaf = partition("leaf_part").get_db_path().get_field(LOMB_PATH::LOCATION_2);
    const std::string root = top.get_db_path().get_field(LOMB_PATH::LOCATION_2);
    ASSERT_NE(mid, leaf);
    ASSERT_EQ(run("uniquify"), TCL_OK) << text;
    EXPECT_EQ(viewer_models(), (std::set<std::string>{root + "/rtlv_netlist", root + "/rtlv_names",
                                                      mid + "/rtlv_netlist", mid + "/rtlv_names",
                                                      leaf + "/rtlv_netlist", leaf + "/rtlv_names"}));
    const CDB_SGATE_RECONSTRUCT_ENTRY* of_top = load_entry(top, "rtlv_netlist");
    ASSERT_NE(of_top, nullptr);
    ASSERT_EQ(of_top->reconstruct_vec.size(), 2u) << "the top and its boundary u_mid, not u_leaf below it";
    EXPECT_FALSE(of_top->reconstruct_vec[0]->boundary);
    EXPECT_TRUE(of_top->reconstruct_vec[1]->boundary);
    // The index points into partition_vec: entry 0 is the dumped partition itself and entry 1 its
    // boundary partition, here mid.
    EXPECT_EQ(of_top->reconstruct_vec[1]->partition_block_index, 1u);
    EXPECT_EQ(of_top->partition_vec.size(), 2u);
    EXPECT_EQ(of_top->partition_vec[1], mid);
    const CDB_SGATE_RECONSTRUCT_ENTRY* of_mid = load_entry(partition("mid_part"), "rtlv_netlist");
    ASSERT_NE(of_mid, nullptr);
    ASSERT_EQ(of_mid->reconstruct_vec.size(), 2u);
    // The same shape one level down: mid comes first and the nested leaf is its boundary.
    EXPECT_EQ(of_mid->partition_vec, (std::vector<std::string>{mid, leaf}));
    EXPECT_GT(of_mid->reconstruct_vec[0]->node_count, 0u);
}

TEST_F(VeskViewerFlow, LargeDesignIsChunkedAndNoEarlierModelSurvives) {
    TARN_PARTITION& top = *TARN_ROOT::get().get_design()->get_top_partition();
    const std::string root = top.get_db_path().get_field(LOMB_PATH::LOCATION_2);
    const std::string mid = partition("mid_part").get_db_path().get_field(LOMB_PATH::LOCATION_2);
    // An earlier run cut the top into four chunks and left names behind.
    for (const char* model : {"rtlv_netlist", "rtlv_netlist1", "rtlv_netlist3", "rtlv_names3"})
        store_stale(top, model);
    store_stale(partition("mid_part"), "rtlv_names2");
    // Thresholds this low make even this small design count as large. They have to be set before
    // uniquify runs.
    cfg_set_value("vesk_netlist_dumper_hierarchy_threshold", "1");
    cfg_set_value("vesk_netlist_dumper_node_threshold", "0");
    cfg_set_on("vesk_splitter_sanity_check");
    ASSERT_EQ(run("uniquify"), TCL_OK) << text;
    const std::set<std::string> models = viewer_models();
    // The new run has chunks 0 and 1 only, so names numbered 2 or higher can come only from the
    // stored leftovers. The stale "rtlv_netlist1" is not listed because the new run writes a model
    // of that name itself.
    for (const std::string& stale : {root + "/rtlv_netlist3", root + "/rtlv_names3", mid + "/rtlv_names2"})
        EXPECT_EQ(models.count(stale), 0u) << stale << " survived";
    // Two members each, the dumped partition alone in chunk 0.
    for (const std::string& field : {root, mid}) {
        for (const char* model : {"rtlv_netlist", "rtlv_names", "rtlv_netlist1", "rtlv_names1"})
            EXPECT_EQ(models.count(field + "/" + model), 1u) << field << "/" << model;
    }
    const CDB_SGATE_RECONSTRUCT_ENTRY* chunk0 = load_entry(top, "rtlv_netlist");
    const CDB_SGATE_RECONSTRUCT_ENTRY* chunk1 = load_entry(top, "rtlv_netlist1");
    ASSERT_TRUE(chunk0 && chunk1);
    EXPECT_EQ(chunk0->reconstruct_vec.size(), 1u);
    EXPECT_EQ(chunk1->reconstruct_vec.size(), 1u);
    // Indexes start again in each chunk: u_mid is member 1 of the top but record 0 of chunk 1.
    EXPECT_TRUE(chunk1->reconstruct_vec[0]->boundary);
    EXPECT_TRUE(chunk1->partition_vec.empty()) << "the partition names stay in chunk 0";
}

// A model that cannot be stored is said with its path and the reason, and
// uniquify goes on.
TEST_F(VeskViewerFlow, FailedStoreIsSaidWithPathAndReason) {
    TARN_PARTITION& top = *TARN_ROOT::get().get_design()->get_top_partition();
    LOMB_PATH path = top.get_db_path();
    path.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    path.set_field(LOMB_PATH::ITERATION, "0");
    path.set_field(LOMB_PATH::MODEL, "rtlv_netlist");
    // A file where the model's folder should be.
    const fs::path folder = fs::path(db().path_to_file(path)).parent_path();
    // The folder may already exist and has to go first, since a file cannot take the name of an
    // existing folder. Its parent is created so that the blocking file can be written.
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    // Messages from SetUp are dropped, so what is collected below comes from uniquify.
    msg_get_default_report()->clear();
    run("uniquify");
    fs::remove(folder);
    std::vector<std::string> said;
    for (const MSG_RECORD& r : msg_get_default_report()->records())
        if (r.name == "WVESK_VIEWER_DATA_NOT_WRITTEN") said.push_back(r.text);
    ASSERT_FALSE(said.empty()) << text;
    // A "%s" left in the text would mean that an argument was not filled in.
    EXPECT_EQ(said.front().find("%s"), std::string::npos) << said.front();
    EXPECT_NE(said.front().find(path.to_string()), std::string::npos) << said.front();
    EXPECT_NE(said.front().find("Cannot write design database model"), std::string::npos) << said.front();
}

TEST_F(VeskViewerFlow, SkipSwitchWritesNothing) {
    // The run itself must still succeed; only the viewer models are left out.
    cfg_set_on("vesk_skip_dump_netlist_for_rtlv");
    ASSERT_EQ(run("uniquify"), TCL_OK) << text;
    EXPECT_TRUE(viewer_models().empty());
}

}  // namespace

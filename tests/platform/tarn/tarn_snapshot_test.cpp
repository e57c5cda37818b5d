// Snapshots of a partitioned design saved to and loaded from the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "atom/atom.h"
#include "hdb/hdb_model.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "tarn/tarn_partition_snapshot.h"

namespace fs = std::filesystem;

// Two partitions with different contents are saved under two iterations, loaded into a second
// design and compared model by model; then one saved file is cut short to see the load refuse it.
TEST(TarnSnapshot, SavesAndLoadsEveryPartitionsModels) {
    // The process id keeps test processes running at the same time in separate folders, and the
    // removal clears what an earlier process with the same id left there.
    fs::path dir = fs::temp_directory_path() / ("tv_tarn_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db((dir / "tv_db").string());
    tarn_register_standard_model_handlers(db);

    TARN_DESIGN d("top");
    TARN_PARTITION* top = d.create_partition(nullptr, "top");
    TARN_PARTITION* core = d.create_partition(top, "core");
    // Gives a partition's SYNTHESIZED state three models that hang together: the names, a gate
    // hierarchy filed under the partition's own name, and an atom netlist. The last two refer to
    // instances in the first, which is what the load has to join up again.
    auto fill = [](TARN_PARTITION* p, int luts) {
        HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
        HDB_INSTANCE_NAME* root = ns->create_instance_name_from_path("|" + p->get_name());
        auto* hier = new CDB_SGATE_HIERARCHY();
        hier->set_namespace(ns);
        hier->set_instance_name(root);
        auto* nl = new CDB_SGATE_NETLIST();
        hier->set_netlist(nl);
        auto* in = new CDB_SGATE_IO(root->create_name("in"), CDB_IO_INPUT);
        nl->add_node(in);
        for (int i = 0; i < luts; ++i) {
            auto* lut = new CDB_SGATE_LUT(root->create_name("l" + std::to_string(i)), 2, CDB_LUTMASK(0x8, 2));
            nl->add_node(lut);
            // One input feeds term 0 of each LUT, so its fanout is 3 in top and 5 in core. Loading
            // one partition's netlist into the other would therefore show up in the comparison.
            in->get_preferred_oterm()->insert_fanout(lut->get_iterm(0));
        }
        auto* atoms = new CDB_ATOM_NETLIST();
        atoms->add_node(std::make_unique<CDB_ATOM_NODE>(45, root));
        TARN_STATE& st = p->get_state(TARN_SNAPSHOT_BASE::SYNTHESIZED);
        st.add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(ns));
        st.add(p->get_name(), std::make_unique<CDB_SGATE_LOMB_MODEL>(hier));
        st.add("netlist", std::make_unique<CDB_ATOM_LOMB_MODEL>(atoms));
    };
    fill(top, 3);
    fill(core, 5);
    std::string err;
    ASSERT_TRUE(d.save_snapshot(db, TARN_SNAPSHOT_BASE::SYNTHESIZED, 0, &err)) << err;
    ASSERT_TRUE(d.save_snapshot(db, TARN_SNAPSHOT_BASE::SYNTHESIZED, 1, &err)) << err;
    // The path is asked for with iteration -1 and no model name; of the two saved iterations, 0
    // and 1, the later one is the answer.
    EXPECT_EQ(db.current_iteration(core->model_path(TARN_SNAPSHOT_BASE::SYNTHESIZED, -1, "")), 1);

    // The receiving design gets the same partition names and nesting by hand, since this test is
    // about the models; making the partitions from the database is tested further down.
    TARN_DESIGN back("top");
    TARN_PARTITION* btop = back.create_partition(nullptr, "top");
    TARN_PARTITION* bcore = back.create_partition(btop, "core");
    ASSERT_TRUE(back.load_snapshot(db, TARN_SNAPSHOT_BASE::SYNTHESIZED, &err)) << err;
    for (auto [a, b] : {std::pair{top, btop}, std::pair{core, bcore}}) {
        TARN_STATE& sa = a->get_state(TARN_SNAPSHOT_BASE::SYNTHESIZED);
        TARN_STATE& sb = b->get_state(TARN_SNAPSHOT_BASE::SYNTHESIZED);
        ASSERT_EQ(sb.size(), 3u);
        auto* na = lomb_model_cast<HDB_MODEL>(sa.find("names"));
        auto* nb = lomb_model_cast<HDB_MODEL>(sb.find("names"));
        ASSERT_TRUE(na && nb);
        // The compare functions return a text that is empty when both sides match, so on a
        // mismatch the test output shows that text.
        EXPECT_EQ(hdb_compare_namespaces(*na->get_namespace(), *nb->get_namespace()), "");
        auto* ga = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(sa.find(a->get_name()));
        auto* gb = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(sb.find(b->get_name()));
        ASSERT_TRUE(ga && gb);
        EXPECT_EQ(cdb_sgate_compare(*ga->get_sgate_hierarchy(), *gb->get_sgate_hierarchy()), "");
        // This compares pointers, not contents: the loaded hierarchy must use the very namespace
        // held by the loaded names model. A second, equal copy would pass the comparison above and
        // fail here.
        EXPECT_EQ(gb->get_sgate_hierarchy()->get_namespace(), nb->get_namespace());
        auto* aa = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(sa.find("netlist"));
        auto* ab = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(sb.find("netlist"));
        ASSERT_TRUE(aa && ab);
        EXPECT_EQ(cdb_atom_compare(*aa->get_atom_netlist(), *ab->get_atom_netlist()), "");
        // The same rule for the atoms, checked through the instance name of the first node, which
        // was the root instance when the state was filled.
        EXPECT_EQ(ab->get_atom_netlist()->raw_nodes()[0]->get_instance_name()->get_namespace(), nb->get_namespace());
    }

    // A damaged file of the latest iteration fails the load and names the file;
    // the partition keeps what it had.
    std::string file = db.path_to_file(core->model_path(TARN_SNAPSHOT_BASE::SYNTHESIZED, 1, "core"));
    // Only core's gate model of iteration 1 is halved. Iteration 0 still has its whole file, so
    // the expected failure also shows that the load does not fall back to an older iteration.
    fs::resize_file(file, fs::file_size(file) / 2);
    EXPECT_FALSE(back.load_snapshot(db, TARN_SNAPSHOT_BASE::SYNTHESIZED, &err));
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_EQ(bcore->get_state(TARN_SNAPSHOT_BASE::SYNTHESIZED).size(), 3u);
    fs::remove_all(dir);
}

TEST(LombService, ListsOnlyWellFormedModelsAndEncodesFields) {
    fs::path dir = fs::temp_directory_path() / ("tv_list_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db((dir / "tv_db").string());
    tarn_register_standard_model_handlers(db);
    HDB_MODEL m(HDB_NAMESPACE::create());
    LOMB_PATH p;
    // Texts that would go wrong as plain folder names: one climbs two levels up, one adds a level,
    // one is empty and one holds a blank.
    p.set_location("../..", "a/b", "", "x y");
    p.set_field(LOMB_PATH::SNAPSHOT, "elaborated");
    p.set_iteration(3);
    p.set_field(LOMB_PATH::MODEL, "names");
    m.set_path(p);
    std::string err;
    ASSERT_TRUE(db.store_model(m, &err)) << err;
    // The file stays inside the database folder whatever the field texts.
    std::string file = db.path_to_file(p);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the file's path begins with the database folder. Both paths are normalised first, because a
    // \"..\" left in the text could hide a way out of the folder.
    EXPECT_EQ(fs::weakly_canonical(file).string().rfind(fs::weakly_canonical(dir / "tv_db").string(), 0), 0u) << file;
    // A path with no field set leaves nothing out of the list. The one entry must equal p, so the
    // odd field texts have to come back exactly as they were given.
    LOMB_PATH any;
    auto list = db.list_models(any);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], p);
    EXPECT_EQ(db.resolve_latest(p), p);
    LOMB_PATH other = p;
    other.set_field(LOMB_PATH::SNAPSHOT, "final");
    // Nothing was stored for this snapshot, and the answer is an empty path, not the nearest
    // stored one.
    EXPECT_TRUE(db.resolve_latest(other).is_empty());
    LOMB_PATH wild = p;
    // Only the iteration differs from the path that was stored successfully, so the refusal is due
    // to the wildcard: a pattern can select models but is no place to store one.
    wild.set_field(LOMB_PATH::ITERATION, "*");
    m.set_path(wild);
    EXPECT_FALSE(db.store_model(m, &err));
    fs::remove_all(dir);
}

namespace {

// A design saved whole at "partitioned": the top on the root of the
// design's names, "mid" on |u_mid of them, "odd" below it on an instance
// whose leaf needs escaping, and "side" below mid on an instance of mid's
// own names.
struct SAVED_TREE {
    fs::path dir = fs::temp_directory_path() / ("tv_tree_" + std::to_string(::getpid()));
    // Held by pointer so that the service is made in the constructor body, after the old folder
    // has been removed.
    std::unique_ptr<LOMB_SERVICE> db;
    TARN_DESIGN design{"top"};
    // No names model is made for this namespace. What is known of its instances after a load has
    // to come from the paths in the manifest.
    HDB_NAMESPACE* design_names = HDB_NAMESPACE::create();

    SAVED_TREE() {
        fs::remove_all(dir);
        db = std::make_unique<LOMB_SERVICE>((dir / "tv_db").string());
        tarn_register_standard_model_handlers(*db);
        TARN_PARTITION* top = design.create_partition(nullptr, "Top", design_names->get_root());
        TARN_PARTITION* mid = design.create_partition(top, "mid", design_names->create_instance_name_from_path("|u_mid"));
        // The only partition with the flag set, so a load that lost it or gave it to all would be
        // noticed.
        mid->set_user_partition(true);
        // The leaf holds a blank, a bar and a percent sign, which in the manifest separate fields,
        // separate path levels and start an escape. It is made from its parent and leaf text
        // because a path string would be split at the bar.
        HDB_INSTANCE_NAME* odd_inst = design_names->create_instance_name(mid->get_root_iname(), "u odd|%1");
        design.create_partition(mid, "odd", odd_inst);
        for (TARN_PARTITION* p : design.partitions()) {
            HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
            ns->create_instance_name_from_path("|" + p->get_name() + "_net");
            p->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(ns));
        }
        // This must follow the loop, which gives mid the names that the instance is made in. It
        // must also precede the save, so that mid's saved names contain |s|t for the load to find.
        design.create_partition(mid, "side", mid->get_hdb()->create_instance_name_from_path("|s|t"));
        design.get_partition("side")->get_state().add(TARN_PARTITION::NAMES_MODEL,
                                                      std::make_unique<HDB_MODEL>(HDB_NAMESPACE::create()));
        TARN_SNAPSHOT_SAVE save(*db, *top, TARN_SNAPSHOT_BASE::PARTITIONED);
        std::string err;
        // The checks here are EXPECT because ASSERT returns from the function, which a constructor
        // does not allow. Commit comes after all four partitions have been saved.
        for (TARN_PARTITION* p : design.partitions()) EXPECT_TRUE(save.save(*p, {}, false, &err)) << err;
        EXPECT_TRUE(save.commit(&err)) << err;
    }
    // Runs even when an ASSERT ends a test early, so the folder does not stay behind.
    ~SAVED_TREE() { fs::remove_all(dir); }
    std::string manifest_path() const {
        return tarn_snapshot_manifest_path(*db, *design.get_top_partition(), TARN_SNAPSHOT_BASE::PARTITIONED);
    }
};

// A file that cannot be opened reads as empty text, which the callers' checks on the contents then
// report.
std::string read_text(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed before the statement ends and the
// next reader sees the full text.
void write_text(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

// Walks from the instance up to the root and puts each name in front, without escaping: the leaf
// \"u odd|%1\" below u_mid gives \"|u_mid|u odd|%1\". The root itself and a null pointer both give
// an empty text.
std::string hpath(const HDB_INSTANCE_NAME* n) {
    std::string out;
    for (; n && !n->is_root(); n = n->get_parent()) out.insert(0, "|" + std::string(n->name()));
    return out;
}

}  // namespace

TEST(TarnSnapshot, LoadMakesTheSavedPartitionTreeAgain) {
    SAVED_TREE saved;
    // A new process's design: only the top, on names that lack the saved
    // instances of the design's names.
    HDB_NAMESPACE* fresh_names = HDB_NAMESPACE::create();
    TARN_DESIGN back("top");
    back.create_partition(nullptr, "Top", fresh_names->get_root());
    std::string err;
    ASSERT_TRUE(back.load_snapshot(*saved.db, TARN_SNAPSHOT_BASE::PARTITIONED, &err)) << err;

    // The in_design_names field says which namespace must hold the instance: the one passed to the
    // new design's top, or the names model loaded for the parent partition.
    struct EXPECTED {
        const char* name;
        const char* parent;
        const char* instance;
        bool in_design_names;
        bool user;
    };
    for (const EXPECTED& e : {EXPECTED{"mid", "Top", "|u_mid", true, true},
                              EXPECTED{"odd", "mid", "|u_mid|u odd|%1", true, false},
                              EXPECTED{"side", "mid", "|s|t", false, false}}) {
        SCOPED_TRACE(e.name);
        TARN_PARTITION* p = back.get_partition(e.name);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->get_parent(), nullptr);
        EXPECT_EQ(p->get_parent()->get_name(), e.parent);
        EXPECT_EQ(p->is_user_partition(), e.user);
        EXPECT_EQ(p->get_vlnv().name, e.name);
        ASSERT_NE(p->get_root_iname(), nullptr);
        EXPECT_EQ(hpath(p->get_root_iname()), e.instance);
        auto* parent_names =
            lomb_model_cast<HDB_MODEL>(p->get_parent()->get_state(TARN_SNAPSHOT_BASE::PARTITIONED).find("names"));
        ASSERT_NE(parent_names, nullptr);
        // Pointer identity again: mid and odd must sit on the caller's own names, side on the
        // names object just loaded for mid.
        EXPECT_EQ(p->get_root_iname()->get_namespace(), e.in_design_names ? fresh_names : parent_names->get_namespace());
        // Its own models were loaded too.
        EXPECT_NE(p->get_state(TARN_SNAPSHOT_BASE::PARTITIONED).find("names"), nullptr);
    }
    EXPECT_EQ(back.partition_count(), 4u);

    // Loading again makes nothing twice; the partition on the parent's names
    // moves to the names loaded now (the old ones are gone).
    ASSERT_TRUE(back.load_snapshot(*saved.db, TARN_SNAPSHOT_BASE::PARTITIONED, &err)) << err;
    EXPECT_EQ(back.partition_count(), 4u);
    auto* mid_names = lomb_model_cast<HDB_MODEL>(back.get_partition("mid")->get_state(TARN_SNAPSHOT_BASE::PARTITIONED).find("names"));
    EXPECT_EQ(back.get_partition("side")->get_root_iname()->get_namespace(), mid_names->get_namespace());

    // A saved instance its parent's names do not hold fails the load and
    // names the partition.
    std::string text = read_text(saved.manifest_path());
    // This is the tail of side's line: the instance path without its leading bar, then the
    // partition's name. The new text cuts the manifest here and ends it with a path that is well
    // formed but unknown to mid's names, so the lookup fails and not the parsing.
    const size_t at = text.find(" s|t side");
    ASSERT_NE(at, std::string::npos) << text;
    write_text(saved.manifest_path(), text.substr(0, at) + " s|gone side\n");
    TARN_DESIGN broken("top");
    broken.create_partition(nullptr, "Top", HDB_NAMESPACE::create()->get_root());
    EXPECT_FALSE(broken.load_snapshot(*saved.db, TARN_SNAPSHOT_BASE::PARTITIONED, &err));
    EXPECT_NE(err.find("\"side\""), std::string::npos) << err;
    EXPECT_NE(err.find("|s|gone"), std::string::npos) << err;
}

TEST(TarnSnapshot, ManifestWithoutTheTreeStillLoadsAndBrokenTreeLinesAreRefused) {
    SAVED_TREE saved;
    const std::string text = read_text(saved.manifest_path());
    ASSERT_EQ(text.rfind("torvane-design-manifest 2\n", 0), 0u) << text;
    std::string without_tree = "torvane-design-manifest 1\n";
    // Skips the version line, then copies the other lines in order except those of the tree. The
    // result is a version 1 manifest of the same saved models.
    std::istringstream lines(text.substr(text.find('\n') + 1));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("child ", 0) != 0) without_tree += line + "\n";

    struct CASE {
        const char* what;
        std::string text;
        bool readable;
        size_t places;
    };
    const std::string head = "torvane-design-manifest 2\ndesign d\npartition 0 Top\n";
    // A tree line holds the user flag, the parent, the instance path and the partition's name.
    // Four partitions give three such lines, as the top has none. The line added to the version 1
    // text has the same form as those of version 2, so there it is the version that makes it
    // unreadable.
    for (const CASE& c : {CASE{"as saved", text, true, 3}, CASE{"written before the tree was kept", without_tree, true, 0},
                          CASE{"tree line in the old version", without_tree + "child 0 Top u_mid mid\n", false, 0},
                          CASE{"bad escape", head + "child 0 Top u%zz mid\n", false, 0},
                          CASE{"empty leaf", head + "child 0 Top u||v mid\n", false, 0},
                          CASE{"no name", head + "child 1 Top u_mid\n", false, 0},
                          CASE{"user flag not 0 or 1", head + "child 2 Top u_mid mid\n", false, 0}}) {
        SCOPED_TRACE(c.what);
        write_text(saved.manifest_path(), c.text);
        auto manifest =
            tarn_read_snapshot_manifest(*saved.db, *saved.design.get_top_partition(), TARN_SNAPSHOT_BASE::PARTITIONED);
        ASSERT_EQ(manifest.has_value(), c.readable);
        if (manifest) {
            EXPECT_EQ(manifest->tree.size(), c.places);
        }
    }

    // Without the tree a new design loads as before: the top alone.
    write_text(saved.manifest_path(), without_tree);
    TARN_DESIGN back("top");
    back.create_partition(nullptr, "Top", HDB_NAMESPACE::create()->get_root());
    std::string err;
    ASSERT_TRUE(back.load_snapshot(*saved.db, TARN_SNAPSHOT_BASE::PARTITIONED, &err)) << err;
    // The models of mid, odd and side are still in the database, yet without tree lines the load
    // makes no partitions for them.
    EXPECT_EQ(back.partition_count(), 1u);
    EXPECT_NE(back.get_top_partition()->get_state(TARN_SNAPSHOT_BASE::PARTITIONED).find("names"), nullptr);
}

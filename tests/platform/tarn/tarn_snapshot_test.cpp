// Snapshots of a partitioned design saved to and loaded from the database.
#include <gtest/gtest.h>

#include <filesystem>

#include "atom/atom.h"
#include "hdb/hdb_model.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"

namespace fs = std::filesystem;

TEST(TarnSnapshot, SavesAndLoadsEveryPartitionsModels) {
    fs::path dir = fs::temp_directory_path() / ("tv_tarn_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    LOMB_SERVICE db((dir / "tv_db").string());
    tarn_register_standard_model_handlers(db);

    TARN_DESIGN d("top");
    TARN_PARTITION* top = d.create_partition(nullptr, "top");
    TARN_PARTITION* core = d.create_partition(top, "core");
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
    EXPECT_EQ(db.current_iteration(core->model_path(TARN_SNAPSHOT_BASE::SYNTHESIZED, -1, "")), 1);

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
        EXPECT_EQ(hdb_compare_namespaces(*na->get_namespace(), *nb->get_namespace()), "");
        auto* ga = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(sa.find(a->get_name()));
        auto* gb = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(sb.find(b->get_name()));
        ASSERT_TRUE(ga && gb);
        EXPECT_EQ(cdb_sgate_compare(*ga->get_sgate_hierarchy(), *gb->get_sgate_hierarchy()), "");
        EXPECT_EQ(gb->get_sgate_hierarchy()->get_namespace(), nb->get_namespace());
        auto* aa = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(sa.find("netlist"));
        auto* ab = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(sb.find("netlist"));
        ASSERT_TRUE(aa && ab);
        EXPECT_EQ(cdb_atom_compare(*aa->get_atom_netlist(), *ab->get_atom_netlist()), "");
        EXPECT_EQ(ab->get_atom_netlist()->raw_nodes()[0]->get_instance_name()->get_namespace(), nb->get_namespace());
    }

    // A damaged file of the latest iteration fails the load and names the file;
    // the partition keeps what it had.
    std::string file = db.path_to_file(core->model_path(TARN_SNAPSHOT_BASE::SYNTHESIZED, 1, "core"));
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
    p.set_location("../..", "a/b", "", "x y");
    p.set_field(LOMB_PATH::SNAPSHOT, "elaborated");
    p.set_iteration(3);
    p.set_field(LOMB_PATH::MODEL, "names");
    m.set_path(p);
    std::string err;
    ASSERT_TRUE(db.store_model(m, &err)) << err;
    // The file stays inside the database folder whatever the field texts.
    std::string file = db.path_to_file(p);
    EXPECT_EQ(fs::weakly_canonical(file).string().rfind(fs::weakly_canonical(dir / "tv_db").string(), 0), 0u) << file;
    LOMB_PATH any;
    auto list = db.list_models(any);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], p);
    EXPECT_EQ(db.resolve_latest(p), p);
    LOMB_PATH other = p;
    other.set_field(LOMB_PATH::SNAPSHOT, "final");
    EXPECT_TRUE(db.resolve_latest(other).is_empty());
    LOMB_PATH wild = p;
    wild.set_field(LOMB_PATH::ITERATION, "*");
    m.set_path(wild);
    EXPECT_FALSE(db.store_model(m, &err));
    fs::remove_all(dir);
}

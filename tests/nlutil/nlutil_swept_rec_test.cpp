// Swept records: list texts, root pruning and pairs, hierarchy paths, bus
// records, percentages, and whole design sweeps with records written to the
// records database (schema, serial against parallel writing, rows, reruns
// and a damaged file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unordered_map>
#include <sstream>
#include <thread>
#include <tuple>

#include "cfg/cfg.h"
#include "hdl/ddm_yosys_json.h"
#include "msg/msg.h"
#include "nlutil_sweep.h"
#include "nlutil_swept_rec.h"
#include "sqdb/sqdb.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

struct SCRATCH {
    fs::path dir;
    SCRATCH() {
        std::string tmpl = (fs::temp_directory_path() / "torvane_swept_rec_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~SCRATCH() { fs::remove_all(dir); }
};

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A design whose sweep leaves records in every kind of place: a child module
// used three times whose logic goes partly constant, a bus that loses bits,
// and a child whose whole logic is swept away.
constexpr const char* HIER_DESIGN = R"(
module leaf(input [3:0] a, input [3:0] b, input en, output [3:0] y, output z);
  assign y = en ? a & b : a | b;
  assign z = ^a;
endmodule
module gone(input [1:0] a, output y);
  assign y = a[0] & a[1];
endmodule
module top(input [3:0] a, input [3:0] b, output [3:0] y0, output [3:0] y1, output [3:0] y2, output z);
  wire unused, unused2, dead;
  leaf u0(.a(a), .b(b), .en(1'b0), .y(y0), .z(z));
  leaf u1(.a(a), .b(4'b1111), .en(1'b1), .y(y1), .z(unused));
  leaf u2(.a(4'b0000), .b(b), .en(1'b1), .y(y2), .z(unused2));
  gone g0(.a(a[1:0]), .y(dead));
endmodule
)";

struct SWEPT_DB {
    SCRATCH scratch;
    std::string db_path;
    std::string log;
};

// A child used twice whose register loses its only load in both
// occurrences: the port behind it, then the register bits, one record each
// per occurrence.
constexpr const char* TWICE_DESIGN = R"(
module leaf(input clk, input [3:0] a, output [3:0] y, output z);
  reg [3:0] r;
  always @(posedge clk) r <= a;
  assign y = a;
  assign z = r[0];
endmodule
module top(input clk, input [3:0] a, output [3:0] y0, output [3:0] y1);
  wire z0, z1;
  leaf u0(.clk(clk), .a(a), .y(y0), .z(z0));
  leaf u1(.clk(clk), .a(a), .y(y1), .z(z1));
endmodule
)";

// The design read into a design model (null with a test failure).
std::unique_ptr<DDM_DB> load_hier(const fs::path& dir, const char* design = HIER_DESIGN) {
    std::string src = (dir / "hier.v").string();
    std::ofstream(src) << design;
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "top";
    auto db = ddm_load_verilog({src}, options, &error);
    EXPECT_TRUE(db) << error;
    return db;
}

// Sweeps HIER_DESIGN in mode with records written into a fresh run folder.
void sweep_with_records(SWEPT_DB& out, int mode, bool parallel, const std::string& run_dir = "",
                        const char* design = HIER_DESIGN) {
    auto db = load_hier(out.scratch.dir, design);
    ASSERT_TRUE(db);
    DMS_DESIGN_HANDLE h(db.get());
    fs::path dir = run_dir.empty() ? out.scratch.dir / "run" : fs::path(run_dir);
    fs::create_directories(dir);
    cfg_set_on("nlutil_write_sql_records");
    if (parallel) cfg_set_on("nlutil_write_sql_parallel");
    else cfg_set_off("nlutil_write_sql_parallel");
    // Small batches, so that several hand-overs happen.
    cfg_set_value("nlutil_swept_record_writing_threshold", "3");
    nlutil_set_sweep_records_run_folder(h, dir.string());
    nlutil_sweep(h, static_cast<NLUTIL_SWEEP_MODE>(mode), true);
    nlutil_set_sweep_records_run_folder(h, "");
    cfg_reset();
    out.db_path = nlutil_sweep_records_path(dir.string());
}

}  // namespace

TEST(NlutilSweptRecords, ListTexts) {
    EXPECT_EQ(nlutil_format_int_array({}), "[0] {}");
    EXPECT_EQ(nlutil_format_int_array({7, 7}), "[2] {7,7}");
    EXPECT_EQ(nlutil_format_int_array({-1, 3}), "[2] {-1,3}");
    EXPECT_EQ(nlutil_format_uint_array({4000000000u}), "[1] {4000000000}");
    // The default limit is 100 elements; a longer list shows 100 and "...".
    std::vector<int> many(101, 1);
    std::string text = nlutil_format_int_array(many);
    EXPECT_EQ(text.substr(0, 8), "[101] {1");
    EXPECT_EQ(std::count(text.begin(), text.end(), '1'), 2 + 100);  // "101" and the elements
    EXPECT_EQ(text.substr(text.size() - 5), "1...}");
    EXPECT_EQ(nlutil_format_id_name_pair(nullptr, {5, -1}), "5");
}

TEST(NlutilSweptRecords, RootPruningKeepsOneRootPerBus) {
    NLUTIL_ROOT_RECORD_STATE st;
    st.m_record_to_bus.assign(9, -1);
    st.m_record_to_bus[2] = st.m_record_to_bus[3] = 7;
    st.m_record_to_bus[8] = 8;
    struct CASE {
        const char* threshold;
        std::vector<uint32_t> expected;
    } cases[] = {{"3", {5, 2, 8}}, {"0", {2, 3, 5, 8}}, {"4", {2, 3, 5, 8}}, {"1", {5}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.threshold);
        cfg_set_value("nlutil_sweep_root_record_threshold", c.threshold);
        std::vector<uint32_t> roots = {8, 3, 5, 2, 3};
        nlutil_prune_root_related_records(st, roots);
        EXPECT_EQ(roots, c.expected);
    }
    cfg_reset();
}

TEST(NlutilSweptRecords, RootPairsOfABatch) {
    // Records 10..13: 12 is its own root, 13 has roots 4 and 12, 11 none
    // (a skipped id), 10 root 1.
    NLUTIL_ROOT_RECORD_STATE st;
    st.m_root_record_index.assign(14, 0);
    st.m_root_record_vec = {1, 12, 4, 12};
    st.m_root_record_index[10] = 0;
    st.m_root_record_index[11] = 1;
    st.m_root_record_index[12] = 1;
    st.m_root_record_index[13] = 2;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    nlutil_collect_root_related_pairs(st, 12, pairs);
    EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{13, 4}, {13, 12}}));
    pairs.clear();
    nlutil_collect_root_related_pairs(st, 20, pairs);
    EXPECT_TRUE(pairs.empty());
}

// Finding the root records of a batch as a whole (as the writer thread
// does) gives the state and pairs that adding its records one by one (as
// the sweep does) and collecting the pairs from the batch's first record
// give: roots through chains of causes, several roots pruned to the
// threshold with one per bus, record ids with gaps, batches of any size.
TEST(NlutilSweptRecords, BatchRootsMatchRecordByRecord) {
    std::mt19937 rng(7);
    struct REC {
        uint32_t id;
        int32_t bus;
        std::vector<uint32_t> related;
    };
    std::vector<REC> recs;
    uint32_t id = 3;
    for (int k = 0; k < 3000; ++k) {
        id += 1 + (rng() % 7 == 0 ? rng() % 4 : 0);
        REC r{id, -1, {}};
        const unsigned causes = recs.empty() || rng() % 4 == 0 ? 0 : 1 + rng() % 6;
        for (unsigned c = 0; c < causes; ++c) {
            // Mostly the records just before, sometimes one far back.
            const size_t back = rng() % 3 == 0 ? rng() % recs.size() : std::min<size_t>(recs.size() - 1, rng() % 5);
            r.related.push_back(recs[recs.size() - 1 - back].id);
        }
        if (causes == 0 && rng() % 2) r.bus = static_cast<int32_t>(rng() % 40);
        recs.push_back(r);
    }
    for (const char* threshold : {"3", "1", "0"}) {
        SCOPED_TRACE(threshold);
        cfg_set_value("nlutil_sweep_root_record_threshold", threshold);
        NLUTIL_ROOT_RECORD_STATE one, whole;
        std::vector<uint32_t> roots;
        std::vector<std::pair<uint32_t, uint32_t>> expected, got;
        for (size_t first = 0, size = 1; first < recs.size(); first += size, size = size * 3 + 1) {
            NLUTIL_RECORD_BATCH batch;
            for (size_t k = first; k < std::min(recs.size(), first + size); ++k) {
                ASSERT_TRUE(nlutil_add_root_records(one, recs[k].id, recs[k].bus, recs[k].related, roots));
                NLUTIL_SWEPT_RECORD r;
                r.m_record_id = recs[k].id;
                r.m_bus_record_id = recs[k].bus;
                r.m_related_records = recs[k].related;
                batch.push(r);
            }
            nlutil_collect_root_related_pairs(one, recs[first].id, expected);
            EXPECT_EQ(nlutil_add_batch_root_records(whole, batch, roots, got), "");
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(whole.m_root_record_index, one.m_root_record_index);
        EXPECT_EQ(whole.m_root_record_vec, one.m_root_record_vec);
        EXPECT_EQ(whole.m_record_to_bus, one.m_record_to_bus);
        EXPECT_EQ(whole.m_max_roots, one.m_max_roots);
        EXPECT_EQ(whole.m_max_roots_record, one.m_max_roots_record);
        EXPECT_GT(got.size(), recs.size() / 2);
        // A record whose causes have no roots (not added before it) is an
        // error, named in the text.
        NLUTIL_RECORD_BATCH bad;
        NLUTIL_SWEPT_RECORD r;
        r.m_record_id = id + 10;
        r.m_related_records = {id + 5};
        bad.push(r);
        EXPECT_NE(nlutil_add_batch_root_records(whole, bad, roots, got).find(std::to_string(id + 10)),
                  std::string::npos);
    }
    cfg_reset();
}

// The related records of design objects by address: whatever was stored and
// not removed is found and nothing else, while the bits are laid down again
// (removed addresses, many addresses) and grow.
TEST(NlutilSweptRecords, RelatedMapFindsWhatIsStored) {
    std::vector<uint64_t> objects(400000);
    NLUTIL_RELATED_MAP map;
    // Each object's first id and how many were added to it.
    std::unordered_map<const void*, std::pair<int, size_t>> ref;
    std::mt19937 rng(11);
    const size_t start_bits = map.num_bits();
    auto check = [&](size_t upto) {
        for (size_t k = 0; k < upto; ++k) {
            const void* o = &objects[k];
            auto it = ref.find(o);
            auto found = map.find(o);
            ASSERT_EQ(found != map.end(), it != ref.end()) << k;
            if (it != ref.end()) {
                EXPECT_EQ(found->second.front(), it->second.first) << k;
                EXPECT_EQ(found->second.size(), it->second.second) << k;
            }
            EXPECT_EQ(map.count(o), ref.count(o));
        }
        EXPECT_EQ(map.size(), ref.size());
    };
    // Phases: store and remove among few objects (removed addresses leave
    // bits behind), then many objects stored at once, then most removed.
    struct PHASE {
        size_t objects, steps;
        unsigned remove_in_8;
    } phases[] = {{1000, 200000, 4}, {400000, 300000, 1}, {400000, 300000, 7}};
    for (const PHASE& p : phases) {
        for (size_t step = 0; step < p.steps; ++step) {
            const size_t k = rng() % p.objects;
            const void* o = &objects[k];
            if (rng() % 8 < p.remove_in_8) {
                EXPECT_EQ(map.erase(o), ref.erase(o));
            } else {
                const int v = static_cast<int>(step);
                map[o].push_back(v);
                ++ref.try_emplace(o, v, 0).first->second.second;
            }
        }
        check(p.objects);
        EXPECT_LE(map.num_set_bits(), map.num_bits() / 16);
    }
    EXPECT_GT(map.num_bits(), start_bits);
}

// The list of an object asked for lately is handed out only while it is
// the map's: never for an object not asked for, nor after the map added
// another object (its table may have moved) or removed the object; what is
// added through it is what the map finds.
TEST(NlutilSweptRecords, RecentListIsHandedOutOnlyWhileItStands) {
    std::vector<uint64_t> objects(5000);
    NLUTIL_RELATED_MAP map;
    const void* a = &objects[0];
    const void* b = &objects[1];
    EXPECT_EQ(map.recent(a), nullptr);
    map[a].push_back(1);
    ASSERT_EQ(map.recent(a), &map[a]);
    map.recent(a)->push_back(2);
    EXPECT_EQ(map.find(a)->second, NLUTIL_GROUP_IDS({1, 2}));
    EXPECT_EQ(map.recent(b), nullptr);
    // Adding b forgets a's list; asking for a again brings it back.
    map[b].push_back(3);
    EXPECT_EQ(map.recent(a), nullptr);
    EXPECT_EQ(map.recent(b), &map[b]);
    EXPECT_EQ(map.recent(a), &map[a]);
    // Many more objects: the table grows and moves; every list handed out
    // afterwards is the one the map finds.
    for (size_t k = 2; k < objects.size(); ++k) map[&objects[k]].push_back(static_cast<int>(k));
    for (size_t k = 0; k < objects.size(); k += 97) {
        const void* o = &objects[k];
        NLUTIL_GROUP_IDS& ids = map[o];
        ASSERT_EQ(map.recent(o), &ids) << k;
        map.recent(o)->push_back(-1);
        EXPECT_EQ(map.find(o)->second.back(), -1) << k;
    }
    map.erase(a);
    EXPECT_EQ(map.recent(a), nullptr);
    EXPECT_EQ(map.find(a), map.end());
}

// Id lists of every size class of their storage and past it (blocks
// reused once given back, larger lists from the heap), grown, copied and
// given back, on two threads at once and across them: each list keeps
// exactly the ids put in it.
TEST(NlutilSweptRecords, IdListsKeepTheirIdsThroughTheirStorage) {
    auto fill = [](NLUTIL_GROUP_IDS& l, size_t n, int seed) {
        for (size_t k = 0; k < n; ++k) l.push_back(seed * 7919 + static_cast<int>(k));
    };
    auto holds = [](const NLUTIL_GROUP_IDS& l, size_t n, int seed) {
        if (l.size() != n) return false;
        for (size_t k = 0; k < n; ++k)
            if (l[k] != seed * 7919 + static_cast<int>(k)) return false;
        return true;
    };
    // Sizes around each power of two from 8 ids to past 4096 (16 KiB).
    std::vector<size_t> sizes;
    for (size_t p = 8; p <= 8192; p *= 2)
        for (size_t n : {p - 1, p, p + 1}) sizes.push_back(n);
    std::vector<std::vector<NLUTIL_GROUP_IDS>> made(2);
    auto work = [&](int t) {
        std::vector<NLUTIL_GROUP_IDS>& lists = made[static_cast<size_t>(t)];
        for (int round = 0; round < 20; ++round) {
            lists.clear();
            for (size_t i = 0; i < sizes.size(); ++i) {
                lists.emplace_back();
                fill(lists.back(), sizes[i], t * 1000 + static_cast<int>(i));
            }
            // Every other list given back, the rest copied and grown.
            for (size_t i = 0; i < lists.size(); i += 2) NLUTIL_GROUP_IDS().swap(lists[i]);
            for (size_t i = 1; i < lists.size(); i += 2) {
                NLUTIL_GROUP_IDS copy = lists[i];
                lists[i].reserve(lists[i].size() * 3);
                if (copy != lists[i]) return false;
            }
        }
        for (size_t i = 1; i < lists.size(); i += 2)
            if (!holds(lists[i], sizes[i], t * 1000 + static_cast<int>(i))) return false;
        return true;
    };
    bool other = false;
    std::thread th([&] { other = work(1); });
    const bool mine = work(0);
    th.join();
    EXPECT_TRUE(mine);
    EXPECT_TRUE(other);
    // The other thread's lists are given back here.
    made[1].clear();
    NLUTIL_GROUP_IDS again;
    fill(again, 5000, 3);
    EXPECT_TRUE(holds(again, 5000, 3));
}

TEST(NlutilSweptRecords, RelatedPairsAreSortedWithoutRepeats) {
    EXPECT_EQ(nlutil_pair_related_records({5, 3, 5}, {}), (NLUTIL_ID_NAME_PAIRS{{3, -1}, {5, -1}}));
    EXPECT_EQ(nlutil_pair_related_records({5, 5, 3}, {2, 1, 9}), (NLUTIL_ID_NAME_PAIRS{{3, 9}, {5, 1}, {5, 2}}));
}

TEST(NlutilSweptRecords, RemovedPercentages) {
    struct CASE {
        int64_t pre, post;
        int32_t percent;
    } cases[] = {{4, 1, 75}, {3, 1, 66}, {0, 5, 0}, {8, 0, 100}, {30000000, 0, 100}, {2000000000, 1000000000, 50}};
    for (const CASE& c : cases) EXPECT_EQ(nlutil_removed_percent(c.pre, c.post), c.percent) << c.pre << "->" << c.post;
}

TEST(NlutilSweptRecords, NameManagerPathsAndRecordTables) {
    TORVANE_REQUIRE_TOOLS("yosys");
    SCRATCH s;
    std::string src = (s.dir / "n.v").string();
    std::ofstream(src) << R"(
module n(input a, output y); assign y = ~a; endmodule
module m(input a, output y); n c(.a(a), .y(y)); endmodule
module t(input a, output y0, output y1); m a0(.a(a), .y(y0)); m b0(.a(a), .y(y1)); endmodule
)";
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "t";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    NLUTIL_NAME_MANAGER names;
    NLUTIL_SWEEP_RECORD_TABLES tables(names);
    auto texts = [&](const char* module) {
        std::vector<std::string> out;
        std::string t;
        for (uint32_t h : names.get_module_hpath_ids(db->find_local_module(module))) out.push_back(names.get_hpath_string(t, h));
        return out;
    };
    EXPECT_EQ(texts("t"), std::vector<std::string>{""});
    EXPECT_EQ(texts("m"), (std::vector<std::string>{"a0", "b0"}));
    EXPECT_EQ(texts("n"), (std::vector<std::string>{"a0|c", "b0|c"}));
    const size_t made = names.num_instance_names();
    texts("n");
    EXPECT_EQ(names.num_instance_names(), made) << "a second look-up creates nothing";
    // A one-level path shares its entry with the plain name; a deeper one
    // has its own.
    const std::vector<uint32_t>& m_ids = names.get_module_hpath_ids(db->find_local_module("m"));
    EXPECT_EQ(tables.get_hier_hpath_id(m_ids[0]), tables.get_hpath_id(names.get_name_id("a0")));
    const std::vector<uint32_t>& n_ids = names.get_module_hpath_ids(db->find_local_module("n"));
    EXPECT_NE(tables.get_hier_hpath_id(n_ids[0]), tables.get_hpath_id(names.get_name_id("c")));
    std::string t;
    EXPECT_EQ(tables.get_hpath_string(t, tables.get_hier_hpath_id(n_ids[1])), "b0|c");
    EXPECT_EQ(tables.get_reason_id("lost fanout"), tables.get_reason_id("lost fanout"));
    EXPECT_NE(tables.get_reason_id("lost fanout"), tables.get_reason_id("lost_fanout"));
    EXPECT_GE(tables.get_inst_type_id("COMB"), 1u);
}

// Rows whose paths are named later (by the writer thread, some by the
// sweep once it takes the paths back) get the path ids and texts that
// naming each row as it comes gives: hierarchy paths deeper than the top's
// instances, plain names of top instances, object names met before and new
// ones (short and long), an object name that is also a top instance's name,
// bus records named after their row, and a path the sweep asks for after
// taking them back.
TEST(NlutilSweptRecords, PathsNamedLaterComeInTheOrderOfTheRows) {
    DDM_DB db("named_later");
    DDM_MODULE* t = DDM_MODULE::allocate(&db, "t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_MODULE* n = DDM_MODULE::allocate(&db, "n");
    db.set_top_module(t);
    DDM_INSTANCE::allocate(t, m, "a0");
    DDM_INSTANCE::allocate(t, m, "b0");
    DDM_INSTANCE::allocate(m, n, "c");
    struct ROW {
        const char* module;  // the occurrences of its module, by index
        size_t occurrence;
        const char* object;  // null: none
        const char* bus;     // a bus record made for the row, null: none
    } rows[] = {{"n", 0, "g1", nullptr},  {"n", 0, "g2", "bus[3:0]"}, {"m", 1, "g1", nullptr}, {"t", 0, "a0", nullptr},
                {"m", 0, "x", "bus[3:0]"}, {"n", 1, "b0", nullptr},   {"t", 0, nullptr, nullptr}, {"m", 1, "g3", "w[1:0]"},
                {"n", 1, "g3", nullptr},  {"m", 0, "g4", nullptr},
                // Object names around the length where their look-up
                // changes (7 bytes and fewer against longer), and one with
                // a byte above 127.
                {"n", 0, "abcdefg", nullptr}, {"n", 0, "abcdefgh", nullptr}, {"m", 1, "abcdefg", nullptr},
                {"m", 0, "abcdef\xff", nullptr}, {"n", 1, "", nullptr}, {"t", 0, "abcdefgh", nullptr},
                {"m", 1, "abcdef", nullptr}, {"n", 0, "abcdefghij", nullptr}};
    constexpr size_t k_rows = sizeof(rows) / sizeof(rows[0]);
    // Each row named as it comes; then the sweep's own path after them.
    NLUTIL_NAME_MANAGER names;
    NLUTIL_SWEEP_RECORD_TABLES tables(names);
    std::vector<std::pair<uint32_t, int32_t>> want;
    std::vector<std::pair<uint32_t, uint32_t>> want_buses;
    for (const ROW& r : rows) {
        const uint32_t h = names.get_module_hpath_ids(db.find_local_module(r.module))[r.occurrence];
        const uint32_t path = tables.get_hier_hpath_id(h);
        want.emplace_back(path, r.object ? static_cast<int32_t>(tables.get_hpath_id(names.get_name_id(r.object))) : -1);
        if (r.bus) want_buses.emplace_back(path, tables.get_hpath_id(names.get_name_id(r.bus)));
    }
    const uint32_t want_last = tables.get_hpath_id(names.get_name_id("n"));
    // The same rows queued unnamed: the first ones named as a writer would,
    // the rest by the sweep as it takes the paths back to ask for its own.
    for (size_t split : {size_t{0}, size_t{4}, k_rows}) {
        SCOPED_TRACE(split);
        NLUTIL_NAME_MANAGER later_names;
        NLUTIL_SWEEP_RECORD_TABLES later(later_names);
        NLUTIL_RECORD_BATCH first, rest;
        std::vector<NLUTIL_BUS_RECORD> first_buses, rest_buses;
        for (size_t k = 0; k < k_rows; ++k) {
            const ROW& r = rows[k];
            NLUTIL_RECORD_BATCH& b = k < split ? first : rest;
            std::vector<NLUTIL_BUS_RECORD>& buses = k < split ? first_buses : rest_buses;
            const uint32_t h = later_names.get_module_hpath_ids(db.find_local_module(r.module))[r.occurrence];
            const NLUTIL_NAME_MANAGER::INSTANCE_NAME& in = later_names.instance_name(h);
            const bool top_child =
                in.m_parent_id != -1 && later_names.instance_name(static_cast<uint32_t>(in.m_parent_id)).m_name_id == -1;
            NLUTIL_SWEPT_RECORD rec;
            rec.m_record_id = static_cast<uint32_t>(k + 1);
            rec.m_hpath_id = h;
            if (r.bus) {
                buses.push_back({static_cast<uint32_t>(buses.size() + 1), static_cast<uint32_t>(b.size()),
                                 static_cast<uint32_t>(b.bus_names.size()), 11});
                b.bus_names.push_back(r.bus);
            }
            b.push(rec, {top_child ? later_names.name(in.m_name_id).c_str() : nullptr, r.object});
        }
        later.name_rows(first, first_buses);
        later.set_take_back([&] { later.name_rows(rest, rest_buses); });
        if (!rest.empty()) later.lend();
        EXPECT_EQ(later.get_hpath_id(later_names.get_name_id("n")), want_last);
        EXPECT_FALSE(later.lent());
        // Rows named once stay as they are.
        later.name_rows(first, first_buses);
        later.name_rows(rest, rest_buses);
        std::vector<std::pair<uint32_t, int32_t>> got;
        for (const NLUTIL_RECORD_BATCH* b : {&first, &rest})
            for (const NLUTIL_RECORD_ROW& row : b->records) got.emplace_back(row.m_hpath_id, row.m_object_name_id);
        EXPECT_EQ(got, want);
        std::vector<std::pair<uint32_t, uint32_t>> got_buses;
        for (const auto* list : {&first_buses, &rest_buses})
            for (const NLUTIL_BUS_RECORD& bus : *list) got_buses.emplace_back(bus.m_hpath_id, bus.m_name_id);
        EXPECT_EQ(got_buses, want_buses);
        ASSERT_EQ(later.num_paths(), tables.num_paths());
        std::string a, b;
        for (uint32_t id = 1; id < tables.num_paths(); ++id)
            EXPECT_EQ(later.get_hpath_string(a, id), tables.get_hpath_string(b, id)) << id;
    }
}

// Object names of rows named later, many of them short (looked up by their
// packed bytes) and some longer, of any bytes but zero and with repeats:
// each row gets the path id naming it as it comes gives, and that path
// gives its text back.
TEST(NlutilSweptRecords, ObjectNamesOfRowsNamedLaterKeepTheirTexts) {
    DDM_DB db("object_names");
    DDM_MODULE* t = DDM_MODULE::allocate(&db, "t");
    db.set_top_module(t);
    std::mt19937 rng(11);
    std::vector<std::string> texts;
    for (int k = 0; k < 3000; ++k) {
        if (!texts.empty() && rng() % 3 == 0) {
            texts.push_back(texts[rng() % texts.size()]);
            continue;
        }
        // Few distinct bytes, so that texts of one length often differ in
        // one byte only.
        std::string text(rng() % 11, 'a');
        for (char& c : text) c = static_cast<char>(rng() % 4 ? 'a' + rng() % 2 : 1 + rng() % 255);
        texts.push_back(text);
    }
    NLUTIL_NAME_MANAGER names, later_names;
    NLUTIL_SWEEP_RECORD_TABLES tables(names), later(later_names);
    const uint32_t h = names.get_module_hpath_ids(t).front();
    ASSERT_EQ(later_names.get_module_hpath_ids(t).front(), h);
    const uint32_t path = tables.get_hier_hpath_id(h);
    NLUTIL_RECORD_BATCH batch;
    for (size_t k = 0; k < texts.size(); ++k) {
        NLUTIL_SWEPT_RECORD rec;
        rec.m_record_id = static_cast<uint32_t>(k + 1);
        rec.m_hpath_id = h;
        batch.push(rec, {nullptr, texts[k].c_str()});
    }
    std::vector<NLUTIL_BUS_RECORD> no_buses;
    later.name_rows(batch, no_buses);
    ASSERT_EQ(batch.size(), texts.size());
    std::string text;
    for (size_t k = 0; k < texts.size(); ++k) {
        const NLUTIL_RECORD_ROW& row = batch.records[k];
        EXPECT_EQ(row.m_hpath_id, path) << k;
        const uint32_t want = tables.get_hpath_id(names.get_name_id(texts[k]));
        ASSERT_EQ(row.m_object_name_id, static_cast<int32_t>(want)) << k;
        EXPECT_EQ(later.get_hpath_string(text, want), texts[k]) << k;
    }
    EXPECT_EQ(later.num_paths(), tables.num_paths());
}

// Rows queued to be named later are held as runs until expanded: whatever
// field differs from the row before (each in turn, and at random), and
// with expansions in the middle of a batch (as when the sweep takes the
// paths back), the expanded batch holds what pushing each row as it comes
// gives: rows, related ids, name entries, in their order. A batch whose
// runs were not expanded is refused by the root records and the file
// builder.
TEST(NlutilSweptRecords, RowsQueuedAsRunsExpandToTheRowsPushedOneByOne) {
    static const char* const hiers[] = {nullptr, "u0", "u1"};
    static const char* const texts[] = {"g0", "g1", "a_longer_name", nullptr};
    // Each change makes the next record differ from the one before in one
    // thing (0: in nothing but its record id and name).
    auto change = [](NLUTIL_SWEPT_RECORD& r, const char*& hier, int what, uint32_t n) {
        switch (what) {
        case 1: r.m_record_id += 1; break;  // a gap in the record ids
        case 2: r.m_hpath_id = n % 5; break;
        case 3: hier = hiers[n % 3]; break;
        case 4: r.m_reason_id = n % 3; break;
        case 5: r.m_inst_type_id = n % 4; break;
        case 6: r.m_bus_record_id = n % 2 ? -1 : static_cast<int32_t>(n % 7); break;
        case 7: r.m_obj_type = static_cast<int32_t>(5 + n % 4); break;
        case 8: r.m_sweep_type = static_cast<int32_t>(n % 5); break;
        case 9: r.m_encrypted = !r.m_encrypted; break;
        case 10: r.m_related_records = {n, n / 2 + 1}; break;
        case 11: r.m_object_name_id = static_cast<int32_t>(n % 3) - 1; break;
        default: break;
        }
    };
    std::mt19937 rng(40);
    for (int round = 0; round < 24; ++round) {
        NLUTIL_RECORD_BATCH one_by_one, as_runs;
        NLUTIL_SWEPT_RECORD r;
        r.m_obj_type = 5;
        r.m_reason_id = 1;
        r.m_inst_type_id = 1;
        const char* hier = nullptr;
        const uint32_t n = 1 + rng() % 300;
        for (uint32_t k = 0; k < n; ++k) {
            r.m_related_records.clear();
            ++r.m_record_id;
            // The first rounds change one field each record, the others at
            // random between runs of equal rows.
            const int what = round < 12 ? (k % 2 ? round : 0) : (rng() % 3 ? 0 : static_cast<int>(rng() % 12));
            change(r, hier, what, k);
            const NLUTIL_RECORD_BATCH::NAME_REF ref{hier, texts[rng() % 4]};
            one_by_one.push(r, ref);
            as_runs.push_later(r, ref);
            ASSERT_EQ(as_runs.size(), one_by_one.size());
            if (rng() % 97 == 0) as_runs.expand();
        }
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        std::vector<uint32_t> roots;
        NLUTIL_ROOT_RECORD_STATE st;
        if (!as_runs.runs.empty()) {
            EXPECT_FALSE(nlutil_add_batch_root_records(st, as_runs, roots, pairs).empty()) << round;
        }
        as_runs.expand();
        ASSERT_EQ(as_runs.records.size(), one_by_one.records.size()) << round;
        EXPECT_TRUE(as_runs.runs.empty() && as_runs.run_rows.empty());
        for (size_t k = 0; k < one_by_one.records.size(); ++k) {
            const NLUTIL_RECORD_ROW &a = as_runs.records[k], &b = one_by_one.records[k];
            EXPECT_EQ(std::tie(a.m_record_id, a.m_hpath_id, a.m_reason_id, a.m_inst_type_id, a.m_object_name_id,
                               a.m_bus_record_id, a.m_obj_type, a.m_sweep_type, a.m_encrypted),
                      std::tie(b.m_record_id, b.m_hpath_id, b.m_reason_id, b.m_inst_type_id, b.m_object_name_id,
                               b.m_bus_record_id, b.m_obj_type, b.m_sweep_type, b.m_encrypted))
                << round << " row " << k;
            EXPECT_EQ(as_runs.names[k].hier, one_by_one.names[k].hier) << round << " row " << k;
            EXPECT_EQ(as_runs.names[k].name, one_by_one.names[k].name) << round << " row " << k;
        }
        EXPECT_EQ(as_runs.related, one_by_one.related) << round;
        EXPECT_EQ(as_runs.related_end, one_by_one.related_end) << round;
    }
    // A batch with runs left is refused, not written without them.
    SCRATCH s;
    std::FILE* f = std::fopen((s.dir / "x").c_str(), "wb");
    ASSERT_TRUE(f);
    NLUTIL_RECORDS_FILE_BUILDER builder(f);
    NLUTIL_RECORD_BATCH left;
    NLUTIL_SWEPT_RECORD r;
    r.m_record_id = 1;
    left.push_later(r, {nullptr, "g0"});
    EXPECT_NE(builder.add(left, {}, {}).find("not named"), std::string::npos);
    std::fclose(f);
}

// Name ids of names around the length where the look-up changes (7 bytes
// and fewer against longer), names that differ only in length, in a zero
// byte or in a byte above 127: one id per text, the same on a second look,
// the text given back for the id.
TEST(NlutilSweptRecords, NameIdsOfShortAndLongNames) {
    using namespace std::string_literals;
    NLUTIL_NAME_MANAGER names;
    const std::vector<std::string> texts = {"",        "a",        "a\0"s,     "\0"s,       "\0\0"s,  "ab",
                                            "abcdefg", "abcdefgh", "abcdefg\0"s, "abcdef\xff", "abcdef",
                                            "g1023",   "g10230",   "\xff",      "abcdefghi", "u0|g7"};
    std::vector<uint32_t> ids;
    for (const std::string& t : texts) ids.push_back(names.get_name_id(t));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(names.get_name_id(texts[i]), ids[i]) << i;
        EXPECT_EQ(names.name(static_cast<int32_t>(ids[i])), texts[i]) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
    }
    EXPECT_EQ(names.num_unit_names(), texts.size());
}

// The record of a group in an occurrence: the first occurrence of each
// group, further occurrences, a later record in the same occurrence, groups
// far past the others and groups before the first one.
TEST(NlutilSweptRecords, GroupRecordsByOccurrence) {
    NLUTIL_NAME_MANAGER names;
    struct SET {
        uint32_t group, record, hpath;
    } sets[] = {{100, 1, 7},   {100, 2, 8}, {101, 3, 7}, {100, 4, 7},      {20100, 5, 7},
                {20100, 6, 9}, {50, 7, 7},  {102, 8, 3}, {4000000, 9, 7}};
    for (const SET& x : sets) names.set_group_record_id(x.group, x.record, x.hpath);
    // Once the list of first occurrences reaches a group set aside before,
    // the group is still found.
    for (uint32_t g = 103; g < 40000; g += 1000) names.set_group_record_id(g, 10, 1);
    struct GET {
        uint32_t group, hpath;
        int64_t record;
    } gets[] = {{100, 7, 4},     {100, 8, 2},      {101, 7, 3},  {101, 8, -1},   {20100, 7, 5},
                {20100, 9, 6},   {20100, 1, -1},   {50, 7, 7},   {102, 3, 8},    {102, 7, -1},
                {4000000, 7, 9}, {4000001, 7, -1}, {99, 7, -1},  {39103, 1, 10}, {39104, 1, -1}};
    for (const GET& x : gets)
        EXPECT_EQ(names.get_group_record_id(x.group, x.hpath), x.record) << x.group << " in " << x.hpath;
}

TEST(NlutilSweptRecords, SchemaIsTheRecordsFormat) {
    TORVANE_REQUIRE_TOOLS("yosys", "sqlite3");
    SWEPT_DB d;
    sweep_with_records(d, 4, false);
    ASSERT_TRUE(fs::exists(d.db_path));
    const std::string golden = read_file(fs::path(TORVANE_TEST_DATA) / "sweep_records" / "schema.sql");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(run("sqlite3 '" + d.db_path + "' .schema"), golden);
    // The registry rows of both reports, with their header texts.
    EXPECT_EQ(run("sqlite3 '" + d.db_path +
                  "' \"select initial_table_name, cell_attribute_table_name from 'Hierarchies Optimized Away During "
                  "Sweep'\""),
              "HIERS_SWEPT_AWAY|HIERS_CROSS_PROBE\n");
    EXPECT_EQ(run("sqlite3 '" + d.db_path +
                  "' \"select header from 'Top Causes of Logic Optimized Away During Sweep'\""),
              "Top root causes of logic optimization that have been identified during sweep. Go to the \" Root "
              "Causes Tab \" in the \" Quillet \" tool in the \" Ardovane \" for more details and filtering "
              "options.\n");
    EXPECT_EQ(run("sqlite3 '" + d.db_path + "' 'PRAGMA user_version'"), "1\n");
}

TEST(NlutilSweptRecords, RecordsOfADesignSweep) {
    TORVANE_REQUIRE_TOOLS("yosys", "sqlite3");
    SWEPT_DB d;
    sweep_with_records(d, 4, false);
    struct CASE {
        const char* what;
        const char* query;
        const char* expected;
    } cases[] = {
        {"every record has a reason, an instance type and a path the tables hold",
         "select count(*) from SWEEP_RECORD where REASON not in (select ID from REASON_STRING_TABLE) or INST_TYPE "
         "not in (select ID from INST_TYPE_NAME) or HPATH not in (select ID from STRING_TABLE)",
         "0\n"},
        {"records were made", "select count(*) > 10 from SWEEP_RECORD", "1\n"},
        {"the three occurrences of the child are paths", "select count(distinct STRING) from STRING_TABLE where "
                                                         "STRING in ('u0','u1','u2')",
         "3\n"},
        {"the top's own path is stored as top-level", "select count(*) from STRING_TABLE where STRING = ''", "0\n"},
        // u1 and u2 after replication, 13 gates each, swept away entirely:
        // one group of two, with a source location for the cross-probe.
        {"hierarchies swept away", "select [Entity Name], [Number of Instance], [Number of Gates before Sweep] from "
                                   "HIERS_SWEPT_AWAY",
         "leaf|2|13\n"},
        {"cross-probe row", "select row, column, hierarchy_path in ('u1', 'u2') from HIERS_CROSS_PROBE", "1|0|1\n"},
        {"the enable tied to 1 in u2 explains the most", "select * from TOP_ROOT_CAUSES limit 1",
         "u2|en|INPUT_INST_PORT|stuck at 1|13\n"},
        {"every bus record is used by a record",
         "select count(*) from BUS_RECORD where PK not in (select BUS_ID from SWEEP_RECORD)", "0\n"},
        {"root causes are other existing records",
         "select count(*) from ROOT_RELATED_RECORD where ROOT_RELATED_ID not in (select RECORD_ID from SWEEP_RECORD) "
         "or RECORD_ID = ROOT_RELATED_ID",
         "0\n"},
        {"related records are existing records",
         "select count(*) from RELATED_RECORD where RELATED_ID not in (select RECORD_ID from SWEEP_RECORD)", "0\n"},
    };
    for (const CASE& c : cases) EXPECT_EQ(run("sqlite3 '" + d.db_path + "' \"" + c.query + "\""), c.expected) << c.what;
}

TEST(NlutilSweptRecords, GroupsOfAModuleUsedTwice) {
    TORVANE_REQUIRE_TOOLS("yosys", "sqlite3");
    SWEPT_DB d;
    sweep_with_records(d, 3, false, "", TWICE_DESIGN);
    const std::string q = "sqlite3 '" + d.db_path + "' ";
    // Every group of the child has one record in u0 and the next id in u1:
    // seven groups (the inst port z, the port z behind it, four register
    // bits, the clock inst port), then the top's clock input, unused.
    EXPECT_EQ(run(q + "\"select count(*) from SWEEP_RECORD A join SWEEP_RECORD B on B.RECORD_ID = A.RECORD_ID + 1 "
                      "join STRING_TABLE HA on HA.ID = A.HPATH join STRING_TABLE HB on HB.ID = B.HPATH where "
                      "HA.STRING = 'u0' and HB.STRING = 'u1' and A.REASON = B.REASON and A.OBJECT_NAME = "
                      "B.OBJECT_NAME\""),
              "7\n");
    EXPECT_EQ(run(q + "'select count(*) from SWEEP_RECORD'"), "15\n");
    // The module port z in each occurrence is caused by the inst port of the
    // instance that forms that occurrence only; the top's clock by both.
    EXPECT_EQ(run(q + "\"select H.STRING, RH.STRING from SWEEP_RECORD S join REASON_STRING_TABLE R on R.ID = S.REASON "
                      "join STRING_TABLE H on H.ID = S.HPATH join RELATED_RECORD L on L.RECORD_ID = S.RECORD_ID join "
                      "SWEEP_RECORD T on T.RECORD_ID = L.RELATED_ID join STRING_TABLE RH on RH.ID = T.HPATH where "
                      "S.OBJECT_TYPE = 8 order by S.RECORD_ID\""),
              "u0|u0\nu1|u1\ntop-level|u0\ntop-level|u1\n");
}

// The database file built whole from the rows holds what inserting the same
// rows one by one through SQLite makes: the same dump (schema in order, rows,
// sequence rows) and a sound file, at small pages (B-trees three levels
// deep, index entries moved up between children) and at the real size;
// with record ids past 32767, the keys of every index hold three-byte
// integers.
TEST(NlutilSweptRecords, BuiltFileHoldsWhatRowInsertsMake) {
    TORVANE_REQUIRE_TOOLS("sqlite3");
    SCRATCH s;
    struct CASE {
        size_t records;
        uint32_t page_size;
    } cases[] = {{0, 512}, {1, 512}, {3000, 512}, {3000, 65536}, {40000, 4096}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, page " + std::to_string(c.page_size));
        // Two batches, each out of record-id order; keys repeat (the rowid
        // breaks the tie), ids and paths above 2^31 land as negatives.
        std::vector<NLUTIL_SWEPT_RECORD> all(c.records);
        std::vector<NLUTIL_BUS_RECORD> buses;
        std::vector<std::pair<uint32_t, uint32_t>> roots;
        uint32_t seed = 12345;
        auto rnd = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        for (size_t k = 0; k < c.records; ++k) {
            NLUTIL_SWEPT_RECORD& r = all[k];
            r.m_record_id = static_cast<uint32_t>((k * 7919) % c.records + 1);
            if (k == 1) r.m_record_id = 0x80000005u;
            r.m_obj_type = static_cast<int32_t>(rnd(12));
            r.m_sweep_type = static_cast<int32_t>(rnd(5));
            r.m_reason_id = rnd(3) + 1;
            r.m_inst_type_id = rnd(1000000) + 1;
            r.m_hpath_id = k == 2 ? 0xfffffff0u : rnd(9) + 1;
            r.m_object_name_id = static_cast<int32_t>(rnd(40)) - 1;
            r.m_encrypted = rnd(2) == 1;
            r.m_bus_record_id = rnd(3) ? -1 : static_cast<int32_t>(rnd(50) + 1);
            for (uint32_t n = rnd(4); n; --n) r.m_related_records.push_back(rnd(100000) + 1);
            if (rnd(2)) roots.emplace_back(r.m_record_id, rnd(4000000000u) + 1);
            if (rnd(4) == 0) buses.push_back({0, rnd(9) + 1, rnd(40), 6 + rnd(6)});
        }
        // The reference: the rows inserted through SQLite.
        const fs::path ref = s.dir / ("ref" + std::to_string(c.records) + "_" + std::to_string(c.page_size));
        {
            std::string error;
            auto db = sqdb_open(ref.string(), SQDB_MODE::READ_WRITE_ONE_THREAD, &error);
            ASSERT_TRUE(db) << error;
            db->exec("PRAGMA user_version = 1");
            for (const std::string& d : nlutil_sweep_records_ddl()) db->exec(d);
            db->exec("BEGIN");
            SQLite::Statement sweep(*db, "INSERT INTO SWEEP_RECORD VALUES (?,?,?,?,?,?,?,?,?)");
            SQLite::Statement related(*db, "INSERT INTO RELATED_RECORD ( RECORD_ID, RELATED_ID) values (?,?)");
            SQLite::Statement bus(*db, "INSERT INTO BUS_RECORD ( HPATH, OBJECT_NAME, OBJECT_TYPE) values (?,?,?)");
            SQLite::Statement root(*db, "INSERT INTO ROOT_RELATED_RECORD ( RECORD_ID, ROOT_RELATED_ID) values (?,?)");
            auto insert = [](SQLite::Statement& q) {
                q.exec();
                q.reset();
            };
            const size_t half = (c.records + 1) / 2;
            for (auto [first, last] : {std::pair<size_t, size_t>{0, half}, {half, c.records}}) {
                for (size_t k = first; k < last; ++k) {
                    const NLUTIL_SWEPT_RECORD& r = all[k];
                    SQLite::Statement& q = sweep;
                    q.bind(1, static_cast<int>(r.m_record_id));
                    q.bind(2, static_cast<int64_t>(static_cast<uint32_t>(r.m_obj_type)));
                    q.bind(3, static_cast<int>(r.m_hpath_id));
                    q.bind(4, r.m_object_name_id);
                    q.bind(5, static_cast<int64_t>(static_cast<uint32_t>(r.m_sweep_type)));
                    q.bind(6, static_cast<int64_t>(r.m_reason_id));
                    q.bind(7, static_cast<int64_t>(r.m_inst_type_id));
                    q.bind(8, r.m_encrypted ? 1 : 0);
                    q.bind(9, r.m_bus_record_id);
                    insert(q);
                }
                for (size_t k = first; k < last; ++k)
                    for (uint32_t id : all[k].m_related_records) {
                        related.bind(1, static_cast<int>(all[k].m_record_id));
                        related.bind(2, static_cast<int>(id));
                        insert(related);
                    }
                if (first) continue;
                // Bus records and root pairs all come with the first batch.
                for (const NLUTIL_BUS_RECORD& b : buses) {
                    bus.bind(1, static_cast<int>(b.m_hpath_id));
                    bus.bind(2, static_cast<int>(b.m_name_id));
                    bus.bind(3, static_cast<int64_t>(b.m_obj_type));
                    insert(bus);
                }
                for (const auto& [id, r] : roots) {
                    root.bind(1, static_cast<int64_t>(id));
                    root.bind(2, static_cast<int64_t>(r));
                    insert(root);
                }
            }
            db->exec("COMMIT");
        }
        NLUTIL_RECORD_ROWS rows;
        const auto half = all.begin() + static_cast<std::ptrdiff_t>((c.records + 1) / 2);
        std::vector<NLUTIL_SWEPT_RECORD> first(all.begin(), half), second(half, all.end());
        std::vector<NLUTIL_BUS_RECORD> no_buses;
        std::vector<std::pair<uint32_t, uint32_t>> no_roots;
        rows.take(first, buses, roots);
        rows.take(second, no_buses, no_roots);
        EXPECT_TRUE(first.empty() && buses.empty() && roots.empty());
        const fs::path built = ref.string() + ".built";
        std::FILE* f = std::fopen(built.c_str(), "wb");
        ASSERT_TRUE(f);
        EXPECT_EQ(nlutil_build_sweep_records_file(f, rows, c.page_size), "");
        std::fclose(f);
        EXPECT_EQ(run("sqlite3 '" + built.string() + "' 'PRAGMA integrity_check'"), "ok\n");
        const std::string dump = run("sqlite3 '" + ref.string() + "' .dump");
        EXPECT_GT(dump.size(), 500u);
        EXPECT_EQ(run("sqlite3 '" + built.string() + "' .dump"), dump);
        EXPECT_EQ(run("sqlite3 '" + built.string() + "' 'PRAGMA user_version'"), "1\n");
        // SQLite goes on writing into it: a table and a row more.
        EXPECT_EQ(run("sqlite3 '" + built.string() +
                      "' \"INSERT INTO INST_TYPE_NAME ( INST_TYPE ) values ('AND'); select ID from INST_TYPE_NAME; "
                      "PRAGMA integrity_check\""),
                  "1\nok\n");
    }
}

// Batches as a sweep hands them over (record ids rising, most records
// without a bus, paths out of order from batch to batch) go to the file as
// they come: the file holds what building it whole from the same rows
// makes, and its B-trees are sound whichever entry ends a small page.
TEST(NlutilSweptRecords, FileBuiltBatchByBatchHoldsWhatTheWholeBuildMakes) {
    TORVANE_REQUIRE_TOOLS("sqlite3");
    SCRATCH s;
    // rising: each batch's paths come after those of the batches before
    // (the path index is built as the batches come); otherwise they reach
    // back (it is sorted at the end).
    bool rising = false;
    auto batches = [&rising](size_t n) {
        std::vector<std::vector<NLUTIL_SWEPT_RECORD>> out;
        for (size_t k = 0; k < n; ++k) {
            if (k % 7 == 0) out.emplace_back();
            NLUTIL_SWEPT_RECORD r;
            r.m_record_id = static_cast<uint32_t>(k + 1);
            r.m_obj_type = 5;
            r.m_sweep_type = static_cast<int32_t>(k % 5);
            r.m_reason_id = 1;
            r.m_inst_type_id = 2;
            r.m_hpath_id = static_cast<uint32_t>(rising ? k / 7 + 1 : (k * 13) % 5 + 1);
            r.m_object_name_id = static_cast<int32_t>(k % 11);
            r.m_bus_record_id = k % 9 == 4 ? static_cast<int32_t>(k % 4 + 1) : -1;
            for (size_t j = 0; j < k % 3 && j < k; ++j) r.m_related_records.push_back(static_cast<uint32_t>(k - j));
            out.back().push_back(r);
        }
        return out;
    };
    auto roots_of = [](const std::vector<NLUTIL_SWEPT_RECORD>& b) {
        std::vector<std::pair<uint32_t, uint32_t>> roots;
        for (const NLUTIL_SWEPT_RECORD& r : b)
            if (!r.m_related_records.empty()) roots.emplace_back(r.m_record_id, 1u);
        return roots;
    };
    auto streamed = [&](size_t n, const fs::path& path, size_t expected = 0) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        NLUTIL_RECORDS_FILE_BUILDER b(f, 512);
        if (expected) b.expect(expected);
        uint32_t bus = 0;
        for (const auto& batch : batches(n)) {
            std::vector<NLUTIL_BUS_RECORD> buses;
            if (batch.front().m_record_id % 2) buses.push_back({++bus, 2, 3, 9});
            EXPECT_EQ(b.add(batch, buses, roots_of(batch)), "");
        }
        EXPECT_EQ(b.finish(), "");
        std::fclose(f);
    };
    for (bool order : {false, true}) {
        rising = order;
        SCOPED_TRACE(rising ? "paths rising" : "paths reaching back");
        // Every count up to a few leaves of 512 bytes: each entry in turn is
        // the one that does not fit its leaf.
        for (size_t n = 0; n < 160; ++n) {
            SCOPED_TRACE(std::to_string(n) + " records");
            const fs::path path = s.dir / ("streamed" + std::to_string(n));
            streamed(n, path);
            std::string error;
            auto db = sqdb_open(path.string(), SQDB_MODE::READ_ONLY, &error);
            ASSERT_TRUE(db) << error;
            EXPECT_EQ(db->execAndGet("PRAGMA integrity_check").getString(), "ok");
            EXPECT_EQ(db->execAndGet("SELECT count(*) FROM SWEEP_RECORD").getInt(), static_cast<int>(n));
        }
        const size_t n = 3000;
        const fs::path path = s.dir / "streamed", whole = s.dir / "whole";
        streamed(n, path);
        NLUTIL_RECORD_ROWS rows;
        uint32_t bus = 0;
        for (auto& batch : batches(n)) {
            std::vector<NLUTIL_BUS_RECORD> buses;
            if (batch.front().m_record_id % 2) buses.push_back({++bus, 2, 3, 9});
            std::vector<std::pair<uint32_t, uint32_t>> roots = roots_of(batch);
            rows.take(batch, buses, roots);
        }
        std::FILE* f = std::fopen(whole.c_str(), "wb");
        ASSERT_TRUE(f);
        EXPECT_EQ(nlutil_build_sweep_records_file(f, rows, 512), "");
        std::fclose(f);
        // Told how many records to expect (fewer, as many, more), the
        // builder writes the same bytes.
        for (size_t expected : {size_t{1}, n / 3, n, 10 * n}) {
            const fs::path told = s.dir / ("told" + std::to_string(expected));
            streamed(n, told, expected);
            EXPECT_EQ(read_file(told), read_file(path)) << "expecting " << expected;
        }
        const std::string dump = run("sqlite3 '" + whole.string() + "' .dump");
        EXPECT_GT(dump.size(), 100000u);
        EXPECT_EQ(run("sqlite3 '" + path.string() + "' .dump"), dump);
        EXPECT_EQ(run("sqlite3 '" + path.string() + "' 'PRAGMA integrity_check'"), "ok\n");
    }
}

// A path index built as the batches come, over many leaves of the largest
// page: every leaf lands whole and in its place (the index agrees with its
// table and finds a path's records).
TEST(NlutilSweptRecords, PathIndexKeptOverSeveralBlocksIsSound) {
    SCRATCH s;
    const fs::path path = s.dir / "many";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const uint32_t page = 65536;
    NLUTIL_RECORDS_FILE_BUILDER b(f, page);
    const size_t n = 400000, per_batch = 1000;
    NLUTIL_RECORD_BATCH batch;
    for (size_t k = 0; k < n; ++k) {
        NLUTIL_SWEPT_RECORD r;
        r.m_record_id = static_cast<uint32_t>(k + 1);
        r.m_obj_type = 5;
        r.m_reason_id = 1;
        r.m_inst_type_id = 2;
        r.m_hpath_id = static_cast<uint32_t>(k / 7 + 1);
        r.m_object_name_id = static_cast<int32_t>(k % 7);
        batch.push(r);
        if (batch.size() == per_batch) {
            ASSERT_EQ(b.add(batch, {}, {}), "");
            batch.clear();
        }
    }
    ASSERT_EQ(b.finish(), "");
    std::fclose(f);
    // Each index entry takes at least 8 bytes: the leaves fill more than
    // one block.
    ASSERT_GT(n * 8 / page, MEM_LARGE_PAGE / page);
    std::string error;
    auto db = sqdb_open(path.string(), SQDB_MODE::READ_ONLY, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->execAndGet("PRAGMA integrity_check").getString(), "ok");
    for (int h : {1, 20000, 40000, 57143}) {
        SQLite::Statement q(*db, "SELECT count(*), min(RECORD_ID) FROM SWEEP_RECORD INDEXED BY IDX_HPATH_OBJECT_TYPE "
                                 "WHERE HPATH = ?");
        q.bind(1, h);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), h == 57143 ? 6 : 7) << h;
        EXPECT_EQ(q.getColumn(1).getInt(), (h - 1) * 7 + 1) << h;
    }
}

// Paths rise for many batches (the path index goes to the file with the
// rows, leaf by leaf) until one batch reaches back, early, midway or last:
// the index is then sorted at the end and its new pages take the places of
// the leaves already written. The file is sound, holds what building it
// whole makes, and has no page more than that one.
TEST(NlutilSweptRecords, PathIndexDroppedAfterItsLeavesWereWrittenLeavesASoundFile) {
    TORVANE_REQUIRE_TOOLS("sqlite3");
    SCRATCH s;
    const size_t batches = 40, per_batch = 50;
    for (size_t back : {size_t{5}, batches / 2, batches - 1}) {
        SCOPED_TRACE("reaching back at batch " + std::to_string(back));
        NLUTIL_RECORD_ROWS rows;
        const fs::path streamed = s.dir / ("streamed" + std::to_string(back)),
                       whole = s.dir / ("whole" + std::to_string(back));
        std::FILE* f = std::fopen(streamed.c_str(), "wb");
        ASSERT_TRUE(f);
        {
            NLUTIL_RECORDS_FILE_BUILDER b(f, 512);
            uint32_t id = 0;
            for (size_t k = 0; k < batches; ++k) {
                std::vector<NLUTIL_SWEPT_RECORD> batch(per_batch);
                for (size_t j = 0; j < per_batch; ++j) {
                    NLUTIL_SWEPT_RECORD& r = batch[j];
                    r.m_record_id = ++id;
                    r.m_obj_type = 5;
                    r.m_reason_id = 1;
                    r.m_inst_type_id = 2;
                    r.m_hpath_id = static_cast<uint32_t>(k == back ? j % 3 + 1 : k * per_batch + j + 1);
                    r.m_object_name_id = static_cast<int32_t>(j);
                }
                ASSERT_EQ(b.add(batch, {}, {}), "");
                std::vector<NLUTIL_BUS_RECORD> no_buses;
                std::vector<std::pair<uint32_t, uint32_t>> no_roots;
                rows.take(batch, no_buses, no_roots);
            }
            ASSERT_EQ(b.finish(), "");
        }
        std::fclose(f);
        f = std::fopen(whole.c_str(), "wb");
        ASSERT_TRUE(f);
        EXPECT_EQ(nlutil_build_sweep_records_file(f, rows, 512), "");
        std::fclose(f);
        // Each index entry takes at least 8 bytes: the leaves written
        // before the batch that reaches back fill a few pages.
        ASSERT_GT(back * per_batch * 8 / 512, 2u);
        EXPECT_EQ(run("sqlite3 '" + streamed.string() + "' 'PRAGMA integrity_check'"), "ok\n");
        EXPECT_EQ(run("sqlite3 '" + streamed.string() + "' .dump"), run("sqlite3 '" + whole.string() + "' .dump"));
        EXPECT_EQ(fs::file_size(streamed), fs::file_size(whole));
    }
}

// A batch whose record ids do not rise above those before is refused with
// the reason, and so is everything after it.
TEST(NlutilSweptRecords, BatchesOutOfRecordOrderAreRefused) {
    SCRATCH s;
    std::FILE* f = std::fopen((s.dir / "x").c_str(), "wb");
    ASSERT_TRUE(f);
    NLUTIL_RECORDS_FILE_BUILDER b(f, 512);
    std::vector<NLUTIL_SWEPT_RECORD> first(1), again(1);
    first[0].m_record_id = 9;
    again[0].m_record_id = 9;
    EXPECT_EQ(b.add(first, {}, {}), "");
    EXPECT_NE(b.add(again, {}, {}).find("UNIQUE constraint failed"), std::string::npos);
    again[0].m_record_id = 3;
    EXPECT_NE(b.add(again, {}, {}).find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_NE(b.finish().find("UNIQUE constraint failed"), std::string::npos);
    std::fclose(f);
    NLUTIL_RECORDS_FILE_BUILDER bad(nullptr, 1000);
    EXPECT_NE(bad.finish().find("page size"), std::string::npos);
}

// Rows out of their order or repeated ids fail the build with the reason.
TEST(NlutilSweptRecords, BuildingRefusesRepeatedRecordIds) {
    SCRATCH s;
    NLUTIL_RECORD_ROWS rows;
    std::vector<NLUTIL_SWEPT_RECORD> batch(2);
    batch[0].m_record_id = batch[1].m_record_id = 4;
    std::vector<NLUTIL_BUS_RECORD> buses;
    std::vector<std::pair<uint32_t, uint32_t>> roots;
    rows.take(batch, buses, roots);
    std::FILE* f = std::fopen((s.dir / "x").c_str(), "wb");
    ASSERT_TRUE(f);
    EXPECT_NE(nlutil_build_sweep_records_file(f, rows).find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_NE(nlutil_build_sweep_records_file(f, rows, 1000).find("page size"), std::string::npos);
    std::fclose(f);
}

// The writer thread as a sweep drives it: told how many records come before
// the first batch, given ranges to make present (alone, before any batch,
// and beside batches), then done. Whatever comes, the file holds every
// batch and is the one the batches written on the caller's thread make;
// a writer given only ranges and then done still finishes an empty file.
TEST(NlutilSweptRecords, WriterGivenRangesToMakePresentWritesWhatTheCallerWould) {
    SCRATCH s;
    auto batch_of = [](uint32_t first, size_t n) {
        NLUTIL_WRITE_BATCH b;
        for (uint32_t id = first; id < first + n; ++id) {
            NLUTIL_SWEPT_RECORD r;
            r.m_record_id = id;
            r.m_obj_type = 5;
            r.m_reason_id = 1;
            r.m_hpath_id = id / 64 + 1;
            r.m_object_name_id = static_cast<int32_t>(id % 64);
            if (id > 1) r.m_related_records.push_back(id - 1);
            b.records.push(r);
        }
        if (first > 1) b.roots.emplace_back(first, 1u);
        return b;
    };
    const size_t per_batch = 700, batches = 5;
    auto open = [&](const std::string& name) {
        std::string error;
        NLUTIL_SQL_HANDLE h = NLUTIL_SQL_HANDLE::create((s.dir / name).string(), &error);
        EXPECT_TRUE(h.is_valid()) << error;
        EXPECT_EQ(nlutil_create_sweep_records_tables(h), "");
        return h;
    };
    NLUTIL_SQL_HANDLE serial = open("serial");
    for (size_t k = 0; k < batches; ++k) {
        NLUTIL_WRITE_BATCH b = batch_of(static_cast<uint32_t>(k * per_batch + 1), per_batch);
        ASSERT_EQ(nlutil_write_sweep_records(serial, b.records, b.buses, b.roots), "");
    }
    std::string error;
    ASSERT_TRUE(serial.close(&error)) << error;
    const std::string expected = read_file(s.dir / "serial");
    ASSERT_GT(expected.size(), 0u);
    for (bool any_batch : {true, false}) {
        SCOPED_TRACE(any_batch ? "with batches" : "ranges only");
        const std::string name = any_batch ? "threaded" : "empty";
        NLUTIL_PARALLEL_WRITING_DATA pw;
        pw.m_sql_handle = open(name);
        pw.m_sql_handle.expect_rows(per_batch * batches);
        // Room the sweep would fill next: ranges of it to make present.
        NLUTIL_RECORD_BATCH room;
        room.reserve(4 * per_batch);
        room.room(4 * per_batch, pw.m_present);
        ASSERT_EQ(pw.m_present.size(), 3u);
        std::thread writer(nlutil_sweep_records_writing_thread, &pw);
        for (size_t k = 0; any_batch && k < batches; ++k) {
            std::lock_guard<std::mutex> lock(pw.m_mutex);
            if (k == 2) room.room(per_batch, pw.m_present);
            pw.m_queue.push_back(batch_of(static_cast<uint32_t>(k * per_batch + 1), per_batch));
            pw.m_cv.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(pw.m_mutex);
            pw.m_done.store(true);
        }
        pw.m_cv.notify_all();
        writer.join();
        EXPECT_EQ(pw.m_failed_batches.load(), 0u);
        EXPECT_TRUE(pw.m_present.empty());
        ASSERT_TRUE(pw.m_sql_handle.close(&error)) << error;
        auto db = sqdb_open((s.dir / name).string(), SQDB_MODE::READ_ONLY, &error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->execAndGet("PRAGMA integrity_check").getString(), "ok");
        EXPECT_EQ(db->execAndGet("SELECT count(*) FROM SWEEP_RECORD").getInt(),
                  any_batch ? static_cast<int>(per_batch * batches) : 0);
        if (any_batch) {
            EXPECT_EQ(read_file(s.dir / name), expected);
        }
    }
}

// The tables finalisation fills (instance type names, hierarchy sizes, path
// and reason strings) written with the file hold what inserting them
// through SQLite makes: the same dump (rows, sequence rows in their order,
// the views and reports added after) and a sound file. Texts compare byte
// by byte with a prefix first and repeated texts by id; a type name that
// reads as a number is kept as one; many strings take index pages over
// more than one level; a text too long for a page leaves the tables to
// SQLite.
TEST(NlutilSweptRecords, FinalTablesWrittenWithTheFileHoldWhatInsertsMake) {
    TORVANE_REQUIRE_TOOLS("sqlite3");
    SCRATCH s;
    struct CASE {
        const char* name;
        size_t many;
        size_t longest;
        bool with_file;
    } cases[] = {{"texts of every kind", 0, 0, true},
                 {"many strings", 40000, 0, true},
                 {"a text too long for a page", 0, 20000, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dumps[2];
        for (int through_sql = 0; through_sql < 2; ++through_sql) {
            NLUTIL_NAME_MANAGER names;
            NLUTIL_SWEEP_RECORD_TABLES tables(names);
            std::vector<std::string> texts = {"top-level", "",   "a",      "ab", "a|b",      "a b", "B",
                                              "\xc3\xa9t\xc3\xa9", "\xff", "a\x01", "top-level", "u0|g12"};
            for (size_t k = 0; k < c.many; ++k)
                texts.push_back("blk" + std::to_string(k * 7919 % c.many) + "|n" + std::to_string(k % 1024));
            if (c.longest) texts.push_back(std::string(c.longest, 'x'));
            std::vector<uint32_t> ids;
            for (const std::string& t : texts) ids.push_back(tables.get_hpath_id(names.get_name_id(t)));
            for (const char* r : {"lost fanout", "constant", "Lost Fanout", "constant driver"}) tables.get_reason_id(r);
            for (const char* t : {"COMB (AND)", "42", "1.5", " 7 ", "0x10", "1e3", "LGCELL4", "-3", "2.0",
                                  "9223372036854775808"})
                tables.get_inst_type_id(t);
            NLUTIL_FINAL_TABLES t;
            t.tables = &tables;
            for (uint32_t k = 0; k < 6; ++k) {
                NLUTIL_HIER_SIZE z;
                z.m_hpath = k == 4 ? 0xfffffff0u : ids[(k * 5) % ids.size()];
                z.m_entity = ids[k % 3];
                z.m_local_pre = static_cast<int32_t>(k * 1000);
                z.m_full_pre = static_cast<int32_t>(k * 70000);
                z.m_local_post = k == 1 ? -5 : 0;
                z.m_full_percent = k % 2 ? 100 : 37;
                z.m_local_percent = nlutil_removed_percent(z.m_local_pre, z.m_local_post);
                z.m_encrypted = k == 5;
                t.sizes.push_back(z);
            }
            t.locate = [](const std::vector<std::string>& paths) {
                std::unordered_map<std::string, std::string> out;
                for (const std::string& p : paths) out[p] = "src.v:" + std::to_string(p.size());
                return out;
            };
            const fs::path path = s.dir / (std::string(through_sql ? "sql" : "file") + std::to_string(c.many));
            std::string error;
            NLUTIL_SQL_HANDLE h = NLUTIL_SQL_HANDLE::create(path.string(), &error);
            ASSERT_TRUE(h.is_valid()) << error;
            ASSERT_EQ(nlutil_create_sweep_records_tables(h), "");
            std::vector<NLUTIL_SWEPT_RECORD> records(3);
            for (uint32_t k = 0; k < 3; ++k) {
                records[k].m_record_id = k + 1;
                records[k].m_sweep_type = 1;
                records[k].m_reason_id = k + 1;
                records[k].m_inst_type_id = k + 1;
                records[k].m_hpath_id = ids[k];
                records[k].m_object_name_id = static_cast<int32_t>(ids[k + 3]);
            }
            std::vector<NLUTIL_BUS_RECORD> buses;
            std::vector<std::pair<uint32_t, uint32_t>> roots = {{2, 1}, {3, 1}};
            ASSERT_EQ(nlutil_write_sweep_records(h, records, buses, roots), "");
            // Built without them first: finalisation inserts them.
            if (through_sql) {
                ASSERT_EQ(h.build(), "");
            }
            ASSERT_EQ(nlutil_write_final_tables(h, t), "");
            EXPECT_EQ(h.final_tables_written(), !through_sql && c.with_file);
            ASSERT_TRUE(h.close(&error)) << error;
            EXPECT_EQ(run("sqlite3 '" + path.string() + "' 'PRAGMA integrity_check'"), "ok\n");
            dumps[through_sql] = run("sqlite3 '" + path.string() + "' .dump");
        }
        EXPECT_NE(dumps[1].find("INSERT INTO HPATH_LOCATIONS"), std::string::npos);
        EXPECT_NE(dumps[1].find("INSERT INTO sqlite_sequence VALUES('HIER_SIZE',6);"), std::string::npos);
        const auto [a, b] = std::mismatch(dumps[0].begin(), dumps[0].end(), dumps[1].begin(), dumps[1].end());
        EXPECT_TRUE(a == dumps[0].end() && b == dumps[1].end())
            << "the dumps part at byte " << (a - dumps[0].begin()) << ": through the file \""
            << std::string(a, a + std::min<std::ptrdiff_t>(200, dumps[0].end() - a)) << "\", through SQLite \""
            << std::string(b, b + std::min<std::ptrdiff_t>(200, dumps[1].end() - b)) << "\"";
    }
}

// A writer thread told to wait for the final tables lays down the batch
// tables once every batch is in, then finishes the file with the final
// tables it is handed (or without, when handed none: SQLite inserts them
// then): either way the database is the one a serial writer makes.
TEST(NlutilSweptRecords, WriterFinishesTheFileWithTheFinalTablesItIsHanded) {
    TORVANE_REQUIRE_TOOLS("sqlite3");
    SCRATCH s;
    NLUTIL_NAME_MANAGER names;
    NLUTIL_SWEEP_RECORD_TABLES tables(names);
    std::vector<uint32_t> ids;
    for (int k = 0; k < 300; ++k)
        ids.push_back(
            tables.get_hpath_id(names.get_name_id("u" + std::to_string(k % 97) + "|n" + std::to_string(k))));
    tables.get_reason_id("lost fanout");
    tables.get_inst_type_id("COMB (AND)");
    auto final_tables = [&] {
        NLUTIL_FINAL_TABLES t;
        t.tables = &tables;
        for (uint32_t k = 0; k < 40; ++k) {
            NLUTIL_HIER_SIZE z;
            z.m_hpath = ids[k];
            z.m_entity = ids[k + 100];
            z.m_local_pre = z.m_full_pre = static_cast<int32_t>(k + 1);
            z.m_full_percent = 100;
            t.sizes.push_back(z);
        }
        t.locate = [](const std::vector<std::string>& paths) {
            std::unordered_map<std::string, std::string> out;
            for (const std::string& p : paths) out[p] = "top.v:1";
            return out;
        };
        return t;
    };
    auto batch_of = [&](uint32_t first, size_t n) {
        NLUTIL_WRITE_BATCH b;
        for (uint32_t id = first; id < first + n; ++id) {
            NLUTIL_SWEPT_RECORD r;
            r.m_record_id = id;
            r.m_sweep_type = 1;
            r.m_reason_id = 1;
            r.m_inst_type_id = 1;
            r.m_hpath_id = ids[id % ids.size()];
            r.m_object_name_id = static_cast<int32_t>(ids[(id * 7) % ids.size()]);
            if (id > 1) r.m_related_records.push_back(id - 1);
            b.records.push(r);
        }
        if (first > 1) b.roots.emplace_back(first, 1u);
        return b;
    };
    const size_t per_batch = 500, batches = 4;
    auto dump_of = [&](const std::string& name) { return run("sqlite3 '" + (s.dir / name).string() + "' .dump"); };
    std::string error;
    {
        NLUTIL_SQL_HANDLE serial = NLUTIL_SQL_HANDLE::create((s.dir / "serial").string(), &error);
        ASSERT_EQ(nlutil_create_sweep_records_tables(serial), "");
        for (size_t k = 0; k < batches; ++k) {
            NLUTIL_WRITE_BATCH b = batch_of(static_cast<uint32_t>(k * per_batch + 1), per_batch);
            ASSERT_EQ(nlutil_write_sweep_records(serial, b.records, b.buses, b.roots), "");
        }
        ASSERT_EQ(nlutil_write_final_tables(serial, final_tables()), "");
        ASSERT_TRUE(serial.close(&error)) << error;
    }
    const std::string expected = dump_of("serial");
    ASSERT_NE(expected.find("INSERT INTO HPATH_LOCATIONS"), std::string::npos);
    for (bool hand_tables : {true, false}) {
        SCOPED_TRACE(hand_tables ? "tables handed" : "none handed");
        const std::string name = hand_tables ? "handed" : "none";
        NLUTIL_PARALLEL_WRITING_DATA pw;
        pw.m_sql_handle = NLUTIL_SQL_HANDLE::create((s.dir / name).string(), &error);
        ASSERT_EQ(nlutil_create_sweep_records_tables(pw.m_sql_handle), "");
        pw.m_await_final = true;
        std::thread writer(nlutil_sweep_records_writing_thread, &pw);
        for (size_t k = 0; k < batches; ++k) {
            std::lock_guard<std::mutex> lock(pw.m_mutex);
            pw.m_queue.push_back(batch_of(static_cast<uint32_t>(k * per_batch + 1), per_batch));
            pw.m_cv.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(pw.m_mutex);
            pw.m_done.store(true);
        }
        pw.m_cv.notify_all();
        NLUTIL_FINAL_TABLES t = final_tables();
        {
            std::unique_lock<std::mutex> lock(pw.m_mutex);
            pw.m_free_cv.wait(lock, [&pw] { return pw.m_rows_written; });
            EXPECT_FALSE(pw.m_built) << "the file is finished before the final tables come";
            pw.m_final = hand_tables ? &t : nullptr;
            pw.m_final_given = true;
            pw.m_cv.notify_all();
            pw.m_free_cv.wait(lock, [&pw] { return pw.m_built; });
        }
        EXPECT_EQ(pw.m_sql_handle.final_tables_written(), hand_tables);
        EXPECT_EQ(nlutil_write_final_tables(pw.m_sql_handle, t), "");
        writer.join();
        EXPECT_EQ(pw.m_failed_batches.load(), 0u);
        ASSERT_TRUE(pw.m_sql_handle.close(&error)) << error;
        EXPECT_EQ(run("sqlite3 '" + (s.dir / name).string() + "' 'PRAGMA integrity_check'"), "ok\n");
        EXPECT_EQ(dump_of(name), expected);
    }
}

TEST(NlutilSweptRecords, SerialAndParallelWritingGiveTheSameDatabase) {
    TORVANE_REQUIRE_TOOLS("yosys", "sqlite3");
    // Each sweep in its own process: the record ids are process-wide.
    SCRATCH s;
    std::string src = (s.dir / "hier.v").string();
    std::ofstream(src) << HIER_DESIGN;
    const std::string harness = fs::path(TORVANE_HOST).parent_path() / "sweep_harness";
    ASSERT_TRUE(fs::exists(harness)) << harness;
    for (const char* how : {"", "--parallel"}) {
        const std::string dir = (s.dir / (std::string("run") + how)).string();
        fs::create_directories(dir);
        std::string out = run(harness + " --mode 4 --top top --record --run-dir '" + dir + "' " + how + " '" + src +
                              "' 2>&1");
        EXPECT_NE(out.find("paths checked, sane"), std::string::npos) << out;
    }
    const std::string serial = run("sqlite3 '" + nlutil_sweep_records_path((s.dir / "run").string()) + "' .dump");
    const std::string parallel =
        run("sqlite3 '" + nlutil_sweep_records_path((s.dir / "run--parallel").string()) + "' .dump");
    EXPECT_GT(serial.size(), 1000u);
    EXPECT_EQ(serial, parallel);
}

TEST(NlutilSweptRecords, RerunReplacesTheDatabaseAndADamagedOneIsSetAside) {
    TORVANE_REQUIRE_TOOLS("yosys", "sqlite3");
    SWEPT_DB first;
    sweep_with_records(first, 4, false);
    const std::string q = "sqlite3 '" + first.db_path + "' ";
    const std::string count = run(q + "'select count(*) from SWEEP_RECORD'");
    // A second run on the same folder writes a new database, not the first
    // run's tables shown as current (and not a failed set-up).
    SWEPT_DB second;
    sweep_with_records(second, 4, true, first.db_path.substr(0, first.db_path.rfind('/')));
    EXPECT_EQ(run(q + "'select count(*) from SWEEP_RECORD'"), count);
    EXPECT_EQ(run(q + "'select count(*) from HIER_SIZE'"), run(q + "'select count(distinct HPATH) from HIER_SIZE'"));
    // A damaged file is kept aside with a warning, and a new one is written.
    std::ofstream(first.db_path, std::ios::trunc) << "this is no database";
    std::string posted;
    msg_set_output([&posted](const std::string& text) { posted += text + "\n"; });
    SWEPT_DB third;
    sweep_with_records(third, 4, false, first.db_path.substr(0, first.db_path.rfind('/')));
    msg_set_output(nullptr);
    EXPECT_EQ(read_file(first.db_path + ".damaged"), "this is no database");
    EXPECT_EQ(run(q + "'select count(*) from SWEEP_RECORD'"), count);
    EXPECT_NE(posted.find("is damaged"), std::string::npos) << posted;
}

TEST(NlutilSweptRecords, RecordsOffWritesNothing) {
    TORVANE_REQUIRE_TOOLS("yosys");
    SCRATCH s;
    auto db = load_hier(s.dir);
    ASSERT_TRUE(db);
    DMS_DESIGN_HANDLE h(db.get());
    nlutil_set_sweep_records_run_folder(h, s.dir.string());
    const uint32_t groups = nlutil_last_group_id();
    nlutil_sweep(h, NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES, false);
    nlutil_set_sweep_records_run_folder(h, "");
    EXPECT_EQ(nlutil_last_group_id(), groups);
    EXPECT_FALSE(fs::exists(nlutil_sweep_records_path(s.dir.string())));
}

TEST(NlutilSweptRecords, HostSwitches) {
    struct CASE {
        const char* arg;
        int used;
        bool records, parallel;
    } cases[] = {{"--sweep-records", 1, true, false},
                 {"--sweep-records-parallel", 1, true, true},
                 {"--sweep-record", 0, false, false},
                 {"--dni", 0, false, false}};
    for (const CASE& c : cases) {
        cfg_reset();
        char* argv[] = {const_cast<char*>("torvane_syn"), const_cast<char*>(c.arg)};
        EXPECT_EQ(nlutil_read_sweep_records_switch(2, argv, 1), c.used) << c.arg;
        EXPECT_EQ(cfg_is_on("nlutil_record_swept_instances", false), c.records) << c.arg;
        EXPECT_EQ(cfg_is_on("nlutil_write_sql_records", false), c.records) << c.arg;
        EXPECT_EQ(cfg_is_on("nlutil_write_sql_parallel", false), c.parallel) << c.arg;
        EXPECT_EQ(nlutil_read_sweep_records_switch(2, argv, 2), 0) << "past the end";
    }
    cfg_reset();
}

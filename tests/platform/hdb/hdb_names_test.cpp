// Instance-name storage: child order through removals of the first, a
// middle, the last and an only child, side attributes, many names across
// arena chunks, and names models that would make loops.
#include <gtest/gtest.h>

#include "hdb/hdb_model.h"

namespace {

// The namespace written as a names model and read back; null (with a test
// failure) when it does not read.
std::unique_ptr<HDB_NAMESPACE> written_and_read_back(const HDB_NAMESPACE& ns) {
    LOMB_WRITER w;
    EXPECT_TRUE(hdb_write_namespace(ns, w, nullptr));
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    std::string err;
    auto back = hdb_read_namespace(r, &err);
    EXPECT_TRUE(back) << err;
    return back;
}

std::vector<std::string> leaves(const HDB_INSTANCE_NAME* n) {
    std::vector<std::string> out;
    for (HDB_INSTANCE_NAME* c : n->children()) out.emplace_back(c->name());
    return out;
}

TEST(HdbNameStore, ChildOrderSurvivesRemovalsAndCompaction) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->get_root()->create_child("top");
    for (const char* leaf : {"a", "b", "c", "d", "e"}) top->create_child(leaf);
    HDB_INSTANCE_NAME* only = top->find_in_children("c")->create_child("only");
    // A table of removals: which leaf goes, what is left.
    struct CASE {
        const char* leaf;
        std::vector<std::string> left;
    } cases[] = {{"a", {"b", "c", "d", "e"}}, {"e", {"b", "c", "d"}}, {"c", {"b", "d"}}};
    for (const CASE& k : cases) {
        ns->mark_for_garbage_collection(top->find_in_children(k.leaf));
        ns->garbage_collect_names();
        EXPECT_EQ(leaves(top), k.left) << k.leaf;
    }
    EXPECT_EQ(ns->get_instance_name(only->get_id()), nullptr);  // went with its parent
    HDB_INSTANCE_NAME* b = top->find_in_children("b");
    HDB_INSTANCE_NAME* lone = b->create_child("lone");
    lone->set_location("rtl/b.v", 12);
    lone->set_schema_flag(HDB_SCHEMA_FLAG_8);
    lone->set_source_component(ns->create_component("leaf_ent"));
    std::unordered_map<uint32_t, uint32_t> map;
    ns->compact_name_vector(&map);
    EXPECT_EQ(ns->get_instance_name(lone->get_id()), lone);
    EXPECT_EQ(lone->get_parent(), b);
    EXPECT_EQ(lone->get_location_file(), "rtl/b.v");
    EXPECT_EQ(lone->get_location_line(), 12);
    EXPECT_EQ(lone->get_schema_flags(), uint32_t{HDB_SCHEMA_FLAG_8});
    EXPECT_EQ(lone->get_unit_name_str(), "leaf_ent");
    EXPECT_EQ(lone->get_short_hpath(HDB_HPATH_FORMAT_WITH_ENTITY), "|:top|:b|leaf_ent:lone");
    ns->mark_for_garbage_collection(lone);  // the only child
    ns->garbage_collect_names();
    EXPECT_EQ(b->begin_child(), nullptr);
    b->create_child("again");
    EXPECT_EQ(leaves(b), std::vector<std::string>{"again"});
    EXPECT_EQ(leaves(top), (std::vector<std::string>{"b", "d"}));
}

// A sweep that keeps some members of a bus keeps the bus (the group name
// and those members) and drops the others from its member list, so the
// names still write and read back; a bus with no member kept goes.
TEST(HdbNameStore, SweepKeepsABusWithAMemberInUseAndItStillReadsBack) {
    constexpr uint32_t KEEP = 0x10000000;
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->get_root()->create_child("top");
    top->set_flag(KEEP);
    HDB_INSTANCE_NAME* q = ns->create_group_instance_name(top, "q", HDB_RANGE(3, 0));
    ns->create_group_instance_name(top, "unused", HDB_RANGE(1, 0));
    for (int bit : {1, 2}) q->get_member(bit)->set_flag(KEEP);

    ns->sweep(KEEP);

    ASSERT_EQ(top->find_in_children("q"), q);
    EXPECT_TRUE(q->is_group());
    std::vector<std::string> members;
    for (HDB_INSTANCE_NAME* m : q->get_members()) members.emplace_back(m->name());
    EXPECT_EQ(members, (std::vector<std::string>{"q[2]", "q[1]"}));
    EXPECT_EQ(top->find_in_children("unused"), nullptr);
    auto back = written_and_read_back(*ns);
    ASSERT_TRUE(back);
    EXPECT_EQ(hdb_compare_namespaces(*ns, *back), "");
}

// A sweep relinks the children a name keeps in their order, whichever of
// them go (the first, the last, all, none, many among thousands), so that
// look-ups and new children still find their place.
TEST(HdbNameStore, SweepLeavesTheKeptChildrenInTheirOrder) {
    constexpr uint32_t KEEP = 0x10000000;
    struct CASE {
        const char* what;
        int children;
        bool (*kept)(int i, int n);
    } cases[] = {
        {"every third of many", 5000, [](int i, int) { return i % 3 == 0; }},
        {"none", 4, [](int, int) { return false; }},
        {"all", 4, [](int, int) { return true; }},
        {"the first only", 4, [](int i, int) { return i == 0; }},
        {"the last only", 4, [](int i, int n) { return i == n - 1; }},
        {"all but the first and the last", 5, [](int i, int n) { return i > 0 && i < n - 1; }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
        HDB_INSTANCE_NAME* top = ns->get_root()->create_child("top");
        top->set_flag(KEEP);
        std::vector<std::string> left;
        size_t going = 0;
        for (int i = 0; i < c.children; ++i) {
            HDB_INSTANCE_NAME* child = top->create_child("n" + std::to_string(i));
            child->create_child("inner");  // never kept: goes with or without its parent
            if (c.kept(i, c.children)) {
                child->set_flag(KEEP);
                left.emplace_back(child->name());
                going += 1;
            } else {
                going += 2;
            }
        }
        EXPECT_EQ(ns->sweep(KEEP), going);
        EXPECT_EQ(leaves(top), left);
        for (int i = 0; i < c.children; ++i) {
            const std::string name = "n" + std::to_string(i);
            HDB_INSTANCE_NAME* found = top->find_in_children(name);
            EXPECT_EQ(found != nullptr, c.kept(i, c.children)) << name;
            if (found) {
                EXPECT_EQ(found->begin_child(), nullptr) << name;
            }
        }
        top->create_child("new");
        left.push_back("new");
        EXPECT_EQ(leaves(top), left);
        auto back = written_and_read_back(*ns);
        ASSERT_TRUE(back);
        EXPECT_EQ(hdb_compare_namespaces(*ns, *back), "");
    }
}

// A name's source location is set, moved and cleared; a name removed
// takes its location with it, so the one made in its place has none; the
// locations (and their absence) read back from the names model.
TEST(HdbNameStore, LocationsFollowTheirNamesThroughRemovalAndRoundTrip) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->get_root()->create_child("top");
    HDB_INSTANCE_NAME* a = top->create_child("a");
    HDB_INSTANCE_NAME* b = top->create_child("b");
    HDB_INSTANCE_NAME* c = top->create_child("c");
    EXPECT_FALSE(a->has_location());
    EXPECT_EQ(a->get_location_file(), "");
    EXPECT_EQ(a->get_location_line(), 0);
    a->set_location("rtl/a.v", 3);
    a->set_location("rtl/a2.v", 4);  // moved
    b->set_location("rtl/b.v", -5);  // no line below 0
    c->set_location("rtl/c.v", 6);
    c->set_location("", 9);  // cleared
    EXPECT_TRUE(a->has_location());
    EXPECT_EQ(a->get_location_file(), "rtl/a2.v");
    EXPECT_EQ(a->get_location_line(), 4);
    EXPECT_EQ(b->get_location_line(), 0);
    EXPECT_FALSE(c->has_location());
    EXPECT_EQ(c->get_location_line(), 0);
    EXPECT_FALSE(top->has_location());
    ns->mark_for_garbage_collection(b);
    ns->garbage_collect_names();
    HDB_INSTANCE_NAME* d = top->create_child("d");  // may take b's place
    EXPECT_FALSE(d->has_location());
    EXPECT_EQ(d->get_location_file(), "");
    auto back = written_and_read_back(*ns);
    ASSERT_TRUE(back);
    EXPECT_EQ(hdb_compare_namespaces(*ns, *back), "");
    struct CASE {
        const char* path;
        const char* file;
        int line;
    } cases[] = {{"|top|a", "rtl/a2.v", 4}, {"|top|c", "", 0}, {"|top|d", "", 0}, {"|top", "", 0}};
    for (const CASE& k : cases) {
        HDB_INSTANCE_NAME* n = back->find_instance_name_from_path(k.path);
        ASSERT_NE(n, nullptr) << k.path;
        EXPECT_EQ(n->has_location(), *k.file != 0) << k.path;
        EXPECT_EQ(n->get_location_file(), k.file) << k.path;
        EXPECT_EQ(n->get_location_line(), k.line) << k.path;
    }
    EXPECT_EQ(back->find_instance_name_from_path("|top|b"), nullptr);
}

TEST(HdbNameStore, ManyNamesAndLongTextsRoundTrip) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->get_root()->create_child("top");
    for (int i = 0; i < 20000; ++i) top->create_child("n" + std::to_string(i));  // several arena chunks
    std::string long_text(70000, 'x');  // more than one text block
    HDB_INSTANCE_NAME* big = top->create_child(long_text);
    HDB_INSTANCE_NAME* after = top->create_child(std::string(200, 'y'));  // a length of two bytes
    EXPECT_EQ(big->name(), long_text);
    EXPECT_EQ(after->name().size(), 200u);
    EXPECT_EQ(top->find_in_children("n12345")->get_namespace(), ns.get());
    auto back = written_and_read_back(*ns);
    ASSERT_TRUE(back);
    EXPECT_EQ(hdb_compare_namespaces(*ns, *back), "");
    EXPECT_EQ(back->find_instance_name_from_path("|top|n19999")->get_id(), top->find_in_children("n19999")->get_id());
}

TEST(HdbNameStore, LargeLoadedNamespaceKeepsGrowingAndRoundTrips) {
    // Enough names and text that a read cuts its chunks and text blocks from
    // several large blocks; a text longer than a block among them; a chain
    // of names below a name; then names made on the loaded namespace.
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->get_root()->create_child("top");
    for (int i = 0; i < 100000; ++i) {
        top->create_child("a_name_of_some_length_" + std::to_string(i));
        if (i == 50000) top->create_child(std::string(70000, 'x'));
    }
    HDB_INSTANCE_NAME* deep = top->find_in_children("a_name_of_some_length_7");
    for (int i = 0; i < 1000; ++i) deep = deep->create_child("d" + std::to_string(i));
    auto back = written_and_read_back(*ns);
    ASSERT_TRUE(back);
    EXPECT_EQ(hdb_compare_namespaces(*ns, *back), "");
    EXPECT_GT(back->large_block_bytes(), 0u);
    HDB_INSTANCE_NAME* loaded_top = back->find_instance_name_from_path("|top");
    ASSERT_NE(loaded_top, nullptr);
    EXPECT_EQ(loaded_top->find_in_children(std::string(70000, 'x'))->name().size(), 70000u);
    for (HDB_NAMESPACE* n : {ns.get(), back.get()}) {
        HDB_INSTANCE_NAME* t = n->find_instance_name_from_path("|top");
        for (int i = 0; i < 30000; ++i) t->create_child("later_" + std::to_string(i));
        t->create_child(std::string(80000, 'y'));
    }
    EXPECT_EQ(hdb_compare_namespaces(*ns, *back), "");
    EXPECT_EQ(back->find_instance_name_from_path("|top|later_29999")->get_namespace(), back.get());
    auto again = written_and_read_back(*back);
    ASSERT_TRUE(again);
    EXPECT_EQ(hdb_compare_namespaces(*ns, *again), "");
}

TEST(HdbNameStore, NamesModelWithALoopIsRefused) {
    // Root, then two names that are each other's parent and child.
    LOMB_WRITER w;
    w.uv(0);  // location files
    w.uv(0);  // components
    w.uv(3);
    auto name = [&](uint64_t parent_plus_one, const char* text) {
        w.u8(1);
        w.uv(parent_plus_one);
        w.str(text);
        w.uv(0);
        w.uv(0);
        w.uv(0);
        w.uv(0);
        w.uv(0);
    };
    name(0, "");
    name(3, "a");  // parent: id 2
    name(2, "b");  // parent: id 1
    w.uv(0);       // root has no children
    w.uv(1);
    w.uv(2);  // a lists b
    w.uv(1);
    w.uv(1);  // b lists a
    for (int i = 0; i < 12; ++i) w.uv(0);
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    std::string err;
    EXPECT_EQ(hdb_read_namespace(r, &err), nullptr);
    EXPECT_EQ(err, "names model has names outside the tree");
}

}  // namespace

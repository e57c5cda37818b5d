// Instance-name paths, escapes, bus names, option look-up and file digests.
#include <gtest/gtest.h>

#include <map>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_hpath.h"
#include "hut/hut.h"

// Builds small name trees in an HDB_NAMESPACE and checks what can be read back from them: paths,
// children, ids, short names, options, source locations and parsed levels. Names are made from a
// path or beneath a parent, and look-ups are mostly compared by pointer, so an equal name at
// another address fails. The namespace owns the names, and each test that needs one makes its own,
// so ids and child counts start afresh. Garbage collection comes before compaction wherever both
// are used, because compaction closes the gaps that removed names leave in the ids.
TEST(HdbNames, PathFormatsEscapesAndBuses) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* u = ns->create_instance_name_from_path("|top|u1");
    u->set_source_component(ns->create_component("mid"));
    // The leaf text is a|b\c. The bar separates path levels and the backslash escapes, so a path
    // writes this leaf as a\|b\\c.
    HDB_INSTANCE_NAME* odd = u->create_name("a|b\\c");
    EXPECT_EQ(ns->get_root()->get_short_hpath(), "|");
    EXPECT_EQ(u->get_hpath_to_root(), "|top|u1");
    EXPECT_EQ(u->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR), "top|u1");
    EXPECT_EQ(u->get_short_hpath(HDB_HPATH_FORMAT_WITH_ENTITY), "|:top|mid:u1");
    EXPECT_EQ(odd->get_short_hpath(), "|top|u1|a\\|b\\\\c");
    // Parsing must undo the escapes exactly. Split at the inner bar, the path would name a level
    // that does not exist.
    EXPECT_EQ(ns->find_instance_name_from_path(odd->get_short_hpath()), odd);
    // This form is relative to u and leaves the text unescaped, so it can't be parsed back into
    // the same levels.
    EXPECT_EQ(odd->get_hierarchy_path(u, false, 0), "a|b\\c");
    std::string first, second;
    odd->get_short_hpath_pair(first, second);
    EXPECT_EQ(first, "|top|u1");
    EXPECT_EQ(second, "a\\|b\\\\c");

    // The range 3 down to 0 gives four members, q[0] to q[3]. As its low end is 0, a member's bit
    // number and its position from that end agree.
    HDB_INSTANCE_NAME* bus = ns->create_group_instance_name(u, "q", HDB_RANGE(3, 0));
    ASSERT_EQ(bus->get_members().size(), 4u);
    EXPECT_EQ(bus->get_member(2)->get_instance_name(), "q[2]");
    EXPECT_EQ(bus->get_member(2)->get_group(), bus);
    EXPECT_EQ(bus->get_member(2)->get_dimension(), 2);
    // Bus members are seen only when the scope asks for them; the local scope misses q[1] although
    // its bus was made under u.
    EXPECT_EQ(u->find_in_children("q[1]", HDB_SCOPE_MEMBERS), bus->get_member(1));
    EXPECT_EQ(u->find_in_children("q[1]", HDB_SCOPE_LOCAL), nullptr);

    // Many children: look-up through the child index stays right after more are added.
    for (int i = 0; i < 100; ++i) u->create_name("n" + std::to_string(i));
    EXPECT_EQ(u->find_in_children("n50")->get_instance_name(), "n50");
    HDB_INSTANCE_NAME* late = u->create_name("late");
    EXPECT_EQ(u->find_in_children("late"), late);
    // Asking for a text that exists returns the child already there instead of making a duplicate.
    EXPECT_EQ(u->create_name("n7"), u->find_in_children("n7"));
}

// A parent with thousands of children finds each by its text through every
// growth of its index, keeps the first of two children of one text, and
// stays right after a rename, a removal and a renumbering of ids.
TEST(HdbNames, ChildIndexOfManyChildren) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->create_instance_name_from_path("|top");
    const int count = 5000;
    std::vector<HDB_INSTANCE_NAME*> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(top->create_name("c" + std::to_string(i)));
        // Each earlier text is still found while the index grows.
        if ((i & (i - 1)) == 0) {
            // The test i & (i - 1) is zero for 0 and for powers of two, so this scan runs at i =
            // 0, 1, 2, 4 and so on up to 4096. That costs 8205 look-ups, where a scan after every
            // insertion would need about 12.5 million.
            for (int k = 0; k <= i; ++k) {
                ASSERT_EQ(top->find_in_children("c" + std::to_string(k)), made[k]) << i;
            }
        }
    }
    // A second pass over the same texts must add nothing, which the count after it confirms.
    for (int i = 0; i < count; ++i) EXPECT_EQ(top->create_name("c" + std::to_string(i)), made[i]);
    EXPECT_EQ(top->num_children(), static_cast<size_t>(count));
    // One text is just past the last child and the other is a prefix of them all: only a whole
    // text matches.
    EXPECT_EQ(top->find_in_children("c5000"), nullptr);
    EXPECT_EQ(top->find_in_children("c"), nullptr);

    // A second child of one text (made without a look-up): the first is found.
    HDB_INSTANCE_NAME* twin = top->create_child("c17");
    EXPECT_NE(twin, made[17]);
    EXPECT_EQ(top->find_in_children("c17"), made[17]);
    EXPECT_EQ(top->create_name("c17"), made[17]);
    // An empty text is a text like another.
    HDB_INSTANCE_NAME* blank = top->create_name("");
    EXPECT_EQ(top->create_name(""), blank);

    // A rename has to move the child's index entry: the new text finds it, the old one finds
    // nothing, and its neighbour c4 is untouched.
    made[3]->set_identifier("renamed");
    EXPECT_EQ(top->find_in_children("renamed"), made[3]);
    EXPECT_EQ(top->find_in_children("c3"), nullptr);
    EXPECT_EQ(top->find_in_children("c4"), made[4]);

    // Marking alone removes nothing; the collection does, and returns how many names went. Neither
    // made[10] nor made[11] is used after it.
    ns->mark_for_garbage_collection(made[10]);
    ns->mark_for_garbage_collection(made[11]);
    EXPECT_EQ(ns->garbage_collect_names(), 2u);
    EXPECT_EQ(top->find_in_children("c10"), nullptr);
    // The text is free again, so this makes a new child, and later checks compare with again
    // instead of made[10].
    HDB_INSTANCE_NAME* again = top->create_name("c10");
    EXPECT_EQ(top->find_in_children("c10"), again);
    std::unordered_map<uint32_t, uint32_t> map;
    ns->compact_name_vector(&map);
    // Compaction may change ids but not the objects, so pointers taken before it still match what
    // the index finds.
    for (int i : {0, 12, 999, 4999}) EXPECT_EQ(top->find_in_children("c" + std::to_string(i)), made[i]);
    // c11 was collected and not made again, so it is created here, after the renumbering; c10
    // already has its replacement.
    EXPECT_EQ(top->create_name("c11")->get_instance_name(), "c11");
    EXPECT_EQ(top->create_name("c10"), again);
}

TEST(HdbNames, GarbageCollectionAndCompaction) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* a = ns->create_instance_name_from_path("|a");
    HDB_INSTANCE_NAME* b = ns->create_instance_name_from_path("|a|b");
    HDB_INSTANCE_NAME* c = ns->create_instance_name_from_path("|c");
    // Only a is marked, yet the count is 2, because b lies beneath it and goes with it.
    ns->mark_for_garbage_collection(a);
    EXPECT_EQ(ns->garbage_collect_names(), 2u);
    EXPECT_EQ(ns->get_instance_name(b->get_id()), nullptr);
    std::unordered_map<uint32_t, uint32_t> map;
    // The old id is saved first because compaction changes it and the map is keyed by old ids.
    // With a and b gone, c moves up to id 1.
    uint32_t old_c = c->get_id();
    ns->compact_name_vector(&map);
    EXPECT_EQ(map[old_c], 1u);
    EXPECT_EQ(ns->get_instance_name(1), c);
    EXPECT_EQ(ns->get_root()->children(), std::vector<HDB_INSTANCE_NAME*>{c});
}

// A name whose leaf text is its own in the namespace is its short name;
// leaves that repeat take the short hierarchy path.
TEST(HdbNames, ShortNameDatabase) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* a = ns->create_instance_name_from_path("|top|a");
    HDB_INSTANCE_NAME* r1 = ns->create_instance_name_from_path("|top|a|r");
    HDB_INSTANCE_NAME* r2 = ns->create_instance_name_from_path("|top|b|r");
    HDB_SHORT_NAME_DB* db = ns->get_short_name_db();
    // The namespace hands out the same database each time but does not fill it. Until initialize
    // runs, every look-up here gives an empty string.
    ASSERT_EQ(db, ns->get_short_name_db());
    EXPECT_FALSE(db->is_initialized());
    EXPECT_EQ(db->get_short_name(a), "");
    db->initialize(ns.get());
    EXPECT_TRUE(db->is_initialized());
    EXPECT_EQ(db->get_short_name(a), "a");
    EXPECT_EQ(db->get_short_name(r1), "|top|a|r");
    EXPECT_EQ(db->get_short_name(r2), "|top|b|r");
    HDB_INSTANCE_NAME* late = ns->create_instance_name_from_path("|top|late");
    EXPECT_EQ(db->get_short_name(late), "");  // the table is what initialize saw
}

// Every repeated leaf's short name is exactly its short hierarchy path, however
// deep, escaped or placed its level is; a unique leaf keeps its own text.
TEST(HdbNames, ShortNamesOfRepeatedLeavesAreTheirPaths) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* deep = ns->get_root();
    // Even levels are named a|b\c and odd ones u, ten of each. The last level is 19, so deep
    // itself is a u.
    for (int level = 0; level < 20; ++level) deep = deep->create_name(level % 2 ? "u" : "a|b\\c");
    // The leaves cover a plain text, brackets, an inner bar, a lone backslash and the empty text.
    const std::vector<std::string> leaves = {"r", "q[0]", "x|y", "\\", ""};
    std::vector<HDB_INSTANCE_NAME*> parents = {ns->get_root(), ns->create_instance_name_from_path("|top"),
                                               ns->create_instance_name_from_path("|top|u1|v"), deep};
    parents.push_back(parents[2]->create_name("w\\|"));
    for (HDB_INSTANCE_NAME* parent : parents)
        for (const std::string& leaf : leaves) parent->create_name(leaf);
    HDB_INSTANCE_NAME* unique = parents[1]->create_name("only_here");

    HDB_SHORT_NAME_DB db;
    db.initialize(ns.get());
    EXPECT_EQ(db.size(), ns->local_unordered_names().size());
    EXPECT_EQ(db.get_short_name(unique), "only_here");
    EXPECT_EQ(db.get_short_name(deep), deep->get_short_hpath());  // "u" repeats along its own path
    // The leaves are counted here independently of the database, so the expected short name does
    // not rest on its own idea of what is unique.
    std::map<std::string, int> leaf_counts;
    for (const HDB_INSTANCE_NAME* n : ns->local_unordered_names()) ++leaf_counts[std::string(n->name())];
    int repeated = 0;
    for (const HDB_INSTANCE_NAME* n : ns->local_unordered_names()) {
        const bool own = leaf_counts[std::string(n->name())] == 1;
        repeated += own ? 0 : 1;
        EXPECT_EQ(db.get_short_name(n), own ? std::string(n->name()) : n->get_short_hpath()) << n->get_short_hpath();
    }
    // Guards against a loop that hardly tests repeats: five leaves under five parents give 25
    // repeated names, and the 20 deep levels bring that to at least 45.
    EXPECT_GT(repeated, 25);
}

TEST(HdbOptions, TargetInheritanceAndProjectWide) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->create_instance_name_from_path("|top");
    HDB_INSTANCE_NAME* leaf = ns->create_instance_name_from_path("|top|u|r");
    // Without a target the assignment is project-wide, and leaf falls back to it while nothing
    // above it has a value.
    hdb_set_assignment(ns.get(), ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "OFF");
    EXPECT_FALSE(HDB_OPTION::get_option(leaf, ACF_VARIABLE_TYPE_PRESERVE_REGISTER)->get_bool_value());
    hdb_set_assignment(ns.get(), ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "ON", "|top");
    HDB_OPTION* o = HDB_OPTION::get_option(leaf, ACF_VARIABLE_TYPE_PRESERVE_REGISTER);
    EXPECT_TRUE(o->get_bool_value());
    // The option found is the one set on top, two levels above leaf, and it still reports top as
    // its target.
    EXPECT_EQ(o->cast_target_to_iname(), top);
    // With these last arguments the look-up passes over the ON at top and gives the project-wide
    // OFF.
    EXPECT_FALSE(HDB_OPTION::get_option(leaf, ACF_VARIABLE_TYPE_PRESERVE_REGISTER, true, 0)->get_bool_value());
    EXPECT_EQ(HDB_DERIVED_OPTION<1>::get_single_option(leaf, ACF_VARIABLE_TYPE_PRESERVE_REGISTER), true);
    // An option that was not assigned comes back as nullopt, distinct from an assigned value.
    EXPECT_EQ(HDB_DERIVED_OPTION<4>::get_single_option(leaf, ACF_VARIABLE_TYPE_ROOT), std::nullopt);
    EXPECT_EQ(acf_variable_type_to_string(ACF_VARIABLE_TYPE_FAMILY), "FAMILY");
    EXPECT_STREQ(acf_get_variable_user_name(ACF_VARIABLE_TYPE_ROOT), "TOP_LEVEL_ENTITY");
    EXPECT_EQ(acf_get_variable_user_name(12345), nullptr);
}

TEST(HdbFiles, Md5AndMessageSuppression) {
    EXPECT_EQ(hdb_md5_hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hdb_md5_hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* u = ns->create_instance_name_from_path("|top|u");
    HDB_INSTANCE_NAME* v = ns->create_instance_name_from_path("|top|u|v");
    u->set_location("rtl/top.v", 12);
    EXPECT_EQ(HUT_UTIL::iname_get_src_filename(u), "rtl/top.v");
    EXPECT_EQ(HUT_UTIL::iname_get_src_line(u), 12);
    // A source location is not inherited: v lies under u but reports no file. Message suppression
    // below does pass from u to v, though not up to the root.
    EXPECT_EQ(HUT_UTIL::iname_get_src_filename(v), "");
    HUT_UTIL::disable_message_for_iname(u, 18125);
    EXPECT_TRUE(HUT_UTIL::is_message_disabled_for_iname(v, 18125));
    EXPECT_FALSE(HUT_UTIL::is_message_disabled_for_iname(v, 18126));
    EXPECT_FALSE(HUT_UTIL::is_message_disabled_for_iname(ns->get_root(), 18125));
    // The suppressions are set and cleared without going through ns, so they are reset here to
    // keep them from reaching other tests.
    HUT_UTIL::reset_message_suppression();
}

// One level parsed on its own may end in a bus range; a path level may not.
TEST(HdbHlevel, BusMembersRangesAndEntities) {
    struct CASE {
        const char* text;
        bool valid, vector, slice;
        const char* entity;
        const char* base;
        // Compared only for rows with slice set; the zeros in other rows are fillers.
        int msb, lsb;
    };
    // In m[1][3:-2] the [1] makes the level a vector and the closing range makes it a slice, whose
    // low end may be negative. A leading backslash turns off this reading: in \a:b[1:0] the colon
    // and brackets belong to the base.
    const CASE cases[] = {
        {"q", true, false, false, "", "q", 0, 0},
        {"q[3]", true, true, false, "", "q", 0, 0},
        {"d[7:4]", true, false, true, "", "d", 7, 4},
        {"m[1][3:-2]", true, true, true, "", "m", 3, -2},
        {"ent:d[3:0]", true, false, true, "ent", "d", 3, 0},
        {"\\a:b[1:0]", true, false, false, "", "\\a:b[1:0]", 0, 0},
        {"d[3:0][1]", false, false, false, "", "", 0, 0},  // a range closes the level
        {"d[3:]", false, false, false, "", "", 0, 0},
        {"d[a:0]", false, false, false, "", "", 0, 0},
        {"a|b", false, false, false, "", "", 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        const HDB_HLEVEL level(c.text);
        EXPECT_EQ(level.is_valid(), c.valid);
        // An invalid level is checked for nothing more, so the remaining columns of those rows
        // state no expectation.
        if (!c.valid) continue;
        EXPECT_EQ(level.is_vector(), c.vector);
        EXPECT_EQ(level.is_slice(), c.slice);
        EXPECT_EQ(level.entity, c.entity);
        EXPECT_EQ(level.base, c.base);
        if (c.slice) {
            EXPECT_EQ(level.slice_msb, c.msb);
            EXPECT_EQ(level.slice_lsb, c.lsb);
        }
    }
    EXPECT_FALSE(HDB_HPATH("top|d[3:0]").is_valid());
    EXPECT_TRUE(HDB_HPATH("top|d[3]").levels().back().is_valid());
}

// Source files and entities of a design-model database: look-up by name,
// full path and library; per-database lists; entity name rules.
#include <gtest/gtest.h>

#include "ddm/ddm.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_asgn.h"
#include "gtn/gtn_entity.h"
#include "gtn/gtn_source_file.h"

namespace {

// Gives each test two databases and a fixed project directory, so that full names can be written
// out as literals. The source file and entity managers are shared by the whole process and are
// emptied in TearDown, while the databases, being members of the fixture, still exist.
class GtnSourceFileTest : public ::testing::Test {
protected:
    void SetUp() override { gen_set_project_dir_path("/proj"); }
    void TearDown() override {
        GTN_SOURCE_FILE_MANAGER::get().reset();
        GTN_ENTITY_MANAGER::get().reset();
        gen_reset_paths();
    }
    DDM_DB db{"design"};
    DDM_DB other{"other"};
};

}  // namespace

TEST_F(GtnSourceFileTest, FindByNameFullPathAndLibrary) {
    GTN_SOURCE_FILE_MANAGER& m = GTN_SOURCE_FILE_MANAGER::get();
    GTN_SOURCE_FILE* a = m.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "rtl/a.v", "", "");
    GTN_SOURCE_FILE* b = m.find_or_create(&db, FIO_FILE_TYPE_VHDL, "b.vhd", "mylib", "");
    ASSERT_NE(a, nullptr);
    // A relative name is completed with the project directory: "/proj" and "rtl/a.v" give
    // "/proj/rtl/a.v".
    EXPECT_EQ(a->get_full_name(), "/proj/rtl/a.v");
    // The same file again, by its full path: no second record.
    EXPECT_EQ(m.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "/proj/rtl/a.v", "work", ""), a);
    // The same name in another library is a file of its own.
    GTN_SOURCE_FILE* a2 = m.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "rtl/a.v", "lib2", "");
    EXPECT_NE(a2, a);

    // Each row is one look-up, with by_full deciding whether full paths are compared when the text
    // differs. With it, "/proj/rtl/./a.v" finds the first file, so the "./" step does not count.
    // An empty library stands for "work", which is why "b.vhd" is found in "mylib" but not in
    // "work".
    struct CASE {
        const char* path;
        const char* library;
        bool by_full;
        GTN_SOURCE_FILE* expected;
    } cases[] = {
        {"rtl/a.v", "", false, a},
        {"/proj/rtl/a.v", "", false, nullptr},  // other text, full paths not compared
        {"/proj/rtl/./a.v", "", true, a},
        {"rtl/a.v", "WORK", false, a},          // default library, letter case ignored
        {"rtl/a.v", "lib2", false, a2},
        {"b.vhd", "work", false, nullptr},
        {"b.vhd", "MyLib", false, b},
        {"c.v", "", true, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.find(&db, c.path, c.library, "", c.by_full), c.expected) << c.path << " " << c.library;

    // Three files in the order they were created; the repeated request for the first one added
    // nothing.
    EXPECT_EQ(m.iter_source_files(&db), (std::vector<GTN_SOURCE_FILE*>{a, b, a2}));
    EXPECT_TRUE(m.iter_source_files(&other).empty());
    EXPECT_EQ(m.find(&other, "rtl/a.v", "", "", true), nullptr);
    // Without a database there is nowhere to keep the file, so the result is null.
    EXPECT_EQ(m.find_or_create(nullptr, FIO_FILE_TYPE_VERILOG, "a.v", "", ""), nullptr);
    m.remove_db(&db);
    EXPECT_TRUE(m.iter_source_files(&db).empty());
}

TEST_F(GtnSourceFileTest, FlagsChecksumAndArguments) {
    GTN_SOURCE_FILE* f = GTN_SOURCE_FILE_MANAGER::get().find_or_create(&db, FIO_FILE_TYPE_VERILOG, "a.v", "lib", "");
    f->set_flag(GTN_SOURCE_FILE::FLAG_IEEE_ENCRYPTED);
    // Flags are given as bit numbers, not masks, and 31 is the highest that fits the 32-bit word.
    // The expected value below therefore has bits 21 and 31 set, 21 being the number behind the
    // named flag.
    f->set_flag(31);
    f->set_flag(32);  // out of range: ignored
    EXPECT_EQ(f->get_flags(), (1u << 21) | (1u << 31));
    f->clear_flag(21);
    EXPECT_FALSE(f->test_flag(GTN_SOURCE_FILE::FLAG_IEEE_ENCRYPTED));
    f->set_checksum("abc");
    EXPECT_EQ(f->get_checksum(), "abc");
    f->set_argument_value(9, "torvane_tlg");
    EXPECT_EQ(f->get_argument_value(9), "torvane_tlg");
    // Argument 10 was not set here: it reads back the library given at creation. An argument with
    // no value, such as 2, reads as empty text.
    EXPECT_EQ(f->get_argument_value(10), "lib");
    EXPECT_EQ(f->get_argument_value(2), "");
}

TEST_F(GtnSourceFileTest, EntityNamesFollowTheirFormatsCaseRule) {
    GTN_ENTITY_MANAGER& m = GTN_ENTITY_MANAGER::get();
    GTN_ENTITY* v = m.find_or_create(&db, GTN_ENTITY::VERILOG, GTN_ENTITY::VERILOG, "Alu", "work", nullptr, 3);
    GTN_ENTITY* h = m.find_or_create(&db, GTN_ENTITY::VHDL, GTN_ENTITY::VHDL, "fifo", "lib", nullptr, 1);
    // The last argument asks for a case-sensitive comparison, which applies to Verilog names but
    // is overruled for VHDL ones.
    EXPECT_EQ(m.find_entity(&db, "Alu", true), v);
    EXPECT_EQ(m.find_entity(&db, "alu", true), nullptr);   // Verilog names are case-sensitive
    EXPECT_EQ(m.find_entity(&db, "alu", false), v);
    EXPECT_EQ(m.find_entity(&db, "FIFO", true), h);        // VHDL names never are
    std::vector<GTN_ENTITY*> found;
    // The entity "fifo" exists, but in "lib", so a search limited to "work" returns null and adds
    // nothing to the list.
    EXPECT_EQ(m.find_entity(&db, "fifo", true, "work", found), nullptr);
    EXPECT_TRUE(found.empty());
    // Analyzed again: the same record with the new facts.
    EXPECT_EQ(m.find_or_create(&db, GTN_ENTITY::VERILOG, GTN_ENTITY::VERILOG, "Alu", "WORK", nullptr, 9), v);
    // The library "WORK" was taken as "work", so the existing entity was updated and its line went
    // from 3 to 9.
    EXPECT_EQ(v->get_line(), 9);
    EXPECT_TRUE(m.destroy(&db, v));
    // Destroying the same entity again reports false, so the result tells whether there was
    // something to remove.
    EXPECT_FALSE(m.destroy(&db, v));
    EXPECT_EQ(m.iter_entities(&db), (std::vector<GTN_ENTITY*>{h}));
}

// A cache belongs to one database and is handed out again on later requests. Inside it, entries
// are grouped by variable number and then by key.
TEST_F(GtnSourceFileTest, AssignmentCacheKeepsEntriesByKeyInOrder) {
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(&db);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(GTN_ASGN_MANAGER::get().get_asgn_cache(&db), cache);
    EXPECT_EQ(GTN_ASGN_MANAGER::get().get_asgn_cache(nullptr), nullptr);
    cache->add_assignment(199, "b", GTN_ASGN_CACHE::ASGN_INFO("On"));
    cache->add_assignment(199, "a", GTN_ASGN_CACHE::ASGN_INFO("off", {{2, "|u1"}}));
    // The key "b" is already there, so this value joins its entry instead of making a third one.
    // Variable 199 ends up with "b" holding "On" and "1", then "a" holding "off": keys keep the
    // order in which they were first added, not alphabetical order.
    cache->add_assignment(199, "b", GTN_ASGN_CACHE::ASGN_INFO("1"));
    const auto& entries = cache->get_assignments_for_variable(199);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "b");
    ASSERT_EQ(entries[0].infos.size(), 2u);
    // "On" and "1" both read as true, and "off" as false.
    EXPECT_TRUE(entries[0].infos[0].get_bool_value());
    EXPECT_TRUE(entries[0].infos[1].get_bool_value());
    EXPECT_FALSE(entries[1].infos[0].get_bool_value());
    EXPECT_EQ(entries[1].infos[0].get_cached_arg(2)->get_string_value(), "|u1");
    // An argument number that was not supplied gives a null pointer, so callers have to check
    // before reading its text.
    EXPECT_EQ(entries[1].infos[0].get_cached_arg(9), nullptr);
    EXPECT_TRUE(cache->get_assignments_for_variable(1924).empty());
    EXPECT_TRUE(GTN_ASGN_MANAGER::get().get_asgn_cache(&other)->get_assignments_for_variable(199).empty());
    // TearDown does not reset the assignment manager, so the test that fills it does so here,
    // before its databases go away.
    GTN_ASGN_MANAGER::get().reset();
}

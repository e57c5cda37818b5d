// The design-model elaboration's own services on hand-built models: unique
// module names, post-elaboration (databases visited once, undriven outputs
// as one range text per port, encrypted marks of hierarchical modules),
// encrypted marks, the front end's internal parameters, INIT_FILE cloning
// and the message tree of an error with causes; the record of an undefined
// entity with its messages and panel row.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "ddm/ddm_constraints.h"
#include "dev/dev.h"
#include "ddm/ddm.h"
#include "ddm/ddm_hier_module.h"
#include "dms/dms.h"
#include "sfv/sfv_files.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "map/vesk_ddm_wysiwyg.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "mirv/mirv.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "synth_nlutil.h"
#include "vesk_elab_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<MSG_RECORD> posted(const std::string& name) { return msg_get_default_report()->find(name); }

// An output bus q[width-1:0] of module m, each bit a port of its own.
DDM_PORT_BUS* output_bus(DDM_MODULE* m, const std::string& name, int width) {
    DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(m, name, width - 1, 0);
    for (int k = 0; k < width; ++k)
        bus->set_port(k, DDM_PORT::allocate(m, name + "[" + std::to_string(k) + "]", m->get_num_ports(), nullptr,
                                            DDM_PORT::OUTPUT));
    return bus;
}

}  // namespace

TEST(VeskDdmUniqueNames, NamesFromTheChecksumOfPrefixAndPath) {
    EXPECT_EQ(vesk_crc32("fifo_work_top|u1"), 0x6e7b3634u);
    EXPECT_EQ(vesk_crc32("123456789"), 0xcbf43926u);  // the standard check value
    std::unordered_set<std::string> used;
    EXPECT_EQ(vesk_make_unique_module_name(used, "fifo_work", "top|u1"), "fifo_work_6e7b3634");
    // Taken now: the key gets a "0" more.
    EXPECT_EQ(vesk_make_unique_module_name(used, "fifo_work", "top|u1"), "fifo_work_d50150a2");
    EXPECT_EQ(used.size(), 2u);

    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", v);
        return std::string(text);
    };
    const std::string forty(40, 'p');
    struct CASE {
        std::string prefix, path, used_prefix;
    } cases[] = {
        {forty, "a|b", forty},             // 40 characters stay whole
        {forty + "q", "a|b", forty},       // 41 lose the last, in name and key
        {"ent_lib", "", "ent_lib"},        // an empty path hashes "prefix_"
    };
    for (const CASE& c : cases) {
        std::unordered_set<std::string> fresh;
        EXPECT_EQ(vesk_make_unique_module_name(fresh, c.prefix, c.path),
                  c.used_prefix + "_" + hex(vesk_crc32(c.used_prefix + "_" + c.path)))
            << c.prefix.size();
    }
}

TEST(VeskDdmPostElab, RangeTextAndTokenOrderOfNames) {
    EXPECT_EQ(vesk_ddm_range_text({3, 1, 0, 2, 7}), "[0..3,7]");
    EXPECT_EQ(vesk_ddm_range_text({8, 0, 7, 1, 2, 5}), "[0..2,5,7..8]");
    EXPECT_EQ(vesk_ddm_range_text({4}), "[4]");
    struct CASE {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"u[10]|q", "u[9]|q", true},   // tokens compare as text
        {"u|q", "u|q|r", true},        // a prefix comes first
        {"u|q|r", "u|q", false},
        {"a|b", "a|b", false},
        {"a||b", "a|b", false},        // empty tokens are dropped
        {"z", "u|q", false},
    };
    for (const CASE& c : cases) EXPECT_EQ(vesk_hierarchical_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(VeskDdmPostElab, EachDatabaseIsVisitedOnce) {
    DDM_DB top("design");
    DDM_DB* part = top.add_sub_db("part");
    EXPECT_EQ(vesk_select_post_elab_dbs(&top), std::vector<DDM_DB*>{&top});
    // Done with its sub-databases: a second run visits nothing.
    EXPECT_TRUE(vesk_select_post_elab_dbs(&top).empty());
    EXPECT_TRUE(part->find_or_create_bool_trait(VESK_DDM_POST_ELAB_DONE_TRAIT));
    // A database added later is found below the done ones.
    DDM_DB* later = part->add_sub_db("later");
    EXPECT_EQ(vesk_select_post_elab_dbs(&top), std::vector<DDM_DB*>{later});
    // A database of another type is not visited at all.
    DDM_DB library("cells", DDM_DB::LIBRARY);
    EXPECT_TRUE(vesk_select_post_elab_dbs(&library).empty());
    // One converted from an imported database is passed over, each time,
    // while its own sub-databases are visited.
    DDM_DB imported("imported");
    DDM_DB* inner = imported.add_sub_db("inner");
    auto converted = [&](const DDM_DB* db) { return db == &imported; };
    EXPECT_EQ(vesk_select_post_elab_dbs(&imported, converted), std::vector<DDM_DB*>{inner});
    EXPECT_TRUE(vesk_select_post_elab_dbs(&imported, converted).empty());
    EXPECT_FALSE(imported.find_or_create_bool_trait(VESK_DDM_POST_ELAB_DONE_TRAIT));
}

// Bits 3, 1, 0, 2 and 7 of an instance's bus output and a scalar output of
// the top are undriven: one warning per port, the bus's bits as one range.
TEST(VeskDdmPostElab, UndrivenOutputsReportedOncePerPort) {
    QUIET_MESSAGES quiet;
    DDM_DB db("design");
    DDM_MODULE* sub = DDM_MODULE::allocate(&db, "sub");
    DDM_NET* a = DDM_NET::allocate(sub, "a");
    DDM_PORT::allocate(sub, "a", 0, a, DDM_PORT::INPUT);
    DDM_PORT_BUS* q = output_bus(sub, "q", 8);
    for (int k : {4, 5, 6}) q->get_port(k)->connect(a);
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    db.set_top_module(top);
    DDM_PORT::allocate(top, "z", 0, nullptr, DDM_PORT::OUTPUT);
    DDM_INSTANCE::allocate(top, sub, "u");

    EXPECT_TRUE(vesk_report_unconnected_ddm_output_ports(&db));
    auto warnings = posted("WVESK_UNCONNECTED_OUTPUT_PORT_WARNING");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text,
              "Output port \"q[0..3,7]\" in instance \"u\" of entity \"sub\" does not have a driver. Connecting to the "
              "default value \"gnd\".");
    EXPECT_EQ(warnings[1].text,
              "Output port \"z\" in top-level entity \"top\" does not have a driver. Connecting to the default value "
              "\"gnd\".");
}

// A level given for one port occurrence holds for that occurrence only; one
// placed on the module's port holds for each; the last placed that holds
// wins; the project's level (warnings) covers the rest. Module sub is
// instantiated twice (u1, u2) with an undriven scalar q and bus b[1:0]; the
// top's own output z is undriven too.
TEST(VeskDdmPostElab, OutputLevelGivenForOnePortOccurrence) {
    QUIET_MESSAGES quiet;
    const int level = ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL;
    struct PLACE {
        const char* path;
        const char* value;
        bool one_occurrence;
    };
    struct CASE {
        std::vector<PLACE> placed;
        std::vector<std::string> warnings, errors;  // "<instance or top>:<port>", in posting order
    };
    const CASE cases[] = {
        {{}, {"u1:b[0..1]", "u1:q", "u2:b[0..1]", "u2:q", "top:z"}, {}},
        {{{"|top|u1|q", "ERROR", true}}, {"u1:b[0..1]", "u2:b[0..1]", "u2:q", "top:z"}, {"u1:q"}},
        {{{"|top|u1|q", "error", false}}, {"u1:b[0..1]", "u2:b[0..1]", "top:z"}, {"u1:q", "u2:q"}},
        // The last placed that holds for the occurrence wins.
        {{{"|top|u1|q", "ERROR", false}, {"|top|u2|q", "WARNING", true}},
         {"u1:b[0..1]", "u2:b[0..1]", "u2:q", "top:z"},
         {"u1:q"}},
        // A bus name reaches its members; the top's port; a level by number.
        {{{"|top|u2|b", "144", true}, {"|top|z", "DEBUG", true}}, {"u1:b[0..1]", "u1:q", "u2:q"}, {"u2:b[0..1]"}},
        // At "error when used", an occurrence whose port nothing loads is not reported.
        {{{"|top|u1|q", "ERROR_IF_USED", true}}, {"u1:b[0..1]", "u2:b[0..1]", "u2:q", "top:z"}, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        msg_get_default_report()->clear();
        DDM_DB db("design");
        DDM_MODULE* sub = DDM_MODULE::allocate(&db, "sub");
        DDM_PORT::allocate(sub, "q", 0, nullptr, DDM_PORT::OUTPUT);
        output_bus(sub, "b", 2);
        DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
        db.set_top_module(top);
        DDM_PORT::allocate(top, "z", 0, nullptr, DDM_PORT::OUTPUT);
        DDM_INSTANCE::allocate(top, sub, "u1");
        DDM_INSTANCE::allocate(top, sub, "u2");
        for (const PLACE& p : c.placed)
            ASSERT_GT(p.one_occurrence ? ddm_place_occurrence_constraint(&db, p.path, level, p.value)
                                       : ddm_place_path_constraint(&db, p.path, level, p.value),
                      0u)
                << p.path;
        EXPECT_EQ(vesk_report_unconnected_ddm_output_ports(&db), c.errors.empty());
        auto names = [](const std::vector<MSG_RECORD>& records) {
            std::vector<std::string> out;
            for (const MSG_RECORD& r : records) {
                const size_t port = r.text.find('"') + 1;
                const std::string name = r.text.substr(port, r.text.find('"', port) - port);
                const size_t inst = r.text.find("instance \"");
                const std::string where = inst == std::string::npos
                                              ? "top"
                                              : r.text.substr(inst + 10, r.text.find('"', inst + 10) - inst - 10);
                out.push_back(where + ":" + name);
            }
            return out;
        };
        EXPECT_EQ(names(posted("WVESK_UNCONNECTED_OUTPUT_PORT_WARNING")), c.warnings);
        EXPECT_EQ(names(posted("EVESK_UNCONNECTED_OUTPUT_PORT_ERROR")), c.errors);
    }
}

// Every constraint of a variable in a database, in the order placed, with
// the object it sits on; a variable the database holds none of gives none.
TEST(VeskDdmPostElab, AllConstraintMatchesOfAVariable) {
    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    db.set_top_module(top);
    DDM_NET::allocate(top, "n");
    DDM_DB other("other");
    EXPECT_TRUE(vesk_all_constraint_matches(&db, ACF_VARIABLE_TYPE_TILE_IP).empty());
    ddm_add_constraint(top, "n", ACF_VARIABLE_TYPE_TILE_IP, "ON");
    ddm_add_db_constraint(&db, ACF_VARIABLE_TYPE_SECONDARY_ROOT, "second");
    ddm_add_constraint(top, "m", ACF_VARIABLE_TYPE_TILE_IP, "OFF");
    ddm_add_db_constraint(&other, ACF_VARIABLE_TYPE_TILE_IP, "elsewhere");
    const auto matches = vesk_all_constraint_matches(&db, ACF_VARIABLE_TYPE_TILE_IP);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].module + "/" + matches[0].name + "=" + matches[0].constraint->get_value_as_string(),
              "top/n=ON");
    EXPECT_EQ(matches[1].module + "/" + matches[1].name + "=" + matches[1].constraint->get_value_as_string(),
              "top/m=OFF");
    const auto on_db = vesk_all_constraint_matches(&db, ACF_VARIABLE_TYPE_SECONDARY_ROOT);
    ASSERT_EQ(on_db.size(), 1u);
    EXPECT_TRUE(on_db[0].module.empty() && on_db[0].name.empty());
    EXPECT_TRUE(vesk_all_constraint_matches(&db, ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL).empty());
}

// Tile IP on an instance of the model needs a device with the trait and
// support logic: a secondary top-level entity tagged "torvane_tlg" in any
// letter case. A setting on something other than a hierarchical instance
// is no tile IP; the skip switch passes everything.
TEST(VeskDdmPostElab, TileIpNeedsTheDeviceAndItsSupportLogic) {
    QUIET_MESSAGES quiet;
    struct CASE {
        DEV_PART_ENUM part;
        const char* tag;  // of the secondary top-level entity; null: none
        bool on_instance;
        bool skip;
        const char* error;  // empty: passes
    };
    const CASE cases[] = {
        {1, "TORVANE_TLG", true, false, "EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX"},
        {6, nullptr, true, false, "EVESK_SUPPORT_LOGIC_NOT_GENERATED"},
        {6, "other", true, false, "EVESK_SUPPORT_LOGIC_NOT_GENERATED"},
        {6, "Torvane_TLG", true, false, ""},
        {1, nullptr, false, false, ""},
        {1, nullptr, true, true, ""},
    };
    const DEV_PART_ENUM saved_part = DMGR_UTILITY::get_current_device();
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        msg_get_default_report()->clear();
        DDM_DB db("design");
        DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
        db.set_top_module(top);
        DDM_MODULE* mid = DDM_MODULE::allocate(&db, "mid");
        DDM_MODULE* xcvr = DDM_MODULE::allocate(&db, "xcvr");
        DDM_INSTANCE::allocate(top, mid, "m");
        DDM_INSTANCE* u = DDM_INSTANCE::allocate(mid, xcvr, "u_c");
        u->set_src_location("mid.v", 4);
        DDM_NET::allocate(mid, "n");
        ddm_add_constraint(mid, c.on_instance ? "u_c" : "n", ACF_VARIABLE_TYPE_TILE_IP, "ON");
        // An untagged secondary top first: the search goes on past it.
        ddm_add_db_constraint(&db, ACF_VARIABLE_TYPE_SECONDARY_ROOT, "plain");
        if (c.tag)
            ddm_add_db_constraint(&db, ACF_VARIABLE_TYPE_SECONDARY_ROOT, "support_logic")
                ->set_property(acf_get_argument_zek_name(ACF_ARGUMENT_TYPE_ORIGIN), c.tag);
        DMGR_UTILITY::set_current_device(c.part);
        if (c.skip) cfg_set_on("vesk_skip_orlix_checks");
        EXPECT_EQ(vesk_check_tile_ip_support(DMS_DESIGN_HANDLE(&db)), !*c.error);
        cfg_unset("vesk_skip_orlix_checks");
        for (const char* id : {"EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX", "EVESK_SUPPORT_LOGIC_NOT_GENERATED"}) {
            auto found = posted(id);
            ASSERT_EQ(found.size(), std::string(id) == c.error ? 1u : 0u) << id;
            if (found.empty()) continue;
            EXPECT_NE(found[0].text.find("instance \"m|u_c\" of entity \"xcvr\""), std::string::npos) << found[0].text;
            EXPECT_EQ(found[0].location_file, "mid.v");
        }
    }
    DMGR_UTILITY::set_current_device(saved_part);
}

TEST(VeskDdmPostElab, NamesWithBarsAreReportedOnce) {
    QUIET_MESSAGES quiet;
    DDM_DB db("design");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_MODULE* leaf = DDM_MODULE::allocate(&db, "leaf");
    DDM_INSTANCE::allocate(m, leaf, "x|y");
    DDM_NET::allocate(m, "x|y");  // the instance's name again: not reported twice
    DDM_NET::allocate(m, "n|1");
    DDM_NET::allocate(m, "fine");
    EXPECT_FALSE(vesk_check_ddm_module_names(m));
    auto invalid = posted("EVESK_INVALID_NAME");
    ASSERT_EQ(invalid.size(), 2u);
    EXPECT_NE(invalid[0].text.find("\"x|y\""), std::string::npos);
    EXPECT_NE(invalid[1].text.find("\"n|1\""), std::string::npos);
    EXPECT_TRUE(vesk_check_ddm_module_names(leaf));
}

// A module is encrypted when it is itself or when every module that
// instantiates it is; the encrypted-IP mark follows the same rule.
TEST(VeskDdmPostProcess, EncryptedMarksComeFromEveryParent) {
    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* ip = DDM_MODULE::allocate(&db, "ip");
    ip->set_is_encrypted(true);
    ip->set_property(VESK_DDM_ENCRYPTED_IP_PROPERTY, true);
    DDM_MODULE* only_in_ip = DDM_MODULE::allocate(&db, "only_in_ip");
    DDM_MODULE* shared = DDM_MODULE::allocate(&db, "shared");
    DDM_INSTANCE::allocate(top, ip, "u_ip");
    DDM_INSTANCE::allocate(ip, only_in_ip, "a");
    DDM_INSTANCE::allocate(ip, shared, "b");
    DDM_INSTANCE::allocate(top, shared, "c");
    for (int run = 0; run < 2; ++run) {
        VESK_ENCRYPTED_MEMO memo;
        for (DDM_MODULE* m : {top, ip, only_in_ip, shared}) vesk_propagate_encrypted_ip(m, memo);
        EXPECT_FALSE(top->is_encrypted());
        EXPECT_FALSE(vesk_is_encrypted_ip_module(top));
        EXPECT_TRUE(ip->is_encrypted() && vesk_is_encrypted_ip_module(ip));
        EXPECT_TRUE(only_in_ip->is_encrypted() && vesk_is_encrypted_ip_module(only_in_ip));
        EXPECT_FALSE(shared->is_encrypted());
        EXPECT_FALSE(shared->has_property(VESK_DDM_ENCRYPTED_IP_PROPERTY));
    }
}

// The front end's own parameters (a blank, then its key or a full name)
// leave every user module under the top; the user's parameters, names that
// only look like them, and modules outside the hierarchy keep theirs.
TEST(VeskDdmInternalParameters, FrontEndParametersLeaveTheHierarchy) {
    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* child = DDM_MODULE::allocate(&db, "child");
    DDM_MODULE* grandchild = DDM_MODULE::allocate(&db, "grandchild");
    DDM_MODULE* apart = DDM_MODULE::allocate(&db, "apart");
    db.set_top_module(top);
    DDM_INSTANCE::allocate(top, child, "u");
    DDM_INSTANCE::allocate(child, grandchild, "g");
    const char* internal[] = {" vrfx_key", " vrfx_full_inst_name", " vrfx_full_arch_name", " vrfx_full_lib_name"};
    for (DDM_MODULE* m : {top, child, grandchild, apart}) {
        for (const char* name : internal) gtn_set_parameter(m, name, 531, "x");
        gtn_set_parameter(m, "WIDTH", 523, "8");
        gtn_set_parameter(m, "vrfx_key", 523, "1");   // no blank: the user's
        gtn_set_parameter(m, " VRFX_KEY", 523, "2");  // another case: the user's
    }
    vesk_remove_ddm_internal_parameters(DMS_DESIGN_HANDLE(&db));
    auto names = [](const DDM_MODULE* m) {
        std::vector<std::string> out;
        for (const auto& [name, p] : gtn_get_parameters(m, false)) out.push_back(name);
        return out;
    };
    const std::vector<std::string> kept{" VRFX_KEY", "WIDTH", "vrfx_key"};
    for (DDM_MODULE* m : {top, child, grandchild}) {
        EXPECT_EQ(names(m), kept) << m->get_name();
        EXPECT_FALSE(m->has_property("GTN:APP:parameter_kind: vrfx_key")) << m->get_name();
        EXPECT_EQ(gtn_get_parameter_kind(m, "WIDTH"), 523);
    }
    EXPECT_EQ(names(apart).size(), 7u);
    EXPECT_EQ(gtn_remove_internal_parameters(apart), 4);
    EXPECT_EQ(gtn_remove_internal_parameters(apart), 0);
    vesk_remove_ddm_internal_parameters(DMS_DESIGN_HANDLE());  // an expired design: nothing to do
}

// A TRELL module's instances in two folders whose INIT_FILE resolves to a
// different file in each: the module keeps the first folder's file and one
// clone takes the second's instances and file.
TEST(VeskDdmInitFileClones, OneCloneForEachFurtherFolder) {
    QUIET_MESSAGES quiet;
    const fs::path dir = fs::temp_directory_path() / ("vesk_ddm_clone_" + std::to_string(::getpid()));
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    std::ofstream(dir / "one" / "data.hex") << "00\n";
    std::ofstream(dir / "two" / "data.hex") << "11\n";

    DDM_DB db("design");
    DDM_MODULE* rom = DDM_MODULE::allocate(&db, "rom");
    rom->declare_param("INIT_FILE", std::string("data.hex"));
    DDM_MODULE* p1 = DDM_MODULE::allocate(&db, "p1");
    p1->set_src_location((dir / "one" / "p1.tdf").string(), 1);
    DDM_MODULE* p2 = DDM_MODULE::allocate(&db, "p2");
    p2->set_src_location((dir / "two" / "p2.tdf").string(), 1);
    DDM_INSTANCE* a = DDM_INSTANCE::allocate(p1, rom, "a");
    DDM_INSTANCE* b = DDM_INSTANCE::allocate(p2, rom, "b");
    DDM_INSTANCE* c = DDM_INSTANCE::allocate(p1, rom, "c");

    const std::vector<DDM_MODULE*> modules = vesk_clone_modules_by_init_file(rom);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0], rom);
    DDM_MODULE* clone = modules[1];
    EXPECT_EQ(a->get_module(), rom);
    EXPECT_EQ(c->get_module(), rom);
    EXPECT_EQ(b->get_module(), clone);
    EXPECT_EQ(ddm_param_value_to_string(*rom->find_param("INIT_FILE")), (dir / "one" / "data.hex").string());
    EXPECT_EQ(ddm_param_value_to_string(*clone->find_param("INIT_FILE")), (dir / "two" / "data.hex").string());

    // "UNUSED" (any case) stays, and alike instances need no clone.
    DDM_MODULE* unused = DDM_MODULE::allocate(&db, "unused_rom");
    unused->declare_param("INIT_FILE", std::string("Unused"));
    DDM_INSTANCE::allocate(p1, unused, "d");
    DDM_INSTANCE::allocate(p2, unused, "e");
    EXPECT_EQ(vesk_clone_modules_by_init_file(unused), std::vector<DDM_MODULE*>{unused});
    EXPECT_EQ(ddm_param_value_to_string(*unused->find_param("INIT_FILE")), "Unused");
    fs::remove_all(dir);
}

// A black box of an HDL entity: its instances grouped by the values they
// give, an INIT_FILE text by the file it resolves to for the instance's
// parent; a module for given values gets its checksum name and keeps the
// entity's name.
TEST(VeskDdmInitFileClones, AModuleForEachSetOfParameterValues) {
    QUIET_MESSAGES quiet;
    const fs::path dir = fs::temp_directory_path() / ("vesk_ddm_values_" + std::to_string(::getpid()));
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    std::ofstream(dir / "one" / "data.hex") << "00\n";
    std::ofstream(dir / "two" / "data.hex") << "11\n";
    const std::string one = '"' + (dir / "one" / "data.hex").string() + '"';
    const std::string two = '"' + (dir / "two" / "data.hex").string() + '"';

    DDM_DB db("design");
    DDM_MODULE* p1 = DDM_MODULE::allocate(&db, "p1");
    p1->set_src_location((dir / "one" / "p1.v").string(), 1);
    DDM_MODULE* p2 = DDM_MODULE::allocate(&db, "p2");
    p2->set_src_location((dir / "two" / "p2.v").string(), 1);
    using VALUES = std::vector<std::pair<std::string, std::string>>;
    struct INST {
        DDM_MODULE* parent;
        VALUES given;
        size_t module;         // index of the instance's module in the result
        std::string init_file; // its INIT_FILE afterwards ("" when none)
    };
    struct CASE {
        const char* what;
        std::vector<INST> instances;
        size_t modules;
        std::optional<std::string> own;  // the module's own INIT_FILE
    } cases[] = {
        {"no values: one module, its own name", {{p1, {}, 0, ""}, {p2, {}, 0, ""}}, 1, std::nullopt},
        {"alike values share, others get a copy",
         {{p1, {{"K", "4'b0101"}}, 0, ""}, {p2, {{"K", "4'b0111"}}, 1, ""}, {p2, {{"K", "4'b0101"}}, 0, ""}},
         2, std::nullopt},
        {"one INIT_FILE text from two folders",
         {{p1, {{"INIT_FILE", "\"data.hex\""}}, 0, one}, {p2, {{"INIT_FILE", "\"data.hex\""}}, 1, two},
          {p1, {{"INIT_FILE", "\"data.hex\""}}, 0, one}},
         2, std::nullopt},
        {"a file found nowhere stays and groups alike",
         {{p1, {{"INIT_FILE", "\"none.hex\""}}, 0, "\"none.hex\""}, {p2, {{"INIT_FILE", "\"none.hex\""}}, 0, "\"none.hex\""}},
         1, std::nullopt},
        {"the module's own INIT_FILE from two folders",
         {{p1, {}, 0, one}, {p2, {}, 1, two}, {p1, {}, 0, one}}, 2, "data.hex"},
        {"a given INIT_FILE and the own one naming the same file share",
         {{p2, {}, 0, two}, {p2, {{"INIT_FILE", "\"data.hex\""}}, 0, two}, {p1, {{"K", "1"}}, 1, one}}, 2,
         "data.hex"},
        {"an own INIT_FILE found nowhere is left to the front end",
         {{p1, {}, 0, ""}, {p2, {}, 0, ""}}, 1, "none.hex"},
        {"an own UNUSED is left to the front end", {{p1, {}, 0, ""}, {p2, {}, 0, ""}}, 1, "UNUSED"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string entity = "rom" + std::to_string(n++);
        DDM_MODULE* box = DDM_MODULE::allocate(&db, entity);
        gtn_set_is_blackbox(box, true);
        std::vector<DDM_INSTANCE*> insts;
        for (const INST& i : c.instances) {
            insts.push_back(DDM_INSTANCE::allocate(i.parent, box, "u" + std::to_string(insts.size())));
            for (const auto& [name, value] : i.given) insts.back()->set_param(name, value);
        }
        const std::vector<DDM_MODULE*> modules = vesk_clone_modules_by_parameters(box, entity + "_mylib", c.own);
        ASSERT_EQ(modules.size(), c.modules);
        EXPECT_EQ(modules[0], box);
        std::unordered_set<std::string> names;
        for (size_t k = 0; k < insts.size(); ++k) {
            const INST& i = c.instances[k];
            DDM_MODULE* m = modules[i.module];
            EXPECT_EQ(insts[k]->get_module(), m) << k;
            EXPECT_EQ(m->get_entity_name(), entity);
            EXPECT_TRUE(gtn_get_is_blackbox(m));
            EXPECT_EQ(insts[k]->get_param_handle("INIT_FILE").get_as_string().value_or(""), i.init_file) << k;
            // A module for given values is named from its first instance's path.
            std::unordered_set<std::string> fresh;
            for (const DDM_MODULE* other : db.iter_modules())
                if (other != m) fresh.insert(other->get_name());
            const std::string expected =
                i.given.empty() && i.init_file.empty() ? entity
                                : vesk_make_unique_module_name(fresh, entity + "_mylib", nlutil_get_first_hpath(insts[k]));
            if (names.insert(m->get_name()).second) {
                EXPECT_EQ(m->get_name(), expected) << k;
            }
        }
        EXPECT_EQ(names.size(), c.modules);
    }
    fs::remove_all(dir);
}

TEST(VeskDdmMessages, ErrorCausesBecomeNestedInfos) {
    DCL_ERROR error("outer", 0,
                    std::make_shared<DCL_ERROR>("middle", 0, std::make_shared<DCL_ERROR>("inner")));
    std::unique_ptr<MSG_POST> message(vesk_dcl_error_to_msg(error));
    EXPECT_EQ(message->get_type(), MSG_POST_TYPE_ERROR);
    ASSERT_EQ(message->get_details().size(), 1u);
    EXPECT_EQ(message->get_details()[0]->get_type(), MSG_POST_TYPE_INFO);
    EXPECT_EQ(vesk_msg_tree_to_string(0, message.get()), "outer\n\tmiddle\n\t\tinner");
}

// A module whose entity is missing, instantiated below two instances of its
// parent: one error per unfolded path, one record, and asking again for the
// same module adds nothing; the panel then has one row.
class VeskDdmUndefinedEntities : public VESK_ELAB_FIXTURE {};

TEST_F(VeskDdmUndefinedEntities, OneErrorPerPathOneRecord) {
    open_project_writing("family = Fenwyr\ntop = top\n", "top.v", "module top(input a, output y);\nassign y = a;\nendmodule\n");
    if (IsSkipped() || HasFatalFailure()) return;
    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    db.set_top_module(top);
    DDM_MODULE* mid = DDM_MODULE::allocate(&db, "mid");
    DDM_MODULE* leaf = DDM_MODULE::allocate(&db, "leaf");
    DDM_INSTANCE::allocate(top, mid, "m1");
    DDM_INSTANCE::allocate(top, mid, "m2");
    DDM_INSTANCE* l = DDM_INSTANCE::allocate(mid, leaf, "l");
    l->set_src_location("mid.v", 6);

    VESK_RTL_STAGE::IMPL& impl = *stage->get_impl();
    vesk_undefined_entities(impl).clear();
    vesk_ddm_record_undefined_entity(impl, leaf, l, true);
    vesk_ddm_record_undefined_entity(impl, leaf, l, true);
    auto errors = posted("EVESK_INSTANCE_OF_UNDEFINED_ENTITY");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, "Instance \"m1|l\" instantiates undefined entity \"leaf\"");
    EXPECT_EQ(errors[1].text, "Instance \"m2|l\" instantiates undefined entity \"leaf\"");
    EXPECT_EQ(errors[0].location_file, "mid.v");
    ASSERT_EQ(vesk_undefined_entities(impl).size(), 1u);
    EXPECT_EQ(vesk_undefined_entities(impl)[0]->instance, "m1|l");
    EXPECT_TRUE(gtn_get_is_undefined_entity(leaf));

    SYNTH::VESK::create_undefined_entities_report(vesk_undefined_entities(impl));
    auto* table =
        static_cast<RDB_TABLE_OBJECT*>(mirv_get_current_synthesis_sub_folder()->find_object("Undefined Entities"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 1u);
    vesk_undefined_entities(impl).clear();
}

// The verification files written after a stage of the design-interface flow
// are chosen by the stage name in any letter case; the hierarchical dump has
// one part per occurrence of a module, the scripts name the modules' sources.
class VeskDdmVerificationHints : public VESK_ELAB_FIXTURE {};

TEST_F(VeskDdmVerificationHints, FilesChosenByTheStageName) {
    open_project_writing("family = Fenwyr\ntop = top\n", "top.v", "module top(input a, output y);\nassign y = a;\nendmodule\n");
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path project_dir = project->dir();
    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    top->set_src_location((project_dir / "top.v").string(), 1);
    db.set_top_module(top);
    DDM_MODULE* mid = DDM_MODULE::allocate(&db, "mid");
    mid->set_src_location("mid.v", 1);  // relative: in the project folder
    DDM_INSTANCE::allocate(top, mid, "m1");
    DDM_INSTANCE::allocate(top, mid, "m2");
    DMS_DESIGN_HANDLE design(&db);

    const fs::path v = project_dir / "verification";
    struct CASE {
        std::string stage;
        std::vector<fs::path> files;
    } cases[] = {
        {"Elaborated", {v / "post_elab/zek_tamsel_hints.tcl", v / "post_elab/hints_post_elab.txt",
                        v / "post_elab/zek_post_elab.tcl"}},
        // Without the final "d" the hints are written with no state.
        {"elaborate", {v / "post_elab/zek_tamsel_hints.tcl", v / "other/hints_post_elab.txt",
                       v / "post_elab/zek_post_elab.tcl"}},
        {"ELABORATED_split", {v / "hier/zek_hier.tcl", v / "hier/zek_hier_setup.tcl"}},
        {"swept", {v / "swept/zek_swept_vs_instrumented.tcl"}},
    };
    for (const CASE& c : cases) {
        const size_t before = SYNTH::SFV::written_files().size();
        EXPECT_TRUE(stage->generate_dni_zek_hints(design, c.stage));
        std::vector<fs::path> written(SYNTH::SFV::written_files().begin() + static_cast<long>(before),
                                      SYNTH::SFV::written_files().end());
        EXPECT_EQ(written, c.files) << c.stage;
    }
    auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string hier = text(v / "hier/zek_hier.tcl");
    for (const char* part : {"-instance \"\" -module \"top\"", "-instance \"m1\" -module \"mid\"",
                             "-instance \"m2\" -module \"mid\""})
        EXPECT_NE(hier.find(part), std::string::npos) << part << " in\n" << hier;
    const std::string script = text(v / "post_elab/zek_post_elab.tcl");
    EXPECT_NE(script.find("set zek_top \"top\""), std::string::npos) << script;
    EXPECT_NE(script.find("set zek_golden_files [list \"" + (project_dir / "top.v").string() + "\" \"" +
                          (project_dir / "mid.v").string() + "\"]"),
              std::string::npos)
        << script;
    EXPECT_NE(text(v / "post_elab/hints_post_elab.txt").find("partition design |\n"), std::string::npos);
}

// An encrypted IP module and its copy (one entity) are one hierarchical
// module; post_elab_ddm gives it the marks of its first module, and the
// marks pushed down to a module inside the IP reach that module's
// hierarchical module. The marks stay with a hierarchical module while a
// module of its entity is left; one whose modules are all gone goes.
class VeskDdmHierModules : public VESK_ELAB_FIXTURE {};

TEST_F(VeskDdmHierModules, EncryptedMarksReachHierarchicalModules) {
    open_project_writing("family = Fenwyr\ntop = top\n", "top.v", "module top(input a, output y);\nassign y = a;\nendmodule\n");
    if (IsSkipped() || HasFatalFailure()) return;
    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* ip = DDM_MODULE::allocate(&db, "ip");
    DDM_MODULE* ip_copy = DDM_MODULE::allocate(&db, "ip_1");
    DDM_MODULE* inner = DDM_MODULE::allocate(&db, "inner");
    DDM_MODULE* plain = DDM_MODULE::allocate(&db, "plain");
    DDM_MODULE* cell = DDM_MODULE::allocate(&db, "cell", 0, DDM_MODULE::BLACKBOX);
    db.set_top_module(top);
    ip_copy->set_entity_name("ip");
    for (DDM_MODULE* m : {ip, ip_copy}) {
        m->set_is_encrypted(true);
        m->set_property(VESK_DDM_ENCRYPTED_IP_PROPERTY, true);
        DDM_INSTANCE::allocate(m, inner, "a");
    }
    DDM_INSTANCE::allocate(top, ip, "u1");
    DDM_INSTANCE* u2 = DDM_INSTANCE::allocate(top, ip_copy, "u2");
    DDM_INSTANCE* u3 = DDM_INSTANCE::allocate(top, plain, "u3");
    DDM_INSTANCE::allocate(plain, cell, "c");
    VESK_ENCRYPTED_MEMO memo;
    for (DDM_MODULE* m : gtn_get_non_primitive_modules_rooted_at(top)) vesk_propagate_encrypted_ip(m, memo);
    ASSERT_TRUE(inner->is_encrypted());

    VESK_RTL_STAGE::IMPL& impl = *stage->get_impl();
    const DMS_DESIGN_HANDLE before = impl.get_dms_design();
    impl.set_dms_design(DMS_DESIGN_HANDLE(&db));
    EXPECT_TRUE(vesk_post_elab_ddm(impl, true));
    impl.set_dms_design(before);

    auto ip_mark = [](const DDM_HIER_MODULE* h) {
        const DDM_PROP_VALUE* v = h->find_property_ptr(VESK_DDM_ENCRYPTED_IP_PROPERTY);
        return v && std::get<bool>(*v);
    };
    const std::vector<DDM_HIER_MODULE*> hier = db.iter_hier_modules(false);
    ASSERT_EQ(hier.size(), 4u);  // the black box is no hierarchy module
    struct CASE {
        const char* name;
        std::vector<DDM_MODULE*> modules;
        bool marked;
    } cases[] = {
        {"top", {top}, false},
        {"ip", {ip, ip_copy}, true},
        {"inner", {inner}, true},
        {"plain", {plain}, false},
    };
    for (size_t k = 0; k < hier.size(); ++k) {
        EXPECT_EQ(hier[k]->get_name(), cases[k].name);
        EXPECT_EQ(hier[k]->iter_modules(), cases[k].modules) << cases[k].name;
        EXPECT_EQ(gtn_get_representative_module(hier[k]), cases[k].modules.front()) << cases[k].name;
        EXPECT_EQ(hier[k]->is_encrypted(), cases[k].marked) << cases[k].name;
        EXPECT_EQ(ip_mark(hier[k]), cases[k].marked) << cases[k].name;
    }

    u2->deallocate();
    ip_copy->deallocate();
    u3->deallocate();
    plain->deallocate();
    const std::vector<DDM_HIER_MODULE*> after = db.iter_hier_modules(false);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], hier[1]);
    EXPECT_EQ(after[1]->iter_modules(), std::vector<DDM_MODULE*>{ip});
    EXPECT_TRUE(after[1]->is_encrypted() && ip_mark(after[1]));
    EXPECT_EQ(after[2]->get_name(), "inner");
}

// A device cell's parameter declared as a 64-bit unsigned number takes the
// user's based values in unsigned decimal, all 64 bits of them; a text
// parameter of the same cell keeps the value as written.
class VeskDdmWysiwygParameters : public VESK_ELAB_FIXTURE {};

TEST_F(VeskDdmWysiwygParameters, SixtyFourBitUnsignedParameterIsConverted) {
    open_project_writing("family = Fenwyr\ntop = top\n", "top.v", "module top(input a, output y);\nassign y = a;\nendmodule\n");
    if (IsSkipped() || HasFatalFailure()) return;
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    DDM_MODULE* atom = lib->define_atom_cell("wide_cell", 0, {{"A", DDM_PORT::INPUT, 1}, {"Y", DDM_PORT::OUTPUT, 1}});
    atom->declare_param("init", uint64_t{0});
    atom->declare_param("count", int64_t{0});
    atom->declare_param("mode", std::string("off"));
    ASSERT_EQ(ddm_param_attribute_type(*lib->get_param_attributes(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, "wide_cell", "init")),
              DDM_PARAM_ATTRIBUTE_UINT64);

    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* user = DDM_MODULE::allocate(&db, "WIDE_CELL", 0, DDM_MODULE::BLACKBOX);
    DDM_PORT::allocate(user, "A", 0, nullptr, DDM_PORT::INPUT);
    DDM_PORT::allocate(user, "Y", 1, nullptr, DDM_PORT::OUTPUT);
    gtn_set_parameter(user, "INIT", GTN_PARAMETER_KIND_HEX, "FFFFFFFFFFFFFFFF");
    gtn_set_parameter(user, "COUNT", GTN_PARAMETER_KIND_OCTAL, "17");
    gtn_set_parameter(user, "MODE", GTN_PARAMETER_KIND_BINARY, "101");
    DDM_INSTANCE* inst = DDM_INSTANCE::allocate(top, user, "c");
    DDM_INSTANCE* made = vesk_convert_ddm_wysiwyg_instance(*stage->get_impl(), inst, "wide_cell");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_param_handle("init").get_as_string().value_or(""), "18446744073709551615");
    EXPECT_EQ(made->get_param_handle("count").get_as_string().value_or(""), "15");
    EXPECT_EQ(made->get_param_handle("mode").get_as_string().value_or(""), "101");
}

// Report panels of the design-model elaboration: the records of the
// assignment properties, the hierarchy path and footer of a module, and
// the three panels' titles, rows and footers.
#include "elab/vesk_ddm_panels.h"

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex_elab_info.h"
#include "ddm/ddm.h"
#include "elab/vesk_elab_support.h"
#include "gtn/gtn.h"
#include "gtn/gtn_entity.h"
#include "gtn/gtn_source_file.h"
#include "internal_error_of.h"
#include "msg/msg.h"
#include "rdb/rdb.h"

namespace {

const std::string S = "%SEMICOLON%";
const std::string C = "%COMMA%";

TEST(VeskDdmPanels, AssignmentPropertyRecords) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    struct CASE {
        std::string text;
        std::vector<std::string> rows;  // name|value|to|from|location|code
    };
    const CASE cases[] = {
        {"a" + C + "1" + C + "x" + C + "f.v:3" + C + S, {"a|1|x|-|f.v:3|0"}},
        {"a" + C + "1" + C + C + "f.v:3" + C + "7" + C + "extra" + C + S, {"a|1|-|-|f.v:3|7"}},
        // The last record without its separator, and a last field without
        // its separator, are not read.
        {"a" + C + "1" + C + "x" + C + "l" + C + S + "b" + C + "2" + C + "y" + C + "m" + C, {"a|1|x|-|l|0"}},
        {"a" + C + "1" + C + "x" + C + "l" + C + "9" + S, {"a|1|x|-|l|0"}},
        // A code that is no number reads 0.
        {"a" + C + "1" + C + "x" + C + "l" + C + "7b" + C + S, {"a|1|x|-|l|0"}},
        {"", {}},
    };
    for (const CASE& c : cases) {
        std::vector<std::string> got;
        for (const VESK_ASSIGNMENT_REPORT_ROW& r : vesk_parse_ddm_assignment_property(c.text, S, C))
            got.push_back(r.name + "|" + r.value + "|" + r.to + "|" + r.from + "|" + r.location + "|" +
                          std::to_string(r.code));
        EXPECT_EQ(got, c.rows) << c.text;
    }
    EXPECT_EQ(internal_error_of([&] { vesk_parse_ddm_assignment_property("a" + C + "b" + C + "c" + C + S, S, C); })
                  .find("trait_tokens.size() >= 4"),
              0u);
}

// The settings a module's source gives as attributes become the records
// its panels read back: assignments (by their user name, a debug setting
// left out) and front-end settings in one property, ignored ones with
// their reason in the other; a missing value shows "-", a missing target
// "-", a missing location "-"; a separator inside a text cannot cut a
// record.
TEST(VeskDdmPanels, SourceAttributesBecomeTheRecordsThePanelsRead) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    DDM_DB db("design");
    DDM_MODULE* plain = DDM_MODULE::allocate(&db, "plain");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    const MSG_TEXT_LOCATION_SCHEMA at4("/nowhere/m.v", 4), at5("m.v", 5);
    BASEX_ELAB_INFO_CORE settings;
    settings.register_assignment(std::nullopt, std::nullopt, "u|r", ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "ON", &at4);
    settings.register_assignment(std::nullopt, std::nullopt, "d", ACF_VARIABLE_TYPE_DERIVED_REGISTER, "ON", &at4);
    settings.register_assignment(std::nullopt, std::nullopt, std::nullopt, 416 /* KEEP */, std::nullopt,
                                 nullptr);
    settings.register_vrfx_only_assignment("ramstyle", "logic", &at5, std::nullopt);
    settings.register_invalid_assignment("odd" + C + "name", "a" + S + "b", &at5,
                                         BASEX_INVALID_REASON_PRESERVE_NOT_ON_DFF, "w");
    vesk_set_ddm_source_attribute_properties(m, settings);
    vesk_set_ddm_source_attribute_properties(plain, BASEX_ELAB_INFO_CORE());

    auto rows = [&](const DDM_MODULE* module, const char* property) {
        std::vector<std::string> out;
        for (const VESK_ASSIGNMENT_REPORT_ROW& r :
             vesk_parse_ddm_assignment_property(vesk_get_module_string_property(module, property, ""), S, C))
            out.push_back(r.name + "|" + r.value + "|" + r.to + "|" + r.location + "|" + std::to_string(r.code));
        return out;
    };
    EXPECT_EQ(rows(m, "GTN:APP:vrfx_attribute"),
              std::vector<std::string>({"PRESERVE_REGISTER|ON|u|r|/nowhere/m.v:4|0", "KEEP|-|-|-|0",
                                        "ramstyle|logic|-|m.v:5|0"}));
    EXPECT_EQ(rows(m, "GTN:APP:invalid_src_assignment"),
              std::vector<std::string>({"odd,name|a;b|w|m.v:5|" +
                                        std::to_string(BASEX_INVALID_REASON_PRESERVE_NOT_ON_DFF)}));
    // Nothing to keep: no property, so no panel.
    EXPECT_FALSE(plain->has_property("GTN:APP:vrfx_attribute"));
    EXPECT_FALSE(plain->has_property("GTN:APP:invalid_src_assignment"));
}

class VeskDdmPanelsDesign : public testing::Test {
protected:
    void SetUp() override { MSG_INTERNAL_ERROR::set_throw_for_tests(true); }
    void TearDown() override {
        GTN_ENTITY_MANAGER::get().remove_db(&db);
        GTN_SOURCE_FILE_MANAGER::get().remove_db(&db);
    }
    // A module whose entity comes from a file with the given flag (-1 none).
    DDM_MODULE* module(const std::string& name, const std::string& file, int flag = -1) {
        DDM_MODULE* m = DDM_MODULE::allocate(&db, name);
        gtn_set_entity_name(m, name);
        if (!file.empty()) {
            GTN_SOURCE_FILE* f = GTN_SOURCE_FILE_MANAGER::get().find_or_create(&db, 0, file, "work", "");
            if (flag >= 0) f->set_flag(flag);
            GTN_ENTITY_MANAGER::get().find_or_create(&db, GTN_ENTITY::VERILOG, GTN_ENTITY::VERILOG, name, "work", f, 1);
        }
        return m;
    }
    DDM_DB db{"design"};
};

// The footer lists every path, in instance order; the result is the last.
// Paths through an encrypted module, and modules of generated files or
// instantiated from library files, are not reported.
TEST_F(VeskDdmPanelsDesign, HierarchyPathsAndFooters) {
    DDM_MODULE* top = module("top", "top.v");
    db.set_top_module(top);
    DDM_MODULE* mid = module("mid", "mid.v");
    DDM_MODULE* leaf = module("leaf", "leaf.v");
    DDM_MODULE* secret = module("secret", "secret.v");
    secret->set_is_encrypted(true);
    DDM_MODULE* made = module("made", "made.v", 12);
    DDM_MODULE* lib = module("lib", "lib.v", 5);
    DDM_MODULE* under_lib = module("under_lib", "u.v");
    DDM_MODULE* box = module("box", "");
    gtn_set_is_blackbox(box, true);
    DDM_MODULE* lost = module("lost", "");
    DDM_INSTANCE::allocate(top, mid, "a");
    DDM_INSTANCE::allocate(top, mid, "b");
    DDM_INSTANCE::allocate(mid, leaf, "l");
    DDM_INSTANCE::allocate(top, secret, "s");
    DDM_INSTANCE::allocate(secret, leaf, "x");
    DDM_INSTANCE::allocate(top, made, "g");
    DDM_INSTANCE::allocate(top, lib, "k");
    DDM_INSTANCE::allocate(lib, under_lib, "u");
    DDM_INSTANCE::allocate(top, box, "bb");
    DDM_INSTANCE::allocate(top, lost, "ll");
    struct CASE {
        DDM_MODULE* module;
        std::string path, footer;
    };
    const CASE cases[] = {
        {top, "", "<top>\n"},
        {mid, "b", "a\nb\n"},
        {leaf, "b|l", "a|l\nb|l\n"},  // the path through the encrypted module is not there
        {made, "", ""},
        {lib, "k", "k\n"},  // library files are reported by default
        {under_lib, "", ""},
        {box, "", ""},
    };
    for (const CASE& c : cases) {
        std::string footer;
        EXPECT_EQ(vesk_get_ddm_instance_path(c.module, "", false, 0, footer), c.path) << c.module->get_name();
        EXPECT_EQ(footer, c.footer) << c.module->get_name();
    }
    std::string footer;
    EXPECT_EQ(internal_error_of([&] { vesk_get_ddm_instance_path(lost, "", false, 0, footer); })
                  .find("Module lost doesn't have a source file"),
              0u);
}

TEST_F(VeskDdmPanelsDesign, PanelsTitlesRowsAndFooters) {
    DDM_MODULE* top = module("top", "top.v");
    DDM_MODULE* sub = module("sub", "sub.v");
    gtn_set_parameter(sub, "WIDTH", 531, "8");
    sub->set_property("GTN:APP:vrfx_attribute", "keep" + C + "on" + C + "r" + C + "sub.v:4" + C + S);
    sub->set_property("GTN:APP:invalid_src_assignment", "bad" + C + "1" + C + C + "sub.v:5" + C + "3" + C + S);
    top->set_property("GTN:APP:invalid_src_assignment", std::string());
    RDB_FOLDER_OBJECT root("root");
    const std::string footer = "All Instances:\nu\n";

    vesk_create_ddm_parameter_report(false, sub, footer, "u", &root);
    vesk_create_ddm_parameter_report(true, top, footer, "", &root);  // no parameters: no panel
    VESK_SOURCE_ASSIGNMENT_MAP rows;
    vesk_create_ddm_source_assignment_report(false, sub, rows, footer, "u", &root);
    vesk_create_ddm_source_assignment_report(true, top, rows, footer, "", &root);  // nothing: no panel
    vesk_create_ddm_ignored_assignment_report(false, sub, footer, "u", &root);
    vesk_create_ddm_ignored_assignment_report(true, top, footer, "", &root);

    std::vector<std::string> titles;
    for (const auto& o : root.objects()) titles.push_back(o->get_name());
    EXPECT_EQ(titles, std::vector<std::string>({"Parameter Settings for User Entity sub Instance: u",
                                                "Source Assignments for User Entity sub Instance: u",
                                                "Ignored Source Level Assignments for User Entity sub Instance: u",
                                                "Ignored Source Level Assignments for Top-Level Entity"}));
    auto row_text = [&](size_t table, size_t row) {
        auto* t = static_cast<RDB_TABLE_OBJECT*>(root.objects()[table].get());
        std::string out;
        for (const auto& cell : t->get_row(row)) out += cell->get_text() + ";";
        return out;
    };
    auto* params = static_cast<RDB_TABLE_OBJECT*>(root.objects()[0].get());
    ASSERT_EQ(params->get_number_of_rows(), 1u);
    EXPECT_EQ(params->get_row(0)[0]->get_text(), "WIDTH");
    EXPECT_EQ(params->get_row(0)[1]->get_text(), "8");
    EXPECT_EQ(params->get_footer(), footer);
    EXPECT_EQ(row_text(1, 0), "keep;on;-;r;sub.v:4;");
    EXPECT_EQ(row_text(2, 0), std::string("bad;1;-;") + SYNTH::VESK::get_ignored_assignment_reason(3) + ";sub.v:5;");
    EXPECT_EQ(static_cast<RDB_TABLE_OBJECT*>(root.objects()[3].get())->get_number_of_rows(), 0u);
    // A user entity's panel needs a path.
    EXPECT_EQ(internal_error_of([&] { vesk_create_ddm_ignored_assignment_report(false, sub, footer, "", &root); })
                  .find("!first_unencrypt.empty()"),
              0u);
}

// Parameters the front end gave a module (numbers as their bits, texts as
// written) read as on the gate road's panel, every one an instance's
// parameter; a module made for one set of values is named by its entity.
TEST_F(VeskDdmPanelsDesign, ParameterValuesAndTypesOfTheFrontEnd) {
    DDM_MODULE* sub = module("$paramod\\sub\\W=8", "sub.v");
    gtn_set_parameter(sub, "W", GTN_PARAMETER_KIND_BINARY, "00000000000000000000000000001000");
    gtn_set_parameter(sub, "WIDE", GTN_PARAMETER_KIND_BINARY, std::string(70, '1'));
    gtn_set_parameter(sub, "UNKNOWN", GTN_PARAMETER_KIND_BINARY, "01x1");
    gtn_set_parameter(sub, "MODE", GTN_PARAMETER_KIND_TEXT, "slow");
    gtn_set_parameter(sub, "EMPTY", GTN_PARAMETER_KIND_TEXT, "");
    RDB_FOLDER_OBJECT root("root");
    vesk_create_ddm_parameter_report(false, sub, "All Instances:\nu\n", "u", &root);
    ASSERT_EQ(root.objects().size(), 1u);
    EXPECT_EQ(root.objects()[0]->get_name(), "Parameter Settings for User Entity sub Instance: u");
    auto* t = static_cast<RDB_TABLE_OBJECT*>(root.objects()[0].get());
    std::vector<std::string> got;
    for (size_t r = 0; r < t->get_number_of_rows(); ++r)
        got.push_back(t->get_row(r)[0]->get_text() + "=" + t->get_row(r)[1]->get_text() + ":" +
                      t->get_row(r)[2]->get_text());
    const std::string type = ":INSTANTIATION_PARAMETER";
    EXPECT_EQ(got, std::vector<std::string>({"EMPTY=-" + type, "MODE=slow" + type, "UNKNOWN=01x1" + type,
                                             "W=8" + type, "WIDE=" + std::string(70, '1') + type}));
}

}  // namespace

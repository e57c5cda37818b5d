// Gate-level elaboration through the stage on small real designs: child
// partitions with parameters and LPM hints, a missing child entity,
// undriven outputs; and the pure services (LPM_HINT grammar, partition
// names on components, reason texts).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "ipc/ipc.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_flow_support.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "asgn/vesk_assignment_processor.h"
#include "dump/vesk_dump.h"
#include "elab/vesk_elab_support.h"
#include "vesk_elab_fixture.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TORVANE_TEST_DATA) / "elab" / "parts";

class ElabTest : public VESK_ELAB_FIXTURE {
protected:
    void open(const std::string& settings, const std::string& file) { open_project_copying(settings, kData, file); }
    std::vector<MSG_RECORD> posted(const std::string& name) { return msg_get_default_report()->find(name); }
    TARN_PARTITION* partition(const std::string& name) { return stage->get_current_design()->get_partition(name); }
    VESK_RTL_STAGE::PARTITION_STATE state(TARN_PARTITION* p) { return stage->get_impl()->get_partition_state(p); }
};

// The parameter assignments on an instance name: "name=value@variable", with
// "!" appended when flags 5 and 18 are not both set.
std::vector<std::string> parameter_assignments(HDB_INSTANCE_NAME* iname) {
    std::vector<std::string> out;
    std::vector<HDB_SECTION*> all;
    for (const auto& top : iname->get_namespace()->sections()) {
        all.push_back(top.get());
        for (HDB_SECTION* sub : hdb_all_subsections(top.get())) all.push_back(sub);
    }
    for (HDB_SECTION* sec : all)
        for (const auto& a : sec->all_assignments()) {
            bool on_iname = false;
            for (const auto& o : a->options()) on_iname = on_iname || o->cast_target_to_iname() == iname;
            if (!on_iname || !a->is_parameter()) continue;
            bool flags = a->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE) && a->test_flag(HDB_ASSIGNMENT::FLAG_18);
            out.push_back(a->get_parameter_str() + "=" + a->get_value_str() + "@" + std::to_string(a->get_type()) +
                          (flags ? "" : "!"));
        }
    return out;
}

TEST_F(ElabTest, ParameterisedChildPartitionGetsItsValuesAsAssignmentsAndBothReachSource) {
    open("family = Fenwyr\ntop = good\npartition = c_part : |u_c\n", "good.v");
    bool ok = stage->elaborate(*stage->get_current_design()->get_top_partition());
    for (const auto& r : msg_get_default_report()->records())
        if (r.type == MSG_POST_TYPE_ERROR) ADD_FAILURE() << r.name << ": " << r.text;
    ASSERT_TRUE(ok);
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    TARN_PARTITION* child = partition("c_part");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->get_parent(), top);
    for (TARN_PARTITION* p : {top, child}) {
        EXPECT_EQ(state(p), VESK_RTL_STAGE::PARTITION_STATE::SOURCE) << p->get_name();
        EXPECT_NE(p->get_state().find("sgate_netlist"), nullptr) << p->get_name();
        EXPECT_NE(p->get_state().find("names"), nullptr) << p->get_name();
    }
    // The child's block root carries the component's parameters and the LPM_HINT pairs.
    HDB_NAMESPACE* child_ns = child->get_hdb();
    ASSERT_NE(child_ns, nullptr);
    std::vector<std::string> params = parameter_assignments(child_ns->get_root());
    const std::vector<std::string> expected = {"W=4@531", "MODE=slow@531", "LPM_HINT=WIDTH=8, MODE=fast@531",
                                               "WIDTH=8@400", "MODE=fast@400"};
    for (const std::string& e : expected)
        EXPECT_NE(std::find(params.begin(), params.end(), e), params.end()) << e << " among " << params.size();
    // The hint's pairs are component parameters of kind 531 too.
    CDB_SGATE_COMPONENT* comp = stage->get_impl()->get_sgate_component_for_partition(child);
    ASSERT_NE(comp, nullptr);
    bool width = false;
    for (const auto& p : comp->parameters()) width = width || (p.name == "WIDTH" && p.value == "8" && p.kind == 531);
    EXPECT_TRUE(width);
    // The child was elaborated with W=4: its netlist has four input pins.
    auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(child->get_state().find("sgate_netlist"));
    int inputs = 0;
    for (CDB_SGATE_NODE* n : model->get_sgate_netlist()->nodes())
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && static_cast<CDB_SGATE_IO*>(n)->is_input()) ++inputs;
    EXPECT_EQ(inputs, 4);
}

TEST_F(ElabTest, MissingChildEntityFailsItsPartitionWithAnUndefinedEntitiesRow) {
    open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\npartition = g_part : |u_g\n", "top.v");
    EXPECT_FALSE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    auto undefined = posted("EVESK_INSTANCE_OF_UNDEFINED_ENTITY");
    ASSERT_EQ(undefined.size(), 1u);
    EXPECT_EQ(undefined[0].text, "Instance \"u_g\" instantiates undefined entity \"ghost\"");
    auto user = posted("EVESK_USER_HIER_ELABORATION_FAILURE");
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].text, "Can't elaborate user hierarchy \"u_g\"");
    EXPECT_EQ(posted("EVESK_TOP_HIER_ELABORATION_FAILURE").size(), 1u);
    EXPECT_EQ(state(partition("g_part")), VESK_RTL_STAGE::PARTITION_STATE::NONE);
    EXPECT_EQ(state(partition("c_part")), VESK_RTL_STAGE::PARTITION_STATE::SOURCE);
    // One warning per tie value for the undriven bits of dout.
    auto warnings = posted("WVESK_UNCONNECTED_OUTPUT_PORT_WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text,
              "Output port \"dout[0..3,5,7]\" in top-level entity \"top\" does not have a driver. Connecting to the "
              "default value \"gnd\".");
    RDB_OBJECT* table = mirv_get_current_synthesis_sub_folder()->find_object("Undefined Entities");
    ASSERT_NE(table, nullptr);
    auto* t = static_cast<RDB_TABLE_OBJECT*>(table);
    ASSERT_EQ(t->get_number_of_rows(), 1u);
}

// A design-file unit met while processing new components is analyzed again
// from its file; a file deleted since is the user's error and fails the
// partition, not the process.
TEST_F(ElabTest, DeletedSourceOfANewComponentFailsItsPartition) {
    open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\npartition = g_part : |u_g\n", "top.v");
    struct TEXT_DESIGN_UNIT : HDB_ENTITY {
        using HDB_ENTITY::HDB_ENTITY;
        int get_kind() const override { return BASEX_DESIGN_UNIT_TDF; }
    };
    HDB_NAMESPACE* flat = vesk_get_top_namespace(*stage->get_impl());
    auto ghost = std::make_unique<TEXT_DESIGN_UNIT>("ghost", "work", false);
    const std::string gone = (std::filesystem::path(project->dir()) / "ghost.tdf").string();
    ghost->set_file(flat->create_source_file(gone, HDB_SOURCE_FILE::TRELL_FILE));
    flat->insert_entity(std::move(ghost));
    stage->get_impl()->begin_new_component_processing();
    EXPECT_FALSE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    stage->get_impl()->end_new_component_processing();
    auto errors = posted("EVESK_SOURCE_FILE_OF_ENTITY_NOT_ANALYZABLE");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("ghost.tdf"), std::string::npos) << errors[0].text;
    EXPECT_EQ(state(partition("g_part")), VESK_RTL_STAGE::PARTITION_STATE::NONE);
}

TEST_F(ElabTest, UndrivenOutputsAtErrorLevelFailTheEntity) {
    open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\npartition = g_part : |u_g\n"
         "assign = CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL :  : ERROR\n",
         "top.v");
    EXPECT_FALSE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    auto errors = posted("EVESK_UNCONNECTED_OUTPUT_PORT_ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("\"dout[0..3,5,7]\""), std::string::npos);
    EXPECT_EQ(state(stage->get_current_design()->get_top_partition()), VESK_RTL_STAGE::PARTITION_STATE::NONE);
}

// A child whose design file an IP generator handles: a generator that is not
// available here, or one that fails, fails the child's partition naming the
// IP; a working one gets the instance's parameters, its files are analyzed
// and elaboration goes on.
class ElabIpTest : public ElabTest {
protected:
    void run(bool has_fn, bool fn_ok, const char* tamxi_error) {
        open("family = Fenwyr\ntop = good\npartition = c_part : |u_c\n", "good.v");
        if (IsSkipped()) return;
        std::vector<std::pair<std::string, std::string>> seen;
        TAMXI_GENERATOR_FN fn;
        if (has_fn)
            fn = [&](const std::string&, const TAMXI_INFO& info, std::vector<std::string>& files,
                     std::vector<TAMXI_PARAMETER_ENTRY>& parameters) {
                seen = info.parameters;
                EXPECT_EQ(info.instance_name, "|u_c");
                if (!fn_ok) return false;
                std::string f = info.directory + "/gen_extra.v";
                std::ofstream(f) << "module gen_extra(input a, output y); assign y = a; endmodule\n";
                files.push_back(f);
                parameters.emplace_back("DEPTH", "8");
                return true;
            };
        tamxi_register_generator("GOOD.V", "child_gen", fn);
        bool ok = stage->elaborate(*stage->get_current_design()->get_top_partition());
        EXPECT_EQ(tamxi_get_command_info(), nullptr);
        auto failed = posted("EVESK_TAMSEL_GENERATE_ERROR");
        if (*tamxi_error) {
            EXPECT_FALSE(ok);
            auto reason = posted(tamxi_error);
            ASSERT_EQ(reason.size(), 1u);
            EXPECT_NE(reason[0].text.find("\"child\""), std::string::npos) << reason[0].text;
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(failed[0].text, "Auto-generation of IP \"child\" for instance \"|u_c\" failed. See previous "
                                      "errors for reason/mitigation.");
            // At the instance's line in the parent's source.
            EXPECT_EQ(failed[0].location_file, (fs::path(project->dir()) / "good.v").string());
            EXPECT_EQ(failed[0].location_line, 3);
            EXPECT_EQ(state(partition("c_part")), VESK_RTL_STAGE::PARTITION_STATE::NONE);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(failed.empty());
            const fs::path generated =
                fs::path(sutil_get_tamsel_dir(nullptr, project->dir())) / std::to_string(getpid()) / "gen_extra.v";
            EXPECT_TRUE(fs::exists(generated));
            EXPECT_FALSE(vesk_is_library_source_path(generated.string())) << "generated IP is the project's own";
            EXPECT_EQ(state(partition("c_part")), VESK_RTL_STAGE::PARTITION_STATE::SOURCE);
            // With parameters reported, the generated file is a source file
            // of the design, with the generated file's flags, registered once.
            HDB_NAMESPACE* top_ns = stage->get_current_design()->get_top_partition()->get_instance_name()->get_namespace();
            int listed = 0;
            std::string names;
            for (const auto& f : top_ns->source_files()) {
                names += f->get_filename() + " ";
                if (f->get_filename() != generated.string()) continue;
                ++listed;
                EXPECT_TRUE(f->test_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12)));
            }
            EXPECT_EQ(listed, 1) << names;
        }
        if (has_fn) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(std::string("W"), std::string("4"))),
                      seen.end());
        }
    }
};

// A child whose design file an IP generator handles: a generator that is not
// available here, or one that fails, fails the child's partition naming the
// IP; a working one gets the instance's parameters, its files are analyzed
// and elaboration goes on.
TEST_F(ElabIpTest, GeneratorNotAvailableFailsTheChild) { run(false, false, "ETAMXI_GENERATOR_NOT_AVAILABLE"); }
TEST_F(ElabIpTest, FailingGeneratorFailsTheChild) { run(true, false, "ETAMXI_GENERATION_FAILED"); }
TEST_F(ElabIpTest, WorkingGeneratorsFilesAreAnalyzed) { run(true, true, ""); }

// The generator is told which ports the instance uses and which it ties to
// a constant (a port only when all its bits are tied alike; an open port is
// in no list); the parameters it reports become assignments on the
// instance, made by the system. A generator that succeeds without writing
// files fails nothing.
TEST_F(ElabIpTest, GeneratorHearsPortTiesAndItsParametersAreKept) {
    open("family = Fenwyr\ntop = ties\npartition = c_part : |u_c\n", "ties.v");
    if (IsSkipped()) return;
    TAMXI_INFO seen;
    int runs = 0;
    tamxi_register_generator("TIES.V", "child_gen",
                             [&](const std::string&, const TAMXI_INFO& info, std::vector<std::string>&,
                                 std::vector<TAMXI_PARAMETER_ENTRY>& parameters) {
                                 seen = info;
                                 ++runs;
                                 parameters.emplace_back("DEPTH", "16");
                                 return true;
                             });
    EXPECT_TRUE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(seen.used_ports, (std::vector<std::string>{"a", "mixed", "y"}));
    EXPECT_EQ(seen.vcc_ports, (std::vector<std::string>{"hi"}));
    EXPECT_EQ(seen.gnd_ports, (std::vector<std::string>{"lo"}));
    EXPECT_TRUE(posted("EVESK_TAMSEL_GENERATE_ERROR").empty());
    HDB_NAMESPACE* names = partition("c_part")->get_hdb();
    ASSERT_NE(names, nullptr);
    std::vector<std::string> found;
    for (const auto& section : names->sections())
        for (const auto& a : section->all_assignments())
            if (a->is_parameter() && a->get_parameter_str() == "DEPTH")
                found.push_back(a->get_value_str() + (a->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE) ? "" : "!") +
                                a->get_argument_value(ACF_ARGUMENT_TYPE_ORIGIN));
    EXPECT_EQ(found, (std::vector<std::string>{"16VESK"}));
}

// With parameter reporting on, the parameterised child gets its panel: one
// row per instantiation parameter; the top, instantiated by nobody, none.
TEST_F(ElabTest, ParameterPanelOfAChildInstance) {
    open("family = Fenwyr\ntop = good\npartition = c_part : |u_c\nassign = REPORT_PARAMETER_SETTINGS :  : ON\n",
         "good.v");
    if (IsSkipped()) return;
    ASSERT_TRUE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    auto* folder = static_cast<RDB_FOLDER_OBJECT*>(
        mirv_get_current_synthesis_sub_folder()->find_object(RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE));
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->is_ascii_writable());
    // The top has no parameters: no panel for it.
    EXPECT_EQ(folder->find_object("Parameter Settings for Top-Level Entity"), nullptr);
    auto* table = static_cast<RDB_TABLE_OBJECT*>(folder->find_object("Parameter Settings for User Entity Instance: |u_c"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), (std::vector<std::string>{"Parameter Name", "Value", "Type"}));
    std::vector<std::string> rows;
    for (size_t i = 0; i < table->get_number_of_rows(); ++i)
        rows.push_back(table->get_row(i)[0]->get_text() + "=" + table->get_row(i)[1]->get_text());
    for (const char* e : {"W=4", "MODE=slow", "LPM_HINT=WIDTH=8, MODE=fast"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), e), rows.end()) << e;
}

// Project-wide assignment of the design's flat namespace, with an optional tag.
void add_global_assignment(TARN_DESIGN* design, int var, const std::string& value, const std::string& tag = {},
                           const std::string& target = {}) {
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(*design);
    HDB_CREATE_ASGN_INFO info;
    info.variable = var;
    info.value = value;
    info.target = target;
    if (!tag.empty()) info.add_argument(ACF_ARGUMENT_TYPE_ORIGIN, tag);
    ASSERT_NE(flat->get_global_section()->create_assignment(info), nullptr);
}

// Of two secondary top-level entities one is missing: one error, and the
// top partition fails.
TEST_F(ElabTest, MissingSecondaryTopEntityFailsTheTop) {
    open("family = Fenwyr\ntop = good\npartition = c_part : |u_c\n", "good.v");
    if (IsSkipped()) return;
    add_global_assignment(stage->get_current_design(), ACF_VARIABLE_TYPE_SECONDARY_ROOT, "child");
    add_global_assignment(stage->get_current_design(), ACF_VARIABLE_TYPE_SECONDARY_ROOT, "nosuch");
    EXPECT_FALSE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    auto missing = posted("EVESK_SECONDARY_TOP_ENTITY_IS_MISSING");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].text, "Secondary top-level design entity \"nosuch\" is undefined.");
    EXPECT_EQ(posted("EVESK_TOP_HIER_ELABORATION_FAILURE").size(), 1u);
    // The top's entity exists: it is not reported undefined.
    EXPECT_TRUE(posted("EVESK_TOP_ENTITY_IS_MISSING").empty());
    auto* t = static_cast<RDB_TABLE_OBJECT*>(mirv_get_current_synthesis_sub_folder()->find_object("Undefined Entities"));
    EXPECT_TRUE(!t || t->get_number_of_rows() == 0u);
}

// Tile IP on the child instance: the device must support it, and the support
// logic must be there as a secondary top tagged "torvane_tlg" (any case; its
// entity need not exist when quick elaboration for tile IP skips it).
class ElabTileIpTest : public ElabTest {
protected:
    void run(DEV_PART_ENUM part, const char* tag, const std::string& error) {
        open("family = Fenwyr\ntop = good\npartition = c_part : |u_c\n", "good.v");
        if (IsSkipped()) return;
        DMGR_UTILITY::set_current_device(part);
        add_global_assignment(stage->get_current_design(), ACF_VARIABLE_TYPE_TILE_IP, "ON", {}, "|u_c");
        if (*tag) {
            add_global_assignment(stage->get_current_design(), ACF_VARIABLE_TYPE_SECONDARY_ROOT, "support_logic", tag);
            stage->get_impl()->set_quick_elab_tile_ip(true);
        }
        bool ok = stage->elaborate(*stage->get_current_design()->get_top_partition());
        for (const char* id : {"EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX", "EVESK_SUPPORT_LOGIC_NOT_GENERATED"})
            EXPECT_EQ(posted(id).size(), id == error ? 1u : 0u) << id;
        EXPECT_EQ(ok, error.empty());
        EXPECT_EQ(state(partition("c_part")) == VESK_RTL_STAGE::PARTITION_STATE::SOURCE, error.empty());
    }
};

TEST_F(ElabTileIpTest, DeviceWithoutTileIp) { run(1, "TORVANE_TLG", "EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX"); }
TEST_F(ElabTileIpTest, SupportLogicMissing) { run(6, "", "EVESK_SUPPORT_LOGIC_NOT_GENERATED"); }
TEST_F(ElabTileIpTest, TaggedSupportLogicPasses) { run(6, "Torvane_TLG", ""); }

TEST(ElabServices, LpmHintGrammar) {
    QUIET_MESSAGES quiet;
    struct CASE {
        const char* text;
        bool ok;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    const CASE cases[] = {
        {"A=1", true, {}},
        {"WIDTH", true, {}},
        {"WIDTH=8, MODE=fast", true, {{"WIDTH", "8"}, {"MODE", "fast"}}},
        {"\"WIDTH=8, MODE=fast\"", true, {{"WIDTH", "8"}, {"MODE", "fast"}}},
        {"S\"WIDTH=8\"", true, {{"WIDTH", "8"}}},
        {"A=1,B", false, {{"A", "1"}}},
        {"A=1,,B=2", false, {{"A", "1"}}},
        {"A==1, B=2", false, {}},
    };
    for (const CASE& c : cases) {
        msg_get_default_report()->clear();
        std::vector<std::pair<std::string, std::string>> pairs;
        EXPECT_EQ(SYNTH::VESK::parse_lpm_hint(c.text, pairs), c.ok) << c.text;
        EXPECT_EQ(pairs, c.pairs) << c.text;
        auto errors = msg_get_default_report()->find("EVESK_SYNTAX_ERROR_IN_LPM_HINT");
        ASSERT_EQ(errors.size(), c.ok ? 0u : 1u) << c.text;
        if (!c.ok) {
            EXPECT_EQ(errors[0].text,
                      std::string("Value \"") + c.text + "\" for LPM_HINT parameter contains syntax error(s)");
        }
    }
}

// The LPM_HINT parameter is recognised in any letter case: its pairs become
// PARAMETER assignments and component parameters.
TEST(ElabServices, LpmHintParameterNameInAnyLetterCase) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    ns->get_root()->set_source_component(ns->create_component("top"));
    HDB_INSTANCE_NAME* inst = ns->create_instance_name(nullptr, "u_c");
    CDB_SGATE_COMPONENT comp;
    comp.set_parameter("Lpm_Hint", "WIDTH=8", ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER);
    ASSERT_TRUE(SYNTH::VESK::register_component_parameters(&comp, inst));
    std::vector<std::string> params = parameter_assignments(inst);
    EXPECT_NE(std::find(params.begin(), params.end(), "WIDTH=8@400"), params.end()) << params.size();
    bool width = false;
    for (const auto& p : comp.parameters())
        width = width || (p.name == "WIDTH" && p.value == "8" && p.kind == ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER);
    EXPECT_TRUE(width);
}

// The front end's own parameters are the same on both roads: what a
// component's parameters give as assignments on the gate road is what a
// module keeps of its parameters on the design-model road. The front end's
// names go on neither; the user's names that only look like them stay on both.
TEST(ElabServices, FrontEndParametersAreTheSameOnBothRoads) {
    const struct {
        const char* name;
        bool internal;
    } cases[] = {{" vrfx_key", true},          {" vrfx_full_inst_name", true}, {" vrfx_full_arch_name", true},
                 {" vrfx_full_lib_name", true}, {"vrfx_key", false},            {" VRFX_KEY", false},
                 {" vrfx_full_name", false},    {"WIDTH", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\"");
        std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
        ns->get_root()->set_source_component(ns->create_component("top"));
        HDB_INSTANCE_NAME* inst = ns->create_instance_name(nullptr, "u_c");
        CDB_SGATE_COMPONENT comp;
        comp.set_parameter(c.name, "7", 531);
        ASSERT_TRUE(SYNTH::VESK::register_component_parameters(&comp, inst));
        const std::vector<std::string> params = parameter_assignments(inst);
        EXPECT_EQ(params, c.internal ? std::vector<std::string>{}
                                     : std::vector<std::string>{std::string(c.name) + "=7@531"});

        DDM_DB db("d");
        DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
        gtn_set_parameter(m, c.name, 531, "7");
        EXPECT_EQ(gtn_remove_internal_parameters(m), c.internal ? 1 : 0);
        EXPECT_EQ(gtn_get_parameters(m, false).size(), c.internal ? 0u : 1u);
    }
}

TEST(ElabServices, PartitionNameOnComponentKeeps41CharactersAndTheHash) {
    EXPECT_EQ(vesk_partition_path_hash(""), 0u);
    EXPECT_EQ(vesk_partition_path_hash("a"), 97u);
    const std::string fifty(50, 'c');
    EXPECT_EQ(vesk_partition_name_for_component(fifty, "a"), std::string(41, 'c') + "_61");
    EXPECT_EQ(vesk_partition_name_for_component("ram", ""), "ram_0");
    // Bytes above 127 count as negative values.
    uint32_t h = 0;
    h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(-1);
    EXPECT_EQ(vesk_partition_path_hash("\xff"), h);
}

TEST(ElabServices, IgnoredAssignmentReasonTexts) {
    EXPECT_STREQ(SYNTH::VESK::get_ignored_assignment_reason(0), "None");
    EXPECT_STREQ(SYNTH::VESK::get_ignored_assignment_reason(1), "Unknown");
    EXPECT_STREQ(SYNTH::VESK::get_ignored_assignment_reason(14), "Preserve attribute not on a DFF");
    EXPECT_STREQ(SYNTH::VESK::get_ignored_assignment_reason(15), "Unknown");
}

}  // namespace

// Where failure messages point: the instance's line in its source file for
// an undefined entity and for the failed child partition; nowhere for the
// top. top.v instantiates the missing "ghost" on line 5.
struct PLACE {
    const char* message;
    int line;  // 0: no location
};
class ElabPlaceTest : public ElabTest {
protected:
    void run(const std::string& partitions, const std::vector<PLACE>& places) {
        open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\n" + partitions, "top.v");
        if (IsSkipped()) return;
        EXPECT_FALSE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
        for (const PLACE& p : places) {
            auto found = posted(p.message);
            ASSERT_EQ(found.size(), 1u) << p.message;
            const std::string file = p.line ? (fs::path(project->dir()) / "top.v").string() : "";
            EXPECT_EQ(found[0].location_file, file) << p.message;
            EXPECT_EQ(found[0].location_line, p.line) << p.message;
        }
    }
};

// The missing entity is a partition of its own: the driver reports it.
TEST_F(ElabPlaceTest, UndefinedChildPartition) {
    run("partition = g_part : |u_g\n", {{"EVESK_INSTANCE_OF_UNDEFINED_ENTITY", 5},
                                        {"EVESK_USER_HIER_ELABORATION_FAILURE", 5},
                                        {"EVESK_TOP_HIER_ELABORATION_FAILURE", 0}});
}
// The missing entity lies inside the top: the front end finds it.
TEST_F(ElabPlaceTest, UndefinedModuleInsideTheTop) {
    run("", {{"EVESK_INSTANCE_OF_UNDEFINED_ENTITY", 5}, {"EVESK_TOP_HIER_ELABORATION_FAILURE", 0}});
}

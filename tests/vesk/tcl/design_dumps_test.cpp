// The namespace document of dump_rtl_design -names, the shared JSON writer,
// and the design-check and dump commands driven through Tcl.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "rdb/rdb_tcl_shell.h"
#include "stage/vesk_stage_internal.h"
#include "tarn/tarn.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_json.h"
#include "vesk_rtl_stage_fixture.h"

namespace {

using nlohmann::ordered_json;

TEST(VeskJsonWriter, NestedValuesAreIndentedByTabs) {
    struct CASE {
        ordered_json value;
        const char* text;
    };
    // Empty containers stay on one line, while others put each member on a line of its own, one
    // tab deeper. The value 4294967295.0 is held as a floating-point number but must come out
    // without a decimal point, and quotes, backslashes, tabs and newlines must be escaped in keys
    // as well as in values.
    const CASE cases[] = {
        {ordered_json::object(), "{}"},
        {ordered_json::array(), "[]"},
        {ordered_json{{"a", ordered_json::array()}}, "{\n\t\"a\" : []\n}"},
        {ordered_json{{"a", {1, 2}}, {"b", "x"}}, "{\n\t\"a\" : [\n\t\t1,\n\t\t2\n\t],\n\t\"b\" : \"x\"\n}"},
        {ordered_json::array({ordered_json{{"k", 4294967295.0}}}), "[\n\t{\n\t\t\"k\" : 4294967295\n\t}\n]"},
        {ordered_json{{"q\"\\\t", "a\nb"}}, "{\n\t\"q\\\"\\\\\\t\" : \"a\\nb\"\n}"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(vesk_json_write(c.value), c.text);
        // Reading the text back guards against output that looks right but is not valid JSON. The
        // comparison is by value, so the number that was written from a double and is read back as
        // an integer still counts as equal.
        EXPECT_EQ(ordered_json::parse(vesk_json_write(c.value)), c.value);
    }
}

// Starts from an empty object, so a null namespace, for which the dump adds nothing, shows up as
// "{}".
ordered_json dump(const HDB_NAMESPACE* ns) {
    ordered_json document = ordered_json::object();
    vesk_json_dump_hdb(ns, document);
    return document;
}

// ordered_json keeps members in the order they were inserted, so comparing this list checks the
// order of the layout and the absence of extra members, not just that the expected ones are there.
std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(VeskJsonNamespace, NullAndEmptyNamespaces) {
    EXPECT_EQ(vesk_json_write(dump(nullptr)), "{}");
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    const ordered_json document = dump(ns.get());
    EXPECT_EQ(keys_of(document), (std::vector<std::string>{"names", "components", "root_section"}));
    // Stops the test here if the count is off, because the next lines index the first name.
    ASSERT_EQ(document["names"].size(), 1u) << "the root name";
    EXPECT_EQ(keys_of(document["names"][0]), (std::vector<std::string>{"id", "schema", "flags"}));
    EXPECT_EQ(keys_of(document["names"][0]["schema"]), (std::vector<std::string>{"name"}));
    EXPECT_TRUE(document["components"].empty());
    EXPECT_EQ(keys_of(document["root_section"]), (std::vector<std::string>{"key", "name"}));
}

// One namespace holding every kind of member; each object has the members
// of the layout that apply to it, in the layout's order, and no others.
TEST(VeskJsonNamespace, MembersFollowWhatEachObjectHas) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_SOURCE_COMPONENT* leaf = ns->create_component("leaf");
    HDB_INSTANCE_NAME* u1 = ns->create_instance_name(nullptr, "u1");
    u1->set_source_component(leaf);
    // The range 1 down to 0 makes a group of two members, which is why "contains" must have two
    // entries below, and why a member must point back through "group_id".
    HDB_INSTANCE_NAME* q = ns->create_group_instance_name(u1, "q", HDB_RANGE(1, 0));
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = 11;
    info.variable = ACF_VARIABLE_TYPE_PARAMETER;
    info.is_parameter = true;
    info.parameter_name = "WIDTH";
    info.value = "8";
    info.target = "u1";
    info.add_argument(ACF_ARGUMENT_TYPE_ORIGIN, "VESK");
    // Left empty on purpose: the dump has to write "1" for an argument that has no value.
    info.add_argument(ACF_ARGUMENT_TYPE_LIBRARY, "");
    HDB_ASSIGNMENT* parameter = leaf->create_assignment(info);
    parameter->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    // The option hangs between the assignment and u1, so it is expected in two places of the
    // document, under the assignment and under the name, both giving the same assignment key.
    parameter->create_option(nullptr, u1);
    // Has no parameter name, target, option, flag or argument, so its object must shrink to key,
    // type and value.
    HDB_CREATE_ASGN_INFO plain;
    plain.variable = ACF_VARIABLE_TYPE_PARAMETER;
    plain.value = "ON";
    ns->get_global_section()->create_assignment(plain);

    const ordered_json document = dump(ns.get());
    const ordered_json* u1_object = nullptr;
    const ordered_json* q_object = nullptr;
    const ordered_json* member = nullptr;
    // Names are looked up by id, so the test does not depend on their order in the array. The
    // pointers refer into document, which is const and outlives them.
    for (const ordered_json& name : document["names"]) {
        if (name["id"] == u1->get_id()) u1_object = &name;
        if (name["id"] == q->get_id()) q_object = &name;
        if (name["id"] == q->get_member(0)->get_id()) member = &name;
    }
    // The pointers are dereferenced from here on, so a name that was not found has to end the
    // test.
    ASSERT_TRUE(u1_object && q_object && member);
    EXPECT_EQ(keys_of(*u1_object), (std::vector<std::string>{"id", "schema", "parent_id", "children", "flags",
                                                             "options"}));
    EXPECT_EQ((*u1_object)["schema"]["component_id"], leaf->get_id());
    EXPECT_EQ((*u1_object)["options"][0]["target_name"], u1->get_id());
    // The option's target is an instance name, given by its id in "target_name", so the
    // alternative member must be absent.
    EXPECT_FALSE((*u1_object)["options"][0].contains("target_key"));
    EXPECT_EQ(keys_of(*q_object), (std::vector<std::string>{"id", "schema", "parent_id", "contains", "flags"}));
    EXPECT_EQ((*q_object)["contains"].size(), 2u);
    EXPECT_EQ((*member)["group_id"], q->get_id());

    ASSERT_EQ(document["components"].size(), 1u);
    const ordered_json& component = document["components"][0];
    EXPECT_EQ(keys_of(component), (std::vector<std::string>{"key", "name", "sections", "id"}));
    const ordered_json& assignment = component["sections"][0]["assignments"][0];
    EXPECT_EQ(keys_of(assignment),
              (std::vector<std::string>{"key", "type", "name", "value", "to", "options", "flags", "arguments"}));
    // The system-made flag set above is written under this name.
    EXPECT_EQ(assignment["flags"], ordered_json::array({"FROM_NETLIST"}));
    EXPECT_EQ(assignment["arguments"]["tag"], "VESK");
    EXPECT_EQ(assignment["arguments"]["library"], "1") << "an empty argument is written as 1";
    EXPECT_EQ(assignment["options"][0]["assignment_key"], assignment["key"]);
    EXPECT_EQ((*u1_object)["options"][0]["assignment_key"], assignment["key"]);

    const ordered_json& global = document["root_section"]["sections"][0]["assignments"][0];
    EXPECT_EQ(keys_of(global), (std::vector<std::string>{"key", "type", "value"}));
    // Keys name objects by their place, so a second dump is the same text.
    EXPECT_EQ(vesk_json_write(dump(ns.get())), vesk_json_write(document));
}

// Runs the package's commands in a real Tcl interpreter. The stage, the design root, the paths,
// the settings and the current folder belong to the process and not to the fixture, so TearDown
// has to put them back for the next test.
class VeskDesignCommands : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void SetUp() override {
        // The interface is in place before the interpreter starts. It points at a member of this
        // fixture, so TearDown must withdraw it before the fixture is destroyed.
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        ASSERT_EQ(start(), TCL_OK);
        rdb_tcl_register_shell_commands(interp);
        here = std::filesystem::current_path();
    }
    void TearDown() override {
        // open_design moves the whole process into the project's folder. It is left first, while
        // the project object still exists, since that member is destroyed after TearDown.
        std::filesystem::current_path(here);
        stop();
        // Tests that open no stage come here too; deleting a null pointer does nothing.
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        TARN_ROOT::get().reset();
        gen_reset_paths();
        cfg_reset();
    }
    // An open project with its stage and a design with a top partition; the
    // commands run in the project's folder.
    TARN_DESIGN& open_design() {
        project = std::make_unique<VESK_TEST_PROJECT>();
        project->open();
        gen_set_project_dir_path(project->dir());
        std::filesystem::current_path(project->dir());
        // ASSERT cannot be used in a function that returns a value, so a missing stage is recorded
        // as a failure and the set-up goes on.
        EXPECT_NE(VESK_RTL_STAGE::get_current_rtl_stage(false, false, false), nullptr);
        TARN_DESIGN* design = TARN_ROOT::get().get_design();
        // The design and its top partition are made just when they are missing, so whatever
        // opening the stage has already created is kept.
        if (design == nullptr) design = TARN_ROOT::get().create_design("top");
        if (design->get_top_partition() == nullptr) design->create_partition(nullptr, "top");
        return *design;
    }
    // Needs open_design to have run, since project is null until then.
    bool exists(const std::string& file) const { return std::filesystem::exists(project->dir() + "/" + file); }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
    std::filesystem::path here;
};

TEST_F(VeskDesignCommands, WithoutAStageOrDesign) {
    // The dump names a partition that does not exist either, yet it must answer with the missing
    // design, so the design is looked for first.
    const char* commands[] = {"vesk::da_drc_check_design", "vesk::run_post_syn_design_checks",
                              "dump_rtl_design -partition top -names x.json"};
    for (const char* command : commands) {
        EXPECT_EQ(run(command), TCL_ERROR) << command;
        EXPECT_EQ(text, "ERROR: Current design not found") << command;
    }
}

// The report file name reaches the rule check as one word: braces,
// semicolons and brackets in it are part of the file name and run nothing.
TEST_F(VeskDesignCommands, ReportFileNamesNeverBecomeTclCode) {
    open_design();
    // The second name would do harm if pasted between braces in a script: its brace closes the
    // word, the set command runs, and the # hides the rest. The third would run if the name were
    // substituted a second time, and the lone brace would leave a script unbalanced.
    const char* names[] = {"a}b", "x}; set ::injected 1; #", "[set ::injected 2]", "{", "with space"};
    for (const char* name : names) {
        // The name travels in a variable because Tcl substitutes $name as one word without parsing
        // its content again. What is tested is therefore how the command itself passes the name
        // on.
        Tcl_SetVar(interp, "name", name, 0);
        ASSERT_EQ(run("vesk::da_drc_check_design -rpt_file $name"), TCL_OK) << name << ": " << text;
        // The file must carry the name character for character, which shows that it was neither
        // cut nor evaluated.
        EXPECT_TRUE(exists(name)) << name;
        EXPECT_EQ(Tcl_GetVar(interp, "::injected", TCL_GLOBAL_ONLY), nullptr) << name;
    }
    std::ifstream report(project->dir() + "/a}b");
    std::stringstream body;
    body << report.rdbuf();
    EXPECT_NE(body.str().find("Mode: rtl\n"), std::string::npos) << body.str();
    EXPECT_EQ(run("vesk::da_drc_check_design -rule_dni_mode"), TCL_OK) << "no report file is asked for: " << text;
}

// A synthesized design runs the partition checks first: a RAM on an
// inverted clock fails the command before the rule package runs, and the
// report stays selected only while the command runs.
TEST_F(VeskDesignCommands, SynthesizedDesignsAreCheckedFirst) {
    TARN_DESIGN& design = open_design();
    auto atoms = std::make_unique<CDB_ATOM_NETLIST>();
    CDB_ATOM_NODE* ram = atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_RAM_BLOCK, nullptr));
    CDB_ATOM_NODE* clock = atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, nullptr));
    CDB_ATOM_ITERM* clk = ram->add_iterm(CDB_ATOM_PORT_CLK);
    clock->add_oterm(CDB_ATOM_PORT_PAD)->connect(clk);
    // Ownership of the netlist passes to the model and then to the partition's state. The nodes
    // stay where they are, so clk can still be changed through its raw pointer further down.
    design.get_top_partition()->get_state().add("netlist", std::make_unique<CDB_ATOM_LOMB_MODEL>(atoms.release()));
    design.set_current_snapshot(TARN_SNAPSHOT_BASE::SYNTHESIZED);
    // The same RAM on a clock that is not inverted has to pass, so the failure below can be put
    // down to the inversion alone.
    EXPECT_EQ(run("vesk::da_drc_check_design -rpt_file ok.rpt"), TCL_OK) << text;
    EXPECT_TRUE(exists("ok.rpt"));

    clk->set_inverted(true);
    EXPECT_EQ(run("vesk::da_drc_check_design -rpt_file bad.rpt"), TCL_ERROR);
    // The rule package is what writes the report, so a missing file shows that the command stopped
    // at the partition checks.
    EXPECT_FALSE(exists("bad.rpt")) << "the rule package ran after a failed check";
    // The report name has to be cleared on the failing path too, or later output would go to the
    // report of a finished command.
    EXPECT_TRUE(RDB_REPORT::get_report()->get_exe_report_name().empty());

    // Not synthesized: the rule package alone finds the RAM and says so.
    design.set_current_snapshot(TARN_SNAPSHOT_BASE::PARTITIONED);
    // The RAM is still inverted, so the command fails again, but this time the report exists: the
    // rule package ran and found the fault itself.
    EXPECT_EQ(run("vesk::da_drc_check_design -rpt_file rules.rpt"), TCL_ERROR);
    EXPECT_TRUE(exists("rules.rpt"));
}

// A child partition's output that drives its own input through a bare wire
// of the parent is a loop the rule check refuses; through logic it is not.
TEST_F(VeskDesignCommands, WireLoopsAcrossPartitionsAreRefused) {
    TARN_DESIGN& design = open_design();
    auto atoms = std::make_unique<CDB_ATOM_NETLIST>();
    CDB_ATOM_NODE* child = atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_HIERARCHY, nullptr));
    CDB_ATOM_NODE* lut = atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
    CDB_ATOM_OTERM* out = child->add_oterm(CDB_ATOM_PORT_OUT, 0);
    // The first path runs from the child's output through the lookup table to the child's input 0,
    // which closes a loop that contains logic.
    out->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, 0));
    lut->add_oterm(CDB_ATOM_PORT_OUT)->connect(child->add_iterm(CDB_ATOM_PORT_DATA, 0));
    // Created now but left unconnected, so the first run sees no bare wire.
    CDB_ATOM_ITERM* second = child->add_iterm(CDB_ATOM_PORT_DATA, 1);
    design.get_top_partition()->get_state().add("netlist", std::make_unique<CDB_ATOM_LOMB_MODEL>(atoms.release()));
    EXPECT_EQ(run("vesk::da_drc_check_design -rpt_file through_logic.rpt"), TCL_OK) << text;
    // The output now drives input 1 directly as well. The path through the lookup table stays, so
    // the single message expected below also shows that this path is not reported.
    out->connect(second);
    EXPECT_EQ(run("vesk::da_drc_check_design -rpt_file wire.rpt"), TCL_ERROR);
    EXPECT_EQ(msg_get_default_report()->find("ETARN_WIRE_LOOP_ACROSS_PARTITION").size(), 1u);
}

TEST_F(VeskDesignCommands, PostSynthesisChecksNeedNoStage) {
    // Builds the design directly instead of through open_design, so no project or stage is opened.
    TARN_ROOT::get().create_design("top")->create_partition(nullptr, "top");
    EXPECT_EQ(run("vesk::run_post_syn_design_checks"), TCL_OK) << text;
    EXPECT_EQ(run("vesk::run_post_syn_design_checks -no_such_option"), TCL_ERROR);
}

TEST_F(VeskDesignCommands, DumpsOfAPartitionWithoutModels) {
    // Takes the name from the partition itself, because the design may have been made while the
    // stage was opened and its top partition need not be called "top".
    Tcl_SetVar(interp, "top", open_design().get_top_partition()->get_name().c_str(), 0);
    struct CASE {
        const char* command;
        int status;
        const char* file;  // written, or null
    };
    // The partition holds no models, so the -mls and -verilog dumps have nothing to write and
    // fail, while -names succeeds without one. The last row fails because its folder does not
    // exist.
    const CASE cases[] = {
        {"dump_rtl_design -partition nosuch -names a.json", TCL_ERROR, nullptr},
        {"dump_rtl_design -partition $top -mls b.txt", TCL_ERROR, nullptr},
        {"dump_rtl_design -partition $top -verilog c.v", TCL_ERROR, nullptr},
        {"dump_rtl_design -partition $top -names d.json", TCL_OK, "d.json"},
        {"dump_rtl_design -partition $top -names no_such_dir/e.json", TCL_ERROR, nullptr},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(run(c.command), c.status) << c.command << ": " << text;
        // Rows without a file check the status alone.
        if (c.file) {
            EXPECT_TRUE(exists(c.file)) << c.command;
        }
    }
    // Run once more so that text holds the answer to this command and not to the last row of the
    // table.
    EXPECT_EQ(run("dump_rtl_design -partition nosuch -names a.json"), TCL_ERROR);
    EXPECT_EQ(text, "ERROR: Partition \"nosuch\" not found");
    EXPECT_FALSE(exists("a.json"));
}

// Every command of the package has its own handler: none answers that it
// is not available in this build.
TEST(VeskTclCallbacks, EveryCommandHasItsHandler) {
    // The command number also indexes the definitions table, so a failure prints the name of the
    // command that lacks a handler.
    for (int command = 0; command < VESK_TCL_COMMAND_COUNT; ++command)
        EXPECT_TRUE(vesk_tcl_handler_landed(command)) << vesk_auto_command_definitions[command].command;
}

}  // namespace

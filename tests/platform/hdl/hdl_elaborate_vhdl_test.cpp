// Elaboration of VHDL entities: ghdl converts them to Verilog, yosys
// elaborates that with the Verilog sources, and the dumped gate netlist must
// behave like the VHDL source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"
#include "equiv_check.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"
#include "vdump/vdump.h"

namespace fs = std::filesystem;
using namespace hdl_elab_fixture;

namespace {

std::string data(const std::string& name) { return std::string(TORVANE_TEST_DATA) + "/vhdl/" + name; }

fs::path work_dir(const std::string& name) { return scratch_dir("torvane_vhdl_elab_", name); }

// Runs the equivalence checker; "" when equivalent.
std::string equivalent(const std::vector<std::string>& gold, const std::string& gate, const std::string& top,
                       const std::string& gate_top) {
    std::vector<std::string> args = {"--vhdl"};
    for (const auto& g : gold) args.insert(args.end(), {"--gold", g});
    args.insert(args.end(), {"--gate", gate, "--top", top, "--gate-top", gate_top, "--cycles", "400"});
    return torvane_test::equiv_check(args, 600);
}

// ghdl's Verilog of one VHDL entity (the gold model of a mixed design).
std::string ghdl_verilog(const std::string& vhdl, const std::string& entity, const std::vector<std::string>& generics,
                         const fs::path& out) {
    std::vector<std::string> argv = {"ghdl", "--synth", "--std=08", "--out=verilog"};
    argv.insert(argv.end(), generics.begin(), generics.end());
    argv.insert(argv.end(), {vhdl, "-e", entity});
    IPC_COMMAND cmd(argv);
    cmd.set_working_directory(out.parent_path().string());
    IPC_RESULT r = cmd.run();
    std::ofstream(out) << r.out;
    return r.ok() ? out.string() : std::string();
}

std::string dump(const ELAB& e, const std::string& top, const std::string& dir) {
    std::string gate = (work_dir(dir) / "netlist.v").string();
    std::string error;
    EXPECT_TRUE(vdump_write_sgate_verilog_file(e.h, top, gate, &error)) << error;
    return gate;
}

}  // namespace

// A VHDL top with a generic from the request, a VHDL child and a state
// machine: names as ghdl writes them (declared case at the top, lowercase
// below), locations in the VHDL file, behaviour as the source with the same
// generic value.
TEST(HdlElabVhdl, VhdlTopWithGenericIsEquivalentToSource) {
    TORVANE_REQUIRE_TOOLS("ghdl", "yosys", "iverilog");
    HDL_ELAB_REQUEST req;
    req.vhdl_sources = {{data("counter_fsm.vhd"), "work"}};
    req.top = "counter_fsm";  // as analysis registers it
    req.top_is_vhdl = true;
    req.parameters = {{"WIDTH", "5"}};
    req.keep_locations = true;
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    EXPECT_NE(node_named(e->h, "Count[4]"), nullptr);
    EXPECT_EQ(node_named(e->h, "Count[5]"), nullptr);
    EXPECT_NE(node_named(e->h, "Busy"), nullptr);
    // The child's register lies below its lowercase instance label.
    bool child_register = false;
    for (CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM && n->get_string_name().rfind("u_cnt|", 0) == 0)
            child_register = true;
    EXPECT_TRUE(child_register);
    // Every node has a hierarchy-database name; no location names the generated text.
    for (CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes()) ASSERT_NE(n->get_instance_name(), nullptr);
    bool vhdl_location = false;
    for (const auto& [name, loc] : e->r.locations) {
        EXPECT_EQ(loc.file.find("vhdl_entities.v"), std::string::npos) << name;
        vhdl_location = vhdl_location || (loc.file == data("counter_fsm.vhd") && loc.line > 0);
    }
    EXPECT_TRUE(vhdl_location);

    // The gold model gets the same generic through a wrapper file of ghdl's own.
    fs::path dir = work_dir("fsm");
    std::string gold = ghdl_verilog(data("counter_fsm.vhd"), "counter_fsm", {"-gWIDTH=5"}, dir / "gold.v");
    ASSERT_FALSE(gold.empty());
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(equivalent({gold}, dump(*e, "Counter_Fsm", "fsm"), "Counter_Fsm", "Counter_Fsm"), "");
}

// Mixed designs: a Verilog top with a VHDL child (parameter override and
// port spelled in another case), and a VHDL top with a Verilog component.
TEST(HdlElabVhdl, MixedDesignsElaborate) {
    TORVANE_REQUIRE_TOOLS("ghdl", "yosys", "iverilog");
    TORVANE_REQUIRE_EQUIV_CHECK();
    {
        HDL_ELAB_REQUEST req;
        req.sources = {data("mixed_vtop.v")};
        req.vhdl_sources = {{data("counter_fsm.vhd"), "work"}};
        req.top = "mixed_vtop";
        auto e = elaborate(req);
        ASSERT_TRUE(e->ok) << e->r.messages_text();
        EXPECT_TRUE(e->r.undefined.empty());
        fs::path dir = work_dir("vtop");
        std::string child =
            ghdl_verilog(data("counter_fsm.vhd"), "counter", {"-gWIDTH=6", "-gSTEP=3"}, dir / "child.v");
        ASSERT_FALSE(child.empty());
        // The gold child is renamed and its port spelled as the Verilog top spells it.
        std::string text;
        {
            std::ifstream in(child);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        text = std::regex_replace(text, std::regex(R"(\ben\b)"), "En");
        size_t m = text.find("module counter");
        text.replace(m, 14, "module Counter #(parameter WIDTH = 0, STEP = 0)");
        std::ofstream(child) << text;
        std::string gate = dump(*e, "mixed_vtop", "vtop");
        EXPECT_EQ(equivalent({data("mixed_vtop.v"), child}, gate, "mixed_vtop", "mixed_vtop"), "");
    }
    {
        HDL_ELAB_REQUEST req;
        req.sources = {data("vadder.v")};
        req.vhdl_sources = {{data("vhdl_top_vchild.vhd"), "work"}};
        req.top = "VHDL_TOP_VCHILD";  // VHDL names know no case
        req.top_is_vhdl = true;
        req.parameters = {{"N", "4"}};
        auto e = elaborate(req);
        ASSERT_TRUE(e->ok) << e->r.messages_text();
        EXPECT_NE(node_named(e->h, "s[3]"), nullptr);
        // The Verilog module binds the component: ghdl's "not bound" warning is not passed on.
        EXPECT_EQ(e->r.messages_text().find("not bound"), std::string::npos) << e->r.messages_text();
        // The Verilog child is elaborated with the generic's value.
        bool child_nodes = false;
        for (CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes())
            child_nodes = child_nodes || n->get_string_name().rfind("u_add|", 0) == 0;
        EXPECT_TRUE(child_nodes);
        fs::path dir = work_dir("vchild");
        std::string top = ghdl_verilog(data("vhdl_top_vchild.vhd"), "vhdl_top_vchild", {"-gN=4"}, dir / "top.v");
        ASSERT_FALSE(top.empty());
        // Drop ghdl's empty module of the component: vadder.v is the real one.
        std::string text;
        {
            std::ifstream in(top);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        size_t a = text.find("module vadder"), b = text.find("endmodule", a);
        text.erase(a, b + 9 - a);
        std::ofstream(top) << text;
        std::string gate = dump(*e, "vhdl_top_vchild", "vchild");
        EXPECT_EQ(equivalent({top, data("vadder.v")}, gate, "vhdl_top_vchild", "vhdl_top_vchild"), "");
    }
}

// ghdl's Verilog leaves out the default of a case statement's select (the
// `others` value, or an undefined one where the choices cover every value)
// and writes constants wider than 32 bits as strings of characters: the
// elaboration gives the selects their defaults back and reads those
// constants as bits, so that the netlist holds no latch and behaves like the
// same circuit written in Verilog.
TEST(HdlElabVhdl, CaseDefaultsAndWideConstantsSurviveTheConversion) {
    TORVANE_REQUIRE_TOOLS("ghdl", "yosys", "iverilog");
    TORVANE_REQUIRE_EQUIV_CHECK();
    for (const std::string name : {"case_others", "fsm_mux", "wide_const"}) {
        SCOPED_TRACE(name);
        const std::string circuit = std::string(TORVANE_TEST_DATA) + "/qor/" + name;
        HDL_ELAB_REQUEST req;
        req.vhdl_sources = {{circuit + ".vhd", "work"}};
        req.top = "top";
        req.top_is_vhdl = true;
        auto e = elaborate(req);
        ASSERT_TRUE(e->ok) << e->r.messages_text();
        for (CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes())
            EXPECT_NE(n->get_sgate_type(), CDB_SGATE_LATCH_ENUM) << n->get_string_name();
        std::string gate = dump(*e, "top", name);
        EXPECT_EQ(torvane_test::equiv_check(
                      {"--gold", circuit + ".v", "--gate", gate, "--top", "top", "--cycles", "400"}, 600),
                  "");
    }
}

// A child partition below a VHDL top stays a component, whatever case the
// partition assignment wrote its label in; that its generic values are not
// passed on is a warning.
TEST(HdlElabVhdl, PartitionInstanceMatchesInAnyCase) {
    TORVANE_REQUIRE_TOOLS("ghdl", "yosys");
    HDL_ELAB_REQUEST req;
    req.vhdl_sources = {{data("counter_fsm.vhd"), "work"}};
    req.top = "counter_fsm";
    req.top_is_vhdl = true;
    req.partition_instances = {"U_CNT"};
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    CDB_SGATE_NODE* c = node_named(e->h, "u_cnt");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_sgate_type(), CDB_SGATE_COMPONENT_ENUM);
    // The component names the VHDL entity, not ghdl's module of it.
    HDB_INSTANCE_NAME* n = e->ns->get_root()->find_in_descendants("u_cnt", false, HDB_SCOPE_LOCAL);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->get_source_component(), nullptr);
    EXPECT_EQ(n->get_source_component()->get_name(), "counter");
    // ghdl's netlist keeps no generic values for the partition: said, not hidden.
    EXPECT_NE(e->r.messages_text().find("Warning: Generic values of VHDL instance \"u_cnt\""), std::string::npos)
        << e->r.messages_text();
}

// Failures: a VHDL elaboration error at its file and line, unknown or unusable
// generics, a missing top entity.
TEST(HdlElabVhdl, ErrorsNameTheirPlace) {
    TORVANE_REQUIRE_TOOLS("ghdl", "yosys");
    {
        HDL_ELAB_REQUEST req;
        req.vhdl_sources = {{data("bad_elab.vhd"), "work"}};
        req.top = "bad_elab";
        req.top_is_vhdl = true;
        auto e = elaborate(req);
        EXPECT_FALSE(e->ok);
        ASSERT_GE(e->r.error_count(), 1u);
        EXPECT_EQ(e->r.messages[0].location.file, data("bad_elab.vhd"));
        EXPECT_EQ(e->r.messages[0].location.line, 12);
        EXPECT_NE(e->r.messages[0].text.find("index not within bounds"), std::string::npos);
    }
    struct CASE {
        const char* top;
        std::vector<std::pair<std::string, std::string>> params;
        const char* expected;
    };
    const CASE cases[] = {
        {"counter_fsm", {{"DEPTH", "3"}}, "depth"},
        {"counter_fsm", {{"WIDTH", "a b"}}, "is not a VHDL constant"},
        {"counter_fsm", {{"WIDTH;x", "3"}}, "is not a VHDL identifier"},
        {"no_such_entity", {}, "\"no_such_entity\" is undefined"},
    };
    for (const CASE& c : cases) {
        HDL_ELAB_REQUEST req;
        req.vhdl_sources = {{data("counter_fsm.vhd"), "work"}};
        req.top = c.top;
        req.top_is_vhdl = true;
        req.parameters = c.params;
        auto e = elaborate(req);
        EXPECT_FALSE(e->ok) << c.expected;
        EXPECT_NE(e->r.messages_text().find(c.expected), std::string::npos) << e->r.messages_text();
    }
}

// Generic values from VHDL and Verilog constant texts.
TEST(HdlElabVhdl, GenericValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"8", "8"},          {"-2", "-2"},       {"16#1F#", "16#1F#"}, {"true", "true"},  {"'1'", "'1'"},
        {"\"1010\"", "1010"}, {"x\"1F\"", "00011111"}, {"4'b1010", "1010"}, {"6'h5", "000101"}, {"'hFF", "255"},
        {"8'd12", "12"},     {"\"text\"", "text"}, {"a b", ""},         {"1;x", ""},       {"\"a\"b\"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(hdl_vhdl_generic_value(in), out) << in;
}

// Without ghdl a VHDL top is an error naming the Debian package; a Verilog
// top of a project with VHDL files still elaborates.
TEST(HdlElabVhdl, MissingGhdl) {
    TORVANE_REQUIRE_TOOLS("yosys");
    std::string yosys = ipc_find_program("yosys");
    fs::path bin = work_dir("no_ghdl_bin");
    std::error_code ec;
    fs::create_symlink(yosys, bin / "yosys", ec);
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", bin.c_str(), 1);
    HDL_ELAB_REQUEST vhdl;
    vhdl.vhdl_sources = {{data("counter_fsm.vhd"), "work"}};
    vhdl.top = "counter_fsm";
    vhdl.top_is_vhdl = true;
    auto e = elaborate(vhdl);
    HDL_ELAB_REQUEST verilog;
    verilog.sources = {data("vadder.v")};
    verilog.vhdl_sources = vhdl.vhdl_sources;
    verilog.top = "vadder";
    auto v = elaborate(verilog);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(e->ok);
    EXPECT_NE(e->r.messages_text().find("install the Debian package \"ghdl\""), std::string::npos)
        << e->r.messages_text();
    EXPECT_TRUE(v->ok) << v->r.messages_text();
}

// Elaboration of Verilog into gate netlists through yosys, and the Verilog
// dump of those netlists checked for equivalence with the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_tools.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"
#include "equiv_check.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"
#include "vdump/vdump.h"

namespace fs = std::filesystem;
using namespace hdl_elab_fixture;

namespace {

fs::path work_dir(const std::string& name) { return scratch_dir("torvane_hdl_elab_", name); }

// The equivalence checker on source and netlist; "" when equivalent.
std::string equivalent(const std::string& gold, const std::string& gate, const std::string& top) {
    return torvane_test::equiv_check({"--gold", gold, "--gate", gate, "--top", top, "--cycles", "300"});
}

size_t count_type(const CDB_SGATE_HIERARCHY& h, CDB_SGATE_TYPE t) {
    size_t n = 0;
    for (CDB_SGATE_NODE* node : h.get_netlist()->live_nodes()) n += node->get_sgate_type() == t;
    return n;
}

}  // namespace

// The corpus designs elaborate with every node named and dump as Verilog.
// That their netlists behave like the sources is checked once, end to end
// through torvane_syn (tests/e2e/elaborate_corpus.sh).
class HdlElabCorpus : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(HdlElabCorpus, ElaboratesWithEveryNodeNamedAndDumps) {
    TORVANE_REQUIRE_TOOLS("yosys");
    TORVANE_REQUIRE_EQUIV_CHECK();
    const auto& [file, top] = GetParam();
    std::string src = std::string(TORVANE_CORPUS) + "/" + file;
    if (!fs::exists(src)) GTEST_SKIP() << src << " missing";
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = top;
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    EXPECT_GT(e->h.get_netlist()->node_count(), 0u);
    // Every node has a hierarchy-database name below the root.
    for (CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes()) {
        ASSERT_NE(n->get_instance_name(), nullptr) << n->get_string_name();
        EXPECT_TRUE(e->ns->get_root()->is_ancestor_of(n->get_instance_name()));
    }
    fs::path dir = work_dir(fs::path(file).stem().string());
    std::string gate = (dir / "netlist.v").string();
    std::string error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e->h, top, gate, &error)) << error;
    EXPECT_GT(fs::file_size(gate), 0u);
}

const std::pair<std::string, std::string> kCorpusDesigns[] = {
    {"epfl/adder.v", "top"},     {"epfl/arbiter.v", "top"}, {"epfl/cavlc.v", "top"},
    {"epfl/ctrl.v", "top"},      {"epfl/int2float.v", "top"}, {"epfl/max.v", "top"},
    {"epfl/router.v", "top"},    {"picorv32/picorv32.v", "picorv32"},
};
INSTANTIATE_TEST_SUITE_P(Corpus, HdlElabCorpus, ::testing::ValuesIn(kCorpusDesigns),
                         [](const auto& info) { return fs::path(info.param.first).stem().string(); });

// Node kinds of the RTL constructs, checked by equivalence of the dump.
TEST(HdlElab, RtlConstructsKeepTheirBehaviour) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    fs::path dir = work_dir("rtl");
    std::string src = write_file(dir / "rtl.v", R"(
module sub #(parameter W = 2) (input clk, input [W-1:0] d, output reg [W-1:0] q);
  always @(posedge clk) q <= d + 1'b1;
endmodule
module rtl(input clk, input rst, input en, input [7:0] a, input signed [7:0] b, input [2:0] sh,
           output [7:0] sum, output lt, output [7:0] shl, output signed [7:0] sra, output reg [3:0] cnt,
           output [7:0] mulo, output [7:0] rd, output reg lat, output [3:0] sq, output x, output [1:0] sel_o);
  // The memory's write port is fed by registers: inputs that change with the
  // clock edge would race in the co-simulation.
  reg [7:0] mem [0:15];
  reg wq; reg [3:0] aq; reg [7:0] bq;
  always @(posedge clk) begin wq <= en; aq <= a[3:0]; bq <= b; end
  always @(posedge clk) if (wq) mem[aq] <= bq;
  assign rd = mem[a[7:4]];
  assign sum = a - b;
  assign lt = b < $signed(a);
  assign shl = a << sh;
  assign sra = b >>> sh;
  assign mulo = a * b;
  assign x = ^a ~^ |b;
  always @(posedge clk or posedge rst) if (rst) cnt <= 4'd9; else if (en) cnt <= cnt + 1;
  always @* if (en) lat = a[0];
  reg [1:0] s;
  always @* case (a[1:0]) 2'd0: s = 2'd3; 2'd1: s = b[1:0]; 2'd2: s = a[3:2]; default: s = 2'd0; endcase
  assign sel_o = s;
  sub #(.W(4)) u_sub (.clk(clk), .d(a[3:0]), .q(sq));
endmodule
)");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "rtl";
    req.keep_locations = true;
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    EXPECT_EQ(count_type(e->h, CDB_SGATE_SYNCHRONOUS_RAM_ENUM), 1u);
    EXPECT_EQ(count_type(e->h, CDB_SGATE_LATCH_ENUM), 1u);
    EXPECT_GE(count_type(e->h, CDB_SGATE_OPERATOR_ENUM), 5u);
    EXPECT_EQ(count_type(e->h, CDB_SGATE_COMPONENT_ENUM), 0u);  // the child is flattened
    // Registers of the child are named below its instance, as bus members.
    CDB_SGATE_NODE* q2 = node_named(e->h, "u_sub|q[2]");
    ASSERT_NE(q2, nullptr);
    EXPECT_EQ(q2->get_sgate_type(), CDB_SGATE_DFF_ENUM);
    ASSERT_NE(q2->get_instance_name(), nullptr);
    EXPECT_TRUE(q2->get_instance_name()->is_group_member());
    EXPECT_EQ(q2->get_instance_name()->get_short_hpath(), "|u_sub|q[2]");
    EXPECT_EQ(e->ns->get_root()->find_in_descendants("u_sub")->get_unit_name_str(), "sub");
    // The reset value 9 = 1001b: bits 0 and 3 preset, 1 and 2 cleared.
    CDB_SGATE_NODE* c0 = node_named(e->h, "cnt[0]~1");
    CDB_SGATE_NODE* c1 = node_named(e->h, "cnt[1]~1");
    ASSERT_NE(c0, nullptr);
    ASSERT_NE(c1, nullptr);
    EXPECT_TRUE(c0->get_iterm(4)->get_source() && c0->get_iterm(4)->is_inverted());
    EXPECT_TRUE(c1->get_iterm(3)->get_source() && c1->get_iterm(3)->is_inverted());
    EXPECT_TRUE(e->r.locations.count("u_sub|q[2]"));
    std::string gate = (dir / "netlist.v").string(), error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e->h, "rtl", gate, &error)) << error;
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(equivalent(src, gate, "rtl"), "");
}

// Child partitions stay components carrying their parameter values;
// undefined entities are errors unless the instance is a child partition;
// undriven output bits stay unconnected; tri-state drivers meet in a bus.
TEST(HdlElab, PartitionsUndefinedEntitiesAndUndrivenBits) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    fs::path dir = work_dir("parts");
    std::string src = write_file(dir / "top.v", R"(
module child #(parameter W = 4, parameter MODE = "fast") (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
module top(input [3:0] a, input oe1, input oe2, output [7:0] dout, output [3:0] y2, output t);
  child #(.W(4), .MODE("slow")) u_c (.a(a), .y(y2));
  ghost u_g (.x(a[0]));
  assign dout[4] = a[1];
  assign dout[6] = a[2];
  assign t = oe1 ? a[0] : 1'bz;
  assign t = oe2 ? a[1] : 1'bz;
endmodule
)");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "top";
    auto bad = elaborate(req);
    EXPECT_FALSE(bad->ok);
    ASSERT_EQ(bad->r.error_count(), 1u) << bad->r.messages_text();
    EXPECT_EQ(bad->r.messages[0].text, "Instance \"u_g\" instantiates undefined entity \"ghost\"");
    EXPECT_EQ(bad->r.messages[0].location.line, 7);

    req.partition_instances = {"u_c", "u_g"};
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    ASSERT_EQ(e->r.undefined.size(), 1u);
    EXPECT_EQ(e->r.undefined[0].instance_path, "u_g");
    EXPECT_EQ(e->r.undefined[0].entity, "ghost");
    auto* uc = dynamic_cast<CDB_SGATE_COMPONENT*>(node_named(e->h, "u_c"));
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->get_instance_name()->get_unit_name_str(), "child");
    std::map<std::string, std::string> params;
    for (const auto& p : uc->parameters()) params[p.name] = p.value;
    EXPECT_EQ(params["W"], "4");
    EXPECT_EQ(params["MODE"], "slow");
    CDB_SGATE_ITERM* it = nullptr;
    CDB_SGATE_OTERM* ot = nullptr;
    ASSERT_TRUE(uc->retrieve_known_port("y[2]", CDB_SGATE_COMPONENT::PORT_OUTPUT, &it, &ot));
    ASSERT_NE(ot, nullptr);
    EXPECT_TRUE(ot->has_fanout());
    // dout bits 0-3, 5, 7 have no driver.
    std::vector<int> undriven;
    for (CDB_SGATE_IO* pin : e->h.get_netlist()->outputs()) {
        HDB_INSTANCE_NAME* n = pin->get_instance_name();
        if (n->is_group_member() && n->get_group()->get_instance_name() == "dout" && !pin->get_iterm(0)->is_connected())
            undriven.push_back(n->get_dimension());
    }
    std::sort(undriven.begin(), undriven.end());
    EXPECT_EQ(undriven, (std::vector<int>{0, 1, 2, 3, 5, 7}));
    EXPECT_EQ(count_type(e->h, CDB_SGATE_TRI_BUS_ENUM), 1u);
    EXPECT_NE(dynamic_cast<CDB_SGATE_TRI_BUS*>(node_named(e->h, "t~bus")), nullptr);  // named after its net
    EXPECT_EQ(count_type(e->h, CDB_SGATE_IO_BUF_ENUM), 2u);
    // The dump instantiates the child; with the child's source it matches the design.
    std::string gate = (dir / "netlist.v").string(), error;
    req.partition_instances = {"u_c"};
    std::string src2 = write_file(dir / "top2.v", R"(
module child #(parameter W = 4, parameter MODE = "fast") (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
module top(input [3:0] a, output [3:0] y2, output [1:0] z);
  child #(.W(4), .MODE("slow")) u_c (.a(a), .y(y2));
  assign z = a[1:0] ^ y2[3:2];
endmodule
)");
    req.sources = {src2};
    auto e2 = elaborate(req);
    ASSERT_TRUE(e2->ok) << e2->r.messages_text();
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e2->h, "top", gate, &error)) << error;
    std::string child_src = write_file(dir / "child.v", R"(
module child #(parameter W = 4, parameter MODE = "fast") (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
)");
    std::string gate_all = write_file(dir / "gate_all.v", [&] {
        std::ifstream g(gate), c(child_src);
        std::stringstream s;
        s << g.rdbuf() << c.rdbuf();
        return s.str();
    }());
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(equivalent(src2, gate_all, "top"), "");
}

// Top-level parameter values reach yosys; unsafe values never do.
TEST(HdlElab, TopParametersAndUnsafeValues) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = work_dir("params");
    std::string src = write_file(dir / "p.v", "module p #(parameter W = 2) (input [W-1:0] a, output [W-1:0] y);\n"
                                              "  assign y = a;\nendmodule\n");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "p";
    req.parameters = {{"W", "5"}};
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    EXPECT_EQ(e->h.get_netlist()->inputs().size(), 5u);

    struct CASE {
        const char* value;
        bool ok;
    } cases[] = {{"8", true},       {"-3", true},        {"4'b1010", true}, {"8'shF0", true}, {"\"abc\"", true},
                 {"5; shell", false}, {"\"a\";tee x\"", false}, {"1 -chparam", false}, {"", false}, {"'h", false}};
    for (const CASE& c : cases) EXPECT_EQ(hdl_is_acceptable_parameter_value(c.value), c.ok) << c.value;
    req.parameters = {{"W", "2; write_verilog /tmp/x"}};
    auto bad = elaborate(req);
    EXPECT_FALSE(bad->ok);
    ASSERT_EQ(bad->r.error_count(), 1u);
    EXPECT_NE(bad->r.messages[0].text.find("is not a Verilog constant"), std::string::npos);
}

// Syntax errors come back with their file and line; a missing file is an error.
TEST(HdlElab, ErrorsCarryTheirLocation) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = work_dir("errors");
    std::string src = write_file(dir / "bad.v", "module bad(input a, output y);\n  assign y = a +;\nendmodule\n");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "bad";
    auto e = elaborate(req);
    EXPECT_FALSE(e->ok);
    ASSERT_GE(e->r.error_count(), 1u);
    EXPECT_EQ(e->r.messages[0].location.line, 2) << e->r.messages_text();
    EXPECT_EQ(fs::path(e->r.messages[0].location.file).filename(), "bad.v");
    req.sources = {(dir / "missing.v").string()};
    auto m = elaborate(req);
    EXPECT_FALSE(m->ok);
    EXPECT_NE(m->r.messages_text().find("does not exist"), std::string::npos);
}

// Where the language declares an undeclared name as a net (alone in a port
// connection, on the left of a continuous assignment) and where using one is
// an error (on the right of an assignment).
TEST(HdlElab, ImplicitNetUses) {
    struct CASE {
        const char* line;
        const char* name;
        bool error;
    } cases[] = {
        {"  assign y = a & undeclared_sig;", "undeclared_sig", true},
        {"  always @* q = n1 | b;", "n1", true},
        {"  wire w = nx;", "nx", true},
        {"  assign made = a;", "made", false},
        {"  sub u(.p(a), .q(made));", "made", false},
        {"  sub u(.p(a), .q( made ));  // made = ...", "made", false},
        {"  sub u(a, made);", "made", false},
        {"  assign y = (made == 1'b1) ? a : b;", "made", true},
        {"  if (made <= 3) y = 1;", "made", false},
        {"  assign y = mad + made_not;", "made", false},
    };
    for (const CASE& c : cases) EXPECT_EQ(hdl_implicit_net_is_error(c.line, c.name), c.error) << c.line;
}

// What yosys passes over or says without a place: two strong drivers of
// one net are a warning naming both; a module that instantiates itself ends
// yosys, which is said; a memory the elaborator cannot build (two write
// clocks, read where neither port writes), an undeclared
// name on the right of an assignment, a parameter the child lacks and a
// port it lacks (by name, or by position past its last) are errors at
// their lines.
TEST(HdlElab, ProblemsYosysPassesOverAreReported) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = work_dir("reported");
    struct CASE {
        const char* top;
        const char* text;
        bool ok;
        HDL_ELAB_MESSAGE::KIND kind;
        const char* says;
        int line;
    } cases[] = {
        {"two", "module one(output y);\n  assign y = 1'b1;\nendmodule\n"
                "module two(input a, output y);\n  one u(.y(y));\n  assign y = a;\nendmodule\n",
         true, HDL_ELAB_MESSAGE::WARNING, "net \"a\" has conflicting drivers \"a\" and", 5},
        {"again", "module again(input a, output y);\n  again u(.a(a), .y(y));\nendmodule\n", false,
         HDL_ELAB_MESSAGE::ERROR, "instantiates itself", 0},
        {"clocks", "module clocks(input c1, input c2, input [1:0] a, input d, output q);\n  reg m [0:3];\n"
                   "  always @(posedge c1) m[a] <= d;\n  always @(posedge c2) m[~a] <= ~d;\n"
                   "  assign q = m[{a[0], a[1]}];\nendmodule\n",
         false, HDL_ELAB_MESSAGE::ERROR, "write ports on different clocks", 2},
        {"undecl", "module sub(input p, output q);\n  assign q = p;\nendmodule\n"
                   "module undecl(input a, output y, output z);\n  sub s(.p(a), .q(made));\n  assign z = made;\n"
                   "  assign y = a & nope;\nendmodule\n",
         false, HDL_ELAB_MESSAGE::ERROR, "\"nope\" is not declared", 7},
        {"defp", "module s(input a, output y);\n  assign y = a;\nendmodule\n"
                 "module defp(input a, output y);\n  s #(.W(3)) u(.a(a), .y(y));\nendmodule\n",
         false, HDL_ELAB_MESSAGE::ERROR, "defparam", 5},
        {"named", "module s(input a, output y);\n  assign y = a;\nendmodule\n"
                  "module named(input a, output y);\n  s u(.a(a), .b(a), .y(y));\nendmodule\n",
         false, HDL_ELAB_MESSAGE::ERROR,
         "Module `s' referenced in module `named' in cell `u' does not have a port named 'b'.", 5},
        {"past", "module s(input a, output y);\n  assign y = a;\nendmodule\n"
                 "module past(input a, output y);\n  s u(a, y, a);\nendmodule\n",
         false, HDL_ELAB_MESSAGE::ERROR,
         "Module `s' referenced in module `past' in cell `u' has only 2 ports, requested port 3.", 5},
    };
    for (const CASE& c : cases) {
        HDL_ELAB_REQUEST req;
        req.sources = {write_file(dir / (std::string(c.top) + ".v"), c.text)};
        req.top = c.top;
        auto e = elaborate(req);
        EXPECT_EQ(e->ok, c.ok) << c.top << "\n" << e->r.messages_text();
        auto said = std::find_if(e->r.messages.begin(), e->r.messages.end(), [&](const HDL_ELAB_MESSAGE& m) {
            return m.kind == c.kind && m.text.find(c.says) != std::string::npos;
        });
        ASSERT_NE(said, e->r.messages.end()) << c.top << "\n" << e->r.messages_text();
        if (c.line) {
            EXPECT_EQ(said->location.line, c.line) << c.top;
        }
    }
}

// A netlist whose bit ids lie far apart or below zero (yosys never writes
// such, a hand-made JSON may) builds the same netlist as one numbered from 2.
TEST(HdlElab, BitIdsFarApartBuildTheSameNetlist) {
    auto json_with = [](const std::string& a, const std::string& b, const std::string& y, const std::string& t) {
        return R"({"modules": {"top": {"ports": {"a": {"direction": "input", "bits": [)" + a +
               R"(]}, "b": {"direction": "input", "bits": [)" + b + R"(]}, "y": {"direction": "output", "bits": [)" +
               y + R"(]}}, "cells": {"$and$1": {"hide_name": 1, "type": "$and", "parameters": {"A_SIGNED": "0",
               "A_WIDTH": "1", "B_SIGNED": "0", "B_WIDTH": "1", "Y_WIDTH": "1"}, "attributes": {},
               "port_directions": {"A": "input", "B": "input", "Y": "output"}, "connections": {"A": [)" + a +
               R"(], "B": [)" + t + R"(], "Y": [)" + y + R"(]}}, "$not$2": {"hide_name": 1, "type": "$not",
               "parameters": {"A_SIGNED": "0", "A_WIDTH": "1", "Y_WIDTH": "1"}, "attributes": {},
               "port_directions": {"A": "input", "Y": "output"}, "connections": {"A": [)" + b + R"(], "Y": [)" + t +
               R"(]}}}, "netnames": {"a": {"hide_name": 0, "bits": [)" + a + R"(]}, "b": {"hide_name": 0, "bits": [)" +
               b + R"(]}, "y": {"hide_name": 0, "bits": [)" + y + R"(]}}}}})";
    };
    auto dump = [](const std::string& json) {
        HDL_ELAB_REQUEST req;
        req.top = "top";
        ELAB e;
        std::string error;
        std::ostringstream out;
        EXPECT_TRUE(hdl_build_sgate_from_json(json, req, e.ns->get_root(), &e.h, &e.r)) << e.r.messages_text();
        EXPECT_TRUE(vdump_write_sgate_verilog(e.h, "top", out, &error)) << error;
        return out.str();
    };
    std::string dense = dump(json_with("2", "3", "4", "5"));
    EXPECT_NE(dense.find("top"), std::string::npos);
    EXPECT_EQ(dump(json_with("2", "1099511627776", "16777216", "-7")), dense);
}

// Every node gets the instance name its '|'-path gives, level by level:
// nodes of one level in a row, a level met again after another, escaped
// bars and backslashes on either side of the last bar, a leading bar, and
// a second node of a name taken (it gets "~1").
TEST(HdlElab, InstanceNamesFollowEachNodesPath) {
    struct CASE {
        const char* name;
        std::vector<std::string> levels;
    };
    const CASE cases[] = {
        {"pin", {"pin"}},
        {"u0|a|x", {"u0", "a", "x"}},
        {"u0|a|y", {"u0", "a", "y"}},
        {"u0|b|x", {"u0", "b", "x"}},
        {"u0|a|z", {"u0", "a", "z"}},
        {"u0|a\\|q", {"u0", "a|q"}},
        {"u0|a\\\\|r", {"u0", "a\\", "r"}},
        {"u0\\|a|s", {"u0|a", "s"}},
        {"u0\\|a|t", {"u0|a", "t"}},
        {"u0|a|b\\|c", {"u0", "a", "b|c"}},
        {"|u0|a|w", {"u0", "a", "w"}},
        {"u0|a|x", {"u0", "a", "x~1"}},
        {"u1|a|x", {"u1", "a", "x"}},
        {"u0|a|x", {"u0", "a", "x~2"}},
        {"p\\|q", {"p|q"}},
    };
    ELAB e;
    e.h.set_netlist(new CDB_SGATE_NETLIST());
    std::vector<CDB_SGATE_NODE*> nodes;
    for (const CASE& c : cases) {
        auto* node = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1);
        node->set_string_name(c.name);
        e.h.get_netlist()->add_node(node);
        nodes.push_back(node);
    }
    EXPECT_EQ(hdl_create_instance_names(&e.h, e.ns->get_root(), {}, nullptr, false), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::vector<std::string> levels;
        for (HDB_INSTANCE_NAME* n = nodes[k]->get_instance_name(); n && n != e.ns->get_root(); n = n->get_parent())
            levels.insert(levels.begin(), std::string(n->name()));
        EXPECT_EQ(levels, cases[k].levels) << cases[k].name;
    }
}

// Instances of one module, and of another module with the same bit
// numbers, each get their own wire names: a node takes the name of the
// wire it drives below its own instance, and so does a net in a message
// (here: a wire with two drivers in each instance).
TEST(HdlElab, EachInstanceNamesItsOwnWires) {
    auto module = [](const std::string& wire) {
        return R"({"ports": {"a": {"direction": "input", "bits": [2]}, "y": {"direction": "output", "bits": [3]}},
            "cells": {"$not$1": {"hide_name": 1, "type": "$not", "parameters": {"A_SIGNED": "0", "A_WIDTH": "1",
            "Y_WIDTH": "1"}, "attributes": {}, "port_directions": {"A": "input", "Y": "output"},
            "connections": {"A": [2], "Y": [10]}}, "$and$2": {"hide_name": 1, "type": "$and", "parameters":
            {"A_SIGNED": "0", "A_WIDTH": "1", "B_SIGNED": "0", "B_WIDTH": "1", "Y_WIDTH": "1"}, "attributes": {},
            "port_directions": {"A": "input", "B": "input", "Y": "output"}, "connections": {"A": [2], "B": [2],
            "Y": [10]}}, "$not$3": {"hide_name": 1, "type": "$not", "parameters": {"A_SIGNED": "0", "A_WIDTH": "1",
            "Y_WIDTH": "1"}, "attributes": {}, "port_directions": {"A": "input", "Y": "output"},
            "connections": {"A": [10], "Y": [3]}}}, "netnames": {"a": {"hide_name": 0, "bits": [2]},
            ")" + wire + R"(": {"hide_name": 0, "bits": [10]}, "y": {"hide_name": 0, "bits": [3]}}})";
    };
    auto instance = [](const std::string& type, int in, int out) {
        return R"({"type": ")" + type + R"(", "port_directions": {"a": "input", "y": "output"}, "connections": {"a": [)" +
               std::to_string(in) + R"(], "y": [)" + std::to_string(out) + "]}}";
    };
    const std::string json =
        R"({"modules": {"sub": )" + module("w") + R"(, "sub_b": )" + module("v") +
        R"(, "top": {"attributes": {"top": "1"}, "ports": {"i": {"direction": "input", "bits": [2, 3, 4]},
        "o": {"direction": "output", "bits": [5, 6, 7]}}, "cells": {"u0": )" + instance("sub", 2, 5) +
        R"(, "u1": )" + instance("sub", 3, 6) + R"(, "u2": )" + instance("sub_b", 4, 7) +
        R"(}, "netnames": {"i": {"hide_name": 0, "bits": [2, 3, 4]}, "o": {"hide_name": 0, "bits": [5, 6, 7]}}}}})";
    HDL_ELAB_REQUEST req;
    req.top = "top";
    ELAB e;
    ASSERT_TRUE(hdl_build_sgate_from_json(json, req, e.ns->get_root(), &e.h, &e.r)) << e.r.messages_text();
    for (const char* wire : {"u0|w", "u1|w", "u2|v"}) {
        EXPECT_NE(node_named(e.h, wire), nullptr) << wire;
        EXPECT_NE(e.r.messages_text().find("net \"" + std::string(wire) + "\" has conflicting drivers"),
                  std::string::npos)
            << e.r.messages_text();
    }
    for (const char* y : {"u0|y", "u1|y", "u2|y"}) EXPECT_NE(node_named(e.h, y), nullptr) << y;
    EXPECT_EQ(node_named(e.h, "u2|w"), nullptr);
    EXPECT_EQ(node_named(e.h, "u0|v"), nullptr);
}

// A module instantiated many times, with the same and with other parameter
// values, directly and inside another module instantiated twice: every
// instance gets the module's own nodes, in the module's order, named below
// the instance; its cells keep their source places and their signedness
// (one parameter set compares signed, the others unsigned), and the whole
// behaves as the source does.
TEST(HdlElab, InstancesOfOneModuleGetTheModulesNodesEach) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = work_dir("stamped");
    const std::string text = R"(
module leaf #(parameter W = 2, parameter SIGNED = 0) (input [W-1:0] a, input [W-1:0] b, output [W-1:0] y,
                                                     output lt);
  wire [W-1:0] t = a & ~b;
  assign y = t ^ {W{a[0] ~^ b[W-1]}};
  generate if (SIGNED) begin : s
    assign lt = $signed(a) < $signed(b);
  end else begin : u
    assign lt = a < b;
  end endgenerate
endmodule
module pair (input [1:0] a, input [1:0] b, output [1:0] y0, output [1:0] y1, output l0, output l1);
  leaf l0i (.a(a), .b(b), .y(y0), .lt(l0));
  leaf l1i (.a(b), .b(a), .y(y1), .lt(l1));
endmodule
module top (input [1:0] a, input [1:0] b, input [2:0] c, output [1:0] y0, output [1:0] y1, output [2:0] y2,
            output [1:0] y3, output [3:0] l, output [7:0] py, output [3:0] pl);
  leaf u0 (.a(a), .b(b), .y(y0), .lt(l[0]));
  leaf #(.W(2)) u1 (.a(b), .b(a), .y(y1), .lt(l[1]));
  leaf #(.W(3), .SIGNED(1)) u2 (.a(c), .b({b, a[0]}), .y(y2), .lt(l[2]));
  leaf #(.W(2), .SIGNED(1)) u3 (.a(a), .b(b), .y(y3), .lt(l[3]));
  pair p0 (.a(a), .b(b), .y0(py[1:0]), .y1(py[3:2]), .l0(pl[0]), .l1(pl[1]));
  pair p1 (.a(b), .b(a), .y0(py[5:4]), .y1(py[7:6]), .l0(pl[2]), .l1(pl[3]));
endmodule
)";
    std::string src = write_file(dir / "stamped.v", text);
    const int t_line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + text.find("wire [W-1:0] t"), '\n'));
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "top";
    req.keep_locations = true;
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();

    // The nodes below an instance, in netlist order: name below it, kind,
    // and for an operator whether it is signed.
    auto nodes_below = [&](const std::string& path) {
        std::vector<std::string> out;
        for (CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes()) {
            const std::string name = n->get_string_name();
            if (!name.starts_with(path + "|")) continue;
            std::string row = name.substr(path.size() + 1) + " " + std::to_string(n->get_sgate_type());
            if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM)
                row += static_cast<CDB_SGATE_OPERATOR*>(n)->is_signed() ? " signed" : " unsigned";
            out.push_back(row);
        }
        return out;
    };
    struct INSTANCE {
        const char* path;
        int width;
        bool is_signed;
    };
    const INSTANCE instances[] = {{"u0", 2, false},      {"u1", 2, false},      {"u2", 3, true},
                                  {"u3", 2, true},       {"p0|l0i", 2, false},  {"p0|l1i", 2, false},
                                  {"p1|l0i", 2, false},  {"p1|l1i", 2, false}};
    const auto model = nodes_below("u0");
    ASSERT_FALSE(model.empty());
    for (const INSTANCE& i : instances) {
        const std::string p = i.path;
        for (int k = 0; k < i.width; ++k) {
            const std::string t = p + "|t[" + std::to_string(k) + "]";
            ASSERT_NE(node_named(e->h, t), nullptr) << t;
            // The place of the cell that drives the wire, in every instance.
            auto loc = e->r.locations.find(t);
            ASSERT_NE(loc, e->r.locations.end()) << t;
            EXPECT_EQ(loc->second.line, t_line) << t;
            EXPECT_EQ(fs::path(loc->second.file).filename(), "stamped.v") << t;
        }
        EXPECT_EQ(node_named(e->h, p + "|t[" + std::to_string(i.width) + "]"), nullptr) << p;
        // Instances of the module with u0's parameters have u0's nodes.
        if (i.width == 2 && !i.is_signed) EXPECT_EQ(nodes_below(p), model) << p;
        else EXPECT_NE(nodes_below(p), model) << p;
    }

    std::string gate = (dir / "netlist.v").string(), error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e->h, "top", gate, &error)) << error;
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(equivalent(src, gate, "top"), "");
}

// The names of an elaborated netlist take the same places whether the
// builder hands them over or the result's locations carry them, which are
// then left empty; with and without places on bus members and derived names.
TEST(HdlElab, NamesTakeTheirPlacesWithoutTheResultsLocations) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = work_dir("places");
    const std::string src = write_file(dir / "places.v", R"(
module sub (input clk, input [3:0] d, output reg [3:0] q);
  always @(posedge clk) q <= d;
endmodule
module top (input clk, input [3:0] a, input [3:0] b, output [3:0] y, output [3:0] q, output [3:0] r, output z);
  wire [3:0] t = a & b;
  reg [3:0] cnt;
  always @(posedge clk) cnt <= cnt + a;
  assign y = t ^ cnt;
  sub u0 (.clk(clk), .d(t), .q(q));
  sub u1 (.clk(clk), .d(y), .q(r));
  assign z = ^{q, r};
endmodule
)");
    // Every name of the namespace by path, with its place ("" for none).
    auto places = [](const HDB_NAMESPACE& ns) {
        std::map<std::string, std::string> out;
        for (const HDB_INSTANCE_NAME* n : ns.get_root()->descendants())
            out[n->get_short_hpath()] =
                n->has_location() ? n->get_location_file() + ":" + std::to_string(n->get_location_line()) : "";
        return out;
    };
    for (bool derived : {false, true}) {
        HDL_ELAB_REQUEST req;
        req.sources = {src};
        req.top = "top";
        req.locations_on_derived_names = derived;
        req.keep_locations = true;
        auto kept = elaborate(req);
        ASSERT_TRUE(kept->ok) << kept->r.messages_text();
        req.keep_locations = false;
        auto handed = elaborate(req);
        ASSERT_TRUE(handed->ok) << handed->r.messages_text();
        EXPECT_FALSE(kept->r.locations.empty());
        EXPECT_TRUE(handed->r.locations.empty());
        const auto want = places(*kept->ns);
        size_t located = 0;
        for (const auto& [path, place] : want) located += !place.empty();
        EXPECT_GT(located, 10u) << derived;
        EXPECT_EQ(places(*handed->ns), want) << derived;
    }
}

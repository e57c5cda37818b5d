// Buses not written [N:0] ([8:1], [0:3]): pins, nets, groups and component
// ports carry the declared bit indices, names get their source locations,
// and the dumped netlist still behaves like the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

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

fs::path work_dir(const std::string& name) { return scratch_dir("torvane_hdl_bus_", name); }

std::string source_of(const CDB_SGATE_HIERARCHY& h, const std::string& pin) {
    CDB_SGATE_NODE* n = node_named(h, pin);
    if (!n || !n->get_iterm(0) || !n->get_iterm(0)->get_source_node()) return "-";
    return n->get_iterm(0)->get_source_node()->get_string_name();
}

const char* kDesign = R"(module child (input [0:3] a, output [8:1] y, output [2:1] spare);
  assign y = {a, ~a};
endmodule
module top (input clk, input [3:0] a, input [0:3] b, output [8:1] v, output [0:3] u, output [8:1] cy);
  reg [4:1] r;
  always @(posedge clk) r <= a ^ b;
  assign v[2] = a[0];
  assign v[8:5] = r;
  assign u[1] = a[1];
  assign u[3] = b[0];
  child u_c (.a(b), .y(cy));
endmodule
)";

}  // namespace

TEST(HdlElabBusIndex, DeclaredIndicesOnPinsGroupsAndComponentPorts) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = work_dir("names");
    std::string src = write_file(dir / "top.v", kDesign);
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "top";
    req.partition_instances = {"u_c"};
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();

    std::map<std::string, std::pair<int, int>> groups;
    for (const HDL_ELAB_GROUP& g : e->r.groups) groups[g.name] = {g.left, g.right};
    EXPECT_EQ(groups["v"], std::make_pair(8, 1));
    EXPECT_EQ(groups["u"], std::make_pair(0, 3));
    EXPECT_EQ(groups["b"], std::make_pair(0, 3));
    EXPECT_EQ(groups["r"], std::make_pair(4, 1));

    // b[0] is b's most significant bit; v[2] and u[1] are the bits the source names.
    EXPECT_EQ(source_of(e->h, "v[2]"), "a[0]");
    EXPECT_EQ(source_of(e->h, "u[1]"), "a[1]");
    EXPECT_EQ(source_of(e->h, "u[3]"), "b[0]");
    EXPECT_EQ(source_of(e->h, "v[8]"), "r[4]");
    EXPECT_EQ(source_of(e->h, "v[5]"), "r[1]");
    std::map<std::string, std::vector<int>> undriven;
    for (CDB_SGATE_IO* pin : e->h.get_netlist()->outputs()) {
        HDB_INSTANCE_NAME* n = pin->get_instance_name();
        ASSERT_NE(n, nullptr);
        if (n->is_group_member() && !pin->get_iterm(0)->is_connected())
            undriven[n->get_group()->get_instance_name()].push_back(n->get_dimension());
    }
    for (auto& [g, v] : undriven) std::sort(v.begin(), v.end());
    EXPECT_EQ(undriven["v"], (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(undriven["u"], (std::vector<int>{0, 2}));

    // The component has an entry for every port bit of the child, also the
    // open ones, under the child's own indices.
    auto* uc = dynamic_cast<CDB_SGATE_COMPONENT*>(node_named(e->h, "u_c"));
    ASSERT_NE(uc, nullptr);
    std::map<std::string, bool> entries;  // name -> has fan-out (outputs)
    for (const CDB_SGATE_COMP_PORT_ENTRY& p : uc->port_entries())
        entries[p.get_name()] = p.get_oterm() && p.get_oterm()->has_fanout();
    for (const char* name : {"a[0]", "a[3]", "y[8]", "y[1]", "spare[2]", "spare[1]"})
        EXPECT_TRUE(entries.count(name)) << name;
    EXPECT_EQ(entries.size(), 14u);
    EXPECT_TRUE(entries["y[8]"]);
    EXPECT_FALSE(entries["spare[1]"]);
    CDB_SGATE_ITERM* it = nullptr;
    CDB_SGATE_OTERM* ot = nullptr;
    // The child's a[0] (its MSB) is top's b[0].
    ASSERT_TRUE(uc->retrieve_known_port("a[0]", CDB_SGATE_COMPONENT::PORT_INPUT, &it, &ot));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->get_source_node()->get_string_name(), "b[0]");

    // Locations: groups, scalar pins and the component get theirs; bus
    // members only when derived names may carry them.
    HDB_INSTANCE_NAME* root = e->ns->get_root();
    HDB_INSTANCE_NAME* v = root->find_in_children("v", HDB_SCOPE_LOCAL);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get_location_line(), 4);
    EXPECT_EQ(fs::path(v->get_location_file()).filename(), "top.v");
    EXPECT_EQ(node_named(e->h, "clk")->get_instance_name()->get_location_line(), 4);
    EXPECT_EQ(uc->get_instance_name()->get_location_line(), 11);
    EXPECT_FALSE(node_named(e->h, "v[2]")->get_instance_name()->has_location());

    req.locations_on_derived_names = true;
    auto d = elaborate(req);
    ASSERT_TRUE(d->ok) << d->r.messages_text();
    EXPECT_EQ(node_named(d->h, "v[2]")->get_instance_name()->get_location_line(), 4);
}

// Flattened through a child with upward and offset ports, the dump still
// matches the source.
TEST(HdlElabBusIndex, OffsetBusesStayEquivalent) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TORVANE_REQUIRE_EQUIV_CHECK();
    fs::path dir = work_dir("equiv");
    std::string src = write_file(dir / "top.v", R"(module child (input [0:3] a, input [4:1] c, output [8:1] y);
  assign y = {a & c, a ^ {c[1], c[2], c[3], c[4]}};
endmodule
module top (input [3:0] a, input [0:3] b, input [5:2] c, output [8:1] v, output [0:3] u, output [1:8] w);
  assign v = {a, b} + {c, c};
  assign u = {b[3], b[0], a[2:1]};
  child u_c (.a(b), .c(c), .y(w));
endmodule
)");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "top";
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    std::string gate = (dir / "netlist.v").string(), error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e->h, "top", gate, &error)) << error;
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", gate, "--top", "top"}, 600), "");
}

// The converter on real designs: picorv32 and the EPFL corpus loaded into
// the design model, converted to a gate netlist and synthesized by the
// flow's passes. The atom netlist is equivalent to the source; its LUT and
// register counts are within 2 % of the gate road's on the original source
// (the loader builds the gate netlist's multiplexers and gates) or, where
// they are not, on the same design model written out as Verilog, so the
// conversion loses nothing. Converted back into the design model (a new
// module, and the source module itself) the design keeps its connectivity.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "atom/atom.h"
#include "engines/engines.h"
#include "equiv_check.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl_elab_fixture.h"
#include "m2g_fixture.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

struct MAPPED {
    std::unique_ptr<CDB_ATOM_NETLIST> atoms;
    ENGINES_MAP_RESULT result;
};

// The flow's passes from a gate netlist to atoms.
MAPPED synthesize(const CDB_SGATE_HIERARCHY& h) {
    MAPPED out;
    CDB_SGATE_NETLIST& nl = *h.get_netlist();
    std::string error;
    engines_clean_up(nl);
    EXPECT_TRUE(engines_expand_memories(nl, &error)) << error;
    EXPECT_TRUE(engines_expand_operators(nl, &error)) << error;
    engines_clean_up(nl);
    out.atoms = engines_map_to_atoms(h, ENGINES_MAP_OPTIONS{}, &out.result);
    EXPECT_NE(out.atoms, nullptr) << out.result.error;
    return out;
}

bool within_two_percent(size_t a, size_t b) {
    return std::abs(static_cast<double>(a) - static_cast<double>(b)) <= 0.02 * std::max<double>(1, b);
}

class M2GCorpus : public testing::TestWithParam<const char*> {};

TEST_P(M2GCorpus, ConvertsSynthesizesAndRoundTrips) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    const std::string name = GetParam();
    const bool cpu = name == "picorv32";
    const std::string src = cpu ? std::string(TORVANE_CORPUS "/picorv32/picorv32.v") : TORVANE_CORPUS "/epfl/" + name + ".v";
    const std::string top = cpu ? "picorv32" : "top";
    fs::path dir = hdl_elab_fixture::scratch_dir("m2g_corpus", name);

    std::string error;
    std::unique_ptr<DDM_DB> db = m2g_fixture::load(src, top, &error);
    ASSERT_NE(db, nullptr) << error;
    DDM_MODULE* module = db->get_top_module();

    // The design-model road: conversion, then the flow's synthesis.
    auto ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());
    std::unique_ptr<CDB_SGATE_HIERARCHY> h = m2g_build_partition_netlist(module, ns.get(), &error);
    ASSERT_NE(h, nullptr) << error;
    MAPPED dni = synthesize(*h);
    ASSERT_NE(dni.atoms, nullptr);
    std::string gate = (dir / (top + "_dni_atoms.v")).string();
    ASSERT_TRUE(engines_write_atom_verilog_file(*dni.atoms, top, gate, &error)) << error;

    // The gate road on the same design model, and on the original source.
    auto road_on = [&](const std::string& path) {
        HDL_ELAB_REQUEST req;
        req.sources = {path};
        req.top = top;
        auto elab = hdl_elab_fixture::elaborate(req);
        EXPECT_TRUE(elab->ok) << elab->r.messages_text();
        return elab->ok ? synthesize(elab->h) : MAPPED{};
    };
    const std::string model_v = (dir / (top + "_model.v")).string();
    ASSERT_TRUE(ddm_write_verilog_file(*db, model_v, &error)) << error;
    MAPPED same = road_on(model_v);
    MAPPED road = road_on(src);
    ASSERT_NE(same.atoms, nullptr);
    ASSERT_NE(road.atoms, nullptr);
    std::cout << "m2g figures: " << name << " luts " << dni.result.luts << " registers " << dni.result.registers
              << "; gate road on the model " << same.result.luts << " / " << same.result.registers
              << ", on the source " << road.result.luts << " / " << road.result.registers << "\n";
    const bool as_source = within_two_percent(dni.result.luts, road.result.luts) &&
                           within_two_percent(dni.result.registers, road.result.registers);
    if (!as_source) {
        EXPECT_TRUE(within_two_percent(dni.result.luts, same.result.luts))
            << dni.result.luts << " vs " << same.result.luts << " on the model, " << road.result.luts << " on the source";
        EXPECT_TRUE(within_two_percent(dni.result.registers, same.result.registers))
            << dni.result.registers << " vs " << same.result.registers << " on the model, " << road.result.registers
            << " on the source";
    }
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", gate, "--top", top, "--method", cpu ? "sim" : "auto"},
                                        1200),
              "");

    // Round trip through a fresh conversion (the one above was synthesized).
    const std::string before = m2g_fixture::canonical_dump(module);
    auto c = m2g_fixture::convert(module);
    ASSERT_NE(c->h, nullptr);
    DDM_MODULE* fresh = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(db.get()));
    EXPECT_EQ(m2g_fixture::canonical_dump(fresh), before) << "new module";
    m2g_write_ddm_netlist(c->h.get(), module, DMS_DESIGN_HANDLE(db.get()));
    EXPECT_EQ(m2g_fixture::canonical_dump(module), before) << "target module";
}

// A design of several modules converts into one netlist: every instance of
// the design's own modules is replaced by its module's conversion, its nodes
// named below the instance, and the atoms behave as the source (proved for
// the combinational design: two instances of one module, a constant input,
// a port fed straight through, an inverted connection, two levels; co-
// simulated for the registered three-level one).
TEST(M2GHierarchy, ChildModulesAreJoinedIntoThePartitionNetlist) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    fs::path dir = hdl_elab_fixture::scratch_dir("m2g_corpus", "hierarchy");
    const std::string comb = (dir / "comb.v").string();
    {
        std::ofstream out(comb);
        out << "module top(input [3:0] a, input [3:0] b, input c, output [3:0] y, output [1:0] z, output w);\n"
               "  wire [3:0] s;\n"
               "  add4 u0(.x(a), .y(b), .o(s));\n"
               "  add4 u1(.x(s), .y(4'd3), .o(y));\n"
               "  pass p(.i(c), .o(z[0]));\n"
               "  pass q(.i(~c), .o(z[1]));\n"
               "  nest n(.a(a[0]), .b(b[0]), .o(w));\n"
               "endmodule\n"
               "module add4(input [3:0] x, input [3:0] y, output [3:0] o); assign o = x + y; endmodule\n"
               "module pass(input i, output o); assign o = i; endmodule\n"
               "module inv(input i, output o); assign o = ~i; endmodule\n"
               "module nest(input a, input b, output o); wire t; inv r(.i(a & b), .o(t)); assign o = t ^ a; endmodule\n";
    }
    struct CASE {
        std::string src;
        const char* method;
        const char* inner_name;  // a node named below two levels of instances
    };
    for (const CASE& c : {CASE{comb, "auto", "n|r|"}, CASE{TORVANE_TEST_DATA "/partition/three.v", "sim",
                                                          "u_mid|u_leaf|"}}) {
        SCOPED_TRACE(c.src);
        std::string error;
        std::unique_ptr<DDM_DB> db = m2g_fixture::load(c.src, "top", &error);
        ASSERT_NE(db, nullptr) << error;
        auto ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());
        std::unique_ptr<CDB_SGATE_HIERARCHY> h = m2g_build_partition_netlist(db->get_top_module(), ns.get(), &error);
        ASSERT_NE(h, nullptr) << error;
        bool inner = false;
        for (CDB_SGATE_NODE* node : h->get_netlist()->live_nodes()) {
            EXPECT_NE(node->get_sgate_type(), CDB_SGATE_COMPONENT_ENUM) << node->get_string_name();
            EXPECT_EQ(node->get_hierarchy(), h.get());
            if (node->get_instance_name() &&
                node->get_instance_name()->get_hierarchy_path(nullptr, false).find(c.inner_name) == 0)
                inner = true;
        }
        EXPECT_TRUE(inner) << "no node named below " << c.inner_name;
        MAPPED dni = synthesize(*h);
        ASSERT_NE(dni.atoms, nullptr);
        const std::string gate = (dir / (fs::path(c.src).stem().string() + "_atoms.v")).string();
        ASSERT_TRUE(engines_write_atom_verilog_file(*dni.atoms, "top", gate, &error)) << error;
        EXPECT_EQ(torvane_test::equiv_check({"--gold", c.src, "--gate", gate, "--top", "top", "--method", c.method}, 600),
                  "");
    }
}

INSTANTIATE_TEST_SUITE_P(All, M2GCorpus,
                         testing::Values("adder", "arbiter", "cavlc", "ctrl", "int2float", "max", "router",
                                         "picorv32"));

}  // namespace

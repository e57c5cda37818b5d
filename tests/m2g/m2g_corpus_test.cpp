// The converter on real designs: picorv32 and the EPFL corpus loaded into
// the design model, converted to a gate netlist and synthesized by the
// flow's passes. The atom netlist is equivalent to the source; its LUT and
// register counts are within 2 % of the gate road's on the same design
// model (written out as Verilog), so the conversion loses nothing; the
// counts of the gate road on the original source are printed beside them
// (the design-model loader has its own yosys script). Converted back into
// the design model (a new module, and the source module itself) the design
// keeps its connectivity.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
    EXPECT_TRUE(within_two_percent(dni.result.luts, same.result.luts)) << dni.result.luts << " vs " << same.result.luts;
    EXPECT_TRUE(within_two_percent(dni.result.registers, same.result.registers))
        << dni.result.registers << " vs " << same.result.registers;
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

INSTANTIATE_TEST_SUITE_P(All, M2GCorpus,
                         testing::Values("adder", "arbiter", "cavlc", "ctrl", "int2float", "max", "router",
                                         "picorv32"));

}  // namespace

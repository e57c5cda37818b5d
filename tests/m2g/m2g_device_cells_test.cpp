// Device primitives through the converter: the design-model fixture of
// every primitive kind, mapped on the model (logic and register cells, I/O
// cells, a latch with emulation), converted to the gate netlist and
// synthesized to atoms, co-simulates equal to its behavioural model; a
// dynamic atom gets terminals for the members of an unordered input bus
// as its port definitions say.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "atom/atom.h"
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "dev/dev.h"
#include "engines/engines.h"
#include "equiv_check.h"
#include "gen/gen.h"
#include "gtn/gtn_asgn.h"
#include "hdl/ddm_yosys_json.h"
#include "internal_error_of.h"
#include "m2g_fixture.h"
#include "map/vesk_ddm_wysiwyg.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "tarn/tarn.h"
#include "test_design_units.h"
#include "test_requirements.h"
#include "vesk_rtl_stage_fixture.h"
#include "wys/wys.h"

namespace {

// Exercises the converter on device cells along two paths. The fixture sets up the process-wide
// state for mapping (exe interface, project, current RTL stage, device family) and clears it
// afterwards; its test maps a loaded design in place, converts the mapped top module and takes the
// gate netlist on to atoms. The dynamic atom test does without the fixture: it registers a
// primitive and its port definitions globally, builds a small design by hand and inspects the
// terminals of the converted node. Both need their cells prepared before the conversion starts.
class M2GDeviceCells : public ::testing::Test {
protected:
    void SetUp() override {
        // The interface is a raw pointer to a fixture member, so TearDown sets it back to null
        // before that member is destroyed.
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        RDB_REPORT::reset();
        VESK_LMF_MAPPER::reset_cache();
        project.open();
        // Needs the opened project, since the path is taken from its directory.
        gen_set_project_dir_path(project.dir() + "/");
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, true);
        ASSERT_NE(stage, nullptr);
        stage->get_impl()->set_family(DEV_FAMILY_FENWYR);
        msg_get_default_report()->clear();
    }
    void TearDown() override {
        // Released by hand because members are destroyed only after TearDown, by which time the
        // stage and the global managers below have already been reset.
        db.reset();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        VESK_LMF_MAPPER::reset_cache();
        GTN_ASGN_MANAGER::get().reset();
        msg_close_message_db();
        gen_reset_paths();
        cfg_reset();
        RDB_REPORT::reset();
        TARN_ROOT::get().reset();
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    // Not deleted through this pointer: TearDown deletes whatever vesk_current_rtl_stage()
    // returns.
    VESK_RTL_STAGE* stage = nullptr;
    TEST_VERILOG_UNIT entity;
    std::unique_ptr<DDM_DB> db;
};

// Ends in a slash because file names are appended to it directly.
const std::string kData = std::string(TORVANE_TEST_DATA) + "/primitives_ddm/";

TEST_F(M2GDeviceCells, MappedPrimitivesConvertSynthesizeAndCoSimulate) {
    TORVANE_REQUIRE_EQUIV_CHECK();
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "ddm_primitives";
    db = ddm_load_verilog({kData + "ddm_primitives.v"}, options, &error);
    ASSERT_NE(db, nullptr) << error;
    DDM_MODULE* top = db->get_top_module();
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    VESK_PRIMITIVE_MAPPER_CONTEXT context;
    context.family = DEV_FAMILY_FENWYR;
    context.mark_new_nodes = true;
    flow->initialize(context);
    // Works on the loaded module itself, so the same top pointer, still owned by db, is what gets
    // converted next.
    ASSERT_TRUE(vesk_process_ddm_wysiwygs_and_primitives(*stage->get_impl(), top, flow.get(), &entity));

    auto ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());
    std::unique_ptr<CDB_SGATE_HIERARCHY> h = m2g_build_partition_netlist(top, ns.get(), &error);
    ASSERT_NE(h, nullptr) << error;
    // The device cells are device nodes with their modes.
    int cells = 0;
    // The is_wysiwyg() check must come before the static_cast, as the netlist also holds other
    // kinds of node. A node without an instance name gets an empty string and so skips the mode
    // checks.
    for (CDB_SGATE_NODE* n : h->get_netlist()->live_nodes()) {
        if (!n->is_wysiwyg()) continue;
        ++cells;
        auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(n);
        const std::string name = n->get_instance_name() ? n->get_instance_name()->get_short_hpath() : "";
        if (name.find("p_oe") != std::string::npos) {
            EXPECT_TRUE(cell->mode_is_set(135)) << name;
            EXPECT_TRUE(cell->mode_is_set(137)) << name;
        }
    }
    // Keeps the loop from passing on a netlist with no device cells: at least four must have
    // survived the conversion.
    EXPECT_GT(cells, 3);

    CDB_SGATE_NETLIST& nl = *h->get_netlist();
    engines_clean_up(nl);
    ASSERT_TRUE(engines_expand_memories(nl, &error)) << error;
    ASSERT_TRUE(engines_expand_operators(nl, &error)) << error;
    // The second clean-up runs on what the two expansions leave behind, just before mapping.
    engines_clean_up(nl);
    ENGINES_MAP_RESULT result;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms = engines_map_to_atoms(*h, ENGINES_MAP_OPTIONS{}, &result);
    ASSERT_NE(atoms, nullptr) << result.error;
    const std::string gate = project.dir() + "/ddm_primitives_atoms.v";
    ASSERT_TRUE(engines_write_atom_verilog_file(*atoms, "ddm_primitives", gate, &error)) << error;
    // The reference is the separate behavioural model, not the Verilog that was loaded; both sides
    // use the module name ddm_primitives. An empty string means the two agree.
    EXPECT_EQ(torvane_test::equiv_check({"--gold", kData + "ddm_primitives_model.v", "--gate", gate, "--top",
                                         "ddm_primitives", "--method", "sim"}),
              "");
}

// An unordered input bus [7:0] of a dynamic atom: the unconnected members
// at its right end get no terminal, one between connected members does;
// an ordered input and the output get theirs; a port the definitions do
// not know is an internal error.
TEST(M2GDynamicAtom, UnorderedBusMembersAndUnknownPorts) {
    // Makes an internal error throw, so the unknown-port pass below can catch it and compare its
    // text.
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    WYS_PRIMITIVE prim;
    prim.name = "m2g_dyn";
    prim.wysiwyg_type = 4000;
    prim.pure_dynamic = true;
    WYS_INFO::register_primitive(prim);
    CDB_ATOM_DEFINITION_PORTS defs;
    defs.inputs.push_back({"datain", "DATAIN", 40, 8, 0, false, true});
    defs.inputs.push_back({"clk", "CLK", 7, 1, 0, true, false});
    defs.outputs.push_back({"dataout", "DATAOUT", 3, 1, 0, false, false});
    CDB_ATOM_DEFINITIONS::define_atom_ports("M2G_DYN", defs);

    // The first pass has only defined ports and checks terminals; the second renames the output to
    // one the definitions lack and expects the conversion to fail. Each pass builds its own
    // databases, while the registrations above serve both.
    for (bool unknown_port : {false, true}) {
        DDM_DB atoms("atoms", DDM_DB::LIBRARY);
        DDM_MODULE* cell = DDM_MODULE::allocate(&atoms, "m2g_dyn", 0, DDM_MODULE::ATOM);
        // The module is tagged as a WYSIWYG cell, yet the converted node is expected to be a
        // dynamic atom.
        cell->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(cell, "datain", 7, 0);
        // Each port takes the current port count as its index, so datain[0] to datain[7] get 0 to
        // 7, clk gets 8 and the output 9. The lookups by index 8 and 9 further down rely on this
        // order.
        for (int i = 0; i < 8; ++i)
            bus->set_port(i, DDM_PORT::allocate(cell, "datain[" + std::to_string(i) + "]", cell->get_num_ports(),
                                                nullptr, DDM_PORT::INPUT));
        DDM_PORT::allocate(cell, "clk", cell->get_num_ports(), nullptr, DDM_PORT::INPUT);
        DDM_PORT::allocate(cell, unknown_port ? "strange" : "dataout", cell->get_num_ports(), nullptr,
                           DDM_PORT::OUTPUT);

        DDM_DB db("design");
        DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
        db.set_top_module(top);
        DDM_INSTANCE* u = DDM_INSTANCE::allocate(top, cell, "u");
        DDM_NET* a = DDM_NET::allocate(top, "a");
        DDM_PORT::allocate(top, "a", 0, a, DDM_PORT::INPUT);
        // Leaves members 0, 1 and 4 unconnected: 0 and 1 form the right end of [7:0], while 4 is a
        // gap between connected members 3 and 5.
        for (int i : {2, 3, 5, 6, 7}) u->get_inst_port_for_port((*bus)[i])->connect(a);
        DDM_NET* y = DDM_NET::allocate(top, "y");
        DDM_PORT::allocate(top, "y", 1, y, DDM_PORT::OUTPUT);
        u->get_inst_port_by_index(9)->connect(y);

        if (unknown_port) {
            // A result of 0 means the message starts with this text, not merely contains it.
            EXPECT_EQ(internal_error_of([&] { m2g_fixture::convert(top); }).find("aiport || aoport"), 0u);
            continue;
        }
        auto c = m2g_fixture::convert(top);
        ASSERT_NE(c->h, nullptr);
        CDB_SGATE_NODE* node = c->objects.find_node(u);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->get_sgate_type(), CDB_SGATE_DYNAMIC_ATOM_ENUM);
        std::string with_terms;
        // Collects the indices that have a terminal: 2, 3, 5, 6 and 7 through their net and 4 as
        // the gap, giving "234567", with 0 and 1 absent.
        for (int i = 0; i < 8; ++i)
            if (c->objects.find_iterm(u->get_inst_port_for_port((*bus)[i]))) with_terms += std::to_string(i);
        EXPECT_EQ(with_terms, "234567");
        // The clock is ordered and on no net: no terminal; the output has one, driving the pin.
        EXPECT_EQ(c->objects.find_iterm(u->get_inst_port_by_index(8)), nullptr);
        CDB_SGATE_OTERM* out = c->objects.find_oterm(u->get_inst_port_by_index(9));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->has_fanout());
        // 40 is the type given to datain in the definitions and 2 its lowest connected member, so
        // that terminal must also be reachable by type and index.
        EXPECT_EQ(node->get_iterm_by_type(40, 2) == nullptr, false);
    }
    // Both registries are global, so the test's entries are removed for whatever runs next in this
    // process.
    WYS_INFO::reset();
    CDB_ATOM_DEFINITIONS::reset_atom_ports();
}

}  // namespace

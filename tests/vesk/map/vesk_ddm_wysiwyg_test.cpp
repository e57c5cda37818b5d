// WYSIWYG cells and HDL primitives on the design model: designs loaded
// through yosys into the model, their primitive instances mapped, and the
// mapped model written as Verilog, or converted to the gate netlist and
// synthesized, co-simulated with a behavioural model; the I/O cells, I/O
// settings and reports of the mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "atom/atom.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "dev/dev.h"
#include "engines/engines.h"
#include "equiv_check.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "map/vesk_ddm_wysiwyg.h"
#include "map/vesk_ddm_wysiwyg_naming.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "synth_m2g.h"
#include "tarn/tarn.h"
#include "test_design_units.h"
#include "test_requirements.h"
#include "vesk_rtl_stage_fixture.h"

namespace {

class DdmWysiwygTest : public ::testing::Test {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        RDB_REPORT::reset();
        VESK_LMF_MAPPER::reset_cache();
        project.open();
        gen_set_project_dir_path(project.dir() + "/");
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, true);
        ASSERT_NE(stage, nullptr);
        stage->get_impl()->set_family(DEV_FAMILY_FENWYR);
        msg_get_default_report()->clear();
    }
    void TearDown() override {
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

    // Loads the sources into the model; the top module.
    DDM_MODULE* load(const std::vector<std::string>& sources, const std::string& top) {
        std::string error;
        DDM_YOSYS_OPTIONS options;
        options.top = top;
        db = ddm_load_verilog(sources, options, &error);
        EXPECT_TRUE(db) << error;
        return db ? db->get_top_module() : nullptr;
    }
    DDM_MODULE* load_text(const std::string& text, const std::string& top) {
        std::string path = project.dir() + "/" + top + ".v";
        std::ofstream(path) << text;
        return load({path}, top);
    }

    // Maps the module's primitives as the model's elaboration does.
    bool map(DDM_MODULE* module) {
        std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
        VESK_PRIMITIVE_MAPPER_CONTEXT context;
        context.family = DEV_FAMILY_FENWYR;
        context.mark_new_nodes = true;
        flow->initialize(context);
        EXPECT_EQ(flow->get_error_count(), 0u);
        return vesk_process_ddm_wysiwygs_and_primitives(*stage->get_impl(), module, flow.get(), &entity);
    }

    static std::vector<std::string> messages(const std::string& id_name) {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->find(id_name)) out.push_back(r.text);
        return out;
    }
    static std::string cell_of(const DDM_MODULE* m, const std::string& inst) {
        const DDM_INSTANCE* i = m->find_instance(inst);
        return i ? i->get_module()->get_name() : "(none)";
    }
    static std::string text_property(const DDM_OBJECT* o, const std::string& name) {
        std::optional<DDM_PROP_VALUE> v = o->find_property(name);
        return v ? std::get<std::string>(*v) : "";
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
    TEST_VERILOG_UNIT entity;
    std::unique_ptr<DDM_DB> db;
};

const std::string kData = std::string(TORVANE_TEST_DATA) + "/primitives_ddm/";

// Every kind of primitive the fixture holds maps, nothing of the user's
// primitives is left, and the mapped model behaves as the behavioural one.
TEST_F(DdmWysiwygTest, MappedPrimitivesCoSimulateEqualToTheirModel) {
    TORVANE_REQUIRE_EQUIV_CHECK();
    DDM_MODULE* top = load({kData + "ddm_primitives.v"}, "ddm_primitives");
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(map(top));
    for (const std::string& m : messages("EVESK_NON_EXISTENT_PRIMITIVE_PORT")) ADD_FAILURE() << m;
    for (DDM_INSTANCE* inst : top->iter_instances())
        EXPECT_FALSE(gtn_get_is_blackbox(inst->get_module())) << inst->get_name() << " is left unmapped";

    // The device cells, their parameters and marks.
    EXPECT_EQ(cell_of(top, "cell_xor"), "lgcell");
    EXPECT_EQ(top->find_instance("cell_xor")->get_param_handle("lut_mask").get_as_string().value_or(""),
              std::string(48, '0') + "0110011001100110");
    EXPECT_EQ(cell_of(top, "r_w"), "fenwyr_ff");
    EXPECT_EQ(cell_of(top, "p_in"), "fenwyr_io_ibuf");
    EXPECT_EQ(cell_of(top, "p_oe"), "fenwyr_io_obuf");
    EXPECT_EQ(text_property(top->find_instance("p_oe"), "GTN:APP:io_type"), "OUTBUF");
    EXPECT_EQ(text_property(top->find_instance("l_d"), "GTN:APP:EMULATION_MODE"), "RWB");
    // The emulated flip-flops: a register named after the primitive and its gates.
    for (const char* gate : {"reg_jk~j_and", "reg_jk~k_and", "reg_jk~or_gate", "reg_sr~s_and", "reg_t~t_xor"})
        EXPECT_NE(top->find_instance(gate), nullptr) << gate;
    // The logic cell's output is named after the port it drives.
    const DDM_INST_PORT* combout = top->find_instance("cell_xor")->find_inst_port("COMBOUT");
    EXPECT_EQ(combout->get_net()->get_name(), "y_cell");

    const std::string mapped = project.dir() + "/mapped.v";
    std::string error;
    ASSERT_TRUE(ddm_write_verilog_file(*db, mapped, &error)) << error;
    EXPECT_EQ(torvane_test::equiv_check({"--gold", kData + "ddm_primitives_model.v", "--gate", mapped, "--top",
                                         "ddm_primitives", "--method", "sim"}),
              "");
}

// The mapped fixture goes on through the model-to-gate converter and the
// synthesis passes: the device cells become device nodes with their modes,
// and the atoms co-simulate equal to the behavioural model.
TEST_F(DdmWysiwygTest, MappedPrimitivesConvertSynthesizeAndCoSimulate) {
    TORVANE_REQUIRE_EQUIV_CHECK();
    DDM_MODULE* top = load({kData + "ddm_primitives.v"}, "ddm_primitives");
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(map(top));
    std::string error;

    auto ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());
    std::unique_ptr<CDB_SGATE_HIERARCHY> h = m2g_build_partition_netlist(top, ns.get(), &error);
    ASSERT_NE(h, nullptr) << error;
    // The device cells are device nodes with their modes.
    int cells = 0;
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
    EXPECT_GT(cells, 3);

    CDB_SGATE_NETLIST& nl = *h->get_netlist();
    engines_clean_up(nl);
    ASSERT_TRUE(engines_expand_memories(nl, &error)) << error;
    ASSERT_TRUE(engines_expand_operators(nl, &error)) << error;
    engines_clean_up(nl);
    ENGINES_MAP_RESULT result;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms = engines_map_to_atoms(*h, ENGINES_MAP_OPTIONS{}, &result);
    ASSERT_NE(atoms, nullptr) << result.error;
    const std::string gate = project.dir() + "/ddm_primitives_atoms.v";
    ASSERT_TRUE(engines_write_atom_verilog_file(*atoms, "ddm_primitives", gate, &error)) << error;
    EXPECT_EQ(torvane_test::equiv_check({"--gold", kData + "ddm_primitives_model.v", "--gate", gate, "--top",
                                         "ddm_primitives", "--method", "sim"}),
              "");
}

// A bidirectional pad becomes an input and an output cell around the pad
// net, an inverted connection keeping its inversion; its I/O settings
// become source assignments on both cells, each checked once per cell.
TEST_F(DdmWysiwygTest, BidirectionalPadBecomesTwoCellsWithTheirSettings) {
    TORVANE_REQUIRE_TOOLS("yosys");
    DDM_MODULE* top = load_text(
        "module bidir(input a, oe, output back, inout pad);\n"
        "  PAD_BIDIR p_io(.I(a), .OE(oe), .O(back), .IO(pad));\n"
        "endmodule\n",
        "bidir");
    ASSERT_NE(top, nullptr);
    DDM_MODULE* pad = top->find_instance("p_io")->get_module();
    gtn_set_parameter(pad, "IO_STANDARD", GTN_PARAMETER_KIND_TEXT, "none");
    gtn_set_parameter(pad, "CURRENT_STRENGTH", GTN_PARAMETER_KIND_TEXT, "strong");
    gtn_set_iport_invert(top->find_instance("p_io")->find_inst_port("I"), true);
    // The reported values fail the module's mapping; the cells stay.
    EXPECT_FALSE(map(top));
    const DDM_INSTANCE* out = top->find_instance("p_io");
    const DDM_INSTANCE* in = top->find_instance("p_io_ibuf");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(out->get_module()->get_name(), "fenwyr_io_obuf");
    EXPECT_EQ(in->get_module()->get_name(), "fenwyr_io_ibuf");
    EXPECT_EQ(out->find_inst_port("O")->get_net(), in->find_inst_port("I")->get_net());
    EXPECT_TRUE(gtn_iport_is_inverted(out->find_inst_port("I")));
    EXPECT_EQ(out->find_inst_port("I")->get_net()->iter_ports().front()->get_name(), "a");
    EXPECT_EQ(in->find_inst_port("O")->get_net()->iter_ports().front()->get_name(), "back");
    EXPECT_EQ(text_property(out, "GTN:APP:io_type"), "IOBUF");
    EXPECT_EQ(text_property(in, "GTN:APP:io_type"), "IOBUF");
    // "none" is no setting; the current strength is not one of the device's.
    EXPECT_EQ(messages("EVESK_IO_PRIMITIVE_BAD_PARAM_VALUE").size(), 2u);
    EXPECT_TRUE(GTN_ASGN_MANAGER::get().get_source_assignments(db.get()).empty());
}

// The I/O settings of pads: accepted values are source assignments on the
// instance (a termination on a bidirectional pad under both directions'
// variables), the others reports; a pad without its enable is reported.
TEST_F(DdmWysiwygTest, PadSettingsBecomeSourceAssignmentsOrReports) {
    TORVANE_REQUIRE_TOOLS("yosys");
    DDM_MODULE* top = load_text(
        "module pads(input a, b, output y, z);\n"
        "  PAD_OUT p_ok(.I(a), .O(y));\n"
        "  PAD_OUT_OE p_pin(.I(b), .O(z));\n"
        "endmodule\n",
        "pads");
    ASSERT_NE(top, nullptr);
    // The settings as the HDL front end gives them, on each pad's module.
    DDM_MODULE* ok = top->find_instance("p_ok")->get_module();
    gtn_set_parameter(ok, "LOCATION", GTN_PARAMETER_KIND_TEXT, "pin_x");
    gtn_set_parameter(ok, "LPM_TYPE", GTN_PARAMETER_KIND_TEXT, "x");
    gtn_set_parameter(top->find_instance("p_pin")->get_module(), "LOCATION", GTN_PARAMETER_KIND_TEXT, "PIN_A1");
    // The reports fail the module's mapping; the accepted setting is kept.
    EXPECT_FALSE(map(top));
    std::vector<GTN_ASGN_MANAGER::SOURCE_ASSIGNMENT> made = GTN_ASGN_MANAGER::get().get_source_assignments(db.get());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].instance_name, "p_ok");
    EXPECT_EQ(made[0].variable, 208);
    EXPECT_EQ(made[0].value, "pin_x");
    EXPECT_EQ(messages("EVESK_EXACT_PIN_LOCATION_NOT_SUPPORTED_FOR_FAMILY").size(), 1u);
    ASSERT_EQ(messages("EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION").size(), 1u);
    EXPECT_NE(messages("EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION")[0].find("\"OE\" of instance \"p_pin\""),
              std::string::npos);
    EXPECT_TRUE(messages("EVESK_IO_PRIMITIVE_BAD_PARAMETER").empty());
}

// A based literal converts to decimal only for an integer parameter the
// cell declares, and not with the conversion switched off.
TEST_F(DdmWysiwygTest, WysiwygParameterValueConversion) {
    struct CASE {
        std::string value;
        int kind;
        int attribute;
        bool converted;
        std::string out;
    };
    const std::vector<CASE> cases = {
        {"0110", GTN_PARAMETER_KIND_BINARY, 3, true, "6"},
        {"ff", GTN_PARAMETER_KIND_HEX, 1, true, "255"},
        {"17", GTN_PARAMETER_KIND_OCTAL, 2, true, "15"},
        {"FFFFFFFFFFFFFFFF1", GTN_PARAMETER_KIND_SIGNED_HEX, 3, true, "295147905179352825841"},
        {"6", GTN_PARAMETER_KIND_HEX, 1, false, "6"},  // the same text
        {"0110", GTN_PARAMETER_KIND_BINARY, 0, false, "0110"},  // a text parameter
        {"0110", GTN_PARAMETER_KIND_TEXT, 1, false, ""},
        {"12z", GTN_PARAMETER_KIND_BINARY, 1, false, "12z"},
    };
    for (const CASE& c : cases) {
        std::string out;
        EXPECT_EQ(vesk_convert_wysiwyg_param_value(c.value, out, c.kind, c.attribute), c.converted) << c.value;
        if (!c.out.empty()) {
            EXPECT_EQ(out, c.out) << c.value;
        }
    }
    cfg_set_off("vesk_dni_atom_convert_param_value");
    cfg_reset_cached_switches();
    std::string out;
    EXPECT_FALSE(vesk_convert_wysiwyg_param_value("0110", out, GTN_PARAMETER_KIND_BINARY, 1));
}

// A user port without a counterpart on the cell is reported and dropped,
// the replacement still made; parameters reach the cell with lower-case
// names, a text parameter (the truth table) as written, and "unused" ones
// not at all; a cell of another family is reported and left.
TEST_F(DdmWysiwygTest, WysiwygCellPortsAndFamily) {
    TORVANE_REQUIRE_TOOLS("yosys");
    DDM_MODULE* top = load_text(
        "module cells(input a, b, output y, z, w);\n"
        "  OMBREL_IO_IBUF c3(.I(a), .O(w));\n"
        "  LGCELL #(.LUT_MASK(64'h8), .DONT_TOUCH(\"UNUSED\")) c1(.DATAA(a), .DATAB(b), .EXTRA(a), .COMBOUT(y));\n"
        "  FFCELL c2(.D(a), .CLK(b), .Q(z));\n"
        "endmodule\n"
        "(* blackbox *) module LGCELL(input DATAA, DATAB, EXTRA, output COMBOUT);\n"
        "  parameter LUT_MASK = 0; parameter DONT_TOUCH = \"off\";\n"
        "endmodule\n"
        "(* blackbox *) module FFCELL(input D, CLK, output Q); endmodule\n"
        "(* blackbox *) module OMBREL_IO_IBUF(input I, output O); endmodule\n",
        "cells");
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(map(top));  // the other family's cell
    EXPECT_EQ(messages("EVESK_WRONG_WYS_FAMILY").size(), 1u);
    EXPECT_TRUE(gtn_get_is_blackbox(top->find_instance("c3")->get_module()));
    const DDM_INSTANCE* c1 = top->find_instance("c1");
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->get_module()->get_name(), "lgcell");
    EXPECT_EQ(c1->get_param_handle("lut_mask").get_as_string().value_or(""), std::string(60, '0') + "1000");
    EXPECT_EQ(c1->get_param_handle("dont_touch").get_as_string().value_or(""), "off");  // the cell's default
    ASSERT_EQ(messages("EVESK_NON_EXISTENT_PRIMITIVE_PORT").size(), 1u);
    EXPECT_NE(messages("EVESK_NON_EXISTENT_PRIMITIVE_PORT")[0].find("\"EXTRA\""), std::string::npos);
    EXPECT_EQ(top->find_instance("c2")->get_module()->get_name(), "ffcell");
}

// A logic cell's truth table as a number of fewer than 64 bits is the
// mask's low bits, as on the gate netlist's road; the check's own forms
// stay as written; a table the atom check refuses fails the mapping. A
// register cell given no power-up value, or "dont_care", has none.
TEST_F(DdmWysiwygTest, TruthTablesAndPowerUpAsTheAtomCheckTakesThem) {
    TORVANE_REQUIRE_TOOLS("yosys");
    struct CASE {
        std::string mask;      // as written in the source
        std::string expected;  // lut_mask of the cell
        bool ok;
    };
    const std::vector<CASE> cases = {
        {"4'h6", "0000000000000006", true},
        {"16'hFFFE", "000000000000FFFE", true},
        {"9", "0000000000000009", true},
        {"64'h6666", std::string(49, '0') + "110011001100110", true},
        {"\"000000000000ABCD\"", "000000000000ABCD", true},
        {"\"no mask\"", "no mask", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.mask);
        msg_get_default_report()->clear();
        DDM_MODULE* top = load_text(
            "module cells(input a, b, output y, q, r);\n"
            "  LGCELL #(.LUT_MASK(" + c.mask + ")) c(.DATAA(a), .DATAB(b), .COMBOUT(y));\n"
            "  FFCELL f(.D(a), .CLK(b), .Q(q));\n"
            "  FFCELL #(.POWER_UP(\"dont_care\")) g(.D(a), .CLK(b), .Q(r));\n"
            "endmodule\n"
            "(* blackbox *) module LGCELL(input DATAA, DATAB, output COMBOUT); parameter LUT_MASK = 0; endmodule\n"
            "(* blackbox *) module FFCELL(input D, CLK, output Q); parameter POWER_UP = \"dont_care\"; endmodule\n",
            "cells");
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(map(top), c.ok);
        EXPECT_EQ(top->find_instance("c")->get_param_handle("lut_mask").get_as_string().value_or(""), c.expected);
        EXPECT_EQ(messages("ENLUTIL_ATOM_ZUVO_INVALID_MASK").size(), c.ok ? 0u : 1u);
        EXPECT_TRUE(messages("ENLUTIL_ATOM_BAD_MODE").empty());
        for (const char* reg : {"f", "g"})
            EXPECT_EQ(top->find_instance(reg)->get_param_handle("power_up").get_as_string().value_or(""), "unused");
    }
}

// A cell of another tool with a port its mapping-file entry does not map:
// one warning naming that port; the cell keeps its name and ports and is
// left as it is.
TEST_F(DdmWysiwygTest, ForeignCellWithAnUnmappedPortStaysAsItIs) {
    TORVANE_REQUIRE_TOOLS("yosys");
    DDM_MODULE* top = load_text(
        "module foreign(input a, b, c, output y);\n"
        "  ZX_AN2 f(.A(a), .B(b), .C(c), .Z(y));\n"
        "endmodule\n"
        "(* blackbox *) module ZX_AN2(input A, B, C, output Z); endmodule\n",
        "foreign");
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(map(top));
    std::vector<MSG_RECORD> warnings = msg_get_default_report()->find("WVESK_LMF_INVALID_PORT_TOP");
    ASSERT_EQ(warnings.size(), 1u);
    ASSERT_EQ(warnings[0].details.size(), 1u);
    EXPECT_EQ(warnings[0].details[0].text, "Invalid port name \"C\"");
    const DDM_MODULE* cell = top->find_instance("f")->get_module();
    EXPECT_EQ(gtn_get_entity_name(cell), "ZX_AN2");
    EXPECT_NE(cell->find_port("A"), nullptr);
}

}  // namespace

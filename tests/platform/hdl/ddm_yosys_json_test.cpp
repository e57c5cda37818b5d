#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gtn/gtn.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "equiv_check.h"
#include "ipc/ipc.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

struct TEMP_DIR {
    fs::path path;
    TEMP_DIR() {
        char tmpl[] = "/tmp/torvane_hdl_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TEMP_DIR() { fs::remove_all(path); }
    std::string file(const std::string& name, const std::string& text = {}) const {
        std::string p = (path / name).string();
        if (!text.empty()) std::ofstream(p) << text;
        return p;
    }
};

// Writes db as Verilog and checks it is equivalent to the source; without
// the checker's programs the test is marked skipped once the file is written.
void expect_equivalent(const DDM_DB& db, const std::string& source, const std::string& top, const TEMP_DIR& dir) {
    std::string out = dir.file("out.v");
    std::string error;
    ASSERT_TRUE(ddm_write_verilog_file(db, out, &error)) << error;
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(torvane_test::equiv_check({"--gold", source, "--gate", out, "--top", top}), "");
}

}  // namespace

TEST(DdmYosysJson, SmallDesignRoundTripsWithHierarchyAndRegisters) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("small.v", R"(
module leaf(input [3:0] a, input [3:0] b, input s, output [3:0] y, output eq, output lt);
  assign y = s ? a - b : (a & ~b) ^ {4{a[0]}};
  assign eq = a == b;
  assign lt = $signed(a) < $signed(b);
endmodule
module small(input clk, input rst, input en, input [3:0] a, input [3:0] b, input s, output reg [3:0] q,
             output [7:0] p, output r, output [3:0] sh);
  wire [3:0] y; wire eq, lt;
  leaf u(.a(a), .b(b), .s(s), .y(y), .eq(eq), .lt(lt));
  always @(posedge clk or posedge rst) if (rst) q <= 4'b1010; else if (en) q <= y;
  assign p = a * b;
  assign r = &a | ^b | !s | (eq && lt);
  assign sh = (a << b[1:0]) | ($signed(b) >>> a[1:0]);
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "small";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    DDM_MODULE* top = db->get_top_module();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->get_name(), "small");
    EXPECT_TRUE(top->find_port_bus("a"));
    DDM_INSTANCE* u = top->find_instance("u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->get_module()->get_name(), "leaf");
    int dffs = 0;
    for (DDM_INSTANCE* i : top->iter_instances()) dffs += gtn_get_sgate_type(i) == 2;
    EXPECT_EQ(dffs, 4);
    expect_equivalent(*db, src, "small", dir);
}

TEST(DdmYosysJson, PicorvRoundTripIsEquivalent) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TORVANE_REQUIRE_EQUIV_CHECK();
    TEMP_DIR dir;
    std::string src = std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v";
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "picorv32";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_GT(db->get_top_module()->num_instances(), 1000u);
    expect_equivalent(*db, src, "picorv32", dir);
}

// Memories turn into registers and logic module by module: a RAM and a
// case ROM in two children beside a child that holds neither all load and
// stay equivalent to the source. With RAM cells asked for, the RAM is one
// cell instead of its words' registers.
TEST(DdmYosysJson, MemoriesOfSomeModulesBecomeRegistersAndLogic) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("mems.v", R"(module ram(input clk, input we, input [2:0] wa, input [2:0] ra, input [3:0] d, output [3:0] q);
  reg [3:0] mem [0:7];
  always @(posedge clk) if (we) mem[wa] <= d;
  assign q = mem[ra];
endmodule
module rom(input [3:0] a, output reg [7:0] y);
  always @* case (a) 4'd0: y = 8'h79; 4'd1: y = 8'h42; 4'd2: y = 8'hbd; 4'd3: y = 8'hf2; 4'd4: y = 8'h21; 4'd5: y = 8'h06; 4'd6: y = 8'hf0; 4'd7: y = 8'h84; 4'd8: y = 8'h77; 4'd9: y = 8'h62; 4'd10: y = 8'hf0; 4'd11: y = 8'hf3; 4'd12: y = 8'hcb; 4'd13: y = 8'h4d; 4'd14: y = 8'h76; 4'd15: y = 8'h4d; endcase
endmodule
module plain(input [3:0] a, input [3:0] b, output [3:0] y);
  assign y = a ^ b;
endmodule
module writes2(input clk, input we, input [2:0] wa, input [2:0] ra, input [3:0] d, output [3:0] q);
  reg [3:0] mem [0:7];
  always @(posedge clk) begin
    if (we) mem[wa] <= d;
    if (d[0]) mem[ra ^ 3'd5] <= ~d;
  end
  assign q = mem[ra];
endmodule
module mems(input clk, input we, input [2:0] wa, input [2:0] ra, input [3:0] d, output [3:0] q, output [7:0] r, output [3:0] x,
            output [3:0] w);
  ram m(.clk(clk), .we(we), .wa(wa), .ra(ra), .d(d), .q(q));
  rom o(.a({wa[0], ra}), .y(r));
  plain p(.a(q), .b(d), .y(x));
  writes2 t(.clk(clk), .we(we), .wa(wa), .ra(ra), .d(d), .q(w));
endmodule
)");
    for (bool rams : {false, true}) {
        SCOPED_TRACE(rams ? "RAM cells" : "registers");
        std::string error;
        DDM_YOSYS_OPTIONS options;
        options.top = "mems";
        options.rams = rams;
        auto db = ddm_load_verilog({src}, options, &error);
        ASSERT_TRUE(db) << error;
        auto count = [&](const char* name, int* dffs, int* ram_cells) {
            *dffs = *ram_cells = 0;
            DDM_MODULE* module = db->find_local_module(name);
            ASSERT_NE(module, nullptr) << name;
            for (DDM_INSTANCE* i : module->iter_instances()) {
                *dffs += gtn_get_sgate_type(i) == CDB_SGATE_DFF_ENUM;
                *ram_cells += gtn_get_sgate_type(i) == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
            }
        };
        int dffs = 0, ram_cells = 0;
        // The RAM's words, not its write-port registers; or none at all.
        count("ram", &dffs, &ram_cells);
        EXPECT_EQ(dffs, rams ? 0 : 8 * 4);
        EXPECT_EQ(ram_cells, rams ? 1 : 0);
        // The case ROM is a RAM cell that nothing writes.
        count("rom", &dffs, &ram_cells);
        EXPECT_EQ(ram_cells, rams ? 1 : 0);
        // Two write ports that no RAM cell fits: the words' registers either way.
        count("writes2", &dffs, &ram_cells);
        EXPECT_EQ(dffs, 8 * 4);
        EXPECT_EQ(ram_cells, 0);
        expect_equivalent(*db, src, "mems", dir);
    }
}

TEST(DdmYosysJson, BadInputIsAnErrorNotACrash) {
    std::string error;
    EXPECT_EQ(ddm_load_yosys_json_text("{ not json", "top", &error), nullptr);
    EXPECT_EQ(error, "not a yosys JSON netlist");
    EXPECT_EQ(ddm_load_yosys_json_text(R"({"modules":{"top":{"ports":{},"cells":{"c":{"type":"$fancy",
        "connections":{}}},"netnames":{}}}})", "top", &error), nullptr);
    EXPECT_NE(error.find("$fancy"), std::string::npos);
    EXPECT_EQ(ddm_load_yosys_json_text(R"({"modules":{"top":{"ports":{"a":{"direction":"input"}}}}})", "top", &error),
              nullptr);
    DDM_YOSYS_OPTIONS options;
    options.top = "top; shell";
    EXPECT_FALSE(ddm_yosys_write_json({"x.v"}, options, "/tmp/x.json", &error));
    EXPECT_NE(error.find("not a plain identifier"), std::string::npos);
}

TEST(DdmYosysJson, YosysErrorsArePassedOn) {
    TORVANE_REQUIRE_TOOLS("yosys");
    TEMP_DIR dir;
    std::string src = dir.file("bad.v", "module bad(input a, output y); assign y = a +; endmodule\n");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "bad";
    EXPECT_EQ(ddm_load_verilog({src}, options, &error), nullptr);
    EXPECT_NE(error.find("yosys failed"), std::string::npos);
    EXPECT_NE(error.find("bad.v"), std::string::npos);
}

// Cells the design model has no form for are refused by name; scope
// information carries no logic and is passed over.
TEST(DdmYosysJson, CellsWithoutADesignModelFormAreRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"$scopeinfo", true}, {"$div", false}, {"$shiftx", false}, {"$dffsr", false},
        {"$adlatch", false},  {"$pmux", false}, {"$tribuf", false}, {"$assert", false},
    };
    for (const auto& [type, loads] : cases) {
        std::string text = std::string(R"({"modules":{"top":{"ports":{},"netnames":{},"cells":{"c":{"type":")") +
                           type + R"(","parameters":{},"connections":{}}}}}})";
        std::string error;
        auto db = ddm_load_yosys_json_text(text, "top", &error);
        EXPECT_EQ(db != nullptr, loads) << type;
        if (!loads) {
            EXPECT_NE(error.find(std::string("of kind ") + type + " is not supported"), std::string::npos) << error;
        }
    }
}

// A child elaborated with other parameter values is a module yosys derives
// ("$paramod..."): its instances load like any other.
TEST(DdmYosysJson, ParameterisedChildIsAnInstance) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("param.v", R"(
module leaf #(parameter W = 2) (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
module param(input [2:0] a, output [2:0] y);
  leaf #(.W(3)) u (.a(a), .y(y));
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "param";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    DDM_INSTANCE* u = db->get_top_module()->find_instance("u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->get_module()->get_name().rfind("$paramod", 0), 0u) << u->get_module()->get_name();
    expect_equivalent(*db, src, "param", dir);
}

// A design the writer cannot express leaves the file that was there as it was.
TEST(DdmVerilogWriter, FailedWriteKeepsThePreviousFile) {
    TEMP_DIR dir;
    std::string out = dir.file("keep.v", "// previous\n");
    DDM_DB db("bidir");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "bidir");
    DDM_PORT::allocate(m, "pad", 0, nullptr, DDM_PORT::BIDIR);
    std::string error;
    EXPECT_FALSE(ddm_write_verilog_file(db, out, &error));
    EXPECT_NE(error.find("bidirectional port pad"), std::string::npos) << error;
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "// previous\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

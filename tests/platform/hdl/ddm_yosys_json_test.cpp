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
        std::string tmpl = (fs::temp_directory_path() / "torvane_hdl_XXXXXX").string();
        path = mkdtemp(tmpl.data());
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

// What bench prints when it drives top of the given files in iverilog;
// fails the test and returns "" when they do not compile or run.
std::string bench_trace(const std::vector<std::string>& files, const std::string& bench, const TEMP_DIR& dir,
                        const std::string& name) {
    const std::string sim = dir.file(name + ".vvp");
    std::vector<std::string> compile = {ipc_find_program("iverilog"), "-g2005", "-o", sim,
                                        dir.file(name + "_bench.v", bench)};
    compile.insert(compile.end(), files.begin(), files.end());
    IPC_RESULT built = IPC_COMMAND(compile).run();
    EXPECT_TRUE(built.ok()) << built.error << built.out << built.err;
    if (!built.ok()) return "";
    IPC_RESULT ran = IPC_COMMAND({ipc_find_program("vvp"), "-n", sim}).run();
    EXPECT_TRUE(ran.ok()) << ran.error << ran.out << ran.err;
    return ran.ok() ? ran.out : "";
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

// The loader removes what nothing uses as yosys' own clean-up would:
// buffers become connections (sign-extended here), unused cells, registers
// and instances go, cells, wires and modules marked "keep" stay. The model
// is the one loaded from the netlist yosys cleaned up itself.
TEST(DdmYosysJson, LoaderCleansUpAsYosysDoes) {
    TORVANE_REQUIRE_TOOLS("yosys");
    TEMP_DIR dir;
    const std::string kept = dir.file("kept.v", R"(
module leaf(input a, output y); assign y = ~a; endmodule
module kleaf(input a, output y); (* keep *) wire k = a ^ 1'b1; assign y = a; endmodule
(* keep *) module mleaf(input a, output y); assign y = a; endmodule
module kept(input clk, input a, b, input signed [1:0] s, output y, output signed [3:0] w, output [3:0] v);
  (* keep *) wire kw = a & b;
  wire dead = a | b;
  reg r; always @(posedge clk) r <= a;
  wire d1, d2, d3, d4;
  leaf u1(.a(a), .y(d1));
  kleaf u2(.a(b), .y(d2));
  mleaf u3(.a(b), .y(d3));
  (* keep *) leaf u4(.a(a), .y(d4));
  assign y = +a;
  assign w = +s;
  assign v = +s;
endmodule
)");
    const std::pair<std::string, std::string> designs[] = {
        {kept, "kept"}, {std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32"}};
    for (const auto& [source, top] : designs) {
        DDM_YOSYS_OPTIONS options;
        options.top = top;
        std::string error;
        auto cleaned_here = ddm_load_verilog({source}, options, &error);
        ASSERT_TRUE(cleaned_here) << error;
        const std::string json = dir.file(top + ".json");
        ASSERT_TRUE(ddm_yosys_write_json({source}, options, json, &error)) << error;
        auto cleaned_by_yosys = ddm_load_yosys_json_file(json, top, &error);
        ASSERT_TRUE(cleaned_by_yosys) << error;
        const std::string here = dir.file(top + "_here.v"), by_yosys = dir.file(top + "_yosys.v");
        ASSERT_TRUE(ddm_write_verilog_file(*cleaned_here, here, &error)) << error;
        ASSERT_TRUE(ddm_write_verilog_file(*cleaned_by_yosys, by_yosys, &error)) << error;
        auto text = [](const std::string& path) {
            std::ifstream in(path);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_EQ(text(here), text(by_yosys)) << top;
        if (top == "kept") {
            DDM_MODULE* m = cleaned_here->get_top_module();
            EXPECT_EQ(m->find_instance("u1"), nullptr);
            for (const char* stays : {"u2", "u3", "u4"}) EXPECT_NE(m->find_instance(stays), nullptr) << stays;
        }
    }
}

// A design the model cannot take fails as yosys' check would fail it, once
// what nothing uses is gone: two drivers on a bit and a loop through logic
// always; a used bit nothing drives only where the elaboration does not
// report it (ddm_load_verilog; the design-model elaboration,
// ddm_load_verilog_into, reports undriven bits and missing modules itself).
TEST(DdmYosysJson, DriverProblemsFailTheLoad) {
    TORVANE_REQUIRE_TOOLS("yosys");
    struct CASE {
        const char* what;
        const char* source;
        const char* error;       // of ddm_load_verilog, "" when it loads
        const char* into_error;  // of ddm_load_verilog_into
    };
    const CASE cases[] = {
        {"two drivers", "module top(input a, b, c, output y); assign y = a & b; assign y = a | c; endmodule",
         "multiple conflicting drivers for top.y:\n    port Y[0] of cell $and$", "multiple conflicting drivers for top.y"},
        {"an input driven inside", "module top(input a, b, output y); assign a = b; assign y = a; endmodule",
         "multiple conflicting drivers for top.a:\n    module input a[0]\n    module input b[0]",
         "multiple conflicting drivers for top.a"},
        {"a loop",
         "module top(input a, b, output w); wire l1, l2; assign l1 = l2 ^ a; assign l2 = l1 & b; assign w = l2; "
         "endmodule",
         "found logic loop in module top:", "found logic loop in module top:"},
        {"a loop beside an undriven wire",
         "module top(input a, b, output w, z); wire l1, l2, u; assign l1 = l2 ^ a; assign l2 = l1 & b; "
         "assign w = l2; assign z = u; endmodule",
         "found logic loop in module top:", "found logic loop in module top:"},
        {"an undriven wire read", "module top(input a, output z); wire u; assign z = u & a; endmodule",
         "wire top.u is used but has no driver", ""},
        {"an output bit undriven", "module top(input a, output [1:0] q); assign q[0] = a; endmodule",
         "the elaborated design has 1 problem:\nwire top.q[1] is used but has no driver", ""},
        {"two drivers nothing uses",
         "module top(input a, b, c, output y); wire d; assign d = a & b; assign d = a | c; assign y = a; endmodule", "",
         ""},
        {"a loop nothing uses",
         "module top(input a, output y); wire l1, l2; assign l1 = l2 ^ a; assign l2 = ~l1; assign y = a; endmodule", "",
         ""},
        {"two drivers beside a missing module",
         "module top(input a, b, c, output y, v); assign y = a & b; assign y = a | c; ghost g(.i(a), .o(v)); endmodule",
         "is not part of the design", "multiple conflicting drivers for top.y"},
        {"a loop through a child", "module leaf(input a, output y); assign y = ~a; endmodule\n"
         "module top(input a, output y); wire t; leaf u(.a(t ^ a), .y(t)); assign y = t; endmodule", "", ""},
    };
    TEMP_DIR dir;
    for (const CASE& c : cases) {
        const std::string source = dir.file("top.v", std::string(c.source) + "\n");
        DDM_YOSYS_OPTIONS options;
        options.top = "top";
        std::string error;
        auto db = ddm_load_verilog({source}, options, &error);
        if (*c.error == '\0') {
            EXPECT_TRUE(db) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(db) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
        DDM_DB into("into");
        std::vector<DDM_MODULE*> made;
        error.clear();
        const bool loaded = ddm_load_verilog_into({source}, options, into, &made, &error);
        EXPECT_EQ(loaded, *c.into_error == '\0') << c.what << ": " << error;
        if (!loaded) {
            EXPECT_NE(error.find(c.into_error), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(into.find_local_module("top"), nullptr) << c.what << ": a failed load left a module";
        }
    }
}

// A memory that is written at a clock but never read goes the registers'
// way and, as nothing uses them, out of the model; the memories beside it
// load as ever.
TEST(DdmYosysJson, MemoryNeverReadLeavesTheModel) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("unread.v", R"(
module unread(input clk, input we, input [3:0] wa, ra, input [7:0] wd, input [1:0] be, output [7:0] rd,
              output [7:0] rom_o);
  reg [7:0] lost [0:15];
  always @(posedge clk) if (we) lost[wa] <= wd;
  reg [7:0] bytes [0:15];
  always @(posedge clk) begin if (be[0]) bytes[wa][3:0] <= wd[3:0]; if (be[1]) bytes[wa][7:4] <= wd[7:4]; end
  assign rd = bytes[ra];
  reg [7:0] rom [0:3];
  initial begin rom[0] = 1; rom[1] = 2; rom[2] = 3; rom[3] = 4; end
  assign rom_o = rom[ra[1:0]];
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "unread";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    for (DDM_INSTANCE* i : db->get_top_module()->iter_instances())
        EXPECT_EQ(i->get_name().find("lost"), std::string::npos) << i->get_name();
    expect_equivalent(*db, src, "unread", dir);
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

// Which memories stay whole for a RAM cell, by their write ports: those of
// up to eight ports all clocked that a RAM cell fits; a memory written at
// more than eight ports, or without a clock, goes the registers' way. The
// modules the selection looks in are marked only while it runs: the
// netlist keeps no mark.
TEST(DdmYosysJson, MemoriesStayWholeByTheirWritePorts) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "vvp");
    TEMP_DIR dir;
    std::string src = dir.file("ports.v", R"(module one(input clk, input we, input [2:0] a, input [7:0] d, output [7:0] q);
  reg [7:0] m [0:7];
  always @(posedge clk) if (we) m[a] <= d;
  assign q = m[a];
endmodule
module two(input clk, input we, input we2, input [2:0] a, input [2:0] b, input [7:0] d, input [7:0] e,
           output [7:0] q, output [7:0] r);
  reg [7:0] m [0:7];
  always @(posedge clk) begin if (we) m[a] <= d; if (we2) m[b] <= e; end
  assign q = m[a];
  assign r = m[b];
endmodule
module nine(input clk, input [8:0] we, input [3:0] a, input [7:0] d, output [7:0] q);
  reg [7:0] m [0:15];
  integer i;
  always @(posedge clk) for (i = 0; i < 9; i = i + 1) if (we[i]) m[a + i] <= d + i;
  assign q = m[a];
endmodule
module plain(input [3:0] a, input [3:0] b, output [3:0] y);
  assign y = a & b;
endmodule
module ports(input clk, input we, input we2, input [8:0] w9, input [2:0] a, input [2:0] b, input [7:0] d,
             input [7:0] e, output [7:0] q1, output [7:0] q2, output [7:0] r2, output [7:0] q9, output [3:0] y);
  one o(.clk(clk), .we(we), .a(a), .d(d), .q(q1));
  two t(.clk(clk), .we(we), .we2(we2), .a(a), .b(b), .d(d), .e(e), .q(q2), .r(r2));
  nine n(.clk(clk), .we(w9), .a({1'b0, a}), .d(d), .q(q9));
  plain p(.a(d[3:0]), .b(e[3:0]), .y(y));
endmodule
)");
    // Written without a clock: a latch per word bit, checked apart below.
    std::string unclocked = dir.file("unclocked.v", R"(module unclocked(input we, input [1:0] a, input [3:0] d, output [3:0] q);
  reg [3:0] m [0:3];
  always @* if (we) m[a] = d;
  assign q = m[a];
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "ports";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    DDM_YOSYS_OPTIONS unclocked_options;
    unclocked_options.top = "unclocked";
    auto unclocked_db = ddm_load_verilog({unclocked}, unclocked_options, &error);
    ASSERT_TRUE(unclocked_db) << error;
    const struct {
        const DDM_DB* db;
        const char* module;
        int ram_cells;
    } cases[] = {{db.get(), "one", 1},
                 {db.get(), "two", 1},
                 {db.get(), "nine", 0},
                 {db.get(), "plain", 0},
                 {unclocked_db.get(), "unclocked", 0}};
    for (const auto& c : cases) {
        DDM_MODULE* module = c.db->find_local_module(c.module);
        ASSERT_NE(module, nullptr) << c.module;
        int ram_cells = 0;
        for (DDM_INSTANCE* i : module->iter_instances())
            ram_cells += gtn_get_sgate_type(i) == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
        EXPECT_EQ(ram_cells, c.ram_cells) << c.module;
    }
    const std::string json = dir.file("ports.json");
    ASSERT_TRUE(ddm_yosys_write_json({src}, options, json, &error)) << error;
    std::ifstream in(json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"ports\""), std::string::npos);
    EXPECT_EQ(text.find("torvane_memories"), std::string::npos);
    expect_equivalent(*db, src, "ports", dir);

    // The latches hold what the source's memory holds as long as the address
    // stands still while the word is written, as a latch array needs: the
    // model decodes the address bit by bit, so an address that moves during
    // a write opens other words for an instant in a simulation without
    // delays (as it may in the device), where the source's "m[a] = d" takes
    // the address at once. Address, data and write enable change each in a
    // step of their own, the address only while nothing is written; every
    // word is written and read many times.
    const std::string model = dir.file("unclocked_model.v");
    ASSERT_TRUE(ddm_write_verilog_file(*unclocked_db, model, &error)) << error;
    const std::string bench = R"(module bench;
  reg we = 0;
  reg [1:0] a = 0;
  reg [3:0] d = 0;
  wire [3:0] q;
  integer seed, step;
  unclocked u(.we(we), .a(a), .d(d), .q(q));
  initial begin
    seed = 7;
    for (step = 0; step < 4000; step = step + 1) begin
      #1 if (!we) a = $random(seed);
      #1 d = $random(seed);
      #1 we = $random(seed);
      #1 $display("%b %b %b %b", we, a, d, q);
    end
    $finish;
  end
endmodule
)";
    const std::string source_trace = bench_trace({unclocked}, bench, dir, "source");
    // Read back known words, not only what is being written.
    size_t held = 0;
    for (size_t at = source_trace.find("\n0 "); at != std::string::npos; at = source_trace.find("\n0 ", at + 1))
        held += source_trace.compare(at + 1 + 10, 4, "xxxx") != 0;
    EXPECT_GT(held, 1000u);
    EXPECT_EQ(bench_trace({model}, bench, dir, "model"), source_trace);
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
        {"$scopeinfo", true}, {"$dffsr", false},  {"$adlatch", false},
        {"$tribuf", false},   {"$assert", false},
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

// Division and remainder of operands wider than their result, and shifts
// by a signed amount or reading beyond the shifted word, load equivalent to
// their source.
TEST(DdmYosysJson, DivisionAndSignedShiftsLoad) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("cells.v", R"(
module cells(input [7:0] a, input [5:0] b, input signed [3:0] si, input [2:0] i, input signed [7:0] sa,
             output [3:0] q, output [2:0] r, output signed [3:0] sq, output [3:0] part, output [3:0] spart,
             output [1:0] word);
  assign q = a / b;
  assign r = a % b;
  assign sq = sa / $signed(b);
  assign part = a[si +: 4];
  assign spart = sa[si -: 4];
  assign word = a[i * 3 +: 2];
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "cells";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    expect_equivalent(*db, src, "cells", dir);
}

// Multiplexers in each form the model takes them in, as the gate netlist
// builds them: few cases under a default that is a net, many cases under a
// constant default (the OR of their terms) or a net (a mux on the OR of
// their selects), cases decoding a word (a tree over its bits), and gates
// whose result is inverted.
TEST(DdmYosysJson, SelectsAndInvertedGatesLoad) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("selects.v", R"(
module selects(input [1:0] s, input [2:0] op, input [7:0] g, input [31:0] d, input [3:0] a, input [3:0] b,
               input [3:0] h, output reg [3:0] few, output reg [3:0] hot, output reg [3:0] dec, output reg [3:0] any,
               output zero, output [3:0] xn, output par);
  always @* begin
    few = h;
    case (s)
      2'd0: few = a;
      2'd1: few = b;
      2'd2: few = a ^ b;
    endcase
  end
  always @* begin
    hot = 4'd0;
    (* parallel_case *)
    casez (g)
      8'b???????1: hot = d[3:0];
      8'b??????1?: hot = d[7:4];
      8'b?????1??: hot = d[11:8];
      8'b????1???: hot = d[15:12];
      8'b???1????: hot = d[19:16];
      8'b??1?????: hot = 4'b1111;
    endcase
  end
  always @*
    case (op)
      3'd0: dec = a + b;
      3'd1: dec = a - b;
      3'd2: dec = a & b;
      3'd3: dec = a | b;
      3'd4: dec = a ^ b;
      3'd5: dec = ~a;
      default: dec = 4'd0;
    endcase
  always @* begin
    any = h;
    (* parallel_case *)
    casez (g)
      8'b???????1: any = a;
      8'b??????1?: any = b;
      8'b?????1??: any = 4'd0;
      8'b????1???: any = d[3:0];
      8'b???1????: any = h;
    endcase
  end
  assign zero = d[15:0] == 0;
  assign xn = a ~^ b;
  assign par = ~^d;
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "selects";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    expect_equivalent(*db, src, "selects", dir);
}

// Powers load as the gate netlist builds them: by variable, constant and
// signed (negative) exponents, of unsigned, signed and one-bit signed
// bases. yosys' SAT miter cannot take a power: the model is co-simulated.
TEST(DdmYosysJson, PowersLoad) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog");
    TEMP_DIR dir;
    std::string src = dir.file("powers.v", R"(
module powers(input [3:0] a, input [2:0] e, input signed [3:0] sa, input signed [2:0] se, input signed [0:0] s1,
              output [7:0] p, output [7:0] c3, output [7:0] cube, output signed [7:0] sp, output [7:0] up,
              output signed [7:0] sn, output signed [3:0] one_bit);
  assign p = a ** e;
  assign c3 = 3 ** e;
  assign cube = a ** 3;
  assign sp = sa ** e;
  assign up = a ** se;
  assign sn = sa ** se;
  assign one_bit = s1 ** se;
endmodule
)");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = "powers";
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    std::string out = dir.file("out.v");
    ASSERT_TRUE(ddm_write_verilog_file(*db, out, &error)) << error;
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", out, "--top", "powers", "--method", "sim"}), "");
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

// The state registers found in yosys' JSON netlist are the ones yosys'
// fsm_detect pass marks: each design is elaborated twice, with the pass and
// without it, and the marks of the one must be what the other finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "hdl/hdl_yosys_fsm.h"
#include "hdl/hdl_yosys_json.h"
#include "ipc/ipc_tool.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

// "module.wire" for each public wire of the netlist that yosys marked
// (fsm_detect) or that the check finds.
std::set<std::string> marks(const std::string& json_text, bool by_yosys) {
    // The second argument of parse leaves out the netnames of made-up "$" wires, so a mark on one
    // of those enters neither set and cannot make them differ.
    HDL_YOSYS_DOC doc;
    EXPECT_TRUE(doc.parse(json_text, true));
    std::set<std::string> out;
    // EXPECT_TRUE records a failed parse but does not leave the function, so a document without
    // modules has to end here, with an empty set, before modules() is dereferenced below.
    if (!doc.modules()) return out;
    for (const auto& [module, body] : doc.modules()->items()) {
        // Stays empty when yosys' own marks are read; the check runs only for the netlist made
        // without the pass.
        std::unordered_set<std::string_view> found;
        if (!by_yosys) found = hdl_yosys_state_registers(body);
        // The attribute counts whatever its value, so a wire marked "none" is in the set too.
        // Names carry their module: the register of the submodule case comes out as "sub.s", not
        // under top. They are copied into strings because the set outlives doc.
        for (const auto& [name, nn] : hdl_yosys_member(body, "netnames").items())
            if (by_yosys ? hdl_yosys_has_attribute(nn, "fsm_encoding") : found.count(name) != 0)
                out.insert(std::string(module) + "." + std::string(name));
    }
    return out;
}

// The netlist of the top of these sources, with or without fsm_detect.
std::string netlist(IPC_TOOL_RUNNER& yosys, const std::string& source, const std::string& top, bool fsm_detect) {
    std::string dir = yosys.scratch_folder("torvane_fsm_test_");
    // The two runs write under different names, so neither netlist can be taken for the other.
    std::string out = dir + (fsm_detect ? "/with.json" : "/without.json");
    // proc comes before fsm_detect because the pass looks for registers and multiplexers, which
    // proc makes out of the always blocks. The rest of the script is the same in both runs, so the
    // marks are the only thing the pass adds. For top "sub" without it, the script is "hierarchy
    // -top sub; proc; tribuf; memory_collect".
    std::string script = "hierarchy -top " + top + "; proc; tribuf; " + (fsm_detect ? "fsm_detect; " : "") +
                         "memory_collect";
    // yosys reads the source before it runs the -p script, and picks the JSON writer from the
    // ending of the -o file.
    IPC_TOOL_RESULT r = yosys.run(IPC_TOOL_YOSYS, {"-q", "-p", script, "-o", out, source});
    // An ASSERT cannot be used in a function that returns a value. After a failed run the text
    // read below may be empty, which marks() turns into an empty set.
    EXPECT_TRUE(r.ok()) << r.process.err;
    std::ifstream in(out);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Comparing whole sets catches a register the check misses as well as one it finds too many. Two
// empty sets are equal too, so a caller that knows the number of marks gives it.
void expect_same_marks(IPC_TOOL_RUNNER& yosys, const std::string& source, const std::string& top,
                       size_t expected_marks) {
    std::set<std::string> theirs = marks(netlist(yosys, source, top, true), true);
    std::set<std::string> ours = marks(netlist(yosys, source, top, false), false);
    EXPECT_EQ(ours, theirs) << source;
    // size_t(-1) stands for a number not known beforehand. The count is held against yosys' marks,
    // so a failure here alone means that yosys judges the design differently from what the case
    // says, while the check still agrees with it.
    if (expected_marks != size_t(-1)) {
        EXPECT_EQ(theirs.size(), expected_marks) << source;
    }
}

// One small design and the marks expected in it. The test writes the module header before body and
// "endmodule" after it, so a body may close top itself and leave a second module open, as the
// submodule case does.
struct CASE {
    const char* what;
    // Counted over all modules, marks written in the source included. In the user marks case s, u
    // and v make 3, since t, a single bit marked "auto", loses its mark.
    size_t marks;  // wires yosys marks
    const char* body;  // of module top(input clk, rst, a, b, output reg [3:0] o)
};

// Each body sits in module top(input clk, input rst, input a, input b, output reg [3:0] o).
const CASE kCases[] = {
    {"case on the state, asynchronous reset", 1, R"(
        reg [1:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0;
          else case (s) 0: if (a) s <= 1; 1: s <= b ? 2 : 0; 2: s <= 3; 3: if (b) s <= 0; endcase
        always @* o = (s == 2) ? 4'd5 : 4'd0;)"},
    {"a constant default next state: yosys takes it for a machine that resets itself", 0, R"(
        reg [1:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0;
          else case (s) 0: if (a) s <= 1; 1: s <= b ? 2 : 0; 2: s <= 3; default: s <= 0; endcase
        always @* o = (s == 2) ? 4'd5 : 4'd0;)"},
    {"synchronous reset, several labels per item, logical or of compares", 1, R"(
        reg [2:0] s;
        always @(posedge clk)
          if (rst) s <= 3'd1;
          else case (s) 1, 2: if (a) s <= 3'd4; 4: s <= 3'd2; default: if (b) s <= 3'd1; endcase
        always @* o = {1'b0, (s == 3'd4 || s == 3'd2), !s, s != 3'd1};)"},
    {"the state drives a port", 0, R"(
        reg [3:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0; else case (s) 0: if (a) s <= 1; 1: s <= 2; default: s <= 0; endcase
        always @* o = s;)"},
    {"the state has a power-up value", 0, R"(
        reg [1:0] s = 2'd1;
        always @(posedge clk) case (s) 1: if (a) s <= 2; 2: if (b) s <= 1; default: s <= 1; endcase
        always @* o = {3'b0, s == 2};)"},
    {"an ordered compare with a constant, a state held by default", 1, R"(
        reg [2:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0; else if (a) case (s) 0: s <= 3; 3: s <= 5; 5: if (b) s <= 0; endcase
        always @* o = {3'b0, s < 3'd4};)"},
    {"one bit of the state drives a port", 0, R"(
        reg [1:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0; else case (s) 0: if (a) s <= 1; 1: s <= 2; 2: s <= 0; endcase
        always @* o = {3'b0, s[1]};)"},
    {"the state feeds arithmetic", 0, R"(
        reg [1:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0; else case (s) 0: if (a) s <= 1; 1: s <= 2; default: s <= 0; endcase
        always @* o = s + 4'd3;)"},
    {"the next state comes from an adder", 0, R"(
        reg [3:0] s;
        always @(posedge clk) if (a) s <= s + 1;
        always @* o = {3'b0, s == 4'd9};)"},
    {"the state machine resets itself", 0, R"(
        reg [1:0] s;
        always @(posedge clk) case (s) 0: s <= 1; 1: s <= 2; default: s <= 0; endcase
        always @* o = {3'b0, s == 2'd1};)"},
    {"a single bit", 0, R"(
        reg s;
        always @(posedge clk or posedge rst) if (rst) s <= 0; else if (a) s <= !s;
        always @* o = {3'b0, s == 1'b1};)"},
    {"compared with another signal", 0, R"(
        reg [1:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0; else case (s) 0: if (a) s <= 1; 1: s <= 2; default: s <= 0; endcase
        always @* o = {3'b0, s == {a, b}};)"},
    {"user marks: kept on a bus, dropped from one bit, \"none\" kept", 3, R"(
        (* fsm_encoding = "one-hot" *) reg [1:0] s;
        (* fsm_encoding = "auto" *) reg t;
        (* fsm_encoding = "none" *) reg [1:0] u;
        (* fsm_encoding = "none" *) reg v;
        always @(posedge clk) begin s <= {a, b}; t <= a; u <= {b, a}; v <= b; end
        always @* o = {s[0] ^ t, u[1] ^ v, 2'b0};)"},
    {"a state machine inside a submodule", 1, R"(
        wire [1:0] y;
        sub u (.clk(clk), .rst(rst), .a(a), .y(y));
        always @* o = {2'b0, y};
      endmodule
      module sub(input clk, input rst, input a, output [1:0] y);
        reg [1:0] s;
        always @(posedge clk or posedge rst)
          if (rst) s <= 0; else case (s) 0: if (a) s <= 1; 1: s <= 2; 2: s <= 0; endcase
        assign y = {s == 2'd1, s == 2'd2};)"},
};

}  // namespace

TEST(HdlYosysFsm, FindsTheStateRegistersYosysMarks) {
    TORVANE_REQUIRE_TOOLS("yosys");
    IPC_TOOL_RUNNER yosys(120);
    std::string dir = yosys.scratch_folder("torvane_fsm_test_");
    for (const CASE& c : kCases) {
        // The messages below print only the source path, which is the same for each case, so this
        // trace tells which one failed.
        SCOPED_TRACE(c.what);
        std::string path = dir + "/design.v";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before yosys opens it. Opening it also empties it, so nothing of the previous
        // case's design is left.
        std::ofstream(path) << "module top(input clk, input rst, input a, input b, output reg [3:0] o);" << c.body
                            << "\nendmodule\n";
        expect_same_marks(yosys, path, "top", c.marks);
    }
}

// Larger designs, where only the agreement with yosys is checked and no number of marks is given.
TEST(HdlYosysFsm, FindsTheStateRegistersYosysMarksInTheCorpus) {
    TORVANE_REQUIRE_TOOLS("yosys");
    IPC_TOOL_RUNNER yosys(300);
    expect_same_marks(yosys, std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32", size_t(-1));
    for (const char* design : {"ctrl", "router", "cavlc", "int2float"})
        expect_same_marks(yosys, std::string(TORVANE_CORPUS) + "/epfl/" + design + ".v", "top", size_t(-1));
}

// The RTLIL reader makes of yosys' write_rtlil output the very document the
// JSON reader makes of its write_json output for the same design: yosys
// writes both files of one elaboration, and the two documents must dump to
// the same text, with all wires and with public ones only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_yosys_json.h"
#include "hdl/hdl_yosys_rtlil.h"
#include "hdl_elab_fixture.h"
#include "ipc/ipc_tool.h"
#include "sgate/sgate.h"
#include "test_requirements.h"

namespace fs = std::filesystem;
using hdl_elab_fixture::scratch_dir;
using hdl_elab_fixture::write_file;

namespace {

// Constants (x among them), a chain of module-level connections, a memory,
// a parameterised instance, a black-box instance, wires written upward or
// with an offset, signed ports, string and bit-string attributes (one with
// bytes above 0x7f, quotes and a tab).
const char* kDesign = R"(module leaf #(parameter W = 4, parameter NAME = "leaf") (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule

(* blackbox *)
module bb (input i, output o, inout io);
endmodule

(* note = "caf)" "\xc3\xa9" R"( \"quoted\"	tab", bits_attr = 5'b10x10, text_bits = "0101" *)
module top #(parameter DEPTH = 8, parameter [3:0] MASK = 4'b1010, parameter LABEL = "top")
  (input clk, input [0:3] up, input signed [7:4] off, input [2:0] addr,
   output [3:0] q, output [3:0] y, output o, output [1:0] k, output [40:0] wide);
  (* keep, mark = "01x" *) wire [3:0] chain1, chain2, chain3;
  assign chain1 = up;
  assign chain2 = chain1;
  assign chain3 = chain2;
  assign q = chain3 ^ {off[5:4], 2'b10} ^ MASK;
  assign k = 2'b1x;
  assign wide = {8'hx5, 33'd123456789};
  reg [7:0] mem [0:DEPTH-1];
  reg [7:0] rd;
  always @(posedge clk) begin
    mem[addr] <= {off, up};
    rd <= mem[addr];
  end
  leaf #(.W(4), .NAME("x")) u1 (.a(chain2), .y(y));
  bb u2 (.i(rd[0]), .o(o));
endmodule
)";

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Elaborates source with script and has yosys write both netlists.
void write_both(const std::string& source, const std::string& script, const fs::path& il, const fs::path& json) {
    IPC_TOOL_RUNNER yosys(300);
    IPC_TOOL_RESULT r = yosys.run(IPC_TOOL_YOSYS, {"-q", "-p", script + "; write_rtlil " + il.string() +
                                                               "; write_json " + json.string(), source});
    ASSERT_TRUE(r.ok()) << r.process.err << r.process.out;
}

void expect_same_documents(const std::string& source, const std::string& script, const std::string& name) {
    fs::path dir = scratch_dir("torvane_hdl_rtlil_", name);
    write_both(source, script, dir / "n.il", dir / "n.json");
    std::string il = text_of(dir / "n.il"), json = text_of(dir / "n.json");
    for (bool public_wires : {false, true}) {
        SCOPED_TRACE(public_wires ? "public wires" : "all wires");
        HDL_YOSYS_DOC from_json, from_rtlil;
        ASSERT_TRUE(from_json.parse(json, public_wires));
        std::string why;
        ASSERT_TRUE(hdl_yosys_read_rtlil(il, &from_rtlil, public_wires, &why)) << why;
        std::string ours = from_rtlil.root().dump(), theirs = from_json.root().dump();
        auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
        size_t at = static_cast<size_t>(differ.first - ours.begin()), from = at > 200 ? at - 200 : 0;
        EXPECT_EQ(ours, theirs) << "first difference at " << at << ":\n  " << ours.substr(from, 300) << "\n  "
                                << theirs.substr(from, 300);
    }
}

// The nodes of a netlist by name and kind, sorted.
std::vector<std::string> nodes_of(const CDB_SGATE_HIERARCHY& h) {
    std::vector<std::string> out;
    for (CDB_SGATE_NODE* n : h.get_netlist()->live_nodes())
        out.push_back(n->get_string_name() + " " + std::to_string(static_cast<int>(n->get_sgate_type())));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(HdlYosysRtlil, ReadsTheDocumentWriteJsonGives) {
    TORVANE_REQUIRE_TOOLS("yosys");
    std::string source = write_file(scratch_dir("torvane_hdl_rtlil_", "src") / "top.v", kDesign);
    // Without memory_collect the memory stays a memory of the module.
    struct CASE {
        const char* name;
        const char* script;
    } cases[] = {
        {"memory", "hierarchy -top top; proc"},
        {"elaboration", "hierarchy -top top; proc; tribuf; memory_collect"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_documents(source, c.script, c.name);
    }
}

TEST(HdlYosysRtlil, ReadsTheCorpusAsWriteJsonGivesIt) {
    TORVANE_REQUIRE_TOOLS("yosys");
    TORVANE_REQUIRE_SHARED();
    for (const char* design : {"picorv32/picorv32.v:picorv32", "epfl/ctrl.v:top"}) {
        SCOPED_TRACE(design);
        std::string d = design;
        std::string file = d.substr(0, d.find(':')), top = d.substr(d.find(':') + 1);
        expect_same_documents(std::string(TORVANE_CORPUS) + "/" + file,
                              "hierarchy -top " + top + "; proc; tribuf; memory_collect", top);
    }
}

// Statements of an unelaborated design, and text cut short, are reported,
// not read.
TEST(HdlYosysRtlil, RefusesWhatItDoesNotKnow) {
    struct CASE {
        const char* text;
        const char* why;
    } cases[] = {
        {"module \\m\n  wire \\a\n  process $p\n  end\nend\n", "`process` is not read here"},
        {"module \\m\n  wire \\a\n", "the text ends inside a module"},
        {"module \\m\n  wire \\a\n  connect \\a \\b\nend\n", "no wire \\b"},
        {"module \\m\n  wire width 2 \\a\n  connect \\a 3'101\nend\n", "different widths"},
        {"end\n", "outside a module"},
        {"module \\m\n  attribute \\x 1\n  connect \\a \\a\nend\n", "attributes of nothing"},
    };
    for (const CASE& c : cases) {
        HDL_YOSYS_DOC doc;
        std::string why;
        EXPECT_FALSE(hdl_yosys_read_rtlil(c.text, &doc, false, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(doc.modules(), nullptr);
    }
}

TEST(HdlYosysRtlil, FindsTextThatMayHoldZ) {
    struct CASE {
        const char* text;
        bool z;
    } cases[] = {
        {"assign y = 1'bz;", true},
        {"assign y = 8'h Z1;", true},
        {"case (a) 4'b1??0: y = 1; endcase", true},
        {"assign y = 'z;", true},
        {"`include \"defs.vh\"", true},
        {"assign y = 4'bx01x; assign w = 8'hff ? a : b; // it's fine", false},
        {"assign y = a ? 2'd1 : 2'b10;", false},
    };
    for (const CASE& c : cases) EXPECT_EQ(hdl_verilog_may_hold_z(c.text), c.z) << c.text;
}

// The elaboration builds the netlist its JSON gives: a constant of x bits
// into an instance input drives it, one of z bits does not, and RTLIL would
// write both as x (a source with a z constant is read from JSON).
TEST(HdlYosysRtlil, ElaborationBuildsTheNetlistItsJsonGives) {
    TORVANE_REQUIRE_TOOLS("yosys");
    struct CASE {
        const char* name;
        const char* tie;
    } cases[] = {{"x", "2'bxx"}, {"z", "2'bzz"}, {"xz", "2'bzx"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = scratch_dir("torvane_hdl_rtlil_", std::string("tie_") + c.name);
        HDL_ELAB_REQUEST req;
        req.top = "top";
        req.sources = {write_file(dir / "top.v",
                                  std::string("module sub(input [1:0] a, output [1:0] y); assign y = ~a; endmodule\n"
                                              "module top(output [1:0] y); sub u(.a(") +
                                      c.tie + "), .y(y)); endmodule\n")};
        auto built = hdl_elab_fixture::elaborate(req);
        ASSERT_TRUE(built->ok) << built->r.messages_text();
        HDL_ELAB_RESULT written;
        ASSERT_TRUE(hdl_elaborate_write_json(req, (dir / "n.json").string(), &written)) << written.messages_text();
        hdl_elab_fixture::ELAB from_json;
        ASSERT_TRUE(hdl_build_sgate_from_json(text_of(dir / "n.json"), req, from_json.ns->get_root(), &from_json.h,
                                              &from_json.r))
            << from_json.r.messages_text();
        EXPECT_EQ(nodes_of(built->h), nodes_of(from_json.h));
    }
}

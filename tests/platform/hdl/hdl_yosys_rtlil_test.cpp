// The RTLIL reader makes of yosys' write_rtlil output the very document the
// JSON reader makes of its write_json output for the same design: yosys
// writes both files of one elaboration, and the two documents must dump to
// the same text, with all wires and with public ones only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// A parent written before its child (modules are written by name): its
// instance's port directions come from a module read after it.
const char* kParentFirst = R"(module a_top (input [1:0] i, output [1:0] o, inout io);
  z_sub u (.a(i), .y(o), .b(io));
endmodule

module z_sub (input [1:0] a, output [1:0] y, inout b);
  assign y = ~a ^ {2{b}};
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
    fs::path dir = scratch_dir("torvane_hdl_rtlil_", "src");
    std::string design = write_file(dir / "top.v", kDesign);
    std::string parent_first = write_file(dir / "parent_first.v", kParentFirst);
    // Without memory_collect the memory stays a memory of the module.
    struct CASE {
        const char* name;
        const std::string& source;
        const char* script;
    } cases[] = {
        {"memory", design, "hierarchy -top top; proc"},
        {"elaboration", design, "hierarchy -top top; proc; tribuf; memory_collect"},
        {"parent_first", parent_first, "hierarchy -top a_top; proc"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_documents(c.source, c.script, c.name);
    }
}

TEST(HdlYosysRtlil, ReadsTheCorpusAsWriteJsonGivesIt) {
    TORVANE_REQUIRE_TOOLS("yosys");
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
        {"module \\m\n  wire \\a\n  process $p\n  end\nend\n", "line 3: `process` is not read here"},
        {"module \\m\n  wire \\a\n", "the text ends inside a module"},
        {"module \\m\n  wire \\a\n  connect \\a \\b\nend\n", "line 3: no wire \\b"},
        {"module \\m\n  wire width 2 \\a\n  connect \\a 3'101\nend\n", "line 3: a connection of signals of different widths"},
        {"end\n", "line 1: `end` outside a module"},
        {"module \\m\n  attribute \\x 1\n  connect \\a \\a\nend\n", "line 3: attributes of nothing"},
        {"module \\m\n  wire \\a\n  cell $not $n\n    connect \\Y \\a\n  end\n  wire \\b\nend\n",
         "line 6: a wire after cells or memories"},
        {"module \\m\n  wire \\a\n  connect \\a 1'0\n  wire \\b\nend\n", "line 4: a wire after the module's connections"},
        {"module \\m\n  wire \\a\n  cell $not $n\n    connect \\Y \\c\n  end\nend\n", "line 4: no wire \\c"},
    };
    for (const CASE& c : cases) {
        HDL_YOSYS_DOC doc;
        std::string why;
        EXPECT_FALSE(hdl_yosys_read_rtlil(c.text, &doc, false, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(doc.modules(), nullptr);
    }
}

// Cells go into the document as they are read: an instance of a module
// read later waits for its port directions, a cell of a type nothing
// defines gets none, and the bits of both are numbered in text order
// through the connections read last (a bit tied to a constant becomes it).
TEST(HdlYosysRtlil, NumbersCellBitsThroughConnectionsReadLast) {
    const char* text =
        "module \\a\n"
        "  wire width 2 input 1 \\i\n"
        "  wire output 2 \\o\n"
        "  wire \\n\n"
        "  wire \\m\n"
        "  cell \\b \\u\n"
        "    connect \\B \\n\n"
        "    connect \\A \\i\n"
        "    connect \\Y \\o\n"
        "  end\n"
        "  cell \\c \\v\n"
        "    connect \\P { \\i [0] \\n \\m }\n"
        "  end\n"
        "  cell $not $w\n"
        "    connect \\A \\m\n"
        "    connect \\Y \\o\n"
        "  end\n"
        "  connect \\n 1'1\n"
        "  connect \\m \\i [1]\n"
        "end\n"
        "module \\b\n"
        "  wire width 2 input 1 \\A\n"
        "  wire inout 3 \\B\n"
        "  wire output 2 \\Y\n"
        "end\n";
    HDL_YOSYS_DOC doc;
    std::string why;
    ASSERT_TRUE(hdl_yosys_read_rtlil(text, &doc, true, &why)) << why;
    ASSERT_NE(doc.modules(), nullptr);
    const HDL_YOSYS_VALUE& cells = doc.modules()->at("a").at("cells");
    struct CASE {
        const char* cell;
        const char* directions;  // null when the cell has none
        const char* connections;
    } cases[] = {
        {"u", R"({"A":"input","B":"inout","Y":"output"})", R"({"A":[2,3],"B":["1"],"Y":[4]})"},
        {"v", nullptr, R"({"P":[3,"1",2]})"},
        {"$w", R"({"A":"input","Y":"output"})", R"({"A":[3],"Y":[4]})"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cell);
        const HDL_YOSYS_VALUE& cell = cells.at(c.cell);
        EXPECT_EQ(cell.contains("port_directions"), c.directions != nullptr);
        if (c.directions) {
            EXPECT_EQ(cell.at("port_directions").dump(), c.directions);
        }
        EXPECT_EQ(cell.at("connections").dump(), c.connections);
    }
    EXPECT_EQ(doc.modules()->at("a").at("netnames").at("m").at("bits").dump(), "[3]");
}

namespace {

// RTLIL as write_rtlil lays it out: attributes, parameters, a memory, a
// parent before its child, connections last.
const char* kFollowed =
    "# Generated by a test\n"
    "autoidx 7\n"
    "attribute \\top 1\n"
    "attribute \\src \"t.v:1.1-9.10\"\n"
    "module \\a\n"
    "  parameter \\DEPTH 8\n"
    "  attribute \\keep 1\n"
    "  wire width 2 input 1 \\i\n"
    "  wire output 2 \\o\n"
    "  attribute \\mark \"01x\"\n"
    "  wire \\n\n"
    "  wire $m\n"
    "  attribute \\src \"t.v:3.3-3.20\"\n"
    "  memory width 4 size 8 \\mem\n"
    "  attribute \\src \"t.v:5.3-5.30\"\n"
    "  cell \\b \\u\n"
    "    parameter \\W 2\n"
    "    parameter \\NAME \"x y\"\n"
    "    connect \\B \\n\n"
    "    connect \\A \\i\n"
    "    connect \\Y \\o\n"
    "  end\n"
    "  cell $not $w\n"
    "    parameter \\A_WIDTH 1\n"
    "    connect \\A $m\n"
    "    connect \\Y \\o\n"
    "  end\n"
    "  connect \\n 1'1\n"
    "  connect $m \\i [1]\n"
    "end\n"
    "module \\b\n"
    "  wire width 2 input 1 \\A\n"
    "  wire inout 3 \\B\n"
    "  wire output 2 \\Y\n"
    "end";

// Writes text into a new file a piece at a time, each flushed (as yosys
// writes its file while it is followed).
void write_in_pieces(const fs::path& path, const std::string& text, size_t piece) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t at = 0; at < text.size(); at += piece) {
        out.write(text.data() + at, static_cast<std::streamsize>(std::min(piece, text.size() - at)));
        out.flush();
        std::this_thread::yield();
    }
}

// Whether this process holds the file at path open (the follower does
// once it found it).
bool held_open(const fs::path& path) {
    std::error_code ec;
    const fs::path file = fs::canonical(path, ec);
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone) == file) return true;
    }
    return false;
}

}  // namespace

// Read while it is written, a file gives the document, or the refusal at
// the same line, that reading it whole gives, however its writes cut its
// lines: a line goes in once its end has come, and the last one, without
// its end, once the writer is done.
TEST(HdlYosysRtlil, FollowerReadsTheFileAsReadingItWholeDoes) {
    const std::string text = kFollowed;
    const std::string cut = text.substr(0, text.find("connect \\Y \\o"));  // inside a cell
    std::string refused = text;
    refused.replace(refused.find("cell $not"), 9, "process $p");
    struct CASE {
        const char* name;
        const std::string& text;
        size_t piece;
        bool public_wires;
    } cases[] = {
        {"whole", text, 1 << 16, false},
        {"byte_by_byte", text, 1, true},
        {"pieces_cutting_lines", text, 7, false},
        {"cut_inside_a_statement", cut, 5, false},
        {"refused_halfway", refused, 3, true},
    };
    fs::path dir = scratch_dir("torvane_hdl_rtlil_", "follow");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HDL_YOSYS_DOC whole;
        std::string whole_why;
        const bool whole_read = hdl_yosys_read_rtlil(c.text, &whole, c.public_wires, &whole_why);
        EXPECT_EQ(whole_read, &c.text == &text) << whole_why;

        const fs::path path = dir / c.name;
        fs::remove(path);
        HDL_YOSYS_DOC followed;
        HDL_RTLIL_FOLLOWER follower(path.string(), &followed, c.public_wires);
        std::thread writer([&] { write_in_pieces(path, c.text, c.piece); });
        writer.join();
        std::string why;
        EXPECT_EQ(follower.finish(path.string(), &why), whole_read ? HDL_RTLIL_FOLLOWER::READ : HDL_RTLIL_FOLLOWER::REFUSED);
        EXPECT_EQ(why, whole_why);
        EXPECT_EQ(followed.root().dump(), whole.root().dump());
    }
}

// The reading counts only for the file followed, read to its end where it
// lies now (a move keeps it); a file that never came, or another one at
// the path, is the caller's to read. A reading called off (yosys failed
// halfway through the file) ends at once, and the next one reads afresh.
TEST(HdlYosysRtlil, FollowerLeavesAnyOtherFileToTheCaller) {
    const std::string text = kFollowed;
    fs::path dir = scratch_dir("torvane_hdl_rtlil_", "follow_other");
    struct CASE {
        const char* name;
        bool written, moved, replaced;
        HDL_RTLIL_FOLLOWER::OUTCOME outcome;
    } cases[] = {
        {"never_written", false, false, false, HDL_RTLIL_FOLLOWER::NOT_READ},
        {"moved", true, true, false, HDL_RTLIL_FOLLOWER::READ},
        {"another_file_there", true, false, true, HDL_RTLIL_FOLLOWER::NOT_READ},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name, final_path = dir / (std::string(c.name) + ".final");
        fs::remove(path);
        fs::remove(final_path);
        HDL_YOSYS_DOC doc;
        HDL_RTLIL_FOLLOWER follower(path.string(), &doc, false);
        if (c.written) write_in_pieces(path, text, 64);
        // Moved once followed (as yosys' file is once yosys answers).
        while (c.moved && !held_open(path)) std::this_thread::yield();
        if (c.moved) fs::rename(path, final_path);
        if (c.replaced) write_in_pieces(final_path, text, 1 << 16);
        std::string why;
        EXPECT_EQ(follower.finish(c.written ? final_path.string() : path.string(), &why), c.outcome) << why;
        if (c.outcome == HDL_RTLIL_FOLLOWER::READ) {
            EXPECT_NE(doc.modules(), nullptr);
        }
    }

    const fs::path path = dir / "called_off";
    fs::remove(path);
    {
        HDL_YOSYS_DOC doc;
        HDL_RTLIL_FOLLOWER follower(path.string(), &doc, false);
        write_in_pieces(path, text.substr(0, text.size() / 2), 16);
        follower.stop();
    }
    fs::remove(path);
    HDL_YOSYS_DOC doc;
    HDL_RTLIL_FOLLOWER follower(path.string(), &doc, false);
    write_in_pieces(path, text, 16);
    std::string why;
    EXPECT_EQ(follower.finish(path.string(), &why), HDL_RTLIL_FOLLOWER::READ) << why;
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

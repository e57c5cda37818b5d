#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "hdl/hdl_elab_front.h"
#include "hdl/hdl_elaborate.h"
#include "hdl_elab_fixture.h"
#include "ipc/ipc_tool.h"
#include "test_requirements.h"

// The modules holding a memory or a multiplexer of constants, which the
// memory selection looks in.
#define IN "A:$torvane_memories/"
// The modules writing a memory without a clock (marked before the memories
// are collected), in which the selection looks for memories so written.
#define UNCLOCKED "A:$torvane_unclocked_writes/"
// Memories of up to eight write ports, all clocked, in those modules.
#define CLOCKED                                                                                                     \
    " " UNCLOCKED "r:WR_CLK_ENABLE=1'b1 " UNCLOCKED "r:WR_CLK_ENABLE=2'b11 %u " UNCLOCKED                            \
    "r:WR_CLK_ENABLE=3'b111 %u " UNCLOCKED "r:WR_CLK_ENABLE=4'b1111 %u " UNCLOCKED "r:WR_CLK_ENABLE=5'b11111 %u "    \
    UNCLOCKED "r:WR_CLK_ENABLE=6'b111111 %u " UNCLOCKED "r:WR_CLK_ENABLE=7'b1111111 %u " UNCLOCKED                  \
    "r:WR_CLK_ENABLE=8'b11111111 %u"
// The memories that become registers: never read, or (only in a module
// that writes one without a clock) written without a clock or at more than
// eight ports; the modules are marked for the selection and the marks go
// again.
#define MEMORY_SELECTION                                                                                           \
    "setattr -mod -set $torvane_memories 1 t:$memwr* %m; setattr -mod -set $torvane_unclocked_writes 1 " IN          \
    "t:$memwr* " IN "r:CLK_ENABLE=1'b0 %i %m; setattr -mod -unset $torvane_memories A:$torvane_memories; "           \
    "memory_collect m:* %m t:$mem* %m; setattr -mod -set $torvane_memories 1 t:$mem_v2 t:$bmux %u %m; select " IN    \
    "t:$mem_v2 " IN "r:RD_PORTS=0 %i " UNCLOCKED "t:$mem_v2 " UNCLOCKED "r:WR_PORTS>0 %i" CLOCKED " %d %u " IN       \
    "t:$bmux %u; setattr -mod -unset $torvane_memories A:$torvane_memories; setattr -mod -unset "                    \
    "$torvane_unclocked_writes A:$torvane_unclocked_writes"

// yosys' proc: its steps on the modules holding a process, its constant
// folding on all.
#define PROC "proc -noopt p:* %m; opt_expr -keepdc"

// yosys' memory pass step by step, on the selected memories.
#define MEMORY_STEPS                                                                                              \
    "; opt_mem; opt_mem_priority; opt_mem_feedback; memory_bmux2rom; memory_dff; memory_share; opt_mem_widen; " \
    "memory_collect; memory_map; select -clear"

// Both roads get their script from one function: the parameters go in the
// same way, and only the passes after the hierarchy differ.
TEST(HdlElabFront, OneScriptForBothRoads) {
    struct CASE {
        std::vector<std::pair<std::string, std::string>> parameters;
        HDL_ELAB_PASSES passes;
        const char* script;  // "" for a refused request
        const char* error;
        bool rams = true;  // memories kept whole for RAM cells on the design model
    };
    const CASE cases[] = {
        {{}, HDL_ELAB_FOR_GATE_NETLIST, "hierarchy -top t; " PROC "; tribuf; memory_collect", ""},
        {{}, HDL_ELAB_FOR_DESIGN_MODEL, "hierarchy -check -top t; " PROC "; memory m:* %m t:$mem* %m t:$bmux %m",
         "", false},
        // Memories stay whole unless never read or written without a clock.
        {{}, HDL_ELAB_FOR_DESIGN_MODEL,
         "hierarchy -check -top t; " PROC "; " MEMORY_SELECTION MEMORY_STEPS, ""},
        // Missing modules stay for the elaboration to report.
        {{{"W", "8"}}, HDL_ELAB_FOR_DESIGN_MODEL_OPEN, "hierarchy -top t -chparam W 8; " PROC "; memory m:* %m t:$mem* %m t:$bmux %m",
         "", false},
        {{{"W", "8"}}, HDL_ELAB_FOR_DESIGN_MODEL_OPEN,
         "hierarchy -top t -chparam W 8; " PROC "; " MEMORY_SELECTION MEMORY_STEPS,
         ""},
        {{{"W", "8"}, {"S", "\"hi\""}, {"M", "4'b1010"}},
         HDL_ELAB_FOR_GATE_NETLIST,
         "chparam -set S \"hi\" t; hierarchy -top t -chparam W 8 -chparam M 4'b1010; " PROC "; tribuf; memory_collect",
         ""},
        {{{"W", "8"}},
         HDL_ELAB_FOR_DESIGN_MODEL,
         "hierarchy -check -top t -chparam W 8; " PROC "; " MEMORY_SELECTION MEMORY_STEPS,
         ""},
        {{{"W; shell", "8"}}, HDL_ELAB_FOR_GATE_NETLIST, "",
         "parameter name \"W; shell\" is not a plain Verilog identifier"},
        {{{"W", "8; shell"}}, HDL_ELAB_FOR_DESIGN_MODEL, "",
         "value \"8; shell\" of parameter \"W\" is not a Verilog constant"},
    };
    for (const CASE& c : cases) {
        HDL_ELAB_REQUEST request;
        request.top = "t";
        request.parameters = c.parameters;
        request.model_rams = c.rams;
        std::string script, error;
        const bool made = hdl_elab_script(request, c.passes, &script, &error);
        EXPECT_EQ(made, *c.error == '\0');
        if (*c.error == '\0') {
            EXPECT_EQ(script, c.script);
        }
        EXPECT_EQ(error, c.error);
    }
}

namespace {

std::string text_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The netlist yosys writes after reading source (deferred or not) and
// running script, and what it said on the way.
struct WRITTEN {
    std::string netlist, said;
};

WRITTEN written(const std::string& source, const std::string& read, const std::string& script,
                const std::filesystem::path& il) {
    IPC_TOOL_RUNNER yosys(300);
    IPC_TOOL_RESULT r = yosys.run(IPC_TOOL_YOSYS,
                                  {"-q", "-p", read + " " + source + "; " + script + "; write_rtlil " + il.string()});
    EXPECT_TRUE(r.ok()) << r.process.err << r.process.out;
    return {text_of(il), r.process.err + r.process.out};
}

}  // namespace

// The passes after the hierarchy leave proc's steps out of the modules that
// hold no process: both roads' netlists and messages are yosys' own proc's,
// on modules with processes of every kind (flip-flops with an asynchronous
// reset and initial values, latches beside plain multiplexers, memories and
// a case table turned into a ROM) next to modules without one, whose
// logic proc's constant folding still simplifies.
TEST(HdlElabFront, ProcStepsOnlyWhereProcessesAreGiveProcsNetlist) {
    TORVANE_REQUIRE_TOOLS("yosys");
    struct DESIGN {
        const char* name;
        const char* text;
    } designs[] = {
        {"processes beside plain modules", R"(module leaf (input s, input [3:0] a, input [3:0] b, output [3:0] y,
            output [3:0] z, output w);
  assign y = s ? a : a;
  assign z = (a & 4'b0000) | (b ^ 4'b0000);
  assign w = &{s, 1'b1};
endmodule
module top (input clk, input rst, input en, input s, input [3:0] a, input [3:0] b, output reg [3:0] q,
            output reg [3:0] l, output [3:0] m, output [3:0] y, output [3:0] z, output w);
  initial q = 4'd5;
  always @(posedge clk or posedge rst)
    if (rst) q <= 4'd0; else if (en) q <= a + b;
  always @* if (en) l = s ? a : b;
  assign m = en ? (s ? b : a) : 4'bx;
  leaf u (.s(s), .a(a), .b(b), .y(y), .z(z), .w(w));
endmodule
)"},
        {"memories and a table", R"(module table (input [1:0] i, output [3:0] o);
  assign o = i == 2'd0 ? 4'h3 : i == 2'd1 ? 4'h9 : i == 2'd2 ? 4'hc : 4'h5;
endmodule
module top (input clk, input we, input [2:0] wa, input [2:0] ra, input [7:0] d, input [1:0] k,
            output [7:0] q, output reg [7:0] r, output reg [3:0] t, output [3:0] o);
  reg [7:0] mem [0:7];
  always @(posedge clk) begin
    if (we) mem[wa] <= d;
    r <= mem[ra];
  end
  assign q = mem[ra ^ 3'd1];
  always @* case (k)
    2'd0: t = 4'h1;
    2'd1: t = 4'h4;
    2'd2: t = 4'h2;
    default: t = 4'h8;
  endcase
  table u (.i(k), .o(o));
endmodule
)"},
        {"no process at all", R"(module inner (input [2:0] a, output [2:0] y);
  assign y = a ^ 3'b000;
endmodule
module top (input [2:0] a, input c, output [2:0] y, output [2:0] n);
  inner u (.a(a), .y(y));
  assign n = c ? ~a : ~a;
endmodule
)"},
    };
    struct ROAD {
        HDL_ELAB_PASSES passes;
        std::string procs;  // the same road through yosys' proc
    } roads[] = {
        {HDL_ELAB_FOR_GATE_NETLIST, "hierarchy -top top; proc; tribuf; memory_collect"},
        {HDL_ELAB_FOR_DESIGN_MODEL, "hierarchy -check -top top; proc; " + hdl_elab_model_memory_passes(true)},
    };
    std::filesystem::path dir = hdl_elab_fixture::scratch_dir("torvane_elab_front_", "proc");
    for (const DESIGN& d : designs) {
        const std::string source = hdl_elab_fixture::write_file(dir / "design.v", d.text);
        for (const ROAD& road : roads) {
            HDL_ELAB_REQUEST request;
            request.top = "top";
            std::string script, error;
            ASSERT_TRUE(hdl_elab_script(request, road.passes, &script, &error)) << error;
            for (const char* read : {"read_verilog -defer", "read_verilog"}) {
                SCOPED_TRACE(std::string(d.name) + ", " + script + ", " + read);
                const WRITTEN ours = written(source, read, script, dir / "ours.il");
                const WRITTEN procs = written(source, read, road.procs, dir / "procs.il");
                EXPECT_FALSE(ours.netlist.empty());
                EXPECT_EQ(ours.netlist, procs.netlist);
                EXPECT_EQ(ours.said, procs.said);
            }
        }
    }
}

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hdl/hdl_elab_front.h"
#include "hdl/hdl_elaborate.h"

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
        {{}, HDL_ELAB_FOR_GATE_NETLIST, "hierarchy -top t; proc; tribuf; memory_collect", ""},
        {{}, HDL_ELAB_FOR_DESIGN_MODEL, "hierarchy -check -top t; proc; memory m:* %m t:$mem* %m t:$bmux %m",
         "", false},
        // Memories stay whole unless never read or written without a clock.
        {{}, HDL_ELAB_FOR_DESIGN_MODEL,
         "hierarchy -check -top t; proc; " MEMORY_SELECTION MEMORY_STEPS, ""},
        // Missing modules stay for the elaboration to report.
        {{{"W", "8"}}, HDL_ELAB_FOR_DESIGN_MODEL_OPEN, "hierarchy -top t -chparam W 8; proc; memory m:* %m t:$mem* %m t:$bmux %m",
         "", false},
        {{{"W", "8"}}, HDL_ELAB_FOR_DESIGN_MODEL_OPEN,
         "hierarchy -top t -chparam W 8; proc; " MEMORY_SELECTION MEMORY_STEPS,
         ""},
        {{{"W", "8"}, {"S", "\"hi\""}, {"M", "4'b1010"}},
         HDL_ELAB_FOR_GATE_NETLIST,
         "chparam -set S \"hi\" t; hierarchy -top t -chparam W 8 -chparam M 4'b1010; proc; tribuf; memory_collect",
         ""},
        {{{"W", "8"}},
         HDL_ELAB_FOR_DESIGN_MODEL,
         "hierarchy -check -top t -chparam W 8; proc; " MEMORY_SELECTION MEMORY_STEPS,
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

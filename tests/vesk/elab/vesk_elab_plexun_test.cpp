// A component whose entity comes from a plexun source file (one the
// hierarchy database marks as the compiler's own) gets no partition of its
// own even where the project asks for one: its init_file parameter becomes
// a parameter assignment made by the system on its instance, and the
// synthesis flow marks the component skipped (0x10) before RTL
// optimisation.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/engines.h"
#include "flow/vesk_synthesis_flow.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "mirv/mirv.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"
#include "vesk_elab_fixture.h"

namespace {

// The instance overrides INIT_FILE with "rom.hex" while rom itself defaults to an empty string, so
// a value of "rom.hex" found later can only have come from this instantiation.
const char* const kTop = R"(
module top(input clk, input [3:0] a, output [3:0] q);
  rom #(.INIT_FILE("rom.hex")) u_rom(.clk(clk), .a(a), .q(q));
endmodule
)";
const char* const kRom = R"(
module rom #(parameter INIT_FILE = "") (input clk, input [3:0] a, output reg [3:0] q);
  always @(posedge clk) q <= a;
endmodule
)";

// Filled by the engine hook below, whose lambda captures nothing and so needs a variable it can
// reach by name. Nothing clears it, so the expected size of one relies on a single synthesis run
// per process.
std::vector<uint32_t> g_component_flags;

class ElabPlexunTest : public VESK_ELAB_FIXTURE {
protected:
    // Engines go back to their defaults before the base teardown, also when an ASSERT has left the
    // test body early, so the replaced hook does not outlive the test.
    void TearDown() override {
        vesk_flow_reset_engines();
        VESK_ELAB_FIXTURE::TearDown();
    }
};

TEST_F(ElabPlexunTest, PlexunComponentGetsNoPartitionButItsInitFileAndTheSkipMark) {
    open_project("family = Fenwyr\ntop = top\npartition = rom : |u_rom\n", "top.v",
                 [](const std::filesystem::path& dir) {
                     std::ofstream(dir / "top.v") << kTop;
                     std::ofstream(dir / "rom.v") << kRom;
                 });
    // A fatal failure inside a helper returns only from that helper, so the body has to stop by
    // itself before it uses stage.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(stage->analyze_files({"rom.v"}, std::string()));
    HDB_NAMESPACE* flat = stage->get_compiler_facade()->get_flat_namespace();
    HDB_ENTITY* rom = flat->find_entity("rom");
    ASSERT_TRUE(rom != nullptr && rom->get_file() != nullptr);
    // Has to sit between analysis and elaboration: the entity and its file record are looked up
    // after analyze_files, and the partition count is checked right after elaborate.
    rom->get_file()->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12));

    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design->get_top_partition();
    ASSERT_TRUE(stage->elaborate(*top));
    // The one partition is top; honouring the project's request for |u_rom would make it two.
    EXPECT_EQ(design->partitions().size(), 1u);

    HDB_INSTANCE_NAME* u_rom = top->get_hdb()->get_root()->find_in_descendants("u_rom");
    ASSERT_NE(u_rom, nullptr);
    std::vector<std::string> init_files;
    // The suffix folds the system-made flag into the text, so one comparison checks value, flag
    // and the number of assignments. The same value without the flag would read "rom.hex" and
    // fail.
    for (HDB_OPTION* o : hdb_options_of(u_rom)) {
        HDB_ASSIGNMENT* a = o->get_assignment();
        if (a && a->is_parameter() && a->get_name() == "INIT_FILE")
            init_files.push_back(a->get_value_str() + (a->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE) ? " made" : ""));
    }
    EXPECT_EQ(init_files, (std::vector<std::string>{"rom.hex made"}));

    ASSERT_TRUE(stage->uniquify());
    // Reset comes first, since doing it after the next statement would drop the hook again.
    vesk_flow_reset_engines();
    vesk_flow_engines().rtl_pre_parallel = [](BASEX_ELABORATE_INFO* i, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n,
                                              bool* no) {
        // Flags are copied before the real engine is called, so they show what the flow had set by
        // then and not what the optimisation left behind. Entries of nodes() can be null.
        for (CDB_SGATE_NODE* node : n->nodes())
            if (node && node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) g_component_flags.push_back(node->get_flags());
        return opt_run_pre_parallel_rtl(i, h, n, no);
    };
    stage->synthesize(*top, false, false, VESK_RTL_STAGE::FLOW::HLS);
    ASSERT_EQ(g_component_flags.size(), 1u);
    EXPECT_NE(g_component_flags[0] & 0x10u, 0u);
}

}  // namespace

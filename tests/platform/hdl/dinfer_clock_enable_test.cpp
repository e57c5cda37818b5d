// Clock-enable inference on a design model read from Verilog: registers
// that hold their value unless a condition picks new data get that
// condition as their enable (inverted when the hold is on the selected
// side), the hold multiplexers go, and registers whose hold is under a
// synchronous reset, an existing enable or a shared multiplexer output keep
// their form. The model behaves as its source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ddm/ddm.h"
#include "dinfer/dinfer.h"
#include "equiv_check.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "sgate/sgate.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

// Per output port the registers drive: flip-flops, how many have an enable,
// how many an inverted one.
struct FLOPS {
    int count = 0;
    int enabled = 0;
    int inverted = 0;
};

std::map<std::string, FLOPS> flops_of(const DDM_MODULE* m) {
    std::map<std::string, FLOPS> out;
    for (const DDM_INSTANCE* inst : m->iter_instances()) {
        if (inst->get_module()->get_sgate_type() != CDB_SGATE_DFF_ENUM) continue;
        const DDM_INST_PORT* en = inst->iter_inst_ports()[5];
        const DDM_NET* q = inst->iter_inst_ports()[0]->get_net();
        if (!q || q->num_ports() == 0) continue;
        std::string name = q->port_at(0)->get_name();
        name = name.substr(0, name.find('['));
        FLOPS& f = out[name];
        ++f.count;
        f.enabled += en->get_net() != nullptr;
        f.inverted += en->get_net() && en->is_inverted();
    }
    return out;
}

int muxes_of(const DDM_MODULE* m) {
    int n = 0;
    for (const DDM_INSTANCE* inst : m->iter_instances()) n += inst->get_module()->get_name() == "MUX21";
    return n;
}

}  // namespace

TEST(DinferClockEnable, HoldMultiplexersBecomeEnables) {
    TORVANE_REQUIRE_TOOLS("yosys");
    std::string tmpl = (fs::temp_directory_path() / "torvane_dinfer_XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const std::string src = (dir / "top.v").string();
    std::ofstream(src) << R"(
module top(input clk, input rst, input en, input [3:0] d, output [3:0] qa, output [3:0] qb, output [3:0] qc,
           output [3:0] qd, output [3:0] qe, output tap);
  reg [3:0] a, b, c, e;
  reg [3:0] s = 4'd0;
  // Loads when en is high: the enable is en.
  always @(posedge clk) if (en) a <= d;
  // Holds when en is high: the enable is en inverted.
  always @(posedge clk) if (en) b <= b; else b <= d ^ 4'h5;
  // A synchronous reset over the hold: no enable (the reset loads too).
  always @(posedge clk) if (rst) c <= 4'd0; else if (en) c <= d;
  // An asynchronous clear beside the hold: the enable, the clear kept.
  always @(posedge clk or posedge rst) if (rst) e <= 4'd0; else if (en) e <= e + 4'd1;
  // The hold's multiplexer output is read elsewhere too: the enable, and
  // the multiplexer stays for its other reader.
  wire [3:0] next = en ? d : s;
  always @(posedge clk) s <= next;
  assign qa = a;
  assign qb = b;
  assign qc = c;
  assign qd = s;
  assign qe = e;
  assign tap = next[0];
endmodule
)";
    DDM_YOSYS_OPTIONS options;
    options.top = "top";
    std::string error;
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;
    const DDM_MODULE* top = db->get_top_module();
    const int muxes_before = muxes_of(top);

    EXPECT_EQ(dopt_infer_clk_ena(db.get()), 16u);
    std::map<std::string, FLOPS> flops = flops_of(top);
    for (const char* port : {"qa", "qb", "qc", "qd", "qe"}) EXPECT_EQ(flops[port].count, 4) << port;
    EXPECT_EQ(flops["qa"].enabled, 4);
    EXPECT_EQ(flops["qa"].inverted, 0);
    EXPECT_EQ(flops["qb"].enabled, 4);
    EXPECT_EQ(flops["qb"].inverted, 4);
    EXPECT_EQ(flops["qc"].enabled, 0);
    EXPECT_EQ(flops["qe"].enabled, 4);
    EXPECT_EQ(flops["qd"].enabled, 4);
    // a, b and e lose their hold multiplexers, s those of bits 1 to 3 (tap
    // reads bit 0's), c none.
    EXPECT_EQ(muxes_before - muxes_of(top), 15);
    // Nothing more to infer the second time.
    EXPECT_EQ(dopt_infer_clk_ena(db.get()), 0u);

    std::ostringstream text;
    ASSERT_TRUE(ddm_write_verilog(*db, text, &error)) << error;
    const std::string written = (dir / "model.v").string();
    std::ofstream(written) << text.str();
    TORVANE_REQUIRE_EQUIV_CHECK();
    const std::string differs = torvane_test::equiv_check({"--gold", src, "--gate", written, "--top", "top"});
    EXPECT_EQ(differs, "");
    fs::remove_all(dir);
}

// The front end as a user waits for it: `torvane_syn` running
// `analyze_files; elaborate` on a project, timed as a whole process against
// `yosys -p "read_verilog FILE; hierarchy -top TOP; proc"` doing the same
// work, the two run in turn in one benchmark (A B A B ...) and compared
// median against median. Counters: ratio_to_yosys (aim: at most 1.5), and
// for our own part (reading the netlist yosys wrote, building and naming the gate
// netlist, measured in a child process) own_us_per_cell and
// own_peak_bytes_per_cell (aim: under 10 us and 1 KB), a cell being a node
// of the gate netlist. The VHDL benchmark times the VHDL path against the
// Verilog path for the same circuit (ratio_to_verilog), against the same
// work done by hand (ghdl converting the circuit to Verilog, then yosys
// reading it as above: ratio_to_ghdl_yosys, aim: at most 1.5), and ghdl's
// conversion of the circuit alone (ghdl_s), which the VHDL path cannot take
// less than.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_peak.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "ipc/ipc.h"
#include "ipc/ipc_tool.h"
#include "sgate/sgate.h"

namespace {

namespace fs = std::filesystem;
using CLOCK = std::chrono::steady_clock;
constexpr double time_limit_s = 300;
constexpr int pairs = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Wall seconds of one run, or -1 when it failed.
double seconds_of(const std::vector<std::string>& argv, const std::string& dir = "") {
    IPC_COMMAND cmd(argv);
    cmd.set_time_limit(time_limit_s);
    if (!dir.empty()) cmd.set_working_directory(dir);
    auto t0 = CLOCK::now();
    IPC_RESULT r = cmd.run();
    double s = std::chrono::duration<double>(CLOCK::now() - t0).count();
    return r.ok() ? s : -1;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A project folder running analyze_files and elaborate on the files.
std::string make_project(const std::string& name, const std::string& top, const std::vector<std::string>& files) {
    fs::path dir = fs::temp_directory_path() / ("torvane_bench_" + std::to_string(::getpid()) + "_" + name);
    fs::create_directories(dir);
    write_text(dir / "torvane.settings", "family = Fenwyr\ntop = " + top + "\n");
    std::string list;
    for (const auto& f : files) list += " {" + f + "}";
    write_text(dir / "flow.tcl", "package require ::torvane::interactive_synthesis\nproject_open [pwd]\n"
                                 "analyze_files -files [list" + list + "]\nelaborate\n");
    return dir.string();
}

struct OWN_PART {
    double seconds = 0;
    double peak_bytes = 0;
    double nodes = 0;
};

// Our own part on the netlist yosys wrote for the elaboration (RTLIL or
// JSON, as the elaboration has it), in a child process so that its peak
// resident size is its own: map, parse, build and name.
OWN_PART own_part(const HDL_ELAB_NETLIST& netlist, const std::string& top) {
    double peak = 0;
    OWN_PART p = bench_peak::run_measured<OWN_PART>(
        [&] {
            OWN_PART q;
            auto t0 = CLOCK::now();
            std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
            CDB_SGATE_HIERARCHY h;
            HDL_ELAB_RESULT r;
            HDL_ELAB_REQUEST req;
            req.top = top;
            if (hdl_build_sgate_from_netlist(req, netlist, ns->get_root(), &h, &r))
                q.nodes = static_cast<double>(h.get_netlist()->node_count());
            q.seconds = std::chrono::duration<double>(CLOCK::now() - t0).count();
            return q;
        },
        &peak);
    p.peak_bytes = peak;
    return p;
}

// A: torvane_syn on the project, B: the yardstick (run in its folder, the
// project's by default); interleaved pairs.
bool time_pairs(benchmark::State& state, const std::string& project, const std::vector<std::string>& yardstick,
                double* ours, double* theirs, const std::string& yardstick_dir = "") {
    std::vector<double> a, b;
    for (int k = 0; k < pairs; ++k) {
        double ta = seconds_of({TORVANE_SYN, "-t", "flow.tcl"}, project);
        double tb = seconds_of(yardstick, yardstick_dir.empty() ? project : yardstick_dir);
        if (ta < 0 || tb < 0) {
            state.SkipWithError(ta < 0 ? "torvane_syn failed" : "the yardstick failed");
            return false;
        }
        a.push_back(ta);
        b.push_back(tb);
    }
    *ours = median(a);
    *theirs = median(b);
    return true;
}

void against_yosys(benchmark::State& state, const std::string& name, const std::string& file, const std::string& top) {
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys is not installed");
        return;
    }
    std::string project = make_project(name, top, {file});
    HDL_ELAB_NETLIST netlist;
    HDL_ELAB_REQUEST req;
    req.sources = {file};
    req.top = top;
    HDL_ELAB_RESULT res;
    if (!hdl_elaborate_write_netlist(req, project, &netlist, &res)) {
        state.SkipWithError(res.messages_text().c_str());
        return;
    }
    double ours = 0, theirs = 0;
    std::vector<double> own_s, own_bytes;
    double nodes = 0;
    for (auto _ : state) {
        if (!time_pairs(state, project, {"yosys", "-q", "-p", "read_verilog " + file + "; hierarchy -top " + top + "; proc"},
                        &ours, &theirs))
            break;
        for (int k = 0; k < pairs; ++k) {
            OWN_PART p = own_part(netlist, top);
            own_s.push_back(p.seconds);
            own_bytes.push_back(p.peak_bytes);
            nodes = p.nodes;
        }
    }
    fs::remove_all(project);
    if (nodes <= 0) return;
    state.counters["ours_s"] = ours;
    state.counters["yosys_s"] = theirs;
    state.counters["ratio_to_yosys"] = ours / theirs;
    state.counters["cells"] = nodes;
    state.counters["own_us_per_cell"] = median(own_s) * 1e6 / nodes;
    state.counters["own_peak_bytes_per_cell"] = median(own_bytes) / nodes;
    std::printf("%s: %.3f s vs yosys %.3f s, ratio %.2f; own part %.2f us and %.0f bytes per cell (%.0f cells)\n",
                name.c_str(), ours, theirs, ours / theirs, median(own_s) * 1e6 / nodes, median(own_bytes) / nodes,
                nodes);
}

void BM_process_picorv32(benchmark::State& state) {
    against_yosys(state, "picorv32", std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32");
}
void BM_process_epfl_arbiter(benchmark::State& state) {
    against_yosys(state, "arbiter", std::string(TORVANE_CORPUS) + "/epfl/arbiter.v", "top");
}
void BM_process_epfl_ctrl(benchmark::State& state) {
    against_yosys(state, "ctrl", std::string(TORVANE_CORPUS) + "/epfl/ctrl.v", "top");
}

// One counter with a synchronous reset, written in both languages.
const char* counter_vhdl = R"(library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
entity counter is
  port (clk, rst, en : in std_logic; q : out std_logic_vector(15 downto 0));
end entity;
architecture rtl of counter is
  signal r : unsigned(15 downto 0);
begin
  process (clk) begin
    if rising_edge(clk) then
      if rst = '1' then r <= (others => '0'); elsif en = '1' then r <= r + 3; end if;
    end if;
  end process;
  q <= std_logic_vector(r);
end architecture;
)";
const char* counter_verilog = R"(module counter(input clk, input rst, input en, output [15:0] q);
  reg [15:0] r;
  always @(posedge clk) if (rst) r <= 16'd0; else if (en) r <= r + 16'd3;
  assign q = r;
endmodule
)";

void BM_process_vhdl_against_verilog(benchmark::State& state) {
    if (ipc_find_program("yosys").empty() || ipc_find_program("ghdl").empty()) {
        state.SkipWithError("yosys or ghdl is not installed");
        return;
    }
    std::string vhdl = make_project("vhdl", "counter", {"counter.vhd"});
    std::string verilog = make_project("verilog", "counter", {"counter.v"});
    write_text(fs::path(vhdl) / "counter.vhd", counter_vhdl);
    write_text(fs::path(verilog) / "counter.v", counter_verilog);
    double ours = 0, theirs = 0;
    // The same work done by hand: ghdl converts the counter to Verilog, then
    // yosys reads it as the Verilog yardstick does; the two runs back to back.
    const std::string converted = (fs::path(vhdl) / "converted.v").string();
    IPC_COMMAND convert({ipc_tool_program_to_run(IPC_TOOL_GHDL), "--synth", "--std=08", "-fsynopsys", "-frelaxed",
                         "--out=verilog", "counter.vhd", "-e", "counter"});
    convert.set_working_directory(vhdl);
    convert.set_time_limit(time_limit_s);
    const std::vector<std::string> read = {"yosys", "-q", "-p",
                                           "read_verilog " + converted + "; hierarchy -top counter; proc"};
    std::vector<double> ghdl, by_hand, ours_by_hand;
    for (auto _ : state) {
        if (!time_pairs(state, vhdl, {TORVANE_SYN, "-t", "flow.tcl"}, &ours, &theirs, verilog)) break;
        for (int k = 0; k < pairs; ++k) {
            ours_by_hand.push_back(seconds_of({TORVANE_SYN, "-t", "flow.tcl"}, vhdl));
            auto t0 = CLOCK::now();
            IPC_RESULT c = convert.run();
            if (c.ok()) write_text(converted, c.out);
            double g = std::chrono::duration<double>(CLOCK::now() - t0).count();
            double y = c.ok() ? seconds_of(read, vhdl) : -1;
            if (y < 0 || ours_by_hand.back() < 0) {
                state.SkipWithError("the by-hand conversion failed");
                break;
            }
            ghdl.push_back(g);
            by_hand.push_back(g + y);
        }
    }
    fs::remove_all(vhdl);
    fs::remove_all(verilog);
    double mine = median(ours_by_hand), hand = median(by_hand);
    state.counters["vhdl_s"] = ours;
    state.counters["verilog_s"] = theirs;
    state.counters["ratio_to_verilog"] = theirs > 0 ? ours / theirs : 0;
    state.counters["ghdl_s"] = median(ghdl);
    state.counters["ratio_to_ghdl_yosys"] = hand > 0 ? mine / hand : 0;
    std::printf("vhdl path %.3f s vs verilog path %.3f s, ratio %.2f; ghdl's conversion alone %.3f s; "
                "vhdl path %.3f s vs ghdl then yosys by hand %.3f s, ratio %.2f\n",
                ours, theirs, theirs > 0 ? ours / theirs : 0, median(ghdl), mine, hand, hand > 0 ? mine / hand : 0);
}

}  // namespace

BENCHMARK(BM_process_picorv32)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_process_epfl_arbiter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_process_epfl_ctrl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_process_vhdl_against_verilog)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();

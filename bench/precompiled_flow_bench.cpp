// The pre-compiled flow as a user waits for it: a top whose child partitions
// are all pre-compiled (each names the design database of a project that
// synthesized that circuit alone) against the same top with the circuits'
// sources, synthesized. Both are `torvane_syn --project DIR` as a whole
// process, run in turn (A B A B ...), and compared median against median.
// The pre-compiled run must say that it replaced every partition and report
// each one as pre-compiled, else the benchmark fails. Counters:
// synthesized_s, precompiled_s and speedup (aim: at least 10).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ipc/ipc.h"

namespace {

namespace fs = std::filesystem;
using CLOCK = std::chrono::steady_clock;
constexpr double time_limit_s = 900;
constexpr int pairs = 3;

// The circuits under the top: a corpus file each, renamed so that they can
// sit side by side (the corpus names every circuit "top").
struct CIRCUIT {
    const char* module;
    const char* file;
    std::vector<std::string> inputs, outputs;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string read_text(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The circuit's text under its own module name, and its port lists from
// its "input ...;" and "output ...;" statements (the corpus declares every
// port as a single bit, most as escaped names).
std::string load_circuit(CIRCUIT& c) {
    std::string text = read_text(c.file);
    size_t at = text.find("module top");
    if (at == std::string::npos) return {};
    text.replace(at, 10, std::string("module ") + c.module);
    std::stringstream statements(text);
    std::string statement;
    while (std::getline(statements, statement, ';')) {
        statement = trim(statement);
        std::vector<std::string>* list = statement.rfind("input", 0) == 0    ? &c.inputs
                                         : statement.rfind("output", 0) == 0 ? &c.outputs
                                                                             : nullptr;
        if (!list) continue;
        std::stringstream names(statement.substr(list == &c.inputs ? 5 : 6));
        std::string name;
        while (std::getline(names, name, ',')) list->push_back(trim(name));
    }
    return text;
}

// An escaped name ends at white space.
std::string id(const std::string& name) { return name + " "; }

std::string stub_of(const CIRCUIT& c) {
    std::string s = std::string("module ") + c.module + "(";
    bool first = true;
    for (const auto* list : {&c.inputs, &c.outputs})
        for (const auto& p : *list) s += (first ? "" : ", ") + id(p), first = false;
    s += ");\n";
    for (const auto& p : c.inputs) s += "  input " + id(p) + ";\n";
    for (const auto& p : c.outputs) s += "  output " + id(p) + ";\n";
    return s + "endmodule\n";
}

// The top: each circuit at |u_<module> on buses of its own.
std::string top_of(const std::vector<CIRCUIT>& circuits) {
    std::string ports, body;
    for (const auto& c : circuits) {
        const std::string m = c.module;
        ports += (ports.empty() ? "" : ", ") + std::string("input [") + std::to_string(c.inputs.size() - 1) + ":0] i_" +
                 m + ", output [" + std::to_string(c.outputs.size() - 1) + ":0] o_" + m;
        body += "  " + m + " u_" + m + "(";
        for (size_t k = 0; k < c.inputs.size(); ++k)
            body += (k ? ", ." : ".") + id(c.inputs[k]) + "(i_" + m + "[" + std::to_string(k) + "])";
        for (size_t k = 0; k < c.outputs.size(); ++k)
            body += ", ." + id(c.outputs[k]) + "(o_" + m + "[" + std::to_string(k) + "])";
        body += ");\n";
    }
    return "module wrap(" + ports + ");\n" + body + "endmodule\n";
}

struct RUN {
    double seconds = -1;  // -1: the run failed
    std::string out;
};

RUN run_project(const fs::path& dir) {
    IPC_COMMAND cmd({TORVANE_SYN, "--project", "."});
    cmd.set_time_limit(time_limit_s);
    cmd.set_working_directory(dir.string());
    auto t0 = CLOCK::now();
    IPC_RESULT r = cmd.run();
    RUN run;
    run.out = r.out + r.err;
    if (r.ok()) run.seconds = std::chrono::duration<double>(CLOCK::now() - t0).count();
    return run;
}

void BM_PrecompiledFlowAgainstSynthesis(benchmark::State& state) {
    std::vector<CIRCUIT> circuits = {{"arbiter", TORVANE_CORPUS "/epfl/arbiter.v", {}, {}},
                                     {"max", TORVANE_CORPUS "/epfl/max.v", {}, {}}};
    const fs::path root = fs::temp_directory_path() / ("torvane_precompiled_flow_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path pre = root / "precompiled", syn = root / "synthesized";
    fs::create_directories(pre);
    fs::create_directories(syn);
    std::string pre_settings = "family = Fenwyr\ntop = wrap\nsource = wrap.v\n";
    std::string syn_settings = pre_settings;
    auto fail = [&](const std::string& why) {
        state.SkipWithError(why.c_str());
        fs::remove_all(root);
    };
    // Each circuit synthesized and saved alone, once (not timed).
    for (CIRCUIT& c : circuits) {
        const std::string m = c.module;
        const std::string text = load_circuit(c);
        if (text.empty() || c.inputs.empty() || c.outputs.empty()) return fail("cannot read " + std::string(c.file));
        const fs::path project = root / m;
        fs::create_directories(project);
        write_text(project / (m + ".v"), text);
        write_text(project / "torvane.settings", "family = Fenwyr\ntop = " + m + "\nsource = " + m + ".v\n");
        RUN a = run_project(project);
        if (a.seconds < 0) return fail("synthesizing " + m + " alone failed:\n" + a.out);
        write_text(pre / (m + "_stub.v"), stub_of(c));
        write_text(syn / (m + ".v"), text);
        pre_settings += "source = " + m + "_stub.v\npartition = " + m + " : |u_" + m +
                        "\nassign = PARTITION_DATABASE_FILE : |u_" + m + " : ../" + m + "/tv_db\n";
        syn_settings += "source = " + m + ".v\npartition = " + m + " : |u_" + m + "\n";
    }
    write_text(pre / "wrap.v", top_of(circuits));
    write_text(syn / "wrap.v", top_of(circuits));
    write_text(pre / "torvane.settings", pre_settings);
    write_text(syn / "torvane.settings", syn_settings);
    std::vector<double> with_precompiled, synthesized;
    for (auto _ : state) {
        for (int k = 0; k < pairs; ++k) {
            fs::remove_all(pre / "tv_db");
            fs::remove_all(syn / "tv_db");
            RUN a = run_project(pre);
            RUN b = run_project(syn);
            if (a.seconds < 0) return fail("the pre-compiled run failed:\n" + a.out);
            if (b.seconds < 0) return fail("the synthesized run failed:\n" + b.out);
            for (const CIRCUIT& c : circuits)
                if (a.out.find("to replace the partition " + std::string(c.module) + ".") == std::string::npos)
                    return fail("the pre-compiled run did not take partition " + std::string(c.module) + ":\n" + a.out);
            const std::string report = read_text(pre / "synthesis.rpt");
            for (const CIRCUIT& c : circuits)
                if (report.find("Partition \"" + std::string(c.module) + "\"/Pre-compiled Partition Synthesis Summary") ==
                    std::string::npos)
                    return fail("the pre-compiled run has no pre-compiled summary for " + std::string(c.module));
            with_precompiled.push_back(a.seconds);
            synthesized.push_back(b.seconds);
        }
    }
    fs::remove_all(root);
    const double a = median(with_precompiled), b = median(synthesized);
    state.counters["precompiled_s"] = a;
    state.counters["synthesized_s"] = b;
    state.counters["speedup"] = a > 0 ? b / a : 0;
    std::printf("pre-compiled flow (medians of %d interleaved pairs): %.2f s; synthesizing the partitions: %.2f s; "
                "speedup %.1fx (aim: at least 10x)\n",
                pairs, a, b, a > 0 ? b / a : 0);
}

}  // namespace

BENCHMARK(BM_PrecompiledFlowAgainstSynthesis)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();

// The final synthesis report of a design whose sweeps removed 25,000,
// 50,000 and 100,000 registers: the reporter builds its panels (the removed
// registers one row each) and the report is written as text, CSV, HTML and
// XML. Aim: at most 1 s per 100,000 rows, and linear (time per row within
// 1.5x from the smallest to the largest design). Times are CPU times.
//
// After the benchmarks a table prints the seconds per 100,000 rows by size
// and the largest over smallest ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "rdb/rdb.h"
#include "sgate/sgate_removed_regs.h"
#include "vesk_reporter.h"

namespace {

constexpr int64_t SIZES[] = {25000, 50000, 100000};

std::map<int64_t, double>& seconds_per_row() {
    static std::map<int64_t, double> s;
    return s;
}

// Removed registers spread over four partitions' databases, in buses of 32.
void fill_removed_registers(int64_t count) {
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    manager->reset();
    const CDB_REMOVED_REGISTER_REASON reasons[] = {CDB_REMOVED_REGISTER_REASON::LOST_FANOUT,
                                                   CDB_REMOVED_REGISTER_REASON::STUCK_AT_GND,
                                                   CDB_REMOVED_REGISTER_REASON::STUCK_AT_VCC};
    for (int p = 0; p < 4; ++p) {
        const std::string db = "partition_p" + std::to_string(p) + "_reg_db";
        CDB_SGATE_REMOVED_REGISTERS_DB* registers = manager->create_removed_reg_db(db, 0, 0);
        for (int64_t i = p; i < count; i += 4)
            registers->add_removed_register("|top|core_" + std::to_string(p) + "|stage_" + std::to_string(i / 32) +
                                                "|data_q[" + std::to_string(i % 32) + "]",
                                            reasons[i % 3]);
    }
}

void BM_SynthesisReport(benchmark::State& state) {
    const int64_t rows = state.range(0);
    fill_removed_registers(rows);
    VESK_REPORTER reporter(nullptr);
    const VESK_REPORTER::OPTIONS options(RUSK_HASH_DEFAULT_BUCKETS);
    size_t bytes = 0;
    for (auto _ : state) {
        RDB_REPORT::reset();
        reporter.run("Synthesis Final Report", options);
        const RDB_OBJECT& report = *RDB_REPORT::get_report()->get_main_folder();
        std::ostringstream text, csv, html, xml;
        rdb_write_text(report, text);
        rdb_write_csv_report(report, csv);
        rdb_write_html(report, html);
        rdb_write_xml(report, xml);
        bytes = text.str().size() + csv.str().size() + html.str().size() + xml.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["bytes"] = static_cast<double>(bytes);
    RDB_REPORT::reset();
    CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->reset();
}

// Keeps each run's CPU seconds per row for the closing table.
class ROW_TIME_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const int64_t rows = std::stoll(run.run_name.args);
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            seconds_per_row()[rows] = seconds / static_cast<double>(rows);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_SynthesisReport)->Arg(SIZES[0])->Arg(SIZES[1])->Arg(SIZES[2])->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ROW_TIME_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& s = seconds_per_row();
    if (s.empty()) return 0;
    std::printf("\nsynthesis report: seconds per 100,000 rows (aim: at most 1)\n");
    for (const auto& [rows, seconds] : s) std::printf("  %7lld rows: %.3f s\n", static_cast<long long>(rows), seconds * 1e5);
    const double ratio = s.rbegin()->second / s.begin()->second;
    std::printf("  largest / smallest per row: %.2fx (aim: at most 1.5x)\n", ratio);
    return 0;
}

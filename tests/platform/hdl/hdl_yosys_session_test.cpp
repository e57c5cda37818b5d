// The shared yosys process's request log stays small however much yosys
// writes: a generate block recursing 400 levels makes yosys log some 50 MB
// with a warning in every level; the request keeps the log's head and tail
// and every warning, says what it left out, and its scratch files stay
// far below what yosys wrote.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fio/fio_atomic.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc_tool.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

const char* kRecursive = R"(module rec #(parameter N = 400) (input a, output y);
    wire [1:0] w = 2'b00;
    generate
        if (N == 0) begin : leaf
            assign y = a ^ w[5];
        end else begin : more
            rec #(.N(N - 1)) u (.a(a ^ w[5]), .y(y));
        end
    endgenerate
endmodule

module top (input a, output y);
    rec u (.a(a), .y(y));
endmodule
)";

size_t warnings_in(const std::vector<IPC_DIAGNOSTIC>& diagnostics) {
    return static_cast<size_t>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                             [](const IPC_DIAGNOSTIC& d) { return !d.is_error(); }));
}

}  // namespace

TEST(HdlYosysSession, ALargeLogKeepsItsHeadTailAndMessagesInLittleRoom) {
    TORVANE_REQUIRE_TOOLS("yosys");
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("hdl_session_log_", &error)) << error;
    const std::string source = dir.path() + "/rec.v";
    std::ofstream(source) << kRecursive;
    const std::string script = "read_verilog " + source + "\nhierarchy -top top\n";

    // The whole log of a run of its own, for comparison.
    const std::string whole = dir.path() + "/whole.log";
    IPC_TOOL_RUNNER runner(300);
    IPC_TOOL_RESULT alone =
        runner.run(IPC_TOOL_YOSYS, {"-q", "-p", "tee -q -o " + whole + " read_verilog " + source + "; tee -q -a " + whole +
                                                " hierarchy -top top"});
    ASSERT_TRUE(alone.ok()) << alone.process.err;
    ASSERT_GT(fs::file_size(whole), 32u << 20) << "the design no longer makes yosys write a large log";
    std::string whole_text;
    {
        std::ifstream in(whole, std::ios::binary);
        whole_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(whole);
    const std::vector<IPC_DIAGNOSTIC> expected = ipc_tool_diagnostics(IPC_TOOL_YOSYS, whole_text);
    const std::string head = whole_text.substr(0, 1024), tail = whole_text.substr(whole_text.size() - 1024);
    whole_text.clear();

    IPC_TOOL_RESULT r = hdl_yosys_session_run(script, 300);
    ASSERT_TRUE(r.ok()) << r.stop_text("") << r.process.err.substr(0, 2000);
    EXPECT_EQ(warnings_in(r.diagnostics), warnings_in(expected));
    EXPECT_GE(warnings_in(r.diagnostics), 400u);
    EXPECT_NE(r.process.err.find("bytes of this log were left out here, all but its error and warning lines"),
              std::string::npos);
    EXPECT_EQ(r.process.err.substr(0, head.size()), head);
    ASSERT_GE(r.process.err.size(), tail.size());
    EXPECT_EQ(r.process.err.substr(r.process.err.size() - tail.size()), tail);
    EXPECT_LT(r.process.err.size(), 8u << 20);

    FIO_SCRATCH_USE use;
    ASSERT_TRUE(fio_scratch_use(fio_run_temp_folder(), &use));
    EXPECT_LT(use.used, 40u << 20) << "the run's scratch files hold what yosys wrote";
}

// Stopping the shared process waits for it, also one that was only ended
// soon: what it used then counts among this process's finished children,
// where the closing line's peak memory (and /usr/bin/time) read it. The
// next request starts it again.
TEST(HdlYosysSession, StopWaitsForTheProcessSoWhatItUsedCounts) {
    TORVANE_REQUIRE_TOOLS("yosys");
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("hdl_session_stop_", &error)) << error;
    const std::string source = dir.path() + "/rec.v";
    std::ofstream(source) << kRecursive;
    auto children_seconds = [] {
        struct rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    IPC_TOOL_RESULT r =
        hdl_yosys_session_run("design -reset\nread_verilog " + source + "\nhierarchy -top top\n", 300);
    ASSERT_TRUE(r.ok()) << r.stop_text("") << r.last_lines(5);
    const int starts = hdl_yosys_session_starts();
    hdl_yosys_session_end_soon();
    const double before = children_seconds();
    hdl_yosys_session_stop();
    EXPECT_GT(children_seconds(), before) << "the ended process was not waited for";

    EXPECT_TRUE(hdl_yosys_session_run("help\n", 60).ok());
    EXPECT_EQ(hdl_yosys_session_starts(), starts + 1);
}

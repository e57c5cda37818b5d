// What the elaboration asks of yosys: the netlist written by the run's
// shared yosys process, when the elaboration is its first request, is byte
// for byte the one a run of its own writes; the primitives the sources do
// not name are not declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "ddm/ddm_store.h"
#include "hdl/ddm_yosys_json.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_yosys_json.h"
#include "hdl/hdl_yosys_session.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace fs = std::filesystem;
using namespace hdl_elab_fixture;

namespace {

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the modules of a netlist.
std::set<std::string> modules_of(const std::string& json_text) {
    HDL_YOSYS_DOC doc;
    std::set<std::string> out;
    if (!doc.parse(json_text) || !doc.modules()) return out;
    for (const auto& [name, body] : doc.modules()->items()) out.insert(std::string(name));
    return out;
}

const char* kDesign = R"(module top(input clk, input rst, input a, input [3:0] d, output reg [3:0] q, output y);
  reg [1:0] s;
  always @(posedge clk or posedge rst)
    if (rst) s <= 0; else case (s) 0: if (a) s <= 1; 1: s <= 2; 2: s <= 0; endcase
  always @(posedge clk) if (s == 2'd1) q <= d + q;
  sub u (.a(a), .b(d[0]), .y(y));
endmodule
module sub(input a, input b, output y);
  AND2 g (.IN1(a), .IN2(b), .OUT(y));
endmodule
)";

}  // namespace

TEST(HdlElabSession, FirstRequestWritesWhatARunOfItsOwnWrites) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = scratch_dir("torvane_hdl_session_", "first");
    std::ofstream(dir / "top.v") << kDesign;
    HDL_ELAB_REQUEST req;
    req.sources = {(dir / "top.v").string()};
    req.top = "top";
    HDL_ELAB_RESULT own, shared, later;
    cfg_set_off("hdl_shared_yosys");
    ASSERT_TRUE(hdl_elaborate_write_json(req, (dir / "own.json").string(), &own)) << own.messages_text();
    cfg_set_on("hdl_shared_yosys");
    ASSERT_TRUE(hdl_yosys_session_unused());
    ASSERT_TRUE(hdl_elaborate_write_json(req, (dir / "shared.json").string(), &shared)) << shared.messages_text();
    EXPECT_FALSE(hdl_yosys_session_unused());
    EXPECT_EQ(hdl_yosys_session_starts(), 1);
    // A used process is no longer as a run of its own: the next one runs apart.
    ASSERT_TRUE(hdl_elaborate_write_json(req, (dir / "later.json").string(), &later)) << later.messages_text();
    EXPECT_EQ(hdl_yosys_session_starts(), 1);
    std::string expected = text_of(dir / "own.json");
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(text_of(dir / "shared.json"), expected);
    EXPECT_EQ(text_of(dir / "later.json"), expected);
}

// The netlist holds the primitives the sources name (AND2 here), not every
// one the library declares; a source that includes a file gets them all.
TEST(HdlElabSession, DeclaresThePrimitivesTheSourcesName) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = scratch_dir("torvane_hdl_session_", "primitives");
    std::ofstream(dir / "top.v") << kDesign;
    std::ofstream(dir / "inc.vh") << "// nothing\n";
    std::ofstream(dir / "top_inc.v") << "`include \"inc.vh\"\n" << kDesign;
    for (const char* file : {"top.v", "top_inc.v"}) {
        SCOPED_TRACE(file);
        HDL_ELAB_REQUEST req;
        req.sources = {(dir / file).string()};
        req.top = "top";
        HDL_ELAB_RESULT res;
        fs::path json = dir / (std::string(file) + ".json");
        ASSERT_TRUE(hdl_elaborate_write_json(req, json.string(), &res)) << res.messages_text();
        std::set<std::string> modules = modules_of(text_of(json));
        bool all = std::string(file) == "top_inc.v";
        EXPECT_TRUE(modules.count("AND2") || modules.count("$abstract\\AND2"));
        bool or2 = modules.count("OR2") || modules.count("$abstract\\OR2");
        EXPECT_EQ(or2, all);
    }
}

// A request sent ahead is taken by the request it stands for (its file moved
// where that request asks: renaming the module twice would fail). One that
// stands for another request is dropped: a request writing another kind of
// file is not run (the design went on without it), any other request runs
// as it would have.
TEST(HdlElabSession, RequestSentAheadIsTakenByItsTwinAndDroppedByAnyOther) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = scratch_dir("torvane_hdl_session_", "ahead");
    std::ofstream(dir / "plain.v") << "module plain(input clk, input d, output reg q);\n"
                                      "  always @(posedge clk) q <= d;\nendmodule\n";
    const std::string read = "design -reset\nread_verilog " + (dir / "plain.v").string() + "\nhierarchy -top plain\n";
    const std::string once = "proc; rename plain renamed";
    ASSERT_TRUE(hdl_yosys_session_run(read, 60).ok());
    const int starts = hdl_yosys_session_starts();

    hdl_yosys_session_send_ahead(once, "write_rtlil", ".il");
    IPC_TOOL_RESULT taken = hdl_yosys_session_run_writing(once, "write_rtlil", (dir / "taken.il").string(), 60);
    ASSERT_TRUE(taken.ok()) << taken.process.err << taken.process.error;
    const std::string il = text_of(dir / "taken.il");
    EXPECT_NE(il.find("module \\renamed"), std::string::npos) << il;
    EXPECT_NE(il.find("cell $dff"), std::string::npos) << il;
    EXPECT_EQ(hdl_yosys_session_starts(), starts);

    ASSERT_TRUE(hdl_yosys_session_run(read, 60).ok());
    hdl_yosys_session_send_ahead(once, "write_rtlil", ".il");
    IPC_TOOL_RESULT json = hdl_yosys_session_run_writing(once, "write_json", (dir / "other.json").string(), 60);
    EXPECT_FALSE(json.process.started);
    EXPECT_FALSE(fs::exists(dir / "other.json"));

    ASSERT_TRUE(hdl_yosys_session_run(read, 60).ok());
    hdl_yosys_session_send_ahead(once, "write_rtlil", ".il");
    IPC_TOOL_RESULT other = hdl_yosys_session_run("log torvane-other-request\n", 60);
    ASSERT_TRUE(other.ok()) << other.process.err << other.process.error;
    EXPECT_NE(other.process.err.find("torvane-other-request"), std::string::npos);
    EXPECT_EQ(other.process.err.find("PROC"), std::string::npos) << other.process.err;
}

// The elaboration reads the gate netlist the analysis sent ahead while
// yosys writes it, and builds what it builds from the netlist the same
// request writes when it is not sent ahead.
TEST(HdlElabSession, NetlistSentAheadIsReadAsItIsWritten) {
    TORVANE_REQUIRE_TOOLS("yosys");
    const std::string file = std::string(TORVANE_CORPUS) + "/epfl/max.v";
    HDL_ELAB_REQUEST req;
    req.sources = {file};
    req.top = "top";
    auto nodes = [](const CDB_SGATE_HIERARCHY& h) {
        std::vector<std::string> out;
        for (CDB_SGATE_NODE* n : h.get_netlist()->live_nodes())
            out.push_back(n->get_string_name() + " " + std::to_string(static_cast<int>(n->get_sgate_type())));
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> built[2];
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "sent ahead" : "asked for");
        // A fresh process each time: yosys numbers what it makes from one
        // counter per process.
        hdl_yosys_session_stop();
        ASSERT_TRUE(hdl_yosys_session_run("read_verilog -defer " + file + "\nhierarchy -top top\n", 60).ok());
        hdl_yosys_session_record({{file}, "top", {}});
        if (ahead) hdl_elaborate_send_ahead({file}, "top");
        const int starts = hdl_yosys_session_starts();
        auto e = elaborate(req);
        ASSERT_TRUE(e->ok) << e->r.messages_text();
        EXPECT_EQ(hdl_yosys_session_starts(), starts);
        built[ahead] = nodes(e->h);
    }
    EXPECT_FALSE(built[0].empty());
    EXPECT_EQ(built[1], built[0]);
}

// In design-interface mode the analysis sends the design model's
// elaboration ahead, and the model's loader takes it from the hierarchy the
// analysis left (the process then holds no design for a later request): the
// model is the one a run of its own makes, memories and all.
TEST(HdlElabSession, DesignModelGoesOnFromTheAnalysisHierarchy) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = scratch_dir("torvane_hdl_session_", "model");
    const std::string file = write_file(dir / "model.v", R"(module leaf(input clk, input [1:0] a, input [3:0] d, output [3:0] q);
  reg [3:0] mem [0:3];
  always @(posedge clk) mem[a] <= d;
  assign q = mem[~a];
endmodule
module model(input clk, input [1:0] a, input [3:0] d, output [3:0] q, output y);
  leaf u (.clk(clk), .a(a), .d(d), .q(q));
  assign y = ^d;
endmodule
)");
    DDM_YOSYS_OPTIONS options;
    options.top = "model";
    auto load = [&](DDM_DB& db) {
        std::vector<DDM_MODULE*> made;
        std::string error;
        EXPECT_TRUE(ddm_load_verilog_into({file}, options, db, &made, &error)) << error;
        return ddm_db_to_json(db);
    };
    cfg_set_off("hdl_shared_yosys");
    DDM_DB own("own");
    const std::string expected = load(own);
    cfg_set_on("hdl_shared_yosys");

    // A fresh process, as a run's analysis has it (yosys numbers what it
    // makes from one counter per process).
    hdl_yosys_session_stop();
    ASSERT_TRUE(hdl_yosys_session_run("read_verilog -defer " + file + "\nhierarchy -top model\n", 60).ok());
    // The file changes after the process read it, and the design is
    // recorded as read from the changed text: only a model made from what
    // the process read is the expected one.
    std::string text = text_of(file);
    text.replace(text.find("^d"), 2, "&d");
    hdl_yosys_session_record({{file}, "model", {}}, {text});
    DCL_ENV::set_dni_mode(true);
    hdl_elaborate_send_ahead({file}, "model");
    DCL_ENV::set_dni_mode(false);
    write_file(file, text);
    ASSERT_NE(hdl_yosys_session_design_for({file}), nullptr);
    DDM_DB shared("own");
    EXPECT_EQ(load(shared), expected);
    EXPECT_EQ(hdl_yosys_session_design_for({file}), nullptr);
}

// The model's loader checks the hierarchy the analysis left as the model's
// own checked hierarchy does: an instance connecting a port its module
// lacks, by name or past its last port, fails with yosys' words (the
// loader adds the instance's file and line), and one of a module no source
// defines loads as a black box, the model that of a run of its own (which
// elaborates again with the hierarchy open). The elaboration that loads no
// black box fails on the missing module.
TEST(HdlElabSession, DesignModelChecksTheHierarchyTheAnalysisMade) {
    TORVANE_REQUIRE_TOOLS("yosys");
    const struct {
        const char* what;
        const char* top;    // the top's body; a module leaf(input i, output o) is there too
        const char* error;  // of ddm_load_verilog_into, "" when it loads
        const char* plain;  // of ddm_load_verilog, "" when the same
    } cases[] = {
        {"a port by name", "leaf l(.i(a), .o(y), .q(b));",
         "Module `leaf' referenced in module `top' in cell `l' does not have a port named 'q'.", ""},
        {"a port past the last", "leaf l(a, y, b);",
         "Module `leaf' referenced in module `top' in cell `l' has only 2 ports, requested port 3.", ""},
        {"a missing module", "leaf l(.i(a), .o(y)); ghost g(.i(b), .o(z));", "",
         "Module `\\ghost' referenced in module `\\top' in cell `\\g' is not part of the design."},
        {"a missing module and a port", "ghost g(.i(b), .o(z)); leaf l(.i(a), .o(y), .q(b));",
         "does not have a port named 'q'.", "' referenced in module `"},  // either, as yosys meets them
    };
    fs::path dir = scratch_dir("torvane_hdl_session_", "checks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            write_file(dir / "top.v", std::string("module top(input a, input b, output y, output z);\n  ") + c.top +
                                          "\nendmodule\nmodule leaf(input i, output o); assign o = ~i; endmodule\n");
        DDM_YOSYS_OPTIONS options;
        options.top = "top";
        std::string own_error, shared_error, plain_error;
        auto load = [&](std::string* error) {
            DDM_DB db("top");
            std::vector<DDM_MODULE*> made;
            return ddm_load_verilog_into({file}, options, db, &made, error) ? ddm_db_to_json(db) : "";
        };
        // As the analysis leaves the shared process, its design recorded.
        auto analyse = [&] {
            hdl_yosys_session_stop();
            ASSERT_TRUE(hdl_yosys_session_run("read_verilog -defer " + file + "\nhierarchy -top top\n", 60).ok());
            hdl_yosys_session_record({{file}, "top", {}});
        };
        cfg_set_off("hdl_shared_yosys");
        const std::string own = load(&own_error);
        cfg_set_on("hdl_shared_yosys");
        analyse();
        DCL_ENV::set_dni_mode(true);
        hdl_elaborate_send_ahead({file}, "top");
        DCL_ENV::set_dni_mode(false);
        const std::string shared = load(&shared_error);
        EXPECT_EQ(shared, own);
        if (*c.error == '\0') {
            EXPECT_FALSE(shared.empty()) << shared_error;
        } else {
            EXPECT_NE(own_error.find(c.error), std::string::npos) << own_error;
            EXPECT_NE(shared_error.find(c.error), std::string::npos) << shared_error;
            EXPECT_NE(shared_error.find("top.v:2)"), std::string::npos) << shared_error;
        }
        analyse();
        EXPECT_EQ(ddm_load_verilog({file}, options, &plain_error), nullptr);
        EXPECT_NE(plain_error.find(*c.plain ? c.plain : c.error), std::string::npos) << plain_error;
    }
    hdl_yosys_session_stop();
}

// A request's script runs as it is written, whatever its layout: blank
// lines, a missing last newline, and a comment, which hides only the rest
// of its own line; a command that fails ends it.
TEST(HdlElabSession, ScriptRunsAsWrittenWhateverItsLayout) {
    TORVANE_REQUIRE_TOOLS("yosys");
    const struct {
        const char* script;
        bool hidden;  // whether "hidden" is written
    } cases[] = {
        {"log one\nlog two\n", false},
        {"log one\n\n  \t\nlog two", false},
        {"log one\n# a comment; log hidden\nlog two\n", false},
        {"log one; log hidden\nlog two\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        IPC_TOOL_RESULT r = hdl_yosys_session_run(c.script, 60);
        ASSERT_TRUE(r.ok()) << r.process.err << r.process.error;
        const std::string log = "\n" + r.process.err;
        const size_t one = log.find("\none\n"), two = log.find("\ntwo\n");
        ASSERT_NE(one, std::string::npos) << log;
        ASSERT_NE(two, std::string::npos) << log;
        EXPECT_LT(one, two);
        EXPECT_EQ(log.find("\nhidden\n") != std::string::npos, c.hidden) << log;
    }
    // Text that a command reads from the lines after it stays in its request.
    IPC_TOOL_RESULT inline_text = hdl_yosys_session_run(
        "design -reset\nread_verilog <<EOT\nmodule inline_text(input a, output y);\n  assign y = a;\nendmodule\nEOT\n"
        "ls\n",
        60);
    ASSERT_TRUE(inline_text.ok()) << inline_text.process.err << inline_text.process.error;
    EXPECT_NE(inline_text.process.err.find("inline_text"), std::string::npos) << inline_text.process.err;
    IPC_TOOL_RESULT after = hdl_yosys_session_run("log four\n", 60);
    ASSERT_TRUE(after.ok()) << after.process.err << after.process.error;
    EXPECT_NE(after.process.err.find("four"), std::string::npos) << after.process.err;

    // A command that fails ends its request there, with its error and what
    // the request logged before it; the process ends with it, and the next
    // request starts a fresh one.
    IPC_TOOL_RESULT failed = hdl_yosys_session_run("design -reset\nlog one\nhierarchy -top torvane_none\nlog two\n", 60);
    EXPECT_TRUE(failed.process.started);
    EXPECT_FALSE(failed.ok());
    EXPECT_GT(failed.error_count(), 0u) << failed.process.err;
    EXPECT_NE(failed.process.err.find("one"), std::string::npos) << failed.process.err;
    EXPECT_EQ(failed.process.err.find("two"), std::string::npos) << failed.process.err;
    const int starts = hdl_yosys_session_starts();
    IPC_TOOL_RESULT next = hdl_yosys_session_run("log three\n", 60);
    ASSERT_TRUE(next.ok()) << next.process.err << next.process.error;
    EXPECT_NE(next.process.err.find("three"), std::string::npos) << next.process.err;
    EXPECT_EQ(next.process.err.find("one"), std::string::npos) << next.process.err;
    EXPECT_EQ(hdl_yosys_session_starts(), starts + 1);
}

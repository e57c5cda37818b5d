// Reading back the logic the mapper writes (one BLIF model of covers), as
// the rewrites before ABC take it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/engines_written_logic.h"

namespace {

using STRINGS = std::vector<std::string>;

}  // namespace

// Words are split at any blank a stream splits at (tabs, carriage returns,
// form feeds too), comments and blank lines are passed over, the header is
// kept line for line, and the last line needs no line end. What is not one
// model of covers (continued lines, a row of the wrong width, a net driven
// twice, a row before any cover, an unknown directive, no outputs) is
// refused.
TEST(EnginesWrittenLogic, ReadsOneModelOfCoversAndRefusesAnythingElse) {
    struct CASE {
        const char* what;
        std::string text;
        bool read;
        STRINGS inputs, outputs;
        std::string header;
        STRINGS y_ins, y_rows;  // the cover of net y
        bool y_off;
    } cases[] = {
        {"plain", ".model m\n.inputs a b\n.outputs y\n.names a b y\n11 1\n.end\n", true, {"a", "b"}, {"y"},
         ".model m\n.inputs a b\n.outputs y\n", {"a", "b"}, {"11"}, false},
        {"blanks of every kind, comments, no last line end",
         ".model m\r\n.inputs\ta \v b\f\n\n# note\n.outputs  y \n.names a\tb y\r\n0- 0\n\t-0  0", true, {"a", "b"},
         {"y"}, ".model m\r\n.inputs\ta \v b\f\n.outputs  y \n", {"a", "b"}, {"0-", "-0"}, true},
        {"a constant", ".model m\n.inputs a\n.outputs y\n.names y\n1\n.end\n", true, {"a"}, {"y"},
         ".model m\n.inputs a\n.outputs y\n", {}, {""}, false},
        {"a continued line", ".model m\n.inputs a \\\nb\n.outputs y\n.names a b y\n11 1\n", false, {}, {}, "", {}, {},
         false},
        {"a row of the wrong width", ".model m\n.inputs a b\n.outputs y\n.names a b y\n1 1\n", false, {}, {}, "", {},
         {}, false},
        {"rows of both sets", ".model m\n.inputs a b\n.outputs y\n.names a b y\n11 1\n00 0\n", false, {}, {}, "",
         {}, {}, false},
        {"a net driven twice", ".model m\n.inputs a\n.outputs y\n.names a y\n1 1\n.names a y\n0 1\n", false, {}, {},
         "", {}, {}, false},
        {"a row before any cover", ".model m\n.inputs a\n.outputs y\n1 1\n", false, {}, {}, "", {}, {}, false},
        {"a latch", ".model m\n.inputs a\n.outputs y\n.latch a y re clk 0\n", false, {}, {}, "", {}, {}, false},
        {"no outputs", ".model m\n.inputs a\n.names a y\n1 1\n", false, {}, {}, "", {}, {}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        engines::LOGIC logic;
        ASSERT_EQ(engines::read_logic(c.text, &logic), c.read);
        if (!c.read) continue;
        EXPECT_EQ(logic.inputs, c.inputs);
        EXPECT_EQ(logic.outputs, c.outputs);
        EXPECT_EQ(logic.header, c.header);
        ASSERT_EQ(logic.covers.count("y"), 1u);
        EXPECT_EQ(logic.covers.at("y").ins, c.y_ins);
        EXPECT_EQ(logic.covers.at("y").rows, c.y_rows);
        EXPECT_EQ(logic.covers.at("y").off_set, c.y_off);
    }
}

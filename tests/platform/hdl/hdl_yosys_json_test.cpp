// The yosys JSON reader and its cell table: the parser against nlohmann's,
// parameters in both of yosys' spellings, source places, declared ranges,
// the cells the table knows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "hdl/hdl_yosys_cells.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_yosys_json.h"

using json = nlohmann::json;

namespace {

// The root of a parsed text; the documents live as long as the test program.
const HDL_YOSYS_VALUE& parsed(std::string_view text) {
    static std::list<HDL_YOSYS_DOC> docs;
    HDL_YOSYS_DOC& doc = docs.emplace_back();
    EXPECT_TRUE(doc.parse(text)) << text;
    return doc.root();
}

}  // namespace

// The reader reads what nlohmann reads, as nlohmann reads it: members in key
// order, the last of repeated keys, escapes and surrogate pairs decoded; and
// refuses what nlohmann refuses.
TEST(HdlYosysJson, ParsesAsTheReferenceParser) {
    const char* texts[] = {
        R"({"b": 1, "a": [true, false, null], "c": {"z": "x", "y": -3}})",
        R"( {"k": 1, "k": 2, "j": {"k": [1], "k": [2, 3]}} )",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u0001", "\ud83d\ude00", "plain"])",
        R"({"\u0024x": 1, "$w": 2, "B": 3, "a": 4, "\u00e9": 5})",
        R"([0, -0, 12345678901, 1.5, -2.25, 18446744073709551615])",
        R"({"m": {"empty": {}, "list": [], "nested": [[[]], {"a": {}}]}})",
        R"("top-level string")",
        "{ not json", "", "{} x", R"({"a" 1})", R"({"a": 1,})", "[1, 2", R"(["\ud800"])", R"(["\x"])",
        "[\"a\tb\"]", "[01]", "[1.]", "[-]", "{\"a\": tru}", "[1e]",
    };
    for (const char* text : texts) {
        json reference = json::parse(text, nullptr, false);
        HDL_YOSYS_DOC doc;
        bool ok = doc.parse(text);
        EXPECT_EQ(ok, !reference.is_discarded()) << text;
        if (ok && !reference.is_discarded()) {
            EXPECT_EQ(doc.root().dump(), reference.dump()) << text;
        }
    }
}

// Nesting deeper than any netlist is refused, not followed down the stack.
TEST(HdlYosysJson, RefusesDeepNesting) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    HDL_YOSYS_DOC doc;
    EXPECT_FALSE(doc.parse(deep));
    EXPECT_EQ(doc.modules(), nullptr);
}

// Reading a member of the wrong kind is a format error, not a crash.
TEST(HdlYosysJson, WrongKindsAreFormatErrors) {
    const HDL_YOSYS_VALUE& v = parsed(R"({"s": "x", "n": 4, "a": [1]})");
    EXPECT_THROW(v.at("s").integer(), HDL_YOSYS_FORMAT_ERROR);
    EXPECT_THROW(v.at("a").text(), HDL_YOSYS_FORMAT_ERROR);
    EXPECT_THROW(v.at("missing"), HDL_YOSYS_FORMAT_ERROR);
    EXPECT_THROW(v.at("a")[1], HDL_YOSYS_FORMAT_ERROR);
    EXPECT_EQ(v.value("missing", "d"), "d");
    EXPECT_EQ(v.value("n", 0), 4);
    EXPECT_EQ(v.at("n").find("x"), v.at("n").end());
}

TEST(HdlYosysJson, ParametersInBothSpellings) {
    const HDL_YOSYS_VALUE& cell = parsed(R"({"parameters": {
        "W": "00000000000000000000000000001010", "N": 7, "NEG": -1, "S": "fast", "B": "101 ",
        "LONG": "1000000000000000000000000000000000000000000000000000000000000000000001",
        "X": "1x0"}})");
    struct CASE {
        const char* name;
        long long as_int;      // with fallback 99
        const char* bits;      // least significant first
        const char* text;
    } cases[] = {
        {"W", 10, "01010000000000000000000000000000", "10"},
        {"N", 7, "11100000000000000000000000000000", "7"},
        {"NEG", -1, "11111111111111111111111111111111", "-1"},
        {"S", 99, "tsaf", "fast"},
        {"B", 99, " 101", "101"},  // a string that looks binary carries a marker blank
        {"LONG", 99, "1000000000000000000000000000000000000000000000000000000000000000000001",
         "70'b1000000000000000000000000000000000000000000000000000000000000000000001"},
        {"X", 99, "0x1", "1x0"},
        {"MISSING", 99, "", nullptr},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(hdl_yosys_param_int(cell, c.name, 99), c.as_int) << c.name;
        EXPECT_EQ(hdl_yosys_param_bits(cell, c.name), c.bits) << c.name;
        if (c.text) {
            EXPECT_EQ(hdl_yosys_param_text(cell.at("parameters").at(c.name)), c.text) << c.name;
        }
    }
    EXPECT_TRUE(hdl_yosys_active_high(parsed(R"({"parameters": {}})"), "CLK_POLARITY"));
    EXPECT_FALSE(hdl_yosys_active_high(parsed(R"({"parameters": {"CLK_POLARITY": "0"}})"), "CLK_POLARITY"));
}

TEST(HdlYosysJson, PlacesRangesBitsAndNames) {
    HDL_YOSYS_PLACE p = hdl_yosys_place(parsed(R"({"attributes": {"src": "/a/b c.v:12.3-12.20|g.v:4"}})"));
    EXPECT_EQ(p.file, "/a/b c.v");
    EXPECT_EQ(p.line, 12);
    EXPECT_EQ(p.column, 3);
    EXPECT_EQ(hdl_yosys_place(parsed(R"({"attributes": {}})")).file, "");
    // A source yosys read by its relative name (hdl_yosys_read_name) is placed whole.
    EXPECT_EQ(hdl_yosys_place(parsed(R"({"attributes": {"src": "rtl/g.v:4.1-4.9"}})")).file,
              hdl_yosys_base_folder() + "/rtl/g.v");

    // [3:6] written upward: bit 0 (least significant) is index 6.
    HDL_YOSYS_RANGE up = hdl_yosys_range(parsed(R"({"bits": [2, 3, 4, 5], "upto": 1, "offset": 3})"));
    EXPECT_EQ(up.index(4, 0), 6);
    EXPECT_EQ(up.left(4), 3);
    EXPECT_EQ(up.right(4), 6);
    HDL_YOSYS_RANGE down = hdl_yosys_range(parsed(R"({"bits": [2, 3], "offset": 8})"));
    EXPECT_EQ(down.index(2, 1), 9);
    EXPECT_EQ(down.left(2), 9);
    EXPECT_EQ(hdl_yosys_init_bits(parsed(R"({"attributes": {"init": "10x"}})")), "x01");

    long long net = -1;
    EXPECT_EQ(hdl_yosys_bit(parsed("42"), &net), HDL_YOSYS_BIT_NET);
    EXPECT_EQ(net, 42);
    EXPECT_EQ(hdl_yosys_bit(parsed(R"("1")"), &net), HDL_YOSYS_BIT_1);
    EXPECT_EQ(hdl_yosys_bit(parsed(R"("z")"), &net), HDL_YOSYS_BIT_Z);
    EXPECT_EQ(hdl_yosys_bit(parsed(R"("x")"), &net), HDL_YOSYS_BIT_X);

    EXPECT_TRUE(hdl_yosys_is_instance("\\sub"));
    EXPECT_TRUE(hdl_yosys_is_instance("$paramod\\sub\\W=s32'00000000000000000000000000000100"));
    EXPECT_FALSE(hdl_yosys_is_instance("$and"));
    EXPECT_EQ(hdl_yosys_entity_of_module("$paramod\\sub\\W=s32'00000000000000000000000000000100", nullptr), "sub");
    const HDL_YOSYS_VALUE& derived = parsed(R"({"attributes": {"hdlname": "\\top u_sub"}})");
    EXPECT_EQ(hdl_yosys_entity_of_module("$paramod$abc", &derived), "u_sub");

    HDL_YOSYS_DOC doc;
    EXPECT_FALSE(doc.parse("{ not json"));
    EXPECT_EQ(doc.modules(), nullptr);
    EXPECT_TRUE(doc.parse(R"({"modules": []})"));
    EXPECT_EQ(doc.modules(), nullptr);
    EXPECT_TRUE(doc.parse(R"({"modules": {"m": {}}})"));
    ASSERT_NE(doc.modules(), nullptr);
}

// The netlist reader used by the gate-netlist emitter: the same document
// as the plain reader, without the netnames of made-up ("$") wires and the
// hide_name of cells (a port or wire keeps its own), read from a mapped file.
TEST(HdlYosysJson, PublicWiresReaderDropsMadeUpNetnamesAndHiddenCellNames) {
    const char* text = R"({"creator": "yosys", "modules": {
        "$paramod\\sub\\W=1": {"netnames": {"a": {"bits": [2]}}},
        "top": {
            "attributes": {"top": "00000000000000000000000000000001"},
            "ports": {"$odd": {"direction": "input", "bits": [2]}},
            "cells": {"$and$t.v:3$1": {"hide_name": 1, "type": "$and", "connections": {"Y": [4]}},
                      "u": {"type": "sub", "parameters": {"hide_name": 1}}},
            "netnames": {
                "$and$t.v:3$1_Y": {"hide_name": 1, "bits": [4], "attributes": {"src": "t.v:3.1-3.9"}},
                "y": {"hide_name": 0, "bits": [4, "0", [5], {"n": null}], "attributes": {"$k": true}},
                "$x": {"bits": [[1, 2], {"deep": {"$y": [3]}}]},
                "z": {"bits": [1.5, -3]}}}}})";
    json plain;
    ASSERT_NE(hdl_yosys_modules(text, &plain), nullptr);
    HDL_YOSYS_DOC pub;
    ASSERT_TRUE(pub.parse(text, true));
    ASSERT_NE(pub.modules(), nullptr);
    json expected = plain["modules"];
    expected["top"]["netnames"].erase("$and$t.v:3$1_Y");
    expected["top"]["netnames"].erase("$x");
    expected["top"]["cells"]["$and$t.v:3$1"].erase("hide_name");
    EXPECT_EQ(pub.modules()->dump(), expected.dump());

    json reference;
    const char* not_netlists[] = {"{ not json", R"({"modules": []})", R"({"modules": {"m": {"netnames": {"$a": [)", ""};
    for (const char* bad : not_netlists) {
        HDL_YOSYS_DOC doc;
        EXPECT_TRUE(!doc.parse(bad, true) || !doc.modules()) << bad;
        EXPECT_EQ(hdl_yosys_modules(bad, &reference), nullptr) << bad;
    }

    std::string path = testing::TempDir() + "/hdl_yosys_text.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    HDL_YOSYS_TEXT mapped(path);
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped.text(), text);
    std::remove(path.c_str());
    EXPECT_FALSE(HDL_YOSYS_TEXT(path).ok());
}

// The document holds its own strings (the text may go), and objects of
// scalars that are equal, and only those, share their members.
TEST(HdlYosysJson, KeepsItsOwnStringsAndSharesEqualObjects) {
    std::string text = R"({"cells": {
        "c1": {"type": "$and", "parameters": {"A_WIDTH": "01", "A_SIGNED": 0}, "attributes": {"src": "t.v:1"}},
        "c2": {"type": "$and", "parameters": {"A_SIGNED": 0, "A_WIDTH": "01"}, "attributes": {"src": "t.v:1"}},
        "c3": {"type": "$and", "parameters": {"A_WIDTH": "01", "A_SIGNED": "0"}, "attributes": {"src": "t.v:2"}},
        "c4": {"type": "$and", "parameters": {"A_WIDTH": "01", "A_SIGNED": 0, "N": [1]}},
        "c5": {"type": "$and", "parameters": {"A_WIDTH": "01", "A_SIGNED": 0, "N": [1]}},
        "c6": {"type": "$and", "parameters": {"A_WIDTH": "01", "A_SIGNED": 1.5}},
        "c7": {"type": "$and", "parameters": {"A_WIDTH": "01", "A_SIGNED": 1.5}}}})";
    std::string expected = json::parse(text).dump();
    HDL_YOSYS_DOC doc;
    ASSERT_TRUE(doc.parse(text));
    text.assign(text.size(), ' ');
    EXPECT_EQ(doc.root().dump(), expected);
    const HDL_YOSYS_VALUE& cells = doc.root().at("cells");
    auto params = [&](const char* cell) { return cells.at(cell).at("parameters").begin(); };
    EXPECT_EQ(params("c1"), params("c2"));  // the same members in another order
    // A string against an integer, a member that is not a scalar, a number kept as text.
    EXPECT_NE(params("c1"), params("c3"));
    EXPECT_NE(params("c4"), params("c5"));
    EXPECT_NE(params("c6"), params("c7"));
    // A source place is its object's own.
    EXPECT_NE(cells.at("c1").at("attributes").begin(), cells.at("c2").at("attributes").begin());
}

namespace {

// Resident bytes of the mapping that holds address p (-1 when there is none).
long long mapping_rss(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool in = false;
    auto at = reinterpret_cast<uintptr_t>(p);
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) in = at >= from && at < to;
        else if (in && line.rfind("Rss:", 0) == 0)
            return std::stoll(line.substr(4)) * 1024;
    }
    return -1;
}

}  // namespace

// A mapped netlist is given back to the page cache as the parser reads it,
// the names of design objects included (each read before what follows it),
// and stays readable afterwards.
TEST(HdlYosysJson, GivesBackTheMappedTextItHasRead) {
    std::ostringstream os;
    os << R"({"modules": {"top": {"cells": {)";
    for (int k = 0; k < 6000; ++k)
        os << (k ? "," : "") << "\n\"$and$t.v:" << k << "$" << k << "\": {\"type\": \"$and\", \"parameters\": "
           << R"({"A_WIDTH": "00000000000000000000000000000001"}, "attributes": {"src": "t.v:)" << k
           << R"("}, "connections": {"A": [)" << 2 * k << "], \"Y\": [" << 2 * k + 1 << "]}}";
    os << "}}}}";
    // Written line by line, as yosys writes (the page cache then holds it
    // in small folios, which a fault maps one by one).
    std::string path = testing::TempDir() + "/hdl_yosys_large.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string all = os.str();
    for (size_t at = 0; at < all.size(); at += 4096) std::fwrite(all.data() + at, 1, std::min<size_t>(4096, all.size() - at), f);
    std::fclose(f);
    HDL_YOSYS_TEXT mapped(path);
    std::remove(path.c_str());
    ASSERT_TRUE(mapped.ok());
    ASSERT_GT(mapped.text().size(), size_t{1} << 20);
    HDL_YOSYS_DOC doc;
    ASSERT_TRUE(doc.parse(mapped.text(), true));
    long long resident = mapping_rss(mapped.text().data());
    ASSERT_GE(resident, 0);
    EXPECT_LT(resident, static_cast<long long>(mapped.text().size() / 8));
    EXPECT_EQ(mapped.text(), os.str());
    EXPECT_EQ(doc.modules()->dump(), json::parse(os.str())["modules"].dump());
}

// A unary cell is signed with A alone, a binary one with both operands.
TEST(HdlYosysCells, OperandsSignedByTheRowsArity) {
    const HDL_YOSYS_VALUE& both = parsed(R"({"parameters": {"A_SIGNED": "1", "B_SIGNED": "1"}})");
    const HDL_YOSYS_VALUE& a_only = parsed(R"({"parameters": {"A_SIGNED": 1, "B_SIGNED": 0}})");
    const std::pair<const char*, bool> cases[] = {{"$neg", true}, {"$not", true}, {"$sub", false}, {"$lt", false}};
    for (const auto& [type, with_a_only] : cases) {
        const HDL_YOSYS_CELL* row = hdl_yosys_cell(type);
        ASSERT_NE(row, nullptr) << type;
        EXPECT_TRUE(hdl_yosys_operands_signed(both, *row)) << type;
        EXPECT_EQ(hdl_yosys_operands_signed(a_only, *row), with_a_only) << type;
    }
    EXPECT_EQ(hdl_yosys_cell("$fancy"), nullptr);
    EXPECT_TRUE(hdl_yosys_is_register_type("$adffe"));
    EXPECT_TRUE(hdl_yosys_is_register_type("$_DFF_PN0_"));
    EXPECT_FALSE(hdl_yosys_is_register_type("$dlatch"));
}

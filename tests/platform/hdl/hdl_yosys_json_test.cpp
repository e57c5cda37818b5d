// The yosys JSON reader and its cell table: parameters in both of yosys'
// spellings, source places, declared ranges, the cells the table knows.
#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "hdl/hdl_yosys_cells.h"
#include "hdl/hdl_yosys_json.h"

using json = nlohmann::json;

TEST(HdlYosysJson, ParametersInBothSpellings) {
    json cell = json::parse(R"({"parameters": {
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
            EXPECT_EQ(hdl_yosys_param_text(cell["parameters"][c.name]), c.text) << c.name;
        }
    }
    EXPECT_TRUE(hdl_yosys_active_high(json::parse(R"({"parameters": {}})"), "CLK_POLARITY"));
    EXPECT_FALSE(hdl_yosys_active_high(json::parse(R"({"parameters": {"CLK_POLARITY": "0"}})"), "CLK_POLARITY"));
}

TEST(HdlYosysJson, PlacesRangesBitsAndNames) {
    HDL_YOSYS_PLACE p = hdl_yosys_place(json::parse(R"({"attributes": {"src": "/a/b c.v:12.3-12.20|g.v:4"}})"));
    EXPECT_EQ(p.file, "/a/b c.v");
    EXPECT_EQ(p.line, 12);
    EXPECT_EQ(p.column, 3);
    EXPECT_EQ(hdl_yosys_place(json::parse(R"({"attributes": {}})")).file, "");

    // [3:6] written upward: bit 0 (least significant) is index 6.
    HDL_YOSYS_RANGE up = hdl_yosys_range(json::parse(R"({"bits": [2, 3, 4, 5], "upto": 1, "offset": 3})"));
    EXPECT_EQ(up.index(4, 0), 6);
    EXPECT_EQ(up.left(4), 3);
    EXPECT_EQ(up.right(4), 6);
    HDL_YOSYS_RANGE down = hdl_yosys_range(json::parse(R"({"bits": [2, 3], "offset": 8})"));
    EXPECT_EQ(down.index(2, 1), 9);
    EXPECT_EQ(down.left(2), 9);
    EXPECT_EQ(hdl_yosys_init_bits(json::parse(R"({"attributes": {"init": "10x"}})")), "x01");

    long long net = -1;
    EXPECT_EQ(hdl_yosys_bit(json(42), &net), HDL_YOSYS_BIT_NET);
    EXPECT_EQ(net, 42);
    EXPECT_EQ(hdl_yosys_bit(json("1"), &net), HDL_YOSYS_BIT_1);
    EXPECT_EQ(hdl_yosys_bit(json("z"), &net), HDL_YOSYS_BIT_Z);
    EXPECT_EQ(hdl_yosys_bit(json("x"), &net), HDL_YOSYS_BIT_X);

    EXPECT_TRUE(hdl_yosys_is_instance("\\sub"));
    EXPECT_TRUE(hdl_yosys_is_instance("$paramod\\sub\\W=s32'00000000000000000000000000000100"));
    EXPECT_FALSE(hdl_yosys_is_instance("$and"));
    EXPECT_EQ(hdl_yosys_entity_of_module("$paramod\\sub\\W=s32'00000000000000000000000000000100", nullptr), "sub");
    json derived = json::parse(R"({"attributes": {"hdlname": "\\top u_sub"}})");
    EXPECT_EQ(hdl_yosys_entity_of_module("$paramod$abc", &derived), "u_sub");

    json doc;
    EXPECT_EQ(hdl_yosys_modules("{ not json", &doc), nullptr);
    EXPECT_EQ(hdl_yosys_modules(R"({"modules": []})", &doc), nullptr);
    ASSERT_NE(hdl_yosys_modules(R"({"modules": {"m": {}}})", &doc), nullptr);
}

// The netlist reader used by the gate-netlist emitter: the same document
// as the plain reader, without the netnames of made-up ("$") wires, read
// from a mapped file.
TEST(HdlYosysJson, PublicWiresReaderDropsOnlyMadeUpNetnames) {
    const char* text = R"({"creator": "yosys", "modules": {
        "$paramod\\sub\\W=1": {"netnames": {"a": {"bits": [2]}}},
        "top": {
            "attributes": {"top": "00000000000000000000000000000001"},
            "ports": {"$odd": {"direction": "input", "bits": [2]}},
            "cells": {"$and$t.v:3$1": {"type": "$and", "connections": {"Y": [4]}}},
            "netnames": {
                "$and$t.v:3$1_Y": {"hide_name": 1, "bits": [4], "attributes": {"src": "t.v:3.1-3.9"}},
                "y": {"hide_name": 0, "bits": [4, "0", [5], {"n": null}], "attributes": {"$k": true}},
                "$x": {"bits": [[1, 2], {"deep": {"$y": [3]}}]},
                "z": {"bits": [1.5, -3]}}}}})";
    json plain, pub;
    ASSERT_NE(hdl_yosys_modules(text, &plain), nullptr);
    const json* modules = hdl_yosys_modules_public_wires(text, &pub);
    ASSERT_NE(modules, nullptr);
    json expected = plain["modules"];
    expected["top"]["netnames"].erase("$and$t.v:3$1_Y");
    expected["top"]["netnames"].erase("$x");
    EXPECT_EQ(*modules, expected);

    json doc;
    const char* not_netlists[] = {"{ not json", R"({"modules": []})", R"({"modules": {"m": {"netnames": {"$a": [)", ""};
    for (const char* bad : not_netlists) {
        EXPECT_EQ(hdl_yosys_modules_public_wires(bad, &doc), nullptr) << bad;
        EXPECT_EQ(hdl_yosys_modules(bad, &doc), nullptr) << bad;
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

// A unary cell is signed with A alone, a binary one with both operands.
TEST(HdlYosysCells, OperandsSignedByTheRowsArity) {
    json both = json::parse(R"({"parameters": {"A_SIGNED": "1", "B_SIGNED": "1"}})");
    json a_only = json::parse(R"({"parameters": {"A_SIGNED": 1, "B_SIGNED": 0}})");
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

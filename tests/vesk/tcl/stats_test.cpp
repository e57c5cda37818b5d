// Node statistics: the JSON text of the counts (member order of the type
// table, escaping, number form) and the counting of a gate netlist.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sgate/sgate.h"
#include "tcl/vesk_tcl_stats.h"

namespace {

TEST(VeskStats, JsonText) {
    struct CASE {
        std::vector<std::pair<std::string, double>> members;
        const char* text;
    };
    const CASE cases[] = {
        {{}, "{}"},
        {{{"IO", 1024}}, "{\n\t\"IO\" : 1024\n}"},
        // A later value of a name replaces the earlier one in its place.
        {{{"A", 1}, {"B", 2}, {"A", 3}}, "{\n\t\"A\" : 3,\n\t\"B\" : 2\n}"},
        {{{"odd \"name\" \\ here", 1}}, "{\n\t\"odd \\\"name\\\" \\\\ here\" : 1\n}"},
        {{{"tab\there", 4294967295.0}}, "{\n\t\"tab\\there\" : 4294967295\n}"},
    };
    for (const CASE& c : cases) {
        VESK_STATS_OBJECT stats;
        for (const auto& [name, value] : c.members) stats.set(name, value);
        EXPECT_EQ(stats.write(), c.text);
        const nlohmann::json parsed = nlohmann::json::parse(stats.write());
        for (const auto& [name, value] : stats.members()) EXPECT_EQ(parsed.at(name), value) << name;
    }
}

TEST(VeskStats, NamesThatAreNotUtf8StillGiveJson) {
    VESK_STATS_OBJECT stats;
    stats.set(std::string("bad\xff"), 1);
    EXPECT_TRUE(nlohmann::json::accept(stats.write())) << stats.write();
}

// Members follow the buckets of the type table ("COMB (XOR)" 5, "COMB (AND)"
// 30, "COMB (OR)" 57 of 61), not the order the types were met.
TEST(VeskStats, GateCountsInTableOrder) {
    CDB_SGATE_NETLIST netlist;
    for (CDB_COMB_TYPE type : {CDB_COMB_AND, CDB_COMB_AND, CDB_COMB_OR, CDB_COMB_XOR, CDB_COMB_AND, CDB_COMB_XOR})
        netlist.add_node(new CDB_SGATE_COMB(nullptr, type, 2));
    CDB_SGATE_NODE* removed = new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 2);
    netlist.add_node(removed);
    netlist.delete_node(removed);  // leaves an empty slot
    VESK_STATS_OBJECT stats;
    write_sgate_netlist_stats(netlist, stats);
    EXPECT_EQ(stats.write(), "{\n\t\"COMB (XOR)\" : 2,\n\t\"COMB (AND)\" : 3,\n\t\"COMB (OR)\" : 1\n}");
}

}  // namespace

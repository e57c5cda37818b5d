// Text names of gate nodes: every length reads back the same whether it
// fits a name block or goes to the side table, a name can be replaced by
// any other (its own text included), and deleting nodes gives back every
// byte, on whichever thread the name was set.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sgate/sgate.h"

namespace {

const std::vector<std::string>& name_lengths() {
    static const std::vector<std::string> names = {
        "",
        "AND2:u1",
        std::string(200, 'a') + "|REG:r",
        std::string(250, 'b'),   // the longest that fits a block
        std::string(251, 'c'),   // the shortest that does not
        std::string(1000, 'd') + ":u",
    };
    return names;
}

TEST(SgateNames, EveryLengthReadsBackAndReplacesEveryOther) {
    size_t before = cdb_pool_bytes_in_use();
    for (const std::string& first : name_lengths())
        for (const std::string& second : name_lengths()) {
            auto* n = new CDB_SGATE_BUFFER();
            EXPECT_FALSE(n->has_string_name());
            EXPECT_TRUE(n->get_string_name_view().empty());
            n->set_string_name(first);
            EXPECT_TRUE(n->has_string_name());
            EXPECT_EQ(n->get_string_name(), first);
            n->set_string_name(second);
            EXPECT_EQ(n->get_string_name(), second) << first.size() << " -> " << second.size();
            EXPECT_EQ(n->get_string_name_view(), second);
            EXPECT_EQ(n->get_string_hpath(), second);
            n->set_string_name(n->get_string_name_view());  // its own text
            EXPECT_EQ(n->get_string_name(), second);
            delete n;
        }
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

TEST(SgateNames, NamesSetOnOtherThreadsAreReadAndFreedHere) {
    size_t before = cdb_pool_bytes_in_use();
    {
        CDB_SGATE_HIERARCHY h;
        auto* nl = new CDB_SGATE_NETLIST();
        h.set_netlist(nl);
        std::vector<CDB_SGATE_NODE*> nodes;
        for (int i = 0; i < 4000; ++i) {
            nodes.push_back(new CDB_SGATE_DFF(nullptr));
            nl->add_node(nodes.back());
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&nodes, t] {
                for (size_t i = t; i < nodes.size(); i += 4)
                    nodes[i]->set_string_name("top|REG:r" + std::to_string(i) + std::string(i % 300, 'x'));
            });
        for (std::thread& t : threads) t.join();
        for (size_t i = 0; i < nodes.size(); i += 97)
            EXPECT_EQ(nodes[i]->get_string_name(), "top|REG:r" + std::to_string(i) + std::string(i % 300, 'x'));
        for (size_t i = 0; i < nodes.size(); i += 2) nl->delete_node(nodes[i]);
        // Blocks freed here are reused here.
        for (size_t i = 1; i < nodes.size(); i += 2) nodes[i]->set_string_name("r" + std::to_string(i));
        EXPECT_EQ(nodes[1]->get_string_name(), "r1");
    }
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

}  // namespace

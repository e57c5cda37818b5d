#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rusk/rusk_hash.h"

namespace {

template <typename Table>
std::vector<std::string> keys_in_order(const Table& t) {
    std::vector<std::string> out;
    for (const auto& kv : t) out.push_back(kv.first);
    return out;
}

TEST(RuskHash, TextHashFollowsTheShiftXorFormula) {
    struct Case {
        const char* key;
        uint32_t hash;
    };
    // Worked by hand: "a" = 97; "ab" = 97 ^ ((97 << 5) + (97 >> 2) + 98) = 3323;
    // "abc" = 3323 ^ ((3323 << 5) + (3323 >> 2) + 99) = 110586.
    const Case cases[] = {{"", 0}, {"a", 97}, {"ab", 3323}, {"abc", 110586}};
    for (const auto& c : cases) EXPECT_EQ(rusk_string_hash(c.key), c.hash) << c.key;
    // Bytes above 0x7F count as negative values.
    EXPECT_EQ(rusk_string_hash("\xff"), 0xFFFFFFFFu);
    EXPECT_EQ(rusk_string_hash_nocase("ABC"), 110586u);

    RUSK_HASH<std::string, std::string> t;
    EXPECT_EQ(t.bucket_count(), 61u);
    EXPECT_EQ(t.bucket_of("abc"), 110586u % 61);
    RUSK_HASH<unsigned, int> u(61);
    EXPECT_EQ(u.bucket_of(130u), 130u % 61);
}

TEST(RuskHash, GrowsWhenQuarterOfCountTimesFiveExceedsBuckets) {
    RUSK_HASH<unsigned, unsigned> t(5);
    // 4 keys: 4/4*5 = 5, not above 5. 5-7 keys: still 5. 8 keys: 10 > 5.
    for (unsigned k = 0; k < 7; ++k) {
        t[k] = k;
        EXPECT_EQ(t.bucket_count(), 5u) << "after " << k + 1 << " keys";
    }
    t[7] = 7;
    EXPECT_EQ(t.bucket_count(), rusk_hash_50_percent_increase_size(10));
    EXPECT_EQ(t.bucket_count(), 17u);  // smallest prime >= 15
    EXPECT_EQ(t.collision_count(), 0u);  // reset by the growth

    // The default 61 buckets last up to 51 keys; the 52nd makes 65 > 61.
    RUSK_HASH<std::string, unsigned> s;
    for (int i = 0; i < 51; ++i) s["k" + std::to_string(i)] = i;
    EXPECT_EQ(s.bucket_count(), 61u);
    s["k51"] = 51;
    EXPECT_EQ(s.bucket_count(), rusk_hash_50_percent_increase_size(65));
    for (int i = 0; i < 52; ++i) EXPECT_EQ(s["k" + std::to_string(i)], unsigned(i));
    EXPECT_EQ(s.size(), 52u);
}

TEST(RuskHash, FindOrInsertLookupAndErase) {
    RUSK_HASH<std::string, std::string> opts;
    EXPECT_EQ(opts["missing"], "");  // inserted with an empty text
    EXPECT_EQ(opts.size(), 1u);
    opts["compilation"] = "successful";
    EXPECT_EQ(opts["compilation"], "successful");
    ASSERT_NE(opts.find_value("compilation"), nullptr);
    EXPECT_EQ(opts.find_value("nothing"), nullptr);
    EXPECT_TRUE(opts.erase("missing"));
    EXPECT_FALSE(opts.erase("missing"));
    EXPECT_FALSE(opts.contains("missing"));
    EXPECT_EQ(opts.size(), 1u);

    RUSK_HASH<std::string, unsigned> counts;
    EXPECT_EQ(counts["LUT"], 0u);
    ++counts["LUT"];
    ++counts["LUT"];
    EXPECT_EQ(counts["LUT"], 2u);
}

TEST(RuskHash, CollisionCountAndChainHeadInsertion) {
    // 0, 5 and 10 share bucket 0 of 5; each new key goes to the chain head.
    RUSK_HASH<unsigned, int> t(5);
    t[0] = 0;
    t[5] = 5;
    t[10] = 10;
    t[3] = 3;
    EXPECT_EQ(t.collision_count(), 2u);
    std::vector<unsigned> order;
    for (auto& [k, v] : t) order.push_back(k);
    EXPECT_EQ(order, (std::vector<unsigned>{10, 5, 0, 3}));
    // Erasing from the middle of a chain keeps the rest linked.
    t.erase(5);
    order.clear();
    for (auto& [k, v] : t) order.push_back(k);
    EXPECT_EQ(order, (std::vector<unsigned>{10, 0, 3}));
}

TEST(RuskHash, IterationOrderIsBucketsThenChainsAndSurvivesGrowth) {
    // Bucket 0..4, chains from the head; growth walks the old chains from
    // their heads and puts each node at the head of its new chain.
    RUSK_HASH<unsigned, int> t(5);
    for (unsigned k : {0u, 5u, 10u, 15u, 20u, 1u, 2u}) t[k] = 1;
    std::vector<unsigned> order;
    for (auto& kv : t) order.push_back(kv.first);
    EXPECT_EQ(order, (std::vector<unsigned>{20, 15, 10, 5, 0, 1, 2}));
    // Eighth key: 3 goes to the head of old bucket 3, then the table grows to
    // 17 buckets. 20 moves first (old bucket 0) into new bucket 3, 3 moves
    // last and lands in front of it.
    t[3] = 1;
    ASSERT_EQ(t.bucket_count(), 17u);
    order.clear();
    for (auto& kv : t) order.push_back(kv.first);
    EXPECT_EQ(order, (std::vector<unsigned>{0, 1, 2, 3, 20, 5, 10, 15}));

    // The same insertions always give the same order, and a copy keeps it.
    RUSK_HASH<std::string, int> a, b;
    for (int i = 0; i < 200; ++i) {
        a["net_" + std::to_string(i * 7919 % 1000)] = i;
        b["net_" + std::to_string(i * 7919 % 1000)] = i;
    }
    EXPECT_EQ(keys_in_order(a), keys_in_order(b));
    RUSK_HASH<std::string, int> c(a);
    EXPECT_EQ(keys_in_order(a), keys_in_order(c));
    EXPECT_EQ(keys_in_order(a).size(), 200u);
}

TEST(RuskHashLite, StartsAtNextPrimeAndGrowsPastFourFifths) {
    EXPECT_EQ(rusk_hash_lite_get_next_prime(60), 61u);
    RUSK_HASH_LITE<unsigned, unsigned> t;
    EXPECT_EQ(t.bucket_count(), 61u);
    EXPECT_EQ(t.grow_limit(), 48u);
    for (unsigned k = 0; k < 48; ++k) t[k] = k;
    EXPECT_EQ(t.bucket_count(), 61u);
    t[48] = 48;  // 49 > 48
    EXPECT_EQ(t.bucket_count(), rusk_hash_lite_50_percent_increase_size(61));
    EXPECT_EQ(t.bucket_count(), 97u);  // smallest prime >= 91
    for (unsigned k = 0; k < 49; ++k) ASSERT_NE(t.find(k), nullptr);
    EXPECT_EQ(*t.find(17), 17u);
}

TEST(RuskHashLite, PointerKeysHashByAddressShiftedRightThree) {
    alignas(8) static char storage[64];
    const void* p = storage + 16;
    EXPECT_EQ(rusk_pointer_hash(p), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 3));
    RUSK_HASH_LITE_SET<const void*> set;
    EXPECT_TRUE(set.insert(p).second);
    EXPECT_FALSE(set.insert(p).second);
    EXPECT_TRUE(set.contains(p));
    EXPECT_TRUE(set.erase(p));
    EXPECT_TRUE(set.empty());
}

TEST(RuskHashLite, CallerGivenHashDecidesBuckets) {
    struct first_char {
        uint32_t operator()(const std::string& s) const { return s.empty() ? 0 : uint32_t(s[0]); }
    };
    RUSK_HASH_LITE<std::string, int, first_char> t(2);  // 2 buckets, limit 1
    t["b"] = 1;   // bucket 98 % 2 = 0
    t["a"] = 2;   // 2 > 1: grows to 3 buckets, "a" 97 % 3 = 1, "b" 98 % 3 = 2
    EXPECT_EQ(t.bucket_count(), 3u);
    std::vector<std::string> order;
    for (auto& kv : t) order.push_back(kv.first);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

}  // namespace

// Insertion and lookup speed of the container library's hash tables with
// text keys (type-count and option maps grow from 61 buckets).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rusk/rusk_hash.h"

namespace {

// Three benchmarks time the tables: counting keys into an empty table, finding keys in a filled
// one, and collecting pointers in a set. make_keys returns n distinct strings such as
// top|u0|reg_q, so each insertion makes a new entry.
std::vector<std::string> make_keys(size_t n) {
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) keys.push_back("top|u" + std::to_string(i) + "|reg_q");
    return keys;
}

void BM_RuskHashInsert(benchmark::State& state) {
    auto keys = make_keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The table lives inside the loop, so its growth from empty and its destruction are timed
        // too.
        RUSK_HASH<std::string, unsigned> t;
        for (const auto& k : keys) ++t[k];
        benchmark::DoNotOptimize(t.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuskHashInsert)->Arg(1000)->Arg(100000);

void BM_RuskHashLookup(benchmark::State& state) {
    auto keys = make_keys(static_cast<size_t>(state.range(0)));
    RUSK_HASH<std::string, unsigned> t;
    for (const auto& k : keys) t[k] = 1;
    for (auto _ : state) {
        unsigned sum = 0;
        // The result is dereferenced unchecked, which holds because the same keys filled the
        // table.
        for (const auto& k : keys) sum += *t.find_value(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuskHashLookup)->Arg(100000);

void BM_RuskHashLitePointerSet(benchmark::State& state) {
    // Only the addresses matter: the elements of one vector give distinct, evenly spaced pointers.
    std::vector<int> objects(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        RUSK_HASH_LITE_SET<const int*> set;
        for (const int& o : objects) set.insert(&o);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuskHashLitePointerSet)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

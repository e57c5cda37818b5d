// Fresh memory made ready beside a big build: prepared large blocks and
// blocks faulted in ahead by the helper thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mem/mem_large.h"

namespace {

// Blocks made ready by the helper are zeroed, aligned and handed out
// before new ones are mapped; a request never has more held than it asked
// for, counting blocks made ready before.
TEST(Mem, PreparedLargeBlocksComeFirstAndNoMoreThanAsked) {
    // Whatever an earlier test left ready is used up first.
    for (size_t left = mem_wait_for_prepared_blocks(); left; --left) mem_free_large(mem_allocate_large(MEM_LARGE_PAGE), MEM_LARGE_PAGE);
    ASSERT_EQ(mem_wait_for_prepared_blocks(), 0u);
    mem_prepare_large_blocks(MEM_LARGE_PAGE - 1);  // less than a block: nothing
    EXPECT_EQ(mem_wait_for_prepared_blocks(), 0u);
    mem_prepare_large_blocks(3 * MEM_LARGE_PAGE + 100);
    EXPECT_EQ(mem_wait_for_prepared_blocks(), 3u);
    mem_prepare_large_blocks(2 * MEM_LARGE_PAGE);  // held already
    EXPECT_EQ(mem_wait_for_prepared_blocks(), 3u);
    std::vector<unsigned char*> blocks;
    for (size_t k = 3; k > 0; --k) {
        auto* p = static_cast<unsigned char*>(mem_allocate_large(MEM_LARGE_PAGE));
        blocks.push_back(p);
        EXPECT_EQ(mem_wait_for_prepared_blocks(), k - 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % MEM_LARGE_PAGE, 0u);
        size_t nonzero = 0;
        for (size_t i = 0; i < MEM_LARGE_PAGE; i += 509) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero + p[MEM_LARGE_PAGE - 1], 0u);
        p[0] = 1;
        p[MEM_LARGE_PAGE - 1] = 2;
    }
    // Other sizes never take a prepared block.
    mem_prepare_large_blocks(MEM_LARGE_PAGE);
    ASSERT_EQ(mem_wait_for_prepared_blocks(), 1u);
    void* other = mem_allocate_large(2 * MEM_LARGE_PAGE);
    EXPECT_EQ(mem_wait_for_prepared_blocks(), 1u);
    mem_free_large(other, 2 * MEM_LARGE_PAGE);
    blocks.push_back(static_cast<unsigned char*>(mem_allocate_large(MEM_LARGE_PAGE)));
    EXPECT_EQ(mem_wait_for_prepared_blocks(), 0u);
    for (unsigned char* p : blocks) mem_free_large(p, MEM_LARGE_PAGE);
}

// Faulting a block in ahead never changes a byte of it, written before or
// while the helper works; a block freed with its request still waiting is
// simply dropped from the request.
TEST(Mem, PopulatingAheadKeepsTheBlock) {
    const size_t bytes = 8 * MEM_LARGE_PAGE + 24;
    auto* p = static_cast<uint64_t*>(mem_allocate_large(bytes));
    const size_t words = bytes / 8;
    for (size_t i = 0; i < words; i += 4099) p[i] = i * 2 + 1;
    mem_populate_ahead(p, bytes);
    for (size_t i = 7; i < words; i += 4099) p[i] = i * 2 + 1;  // while the helper runs
    mem_wait_for_prepared_blocks();
    size_t wrong = 0;
    for (size_t i = 0; i < words; ++i) {
        const bool written = i % 4099 == 0 || (i >= 7 && (i - 7) % 4099 == 0);
        wrong += p[i] != (written ? i * 2 + 1 : 0);
    }
    EXPECT_EQ(wrong, 0u);
    for (int round = 0; round < 4; ++round) {
        void* q = mem_allocate_large(32 * MEM_LARGE_PAGE);
        mem_populate_ahead(q, 32 * MEM_LARGE_PAGE);
        mem_populate_ahead(p, bytes);
        mem_free_large(q, 32 * MEM_LARGE_PAGE);
    }
    mem_wait_for_prepared_blocks();
    mem_populate_ahead(p, MEM_LARGE_PAGE - 1);  // below a large block: left alone
    mem_free_large(p, bytes);
    mem_wait_for_prepared_blocks();
}

}  // namespace

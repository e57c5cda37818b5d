// The pool's estimate of the fresh memory a big build will take: what its
// free blocks already hold is not asked for again.
#include <gtest/gtest.h>

#include <vector>

#include "sgate/sgate.h"

namespace {

TEST(SgatePool, FreshBytesLeaveOutWhatFreeBlocksHold) {
    EXPECT_EQ(cdb_pool_fresh_bytes(0), 0u);
    const size_t huge = size_t{1} << 40;
    EXPECT_LE(cdb_pool_fresh_bytes(huge), huge);
    // Blocks of three sizes taken and given back: the free lists hold them.
    std::vector<std::pair<void*, size_t>> blocks;
    for (int k = 0; k < 30000; ++k) {
        const size_t bytes = k % 3 == 0 ? 56 : k % 3 == 1 ? 120 : 16;
        blocks.emplace_back(cdb_pool_allocate(bytes), bytes);
    }
    size_t held = 0;
    for (auto [p, bytes] : blocks) {
        cdb_pool_free(p, bytes);
        held += bytes;
    }
    EXPECT_EQ(cdb_pool_fresh_bytes(held), 0u);
}

}  // namespace

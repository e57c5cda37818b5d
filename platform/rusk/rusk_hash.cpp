/*
 * Sizes hash-table bucket arrays: both tables' size functions end in rusk_next_prime, which tests
 * candidates by trial division.
 */
#include "rusk/rusk_hash.h"

namespace {

bool is_prime(uint32_t n) {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    // Widened to 64 bits because near 2^32 d reaches 65537, whose square would wrap.
    for (uint32_t d = 3; uint64_t(d) * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

}  // namespace

uint32_t rusk_next_prime(uint32_t n) {
    if (n <= 2) return 2;
    // The largest 32-bit prime bounds the search.
    constexpr uint32_t largest = 4294967291u;
    if (n >= largest) return largest;
    while (!is_prime(n)) ++n;
    return n;
}

uint32_t rusk_hash_50_percent_increase_size(uint32_t n) {
    // 61 gives 61 + 30 = 91, then the prime 97.
    const uint64_t grown = uint64_t(n) + n / 2;
    return rusk_next_prime(grown > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(grown));
}

uint32_t rusk_hash_lite_get_next_prime(uint32_t n) { return rusk_next_prime(n); }

uint32_t rusk_hash_lite_50_percent_increase_size(uint32_t n) { return rusk_hash_50_percent_increase_size(n); }

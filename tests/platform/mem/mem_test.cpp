#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "mem/mem.h"
#include "mem/mem_large.h"

namespace {

TEST(Mem, TagsLiveAsLongAsTheirInitializer) {
    {
        MEM_INITIALIZER tag("TESTTAG");
        EXPECT_TRUE(mem_is_tag_registered("TESTTAG"));
    }
    EXPECT_FALSE(mem_is_tag_registered("TESTTAG"));
}

TEST(Mem, PrintfIntoAString) {
    // A partition name: the first 41 characters of a long name and a hash.
    std::string long_name(60, 'p');
    EXPECT_EQ(MEM_DETAIL::stl_raw_sprintf("%.41s_%x", long_name.c_str(), 0xbeefu), std::string(41, 'p') + "_beef");
    std::string out = "old";
    MEM_DETAIL::stl_raw_sprintf(out, "name %s value %s", "a", "b");
    EXPECT_EQ(out, "name a value b");
    std::string big = MEM_DETAIL::stl_raw_sprintf("%5000d", 1);
    EXPECT_EQ(big.size(), 5000u);
}

TEST(Mem, ProcessFiguresComeFromTheSystem) {
    uint64_t current = mem_info_get_process_current_virtual_used();
    uint64_t peak = mem_info_get_process_peak_virtual_used();
    EXPECT_GT(current, 1024u * 1024u);
    EXPECT_GE(peak, current);
}

TEST(Mem, AllocatorPropertiesRealOrPinned) {
    uint64_t v = 1;
    EXPECT_TRUE(MEM::MALLOC_EXTENSION::get_numeric_property("generic.heap_size", &v));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator keeps no C library heap figures
    EXPECT_GT(v, 0u);
#endif
    EXPECT_TRUE(MEM::MALLOC_EXTENSION::get_numeric_property("tcmalloc.pageheap_unmapped_bytes", &v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(MEM::MALLOC_EXTENSION::get_numeric_property("no.such.property", &v));

    MEM::MALLOC_EXTENSION::set_numeric_property("generic.current_allocated_bytes", 123456789);
    EXPECT_TRUE(MEM::MALLOC_EXTENSION::get_numeric_property("generic.current_allocated_bytes", &v));
    EXPECT_EQ(v, 123456789u);
    MEM::MALLOC_EXTENSION::clear_numeric_properties();
    EXPECT_TRUE(MEM::MALLOC_EXTENSION::get_numeric_property("generic.current_allocated_bytes", &v));
    EXPECT_NE(v, 123456789u);

    unsigned before = MEM::MALLOC_EXTENSION::release_count();
    MEM::MALLOC_EXTENSION::release_free_memory();
    EXPECT_EQ(MEM::MALLOC_EXTENSION::release_count(), before + 1);
}

TEST(Mem, DefaultSegmentIsOneHeap) {
    MEM_SEGMENT* s = MEM_MANAGER::get_default_segment();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, MEM_MANAGER::get_default_segment());
    void* p = s->allocate(64);
    ASSERT_NE(p, nullptr);
    s->deallocate(p);
    mem_set_wmk_exe_string("ORVO2.synthesis_1");
    EXPECT_EQ(mem_get_wmk_exe_string(), "ORVO2.synthesis_1");
}

// Small and large blocks, just under, at and past the huge-page size, come
// zeroed and writable to their last byte; large ones aligned to the page;
// a large array moves without copying and zeroes again in place.
TEST(Mem, LargeBlocksComeZeroedAndAligned) {
    for (size_t bytes : {size_t{1}, size_t{4096}, MEM_LARGE_PAGE - 8, MEM_LARGE_PAGE, MEM_LARGE_PAGE + 8, 3 * MEM_LARGE_PAGE}) {
        auto* p = static_cast<unsigned char*>(mem_allocate_large(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        if (bytes >= MEM_LARGE_PAGE) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % MEM_LARGE_PAGE, 0u) << bytes;
        }
        size_t nonzero = 0;
        for (size_t i = 0; i < bytes; i += 509) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero + p[bytes - 1], 0u) << bytes;
        p[0] = 1;
        p[bytes - 1] = 2;
        mem_free_large(p, bytes);
    }
    MEM_LARGE_ARRAY<uint64_t> a(MEM_LARGE_PAGE / 8 + 1);
    a[0] = 7;
    a[a.size() - 1] = 9;
    uint64_t* data = a.data();
    MEM_LARGE_ARRAY<uint64_t> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b[b.size() - 1], 9u);
    b.clear_all();
    EXPECT_EQ(b[0] + b[b.size() - 1], 0u);
}

// Blocks made ahead come out of mem_allocate_large of one huge page only,
// each once, zeroed and aligned; a second request while enough wait makes
// no more; a block given back is not made ahead again (a fresh one is zero
// even where the one before was written).
TEST(Mem, BlocksMadeAheadAreTakenOnceAndZero) {
    auto wait_for = [](size_t bytes) {
        for (int i = 0; i < 2000 && mem_prefaulted_bytes() < bytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return mem_prefaulted_bytes();
    };
    ASSERT_EQ(mem_prefaulted_bytes(), 0u);
    mem_prefault_large(3 * MEM_LARGE_PAGE - 100);
    ASSERT_EQ(wait_for(3 * MEM_LARGE_PAGE), 3 * MEM_LARGE_PAGE);
    mem_prefault_large(2 * MEM_LARGE_PAGE);
    mem_prefault_large(MEM_LARGE_PAGE / 2);
    void* other = mem_allocate_large(2 * MEM_LARGE_PAGE);
    void* small = mem_allocate_large(MEM_LARGE_PAGE - 8);
    EXPECT_EQ(mem_prefaulted_bytes(), 3 * MEM_LARGE_PAGE) << "only requests of one huge page take them";
    mem_free_large(other, 2 * MEM_LARGE_PAGE);
    mem_free_large(small, MEM_LARGE_PAGE - 8);
    std::vector<unsigned char*> taken;
    for (int k = 0; k < 4; ++k) {
        auto* p = static_cast<unsigned char*>(mem_allocate_large(MEM_LARGE_PAGE));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % MEM_LARGE_PAGE, 0u);
        for (unsigned char* q : taken) EXPECT_NE(p, q) << "a block is handed out once";
        size_t nonzero = 0;
        for (size_t i = 0; i < MEM_LARGE_PAGE; i += 509) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero + p[MEM_LARGE_PAGE - 1], 0u) << k;
        p[0] = p[MEM_LARGE_PAGE - 1] = 0xFF;
        EXPECT_EQ(mem_prefaulted_bytes(), k < 3 ? size_t(2 - k) * MEM_LARGE_PAGE : 0u) << k;
        taken.push_back(p);
    }
    for (unsigned char* p : taken) mem_free_large(p, MEM_LARGE_PAGE);
    auto* again = static_cast<unsigned char*>(mem_allocate_large(MEM_LARGE_PAGE));
    EXPECT_EQ(again[0] + again[MEM_LARGE_PAGE - 1], 0);
    mem_free_large(again, MEM_LARGE_PAGE);
    EXPECT_EQ(mem_prefaulted_bytes(), 0u);
}

// A range of the heap faulted in beside its owner keeps every byte, those
// written before and those written while it is being faulted in.
TEST(Mem, RangeFaultedInKeepsItsBytes) {
    const size_t n = 3 * MEM_LARGE_PAGE / sizeof(uint64_t) + 123;
    std::vector<uint64_t> v(n / 2, 0);
    v.reserve(n);
    for (size_t i = 0; i < v.size(); ++i) v[i] = i * 2654435761u + 1;
    mem_prefault_range(v.data(), n * sizeof(uint64_t));
    while (v.size() < n) v.push_back(v.size() * 2654435761u + 1);
    // The threads take ranges before blocks: a block made after is there
    // once the range has been taken up.
    mem_prefault_large(MEM_LARGE_PAGE);
    for (int i = 0; i < 2000 && mem_prefaulted_bytes() < MEM_LARGE_PAGE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) wrong += v[i] != i * 2654435761u + 1;
    EXPECT_EQ(wrong, 0u);
    mem_prefault_range(v.data(), 0);
    mem_prefault_range(v.data() + 1, 100);  // no whole page: nothing
}

// A list with the large-block allocator keeps its contents as it grows past
// the huge-page size (its large blocks aligned to the page) and as it
// shrinks back to a small block.
TEST(Mem, LargeAllocatorListsGrowAndShrink) {
    std::vector<uint32_t, MEM_LARGE_ALLOCATOR<uint32_t>> v;
    const size_t n = 3 * MEM_LARGE_PAGE / sizeof(uint32_t) + 5;
    for (size_t i = 0; i < n; ++i) {
        v.push_back(static_cast<uint32_t>(i * 2654435761u));
        if (v.capacity() * sizeof(uint32_t) >= MEM_LARGE_PAGE) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % MEM_LARGE_PAGE, 0u) << v.capacity();
        }
    }
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) wrong += v[i] != static_cast<uint32_t>(i * 2654435761u);
    EXPECT_EQ(wrong, 0u);
    v.resize(10);
    v.shrink_to_fit();
    EXPECT_LT(v.capacity() * sizeof(uint32_t), MEM_LARGE_PAGE);
    EXPECT_EQ(v[9], static_cast<uint32_t>(9 * 2654435761u));
}

}  // namespace

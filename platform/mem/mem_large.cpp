#include "mem/mem_large.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

size_t mapped_size(size_t bytes) { return (bytes + MEM_LARGE_PAGE - 1) & ~(MEM_LARGE_PAGE - 1); }

// A block of at least MEM_LARGE_PAGE bytes from the system.
void* map_block(size_t bytes) {
    const size_t size = mapped_size(bytes);
    // One page more than asked, then the ends that break the alignment are
    // given back.
    void* raw = ::mmap(nullptr, size + MEM_LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + MEM_LARGE_PAGE - 1) & ~uintptr_t{MEM_LARGE_PAGE - 1};
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t tail = aligned + size;
    const uintptr_t raw_end = start + size + MEM_LARGE_PAGE;
    if (raw_end > tail) ::munmap(reinterpret_cast<void*>(tail), raw_end - tail);
    // Advice only: where the system has no huge pages on request the block
    // is plain memory.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Blocks of one huge page made ahead: mapped at once, one range for a
// request, then their pages touched by a few threads. The first touch of new
// memory is the system zeroing it, a few microseconds a small page, no
// faster on one core than that; the threads only fault (the mapping is
// made before them). A block is only ever handed out once, so it is zero.
struct PREFAULT {
    std::mutex mutex;
    std::vector<void*> ready;      // touched, not yet taken
    std::vector<void*> untouched;  // mapped, not yet touched nor taken
    size_t touching = 0;
    // Ranges of the heap to fault in (mem_prefault_range), the first one
    // from its start; they come before the blocks.
    std::deque<std::pair<char*, size_t>> ranges;
    unsigned workers = 0;
};

// Never destroyed: its threads may still run while the process ends.
PREFAULT& prefault() {
    static PREFAULT* p = new PREFAULT;
    return *p;
}

unsigned max_workers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

void touch_blocks() {
    PREFAULT& pf = prefault();
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    for (;;) {
        void* b = nullptr;
        char* from = nullptr;
        size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(pf.mutex);
            if (!pf.ranges.empty()) {
                auto& [at, left] = pf.ranges.front();
                from = at;
                n = std::min(left, MEM_LARGE_PAGE);
                at += n;
                left -= n;
                if (!left) pf.ranges.pop_front();
            } else if (!pf.untouched.empty()) {
                b = pf.untouched.back();
                pf.untouched.pop_back();
                ++pf.touching;
            } else {
                --pf.workers;
                return;
            }
        }
        if (from) {
            // Faulted in without a byte changed: the owner may be writing
            // it meanwhile, or may have given it back (then this fails or
            // faults in memory that is not ours to mind, harmlessly).
            ::madvise(from, n, MADV_POPULATE_WRITE);
            continue;
        }
        for (size_t at = 0; at < MEM_LARGE_PAGE; at += page) static_cast<volatile char*>(b)[at] = 0;
        std::lock_guard<std::mutex> lock(pf.mutex);
        --pf.touching;
        pf.ready.push_back(b);
    }
}

// Starts up to want more threads (the workers already counted).
void start_workers(PREFAULT& pf, size_t want) {
    unsigned start;
    {
        std::lock_guard<std::mutex> lock(pf.mutex);
        const unsigned room = max_workers() > pf.workers ? max_workers() - pf.workers : 0;
        start = static_cast<unsigned>(std::min<size_t>(room, want));
        pf.workers += start;
    }
    for (unsigned i = 0; i < start; ++i) {
        try {
            std::thread(touch_blocks).detach();
        } catch (...) {
            // Fewer threads: what is left untouched is touched where used.
            std::lock_guard<std::mutex> lock(pf.mutex);
            pf.workers -= start - i;
            return;
        }
    }
}

// A block made ahead (touched or not), or null.
void* take_block() {
    PREFAULT& pf = prefault();
    std::lock_guard<std::mutex> lock(pf.mutex);
    std::vector<void*>& from = pf.ready.empty() ? pf.untouched : pf.ready;
    if (from.empty()) return nullptr;
    void* b = from.back();
    from.pop_back();
    return b;
}

}  // namespace

void* mem_allocate_large(size_t bytes) {
    if (bytes < MEM_LARGE_PAGE) {
        void* p = std::calloc(1, bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (bytes == MEM_LARGE_PAGE)
        if (void* b = take_block()) return b;
    return map_block(bytes);
}

void mem_prefault_large(size_t bytes) {
    PREFAULT& pf = prefault();
    size_t blocks;
    {
        std::lock_guard<std::mutex> lock(pf.mutex);
        const size_t want = mapped_size(bytes) / MEM_LARGE_PAGE;
        const size_t have = pf.ready.size() + pf.untouched.size() + pf.touching;
        if (have >= want) return;
        blocks = want - have;
    }
    char* range;
    try {
        range = static_cast<char*>(map_block(blocks * MEM_LARGE_PAGE));
    } catch (const std::bad_alloc&) {
        return;  // the blocks are mapped where they are asked for
    }
    {
        std::lock_guard<std::mutex> lock(pf.mutex);
        // Taken from the back: the range's first block first.
        for (size_t k = blocks; k-- > 0;) pf.untouched.push_back(range + k * MEM_LARGE_PAGE);
    }
    start_workers(pf, blocks);
}

void mem_prefault_range(void* data, size_t bytes) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (at + page - 1) & ~(page - 1);
    const uintptr_t to = (at + bytes) & ~(page - 1);
    if (to <= from) return;
    PREFAULT& pf = prefault();
    {
        std::lock_guard<std::mutex> lock(pf.mutex);
        pf.ranges.emplace_back(reinterpret_cast<char*>(from), to - from);
    }
    start_workers(pf, (to - from + MEM_LARGE_PAGE - 1) / MEM_LARGE_PAGE);
}

size_t mem_prefaulted_bytes() {
    PREFAULT& pf = prefault();
    std::lock_guard<std::mutex> lock(pf.mutex);
    return pf.ready.size() * MEM_LARGE_PAGE;
}

void mem_advise_huge_pages(void* data, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (at + MEM_LARGE_PAGE - 1) & ~uintptr_t{MEM_LARGE_PAGE - 1};
    const uintptr_t to = (at + bytes) & ~uintptr_t{MEM_LARGE_PAGE - 1};
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void mem_free_large(void* p, size_t bytes) {
    if (!p) return;
    if (bytes < MEM_LARGE_PAGE) {
        std::free(p);
        return;
    }
    ::munmap(p, mapped_size(bytes));
}

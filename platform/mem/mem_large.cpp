#include "mem/mem_large.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

size_t mapped_size(size_t bytes) { return (bytes + MEM_LARGE_PAGE - 1) & ~(MEM_LARGE_PAGE - 1); }

// A mapping of size bytes (a multiple of MEM_LARGE_PAGE) aligned to
// MEM_LARGE_PAGE and marked for huge pages; untouched.
void* map_aligned(size_t size) {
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

// The helper thread's work: ranges of blocks to fault in, a count of
// blocks to make, and the blocks made and not yet handed out. It runs while
// there is work and is started again by the next request.
struct HELPER {
    std::mutex mutex;
    std::condition_variable changed;  // a piece done, or the helper stopped
    struct RANGE {
        char* at;
        char* end;
    };
    std::vector<RANGE> ranges;
    size_t next_range = 0;  // ranges are served in turn, a piece each
    size_t blocks_wanted = 0;
    std::vector<void*> ready;
    // The piece being faulted in now (freeing a block waits for it).
    char* busy_at = nullptr;
    char* busy_end = nullptr;
    bool running = false;
    bool block_turn = false;  // blocks and ranges alternate when both wait
    bool populate_works = true;
};

HELPER& helper() {
    static HELPER* h = new HELPER();  // never destroyed: the thread may outlive static destruction
    return *h;
}

// Faults in [at, at + bytes) writable without writing to it; false where
// the system cannot.
bool populate(void* at, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (::madvise(at, bytes, MADV_POPULATE_WRITE) == 0) return true;
    return errno != EINVAL;  // a range gone meanwhile is not a missing feature
#else
    (void)at;
    (void)bytes;
    return false;
#endif
}

void help() {
    HELPER& h = helper();
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::unique_lock<std::mutex> lock(h.mutex);
    for (;;) {
        const bool ranges = !h.ranges.empty(), blocks = h.blocks_wanted > 0;
        if (!ranges && !blocks) break;
        const bool make_block = blocks && (!ranges || h.block_turn);
        h.block_turn = !h.block_turn;
        if (make_block) {
            --h.blocks_wanted;
            lock.unlock();
            void* b = nullptr;
            try {
                b = map_aligned(MEM_LARGE_PAGE);
            } catch (const std::bad_alloc&) {
                lock.lock();
                h.blocks_wanted = 0;
                continue;
            }
            // Nobody else holds the block yet: where it cannot be faulted in
            // without writes, zeros are written.
            if (!populate(b, MEM_LARGE_PAGE))
                for (size_t at = 0; at < MEM_LARGE_PAGE; at += page) static_cast<volatile char*>(b)[at] = 0;
            lock.lock();
            h.ready.push_back(b);
            continue;
        }
        const size_t k = h.next_range % h.ranges.size();
        HELPER::RANGE& r = h.ranges[k];
        char* at = r.at;
        char* end = std::min(r.end, at + MEM_LARGE_PAGE);
        r.at = end;
        if (r.at == r.end) {
            h.ranges.erase(h.ranges.begin() + static_cast<std::ptrdiff_t>(k));
            h.next_range = k;
        } else {
            h.next_range = k + 1;
        }
        h.busy_at = at;
        h.busy_end = end;
        lock.unlock();
        const bool works = populate(at, static_cast<size_t>(end - at));
        lock.lock();
        h.busy_at = h.busy_end = nullptr;
        if (!works) {
            h.populate_works = false;
            h.ranges.clear();
        }
        h.changed.notify_all();
    }
    h.running = false;
    h.changed.notify_all();
}

// Starts the helper if it is not running (the mutex held).
void start_helper(HELPER& h) {
    if (h.running) return;
    h.running = true;
    try {
        std::thread(help).detach();
    } catch (...) {
        h.running = false;
        h.ranges.clear();
        h.blocks_wanted = 0;
    }
}

// Takes [from, to) out of the helper's ranges and waits until the piece
// in hand, if it lies there, is done (the mutex held).
void forget_range(HELPER& h, std::unique_lock<std::mutex>& lock, char* from, char* to) {
    std::vector<HELPER::RANGE> kept;
    for (const HELPER::RANGE& r : h.ranges) {
        if (r.end <= from || r.at >= to) {
            kept.push_back(r);
            continue;
        }
        if (r.at < from) kept.push_back(HELPER::RANGE{r.at, from});
        if (r.end > to) kept.push_back(HELPER::RANGE{to, r.end});
    }
    h.ranges.swap(kept);
    h.changed.wait(lock, [&] { return !(h.busy_at < to && h.busy_end > from); });
}

}  // namespace

void* mem_allocate_large(size_t bytes) {
    if (bytes < MEM_LARGE_PAGE) {
        void* p = std::calloc(1, bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const size_t size = mapped_size(bytes);
    if (size == MEM_LARGE_PAGE) {
        HELPER& h = helper();
        std::lock_guard<std::mutex> lock(h.mutex);
        if (!h.ready.empty()) {
            void* b = h.ready.back();
            h.ready.pop_back();
            return b;
        }
        // Mapped here while the helper is behind: one block fewer for it.
        if (h.blocks_wanted) --h.blocks_wanted;
    }
    return map_aligned(size);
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
    const size_t size = mapped_size(bytes);
    {
        HELPER& h = helper();
        std::unique_lock<std::mutex> lock(h.mutex);
        if (!h.ranges.empty() || h.busy_at) forget_range(h, lock, static_cast<char*>(p), static_cast<char*>(p) + size);
    }
    ::munmap(p, size);
}

void mem_populate_ahead(void* block, size_t bytes) {
    if (!block || bytes < MEM_LARGE_PAGE) return;
    HELPER& h = helper();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.populate_works) return;
    char* at = static_cast<char*>(block);
    h.ranges.push_back(HELPER::RANGE{at, at + mapped_size(bytes)});
    start_helper(h);
}

void mem_prepare_large_blocks(size_t bytes) {
    const size_t blocks = bytes / MEM_LARGE_PAGE;
    HELPER& h = helper();
    std::lock_guard<std::mutex> lock(h.mutex);
    const size_t have = h.ready.size() + h.blocks_wanted;
    if (blocks <= have) return;
    h.blocks_wanted += blocks - have;
    start_helper(h);
}

size_t mem_wait_for_prepared_blocks() {
    HELPER& h = helper();
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait(lock, [&] { return !h.running; });
    return h.ready.size();
}

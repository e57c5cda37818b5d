#include "mem/mem_large.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

size_t mapped_size(size_t bytes) { return (bytes + MEM_LARGE_PAGE - 1) & ~(MEM_LARGE_PAGE - 1); }

}  // namespace

void* mem_allocate_large(size_t bytes) {
    if (bytes < MEM_LARGE_PAGE) {
        void* p = std::calloc(1, bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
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

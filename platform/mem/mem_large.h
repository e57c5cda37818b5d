// Memory for large tables and pool chunks, zero-filled. A block of at least
// MEM_LARGE_PAGE bytes comes straight from the system, aligned to that size
// and marked for transparent huge pages, so that where the system grants
// them on request it faults in 2 MiB at a time instead of 4 KiB; smaller
// blocks come from the heap. First-touch page faults are most of the cost
// of building a netlist of a million objects.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

inline constexpr size_t MEM_LARGE_PAGE = size_t{2} << 20;

// At least bytes of zeroed memory (throws std::bad_alloc). Free with
// mem_free_large and the same size.
void* mem_allocate_large(size_t bytes);
void mem_free_large(void* p, size_t bytes);
// Makes blocks of MEM_LARGE_PAGE bytes ahead until about bytes of them wait
// to be taken: mapped at once, their pages then touched (still zero) by a few
// threads of their own; returns at once. mem_allocate_large of
// MEM_LARGE_PAGE bytes takes a waiting block (a touched one first) before it
// maps one, so that a load that knows its size early has the first-touch
// faults of its memory taken beside it, not in it. The touched blocks
// waiting, in bytes:
void mem_prefault_large(size_t bytes);
size_t mem_prefaulted_bytes();
// Has the pages of a block of the heap that is about to be filled faulted
// in on the threads above (before their blocks), its bytes unchanged: the
// caller may write it meanwhile. A block given back before they get to it
// costs them a wasted fault at most.
void mem_prefault_range(void* data, size_t bytes);
// A block of the heap that is about to be filled at once: the huge pages it
// spans whole are asked for, as for the blocks above (advice only; the block
// is unchanged).
void mem_advise_huge_pages(void* data, size_t bytes);

// An allocator for lists that grow to many megabytes (per-object tables
// filled as a pass runs): a block of at least MEM_LARGE_PAGE bytes comes
// from mem_allocate_large (huge pages where granted), a smaller one from
// the heap. The first touch of each 4 KiB page of a large list otherwise
// costs a page fault.
template <typename T>
struct MEM_LARGE_ALLOCATOR {
    using value_type = T;
    MEM_LARGE_ALLOCATOR() noexcept = default;
    template <typename U>
    MEM_LARGE_ALLOCATOR(const MEM_LARGE_ALLOCATOR<U>&) noexcept {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= MEM_LARGE_PAGE) return static_cast<T*>(mem_allocate_large(bytes));
        return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes >= MEM_LARGE_PAGE) mem_free_large(p, bytes);
        else ::operator delete(p, bytes, std::align_val_t{alignof(T)});
    }
    template <typename U>
    bool operator==(const MEM_LARGE_ALLOCATOR<U>&) const noexcept {
        return true;
    }
};

// A fixed-size zeroed array of trivially copyable elements from
// mem_allocate_large.
template <typename T>
class MEM_LARGE_ARRAY {
    static_assert(std::is_trivially_copyable_v<T>, "elements are zero bytes when new");

public:
    MEM_LARGE_ARRAY() = default;
    explicit MEM_LARGE_ARRAY(size_t n) : m_data(n ? static_cast<T*>(mem_allocate_large(n * sizeof(T))) : nullptr), m_size(n) {}
    ~MEM_LARGE_ARRAY() { reset(); }
    MEM_LARGE_ARRAY(MEM_LARGE_ARRAY&& o) noexcept : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)) {}
    MEM_LARGE_ARRAY& operator=(MEM_LARGE_ARRAY&& o) noexcept {
        if (this != &o) {
            reset();
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
        }
        return *this;
    }
    MEM_LARGE_ARRAY(const MEM_LARGE_ARRAY&) = delete;
    MEM_LARGE_ARRAY& operator=(const MEM_LARGE_ARRAY&) = delete;

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    // Zero again, keeping the memory.
    void clear_all() {
        if (m_data) std::memset(static_cast<void*>(m_data), 0, m_size * sizeof(T));
    }
    void reset() {
        if (m_data) mem_free_large(m_data, m_size * sizeof(T));
        m_data = nullptr;
        m_size = 0;
    }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
};

// The object mapper: a chained hash table from design-model objects to the
// gate objects made for them.
#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "mem/mem_large.h"
#include "msg/msg.h"
#include "rusk/rusk_hash.h"
#include "synth_m2g.h"

namespace DTU {

namespace {

constexpr const char* k_source = "h/dni/dtu/dtu_object_mapper_sys";

// Entries are carved from blocks: a first one of 512 bytes, then blocks
// doubling up to 4096 bytes, from the heap (a small mapper reuses the
// heap's memory); past the first blocks of a big mapper, blocks of
// huge-page size (mem_large.h), faulted in 2 MiB at a time.
constexpr size_t k_first_block_bytes = 512;
constexpr size_t k_max_small_block_bytes = 4096;
constexpr size_t k_small_blocks = 64;

// A bucket array of n empty buckets (a big one in huge-page memory, faulted
// in beside the inserts that are about to land in it at random).
OBJECT_MAPPER::ENTRY** new_buckets(uint32_t n) {
    const size_t bytes = size_t{n} * sizeof(OBJECT_MAPPER::ENTRY*);
    void* b = mem_allocate_large(bytes);
    mem_prefault_range(b, bytes);
    return static_cast<OBJECT_MAPPER::ENTRY**>(b);
}
void free_buckets(OBJECT_MAPPER::ENTRY** b, uint32_t n) { mem_free_large(b, size_t{n} * sizeof(OBJECT_MAPPER::ENTRY*)); }

// The size of block k (from 0).
size_t block_bytes(size_t k) {
    if (k >= k_small_blocks) return MEM_LARGE_PAGE;
    return k >= 3 ? k_max_small_block_bytes : k_first_block_bytes << k;
}

// Blocks of k_max_small_block_bytes given back by mappers, taken by the
// next ones: a run of small conversions reuses them instead of faulting in
// fresh pages each time (the heap hands a freed tail back to the system).
// At most one mapper's worth is kept.
struct BLOCK_STASH {
    std::mutex mutex;
    std::vector<void*> blocks;
};
BLOCK_STASH& block_stash() {
    static BLOCK_STASH* s = new BLOCK_STASH;  // never destroyed: mappers may outlive static destruction
    return *s;
}
void* take_small_block() {
    BLOCK_STASH& s = block_stash();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.blocks.empty()) {
            void* b = s.blocks.back();
            s.blocks.pop_back();
            return b;
        }
    }
    return ::operator new(k_max_small_block_bytes);
}
void give_small_block(void* b) {
    BLOCK_STASH& s = block_stash();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.blocks.size() < k_small_blocks) {
            s.blocks.push_back(b);
            return;
        }
    }
    ::operator delete(b);
}

void* new_block(size_t bytes) {
    if (bytes >= MEM_LARGE_PAGE) return mem_allocate_large(bytes);
    return bytes == k_max_small_block_bytes ? take_small_block() : ::operator new(bytes);
}
void free_block(void* b, size_t bytes) {
    if (bytes >= MEM_LARGE_PAGE) mem_free_large(b, bytes);
    else if (bytes == k_max_small_block_bytes) give_small_block(b);
    else ::operator delete(b);
}

}  // namespace

OBJECT_MAPPER::OBJECT_MAPPER(uint32_t bucket_count) { set_bucket_count(bucket_count ? bucket_count : 61); }

void OBJECT_MAPPER::set_bucket_count(uint32_t n) {
    m_bucket_count = n;
    m_grow_limit = n * 4 / 5;
    m_bucket_magic = UINT64_MAX / n + 1;
}

OBJECT_MAPPER::~OBJECT_MAPPER() {
    free_buckets(m_buckets, m_bucket_count);
    for (size_t k = 0; k < m_blocks.size(); ++k) free_block(m_blocks[k], block_bytes(k));
}

uint32_t OBJECT_MAPPER::bucket_of(const void* key) const {
    // a % n as ((2^64/n rounded up) * a mod 2^64) * n / 2^64: exact for 32-bit a and n.
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 3);
    const uint64_t low = m_bucket_magic * a;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * m_bucket_count) >> 64);
}

void* OBJECT_MAPPER::find(const void* key, KIND kind) const {
    if (!m_buckets) return nullptr;
    for (const ENTRY* e = m_buckets[bucket_of(key)]; e; e = next_of(e))
        if (e->key == key && kind_of(e) == kind) return e->value;
    return nullptr;
}

OBJECT_MAPPER::ENTRY* OBJECT_MAPPER::new_entry() {
    if (m_block_next == m_block_end) {
        const size_t bytes = block_bytes(m_blocks.size());
        void* block = new_block(bytes);
        m_blocks.push_back(block);
        m_block_next = static_cast<ENTRY*>(block);
        m_block_end = m_block_next + bytes / sizeof(ENTRY);
    }
    return m_block_next++;
}

void OBJECT_MAPPER::set(const void* key, KIND kind, void* value) {
    if (!m_buckets) m_buckets = new_buckets(m_bucket_count);
    uint32_t b = bucket_of(key);
    bool known = false;
    for (ENTRY* e = m_buckets[b]; e; e = next_of(e)) {
        if (e->key != key) continue;
        if (kind_of(e) == kind) {
            if (e->value && e->value != value) MSG_INTERNAL_ERROR::report("is_same_value", "M2G", k_source, __LINE__);
            e->value = value;
            return;
        }
        known = true;
    }
    ENTRY* e = new_entry();
    *e = ENTRY{key, value, reinterpret_cast<uintptr_t>(m_buckets[b]) | kind};
    m_buckets[b] = e;
    if (!known && ++m_count > m_grow_limit) grow();
}

void OBJECT_MAPPER::find_or_insert(const void* key) {
    if (m_buckets)
        for (const ENTRY* e = m_buckets[bucket_of(key)]; e; e = next_of(e))
            if (e->key == key) return;
    set(key, INAME, nullptr);
}

void OBJECT_MAPPER::grow() {
    uint32_t size = rusk_hash_lite_50_percent_increase_size(m_bucket_count);
    if (m_buckets) {
        ENTRY** old = m_buckets;
        uint32_t old_count = m_bucket_count;
        m_buckets = new_buckets(size);
        set_bucket_count(size);
        for (uint32_t b = 0; b < old_count; ++b) {
            for (ENTRY* e = old[b]; e;) {
                ENTRY* next = next_of(e);
                uint32_t nb = bucket_of(e->key);
                e->link = reinterpret_cast<uintptr_t>(m_buckets[nb]) | kind_of(e);
                m_buckets[nb] = e;
                e = next;
            }
        }
        free_buckets(old, old_count);
    }
    set_bucket_count(size);
}

void OBJECT_MAPPER::prefetch_bucket(const void* key) const {
    if (m_buckets) __builtin_prefetch(&m_buckets[bucket_of(key)]);
}

void OBJECT_MAPPER::prefetch_entry(const void* key) const {
    if (!m_buckets) return;
    if (const ENTRY* e = m_buckets[bucket_of(key)]) __builtin_prefetch(e);
}

void OBJECT_MAPPER::set_oterm(const void* key, CDB_SGATE_OTERM* t) { set(key, OTERM, t); }
void OBJECT_MAPPER::set_iterm(const void* key, CDB_SGATE_ITERM* t) { set(key, ITERM, t); }
void OBJECT_MAPPER::set_node(const void* key, CDB_SGATE_NODE* n) { set(key, NODE, n); }
void OBJECT_MAPPER::set_iname(const void* key, HDB_INSTANCE_NAME* n) { set(key, INAME, n); }

CDB_SGATE_OTERM* OBJECT_MAPPER::find_oterm(const void* key) const { return static_cast<CDB_SGATE_OTERM*>(find(key, OTERM)); }
CDB_SGATE_ITERM* OBJECT_MAPPER::find_iterm(const void* key) const { return static_cast<CDB_SGATE_ITERM*>(find(key, ITERM)); }
CDB_SGATE_NODE* OBJECT_MAPPER::find_node(const void* key) const { return static_cast<CDB_SGATE_NODE*>(find(key, NODE)); }
HDB_INSTANCE_NAME* OBJECT_MAPPER::find_iname(const void* key) const {
    return static_cast<HDB_INSTANCE_NAME*>(find(key, INAME));
}

void OBJECT_MAPPER::clear_gate_slots(const void* key) {
    if (!m_buckets) return;
    for (ENTRY* e = m_buckets[bucket_of(key)]; e; e = next_of(e))
        if (e->key == key && kind_of(e) != INAME) e->value = nullptr;
}

}  // namespace DTU

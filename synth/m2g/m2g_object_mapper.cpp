// The object mapper: a chained hash table from design-model objects to the
// gate objects made for them.
#include <cstring>

#include "mem/mem_large.h"
#include "msg/msg.h"
#include "rusk/rusk_hash.h"
#include "synth_m2g.h"

namespace DTU {

namespace {

constexpr const char* k_source = "h/dni/dtu/dtu_object_mapper_sys";

// Entries are carved from chunks: a first one of 512 bytes, then chunks
// doubling up to 4096 bytes. Past the first chunks of a big mapper, the
// chunks are cut from blocks of huge-page size (mem_large.h).
constexpr size_t k_first_chunk_bytes = 512;
constexpr size_t k_max_chunk_bytes = 4096;
constexpr size_t k_chunks_before_large = 64;

// A bucket array of n empty buckets (a big one in huge-page memory, faulted
// in beside the inserts that are about to land in it at random).
OBJECT_MAPPER::ENTRY** new_buckets(uint32_t n) {
    const size_t bytes = size_t{n} * sizeof(OBJECT_MAPPER::ENTRY*);
    void* b = mem_allocate_large(bytes);
    mem_prefault_range(b, bytes);
    return static_cast<OBJECT_MAPPER::ENTRY**>(b);
}
void free_buckets(OBJECT_MAPPER::ENTRY** b, uint32_t n) { mem_free_large(b, size_t{n} * sizeof(OBJECT_MAPPER::ENTRY*)); }

template <typename T>
void set_slot(T*& slot, T* value) {
    if (slot && slot != value) MSG_INTERNAL_ERROR::report("is_same_value", "M2G", k_source, __LINE__);
    slot = value;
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
    for (void* block : m_large_blocks) mem_free_large(block, MEM_LARGE_PAGE);
}

uint32_t OBJECT_MAPPER::bucket_of(const void* key) const {
    // a % n as ((2^64/n rounded up) * a mod 2^64) * n / 2^64: exact for 32-bit a and n.
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 3);
    const uint64_t low = m_bucket_magic * a;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * m_bucket_count) >> 64);
}

OBJECT_MAPPER::ENTRY* OBJECT_MAPPER::find(const void* key) const {
    if (m_count == 0) return nullptr;
    for (ENTRY* e = m_buckets[bucket_of(key)]; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

OBJECT_MAPPER::ENTRY* OBJECT_MAPPER::new_entry() {
    if (ENTRY* e = m_free) {
        m_free = e->next;
        return e;
    }
    if (!m_chunk || m_chunk_used == m_chunk_size) {
        size_t bytes = m_chunks.empty() ? k_first_chunk_bytes : std::min(k_max_chunk_bytes, 2 * m_chunk_size * sizeof(ENTRY));
        m_chunk_size = std::max<size_t>(1, bytes / sizeof(ENTRY));
        m_chunk_used = 0;
        if (m_chunks.size() + m_large_chunks < k_chunks_before_large) {
            m_chunks.emplace_back(new ENTRY[m_chunk_size]);
            m_chunk = m_chunks.back().get();
        } else {
            const size_t chunk_bytes = m_chunk_size * sizeof(ENTRY);
            if (m_large_blocks.empty() || m_large_used + chunk_bytes > MEM_LARGE_PAGE) {
                m_large_blocks.push_back(mem_allocate_large(MEM_LARGE_PAGE));
                m_large_used = 0;
            }
            m_chunk = reinterpret_cast<ENTRY*>(static_cast<char*>(m_large_blocks.back()) + m_large_used);
            m_large_used += chunk_bytes;
            ++m_large_chunks;
        }
    }
    return &m_chunk[m_chunk_used++];
}

OBJECT_MAPPER::ENTRY& OBJECT_MAPPER::find_or_insert(const void* key) {
    if (!m_buckets) m_buckets = new_buckets(m_bucket_count);
    if (ENTRY* e = find(key)) return *e;
    ENTRY* e = new_entry();
    uint32_t b = bucket_of(key);
    *e = ENTRY{key, nullptr, nullptr, nullptr, nullptr, m_buckets[b]};
    m_buckets[b] = e;
    if (++m_count > m_grow_limit) grow();
    return *e;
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
                ENTRY* next = e->next;
                uint32_t nb = bucket_of(e->key);
                e->next = m_buckets[nb];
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

void OBJECT_MAPPER::set_oterm(const void* key, CDB_SGATE_OTERM* t) { set_slot(find_or_insert(key).oterm, t); }
void OBJECT_MAPPER::set_iterm(const void* key, CDB_SGATE_ITERM* t) { set_slot(find_or_insert(key).iterm, t); }
void OBJECT_MAPPER::set_node(const void* key, CDB_SGATE_NODE* n) { set_slot(find_or_insert(key).node, n); }
void OBJECT_MAPPER::set_iname(const void* key, HDB_INSTANCE_NAME* n) { set_slot(find_or_insert(key).iname, n); }

CDB_SGATE_OTERM* OBJECT_MAPPER::find_oterm(const void* key) const {
    ENTRY* e = find(key);
    return e ? e->oterm : nullptr;
}
CDB_SGATE_ITERM* OBJECT_MAPPER::find_iterm(const void* key) const {
    ENTRY* e = find(key);
    return e ? e->iterm : nullptr;
}
CDB_SGATE_NODE* OBJECT_MAPPER::find_node(const void* key) const {
    ENTRY* e = find(key);
    return e ? e->node : nullptr;
}
HDB_INSTANCE_NAME* OBJECT_MAPPER::find_iname(const void* key) const {
    ENTRY* e = find(key);
    return e ? e->iname : nullptr;
}

void OBJECT_MAPPER::clear_gate_slots(const void* key) {
    if (ENTRY* e = find(key)) e->oterm = nullptr, e->iterm = nullptr, e->node = nullptr;
}

}  // namespace DTU

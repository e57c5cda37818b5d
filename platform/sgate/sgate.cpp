/*
 * Implements a gate-level netlist: a hierarchy owns a netlist, the netlist its nodes, and a node
 * its terminals, whose connections are lists threaded through the inputs by 32-bit pool handles.
 * Memory comes from a pool of numbered chunks, and a thread's newest node grows in place so that
 * its terminals lie right behind it; other changes move the node to pointer lists. Allocation,
 * construction, destruction and freeing hand sizes over in thread-local fields, so each pair must
 * run back to back on one thread. Side tables under one mutex track terminals that left their
 * block. Node kinds save and reload their fields as payloads.
 */
#include "sgate/sgate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string_view>

#include "atom/atom.h"
#include "hdb/hdb.h"
#include "mem/mem_large.h"

// Terminals are laid behind the node object as plain arrays and reach the node by a distance
// counted in units of 8 bytes, so these sizes must stay multiples of 8. A 56-byte node with two
// inputs and one output takes 56 + 2 * 16 + 24 = 112 bytes.
static_assert(sizeof(CDB_SGATE_ITERM) == 16, "input terminals are four words");
static_assert(sizeof(CDB_SGATE_OTERM) == 24, "output terminals are six words");
static_assert(sizeof(CDB_SGATE_NODE) == 56, "a node is seven words: the name handle sits in the last one");

// ---------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------

namespace {

constexpr size_t CHUNK = size_t{1} << CDB_POOL_CHUNK_BITS;
// A handle has 32 bits. Blocks start at multiples of 8, so an offset within a chunk needs
// CDB_POOL_CHUNK_BITS - 3 bits, and the bits left over number the chunk. Chunks of 64 KiB, for
// instance, would use 13 bits for the offset and leave 19 for the chunk.
constexpr size_t MAX_CHUNKS = size_t{1} << (32 - (CDB_POOL_CHUNK_BITS - 3));
// The header also keeps the blocks at multiples of 8 and means that no block starts at a chunk's
// first byte.
constexpr size_t CHUNK_HEADER = 8;  // the chunk's number (handles)
constexpr size_t NODE_RESERVE = 256;  // room kept after a new node for its terminals
// The length word and the closing zero count too, so the longest text that fits has 256 - 4 - 1 =
// 251 bytes.
constexpr size_t TEXT_MAX = 256;  // largest name text block (longer names go to a side table)

// Free blocks are sorted by exact size: list k holds blocks of k * 8 bytes, linked through their
// own first word. Blocks are not merged again, and a block does not record its size, so whoever
// frees it must know it.
struct POOL {
    std::mutex mutex;  // free lists and the chunk count
    void* free_list[CDB_POOL_MAX / 8 + 1] = {};
    // Atomic so that an allocation can see an empty class without taking the mutex. The value is a
    // hint: another thread may empty the class before the lock is held, and pop_locked then
    // returns null.
    std::atomic<uint32_t> free_count[CDB_POOL_MAX / 8 + 1] = {};
    // One bit per size class, changed with the lists under the mutex and read without it by
    // take_free. With 64 bits, CDB_POOL_MAX can be at most 512 bytes.
    std::atomic<uint64_t> nonempty{0};  // bit k - 1: free_list[k] holds blocks
    uint32_t chunks = 0;
    // Counts rounded sizes, including the large blocks that come from malloc. Room that a chunk
    // still has left is not in it.
    std::atomic<size_t> in_use{0};
};

POOL& pool() {
    static POOL* p = new POOL();  // never destroyed: objects may outlive static destruction
    return *p;
}

// Rounds up to a multiple of 8: 57 becomes 64, while 56 stays 56.
size_t round8(size_t n) { return (n + 7) & ~size_t{7}; }

// Each thread carves blocks from its own chunk, so a node's terminals made
// right after it land next to it.
// Per-thread state of the pool (one thread-local block: one look-up).
struct POOL_TLS {
    char* bump = nullptr;  // this thread's chunk: next free byte and end
    // Both pointers start null, so the first block a thread asks for makes its first chunk.
    char* end = nullptr;
    // Hand-offs between operator new / the constructor and the destructor /
    // operator delete of the same object (same thread, back to back).
    void* new_term = nullptr;
    // term_release stores the terminal here as the destructor's last step, and term_delete
    // compares it with the pointer it is given. A mismatch there means that no destructor ran.
    void* dying_term = nullptr;
    // What operator delete has to free for the dying terminal; null when its memory belongs to a
    // node block that stays, or to storage outside the pool. It can also be a whole node block
    // that was kept for this last terminal.
    void* free_ptr = nullptr;
    size_t free_size = 0;
    void* new_node = nullptr;
    // Size of the block at construction, copied to the node's m_block_size; 0 marks a block of
    // malloc, which cannot grow.
    size_t new_node_size = 0;
    void* dying_node = nullptr;
    // The node's size with the terminals it grew by, which the n given to operator delete does not
    // include.
    size_t dying_size = 0;
    // Set when terminals of the dying node's block now belong to other nodes, so that operator
    // delete leaves the memory alone.
    bool dying_keep = false;
    // The newest node of this thread may still grow: its terminals go right
    // after it, up to ext_limit (the chunk's end for a fresh block, the end
    // of a reused free block otherwise).
    char* ext_node = nullptr;
    // End of the bytes in use. It must equal the node's own start plus m_block_size, or
    // extend_block refuses to grow.
    char* ext_end = nullptr;
    char* ext_limit = nullptr;
    // The rounded object size without terminals, which selects the g_block_hint entry to update
    // when the node stops growing.
    size_t ext_object = 0;
    // True for a block carved from the chunk: growing then moves the bump pointer too. A reused
    // block already has all its bytes, so growing just uses up more of them.
    bool ext_fresh = false;
    // Node name texts: their own chunk (so they never sit between a node
    // and the terminals it may still grow) and free lists of this thread
    // by size class (no lock: a block freed here is reused here).
    char* text_bump = nullptr;
    // Separate from end, since name texts have a chunk of their own. Both text pointers start
    // null, which makes the first text take a chunk.
    char* text_end = nullptr;
    void* text_free[TEXT_MAX / 8 + 1] = {};
    // This thread's run of debug numbers (see next_debug_number).
    uint32_t debug_next = 0, debug_end = 0, debug_generation = 0;
};
// Initial-exec: a plain offset from the thread pointer, no look-up call per
// use (the library is loaded with the program; the block is small enough
// for the static TLS room a later dlopen would need).
__attribute__((tls_model("initial-exec"))) thread_local POOL_TLS g_tls;

// Once the pool holds this many chunks, new ones are carved from blocks
// of huge-page size (mem_large.h): a big netlist's nodes then fault in
// 2 MiB at a time, while a small one stays in a few small chunks.
constexpr uint32_t CHUNKS_BEFORE_LARGE = 8;
// Both pointers start equal (null), which new_chunk takes as a used-up block, so the first chunk
// past the limit allocates a large one.
char* g_large_next = nullptr;  // the current large block's next chunk and end (under the pool's mutex)
char* g_large_end = nullptr;

// A new chunk, numbered in the chunk table (its first free byte returned).
char* new_chunk(char*& end) {
    // The mutex covers the count, the chunk table and the large block's pointers together, so two
    // threads cannot get the same number or the same piece of memory. The caller must not hold it
    // already.
    POOL& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    // One more chunk would need a number that no longer fits in a handle.
    if (p.chunks >= MAX_CHUNKS) throw std::bad_alloc();
    char* c = nullptr;
    if (p.chunks >= CHUNKS_BEFORE_LARGE) {
        static_assert(MEM_LARGE_PAGE % CHUNK == 0, "a large block holds whole chunks at their alignment");
        if (g_large_next == g_large_end) {
            g_large_next = static_cast<char*>(mem_allocate_large(MEM_LARGE_PAGE));
            g_large_end = g_large_next + MEM_LARGE_PAGE;
        }
        c = g_large_next;
        g_large_next += CHUNK;
    } else {
        // Aligned to its own size, like the chunks cut from a large block, so every chunk starts
        // at a multiple of CHUNK.
        c = static_cast<char*>(std::aligned_alloc(CHUNK, CHUNK));
    }
    if (!c) throw std::bad_alloc();
    *reinterpret_cast<uint32_t*>(c) = p.chunks;
    // The number written in the header and the index in the table are the same value; the count
    // moves on only after both uses.
    cdb_pool_chunks[p.chunks++] = c;
    end = c + CHUNK;
    return c + CHUNK_HEADER;
}

// Carves n bytes from the thread's chunk without a lock. The chunk must also have reserve bytes
// behind them, else a new one is started. The reserve is a check and not an allocation: the
// pointer moves by n, and the next block may start right there unless the node claims the room
// first through extend_block.
char* bump(size_t n, size_t reserve) {
    if (!g_tls.bump || static_cast<size_t>(g_tls.end - g_tls.bump) < n + reserve) g_tls.bump = new_chunk(g_tls.end);
    char* r = g_tls.bump;
    g_tls.bump += n;
    return r;
}

// Name text blocks: a length word, the bytes and a terminating zero.
struct TEXT {
    // The length is also what text_free works the block size out from, so it must not change while
    // the block is in use.
    uint32_t size;
    char bytes[4];
};
// Four bytes of length, the text and a zero, rounded up: 3 characters need 4 + 3 + 1 = 8 bytes,
// and 4 characters already need 16.
size_t text_block_size(size_t length) { return round8(offsetof(TEXT, bytes) + length + 1); }

// A text block of this thread, from its free list or its text chunk;
// null when the text is too long for one.
TEXT* text_allocate(std::string_view text) {
    // The null for a long text is not an error: set_string_name then stores the name in the side
    // table.
    size_t n = text_block_size(text.size());
    if (n > TEXT_MAX) return nullptr;
    void*& head = g_tls.text_free[n / 8];
    char* r = static_cast<char*>(head);
    if (r) {
        // The link to the next free block lies where the length and first characters go, so it has
        // to be read before the block is filled.
        head = *reinterpret_cast<void**>(r);
        if (head) __builtin_prefetch(head, 1);  // the next block of this size
    } else {
        // Unlike a node, a text never grows, so no reserve is asked for behind it.
        if (static_cast<size_t>(g_tls.text_end - g_tls.text_bump) < n) g_tls.text_bump = new_chunk(g_tls.text_end);
        r = g_tls.text_bump;
        g_tls.text_bump += n;
    }
    pool().in_use += n;
    auto* t = reinterpret_cast<TEXT*>(r);
    t->size = static_cast<uint32_t>(text.size());
    std::memcpy(t->bytes, text.data(), text.size());
    t->bytes[text.size()] = 0;
    return t;
}

// The block joins the list of the thread that frees it, whichever thread allocated it, so neither
// side needs the pool's mutex.
void text_free(TEXT* t) {
    // Taken before the link is written, since the link overwrites the length word.
    size_t n = text_block_size(t->size);
    pool().in_use -= n;
    void*& head = g_tls.text_free[n / 8];
    *reinterpret_cast<void**>(t) = head;
    head = t;
}

const TEXT* text_of(uint32_t handle) { return static_cast<const TEXT*>(cdb_pool_pointer(handle)); }

// Free-list edits (the pool's mutex held).
uint64_t class_bit(size_t k) { return uint64_t{1} << (k - 1); }

// Takes the first block of class k, or returns null when the class is empty. The callers chose the
// class without the lock, so they must handle null even though the class had blocks a moment
// before.
void* pop_locked(POOL& p, size_t k) {
    void* r = p.free_list[k];
    if (!r) return nullptr;
    void* next = *static_cast<void**>(r);
    p.free_list[k] = next;
    p.free_count[k].fetch_sub(1, std::memory_order_relaxed);
    if (next) __builtin_prefetch(next, 1);  // the next block taken from this class
    else p.nonempty.fetch_and(~class_bit(k), std::memory_order_relaxed);
    return r;
}

// The list, its count and its nonempty bit change together. The block's first word becomes the
// link, so its old contents are lost; the smallest class, 8 bytes, has just enough room for that
// pointer.
void push_locked(POOL& p, size_t k, void* block) {
    void*& head = p.free_list[k];
    // The bit changes only when a class goes from empty to filled or back, so most frees leave the
    // shared mask alone.
    if (!head) p.nonempty.fetch_or(class_bit(k), std::memory_order_relaxed);
    *static_cast<void**>(block) = head;
    head = block;
    p.free_count[k].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Maps a chunk's number to its address, which is what turns a handle back into a pointer. Entries
// are added in new_chunk, and nothing here takes one out.
char* cdb_pool_chunks[MAX_CHUNKS];

// Tries a freed block of exactly this size first and carves a new one otherwise. Sizes above
// CDB_POOL_MAX come from malloc, outside the chunks, so no handle can be made for them. Zero bytes
// count as 8, because a free block must hold a link.
void* cdb_pool_allocate(size_t bytes) {
    size_t n = round8(bytes ? bytes : 8);
    POOL& p = pool();
    p.in_use += n;
    if (n > CDB_POOL_MAX) {
        void* r = std::malloc(n);
        if (!r) throw std::bad_alloc();
        return r;
    }
    size_t k = n / 8;
    // Read without the lock, so a class with no freed blocks costs no locking. If the block goes
    // to another thread meanwhile, control falls through to bump.
    if (p.free_count[k].load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (void* r = pop_locked(p, k)) return r;
    }
    return bump(n, 0);
}

// bytes must round to the size the block really has, because it decides both between malloc and
// pool and which list the block joins. A null pointer is ignored. Part of a pool block may be
// freed on its own, as finish_newest does with an unused tail.
void cdb_pool_free(void* ptr, size_t bytes) {
    if (!ptr) return;
    size_t n = round8(bytes ? bytes : 8);
    POOL& p = pool();
    p.in_use -= n;
    if (n > CDB_POOL_MAX) {
        std::free(ptr);
        return;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    push_locked(p, n / 8, ptr);
}

size_t cdb_pool_bytes_in_use() { return pool().in_use.load(); }

// Tells how many of the bytes would go beyond the memory already set aside: freed blocks, the heap
// chunks still to come and the rest of the current large block. With 1000 bytes asked and 400 of
// room the answer is 600; with 1000 or more of room it is 0. What threads have left in their own
// chunks is not counted.
size_t cdb_pool_fresh_bytes(size_t bytes) {
    size_t room = 0;
    {
        POOL& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        // k blocks of 8 bytes each make up one block of class k, so 5 free blocks of class 7 add 5
        // * 7 * 8 = 280 bytes.
        for (size_t k = 1; k <= CDB_POOL_MAX / 8; ++k) room += p.free_count[k].load(std::memory_order_relaxed) * k * 8;
        // The first chunks come from the heap, not from large blocks.
        if (p.chunks < CHUNKS_BEFORE_LARGE) room += (CHUNKS_BEFORE_LARGE - p.chunks) * CHUNK;
        room += static_cast<size_t>(g_large_end - g_large_next);
    }
    return bytes > room ? bytes - room : 0;
}

// A capacity of 0 or 1 keeps the single pointer in m_u.one; a larger one means a table from the
// pool in m_u.many. All methods must choose by m_cap, not by m_size, since a table that shrank to
// one entry is still a table. New slots are null, and shrinking keeps the capacity.
template <typename T>
void CDB_TERM_ARRAY<T>::resize(size_t n) {
    if (n <= m_cap) {
        // Slots beyond m_size may hold pointers left by an earlier shrink, so those that come back
        // into use are cleared. When n is smaller than m_size the loop does nothing.
        for (size_t i = m_size; i < n; ++i) {
            if (m_cap <= 1) m_u.one = nullptr;
            else m_u.many[i] = nullptr;
        }
        m_size = static_cast<uint32_t>(n);
        return;
    }
    if (n == 1 && m_cap == 0) {
        m_u.one = nullptr;
        m_cap = 1;
        m_size = 1;
        return;
    }
    // An existing table at least doubles, so adding terminals one by one does not copy it each
    // time: 3 full slots asked for a fourth become 6.
    size_t cap = std::max<size_t>(n, m_cap ? m_cap * 2 : 2);
    if (n < 8 && cap > n && m_cap <= 1) cap = n;  // most nodes never grow: exact fit
    T** arr = static_cast<T**>(cdb_pool_allocate(cap * sizeof(T*)));
    for (size_t i = 0; i < cap; ++i) arr[i] = nullptr;
    // Read through the old state: the single pointer may sit in m_u itself, so m_u.many and m_cap
    // must change only after this copy and the free below.
    for (size_t i = 0; i < m_size; ++i) arr[i] = (*this)[i];
    if (m_cap > 1) cdb_pool_free(m_u.many, m_cap * sizeof(T*));
    m_u.many = arr;
    m_cap = static_cast<uint32_t>(cap);
    m_size = static_cast<uint32_t>(n);
}

// Removes the slot, not the terminal it points to, and moves later entries down by one, so their
// positions change while their order stays. An index out of range is ignored.
template <typename T>
void CDB_TERM_ARRAY<T>::erase_at(size_t i) {
    if (i >= m_size) return;
    // With a capacity of one the check above leaves index 0 as the only possibility.
    if (m_cap <= 1) {
        m_u.one = nullptr;
        m_size = 0;
        return;
    }
    for (size_t k = i + 1; k < m_size; ++k) m_u.many[k - 1] = m_u.many[k];
    m_u.many[--m_size] = nullptr;
}

// Gives back the table but not the terminals, which their owner must have deleted or handed on
// before. The array is empty and usable afterwards.
template <typename T>
void CDB_TERM_ARRAY<T>::release() {
    if (m_cap > 1) cdb_pool_free(m_u.many, m_cap * sizeof(T*));
    m_u.one = nullptr;
    m_size = m_cap = 0;
}

// The members are defined in this source file, so other files can link only to the instances named
// here.
template class CDB_TERM_ARRAY<CDB_SGATE_ITERM>;
template class CDB_TERM_ARRAY<CDB_SGATE_OTERM>;

// ---------------------------------------------------------------------------
// Type codes and labels
// ---------------------------------------------------------------------------

const char* cdb_sgate_type_name(CDB_SGATE_TYPE t) {
    // Built once, on the first call, by placing each listed name at its type's code. Codes missing
    // from the list stay null, which cdb_sgate_type_is_device relies on; codes beyond the table
    // also give null.
    static const auto by_type = [] {
        std::array<const char*, CDB_SGATE_MAX_TYPE + 1> names{};
        for (const CDB_SGATE_TYPE_NAME& e : CDB_SGATE_TYPE_NAMES) names[e.type] = e.name;
        return names;
    }();
    return t < by_type.size() ? by_type[t] : nullptr;
}

// A device type is one in range that has no entry in the name list, so adding a name for such a
// code also stops it from counting as a device.
bool cdb_sgate_type_is_device(CDB_SGATE_TYPE t) { return t <= CDB_SGATE_MAX_TYPE && !cdb_sgate_type_name(t); }

namespace {

// The sub-type a label shows in brackets; null when it shows none.
const char* sub_type_name(CDB_SGATE_TYPE t, int sub) {
    // The position in each table is the sub-type's number. The null entries hold places that have
    // no label, so removing one would shift all the names after it.
    static const char* const buffers[] = {"CASC", "CAR", "EXP", "CUT", "SOFT", "LGCELL", "GLOB",
                                          "AMBREL", "ROW_GLOB", "PROTECT", "DC", "LUT_IN", "LUT_OUT", "DIRECT",
                                          "NAME", "SOFT_LGCELL", "OBSERVER", "CONSTRAINT_HOLDER", nullptr, "SILLY"};
    static const char* const combs[] = {"AND", "OR", "XOR", "NOT", "NAME_KEEPER"};
    static const char* const io_bufs[] = {"TRI", "OPDRN"};
    static const char* const opers[] = {"ADD", "MULT", "DIV", "MOD", "LEFT_SHIFT", "RIGHT_SHIFT", "ROT_LEFT",
                                        "ROT_RIGHT", "LESS_THAN", "MUX", "SELECTOR", "DECODER", "PRIO_SELECTOR",
                                        "ADDSUB", "BUSMUX", "CHOICE", "EQUAL", nullptr, "BUS_IN", "BUS_OUT",
                                        "REG_SEC_SIG_PROXY", "ENABLED_DECODER", "POW", "REM"};
    // A negative or too large sub-type gives null, and the label then shows the type alone.
    auto pick = [sub](const auto& names) -> const char* {
        return sub >= 0 && static_cast<size_t>(sub) < std::size(names) ? names[sub] : nullptr;
    };
    switch (t) {
    case CDB_SGATE_BUFFER_ENUM: return pick(buffers);
    case CDB_SGATE_COMB_ENUM: return pick(combs);
    case CDB_SGATE_IO_BUF_ENUM: return pick(io_bufs);
    case CDB_SGATE_OPERATOR_ENUM: return pick(opers);
    default: return nullptr;
    }
}

}  // namespace

// For example, a buffer with sub-type 0 gives "BUF (CASC)", a combinational gate with sub-type 2
// gives its type name and "(XOR)", and a device type with sub-type 7 gives "WYSIWYG (7)".
std::string cdb_sgate_type_label(CDB_SGATE_TYPE t, int sub) {
    if (cdb_sgate_type_is_device(t)) return "WYSIWYG (" + std::to_string(sub) + ")";
    const char* name = cdb_sgate_type_name(t);
    // Reached by codes above CDB_SGATE_MAX_TYPE: they have no name, yet do not count as device
    // types.
    if (!name) return "UNKNOWN";
    const char* sub_name = sub_type_name(t, sub);
    if (!sub_name) return name;
    return std::string(t == CDB_SGATE_BUFFER_ENUM ? "BUF" : name) + " (" + sub_name + ")";
}

// ---------------------------------------------------------------------------
// Terminals
// ---------------------------------------------------------------------------

namespace {

using namespace cdb_term_detail;

// Guards the map below, which holds an entry for each input whose CDB_TERM_HAS_PARENT_INPUT flag
// is set. The flag and the entry must change together.
std::mutex g_parent_mutex;
std::unordered_map<const CDB_SGATE_ITERM*, CDB_SGATE_ITERM*>& parent_inputs() {
    static auto* m = new std::unordered_map<const CDB_SGATE_ITERM*, CDB_SGATE_ITERM*>();
    return *m;
}

// Side tables of the rare cases: owners of terminals away from their home
// block (moved to another node, detached, or in foreign storage), how many
// terminals each home node has away, blocks of deleted nodes kept for their
// away terminals, and node text names.
struct SIDE {
    // One lock for all four tables, because moving or deleting a terminal has to change several of
    // them in one step.
    std::mutex mutex;
    // Keyed by the terminal's address; OWNER_IN_TABLE in its flags says that the owner is looked
    // up here. A null owner is a valid entry and means that the terminal is detached.
    std::unordered_map<const void*, CDB_SGATE_NODE*> owners;
    // Keyed by the node block a terminal was built in. An entry goes when its count reaches 0, so
    // finding one means that terminals are still out.
    std::unordered_map<const void*, uint32_t> away;
    struct KEPT {
        // Terminals in the block that are still alive; the one that brings this to 0 frees the
        // block.
        uint32_t count;
        // Remembered here because the node that knew the size is gone by the time the block is
        // freed.
        size_t size;
    };
    std::unordered_map<const void*, KEPT> kept;
    std::unordered_map<const CDB_SGATE_NODE*, std::string> string_names;
};
SIDE& side() {
    static SIDE* s = new SIDE();
    return *s;
}
// Lets a node's destructor skip the side table's lock while no terminal is away anywhere, which is
// the usual case.
std::atomic<size_t> g_away_total{0};

// The flags hold the distance from the node's start to the terminal in units of 8 bytes, and 0
// means that the terminal is not in a node block. The first input behind a 56-byte node has
// distance 7, and 7 * 8 = 56 bytes back is the node. No terminal in a block can have 0, as the
// node object comes first.
char* home_of(const void* t, uint32_t flags) {
    uint32_t d = (flags & HOME_MASK) >> HOME_SHIFT;
    return d ? const_cast<char*>(static_cast<const char*>(t)) - size_t{d} * 8 : nullptr;
}

// Puts one word in front of the terminal for its owner, so an input takes 8 + 16 = 24 bytes. The
// address is noted so that the constructor knows this word exists.
void* term_new(size_t n) {
    char* p = static_cast<char*>(cdb_pool_allocate(n + sizeof(void*)));
    g_tls.new_term = p + sizeof(void*);
    return g_tls.new_term;
}

// Owner of a term made by new: before it; else in the table.
void term_init_owner(void* t, uint32_t& flags, CDB_SGATE_NODE* owner) {
    if (g_tls.new_term == t) {
        // Cleared at once, so a later terminal built elsewhere at this address is not taken for
        // one with a word in front.
        g_tls.new_term = nullptr;
        *reinterpret_cast<CDB_SGATE_NODE**>(static_cast<char*>(t) - sizeof(void*)) = owner;
        return;
    }
    flags |= OWNER_IN_TABLE;
    SIDE& s = side();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.owners[t] = owner;
}

// Where the owner is kept depends on where the terminal lives: the word before a block of its own,
// the home node itself for a terminal in its node's block, or the table. A terminal in a node
// block counts in away and g_away_total exactly while its owner is someone other than its home
// node. This touches the terminal's side alone; the nodes' lists are up to the caller.
void term_set_owner(void* t, uint32_t& flags, CDB_SGATE_NODE* owner) {
    char* home = home_of(t, flags);
    if (!(flags & OWNER_IN_TABLE)) {
        if (!home) {
            *reinterpret_cast<CDB_SGATE_NODE**>(static_cast<char*>(t) - sizeof(void*)) = owner;
            return;
        }
        // In its home block the owner follows from the address, so nothing has to be stored.
        if (owner == reinterpret_cast<CDB_SGATE_NODE*>(home)) return;
        SIDE& s = side();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Also the way for a null owner: a detached terminal counts as away, and its home block
        // must outlive it.
        s.owners[t] = owner;
        ++s.away[home];
        ++g_away_total;
        flags |= OWNER_IN_TABLE;
        return;
    }
    SIDE& s = side();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (home && owner == reinterpret_cast<CDB_SGATE_NODE*>(home)) {
        // Back in its home node.
        s.owners.erase(t);
        // The counterpart of the increment made on leaving; the entry goes with the last terminal
        // so that the home node's destructor does not keep its block for nothing.
        auto a = s.away.find(home);
        if (a != s.away.end() && --a->second == 0) s.away.erase(a);
        --g_away_total;
        flags &= ~OWNER_IN_TABLE;
        return;
    }
    // Moves between two foreign owners change the entry but not the counts, since the terminal was
    // away before and still is.
    s.owners[t] = owner;
}

// Called at the end of a term's destructor: what operator delete frees.
void term_release(void* t, uint32_t flags, size_t size) {
    g_tls.dying_term = t;
    // Cleared first, so each early return below means that there is nothing to free.
    g_tls.free_ptr = nullptr;
    char* home = home_of(t, flags);
    if (!(flags & OWNER_IN_TABLE)) {
        if (!home) {
            g_tls.free_ptr = static_cast<char*>(t) - sizeof(void*);
            g_tls.free_size = size + sizeof(void*);
        }
        return;  // in its home block: freed with the node
    }
    SIDE& s = side();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.owners.erase(t);
    // It had an owner entry but was never counted as away, so the counts stay as they are.
    if (!home) return;  // foreign storage
    --g_away_total;
    auto k = s.kept.find(home);
    if (k != s.kept.end()) {
        // The home node has died before its terminal. The last such terminal hands the whole block
        // to operator delete; the others free nothing.
        if (--k->second.count == 0) {
            g_tls.free_ptr = home;
            g_tls.free_size = k->second.size;
            s.kept.erase(k);
        }
        return;
    }
    // The home node is still alive, so its block stays and just the count drops. The terminal's
    // bytes are given back when the node is freed.
    auto a = s.away.find(home);
    if (a != s.away.end() && --a->second == 0) s.away.erase(a);
}

// After a destructor, frees whatever term_release left in the hand-off, possibly nothing.
// Otherwise the block is still as term_new made it, with the owner's word in front.
void term_delete(void* p, size_t n) {
    if (p == g_tls.dying_term) {
        g_tls.dying_term = nullptr;
        if (g_tls.free_ptr) cdb_pool_free(g_tls.free_ptr, g_tls.free_size);
        g_tls.free_ptr = nullptr;
        return;
    }
    cdb_pool_free(static_cast<char*>(p) - sizeof(void*), n + sizeof(void*));  // constructor threw
}

}  // namespace

// Null can mean either a missing entry or a terminal that is detached.
CDB_SGATE_NODE* cdb_term_detail::owner_from_table(const void* term) {
    SIDE& s = side();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.owners.find(term);
    return it == s.owners.end() ? nullptr : it->second;
}

void* CDB_SGATE_ITERM::operator new(size_t n) { return term_new(n); }
void CDB_SGATE_ITERM::operator delete(void* p, size_t n) { term_delete(p, n); }

CDB_SGATE_ITERM::CDB_SGATE_ITERM(CDB_SGATE_NODE* owner, uint16_t port_type, uint16_t port_index)
    : m_port_type(port_type), m_port_index(port_index) {
    term_init_owner(this, m_flags, owner);
}

// term_release has to come last: unlinking and set_parent_input still use the flags, and the
// hand-off must reach operator delete unchanged.
CDB_SGATE_ITERM::~CDB_SGATE_ITERM() {
    if (m_source) get_source()->unlink(this);
    // The entry is keyed by address, so one left behind would turn up for a later terminal at the
    // same place.
    if (m_flags & CDB_TERM_HAS_PARENT_INPUT) set_parent_input(nullptr);
    term_release(this, m_flags, sizeof(CDB_SGATE_ITERM));
}

void CDB_SGATE_ITERM::set_owner(CDB_SGATE_NODE* n) { term_set_owner(this, m_flags, n); }

// The flag answers for most inputs without the lock.
CDB_SGATE_ITERM* CDB_SGATE_ITERM::get_parent_input() const {
    if (!(m_flags & CDB_TERM_HAS_PARENT_INPUT)) return nullptr;
    std::lock_guard<std::mutex> lock(g_parent_mutex);
    auto it = parent_inputs().find(this);
    return it == parent_inputs().end() ? nullptr : it->second;
}

// Null removes the link. The other terminal learns nothing of this, so it must not be deleted
// while it is still named here.
void CDB_SGATE_ITERM::set_parent_input(CDB_SGATE_ITERM* t) {
    std::lock_guard<std::mutex> lock(g_parent_mutex);
    if (t) {
        parent_inputs()[this] = t;
        m_flags |= CDB_TERM_HAS_PARENT_INPUT;
    } else {
        parent_inputs().erase(this);
        m_flags &= ~CDB_TERM_HAS_PARENT_INPUT;
    }
}

CDB_SGATE_NODE* CDB_SGATE_ITERM::get_source_node() const { return m_source ? get_source()->get_owner() : nullptr; }

// The name is made of numbers, port type and then index: type 3 with index 0 gives "3[0]".
std::string CDB_SGATE_ITERM::get_term_name() const {
    return std::to_string(m_port_type) + "[" + std::to_string(m_port_index) + "]";
}

// An input has a source or a constant, not both: tying it off leaves the old output's fanout list
// first, and insert_fanout clears the constant in the other direction. The inversion flag is left
// as it is.
void CDB_SGATE_ITERM::set_vcc() {
    if (m_source) get_source()->unlink(this);
    m_flags = (m_flags & ~CDB_TERM_GND) | CDB_TERM_VCC;
}

void CDB_SGATE_ITERM::set_gnd() {
    if (m_source) get_source()->unlink(this);
    m_flags = (m_flags & ~CDB_TERM_VCC) | CDB_TERM_GND;
}

// Sets the inversion to exactly inv, whatever it was before. The int argument is ignored.
void CDB_SGATE_ITERM::change_fanin(CDB_SGATE_OTERM* oterm, int, bool inv) {
    // insert_fanout gets false because its inv can set an inversion but not remove one; the lines
    // below do both. Without an output the input loses its source and keeps a constant it may
    // have.
    if (oterm) oterm->insert_fanout(this, false);
    else disconnect_from_source(CDB_CONNECT_STATE_KEEP_CONSTANT);
    if (inv) set_invert();
    else clear_invert();
}

// Does no harm to an input without a source. The constant flags stay unless the state asks for
// them to be cleared.
void CDB_SGATE_ITERM::disconnect_from_source(int state) {
    if (m_source) get_source()->unlink(this);
    if (state == CDB_CONNECT_STATE_CLEAR_CONSTANT) clear_constant();
}

void CDB_SGATE_ITERM::delete_me() {
    // Detached first, so that the owner's list does not keep a pointer to the deleted terminal.
    if (CDB_SGATE_NODE* owner = get_owner()) owner->detach_iterm(this);
    delete this;
}

void* CDB_SGATE_OTERM::operator new(size_t n) { return term_new(n); }
void CDB_SGATE_OTERM::operator delete(void* p, size_t n) { term_delete(p, n); }

CDB_SGATE_OTERM::CDB_SGATE_OTERM(CDB_SGATE_NODE* owner, uint16_t port_type, uint16_t port_index)
    : m_port_type(port_type), m_port_index(port_index) {
    term_init_owner(this, m_flags, owner);
}

// The inputs must forget this output before its memory goes, because their m_source handles would
// otherwise lead to it.
CDB_SGATE_OTERM::~CDB_SGATE_OTERM() {
    clear_fanouts();
    term_release(this, m_flags, sizeof(CDB_SGATE_OTERM));
}

void CDB_SGATE_OTERM::set_owner(CDB_SGATE_NODE* n) { term_set_owner(this, m_flags, n); }

std::string CDB_SGATE_OTERM::get_term_name() const {
    return std::to_string(m_port_type) + "[" + std::to_string(m_port_index) + "]";
}

// Takes an input out of the singly linked fanout list. The list has no back links, so it is walked
// from its start, and the cost grows with the fanout. A handle of 0 ends the list. The input's
// constant and inversion flags are not touched.
void CDB_SGATE_OTERM::unlink(CDB_SGATE_ITERM* t) {
    uint32_t th = cdb_pool_handle(t);
    CDB_SGATE_ITERM* prev = nullptr;
    uint32_t prev_h = 0;
    for (uint32_t h = m_first_fanout; h;) {
        auto* c = static_cast<CDB_SGATE_ITERM*>(cdb_pool_pointer(h));
        if (h != th) {
            prev = c;
            prev_h = h;
            h = c->m_next_fanout;
            continue;
        }
        if (prev) prev->m_next_fanout = c->m_next_fanout;
        else m_first_fanout = c->m_next_fanout;
        // When the last input leaves, the tail moves to the one before it, or to 0 when the list
        // is now empty; insert_fanout appends at this tail.
        if (m_last_fanout == h) m_last_fanout = prev_h;
        break;
    }
    t->m_next_fanout = 0;
    t->m_source = 0;
}

// Cuts all inputs off in a single walk, where calling unlink for each would search the list again
// every time.
void CDB_SGATE_OTERM::clear_fanouts() {
    for (uint32_t h = m_first_fanout; h;) {
        auto* c = static_cast<CDB_SGATE_ITERM*>(cdb_pool_pointer(h));
        // The next handle has to be read before the link is cleared, or the walk would stop after
        // one input.
        h = c->m_next_fanout;
        c->m_next_fanout = 0;
        c->m_source = 0;
    }
    m_first_fanout = m_last_fanout = 0;
}

// A copy of the list, so a caller can relink or unlink the inputs while going through it.
std::vector<CDB_SGATE_ITERM*> CDB_SGATE_OTERM::fanouts() const {
    std::vector<CDB_SGATE_ITERM*> v;
    for (CDB_SGATE_ITERM* c = get_first_fanout(); c; c = c->get_next_fanout()) v.push_back(c);
    return v;
}

// Counted by walking the list; no count is stored. has_fanout is the cheaper question when the
// number does not matter.
size_t CDB_SGATE_OTERM::get_fanout_count() const {
    size_t n = 0;
    for (CDB_SGATE_ITERM* c = get_first_fanout(); c; c = c->get_next_fanout()) ++n;
    return n;
}

// Appends the input at the end of the list, so fanouts keep their order of insertion. It leaves
// its former source by itself, and an input already on this output just moves to the end. inv =
// false does not remove an inversion the input already has.
void CDB_SGATE_OTERM::insert_fanout(CDB_SGATE_ITERM* t, bool inv) {
    if (!t) return;
    // Must come before m_source is overwritten: the old output is found through it, and unlink
    // resets the input's links.
    if (t->m_source) t->get_source()->unlink(t);
    uint32_t th = cdb_pool_handle(t);
    t->clear_constant();
    t->m_source = cdb_pool_handle(this);
    t->m_next_fanout = 0;
    if (m_last_fanout) static_cast<CDB_SGATE_ITERM*>(cdb_pool_pointer(m_last_fanout))->m_next_fanout = th;
    else m_first_fanout = th;
    m_last_fanout = th;
    if (inv) t->set_invert();
}

// Ignores an input that another output drives, so the list it is really in is not disturbed.
void CDB_SGATE_OTERM::delete_fanout(CDB_SGATE_ITERM* t, int state) {
    if (!t || t->get_source() != this) return;
    unlink(t);
    if (state == CDB_CONNECT_STATE_CLEAR_CONSTANT) t->clear_constant();
}

void CDB_SGATE_OTERM::adopt_fanouts(CDB_SGATE_OTERM* from, bool inv) {
    // With from equal to this, each input taken off the front would go back on the end and the
    // loop below would not finish.
    if (!from || from == this) return;
    // Each move takes the first fanout off from's list: no copy of the list.
    while (CDB_SGATE_ITERM* t = from->get_first_fanout()) {
        insert_fanout(t, false);
        if (inv) t->invert();
    }
}

void CDB_SGATE_OTERM::set_all_fanouts_constant(int bit) {
    // Goes through a copy, because tying an input off unlinks it from the very list being walked.
    for (CDB_SGATE_ITERM* t : fanouts()) {
        if (bit) t->set_vcc();
        else t->set_gnd();
    }
}

// 0xFFFFFFFF stands for no name, here and in the node's method of the same name.
uint32_t CDB_SGATE_OTERM::get_instance_name_id() const { return m_iname ? m_iname->get_id() : 0xFFFFFFFFu; }

// Without a namespace the name is removed.
void CDB_SGATE_OTERM::set_instance_name_id(uint32_t id, HDB_NAMESPACE* ns) {
    m_iname = ns ? ns->get_instance_name(id) : nullptr;
}

std::string CDB_SGATE_OTERM::get_string_name() const {
    return m_iname ? m_iname->get_instance_name() : std::string{};
}

void CDB_SGATE_OTERM::set_string_name(const std::string& s) {
    // An output's text name is an instance name below the owner's parent.
    CDB_SGATE_NODE* owner = get_owner();
    // Without an owner, or when the owner's instance name has no parent to create the new one
    // under, the call leaves the old name in place.
    if (!owner) return;
    HDB_INSTANCE_NAME* base = owner->get_instance_name();
    if (base && base->get_parent()) m_iname = base->get_parent()->create_name(s);
}

// An output without a name of its own shows its owner's path.
std::string CDB_SGATE_OTERM::get_string_hpath() const {
    if (m_iname) return m_iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    CDB_SGATE_NODE* owner = get_owner();
    return owner ? owner->get_string_hpath() : std::string{};
}

bool cdb_is_connected(const CDB_SGATE_ITERM* t) { return t && t->is_connected(); }

bool cdb_is_parent_connected(const CDB_SGATE_ITERM* t) {
    return t && t->get_parent_input() && t->get_parent_input()->is_connected();
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

namespace {
// Debug numbers: each thread takes a run of numbers at a time, so a new
// node costs no atomic step (one thread numbers its nodes 1, 2, 3, ... as
// before); a reset starts new runs everywhere.
constexpr uint32_t DEBUG_RUN = 1024;
std::atomic<uint32_t> g_debug_counter{0};
std::atomic<uint32_t> g_debug_generation{0};

// A run holds 1024 numbers: the first thread to ask gets 1 to 1024 and the next 1025 to 2048.
// Numbers are thus distinct between threads but need not follow the order in which nodes were
// made. A changed generation drops the rest of a run, so numbering starts over after a reset.
uint32_t next_debug_number() {
    uint32_t generation = g_debug_generation.load(std::memory_order_relaxed);
    if (g_tls.debug_next == g_tls.debug_end || g_tls.debug_generation != generation) {
        g_tls.debug_next = g_debug_counter.fetch_add(DEBUG_RUN) + 1;
        g_tls.debug_end = g_tls.debug_next + DEBUG_RUN;
        g_tls.debug_generation = generation;
    }
    return g_tls.debug_next++;
}
std::atomic<bool> g_parallel{false};
}  // namespace

namespace {

// Block size a node of each object size is taken at when a freed block is
// reused: it rises at once to the largest final size seen and sinks slowly,
// so nodes of one object size with more terminals (a wider gate, a flip-flop
// after a latch) still find room for them in the block.
std::atomic<uint16_t> g_block_hint[CDB_POOL_MAX / 8 + 1];

// With an old hint of 200 and a node that ended at 104 bytes, the gap of 96 gives (96 + 15) / 16 =
// 6, and 194 rounded down to a multiple of 8 makes 192. The rounding lowers the hint by at least 8
// whenever a node used less, so it does reach the smaller size in the end. Threads may overwrite
// each other's update, which costs only some precision.
void update_block_hint(size_t object, size_t used) {
    std::atomic<uint16_t>& hint = g_block_hint[object / 8];
    size_t old = hint.load(std::memory_order_relaxed);
    size_t next = used >= old ? used : std::max(used, (old - (old - used + 15) / 16) & ~size_t{7});
    hint.store(static_cast<uint16_t>(next), std::memory_order_relaxed);
}

// The newest node stops growing: a reused block gives back its unused tail.
void finish_newest() {
    // Called before the thread's next node is allocated and when the newest node dies, so one node
    // per thread can grow at a time.
    if (!g_tls.ext_node) return;
    size_t used = static_cast<size_t>(g_tls.ext_end - g_tls.ext_node);
    update_block_hint(g_tls.ext_object, used);
    // take_free counted the whole block as in use, and freeing the tail takes those bytes off
    // again. A fresh block has no tail of its own, since the bump pointer stands right at its end.
    if (!g_tls.ext_fresh && g_tls.ext_end < g_tls.ext_limit) cdb_pool_free(g_tls.ext_end, static_cast<size_t>(g_tls.ext_limit - g_tls.ext_end));
    g_tls.ext_node = nullptr;
}

// A freed block of at least want bytes (the smallest such class); else the
// largest one that still holds n; null when none is free. Its size in size.
void* take_free(size_t n, size_t want, size_t& size) {
    // A block larger than wanted loses nothing, as its tail goes back to the pool later, which is
    // why the smallest class at or above want comes first. With n = 56 and want = 128, classes 16
    // and up are tried from below, then classes 15 down to 7.
    POOL& p = pool();
    uint64_t mask = p.nonempty.load(std::memory_order_relaxed);
    while (mask) {
        // Bit k - 1 stands for class k, so class_bit(want / 8) - 1 covers all the classes below
        // want. The lowest bit left in up is the smallest block that is large enough, and the
        // highest in down the largest of the smaller ones.
        uint64_t up = mask & ~(class_bit(want / 8) - 1);
        uint64_t down = mask & (class_bit(want / 8) - 1) & ~(class_bit(n / 8) - 1);
        size_t k = up ? static_cast<size_t>(__builtin_ctzll(up)) + 1
                      : down ? 64 - static_cast<size_t>(__builtin_clzll(down)) : 0;
        if (!k) return nullptr;
        std::lock_guard<std::mutex> lock(p.mutex);
        if (void* r = pop_locked(p, k)) {
            size = k * 8;
            // Counts the whole block, including the part the node may not use.
            p.in_use += size;
            return r;
        }
        mask = p.nonempty.load(std::memory_order_relaxed);  // taken meanwhile by another thread
    }
    return nullptr;
}

// A node block of n bytes that may grow by room bytes for terminals; with
// room 0 the growth is the one last seen for this object size.
void* new_node_block(size_t n, size_t room) {
    // Prepares a block and tells the constructor, through new_node and new_node_size, that the
    // node lies in it.
    n = round8(n);
    // Done before looking for a block, so the tail of the previous node can already serve this
    // one.
    finish_newest();
    void* r;
    if (n > CDB_POOL_MAX) {
        // The node cannot grow in such a block: ext_node stays null, so its terminals get pool
        // blocks of their own, and those have the handles that the fanout lists need.
        pool().in_use += n;
        r = std::malloc(n);
        if (!r) throw std::bad_alloc();
        g_tls.new_node_size = 0;
    } else {
        // Known room: a block that holds it (none smaller); else by the hint.
        size_t want = room ? std::min(round8(n + room), CDB_POOL_MAX)
                           : std::clamp<size_t>(g_block_hint[n / 8].load(std::memory_order_relaxed), n, CDB_POOL_MAX);
        size_t size = 0;
        // With a known room, n and want are the same, so a smaller block is refused and a fresh
        // one taken. Without it, any freed block that holds the object will do, even if some
        // terminals then land elsewhere.
        r = take_free(room ? want : n, want, size);
        if (r) {
            g_tls.ext_limit = static_cast<char*>(r) + size;
            g_tls.ext_fresh = false;
        } else {
            // Fresh from this thread's chunk, with room after it.
            r = bump(n, std::max(NODE_RESERVE, room));
            pool().in_use += n;
            // The chunk's end is an upper bound only. Once something else has been carved behind
            // the node, extend_block notices it by the bump pointer and stops.
            g_tls.ext_limit = g_tls.end;
            g_tls.ext_fresh = true;
        }
        g_tls.ext_node = static_cast<char*>(r);
        g_tls.ext_end = g_tls.ext_node + n;
        g_tls.ext_object = n;
        g_tls.new_node_size = n;
    }
    // The constructor compares this with its own address; a node built in other storage does not
    // match and takes no block size.
    g_tls.new_node = r;
    return r;
}

}  // namespace

void* CDB_SGATE_NODE::operator new(size_t n) { return new_node_block(n, 0); }

// For a caller that knows the terminal counts: 4 inputs and 1 output ask for 4 * 16 + 24 = 88
// bytes behind the object.
void* CDB_SGATE_NODE::operator new(size_t n, CDB_SGATE_NODE_ROOM room) {
    return new_node_block(n, room.inputs * sizeof(CDB_SGATE_ITERM) + room.outputs * sizeof(CDB_SGATE_OTERM));
}

// The destructor's hand-off gives the real size, as the block may have grown well past the object.
// Without a hand-off, or with size 0, the object's own size decides between malloc and the pool.
void CDB_SGATE_NODE::operator delete(void* p, size_t n) {
    if (p == g_tls.dying_node) {
        g_tls.dying_node = nullptr;
        if (g_tls.dying_keep) return;  // freed with its last terminal that lives on elsewhere
        if (g_tls.dying_size) {
            cdb_pool_free(p, g_tls.dying_size);
            return;
        }
    }
    // A block of malloc, or a constructor that threw.
    n = round8(n);
    if (n > CDB_POOL_MAX) {
        pool().in_use -= n;
        std::free(p);
    } else {
        cdb_pool_free(p, n);
    }
}

// The sub-type is kept in one byte. No terminals are made here: each kind's constructor adds its
// own, which works in place because the node is still its thread's newest.
CDB_SGATE_NODE::CDB_SGATE_NODE(CDB_SGATE_TYPE type, HDB_INSTANCE_NAME* iname, int sub)
    : m_iname(iname), m_type(static_cast<uint8_t>(type)), m_sub(static_cast<uint8_t>(sub)) {
    if (g_tls.new_node == this) {
        // The starting size, which extend_block raises with each terminal. It tells the destructor
        // how much to free.
        m_block_size = static_cast<uint16_t>(g_tls.new_node_size);
        g_tls.new_node = nullptr;
    }
    m_debug_number = next_debug_number();
}

// Deletes the terminals the node owns now, including those taken over from other nodes. Terminals
// of this block that moved elsewhere stay alive, and the block with them. Deleting a terminal in
// the block runs its destructor but frees no memory.
CDB_SGATE_NODE::~CDB_SGATE_NODE() {
    if (m_lists) {
        // Slots may be null, since set_input_term accepts a null terminal; delete ignores those.
        for (uint32_t i = 0; i < m_lists->in.size(); ++i) delete m_lists->in[i];
        for (uint32_t i = 0; i < m_lists->out.size(); ++i) delete m_lists->out[i];
        m_lists->~TERM_LISTS();
        cdb_pool_free(m_lists, sizeof(TERM_LISTS));
        m_lists = nullptr;
    } else {
        for (uint32_t i = 0; i < m_nin; ++i) delete inline_iterm(i);
        for (uint32_t i = 0; i < m_nout; ++i) delete inline_oterm(i);
    }
    bool keep = false;
    if (m_name) text_free(const_cast<TEXT*>(text_of(m_name)));
    // The table also holds nodes' long names and other nodes' away terminals, so this test can be
    // true for a node that has nothing in it.
    if ((m_misc & MISC_NAME_IN_TABLE) || g_away_total.load()) {
        SIDE& s = side();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (m_misc & MISC_NAME_IN_TABLE) s.string_names.erase(this);
        auto a = s.away.find(this);
        if (a != s.away.end()) {
            // Terminals of this block live on in other nodes: keep the block.
            s.kept[this] = SIDE::KEPT{a->second, m_block_size};
            s.away.erase(a);
            // A block of size 0 is not the pool's to keep. From here on the block is freed by
            // term_release, when the count in kept reaches 0.
            keep = m_block_size != 0;
        }
    }
    // Returns the unused tail first, so that the block freed next is exactly m_block_size bytes
    // and ext_node does not point at freed memory.
    if (g_tls.ext_node == reinterpret_cast<char*>(this)) finish_newest();
    // Set at the very end, since deleting the terminals above goes through the thread's state as
    // well.
    g_tls.dying_node = this;
    g_tls.dying_size = m_block_size;
    g_tls.dying_keep = keep;
}

// Grows the block in place and returns the address of the new bytes, or null when that is
// impossible and the caller must allocate elsewhere. It works for the newest node of the calling
// thread alone, and the total must stay within CDB_POOL_MAX, because the grown block is later
// freed as one pool block. Growing a 56-byte node by two inputs returns offset 56 and leaves a
// size of 88.
void* CDB_SGATE_NODE::extend_block(size_t bytes) {
    char* end = reinterpret_cast<char*>(this) + m_block_size;
    if (g_tls.ext_node != reinterpret_cast<char*>(this) || end != g_tls.ext_end || end + bytes > g_tls.ext_limit ||
        m_block_size + bytes > CDB_POOL_MAX)
        return nullptr;
    if (g_tls.ext_fresh) {
        // Another block was carved right behind this one, so the bytes are taken.
        if (end != g_tls.bump) return nullptr;
        g_tls.bump += bytes;
        pool().in_use += bytes;
    }
    g_tls.ext_end += bytes;
    m_block_size = static_cast<uint16_t>(m_block_size + bytes);
    return end;
}

// Switches from arrays in the block to lists of pointers, for changes the arrays cannot express:
// gaps, other nodes' terminals, or an input after an output. The terminals stay where they are and
// keep their addresses, so connections still hold. Nothing here switches back.
CDB_SGATE_NODE::TERM_LISTS* CDB_SGATE_NODE::lists() {
    if (m_lists) return m_lists;
    auto* l = new (cdb_pool_allocate(sizeof(TERM_LISTS))) TERM_LISTS();
    if (m_nin) l->in.resize(m_nin);
    for (uint32_t i = 0; i < m_nin; ++i) l->in.set(i, inline_iterm(i));
    if (m_nout) l->out.resize(m_nout);
    for (uint32_t i = 0; i < m_nout; ++i) l->out.set(i, inline_oterm(i));
    // From now on the lists are the one source of truth; the counts for the block would make the
    // destructor's other branch delete the same terminals.
    m_nin = m_nout = 0;
    m_lists = l;
    return l;
}

// A copy that may contain null entries, one for each empty slot, so indexes match the input
// positions.
std::vector<CDB_SGATE_ITERM*> CDB_SGATE_NODE::iterms() const {
    std::vector<CDB_SGATE_ITERM*> v;
    uint32_t n = num_iterms();
    v.reserve(n);
    for (uint32_t i = 0; i < n; ++i) v.push_back(get_iterm(i));
    return v;
}

std::vector<CDB_SGATE_OTERM*> CDB_SGATE_NODE::oterms() const {
    std::vector<CDB_SGATE_OTERM*> v;
    uint32_t n = num_oterms();
    v.reserve(n);
    for (uint32_t i = 0; i < n; ++i) v.push_back(get_oterm(i));
    return v;
}

uint32_t CDB_SGATE_NODE::get_instance_name_id() const { return m_iname ? m_iname->get_id() : 0xFFFFFFFFu; }

void CDB_SGATE_NODE::set_instance_name_id(uint32_t id, HDB_NAMESPACE* ns) {
    // Falls back on the namespace of the hierarchy the node was added to. A node in no hierarchy
    // loses its name when no namespace is given.
    if (!ns && m_hierarchy) ns = m_hierarchy->get_namespace();
    m_iname = ns ? ns->get_instance_name(id) : nullptr;
}

// The node's own text comes first, even an empty one, and the instance name after it.
// get_string_hpath has the opposite preference.
std::string CDB_SGATE_NODE::get_string_name() const {
    if (m_misc & MISC_STRING_NAME) return std::string(get_string_name_view());
    return m_iname ? m_iname->get_instance_name() : std::string{};
}

// The view points into the node's text block or the side table's string, so it holds until the
// name changes or the node dies.
std::string_view CDB_SGATE_NODE::get_string_name_view() const {
    if (m_name) {
        const TEXT* t = text_of(m_name);
        return std::string_view(t->bytes, t->size);
    }
    if (!(m_misc & MISC_NAME_IN_TABLE)) return {};
    SIDE& s = side();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.string_names.find(this);
    return it == s.string_names.end() ? std::string_view{} : std::string_view(it->second);
}

// The text lives in a block of its own, found by handle; a text too long
// for a block goes to the side table.
void CDB_SGATE_NODE::set_string_name(std::string_view s) {
    // Copied before the old text is freed, so s may be a view of the node's current name.
    TEXT* fresh = text_allocate(s);
    if (m_name) text_free(const_cast<TEXT*>(text_of(m_name)));
    m_name = cdb_pool_handle(fresh);
    m_misc |= MISC_STRING_NAME;
    if (!fresh) {
        SIDE& sd = side();
        std::lock_guard<std::mutex> lock(sd.mutex);
        sd.string_names[this] = std::string(s);
        m_misc |= MISC_NAME_IN_TABLE;
    } else if (m_misc & MISC_NAME_IN_TABLE) {
        SIDE& sd = side();
        std::lock_guard<std::mutex> lock(sd.mutex);
        sd.string_names.erase(this);
        m_misc &= ~MISC_NAME_IN_TABLE;
    }
}

std::string CDB_SGATE_NODE::get_string_hpath() const {
    if (m_iname) return m_iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    return has_string_name() ? std::string(get_string_name_view()) : std::string{};
}

std::string CDB_SGATE_NODE::get_debug_name() const {
    return get_string_type_name() + " " + get_string_hpath() + "#" + std::to_string(m_debug_number);
}

// The preferred output's flag or the instance name's flag is enough on its own.
bool CDB_SGATE_NODE::has_temporary_name() const {
    CDB_SGATE_OTERM* o = get_preferred_oterm();
    return (o && o->test_flags(CDB_TERM_TEMPORARY_NAME)) ||
           (m_iname && m_iname->test_flag(HDB_INSTANCE_NAME_FLAG_TEMPORARY));
}

void CDB_SGATE_NODE::reset_debug_counter() {
    g_debug_counter = 0;
    ++g_debug_generation;
}
// The next run starts at next: with 500 the counter becomes 499 and the first number handed out is
// 500. Both 0 and 1 start again at 1.
void CDB_SGATE_NODE::reset_debug_counter(uint32_t next) {
    g_debug_counter = next == 0 ? 0 : next - 1;
    ++g_debug_generation;
}
void CDB_SGATE_NODE::update_debug_number() { m_debug_number = next_debug_number(); }

// Sets the owner but does not enter the terminal in the owner's list; set_input_term or
// insert_unordered_fanin_term does that. The segment is ignored.
CDB_SGATE_ITERM* CDB_SGATE_NODE::create_input_term(MEM_SEGMENT*, CDB_SGATE_NODE* owner, uint16_t port_type) {
    return new CDB_SGATE_ITERM(owner, port_type, 0);
}

// The node takes over the terminal and deletes the one it replaces, which also unlinks it from its
// source. Null leaves an empty slot. A terminal that comes from another node must be detached
// there first, because set_owner does not change that node's list.
void CDB_SGATE_NODE::set_input_term(size_t pos, CDB_SGATE_ITERM* term) {
    CDB_SGATE_ITERM* old = get_iterm(pos);
    if (old == term) return;
    TERM_LISTS* l = lists();
    if (old) delete old;
    if (term) term->set_owner(this);
    l->in.set(pos, term);
}

// Tries to place the input at the end of the node's block and allocates it separately when that
// fails. A node that already uses lists may still get the terminal into its block, which then is
// entered in the list as well.
CDB_SGATE_ITERM* CDB_SGATE_NODE::add_input_term(uint16_t port_type, uint16_t port_index) {
    // Inputs come before outputs in the block: an input after an output needs lists.
    if (!m_lists && (m_nout || m_nin == UINT8_MAX)) lists();
    CDB_SGATE_ITERM* t;
    if (void* slot = extend_block(sizeof(CDB_SGATE_ITERM))) {
        // The distance that home_of later reads back: behind a 56-byte node the first input has 56
        // / 8 = 7 and the second 72 / 8 = 9.
        auto units = static_cast<uint32_t>((static_cast<char*>(slot) - reinterpret_cast<char*>(this)) / 8);
        t = ::new (slot) CDB_SGATE_ITERM(cdb_term_detail::INLINE_TAG{}, units, port_type, port_index);
        // In the block the position follows from the count, so raising it is all that registers
        // the input.
        if (!m_lists) {
            ++m_nin;
            return t;
        }
    } else {
        t = new CDB_SGATE_ITERM(this, port_type, port_index);
        // A terminal outside the block cannot be part of the array, so the node needs lists from
        // now on.
        lists();
    }
    m_lists->in.push_back(t);
    return t;
}

// Adds a run of inputs and a run of outputs with one extension of the block. Terminal k of a run
// gets the port type type + k * type_step and the index k * index_step: from type 0 with steps 1
// and 0, three terminals get types 0, 1 and 2, all with index 0.
void CDB_SGATE_NODE::add_terms(TERM_RUN in, TERM_RUN out) {
    // In the block only while no output precedes the new inputs and the
    // counts stay in their bytes; else one by one (lists or own blocks).
    void* slot = nullptr;
    if (!m_lists && (m_nout == 0 || in.count == 0) && m_nin + in.count <= UINT8_MAX && m_nout + out.count <= UINT8_MAX)
        slot = extend_block(in.count * sizeof(CDB_SGATE_ITERM) + out.count * sizeof(CDB_SGATE_OTERM));
    if (!slot) {
        // Inputs go first here as well, so the terminals can still end up in the block one at a
        // time, as far as the room goes.
        for (uint32_t k = 0; k < in.count; ++k)
            add_input_term(static_cast<uint16_t>(in.type + k * in.type_step), static_cast<uint16_t>(k * in.index_step));
        for (uint32_t k = 0; k < out.count; ++k)
            add_output_term(static_cast<uint16_t>(out.type + k * out.type_step), static_cast<uint16_t>(k * out.index_step));
        return;
    }
    char* at = static_cast<char*>(slot);
    // Worked out anew for each terminal, because at moves on by the size of the one before.
    auto units = [&] { return static_cast<uint32_t>((at - reinterpret_cast<char*>(this)) / 8); };
    for (uint32_t k = 0; k < in.count; ++k, at += sizeof(CDB_SGATE_ITERM))
        ::new (at) CDB_SGATE_ITERM(cdb_term_detail::INLINE_TAG{}, units(), static_cast<uint16_t>(in.type + k * in.type_step),
                                   static_cast<uint16_t>(k * in.index_step));
    for (uint32_t k = 0; k < out.count; ++k, at += sizeof(CDB_SGATE_OTERM))
        ::new (at) CDB_SGATE_OTERM(cdb_term_detail::INLINE_TAG{}, units(), static_cast<uint16_t>(out.type + k * out.type_step),
                                   static_cast<uint16_t>(k * out.index_step));
    // The counts rise only after all terminals are built, and the check above made sure that the
    // sums fit in a byte.
    m_nin = static_cast<uint8_t>(m_nin + in.count);
    m_nout = static_cast<uint8_t>(m_nout + out.count);
}

// Outputs are last in the block, so one more can follow whatever is there; the limit of the byte
// count is the one case that needs lists beforehand.
CDB_SGATE_OTERM* CDB_SGATE_NODE::add_output_term(uint16_t port_type, uint16_t port_index) {
    if (!m_lists && m_nout == UINT8_MAX) lists();
    CDB_SGATE_OTERM* t;
    if (void* slot = extend_block(sizeof(CDB_SGATE_OTERM))) {
        auto units = static_cast<uint32_t>((static_cast<char*>(slot) - reinterpret_cast<char*>(this)) / 8);
        t = ::new (slot) CDB_SGATE_OTERM(cdb_term_detail::INLINE_TAG{}, units, port_type, port_index);
        if (!m_lists) {
            ++m_nout;
            return t;
        }
    } else {
        t = new CDB_SGATE_OTERM(this, port_type, port_index);
        lists();
    }
    m_lists->out.push_back(t);
    return t;
}

// Appends a terminal that exists already and takes ownership of it. Its former node must have let
// it go, or both lists would delete it.
void CDB_SGATE_NODE::insert_unordered_fanin_term(CDB_SGATE_ITERM* term) {
    term->set_owner(this);
    lists()->in.push_back(term);
}

bool CDB_SGATE_NODE::remove_unordered_fanin_term(CDB_SGATE_ITERM* term) { return detach_iterm(term); }

void CDB_SGATE_NODE::insert_unordered_fanout_term(CDB_SGATE_OTERM* term) {
    term->set_owner(this);
    lists()->out.push_back(term);
}

// Removes inputs from the end until n are left, so the positions of the remaining ones do not
// change. Connected inputs are unlinked by their destructor.
void CDB_SGATE_NODE::trim_iterms(size_t n) {
    if (num_iterms() <= n) return;
    TERM_LISTS* l = lists();
    while (l->in.size() > n) {
        size_t last = l->in.size() - 1;
        CDB_SGATE_ITERM* t = l->in[last];
        l->in.erase_at(last);
        delete t;
    }
}

// Takes the input out of the node without deleting it; the caller owns it afterwards. It loses its
// source but keeps a constant, and later inputs move down by one position. Returns false when the
// input is not this node's.
bool CDB_SGATE_NODE::detach_iterm(CDB_SGATE_ITERM* term) {
    uint16_t i = get_input_port_number(term);
    // Null needs its own test: in a node with lists, the search finds an empty slot for it.
    if (i == CDB_ILLEGAL_PORT || !term) return false;
    term->disconnect_from_source(CDB_CONNECT_STATE_KEEP_CONSTANT);
    // The index found above still holds after the switch to lists, since lists() keeps the order.
    lists()->in.erase_at(i);
    term->set_owner(nullptr);
    return true;
}

// Returns CDB_ILLEGAL_PORT for a terminal that is not among the node's inputs.
uint16_t CDB_SGATE_NODE::get_input_port_number(const CDB_SGATE_ITERM* t) const {
    if (!m_lists) {
        // Position from the address: the inputs are an array in the block.
        if (!m_nin || !t) return CDB_ILLEGAL_PORT;
        // An input 32 bytes behind the first is number 32 / 16 = 2. The tests below turn away
        // addresses before the array, between its elements or past its end, as a terminal of
        // another node would have.
        auto d = reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(inline_iterm(0));
        if (d < 0 || d % sizeof(CDB_SGATE_ITERM) || static_cast<size_t>(d) / sizeof(CDB_SGATE_ITERM) >= m_nin)
            return CDB_ILLEGAL_PORT;
        return static_cast<uint16_t>(d / sizeof(CDB_SGATE_ITERM));
    }
    // With lists the address says nothing about the position, so they are searched.
    for (uint32_t i = 0; i < m_lists->in.size(); ++i)
        if (m_lists->in[i] == t) return static_cast<uint16_t>(i);
    return CDB_ILLEGAL_PORT;
}

uint16_t CDB_SGATE_NODE::get_output_port_number(const CDB_SGATE_OTERM* t) const {
    if (!m_lists) {
        if (!m_nout || !t) return CDB_ILLEGAL_PORT;
        auto d = reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(inline_oterm(0));
        if (d < 0 || d % sizeof(CDB_SGATE_OTERM) || static_cast<size_t>(d) / sizeof(CDB_SGATE_OTERM) >= m_nout)
            return CDB_ILLEGAL_PORT;
        return static_cast<uint16_t>(d / sizeof(CDB_SGATE_OTERM));
    }
    for (uint32_t i = 0; i < m_lists->out.size(); ++i)
        if (m_lists->out[i] == t) return static_cast<uint16_t>(i);
    return CDB_ILLEGAL_PORT;
}

// The first match in position order, found by a linear search; empty slots are skipped.
CDB_SGATE_ITERM* CDB_SGATE_NODE::get_iterm_by_type(uint16_t port_type, uint16_t index) const {
    for (uint32_t i = 0, n = num_iterms(); i < n; ++i) {
        CDB_SGATE_ITERM* t = get_iterm(i);
        if (t && t->get_port_type() == port_type && t->get_port_index() == index) return t;
    }
    return nullptr;
}

CDB_SGATE_OTERM* CDB_SGATE_NODE::get_oterm_by_type(uint16_t port_type, uint16_t index) const {
    for (uint32_t i = 0, n = num_oterms(); i < n; ++i) {
        CDB_SGATE_OTERM* t = get_oterm(i);
        if (t && t->get_port_type() == port_type && t->get_port_index() == index) return t;
    }
    return nullptr;
}

// Inputs tied to a constant have no source and do not count.
size_t CDB_SGATE_NODE::get_number_of_fanin() const {
    size_t n = 0;
    for (uint32_t i = 0, c = num_iterms(); i < c; ++i) {
        CDB_SGATE_ITERM* t = get_iterm(i);
        if (t && t->get_source()) ++n;
    }
    return n;
}

bool CDB_SGATE_NODE::has_fanout() const {
    for (uint32_t i = 0, c = num_oterms(); i < c; ++i) {
        CDB_SGATE_OTERM* t = get_oterm(i);
        if (t && t->has_fanout()) return true;
    }
    return false;
}

// Inputs leave their sources but keep their constants, and outputs drop all their fanouts. The
// terminals themselves stay.
void CDB_SGATE_NODE::disconnect_all() {
    for (uint32_t i = 0, c = num_iterms(); i < c; ++i)
        if (CDB_SGATE_ITERM* t = get_iterm(i)) t->disconnect_from_source(CDB_CONNECT_STATE_KEEP_CONSTANT);
    for (uint32_t i = 0, c = num_oterms(); i < c; ++i)
        if (CDB_SGATE_OTERM* t = get_oterm(i)) t->clear_fanouts();
}

CDB_SGATE_NETLIST* CDB_SGATE_NODE::get_netlist() const { return m_hierarchy ? m_hierarchy->get_netlist() : nullptr; }

// The base saves nothing. A kind that overrides this pair must load its values in the very order
// it saved them, since the payload has no field names: ints and texts are two plain sequences,
// each with its own read position.
void CDB_SGATE_NODE::save_payload(PAYLOAD&) const {}
void CDB_SGATE_NODE::load_payload(const PAYLOAD&, size_t&, size_t&) {}

// Node kinds -----------------------------------------------------------------

namespace {
// Past the end it gives 0 and leaves the position alone, so a payload that is too short loads as
// zeros instead of failing. take_text does the same with an empty string.
int64_t take(const CDB_SGATE_NODE::PAYLOAD& p, size_t& i) { return i < p.ints.size() ? p.ints[i++] : 0; }
std::string take_text(const CDB_SGATE_NODE::PAYLOAD& p, size_t& i) {
    return i < p.texts.size() ? p.texts[i++] : std::string{};
}
}  // namespace

CDB_SGATE_BUFFER::CDB_SGATE_BUFFER(HDB_INSTANCE_NAME* n, CDB_BUFFER_TYPE t)
    : CDB_SGATE_NODE(CDB_SGATE_BUFFER_ENUM, n, 0), m_buffer_type(t) {
    add_terms({1}, {1});
}
void CDB_SGATE_BUFFER::save_payload(PAYLOAD& p) const { p.ints.push_back(m_buffer_type); }
void CDB_SGATE_BUFFER::load_payload(const PAYLOAD& p, size_t& ii, size_t&) {
    m_buffer_type = static_cast<CDB_BUFFER_TYPE>(take(p, ii));
}

CDB_SGATE_COMB::CDB_SGATE_COMB(HDB_INSTANCE_NAME* n, CDB_COMB_TYPE t, int num_inputs)
    : CDB_SGATE_NODE(CDB_SGATE_COMB_ENUM, n, t) {
    // A negative input count makes a gate with no inputs and still one output.
    add_terms({static_cast<uint32_t>(std::max(num_inputs, 0)), CDB_GATE_DATA_INPUT_PORT, 0, 1}, {1});
}

CDB_SGATE_LUT::CDB_SGATE_LUT(HDB_INSTANCE_NAME* n, int num_inputs, CDB_LUTMASK mask)
    : CDB_SGATE_NODE(CDB_SGATE_LUT_ENUM, n, 0), m_num_inputs(num_inputs), m_mask(mask) {
    add_terms({static_cast<uint32_t>(std::max(num_inputs, 0)), CDB_GATE_DATA_INPUT_PORT, 0, 1}, {1});
}
void CDB_SGATE_LUT::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_num_inputs);
    // The mask passes through a signed 64-bit value; the cast in load_payload brings back the same
    // bits.
    p.ints.push_back(static_cast<int64_t>(m_mask.imask()));
}
void CDB_SGATE_LUT::load_payload(const PAYLOAD& p, size_t& ii, size_t&) {
    m_num_inputs = static_cast<int>(take(p, ii));
    m_mask = CDB_LUTMASK(static_cast<uint64_t>(take(p, ii)));
}

CDB_SGATE_DFF::CDB_SGATE_DFF(HDB_INSTANCE_NAME* n, bool create_terms) : CDB_SGATE_DFF(CDB_SGATE_DFF_ENUM, n, create_terms) {}
CDB_SGATE_DFF::CDB_SGATE_DFF(CDB_SGATE_TYPE type, HDB_INSTANCE_NAME* n, bool create_terms) : CDB_SGATE_NODE(type, n, 0) {
    // Without this the node starts with no terminals at all, for instance when they are to be
    // added one by one.
    if (!create_terms) return;
    add_terms({5, 0, 1, 0}, {1, 0});
}
void CDB_SGATE_DFF::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_power_up);
    p.ints.push_back(m_preserve);
}
void CDB_SGATE_DFF::load_payload(const PAYLOAD& p, size_t& ii, size_t&) {
    m_power_up = static_cast<uint8_t>(take(p, ii));
    m_preserve = take(p, ii) != 0;
}

CDB_SGATE_STATE::CDB_SGATE_STATE(HDB_INSTANCE_NAME* n) : CDB_SGATE_DFF(CDB_SGATE_STATE_ENUM, n, true) {}
bool CDB_SGATE_STATE::is_reset_state() const { return m_machine && m_machine->get_reset_state() == this; }
// The flip-flop's part goes first and the state's texts follow, the order that load_payload
// repeats.
void CDB_SGATE_STATE::save_payload(PAYLOAD& p) const {
    CDB_SGATE_DFF::save_payload(p);
    p.texts.push_back(m_machine_name);
    std::string code;
    // Anything but 0 and 1 becomes X and loads as -1, so the code 1, 0, -1 is saved as "10X".
    for (int v : m_user_code) code += v == 0 ? '0' : v == 1 ? '1' : 'X';
    p.texts.push_back(code);
}
void CDB_SGATE_STATE::load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) {
    CDB_SGATE_DFF::load_payload(p, ii, ti);
    m_machine_name = take_text(p, ti);
    m_user_code.clear();
    for (char c : take_text(p, ti)) m_user_code.push_back(c == '0' ? 0 : c == '1' ? 1 : -1);
}

CDB_SGATE_LATCH::CDB_SGATE_LATCH(HDB_INSTANCE_NAME* n) : CDB_SGATE_NODE(CDB_SGATE_LATCH_ENUM, n, 0) {
    add_terms({2, 0, 1, 0}, {1, 0});  // D, enable; Q
}
void CDB_SGATE_LATCH::save_payload(PAYLOAD& p) const { p.ints.push_back(m_emulation); }
void CDB_SGATE_LATCH::load_payload(const PAYLOAD& p, size_t& ii, size_t&) { m_emulation = static_cast<uint8_t>(take(p, ii)); }

CDB_SGATE_IO::CDB_SGATE_IO(HDB_INSTANCE_NAME* n, CDB_IO_TYPE t) : CDB_SGATE_NODE(CDB_SGATE_IO_ENUM, n, t) { make_terms(); }
// This form has a number and no instance name.
CDB_SGATE_IO::CDB_SGATE_IO(uint32_t number, CDB_IO_TYPE t) : CDB_SGATE_NODE(CDB_SGATE_IO_ENUM, nullptr, t), m_number(number) {
    make_terms();
}
void CDB_SGATE_IO::make_terms() {
    // An input pin drives the netlist; an output pin is driven; a bidir has both.
    if (get_io_type() != CDB_IO_INPUT) add_input_term(0, 0);
    if (get_io_type() != CDB_IO_OUTPUT) add_output_term(0, 0);
}
void CDB_SGATE_IO::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_number);
    p.ints.push_back(m_io_flags);
    // The power-up value shares the default's word (above its byte).
    p.ints.push_back(m_default | (int64_t{m_power_up} << 8));
}
void CDB_SGATE_IO::load_payload(const PAYLOAD& p, size_t& ii, size_t&) {
    m_number = static_cast<uint32_t>(take(p, ii));
    m_io_flags = static_cast<uint8_t>(take(p, ii));
    int64_t v = take(p, ii);
    m_default = static_cast<uint8_t>(v & 0xff);
    m_power_up = static_cast<uint8_t>((v >> 8) & 0xff);
}

CDB_SGATE_IO_BUF::CDB_SGATE_IO_BUF(HDB_INSTANCE_NAME* n, CDB_IO_BUF_TYPE t) : CDB_SGATE_NODE(CDB_SGATE_IO_BUF_ENUM, n, t) {
    add_terms({2, 0, 1, 0}, {1, 0});
}

CDB_SGATE_MUX::CDB_SGATE_MUX(HDB_INSTANCE_NAME* n) : CDB_SGATE_NODE(CDB_SGATE_MUX_ENUM, n, 0) {
    add_terms({3, 0, 1, 0}, {1, 0});
}

CDB_SGATE_CARRY_SUM::CDB_SGATE_CARRY_SUM(HDB_INSTANCE_NAME* n) : CDB_SGATE_NODE(CDB_SGATE_CARRY_SUM_ENUM, n, 0) {
    add_terms({2, 0, 1, 0}, {2, 0, 1, 0});
}

CDB_SGATE_TRI_BUS::CDB_SGATE_TRI_BUS(HDB_INSTANCE_NAME* n) : CDB_SGATE_NODE(CDB_SGATE_TRI_BUS_ENUM, n, 0) {
    add_output_term(0, 0);
}

CDB_SGATE_OPERATOR::CDB_SGATE_OPERATOR(HDB_INSTANCE_NAME* n, CDB_OPER_TYPE t) : CDB_SGATE_NODE(CDB_SGATE_OPERATOR_ENUM, n, t) {}

// A port is a run of consecutive terminals, described by the position of its first one and its
// width. Removing an input in front of it would shift the terminals away from that record.
void CDB_SGATE_OPERATOR::add_port(CDB_OPER_PORT_TYPE type, bool is_output, uint32_t width) {
    // The starting position must be read before the terminals are added. Two input ports of width
    // 8 on a new operator start at 0 and 8, while outputs are counted separately from 0.
    CDB_SGATE_OPER_PORT_ENTRY e{type, is_output, is_output ? num_oterms() : num_iterms(), width, this};
    for (uint32_t i = 0; i < width; ++i) {
        if (is_output) add_output_term(type, static_cast<uint16_t>(i));
        else add_input_term(type, static_cast<uint16_t>(i));
    }
    m_ports.push_back(e);
}

// Looks at the first input port of this type; an offset beyond its width gives null even if a
// second port of the type exists.
CDB_SGATE_ITERM* CDB_SGATE_OPERATOR::get_iterm(CDB_OPER_PORT_TYPE type, uint32_t offset) const {
    for (auto& e : m_ports)
        if (!e.is_output && e.type == type) return offset < e.width ? e.get_iterm(offset) : nullptr;
    return nullptr;
}

CDB_SGATE_OTERM* CDB_SGATE_OPERATOR::get_oterm(CDB_OPER_PORT_TYPE type, uint32_t offset) const {
    for (auto& e : m_ports)
        if (e.is_output && e.type == type) return offset < e.width ? e.get_oterm(offset) : nullptr;
    return nullptr;
}

void CDB_SGATE_OPERATOR::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_signed);
    p.ints.push_back(m_dedicated);
    p.ints.push_back(static_cast<int64_t>(m_ports.size()));
    for (auto& e : m_ports) {
        p.ints.push_back(e.type);
        p.ints.push_back(e.is_output);
        // The position is saved rather than a pointer, so loading works once the node has its
        // terminals in the same order.
        p.ints.push_back(e.first);
        p.ints.push_back(e.width);
    }
}

void CDB_SGATE_OPERATOR::load_payload(const PAYLOAD& p, size_t& ii, size_t&) {
    m_signed = take(p, ii) != 0;
    m_dedicated = static_cast<CDB_USE_DEDICATED_HARDWARE_TYPE>(take(p, ii));
    size_t n = static_cast<size_t>(take(p, ii));
    m_ports.clear();
    // Each port takes four numbers. The second test ends the loop when the count promises more
    // than the payload holds.
    for (size_t k = 0; k < n && ii + 4 <= p.ints.size(); ++k) {
        CDB_SGATE_OPER_PORT_ENTRY e;
        e.type = static_cast<CDB_OPER_PORT_TYPE>(take(p, ii));
        e.is_output = take(p, ii) != 0;
        e.first = static_cast<uint32_t>(take(p, ii));
        e.width = static_cast<uint32_t>(take(p, ii));
        e.node = this;
        m_ports.push_back(e);
    }
}

CDB_SGATE_RAM_BASE::CDB_SGATE_RAM_BASE(CDB_SGATE_TYPE t, HDB_INSTANCE_NAME* n, const int widths[NUM_WIDTHS], bool make)
    : CDB_SGATE_NODE(t, n, 0) {
    // With null widths the members keep the values they had at construction.
    if (widths)
        for (int i = 0; i < NUM_WIDTHS; ++i) m_widths[i] = widths[i];
    if (make) make_port_terms();
}

void CDB_SGATE_RAM_BASE::make_port_terms() {
    auto port = [&](CDB_RAM_PORT_ENUM p, int dw, int aw) {
        // Each port gets its own block of 16 port types, so a role on one port cannot be mistaken
        // for the same role on another as long as role numbers stay below 16.
        uint16_t base = static_cast<uint16_t>(16 * p);
        for (int i = 0; i < dw; ++i) add_input_term(base + ROLE_DATA_IN, static_cast<uint16_t>(i));
        for (int i = 0; i < aw; ++i) add_input_term(base + ROLE_ADDR, static_cast<uint16_t>(i));
        add_input_term(base + ROLE_WE, 0);
        add_input_term(base + ROLE_CLK, 0);
        for (int i = 0; i < dw; ++i) add_output_term(base + ROLE_DATA_OUT, static_cast<uint16_t>(i));
    };
    port(CDB_RAM_PORT_A, m_widths[DATA_WIDTH_A], m_widths[ADDR_WIDTH_A]);
    // A data width of 0 for port B means that the memory has one port, and none of B's terminals
    // are made, not even its clock.
    if (m_widths[DATA_WIDTH_B] > 0) port(CDB_RAM_PORT_B, m_widths[DATA_WIDTH_B], m_widths[ADDR_WIDTH_B]);
}

// An enable that is unconnected or tied to GND means that the port can never write.
bool CDB_SGATE_RAM_BASE::port_writes(CDB_RAM_PORT_ENUM port) const {
    const CDB_SGATE_ITERM* we = get_iterm_by_type(port, ROLE_WE, 0);
    return we && we->is_connected() && !we->is_gnd();
}

// Holds for a port that does not write and whose clock has a driving output; a clock tied to a
// constant has no source and does not count.
bool CDB_SGATE_RAM_BASE::read_is_clocked(CDB_RAM_PORT_ENUM port) const {
    const CDB_SGATE_ITERM* clk = get_iterm_by_type(port, ROLE_CLK, 0);
    return !port_writes(port) && clk && clk->get_source();
}

void CDB_SGATE_RAM_BASE::save_payload(PAYLOAD& p) const {
    for (int w : m_widths) p.ints.push_back(w);
    p.texts.push_back(m_mif);
    p.texts.push_back(m_init);
}

void CDB_SGATE_RAM_BASE::load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) {
    for (int& w : m_widths) w = static_cast<int>(take(p, ii));
    m_mif = take_text(p, ti);
    m_init = take_text(p, ti);
}

namespace {
// Where reading and writing differ, the larger side decides: 8 bits read and 32 written give a
// data width of 32. The last address is the depth less one, so 1024 words end at 1023. Widths
// without a case of their own are 0.
int ram_widths_of(const CDB_SGATE_RAM_SETTINGS& s, CDB_SGATE_RAM_BASE::WIDTH w) {
    switch (w) {
    case CDB_SGATE_RAM_BASE::DATA_WIDTH_A: return std::max(s.rd_data_a, s.wr_data_a);
    case CDB_SGATE_RAM_BASE::ADDR_WIDTH_A: return std::max(s.rd_addr_a, s.wr_addr_a);
    case CDB_SGATE_RAM_BASE::DATA_WIDTH_B: return std::max(s.rd_data_b, s.wr_data_b);
    case CDB_SGATE_RAM_BASE::ADDR_WIDTH_B: return std::max(s.rd_addr_b, s.wr_addr_b);
    case CDB_SGATE_RAM_BASE::DEPTH: return std::max(s.depth_read_a, s.depth_write_a);
    case CDB_SGATE_RAM_BASE::BYTE_ENA_WIDTH_A: return s.byte_ena_a;
    case CDB_SGATE_RAM_BASE::BYTE_ENA_WIDTH_B: return s.byte_ena_b;
    case CDB_SGATE_RAM_BASE::LAST_ADDRESS: return std::max(s.depth_read_a, s.depth_write_a) - 1;
    default: return 0;
    }
}
std::vector<int> ram_widths(const CDB_SGATE_RAM_SETTINGS& s) {
    std::vector<int> w(CDB_SGATE_RAM_BASE::NUM_WIDTHS);
    for (int i = 0; i < CDB_SGATE_RAM_BASE::NUM_WIDTHS; ++i)
        w[i] = ram_widths_of(s, static_cast<CDB_SGATE_RAM_BASE::WIDTH>(i));
    return w;
}
}  // namespace

// The temporary width list lives until the base constructor returns, and that constructor copies
// the values, so passing its data pointer is enough. The settings are copied as well.
CDB_SGATE_SYNCHRONOUS_RAM::CDB_SGATE_SYNCHRONOUS_RAM(HDB_INSTANCE_NAME* n, const CDB_SGATE_RAM_SETTINGS& settings)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_SYNCHRONOUS_RAM_ENUM, n, ram_widths(settings).data(), true),
      m_settings(std::make_unique<CDB_SGATE_RAM_SETTINGS>(settings)) {
    for (int port = 0; port < 2; ++port) {
        int width = port == 0 ? settings.byte_ena_a : settings.byte_ena_b;
        // Matches make_port_terms, which makes no port B either in this case.
        if (port == 1 && get_width(DATA_WIDTH_B) <= 0) break;
        for (int i = 0; i < width; ++i)
            add_input_term(static_cast<uint16_t>(ROLE_BYTE_ENA + 16 * port), static_cast<uint16_t>(i));
    }
}

void CDB_SGATE_SYNCHRONOUS_RAM::save_payload(PAYLOAD& p) const {
    CDB_SGATE_RAM_BASE::save_payload(p);
    // Says whether the settings follow, as they may be missing; load_payload then leaves
    // m_settings empty.
    p.ints.push_back(m_settings ? 1 : 0);
    if (!m_settings) return;
    const CDB_SGATE_RAM_SETTINGS& s = *m_settings;
    // These 23 values have no labels. A new setting has to be added at the same place here and in
    // load_payload, or all the values after it load into the wrong members.
    for (int v : {s.rd_addr_a, s.wr_addr_a, s.rd_data_a, s.wr_data_a, s.rd_addr_b, s.wr_addr_b, s.rd_data_b,
                  s.wr_data_b, s.byte_ena_a, s.byte_ena_b, int{s.true_dual_port}, int{s.block_type}, s.max_depth,
                  int{s.no_rw_check}, int{s.force_to_zero}, s.depth_read_a, s.depth_read_b, s.depth_write_a,
                  s.depth_write_b, int{s.rd_a_during_wr_a}, int{s.rd_b_during_wr_b}, int{s.rd_a_during_wr_b},
                  int{s.rd_b_during_wr_a}})
        p.ints.push_back(v);
}

void CDB_SGATE_SYNCHRONOUS_RAM::load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) {
    CDB_SGATE_RAM_BASE::load_payload(p, ii, ti);
    if (take(p, ii) == 0) {
        m_settings.reset();
        return;
    }
    CDB_SGATE_RAM_SETTINGS s;
    auto i = [&] { return static_cast<int>(take(p, ii)); };
    auto b = [&] { return take(p, ii) != 0; };
    auto c = [&] { return static_cast<int8_t>(take(p, ii)); };
    // The comma operator runs the assignments from left to right, so the values are taken in the
    // order they were saved.
    s.rd_addr_a = i(), s.wr_addr_a = i(), s.rd_data_a = i(), s.wr_data_a = i();
    s.rd_addr_b = i(), s.wr_addr_b = i(), s.rd_data_b = i(), s.wr_data_b = i();
    s.byte_ena_a = i(), s.byte_ena_b = i();
    s.true_dual_port = b();
    s.block_type = c();
    s.max_depth = i();
    s.no_rw_check = b();
    s.force_to_zero = b();
    s.depth_read_a = i(), s.depth_read_b = i(), s.depth_write_a = i(), s.depth_write_b = i();
    s.rd_a_during_wr_a = c(), s.rd_b_during_wr_b = c(), s.rd_a_during_wr_b = c(), s.rd_b_during_wr_a = c();
    m_settings = std::make_unique<CDB_SGATE_RAM_SETTINGS>(s);
}

// Components ------------------------------------------------------------------

CDB_SGATE_COMPONENT::CDB_SGATE_COMPONENT(HDB_INSTANCE_NAME* n, bool) : CDB_SGATE_NODE(CDB_SGATE_COMPONENT_ENUM, n, 0) {}

CDB_SGATE_COMPONENT::~CDB_SGATE_COMPONENT() {
    if (m_owns_child) delete m_child;
}

// The pointer goes into m_ports and may dangle once a port is added.
CDB_SGATE_COMP_PORT_ENTRY* CDB_SGATE_COMPONENT::find_port(const std::string& name) {
    for (auto& p : m_ports)
        if (p.name == name) return &p;
    return nullptr;
}

// Finds the port by name and, with create, adds what is missing: the entry itself and the terminal
// for each direction asked for. An input port asked for again as output thus gains an output
// beside its input. Without create the direction has no effect, and either result may be null
// although the port was found.
bool CDB_SGATE_COMPONENT::retrieve_known_port(const std::string& name, PORT_DIR dir, CDB_SGATE_ITERM** iterm,
                                              CDB_SGATE_OTERM** oterm, bool create) {
    CDB_SGATE_COMP_PORT_ENTRY* p = find_port(name);
    if (!p) {
        if (!create) {
            if (iterm) *iterm = nullptr;
            if (oterm) *oterm = nullptr;
            return false;
        }
        // The new port's position is the number of ports before it, and that position becomes the
        // port type of its terminals.
        m_ports.push_back(CDB_SGATE_COMP_PORT_ENTRY{name, static_cast<uint32_t>(m_ports.size()), nullptr, nullptr});
        p = &m_ports.back();
    }
    uint16_t pos = static_cast<uint16_t>(p->position);
    if (create && dir != PORT_OUTPUT && !p->input_port) p->input_port = add_input_term(pos, 0);
    if (create && dir != PORT_INPUT && !p->output_port) p->output_port = add_output_term(pos, 0);
    if (iterm) *iterm = p->input_port;
    if (oterm) *oterm = p->output_port;
    return true;
}

bool CDB_SGATE_COMPONENT::retrieve_known_port_with_unknown_direction(const std::string& name, CDB_SGATE_ITERM** iterm,
                                                                     CDB_SGATE_OTERM** oterm) {
    return retrieve_known_port(name, PORT_BIDIR, iterm, oterm, false);
}

bool CDB_SGATE_COMPONENT::retrieve_unknown_port(uint32_t position, CDB_SGATE_ITERM** iterm, CDB_SGATE_OTERM** oterm,
                                                bool create) {
    // A port known by position alone goes by a made-up name, "#3" for position 3; update_port_name
    // can replace it once the real name is known.
    std::string name = "#";
    name += std::to_string(position);
    return retrieve_known_port(name, PORT_BIDIR, iterm, oterm, create);
}

bool CDB_SGATE_COMPONENT::add_unique_known_port(const std::string& name, PORT_DIR dir, CDB_SGATE_ITERM** iterm,
                                                CDB_SGATE_OTERM** oterm) {
    // Refuses a name in use, where retrieve_known_port would return the existing port.
    if (find_port(name)) return false;
    return retrieve_known_port(name, dir, iterm, oterm, true);
}

bool CDB_SGATE_COMPONENT::update_port_name(const std::string& old_name, const std::string& new_name) {
    CDB_SGATE_COMP_PORT_ENTRY* p = find_port(old_name);
    // Port names must stay unique, as find_port returns the first match. Renaming a port to the
    // name it already has also returns false.
    if (!p || find_port(new_name)) return false;
    p->name = new_name;
    return true;
}

bool CDB_SGATE_COMPONENT::has_unnamed_parameter() const {
    for (auto& p : m_params)
        if (p.name.empty()) return true;
    return false;
}

// A named parameter keeps its place and gets the new value and kind. An unnamed one is appended
// every time, since there is no name to find an earlier one by.
void CDB_SGATE_COMPONENT::set_parameter(const std::string& name, const std::string& value, int kind) {
    for (auto& p : m_params)
        if (!name.empty() && p.name == name) {
            p.value = value;
            p.kind = kind;
            return;
        }
    m_params.push_back(CDB_SGATE_COMP_PARAM_ENTRY{name, value, kind});
}

void CDB_SGATE_COMPONENT::set_child_netlist(CDB_SGATE_HIERARCHY* h, bool own) {
    // The old child is deleted only if this component owns it, and not when the same one is set
    // again, which may just change the ownership.
    if (m_owns_child && m_child != h) delete m_child;
    m_child = h;
    m_owns_child = own && h;
    if (h && h->get_netlist()) h->get_netlist()->set_parent_component(this);
}

// Hands the child to the caller, who must delete it if the component owned it; the destructor will
// no longer do so.
CDB_SGATE_HIERARCHY* CDB_SGATE_COMPONENT::orphan_child_netlist() {
    CDB_SGATE_HIERARCHY* h = m_child;
    m_child = nullptr;
    m_owns_child = false;
    return h;
}

void CDB_SGATE_COMPONENT::add_port_entry_by_index(const std::string& name, uint32_t position, int ii, int oi) {
    // A negative index means no terminal on that side. The terminals must exist already, so a
    // component's payload is loaded after its terminals are made.
    m_ports.push_back(CDB_SGATE_COMP_PORT_ENTRY{name, position, ii >= 0 ? get_iterm(ii) : nullptr,
                                                oi >= 0 ? CDB_SGATE_NODE::get_oterm(oi) : nullptr});
}

void CDB_SGATE_COMPONENT::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_prototype_known);
    p.ints.push_back(m_periphery_bb);
    p.ints.push_back(m_comp_flags);
    p.ints.push_back(m_kind);
    p.ints.push_back(m_comp_type);
    p.ints.push_back(m_interface);
    p.texts.push_back(m_library);
    p.ints.push_back(static_cast<int64_t>(m_ports.size()));
    for (auto& e : m_ports) {
        p.texts.push_back(e.name);
        p.ints.push_back(e.position);
        // Terminals are saved as positions, with -1 for none.
        p.ints.push_back(e.input_port ? get_input_port_number(e.input_port) : -1);
        p.ints.push_back(e.output_port ? get_output_port_number(e.output_port) : -1);
    }
    p.ints.push_back(static_cast<int64_t>(m_params.size()));
    for (auto& e : m_params) {
        p.texts.push_back(e.name);
        p.texts.push_back(e.value);
        p.ints.push_back(e.kind);
    }
}

void CDB_SGATE_COMPONENT::load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) {
    m_prototype_known = take(p, ii) != 0;
    m_periphery_bb = take(p, ii) != 0;
    m_comp_flags = static_cast<uint8_t>(take(p, ii));
    m_kind = static_cast<uint8_t>(take(p, ii));
    m_comp_type = static_cast<uint8_t>(take(p, ii));
    m_interface = static_cast<CDB_SGATE_COMPONENT_INTERFACE_TYPE>(take(p, ii));
    m_library = take_text(p, ti);
    size_t np = static_cast<size_t>(take(p, ii));
    m_ports.clear();
    for (size_t k = 0; k < np && ii < p.ints.size(); ++k) {
        std::string name = take_text(p, ti);
        uint32_t pos = static_cast<uint32_t>(take(p, ii));
        int in = static_cast<int>(take(p, ii));
        int out = static_cast<int>(take(p, ii));
        add_port_entry_by_index(name, pos, in, out);
    }
    size_t nq = static_cast<size_t>(take(p, ii));
    m_params.clear();
    for (size_t k = 0; k < nq && ii < p.ints.size(); ++k) {
        CDB_SGATE_COMP_PARAM_ENTRY e;
        e.name = take_text(p, ti);
        e.value = take_text(p, ti);
        e.kind = static_cast<int>(take(p, ii));
        m_params.push_back(e);
    }
}

CDB_SGATE_BOUNDARY::CDB_SGATE_BOUNDARY(HDB_INSTANCE_NAME* n, CDB_BOUNDARY_TYPE t, bool)
    : CDB_SGATE_NODE(CDB_SGATE_BOUNDARY_ENUM, n, t) {
    add_input_term(0, 0);
    add_output_term(0, 0);
}
void CDB_SGATE_BOUNDARY::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_output);
    p.ints.push_back(m_unnamed);
}
void CDB_SGATE_BOUNDARY::load_payload(const PAYLOAD& p, size_t& ii, size_t&) {
    m_output = take(p, ii) != 0;
    m_unnamed = take(p, ii) != 0;
}

// WYSIWYG cells -----------------------------------------------------------------

CDB_SGATE_WYSIWYG::CDB_SGATE_WYSIWYG(HDB_INSTANCE_NAME* n, CDB_WYSIWYG_TYPE wtype, CDB_SGATE_TYPE gate_type)
    : CDB_SGATE_NODE(gate_type, n, 0), m_wtype(wtype) {}

bool CDB_SGATE_WYSIWYG::is_ff() const {
    return m_wtype == CDB_WYSIWYG_DRAVIK_FF || m_wtype == CDB_WYSIWYG_FENWYR_FF || m_wtype == CDB_WYSIWYG_OMBREL_FF;
}
// Either sign is enough: the gate type of the RAM cell class, or a RAM cell type on a cell of
// another class. is_lutram works the same way.
bool CDB_SGATE_WYSIWYG::is_ram() const {
    return get_sgate_type() == CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM || m_wtype == CDB_WYSIWYG_DRAVIK_RAM_BLOCK ||
           m_wtype == CDB_WYSIWYG_FENWYR_RAM_BLOCK || m_wtype == CDB_WYSIWYG_OMBREL_RAM_BLOCK ||
           m_wtype == CDB_WYSIWYG_TESSIN_RAM_BLOCK;
}
bool CDB_SGATE_WYSIWYG::is_lutram() const {
    return get_sgate_type() == CDB_SGATE_WYSIWYG_LUTRAM_ENUM || m_wtype == CDB_WYSIWYG_DRAVIK_LUTRAM ||
           m_wtype == CDB_WYSIWYG_FENWYR_LUTRAM || m_wtype == CDB_WYSIWYG_OMBREL_LUTRAM ||
           m_wtype == CDB_WYSIWYG_TESSIN_LUTRAM;
}
bool CDB_SGATE_WYSIWYG::is_lgcell_comb() const {
    return m_wtype == CDB_WYSIWYG_ADAPTIVE_LOGIC_CELL || m_wtype == CDB_WYSIWYG_FENWYR_LOGIC_CELL ||
           m_wtype == CDB_WYSIWYG_FENWYR_LOGIC_MODULE || m_wtype == CDB_WYSIWYG_OMBREL_LOGIC_MODULE;
}
bool CDB_SGATE_WYSIWYG::is_io_ibuf() const {
    return m_wtype == CDB_WYSIWYG_INPUT_BUFFER || m_wtype == CDB_WYSIWYG_IO_IBUF_52 || m_wtype == CDB_WYSIWYG_IO_IBUF_29;
}
bool CDB_SGATE_WYSIWYG::is_io_obuf() const {
    return m_wtype == CDB_WYSIWYG_OUTPUT_BUFFER || m_wtype == CDB_WYSIWYG_IO_OBUF_52 || m_wtype == CDB_WYSIWYG_IO_OBUF_29;
}

// An empty result means that the parameter was not set, which a stored 0 could not express.
std::optional<long long> CDB_SGATE_WYSIWYG::get_param_int(int param) const {
    auto it = m_int_params.find(param);
    if (it == m_int_params.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> CDB_SGATE_WYSIWYG::get_param_str(int param) const {
    auto it = m_str_params.find(param);
    if (it == m_str_params.end()) return std::nullopt;
    return it->second;
}

void CDB_SGATE_WYSIWYG::save_payload(PAYLOAD& p) const {
    p.ints.push_back(m_wtype);
    p.ints.push_back(m_power_up);
    for (uint64_t m : m_mode) p.ints.push_back(static_cast<int64_t>(m));
    p.ints.push_back(static_cast<int64_t>(m_lutmask.imask()));
    p.ints.push_back(static_cast<int64_t>(m_int_params.size()));
    for (auto& [k, v] : m_int_params) {
        p.ints.push_back(k);
        p.ints.push_back(v);
    }
    p.ints.push_back(static_cast<int64_t>(m_str_params.size()));
    for (auto& [k, v] : m_str_params) {
        p.ints.push_back(k);
        // Keys go to the ints and values to the texts, so the two sequences advance together, one
        // entry of each per parameter.
        p.texts.push_back(v);
    }
}

void CDB_SGATE_WYSIWYG::load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) {
    m_wtype = static_cast<CDB_WYSIWYG_TYPE>(take(p, ii));
    m_power_up = static_cast<uint8_t>(take(p, ii));
    for (uint64_t& m : m_mode) m = static_cast<uint64_t>(take(p, ii));
    m_lutmask = CDB_LUTMASK(static_cast<uint64_t>(take(p, ii)));
    size_t n = static_cast<size_t>(take(p, ii));
    m_int_params.clear();
    for (size_t k = 0; k < n && ii < p.ints.size(); ++k) {
        // Read in a statement of its own: in m_int_params[take()] = take() the right side would be
        // evaluated first, and key and value would change places.
        int key = static_cast<int>(take(p, ii));
        m_int_params[key] = take(p, ii);
    }
    size_t s = static_cast<size_t>(take(p, ii));
    m_str_params.clear();
    for (size_t k = 0; k < s && ii < p.ints.size(); ++k) {
        int key = static_cast<int>(take(p, ii));
        m_str_params[key] = take_text(p, ti);
    }
}

void CDB_SGATE_DYNAMIC_ATOM::save_payload(PAYLOAD& p) const {
    CDB_SGATE_WYSIWYG::save_payload(p);
    p.texts.push_back(m_symbol);
    p.ints.push_back(static_cast<int64_t>(m_named_params.size()));
    for (auto& [k, v] : m_named_params) {
        p.texts.push_back(k);
        p.texts.push_back(v);
    }
}

void CDB_SGATE_DYNAMIC_ATOM::load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) {
    CDB_SGATE_WYSIWYG::load_payload(p, ii, ti);
    m_symbol = take_text(p, ti);
    size_t n = static_cast<size_t>(take(p, ii));
    m_named_params.clear();
    // Both parts of a named parameter are texts, so here the texts decide whether another pair is
    // left.
    for (size_t k = 0; k < n && ti + 2 <= p.texts.size(); ++k) {
        std::string key = take_text(p, ti);
        m_named_params[key] = take_text(p, ti);
    }
}

// RAM and LUT RAM cells get their own classes; all other types share the plain cell, which just
// records the type. The caller owns the result, and no terminals are added here. The segment, the
// text and the last pointer are ignored.
CDB_SGATE_WYSIWYG* CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(MEM_SEGMENT*, CDB_WYSIWYG_TYPE type,
                                                             HDB_INSTANCE_NAME* iname, const std::string&, void*) {
    switch (type) {
    case CDB_WYSIWYG_DRAVIK_RAM_BLOCK:
    case CDB_WYSIWYG_FENWYR_RAM_BLOCK:
    case CDB_WYSIWYG_OMBREL_RAM_BLOCK:
    case CDB_WYSIWYG_TESSIN_RAM_BLOCK:
        return new CDB_SGATE_WYSIWYG_RAM_BLOCK(iname, type);
    case CDB_WYSIWYG_DRAVIK_LUTRAM:
    case CDB_WYSIWYG_FENWYR_LUTRAM:
    case CDB_WYSIWYG_OMBREL_LUTRAM:
    case CDB_WYSIWYG_TESSIN_LUTRAM:
        return new CDB_SGATE_WYSIWYG_LUTRAM(iname, type);
    default:
        return new CDB_SGATE_WYSIWYG(iname, type);
    }
}

// Adds the inputs 0 to count - 1 of a port type that the cell does not have yet, so a second call
// with the same count changes nothing.
void CDB_SGATE_WYSIWYG_FACTORY::initialize_input_blocks(CDB_SGATE_WYSIWYG* cell, uint16_t port_type, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        if (!cell->get_iterm_by_type(port_type, i)) cell->add_input_term(port_type, i);
}

// ---------------------------------------------------------------------------
// State machines, flags
// ---------------------------------------------------------------------------

void CDB_STATE_MACHINE::set_states(std::vector<CDB_SGATE_STATE*> s) {
    // The states are told their machine but stay owned by their netlist. Null entries are accepted
    // and count in the number of states.
    m_states = std::move(s);
    for (CDB_SGATE_STATE* st : m_states)
        if (st) st->set_machine(this);
    m_num_states = static_cast<int>(m_states.size());
}

// Gives the name a node flag bit from 16 to 31. The same name gets the same bit again, and -1
// means that none is free.
int GEN_DYN_FLAG_MANAGER::create_flag(const std::string& name) {
    auto it = m_flags.find(name);
    if (it != m_flags.end()) return it->second;
    for (int bit = 16; bit < 32; ++bit) {
        if (m_used & (1u << bit)) continue;
        // Bits with fixed meanings stay reserved.
        if ((1u << bit) & (CDB_NODE_FLAG_FROM_STORED_ATOMS | CDB_NODE_FLAG_GLOBAL_PIN)) continue;
        m_used |= 1u << bit;
        m_flags[name] = bit;
        return bit;
    }
    return -1;
}

// Frees the bit for the next create_flag. The range check keeps the shift valid, for instance when
// bit is the -1 of a failed creation.
void GEN_DYN_FLAG_MANAGER::destroy_flag(int bit) {
    for (auto it = m_flags.begin(); it != m_flags.end(); ++it)
        if (it->second == bit) {
            m_flags.erase(it);
            break;
        }
    if (bit >= 0 && bit < 32) m_used &= ~(1u << bit);
}

int GEN_DYN_FLAG_MANAGER::get_named_flag(const std::string& name) const {
    auto it = m_flags.find(name);
    return it == m_flags.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------
// Netlist
// ---------------------------------------------------------------------------

CDB_SGATE_NETLIST::CDB_SGATE_NETLIST() = default;

CDB_SGATE_NETLIST::~CDB_SGATE_NETLIST() {
    // Disconnect first so no term points into a freed node: clearing every
    // fanout list leaves only inputs fed from other netlists, which their
    // destructors unlink.
    for (CDB_SGATE_NODE* n : m_nodes)
        if (n)
            for (uint32_t i = 0, c = n->num_oterms(); i < c; ++i)
                if (CDB_SGATE_OTERM* t = n->get_oterm(i)) t->clear_fanouts();
    for (CDB_SGATE_NODE* n : m_nodes) delete n;
}

// Leaves out the gaps that detached nodes left, so an index here is not a node's position.
std::vector<CDB_SGATE_NODE*> CDB_SGATE_NETLIST::live_nodes() const {
    std::vector<CDB_SGATE_NODE*> v;
    v.reserve(m_live);
    for (CDB_SGATE_NODE* n : m_nodes)
        if (n) v.push_back(n);
    return v;
}

// From this much new room the node list's pages are faulted in on the
// threads of mem_prefault_range while the caller fills it: first-touch
// faults of fresh memory are most of what filling it costs.
constexpr size_t PREFAULT_NODE_ROOM = size_t{1} << 18;

void CDB_SGATE_NETLIST::reserve_nodes(size_t n) {
    if (n <= m_nodes.capacity()) return;
    m_nodes.reserve(n);
    // Asked for straight after the reserve, before the new part of the list is written for the
    // first time.
    mem_advise_huge_pages(m_nodes.data(), m_nodes.capacity() * sizeof(CDB_SGATE_NODE*));
    // The limit of 2 to the power of 18 slots is 262144 pointers, or 2 MiB at 8 bytes each.
    const size_t room = m_nodes.capacity() - m_nodes.size();
    if (room >= PREFAULT_NODE_ROOM) mem_prefault_range(m_nodes.data() + m_nodes.size(), room * sizeof(CDB_SGATE_NODE*));
}

// The netlist owns the node from here on. m_position is its index in m_nodes, which lets
// detach_node find it without a search.
void CDB_SGATE_NETLIST::add_node(CDB_SGATE_NODE* node, bool) {
    if (!node) return;
    node->m_position = static_cast<uint32_t>(m_nodes.size());
    node->m_hierarchy = m_hierarchy;
    m_nodes.push_back(node);
    ++m_live;
}

CDB_SGATE_NODE* CDB_SGATE_NETLIST::detach_node(CDB_SGATE_NODE* node) {
    // The slot must hold this very node, so a node of another netlist, or one detached before, is
    // refused. A detached node's position of 0xFFFFFFFF fails the range test.
    if (!node || node->m_position >= m_nodes.size() || m_nodes[node->m_position] != node) return nullptr;
    // The slot is emptied and not erased: other positions stay right, and loops over m_nodes may
    // detach nodes as they go. garbage_collect closes the gaps.
    m_nodes[node->m_position] = nullptr;
    node->m_position = 0xFFFFFFFFu;
    --m_live;
    return node;
}

void CDB_SGATE_NETLIST::delete_node(CDB_SGATE_NODE* node) {
    // Null or a node that is not in this netlist is ignored and not deleted.
    if (!detach_node(node)) return;
    node->disconnect_all();
    delete node;
}

size_t CDB_SGATE_NETLIST::delete_flagged_nodes(uint32_t flag) {
    size_t n = 0;
    for (CDB_SGATE_NODE* node : m_nodes)
        if (node && node->test_flags(flag)) {
            delete_node(node);
            ++n;
        }
    return n;
}

// Closes the gaps in place and keeps the order: with A, an empty slot and C, C moves from position
// 2 to 1. Positions noted elsewhere are out of date afterwards, and this must not run inside a
// loop over the nodes.
void CDB_SGATE_NETLIST::garbage_collect(bool, bool) {
    size_t w = 0;
    for (size_t r = 0; r < m_nodes.size(); ++r) {
        if (!m_nodes[r]) continue;
        m_nodes[w] = m_nodes[r];
        m_nodes[w]->m_position = static_cast<uint32_t>(w);
        ++w;
    }
    m_nodes.resize(w);
    m_nodes.shrink_to_fit();
}

// Renews what each node knows of its place, its position and hierarchy, which is needed when the
// netlist gets a new hierarchy. With link_children, the netlists inside components also learn
// their parent.
void CDB_SGATE_NETLIST::prepare_for_use(bool link_children) {
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        CDB_SGATE_NODE* n = m_nodes[i];
        if (!n) continue;
        n->m_position = static_cast<uint32_t>(i);
        n->m_hierarchy = m_hierarchy;
        if (!link_children || n->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
        if (CDB_SGATE_HIERARCHY* child = static_cast<CDB_SGATE_COMPONENT*>(n)->get_child_netlist())
            child->set_parent_hierarchy(m_hierarchy);
    }
}

// Deletes nodes whose outputs drive nothing. Pins, components, states, boundaries, WYSIWYG cells,
// preserved flip-flops and nodes without outputs stay.
size_t CDB_SGATE_NETLIST::sweep() {
    size_t removed = 0;
    bool changed = true;
    // Removing a node can leave its sources without fanout. In a chain a, b, c stored in that
    // order, the first pass removes c, the second b, the third a, and a fourth finds nothing and
    // ends the loop.
    while (changed) {
        changed = false;
        for (CDB_SGATE_NODE* n : m_nodes) {
            if (!n || n->has_fanout() || n->num_oterms() == 0) continue;
            CDB_SGATE_TYPE t = n->get_sgate_type();
            if (t == CDB_SGATE_IO_ENUM || t == CDB_SGATE_COMPONENT_ENUM || t == CDB_SGATE_STATE_ENUM ||
                t == CDB_SGATE_BOUNDARY_ENUM || n->is_wysiwyg())
                continue;
            if (t == CDB_SGATE_DFF_ENUM && static_cast<CDB_SGATE_DFF*>(n)->is_preserved()) continue;
            delete_node(n);
            ++removed;
            changed = true;
        }
    }
    return removed;
}

void CDB_SGATE_NETLIST::rename_max_fanout_map(const std::unordered_map<uint32_t, uint32_t>& old_to_new) {
    // Built in a new map, so that swapped ids such as 3 to 5 and 5 to 3 do not overwrite each
    // other. If two old ids get the same new one, the value of the larger old id remains. Ids
    // without a new one are kept.
    std::map<uint32_t, int> out;
    for (auto& [k, v] : m_max_fanout) {
        auto it = old_to_new.find(k);
        out[it == old_to_new.end() ? k : it->second] = v;
    }
    m_max_fanout = std::move(out);
}

std::vector<CDB_SGATE_IO*> CDB_SGATE_NETLIST::inputs() const {
    std::vector<CDB_SGATE_IO*> v;
    // Each of the two lists leaves out the opposite kind instead of asking for its own, so a pin
    // that is neither a plain input nor a plain output appears in both.
    for (CDB_SGATE_NODE* n : m_nodes)
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && !n->is_output()) v.push_back(static_cast<CDB_SGATE_IO*>(n));
    return v;
}

std::vector<CDB_SGATE_IO*> CDB_SGATE_NETLIST::outputs() const {
    std::vector<CDB_SGATE_IO*> v;
    for (CDB_SGATE_NODE* n : m_nodes)
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && !n->is_input()) v.push_back(static_cast<CDB_SGATE_IO*>(n));
    return v;
}

// Constructor and destructor are defined here because destroying the owned atom netlist needs its
// complete type, which atom.h provides.
CDB_SGATE_HIERARCHY::CDB_SGATE_HIERARCHY() = default;
CDB_SGATE_HIERARCHY::~CDB_SGATE_HIERARCHY() = default;

void CDB_SGATE_HIERARCHY::set_atom_netlist(std::unique_ptr<CDB_ATOM_NETLIST> atoms) { m_atoms = std::move(atoms); }

// Leaves the hierarchy without an atom netlist; the caller owns it now.
std::unique_ptr<CDB_ATOM_NETLIST> CDB_SGATE_HIERARCHY::take_atom_netlist() { return std::move(m_atoms); }

void CDB_SGATE_HIERARCHY::set_netlist(CDB_SGATE_NETLIST* n) {
    // Setting the same netlist again must stop here, since reset would delete the very object it
    // is given.
    if (m_netlist.get() == n) return;
    m_netlist.reset(n);
    if (n) {
        // The hierarchy has to be set first, because prepare_for_use copies it into each node.
        n->set_hierarchy(this);
        n->prepare_for_use();
    }
}

CDB_STATE_MACHINE* CDB_SGATE_HIERARCHY::add_machine() {
    // Each machine is allocated separately, so the returned pointer stays good when more are
    // added. The hierarchy keeps ownership.
    m_machines.push_back(std::make_unique<CDB_STATE_MACHINE>());
    return m_machines.back().get();
}

// Renews the links of this netlist and of its components' children by one level; the nodes inside
// the children are not visited.
void CDB_SGATE_HIERARCHY::set_hierarchy_pointers() {
    if (!m_netlist) return;
    m_netlist->set_hierarchy(this);
    m_netlist->prepare_for_use(true);
}

bool cdb_sgate_synthesis_is_running_in_parallel() { return g_parallel; }
// A flag and not a count: one clear ends it, however often it was set.
void cdb_sgate_set_synthesis_running_in_parallel() { g_parallel = true; }
void cdb_sgate_clear_synthesis_running_in_parallel() { g_parallel = false; }

// (Texts here are built by appending: GCC 12 at -O3 takes a literal put in
// front of a string for an overlapping copy.)
std::string cdb_sgate_get_bus_index_string(const std::vector<int>& idx) {
    // A run that rises or falls by one throughout is written as a range, last index first: 0, 1,
    // 2, 3 gives "[3:0]" and 3, 2, 1, 0 gives "[0:3]". Other lists are written out, such as
    // "[0,2,5]", a single index gives "[4]", and no index an empty text.
    if (idx.empty()) return "";
    bool up = true, down = true;
    for (size_t i = 1; i < idx.size(); ++i) {
        up = up && idx[i] == idx[i - 1] + 1;
        down = down && idx[i] == idx[i - 1] - 1;
    }
    std::string s = "[";
    if (idx.size() > 1 && (up || down)) {
        s += std::to_string(idx.back());
        s += ':';
        s += std::to_string(idx.front());
    } else {
        for (size_t i = 0; i < idx.size(); ++i) {
            if (i) s += ',';
            s += std::to_string(idx[i]);
        }
    }
    s += ']';
    return s;
}

// An estimate of the netlist's memory: the node slots, the blocks, the lists, separate terminals
// and names. What the kinds store outside their object, such as ports or parameters, is not
// included.
size_t cdb_sgate_netlist_memory(const CDB_SGATE_NETLIST& n) {
    size_t total = n.size() * sizeof(void*);
    auto separate = [](const void* t, uint32_t flags, size_t size) {
        // A terminal inside a node block is covered by that block's size; one with a block of its
        // own adds its size and the word for its owner.
        return (flags & cdb_term_detail::HOME_MASK) ? 0 : size + sizeof(void*);
    };
    for (CDB_SGATE_NODE* node : n.live_nodes()) {
        total += node->m_block_size ? node->m_block_size : 8 * ((sizeof(CDB_SGATE_NODE) + 7) / 8);
        if (const CDB_SGATE_NODE::TERM_LISTS* l = node->m_lists) {
            total += sizeof(*l);
            if (l->in.size() > 1) total += l->in.size() * sizeof(void*);
            if (l->out.size() > 1) total += l->out.size() * sizeof(void*);
            for (uint32_t i = 0; i < l->in.size(); ++i)
                if (l->in[i]) total += separate(l->in[i], l->in[i]->m_flags, sizeof(CDB_SGATE_ITERM));
            for (uint32_t i = 0; i < l->out.size(); ++i)
                if (l->out[i]) total += separate(l->out[i], l->out[i]->m_flags, sizeof(CDB_SGATE_OTERM));
        }
        if (node->has_string_name()) total += sizeof(std::string) + node->get_string_name().capacity();
    }
    return total;
}

// Fails when a terminal in use has the port type CDB_ILLEGAL_PORT; such a terminal without a
// connection is accepted. The int argument is ignored.
bool CDB_SGATE_WYS_CONNECTIVITY_LEGALITY::check_wys_param(const CDB_SGATE_NODE* node, int) {
    if (!node) return false;
    for (uint32_t k = 0; k < node->num_iterms(); ++k) {
        const CDB_SGATE_ITERM* t = node->get_iterm(k);
        if (t && t->is_connected() && t->get_port_type() == CDB_ILLEGAL_PORT) return false;
    }
    for (uint32_t k = 0; k < node->num_oterms(); ++k) {
        const CDB_SGATE_OTERM* t = node->get_oterm(k);
        if (t && t->has_fanout() && t->get_port_type() == CDB_ILLEGAL_PORT) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// RAM block: one RAM flag of a port

void CDB_SGATE_WYSIWYG_RAM_BLOCK::set_ram_mode(int port, int flag) {
    // The mode is a text of 93 characters, one per flag, with flag 0 at the right end like the
    // lowest digit of a number. Flag 5 is the character at 93 - 1 - 5 = 87. The call sets one flag
    // and keeps the others, and a flag out of range is ignored.
    constexpr int count = 93;
    if (flag < 0 || flag >= count) return;
    std::string text = get_ram_mode(port);
    // A text of any other length, such as an empty one, is replaced by 93 zeros, so flags it may
    // have held are dropped.
    if (text.size() != count) text.assign(count, '0');
    text[count - 1 - flag] = '1';
    set_ram_mode(port, text);
}

bool CDB_SGATE_WYSIWYG_RAM_BLOCK::ram_mode_is(int port, int flag) const {
    const std::string text = get_ram_mode(port);
    if (flag < 0 || static_cast<size_t>(flag) >= text.size()) return false;
    // Counts from the right end of whatever length the text has: in "0110" flags 1 and 2 are set.
    // An empty text has no flag set, as the range test above already returned false.
    return text[text.size() - 1 - flag] == '1';
}

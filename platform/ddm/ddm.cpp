/*
 * Implements an in-memory netlist in which modules own ports, nets, instances and buses, and
 * instances refer to the module they instantiate. Every link is held from both ends: an inst port
 * points to its net and the net lists the inst port, so both sides must change together. Nets,
 * instances, port arrays, kept data and names live in storage owned by the database, while
 * modules, ports and buses are plain heap objects. Each object remembers its slot in the list that
 * holds it, which lets removal skip a search. Teardown goes from nets to instances to modules, so
 * that connection lists are dropped whole.
 */
#include "ddm/ddm.h"
#include "ddm/ddm_annex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "ddm/ddm_constraints.h"
#include "mem/mem_large.h"
#include "msg/msg.h"

// The do-while makes the macro a single statement that is usable after an unbraced if. Unlike
// assert, the check does not depend on NDEBUG, and the report carries the text of the failed
// condition.
#define DDM_CHECK(cond)                                                     \
    do {                                                                    \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "DDM", __FILE__, __LINE__); \
    } while (0)

// ---------------------------------------------------------------------------
// Memory of large designs: a pool's first 2 MB come in small chunks; past
// that, each chunk is 2 MB and aligned so that the kernel may back it with
// one huge page. A walk over a million objects then crosses a few hundred
// pages instead of tens of thousands, each a miss of the address cache.

namespace {

constexpr size_t k_huge_chunk = MEM_LARGE_PAGE;

// A chunk of bytes: huge chunks come from the large-block allocator
// (aligned, marked for huge pages), others from the heap.
void* alloc_chunk(size_t bytes) {
    // The size alone decides where a chunk comes from, so free_chunk must be given exactly the
    // size that was asked for here; DDM_CHUNKS records it beside each pointer for that purpose.
    return bytes == k_huge_chunk ? mem_allocate_large(bytes) : ::operator new(bytes);
}

void free_chunk(void* p, size_t bytes) {
    if (bytes == k_huge_chunk) mem_free_large(p, bytes);
    else ::operator delete(p);
}

// The size of the next chunk of a pool that holds `held` bytes.
size_t next_chunk_bytes(size_t held, size_t small) { return held >= k_huge_chunk ? k_huge_chunk : small; }

// Chunks owned by a pool, freed with it.
class DDM_CHUNKS {
public:
    DDM_CHUNKS() = default;
    // Copying is forbidden because two owners would free the same chunks twice.
    DDM_CHUNKS(const DDM_CHUNKS&) = delete;
    DDM_CHUNKS& operator=(const DDM_CHUNKS&) = delete;
    ~DDM_CHUNKS() {
        for (auto [p, bytes] : m_chunks) free_chunk(p, bytes);
    }
    void* add(size_t bytes) {
        // Room for the record is made before the chunk is allocated. If growing the vector throws,
        // no chunk exists yet, and the emplace_back below cannot throw and leak one.
        m_chunks.reserve(m_chunks.size() + 1);
        void* p = alloc_chunk(bytes);
        m_chunks.emplace_back(p, bytes);
        m_bytes += bytes;
        return p;
    }
    size_t bytes() const { return m_bytes; }

private:
    std::vector<std::pair<void*, size_t>> m_chunks;
    size_t m_bytes = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Pools: objects of one kind in chunks, with a free list, so a million
// instances cost no per-object heap header.

template <typename T>
class DDM_POOL {
public:
    // Takes the most recently released slot if there is one, otherwise the next unused slot of the
    // current chunk, and constructs the object in place. Chunks go back to the system only with
    // the pool, so an object's address stays fixed for its lifetime.
    template <typename... A>
    T* make(A&&... a) {
        void* mem;
        if (m_free) {
            mem = m_free;
            // A free slot holds the address of the next free slot in its first bytes, so the free
            // list needs no memory of its own.
            m_free = *reinterpret_cast<void**>(m_free);
            // The next object taken is read for its link and then written:
            // fetched now, its line is in cache when that object is asked for
            // (a free list walked after a big netlist was dropped lies far
            // from cache, one miss per object otherwise).
            if (m_free) __builtin_prefetch(m_free, 1);
        } else {
            if (m_used == m_cap) {
                const size_t bytes = next_chunk_bytes(m_chunks.bytes(), sizeof(SLOT) * CHUNK);
                m_next = static_cast<SLOT*>(m_chunks.add(bytes));
                // The capacity follows from the chunk's real size: with 64-byte slots a small
                // chunk holds 256 objects and a 2 MB chunk holds 32768.
                m_cap = bytes / sizeof(SLOT);
                m_used = 0;
            }
            mem = &m_next[m_used++];
        }
        ++m_live;
        return new (mem) T(std::forward<A>(a)...);
    }
    // The object must come from this pool and must not be used afterwards. Its destructor runs
    // before the link is written, because the link overwrites the object's first bytes.
    void release(T* obj) {
        obj->~T();
        *reinterpret_cast<void**>(static_cast<void*>(obj)) = m_free;
        m_free = obj;
        --m_live;
    }
    size_t bytes() const { return m_chunks.bytes(); }
    size_t live() const { return m_live; }

private:
    // 16 KB chunks of 64-byte objects while the pool is small: the last
    // chunk's unused room stays small.
    static constexpr size_t CHUNK = 256;
    // The union makes a slot large enough and suitably aligned for both an object and a free-list
    // link, even when T is smaller than a pointer.
    union SLOT {
        alignas(T) unsigned char raw[sizeof(T)];
        void* next;
    };
    DDM_CHUNKS m_chunks;
    SLOT* m_next = nullptr;
    size_t m_used = 0, m_cap = 0;
    void* m_free = nullptr;
    size_t m_live = 0;
};

// All bulk storage of one database. Instances and nets have typed pools, blocks of varying size
// come from alloc_small, and names are only ever appended. The block and name_block pointers refer
// to the chunk being filled; filled chunks are remembered by their DDM_CHUNKS owner alone.
struct DDM_DB::POOLS {
    DDM_POOL<DDM_INSTANCE> instances;
    DDM_POOL<DDM_NET> nets;
    size_t iport_bytes = 0;  // inst-port arrays handed out
    // Size classes of 8 bytes up to k_small_max; larger blocks go to the heap.
    static constexpr size_t k_small_max = 1024;
    static constexpr size_t k_block = 16 * 1024;
    // Indexed by rounded size divided by 8, which gives 129 entries for sizes up to 1024. Entry 0
    // stays empty because alloc_small returns null for zero bytes.
    std::vector<void*> free_lists = std::vector<void*>(k_small_max / 8 + 1, nullptr);
    DDM_CHUNKS blocks;
    char* block = nullptr;
    size_t block_used = 0, block_cap = 0;
    // Instances' kept data: each a small block (its length, then its
    // bytes), by place; the places of dropped ones are used again.
    std::vector<uint8_t*> kept;
    // Entries of kept that are free for reuse. Places are never shifted, because each instance
    // stores its own place as an index.
    std::vector<uint32_t> kept_free;
    // Interned names, in blocks that grow as the pools' chunks do.
    DDM_CHUNKS names;
    char* name_block = nullptr;
    size_t name_used = 0, name_cap = 0;
};

// Rounds the size up to a multiple of 8, then tries the free list of that size, then the current
// block. A request for 20 bytes becomes 24 and uses list 3. The memory is not initialised. The
// caller has to remember the size, since no header is stored and free_small needs it to find the
// same list.
void* DDM_DB::alloc_small(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes == 0) return nullptr;
    if (bytes > POOLS::k_small_max) return ::operator new(bytes);
    POOLS& p = *m_pools;
    void*& head = p.free_lists[bytes / 8];
    if (head) {
        void* out = head;
        head = *static_cast<void**>(head);
        // As for the pools: the next block of this size is on its way.
        if (head) __builtin_prefetch(head, 1);
        return out;
    }
    // If the request does not fit, the rest of the current block is left unused and a new block is
    // started. The small block size of 16 KB is well above the 1024-byte limit, so a fresh block
    // always has room.
    if (p.block_used + bytes > p.block_cap) {
        p.block_cap = next_chunk_bytes(p.blocks.bytes(), POOLS::k_block);
        p.block = static_cast<char*>(p.blocks.add(p.block_cap));
        p.block_used = 0;
    }
    void* out = p.block + p.block_used;
    p.block_used += bytes;
    return out;
}

// The size must be the one given to alloc_small, or at least round to the same multiple of 8.
// Another size would put the block on the wrong list, or mix up heap blocks and pool blocks. Null
// is accepted, which lets callers free an array that was never allocated.
void DDM_DB::free_small(void* ptr, size_t bytes) {
    if (!ptr) return;
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > POOLS::k_small_max) {
        ::operator delete(ptr);
        return;
    }
    void*& head = m_pools->free_lists[bytes / 8];
    *static_cast<void**>(ptr) = head;
    head = ptr;
}

namespace {
// An instance's inst ports: one block holding the instance pointer, then
// the ports.
size_t iport_block_bytes(uint32_t n) { return sizeof(DDM_INSTANCE*) + n * sizeof(DDM_INST_PORT); }
}  // namespace

// ---------------------------------------------------------------------------
// Properties

namespace {

// Known properties and the alternative they hold.
struct KNOWN_PROPERTY {
    const char* name;
    size_t index;
};
constexpr size_t P_BOOL = 0, P_INT = 1;
const KNOWN_PROPERTY k_known_properties[] = {
    {"GTN:APP:is_inverted", P_BOOL},
    {"GTN:APP:is_user_declared", P_BOOL},
    {"GTN:APP:PORT_HAS_DEFAULT_VALUE", P_BOOL},
    {"GTN:APP:is_wysiwyg", P_BOOL},
    {"GTN:APP:is_brennic_primitive", P_BOOL},
    {"GTN:APP:is_brennic_io_primitive", P_BOOL},
    {"GTN:APP:is_encrypted_brennic_ip", P_BOOL},
    {"GTN:APP:is_pcc_module", P_BOOL},
    {"GTN:APP:is_grouped_bus", P_BOOL},
    {"GTN:APP:dedicated_hardware", P_INT},
    {"GTN:LPOP:is_signed", P_BOOL},
    {"GTN:LIB:num_inputs", P_INT},
    {"GTN:LIB:input_left_index", P_INT},
    {"GTN:LIB:cin_index", P_INT},
    {"GTN:LIB:cout_index", P_INT},
};

// Listed in the order of the variant's alternatives, because the variant's index() selects the
// entry. A new or moved alternative needs the same change here and in the P_ constants.
const char* const k_prop_type_names[] = {"bool",   "int",    "unsigned", "int64",
                                         "uint64", "float",  "string",   "double",
                                         "app_data"};

}  // namespace

const char* ddm_get_name_of_prop_type(const DDM_PROP_VALUE& v) { return k_prop_type_names[v.index()]; }

// Names outside the table pass with any type, including unlisted ones that start with "GTN:". The
// output expected is written only on a mismatch, and may be null if the caller does not need it.
bool ddm_property_type_ok(const std::string& name, const DDM_PROP_VALUE& v, const char** expected) {
    // Every known property is a "GTN:" one: others need no look through the table.
    if (name.compare(0, 4, "GTN:") != 0) return true;
    for (const auto& k : k_known_properties) {
        if (name != k.name) continue;
        if (v.index() == k.index) return true;
        if (expected) *expected = k_prop_type_names[k.index];
        return false;
    }
    return true;
}

static void check_property_type(const std::string& name, const DDM_PROP_VALUE& value) {
    const char* expected = nullptr;
    if (ddm_property_type_ok(name, value, &expected)) return;
    std::string text = "property \"" + name + "\" must hold a " + expected + ", not a " +
                       ddm_get_name_of_prop_type(value);
    MSG_INTERNAL_ERROR::report(text, "DDM", __FILE__, __LINE__);
}

// Linear search that returns the address of the value inside the vector, or null. The address is
// good only until the list grows or an element is erased, so callers use it at once.
template <typename V>
static V* find_in(std::vector<std::pair<std::string, V>>& list, const std::string& name) {
    for (auto& p : list)
        if (p.first == name) return &p.second;
    return nullptr;
}
template <typename V>
static const V* find_in(const std::vector<std::pair<std::string, V>>& list, const std::string& name) {
    for (auto& p : list)
        if (p.first == name) return &p.second;
    return nullptr;
}

namespace {
// Bool properties kept as bits of DDM_OBJECT::m_prop_bits, by position:
// bit 2k says the property is set, bit 2k+1 holds its value.
const std::string k_bit_properties[] = {"synth::assignments_loaded"};
constexpr int k_num_bit_properties = static_cast<int>(std::size(k_bit_properties));
// The bits live in one uint8_t, two for each property, so at most four properties fit before the
// kept-data flag is counted.
static_assert(2 * k_num_bit_properties <= 8);
// Bit properties have no stored DDM_PROP_VALUE, so lookups hand out the address of one of these
// shared constants. Such a pointer does not follow a later change of the property.
const DDM_PROP_VALUE k_prop_false{false};
const DDM_PROP_VALUE k_prop_true{true};

static_assert(DDM_OBJECT::BIT_ASSIGNMENTS_LOADED < k_num_bit_properties);

int bit_property_of(const std::string& name) {
    for (int k = 0; k < k_num_bit_properties; ++k)
        if (name.size() == k_bit_properties[k].size() && name == k_bit_properties[k]) return k;
    return -1;
}
}  // namespace

void DDM_OBJECT::set_bit_property_held(BIT_PROPERTY k, bool value) { set_property(k_bit_properties[k], value); }

// Looks in three places: kept data, the bit pairs, then the side record. Kept data is first turned
// into an ordinary property, so a lookup by that name changes the representation though not the
// value, and the search at the end then finds it.
const DDM_PROP_VALUE* DDM_OBJECT::find_held_property(const std::string& name) const {
    // A pointer must stay valid: kept data becomes an ordinary property.
    if ((m_prop_bits & k_kept_data_bit) && name == DDM_INSTANCE::k_kept_data_property)
        const_cast<DDM_OBJECT*>(this)->spill_kept_data();
    if (m_prop_bits) {
        const int k = bit_property_of(name);
        if (k >= 0 && (m_prop_bits >> (2 * k) & 1)) return (m_prop_bits >> (2 * k + 1) & 1) ? &k_prop_true : &k_prop_false;
    }
    return m_extra ? find_in(m_extra->props, name) : nullptr;
}

std::optional<DDM_PROP_VALUE> DDM_OBJECT::find_property(const std::string& name) const {
    if (auto* v = find_property_ptr(name)) return *v;
    return std::nullopt;
}

// A property has one home at a time: its bit pair, or the side record. A bool for a bit property
// goes to the bits and removes any side-record entry; a value of another type clears the bits and
// goes to the side record. Setting an existing name overwrites it in place and keeps its position.
void DDM_OBJECT::set_property(const std::string& name, DDM_PROP_VALUE value) {
    // A bit property's name is no known one: its bool needs no type check.
    const int k = bit_property_of(name);
    if (k >= 0) {
        const uint8_t mask = static_cast<uint8_t>(3u << (2 * k));
        if (const bool* b = std::get_if<bool>(&value)) {
            // One place per property: a value of another type set before goes.
            if (m_extra) remove_from_side_record(name);
            // The low bit of the pair means set and the high bit is the value. For property 0 the
            // mask is 3, true is stored as 3 and false as 1, so false stays distinct from "not
            // set", which is 0.
            m_prop_bits = static_cast<uint8_t>((m_prop_bits & ~mask) | ((*b ? 3u : 1u) << (2 * k)));
            return;
        }
        m_prop_bits = static_cast<uint8_t>(m_prop_bits & ~mask);
    }
    check_property_type(name, value);
    // Kept data may exist only while the side record has no properties. It is moved there before
    // the new one is added, so that it stays ahead of it in iteration order.
    if (m_prop_bits & k_kept_data_bit) spill_kept_data();
    auto& props = extra().props;
    if (auto* v = find_in(props, name)) {
        *v = std::move(value);
        return;
    }
    props.emplace_back(name, std::move(value));
}

bool DDM_OBJECT::remove_from_side_record(const std::string& name) {
    // Kept data is held only while the side record holds no property.
    if (m_prop_bits & k_kept_data_bit) {
        if (name != DDM_INSTANCE::k_kept_data_property) return false;
        // The cast holds because only instances set the kept-data bit.
        static_cast<DDM_INSTANCE*>(this)->drop_kept_data();
        return true;
    }
    if (!m_extra) return false;
    auto& props = m_extra->props;
    auto it = std::find_if(props.begin(), props.end(), [&](auto& p) { return p.first == name; });
    if (it == props.end()) return false;
    props.erase(it);
    return true;
}

// Returns whether something was removed. A bit property that is not set in the bits may still be
// in the side record with a non-bool value, so the search goes on there.
bool DDM_OBJECT::remove_property(const std::string& name) {
    const int k = bit_property_of(name);
    if (k >= 0 && (m_prop_bits >> (2 * k) & 1)) {
        m_prop_bits = static_cast<uint8_t>(m_prop_bits & ~(3u << (2 * k)));
        return true;
    }
    return remove_from_side_record(name);
}

// Returns copies, so the caller may change properties while walking the result. Side-record
// entries or kept data come first, and bit properties come last whatever the order in which they
// were set.
std::vector<std::pair<std::string, DDM_PROP_VALUE>> DDM_OBJECT::iter_properties() const {
    std::vector<std::pair<std::string, DDM_PROP_VALUE>> out;
    if (m_extra) out = m_extra->props;
    if (m_prop_bits & k_kept_data_bit) {
        const std::span<const uint8_t> kept = static_cast<const DDM_INSTANCE*>(this)->kept_data();
        out.emplace_back(DDM_INSTANCE::k_kept_data_property, DDM_APP_DATA{{kept.begin(), kept.end()}});
    }
    for (int k = 0; m_prop_bits && k < k_num_bit_properties; ++k)
        if (m_prop_bits >> (2 * k) & 1) out.emplace_back(k_bit_properties[k], bool(m_prop_bits >> (2 * k + 1) & 1));
    return out;
}

// Kept data. Only instances set k_kept_data_bit, and only while their side
// record holds no property, so that the data lists where the property
// would have been.
namespace {
// Each kept block starts with its length in 8 bytes. The length is needed both to return the data
// as a span and to give free_small the right size.
constexpr size_t k_kept_head = sizeof(uint64_t);
size_t kept_length(const uint8_t* block) {
    uint64_t n;
    std::memcpy(&n, block, sizeof n);
    return static_cast<size_t>(n);
}
}  // namespace

// The bytes are copied before drop_kept_data runs, because the span points into the block that the
// drop gives back. Dropping also clears the bit, which must be off once the side record holds a
// property.
void DDM_OBJECT::spill_kept_data() {
    auto* inst = static_cast<DDM_INSTANCE*>(this);
    const std::span<const uint8_t> kept = inst->kept_data();
    DDM_APP_DATA data{{kept.begin(), kept.end()}};
    inst->drop_kept_data();
    extra().props.emplace_back(DDM_INSTANCE::k_kept_data_property, std::move(data));
}

// Makes room for n bytes and returns where the caller should write them. Earlier kept data is
// discarded. The compact block is used only if the side record has no properties; otherwise the
// data becomes an ordinary property. Bytes are zero in the second case but uninitialised in the
// first, so the caller must fill all of them. The pointer is lost once the data is replaced,
// dropped or spilled.
uint8_t* DDM_INSTANCE::set_kept_data(size_t n) {
    if (m_prop_bits & k_kept_data_bit) drop_kept_data();
    if (m_extra && !m_extra->props.empty()) {
        set_property(k_kept_data_property, DDM_APP_DATA{std::vector<uint8_t>(n)});
        return std::get<DDM_APP_DATA>(*find_in(m_extra->props, std::string(k_kept_data_property))).bytes.data();
    }
    DDM_DB::POOLS& pools = get_db()->pools();
    auto* block = static_cast<uint8_t*>(get_db()->alloc_small(k_kept_head + n));
    const uint64_t len = n;
    std::memcpy(block, &len, sizeof len);
    uint32_t place;
    if (!pools.kept_free.empty()) {
        place = pools.kept_free.back();
        pools.kept_free.pop_back();
        pools.kept[place] = block;
    } else {
        place = static_cast<uint32_t>(pools.kept.size());
        pools.kept.push_back(block);
    }
    // Stored as place plus one, so that 0 can mean no kept data: place 0 is recorded as 1.
    m_kept = place + 1;
    m_prop_bits = static_cast<uint8_t>(m_prop_bits | k_kept_data_bit);
    return block + k_kept_head;
}

// Reads the data from either representation without converting it. A null data pointer means the
// property is absent, while a non-null pointer with length 0 means it is present but empty, so
// callers must test the pointer and not the size.
std::span<const uint8_t> DDM_INSTANCE::kept_data() const {
    if (m_prop_bits & k_kept_data_bit) {
        const uint8_t* block = get_db()->pools().kept[m_kept - 1];
        return {block + k_kept_head, kept_length(block)};
    }
    if (!m_extra) return {};
    const DDM_PROP_VALUE* v = find_in(m_extra->props, std::string(k_kept_data_property));
    const DDM_APP_DATA* data = v ? std::get_if<DDM_APP_DATA>(v) : nullptr;
    if (!data) return {};
    // A set but empty blob is not "none".
    static const uint8_t k_empty = 0;
    return data->bytes.empty() ? std::span<const uint8_t>(&k_empty, size_t(0)) : std::span<const uint8_t>(data->bytes);
}

// Does nothing without kept data, so it can be called at any time. The length is read from the
// block before the block is freed, and the place is cleared and queued for reuse by another
// instance.
void DDM_INSTANCE::drop_kept_data() {
    if (!(m_prop_bits & k_kept_data_bit)) return;
    DDM_DB* db = get_db();
    DDM_DB::POOLS& pools = db->pools();
    uint8_t*& block = pools.kept[m_kept - 1];
    db->free_small(block, k_kept_head + kept_length(block));
    block = nullptr;
    pools.kept_free.push_back(m_kept - 1);
    m_kept = 0;
    m_prop_bits = static_cast<uint8_t>(m_prop_bits & ~k_kept_data_bit);
}

// The location's file is interned in a process-wide table: objects of every
// database share it and a location costs 8 bytes.
namespace {
// Entry 0 is the empty name and stands for "no location", so real files get ids from 1 up. Entries
// are only added, which keeps the ids stored in objects valid.
struct FILE_TABLE {
    std::vector<std::string> names{std::string()};
    std::map<std::string, uint32_t> ids;
};
FILE_TABLE& file_table() {
    static FILE_TABLE t;
    return t;
}
}  // namespace

DDM_SRC_LOCATION DDM_OBJECT::get_src_location() const {
    if (!m_extra || m_extra->file_id == 0) return {};
    return {file_table().names[m_extra->file_id], m_extra->line};
}

// An empty file name clears the location by setting the id to 0; the line may stay, since
// get_src_location ignores it then. No side record is created just to store "none".
void DDM_OBJECT::set_src_location(const DDM_SRC_LOCATION& loc) {
    if (loc.file.empty()) {
        if (m_extra) m_extra->file_id = 0;
        return;
    }
    auto& t = file_table();
    auto it = t.ids.find(loc.file);
    uint32_t id;
    if (it == t.ids.end()) {
        id = static_cast<uint32_t>(t.names.size());
        t.names.push_back(loc.file);
        t.ids.emplace(loc.file, id);
    } else {
        id = it->second;
    }
    extra().file_id = id;
    extra().line = loc.line;
}

// ---------------------------------------------------------------------------
// Parameters

std::string ddm_param_value_to_string(const DDM_PARAM_VALUE& v) {
    // Strings are returned unchanged and bools become words; other alternatives go through
    // std::to_string. The bool test has to come before the last branch, where true would turn into
    // "1".
    return std::visit(
        [](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::string>) return x;
            else if constexpr (std::is_same_v<X, bool>) return x ? "true" : "false";
            else return std::to_string(x);
        },
        v);
}

DDM_PARAM_ATTRIBUTE_TYPE ddm_param_attribute_type(const DDM_PARAM_VALUE& v) {
    if (std::holds_alternative<int>(v)) return DDM_PARAM_ATTRIBUTE_INT;
    if (std::holds_alternative<unsigned>(v)) return DDM_PARAM_ATTRIBUTE_UINT;
    if (std::holds_alternative<int64_t>(v)) return DDM_PARAM_ATTRIBUTE_INT64;
    if (std::holds_alternative<uint64_t>(v)) return DDM_PARAM_ATTRIBUTE_UINT64;
    return DDM_PARAM_ATTRIBUTE_OTHER;
}

// Overwrites in place if the name exists, otherwise appends, so names stay unique and keep the
// order in which they were first set.
void DDM_PARAM_VALUES::set(const std::string& name, DDM_PARAM_VALUE value) {
    if (auto* v = find_in(m_values, name)) {
        *v = std::move(value);
        return;
    }
    m_values.emplace_back(name, std::move(value));
}

const DDM_PARAM_VALUE* DDM_PARAM_VALUES::find(const std::string& name) const { return find_in(m_values, name); }

// Gives one integer reading for all parameter types, or none. Alternatives that are not handled
// here have no reading.
static std::optional<long long> param_as_integer(const DDM_PARAM_VALUE& v) {
    if (auto* u = std::get_if<unsigned>(&v)) return *u;
    if (auto* i = std::get_if<int>(&v)) return *i;
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* l = std::get_if<int64_t>(&v)) return *l;
    // A 64-bit unsigned value above the signed range has no integer reading.
    if (auto* ul = std::get_if<uint64_t>(&v))
        return *ul <= static_cast<uint64_t>(INT64_MAX) ? std::optional<long long>(static_cast<long long>(*ul))
                                                       : std::nullopt;
    if (auto* s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        // Base 0 accepts C-style prefixes: "0x10" reads as 16 and "010" as 8. The whole text must
        // be consumed, so "12ns" and the empty string give no value.
        long long x = std::strtoll(s->c_str(), &end, 0);
        if (!s->empty() && end && *end == '\0') return x;
    }
    return std::nullopt;
}

// Accepts the listed words, and numbers or numeric strings where nonzero means true, so "2" is
// true. Other spellings such as "True" have no integer reading and give no value rather than
// false.
std::optional<bool> DDM_PARAM_HANDLE::get_as_bool() const {
    if (!m_value) return std::nullopt;
    if (auto* s = std::get_if<std::string>(m_value)) {
        if (*s == "true" || *s == "TRUE" || *s == "on" || *s == "ON") return true;
        if (*s == "false" || *s == "FALSE" || *s == "off" || *s == "OFF") return false;
    }
    // Handled before the integer reading, which refuses values above INT64_MAX; as a bool such a
    // value is simply true.
    if (auto* ul = std::get_if<uint64_t>(m_value)) return *ul != 0;
    auto i = param_as_integer(*m_value);
    if (!i) return std::nullopt;
    return *i != 0;
}

// A missing value, a text that is not a number, and a negative number such as -1 all give no
// value.
std::optional<unsigned> DDM_PARAM_HANDLE::get_as_uint() const {
    if (!m_value) return std::nullopt;
    auto i = param_as_integer(*m_value);
    if (!i || *i < 0) return std::nullopt;
    return static_cast<unsigned>(*i);
}

std::optional<int> DDM_PARAM_HANDLE::get_as_int() const {
    if (!m_value) return std::nullopt;
    auto i = param_as_integer(*m_value);
    if (!i) return std::nullopt;
    return static_cast<int>(*i);
}

std::optional<std::string> DDM_PARAM_HANDLE::get_as_string() const {
    if (!m_value) return std::nullopt;
    return ddm_param_value_to_string(*m_value);
}

// Compares the printed forms, so an int 1 equals a string "1", but a bool true does not equal an
// int 1. Without a value or without a default the answer is false.
bool DDM_PARAM_HANDLE::value_is_default() const {
    if (!m_value || !m_default) return false;
    return ddm_param_value_to_string(*m_value) == ddm_param_value_to_string(*m_default);
}

// ---------------------------------------------------------------------------
// Inst ports

DDM_PORT* DDM_INST_PORT::get_port() const { return get_inst()->get_module()->get_port_by_index(m_index); }

std::string DDM_INST_PORT::get_name(const DDM_NAME_STYLE&) const {
    DDM_PORT* p = get_port();
    return p ? p->get_name() : std::string();
}

// Each inst port caches the direction of its port. Entries past the module's port list are marked
// DIR_UNSET. The cache must be refreshed after ports are inserted, and DDM_PORT::set_dir updates
// it for a single port.
void DDM_INSTANCE::copy_port_dirs(DDM_INST_PORT* ports, uint32_t n, const DDM_MODULE* module) {
    const std::vector<DDM_PORT*>& mp = module->m_ports;
    const uint32_t have = static_cast<uint32_t>(std::min<size_t>(n, mp.size()));
    for (uint32_t i = 0; i < have; ++i) ports[i].m_dir = static_cast<uint8_t>(mp[i]->get_dir());
    for (uint32_t i = have; i < n; ++i) ports[i].m_dir = DDM_INST_PORT::DIR_UNSET;
}

// Moves the inst port to net, or just disconnects it if net is null. An inst port is on one net at
// most, so the old net's list is updated first. Reconnecting to the same net returns early and
// keeps the port's place in that list.
void DDM_INST_PORT::connect(DDM_NET* net) {
    DDM_CHECK(is_alive());
    if (m_net == net) return;
    if (m_net) disconnect();
    if (!net) return;
    // The net has to lie in the module that contains the instance, not in the module being
    // instantiated.
    DDM_CHECK(net->get_parent() == get_inst()->get_parent());
    m_net = net;
    net->add_iport(this);
}

// Same as connect but without the check that net and instance share a parent module; the caller
// must guarantee that.
void DDM_INST_PORT::connect_in_module(DDM_NET* net) {
    DDM_CHECK(is_alive());
    if (m_net == net) return;
    if (m_net) disconnect();
    if (!net) return;
    m_net = net;
    net->add_iport(this);
}

void DDM_INST_PORT::disconnect() {
    if (!m_net) return;
    m_net->remove_iport(this);
    m_net = nullptr;
}

// Only marks the inst port as dead; the array keeps its length so that the other inst ports still
// match their port indices. The port must be disconnected first, as its net would otherwise keep
// listing it.
void DDM_INST_PORT::deallocate() {
    DDM_CHECK(m_net == nullptr);
    m_flags |= FLAG_DEAD;
    m_flags &= ~FLAG_INVERTED;
}

// Inst ports have no side record of their own. Their properties sit in one list on the instance,
// keyed by port index and name, so ports without properties cost nothing extra.
std::optional<DDM_PROP_VALUE> DDM_INST_PORT::find_property(const std::string& name) const {
    DDM_INSTANCE* inst = get_inst();
    if (!inst->m_extra) return std::nullopt;
    for (auto& p : inst->m_extra->iport_props)
        if (p.first == m_index && p.second.first == name) return p.second.second;
    return std::nullopt;
}

void DDM_INST_PORT::set_property(const std::string& name, DDM_PROP_VALUE value) {
    check_property_type(name, value);
    auto& list = get_inst()->extra().iport_props;
    for (auto& p : list)
        if (p.first == m_index && p.second.first == name) {
            p.second.second = std::move(value);
            return;
        }
    list.push_back({m_index, {name, std::move(value)}});
}

bool DDM_INST_PORT::remove_property(const std::string& name) {
    DDM_INSTANCE* inst = get_inst();
    if (!inst->m_extra) return false;
    auto& list = inst->m_extra->iport_props;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](auto& p) { return p.first == m_index && p.second.first == name; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// ---------------------------------------------------------------------------
// Ports

DDM_PORT* DDM_PORT::allocate(DDM_MODULE* module, const std::string& name, int index, DDM_NET* net,
                             DIR_TYPE dir) {
    DDM_CHECK(module != nullptr);
    auto* port = new DDM_PORT();
    port->m_parent = module;
    port->m_name = name;
    port->m_dir = dir;
    int n = module->get_num_ports();
    if (index < 0 || index > n) index = n;
    module->m_ports.insert(module->m_ports.begin() + index, port);
    // n is the count before the insertion, so n is now the last valid index. Inserting at 1 among
    // three ports renumbers positions 1 to 3.
    for (int i = index; i <= n; ++i) module->m_ports[i]->m_index = i;
    // Existing instances get an inst port for the new port; ports after the
    // new one keep their connections at their new indices.
    for (DDM_INSTANCE* inst : module->iter_instances_of()) inst->grow_inst_ports(n + 1);
    if (index != n) {
        for (DDM_INSTANCE* inst : module->iter_instances_of()) {
            // shift inst ports up by one from index
            DDM_INST_PORT* a = inst->m_iports;
            // Runs from the end downwards so that no entry is overwritten before it has moved.
            // With n 3 and index 1, entry 2 goes to 3, then 1 goes to 2, and entry 1 is cleared
            // for the new port.
            for (int i = n; i > index; --i) {
                DDM_NET* net_i = a[i - 1].m_net;
                uint8_t flags = a[i - 1].m_flags;
                // The net must list the new address. Replacing it in place keeps the net's
                // connection order, which disconnecting and reconnecting would change.
                if (net_i) net_i->replace_iport(&a[i - 1], &a[i]);
                a[i].m_net = net_i;
                a[i].m_flags = flags;
            }
            a[index].m_net = nullptr;
            a[index].m_flags = 0;
        }
    }
    for (DDM_INSTANCE* inst : module->iter_instances_of())
        DDM_INSTANCE::copy_port_dirs(inst->m_iports, inst->m_num_iports, module);
    if (net) port->connect(net);
    return port;
}

// Writes the direction through to the cached copy in every instance of the module, so inst ports
// never show a stale direction.
void DDM_PORT::set_dir(DIR_TYPE dir) {
    m_dir = dir;
    for (DDM_INSTANCE* inst : m_parent->iter_instances_of()) {
        DDM_CHECK(static_cast<uint32_t>(m_index) < inst->m_num_iports);
        inst->m_iports[m_index].m_dir = static_cast<uint8_t>(dir);
    }
}

void DDM_PORT::connect(DDM_NET* net) {
    if (m_net == net) return;
    disconnect();
    if (!net) return;
    // A port joins nets inside its own module, whereas an inst port joins nets of the module
    // around the instance.
    DDM_CHECK(net->get_parent() == m_parent);
    m_net = net;
    net->add_port(this);
}

void DDM_PORT::disconnect() {
    if (!m_net) return;
    m_net->remove_port(this);
    m_net = nullptr;
}

// ---------------------------------------------------------------------------
// Nets

DDM_NET* DDM_NET::allocate(DDM_MODULE* module, const std::string& name, bool) {
    DDM_CHECK(module != nullptr);
    DDM_DB* db = module->get_db();
    DDM_NET* net = db->pools().nets.make();
    net->m_parent = module;
    net->m_name = db->intern(name);
    net->m_slot = module->m_nets.add(net);
    return net;
}

// Keeps the given pointer without copying the text, so the text must outlive the net. A pointer
// returned by the database's intern meets this.
DDM_NET* DDM_NET::allocate_with_stored_name(DDM_MODULE* module, const char* stored_name) {
    DDM_CHECK(module != nullptr && stored_name != nullptr);
    DDM_NET* net = module->get_db()->pools().nets.make();
    net->m_parent = module;
    net->m_name = stored_name;
    net->m_slot = module->m_nets.add(net);
    return net;
}

void DDM_NET::deallocate() {
    // Every connection goes at once: leaving one by one would search and
    // shift the list for each, quadratic on a clock of many loads.
    for (uint32_t k = 0; k < m_num_iports; ++k) m_iports[k]->m_net = nullptr;
    m_num_iports = 0;
    // The size must be taken from the capacity, not from the number of connections, because the
    // array was allocated by capacity.
    m_parent->get_db()->free_small(m_iports, m_cap_iports * sizeof(DDM_INST_PORT*));
    m_iports = nullptr;
    m_cap_iports = 0;
    while (m_ports && !m_ports->empty()) m_ports->back()->disconnect();
    if (m_bus) m_bus->remove_net(this);
    // The module is saved because release destroys this object. Compaction comes last and writes
    // the new slot into each net that it moves.
    DDM_MODULE* module = m_parent;
    module->m_nets.remove(m_slot);
    module->get_db()->pools().nets.release(this);
    module->m_nets.compact_if_worth([](DDM_NET* n, uint32_t s) { n->m_slot = s; });
}

// Stores a new copy of the name; the old text stays in its block until the database goes.
void DDM_NET::set_name(const std::string& n) { m_name = m_parent->get_db()->intern(n); }

void DDM_NET::set_is_power(bool on) { m_flags = on ? (m_flags | FLAG_POWER) : (m_flags & ~FLAG_POWER); }
void DDM_NET::set_is_ground(bool on) { m_flags = on ? (m_flags | FLAG_GROUND) : (m_flags & ~FLAG_GROUND); }

// Appends at the end, growing the array from 2 to 4 to 8 and so on, so that adding many loads
// stays cheap. It does not set the inst port's own net pointer; the caller does.
void DDM_NET::add_iport(DDM_INST_PORT* p) {
    if (m_num_iports == m_cap_iports) reserve_inst_ports(m_cap_iports ? m_cap_iports * 2 : 2);
    m_iports[m_num_iports++] = p;
}

// Also useful ahead of a known number of connections, as it avoids repeated copying. The array
// never shrinks here, and a smaller request is ignored.
void DDM_NET::reserve_inst_ports(uint32_t n) {
    if (n <= m_cap_iports) return;
    DDM_DB* db = m_parent->get_db();
    auto** grown = static_cast<DDM_INST_PORT**>(db->alloc_small(n * sizeof(DDM_INST_PORT*)));
    std::copy(m_iports, m_iports + m_num_iports, grown);
    db->free_small(m_iports, m_cap_iports * sizeof(DDM_INST_PORT*));
    m_iports = grown;
    m_cap_iports = n;
}

// Later entries move down by one, so the connection order is kept. The search is linear, which is
// why deallocate and merge avoid this function for whole lists.
void DDM_NET::remove_iport(DDM_INST_PORT* p) {
    DDM_INST_PORT** end = m_iports + m_num_iports;
    DDM_INST_PORT** it = std::find(m_iports, end, p);
    DDM_CHECK(it != end);
    std::copy(it + 1, end, it);
    --m_num_iports;
}

// For inst ports that change address when an array is reallocated or shifted. The net pointers in
// the two inst ports are left to the caller.
void DDM_NET::replace_iport(DDM_INST_PORT* from, DDM_INST_PORT* to) {
    DDM_INST_PORT** end = m_iports + m_num_iports;
    DDM_INST_PORT** it = std::find(m_iports, end, from);
    DDM_CHECK(it != end);
    *it = to;
}

void DDM_NET::add_port(DDM_PORT* p) {
    // The list is created on first use, because many nets touch no module port and then need only
    // a null pointer.
    if (!m_ports) m_ports = std::make_unique<std::vector<DDM_PORT*>>();
    m_ports->push_back(p);
}

void DDM_NET::remove_port(DDM_PORT* p) {
    DDM_CHECK(m_ports != nullptr);
    auto it = std::find(m_ports->begin(), m_ports->end(), p);
    DDM_CHECK(it != m_ports->end());
    m_ports->erase(it);
}

// Moves all connections of other to this net and destroys other, so pointers to it are invalid
// afterwards. This net keeps its name, and its initial value if it has one; power and ground marks
// are added to its own. A null net or the net itself is ignored.
void DDM_NET::merge(DDM_NET* other) {
    if (!other || other == this) return;
    DDM_CHECK(other->get_parent() == m_parent);
    // The connections move over in their order, without copying the lists.
    for (uint32_t k = 0; k < other->m_num_iports; ++k) {
        DDM_INST_PORT* p = other->m_iports[k];
        p->m_net = this;
        add_iport(p);
    }
    // Both lists of other must be empty before it is deallocated. Otherwise deallocate would clear
    // the net pointers that have just been set to this net.
    other->m_num_iports = 0;
    if (other->m_ports) {
        for (DDM_PORT* p : *other->m_ports) {
            p->m_net = this;
            add_port(p);
        }
        other->m_ports->clear();
    }
    if (!has_initial_value() && other->has_initial_value()) set_initial_value(other->get_initial_value());
    if (other->is_power()) set_is_power(true);
    if (other->is_ground()) set_is_ground(true);
    other->deallocate();
}

// ---------------------------------------------------------------------------
// Instances

DDM_INSTANCE::~DDM_INSTANCE() = default;

namespace {
// Returns a pointer to the first port, just past the owner pointer at the start of the block. The
// ports are default-constructed, so callers still have to set indices and directions.
DDM_INST_PORT* new_iport_array(DDM_DB* db, DDM_INSTANCE* owner, uint32_t n) {
    if (n == 0) return nullptr;
    void* block = db->alloc_small(iport_block_bytes(n));
    *static_cast<DDM_INSTANCE**>(block) = owner;
    auto* ports = reinterpret_cast<DDM_INST_PORT*>(static_cast<char*>(block) + sizeof(DDM_INSTANCE*));
    for (uint32_t i = 0; i < n; ++i) new (&ports[i]) DDM_INST_PORT();
    return ports;
}
// Steps back over the owner pointer to the real start of the block. n must be the count used at
// allocation, as it determines the block size, and nets must no longer refer to these ports.
void free_iport_array(DDM_DB* db, DDM_INST_PORT* ports, uint32_t n) {
    if (!ports) return;
    db->free_small(reinterpret_cast<char*>(ports) - sizeof(DDM_INSTANCE*), iport_block_bytes(n));
}
}  // namespace

// Enters the new instance in two lists, that of the containing module and that of the instantiated
// module, with a slot for each. Parent and module are set first because build_inst_ports reads
// both.
DDM_INSTANCE* DDM_INSTANCE::allocate(DDM_MODULE* parent, DDM_MODULE* module, const std::string& name) {
    DDM_CHECK(parent != nullptr && module != nullptr);
    DDM_DB* db = parent->get_db();
    DDM_INSTANCE* inst = db->pools().instances.make();
    inst->m_parent = parent;
    inst->m_module = module;
    inst->m_name = db->intern(name);
    inst->m_slot = parent->m_instances.add(inst);
    inst->m_of_slot = module->m_instances_of.add(inst);
    inst->build_inst_ports(static_cast<uint32_t>(module->get_num_ports()));
    // An index that has been built is kept up to date, while one that has not been built is left
    // alone. If the name is taken, emplace keeps the earlier instance, the same result as a fresh
    // build.
    if (parent->m_inst_index) parent->m_inst_index->emplace(inst->m_name, inst);
    return inst;
}

// Discards the present array without disconnecting it, so it is meant for instances with no
// connections. Use grow_inst_ports or reshape_to when nets have to be carried over.
void DDM_INSTANCE::build_inst_ports(uint32_t n) {
    // Port indices and the count are stored in 16 bits, so 65535 ports are the limit.
    DDM_CHECK(n < 65536);
    DDM_DB* db = m_parent->get_db();
    free_iport_array(db, m_iports, m_num_iports);
    m_iports = nullptr;
    m_num_iports = static_cast<uint16_t>(n);
    if (n == 0) return;
    // One pass: each inst port made whole, with its index and direction.
    void* block = db->alloc_small(iport_block_bytes(n));
    *static_cast<DDM_INSTANCE**>(block) = this;
    m_iports = reinterpret_cast<DDM_INST_PORT*>(static_cast<char*>(block) + sizeof(DDM_INSTANCE*));
    const std::vector<DDM_PORT*>& mp = m_module->m_ports;
    for (uint32_t i = 0; i < n; ++i) {
        DDM_INST_PORT* p = new (&m_iports[i]) DDM_INST_PORT();
        p->m_index = static_cast<uint16_t>(i);
        p->m_dir = i < mp.size() ? static_cast<uint8_t>(mp[i]->get_dir()) : static_cast<uint8_t>(DDM_INST_PORT::DIR_UNSET);
    }
    db->pools().iport_bytes += n * sizeof(DDM_INST_PORT);
}

// Moves the inst ports to a larger array, keeping each at its index with its flags and net. The
// added ones at the end are unconnected. Pointers into the old array become invalid.
void DDM_INSTANCE::grow_inst_ports(uint32_t n) {
    if (n <= m_num_iports) return;
    DDM_CHECK(n < 65536);
    DDM_DB* db = m_parent->get_db();
    DDM_INST_PORT* fresh = new_iport_array(db, this, n);
    for (uint32_t i = 0; i < n; ++i) fresh[i].m_index = static_cast<uint16_t>(i);
    copy_port_dirs(fresh, n, m_module);
    for (uint32_t i = 0; i < m_num_iports; ++i) {
        fresh[i].m_flags = m_iports[i].m_flags;
        if (DDM_NET* net = m_iports[i].m_net) {
            net->replace_iport(&m_iports[i], &fresh[i]);
            fresh[i].m_net = net;
        }
    }
    db->pools().iport_bytes += (n - m_num_iports) * sizeof(DDM_INST_PORT);
    // The old array is freed with the old count, so m_num_iports may change only after this.
    free_iport_array(db, m_iports, m_num_iports);
    m_iports = fresh;
    m_num_iports = static_cast<uint16_t>(n);
}

// Takes the instance out of everything that refers to it: nets, bus, name index and both module
// lists. Kept data goes first because dropping it needs the database, which is reached through the
// parent.
void DDM_INSTANCE::deallocate() {
    drop_kept_data();
    for (uint32_t i = 0; i < m_num_iports; ++i) m_iports[i].disconnect();
    free_iport_array(m_parent->get_db(), m_iports, m_num_iports);
    m_iports = nullptr;
    m_num_iports = 0;
    if (m_bus) m_bus->remove_instance(this);
    DDM_MODULE* parent = m_parent;
    // The whole index is dropped rather than one entry, since another instance of the same name
    // may be hidden behind it; find_instance rebuilds it when needed.
    if (parent->m_inst_index) parent->m_inst_index.reset();
    parent->m_instances.remove(m_slot);
    // A module's list of its instances spans every module that uses it: a
    // squeeze writes to each instance still in it, mostly ones far from
    // this edit, so it waits until seven slots in eight are dead.
    DDM_LIST<DDM_INSTANCE>& of = m_module->m_instances_of;
    of.remove(m_of_slot);
    // With 1000 slots, this lets compaction run once 125 or fewer instances are left.
    if (of.size() * 8 <= of.slots().size())
        of.compact_if_worth([](DDM_INSTANCE* i, uint32_t s) { i->m_of_slot = s; });
    parent->get_db()->pools().instances.release(this);
    parent->m_instances.compact_if_worth([](DDM_INSTANCE* i, uint32_t s) { i->m_slot = s; });
}

DDM_DB* DDM_INSTANCE::get_db() const { return m_parent->get_db(); }

void DDM_INSTANCE::set_name(const std::string& n, bool) {
    m_name = m_parent->get_db()->intern(n);
    // The index uses names as keys, so a rename makes it stale and the next find_instance builds
    // it again.
    m_parent->m_inst_index.reset();
}

// Leaves out dead inst ports, so a position in the result need not equal the port index.
std::vector<DDM_INST_PORT*> DDM_INSTANCE::iter_inst_ports() const {
    std::vector<DDM_INST_PORT*> out;
    out.reserve(m_num_iports);
    for (uint32_t i = 0; i < m_num_iports; ++i)
        if (m_iports[i].is_alive()) out.push_back(&m_iports[i]);
    return out;
}

DDM_INST_PORT* DDM_INSTANCE::get_inst_port_for_port(const DDM_PORT* port) const {
    // An index means something only within its own module. A port of another module is refused, as
    // its index could otherwise select an unrelated inst port.
    if (!port || port->get_parent() != m_module) return nullptr;
    return get_inst_port_by_index(static_cast<uint32_t>(port->get_index()));
}

DDM_INST_PORT* DDM_INSTANCE::find_inst_port(const std::string& name) const {
    DDM_PORT* p = m_module->find_port(name);
    return get_inst_port_for_port(p);
}

// The instance's own value wins over the module's default, and the handle receives both so that
// value_is_default can compare them. It points into the parameter lists, so it should be used
// before either list changes.
DDM_PARAM_HANDLE DDM_INSTANCE::get_param_handle(const std::string& name, bool) const {
    const DDM_PARAM_VALUE* def = m_module->find_param(name);
    const DDM_PARAM_VALUE* own = m_extra ? find_in(m_extra->params, name) : nullptr;
    return DDM_PARAM_HANDLE(name, own ? own : def, def);
}

// Parameters declared by the module come first, in declaration order. Then follow those set only
// on the instance, which have no default.
std::vector<DDM_PARAM_HANDLE> DDM_INSTANCE::get_user_param_handles() const {
    std::vector<DDM_PARAM_HANDLE> out;
    for (auto& p : m_module->params()) out.push_back(get_param_handle(p.first));
    if (m_extra)
        for (auto& p : m_extra->params)
            if (!m_module->param_is_valid(p.first)) out.emplace_back(p.first, &p.second, nullptr);
    return out;
}

void DDM_INSTANCE::set_param(const std::string& name, DDM_PARAM_VALUE value) {
    auto& params = extra().params;
    if (auto* v = find_in(params, name)) {
        *v = std::move(value);
        return;
    }
    params.emplace_back(name, std::move(value));
}

bool DDM_INSTANCE::is_leaf() const { return m_module->is_leaf(); }

// Moves the instance to module: inst ports are matched by port name; a port
// that has no counterpart is dropped (it must be unconnected).
void DDM_INSTANCE::reshape_to(DDM_MODULE* module) {
    uint32_t n = static_cast<uint32_t>(module->get_num_ports());
    DDM_CHECK(n < 65536);
    DDM_DB* db = m_parent->get_db();
    // The new array is filled completely while the old one and the old module are still in place,
    // because matching by name needs both.
    DDM_INST_PORT* fresh = new_iport_array(db, this, n);
    for (uint32_t i = 0; i < n; ++i) fresh[i].m_index = static_cast<uint16_t>(i);
    copy_port_dirs(fresh, n, module);
    for (uint32_t i = 0; i < m_num_iports; ++i) {
        DDM_INST_PORT& old = m_iports[i];
        DDM_PORT* old_port = m_module->get_port_by_index(static_cast<int>(i));
        DDM_PORT* new_port = old_port ? module->find_port(old_port->get_name()) : nullptr;
        if (!new_port) {
            // Dropping a connected port would leave its net listing an entry in freed memory.
            DDM_CHECK(old.m_net == nullptr);
            continue;
        }
        // For example, going from ports a, b, c to c, a puts old entry 0 at 1 and old entry 2 at
        // 0, while b has no place and must be unconnected.
        DDM_INST_PORT& to = fresh[new_port->get_index()];
        to.m_flags = old.m_flags;
        if (old.m_net) {
            old.m_net->replace_iport(&old, &to);
            to.m_net = old.m_net;
        }
    }
    // The old slot has to be used before m_of_slot is overwritten by the slot in the new module's
    // list.
    m_module->m_instances_of.remove(m_of_slot);
    m_module = module;
    m_of_slot = module->m_instances_of.add(this);
    free_iport_array(db, m_iports, m_num_iports);
    m_iports = fresh;
    m_num_iports = static_cast<uint16_t>(n);
}

void DDM_INSTANCE::set_module(DDM_MODULE* module) {
    DDM_CHECK(module != nullptr);
    if (module == m_module) return;
    reshape_to(module);
}

// A library cell stands for one set of parameter values, so changing them means moving the
// instance to another cell. The new values are laid over the cell's current ones, and parameters
// not mentioned stay as they are. Other modules and atoms simply store the values on the instance.
void DDM_INSTANCE::change_params(const DDM_PARAM_VALUES& values, int) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    // Atoms keep their cell: their parameters are the instance's own.
    if (!lib->is_lib_cell(m_module) || m_module->is_atom()) {
        for (auto& v : values.values()) set_param(v.first, v.second);
        return;
    }
    const DDM_PARAM_VALUES* current = lib->get_cell_params(m_module);
    DDM_PARAM_VALUES merged = current ? *current : DDM_PARAM_VALUES();
    for (auto& v : values.values()) merged.set(v.first, v.second);
    std::string error;
    DDM_MODULE* cell = lib->get_cell(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, lib->get_basic_type(m_module),
                                     merged, &error);
    // Thrown before anything is changed, so the instance still uses its old cell.
    if (!cell) throw std::invalid_argument(error);
    reshape_to(cell);
}

// ---------------------------------------------------------------------------
// Buses

template <typename T>
void DDM_BUS_BASE<T>::init(DDM_MODULE* parent, const std::string& name, std::vector<DDM_BUS_DIMENSION> dims) {
    m_parent = parent;
    m_name = name;
    m_dims = std::move(dims);
    size_t size = 1;
    // The member count is the product of the widths: dimensions [1:0] and [7:0] give 16 places,
    // all null at first. Without dimensions the product would stay 1, so it is set to 0.
    for (auto& d : m_dims) size *= static_cast<size_t>(d.width());
    if (m_dims.empty()) size = 0;
    m_members.assign(size, nullptr);
}

// Counts from the left bound whichever way the range runs: index 5 is at offset 2 in [7:0] and at
// offset 5 in [0:7]. An index outside the range gives -1.
static int dim_offset(const DDM_BUS_DIMENSION& d, int index) {
    if (d.left <= d.right) return index >= d.left && index <= d.right ? index - d.left : -1;
    return index <= d.left && index >= d.right ? d.left - index : -1;
}

template <typename T>
int DDM_BUS_BASE<T>::position(int index) const {
    // A single index on a bus with several dimensions ends in the size check of the other overload
    // and gives -1.
    if (m_dims.size() != 1) return position(std::vector<int>{index});
    return dim_offset(m_dims[0], index);
}

template <typename T>
int DDM_BUS_BASE<T>::position(const std::vector<int>& indices) const {
    if (indices.size() != m_dims.size() || m_dims.empty()) return -1;
    int pos = 0;
    for (size_t k = 0; k < m_dims.size(); ++k) {
        int off = dim_offset(m_dims[k], indices[k]);
        if (off < 0) return -1;
        // The last dimension varies fastest. In [1:0][7:0] the indices {0, 5} have offsets 1 and
        // 2, which gives position 1 * 8 + 2 = 10.
        pos = pos * m_dims[k].width() + off;
    }
    return pos;
}

template <typename T>
std::vector<int> DDM_BUS_BASE<T>::indices_of(size_t pos) const {
    std::vector<int> out(m_dims.size());
    // Undoes position by peeling off the last dimension first: in [1:0][7:0], 10 leaves remainder
    // 2, which is index 5, and quotient 1, which is index 0. The position must be below the member
    // count, as it is not checked.
    for (size_t k = m_dims.size(); k-- > 0;) {
        const DDM_BUS_DIMENSION& d = m_dims[k];
        int off = static_cast<int>(pos % static_cast<size_t>(d.width()));
        pos /= static_cast<size_t>(d.width());
        out[k] = d.left <= d.right ? d.left + off : d.left - off;
    }
    return out;
}

// The template's members are defined in this source file, so the three kinds of bus are
// instantiated here for other files to link against.
template class DDM_BUS_BASE<DDM_PORT>;
template class DDM_BUS_BASE<DDM_NET>;
template class DDM_BUS_BASE<DDM_INSTANCE>;

// The module's list owns the bus and DDM_MODULE::deallocate deletes it.
DDM_PORT_BUS* DDM_PORT_BUS::allocate(DDM_MODULE* module, const std::string& name, int left, int right) {
    auto* bus = new DDM_PORT_BUS();
    bus->init(module, name, {DDM_BUS_DIMENSION{left, right}});
    bus->m_slot = static_cast<uint32_t>(module->m_port_buses.size());
    module->m_port_buses.push_back(bus);
    return bus;
}

// Puts a port at an index, or empties the place if port is null. The port that was there loses its
// back pointer to the bus. An index outside the range is an internal error.
void DDM_PORT_BUS::set_port(int index, DDM_PORT* port) {
    int pos = position(index);
    DDM_CHECK(pos >= 0);
    if (m_members[pos]) m_members[pos]->m_bus = nullptr;
    m_members[pos] = port;
    if (port) port->m_bus = this;
}

std::vector<DDM_PORT*> DDM_PORT_BUS::iter_ports() const {
    std::vector<DDM_PORT*> out;
    for (auto* p : m_members)
        if (p) out.push_back(p);
    return out;
}

static DDM_PORT* first_member(const std::vector<DDM_PORT*>& m) {
    for (auto* p : m)
        if (p) return p;
    return nullptr;
}
// The first port present speaks for the whole bus. A bus without ports is neither input, output
// nor bidirectional.
bool DDM_PORT_BUS::is_input() const {
    auto* p = first_member(m_members);
    return p && p->is_input();
}
bool DDM_PORT_BUS::is_output() const {
    auto* p = first_member(m_members);
    return p && p->is_output();
}
bool DDM_PORT_BUS::is_bidir() const {
    auto* p = first_member(m_members);
    return p && p->is_bidir();
}

DDM_NET_BUS* DDM_NET_BUS::allocate(DDM_MODULE* module, const std::string& name, int left, int right, bool) {
    return allocate(module, name, std::vector<DDM_BUS_DIMENSION>{{left, right}});
}

DDM_NET_BUS* DDM_NET_BUS::allocate(DDM_MODULE* module, const std::string& name,
                                   const std::vector<DDM_BUS_DIMENSION>& dims, bool) {
    auto* bus = new DDM_NET_BUS();
    bus->init(module, name, dims);
    bus->m_slot = module->m_net_buses.add(bus);
    return bus;
}

// The nets outlive their bus: only their back pointers are cleared. The bus object is deleted, so
// it must not be used afterwards.
void DDM_NET_BUS::deallocate() {
    for (auto* n : m_members)
        if (n) n->m_bus = nullptr;
    m_parent->m_net_buses.remove(m_slot);
    delete this;
}

void DDM_NET_BUS::set_net(int index, DDM_NET* net) { set_net(std::vector<int>{index}, net); }

void DDM_NET_BUS::set_net(const std::vector<int>& indices, DDM_NET* net) {
    int pos = position(indices);
    DDM_CHECK(pos >= 0);
    if (m_members[pos]) m_members[pos]->m_bus = nullptr;
    m_members[pos] = net;
    if (net) {
        // A net belongs to one bus at most, so it leaves its former bus before it is marked as a
        // member of this one.
        if (net->m_bus && net->m_bus != this) net->m_bus->remove_net(net);
        net->m_bus = this;
    }
}

// Ignores a net that belongs to another bus or to none. All places are searched, without stopping
// at the first match, so a net set at several indices leaves none of them pointing to it.
void DDM_NET_BUS::remove_net(DDM_NET* net) {
    if (!net || net->m_bus != this) return;
    for (auto*& m : m_members)
        if (m == net) m = nullptr;
    net->m_bus = nullptr;
}

DDM_INSTANCE_BUS* DDM_INSTANCE_BUS::allocate(DDM_MODULE* module, const std::string& name, int left, int right,
                                             bool) {
    return allocate(module, name, std::vector<DDM_BUS_DIMENSION>{{left, right}});
}

DDM_INSTANCE_BUS* DDM_INSTANCE_BUS::allocate(DDM_MODULE* module, const std::string& name,
                                             const std::vector<DDM_BUS_DIMENSION>& dims, bool) {
    auto* bus = new DDM_INSTANCE_BUS();
    bus->init(module, name, dims);
    bus->m_slot = module->m_inst_buses.add(bus);
    return bus;
}

// Like the net bus, this releases its members without destroying them and then deletes itself.
void DDM_INSTANCE_BUS::deallocate() {
    for (auto* i : m_members)
        if (i) i->m_bus = nullptr;
    m_parent->m_inst_buses.remove(m_slot);
    delete this;
}

void DDM_INSTANCE_BUS::set_instance(int index, DDM_INSTANCE* inst) { set_instance(std::vector<int>{index}, inst); }

// Keeps both directions in step: the instance replaced at this place loses its bus, and the new
// one leaves any other bus before joining this one.
void DDM_INSTANCE_BUS::set_instance(const std::vector<int>& indices, DDM_INSTANCE* inst) {
    int pos = position(indices);
    DDM_CHECK(pos >= 0);
    if (m_members[pos]) m_members[pos]->m_bus = nullptr;
    m_members[pos] = inst;
    if (inst) {
        if (inst->m_bus && inst->m_bus != this) inst->m_bus->remove_instance(inst);
        inst->m_bus = this;
    }
}

void DDM_INSTANCE_BUS::remove_instance(DDM_INSTANCE* inst) {
    if (!inst || inst->m_bus != this) return;
    for (auto*& m : m_members)
        if (m == inst) m = nullptr;
    inst->m_bus = nullptr;
}

// ---------------------------------------------------------------------------
// Modules

DDM_MODULE* DDM_MODULE::allocate(DDM_DB* db, const std::string& name, int num_ports, TYPE type) {
    DDM_CHECK(db != nullptr);
    auto* m = new DDM_MODULE();
    m->m_db = db;
    m->m_name = name;
    m->m_type = type;
    m->m_sgate_type = type == ATOM ? CDB_SGATE_WYSIWYG_ENUM : CDB_SGATE_COMPONENT_ENUM;
    // num_ports only reserves room; no ports are created, and a negative count is treated as 0.
    m->m_ports.reserve(static_cast<size_t>(std::max(num_ports, 0)));
    m->m_slot = db->m_modules.add(m);
    return m;
}

// Buses go first: they clear the back pointers of their members, so each net is then deallocated
// without a search through its bus.
void DDM_MODULE::deallocate_nets_and_buses() {
    for (DDM_NET_BUS* b : iter_net_buses()) b->deallocate();
    for (DDM_INSTANCE_BUS* b : iter_instance_buses()) b->deallocate();
    for (DDM_NET* n : iter_nets()) n->deallocate();
}

void DDM_MODULE::deallocate() {
    // Instances of this module inside other modules would be left with a dangling module pointer,
    // so they are destroyed along with it.
    for (DDM_INSTANCE* i : iter_instances_of()) i->deallocate();
    // Nets before instances: each instance then leaves no connection list.
    deallocate_nets_and_buses();
    for (DDM_INSTANCE* i : iter_instances()) i->deallocate();
    for (DDM_PORT* p : m_ports) {
        p->disconnect();
        delete p;
    }
    m_ports.clear();
    for (DDM_PORT_BUS* b : m_port_buses) delete b;
    m_port_buses.clear();
    // The database must not keep pointing to a deleted top module.
    if (m_db->m_top == this) m_db->m_top = nullptr;
    m_db->m_modules.remove(m_slot);
    delete this;
}

bool DDM_MODULE::is_top_module() const { return m_db->get_top_module() == this; }

const DDM_PARAM_VALUE* DDM_MODULE::find_param(const std::string& name) const { return find_in(m_params, name); }

void DDM_MODULE::declare_param(const std::string& name, DDM_PARAM_VALUE def) {
    if (auto* v = find_in(m_params, name)) {
        *v = std::move(def);
        return;
    }
    m_params.emplace_back(name, std::move(def));
}

bool DDM_MODULE::remove_param(const std::string& name) {
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        if (it->first == name) {
            m_params.erase(it);
            return true;
        }
    return false;
}

// Linear search by exact name; the first match wins and null means none.
DDM_PORT* DDM_MODULE::find_port(const std::string& name) const {
    for (auto* p : m_ports)
        if (p->get_name() == name) return p;
    return nullptr;
}

DDM_PORT_BUS* DDM_MODULE::find_port_bus(const std::string& name) const {
    for (auto* b : m_port_buses)
        if (b->get_name() == name) return b;
    return nullptr;
}

DDM_NET* DDM_MODULE::find_net(const std::string& name) const {
    for (DDM_NET* n : iter_nets())
        if (name == n->name_cstr()) return n;
    return nullptr;
}

DDM_NET_BUS* DDM_MODULE::find_net_bus(const std::string& name) const {
    for (DDM_NET_BUS* b : iter_net_buses())
        if (b->get_name() == name) return b;
    return nullptr;
}

// Builds a name index at the first call, which makes later lookups cheap; renaming or removing an
// instance discards it. The keys are views of the stored names, so no text is copied. Of several
// instances with one name, the first in list order is found.
DDM_INSTANCE* DDM_MODULE::find_instance(const std::string& name) const {
    if (!m_inst_index) {
        m_inst_index = std::make_unique<std::unordered_map<std::string_view, DDM_INSTANCE*>>();
        m_inst_index->reserve(num_instances());
        for (DDM_INSTANCE* i : iter_instances()) m_inst_index->emplace(i->name_cstr(), i);
    }
    auto it = m_inst_index->find(name);
    return it == m_inst_index->end() ? nullptr : it->second;
}

// Selects by the power and ground marks alone, not by name or by what drives the net.
std::set<DDM_NET*, DDM_NET_COMPARE> DDM_MODULE::find_const_nets() const {
    std::set<DDM_NET*, DDM_NET_COMPARE> out;
    for (DDM_NET* n : iter_nets())
        if (n->is_power() || n->is_ground()) out.insert(n);
    return out;
}

// ---------------------------------------------------------------------------
// Databases

DDM_DB::DDM_DB(std::string name, int type) : m_name(std::move(name)), m_type(type), m_pools(new POOLS()) {}

DDM_DB::~DDM_DB() {
    ddm_forget_annex(this);
    ddm_remove_constraints(this);
    // Each sub-database runs this same destructor, while the modules of this one still exist for
    // its instances to refer to.
    m_sub_dbs.clear();
    // Instances first (they may be instances of modules in other databases),
    // then the modules; the nets go before the instances so that no
    // instance leaves a connection list one by one.
    for (DDM_MODULE* m : m_modules.walk()) m->deallocate_nets_and_buses();
    // The instances of all modules go before any module does, so that no module is deleted while
    // another one here still has an instance of it.
    for (DDM_MODULE* m : m_modules.walk())
        for (DDM_INSTANCE* i : m->iter_instances()) i->deallocate();
    for (DDM_MODULE* m : m_modules.walk()) m->deallocate();
}

DDM_MODULE* DDM_DB::find_local_module(const std::string& name) const {
    for (DDM_MODULE* m : m_modules.walk())
        if (m->get_name() == name) return m;
    return nullptr;
}

// The new database takes this one's type and is owned by it. The returned pointer stays valid as
// more are added, since the vector holds owning pointers and not the databases themselves.
DDM_DB* DDM_DB::add_sub_db(const std::string& name) {
    m_sub_dbs.push_back(std::make_unique<DDM_DB>(name, m_type));
    m_sub_dbs.back()->m_parent = this;
    return m_sub_dbs.back().get();
}

std::vector<DDM_DB*> DDM_DB::iter_sub_dbs(bool) const {
    std::vector<DDM_DB*> out;
    for (auto& d : m_sub_dbs) out.push_back(d.get());
    return out;
}

// An existing trait keeps its value, because emplace does not overwrite; a new one starts as
// false.
bool DDM_DB::find_or_create_bool_trait(const std::string& name) { return m_traits.emplace(name, false).first->second; }

namespace {
// Names are kept in blocks of this size while they take less than a huge
// page, then in huge-page blocks; a longer name gets a block of its own.
constexpr size_t k_name_block = 16 * 1024;
}  // namespace

// Appends a zero-terminated copy and returns its address, which stays valid until the database's
// pools go. Equal texts are stored again at each call, so names must be compared by content and
// not by pointer.
const char* DDM_DB::intern(std::string_view s) {
    POOLS& p = *m_pools;
    const size_t need = s.size() + 1;
    if (p.name_used + need > p.name_cap) {
        // A name of 20000 characters needs 20001 bytes, more than a small block, and so gets a
        // block of exactly that size. That block is then full, and the next name starts another.
        const size_t cap = std::max(need, next_chunk_bytes(p.names.bytes(), k_name_block));
        p.name_block = static_cast<char*>(p.names.add(cap));
        p.name_used = 0;
        p.name_cap = cap;
    }
    char* out = p.name_block + p.name_used;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    p.name_used += need;
    return out;
}

// Sums whole chunks, including free slots and unused tails. Blocks above 1024 bytes that
// alloc_small took from the heap are not counted.
size_t DDM_DB::memory_bytes() const {
    return m_pools->instances.bytes() + m_pools->nets.bytes() + m_pools->blocks.bytes() + m_pools->names.bytes();
}

// Gate netlist library: the gate-level netlist of one hierarchy (nodes,
// input and output terminals, connections), its node kinds, state machines
// and the hierarchy object that owns a netlist.
//
// Memory: nodes and terminals come from a size-class pool (no per-object
// heap header); the terminals a node is made with sit in the node's own
// block, found by position; a terminal's fanout list is intrusive (each
// input terminal links to the next fanout of its source by a 32-bit pool
// handle), so a connection costs no extra block; names are
// HDB_INSTANCE_NAME pointers into the hierarchy database.
//
// Node list: insertion order is kept; deleting leaves an empty slot until
// garbage_collect compacts the list. Walks by index (begin_node_list /
// end_node_list) see nodes appended during the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "nbase/nbase.h"

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class MEM_SEGMENT;
class CDB_SGATE_NODE;
class CDB_SGATE_NETLIST;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_ITERM;
class CDB_SGATE_OTERM;
class CDB_STATE_MACHINE;
class CDB_SGATE_COMPONENT;
class CDB_ATOM_NETLIST;

// ---------------------------------------------------------------------------
// Codes (numbers fixed by their callers)
// ---------------------------------------------------------------------------

using CDB_SGATE_TYPE = uint32_t;
enum : CDB_SGATE_TYPE {
    CDB_SGATE_BUFFER_ENUM = 0,
    CDB_SGATE_COMB_ENUM = 1,
    CDB_SGATE_DFF_ENUM = 2,
    CDB_SGATE_IO_ENUM = 3,
    CDB_SGATE_IO_BUF_ENUM = 4,
    CDB_SGATE_LUT_ENUM = 5,
    CDB_SGATE_RAM_ENUM = 6,
    CDB_SGATE_STATE_ENUM = 7,
    CDB_SGATE_WYSIWYG_ENUM = 9,
    CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM = 13,
    CDB_SGATE_MUX_ENUM = 23,
    CDB_SGATE_CARRY_SUM_ENUM = 24,
    CDB_SGATE_TRI_BUS_ENUM = 25,
    CDB_SGATE_LATCH_ENUM = 26,
    CDB_SGATE_COMPONENT_ENUM = 43,
    CDB_SGATE_OPERATOR_ENUM = 44,
    CDB_SGATE_ASYNCHRONOUS_RAM_ENUM = 45,
    CDB_SGATE_SYNCHRONOUS_RAM_ENUM = 46,
    CDB_SGATE_WYSIWYG_LUTRAM_ENUM = 59,
    CDB_SGATE_WYSIWYG_GENERIC_ENUM = 66,
    CDB_SGATE_BOUNDARY_ENUM = 67,
    CDB_SGATE_DYNAMIC_ATOM_ENUM = 69,
    CDB_SGATE_MAX_TYPE = 69,
};

// The generic gate types by name: the one table that turns a gate type into
// text (labels, debug lines, dumps). Every other type up to
// CDB_SGATE_MAX_TYPE is a device (WYSIWYG) type.
struct CDB_SGATE_TYPE_NAME {
    CDB_SGATE_TYPE type;
    const char* name;
};
inline constexpr CDB_SGATE_TYPE_NAME CDB_SGATE_TYPE_NAMES[] = {
    {CDB_SGATE_BUFFER_ENUM, "BUFFER"},
    {CDB_SGATE_COMB_ENUM, "COMB"},
    {CDB_SGATE_DFF_ENUM, "DFFE"},
    {CDB_SGATE_IO_ENUM, "IO"},
    {CDB_SGATE_IO_BUF_ENUM, "IO_BUF"},
    {CDB_SGATE_LUT_ENUM, "LUT"},
    {CDB_SGATE_RAM_ENUM, "RAM"},
    {CDB_SGATE_STATE_ENUM, "STATE"},
    {CDB_SGATE_MUX_ENUM, "MUX21"},
    {CDB_SGATE_CARRY_SUM_ENUM, "CARRY_SUM"},
    {CDB_SGATE_TRI_BUS_ENUM, "TRI_BUS"},
    {CDB_SGATE_LATCH_ENUM, "LATCH"},
    {CDB_SGATE_COMPONENT_ENUM, "COMPONENT"},
    {CDB_SGATE_OPERATOR_ENUM, "OPER"},
    {CDB_SGATE_ASYNCHRONOUS_RAM_ENUM, "ASYNC_RAM"},
    {CDB_SGATE_SYNCHRONOUS_RAM_ENUM, "SYNC_RAM"},
    {CDB_SGATE_BOUNDARY_ENUM, "BOUNDARY"},
};
// Name of a generic gate type from that table; null for a device type and
// for numbers beyond CDB_SGATE_MAX_TYPE.
const char* cdb_sgate_type_name(CDB_SGATE_TYPE t);
// True for the device (WYSIWYG) gate types: 8-22, 27-42, 47-66, 68, 69.
bool cdb_sgate_type_is_device(CDB_SGATE_TYPE t);
// Type label: "BUF (LGCELL)", "COMB (AND)", "OPER (ADD)", "DFFE", ...;
// device types give "WYSIWYG" and the cell kind in brackets.
std::string cdb_sgate_type_label(CDB_SGATE_TYPE t, int sub_type);

enum CDB_BUFFER_TYPE : uint32_t {
    CDB_BUFFER_CASC = 0, CDB_BUFFER_CAR = 1, CDB_BUFFER_EXP = 2, CDB_BUFFER_CUT = 3, CDB_BUFFER_SOFT = 4,
    CDB_BUFFER_LGCELL = 5, CDB_BUFFER_GLOB = 6, CDB_BUFFER_AMBREL = 7, CDB_BUFFER_ROW_GLOB = 8,
    CDB_BUFFER_PROTECT = 9, CDB_BUFFER_DC = 10, CDB_BUFFER_LUT_IN = 11, CDB_BUFFER_LUT_OUT = 12,
    CDB_BUFFER_DIRECT = 13, CDB_BUFFER_NAME = 14, CDB_BUFFER_SOFT_LGCELL = 15, CDB_BUFFER_OBSERVER = 16,
    CDB_BUFFER_CONSTRAINT_HOLDER = 17, CDB_BUFFER_PRIM_FORCE = 18, CDB_BUFFER_SILLY = 19,
};
enum CDB_COMB_TYPE : uint8_t { CDB_COMB_AND = 0, CDB_COMB_OR = 1, CDB_COMB_XOR = 2, CDB_COMB_NOT = 3, CDB_COMB_NAME_KEEPER = 4 };
enum CDB_IO_BUF_TYPE : uint8_t { CDB_IO_BUF_TRI = 0, CDB_IO_BUF_OPDRN = 1 };
enum CDB_IO_TYPE : uint8_t { CDB_IO_INPUT = 0, CDB_IO_OUTPUT = 1, CDB_IO_BIDIR = 2 };
enum CDB_OPER_TYPE : uint8_t {
    CDB_OPER_ADDITION = 0, CDB_OPER_MULTIPLY = 1, CDB_OPER_DIV = 2, CDB_OPER_MOD = 3, CDB_OPER_LEFT_SHIFT = 4,
    CDB_OPER_RIGHT_SHIFT = 5, CDB_OPER_ROT_LEFT = 6, CDB_OPER_ROT_RIGHT = 7, CDB_OPER_LESS_THAN = 8,
    CDB_OPER_MUX = 9, CDB_OPER_SELECTOR = 10, CDB_OPER_DECODER = 11, CDB_OPER_PRIO_SELECTOR = 12,
    CDB_OPER_ADDSUB = 13, CDB_OPER_BUSMUX = 14, CDB_OPER_CHOICE = 15, CDB_OPER_EQUAL = 16, CDB_OPER_17 = 17,
    CDB_OPER_BUS_IN = 18, CDB_OPER_BUS_OUT = 19, CDB_OPER_REG_SEC_SIG_PROXY = 20, CDB_OPER_ENABLED_DECODER = 21,
    CDB_OPER_POW = 22, CDB_OPER_REM = 23,
};
enum CDB_OPER_PORT_TYPE : uint8_t {
    CDB_OPER_PORT_DATA_A = 0, CDB_OPER_PORT_DATA_B = 1, CDB_OPER_PORT_SELECT = 2, CDB_OPER_PORT_IN = 3,
    CDB_OPER_PORT_OUT = 4, CDB_OPER_PORT_CARRY_IN = 5,
};
enum CDB_USE_DEDICATED_HARDWARE_TYPE : uint8_t { CDB_DEDICATED_AUTO = 0, CDB_DEDICATED_ON = 1, CDB_DEDICATED_OFF = 2 };
enum CDB_RAM_PORT_ENUM : uint8_t { CDB_RAM_PORT_A = 0, CDB_RAM_PORT_B = 1 };
enum CDB_BOUNDARY_TYPE : uint8_t { CDB_BOUNDARY_DEFAULT = 0 };
enum CDB_SGATE_COMPONENT_INTERFACE_TYPE : uint8_t { CDB_COMPONENT_INTERFACE_NONE = 0, CDB_COMPONENT_INTERFACE_PARTITION = 1 };
using CDB_SGATE_COMPONENT_TYPE = uint8_t;

// Port numbers of the primitive translation library (DB_INPUT_PORT_TYPE /
// DB_OUTPUT_PORT_TYPE) are plain 16-bit numbers here; 0xFFFF = no such port.
constexpr uint16_t CDB_ILLEGAL_PORT = 0xFFFF;
// The numbered data inputs of a gate (input port type 15), index 0..n-1.
constexpr uint16_t CDB_GATE_DATA_INPUT_PORT = 15;
// Connect states of a disconnection: keep an input's constant tie, or clear it.
enum : int { CDB_CONNECT_STATE_KEEP_CONSTANT = 0, CDB_CONNECT_STATE_CLEAR_CONSTANT = 2 };

// Node flag word (32 bits).
enum : uint32_t {
    CDB_NODE_FLAG_BOUNDARY_PIN = 0x8,
    CDB_NODE_VISIT_FLAG = 0x10,
    CDB_NODE_FLAG_0x20 = 0x20,
    CDB_NODE_FLAG_MAPPED_IN_ELABORATION = 0x40,  // made by the primitive mapper during elaboration
    CDB_NODE_FLAG_PROCESSOR_MARK = 0x400,
    CDB_SWEEP_DELETE = 0x8000,
    CDB_NODE_FLAG_FROM_STORED_ATOMS = 0x400000,
    CDB_NODE_FLAG_GLOBAL_PIN = 0x8000000,
};
// Inline flag byte of a node.
enum : uint8_t { CDB_NODE_BYTE_CHANGED = 0x04, CDB_NODE_BYTE_FROM_USER = 0x20, CDB_NODE_BYTE_LGCELL = 0xF8 };
// Terminal flags.
enum : uint32_t {
    CDB_TERM_INVERTED = 0x1,
    CDB_TERM_SHARED_NAME = 0x2,
    CDB_TERM_VCC = 0x4,
    CDB_TERM_GND = 0x8,
    CDB_TERM_INVERTED_OLD = 0x100,
    CDB_TERM_CONNECTED = 0x200,     // iterm
    CDB_TERM_TEMPORARY_NAME = 0x200, // oterm
    CDB_TERM_FLAG_24 = 0x1000000,
    CDB_TERM_HAS_PARENT_INPUT = 0x80000000u,  // iterm: entry in the parent-input table
};

// WYSIWYG mode bits (numbers fixed by their callers).
using CDB_WYSIWYG_BITS_ENUM = int;
enum : int {
    CDB_WYSIWYG_MODE_SHARED_ARITH = 118,
    CDB_WYSIWYG_MODE_FROM_USER = 119,
    CDB_WYSIWYG_MODE_EXTENDED_LUT = 120,
    CDB_WYSIWYG_MODE_DONT_TOUCH = 121,
    CDB_WYSIWYG_MODE_QFBKA_CTRL = 122,
    CDB_WYSIWYG_MODE_QFBKB_CTRL = 123,
    CDB_WYSIWYG_MODE_FF_BYPASSED = 124,
    CDB_WYSIWYG_MODE_FF_IS_LATCH = 125,
    CDB_WYSIWYG_MODE_DEVICE_IO = 135,
    CDB_WYSIWYG_MODE_COUNT = 256,
};
using CDB_WYSIWYG_MODE = int;

// ---------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------

// Size-class pool behind nodes and terminals (thread-safe). Blocks of up to
// CDB_POOL_MAX bytes live in aligned chunks, so each has a 32-bit handle
// (chunk number, 8-byte offset): terminal links are stored as handles.
constexpr size_t CDB_POOL_MAX = 512;
constexpr unsigned CDB_POOL_CHUNK_BITS = 18;  // 256 KiB chunks
void* cdb_pool_allocate(size_t bytes);
void cdb_pool_free(void* p, size_t bytes);
// Bytes handed out by the pool and not yet returned.
size_t cdb_pool_bytes_in_use();
// Of bytes about to be asked of the pool, the part its free blocks and
// mapped chunks cannot hold: what it will take in new large blocks
// (mem_prefault_large can have them made ready ahead).
size_t cdb_pool_fresh_bytes(size_t bytes);

// Chunk table behind handles (index = chunk number).
extern char* cdb_pool_chunks[];
inline void* cdb_pool_pointer(uint32_t h) {
    constexpr unsigned off_bits = CDB_POOL_CHUNK_BITS - 3;
    return h ? cdb_pool_chunks[h >> off_bits] + (size_t{h & ((1u << off_bits) - 1)} << 3) : nullptr;
}
// Handle of a pool block of at most CDB_POOL_MAX bytes (0 for null).
inline uint32_t cdb_pool_handle(const void* p) {
    if (!p) return 0;
    uintptr_t u = reinterpret_cast<uintptr_t>(p);
    uintptr_t base = u & ~((uintptr_t{1} << CDB_POOL_CHUNK_BITS) - 1);
    uint32_t chunk = *reinterpret_cast<const uint32_t*>(base);  // chunk header: its number
    return (chunk << (CDB_POOL_CHUNK_BITS - 3)) | static_cast<uint32_t>((u - base) >> 3);
}

struct CDB_POOLED {
    static void* operator new(size_t n) { return cdb_pool_allocate(n); }
    static void operator delete(void* p, size_t n) { cdb_pool_free(p, n); }
};

// Compact terminal list: one pointer inline, more in a pooled array.
template <typename T>
class CDB_TERM_ARRAY {
public:
    CDB_TERM_ARRAY() { m_u.one = nullptr; }
    ~CDB_TERM_ARRAY() { release(); }
    CDB_TERM_ARRAY(const CDB_TERM_ARRAY&) = delete;
    CDB_TERM_ARRAY& operator=(const CDB_TERM_ARRAY&) = delete;
    uint32_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* operator[](size_t i) const { return m_cap <= 1 ? m_u.one : m_u.many[i]; }
    T* at(size_t i) const { return i < m_size ? (*this)[i] : nullptr; }
    void set(size_t i, T* t) {
        if (i >= m_size) resize(i + 1);
        if (m_cap <= 1) m_u.one = t;
        else m_u.many[i] = t;
    }
    void push_back(T* t) { set(m_size, t); }
    void resize(size_t n);
    void erase_at(size_t i);
    void release();
    std::vector<T*> to_vector() const {
        std::vector<T*> v;
        v.reserve(m_size);
        for (uint32_t i = 0; i < m_size; ++i) v.push_back((*this)[i]);
        return v;
    }

private:
    union {
        T* one;
        T** many;
    } m_u;
    uint32_t m_size = 0;
    uint32_t m_cap = 0;
};

// ---------------------------------------------------------------------------
// Terminals
// ---------------------------------------------------------------------------
//
// A terminal is either stored inside its node's block (made with the node:
// the owner is found from the terminal's distance to it) or allocated on
// its own with the owner just before it. A terminal moved to another node
// or detached keeps its address; its owner is then kept in a side table.
// Terminals must be made with new (or by their node): links are handles.

namespace cdb_term_detail {
// Internal bits of a terminal's flag word (never shown by get_flags).
constexpr uint32_t HOME_SHIFT = 16;
constexpr uint32_t HOME_MASK = 0x00FF0000u;       // distance to the home node in 8-byte units; 0 = own block
constexpr uint32_t OWNER_IN_TABLE = 0x40000000u;  // owner differs from the home node / foreign storage
constexpr uint32_t INTERNAL = HOME_MASK | OWNER_IN_TABLE | 0x80000000u;
CDB_SGATE_NODE* owner_from_table(const void* term);
inline CDB_SGATE_NODE* owner(const void* term, uint32_t flags) {
    if (flags & OWNER_IN_TABLE) return owner_from_table(term);
    uint32_t d = (flags & HOME_MASK) >> HOME_SHIFT;
    const char* p = static_cast<const char*>(term);
    if (d) return reinterpret_cast<CDB_SGATE_NODE*>(const_cast<char*>(p - size_t{d} * 8));
    return *reinterpret_cast<CDB_SGATE_NODE* const*>(p - sizeof(void*));
}
struct INLINE_TAG {};
}  // namespace cdb_term_detail

class CDB_SGATE_ITERM {
public:
    CDB_SGATE_ITERM(CDB_SGATE_NODE* owner = nullptr, uint16_t port_type = CDB_ILLEGAL_PORT, uint16_t port_index = 0);
    ~CDB_SGATE_ITERM();
    CDB_SGATE_ITERM(const CDB_SGATE_ITERM&) = delete;
    CDB_SGATE_ITERM& operator=(const CDB_SGATE_ITERM&) = delete;
    static void* operator new(size_t n);
    static void operator delete(void* p, size_t n);

    CDB_SGATE_NODE* get_owner() const { return cdb_term_detail::owner(this, m_flags); }
    void set_owner(CDB_SGATE_NODE* n);
    CDB_SGATE_OTERM* get_source() const { return static_cast<CDB_SGATE_OTERM*>(cdb_pool_pointer(m_source)); }
    CDB_SGATE_NODE* get_source_node() const;
    CDB_SGATE_ITERM* get_next_fanout() const { return static_cast<CDB_SGATE_ITERM*>(cdb_pool_pointer(m_next_fanout)); }

    uint16_t get_port_type() const { return m_port_type; }
    void set_port_type(uint16_t t) { m_port_type = t; }
    uint16_t get_port_index() const { return m_port_index; }
    void set_port_index(uint16_t i) { m_port_index = i; }
    // Port type and index as one text "<type>[<index>]".
    std::string get_term_name() const;
    std::string get_port_symbol() const { return get_term_name(); }

    bool is_inverted() const { return m_flags & CDB_TERM_INVERTED; }
    void invert() { m_flags ^= CDB_TERM_INVERTED; }
    void set_invert() { m_flags |= CDB_TERM_INVERTED; }
    void clear_invert() { m_flags &= ~CDB_TERM_INVERTED; }
    // A term is connected when it has a source or a constant tie.
    bool is_connected() const { return m_source || is_vcc_or_gnd(); }
    bool is_vcc() const { return m_flags & CDB_TERM_VCC; }
    bool is_gnd() const { return m_flags & CDB_TERM_GND; }
    bool is_vcc_or_gnd() const { return m_flags & (CDB_TERM_VCC | CDB_TERM_GND); }
    // Tie to a constant; disconnects any source first.
    void set_vcc();
    void set_gnd();
    void clear_constant() { m_flags &= ~(CDB_TERM_VCC | CDB_TERM_GND); }
    // Flag bits 16-23 and 30-31 are the library's own: get_flags never shows
    // them and set_flags leaves them as they are.
    uint32_t get_flags() const { return m_flags & ~cdb_term_detail::INTERNAL; }
    void set_flags(uint32_t f) { m_flags = (f & ~cdb_term_detail::INTERNAL) | (m_flags & cdb_term_detail::INTERNAL); }

    // Re-sources the term from oterm (null disconnects); inv sets the inversion.
    void change_fanin(CDB_SGATE_OTERM* oterm, int unused = 0, bool inv = false);
    // Removes the term from its source's fanout list; CDB_CONNECT_STATE_CLEAR_CONSTANT
    // also clears its constant tie.
    void disconnect_from_source(int state = CDB_CONNECT_STATE_KEEP_CONSTANT);
    // The parent component's input this boundary term stands for (null when none).
    // (Kept in a side table: few terms are boundary terms.)
    CDB_SGATE_ITERM* get_parent_input() const;
    void set_parent_input(CDB_SGATE_ITERM* t);
    // Disconnects, removes from the owner and deletes the term.
    void delete_me();

private:
    friend class CDB_SGATE_OTERM;
    friend class CDB_SGATE_NODE;
    friend size_t cdb_sgate_netlist_memory(const CDB_SGATE_NETLIST& n);
    CDB_SGATE_ITERM(cdb_term_detail::INLINE_TAG, uint32_t home_units, uint16_t port_type, uint16_t port_index)
        : m_flags(home_units << cdb_term_detail::HOME_SHIFT), m_port_type(port_type), m_port_index(port_index) {}
    uint32_t m_source = 0;       // handle of the source oterm
    uint32_t m_next_fanout = 0;  // handle of the source's next fanout
    uint32_t m_flags = 0;
    uint16_t m_port_type;
    uint16_t m_port_index;
};

class CDB_SGATE_OTERM {
public:
    CDB_SGATE_OTERM(CDB_SGATE_NODE* owner = nullptr, uint16_t port_type = CDB_ILLEGAL_PORT, uint16_t port_index = 0);
    ~CDB_SGATE_OTERM();
    CDB_SGATE_OTERM(const CDB_SGATE_OTERM&) = delete;
    CDB_SGATE_OTERM& operator=(const CDB_SGATE_OTERM&) = delete;
    static void* operator new(size_t n);
    static void operator delete(void* p, size_t n);

    CDB_SGATE_NODE* get_owner() const { return cdb_term_detail::owner(this, m_flags); }
    void set_owner(CDB_SGATE_NODE* n);
    uint16_t get_port_type() const { return m_port_type; }
    void set_port_type(uint16_t t) { m_port_type = t; }
    uint16_t get_port_index() const { return m_port_index; }
    void set_port_index(uint16_t i) { m_port_index = i; }
    std::string get_term_name() const;
    std::string get_port_symbol() const { return get_term_name(); }
    uint16_t get_output_port_enum() const { return m_port_type; }

    // Fanouts in connection order.
    CDB_SGATE_ITERM* get_first_fanout() const { return static_cast<CDB_SGATE_ITERM*>(cdb_pool_pointer(m_first_fanout)); }
    std::vector<CDB_SGATE_ITERM*> fanouts() const;
    size_t get_fanout_count() const;
    bool has_fanout() const { return m_first_fanout != 0; }
    // Connects iterm (moving it from any previous source) at the end of the list.
    void insert_fanout(CDB_SGATE_ITERM* iterm, bool inv = false);
    // Disconnects one fanout; CDB_CONNECT_STATE_CLEAR_CONSTANT also clears the
    // term's constant tie.
    void delete_fanout(CDB_SGATE_ITERM* iterm, int state = CDB_CONNECT_STATE_KEEP_CONSTANT);
    // Moves every fanout of from to this term; inv toggles their inversion.
    void adopt_fanouts(CDB_SGATE_OTERM* from, bool inv = false);
    // Ties every fanout to constant bit (1 = VCC, 0 = GND).
    void set_all_fanouts_constant(int bit);
    // Disconnects every fanout.
    void clear_fanouts();

    HDB_INSTANCE_NAME* get_instance_name() const { return m_iname; }
    void set_instance_name(HDB_INSTANCE_NAME* n) { m_iname = n; }
    uint32_t get_instance_name_id() const;
    void set_instance_name_id(uint32_t id, HDB_NAMESPACE* ns);
    std::string get_string_name() const;
    void set_string_name(const std::string& s);
    std::string get_string_hpath() const;
    bool is_inverted() const { return m_flags & CDB_TERM_INVERTED; }
    // Flag bits 16-23 and 30-31 are the library's own (see CDB_SGATE_ITERM).
    uint32_t get_flags() const { return m_flags & ~cdb_term_detail::INTERNAL; }
    void set_flags(uint32_t f) { m_flags = (f & ~cdb_term_detail::INTERNAL) | (m_flags & cdb_term_detail::INTERNAL); }
    bool test_flags(uint32_t f) const { return (get_flags() & f) != 0; }
    void set_flag_bits(uint32_t f) { m_flags |= f & ~cdb_term_detail::INTERNAL; }
    void clear_flag_bits(uint32_t f) { m_flags &= ~(f & ~cdb_term_detail::INTERNAL); }

private:
    friend class CDB_SGATE_ITERM;
    friend class CDB_SGATE_NODE;
    friend size_t cdb_sgate_netlist_memory(const CDB_SGATE_NETLIST& n);
    CDB_SGATE_OTERM(cdb_term_detail::INLINE_TAG, uint32_t home_units, uint16_t port_type, uint16_t port_index)
        : m_flags(home_units << cdb_term_detail::HOME_SHIFT), m_port_type(port_type), m_port_index(port_index) {}
    void unlink(CDB_SGATE_ITERM* iterm);
    HDB_INSTANCE_NAME* m_iname = nullptr;
    uint32_t m_first_fanout = 0;  // handles
    uint32_t m_last_fanout = 0;
    uint32_t m_flags = 0;
    uint16_t m_port_type;
    uint16_t m_port_index;
};

bool cdb_is_connected(const CDB_SGATE_ITERM* t);
bool cdb_is_parent_connected(const CDB_SGATE_ITERM* t);

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------
//
// A node's block holds the node and, after it, the terminals made while it
// was the newest block of its thread (its constructor's terminals): input
// terminals then output terminals, found by position with no list. Other
// terminals (made later, or moved in) are separate blocks, and the node
// then keeps explicit lists.

// Terminals a new node's constructor will add: the node is then made in a
// block with room for them, so they sit in its block (see CDB_SGATE_NODE).
struct CDB_SGATE_NODE_ROOM {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
};

class CDB_SGATE_NODE {
public:
    static void* operator new(size_t n);
    // new (CDB_SGATE_NODE_ROOM{3, 1}) CDB_SGATE_COMB(...): a node with room for its terminals.
    static void* operator new(size_t n, CDB_SGATE_NODE_ROOM room);
    static void operator delete(void* p, size_t n);
    virtual ~CDB_SGATE_NODE();
    CDB_SGATE_NODE(const CDB_SGATE_NODE&) = delete;
    CDB_SGATE_NODE& operator=(const CDB_SGATE_NODE&) = delete;

    CDB_SGATE_TYPE get_sgate_type() const { return m_type; }
    // Sub-type code of kinds that have one (buffer, comb, I/O, operator...); 0 otherwise.
    virtual int get_sub_type() const { return m_sub; }
    bool is_wysiwyg() const { return cdb_sgate_type_is_device(m_type); }
    bool is_generic() const { return !is_wysiwyg(); }
    virtual bool is_input() const { return false; }
    virtual bool is_output() const { return false; }
    virtual bool is_bidir() const { return false; }

    HDB_INSTANCE_NAME* get_instance_name() const { return m_iname; }
    void set_instance_name(HDB_INSTANCE_NAME* n) { m_iname = n; }
    uint32_t get_instance_name_id() const;
    // Resolves id in the namespace of the node's hierarchy (or ns when given).
    void set_instance_name_id(uint32_t id, HDB_NAMESPACE* ns = nullptr);
    std::string get_string_name() const;
    // The text name without a copy (empty when the node has none); valid
    // until the name is set again or the node is deleted.
    std::string_view get_string_name_view() const;
    void set_string_name(std::string_view s);
    bool has_string_name() const { return m_misc & MISC_STRING_NAME; }
    // '|'-path of the instance name (format 0); the string name when there is none.
    std::string get_string_hpath() const;
    std::string get_string_type_name() const { return cdb_sgate_type_label(m_type, get_sub_type()); }
    // "<type label> <path>#<debug number>".
    std::string get_debug_name() const;
    bool has_temporary_name() const;
    static void reset_debug_counter();
    // The next new node gets number next (a loaded design's numbering goes on).
    static void reset_debug_counter(uint32_t next);
    void update_debug_number();
    uint32_t get_debug_number() const { return m_debug_number; }

    // Terminals.
    uint32_t num_iterms() const { return m_lists ? m_lists->in.size() : m_nin; }
    uint32_t num_oterms() const { return m_lists ? m_lists->out.size() : m_nout; }
    CDB_SGATE_ITERM* get_iterm(size_t i) const {
        return m_lists ? m_lists->in.at(i) : i < m_nin ? inline_iterm(i) : nullptr;
    }
    CDB_SGATE_OTERM* get_oterm(size_t i) const {
        return m_lists ? m_lists->out.at(i) : i < m_nout ? inline_oterm(i) : nullptr;
    }
    std::vector<CDB_SGATE_ITERM*> iterms() const;
    std::vector<CDB_SGATE_OTERM*> oterms() const;
    CDB_SGATE_ITERM* get_single_iterm() const { return num_iterms() == 1 ? get_iterm(0) : nullptr; }
    CDB_SGATE_OTERM* get_single_oterm() const { return num_oterms() == 1 ? get_oterm(0) : nullptr; }
    // Main output (the first output term), null when the node has none.
    virtual CDB_SGATE_OTERM* get_preferred_oterm() const { return get_oterm(0); }
    // A new input term owned by owner (not yet placed).
    static CDB_SGATE_ITERM* create_input_term(MEM_SEGMENT* seg, CDB_SGATE_NODE* owner, uint16_t port_type);
    // Places term at ordered position pos (the old term there is deleted).
    void set_input_term(size_t pos, CDB_SGATE_ITERM* term);
    void set_ordered_input_term(size_t pos, CDB_SGATE_ITERM* term) { set_input_term(pos, term); }
    CDB_SGATE_ITERM* add_input_term(uint16_t port_type = CDB_ILLEGAL_PORT, uint16_t port_index = 0);
    CDB_SGATE_OTERM* add_output_term(uint16_t port_type = CDB_ILLEGAL_PORT, uint16_t port_index = 0);
    // A run of terminals added at once: terminal k has port type
    // type + k * type_step and port index k * index_step.
    struct TERM_RUN {
        uint32_t count = 0;
        uint16_t type = CDB_ILLEGAL_PORT;
        uint16_t type_step = 0;
        uint16_t index_step = 0;
    };
    // The inputs of in, then the outputs of out, as add_input_term and
    // add_output_term would add them one by one; the block grows once.
    void add_terms(TERM_RUN in, TERM_RUN out);
    void insert_unordered_fanin_term(CDB_SGATE_ITERM* term);
    bool remove_unordered_fanin_term(CDB_SGATE_ITERM* term);
    void insert_unordered_fanout_term(CDB_SGATE_OTERM* term);
    // Deletes the input terms from position n on.
    void trim_iterms(size_t n);
    // Removes the input term (disconnected) without deleting it.
    bool detach_iterm(CDB_SGATE_ITERM* term);
    // Position of a term in this node's lists; 0xFFFF when not there.
    uint16_t get_input_port_number(const CDB_SGATE_ITERM* t) const;
    uint16_t get_output_port_number(const CDB_SGATE_OTERM* t) const;
    CDB_SGATE_ITERM* get_iterm_by_type(uint16_t port_type, uint16_t index = 0) const;
    CDB_SGATE_OTERM* get_oterm_by_type(uint16_t port_type, uint16_t index = 0) const;
    size_t get_number_of_fanin() const;
    bool has_fanout() const;
    // Disconnects every input and every fanout of the outputs.
    void disconnect_all();

    uint32_t get_flags() const { return m_flags; }
    bool test_flags(uint32_t f) const { return (m_flags & f) != 0; }
    void set_flags(uint32_t f) { m_flags |= f; }
    void clear_flags(uint32_t f) { m_flags &= ~f; }
    void assign_flags(uint32_t f) { m_flags = f; }
    uint8_t get_flag_byte() const { return m_flag_byte; }
    void set_flag_byte(uint8_t b) { m_flag_byte = b; }
    bool is_hier_flattened() const { return m_misc & MISC_HIER_FLATTENED; }
    void set_hier_flattened(bool on = true) { m_misc = on ? (m_misc | MISC_HIER_FLATTENED) : (m_misc & ~MISC_HIER_FLATTENED); }
    bool is_tappable() const { return !(m_misc & MISC_NOT_TAPPABLE); }
    void set_tappable(bool on) { m_misc = on ? (m_misc & ~MISC_NOT_TAPPABLE) : (m_misc | MISC_NOT_TAPPABLE); }

    CDB_SGATE_HIERARCHY* get_hierarchy() const { return m_hierarchy; }
    void set_hierarchy(CDB_SGATE_HIERARCHY* h) { m_hierarchy = h; }
    CDB_SGATE_NETLIST* get_netlist() const;
    // Position in the netlist's node list; 0xFFFFFFFF when not in a netlist.
    uint32_t get_position() const { return m_position; }

    // Kind-specific payload for storage and comparison: a flat list of numbers
    // and texts the model writer stores and the reader hands back.
    struct PAYLOAD {
        std::vector<int64_t> ints;
        std::vector<std::string> texts;
        bool operator==(const PAYLOAD&) const = default;
    };
    virtual void save_payload(PAYLOAD& p) const;
    virtual void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti);

protected:
    CDB_SGATE_NODE(CDB_SGATE_TYPE type, HDB_INSTANCE_NAME* iname, int sub = 0);
    enum : uint8_t { MISC_HIER_FLATTENED = 1, MISC_NOT_TAPPABLE = 2, MISC_STRING_NAME = 4, MISC_NAME_IN_TABLE = 8 };

private:
    friend class CDB_SGATE_NETLIST;
    friend class CDB_SGATE_ITERM;
    friend class CDB_SGATE_OTERM;
    friend size_t cdb_sgate_netlist_memory(const CDB_SGATE_NETLIST& n);
    struct TERM_LISTS {
        CDB_TERM_ARRAY<CDB_SGATE_ITERM> in;
        CDB_TERM_ARRAY<CDB_SGATE_OTERM> out;
    };
    // Terminals in the node's block: inputs then outputs at its end.
    char* inline_base() const {
        return const_cast<char*>(reinterpret_cast<const char*>(this)) + m_block_size - m_nin * sizeof(CDB_SGATE_ITERM) -
               m_nout * sizeof(CDB_SGATE_OTERM);
    }
    CDB_SGATE_ITERM* inline_iterm(size_t i) const {
        return reinterpret_cast<CDB_SGATE_ITERM*>(inline_base() + i * sizeof(CDB_SGATE_ITERM));
    }
    CDB_SGATE_OTERM* inline_oterm(size_t i) const {
        return reinterpret_cast<CDB_SGATE_OTERM*>(inline_base() + m_nin * sizeof(CDB_SGATE_ITERM) +
                                                  i * sizeof(CDB_SGATE_OTERM));
    }
    // Room for one more terminal at the end of the block (null when the
    // block is no longer the newest of this thread).
    void* extend_block(size_t bytes);
    // Switches to explicit terminal lists.
    TERM_LISTS* lists();

    HDB_INSTANCE_NAME* m_iname = nullptr;
    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    TERM_LISTS* m_lists = nullptr;  // null: the terminals are the ones in the block
    uint32_t m_flags = 0;
    uint32_t m_position = 0xFFFFFFFFu;
    uint32_t m_debug_number = 0;
    uint8_t m_type;
    uint8_t m_sub;
    uint8_t m_flag_byte = 0;
    uint8_t m_misc = 0;
    uint16_t m_block_size = 0;  // pool block bytes (node and its terminals); 0 = not a pool block
    uint8_t m_nin = 0;          // terminals in the block (without lists)
    uint8_t m_nout = 0;
    uint32_t m_name = 0;  // pool handle of the text name's block; 0 = none (or in the side table)
};

// Generic node kinds -------------------------------------------------------

class CDB_SGATE_BUFFER : public CDB_SGATE_NODE {
public:
    static void* operator new(size_t n) { return CDB_SGATE_NODE::operator new(n, CDB_SGATE_NODE_ROOM{1, 1}); }
    explicit CDB_SGATE_BUFFER(HDB_INSTANCE_NAME* n = nullptr, CDB_BUFFER_TYPE t = CDB_BUFFER_SOFT);
    CDB_BUFFER_TYPE get_buffer_type() const { return m_buffer_type; }
    void set_buffer_type(CDB_BUFFER_TYPE t) { m_buffer_type = t; }
    int get_sub_type() const override { return static_cast<int>(m_buffer_type); }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    CDB_BUFFER_TYPE m_buffer_type;
};

class CDB_SGATE_COMB : public CDB_SGATE_NODE {
public:
    CDB_SGATE_COMB(HDB_INSTANCE_NAME* n = nullptr, CDB_COMB_TYPE t = CDB_COMB_AND, int num_inputs = 2);
    CDB_COMB_TYPE get_comb_type() const { return static_cast<CDB_COMB_TYPE>(get_sub_type()); }
};

class CDB_SGATE_LUT : public CDB_SGATE_NODE {
public:
    CDB_SGATE_LUT(HDB_INSTANCE_NAME* n = nullptr, int num_inputs = 4, CDB_LUTMASK mask = {});
    const CDB_LUTMASK& get_lutmask() const { return m_mask; }
    void set_lutmask(const CDB_LUTMASK& m) { m_mask = m; }
    // LUT flag bits (bit 2: the LUT came from a checked user netlist); not stored.
    uint8_t get_lut_flags() const { return m_lut_flags; }
    void set_lut_flags(uint8_t f) { m_lut_flags = f; }
    int m_num_inputs;
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    CDB_LUTMASK m_mask;
    uint8_t m_lut_flags = 0;
};

// Input positions of a flip-flop (CLRN and PRN are active low) and a latch.
enum CDB_DFF_INPUT : uint8_t { CDB_DFF_D = 0, CDB_DFF_CLK = 1, CDB_DFF_ENA = 2, CDB_DFF_CLRN = 3, CDB_DFF_PRN = 4 };
enum CDB_LATCH_INPUT : uint8_t { CDB_LATCH_D = 0, CDB_LATCH_ENA = 1 };

class CDB_SGATE_DFF : public CDB_SGATE_NODE {
public:
    static void* operator new(size_t n) { return CDB_SGATE_NODE::operator new(n, CDB_SGATE_NODE_ROOM{5, 1}); }
    // Input order: D, CLK, ENA, CLRN, PRN; output Q.
    explicit CDB_SGATE_DFF(HDB_INSTANCE_NAME* n = nullptr, bool create_terms = true);
    enum : uint8_t { POWER_UP_HIGH = 0x01, POWER_UP_DC = 0x04 };
    void set_power_up_high(bool on = true) { set_pu(POWER_UP_HIGH, on); }
    bool is_power_up_high() const { return m_power_up & POWER_UP_HIGH; }
    void set_power_up_dc(bool on = true) { set_pu(POWER_UP_DC, on); }
    bool is_power_up_dc() const { return m_power_up & POWER_UP_DC; }
    void set_preserve(bool on = true) { m_preserve = on; }
    bool is_preserved() const { return m_preserve; }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;
    // Whether the design gave the power-up value (an initial value).
    enum : uint8_t { POWER_UP_GIVEN = 0x08 };
    void set_power_up_given(bool on = true) { set_pu(POWER_UP_GIVEN, on); }
    bool is_power_up_given() const { return m_power_up & POWER_UP_GIVEN; }

protected:
    CDB_SGATE_DFF(CDB_SGATE_TYPE type, HDB_INSTANCE_NAME* n, bool create_terms);

private:
    void set_pu(uint8_t b, bool on) { m_power_up = on ? (m_power_up | b) : (m_power_up & ~b); }
    uint8_t m_power_up = 0;
    bool m_preserve = false;
};

class CDB_SGATE_STATE : public CDB_SGATE_DFF {
public:
    explicit CDB_SGATE_STATE(HDB_INSTANCE_NAME* n = nullptr);
    void set_machine_name(const std::string& s) { m_machine_name = s; }
    const std::string& get_machine_name() const { return m_machine_name; }
    CDB_STATE_MACHINE* get_machine() const { return m_machine; }
    void set_machine(CDB_STATE_MACHINE* m) { m_machine = m; }
    bool is_reset_state() const;
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;
    // The state's code in the machine's encoded registers, one entry per
    // register (0, 1, or another value for don't care).
    const std::vector<int>& get_user_code() const { return m_user_code; }
    void set_user_code(std::vector<int> code) { m_user_code = std::move(code); }

private:
    std::string m_machine_name;
    CDB_STATE_MACHINE* m_machine = nullptr;
    std::vector<int> m_user_code;
};

class CDB_SGATE_LATCH : public CDB_SGATE_NODE {
public:
    static void* operator new(size_t n) { return CDB_SGATE_NODE::operator new(n, CDB_SGATE_NODE_ROOM{2, 1}); }
    explicit CDB_SGATE_LATCH(HDB_INSTANCE_NAME* n = nullptr);
    // Emulation bits: 1 or 3.
    uint8_t get_emulation() const { return m_emulation; }
    void set_emulation(uint8_t v) { m_emulation = v & 3; }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    uint8_t m_emulation = 0;
};

class CDB_SGATE_IO : public CDB_SGATE_NODE {
public:
    // I/O flag bits: bit 0 marks a device pin; bit 1 a boundary pin that a
    // cross-module reference made.
    enum : uint8_t { IO_FLAG_PIN = 0x1, IO_FLAG_CROSS_MODULE_REFERENCE = 0x2 };
    CDB_SGATE_IO(HDB_INSTANCE_NAME* n, CDB_IO_TYPE t);
    CDB_SGATE_IO(uint32_t number, CDB_IO_TYPE t);
    CDB_IO_TYPE get_io_type() const { return static_cast<CDB_IO_TYPE>(get_sub_type()); }
    bool is_input() const override { return get_io_type() == CDB_IO_INPUT; }
    bool is_output() const override { return get_io_type() == CDB_IO_OUTPUT; }
    bool is_bidir() const override { return get_io_type() == CDB_IO_BIDIR; }
    uint32_t get_number() const { return m_number; }
    uint8_t get_io_flags() const { return m_io_flags; }
    void set_io_flags(uint8_t f) { m_io_flags = f; }
    // Default value of an unconnected pin: 2 = VCC.
    uint8_t get_default_value() const { return m_default; }
    void set_default_value(uint8_t v) { m_default = v; }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;
    // Power-up value of an input pin (the port's initial value).
    enum PIN_POWER_UP : uint8_t { PIN_POWER_UP_NONE = 0, PIN_POWER_UP_LOW = 1, PIN_POWER_UP_HIGH = 2 };
    PIN_POWER_UP get_power_up() const { return static_cast<PIN_POWER_UP>(m_power_up); }
    void set_power_up(PIN_POWER_UP v) { m_power_up = v; }

private:
    void make_terms();
    uint32_t m_number = 0;
    uint8_t m_io_flags = 0;
    uint8_t m_default = 0;
    uint8_t m_power_up = PIN_POWER_UP_NONE;
};

class CDB_SGATE_IO_BUF : public CDB_SGATE_NODE {
public:
    // Inputs: data, output enable; output: pad side.
    CDB_SGATE_IO_BUF(HDB_INSTANCE_NAME* n = nullptr, CDB_IO_BUF_TYPE t = CDB_IO_BUF_TRI);
    CDB_IO_BUF_TYPE get_io_buf_type() const { return static_cast<CDB_IO_BUF_TYPE>(get_sub_type()); }
};

class CDB_SGATE_MUX : public CDB_SGATE_NODE {
public:
    // Inputs: A, B, S; output.
    explicit CDB_SGATE_MUX(HDB_INSTANCE_NAME* n = nullptr);
};

class CDB_SGATE_CARRY_SUM : public CDB_SGATE_NODE {
public:
    // Inputs: sum in, carry in; outputs: sum out, carry out.
    explicit CDB_SGATE_CARRY_SUM(HDB_INSTANCE_NAME* n = nullptr);
};

class CDB_SGATE_TRI_BUS : public CDB_SGATE_NODE {
public:
    // Unordered inputs (one per driver); one output.
    explicit CDB_SGATE_TRI_BUS(HDB_INSTANCE_NAME* n = nullptr);
};

// Operator port table entry: a run of terms of one port kind.
struct CDB_SGATE_OPER_PORT_ENTRY {
    CDB_OPER_PORT_TYPE type;
    bool is_output;
    uint32_t first;   // index into the node's iterms or oterms
    uint32_t width;
    const CDB_SGATE_NODE* node;
    uint32_t get_width() const { return width; }
    CDB_SGATE_ITERM* get_iterm(uint32_t offset) const { return is_output ? nullptr : node->get_iterm(first + offset); }
    CDB_SGATE_OTERM* get_oterm(uint32_t offset) const { return is_output ? node->get_oterm(first + offset) : nullptr; }
    bool operator==(const CDB_SGATE_OPER_PORT_ENTRY& o) const {
        return type == o.type && is_output == o.is_output && first == o.first && width == o.width;
    }
};

class CDB_SGATE_OPERATOR : public CDB_SGATE_NODE {
public:
    CDB_SGATE_OPERATOR(HDB_INSTANCE_NAME* n = nullptr, CDB_OPER_TYPE t = CDB_OPER_ADDITION);
    CDB_OPER_TYPE get_oper_type() const { return static_cast<CDB_OPER_TYPE>(get_sub_type()); }
    // Adds a port of width terms of the kind.
    void add_port(CDB_OPER_PORT_TYPE type, bool is_output, uint32_t width);
    CDB_SGATE_ITERM* get_iterm(CDB_OPER_PORT_TYPE type, uint32_t offset) const;
    CDB_SGATE_OTERM* get_oterm(CDB_OPER_PORT_TYPE type, uint32_t offset) const;
    using CDB_SGATE_NODE::get_iterm;
    using CDB_SGATE_NODE::get_oterm;
    const std::vector<CDB_SGATE_OPER_PORT_ENTRY>& port_entries() const { return m_ports; }
    auto begin_const_port_entry_table() const { return m_ports.begin(); }
    auto end_const_port_entry_table() const { return m_ports.end(); }
    bool is_signed() const { return m_signed; }
    void set_signed(bool s) { m_signed = s; }
    CDB_USE_DEDICATED_HARDWARE_TYPE get_dedicated_hardware() const { return m_dedicated; }
    void set_dedicated_hardware(CDB_USE_DEDICATED_HARDWARE_TYPE d) { m_dedicated = d; }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    std::vector<CDB_SGATE_OPER_PORT_ENTRY> m_ports;
    bool m_signed = false;
    CDB_USE_DEDICATED_HARDWARE_TYPE m_dedicated = CDB_DEDICATED_AUTO;
};

// RAM nodes: ports by kind (CDB_RAM_PORT_ENUM A/B) and role. Port A writes
// at its clock (WE and the per-bit BYTE_ENA both 1); port B reads: at its
// clock while RE is 1 when the clock is connected, at once otherwise. In a
// bidirectional dual-port RAM port B writes too (its WE not tied to 0), at
// its own clock, and winning over port A on one word; then each port reads
// the word at its own address at once. A ROM is a RAM that no port writes
// (port A's WE tied to 0): its words are the initial contents.
class CDB_SGATE_RAM_BASE : public CDB_SGATE_NODE {
public:
    enum WIDTH : int {
        DATA_WIDTH_A, ADDR_WIDTH_A, DATA_WIDTH_B, ADDR_WIDTH_B, DEPTH, BYTE_ENA_WIDTH_A, BYTE_ENA_WIDTH_B,
        FIRST_ADDRESS, LAST_ADDRESS, BYTE_SIZE, NUM_WIDTHS
    };
    // Port roles; the term port type is role + 16 * port (A = 0, B = 1).
    enum ROLE : uint16_t { ROLE_DATA_IN = 0, ROLE_ADDR = 1, ROLE_WE = 2, ROLE_RE = 3, ROLE_CLK = 4, ROLE_CLR = 5, ROLE_BYTE_ENA = 6, ROLE_DATA_OUT = 8 };
    int get_width(WIDTH w) const { return m_widths[w]; }
    void set_width(WIDTH w, int v) { m_widths[w] = v; }
    const std::string& get_mif_file() const { return m_mif; }
    void set_mif_file(const std::string& f) { m_mif = f; }
    // Initial contents: one character '0', '1' or 'x' per bit, the highest
    // first; bit b of the word at FIRST_ADDRESS + w is the character
    // w * DATA_WIDTH_A + b counted from the right. Empty: all unknown.
    const std::string& get_init() const { return m_init; }
    void set_init(const std::string& bits) { m_init = bits; }
    // A port writes when it has a write enable not tied to 0.
    bool port_writes(CDB_RAM_PORT_ENUM port) const;
    bool is_rom() const { return !port_writes(CDB_RAM_PORT_A) && !port_writes(CDB_RAM_PORT_B); }
    bool is_bidir_dual_port() const { return port_writes(CDB_RAM_PORT_A) && port_writes(CDB_RAM_PORT_B); }
    // A port that does not write reads at its clock when the clock is connected.
    bool read_is_clocked(CDB_RAM_PORT_ENUM port) const;
    CDB_SGATE_ITERM* get_iterm_by_type(CDB_RAM_PORT_ENUM port, ROLE role, uint16_t index) const {
        return CDB_SGATE_NODE::get_iterm_by_type(static_cast<uint16_t>(role + 16 * port), index);
    }
    CDB_SGATE_OTERM* get_oterm_by_type(CDB_RAM_PORT_ENUM port, uint16_t index) const {
        return CDB_SGATE_NODE::get_oterm_by_type(static_cast<uint16_t>(ROLE_DATA_OUT + 16 * port), index);
    }
    using CDB_SGATE_NODE::get_iterm_by_type;
    using CDB_SGATE_NODE::get_oterm_by_type;
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

protected:
    CDB_SGATE_RAM_BASE(CDB_SGATE_TYPE t, HDB_INSTANCE_NAME* n, const int widths[NUM_WIDTHS], bool make_terms);
    void make_port_terms();

private:
    int m_widths[NUM_WIDTHS] = {};
    std::string m_mif;
    std::string m_init;
};

// Settings of a synchronous RAM that the design model describes: the read
// and write widths of both ports and how the block behaves.
struct CDB_SGATE_RAM_SETTINGS {
    int rd_addr_a = 0, wr_addr_a = 0, rd_data_a = 0, wr_data_a = 0;
    int rd_addr_b = 0, wr_addr_b = 0, rd_data_b = 0, wr_data_b = 0;
    int byte_ena_a = 0, byte_ena_b = 0;
    bool true_dual_port = false;
    int8_t block_type = 0;
    int max_depth = 0;
    bool no_rw_check = false;
    bool force_to_zero = false;
    int depth_read_a = 0, depth_read_b = 0, depth_write_a = 0, depth_write_b = 0;
    int8_t rd_a_during_wr_a = 0, rd_b_during_wr_b = 0, rd_a_during_wr_b = 0, rd_b_during_wr_a = 0;
    bool operator==(const CDB_SGATE_RAM_SETTINGS&) const = default;
};

class CDB_SGATE_SYNCHRONOUS_RAM : public CDB_SGATE_RAM_BASE {
public:
    CDB_SGATE_SYNCHRONOUS_RAM(HDB_INSTANCE_NAME* n, const int widths[NUM_WIDTHS], bool make_terms = true)
        : CDB_SGATE_RAM_BASE(CDB_SGATE_SYNCHRONOUS_RAM_ENUM, n, widths, make_terms) {}
    // A RAM made from its settings: its widths and terms follow them (each
    // port's data and address widths are the wider of read and write).
    CDB_SGATE_SYNCHRONOUS_RAM(HDB_INSTANCE_NAME* n, const CDB_SGATE_RAM_SETTINGS& settings);
    // Null when the RAM was made from widths only.
    const CDB_SGATE_RAM_SETTINGS* get_settings() const { return m_settings.get(); }
    void set_settings(const CDB_SGATE_RAM_SETTINGS& s) { m_settings = std::make_unique<CDB_SGATE_RAM_SETTINGS>(s); }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    std::unique_ptr<CDB_SGATE_RAM_SETTINGS> m_settings;
};

class CDB_SGATE_ASYNCHRONOUS_RAM : public CDB_SGATE_RAM_BASE {
public:
    CDB_SGATE_ASYNCHRONOUS_RAM(HDB_INSTANCE_NAME* n, const int widths[NUM_WIDTHS], bool make_terms = true)
        : CDB_SGATE_RAM_BASE(CDB_SGATE_ASYNCHRONOUS_RAM_ENUM, n, widths, make_terms) {}
};

// Components ----------------------------------------------------------------

struct CDB_SGATE_COMP_PORT_ENTRY {
    std::string name;
    uint32_t position = 0;
    CDB_SGATE_ITERM* input_port = nullptr;
    CDB_SGATE_OTERM* output_port = nullptr;
    const std::string& get_name() const { return name; }
    void set_name(const std::string& s) { name = s; }
    CDB_SGATE_ITERM* get_iterm() const { return input_port; }
    CDB_SGATE_OTERM* get_oterm() const { return output_port; }
    // The port's direction as its terms give it (an entry with neither term
    // reads as an input).
    CDB_IO_TYPE get_io_type() const {
        return output_port == nullptr ? CDB_IO_INPUT : input_port == nullptr ? CDB_IO_OUTPUT : CDB_IO_BIDIR;
    }
};

struct CDB_SGATE_COMP_PARAM_ENTRY {
    std::string name;
    std::string value;
    int kind = 0;  // 523 parameter type, 531 instantiation parameter, ...
    const std::string& get_name() const { return name; }
    const std::string& get_value() const { return value; }
    bool operator==(const CDB_SGATE_COMP_PARAM_ENTRY&) const = default;
};

class CDB_SGATE_COMPONENT : public CDB_SGATE_NODE {
public:
    enum PORT_DIR : uint8_t { PORT_INPUT = 0, PORT_OUTPUT = 1, PORT_BIDIR = 2 };
    enum : uint8_t { FLAG_2 = 2, FLAG_ORDERED_PORTS = 4, FLAG_8 = 8, FLAG_PRIMITIVE = 16 };
    // The component instantiates a declared black box (a primitive or a
    // device cell by name): the primitive and WYSIWYG mappers look at it.
    enum : uint8_t { FLAG_CELL_CANDIDATE = 32 };
    // The component stands for a partition whose module the sources declare
    // (the current RTL or a stub file): its ports are known; its kind is then 1.
    enum : uint8_t { FLAG_DECLARED = 1 };
    bool is_cell_candidate() const { return m_comp_flags & FLAG_CELL_CANDIDATE; }

    explicit CDB_SGATE_COMPONENT(HDB_INSTANCE_NAME* n = nullptr, bool unused = true);
    ~CDB_SGATE_COMPONENT() override;

    // Finds the port's terms; with create, makes what is missing for the
    // direction (input: iterm; output: oterm; bidir: both). False when the
    // port is unknown and create is off.
    bool retrieve_known_port(const std::string& name, PORT_DIR dir, CDB_SGATE_ITERM** iterm,
                             CDB_SGATE_OTERM** oterm, bool create = false);
    bool retrieve_known_port_with_unknown_direction(const std::string& name, CDB_SGATE_ITERM** iterm,
                                                    CDB_SGATE_OTERM** oterm);
    // Positional port (unnamed); created when create is set.
    bool retrieve_unknown_port(uint32_t position, CDB_SGATE_ITERM** iterm, CDB_SGATE_OTERM** oterm, bool create = false);
    // Adds a port that must not exist yet; false when it does.
    bool add_unique_known_port(const std::string& name, PORT_DIR dir, CDB_SGATE_ITERM** iterm, CDB_SGATE_OTERM** oterm);
    bool is_port_prototype_known() const { return m_prototype_known; }
    void set_port_prototype_known(bool on) { m_prototype_known = on; }
    bool update_port_name(const std::string& old_name, const std::string& new_name);
    bool has_ordered_port_connections() const { return m_comp_flags & FLAG_ORDERED_PORTS; }
    const std::vector<CDB_SGATE_COMP_PORT_ENTRY>& port_entries() const { return m_ports; }
    auto begin_const_port_entry_table() const { return m_ports.begin(); }
    auto end_const_port_entry_table() const { return m_ports.end(); }

    const std::vector<CDB_SGATE_COMP_PARAM_ENTRY>& parameters() const { return m_params; }
    auto begin_const_parameter_table() const { return m_params.begin(); }
    auto end_const_parameter_table() const { return m_params.end(); }
    size_t get_number_of_parameter() const { return m_params.size(); }
    const CDB_SGATE_COMP_PARAM_ENTRY* get_parameter_at_pos(size_t i) const { return i < m_params.size() ? &m_params[i] : nullptr; }
    bool has_unnamed_parameter() const;
    // Sets (or replaces) a parameter.
    void set_parameter(const std::string& name, const std::string& value, int kind = 0);

    // Child netlist of a partition component (owned by the component when given with own).
    CDB_SGATE_HIERARCHY* get_child_netlist() const { return m_child; }
    // False when the child netlist is bound from another model (a child partition's).
    bool owns_child_netlist() const { return m_owns_child; }
    void set_child_netlist(CDB_SGATE_HIERARCHY* h, bool own = false);
    CDB_SGATE_HIERARCHY* orphan_child_netlist();

    bool is_yova_periphery_blackbox() const { return m_periphery_bb; }
    void set_is_yova_periphery_blackbox(bool on) { m_periphery_bb = on; }
    const std::string& get_library_name() const { return m_library; }
    void set_library_name(const std::string& s) { m_library = s; }
    uint8_t get_component_flags() const { return m_comp_flags; }
    void set_component_flags(uint8_t f) { m_comp_flags = f; }
    uint8_t get_component_kind() const { return m_kind; }
    void set_component_kind(uint8_t k) { m_kind = k & 3; }
    CDB_SGATE_COMPONENT_TYPE get_component_type() const { return m_comp_type; }
    void set_component_type(CDB_SGATE_COMPONENT_TYPE t) { m_comp_type = t; }
    CDB_SGATE_COMPONENT_INTERFACE_TYPE get_interface_type() const { return m_interface; }
    void set_interface_type(CDB_SGATE_COMPONENT_INTERFACE_TYPE t) { m_interface = t; }

    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;
    // Port entries refer to terms by index; the loader rebuilds them with this.
    void add_port_entry_by_index(const std::string& name, uint32_t position, int iterm_index, int oterm_index);

private:
    CDB_SGATE_COMP_PORT_ENTRY* find_port(const std::string& name);
    std::vector<CDB_SGATE_COMP_PORT_ENTRY> m_ports;
    std::vector<CDB_SGATE_COMP_PARAM_ENTRY> m_params;
    CDB_SGATE_HIERARCHY* m_child = nullptr;
    bool m_owns_child = false;
    bool m_prototype_known = true;
    bool m_periphery_bb = false;
    uint8_t m_comp_flags = 0;
    uint8_t m_kind = 0;
    CDB_SGATE_COMPONENT_TYPE m_comp_type = 0;
    CDB_SGATE_COMPONENT_INTERFACE_TYPE m_interface = CDB_COMPONENT_INTERFACE_NONE;
    std::string m_library;
};

class CDB_SGATE_BOUNDARY : public CDB_SGATE_NODE {
public:
    CDB_SGATE_BOUNDARY(HDB_INSTANCE_NAME* n = nullptr, CDB_BOUNDARY_TYPE t = CDB_BOUNDARY_DEFAULT, bool unused = true);
    CDB_BOUNDARY_TYPE get_boundary_type() const { return static_cast<CDB_BOUNDARY_TYPE>(get_sub_type()); }
    bool is_output_boundary() const { return m_output; }
    void set_output_boundary(bool on) { m_output = on; }
    bool is_unnamed() const { return m_unnamed; }
    void set_unnamed(bool on) { m_unnamed = on; }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    bool m_output = false;
    bool m_unnamed = false;
};

// WYSIWYG (device) cells -----------------------------------------------------

class CDB_SGATE_WYSIWYG : public CDB_SGATE_NODE {
public:
    CDB_SGATE_WYSIWYG(HDB_INSTANCE_NAME* n, CDB_WYSIWYG_TYPE wtype, CDB_SGATE_TYPE gate_type = CDB_SGATE_WYSIWYG_ENUM);
    CDB_WYSIWYG_TYPE get_wysiwyg_type() const { return m_wtype; }
    int get_sub_type() const override { return m_wtype; }
    void set_mode(int bit) { if (bit >= 0 && bit < CDB_WYSIWYG_MODE_COUNT) m_mode[bit / 64] |= uint64_t{1} << (bit % 64); }
    void clear_mode(int bit) { if (bit >= 0 && bit < CDB_WYSIWYG_MODE_COUNT) m_mode[bit / 64] &= ~(uint64_t{1} << (bit % 64)); }
    bool mode_is_set(int bit) const { return bit >= 0 && bit < CDB_WYSIWYG_MODE_COUNT && ((m_mode[bit / 64] >> (bit % 64)) & 1); }

    bool is_ff() const;
    bool is_ram() const;
    bool is_lutram() const;
    bool is_lgcell_comb() const;
    bool is_pll() const { return m_wtype == CDB_WYSIWYG_PLL; }
    bool is_iopll() const { return false; }
    bool is_clkbuf() const { return false; }
    bool is_clkselect() const { return false; }
    bool is_clk_gate() const { return false; }
    bool is_io_ibuf() const;
    bool is_io_obuf() const;
    bool is_io_pad() const { return is_io_ibuf() || is_io_obuf(); }
    bool is_serial_lane() const { return m_wtype == CDB_WYSIWYG_SERIAL_LANE; }
    bool is_peripheral() const { return is_io_pad() || is_pll() || is_serial_lane(); }
    bool is_bidir() const override { return false; }

    void set_power_up_high(bool on = true) { m_power_up = on ? (m_power_up | 1) : (m_power_up & ~1); m_power_up |= 4; }
    void set_power_up_dc(bool on = true) { m_power_up = on ? (m_power_up | 2) : (m_power_up & ~2); m_power_up |= 4; }
    bool is_power_up_high() const { return m_power_up & 1; }
    bool is_power_up_dc() const { return m_power_up & 2; }
    bool is_power_up_given() const { return m_power_up & 4; }
    // Whether the design gave the power-up value (the setters above mark it given).
    void set_power_up_given(bool on) { m_power_up = on ? (m_power_up | 4) : (m_power_up & ~4); }
    void set_lutmask(const CDB_LUTMASK& m) { m_lutmask = m; }
    const CDB_LUTMASK& get_lutmask() const { return m_lutmask; }

    // Integer and text parameters by parameter number (WYS_PARAM_TYPE).
    void set_param_int(int param, long long value) { m_int_params[param] = value; }
    std::optional<long long> get_param_int(int param) const;
    void set_param_str(int param, const std::string& value) { m_str_params[param] = value; }
    std::optional<std::string> get_param_str(int param) const;
    const std::map<int, long long>& int_params() const { return m_int_params; }
    const std::map<int, std::string>& str_params() const { return m_str_params; }

    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    CDB_WYSIWYG_TYPE m_wtype;
    uint8_t m_power_up = 0;
    uint64_t m_mode[CDB_WYSIWYG_MODE_COUNT / 64] = {};
    CDB_LUTMASK m_lutmask;
    std::map<int, long long> m_int_params;
    std::map<int, std::string> m_str_params;
};

// Generic view of a device cell through its parameter holder.
class CDB_SGATE_WYSIWYG_GENERIC : public CDB_SGATE_WYSIWYG {
public:
    CDB_SGATE_WYSIWYG_GENERIC(HDB_INSTANCE_NAME* n, CDB_WYSIWYG_TYPE wtype)
        : CDB_SGATE_WYSIWYG(n, wtype, CDB_SGATE_WYSIWYG_GENERIC_ENUM) {}
};

class CDB_SGATE_WYSIWYG_RAM_BLOCK : public CDB_SGATE_WYSIWYG {
public:
    CDB_SGATE_WYSIWYG_RAM_BLOCK(HDB_INSTANCE_NAME* n, CDB_WYSIWYG_TYPE wtype)
        : CDB_SGATE_WYSIWYG(n, wtype, CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM) {}
    // Named settings kept as parameters of fixed numbers of this stand-in.
    enum : int {
        P_RAM_MODE = 100000, P_LOGICAL_NAME_ID, P_FIRST_ADDRESS, P_LAST_ADDRESS, P_LOGICAL_DEPTH, P_LOGICAL_WIDTH,
        P_FIRST_BIT, P_DATA_WIDTH, P_ADDR_WIDTH, P_ADDR2_WIDTH, P_BYTE_ENA_WIDTH, P_INTERLEAVE_WIDTH,
        P_INTERLEAVE_OFFSET, P_ECC_PIPELINE, P_ECC_BYPASS, P_COHERENT_READ, P_FORCE_TO_ZERO, P_BIST,
        P_DONT_POWER_OPTIMIZE,
    };
    enum : int { S_RAM_MODE = 100000, S_LOGICAL_NAME, S_MIF, S_CONTENT };
    void set_ram_mode(const std::string& m) { set_param_str(S_RAM_MODE, m); }
    bool ram_mode_is(const std::string& m) const { return get_param_str(S_RAM_MODE).value_or("") == m; }
    void set_logical_name(const std::string& s) { set_param_str(S_LOGICAL_NAME, s); }
    std::string get_logical_name() const { return get_param_str(S_LOGICAL_NAME).value_or(""); }
    uint32_t get_logical_name_id() const { return static_cast<uint32_t>(get_param_int(P_LOGICAL_NAME_ID).value_or(0xFFFFFFFF)); }
    void set_logical_name_id(uint32_t id) { set_param_int(P_LOGICAL_NAME_ID, id); }
    void set_first_address(long long v) { set_param_int(P_FIRST_ADDRESS, v); }
    long long get_first_address() const { return get_param_int(P_FIRST_ADDRESS).value_or(0); }
    void set_last_address(long long v) { set_param_int(P_LAST_ADDRESS, v); }
    long long get_last_address() const { return get_param_int(P_LAST_ADDRESS).value_or(0); }
    void set_logical_depth(long long v) { set_param_int(P_LOGICAL_DEPTH, v); }
    void set_logical_width(long long v) { set_param_int(P_LOGICAL_WIDTH, v); }
    void set_first_bit_number(long long v) { set_param_int(P_FIRST_BIT, v); }
    void set_data_width(long long v) { set_param_int(P_DATA_WIDTH, v); }
    void set_address_width(long long v) { set_param_int(P_ADDR_WIDTH, v); }
    void set_address2_width(long long v) { set_param_int(P_ADDR2_WIDTH, v); }
    void set_byte_enable_mask_width(long long v) { set_param_int(P_BYTE_ENA_WIDTH, v); }
    void set_data_interleave_width_in_bits(long long v) { set_param_int(P_INTERLEAVE_WIDTH, v); }
    void set_data_interleave_offset_in_bits(long long v) { set_param_int(P_INTERLEAVE_OFFSET, v); }
    void set_ecc_pipeline_stage_enabled(bool on) { set_param_int(P_ECC_PIPELINE, on); }
    void set_enable_ecc_encoder_bypass(bool on) { set_param_int(P_ECC_BYPASS, on); }
    void set_enable_coherent_read(bool on) { set_param_int(P_COHERENT_READ, on); }
    void set_enable_force_to_zero(bool on) { set_param_int(P_FORCE_TO_ZERO, on); }
    void set_bist_ena(bool on) { set_param_int(P_BIST, on); }
    void set_dont_power_optimize(bool on) { set_param_int(P_DONT_POWER_OPTIMIZE, on); }
    void set_mif_filename(const std::string& s) { set_param_str(S_MIF, s); }
    void set_content(const std::string& s) { set_param_str(S_CONTENT, s); }

    // Per-port settings: port 0 is A (the numbers above), port 1 is B.
    static int port_key(int key, int port) { return key + 1000 * port; }
    // A port's RAM flags: the 93-character text, highest flag first.
    void set_ram_mode(int port, const std::string& flags) { set_param_str(port_key(S_RAM_MODE, port), flags); }
    void set_ram_mode(int port, int flag);
    bool ram_mode_is(int port, int flag) const;
    std::string get_ram_mode(int port) const { return get_param_str(port_key(S_RAM_MODE, port)).value_or(""); }
    void set_logical_name(int port, const std::string& s) { set_param_str(port_key(S_LOGICAL_NAME, port), s); }
    void set_mif_filename(int port, const std::string& s) { set_param_str(port_key(S_MIF, port), s); }
    void set_dont_power_optimize(int port, const std::string& s) { set_param_str(port_key(S_CONTENT + 1, port), s); }
    std::string get_port_text(int port, int key) const { return get_param_str(port_key(key, port)).value_or(""); }
    void set_port_int(int port, int key, long long v) { set_param_int(port_key(key, port), v); }
    std::optional<long long> get_port_int(int port, int key) const { return get_param_int(port_key(key, port)); }
    void set_first_address(int port, long long v) { set_port_int(port, P_FIRST_ADDRESS, v); }
    long long get_first_address(int port) const { return get_port_int(port, P_FIRST_ADDRESS).value_or(0); }
    void set_last_address(int port, long long v) { set_port_int(port, P_LAST_ADDRESS, v); }
    long long get_last_address(int port) const { return get_port_int(port, P_LAST_ADDRESS).value_or(0); }
    void set_logical_depth(int port, long long v) { set_port_int(port, P_LOGICAL_DEPTH, v); }
    void set_logical_width(int port, long long v) { set_port_int(port, P_LOGICAL_WIDTH, v); }
    void set_first_bit_number(int port, long long v) { set_port_int(port, P_FIRST_BIT, v); }
    void set_data_width(int port, long long v) { set_port_int(port, P_DATA_WIDTH, v); }
    void set_address_width(int port, long long v) { set_port_int(port, P_ADDR_WIDTH, v); }
    void set_address2_width(int port, long long v) { set_port_int(port, P_ADDR2_WIDTH, v); }
    void set_byte_enable_mask_width(int port, long long v) { set_port_int(port, P_BYTE_ENA_WIDTH, v); }
    void set_data_interleave_width_in_bits(int port, long long v) { set_port_int(port, P_INTERLEAVE_WIDTH, v); }
    void set_data_interleave_offset_in_bits(int port, long long v) { set_port_int(port, P_INTERLEAVE_OFFSET, v); }
};

class CDB_SGATE_WYSIWYG_LUTRAM : public CDB_SGATE_WYSIWYG {
public:
    CDB_SGATE_WYSIWYG_LUTRAM(HDB_INSTANCE_NAME* n, CDB_WYSIWYG_TYPE wtype)
        : CDB_SGATE_WYSIWYG(n, wtype, CDB_SGATE_WYSIWYG_LUTRAM_ENUM) {}
    // The logical name's text and its id, kept as parameters of this number.
    enum : int { P_LOGICAL_NAME = 100001 };
    std::string get_logical_name() const { return get_param_str(P_LOGICAL_NAME).value_or(""); }
    void set_logical_name(const std::string& s) { set_param_str(P_LOGICAL_NAME, s); }
    uint32_t get_logical_name_id() const {
        return static_cast<uint32_t>(get_param_int(P_LOGICAL_NAME).value_or(0xFFFFFFFF));
    }
    void set_logical_name_id(uint32_t id) { set_param_int(P_LOGICAL_NAME, id); }
};

// Atom built from its definition (name of the atom kind as symbol text).
class CDB_SGATE_DYNAMIC_ATOM : public CDB_SGATE_WYSIWYG {
public:
    CDB_SGATE_DYNAMIC_ATOM(const std::string& symbol, HDB_INSTANCE_NAME* n)
        : CDB_SGATE_WYSIWYG(n, 0, CDB_SGATE_DYNAMIC_ATOM_ENUM), m_symbol(symbol) {}
    const std::string& get_symbol() const { return m_symbol; }
    void set_parameters(const std::map<std::string, std::string>& p) { m_named_params = p; }
    const std::map<std::string, std::string>& get_parameters() const { return m_named_params; }
    CDB_SGATE_ITERM* get_input_term_by_type(uint16_t t, uint16_t i = 0) const { return get_iterm_by_type(t, i); }
    CDB_SGATE_OTERM* get_output_term_by_type(uint16_t t, uint16_t i = 0) const { return get_oterm_by_type(t, i); }
    void save_payload(PAYLOAD& p) const override;
    void load_payload(const PAYLOAD& p, size_t& ii, size_t& ti) override;

private:
    std::string m_symbol;
    std::map<std::string, std::string> m_named_params;
};

class CDB_SGATE_WYSIWYG_FACTORY {
public:
    // A new device cell of the kind: RAM blocks and LUT-RAMs get their own classes.
    static CDB_SGATE_WYSIWYG* create_wysiwyg(MEM_SEGMENT* seg, CDB_WYSIWYG_TYPE type, HDB_INSTANCE_NAME* iname,
                                             const std::string& path = {}, void* ddm_instance = nullptr);
    // Makes count input terms of port type (index 0..count-1) on a new cell.
    static void initialize_input_blocks(CDB_SGATE_WYSIWYG* cell, uint16_t port_type, uint16_t count);
};

// ---------------------------------------------------------------------------
// State machines
// ---------------------------------------------------------------------------

class CDB_STATE_MACHINE {
public:
    void set_string_name(const std::string& s) { m_name = s; }
    const std::string& get_string_name() const { return m_name; }
    void set_instance_name(HDB_INSTANCE_NAME* n) { m_iname = n; }
    HDB_INSTANCE_NAME* get_instance_name() const { return m_iname; }
    // The hierarchy the machine is named in (set before naming).
    void set_hierarchy(CDB_SGATE_HIERARCHY* h) { m_hierarchy = h; }
    CDB_SGATE_HIERARCHY* get_hierarchy() const { return m_hierarchy; }
    void set_num_user_bits(int n) { m_user_bits = n; }
    int get_num_user_bits() const { return m_user_bits; }
    void set_num_states(int n) { m_num_states = n; }
    int get_num_states() const { return m_num_states; }
    // States (state nodes), reset state first when one is set.
    void set_states(std::vector<CDB_SGATE_STATE*> s);
    const std::vector<CDB_SGATE_STATE*>& get_states() const { return m_states; }
    void set_reset_state(CDB_SGATE_STATE* s) { m_reset = s; }
    CDB_SGATE_STATE* get_reset_state() const { return m_reset; }
    void set_orig_reset_position_in_seq_encoding(int p) { m_orig_reset_pos = p; }
    int get_orig_reset_position_in_seq_encoding() const { return m_orig_reset_pos; }
    void set_clk(CDB_SGATE_OTERM* t, bool inv = false) { m_clk = t; m_clk_inv = inv; }
    CDB_SGATE_OTERM* get_clk() const { return m_clk; }
    bool clk_is_inverted() const { return m_clk_inv; }
    void set_clk_en(CDB_SGATE_OTERM* t, bool inv = false) { m_ena = t; m_ena_inv = inv; }
    CDB_SGATE_OTERM* get_clk_en() const { return m_ena; }
    bool clk_en_is_inverted() const { return m_ena_inv; }
    void set_reset(CDB_SGATE_OTERM* t, bool inv = false) { m_reset_sig = t; m_reset_inv = inv; }
    CDB_SGATE_OTERM* get_reset() const { return m_reset_sig; }
    bool reset_is_inverted() const { return m_reset_inv; }
    std::vector<CDB_SGATE_NODE*>& registers() { return m_registers; }
    const std::vector<CDB_SGATE_NODE*>& registers() const { return m_registers; }

private:
    std::string m_name;
    HDB_INSTANCE_NAME* m_iname = nullptr;
    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    int m_user_bits = 0;
    int m_num_states = 0;
    std::vector<CDB_SGATE_STATE*> m_states;
    CDB_SGATE_STATE* m_reset = nullptr;
    int m_orig_reset_pos = -1;
    CDB_SGATE_OTERM* m_clk = nullptr;
    CDB_SGATE_OTERM* m_ena = nullptr;
    CDB_SGATE_OTERM* m_reset_sig = nullptr;
    bool m_clk_inv = false, m_ena_inv = false, m_reset_inv = false;
    std::vector<CDB_SGATE_NODE*> m_registers;
};

// ---------------------------------------------------------------------------
// Netlist and hierarchy
// ---------------------------------------------------------------------------

// Named dynamic flags of a netlist (bit numbers handed out on demand).
class GEN_DYN_FLAG_MANAGER {
public:
    // A free bit of the node flag word's upper half; -1 when none is left.
    int create_flag(const std::string& name);
    void destroy_flag(int bit);
    int get_named_flag(const std::string& name) const;

private:
    std::map<std::string, int> m_flags;
    uint32_t m_used = 0;
};

class CDB_SGATE_NETLIST {
public:
    CDB_SGATE_NETLIST();
    ~CDB_SGATE_NETLIST();
    CDB_SGATE_NETLIST(const CDB_SGATE_NETLIST&) = delete;
    CDB_SGATE_NETLIST& operator=(const CDB_SGATE_NETLIST&) = delete;

    // Index walk that sees appended nodes; empty slots are null.
    class ITERATOR {
    public:
        ITERATOR(const CDB_SGATE_NETLIST* n, size_t i) : m_n(n), m_i(i) {}
        CDB_SGATE_NODE* operator*() const { return m_n->m_nodes[m_i]; }
        ITERATOR& operator++() { ++m_i; return *this; }
        bool operator!=(const ITERATOR& o) const { return m_i < m_n->m_nodes.size() && m_i != o.m_i; }
        bool operator==(const ITERATOR& o) const { return !(*this != o); }
        size_t index() const { return m_i; }

    private:
        const CDB_SGATE_NETLIST* m_n;
        size_t m_i;
    };
    ITERATOR begin_node_list() const { return ITERATOR(this, 0); }
    ITERATOR end_node_list() const { return ITERATOR(this, SIZE_MAX); }
    // Range over the node list (may yield null slots).
    struct RANGE {
        const CDB_SGATE_NETLIST* n;
        ITERATOR begin() const { return n->begin_node_list(); }
        ITERATOR end() const { return n->end_node_list(); }
    };
    RANGE nodes() const { return RANGE{this}; }
    // Live nodes in order (copy).
    std::vector<CDB_SGATE_NODE*> live_nodes() const;

    // Appends a node; the netlist owns it.
    void add_node(CDB_SGATE_NODE* node, bool unused = true);
    // Room in the node list for n nodes (slots, empty ones included); a big
    // list asks for huge pages, as it is filled at once.
    void reserve_nodes(size_t n);
    // Detaches the node at its position (disconnecting it) and deletes it.
    void delete_node(CDB_SGATE_NODE* node);
    void delete_node(size_t pos) { if (pos < m_nodes.size() && m_nodes[pos]) delete_node(m_nodes[pos]); }
    // Takes the node out of the list without deleting it; the caller owns it.
    CDB_SGATE_NODE* detach_node(CDB_SGATE_NODE* node);
    size_t delete_flagged_nodes(uint32_t flag = CDB_SWEEP_DELETE);
    // Compacts empty slots (positions are renumbered).
    void garbage_collect(bool unused1 = false, bool unused2 = true);
    // Links nodes to the hierarchy and fixes positions after build or load.
    // With link_children, in the same walk, the child hierarchy of every
    // component learns that its parent is this netlist's hierarchy.
    void prepare_for_use(bool link_children = false);
    // Removes nodes without fanout that are not outputs, state, components or
    // kept (a plain dead-logic sweep); returns the count removed.
    size_t sweep();
    GEN_DYN_FLAG_MANAGER* get_flag_mgr() { return &m_flag_mgr; }
    void rename_max_fanout_map(const std::unordered_map<uint32_t, uint32_t>& old_to_new);
    std::map<uint32_t, int>& max_fanout_map() { return m_max_fanout; }

    size_t size() const { return m_nodes.size(); }
    size_t node_count() const { return m_live; }
    // Whether node stands in this netlist's list at its own position, among
    // the first `listed` slots (a node of another netlist does not).
    bool lists_in_place(const CDB_SGATE_NODE* node, size_t listed) const {
        if (node == nullptr) return false;
        const size_t p = node->get_position();
        return p < listed && p < m_nodes.size() && m_nodes[p] == node;
    }
    std::vector<CDB_SGATE_IO*> inputs() const;
    std::vector<CDB_SGATE_IO*> outputs() const;
    CDB_SGATE_HIERARCHY* get_hierarchy() const { return m_hierarchy; }
    void set_hierarchy(CDB_SGATE_HIERARCHY* h) { m_hierarchy = h; }
    CDB_SGATE_COMPONENT* get_parent_component() const { return m_parent_component; }
    void set_parent_component(CDB_SGATE_COMPONENT* c) { m_parent_component = c; }
    uint32_t get_name_id() const { return m_name_id; }
    void set_name_id(uint32_t id) { m_name_id = id; }
    uint8_t get_netlist_flags() const { return m_nl_flags; }
    void set_netlist_flags(uint8_t f) { m_nl_flags = f; }
    // Cutting into pieces and merging them back (sgate_cut.cpp): puts a
    // node at a given position (the list grows with empty slots); the
    // netlist owns it. False, with nothing done, when the slot is taken.
    bool place_node(CDB_SGATE_NODE* node, size_t position);

private:
    friend class ITERATOR;
    std::vector<CDB_SGATE_NODE*> m_nodes;
    size_t m_live = 0;
    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    CDB_SGATE_COMPONENT* m_parent_component = nullptr;
    uint32_t m_name_id = 0xFFFFFFFFu;
    uint8_t m_nl_flags = 0;
    GEN_DYN_FLAG_MANAGER m_flag_mgr;
    std::map<uint32_t, int> m_max_fanout;
};

class CDB_SGATE_HIERARCHY : public CDB_HIERARCHY_BASE {
public:
    CDB_SGATE_HIERARCHY();
    ~CDB_SGATE_HIERARCHY() override;
    CDB_SGATE_NETLIST* get_netlist() const { return m_netlist.get(); }
    // Takes ownership of a netlist (the previous one is deleted).
    void set_netlist(CDB_SGATE_NETLIST* n);
    CDB_SGATE_NETLIST* orphan_netlist() { return m_netlist.release(); }
    std::vector<std::unique_ptr<CDB_STATE_MACHINE>>& get_machines() { return m_machines; }
    const std::vector<std::unique_ptr<CDB_STATE_MACHINE>>& get_machines() const { return m_machines; }
    CDB_STATE_MACHINE* add_machine();
    void clear_machines() { m_machines.clear(); }
    // Re-links every node (and child hierarchies of components) to this hierarchy.
    void set_hierarchy_pointers();
    void* get_ddm_module() const { return m_ddm_module; }
    void set_ddm_module(void* m) { m_ddm_module = m; }
    // The atom netlist technology mapping made of this hierarchy's netlist:
    // the hierarchy holds it (replacing any earlier one) until the partition's
    // stored model takes it, so that the run hands it on with the hierarchy.
    void set_atom_netlist(std::unique_ptr<CDB_ATOM_NETLIST> atoms);
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atoms.get(); }
    std::unique_ptr<CDB_ATOM_NETLIST> take_atom_netlist();

private:
    std::unique_ptr<CDB_SGATE_NETLIST> m_netlist;
    std::unique_ptr<CDB_ATOM_NETLIST> m_atoms;
    std::vector<std::unique_ptr<CDB_STATE_MACHINE>> m_machines;
    void* m_ddm_module = nullptr;
};

// ---------------------------------------------------------------------------
// Comparison (tests and model round trips)
// ---------------------------------------------------------------------------

// Compares two hierarchies node by node: kinds, names, flags, payloads,
// terminals and connections (by node position and term index), state
// machines. Returns an empty text when equal, else the first difference.
std::string cdb_sgate_compare(const CDB_SGATE_HIERARCHY& a, const CDB_SGATE_HIERARCHY& b);

// Connectivity check of a device cell's parameters for a family: every
// connected input and every used output must sit on a known port of the
// cell. False for a cell that breaks it.
class CDB_SGATE_WYS_CONNECTIVITY_LEGALITY {
public:
    static bool check_wys_param(const CDB_SGATE_NODE* node, int family);
};

// Process-wide parallel-synthesis flag.
bool cdb_sgate_synthesis_is_running_in_parallel();
void cdb_sgate_set_synthesis_running_in_parallel();
void cdb_sgate_clear_synthesis_running_in_parallel();

// Index text of a list of indices: "[3]", "[7:4]" for a run, "[0,2,5]" otherwise.
std::string cdb_sgate_get_bus_index_string(const std::vector<int>& indices);

// Bytes a netlist's nodes and terminals take (pool figure; names excluded).
size_t cdb_sgate_netlist_memory(const CDB_SGATE_NETLIST& n);

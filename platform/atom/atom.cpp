#include "atom/atom.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "hdb/hdb.h"
#include "mem/mem_large.h"
#include "msg/msg.h"

namespace {
constexpr const char* SRC = "h/cdb_atom_netlist_sys";

// The pool: blocks of up to POOL_MAX bytes in steps of eight, cut from
// chunks a thread takes for itself. A freed block goes on the free list of
// its size of the thread that frees it (no lock); a thread that ends hands
// its lists to the shared ones, from which a thread whose own list is empty
// takes a whole list at once. Chunks are kept for the process.
constexpr size_t POOL_MAX = 256;
constexpr size_t POOL_CLASSES = POOL_MAX / 8 + 1;
constexpr size_t POOL_CHUNK = MEM_LARGE_PAGE;

struct POOL {
    std::mutex mutex;
    void* free_list[POOL_CLASSES] = {};  // chained through each block's first word
    void* free_tail[POOL_CLASSES] = {};
    std::atomic<uint64_t> nonempty{0};  // bit k - 1: shared class k has blocks
    std::atomic<size_t> in_use{0};
    std::vector<char*> chunks;
    std::vector<void*> free_chunks;  // whole chunks given back by netlists
};

// Never destroyed: atoms freed while the process ends still find it.
POOL& pool() {
    static POOL* p = new POOL;
    return *p;
}

// Plain data, so it stays usable until the thread is gone; its guard hands
// the lists over when the thread ends, and atoms freed after that (objects
// of the process destroyed at its end) go to the shared lists.
struct THREAD_POOL {
    char* bump;
    char* end;
    bool retired;
    void* free_list[POOL_CLASSES];
    void* free_tail[POOL_CLASSES];
};

thread_local THREAD_POOL t_pool;

void share_list(POOL& p, size_t k, void* head, void* tail) {
    *static_cast<void**>(tail) = p.free_list[k];
    if (!p.free_list[k]) p.free_tail[k] = tail;
    p.free_list[k] = head;
    p.nonempty.fetch_or(uint64_t{1} << (k - 1), std::memory_order_relaxed);
}

struct THREAD_POOL_GUARD {
    ~THREAD_POOL_GUARD() {
        POOL& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        for (size_t k = 1; k < POOL_CLASSES; ++k)
            if (t_pool.free_list[k]) share_list(p, k, t_pool.free_list[k], t_pool.free_tail[k]);
        t_pool = THREAD_POOL{};
        t_pool.retired = true;
    }
};

// Called before a thread keeps blocks of its own.
void guard_thread() {
    thread_local THREAD_POOL_GUARD guard;
    (void)guard;
}

// A chunk comes from the large-block allocator: aligned to its size and
// marked for huge pages, so where the system gives them one page fault fills
// a whole chunk instead of one fault per small page.
char* map_chunk() { return static_cast<char*>(mem_allocate_large(POOL_CHUNK)); }

char* take_chunk() {
    char* c = map_chunk();
    POOL& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.chunks.push_back(c);
    return c;
}

// A lone block for a thread that has ended (the pool's mutex held): from
// the last chunk taken this way while it has room.
char* take_chunk_block(size_t n) {
    static char* bump = nullptr;
    static char* end = nullptr;
    if (!bump || static_cast<size_t>(end - bump) < n) {
        bump = map_chunk();
        pool().chunks.push_back(bump);
        end = bump + POOL_CHUNK;
    }
    char* r = bump;
    bump += n;
    return r;
}

size_t round8(size_t n) { return (std::max<size_t>(n, 8) + 7) & ~size_t{7}; }

void* malloc_or_throw(size_t n) {
    void* p = std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* cdb_atom_pool_allocate(size_t bytes) {
    const size_t n = round8(bytes);
    if (n > POOL_MAX) {
        void* r = std::malloc(n);
        if (!r) throw std::bad_alloc();
        return r;
    }
    POOL& p = pool();
    p.in_use.fetch_add(n, std::memory_order_relaxed);
    const size_t k = n / 8;
    THREAD_POOL& t = t_pool;
    if (t.retired) {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (void* r = p.free_list[k]) {
            p.free_list[k] = *static_cast<void**>(r);
            return r;
        }
        return take_chunk_block(n);
    }
    if (!t.free_list[k] && (p.nonempty.load(std::memory_order_relaxed) & (uint64_t{1} << (k - 1)))) {
        guard_thread();
        std::lock_guard<std::mutex> lock(p.mutex);
        t.free_list[k] = p.free_list[k];
        t.free_tail[k] = p.free_tail[k];
        p.free_list[k] = p.free_tail[k] = nullptr;
        p.nonempty.fetch_and(~(uint64_t{1} << (k - 1)), std::memory_order_relaxed);
    }
    if (void* r = t.free_list[k]) {
        t.free_list[k] = *static_cast<void**>(r);
        return r;
    }
    if (!t.bump || static_cast<size_t>(t.end - t.bump) < n) {
        guard_thread();
        t.bump = take_chunk();
        t.end = t.bump + POOL_CHUNK;
    }
    char* r = t.bump;
    t.bump += n;
    return r;
}

void cdb_atom_pool_free(void* ptr, size_t bytes) {
    if (!ptr) return;
    const size_t n = round8(bytes);
    if (n > POOL_MAX) {
        std::free(ptr);
        return;
    }
    pool().in_use.fetch_sub(n, std::memory_order_relaxed);
    THREAD_POOL& t = t_pool;
    const size_t k = n / 8;
    if (t.retired) {
        POOL& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        *static_cast<void**>(ptr) = nullptr;
        share_list(p, k, ptr, ptr);
        return;
    }
    if (!t.free_list[k]) {
        guard_thread();
        t.free_tail[k] = ptr;
    }
    *static_cast<void**>(ptr) = t.free_list[k];
    t.free_list[k] = ptr;
}

size_t cdb_atom_pool_bytes_in_use() { return pool().in_use.load(std::memory_order_relaxed); }

size_t cdb_atom_pool_chunk_bytes() { return POOL_CHUNK; }

void* cdb_atom_pool_take_chunk() {
    POOL& p = pool();
    p.in_use.fetch_add(POOL_CHUNK, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.free_chunks.empty()) {
            void* c = p.free_chunks.back();
            p.free_chunks.pop_back();
            return c;
        }
    }
    try {
        char* c = take_chunk();
        // Room for every chunk on the free list, so that giving one back
        // never allocates.
        std::lock_guard<std::mutex> lock(p.mutex);
        p.free_chunks.reserve(p.chunks.size());
        return c;
    } catch (...) {
        p.in_use.fetch_sub(POOL_CHUNK, std::memory_order_relaxed);
        throw;
    }
}

void cdb_atom_pool_give_chunk(void* chunk) {
    POOL& p = pool();
    p.in_use.fetch_sub(POOL_CHUNK, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(p.mutex);
    p.free_chunks.push_back(chunk);
}

size_t cdb_atom_pool_spare_bytes() {
    POOL& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.free_chunks.size() * POOL_CHUNK;
}

void cdb_atom_pool_prefault(size_t bytes) {
    const size_t spare = cdb_atom_pool_spare_bytes();
    if (spare < bytes) mem_prefault_large(bytes - spare);
}

size_t cdb_atom_pool_bytes_held() {
    POOL& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.chunks.size() * POOL_CHUNK;
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

namespace {
// The interned texts: each in a chunk of the table (NUL-ended), found
// through a set of views of them. Never destroyed, like the pool.
struct TEXT_TABLE {
    static constexpr size_t CHUNK = size_t{1} << 16;
    std::mutex mutex;
    std::unordered_set<std::string_view> texts;
    char* bump = nullptr;
    char* end = nullptr;

    std::string_view add(std::string_view t) {
        const size_t n = t.size() + 1;
        char* at;
        if (n > CHUNK / 4) {
            at = static_cast<char*>(std::malloc(n));
        } else {
            if (!bump || static_cast<size_t>(end - bump) < n) {
                bump = static_cast<char*>(std::malloc(CHUNK));
                end = bump ? bump + CHUNK : nullptr;
            }
            at = bump;
            if (at) bump += n;
        }
        if (!at) throw std::bad_alloc();
        std::memcpy(at, t.data(), t.size());
        at[t.size()] = '\0';
        return *texts.emplace(at, t.size()).first;
    }
};

TEXT_TABLE& text_table() {
    static TEXT_TABLE* t = new TEXT_TABLE;
    return *t;
}
}  // namespace

std::string_view cdb_atom_intern_text(std::string_view text) {
    if (text.empty()) return std::string_view("", 0);
    TEXT_TABLE& t = text_table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.texts.find(text);
    return it != t.texts.end() ? *it : t.add(text);
}

struct CDB_ATOM_NODE::PARAMS {
    uint32_t size;
    uint32_t room : 31, in_arena : 1;
    CDB_ATOM_PARAMETER* items() { return reinterpret_cast<CDB_ATOM_PARAMETER*>(this + 1); }
    const CDB_ATOM_PARAMETER* items() const { return reinterpret_cast<const CDB_ATOM_PARAMETER*>(this + 1); }
    static size_t bytes(uint32_t room) { return sizeof(PARAMS) + room * sizeof(CDB_ATOM_PARAMETER); }
};

bool CDB_ATOM_PARAMETERS::operator==(const CDB_ATOM_PARAMETERS& o) const {
    return size() == o.size() && std::equal(begin(), end(), o.begin());
}

CDB_ATOM_PARAMETERS CDB_ATOM_NODE::parameters() const {
    if (!m_params) return CDB_ATOM_PARAMETERS(nullptr, nullptr);
    const CDB_ATOM_PARAMETER* b = m_params->items();
    return CDB_ATOM_PARAMETERS(b, b + m_params->size);
}

std::vector<std::pair<std::string, std::string>> CDB_ATOM_NODE::get_parameter_vector() const {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& [k, v] : parameters()) r.emplace_back(k, v);
    return r;
}

const std::string_view* CDB_ATOM_NODE::find_parameter(std::string_view name) const {
    for (const CDB_ATOM_PARAMETER& p : parameters())
        if (p.first == name) return &p.second;
    return nullptr;
}

// The list moved to a pool block of the given room (at least its size).
void CDB_ATOM_NODE::move_parameters(uint32_t room) {
    const uint32_t size = m_params ? m_params->size : 0;
    auto* moved = static_cast<PARAMS*>(cdb_atom_pool_allocate(PARAMS::bytes(room)));
    moved->size = size;
    moved->room = room;
    moved->in_arena = 0;
    if (m_params) {
        std::memcpy(static_cast<void*>(moved->items()), m_params->items(), size * sizeof(CDB_ATOM_PARAMETER));
        clear_parameters();
    }
    m_params = moved;
}

// Appends texts already interned.
void CDB_ATOM_NODE::append_parameter(std::string_view name, std::string_view value) {
    if (!m_params || m_params->size == m_params->room || m_params->in_arena) {
        const uint32_t size = m_params ? m_params->size : 0;
        move_parameters(size ? size * 2 : 1);
    }
    new (m_params->items() + m_params->size) CDB_ATOM_PARAMETER(name, value);
    ++m_params->size;
}

void CDB_ATOM_NODE::add_parameter(std::string_view name, std::string_view value) {
    append_parameter(cdb_atom_intern_text(name), cdb_atom_intern_text(value));
}

void CDB_ATOM_NODE::set_parameter(std::string_view name, std::string_view value) {
    if (m_params)
        for (uint32_t i = 0; i < m_params->size; ++i)
            if (m_params->items()[i].first == name) {
                const std::string_view v = cdb_atom_intern_text(value);
                if (m_params->items()[i].second.data() == v.data()) return;
                if (m_params->in_arena) move_parameters(m_params->size);
                m_params->items()[i].second = v;
                return;
            }
    add_parameter(name, value);
}

void CDB_ATOM_NODE::clear_parameters() {
    if (m_params && !m_params->in_arena) cdb_atom_pool_free(m_params, PARAMS::bytes(m_params->room));
    m_params = nullptr;
}

// ---------------------------------------------------------------------------
// Atoms and terminals
// ---------------------------------------------------------------------------

uint64_t CDB_ATOM_TERM_WORD::address(const void* p) {
    const auto v = reinterpret_cast<uint64_t>(p);
    if (v & ~ADDRESS) throw std::runtime_error("atom terminal address beyond 48 bits");
    return v;
}

namespace {
// The room of a fanout list of the system allocator holding n entries.
uint32_t list_room(uint32_t n) { return n ? std::bit_ceil(n) : 0; }
}  // namespace

// A terminal made on its own: its head, then the terminal.
template <class T>
T* CDB_ATOM_NODE::make_alone(uint16_t port_type, uint16_t index) {
    void* block = cdb_atom_pool_allocate(sizeof(CDB_ATOM_TERM_HEAD) + sizeof(T));
    auto* head = ::new (block) CDB_ATOM_TERM_HEAD{this, {port_type, index}, 0};
    return ::new (head + 1) T(CDB_ATOM_TERM_WORD::ALONE);
}

void CDB_ATOM_OTERM::set_list(CDB_ATOM_ITERM** l, bool in_arena) {
    m_word = (m_word & ~(CDB_ATOM_TERM_WORD::ADDRESS | CDB_ATOM_TERM_WORD::FLAG)) | CDB_ATOM_TERM_WORD::address(l) |
             (in_arena ? CDB_ATOM_TERM_WORD::FLAG : 0);
}

size_t CDB_ATOM_OTERM::fanout_room() const { return list_in_arena() ? m_num_fanouts : list_room(m_num_fanouts); }

void CDB_ATOM_OTERM::release() {
    for (CDB_ATOM_ITERM* t : fanouts()) t->set_source(nullptr);
    m_num_fanouts = 0;
    if (!list_in_arena()) std::free(list());
    set_list(nullptr, false);
}

void CDB_ATOM_OTERM::grow_fanouts() {
    const uint32_t room = std::bit_ceil(m_num_fanouts + 1);
    if (room >= (uint32_t{1} << 30)) throw std::length_error("atom fanout list");
    auto* grown = static_cast<CDB_ATOM_ITERM**>(malloc_or_throw(room * sizeof(CDB_ATOM_ITERM*)));
    std::copy_n(list(), m_num_fanouts, grown);
    if (!list_in_arena()) std::free(list());
    set_list(grown, false);
}

void CDB_ATOM_OTERM::connect(CDB_ATOM_ITERM* t) {
    if (CDB_ATOM_OTERM* s = t->get_source()) s->disconnect(t);
    // A list in the netlist's blocks counts as full; one of the system
    // allocator is full when its size is a power of two (or none).
    const uint32_t n = m_num_fanouts;
    if (!list() || list_in_arena() || (n & (n - 1)) == 0) grow_fanouts();
    t->set_source(this);
    list()[m_num_fanouts++] = t;
}

void CDB_ATOM_OTERM::disconnect(CDB_ATOM_ITERM* t) {
    CDB_ATOM_ITERM** begin = list();
    CDB_ATOM_ITERM** end = begin + m_num_fanouts;
    CDB_ATOM_ITERM** it = std::find(begin, end, t);
    if (it == end) return;
    std::copy(it + 1, end, it);
    --m_num_fanouts;
    t->set_source(nullptr);
}

// A terminal's own memory: a terminal made on its own goes with its head.
template <class T>
void CDB_ATOM_NODE::release_term(T* t) {
    if (!(t->m_word & CDB_ATOM_TERM_WORD::ALONE)) return;
    t->~T();
    cdb_atom_pool_free(reinterpret_cast<char*>(t) - sizeof(CDB_ATOM_TERM_HEAD), sizeof(CDB_ATOM_TERM_HEAD) + sizeof(T));
}

CDB_ATOM_NODE::~CDB_ATOM_NODE() {
    if (m_terms) {
        // Inputs leave their sources first; an output then clears the
        // sources of the inputs of other atoms it still drives.
        for (CDB_ATOM_ITERM* t : iterms())
            if (CDB_ATOM_OTERM* s = t->get_source()) s->disconnect(t);
        for (CDB_ATOM_OTERM* t : oterms()) {
            t->release();
            release_term(t);
        }
        for (CDB_ATOM_ITERM* t : iterms()) release_term(t);
        if (!(m_terms & 1)) std::free(terms());
    }
    clear_parameters();
}

// The lists by address, at the given rooms (terminals read after the atom
// are listed there from now on).
void CDB_ATOM_NODE::grow_terms(uint32_t room_in, uint32_t room_out) {
    const CDB_ATOM_TERMS<CDB_ATOM_ITERM> ins = iterms();
    const CDB_ATOM_TERMS<CDB_ATOM_OTERM> outs = oterms();
    auto* grown = static_cast<TERMS*>(malloc_or_throw(TERMS::bytes(room_in, room_out)));
    grown->room_in = room_in;
    grown->room_out = room_out;
    grown->nin = static_cast<uint32_t>(ins.size());
    grown->nout = static_cast<uint32_t>(outs.size());
    grown->ports = ports();
    std::copy(ins.begin(), ins.end(), grown->in());
    std::copy(outs.begin(), outs.end(), grown->out());
    if (m_terms && !(m_terms & 1)) std::free(terms());
    m_terms = reinterpret_cast<uintptr_t>(grown);
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(uint16_t port_type, uint16_t index) {
    if (!m_terms || (m_terms & 1))
        grow_terms(static_cast<uint32_t>(iterms().size()) + 1, static_cast<uint32_t>(oterms().size()));
    else if (terms()->nin == terms()->room_in)
        grow_terms(std::max<uint32_t>(2 * terms()->room_in, 1), terms()->room_out);
    auto* t = make_alone<CDB_ATOM_ITERM>(port_type, index);
    terms()->in()[terms()->nin++] = t;
    return t;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(uint16_t port_type, uint16_t index) {
    if (!m_terms || (m_terms & 1))
        grow_terms(static_cast<uint32_t>(iterms().size()), static_cast<uint32_t>(oterms().size()) + 1);
    else if (terms()->nout == terms()->room_out)
        grow_terms(terms()->room_in, std::max<uint32_t>(2 * terms()->room_out, 1));
    auto* t = make_alone<CDB_ATOM_OTERM>(port_type, index);
    terms()->out()[terms()->nout++] = t;
    return t;
}

std::string CDB_ATOM_NODE::static_get_input_port_string(CDB_ATOM_TYPE type, uint16_t port_type) {
    return "atom" + std::to_string(type) + ".in" + std::to_string(port_type);
}

std::string CDB_ATOM_NODE::static_get_output_port_string(CDB_ATOM_TYPE type, uint16_t port_type) {
    return "atom" + std::to_string(type) + ".out" + std::to_string(port_type);
}

CDB_ATOM_BLACKBOX::~CDB_ATOM_BLACKBOX() = default;

void CDB_ATOM_BLACKBOX::set_child_netlist(std::unique_ptr<CDB_ATOM_NETLIST> n) { m_child = std::move(n); }

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() {
    // Connections go first, so deleting in any order is safe: the outputs
    // let go of their fanouts, then inputs still driven (from another
    // netlist) leave their sources.
    for (CDB_ATOM_NODE* n : m_nodes)
        for (CDB_ATOM_OTERM* o : n->oterms()) o->release();
    for (CDB_ATOM_NODE* n : m_nodes)
        for (CDB_ATOM_ITERM* t : n->iterms())
            if (CDB_ATOM_OTERM* s = t->get_source()) s->disconnect(t);
    for (CDB_ATOM_NODE* n : m_nodes) {
        if (n->m_in_arena) n->~CDB_ATOM_NODE();
        else delete n;
    }
}

CDB_ATOM_NETLIST::ARENA::~ARENA() {
    for (void* c : m_chunks) cdb_atom_pool_give_chunk(c);
    for (void* b : m_large) std::free(b);
}

void* CDB_ATOM_NETLIST::ARENA::take(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (bytes > POOL_CHUNK / 8) {
        if (m_large.size() == m_large.capacity()) m_large.reserve(2 * m_large.size() + 4);
        void* b = malloc_or_throw(bytes);
        m_large.push_back(b);
        return b;
    }
    if (static_cast<size_t>(m_end - m_bump) < bytes) {
        if (m_chunks.size() == m_chunks.capacity()) m_chunks.reserve(2 * m_chunks.size() + 4);
        char* c = static_cast<char*>(cdb_atom_pool_take_chunk());
        m_chunks.push_back(c);
        m_bump = c;
        m_end = c + POOL_CHUNK;
    }
    char* r = m_bump;
    m_bump += bytes;
    return r;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::add_node(std::unique_ptr<CDB_ATOM_NODE> n) {
    CDB_ATOM_NODE* p = n.release();
    m_nodes.push_back(p);
    if (p->is_blackbox()) m_blackboxes.push_back(p);
    return p;
}

CDB_ATOM_NOTIFIER& CDB_ATOM_NOTIFIER::get_notifier() {
    static CDB_ATOM_NOTIFIER n;
    return n;
}

// ---------------------------------------------------------------------------
// Iterator
// ---------------------------------------------------------------------------

template <int N>
CDB_ATOM_ITERATOR<N>::CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* nl, CDB_TRAVERSE mode, bool keep_skipped,
                                        bool blackbox_list, bool at_end)
    : m_mode(mode), m_keep_skipped(keep_skipped), m_blackbox_list(blackbox_list) {
    m_current.netlist = nl;
    m_current.it = at_end ? get_atom_iterator_end(nl) : 0;
    if (!at_end) skip_to_valid();
}

template <int N>
const std::vector<CDB_ATOM_NODE*>& CDB_ATOM_ITERATOR<N>::list_of(const CDB_ATOM_NETLIST* n) const {
    // A netlist that cannot be modified is walked through its black-box list
    // when the iterator was made for black boxes.
    return (m_blackbox_list && !n->is_modifiable()) ? n->blackboxes() : n->raw_nodes();
}

template <int N>
void CDB_ATOM_ITERATOR<N>::skip_to_valid() {
    for (;;) {
        const auto& list = list_of(m_current.netlist);
        if (m_current.it == list.size()) {
            if (m_stack.empty()) return;
            m_current = m_stack.back();
            m_stack.pop_back();
            if (m_current.it == get_atom_iterator_end(m_current.netlist))
                MSG_INTERNAL_ERROR::report("m_current.it != get_atom_iterator_end(m_current.netlist)", "VESK", SRC,
                                           859);
            ++m_current.it;
            continue;
        }
        CDB_ATOM_NODE* atom = list[m_current.it];
        if (!atom) MSG_INTERNAL_ERROR::report("atom", "VESK", SRC, 815);
        if (m_mode != CDB_TRAVERSE_ALL && atom->has_skip_mark() && !m_keep_skipped) {
            ++m_current.it;
            continue;
        }
        if (!m_stack.empty() && atom->is_boundary_port()) {
            ++m_current.it;
            continue;
        }
        if (m_mode == CDB_TRAVERSE_BLACKBOX) {
            const CDB_ATOM_BLACKBOX* bb = atom->as_blackbox();
            const CDB_ATOM_NETLIST* child = bb ? bb->get_child_netlist() : nullptr;
            if (child && get_atom_iterator_end(child) > 0) {
                m_stack.push_back(m_current);
                m_current.netlist = child;
                m_current.it = 0;
                continue;
            }
        }
        return;
    }
}

template <int N>
CDB_ATOM_NODE* CDB_ATOM_ITERATOR<N>::operator*() const {
    if (m_current.it == get_atom_iterator_end(m_current.netlist))
        MSG_INTERNAL_ERROR::report("m_current.it != get_atom_iterator_end(m_current.netlist)", "VESK", SRC, 859);
    return list_of(m_current.netlist)[m_current.it];
}

template <int N>
CDB_ATOM_ITERATOR<N>& CDB_ATOM_ITERATOR<N>::operator++() {
    if (m_current.it == get_atom_iterator_end(m_current.netlist)) {
        if (m_stack.empty()) MSG_INTERNAL_ERROR::report("!m_stack.empty()", "VESK", SRC, 856);
        MSG_INTERNAL_ERROR::report("m_current.it == get_atom_iterator_end(m_current.netlist)", "VESK", SRC, 855);
    }
    ++m_current.it;
    skip_to_valid();
    return *this;
}

template class CDB_ATOM_ITERATOR<0>;

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------
//
// Payload: a layout mark and version, u8 modifiable, the atom count, one
// record per atom, then the source of every input in atom and input order.
//
// An atom's record names its shape (kind, type, marks and terminals) and its
// parameter list by their place in tables the payload builds as it goes: a
// place one past the table's end is followed by the new entry, which takes
// that place. The record then holds the name id as a signed step from the
// last name written (0 for none), each output's fanout count (the reader
// sizes the list from it) and a black box's ports and child netlist (a
// payload of its own). Parameter texts are places in a text table built the
// same way. A source is the signed step from the input's atom to the
// source atom, zig-zag coded plus one (0 when unconnected), followed by the
// output's position only when that atom has more than one output.
//
// The second layout wrote every record in full and a source as atom position
// + 1 and output position; the first had no mark (its first byte is the
// modifiable flag) and no fanout counts. Both are still read.
constexpr uint8_t LAYOUT_MARK = 0xA7;
constexpr uint8_t LAYOUT_FULL_RECORDS = 2;
constexpr uint8_t LAYOUT_VERSION = 3;
// Atoms from which a read has the pool's spare chunks made beside it.
constexpr uint64_t PREFAULT_ATOMS = 1 << 16;

namespace {
// The pool's memory a read of count atoms from payload bytes takes (0 below
// PREFAULT_ATOMS): a large netlist's atoms, terminals and fanout lists come
// to about an atom's size and seven bytes for each stored byte (a connection
// stored in about two bytes is an input and a fanout entry, sixteen).
uint64_t pool_bytes_to_load(uint64_t count, uint64_t payload) {
    if (count < PREFAULT_ATOMS) return 0;
    return std::min<uint64_t>(count * 256, count * sizeof(CDB_ATOM_NODE) + payload * 7);
}

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

void append_uv(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// position + signed step (zig-zag coded), or false when it leaves [0, size).
bool step_within(uint64_t position, uint64_t coded, uint64_t size, uint64_t* out) {
    const uint64_t mag = coded >> 1;
    if (!(coded & 1)) {
        if (mag >= size - position) return false;
        *out = position + mag;
        return true;
    }
    if (mag >= position) return false;  // the step is -(mag + 1)
    *out = position - mag - 1;
    return true;
}

// The bytes of a payload are gathered in a block of the encoder's own and
// handed to the writer whole: a number costs one compare for room and,
// below 128, one store. A loop writing many numbers asks for room for all
// of them at once and writes through a pointer of its own.
class BLOCK_ENCODER {
public:
    explicit BLOCK_ENCODER(LOMB_WRITER& w) : m_w(w) { grow(size_t{1} << 16); }
    BLOCK_ENCODER(const BLOCK_ENCODER&) = delete;
    BLOCK_ENCODER& operator=(const BLOCK_ENCODER&) = delete;
    LOMB_WRITER& writer() { return m_w; }

    // Unsigned LEB128 at p; the end of what it wrote.
    static char* put_uv(char* p, uint64_t v) {
        while (v >= 0x80) {
            *p++ = static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<char>(v);
        return p;
    }
    // Room for n bytes from the returned pointer; advance() takes the end
    // of what was written there.
    char* room(size_t n) {
        if (static_cast<size_t>(m_end - m_at) < n) make_room(n);
        return m_at;
    }
    void advance(char* to) { m_at = to; }

    void uv(uint64_t v) { m_at = put_uv(room(10), v); }
    void u8(uint8_t v) { *room(1) = static_cast<char>(v), ++m_at; }
    void bytes(const void* p, size_t n) {
        if (n) std::memcpy(room(n), p, n);
        m_at += n;
    }
    void str(std::string_view s) {
        uv(s.size());
        bytes(s.data(), s.size());
    }
    // Hands the gathered bytes to the writer.
    void drain() {
        m_w.raw(m_block.get(), static_cast<size_t>(m_at - m_block.get()));
        m_at = m_block.get();
    }

private:
    void make_room(size_t n) {
        drain();
        if (n > static_cast<size_t>(m_end - m_at)) grow(n);
    }
    void grow(size_t n) {
        m_block = std::make_unique_for_overwrite<char[]>(n);
        m_at = m_block.get();
        m_end = m_at + n;
    }
    LOMB_WRITER& m_w;
    std::unique_ptr<char[]> m_block;
    char* m_at = nullptr;
    char* m_end = nullptr;
};
}  // namespace

struct CDB_ATOM_CODEC {
    using PORTS = CDB_ATOM_NODE::PORTS;
    using PARAMS = CDB_ATOM_NODE::PARAMS;

    // What names the shape of an atom read with its netlist: the ports its
    // terminals share with the atoms of its shape, its type, kind and marks
    // and which of its inputs are inverted (atoms of up to 64 inputs).
    struct READ_SHAPE {
        const PORTS* ports;
        uint64_t inverted;
        CDB_ATOM_BASIC_TYPE basic;
        CDB_ATOM_TYPE type;
        uint8_t flags;
        bool operator==(const READ_SHAPE&) const = default;
    };
    struct READ_SHAPE_HASH {
        size_t operator()(const READ_SHAPE& k) const {
            uint64_t h = reinterpret_cast<uintptr_t>(k.ports) * 0x9E3779B97F4A7C15ull;
            h ^= (k.inverted + (uint64_t{k.type} << 40) + (uint64_t{k.flags} << 56) +
                  static_cast<uint32_t>(k.basic)) * 0xC2B2AE3D27D4EB4Full;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };

    // The tables of one netlist's payload while it is written. Texts are
    // interned, so a text is known by its address. The netlist does not
    // change while it is written, so an atom's ports or parameter list is
    // known by its address too.
    struct WRITE_TABLES {
        // Shapes by their stored bytes; the last shape written, to compare
        // the next atom with before any key is made (atoms of one shape
        // mostly come in runs); shapes of read atoms by what names them.
        std::unordered_map<std::string, uint32_t> shapes;
        std::string shape;
        bool last_valid = false;
        uint8_t last_flags = 0;
        CDB_ATOM_TYPE last_type = 0;
        CDB_ATOM_BASIC_TYPE last_basic = 0;
        std::vector<uint64_t> last_ins, last_outs;  // as term_key gives them
        uint32_t last_shape_id = 0;
        std::unordered_map<READ_SHAPE, uint32_t, READ_SHAPE_HASH> read_shapes;
        READ_SHAPE last_read{};
        uint32_t last_read_id = UINT32_MAX;
        // Texts by address; parameter lists by the addresses and lengths of
        // their texts, and lists read with the netlist (shared, never changed
        // in place) by their own address.
        std::unordered_map<const char*, uint32_t> texts;
        std::unordered_map<std::string, uint32_t> lists;
        std::unordered_map<const PARAMS*, uint32_t> read_lists;
        std::string list;
        const PARAMS* last_list = nullptr;
        uint32_t last_list_id = 0;
        int64_t last_name = -1;
    };

    static void put_text(WRITE_TABLES& t, BLOCK_ENCODER& e, std::string_view s) {
        auto [it, fresh] = t.texts.try_emplace(s.data(), static_cast<uint32_t>(t.texts.size()));
        e.uv(it->second);
        if (fresh) e.str(s);
    }

    // Names are ids in the namespace the writer is told of (the names saved
    // beside the netlist); false for a name outside it.
    static bool put_name(WRITE_TABLES& t, BLOCK_ENCODER& e, const HDB_INSTANCE_NAME* n, const HDB_NAMESPACE* names) {
        if (!n) {
            e.uv(0);
            return true;
        }
        if (names != nullptr && n->get_namespace() != names) return false;
        const int64_t id = n->get_id();
        e.uv(zigzag(id - t.last_name - 1) + 1);
        t.last_name = id;
        return true;
    }

    static uint8_t shape_flags(const CDB_ATOM_NODE* a, bool bb) {
        return static_cast<uint8_t>(uint8_t{bb} | uint8_t(a->m_boundary << 1) | uint8_t(a->m_skip << 3));
    }

    // A terminal of a shape as one number: port type, index and inversion.
    static uint64_t term_key(CDB_ATOM_PORT p, bool inverted) {
        return uint64_t{p.type} | (uint64_t{p.index} << 16) | (uint64_t{inverted} << 32);
    }
    template <class T>
    static uint64_t term_key(const T* t) {
        const uint64_t w = t->m_word;
        // A terminal made on its own has its port in the head before it.
        const CDB_ATOM_PORT p = (w & CDB_ATOM_TERM_WORD::ALONE)
                                    ? reinterpret_cast<const CDB_ATOM_TERM_HEAD*>(
                                          reinterpret_cast<const char*>(t) - sizeof(CDB_ATOM_TERM_HEAD))
                                          ->port
                                    : t->port();
        return term_key(p, std::is_same_v<T, CDB_ATOM_ITERM> && (w & CDB_ATOM_TERM_WORD::FLAG));
    }

    // Whether atom a has the shape written last.
    static bool same_as_last(const WRITE_TABLES& t, const CDB_ATOM_NODE* a, uint8_t flags) {
        if (!t.last_valid || flags != t.last_flags || a->m_type != t.last_type || a->m_basic != t.last_basic)
            return false;
        const CDB_ATOM_TERMS<CDB_ATOM_ITERM> ins = a->iterms();
        const CDB_ATOM_TERMS<CDB_ATOM_OTERM> outs = a->oterms();
        if (ins.size() != t.last_ins.size() || outs.size() != t.last_outs.size()) return false;
        const uint64_t* want = t.last_ins.data();
        for (size_t i = 0; i < ins.size(); ++i)
            if (term_key(ins[i]) != want[i]) return false;
        want = t.last_outs.data();
        for (size_t i = 0; i < outs.size(); ++i)
            if (term_key(outs[i]) != want[i]) return false;
        return true;
    }

    // The shape of an atom read with its netlist, when it can be named
    // without its stored bytes.
    static bool read_shape_of(const CDB_ATOM_NODE* a, uint8_t flags, READ_SHAPE* out) {
        if (!(a->m_terms & 1)) return false;
        const PORTS* p = a->ports();
        if (p->nin > 64) return false;
        uint64_t inverted = 0;
        const CDB_ATOM_ITERM* in = reinterpret_cast<const CDB_ATOM_ITERM*>(
            reinterpret_cast<const char*>(a + 1) + p->nout * sizeof(CDB_ATOM_OTERM));
        for (uint32_t i = 0; i < p->nin; ++i) inverted |= uint64_t{in[i].is_inverted()} << i;
        *out = READ_SHAPE{p, inverted, a->m_basic, a->m_type, flags};
        return true;
    }

    static void put_shape(WRITE_TABLES& t, BLOCK_ENCODER& e, const CDB_ATOM_NODE* a, bool bb) {
        const uint8_t flags = shape_flags(a, bb);
        READ_SHAPE rs;
        const bool read = read_shape_of(a, flags, &rs);
        if (read) {
            if (rs == t.last_read) {
                e.uv(t.last_read_id);
                return;
            }
            auto it = t.read_shapes.find(rs);
            if (it != t.read_shapes.end()) {
                t.last_read = rs;
                t.last_read_id = it->second;
                e.uv(it->second);
                return;
            }
        } else if (same_as_last(t, a, flags)) {
            e.uv(t.last_shape_id);
            return;
        }
        // The stored bytes: the key of the shape table.
        std::string& s = t.shape;
        s.clear();
        s.push_back(static_cast<char>(flags));
        append_uv(s, a->m_type);
        append_uv(s, zigzag(a->m_basic));
        t.last_ins.clear();
        t.last_outs.clear();
        append_uv(s, a->iterms().size());
        for (const CDB_ATOM_ITERM* i : a->iterms()) {
            const CDB_ATOM_PORT p = i->port();
            append_uv(s, p.type);
            append_uv(s, p.index);
            s.push_back(static_cast<char>(i->is_inverted()));
            t.last_ins.push_back(term_key(p, i->is_inverted()));
        }
        append_uv(s, a->oterms().size());
        for (const CDB_ATOM_OTERM* o : a->oterms()) {
            const CDB_ATOM_PORT p = o->port();
            append_uv(s, p.type);
            append_uv(s, p.index);
            t.last_outs.push_back(term_key(p, false));
        }
        auto [it, fresh] = t.shapes.try_emplace(s, static_cast<uint32_t>(t.shapes.size()));
        e.uv(it->second);
        if (fresh) e.bytes(s.data(), s.size());
        t.last_valid = true;
        t.last_flags = flags;
        t.last_type = a->m_type;
        t.last_basic = a->m_basic;
        t.last_shape_id = it->second;
        if (read) {
            t.read_shapes.emplace(rs, it->second);
            t.last_read = rs;
            t.last_read_id = it->second;
        }
    }

    // Lists of the same texts in the same order (texts are interned).
    static bool same_texts(const PARAMS* x, const PARAMS* y) {
        if (x->size != y->size) return false;
        const CDB_ATOM_PARAMETER* a = x->items();
        const CDB_ATOM_PARAMETER* b = y->items();
        for (uint32_t i = 0; i < x->size; ++i)
            if (a[i].first.data() != b[i].first.data() || a[i].first.size() != b[i].first.size() ||
                a[i].second.data() != b[i].second.data() || a[i].second.size() != b[i].second.size())
                return false;
        return true;
    }

    static void put_parameters(WRITE_TABLES& t, BLOCK_ENCODER& e, const CDB_ATOM_NODE* a) {
        const PARAMS* p = a->m_params;
        if (!p || !p->size) {
            e.uv(0);
            return;
        }
        if (p == t.last_list || (t.last_list && same_texts(p, t.last_list))) {
            e.uv(uint64_t{t.last_list_id} + 1);
            t.last_list = p;
            return;
        }
        if (p->in_arena) {
            auto it = t.read_lists.find(p);
            if (it != t.read_lists.end()) {
                e.uv(uint64_t{it->second} + 1);
                t.last_list = p;
                t.last_list_id = it->second;
                return;
            }
        }
        std::string& key = t.list;
        key.clear();
        for (const auto& [k, v] : a->parameters())
            for (std::string_view s : {k, v}) {
                const char* at = s.data();
                const size_t n = s.size();
                key.append(reinterpret_cast<const char*>(&at), sizeof at);
                key.append(reinterpret_cast<const char*>(&n), sizeof n);
            }
        auto [it, fresh] = t.lists.try_emplace(key, static_cast<uint32_t>(t.lists.size()));
        e.uv(uint64_t{it->second} + 1);
        if (fresh) {
            e.uv(p->size);
            for (const auto& [k, v] : a->parameters()) {
                put_text(t, e, k);
                put_text(t, e, v);
            }
        }
        if (p->in_arena) t.read_lists.emplace(p, it->second);
        t.last_list = p;
        t.last_list_id = it->second;
    }

    static bool write(const CDB_ATOM_NETLIST& n, BLOCK_ENCODER& e) {
        const std::vector<CDB_ATOM_NODE*>& nodes = n.m_nodes;
        const HDB_NAMESPACE* names = e.writer().get_names();
        WRITE_TABLES t;
        std::vector<uint8_t> several_outputs(nodes.size());  // by position: a source names its output
        e.u8(LAYOUT_MARK);
        e.u8(LAYOUT_VERSION);
        e.u8(n.is_modifiable());
        e.uv(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const CDB_ATOM_NODE* a = nodes[i];
            const CDB_ATOM_BLACKBOX* bb = a->as_blackbox();
            put_shape(t, e, a, bb != nullptr);
            if (!put_name(t, e, a->m_iname, names)) return false;
            put_parameters(t, e, a);
            // Each output learns its atom's position here, for the sources below.
            const CDB_ATOM_TERMS<CDB_ATOM_OTERM> outs = a->oterms();
            several_outputs[i] = outs.size() > 1;
            char* p = e.room(10 * outs.size());
            for (const CDB_ATOM_OTERM* o : outs) {
                o->m_scratch.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
                p = BLOCK_ENCODER::put_uv(p, o->m_num_fanouts);
            }
            e.advance(p);
            if (bb) {
                e.uv(bb->num_ports());
                for (size_t k = 0; k < bb->num_ports(); ++k) e.str(bb->get_port_by_index(k));
                e.u8(bb->get_child_netlist() ? 1 : 0);
                if (bb->get_child_netlist() && !write(*bb->get_child_netlist(), e)) return false;
            }
        }
        // A source's position is trusted only when the atom there is its
        // owner: a source outside this netlist is stored unconnected. Each
        // atom's sources take at most two numbers an input.
        CDB_ATOM_NODE* const* const at_place = nodes.data();
        const size_t count = nodes.size();
        for (size_t i = 0; i < count; ++i) {
            const CDB_ATOM_TERMS<CDB_ATOM_ITERM> ins = at_place[i]->iterms();
            const size_t ni = ins.size();
            if (!ni) continue;
            char* p = e.room(20 * ni);
            for (size_t j = 0; j < ni; ++j) {
                const CDB_ATOM_OTERM* s = ins[j]->get_source();
                const uint32_t at = s ? s->m_scratch.load(std::memory_order_relaxed) : 0;
                if (!s || at >= count || at_place[at] != s->get_owner()) {
                    *p++ = 0;
                    continue;
                }
                p = BLOCK_ENCODER::put_uv(p, zigzag(static_cast<int64_t>(at) - static_cast<int64_t>(i)) + 1);
                if (several_outputs[at]) {
                    const CDB_ATOM_TERMS<CDB_ATOM_OTERM> outs = at_place[at]->oterms();
                    size_t k = 0;
                    while (outs[k] != s) ++k;
                    p = BLOCK_ENCODER::put_uv(p, k);
                }
            }
            e.advance(p);
        }
        return true;
    }

    // A terminal as read: its port type and index, and whether it is
    // inverted (an input) or how many fanouts to make room for (an output).
    struct TERM_RECORD {
        uint16_t port_type;
        uint16_t index;
        uint32_t extra;
    };

    // The ports of terminals read after their atom, in the netlist's blocks.
    static const CDB_ATOM_NODE::PORTS* make_ports(CDB_ATOM_NETLIST& n, const std::vector<TERM_RECORD>& ins,
                                                  const std::vector<TERM_RECORD>& outs) {
        using PORTS = CDB_ATOM_NODE::PORTS;
        const auto ni = static_cast<uint32_t>(ins.size());
        const auto no = static_cast<uint32_t>(outs.size());
        auto* p = static_cast<PORTS*>(n.m_arena.take(PORTS::bytes(ni, no)));
        p->nin = ni;
        p->nout = no;
        for (uint32_t i = 0; i < no; ++i) p->port()[i] = {outs[i].port_type, outs[i].index};
        for (uint32_t i = 0; i < ni; ++i) p->port()[no + i] = {ins[i].port_type, ins[i].index};
        return p;
    }

    static bool same_ports(const CDB_ATOM_NODE::PORTS* p, const std::vector<TERM_RECORD>& ins,
                           const std::vector<TERM_RECORD>& outs) {
        if (!p || p->nin != ins.size() || p->nout != outs.size()) return false;
        for (uint32_t i = 0; i < p->nout; ++i)
            if (p->port()[i].type != outs[i].port_type || p->port()[i].index != outs[i].index) return false;
        for (uint32_t i = 0; i < p->nin; ++i)
            if (p->port()[p->nout + i].type != ins[i].port_type || p->port()[p->nout + i].index != ins[i].index)
                return false;
        return true;
    }

    // An output's fanout list of the given room, in the netlist's blocks.
    static void give_list(CDB_ATOM_NETLIST& n, CDB_ATOM_OTERM* o, uint32_t room) {
        if (!room) return;
        o->set_list(static_cast<CDB_ATOM_ITERM**>(n.m_arena.take(room * sizeof(CDB_ATOM_ITERM*))), true);
        o->m_scratch.store(room, std::memory_order_relaxed);
    }

    // Connects a read input: into the room its source's list was read with,
    // else as a connection made later.
    static void add_fanout(CDB_ATOM_OTERM* o, CDB_ATOM_ITERM* t) {
        const uint32_t k = o->m_num_fanouts;
        if (!(o->list_in_arena() && k < o->m_scratch.load(std::memory_order_relaxed)) &&
            (!o->list() || o->list_in_arena() || (k & (k - 1)) == 0))
            o->grow_fanouts();
        t->set_source(o);
        o->list()[o->m_num_fanouts++] = t;
    }

    // A read atom. Its terminals lie after it (outputs, then inputs) with
    // ports shared with the atoms of its shape (made here when not given),
    // and each output's fanout list is made once at its size, all cut from
    // the netlist's blocks one after another. A black box (larger than an
    // atom) and an atom of very many terminals get terminals made on their
    // own. The parameter list (read with the netlist, shared) is given.
    static CDB_ATOM_NODE* make_atom(CDB_ATOM_NETLIST& n, bool bb, CDB_ATOM_TYPE type, HDB_INSTANCE_NAME* iname,
                                    CDB_ATOM_BASIC_TYPE basic, const std::vector<TERM_RECORD>& ins,
                                    const std::vector<TERM_RECORD>& outs, const CDB_ATOM_NODE::PORTS* ports,
                                    CDB_ATOM_NODE::PARAMS* params) {
        const auto ni = static_cast<uint32_t>(ins.size());
        const auto no = static_cast<uint32_t>(outs.size());
        CDB_ATOM_NETLIST::ARENA& arena = n.m_arena;
        const size_t bytes =
            sizeof(CDB_ATOM_NODE) + size_t{no} * sizeof(CDB_ATOM_OTERM) + size_t{ni} * sizeof(CDB_ATOM_ITERM);
        const bool after = !bb && ni + no > 0 && bytes <= CDB_ATOM_TERM_WORD::BACK_MAX * 8;
        CDB_ATOM_NODE* a;
        if (bb) a = ::new (arena.take(sizeof(CDB_ATOM_BLACKBOX))) CDB_ATOM_BLACKBOX(type, iname);
        else a = ::new (arena.take(after ? bytes : sizeof(CDB_ATOM_NODE))) CDB_ATOM_NODE(type, iname, basic);
        a->m_in_arena = true;
        a->m_params = params;
        n.add_node(std::unique_ptr<CDB_ATOM_NODE>(a));
        if (!after) {
            for (const TERM_RECORD& r : outs) give_list(n, a->add_oterm(r.port_type, r.index), r.extra);
            for (const TERM_RECORD& r : ins) a->add_iterm(r.port_type, r.index)->set_inverted(r.extra != 0);
            return a;
        }
        if (!ports) ports = make_ports(n, ins, outs);
        a->m_terms = reinterpret_cast<uintptr_t>(ports) | 1;
        char* at = reinterpret_cast<char*>(a + 1);
        for (uint32_t i = 0; i < no; ++i, at += sizeof(CDB_ATOM_OTERM)) {
            const auto back = static_cast<uint64_t>(at - reinterpret_cast<char*>(a)) / 8;
            give_list(n, ::new (at) CDB_ATOM_OTERM(back << CDB_ATOM_TERM_WORD::BACK_SHIFT), outs[i].extra);
        }
        for (uint32_t i = 0; i < ni; ++i, at += sizeof(CDB_ATOM_ITERM)) {
            const auto back = static_cast<uint64_t>(at - reinterpret_cast<char*>(a)) / 8;
            ::new (at) CDB_ATOM_ITERM((back << CDB_ATOM_TERM_WORD::BACK_SHIFT) |
                                      (ins[i].extra ? CDB_ATOM_TERM_WORD::FLAG : 0));
        }
        return a;
    }

    // A parameter list in the netlist's blocks, shared by the atoms that name it.
    static CDB_ATOM_NODE::PARAMS* make_params(CDB_ATOM_NETLIST& n, const std::vector<CDB_ATOM_PARAMETER>& params) {
        using PARAMS = CDB_ATOM_NODE::PARAMS;
        const auto np = static_cast<uint32_t>(params.size());
        auto* p = static_cast<PARAMS*>(n.m_arena.take(PARAMS::bytes(np)));
        p->size = p->room = np;
        p->in_arena = 1;
        std::uninitialized_copy_n(params.data(), np, p->items());
        return p;
    }

    // A shape of the table: an atom's kind, type, marks and terminals.
    struct SHAPE {
        bool bb;
        CDB_ATOM_TYPE type;
        CDB_ATOM_BASIC_TYPE basic;
        CDB_ATOM_NODE::BOUNDARY boundary;
        bool skip;
        std::vector<TERM_RECORD> ins, outs;
        const CDB_ATOM_NODE::PORTS* ports = nullptr;
    };

    static bool read_shape(LOMB_READER& r, SHAPE& s) {
        const uint8_t flags = r.u8();
        s.bb = flags & 1;
        s.boundary = static_cast<CDB_ATOM_NODE::BOUNDARY>((flags >> 1) & 3);
        s.skip = (flags >> 3) & 1;
        s.type = static_cast<CDB_ATOM_TYPE>(r.uv());
        s.basic = static_cast<CDB_ATOM_BASIC_TYPE>(r.sv());
        const uint64_t ni = r.count(3);
        for (uint64_t i = 0; i < ni; ++i) {
            uint16_t pt = static_cast<uint16_t>(r.uv());
            uint16_t pi = static_cast<uint16_t>(r.uv());
            s.ins.push_back({pt, pi, r.u8() != 0 ? 1u : 0u});
        }
        const uint64_t no = r.count(2);
        for (uint64_t i = 0; i < no; ++i) {
            uint16_t pt = static_cast<uint16_t>(r.uv());
            uint16_t pi = static_cast<uint16_t>(r.uv());
            s.outs.push_back({pt, pi, 0});
        }
        return r.ok();
    }

    // The pool's memory a read of the payload at r takes, from its first
    // bytes (the earlier layouts, read into small netlists, say none).
    static uint64_t load_bytes(LOMB_READER& r) {
        if (r.u8() != LAYOUT_MARK || r.u8() != LAYOUT_VERSION) return 0;
        r.u8();  // modifiable
        const uint64_t count = r.count(3);
        return r.ok() ? pool_bytes_to_load(count, r.remaining()) : 0;
    }

    static std::unique_ptr<CDB_ATOM_NETLIST> read(LOMB_READER& r, HDB_NAMESPACE* ns, std::string* error) {
        auto n = std::make_unique<CDB_ATOM_NETLIST>();
        n->set_namespace(ns);
        const uint8_t first = r.u8();
        if (first != LAYOUT_MARK) {
            if (first > 1) return fail(r, error, "not an atom netlist model (unknown layout)");
            return read_full_records(r, *n, error, false, first != 0) ? std::move(n) : nullptr;
        }
        const uint8_t version = r.u8();
        if (version == LAYOUT_FULL_RECORDS)
            return read_full_records(r, *n, error, true, r.u8() != 0) ? std::move(n) : nullptr;
        if (version != LAYOUT_VERSION)
            return fail(r, error,
                        "atom netlist model has a layout this build does not know (written by a newer build?)");
        const bool modifiable = r.u8() != 0;
        const uint64_t count = r.count(3);
        n->m_nodes.reserve(count);
        mem_advise_huge_pages(n->m_nodes.data(), count * sizeof(CDB_ATOM_NODE*));
        if (count >= PREFAULT_ATOMS) mem_prefault_range(n->m_nodes.data(), count * sizeof(CDB_ATOM_NODE*));
        if (const uint64_t bytes = pool_bytes_to_load(count, r.remaining())) cdb_atom_pool_prefault(bytes);
        std::vector<SHAPE> shapes;
        std::vector<std::string_view> texts;
        std::vector<CDB_ATOM_NODE::PARAMS*> lists;
        std::vector<CDB_ATOM_PARAMETER> params;
        std::vector<TERM_RECORD> outs;
        auto text = [&]() -> std::string_view {
            const uint64_t t = r.uv();
            if (t < texts.size()) return texts[t];
            if (t > texts.size()) {
                r.fail();
                return {};
            }
            const uint64_t len = r.uv();
            return texts.emplace_back(cdb_atom_intern_text(r.view(len)));
        };
        int64_t last_name = -1;
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t s = r.uv();
            if (!r.ok()) return fail(r, error, "atom netlist model is truncated");
            if (s == shapes.size()) {
                if (!read_shape(r, shapes.emplace_back())) return fail(r, error, "atom netlist model is truncated");
            } else if (s > shapes.size()) {
                return fail(r, error, "atom netlist model names a shape it has not defined");
            }
            SHAPE& shape = shapes[s];
            HDB_INSTANCE_NAME* iname = nullptr;
            if (const uint64_t coded = r.uv()) {
                const uint64_t step = coded - 1;
                const int64_t id =
                    last_name + 1 +
                    ((step & 1) ? -static_cast<int64_t>(step >> 1) - 1 : static_cast<int64_t>(step >> 1));
                if (id < 0 || id > int64_t{UINT32_MAX} || (step >> 62))
                    return fail(r, error, "atom refers to a missing instance name");
                iname = ns ? ns->get_instance_name(static_cast<uint32_t>(id)) : nullptr;
                if (!iname)
                    return fail(r, error,
                                ns ? "atom refers to a missing instance name" : "atom netlist needs its names");
                last_name = id;
            }
            CDB_ATOM_NODE::PARAMS* list = nullptr;
            if (const uint64_t p = r.uv()) {
                if (p - 1 == lists.size() && r.ok()) {
                    const uint64_t np = r.count(2);
                    params.clear();
                    for (uint64_t i = 0; i < np && r.ok(); ++i) {
                        const std::string_view key = text();
                        params.emplace_back(key, text());
                    }
                    if (!r.ok()) return fail(r, error, "atom netlist model is truncated");
                    lists.push_back(make_params(*n, params));
                } else if (p - 1 > lists.size()) {
                    return fail(r, error, "atom netlist model names a parameter list it has not defined");
                }
                list = lists[p - 1];
            }
            // The count only sizes the list (it may count fanouts into other
            // netlists, which are not stored); a stored fanout takes a byte
            // at least of the sources below.
            outs = shape.outs;
            for (TERM_RECORD& o : outs) o.extra = static_cast<uint32_t>(std::min<uint64_t>(r.uv(), r.remaining()));
            if (!r.ok()) return fail(r, error, "atom netlist model is truncated");
            if (!shape.ports) shape.ports = make_ports(*n, shape.ins, shape.outs);
            CDB_ATOM_NODE* a =
                make_atom(*n, shape.bb, shape.type, iname, shape.basic, shape.ins, outs, shape.ports, list);
            a->m_boundary = shape.boundary;
            a->m_skip = shape.skip;
            if (shape.bb && !read_box(r, *static_cast<CDB_ATOM_BLACKBOX*>(a), ns, error)) return nullptr;
        }
        const std::vector<CDB_ATOM_NODE*>& nodes = n->m_nodes;
        for (uint64_t i = 0; i < nodes.size(); ++i)
            for (CDB_ATOM_ITERM* t : nodes[i]->iterms()) {
                const uint64_t c = r.uv();
                if (!c) continue;
                uint64_t src = 0;
                if (!step_within(i, c - 1, nodes.size(), &src))
                    return fail(r, error, "bad connection in atom netlist model");
                const CDB_ATOM_TERMS<CDB_ATOM_OTERM> from = nodes[src]->oterms();
                const uint64_t k = from.size() > 1 ? r.uv() : 0;
                if (!r.ok() || k >= from.size()) return fail(r, error, "bad connection in atom netlist model");
                CDB_ATOM_OTERM* o = from[k];
                add_fanout(o, t);
            }
        if (!r.ok()) return fail(r, error, "atom netlist model is truncated");
        n->set_modifiable(modifiable);
        return n;
    }

    // Records why a read stops (the first reason holds) and stops the reader.
    static bool refuse(LOMB_READER& r, std::string* error, const char* why) {
        if (error && error->empty()) *error = why;
        r.fail();
        return false;
    }
    static std::nullptr_t fail(LOMB_READER& r, std::string* error, const char* why) {
        refuse(r, error, why);
        return nullptr;
    }

    // A black box's ports and child netlist.
    static bool read_box(LOMB_READER& r, CDB_ATOM_BLACKBOX& box, HDB_NAMESPACE* ns, std::string* error) {
        const uint64_t nports = r.count(1);
        for (uint64_t i = 0; i < nports; ++i) box.add_port(r.str());
        if (r.u8()) {
            auto child = read(r, ns, error);
            if (!child) return refuse(r, error, "bad child atom netlist");
            box.set_child_netlist(std::move(child));
        }
        if (!r.ok()) return refuse(r, error, "atom netlist model is truncated");
        return true;
    }

    // The first and second layouts: every record in full. Atoms one after
    // another mostly repeat the texts of the one before (names always,
    // values often): the last text of each place is kept and taken again
    // when it repeats, without the table's lock; atoms read one after
    // another with equal parameters share one list.
    static bool read_full_records(LOMB_READER& r, CDB_ATOM_NETLIST& n, std::string* error, bool counted,
                                  bool modifiable) {
        HDB_NAMESPACE* ns = n.get_namespace();
        std::vector<TERM_RECORD> ins, outs;
        std::vector<CDB_ATOM_PARAMETER> params;
        CDB_ATOM_NODE::PARAMS* last_params = nullptr;
        const CDB_ATOM_NODE::PORTS* last_ports = nullptr;
        std::string_view recent[32];
        auto interned = [&recent](std::string_view text, uint64_t i, int which) {
            if (i >= std::size(recent) / 2) return cdb_atom_intern_text(text);
            std::string_view& last = recent[2 * i + which];
            if (last.data() == nullptr || last != text) last = cdb_atom_intern_text(text);
            return last;
        };
        uint64_t count = r.count(8);
        n.m_nodes.reserve(count);
        uint64_t num_inputs = 0;
        for (uint64_t k = 0; k < count; ++k) {
            bool bb = r.u8() != 0;
            auto type = static_cast<CDB_ATOM_TYPE>(r.uv());
            auto basic = static_cast<CDB_ATOM_BASIC_TYPE>(r.sv());
            uint64_t id = r.uv();
            HDB_INSTANCE_NAME* iname = nullptr;
            if (id) {
                iname = ns && id - 1 <= UINT32_MAX ? ns->get_instance_name(static_cast<uint32_t>(id - 1)) : nullptr;
                if (!iname)
                    return refuse(r, error,
                                  ns ? "atom refers to a missing instance name" : "atom netlist needs its names");
            }
            const auto boundary = static_cast<CDB_ATOM_NODE::BOUNDARY>(r.u8() & 3);
            const bool skip = r.u8() != 0;
            uint64_t ni = r.count(3);
            ins.clear();
            for (uint64_t i = 0; i < ni; ++i) {
                uint16_t pt = static_cast<uint16_t>(r.uv());
                uint16_t pi = static_cast<uint16_t>(r.uv());
                ins.push_back({pt, pi, r.u8() != 0 ? 1u : 0u});
            }
            num_inputs += ni;
            uint64_t no = r.count(2);
            outs.clear();
            for (uint64_t i = 0; i < no; ++i) {
                uint16_t pt = static_cast<uint16_t>(r.uv());
                uint16_t pi = static_cast<uint16_t>(r.uv());
                // The count only sizes the list; a stored fanout takes two
                // bytes at least of the sources below.
                outs.push_back(
                    {pt, pi, counted ? static_cast<uint32_t>(std::min<uint64_t>(r.uv(), r.remaining() / 2)) : 0u});
            }
            uint64_t np = r.count(2);
            params.clear();
            for (uint64_t i = 0; i < np; ++i) {
                std::string_view key = r.view(r.uv());
                std::string_view value = r.view(r.uv());
                params.emplace_back(interned(key, i, 0), interned(value, i, 1));
            }
            if (!r.ok()) return refuse(r, error, "atom netlist model is truncated");
            if (np &&
                !(last_params && last_params->size == np &&
                  std::equal(params.begin(), params.end(), last_params->items(), [](const auto& x, const auto& y) {
                      return x.first.data() == y.first.data() && x.second.data() == y.second.data() &&
                             x.second.size() == y.second.size();
                  })))
                last_params = make_params(n, params);
            if (!same_ports(last_ports, ins, outs)) last_ports = make_ports(n, ins, outs);
            CDB_ATOM_NODE* a = make_atom(n, bb, type, iname, basic, ins, outs, last_ports, np ? last_params : nullptr);
            a->m_boundary = boundary;
            a->m_skip = skip;
            if (bb && !read_box(r, *static_cast<CDB_ATOM_BLACKBOX*>(a), ns, error)) return false;
        }
        const std::vector<CDB_ATOM_NODE*>& nodes = n.m_nodes;
        if (counted) {
            for (CDB_ATOM_NODE* a : nodes)
                for (CDB_ATOM_ITERM* t : a->iterms()) {
                    uint64_t src = r.uv();
                    if (!src) continue;
                    uint64_t k = r.uv();
                    if (!r.ok() || src > nodes.size() || k >= nodes[src - 1]->oterms().size())
                        return refuse(r, error, "bad connection in atom netlist model");
                    CDB_ATOM_OTERM* o = nodes[src - 1]->oterms()[k];
                    add_fanout(o, t);
                }
            if (!r.ok()) return refuse(r, error, "atom netlist model is truncated");
            n.set_modifiable(modifiable);
            return true;
        }
        // The first layout's sources, twice: first each output's fanout
        // count (so its list is made once, at its size), then the connections.
        LOMB_READER again = r;
        for (uint64_t i = 0; i < num_inputs; ++i) {
            uint64_t src = r.uv();
            if (!src) continue;
            uint64_t k = r.uv();
            if (!r.ok() || src > nodes.size() || k >= nodes[src - 1]->oterms().size())
                return refuse(r, error, "bad connection in atom netlist model");
            std::atomic<uint32_t>& c = nodes[src - 1]->oterms()[k]->m_scratch;
            c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        if (!r.ok()) return refuse(r, error, "atom netlist model is truncated");
        for (CDB_ATOM_NODE* a : nodes)
            for (CDB_ATOM_OTERM* o : a->oterms()) {
                give_list(n, o, o->m_scratch.load(std::memory_order_relaxed));
            }
        for (CDB_ATOM_NODE* a : nodes)
            for (CDB_ATOM_ITERM* t : a->iterms()) {
                uint64_t src = again.uv();
                if (!src) continue;
                CDB_ATOM_OTERM* o = nodes[src - 1]->oterms()[again.uv()];
                add_fanout(o, t);
            }
        n.set_modifiable(modifiable);
        return true;
    }
};

bool cdb_atom_write_netlist(const CDB_ATOM_NETLIST& n, LOMB_WRITER& w) {
    BLOCK_ENCODER e(w);
    const bool ok = CDB_ATOM_CODEC::write(n, e);
    e.drain();
    return ok;
}

std::unique_ptr<CDB_ATOM_NETLIST> cdb_atom_read_netlist(LOMB_READER& r, HDB_NAMESPACE* ns, std::string* error) {
    return CDB_ATOM_CODEC::read(r, ns, error);
}

bool CDB_ATOM_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const {
    if (!m_netlist) {
        if (error) *error = "atom netlist model has no netlist";
        return false;
    }
    if (cdb_atom_write_netlist(*m_netlist, w)) return true;
    if (error) *error = "atom netlist names an instance name that is not in the names saved with it";
    return false;
}

size_t CDB_ATOM_LOMB_MODEL::load_memory(LOMB_READER& r) const {
    const uint64_t bytes = CDB_ATOM_CODEC::load_bytes(r);
    const size_t spare = cdb_atom_pool_spare_bytes();
    return bytes > spare ? static_cast<size_t>(bytes - spare) : 0;
}

bool CDB_ATOM_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) {
    auto n = cdb_atom_read_netlist(r, ctx.ns, error);
    if (!n) return false;
    if (m_own) delete m_netlist;
    m_netlist = n.release();
    m_own = true;
    return true;
}

std::string cdb_atom_compare(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b) {
    LOMB_WRITER wa, wb;
    cdb_atom_write_netlist(a, wa);
    cdb_atom_write_netlist(b, wb);
    if (wa.buffer() == wb.buffer()) return {};
    if (a.size() != b.size()) return "atom counts differ";
    for (size_t i = 0; i < a.size(); ++i) {
        const CDB_ATOM_NODE* x = a.raw_nodes()[i];
        const CDB_ATOM_NODE* y = b.raw_nodes()[i];
        if (x->get_atom_type() != y->get_atom_type() || x->iterms().size() != y->iterms().size() ||
            x->parameters() != y->parameters())
            return "atom " + std::to_string(i) + " differs";
    }
    return "atom netlists differ (connections or black-box children)";
}

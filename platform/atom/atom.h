// Atom netlist: the device-atom netlist that technology mapping produces.
// Nodes are atoms of a 16-bit atom type with input and output terminals;
// black boxes may hold a child atom netlist. The iterator walks a netlist
// flat (mode 0) or also through black-box children (mode 1).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lomb/lomb.h"

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_BLACKBOX;
class CDB_ATOM_OTERM;
struct CDB_ATOM_CODEC;

// Atoms and their terminals made one by one live in a pool of this library:
// no allocator header per object, and the objects made one after another sit
// side by side. Blocks freed are reused by later atoms of the same size.
// A netlist read from the design database instead cuts its atoms,
// terminals and their lists from whole chunks of the pool in stored order,
// and gives the chunks back at once when it goes; what is added or regrown
// after the read comes from the pool's blocks again.
void* cdb_atom_pool_allocate(size_t bytes);
void cdb_atom_pool_free(void* p, size_t bytes);
// Bytes of the pool's blocks and chunks handed out and not yet given back
// (larger objects come from the system allocator); bytes of the chunks the
// pool holds (mapped by the pool itself, apart from the system allocator).
size_t cdb_atom_pool_bytes_in_use();
size_t cdb_atom_pool_bytes_held();
// Whole chunks of the pool (cdb_atom_pool_chunk_bytes each) for a netlist's
// own blocks: counted in use until given back, then kept for the next.
size_t cdb_atom_pool_chunk_bytes();
void* cdb_atom_pool_take_chunk();
void cdb_atom_pool_give_chunk(void* chunk);
// Has chunks made ahead, their memory touched, on threads of their own
// (mem_prefault_large) until the spare chunks come to about bytes; returns
// at once. A read of a large netlist asks for its estimate first, so that
// first-touch faults of new memory happen beside the read, not in it.
void cdb_atom_pool_prefault(size_t bytes);
// The pool's chunks given back by netlists, waiting to serve the next (bytes).
size_t cdb_atom_pool_spare_bytes();

struct CDB_ATOM_POOLED {
    static void* operator new(size_t n) { return cdb_atom_pool_allocate(n); }
    static void operator delete(void* p, size_t n) { cdb_atom_pool_free(p, n); }
};

// Parameter texts are interned: the process keeps one copy of each distinct
// text until it ends, and atoms hold views of these copies.
std::string_view cdb_atom_intern_text(std::string_view text);

// One parameter of an atom: name and value, both interned texts.
using CDB_ATOM_PARAMETER = std::pair<std::string_view, std::string_view>;

// An atom's parameters in their order, as a view: valid until the atom's
// parameters change or the atom is deleted.
class CDB_ATOM_PARAMETERS {
public:
    CDB_ATOM_PARAMETERS(const CDB_ATOM_PARAMETER* b, const CDB_ATOM_PARAMETER* e) : m_begin(b), m_end(e) {}
    const CDB_ATOM_PARAMETER* begin() const { return m_begin; }
    const CDB_ATOM_PARAMETER* end() const { return m_end; }
    size_t size() const { return static_cast<size_t>(m_end - m_begin); }
    bool empty() const { return m_begin == m_end; }
    const CDB_ATOM_PARAMETER& operator[](size_t i) const { return m_begin[i]; }
    const CDB_ATOM_PARAMETER& front() const { return *m_begin; }
    const CDB_ATOM_PARAMETER& back() const { return m_end[-1]; }
    bool operator==(const CDB_ATOM_PARAMETERS& o) const;

private:
    const CDB_ATOM_PARAMETER* m_begin;
    const CDB_ATOM_PARAMETER* m_end;
};

// An atom's input or output terminals in their order, as a view: valid
// until the atom gets another terminal or is deleted. The terminals are
// either listed by address or (an atom read with its netlist) lie one after
// another.
template <class T>
class CDB_ATOM_TERMS {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T* const&;
        iterator() = default;
        iterator(const char* at, bool objects) : m_at(at), m_objects(objects) {}
        // A reference to the iterator's own copy of the address: valid
        // until the iterator moves on.
        T* const& operator*() const {
            m_current =
                m_objects ? const_cast<T*>(reinterpret_cast<const T*>(m_at)) : *reinterpret_cast<T* const*>(m_at);
            return m_current;
        }
        iterator& operator++() {
            m_at += m_objects ? sizeof(T) : sizeof(T*);
            return *this;
        }
        iterator operator++(int) {
            iterator r = *this;
            ++*this;
            return r;
        }
        bool operator==(const iterator& o) const { return m_at == o.m_at; }
        bool operator!=(const iterator& o) const { return m_at != o.m_at; }

    private:
        const char* m_at = nullptr;
        bool m_objects = false;
        mutable T* m_current = nullptr;
    };

    CDB_ATOM_TERMS(T* const* b, size_t n) : m_begin(reinterpret_cast<const char*>(b)), m_size(n), m_objects(false) {}
    // n terminals lying one after another from first.
    static CDB_ATOM_TERMS objects(const T* first, size_t n) { return CDB_ATOM_TERMS(first, n, true); }
    iterator begin() const { return iterator(m_begin, m_objects); }
    iterator end() const { return iterator(m_begin + m_size * step(), m_objects); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* operator[](size_t i) const {
        const char* at = m_begin + i * step();
        return m_objects ? const_cast<T*>(reinterpret_cast<const T*>(at)) : *reinterpret_cast<T* const*>(at);
    }
    T* at(size_t i) const {
        if (i >= m_size) throw std::out_of_range("atom terminal position");
        return (*this)[i];
    }
    T* front() const { return (*this)[0]; }
    T* back() const { return (*this)[m_size - 1]; }

private:
    CDB_ATOM_TERMS(const T* first, size_t n, bool objects)
        : m_begin(reinterpret_cast<const char*>(first)), m_size(n), m_objects(objects) {}
    size_t step() const { return m_objects ? sizeof(T) : sizeof(T*); }
    const char* m_begin;
    size_t m_size;
    bool m_objects;
};

using CDB_ATOM_TYPE = uint16_t;
using CDB_ATOM_BASIC_TYPE = int;
enum CDB_TRAVERSE : int { CDB_TRAVERSE_FLAT = 0, CDB_TRAVERSE_BLACKBOX = 1, CDB_TRAVERSE_2 = 2, CDB_TRAVERSE_ALL = 3 };

// A terminal keeps its atom and its port either in a head just before it
// (made on its own: "alone") or, read with its netlist, by lying after its
// atom at a known distance, its port in a table its atom shares with the
// atoms of the same shape. An address kept in a terminal's word takes its
// low 48 bits (user-space addresses; checked where one is stored).
struct CDB_ATOM_PORT {
    uint16_t type, index;
};

struct CDB_ATOM_TERM_WORD {
    static constexpr uint64_t ADDRESS = (uint64_t{1} << 48) - 1;
    static constexpr int BACK_SHIFT = 48;
    static constexpr uint64_t BACK_MAX = (uint64_t{1} << 14) - 1;  // in 8-byte steps
    static constexpr uint64_t FLAG = uint64_t{1} << 62;  // input: inverted; output: list in the netlist's blocks
    static constexpr uint64_t ALONE = uint64_t{1} << 63;
    static uint64_t address(const void* p);
};

class CDB_ATOM_ITERM {
public:
    CDB_ATOM_NODE* get_owner() const;
    CDB_ATOM_OTERM* get_source() const {
        return reinterpret_cast<CDB_ATOM_OTERM*>(m_word & CDB_ATOM_TERM_WORD::ADDRESS);
    }
    uint16_t get_port_type() const { return port().type; }
    uint16_t get_port_index() const { return port().index; }
    bool is_inverted() const { return (m_word & CDB_ATOM_TERM_WORD::FLAG) != 0; }
    void set_inverted(bool on) {
        m_word = on ? (m_word | CDB_ATOM_TERM_WORD::FLAG) : (m_word & ~CDB_ATOM_TERM_WORD::FLAG);
    }

private:
    friend class CDB_ATOM_OTERM;
    friend class CDB_ATOM_NODE;
    friend class CDB_ATOM_NETLIST;
    friend struct CDB_ATOM_CODEC;
    explicit CDB_ATOM_ITERM(uint64_t meta) : m_word(meta) {}
    CDB_ATOM_PORT port() const;
    void set_source(const CDB_ATOM_OTERM* o) {
        m_word = (m_word & ~CDB_ATOM_TERM_WORD::ADDRESS) | (o ? CDB_ATOM_TERM_WORD::address(o) : 0);
    }
    uint64_t m_word;  // source address, distance back to the atom, inverted, alone
};

class CDB_ATOM_OTERM {
public:
    CDB_ATOM_NODE* get_owner() const;
    uint16_t get_port_type() const { return port().type; }
    uint16_t get_port_index() const { return port().index; }
    // The inputs this output drives, in the order they were connected: a
    // view, valid until the output's connections change.
    CDB_ATOM_TERMS<CDB_ATOM_ITERM> fanouts() const { return CDB_ATOM_TERMS<CDB_ATOM_ITERM>(list(), m_num_fanouts); }
    // Room of the fanout list (at least its size).
    size_t fanout_room() const;
    void connect(CDB_ATOM_ITERM* t);
    void disconnect(CDB_ATOM_ITERM* t);

private:
    friend struct CDB_ATOM_CODEC;
    friend class CDB_ATOM_NODE;
    friend class CDB_ATOM_NETLIST;
    explicit CDB_ATOM_OTERM(uint64_t meta) : m_word(meta) {}
    CDB_ATOM_PORT port() const;
    // Lets go of the fanouts (their sources cleared) and of the list.
    void release();
    CDB_ATOM_ITERM** list() const { return reinterpret_cast<CDB_ATOM_ITERM**>(m_word & CDB_ATOM_TERM_WORD::ADDRESS); }
    bool list_in_arena() const { return (m_word & CDB_ATOM_TERM_WORD::FLAG) != 0; }
    void set_list(CDB_ATOM_ITERM** l, bool in_arena);
    void grow_fanouts();
    // The fanout list's address (a block of the system allocator whose room
    // is the size rounded up to a power of two, or one of the netlist's
    // blocks, full), the distance back to the atom and the marks.
    uint64_t m_word;
    uint32_t m_num_fanouts = 0;
    // The store's scratch word: the owner's position while a netlist is
    // written, the room of the fanout list while one is read.
    mutable std::atomic<uint32_t> m_scratch{0};
};

class CDB_ATOM_NODE : public CDB_ATOM_POOLED {
public:
    CDB_ATOM_NODE(CDB_ATOM_TYPE type, HDB_INSTANCE_NAME* iname, CDB_ATOM_BASIC_TYPE basic = 0)
        : m_iname(iname), m_basic(basic), m_type(type) {}
    virtual ~CDB_ATOM_NODE();
    CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_TYPE get_atom_type() const { return m_type; }
    CDB_ATOM_BASIC_TYPE get_basic_type() const { return m_basic; }
    HDB_INSTANCE_NAME* get_instance_name() const { return m_iname; }
    void set_instance_name(HDB_INSTANCE_NAME* n) { m_iname = n; }
    virtual CDB_ATOM_BLACKBOX* as_blackbox() { return nullptr; }
    virtual const CDB_ATOM_BLACKBOX* as_blackbox() const { return nullptr; }
    bool is_blackbox() const { return as_blackbox() != nullptr; }

    // Boundary ports stand for the ports of a black box's child netlist.
    enum BOUNDARY : uint8_t { NOT_BOUNDARY = 0, BOUNDARY_INPUT = 1, BOUNDARY_OUTPUT = 2, BOUNDARY_BIDIR = 3 };
    BOUNDARY get_boundary() const { return m_boundary; }
    void set_boundary(BOUNDARY b) { m_boundary = b; }
    bool is_boundary_port() const { return m_boundary != NOT_BOUNDARY; }
    bool is_input_boundary_port() const { return m_boundary == BOUNDARY_INPUT; }
    bool is_output_boundary_port() const { return m_boundary == BOUNDARY_OUTPUT; }
    bool is_bidir_boundary_port() const { return m_boundary == BOUNDARY_BIDIR; }
    // Skip mark: iterators pass over the atom unless asked to keep such atoms.
    bool has_skip_mark() const { return m_skip; }
    void set_skip_mark(bool on) { m_skip = on; }

    CDB_ATOM_ITERM* add_iterm(uint16_t port_type, uint16_t index = 0);
    CDB_ATOM_OTERM* add_oterm(uint16_t port_type, uint16_t index = 0);
    CDB_ATOM_TERMS<CDB_ATOM_ITERM> iterms() const {
        if (m_terms & 1)
            return CDB_ATOM_TERMS<CDB_ATOM_ITERM>::objects(
                reinterpret_cast<const CDB_ATOM_ITERM*>(reinterpret_cast<const char*>(this + 1) +
                                                        ports()->nout * sizeof(CDB_ATOM_OTERM)),
                ports()->nin);
        const TERMS* t = terms();
        return t ? CDB_ATOM_TERMS<CDB_ATOM_ITERM>(t->in(), t->nin) : CDB_ATOM_TERMS<CDB_ATOM_ITERM>(nullptr, 0);
    }
    CDB_ATOM_TERMS<CDB_ATOM_OTERM> oterms() const {
        if (m_terms & 1)
            return CDB_ATOM_TERMS<CDB_ATOM_OTERM>::objects(reinterpret_cast<const CDB_ATOM_OTERM*>(this + 1),
                                                           ports()->nout);
        const TERMS* t = terms();
        return t ? CDB_ATOM_TERMS<CDB_ATOM_OTERM>(t->out(), t->nout) : CDB_ATOM_TERMS<CDB_ATOM_OTERM>(nullptr, 0);
    }
    CDB_ATOM_PARAMETERS parameters() const;
    // Copies of the parameters (a snapshot that outlives changes to them).
    std::vector<std::pair<std::string, std::string>> get_parameter_vector() const;
    // The value of parameter name, or null when the atom does not have it.
    const std::string_view* find_parameter(std::string_view name) const;
    // Sets (or replaces) a parameter; add_parameter appends without looking
    // for one of the same name.
    void set_parameter(std::string_view name, std::string_view value);
    void add_parameter(std::string_view name, std::string_view value);
    void clear_parameters();

    // Port name text of (atom type, port type): "<atom type>.<port type>" of this library.
    static std::string static_get_input_port_string(CDB_ATOM_TYPE type, uint16_t port_type);
    static std::string static_get_output_port_string(CDB_ATOM_TYPE type, uint16_t port_type);

private:
    friend struct CDB_ATOM_CODEC;
    friend class CDB_ATOM_NETLIST;
    friend class CDB_ATOM_ITERM;
    friend class CDB_ATOM_OTERM;
    // Widest first: the small fields share one word.
    HDB_INSTANCE_NAME* m_iname;
    CDB_ATOM_BASIC_TYPE m_basic;
    CDB_ATOM_TYPE m_type;
    BOUNDARY m_boundary = NOT_BOUNDARY;
    bool m_skip : 1 = false;
    bool m_in_arena : 1 = false;  // in the blocks of the netlist that read it
    // The ports of the terminals an atom read with its netlist holds after
    // itself (outputs, then inputs), shared by the atoms of one shape.
    struct PORTS {
        uint32_t nin, nout;
        CDB_ATOM_PORT* port() { return reinterpret_cast<CDB_ATOM_PORT*>(this + 1); }
        const CDB_ATOM_PORT* port() const { return reinterpret_cast<const CDB_ATOM_PORT*>(this + 1); }
        static size_t bytes(uint32_t nin, uint32_t nout) {
            return sizeof(PORTS) + (size_t{nin} + nout) * sizeof(CDB_ATOM_PORT);
        }
    };
    // The terminal lists by address: one block of the system allocator of
    // their sizes, their rooms, the ports of terminals read after the atom
    // (when it got more terminals after the read) and the addresses. It
    // comes from the system allocator, not the pool: lists regrown while an
    // atom is built would leave the pool's free lists scattered for the
    // terminals made later.
    struct TERMS {
        uint32_t nin, nout, room_in, room_out;
        const PORTS* ports;
        CDB_ATOM_ITERM** in() const { return reinterpret_cast<CDB_ATOM_ITERM**>(const_cast<TERMS*>(this + 1)); }
        CDB_ATOM_OTERM** out() const {
            return reinterpret_cast<CDB_ATOM_OTERM**>(reinterpret_cast<void**>(const_cast<TERMS*>(this + 1)) + room_in);
        }
        static size_t bytes(uint32_t room_in, uint32_t room_out) {
            return sizeof(TERMS) + (size_t{room_in} + room_out) * sizeof(void*);
        }
    };
    // Null, a TERMS block, or the PORTS of terminals lying after the atom
    // with the low bit set.
    uintptr_t m_terms = 0;
    const TERMS* terms() const { return reinterpret_cast<const TERMS*>(m_terms); }
    TERMS* terms() { return reinterpret_cast<TERMS*>(m_terms); }
    const PORTS* ports() const {
        return (m_terms & 1) ? reinterpret_cast<const PORTS*>(m_terms & ~uintptr_t{1})
               : m_terms     ? terms()->ports
                             : nullptr;
    }
    void grow_terms(uint32_t room_in, uint32_t room_out);
    template <class T>
    T* make_alone(uint16_t port_type, uint16_t index);
    template <class T>
    static void release_term(T* t);
    // The parameter list: a pool block of its size, its room and the
    // parameters (null while there are none). A list read with the netlist
    // lies in the netlist's blocks and may be shared by the atoms read one
    // after another with equal parameters: it is never changed in place
    // but copied to a pool block first.
    struct PARAMS;
    PARAMS* m_params = nullptr;
    void append_parameter(std::string_view name, std::string_view value);
    void move_parameters(uint32_t room);
};

// The head of a terminal made on its own, just before it.
struct CDB_ATOM_TERM_HEAD {
    CDB_ATOM_NODE* owner;
    CDB_ATOM_PORT port;
    uint32_t unused;
};

// The atom of a terminal at `at` whose word is `word`: the head before a
// terminal made on its own, else the distance back that the word keeps.
inline CDB_ATOM_NODE* cdb_atom_term_owner(const void* at, uint64_t word) {
    const char* c = static_cast<const char*>(at);
    if (word & CDB_ATOM_TERM_WORD::ALONE)
        return reinterpret_cast<const CDB_ATOM_TERM_HEAD*>(c - sizeof(CDB_ATOM_TERM_HEAD))->owner;
    return reinterpret_cast<CDB_ATOM_NODE*>(
        const_cast<char*>(c) - ((word >> CDB_ATOM_TERM_WORD::BACK_SHIFT) & CDB_ATOM_TERM_WORD::BACK_MAX) * 8);
}

inline CDB_ATOM_NODE* CDB_ATOM_ITERM::get_owner() const { return cdb_atom_term_owner(this, m_word); }

inline CDB_ATOM_NODE* CDB_ATOM_OTERM::get_owner() const { return cdb_atom_term_owner(this, m_word); }

inline CDB_ATOM_PORT CDB_ATOM_ITERM::port() const {
    const char* at = reinterpret_cast<const char*>(this);
    if (m_word & CDB_ATOM_TERM_WORD::ALONE)
        return reinterpret_cast<const CDB_ATOM_TERM_HEAD*>(at - sizeof(CDB_ATOM_TERM_HEAD))->port;
    const CDB_ATOM_NODE* a = get_owner();
    const CDB_ATOM_NODE::PORTS* p = a->ports();
    const char* first = reinterpret_cast<const char*>(a + 1) + p->nout * sizeof(CDB_ATOM_OTERM);
    return p->port()[p->nout + static_cast<size_t>(at - first) / sizeof(CDB_ATOM_ITERM)];
}

inline CDB_ATOM_PORT CDB_ATOM_OTERM::port() const {
    const char* at = reinterpret_cast<const char*>(this);
    if (m_word & CDB_ATOM_TERM_WORD::ALONE)
        return reinterpret_cast<const CDB_ATOM_TERM_HEAD*>(at - sizeof(CDB_ATOM_TERM_HEAD))->port;
    const CDB_ATOM_NODE* a = get_owner();
    return a->ports()->port()[static_cast<size_t>(at - reinterpret_cast<const char*>(a + 1)) / sizeof(CDB_ATOM_OTERM)];
}

class CDB_ATOM_BLACKBOX : public CDB_ATOM_NODE {
public:
    CDB_ATOM_BLACKBOX(CDB_ATOM_TYPE type, HDB_INSTANCE_NAME* iname) : CDB_ATOM_NODE(type, iname) {}
    ~CDB_ATOM_BLACKBOX() override;
    CDB_ATOM_BLACKBOX* as_blackbox() override { return this; }
    const CDB_ATOM_BLACKBOX* as_blackbox() const override { return this; }
    CDB_ATOM_NETLIST* get_child_netlist() const { return m_child.get(); }
    void set_child_netlist(std::unique_ptr<CDB_ATOM_NETLIST> n);
    size_t num_ports() const { return m_ports.size(); }
    const std::string& get_port_by_index(size_t i) const { return m_ports[i]; }
    void add_port(const std::string& name) { m_ports.push_back(name); }

private:
    std::unique_ptr<CDB_ATOM_NETLIST> m_child;
    std::vector<std::string> m_ports;
};

// Iterator over atoms (see header comment; rules in skip_to_valid).
template <int N = 0>
class CDB_ATOM_ITERATOR {
public:
    CDB_ATOM_ITERATOR() = default;
    CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* nl, CDB_TRAVERSE mode, bool keep_skipped, bool blackbox_list,
                      bool at_end);
    CDB_ATOM_NODE* operator*() const;
    CDB_ATOM_ITERATOR& operator++();
    bool operator==(const CDB_ATOM_ITERATOR& o) const {
        return m_current.netlist == o.m_current.netlist && m_current.it == o.m_current.it &&
               m_stack.size() == o.m_stack.size();
    }
    bool operator!=(const CDB_ATOM_ITERATOR& o) const { return !(*this == o); }
    // Moves forward to the next position the mode accepts (staying when the current one is accepted).
    void skip_to_valid();
    size_t depth() const { return m_stack.size(); }

private:
    struct POSITION {
        const CDB_ATOM_NETLIST* netlist = nullptr;
        size_t it = 0;
    };
    const std::vector<CDB_ATOM_NODE*>& list_of(const CDB_ATOM_NETLIST* n) const;
    size_t get_atom_iterator_end(const CDB_ATOM_NETLIST* n) const { return list_of(n).size(); }
    POSITION m_current;
    std::vector<POSITION> m_stack;
    CDB_TRAVERSE m_mode = CDB_TRAVERSE_FLAT;
    bool m_keep_skipped = false;
    bool m_blackbox_list = false;
};

class CDB_ATOM_NETLIST {
public:
    CDB_ATOM_NETLIST() = default;
    ~CDB_ATOM_NETLIST();
    CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
    CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

    CDB_ATOM_NODE* add_node(std::unique_ptr<CDB_ATOM_NODE> n);
    const std::vector<CDB_ATOM_NODE*>& raw_nodes() const { return m_nodes; }
    const std::vector<CDB_ATOM_NODE*>& blackboxes() const { return m_blackboxes; }
    size_t size() const { return m_nodes.size(); }
    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool on) { m_modifiable = on; }
    HDB_NAMESPACE* get_namespace() const { return m_ns; }
    void set_namespace(HDB_NAMESPACE* ns) { m_ns = ns; }

    using ITERATOR = CDB_ATOM_ITERATOR<0>;
    ITERATOR begin_node_list(CDB_TRAVERSE mode = CDB_TRAVERSE_FLAT, bool keep_skipped = false,
                             bool blackbox_list = false) const {
        return ITERATOR(this, mode, keep_skipped, blackbox_list, false);
    }
    ITERATOR end_node_list(CDB_TRAVERSE mode = CDB_TRAVERSE_FLAT, bool keep_skipped = false,
                           bool blackbox_list = false) const {
        return ITERATOR(this, mode, keep_skipped, blackbox_list, true);
    }
    struct RANGE {
        ITERATOR b, e;
        ITERATOR begin() const { return b; }
        ITERATOR end() const { return e; }
    };
    RANGE nodes(CDB_TRAVERSE mode = CDB_TRAVERSE_FLAT, bool keep_skipped = false, bool blackbox_list = false) const {
        return RANGE{begin_node_list(mode, keep_skipped, blackbox_list),
                     end_node_list(mode, keep_skipped, blackbox_list)};
    }

private:
    friend struct CDB_ATOM_CODEC;
    // Chunks of the pool the objects read with the netlist are cut from, in
    // the order they are made (a request too large for one has a block of
    // its own); given back with the netlist.
    class ARENA {
    public:
        ARENA() = default;
        ARENA(const ARENA&) = delete;
        ARENA& operator=(const ARENA&) = delete;
        ~ARENA();
        void* take(size_t bytes);

    private:
        std::vector<void*> m_chunks;
        std::vector<void*> m_large;
        char* m_bump = nullptr;
        char* m_end = nullptr;
    };
    std::vector<CDB_ATOM_NODE*> m_nodes;
    std::vector<CDB_ATOM_NODE*> m_blackboxes;
    bool m_modifiable = true;
    HDB_NAMESPACE* m_ns = nullptr;
    ARENA m_arena;
};

// Process-wide change notifier: one switchable channel per kind of change.
class CDB_ATOM_NOTIFIER {
public:
    enum CHANNEL : int { NODE_ADDED = 0, NODE_REMOVED = 1, CONNECTION = 2, PARAMETER = 3, NUM_CHANNELS = 4 };
    static CDB_ATOM_NOTIFIER& get_notifier();
    void set_enabled(int channel, bool on) {
        if (channel >= 0 && channel < NUM_CHANNELS) m_on[channel] = on;
    }
    void set_all_enabled(bool on) {
        for (bool& b : m_on) b = on;
    }
    bool is_enabled(int channel) const { return channel >= 0 && channel < NUM_CHANNELS && m_on[channel]; }

private:
    bool m_on[NUM_CHANNELS] = {true, true, true, true};
};

// Stored atom netlist ("netlist" model).
class CDB_ATOM_LOMB_MODEL : public LOMB_MODEL {
public:
    static constexpr const char* s_model_type_string = "cdb_atom_netlist";
    CDB_ATOM_LOMB_MODEL() : LOMB_MODEL(s_model_type_string) {}
    explicit CDB_ATOM_LOMB_MODEL(CDB_ATOM_NETLIST* n, bool own = true)
        : LOMB_MODEL(s_model_type_string), m_netlist(n), m_own(own) {}
    ~CDB_ATOM_LOMB_MODEL() override {
        if (m_own) delete m_netlist;
    }
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    CDB_ATOM_NETLIST* orphan_payload() {
        auto* n = m_netlist;
        m_netlist = nullptr;
        return n;
    }
    bool write_payload(LOMB_WRITER& w, std::string* error) const override;
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) override;
    size_t load_memory(LOMB_READER& r) const override;

private:
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    bool m_own = true;
};
using CDB_ATOM_MODEL_HANDLER = LOMB_SIMPLE_MODEL_HANDLER<CDB_ATOM_LOMB_MODEL>;

// False when an atom names an instance name outside the namespace the
// writer was told of (LOMB_WRITER::set_names).
bool cdb_atom_write_netlist(const CDB_ATOM_NETLIST& n, LOMB_WRITER& w);
std::unique_ptr<CDB_ATOM_NETLIST> cdb_atom_read_netlist(LOMB_READER& r, HDB_NAMESPACE* ns, std::string* error);
// Empty when equal, else the first difference (recursive through black boxes).
std::string cdb_atom_compare(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b);

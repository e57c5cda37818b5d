// Design data model: databases of modules with instances, inst ports,
// module ports, nets, port/net/instance buses, parameters and typed
// properties, and the library manager's primitive cells.
//
// Memory layout: objects come from per-database pools, names are interned
// in a per-database arena (8 bytes per object), rarely used data
// (properties, source locations, initial values, user parameters) lives in
// a lazily made side record, and an instance keeps its inst ports in one
// array. Every list keeps insertion order and may be changed while it is
// walked (see ddm_list.h). Nothing here is thread-safe; one design is
// edited by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ddm/ddm_list.h"
#include "sgate/sgate.h"

class DDM_DB;
class DDM_MODULE;
class DDM_INSTANCE;
class DDM_INST_PORT;
class DDM_PORT;
class DDM_NET;
class DDM_PORT_BUS;
class DDM_NET_BUS;
class DDM_INSTANCE_BUS;
class DDM_LIBRARY_MANAGER;
class DDM_HIER_MODULE;

// How names are written: hierarchy separators and the bus member format.
// The model stores bus member names as made ("a[3]"); the style is kept for
// callers that pass it.
struct DDM_NAME_STYLE {
    int m_int = 0;
    bool m_flag1 = false;
    bool m_flag2 = false;
    char m_hier_separator = '|';
    char m_separator2 = '|';
    const char* m_bus_format = "[%d:%d]";
};

struct DDM_SRC_LOCATION {
    std::string file;
    int line = 0;
};

// Opaque byte blob property (e.g. "LUTMASK": 64-bit mask then 32-bit count).
struct DDM_APP_DATA {
    std::vector<uint8_t> bytes;
    bool operator==(const DDM_APP_DATA& o) const { return bytes == o.bytes; }
};

using DDM_PROP_VALUE =
    std::variant<bool, int, unsigned, int64_t, uint64_t, float, std::string, double, DDM_APP_DATA>;
// Name of the alternative a value holds ("bool", "int", ...).
const char* ddm_get_name_of_prop_type(const DDM_PROP_VALUE& v);

// A parameter value. Alternatives are only ever added at the end: callers
// compare and keep the alternative's index.
using DDM_PARAM_VALUE = std::variant<unsigned, int, std::string, bool, int64_t, double, uint64_t>;
std::string ddm_param_value_to_string(const DDM_PARAM_VALUE& v);

// The attribute type of a declared parameter value, as the primitive library
// numbers the integer types: 1 int, 2 unsigned, 3 64-bit signed, 4 64-bit
// unsigned; 0 for any other (text, bool, double).
enum DDM_PARAM_ATTRIBUTE_TYPE {
    DDM_PARAM_ATTRIBUTE_OTHER = 0,
    DDM_PARAM_ATTRIBUTE_INT = 1,
    DDM_PARAM_ATTRIBUTE_UINT = 2,
    DDM_PARAM_ATTRIBUTE_INT64 = 3,
    DDM_PARAM_ATTRIBUTE_UINT64 = 4,
};
DDM_PARAM_ATTRIBUTE_TYPE ddm_param_attribute_type(const DDM_PARAM_VALUE& v);

// An ordered set of parameter values (name -> value), in insertion order.
class DDM_PARAM_VALUES {
public:
    void set(const std::string& name, DDM_PARAM_VALUE value);
    const DDM_PARAM_VALUE* find(const std::string& name) const;
    const std::vector<std::pair<std::string, DDM_PARAM_VALUE>>& values() const { return m_values; }

private:
    std::vector<std::pair<std::string, DDM_PARAM_VALUE>> m_values;
};

// One parameter of an instance as read: its value, and the module's default.
class DDM_PARAM_HANDLE {
public:
    DDM_PARAM_HANDLE() = default;
    DDM_PARAM_HANDLE(std::string name, const DDM_PARAM_VALUE* value, const DDM_PARAM_VALUE* def)
        : m_name(std::move(name)), m_value(value), m_default(def) {}
    bool is_valid() const { return m_value != nullptr; }
    const std::string& get_name() const { return m_name; }
    // Empty when invalid or not convertible.
    std::optional<bool> get_as_bool() const;
    std::optional<unsigned> get_as_uint() const;
    std::optional<int> get_as_int() const;
    std::optional<std::string> get_as_string(bool) const { return get_as_string(); }
    std::optional<std::string> get_as_string() const;
    bool value_is_default() const;
    const DDM_PARAM_VALUE* value() const { return m_value; }

private:
    std::string m_name;
    const DDM_PARAM_VALUE* m_value = nullptr;
    const DDM_PARAM_VALUE* m_default = nullptr;
};

struct DDM_BUS_DIMENSION {
    int left = 0;
    int right = 0;
    int width() const { return (left > right ? left - right : right - left) + 1; }
};

// Side record of rarely used data; made on first use.
struct DDM_EXTRA {
    std::vector<std::pair<std::string, DDM_PROP_VALUE>> props;
    uint32_t file_id = 0;  // 0 = no location
    int line = 0;
    int8_t initial_value = -1;  // -1 none, else 0/1
    std::vector<std::pair<std::string, DDM_PARAM_VALUE>> params;  // instance overrides
    // properties of inst ports, by port index (kept with the instance)
    std::vector<std::pair<uint32_t, std::pair<std::string, DDM_PROP_VALUE>>> iport_props;
};

// Common part of every object that carries properties and a location.
class DDM_OBJECT {
public:
    // The value, or none. Known "GTN:" properties always hold their own type.
    std::optional<DDM_PROP_VALUE> find_property(const std::string& name) const;
    const DDM_PROP_VALUE* find_property_ptr(const std::string& name) const {
        // Most objects hold no property at all: answered without a search.
        if (!m_prop_bits && !m_extra) return nullptr;
        return find_held_property(name);
    }
    bool has_property(const std::string& name) const { return find_property_ptr(name) != nullptr; }
    // The bool properties kept as bits (see m_prop_bits), by number, for
    // callers that read or set one on every object of a design.
    enum BIT_PROPERTY { BIT_ASSIGNMENTS_LOADED = 0 };
    // 1 or 0 when the property is set as a bool; -1 when it is not (a value
    // of another type may then be held under its name: ask by name).
    int bit_property(BIT_PROPERTY k) const {
        return (m_prop_bits >> (2 * k) & 1) ? (m_prop_bits >> (2 * k + 1) & 1) : -1;
    }
    // As set_property with the property's name and a bool.
    void set_bit_property(BIT_PROPERTY k, bool value) {
        if (m_extra) {
            set_bit_property_held(k, value);
            return;
        }
        m_prop_bits = static_cast<uint8_t>((m_prop_bits & ~(3u << (2 * k))) | ((value ? 3u : 1u) << (2 * k)));
    }
    // Sets (replaces) a property. A known property name with a value of the
    // wrong type is refused as an internal error of the caller.
    void set_property(const std::string& name, DDM_PROP_VALUE value);
    bool remove_property(const std::string& name);
    std::vector<std::pair<std::string, DDM_PROP_VALUE>> iter_properties() const;

    DDM_SRC_LOCATION get_src_location() const;
    void set_src_location(const DDM_SRC_LOCATION& loc);
    void set_src_location(const std::string& file, int line) { set_src_location(DDM_SRC_LOCATION{file, line}); }

    bool has_initial_value() const { return m_extra && m_extra->initial_value >= 0; }
    bool get_initial_value() const { return m_extra && m_extra->initial_value == 1; }
    void set_initial_value(bool v) { extra().initial_value = v ? 1 : 0; }
    void clear_initial_value() {
        if (m_extra) m_extra->initial_value = -1;
    }

protected:
    DDM_EXTRA& extra() {
        if (!m_extra) m_extra = std::make_unique<DDM_EXTRA>();
        return *m_extra;
    }
    std::unique_ptr<DDM_EXTRA> m_extra;
    bool remove_from_side_record(const std::string& name);
    const DDM_PROP_VALUE* find_held_property(const std::string& name) const;
    void set_bit_property_held(BIT_PROPERTY k, bool value);
    // Set in m_prop_bits while an instance keeps its gate node's data out of
    // the side record (see DDM_INSTANCE::set_kept_data); bits 0-1 belong to
    // the bit properties.
    static constexpr uint8_t k_kept_data_bit = 0x80;
    // Moves kept data into the side record as an ordinary property.
    void spill_kept_data();
    // Bool properties set on most objects of a design are kept as bits
    // here instead of in the side record (two bits each: set, value); they
    // read, change and list like any other property and are listed after
    // the side record's. A value of another type goes to the side record.
    // The byte sits in the tail padding: derived classes put a small member
    // next to it so that their size does not grow.
    uint8_t m_prop_bits = 0;
};

// Checks a value against the type a known property name must hold; false
// (with the expected type name) when it does not match.
bool ddm_property_type_ok(const std::string& name, const DDM_PROP_VALUE& v, const char** expected);

// ---------------------------------------------------------------------------

class DDM_INST_PORT {
public:
    // The owning instance is kept once, in front of the instance's inst-port array.
    DDM_INSTANCE* get_inst() const {
        return reinterpret_cast<DDM_INSTANCE* const*>(this - m_index)[-1];
    }
    DDM_NET* get_net() const { return m_net; }
    DDM_PORT* get_port() const;
    uint32_t get_index() const { return m_index; }
    // The module port's name ("d", "data[3]").
    std::string get_name(const DDM_NAME_STYLE& = {}) const;
    // The module port's direction (DDM_PORT::DIR_TYPE), kept here so that a
    // walk over connections need not reach the module: set when the inst
    // port is made and whenever the module port's direction changes.
    int get_dir() const { return m_dir; }
    bool is_input() const { return m_dir == DIR_INPUT; }
    bool is_output() const { return m_dir == DIR_OUTPUT; }
    bool is_bidir() const { return m_dir == DIR_BIDIR; }
    // Connects to net (after leaving any former net).
    void connect(DDM_NET* net);
    // As connect, for a writer that wires the instances it placed in the
    // net's module and made sure of that once per instance: the instance is
    // not read here (in a big netlist its line is mostly far from cache
    // when its inputs are wired). A net of another module is the caller's
    // error and is not caught.
    void connect_in_module(DDM_NET* net);
    void disconnect();
    // Removes the inst port from its instance (it must be unconnected).
    void deallocate();
    bool is_inverted() const { return m_flags & FLAG_INVERTED; }
    void set_inverted(bool on) { m_flags = on ? (m_flags | FLAG_INVERTED) : (m_flags & ~FLAG_INVERTED); }
    bool is_alive() const { return !(m_flags & FLAG_DEAD); }

    std::optional<DDM_PROP_VALUE> find_property(const std::string& name) const;
    void set_property(const std::string& name, DDM_PROP_VALUE value);
    bool remove_property(const std::string& name);

private:
    friend class DDM_INSTANCE;
    friend class DDM_NET;
    friend class DDM_PORT;
    enum : uint8_t { FLAG_INVERTED = 1, FLAG_DEAD = 2 };
    // The values of DDM_PORT::DIR_TYPE (declared below).
    enum : uint8_t { DIR_INPUT = 0, DIR_OUTPUT = 1, DIR_BIDIR = 2, DIR_UNSET = 3 };
    DDM_NET* m_net = nullptr;
    uint16_t m_index = 0;
    uint8_t m_flags = 0;
    uint8_t m_dir = DIR_UNSET;
};
static_assert(sizeof(void*) != 8 || sizeof(DDM_INST_PORT) == 16, "an inst port is a net pointer and 8 bytes");

class DDM_PORT : public DDM_OBJECT {
public:
    enum DIR_TYPE { INPUT = 0, OUTPUT = 1, BIDIR = 2, UNSET = 3 };
    static_assert(int(INPUT) == int(DDM_INST_PORT::DIR_INPUT) && int(OUTPUT) == int(DDM_INST_PORT::DIR_OUTPUT) &&
                  int(BIDIR) == int(DDM_INST_PORT::DIR_BIDIR) && int(UNSET) == int(DDM_INST_PORT::DIR_UNSET));
    // New port at index (an existing port there moves up); connects net when given.
    static DDM_PORT* allocate(DDM_MODULE* module, const std::string& name, int index, DDM_NET* net,
                              DIR_TYPE dir);
    DDM_MODULE* get_parent() const { return m_parent; }
    DDM_NET* get_net() const { return m_net; }
    int get_index() const { return m_index; }
    const std::string& get_name(const DDM_NAME_STYLE& = {}) const { return m_name; }
    void set_name(const std::string& n) { m_name = n; }
    DDM_PORT_BUS* get_bus() const { return m_bus; }
    DIR_TYPE get_dir() const { return m_dir; }
    bool is_input() const { return m_dir == INPUT; }
    bool is_output() const { return m_dir == OUTPUT; }
    bool is_bidir() const { return m_dir == BIDIR; }
    // A new direction shows on the inst ports of every instance of the module.
    void set_input() { set_dir(INPUT); }
    void set_output() { set_dir(OUTPUT); }
    void set_bidir() { set_dir(BIDIR); }
    void set_dir(DIR_TYPE dir);
    void connect(DDM_NET* net);
    void disconnect();
    bool is_inverted() const { return m_inverted; }
    void set_inverted(bool on) { m_inverted = on; }

private:
    friend class DDM_MODULE;
    friend class DDM_NET;
    friend class DDM_PORT_BUS;
    bool m_inverted = false;
    int m_index = 0;
    DDM_MODULE* m_parent = nullptr;
    DDM_NET* m_net = nullptr;
    DDM_PORT_BUS* m_bus = nullptr;
    std::string m_name;
    DIR_TYPE m_dir = UNSET;
};

class DDM_NET : public DDM_OBJECT {
public:
    static DDM_NET* allocate(DDM_MODULE* module, const std::string& name, bool synthesized = false);
    // As allocate, named by a text the module's database already keeps (the
    // name_cstr() of another of its objects, say the instance that drives
    // the net): the net shares that text instead of storing a copy. Stored
    // texts stay as long as the database, whatever becomes of their object.
    static DDM_NET* allocate_with_stored_name(DDM_MODULE* module, const char* stored_name);
    // Disconnects everything and deletes the net (also during a walk of nets).
    void deallocate();
    DDM_MODULE* get_parent() const { return m_parent; }
    std::string get_name(const DDM_NAME_STYLE& = {}) const { return m_name ? m_name : ""; }
    const char* name_cstr() const { return m_name ? m_name : ""; }
    void set_name(const std::string& n);
    DDM_NET_BUS* get_bus() const { return m_bus; }
    // Connections in the order they were made (a copy: safe to edit while walking).
    std::vector<DDM_INST_PORT*> iter_inst_ports() const { return {m_iports, m_iports + m_num_iports}; }
    std::vector<DDM_PORT*> iter_ports() const { return m_ports ? *m_ports : std::vector<DDM_PORT*>{}; }
    // Read-only views without copying.
    std::span<DDM_INST_PORT* const> inst_ports() const { return {m_iports, m_num_iports}; }
    size_t num_ports() const { return m_ports ? m_ports->size() : 0; }
    DDM_PORT* port_at(size_t i) const { return (*m_ports)[i]; }
    bool is_power() const { return m_flags & FLAG_POWER; }
    bool is_ground() const { return m_flags & FLAG_GROUND; }
    void set_is_power(bool on);
    void set_is_ground(bool on);
    // This net takes over every connection of other; other is deleted.
    void merge(DDM_NET* other);
    // Room for n inst-port connections in all, for a caller that knows how
    // many the net will get: its list then does not grow on the way.
    void reserve_inst_ports(uint32_t n);
    uint32_t get_slot() const { return m_slot; }

private:
    friend class DDM_MODULE;
    friend class DDM_INST_PORT;
    friend class DDM_PORT;
    friend class DDM_INSTANCE;
    friend class DDM_NET_BUS;
    template <typename T>
    friend class DDM_POOL;
    enum : uint8_t { FLAG_POWER = 1, FLAG_GROUND = 2 };
    void add_iport(DDM_INST_PORT* p);
    void remove_iport(DDM_INST_PORT* p);
    void replace_iport(DDM_INST_PORT* from, DDM_INST_PORT* to);
    void add_port(DDM_PORT* p);
    void remove_port(DDM_PORT* p);

    uint8_t m_flags = 0;
    uint32_t m_slot = 0;
    DDM_MODULE* m_parent = nullptr;
    const char* m_name = nullptr;
    DDM_INST_PORT** m_iports = nullptr;  // from the database's small-block pool
    uint32_t m_num_iports = 0;
    uint32_t m_cap_iports = 0;
    std::unique_ptr<std::vector<DDM_PORT*>> m_ports;
    DDM_NET_BUS* m_bus = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(DDM_NET) == 64, "a net stays one cache line");

// Ordering of a module's constant-net set: model order.
struct DDM_NET_COMPARE {
    bool operator()(const DDM_NET* a, const DDM_NET* b) const { return a->get_slot() < b->get_slot(); }
};

class DDM_INSTANCE : public DDM_OBJECT {
public:
    // New instance of module in parent, with one unconnected inst port per port.
    static DDM_INSTANCE* allocate(DDM_MODULE* parent, DDM_MODULE* module, const std::string& name);
    void deallocate();
    DDM_MODULE* get_module() const { return m_module; }
    DDM_MODULE* get_parent() const { return m_parent; }
    DDM_DB* get_db() const;
    std::string get_name(const DDM_NAME_STYLE& = {}) const { return m_name ? m_name : ""; }
    const char* name_cstr() const { return m_name ? m_name : ""; }
    void set_name(const std::string& n, bool = false);
    DDM_INSTANCE_BUS* get_bus() const { return m_bus; }
    std::string get_file_name() const { return get_src_location().file; }

    // Inst ports in port order (removed ones skipped).
    std::vector<DDM_INST_PORT*> iter_inst_ports() const;
    uint32_t num_inst_ports() const { return m_num_iports; }
    DDM_INST_PORT* get_inst_port_by_index(uint32_t index) const {
        if (index >= m_num_iports || !m_iports[index].is_alive()) return nullptr;
        return &m_iports[index];
    }
    // Where the inst-port array lies (removed ports included), for callers
    // that fetch it into cache ahead of a walk; reading it needs no care.
    const void* inst_port_memory() const { return m_iports; }
    DDM_INST_PORT* get_inst_port_for_port(const DDM_PORT* port) const;
    DDM_INST_PORT* find_inst_port(const std::string& name) const;

    // Parameters: the instance's own value, else the module's declared one.
    DDM_PARAM_HANDLE get_param_handle(const std::string& name, bool = false) const;
    std::vector<DDM_PARAM_HANDLE> get_user_param_handles() const;
    void set_param(const std::string& name, DDM_PARAM_VALUE value);
    // Changes the parameters of a primitive: the instance moves to the cell
    // for the new values and keeps the connections of ports that remain.
    void change_params(const DDM_PARAM_VALUES& values, int flags = 0);
    // Re-points the instance at another module with the same port names.
    void set_module(DDM_MODULE* module);
    void change_module(DDM_MODULE* module) { set_module(module); }
    bool is_leaf() const;
    // Position in the parent's instance list: unique among the parent's
    // live instances, stable while the module is not edited.
    uint32_t get_slot() const { return m_slot; }

    // The data of the gate node an instance was made from, kept between
    // conversions. It reads, changes and lists as the app-data property
    // named k_kept_data_property; while the instance holds no other side
    // property it lies in the database's small-block memory, not the heap
    // (reading it by name through find_property_ptr moves it to the side
    // record). set_kept_data replaces it with n bytes and returns them to be
    // written; kept_data gives them, or a null span when none is set.
    static constexpr const char* k_kept_data_property = "DDMX:SGATE_NODE_DATA";
    uint8_t* set_kept_data(size_t n);
    std::span<const uint8_t> kept_data() const;

private:
    friend class DDM_MODULE;
    friend class DDM_INST_PORT;
    friend class DDM_INSTANCE_BUS;
    friend class DDM_NET;
    friend class DDM_PORT;
    friend class DDM_OBJECT;
    template <typename T>
    friend class DDM_POOL;
    void build_inst_ports(uint32_t n);
    void grow_inst_ports(uint32_t n);
    void reshape_to(DDM_MODULE* module);
    // Every one of the n inst ports takes its module port's direction.
    static void copy_port_dirs(DDM_INST_PORT* ports, uint32_t n, const DDM_MODULE* module);

    uint16_t m_num_iports = 0;
    uint32_t m_slot = 0;  // in parent's instance list
    DDM_MODULE* m_module = nullptr;
    DDM_MODULE* m_parent = nullptr;
    const char* m_name = nullptr;
    DDM_INSTANCE_BUS* m_bus = nullptr;
    DDM_INST_PORT* m_iports = nullptr;  // array of m_num_iports
    uint32_t m_of_slot = 0;             // in module's list of its instances
    uint32_t m_kept = 0;                // kept data: its place in the database's table, plus one
    void drop_kept_data();

public:
    ~DDM_INSTANCE();
};
static_assert(sizeof(void*) != 8 || sizeof(DDM_INSTANCE) == 64, "an instance stays one cache line");

// Buses: members by index over one or more dimensions (row-major, the last
// dimension innermost). Index i of a one-dimension bus is member |i - left|.
template <typename T>
class DDM_BUS_BASE : public DDM_OBJECT {
public:
    DDM_MODULE* get_parent() const { return m_parent; }
    DDM_MODULE* find_parent() const { return m_parent; }
    const std::string& get_name(const DDM_NAME_STYLE& = {}) const { return m_name; }
    const std::vector<DDM_BUS_DIMENSION>& get_dimensions() const { return m_dims; }
    int get_left_index() const { return m_dims.empty() ? 0 : m_dims.front().left; }
    int get_right_index() const { return m_dims.empty() ? 0 : m_dims.front().right; }
    bool is_upwards() const { return get_left_index() <= get_right_index(); }
    int get_size() const { return static_cast<int>(m_members.size()); }
    T* operator[](int index) const {
        int pos = position(index);
        return pos < 0 ? nullptr : m_members[pos];
    }
    T* operator[](const std::vector<int>& indices) const {
        int pos = position(indices);
        return pos < 0 ? nullptr : m_members[pos];
    }
    // Members in position order (holes are null).
    const std::vector<T*>& members() const { return m_members; }
    // Flat position of an index (list), or -1; and back.
    int position(int index) const;
    std::vector<int> indices_of(size_t pos) const;
    int position(const std::vector<int>& indices) const;
    uint32_t get_slot() const { return m_slot; }

protected:
    void init(DDM_MODULE* parent, const std::string& name, std::vector<DDM_BUS_DIMENSION> dims);
    DDM_MODULE* m_parent = nullptr;
    std::string m_name;
    std::vector<DDM_BUS_DIMENSION> m_dims;
    std::vector<T*> m_members;
    uint32_t m_slot = 0;
    friend class DDM_MODULE;
};

class DDM_PORT_BUS : public DDM_BUS_BASE<DDM_PORT> {
public:
    static DDM_PORT_BUS* allocate(DDM_MODULE* module, const std::string& name, int left, int right);
    DDM_PORT* get_port(int index) const { return (*this)[index]; }
    void set_port(int index, DDM_PORT* port);
    std::vector<DDM_PORT*> iter_ports() const;
    bool is_input() const;
    bool is_output() const;
    bool is_bidir() const;
};

class DDM_NET_BUS : public DDM_BUS_BASE<DDM_NET> {
public:
    static DDM_NET_BUS* allocate(DDM_MODULE* module, const std::string& name, int left, int right,
                                 bool = false);
    static DDM_NET_BUS* allocate(DDM_MODULE* module, const std::string& name,
                                 const std::vector<DDM_BUS_DIMENSION>& dims, bool = false);
    void deallocate();
    DDM_NET* get_net(int index) const { return (*this)[index]; }
    DDM_NET* get_net(const std::vector<int>& indices) const { return (*this)[indices]; }
    void set_net(int index, DDM_NET* net);
    void set_net(const std::vector<int>& indices, DDM_NET* net);
    // Takes the net out of its place in this bus (nothing when it is not a member).
    void remove_net(DDM_NET* net);
    std::vector<DDM_NET*> iter_nets() const { return m_members; }
};

class DDM_INSTANCE_BUS : public DDM_BUS_BASE<DDM_INSTANCE> {
public:
    static DDM_INSTANCE_BUS* allocate(DDM_MODULE* module, const std::string& name, int left, int right,
                                      bool = false);
    static DDM_INSTANCE_BUS* allocate(DDM_MODULE* module, const std::string& name,
                                      const std::vector<DDM_BUS_DIMENSION>& dims, bool = false);
    void deallocate();
    DDM_INSTANCE* get_instance(int index) const { return (*this)[index]; }
    DDM_INSTANCE* get_instance(const std::vector<int>& indices) const { return (*this)[indices]; }
    void set_instance(int index, DDM_INSTANCE* inst);
    void set_instance(const std::vector<int>& indices, DDM_INSTANCE* inst);
    // Takes the instance out of its place in this bus (nothing when it is not a member).
    void remove_instance(DDM_INSTANCE* inst);
    std::vector<DDM_INSTANCE*> iter_instances() const { return m_members; }
};

// ---------------------------------------------------------------------------

class DDM_MODULE : public DDM_OBJECT {
public:
    enum TYPE { USER = 0, LIB_CELL = 1, ATOM = 2, BLACKBOX = 3 };
    static DDM_MODULE* allocate(DDM_DB* db, const std::string& name, int num_ports = 0, TYPE type = USER);
    void deallocate();
    // Empties the module's nets and buses (instances and ports stay).
    void deallocate_nets_and_buses();

    DDM_DB* get_db() const { return m_db; }
    const std::string& get_name(const DDM_NAME_STYLE& = {}) const { return m_name; }
    void set_name(const std::string& n) { m_name = n; }
    const std::string& get_user_name(const DDM_NAME_STYLE& = {}) const {
        return m_user_name.empty() ? m_name : m_user_name;
    }
    void set_user_name(const std::string& n) { m_user_name = n; }
    const std::string& get_entity_name() const { return m_entity_name.empty() ? m_name : m_entity_name; }
    void set_entity_name(const std::string& n) { m_entity_name = n; }
    const std::string& get_library_name() const { return m_library_name; }
    void set_library_name(const std::string& n) { m_library_name = n; }

    TYPE get_type() const { return m_type; }
    bool is_atom() const { return m_type == ATOM; }
    bool is_hierarchy() const { return m_type == USER; }
    bool is_leaf() const { return m_type != USER; }
    bool is_top_module() const;
    bool is_encrypted() const { return m_encrypted; }
    void set_is_encrypted(bool on) { m_encrypted = on; }
    // Gate type (CDB_SGATE_TYPE) and sub-type; user modules are components.
    int get_sgate_type() const { return m_sgate_type; }
    void set_sgate_type(int t) { m_sgate_type = t; }
    bool has_sgate_sub_type() const { return m_has_sub_type; }
    int get_sgate_sub_type() const { return m_sub_type; }
    void set_sgate_sub_type(int s) {
        m_sub_type = s;
        m_has_sub_type = true;
    }

    // Declared parameters with their default values.
    bool param_is_valid(const std::string& name) const { return find_param(name) != nullptr; }
    const DDM_PARAM_VALUE* find_param(const std::string& name) const;
    void declare_param(const std::string& name, DDM_PARAM_VALUE def);
    // Drops a declared parameter; false when the module has none of that name.
    bool remove_param(const std::string& name);
    const std::vector<std::pair<std::string, DDM_PARAM_VALUE>>& params() const { return m_params; }

    int get_num_ports() const { return static_cast<int>(m_ports.size()); }
    void increase_num_ports(int) {}
    DDM_PORT* get_port_by_index(int index) const {
        return index >= 0 && index < get_num_ports() ? m_ports[index] : nullptr;
    }
    const std::vector<DDM_PORT*>& iter_ports() const { return m_ports; }
    DDM_PORT* find_port(const std::string& name) const;
    DDM_PORT_BUS* find_port_bus(const std::string& name) const;
    DDM_NET* find_net(const std::string& name) const;
    DDM_NET_BUS* find_net_bus(const std::string& name) const;
    DDM_INSTANCE* find_instance(const std::string& name) const;
    std::set<DDM_NET*, DDM_NET_COMPARE> find_const_nets() const;

    DDM_LIST<DDM_NET>::range iter_nets() const { return m_nets.walk(); }
    DDM_LIST<DDM_INSTANCE>::range iter_instances() const { return m_instances.walk(); }
    // Every instance of this module, in any module or database.
    DDM_LIST<DDM_INSTANCE>::range iter_instances_of() const { return m_instances_of.walk(); }
    const std::vector<DDM_PORT_BUS*>& iter_port_buses() const { return m_port_buses; }
    DDM_LIST<DDM_NET_BUS>::range iter_net_buses() const { return m_net_buses.walk(); }
    DDM_LIST<DDM_INSTANCE_BUS>::range iter_instance_buses() const { return m_inst_buses.walk(); }
    size_t num_nets() const { return m_nets.size(); }
    size_t num_instances() const { return m_instances.size(); }
    size_t num_instances_of() const { return m_instances_of.size(); }
    // Room in this module's lists for n more instances and nets, and in its
    // list of its own instances for instances_of more, for a writer that knows how
    // many it will make: the lists then do not grow (and copy) on the way.
    void reserve_more(size_t instances, size_t nets, size_t instances_of = 0) {
        m_instances.reserve_more(instances);
        m_nets.reserve_more(nets);
        m_instances_of.reserve_more(instances_of);
    }
    DDM_INSTANCE* first_instance_of() const { return m_instances_of.first(); }

private:
    friend class DDM_DB;
    friend class DDM_INSTANCE;
    friend class DDM_NET;
    friend class DDM_PORT;
    friend class DDM_PORT_BUS;
    friend class DDM_NET_BUS;
    friend class DDM_INSTANCE_BUS;
    friend class DDM_LIBRARY_MANAGER;

    DDM_DB* m_db = nullptr;
    std::string m_name, m_user_name, m_entity_name, m_library_name;
    TYPE m_type = USER;
    int m_sgate_type = CDB_SGATE_COMPONENT_ENUM;
    int m_sub_type = 0;
    bool m_has_sub_type = false;
    bool m_encrypted = false;
    uint32_t m_slot = 0;
    std::vector<std::pair<std::string, DDM_PARAM_VALUE>> m_params;
    std::vector<DDM_PORT*> m_ports;
    std::vector<DDM_PORT_BUS*> m_port_buses;
    DDM_LIST<DDM_NET> m_nets;
    DDM_LIST<DDM_INSTANCE> m_instances;
    DDM_LIST<DDM_INSTANCE> m_instances_of;
    DDM_LIST<DDM_NET_BUS> m_net_buses;
    DDM_LIST<DDM_INSTANCE_BUS> m_inst_buses;
    // name lookup made on demand (instances, nets)
    mutable std::unique_ptr<std::unordered_map<std::string_view, DDM_INSTANCE*>> m_inst_index;
};

// ---------------------------------------------------------------------------

class DDM_DB {
public:
    enum DB_TYPE { LIBRARY = 1, USER = 3 };
    explicit DDM_DB(std::string name, int type = USER);
    ~DDM_DB();
    DDM_DB(const DDM_DB&) = delete;
    DDM_DB& operator=(const DDM_DB&) = delete;
    static DDM_DB* create(const std::string& name, int type = USER) { return new DDM_DB(name, type); }
    void close() {}
    void destroy() { delete this; }

    const std::string& get_name() const { return m_name; }
    int get_db_type() const { return m_type; }
    bool is_user() const { return m_type == USER; }
    bool is_top() const { return m_parent == nullptr; }
    bool is_definition() const { return m_is_definition; }
    void set_is_definition(bool on) { m_is_definition = on; }
    DDM_MODULE* get_top_module() const { return m_top; }
    void set_top_module(DDM_MODULE* m) { m_top = m; }
    DDM_LIST<DDM_MODULE>::range iter_modules(bool = false, bool = false) const { return m_modules.walk(); }
    // The hierarchical modules of this database (ddm_hier_module.h), brought
    // up to date with its modules on each call.
    std::vector<DDM_HIER_MODULE*> iter_hier_modules(bool = false);
    DDM_MODULE* find_local_module(const std::string& name) const;
    // Sub-databases (owned).
    DDM_DB* add_sub_db(const std::string& name);
    std::vector<DDM_DB*> iter_sub_dbs(bool = true) const;
    DDM_DB* get_parent_db() const { return m_parent; }
    // One entry of the unfolded hierarchy: the top module (no instance), or
    // an instance of a hierarchy module reached through its path.
    struct HIER_ENTRY {
        const DDM_INSTANCE* instance;
        const DDM_MODULE* module;
    };
    // The unfolded hierarchy from the top module, in pre-order, an entry per
    // path; empty without a top module. No view is kept here (null).
    std::vector<HIER_ENTRY> iter_hier_tree(const void* view = nullptr) const;
    bool find_or_create_bool_trait(const std::string& name);
    void set_bool_trait(const std::string& name, bool v) { m_traits[name] = v; }

    // Interned names (live as long as the database).
    const char* intern(std::string_view s);
    // Bytes held by the database's objects (pools, arena, arrays).
    size_t memory_bytes() const;
    // Small blocks (inst-port arrays, connection lists) without a heap
    // header each; free with the same size.
    void* alloc_small(size_t bytes);
    void free_small(void* p, size_t bytes);

    struct POOLS;
    POOLS& pools() { return *m_pools; }

private:
    friend class DDM_MODULE;
    std::string m_name;
    int m_type;
    bool m_is_definition = false;
    DDM_DB* m_parent = nullptr;
    DDM_MODULE* m_top = nullptr;
    DDM_LIST<DDM_MODULE> m_modules;
    std::vector<std::unique_ptr<DDM_DB>> m_sub_dbs;
    std::map<std::string, bool> m_traits;
    std::unique_ptr<POOLS> m_pools;
};

// ---------------------------------------------------------------------------
// Library manager: primitive cells with fixed port layouts.

class DDM_LIBRARY_MANAGER {
public:
    enum LIBRARY_TYPE { ATOM_LIBRARY = 0, PRIMITIVE_LIBRARY = 1 };

    // Creation record for callers that build a cell instance in steps.
    struct CREATE_OPTS {
        std::string cell_name;
        std::string instance_name;
        DDM_MODULE* parent = nullptr;
        DDM_PARAM_VALUES params;
        std::string error;
    };

    DDM_LIBRARY_MANAGER();
    ~DDM_LIBRARY_MANAGER();

    bool is_lib_cell(const DDM_MODULE* module) const;
    bool is_cell_in_lib(int lib_type, const std::string& name) const;
    // The cell module of (library, basic type) with its default parameters.
    DDM_MODULE* find_prim_cell(int lib_type, const std::string& name);
    // The cell module of (library, basic type, parameters); made on first use.
    // Null (and error set) for an unknown cell or bad parameters.
    DDM_MODULE* get_cell(int lib_type, const std::string& basic_type, const DDM_PARAM_VALUES& params,
                         std::string* error = nullptr);
    // New unconnected instance of the cell in module, or null with error.
    DDM_INSTANCE* create_prim_instance(int lib_type, DDM_MODULE* module, const std::string& name,
                                       const std::string& basic_type, const DDM_PARAM_VALUES& params,
                                       bool synthesized, int flags, std::string* error = nullptr);
    DDM_INSTANCE* create_prim_instance(CREATE_OPTS& opts, int lib_type = PRIMITIVE_LIBRARY);
    // Declared value of a cell parameter (type kept by the value), or null.
    const DDM_PARAM_VALUE* get_param_attributes(int lib_type, const std::string& cell,
                                                const std::string& param);
    // Basic type text of a cell ("COMB", "DFFE", an atom's name).
    std::string get_basic_type(const DDM_MODULE* cell) const;
    // Parameter values that made a cell.
    const DDM_PARAM_VALUES* get_cell_params(const DDM_MODULE* cell) const;
    // Value an unconnected input of the cell reads: 0, 1, or -1 (none).
    int get_port_default(const DDM_MODULE* cell, int port_index) const;

    // Atom (WYSIWYG) cells: registered with their ports, in library 0.
    struct ATOM_PORT {
        std::string name;
        int dir;     // DDM_PORT::DIR_TYPE
        int width;   // >1 makes a port bus of that name
    };
    DDM_MODULE* define_atom_cell(const std::string& name, int wysiwyg_type,
                                 const std::vector<ATOM_PORT>& ports);

    std::string dump() const;
    // Drops every cell (tests); instances of the cells must be gone.
    void reset();

    struct IMPL;

private:
    std::unique_ptr<IMPL> m_impl;
};

DDM_LIBRARY_MANAGER* dms_get_lib_manager();

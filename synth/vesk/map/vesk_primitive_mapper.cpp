/*
 * Replaces cells that name primitives with the nodes they stand for, in the gate netlist or in the
 * design model. For the gate netlist, map_primitives attaches the context, loads the mapping
 * files, builds the name tables and walks the node list once; each component may be renamed by its
 * mapping entry before its entity name is looked up. For the design model, initialize does the
 * same set-up and leaves it in place for later calls on single instances. Both ways share the
 * tables and the error count of the state base, which the flow hands to the mapping functions as
 * *this.
 */
#include "map/vesk_primitive_mapper.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "basex/basex.h"
#include "dbs/dbs_primitive_tables.h"
#include "dev/dev.h"
#include "ddm/ddm.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "lmf/lmf.h"
#include "sgate/sgate.h"
#include "map/vesk_constraint_transfer.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------

namespace {

// Smallest prime not below n, found by trial division up to the square root. A table of 61 buckets
// asks for 61 + 30 = 91, which is 7 * 13, so the search runs on to 97.
size_t next_table_size(size_t n) {
    auto prime = [](size_t v) {
        if (v < 2) return false;
        for (size_t d = 2; d * d <= v; ++d)
            if (v % d == 0) return false;
        return true;
    };
    while (!prime(n)) ++n;
    return n;
}

// Folds ASCII letters only, whatever the locale; hash and same_ignoring_case must both use it, or
// equal names could land in different chains.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // At least one string has ended here, so this holds only when both have; a name that is just a
    // prefix of the other does not match.
    return *a == *b;
}

}  // namespace

// Hashes the lower-cased bytes, so spellings that differ only in case share a chain. For "IN", 'i'
// gives 105, then 'n' adds 110 + 3360 + 26 = 3496, and 105 ^ 3496 = 3521, which is bucket 44 of
// 61.
uint32_t VESK_PRIMITIVE_NAME_TABLE::hash(const char* name) {
    uint32_t h = 0;
    for (const char* c = name; *c; ++c) {
        // The cast through signed char makes bytes above 127 hash alike whether plain char is
        // signed or not on the platform.
        auto s = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(lower(*c))));
        h ^= s + (h << 5) + (h >> 2);
    }
    return h;
}

VESK_PRIMITIVE_NAME_TABLE::VESK_PRIMITIVE_NAME_TABLE() : m_buckets(61) {}

// Adds a name, or gives a known name (in any case) a new number without raising the count. Kept
// answers are dropped first, since a name that was looked up and missed may now be found.
void VESK_PRIMITIVE_NAME_TABLE::insert(const char* name, int number) {
    changed();
    std::vector<ENTRY>& chain = m_buckets[hash(name) % m_buckets.size()];
    for (ENTRY& e : chain)
        if (same_ignoring_case(e.name, name)) {
            e.number = number;
            return;
        }
    chain.insert(chain.begin(), ENTRY{name, number});
    // Grows once more than four fifths full: with 61 buckets the 49th name does it (245 > 244),
    // with 97 the 78th (390 > 388).
    if (++m_count * 5 > m_buckets.size() * 4) grow();
}

void VESK_PRIMITIVE_NAME_TABLE::grow() {
    std::vector<std::vector<ENTRY>> old = std::move(m_buckets);
    m_buckets.assign(next_table_size(old.size() + old.size() / 2), {});
    // Each chain is read from its back and put in at the front, so entries that meet again in a
    // new chain keep their order.
    for (auto& chain : old)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            std::vector<ENTRY>& to = m_buckets[hash(it->name) % m_buckets.size()];
            to.insert(to.begin(), *it);
        }
}

// Searches the one chain the name can be in, past the cache; find calls it only for a spelling it
// has not kept.
std::optional<int> VESK_PRIMITIVE_NAME_TABLE::find_in_chains(const char* name) const {
    for (const ENTRY& e : m_buckets[hash(name) % m_buckets.size()])
        if (same_ignoring_case(e.name, name)) return e.number;
    return std::nullopt;
}

// Answers are kept by exact spelling, so "dff" and "DFF" take a slot each, though both reach the
// same entry. A null name is simply not found.
std::optional<int> VESK_PRIMITIVE_NAME_TABLE::find(const char* name) const {
    if (!name) return std::nullopt;
    std::string_view exact(name);
    // A null pointer means the spelling was never asked for, while a pointer to an empty optional
    // is a kept miss; both must stay distinct for misses to be answered from the cache.
    if (const std::optional<int>* kept = m_cache.find(exact)) return *kept;
    std::optional<int> found = find_in_chains(name);
    m_cache.keep(exact, found);
    return found;
}

// Has to run on every change to the entries. The version tells vesk_resolve_port, which keeps its
// own answers, that they are out of date.
void VESK_PRIMITIVE_NAME_TABLE::changed() {
    ++m_version;
    m_cache.clear();
}

// The version goes on counting rather than returning to zero, so a table cleared and refilled is
// not taken for the old one.
void VESK_PRIMITIVE_NAME_TABLE::clear() {
    m_buckets.assign(61, {});
    m_count = 0;
    changed();
}

// ---------------------------------------------------------------------------
// Port look-ups and routing
// ---------------------------------------------------------------------------

int vesk_lookup_input_port(const VESK_PRIMITIVE_TABLES& t, const char* name) {
    // The full name is tried first, so a port listed in the table wins over the prefix rule below.
    // The name must not be null, as the loop reads it.
    if (std::optional<int> p = t.input_ports.find(name)) return *p;
    // A name that begins with the gate's numbered-input text (IN1, in2...) is one of its inputs.
    const char* numbered = DB_PRIMITIVE_INPUT_PORT_STRING[VESK_PORT_IN];
    // A name shorter than the prefix fails at its terminating zero. What follows the prefix is not
    // looked at, so it need not be a number.
    for (size_t i = 0; numbered[i]; ++i)
        if (!name[i] || lower(name[i]) != lower(numbered[i])) return DB_NO_INPUT_PORT;
    return VESK_PORT_IN;
}

// Outputs have no prefix rule: a name missing from the table is no output.
int vesk_lookup_output_port(const VESK_PRIMITIVE_TABLES& t, const char* name) {
    return t.output_ports.find(name).value_or(DB_NO_OUTPUT_PORT);
}

namespace {

// Type 75 counts as a gate for routing, but vesk_port_by_position sends it to the port tables
// instead.
bool is_gate_type(int type) { return (type >= 29 && type <= 73) || type == 75; }
bool is_buffer_like(int type) { return (type >= 0 && type <= 15) || (type >= 20 && type <= 22) || type == 25 || type == 75; }
bool has_enable(int type) { return type == 12 || type == 13 || type == 14 || type == 16 || type == 18 || type == 23; }

}  // namespace

// Finds the port of an unnamed connection from its place in the list. A gate has its output at 0
// and inputs after it; the other types have all inputs first, then the outputs. With two inputs
// and one output, positions 0 and 1 are inputs and 2 is output 0. A type or position not covered
// leaves both members at their defaults.
VESK_PRIMITIVE_PORTS vesk_port_by_position(int type, uint32_t position) {
    VESK_PRIMITIVE_PORTS ports;
    if (is_gate_type(type) && type != 75) {
        if (position == 0) ports.output = VESK_PORT_OUT;
        else ports.input = VESK_PORT_IN;
        return ports;
    }
    if (!is_buffer_like(type)) return ports;
    auto n = static_cast<uint32_t>(db_get_number_of_input_ports(type));
    auto m = static_cast<uint32_t>(db_get_number_of_output_ports(type));
    if (position < n) ports.input = db_get_input_port_map(type, static_cast<int>(position)).port;
    else if (position < n + m) ports.output = db_get_output_port_map(type, static_cast<int>(position - n)).port;
    return ports;
}

// Where a primitive's input lands on the node that replaces it. Flip-flop
// nodes take D, CLK, ENA, CLRN, PRN with clear and preset active low, as the
// primitives' CLRN and PRN are, so neither is inverted on the way; latches
// take D and the enable; a tri-state buffer its data and output enable.
std::optional<VESK_ROUTE> vesk_route_input_port(int type, int port) {
    // Callers must have filtered these types out; reaching this point with one is an internal
    // error, not a port that cannot be routed.
    if (type > 75 || type == 10 || (type >= 26 && type <= 28) || type == 74) VESK_INTERNAL_ERROR("Unexpected type");
    if ((type >= 0 && type <= 9) || is_gate_type(type)) {
        // All inputs of a gate give the same index 0, so the index alone does not tell them apart.
        if (port == VESK_PORT_IN) return VESK_ROUTE{0, false};
        return std::nullopt;
    }
    // The indexes pair up with vesk_route_output_port: SIN and SOUT are 0, CIN and COUT are 1.
    if (type == 11) {
        if (port == VESK_PORT_CIN) return VESK_ROUTE{1, false};
        if (port == VESK_PORT_SIN) return VESK_ROUTE{0, false};
        return std::nullopt;
    }
    if (type == 25) {
        if (port == VESK_PORT_OE) return VESK_ROUTE{1, false};
        if (port == VESK_PORT_IN) return VESK_ROUTE{0, false};
        return std::nullopt;
    }
    if (type >= 20 && type <= 22) {
        if (port == VESK_PORT_ENA) return VESK_ROUTE{CDB_LATCH_ENA, false};
        if (port == VESK_PORT_D) return VESK_ROUTE{CDB_LATCH_D, false};
        // Clear, preset and NLOAD of types 21 and 22 end here with no route, because the node has
        // no input for them; vesk_build_control_gates folds them into the enable and data.
        return std::nullopt;
    }
    // Registers 12-19, 23, 24.
    switch (port) {
    case VESK_PORT_CLK: return VESK_ROUTE{CDB_DFF_CLK, false};
    case VESK_PORT_CLRN: return VESK_ROUTE{CDB_DFF_CLRN, false};
    case VESK_PORT_PRN: return VESK_ROUTE{CDB_DFF_PRN, false};
    case VESK_PORT_ENA:
        // For types 15, 17, 19 and 24 an ENA port has no route.
        if (has_enable(type)) return VESK_ROUTE{CDB_DFF_ENA, false};
        return std::nullopt;
    case VESK_PORT_D:
        // Only types 12 to 15 have a D that goes straight to the node. The later register types
        // are sent to vesk_emulate_flip_flop by map_sgate_primitive.
        if (type <= 15) return VESK_ROUTE{CDB_DFF_D, false};
        return std::nullopt;
    // The synchronous controls of type 12 and the asynchronous load of type 13 arrive here too;
    // they reach the node through gates, not by a route.
    default: return std::nullopt;
    }
}

// Output index on the replacing node, or nothing when the type has no such output. Registers and
// latches fall through to the last test and have Q alone, at 0.
std::optional<int> vesk_route_output_port(int type, int port) {
    if (type > 75 || type == 10 || (type >= 26 && type <= 28) || type == 74) VESK_INTERNAL_ERROR("Unexpected type");
    if ((type >= 0 && type <= 9) || type == 25 || is_gate_type(type)) {
        if (port == VESK_PORT_OUT) return 0;
        return std::nullopt;
    }
    if (type == 11) {
        if (port == VESK_PORT_COUT) return 1;
        if (port == VESK_PORT_SOUT) return 0;
        return std::nullopt;
    }
    if (port == VESK_PORT_Q) return 0;
    return std::nullopt;
}

// Tells which input and output a port entry can be. A named port is looked up in both tables
// without regard to the type, which is why the kept answers need no type in their key; an unnamed
// one depends on type and position.
VESK_PRIMITIVE_PORTS vesk_resolve_port(const VESK_PRIMITIVE_TABLES& t, int type, const CDB_SGATE_COMP_PORT_ENTRY& e) {
    if (e.name.empty()) return vesk_port_by_position(type, e.position);
    const uint32_t versions[2] = {t.input_ports.version(), t.output_ports.version()};
    // Either table may have been rebuilt since the answers were kept, for instance by
    // build_name_tables in a new run, so a change in one of the versions discards them all.
    if (versions[0] != t.named_ports_versions[0] || versions[1] != t.named_ports_versions[1]) {
        t.named_ports.clear();
        t.named_ports_versions[0] = versions[0];
        t.named_ports_versions[1] = versions[1];
    }
    if (const VESK_PRIMITIVE_TABLES::NAMED_PORTS* kept = t.named_ports.find(e.name)) return {kept->input, kept->output};
    VESK_PRIMITIVE_PORTS ports{vesk_lookup_input_port(t, e.name.c_str()), vesk_lookup_output_port(t, e.name.c_str())};
    t.named_ports.keep(e.name, {ports.input, ports.output});
    return ports;
}

// ---------------------------------------------------------------------------
// The flow
// ---------------------------------------------------------------------------

namespace {

// Types the flow never converts.
bool is_unsupported_type(int type) {
    switch (type) {
    // Types 57 and 59 to 61 lie inside the range of is_gate_type, so this list is what keeps them
    // from being mapped as gates. Type 10 is absent because lookup_primitive_type reports it with
    // an error of its own.
    case 26: case 27: case 28: case 57: case 59: case 60: case 61: case 74: case 76: case 77: return true;
    default: return type > 87;
    }
}

// The per-run cache of library-mapping-file answers by entity name (exact bytes).
struct LMF_CACHE_HASH {
    size_t operator()(const std::string& s) const {
        uint32_t h = 0;
        for (char c : s) h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        return h;
    }
};

// The one flow there is. Tables and the mapping-file object outlive a run, so type queries still
// work after map_primitives; the context pointers do not, as detach clears them.
class DEFAULT_FLOW final : public VESK_PRIMITIVE_MAPPER_FLOW, private VESK_PRIMITIVE_MAPPER_STATE {
public:
    DEFAULT_FLOW() = default;

    bool map_primitives(const VESK_PRIMITIVE_MAPPER_CONTEXT& context) override;
    DDM_INSTANCE* map_ddm_register_to_wysiwyg(DDM_INSTANCE* instance) override {
        return vesk_map_ddm_register_to_wysiwyg(*this, instance);
    }
    DDM_INSTANCE* map_ddm_io_primitive(DDM_INSTANCE* instance, int type) override {
        return vesk_map_ddm_io_primitive(*this, instance, type);
    }
    bool is_io_primitive_type(int type) const override { return type >= 78 && type <= 87; }
    int lookup_primitive_type(const char* name) override;
    bool map_ddm_primitive(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) override;
    bool apply_lmf_mapping(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) override;
    void initialize(const VESK_PRIMITIVE_MAPPER_CONTEXT& context) override;
    // Not a pure question: a name of type 10 posts a message and raises the error count on each
    // call.
    bool is_primitive(const std::string& name, int language) override {
        return get_primitive_type(name, language) != VESK_PRIMITIVE_UNDEFINED;
    }
    int get_primitive_type(const std::string& name, int language) override;
    uint64_t get_error_count() const override { return m_error_count; }

private:
    void build_name_tables();
    void attach(const VESK_PRIMITIVE_MAPPER_CONTEXT& context);
    void detach();
    void map_netlist_primitives();
    const LMF_ENTRY* cached_lmf_entry(const std::string& entity, int language);
    void apply_lmf_entry(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry);
    void map_sgate_primitive(CDB_SGATE_COMPONENT* comp, int type);
    CDB_SGATE_NODE* map_io_primitive(CDB_SGATE_COMPONENT* comp, int type);
    bool is_wysiwyg_register(const CDB_SGATE_COMPONENT* comp) const;
    // The library-mapping-file step of a design-model instance: whether it
    // was applied and failed.
    bool ddm_lmf_step_failed(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf);

    std::unique_ptr<VESK_LMF_MAPPER> m_lmf_mapper;
    std::unordered_map<std::string, const LMF_ENTRY*, LMF_CACHE_HASH> m_lmf_cache;
};

// Copies the context into the shared state. The WYSIWYG flag starts false and is set by
// map_primitives alone, after this call.
void DEFAULT_FLOW::attach(const VESK_PRIMITIVE_MAPPER_CONTEXT& c) {
    m_sgates = c.sgates;
    m_family = c.family;
    m_assignment_list = c.assignment_list;
    m_name_locations = c.name_locations;
    m_string_table = c.string_table;
    m_source_entity = c.source_entity;
    m_flat_namespace = c.flat_namespace;
    m_mark_new_nodes = c.mark_new_nodes;
    m_from_design_model = c.from_design_model;
    m_register_wysiwyg_family = false;
}

// Drops what belongs to the caller's run. The error count is left alone, since map_primitives and
// get_error_count read it afterwards.
void DEFAULT_FLOW::detach() {
    m_sgates = nullptr;
    m_family = DEV_FAMILY_GENERIC;
    m_assignment_list = nullptr;
    m_source_entity = nullptr;
    m_string_table = nullptr;
    m_flat_namespace = nullptr;
    m_mark_new_nodes = false;
    m_register_wysiwyg_family = false;
}

// The number stored with each name is its index in the database's string array. Unsupported types
// are entered as well and are turned away in lookup_primitive_type.
void DEFAULT_FLOW::build_name_tables() {
    m_tables.types.clear();
    m_tables.input_ports.clear();
    m_tables.output_ports.clear();
    for (int t = 0; t < DB_PRIMITIVE_TYPE_COUNT; ++t) m_tables.types.insert(DB_PRIMITIVE_TYPE_STRING[t], t);
    for (int p = 0; p < DB_INPUT_PORT_COUNT; ++p) m_tables.input_ports.insert(DB_PRIMITIVE_INPUT_PORT_STRING[p], p);
    for (int p = 0; p < DB_OUTPUT_PORT_COUNT; ++p) m_tables.output_ports.insert(DB_PRIMITIVE_OUTPUT_PORT_STRING[p], p);
}

int DEFAULT_FLOW::lookup_primitive_type(const char* name) {
    std::optional<int> type = m_tables.types.find(name);
    if (!type || is_unsupported_type(*type)) return VESK_PRIMITIVE_UNDEFINED;
    // Known but not supported: each look-up posts the message again and counts, so three such
    // cells give three errors and map_primitives returns false.
    if (*type == 10) {
        vesk_post(VESK_MSG::EVESK_AMBREL_NOT_SUPPORTED(name));
        ++m_error_count;
        return VESK_PRIMITIVE_UNDEFINED;
    }
    return *type;
}

// Set-up for the design model. There is no matching detach, because the calls on instances that
// follow need the state; the error count is not reset either.
void DEFAULT_FLOW::initialize(const VESK_PRIMITIVE_MAPPER_CONTEXT& context) {
    VESK_NAME_LOCATION_MAP* locations = m_name_locations;
    attach(context);
    // The location map already held is put back, so the context's own one is not taken here.
    m_name_locations = locations;
    vesk_define_ddm_device_cells(m_family);
    m_lmf_mapper = std::make_unique<VESK_LMF_MAPPER>(m_flat_namespace, m_flat_namespace);
    if (m_lmf_mapper->get_error_count()) {
        ++m_error_count;
        // Returning before the tables are built leaves a new flow with empty ones, so its look-ups
        // find no primitive.
        return;
    }
    build_name_tables();
}

int DEFAULT_FLOW::get_primitive_type(const std::string& name, int language) {
    // An entry decides alone: if its product name is no primitive, the result is undefined and the
    // cell's own name is not tried.
    if (m_lmf_mapper && m_lmf_mapper->has_lmf(language))
        if (const LMF_ENTRY* e = m_lmf_mapper->find_entry(name, language))
            return lookup_primitive_type(e->get_torvane_name().c_str());
    return lookup_primitive_type(name.c_str());
}

// Maps the whole gate netlist and returns true only when this run counted no error. The state is
// detached whether or not the mapping files loaded.
bool DEFAULT_FLOW::map_primitives(const VESK_PRIMITIVE_MAPPER_CONTEXT& context) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "map_primitives", 0);
    attach(context);
    if (m_family != DEV_FAMILY_GENERIC)
        m_register_wysiwyg_family = DEV_FAMILY_MANAGER::test_trait_of(m_family, DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS);
    if (!m_assignment_list) VESK_INTERNAL_ERROR("m_assignment_list");
    if (!m_sgates) VESK_INTERNAL_ERROR("m_sgates");
    if (!m_flat_namespace) VESK_INTERNAL_ERROR("m_flat_namespace");
    m_error_count = 0;
    m_lmf_mapper = std::make_unique<VESK_LMF_MAPPER>(m_sgates->get_namespace(), m_flat_namespace);
    if (m_lmf_mapper->get_error_count()) {
        // One error for the run, however many files failed; the netlist is then left untouched.
        ++m_error_count;
    } else {
        build_name_tables();
        map_netlist_primitives();
    }
    detach();
    return m_error_count == 0;
}

// Misses are kept as null, so a name without an entry is searched for once. The key leaves out the
// language, which is sound because a walk uses a single one and clears the cache at both ends.
const LMF_ENTRY* DEFAULT_FLOW::cached_lmf_entry(const std::string& entity, int language) {
    auto [it, added] = m_lmf_cache.try_emplace(entity, nullptr);
    if (added) it->second = m_lmf_mapper->find_entry(entity, language);
    return it->second;
}

void DEFAULT_FLOW::apply_lmf_entry(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry) {
    std::vector<std::string> mapped;
    // A refused entry leaves the component as it was, and the walk goes on to look up its
    // unchanged name.
    if (!m_lmf_mapper->check_component_ports(comp, entry, mapped)) return;
    m_lmf_mapper->rename_component_ports(comp, mapped);
    m_lmf_mapper->tie_component_inputs(comp, entry);
    m_lmf_mapper->rename_component(comp, entry);
}

namespace {

// The walk reads each component's node, name, port entries and terminals
// once, scattered in memory: they are asked for a few nodes ahead, in three
// steps (node; its entries and name; the entries' terminals), so that they
// arrive before the walk does.
constexpr size_t PREFETCH_NODE = 24, PREFETCH_ENTRIES = 16, PREFETCH_TERMS = 8;

// Null beyond the end of the list or for a node of another kind; the cast is valid only after that
// type test.
const CDB_SGATE_COMPONENT* candidate_at(const CDB_SGATE_NETLIST* netlist, size_t i) {
    if (i >= netlist->size()) return nullptr;
    const CDB_SGATE_NODE* node = *CDB_SGATE_NETLIST::ITERATOR(netlist, i);
    if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return nullptr;
    return static_cast<const CDB_SGATE_COMPONENT*>(node);
}

// At step i it touches nodes i + 24, i + 16 and i + 8. Node 24 is thus requested at step 0, its
// entries and name at step 8, its terminals at step 16, and is visited at step 24. Each stage
// reads what an earlier one fetched, so the distances must keep falling in this order.
void prefetch_ahead(const CDB_SGATE_NETLIST* netlist, size_t i) {
    if (i + PREFETCH_NODE < netlist->size()) {
        const char* node = reinterpret_cast<const char*>(*CDB_SGATE_NETLIST::ITERATOR(netlist, i + PREFETCH_NODE));
        if (node) {
            __builtin_prefetch(node);
            __builtin_prefetch(node + 64);
            __builtin_prefetch(node + 128);
        }
    }
    if (const CDB_SGATE_COMPONENT* comp = candidate_at(netlist, i + PREFETCH_ENTRIES)) {
        const auto& entries = comp->port_entries();
        const char* first = reinterpret_cast<const char*>(entries.data());
        // One request for each 64 bytes of the entry array.
        for (size_t b = 0; b < entries.size() * sizeof(entries[0]); b += 64) __builtin_prefetch(first + b);
        __builtin_prefetch(comp->get_string_name_view().data());
    }
    if (const CDB_SGATE_COMPONENT* comp = candidate_at(netlist, i + PREFETCH_TERMS))
        for (const CDB_SGATE_COMP_PORT_ENTRY& e : comp->port_entries()) {
            // The second argument asks for the line with write access.
            if (e.input_port) __builtin_prefetch(e.input_port, 1);
            if (e.output_port) __builtin_prefetch(e.output_port, 1);
        }
}

}  // namespace

// One walk over the node list; nodes made meanwhile are appended and are
// not components.
void DEFAULT_FLOW::map_netlist_primitives() {
    const int language = vesk_primitive_language_of(m_source_entity);
    // Without a source entity the language would only be a default, so the mapping files are not
    // consulted.
    const bool lmf_on = m_source_entity && m_lmf_mapper->has_lmf(language);
    m_lmf_cache.clear();
    m_lmf_cache.rehash(61);
    CDB_SGATE_NETLIST* netlist = m_sgates->get_netlist();
    std::string entity, instance;
    // The size is read anew on each pass, because the list can grow during the walk.
    for (size_t i = 0; i < netlist->size(); ++i) {
        prefetch_ahead(netlist, i);
        CDB_SGATE_NODE* node = *CDB_SGATE_NETLIST::ITERATOR(netlist, i);
        // Nodes marked for deletion are still in the list, so the flag has to be tested.
        if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM || node->test_flags(CDB_SWEEP_DELETE)) continue;
        auto* comp = static_cast<CDB_SGATE_COMPONENT*>(node);
        if (!comp->is_cell_candidate()) continue;
        vesk_read_node_name(comp, m_component_name);
        vesk_component_entity_and_instance(comp, m_component_name, entity, instance);
        if (entity.empty()) continue;
        if (lmf_on)
            if (const LMF_ENTRY* entry = cached_lmf_entry(entity, language)) {
                apply_lmf_entry(comp, entry);
                // The entry may have renamed the component, and the look-up below must see the new
                // entity. After a refused entry this reads the same names again.
                vesk_read_node_name(comp, m_component_name);
                vesk_component_entity_and_instance(comp, m_component_name, entity, instance);
            }
        int type = lookup_primitive_type(entity.c_str());
        if (type != VESK_PRIMITIVE_UNDEFINED) map_sgate_primitive(comp, type);
    }
    m_lmf_cache.clear();
}

// A module that a mapping file renamed is renamed once: its other
// instances share it.
bool DEFAULT_FLOW::ddm_lmf_step_failed(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) {
    if (!source) VESK_INTERNAL_ERROR("source");
    const int language = vesk_primitive_language_of(source);
    DDM_MODULE* module = instance->get_module();
    // False means "did not fail", so having nothing to apply lets the caller carry on.
    if (instance->get_name().empty() || !lmf || !lmf->has_lmf(language)) return false;
    const DDM_PROP_VALUE* mapped = module->find_property_ptr("VESK:APP:ELAB:lmf_mapped");
    if (mapped && std::get<bool>(*mapped)) return false;
    const LMF_ENTRY* entry = lmf->find_entry(gtn_get_entity_name(module), language);
    if (!entry) return false;
    const bool applied = lmf->map_ddm_instance(instance, entry);
    // Set even when the ports did not map, so a bad module is warned about once and not for each
    // instance.
    module->set_property("VESK:APP:ELAB:lmf_mapped", true);
    return !applied;
}

// Returns false when the instance was not replaced here. The entity name is read after the mapping
// step, which may have changed it; I/O types are left to map_ddm_io_primitive.
bool DEFAULT_FLOW::map_ddm_primitive(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) {
    if (ddm_lmf_step_failed(instance, source, lmf)) return false;
    int type = get_primitive_type(gtn_get_entity_name(instance->get_module()), vesk_primitive_language_of(source));
    if (type == VESK_PRIMITIVE_UNDEFINED || is_io_primitive_type(type)) return false;
    return vesk_replace_ddm_primitive(*this, instance, type);
}

// Performs the renaming only. No instance is replaced, so the result is false on every path.
bool DEFAULT_FLOW::apply_lmf_mapping(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) {
    ddm_lmf_step_failed(instance, source, lmf);
    return false;
}

// The first IS_WYSIWYG parameter decides, and only TRUE or ON count as set; without one the
// register is an ordinary one.
bool DEFAULT_FLOW::is_wysiwyg_register(const CDB_SGATE_COMPONENT* comp) const {
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : comp->parameters()) {
        if (gen_stricmp(p.name.c_str(), "IS_WYSIWYG") != 0) continue;
        return !gen_stricmp(p.value.c_str(), "TRUE") || !gen_stricmp(p.value.c_str(), "ON");
    }
    return false;
}

// I/O primitives need the family's I/O cells; with no family nothing
// happens, a family without them (or a type it does not map) is reported.
// Once the run has counted an error, I/O primitives are left unmapped.
CDB_SGATE_NODE* DEFAULT_FLOW::map_io_primitive(CDB_SGATE_COMPONENT* comp, int type) {
    if (m_family == DEV_FAMILY_GENERIC) return nullptr;
    if (!vesk_is_io_primitive_supported(*this, type)) vesk_report_io_bad_family(*this, comp);
    // The count covers the whole run, so an earlier error from another cell also stops the mapping
    // here. The walk itself continues, and later unsupported cells are still reported.
    if (m_error_count) return nullptr;
    return vesk_map_io_primitive(*this, comp, type);
}

// Picks the mapper by type. A type 12 register needs both the family trait and its own parameter
// to become WYSIWYG; otherwise it is mapped like the gates.
void DEFAULT_FLOW::map_sgate_primitive(CDB_SGATE_COMPONENT* comp, int type) {
    if (type == VESK_PRIMITIVE_UNDEFINED) VESK_INTERNAL_ERROR("primitive_type != DB_UNDEFINED");
    CDB_SGATE_NODE* replacement = nullptr;
    if (is_io_primitive_type(type)) replacement = map_io_primitive(comp, type);
    else if (type == 12 && m_register_wysiwyg_family && is_wysiwyg_register(comp)) replacement = vesk_map_register_to_wysiwyg(*this, comp);
    else if (type == 16 || type == 17 || type == 18 || type == 19 || type == 23 || type == 24)
        replacement = vesk_emulate_flip_flop(*this, comp, type);
    else replacement = vesk_map_gate_primitive(*this, comp, type);
    // Nothing took the component's place, so its constraints stay where they are.
    if (!replacement) return;
    // Constraints naming the component follow its replacement; those still
    // on its ports are dropped with a warning.
    if (vesk_constraints_present()) {
        SYNTH::VESK::move_node_constraints(CDB_CONSTRAINTS_MGR::get(),
                                           CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_NODE*>(comp)), replacement,
                                           CONSTRAINTS_PROPAGATION_REASON_PRIMITIVE);
        SYNTH::VESK::drop_component_port_constraints(comp);
    }
    if (comp->is_hier_flattened()) replacement->set_hier_flattened();
}

}  // namespace

// The caller owns the returned object. It starts with empty tables, so initialize or
// map_primitives has to run before types can be looked up.
VESK_PRIMITIVE_MAPPER_FLOW* VESK_PRIMITIVE_MAPPER_FLOW::create(const std::string& name) {
    if (name != "default") VESK_INTERNAL_ERROR("name == \"default\"");
    return new DEFAULT_FLOW();
}

// A null entity counts as not Verilog. The result is also the language kind given to the
// mapping-file mapper, where it selects the file to search.
int vesk_primitive_language_of(const BASEX_ENTITY* entity) {
    return entity && entity->get_type() == BASEX_DESIGN_UNIT_VERILOG ? VESK_PRIMITIVE_LANGUAGE_VERILOG
                                                                     : VESK_PRIMITIVE_LANGUAGE_OTHER;
}

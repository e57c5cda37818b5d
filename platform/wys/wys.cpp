/*
 * Keeps the process-wide registry of primitives and answers questions about them by type, atom
 * type or name. Registration stores a copy under its type, updates a case-insensitive name index
 * and raises a generation counter, which makes the small per-thread name caches stale. Most
 * queries go through find and fall back to a neutral answer when the type is unknown, and the
 * port-rule queries add one more look-up by port type. Pointers and references handed out point
 * into the registry, so a reset ends their life.
 */
#include "wys/wys.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "gen/gen.h"

namespace {
// Names compared and hashed without letter case, so a look-up needs no
// lower-cased copy.
struct NOCASE_HASH {
    // Must fold case exactly as NOCASE_EQUAL does, because names that compare equal have to land
    // in the same bucket. The cast to unsigned char keeps bytes above 127 from being sign-extended
    // into the upper bits of the hash.
    size_t operator()(const std::string& s) const {
        size_t h = 14695981039346656037ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(gen_tolower(c))) * 1099511628211ull;
        return h;
    }
};
struct NOCASE_EQUAL {
    bool operator()(const std::string& a, const std::string& b) const {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (gen_tolower(a[k]) != gen_tolower(b[k])) return false;
        return true;
    }
};

struct REGISTRY {
    std::mutex mutex;
    std::map<CDB_WYSIWYG_TYPE, WYS_PRIMITIVE> prims;
    // Lower-case primitive names, for the name look-up every atom makes.
    std::unordered_map<std::string, CDB_WYSIWYG_TYPE, NOCASE_HASH, NOCASE_EQUAL> by_name;
    // Changes with every change of the registry, so look-up caches know
    // when they are stale.
    std::atomic<uint64_t> generation{0};
    std::map<int, std::string> port_type_names;
};
// The function-local static is built on first use, so registration also works from the
// initialisation of other static objects.
REGISTRY& registry() {
    static REGISTRY r;
    return r;
}
// Null means either an unknown primitive or a port without rules; each caller picks its own
// default for both cases.
const WYS_PORT_RULES* rules_of(CDB_WYSIWYG_TYPE type, int port_type) {
    const WYS_PRIMITIVE* p = WYS_INFO::find(type);
    if (!p) return nullptr;
    auto it = p->rules.find(port_type);
    return it == p->rules.end() ? nullptr : &it->second;
}
}  // namespace

void WYS_INFO::register_primitive(const WYS_PRIMITIVE& prim) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& r = registry();
    auto old = r.prims.find(prim.wysiwyg_type);
    // The old name has to go before the assignment below overwrites it, or a renamed primitive
    // would still be found under its former name.
    if (old != r.prims.end()) r.by_name.erase(old->second.name);
    r.prims[prim.wysiwyg_type] = prim;
    ++r.generation;
    // The first primitive of a name keeps it, as a walk in type order would.
    auto named = r.by_name.find(prim.name);
    // When two types share a name the lower type number holds it, whatever the order of
    // registration: 46 and then 45 under one name leaves 45.
    if (named == r.by_name.end())
        r.by_name.emplace(prim.name, prim.wysiwyg_type);
    else if (named->second > prim.wysiwyg_type)
        named->second = prim.wysiwyg_type;
}

void wys_reset_params();

void WYS_INFO::reset() {
    // Parameter tables live in wys_params.cpp under their own mutex; that lock is released again
    // before this registry's lock is taken.
    wys_reset_params();
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().prims.clear();
    registry().by_name.clear();
    // The counter is raised and not set back to zero, since a repeated value would let old cache
    // entries match again.
    ++registry().generation;
    registry().port_type_names.clear();
}

const WYS_PRIMITIVE* WYS_INFO::find(CDB_WYSIWYG_TYPE type) {
    auto& prims = registry().prims;
    auto it = prims.find(type);
    return it == prims.end() ? nullptr : &it->second;
}

const WYS_PRIMITIVE* WYS_INFO::find_by_atom_type(int atom_type) {
    // Walks in ascending type order, so the lowest type wins when several primitives share an atom
    // type.
    for (auto& [type, prim] : registry().prims)
        if (prim.atom_type == atom_type) return &prim;
    return nullptr;
}

void WYS_INFO::register_port_type_name(int port_type, const std::string& name) {
    registry().port_type_names[port_type] = name;
}

std::string WYS_INFO::get_port_type_name(int port_type) {
    auto& names = registry().port_type_names;
    auto it = names.find(port_type);
    return it == names.end() ? "PORT_TYPE_" + std::to_string(port_type) : it->second;
}

CDB_WYSIWYG_TYPE WYS_INFO::get_wysiwyg_type_for_string(const std::string& name) {
    // Every atom asks for its module's type many times: the last few names
    // asked for on this thread are kept.
    struct RECENT {
        // The highest possible value marks a slot that was never filled, so it does not match a
        // counter that starts at 0.
        uint64_t generation = ~uint64_t{0};
        std::string name;
        CDB_WYSIWYG_TYPE type = 0;
    };
    thread_local RECENT recent[4];
    thread_local unsigned next = 0;
    const uint64_t generation = registry().generation.load(std::memory_order_relaxed);
    // This comparison is case-sensitive, unlike the index: "lgcell" and "LGCELL" take separate
    // slots but get the same type.
    for (const RECENT& r : recent)
        if (r.generation == generation && r.name == name) return r.type;
    auto& names = registry().by_name;
    auto it = names.find(name);
    // Unknown names are cached too, as 0xFFFF, until the generation changes.
    CDB_WYSIWYG_TYPE type = it == names.end() ? get_max_wysiwyg_type() : it->second;
    recent[next] = {generation, name, type};
    // Slots are filled in the order 0, 1, 2, 3, 0, so the oldest entry is the one replaced.
    next = (next + 1) % 4;
    return type;
}

std::string WYS_INFO::get_string_name(CDB_WYSIWYG_TYPE type, int) {
    const WYS_PRIMITIVE* p = find(type);
    return p ? p->name : "WYSIWYG_" + std::to_string(type);
}

bool WYS_INFO::has_explicit_default_values(CDB_WYSIWYG_TYPE type, int) {
    const WYS_PRIMITIVE* p = find(type);
    return p && p->has_explicit_default_values;
}

const std::vector<WYS_PORT_MAP_ENTRY>& WYS_INFO::get_port_map(CDB_WYSIWYG_TYPE type, int) {
    // A static empty vector gives unknown types something to refer to after the call returns.
    static const std::vector<WYS_PORT_MAP_ENTRY> none;
    const WYS_PRIMITIVE* p = find(type);
    return p ? p->port_map : none;
}

int WYS_INFO::get_maximum_input(CDB_WYSIWYG_TYPE type, int phys) {
    // Counts map entries, not bits, and includes entries whose width marks them as absent.
    return static_cast<int>(get_port_map(type, phys).size());
}

bool WYS_INFO::use_generic_port_dv_handler(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PORT_RULES* r = rules_of(type, port_type);
    // True without a rule, matching the default in WYS_PORT_RULES; the other rule queries answer
    // false or an empty string.
    return r ? r->use_generic_port_dv_handler : true;
}
bool WYS_INFO::is_port_ini_restricted(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PORT_RULES* r = rules_of(type, port_type);
    return r && !r->ini_restriction.empty();
}
std::string WYS_INFO::get_port_ini_restricted_string(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PORT_RULES* r = rules_of(type, port_type);
    return r ? r->ini_restriction : std::string();
}
bool WYS_INFO::disconnect_port_if_using_dv(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PORT_RULES* r = rules_of(type, port_type);
    return r && r->disconnect_port_if_using_dv;
}
bool WYS_INFO::user_must_connect_port(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PORT_RULES* r = rules_of(type, port_type);
    return r && r->user_must_connect_port;
}

bool WYS_INFO::is_wysiwyg_family_legal(CDB_WYSIWYG_TYPE type, int family, int) {
    const WYS_PRIMITIVE* prim = find(type);
    if (!prim) return false;
    // An empty family list means every family. With families {15, 54}, family 15 is legal and 29
    // is not.
    return prim->families.empty() ||
           std::find(prim->families.begin(), prim->families.end(), family) != prim->families.end();
}

// Constraints of the design model: kept per database, by module name and
// object name, outside the objects (a model without constraints pays one
// counter read per lookup).
#include "ddm/ddm_constraints.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddm/ddm.h"
#include "sgate/sgate.h"

namespace {

// Index entry for one constraint, with its own copies of the names it was placed under. The
// pointer does not own: the object belongs to by_object or on_db of the same DB_CONSTRAINTS.
struct PLACED {
    std::string module;
    std::string name;
    const DDM_CONSTRAINT* constraint;
};

// by_object and on_db own the constraints; statements and placed only refer to them, so a new
// constraint has to be entered in every list that applies. Objects are held by unique_ptr so that
// their addresses stay the same when a vector grows or the map rehashes, which the pointers in
// placed and those handed to callers depend on.
struct DB_CONSTRAINTS {
    std::unordered_map<std::string, std::vector<std::unique_ptr<DDM_CONSTRAINT>>> by_object;
    std::vector<std::unique_ptr<DDM_CONSTRAINT>> on_db;
    std::vector<std::pair<std::string, std::string>> statements;
    // Every constraint in the order placed.
    std::vector<PLACED> placed;
};

std::mutex& constraints_mutex() {
    static std::mutex m;
    return m;
}

// Allocated once and not deleted, so the map still exists when a database is destroyed during
// program exit. Callers hold constraints_mutex while they use it.
std::unordered_map<const DDM_DB*, DB_CONSTRAINTS>& all_constraints() {
    static auto* map = new std::unordered_map<const DDM_DB*, DB_CONSTRAINTS>();
    return *map;
}

// Constraints held over all databases: lookups on a model without any stop here.
std::atomic<size_t> g_held{0};

// The separator keeps pairs apart that would join to the same text: module "ab" with "c" and
// module "a" with "bc" would both give "abc".
std::string object_key(std::string_view module, std::string_view name) {
    std::string key;
    key.reserve(module.size() + name.size() + 1);
    key.append(module).push_back('\x1f');
    key.append(name);
    return key;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The flip-flops whose data output drives net: a register named by its signal.
void add_register_drivers(const DDM_NET* net, std::set<std::string>& names) {
    for (DDM_INST_PORT* ip : net->inst_ports()) {
        const DDM_INSTANCE* inst = ip->get_inst();
        if (!ip->is_input() && ip->get_index() == 0 && inst->get_module() &&
            inst->get_module()->get_sgate_type() == CDB_SGATE_DFF_ENUM)
            names.insert(inst->get_name());
    }
}

}  // namespace

// Compares the whole text, so "Yes" becomes "YES" and is true, while "on " with its trailing blank
// gives nullopt. That lets a caller tell unreadable text from a false one.
std::optional<bool> DDM_CONSTRAINT::get_value_as_bool() const {
    const std::string v = upper(m_value);
    if (v == "ON" || v == "TRUE" || v == "YES" || v == "1") return true;
    if (v == "OFF" || v == "FALSE" || v == "NO" || v == "0") return false;
    return std::nullopt;
}

void DDM_CONSTRAINT::set_property(const std::string& name, const std::string& value) {
    for (auto& [n, v] : m_properties)
        if (n == name) {
            v = value;
            return;
        }
    m_properties.emplace_back(name, value);
}

// The answer points into m_properties: a later set_property that adds a new name can move the
// entries and leave it dangling.
const std::string* DDM_CONSTRAINT::find_property(std::string_view name) const {
    for (const auto& [n, v] : m_properties)
        if (n == name) return &v;
    return nullptr;
}

// Placing the same variable on a name again adds a second constraint rather than replacing the
// first. The names are copied as they are now, and whether the module has such an object is not
// checked.
DDM_CONSTRAINT* ddm_add_constraint(const DDM_MODULE* module, const std::string& name, int variable,
                                   const std::string& value, bool statement) {
    if (!module || name.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(constraints_mutex());
    DB_CONSTRAINTS& c = all_constraints()[module->get_db()];
    auto& list = c.by_object[object_key(module->get_name(), name)];
    list.push_back(std::make_unique<DDM_CONSTRAINT>(variable, value, statement));
    c.placed.push_back({module->get_name(), name, list.back().get()});
    if (statement) c.statements.emplace_back(module->get_name(), name);
    ++g_held;
    return list.back().get();
}

DDM_CONSTRAINT* ddm_add_db_constraint(const DDM_DB* db, int variable, const std::string& value) {
    if (!db) return nullptr;
    std::lock_guard<std::mutex> lock(constraints_mutex());
    DB_CONSTRAINTS& c = all_constraints()[db];
    c.on_db.push_back(std::make_unique<DDM_CONSTRAINT>(variable, value, false));
    // Empty names mark the database itself. ddm_visit_constraints searches by_object alone, so
    // this constraint is reached through ddm_for_each_constraint.
    c.placed.push_back({{}, {}, c.on_db.back().get()});
    ++g_held;
    return c.on_db.back().get();
}

bool ddm_for_each_constraint(
    const DDM_DB* db, int variable,
    const std::function<bool(const std::string& module, const std::string& name, const DDM_CONSTRAINT&)>& fn) {
    if (g_held.load(std::memory_order_relaxed) == 0 || !db) return false;
    // Matches are copied under the lock and fn runs after it is released, so fn may place or look
    // up constraints without blocking on the non-recursive mutex. What fn places is not seen by
    // this walk. fn must not remove db's constraints, since found still points to them.
    std::vector<PLACED> found;
    {
        std::lock_guard<std::mutex> lock(constraints_mutex());
        // Uses find, not operator[]: an empty entry left by a lookup would make
        // ddm_has_constraints answer true.
        auto it = all_constraints().find(db);
        if (it == all_constraints().end()) return false;
        for (const PLACED& p : it->second.placed)
            if (p.constraint->get_variable() == variable) found.push_back(p);
    }
    for (const PLACED& p : found)
        if (fn(p.module, p.name, *p.constraint)) return true;
    return false;
}

namespace {

// What a hierarchy path names (see the header): the module holding the
// objects, the instance path down to it and the object names.
struct PATH_TARGET {
    const DDM_MODULE* module = nullptr;
    std::string instance_path;
    std::set<std::string> names;
};

// Splits the path, walks the instances between the first and last part, then collects what the
// last part names. For "|top|u1|u2|x" it ends in the module of u2 with instance_path "u1|u2". Each
// early return leaves names empty, which callers see as nothing reached.
PATH_TARGET resolve_path(const DDM_DB* db, const std::string& path) {
    PATH_TARGET target;
    const DDM_MODULE* module = db ? db->get_top_module() : nullptr;
    if (!module) return target;
    std::vector<std::string> parts;
    // The bound is <= so that a trailing bar yields an empty last part: "|top|" splits into "top"
    // and an empty text, and the check below rejects it.
    for (size_t at = path.starts_with('|') ? 1 : 0; at <= path.size();) {
        size_t bar = path.find('|', at);
        if (bar == std::string::npos) bar = path.size();
        parts.push_back(path.substr(at, bar - at));
        at = bar + 1;
    }
    if (parts.size() < 2 || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
        return target;
    if (parts[0] != module->get_name() && parts[0] != module->get_entity_name() && parts[0] != module->get_user_name())
        return target;
    for (size_t k = 1; k + 1 < parts.size(); ++k) {
        const DDM_INSTANCE* inst = module->find_instance(parts[k]);
        if (!inst || !inst->get_module() || !inst->get_module()->is_hierarchy()) return target;
        module = inst->get_module();
        if (k > 1) target.instance_path += '|';
        target.instance_path += parts[k];
    }
    const std::string& leaf = parts.back();
    // A set, since one name may be found as several kinds: a port "out" and a net "out" driven by
    // flip-flop "out_reg" give two names, so two constraints and not three.
    std::set<std::string>& names = target.names;
    if (module->find_instance(leaf)) names.insert(leaf);
    if (module->find_port(leaf)) names.insert(leaf);
    if (const DDM_NET* net = module->find_net(leaf)) {
        names.insert(leaf);
        add_register_drivers(net, names);
    }
    if (const DDM_NET_BUS* bus = module->find_net_bus(leaf))
        for (const DDM_NET* net : bus->iter_nets()) {
            names.insert(net->get_name());
            add_register_drivers(net, names);
        }
    if (const DDM_PORT_BUS* bus = module->find_port_bus(leaf))
        for (const DDM_PORT* port : bus->iter_ports()) names.insert(port->get_name());
    for (const DDM_INSTANCE_BUS* bus : module->iter_instance_buses())
        if (bus->get_name() == leaf)
            for (const DDM_INSTANCE* inst : bus->iter_instances()) names.insert(inst->get_name());
    target.module = module;
    return target;
}

}  // namespace

size_t ddm_place_path_constraint(DDM_DB* db, const std::string& path, int variable, const std::string& value,
                                 bool statement) {
    const PATH_TARGET target = resolve_path(db, path);
    for (const std::string& name : target.names) ddm_add_constraint(target.module, name, variable, value, statement);
    return target.names.size();
}

size_t ddm_place_occurrence_constraint(DDM_DB* db, const std::string& path, int variable, const std::string& value) {
    const PATH_TARGET target = resolve_path(db, path);
    // For a path straight into the top module the property is set to an empty text, which
    // find_property tells apart from a missing one.
    for (const std::string& name : target.names)
        ddm_add_constraint(target.module, name, variable, value)
            ->set_property(DDM_CONSTRAINT_INSTANCE_PATH_PROPERTY, target.instance_path);
    return target.names.size();
}

bool ddm_visit_constraints(const DDM_MODULE* module, std::string_view name, int variable, DDM_CONSTRAINT_MATCH_TYPE,
                           const std::function<bool(const DDM_CONSTRAINT_MATCH&)>& visit) {
    if (g_held.load(std::memory_order_relaxed) == 0 || !module) return false;
    std::vector<const DDM_CONSTRAINT*> found;
    {
        std::lock_guard<std::mutex> lock(constraints_mutex());
        auto db = all_constraints().find(module->get_db());
        if (db == all_constraints().end()) return false;
        auto it = db->second.by_object.find(object_key(module->get_name(), name));
        if (it == db->second.by_object.end()) return false;
        for (const auto& c : it->second)
            if (c->get_variable() == variable) found.push_back(c.get());
    }
    // The constraints live as long as their database; visit runs unlocked.
    for (const DDM_CONSTRAINT* c : found)
        if (visit(DDM_CONSTRAINT_MATCH(c))) return true;
    return false;
}

void ddm_for_each_constraint_statement(
    const DDM_DB* db, const std::function<void(const std::string& module, const std::string& name)>& fn) {
    std::vector<std::pair<std::string, std::string>> statements;
    {
        std::lock_guard<std::mutex> lock(constraints_mutex());
        auto it = all_constraints().find(db);
        if (it == all_constraints().end()) return;
        statements = it->second.statements;
    }
    for (const auto& [module, name] : statements) fn(module, name);
}

bool ddm_any_constraints() { return g_held.load(std::memory_order_relaxed) != 0; }

bool ddm_has_constraints(const DDM_DB* db) {
    if (g_held.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(constraints_mutex());
    return all_constraints().count(db) != 0;
}

// The map is keyed by address, so entries left behind would pass to a new database allocated at
// the same place. Constraint pointers handed out for db are invalid afterwards.
void ddm_remove_constraints(const DDM_DB* db) {
    if (g_held.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard<std::mutex> lock(constraints_mutex());
    auto it = all_constraints().find(db);
    if (it == all_constraints().end()) return;
    size_t n = 0;
    for (const auto& [key, list] : it->second.by_object) n += list.size();
    // placed and statements repeat constraints already counted: three on objects, one of them a
    // statement, and one on the database make 4, the same number the add functions put into
    // g_held.
    n += it->second.on_db.size();
    g_held -= n;
    all_constraints().erase(it);
}

/*
 * Keeps constraints and their targets in two indexes, one by kind and position and one by target,
 * and logs how constraints move. Adding and removing a target edit both indexes together, and a
 * move is built from those two steps with a report entry between them. A constraint must be added
 * before a target can be attached to it. The database and the report are separate process-wide
 * objects, and the manager's reset empties both.
 */
#include "ncon/cdb_constraints_base_sys.h"

#include <stdexcept>

#include "msg/msg.h"

namespace {

// Callers pass their own __LINE__, so the report points at the check that failed, and they need no
// return after the call.
[[noreturn]] void broken(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, "VESK", "cdb_constraints_base_sys", line);
}

// A default-constructed target holds a null gate node pointer, so it counts as null too.
bool holds_null(const CDB_CONSTRAINT_TARGET& t) {
    return std::visit([](auto* p) { return p == nullptr; }, t);
}

}  // namespace

size_t CDB_CONSTRAINTS_T::add_constraint(int kind, const std::string& command) {
    // The subscript creates the kind's list on first use; the other methods look kinds up without
    // creating them. Growing the list may invalidate references to constraints of this kind, while
    // positions stay valid until clear().
    std::vector<CDB_CONSTRAINT>& list = m_by_kind[kind];
    CDB_CONSTRAINT c;
    c.command = command;
    list.push_back(std::move(c));
    return list.size() - 1;
}

std::vector<CDB_CONSTRAINT>& CDB_CONSTRAINTS_T::kind_list(int kind) {
    auto it = m_by_kind.find(kind);
    if (it == m_by_kind.end()) throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

const std::vector<CDB_CONSTRAINT>& CDB_CONSTRAINTS_T::kind_list(int kind) const {
    // Casting const away is sound here because the other overload only searches the map and never
    // inserts.
    return const_cast<CDB_CONSTRAINTS_T*>(this)->kind_list(kind);
}

const CDB_CONSTRAINT& CDB_CONSTRAINTS_T::get_constraint(int kind, size_t position) const {
    return kind_list(kind).at(position);
}

std::vector<CDB_CONSTRAINT_REF> CDB_CONSTRAINTS_T::constraints_of(const CDB_CONSTRAINT_TARGET& target) const {
    std::vector<CDB_CONSTRAINT_REF> refs;
    auto it = m_target_to_constraints.find(target);
    if (it == m_target_to_constraints.end()) return refs;
    for (const PAIR& p : it->second) refs.push_back(CDB_CONSTRAINT_REF{this, p.first, p.second});
    return refs;
}

void CDB_CONSTRAINTS_T::add_target(int kind, size_t position, const CDB_CONSTRAINT_TARGET& target) {
    // The null check and the bounds-checked lookup both come before the reverse index is touched,
    // so a bad kind or position throws with neither index changed.
    if (holds_null(target)) broken("nullptr detected!", __LINE__);
    kind_list(kind).at(position).targets.insert(target);
    m_target_to_constraints[target].insert(PAIR{kind, position});
}

void CDB_CONSTRAINTS_T::remove_target(int kind, size_t position, const CDB_CONSTRAINT_TARGET& target) {
    std::set<CDB_CONSTRAINT_TARGET>& targets = kind_list(kind).at(position).targets;
    auto itr = targets.find(target);
    if (itr == targets.end()) broken("itr!=targets.end()", __LINE__);
    targets.erase(itr);
    auto itr2 = m_target_to_constraints.find(target);
    if (itr2 == m_target_to_constraints.end()) broken("itr2!=m_target_to_constraints.end()", __LINE__);
    size_t erased = itr2->second.erase(PAIR{kind, position});
    if (erased != 1) broken("erased==1", __LINE__);
    // An empty set must not stay behind: has_constraints() tests only for the key, and
    // indexes_agree() rejects empty sets.
    if (itr2->second.empty()) m_target_to_constraints.erase(itr2);
    // A removed target leaves the SDC entries too (its object may go).
    for (auto& entry : kind_list(kind).at(position).entries) entry.second.erase(target);
}

bool CDB_CONSTRAINTS_T::move_to(const CDB_CONSTRAINT_TARGET& source, const CDB_CONSTRAINT_TARGET& destination,
                                int reason) {
    // A copy first: the edits below change the source's entry.
    const std::vector<CDB_CONSTRAINT_REF> refs = constraints_of(source);
    // Constraints keep their kind and position during a move, so each ref stays usable throughout.
    // The destination must enter the SDC entries before remove_target() runs, because that call
    // erases the source that marks which entries to change. If a constraint already names the
    // destination, the sets simply merge the two.
    for (const CDB_CONSTRAINT_REF& ref : refs) {
        add_target(ref.kind, ref.position, destination);
        // The destination takes the source's place in its SDC entries.
        for (auto& entry : kind_list(ref.kind).at(ref.position).entries)
            if (entry.second.count(source)) entry.second.insert(destination);
        CONSTRAINTS_REPORT_INTERFACE::report_constraint_moved(ref, source, destination, reason);
        remove_target(ref.kind, ref.position, source);
    }
    return !refs.empty();
}

bool CDB_CONSTRAINTS_T::move_constraints(const CDB_CONSTRAINT_TARGET& source, const CDB_SGATE_NODE* destination,
                                         int reason) {
    // The static pointer type picks the variant alternative, so the typed overloads limit
    // destinations to gate objects.
    return move_to(source, CDB_CONSTRAINT_TARGET(destination), reason);
}

bool CDB_CONSTRAINTS_T::move_constraints(const CDB_CONSTRAINT_TARGET& source, const CDB_SGATE_ITERM* destination,
                                         int reason) {
    return move_to(source, CDB_CONSTRAINT_TARGET(destination), reason);
}

bool CDB_CONSTRAINTS_T::move_constraints(const CDB_CONSTRAINT_TARGET& source, const CDB_SGATE_OTERM* destination,
                                         int reason) {
    return move_to(source, CDB_CONSTRAINT_TARGET(destination), reason);
}

// The first pass shows that each forward pair is indexed; equal totals then rule out extra pairs
// in the index. Two constraints naming one target give 2 and 2, while a stale third index pair
// gives 2 and 3, hence false.
bool CDB_CONSTRAINTS_T::indexes_agree() const {
    size_t pairs = 0;
    for (const auto& [kind, list] : m_by_kind)
        for (size_t pos = 0; pos < list.size(); ++pos)
            for (const CDB_CONSTRAINT_TARGET& t : list[pos].targets) {
                auto it = m_target_to_constraints.find(t);
                if (it == m_target_to_constraints.end() || !it->second.count(PAIR{kind, pos})) return false;
                ++pairs;
            }
    size_t indexed = 0;
    for (const auto& [target, set] : m_target_to_constraints) {
        if (set.empty()) return false;
        indexed += set.size();
    }
    return pairs == indexed;
}

void CDB_CONSTRAINTS_T::clear() {
    m_by_kind.clear();
    m_target_to_constraints.clear();
}

namespace {
std::vector<CONSTRAINTS_REPORT_INTERFACE::ENTRY>& report_entries() {
    static std::vector<CONSTRAINTS_REPORT_INTERFACE::ENTRY> entries;
    return entries;
}
}  // namespace

CDB_CONSTRAINTS_T& CDB_CONSTRAINTS_MGR::get() {
    static CDB_CONSTRAINTS_T db;
    return db;
}

void CDB_CONSTRAINTS_MGR::reset() {
    get().clear();
    // Report entries refer to constraints by kind and position, which mean nothing once the
    // database is emptied.
    CONSTRAINTS_REPORT_INTERFACE::reset();
}

void CONSTRAINTS_REPORT_INTERFACE::report_constraint_moved(const CDB_CONSTRAINT_REF& c,
                                                           const CDB_CONSTRAINT_TARGET& from,
                                                           const CDB_CONSTRAINT_TARGET& to, int reason) {
    report_entries().push_back(ENTRY{true, c, from, to, reason});
}

void CONSTRAINTS_REPORT_INTERFACE::report_constraint_deleted(const CDB_CONSTRAINT_REF& c,
                                                             const CDB_CONSTRAINT_TARGET& target, int reason) {
    // A deletion has no destination, so the target fills both fields and the false flag tells it
    // from a move.
    report_entries().push_back(ENTRY{false, c, target, target, reason});
}

const std::vector<CONSTRAINTS_REPORT_INTERFACE::ENTRY>& CONSTRAINTS_REPORT_INTERFACE::entries() {
    return report_entries();
}

void CONSTRAINTS_REPORT_INTERFACE::reset() { report_entries().clear(); }

void CDB_CONSTRAINTS_T::add_entry_target(int kind, size_t position, const std::string& entry,
                                         const CDB_CONSTRAINT_TARGET& target) {
    // Going first, this stops a null target or a bad position before any entry is made.
    add_target(kind, position, target);
    CDB_CONSTRAINT& c = edit_constraint(kind, position);
    for (auto& [name, objects] : c.entries)
        if (name == entry) {
            objects.insert(target);
            return;
        }
    // Entries keep the order of their first use. Adding two targets under "-from" gives one entry
    // with two objects.
    c.entries.emplace_back(entry, std::set<CDB_CONSTRAINT_TARGET>{target});
}

CDB_CONSTRAINT& CDB_CONSTRAINTS_T::edit_constraint(int kind, size_t position) {
    // The cast is sound because the stored constraint is not const. Change targets through
    // add_target() and remove_target() instead, since edits made here do not reach the reverse
    // index.
    return const_cast<CDB_CONSTRAINT&>(get_constraint(kind, position));
}

// Netlist constraints library: the process-wide database of the project's
// timing and placement constraints as they name netlist objects, and the
// report of their moves and drops.
//
// A constraint has a kind (an integer; the constraints of one kind form a
// list, a constraint is known by its kind and its position in that list), a
// command text and an ordered set of targets. A target is one of seven
// netlist objects (the alternatives of CDB_CONSTRAINT_TARGET, in this
// order: gate node, gate input terminal, gate output terminal, atom node,
// atom input terminal, atom output terminal, clock). The database keeps two
// indexes that always agree: the constraints per kind with their targets,
// and per target the (kind, position) pairs of the constraints naming it
// (a target without constraints has no entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class CDB_SGATE_NODE;
class CDB_SGATE_ITERM;
class CDB_SGATE_OTERM;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// A clock a constraint is written on.
class CDB_CONSTRAINTS_CLK {
public:
    explicit CDB_CONSTRAINTS_CLK(std::string name) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }

private:
    std::string m_name;
};

using CDB_CONSTRAINT_TARGET =
    std::variant<const CDB_SGATE_NODE*, const CDB_SGATE_ITERM*, const CDB_SGATE_OTERM*, const CDB_ATOM_NODE*,
                 const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*, const CDB_CONSTRAINTS_CLK*>;

// Target alternatives by number.
enum CDB_CONSTRAINT_TARGET_KIND : size_t {
    CDB_CONSTRAINT_TARGET_SGATE_NODE = 0,
    CDB_CONSTRAINT_TARGET_SGATE_ITERM = 1,
    CDB_CONSTRAINT_TARGET_SGATE_OTERM = 2,
    CDB_CONSTRAINT_TARGET_ATOM_NODE = 3,
    CDB_CONSTRAINT_TARGET_ATOM_ITERM = 4,
    CDB_CONSTRAINT_TARGET_ATOM_OTERM = 5,
    CDB_CONSTRAINT_TARGET_CLK = 6,
};

struct CDB_CONSTRAINT_TARGET_HASH {
    size_t operator()(const CDB_CONSTRAINT_TARGET& t) const {
        const void* p = std::visit([](auto* q) { return static_cast<const void*>(q); }, t);
        return std::hash<const void*>()(p) ^ (t.index() * 0x9E3779B97F4A7C15ull);
    }
};

// Why a constraint moved (the report records it; its meaning is the report's).
enum CONSTRAINTS_PROPAGATION_REASON : int {
    CONSTRAINTS_PROPAGATION_REASON_WYSIWYG_CELL = 4,
    CONSTRAINTS_PROPAGATION_REASON_DYNAMIC_ATOM = 5,
    CONSTRAINTS_PROPAGATION_REASON_PRIMITIVE = 6,
};

class CDB_CONSTRAINTS_T;

// A constraint as the report receives it: its database, kind and position.
struct CDB_CONSTRAINT_REF {
    const CDB_CONSTRAINTS_T* db = nullptr;
    int kind = 0;
    size_t position = 0;
    bool operator==(const CDB_CONSTRAINT_REF& o) const { return kind == o.kind && position == o.position; }
};

// One constraint: its command text and its targets.
struct CDB_CONSTRAINT {
    std::string command;
    std::set<CDB_CONSTRAINT_TARGET> targets;

    // How the constraint reads as SDC (the SDC dump writes it): where it
    // came from, its options by name (a value is text, integer, float or
    // bool; a flag has none) and its targets grouped by entry name ("-from",
    // or empty for a positional entry). Targets added without an entry form
    // one positional entry.
    using VALUE = std::variant<std::string, int32_t, float, bool>;
    std::string origin;
    std::optional<int> line;
    std::map<std::string, std::optional<VALUE>> options;
    std::vector<std::pair<std::string, std::set<CDB_CONSTRAINT_TARGET>>> entries;
};

class CDB_CONSTRAINTS_T {
public:
    using PAIR = std::pair<int, size_t>;  // (kind, position)

    // A new constraint of the kind without targets; its position.
    size_t add_constraint(int kind, const std::string& command);
    const CDB_CONSTRAINT& get_constraint(int kind, size_t position) const;
    // Every kind with its constraints, in kind order.
    const std::map<int, std::vector<CDB_CONSTRAINT>>& constraints_by_kind() const { return m_by_kind; }

    // The constraints that name the target (empty when none), in (kind,
    // position) order.
    std::vector<CDB_CONSTRAINT_REF> constraints_of(const CDB_CONSTRAINT_TARGET& target) const;
    bool has_constraints(const CDB_CONSTRAINT_TARGET& target) const { return m_target_to_constraints.count(target) != 0; }
    // Adds the target to the constraint (once).
    void add_target(int kind, size_t position, const CDB_CONSTRAINT_TARGET& target);
    // Adds the target to the named entry of the constraint (made on first
    // use) and to its targets.
    void add_entry_target(int kind, size_t position, const std::string& entry, const CDB_CONSTRAINT_TARGET& target);
    // The constraint for its SDC fields (origin, line, options, entries).
    CDB_CONSTRAINT& edit_constraint(int kind, size_t position);
    // Removes the target from the constraint; the target's entry goes with
    // its last constraint.
    void remove_target(int kind, size_t position, const CDB_CONSTRAINT_TARGET& target);

    // Moves every constraint of the source to the destination, reporting
    // each move with the reason; whether the source had any.
    bool move_constraints(const CDB_CONSTRAINT_TARGET& source, const CDB_SGATE_NODE* destination, int reason);
    bool move_constraints(const CDB_CONSTRAINT_TARGET& source, const CDB_SGATE_ITERM* destination, int reason);
    bool move_constraints(const CDB_CONSTRAINT_TARGET& source, const CDB_SGATE_OTERM* destination, int reason);

    // Both indexes agree (tests).
    bool indexes_agree() const;
    void clear();

private:
    bool move_to(const CDB_CONSTRAINT_TARGET& source, const CDB_CONSTRAINT_TARGET& destination, int reason);
    std::vector<CDB_CONSTRAINT>& kind_list(int kind);
    const std::vector<CDB_CONSTRAINT>& kind_list(int kind) const;

    std::map<int, std::vector<CDB_CONSTRAINT>> m_by_kind;
    std::unordered_map<CDB_CONSTRAINT_TARGET, std::set<PAIR>, CDB_CONSTRAINT_TARGET_HASH> m_target_to_constraints;
};

// The process-wide database.
class CDB_CONSTRAINTS_MGR {
public:
    static CDB_CONSTRAINTS_T& get();
    // Forgets every constraint and every report entry (tests, next design).
    static void reset();
};

// The constraints report: each move and drop in order.
class CONSTRAINTS_REPORT_INTERFACE {
public:
    struct ENTRY {
        bool moved = false;  // else deleted
        CDB_CONSTRAINT_REF constraint;
        CDB_CONSTRAINT_TARGET from;
        CDB_CONSTRAINT_TARGET to;  // moves only
        int reason = 0;
    };
    static void report_constraint_moved(const CDB_CONSTRAINT_REF& c, const CDB_CONSTRAINT_TARGET& from,
                                        const CDB_CONSTRAINT_TARGET& to, int reason);
    static void report_constraint_deleted(const CDB_CONSTRAINT_REF& c, const CDB_CONSTRAINT_TARGET& target, int reason);
    static const std::vector<ENTRY>& entries();
    static void reset();
};

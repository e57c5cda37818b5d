// Constraints the design model carries: the project's assignments placed on
// the model's objects. A constraint sits on an object name of a module (the
// name an instance, a net or a module port has there) and holds the
// assignment's variable and value. A hierarchy path "|top|u1|x" places an
// assignment on the objects named x in the module that instance u1 of the top
// module instantiates; a path naming a bus reaches its members, and a path
// naming a register's signal reaches the flip-flops that drive it (the model
// keeps the front end's cell names on flip-flops, while the project names a
// register by its signal).
//
// Constraint statements (as a constraint file would give them) are kept
// apart from assignments: they are what makes an object "constrained".
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DDM_DB;
class DDM_MODULE;

enum class DDM_CONSTRAINT_MATCH_TYPE { TARGET };

class DDM_CONSTRAINT {
public:
    DDM_CONSTRAINT(int variable, std::string value, bool statement)
        : m_variable(variable), m_value(std::move(value)), m_statement(statement) {}
    int get_variable() const { return m_variable; }
    const std::string& get_value_as_string() const { return m_value; }
    // "ON", "TRUE", "YES", "1" are true and "OFF", "FALSE", "NO", "0" false
    // (any letter case); any other text has no bool value.
    std::optional<bool> get_value_as_bool() const;
    bool is_statement() const { return m_statement; }
    // Named texts the assignment carried beside its value (its arguments).
    void set_property(const std::string& name, const std::string& value);
    const std::string* find_property(std::string_view name) const;

private:
    int m_variable;
    std::string m_value;
    bool m_statement;
    std::vector<std::pair<std::string, std::string>> m_properties;
};

class DDM_CONSTRAINT_MATCH {
public:
    explicit DDM_CONSTRAINT_MATCH(const DDM_CONSTRAINT* c) : m_constraint(c) {}
    const DDM_CONSTRAINT& constraint() const { return *m_constraint; }

private:
    const DDM_CONSTRAINT* m_constraint;
};

// Places a constraint on the object named `name` of module and answers it
// (null when nothing was placed).
DDM_CONSTRAINT* ddm_add_constraint(const DDM_MODULE* module, const std::string& name, int variable,
                                   const std::string& value, bool statement = false);
// Places an assignment on the objects a hierarchy path names (see above),
// from db's top module; answers how many object names it reached (0 for a
// path that names nothing of the design).
size_t ddm_place_path_constraint(DDM_DB* db, const std::string& path, int variable, const std::string& value,
                                 bool statement = false);
// A constraint placed for one occurrence of its object (a setting that names
// one instance path) carries this property: the names of the instances from
// below the top module down to the object's module, joined by '|' (empty for
// the top module). A constraint without it holds for every occurrence.
inline constexpr const char* DDM_CONSTRAINT_INSTANCE_PATH_PROPERTY = "instance_path";
// As ddm_place_path_constraint, for the one occurrence the path names: each
// constraint placed carries the path's instance path.
size_t ddm_place_occurrence_constraint(DDM_DB* db, const std::string& path, int variable, const std::string& value);
// Places a constraint on db itself (an assignment without a target) and
// answers it, so that the caller can add properties.
DDM_CONSTRAINT* ddm_add_db_constraint(const DDM_DB* db, int variable, const std::string& value);
// Calls fn with every constraint of `variable` that db holds, in the order
// placed, with the module name and object name it sits on (both empty for
// a constraint on the database), until fn answers true; answers whether one
// did.
bool ddm_for_each_constraint(
    const DDM_DB* db, int variable,
    const std::function<bool(const std::string& module, const std::string& name, const DDM_CONSTRAINT&)>& fn);
// Calls visit with each constraint of `variable` on the object `name` of
// module, in the order placed, until visit answers true; answers whether
// one did.
bool ddm_visit_constraints(const DDM_MODULE* module, std::string_view name, int variable,
                           DDM_CONSTRAINT_MATCH_TYPE type, const std::function<bool(const DDM_CONSTRAINT_MATCH&)>& visit);
// Every constraint statement of db with the module name and object name it
// sits on.
void ddm_for_each_constraint_statement(
    const DDM_DB* db, const std::function<void(const std::string& module, const std::string& name)>& fn);
// Whether any database carries a constraint (one counter read).
bool ddm_any_constraints();
// Whether db carries any constraint.
bool ddm_has_constraints(const DDM_DB* db);
// Forgets db's constraints (the database's destructor calls it).
void ddm_remove_constraints(const DDM_DB* db);

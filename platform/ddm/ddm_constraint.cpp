/*
 * Creates, finds, copies and prints setting statements, which live in the statement list of their
 * database's annex. That list owns each statement and a statement owns its arguments, so callers
 * receive plain pointers that end with the owner's entry. To clone or delete itself, a statement
 * first looks up its own address in the list, so it must have been entered there by allocate or
 * clone.
 */
#include "ddm/ddm_constraint.h"

#include "ddm/ddm_annex.h"

#include <algorithm>

#include "msg/msg.h"

namespace {

constexpr const char* k_src = "platform/ddm/ddm_constraint";

// Callers pass their own __LINE__, so the report names the place of the failed condition and not
// this helper.
void check(bool ok, const char* condition, int line) {
    if (!ok) MSG_INTERNAL_ERROR::report(condition, "DDM", k_src, line);
}

// Searches linearly by address and returns the list's end when the statement is absent; callers
// check for that before using the iterator.
std::list<std::unique_ptr<DDM_CONSTRAINT_STMT>>::iterator position_of(DDM_DB* db, const DDM_CONSTRAINT_STMT* stmt) {
    auto& stmts = ddm_annex(db).stmts;
    return std::find_if(stmts.begin(), stmts.end(), [&](const auto& s) { return s.get() == stmt; });
}

}  // namespace

DCL_CONSTRAINT_STMT_TYPE dcl_constraint_stmt_type_of(const std::string& command) {
    static const std::pair<const char*, DCL_CONSTRAINT_STMT_TYPE> kinds[] = {
        {"set_global_assignment", DCL_CONSTRAINT_STMT_GLOBAL},
        {"set_instance_assignment", DCL_CONSTRAINT_STMT_INSTANCE},
        {"set_parameter", DCL_CONSTRAINT_STMT_PARAMETER},
        {"set_location_assignment", DCL_CONSTRAINT_STMT_LOCATION},
        {"set_io_assignment", DCL_CONSTRAINT_STMT_IO},
        {"set_partition_assignment", DCL_CONSTRAINT_STMT_PARTITION},
        {"set_processor_location_assignment", DCL_CONSTRAINT_STMT_PROCESSOR_LOCATION},
    };
    for (const auto& [name, kind] : kinds)
        if (command == name) return kind;
    return DCL_CONSTRAINT_STMT_OTHER;
}

// Returns a snapshot, so a caller may add or delete statements while walking it. Pointers to
// deleted statements stay in the vector, and new statements do not appear.
std::vector<DDM_CONSTRAINT_STMT*> ddm_iter_constraint_stmts(DDM_DB* db) {
    std::vector<DDM_CONSTRAINT_STMT*> out;
    for (const auto& s : ddm_annex(db).stmts) out.push_back(s.get());
    return out;
}

DDM_CONSTRAINT_STMT* DDM_CONSTRAINT_STMT::allocate(DDM_DB* db, const std::string& command, const std::string& file,
                                                   int line) {
    check(db != nullptr, "db", __LINE__);
    std::unique_ptr<DDM_CONSTRAINT_STMT> stmt(new DDM_CONSTRAINT_STMT());
    stmt->m_db = db;
    stmt->m_command = command;
    stmt->m_type = dcl_constraint_stmt_type_of(command);
    stmt->m_file = file;
    stmt->m_line = line;
    ddm_annex(db).stmts.push_back(std::move(stmt));
    return ddm_annex(db).stmts.back().get();
}

void DDM_CONSTRAINT_STMT::deallocate() {
    auto it = position_of(m_db, this);
    check(it != ddm_annex(m_db).stmts.end(), "stmt is held by its database", __LINE__);
    // m_db is read before the erase; no member may be touched after it.
    ddm_annex(m_db).stmts.erase(it);  // deletes this
}

std::vector<DDM_CONSTRAINT_ARG*> DDM_CONSTRAINT_STMT::iter_constraint_args() const {
    std::vector<DDM_CONSTRAINT_ARG*> out;
    for (const auto& a : m_args) out.push_back(a.get());
    return out;
}

DDM_CONSTRAINT_ARG* DDM_CONSTRAINT_STMT::add_constraint_arg(std::unique_ptr<DDM_CONSTRAINT_ARG> arg) {
    check(arg != nullptr, "arg", __LINE__);
    m_args.push_back(std::move(arg));
    return m_args.back().get();
}

// Compares addresses, so an equal argument elsewhere is not removed.
void DDM_CONSTRAINT_STMT::remove_constraint_arg(DDM_CONSTRAINT_ARG* arg) {
    std::erase_if(m_args, [&](const auto& a) { return a.get() == arg; });
}

DDM_CONSTRAINT_ARG* DDM_CONSTRAINT_STMT::find_arg(const std::string& name) const {
    for (const auto& a : m_args)
        if (a->get_name() == name) return a.get();
    return nullptr;
}

// On false the output is left unchanged, and value may be null to test for presence only. Only the
// first argument of that name counts, so a flag hides a later string of the same name.
bool DDM_CONSTRAINT_STMT::get_string_arg(const std::string& name, std::string* value) const {
    const DDM_CONSTRAINT_ARG* arg = find_arg(name);
    if (arg == nullptr || !arg->is_string()) return false;
    if (value) *value = arg->get_string_value();
    return true;
}

DDM_CONSTRAINT_STMT* DDM_CONSTRAINT_STMT::clone() const {
    std::unique_ptr<DDM_CONSTRAINT_STMT> copy(new DDM_CONSTRAINT_STMT());
    copy->m_db = m_db;
    copy->m_command = m_command;
    copy->m_type = m_type;
    copy->m_file = m_file;
    copy->m_line = m_line;
    copy->m_flags = m_flags;
    for (const auto& a : m_args) copy->m_args.push_back(a->clone());
    auto& stmts = ddm_annex(m_db).stmts;
    auto it = position_of(m_db, this);
    check(it != stmts.end(), "stmt is held by its database", __LINE__);
    // Inserting before the next element puts the copy directly after this statement. Cloning A
    // twice therefore gives A, second copy, first copy.
    return stmts.insert(std::next(it), std::move(copy))->get();
}

std::string DDM_CONSTRAINT_STMT::to_string() const {
    std::string out = m_command;
    for (const auto& a : m_args) {
        out += ' ';
        // The argument named "value" is printed without its name: -name X followed by value "a b"
        // ends in "-name X {a b}".
        if (a->get_name() != "value") out += a->get_name();
        if (!a->is_string()) continue;
        if (a->get_name() != "value") out += ' ';
        const std::string& v = a->get_string_value();
        if (v.empty() || v.find_first_of(" \t{}") != std::string::npos) out += '{' + v + '}';
        else out += v;
    }
    return out;
}

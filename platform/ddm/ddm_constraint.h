// Constraint statements of a design-model database: the project's settings
// as they reach the model, one statement per setting command ("-name",
// "-to", "-entity", "-library" and the value as named arguments). The
// database owns its statements and keeps them in the order they were made.
#pragma once

#include <bitset>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ddm/ddm.h"

// The kind of a statement, from its command name.
enum DCL_CONSTRAINT_STMT_TYPE : int {
    DCL_CONSTRAINT_STMT_OTHER = 0,
    DCL_CONSTRAINT_STMT_GLOBAL = 1,        // set_global_assignment
    DCL_CONSTRAINT_STMT_INSTANCE = 2,      // set_instance_assignment
    DCL_CONSTRAINT_STMT_PARAMETER = 3,     // set_parameter
    DCL_CONSTRAINT_STMT_LOCATION = 4,      // set_location_assignment
    DCL_CONSTRAINT_STMT_IO = 5,            // set_io_assignment
    DCL_CONSTRAINT_STMT_PARTITION = 6,     // set_partition_assignment
    DCL_CONSTRAINT_STMT_PROCESSOR_LOCATION = 7,  // set_processor_location_assignment (a hard-processor pin)
};
DCL_CONSTRAINT_STMT_TYPE dcl_constraint_stmt_type_of(const std::string& command);

class DDM_CONSTRAINT_ARG {
public:
    enum VALUE_TYPE { NONE = 0, STRING = 5 };
    // A flag argument without a value, or a named string value.
    explicit DDM_CONSTRAINT_ARG(std::string name) : m_name(std::move(name)) {}
    DDM_CONSTRAINT_ARG(std::string name, std::string value)
        : m_name(std::move(name)), m_value(std::move(value)), m_type(STRING) {}
    const std::string& get_name() const { return m_name; }
    int get_value_type() const { return m_type; }
    bool is_string() const { return m_type == STRING; }
    const std::string& get_string_value() const { return m_value; }
    void set_string_value(const std::string& value) {
        m_value = value;
        m_type = STRING;
    }
    // The value as text (empty for a flag).
    std::string get_value_as_string() const { return m_value; }
    std::unique_ptr<DDM_CONSTRAINT_ARG> clone() const { return std::make_unique<DDM_CONSTRAINT_ARG>(*this); }

private:
    std::string m_name;
    std::string m_value;
    VALUE_TYPE m_type = NONE;
};

class DDM_CONSTRAINT_STMT {
public:
    enum FLAG_ENUM { FLAG_PROPAGATED = 12, NUM_FLAGS = 32 };
    // A new statement held by db, after its other statements.
    static DDM_CONSTRAINT_STMT* allocate(DDM_DB* db, const std::string& command, const std::string& file = {},
                                         int line = 0);
    // Removes the statement from its database and deletes it.
    void deallocate();

    DDM_DB* get_db() const { return m_db; }
    const std::string& get_command() const { return m_command; }
    DCL_CONSTRAINT_STMT_TYPE get_type() const { return m_type; }
    const std::string& get_file_name() const { return m_file; }
    int get_file_lineno() const { return m_line; }

    // Arguments in order; the statement owns them.
    std::vector<DDM_CONSTRAINT_ARG*> iter_constraint_args() const;
    DDM_CONSTRAINT_ARG* add_constraint_arg(std::unique_ptr<DDM_CONSTRAINT_ARG> arg);
    DDM_CONSTRAINT_ARG* add_constraint_arg(const std::string& name, const std::string& value) {
        return add_constraint_arg(std::make_unique<DDM_CONSTRAINT_ARG>(name, value));
    }
    // Removes and deletes the argument (nothing when it is not the statement's).
    void remove_constraint_arg(DDM_CONSTRAINT_ARG* arg);
    // The first argument of that name, or null.
    DDM_CONSTRAINT_ARG* find_arg(const std::string& name) const;
    // The string value of the first argument of that name; false without one.
    bool get_string_arg(const std::string& name, std::string* value) const;

    bool get_flag(FLAG_ENUM flag) const { return m_flags.test(flag); }
    void set_flag(FLAG_ENUM flag, bool on = true) { m_flags.set(flag, on); }
    void copy_flags(const DDM_CONSTRAINT_STMT& from) { m_flags = from.m_flags; }

    // A copy with the same command, location, flags and arguments, held by
    // the same database right after this statement.
    DDM_CONSTRAINT_STMT* clone() const;
    // The statement as a command line: command, then each argument (a value
    // in braces when it holds a blank or is empty), blank-separated.
    std::string to_string() const;

private:
    DDM_CONSTRAINT_STMT() = default;
    DDM_DB* m_db = nullptr;
    std::string m_command;
    DCL_CONSTRAINT_STMT_TYPE m_type = DCL_CONSTRAINT_STMT_OTHER;
    std::string m_file;
    int m_line = 0;
    std::bitset<NUM_FLAGS> m_flags;
    std::vector<std::unique_ptr<DDM_CONSTRAINT_ARG>> m_args;
};

// The statements a database holds, in order.
std::vector<DDM_CONSTRAINT_STMT*> ddm_iter_constraint_stmts(DDM_DB* db);

// The generic-netlist view of a statement is the statement itself.
using GTN_CONSTRAINT_STMT = DDM_CONSTRAINT_STMT;
using GTN_CONSTRAINT_ARG = DDM_CONSTRAINT_ARG;

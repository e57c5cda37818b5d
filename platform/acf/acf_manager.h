// The project's assignment manager: the assignments of the project as the
// assignment library holds them (ACF_ASSIGNMENT), added through input
// records (ACF_MGR_INPUT_PARAMETERS). Adding an assignment of a PLOV file
// (variable 92) also reads the file: each line "VARIABLE : ENTITY : VALUE"
// (blank lines and lines starting with '#' skipped; VARIABLE by its
// identifier or user name) becomes an assignment whose argument 2 names the
// file. One manager per process; reset() forgets everything.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Variables of the project's assignment bookkeeping (ACF_VARIABLE_TYPE_ENUM):
// assignment and timing groups, and the PLOV files with their sections and
// revisions.
enum : int {
    ACF_VARIABLE_TYPE_ASSIGNMENT_GROUP = 6,
    ACF_VARIABLE_TYPE_TIMING_GROUP = 10,
    ACF_VARIABLE_TYPE_PLOV_FILE = 92,
    ACF_VARIABLE_TYPE_PLOV_SECTION = 93,
    ACF_VARIABLE_TYPE_PLOV_REVISION = 100,
};

class ACF_MGR_INPUT_PARAMETERS {
public:
    void reset() { *this = ACF_MGR_INPUT_PARAMETERS(); }
    void set_variable_type(int variable) { m_variable = variable; }
    int get_variable_type() const { return m_variable; }
    void set_value_string(const std::string& value) { m_value = value; }
    const std::string& get_value_string() const { return m_value; }
    void set_entity_name(const std::string& entity) { m_entity = entity; }
    const std::string& get_entity_name() const { return m_entity; }
    void add_argument(int type, const std::string& value) { m_arguments.emplace_back(type, value); }
    const std::vector<std::pair<int, std::string>>& get_arguments() const { return m_arguments; }
    // The variable's identifier ("PLOV_FILE").
    std::string get_variable_string() const;

private:
    int m_variable = 0;
    std::string m_value;
    std::string m_entity;
    std::vector<std::pair<int, std::string>> m_arguments;
};

class ACF_ASSIGNMENT {
public:
    explicit ACF_ASSIGNMENT(const ACF_MGR_INPUT_PARAMETERS& input, bool transient)
        : m_input(input), m_transient(transient) {}
    int get_type() const { return m_input.get_variable_type(); }
    const std::string& get_entity_name() const { return m_input.get_entity_name(); }
    const std::string& get_value_string() const { return m_input.get_value_string(); }
    bool does_argument_exist(int type) const;
    // The first argument of the type; empty when absent.
    std::string get_argument_value(int type) const;
    // Made while the manager was in transient mode (never saved).
    bool is_transient() const { return m_transient; }
    // Copies the assignment into the record.
    void fill_in_input_parameter(ACF_MGR_INPUT_PARAMETERS& input) const { input = m_input; }

private:
    ACF_MGR_INPUT_PARAMETERS m_input;
    bool m_transient;
};

class ACF_MANAGER {
public:
    static ACF_MANAGER& get();
    bool is_project_open() const { return m_project_open; }
    void set_project_open(bool open) { m_project_open = open; }
    void set_transient_mode(bool on) { m_transient = on; }
    // Filters narrow get_assignment_coll; none are kept here, so nothing to reset.
    void reset_filters() {}
    // Every assignment, in the order added (the filter text and the flag
    // are kept for callers: no filter is applied).
    std::vector<ACF_ASSIGNMENT*> get_assignment_coll(const char* filter, bool unused) const;
    // Adds the assignment (and, for a PLOV file, the file's assignments);
    // false with *error when a PLOV file cannot be read or has a line that
    // is no assignment: then nothing is added.
    bool add_assignment(const ACF_MGR_INPUT_PARAMETERS& input, std::string* error = nullptr);
    void reset();

private:
    bool m_project_open = false;
    bool m_transient = false;
    std::vector<std::unique_ptr<ACF_ASSIGNMENT>> m_assignments;
};

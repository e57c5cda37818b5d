/*
 * Keeps the process-wide list of assignments and expands a PLOV file into one assignment per line
 * when such a file is added. A file is parsed completely into a local vector before the list is
 * touched, so an unreadable file or a bad line leaves the list as it was. The list owns its
 * entries; callers get bare pointers into it, which survive later additions but not reset().
 */
#include "acf/acf_manager.h"

#include <sstream>

#include "acf/acf.h"
#include "fio/fio_read.h"

namespace {

std::string trim(const std::string& text) {
    // The carriage return counts as blank so that files with Windows line ends read the same; the
    // newline itself is already taken off by getline.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int variable_of(const std::string& name) {
    // The identifier is tried first, so it wins when a text is also some variable's user name.
    const int by_identifier = acf_string_to_variable_type_enum(name);
    return by_identifier != ACF_VARIABLE_TYPE_NONE ? by_identifier : acf_user_name_to_variable_type_enum(name);
}

// The assignments a PLOV file holds, each naming the file.
bool read_plov_file(const std::string& file, std::vector<ACF_MGR_INPUT_PARAMETERS>& out, std::string* error) {
    std::string text;
    if (!fio_read_file(file, text)) {
        if (error) *error = "cannot read PLOV file \"" + file + "\"";
        return false;
    }
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t first = line.find(':');
        // With no first colon this stays npos too, so the test of second alone covers both missing
        // separators. Later colons belong to the value: "A : b : c:d" has the value "c:d".
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        const int variable = second == std::string::npos ? 0 : variable_of(trim(line.substr(0, first)));
        if (variable == ACF_VARIABLE_TYPE_NONE) {
            if (error)
                *error = "PLOV file \"" + file + "\" line " + std::to_string(number) +
                         ": expected \"VARIABLE : ENTITY : VALUE\" with a known variable";
            return false;
        }
        ACF_MGR_INPUT_PARAMETERS input;
        input.set_variable_type(variable);
        input.set_entity_name(trim(line.substr(first + 1, second - first - 1)));
        input.set_value_string(trim(line.substr(second + 1)));
        input.add_argument(ACF_ARGUMENT_TYPE_PLOV_FILE, file);
        out.push_back(std::move(input));
    }
    return true;
}

}  // namespace

std::string ACF_MGR_INPUT_PARAMETERS::get_variable_string() const { return acf_variable_type_to_string(m_variable); }

bool ACF_ASSIGNMENT::does_argument_exist(int type) const {
    for (const auto& [argument, value] : m_input.get_arguments())
        if (argument == type) return true;
    return false;
}

std::string ACF_ASSIGNMENT::get_argument_value(int type) const {
    for (const auto& [argument, value] : m_input.get_arguments())
        if (argument == type) return value;
    return {};
}

ACF_MANAGER& ACF_MANAGER::get() {
    static ACF_MANAGER manager;
    return manager;
}

std::vector<ACF_ASSIGNMENT*> ACF_MANAGER::get_assignment_coll(const char*, bool) const {
    std::vector<ACF_ASSIGNMENT*> all;
    for (const auto& assignment : m_assignments) all.push_back(assignment.get());
    return all;
}

bool ACF_MANAGER::add_assignment(const ACF_MGR_INPUT_PARAMETERS& input, std::string* error) {
    std::vector<ACF_MGR_INPUT_PARAMETERS> read;
    // A line that itself names a PLOV file is added as a plain assignment; its file is not read in
    // turn.
    if (input.get_variable_type() == ACF_VARIABLE_TYPE_PLOV_FILE &&
        !read_plov_file(input.get_value_string(), read, error))
        return false;
    // The file's own assignment goes in ahead of those from its lines, which follow in file order.
    m_assignments.push_back(std::make_unique<ACF_ASSIGNMENT>(input, m_transient));
    for (const ACF_MGR_INPUT_PARAMETERS& each : read)
        m_assignments.push_back(std::make_unique<ACF_ASSIGNMENT>(each, m_transient));
    return true;
}

// Besides deleting the assignments, this puts the project-open and transient flags back to false.
void ACF_MANAGER::reset() { *this = ACF_MANAGER(); }

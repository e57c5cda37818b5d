// Design-interface core library: the design-interface ("DNI") mode switch,
// error values with cause chains, and hierarchical-name helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

class DCL_ENV {
public:
    // On when set by the host, or when the environment variable
    // TORVANE_DNI_MODE is "1" (read at the first query).
    static bool is_dni_mode();
    static void set_dni_mode(bool on);
    static void disable_dni_mode() { set_dni_mode(false); }
};

// An error: a message text, an identity (0 = none) and the error that caused it.
class DCL_ERROR {
public:
    DCL_ERROR() = default;
    explicit DCL_ERROR(std::string message, int identity = 0, std::shared_ptr<DCL_ERROR> cause = nullptr)
        : m_message(std::move(message)), m_identity(identity), m_cause(std::move(cause)) {}
    const std::string& get_message() const { return m_message; }
    int get_identity() const { return m_identity; }
    const DCL_ERROR* get_cause() const { return m_cause.get(); }
    // True when this error or a cause has the identity.
    bool has_identity(int identity) const;
    // Message then causes, one per line, one tab per nesting level.
    std::string to_string() const;

private:
    std::string m_message;
    int m_identity = 0;
    std::shared_ptr<DCL_ERROR> m_cause;
};

// Splits a path at sep, except where sep is escaped with a backslash.
std::vector<std::string> dcl_split_handling_escaped_separator_str(const std::string& path, char sep = '|');

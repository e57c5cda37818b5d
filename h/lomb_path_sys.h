// Structured path of a stored model in the design database: seven text
// fields (0-3 location, 4 snapshot, 5 iteration, 6 model) and a cached
// length (sum of the field lengths plus 6, one separator between fields).
// Field values are checked on set: the iteration must be numeric and the
// model name must not be; "" and "*" (wildcard) are always accepted.
// Refusals are internal errors of our own invariants: callers check outside
// texts before they build a path.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "msg/msg.h"

class LOMB_PATH {
public:
    enum FIELD : int {
        LOCATION_0 = 0,
        LOCATION_1 = 1,
        LOCATION_2 = 2,
        LOCATION_3 = 3,
        SNAPSHOT = 4,
        ITERATION = 5,
        MODEL = 6,
        END_NAMESPACE = 7,
    };
    static constexpr int NUM_FIELDS = 7;

    LOMB_PATH() = default;
    LOMB_PATH(const LOMB_PATH&) = default;
    LOMB_PATH& operator=(const LOMB_PATH&) = default;

    const std::string& get_field(int i) const { return m_fields[i]; }
    size_t get_cached_length() const { return m_length; }

    // Numeric text: decimal digits only, no leading "0" unless it is the
    // only digit.
    static bool is_numeric(std::string_view s) {
        if (s.empty()) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return s.size() == 1 || s[0] != '0';
    }

    static void check_field(int field, const std::string& text) {
        if (text.empty() || text == "*") return;
        bool numeric = is_numeric(text);
        if (field == ITERATION && !numeric) report_non_numeric_iteration(text);
        if (field == MODEL && numeric) report_numeric_model(text);
    }

    void set_field(int field, const std::string& text) {
        check_field(field, text);
        store(field, text);
    }

    void set_iteration(int iter) {
        if (iter < 0) MSG_INTERNAL_ERROR::report("iter >= 0", "VESK", "h/lomb_path_sys", 226);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", iter);
        store(ITERATION, buf);
    }

    // Sets fields 0-3 together and empties 4-6.
    void set_location(const std::string& f0, const std::string& f1, const std::string& f2, const std::string& f3) {
        clear_fields_from(SNAPSHOT);
        store(0, f0);
        store(1, f1);
        store(2, f2);
        store(3, f3);
    }

    void clear_fields_from(int begin_incl) {
        if (begin_incl > END_NAMESPACE)
            MSG_INTERNAL_ERROR::report("begin_incl <= END_NAMESPACE", "VESK", "h/lomb_path_sys", 133);
        for (int i = begin_incl < 0 ? 0 : begin_incl; i < NUM_FIELDS; ++i) store(i, std::string());
    }

    // Every field empty: the form of "nothing found".
    bool is_empty() const {
        for (const auto& f : m_fields)
            if (!f.empty()) return false;
        return true;
    }

    // Fields joined by "/".
    std::string to_string() const {
        std::string s;
        for (int i = 0; i < NUM_FIELDS; ++i) {
            if (i) s += '/';
            s += m_fields[i];
        }
        return s;
    }

    // Whether this path (which may hold "*" or empty fields as wildcards)
    // matches a concrete path; an empty field here matches anything.
    bool matches(const LOMB_PATH& concrete) const {
        for (int i = 0; i < NUM_FIELDS; ++i)
            if (!m_fields[i].empty() && m_fields[i] != "*" && m_fields[i] != concrete.m_fields[i]) return false;
        return true;
    }

    bool operator==(const LOMB_PATH& o) const {
        for (int i = 0; i < NUM_FIELDS; ++i)
            if (m_fields[i] != o.m_fields[i]) return false;
        return true;
    }
    bool operator<(const LOMB_PATH& o) const {
        for (int i = 0; i < NUM_FIELDS; ++i)
            if (m_fields[i] != o.m_fields[i]) return m_fields[i] < o.m_fields[i];
        return false;
    }

    [[noreturn]] static void report_non_numeric_iteration(const std::string& text) {
        MSG_INTERNAL_ERROR::report("Iteration is not numeric: \"" + text + "\"", "VESK", "h/lomb_path_sys", 428);
    }
    [[noreturn]] static void report_numeric_model(const std::string& text) {
        MSG_INTERNAL_ERROR::report("Cannot have numeric model: \"" + text + "\"", "VESK", "h/lomb_path_sys", 433);
    }

private:
    void store(int field, const std::string& text) {
        m_length -= m_fields[field].size();
        m_fields[field] = text;
        m_length += text.size();
    }

    std::string m_fields[NUM_FIELDS];
    size_t m_length = 6;
};

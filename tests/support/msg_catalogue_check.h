// Checks shared by the message-catalogue tests of the synthesis libraries:
// one row of a catalogue against its own text, and a built message against
// its row.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "msg/msg_catalogue.h"

namespace msg_catalogue_check {

// The argument kinds of a row ("S, I") as letters.
inline std::vector<char> kinds_of(const MSG_CATALOGUE_ENTRY& e) {
    std::vector<char> out;
    for (const char* p = e.kinds; *p; ++p)
        if (*p == 'S' || *p == 'I' || *p == 'U') out.push_back(*p);
    return out;
}

// The text without its "/NAME" suffix.
inline std::string text_of(const MSG_CATALOGUE_ENTRY& e) {
    std::string stored = e.stored_text;
    return stored.substr(0, stored.size() - std::string(e.name).size() - 1);
}

inline char letter_of(int type) {
    return type == MSG_POST_TYPE_ERROR ? 'E' : type == MSG_POST_TYPE_WARNING ? 'W' : 'I';
}

// A row is consistent: its name has the severity letter and the library's
// prefix, the stored text ends in "/NAME", and the placeholders use each
// argument (numbers 1..N, any order, repeats allowed) with a matching kind.
inline void check_row(const MSG_CATALOGUE_ENTRY& e, const std::string& prefix) {
    SCOPED_TRACE(e.name);
    std::string name = e.name;
    ASSERT_GE(name.size(), prefix.size() + 1);
    EXPECT_EQ(name[0], letter_of(e.type));
    EXPECT_EQ(name.substr(1, prefix.size()), prefix);
    std::string stored = e.stored_text;
    ASSERT_GT(stored.size(), name.size());
    EXPECT_EQ(stored.substr(stored.size() - name.size() - 1), "/" + name);

    std::vector<char> kinds = kinds_of(e);
    std::string text = text_of(e);
    std::set<int> used;
    static const std::regex placeholder("%([0-9]+)!([a-z])!");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
        int n = std::stoi((*it)[1]);
        char conv = (*it)[2].str()[0];
        ASSERT_GE(n, 1);
        ASSERT_LE(n, static_cast<int>(kinds.size())) << "placeholder beyond the arguments";
        char kind = kinds[static_cast<size_t>(n - 1)];
        EXPECT_EQ(conv, kind == 'S' ? 's' : 'd') << "placeholder " << n;
        used.insert(n);
    }
    EXPECT_EQ(used.size(), kinds.size()) << "every argument shows in the text";
    // The message library fills only "%N!x!"; a printf conversion would
    // reach the user as it stands.
    static const std::regex printf_conversion("%[-+#0-9.]*(hh|h|ll|l|z|j|t)?[sdiuxXfgcp]");
    EXPECT_FALSE(std::regex_search(text, printf_conversion)) << "printf-style placeholder in \"" << text << "\"";
}

// The value a table test passes for argument n of a kind.
inline std::string test_string_arg(int n) { return "<a" + std::to_string(n) + ">"; }
inline int test_int_arg(int n) { return 1000 + n; }

// The text with every placeholder replaced by the test value of its argument.
inline std::string expected_text(const MSG_CATALOGUE_ENTRY& e) {
    std::vector<char> kinds = kinds_of(e);
    std::string text = text_of(e);
    std::string out;
    static const std::regex placeholder("%([0-9]+)!([a-z])!");
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        int n = std::stoi((*it)[1]);
        out += kinds[static_cast<size_t>(n - 1)] == 'S' ? test_string_arg(n) : std::to_string(test_int_arg(n));
        last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
}

// A message built by a row's constructor with the test arguments.
inline void check_built(const MSG_CATALOGUE_ENTRY& e, MSG_POST* msg) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->is_null());
    EXPECT_EQ(msg->get_id(), e.id);
    EXPECT_EQ(msg->get_type(), e.type);
    EXPECT_EQ(msg->get_severity_level(), e.severity_level);
    EXPECT_EQ(msg->get_stored_text(), e.stored_text);
    EXPECT_EQ(msg->get_id_name(), e.name);
    EXPECT_EQ(msg->get_msg_text(), expected_text(e));
    delete msg;
}

// Counts of a catalogue by severity letter, and of rows without text.
struct COUNTS {
    std::map<char, int> by_letter;
    int without_text = 0;
};

inline COUNTS count_rows(const MSG_CATALOGUE_ENTRY* rows, size_t n) {
    COUNTS c;
    for (size_t i = 0; i < n; ++i) {
        ++c.by_letter[letter_of(rows[i].type)];
        if (!rows[i].stored_text) ++c.without_text;
    }
    return c;
}

}  // namespace msg_catalogue_check

// Expands to one test argument per kind, for calling a constructor of a row.
#define MSG_CAT_TEST_ARG_S(n) msg_catalogue_check::test_string_arg(n)
#define MSG_CAT_TEST_ARG_I(n) msg_catalogue_check::test_int_arg(n)
#define MSG_CAT_TEST_ARG_U(n) static_cast<unsigned>(msg_catalogue_check::test_int_arg(n))
#define MSG_CAT_TEST_ARGS(...) MSG_CAT_EACH(MSG_CAT_TEST_ARG_, __VA_ARGS__)

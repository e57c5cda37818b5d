// Compilation snapshot names and their parsing. Snapshot value i has the
// name at position i of the table.
#pragma once

#include <optional>
#include <string>

#include "gen/gen.h"
#include "msg/msg.h"

struct TARN_SNAPSHOT_BASE {
    enum TYPE : int {
        NONE = 0, SOURCE = 1, ELABORATED = 2, PARTITIONED = 3, WYSIWYG = 4, SYNTHESIZED = 5, PLANNED = 6,
        EARLY_PLACED = 7, PLACED = 8, ROUTED = 9, RETIMED = 10, FASTFORWARD = 11, FINAL = 12, ALL = 13,
        LEGACY = 14, LIVE = 15, INVALID = 16,
    };
    static constexpr int COUNT = 17;
    static constexpr const char* const NAMES[COUNT] = {
        "none",   "source",  "elaborated",  "partitioned", "wysiwyg", "synthesized", "planned", "early_placed",
        "placed", "routed",  "retimed",     "fastforward", "final",   "_all",        "legacy",  "live",
        "invalid"};
};

template <typename BASE>
class TARN_ENUM_IMPL {
public:
    using TYPE = typename BASE::TYPE;

    static const char* to_string(TYPE v) {
        int i = static_cast<int>(v);
        return i >= 0 && i < BASE::COUNT ? BASE::NAMES[i] : "";
    }

    // The value whose name equals the text in lower case; no value otherwise.
    static std::optional<TYPE> from_string(const std::string& text) {
        const std::string str = gen_tolower(text);
        if (str.empty()) MSG_INTERNAL_ERROR::report("!str.empty()", "VESK", "h/tarn_enum_sys", 225);
        for (int i = 0; i < BASE::COUNT; ++i)
            if (str == BASE::NAMES[i]) return static_cast<TYPE>(i);
        return std::nullopt;
    }

    [[noreturn]] static void report_invalid_enum_string(const std::string& text) {
        MSG_INTERNAL_ERROR::report("Parse error: invalid enum string '" + text + "'.", "VESK", "h/tarn_enum_sys", 245);
    }
};

// Snapshot values with the names some callers use, and the parsing.
struct TARN_SNAPSHOT : TARN_SNAPSHOT_BASE {
    static constexpr TYPE INSTRUMENTED = PARTITIONED;
    static constexpr TYPE WYS = WYSIWYG;
    static const char* to_string(TYPE v) { return TARN_ENUM_IMPL<TARN_SNAPSHOT_BASE>::to_string(v); }
    static std::optional<TYPE> from_string(const std::string& s) { return TARN_ENUM_IMPL<TARN_SNAPSHOT_BASE>::from_string(s); }
};

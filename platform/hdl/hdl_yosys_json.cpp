/*
 * Reads yosys' JSON netlist into a compact tree of values and answers questions about its modules,
 * cells, ports and nets. HDL_YOSYS_TEXT maps the file or reads it into memory, and
 * HDL_YOSYS_DOC::parse runs the parser over that text. Children wait on the builder's stack until
 * their container closes, then move into blocks owned by the document. Kept names and strings are
 * copied there too, so the values depend on the document and not on the text: clearing it or
 * parsing into it again invalidates them. The hdl_yosys_ functions at the end read the tree, where
 * a missing optional member gives a fallback and a value of the wrong kind mostly throws
 * HDL_YOSYS_FORMAT_ERROR.
 */
#include "hdl/hdl_yosys_json.h"

#include "hdl/hdl_tools.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <type_traits>
#include <sstream>
#include <vector>

using json = nlohmann::json;

namespace {

using VALUE = HDL_YOSYS_VALUE;

// The accessors of HDL_YOSYS_VALUE report a netlist of unexpected shape through this exception,
// while the parser reports bad JSON by returning false.
[[noreturn]] void format_error(const std::string& text) { throw HDL_YOSYS_FORMAT_ERROR{text}; }

// Gives null both when the cell has no parameters object and when the object lacks the name, so
// callers test once before they apply their fallback.
const VALUE* find_param(const VALUE& cell, const char* name) {
    const VALUE& params = hdl_yosys_member(cell, "parameters");
    const VALUE* it = params.find(name);
    return it == params.end() ? nullptr : it;
}

// Binary digits of up to 62 bits as a number; false for anything else.
bool binary_value(std::string_view s, long long* value) {
    // The limit of 62 digits keeps v * 2 + 1 within a signed 64-bit number. On failure *value is
    // left as it was, so callers set it first.
    if (s.empty() || s.size() > 62) return false;
    long long v = 0;
    for (char c : s) {
        if (c != '0' && c != '1') return false;
        v = v * 2 + (c == '1');
    }
    *value = v;
    return true;
}

// Accepts both ways a number can be written, an integer or a string of binary digits: 4 and "100"
// both give 4. A missing member, or one of another form, gives 0, so the caller cannot tell it
// from a real zero.
long long number_member(const VALUE& object, const char* name) {
    const VALUE* it = object.find(name);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->integer();
    long long v = 0;
    return it->is_string() && binary_value(it->text(), &v) ? v : 0;
}

bool key_less(const VALUE& a, const VALUE& b) { return a.key() < b.key(); }

// Members sorted by key, equal keys in the order they came. Most objects
// have a handful of members: they are sorted in place, without the buffer
// std::stable_sort allocates on every call.
void sort_members(VALUE* first, VALUE* last) {
    // Also covers an empty range, for which first + 1 below would already lie past last.
    if (last - first < 2) return;
    if (last - first > 16) {
        std::stable_sort(first, last, key_less);
        return;
    }
    // Insertion sort. The comparison is strict, so v stops behind an equal key; close() relies on
    // this order when it keeps the last of repeated keys.
    for (VALUE* i = first + 1; i != last; ++i) {
        VALUE v = *i;
        VALUE* j = i;
        for (; j > first && key_less(v, j[-1]); --j) *j = j[-1];
        *j = v;
    }
}

// The file mappings of live HDL_YOSYS_TEXTs: text inside one may have its
// pages dropped once parsed (a private read-only file mapping reads them
// again from the file should anything look back).
struct MAPPINGS {
    // Guards ranges, since texts may be opened, parsed and destroyed on different threads.
    std::mutex mutex;
    std::vector<std::pair<const char*, const char*>> ranges;
};

// Built on first use, so it is ready even for a text created during static initialization.
MAPPINGS& mappings() {
    static MAPPINGS m;
    return m;
}

// True only when the whole text lies in one live mapping. The distinction matters because
// MADV_DONTNEED on private anonymous memory, such as the heap, makes its pages read back as zeros.
bool inside_mapping(std::string_view text) {
    MAPPINGS& m = mappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (auto [from, to] : m.ranges)
        if (text.data() >= from && text.data() + text.size() <= to) return true;
    return false;
}


void dump_string(std::string_view s, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        // Without the unsigned cast, a byte above 0x7F could be negative where char is signed,
        // pass the test for control characters and index hex out of range.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Appends compact JSON without blanks. Members come out in key order, the order close() stored
// them in, and not in the order of the input text.
void dump_value(const VALUE& v, std::string& out) {
    switch (v.kind()) {
    case VALUE::NUL: out += "null"; return;
    case VALUE::BOOLEAN: out += v.integer() ? "true" : "false"; return;
    case VALUE::INTEGER: out += std::to_string(v.integer()); return;
    // Both kinds hold text and are written after the switch: a string with quotes and escapes, a
    // number exactly as it was spelled in the input.
    case VALUE::NUMBER:
    case VALUE::STRING: break;
    case VALUE::ARRAY:
    case VALUE::OBJECT: {
        bool object = v.is_object();
        out += object ? '{' : '[';
        for (const VALUE& c : v) {
            // Comparing addresses with the first child finds the places for commas without a
            // counter.
            if (&c != v.begin()) out += ',';
            if (object) {
                dump_string(c.key(), out);
                out += ':';
            }
            dump_value(c, out);
        }
        out += object ? '}' : ']';
        return;
    }
    }
    if (v.is_string()) dump_string(v.text(), out);
    else out += v.text();
}

}  // namespace

// Whether pages may be dropped is settled once here, so the mapping must outlive this object.
HDL_YOSYS_PAGE_DROPPER::HDL_YOSYS_PAGE_DROPPER(std::string_view text)
    : m_dropped(text.data()), m_end(text.data() + text.size()), m_begin(text.data()),
      m_droppable(inside_mapping(text)) {}

// The pages from the page of m_dropped up to the page of to (which stays);
// none before the text's own first page, which starts its mapping or lies
// inside it.
void HDL_YOSYS_PAGE_DROPPER::drop(const char* to) {
    // The page size is a power of two, so masking with page - 1 rounds an address down to its
    // page. With 4096-byte pages and a text at the start of its mapping, a call for offset 10000
    // drops bytes 0 to 8191 and keeps the page being read; a later call for offset 12000 finds a
    // == b and does nothing. The function does not look at m_droppable, so its caller has to.
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const char* from = std::max(m_dropped, m_begin);
    uintptr_t a = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    uintptr_t b = reinterpret_cast<uintptr_t>(std::min(to, m_end)) & ~(page - 1);
    if (a >= b) return;
    ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
    // Remembering the boundary keeps later calls from dropping the same pages again.
    m_dropped = reinterpret_cast<const char*>(b);
}

// A recursive-descent JSON parser writing the values of each object or
// array side by side into the document's blocks once the container closes
// (its children wait on a stack until then). Strings are copied into the
// document, the short ones that repeat (member names, types, parameter
// values) once; an object of such scalars that repeats (cell parameters,
// port directions) shares the block of the first one. Text of a mapped file
// is given back page by page behind the parser.
class HDL_YOSYS_PARSER : HDL_YOSYS_BUILDER {
public:
    HDL_YOSYS_PARSER(std::string_view text, bool public_wires, HDL_YOSYS_DOC& doc)
        : HDL_YOSYS_BUILDER(doc), m_at(text.data()), m_end(text.data() + text.size()), m_pages(text),
          m_public_wires(public_wires) {}

    // Succeeds only when one value and nothing but blanks after it fills the text. *root is
    // written on success alone, so a failed parse cannot leave a half-built tree there.
    bool parse(VALUE* root) {
        VALUE v;
        bool ok = value(&v, ROOT, 0, true);
        skip_space();
        m_pages.all();
        if (!ok || m_at != m_end) return false;
        *root = v;
        return true;
    }

private:
    // Where a value sits: the netnames of made-up wires and the hide_name
    // of cells are left out; the
    // members of MODULES, CELLS, PORTS and NETNAMES are named after design
    // objects (names too many and too varied to share).
    enum PLACE { ROOT, MODULES, MODULE, CELLS, CELL, PORTS, NETNAMES, OTHER };
    // The root is at depth 0 and each container adds one. A value deeper than this fails the
    // parse, which bounds the recursion and so the stack it needs.
    static constexpr int max_depth = 512;
    // A key of this many bytes or more fails the parse.
    static constexpr size_t max_key = 1 << 24;

    const char* m_at;
    const char* m_end;
    HDL_YOSYS_PAGE_DROPPER m_pages;
    // When set, members of netnames whose name starts with '$' and the hide_name of cells are
    // parsed but not stored.
    bool m_public_wires;

    void skip_space() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
    }

    // Checks the remaining length before comparing, since the text need not end in a zero byte.
    // The position moves only on a match.
    bool literal(const char* word) {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(m_end - m_at) < n || std::memcmp(m_at, word, n) != 0) return false;
        m_at += n;
        return true;
    }

    // A value into *v (nothing kept when v is null); a string kept once
    // when shared.
    bool value(VALUE* v, PLACE place, int depth, bool shared) {
        // Each value starts by offering the text behind it for dropping. Views into the text taken
        // before this call may therefore point at dropped pages, which is why object() copies a
        // key first.
        m_pages.behind(m_at);
        skip_space();
        if (m_at == m_end || depth > max_depth) return false;
        // A skipped value still goes through the full syntax check; its scalar result lands in
        // scratch and is discarded.
        VALUE scratch;
        VALUE& out = v ? *v : scratch;
        // Starts from the assumption that a scalar can be shared. Strings and non-integral numbers
        // correct it below, and close() clears it for containers. The caller reads it right after
        // value() returns.
        m_last_shared = *m_at != '{' && *m_at != '[';
        switch (*m_at) {
        case '{': return object(v, place, depth);
        case '[': return array(v, depth);
        case '"': {
            std::string_view s;
            if (!string(&s, v != nullptr)) return false;
            if (v) s = keep_text(s, shared);
            // Only a string kept once has a pointer that is equal for equal text, which the byte
            // comparison in shared_block() depends on.
            m_last_shared = shared && s.size() <= max_shared_string;
            out.m_kind = VALUE::STRING;
            out.m_text = s.data();
            out.m_size = static_cast<uint32_t>(s.size());
            return true;
        }
        case 't': out.m_kind = VALUE::BOOLEAN; out.m_integer = 1; return literal("true");
        case 'f': out.m_kind = VALUE::BOOLEAN; out.m_integer = 0; return literal("false");
        case 'n': out.m_kind = VALUE::NUL; return literal("null");
        default: return number(out);
        }
    }

    // Follows the JSON grammar: "0", "-0" and "1.5e3" pass, while "01", "1." and "1e" fail. A
    // character that starts no value at all also ends up here and fails for lack of digits.
    bool number(VALUE& out) {
        const char* start = m_at;
        if (m_at != m_end && *m_at == '-') ++m_at;
        const char* digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
        size_t n = static_cast<size_t>(m_at - digits);
        if (n == 0 || (n > 1 && *digits == '0')) return false;
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            integral = false;
            const char* f = ++m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
            if (m_at == f) return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-')) ++m_at;
            const char* e = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
            if (m_at == e) return false;
        }
        long long v = 0;
        auto [ptr, ec] = std::from_chars(start, m_at, v);
        // A whole number that fits long long becomes INTEGER. One that overflows, such as
        // 99999999999999999999, keeps its spelling as NUMBER, as does 1.0 because of its fraction,
        // so no precision is lost.
        if (integral && ec == std::errc() && ptr == m_at) {
            out.m_kind = VALUE::INTEGER;
            out.m_integer = v;
        } else {
            std::string_view kept = keep_text({start, static_cast<size_t>(m_at - start)}, false);
            out.m_kind = VALUE::NUMBER;
            out.m_text = kept.data();
            out.m_size = static_cast<uint32_t>(kept.size());
            // Its text was copied without looking for an earlier equal one, so equal numbers have
            // different pointers and must not count as shared.
            m_last_shared = false;
        }
        return true;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads four hex digits and moves p past them: "00e9" gives 0xE9. A closing quote is no hex
    // digit, so an escape cut short by the end of the string fails here.
    bool hex4(const char*& p, unsigned* u) {
        if (m_end - p < 4) return false;
        *u = 0;
        for (int k = 0; k < 4; ++k) {
            int d = hex_digit(*p++);
            if (d < 0) return false;
            *u = *u * 16 + static_cast<unsigned>(d);
        }
        return true;
    }

    // Writes one to four bytes and moves out behind them. U+00E9 lies between 0x80 and 0x7FF and
    // becomes the two bytes C3 A9.
    static void put_utf8(unsigned u, char*& out) {
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *out++ = static_cast<char>(0xC0 | (u >> 6));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (u >> 18));
            *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }

    // A string: a view into the text, or an unescaped copy in the document
    // when it holds escapes (never longer than the escaped text); the caller
    // keeps what it needs.
    bool string(std::string_view* s, bool keep) {
        // Steps over the opening quote, then runs to the first quote, backslash or control
        // character. A string without escapes ends at a quote and needs no copy at this point.
        const char* start = ++m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\' && static_cast<unsigned char>(*m_at) >= 0x20) ++m_at;
        if (m_at == m_end || static_cast<unsigned char>(*m_at) < 0x20) return false;
        if (*m_at == '"') {
            *s = {start, static_cast<size_t>(m_at++ - start)};
            return true;
        }
        const char* close = m_at;
        while (close != m_end && *close != '"') close += *close == '\\' ? 2 : 1;
        if (close >= m_end) return false;
        char* copy = keep ? m_doc.chars(static_cast<size_t>(close - start)) : nullptr;
        char scratch[4];
        char* out = copy;
        auto put = [&](char c) { if (keep) *out++ = c; };
        for (const char* p = start; p != close;) {
            char c = *p++;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                put(c);
                continue;
            }
            char e = *p++;
            switch (e) {
            case '"': case '\\': case '/': put(e); break;
            case 'b': put('\b'); break;
            case 'f': put('\f'); break;
            case 'n': put('\n'); break;
            case 'r': put('\r'); break;
            case 't': put('\t'); break;
            case 'u': {
                unsigned u = 0;
                if (!hex4(p, &u)) return false;
                if (u >= 0xD800 && u < 0xDC00) {
                    unsigned low = 0;
                    if (close - p < 6 || p[0] != '\\' || p[1] != 'u') return false;
                    p += 2;
                    if (!hex4(p, &low) || low < 0xDC00 || low >= 0xE000) return false;
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                } else if (u >= 0xDC00 && u < 0xE000) {
                    return false;
                }
                // put_utf8 writes its bytes in any case, so a skipped string sends them to
                // scratch, whose 4 bytes hold the longest encoding.
                char* o = keep ? out : scratch;
                put_utf8(u, o);
                if (keep) out = o;
                break;
            }
            default: return false;
            }
        }
        m_at = close + 1;
        *s = {copy, keep ? static_cast<size_t>(out - copy) : 0};
        return true;
    }

    // Derives the place of a member's value from its parent's place and its key. Going down
    // through "modules", a module name, "cells" and a cell name gives MODULES, MODULE, CELLS and
    // CELL; whatever lies below a cell is OTHER. The same word elsewhere, such as "cells" inside
    // an attribute, thus gets no special treatment.
    static PLACE inner(PLACE place, std::string_view key) {
        switch (place) {
        case ROOT: return key == "modules" ? MODULES : OTHER;
        case MODULES: return MODULE;
        case MODULE:
            if (key == "netnames") return NETNAMES;
            if (key == "cells") return CELLS;
            if (key == "ports") return PORTS;
            return OTHER;
        case CELLS: return CELL;
        default: return OTHER;
        }
    }

    static bool names_members(PLACE place) {
        return place == MODULES || place == CELLS || place == PORTS || place == NETNAMES;
    }

    // Parses members onto the shared stack and lets close() turn those above mark into one block.
    // Nested containers use the same stack but have removed their own children again by the time
    // they return, so everything above mark belongs to this object.
    bool object(VALUE* v, PLACE place, int depth) {
        ++m_at;
        // Every container notes the stack height before its first child; close() needs exactly
        // this value.
        size_t mark = m_pending.size();
        skip_space();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return close(v, VALUE::OBJECT, mark);
        }
        for (;;) {
            skip_space();
            std::string_view key;
            if (m_at == m_end || *m_at != '"' || !string(&key, v != nullptr)) return false;
            if (key.size() >= max_key) return false;
            skip_space();
            if (m_at == m_end || *m_at++ != ':') return false;
            // A member that is not kept is still parsed, with a null target, because the parser
            // has to get past it. Nothing below it reaches the stack.
            bool keep = v && !(m_public_wires && ((place == NETNAMES && key.starts_with('$')) ||
                                                  (place == CELL && key == "hide_name")));
            // The key is kept before its value is read: the text behind may
            // be gone by then.
            bool shared_key = !names_members(place);
            PLACE at = inner(place, key);
            // The text of "src" is stored without looking for an equal one. It also counts as not
            // shared, so an object with a src member gets a block of its own.
            bool shared_value = key != "src";
            if (keep) key = keep_text(key, shared_key);
            // Parsed into a local and pushed afterwards: nested containers push onto m_pending
            // meanwhile and may move its storage.
            VALUE member;
            if (!value(keep ? &member : nullptr, at, depth + 1, shared_value)) return false;
            if (keep) {
                member.m_key = key.data();
                member.m_key_size = static_cast<uint32_t>(key.size());
                m_pending.push_back(member);
                // m_pending_shared runs parallel to m_pending, so each push onto one needs a push
                // onto the other.
                m_pending_shared.push_back(m_last_shared && shared_key && key.size() <= max_shared_string);
            }
            skip_space();
            if (m_at == m_end) return false;
            char c = *m_at++;
            if (c == '}') return close(v, VALUE::OBJECT, mark);
            // After a comma the loop demands another key, so a trailing comma as in {"a":1,} fails
            // the parse.
            if (c != ',') return false;
        }
    }

    // Works like object() without keys. Elements are OTHER wherever the array sits, and a trailing
    // comma fails because value() finds no value at the bracket.
    bool array(VALUE* v, int depth) {
        ++m_at;
        size_t mark = m_pending.size();
        skip_space();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return close(v, VALUE::ARRAY, mark);
        }
        for (;;) {
            VALUE element;
            if (!value(v ? &element : nullptr, OTHER, depth + 1, true)) return false;
            if (v) {
                m_pending.push_back(element);
                m_pending_shared.push_back(m_last_shared);
            }
            skip_space();
            if (m_at == m_end) return false;
            char c = *m_at++;
            if (c == ']') return close(v, VALUE::ARRAY, mark);
            if (c != ',') return false;
        }
    }

};

// Copies s into the document, or returns the earlier copy when it is shared and short enough. Text
// longer than max_shared_string gets a new copy even when shared is set, which is why callers
// repeat the length test for their flags.
std::string_view HDL_YOSYS_BUILDER::keep_text(std::string_view s, bool shared) {
    // Empty text must not reach the set, where an empty entry marks a free slot.
    if (s.empty()) return {"", 0};
    std::string_view* place = nullptr;
    if (shared && s.size() <= max_shared_string) {
        place = m_doc.m_strings.find(s);
        if (!place->empty()) return *place;
    }
    char* copy = m_doc.chars(s.size());
    std::memcpy(copy, s.data(), s.size());
    std::string_view kept(copy, s.size());
    // The place from find() is still valid here, because taking characters from the document does
    // not touch the set.
    if (place) m_doc.m_strings.insert(place, kept);
    return kept;
}

// The children waiting above mark become the container's block.
bool HDL_YOSYS_BUILDER::close(VALUE* v, VALUE::KIND kind, size_t mark) {
    // A container does not count as a shared scalar, so the object around it is stored in a block
    // of its own.
    m_last_shared = false;
    // A skipped container pushed no children, so the stack is already at its mark.
    if (!v) return true;
    auto first = m_pending.begin() + static_cast<long>(mark);
    // One child that is not shared is enough to rule out sharing the block. The flags are only
    // tested all together, so it does not matter that sorting moves the members and leaves the
    // flags in place.
    bool shared = std::all_of(m_pending_shared.begin() + static_cast<long>(mark), m_pending_shared.end(),
                              [](uint8_t s) { return s != 0; });
    if (kind == VALUE::OBJECT) {
        sort_members(m_pending.data() + mark, m_pending.data() + m_pending.size());
        // Of repeated keys the last one counts.
        auto out = first;
        // Of a run of equal keys the last survives: a=1, b=2, a=3 sorts to a=1, a=3, b=2 and
        // leaves a=3, b=2. HDL_YOSYS_VALUE::find depends on both the order and the unique keys.
        for (auto it = first; it != m_pending.end(); ++it) {
            if (it + 1 != m_pending.end() && it[1].key() == it->key()) continue;
            *out++ = *it;
        }
        m_pending.erase(out, m_pending.end());
    }
    size_t n = m_pending.size() - mark;
    const VALUE* children = m_pending.data() + mark;  // no element to index when the container is empty
    // Only small objects of shared scalars are looked up among the earlier blocks; arrays and all
    // other objects are copied. This has to happen before the stack shrinks, since children points
    // into it.
    const VALUE* block = kind == VALUE::OBJECT && shared && n <= max_shared_block ? shared_block(children, n)
                                                                                  : copied_block(children, n);
    m_pending.resize(mark);
    m_pending_shared.resize(mark);
    v->m_kind = kind;
    v->m_first = block;
    v->m_size = static_cast<uint32_t>(n);
    return true;
}

// The document hands out raw storage, so the values are constructed there rather than assigned.
const VALUE* HDL_YOSYS_BUILDER::copied_block(const VALUE* values, size_t n) {
    VALUE* block = m_doc.values(n);
    std::uninitialized_copy(values, values + n, block);
    return block;
}

// Scalars whose strings are all kept once are equal exactly when their
// bytes are.
const VALUE* HDL_YOSYS_BUILDER::shared_block(const VALUE* values, size_t n) {
    if (n == 0) return nullptr;
    std::string_view bytes(reinterpret_cast<const char*>(values), n * sizeof(VALUE));
    std::string_view* place = m_doc.m_blocks.find(bytes);
    if (!place->empty()) return reinterpret_cast<const VALUE*>(place->data());
    const VALUE* block = copied_block(values, n);
    // The set gets a view of the stored block and not of the lookup bytes, which lie on the stack
    // and are soon overwritten.
    m_doc.m_blocks.insert(place, {reinterpret_cast<const char*>(block), bytes.size()});
    return block;
}

// A member is shared when its value is and its key is kept once.
void HDL_YOSYS_BUILDER::push(VALUE v, std::string_view key, bool shared_key) {
    key = keep_text(key, shared_key);
    v.m_key = key.data();
    v.m_key_size = static_cast<uint32_t>(key.size());
    m_pending.push_back(v);
    m_pending_shared.push_back(m_last_shared && shared_key && key.size() <= max_shared_string);
}

void HDL_YOSYS_BUILDER::add_string(std::string_view key, bool shared_key, std::string_view text, bool shared_text) {
    std::string_view kept = keep_text(text, shared_text);
    VALUE v;
    v.m_kind = VALUE::STRING;
    v.m_text = kept.data();
    v.m_size = static_cast<uint32_t>(kept.size());
    m_last_shared = shared_text && kept.size() <= max_shared_string;
    push(v, key, shared_key);
}

void HDL_YOSYS_BUILDER::add_integer(std::string_view key, bool shared_key, long long value) {
    VALUE v;
    v.m_kind = VALUE::INTEGER;
    v.m_integer = value;
    m_last_shared = true;
    push(v, key, shared_key);
}

// Takes the children pushed since mark and puts the finished container in their place. The caller
// notes the stack height first, then adds the children, then calls this; inner containers have to
// be finished before outer ones.
void HDL_YOSYS_BUILDER::add_container(std::string_view key, bool shared_key, VALUE::KIND kind, size_t mark) {
    VALUE v;
    close(&v, kind, mark);
    push(v, key, shared_key);
}

// Makes the members above mark the root object of the document. It comes last, after every member
// has been added.
void HDL_YOSYS_BUILDER::set_root(size_t mark) {
    VALUE v;
    close(&v, VALUE::OBJECT, mark);
    m_doc.m_root = v;
}

std::string_view HDL_YOSYS_VALUE::text() const {
    // Also serves numbers that did not become INTEGER; for them it returns the spelling from the
    // input.
    if (m_kind != STRING && m_kind != NUMBER) format_error("a string was expected in the netlist");
    return {m_text, m_size};
}

long long HDL_YOSYS_VALUE::integer() const {
    // A boolean reads as 0 or 1.
    if (m_kind != INTEGER && m_kind != BOOLEAN) format_error("an integer was expected in the netlist");
    return m_integer;
}

const HDL_YOSYS_VALUE& HDL_YOSYS_VALUE::operator[](size_t k) const {
    if (k >= size() || m_kind != ARRAY) format_error("an array is shorter than the netlist needs");
    return m_first[k];
}

// Returns end() when the name is missing, and also for a value that is no object, so callers can
// search without checking the kind first.
const HDL_YOSYS_VALUE* HDL_YOSYS_VALUE::find(std::string_view name) const {
    if (m_kind != OBJECT) return end();
    // A cell, port or wire has a handful of members, mostly of different
    // lengths: a look at each length finds one sooner than halving does.
    if (m_size <= 16) {
        for (const VALUE* it = begin(); it != end(); ++it)
            if (it->m_key_size == name.size() && (name.empty() || (it->m_key[0] == name[0] &&
                                                                   std::memcmp(it->m_key, name.data(), name.size()) == 0)))
                return it;
        return end();
    }
    // Halving works because close() stored the members sorted by key.
    const VALUE* it = std::partition_point(begin(), end(), [&](const VALUE& m) { return m.key() < name; });
    return it != end() && it->key() == name ? it : end();
}

const HDL_YOSYS_VALUE& HDL_YOSYS_VALUE::at(std::string_view name) const {
    const VALUE* it = find(name);
    if (it == end()) format_error("member \"" + std::string(name) + "\" is missing in the netlist");
    return *it;
}

// The fallback covers only a missing member; one that is there but holds no text throws. The other
// overload treats integers the same way.
std::string HDL_YOSYS_VALUE::value(std::string_view name, std::string_view fallback) const {
    const VALUE* it = find(name);
    return std::string(it == end() ? fallback : it->text());
}

long long HDL_YOSYS_VALUE::value(std::string_view name, long long fallback) const {
    const VALUE* it = find(name);
    return it == end() ? fallback : it->integer();
}

std::string HDL_YOSYS_VALUE::dump() const {
    std::string out;
    dump_value(*this, out);
    return out;
}

namespace {

// One step of the hash: takes in 8 bytes and folds high bits of the product back down.
uint64_t mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

// memcpy reads from any address, as the bytes of a name need not be aligned.
uint64_t load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Widened to 64 bits so that hash_bytes can shift the result up by 32.
uint64_t load4(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Every bit of h moved into the low bits the table indexes by: a mix's
// product leaves its input's top bytes (a name's last characters, "x[12]"
// against "x[13]") out of the low bits.
uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Fixed-size loads only (overlapping where the size is not a multiple).
uint64_t hash_bytes(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    // Starting from the length separates strings whose loads would otherwise be the same, such as
    // "aa" and "aaa".
    uint64_t h = n * 0x9E3779B97F4A7C15ull;
    if (n < 4) {
        if (n == 0) return h;
        auto byte = [&](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(p[k])); };
        // Positions 0, n / 2 and n - 1 cover every byte of one to three: length 2 reads 0, 1, 1
        // and length 3 reads 0, 1, 2.
        return finish(mix(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16));
    }
    // Two loads cover four to seven bytes. For length 5 they read bytes 0 to 3 and 1 to 4.
    if (n < 8) return finish(mix(h, load4(p) | load4(p + n - 4) << 32));
    // Stops before the last 8 bytes, which the final load takes. A length of 12 reads bytes 0 to 7
    // and then 4 to 11; a length of 16 reads two loads without overlap.
    for (size_t k = 0; k + 8 < n; k += 8) h = mix(h, load8(p + k));
    return finish(mix(h, load8(p + n - 8)));
}

}  // namespace

// Returns the slot that holds the bytes, or the free slot where insert() should put them. The
// caller tells them apart by whether the slot is empty. The pointer is good only until the next
// find(), which may grow the table.
std::string_view* HDL_YOSYS_BYTES_SET::find(std::string_view bytes) {
    // Keeps at least half of the slots free, so the probing below ends at an empty one. With 64
    // slots, the first lookup after 32 entries grows the table to 128.
    if (2 * (m_used + 1) > m_slots.size()) grow();
    // Sizes start at 64 and double, so they are powers of two and the mask stands in for a modulo.
    size_t mask = m_slots.size() - 1;
    for (size_t k = hash_bytes(bytes) & mask;; k = (k + 1) & mask)
        if (m_slots[k].empty() || m_slots[k] == bytes) return &m_slots[k];
}

// place must come from a find() for the same bytes that returned an empty slot, and kept must not
// be empty. The set stores only the view, so the bytes have to live as long as the set uses them.
void HDL_YOSYS_BYTES_SET::insert(std::string_view* place, std::string_view kept) {
    *place = kept;
    ++m_used;
}

void HDL_YOSYS_BYTES_SET::grow() {
    // After the swap, m_slots is the new empty table and old holds the entries to move. They are
    // known to differ from each other, so a free slot is all each of them needs.
    std::vector<std::string_view, MEM_LARGE_ALLOCATOR<std::string_view>> old(std::max<size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    size_t mask = m_slots.size() - 1;
    for (std::string_view s : old) {
        if (s.empty()) continue;
        size_t k = hash_bytes(s) & mask;
        while (!m_slots[k].empty()) k = (k + 1) & mask;
        m_slots[k] = s;
    }
}

HDL_YOSYS_DOC::HDL_YOSYS_DOC() = default;
HDL_YOSYS_DOC::~HDL_YOSYS_DOC() = default;

// Blocks grow from small (a small netlist takes little) to a size whose
// unused tail stays small.
static_assert(std::is_trivially_copyable_v<HDL_YOSYS_VALUE> && std::is_trivially_destructible_v<HDL_YOSYS_VALUE>);
// Returns raw room for n values in a row. Blocks stay where they are once allocated, so pointers
// into them hold until clear().
HDL_YOSYS_VALUE* HDL_YOSYS_DOC::values(size_t n) {
    static constexpr size_t first_block = 1 << 8, last_block = 1 << 14;
    if (n == 0) return nullptr;
    if (n > m_values_left) {
        // Sizes go 256, 512 and so on up to 16384 values. A larger request gets a block of its own
        // size: a first request for 300 allocates 300, and the next block has 600. Whatever was
        // left in the previous block stays unused.
        size_t block = m_value_blocks.empty() ? first_block : std::min(last_block, m_values_block_size * 2);
        m_values_block_size = std::max(block, n);
        // Raw storage: values are copied in as containers close, and pages
        // of a block never reached stay untouched.
        m_value_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(m_values_block_size * sizeof(HDL_YOSYS_VALUE)));
        m_values_left = m_values_block_size;
    }
    // Values are handed out from the front, so the used part of the last block is its size minus
    // what is left.
    HDL_YOSYS_VALUE* out = reinterpret_cast<HDL_YOSYS_VALUE*>(m_value_blocks.back().get()) + (m_values_block_size - m_values_left);
    m_values_left -= n;
    return out;
}

// The same scheme as values(), counted in bytes: blocks grow from 4096 to 65536 unless a single
// string needs more.
char* HDL_YOSYS_DOC::chars(size_t n) {
    static constexpr size_t first_block = 1 << 12, last_block = 1 << 16;
    if (n == 0) return nullptr;
    if (n > m_chars_left) {
        size_t block = m_text_blocks.empty() ? first_block : std::min(last_block, m_chars_block_size * 2);
        size_t size = std::max(block, n);
        m_text_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_chars_left = size;
        m_chars_block_size = size;
    }
    char* out = m_text_blocks.back().get() + (m_chars_block_size - m_chars_left);
    m_chars_left -= n;
    return out;
}

// Replaces whatever the document held, so values obtained from it earlier become invalid even when
// the parse fails. After a failure the document is empty.
bool HDL_YOSYS_DOC::parse(std::string_view text, bool public_wires) {
    clear();
    HDL_YOSYS_PARSER parser(text, public_wires, *this);
    if (parser.parse(&m_root)) return true;
    clear();
    return false;
}

void HDL_YOSYS_DOC::clear() {
    m_root = HDL_YOSYS_VALUE();
    m_value_blocks.clear();
    // Both sets hold views into the blocks, so they are emptied together with them.
    m_text_blocks.clear();
    m_strings.clear();
    m_blocks.clear();
    // With nothing left in a block, the next request allocates a new one instead of using the last
    // block, which is gone.
    m_values_left = m_chars_left = 0;
    m_values_block_size = m_chars_block_size = 0;
}

// Null when the root has no "modules" member or that member is no object.
const HDL_YOSYS_VALUE* HDL_YOSYS_DOC::modules() const {
    const HDL_YOSYS_VALUE* it = m_root.find("modules");
    return it != m_root.end() && it->is_object() ? it : nullptr;
}

// Maps a regular file that is not empty. For everything else that can be opened, such as a pipe or
// an empty file, and when mapping fails, it reads the content into m_copy. If the file cannot be
// opened, the object keeps its initial state.
HDL_YOSYS_TEXT::HDL_YOSYS_TEXT(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            m_bytes = static_cast<const char*>(map);
            m_size = static_cast<size_t>(st.st_size);
            m_ok = true;
            ::madvise(map, m_size, MADV_SEQUENTIAL);
            MAPPINGS& m = mappings();
            std::lock_guard<std::mutex> lock(m.mutex);
            // Registering the range is what lets a page dropper release the pages of this text.
            m.ranges.emplace_back(m_bytes, m_bytes + m_size);
        }
    }
    ::close(fd);
    if (m_ok) return;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // For an empty file the stream itself stays good, so an empty text still counts as read.
    m_ok = in.good() || in.eof();
    m_copy = std::move(ss).str();
    m_bytes = m_copy.data();
    m_size = m_copy.size();
}

// Only a mapped text has something to undo; a copied one is freed with its string. The range
// leaves the list before the memory is unmapped, so that a later allocation at the same address is
// not taken for a file mapping.
HDL_YOSYS_TEXT::~HDL_YOSYS_TEXT() {
    if (!m_map) return;
    {
        MAPPINGS& m = mappings();
        std::lock_guard<std::mutex> lock(m.mutex);
        std::erase(m.ranges, std::pair<const char*, const char*>(m_bytes, m_bytes + m_size));
    }
    ::munmap(m_map, m_size);
}

// Parses with nlohmann's library and without exceptions: bad text gives a discarded value and a
// null result. The returned pointer leads into *doc, which has to outlive it.
const json* hdl_yosys_modules(std::string_view text, json* doc) {
    *doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc->is_discarded() || !doc->is_object()) return nullptr;
    auto it = doc->find("modules");
    return it != doc->end() && it->is_object() ? &*it : nullptr;
}

// Gives an empty object instead of a missing or wrong member, so callers can go on searching
// without a check. The overload below does the same for HDL_YOSYS_VALUE.
const json& hdl_yosys_member(const json& object, const char* name) {
    static const json empty = json::object();
    auto it = object.find(name);
    return it != object.end() && it->is_object() ? *it : empty;
}

const VALUE& hdl_yosys_member(const VALUE& object, const char* name) {
    static const VALUE empty;
    const VALUE* it = object.find(name);
    return it != object.end() && it->is_object() ? *it : empty;
}

// Asks only whether the attribute is there; one with the value 0 counts as well.
bool hdl_yosys_has_attribute(const VALUE& object, const char* name) {
    return hdl_yosys_member(object, "attributes").contains(name);
}

// A net is a number and a constant is a string. *net is written only for a net, and any string
// other than "0", "1" and "z" counts as x.
HDL_YOSYS_BIT hdl_yosys_bit(const VALUE& bit, long long* net) {
    if (!bit.is_string()) {
        *net = bit.integer();
        return HDL_YOSYS_BIT_NET;
    }
    std::string_view b = bit.text();
    if (b == "0") return HDL_YOSYS_BIT_0;
    if (b == "1") return HDL_YOSYS_BIT_1;
    if (b == "z") return HDL_YOSYS_BIT_Z;
    return HDL_YOSYS_BIT_X;
}

// A port that is not connected gives null, but a cell without a connections member throws through
// at().
const VALUE* hdl_yosys_connection(const VALUE& cell, const char* port) {
    const VALUE& conns = cell.at("connections");
    const VALUE* it = conns.find(port);
    return it == conns.end() ? nullptr : it;
}

HDL_YOSYS_PLACE hdl_yosys_place(const VALUE& object) {
    const VALUE& attrs = hdl_yosys_member(object, "attributes");
    const VALUE* it = attrs.find("src");
    if (it == attrs.end() || !it->is_string()) return {};
    std::string_view src = it->text();
    std::string first(src.substr(0, src.find('|')));
    // The last colon separates the file from the line, so a colon inside the path stays with the
    // file.
    size_t colon = first.rfind(':');
    if (colon == std::string::npos) return {hdl_yosys_full_name(first), 0, 0};
    HDL_YOSYS_PLACE place{hdl_yosys_full_name(first.substr(0, colon)), std::atoi(first.c_str() + colon + 1), 0};
    size_t dot = first.find('.', colon);
    if (dot != std::string::npos) place.column = std::atoi(first.c_str() + dot + 1);
    return place;
}

// Reads binary digits as an unsigned number: "1010" gives 10, and 32 ones give 4294967295 rather
// than -1. A string with x or z digits or with more than 62 digits gives the fallback.
long long hdl_yosys_param_int(const VALUE& cell, const char* name, long long fallback) {
    const VALUE* p = find_param(cell, name);
    if (!p) return fallback;
    if (p->is_number_integer()) return p->integer();
    long long v = 0;
    return p->is_string() && binary_value(p->text(), &v) ? v : fallback;
}

// Returns the digits with the lowest bit first, so that s[k] is bit k: "0011" becomes "1100". A
// missing parameter gives an empty string.
std::string hdl_yosys_param_bits(const VALUE& cell, const char* name) {
    const VALUE* p = find_param(cell, name);
    if (!p) return {};
    std::string s;
    if (p->is_string()) {
        s = p->text();
    } else if (p->is_number_integer()) {
        long long v = p->integer();
        // An integer is written as its low 32 bits, highest first like a string parameter, so the
        // one reversal below fits both forms.
        for (int k = 31; k >= 0; --k) s.push_back((v >> k) & 1 ? '1' : '0');
    }
    std::reverse(s.begin(), s.end());
    return s;
}

// Without a readable polarity parameter the signal counts as active high.
bool hdl_yosys_active_high(const VALUE& cell, const char* polarity) {
    return hdl_yosys_param_int(cell, polarity, 1) != 0;
}

// Text of a parameter value for display. Binary digits turn into a decimal number, so "00000101"
// gives 5 and its width is lost; values that are neither integer nor string come out as JSON.
std::string hdl_yosys_param_text(const VALUE& v) {
    if (v.is_number_integer()) return std::to_string(v.integer());
    if (!v.is_string()) return v.dump();
    std::string s(v.text());
    bool bin = !s.empty() && s.find_first_not_of("01") == std::string::npos;
    // 63 digits fit the unsigned number.
    if (bin && s.size() <= 63) {
        unsigned long long n = 0;
        for (char c : s) n = n * 2 + (c == '1');
        return std::to_string(n);
    }
    // Longer values keep their width and digits in Verilog notation, as 64'b followed by the 64
    // digits.
    if (bin) return std::to_string(s.size()) + "'b" + s;
    // A string parameter that looks binary gets one blank appended by yosys.
    if (s.size() > 1 && s.back() == ' ' && s.substr(0, s.size() - 1).find_first_not_of("01") == std::string::npos)
        s.pop_back();
    return s;
}

// Maps position k, counted from the lowest bit, to the index used in the source. For [11:4] the
// offset is 4, so k = 0 is index 4. For [0:7] upto is set, so k = 0 is index 7 and k = 7 is index
// 0.
long long HDL_YOSYS_RANGE::index(size_t width, size_t k) const {
    return upto ? offset + static_cast<long long>(width) - 1 - static_cast<long long>(k)
                : offset + static_cast<long long>(k);
}

// left and right give the bounds as declared: 11 and 4 for an offset of 4 and width 8, and 4 and
// 11 when upto is set.
int HDL_YOSYS_RANGE::left(size_t width) const {
    return static_cast<int>(upto ? offset : offset + static_cast<long long>(width) - 1);
}

int HDL_YOSYS_RANGE::right(size_t width) const {
    return static_cast<int>(upto ? offset + static_cast<long long>(width) - 1 : offset);
}

HDL_YOSYS_RANGE hdl_yosys_range(const VALUE& netname) {
    return {number_member(netname, "upto") != 0, number_member(netname, "offset")};
}

// Lowest bit first, like hdl_yosys_param_bits: "0x1" becomes "1x0". Without an init attribute in
// string form the result is empty.
std::string hdl_yosys_init_bits(const VALUE& netname) {
    const VALUE& attrs = hdl_yosys_member(netname, "attributes");
    const VALUE* it = attrs.find("init");
    if (it == attrs.end() || !it->is_string()) return {};
    std::string init(it->text());
    std::reverse(init.begin(), init.end());
    return init;
}

// Types starting with '$' are yosys' internal cells, except "$paramod" names, which stand for
// modules derived with parameters. The test for an empty type also protects type[0].
bool hdl_yosys_is_instance(std::string_view type) {
    return type.empty() || type[0] != '$' || type.starts_with("$paramod");
}

namespace {

// A netlist name as yosys' messages print it: whole (a public name with
// its backslash), or shown as its log shows object names.
std::string whole_name(std::string_view name) {
    std::string whole(name.starts_with('$') || name.starts_with('\\') ? "" : "\\");
    return whole.append(name);
}
std::string_view shown_name(std::string_view name) { return name.starts_with('\\') ? name.substr(1) : name; }

}  // namespace

// Looks at the instances in all modules and returns the first problem, or an empty result when
// there is none. missing_may_stay excuses only an instance whose module is missing; the ports of a
// module that is there are checked regardless.
HDL_YOSYS_HIERARCHY_PROBLEM hdl_yosys_hierarchy_problem(const VALUE& modules, bool missing_may_stay) {
    for (const auto& [module_name, body] : modules.items())
        for (const auto& [cell_name, cell] : hdl_yosys_member(body, "cells").items()) {
            // yosys' own cells (a module it derives aside), whose types no
            // source can name.
            const std::string_view type = cell.at("type").text();
            if (!hdl_yosys_is_instance(type)) continue;
            const std::string in = "' referenced in module `";
            const VALUE* child = modules.find(type);
            if (child == modules.end()) {
                // A module the elaboration reports.
                if (type.starts_with('$') || missing_may_stay) continue;
                return {"Module `" + whole_name(type) + in + whole_name(module_name) + "' in cell `" +
                            whole_name(cell_name) + "' is not part of the design.",
                        &cell};
            }
            const std::string instance = "Module `" + std::string(shown_name(type)) + in +
                                         std::string(shown_name(module_name)) + "' in cell `" +
                                         std::string(shown_name(cell_name)) + "' ";
            const VALUE& ports = hdl_yosys_member(*child, "ports");
            for (const auto& [port, bits] : hdl_yosys_member(cell, "connections").items()) {
                // A connection named '$' and a digit is given by position, counted from 1. For a
                // module with 3 ports, $3 passes while $4 and $0 are reported.
                if (port.size() > 1 && port[0] == '$' && port[1] >= '0' && port[1] <= '9') {
                    // strtol needs a terminated string, which a part of a string_view is not. A
                    // number too large for long comes back as the largest long and is reported as
                    // out of range.
                    const long position = std::strtol(std::string(port.substr(1)).c_str(), nullptr, 10);
                    if (position <= 0 || static_cast<size_t>(position) > ports.size())
                        return {instance + "has only " + std::to_string(ports.size()) + " ports, requested port " +
                                    std::to_string(position) + ".",
                                &cell};
                } else if (!ports.contains(port)) {
                    return {instance + "does not have a port named '" + std::string(shown_name(port)) + "'.", &cell};
                }
            }
        }
    return {};
}

// Finds the name the source gave the module. The hdlname attribute wins; otherwise the name is
// taken from the module's own name. body may be null, and then only the name counts.
std::string hdl_yosys_entity_of_module(std::string_view module_name, const VALUE* body) {
    if (body) {
        const VALUE& attrs = hdl_yosys_member(*body, "attributes");
        const VALUE* it = attrs.find("hdlname");
        if (it != attrs.end() && it->is_string()) {
            std::string h(it->text());
            if (!h.empty() && h[0] == '\\') h.erase(0, 1);
            // hdlname can be a path of names separated by blanks, and the last one is the module:
            // "\lib counter" gives "counter".
            size_t sp = h.rfind(' ');
            return sp == std::string::npos ? h : h.substr(sp + 1);
        }
    }
    if (module_name.starts_with("$paramod")) {
        // The base name stands between the first two backslashes, or runs to the end if there is
        // only one: "$paramod\counter\WIDTH=8" gives "counter". A name without a backslash is
        // returned whole at the end.
        size_t a = module_name.find('\\');
        if (a != std::string::npos) {
            size_t b = module_name.find('\\', a + 1);
            return std::string(module_name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
        }
    }
    if (!module_name.empty() && module_name[0] == '\\') return std::string(module_name.substr(1));
    return std::string(module_name);
}

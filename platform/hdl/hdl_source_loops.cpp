/*
 * Walks Verilog sources the way a preprocessor would, looking for includes and macros that would
 * never finish expanding or would grow past fixed limits. One scanner reads the given files in
 * order, keeping a table of macro definitions that carries over from one file to the next. Each
 * include is followed recursively on a stack of open files, and each use of a defined macro has
 * its expanded size worked out from the stored bodies. The first finding in a file ends that
 * file's scan, including the files that led to it, and becomes its one result.
 */
#include "hdl/hdl_source_loops.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "hdl/hdl_tools.h"
#include "hdl/hdl_verilog_scan.h"

namespace {

namespace fs = std::filesystem;

struct MACRO {
    std::string body;
    std::string place;  // "file:line" of its definition
};

// A file the scan is in: the include chain from the file named first.
struct OPEN_FILE {
    std::string canonical;
    std::string display;
    size_t state = 0;  // the definitions in force when it was entered
    int line = 0;      // the line of the include being followed
};

// Both operands are cut to the cap before adding, so repeated doubling cannot wrap around to a
// small, acceptable size. Were the limit 10, the cap would be 11, and 9 + 5 would give 11: enough
// to know the limit is passed.
size_t saturated_sum(size_t a, size_t b) {
    const size_t cap = HDL_LARGEST_MACRO_EXPANSION + 1;
    return std::min(cap, std::min(cap, a) + std::min(cap, b));
}

// The macros a definition's body uses: "`NAME", not "``" (pasting) nor "`\"".
std::vector<std::string> macro_references(std::string_view body) {
    std::vector<std::string> out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '`' || i + 1 >= body.size() || !hdl_ident_start(body[i + 1])) continue;
        size_t end = i + 1;
        while (end < body.size() && hdl_ident_char(body[end])) ++end;
        out.emplace_back(body.substr(i + 1, end - i - 1));
        // The loop's own increment then lands on the character after the name, so in "`A`B" the
        // second backtick is still seen.
        i = end - 1;
    }
    return out;
}

class SCANNER {
public:
    explicit SCANNER(const std::vector<std::string>& include_dirs) : m_include_dirs(include_dirs) {}

    // Only the finding and the open files are reset between roots. Macros and their hash stay, so
    // a later file sees what earlier ones defined and the order of calls matters.
    std::optional<HDL_SOURCE_LOOP> scan_root(const HDL_SOURCE_FILE_TO_SCAN& file) {
        m_found.reset();
        std::error_code ec;
        m_open.push_back({fs::weakly_canonical(file.path, ec).string(), file.display, m_state, 0});
        scan_text(hdl_read_text_file(file.path), file.path);
        m_open.clear();
        return m_found;
    }

private:
    // Scans one file's text; false once a finding stops the scan.
    bool scan_text(const std::string& text, const std::string& path) {
        HDL_SCAN_CURSOR c(text);
        // Conditions are local to one text, so an included file starts with its own set and leaves
        // the includer's untouched.
        HDL_SCAN_CONDITIONS conditions;
        auto active = [&] { return conditions.active(); };
        auto defined = [this](const std::string& macro) { return m_macros.contains(macro); };
        while (!c.done()) {
            const char ch = c.at();
            if (ch == '/' || ch == '"') {
                if (!c.comment_or_string()) c.step();
                continue;
            }
            if (ch != '`') {
                c.skip_to<'`', '/', '"'>();
                continue;
            }
            c.step();
            // Taken before the directive's arguments are read, so a report names the line where
            // the directive or use starts.
            const int line = static_cast<int>(c.line);
            const std::string name = c.identifier();
            if (name.empty()) continue;
            // Conditionals get the name first, even in inactive text, because the branches that
            // end a skipped region are found there.
            if (conditions.directive(name, c, defined)) continue;
            if (name == "define") {
                if (active()) define(c, path, line);
                else c.skip_logical_line();
            } else if (name == "undef") {
                c.skip_blanks();
                const std::string macro = c.identifier();
                if (active()) undefine(macro);
            } else if (name == "include") {
                if (active() && !include(c, path, line)) return false;
            } else if (active() && m_macros.contains(name)) {
                // The cursor stays just after the name, so macros used inside the call's arguments
                // are met by this same loop as ordinary uses.
                if (!check_use(name, path, line)) return false;
            }
        }
        return true;
    }

    void define(HDL_SCAN_CURSOR& c, const std::string& path, int line) {
        c.skip_blanks();
        const std::string macro = c.identifier();
        // Only a parenthesis touching the name opens a parameter list: "F(x) x" has body "x",
        // while in "F (x)" the parenthesis belongs to the body.
        if (c.at() == '(') c.parenthesised();
        std::string body = c.rest_of_line();
        if (macro.empty()) return;
        // Takes the old body out of the hash before the new one goes in. Redefining a macro with
        // the same body therefore leaves m_state as it was.
        undefine(macro);
        m_state ^= entry_hash(macro, body);
        m_macros[macro] = {std::move(body), display_of(path) + ":" + std::to_string(line)};
    }

    void undefine(const std::string& macro) {
        // Cleared even when the macro is not defined, since define() relies on it. If A is "`B"
        // and B is undefined, A's size is 2; once B becomes "1234" it is 6, and the old value must
        // not survive.
        m_sizes.clear();
        auto it = m_macros.find(macro);
        if (it == m_macros.end()) return;
        // XOR with the same hash a second time cancels it, so defining and then undefining a macro
        // returns to the earlier state, and the order of definitions does not matter.
        m_state ^= entry_hash(macro, it->second.body);
        m_macros.erase(it);
    }

    static size_t entry_hash(const std::string& macro, const std::string& body) {
        const size_t h = std::hash<std::string>{}(macro);
        return h ^ (std::hash<std::string>{}(body) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }

    // The name the chain shows for the file being scanned.
    std::string display_of(const std::string& path) const {
        return m_open.empty() ? path : m_open.back().display;
    }

    // Where the parser finds an included file, "" when nowhere.
    std::string resolve(const std::string& target, const std::string& including) const {
        std::vector<fs::path> candidates{fs::path(target)};
        if (fs::path(target).is_relative()) {
            candidates.push_back(fs::path(including).parent_path() / target);
            for (const std::string& dir : m_include_dirs) candidates.push_back(fs::path(dir) / target);
        }
        // The first candidate that exists wins: the target as written, then beside the including
        // file, then the include directories in order. A directory counts as existing here and is
        // turned down by include().
        for (const fs::path& p : candidates) {
            std::error_code ec;
            if (fs::status(p, ec).type() != fs::file_type::not_found && !ec) return fs::absolute(p, ec).string();
        }
        return {};
    }

    bool include(HDL_SCAN_CURSOR& c, const std::string& path, int line) {
        c.skip_blanks();
        const char open = c.at();
        if (open != '"' && open != '<') return true;  // a macro naming the file: not followed
        const char close = open == '"' ? '"' : '>';
        c.step();
        std::string target;
        while (!c.done() && c.at() != close && c.at() != '\n') {
            target += c.at();
            c.step();
        }
        if (c.at() == close) c.step();
        const std::string found = resolve(target, path);
        if (found.empty()) return true;  // the parser reports a missing file
        std::error_code ec;
        // Tested before the file is read, because reading a pipe or device may block or never end.
        if (!fs::is_regular_file(found, ec))
            return stop(HDL_SOURCE_LOOP_KIND::INCLUDE_NOT_REGULAR, path, line, target, found);
        const std::string canonical = fs::weakly_canonical(found, ec).string();
        // Must be set before any chain is built, as include_chain() prints this line for the
        // innermost file.
        m_open.back().line = line;
        // Meeting an open file again is a loop only if the definitions are also unchanged, for
        // then the same text would take the same path again. A file that defines its guard before
        // including itself has a new state, so it is entered once more and its guarded part is
        // skipped.
        for (size_t i = 0; i < m_open.size(); ++i)
            if (m_open[i].canonical == canonical && m_open[i].state == m_state)
                return stop(HDL_SOURCE_LOOP_KIND::INCLUDE_LOOP, path, line, target, include_chain(i, m_open[i].display));
        // The root file counts towards the depth. This also ends recursion in which every round
        // changes a definition, which the state comparison does not catch.
        if (m_open.size() >= HDL_DEEPEST_INCLUDE)
            return stop(HDL_SOURCE_LOOP_KIND::INCLUDE_TOO_DEEP, path, line, target, include_chain(0, target));
        m_open.push_back({canonical, target, m_state, 0});
        const bool go_on = scan_text(hdl_read_text_file(found), found);
        m_open.pop_back();
        return go_on;
    }

    // "a.v:1 -> b.vh:3 -> <last>" from the open file at index first.
    std::string include_chain(size_t first, const std::string& last) const {
        std::string chain;
        for (size_t i = first; i < m_open.size(); ++i)
            chain += m_open[i].display + ":" + std::to_string(m_open[i].line) + " -> ";
        return chain + last;
    }

    bool check_use(const std::string& macro, const std::string& path, int line) {
        std::vector<std::string> expanding;
        std::string loop;
        const std::optional<size_t> size = expansion_size(macro, expanding, &loop);
        if (!size) return stop(HDL_SOURCE_LOOP_KIND::MACRO_LOOP, path, line, macro, loop);
        if (*size > HDL_LARGEST_MACRO_EXPANSION)
            return stop(HDL_SOURCE_LOOP_KIND::MACRO_TOO_LARGE, path, line, macro,
                        "`" + macro + " (" + m_macros.at(macro).place + ")");
        return true;
    }

    // Characters the macro expands to (at most one more than the largest
    // allowed), or nothing, with the loop in *loop, when the expansion uses
    // a macro being expanded.
    std::optional<size_t> expansion_size(const std::string& macro, std::vector<std::string>& expanding,
                                         std::string* loop) {
        // Each macro is worked out once per set of definitions; without this, a chain of macros
        // that each use the next one twice would double the work at every level.
        if (auto known = m_sizes.find(macro); known != m_sizes.end()) return known->second;
        if (auto at = std::find(expanding.begin(), expanding.end(), macro); at != expanding.end()) {
            // Starts at the repeated macro, not at the one first used: if A uses B, B uses C and C
            // uses B, the text runs from B through C back to B.
            for (auto it = at; it != expanding.end(); ++it) *loop += "`" + *it + " (" + m_macros.at(*it).place + ") -> ";
            *loop += "`" + macro;
            return std::nullopt;
        }
        const std::string& body = m_macros.at(macro).body;
        size_t size = body.size();
        expanding.push_back(macro);
        for (const std::string& used : macro_references(body)) {
            // An undefined name adds nothing beyond its own characters, already counted in the
            // body.
            if (!m_macros.contains(used)) continue;
            const std::optional<size_t> part = expansion_size(used, expanding, loop);
            if (!part) return std::nullopt;
            // A reference's own text stays in the count: for A as "`B+`B" and B as "1234" the
            // result is 5 + 4 + 4 = 13.
            size = saturated_sum(size, *part);
        }
        expanding.pop_back();
        // Stored only once every reference is resolved, so a macro that is part of a loop gets no
        // size.
        m_sizes[macro] = size;
        return size;
    }

    bool stop(HDL_SOURCE_LOOP_KIND kind, const std::string& path, int line, std::string subject, std::string chain) {
        m_found = HDL_SOURCE_LOOP{kind, path, line, std::move(subject), std::move(chain)};
        return false;
    }

    // Held by reference, so the caller's list must outlive the scanner.
    const std::vector<std::string>& m_include_dirs;
    std::map<std::string, MACRO> m_macros;
    size_t m_state = 0;  // the definitions in force, as one hash
    // Valid only for the definitions now in m_macros.
    std::unordered_map<std::string, size_t> m_sizes;
    std::vector<OPEN_FILE> m_open;
    std::optional<HDL_SOURCE_LOOP> m_found;
};

}  // namespace

// Results follow the order of the files, with at most one for each and no entry for a file without
// a finding.
std::vector<HDL_SOURCE_LOOP> hdl_scan_source_loops(const std::vector<HDL_SOURCE_FILE_TO_SCAN>& files,
                                                   const std::vector<std::string>& include_dirs) {
    SCANNER scanner(include_dirs);
    std::vector<HDL_SOURCE_LOOP> found;
    for (const HDL_SOURCE_FILE_TO_SCAN& file : files)
        if (std::optional<HDL_SOURCE_LOOP> loop = scanner.scan_root(file)) found.push_back(std::move(*loop));
    return found;
}

// Reading the logic the mapper writes back for the rewrites before ABC.
#include "engines/engines_written_logic.h"

#include <algorithm>
#include <string_view>

namespace engines {
namespace {

// The blanks that end a word as a stream reads words (the C locale's spaces).
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The words of a line into w (emptied first). Read by hand: a string
// stream per line cost more than the rest of the reading.
void words_of(std::string_view line, std::vector<std::string>* w) {
    w->clear();
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && blank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) w->emplace_back(line.substr(start, i - start));
    }
}

}  // namespace

bool read_logic(const std::string& text, LOGIC* logic) {
    COVER* cover = nullptr;
    bool in_header = true;
    std::vector<std::string> w;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\\') return false;  // continued lines: not the mapper's own
        words_of(line, &w);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == ".names") {
            if (w.size() < 2 || logic->covers.count(w.back())) return false;
            in_header = false;
            cover = &logic->covers[w.back()];
            cover->ins.assign(w.begin() + 1, w.end() - 1);
            continue;
        }
        if (w[0][0] != '.') {
            if (!cover) return false;
            const bool constant_row = cover->ins.empty() && w.size() == 1 && (w[0] == "1" || w[0] == "0");
            if (!constant_row && (w.size() != 2 || (w[1] != "1" && w[1] != "0") || w[0].size() != cover->ins.size()))
                return false;
            const bool off = w.back() == "0";
            if (!cover->rows.empty() && off != cover->off_set) return false;
            cover->off_set = off;
            cover->rows.push_back(constant_row ? std::string() : w[0]);
            continue;
        }
        cover = nullptr;
        if (w[0] == ".model" && in_header) {
        } else if (w[0] == ".inputs" && in_header) {
            logic->inputs.insert(logic->inputs.end(), w.begin() + 1, w.end());
        } else if (w[0] == ".outputs" && in_header) {
            logic->outputs.insert(logic->outputs.end(), w.begin() + 1, w.end());
        } else if (w[0] == ".end") {
            break;
        } else {
            return false;
        }
        if (in_header) logic->header.append(line).append("\n");
    }
    return !logic->outputs.empty();
}

}  // namespace engines

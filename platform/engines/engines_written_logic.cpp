// Reading the logic the mapper writes back for the rewrites before ABC.
#include "engines/engines_written_logic.h"

#include <sstream>

namespace engines {
namespace {

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

}  // namespace

bool read_logic(const std::string& text, LOGIC* logic) {
    std::istringstream lines(text);
    COVER* cover = nullptr;
    bool in_header = true;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\\') return false;  // continued lines: not the mapper's own
        std::vector<std::string> w = words_of(line);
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
        if (in_header) logic->header += line + "\n";
    }
    return !logic->outputs.empty();
}

}  // namespace engines

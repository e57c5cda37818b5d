// The BLIF ABC writes back: its covers as truth tables over at most six inputs.
#include <sstream>

#include "engines/engines_map_internal.h"
#include "ipc/ipc_tool.h"

namespace engines {
namespace {

// Logical lines: comments dropped, '\' continuations joined.
std::vector<std::string> blif_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (std::string line : ipc_split_lines(text)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        bool cont = !line.empty() && line.back() == '\\';
        if (cont) line.pop_back();
        cur += line + " ";
        if (cont) continue;
        if (cur.find_first_not_of(' ') != std::string::npos) out.push_back(cur);
        cur.clear();
    }
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// The truth table of a cover over n inputs (rows of '0', '1', '-' and the output).
uint64_t cover_mask(const std::vector<std::pair<std::string, char>>& rows, size_t n) {
    uint64_t on = 0;
    bool off_set = !rows.empty() && rows[0].second == '0';
    for (uint64_t w = 0; w < (uint64_t{1} << n); ++w) {
        bool hit = false;
        for (const auto& [cube, v] : rows) {
            bool match = true;
            for (size_t k = 0; k < n && match; ++k)
                match = cube[k] == '-' || (cube[k] == '1') == static_cast<bool>((w >> k) & 1);
            hit = hit || match;
        }
        if (hit != off_set) on |= uint64_t{1} << w;
    }
    return on;
}

}  // namespace

BLIF_NETLIST read_blif(const std::string& text, int k) {
    BLIF_NETLIST nl;
    std::vector<std::string> lines = blif_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> w = words(lines[i]);
        if (w.empty() || w[0] != ".names") continue;
        BLIF_LUT lut;
        lut.inputs.assign(w.begin() + 1, w.end() - 1);
        lut.output = w.back();
        if (lut.inputs.size() > static_cast<size_t>(k))
            throw MAP_ERROR{"ABC wrote a LUT of " + std::to_string(lut.inputs.size()) + " inputs"};
        std::vector<std::pair<std::string, char>> rows;
        while (i + 1 < lines.size() && lines[i + 1].find_first_not_of(' ') != std::string::npos &&
               lines[i + 1][lines[i + 1].find_first_not_of(' ')] != '.') {
            std::vector<std::string> r = words(lines[++i]);
            if (lut.inputs.empty() && r.size() == 1) rows.push_back({"", r[0][0]});
            else if (r.size() == 2 && r[0].size() == lut.inputs.size()) rows.push_back({r[0], r[1][0]});
            else throw MAP_ERROR{"ABC wrote a cover row that cannot be read: " + lines[i]};
        }
        lut.mask = cover_mask(rows, lut.inputs.size());
        nl.luts.push_back(std::move(lut));
    }
    return nl;
}

bool is_buffer(const BLIF_LUT& l) { return l.inputs.size() == 1 && l.mask == 2; }

}  // namespace engines

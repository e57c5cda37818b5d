// The BLIF ABC writes back: its covers as truth tables over at most six
// inputs; or the same LUTs written as BENCH, their truth tables in hexadecimal.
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

BLIF_NETLIST read_bench(const std::string& text, int k) {
    BLIF_NETLIST nl;
    for (const std::string& line : ipc_split_lines(text)) {
        // "out = LUT 0x<hex> ( a, b )", "out = vdd", "out = gnd"; INPUT(..),
        // OUTPUT(..) and comments say nothing the LUTs do not.
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::vector<std::string> w = words(line.substr(0, eq));
        std::string rest = line.substr(eq + 1);
        for (char& c : rest)
            if (c == '(' || c == ')' || c == ',') c = ' ';
        std::vector<std::string> f = words(rest);
        if (w.size() != 1 || f.empty()) throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        BLIF_LUT lut;
        lut.output = w[0];
        if (f[0] == "vdd" || f[0] == "gnd") {
            lut.mask = f[0] == "vdd" ? 1 : 0;
            if (f.size() != 1) throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
            nl.luts.push_back(std::move(lut));
            continue;
        }
        if (f[0] != "LUT" || f.size() < 3 || f[1].rfind("0x", 0) != 0)
            throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        lut.inputs.assign(f.begin() + 2, f.end());
        if (lut.inputs.size() > static_cast<size_t>(k))
            throw MAP_ERROR{"ABC wrote a LUT of " + std::to_string(lut.inputs.size()) + " inputs"};
        const std::string hex = f[1].substr(2);
        const size_t bits = size_t{1} << lut.inputs.size();
        if (hex.empty() || hex.size() > 16 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        lut.mask = std::stoull(hex, nullptr, 16);
        if (bits < 64 && (lut.mask >> bits) != 0) throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        nl.luts.push_back(std::move(lut));
    }
    return nl;
}

bool is_buffer(const BLIF_LUT& l) { return l.inputs.size() == 1 && l.mask == 2; }

}  // namespace engines

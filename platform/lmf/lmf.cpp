/*
 * Parses library mapping text into one entry per foreign cell and looks up cells and ports in the
 * result. read_lmf loads a file and passes its text to parse, which goes line by line and tracks
 * the currently open CELL record. Any error goes through fail, which drops all entries, so a
 * failed parse leaves no partial mapping behind.
 */
#include "lmf/lmf.h"

#include <fstream>
#include <sstream>

namespace {

// The returned pointer refers to the value inside the map, so it lasts only as long as that map
// element.
const std::string* find(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    // Without a '#', find returns npos and substr keeps the whole line. A '\r' left by a binary
    // read counts as white space and is dropped by the extraction.
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// "<left> => <right>" after the keyword.
bool is_mapping(const std::vector<std::string>& w) { return w.size() == 4 && w[2] == "=>"; }

}  // namespace

const std::string* LMF_ENTRY::map_eda_input_port(const std::string& eda_port) const { return find(m_inputs, eda_port); }
const std::string* LMF_ENTRY::map_eda_output_port(const std::string& eda_port) const { return find(m_outputs, eda_port); }

const std::string* LMF_ENTRY::map_torvane_input_port(const std::string& torvane_port) const {
    // When several lines map to the same product port, the first in file order wins.
    for (const TORVANE_INPUT& in : m_torvane_inputs)
        if (in.first == torvane_port) return &in.second;
    return nullptr;
}

bool LMF_FILE::fail(int line, std::string text) {
    m_error_line = line;
    m_error_text = std::move(text);
    m_entries.clear();
    return false;
}

bool LMF_FILE::read_lmf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(0, "cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

bool LMF_FILE::parse(const std::string& text) {
    std::istringstream in(text);
    LMF_ENTRY* cell = nullptr;
    int open_line = 0;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        if (w[0] == "CELL") {
            // Records do not nest, so an END must close the open one first. "CELL a => b" splits
            // into four words, with the foreign name in w[1] and the product name in w[3].
            if (cell) return fail(n, "CELL inside the record that starts at line " + std::to_string(open_line));
            if (!is_mapping(w)) return fail(n, "expected CELL <foreign cell> => <product cell>");
            if (m_entries.count(w[1])) return fail(n, "second record for cell \"" + w[1] + "\"");
            // Map elements do not move on insertion, so this pointer stays valid until the
            // record's END.
            cell = &m_entries[w[1]];
            cell->m_eda = w[1];
            cell->m_torvane = w[3];
            open_line = n;
        } else if (w[0] == "INPUT" || w[0] == "OUTPUT") {
            if (!cell) return fail(n, w[0] + " outside a CELL record");
            if (!is_mapping(w)) return fail(n, "expected " + w[0] + " <foreign port> => <product port>");
            if (w[0] == "OUTPUT") {
                cell->m_outputs[w[1]] = w[3];
                continue;
            }
            cell->m_inputs[w[1]] = w[3];
            // The list keeps ties that the map cannot: after "INPUT VCC => ena" and "INPUT VCC =>
            // clr", m_inputs maps VCC to clr only, while the list holds both ports.
            cell->m_torvane_inputs.emplace_back(w[3], w[1]);
        } else if (w[0] == "END") {
            if (!cell || w.size() != 1) return fail(n, "END without a CELL record");
            cell = nullptr;
        } else {
            return fail(n, "unknown statement \"" + w[0] + "\"");
        }
    }
    // The text ended inside a record: the error line is the last line read, and the message names
    // the line of the CELL.
    if (cell) return fail(n, "the record that starts at line " + std::to_string(open_line) + " has no END");
    return true;
}

const LMF_ENTRY* LMF_FILE::find_entry_for(const LMF_LOOKUP_KEY& key) const {
    auto it = m_entries.find(key.get_component_name());
    return it == m_entries.end() ? nullptr : &it->second;
}

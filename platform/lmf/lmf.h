// Library mapping file library: a library mapping file (LMF) maps cells of
// other tools (the "EDA" side: a foreign cell name and its port names) to
// cells of this product (the "Torvane" side), one record per cell.
//
// Format (one statement a line; '#' starts a comment; names are compared
// with their letter case):
//
//   CELL <foreign cell> => <product cell>
//     INPUT  <foreign port or text> => <product input port>
//     OUTPUT <foreign port> => <product output port>
//   END
//
// An INPUT whose left side names no foreign port (for example a text that
// the project's assignments declare as logic 1 or 0) ties the product port.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class LMF_ENTRY {
public:
    const std::string& get_torvane_name() const { return m_torvane; }
    const std::string& get_eda_name() const { return m_eda; }
    // The product port of a foreign input / output port; null when unmapped.
    const std::string* map_eda_input_port(const std::string& eda_port) const;
    const std::string* map_eda_output_port(const std::string& eda_port) const;
    // The product cell's input ports in file order, each with the foreign
    // text mapped to it.
    using TORVANE_INPUT = std::pair<std::string, std::string>;  // product port, foreign text
    std::vector<TORVANE_INPUT>::const_iterator torvane_input_begin() const { return m_torvane_inputs.begin(); }
    std::vector<TORVANE_INPUT>::const_iterator torvane_input_end() const { return m_torvane_inputs.end(); }
    // The foreign text a product input is mapped to; null when none.
    const std::string* map_torvane_input_port(const std::string& torvane_port) const;

private:
    friend class LMF_FILE;
    std::string m_eda;
    std::string m_torvane;
    std::map<std::string, std::string> m_inputs;   // foreign -> product
    std::map<std::string, std::string> m_outputs;  // foreign -> product
    std::vector<TORVANE_INPUT> m_torvane_inputs;
};

class LMF_LOOKUP_KEY {
public:
    void set_component_name(const std::string& name) { m_name = name; }
    const std::string& get_component_name() const { return m_name; }

private:
    std::string m_name;
};

class LMF_FILE {
public:
    void set_original_filepath(const std::string& p) { m_original = p; }
    const std::string& get_original_filepath() const { return m_original; }
    // Reads and parses the file; false on an unreadable file or the first
    // syntax error (then get_error_line and get_error_text say where and why).
    bool read_lmf(const std::string& path);
    // Parses text as the contents of a file.
    bool parse(const std::string& text);
    const LMF_ENTRY* find_entry_for(const LMF_LOOKUP_KEY& key) const;
    size_t size() const { return m_entries.size(); }
    int get_error_line() const { return m_error_line; }
    const std::string& get_error_text() const { return m_error_text; }

private:
    bool fail(int line, std::string text);
    std::string m_original;
    std::map<std::string, LMF_ENTRY> m_entries;
    int m_error_line = 0;
    std::string m_error_text;
};

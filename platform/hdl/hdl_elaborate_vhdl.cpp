// VHDL entities reach the Verilog elaboration through ghdl: the VHDL files
// are analyzed into a private work directory, and `ghdl --synth
// --out=verilog` writes the VHDL top (with its generics) or each VHDL entity
// that Verilog instantiates as a Verilog netlist that yosys reads with the
// Verilog sources. ghdl runs from argument vectors, never through a shell,
// with the request's time limit.
//
// ghdl keeps the declared case of the converted top and its ports and
// lowercases everything below it (VHDL basic identifiers are
// case-insensitive); instance names of VHDL are therefore lowercase and
// partition instances are matched in lowercase too. ghdl writes the
// location of each statement as a comment ("/* f.vhd:12:5  */"); the yosys
// source locations that point into the generated text are moved to those
// VHDL lines.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gen/gen.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_ghdl_library.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_yosys_json.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc_tool.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

void add_message(HDL_ELAB_RESULT* r, HDL_ELAB_MESSAGE::KIND kind, const std::string& text,
                 HDL_ELAB_LOCATION loc = {}) {
    if (r) r->messages.push_back({kind, text, std::move(loc)});
}

void add_error(HDL_ELAB_RESULT* r, const std::string& text, HDL_ELAB_LOCATION loc = {}) {
    add_message(r, HDL_ELAB_MESSAGE::ERROR, text, std::move(loc));
}

// A file of the elaboration's scratch folder, which only this run reads
// back: written plainly, without the sync and rename of a file a user or a
// later run reads. False when it could not be written whole.
bool write_scratch_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

bool valid_library(const std::string& lib) {
    static const std::regex re("^[A-Za-z][A-Za-z0-9_]*$");
    return std::regex_match(lib, re);
}

struct GHDL {
    const HDL_ELAB_REQUEST& request;
    HDL_ELAB_RESULT* result;
    IPC_TOOL_RUNNER& tools;
    std::string dir;
    std::set<std::string> unbound;  // lowercase names of components ghdl left unbound
    std::set<std::string> verilog;  // lowercase names of the Verilog modules, which bind components
    bool analysed_before = false;   // dir is the folder the analysis left

    std::vector<std::string> base_args(const std::string& command, const std::string& library) const {
        return hdl_ghdl_arguments(command, dir, library);
    }

    // Runs ghdl; its diagnostics become messages at their file and line.
    bool run(const std::vector<std::string>& args, const std::string& what, IPC_RESULT* out) {
        tools.set_time_limit(request.time_limit_seconds);
        return take(tools.run(IPC_TOOL_GHDL, args), what, out);
    }

    // A run's diagnostics as messages, and its output when it succeeded.
    bool take(IPC_TOOL_RESULT run, const std::string& what, IPC_RESULT* out) {
        if (std::string stop = run.stop_text(what); !stop.empty()) {
            add_error(result, stop);
            return false;
        }
        static const std::regex unbound_re(R"re(instance "[^"]*" of component "([^"]*)" is not bound)re");
        bool error_seen = false;
        for (const IPC_DIAGNOSTIC& d : run.diagnostics) {
            std::smatch m;
            if (std::regex_search(d.text, m, unbound_re)) {
                unbound.insert(gen_tolower(m[1].str()));
                if (verilog.count(gen_tolower(m[1].str()))) continue;  // a Verilog module stands for it
            }
            if (!d.is_error() && d.text.find("(in default configuration of") != std::string::npos) continue;
            HDL_ELAB_LOCATION loc{d.file, d.line};
            if (d.is_error()) {
                error_seen = true;
                add_error(result, "VHDL error: " + d.text, loc);
            } else {
                add_message(result, HDL_ELAB_MESSAGE::WARNING, "VHDL warning: " + d.text, loc);
            }
        }
        const IPC_RESULT& r = run.process;
        if (!run.ok()) {
            if (!error_seen) {
                std::string why = r.err.substr(0, 2000);
                while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
                add_error(result, "ghdl failed " + what + (why.empty() ? std::string() : ": " + why));
            }
            return false;
        }
        if (out) *out = std::move(run.process);
        return true;
    }

    // Analyzes the VHDL files in order, consecutive files of one library in
    // one run; the analysis's own folder serves when it holds exactly them.
    bool analyze() {
        if (std::string analysed = hdl_ghdl_library_folder_for(request.vhdl_sources); !analysed.empty()) {
            dir = analysed;
            analysed_before = true;
            return true;
        }
        const auto& files = request.vhdl_sources;
        for (size_t i = 0; i < files.size();) {
            std::string library = files[i].library.empty() ? std::string("work") : files[i].library;
            if (!valid_library(library)) {
                add_error(result, "VHDL library name \"" + library + "\" of file \"" + files[i].path +
                                      "\" is not a VHDL identifier",
                          {files[i].path, 0});
                return false;
            }
            std::vector<std::string> argv = base_args("-a", library);
            size_t j = i;
            for (; j < files.size() && gen_tolower(files[j].library.empty() ? "work" : files[j].library) == gen_tolower(library);
                 ++j) {
                const std::string& p = files[j].path;
                if (!fs::exists(p)) {
                    add_error(result, "source file \"" + p + "\" does not exist");
                    return false;
                }
                argv.push_back(hdl_file_argument(p));
            }
            if (!run(argv, "analyzing the VHDL files of library \"" + library + "\"", nullptr)) return false;
            i = j;
        }
        return true;
    }

    // Lowercase entity names by library, from ghdl's library files.
    std::map<std::string, std::string> entities() const {
        std::map<std::string, std::string> out;  // entity -> library
        static const std::regex unit_re(R"(^\s+entity\s+(\S+)\s+at\s+[0-9]+.*$)");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            std::string name = e.path().filename().string();
            size_t cut = name.find("-obj08.cf");
            if (cut == std::string::npos) continue;
            std::istringstream in(hdl_read_text_file(e.path().string()));
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (std::regex_match(line, m, unit_re)) out.emplace(gen_tolower(m[1].str()), name.substr(0, cut));
            }
        }
        return out;
    }

    // Verilog text of one entity with generic overrides (already ghdl values).
    bool synth(const std::string& entity, const std::string& library,
               const std::vector<std::pair<std::string, std::string>>& generics, std::string* verilog) {
        return synth_as("verilog", entity, library, generics, verilog);
    }

    // The same netlist as ghdl writes it in another language ("vhdl").
    bool synth_as(const std::string& language, const std::string& entity, const std::string& library,
                  const std::vector<std::pair<std::string, std::string>>& generics, std::string* text) {
        std::vector<std::string> argv = base_args("--synth", library);
        argv.push_back("--out=" + language);
        for (const auto& [name, value] : generics) argv.push_back("-g" + name + "=" + value);
        argv.push_back(entity);
        const std::string what = "converting VHDL entity \"" + entity + "\"";
        IPC_RESULT r;
        IPC_TOOL_RESULT started;
        if (language == "verilog" && analysed_before && generics.empty() &&
            hdl_ghdl_library_take_top_conversion(dir, entity, library, request.time_limit_seconds, &started)) {
            if (!take(std::move(started), what, &r)) return false;
        } else if (!run(argv, what, &r)) {
            return false;
        }
        *text = std::move(r.out);
        return true;
    }
};

// One module of ghdl's Verilog output.
struct VMODULE {
    std::string name;
    std::string text;
};

std::string module_name_of(const std::string& line) {
    size_t i = 7;  // after "module "
    if (i < line.size() && line[i] == '\\') {
        size_t e = line.find(' ', i);
        return line.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1);
    }
    size_t e = i;
    while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e])) && line[e] != '(' && line[e] != '#')
        ++e;
    return line.substr(i, e - i);
}

std::vector<VMODULE> split_modules(const std::string& text) {
    std::vector<VMODULE> out;
    std::istringstream in(text);
    std::string line;
    VMODULE* cur = nullptr;
    while (std::getline(in, line)) {
        if (!cur && line.rfind("module ", 0) == 0) {
            out.push_back({module_name_of(line), {}});
            cur = &out.back();
        }
        if (!cur) continue;
        cur->text += line + "\n";
        if (line.rfind("endmodule", 0) == 0) cur = nullptr;
    }
    return out;
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// ---- what ghdl's Verilog leaves out or spells wrong ----------------------------

// A VHDL bit ('0', '1', 'X', 'Z', 'U', 'W', 'L', 'H', '-') as a Verilog
// one; 0 for any other character.
char verilog_bit(char c) {
    switch (c) {
    case '0': case 'L': return '0';
    case '1': case 'H': return '1';
    case 'Z': case 'z': return 'z';
    case 'X': case 'x': case 'U': case 'W': case '-': return 'x';
    default: return 0;
    }
}

// The binary literal of a string of VHDL bits ("" when it holds another character).
std::string bits_literal(std::string_view bits) {
    std::string out = std::to_string(bits.size()) + "'b";
    for (char c : bits) {
        char b = verilog_bit(c);
        if (!b) return {};
        out.push_back(b);
    }
    return bits.empty() ? std::string() : out;
}

// ghdl writes a constant wider than 32 bits as the string of its bits
// ("0101..."), which Verilog reads as characters, eight bits each: every
// such string outside an attribute becomes the binary literal it stands for.
std::string bit_string_literals(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool in_attribute = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '(' && next == '*') in_attribute = true;
        if (c == '*' && next == ')') in_attribute = false;
        size_t end = c == '"' && !in_attribute ? text.find('"', i + 1) : std::string::npos;
        std::string literal = end == std::string::npos ? std::string() : bits_literal({text.data() + i + 1, end - i - 1});
        if (literal.empty()) {
            out.push_back(c);
            continue;
        }
        out += literal;
        i = end;
    }
    return out;
}

// ghdl writes the select of a VHDL case statement as an `always @*` block
// with a `case` over the one-hot vector of its choices, one item a choice,
// and leaves out the default: the `others` value, or the undefined value
// where the choices cover every value. yosys reads such a block as a latch
// that keeps its last value where the VHDL selects the default. ghdl's VHDL
// netlist of the same entity keeps it ("with S select O <= ... E when
// others;"); each block gets it back as its default, and its items, whose
// choices exclude each other, become the parallel case they are (an item
// tests its one bit of the vector).
bool has_select_blocks(const std::string& verilog) { return verilog.find("  always @*\n    case (") != std::string::npos; }

// The `others` value of each select in ghdl's VHDL netlist, by module
// (lowercase) and the net the select drives.
using SELECT_DEFAULTS = std::map<std::string, std::map<std::string, std::string>>;

SELECT_DEFAULTS select_defaults(const std::string& vhdl) {
    static const std::regex architecture(R"(^architecture \S+ of (\S+) is\s*$)");
    static const std::regex select(R"(^\s*with \S+ select (\S+) <=\s*$)");
    constexpr std::string_view others = " when others;";
    SELECT_DEFAULTS out;
    std::istringstream in(vhdl);
    std::string line, module, output;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, architecture)) {
            module = gen_tolower(m[1].str());
            output.clear();
        } else if (std::regex_match(line, m, select)) {
            output = m[1].str();
        } else if (!output.empty() && line.ends_with(others)) {
            size_t start = line.find_first_not_of(' ');
            out[module][output] = line.substr(start, line.size() - others.size() - start);
            output.clear();
        }
    }
    return out;
}

// A value of ghdl's VHDL netlist as Verilog of a module whose words are
// `names`: a bit string, a bit, or a net of the module (the VHDL netlist
// reads a port of the top as "wrap_<port>"); "" for anything else.
std::string verilog_value(const std::string& value, const std::set<std::string>& names) {
    if (value.size() >= 3 && value.front() == '"' && value.back() == '"')
        return bits_literal(std::string_view(value).substr(1, value.size() - 2));
    if (value.size() == 3 && value.front() == '\'' && value.back() == '\'')
        return verilog_bit(value[1]) ? std::string("1'b") + verilog_bit(value[1]) : std::string();
    if (names.count(value)) return value;
    if (value.starts_with("wrap_") && names.count(value.substr(5))) return value.substr(5);
    return {};
}

std::set<std::string> words_of(const std::string& text) {
    std::set<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (!ident_char(text[i]) || (i > 0 && (ident_char(text[i - 1]) || text[i - 1] == '\''))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && ident_char(text[i])) ++i;
        words.emplace(text, start, i - start);
    }
    return words;
}

// The select blocks of one module with their defaults back; the nets of
// those whose default cannot be carried over go to *lost (their block
// stays as ghdl wrote it).
std::string restore_select_defaults(const std::string& module_text, const std::map<std::string, std::string>& defaults,
                                    std::vector<std::string>* lost) {
    static const std::regex case_line(R"(^    case \((\S+)\)$)");
    static const std::regex item_line(R"(^      ([0-9]+)'b([01]+): (\S+) <= .*;$)");
    std::vector<std::string> lines;
    {
        std::istringstream in(module_text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::set<std::string> names;
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch head;
        if (lines[i] != "  always @*" || i + 1 >= lines.size() || !std::regex_match(lines[i + 1], head, case_line)) {
            out += lines[i] + "\n";
            continue;
        }
        // The block's items, up to its endcase.
        size_t end = i + 2;
        std::string output;
        bool one_hot = true;
        std::vector<std::pair<std::string, std::string>> items;  // pattern, the rest of the line
        for (; end < lines.size() && lines[end] != "    endcase"; ++end) {
            std::smatch item;
            if (!std::regex_match(lines[end], item, item_line) || (!output.empty() && item[3].str() != output)) break;
            output = item[3].str();
            const std::string pattern = item[2].str();
            one_hot = one_hot && std::count(pattern.begin(), pattern.end(), '1') == 1 &&
                      std::to_string(pattern.size()) == item[1].str();
            items.emplace_back(pattern, lines[end].substr(lines[end].find(':')));
        }
        if (end >= lines.size() || lines[end] != "    endcase" || items.empty()) {
            out += lines[i] + "\n";
            continue;
        }
        if (names.empty()) names = words_of(module_text);
        auto d = defaults.find(output);
        std::string value = d == defaults.end() ? std::string() : verilog_value(d->second, names);
        if (value.empty()) {
            lost->push_back(output);
            out += lines[i] + "\n";
            continue;
        }
        out += lines[i] + "\n";
        if (one_hot) out += "    (* parallel_case *)\n    casez (" + head[1].str() + ")\n";
        else out += lines[i + 1] + "\n";
        for (auto& [pattern, rest] : items) {
            std::string p = pattern;
            if (one_hot) std::replace(p.begin(), p.end(), '0', '?');
            out += "      " + std::to_string(p.size()) + "'b" + p + rest + "\n";
        }
        out += "      default: " + output + " <= " + value + ";\n    endcase\n";
        i = end;
    }
    return out;
}

// Replaces whole-word occurrences of from (not escaped identifiers).
std::string replace_word(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t p = text.find(from, i);
        if (p == std::string::npos) break;
        bool left = p == 0 || (!ident_char(text[p - 1]) && text[p - 1] != '\\');
        bool right = p + from.size() >= text.size() || !ident_char(text[p + from.size()]);
        out.append(text, i, p - i);
        out += left && right ? to : from;
        i = p + from.size();
    }
    out.append(text, i, std::string::npos);
    return out;
}

// Port names of a ghdl module header ("  (input  clk,", "   output [2:0] q);").
std::vector<std::string> header_ports(const std::string& module_text) {
    std::vector<std::string> out;
    static const std::regex port_re(R"(^\s*\(?\s*(input|output|inout)\s+(?:\[[^\]]*\]\s*)?(\\\S+|[A-Za-z_][A-Za-z0-9_$]*))");
    std::istringstream in(module_text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, port_re)) out.push_back(m[2]);
        if (line.find(");") != std::string::npos) break;
    }
    return out;
}

// Verilog literal of a generic value for a stand-in parameter declaration.
std::string verilog_literal(const std::string& ghdl_value) {
    if (!ghdl_value.empty() && ghdl_value.find_first_not_of("0123456789") == std::string::npos && ghdl_value.size() < 10)
        return ghdl_value;
    std::string s;
    for (char c : ghdl_value)
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) s.push_back(c);
    return "\"" + s + "\"";
}

// A yosys JSON parameter value (binary digits, LSB last, or a string) as a
// ghdl generic value: 32 bits are a Verilog integer, other widths a vector.
std::string generic_from_json(const json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (!v.is_string()) return {};
    std::string s = v.get<std::string>();
    bool bin = !s.empty() && s.find_first_not_of("01xz") == std::string::npos;
    if (bin && s.size() == 32 && s.find_first_not_of("01") == std::string::npos) {
        long long n = 0;
        for (char c : s) n = n * 2 + (c == '1');
        if (s[0] == '1') n -= 1LL << 32;
        return std::to_string(n);
    }
    if (bin) return gen_toupper(s);
    if (s.size() > 1 && s.back() == ' ' && s.substr(0, s.size() - 1).find_first_not_of("01") == std::string::npos)
        s.pop_back();
    return hdl_vhdl_generic_value("\"" + s + "\"");
}

// Locations of the generated text: line -> the VHDL place ghdl wrote above it.
struct LINE_MAP {
    std::vector<HDL_ELAB_LOCATION> by_line;  // index = line of the generated file
};

LINE_MAP map_lines(const std::string& text) {
    static const std::regex comment_re(R"(^\s*/\* (.+):([0-9]+):[0-9]+\s+\*/\s*$)");
    LINE_MAP m;
    m.by_line.emplace_back();
    std::istringstream in(text);
    std::string line;
    HDL_ELAB_LOCATION cur;
    while (std::getline(in, line)) {
        std::smatch sm;
        if (line.rfind("module ", 0) == 0 || line.rfind("endmodule", 0) == 0) cur = {};
        if (std::regex_match(line, sm, comment_re) && sm[2].length() < 10) cur = {sm[1], std::stoi(sm[2])};
        m.by_line.push_back(cur);
    }
    return m;
}

// "g.v:12.3-12.20|other" pieces that point into a generated file become
// "f.vhd:L"; pieces without a VHDL place are dropped.
std::string remap_src(const std::string& src, const std::map<std::string, LINE_MAP>& maps) {
    std::string out;
    size_t start = 0;
    while (start <= src.size()) {
        size_t bar = src.find('|', start);
        std::string piece = src.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        start = bar == std::string::npos ? src.size() + 1 : bar + 1;
        std::string kept = piece;
        for (const auto& [file, lm] : maps) {
            if (piece.compare(0, file.size() + 1, file + ":") != 0) continue;
            int line = std::atoi(piece.c_str() + file.size() + 1);
            kept.clear();
            if (line > 0 && static_cast<size_t>(line) < lm.by_line.size() && !lm.by_line[line].empty())
                kept = lm.by_line[line].file + ":" + std::to_string(lm.by_line[line].line);
            break;
        }
        if (kept.empty()) continue;
        if (!out.empty()) out += "|";
        out += kept;
    }
    return out;
}

void remap_json(json& node, const std::map<std::string, LINE_MAP>& maps) {
    if (node.is_object()) {
        if (auto it = node.find("attributes"); it != node.end() && it->is_object()) {
            if (auto s = it->find("src"); s != it->end() && s->is_string()) {
                std::string mapped = remap_src(s->get<std::string>(), maps);
                if (mapped.empty()) it->erase(s);
                else *s = mapped;
            }
        }
        for (auto& [k, v] : node.items())
            if (k != "attributes" && (v.is_object() || v.is_array())) remap_json(v, maps);
    } else if (node.is_array()) {
        for (auto& v : node)
            if (v.is_object() || v.is_array()) remap_json(v, maps);
    }
}

// The entity a ghdl module stands for: ghdl names an entity elaborated with
// generics "<entity>_<values>"; the longest entity name that fits is taken.
std::string entity_of_ghdl_module(const std::string& module, const std::map<std::string, std::string>& entities) {
    std::string m = gen_tolower(module);
    std::string best;
    for (const auto& [e, lib] : entities) {
        (void)lib;
        if ((m == e || (m.size() > e.size() && m.compare(0, e.size(), e) == 0 && m[e.size()] == '_')) &&
            e.size() > best.size())
            best = e;
    }
    return best;
}

// A VHDL entity a Verilog design instantiates, with the generic values and
// port spellings of its instances.
struct ENTITY_USE {
    std::string entity;
    std::vector<std::pair<std::string, std::string>> generics;
    std::map<std::string, std::string> ports;  // lowercase -> the spelling used
};
using ENTITY_USES = std::map<std::string, ENTITY_USE>;  // referenced module name -> use

// One elaboration of a request with VHDL sources, step by step.
class VHDL_ELABORATION {
public:
    VHDL_ELABORATION(const HDL_ELAB_REQUEST& request, HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER& tools)
        : m_request(request), m_result(result), m_tools(tools), m_ghdl{request, result, tools, {}, {}, {}, false},
          m_vreq(request) {
        // The Verilog request that yosys elaborates.
        m_vreq.vhdl_sources.clear();
        m_vreq.top_is_vhdl = false;
    }

    bool make_work_folder() {
        m_ghdl.dir = m_folder = m_tools.scratch_folder("torvane_vhdl_");
        if (!m_folder.empty()) return true;
        add_error(m_result, "cannot create a work directory for the VHDL elaboration");
        return false;
    }

    bool analyze_vhdl_files() { return m_ghdl.analyze(); }

    void read_entities() { m_entities = m_ghdl.entities(); }

    // The modules of the Verilog sources, which bind VHDL components of their name.
    void read_verilog_modules() {
        std::set<std::string> modules;
        for (const std::string& s : m_request.sources)
            for (const HDL_UNIT_DECL& u : hdl_scan_verilog_units(hdl_read_text_file(s))) modules.insert(u.name);
        for (const std::string& m : modules) {
            m_verilog_by_lower.emplace(gen_tolower(m), m);
            m_ghdl.verilog.insert(gen_tolower(m));
        }
    }

    // The VHDL top with the request's parameters as generics.
    bool convert_vhdl_top() {
        const std::string top_l = gen_tolower(m_request.top);
        auto eit = m_entities.find(top_l);
        if (eit == m_entities.end()) {
            add_error(m_result, "Top-level design entity \"" + m_request.top + "\" is undefined");
            return false;
        }
        std::vector<std::pair<std::string, std::string>> generics;
        if (!top_generics(&generics)) return false;
        std::string library = m_request.top_library.empty() ? eit->second : m_request.top_library;
        std::vector<VMODULE> mods;
        if (!convert(top_l, m_request.top, library, generics, &mods)) return false;
        std::string top_module = entity_module(mods, top_l)->name;
        keep_modules(std::move(mods), top_module, "", top_l);
        m_vreq.top = top_module;
        m_vreq.parameters.clear();  // the generics are in the converted text
        return true;
    }

    // Which VHDL entities the Verilog design instantiates, with which
    // parameter values: yosys leaves instances of modules it does not know
    // as cells of that type. Without any, this run is the result.
    bool elaborate_verilog_alone(const std::string& json_path, ENTITY_USES* uses) {
        HDL_ELAB_RESULT first;
        bool ok = hdl_elaborate_write_json(m_vreq, json_path, &first, &m_tools);
        json doc;
        const json* modules = ok ? read_netlist(json_path, &doc) : nullptr;
        ok = modules && find_entity_uses(*modules, uses);
        if ((!ok || uses->empty()) && m_result)
            m_result->messages.insert(m_result->messages.end(), first.messages.begin(), first.messages.end());
        return ok;
    }

    bool convert_used_entities(const ENTITY_USES& uses) {
        for (auto& [ref, use] : uses) {
            std::vector<VMODULE> mods;
            if (!convert(use.entity, use.entity, m_entities.at(use.entity), use.generics, &mods)) return false;
            VMODULE* t = entity_module(mods, use.entity);
            spell_ports_as_used(t, use);
            declare_parameters(t, use);
            std::string top_name = t->name;
            keep_modules(std::move(mods), top_name, ref, use.entity);
        }
        return true;
    }

    // One file of converted modules, read after the Verilog sources.
    bool write_converted_modules() {
        std::string generated = m_folder + "/vhdl_entities.v";
        std::string all;
        for (const VMODULE& m : m_converted) all += m.text;
        if (!write_scratch_file(generated, all)) {
            add_error(m_result, "cannot write the converted VHDL entities to " + generated);
            return false;
        }
        m_vreq.sources.push_back(generated);
        m_line_maps.emplace(generated, map_lines(all));
        return true;
    }

    // yosys on the Verilog sources and the converted modules; its messages
    // that point into the converted text move to the VHDL lines.
    bool elaborate_with_converted_modules(const std::string& json_path) {
        size_t before = m_result ? m_result->messages.size() : 0;
        bool ok = hdl_elaborate_write_json(m_vreq, json_path, m_result, &m_tools);
        if (m_result)
            for (size_t k = before; k < m_result->messages.size(); ++k) remap_location(&m_result->messages[k].location);
        return ok;
    }

    // Locations move to the VHDL files, modules made from VHDL name their
    // entity, and partition instances that lose their generics are said.
    bool finish_netlist(const std::string& json_path) {
        json doc;
        if (!read_netlist(json_path, &doc)) return false;
        remap_json(doc, m_line_maps);
        json& modules = doc["modules"];
        name_entities(modules);
        warn_partitions_without_generics(modules);
        if (!write_scratch_file(json_path, doc.dump())) {
            add_error(m_result, "cannot write the elaborated netlist " + json_path);
            return false;
        }
        return true;
    }

private:
    const HDL_ELAB_REQUEST& m_request;
    HDL_ELAB_RESULT* m_result;
    IPC_TOOL_RUNNER& m_tools;
    GHDL m_ghdl;
    std::string m_folder;  // this elaboration's own files
    HDL_ELAB_REQUEST m_vreq;
    std::map<std::string, std::string> m_entities;         // lowercase entity -> library
    std::map<std::string, std::string> m_verilog_by_lower;  // lowercase module -> its spelling
    std::map<std::string, std::string> m_module_entity;     // converted module -> VHDL entity (lowercase)
    std::vector<VMODULE> m_converted;
    std::set<std::string> m_converted_names;
    std::map<std::string, LINE_MAP> m_line_maps;

    const json* read_netlist(const std::string& json_path, json* doc) {
        const json* modules = hdl_yosys_modules(hdl_read_text_file(json_path), doc);
        if (!modules)
            add_error(m_result, "the elaborated netlist of \"" + m_request.top + "\" is not a yosys JSON netlist");
        return modules;
    }

    bool top_generics(std::vector<std::pair<std::string, std::string>>* generics) {
        for (const auto& [name, value] : m_request.parameters) {
            std::string g = hdl_vhdl_generic_value(value);
            if (!hdl_is_plain_identifier(name) || name.find('$') != std::string::npos) {
                add_error(m_result, "generic name \"" + name + "\" is not a VHDL identifier");
                return false;
            }
            if (g.empty()) {
                add_error(m_result, "value \"" + value + "\" of generic \"" + name + "\" is not a VHDL constant");
                return false;
            }
            generics->emplace_back(name, g);
        }
        return true;
    }

    // ghdl's Verilog of one entity (lowercase; shown as the user wrote it),
    // split into modules; one of them is the entity's.
    bool convert(const std::string& entity, const std::string& shown, const std::string& library,
                 const std::vector<std::pair<std::string, std::string>>& generics, std::vector<VMODULE>* mods) {
        std::string verilog;
        if (!m_ghdl.synth(entity, library, generics, &verilog)) return false;
        verilog = bit_string_literals(verilog);
        *mods = split_modules(verilog);
        if (has_select_blocks(verilog) && !restore_select_defaults_of(entity, library, generics, mods)) return false;
        if (entity_module(*mods, entity)) return true;
        add_error(m_result, "ghdl wrote no module for VHDL entity \"" + shown + "\"");
        return false;
    }

    // The defaults of the modules' select blocks, from ghdl's VHDL netlist
    // of the same entity; a select whose default it cannot give is said.
    bool restore_select_defaults_of(const std::string& entity, const std::string& library,
                                    const std::vector<std::pair<std::string, std::string>>& generics,
                                    std::vector<VMODULE>* mods) {
        std::string vhdl;
        if (!m_ghdl.synth_as("vhdl", entity, library, generics, &vhdl)) return false;
        const SELECT_DEFAULTS defaults = select_defaults(vhdl);
        static const std::map<std::string, std::string> none;
        for (VMODULE& m : *mods) {
            auto d = defaults.find(gen_tolower(m.name));
            std::vector<std::string> lost;
            m.text = restore_select_defaults(m.text, d == defaults.end() ? none : d->second, &lost);
            for (const std::string& net : lost)
                add_message(m_result, HDL_ELAB_MESSAGE::WARNING,
                            "VHDL entity \"" + gen_tolower(m.name) + "\": the default of the case statement driving \"" +
                                net + "\" could not be read from ghdl's netlist; it keeps its last value where no "
                                "choice matches (a latch)");
        }
        return true;
    }

    static VMODULE* entity_module(std::vector<VMODULE>& mods, const std::string& entity) {
        auto t = std::find_if(mods.begin(), mods.end(), [&](const VMODULE& m) { return gen_tolower(m.name) == entity; });
        return t == mods.end() ? nullptr : &*t;
    }

    bool find_entity_uses(const json& modules, ENTITY_USES* uses) {
        for (auto& [mname, body] : modules.items())
            for (auto& [cname, cell] : hdl_yosys_member(body, "cells").items())
                if (!add_entity_use(modules, cname, cell, uses)) return false;
        return true;
    }

    bool add_entity_use(const json& modules, const std::string& cname, const json& cell, ENTITY_USES* uses) {
        std::string type = cell.value("type", "");
        if (!type.empty() && type[0] == '\\') type.erase(0, 1);
        if (type.empty() || type[0] == '$' || modules.contains(type)) return true;
        auto e = m_entities.find(gen_tolower(type));
        if (e == m_entities.end()) return true;
        std::vector<std::pair<std::string, std::string>> generics;
        for (auto& [pn, pv] : hdl_yosys_member(cell, "parameters").items()) {
            std::string g = generic_from_json(pv);
            if (g.empty() || !hdl_is_plain_identifier(pn)) {
                add_error(m_result, "value of parameter \"" + pn + "\" of instance \"" + cname +
                                        "\" cannot be given to VHDL entity \"" + e->first + "\"");
                return false;
            }
            generics.emplace_back(pn, g);
        }
        auto [it, fresh] = uses->emplace(type, ENTITY_USE{e->first, generics, {}});
        if (!fresh && it->second.generics != generics) {
            add_error(m_result, "VHDL entity \"" + e->first +
                                    "\" is instantiated from Verilog with different generic values; "
                                    "one set of values per entity can be elaborated");
            return false;
        }
        for (auto& [pn, pv] : hdl_yosys_member(cell, "connections").items()) it->second.ports.emplace(gen_tolower(pn), pn);
        return true;
    }

    // Ports as the Verilog instances spell them (VHDL names know no case).
    static void spell_ports_as_used(VMODULE* t, const ENTITY_USE& use) {
        for (const std::string& port : header_ports(t->text)) {
            auto p = use.ports.find(gen_tolower(port));
            if (p != use.ports.end() && p->second != port) t->text = replace_word(t->text, port, p->second);
        }
    }

    // The Verilog instances give parameter values: the converted module
    // declares them (its body already holds those values).
    static void declare_parameters(VMODULE* t, const ENTITY_USE& use) {
        if (use.generics.empty()) return;
        std::string decl = "  #(";
        for (size_t k = 0; k < use.generics.size(); ++k)
            decl += (k ? ", parameter " : "parameter ") + use.generics[k].first + " = " +
                    verilog_literal(use.generics[k].second);
        decl += ")\n";
        size_t nl = t->text.find('\n');
        if (nl != std::string::npos) t->text.insert(nl + 1, decl);
    }

    void keep_modules(std::vector<VMODULE> mods, const std::string& top_module, const std::string& top_rename,
                      const std::string& top_entity) {
        for (VMODULE& m : mods) {
            // ghdl writes an empty module for an unbound component: the
            // Verilog module of that name (or an undefined entity) stands for it.
            if (m_ghdl.unbound.count(gen_tolower(m.name)) && m.name != top_module) continue;
            spell_unbound_components(&m);
            if (m.name == top_module) {
                if (!top_rename.empty() && top_rename != m.name) {
                    m.text = replace_word(m.text, m.name, top_rename);
                    m.name = top_rename;
                }
                m_module_entity[m.name] = top_entity;
            } else {
                std::string e = entity_of_ghdl_module(m.name, m_entities);
                if (!e.empty()) m_module_entity[m.name] = e;
            }
            if (!m_converted_names.insert(m.name).second) continue;
            m_converted.push_back(std::move(m));
        }
    }

    // Instances of an unbound component use the Verilog module's spelling.
    void spell_unbound_components(VMODULE* m) const {
        static const std::regex inst_line(R"(^(\s+)(\S+)(\s+(#\(|[A-Za-z_\\].*\()).*$)");
        for (const std::string& c : m_ghdl.unbound) {
            auto v = m_verilog_by_lower.find(c);
            if (v == m_verilog_by_lower.end() || v->second == c) continue;
            std::istringstream in(m->text);
            std::string line, text;
            while (std::getline(in, line)) {
                std::smatch sm;
                if (std::regex_match(line, sm, inst_line) && sm[2] == c)
                    line = sm[1].str() + v->second + line.substr(static_cast<size_t>(sm.position(3)));
                text += line + "\n";
            }
            m->text = std::move(text);
        }
    }

    void remap_location(HDL_ELAB_LOCATION* loc) const {
        auto it = m_line_maps.find(loc->file);
        if (it == m_line_maps.end()) return;
        if (loc->line > 0 && static_cast<size_t>(loc->line) < it->second.by_line.size())
            *loc = it->second.by_line[loc->line];
        else
            *loc = {};
    }

    void name_entities(json& modules) const {
        for (auto& [name, body] : modules.items()) {
            std::string base = name;
            if (base.rfind("$paramod", 0) == 0) {
                size_t a = base.find('\\');
                size_t b = a == std::string::npos ? a : base.find('\\', a + 1);
                base = a == std::string::npos ? base : base.substr(a + 1, b == std::string::npos ? b : b - a - 1);
            }
            auto e = m_module_entity.find(base);
            if (e == m_module_entity.end() || !body.is_object()) continue;
            body["attributes"]["hdlname"] = e->second;
        }
    }

    // ghdl writes an entity elaborated with generics as a module of its own
    // with the values built in; a partition instance of it keeps no generic
    // values for the partition's own elaboration.
    void warn_partitions_without_generics(const json& modules) const {
        std::set<std::string> partition_leaves;
        for (const std::string& p : m_request.partition_instances) {
            size_t bar = p.rfind('|');
            partition_leaves.insert(gen_tolower(bar == std::string::npos ? p : p.substr(bar + 1)));
        }
        for (auto& [name, body] : modules.items()) {
            if (!body.is_object()) continue;
            for (auto& [cname, cell] : hdl_yosys_member(body, "cells").items()) {
                auto e = m_module_entity.find(cell.value("type", ""));
                if (e == m_module_entity.end() || gen_tolower(e->first) == e->second || !partition_leaves.count(gen_tolower(cname)))
                    continue;
                add_message(m_result, HDL_ELAB_MESSAGE::WARNING,
                            "Generic values of VHDL instance \"" + cname + "\" of entity \"" + e->second +
                                "\" cannot be passed to its partition; the partition uses the entity's default "
                                "generics");
            }
        }
    }
};

// Without ghdl a Verilog top may still use no VHDL entity (those it uses
// stay undefined); a VHDL top cannot be elaborated.
bool elaborate_without_ghdl(const HDL_ELAB_REQUEST& request, const std::string& json_path, HDL_ELAB_RESULT* result,
                            IPC_TOOL_RUNNER* runner) {
    if (request.top_is_vhdl) {
        add_error(result, ipc_tool_missing_text(IPC_TOOL_GHDL) + " to elaborate VHDL entities");
        return false;
    }
    HDL_ELAB_REQUEST vreq = request;
    vreq.vhdl_sources.clear();
    return hdl_elaborate_write_json(vreq, json_path, result, runner);
}

}  // namespace

HDL_ELAB_REQUEST hdl_vhdl_netlist_request(const HDL_ELAB_REQUEST& request) {
    HDL_ELAB_REQUEST out = request;
    if (request.vhdl_sources.empty()) return out;
    for (const std::string& p : request.partition_instances) out.partition_instances.insert(gen_tolower(p));
    return out;
}

bool hdl_elaborate_vhdl_write_json(const HDL_ELAB_REQUEST& request, const std::string& json_path,
                                   HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER* runner) {
    if (!ipc_tool_installed(IPC_TOOL_GHDL)) return elaborate_without_ghdl(request, json_path, result, runner);
    // yosys comes last: when its shared process has yet to start, it starts
    // now, while ghdl works.
    if (hdl_yosys_session_enabled()) hdl_yosys_session_prestart();
    IPC_TOOL_RUNNER own(request.time_limit_seconds);
    VHDL_ELABORATION e(request, result, runner ? *runner : own);
    if (!e.make_work_folder() || !e.analyze_vhdl_files()) return false;
    e.read_entities();
    e.read_verilog_modules();
    if (request.top_is_vhdl) {
        if (!e.convert_vhdl_top()) return false;
    } else {
        ENTITY_USES uses;
        if (!e.elaborate_verilog_alone(json_path, &uses)) return false;
        if (uses.empty()) return true;
        if (!e.convert_used_entities(uses)) return false;
    }
    if (!e.write_converted_modules() || !e.elaborate_with_converted_modules(json_path)) return false;
    return e.finish_netlist(json_path);
}

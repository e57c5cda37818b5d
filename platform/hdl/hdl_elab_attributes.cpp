// Settings written in the HDL sources as attributes, collected from the
// elaborated yosys JSON netlist into the elaboration information's three
// lists (basex/basex_elab_info.h).
//
// Attributes are read from every module of the elaborated hierarchy below
// the top (its module attributes), from its public wires (netnames without
// hide_name), its public memories ($mem/$mem_v2 cells) and its user
// instances. Instances that are child partitions or black boxes are not
// entered; their instance attributes still count. Attribute names compare
// without letter case. Values: strings as written (yosys' marker blank after
// a bit-like string removed); integers (yosys writes them as bit strings) in
// decimal. The target ("to") is the object's '|' path relative to the block
// root, as the netlist names it; module attributes of the block root have
// none. The location is the object's "src" file and line.
//
//   attribute             on                          becomes
//   <assignment name>     anything                    exported assignment of that variable (name as in the
//                                                     assignment variable table); a value outside the
//                                                     variable's enumerated values: ignored, reason 3
//   preserve              register (wire driven by    exported PRESERVE_REGISTER, value ON (1, on, true)
//                         a flip-flop)                or OFF (0, off, false); another value: ignored, reason 3
//                         anything else               ignored, reason 14 "Preserve attribute not on a DFF"
//   ramstyle              memory or module            front-end-only "ramstyle" when every comma-separated
//                                                     word is auto, logic, block, distributed or
//                                                     no_rw_check; else ignored, reason 10
//                         anything else               ignored, reason 10 "Invalid ramstyle or target"
//   multstyle             multiplier output wire,     front-end-only "multstyle" for auto, logic or dsp;
//                         module or user instance     another value: ignored, reason 4 "Illegal multistyle"
//                         anything else               ignored, reason 5
//   brennic_attribute     anything                    "-name NAME VALUE [-from X] [-to Y]" statements
//                                                     separated by ';' become exported assignments (from/to
//                                                     relative to the object's module; no -to: the object);
//                                                     an unknown NAME: ignored, reason 2; text that does not
//                                                     parse: ignored, reason 7
// Every other attribute (yosys' own: src, hdlname, keep_hierarchy, init,
// full_case, fsm_encoding, ...) carries no setting.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>


#include "acf/acf.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_yosys_cells.h"
#include "hdl/hdl_yosys_json.h"
#include "msg/msg.h"

using json = HDL_YOSYS_VALUE;

namespace {

bool bit_like(const std::string& s) {
    return !s.empty() && s.find_first_not_of("01xz") == std::string::npos;
}

// The value text of an attribute as the source wrote it.
std::string attribute_text(const json& v) {
    if (v.is_number_integer()) return std::to_string(v.integer());
    if (!v.is_string()) return v.dump();
    std::string s(v.text());
    if (s.size() > 1 && s.back() == ' ' && bit_like(s.substr(0, s.size() - 1))) return s.substr(0, s.size() - 1);
    if (bit_like(s) && s.find_first_not_of("01") == std::string::npos && s.size() <= 63) {
        unsigned long long n = 0;
        for (char c : s) n = n * 2 + (c == '1');
        return std::to_string(n);
    }
    return s;
}

struct SOURCE_POS {
    std::string file;
    int line = 0;
    int column = 0;
    bool operator<(const SOURCE_POS& o) const {
        return std::tie(file, line, column) < std::tie(o.file, o.line, o.column);
    }
};

SOURCE_POS source_pos(const json& obj) {
    HDL_YOSYS_PLACE p = hdl_yosys_place(obj);
    return {p.file, p.line, p.column};
}

enum SITE_KIND { SITE_MODULE, SITE_WIRE, SITE_MEMORY, SITE_INSTANCE };

// One attribute on one object.
struct ATTRIBUTE {
    SITE_KIND kind;
    std::optional<std::string> to;
    bool is_register = false;
    bool is_multiplier = false;
    SOURCE_POS pos;
    std::string name;  // as written
    std::string value;
};

bool is_memory(const std::string& type) { return type == "$mem" || type == "$mem_v2"; }

// Bits of one connection of a cell.
void add_bits(const json& cell, const char* port, std::unordered_set<long long>& into) {
    auto cit = cell.find("connections");
    if (cit == cell.end()) return;
    auto pit = cit->find(port);
    if (pit == cit->end() || !pit->is_array()) return;
    for (const json& b : *pit)
        if (b.is_number_integer()) into.insert(b.integer());
}

bool any_bit_in(const json& netname, const std::unordered_set<long long>& bits) {
    auto it = netname.find("bits");
    if (it == netname.end() || !it->is_array()) return false;
    for (const json& b : *it)
        if (b.is_number_integer() && bits.count(b.integer())) return true;
    return false;
}

// Tokens of a statement: blanks separate, double quotes group.
bool tokenize(const std::string& text, std::vector<std::string>& tokens) {
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::string t;
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) return false;
            t = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) t += text[i++];
        }
        tokens.push_back(t);
    }
    return true;
}

struct STATEMENT {
    std::string name, value;
    std::optional<std::string> from, to;
};

// "-name NAME VALUE [-from X] [-to Y]" statements separated by ';'.
bool parse_brennic_attribute(const std::string& text, std::vector<STATEMENT>& out) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        std::string piece = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        start = semi == std::string::npos ? text.size() + 1 : semi + 1;
        std::vector<std::string> tokens;
        if (!tokenize(piece, tokens)) return false;
        if (tokens.empty()) continue;
        STATEMENT st;
        bool named = false;
        for (size_t k = 0; k < tokens.size();) {
            const std::string option = gen_tolower(tokens[k]);
            if (option == "-name" && k + 2 < tokens.size() && !named) {
                st.name = tokens[k + 1];
                st.value = tokens[k + 2];
                named = !st.name.empty();
                k += 3;
            } else if ((option == "-from" || option == "-to") && k + 1 < tokens.size()) {
                (option == "-from" ? st.from : st.to) = tokens[k + 1];
                k += 2;
            } else {
                return false;
            }
        }
        if (!named) return false;
        out.push_back(std::move(st));
    }
    return !out.empty();
}

class ATTRIBUTE_COLLECTOR {
public:
    // request null: the module's own settings alone, its instances' modules
    // not entered.
    ATTRIBUTE_COLLECTOR(const json& modules, const HDL_ELAB_REQUEST* request, BASEX_ELAB_INFO_CORE& out)
        : m_modules(modules), m_request(request), m_out(out) {}

    // prefix: the scope's path with a trailing '|', "" at the block root.
    void visit(const json& body, const std::string& prefix, int depth) {
        // A module instantiating itself is an elaboration error elsewhere;
        // the depth bound keeps this walk finite whatever the input.
        if (depth > 256 || !body.is_object()) return;
        std::vector<ATTRIBUTE> found;
        std::optional<std::string> scope_target;
        if (!prefix.empty()) scope_target = prefix.substr(0, prefix.size() - 1);
        collect(body, SITE_MODULE, scope_target, source_pos(body), false, false, found);

        // The bits registers and multipliers drive, found when a wire with
        // a setting first asks.
        std::unordered_set<long long> register_bits, multiplier_bits;
        bool driven_bits_known = false;
        const json& cells = hdl_yosys_member(body, "cells");
        for (const json* wire : setting_wires(body)) {
            const json& nn = *wire;
            const std::string_view name = nn.key();
            if (!driven_bits_known) {
                for (auto& [cell_name, cell] : cells.items()) {
                    const std::string type = cell.value("type", "");
                    if (hdl_yosys_is_register_type(type)) add_bits(cell, "Q", register_bits);
                    if (type == "$mul") add_bits(cell, "Y", multiplier_bits);
                }
                driven_bits_known = true;
            }
            collect(nn, SITE_WIRE, prefix + hdb_escape_level(name), source_pos(nn), any_bit_in(nn, register_bits),
                    any_bit_in(nn, multiplier_bits), found);
        }
        std::vector<std::pair<std::string, const json*>> children;
        for (auto& [name, cell] : cells.items()) {
            if (name.empty() || name[0] == '$') continue;
            const std::string type = cell.value("type", "");
            std::string path = prefix + hdb_escape_level(name);
            if (is_memory(type)) {
                collect(cell, SITE_MEMORY, path, source_pos(cell), false, false, found);
            } else if (hdl_yosys_is_instance(type)) {
                collect(cell, SITE_INSTANCE, path, source_pos(cell), false, false, found);
                if (!m_request) continue;
                auto mit = m_modules.find(type);
                if (mit == m_modules.end() || m_request->partition_instances.count(path)) continue;
                if (hdl_yosys_has_attribute(*mit, "blackbox")) continue;
                children.emplace_back(path, &*mit);
            }
        }
        // Source order within a module, so the panels read like the file.
        std::stable_sort(found.begin(), found.end(),
                         [](const ATTRIBUTE& a, const ATTRIBUTE& b) { return a.pos < b.pos; });
        for (const ATTRIBUTE& a : found) classify(a, prefix);
        for (auto& [path, child] : children) visit(*child, path + "|", depth + 1);
    }

private:
    const json& m_modules;
    const HDL_ELAB_REQUEST* m_request;
    BASEX_ELAB_INFO_CORE& m_out;
    // Whether each attribute name met so far is a setting.
    std::unordered_map<std::string, bool> m_setting_names;
    // The public wires of each module that carry a setting, in the module's
    // order: found on the module's first instance, for every other one.
    std::unordered_map<const json*, std::vector<const json*>> m_setting_wires;

    const std::vector<const json*>& setting_wires(const json& body) {
        auto [it, fresh] = m_setting_wires.try_emplace(&body);
        if (!fresh) return it->second;
        for (auto& [name, nn] : hdl_yosys_member(body, "netnames").items()) {
            if (nn.value("hide_name", 0) != 0 || name.empty() || name[0] == '$') continue;
            // Most wires carry yosys' own attributes alone: their path,
            // place and bits are not worked out.
            if (has_setting(nn)) it->second.push_back(&nn);
        }
        return it->second;
    }

    bool has_setting(const json& obj) {
        auto ait = obj.find("attributes");
        if (ait == obj.end() || !ait->is_object()) return false;
        for (auto& [key, value] : ait->items())
            if (is_setting(std::string(key))) return true;
        return false;
    }

    void collect(const json& obj, SITE_KIND kind, std::optional<std::string> to, const SOURCE_POS& pos,
                 bool is_register, bool is_multiplier, std::vector<ATTRIBUTE>& found) {
        auto ait = obj.find("attributes");
        if (ait == obj.end() || !ait->is_object()) return;
        for (auto& [key, value] : ait->items()) {
            std::string name(key);
            if (!is_setting(name)) continue;
            found.push_back({kind, to, is_register, is_multiplier, pos, name, attribute_text(value)});
        }
    }

    bool is_setting(const std::string& name) {
        auto [it, fresh] = m_setting_names.try_emplace(name, false);
        if (fresh) it->second = names_setting(name);
        return it->second;
    }

    static bool names_setting(const std::string& name) {
        const std::string n = gen_tolower(name);
        if (n == "preserve" || n == "ramstyle" || n == "multstyle" || n == "brennic_attribute") return true;
        return acf_user_name_to_variable_type_enum(name) != ACF_VARIABLE_TYPE_NONE;
    }

    static std::unique_ptr<MSG_TEXT_LOCATION_SCHEMA> location(const SOURCE_POS& pos) {
        if (pos.file.empty()) return nullptr;
        return std::make_unique<MSG_TEXT_LOCATION_SCHEMA>(pos.file, pos.line);
    }

    void ignore(const ATTRIBUTE& a, const std::string& name, const std::string& value,
                BASEX_INVALID_ASSIGNMENT_REASON reason) {
        m_out.register_invalid_assignment(name, value, location(a.pos).get(), reason, a.to);
    }

    void export_variable(const ATTRIBUTE& a, int variable, const std::string& value, std::optional<std::string> from,
                         std::optional<std::string> to, const std::string& shown_name) {
        std::vector<std::string> legal = acf_get_variable_enum_value_types(variable, false, 0);
        if (!legal.empty()) {
            bool ok = std::any_of(legal.begin(), legal.end(),
                                  [&](const std::string& l) { return gen_tolower(l) == gen_tolower(value); });
            if (!ok) {
                m_out.register_invalid_assignment(shown_name, value, location(a.pos).get(),
                                                  BASEX_INVALID_REASON_INVALID_VALUE, to);
                return;
            }
        }
        m_out.register_assignment(std::nullopt, std::move(from), std::move(to), variable, value, location(a.pos).get());
    }

    void classify(const ATTRIBUTE& a, const std::string& prefix) {
        const std::string n = gen_tolower(a.name);
        if (n == "preserve") {
            const std::string v = gen_tolower(a.value);
            if (!a.is_register) return ignore(a, a.name, a.value, BASEX_INVALID_REASON_PRESERVE_NOT_ON_DFF);
            if (v == "1" || v == "on" || v == "true")
                return export_variable(a, ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "ON", std::nullopt, a.to, a.name);
            if (v == "0" || v == "off" || v == "false")
                return export_variable(a, ACF_VARIABLE_TYPE_PRESERVE_REGISTER, "OFF", std::nullopt, a.to, a.name);
            return ignore(a, a.name, a.value, BASEX_INVALID_REASON_INVALID_VALUE);
        }
        if (n == "ramstyle") {
            static const std::set<std::string> styles = {"auto", "logic", "block", "distributed", "no_rw_check"};
            bool ok = a.kind == SITE_MEMORY || a.kind == SITE_MODULE;
            std::string words = gen_tolower(a.value);
            std::replace(words.begin(), words.end(), ',', ' ');
            std::vector<std::string> tokens;
            ok = ok && tokenize(words, tokens) && !tokens.empty();
            for (const std::string& t : tokens) ok = ok && styles.count(t);
            if (!ok) return ignore(a, a.name, a.value, BASEX_INVALID_REASON_RAMSTYLE);
            return m_out.register_vrfx_only_assignment(a.name, a.value, location(a.pos).get(), a.to);
        }
        if (n == "multstyle") {
            const std::string v = gen_tolower(a.value);
            if (v != "auto" && v != "logic" && v != "dsp")
                return ignore(a, a.name, a.value, BASEX_INVALID_REASON_ILLEGAL_MULTSTYLE);
            if (!(a.kind == SITE_MODULE || a.kind == SITE_INSTANCE || (a.kind == SITE_WIRE && a.is_multiplier)))
                return ignore(a, a.name, a.value, BASEX_INVALID_REASON_MULTSTYLE_TARGET);
            return m_out.register_vrfx_only_assignment(a.name, a.value, location(a.pos).get(), a.to);
        }
        if (n == "brennic_attribute") {
            std::vector<STATEMENT> statements;
            if (!parse_brennic_attribute(a.value, statements))
                return ignore(a, a.name, a.value, BASEX_INVALID_REASON_BRENNIC_ATTRIBUTE);
            for (const STATEMENT& st : statements) {
                int variable = acf_user_name_to_variable_type_enum(st.name);
                std::optional<std::string> to = st.to ? std::optional<std::string>(prefix + *st.to) : a.to;
                std::optional<std::string> from;
                if (st.from) from = prefix + *st.from;
                if (variable == ACF_VARIABLE_TYPE_NONE) {
                    m_out.register_invalid_assignment(st.name, st.value, location(a.pos).get(),
                                                      BASEX_INVALID_REASON_INVALID_NAME, to);
                    continue;
                }
                export_variable(a, variable, st.value, from, to, st.name);
            }
            return;
        }
        export_variable(a, acf_user_name_to_variable_type_enum(a.name), a.value, std::nullopt, a.to, a.name);
    }
};

}  // namespace

void hdl_collect_source_attributes(const json& modules, const json& top, const HDL_ELAB_REQUEST& request,
                                   HDL_ELAB_RESULT* result) {
    if (!result) return;
    try {
        ATTRIBUTE_COLLECTOR(modules, &request, result->source_assignments).visit(top, "", 0);
    } catch (const HDL_YOSYS_FORMAT_ERROR& e) {
        // The netlist itself was read; only its settings are lost, and that is said.
        HDL_ELAB_MESSAGE m;
        m.kind = HDL_ELAB_MESSAGE::WARNING;
        m.text = std::string("settings in the source attributes of \"") + request.top +
                 "\" cannot be read: " + e.text;
        result->messages.push_back(std::move(m));
    }
}

void hdl_collect_module_source_attributes(const json& body, BASEX_ELAB_INFO_CORE& out) {
    static const json no_modules;
    ATTRIBUTE_COLLECTOR(no_modules, nullptr, out).visit(body, "", 0);
}

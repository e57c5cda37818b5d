// Technology mapping: the logic between registers and pins to K-input LUTs
// by berkeley-abc, read back into an atom netlist.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "atom/atom_count.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "engines/engines_io.h"
#include "engines/engines_ram.h"
#include "engines/engines_ram_hook.h"
#include "hdb/hdb.h"
#include "ipc/ipc_tool.h"
#include "sgate/sgate.h"
#include "wys/wys.h"

namespace engines {
namespace {

// Area first, depth as the tie-breaker. Each script starts from the
// written logic (optionally rebalanced first). On small logic it runs
// rounds of choice computation, area-oriented cut mapping and don't-care
// resynthesis, and ends in a mapping whose LUTs SAT-based resynthesis
// merges where it can (ABC's area-oriented mapper keeps the best depth
// among covers of equal area). The mapper runs every script, each in an
// ABC process of its own and all at once, and keeps the smallest result:
// rebalancing the sums of products and the disjoint decompositions first
// pays on wide random control logic and costs on arithmetic.
constexpr int MAP_ROUNDS = 4;
constexpr const char* MAP_PREPARATIONS[] = {"", "&get -n; &sopb; &dsdb; &put; "};
// When the rebalancing leaves less than this share of the logic's AND
// nodes, the script without it maps to more LUTs (on every such design
// measured) and takes by far the longest: it is left out.
constexpr double REBALANCED_SHARE_ALONE = 0.6;
// From this many AND nodes on, the rounds take several times as long as
// one pass that first merges equivalent nodes and rewrites the logic,
// then maps it once on structural choices and resynthesizes the LUTs, and
// on such logic (a processor core, wide arbitration) that pass maps to no
// more LUTs. Only one script runs there: the rebalanced one when the rule
// above picks it alone, else the plain one.
constexpr long LARGE_LOGIC_ANDS = 8000;

// The AND-node counts of the logic before and after the rebalancing, from
// ABC's statistics lines; empty when the output has not both.
std::vector<long> and_counts(const std::string& abc_output) {
    static const std::regex count(R"(and =\s*(\d+))");
    std::vector<long> out;
    for (auto it = std::sregex_iterator(abc_output.begin(), abc_output.end(), count); it != std::sregex_iterator(); ++it)
        out.push_back(std::stol((*it)[1]));
    return out;
}

std::string abc_script(int k, const std::string& prepare, bool large, const std::string& in, const std::string& out) {
    std::string K = std::to_string(k);
    std::string script = "read_blif " + in + "; strash; " + prepare;
    if (large)
        return script + "strash; &get -n; &fraig -x; &dc2; &synch2 -K " + K + "; &if -K " + K + " -a; &mfs; &satlut; &put; write_blif " + out;
    for (int r = 0; r < MAP_ROUNDS; ++r) script += "strash; dch -f; if -K " + K + " -a; mfs2; ";
    return script + "strash; &get -n; &dch -f; &if -K " + K + " -a; &satlut; &mfs; &put; write_blif " + out;
}

bool is_comb(const CDB_SGATE_NODE* n) {
    switch (n->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_MUX_ENUM:
    case CDB_SGATE_LUT_ENUM:
    case CDB_SGATE_BOUNDARY_ENUM: return true;
    default: return false;
    }
}

bool is_register(const CDB_SGATE_NODE* n) {
    return n->get_sgate_type() == CDB_SGATE_DFF_ENUM || n->get_sgate_type() == CDB_SGATE_STATE_ENUM;
}

// User-instantiated device cells that become atoms of their own: the logic
// cell and the register cell of the WYSIWYG primitive library.
bool is_device_cell(const CDB_SGATE_NODE* n) {
    if (n->get_sgate_type() != CDB_SGATE_WYSIWYG_ENUM) return false;
    CDB_WYSIWYG_TYPE t = static_cast<const CDB_SGATE_WYSIWYG*>(n)->get_wysiwyg_type();
    return t == WYS_TYPE_LGCELL || t == WYS_TYPE_FFCELL;
}


struct MAP_ERROR {
    std::string text;
};

// ---- the BLIF the mapper writes -------------------------------------------------

class BLIF_WRITER {
public:
    explicit BLIF_WRITER(const CDB_SGATE_NETLIST& nl) : m_nl(nl) {}

    // The net a signal is read from, by name; constants are nets of their own.
    std::string net(const CDB_SGATE_OTERM* t) {
        auto it = m_names.find(t);
        if (it != m_names.end()) return it->second;
        const CDB_SGATE_NODE* owner = t->get_owner();
        std::string name = (is_comb(owner) ? "n" : "i") + std::to_string(m_names.size());
        m_names.emplace(t, name);
        if (!is_comb(owner)) {
            m_inputs.push_back(name);
            m_input_terms.emplace(name, t);
        } else {
            m_pending.push_back(owner);
        }
        return name;
    }
    std::string literal_net(const SIG& s) {
        if (s.is_const()) {
            m_uses_const[s.value] = true;
            return s.value ? "c1" : "c0";
        }
        return net(s.term);
    }

    // An output of the mapped logic that carries s (inversion included).
    std::string output(const SIG& s) {
        std::string key = literal_net(s) + (s.inv ? "~" : "");
        auto it = m_outputs.find(key);
        if (it != m_outputs.end()) return it->second;
        std::string name = "o" + std::to_string(m_outputs.size());
        m_outputs.emplace(key, name);
        m_output_order.push_back(name);
        m_body << ".names " << literal_net(s) << " " << name << "\n" << (s.inv ? "0" : "1") << " 1\n";
        return name;
    }

    // An output of the mapped logic that carries the AND of the signals.
    std::string and_output(const std::vector<SIG>& ins) {
        std::string key = "&", row;
        for (const SIG& s : ins) {
            key += literal_net(s) + (s.inv ? "~ " : " ");
            row += lit(s, true);
        }
        auto it = m_outputs.find(key);
        if (it != m_outputs.end()) return it->second;
        std::string name = "o" + std::to_string(m_outputs.size());
        m_outputs.emplace(key, name);
        m_output_order.push_back(name);
        names(ins, name, {row + " 1"});
        return name;
    }

    // Writes the comb nodes that the outputs need (each once).
    void write_pending() {
        while (!m_pending.empty()) {
            const CDB_SGATE_NODE* n = m_pending.back();
            m_pending.pop_back();
            write_node(n);
        }
    }

    std::string text() {
        std::ostringstream s;
        s << ".model logic\n.inputs";
        for (const std::string& i : m_inputs) s << " " << i;
        s << "\n.outputs";
        for (const std::string& o : m_output_order) s << " " << o;
        s << "\n";
        if (m_uses_const[0]) s << ".names c0\n";
        if (m_uses_const[1]) s << ".names c1\n1\n";
        s << m_body.str() << ".end\n";
        return s.str();
    }

    const std::unordered_map<std::string, const CDB_SGATE_OTERM*>& input_terms() const { return m_input_terms; }
    size_t output_count() const { return m_output_order.size(); }

private:
    // A cover row: one character per input, then the output.
    void names(const std::vector<SIG>& ins, const std::string& out, const std::vector<std::string>& rows) {
        m_body << ".names";
        for (const SIG& s : ins) m_body << " " << literal_net(s);
        m_body << " " << out << "\n";
        for (const std::string& r : rows) m_body << r << "\n";
    }
    static char lit(const SIG& s, bool one) { return (one != s.inv) ? '1' : '0'; }

    void write_node(const CDB_SGATE_NODE* n) {
        std::string out = m_names.at(n->get_oterm(0));
        std::vector<SIG> ins;
        for (uint32_t k = 0; k < n->num_iterms(); ++k) ins.push_back(read(n->get_iterm(k)));
        switch (n->get_sgate_type()) {
        case CDB_SGATE_COMB_ENUM: return write_comb(static_cast<const CDB_SGATE_COMB*>(n)->get_comb_type(), ins, out);
        case CDB_SGATE_MUX_ENUM: {
            const SIG &a = ins[0], &b = ins[1], &s = ins[2];
            return names(ins, out, {std::string{lit(a, true), '-', lit(s, false)} + " 1",
                                    std::string{'-', lit(b, true), lit(s, true)} + " 1"});
        }
        case CDB_SGATE_LUT_ENUM: return write_lut(static_cast<const CDB_SGATE_LUT*>(n), ins, out);
        default:  // buffers and boundaries pass their input on
            return names({ins.empty() ? SIG::constant(false) : ins[0]}, out,
                         {std::string{lit(ins.empty() ? SIG::constant(false) : ins[0], true)} + " 1"});
        }
    }

    void write_comb(CDB_COMB_TYPE t, const std::vector<SIG>& ins, const std::string& out) {
        size_t n = ins.size();
        if (t == CDB_COMB_NOT) return names({ins[0]}, out, {std::string{lit(ins[0], false)} + " 1"});
        if (t == CDB_COMB_NAME_KEEPER) t = CDB_COMB_AND;
        if (n == 0) return names({}, out, t == CDB_COMB_AND ? std::vector<std::string>{"1"} : std::vector<std::string>{});
        if (t == CDB_COMB_AND) {
            std::string row;
            for (const SIG& s : ins) row += lit(s, true);
            return names(ins, out, {row + " 1"});
        }
        if (t == CDB_COMB_OR) {
            std::vector<std::string> rows;
            for (size_t k = 0; k < n; ++k) {
                std::string row(n, '-');
                row[k] = lit(ins[k], true);
                rows.push_back(row + " 1");
            }
            return names(ins, out, rows);
        }
        // XOR: a chain of two-input gates.
        std::string acc = literal_net(ins[0]);
        bool acc_inv = ins[0].inv;
        for (size_t k = 1; k < n; ++k) {
            std::string next = k + 1 == n ? out : out + "_x" + std::to_string(k);
            std::string a = acc_inv ? "1" : "0", na = acc_inv ? "0" : "1";
            m_body << ".names " << acc << " " << literal_net(ins[k]) << " " << next << "\n"
                   << a << lit(ins[k], true) << " 1\n" << na << lit(ins[k], false) << " 1\n";
            acc = next;
            acc_inv = false;
        }
        if (n == 1) names({ins[0]}, out, {std::string{lit(ins[0], true)} + " 1"});
    }

    void write_lut(const CDB_SGATE_LUT* l, const std::vector<SIG>& ins, const std::string& out) {
        uint64_t mask = l->get_lutmask().imask();
        size_t n = ins.size();
        if (n > 6) throw MAP_ERROR{"LUT \"" + l->get_string_hpath() + "\" has more than six inputs"};
        std::vector<std::string> rows;
        for (uint64_t w = 0; w < (uint64_t{1} << n); ++w) {
            if (!((mask >> w) & 1)) continue;
            std::string row;
            for (size_t k = 0; k < n; ++k) row += lit(ins[k], (w >> k) & 1);
            rows.push_back(row + " 1");
        }
        names(ins, out, rows);
    }

    const CDB_SGATE_NETLIST& m_nl;
    std::unordered_map<const CDB_SGATE_OTERM*, std::string> m_names;
    std::unordered_map<std::string, const CDB_SGATE_OTERM*> m_input_terms;
    std::vector<std::string> m_inputs, m_output_order;
    std::unordered_map<std::string, std::string> m_outputs;
    std::vector<const CDB_SGATE_NODE*> m_pending;
    std::ostringstream m_body;
    bool m_uses_const[2] = {false, false};
};

// ---- the BLIF ABC writes back ---------------------------------------------------

struct BLIF_LUT {
    std::vector<std::string> inputs;
    std::string output;
    uint64_t mask = 0;
};

struct BLIF_NETLIST {
    std::vector<BLIF_LUT> luts;
};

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

// ---- building the atom netlist ----------------------------------------------------

class ATOM_BUILDER {
public:
    ATOM_BUILDER(const CDB_SGATE_HIERARCHY& h, int k, std::string family) : m_h(h), m_k(k), m_family(std::move(family)) {}

    std::unique_ptr<CDB_ATOM_NETLIST> build(const ENGINES_MAP_OPTIONS& options, ENGINES_MAP_RESULT* result) {
        const CDB_SGATE_NETLIST& nl = *m_h.get_netlist();
        m_atoms = std::make_unique<CDB_ATOM_NETLIST>();
        m_atoms->set_namespace(m_h.get_namespace());
        std::vector<CDB_SGATE_NODE*> nodes = nl.live_nodes();
        check_kinds(nodes);
        make_rams(nodes);
        make_pins_and_registers(nodes);
        make_device_cells(nodes);
        make_latches(nodes);
        make_hierarchies(nodes);
        BLIF_WRITER blif(nl);
        plan_sinks(blif);
        blif.write_pending();
        if (blif.output_count()) map_logic(blif, options);
        connect_sinks();
        if (std::string refused = engines_run_ram_hook(*m_atoms, m_family); !refused.empty()) throw MAP_ERROR{refused};
        CDB_ATOM_COUNTS counts;
        counts.add(*m_atoms);
        result->luts = counts.luts();
        result->registers = counts.registers();
        result->inputs = counts.inputs();
        result->outputs = counts.outputs();
        result->rams = counts.rams();
        result->depth = engines_atom_depth(*m_atoms);
        return std::move(m_atoms);
    }

private:
    // What feeds one input term of an atom: a direct source, or a mapped output.
    struct SINK {
        CDB_ATOM_ITERM* term;
        SIG sig;
        std::string output;  // mapped output name, "" for a direct or constant source
        bool control;
        std::vector<SIG> all = {};  // an enable that is the AND of these (sig unused)
    };

    // The controls a register takes from the muxes at the top of its data:
    // a synchronous clear or set from a mux with one constant side (while
    // the register has no enable yet, so that it acts whether enabled or
    // not), then enables from muxes that hold the register's output.
    struct REGISTER_INPUTS {
        SIG d;
        std::vector<SIG> enable;  // ANDed; empty: always enabled
        SIG sclr = SIG::constant(false), sset = SIG::constant(false);
    };

    static REGISTER_INPUTS register_inputs(const CDB_SGATE_NODE& n) {
        REGISTER_INPUTS r;
        SIG q{n.get_oterm(0), false, false}, ena = read(n.get_iterm(2));
        r.d = read(n.get_iterm(0));
        if (!ena.is(true)) r.enable.push_back(ena);
        bool reset_free = ena.is(true);
        while (!r.d.is_const() && r.d.term->get_owner()->get_sgate_type() == CDB_SGATE_MUX_ENUM) {
            const CDB_SGATE_NODE* m = r.d.term->get_owner();
            SIG w0 = read(m->get_iterm(0)), w1 = read(m->get_iterm(1)), sel = read(m->get_iterm(2));
            if (r.d.inv) w0 = ~w0, w1 = ~w1;
            if (reset_free && w0.is_const() != w1.is_const()) {
                bool at1 = w1.is_const();  // the constant is taken while sel is 1
                bool value = at1 ? w1.value : w0.value;
                (value ? r.sset : r.sclr) = at1 ? sel : ~sel;
                r.d = at1 ? w0 : w1;
                reset_free = false;
                continue;
            }
            if (!(w0 == q) && !(w1 == q)) break;
            r.enable.push_back(w0 == q ? sel : ~sel);
            r.d = w0 == q ? w1 : w0;
            reset_free = false;
        }
        return r;
    }


    void check_kinds(const std::vector<CDB_SGATE_NODE*>& nodes) {
        for (const CDB_SGATE_NODE* n : nodes) {
            if (is_comb(n) || is_register(n) || is_device_cell(n) || engines_ram_atom_kind(*n, m_family)) continue;
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM && !n->is_bidir()) continue;
            if (is_hierarchy(n) || engines_io_takes_node(*n)) continue;
            throw MAP_ERROR{"node \"" + n->get_string_hpath() + "\" (" + n->get_string_type_name() +
                            ") cannot be mapped to atoms"};
        }
    }

    static void name_pin(CDB_ATOM_NODE& atom, const CDB_SGATE_IO& pin) {
        HDB_INSTANCE_NAME* in = pin.get_instance_name();
        HDB_INSTANCE_NAME* group = in && in->is_group_member() ? in->get_group() : nullptr;
        std::string port;
        if (group) port = group->get_instance_name();
        else if (in) port = in->get_instance_name();
        else {
            std::vector<std::string> levels = hdb_split_path(pin.get_string_name());
            port = levels.empty() ? "pin" + std::to_string(pin.get_number()) : levels.back();
        }
        cdb_atom_set_parameter(atom, CDB_ATOM_PARAM_PORT, port);
        cdb_atom_set_parameter(atom, CDB_ATOM_PARAM_BIT, group ? std::to_string(in->get_dimension()) : "");
        if (group) {
            HDB_RANGE r = group->get_range();
            cdb_atom_set_parameter(atom, "RANGE", std::to_string(r.left) + ":" + std::to_string(r.right));
        }
    }

    void make_pins_and_registers(const std::vector<CDB_SGATE_NODE*>& nodes) {
        std::vector<CDB_SGATE_IO*> pins;
        for (CDB_SGATE_NODE* n : nodes)
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) pins.push_back(static_cast<CDB_SGATE_IO*>(n));
        std::stable_sort(pins.begin(), pins.end(),
                         [](const CDB_SGATE_IO* a, const CDB_SGATE_IO* b) { return a->get_number() < b->get_number(); });
        for (CDB_SGATE_IO* pin : pins) {
            bool in = pin->is_input();
            CDB_ATOM_TYPE kind = in ? CDB_ATOM_IO_INPUT : pin->is_bidir() ? CDB_ATOM_IO_BIDIR : CDB_ATOM_IO_OUTPUT;
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(kind, pin->get_instance_name()));
            name_pin(*a, *pin);
            if (in) m_source[pin->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_PAD);
            else drive_pin(*a, *pin);
        }
        for (CDB_SGATE_NODE* n : nodes) {
            if (!is_register(n) || m_absorbed.count(n)) continue;
            auto* ff = static_cast<CDB_SGATE_DFF*>(n);
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_FF, n->get_instance_name()));
            cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_POWER_UP,
                                   ff->is_power_up_high() ? "high" : ff->is_power_up_dc() ? "dont_care" : "low");
            REGISTER_INPUTS r = register_inputs(*n);
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_D), r.d, "", false});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_CLK), read(n->get_iterm(1)), "", true});
            SIG ena = r.enable.size() == 1 ? r.enable[0] : SIG::constant(true);
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_ENA), ena, "", true, r.enable.size() > 1 ? r.enable : std::vector<SIG>{}});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_CLRN), read(n->get_iterm(3)), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_PRN), read(n->get_iterm(4)), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_SCLR), r.sclr, "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_SSET), r.sset, "", true});
            m_source[n->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_OUT);
        }
    }

    // An output or bidirectional pin drives its data while its enable is
    // on (the enable is left out when always on); a bidirectional pin's
    // output is the value on the pin.
    void drive_pin(CDB_ATOM_NODE& a, const CDB_SGATE_IO& pin) {
        ENGINES_PIN_DRIVE d = engines_pin_drive(pin);
        m_sinks.push_back({a.add_iterm(CDB_ATOM_PORT_PAD), d.data, "", false});
        if (!d.enable.is(true)) m_sinks.push_back({a.add_iterm(CDB_ATOM_PORT_OE), d.enable, "", false});
        if (pin.is_bidir()) m_source[pin.get_oterm(0)] = a.add_oterm(CDB_ATOM_PORT_PAD);
    }

    void make_latches(const std::vector<CDB_SGATE_NODE*>& nodes) {
        std::vector<ENGINES_IO_SINK> sinks;
        engines_make_latch_atoms(*m_atoms, nodes, &sinks, &m_source);
        for (ENGINES_IO_SINK& s : sinks) m_sinks.push_back({s.term, s.sig, "", s.control});
    }

    // Memories that fit the family's RAM atoms: their inputs are sinks of
    // the mapped logic, their read data sources of it.
    void make_rams(const std::vector<CDB_SGATE_NODE*>& nodes) {
        std::vector<ENGINES_RAM_SINK> sinks;
        std::vector<const CDB_SGATE_NODE*> absorbed;
        for (const CDB_SGATE_NODE* n : nodes)
            if (CDB_ATOM_TYPE kind = engines_ram_atom_kind(*n, m_family))
                engines_ram_make_atom(*m_atoms, *n, kind, m_family, &sinks, &m_source, &absorbed);
        m_absorbed.insert(absorbed.begin(), absorbed.end());
        for (ENGINES_RAM_SINK& s : sinks) m_sinks.push_back({s.term, s.sig, "", s.control, std::move(s.all)});
    }

    // A logic cell is a LUT atom over its six data inputs; a register cell
    // a register atom without synchronous controls. An input the cell does
    // not have reads 0 (data) or is inactive (controls).
    void make_device_cells(const std::vector<CDB_SGATE_NODE*>& nodes) {
        for (CDB_SGATE_NODE* n : nodes) {
            if (!is_device_cell(n) || !n->get_oterm(0)) continue;
            auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(n);
            auto in = [&](int port, bool inactive_high) {
                const CDB_SGATE_ITERM* t = cell->get_iterm_by_type(static_cast<uint16_t>(port));
                return t ? read(t) : SIG::constant(inactive_high);
            };
            if (cell->get_wysiwyg_type() == WYS_TYPE_LGCELL) {
                auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, n->get_instance_name()));
                cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_LUT_MASK,
                                       cdb_atom_lut_mask_text(cell->get_lutmask().imask(), CDB_ATOM_LUT_MAX_INPUTS));
                for (int k = 0; k < CDB_ATOM_LUT_MAX_INPUTS; ++k)
                    m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_DATA, static_cast<uint16_t>(k)), in(WYS_PORT_DATAA + k, false), "", false});
                m_source[n->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_OUT);
                continue;
            }
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_FF, n->get_instance_name()));
            cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_POWER_UP,
                                   cell->is_power_up_high() ? "high" : cell->is_power_up_dc() ? "dont_care" : "low");
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_D), in(WYS_PORT_FF_D, false), "", false});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_CLK), in(WYS_PORT_FF_CLK, false), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_ENA), in(WYS_PORT_FF_ENA, true), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_CLRN), in(WYS_PORT_FF_CLRN, true), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_PRN), in(WYS_PORT_FF_PRN, true), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_SCLR), SIG::constant(false), "", true});
            m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_SSET), SIG::constant(false), "", true});
            m_source[n->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_OUT);
        }
    }

    // A child partition's instance, every port one way: it stays a black
    // box, its logic is mapped with the child.
    static bool is_hierarchy(const CDB_SGATE_NODE* n) {
        if (n->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return false;
        const auto& ports = static_cast<const CDB_SGATE_COMPONENT*>(n)->port_entries();
        return std::none_of(ports.begin(), ports.end(), [](const CDB_SGATE_COMP_PORT_ENTRY& e) {
            return (e.input_port != nullptr) == (e.output_port != nullptr);
        });
    }

    static std::string module_of(const CDB_SGATE_COMPONENT& c) {
        HDB_INSTANCE_NAME* in = c.get_instance_name();
        std::string module = in ? in->get_unit_name_str() : "";
        if (!module.empty()) return module;
        std::vector<std::string> levels = hdb_split_path(c.get_string_name());
        return levels.empty() ? "" : levels.back().substr(0, levels.back().find(':'));
    }

    // Box port k is the component's port entry k: its input term reads the
    // port's source, its output term drives the port's fanouts.
    void make_hierarchies(const std::vector<CDB_SGATE_NODE*>& nodes) {
        for (CDB_SGATE_NODE* n : nodes) {
            if (!is_hierarchy(n)) continue;
            const auto& c = static_cast<const CDB_SGATE_COMPONENT&>(*n);
            auto box = std::make_unique<CDB_ATOM_BLACKBOX>(CDB_ATOM_HIERARCHY, n->get_instance_name());
            cdb_atom_set_parameter(*box, CDB_ATOM_PARAM_MODULE, module_of(c));
            const auto& ports = c.port_entries();
            for (size_t k = 0; k < ports.size(); ++k) {
                box->add_port(ports[k].name);
                auto index = static_cast<uint16_t>(k);
                if (ports[k].input_port)
                    m_sinks.push_back({box->add_iterm(CDB_ATOM_PORT_DATA, index), read(ports[k].input_port), "", false});
                else
                    m_source[ports[k].output_port] = box->add_oterm(CDB_ATOM_PORT_OUT, index);
            }
            m_atoms->add_node(std::move(box));
        }
    }

    bool is_direct(const SIG& s) const { return !s.is_const() && !is_comb(s.term->get_owner()); }

    // Register controls read their source directly (inverted where need be);
    // data reads it directly only when it is not inverted.
    void plan_sinks(BLIF_WRITER& blif) {
        for (SINK& s : m_sinks) {
            if (!s.all.empty()) {
                s.output = blif.and_output(s.all);
                s.sig = SIG::constant(true);
                continue;
            }
            if (s.sig.is_const()) continue;
            if (is_direct(s.sig) && (s.control || !s.sig.inv)) continue;
            SIG plain = s.control ? SIG{s.sig.term, false, false} : s.sig;
            s.output = blif.output(plain);
        }
        m_input_terms = &blif.input_terms();
    }

    void map_logic(BLIF_WRITER& blif, const ENGINES_MAP_OPTIONS& options) {
        IPC_TOOL_RUNNER runner(options.time_limit_seconds);
        std::string why;
        std::string dir = runner.scratch_folder("torvane_map", &why);
        if (dir.empty()) throw MAP_ERROR{why};
        std::string in = dir + "/logic.blif";
        std::ofstream(in) << blif.text();
        SCRIPT_PLAN plan = plan_scripts(runner, in);
        std::vector<std::string> outs;
        for (size_t i = plan.first; i <= plan.last; ++i) outs.push_back(dir + "/mapped" + std::to_string(i) + ".blif");
        std::vector<IPC_TOOL_RESULT> runs = run_scripts(in, plan, outs, options.time_limit_seconds);
        std::optional<BLIF_NETLIST> best;
        std::string log;
        for (size_t i = 0; i < runs.size(); ++i) {
            const IPC_TOOL_RESULT& r = runs[i];
            log += r.process.out + r.process.err;
            std::string stop = r.stop_text("mapping the logic to LUTs");
            if (!stop.empty()) keep_files(options, dir, log);
            if (!stop.empty()) throw MAP_ERROR{stop};
            std::ifstream mapped(outs[i]);
            std::string text((std::istreambuf_iterator<char>(mapped)), std::istreambuf_iterator<char>());
            if (!r.ok() || !mapped) {
                keep_files(options, dir, log);
                std::string detail = r.diagnostics.empty() ? r.process.out + r.process.err : r.diagnostics[0].text;
                throw MAP_ERROR{"berkeley-abc failed to map the logic to LUTs: " + detail};
            }
            BLIF_NETLIST candidate = read_blif(text, m_k);
            if (!best || smaller(candidate, *best)) best = std::move(candidate);
        }
        keep_files(options, dir, log);
        make_luts(*best);
    }

    // The preparations whose scripts run (first to last) and whether the
    // logic is large. Only the rebalanced script runs when the rebalancing
    // shrinks the logic enough; on large logic only one script runs. When
    // the measure fails, the scripts of small logic run and say why.
    struct SCRIPT_PLAN {
        size_t first = 0, last = std::size(MAP_PREPARATIONS) - 1;
        bool large = false;
    };

    static SCRIPT_PLAN plan_scripts(IPC_TOOL_RUNNER& runner, const std::string& in) {
        IPC_TOOL_RESULT r =
            runner.run(IPC_TOOL_ABC, {"-c", "read_blif " + in + "; strash; &get -n; &ps; " + MAP_PREPARATIONS[1] + "&ps"});
        std::vector<long> counts = r.ok() ? and_counts(r.process.out) : std::vector<long>{};
        SCRIPT_PLAN plan;
        if (counts.size() != 2 || counts[0] <= 0) return plan;
        if (static_cast<double>(counts[1]) < REBALANCED_SHARE_ALONE * static_cast<double>(counts[0])) plan.first = 1;
        plan.large = counts[0] >= LARGE_LOGIC_ANDS;
        if (plan.large) plan.last = plan.first;
        return plan;
    }

    // The planned scripts at once, one ABC process (and runner) each; the
    // results in the order of outs.
    std::vector<IPC_TOOL_RESULT> run_scripts(const std::string& in, const SCRIPT_PLAN& plan,
                                             const std::vector<std::string>& outs, double time_limit) const {
        std::vector<IPC_TOOL_RESULT> runs(outs.size());
        std::vector<std::thread> workers;
        for (size_t i = 0; i < outs.size(); ++i)
            workers.emplace_back([&, i] {
                IPC_TOOL_RUNNER runner(time_limit);
                std::string script = abc_script(m_k, MAP_PREPARATIONS[plan.first + i], plan.large, in, outs[i]);
                runs[i] = runner.run(IPC_TOOL_ABC, {"-c", script});
            });
        for (std::thread& w : workers) w.join();
        return runs;
    }

    // Fewer LUTs, then fewer levels.
    static bool smaller(const BLIF_NETLIST& a, const BLIF_NETLIST& b) {
        size_t la = lut_count(a), lb = lut_count(b);
        return la != lb ? la < lb : blif_depth(a) < blif_depth(b);
    }

    static size_t lut_count(const BLIF_NETLIST& n) {
        return static_cast<size_t>(std::count_if(n.luts.begin(), n.luts.end(), [](const BLIF_LUT& l) {
            return !is_buffer(l) && !l.inputs.empty();
        }));
    }

    // LUT levels (buffers count none), in the order ABC writes: a LUT may
    // read one written after it, so levels are found by a walk with memo.
    static int blif_depth(const BLIF_NETLIST& n) {
        std::unordered_map<std::string, const BLIF_LUT*> by_output;
        for (const BLIF_LUT& l : n.luts) by_output[l.output] = &l;
        std::unordered_map<const BLIF_LUT*, int> level;
        std::function<int(const std::string&)> depth = [&](const std::string& net) -> int {
            auto it = by_output.find(net);
            if (it == by_output.end()) return 0;
            const BLIF_LUT* l = it->second;
            auto lv = level.find(l);
            if (lv != level.end()) return lv->second;
            level[l] = 0;
            int d = 0;
            for (const std::string& i : l->inputs) d = std::max(d, depth(i));
            return level[l] = d + (is_buffer(*l) || l->inputs.empty() ? 0 : 1);
        };
        int best = 0;
        for (const BLIF_LUT& l : n.luts) best = std::max(best, depth(l.output));
        return best;
    }

    static void keep_files(const ENGINES_MAP_OPTIONS& options, const std::string& dir, const std::string& log) {
        if (options.keep_files_in.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(options.keep_files_in, ec);
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.path().extension() == ".blif")
                std::filesystem::copy_file(entry.path(), options.keep_files_in + "/" + entry.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing, ec);
        std::ofstream(options.keep_files_in + "/abc.log") << log;
    }

    void make_luts(const BLIF_NETLIST& mapped) {
        std::unordered_map<std::string, const BLIF_LUT*> by_output;
        for (const BLIF_LUT& l : mapped.luts) by_output[l.output] = &l;
        std::vector<std::pair<CDB_ATOM_ITERM*, std::string>> wires;
        for (const BLIF_LUT& l : mapped.luts) {
            if (is_buffer(l)) continue;
            if (l.inputs.empty()) {
                m_constant_nets[l.output] = l.mask & 1;
                continue;
            }
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
            cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_LUT_MASK,
                                   cdb_atom_lut_mask_text(l.mask, static_cast<int>(l.inputs.size())));
            for (size_t k = 0; k < l.inputs.size(); ++k)
                wires.push_back({a->add_iterm(CDB_ATOM_PORT_DATA, static_cast<uint16_t>(k)), l.inputs[k]});
            m_net[l.output] = a->add_oterm(CDB_ATOM_PORT_OUT);
        }
        // Buffers (one input passed on) are the wire they pass on.
        for (const BLIF_LUT& l : mapped.luts)
            if (is_buffer(l)) m_alias[l.output] = l.inputs[0];
        for (auto& [term, name] : wires) net_of(name)->connect(term);
    }

    static bool is_buffer(const BLIF_LUT& l) { return l.inputs.size() == 1 && l.mask == 2; }

    std::string resolved(const std::string& name) {
        std::string n = name;
        for (int guard = 0; m_alias.count(n) && guard < 1000000; ++guard) n = m_alias[n];
        return n;
    }

    // The value of a net ABC found constant; none for any other net.
    std::optional<bool> constant_net(const std::string& name) {
        auto it = m_constant_nets.find(resolved(name));
        if (it == m_constant_nets.end()) return std::nullopt;
        return it->second;
    }

    CDB_ATOM_OTERM* net_of(const std::string& name) {
        std::string n = resolved(name);
        if (std::optional<bool> v = constant_net(n)) return constant(*v);
        if (auto it = m_net.find(n); it != m_net.end()) return it->second;
        auto in = m_input_terms->find(n);
        if (in == m_input_terms->end()) throw MAP_ERROR{"ABC's netlist reads the unknown net \"" + n + "\""};
        return m_source.at(in->second);
    }

    CDB_ATOM_OTERM* constant(bool v) {
        if (!m_const[v]) {
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
            cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_LUT_MASK, v ? "1" : "0");
            m_const[v] = a->add_oterm(CDB_ATOM_PORT_OUT);
        }
        return m_const[v];
    }

    void connect_sinks() {
        for (SINK& s : m_sinks) {
            // A mapped output ABC found constant is that constant, seen
            // through the inversion a control reads its output with.
            if (std::optional<bool> v = s.output.empty() ? std::nullopt : constant_net(s.output)) {
                s.sig = SIG::constant(*v != (s.control && s.sig.inv));
                s.output.clear();
            }
            if (!s.output.empty()) {
                net_of(s.output)->connect(s.term);
                s.term->set_inverted(s.control && s.sig.inv);
                continue;
            }
            if (!s.sig.is_const()) {
                m_source.at(s.sig.term)->connect(s.term);
                s.term->set_inverted(s.sig.inv);
                continue;
            }
            // A control tied inactive stays without a source.
            uint16_t port = s.term->get_port_type();
            bool active_low = port == CDB_ATOM_PORT_ENA || port == CDB_ATOM_PORT_CLRN || port == CDB_ATOM_PORT_PRN;
            bool active_high = port == CDB_ATOM_PORT_SCLR || port == CDB_ATOM_PORT_SSET;
            bool inactive = (active_low && s.sig.value) || (active_high && !s.sig.value);
            if (!inactive) constant(s.sig.value)->connect(s.term);
        }
    }

    const CDB_SGATE_HIERARCHY& m_h;
    int m_k;
    std::string m_family;
    std::unordered_set<const CDB_SGATE_NODE*> m_absorbed;  // read registers inside RAM atoms
    std::unique_ptr<CDB_ATOM_NETLIST> m_atoms;
    std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*> m_source;
    std::vector<SINK> m_sinks;
    const std::unordered_map<std::string, const CDB_SGATE_OTERM*>* m_input_terms = nullptr;
    std::unordered_map<std::string, CDB_ATOM_OTERM*> m_net;
    std::unordered_map<std::string, std::string> m_alias;
    std::unordered_map<std::string, bool> m_constant_nets;  // ABC's constant outputs, by net
    CDB_ATOM_OTERM* m_const[2] = {nullptr, nullptr};
};

}  // namespace
}  // namespace engines

using namespace engines;

std::unique_ptr<CDB_ATOM_NETLIST> engines_map_to_atoms(const CDB_SGATE_HIERARCHY& hierarchy,
                                                       const ENGINES_MAP_OPTIONS& options, ENGINES_MAP_RESULT* result) {
    ENGINES_MAP_RESULT local;
    if (!result) result = &local;
    *result = {};
    if (!hierarchy.get_netlist()) {
        result->error = "the hierarchy has no netlist";
        return nullptr;
    }
    int k = options.lut_inputs;
    if (k < 2 || k > CDB_ATOM_LUT_MAX_INPUTS) {
        result->error = "LUTs of " + std::to_string(k) + " inputs cannot be made (2 to 6 can)";
        return nullptr;
    }
    try {
        return ATOM_BUILDER(hierarchy, k, options.ram_family).build(options, result);
    } catch (const MAP_ERROR& e) {
        result->error = e.text;
        return nullptr;
    }
}

int engines_atom_depth(const CDB_ATOM_NETLIST& atoms) {
    std::unordered_map<const CDB_ATOM_NODE*, int> level;
    std::function<int(const CDB_ATOM_NODE*)> depth = [&](const CDB_ATOM_NODE* a) -> int {
        if (a->get_atom_type() != CDB_ATOM_LGCELL_LUT) return 0;
        auto it = level.find(a);
        if (it != level.end()) return it->second;
        level[a] = 0;  // a loop through LUTs counts once
        int d = 0;
        for (const auto& t : a->iterms())
            if (t->get_source()) d = std::max(d, depth(t->get_source()->get_owner()));
        return level[a] = d + (a->iterms().empty() ? 0 : 1);
    };
    int best = 0;
    for (const CDB_ATOM_NODE* a : atoms.raw_nodes()) best = std::max(best, depth(a));
    return best;
}

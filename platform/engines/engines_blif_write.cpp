// The BLIF the mapper writes: the logic between registers and pins as one
// model whose inputs are what the logic reads and whose outputs are what the
// atoms' inputs need.
#include "engines/engines_map_internal.h"

#include <algorithm>

namespace engines {

// Writes combinational logic as one BLIF model, worked out backwards from the signals asked for.
// Each new request adds an output and its cover; net() names the terms the covers read, making a
// term a model input when is_comb() rejects its gate and queueing the gate otherwise, and
// write_pending() turns queued gates into covers, which may queue more. The queue must be empty
// before header() or text() is used, or inputs and covers would be absent. Covers are stored
// either as text, with an optional parsed copy in m_logic, or as kept records that also carry a
// truth table.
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

// A term is named at its first use and keeps that name. The early return also keeps it from being
// queued again, so shared logic is written once. The number is the count of names so far, so the
// first two may be n0 and i1.
std::string BLIF_WRITER::net(const CDB_SGATE_OTERM* t) {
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

// Searches all names, as the map runs from term to name. Constants, outputs and the inner nets of
// an XOR belong to no term and give an empty string.
std::string BLIF_WRITER::node_name_of(const std::string& net) const {
    for (const auto& [term, name] : m_names)
        if (name == net) return term->get_owner()->get_string_hpath();
    return {};
}

// Gives the net only; the signal's inversion is left for the caller to put into its key and rows.
// Asking for a constant also makes text() write its cover.
std::string BLIF_WRITER::literal_net(const SIG& s) {
    if (s.is_const()) {
        m_uses_const[s.value] = true;
        return s.value ? "c1" : "c0";
    }
    return net(s.term);
}

// The key is the net, with "~" when inverted, so the same request gets the same output again. If
// the first request is n0 inverted, it becomes o0 with the row "0 1": o0 is 1 when n0 is 0.
std::string BLIF_WRITER::output(const SIG& s) {
    std::string key = literal_net(s) + (s.inv ? "~" : "");
    auto it = m_outputs.find(key);
    if (it != m_outputs.end()) return it->second;
    std::string name = "o" + std::to_string(m_outputs.size());
    m_outputs.emplace(key, name);
    m_output_order.push_back(name);
    write_cover({literal_net(s)}, name, {s.inv ? "0 1" : "1 1"});
    return name;
}

// The "&" keeps these keys apart from those of output() and cover_output(), which share the map
// and its numbering. Order counts: the same signals in another order make a second output.
std::string BLIF_WRITER::and_output(const std::vector<SIG>& ins) {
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

// Each row needs one character per signal and speaks of the signals' values; lit() turns them into
// values of the nets. Without rows the output is constant 0.
std::string BLIF_WRITER::cover_output(const std::vector<SIG>& ins, const std::vector<std::string>& rows) {
    std::string key = "?";
    for (const SIG& s : ins) key += literal_net(s) + (s.inv ? "~ " : " ");
    std::vector<std::string> cover;
    for (const std::string& r : rows) {
        std::string row;
        for (size_t k = 0; k < ins.size(); ++k) row += r[k] == '-' ? '-' : lit(ins[k], r[k] == '1');
        key += row + "|";
        cover.push_back(row + " 1");
    }
    auto it = m_outputs.find(key);
    if (it != m_outputs.end()) return it->second;
    std::string name = "o" + std::to_string(m_outputs.size());
    m_outputs.emplace(key, name);
    m_output_order.push_back(name);
    names(ins, name, cover);
    return name;
}

void BLIF_WRITER::write_pending() {
    while (!m_pending.empty()) {
        const CDB_SGATE_NODE* n = m_pending.back();
        // Taken off before it is written, because write_node() can push further gates through
        // net().
        m_pending.pop_back();
        write_node(n);
    }
}

std::string BLIF_WRITER::header() const {
    std::string s = ".model logic\n.inputs";
    for (const std::string& i : m_inputs) s.append(" ").append(i);
    s += "\n.outputs";
    for (const std::string& o : m_output_order) s.append(" ").append(o);
    s += "\n";
    return s;
}

std::string BLIF_WRITER::text() {
    std::string s = header();
    // A cover without rows is constant 0, and one whose only row is "1" is constant 1.
    if (m_uses_const[0]) s += ".names c0\n";
    if (m_uses_const[1]) s += ".names c1\n1\n";
    s += m_body;
    if (!m_kept.empty()) {
        std::ostringstream kept;
        for (const KEPT_COVER& c : m_kept) write_kept(kept, c);
        s += kept.view();
    }
    s += ".end\n";
    return s;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A name read_logic reads as the one word it is.
bool plain_name(const std::string& s) {
    // A backslash at the end of a line would read as a continuation, and a blank would split the
    // name in two.
    return !s.empty() && s.back() != '\\' && std::none_of(s.begin(), s.end(), blank);
}

}  // namespace

// The cover as read_logic reads its lines: each row's input part, and
// whether the rows give the off-set. Only the plain form every cover here
// is written in is vouched for (names of one word, a row of '0', '1', '-'
// per input, a blank and the output; a constant's row its output alone);
// anything else is false, and the text is read instead.
bool BLIF_WRITER::note_cover(std::vector<std::string>& nets, const std::string& out, std::vector<std::string>& rows) {
    if (!plain_name(out) || !std::all_of(nets.begin(), nets.end(), plain_name)) return false;
    // When a later check fails, the entry stays behind half filled; write_cover() then drops
    // m_logic as a whole.
    const auto [it, fresh] = m_logic->covers.try_emplace(out);
    if (!fresh) return false;
    COVER& c = it->second;
    const size_t n = nets.size();
    for (std::string& r : rows) {
        // A constant's row may start with the blank the row of no inputs
        // leaves.
        const size_t from = n == 0 && r.size() == 2 && r[0] == ' ' ? 1 : 0;
        // For two inputs, "10 1" has 2 + 2 characters with its blank at index 2. For none, both
        // "1" and " 1" pass.
        if (r.size() != from + (n ? n + 2 : 1) || (n && r[n] != ' ')) return false;
        const char value = r.back();
        if (value != '0' && value != '1') return false;
        for (size_t k = 0; k < n; ++k)
            if (r[k] != '0' && r[k] != '1' && r[k] != '-') return false;
        const bool off = value == '0';
        if (!c.rows.empty() && off != c.off_set) return false;
        c.off_set = off;
        r.resize(n);
    }
    c.ins = std::move(nets);
    c.rows = std::move(rows);
    return true;
}

// Hands the parsed covers over once: the swap empties m_logic, so a second call gives nothing, as
// does a model with no outputs or with a cover that note_cover() refused.
std::optional<LOGIC> BLIF_WRITER::take_logic() {
    std::optional<LOGIC> logic;
    logic.swap(m_logic);
    if (!logic || m_output_order.empty()) return std::nullopt;
    logic->header = header();
    logic->inputs = m_inputs;
    logic->outputs = m_output_order;
    // text() writes the constants' covers ahead of the others.
    for (int v = 0; v < 2; ++v) {
        if (!m_uses_const[v]) continue;
        // No rows stand for 0 and one empty row for 1, the form note_cover() gives a row without
        // inputs.
        const auto [it, fresh] = logic->covers.try_emplace(v ? "c1" : "c0");
        if (!fresh) return std::nullopt;
        if (v) it->second.rows.emplace_back();
    }
    return logic;
}

// Every cover is checked before the first is moved, so a throw leaves them in place. After success
// they are gone, and text() would no longer write them; call it first if both are needed.
BLIF_NETLIST BLIF_WRITER::written_luts(int k) {
    if (!m_keep_covers) throw MAP_ERROR{"the written covers were not kept"};
    for (const KEPT_COVER& c : m_kept) {
        if (c.lut.inputs.size() > static_cast<size_t>(k))
            throw MAP_ERROR{"a written cover has " + std::to_string(c.lut.inputs.size()) + " inputs"};
        if (!c.readable) throw MAP_ERROR{"a written cover cannot be read as a truth table"};
    }
    // In the order of text(): the constants' covers before the others.
    BLIF_NETLIST nl;
    nl.luts.reserve(m_kept.size() + 2);
    // A table of no inputs has a single word, so its mask is the constant itself.
    if (m_uses_const[0]) nl.luts.push_back(BLIF_LUT{{}, "c0", 0});
    if (m_uses_const[1]) nl.luts.push_back(BLIF_LUT{{}, "c1", 1});
    for (KEPT_COVER& c : m_kept) nl.luts.push_back(std::move(c.lut));
    std::vector<KEPT_COVER>().swap(m_kept);
    return nl;
}

void BLIF_WRITER::write_cover(std::vector<std::string> nets, const std::string& out, std::vector<std::string> rows) {
    if (!m_keep_covers) {
        m_body += ".names";
        for (const std::string& n : nets) m_body.append(1, ' ').append(n);
        m_body.append(1, ' ').append(out).append(1, '\n');
        for (const std::string& r : rows) m_body.append(r).append(1, '\n');
        // Follows the text because note_cover() moves the nets and rows away.
        if (m_logic && !note_cover(nets, out, rows)) m_logic.reset();
        return;
    }
    KEPT_COVER c;
    c.lut = BLIF_LUT{std::move(nets), out, 0};
    try {
        // The row "10 1" matches only the word with input 0 set and input 1 clear, word 1, so the
        // mask is 2. A cover of more than six inputs throws and is merely marked, as its rows can
        // still be written as text; written_luts() is where it is refused.
        c.lut.mask = blif_cover_mask(rows, c.lut.inputs.size());
    } catch (const MAP_ERROR&) {
        c.readable = false;
    }
    c.rows = std::move(rows);
    m_kept.push_back(std::move(c));
}

void BLIF_WRITER::write_kept(std::ostream& s, const KEPT_COVER& c) {
    s << ".names";
    for (const std::string& n : c.lut.inputs) s << " " << n;
    s << " " << c.lut.output << "\n";
    if (!c.lut_rows) {
        for (const std::string& r : c.rows) s << r << "\n";
        return;
    }
    // A LUT node's rows: its mask's words in order, each input's character
    // its bit of the word, flipped where the input is read inverted.
    const size_t n = c.lut.inputs.size();
    // With two inputs, node_mask 8 and inverted 1, only word 3 is set; 3 ^ 1 is 2, so the row is
    // "01 1".
    std::string row(n + 2, ' ');
    row[n + 1] = '1';
    for (uint64_t w = 0; w < (uint64_t{1} << n); ++w) {
        if (!((c.node_mask >> w) & 1)) continue;
        for (size_t k = 0; k < n; ++k) row[k] = (((w ^ c.inverted) >> k) & 1) ? '1' : '0';
        s << row << "\n";
    }
}

// The nets carry no inversion, so the rows passed in must already allow for it, which callers do
// with lit().
void BLIF_WRITER::names(const std::vector<SIG>& ins, const std::string& out, std::vector<std::string> rows) {
    std::vector<std::string> nets;
    nets.reserve(ins.size());
    for (const SIG& s : ins) nets.push_back(literal_net(s));
    write_cover(std::move(nets), out, std::move(rows));
}

void BLIF_WRITER::write_node(const CDB_SGATE_NODE* n) {
    // net() named this output before it queued the gate, so the lookup finds it.
    std::string out = m_names.at(n->get_oterm(0));
    std::vector<SIG> ins;
    for (uint32_t k = 0; k < n->num_iterms(); ++k) ins.push_back(read(n->get_iterm(k)));
    switch (n->get_sgate_type()) {
    case CDB_SGATE_COMB_ENUM: return write_comb(static_cast<const CDB_SGATE_COMB*>(n)->get_comb_type(), ins, out);
    case CDB_SGATE_MUX_ENUM: {
        // Select 0 passes a and select 1 passes b: with nothing inverted the rows are "1-0 1" and
        // "-11 1".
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

void BLIF_WRITER::write_comb(CDB_COMB_TYPE t, const std::vector<SIG>& ins, const std::string& out) {
    size_t n = ins.size();
    if (t == CDB_COMB_NOT) return names({ins[0]}, out, {std::string{lit(ins[0], false)} + " 1"});
    if (t == CDB_COMB_NAME_KEEPER) t = CDB_COMB_AND;
    // An AND of no inputs is 1, the other types 0. NOT is handled above and needs its input.
    if (n == 0) return names({}, out, t == CDB_COMB_AND ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    if (t == CDB_COMB_AND) {
        std::string row;
        for (const SIG& s : ins) row += lit(s, true);
        return names(ins, out, {row + " 1"});
    }
    if (t == CDB_COMB_OR) {
        std::vector<std::string> rows;
        // One row per input, the others left open: three plain inputs give "1-- 1", "-1- 1" and
        // "--1 1".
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
        // The last step writes the gate's own net: three inputs into n4 make n4_x1, then n4. Each
        // step takes two rows, where a single cover of n inputs would take 2^(n-1).
        std::string next = k + 1 == n ? out : out + "_x" + std::to_string(k);
        std::string a = acc_inv ? "1" : "0", na = acc_inv ? "0" : "1";
        // True when the two differ: the chain at 0 with the input at 1, then the reverse. Only the
        // first signal can bring an inversion into the chain, as the inner nets are written plain.
        write_cover({acc, literal_net(ins[k])}, next, {a + lit(ins[k], true) + " 1", na + lit(ins[k], false) + " 1"});
        acc = next;
        acc_inv = false;
    }
    // With one input the loop does not run, so the output is a copy of it.
    if (n == 1) names({ins[0]}, out, {std::string{lit(ins[0], true)} + " 1"});
}

void BLIF_WRITER::write_lut(const CDB_SGATE_LUT* l, const std::vector<SIG>& ins, const std::string& out) {
    uint64_t mask = l->get_lutmask().imask();
    size_t n = ins.size();
    if (n > 6) throw MAP_ERROR{"LUT \"" + l->get_string_hpath() + "\" has more than six inputs"};
    if (m_keep_covers) {
        // Kept as the mask and the inversions its rows are written from
        // (write_kept); the rows' truth table is the mask with each word's
        // inverted inputs flipped.
        KEPT_COVER c;
        c.lut_rows = true;
        // Six inputs use the whole mask, as the shift by 64 would be undefined; fewer drop the
        // bits beyond their words.
        c.node_mask = n == 6 ? mask : mask & ((uint64_t{1} << (uint64_t{1} << n)) - 1);
        for (size_t k = 0; k < n; ++k) c.inverted |= uint64_t{ins[k].inv} << k;
        // With node_mask 8 and input 0 inverted, word 3 moves to 3 ^ 1 = 2, so the table over the
        // nets is 4.
        for (uint64_t w = 0; w < (uint64_t{1} << n); ++w)
            if ((c.node_mask >> w) & 1) c.lut.mask |= uint64_t{1} << (w ^ c.inverted);
        for (const SIG& s : ins) c.lut.inputs.push_back(literal_net(s));
        c.lut.output = out;
        m_kept.push_back(std::move(c));
        return;
    }
    std::vector<std::string> rows;
    // Goes through the words in the same order as write_kept(), so a LUT's rows come out in one
    // order in either mode.
    for (uint64_t w = 0; w < (uint64_t{1} << n); ++w) {
        if (!((mask >> w) & 1)) continue;
        std::string row;
        for (size_t k = 0; k < n; ++k) row += lit(ins[k], (w >> k) & 1);
        rows.push_back(row + " 1");
    }
    names(ins, out, std::move(rows));
}

}  // namespace engines

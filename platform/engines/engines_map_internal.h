// Technology mapping, inside the engines: the logic between registers and
// pins is written as BLIF (engines_blif_write.cpp), mapped to K-input LUTs by
// berkeley-abc (engines_abc_script.cpp), read back (engines_blif_read.cpp)
// and wired into the atom netlist with the other atoms
// (engines_atom_build.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "engines/engines_written_logic.h"
#include "sgate/sgate.h"

namespace engines {

// Why the mapping stopped; engines_map_to_atoms hands the text to its caller.
struct MAP_ERROR {
    std::string text;
};

// Nodes whose logic is written for ABC (buffers and boundaries pass their
// input on).
bool is_comb(const CDB_SGATE_NODE* n);

// ---- the BLIF the mapper writes -------------------------------------------------

// A cover of the BLIF as a truth table over its inputs (input k is bit k
// of the word the mask is read at).
struct BLIF_LUT {
    std::vector<std::string> inputs;
    std::string output;
    uint64_t mask = 0;
};

struct BLIF_NETLIST {
    std::vector<BLIF_LUT> luts;
};

// One model "logic": its inputs are the outputs of registers, pins and other
// atoms the logic reads, its outputs what the atoms' inputs need.
class BLIF_WRITER {
public:
    // keep_covers: each cover is also kept as the LUT read_blif would read
    // back from text() (written_luts), for logic that needs no mapping.
    explicit BLIF_WRITER(const CDB_SGATE_NETLIST& nl, bool keep_covers = false)
        : m_nl(nl), m_keep_covers(keep_covers) {
        if (!keep_covers) m_logic.emplace();
    }

    // The net a signal is read from, by name; constants are nets of their own.
    std::string net(const CDB_SGATE_OTERM* t);
    std::string literal_net(const SIG& s);
    // An output of the mapped logic that carries s (inversion included).
    std::string output(const SIG& s);
    // An output of the mapped logic that carries the AND of the signals.
    std::string and_output(const std::vector<SIG>& ins);
    // An output of the mapped logic that is 1 where a row matches: one
    // character per input ('1', '0' for the signal's value, '-' for any).
    std::string cover_output(const std::vector<SIG>& ins, const std::vector<std::string>& rows);
    // Writes the comb nodes that the outputs need (each once).
    void write_pending();
    std::string text();
    // What read_logic reads back from text(), taken as the covers were
    // written rather than from the text; handed over (a second call gives
    // none). None without it: a writer that keeps its covers, or a cover
    // not written plainly enough to vouch for (read the text then).
    std::optional<LOGIC> take_logic();
    // Frees the written covers once they are read (text() is empty after).
    void drop_text() {
        std::string().swap(m_body);
        std::vector<KEPT_COVER>().swap(m_kept);
        m_logic.reset();
    }
    // With keep_covers: what read_blif(text(), k) gives, without writing
    // and reading the text (MAP_ERROR as it, for a cover wider than k); the
    // kept covers are handed over (a second call gives the constants only).
    BLIF_NETLIST written_luts(int k);

    const std::unordered_map<std::string, const CDB_SGATE_OTERM*>& input_terms() const { return m_input_terms; }
    size_t output_count() const { return m_output_order.size(); }
    // The hierarchical name of the node whose output a written net is ("" for
    // outputs, constants and names never written).
    std::string node_name_of(const std::string& net) const;

private:
    // A cover row: one character per input, then the output.
    void names(const std::vector<SIG>& ins, const std::string& out, std::vector<std::string> rows);
    static char lit(const SIG& s, bool one) { return (one != s.inv) ? '1' : '0'; }
    void write_node(const CDB_SGATE_NODE* n);
    void write_comb(CDB_COMB_TYPE t, const std::vector<SIG>& ins, const std::string& out);
    void write_lut(const CDB_SGATE_LUT* l, const std::vector<SIG>& ins, const std::string& out);
    // One cover of the body, over the nets, its rows with their output.
    void write_cover(std::vector<std::string> nets, const std::string& out, std::vector<std::string> rows);

    // With keep_covers the body is kept as its covers, written out only
    // when text() is asked for: each with its truth table as read_blif
    // reads it from the rows.
    struct KEPT_COVER {
        BLIF_LUT lut;
        bool readable = true;           // false: the rows give no truth table (read_blif refuses them)
        std::vector<std::string> rows;  // as written, unless lut_rows
        bool lut_rows = false;          // a LUT node's: its mask's words, with
        uint64_t node_mask = 0;         //   the node's mask
        uint64_t inverted = 0;          //   and the inputs it reads inverted
    };
    static void write_kept(std::ostream& s, const KEPT_COVER& c);

    const CDB_SGATE_NETLIST& m_nl;
    const bool m_keep_covers;
    std::vector<KEPT_COVER> m_kept;
    std::unordered_map<const CDB_SGATE_OTERM*, std::string> m_names;
    std::unordered_map<std::string, const CDB_SGATE_OTERM*> m_input_terms;
    std::vector<std::string> m_inputs, m_output_order;
    std::unordered_map<std::string, std::string> m_outputs;
    std::vector<const CDB_SGATE_NODE*> m_pending;
    std::string m_body;  // the covers' lines, as text() writes them
    bool m_uses_const[2] = {false, false};
    // The covers of m_body as read_logic reads them, while every one is
    // written plainly (see note_cover); none with keep_covers.
    std::optional<LOGIC> m_logic;
    bool note_cover(std::vector<std::string>& nets, const std::string& out, std::vector<std::string>& rows);
    // text()'s lines before the covers.
    std::string header() const;
};

// ---- the BLIF ABC writes back ---------------------------------------------------

// The covers of ABC's output as truth tables; MAP_ERROR for a LUT wider
// than k or a row that cannot be read.
BLIF_NETLIST read_blif(const std::string& text, int k);
// The same from the BENCH ABC writes (a LUT per line, its truth table in
// hexadecimal, the first input the lowest bit): writing it spares ABC the
// BDD package that writing covers starts.
BLIF_NETLIST read_bench(const std::string& text, int k);
// A cover with one input passed on unchanged.
bool is_buffer(const BLIF_LUT& l);
// The truth table of a cover over n (at most six) inputs from its rows as
// the BLIF has them ("10-1 1"; "1" for a cover of no inputs), read as
// read_blif reads them; MAP_ERROR for a row it cannot read.
uint64_t blif_cover_mask(const std::vector<std::string>& rows, size_t n);

// ---- ABC's LUTs made unique ----------------------------------------------------

// What a net of ABC's result carries: a kept LUT's output or an input of the
// logic, inverted or not, or a constant.
struct BLIF_SIGNAL {
    std::string net;
    bool inv = false;
    std::optional<bool> constant = std::nullopt;
};

// A net the atoms read; invertible when every term reading it can read it
// inverted (register controls).
struct BLIF_ROOT {
    std::string net;
    bool invertible = false;
};

struct MERGED_LUTS {
    std::vector<BLIF_LUT> luts;  // the LUTs kept, over kept LUTs' outputs and inputs of the logic
    std::unordered_map<std::string, BLIF_SIGNAL> signals;  // nets that are not kept as they are
    BLIF_SIGNAL of(const std::string& net) const;
};

// The LUTs the roots need, each function of the same inputs once:
// buffers, inverters and constants folded into the LUTs that read them
// (a root that cannot be read inverted keeps an inverter), and LUTs no root
// needs left out.
MERGED_LUTS merge_luts(const BLIF_NETLIST& mapped, const std::vector<BLIF_ROOT>& roots);

// ---- rewrites of the written logic ---------------------------------------------
//
// Each rewrite reads the logic's text; the form that also takes the logic
// as read_logic read that text (engines_written_logic.h; null when it could
// not) spares a caller that hands the same text to several of them all
// readings but one.

struct LOGIC;

// The written logic with its outputs that are long chains of AND and OR
// steps rebuilt as trees of shared segments (engines_chain_rebalance.cpp);
// "" when it has none, or the rebuilt logic is no smaller.
std::string rebalance_output_chains(const std::string& blif_text);
std::string rebalance_output_chains(const std::string& blif_text, const LOGIC* logic);

// Ripple-carry additions of the logic's inputs whose sums and carry out only
// the logic's outputs read, mapped to LUTs of k inputs here
// (engines_adder_chain.cpp): chains of min_bits full adders or more.
struct PREMAPPED_ADDERS {
    size_t chains = 0;         // chains mapped (none: the rest is empty)
    BLIF_NETLIST luts;         // their LUTs, driving the logic's outputs they compute
    std::string rest;          // the logic without those outputs, for ABC
    size_t rest_outputs = 0;   // ... which has this many outputs
};
constexpr size_t ADDER_BITS_MIN = 16;
PREMAPPED_ADDERS map_adder_chains(const std::string& blif_text, int k, size_t min_bits = ADDER_BITS_MIN);
PREMAPPED_ADDERS map_adder_chains(const std::string& blif_text, const LOGIC* logic, int k,
                                  size_t min_bits = ADDER_BITS_MIN);

// The carry out of a ripple-carry chain (carry in 0) of these operand bits,
// lowest first, as six-input LUTs added to out (engines_adder_chain.cpp),
// within two fifths of a level a bit where blocks can bring it there. The
// LUT of the carry out is named name (its value inverted when inverted), the
// others prefix followed by a number. Returns the carry out's levels.
struct CARRY_OPERAND {
    std::string net;
    bool inverted = false;
};
int map_carry_out(const std::vector<std::pair<CARRY_OPERAND, CARRY_OPERAND>>& bits, const std::string& prefix,
                  const std::string& name, bool inverted, BLIF_NETLIST* out);

// Comparisons of two words of the logic's inputs, and comparisons of words
// that such comparisons select, with the outputs that select by them,
// mapped to LUTs of k inputs (engines_compare_select.cpp): each comparison
// a carry chain, a comparison of selected words the selection among the
// comparisons of the words themselves, made side by side. Only outputs whose
// logic falls apart at those comparisons into LUTs of k inputs are taken;
// taken is the logic with only those outputs, for a proof that the LUTs
// compute them.
struct PREMAPPED_SELECTS {
    size_t comparisons = 0;    // comparison chains made (none: nothing is taken)
    size_t selections = 0;     // comparisons of selected words among them
    BLIF_NETLIST luts;
    std::string rest;          // the logic without the outputs taken
    size_t rest_outputs = 0;
    std::string taken;         // the logic with only the outputs taken
};
PREMAPPED_SELECTS map_compare_selects(const std::string& blif_text, int k);
PREMAPPED_SELECTS map_compare_selects(const std::string& blif_text, const LOGIC* logic, int k);

// The three rewrites in turn, as the mapper runs them before ABC sees the
// logic: comparisons and their selections (kept only where proved says
// their LUTs compute the outputs taken), then ripple-carry additions of
// what those leave, then chains of AND and OR steps of what the additions
// leave. It stops after a rewrite that takes every output left.
struct REWRITES_BEFORE_ABC {
    PREMAPPED_SELECTS selects;
    PREMAPPED_ADDERS adders;
    std::string rebalanced;  // "" when the chains were left as they are
    // The logic the chains were looked for in: what the first two left of written.
    const std::string& before_chains(const std::string& written) const {
        return adders.chains ? adders.rest : selects.comparisons ? selects.rest : written;
    }
};
REWRITES_BEFORE_ABC rewrite_before_abc(const std::string& written, int k,
                                       const std::function<bool(const PREMAPPED_SELECTS&)>& proved);
// The same with the written logic as read_logic reads it, when the caller
// has it (none: it is read from written).
REWRITES_BEFORE_ABC rewrite_before_abc(const std::string& written, std::optional<LOGIC> written_logic, int k,
                                       const std::function<bool(const PREMAPPED_SELECTS&)>& proved);

// ---- running ABC ----------------------------------------------------------------

// Maps the written logic to LUTs of at most k inputs with the scripts the
// logic's size calls for, and keeps the smallest result. When every script
// fails (ABC crashing on very deep logic), a lighter one is tried; MAP_ERROR
// when ABC cannot run or passes the time limit, or that fails too (naming
// the logic's deepest output and keeping ABC's last lines).
BLIF_NETLIST map_logic_with_abc(BLIF_WRITER& blif, int k, const ENGINES_MAP_OPTIONS& options);

// Whether ABC proves the logic of two BLIF files equal (the same inputs and
// outputs, in the same order), within the time limit; its scratch files go
// to dir.
bool abc_proves_equal(const std::string& a, const std::string& b, const std::string& dir, double time_limit_seconds);

// Readers of ABC's answers, written out by hand: each reads what the
// regular expression in its note matches (ECMAScript, as std::regex reads
// it: "\s" any of " \t\n\v\f\r", "." anything but "\n" and "\r"), without
// the cost of compiling one, a tenth of a small design's own instructions.
// The first number of each match of "and =\s*(\d+)" in ABC's output, in
// order, on lines that do not start with "XOR/MUX".
std::vector<long> abc_and_counts(const std::string& abc_output);
// The LUTs and levels of each match of "lut =\s*(\d+).*?lev =\s*(\d+)",
// in order.
std::vector<std::pair<long, long>> abc_mapping_lines(const std::string& abc_output);
// The number of the first match of "<word> =\s*\d+\s+([0-9.]+)\s*%" read as
// std::stod reads it ("xor" or "mux" in the statistics "&ps -m" adds); -1
// when none matches.
double abc_share_percent(const std::string& abc_output, const std::string& word);
// Text without the matches of "\x1b\[[0-9;?]*[A-Za-z]" (terminal escapes).
std::string abc_without_escapes(const std::string& text);

}  // namespace engines

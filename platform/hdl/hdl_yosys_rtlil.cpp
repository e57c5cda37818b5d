#include "hdl/hdl_yosys_rtlil.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "mem/mem_large.h"

namespace {

// Where the first blank (' ', '\t' or '\r') of s lies, s.size() when there
// is none: one look into a table for each character.
size_t first_blank(std::string_view s) {
    static constexpr std::array<bool, 256> blank = [] {
        std::array<bool, 256> t{};
        t[' '] = t['\t'] = t['\r'] = true;
        return t;
    }();
    const char* p = s.data();
    const char* end = p + s.size();
    while (p != end && !blank[static_cast<unsigned char>(*p)]) ++p;
    return static_cast<size_t>(p - s.data());
}

using VALUE = HDL_YOSYS_VALUE;

struct READ_ERROR {
    std::string text;
};

// Bits are nodes: the constants first, then the bits of the module's wires.
enum : int { NODE_0, NODE_1, NODE_X, NODE_Z, NODE_DASH, NODE_M, CONSTANT_NODES };
constexpr const char* constant_text[CONSTANT_NODES] = {"0", "1", "x", "z", "x", "x"};

int constant_node(char c) {
    switch (c) {
    case '0': return NODE_0;
    case '1': return NODE_1;
    case 'x': return NODE_X;
    case 'z': return NODE_Z;
    case '-': return NODE_DASH;
    case 'm': return NODE_M;
    default: return -1;
    }
}

struct RANGE {
    uint32_t begin = 0, end = 0;
};

// An attribute or a parameter: where its name and its value (as RTLIL
// writes it; null when none) begin in the text, each ending as a word does
// (a design has many: two pointers keep the table small).
struct ITEM {
    const char* name;
    const char* value;
};

// A wire (its name is its module's NAME_INDEX's).
struct WIRE {
    int width = 1, offset = 0, port_id = 0;
    int base = 0;  // node of bit 0
    RANGE attributes;
    bool upto = false, is_signed = false;
    uint8_t port = 0;  // 1 input, 2 output, 3 inout
};

struct MEMORY {
    std::string_view name;
    int width = 1, size = 0, offset = 0;
    RANGE attributes;
};

// Wires by name, numbered in the order they are put in: open addressing
// over small slots (a part of the name's hash and the number), so that a
// large module's table stays in the cache. The names are copied into one
// buffer (looking one up in the text would keep every page of the wires'
// text), each kept as where it lies there.
class NAME_INDEX {
public:
    explicit NAME_INDEX(std::string& chars) : m_chars(&chars) {}

    // The name's number; false when the name is there already.
    bool insert(std::string_view name) {
        if (2 * (m_names.size() + 1) > m_slots.size()) grow();
        size_t hash = std::hash<std::string_view>{}(name);
        size_t k = slot(name, hash);
        if (m_slots[k].number >= 0) return false;
        m_slots[k] = {static_cast<uint32_t>(hash), static_cast<int>(m_names.size())};
        m_names.push_back({static_cast<uint32_t>(m_chars->size()), static_cast<uint32_t>(name.size())});
        m_chars->append(name);
        return true;
    }
    // -1 when the name is not there.
    int find(std::string_view name) const {
        if (m_slots.empty()) return -1;
        return m_slots[slot(name, std::hash<std::string_view>{}(name))].number;
    }
    // Good until the next name goes in.
    std::string_view name(size_t number) const {
        const PLACE& p = m_names[number];
        return std::string_view(*m_chars).substr(p.at, p.size);
    }

private:
    struct SLOT {
        uint32_t hash = 0;
        int number = -1;
    };
    struct PLACE {
        uint32_t at, size;  // the text is below 4 GB, as the tables' ranges have it
    };
    std::string* m_chars;
    std::vector<SLOT> m_slots;
    std::vector<PLACE> m_names;

    // The slot holding name, or the free one where it goes.
    size_t slot(std::string_view name, size_t hash) const {
        size_t mask = m_slots.size() - 1;
        for (size_t k = hash & mask;; k = (k + 1) & mask) {
            const SLOT& s = m_slots[k];
            if (s.number < 0 || (s.hash == static_cast<uint32_t>(hash) && this->name(static_cast<size_t>(s.number)) == name))
                return k;
        }
    }

    // Each slot goes again where the part of the hash it holds puts it (a
    // table stays far below 2^32 slots): the names are not read.
    void grow() {
        std::vector<SLOT> old(std::max<size_t>(16, m_slots.size() * 2), SLOT());
        old.swap(m_slots);
        size_t mask = m_slots.size() - 1;
        for (const SLOT& s : old) {
            if (s.number < 0) continue;
            size_t k = s.hash & mask;
            while (m_slots[k].number >= 0) k = (k + 1) & mask;
            m_slots[k] = s;
        }
    }
};

struct MODULE {
    explicit MODULE(std::string& wire_names) : wire_index(wire_names) {}
    std::string name;  // copied, as the wires' names are
    RANGE attributes, parameters, wires, memories;
    NAME_INDEX wire_index;
    int nodes = CONSTANT_NODES;
    bool has_cells = false, connected = false;
};

int number(std::string_view s) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) throw READ_ERROR{"`" + std::string(s) + "` is not a number"};
    return v;
}

// The inputs of yosys' internal cell types ("?" in a type stands for N or
// P, "#" for 0 or 1); their other ports are outputs.
struct INTERNAL_TYPE {
    const char* types;
    const char* inputs;
};
constexpr INTERNAL_TYPE internal_types[] = {
    {"$not $pos $neg $reduce_and $reduce_or $reduce_xor $reduce_xnor $reduce_bool $logic_not $slice $lut $sop "
     "$_BUF_ $_NOT_",
     "A"},
    {"$and $or $xor $xnor $shl $shr $sshl $sshr $shift $shiftx $lt $le $eq $ne $eqx $nex $ge $gt $add $sub $mul $div "
     "$mod $divfloor $modfloor $pow $logic_and $logic_or $concat $macc $equiv $_AND_ $_NAND_ $_OR_ $_NOR_ $_XOR_ "
     "$_XNOR_ $_ANDNOT_ $_ORNOT_",
     "A B"},
    {"$mux $pmux $_MUX_ $_NMUX_", "A B S"},
    {"$bmux $demux", "A S"},
    {"$lcu", "P G CI"},
    {"$alu", "A B CI BI"},
    {"$fa $_AOI3_ $_OAI3_", "A B C"},
    {"$tribuf $assert $assume $live $fair $cover", "A EN"},
    {"$initstate $anyconst $anyseq $allconst $allseq", ""},
    {"$specify2", "EN SRC DST"},
    {"$specify3", "EN SRC DST DAT"},
    {"$specrule", "EN_SRC EN_DST SRC DST"},
    {"$sr", "SET CLR"},
    {"$ff $anyinit $_FF_", "D"},
    {"$dff", "CLK D"},
    {"$dffe", "CLK EN D"},
    {"$dffsr", "CLK SET CLR D"},
    {"$dffsre", "CLK SET CLR D EN"},
    {"$adff", "CLK ARST D"},
    {"$adffe", "CLK ARST D EN"},
    {"$aldff", "CLK ALOAD AD D"},
    {"$aldffe", "CLK ALOAD AD D EN"},
    {"$sdff", "CLK SRST D"},
    {"$sdffe $sdffce", "CLK SRST D EN"},
    {"$dlatch", "EN D"},
    {"$adlatch", "EN D ARST"},
    {"$dlatchsr", "EN SET CLR D"},
    {"$memrd", "CLK EN ADDR"},
    {"$memrd_v2", "CLK EN ARST SRST ADDR"},
    {"$memwr $memwr_v2", "CLK EN ADDR DATA"},
    {"$meminit", "ADDR DATA"},
    {"$meminit_v2", "ADDR DATA EN"},
    {"$mem", "RD_CLK RD_EN RD_ADDR WR_CLK WR_EN WR_ADDR WR_DATA"},
    {"$mem_v2", "RD_CLK RD_EN RD_ARST RD_SRST RD_ADDR WR_CLK WR_EN WR_ADDR WR_DATA"},
    {"$fsm", "CLK ARST CTRL_IN"},
    {"$_MUX4_", "A B C D S T"},
    {"$_MUX8_", "A B C D E F G H S T U"},
    {"$_MUX16_", "A B C D E F G H I J K L M N O P S T U V"},
    {"$_AOI4_ $_OAI4_", "A B C D"},
    {"$_TBUF_", "A E"},
    {"$_SR_??_", "S R"},
    {"$_DFF_?_", "C D"},
    {"$_DFFE_??_", "C D E"},
    {"$_DFF_??#_ $_SDFF_??#_", "C R D"},
    {"$_DFFE_??#?_ $_SDFFE_??#?_ $_SDFFCE_??#?_", "C R D E"},
    {"$_ALDFF_??_", "C L AD D"},
    {"$_ALDFFE_???_", "C L AD D E"},
    {"$_DFFSR_???_", "C S R D"},
    {"$_DFFSRE_????_", "C S R D E"},
    {"$_DLATCH_?_", "E D"},
    {"$_DLATCH_??#_", "E R D"},
    {"$_DLATCHSR_???_", "E S R D"},
};

bool type_matches(std::string_view pattern, std::string_view type) {
    if (pattern.size() != type.size()) return false;
    for (size_t k = 0; k < type.size(); ++k) {
        char p = pattern[k], c = type[k];
        if (p == '?' ? c != 'N' && c != 'P' : p == '#' ? c != '0' && c != '1' : p != c) return false;
    }
    return true;
}

bool has_word(std::string_view words, std::string_view word, bool (*same)(std::string_view, std::string_view)) {
    for (size_t at = 0; at < words.size();) {
        size_t end = std::min(words.find(' ', at), words.size());
        if (same(words.substr(at, end - at), word)) return true;
        at = end + 1;
    }
    return false;
}

// The inputs of an internal cell type, null for another type.
const char* internal_inputs(std::string_view type) {
    if (!type.starts_with('$')) return nullptr;
    for (const INTERNAL_TYPE& t : internal_types)
        if (has_word(t.types, type, type_matches)) return t.inputs;
    return nullptr;
}

bool same_word(std::string_view a, std::string_view b) { return a == b; }

// yosys' name for a JSON key: without the escaping backslash of a public
// name, unless the rest could be taken for another name.
std::string_view unescape(std::string_view name) {
    if (name.size() < 2 || name[0] != '\\') return name;
    if (name[1] == '$' || name[1] == '\\' || (name[1] >= '0' && name[1] <= '9')) return name;
    return name.substr(1);
}

// The text the JSON reader takes out of write_json's quoting of s: the
// same, except that write_json writes a byte from 0x80 up as "\uFFFFFF"
// and two hex digits, which reads back as U+FFFF and "FF" and the digits.
std::string_view json_text(std::string_view s, std::string& scratch) {
    if (std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return s;
    static const char hex[] = "0123456789ABCDEF";
    scratch.clear();
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            scratch += ch;
            continue;
        }
        scratch += "\xEF\xBF\xBF" "FF";
        scratch += hex[c >> 4];
        scratch += hex[c & 15];
    }
    return scratch;
}

// Whether a string of write_json's parameter values could be read as bits
// (then write_json appends a blank).
bool bit_like(std::string_view s) {
    int state = 0;
    for (char c : s) {
        if (state == 0) state = c == '0' || c == '1' || c == 'x' || c == 'z' ? 0 : c == ' ' ? 1 : 2;
        else if (state == 1 && c != ' ') state = 2;
        if (state == 2) return false;
    }
    return true;
}

// The text of an RTLIL string (in quotes, with escapes).
std::string_view unquote(std::string_view raw, std::string& scratch) {
    std::string_view inside = raw.substr(1, raw.size() - 2);
    if (inside.find('\\') == std::string_view::npos) return inside;
    scratch.clear();
    for (size_t k = 0; k < inside.size(); ++k) {
        char c = inside[k];
        if (c != '\\' || k + 1 == inside.size()) {
            scratch += c;
            continue;
        }
        char e = inside[++k];
        if (e == 'n') scratch += '\n';
        else if (e == 't') scratch += '\t';
        else if (e >= '0' && e <= '7' && k + 2 < inside.size()) {
            scratch += static_cast<char>((e - '0') * 64 + (inside[k + 1] - '0') * 8 + (inside[k + 2] - '0'));
            k += 2;
        } else scratch += e;
    }
    return scratch;
}

// A value as write_json writes it: a string's text, or the bits, most
// significant first (a 32-bit number RTLIL writes in decimal, all-undefined
// bits as "<n>'x").
std::string_view value_text(std::string_view raw, std::string& scratch, std::string& json_scratch) {
    if (raw.starts_with('"')) {
        std::string_view text = unquote(raw, scratch);
        if (bit_like(text)) {
            if (text.data() != scratch.data()) scratch.assign(text);
            scratch += ' ';
            text = scratch;
        }
        return json_text(text, json_scratch);
    }
    size_t quote = raw.find('\'');
    if (quote == std::string_view::npos) {
        auto v = static_cast<uint32_t>(number(raw));
        scratch.assign(32, '0');
        for (int k = 0; k < 32; ++k)
            if (v >> k & 1) scratch[31 - k] = '1';
        return scratch;
    }
    std::string_view bits = raw.substr(quote + 1);
    if (bits != "x") return bits;
    scratch.assign(static_cast<size_t>(number(raw.substr(0, quote))), 'x');
    return scratch;
}

// The document's builder, with what the reader needs besides: a value
// made on its own (to put in place of another), and the members of an
// object put aside until it can be closed.
class RTLIL_BUILDER : public HDL_YOSYS_BUILDER {
public:
    using HDL_YOSYS_BUILDER::HDL_YOSYS_BUILDER;

    // The value added last.
    const VALUE& last() const { return m_pending.back(); }

    // The value added last, taken back out.
    VALUE take() {
        VALUE v = m_pending.back();
        m_pending.pop_back();
        m_pending_shared.pop_back();
        return v;
    }

    struct ASIDE {
        std::vector<VALUE> values;
        std::vector<uint8_t> shared;
    };
    // The values from mark on, taken out to be put back later.
    void set_aside(size_t mark, ASIDE* aside) {
        aside->values.assign(m_pending.begin() + static_cast<long>(mark), m_pending.end());
        aside->shared.assign(m_pending_shared.begin() + static_cast<long>(mark), m_pending_shared.end());
        m_pending.resize(mark);
        m_pending_shared.resize(mark);
    }
    void put_back(const ASIDE& aside) {
        m_pending.insert(m_pending.end(), aside.values.begin(), aside.values.end());
        m_pending_shared.insert(m_pending_shared.end(), aside.shared.begin(), aside.shared.end());
    }
};

// Reads the text once and writes the document as it goes. A cell goes into
// the document when its `end` is read, its connections holding the nodes of
// its bits; write_json's bit numbers follow from the module's connections,
// which come last, so at the module's `end` the connections of ports and
// cells are walked in the order write_json numbers them and each node is
// put in place by its number (or its constant). A cell of a module not read
// yet (a parent before its child) waits for the end of the text for its
// port directions, with a member-less stand-in in its module's cells.
//
// Text still being written grows through more: it is asked for more text
// whenever what there is holds no whole line after the one read last, and
// gives the longer text (the same first byte) or, once the writer is done,
// the whole text and false; a line goes in only once its end has come.
class RTLIL_READER {
public:
    using MORE = std::function<bool(std::string_view* text)>;

    RTLIL_READER(std::string_view text, HDL_YOSYS_DOC& doc, bool public_wires, MORE more = nullptr)
        : m_text(text), m_more(std::move(more)), m_build(doc), m_public_wires(public_wires), m_pages(text) {}

    void read() {
        // Room by the size of the text (pages never reached are never
        // touched): the lists are not copied as they grow.
        size_t n = m_text.size();
        m_items.reserve(n / 48);
        m_wires.reserve(n / 192);
        m_arrays.reserve(n / 64);
        m_wire_names.reserve(n / 4);
        size_t root = m_build.mark();
        bool more = next_line();
        if (!m_creator.empty()) m_build.add_string("creator", true, json_text(m_creator, m_scratch[0]), true);
        size_t modules = m_build.mark();
        for (; more; more = next_line()) statement();
        if (m_module || m_in_cell) fail("the text ends inside a module");
        finish_waiting_cells();
        m_build.add_container("modules", true, VALUE::OBJECT, modules);
        m_build.set_root(root);
        m_pages.restart(m_text.data());
        m_pages.all();
    }

    int line() const { return m_line; }

private:
    std::string_view m_text;
    MORE m_more;  // null once the text is whole
    size_t m_at = 0;
    std::string_view m_rest;  // of the current line
    int m_line = 0;
    RTLIL_BUILDER m_build;
    bool m_public_wires;
    // The text a page at a time behind the reading, then behind the pass
    // over a module's wires at its end (it copies what it keeps): only the
    // document and the tables stay.
    HDL_YOSYS_PAGE_DROPPER m_pages;

    std::string_view m_creator;
    std::string m_wire_names;  // of all modules' NAME_INDEXes
    std::deque<MODULE> m_modules;
    std::vector<ITEM> m_items;
    std::vector<WIRE> m_wires;
    std::vector<MEMORY> m_memories;
    std::vector<int> m_bits;  // of the signals of the statement being read
    uint32_t m_pending_attributes = 0;
    MODULE* m_module = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> m_chunks;  // scratch of a concatenation
    std::vector<int> m_chunk_bits;

    // The module being read: where its members begin in the builder, whether
    // its ports are written (then its cells begin at m_cells_mark).
    size_t m_module_mark = 0, m_cells_mark = 0;
    bool m_parameters_done = false, m_body = false;

    // The cell being read: its attributes and parameters wait in m_items,
    // its connections are written as they are read.
    struct OPEN_CELL {
        std::string_view type, name;
        RANGE attributes, parameters;
        size_t mark = 0;
        std::vector<std::string_view> ports;  // in text order
    };
    OPEN_CELL m_cell;
    bool m_in_cell = false;

    // A cell written but for its port directions, its stand-in in place.
    struct WAITING_CELL {
        std::string type, name;
        std::vector<std::string> ports;  // copied: the text is given back
        RTLIL_BUILDER::ASIDE members;
        VALUE* stand_in = nullptr;
    };
    std::vector<WAITING_CELL> m_waiting;
    size_t m_module_waiting = 0;  // the first of the module being read

    // The bit arrays of the module being read in the order write_json
    // numbers their bits (ports, then cells in text order), each holding
    // nodes until the module's end. Arrays have blocks of their own (only
    // objects share blocks), so they are put right in place.
    struct BITS_AT {
        VALUE* first;
        size_t size;
    };
    std::vector<BITS_AT> m_arrays;

    [[noreturn]] void fail(const std::string& text) { throw READ_ERROR{text}; }

    bool next_line() {
        for (;;) {
            if (next_whole_line()) return true;
            if (!m_more) return false;
            if (!m_more(&m_text)) m_more = nullptr;
        }
    }

    // The next line of the text there is; one without its end yet waits
    // while the text grows.
    bool next_whole_line() {
        while (m_at < m_text.size()) {
            size_t newline = m_text.find('\n', m_at);
            if (newline == std::string_view::npos && m_more) return false;
            size_t end = std::min(newline, m_text.size());
            std::string_view line = m_text.substr(m_at, end - m_at);
            m_pages.behind(kept_from(line.data()));
            m_at = end + 1;
            ++m_line;
            size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string_view::npos) continue;
            line.remove_prefix(first);
            if (line.starts_with('#')) {
                constexpr std::string_view generated = "# Generated by ";
                if (m_line == 1 && line.starts_with(generated)) m_creator = trim(line.substr(generated.size()));
                continue;
            }
            m_rest = line;
            return true;
        }
        return false;
    }

    // The word of the text that begins at p, as word() took it.
    std::string_view word_at(const char* p) const {
        const char* end = m_text.data() + m_text.size();
        const char* q = p;
        if (q < end && *q == '"') {
            for (++q; q < end && *q != '"';) q += *q == '\\' ? 2 : 1;
            q = std::min(q + 1, end);
        } else {
            while (q < end && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') ++q;
        }
        return {p, static_cast<size_t>(q - p)};
    }

    static std::string_view trim(std::string_view s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

    void skip_blanks() {
        while (!m_rest.empty() && (m_rest[0] == ' ' || m_rest[0] == '\t' || m_rest[0] == '\r')) m_rest.remove_prefix(1);
    }

    bool at_end() {
        skip_blanks();
        return m_rest.empty();
    }

    // The next word: a quoted string with its quotes, else up to a blank.
    std::string_view word() {
        skip_blanks();
        if (m_rest.empty()) fail("a line ends early");
        size_t end = 0;
        if (m_rest[0] == '"') {
            end = 1;
            while (end < m_rest.size() && m_rest[end] != '"') end += m_rest[end] == '\\' ? 2 : 1;
            if (end >= m_rest.size()) fail("a string is not closed");
            ++end;
        } else {
            end = first_blank(m_rest);
        }
        std::string_view w = m_rest.substr(0, end);
        m_rest.remove_prefix(end);
        return w;
    }

    void line_done() {
        if (!at_end()) fail("unexpected `" + std::string(word()) + "`");
    }

    // Where the text read again later begins (the pages from there on
    // stay): the open cell's, else the attributes and module parameters
    // waiting to be written, else at.
    const char* kept_from(const char* at) const {
        if (m_in_cell) return text_of(m_cell.attributes, m_cell.type);
        if (m_pending_attributes < m_items.size()) return m_items[m_pending_attributes].name;
        if (m_module && !m_parameters_done && m_module->parameters.end != m_module->parameters.begin)
            return m_items[m_module->parameters.begin].name;
        return at;
    }

    RANGE pending_attributes() {
        RANGE r{m_pending_attributes, static_cast<uint32_t>(m_items.size())};
        m_pending_attributes = r.end;
        return r;
    }

    MODULE& module(const char* what) {
        if (!m_module || m_in_cell) fail(std::string("`") + what + "` outside a module");
        return *m_module;
    }

    // A statement; attributes go before the module, wire, memory or cell
    // they belong to.
    void statement() {
        std::string_view w = word();
        if (w == "attribute") {
            std::string_view name = word();
            m_items.push_back({name.data(), word().data()});
            return line_done();
        }
        bool takes_attributes = w == "module" || w == "wire" || w == "memory" || w == "cell";
        if (!takes_attributes && m_pending_attributes != m_items.size()) fail("attributes of nothing");
        if (w == "autoidx") word();
        else if (w == "module") module_start();
        else if (w == "parameter") parameter();
        else if (w == "wire") wire();
        else if (w == "memory") memory();
        else if (w == "cell") cell_start();
        else if (w == "connect") connect();
        else if (w == "end") end();
        else fail("`" + std::string(w) + "` is not read here");
        line_done();
    }

    void module_start() {
        if (m_module) fail("`module` inside a module");
        MODULE& m = m_modules.emplace_back(m_wire_names);
        m.name = word();
        m.attributes = pending_attributes();
        m.wires = {static_cast<uint32_t>(m_wires.size()), static_cast<uint32_t>(m_wires.size())};
        m.parameters = {m.attributes.end, m.attributes.end};
        m.memories = {static_cast<uint32_t>(m_memories.size()), static_cast<uint32_t>(m_memories.size())};
        m_by_name.emplace(m.name, &m);
        m_module = &m;
        m_module_mark = m_build.mark();
        add_items("attributes", m.attributes, false);
        m_body = false;
        m_parameters_done = false;
        m_module_waiting = m_waiting.size();
        m_arrays.clear();
    }

    void parameter() {
        if (m_in_cell) {
            std::string_view name = word();
            while (name == "signed" || name == "real") name = word();
            m_items.push_back({name.data(), word().data()});
            m_cell.parameters.end = static_cast<uint32_t>(m_items.size());
            m_pending_attributes = m_cell.parameters.end;
            return;
        }
        MODULE& m = module("parameter");
        if (m.parameters.end != m_items.size() || m.wires.end != m.wires.begin || m_body)
            fail("a module parameter out of place");
        std::string_view name = word();
        m_items.push_back({name.data(), at_end() ? nullptr : word().data()});
        m.parameters.end = static_cast<uint32_t>(m_items.size());
        m_pending_attributes = m.parameters.end;
    }

    void wire() {
        MODULE& m = module("wire");
        if (m.has_cells || m.memories.end != m.memories.begin) fail("a wire after cells or memories");
        if (m.connected) fail("a wire after the module's connections");
        emit_parameters();
        WIRE w;
        std::string_view name;
        w.attributes = pending_attributes();
        for (;;) {
            std::string_view option = word();
            if (option == "width") w.width = number(word());
            else if (option == "offset") w.offset = number(word());
            else if (option == "upto") w.upto = true;
            else if (option == "signed") w.is_signed = true;
            else if (option == "input") w.port = 1, w.port_id = number(word());
            else if (option == "output") w.port = 2, w.port_id = number(word());
            else if (option == "inout") w.port = 3, w.port_id = number(word());
            else if (option.starts_with('\\') || option.starts_with('$')) {
                name = option;
                break;
            } else fail("unknown wire option `" + std::string(option) + "`");
        }
        if (w.width < 0) fail("a wire of negative width");
        if (m_public_wires && name.starts_with('$')) {
            // A made-up wire's attributes are never written out.
            m_items.resize(w.attributes.begin);
            m_pending_attributes = w.attributes.begin;
            w.attributes.end = w.attributes.begin;
        }
        w.base = m.nodes;
        m.nodes += w.width;
        if (!m.wire_index.insert(name)) fail("wire " + std::string(name) + " declared twice");
        m_wires.push_back(w);
        m.wires.end = static_cast<uint32_t>(m_wires.size());
    }

    void memory() {
        MODULE& m = module("memory");
        if (m.has_cells) fail("a memory after cells");
        MEMORY mem;
        mem.attributes = pending_attributes();
        for (;;) {
            std::string_view option = word();
            if (option == "width") mem.width = number(word());
            else if (option == "size") mem.size = number(word());
            else if (option == "offset") mem.offset = number(word());
            else if (option.starts_with('\\') || option.starts_with('$')) {
                mem.name = option;
                break;
            } else fail("unknown memory option `" + std::string(option) + "`");
        }
        m_memories.push_back(mem);
        m.memories.end = static_cast<uint32_t>(m_memories.size());
        body_start();
    }

    void cell_start() {
        MODULE& m = module("cell");
        if (m.connected) fail("a cell after the module's connections");
        body_start();
        m.has_cells = true;
        m_cell.type = word();
        m_cell.name = word();
        m_cell.attributes = pending_attributes();
        m_cell.parameters = {m_cell.attributes.end, m_cell.attributes.end};
        m_cell.mark = m_build.mark();
        m_cell.ports.clear();
        m_in_cell = true;
    }

    void connect() {
        if (m_in_cell) return cell_connect();
        MODULE& m = module("connect");
        RANGE left = sigspec();
        RANGE right = sigspec();
        if (left.end - left.begin != right.end - right.begin) fail("a connection of signals of different widths");
        body_start();
        m.connected = true;
        join(left, right);
        m_bits.clear();
    }

    // A cell's connection goes into the document at once, its bits as nodes.
    void cell_connect() {
        std::string_view port = word();
        RANGE bits = sigspec();
        m_cell.ports.push_back(port);
        size_t mark = m_build.mark();
        for (uint32_t b = bits.begin; b < bits.end; ++b) m_build.add_integer({}, true, m_bits[b]);
        m_build.add_container(json_text(unescape(port), m_scratch[0]), true, VALUE::ARRAY, mark);
        m_bits.clear();
        note_bits(m_build.last());
    }

    void note_bits(const VALUE& array) {
        if (!array.empty()) m_arrays.push_back({const_cast<VALUE*>(array.begin()), array.size()});
    }

    void end() {
        if (m_in_cell) return cell_end();
        module("end");
        module_end();
    }

    // A signal: one chunk, or chunks in braces, most significant first.
    RANGE sigspec() {
        auto begin = static_cast<uint32_t>(m_bits.size());
        skip_blanks();
        if (!m_rest.starts_with('{')) {
            chunk(word(), true, m_bits);
            return {begin, static_cast<uint32_t>(m_bits.size())};
        }
        m_rest.remove_prefix(1);
        m_chunks.clear();
        m_chunk_bits.clear();
        for (;;) {
            std::string_view w = word();
            if (w == "}") break;
            auto from = static_cast<uint32_t>(m_chunk_bits.size());
            chunk(w, false, m_chunk_bits);
            m_chunks.emplace_back(from, static_cast<uint32_t>(m_chunk_bits.size()));
        }
        for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it)
            m_bits.insert(m_bits.end(), m_chunk_bits.begin() + it->first, m_chunk_bits.begin() + it->second);
        return {begin, static_cast<uint32_t>(m_bits.size())};
    }

    void chunk(std::string_view w, bool single, std::vector<int>& out) {
        if (w.starts_with('\\') || w.starts_with('$')) return wire_chunk(w, out);
        size_t quote = w.find('\'');
        if (quote == std::string_view::npos) {
            if (!single) fail("a number inside a concatenation");
            auto v = static_cast<uint32_t>(number(w));
            for (int k = 0; k < 32; ++k) out.push_back(v >> k & 1 ? NODE_1 : NODE_0);
            return;
        }
        int width = number(w.substr(0, quote));
        std::string_view bits = w.substr(quote + 1);
        if (bits == "x") {
            out.insert(out.end(), static_cast<size_t>(std::max(width, 0)), NODE_X);
            return;
        }
        if (bits.size() != static_cast<size_t>(width)) fail("constant `" + std::string(w) + "` has the wrong width");
        for (auto it = bits.rbegin(); it != bits.rend(); ++it) {
            int node = constant_node(*it);
            if (node < 0) fail("constant `" + std::string(w) + "` has a bit that is not one");
            out.push_back(node);
        }
    }

    void wire_chunk(std::string_view name, std::vector<int>& out) {
        int index = m_module->wire_index.find(name);
        if (index < 0) fail("no wire " + std::string(name));
        const WIRE& w = m_wires[m_module->wires.begin + static_cast<uint32_t>(index)];
        int lo = 0, hi = w.width - 1;
        skip_blanks();
        if (m_rest.starts_with('[')) {
            std::string_view index = word();
            if (!index.ends_with(']')) fail("a bit range `" + std::string(index) + "` is not closed");
            index = index.substr(1, index.size() - 2);
            size_t colon = index.find(':');
            hi = number(index.substr(0, colon));
            lo = colon == std::string_view::npos ? hi : number(index.substr(colon + 1));
            if (lo < 0 || hi < lo || hi >= w.width) fail("bits out of range of " + std::string(name));
        }
        for (int k = lo; k <= hi; ++k) out.push_back(w.base + k);
    }

    // The document, module by module: the bits are numbered as write_json
    // numbers them.
    std::vector<int> m_parent;  // of each node, -1 at a root (yosys' SigMap of the module's connections)
    std::vector<int> m_ids;     // of each root node, -1 before its first use
    int m_next_id = 2;
    std::map<std::string, const MODULE*, std::less<>> m_by_name;
    // By a copy of the type: the text of its first cell may be given back.
    std::map<std::string, const char*, std::less<>> m_inputs_of_type;
    std::string m_scratch[3];
    VALUE m_constant_values[CONSTANT_NODES];
    bool m_constant_made[CONSTANT_NODES] = {};

    // The module's parameters, at its first statement after them.
    void emit_parameters() {
        if (m_parameters_done) return;
        m_parameters_done = true;
        const MODULE& m = *m_module;
        bool defaults = std::any_of(m_items.begin() + m.parameters.begin, m_items.begin() + m.parameters.end,
                                    [](const ITEM& it) { return it.value != nullptr; });
        if (defaults) add_items("parameter_default_values", m.parameters, true);
    }

    // At the module's first statement after its wires (all of them known):
    // its ports.
    void body_start() {
        if (m_body) return;
        m_body = true;
        emit_parameters();
        const MODULE& m = *m_module;
        emit_ports(m);
        m_parent.assign(static_cast<size_t>(m.nodes), -1);
        m_cells_mark = m_build.mark();
    }

    void module_end() {
        body_start();
        const MODULE& m = *m_module;
        number_bits(m);
        m_build.add_container("cells", true, VALUE::OBJECT, m_cells_mark);
        place_stand_ins(m_build.last());
        if (m.memories.end != m.memories.begin) emit_memories(m);
        emit_netnames(m);
        add_name_key(m.name, false, m_module_mark);
        m_module = nullptr;
        m_arrays.clear();
    }

    int find(int node) {
        int root = node;
        while (m_parent[static_cast<size_t>(root)] >= 0) root = m_parent[static_cast<size_t>(root)];
        while (m_parent[static_cast<size_t>(node)] >= 0) {
            int next = m_parent[static_cast<size_t>(node)];
            m_parent[static_cast<size_t>(node)] = root;
            node = next;
        }
        return root;
    }

    // Makes node the root of its set.
    void promote(int node) {
        for (int k = node; k >= 0;) {
            int next = m_parent[static_cast<size_t>(k)];
            m_parent[static_cast<size_t>(k)] = node;
            k = next;
        }
        m_parent[static_cast<size_t>(node)] = -1;
    }

    // As SigMap joins the two sides of a connection: the set takes the
    // right side's root, a constant on either side becomes the root.
    void join(RANGE l, RANGE r) {
        for (uint32_t i = 0; i < l.end - l.begin; ++i) {
            int from = m_bits[l.begin + i], to = m_bits[r.begin + i];
            if (from < CONSTANT_NODES && to < CONSTANT_NODES) continue;
            int a = find(from), b = find(to);
            if (a != b) m_parent[static_cast<size_t>(a)] = b;
            if (from < CONSTANT_NODES) promote(from);
            if (to < CONSTANT_NODES) promote(to);
        }
    }

    // A node's number, given at its first use.
    int id_of(int root) {
        int& id = m_ids[static_cast<size_t>(root)];
        if (id < 0) id = m_next_id++;
        return id;
    }

    void add_bit(int node, bool emit) {
        int root = find(node);
        if (root < CONSTANT_NODES) {
            if (emit) m_build.add_string({}, true, constant_text[root], true);
            return;
        }
        int id = id_of(root);
        if (emit) m_build.add_integer({}, true, id);
    }

    void add_bits(const char* key, int first, int width, bool emit) {
        size_t mark = m_build.mark();
        for (int k = 0; k < width; ++k) add_bit(first + k, emit);
        if (emit) m_build.add_container(key, true, VALUE::ARRAY, mark);
    }

    // The value of a bit in place of its node (a constant's made once).
    VALUE bit_value(int node) {
        int root = find(node);
        if (root >= CONSTANT_NODES) {
            m_build.add_integer({}, true, id_of(root));
            return m_build.take();
        }
        auto k = static_cast<size_t>(root);
        if (!m_constant_made[k]) {
            m_build.add_string({}, true, constant_text[root], true);
            m_constant_values[k] = m_build.take();
            m_constant_made[k] = true;
        }
        return m_constant_values[k];
    }

    // The module's connections are all read: the nodes in the arrays of its
    // ports and cells become bits, numbered in that order.
    void number_bits(const MODULE& m) {
        m_ids.assign(static_cast<size_t>(m.nodes), -1);
        m_next_id = 2;
        for (const BITS_AT& a : m_arrays)
            for (VALUE* v = a.first; v != a.first + a.size; ++v) *v = bit_value(static_cast<int>(v->integer()));
    }

    void add_items(const char* key, RANGE items, bool values_only) {
        size_t mark = m_build.mark();
        for (uint32_t k = items.begin; k < items.end; ++k) {
            const ITEM& it = m_items[k];
            if (values_only && !it.value) continue;
            std::string_view name = json_text(unescape(word_at(it.name)), m_scratch[0]);
            std::string_view value = it.value ? word_at(it.value) : std::string_view();
            m_build.add_string(name, true, value_text(value, m_scratch[1], m_scratch[2]), name != "src");
        }
        m_build.add_container(key, true, VALUE::OBJECT, mark);
    }

    void add_name_key(std::string_view name, bool shared, size_t mark) {
        m_build.add_container(json_text(unescape(name), m_scratch[0]), shared, VALUE::OBJECT, mark);
    }

    void add_range(const WIRE& w) {
        if (w.offset) m_build.add_integer("offset", true, w.offset);
        if (w.upto) m_build.add_integer("upto", true, 1);
        if (w.is_signed) m_build.add_integer("signed", true, 1);
    }

    void emit_ports(const MODULE& m) {
        std::vector<uint32_t> ports;
        for (uint32_t k = m.wires.begin; k < m.wires.end; ++k)
            if (m_wires[k].port) ports.push_back(k);
        std::stable_sort(ports.begin(), ports.end(),
                         [&](uint32_t a, uint32_t b) { return m_wires[a].port_id < m_wires[b].port_id; });
        size_t mark = m_build.mark();
        for (uint32_t k : ports) {
            const WIRE& w = m_wires[k];
            size_t port = m_build.mark();
            static constexpr const char* directions[] = {"", "input", "output", "inout"};
            m_build.add_string("direction", true, directions[w.port], true);
            add_range(w);
            size_t bits = m_build.mark();
            for (int b = 0; b < w.width; ++b) m_build.add_integer({}, true, w.base + b);
            m_build.add_container("bits", true, VALUE::ARRAY, bits);
            note_bits(m_build.last());
            add_name_key(m.wire_index.name(k - m.wires.begin), false, port);
        }
        m_build.add_container("ports", true, VALUE::OBJECT, mark);
    }

    // A cell's port direction as write_json gives it, null for a cell of a
    // type yosys does not know (neither internal nor a module of the design).
    const char* direction(std::string_view type, std::string_view port) {
        if (const char* inputs = inputs_of(type)) return has_word(inputs, unescape(port), same_word) ? "input" : "output";
        auto mod = m_by_name.find(type);
        if (mod == m_by_name.end()) return nullptr;
        const MODULE& sub = *mod->second;
        int w = sub.wire_index.find(port);
        uint8_t dir = w < 0 ? 0 : m_wires[sub.wires.begin + static_cast<uint32_t>(w)].port;
        return dir == 3 ? "inout" : dir == 1 ? "input" : "output";
    }

    const char* inputs_of(std::string_view type) {
        auto it = m_inputs_of_type.find(type);
        if (it == m_inputs_of_type.end()) it = m_inputs_of_type.emplace(std::string(type), internal_inputs(type)).first;
        return it->second;
    }

    bool known(std::string_view type) { return inputs_of(type) || m_by_name.count(type); }

    // Where the text of an object begins: its first attribute, else its
    // own line.
    const char* text_of(RANGE attributes, std::string_view own) const {
        return attributes.end != attributes.begin ? m_items[attributes.begin].name : own.data();
    }

    template <typename NAME>
    void add_port_directions(std::string_view type, const std::vector<NAME>& ports) {
        size_t mark = m_build.mark();
        for (std::string_view port : ports)
            m_build.add_string(json_text(unescape(port), m_scratch[0]), true, direction(type, port), true);
        m_build.add_container("port_directions", true, VALUE::OBJECT, mark);
    }

    // The cell is read: its members but the connections go in, its items go.
    void cell_end() {
        m_in_cell = false;
        OPEN_CELL& c = m_cell;
        m_build.add_container("connections", true, VALUE::OBJECT, c.mark);
        if (!m_public_wires) m_build.add_integer("hide_name", true, c.name.starts_with('$'));
        m_build.add_string("type", true, json_text(unescape(c.type), m_scratch[0]), true);
        add_items("parameters", c.parameters, false);
        add_items("attributes", c.attributes, false);
        m_items.resize(c.attributes.begin);
        m_pending_attributes = c.attributes.begin;
        if (known(c.type)) {
            add_port_directions(c.type, c.ports);
            add_name_key(c.name, false, c.mark);
            return;
        }
        // Of a module not read yet, or of a type yosys does not know.
        WAITING_CELL& w = m_waiting.emplace_back();
        w.type = c.type;
        w.name = c.name;
        w.ports.assign(c.ports.begin(), c.ports.end());
        m_build.set_aside(c.mark, &w.members);
        add_name_key(c.name, false, m_build.mark());
    }

    // The module's cells object is closed: where the stand-ins of its
    // waiting cells lie (the last of cells of one name is kept).
    void place_stand_ins(const VALUE& cells) {
        for (size_t k = m_module_waiting; k < m_waiting.size(); ++k) {
            WAITING_CELL& w = m_waiting[k];
            const VALUE* it = cells.find(json_text(unescape(w.name), m_scratch[0]));
            if (it != cells.end() && it->empty()) w.stand_in = const_cast<VALUE*>(it);
        }
    }

    void finish_waiting_cells() {
        for (WAITING_CELL& w : m_waiting) {
            size_t mark = m_build.mark();
            m_build.put_back(w.members);
            if (known(w.type)) add_port_directions(w.type, w.ports);
            add_name_key(w.name, false, mark);
            VALUE cell = m_build.take();
            if (w.stand_in) *w.stand_in = cell;
        }
    }

    void emit_memories(const MODULE& m) {
        size_t mark = m_build.mark();
        for (uint32_t k = m.memories.begin; k < m.memories.end; ++k) {
            const MEMORY& mem = m_memories[k];
            size_t one = m_build.mark();
            m_build.add_integer("hide_name", true, mem.name.starts_with('$'));
            add_items("attributes", mem.attributes, false);
            m_build.add_integer("width", true, mem.width);
            m_build.add_integer("start_offset", true, mem.offset);
            m_build.add_integer("size", true, mem.size);
            add_name_key(mem.name, true, one);
        }
        m_build.add_container("memories", true, VALUE::OBJECT, mark);
    }

    // Every wire numbers its bits; the made-up ones are left out when only
    // public wires are asked for.
    void emit_netnames(const MODULE& m) {
        size_t mark = m_build.mark();
        bool restarted = false;
        for (uint32_t k = m.wires.begin; k < m.wires.end; ++k) {
            const WIRE& w = m_wires[k];
            std::string_view name = m.wire_index.name(k - m.wires.begin);
            // Only attributes are read from the text again.
            if (w.attributes.end != w.attributes.begin) {
                const char* at = m_items[w.attributes.begin].name;
                if (!restarted) m_pages.restart(at);
                else m_pages.behind(at);
                restarted = true;
            }
            bool hidden = name.starts_with('$');
            if (hidden && m_public_wires) {
                add_bits("bits", w.base, w.width, false);
                continue;
            }
            size_t one = m_build.mark();
            m_build.add_integer("hide_name", true, hidden);
            add_bits("bits", w.base, w.width, true);
            add_range(w);
            add_items("attributes", w.attributes, false);
            add_name_key(name, false, one);
        }
        m_build.add_container("netnames", true, VALUE::OBJECT, mark);
    }
};

bool digit_of_z(char c) { return c == 'z' || c == 'Z' || c == '?'; }

bool literal_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' ||
           digit_of_z(c) || c == '_';
}

}  // namespace

namespace {

bool read_rtlil(std::string_view text, HDL_YOSYS_DOC* doc, bool public_wires, RTLIL_READER::MORE more,
                std::string* error) {
    doc->clear();
    RTLIL_READER reader(text, *doc, public_wires, std::move(more));
    try {
        reader.read();
        return true;
    } catch (const READ_ERROR& e) {
        if (error) *error = "line " + std::to_string(reader.line()) + ": " + e.text;
    }
    doc->clear();
    return false;
}

// A followed file is left to the caller to read: the caller gave up on it,
// it outgrew its room, or it could not be read.
struct FOLLOW_ENDED {};

// The addresses reserved for a followed file's copy, the first the system
// grants (pages are taken only as the copy fills them).
constexpr size_t follow_rooms[] = {size_t{16} << 30, size_t{1} << 30, size_t{64} << 20};
// How long the follower waits before it looks at the file again; yosys
// writes its RTLIL 8 KB at a time, a piece every millisecond or two.
constexpr auto follow_pause = std::chrono::milliseconds(1);
// The most it copies before the reader goes on.
constexpr size_t follow_piece = size_t{1} << 20;

}  // namespace

bool hdl_yosys_read_rtlil(std::string_view text, HDL_YOSYS_DOC* doc, bool public_wires, std::string* error) {
    return read_rtlil(text, doc, public_wires, nullptr, error);
}

HDL_RTLIL_FOLLOWER::HDL_RTLIL_FOLLOWER(std::string path, HDL_YOSYS_DOC* doc, bool public_wires)
    : m_path(std::move(path)), m_doc(doc), m_public_wires(public_wires) {
    // Without a thread nothing is read: the caller reads the file.
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
}

HDL_RTLIL_FOLLOWER::~HDL_RTLIL_FOLLOWER() { stop(); }

void HDL_RTLIL_FOLLOWER::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    end_thread();
}

HDL_RTLIL_FOLLOWER::OUTCOME HDL_RTLIL_FOLLOWER::finish(const std::string& path, std::string* error) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // The same file (a move keeps it), and for a document all of it: an
    // error comes at the same line of any longer text.
    OUTCOME outcome = m_outcome;
    struct stat followed {}, at_path {};
    if (outcome == NOT_READ || ::fstat(m_fd, &followed) != 0 || ::stat(path.c_str(), &at_path) != 0 ||
        followed.st_dev != at_path.st_dev || followed.st_ino != at_path.st_ino ||
        (outcome == READ && static_cast<size_t>(at_path.st_size) != m_size))
        outcome = NOT_READ;
    end_thread();
    if (outcome == REFUSED && error) *error = m_error;
    return outcome;
}

void HDL_RTLIL_FOLLOWER::end_thread() {
    if (m_thread.joinable()) m_thread.join();
    if (m_room) ::munmap(m_room, m_room_size);
    m_room = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void HDL_RTLIL_FOLLOWER::run() {
    try {
        if (!open_file()) return;
        std::string error;
        const bool read = read_rtlil(std::string_view(m_room, 0), m_doc, m_public_wires,
                                     [this](std::string_view* text) { return more(text); }, &error);
        m_outcome = read ? READ : REFUSED;
        m_error = std::move(error);
    } catch (...) {
        // Called off, or anything that would befall the reading again when
        // the caller reads the file: the caller's reading has it.
        m_doc->clear();
        m_outcome = NOT_READ;
    }
}

// The file once yosys creates it, and room for its copy; false when it is
// not there even once the request ended (it went elsewhere, or never came).
bool HDL_RTLIL_FOLLOWER::open_file() {
    for (bool last = false;;) {
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0) break;
        if (last || (errno != ENOENT && errno != EINTR)) return false;
        last = !wait_a_moment();
    }
    for (size_t room : follow_rooms) {
        void* p = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) continue;
        m_room = static_cast<char*>(p);
        m_room_size = room;
        // Huge pages where granted: the copy taken a 4 KB page at a time
        // costs a fault a page, which made the reading half as slow again.
        mem_advise_huge_pages(m_room, room);
        return true;
    }
    return false;
}

// Waits for the file to grow, or for the request's end; false once the
// follower is to end.
bool HDL_RTLIL_FOLLOWER::wait_a_moment() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, follow_pause, [this] { return m_stop || m_done; });
    return !m_stop && !m_done;
}

// What the file holds beyond the copy, copied; false with the whole text
// once the writer is done (looked at before the last look at the file, so
// that this look sees all it wrote).
bool HDL_RTLIL_FOLLOWER::more(std::string_view* text) {
    for (;;) {
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) throw FOLLOW_ENDED{};
            done = m_done;
        }
        size_t got = 0;
        while (got < follow_piece) {
            if (m_size == m_room_size) throw FOLLOW_ENDED{};
            const ssize_t n = ::pread(m_fd, m_room + m_size, std::min(follow_piece, m_room_size - m_size),
                                      static_cast<off_t>(m_size));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw FOLLOW_ENDED{};
            if (n == 0) break;
            m_size += static_cast<size_t>(n);
            got += static_cast<size_t>(n);
        }
        *text = std::string_view(m_room, m_size);
        if (got > 0) return true;
        if (done) return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, follow_pause, [this] { return m_stop || m_done; });
    }
}

bool hdl_verilog_may_hold_z(std::string_view text) {
    if (text.find("`include") != std::string_view::npos) return true;
    for (size_t at = text.find('\''); at != std::string_view::npos; at = text.find('\'', at + 1)) {
        size_t k = at + 1;
        if (k < text.size() && (text[k] == 's' || text[k] == 'S')) ++k;
        if (k < text.size() && std::string_view("bBoOhHdD").find(text[k]) != std::string_view::npos) ++k;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
        for (; k < text.size() && literal_digit(text[k]); ++k)
            if (digit_of_z(text[k])) return true;
    }
    return false;
}

// Reading yosys' JSON netlist (the output of its write_json) for the two
// emitters of the front end: the gate-netlist builder (hdl_elaborate.h) and
// the design-model loader (ddm_yosys_json.h). Here: the document and its
// modules, the bits of a connection, cell parameters, source places, wire
// ranges and the names yosys gives. What each cell type computes is in the
// cell table of hdl_yosys_cells.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mem/mem_large.h"

// A netlist file mapped read-only into memory (read into a buffer where it
// cannot be mapped), so that the parser reads yosys' text in place; the
// parser gives the pages it has read back to the page cache as it goes
// (the text stays readable: a page is read again when touched). A fault
// maps a whole page-cache folio, so this holds the text to a small window
// where the file was written in small pieces, as yosys writes it; a file
// written in one go may be held a folio (up to a few MB) at a time.
class HDL_YOSYS_TEXT {
public:
    explicit HDL_YOSYS_TEXT(const std::string& path);
    ~HDL_YOSYS_TEXT();
    HDL_YOSYS_TEXT(const HDL_YOSYS_TEXT&) = delete;
    HDL_YOSYS_TEXT& operator=(const HDL_YOSYS_TEXT&) = delete;
    bool ok() const { return m_ok; }
    std::string_view text() const { return {m_bytes, m_size}; }

private:
    const char* m_bytes = "";
    size_t m_size = 0;
    void* m_map = nullptr;
    std::string m_copy;
    bool m_ok = false;
};

// A malformed netlist met while reading one (a missing member, a value of
// the wrong kind).
struct HDL_YOSYS_FORMAT_ERROR {
    std::string text;
};

// One value of a parsed netlist document. Strings are held by the document;
// the members of an object are in key order (as byte strings), the last of
// repeated keys kept, and the children of a value lie side by side, so that
// a value is a handle that costs nothing to pass around. Equal containers of
// scalars may share their children.
class HDL_YOSYS_VALUE {
public:
    enum KIND : uint8_t { NUL, BOOLEAN, INTEGER, NUMBER, STRING, ARRAY, OBJECT };

    KIND kind() const { return m_kind; }
    bool is_object() const { return m_kind == OBJECT; }
    bool is_array() const { return m_kind == ARRAY; }
    bool is_string() const { return m_kind == STRING; }
    bool is_number_integer() const { return m_kind == INTEGER; }

    // The member name of an object member ("" otherwise).
    std::string_view key() const { return {m_key, m_key_size}; }
    // A string's text, an integer's value: a format error for another kind.
    std::string_view text() const;
    long long integer() const;

    // Members of an object or elements of an array (none for a scalar).
    size_t size() const { return m_kind == OBJECT || m_kind == ARRAY ? m_size : 0; }
    bool empty() const { return size() == 0; }
    const HDL_YOSYS_VALUE* begin() const { return size() ? m_first : this; }
    const HDL_YOSYS_VALUE* end() const { return begin() + size(); }
    // Element k of an array: a format error when there is none.
    const HDL_YOSYS_VALUE& operator[](size_t k) const;
    // The member of an object by name: end() when it has none.
    const HDL_YOSYS_VALUE* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != end(); }
    // The member by name: a format error when it has none.
    const HDL_YOSYS_VALUE& at(std::string_view name) const;
    // A member's string or integer, or the fallback when the member is missing.
    std::string value(std::string_view name, std::string_view fallback) const;
    long long value(std::string_view name, long long fallback) const;
    long long value(std::string_view name, int fallback) const { return value(name, static_cast<long long>(fallback)); }
    // The value as compact JSON text.
    std::string dump() const;

    // Members as (name, value) pairs: for (auto& [name, v] : object.items()).
    const HDL_YOSYS_VALUE& items() const { return *this; }
    template <std::size_t I>
    decltype(auto) get() const {
        if constexpr (I == 0) return key();
        else return static_cast<const HDL_YOSYS_VALUE&>(*this);
    }

private:
    friend class HDL_YOSYS_PARSER;
    friend class HDL_YOSYS_BUILDER;
    const char* m_key = nullptr;
    // Key length and kind share a word: a value takes 24 bytes.
    uint32_t m_key_size : 24 = 0;
    KIND m_kind : 8 = NUL;
    uint32_t m_size = 0;  // text length of a string or number, child count of an array or object
    union {
        const char* m_text;
        const HDL_YOSYS_VALUE* m_first;
        long long m_integer;
    };

public:
    HDL_YOSYS_VALUE() : m_integer(0) {}
};

static_assert(sizeof(HDL_YOSYS_VALUE) == 24);

template <>
struct std::tuple_size<HDL_YOSYS_VALUE> : std::integral_constant<std::size_t, 2> {};
template <>
struct std::tuple_element<0, HDL_YOSYS_VALUE> {
    using type = std::string_view;
};
template <>
struct std::tuple_element<1, HDL_YOSYS_VALUE> {
    using type = const HDL_YOSYS_VALUE&;
};

// A set of byte strings held elsewhere (views), open addressing.
class HDL_YOSYS_BYTES_SET {
public:
    // The member equal to bytes, or an empty view: the place to insert it.
    std::string_view* find(std::string_view bytes);
    // Puts kept (equal to the bytes looked for, and held as long as the set) at place.
    void insert(std::string_view* place, std::string_view kept);
    void clear() { *this = HDL_YOSYS_BYTES_SET(); }
    size_t size() const { return m_used; }

private:
    // Large tables in huge pages where granted: each doubling writes a whole
    // new table, a page fault per 4 KiB otherwise.
    std::vector<std::string_view, MEM_LARGE_ALLOCATOR<std::string_view>> m_slots;
    size_t m_used = 0;
    void grow();
};

// A parsed netlist: the values in a few large blocks that go at once.
class HDL_YOSYS_DOC {
public:
    HDL_YOSYS_DOC();
    ~HDL_YOSYS_DOC();
    HDL_YOSYS_DOC(const HDL_YOSYS_DOC&) = delete;
    HDL_YOSYS_DOC& operator=(const HDL_YOSYS_DOC&) = delete;
    // Parses JSON text, which the document does not refer to afterwards. With public_wires
    // the netnames of wires yosys made up ("$..." names, the ones with
    // "hide_name") and the "hide_name" of cells are left out: the
    // gate-netlist emitter names nodes after public wires only, and on
    // gate-level designs the made-up ones are half the text. False (and an empty document) for text that is not JSON.
    bool parse(std::string_view text, bool public_wires = false);
    // Lets all values go at once (the document is then empty).
    void clear();
    const HDL_YOSYS_VALUE& root() const { return m_root; }
    // The "modules" object of a yosys netlist; null when it has none.
    const HDL_YOSYS_VALUE* modules() const;

private:
    friend class HDL_YOSYS_PARSER;
    friend class HDL_YOSYS_BUILDER;
    HDL_YOSYS_VALUE m_root;
    std::vector<std::unique_ptr<std::byte[]>> m_value_blocks;  // storage for values (trivially destroyed)
    std::vector<std::unique_ptr<char[]>> m_text_blocks;
    // Short strings and objects of scalars kept once (objects by the bytes of their values).
    HDL_YOSYS_BYTES_SET m_strings;
    HDL_YOSYS_BYTES_SET m_blocks;
    size_t m_values_block_size = 0;
    size_t m_values_left = 0;
    size_t m_chars_block_size = 0;
    size_t m_chars_left = 0;
    // Room for n values side by side, for n characters.
    HDL_YOSYS_VALUE* values(size_t n);
    char* chars(size_t n);
};

// Gives back the pages of a mapped netlist text (an HDL_YOSYS_TEXT's)
// behind a reader as it goes on, a step at a time; a page the reader looks
// back at is read again from the file. Text outside a mapping is left alone.
class HDL_YOSYS_PAGE_DROPPER {
public:
    explicit HDL_YOSYS_PAGE_DROPPER(std::string_view text);
    // Gives back the pages from the start (or the last restart) up to the
    // page holding at, once they make a step.
    void behind(const char* at) {
        if (m_droppable && at - m_dropped >= step) drop(at);
    }
    // Starts again from at (a reader going back over the text).
    void restart(const char* at) { m_dropped = at; }
    // Gives back everything from the start (or the last restart) on.
    void all() {
        if (m_droppable) drop(m_end);
    }

private:
    // A megabyte: each give-back clears the address translations of every
    // core the process ran on, which costs more than the pages it frees
    // when it comes every few pages.
    static constexpr ptrdiff_t step = 1 << 20;
    const char* m_dropped;
    const char* m_end;
    const char* m_begin;
    bool m_droppable;
    void drop(const char* to);
};

// Puts values into a document bottom-up, as the JSON parser does and as
// the RTLIL reader (hdl_yosys_rtlil.h) does: the values of a container
// wait until it closes, then lie side by side in the document. Strings are
// copied in, the short shared ones (member names, types, parameter values)
// once; an object of up to a few such scalars that repeats shares the block
// of the first one.
class HDL_YOSYS_BUILDER {
public:
    explicit HDL_YOSYS_BUILDER(HDL_YOSYS_DOC& doc) : m_doc(doc) {}
    // Where the values of a container being opened start.
    size_t mark() const { return m_pending.size(); }
    // A member (key "" for an array element): its key and string are kept
    // once when shared.
    void add_string(std::string_view key, bool shared_key, std::string_view text, bool shared_text);
    void add_integer(std::string_view key, bool shared_key, long long value);
    // The values from mark on become an object (members sorted by key, the
    // last of repeated keys kept) or an array, added as a member.
    void add_container(std::string_view key, bool shared_key, HDL_YOSYS_VALUE::KIND kind, size_t mark);
    // The values from mark on become the document's root object.
    void set_root(size_t mark);

protected:
    static constexpr size_t max_shared_string = 64;
    static constexpr size_t max_shared_block = 16;
    HDL_YOSYS_DOC& m_doc;
    std::vector<HDL_YOSYS_VALUE> m_pending;
    // Per pending value: a scalar its container may share (no string, or a
    // string and member name kept once).
    std::vector<uint8_t> m_pending_shared;
    bool m_last_shared = false;  // of the value just made

    std::string_view keep_text(std::string_view s, bool shared);
    // The values above mark become the container *v.
    bool close(HDL_YOSYS_VALUE* v, HDL_YOSYS_VALUE::KIND kind, size_t mark);
    void push(HDL_YOSYS_VALUE v, std::string_view key, bool shared_key);

private:
    const HDL_YOSYS_VALUE* copied_block(const HDL_YOSYS_VALUE* values, size_t n);
    const HDL_YOSYS_VALUE* shared_block(const HDL_YOSYS_VALUE* values, size_t n);
};

// The VHDL path rewrites the netlist (source places) before it is read, so
// it keeps an editable document: the "modules" object of a netlist text
// parsed into *doc (null when the text is not a yosys JSON netlist), and a
// member object of it.
const nlohmann::json* hdl_yosys_modules(std::string_view text, nlohmann::json* doc);
const nlohmann::json& hdl_yosys_member(const nlohmann::json& object, const char* name);

// The member object of a netlist object ("attributes", "parameters",
// "cells", "ports", "netnames", "connections"), or an empty object.
const HDL_YOSYS_VALUE& hdl_yosys_member(const HDL_YOSYS_VALUE& object, const char* name);
bool hdl_yosys_has_attribute(const HDL_YOSYS_VALUE& object, const char* name);

// One bit of a signal: a net (its number in *net) or a constant.
enum HDL_YOSYS_BIT { HDL_YOSYS_BIT_NET, HDL_YOSYS_BIT_0, HDL_YOSYS_BIT_1, HDL_YOSYS_BIT_X, HDL_YOSYS_BIT_Z };
HDL_YOSYS_BIT hdl_yosys_bit(const HDL_YOSYS_VALUE& bit, long long* net);

// The bits a cell connects to one of its ports, null when it has no such connection.
const HDL_YOSYS_VALUE* hdl_yosys_connection(const HDL_YOSYS_VALUE& cell, const char* port);

// The first place of an object's "src" attribute ("f.v:12.3-12.20|g.v:4"), its file
// name whole (hdl_yosys_full_name).
struct HDL_YOSYS_PLACE {
    std::string file;
    int line = 0;
    int column = 0;
};
HDL_YOSYS_PLACE hdl_yosys_place(const HDL_YOSYS_VALUE& object);

// Cell parameters: yosys writes numbers as binary digits (most significant
// first) or as integers. A parameter missing or not a number up to 62 bits
// gives the fallback.
long long hdl_yosys_param_int(const HDL_YOSYS_VALUE& cell, const char* name, long long fallback = 0);
// The bits of a parameter, least significant first ("" when missing).
std::string hdl_yosys_param_bits(const HDL_YOSYS_VALUE& cell, const char* name);
// A polarity parameter ("CLK_POLARITY", "EN_POLARITY", ...): true (the
// default) for active high.
bool hdl_yosys_active_high(const HDL_YOSYS_VALUE& cell, const char* polarity);
// A parameter value as text: binary digits become a decimal number when they
// fit (else "<n>'b<digits>"), strings stay as they are.
std::string hdl_yosys_param_text(const HDL_YOSYS_VALUE& value);

// The declared range of a wire, which yosys keeps beside its "bits": bit k
// (least significant first) of a w-bit wire is [offset+w-1:offset], or
// [offset:offset+w-1] when written upward.
struct HDL_YOSYS_RANGE {
    bool upto = false;
    long long offset = 0;
    long long index(size_t width, size_t k) const;
    int left(size_t width) const;
    int right(size_t width) const;
};
HDL_YOSYS_RANGE hdl_yosys_range(const HDL_YOSYS_VALUE& netname);

// The power-up value of a wire's bits, least significant first ("" when none).
std::string hdl_yosys_init_bits(const HDL_YOSYS_VALUE& netname);

// Whether a cell of this type instantiates a module (a user module or a
// module yosys derived from one with parameters: "$paramod\sub\W=4").
bool hdl_yosys_is_instance(std::string_view type);
// What yosys' checked hierarchy refuses in a netlist whose hierarchy was
// made without the check: an instance of a module that no module of the
// netlist defines, unless missing modules may stay (they become black boxes
// or components), and a connection to a port its module lacks, or by
// position past its last port. The first problem found: its text, worded
// as yosys words it, and the instance's cell (null for none), whose "src"
// gives the place.
struct HDL_YOSYS_HIERARCHY_PROBLEM {
    std::string text;
    const HDL_YOSYS_VALUE* cell = nullptr;
};
HDL_YOSYS_HIERARCHY_PROBLEM hdl_yosys_hierarchy_problem(const HDL_YOSYS_VALUE& modules, bool missing_may_stay);
// The entity a module stands for: the "hdlname" attribute of a derived
// module, else the name of the module it was derived from, else its name.
std::string hdl_yosys_entity_of_module(std::string_view module_name, const HDL_YOSYS_VALUE* body);

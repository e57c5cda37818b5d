// The gate-netlist emitter of the yosys JSON reader: the elaborated top
// module with every instance below it flattened into one CDB_SGATE netlist
// (hdl_elaborate.h lists the node kinds). Cells mean what the cell table
// (hdl_yosys_cells.h) says; this file decides only which nodes express it.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_yosys_cells.h"
#include "hdl/hdl_yosys_lower.h"
#include "hdl/hdl_yosys_lower_select.h"
#include "hdl/hdl_yosys_fsm.h"
#include "hdl/hdl_yosys_json.h"
#include "sgate/sgate.h"

using json = HDL_YOSYS_VALUE;

namespace {

// hdl_yosys_place's file and line. Every cell and wire carries its place,
// nearly always in the file the one before named: the whole name of the
// last file met is kept (with the folder it was made whole against).
HDL_ELAB_LOCATION location_of(const json& object) {
    const json& attributes = hdl_yosys_member(object, "attributes");
    const json* src = attributes.find("src");
    if (src == attributes.end() || !src->is_string()) return {};
    std::string_view first = src->text();
    first = first.substr(0, first.find('|'));
    const size_t colon = first.rfind(':');
    HDL_ELAB_LOCATION loc;
    if (colon != std::string_view::npos) {
        // A line of a few digits as atoi reads it, another text by atoi itself.
        std::string_view digits = first.substr(colon + 1);
        size_t n = 0;
        while (n < digits.size() && n < 9 && digits[n] >= '0' && digits[n] <= '9') ++n;
        if (n > 0 && (n == digits.size() || digits[n] < '0' || digits[n] > '9'))
            for (size_t k = 0; k < n; ++k) loc.line = 10 * loc.line + (digits[k] - '0');
        else
            loc.line = std::atoi(std::string(digits).c_str());
        first = first.substr(0, colon);
    }
    struct LAST_FILE {
        std::string text, base, full;
        bool known = false;
    };
    thread_local LAST_FILE last;
    const std::string& base = hdl_yosys_base_folder();
    if (!last.known || first != std::string_view(last.text) || base != last.base) {
        last.full = hdl_yosys_full_name(std::string(first));
        last.text = first;
        last.base = base;
        last.known = true;
    }
    loc.file = last.full;
    return loc;
}

void add_error(HDL_ELAB_RESULT& r, const std::string& text, HDL_ELAB_LOCATION loc = {}) {
    r.messages.push_back({HDL_ELAB_MESSAGE::ERROR, text, std::move(loc)});
}

enum : int { SIG_GND = -1, SIG_VCC = -2, SIG_X = -3, SIG_Z = -4 };

struct BUILD_ERROR {
    std::string text;
    HDL_ELAB_LOCATION location;
};

// Texts kept until the build ends, in blocks that grow from small (a small
// design takes little) and never move.
class TEXT_POOL {
public:
    std::string_view keep(std::string_view text) { return keep(text, {}); }
    // The two texts one after the other.
    std::string_view keep(std::string_view head, std::string_view tail) {
        const size_t size = head.size() + tail.size();
        if (size > m_left) {
            size_t block = std::min<size_t>(std::max<size_t>(2 * m_size, 1 << 12), 1 << 16);
            m_size = m_left = std::max(block, size);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_size));
        }
        char* copy = m_blocks.back().get() + (m_size - m_left);
        if (!head.empty()) std::memcpy(copy, head.data(), head.size());
        if (!tail.empty()) std::memcpy(copy + head.size(), tail.data(), tail.size());
        m_left -= size;
        return {copy, size};
    }
    void clear() { *this = TEXT_POOL(); }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_size = 0;
    size_t m_left = 0;
};

// A net of the design: its name (for messages and tri-state buses) lies in
// the builder's text pool, so that a net takes four words.
struct NET {
    int same_as = -1;  // another net this one was joined to (a port bit the child shares with another)
    uint32_t name_size = 0;
    const char* name_text = nullptr;
    CDB_SGATE_OTERM* driver = nullptr;
    CDB_SGATE_IO* bidir_pin = nullptr;
    std::string name() const { return {name_text, name_size}; }
};

struct LOAD {
    CDB_SGATE_ITERM* term;
    int sig;
};

// The net of each bit id of a module. yosys numbers a module's bits from 2
// upward, so a row indexed by id takes a few bytes a bit where a hash map
// took tens; an id far beyond any the module could have goes to a map.
class BIT_NETS {
public:
    // -1 when the bit has no net yet.
    int find(long long id) const {
        if (id >= 0 && static_cast<unsigned long long>(id) < m_row.size()) return m_row[static_cast<size_t>(id)];
        auto it = m_far.find(id);
        return it == m_far.end() ? -1 : it->second;
    }
    void set(long long id, int net) {
        if (id < 0 || id >= max_row) {
            m_far[id] = net;
            return;
        }
        auto k = static_cast<size_t>(id);
        if (k >= m_row.size()) m_row.resize(std::max(k + 1, 2 * m_row.size()), -1);
        m_row[k] = net;
    }

private:
    static constexpr long long max_row = 1 << 24;
    std::vector<int> m_row;
    std::unordered_map<long long, int> m_far;
};

// What the names of a module's wires give each instance of it, found once
// per module however often it is instantiated.
struct MODULE_NAMES {
    std::unordered_map<long long, std::string> public_name;  // bit id -> "name" / "name[i]"
    // bit id -> "mem_write_address[i]" for the hidden nets of a memory's
    // write port, which the registers of that port drive
    std::unordered_map<long long, std::string> memory_port_name;
    // A bit with a power-up value; named: whether a wire before this one
    // gave the bit its name (its net is named so when made here).
    struct INIT_BIT {
        long long id;
        char value;
        bool named;
    };
    // A wire that is not hidden, in the module's order.
    struct WIRE {
        std::string escaped;
        HDL_YOSYS_RANGE range;
        size_t width = 0;
        HDL_ELAB_LOCATION location;  // of a bus
        std::vector<INIT_BIT> init;
        std::vector<long long> fsm_bits;  // of a state register
        bool fsm = false;
    };
    std::vector<WIRE> wires;
};

// What a module's cell gives every instance of it, read from the netlist
// when the module's first instance is built: its name and kind, the row of
// the cell table, its place (the module's for a cell without one of its
// own) and whether its operands are signed (read when a builder first
// asks). Instances of one module with other parameter values have a module
// of their own (yosys derives one per set of values).
struct MODULE_CELL {
    std::string_view name;
    std::string_view type;
    const json* cell = nullptr;
    const json* connections = nullptr;  // the cell's, when it has them
    const HDL_YOSYS_CELL* row = nullptr;
    bool instance = false;
    bool decoded = false;
    signed char operands_signed = -1;  // -1 until asked
    HDL_ELAB_LOCATION location;
    // The bits of a bitwise cell's ports, found when it is first built:
    // Y's, and A's and B's bit when the port has one bit (else null).
    bool bitwise_ports_known = false;
    const json* y_bits = nullptr;
    const json* a_bit = nullptr;
    const json* b_bit = nullptr;
};

// The cells of a module in the module's order; complete once every cell
// was decoded, after which instances are built from it alone.
struct MODULE_CELLS {
    std::vector<MODULE_CELL> cells;
    bool complete = false;
};

struct SCOPE {
    std::string prefix;  // escaped '|' path of the instance with a trailing '|', "" at the block root
    std::string path;    // the same without the trailing bar (messages, partition test)
    const json* body = nullptr;
    BIT_NETS local;
    const MODULE_NAMES* names = nullptr;  // none until the scope's names are indexed
    const std::string* public_name(long long id) const {
        if (!names) return nullptr;
        auto it = names->public_name.find(id);
        return it == names->public_name.end() ? nullptr : &it->second;
    }
    std::map<std::string, int, std::less<>> counters;
    // Output net of each bit of the scope's $mux cells -> its (A, B) nets,
    // made when a memory first asks.
    std::unordered_map<int, std::pair<int, int>> mux_inputs;
    std::unordered_map<int, int> mux_select;  // and its select net
    bool mux_inputs_known = false;
    // What the scope's $pmux selects may decode, made when a $pmux first
    // asks (hdl_yosys_lower_select.h).
    HDL_SELECT_DECODES<int> decodes;
    bool decodes_known = false;
};

// One yosys cell being built, with its row of the cell table.
struct CELL {
    SCOPE& s;
    std::string_view name;
    const json& cell;
    const HDL_YOSYS_CELL& row;
    const HDL_ELAB_LOCATION& loc;
    const json* connections;  // the cell's, when it has them
    MODULE_CELL& decoded;     // what the module's first instance read of the cell
};

class SGATE_BUILDER {
public:
    SGATE_BUILDER(const json& modules, const HDL_ELAB_REQUEST& req, HDL_ELAB_RESULT& res, CDB_SGATE_HIERARCHY* h)
        : m_modules(modules), m_req(req), m_res(res), m_h(h), m_nl(h->get_netlist()) {}

    void build_top(const json& body) {
        SCOPE s;
        s.body = &body;
        index_names(s);
        make_pins(s);
        build_cells(s);
        finish();
        make_state_machines();
    }

    // (instance path, entity) of every instance, flattened or not.
    std::vector<std::pair<std::string, std::string>> m_instance_entities;

private:
    const json& m_modules;
    const HDL_ELAB_REQUEST& m_req;
    HDL_ELAB_RESULT& m_res;
    CDB_SGATE_HIERARCHY* m_h;
    CDB_SGATE_NETLIST* m_nl;
    std::deque<NET> m_nets;
    std::deque<LOAD> m_loads;
    // Tri-state drivers by net (few nets have them), in net order.
    std::map<int, std::vector<CDB_SGATE_OTERM*>> m_tri_drivers;
    // Node names given so far, their text in blocks of their own.
    HDL_YOSYS_BYTES_SET m_used;
    TEXT_POOL m_used_text;
    TEXT_POOL m_net_names;
    std::vector<std::pair<std::string, std::vector<int>>> m_fsm_wires;  // name, nets
    std::unordered_map<const json*, std::unordered_set<std::string_view>> m_state_registers;  // by module
    std::unordered_map<const json*, std::unique_ptr<MODULE_NAMES>> m_module_names;           // by module
    std::unordered_map<const json*, std::unique_ptr<MODULE_CELLS>> m_module_cells;           // by module
    std::unordered_map<int, CDB_SGATE_NODE*> m_reg_of_net;
    std::unordered_map<int, char> m_init;  // net -> '0' / '1' power-up value
    uint32_t m_pin_number = 0;

    // ---- names -------------------------------------------------------------

    const std::unordered_set<std::string_view>& state_registers(const json& module) {
        auto it = m_state_registers.find(&module);
        if (it == m_state_registers.end()) it = m_state_registers.emplace(&module, hdl_yosys_state_registers(module)).first;
        return it->second;
    }

    // The bits a memory's write ports read ("mem_write_address[0]" ...): a
    // register whose input is one of them (the memory took the register
    // into its port) and whose output has no source name is named after it.
    void index_memory_port_names(const json& body, MODULE_NAMES& m) {
        static const std::pair<const char*, const char*> ports[] = {
            {"WR_ADDR", "_write_address"}, {"WR_DATA", "_write_data"}, {"WR_EN", "_write_enable"}};
        for (auto& [name, cell] : hdl_yosys_member(body, "cells").items()) {
            const std::string_view type = cell.at("type").text();
            if (type != "$mem_v2" && type != "$mem") continue;
            std::string memory = cell.contains("parameters") && cell.at("parameters").contains("MEMID")
                                     ? hdl_yosys_param_text(cell.at("parameters").at("MEMID"))
                                     : std::string(name);
            if (memory.starts_with('\\')) memory.erase(0, 1);
            const json& connections = hdl_yosys_member(cell, "connections");
            for (const auto& [port, suffix] : ports) {
                if (!connections.contains(port)) continue;
                const json& bits = connections.at(port);
                const std::string base = hdb_escape_level(memory) + suffix;
                for (size_t k = 0; k < bits.size(); ++k)
                    if (bits[k].is_number_integer())
                        m.memory_port_name.emplace(bits[k].integer(),
                                                   bits.size() == 1 ? base : base + "[" + std::to_string(k) + "]");
            }
        }
    }

    const MODULE_NAMES& module_names(const json& body) {
        std::unique_ptr<MODULE_NAMES>& known = m_module_names[&body];
        if (known) return *known;
        auto m = std::make_unique<MODULE_NAMES>();
        index_memory_port_names(body, *m);
        for (auto& [name, nn] : hdl_yosys_member(body, "netnames").items()) {
            if (nn.value("hide_name", 0) != 0) continue;
            const json& bits = nn.at("bits");
            MODULE_NAMES::WIRE& wire = m->wires.emplace_back();
            wire.range = hdl_yosys_range(nn);
            const size_t w = wire.width = bits.size();
            wire.escaped = hdb_escape_level(name);
            if (w > 1) wire.location = location_of(nn);
            std::string init = hdl_yosys_init_bits(nn);
            for (size_t k = 0; k < init.size() && k < w; ++k)
                if ((init[k] == '0' || init[k] == '1') && bits[k].is_number_integer())
                    wire.init.push_back({bits[k].integer(), init[k], m->public_name.contains(bits[k].integer())});
            wire.fsm = m_req.detect_state_machines && state_registers(body).count(name);
            for (size_t k = 0; k < w; ++k) {
                if (!bits[k].is_number_integer()) continue;
                long long id = bits[k].integer();
                m->public_name.emplace(id, w == 1 ? wire.escaped
                                                  : wire.escaped + "[" + std::to_string(wire.range.index(w, k)) + "]");
                if (wire.fsm) wire.fsm_bits.push_back(id);
            }
        }
        known = std::move(m);
        return *known;
    }

    void index_names(SCOPE& s) {
        s.names = &module_names(*s.body);
        for (const MODULE_NAMES::WIRE& wire : s.names->wires) {
            const size_t w = wire.width;
            if (w > 1) {
                m_res.groups.push_back({s.prefix + wire.escaped, wire.range.left(w), wire.range.right(w)});
                if (!wire.location.empty()) locate(nullptr, s.prefix + wire.escaped, wire.location);
            }
            for (const MODULE_NAMES::INIT_BIT& b : wire.init) m_init[net_of(s, b.id, b.named)] = b.value;
            std::vector<int> fsm_nets;
            for (long long id : wire.fsm_bits) fsm_nets.push_back(net_of(s, id));
            if (wire.fsm && !fsm_nets.empty()) m_fsm_wires.emplace_back(s.prefix + wire.escaped, std::move(fsm_nets));
        }
    }

    std::string unique(const std::string& full) {
        if (take(full)) return full;
        for (int n = 1;; ++n) {
            std::string t = full + "~" + std::to_string(n);
            if (take(t)) return t;
        }
    }

    // Whether name was free (it is taken now).
    bool take(std::string_view name) {
        std::string_view* place = m_used.find(name);
        if (!place->empty()) return false;
        m_used.insert(place, m_used_text.keep(name));
        return true;
    }

    // Name of a node: the public name of the bit it drives when there is one,
    // else "<Kind><n>" per scope ("~<bit>" added for one bit of a wider cell).
    std::string cell_node_name(SCOPE& s, std::string_view cell_name, const char* kind, const json* out_bit,
                               int bit, int width, int* kind_number) {
        if (out_bit && out_bit->is_number_integer()) {
            if (const std::string* name = s.public_name(out_bit->integer())) return unique(s.prefix + *name);
        }
        if (!cell_name.empty() && cell_name[0] != '$' && width <= 1) return unique(s.prefix + hdb_escape_level(cell_name));
        if (*kind_number < 0) {
            auto it = s.counters.find(std::string_view(kind));
            if (it == s.counters.end()) it = s.counters.emplace(kind, 0).first;
            *kind_number = it->second++;
        }
        // One text, written once: "<prefix><Kind><n>[~<bit>]".
        char number[16], bit_number[16];
        const char* number_end = std::to_chars(number, number + sizeof number, *kind_number).ptr;
        const char* bit_end = width > 1 ? std::to_chars(bit_number, bit_number + sizeof bit_number, bit).ptr : bit_number;
        const std::string_view kind_text = kind;
        std::string base;
        base.reserve(s.prefix.size() + kind_text.size() + (number_end - number) + 1 + (bit_end - bit_number));
        base.append(s.prefix).append(kind_text).append(number, static_cast<size_t>(number_end - number));
        if (width > 1) base.append(1, '~').append(bit_number, static_cast<size_t>(bit_end - bit_number));
        return unique(base);
    }

    // Names the nodes of one cell; the cell takes one number of its scope,
    // whatever kinds its nodes have.
    struct CELL_NAMER {
        SGATE_BUILDER& b;
        CELL& c;
        int number = -1;
        std::string operator()(const char* kind, const json* out_bit, int bit, int width) {
            if (std::string port = memory_port_of_register(bit); !port.empty() && !has_public_name(out_bit))
                return b.unique(c.s.prefix + port);
            return b.cell_node_name(c.s, c.name, kind, out_bit, bit, width, &number);
        }
        bool has_public_name(const json* out_bit) const {
            return out_bit && out_bit->is_number_integer() && c.s.public_name(out_bit->integer());
        }
        // The write-port bit of a memory that this register bit's input
        // feeds (the memory takes the register into its port), "" for none.
        std::string memory_port_of_register(int bit) const {
            if (!c.s.names || c.s.names->memory_port_name.empty() || !c.cell.contains("connections")) return {};
            const json& connections = c.cell.at("connections");
            if (!connections.contains("D")) return {};
            const json& d = connections.at("D");
            if (bit < 0 || static_cast<size_t>(bit) >= d.size() || !d[static_cast<size_t>(bit)].is_number_integer())
                return {};
            auto it = c.s.names->memory_port_name.find(d[static_cast<size_t>(bit)].integer());
            return it == c.s.names->memory_port_name.end() ? std::string() : it->second;
        }
    };

    template <typename NODE>
    NODE* add(NODE* node, const std::string& name, const HDL_ELAB_LOCATION& loc) {
        node->set_string_name(name);
        m_nl->add_node(node);
        if (!loc.empty()) locate(node, {}, loc);
        return node;
    }

    // Source locations wait in a compact list (a node, or the next group
    // name, with a file number and a line) and go into the result's map in
    // the same order once the document is gone, so that the map does not
    // add to the document's peak.
    struct LOCATED {
        CDB_SGATE_NODE* node;  // null: the next of m_located_groups
        uint32_t file;
        int line;
    };
    std::deque<LOCATED> m_located;
    std::vector<std::string> m_located_groups;
    std::vector<std::string> m_files;
    std::unordered_map<std::string, uint32_t> m_file_numbers;
    uint32_t m_last_file = 0;  // the number of the file met last (nearly always the next one's)

    void locate(CDB_SGATE_NODE* node, std::string group, const HDL_ELAB_LOCATION& loc) {
        if (m_files.empty() || m_files[m_last_file] != loc.file) {
            auto [it, fresh] = m_file_numbers.try_emplace(loc.file, static_cast<uint32_t>(m_files.size()));
            if (fresh) m_files.push_back(loc.file);
            m_last_file = it->second;
        }
        if (!node) m_located_groups.push_back(std::move(group));
        m_located.push_back({node, m_last_file, loc.line});
    }

public:
    // Lets the building tables go and fills the result's locations, or with
    // to_result false keeps them for the names (place_of).
    void finish_locations(bool to_result = true) {
        m_nets = {};
        m_loads = {};
        m_tri_drivers = {};
        m_used.clear();
        m_used_text.clear();
        m_net_names.clear();
        m_reg_of_net = {};
        m_init = {};
        m_module_names.clear();
        m_module_cells.clear();
        if (!to_result) {
            index_places();
            return;
        }
        m_res.locations.reserve(m_res.locations.size() + m_located.size());
        size_t group = 0;
        for (const LOCATED& l : m_located) {
            std::string name = l.node ? l.node->get_string_name() : std::move(m_located_groups[group++]);
            m_res.locations.emplace(std::move(name), HDL_ELAB_LOCATION{m_files[l.file], l.line});
        }
        m_located = {};
        m_located_groups = {};
    }

    // The place of a node or group name as the result's locations would
    // give it (the first place met of that name).
    HDL_ELAB_PLACE place_of(std::string_view name) const {
        if (m_place_index.empty()) return {};
        const size_t mask = m_place_index.size() - 1;
        for (size_t i = std::hash<std::string_view>{}(name) & mask;; i = (i + 1) & mask) {
            const uint32_t k = m_place_index[i];
            if (k == NO_PLACE) return {};
            if (m_place_names[k] == name) return {&m_files[m_located[k].file], m_located[k].line};
        }
    }

private:
    // The located names (a node's own text, or a group's) and an
    // open-addressed index of the first entry of each name.
    static constexpr uint32_t NO_PLACE = 0xFFFFFFFFu;
    std::vector<std::string_view> m_place_names;
    std::deque<std::string> m_place_texts;  // names of nodes without a text of their own
    std::vector<uint32_t> m_place_index;

    void index_places() {
        m_place_names.reserve(m_located.size());
        size_t group = 0;
        for (const LOCATED& l : m_located) {
            if (!l.node) {
                m_place_names.emplace_back(m_located_groups[group++]);
            } else if (l.node->has_string_name()) {
                m_place_names.push_back(l.node->get_string_name_view());
            } else {
                m_place_names.emplace_back(m_place_texts.emplace_back(l.node->get_string_name()));
            }
        }
        size_t size = 16;
        while (size < 2 * m_place_names.size()) size *= 2;
        m_place_index.assign(size, NO_PLACE);
        const size_t mask = size - 1;
        for (uint32_t k = 0; k < m_place_names.size(); ++k) {
            for (size_t i = std::hash<std::string_view>{}(m_place_names[k]) & mask;; i = (i + 1) & mask) {
                uint32_t& slot = m_place_index[i];
                if (slot == NO_PLACE) {
                    slot = k;
                    break;
                }
                if (m_place_names[slot] == m_place_names[k]) break;  // the first place of the name stays
            }
        }
    }

    // ---- signals -----------------------------------------------------------

    int new_net(std::string_view name, std::string_view tail = {}) {
        std::string_view kept = m_net_names.keep(name, tail);
        m_nets.push_back(NET{});
        m_nets.back().name_size = static_cast<uint32_t>(kept.size());
        m_nets.back().name_text = kept.data();
        return static_cast<int>(m_nets.size()) - 1;
    }

    // The net of a bit of the scope, made when the bit has none yet: named
    // after the bit's wire when it has one (and named: when its wire was
    // met already), else after the bit.
    int net_of(SCOPE& s, long long id, bool named = true) {
        if (int n = s.local.find(id); n >= 0) return n;
        const std::string* pn = named ? s.public_name(id) : nullptr;
        char bit[24] = {'$'};
        const std::string_view tail =
            pn ? std::string_view(*pn) : std::string_view(bit, std::to_chars(bit + 1, bit + sizeof bit, id).ptr - bit);
        int n = new_net(s.prefix, tail);
        s.local.set(id, n);
        return n;
    }

    int sig_of(SCOPE& s, const json& bit) {
        long long id = 0;
        switch (hdl_yosys_bit(bit, &id)) {
        case HDL_YOSYS_BIT_NET: return net_of(s, id);
        case HDL_YOSYS_BIT_0: return SIG_GND;
        case HDL_YOSYS_BIT_1: return SIG_VCC;
        case HDL_YOSYS_BIT_Z: return SIG_Z;
        case HDL_YOSYS_BIT_X: break;
        }
        return SIG_X;
    }

    std::vector<int> sig(SCOPE& s, const json& cell, const char* port) {
        return sig_of_bits(s, cell, hdl_yosys_connection(cell, port), port);
    }
    // The signals of a port's bits (null: the cell has no such port).
    std::vector<int> sig_of_bits(SCOPE& s, const json& cell, const json* bits, const char* port) {
        if (!bits) {
            HDL_ELAB_LOCATION loc = location_of(cell);
            if (loc.empty() || loc.line <= 0) loc = location_of(*s.body);
            throw BUILD_ERROR{std::string("cell has no connection ") + port, loc};
        }
        std::vector<int> out;
        out.reserve(bits->size());
        for (const json& b : *bits) out.push_back(sig_of(s, b));
        return out;
    }
    std::vector<int> sig(CELL& c, const char* port) {
        if (!c.connections) return sig(c.s, c.cell, port);
        const json* bits = c.connections->find(port);
        return sig_of_bits(c.s, c.cell, bits == c.connections->end() ? nullptr : bits, port);
    }

    static const json& port_bits(const json& cell, const char* port) { return cell.at("connections").at(port); }
    static const json& port_bits(const CELL& c, const char* port) {
        return c.connections ? c.connections->at(port) : port_bits(c.cell, port);
    }

    static std::vector<int> extend(std::vector<int> v, size_t w, bool is_signed) {
        int fill = is_signed && !v.empty() ? v.back() : SIG_GND;
        v.resize(w, fill);
        return v;
    }

    void load(CDB_SGATE_ITERM* t, int s, bool inv = false) {
        if (inv) t->set_invert();
        m_loads.push_back({t, s});
    }

    // The net a net stands for once nets were joined.
    int net(int s) {
        while (m_nets[s].same_as >= 0) s = m_nets[s].same_as;
        return s;
    }

    void drive(int s, CDB_SGATE_OTERM* o, const HDL_ELAB_LOCATION& loc) {
        if (s < 0) return;  // an output tied to a constant by the netlist: no reader
        NET& n = m_nets[net(s)];
        if (n.driver) return conflicting_drivers(n, o, loc);
        n.driver = o;
    }

    // Two strong drivers of one net: the first one keeps it.
    void conflicting_drivers(const NET& n, CDB_SGATE_OTERM* second, const HDL_ELAB_LOCATION& loc) {
        auto node_name = [](CDB_SGATE_OTERM* o) {
            CDB_SGATE_NODE* node = o ? o->get_owner() : nullptr;
            return node ? "\"" + node->get_string_name() + "\"" : std::string("?");
        };
        m_res.messages.push_back({HDL_ELAB_MESSAGE::WARNING,
                                  "net \"" + n.name() + "\" has conflicting drivers " + node_name(n.driver) + " and " +
                                      node_name(second) + "; the first one drives it",
                                  loc});
    }

    void drive_tri(int s, CDB_SGATE_OTERM* o) {
        if (s >= 0) m_tri_drivers[net(s)].push_back(o);
    }

    // One net from two: a child's port bits that yosys made one bit (an
    // input passed on to an output, one parent bit on two ports).
    void join(int a, int b, const HDL_ELAB_LOCATION& loc) {
        a = net(a);
        b = net(b);
        if (a == b) return;
        NET& to = m_nets[a];
        NET& from = m_nets[b];
        from.same_as = a;
        if (from.driver) drive(a, from.driver, loc);
        if (auto it = m_tri_drivers.find(b); it != m_tri_drivers.end()) {
            std::vector<CDB_SGATE_OTERM*> moved = std::move(it->second);
            m_tri_drivers.erase(it);
            std::vector<CDB_SGATE_OTERM*>& into = m_tri_drivers[a];
            into.insert(into.end(), moved.begin(), moved.end());
        }
        if (!to.bidir_pin) to.bidir_pin = from.bidir_pin;
        from.driver = nullptr;
        from.bidir_pin = nullptr;
    }

    // Fresh nets for the inner results of a cell.
    std::vector<int> nets_named(const std::string& name, size_t w) {
        std::vector<int> out(w);
        for (int& n : out) n = new_net(name);
        return out;
    }

    // Output bits an operator has beyond Y's width.
    std::vector<int> padded_outputs(const std::vector<int>& y, size_t w) {
        std::vector<int> out = y;
        for (size_t k = y.size(); k < w; ++k) out.push_back(new_net("unused"));
        return out;
    }

    // ---- pins --------------------------------------------------------------

    void make_pins(SCOPE& s) {
        const json& netnames = hdl_yosys_member(*s.body, "netnames");
        for (auto& [name, port] : hdl_yosys_member(*s.body, "ports").items()) {
            std::string dir = port.value("direction", "input");
            const json& bits = port.at("bits");
            HDL_ELAB_LOCATION loc;
            HDL_YOSYS_RANGE range;
            if (auto nn = netnames.find(name); nn != netnames.end()) {
                loc = location_of(*nn);
                range = hdl_yosys_range(*nn);
            }
            std::string esc = hdb_escape_level(name);
            size_t w = bits.size();
            for (size_t k = 0; k < w; ++k) {
                std::string pin_name = w == 1 ? esc : esc + "[" + std::to_string(range.index(w, k)) + "]";
                CDB_IO_TYPE t = dir == "input" ? CDB_IO_INPUT : dir == "output" ? CDB_IO_OUTPUT : CDB_IO_BIDIR;
                auto* pin = add(new CDB_SGATE_IO(m_pin_number++, t), unique(pin_name), loc);
                int sg = sig_of(s, bits[k]);
                if (t == CDB_IO_INPUT) {
                    drive(sg, pin->get_oterm(0), loc);
                } else if (t == CDB_IO_OUTPUT) {
                    load(pin->get_iterm(0), sg);
                } else if (sg >= 0) {
                    drive(sg, pin->get_oterm(0), loc);
                    m_nets[net(sg)].bidir_pin = pin;
                }
            }
        }
    }

    // ---- cells -------------------------------------------------------------

    // The cells of the scope's module: read from the netlist while its first
    // instance is built, from what that reading kept for every later one.
    void build_cells(SCOPE& s) {
        MODULE_CELLS& known = module_cells(*s.body);
        if (known.complete) {
            for (MODULE_CELL& m : known.cells) build_cell(s, m);
            return;
        }
        size_t k = 0;
        for (auto& [name, cell] : hdl_yosys_member(*s.body, "cells").items()) {
            if (k == known.cells.size()) known.cells.emplace_back();
            MODULE_CELL& m = known.cells[k++];
            if (!m.decoded) decode_cell(s, name, cell, m);
            build_cell(s, m);
        }
        known.complete = true;
    }

    MODULE_CELLS& module_cells(const json& body) {
        std::unique_ptr<MODULE_CELLS>& known = m_module_cells[&body];
        if (!known) {
            known = std::make_unique<MODULE_CELLS>();
            known->cells.resize(hdl_yosys_member(body, "cells").size());
        }
        return *known;
    }

    // A cell yosys made without a place of its own (some of proc's) is
    // reported at its module.
    static void decode_cell(const SCOPE& s, std::string_view name, const json& cell, MODULE_CELL& m) {
        m.name = name;
        m.cell = &cell;
        m.type = cell.at("type").text();
        m.instance = hdl_yosys_is_instance(m.type);
        if (!m.instance) {
            m.location = location_of(cell);
            if (m.location.empty() || m.location.line <= 0) m.location = location_of(*s.body);
            m.row = hdl_yosys_cell(m.type);
            if (const json* connections = cell.find("connections"); connections != cell.end())
                m.connections = connections;
        }
        m.decoded = true;
    }

    void build_cell(SCOPE& s, MODULE_CELL& m) {
        if (m.instance) build_instance(s, m.name, m.type, *m.cell);
        else build_primitive(s, m);
    }

    void build_instance(SCOPE& s, std::string_view name, std::string_view type, const json& cell) {
        std::string path = s.prefix + hdb_escape_level(name);
        auto mit = m_modules.find(type);
        const json* body = mit != m_modules.end() ? &*mit : nullptr;
        bool blackbox = body && hdl_yosys_has_attribute(*body, "blackbox");
        std::string entity = hdl_yosys_entity_of_module(type, body);
        m_instance_entities.emplace_back(path, entity);
        if (body && !blackbox && !m_req.partition_instances.count(path)) {
            record_instance_parameters(path, cell, body);
            return flatten_instance(s, path, cell, *body);
        }
        HDL_ELAB_LOCATION loc = location_of(cell);
        auto* comp = add(new CDB_SGATE_COMPONENT(nullptr), unique(path), loc);
        comp->set_library_name("work");
        if (blackbox) comp->set_component_flags(comp->get_component_flags() | CDB_SGATE_COMPONENT::FLAG_CELL_CANDIDATE);
        // A partition's instance of a declared module (its RTL or a stub of
        // it): the declaration gives the ports.
        if (body && m_req.partition_instances.count(path)) {
            comp->set_component_flags(comp->get_component_flags() | CDB_SGATE_COMPONENT::FLAG_DECLARED);
            comp->set_component_kind(1);
        }
        set_component_parameters(comp, cell, body);
        connect_component(s, comp, cell, body, loc);
        if (!body && is_device_cell(entity)) return;
        if (!body && !m_req.partition_instances.count(path) && m_req.existence_checker &&
            m_req.existence_checker->entity_exists(entity, path, true))
            return;
        if (!body) m_res.undefined.push_back({path, entity, loc, comp});
        if (!body && !m_req.partition_instances.count(path))
            add_error(m_res, "Instance \"" + path + "\" instantiates undefined entity \"" + entity + "\"", loc);
    }

    void flatten_instance(SCOPE& s, const std::string& path, const json& cell, const json& body) {
        SCOPE child;
        child.prefix = path + "|";
        child.path = path;
        child.body = &body;
        // Port bits of the child take the parent's signals first.
        bind_child_ports(s, child, cell, body);
        index_names(child);
        build_cells(child);
    }

    bool is_device_cell(const std::string& entity) const {
        return m_req.device_cell_port && m_req.device_cell_port(entity, "", nullptr);
    }

    // A port of a device cell the sources do not declare: its direction as
    // the device library gives it.
    std::string device_cell_port_direction(const json& cell, std::string_view port) const {
        int dir = 0;
        if (!m_req.device_cell_port ||
            !m_req.device_cell_port(std::string(cell.at("type").text()), std::string(port), &dir))
            return "input";
        return dir == 1 ? "output" : dir == 2 ? "inout" : "input";
    }

    // A derived module holds the instance's parameter values itself.
    static const json* instance_parameters(const json& cell, const json* body) {
        const json* params = cell.contains("parameters") ? &cell.at("parameters") : nullptr;
        if ((!params || params->empty()) && body && body->contains("parameter_default_values"))
            params = &body->at("parameter_default_values");
        return params && params->is_object() ? params : nullptr;
    }

    static void set_component_parameters(CDB_SGATE_COMPONENT* comp, const json& cell, const json* body) {
        if (const json* params = instance_parameters(cell, body))
            for (auto& [pn, pv] : params->items()) comp->set_parameter(std::string(pn), hdl_yosys_param_text(pv), 531);
    }

    void record_instance_parameters(const std::string& path, const json& cell, const json* body) {
        const json* params = instance_parameters(cell, body);
        if (!params || params->empty()) return;
        auto& record = m_res.instance_parameters.emplace_back(path, std::vector<std::pair<std::string, std::string>>{});
        for (auto& [pn, pv] : params->items()) record.second.emplace_back(std::string(pn), hdl_yosys_param_text(pv));
    }

    // Every port bit of a known module gets its entry, also one the instance
    // leaves open (the child's undriven-output check asks whether anything
    // outside uses it); bits carry their declared index.
    void connect_component(SCOPE& s, CDB_SGATE_COMPONENT* comp, const json& cell, const json* body,
                           const HDL_ELAB_LOCATION& loc) {
        static const json none;
        const json& dirs = hdl_yosys_member(cell, "port_directions");
        const json& conns = hdl_yosys_member(cell, "connections");
        const json& ports = body ? hdl_yosys_member(*body, "ports") : none;
        const json& nns = body ? hdl_yosys_member(*body, "netnames") : none;
        std::vector<std::string_view> names;
        for (auto& [port, pdef] : ports.items()) names.push_back(port);
        for (auto& [port, bits] : conns.items())
            if (!ports.contains(port)) names.push_back(port);
        for (std::string_view port : names) {
            auto pit = ports.find(port);
            auto cit = conns.find(port);
            std::string d = "input";
            if (dirs.contains(port)) d = dirs.at(port).text();
            else if (pit != ports.end()) d = pit->value("direction", "input");
            else if (!body) d = device_cell_port_direction(cell, port);
            size_t w = pit != ports.end() ? (pit->contains("bits") ? pit->at("bits").size() : 0) : cit->size();
            auto nn = nns.find(port);
            HDL_YOSYS_RANGE range = nn != nns.end() ? hdl_yosys_range(*nn) : HDL_YOSYS_RANGE{};
            auto pd = d == "output"  ? CDB_SGATE_COMPONENT::PORT_OUTPUT
                      : d == "inout" ? CDB_SGATE_COMPONENT::PORT_BIDIR
                                     : CDB_SGATE_COMPONENT::PORT_INPUT;
            for (size_t k = 0; k < w; ++k) {
                std::string pname(port);
                if (w != 1) {
                    pname += '[';
                    pname += std::to_string(range.index(w, k));
                    pname += ']';
                }
                CDB_SGATE_ITERM* it = nullptr;
                CDB_SGATE_OTERM* ot = nullptr;
                comp->retrieve_known_port(pname, pd, &it, &ot, true);
                if (cit == conns.end() || k >= cit->size()) continue;
                int sg = sig_of(s, (*cit)[k]);
                if (it) load(it, sg);
                if (!ot) continue;
                if (pd == CDB_SGATE_COMPONENT::PORT_BIDIR) drive_tri(sg, ot);
                else drive(sg, ot, loc);
            }
        }
    }

    void bind_child_ports(SCOPE& parent, SCOPE& child, const json& cell, const json& body) {
        const json& conns = hdl_yosys_member(cell, "connections");
        for (auto& [port, pdef] : hdl_yosys_member(body, "ports").items()) {
            const json& cbits = pdef.at("bits");
            auto cit = conns.find(port);
            std::string dir = pdef.value("direction", "input");
            for (size_t k = 0; k < cbits.size(); ++k) {
                const json& inner = cbits[k];
                int outer = SIG_Z;
                if (cit != conns.end() && k < cit->size()) outer = sig_of(parent, (*cit)[k]);
                if (!inner.is_number_integer()) {
                    // A port bit the child ties to a constant: an output drives it.
                    if (dir != "input" && outer >= 0) {
                        int c = inner.text() == "1" ? SIG_VCC : SIG_GND;
                        if (inner.text() == "1" || inner.text() == "0")
                            constant_driver(outer, c, location_of(cell));
                    }
                    continue;
                }
                long long id = inner.integer();
                if (outer >= 0) {
                    if (int known = child.local.find(id); known < 0) child.local.set(id, outer);
                    else join(known, outer, location_of(cell));
                } else {
                    int n = net_of(child, id);
                    // An input tied to a constant from outside: a buffer from the constant.
                    if (dir == "input" && outer != SIG_Z) constant_driver(n, outer, location_of(cell));
                }
            }
        }
    }

    void constant_driver(int net, int c, const HDL_ELAB_LOCATION& loc = {}) {
        auto* g = add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1), unique("const~"), {});
        load(g->get_iterm(0), c == SIG_X ? SIG_GND : c);
        drive(net, g->get_oterm(0), loc);
    }

    // ---- primitive cells ---------------------------------------------------

    void build_primitive(SCOPE& s, MODULE_CELL& m) {
        if (!m.row)
            throw BUILD_ERROR{"cell \"" + std::string(m.name) + "\" of kind " + std::string(m.type) +
                                  " is not supported by the elaborator",
                              m.location};
        CELL c{s, m.name, *m.cell, *m.row, m.location, m.connections, m};
        switch (m.row->family) {
        case HDL_CELL_BITWISE: return build_bitwise(c);
        case HDL_CELL_REDUCE: return build_reduce(c);
        case HDL_CELL_LOGIC: return build_logic(c);
        case HDL_CELL_COMPARE: return build_compare(c);
        case HDL_CELL_ARITH: return build_arith(c);
        case HDL_CELL_SHIFT: return build_shift(c);
        case HDL_CELL_POWER: return build_power(c);
        case HDL_CELL_MUX: return build_mux(c);
        case HDL_CELL_PMUX: return build_mux(c);
        case HDL_CELL_FLIP_FLOP: return build_ff(c);
        case HDL_CELL_LATCH: return build_latch(c);
        case HDL_CELL_TRIBUF: return build_tribuf(c);
        case HDL_CELL_MEMORY: return build_memory(c);
        case HDL_CELL_SCOPE:
        case HDL_CELL_CHECK: return;  // no logic
        }
    }

    static bool operands_signed(CELL& c) {
        if (c.decoded.operands_signed < 0) c.decoded.operands_signed = hdl_yosys_operands_signed(c.cell, c.row);
        return c.decoded.operands_signed != 0;
    }

    // The bit of a one-bit port of the cell; null when the cell has no such
    // port or it has another width.
    static const json* single_bit(const CELL& c, const char* port) {
        const json* bits = c.connections->find(port);
        return bits != c.connections->end() && bits->is_array() && bits->size() == 1 ? &(*bits)[0] : nullptr;
    }

    void build_bitwise(CELL& c) {
        CELL_NAMER name_for{*this, c};
        MODULE_CELL& m = c.decoded;
        if (!m.bitwise_ports_known) {
            m.y_bits = &port_bits(c, "Y");
            m.a_bit = single_bit(c, "A");
            m.b_bit = c.row.form.unary ? nullptr : single_bit(c, "B");
            m.bitwise_ports_known = true;
        }
        const json& yb = *m.y_bits;
        // One bit on every port, as in a netlist of gates: the signals of
        // the bits as they are, in the order the general case makes them.
        if (const json *ab = m.a_bit, *bb = m.b_bit; yb.size() == 1 && ab && (c.row.form.unary || bb)) {
            const int y = sig_of(c.s, yb[0]);
            operands_signed(c);
            const int a = sig_of(c.s, *ab);
            const int b = bb ? sig_of(c.s, *bb) : SIG_X;
            std::string nm = name_for(c.row.node_kind, &yb[0], 0, 1);
            if (c.row.form.unary && c.row.gate == CDB_COMB_AND) buffer_node(nm, a, y, c.loc);
            else if (c.row.form.unary) gate(nm, c.row.gate, false, {a}, y, c.loc);
            else gate(nm, c.row.gate, c.row.form.invert, {a, b}, y, c.loc);
            return;
        }
        std::vector<int> y = sig(c, "Y");
        bool sg = operands_signed(c);
        std::vector<int> a = extend(sig(c, "A"), y.size(), sg), b;
        if (!c.row.form.unary) b = extend(sig(c, "B"), y.size(), sg);
        int w = static_cast<int>(y.size());
        for (int k = 0; k < w; ++k) {
            std::string nm = name_for(c.row.node_kind, &yb[k], k, w);
            if (c.row.form.unary && c.row.gate == CDB_COMB_AND) buffer_node(nm, a[k], y[k], c.loc);
            else if (c.row.form.unary) gate(nm, c.row.gate, false, {a[k]}, y[k], c.loc);
            else gate(nm, c.row.gate, c.row.form.invert, {a[k], b[k]}, y[k], c.loc);
        }
    }

    void build_reduce(CELL& c) {
        CELL_NAMER name_for{*this, c};
        const json& yb = port_bits(c, "Y");
        std::vector<int> y = sig(c, "Y"), a = sig(c, "A");
        gate(name_for(c.row.node_kind, &yb[0], 0, 1), c.row.gate, c.row.form.invert, a, y[0], c.loc);
        tie_rest_low(y, 1);
    }

    void build_logic(CELL& c) {
        CELL_NAMER name_for{*this, c};
        const json& yb = port_bits(c, "Y");
        std::vector<int> y = sig(c, "Y");
        std::string nm = name_for(c.row.node_kind, &yb[0], 0, 1);
        int ra = reduce_or(nm + "~a", sig(c, "A"), c.loc);
        int rb = reduce_or(nm + "~b", sig(c, "B"), c.loc);
        comb(nm, c.row.gate, {ra, rb}, y[0], c.loc);
        tie_rest_low(y, 1);
    }

    void build_compare(CELL& c) {
        CELL_NAMER name_for{*this, c};
        const json& yb = port_bits(c, "Y");
        std::vector<int> y = sig(c, "Y"), a = sig(c, "A"), b = sig(c, "B");
        size_t w = std::max(a.size(), b.size());
        bool sg = operands_signed(c);
        a = extend(a, w, sg);
        b = extend(b, w, sg);
        if (c.row.form.swap) std::swap(a, b);
        bool invert = c.row.form.invert;
        std::string nm = name_for(c.row.node_kind, invert ? nullptr : &yb[0], 0, 1);
        int result = invert ? new_net(nm) : y[0];
        oper(nm, c.row.op, a, b, -1, {result}, sg, c.loc);
        if (invert) comb(name_for("Not", &yb[0], 0, 1), CDB_COMB_NOT, {result}, y[0], c.loc);
        tie_rest_low(y, 1);
    }

    void build_arith(CELL& c) {
        CELL_NAMER name_for{*this, c};
        std::vector<int> y = sig(c, "Y");
        bool sg = operands_signed(c);
        std::vector<int> a = sig(c, "A"), b = c.row.form.unary ? std::vector<int>{} : sig(c, "B");
        size_t w = std::max({a.size(), b.size(), y.size()});
        if (c.row.form.negate) {
            b = extend(a, w, sg);
            a = extend({}, w, false);
        } else {
            a = extend(a, w, sg);
            b = extend(b, w, sg);
        }
        std::vector<int> out = padded_outputs(y, w);
        std::string nm = name_for(c.row.node_kind, nullptr, 0, 1);
        oper(nm, c.row.op, a, b, c.row.form.subtract ? SIG_GND : -1, out, sg, c.loc);
    }

    // A signed amount of $shift / $shiftx shifts the other way when it is
    // negative: Y = B < 0 ? A << -B : A >> B, one mux per bit on B's sign.
    // $shift sign-extends a signed A to Y's width; $shiftx reads bits
    // outside A as undefined, which this netlist drives low.
    void build_shift(CELL& c) {
        bool a_signed = hdl_yosys_param_int(c.cell, "A_SIGNED") != 0;
        bool b_signed = c.row.form.signed_amount && hdl_yosys_param_int(c.cell, "B_SIGNED") != 0;
        bool extend_a = a_signed && !c.row.form.undefined_outside;
        CELL_NAMER name_for{*this, c};
        std::vector<int> y = sig(c, "Y"), a = sig(c, "A"), b = sig(c, "B");
        size_t w = std::max(a.size(), y.size());
        a = extend(a, w, extend_a);
        std::string nm = name_for(c.row.node_kind, nullptr, 0, 1);
        if (!b_signed || b.empty()) {
            oper(nm, c.row.op, a, b, -1, padded_outputs(y, w), c.row.form.arithmetic && a_signed, c.loc);
            return;
        }
        LOWERING lower{*this, nm, c.loc};
        hdl_lower_signed_shift(lower, a, b, y);
    }

    // The builder of the shared lowerings (hdl_yosys_lower.h): the cell's
    // own node is named nm, every other nm and its role.
    struct LOWERING {
        using SIG = int;
        SGATE_BUILDER& g;
        const std::string& nm;
        const HDL_ELAB_LOCATION& loc;
        std::vector<int> bus(const std::string& role, size_t n) { return g.nets_named(nm + role, n); }
        static int low() { return SIG_GND; }
        static int high() { return SIG_VCC; }
        void oper(const std::string& role, CDB_OPER_TYPE op, const std::vector<int>& a, const std::vector<int>& b,
                  const std::vector<int>& out) {
            g.oper(role.empty() ? nm : g.unique(nm + role), op, a, b, -1, out, false, loc);
        }
        void mux(const std::string& role, int a, int b, int s, int out) {
            g.mux(g.unique(nm + role), a, b, s, out, loc);
        }
        void comb(const std::string& role, CDB_COMB_TYPE type, const std::vector<int>& ins, int out) {
            g.comb(g.unique(nm + role), type, ins, out, loc);
        }
        void buffer(const std::string& role, int in, int out) { g.buffer_node(g.unique(nm + role), in, out, loc); }
    };

    // A ** B (hdl_lower_power).
    void build_power(CELL& c) {
        CELL_NAMER name_for{*this, c};
        std::vector<int> y = sig(c, "Y"), a = sig(c, "A"), b = sig(c, "B");
        std::string nm = name_for(c.row.node_kind, nullptr, 0, 1);
        LOWERING lower{*this, nm, c.loc};
        hdl_lower_power(lower, a, b, y, hdl_yosys_param_int(c.cell, "A_SIGNED") != 0,
                        hdl_yosys_param_int(c.cell, "B_SIGNED") != 0);
    }

    // The builder of the shared multiplexer lowering (hdl_yosys_lower_select.h):
    // the node of output bit k is named as the cell's bit k.
    struct SELECT_LOWERING {
        using SIG = int;
        SGATE_BUILDER& g;
        CELL& c;
        CELL_NAMER name_for;
        const json& yb;
        static int undefined() { return SIG_X; }
        static int low() { return SIG_GND; }
        static int high() { return SIG_VCC; }
        static bool is_net(int s) { return s >= 0; }
        std::string bit_name(size_t k) {
            return name_for(c.row.node_kind, &yb[k], static_cast<int>(k), static_cast<int>(yb.size()));
        }
        std::string unique(const std::string& name) { return g.unique(name); }
        int net(const std::string& name) { return g.new_net(name); }
        void mux(const std::string& name, int a, int b, int s, int out) { g.mux(name, a, b, s, out, c.loc); }
        void gate(const std::string& name, CDB_COMB_TYPE t, const std::vector<int>& ins, int out) {
            g.comb(name, t, ins, out, c.loc);
        }
        void buffer(const std::string& name, int in, int out) { g.buffer_node(name, in, out, c.loc); }
        int any(const std::string& name, const std::vector<int>& bits) { return g.reduce_or(name, bits, c.loc); }
    };

    void build_mux(CELL& c) {
        std::vector<int> y = sig(c, "Y"), a = sig(c, "A"), b = sig(c, "B"), sl = sig(c, "S");
        SELECT_LOWERING lower{*this, c, CELL_NAMER{*this, c}, port_bits(c, "Y")};
        hdl_lower_mux(lower, c.row.family == HDL_CELL_PMUX, [&]() -> const HDL_SELECT_DECODES<int>& {
            know_decodes(c.s);
            return c.s.decodes;
        }, y, a, b, sl);
    }

    void know_decodes(SCOPE& s) {
        if (s.decodes_known) return;
        s.decodes_known = true;
        for (auto& [name, cell] : hdl_yosys_member(*s.body, "cells").items()) {
            hdl_select_note_cell<SELECT_LOWERING>(s.decodes, cell.at("type").text(), hdl_yosys_connection(cell, "Q"),
                                                  [&](const char* port) { return sig(s, cell, port); });
        }
    }

    void build_ff(CELL& c) {
        CELL_NAMER name_for{*this, c};
        const HDL_CELL_FORM& f = c.row.form;
        const json& qb = port_bits(c, "Q");
        std::vector<int> q = sig(c, "Q"), d = sig(c, "D"), clk = sig(c, "CLK");
        bool clk_inv = !hdl_yosys_active_high(c.cell, "CLK_POLARITY");
        std::string arst_value = hdl_yosys_param_bits(c.cell, "ARST_VALUE");
        int w = static_cast<int>(q.size());
        for (int k = 0; k < w; ++k) {
            std::string nm = name_for(c.row.node_kind, &qb[k], k, w);
            auto* ff = add(new CDB_SGATE_DFF(nullptr), nm, c.loc);
            load(ff->get_iterm(0), d[k]);
            load(ff->get_iterm(1), clk[0], clk_inv);
            if (f.enable) load(ff->get_iterm(2), sig(c, "EN")[0], !hdl_yosys_active_high(c.cell, "EN_POLARITY"));
            else ff->get_iterm(2)->set_vcc();
            ff->get_iterm(3)->set_vcc();
            ff->get_iterm(4)->set_vcc();
            if (f.async_reset) {
                bool one = k < static_cast<int>(arst_value.size()) && arst_value[k] == '1';
                // CLRN / PRN are active low: an active-high reset comes in inverted.
                load(ff->get_iterm(one ? 4 : 3), sig(c, "ARST")[0], hdl_yosys_active_high(c.cell, "ARST_POLARITY"));
                ff->get_iterm(one ? 4 : 3)->clear_constant();
            }
            if (f.set_reset) {
                load(ff->get_iterm(4), sig(c, "SET")[k], hdl_yosys_active_high(c.cell, "SET_POLARITY"));
                load(ff->get_iterm(3), sig(c, "CLR")[k], hdl_yosys_active_high(c.cell, "CLR_POLARITY"));
                ff->get_iterm(3)->clear_constant();
                ff->get_iterm(4)->clear_constant();
            }
            if (f.async_load) async_load(c, ff, nm, k);
            // Power-up value from the register's initial value; none is a don't-care.
            auto init = q[k] >= 0 ? m_init.find(q[k]) : m_init.end();
            if (init == m_init.end()) ff->set_power_up_dc();
            else if (init->second == '1') ff->set_power_up_high();
            drive(q[k], ff->get_oterm(0), c.loc);
            if (q[k] >= 0) m_reg_of_net[q[k]] = ff;
        }
    }

    // An asynchronous load of AD: presets while ALOAD and AD, clears while ALOAD and not AD.
    void async_load(CELL& c, CDB_SGATE_DFF* ff, const std::string& nm, int k) {
        int al = sig(c, "ALOAD")[0], ad = sig(c, "AD")[k];
        bool al_inv = !hdl_yosys_active_high(c.cell, "ALOAD_POLARITY");
        int set_n = new_net(nm + "~set"), clr_n = new_net(nm + "~clr");
        auto* g1 = comb(unique(nm + "~aset"), CDB_COMB_AND, {al, ad}, set_n, c.loc);
        auto* g2 = comb(unique(nm + "~aclr"), CDB_COMB_AND, {al, ad}, clr_n, c.loc);
        if (al_inv) {
            g1->get_iterm(0)->set_invert();
            g2->get_iterm(0)->set_invert();
        }
        g2->get_iterm(1)->set_invert();
        load(ff->get_iterm(4), set_n, true);
        load(ff->get_iterm(3), clr_n, true);
        ff->get_iterm(3)->clear_constant();
        ff->get_iterm(4)->clear_constant();
    }

    void build_latch(CELL& c) {
        CELL_NAMER name_for{*this, c};
        const json& qb = port_bits(c, "Q");
        std::vector<int> q = sig(c, "Q"), d = sig(c, "D"), en = sig(c, "EN");
        bool en_inv = !hdl_yosys_active_high(c.cell, "EN_POLARITY");
        int w = static_cast<int>(q.size());
        std::string rv = hdl_yosys_param_bits(c.cell, "ARST_VALUE");
        for (int k = 0; k < w; ++k) {
            std::string nm = name_for(c.row.node_kind, &qb[k], k, w);
            auto* l = add(new CDB_SGATE_LATCH(nullptr), nm, c.loc);
            if (!c.row.form.async_reset) {
                load(l->get_iterm(0), d[k]);
                load(l->get_iterm(1), en[0], en_inv);
            } else {
                // Asynchronous reset: the latch is open while reset holds, loading the reset value.
                int arst = sig(c, "ARST")[0];
                bool r_inv = !hdl_yosys_active_high(c.cell, "ARST_POLARITY");
                int dn = new_net(nm + "~d"), en_n = new_net(nm + "~en");
                int rvk = k < static_cast<int>(rv.size()) && rv[k] == '1' ? SIG_VCC : SIG_GND;
                auto* m = mux(unique(nm + "~rst"), d[k], rvk, arst, dn, c.loc);
                if (r_inv) m->get_iterm(2)->set_invert();
                auto* o = comb(unique(nm + "~ena"), CDB_COMB_OR, {en[0], arst}, en_n, c.loc);
                if (en_inv) o->get_iterm(0)->set_invert();
                if (r_inv) o->get_iterm(1)->set_invert();
                load(l->get_iterm(0), dn);
                load(l->get_iterm(1), en_n);
            }
            drive(q[k], l->get_oterm(0), c.loc);
            if (q[k] >= 0) m_reg_of_net[q[k]] = l;
        }
    }

    void build_tribuf(CELL& c) {
        CELL_NAMER name_for{*this, c};
        const json& yb = port_bits(c, "Y");
        std::vector<int> y = sig(c, "Y"), a = sig(c, "A"), en = sig(c, "EN");
        int w = static_cast<int>(y.size());
        for (int k = 0; k < w; ++k) {
            auto* t = add(new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI), name_for(c.row.node_kind, &yb[k], k, w), c.loc);
            load(t->get_iterm(0), a[k]);
            load(t->get_iterm(1), en.size() == 1 ? en[0] : en[k]);
            drive_tri(y[k], t->get_oterm(0));
        }
    }

    // The ports of a yosys memory, bits least significant first.
    struct MEMORY {
        int abits = 0, width = 0, wports = 0, rports = 0;
        std::string init, rclk_en, rclk_pol, wclk_pol, name;
        std::vector<int> rclk, ren, raddr, rdata, wclk, wen, waddr, wdata;
        std::vector<int> wen_seen;  // with two write ports or more: wen seen through the process muxes
        std::vector<int> read_at(int r) const { return slice(raddr, r, abits); }
        std::vector<int> write_at(int p) const { return slice(waddr, p, abits); }
        bool read_sync(int r) const { return r < static_cast<int>(rclk_en.size()) && rclk_en[r] == '1'; }
        bool read_inverted(int r) const { return !(r < static_cast<int>(rclk_pol.size()) && rclk_pol[r] == '1'); }
        bool write_inverted(int p) const { return !(p < static_cast<int>(wclk_pol.size()) && wclk_pol[p] == '1'); }
        bool has_init() const { return init.find_first_of("01") != std::string::npos; }
    };

    MEMORY memory_of(CELL& c) {
        MEMORY m;
        m.abits = static_cast<int>(hdl_yosys_param_int(c.cell, "ABITS"));
        m.width = static_cast<int>(hdl_yosys_param_int(c.cell, "WIDTH"));
        m.wports = static_cast<int>(hdl_yosys_param_int(c.cell, "WR_PORTS"));
        m.rports = static_cast<int>(hdl_yosys_param_int(c.cell, "RD_PORTS"));
        m.init = hdl_yosys_param_bits(c.cell, "INIT");
        m.rclk_en = hdl_yosys_param_bits(c.cell, "RD_CLK_ENABLE");
        m.rclk_pol = hdl_yosys_param_bits(c.cell, "RD_CLK_POLARITY");
        m.wclk_pol = hdl_yosys_param_bits(c.cell, "WR_CLK_POLARITY");
        m.rclk = sig(c, "RD_CLK"), m.ren = sig(c, "RD_EN"), m.raddr = sig(c, "RD_ADDR"), m.rdata = sig(c, "RD_DATA");
        m.wclk = sig(c, "WR_CLK"), m.wen = sig(c, "WR_EN"), m.waddr = sig(c, "WR_ADDR"), m.wdata = sig(c, "WR_DATA");
        m.name = hdl_yosys_member(c.cell, "parameters").value("MEMID", c.name);
        if (!m.name.empty() && m.name[0] == '\\') m.name.erase(0, 1);
        return m;
    }

    // What a write port's address or enable bit is while the port writes:
    // the process logic yosys leaves before a memory passes the bit on
    // through muxes whose other side is undefined (the port does not write
    // then), or gives a constant on both sides.
    void know_mux_inputs(SCOPE& s) {
        if (s.mux_inputs_known) return;
        s.mux_inputs_known = true;
        for (auto& [name, cell] : hdl_yosys_member(*s.body, "cells").items()) {
            if (cell.at("type").text() != "$mux") continue;
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A"), b = sig(s, cell, "B"), sl = sig(s, cell, "S");
            for (size_t k = 0; k < y.size() && k < a.size() && k < b.size(); ++k) {
                if (y[k] < 0) continue;
                s.mux_inputs[y[k]] = {a[k], b[k]};
                if (!sl.empty()) s.mux_select[y[k]] = sl[0];
            }
        }
    }

    int seen_through(SCOPE& s, int bit) {
        know_mux_inputs(s);
        for (int guard = 0; bit >= 0 && guard < 64; ++guard) {
            auto it = s.mux_inputs.find(bit);
            if (it == s.mux_inputs.end()) break;
            auto [a, b] = it->second;
            if (a == SIG_X) bit = b;
            else if (b == SIG_X) bit = a;
            else if (int ca = seen_through(s, a); ca < 0 && ca == seen_through(s, b)) return ca;
            else break;
        }
        return bit;
    }

    std::vector<int> seen_through(SCOPE& s, std::vector<int> bits) {
        for (int& b : bits) b = seen_through(s, b);
        return bits;
    }

    // With several write ports, the addresses and enables they write with,
    // seen through the process muxes; yosys gives each part of a word
    // written on its own (a byte) a write port of its own: a port on the
    // clock and at the address of the port before it whose enabled bits are
    // all off there joins that port.
    void join_write_ports(SCOPE& s, MEMORY& m) {
        if (m.wports < 2) return;
        m.waddr = seen_through(s, m.waddr);
        m.wen_seen = seen_through(s, m.wen);
        MEMORY j = m;
        j.wports = 0;
        j.wclk.clear(), j.wen.clear(), j.wen_seen.clear(), j.waddr.clear(), j.wdata.clear(), j.wclk_pol.clear();
        auto at = [&](int p, int b) { return static_cast<size_t>(p) * m.width + b; };
        for (int p = 0; p < m.wports; ++p) {
            int last = j.wports - 1;
            bool joins = last >= 0 && m.wclk[p] == j.wclk[last] && m.write_inverted(p) == j.write_inverted(last) &&
                         m.write_at(p) == j.write_at(last);
            for (int b = 0; joins && b < m.width; ++b)
                joins = m.wen_seen[at(p, b)] == SIG_GND || j.wen_seen[at(last, b)] == SIG_GND;
            if (!joins) {
                ++j.wports;
                j.wclk.push_back(m.wclk[p]);
                j.wclk_pol += m.write_inverted(p) ? '0' : '1';
                std::vector<int> addr = m.write_at(p);
                j.waddr.insert(j.waddr.end(), addr.begin(), addr.end());
                for (int b = 0; b < m.width; ++b)
                    j.wen.push_back(m.wen[at(p, b)]), j.wen_seen.push_back(m.wen_seen[at(p, b)]),
                        j.wdata.push_back(m.wdata[at(p, b)]);
                continue;
            }
            for (int b = 0; b < m.width; ++b) {
                if (m.wen_seen[at(p, b)] == SIG_GND) continue;
                j.wen[at(last, b)] = m.wen[at(p, b)];
                j.wen_seen[at(last, b)] = m.wen_seen[at(p, b)];
                j.wdata[at(last, b)] = m.wdata[at(p, b)];
            }
        }
        m = std::move(j);
    }

    // A memory whose write ports are all clocked and of the memory's width
    // is RAM nodes when they fit it (write ports joined as above): with one
    // write port, a node per read port (the write port as port A); with
    // none but initial contents, a ROM node per read port; with two, one
    // bidirectional dual-port node when every read port reads at once at
    // the address of a write port of its own. Initial contents go with the
    // nodes. Any other memory becomes registers and logic.
    void build_memory(CELL& c) {
        check_memory_supported(c);
        MEMORY m = memory_of(c);
        if (!writes_are_clocked(c, m)) return build_memory_as_registers(c);
        join_write_ports(c.s, m);
        std::vector<int> owner = read_port_owners(m);
        if (!fits_ram_nodes(c, m, owner)) return build_memory_as_registers(c);
        if (m.wports == 2) return build_dual_port_node(c, m, owner);
        build_ram_nodes(c, m);
    }

    static bool writes_are_clocked(CELL& c, const MEMORY& m) {
        std::string wclk_en = hdl_yosys_param_bits(c.cell, "WR_CLK_ENABLE");
        return static_cast<int>(wclk_en.size()) >= m.wports && wclk_en.substr(0, m.wports).find('0') == std::string::npos;
    }

    bool fits_ram_nodes(CELL& c, const MEMORY& m, const std::vector<int>& owner) {
        for (const char* wide : {"WR_WIDE_CONTINUATION", "RD_WIDE_CONTINUATION"})
            if (hdl_yosys_param_bits(c.cell, wide).find('1') != std::string::npos) return false;
        switch (m.wports) {
        case 0: return m.has_init() && m.rports > 0;
        case 1: return true;
        case 2: return std::find(owner.begin(), owner.end(), -1) == owner.end();
        default: return false;
        }
    }

    // For each read port of a memory with two write ports, the write port
    // that writes where it reads: -1 when none does, the read is clocked or
    // another read port already reads there.
    static std::vector<int> read_port_owners(const MEMORY& m) {
        std::vector<int> owner(static_cast<size_t>(m.rports), -1);
        if (m.wports != 2) return owner;
        std::vector<bool> taken(2, false);
        for (int r = 0; r < m.rports; ++r)
            for (int p = 0; p < 2 && !m.read_sync(r); ++p)
                if (!taken[p] && m.read_at(r) == m.write_at(p)) {
                    owner[r] = p, taken[p] = true;
                    break;
                }
        return owner;
    }

    // The node's initial contents: the INIT bits highest first, unknown
    // bits 'x'; "" when no bit is known.
    static std::string node_init(const MEMORY& m, int size) {
        if (!m.has_init()) return "";
        std::string bits(static_cast<size_t>(size) * m.width, 'x');
        for (size_t k = 0; k < bits.size() && k < m.init.size(); ++k)
            if (m.init[k] == '0' || m.init[k] == '1') bits[bits.size() - 1 - k] = m.init[k];
        return bits;
    }

    using R = CDB_SGATE_RAM_BASE;

    CDB_SGATE_SYNCHRONOUS_RAM* new_ram_node(CELL& c, const MEMORY& m) {
        std::vector<int> widths = memory_widths(c);
        auto* ram = add(new CDB_SGATE_SYNCHRONOUS_RAM(nullptr, widths.data()), unique(c.s.prefix + hdb_escape_level(m.name)),
                        c.loc);
        ram->set_init(node_init(m, widths[R::DEPTH]));
        for (int b = 0; b < m.width; ++b) ram->add_input_term(R::ROLE_BYTE_ENA, static_cast<uint16_t>(b));
        return ram;
    }

    // Write port p of the memory on the node's port, or the port tied off
    // (enable and data low) when p < 0.
    void load_write_port(CDB_SGATE_RAM_BASE* ram, CDB_RAM_PORT_ENUM port, const MEMORY& m, int p) {
        for (int b = 0; b < m.width; ++b) {
            CDB_SGATE_ITERM* d = ram->get_iterm_by_type(port, R::ROLE_DATA_IN, b);
            if (p < 0) d->set_gnd();
            else load(d, m.wdata[static_cast<size_t>(p) * m.width + b]);
            if (CDB_SGATE_ITERM* be = ram->get_iterm_by_type(port, R::ROLE_BYTE_ENA, b); be && p >= 0)
                load(be, m.wen[static_cast<size_t>(p) * m.width + b]);
        }
        CDB_SGATE_ITERM* we = ram->get_iterm_by_type(port, R::ROLE_WE, 0);
        if (p < 0) return we->set_gnd();
        we->set_vcc();
        load(ram->get_iterm_by_type(port, R::ROLE_CLK, 0), m.wclk[p], m.write_inverted(p));
    }

    // The port's address from the bits, or tied low when there are none.
    void load_address(CDB_SGATE_RAM_BASE* ram, CDB_RAM_PORT_ENUM port, const MEMORY& m, const std::vector<int>& bits) {
        for (int b = 0; b < m.abits; ++b) {
            CDB_SGATE_ITERM* a = ram->get_iterm_by_type(port, R::ROLE_ADDR, b);
            if (bits.empty()) a->set_gnd();
            else load(a, bits[b]);
        }
    }

    void drive_read_data(CELL& c, CDB_SGATE_RAM_BASE* ram, CDB_RAM_PORT_ENUM port, const MEMORY& m, int r) {
        for (int b = 0; b < m.width; ++b)
            drive(m.rdata[static_cast<size_t>(r) * m.width + b], ram->get_oterm_by_type(port, b), c.loc);
    }

    // One node per read port, each with the memory's write port (or none:
    // a ROM) as port A.
    void build_ram_nodes(CELL& c, const MEMORY& m) {
        int writer = m.wports > 0 ? 0 : -1;
        for (int r = 0; r < std::max(m.rports, 1); ++r) {
            auto* ram = new_ram_node(c, m);
            ram->add_input_term(R::ROLE_RE + 16, 0);
            load_write_port(ram, CDB_RAM_PORT_A, m, writer);
            load_address(ram, CDB_RAM_PORT_A, m, writer >= 0 ? m.write_at(writer) : std::vector<int>{});
            load_write_port(ram, CDB_RAM_PORT_B, m, -1);
            if (r >= m.rports) continue;  // a memory that is never read
            load_address(ram, CDB_RAM_PORT_B, m, m.read_at(r));
            if (m.read_sync(r)) {
                load(ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_CLK, 0), m.rclk[r], m.read_inverted(r));
                load(ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_RE, 0), m.ren[r]);
            } else {
                ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_RE, 0)->set_vcc();
            }
            drive_read_data(c, ram, CDB_RAM_PORT_B, m, r);
        }
    }

    // Both write ports in one node, each reading where it writes. yosys
    // lets only a later write port win over an earlier one on one word (as
    // port B wins over port A), and the order of ports without priority is
    // not defined: write port 0 is port A.
    void build_dual_port_node(CELL& c, const MEMORY& m, const std::vector<int>& owner) {
        auto* ram = new_ram_node(c, m);
        for (int b = 0; b < m.width; ++b) ram->add_input_term(R::ROLE_BYTE_ENA + 16, static_cast<uint16_t>(b));
        for (auto [port, p] : {std::pair{CDB_RAM_PORT_A, 0}, std::pair{CDB_RAM_PORT_B, 1}}) {
            load_write_port(ram, port, m, p);
            load_address(ram, port, m, m.write_at(p));
        }
        for (int r = 0; r < m.rports; ++r) drive_read_data(c, ram, owner[r] == 0 ? CDB_RAM_PORT_A : CDB_RAM_PORT_B, m, r);
    }

    [[noreturn]] static void memory_unsupported(CELL& c, const std::string& what) {
        throw BUILD_ERROR{"memory \"" + std::string(c.name) + "\" uses " + what + ", which the elaborator does not support", c.loc};
    }

    // No transparent or reset read ports.
    void check_memory_supported(CELL& c) {
        auto unsupported = [&](const std::string& what) { memory_unsupported(c, what); };
        if (hdl_yosys_param_bits(c.cell, "RD_TRANSPARENCY_MASK").find('1') != std::string::npos)
            unsupported("a transparent read port");
        for (const char* reset : {"RD_ARST", "RD_SRST"})
            for (int v : sig(c, reset))
                if (v != SIG_GND) unsupported("a read port reset");
    }

    // Registers and logic: a register per word bit, powered up with the
    // initial contents (none without write ports: the words are constants);
    // write ports in order, a later one winning on the same word; each read
    // port a chain of muxes over the words, a clocked one registered.
    // The write ports' effect on one word of a memory kept as registers:
    // the word's enable, an OR of the ports that write it (a port at a
    // constant address writes that word alone), and the data it takes,
    // the data of the last of those ports that writes, so that the
    // register's data is a mux on its enable with its own output on the
    // other side (its enable, once the clean-up takes it). When the ports
    // that may write a word never write at the same time (their enables
    // come from opposite branches of one condition, as the reset loop and
    // the write of `if (rst) ... else if (we) mem[a] <= d;` do), the data
    // is chosen by the ports' enables alone, which no word's address
    // enters: every word takes the same data, built once.
    struct WRITE_LOGIC {
        SGATE_BUILDER& b;
        CELL& c;
        int wports, width, abits;
        const std::vector<int>&wen, &waddr, &wdata;
        std::vector<long long> constant_address;  // -1: not constant
        std::map<std::vector<int>, int> data_built;  // (select, data) chain -> its net

        WRITE_LOGIC(SGATE_BUILDER& builder, CELL& cell, int ports, int w, int a, const std::vector<int>& en,
                    const std::vector<int>& addr, const std::vector<int>& data)
            : b(builder), c(cell), wports(ports), width(w), abits(a), wen(en), waddr(addr), wdata(data) {
            for (int p = 0; p < wports; ++p) {
                long long value = 0;
                for (int k = 0; k < abits && value >= 0; ++k) {
                    int bit = waddr[static_cast<size_t>(p) * abits + k];
                    if (bit != SIG_GND && bit != SIG_VCC) value = -1;
                    else if (bit == SIG_VCC) value = k < 62 ? value | (1LL << k) : -1;
                }
                constant_address.push_back(value);
            }
        }

        int en(int p, int bit) const { return wen[static_cast<size_t>(p) * width + bit]; }
        int data(int p, int bit) const { return wdata[static_cast<size_t>(p) * width + bit]; }

        // The (select, value) pairs of the muxes on the way to an enable
        // whose other side is 0: the enable is 0 unless each select has its value.
        std::vector<std::pair<int, bool>> conditions(int enable) const {
            std::vector<std::pair<int, bool>> out;
            for (int guard = 0; enable >= 0 && guard < 64; ++guard) {
                auto in = c.s.mux_inputs.find(enable);
                auto sel = c.s.mux_select.find(enable);
                if (in == c.s.mux_inputs.end() || sel == c.s.mux_select.end()) break;
                auto [a, bb] = in->second;
                if (a == SIG_GND) out.emplace_back(sel->second, true), enable = bb;
                else if (bb == SIG_GND) out.emplace_back(sel->second, false), enable = a;
                else break;
            }
            return out;
        }

        bool exclusive(int e1, int e2) const {
            if (e1 == SIG_GND || e2 == SIG_GND) return true;
            auto c1 = conditions(e1), c2 = conditions(e2);
            for (auto [s1, v1] : c1)
                for (auto [s2, v2] : c2)
                    if (s1 == s2 && v1 != v2) return true;
            return false;
        }

        void word(const std::string& name, long long address, const std::vector<int>& q, std::vector<int>* next) {
            b.know_mux_inputs(c.s);
            std::vector<int> ports, hits;
            for (int p = 0; p < wports; ++p) {
                if (constant_address[p] >= 0 && constant_address[p] != address) continue;
                ports.push_back(p);
                hits.push_back(constant_address[p] >= 0
                                   ? SIG_VCC
                                   : b.address_is(name + "~wr" + std::to_string(p), slice(waddr, p, abits), address, c.loc));
            }
            if (ports.empty()) return;
            for (int bit = 0; bit < width; ++bit) {
                std::string stem = name + "[" + std::to_string(bit) + "]~wr";
                bool apart = true;
                for (size_t x = 0; x < ports.size() && apart; ++x)
                    for (size_t y = x + 1; y < ports.size() && apart; ++y)
                        apart = exclusive(en(ports[x], bit), en(ports[y], bit));
                std::vector<int> writes, chain;  // each port's write of the word; (select, data) pairs
                for (size_t x = 0; x < ports.size(); ++x) {
                    int p = ports[x], we = en(p, bit);
                    if (hits[x] != SIG_VCC) {
                        we = b.new_net(stem + std::to_string(p) + "~en");
                        b.comb(b.unique(stem + std::to_string(p) + "~en"), CDB_COMB_AND, {hits[x], en(p, bit)}, we, c.loc);
                    }
                    writes.push_back(we);
                    if (x > 0) chain.push_back(apart ? en(p, bit) : we);
                    chain.push_back(data(p, bit));
                }
                int enable = writes[0];
                if (writes.size() > 1) {
                    enable = b.new_net(stem + "en");
                    b.comb(b.unique(stem + "en"), CDB_COMB_OR, writes, enable, c.loc);
                }
                int taken = data_of(stem, chain);
                int d = b.new_net(stem.substr(0, stem.size() - 3));
                b.mux(b.unique(stem + "hold"), q[bit], taken, enable, d, c.loc);
                (*next)[bit] = d;
            }
        }

        // The data a chain of (select, data) pairs gives (the first data
        // taken while no later select is high), made once for each chain
        // that reads no word's own nets.
        int data_of(const std::string& stem, const std::vector<int>& chain) {
            auto [it, fresh] = data_built.emplace(chain, -1);
            if (!fresh) return it->second;
            int value = chain[0];
            for (size_t k = 1; k + 1 < chain.size(); k += 2) {
                int out = b.new_net(stem + "data");
                b.mux(b.unique(stem + "data"), value, chain[k + 1], chain[k], out, c.loc);
                value = out;
            }
            return it->second = value;
        }
    };

    void build_memory_as_registers(CELL& c) {
        check_memory_supported(c);
        int width = static_cast<int>(hdl_yosys_param_int(c.cell, "WIDTH"));
        int size = static_cast<int>(hdl_yosys_param_int(c.cell, "SIZE"));
        long long offset = hdl_yosys_param_int(c.cell, "OFFSET");
        int abits = static_cast<int>(hdl_yosys_param_int(c.cell, "ABITS"));
        int wports = static_cast<int>(hdl_yosys_param_int(c.cell, "WR_PORTS"));
        std::string init = hdl_yosys_param_bits(c.cell, "INIT");
        std::string mem = hdl_yosys_member(c.cell, "parameters").value("MEMID", c.name);
        if (!mem.empty() && mem[0] == '\\') mem.erase(0, 1);
        std::string nm = c.s.prefix + hdb_escape_level(mem);
        auto init_bit = [&](size_t k) { return k < init.size() && init[k] == '1' ? SIG_VCC : SIG_GND; };
        std::vector<int> words(static_cast<size_t>(size) * width);
        for (size_t k = 0; k < words.size(); ++k) words[k] = init_bit(k);
        if (wports > 0) {
            std::vector<int> wclk = sig(c, "WR_CLK");
            std::string wclk_en = hdl_yosys_param_bits(c.cell, "WR_CLK_ENABLE");
            std::string wclk_pol = hdl_yosys_param_bits(c.cell, "WR_CLK_POLARITY");
            for (int p = 0; p < wports; ++p) {
                if (p >= static_cast<int>(wclk_en.size()) || wclk_en[p] != '1') memory_unsupported(c, "an asynchronous write port");
                if (wclk[p] != wclk[0] || wclk_pol[p] != wclk_pol[0]) memory_unsupported(c, "write ports on different clocks");
            }
            std::vector<int> wen = sig(c, "WR_EN"), waddr = sig(c, "WR_ADDR"), wdata = sig(c, "WR_DATA");
            WRITE_LOGIC writes{*this, c, wports, width, abits, wen, waddr, wdata};
            for (int i = 0; i < size; ++i) {
                std::string word = nm + "[" + std::to_string(offset + i) + "]";
                std::vector<int> q = nets_named(word, width), next = q;
                writes.word(word, offset + i, q, &next);
                for (int b = 0; b < width; ++b) {
                    size_t k = static_cast<size_t>(i) * width + b;
                    auto* ff = add(new CDB_SGATE_DFF(nullptr), unique(word + "[" + std::to_string(b) + "]"), c.loc);
                    load(ff->get_iterm(0), next[b]);
                    load(ff->get_iterm(1), wclk[0], wclk_pol.empty() || wclk_pol[0] != '1');
                    for (int t = 2; t <= 4; ++t) ff->get_iterm(t)->set_vcc();
                    if (k < init.size() && (init[k] == '0' || init[k] == '1')) {
                        if (init[k] == '1') ff->set_power_up_high();
                    } else {
                        ff->set_power_up_dc();
                    }
                    drive(q[b], ff->get_oterm(0), c.loc);
                    words[k] = q[b];
                }
            }
        }
        read_ports_from_words(c, nm, words, width, size, offset, abits);
    }

    // Bit b of the word a read port reads: a balanced tree of muxes over
    // the address bits, most significant at its root; an address outside
    // the memory reads undefined (low).
    struct READ_TREE {
        SGATE_BUILDER& builder;
        CELL& c;
        const std::vector<int>& words;
        int width, b, size;
        long long offset;
        const std::vector<int>& addr;
        const std::string& name;

        // The bit of the words whose address bits below `level` vary and
        // whose bits from `level` up are those of `base`.
        int word_at(int level, long long base) {
            if (level < 62 && (base + (1LL << level) <= offset || base >= offset + size)) return SIG_GND;
            if (level == 0) return words[static_cast<size_t>(base - offset) * width + b];
            // (an address of 62 bits or more is out of the memory once a bit from 62 up is set)
            int lo = word_at(level - 1, base), hi = level > 62 ? SIG_GND : word_at(level - 1, base + (1LL << (level - 1)));
            if (lo == hi) return lo;
            int out = builder.new_net(name);
            builder.mux(builder.unique(name + "~" + std::to_string(level) + "~" + std::to_string(base)), lo, hi,
                        addr[static_cast<size_t>(level - 1)], out, c.loc);
            return out;
        }
    };

    void read_ports_from_words(CELL& c, const std::string& nm, const std::vector<int>& words, int width, int size,
                               long long offset, int abits) {
        int rports = static_cast<int>(hdl_yosys_param_int(c.cell, "RD_PORTS"));
        std::string rclk_en = hdl_yosys_param_bits(c.cell, "RD_CLK_ENABLE");
        std::string rclk_pol = hdl_yosys_param_bits(c.cell, "RD_CLK_POLARITY");
        std::vector<int> rclk = sig(c, "RD_CLK"), ren = sig(c, "RD_EN"), raddr = sig(c, "RD_ADDR"),
                         rdata = sig(c, "RD_DATA");
        for (int r = 0; r < rports; ++r) {
            std::string port = nm + "~rd" + std::to_string(r);
            const std::vector<int> addr = slice(raddr, r, abits);
            bool sync = r < static_cast<int>(rclk_en.size()) && rclk_en[r] == '1';
            for (int b = 0; b < width; ++b) {
                int out = rdata[static_cast<size_t>(r) * width + b];
                std::string bit = port + "[" + std::to_string(b) + "]";
                int value = sync ? new_net(bit) : out;
                READ_TREE tree{*this, c, words, width, b, size, offset, addr, bit};
                int top = tree.word_at(abits, 0);
                buffer_node(unique(bit), top, value, c.loc);
                if (!sync) continue;
                auto* ff = add(new CDB_SGATE_DFF(nullptr), unique(bit + "~reg"), c.loc);
                load(ff->get_iterm(0), value);
                load(ff->get_iterm(1), rclk[r], !(r < static_cast<int>(rclk_pol.size()) && rclk_pol[r] == '1'));
                load(ff->get_iterm(2), ren[r]);
                ff->get_iterm(3)->set_vcc();
                ff->get_iterm(4)->set_vcc();
                ff->set_power_up_dc();
                drive(out, ff->get_oterm(0), c.loc);
            }
        }
    }

    static std::vector<int> slice(const std::vector<int>& v, int index, int width) {
        auto from = v.begin() + static_cast<long>(index) * width;
        return std::vector<int>(from, from + width);
    }

    // A net that is high while addr equals the constant address.
    int address_is(const std::string& name, const std::vector<int>& addr, long long address,
                   const HDL_ELAB_LOCATION& loc) {
        std::vector<int> constant(addr.size());
        for (size_t k = 0; k < addr.size(); ++k) constant[k] = k < 63 && (address >> k) & 1 ? SIG_VCC : SIG_GND;
        int hit = new_net(name);
        oper(unique(name), CDB_OPER_EQUAL, addr, constant, -1, {hit}, false, loc);
        return hit;
    }

    static std::vector<int> memory_widths(CELL& c) {
        int abits = static_cast<int>(hdl_yosys_param_int(c.cell, "ABITS"));
        int width = static_cast<int>(hdl_yosys_param_int(c.cell, "WIDTH"));
        int size = static_cast<int>(hdl_yosys_param_int(c.cell, "SIZE"));
        int offset = static_cast<int>(hdl_yosys_param_int(c.cell, "OFFSET"));
        using R = CDB_SGATE_RAM_BASE;
        std::vector<int> widths(R::NUM_WIDTHS, 0);
        widths[R::DATA_WIDTH_A] = width;
        widths[R::ADDR_WIDTH_A] = abits;
        widths[R::DATA_WIDTH_B] = width;
        widths[R::ADDR_WIDTH_B] = abits;
        widths[R::DEPTH] = size;
        widths[R::BYTE_ENA_WIDTH_A] = width;
        widths[R::FIRST_ADDRESS] = offset;
        widths[R::LAST_ADDRESS] = offset + size - 1;
        widths[R::BYTE_SIZE] = 1;
        return widths;
    }

    // ---- nodes -------------------------------------------------------------

    CDB_SGATE_COMB* comb(const std::string& name, CDB_COMB_TYPE t, std::span<const int> ins, int out,
                         const HDL_ELAB_LOCATION& loc, bool invert_first = false, bool invert_all = false) {
        auto* g = add(new CDB_SGATE_COMB(nullptr, t, static_cast<int>(ins.size())), name, loc);
        for (size_t k = 0; k < ins.size(); ++k) load(g->get_iterm(k), ins[k], invert_all || (invert_first && k == 0));
        drive(out, g->get_oterm(0), loc);
        return g;
    }

    // The inputs of a gate listed in place ({a, b}): no list of their own.
    CDB_SGATE_COMB* comb(const std::string& name, CDB_COMB_TYPE t, std::initializer_list<int> ins, int out,
                         const HDL_ELAB_LOCATION& loc, bool invert_first = false, bool invert_all = false) {
        return comb(name, t, std::span<const int>(ins.begin(), ins.size()), out, loc, invert_first, invert_all);
    }

    // A gate with an inverted result (hdl_inverted_gate).
    CDB_SGATE_COMB* gate(const std::string& name, CDB_COMB_TYPE t, bool invert, std::span<const int> ins, int out,
                         const HDL_ELAB_LOCATION& loc) {
        if (!invert) return comb(name, t, ins, out, loc);
        const HDL_INVERTED_GATE g = hdl_inverted_gate(t);
        return comb(name, g.gate, ins, out, loc, g.invert_first, g.invert_all);
    }
    CDB_SGATE_COMB* gate(const std::string& name, CDB_COMB_TYPE t, bool invert, std::initializer_list<int> ins, int out,
                         const HDL_ELAB_LOCATION& loc) {
        return gate(name, t, invert, std::span<const int>(ins.begin(), ins.size()), out, loc);
    }

    void buffer_node(const std::string& name, int in, int out, const HDL_ELAB_LOCATION& loc) {
        auto* bf = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_SOFT), name, loc);
        load(bf->get_iterm(0), in);
        drive(out, bf->get_oterm(0), loc);
    }

    void tie_rest_low(const std::vector<int>& y, size_t from) {
        for (size_t k = from; k < y.size(); ++k)
            if (y[k] >= 0) constant_driver(y[k], SIG_GND);
    }

    int reduce_or(const std::string& name, const std::vector<int>& bits, const HDL_ELAB_LOCATION& loc) {
        if (bits.size() == 1) return bits[0];
        int t = new_net(name);
        comb(unique(name), CDB_COMB_OR, bits, t, loc);
        return t;
    }

    CDB_SGATE_MUX* mux(const std::string& name, int a, int b, int sel, int out, const HDL_ELAB_LOCATION& loc) {
        auto* m = add(new CDB_SGATE_MUX(nullptr), name, loc);
        load(m->get_iterm(0), a);
        load(m->get_iterm(1), b);
        load(m->get_iterm(2), sel);
        drive(out, m->get_oterm(0), loc);
        return m;
    }

    void oper(const std::string& name, CDB_OPER_TYPE op, const std::vector<int>& a, const std::vector<int>& b,
              int select, const std::vector<int>& out, bool is_signed, const HDL_ELAB_LOCATION& loc) {
        auto* o = add(new CDB_SGATE_OPERATOR(nullptr, op), name, loc);
        o->set_signed(is_signed);
        o->add_port(CDB_OPER_PORT_DATA_A, false, static_cast<uint32_t>(a.size()));
        o->add_port(CDB_OPER_PORT_DATA_B, false, static_cast<uint32_t>(b.size()));
        if (select != -1 || op == CDB_OPER_ADDSUB) o->add_port(CDB_OPER_PORT_SELECT, false, 1);
        o->add_port(CDB_OPER_PORT_OUT, true, static_cast<uint32_t>(out.size()));
        for (size_t k = 0; k < a.size(); ++k) load(o->get_iterm(CDB_OPER_PORT_DATA_A, static_cast<uint32_t>(k)), a[k]);
        for (size_t k = 0; k < b.size(); ++k) load(o->get_iterm(CDB_OPER_PORT_DATA_B, static_cast<uint32_t>(k)), b[k]);
        if (op == CDB_OPER_ADDSUB) load(o->get_iterm(CDB_OPER_PORT_SELECT, 0), select == -1 ? SIG_GND : select);
        for (size_t k = 0; k < out.size(); ++k) drive(out[k], o->get_oterm(CDB_OPER_PORT_OUT, static_cast<uint32_t>(k)), loc);
    }

    // ---- completion --------------------------------------------------------

    void finish() {
        for (auto& [index, tri] : m_tri_drivers) {
            if (tri.empty()) continue;
            NET& n = m_nets[index];
            std::vector<CDB_SGATE_OTERM*> drivers = tri;
            if (n.bidir_pin) {
                // Drivers inside feed the pad through a tri-state bus, also
                // a lone one; readers inside see the pad.
                tri_bus(n.name(), drivers)->insert_fanout(n.bidir_pin->get_iterm(0));
                continue;
            }
            if (n.driver) drivers.push_back(n.driver);
            n.driver = drivers.size() == 1 ? drivers[0] : tri_bus(n.name(), drivers);
        }
        for (const LOAD& l : m_loads) {
            if (l.sig == SIG_VCC) l.term->set_vcc();
            else if (l.sig == SIG_GND || l.sig == SIG_X) l.term->set_gnd();
            else if (l.sig >= 0 && m_nets[net(l.sig)].driver)
                m_nets[net(l.sig)].driver->insert_fanout(l.term, l.term->is_inverted());
        }
    }

    CDB_SGATE_OTERM* tri_bus(const std::string& name, const std::vector<CDB_SGATE_OTERM*>& drivers) {
        auto* bus = add(new CDB_SGATE_TRI_BUS(nullptr), unique(name + "~bus"), {});
        for (CDB_SGATE_OTERM* d : drivers) d->insert_fanout(bus->add_input_term(0, 0));
        return bus->get_oterm(0);
    }

    void make_state_machines() {
        for (auto& [name, nets] : m_fsm_wires) {
            std::vector<CDB_SGATE_NODE*> regs;
            for (int n : nets) {
                auto it = m_reg_of_net.find(n);
                if (it != m_reg_of_net.end() && it->second->get_sgate_type() == CDB_SGATE_DFF_ENUM) regs.push_back(it->second);
            }
            if (regs.empty()) continue;
            CDB_STATE_MACHINE* m = m_h->add_machine();
            m->set_string_name(name);
            m->set_num_user_bits(static_cast<int>(regs.size()));
            m->registers() = regs;
            CDB_SGATE_ITERM* clk = regs[0]->get_iterm(1);
            if (clk->get_source()) m->set_clk(clk->get_source(), clk->is_inverted());
            CDB_SGATE_ITERM* ena = regs[0]->get_iterm(2);
            if (ena->get_source()) m->set_clk_en(ena->get_source(), ena->is_inverted());
        }
    }
};

// The top module: the one yosys marked "top", else the one of the request's name.
const json* top_module(const json& modules, const std::string& name) {
    const json* top = nullptr;
    for (auto& [module_name, body] : modules.items())
        if (hdl_yosys_has_attribute(body, "top")) top = &body;
    if (!top && modules.contains(name)) top = &modules.at(name);
    return top;
}

// Instance names below root for every node, and the entity of each instance.
void name_netlist(const SGATE_BUILDER& b, HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy,
                  const HDL_ELAB_REQUEST& request, HDL_ELAB_RESULT& res) {
    // The names take their places from the builder unless the result keeps them.
    if (request.keep_locations)
        hdl_create_instance_names(hierarchy, root, res.groups, &res.locations, request.locations_on_derived_names);
    else
        hdl_create_located_instance_names(
            hierarchy, root, res.groups, [&b](std::string_view name) { return b.place_of(name); },
            request.locations_on_derived_names);
    HDB_NAMESPACE* ns = root->get_namespace();
    for (auto& [path, entity] : b.m_instance_entities) {
        HDB_INSTANCE_NAME* n = root->find_in_descendants(path, false, HDB_SCOPE_LOCAL);
        if (!n || n == root) continue;
        n->set_source_component(ns->get_component(entity) ? ns->get_component(entity) : ns->create_component(entity));
    }
}

}  // namespace

bool hdl_build_sgate_from_json(std::string_view json_text, const HDL_ELAB_REQUEST& request,
                               HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result) {
    HDL_ELAB_RESULT local;
    HDL_ELAB_RESULT& res = result ? *result : local;
    res.success = false;
    HDL_YOSYS_DOC doc;
    if (!doc.parse(json_text, true) || !doc.modules()) {
        add_error(res, "the elaborated netlist of \"" + request.top + "\" is not a yosys JSON netlist");
        return false;
    }
    return hdl_build_sgate_from_doc(doc, request, root, hierarchy, &res);
}

bool hdl_build_sgate_from_doc(HDL_YOSYS_DOC& doc, const HDL_ELAB_REQUEST& request, HDB_INSTANCE_NAME* root,
                              CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result) {
    HDL_ELAB_RESULT local;
    HDL_ELAB_RESULT& res = result ? *result : local;
    res.success = false;
    const json* modules = doc.modules();
    if (!modules) {
        add_error(res, "the elaborated netlist of \"" + request.top + "\" holds no modules");
        return false;
    }
    const json* top = top_module(*modules, request.top);
    if (!top) {
        add_error(res, "Top-level design entity \"" + request.top + "\" is undefined");
        return false;
    }
    // The hierarchy was made without yosys' check: an instance connecting a
    // port its module (its source or a stub) lacks stops here, where the
    // instance is written. An instance of an undefined entity becomes a
    // component.
    if (HDL_YOSYS_HIERARCHY_PROBLEM problem = hdl_yosys_hierarchy_problem(*modules, true); problem.cell) {
        add_error(res, problem.text, location_of(*problem.cell));
        return false;
    }
    hierarchy->set_netlist(new CDB_SGATE_NETLIST());
    if (root) {
        hierarchy->set_instance_name(root);
        hierarchy->set_namespace(root->get_namespace());
    }
    SGATE_BUILDER b(*modules, request, res, hierarchy);
    try {
        b.build_top(*top);
    } catch (const BUILD_ERROR& e) {
        b.finish_locations();
        add_error(res, e.text, e.location);
        return false;
    } catch (const HDL_YOSYS_FORMAT_ERROR& e) {
        b.finish_locations();
        add_error(res, "malformed elaborated netlist: " + e.text);
        return false;
    }
    for (auto& [pn, pv] : hdl_yosys_member(*top, "parameter_default_values").items())
        res.top_parameters[std::string(pn)] = hdl_yosys_param_text(pv);
    hdl_collect_source_attributes(*modules, *top, request, &res);
    doc.clear();  // naming needs none of it: the peak holds the netlist or the document, not both
    const bool name_here = root && request.create_instance_names;
    b.finish_locations(!name_here || request.keep_locations);
    hierarchy->get_netlist()->set_hierarchy(hierarchy);
    hierarchy->set_hierarchy_pointers();
    if (name_here) name_netlist(b, root, hierarchy, request, res);
    res.success = res.error_count() == 0;
    return res.success;
}

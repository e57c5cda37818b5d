/*
 * Works out which cells of one Yosys module body have an effect and describes the wiring problems
 * among them. The constructor looks through plain `$pos` buffers, flattens cells, connections and
 * bits into index-linked arrays, then marks cells in m_stays by walking back from module outputs,
 * kept wires and kept cells. DDM_YOSYS_KEEPS supplies the kept cells, descending into instantiated
 * modules and remembering its answers. check() relies on those arrays and marks being complete; it
 * only reads them, and reports conflicting drivers, undriven nets and combinational loops among
 * the cells that stay.
 */
#include "hdl/ddm_yosys_clean.h"

#include <algorithm>

#include "hdl/hdl_yosys_cells.h"

using json = HDL_YOSYS_VALUE;

namespace {

// An attribute set to a true value (a number other than 0, bits with a 1,
// or a text).
bool attribute_true(const json& object, const char* name) {
    const json& attributes = hdl_yosys_member(object, "attributes");
    const json* a = attributes.find(name);
    if (a == attributes.end()) return false;
    if (a->is_number_integer()) return a->integer() != 0;
    if (!a->is_string()) return false;
    std::string_view text = a->text();
    // Text made only of 0, 1, x and z is read as bits, so "0010" is true while "0000" and "xx" are
    // false. Any other text, such as "yes", is true. Empty text also ends here and is false.
    if (text.find_first_not_of("01xz") == std::string_view::npos) return text.find('1') != std::string_view::npos;
    return !text.empty();
}

// These cells drive no net, so the walk back from the outputs would never reach them; cell_kept
// has to name them as starting points.
bool verification_cell(std::string_view type) {
    return type == "$assert" || type == "$assume" || type == "$live" || type == "$fair" || type == "$cover";
}

bool timing_cell(std::string_view type) { return type == "$specify2" || type == "$specify3" || type == "$specrule"; }

// The cells whose outputs follow their inputs at once: the internal cells
// but registers, latches, memories and state machines.
bool sequential_type(std::string_view type) {
    if (hdl_yosys_is_register_type(type)) return true;
    // Matching by prefix lets one stem cover a family: "$mem" takes in "$memrd", "$memwr" and
    // "$meminit" with their suffixed forms. A state-holding type missing here would be treated as
    // combinational, and feedback through it reported as a loop.
    for (std::string_view stem : {"$mem", "$fsm", "$dlatch", "$adlatch", "$_DLATCH", "$sr", "$_SR_", "$anyinit",
                                  "$_ALDFF", "$_FF_", "$aldff"})
        if (type.starts_with(stem)) return true;
    return false;
}

}  // namespace

// With inside false the question is about a cell of the module being cleaned; with inside true,
// about a cell that might make its enclosing module worth keeping. Timing cells count only in the
// first case, so a submodule holding nothing but timing cells doesn't force its instances to stay.
bool DDM_YOSYS_KEEPS::cell_kept(const json& cell, bool inside) {
    std::string_view type = cell.at("type").text();
    if (verification_cell(type) || (!inside && timing_cell(type)) || attribute_true(cell, "keep")) return true;
    return hdl_yosys_is_instance(type) && module_kept(type);
}

bool DDM_YOSYS_KEEPS::module_kept(std::string_view name) {
    if (!m_modules) return false;
    const json* body = m_modules->find(name);
    if (body == m_modules->end()) return false;
    // The provisional true ends the recursion when modules instantiate each other in a ring: if A
    // holds B and B holds A, asking about A finds true for it inside B, and both come out kept.
    // For a name already entered, the stored answer is returned without another scan.
    auto [known, fresh] = m_known.emplace(body->key(), true);
    if (!fresh) return known->second;
    // A module that holds itself counts as kept while it is asked about.
    bool kept = attribute_true(*body, "keep");
    for (const json& cell : hdl_yosys_member(*body, "cells"))
        if (!kept && cell_kept(cell, true)) kept = true;
    for (const json& wire : hdl_yosys_member(*body, "netnames"))
        if (!kept && attribute_true(wire, "keep")) kept = true;
    m_known[body->key()] = kept;
    return kept;
}

// The order matters: net numbering resolves bits through the buffer map, and the marking walk
// needs every connection and net index in place.
DDM_YOSYS_CLEAN::DDM_YOSYS_CLEAN(const json& body, DDM_YOSYS_KEEPS& keeps) : m_body(body) {
    find_buffers();
    read_connections();
    keep_what_is_used(keeps);
}

// Maps each output net of a `$pos` cell to the bit it copies, so that both sides later count as
// one net. A cell with a true keep attribute is left out and stays an ordinary cell; the same test
// is repeated in read_connections and keep_what_is_used and must agree there.
void DDM_YOSYS_CLEAN::find_buffers() {
    for (const json& cell : hdl_yosys_member(m_body, "cells")) {
        if (cell.at("type").text() != "$pos" || attribute_true(cell, "keep")) continue;
        const json* y = hdl_yosys_connection(cell, "Y");
        const json* a = hdl_yosys_connection(cell, "A");
        if (!y || !a) continue;
        const bool is_signed = hdl_yosys_param_int(cell, "A_SIGNED") != 0;
        for (size_t k = 0; k < y->size(); ++k) {
            long long out = 0;
            if (hdl_yosys_bit((*y)[k], &out) != HDL_YOSYS_BIT_NET) continue;
            DDM_YOSYS_BIT in;
            // Y may be wider than A. With a 2-bit A and a 4-bit Y, bits 2 and 3 repeat A[1] when A
            // is signed; otherwise they take the default value of DDM_YOSYS_BIT.
            const json* from = k < a->size() ? &(*a)[k] : is_signed && !a->empty() ? &(*a)[a->size() - 1] : nullptr;
            if (from) in.kind = hdl_yosys_bit(*from, &in.id);
            m_buffered[out] = in;
        }
    }
}

// Follows a chain of buffers to its source: if 7 copies 5 and 5 copies 3, net 7 resolves to 3. The
// walk also stops at a constant. The step limit covers a start outside a ring that leads into it,
// where the starting id never comes round again.
DDM_YOSYS_BIT DDM_YOSYS_CLEAN::resolve_net(long long id) const {
    DDM_YOSYS_BIT bit{HDL_YOSYS_BIT_NET, id};
    // A ring of buffers ends where it started.
    for (size_t step = 0; step <= m_buffered.size(); ++step) {
        auto it = m_buffered.find(bit.id);
        if (it == m_buffered.end()) return bit;
        bit = it->second;
        if (bit.kind != HDL_YOSYS_BIT_NET || bit.id == id) return bit;
    }
    return bit;
}

DDM_YOSYS_BIT DDM_YOSYS_CLEAN::resolve(const json& bit) const {
    DDM_YOSYS_BIT b;
    b.kind = hdl_yosys_bit(bit, &b.id);
    return b.kind == HDL_YOSYS_BIT_NET && !m_buffered.empty() ? resolve_net(b.id) : b;
}

// Gives nets dense numbers in order of first appearance, so per-net data can sit in plain vectors;
// m_ids maps a number back to the Yosys id. Constants give no_net, which callers must test before
// indexing.
uint32_t DDM_YOSYS_CLEAN::net_index(const json& bit) {
    DDM_YOSYS_BIT b = resolve(bit);
    if (b.kind != HDL_YOSYS_BIT_NET) return no_net;
    auto [it, fresh] = m_index.emplace(b.id, static_cast<uint32_t>(m_ids.size()));
    if (fresh) m_ids.push_back(b.id);
    return it->second;
}

void DDM_YOSYS_CLEAN::read_connections() {
    auto direction = [](std::string_view text) {
        // Any text other than "input" and "inout" counts as an output.
        return text == "input" ? IN : text == "inout" ? INOUT : OUT;
    };
    const json& cells = hdl_yosys_member(m_body, "cells");
    m_cells.reserve(cells.size());
    m_connections.reserve(cells.size() * 3);
    m_bits.reserve(cells.size() * 3);
    m_index.reserve(cells.size() * 2);
    m_ids.reserve(cells.size() * 2);
    for (const json& cell : cells) {
        // The cell stores a pointer into the JSON tree, which must therefore stay in place as long
        // as m_cells is used. Its connections form one contiguous run in m_connections, starting
        // at the current end.
        CELL c{&cell, cell.key(), cell.at("type").text(), static_cast<uint32_t>(m_connections.size()), 0, false};
        const json* dirs = cell.find("port_directions");
        c.known = dirs != cell.end() && dirs->is_object();
        const bool buffer = c.type == "$pos" && !attribute_true(cell, "keep");
        for (const json& conn : hdl_yosys_member(cell, "connections")) {
            // A buffer still gets its entry in m_cells but no connections, so it neither drives
            // nor reads a net; its effect is already in the resolved net numbers.
            if (buffer) break;
            DIRECTION dir = UNKNOWN;
            if (c.known) {
                const json* d = dirs->find(conn.key());
                // In a cell that has a direction table, a port absent from it is taken as an
                // output. Without a table, each connection stays UNKNOWN, which the marking walk
                // treats as both driving and reading.
                dir = d != dirs->end() && d->is_string() ? direction(d->text()) : OUT;
            }
            CONNECTION k{static_cast<uint32_t>(m_cells.size()), dir, conn.key(), static_cast<uint32_t>(m_bits.size()),
                         static_cast<uint32_t>(conn.size())};
            for (const json& bit : conn) m_bits.push_back(net_index(bit));
            m_connections.push_back(k);
            ++c.connections;
        }
        m_cells.push_back(c);
    }
    for (const json& port : hdl_yosys_member(m_body, "ports")) {
        const json& bits = port.at("bits");
        // For a module port, owner is a position in m_ports, not in m_cells, so it must not be
        // used to index cells. The bits go into the same m_bits array as those of cell
        // connections.
        CONNECTION k{static_cast<uint32_t>(m_ports.size()), direction(port.value("direction", "input")), port.key(),
                     static_cast<uint32_t>(m_bits.size()), static_cast<uint32_t>(bits.size())};
        for (const json& bit : bits) m_bits.push_back(net_index(bit));
        m_ports.push_back(k);
    }
    m_stays.assign(m_cells.size(), 0);
}

void DDM_YOSYS_CLEAN::keep_what_is_used(DDM_YOSYS_KEEPS& keeps) {
    const size_t nets = m_ids.size();
    // The cells that drive each net (an unknown cell drives all it connects).
    std::vector<uint32_t> first(nets + 1, 0);
    for (const CONNECTION& c : m_connections)
        if (c.dir != IN)
            for (uint32_t k = 0; k < c.count; ++k)
                if (m_bits[c.first + k] != no_net) ++first[m_bits[c.first + k] + 1];
    // Running totals turn counts into ranges: nets with 2, 0 and 1 drivers give first = 0, 2, 2,
    // 3, so the drivers of net n lie from first[n] up to but not including first[n + 1]. Filling
    // works on a copy because it moves the start positions.
    for (size_t n = 0; n < nets; ++n) first[n + 1] += first[n];
    std::vector<uint32_t> drivers(first[nets]);
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (const CONNECTION& c : m_connections)
            if (c.dir != IN)
                for (uint32_t k = 0; k < c.count; ++k)
                    if (m_bits[c.first + k] != no_net) drivers[fill[m_bits[c.first + k]]++] = c.owner;
    }
    std::vector<uint32_t> work;
    // Marks the cells driving a net and queues those not yet marked. Setting the mark before
    // queueing puts each cell on the worklist at most once, so the walk ends even when cells feed
    // each other.
    auto use = [&](uint32_t net) {
        if (net == no_net) return;
        for (uint32_t d = first[net]; d < first[net + 1]; ++d)
            if (!m_stays[drivers[d]]) {
                m_stays[drivers[d]] = 1;
                work.push_back(drivers[d]);
            }
    };
    // Memory ports by memory: a write port stays with a read port that stays.
    std::unordered_map<std::string, std::vector<uint32_t>> writers;
    // Memory ports are tied by their MEMID parameter rather than by a net, so following nets alone
    // would never lead from a read port to the writes that supply its data.
    auto memory_of = [&](uint32_t c) {
        return hdl_yosys_param_text(hdl_yosys_member(*m_cells[c].value, "parameters").at("MEMID"));
    };
    for (uint32_t c = 0; c < m_cells.size(); ++c) {
        std::string_view type = m_cells[c].type;
        if (type.starts_with("$memwr") || type.starts_with("$meminit")) writers[memory_of(c)].push_back(c);
        if (type == "$pos" && !attribute_true(*m_cells[c].value, "keep")) continue;
        if (keeps.cell_kept(*m_cells[c].value)) {
            m_stays[c] = 1;
            work.push_back(c);
        }
    }
    for (const CONNECTION& p : m_ports)
        if (p.dir != IN)
            for (uint32_t k = 0; k < p.count; ++k) use(m_bits[p.first + k]);
    for (const json& wire : hdl_yosys_member(m_body, "netnames"))
        if (attribute_true(wire, "keep"))
            for (const json& bit : wire.at("bits")) {
                DDM_YOSYS_BIT b = resolve(bit);
                // Looks the net up without adding it: a named wire may touch no cell or port, and
                // a new index here would lie beyond the driver ranges already built.
                auto it = b.kind == HDL_YOSYS_BIT_NET ? m_index.find(b.id) : m_index.end();
                if (it != m_index.end()) use(it->second);
            }
    while (!work.empty()) {
        const uint32_t c = work.back();
        work.pop_back();
        const CELL& cell = m_cells[c];
        for (uint32_t k = cell.first_connection; k < cell.first_connection + cell.connections; ++k) {
            const CONNECTION& conn = m_connections[k];
            // Inout and unknown connections are followed too, since the cell may read through
            // them.
            if (conn.dir == OUT) continue;
            for (uint32_t b = 0; b < conn.count; ++b) use(m_bits[conn.first + b]);
        }
        if (!writers.empty() && cell.type.starts_with("$memrd")) {
            auto it = writers.find(memory_of(c));
            if (it == writers.end()) continue;
            for (uint32_t w : it->second)
                if (!m_stays[w]) {
                    m_stays[w] = 1;
                    work.push_back(w);
                }
            // The first read port that stays brings in all writers of its memory, so the entry is
            // no longer needed for further read ports.
            writers.erase(it);
        }
    }
}

bool DDM_YOSYS_CLEAN::combinational(const CELL& c) const {
    // Cells without a direction table are excluded, as are instances, whose inner paths are not
    // examined here.
    return c.known && c.type.starts_with('$') && !hdl_yosys_is_instance(c.type) && !sequential_type(c.type);
}

std::unordered_map<long long, std::string> DDM_YOSYS_CLEAN::net_names() const {
    // The first name of each net, a made-up one ("$...") giving way to one
    // the user gave.
    std::unordered_map<long long, std::string> names;
    for (const json& wire : hdl_yosys_member(m_body, "netnames")) {
        const json& bits = wire.at("bits");
        const bool hidden = wire.value("hide_name", 0) != 0;
        for (size_t k = 0; k < bits.size(); ++k) {
            DDM_YOSYS_BIT b = resolve(bits[k]);
            if (b.kind != HDL_YOSYS_BIT_NET) continue;
            auto [it, fresh] = names.try_emplace(b.id);
            // A name is replaced only when it starts with '$' and the new one is not hidden. A net
            // first seen as "$1" and then as a visible "sum" ends up as "sum"; a later visible
            // alias changes nothing.
            if (!fresh && !(it->second[0] == '$' && !hidden)) continue;
            std::string name(wire.key());
            if (bits.size() > 1) {
                name += '[';
                // The position in the bit list is converted to the wire's declared index, so
                // messages show the number used in the source; a one-bit wire gets no index.
                name += std::to_string(hdl_yosys_range(wire).index(bits.size(), k));
                name += ']';
            }
            it->second = std::move(name);
        }
    }
    return names;
}

std::string DDM_YOSYS_CLEAN::driver_text(const CONNECTION& c, uint32_t k, bool port) const {
    if (port) return "module input " + std::string(c.name) + "[" + std::to_string(k) + "]";
    const CELL& cell = m_cells[c.owner];
    return "port " + std::string(c.name) + "[" + std::to_string(k) + "] of cell " + std::string(cell.name) + " (" +
           std::string(cell.type) + ")";
}

DDM_YOSYS_CLEAN::PROBLEMS DDM_YOSYS_CLEAN::check(const std::string& module_name) const {
    PROBLEMS found;
    const size_t nets = m_ids.size();
    std::unordered_map<long long, std::string> names;
    auto bit_name = [&](uint32_t net) -> std::string {
        // The name table is built only when a message first needs it, so a module without problems
        // doesn't pay for it.
        if (names.empty()) names = net_names();
        auto it = names.find(m_ids[net]);
        return module_name + "." + (it != names.end() ? it->second : "$n" + std::to_string(m_ids[net]));
    };
    std::vector<uint32_t> drives(nets, 0), sole_drives(nets, 0);
    std::vector<uint8_t> used(nets, 0);
    auto walk = [&](const CONNECTION& c) {
        const bool in = c.dir == IN || c.dir == INOUT, out = c.dir == OUT || c.dir == INOUT;
        for (uint32_t k = 0; k < c.count; ++k) {
            const uint32_t n = m_bits[c.first + k];
            if (n == no_net) continue;
            if (in) used[n] = 1;
            if (out) ++drives[n];
            // Only pure outputs count towards a conflict. An inout counts as both user and driver,
            // so several inouts may share a net with one output without a report, and a net with
            // just an inout is not undriven.
            if (out && !in) ++sole_drives[n];
        }
    };
    for (const CONNECTION& c : m_connections)
        if (m_stays[c.owner]) walk(c);
    // A module input drives its bits, an output uses them.
    for (CONNECTION p : m_ports) {
        p.dir = p.dir == IN ? OUT : p.dir == OUT ? IN : INOUT;
        walk(p);
    }
    std::vector<uint32_t> conflicting;
    for (uint32_t n = 0; n < nets; ++n) {
        if (sole_drives[n] > 1) conflicting.push_back(n);
        if (used[n] && drives[n] == 0) found.undriven.push_back("wire " + bit_name(n) + " is used but has no driver");
    }
    if (!conflicting.empty()) {
        std::unordered_map<uint32_t, std::string> texts;
        // Creating the entries first limits the listing to conflicting nets, as describe adds only
        // to entries it finds. Inouts are listed as well, though they don't count as sole drivers.
        for (uint32_t n : conflicting) texts[n];
        auto describe = [&](const CONNECTION& c, bool port) {
            const bool out = port ? c.dir != OUT : c.dir == OUT || c.dir == INOUT;
            if (!out) return;
            for (uint32_t k = 0; k < c.count; ++k) {
                auto it = m_bits[c.first + k] == no_net ? texts.end() : texts.find(m_bits[c.first + k]);
                if (it != texts.end()) it->second += "\n    " + driver_text(c, k, port);
            }
        };
        for (const CONNECTION& c : m_connections)
            if (m_stays[c.owner]) describe(c, false);
        for (const CONNECTION& p : m_ports) describe(p, true);
        for (uint32_t n : conflicting)
            found.conflicts.push_back("multiple conflicting drivers for " + bit_name(n) + ":" + texts[n]);
    }

    // Loops through combinational cells: a walk along the cells each output
    // bit feeds; a cell met again on the walk's own path closes a loop.
    const uint32_t cells = static_cast<uint32_t>(m_cells.size());
    std::vector<uint8_t> logic(cells, 0);
    for (uint32_t c = 0; c < cells; ++c) logic[c] = m_stays[c] && combinational(m_cells[c]);
    auto input_side = [](const CONNECTION& c) { return c.dir == IN || c.dir == INOUT; };
    auto output_side = [](const CONNECTION& c) { return c.dir == OUT || c.dir == INOUT; };
    // Readers of each net, and output bits of each cell, as flat lists.
    std::vector<uint32_t> readers_first(nets + 1, 0), outs_first(cells + 1, 0);
    for (const CONNECTION& c : m_connections) {
        if (!logic[c.owner]) continue;
        for (uint32_t k = 0; k < c.count; ++k) {
            const uint32_t n = m_bits[c.first + k];
            if (n == no_net) continue;
            if (input_side(c)) ++readers_first[n + 1];
            if (output_side(c)) ++outs_first[c.owner + 1];
        }
    }
    for (size_t n = 0; n < nets; ++n) readers_first[n + 1] += readers_first[n];
    for (uint32_t c = 0; c < cells; ++c) outs_first[c + 1] += outs_first[c];
    std::vector<uint32_t> readers(readers_first[nets]), outs(outs_first[cells]);
    {
        std::vector<uint32_t> fill_readers(readers_first.begin(), readers_first.end() - 1);
        std::vector<uint32_t> fill_outs(outs_first.begin(), outs_first.end() - 1);
        for (const CONNECTION& c : m_connections) {
            if (!logic[c.owner]) continue;
            for (uint32_t k = 0; k < c.count; ++k) {
                const uint32_t n = m_bits[c.first + k];
                if (n == no_net) continue;
                if (input_side(c)) readers[fill_readers[n]++] = c.owner;
                if (output_side(c)) outs[fill_outs[c.owner]++] = n;
            }
        }
    }
    constexpr size_t loops_listed = 10;
    size_t loops_found = 0;
    enum : uint8_t { NEW, ON_PATH, DONE };
    std::vector<uint8_t> state(cells, NEW);
    struct STEP {
        uint32_t cell;
        uint32_t out;     // the output bit being followed (place in outs)
        uint32_t reader;  // its next reader (place in readers)
    };
    // The walk keeps its own stack, so a long chain of logic can't exhaust the call stack.
    std::vector<STEP> path;
    auto enter = [&](uint32_t c) {
        state[c] = ON_PATH;
        const uint32_t out = outs_first[c];
        // A cell with no output bits gets reader 0, which is never used, because the loop below
        // first sees that its outputs are exhausted.
        path.push_back({c, out, out < outs_first[c + 1] ? readers_first[outs[out]] : 0});
    };
    for (uint32_t start = 0; start < cells; ++start) {
        if (!logic[start] || state[start] != NEW) continue;
        enter(start);
        while (!path.empty()) {
            STEP& s = path.back();
            if (s.out >= outs_first[s.cell + 1]) {
                // All paths out of this cell have been followed, so meeting it again can't reveal
                // a new loop and it is not entered twice.
                state[s.cell] = DONE;
                path.pop_back();
                continue;
            }
            if (s.reader >= readers_first[outs[s.out] + 1]) {
                // The reader position is set only if another output bit remains; otherwise s.out
                // already points past this cell's range.
                if (++s.out < outs_first[s.cell + 1]) s.reader = readers_first[outs[s.out]];
                continue;
            }
            // The reader is advanced before enter(), whose push_back may move the path's storage
            // and leave s dangling. It also makes the walk resume at the following reader.
            const uint32_t next = readers[s.reader++];
            if (state[next] == NEW) {
                enter(next);
            } else if (state[next] == ON_PATH && ++loops_found <= loops_listed) {
                std::string text = "found logic loop in module " + module_name + ":";
                size_t from = path.size();
                while (from > 0 && path[from - 1].cell != next) --from;
                // Only the part of the path from the repeated cell onwards is the loop. If the
                // path is A, B, C and C feeds B, from stops at 2 and cells B and C are printed,
                // each with the output bit that leads to the next.
                for (size_t k = from - 1; k < path.size(); ++k) {
                    const CELL& cell = m_cells[path[k].cell];
                    text += "\n    cell " + std::string(cell.name) + " (" + std::string(cell.type) + ")";
                    text += "\n    wire " + bit_name(outs[path[k].out]);
                }
                found.loops.push_back(std::move(text));
            }
        }
    }
    if (loops_found > loops_listed)
        found.loops.push_back(std::to_string(loops_found - loops_listed) + " more logic loops in module " +
                              module_name + " not listed");
    return found;
}

// Every message ends with a newline, and the result is empty when there are no problems.
std::string DDM_YOSYS_CLEAN::PROBLEMS::text() const {
    std::string out;
    for (const auto* list : {&conflicts, &undriven, &loops})
        for (const std::string& t : *list) (out += t) += '\n';
    return out;
}

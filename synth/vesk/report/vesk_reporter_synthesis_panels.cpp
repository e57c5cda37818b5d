// Panels of the final synthesis report that come from the synthesized
// design: its resource usage (the atoms of the partitions' stored netlists),
// as a whole and per instance, and the registers removed during synthesis
// with the reason of each.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_count.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "rdb/rdb.h"
#include "sgate/sgate_removed_regs.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"

namespace {

const char* const kResourceUsageTable = "Resource Usage Summary";
const char* const kResourceUsageByInstanceTable = "Resource Usage by Instance";
const char* const kRemovedRegistersTable = "Registers Removed During Synthesis";

// A fresh table of the synthesis folder (the one of an earlier report goes).
RDB_TABLE_OBJECT* fresh_synthesis_table(const std::string& name, const std::vector<std::string>& columns) {
    RDB_FOLDER_OBJECT* folder = mirv_get_synthesis_folder();
    folder->remove_object(name);
    return rdb_create_table(folder, name, columns);
}

// The stored atom netlists of the design's synthesized partitions.
std::vector<const CDB_ATOM_NETLIST*> synthesized_netlists(TARN_DESIGN* design) {
    std::vector<const CDB_ATOM_NETLIST*> out;
    for (TARN_PARTITION* partition : design->partitions()) {
        if (!partition->has_state(TARN_PARTITION::s_unspecified)) continue;
        const auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
        if (model != nullptr && model->get_atom_netlist() != nullptr) out.push_back(model->get_atom_netlist());
    }
    return out;
}

struct INSTANCE_USAGE {
    size_t luts = 0;
    size_t registers = 0;
    size_t rams = 0;
};

using LEVELS = std::vector<std::string>;  // an instance path, from the top

bool is_pin(const CDB_ATOM_NODE& atom) {
    const CDB_ATOM_TYPE type = atom.get_atom_type();
    return type == CDB_ATOM_IO_INPUT || type == CDB_ATOM_IO_OUTPUT || type == CDB_ATOM_IO_BIDIR;
}

// The instance of a named atom: the levels of its name's parent, from the
// top (the top's are none). Worked out once per parent: the atoms of one
// instance, and the searches of many unnamed atoms, meet the same ones.
class INSTANCES {
public:
    const LEVELS& of(const CDB_ATOM_NODE& atom) {
        const HDB_INSTANCE_NAME* parent = atom.get_instance_name()->get_parent();
        if (parent == nullptr || parent->is_root()) return m_top;
        auto [it, added] = m_levels.try_emplace(parent);
        if (added) {
            for (const HDB_INSTANCE_NAME* n = parent; n != nullptr && !n->is_root(); n = n->get_parent())
                it->second.emplace_back(n->name());
            std::reverse(it->second.begin(), it->second.end());
        }
        return it->second;
    }

private:
    const LEVELS m_top;
    std::unordered_map<const HDB_INSTANCE_NAME*, LEVELS> m_levels;  // nodes stay where they are
};

// The first `length` levels of an instance's levels (which INSTANCES keeps).
struct INSTANCE_PREFIX {
    const LEVELS* levels = nullptr;
    size_t length = 0;
    bool operator==(const INSTANCE_PREFIX& o) const { return levels == o.levels && length == o.length; }
    LEVELS text() const {
        return levels == nullptr ? LEVELS{} : LEVELS(levels->begin(), levels->begin() + static_cast<std::ptrdiff_t>(length));
    }
};
struct INSTANCE_PREFIX_HASH {
    size_t operator()(const INSTANCE_PREFIX& p) const {
        return std::hash<const void*>()(p.levels) ^ (p.length * 0x9E3779B97F4A7C15ULL);
    }
};

// The atoms one neighbour search has seen, at most MOST of them: a table of
// twice that many slots (open addressing), emptied for the next search.
class SEEN_ATOMS {
public:
    static constexpr size_t MOST = 64;
    size_t size() const { return m_count; }
    // Adds the atom; false when it was there already.
    bool insert(const CDB_ATOM_NODE* atom) {
        size_t slot = (reinterpret_cast<uintptr_t>(atom) >> 4) & (SLOTS - 1);
        while (m_slots[slot] != nullptr) {
            if (m_slots[slot] == atom) return false;
            slot = (slot + 1) & (SLOTS - 1);
        }
        m_slots[slot] = atom;
        ++m_count;
        return true;
    }
    void clear() {
        m_slots.fill(nullptr);
        m_count = 0;
    }

private:
    static constexpr size_t SLOTS = 2 * MOST;
    std::array<const CDB_ATOM_NODE*, SLOTS> m_slots{};
    size_t m_count = 0;
};

// The instance of an unnamed atom (a LUT of the mapping, which works across
// instance boundaries): the innermost instance holding the named atoms
// other than pins that it reads and feeds, through other unnamed atoms (a
// bounded search); the top when there are none. The levels they share are
// a prefix of the first one's.
INSTANCE_PREFIX instance_by_neighbours(const CDB_ATOM_NODE& start, INSTANCES& instances, SEEN_ATOMS& seen,
                                       std::vector<const CDB_ATOM_NODE*>& queue) {
    queue.assign(1, &start);
    seen.clear();
    seen.insert(&start);
    INSTANCE_PREFIX common;
    auto visit = [&](const CDB_ATOM_NODE* n) {
        if (n == nullptr || is_pin(*n) || seen.size() >= SEEN_ATOMS::MOST || !seen.insert(n)) return;
        if (n->get_instance_name() == nullptr) {
            queue.push_back(n);
            return;
        }
        const LEVELS& levels = instances.of(*n);
        if (common.levels == nullptr) {
            common = {&levels, levels.size()};
            return;
        }
        if (common.levels == &levels) return;  // the same instance: nothing shorter
        size_t same = 0;
        const LEVELS& first = *common.levels;
        while (same < common.length && same < levels.size() && first[same] == levels[same]) ++same;
        common.length = same;
    };
    // Once the search has seen its most, no further visit changes anything.
    const auto full = [&] { return seen.size() >= SEEN_ATOMS::MOST; };
    for (size_t i = 0; i < queue.size() && !full(); ++i) {
        for (const auto& in : queue[i]->iterms()) {
            if (full()) break;
            if (in->get_source()) visit(in->get_source()->get_owner());
        }
        for (const auto& out : queue[i]->oterms()) {
            if (full()) break;
            for (const CDB_ATOM_ITERM* sink : out->fanouts()) {
                if (full()) break;
                visit(sink->get_owner());
            }
        }
    }
    return common;
}

// The atoms counted per instance, each in its own instance only; the
// instances above take theirs when the panel is made.
class ATOM_USAGE {
public:
    // named_inside: whether any atom but the pins has a name; without one, a
    // search from an unnamed atom finds none, and the atom is in the top.
    void add(const CDB_ATOM_NODE& atom, bool named_inside) {
        const CDB_ATOM_TYPE type = atom.get_atom_type();
        const bool lut = type == CDB_ATOM_LGCELL_LUT, reg = type == CDB_ATOM_LGCELL_FF;
        const bool ram = type == CDB_ATOM_RAM_LUTRAM || type == CDB_ATOM_RAM_BLOCK;
        if (!(lut || reg || ram)) return;
        INSTANCE_PREFIX instance;
        if (atom.get_instance_name() != nullptr) {
            const LEVELS& levels = m_instances.of(atom);
            instance = {&levels, levels.size()};
        } else if (named_inside) {
            instance = instance_by_neighbours(atom, m_instances, m_seen, m_queue);
        }
        INSTANCE_USAGE& u = m_own[instance];
        u.luts += lut;
        u.registers += reg;
        u.rams += ram;
    }
    // The usage of every instance, those below it included, in the order
    // of the hierarchy.
    std::map<LEVELS, INSTANCE_USAGE> by_instance() const {
        std::map<LEVELS, INSTANCE_USAGE> usage;
        for (const auto& [instance, own] : m_own) {
            const LEVELS levels = instance.text();
            for (size_t depth = 0; depth <= levels.size(); ++depth) {
                INSTANCE_USAGE& u = usage[LEVELS(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(depth))];
                u.luts += own.luts;
                u.registers += own.registers;
                u.rams += own.rams;
            }
        }
        return usage;
    }

private:
    // By instance as found (one instance's levels may be found under more
    // than one key; the sums above add them).
    std::unordered_map<INSTANCE_PREFIX, INSTANCE_USAGE, INSTANCE_PREFIX_HASH> m_own;
    INSTANCES m_instances;
    SEEN_ATOMS m_seen;
    std::vector<const CDB_ATOM_NODE*> m_queue;
};

}  // namespace

void VESK_REPORTER::vesk_create_resource_usage_panel() {
    TARN_DESIGN* design = m_stage ? m_stage->get_current_design() : nullptr;
    if (design == nullptr) return;
    CDB_ATOM_COUNTS counts;
    for (const CDB_ATOM_NETLIST* netlist : synthesized_netlists(design)) counts.add(*netlist);
    const size_t pins = counts.io_pins();
    RDB_TABLE_OBJECT* table = fresh_synthesis_table(kResourceUsageTable, {"Resource", "Usage"});
    auto row = [&](const char* resource, size_t usage) { table->add_row({resource, std::to_string(usage)}); };
    row("Logic cells (LUTs)", counts.luts());
    // The deepest chain of LUTs between registers, pins and RAM, in any partition.
    row("LUT levels", counts.levels());
    row("Dedicated logic registers", counts.registers());
    row("I/O pins", pins);
    row("    Input pins", counts.inputs());
    row("    Output pins", counts.outputs());
    // Bidirectional pins get their row only in a design that has them.
    if (counts.bidirs()) row("    Bidirectional pins", counts.bidirs());
    row("Other atoms", counts.total() - counts.luts() - counts.registers() - pins);
    row("Total atoms", counts.total());
}

void VESK_REPORTER::vesk_create_resource_usage_by_instance_panel() {
    TARN_DESIGN* design = m_stage ? m_stage->get_current_design() : nullptr;
    if (design == nullptr) return;
    const std::vector<const CDB_ATOM_NETLIST*> netlists = synthesized_netlists(design);
    bool named_inside = false;
    for (const CDB_ATOM_NETLIST* netlist : netlists)
        for (const CDB_ATOM_NODE* atom : netlist->raw_nodes())
            named_inside = named_inside || (atom != nullptr && atom->get_instance_name() != nullptr && !is_pin(*atom));
    ATOM_USAGE atoms;
    for (const CDB_ATOM_NETLIST* netlist : netlists)
        for (const CDB_ATOM_NODE* atom : netlist->raw_nodes())
            if (atom != nullptr) atoms.add(*atom, named_inside);
    const std::map<LEVELS, INSTANCE_USAGE> usage = atoms.by_instance();  // in the order of the hierarchy
    RDB_TABLE_OBJECT* table =
        fresh_synthesis_table(kResourceUsageByInstanceTable, {"Instance", "LUTs", "Registers", "RAM blocks"});
    table->set_header(
        "Each instance counts the instances below it; \"|\" is the top-level entity. A LUT of logic that crosses "
        "instances counts in the innermost instance holding the registers, RAM and named logic it reads and feeds.");
    for (const auto& [levels, u] : usage) {
        std::string path;
        for (const std::string& level : levels) path += "|" + hdb_escape_level(level);
        table->add_row({path.empty() ? "|" : path, std::to_string(u.luts), std::to_string(u.registers),
                        std::to_string(u.rams)});
    }
}

void VESK_REPORTER::vesk_create_removed_registers_panel() {
    const CDB_SGATE_REMOVED_REGISTERS_MANAGER* manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    RDB_TABLE_OBJECT* table = fresh_synthesis_table(kRemovedRegistersTable, {"Register Name", "Reason for Removal"});
    size_t total = 0;
    for (const std::string& name : manager->creation_order()) {
        const CDB_SGATE_REMOVED_REGISTERS_DB* db = manager->get_removed_reg_db(name);
        if (db == nullptr) continue;
        for (const CDB_SGATE_REMOVED_REGISTER& record : db->records())
            table->add_row(std::vector<std::string>{record.name, cdb_removed_register_reason_text(record.reason)});
        total += db->records().size();
    }
    table->set_footer("Total Number of Removed Registers = " + std::to_string(total));
}

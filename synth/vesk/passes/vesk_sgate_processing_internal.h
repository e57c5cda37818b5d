// Shared by the processor's source files: its internal errors, the profile
// scope every pass opens, and the connectivity questions the passes ask.
#pragma once

#include "gen/gen.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

// Internal errors of the processor's passes name one source file.
#define VESK_SGATE_INTERNAL_ERROR(text) \
    SYNTH_INTERNAL_ERROR_AT(VESK_COMPONENT_TAG, text, "synth/vesk/passes/vesk_sgate_processing")

// The profile scope of one pass, named after it.
class VESK_PASS_SCOPE {
public:
    explicit VESK_PASS_SCOPE(const char* name) { m_bins.open_with_tag(VESK_COMPONENT_TAG, name, name, 0x7FFFFEFFu); }
    ~VESK_PASS_SCOPE() { m_bins.close(); }
    VESK_PASS_SCOPE(const VESK_PASS_SCOPE&) = delete;
    VESK_PASS_SCOPE& operator=(const VESK_PASS_SCOPE&) = delete;

private:
    GEN_PROFILE_BINS m_bins;
};

// A term has a driver when it is connected to a source output term, or,
// unconnected, stands for a connected input of its parent component.
inline bool vesk_has_driver(const CDB_SGATE_ITERM* t) {
    if (!t) return false;
    if (t->is_connected()) return t->get_source() != nullptr;
    return cdb_is_parent_connected(t);
}

// Not connected, neither directly (source or constant) nor through the parent.
inline bool vesk_is_undriven(const CDB_SGATE_ITERM* t) {
    return !t || (!t->is_connected() && !cdb_is_parent_connected(t));
}

inline bool vesk_is_tri_bus(const CDB_SGATE_NODE* n) { return n && n->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM; }

// Calls fn on every node in list order, skipping empty slots; nodes appended
// during the walk are visited too.
// The walk asks for nodes a few places ahead: a large netlist's nodes are
// far apart in memory, and the walk would otherwise wait on each.
template <typename FN>
void vesk_for_each_node(CDB_SGATE_NETLIST* netlist, FN&& fn) {
    constexpr size_t AHEAD = 8;
    for (size_t i = 0; i < netlist->size(); ++i) {
        if (i + AHEAD < netlist->size())
            if (const CDB_SGATE_NODE* ahead = *CDB_SGATE_NETLIST::ITERATOR(netlist, i + AHEAD)) __builtin_prefetch(ahead);
        if (CDB_SGATE_NODE* node = *CDB_SGATE_NETLIST::ITERATOR(netlist, i)) fn(node);
    }
}

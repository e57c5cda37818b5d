// Legality of the WYSIWYG logic cells of an elaborated gate netlist: a
// user-instantiated cell must have every input its LUT mask depends on
// connected, and extended mode rules out carry-out and sum-out and needs
// DATAH.
#include "elab/vesk_elab_legality.h"

#include <string>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

// Port types of the primitive translation library used here.
enum : uint16_t {
    PORT_DATA_A = 12,
    PORT_DATA_B = 13,
    PORT_DATA_C = 14,
    PORT_DATA_D = 15,
    PORT_DATAH = 19,
    PORT_SUM_OUT = 0,
    PORT_CARRY_OUT = 8,
};
constexpr CDB_WYSIWYG_TYPE kLgcellComb = CDB_WYSIWYG_FENWYR_LOGIC_CELL;  // 45

bool input_connected(const CDB_SGATE_ITERM* t) {
    if (!t) return false;
    if (t->is_connected()) return true;
    return t->get_parent_input() && cdb_is_parent_connected(t);
}

bool output_used(const CDB_SGATE_OTERM* t) { return t && t->has_fanout(); }

// False when an input the LUT mask depends on is not connected (the first
// such input is reported).
bool check_inputs(const CDB_SGATE_WYSIWYG* cell) {
    static const struct {
        uint16_t port;
        const char* name;
    } inputs[] = {{PORT_DATA_A, "DATA_A"}, {PORT_DATA_B, "DATA_B"}, {PORT_DATA_C, "DATA_C"}, {PORT_DATA_D, "DATA_D"}};
    // Two four-input halves of the mask's low 32 bits.
    uint32_t low32 = cell->get_lutmask().low32();
    CDB_LUTMASK low(low32 & 0xFFFFu, 4);
    CDB_LUTMASK high((low32 >> 16) & 0xFFFFu, 4);
    for (int i = 0; i < 4; ++i) {
        if (input_connected(cell->get_iterm_by_type(inputs[i].port))) continue;
        if (low.is_independent_of(i) && high.is_independent_of(i)) continue;
        vesk_post_at_node(VESK_MSG::EVESK_WYS_ITERM_NOT_CONNECTED(cell->get_string_hpath(), inputs[i].name), cell);
        return false;
    }
    return true;
}

bool check_extended_mode(const CDB_SGATE_WYSIWYG* cell) {
    if (!cell->mode_is_set(CDB_WYSIWYG_MODE_EXTENDED_LUT)) return true;
    bool ok = true;
    if (output_used(cell->get_oterm_by_type(PORT_CARRY_OUT)) || output_used(cell->get_oterm_by_type(PORT_SUM_OUT))) {
        vesk_post_at_node(
            VESK_MSG::EVESK_CDB_WYS_EXTENDED_MODE_CANT_WORK_WHEN_CARRY_OUT_OR_SUM_OUT(cell->get_string_hpath()), cell);
        ok = false;
    }
    if (cell->get_wysiwyg_type() == kLgcellComb && !input_connected(cell->get_iterm_by_type(PORT_DATAH))) {
        vesk_post_at_node(VESK_MSG::EVESK_CDB_WYS_EXTENDED_MODE_NEEDS_H(cell->get_string_hpath()), cell);
        ok = false;
    }
    return ok;
}

}  // namespace

bool vesk_check_legality_elaborated_entity(CDB_SGATE_HIERARCHY* hierarchy) {
    static const CFG_CACHED_SWITCH full_profile("single_hier_profile", false);
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "check_legality_elaborated_entity", full_profile ? 0x7FFFFEFFu : 0u);
    if (!hierarchy) VESK_INTERNAL_ERROR("sgate_hier");
    CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
    if (!netlist) return true;
    bool result = true;
    // Every cell is checked: one finding does not hide the next.
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (!node || !node->is_wysiwyg()) continue;
        const auto* cell = static_cast<const CDB_SGATE_WYSIWYG*>(node);
        if (cell->get_wysiwyg_type() == kLgcellComb && !check_inputs(cell)) result = false;
        if (!check_extended_mode(cell)) result = false;
    }
    return result;
}

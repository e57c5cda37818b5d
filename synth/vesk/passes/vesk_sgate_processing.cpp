// The gate-netlist processor: construction, the deletion mark with its debug
// log, garbage collection and the callers' fixed pass sequences.
#include "passes/vesk_sgate_processing.h"

#include <string>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "passes/vesk_sgate_processing_internal.h"

VESK_SGATE_NETLIST_PROCESSOR::VESK_SGATE_NETLIST_PROCESSOR(CDB_SGATE_HIERARCHY* hierarchy) {
    if (!hierarchy) VESK_SGATE_INTERNAL_ERROR("sgates");
    m_hierarchy = hierarchy;
    m_netlist = hierarchy->get_netlist();
    if (!m_netlist) VESK_SGATE_INTERNAL_ERROR("m_netlist");
    m_debug = cfg_is_on("vesk_debug", false);
}

// Only m_module is set here; m_hierarchy and m_netlist stay null. Passes that walk m_netlist
// therefore need a processor built from a hierarchy.
VESK_SGATE_NETLIST_PROCESSOR::VESK_SGATE_NETLIST_PROCESSOR(DDM_MODULE* module) {
    if (!module) VESK_SGATE_INTERNAL_ERROR("module");
    m_module = module;
    m_debug = cfg_is_on("vesk_debug", false);
}

namespace {

// Names kept by the user (flag 1) or in use by a walk (0x80000) never get
// the deleted mark.
void mark_name_deleted(HDB_INSTANCE_NAME* name) {
    if (!name) return;
    if (name->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED) || name->test_flag(HDB_INSTANCE_NAME_FLAG_VISITED)) return;
    name->set_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE);
}

// Picks the best place the node can offer: its full path if it has an instance name and a
// preferred output, the short path of the instance name if it has no such output, then its string
// name. With none of these, the line gives the debug name and the reason only.
std::string deletion_line(const CDB_SGATE_NODE* node, const char* reason) {
    static constexpr char with_place[] = "Node %s: %s is deleted.  Reason(%s)";
    const std::string debug_name = node->get_debug_name();
    if (HDB_INSTANCE_NAME* name = node->get_instance_name()) {
        const std::string place = node->get_preferred_oterm() ? node->get_string_hpath() : name->get_short_hpath();
        return vesk_safe_sprintf(with_place, debug_name.c_str(), place.c_str(), reason);
    }
    if (node->has_string_name())
        return vesk_safe_sprintf(with_place, debug_name.c_str(), node->get_string_name().c_str(), reason);
    return vesk_safe_sprintf("Node %s is deleted.  Reason(%s)", debug_name.c_str(), reason);
}

}  // namespace

// Sets flags and nothing more: the node keeps its connections and stays in the netlist, so a pass
// has to rewire around it itself. Marking does not depend on debug mode, only the log line does.
void VESK_SGATE_NETLIST_PROCESSOR::mark_node_for_deletion(CDB_SGATE_NODE* node, const char* reason) {
    node->set_flags(CDB_NODE_FLAG_PROCESSOR_MARK);
    // Temporary names are left unmarked. The node and its outputs are tested separately, so an
    // output with a lasting name is still marked when the node's own name is temporary.
    if (!node->has_temporary_name()) mark_name_deleted(node->get_instance_name());
    for (uint32_t k = 0; k < node->num_oterms(); ++k) {
        CDB_SGATE_OTERM* o = node->get_oterm(k);
        if (o && !o->test_flags(CDB_TERM_TEMPORARY_NAME)) mark_name_deleted(o->get_instance_name());
    }
    if (!m_debug) return;
    vesk_debug_msg(2, "%s", deletion_line(node, reason).c_str());
}

void VESK_SGATE_NETLIST_PROCESSOR::garbage_collect() {
    VESK_PASS_SCOPE scope("garbage_collect");
    // Removal empties a slot and never moves the others, so the walk by
    // position stays valid; the end is read again after every node.
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* node) {
        if (node->test_flags(CDB_NODE_FLAG_PROCESSOR_MARK)) m_netlist->delete_node(node);
    });
}

// ---------------------------------------------------------------------------
// The callers' sequences
// ---------------------------------------------------------------------------

namespace {

// A new step needs a case in run_step as well; without one it falls through the switch, does
// nothing and counts as passed.
enum class STEP {
    CHECK_WYSIWYG_PARAMETERS,
    PROTECT_DONT_TOUCH_CELLS,
    REMOVE_REDUNDANT_BUFFERS,
    TRI_BUS_MERGE,
    REMOVE_UNCONNECTED_TRI_BUS_INPUTS,
    REMOVE_DUP_TRI_BUS_VCC_GND,
    DISCONNECT_FORCE_TRI_BUS_WIRES,
    REMOVE_ALWAYS_DISABLED_OPNDRN,
    SHORT_TRI_BUS_WIRES,
    REMOVE_GLOBAL_BUFFER_CHAINS,
    SHORT_COMB_WIRES,
    SET_DEFAULT_VALUES,
    HACK_GENERIC_PLL_NAMES,
    GARBAGE_COLLECT,
};

struct SEQUENCE_ROW {
    VESK_SGATE_SEQUENCE sequence;
    // The list only points at its elements. They live as long as SEQUENCES because the rows are
    // aggregate-initialised in place; a constructor taking the list as a parameter would leave it
    // dangling.
    std::initializer_list<STEP> steps;
};

// Order matters within a row: the passes only mark nodes, so GARBAGE_COLLECT stands last where it
// is present. The IMPORTED_PARTITION_TECHMAP row has no such step, so nodes marked there remain in
// the netlist until garbage_collect is called separately.
const SEQUENCE_ROW SEQUENCES[] = {
    {VESK_SGATE_SEQUENCE::TRI_STATE_PROCESSING,
     {STEP::REMOVE_REDUNDANT_BUFFERS, STEP::TRI_BUS_MERGE, STEP::REMOVE_UNCONNECTED_TRI_BUS_INPUTS,
      STEP::REMOVE_DUP_TRI_BUS_VCC_GND, STEP::DISCONNECT_FORCE_TRI_BUS_WIRES, STEP::REMOVE_ALWAYS_DISABLED_OPNDRN,
      STEP::SHORT_TRI_BUS_WIRES, STEP::REMOVE_GLOBAL_BUFFER_CHAINS, STEP::GARBAGE_COLLECT}},
    {VESK_SGATE_SEQUENCE::PRE_SYNTHESIS,
     {STEP::CHECK_WYSIWYG_PARAMETERS, STEP::PROTECT_DONT_TOUCH_CELLS, STEP::TRI_BUS_MERGE,
      STEP::REMOVE_UNCONNECTED_TRI_BUS_INPUTS, STEP::REMOVE_DUP_TRI_BUS_VCC_GND, STEP::DISCONNECT_FORCE_TRI_BUS_WIRES,
      STEP::SHORT_TRI_BUS_WIRES, STEP::SET_DEFAULT_VALUES, STEP::HACK_GENERIC_PLL_NAMES, STEP::GARBAGE_COLLECT}},
    {VESK_SGATE_SEQUENCE::INITIAL_SCRUB,
     {STEP::SHORT_COMB_WIRES, STEP::TRI_BUS_MERGE, STEP::REMOVE_UNCONNECTED_TRI_BUS_INPUTS, STEP::SHORT_TRI_BUS_WIRES,
      STEP::SET_DEFAULT_VALUES, STEP::GARBAGE_COLLECT}},
    {VESK_SGATE_SEQUENCE::IMPORTED_PARTITION_TECHMAP,
     {STEP::TRI_BUS_MERGE, STEP::REMOVE_UNCONNECTED_TRI_BUS_INPUTS, STEP::SHORT_TRI_BUS_WIRES}},
};

// Only the parameter check can yield false; the other steps reach the final return and count as
// passed.
bool run_step(VESK_SGATE_NETLIST_PROCESSOR& p, STEP step, const VESK_SGATE_SEQUENCE_ARGS& args) {
    switch (step) {
    // With the check switched off in args, the || stops before the call and the step passes
    // without looking at a cell.
    case STEP::CHECK_WYSIWYG_PARAMETERS: return !args.check_wysiwyg_parameters || p.check_wysiwyg_parameters(args.family);
    case STEP::PROTECT_DONT_TOUCH_CELLS: p.protect_dont_touch_cells(); break;
    case STEP::REMOVE_REDUNDANT_BUFFERS: p.remove_redundant_buffers_connecting_tribus(); break;
    case STEP::TRI_BUS_MERGE: p.tri_bus_merge(); break;
    case STEP::REMOVE_UNCONNECTED_TRI_BUS_INPUTS: p.remove_unconnected_tri_bus_inputs(); break;
    case STEP::REMOVE_DUP_TRI_BUS_VCC_GND: p.remove_dup_tri_bus_vcc_gnd_connections(); break;
    case STEP::DISCONNECT_FORCE_TRI_BUS_WIRES: p.disconnect_force_tri_bus_wires(); break;
    case STEP::REMOVE_ALWAYS_DISABLED_OPNDRN: p.remove_tri_bus_driven_by_always_disabled_opndrn(); break;
    case STEP::SHORT_TRI_BUS_WIRES: p.short_tri_bus_wires(); break;
    case STEP::REMOVE_GLOBAL_BUFFER_CHAINS: p.remove_global_buffer_feeding_global_buffer(); break;
    case STEP::SHORT_COMB_WIRES: p.short_comb_wires(); break;
    case STEP::SET_DEFAULT_VALUES: p.set_default_values(args.entity_kind, args.collector); break;
    case STEP::HACK_GENERIC_PLL_NAMES: p.hack_generic_pll_names(); break;
    case STEP::GARBAGE_COLLECT: p.garbage_collect(); break;
    }
    return true;
}

}  // namespace

bool vesk_run_sgate_sequence(VESK_SGATE_NETLIST_PROCESSOR& processor, VESK_SGATE_SEQUENCE sequence,
                             const VESK_SGATE_SEQUENCE_ARGS& args) {
    bool result = true;
    // The loop does not stop at a match, so a second row for the same sequence would run too. A
    // sequence without a row runs nothing and returns true.
    for (const SEQUENCE_ROW& row : SEQUENCES) {
        if (row.sequence != sequence) continue;
        // run_step stands first in the && so that a failure does not stop the sequence. If the
        // parameter check opening PRE_SYNTHESIS fails, the nine steps after it still run, garbage
        // collection included, and the result stays false.
        for (STEP step : row.steps) result = run_step(processor, step, args) && result;
    }
    return result;
}

// State-machine control buffering: the clock, clock enable and reset of
// every state machine are fed through their own OR buffer (one input tied
// to ground), so later passes can work on the machine's controls without
// touching the rest of the logic that shares those signals.
#include "elab/vesk_elab_state_machines.h"

#include <string>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace {

// Register inputs that carry each control: CLK, ENA, then CLRN and PRN.
const std::vector<size_t> kClockInputs = {1};
const std::vector<size_t> kEnableInputs = {2};
const std::vector<size_t> kResetInputs = {3, 4};

bool is_register(const CDB_SGATE_NODE* n) {
    return n && (n->get_sgate_type() == CDB_SGATE_DFF_ENUM || n->get_sgate_type() == CDB_SGATE_STATE_ENUM);
}

// Puts an OR buffer in front of one control of the machine; returns the
// buffer's output term.
CDB_SGATE_OTERM* buffer_control(CDB_SGATE_NETLIST* netlist, CDB_STATE_MACHINE& machine, CDB_SGATE_OTERM* signal,
                                const std::string& name, const std::vector<size_t>& register_inputs) {
    CDB_SGATE_COMB* or_gate = vesk_create_or_buffer(netlist, signal, name);
    if (or_gate->get_single_oterm()->is_inverted()) VESK_INTERNAL_ERROR("!or_gate->get_single_oterm()->is_inverted()");
    CDB_SGATE_OTERM* buffered = or_gate->get_single_oterm();
    // The machine's registers read the control through the buffer, each
    // keeping the inversion it had on the signal.
    for (CDB_SGATE_NODE* reg : machine.registers()) {
        if (!is_register(reg)) continue;
        for (size_t pos : register_inputs) {
            CDB_SGATE_ITERM* t = reg->get_iterm(pos);
            if (t && t->get_source() == signal) t->change_fanin(buffered, 0, t->is_inverted());
        }
    }
    return buffered;
}

}  // namespace

CDB_SGATE_COMB* vesk_create_or_buffer(CDB_SGATE_NETLIST* netlist, CDB_SGATE_OTERM* signal, const std::string& name) {
    VESK_ASSERT(netlist != nullptr);
    VESK_ASSERT(signal != nullptr);
    auto* or_gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 2);
    netlist->add_node(or_gate);
    or_gate->get_iterm(0)->set_gnd();
    signal->insert_fanout(or_gate->get_iterm(1));
    or_gate->set_string_name(name);
    HDB_INSTANCE_NAME* iname = signal->get_instance_name();
    if (!iname && signal->get_owner()) iname = signal->get_owner()->get_instance_name();
    if (iname) {
        CDB_SGATE_OTERM* out = or_gate->get_single_oterm();
        or_gate->set_instance_name(iname);
        out->set_instance_name(iname);
        // Bit 1 of the second flag byte: the output shares a name it does not own.
        out->set_flag_bits(0x200);
    }
    return or_gate;
}

void vesk_buffer_state_machine_controls(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist) {
    VESK_ASSERT(hierarchy != nullptr);
    VESK_ASSERT(netlist != nullptr);
    for (auto& machine : hierarchy->get_machines()) {
        const std::string name = vesk_safe_sprintf("%s~ ", machine->get_string_name().c_str());
        if (CDB_SGATE_OTERM* clk = machine->get_clk())
            machine->set_clk(buffer_control(netlist, *machine, clk, name, kClockInputs), machine->clk_is_inverted());
        if (CDB_SGATE_OTERM* ena = machine->get_clk_en())
            machine->set_clk_en(buffer_control(netlist, *machine, ena, name, kEnableInputs),
                                machine->clk_en_is_inverted());
        if (CDB_SGATE_OTERM* reset = machine->get_reset())
            machine->set_reset(buffer_control(netlist, *machine, reset, name, kResetInputs),
                               machine->reset_is_inverted());
    }
}

bool vesk_state_machine_processing_enabled(HDB_NAMESPACE* block, HDB_NAMESPACE* flat) {
    HDB_OPTION* o = block ? HDB_OPTION::get_global_option(block, ACF_VARIABLE_TYPE_STATE_MACHINE_PROCESSING) : nullptr;
    // A project-wide setting stays in the flat namespace.
    if (!o && flat) o = HDB_OPTION::get_global_option(flat, ACF_VARIABLE_TYPE_STATE_MACHINE_PROCESSING);
    if (!o || !o->get_bool_value()) return false;
    return !cfg_is_on("vrfx_dont_convert_fsm", false);
}

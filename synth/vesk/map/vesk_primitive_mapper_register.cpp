// Register primitives (type 12) that the user marks IS_WYSIWYG become the
// family's register cell, on families with WYSIWYG registers.
#include <string>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "nbase/nbase.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"
#include "sutil/sutil_wysiwyg.h"
#include "map/vesk_constraint_transfer.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_utils.h"

namespace {

// Where each input of the register primitive goes on the register cell:
// by the role it plays (the cell's port for a role comes from the register
// form), and the level at which the primitive's input acts. PRN has no
// place (it must be tied high); ASDATA is not read, the primitive having no
// asynchronous load.
struct PRIMITIVE_INPUT {
    int port;
    SGATE_REGISTER_ROLE role;
    bool active_low;
};
constexpr PRIMITIVE_INPUT PRIMITIVE_INPUTS[] = {
    {VESK_PORT_CLK, SGATE_REGISTER_CLK, false},     {VESK_PORT_CLRN, SGATE_REGISTER_ACLR, true},
    {VESK_PORT_ENA, SGATE_REGISTER_ENA, false},     {VESK_PORT_D, SGATE_REGISTER_D, false},
    {VESK_PORT_SCLR, SGATE_REGISTER_SCLR, false},   {VESK_PORT_SLOAD, SGATE_REGISTER_SLOAD, false},
    {VESK_PORT_SDATA, SGATE_REGISTER_SDATA, false},
};

const PRIMITIVE_INPUT* primitive_input_of(int port) {
    for (const PRIMITIVE_INPUT& in : PRIMITIVE_INPUTS)
        if (in.port == port) return &in;
    return nullptr;
}

// The family's register cell, with the terms of its port map.
CDB_SGATE_WYSIWYG* create_register_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, const std::string& name) {
    CDB_SGATE_WYSIWYG* cell = sutil_create_new_lc_ff(flow.m_family);
    if (!cell) VESK_INTERNAL_ERROR("wys != NULL");
    cell->set_string_name(name);
    flow.m_sgates->get_netlist()->add_node(cell, true);
    cell->set_hierarchy(flow.m_sgates);
    if (flow.m_mark_new_nodes) {
        cell->set_mode(CDB_WYSIWYG_MODE_FROM_USER);
        cell->set_flags(CDB_NODE_FLAG_MAPPED_IN_ELABORATION);
    }
    vesk_make_cell_terms(cell, cell->get_wysiwyg_type());
    return cell;
}

// Moves a port's source onto an unconnected cell input.
void connect_wysiwyg_input(CDB_SGATE_ITERM* to, const CDB_SGATE_COMP_PORT_ENTRY& e) {
    if (!to) VESK_INTERNAL_ERROR("wys_iterm != NULL");
    if (cdb_is_connected(to)) VESK_INTERNAL_ERROR("!cdb_is_connected(wys_iterm)");
    if (to->is_inverted()) VESK_INTERNAL_ERROR("!wys_iterm->is_inverted()");
    CDB_SGATE_ITERM* from = e.input_port;
    if (!from) VESK_INTERNAL_ERROR("port_entry->input_port != NULL");
    if (CDB_SGATE_OTERM* source = from->get_source()) source->insert_fanout(to, from->is_inverted());
    else if (from->is_vcc()) to->set_vcc();
    else if (from->is_gnd()) to->set_gnd();
    from->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    SYNTH::VESK::move_iterm_constraints(from, to);
}

bool is_tied_high(const CDB_SGATE_COMP_PORT_ENTRY& e) { return e.input_port && e.input_port->is_vcc(); }

void apply_parameters(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, CDB_SGATE_WYSIWYG* cell) {
    std::string power_up, dont_touch;
    bool has_power_up = false, has_dont_touch = false;
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : comp->parameters()) {
        if (!gen_stricmp(p.name, "POWER_UP")) has_power_up = true, power_up = p.value;
        if (!gen_stricmp(p.name, "DONT_TOUCH")) has_dont_touch = true, dont_touch = p.value;
    }
    // The cell powers up high or low; "don't care" and a bad value (reported)
    // leave it low. Only "high" and "low" are a power-up value the design gave.
    SGATE_POWER_UP value = SGATE_POWER_UP::LOW;
    const bool named = has_power_up && sgate_power_up_from_name(power_up, &value);
    if (has_power_up && !named) vesk_report_bad_param_value(flow, comp, power_up, "POWER_UP");
    const bool given = named && value != SGATE_POWER_UP::DONT_CARE;
    cell->set_power_up_high(value == SGATE_POWER_UP::HIGH);
    cell->set_power_up_dc(false);
    cell->set_power_up_given(given);
    if (!has_dont_touch) return;
    if (!gen_stricmp(dont_touch, "ON") || !gen_stricmp(dont_touch, "TRUE")) cell->set_mode(CDB_WYSIWYG_MODE_DONT_TOUCH);
    else if (gen_stricmp(dont_touch, "OFF") != 0 && gen_stricmp(dont_touch, "FALSE") != 0)
        vesk_report_bad_param_value(flow, comp, dont_touch, "DONT_TOUCH");
}

}  // namespace

CDB_SGATE_WYSIWYG* vesk_map_register_to_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp) {
    CDB_SGATE_WYSIWYG* cell = create_register_wysiwyg(flow, vesk_replacement_name(flow));
    CDB_SGATE_OTERM* q = cell->get_oterm_by_type(static_cast<uint16_t>(sgate_register_cell_output()));
    if (HDB_INSTANCE_NAME* iname = comp->get_instance_name()) {
        cell->set_instance_name(iname);
        cell->get_oterm(0)->set_instance_name(iname);
    }
    for (CDB_SGATE_COMP_PORT_ENTRY* e : vesk_unique_port_entries(flow, comp)) {
        VESK_PRIMITIVE_PORTS ports = vesk_resolve_port(flow.m_tables, 12, *e);
        if (ports.input == VESK_PORT_PRN) {
            if (e->input_port && is_tied_high(*e)) vesk_detach_port_entry(*e);
            else if (e->input_port && cdb_is_connected(e->input_port)) vesk_report_illegal_register_port(flow, comp, e->name);
            continue;
        }
        if (ports.input == VESK_PORT_ASDATA) {
            vesk_detach_port_entry(*e);
            continue;
        }
        if (const PRIMITIVE_INPUT* in = primitive_input_of(ports.input)) {
            if (!e->input_port || !cdb_is_connected(e->input_port)) continue;
            bool cell_active_low = false;
            int port = sgate_register_cell_port(in->role, &cell_active_low);
            CDB_SGATE_ITERM* to = port < 0 ? nullptr : cell->get_iterm_by_type(static_cast<uint16_t>(port));
            connect_wysiwyg_input(to, *e);
            if (in->active_low != cell_active_low) to->invert();
            vesk_detach_port_entry(*e);
            continue;
        }
        if (ports.output == VESK_PORT_Q) {
            if (!q) VESK_INTERNAL_ERROR("wys_oterm != NULL");
            if (e->output_port) {
                q->adopt_fanouts(e->output_port, e->output_port->is_inverted());
                SYNTH::VESK::move_oterm_constraints(e->output_port, q);
            }
            vesk_detach_port_entry(*e);
            continue;
        }
        bool device_wide = !gen_stricmp(e->name, "devclrn") || !gen_stricmp(e->name, "devpor");
        if (device_wide && is_tied_high(*e)) continue;
        if (e->input_port && !cdb_is_connected(e->input_port) && !e->output_port) continue;
        vesk_report_nonexistent_port(flow, comp, e->name);
    }
    apply_parameters(flow, comp, cell);
    comp->set_flags(CDB_SWEEP_DELETE);
    return cell;
}

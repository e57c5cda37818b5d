// Register primitives (type 12) that the user marks IS_WYSIWYG become the
// family's register cell, on families with WYSIWYG registers.
#include <string>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "nbase/nbase.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"
#include "map/vesk_constraint_transfer.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_utils.h"

namespace {

// Register cell port types (DB_INPUT_PORT_TYPE of the cell): the primitive's
// inputs land on these; the only output goes to cell output 10.
enum : int { CELL_ASDATA = 0, CELL_ENA = 1, CELL_CLRN = 6, CELL_CLK = 7, CELL_SCLR = 8, CELL_D = 20,
             CELL_SLOAD = 30, CELL_SDATA = 33, CELL_Q = 10 };

struct CELL_INPUT {
    int primitive_port;
    int cell_port;
    bool invert;
};
constexpr CELL_INPUT CELL_INPUTS[] = {
    {0, CELL_CLK, false}, {1, CELL_CLRN, true}, {3, CELL_SCLR, false}, {5, CELL_ENA, false},
    {8, CELL_D, false},   {29, CELL_SLOAD, false}, {30, CELL_SDATA, false}, {31, CELL_ASDATA, false},
};

CDB_WYSIWYG_TYPE register_cell_type(DEV_FAMILY_ENUM family) {
    switch (family) {
    case DEV_FAMILY_DRAVIK: return CDB_WYSIWYG_DRAVIK_FF;
    case DEV_FAMILY_FENWYR: return CDB_WYSIWYG_FENWYR_FF;
    default: return CDB_WYSIWYG_OMBREL_FF;
    }
}

CDB_SGATE_WYSIWYG* create_register_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, const std::string& name) {
    auto* cell = new CDB_SGATE_WYSIWYG(nullptr, register_cell_type(flow.m_family));
    for (const CELL_INPUT& in : CELL_INPUTS) cell->add_input_term(static_cast<uint16_t>(in.cell_port), 0);
    cell->add_output_term(CELL_Q, 0);
    cell->set_string_name(name);
    flow.m_sgates->get_netlist()->add_node(cell, true);
    cell->set_hierarchy(flow.m_sgates);
    if (flow.m_mark_new_nodes) {
        cell->set_mode(CDB_WYSIWYG_MODE_FROM_USER);
        cell->set_flags(CDB_NODE_FLAG_MAPPED_IN_ELABORATION);
    }
    return cell;
}

const CELL_INPUT* cell_input_of(int primitive_port) {
    for (const CELL_INPUT& in : CELL_INPUTS)
        if (in.primitive_port == primitive_port) return &in;
    return nullptr;
}

// Moves a port's source onto an unconnected cell input.
void connect_wysiwyg_input(CDB_SGATE_ITERM* to, const CDB_SGATE_COMP_PORT_ENTRY& e) {
    if (!to) VESK_INTERNAL_ERROR("wys_iterm != NULL");
    if (cdb_is_connected(to)) VESK_INTERNAL_ERROR("!cdb_is_connected(wys_iterm)");
    CDB_SGATE_ITERM* from = e.input_port;
    if (!from) return;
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
    // The cell powers up high or low; "don't care" and a bad value (reported) leave it low.
    SGATE_POWER_UP value = SGATE_POWER_UP::LOW;
    if (has_power_up && !sgate_power_up_from_name(power_up, &value))
        vesk_report_bad_param_value(flow, comp, power_up, "POWER_UP");
    cell->set_power_up_high(value == SGATE_POWER_UP::HIGH);
    if (!has_dont_touch) return;
    if (!gen_stricmp(dont_touch, "ON") || !gen_stricmp(dont_touch, "TRUE")) cell->set_mode(CDB_WYSIWYG_MODE_DONT_TOUCH);
    else if (gen_stricmp(dont_touch, "OFF") != 0 && gen_stricmp(dont_touch, "FALSE") != 0)
        vesk_report_bad_param_value(flow, comp, dont_touch, "DONT_TOUCH");
}

}  // namespace

CDB_SGATE_WYSIWYG* vesk_map_register_to_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp) {
    CDB_SGATE_WYSIWYG* cell = create_register_wysiwyg(flow, flow.m_component_name);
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
        if (const CELL_INPUT* in = ports.input != VESK_NO_INPUT_PORT ? cell_input_of(ports.input) : nullptr) {
            if (!e->input_port || !cdb_is_connected(e->input_port)) continue;
            CDB_SGATE_ITERM* to = cell->get_iterm_by_type(static_cast<uint16_t>(in->cell_port));
            connect_wysiwyg_input(to, *e);
            if (in->invert) to->invert();
            vesk_detach_port_entry(*e);
            continue;
        }
        if (ports.output == VESK_PORT_Q) {
            if (e->output_port) {
                cell->get_oterm(0)->adopt_fanouts(e->output_port, e->output_port->is_inverted());
                SYNTH::VESK::move_oterm_constraints(e->output_port, cell->get_oterm(0));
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

// Splitting the bidirectional pins of the top partition that are virtual
// pins: a virtual pin is no device pin, so its two directions become an
// input pin and an output pin of their own, each carrying the virtual-pin
// assignment.
#include <string>
#include <vector>

#include "acf/acf.h"
#include "asgn/vesk_assignment_utils.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "partition/vesk_name_maintenance.h"
#include "presyn/vesk_post_uniquify.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"

namespace {

// The pin's virtual-pin setting: an option on its name, or else the
// project's assignment whose target is the pin's path (the project's
// assignments are kept in the global namespace of the compilation).
struct VIRTUAL_PIN {
    bool on = false;
    HDB_OPTION* option = nullptr;  // when it comes from an option
    int section_kind = 0;          // of the project's assignment otherwise
};

VIRTUAL_PIN virtual_pin_setting(VESK_RTL_STAGE::IMPL& impl, const CDB_SGATE_NODE* pin) {
    VIRTUAL_PIN v;
    HDB_INSTANCE_NAME* iname = pin->get_instance_name();
    if (iname == nullptr) return v;
    if ((v.option = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_VIRTUAL_PIN)) != nullptr) {
        v.on = v.option->get_bool_value();
        return v;
    }
    CMP_FACADE* facade = impl.get_stage() ? impl.get_stage()->get_compiler_facade() : nullptr;
    if (const HDB_CREATE_ASGN_INFO* info = vesk_project_assignment_to(facade, iname, ACF_VARIABLE_TYPE_VIRTUAL_PIN)) {
        v.on = gen_stricmp(info->value, "ON") == 0;
        v.section_kind = info->section_kind;
    }
    return v;
}

// The tri-state bus that the pin drives and is driven by, when the pin
// loops through one; null otherwise.
CDB_SGATE_NODE* looped_tri_bus(const CDB_SGATE_NODE* pin) {
    CDB_SGATE_ITERM* in = pin->get_iterm(0);
    CDB_SGATE_OTERM* out = pin->get_preferred_oterm();
    if (in == nullptr || out == nullptr || in->get_source() == nullptr) return nullptr;
    CDB_SGATE_NODE* bus = in->get_source()->get_owner();
    if (bus == nullptr || bus->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM || out->get_fanout_count() != 1) return nullptr;
    return out->get_first_fanout()->get_owner() == bus ? bus : nullptr;
}

// A logic-cell buffer in front of the term, taking over its driver.
void insert_buffer_before(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_ITERM* term) {
    auto* buffer = new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_LGCELL);
    buffer->set_hierarchy(hierarchy);
    netlist->add_node(buffer, true);
    sutil_move_fanin(term, buffer->get_iterm(0));
    buffer->get_preferred_oterm()->insert_fanout(term);
    if (HDB_INSTANCE_NAME* base = term->get_owner()->get_instance_name())
        buffer->set_instance_name(base->create_synthesized_name("", true, true));
}

std::string path_or_none(const CDB_SGATE_NODE* n) { return n ? n->get_string_hpath() : "<none>"; }

}  // namespace

CDB_SGATE_IO* vesk_create_split_pin(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy,
                                    HDB_INSTANCE_NAME* base, CDB_IO_TYPE kind, HDB_OPTION* virtual_pin,
                                    int section_kind) {
    HDB_INSTANCE_NAME* name = base->create_synthesized_name(kind == CDB_IO_INPUT ? "in" : "out", false, true);
    if (name == nullptr) VESK_INTERNAL_ERROR("split pin name");
    auto* pin = new CDB_SGATE_IO(name, kind);
    pin->set_hierarchy(hierarchy);
    netlist->add_node(pin, true);
    if (CDB_SGATE_OTERM* out = pin->get_preferred_oterm()) out->set_instance_name(name);
    if (virtual_pin != nullptr) hdb_duplicate_option(name, virtual_pin, true);
    else sutil_attach_bool_assignment_to_iname(name, ACF_VARIABLE_TYPE_VIRTUAL_PIN, true, section_kind);
    return pin;
}

void vesk_split_bidirs_for_virtual_pins(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(partition);
    if (model == nullptr) VESK_INTERNAL_ERROR("sgate_model");
    CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
    if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
    std::vector<CDB_SGATE_NODE*> split;
    for (CDB_SGATE_IO* pin : netlist->inputs()) {
        if (!sutil_is_a_bidir_pin(pin)) continue;
        const VIRTUAL_PIN setting = virtual_pin_setting(impl, pin);
        if (!setting.on) continue;
        HDB_INSTANCE_NAME* base = pin->get_instance_name();
        HDB_OPTION* option = setting.option;
        const int kind = setting.section_kind;
        CDB_SGATE_ITERM* in = pin->get_iterm(0);
        CDB_SGATE_OTERM* out = pin->get_preferred_oterm();
        CDB_SGATE_IO* new_in = nullptr;
        CDB_SGATE_IO* new_out = nullptr;
        if (CDB_SGATE_NODE* bus = looped_tri_bus(pin)) {
            // The bus's value leaves through the new output; its readers take the new input.
            new_in = vesk_create_split_pin(netlist, hierarchy, base, CDB_IO_INPUT, option, kind);
            new_out = vesk_create_split_pin(netlist, hierarchy, base, CDB_IO_OUTPUT, option, kind);
            in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
            CDB_SGATE_ITERM* bus_input = out->get_first_fanout();
            bus_input->delete_me();
            CDB_SGATE_OTERM* bus_out = bus->get_preferred_oterm();
            new_in->get_preferred_oterm()->adopt_fanouts(bus_out, false);
            bus_out->insert_fanout(new_out->get_iterm(0));
            insert_buffer_before(netlist, hierarchy, new_out->get_iterm(0));
        } else {
            if (out != nullptr && out->has_fanout()) {
                new_in = vesk_create_split_pin(netlist, hierarchy, base, CDB_IO_INPUT, option, kind);
                new_in->get_preferred_oterm()->adopt_fanouts(out, false);
            }
            const bool driven = in != nullptr && (in->is_connected() ||
                                                  (in->get_parent_input() && cdb_is_parent_connected(in)));
            if (driven) {
                new_out = vesk_create_split_pin(netlist, hierarchy, base, CDB_IO_OUTPUT, option, kind);
                sutil_move_fanin(in, new_out->get_iterm(0));
            }
        }
        vesk_debug_msg(2, "Split virtual bidir %s into input %s and output %s", pin->get_string_hpath().c_str(),
                       path_or_none(new_in).c_str(), path_or_none(new_out).c_str());
        split.push_back(pin);
    }
    for (CDB_SGATE_NODE* pin : split) netlist->delete_node(pin);
}

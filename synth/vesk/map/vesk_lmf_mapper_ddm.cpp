// The library-mapping-file mapper on the design model: a foreign cell's
// module takes the product cell's name and port names (the module is
// shared, so every instance of it is mapped at once), and the product
// inputs the entry ties to logic 1 or 0 are added and tied.
#include <string>
#include <vector>

#include "acf/acf.h"
#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "lmf/lmf.h"
#include "msg/msg.h"
#include "synth_nlutil.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

// A port is valid when its name maps in one direction only and the port is
// not of the other direction.
bool VESK_LMF_MAPPER::check_instance_ports(const DDM_INSTANCE* inst, const LMF_ENTRY* entry,
                                           std::vector<std::string>& mapped) {
    MSG_POST* parent = VESK_MSG::WVESK_LMF_INVALID_PORT_TOP(entry->get_eda_name(), entry->get_torvane_name(),
                                                           inst->get_name());
    bool valid = true;
    for (const DDM_INST_PORT* port : inst->iter_inst_ports()) {
        const std::string name = port->get_name();
        const std::string* in = name.empty() ? nullptr : entry->map_eda_input_port(name);
        const std::string* out = name.empty() ? nullptr : entry->map_eda_output_port(name);
        const bool ok = (in && !out && !port->is_output()) || (out && !in && !port->is_input());
        if (ok && valid) mapped.push_back(out ? *out : *in);
        if (ok) continue;
        valid = false;
        if (parent) parent->add_msg(VESK_MSG::WVESK_LMF_INVALID_PORT(name));
    }
    if (!valid && parent) vesk_post_at_ddm_instance(parent, inst);
    else delete parent;
    if (!valid) mapped.clear();
    return valid;
}

bool VESK_LMF_MAPPER::map_ddm_instance(DDM_INSTANCE* inst, const LMF_ENTRY* entry) {
    std::vector<std::string> mapped;
    if (!check_instance_ports(inst, entry, mapped)) return false;
    DDM_MODULE* module = inst->get_module();
    size_t i = 0;
    for (const DDM_INST_PORT* port : inst->iter_inst_ports())
        if (i < mapped.size()) port->get_port()->set_name(mapped[i++]);
    add_tie_ports(module, entry);
    gtn_set_entity_name(module, entry->get_torvane_name());
    return true;
}

void VESK_LMF_MAPPER::add_tie_ports(DDM_MODULE* module, const LMF_ENTRY* entry) {
    const std::string high = assignment(ACF_VARIABLE_TYPE_LMF_TIE_HIGH);
    const std::string low = assignment(ACF_VARIABLE_TYPE_LMF_TIE_LOW);
    std::vector<std::pair<std::string, bool>> ties;
    for (auto it = entry->torvane_input_begin(); it != entry->torvane_input_end(); ++it) {
        const std::string& text = it->second;
        if (text.empty() || (text != high && text != low)) continue;
        ties.emplace_back(it->first, text == high);
    }
    bool created = false;
    for (const auto& [name, value] : ties) {
        if (module->find_port(name)) continue;
        module->increase_num_ports(1);
        DDM_PORT* port = DDM_PORT::allocate(module, name, module->get_num_ports(), nullptr, DDM_PORT::UNSET);
        port->set_input();
        port->set_property("GTN:APP:is_user_declared", true);
        gtn_set_initial_value(port, value);
        created = true;
    }
    if (created) {
        // The module's maker text records that the mapping file added to it.
        const DDM_PROP_VALUE* by = module->find_property_ptr("GTN:APP:created_by");
        std::string text = by && std::holds_alternative<std::string>(*by) ? std::get<std::string>(*by) : "";
        if (text.size() > 2) text = "L-";
        else if (!text.empty()) text[0] = 'L';
        if (!text.empty()) module->set_property("GTN:APP:created_by", text);
    }
    for (DDM_INSTANCE* inst : module->iter_instances_of())
        for (const auto& [name, value] : ties) {
            const DDM_PORT* port = module->find_port(name);
            if (!port) VESK_INTERNAL_ERROR("port");
            DDM_INST_PORT* iport = inst->get_inst_port_for_port(port);
            if (!iport) VESK_INTERNAL_ERROR("port");
            iport->connect(nlutil_get_or_create_constant_net(inst->get_parent(), value));
        }
}

// Internal parameters of modules, and the module that stands for a
// hierarchical module with the marks it gives it.
#include "ddm/ddm_hier_module.h"
#include "gtn/gtn.h"
#include "gtn/gtn_hier.h"

bool gtn_is_internal_parameter_name(const std::string& name) {
    return name == " vrfx_key" || name == " vrfx_full_inst_name" || name == " vrfx_full_arch_name" ||
           name == " vrfx_full_lib_name";
}

int gtn_remove_internal_parameters(DDM_MODULE* module) {
    if (!module) return 0;
    std::vector<std::string> internal;
    for (const auto& [name, value] : module->params())
        if (gtn_is_internal_parameter_name(name)) internal.push_back(name);
    for (const std::string& name : internal) {
        module->remove_param(name);
        module->remove_property("GTN:APP:parameter_kind:" + name);
    }
    return static_cast<int>(internal.size());
}

DDM_MODULE* gtn_get_representative_module(const DDM_HIER_MODULE* hier_module) {
    if (!hier_module || hier_module->iter_modules().empty()) return nullptr;
    return hier_module->iter_modules().front();
}

void gtn_mark_encrypted_hier_modules(DDM_DB* db) {
    if (!db) return;
    for (DDM_HIER_MODULE* hier : db->iter_hier_modules(false)) {
        const DDM_MODULE* representative = gtn_get_representative_module(hier);
        if (!representative) continue;
        if (representative->is_encrypted()) hier->set_is_encrypted(true);
        // A mark of another type is a fault of whoever wrote it: std::get throws.
        const DDM_PROP_VALUE* ip = representative->find_property_ptr(GTN_ENCRYPTED_IP_PROPERTY);
        if (ip && std::get<bool>(*ip)) hier->set_property(GTN_ENCRYPTED_IP_PROPERTY, true);
    }
}

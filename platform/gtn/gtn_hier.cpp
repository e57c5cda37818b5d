// Internal parameters of modules, and the module that stands for a
// hierarchical module.
#include "ddm/ddm_hier_module.h"
#include "gtn/gtn.h"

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

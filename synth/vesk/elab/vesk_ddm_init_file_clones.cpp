// Instances of one TRELL module may need different elaborations: their
// memory initialisation file (parameter INIT_FILE) is named relative to the
// folder of the module that instantiates them, and they may tie different
// ports to constants. Each further group of alike instances gets a copy of
// the module to be elaborated for it.
#include <map>
#include <optional>
#include <tuple>

#include "basex/basex.h"
#include "ddm/ddm.h"
#include "ddmt/ddmt.h"
#include "elab/vesk_ddm_elab.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

constexpr const char* init_file_parameter = "INIT_FILE";
// Value kind of a parameter set by this step (a hint-style setting).
constexpr int init_file_parameter_kind = 531;

// How one instance uses one port: its name and 1 tied to ground, 2 tied to
// VCC, 3 driven by logic.
using PORT_ENTRY = std::pair<std::string, int>;
using GROUP_KEY = std::pair<std::optional<std::string>, std::vector<PORT_ENTRY>>;

std::vector<PORT_ENTRY> port_entries_of(const DDM_INSTANCE* inst) {
    std::vector<PORT_ENTRY> entries;
    for (DDM_INST_PORT* iport : inst->iter_inst_ports()) {
        const DDM_NET* net = iport->get_net();
        if (!net) continue;
        bool value = false;
        const int kind = gtn_is_const(net, &value) ? (value ? 2 : 1) : 3;
        entries.emplace_back(iport->get_name(), kind);
    }
    return entries;
}

std::optional<std::string> init_file_of(const DDM_MODULE* module) {
    const DDM_PARAM_VALUE* value = module->find_param(init_file_parameter);
    if (!value) return std::nullopt;
    return ddm_param_value_to_string(*value);
}

}  // namespace

std::optional<std::string> vesk_resolve_init_file(const DDM_MODULE* parent, const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    if (gen_stricmp(*value, "UNUSED") == 0) return value;
    const std::string including = parent ? parent->get_src_location().file : std::string();
    if (FIO_PATH(*value).absolute() && FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(*value))) {
        vesk_debug_msg(2, "Found init_file in absolute path %s. Not need to change parameter", value->c_str());
        return value;
    }
    // Relative names are looked up from the folder of the including source.
    const std::string folder = including.empty() ? std::string() : FIO_PATH(including).directory();
    std::string found;
    std::string found_folder;
    if (!folder.empty() && gen_find_include_file(*value, folder.c_str(), nullptr, found, found_folder)) {
        vesk_debug_msg(2, "Resolved init_file parameter %s to %s", value->c_str(), found.c_str());
        return found;
    }
    vesk_debug_msg(2, "Couldn't find init_file %s", value->c_str());
    return value;
}

std::vector<DDM_MODULE*> vesk_clone_modules_by_init_file(DDM_MODULE* module) {
    const std::optional<std::string> value = init_file_of(module);
    std::map<GROUP_KEY, size_t> group_of;
    std::vector<std::vector<DDM_INSTANCE*>> groups;
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        GROUP_KEY key{vesk_resolve_init_file(inst->get_parent(), value), port_entries_of(inst)};
        auto [it, added] = group_of.emplace(std::move(key), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(inst);
    }
    if (groups.size() > 1)
        vesk_debug_msg(2, "Need %d copies of new module %s", static_cast<int>(groups.size()), module->get_name().c_str());
    std::vector<DDM_MODULE*> modules;
    for (size_t i = 0; i < groups.size(); ++i) {
        DDM_MODULE* copy = i == 0 ? module : DDM_HOLM_HIER().clone_module(module, true, "clone");
        modules.push_back(copy);
        if (copy != module)
            vesk_debug_msg(2, "Created duplicate module %s of %s for %zu instances", copy->get_name().c_str(),
                           module->get_name().c_str(), groups[i].size());
        if (value) {
            const std::optional<std::string> resolved = vesk_resolve_init_file(groups[i].front()->get_parent(), value);
            if (resolved && *resolved != *value) {
                vesk_debug_msg(2, "Changing %s parameter on module %s from %s to %s", init_file_parameter,
                               copy->get_name().c_str(), value->c_str(), resolved->c_str());
                gtn_set_parameter(copy, init_file_parameter, init_file_parameter_kind, *resolved);
            }
        }
        if (copy == module) continue;
        for (DDM_INSTANCE* inst : groups[i]) {
            vesk_debug_msg(2, " -- Instance %s now points to module %s", inst->get_name().c_str(),
                           copy->get_name().c_str());
            inst->set_module(copy);
        }
    }
    return modules;
}

std::vector<DDM_MODULE*> vesk_clone_modules_for_init_files(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module) {
    BASEX_ENTITY* entity = vesk_find_entity_of_module(impl, module);
    if (!entity || entity->get_type() != BASEX_DESIGN_UNIT_TDF) return {module};
    return vesk_clone_modules_by_init_file(module);
}

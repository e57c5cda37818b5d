// Instances of one TRELL module may need different elaborations: their
// memory initialisation file (parameter INIT_FILE) is named relative to the
// folder of the module that instantiates them, and they may tie different
// ports to constants. Each further group of alike instances gets a copy of
// the module to be elaborated for it.
#include <map>
#include <optional>
#include <tuple>
#include <unordered_set>

#include "basex/basex.h"
#include "ddm/ddm.h"
#include "ddmt/ddmt.h"
#include "elab/vesk_ddm_elab.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdl/hdl_elaborate.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

// Sorts the instances of one module into groups that can share an elaboration and gives each group
// after the first a cloned module. vesk_clone_modules_for_init_files picks one of two ways by
// design unit type. TDF modules are grouped by resolved INIT_FILE and port use, and the parameter
// is written on the module. Verilog and VHDL modules are grouped by the parameter values their
// instances give, and INIT_FILE is written on the instance. Both ways finish grouping before they
// clone or repoint anything, and both return the modules in group order.
constexpr const char* init_file_parameter = "INIT_FILE";
// Value kind of a parameter set by this step (a hint-style setting).
constexpr int init_file_parameter_kind = 531;

// How one instance uses one port: its name and 1 tied to ground, 2 tied to
// VCC, 3 driven by logic.
using PORT_ENTRY = std::pair<std::string, int>;
using GROUP_KEY = std::pair<std::optional<std::string>, std::vector<PORT_ENTRY>>;

// An unconnected port leaves no entry, which sets it apart from a tied or driven one. The list
// keeps iteration order and is compared in that order inside the group key. Port a tied to ground
// and port b driven by logic give {a, 1}, {b, 3}.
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

// Keeps a missing parameter (nullopt) apart from one set to empty text. A module without INIT_FILE
// is grouped by its ports alone and gets no parameter written.
std::optional<std::string> init_file_of(const DDM_MODULE* module) {
    const DDM_PARAM_VALUE* value = module->find_param(init_file_parameter);
    if (!value) return std::nullopt;
    return ddm_param_value_to_string(*value);
}

}  // namespace

// Returns nullopt only for a missing input. When no file is found the value comes back as given,
// so a caller compares result and input to learn whether the name changed.
std::optional<std::string> vesk_resolve_init_file(const DDM_MODULE* parent, const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    // UNUSED, in any letter case, is a keyword rather than a file name and must not be looked up
    // in a folder.
    if (gen_stricmp(*value, "UNUSED") == 0) return value;
    const std::string including = parent ? parent->get_src_location().file : std::string();
    // An absolute name that is not a regular file is not rejected here; it goes on to the folder
    // lookup below.
    if (FIO_PATH(*value).absolute() && FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(*value))) {
        vesk_debug_msg(2, "Found init_file in absolute path %s. Not need to change parameter", value->c_str());
        return value;
    }
    // Relative names are looked up from the folder of the including source.
    const std::string folder = including.empty() ? std::string() : FIO_PATH(including).directory();
    std::string found;
    std::string found_folder;
    // A null parent, or one with no source file recorded, leaves the folder empty and skips the
    // lookup.
    if (!folder.empty() && gen_find_include_file(*value, folder.c_str(), nullptr, found, found_folder)) {
        vesk_debug_msg(2, "Resolved init_file parameter %s to %s", value->c_str(), found.c_str());
        return found;
    }
    vesk_debug_msg(2, "Couldn't find init_file %s", value->c_str());
    return value;
}

std::vector<DDM_MODULE*> vesk_clone_modules_by_init_file(DDM_MODULE* module) {
    // Read once, before the loop below can overwrite the parameter on the module, so each group
    // resolves from the same original name.
    const std::optional<std::string> value = init_file_of(module);
    std::map<GROUP_KEY, size_t> group_of;
    std::vector<std::vector<DDM_INSTANCE*>> groups;
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        GROUP_KEY key{vesk_resolve_init_file(inst->get_parent(), value), port_entries_of(inst)};
        // A new key takes the next free index, a known key returns its old one. Instances with
        // keys K1, K2, K1 get indexes 0, 1, 0: two groups, hence one clone.
        auto [it, added] = group_of.emplace(std::move(key), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(inst);
    }
    if (groups.size() > 1)
        vesk_debug_msg(2, "Need %d copies of new module %s", static_cast<int>(groups.size()), module->get_name().c_str());
    std::vector<DDM_MODULE*> modules;
    // Group 0 keeps the module itself. A module without instances has no groups, and the returned
    // list is then empty.
    for (size_t i = 0; i < groups.size(); ++i) {
        DDM_MODULE* copy = i == 0 ? module : DDM_HOLM_HIER().clone_module(module, true, "clone");
        modules.push_back(copy);
        if (copy != module)
            vesk_debug_msg(2, "Created duplicate module %s of %s for %zu instances", copy->get_name().c_str(),
                           module->get_name().c_str(), groups[i].size());
        if (value) {
            // The resolved name is part of the key, so the first instance can answer for its whole
            // group.
            const std::optional<std::string> resolved = vesk_resolve_init_file(groups[i].front()->get_parent(), value);
            if (resolved && *resolved != *value) {
                vesk_debug_msg(2, "Changing %s parameter on module %s from %s to %s", init_file_parameter,
                               copy->get_name().c_str(), value->c_str(), resolved->c_str());
                gtn_set_parameter(copy, init_file_parameter, init_file_parameter_kind, *resolved);
            }
        }
        if (copy == module) continue;
        // These instances come from the stored groups, so repointing them does not disturb the
        // walk over iter_instances_of above.
        for (DDM_INSTANCE* inst : groups[i]) {
            vesk_debug_msg(2, " -- Instance %s now points to module %s", inst->get_name().c_str(),
                           copy->get_name().c_str());
            inst->set_module(copy);
        }
    }
    return modules;
}

namespace {

// The parameter values an instance gives, by name.
using PARAMETER_SET = std::map<std::string, std::string>;

// Removes one enclosing pair of quotes. The length test protects a lone quote character, which is
// both front and back of its text.
std::string unquoted(const std::string& text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

// The values an instance gives, and an INIT_FILE the instance leaves at
// the module's own default when that names a file found from the folder of
// the parent's source.
PARAMETER_SET given_parameters(const DDM_INSTANCE* inst, const std::optional<std::string>& default_init_file) {
    // Being ordered by name, two sets with the same values compare equal whatever order the
    // handles came in.
    PARAMETER_SET values;
    for (const DDM_PARAM_HANDLE& p : inst->get_user_param_handles())
        if (p.is_valid() && !p.value_is_default()) values[p.get_name()] = p.get_as_string().value_or("");
    // A text INIT_FILE names its file from the folder of the parent's source.
    auto file = values.find(init_file_parameter);
    // A value without a leading quote is not text and stays as given. The quotes come off for the
    // lookup and go back on around the result.
    if (file != values.end() && file->second.starts_with('"')) {
        if (std::optional<std::string> r = vesk_resolve_init_file(inst->get_parent(), unquoted(file->second)))
            file->second = '"' + *r + '"';
    } else if (file == values.end() && default_init_file) {
        // The default is entered only when the lookup changes it. Otherwise the instance has no
        // INIT_FILE entry and can share a group with others that also leave it out.
        std::optional<std::string> r = vesk_resolve_init_file(inst->get_parent(), default_init_file);
        if (r && *r != *default_init_file) values[init_file_parameter] = '"' + *r + '"';
    }
    return values;
}

std::string parameters_text(const PARAMETER_SET& values) {
    std::string text;
    for (const auto& [name, value] : values) text += (text.empty() ? "" : ", ") + name + " = " + value;
    return text;
}

}  // namespace

std::vector<DDM_MODULE*> vesk_clone_modules_by_parameters(DDM_MODULE* module, const std::string& prefix,
                                                          const std::optional<std::string>& default_init_file) {
    std::map<PARAMETER_SET, size_t> group_of;
    // sets[i] holds the values shared by the instances in groups[i]; both grow together.
    std::vector<PARAMETER_SET> sets;
    std::vector<std::vector<DDM_INSTANCE*>> groups;
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        PARAMETER_SET values = given_parameters(inst, default_init_file);
        // The map gets a copy of the values because the same set is moved into sets just below.
        auto [it, added] = group_of.emplace(values, groups.size());
        if (added) {
            groups.emplace_back();
            sets.push_back(std::move(values));
        }
        groups[it->second].push_back(inst);
    }
    if (groups.size() > 1)
        vesk_debug_msg(2, "Need %d copies of new module %s", static_cast<int>(groups.size()), module->get_name().c_str());
    // A copy must keep the entity's name when it gets one of its own.
    module->set_entity_name(module->get_entity_name());
    std::unordered_set<std::string> used;
    for (const DDM_MODULE* m : module->get_db()->iter_modules()) used.insert(m->get_name());
    std::vector<DDM_MODULE*> modules;
    for (size_t i = 0; i < groups.size(); ++i) {
        DDM_MODULE* copy = i == 0 ? module : DDM_HOLM_HIER().clone_module(module, true, "clone");
        modules.push_back(copy);
        // A group that gives no values keeps its present name. Otherwise the module is renamed,
        // and that includes the original when it serves group 0.
        if (!sets[i].empty()) {
            copy->set_name(vesk_make_unique_module_name(used, prefix, nlutil_get_first_hpath(groups[i].front())));
            vesk_debug_msg(2, "Module %s of %s for %zu instances with parameter values %s", copy->get_name().c_str(),
                           module->get_entity_name().c_str(), groups[i].size(), parameters_text(sets[i]).c_str());
        }
        auto file = sets[i].find(init_file_parameter);
        for (DDM_INSTANCE* inst : groups[i]) {
            if (file != sets[i].end()) {
                // Other values in the set came from the instance itself and need no writing.
                // INIT_FILE may have been resolved or added, so it is compared with what this
                // instance holds now.
                const std::string before = inst->get_param_handle(init_file_parameter).get_as_string().value_or("");
                if (before != file->second) {
                    vesk_debug_msg(2, "Changing %s parameter of instance %s from %s to %s", init_file_parameter,
                                   inst->get_name().c_str(), before.c_str(), file->second.c_str());
                    inst->set_param(init_file_parameter, file->second);
                }
            }
            // This test must stay after the INIT_FILE update, or the instances that keep the
            // original module would miss their resolved file name.
            if (copy == module) continue;
            vesk_debug_msg(2, " -- Instance %s now points to module %s", inst->get_name().c_str(),
                           copy->get_name().c_str());
            inst->set_module(copy);
        }
    }
    return modules;
}

// A module with no known entity, or of another design unit type, is returned alone and unchanged.
std::vector<DDM_MODULE*> vesk_clone_modules_for_init_files(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module) {
    BASEX_ENTITY* entity = vesk_find_entity_of_module(impl, module);
    if (!entity) return {module};
    if (entity->get_type() == BASEX_DESIGN_UNIT_TDF) return vesk_clone_modules_by_init_file(module);
    if (entity->get_type() != BASEX_DESIGN_UNIT_VERILOG && entity->get_type() != BASEX_DESIGN_UNIT_VHDL)
        return {module};
    // A Verilog module's own INIT_FILE, as its declaration gives it.
    std::optional<std::string> default_init_file;
    std::string path;
    // For VHDL, or when the source path cannot be had, the default stays empty and an instance
    // that omits INIT_FILE gets none added.
    if (entity->get_type() == BASEX_DESIGN_UNIT_VERILOG && entity->get_file() && entity->get_file()->get_fullpath(path))
        default_init_file = hdl_verilog_parameter_text_default_in_file(path, entity->get_name(), init_file_parameter);
    return vesk_clone_modules_by_parameters(module, entity->get_name() + "_" + entity->get_library(),
                                            default_init_file);
}

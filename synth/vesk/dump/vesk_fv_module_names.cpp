// Module names of dumped partitions: the dump library's name for a
// partition's component (else one made from its entity and path), and the
// workspace names of the hierarchical dump, entity plus an MD5 digest of
// library, entity and parameter values.
#include <algorithm>
#include <array>
#include <cctype>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "asgn/vesk_assignment_processor.h"
#include "basex/basex.h"
#include "dump/vesk_dump.h"
#include "hdb/hdb.h"
#include "rusk/rusk.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"

namespace {

constexpr const char* kDefaultLibrary = "brennic_work";
constexpr size_t kMaxModuleName = 64;

// The entity a partition's name stands for. A design loaded from a saved
// snapshot has names without their source components: the top partition
// then stands for the project's top-level entity, and other names give none.
std::string entity_name_of(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, HDB_INSTANCE_NAME* iname) {
    if (iname->get_source_component() == nullptr) {
        TARN_DESIGN* design = impl.get_current_design();
        HDB_NAMESPACE* flat = design && partition.is_top() ? vesk_asgn_get_flat_namespace(*design) : nullptr;
        HDB_OPTION* top = flat ? HDB_OPTION::get_global_option(flat, ACF_VARIABLE_TYPE_ROOT) : nullptr;
        return top ? top->get_value_str() : std::string();
    }
    BASEX_ENTITY* entity = vesk_get_entity(impl, iname, impl.get_sgate_component_for_partition(&partition));
    return entity ? entity->get_name() : std::string();
}

// Entity name, "_" when the path is not empty, then the path in format 3.
std::string fallback_name(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    const std::string h0 = iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string();
    std::string name = iname ? entity_name_of(impl, partition, iname) : std::string();
    if (!name.empty() && !h0.empty()) name += "_";
    if (iname) name += iname->get_short_hpath(HDB_HPATH_FORMAT_WITH_ENTITY_NO_LEADING_BAR);
    return name;
}

// The parameter values a partition's component gives its module, by name.
std::map<std::string, std::pair<int, std::string>> partition_parameters(const CDB_SGATE_COMPONENT* component) {
    std::map<std::string, std::pair<int, std::string>> parameters;
    if (component == nullptr) return parameters;
    for (size_t i = 0; i < component->get_number_of_parameter(); ++i) {
        const CDB_SGATE_COMP_PARAM_ENTRY* p = component->get_parameter_at_pos(i);
        parameters.emplace(p->get_name(), std::make_pair(p->kind, p->get_value()));
    }
    return parameters;
}

}  // namespace

bool vesk_is_module_option_parameter(const std::string& name) {
    static const std::array<const char*, 6> words = {"STYLE",   "OPTIMIZE_FOR_SPEED", "CARRY_CHAIN", "CASCADE_CHAIN",
                                                     "ENABLE_CLK_LATENCY", "DEVICE_FAMILY"};
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return name.find(w) != std::string::npos; });
}

std::string vesk_make_workspace_module_name(const std::string& entity, const std::string& library,
                                            const std::map<std::string, std::pair<int, std::string>>& parameters) {
    std::string text;
    for (const auto& [name, value] : parameters) {
        if (vesk_is_module_option_parameter(name)) continue;
        text = text.empty() ? name + "_" + value.second : name + "_" + value.second + "_" + text;
    }
    const std::string input = (library.empty() ? std::string(kDefaultLibrary) : library) + "_" + entity + "_" + text;
    RUSK_MD5 md5;
    md5.update(input.data(), input.size());
    md5.finalize();
    std::string digest;
    md5.hex_digest(digest);
    std::string name = entity + "_" + digest;
    if (name.size() > kMaxModuleName) {
        const size_t keep = std::min(entity.size(), kMaxModuleName - 1 - digest.size());
        name = entity.substr(0, keep) + "_" + digest;
    }
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') c = '_';
    return name;
}

std::string vesk_get_partition_module_name(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    std::string name = vdump_generate_component_module_name(impl.get_sgate_component_for_partition(&partition));
    if (!name.empty()) return name;
    // A child whose component node went away with its parent's elaborated
    // netlist (the parent was synthesized since) is still instantiated by
    // its unit's name in the parent's dump: its module takes that name.
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    if (!partition.is_top() && iname != nullptr) {
        name = iname->get_unit_name_str();
        if (!name.empty()) return name;
    }
    name = fallback_name(impl, partition);
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

std::unordered_map<const CDB_SGATE_COMPONENT*, std::string> vesk_build_workspace_module_names(
    VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    std::unordered_map<const CDB_SGATE_COMPONENT*, std::string> names;
    for (TARN_PARTITION* q : root.sub_tree()) {
        HDB_INSTANCE_NAME* iname = q->get_instance_name();
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(q);
        std::string library;
        if (iname && iname->get_namespace()) iname->get_namespace()->get_iname_library(iname, library);
        std::string entity = vdump_get_component_entity_name(component);
        if (entity.empty()) entity = fallback_name(impl, *q);
        names.emplace(component, vesk_make_workspace_module_name(entity, library, partition_parameters(component)));
    }
    return names;
}

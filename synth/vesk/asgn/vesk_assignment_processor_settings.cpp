#include <algorithm>
#include <iterator>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "asgn/vesk_assignment_processor.h"

namespace {

bool has_wildcard_char(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Partition settings and RTL parameters name their hierarchies by path and
// are read where partitions are made; they get no instance name here.
constexpr int k_partition_variables[] = {
    ACF_VARIABLE_TYPE_OUTPUT_FILE,
    ACF_VARIABLE_TYPE_PARTITION,
    ACF_VARIABLE_TYPE_RTL_PARAMETER,
    ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION,
    ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE,
    ACF_VARIABLE_TYPE_ENTITY_REBINDING,
    ACF_VARIABLE_TYPE_PRESERVE,
    ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION,
    ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE,
    ACF_VARIABLE_TYPE_EMPTY,
};

// A setting of one instance or hierarchy (not a pin, not a partition).
bool is_instance_setting(int var) {
    if (!acf_test_variable_trait_of(var, ACF_TRAIT_TARGET) || acf_test_variable_trait_of(var, ACF_TRAIT_IO))
        return false;
    return std::find(std::begin(k_partition_variables), std::end(k_partition_variables), var) ==
           std::end(k_partition_variables);
}

// The flat namespace keeps one name per target path, straight below its
// root (its text the whole path without the leading bar); "|" is the root.
HDB_INSTANCE_NAME* flat_name_for_target(HDB_NAMESPACE* flat, const std::string& target) {
    HDB_INSTANCE_NAME* root = flat->get_root();
    if (root == nullptr) return nullptr;
    const std::string path = target.front() == '|' ? target.substr(1) : target;
    return path.empty() ? root : root->create_name(path);
}

// A plain-target instance setting is attached to its flat name, from which
// the partitions import it onto their own names.
void attach_to_flat_name(HDB_ASSIGNMENT* a, HDB_NAMESPACE* flat) {
    if (a == nullptr || a->test_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET) || !is_instance_setting(a->get_type()))
        return;
    if (HDB_INSTANCE_NAME* name = flat_name_for_target(flat, a->get_target_str())) a->create_option(nullptr, name);
}

}  // namespace

void vesk_asgn_place_project_assignments(const HDB_SECTION& settings, HDB_NAMESPACE* flat) {
    if (!flat) return;
    for (auto& a : settings.all_assignments()) {
        HDB_CREATE_ASGN_INFO info = a->info();
        if (has_wildcard_char(info.target)) info.flags |= 1u << HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET;
        if (has_wildcard_char(info.source)) info.flags |= 1u << HDB_ASSIGNMENT::FLAG_WILDCARD_SOURCE;
        if (!info.entity.empty()) {
            std::string library = a->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY);
            HDB_SOURCE_COMPONENT* c = flat->get_component(info.entity);
            if (!c) c = flat->create_component(info.entity, library.empty() ? "work" : library);
            hdb_component_create_assignment_in_subsection(c, info);
        } else if (info.section_kind == ACF_SECTION_TYPE_ENTITY) {
            flat->create_section(ACF_SECTION_TYPE_ENTITY, "")->create_assignment(info);
        } else if (!info.target.empty()) {
            info.section_kind = ACF_SECTION_TYPE_CHIP;
            attach_to_flat_name(hdb_create_chip_section(flat)->create_assignment(info), flat);
        } else {
            info.section_kind = ACF_SECTION_TYPE_GLOBAL;
            hdb_namespace_section(flat)->create_assignment(info);
        }
    }
}

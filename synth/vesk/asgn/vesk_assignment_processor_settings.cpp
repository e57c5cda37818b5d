#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "asgn/vesk_assignment_processor.h"

namespace {

bool has_wildcard_char(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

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
            hdb_create_chip_section(flat)->create_assignment(info);
        } else {
            info.section_kind = ACF_SECTION_TYPE_GLOBAL;
            hdb_namespace_section(flat)->create_assignment(info);
        }
    }
}

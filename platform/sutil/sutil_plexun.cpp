/*
 * Decides whether an entity or component comes from compiler-provided library code by testing two
 * flags on the source file of its entity. The component overload reduces a node to an entity name
 * and passes it to the name overload, which looks it up in the flat namespace. The RAM test runs
 * that same check first and compares the name only when it succeeds.
 */
#include "sutil/sutil_plexun.h"

#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "sgate/sgate.h"

#include <cctype>

namespace {

constexpr auto COMPILER_FILE = static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12);
constexpr auto PROTECTED_PLEXUN_FILE = static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(5);

std::string entity_name_of(const CDB_SGATE_NODE& component) {
    if (HDB_INSTANCE_NAME* name = component.get_instance_name())
        if (HDB_SOURCE_COMPONENT* source = name->get_source_component())
            if (!source->get_name().empty()) return source->get_name();
    const std::string text = component.has_string_name() ? component.get_string_name() : std::string();
    // With no ':' find gives npos and the whole text is kept: "syncram:u1" and "syncram" both
    // yield "syncram".
    return text.substr(0, text.find(':'));
}

}  // namespace

bool sutil_skip_plexun(const std::string& entity_name, bool, bool) {
    if (entity_name.empty()) return false;
    HDB_NAMESPACE* flat = MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_flat_namespace();
    const HDB_ENTITY* entity = flat ? flat->find_entity(entity_name) : nullptr;
    const HDB_SOURCE_FILE* file = entity ? entity->get_file() : nullptr;
    return file != nullptr && (file->test_flag(COMPILER_FILE) || file->test_flag(PROTECTED_PLEXUN_FILE));
}

bool sutil_skip_plexun(const CDB_SGATE_NODE* component, bool before_uniquify, bool from_synthesis) {
    if (component == nullptr || component->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return false;
    return sutil_skip_plexun(entity_name_of(*component), before_uniquify, from_synthesis);
}

bool sutil_is_brennic_syncram_component(const CDB_SGATE_NODE* component) {
    // A null node is rejected here too, which makes the dereference below valid.
    if (!sutil_skip_plexun(component, false, false)) return false;
    std::string entity = entity_name_of(*component);
    for (char& c : entity) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return entity == "syncram";
}

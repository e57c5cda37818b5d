/*
 * Builds an atom's definition afresh from the registry on each get_definition call, turning every
 * registered parameter into an object of the matching kind, and keeps the latest result per atom
 * type.
 */
#include "atomdef/atomdef_params.h"

#include <map>

#include "gen/gen.h"
#include "wys/wys.h"

namespace {

std::unique_ptr<CDB_ATOM_DEFINITION_PARAM> make_param(const WYS_PARAM_DEF& d) {
    if (d.data_type == WYS_PARAM_DATA_ENUM)
        return std::make_unique<CDB_ATOM_DEFINITION_ENUM_PARAM>(d.name, d.valid_values);
    if (d.data_type == WYS_PARAM_DATA_STRING)
        return std::make_unique<CDB_ATOM_DEFINITION_STRING_PARAM>(
            d.name, std::set<std::string>(d.valid_values.begin(), d.valid_values.end()));
    // Any data type other than enumerated or string ends up as an integer parameter, which carries
    // no value list.
    return std::make_unique<CDB_ATOM_DEFINITION_INT_PARAM>(d.name);
}

}  // namespace

const CDB_ATOM_DEFINITION_PARAM* CDB_ATOM_DEFINITION_PARAMS::find_param_by_name(const std::string& name) const {
    for (const auto& p : m_params)
        if (gen_stricmp(p->get_name(), name) == 0) return p.get();
    return nullptr;
}

const CDB_ATOM_DEFINITION* CDB_ATOM_DEFINITIONS::get_definition(int atom_type) {
    // Each thread keeps its own definitions, so a rebuild in one thread does not free what another
    // is reading.
    thread_local std::map<int, std::unique_ptr<CDB_ATOM_DEFINITION>> made;
    const WYS_PRIMITIVE* prim = WYS_INFO::find_by_atom_type(atom_type);
    if (!prim) return nullptr;
    auto def = std::make_unique<CDB_ATOM_DEFINITION>(atom_type);
    for (const WYS_PARAM_DEF& d : WYS_INFO::get_param_defs(prim->wysiwyg_type)) def->params().add(make_param(d));
    auto& slot = made[atom_type];
    // The assignment frees the previous definition of this type; those of other types stay.
    slot = std::move(def);
    return slot.get();
}

std::string CDB_ATOM_DEFINITIONS::get_output_port_string(int atom_type, int port_type) {
    const WYS_PRIMITIVE* prim = WYS_INFO::find_by_atom_type(atom_type);
    return prim ? WYS_INFO::get_output_port_name(prim->wysiwyg_type, port_type) : WYS_INFO::get_port_type_name(port_type);
}

#include "atomdef/atomdef.h"

#include <cctype>

#include "wys/wys.h"

std::optional<int> CDB_ATOM_DEFINITIONS::get_wysiwyg_type_for_string(const std::string& lower_name) {
    CDB_WYSIWYG_TYPE t = WYS_INFO::get_wysiwyg_type_for_string(lower_name);
    if (t == WYS_INFO::get_max_wysiwyg_type()) return std::nullopt;
    return t;
}

static const WYS_PRIMITIVE* find_by_atom(int atom_type) { return WYS_INFO::find_by_atom_type(atom_type); }

bool CDB_ATOM_DEFINITIONS::is_pure_dynamic(int atom_type) {
    const WYS_PRIMITIVE* p = find_by_atom(atom_type);
    return p && p->pure_dynamic;
}

std::string CDB_ATOM_DEFINITIONS::get_input_port_string(int atom_type, int port_type) {
    if (const WYS_PRIMITIVE* p = find_by_atom(atom_type)) {
        auto it = p->input_port_names.find(port_type);
        if (it != p->input_port_names.end()) return it->second;
    }
    return WYS_INFO::get_port_type_name(port_type);
}

bool CDB_ATOM_DEFINITIONS::is_supported_atom_type_for_family(const std::string& name, int family, int part) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::optional<int> type = get_wysiwyg_type_for_string(lower);
    return type && WYS_INFO::is_wysiwyg_family_legal(static_cast<CDB_WYSIWYG_TYPE>(*type), family, part);
}

/*
 * Answers questions about atoms from two sources. Type, dynamic and port-name queries go to the
 * WYSIWYG registry, while the port tables and the named port definitions live in two
 * function-local static maps that stay empty until a define call fills them. Lookups hand out
 * pointers into those maps, so a reset ends the life of what they returned.
 */
#include "atomdef/atomdef.h"

#include <map>
#include <utility>
#include <vector>

#include "gen/gen.h"
#include "wys/wys.h"

namespace {

std::map<int, std::vector<CDB_ATOM_PORT_DEF>>& port_tables() {
    static std::map<int, std::vector<CDB_ATOM_PORT_DEF>> tables;
    return tables;
}

}  // namespace

std::optional<int> CDB_ATOM_DEFINITIONS::get_wysiwyg_type_for_string(const std::string& lower_name) {
    // The registry returns its maximum type for an unknown name, which becomes an empty optional
    // here.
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

void CDB_ATOM_DEFINITIONS::define_port(int atom_type, const CDB_ATOM_PORT_DEF& port) {
    // The subscript creates the table on first use, which is what makes has_port_table answer true
    // for this atom from now on.
    std::vector<CDB_ATOM_PORT_DEF>& table = port_tables()[atom_type];
    // Symbol and direction together form the key, so an input and an output may share one symbol.
    for (CDB_ATOM_PORT_DEF& p : table)
        if (p.symbol == port.symbol && p.is_output == port.is_output) {
            p = port;
            return;
        }
    // Growing the vector can move its elements, so pointers from an earlier find_port for this
    // atom type may no longer be used.
    table.push_back(port);
}

bool CDB_ATOM_DEFINITIONS::has_port_table(int atom_type) { return port_tables().count(atom_type) != 0; }

const CDB_ATOM_PORT_DEF* CDB_ATOM_DEFINITIONS::find_port(int atom_type, const std::string& symbol, bool is_output) {
    auto it = port_tables().find(atom_type);
    if (it == port_tables().end()) return nullptr;
    for (const CDB_ATOM_PORT_DEF& p : it->second)
        if (p.symbol == symbol && p.is_output == is_output) return &p;
    return nullptr;
}

void CDB_ATOM_DEFINITIONS::reset_port_tables() { port_tables().clear(); }

bool CDB_ATOM_DEFINITIONS::is_supported_atom_type_for_family(const std::string& name, int family, int part) {
    // The registry lookup takes lower-cased names, so any letter case is accepted here.
    std::optional<int> type = get_wysiwyg_type_for_string(gen_tolower(name));
    return type && WYS_INFO::is_wysiwyg_family_legal(static_cast<CDB_WYSIWYG_TYPE>(*type), family, part);
}

namespace {

std::map<std::string, CDB_ATOM_DEFINITION_PORTS>& atom_ports() {
    static std::map<std::string, CDB_ATOM_DEFINITION_PORTS> ports;
    return ports;
}

const CDB_ATOM_DEFINITION_PORT* by_wys_name(const std::vector<CDB_ATOM_DEFINITION_PORT>& ports,
                                            const std::string& name) {
    for (const CDB_ATOM_DEFINITION_PORT& p : ports)
        if (p.wys_name == name) return &p;
    return nullptr;
}

}  // namespace

const CDB_ATOM_DEFINITION_PORT* CDB_ATOM_DEFINITION_PORTS::find_input_port_by_wys_name(const std::string& name) const {
    return by_wys_name(inputs, name);
}

const CDB_ATOM_DEFINITION_PORT* CDB_ATOM_DEFINITION_PORTS::find_output_port_by_wys_name(const std::string& name) const {
    return by_wys_name(outputs, name);
}

void CDB_ATOM_DEFINITIONS::define_atom_ports(const std::string& atom_name, const CDB_ATOM_DEFINITION_PORTS& ports) {
    // The key is upper-cased here and in get_port_definitions, so "Abc" and "ABC" reach one entry.
    // The whole entry is replaced, not merged.
    atom_ports()[gen_toupper(atom_name)] = ports;
}

const CDB_ATOM_DEFINITION_PORTS* CDB_ATOM_DEFINITIONS::get_port_definitions(const std::string& atom_name) {
    auto it = atom_ports().find(gen_toupper(atom_name));
    return it == atom_ports().end() ? nullptr : &it->second;
}

void CDB_ATOM_DEFINITIONS::reset_atom_ports() { atom_ports().clear(); }

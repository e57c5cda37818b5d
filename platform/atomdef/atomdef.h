// Atom definition library: the process-wide table of atom (device
// primitive) definitions. The stand-in answers from the WYSIWYG registry
// (wys/wys.h): a primitive registered there is an atom definition here.
#pragma once

#include <optional>
#include <string>

class CDB_ATOM_DEFINITIONS {
public:
    // The WYSIWYG type of a primitive name (lower-cased), or none.
    static std::optional<int> get_wysiwyg_type_for_string(const std::string& lower_name);
    // Atoms without fixed ports (made at run time): nothing to default.
    static bool is_pure_dynamic(int atom_type);
    // Name of an input port (DB_INPUT_PORT_TYPE) of an atom type; the
    // generic port-type name when the atom does not name it.
    static std::string get_input_port_string(int atom_type, int port_type);
    // The atom kind of the name exists in the family (any part of it).
    static bool is_supported_atom_type_for_family(const std::string& name, int family, int part = 0);
};

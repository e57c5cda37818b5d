// Atom definition library: the process-wide table of atom (device
// primitive) definitions. The stand-in answers from the WYSIWYG registry
// (wys/wys.h): a primitive registered there is an atom definition here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One port of an atom definition. A virtual port exists in the atom's
// model only: nothing outside the atom may connect to it.
struct CDB_ATOM_PORT_DEF {
    std::string symbol;  // the terms' port symbol, "<type>[<index>]"
    bool is_output = false;
    bool is_virtual = false;
};

// A port of an atom's definition, as a dynamic atom takes its connections:
// the atom's own name, the name designs use (upper case), its port type,
// width and, for an ordered port, its input position.
struct CDB_ATOM_DEFINITION_PORT {
    std::string name;
    std::string wys_name;
    uint16_t port_type = 0;
    int width = 1;
    int index = 0;
    bool ordered = false;
    bool variable_width = false;
    const std::string& get_name() const { return name; }
    const std::string& get_wys_name() const { return wys_name; }
    uint16_t get_port_type() const { return port_type; }
    int get_width() const { return width; }
    int get_index() const { return index; }
    bool is_ordered() const { return ordered; }
    bool is_variable_width() const { return variable_width; }
};

struct CDB_ATOM_DEFINITION_PORTS {
    std::vector<CDB_ATOM_DEFINITION_PORT> inputs;
    std::vector<CDB_ATOM_DEFINITION_PORT> outputs;
    // By the name designs use (compared exactly; callers pass upper case).
    const CDB_ATOM_DEFINITION_PORT* find_input_port_by_wys_name(const std::string& name) const;
    const CDB_ATOM_DEFINITION_PORT* find_output_port_by_wys_name(const std::string& name) const;
};

class CDB_ATOM_DEFINITION;

class CDB_ATOM_DEFINITIONS {
public:
    // The definition of an atom type with its parameter definitions
    // (atomdef_params.cpp); null when the type is no registered primitive.
    // It stays valid until the next call for the same type.
    static const CDB_ATOM_DEFINITION* get_definition(int atom_type);
    // Name of an output port (DB_OUTPUT_PORT_TYPE) of an atom type.
    static std::string get_output_port_string(int atom_type, int port_type);

    // The WYSIWYG type of a primitive name (lower-cased), or none.
    static std::optional<int> get_wysiwyg_type_for_string(const std::string& lower_name);
    // Atoms without fixed ports (made at run time): nothing to default.
    static bool is_pure_dynamic(int atom_type);
    // Name of an input port (DB_INPUT_PORT_TYPE) of an atom type; the
    // generic port-type name when the atom does not name it.
    static std::string get_input_port_string(int atom_type, int port_type);

    // Port tables: an atom has one once a port of it is defined. Defining a
    // port again replaces it; reset forgets every table.
    static void define_port(int atom_type, const CDB_ATOM_PORT_DEF& port);
    static bool has_port_table(int atom_type);
    // The port by symbol and direction; null when the atom has no such port.
    static const CDB_ATOM_PORT_DEF* find_port(int atom_type, const std::string& symbol, bool is_output);
    static void reset_port_tables();

    // Port definitions of atoms by name (any letter case): defining them
    // again replaces them; reset_atom_ports forgets all.
    static void define_atom_ports(const std::string& atom_name, const CDB_ATOM_DEFINITION_PORTS& ports);
    static const CDB_ATOM_DEFINITION_PORTS* get_port_definitions(const std::string& atom_name);
    static void reset_atom_ports();

    // The atom kind of the name exists in the family (any part of it).
    static bool is_supported_atom_type_for_family(const std::string& name, int family, int part = 0);
};

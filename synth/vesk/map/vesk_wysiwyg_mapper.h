// Mapper of user-instantiated device primitives (WYSIWYG cells) of a
// stage, made by initialisation for the compilation's device family: every
// black-box component of a hierarchy that names a device cell becomes a
// device cell node (a WYSIWYG cell or a dynamic atom) with a checked
// instance name, the component's parameters and constraints and its port
// connections; the component is disconnected and marked for deletion.
#pragma once

#include <string>

#include "dev/dev.h"
#include "asgn/vesk_name_processor.h"

class BASEX_STRING_TABLE;
class CDB_SGATE_HIERARCHY;
class HDB_NAMESPACE;

class VESK_WYSIWYG_MAPPER {
public:
    // A new mapper for the family, the directory and the string table (the
    // device cells of the WYSIWYG primitive library are registered).
    static VESK_WYSIWYG_MAPPER* create(DEV_FAMILY_ENUM family, const std::string& directory,
                                       BASEX_STRING_TABLE* strings);
    virtual ~VESK_WYSIWYG_MAPPER();

    // Maps every black-box component of the hierarchy that names a device
    // cell. locations (may be null): declaration places by the components'
    // full names, each entry taken (removed) when used; a component without
    // one is placed by its instance name. keep_names: the cells take over
    // the components' instance and node names. True when every mapping
    // succeeded; every component is tried.
    virtual bool map_wysiwygs(CDB_SGATE_HIERARCHY* hierarchy, VESK_NAME_LOCATION_MAP* locations,
                              HDB_NAMESPACE* flat_namespace, bool keep_names) = 0;

    DEV_FAMILY_ENUM get_family() const { return m_family; }
    const std::string& get_directory() const { return m_directory; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table; }

protected:
    VESK_WYSIWYG_MAPPER(DEV_FAMILY_ENUM family, std::string directory, BASEX_STRING_TABLE* strings)
        : m_family(family), m_directory(std::move(directory)), m_string_table(strings) {}

private:
    DEV_FAMILY_ENUM m_family;
    std::string m_directory;
    BASEX_STRING_TABLE* m_string_table;
};

// The direction of a port of a device cell the sources do not declare (0
// input, 1 output; a port the cell does not have is an input); false when
// the name is no device cell. The HDL front end asks it for instances of
// modules it does not know.
bool vesk_device_cell_port_direction(const std::string& cell, const std::string& port, int* direction);

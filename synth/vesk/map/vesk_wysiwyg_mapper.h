// Mapper of user-instantiated device primitives (WYSIWYG cells) of a
// stage, made by initialisation for the compilation's device family. Only
// its creation is here; the mapping comes with primitive and WYSIWYG mapping.
#pragma once

#include <map>
#include <string>

#include "dev/dev.h"

class BASEX_STRING_TABLE;

class VESK_WYSIWYG_MAPPER {
public:
    // A new mapper for the family, the directory and the string table.
    static VESK_WYSIWYG_MAPPER* create(DEV_FAMILY_ENUM family, const std::string& directory,
                                       BASEX_STRING_TABLE* strings);
    virtual ~VESK_WYSIWYG_MAPPER();

    DEV_FAMILY_ENUM get_family() const { return m_family; }
    const std::string& get_directory() const { return m_directory; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table; }

    // ---- Mapping (primitive and WYSIWYG mapping): declare it here.

protected:
    VESK_WYSIWYG_MAPPER(DEV_FAMILY_ENUM family, std::string directory, BASEX_STRING_TABLE* strings)
        : m_family(family), m_directory(std::move(directory)), m_string_table(strings) {}

private:
    DEV_FAMILY_ENUM m_family;
    std::string m_directory;
    BASEX_STRING_TABLE* m_string_table;
    std::map<std::string, std::string> m_cell_types;
    std::map<std::string, std::string> m_port_names;
};

// Atom definition library: the parameter definitions of an atom, made from
// the primitive's parameters in the WYSIWYG registry (wys/wys.h). A string
// parameter keeps its legal values as a sorted set; an enumerated one as a
// list in declaration order.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "atomdef/atomdef.h"

class CDB_ATOM_DEFINITION_PARAM {
public:
    explicit CDB_ATOM_DEFINITION_PARAM(std::string name) : m_name(std::move(name)) {}
    virtual ~CDB_ATOM_DEFINITION_PARAM() = default;
    const std::string& get_name() const { return m_name; }
    virtual bool has_valid_values() const { return false; }

private:
    std::string m_name;
};

class CDB_ATOM_DEFINITION_STRING_PARAM : public CDB_ATOM_DEFINITION_PARAM {
public:
    CDB_ATOM_DEFINITION_STRING_PARAM(std::string name, std::set<std::string> values)
        : CDB_ATOM_DEFINITION_PARAM(std::move(name)), m_values(std::move(values)) {}
    bool has_valid_values() const override { return !m_values.empty(); }
    const std::set<std::string>& get_valid_values() const { return m_values; }

private:
    std::set<std::string> m_values;
};

class CDB_ATOM_DEFINITION_ENUM_PARAM : public CDB_ATOM_DEFINITION_PARAM {
public:
    CDB_ATOM_DEFINITION_ENUM_PARAM(std::string name, std::vector<std::string> symbols)
        : CDB_ATOM_DEFINITION_PARAM(std::move(name)), m_symbols(std::move(symbols)) {}
    bool has_valid_values() const override { return !m_symbols.empty(); }
    // Symbol names, in declaration order.
    const std::vector<std::string>& get_valid_values() const { return m_symbols; }

private:
    std::vector<std::string> m_symbols;
};

class CDB_ATOM_DEFINITION_INT_PARAM : public CDB_ATOM_DEFINITION_PARAM {
public:
    using CDB_ATOM_DEFINITION_PARAM::CDB_ATOM_DEFINITION_PARAM;
};

class CDB_ATOM_DEFINITION_PARAMS {
public:
    // Case-insensitive; null when the atom has no such parameter.
    const CDB_ATOM_DEFINITION_PARAM* find_param_by_name(const std::string& name) const;
    void add(std::unique_ptr<CDB_ATOM_DEFINITION_PARAM> param) { m_params.push_back(std::move(param)); }
    size_t size() const { return m_params.size(); }

private:
    std::vector<std::unique_ptr<CDB_ATOM_DEFINITION_PARAM>> m_params;
};

class CDB_ATOM_DEFINITION {
public:
    explicit CDB_ATOM_DEFINITION(int atom_type) : m_atom_type(atom_type) {}
    int get_atom_type() const { return m_atom_type; }
    // Null when the atom declares no parameter.
    const CDB_ATOM_DEFINITION_PARAMS* get_param_definitions() const { return m_params.size() ? &m_params : nullptr; }
    CDB_ATOM_DEFINITION_PARAMS& params() { return m_params; }

private:
    int m_atom_type;
    CDB_ATOM_DEFINITION_PARAMS m_params;
};

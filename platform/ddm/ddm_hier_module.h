// Hierarchical modules of a design-model database: the view of the design's
// hierarchy in which every module that stands for one design entity (the
// entity's module and the copies made of it, for example one per
// initialisation file) is one hierarchical module. The marks that hold for
// the entity in the hierarchy (encrypted, encrypted IP of the maker) are
// kept here, next to the modules' own.
//
// DDM_DB::iter_hier_modules makes the view on first use and brings it up to
// date with the database's modules on every call: a hierarchical module
// keeps its marks while any module of its entity is left, and goes when the
// last one goes. They are held by the database's annex and live as long as
// the database; nothing is kept per instance.
#pragma once

#include <string>
#include <vector>

#include "ddm/ddm.h"

class DDM_HIER_MODULE : public DDM_OBJECT {
public:
    DDM_HIER_MODULE(DDM_DB* db, std::string name, std::string library)
        : m_db(db), m_name(std::move(name)), m_library(std::move(library)) {}
    DDM_DB* get_db() const { return m_db; }
    // The entity's name, and its library (empty when none was given).
    const std::string& get_name(const DDM_NAME_STYLE& = {}) const { return m_name; }
    const std::string& get_library_name() const { return m_library; }
    // The hierarchy modules of the entity in the database's model order, as
    // of the last DDM_DB::iter_hier_modules call.
    const std::vector<DDM_MODULE*>& iter_modules() const { return m_modules; }
    bool is_encrypted() const { return m_encrypted; }
    void set_is_encrypted(bool on) { m_encrypted = on; }

private:
    friend class DDM_DB;
    DDM_DB* m_db;
    std::string m_name;
    std::string m_library;
    std::vector<DDM_MODULE*> m_modules;
    bool m_encrypted = false;
};

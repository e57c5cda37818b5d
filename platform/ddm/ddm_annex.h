// What a design-model database holds beside its modules: constraint
// statements, trait declarations and the hierarchical modules. They are
// kept in a table by database, made on first use and dropped when the
// database is deleted.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddm/ddm.h"
#include "ddm/ddm_constraint.h"
#include "ddm/ddm_hier_module.h"
#include "ddm/ddm_store.h"

struct DDM_ANNEX {
    std::list<std::unique_ptr<DDM_CONSTRAINT_STMT>> stmts;
    // Trait declarations by owner kind and name.
    std::map<std::pair<DDM_TRAIT_OWNER, std::string>, DDM_TRAIT> traits;
    // The hierarchical modules (DDM_DB::iter_hier_modules).
    std::vector<std::unique_ptr<DDM_HIER_MODULE>> hier_modules;
};

// The database's annex (made on first use).
DDM_ANNEX& ddm_annex(const DDM_DB* db);
// Drops the database's annex (its destructor calls this).
void ddm_forget_annex(const DDM_DB* db);

// What a design-model database holds beside its modules: constraint
// statements and trait declarations. They are kept in a table by database,
// made on first use and dropped when the database is deleted.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ddm/ddm.h"
#include "ddm/ddm_constraint.h"
#include "ddm/ddm_store.h"

struct DDM_ANNEX {
    std::list<std::unique_ptr<DDM_CONSTRAINT_STMT>> stmts;
    // Trait declarations by owner kind and name.
    std::map<std::pair<DDM_TRAIT_OWNER, std::string>, DDM_TRAIT> traits;
};

// The database's annex (made on first use).
DDM_ANNEX& ddm_annex(const DDM_DB* db);
// Drops the database's annex (its destructor calls this).
void ddm_forget_annex(const DDM_DB* db);

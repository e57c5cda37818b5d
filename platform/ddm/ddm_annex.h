// What a design-model database holds beside its modules: constraint
// statements and trait declarations (made on first use).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ddm/ddm.h"
#include "ddm/ddm_constraint.h"
#include "ddm/ddm_store.h"

struct DDM_DB::ANNEX {
    std::list<std::unique_ptr<DDM_CONSTRAINT_STMT>> stmts;
    // Trait declarations by owner kind and name.
    std::map<std::pair<DDM_TRAIT_OWNER, std::string>, DDM_TRAIT> traits;
};

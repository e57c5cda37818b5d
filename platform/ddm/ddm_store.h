// Named traits of a design-model database and the database kept on disk.
//
// A trait is declared once per database for one kind of owner (modules,
// ports, instances or instance ports) with a default value; an owner that
// was given no value reads the default. Values are kept with the owners.
//
// ddm_save_db writes a database as one JSON document: its name, top module,
// trait declarations, and per module (in model order) its ports, nets,
// instances with their instance-port connections, and the trait values set.
#pragma once

#include <optional>
#include <string>

#include "ddm/ddm.h"

enum class DDM_TRAIT_OWNER { MODULE, PORT, INSTANCE, INST_PORT };

struct DDM_TRAIT {
    DDM_TRAIT_OWNER owner = DDM_TRAIT_OWNER::MODULE;
    std::string name;
    DDM_PROP_VALUE default_value;
};

// Declares a trait (the first declaration of a name and owner kind stays)
// and returns it; the two texts and the flag are the owner library's and
// kept for callers.
const DDM_TRAIT& ddm_create_trait(DDM_DB* db, DDM_TRAIT_OWNER owner, const std::string& name,
                                  DDM_PROP_VALUE default_value, const std::string& = {}, const std::string& = {},
                                  bool = false);
const DDM_TRAIT* ddm_find_trait(DDM_DB* db, DDM_TRAIT_OWNER owner, const std::string& name);

// Sets a trait's value on an owner of its kind; a value of another type than
// the default's is an internal error.
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_MODULE* module, DDM_PROP_VALUE value);
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_PORT* port, DDM_PROP_VALUE value);
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_INSTANCE* instance, DDM_PROP_VALUE value);
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_INST_PORT* iport, DDM_PROP_VALUE value);
// The value set on the owner, else the trait's default.
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_MODULE* module);
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_PORT* port);
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_INSTANCE* instance);
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_INST_PORT* iport);

// The database as its JSON document (two runs on equal databases give the
// same text).
std::string ddm_db_to_json(DDM_DB& db);
// Writes the document to path, whole or not at all (synced before it
// takes the name); false with *error naming the path.
bool ddm_save_db(DDM_DB& db, const std::string& path, std::string* error);
// Removes a saved database; true when none is left.
bool ddm_remove_saved_db(const std::string& path);

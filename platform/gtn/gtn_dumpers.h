// Generic netlist library: the debug-dump functions of the design data
// model. The library has no dumper of its own; a caller installs one, and
// the design-model passes dump through it.
#pragma once

#include <string>

class DDM_DB;
class DDM_MODULE;

using GTN_MODULE_DUMP_FN = void (*)(const DDM_MODULE* module, const std::string& file, bool unused);
using GTN_DB_DUMP_FN = void (*)(const DDM_DB* db, const std::string& file, bool unused);

// Installs the two functions (null uninstalls one).
void gtn_set_dumper_fns(GTN_MODULE_DUMP_FN module_fn, GTN_DB_DUMP_FN db_fn);
// Dumps through the installed function; false when none is installed.
bool gtn_dump_module(const DDM_MODULE* module, const std::string& file);
bool gtn_dump_db(const DDM_DB* db, const std::string& file);

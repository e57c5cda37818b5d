// Netlist dump library: debug dumps of the design data model as text files.
// A module is listed as its name, its ports with their directions, its
// nets and its instances with the module each instantiates; a database as
// its modules in order. Files are written whole or not at all.
#pragma once

#include <string>

class DDM_DB;
class DDM_MODULE;

// The listing of a module or a database.
std::string ndump_ddm_module_text(const DDM_MODULE& module);
std::string ndump_ddm_db_text(const DDM_DB& db);
// Writes the listing to the file (the flag is unused); a file that cannot
// be written is said on standard error, as debug dumps never stop a run.
void dump_ddm_netlist(const DDM_MODULE* module, const std::string& file, bool unused);
void dump_ddm_db(const DDM_DB* db, const std::string& file, bool unused);

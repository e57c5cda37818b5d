/*
 * Routes module and database dumps through two process-wide function pointers that start null, so
 * each dump call answers false until gtn_set_dumper_fns has installed its function.
 */
#include "gtn/gtn_dumpers.h"

namespace {
GTN_MODULE_DUMP_FN g_module_fn = nullptr;
GTN_DB_DUMP_FN g_db_fn = nullptr;
}  // namespace

void gtn_set_dumper_fns(GTN_MODULE_DUMP_FN module_fn, GTN_DB_DUMP_FN db_fn) {
    g_module_fn = module_fn;
    g_db_fn = db_fn;
}

bool gtn_dump_module(const DDM_MODULE* module, const std::string& file) {
    if (g_module_fn == nullptr) return false;
    g_module_fn(module, file, false);
    return true;
}

bool gtn_dump_db(const DDM_DB* db, const std::string& file) {
    if (g_db_fn == nullptr) return false;
    g_db_fn(db, file, false);
    return true;
}

/*
 * Lends one process-wide CDB_CMP_ENTRY, built on the first call.
 */
#include "nmgr/nmgr.h"

CDB_CMP_ENTRY* CDB_CMP_ENTRY::get_instance() {
    static CDB_CMP_ENTRY e;
    return &e;
}

/*
 * Holds the one shared design-signal source, made on first use.
 */
#include "dms/dms_manager.h"

DMS_MANAGER& DMS_MANAGER::get() {
    static DMS_MANAGER manager;
    return manager;
}

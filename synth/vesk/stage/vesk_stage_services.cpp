/*
 * Keeps the process's one service table in a function-local static, so registrations from
 * different units all fill the same object.
 */
#include "stage/vesk_stage_services.h"

#include <string>

#include "stage/vesk_utils.h"

VESK_STAGE_SERVICES& vesk_stage_services() {
    // Constant-initialised before any registration runs.
    static constinit VESK_STAGE_SERVICES services{};
    return services;
}

void vesk_missing_stage_service(const char* name) {
    VESK_INTERNAL_ERROR(std::string("no subsystem registered the stage service ") + name);
}

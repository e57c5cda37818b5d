/*
 * Allocates a stage's IP processor with new; the caller has to delete it.
 */
#include "stage/vesk_ip_processor.h"

#include "basex/basex.h"

VESK_IP_PROCESSOR::~VESK_IP_PROCESSOR() = default;

VESK_IP_PROCESSOR* vesk_create_ip_processor(VESK_RTL_STAGE* stage) {
    return new VESK_IP_PROCESSOR(stage, std::make_shared<BASEX_STRING_TABLE>());
}

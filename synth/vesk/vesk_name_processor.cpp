#include "vesk_name_processor.h"

VESK_NAME_PROCESSOR* VESK_NAME_PROCESSOR::create(VESK_RTL_STAGE* stage) { return new VESK_NAME_PROCESSOR(stage); }

VESK_NAME_PROCESSOR::~VESK_NAME_PROCESSOR() = default;

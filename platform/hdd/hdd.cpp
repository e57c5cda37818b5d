/*
 * Makes no helper: the factory returns null for every facade and component.
 */
#include "hdd/hdd.h"

std::unique_ptr<HDD_RR_HELPER_IF> HDD_FACTORY::create_hdd_rr_helper(CMP_FACADE*, HDB_SOURCE_COMPONENT*) { return nullptr; }

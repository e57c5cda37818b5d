/*
 * Turns project-wide assignments into configuration values, adds a device assignment from the
 * facade's part when there is none, and hands out the process-wide report.
 */
#include "mirv/mirv_stage_support.h"

#include <string>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "rdb/rdb.h"

namespace {
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    // A blank string must leave here: substr with npos as its start would throw.
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

int mirv_process_ini_vars(HDB_NAMESPACE* ns, int var) {
    if (ns == nullptr) return 0;
    int applied = 0;
    for (HDB_OPTION* option : ns->get_all_generated_options(var)) {
        const std::string& text = option->get_value_str();
        size_t sep = text.find_first_of("= \t");
        if (sep == std::string::npos) continue;
        std::string name = trim(text.substr(0, sep));
        std::string value = trim(text.substr(sep + 1));
        // In "A = 5" the split falls on the first blank and leaves "= 5", so the sign is dropped
        // here to give "5". "A=" still counts as applied, with an empty value.
        if (!value.empty() && value[0] == '=') value = trim(value.substr(1));
        if (name.empty()) continue;
        cfg_set_value(name.c_str(), value);
        ++applied;
    }
    // The project's settings are a (re)load of the configuration.
    if (applied > 0) cfg_reset_cached_switches();
    return applied;
}

void mirv_process_implied_assignments(CMP_FACADE* facade, bool) {
    HDB_NAMESPACE* ns = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    if (facade == nullptr || HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_DEVICE) != nullptr) return;
    const DEV_PART_INFO* part = dev_find_part(facade->get_device_part());
    // A part of another family is not assigned, so the namespace then stays without a device
    // assignment.
    if (part != nullptr && part->family == facade->get_device_family())
        hdb_set_assignment(ns, ACF_VARIABLE_TYPE_DEVICE, part->name);
}

RDB_REPORT* mirv_create_report_skeleton(CMP_FACADE*) { return RDB_REPORT::get_report(); }

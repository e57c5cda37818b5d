/*
 * Answers whether an instance name has an ignore-power-up setting in force and whether it belongs
 * to a listed IP core.
 */
#include "cut/cut_da_util.h"

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "ipman/ipman.h"

bool CUT_DA_UTIL::has_ignore_power_up_assignment(const HDB_INSTANCE_NAME* iname) {
    if (iname == nullptr) return false;
    const HDB_OPTION* option =
        HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_IGNORE_POWER_UP, false, HDB_OPTION::LOOKUP_INHERIT);
    return option != nullptr && option->get_bool_value();
}

CUT_DA_IP_UTIL::CUT_DA_IP_UTIL() {
    const IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    if (manager == nullptr) return;
    for (const IPMAN_IP_INFO& info : manager->get_all_ip_info()) {
        const std::string& vendor = info.vendor_name();
        // The first name may stand anywhere in the vendor text; the second must equal it whole.
        const bool maker = vendor.find(IPMAN_BRENNIC_STR) != std::string::npos || vendor == IPMAN_CORVANT_STR;
        if (maker) m_ip_paths.insert(m_ip_paths.end(), info.hpaths().begin(), info.hpaths().end());
    }
}

bool CUT_DA_IP_UTIL::is_corvant_ip_name(const HDB_INSTANCE_NAME* iname, bool exact) const {
    if (iname == nullptr || m_ip_paths.empty()) return false;
    const std::string path = iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    for (const std::string& ip : m_ip_paths) {
        if (path == ip) return true;
        // The separator test keeps out siblings with a longer name: for core |a|b, |a|b|c lies
        // below it but |a|bc does not. The size test comes first so that path[ip.size()] is a
        // character of the path.
        if (!exact && path.size() > ip.size() && path.compare(0, ip.size(), ip) == 0 && path[ip.size()] == '|')
            return true;
    }
    return false;
}

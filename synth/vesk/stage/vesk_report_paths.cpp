/*
 * Turns partition-relative paths into design paths. VESK_DESIGN_PATHS collects one prefix per
 * namespace when it is built, and short_hpath looks up a name's namespace and joins the two parts.
 * Partitions changed later are not picked up.
 */
#include "stage/vesk_report_paths.h"

#include "hdb/hdb.h"
#include "tarn/tarn.h"

std::string vesk_partition_path_prefix(const TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    const HDB_NAMESPACE* names = partition.get_hdb();
    if (iname == nullptr || iname->is_root() || names == nullptr || names == iname->get_namespace()) return {};
    return iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
}

std::string vesk_prefixed_hpath(const std::string& prefix, const std::string& path, int format) {
    // With prefix "|a|b", path "|c" gives "|a|b|c", while the root "|" gives just "|a|b", without
    // a trailing bar.
    std::string full = prefix.empty() ? path : path == "|" ? prefix : prefix + path;
    if (format == HDB_HPATH_FORMAT_NO_LEADING_BAR && !full.empty() && full[0] == '|') full.erase(0, 1);
    return full;
}

VESK_DESIGN_PATHS::VESK_DESIGN_PATHS(TARN_DESIGN* design) {
    if (design == nullptr) return;
    for (TARN_PARTITION* partition : design->partitions()) {
        std::string prefix = vesk_partition_path_prefix(*partition);
        // emplace keeps the first prefix if two partitions share a namespace.
        if (!prefix.empty()) m_prefixes.emplace(partition->get_hdb(), std::move(prefix));
    }
}

const std::string& VESK_DESIGN_PATHS::prefix_of(const HDB_NAMESPACE* ns) const {
    static const std::string none;
    auto found = m_prefixes.find(ns);
    return found == m_prefixes.end() ? none : found->second;
}

std::string VESK_DESIGN_PATHS::short_hpath(const HDB_INSTANCE_NAME* iname, int format) const {
    if (iname == nullptr) return {};
    // The path is fetched with its leading bar whatever the format, because the join relies on it;
    // the bar is dropped afterwards.
    return vesk_prefixed_hpath(prefix_of(iname->get_namespace()), iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT),
                               format);
}

// IP manager library: the records of the IP variations of a project, as
// their generation left them. There is no IP generation on this platform;
// the host (from the project's settings file) or a test adds the records.
// An empty project has no records and needs no regeneration.
#pragma once

#include <list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;

// Texts of the IP cores panel.
inline constexpr char IPMAN_NA_STR[] = "N/A";
inline constexpr char IPMAN_BRENNIC_STR[] = "Brennic Corporation";
inline constexpr char IPMAN_CORVANT_STR[] = "Corvant Corporation";

class IPMAN_IP_INFO {
public:
    std::string m_ip_generation_file;
    std::string m_upgrade_note;
    std::string m_status = IPMAN_NA_STR;
    std::string m_vendor_name;
    std::string m_source_file;
    std::string m_tool_name;
    std::string m_tool_version = IPMAN_NA_STR;
    bool m_status_incompatible = false;
    std::string m_component_type_name;
    std::string m_release_date;
    bool m_requires_regeneration = false;
    std::set<std::string> m_hpaths;  // hierarchy paths of the IP's instances ("|a|b")

    const std::string& ip_generation_file() const { return m_ip_generation_file; }
    const std::string& upgrade_note() const { return m_upgrade_note; }
    const std::string& status() const { return m_status; }
    const std::string& vendor_name() const { return m_vendor_name; }
    const std::string& source_file() const { return m_source_file; }
    const std::string& tool_name() const { return m_tool_name; }
    const std::string& tool_version() const { return m_tool_version; }
    bool status_incompatible() const { return m_status_incompatible; }
    const std::string& component_type_name() const { return m_component_type_name; }
    const std::string& release_date() const { return m_release_date; }
    const std::set<std::string>& hpaths() const { return m_hpaths; }
};

class IPMAN_IP_INFO_MANAGER {
public:
    // The process-wide manager (never null here).
    static IPMAN_IP_INFO_MANAGER* get_ip_info_manager();

    // Every record of the project, in the order added.
    std::vector<IPMAN_IP_INFO> get_all_ip_info() const;
    // Records with an instance at or below the instance (its hierarchy path
    // in the namespace; the root or a null instance means every record).
    std::vector<IPMAN_IP_INFO> get_ip_info_under_instance(HDB_NAMESPACE* ns, const HDB_INSTANCE_NAME* inst) const;
    // Records that must be regenerated go to out; true when there is one.
    bool project_has_required_regen_ip(std::list<IPMAN_IP_INFO>& out) const;

    void add_ip_info(IPMAN_IP_INFO info);
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<IPMAN_IP_INFO> m_records;
};

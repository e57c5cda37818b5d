// Field operations of the stage's implementation object that do more than
// read or write the field: the IP hierarchy paths with their collected
// flag, the analyzed-file registry and the design-management handle.
#include <algorithm>

#include "basex/basex.h"
#include "dms/dms_manager.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

// Guards stage state that a plain setter would leave inconsistent. IP paths go through two phases
// split by one flag: adding is an internal error once it is set, reading is one until then.
// Analyzed files are grouped by key and told apart by digest. The design handle is paired with a
// signal connection, so that the stage drops it when its design goes.
void VESK_RTL_STAGE::IMPL::add_ip_hpaths(const std::vector<std::string>& paths) {
    if (m_all_ip_hpaths_collected)
        VESK_INTERNAL_ERROR(
            "Why are we adding ip hpaths to VESK_RTL_STAGE after \"all_ips_collected\" flag is set to true!");
    m_ip_hpaths.insert(paths.begin(), paths.end());
}

std::unordered_set<std::string> VESK_RTL_STAGE::IMPL::get_all_ip_hpaths() const {
    if (!m_all_ip_hpaths_collected)
        VESK_INTERNAL_ERROR(
            "You cannot call get_all_ip_hpaths() until the ip_hpaths_collected flag is set to true.");
    return m_ip_hpaths;
}

const VESK_ANALYZED_FILE_RECORD* VESK_RTL_STAGE::IMPL::find_analyzed_file(const ANALYZED_FILE_KEY& key,
                                                                          const std::string& md5_digest) const {
    auto it = m_analyzed_files.find(key);
    if (it == m_analyzed_files.end()) return nullptr;
    auto record = std::find_if(it->second.begin(), it->second.end(),
                               [&](const VESK_ANALYZED_FILE_RECORD& r) { return r.md5_digest == md5_digest; });
    // Points into a std::list node, so records added later leave it valid; clearing the registry
    // does not.
    return record == it->second.end() ? nullptr : &*record;
}

void VESK_RTL_STAGE::IMPL::add_analyzed_file(const ANALYZED_FILE_KEY& key, VESK_ANALYZED_FILE_RECORD record) {
    m_analyzed_files[key].push_back(std::move(record));
}

void VESK_RTL_STAGE::IMPL::set_dms_design(const DMS_DESIGN_HANDLE& handle) {
    // One connection serves successive handles, because the slot compares with whatever
    // m_dms_design holds when the signal fires. After it has disconnected itself, the next live
    // handle connects again.
    if (!handle.expired() && !m_dms_design_connection.connected()) {
        m_dms_design_connection = DMS_MANAGER::get().get_design_signal().connect([this](const DMS_DESIGN_HANDLE& h) {
            if (h == m_dms_design) {
                m_dms_design.reset();
                m_dms_design_connection.disconnect();
            }
        });
    }
    m_dms_design = handle;
    BASEX_DDM_WRAPPER::set_dms_design(handle);
}

// The stage's component table as the rapid-recompile set-up prunes it.
#include <string>
#include <unordered_set>
#include <vector>

#include "stage/vesk_rtl_stage_impl.h"

bool VESK_RTL_STAGE::IMPL::has_sgate_components() const {
    return m_use_tarn_id_hash ? !m_sgate_component_by_id.empty() : !m_sgate_component_by_text.empty();
}

void VESK_RTL_STAGE::IMPL::erase_sgate_components_in(const std::unordered_set<const CDB_SGATE_COMPONENT*>& gone) {
    // Keys are collected first, then erased: never while the table is walked.
    if (m_use_tarn_id_hash) {
        std::vector<uint32_t> keys;
        for (const auto& [key, component] : m_sgate_component_by_id)
            if (gone.count(component)) keys.push_back(key);
        for (uint32_t key : keys) m_sgate_component_by_id.erase(key);
        return;
    }
    std::vector<std::string> keys;
    for (const auto& [key, component] : m_sgate_component_by_text)
        if (gone.count(component)) keys.push_back(key);
    for (const std::string& key : keys) m_sgate_component_by_text.erase(key);
}

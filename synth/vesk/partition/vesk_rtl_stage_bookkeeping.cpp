// Per-partition tables of the stage: state, gate-level component, gate-level
// model and IP-generator command info, each kept by text key or by id
// depending on the stage's m_use_tarn_id_hash.
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "tarn/tarn.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

template <typename V>
V find_or(const RUSK_HASH<std::string, V>& table, const std::string& key, V fallback) {
    const V* v = table.find_value(key);
    return v ? *v : fallback;
}
template <typename V>
V find_or(const RUSK_HASH<uint32_t, V>& table, uint32_t key, V fallback) {
    const V* v = table.find_value(key);
    return v ? *v : fallback;
}

}  // namespace

std::string VESK_RTL_STAGE::IMPL::partition_text_key(const TARN_PARTITION* partition) {
    const HDB_INSTANCE_NAME* iname = partition->get_instance_name();
    return iname ? iname->get_short_hpath() : std::string();
}

VESK_RTL_STAGE::PARTITION_STATE VESK_RTL_STAGE::IMPL::get_partition_state(TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash) return find_or(m_state_by_id, partition->get_id(), PARTITION_STATE::NONE);
    return find_or(m_state_by_text, partition_text_key(partition), PARTITION_STATE::NONE);
}

void VESK_RTL_STAGE::IMPL::set_partition_state(TARN_PARTITION* partition, PARTITION_STATE state) {
    PARTITION_STATE old_state = get_partition_state(partition);
    if (m_use_tarn_id_hash)
        m_state_by_id[partition->get_id()] = state;
    else
        m_state_by_text[partition_text_key(partition)] = state;
    for_each_agent([&](AGENT& a) { a.partition_state_changed(*partition, old_state, state); });
}

CDB_SGATE_COMPONENT* VESK_RTL_STAGE::IMPL::get_sgate_component_for_partition(TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash)
        return find_or(m_sgate_component_by_id, partition->get_id(), static_cast<CDB_SGATE_COMPONENT*>(nullptr));
    return find_or(m_sgate_component_by_text, partition_text_key(partition), static_cast<CDB_SGATE_COMPONENT*>(nullptr));
}

void VESK_RTL_STAGE::IMPL::set_sgate_component_for_partition(TARN_PARTITION* partition,
                                                             CDB_SGATE_COMPONENT* component) {
    if (m_use_tarn_id_hash)
        m_sgate_component_by_id[partition->get_id()] = component;
    else
        m_sgate_component_by_text[partition_text_key(partition)] = component;
}

CDB_SGATE_LOMB_MODEL* VESK_RTL_STAGE::IMPL::get_sgate_model_for_partition(TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash)
        return find_or(m_sgate_model_by_id, partition->get_id(), static_cast<CDB_SGATE_LOMB_MODEL*>(nullptr));
    return find_or(m_sgate_model_by_text, partition_text_key(partition), static_cast<CDB_SGATE_LOMB_MODEL*>(nullptr));
}

void VESK_RTL_STAGE::IMPL::set_sgate_model_for_partition(TARN_PARTITION* partition, CDB_SGATE_LOMB_MODEL* model) {
    if (m_use_tarn_id_hash)
        m_sgate_model_by_id[partition->get_id()] = model;
    else
        m_sgate_model_by_text[partition_text_key(partition)] = model;
}

std::shared_ptr<TAMXI_COMMAND_INFO> VESK_RTL_STAGE::IMPL::get_command_info_for_partition(
    TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash)
        return find_or(m_command_info_by_id, partition->get_id(), std::shared_ptr<TAMXI_COMMAND_INFO>());
    return find_or(m_command_info_by_text, partition_text_key(partition), std::shared_ptr<TAMXI_COMMAND_INFO>());
}

void VESK_RTL_STAGE::IMPL::set_command_info_for_partition(TARN_PARTITION* partition,
                                                          std::shared_ptr<TAMXI_COMMAND_INFO> info) {
    if (m_use_tarn_id_hash)
        m_command_info_by_id[partition->get_id()] = std::move(info);
    else
        m_command_info_by_text[partition_text_key(partition)] = std::move(info);
}

void VESK_RTL_STAGE::IMPL::clear_sgate_models() {
    m_sgate_model_by_text.clear();
    m_sgate_model_by_id.clear();
}

void VESK_RTL_STAGE::IMPL::clear_sgate_components() {
    m_sgate_component_by_text.clear();
    m_sgate_component_by_id.clear();
}

CDB_SGATE_COMPONENT* VESK_RTL_STAGE::get_sgate_component_for_partition(TARN_PARTITION* partition) const {
    return m_impl->get_sgate_component_for_partition(partition);
}

HDB_NAMESPACE* VESK_RTL_STAGE_HELPER::get_flat_namespace(TARN_DESIGN& design) {
    auto* names = lomb_model_cast<HDB_MODEL>(design.get_flat_block().find(TARN_PARTITION::NAMES_MODEL));
    if (names == nullptr) VESK_INTERNAL_ERROR("Flat block must have a 'names' model");
    return names->get_namespace();
}

HDB_SOURCE_COMPONENT* VESK_RTL_STAGE_HELPER::get_flat_entity(TARN_DESIGN& design, HDB_SOURCE_COMPONENT* component) {
    if (component == nullptr) return nullptr;
    return get_flat_namespace(design)->get_component(component->get_name());
}

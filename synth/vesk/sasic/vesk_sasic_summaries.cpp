// Regression summaries of the structured-ASIC post-uniquify: a block per
// hierarchy appended to a result value of the "General Section" when the
// regression test asks for it with the control value "ON".
#include <string>

#include "hdb/hdb.h"
#include "sasic/vesk_sasic.h"
#include "sgate/sgate.h"
#include "stage/vesk_tst_values.h"
#include "sutil/sutil_plexun.h"
#include "tst/tst.h"

namespace {

bool summary_requested(const std::string& control_key) {
    if (!tst_is_regtest_mode()) return false;
    std::string value;
    return vesk_tst_get_general_value(control_key, value) && value == "ON";
}

std::string entity_of(const CDB_SGATE_HIERARCHY* hierarchy) {
    const HDB_INSTANCE_NAME* name = hierarchy ? hierarchy->get_instance_name() : nullptr;
    const HDB_SOURCE_COMPONENT* source = name ? name->get_source_component() : nullptr;
    return source ? source->get_name() : std::string();
}

// The regression-test store keeps every value set under a key, in order,
// and the harness reads them joined: setting the block appends it.
void append_block(const std::string& result_key, const std::string& block) {
    vesk_tst_set_general_value(result_key, block);
}

template <typename TEST>
uint32_t count_nodes(CDB_SGATE_NETLIST* netlist, TEST test) {
    uint32_t count = 0;
    if (netlist == nullptr) return 0;
    for (CDB_SGATE_NODE* node : netlist->nodes())
        if (node != nullptr && test(node)) ++count;
    return count;
}

}  // namespace

SASIC_EIO_SUMMARY::SASIC_EIO_SUMMARY(CDB_SGATE_HIERARCHY* hierarchy)
    : m_enabled(summary_requested(m_control_key)), m_hierarchy(hierarchy) {}

SASIC_EIO_SUMMARY::~SASIC_EIO_SUMMARY() {
    if (!m_enabled) return;
    append_block(m_result_key, "\nHierarchy: " + entity_of(m_hierarchy) + " Inserted " + std::to_string(m_count) +
                                   " EIO buffers:\n" + m_lines.str());
}

SASIC_RAM_COUNT_SUMMARY::SASIC_RAM_COUNT_SUMMARY(CDB_SGATE_HIERARCHY* hierarchy)
    : m_enabled(summary_requested(m_control_key)), m_hierarchy(hierarchy) {}

SASIC_RAM_COUNT_SUMMARY::~SASIC_RAM_COUNT_SUMMARY() {
    if (!m_enabled) return;
    append_block(m_result_key, "\nHierarchy: " + entity_of(m_hierarchy) +
                                   "\nbrennic_syncrams before: " + std::to_string(m_syncram_components_before) +
                                   " brennic_syncrams after: " + std::to_string(m_syncram_components_after) +
                                   "\nsgate synchronous rams before: " + std::to_string(m_synchronous_rams_before) +
                                   " sgate synchronous rams after: " + std::to_string(m_synchronous_rams_after));
}

uint32_t sasic_count_brennic_syncram_components(CDB_SGATE_NETLIST* netlist) {
    return count_nodes(netlist, [](CDB_SGATE_NODE* node) {
        return node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM && sutil_is_brennic_syncram_component(node);
    });
}

uint32_t sasic_count_synchronous_rams(CDB_SGATE_NETLIST* netlist) {
    return count_nodes(netlist,
                       [](CDB_SGATE_NODE* node) { return node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM; });
}

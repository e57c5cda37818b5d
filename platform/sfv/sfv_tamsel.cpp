#include "sfv/sfv_tamsel.h"

namespace SYNTH::SFV {

std::shared_ptr<TAMSEL_HINT_MANAGER> TAMSEL_HINT_MANAGER::get_instance() {
    static const std::shared_ptr<TAMSEL_HINT_MANAGER> instance = std::make_shared<TAMSEL_HINT_MANAGER>();
    return instance;
}

void TAMSEL_HINT_MANAGER::add_elab_tamsel_comp(CDB_SGATE_COMPONENT* component, TARN_PARTITION* partition) {
    m_elab.emplace_back(component, partition);
}

void TAMSEL_HINT_MANAGER::reset() {
    m_elab.clear();
    m_flag = false;
}

bool is_ocp_ip_design() { return false; }

bool write_sasic_zek_tamsel_hints() { return false; }

}  // namespace SYNTH::SFV

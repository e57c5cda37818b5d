// Exported operations of the stage that forward to its implementation. The
// operations of a subsystem above the stage are defined in that subsystem
// (VESK_RTL_STAGE::elaborate and ::link in elab/, ::synthesize in flow/).
#include "vesk_rtl_stage.h"

#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"

void VESK_RTL_STAGE::reset_current_design() { vesk_reset_current_design(*m_impl); }

void VESK_RTL_STAGE::set_current_design(TARN_DESIGN& design) { (void)vesk_set_current_design(*m_impl, design); }

void VESK_RTL_STAGE::set_dms_design(DMS_DESIGN_HANDLE handle) { m_impl->set_dms_design(handle); }

void VESK_RTL_STAGE::set_flow_success(bool success) { m_impl->set_flow_success(success); }

bool VESK_RTL_STAGE::is_flow_successful() const { return m_impl->is_flow_successful(); }

CMP_FACADE* VESK_RTL_STAGE::get_compiler_facade() const {
    VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface();
    VESK_ASSERT(exe_interface != nullptr);
    return exe_interface->get_compiler_facade();
}

TARN_DESIGN* VESK_RTL_STAGE::get_current_design() const { return m_impl->get_current_design(); }

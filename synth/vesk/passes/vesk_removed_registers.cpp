// The removed-registers database of a partition: made once per partition
// name in the gate netlist library's manager and made current, so that the
// passes and sweeps that follow record the registers they remove into it.
#include <string>

class CMP_FACADE;

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "passes/vesk_removed_registers.h"
#include "stage/vesk_report_paths.h"
#include "sgate/sgate_removed_regs.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

// The two settings of a new database: integer assignments of the global
// section (their meaning is the gate netlist library's).
constexpr int GLOBAL_SECTION_KIND = 12;

// The effective value of an integer assignment without target in the
// section (the last one wins); 0 when it is not set.
uint32_t global_int_setting(const HDB_SECTION* section, int variable) {
    if (!section) return 0;
    HDB_ASSIGNMENT* effective = nullptr;
    for (const auto& a : section->all_assignments())
        if (a->get_acf_type() == variable && a->get_target_str().empty()) effective = a.get();
    return effective ? static_cast<uint32_t>(effective->self_option()->get_int_value()) : 0;
}

}  // namespace

std::string vesk_dynamic_report_dir() { return TARN_ROOT::get().get_lomb_service().get_root_dir(); }

std::string vesk_removed_registers_db_name(const TARN_PARTITION& partition) {
    return vesk_safe_sprintf("partition_%s_reg_db", partition.get_name().c_str());
}

void vesk_create_removed_registers_db(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    CMP_FACADE* facade = impl.get_stage()->get_compiler_facade();
    VESK_ASSERT(facade != nullptr);
    HDB_NAMESPACE* ns = vesk_get_top_namespace(impl);
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* reg_manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    VESK_ASSERT(reg_manager != nullptr);
    const HDB_SECTION* global = ns ? ns->find_section(GLOBAL_SECTION_KIND, "") : nullptr;
    uint32_t setting_a = global_int_setting(global, ACF_VARIABLE_TYPE_SYNTHESIS_SETTING_591);
    uint32_t setting_b = global_int_setting(global, ACF_VARIABLE_TYPE_SYNTHESIS_SETTING_596);
    std::string name = vesk_removed_registers_db_name(partition);
    if (!reg_manager->get_removed_reg_db(name)) {
        vesk_debug_msg(2, "Creating removed registers database \"%s\"", name.c_str());
        reg_manager->create_removed_reg_db(name, setting_a, setting_b);
    }
    reg_manager->set_current_removed_reg_db(name);
    CDB_SGATE_REMOVED_REGISTERS_DB* reg_db = reg_manager->get_removed_reg_db(name);
    VESK_ASSERT(reg_db);
    reg_db->set_hierarchy_prefix(vesk_partition_path_prefix(partition));
}

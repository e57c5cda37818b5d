/*
 * Opens and closes the compiler state that a scope object stands for. The constructor gets the
 * facade and chip entry from the executable interface, opens the namespace in the name manager,
 * registers database entries under the facade's global namespace, and then sets the device, LUT
 * widths, report and naming function. The destructor unregisters the entries and closes the
 * namespace. The instance flag and the LUT widths are static, so they are shared by successive
 * scopes, and the widths outlast each scope.
 */
#include "stage/vesk_legacy_compiler_interface.h"

#include <memory>

#include "cfg/cfg.h"
#include "dev/dev.h"
#include "hdb/hdb.h"
#include "hdb/hdb_name_mgr.h"
#include "mirv/mirv.h"
#include "mirv/mirv_stage_support.h"
#include "nbase/nbase.h"
#include "nmgr/nmgr.h"
#include "rdb/rdb.h"
#include "sutil/sutil_compiler_state.h"
#include "vesk_exe_interface.h"
#include "stage/vesk_utils.h"

namespace {
constexpr int FAMILY_TRAIT_LUT6 = 123;
constexpr int DEFAULT_LUT_INPUTS = 6;

// Set by the first scope and not cleared here, so later scopes keep the widths already decided
// even if their family differs.
bool s_lut_width_set_up = false;
int s_lutmask_max_num_inputs = CDB_LUTMASK::max_num_inputs;
int s_sgate_lut_num_inputs = DEFAULT_LUT_INPUTS;
}  // namespace

bool VESK_LEGACY_COMPILER_INTERFACE::s_instance_exists = false;

int vesk_lutmask_max_num_inputs() { return s_lutmask_max_num_inputs; }
int vesk_sgate_lut_num_inputs() { return s_sgate_lut_num_inputs; }

VESK_LEGACY_COMPILER_INTERFACE::VESK_LEGACY_COMPILER_INTERFACE(HDB_NAMESPACE* cap_inst, bool create_device)
    : m_cap_inst(cap_inst), m_create_device(create_device) {
    VESK_ASSERT(m_cap_inst != 0);
    if (s_instance_exists)
        VESK_INTERNAL_ERROR(
            "Trying to create VESK_LEGACY_COMPILER_INTERFACE but one exists already. This doesn't work");
    s_instance_exists = true;

    VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface();
    VESK_ASSERT(exe_interface != nullptr);
    m_facade = exe_interface->get_compiler_facade();
    VESK_ASSERT(m_facade != nullptr);
    HDB_NAMESPACE* global_cap_inst = m_facade->get_global_namespace();
    VESK_ASSERT(global_cap_inst != nullptr);
    m_chip = exe_interface->get_chip_db_entry();
    VESK_ASSERT(m_chip != nullptr);

    // A name manager that already exists is only given one more namespace. One made here is
    // remembered in m_initialized_name_mgr, so that the destructor shuts down only what this scope
    // started.
    if (HDB_NAME_MGR::is_initialized()) {
        hdb_get_current_name_mgr()->open_cap_inst(m_cap_inst);
    } else {
        HDB_NAME_MGR::init(m_cap_inst);
        hdb_get_current_name_mgr()->enable_asgn_cache();
        m_initialized_name_mgr = true;
    }

    auto hierarchy_entry = std::make_unique<CDB_HIERARCHY_DB_ENTRY>();
    hierarchy_entry->set_sgate_hierarchy_list({});
    // The raw pointers are taken before the unique_ptrs are moved away. They are borrowed views,
    // valid until the destructor frees the entries.
    m_hierarchy_db_entry = hierarchy_entry.get();
    auto db_entries = std::make_unique<CDB_DB_ENTRIES>(global_cap_inst);
    db_entries->set_hierarchy_db_entry(std::move(hierarchy_entry));
    m_db_entries = db_entries.get();
    CDB_CMP_ENTRY::get_instance()->set_db_entries(global_cap_inst, std::move(db_entries));
    // The entries hold the chip entry without owning it: it is handed back on closing.
    m_db_entries->set_chip_db_entry(std::unique_ptr<CDB_CHIP_DB_ENTRY>(m_chip));

    if (m_create_device && DMGR_UTILITY::get_current_device() == DEV_PART_INVALID) {
        DEV_PART_ENUM device = DMGR_UTILITY::create_typical_device(m_facade->get_device_family());
        // An invalid part means the family gave no typical device; the current device is then left
        // unset and created_device() stays false.
        m_created_device = device != DEV_PART_INVALID;
        if (m_created_device) DMGR_UTILITY::set_current_device(device);
    }

    SUTIL_FIB_MANAGER::get_instance()->set_facade(m_facade);
    set_up_lut_width();

    VESK_ASSERT(m_facade);
    VESK_ASSERT(m_report == 0);
    m_report = mirv_create_report_skeleton(m_facade);

    // A naming function that is no longer the default one is left in place.
    if (cfg_is_on("vesk_early_syn_id_names", true) && sutil_name_function_status_is_default())
        sutil_set_syn_id_sgate_naming_function();
}

void VESK_LEGACY_COMPILER_INTERFACE::set_up_lut_width() {
    if (!s_lut_width_set_up) {
        s_lut_width_set_up = true;
        // The switch defaults to on, so the width is normally 6 whatever the family. If both tests
        // fail, the mask width stays at CDB_LUTMASK::max_num_inputs. Otherwise smt_lut_max_inputs
        // can override both: a value of 4 logs the warning and sets both widths to 4. The value is
        // not range-checked.
        if (DEV_FAMILY_MANAGER::test_trait_of(m_facade->get_family(), FAMILY_TRAIT_LUT6) ||
            cfg_is_on("vesk_force_alc_support", true)) {
            s_lutmask_max_num_inputs = DEFAULT_LUT_INPUTS;
            s_sgate_lut_num_inputs = DEFAULT_LUT_INPUTS;
            const int inputs = static_cast<int>(cfg_get_int_value("smt_lut_max_inputs", DEFAULT_LUT_INPUTS));
            if (inputs != DEFAULT_LUT_INPUTS) {
                vesk_debug_msg(2, "WARNING - the LUT size has been changed from %d to %d", DEFAULT_LUT_INPUTS, inputs);
                s_lutmask_max_num_inputs = inputs;
                s_sgate_lut_num_inputs = inputs;
            }
        }
    }
    vesk_debug_msg(2, "CDB_LUTMASK::max_num_inputs = %d", s_lutmask_max_num_inputs);
    vesk_debug_msg(2, "CDB_SGATE_LUT::m_num_inputs = %d", s_sgate_lut_num_inputs);
}

VESK_LEGACY_COMPILER_INTERFACE::~VESK_LEGACY_COMPILER_INTERFACE() {
    VESK_ASSERT(s_instance_exists);
    s_instance_exists = false;
    (void)m_db_entries->release_chip_db_entry();
    // The chip entry must be released before this call, because the entries hold it in a
    // unique_ptr although they do not own it. The namespace is read from m_db_entries here, so the
    // pointer can be cleared only afterwards.
    CDB_CMP_ENTRY::get_instance()->free_db_entries(m_db_entries->get_global_namespace());
    m_db_entries = nullptr;
    m_hierarchy_db_entry = nullptr;
    if (HDB_NAME_MGR* name_mgr = hdb_get_current_name_mgr()) name_mgr->close_cap_inst(m_cap_inst);
    // Comes last, since closing the namespace still needs the name manager.
    if (m_initialized_name_mgr) HDB_NAME_MGR::uninit();
}

std::vector<CDB_SGATE_HIERARCHY*>& VESK_LEGACY_COMPILER_INTERFACE::get_sgate_hierarchy_list() {
    return m_hierarchy_db_entry->get_sgate_hierarchy_list();
}

std::vector<CDB_ATOM_NETLIST*>& VESK_LEGACY_COMPILER_INTERFACE::get_atom_hierarchy_list() {
    return m_hierarchy_db_entry->get_atom_hierarchy_list();
}

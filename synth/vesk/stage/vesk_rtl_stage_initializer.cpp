// The stage object: construction and destruction, the process-wide current
// stage, resetting and replacing the design, initialisation for a design and
// the orchestration callback.
#include <memory>
#include <optional>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "dev/dev.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "acf/acf.h"
#include "hdb/hdb_model.h"
#include "ipman/ipman.h"
#include "mirv/mirv.h"
#include "mirv/mirv_stage_support.h"
#include "nmgr/nmgr.h"
#include "atmx/atmx.h"
#include "hdb/hdb_model_linker.h"
#include "sgate/sgate_model.h"
#include "orch/orch.h"
#include "sfv/sfv_source_file_list.h"
#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"
#include "tst/tst.h"
#include "stage/vesk_ip_processor.h"
#include "stage/vesk_msg.h"
#include "vesk_reporter.h"
#include "stage/vesk_rtl_stage_agent.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_stage_services.h"
#include "stage/vesk_utils.h"

namespace {

// Families and part traits that initialisation checks.
constexpr int FAMILY_REFUSED_BY_SYNTHESIS = 23;
// Written both to the project's family assignment and to the facade, so that the two agree.
constexpr int FAMILY_FORCED_BY_SWITCH = 54;
constexpr int PART_TRAIT_NOT_SUPPORTED = 8;
// Application value of synthesis with the orchestration library.
constexpr int ORCH_APPLICATION_SYNTHESIS = 6;
constexpr int ORCH_STATE_DESIGN_CLOSED = 3;

// Process-wide clone switches, read once.
bool cached_clone_generic_netlists() {
    // The function-local static is built on the first call, so a switch changed after that has no
    // effect in this process.
    static const CFG_CACHED_SWITCH value("vesk_clone_generic_netlists", true);
    return value;
}
bool cached_clone_netlists() {
    // Off only when both switches are off: with vrfx_clone_netlists off and
    // vesk_clone_generic_netlists on, the result is still true.
    static const CFG_CACHED<bool> value(
        [] { return cfg_is_on("vrfx_clone_netlists", true) || cached_clone_generic_netlists(); });
    return value;
}
bool cached_dont_analyze_duplicate_files() {
    static const CFG_CACHED_SWITCH value("vesk_dont_analyze_duplicate_files", true);
    return value;
}

// A bool option of the namespace; false when absent.
bool bool_option(HDB_NAMESPACE* ns, int var) {
    return HDB_DERIVED_OPTION<1>::get_single_option(nullptr, var, ns).value_or(false);
}

HDB_MODEL* find_names_model(TARN_STATE& state) {
    return lomb_model_cast<HDB_MODEL>(state.find(TARN_PARTITION::NAMES_MODEL));
}

// Takes the set and the maps alike. At a load factor of 1.0, a table of 8 buckets holds 8 entries
// before it has to grow.
void make_hash_container(auto& container) { container.max_load_factor(1.0f); }

std::string part_user_string(DEV_PART_ENUM part) {
    // A part that is not found gives an empty text, so callers can pass the result straight to a
    // message.
    const DEV_PART_INFO* info = dev_find_part(part);
    return info ? info->name : std::string();
}

// Whether the assignment already applies to the instance name.
bool is_target_of(const HDB_ASSIGNMENT* assignment, const HDB_INSTANCE_NAME* iname) {
    // Compares instance names by address, not by text; an assignment without options applies to
    // nothing.
    for (const auto& option : assignment->options())
        if (option->cast_target_to_iname() == iname) return true;
    return false;
}

}  // namespace

// Returns the slot itself, so that callers can assign through it. The slot starts null, and the
// stage destructor empties it, which is why a plain delete of its content leaves no dangling
// pointer.
VESK_RTL_STAGE*& vesk_current_rtl_stage() {
    static VESK_RTL_STAGE* current = nullptr;
    return current;
}

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

VESK_RTL_STAGE::VESK_RTL_STAGE(TARN_DESIGN& design, LOMB_SERVICE& service, bool in_helper_process)
    : m_impl(nullptr) {
    // The IMPL constructor already runs the whole initialisation, and m_impl is still null during
    // it. That code must therefore work on the IMPL it is given and not go through the stage.
    m_impl = new IMPL(design, service, this, in_helper_process);
    // The collaborators receive the stage pointer, so they are built only now that the stage holds
    // its implementation.
    m_impl->create_collaborators();
}

VESK_RTL_STAGE::~VESK_RTL_STAGE() {
    // Only a stage that is the current one empties the slot; destroying another stage leaves the
    // current one in place.
    if (vesk_current_rtl_stage() == this) vesk_current_rtl_stage() = nullptr;
    VESK_RTL_PROCESS_INFO().before_destroy(this);
    // The agent list holds raw pointers, and the implementation owns the recursive agents, so the
    // list is emptied before the delete destroys them.
    m_impl->detach_all_agents();
    delete m_impl;
    m_impl = nullptr;
}

// Fields are initialised in the order the class declares them; m_string_table must stay declared
// before m_instance_manager, which takes its pointer. The two warning flags start inverted: with
// vesk_issue_bdf_warning off, m_bdf_warning_given starts true, as if the warning had already been
// given. The TDF error defaults to on outside regression-test mode and to off within it.
VESK_RTL_STAGE::IMPL::IMPL(TARN_DESIGN& design, LOMB_SERVICE& service, VESK_RTL_STAGE* stage, bool in_helper_process)
    : m_bdf_warning_given(!cfg_is_on("vesk_issue_bdf_warning", true)),
      m_tdf_warning_given(!cfg_is_on("vesk_issue_tdf_warning", true)),
      m_tdf_error_in_dni_mode(cfg_is_on("vesk_issue_tdf_error", !tst_is_regtest_mode())),
      m_ip_hpaths(8),
      m_use_tarn_id_hash(cfg_is_on("vesk_use_tarn_id_hash", true)),
      m_stage(stage),
      m_lomb_service(&service),
      m_tarn(&design),
      m_family_enum(DEV_FAMILY_GENERIC),
      m_db_linter_map(8),
      m_sgate_model_by_text(RUSK_HASH_DEFAULT_BUCKETS),
      m_sgate_component_by_text(RUSK_HASH_DEFAULT_BUCKETS),
      m_command_info_by_text(RUSK_HASH_DEFAULT_BUCKETS),
      m_state_by_text(RUSK_HASH_DEFAULT_BUCKETS),
      m_sgate_model_by_id(RUSK_HASH_DEFAULT_BUCKETS),
      m_sgate_component_by_id(RUSK_HASH_DEFAULT_BUCKETS),
      m_command_info_by_id(RUSK_HASH_DEFAULT_BUCKETS),
      m_state_by_id(RUSK_HASH_DEFAULT_BUCKETS),
      m_string_table(std::make_unique<BASEX_STRING_TABLE>()),
      m_instance_manager(stage, m_string_table.get()),
      m_clone_netlists(cached_clone_netlists()),
      m_post_cond_checker(std::make_unique<TARN_PARTITION_CREATOR_POST_COND_CHECKER>(&design)),
      m_lomb_file_partitions(8),
      m_design_rule_helper(VESK_STAGE_SERVICE(create_design_rule_helper)(&design)) {
    make_hash_container(m_ip_hpaths);
    make_hash_container(m_db_linter_map);
    make_hash_container(m_lomb_file_partitions);
    // Set before initialisation, which already receives this object.
    m_model_linker = tarn_get_model_linker(design);
    // A failed initialisation does not stop construction. It is only recorded here, so whoever
    // creates a stage has to ask is_flow_successful().
    m_flow_success = vesk_initialize_stage(*this, in_helper_process);
}

void VESK_RTL_STAGE::IMPL::create_collaborators() {
    m_name_processor = VESK_STAGE_SERVICE(create_name_processor)(m_stage);
    m_ip_processor.reset(vesk_create_ip_processor(m_stage));
    m_netlist_dumper = VESK_STAGE_SERVICE(create_netlist_dumper)(m_stage);
    m_reporter.reset(VESK_REPORTER::create(m_stage));
    // The hook runs when the processors, the dumper and the reporter exist, but before the two
    // recursive agents do.
    VESK_RTL_PROCESS_INFO().after_create(m_stage);
    m_recursive_elaboration = std::make_shared<VESK_RTL_RECURSIVE_ELABORATION>(m_stage);
    m_recursive_link = std::make_shared<VESK_RTL_RECURSIVE_LINK>(m_stage);
    BASEX_DDM_WRAPPER::init();
    // Follows the DNI mode at construction; vesk_set_current_design later turns the flow off
    // whatever the mode.
    BASEX_DDM_WRAPPER::enable_ddm_flow(DCL_ENV::is_dni_mode());
}

VESK_RTL_STAGE::IMPL::~IMPL() {
    // Without a host interface the teardown notices are skipped and the rest of the clean-up still
    // runs.
    if (VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface()) {
        exe_interface->stage_teardown_begin();
        exe_interface->stage_teardown_end();
    }
    m_string_table.reset();
    // With the switch off, the records stay until the map itself is destroyed, which is after the
    // analyzer has gone.
    if (cached_dont_analyze_duplicate_files()) clear_analyzed_file_records();
    // Gets the whole object because the analyzer is a raw pointer field that no member destructor
    // would free.
    VESK_STAGE_SERVICE(destroy_vrfx_analyzer)(*this);
    // A plain connection does not disconnect on destruction; the slot must
    // not outlive this object.
    m_dms_design_connection.disconnect();
}

// ---------------------------------------------------------------------------
// The current stage
// ---------------------------------------------------------------------------

VESK_RTL_STAGE* VESK_RTL_STAGE::get_current_rtl_stage(TARN_DESIGN& design, LOMB_SERVICE* service) {
    // Unlike the overload below, this one never reuses a stage. The delete also empties the slot,
    // so there is no current stage while the new one is built.
    delete vesk_current_rtl_stage();
    // The service is dereferenced and must not be null. The stage becomes current even when its
    // initialisation failed.
    vesk_current_rtl_stage() = new VESK_RTL_STAGE(design, *service, false);
    return vesk_current_rtl_stage();
}

namespace {

void register_model_handlers(LOMB_SERVICE& service) {
    // Each handler is registered only if its model type has none yet, so creating further stages
    // on the same service adds nothing.
    if (!service.is_registered(CDB_SGATE_LOMB_MODEL::s_model_type_string))
        service.register_model_handler(std::make_unique<CDB_SGATE_MODEL_HANDLER>());
    if (!service.is_registered(CDB_ATOM_LOMB_MODEL::s_model_type_string))
        service.register_model_handler(std::make_unique<ATMX_ATOM_MODEL_HANDLER>());
}

VESK_RTL_STAGE* make_current(VESK_RTL_STAGE* stage) {
    // Passing null is how the failure paths below leave the process without a current stage.
    vesk_current_rtl_stage() = stage;
    return stage;
}

}  // namespace

// Returns the current stage or builds one, in one of two ways: on the latest snapshot, loaded into
// the design (load_latest), or on a design opened here or, with recreate, on the one already
// there. Null means there is no open project or the design could not be provided.
VESK_RTL_STAGE* VESK_RTL_STAGE::get_current_rtl_stage(bool load_latest, bool in_helper_process, bool recreate) {
    TARN_ROOT& root = TARN_ROOT::get();
    if (root.get_open_project_name().empty()) return nullptr;
    if (VESK_RTL_STAGE* current = vesk_current_rtl_stage()) {
        // An existing stage is returned as it is; load_latest and in_helper_process count only
        // when a stage is built.
        if (!recreate) return current;
        // The destructor empties the slot, so an early return further down cannot leave a pointer
        // to the deleted stage.
        delete current;
    }
    LOMB_SERVICE& service = root.get_lomb_service();
    // Comes before any snapshot is loaded, so that the service already knows both model types when
    // loading starts.
    register_model_handlers(service);

    if (load_latest) {
        TARN_DESIGN* design = root.get_design();
        if (design == nullptr) design = root.create_design("");
        std::optional<TARN_SNAPSHOT_BASE::TYPE> snapshot = tarn_get_latest_snapshot(*design, service);
        std::string error;
        // The test for a missing snapshot comes first because the load dereferences it.
        if (!snapshot || !tarn_load_design(*design, service, *snapshot, &error))
            return make_current(nullptr);
        auto* stage = new VESK_RTL_STAGE(*design, service, in_helper_process);
        // A stage on a loaded snapshot is thrown away when initialisation fails, and the caller
        // gets null.
        if (!stage->is_flow_successful()) {
            vesk_debug_msg(2, "RTL stage wasn't initialized successfully");
            delete stage;
            stage = nullptr;
        }
        return make_current(stage);
    }

    TARN_DESIGN* design = root.get_design();
    if (design != nullptr) {
        // A design that exists without a stage is taken over only on request: with recreate false
        // the result is null, with recreate true the stage is built on that design.
        if (!recreate) return make_current(nullptr);
    } else {
        design = root.create_design("");
        if (!tarn_open_design(*design, "", true)) return make_current(nullptr);
    }
    auto* stage = new VESK_RTL_STAGE(*design, service, in_helper_process);
    // Here a failed stage is kept and returned, unlike in the snapshot branch, so a non-null
    // result does not prove success.
    if (!stage->is_flow_successful()) vesk_debug_msg(2, "RTL stage wasn't initialized successfully");
    return make_current(stage);
}

// ---------------------------------------------------------------------------
// Resetting and replacing the design
// ---------------------------------------------------------------------------

void vesk_reset_current_design(VESK_RTL_STAGE::IMPL& impl) {
    // These tables hold raw pointers, so they are emptied before the partitions' models are reset.
    // This happens even when there is no top partition.
    impl.clear_sgate_components();
    impl.clear_sgate_models();
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    if (top == nullptr) return;
    for (auto it = top->begin_tree(); it != top->end_tree(); ++it) {
        TARN_PARTITION* partition = *it;
        // Precompiled partitions keep their models. The state must be read here, before the last
        // loop overwrites it.
        if (impl.get_partition_state(partition) != VESK_RTL_STAGE::PARTITION_STATE::PRECOMPILED)
            tarn_reset_partition_models(*partition, TARN_PARTITION::s_unspecified);
    }
    if (HDB_MODEL_LINKER* linker = impl.get_model_linker()) linker->reset();
    // Covers the precompiled partitions too. After this they no longer count as precompiled, so a
    // second reset would also reset their models, unless their state is set again in between.
    for (auto it = top->begin_tree(); it != top->end_tree(); ++it)
        impl.set_partition_state(*it, VESK_RTL_STAGE::PARTITION_STATE::NONE);
}

void VESK_RTL_STAGE::IMPL::bind_design(TARN_DESIGN& design) {
    m_tarn = &design;
    clear_sgate_components();
    // Both tables are cleared whatever the key kind in use: generator records can be stored by
    // name even when the stage keys by id.
    m_command_info_by_text.clear();
    m_command_info_by_id.clear();
    m_model_linker = tarn_get_model_linker(design);
    // Must be empty before initialisation runs again, since create_wysiwyg_mapper raises an
    // internal error when a mapper is still there.
    m_wysiwyg_mapper.reset();
    // The assignment below builds the new checker before it destroys the old one, so the old one
    // is switched off first and the new one switched on only when it is alone.
    m_post_cond_checker->set_enabled(false);
    m_post_cond_checker = std::make_unique<TARN_PARTITION_CREATOR_POST_COND_CHECKER>(&design);
    m_post_cond_checker->set_enabled(true);
    m_instance_manager.reset();
    m_lomb_file_partitions.clear();
    m_design_rule_helper = VESK_STAGE_SERVICE(create_design_rule_helper)(&design);
}

bool vesk_set_current_design(VESK_RTL_STAGE::IMPL& impl, TARN_DESIGN& design) {
    // Comes first because the steps below work on the design and the emptied fields that it leaves
    // behind.
    impl.bind_design(design);
    BASEX_DDM_WRAPPER::cleanup_wrappers();
    BASEX_DDM_WRAPPER::enable_ddm_flow(false);
    // Follows bind_design, which clears the database-file partitions; run earlier, it would see
    // those of the previous design.
    VESK_STAGE_SERVICE(add_lomb_file_partition_source_files)(impl);
    // Runs the same initialisation as construction, always as a main process. The outcome goes to
    // the caller only; m_flow_success is not changed here.
    return vesk_initialize_stage(impl, false);
}

HDB_NAMESPACE* vesk_get_top_namespace(const VESK_RTL_STAGE::IMPL& impl) {
    // Every link of the chain is dereferenced, so the design needs a top partition with an
    // instance name.
    return impl.get_current_design()->get_top_partition()->get_instance_name()->get_namespace();
}

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

namespace {

// The top partition must not share the flat names model.
void unshare_top_names_model(TARN_DESIGN& design, HDB_MODEL* flat_names) {
    TARN_PARTITION* top = design.get_top_partition();
    if (!top) return;
    TARN_STATE& state = top->get_state(TARN_PARTITION::s_unspecified);
    // The first release takes the model out of the top partition's state, the second gives up
    // ownership without deleting it, because the flat block still holds the same model.
    if (find_names_model(state) == flat_names) (void)state.release(TARN_PARTITION::NAMES_MODEL).release();
}

void set_default_logic_options(HDB_MODEL* flat_names) {
    const bool disable_tds = cfg_is_on("vesk_disable_tds", false);
    if (flat_names == nullptr || flat_names->get_namespace() == nullptr) return;
    HDB_NAMESPACE* ns = flat_names->get_namespace();
    HDB_INSTANCE_NAME* root = ns->get_root();

    HDB_SECTION* section = ns->find_section(ACF_SECTION_TYPE_GLOBAL, "");
    // The section is created when absent, so the code below can use it without a check.
    if (section == nullptr) section = ns->create_section(ACF_SECTION_TYPE_GLOBAL, "");
    if (disable_tds) {
        vesk_debug_msg(2, "Timing-driven synthesis is disabled");
        // An existing assignment is overwritten rather than joined by a second one for the same
        // variable.
        if (HDB_ASSIGNMENT* tds = section->find_assignment(ACF_VARIABLE_TYPE_TIMING_DRIVEN_SYNTHESIS)) {
            tds->set_value("off");
        } else {
            HDB_CREATE_ASGN_INFO info;
            info.section_kind = ACF_SECTION_TYPE_GLOBAL;
            info.variable = ACF_VARIABLE_TYPE_TIMING_DRIVEN_SYNTHESIS;
            info.value = "off";
            section->create_assignment(info);
        }
    }

    // The root's own component carries the project's default logic options.
    HDB_SOURCE_COMPONENT* component = root->get_source_component();
    // Without a source component there are no default options to apply, but the global section
    // above has already been handled.
    if (component == nullptr) return;
    HDB_SECTION* component_section = ns->find_section(ACF_SECTION_TYPE_COMPONENT, component->get_name());
    if (component_section == nullptr)
        component_section = ns->create_section(ACF_SECTION_TYPE_COMPONENT, component->get_name());
    HDB_SECTION* default_logic_options = component_section->find_section(ACF_SECTION_TYPE_GLOBAL, "");
    if (default_logic_options == nullptr)
        default_logic_options = component_section->create_section(ACF_SECTION_TYPE_GLOBAL, "");
    VESK_ASSERT(default_logic_options);
    // Makes the component's default options apply to the root instance by giving each suitable
    // assignment an option that targets it.
    for (auto it = default_logic_options->begin_assignment(); it != default_logic_options->end_assignment(); ++it) {
        HDB_ASSIGNMENT* assignment = it->get();
        if (acf_get_resolution(assignment->get_acf_type()) != 2) continue;
        // The component can carry its own value for this variable, so switching it off in the
        // global section alone would not be enough.
        if (disable_tds && assignment->get_acf_type() == ACF_VARIABLE_TYPE_TIMING_DRIVEN_SYNTHESIS) {
            vesk_debug_msg(2, "Timing-driven synthesis is disabled");
            assignment->set_value("off");
        }
        // Initialisation runs again when the design is replaced; the test keeps a repeated run
        // from adding a second option for the root.
        if (!is_target_of(assignment, root)) assignment->create_option(nullptr, root);
    }
}

void set_formal_verification_state(HDB_NAMESPACE* flat_namespace) {
    // Does nothing when there is no source file list instance.
    if (auto* list = SYNTH::SFV::SOURCE_FILE_ORDERED_LIST::get_instance())
        list->set_formal_verification_state(bool_option(flat_namespace, ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES));
}

void apply_initial_assignments(CMP_FACADE* facade, HDB_NAMESPACE* flat_namespace) {
    if (cfg_is_on("vesk_force_sennet10", false)) {
        vesk_debug_msg(2, "Forcing use of Sennet 10");
        // The forced family has to be in place before check_family_and_part asks the facade for
        // it, so this step runs ahead of that check.
        mirv_set_assignment(ACF_VARIABLE_TYPE_FAMILY, dstr_get_user_string(FAMILY_FORCED_BY_SWITCH));
        // The facade answers from the project's assignments.
        facade->set_device_family(FAMILY_FORCED_BY_SWITCH);
        bool success = hdb_set_assignment(flat_namespace, ACF_VARIABLE_TYPE_FORCED_FAMILY_AUTO, "AUTO", "") != nullptr;
        VESK_ASSERT(success);
        VESK_ASSERT(!DCL_ENV::is_dni_mode());
    }
    // A family assignment is required whether or not it was forced above.
    HDB_OPTION* family_option = HDB_OPTION::get_global_option(flat_namespace, ACF_VARIABLE_TYPE_FAMILY);
    VESK_ASSERT(family_option);
    vesk_debug_msg(2, "Family is set to %s", family_option->get_value_str().c_str());
}

// The chip model of the flat block, on the host's chip; false (and a debug
// line) when the host has no chip.
bool add_chip_model(TARN_DESIGN& design, VESK_EXE_INTERFACE* exe_interface) {
    // The chip comes from the host; without one, nothing is added to the flat block.
    CDB_CHIP_DB_ENTRY* chip = exe_interface->initialize_chip();
    if (chip == nullptr) {
        vesk_debug_msg(2, "Failed to initialize the chip");
        return false;
    }
    LOMB_PATH path = tarn_get_design_base_path(design);
    path.set_field(LOMB_PATH::MODEL, "chip");
    // The flat block takes ownership of the new model; the chip entry is handed on as a raw
    // pointer.
    design.get_flat_block().add("chip", std::make_unique<CDB_CHIP_LOMB_MODEL>(chip, path));
    // Looks the chip up again through the design, to prove that the model was stored where other
    // code will search for it.
    if (tarn_get_flat_chip_db(design) == nullptr) VESK_INTERNAL_ERROR("tarn_get_flat_chip_db(*m_tarn) != nullptr");
    // The host is told only after that check has passed.
    exe_interface->chip_model_ready(false);
    return true;
}

// The compilation's family and part: false, with an error, when synthesis
// refuses the family or (with the part check on) the part.
bool check_family_and_part(VESK_RTL_STAGE::IMPL& impl, CMP_FACADE* facade) {
    // Stored before any check, so the stage knows its family even when that family is refused.
    impl.set_family(facade->get_family());
    const uint32_t family = impl.get_family();
    // The generic family is the placeholder set by the constructor; meeting it here means the
    // compilation supplied no real family.
    if (family == DEV_FAMILY_GENERIC) VESK_INTERNAL_ERROR("m_family_enum != DEV_FAMILY_GENERIC");
    if (family == FAMILY_REFUSED_BY_SYNTHESIS) {
        vesk_post(VESK_MSG::EVESK_UNSUPPORTED_FAMILY(dstr_get_user_string(family)));
        return false;
    }
    // The switch skips only the part check; the family has been checked by now.
    if (!cfg_is_on("vesk_check_programmer_part", true)) return true;
    DEV_PART_ENUM part = facade->get_device_part();
    vesk_debug_msg(2, "Part = %s", part_user_string(part).c_str());
    if (!DEV_PART_MANAGER::test_part_trait_of(part, PART_TRAIT_NOT_SUPPORTED)) return true;
    vesk_post(VESK_MSG::EVESK_UNSUPPORTED_DEVICE(part_user_string(part)));
    return false;
}

void process_implied_assignments(CMP_FACADE* facade, HDB_NAMESPACE* flat_namespace, bool in_helper_process) {
    // Both configuration-file variables are handled before the implied assignments, which come
    // last.
    mirv_process_ini_vars(flat_namespace, ACF_VARIABLE_TYPE_CONFIGURATION_FILE);
    mirv_process_ini_vars(flat_namespace, ACF_VARIABLE_TYPE_CONFIGURATION_FILE_2);
    mirv_process_implied_assignments(facade, in_helper_process);
}

// Returns true when compilation may go on: the check is switched off, or no IP in the project has
// to be regenerated. Otherwise it posts one parent message with the affected IPs beneath it and
// returns false.
bool check_for_outdated_ips() {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "check_for_outdated_ips");
    if (cfg_is_on("vesk_ignore_outdated_ips", false)) return true;
    std::list<IPMAN_IP_INFO> records;
    if (!IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->project_has_required_regen_ip(records)) return true;

    MSG_E* parent = VESK_MSG::EVESK_FOUND_MUST_REGENERATE_IP();
    for (const IPMAN_IP_INFO& record : records) {
        // Only records with the not-available status get a message of their own. The parent
        // message is posted and the result is false even if no record passes this test.
        if (record.status() != IPMAN_NA_STR) continue;
        MSG_E* per_ip = VESK_MSG::EVESK_MUST_REGENERATE_IP(record.ip_generation_file());
        const std::string& note = record.upgrade_note();
        // The note is attached to its IP's message, and left out when it is empty or only the
        // not-available text.
        if (!note.empty() && note != IPMAN_NA_STR) per_ip->add_msg(VESK_MSG::EVESK_MUST_REGENERATE_IP_NOTE(note));
        parent->add_msg(per_ip);
    }
    // Posted once, after the whole tree has been built.
    vesk_post(parent);
    return false;
}

void create_wysiwyg_mapper(VESK_RTL_STAGE::IMPL& impl) {
    // Needs the family already stored by check_family_and_part, and no mapper yet; the field is
    // null in a new stage and emptied by bind_design.
    if (impl.get_wysiwyg_mapper() != nullptr) VESK_INTERNAL_ERROR("m_wysiwyg_mapper == 0");
    impl.set_wysiwyg_mapper(VESK_STAGE_SERVICE(create_wysiwyg_mapper)(
        static_cast<DEV_FAMILY_ENUM>(impl.get_family()), FIO_FILE_SYSTEM::get_current_directory(),
        impl.get_string_table()));
}

// One bool option of the namespace, with its debug line ("ON" or "OFF").
bool read_report_switch(HDB_NAMESPACE* flat_namespace, int var, const char* format) {
    const bool on = bool_option(flat_namespace, var);
    vesk_debug_msg(2, format, on ? "ON" : "OFF");
    return on;
}

void read_report_switches(VESK_RTL_STAGE::IMPL& impl, HDB_NAMESPACE* ns) {
    impl.set_report_parameters(
        read_report_switch(ns, ACF_VARIABLE_TYPE_REPORT_PARAMETERS, "Parameter reporting is %s"));
    impl.set_report_parameters_ascii(
        read_report_switch(ns, ACF_VARIABLE_TYPE_REPORT_PARAMETERS_TO_TEXT, "Parameter reporting to ascii is %s"));
    impl.set_report_source_assignments(
        read_report_switch(ns, ACF_VARIABLE_TYPE_REPORT_SOURCE_ASSIGNMENTS, "Source assignment reporting is %s"));
    impl.set_report_source_assignments_ascii(read_report_switch(ns, ACF_VARIABLE_TYPE_REPORT_SOURCE_ASSIGNMENTS_TO_TEXT,
                                                                "Source assignment reporting to ascii is %s"));
}

}  // namespace

// Runs from the IMPL constructor and again for each replaced design. It prepares the assignments
// first, then checks chip, family and part, and creates the mapper and reads the report switches
// only once all checks have passed. A false result therefore leaves the stage without a mapper.
bool vesk_initialize_stage(VESK_RTL_STAGE::IMPL& impl, bool in_helper_process) {
    TARN_DESIGN& design = *impl.get_current_design();
    HDB_MODEL* flat_names = find_names_model(design.get_flat_block());
    VESK_ASSERT(flat_names != nullptr);
    HDB_NAMESPACE* flat_namespace = flat_names->get_namespace();

    // The top partition is detached from the flat names before the default options are written
    // into them.
    unshare_top_names_model(design, flat_names);
    set_default_logic_options(flat_names);
    // A helper process skips this step and the check for outdated IPs below.
    if (!in_helper_process) set_formal_verification_state(flat_namespace);

    VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface();
    VESK_ASSERT(exe_interface != nullptr);
    CMP_FACADE* facade = exe_interface->get_compiler_facade();
    // The fallback is dereferenced at once, so the host must supply one of the two facades.
    if (facade == nullptr) facade = exe_interface->get_fallback_compiler_facade();
    // The facade needs the namespace before it is asked for family and part.
    facade->set_flat_namespace(flat_namespace);

    MIRV_FRAMEWORK* framework = MIRV_FRAMEWORK::get_mirv_instance();
    VESK_ASSERT(framework);
    // A failure is kept, not returned at once, so the initial assignments and the chip step still
    // run; the combined test below then stops the initialisation.
    const bool assignments_set = framework->set_assignments();
    apply_initial_assignments(facade, flat_namespace);

    // A missing chip hides a refused family or part, a refused family the part.
    if (!add_chip_model(design, exe_interface) || !assignments_set || !check_family_and_part(impl, facade))
        return false;
    process_implied_assignments(facade, flat_namespace, in_helper_process);
    // Comes after the implied assignments and only for a chip, family and part that were accepted,
    // so an earlier refusal is reported without this one.
    if (!in_helper_process && !check_for_outdated_ips()) return false;

    create_wysiwyg_mapper(impl);
    read_report_switches(impl, flat_namespace);
    return true;
}

// ---------------------------------------------------------------------------
// Orchestration
// ---------------------------------------------------------------------------

void vesk_on_orchestration_event(ORCH_STATE_EVENT_INTERFACE* event) {
    VESK_ASSERT(event);
    // Acts only in DNI mode. The destructor empties the slot, so a repeated event for a closed
    // design finds no stage and does nothing.
    if (DCL_ENV::is_dni_mode() && event->get_state() == ORCH_STATE_DESIGN_CLOSED && vesk_current_rtl_stage() != nullptr)
        delete vesk_current_rtl_stage();
}

namespace {
// Registered when the library is loaded; the result is not needed.
const bool s_orchestration_registered =
    ORCH_STATE_MANAGER::register_callable(ORCH_APPLICATION_SYNTHESIS, &vesk_on_orchestration_event, false);
}  // namespace

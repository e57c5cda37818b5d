// The two entry points of synth_ramcell and their dispatch by WYSIWYG type:
// the eight RAM atoms go to this library's per-family routines and checks,
// every other atom to the utility library's processing and legality.
#include "atomdef/atomdef.h"
#include "dbs/dbs.h"
#include "gen/gen.h"
#include "mirv/mirv.h"
#include "ramcell_param_legality.h"
#include "ramcell_param_processing.h"
#include "sgate/sgate_legal.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"

namespace {

// Takes a RAM instance through parameter preprocessing, an optional legality check and processing,
// and in a separate later entry point through post-processing onto a netlist node. At each of
// these steps except preprocessing, a table lookup by WYSIWYG type picks a member routine, and a
// type with no row gets the general routine instead. The routines return nothing, so each entry
// point builds its own processing object, sets m_result to true before the call and reads it back
// afterwards. The small port and flag helpers further down serve the other RAM routines.
constexpr char k_source[] = "synth/ramcell/ramcell_param_processing";

using LEGALITY_VISIT = void (RAMCELL_PARAM_LEGALITY::*)(DDM_INSTANCE*);
using PROCESS_VISIT = void (RAMCELL_PARAM_PROCESSING::*)(DDM_INSTANCE*);
using POST_VISIT = void (RAMCELL_PARAM_PROCESSING::*)(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*);

// One row per RAM atom: its legality check, processing and post-processing.
struct RAM_ROUTINES {
    CDB_WYSIWYG_TYPE type;
    LEGALITY_VISIT check;
    // A pointer to member, so the routine runs on the object the caller built and leaves its
    // verdict in that object's m_result.
    PROCESS_VISIT process;
    POST_VISIT post;
};

// Rows are found by type, so their order carries no meaning, but each type may appear only once
// because the first match wins. A RAM atom without a row is not an error: it silently takes the
// general routines.
constexpr RAM_ROUTINES k_ram_routines[] = {
    {RAMCELL_DRAVIK_LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_dravik_lutram,
     &RAMCELL_PARAM_PROCESSING::visit_dravik_lutram, &RAMCELL_PARAM_PROCESSING::post_visit_dravik_lutram},
    {RAMCELL_DRAVIK_B20K, &RAMCELL_PARAM_LEGALITY::visit_dravik_b20k, &RAMCELL_PARAM_PROCESSING::visit_dravik_b20k,
     &RAMCELL_PARAM_PROCESSING::post_visit_dravik_b20k},
    {RAMCELL_FENWYR_B20K, &RAMCELL_PARAM_LEGALITY::visit_fenwyr_b20k, &RAMCELL_PARAM_PROCESSING::visit_fenwyr_b20k,
     &RAMCELL_PARAM_PROCESSING::post_visit_fenwyr_b20k},
    {RAMCELL_FENWYR_LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_fenwyr_lutram,
     &RAMCELL_PARAM_PROCESSING::visit_fenwyr_lutram, &RAMCELL_PARAM_PROCESSING::post_visit_fenwyr_lutram},
    {RAMCELL_OMBREL_B20K, &RAMCELL_PARAM_LEGALITY::visit_ombrel_b20k, &RAMCELL_PARAM_PROCESSING::visit_ombrel_b20k,
     &RAMCELL_PARAM_PROCESSING::post_visit_ombrel_b20k},
    {RAMCELL_OMBREL_LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_ombrel_lutram,
     &RAMCELL_PARAM_PROCESSING::visit_ombrel_lutram, &RAMCELL_PARAM_PROCESSING::post_visit_ombrel_lutram},
    {RAMCELL_TESSIN_LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_tessin_lutram,
     &RAMCELL_PARAM_PROCESSING::visit_tessin_lutram, &RAMCELL_PARAM_PROCESSING::post_visit_tessin_lutram},
    {RAMCELL_TESSIN_B20K, &RAMCELL_PARAM_LEGALITY::visit_tessin_b20k, &RAMCELL_PARAM_PROCESSING::visit_tessin_b20k,
     &RAMCELL_PARAM_PROCESSING::post_visit_tessin_b20k},
};

// The RAM routines of the instance's type (asked afresh), or null.
const RAM_ROUTINES* ram_routines_of(const DDM_INSTANCE* inst) {
    CDB_WYSIWYG_TYPE type = ramcell_get_instance_wysiwyg_type(inst);
    for (const RAM_ROUTINES& r : k_ram_routines)
        if (r.type == type) return &r;
    // Null is an ordinary answer that sends the caller to its general routine.
    return nullptr;
}

// Atoms made at run time from their definition carry no fixed parameters.
bool is_pure_dynamic_atom(const DDM_INSTANCE* inst) {
    std::string entity = gen_tolower(inst->get_module()->get_entity_name());
    std::optional<int> symbol = CDB_ATOM_DEFINITIONS::get_wysiwyg_type_for_string(entity);
    // A module name that is no known atom counts as not dynamic, so its instance still gets the
    // full processing.
    if (!symbol) return false;
    // The dynamic test is keyed by atom type, not WYSIWYG type, hence the translation first.
    int atom_type = DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(*symbol);
    return CDB_ATOM_DEFINITIONS::is_pure_dynamic(atom_type);
}

DEV_FAMILY_ENUM current_family() { return MIRV_FACADE_UTIL::get_instance()->get_facade()->get_device_family(); }

bool check_legality(DDM_INSTANCE* inst, DEV_FAMILY_ENUM family) {
    RAMCELL_PARAM_LEGALITY legality;
    // The visit routines take only the instance, so the family has to be handed over here, before
    // any of them runs.
    legality.begin_check(family);
    if (const RAM_ROUTINES* r = ram_routines_of(inst))
        (legality.*(r->check))(inst);
    else
        legality.check_param(inst, family);
    return legality.get_result();
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared routines

CDB_WYSIWYG_TYPE ramcell_get_instance_wysiwyg_type(const DDM_INSTANCE* inst) {
    // The type belongs to the module, so all instances of one module take the same table row.
    return nlutil_get_wysiwyg_type(inst->get_module());
}

bool ramcell_iport_has_net(const DDM_INST_PORT* iport) { return iport && iport->get_net(); }

bool ramcell_iport_is_gnd(DDM_INST_PORT* iport) {
    // The order of the tests matters: a null port stops at the first, and value means something
    // only once the port is known to be constant. A port driven by logic therefore gives false.
    bool value = false;
    // The value read is already after the port's inversion.
    return iport && nlutil_is_const(iport, &value) && !value;
}

// Flag 0 is the rightmost character, as in a binary number: with only flags 0 and 2 set, the text
// ends in 101 and is padded with zeros on the left to the full flag count.
std::string ramcell_ram_flags_to_text(const RUSK_BOOL_VECTOR& flags) {
    std::string text(RAMCELL_RAM_FLAG_COUNT, '0');
    for (size_t flag = 0; flag < RAMCELL_RAM_FLAG_COUNT; ++flag)
        if (flags.test(flag)) text[RAMCELL_RAM_FLAG_COUNT - 1 - flag] = '1';
    return text;
}

RUSK_BOOL_VECTOR ramcell_ram_flags_from_text(const std::string& text) {
    RUSK_BOOL_VECTOR flags(RAMCELL_RAM_FLAG_COUNT);
    flags.from_string(text);
    return flags;
}

RAMCELL_PARAM_LEGALITY::RAMCELL_PARAM_LEGALITY()
    : m_geometry_1{16, 589824, 144, 16},
      m_geometry_2{12, 4608, 36, 4},
      m_geometry_3{9, 576, 18, 2},
      m_geometry_4{8, 9},
      m_geometry_5{13, 9216, 36, 4},
      m_geometry_6{14, 147456, 72, 8},
      m_geometry_7{14, 20480, 40, 4},
      m_geometry_8{14, 20480, 40, 4},
      m_geometry_9{11, 20480, 40, 4},
      m_geometry_10{2, 1},
      m_geometry_11{13, 10240, 40, 4} {}

// ---------------------------------------------------------------------------
// Entry points

bool ramcell_check_and_process_atom_params(DDM_INSTANCE* inst, bool skip_legality) {
    // The current family is looked up only when legality is wanted, since the conditional
    // evaluates just one branch.
    return ramcell_check_and_process_atom_params_in_family(inst, skip_legality ? std::nullopt
                                                                               : std::optional(current_family()));
}

// The family reaches the legality check alone; the processing routines get only the instance.
bool ramcell_check_and_process_atom_params_in_family(DDM_INSTANCE* inst, std::optional<DEV_FAMILY_ENUM> family) {
    if (is_pure_dynamic_atom(inst)) return true;
    RAMCELL_PARAM_PROCESSING processing;
    bool ok = processing.preprocess_parameters(inst);
    // Processing after a failed check would work from values nobody vouched
    // for (address ranges that overflow, contents sized from bad widths): it
    // is left out and the failure stands.
    if (ok && family && !check_legality(inst, *family)) return false;
    // Set after preprocessing, so only what the process routine reports counts in m_result; the
    // outcome of preprocessing is kept apart in ok.
    processing.m_result = true;
    if (const RAM_ROUTINES* r = ram_routines_of(inst))
        (processing.*(r->process))(inst);
    else
        processing.process_parameters(inst);
    return ok && processing.m_result;
}

bool ramcell_post_process_atom_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, HDB_NAMESPACE* cap_instance,
                                      HDB_NAMESPACE* flat_namespace) {
    RAMCELL_PARAM_PROCESSING processing;
    processing.m_result = true;
    processing.m_cap_inst = cap_instance;
    processing.m_flat_namespace = flat_namespace;
    // Both namespaces are required, and this is checked before the node is touched.
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, cap_instance && flat_namespace, k_source);
    // The copy comes before the post routine, so values that routine writes on the node are not
    // overwritten by the instance's plain ones.
    nlutil_copy_atom_params_to_node(inst, node);
    if (const RAM_ROUTINES* r = ram_routines_of(inst))
        (processing.*(r->post))(inst, node);
    else
        processing.post_process_parameters(inst, node, nullptr, nullptr);
    // The node is judged in its final state, after post-processing. Holding the answer in a local
    // makes this check run even when m_result is already false.
    bool legal = cdb_sgate_is_sgate_legal(node);
    return legal && processing.m_result;
}

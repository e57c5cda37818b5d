// Steps of the post-processing of an elaborated entity around its netlist:
// encryption marks of the block, the front end's source-level assignment
// records in the form the assignment processing takes and their
// regression-test dump, and the encrypted-file checks of the entity and of
// its parent.
#include "elab/vesk_elab_post_steps.h"

#include <string>

#include "acf/acf.h"
#include "basex/basex.h"
#include "basex/basex_elab_info.h"
#include "ddm/ddm.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "gen/gen.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_encrypted.h"
#include "sutil/sutil_report_location.h"
#include "tarn/tarn.h"
#include "tst/tst.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

// This flag is tested first; flag 13 counts only for a file that also carries this one.
constexpr int kSourceFlagEncrypted = 8;
constexpr const char* kRegtestSection = "General Section";
constexpr int kSourceFlagSecondProtection = 13;

}  // namespace

// Tries three sources in order and stops at the first that decides: the entity's own source file,
// then the parent partition's stored gate netlist, then a default of both marks. It only sets
// flags and clears none, so marks already on the instance name stay. Without a hierarchy or an
// instance name there is nothing to mark.
void vesk_propagate_encryption_flags(CDB_SGATE_HIERARCHY* hierarchy, BASEX_ENTITY* entity, TARN_PARTITION& partition) {
    HDB_INSTANCE_NAME* iname = hierarchy ? hierarchy->get_instance_name() : nullptr;
    if (!iname) return;
    BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
    if (file && file->test_flag(kSourceFlagEncrypted)) {
        iname->set_schema_flag(HDB_SCHEMA_FLAG_0x100);
        if (file->test_flag(kSourceFlagSecondProtection)) iname->set_schema_flag(HDB_SCHEMA_FLAG_0x1000);
        // A protected file of its own settles the marks, so the parent's are not added: flag 8
        // alone gives 0x100 without 0x1000, even below a parent that has both.
        return;
    }
    // The top has no parent to inherit from, so it stays unmarked when its own file is not
    // flagged.
    if (partition.is_top()) return;
    TARN_PARTITION* parent = partition.get_parent();
    LOMB_MODEL* model = parent ? parent->get_state().find("sgate_netlist") : nullptr;
    // The type has to be tested before the static_cast below, which checks nothing itself. A model
    // of another type is handled like a missing one and ends in the default with both marks.
    if (model && model->get_type() == CDB_SGATE_LOMB_MODEL::s_model_type_string) {
        // The block inherits the protection of the gate-level parent it sits in.
        CDB_SGATE_HIERARCHY* parent_hier = static_cast<CDB_SGATE_LOMB_MODEL*>(model)->get_sgate_hierarchy();
        HDB_INSTANCE_NAME* parent_iname = parent_hier ? parent_hier->get_instance_name() : nullptr;
        if (!parent_iname || !parent_iname->is_from_encrypted_file()) return;
        iname->set_schema_flag(HDB_SCHEMA_FLAG_0x100);
        if (parent_iname->get_schema_flag(HDB_SCHEMA_FLAG_0x1000)) iname->set_schema_flag(HDB_SCHEMA_FLAG_0x1000);
        return;
    }
    // A parent without a gate-level netlist (pre-compiled or not readable)
    // cannot vouch for the block: it is treated as protected.
    iname->set_schema_flag(HDB_SCHEMA_FLAG_0x100);
    iname->set_schema_flag(HDB_SCHEMA_FLAG_0x1000);
}

// Reads the flags that vesk_propagate_encryption_flags sets, so it sees inherited marks only when
// it runs after that step.
void vesk_mark_module_encrypted(DDM_MODULE* module, const HDB_INSTANCE_NAME* iname) {
    if (!module || !iname || module->is_encrypted()) return;
    if (!iname->get_schema_flag(HDB_SCHEMA_FLAG_0x100 | HDB_SCHEMA_FLAG_0x1000)) return;
    vesk_debug_msg(2, "Setting module %s as encrypted", module->get_name().c_str());
    module->set_is_encrypted(true);
}

// An absent section, from or to becomes an empty string, so a record does not tell absent from
// empty for these; the value is passed on as it is. A missing list gives an empty result.
VESK_SOURCE_ASGN_LIST vesk_source_records_of(const BASEX_ELAB_INFO_CORE& info) {
    VESK_SOURCE_ASGN_LIST records;
    const BASEX_ELAB_INFO_CORE::ASGN_LIST* list = info.export_assignment();
    if (!list) return records;
    for (const BASEX_ASGN_TYPE& a : *list) {
        VESK_SOURCE_ASGN_RECORD r;
        r.section_id = a.section_id.value_or("");
        r.from = a.from.value_or("");
        r.to = a.to.value_or("");
        r.variable = a.variable;
        r.value = a.value;
        if (const MSG_LOCATION_SCHEMA* where = a.location.get()) {
            // Only a text location has a file and a line; for another kind the record keeps its
            // initial values.
            if (const MSG_TEXT_LOCATION_SCHEMA* text = where->cast_to_text()) {
                r.file = text->get_file();
                r.line = text->get_line();
            }
        }
        records.push_back(std::move(r));
    }
    return records;
}

void vesk_dump_basex_assignments_for_regtests(const BASEX_ELAB_INFO_CORE& info) {
    static const char* const key = "TST_BASEX_ASSIGNMENTS";
    std::string request;
    // The tests short-circuit, so the key is looked up only in regression-test mode. "on" and "ON"
    // both pass. The same key then names the results written below.
    if (!tst_is_regtest_mode() || !tst_get_value(kRegtestSection, key, request) || gen_stricmp(request, "ON") != 0)
        return;
    vesk_debug_msg(2, "Running assignment regtest");
    const BASEX_ELAB_INFO_CORE::ASGN_LIST* list = info.export_assignment();
    if (!list) {
        vesk_debug_msg(2, "Assignment list is empty");
        return;
    }
    for (const BASEX_ASGN_TYPE& a : *list) {
        const char* user_name = acf_get_variable_user_name(a.variable);
        std::string line = user_name ? user_name : acf_variable_type_to_string(a.variable);
        // With value "ON", no from and to "clk", the line becomes "NAME = {ON} -to clk".
        if (a.value) line += " = {" + *a.value + "}";
        if (a.from) line += " -from " + *a.from;
        if (a.to) line += " -to " + *a.to;
        const MSG_TEXT_LOCATION_SCHEMA* where = a.location ? a.location.get()->cast_to_text() : nullptr;
        if (where) {
            std::string location = vesk_safe_sprintf("%s:%d", where->get_file().c_str(), where->get_line());
            // The conversion rewrites the string in place, so file and line are joined first.
            sutil_convert_to_relative_assignment_location_str(location);
            line += " ;# file: \"" + location + "\"";
        }
        tst_set_value(kRegtestSection, key, line);
    }
}

// Null also comes back when the parent has no root instance name or that name has no source
// component.
BASEX_ENTITY* vesk_parent_partition_entity(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    TARN_PARTITION* parent = partition.get_parent();
    if (!parent) return nullptr;
    HDB_INSTANCE_NAME* root = parent->get_root_iname();
    if (!root || !root->get_source_component()) return nullptr;
    return vesk_get_entity(impl, root, impl.get_sgate_component_for_partition(parent));
}

void vesk_check_encrypted_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, BASEX_ENTITY* entity,
                                bool parameter_reporting) {
    if (BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr) sutil_encrypted_file_check_and_more(file);
    // Returning for the top here keeps it from the internal error below, since it has no parent
    // entity to find.
    if (!parameter_reporting || partition.is_top()) return;
    BASEX_ENTITY* parent_entity = vesk_parent_partition_entity(impl, partition);
    if (!parent_entity) VESK_INTERNAL_ERROR("parent_entity != nullptr");
    if (BASEX_SRC_FILE* file = parent_entity->get_file()) sutil_encrypted_file_check_and_more(file);
}

// The partition-interface processor: export names of boundary ports and the
// import of PLOV-file assignments into a hierarchy namespace.
#include <filesystem>
#include <regex>

#include "acf/acf.h"
#include "acf/acf_manager.h"
#include "hdb/hdb.h"
#include "hdb/hdb_cap_assignment_maker.h"
#include "ipqx/ipqx.h"
#include "msg/msg.h"
#include "stage/vesk_utils.h"
#include "vesk_interface_processor.h"

namespace {

// Adds nothing to the base; it gives create() a concrete type to build while callers hold a base
// pointer.
class VESK_INTERFACE_PROCESSOR_IMPL : public VESK_INTERFACE_PROCESSOR {};

// Variables whose assignments stay with the assignment library: groups and
// the PLOV bookkeeping itself.
bool stays_out_of_hdb(int variable) {
    // A variable not listed here is sent on to HDB, so a new one that must stay behind has to be
    // added to these cases.
    switch (variable) {
    case ACF_VARIABLE_TYPE_ASSIGNMENT_GROUP:
    case ACF_VARIABLE_TYPE_TIMING_GROUP:
    case ACF_VARIABLE_TYPE_PLOV_FILE:
    case ACF_VARIABLE_TYPE_PLOV_SECTION:
    case ACF_VARIABLE_TYPE_PLOV_REVISION:
        return true;
    default:
        return false;
    }
}

std::string variable_text(int variable) { return acf_variable_type_to_string(variable); }

}  // namespace

VESK_INTERFACE_PROCESSOR::~VESK_INTERFACE_PROCESSOR() = default;

// Allocates a new object on each call; the caller has to release it.
VESK_INTERFACE_PROCESSOR* VESK_INTERFACE_PROCESSOR::create() { return new VESK_INTERFACE_PROCESSOR_IMPL(); }

// Turns non-word characters into underscores but keeps a trailing run of numeric indexes, so that
// bus bits remain recognizable.
void VESK_INTERFACE_PROCESSOR::s_sanitize_name_for_export(std::string* export_str) {
    if (export_str == nullptr) VESK_INTERNAL_ERROR("export_str != nullptr");
    static const std::regex indexed(R"((.+?)((?:\[\d+\])+$))");
    static const std::regex non_word(R"((\W))");
    std::smatch parts;
    // "u1|d[3][0]" splits into "u1|d" and "[3][0]" and becomes "u1_d[3][0]". In "d[3]|q" the index
    // is not at the end, so the whole text is replaced, giving "d_3__q".
    if (std::regex_match(*export_str, parts, indexed)) {
        *export_str = std::regex_replace(parts[1].str(), non_word, "_") + parts[2].str();
        return;
    }
    *export_str = std::regex_replace(*export_str, non_word, "_");
}

// Builds the prefix plus the cleaned path below the base. With base "top",
// "top|u1|auto_export_clk" is cut to "u1|auto_export_clk", loses the old prefix and becomes
// "auto_export_u1_clk".
std::string VESK_INTERFACE_PROCESSOR::s_get_unique_name_for_export(const std::string* full_path,
                                                                   const std::string* base_path,
                                                                   const std::string& prefix) {
    // The base must occur in the path, and its first occurrence decides where the cut is made.
    const size_t at = full_path->find(*base_path);
    if (at == std::string::npos) VESK_INTERNAL_ERROR("pos != STL_STRING::npos");
    // The rest after the base and its separator; nothing when the path ends there.
    const size_t rest = std::min(full_path->size(), at + base_path->size() + (base_path->empty() ? 0 : 1));
    std::string relative = full_path->substr(rest);
    // Without this step each further export would put another prefix in front. In a path of one
    // level the last occurrence is removed wherever it stands.
    if (!prefix.empty() && relative.find(prefix) != std::string::npos) {
        const size_t bar = relative.rfind('|');
        if (bar == std::string::npos) {
            relative.erase(relative.rfind(prefix), prefix.size());
        } else if (relative.compare(bar + 1, prefix.size(), prefix) == 0) {
            // Only a last level that begins with the prefix loses it.
            relative.erase(bar + 1, prefix.size());
        }
    }
    s_sanitize_name_for_export(&relative);
    return prefix + relative;
}

std::string VESK_INTERFACE_PROCESSOR::s_get_unique_name_for_export(const HDB_INSTANCE_NAME* name,
                                                                   const HDB_INSTANCE_NAME* base,
                                                                   const std::string& prefix) {
    // Both paths are taken without the leading bar, so they line up from the first character.
    const std::string full = name->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    const std::string base_path = base->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    return s_get_unique_name_for_export(&full, &base_path, prefix);
}

// Hands the file to the assignment library by adding it as a PLOV_FILE assignment in transient
// mode.
void VESK_INTERFACE_PROCESSOR::s_add_plov_file_to_acf_transient_mode(const std::string& path) {
    std::error_code ec;
    // With the error code exists() does not throw; a failed check returns false and is treated
    // like a missing file, without a message.
    if (!std::filesystem::exists(path, ec)) return;
    IPQX_ACF_MANAGER_WRAPPER wrapper;
    wrapper.set_transient_assignments_mode(true);
    wrapper.lock_for_write();
    // Failing to get the lock also ends silently. Only a refused assignment is reported, with the
    // error text from the manager.
    if (!wrapper.is_locked_for_write()) return;
    ACF_MGR_INPUT_PARAMETERS input;
    input.set_variable_type(ACF_VARIABLE_TYPE_PLOV_FILE);
    input.set_value_string(path);
    input.add_argument(ACF_ARGUMENT_TYPE_ORIGIN, "transient_assignment");
    std::string error;
    if (wrapper.instance().add_assignment(input, &error)) return;
    MSG_E msg;
    msg.fill("The assignments of IP description file \"%1!s!\" cannot be read: %2!s!/EVESK_PLOV_FILE_UNREADABLE", path,
             error);
    msg.post();
}

std::list<ACF_ASSIGNMENT*> VESK_INTERFACE_PROCESSOR::s_get_acf_assignments() {
    IPQX_ACF_MANAGER_WRAPPER wrapper;
    wrapper.lock_for_read();
    // Without the read lock or an open project the list is empty, so callers see no assignments
    // and no error.
    if (!wrapper.is_locked_for_read() || !wrapper.instance().is_project_open()) return {};
    // Filters set earlier could narrow the collection, so they are cleared before it is read.
    wrapper.instance().reset_filters();
    const std::vector<ACF_ASSIGNMENT*> all = wrapper.instance().get_assignment_coll(nullptr, true);
    return {all.begin(), all.end()};
}

// Keeps the assignments that carry a PLOV or SIP file argument, in the order they came; the list
// holds the same pointers, not copies.
std::list<ACF_ASSIGNMENT*> VESK_INTERFACE_PROCESSOR::s_extract_plov_acf_assignments(
    const std::list<ACF_ASSIGNMENT*>& assignments) {
    vesk_debug_msg(2, "%s", "Assignments read by ACF from plov files in the master plov file: \n");
    std::list<ACF_ASSIGNMENT*> extracted;
    for (ACF_ASSIGNMENT* assignment : assignments) {
        for (int source : {ACF_ARGUMENT_TYPE_PLOV_FILE, ACF_ARGUMENT_TYPE_SIP_FILE}) {
            if (!assignment->does_argument_exist(source)) continue;
            vesk_debug_msg(2, source == ACF_ARGUMENT_TYPE_PLOV_FILE ? "PLOV ACF assignment from PLOV file: %s  \n"
                                                                     : "PLOV ACF assignment from SIP file: %s  \n",
                           assignment->get_argument_value(source).c_str());
            vesk_debug_msg(2, "Assignment variable value for entity %s: %s = %s \n\n",
                           assignment->get_entity_name().c_str(), variable_text(assignment->get_type()).c_str(),
                           assignment->get_value_string().c_str());
            extracted.push_back(assignment);
        }
    }
    return extracted;
}

// Reads the library's assignments, keeps those that came from files, drops the kinds
// stays_out_of_hdb names and hands the rest to a maker working on cap_inst.
void VESK_INTERFACE_PROCESSOR::s_add_loomer_plov_acf_assignments_to_hdb(HDB_NAMESPACE* cap_inst) {
    if (cap_inst == nullptr) VESK_INTERNAL_ERROR("cap_inst != NULL");
    vesk_debug_msg(2, "%s", "\n\nAdded ip-generated plov files acf assignments as HDB assignments:\n");
    HDB_CAP_ASSIGNMENT_MAKER maker(cap_inst, false);
    const std::list<ACF_ASSIGNMENT*> extracted = s_extract_plov_acf_assignments(s_get_acf_assignments());
    vesk_debug_msg(2, "%s", "Assignments read by ACF and sent to HDB:\n");
    // An assignment that names both a PLOV and a SIP file is in the list,
    // and sent, twice; the later of two equal assignments wins.
    for (const ACF_ASSIGNMENT* assignment : extracted) {
        if (stays_out_of_hdb(assignment->get_type())) continue;
        vesk_debug_msg(2, "Assignment for entity %s with variable = %s and value %s was sent to HDB assignment maker \n",
                       assignment->get_entity_name().c_str(), variable_text(assignment->get_type()).c_str(),
                       assignment->get_value_string().c_str());
        // The maker may return no assignment, so the flag is set only where one was made.
        if (HDB_ASSIGNMENT* made = maker.make(*assignment).assignment) made->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    }
}

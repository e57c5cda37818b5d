/*
 * Checks a gate netlist against the structured-ASIC rules, copies memory-initialisation files and
 * holds the hook that restores a hierarchy. Both rule checks run through one walk that differs
 * only in node kind and message text. The copy reaches its netlist through the partition's state
 * and turns file failures into warnings, so it carries on. set_hierarchy_restoration must run
 * before HRESTORER::build for a restoration to take place, as the two share one process-wide
 * function object.
 */
#include "sasic/sasic.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "hdb/hdb.h"
#include "lomb/lomb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"

namespace SYNTH::SASIC {
namespace {

// Falls back from instance name to string name to "N" plus the debug number (such as N42), so
// messages can still identify an unnamed node.
std::string node_name(const CDB_SGATE_NODE& node) {
    if (HDB_INSTANCE_NAME* name = node.get_instance_name())
        return name->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    return node.has_string_name() ? node.get_string_name() : "N" + std::to_string(node.get_debug_number());
}

// Fails for every node of the kind, with one error each when reporting.
bool check_no_node_of_kind(CDB_SGATE_NETLIST* netlist, CDB_SGATE_TYPE kind, bool report, const char* stored_text) {
    // No netlist means nothing can break the rule, so it passes.
    if (netlist == nullptr) return true;
    bool passed = true;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() != kind) continue;
        passed = false;
        // The result is the same with or without reporting; the walk goes on so that each
        // offending node gets its own error.
        if (!report) continue;
        MSG_E error;
        error.fill(stored_text, node_name(*node));
        error.post();
    }
    return passed;
}

bool equal_nocase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    // tolower is undefined for negative values other than EOF, hence the casts for bytes above
    // 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

void warn(const std::string& text) {
    MSG_W warning;
    warning.fill("%1!s!/WSASIC_INIT_FILE_NOT_COPIED", text);
    warning.post();
}

}  // namespace

bool do_asic_drc_checks_of_core(CDB_SGATE_NETLIST* netlist, bool report) {
    return check_no_node_of_kind(netlist, CDB_SGATE_LATCH_ENUM, report,
                                 "Latch \"%1!s!\" cannot be built in the structured-ASIC core: it has no latch "
                                 "cell/ESASIC_LATCH_IN_CORE");
}

bool do_asic_drc_checks_of_rams(CDB_SGATE_NETLIST* netlist, bool report) {
    return check_no_node_of_kind(netlist, CDB_SGATE_ASYNCHRONOUS_RAM_ENUM, report,
                                 "Asynchronous RAM \"%1!s!\" cannot be built in the structured-ASIC core: use a "
                                 "RAM with a clocked read/ESASIC_ASYNCHRONOUS_RAM");
}

void optimize_rams_for_sasic(CDB_SGATE_NETLIST*) {}

void fix_ram_bidir_ports(CDB_SGATE_NETLIST*) {}

unsigned copy_component_init_files(TARN_PARTITION& partition, const std::string& directory, bool first_call) {
    namespace fs = std::filesystem;
    auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition.get_state().find("sgate_netlist"));
    CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
    CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    // A break anywhere in the chain from model to netlist ends here with 0, before the directory
    // is touched.
    if (netlist == nullptr) return 0;
    std::error_code ec;
    // Makes the directory on the first call even if no component names a file; later calls make it
    // only when there is one to copy.
    if (first_call) fs::create_directories(directory, ec);
    unsigned copied = 0;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
        for (const CDB_SGATE_COMP_PARAM_ENTRY& parameter : static_cast<CDB_SGATE_COMPONENT*>(node)->parameters()) {
            if (!equal_nocase(parameter.name, "init_file") || parameter.value.empty()) continue;
            const fs::path from(parameter.value);
            fs::create_directories(directory, ec);
            // A failure to make the directory is dropped here, since the copy below then fails and
            // gives the warning.
            ec.clear();
            // Only the last path component is kept: mem/a.hex lands as a.hex, replacing a file of
            // that name.
            fs::copy_file(from, fs::path(directory) / from.filename(), fs::copy_options::overwrite_existing, ec);
            if (ec)
                warn("Memory initialisation file \"" + parameter.value + "\" of \"" + node_name(*node) +
                     "\" was not copied to \"" + directory + "\": " + ec.message());
            else ++copied;
        }
    }
    return copied;
}

namespace {
HIERARCHY_RESTORATION& installed_restoration() {
    // Built on first use, so installing works even during static initialisation of another source
    // file.
    static HIERARCHY_RESTORATION restoration;
    return restoration;
}
}  // namespace

void set_hierarchy_restoration(HIERARCHY_RESTORATION restoration) { installed_restoration() = std::move(restoration); }

unsigned HRESTORER::build(TARN_PARTITION& partition) {
    const HIERARCHY_RESTORATION& restoration = installed_restoration();
    // Calling an empty std::function would throw, so it is tested first.
    return restoration ? restoration(partition) : SASIC_NOT_BUILT;
}

ANCHOR_POINT_MANAGER::ANCHOR_POINT_MANAGER(bool flag, CORE_TEST is_core)
    : m_flag(flag), m_is_core(std::move(is_core)) {}

bool ANCHOR_POINT_MANAGER::default_is_core(const CDB_SGATE_NODE* node) {
    // The null test must come first, as the type is read through the pointer.
    return node != nullptr && node->get_sgate_type() != CDB_SGATE_IO_ENUM && is_core(node);
}

}  // namespace SYNTH::SASIC

// The "Check Connections" report: per partition of the design, the ports
// whose connections look wrong (no driver, no fanout, tied to VCC or GND),
// one row per finding, appended to the reporter's current table.
#include <string>
#include <vector>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "rdb/rdb.h"
#include "stage/vesk_report_paths.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

const char* const kInputNoFanouts = "Input port has no fanouts";
const char* const kInputNoDriver = "Input port has no driver";
const char* const kInputStuckAtVcc = "Input port is stuck at VCC";
const char* const kInputStuckAtGnd = "Input port is stuck at GND";
const char* const kOutputNoDriver = "Output port has no driver";
const char* const kOutputStuckAtVcc = "Output port is stuck at VCC";
const char* const kOutputStuckAtGnd = "Output port is stuck at GND";
const char* const kOutputNoFanouts = "Output port has no fanouts";

// Warnings are the two missing drivers; every other finding is for information.
const char* severity_of(const char* description) {
    return description == kInputNoDriver || description == kOutputNoDriver ? "Warning" : "Info";
}

// A terminal that is not tied to a constant is driven through its
// connection: a source in its own netlist, or the parent input it stands for
// at a partition boundary when that input is connected. A missing terminal,
// or one with none of these, has no driver.
bool lacks_driver(const CDB_SGATE_ITERM* term) {
    if (term == nullptr) return true;
    if (term->is_vcc_or_gnd() || term->get_source() != nullptr) return false;
    return term->get_parent_input() == nullptr || !cdb_is_parent_connected(term);
}

// A terminal tied to a constant with no source: the constant it is stuck at.
const char* stuck_finding(const CDB_SGATE_ITERM* term, const char* at_vcc, const char* at_gnd) {
    if (term == nullptr || !term->is_vcc_or_gnd() || term->get_source() != nullptr) return nullptr;
    return term->is_vcc() ? at_vcc : at_gnd;
}

std::string io_name(const CDB_SGATE_IO* io) {
    if (const HDB_INSTANCE_NAME* iname = io->get_instance_name())
        return iname->get_hierarchy_path(iname->get_parent(), false, HDB_HPATH_FORMAT_NO_LEADING_BAR);
    if (!io->has_string_name()) return "<anonymous>";
    return io->get_string_name();
}

// The component's terminals of the I/O node's port (by the port's name and
// the node's direction).
void component_port(CDB_SGATE_COMPONENT* component, const CDB_SGATE_IO* io, CDB_SGATE_ITERM** iterm,
                    CDB_SGATE_OTERM** oterm) {
    if (!io->has_string_name() && io->get_instance_name() == nullptr) VESK_INTERNAL_ERROR("io->get_string_name()");
    const CDB_SGATE_COMPONENT::PORT_DIR dir = io->is_bidir()  ? CDB_SGATE_COMPONENT::PORT_BIDIR
                                              : io->is_input() ? CDB_SGATE_COMPONENT::PORT_INPUT
                                                               : CDB_SGATE_COMPONENT::PORT_OUTPUT;
    component->retrieve_known_port(io->get_string_name(), dir, iterm, oterm, false);
}

std::vector<const char*> input_findings(const CDB_SGATE_IO* io, CDB_SGATE_COMPONENT* component) {
    std::vector<const char*> found;
    const CDB_SGATE_OTERM* out = io->get_oterm(0);
    if (out == nullptr || !out->has_fanout()) found.push_back(kInputNoFanouts);
    if (component == nullptr) return found;
    CDB_SGATE_ITERM* iterm = nullptr;
    CDB_SGATE_OTERM* oterm = nullptr;
    component_port(component, io, &iterm, &oterm);
    if (lacks_driver(iterm)) found.push_back(kInputNoDriver);
    else if (const char* stuck = stuck_finding(iterm, kInputStuckAtVcc, kInputStuckAtGnd)) found.push_back(stuck);
    return found;
}

std::vector<const char*> output_findings(const CDB_SGATE_IO* io, CDB_SGATE_COMPONENT* component) {
    std::vector<const char*> found;
    const CDB_SGATE_ITERM* in = io->num_iterms() > 0 ? io->get_iterm(0) : nullptr;
    if (lacks_driver(in)) found.push_back(kOutputNoDriver);
    else if (const char* stuck = stuck_finding(in, kOutputStuckAtVcc, kOutputStuckAtGnd)) found.push_back(stuck);
    if (component == nullptr) return found;
    CDB_SGATE_ITERM* iterm = nullptr;
    CDB_SGATE_OTERM* oterm = nullptr;
    component_port(component, io, &iterm, &oterm);
    if (oterm == nullptr || !oterm->has_fanout()) found.push_back(kOutputNoFanouts);
    return found;
}

// "Instance" and "Entity" of a partition: from the component's instance
// name when it has a component, else from its hierarchy's; the instance as
// its path in the design.
void partition_cells(const VESK_DESIGN_PATHS& paths, CDB_SGATE_COMPONENT* component,
                     const CDB_SGATE_HIERARCHY* hierarchy, std::string& instance, std::string& entity) {
    const HDB_INSTANCE_NAME* iname = component ? component->get_instance_name() : hierarchy->get_instance_name();
    if (iname == nullptr) {
        instance = component && component->has_string_name() ? component->get_string_name() : std::string();
        entity.clear();
        return;
    }
    instance = paths.short_hpath(iname, HDB_HPATH_FORMAT_NO_LEADING_BAR);
    const HDB_SOURCE_COMPONENT* source = iname->get_source_component();
    entity = source ? source->get_name() : std::string();
}

void check_partition(VESK_RTL_STAGE& stage, const VESK_DESIGN_PATHS& paths, TARN_PARTITION& partition,
                     RDB_TABLE_OBJECT& table) {
    if (stage.get_partition_state(partition) == STATE::DISSOLVED) return;
    CDB_SGATE_LOMB_MODEL* model = stage.get_sgate_model_for_partition(partition);
    if (model == nullptr) return;
    CDB_SGATE_COMPONENT* component = stage.get_sgate_component_for_partition(partition);
    const CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy");
    std::string instance, entity;
    partition_cells(paths, component, hierarchy, instance, entity);
    const CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
    if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    for (const CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_IO_ENUM || node->is_bidir()) continue;
        const auto* io = static_cast<const CDB_SGATE_IO*>(node);
        if (!io->is_input() && !io->is_output()) continue;
        const std::vector<const char*> found =
            io->is_input() ? input_findings(io, component) : output_findings(io, component);
        for (const char* description : found)
            table.add_row(std::vector<std::string>{instance, entity, io_name(io), severity_of(description), description});
    }
}

}  // namespace

bool VESK_REPORTER::check_connections(const OPTIONS&) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "check_connections");
    RDB_TABLE_OBJECT* table = get_current_table();
    if (m_stage == nullptr || table == nullptr) return false;
    table->set_columns({"Instance", "Entity", "Port", "Severity", "Description"});
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    TARN_PARTITION* start = design ? design->get_partition_by_iname(m_stage->get_root_iname()) : nullptr;
    if (start == nullptr) return true;
    const VESK_DESIGN_PATHS paths(design);
    for (TARN_PARTITION* partition : start->sub_tree()) check_partition(*m_stage, paths, *partition, *table);
    return true;
}

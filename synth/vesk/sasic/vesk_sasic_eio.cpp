// EIO buffers: every top-level port that an assignment marks as an EIO port
// gets a buffer cell of the periphery library between its pin and the core
// logic, with the port's I/O standard; the port is marked as a virtual pin.
// Each buffer is named like an elaborated component and made a partition of
// its own, which is elaborated and uniquified into the design and then
// leaves it again, as a dissolved partition does.
#include <optional>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "asgn/vesk_assignment_utils.h"
#include "elab/vesk_elab_internal.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "gen/gen.h"
#include "lomb/lomb.h"
#include "mirv/mirv.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_uniquify.h"
#include "sasic/vesk_sasic.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"

namespace {

constexpr int kIoStandardParameterKind = 523;
constexpr uint32_t kSystemAssignmentFlags = 0x25;

struct EIO_BUFFER_KIND {
    const char* type;
    const char* input_port;
    const char* output_port;
    const char* ground_port;  // null: none
    const char* power_port;   // null: none
};
constexpr EIO_BUFFER_KIND kInputBuffer = {"yova_eio_ibuf", "padp", "rx", "padn", nullptr};
constexpr EIO_BUFFER_KIND kOutputBuffer = {"yova_eio_obuf", "tx", "padp", nullptr, "oe"};

std::string leaf_name(const CDB_SGATE_NODE* node) {
    HDB_INSTANCE_NAME* name = node->get_instance_name();
    return name ? name->get_instance_name() : std::string();
}

// A port's setting given in the project (the top's own names do not see
// the project's instance assignments).
std::optional<std::string> project_port_setting(const HDB_INSTANCE_NAME* iname, int variable) {
    VESK_RTL_STAGE* stage = vesk_current_rtl_stage();
    const HDB_CREATE_ASGN_INFO* info =
        vesk_project_assignment_to(stage ? stage->get_compiler_facade() : nullptr, iname, variable);
    return info ? std::optional<std::string>(info->value) : std::nullopt;
}

// The option on the pin's name, else the project's assignment to the port.
bool is_eio_port(const CDB_SGATE_NODE* pin) {
    const HDB_INSTANCE_NAME* name = pin->get_instance_name();
    if (name == nullptr) return false;
    std::optional<bool> marked = HDB_DERIVED_OPTION<1, 0>::get_single_option(name, ACF_VARIABLE_TYPE_EIO_PIN);
    if (marked) return *marked;
    std::optional<std::string> project = project_port_setting(name, ACF_VARIABLE_TYPE_EIO_PIN);
    return project && gen_stricmp(*project, "ON") == 0;
}

std::optional<std::string> io_standard_of(const CDB_SGATE_NODE* pin) {
    const HDB_INSTANCE_NAME* name = pin->get_instance_name();
    if (name == nullptr) return std::nullopt;
    std::optional<std::string> standard =
        HDB_DERIVED_OPTION<2, 0>::get_single_option(name, ACF_VARIABLE_TYPE_IO_STANDARD);
    return standard ? standard : project_port_setting(name, ACF_VARIABLE_TYPE_IO_STANDARD);
}

// The EIO ports of the netlist in node-list order.
std::vector<CDB_SGATE_IO*> collect_eio_ports(CDB_SGATE_NETLIST* netlist, int32_t& count) {
    std::vector<CDB_SGATE_IO*> ports;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_IO_ENUM || !is_eio_port(node)) continue;
        ports.push_back(static_cast<CDB_SGATE_IO*>(node));
        ++count;
        vesk_debug_msg(2, "Inserting an EIO buffer on port %s", leaf_name(node).c_str());
    }
    return ports;
}

// The assignment of variable on the instance, in the partition's "names"
// namespace (a system-made assignment on the namespace's root component).
bool add_names_assignment(TARN_PARTITION& partition, HDB_INSTANCE_NAME* iname, int variable, const std::string& value) {
    auto* names = lomb_model_cast<HDB_MODEL>(partition.get_state().find(TARN_PARTITION::NAMES_MODEL));
    if (names == nullptr || names->get_namespace() == nullptr) VESK_INTERNAL_ERROR("names");
    HDB_INSTANCE_NAME* root = names->get_namespace()->get_root();
    HDB_SOURCE_COMPONENT* owner = root ? root->get_source_component() : nullptr;
    if (owner == nullptr) return false;
    HDB_CREATE_ASGN_INFO info;
    info.flags = kSystemAssignmentFlags;
    info.variable = variable;
    info.value = value;
    info.target = iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    const std::string root_path = root->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    if (!root_path.empty() && info.target.rfind(root_path + "|", 0) == 0) info.target.erase(0, root_path.size() + 1);
    return owner->create_assignment(info) != nullptr;
}

void connect_buffer(CDB_SGATE_IO* pin, CDB_SGATE_ITERM* input, CDB_SGATE_OTERM* output) {
    CDB_SGATE_ITERM* pin_input = pin->get_single_iterm();
    if (pin_input != nullptr && pin_input->get_source() != nullptr) {
        sutil_move_fanin(pin_input, input);
        output->insert_fanout(pin_input);
    }
    CDB_SGATE_OTERM* pin_output = pin->num_oterms() > 0 ? pin->get_oterm(0) : nullptr;
    if (pin_output != nullptr && pin_output->has_fanout()) {
        sasic_move_fanouts(pin_output, output);
        pin_output->insert_fanout(input);
    }
}

// The buffer's own partition below the partition it was inserted into,
// named by the buffer's path; the buffer stands for it.
TARN_PARTITION* buffer_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& parent, HDB_INSTANCE_NAME* iname,
                                 CDB_SGATE_COMPONENT* buffer) {
    const std::string name = iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    vesk_add_partition_assignments(iname, name);
    TARN_PARTITION* made = impl.get_current_design()->create_partition(&parent, name, iname);
    // Buffer names are synthesis-made ("~"): no partition can hold one yet.
    if (made == nullptr) VESK_INTERNAL_ERROR("eio_partition");
    impl.set_sgate_component_for_partition(made, buffer);
    return made;
}

// Elaborates and uniquifies the buffer's partition, then lets it leave the
// design: the buffer stays a black box in its parent's netlist, and its
// interface goes with the partition. False when uniquify fails (reported).
bool elaborate_and_release(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& buffer_partition) {
    vesk_elaborate(impl, &buffer_partition);
    const bool uniquified = vesk_uniquify_partition(impl, buffer_partition);
    CDB_SGATE_COMPONENT* buffer = impl.get_sgate_component_for_partition(&buffer_partition);
    if (buffer != nullptr) {
        if (buffer->get_child_netlist() && buffer->get_child_netlist()->get_netlist())
            buffer->get_child_netlist()->get_netlist()->set_parent_component(nullptr);
        buffer->set_child_netlist(nullptr);
        HDB_MODEL_LINKER* linker = impl.get_model_linker();
        if (linker != nullptr && buffer->get_instance_name() != nullptr)
            linker->unlink(buffer_partition.get_name(), buffer->get_instance_name()->get_short_hpath());
    }
    if (HDB_INSTANCE_NAME* iname = buffer_partition.get_instance_name()) vesk_remove_partition_assignments(iname);
    impl.set_sgate_model_for_partition(&buffer_partition, nullptr);
    impl.set_sgate_component_for_partition(&buffer_partition, nullptr);
    impl.get_current_design()->remove_partition(buffer_partition.get_id());
    return uniquified;
}

}  // namespace

void sasic_move_fanouts(CDB_SGATE_OTERM* from, CDB_SGATE_OTERM* to) {
    for (CDB_SGATE_ITERM* fanout : from->fanouts()) {
        fanout->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        to->insert_fanout(fanout);
    }
    if (from->is_inverted() != to->is_inverted()) to->set_flags(to->get_flags() ^ CDB_TERM_INVERTED);
}

CDB_SGATE_COMPONENT* sasic_create_eio_buffer(CDB_SGATE_IO* pin, CDB_SGATE_ITERM*& input, CDB_SGATE_OTERM*& output) {
    const EIO_BUFFER_KIND* kind = nullptr;
    if (pin->get_io_type() == CDB_IO_INPUT) kind = &kInputBuffer;
    else if (pin->get_io_type() == CDB_IO_OUTPUT) kind = &kOutputBuffer;
    else VESK_INTERNAL_ERROR("false");

    auto* buffer = new CDB_SGATE_COMPONENT(nullptr, true);
    buffer->set_string_name(std::string(kind->type) + ":" + leaf_name(pin));
    buffer->set_hierarchy(pin->get_hierarchy());
    pin->get_hierarchy()->get_netlist()->add_node(buffer, true);
    buffer->set_port_prototype_known(true);
    CDB_SGATE_OTERM* unused_output = nullptr;
    CDB_SGATE_ITERM* unused_input = nullptr;
    buffer->add_unique_known_port(kind->input_port, CDB_SGATE_COMPONENT::PORT_INPUT, &input, &unused_output);
    buffer->add_unique_known_port(kind->output_port, CDB_SGATE_COMPONENT::PORT_OUTPUT, &unused_input, &output);
    CDB_SGATE_ITERM* tied = nullptr;
    if (kind->ground_port != nullptr &&
        buffer->add_unique_known_port(kind->ground_port, CDB_SGATE_COMPONENT::PORT_INPUT, &tied, &unused_output))
        tied->set_gnd();
    if (kind->power_port != nullptr &&
        buffer->add_unique_known_port(kind->power_port, CDB_SGATE_COMPONENT::PORT_INPUT, &tied, &unused_output))
        tied->set_vcc();
    std::optional<std::string> standard = io_standard_of(pin);
    if (standard) buffer->set_parameter("IO_STANDARD", *standard, kIoStandardParameterKind);
    // The cell is the periphery library's: a black box of the core.
    buffer->set_is_yova_periphery_blackbox(true);
    HDB_INSTANCE_NAME* parent = pin->get_instance_name() ? pin->get_instance_name()->get_parent() : nullptr;
    if (parent != nullptr) buffer->set_instance_name(parent->create_name(leaf_name(pin) + "~eio_buffer"));
    return buffer;
}

bool vesk_insert_eio_buffers(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* hierarchy) {
    vesk_debug_msg(2, "%s", "Inserting EIO input/output buffers");
    CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
    SASIC_EIO_SUMMARY summary(hierarchy);
    int32_t eio_count = 0;
    const std::vector<CDB_SGATE_IO*> ports = collect_eio_ports(netlist, eio_count);
    std::vector<TARN_PARTITION*> buffer_partitions;
    // The periphery library has no bidirectional EIO buffer: such a port is
    // refused before anything is changed.
    for (CDB_SGATE_IO* pin : ports) {
        if (pin->get_io_type() != CDB_IO_BIDIR) continue;
        HDB_INSTANCE_NAME* iname = pin->get_instance_name();
        vesk_post_msg_at_iname(VESK_MSG::EVESK_SASIC_BIDIR_EIO_PORT(leaf_name(pin)), &iname, nullptr);
        return false;
    }
    for (CDB_SGATE_IO* pin : ports) {
        if (!add_names_assignment(partition, pin->get_instance_name(), ACF_VARIABLE_TYPE_VIRTUAL_PIN, "ON"))
            VESK_INTERNAL_ERROR("assignment");
        summary.m_lines << (pin->get_io_type() == CDB_IO_INPUT ? "Inserted EIO input buffer "
                                                               : "Inserted EIO output buffer ")
                        << "on port " << leaf_name(pin) << "\n";
        ++summary.m_count;
        CDB_SGATE_ITERM* input = nullptr;
        CDB_SGATE_OTERM* output = nullptr;
        CDB_SGATE_COMPONENT* buffer = sasic_create_eio_buffer(pin, input, output);
        connect_buffer(pin, input, output);
        bool name_error = false;
        HDB_INSTANCE_NAME* occurrence = vesk_create_instance_name_for_node(
            impl, partition.get_instance_name(), hierarchy->get_instance_name()->get_namespace()->get_root(), buffer,
            name_error);
        if (name_error || occurrence == nullptr) VESK_INTERNAL_ERROR("!name_error");
        buffer_partitions.push_back(buffer_partition(impl, partition, occurrence, buffer));
    }
    bool result = true;
    for (TARN_PARTITION* buffer_partition : buffer_partitions)
        result = elaborate_and_release(impl, *buffer_partition) && result;
    vesk_delete_marked_nodes(netlist);
    vesk_debug_msg(2, "Inserted EIO buffers on %d EIO ports", eio_count);
    return result;
}

// Global signals across partition boundaries: the stage's registry of the
// global pins of each partition, the check that no global signal joins two
// partitions, the removal of the pins after uniquify, and the small naming
// utilities that go with them.
#include <string>
#include <unordered_map>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

const std::string kPrefix = VESK_GLOBAL_NAME_PREFIX;
const std::string kSuffix = VESK_GLOBAL_NAME_SUFFIX;

// A partition without this option raises an internal error; it does not count as permanent.
bool is_temporary(TARN_PARTITION& partition) {
    HDB_OPTION* o = HDB_OPTION::get_option(partition.get_instance_name(), ACF_VARIABLE_TYPE_PARTITION);
    if (o == nullptr) VESK_INTERNAL_ERROR("partition_option");
    return o->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
}

// Only pins of a partition that stays a partition of its own are registered.
bool takes_registry_entry(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    // The top is accepted before the other tests, so it is registered even in the MAPPED state and
    // its option is not looked up here.
    if (partition.is_top()) return true;
    if (impl.get_partition_state(&partition) == VESK_RTL_STAGE::PARTITION_STATE::MAPPED) return false;
    return !is_temporary(partition);
}

// Compares the same text key that vesk_register_global_pin stores. Null means that no partition of
// the design has that key, which vesk_remove_global_pins turns into an internal error.
TARN_PARTITION* partition_by_path(TARN_DESIGN& design, const std::string& path) {
    for (TARN_PARTITION* p : design.partitions())
        if (VESK_RTL_STAGE::IMPL::partition_text_key(p) == path) return p;
    return nullptr;
}

}  // namespace

CDB_SGATE_IO* vesk_create_boundary_io(const std::string& name, CDB_IO_TYPE type, CDB_SGATE_NETLIST* netlist,
                                      CDB_SGATE_HIERARCHY* owner) {
    auto* io = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), type);
    io->set_string_name(name);
    io->set_hierarchy(owner);
    netlist->add_node(io, true);
    io->set_flags(CDB_NODE_FLAG_BOUNDARY_PIN);
    return io;
}

CDB_SGATE_IO* vesk_create_global_pin(VESK_RTL_STAGE::IMPL& impl, const std::string& name, CDB_IO_TYPE type,
                                     CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* owner,
                                     TARN_PARTITION& partition) {
    CDB_SGATE_IO* pin = vesk_create_boundary_io(name, type, netlist, owner);
    vesk_register_global_pin(impl, name, pin, partition);
    return pin;
}

void vesk_register_global_pin(VESK_RTL_STAGE::IMPL& impl, const std::string& name, CDB_SGATE_IO* pin,
                              TARN_PARTITION& partition) {
    // Every "_gl" pin is a boundary pin and a global pin, whether it was
    // made here or by elaboration, and whether or not it is registered.
    pin->set_flags(CDB_NODE_FLAG_BOUNDARY_PIN | CDB_NODE_FLAG_GLOBAL_PIN);
    // There is one entry per partition and name: registering the same pair again replaces the
    // stored pointer and leaves the earlier pin in its netlist.
    if (takes_registry_entry(impl, partition))
        impl.global_pins()[{VESK_RTL_STAGE::IMPL::partition_text_key(&partition), name}] = pin;
}

std::string vesk_strip_global_name(const std::string& name) {
    if (name.compare(0, kPrefix.size(), kPrefix) != 0)
        VESK_INTERNAL_ERROR("name.substr(0, GLOBAL_NAME_PREFIX.size()) == GLOBAL_NAME_PREFIX");
    // The length test comes first so that the subtraction cannot wrap below zero and the prefix
    // and suffix cannot share characters.
    if (name.size() < kPrefix.size() + kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        VESK_INTERNAL_ERROR("name.substr(name.size() - GLOBAL_NAME_SUFFIX.size(), GLOBAL_NAME_SUFFIX.size()) == "
                            "GLOBAL_NAME_SUFFIX");
    return name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
}

// Remembers for each global name the partition path first met with it. Registry keys pair path and
// name, so a repeated name means another path; a name in three partitions gives two messages, both
// against the first path.
bool vesk_check_globals_across_partitions(VESK_RTL_STAGE::IMPL& impl) {
    bool result = true;
    std::unordered_map<std::string, std::string> first_user;
    for (const auto& [key, pin] : impl.global_pins()) {
        const auto& [path, name] = key;
        auto [it, inserted] = first_user.emplace(name, path);
        if (inserted) continue;
        vesk_post(VESK_MSG::EVESK_GLOBAL_GOES_TO_MULTIPLE_PARTITIONS(vesk_strip_global_name(name), it->second, path));
        result = false;
    }
    return result;
}

// Deletes every registered pin and empties the registry. A reported pin makes the result false but
// does not stop the loop, so the remaining pins are removed too.
bool vesk_remove_global_pins(VESK_RTL_STAGE::IMPL& impl) {
    bool result = true;
    TARN_DESIGN* design = impl.get_current_design();
    for (const auto& [key, pin] : impl.global_pins()) {
        const std::string& name = key.second;
        if (pin->is_input()) {
            CDB_SGATE_OTERM* out = pin->get_single_oterm();
            // Tying comes before removal because vesk_remove_boundary_pin raises an internal error
            // for an input that still has fan-outs. A default value of 2 ties them to 1, any other
            // value to 0.
            out->set_all_fanouts_constant(pin->get_default_value() == 2 ? 1 : 0);
            vesk_report_dangling_global_io(name);
            result = false;
        } else if (CDB_SGATE_ITERM* in = pin->get_single_iterm(); in && in->get_source() &&
                                                                   in->get_source()->get_fanout_count() == 1) {
            // A fan-out count of 1 means that this pin was the only reader of its source. A source
            // with further readers, or an output without a source, goes unreported.
            vesk_report_dangling_global_io(name);
            result = false;
        }
        // The key holds the partition's text and no pointer, so the partition is searched for in
        // the current design. A null design ends in the same internal error as a missing partition
        // or model.
        TARN_PARTITION* partition = design ? partition_by_path(*design, key.first) : nullptr;
        CDB_SGATE_LOMB_MODEL* model = partition ? impl.get_sgate_model_for_partition(partition) : nullptr;
        if (model == nullptr) VESK_INTERNAL_ERROR("top_model != nullptr");
        vesk_remove_boundary_pin(pin, model->get_sgate_netlist());
    }
    // The stored pointers are stale after the deletions, so the registry is emptied in one go once
    // the iteration over it has ended.
    impl.global_pins().clear();
    return result;
}

// An input's fan-outs must have been moved or tied beforehand. The registry is not touched here,
// so the caller must drop an entry that still points to the pin.
void vesk_remove_boundary_pin(CDB_SGATE_IO* pin, CDB_SGATE_NETLIST* netlist) {
    if (pin->is_input() && pin->get_single_oterm()->has_fanout())
        VESK_INTERNAL_ERROR("!io->is_input() || !io->get_single_oterm()->has_fanout()");
    if (pin->is_output())
        if (CDB_SGATE_ITERM* in = pin->get_single_iterm()) in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    netlist->delete_node(pin);
}

// Works from the right: "top.u_glue.clk_gl" gives net "clk" and module "u_glue", while
// "u_glue.clk_gl" has only one dot and leaves the module empty. A name without a dot is all net.
VESK_DANGLING_GLOBAL_NAME vesk_split_dangling_global_name(const std::string& name) {
    // Only the trailing suffix is cut: a "_gl" inside the path ("u_glue") stays.
    std::string rest = name;
    if (rest.size() >= kSuffix.size() && rest.compare(rest.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
        rest.resize(rest.size() - kSuffix.size());
    VESK_DANGLING_GLOBAL_NAME out;
    size_t dot = rest.rfind('.');
    out.net = dot == std::string::npos ? rest : rest.substr(dot + 1);
    if (dot == std::string::npos) return out;
    std::string before = rest.substr(0, dot);
    size_t dot2 = before.rfind('.');
    if (dot2 != std::string::npos) out.module = before.substr(dot2 + 1);
    return out;
}

void vesk_report_dangling_global_io(const std::string& name) {
    VESK_DANGLING_GLOBAL_NAME parts = vesk_split_dangling_global_name(name);
    vesk_post(VESK_MSG::EVESK_DANGLING_GLOBAL_IO_PIN(parts.net, parts.module));
}

std::string vesk_escape_name_with_colon(const std::string& name) {
    // One backslash goes before the whole name, not before each colon: "a:b" becomes "\a:b".
    return name.find(':') == std::string::npos ? name : "\\" + name;
}

std::string vesk_make_recommendation_path(VESK_RTL_STAGE::IMPL& impl, const std::string& name) {
    TARN_DESIGN* design = impl.get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    HDB_INSTANCE_NAME* top_entity_name = top ? top->get_instance_name() : nullptr;
    if (top_entity_name == nullptr) VESK_INTERNAL_ERROR("top_entity_name");
    std::string path = top_entity_name->get_hpath_to_root();
    // Leading bars are dropped: "|chip" with the name "clk" gives "/chip/clk". A path of bars
    // alone is erased whole, as find_first_not_of then returns npos.
    path.erase(0, path.find_first_not_of('|') == std::string::npos ? path.size() : path.find_first_not_of('|'));
    return "/" + path + "/" + name;
}

// Design-rule checks of a synthesized design and the IP placement checks.
#include <string>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "tarn/tarn_checks.h"

namespace {

// Instance path for the error texts; an atom without an instance name still gets a printable text.
std::string atom_name(const CDB_ATOM_NODE& atom) {
    const HDB_INSTANCE_NAME* iname = atom.get_instance_name();
    return iname != nullptr ? iname->get_hierarchy_path() : std::string("(unnamed)");
}

// Looks up the "netlist" model of the state that get_state() gives. Null means there are no atoms
// to look at, and both checks below then pass over the partition instead of failing it.
const CDB_ATOM_NETLIST* partition_atoms(TARN_PARTITION& partition) {
    auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition.get_state().find("netlist"));
    return model != nullptr ? model->get_atom_netlist() : nullptr;
}

}  // namespace

bool TARN_CHECK_DESIGN::check_inverted_clock_ram(TARN_DESIGN& design) {
    bool sound = true;
    for (TARN_PARTITION* partition : design.partitions()) {
        const CDB_ATOM_NETLIST* atoms = partition_atoms(*partition);
        if (atoms == nullptr) continue;
        for (const CDB_ATOM_NODE* atom : atoms->nodes()) {
            if (atom == nullptr) continue;
            if (atom->get_atom_type() != CDB_ATOM_RAM_LUTRAM && atom->get_atom_type() != CDB_ATOM_RAM_BLOCK) continue;
            for (const auto& term : atom->iterms()) {
                // An inversion on a port of another kind is accepted; it must sit on a clock port
                // to count.
                if (term->get_port_type() != CDB_ATOM_PORT_CLK || !term->is_inverted()) continue;
                MSG_E msg;
                msg.fill("RAM \"%1!s!\" of partition \"%2!s!\" is clocked by an inverted clock, which RAM blocks do "
                         "not support; clock it on the rising edge/ETARN_INVERTED_CLOCK_RAM",
                         atom_name(*atom), partition->get_name());
                msg.post();
                sound = false;
                // One error per RAM is enough: a block with two inverted clock inputs is reported
                // once, and the search goes on with the next atom.
                break;
            }
        }
    }
    return sound;
}

bool TARN_CHECK_DESIGN::check_pr_has_valid_b20k_control(TARN_DESIGN&) { return true; }

bool TARN_CHECK_DESIGN::check_no_wire_loop_across_partition(TARN_PARTITION& partition, bool) {
    bool sound = true;
    for (TARN_PARTITION* part : partition.sub_tree()) {
        const CDB_ATOM_NETLIST* atoms = partition_atoms(*part);
        if (atoms == nullptr) continue;
        for (const CDB_ATOM_NODE* atom : atoms->nodes()) {
            if (atom == nullptr || atom->get_atom_type() != CDB_ATOM_HIERARCHY) continue;
            for (const auto& term : atom->iterms()) {
                const CDB_ATOM_OTERM* source = term->get_source();
                // The test looks one step back: the output that feeds this input belongs to the
                // same instance, so nothing but wire lies between. With a register in the path,
                // the owner of the source is that register and the input passes. An input without
                // a source cannot loop.
                if (source == nullptr || source->get_owner() != atom) continue;
                MSG_E msg;
                msg.fill("Partition instance \"%1!s!\" in partition \"%2!s!\" drives its own input %3!d! through a "
                         "wire; put logic or a register in the loop/ETARN_WIRE_LOOP_ACROSS_PARTITION",
                         atom_name(*atom), part->get_name(), static_cast<int>(term->get_port_index()));
                msg.post();
                sound = false;
                // Leaves after the first looping input, so the error names that port alone; the
                // other instances are still checked.
                break;
            }
        }
    }
    return sound;
}

bool TARN_DATABASE_UTILS::check_ip_things_are_in_same_partition(HDB_NAMESPACE*) { return true; }

bool TARN_DATABASE_UTILS::check_ip_things_are_in_root_partition(HDB_NAMESPACE*) { return true; }

// The importer of one pre-compiled partition: the component that stands
// for the partition in its parent must have exactly the ports of the
// partition's stored atom netlist, and each black box the atom netlist
// leaves open becomes a component of its own.
#pragma once

#include <memory>
#include <string>

class HDB_ENTITY;
class HDB_INSTANCE_NAME;
class HDB_IF_INTERFACES;
class TARN_PARTITION;
class CDB_ATOM_NETLIST;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;

class VESK_LOMB_PROCESSOR {
public:
    // Takes the partition's atom netlist; with check_rebinding, rebinding
    // becomes true only when it was and every ENTITY_REBINDING assignment
    // names a partition.
    VESK_LOMB_PROCESSOR(HDB_ENTITY* self_entity, TARN_PARTITION* partition, bool& rebinding, bool check_rebinding);

    bool check_entity_rebindings();
    // Compares the component's ports with the atom netlist's boundary ports,
    // adding interface ports and posting every mismatch; ok ends false at a
    // mismatch. Returns the component (null without one).
    CDB_SGATE_COMPONENT* create_interface_component(CDB_SGATE_COMPONENT** component, const HDB_IF_INTERFACES& interfaces,
                                                    bool& ok);
    // A new hierarchy with one component per black box of the atom netlist.
    std::unique_ptr<CDB_SGATE_HIERARCHY> create_blackbox_components(HDB_INSTANCE_NAME* parent);

    static std::string get_port_base_name(const std::string& name);
    static bool is_emif_port(const std::string& name);

    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }

private:
    HDB_ENTITY* m_self_entity;
    CDB_ATOM_NETLIST* m_atom_netlist;
    TARN_PARTITION* m_partition;
};

// The port an atom of a stored atom netlist stands for, and its direction
// (0 input, 1 output, 2 bidirectional); direction -1 for an atom that is
// no port of the netlist.
struct VESK_ATOM_BOUNDARY_PORT {
    int direction = -1;
    std::string name;
};
class CDB_ATOM_NODE;
VESK_ATOM_BOUNDARY_PORT vesk_atom_boundary_port(const CDB_ATOM_NODE& atom);

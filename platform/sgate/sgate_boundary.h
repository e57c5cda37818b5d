// Partition boundary mapping: relates the ports of a partition component in
// a parent netlist to the pin nodes of the child netlist the component
// stands for. A child pin matches the component port of the same name, or
// of the same name in another letter case; a bidirectional pin maps to both
// terms of its port.
#pragma once

#include <unordered_map>

#include "sgate/sgate.h"

class CDB_SGATE_PARTITION_BOUNDARY_MAPPING {
public:
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING() = default;
    // The mapping of one component (its child netlist must be bound).
    explicit CDB_SGATE_PARTITION_BOUNDARY_MAPPING(CDB_SGATE_COMPONENT* component) { init_boundary_mapping(component); }
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING(const CDB_SGATE_PARTITION_BOUNDARY_MAPPING&) = delete;
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING& operator=(const CDB_SGATE_PARTITION_BOUNDARY_MAPPING&) = delete;

    // Adds the component's ports and the pins of its child netlist; a
    // component without a child netlist adds nothing.
    void init_boundary_mapping(CDB_SGATE_COMPONENT* component);

    // The component input term on the parent netlist that stands for an
    // input (or bidirectional) pin of a child netlist; null for a pin of a
    // netlist that no component stands for, such as the top partition's.
    CDB_SGATE_ITERM* find_iterm_on_parent_netlist(const CDB_SGATE_NODE* pin) const;
    // The component output term standing for an output (or bidirectional) pin.
    CDB_SGATE_OTERM* find_oterm_on_parent_netlist(const CDB_SGATE_NODE* pin) const;
    // The child's output pin node behind a component output term.
    CDB_SGATE_NODE* find_output_port_on_child_netlist(const CDB_SGATE_OTERM* oterm) const;

    size_t size() const { return m_iterms.size() + m_oterms.size(); }

private:
    std::unordered_map<const CDB_SGATE_NODE*, CDB_SGATE_ITERM*> m_iterms;
    std::unordered_map<const CDB_SGATE_NODE*, CDB_SGATE_OTERM*> m_oterms;
    std::unordered_map<const CDB_SGATE_OTERM*, CDB_SGATE_NODE*> m_output_pins;
};

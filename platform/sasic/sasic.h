// Structured-ASIC library: the device rules and RAM processing that the
// structured-ASIC post-uniquify step asks for, and the copy of the
// components' memory-initialisation files into the hand-off directory.
//
// The rules of this build's structured-ASIC core, on the gate-netlist
// stand-in:
// - the core has no latch cell: a netlist holding a latch fails the core
//   check (one error per latch);
// - the core builds only synchronous RAMs: a netlist holding an
//   asynchronous RAM node fails the RAM check (one error per RAM);
// - RAM nodes of this build need no re-mapping and have no bidirectional
//   ports, so the RAM optimisation and the bidirectional-port fix leave the
//   netlist as it is.
//
// The hierarchy restorer and the anchor point manager (which inserts the
// anchors that the periphery tool connects to) are not part of this build:
// their operations answer SASIC_NOT_BUILT and change nothing, and callers
// report the step as unavailable.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class TARN_PARTITION;

namespace SYNTH::SASIC {

// Answer of an operation that this build does not have.
constexpr unsigned SASIC_NOT_BUILT = std::numeric_limits<unsigned>::max();

// The core rules (see above); with report, one error per offending node.
bool do_asic_drc_checks_of_core(CDB_SGATE_NETLIST* netlist, bool report);
// The RAM rules (see above); with report, one error per offending node.
bool do_asic_drc_checks_of_rams(CDB_SGATE_NETLIST* netlist, bool report);
void optimize_rams_for_sasic(CDB_SGATE_NETLIST* netlist);
void fix_ram_bidir_ports(CDB_SGATE_NETLIST* netlist);

// Copies the file named by the "init_file" parameter (any letter case) of
// every component of the partition's "sgate_netlist" model into directory
// (made when missing). A name relative to the current directory is taken
// from there. A file that cannot be copied is reported as a warning.
// Answers the number of files copied. first_call: the first partition of a
// run (the directory is made then).
unsigned copy_component_init_files(TARN_PARTITION& partition, const std::string& directory, bool first_call);

// Restores the hierarchy of a partition; not built (SASIC_NOT_BUILT).
class HRESTORER {
public:
    unsigned build(TARN_PARTITION& partition);
};

// Inserts and converts anchor points; not built (SASIC_NOT_BUILT).
class ANCHOR_POINT_MANAGER {
public:
    using CORE_TEST = std::function<bool(const CDB_SGATE_NODE*)>;
    ANCHOR_POINT_MANAGER(bool flag, CORE_TEST is_core);
    unsigned build(TARN_PARTITION& partition);
    unsigned convert_clock_anchors(TARN_PARTITION& partition);
    // A node of the core: any node that is no I/O pin.
    static bool default_is_core(const CDB_SGATE_NODE* node);

private:
    bool m_flag;
    CORE_TEST m_is_core;
};

}  // namespace SYNTH::SASIC

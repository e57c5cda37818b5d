// Timing database library: the manager of the design's timing netlists.
// The manager exists once a timing netlist is made for the design; the
// flattened gate-level netlist of pre-synthesis is kept in memory on this
// platform, and its writer marks it on disk only when it writes it to the
// design database, which refers to names by id: while it is on disk, the
// partitions' name ids must not be renumbered.
#pragma once

class TDB_MANAGER {
public:
    // The design's manager; null until one is made.
    static TDB_MANAGER* get();
    static TDB_MANAGER* create();
    // Forgets the manager (tests and the next design).
    static void reset();

    bool sgate_sta_netlist_on_disk() const { return m_sgate_sta_netlist_on_disk; }
    void set_sgate_sta_netlist_on_disk(bool on) { m_sgate_sta_netlist_on_disk = on; }

private:
    bool m_sgate_sta_netlist_on_disk = false;
};

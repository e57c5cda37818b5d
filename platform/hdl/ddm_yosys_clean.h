// The clean-up and the check of a yosys netlist for the design-model
// loader, in one walk over each module of the document instead of two
// more yosys passes: the model takes what yosys' opt_clean would leave and
// refuses what its check would report.
//
// Clean-up: a buffer cell ($pos) becomes a connection (its output bits are
// its input bits, zero- or sign-extended, or cut); a cell whose outputs
// reach no output port, no wire marked "keep" and no input of a cell that
// stays goes. A cell stays when it is marked "keep", is a verification
// cell, or is an instance of a module marked "keep" or holding such a
// cell or wire. A cell of a type yosys does not know (an instance of a
// module no source defines) counts each of its connections as both.
//
// Check, on what the clean-up leaves: a bit with two or more drivers (cell
// outputs, module inputs), a bit used (cell inputs, module outputs) that
// nothing drives, and a loop through combinational cells. A cell of an
// unknown type neither drives nor uses its connections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hdl/hdl_yosys_json.h"

// Which cells and modules of a netlist are kept whatever they drive
// ("keep", verification cells, modules holding such a cell or a wire
// marked "keep"), each module asked once.
class DDM_YOSYS_KEEPS {
public:
    explicit DDM_YOSYS_KEEPS(const HDL_YOSYS_VALUE* modules) : m_modules(modules) {}
    // inside: a cell of a module asked about for its instances (timing
    // cells count only for the module that holds them).
    bool cell_kept(const HDL_YOSYS_VALUE& cell, bool inside = false);
    bool module_kept(std::string_view name);

private:
    const HDL_YOSYS_VALUE* m_modules;
    std::unordered_map<std::string_view, bool> m_known;
};

// One bit once buffers are connections: a net (its number) or a constant.
struct DDM_YOSYS_BIT {
    HDL_YOSYS_BIT kind = HDL_YOSYS_BIT_0;
    long long id = 0;
};

// One module of the netlist, cleaned up and checked.
class DDM_YOSYS_CLEAN {
public:
    DDM_YOSYS_CLEAN(const HDL_YOSYS_VALUE& body, DDM_YOSYS_KEEPS& keeps);

    // Whether the module's cell at this place of its "cells" stays.
    bool stays(size_t cell) const { return cell < m_stays.size() && m_stays[cell]; }
    // The bit a netlist bit is once buffers are connections.
    DDM_YOSYS_BIT resolve(const HDL_YOSYS_VALUE& bit) const;
    DDM_YOSYS_BIT resolve_net(long long id) const;

    // What the check finds, one text per problem.
    struct PROBLEMS {
        std::vector<std::string> conflicts;  // "multiple conflicting drivers for m.n: ..."
        std::vector<std::string> undriven;   // "wire m.n is used but has no driver"
        std::vector<std::string> loops;      // "found logic loop in module m: ..."
        bool empty() const { return conflicts.empty() && undriven.empty() && loops.empty(); }
        // All texts, one a line.
        std::string text() const;
    };
    PROBLEMS check(const std::string& module_name) const;

private:
    static constexpr uint32_t no_net = UINT32_MAX;
    enum DIRECTION : uint8_t { UNKNOWN, IN, OUT, INOUT };
    // A cell's connection or a module port: its bits (net indices, or
    // no_net for constants) at [first, first + count) of m_bits.
    struct CONNECTION {
        uint32_t owner;  // the cell's place (ports: the port's)
        DIRECTION dir;
        std::string_view name;
        uint32_t first, count;
    };
    struct CELL {
        const HDL_YOSYS_VALUE* value;
        std::string_view name;
        std::string_view type;
        uint32_t first_connection, connections;
        bool known;
    };
    const HDL_YOSYS_VALUE& m_body;
    std::vector<CELL> m_cells;
    std::vector<CONNECTION> m_connections;
    std::vector<CONNECTION> m_ports;
    std::vector<uint32_t> m_bits;
    std::vector<uint8_t> m_stays;
    // Output bit of a buffer -> the bit it passes on.
    std::unordered_map<long long, DDM_YOSYS_BIT> m_buffered;
    // Nets by number, densely, and back.
    std::unordered_map<long long, uint32_t> m_index;
    std::vector<long long> m_ids;

    void find_buffers();
    uint32_t net_index(const HDL_YOSYS_VALUE& bit);
    void read_connections();
    void keep_what_is_used(DDM_YOSYS_KEEPS& keeps);
    bool combinational(const CELL& c) const;
    // Names of nets for the check's texts, as the loader names them.
    std::unordered_map<long long, std::string> net_names() const;
    std::string driver_text(const CONNECTION& c, uint32_t k, bool port) const;
};

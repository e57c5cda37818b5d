// RAM atom fixtures of the legality tests: a RAM primitive of one kind with
// its ports by port type, one instance of it whose parameters and port
// connections a test sets, and a run of one visitor that gives the messages
// posted (ID and filled text), the result flag and what was disconnected.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../nlutil/nlutil_atom_fixture.h"
#include "quiet_messages.h"
#include "ramcell_param_legality.h"
#include "wys/wys_ram_params.h"

// Picks the port list only. The atom type is passed to RAM_ATOM separately, and nothing here ties
// the two together, so the caller must choose a kind that fits the type.
enum class RAM_KIND { LUTRAM, TESSIN_B20K, OMBREL_B20K, DRAVIK_B20K };

// Port names by port type; outputs are marked 'o'.
inline std::vector<ATOM_DESIGN::PORT> ram_ports(RAM_KIND kind) {
    // Each entry holds the port name, direction, width in bits and port type. The type is what
    // links the kinds: 109 is addra on the LUT RAM and portaaddr on the block RAMs, so a port type
    // must stay the same when a name differs.
    switch (kind) {
    case RAM_KIND::LUTRAM:
        return {{"datain", 'i', 1, 83}, {"addra", 'i', 6, 109}, {"addrb", 'i', 6, 110}, {"byteena", 'i', 2, 173},
                {"clk0", 'i', 1, 35},   {"ena", 'i', 1, 8},     {"clk1", 'i', 1, 36},   {"clr", 'i', 1, 6},
                {"dataout", 'o', 1, 41}};
    case RAM_KIND::TESSIN_B20K:
        return {{"portadatain", 'i', 40, 83}, {"portaaddr", 'i', 14, 109}, {"portawe", 'i', 1, 90},
                {"portare", 'i', 1, 91},      {"portabyteenamask", 'i', 5, 173}, {"portbdatain", 'i', 40, 95},
                {"portbaddr", 'i', 14, 110},  {"portbwe", 'i', 1, 102},    {"portbre", 'i', 1, 103},
                {"portbbyteenamask", 'i', 3, 174}, {"portbaddrstall", 'i', 1, 106}, {"clk0", 'i', 1, 35},
                {"clk1", 'i', 1, 36},         {"ena0", 'i', 1, 41},        {"ena1", 'i', 1, 42},
                {"aclr0", 'i', 1, 39},        {"aclr1", 'i', 1, 40},       {"sclr0", 'i', 1, 30},
                {"sclr1", 'i', 1, 31},        {"ena2", 'i', 1, 43},        {"ena3", 'i', 1, 44},
                {"portadataout", 'o', 40, 41}, {"portbdataout", 'o', 40, 42}, {"eccstatus", 'o', 3, 517}};
    // Ombrel differs from the other two block RAMs: addresses are 12 bits wide, each port has a
    // second address bus with its own stall, and there is one aclr and no ena2 or ena3.
    case RAM_KIND::OMBREL_B20K:
        return {{"portadatain", 'i', 40, 83}, {"portaaddr", 'i', 12, 109}, {"portaaddr2", 'i', 12, 3661},
                {"portawe", 'i', 1, 90},      {"portare", 'i', 1, 91},     {"portabyteenamask", 'i', 5, 173},
                {"eccencbypass", 'i', 1, 3658}, {"eccencparity", 'i', 8, 3659}, {"portaaddrstall", 'i', 1, 94},
                {"portaaddrstall2", 'i', 1, 3663}, {"portbdatain", 'i', 40, 95}, {"portbaddr", 'i', 12, 110},
                {"portbaddr2", 'i', 12, 3660}, {"portbwe", 'i', 1, 102},   {"portbre", 'i', 1, 103},
                {"portbbyteenamask", 'i', 3, 174}, {"portbaddrstall", 'i', 1, 106}, {"portbaddrstall2", 'i', 1, 3662},
                {"clk0", 'i', 1, 35},         {"clk1", 'i', 1, 36},        {"aclr", 'i', 1, 6},
                {"sclr", 'i', 1, 30},         {"ena0", 'i', 1, 41},        {"ena1", 'i', 1, 42},
                {"portadataout", 'o', 40, 41}, {"portbdataout", 'o', 40, 42}, {"eccstatus", 'o', 3, 517}};
    // The Tessin list plus portaaddrstall, and with a single sclr of type 30 in place of sclr0 and
    // sclr1.
    case RAM_KIND::DRAVIK_B20K:
        return {{"portadatain", 'i', 40, 83}, {"portaaddr", 'i', 14, 109}, {"portawe", 'i', 1, 90},
                {"portare", 'i', 1, 91},      {"portabyteenamask", 'i', 5, 173}, {"portbdatain", 'i', 40, 95},
                {"portbaddr", 'i', 14, 110},  {"portbwe", 'i', 1, 102},    {"portbre", 'i', 1, 103},
                {"portbbyteenamask", 'i', 3, 174}, {"portaaddrstall", 'i', 1, 94}, {"portbaddrstall", 'i', 1, 106},
                {"clk0", 'i', 1, 35},         {"clk1", 'i', 1, 36},        {"ena0", 'i', 1, 41},
                {"ena1", 'i', 1, 42},         {"ena2", 'i', 1, 43},        {"ena3", 'i', 1, 44},
                {"aclr0", 'i', 1, 39},        {"aclr1", 'i', 1, 40},       {"sclr", 'i', 1, 30},
                {"portadataout", 'o', 40, 41}, {"portbdataout", 'o', 40, 42}, {"eccstatus", 'o', 3, 517}};
    }
    // Reached only for a value outside the enumerators. A new kind needs its own case, or its atom
    // is built from an empty port list.
    return {};
}

// The RAM parameters the primitive library defines: those the checks know
// by number, and the block parameters whose values the Dravik block RAM
// checks against their legal values.
inline std::vector<ATOM_PARAM_SPEC> ram_numbered_params() {
    // One value list serves every parameter, so the specs do not tell a clock name from a RAM
    // mode: "rom" is listed for a clock parameter too.
    const std::vector<std::string> values = {
        "none",     "clock0",    "clock1",    "clear0",          "clear1",      "true",       "false",
        "ena0",     "ena1",      "ena2",      "ena3",            "single_port", "dual_port",  "bidir_dual_port",
        "rom",      "quad_port", "b20k",      "auto",            "old_data",    "dont_care",  "new_data_with_nbe_read",
        "new_a_old_b", "constrained_dont_care"};
    std::vector<ATOM_PARAM_SPEC> specs;
    // Numbers for the entries below whose id is 0, handed out in list order: WYS_DV_OPERATION_MODE
    // gets 7000, the next one 7001. The sixteen such entries end at 7015, clear of the fixed ids
    // on either side (4984 and 9238). A new fixed id must stay out of that range.
    int next = 7000;
    // The list type is spelled out because a range-for cannot deduce it from nested braces.
    for (auto [id, name] : std::initializer_list<std::pair<int, const char*>>{
             {871, "bist_ena"},
             {1861, "clk0_address_clock_enable"},
             {1864, "clk0_input_clock_enable"},
             {1865, "clk0_output_clock_enable"},
             {1868, "clk1_address_clock_enable"},
             {1869, "clk1_input_clock_enable"},
             {1870, "clk1_output_clock_enable"},
             {4946, "ecc_pipeline_stage_enabled"},
             {4978, "enable_coherent_read"},
             {4983, "enable_ecc_encoder_bypass"},
             {4984, "enable_ecc"},
             {9238, "mixed_port_read_during_write_mode"},
             {12636, "port_a_read_during_write_mode"},
             {12656, "port_b_read_during_write_mode"},
             {0, WYS_DV_OPERATION_MODE},
             {0, WYS_KEB_EC_RAM_BLOCK_TYPE},
             {0, WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE},
             {0, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK},
             {0, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR},
             {0, WYS_KEB_EC_PORT_A_ADDRESS_CLEAR},
             {0, WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK},
             {0, WYS_KEB_EC_PORT_B_ADDRESS_CLOCK},
             {0, WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK},
             {0, WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK},
             {0, WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK},
             {0, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK},
             {0, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR},
             {0, WYS_KEB_EC_PORT_B_ADDRESS_CLEAR},
             {0, WYS_KESTRIN_EC_CLK0_CORE_CLOCK_ENABLE},
             {0, WYS_KESTRIN_EC_CLK1_CORE_CLOCK_ENABLE}})
        specs.push_back({id ? id : next++, name, WYS_PARAM_DATA_STRING, "UNUSED", values});
    return specs;
}

// What one visit did.
struct LEGALITY_RUN {
    bool result = true;
    std::vector<std::string> messages;  // "<ID> <text>"
    // Holds only ports that had a net before the visit and have none after it; a port that was
    // open from the start is not listed.
    std::vector<std::string> disconnected;  // inst port names, in port order
};

// The bases are constructed in the order written, so QUIET_MESSAGES is in place before ATOM_DESIGN
// sets up the design, and is destroyed after it.
struct RAM_ATOM : QUIET_MESSAGES, ATOM_DESIGN {
    DDM_MODULE* parent;
    DDM_NET* vcc;
    DDM_NET* gnd;
    // Shared by the net names of tie and the port names of load, so a number is used once per atom
    // however the calls are mixed.
    int nets = 0;

    // The initialisers rely on member order: parent is declared before vcc and gnd, which are
    // allocated in it, and inst comes from the ATOM_DESIGN base, which is ready before any member.
    RAM_ATOM(CDB_WYSIWYG_TYPE type, RAM_KIND kind)
        : ATOM_DESIGN(type, "ram_atom_" + std::to_string(type), ram_numbered_params(), ram_ports(kind)),
          parent(inst->get_parent()),
          vcc(DDM_NET::allocate(parent, "vcc")),
          gnd(DDM_NET::allocate(parent, "gnd")) {
        // These flags mark the two nets as constants. A port tied to '0' or '1' therefore counts
        // as connected while still carrying a fixed value, which some tests depend on.
        vcc->set_is_power(true);
        gnd->set_is_ground(true);
    }

    // Parameters by name; an empty list entry value is an empty text.
    void params(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) set(name, value);
    }
    // Ties bits [0, bits) of a port (bus or single) to: 's' a signal of its
    // own per bit, '0' ground, '1' power; bits < 0 means every bit.
    void tie(const char* port, char kind, int bits = -1) {
        // Collects instance ports, not cell ports: a bus is looked up on the cell and each of its
        // bits mapped to the instance, while a single port is found on the instance directly.
        std::vector<DDM_INST_PORT*> targets;
        if (DDM_PORT_BUS* bus = cell->find_port_bus(port)) {
            for (DDM_PORT* p : bus->iter_ports()) targets.push_back(inst->get_inst_port_for_port(p));
            // The bus lists its highest bit first. Without the reversal the cut below would keep
            // the top bits instead of the low ones.
            std::reverse(targets.begin(), targets.end());  // bit 0 first
        } else {
            targets.push_back(inst->find_inst_port(port));
        }
        // Only ever shortens the list: 5 on the six-bit addra keeps bits 0 to 4 and leaves bit 5
        // as it was, 0 ties nothing, and a count past the width ties the whole port.
        if (bits >= 0 && static_cast<size_t>(bits) < targets.size()) targets.resize(bits);
        for (DDM_INST_PORT* ip : targets) {
            // Null entries are skipped, so tie reports nothing when a lookup yields no port.
            if (!ip) continue;
            // Constants share one net each, while any other kind letter makes a new net per bit.
            DDM_NET* net = kind == '0' ? gnd : kind == '1' ? vcc : DDM_NET::allocate(parent, "n" + std::to_string(nets++));
            // Tests tie a port again after legal() has connected it and count on the new net
            // taking the place of the old one.
            ip->connect(net);
        }
    }
    // Gives an output port's bit 0 a load outside the atom.
    void load(const char* port) {
        // Gives bit 0 a fresh signal net first, so that the port has a net to pass on below.
        tie(port, 's', 1);
        // With the highest bit listed first, back() is bit 0, the same bit that tie has just
        // connected.
        DDM_INST_PORT* ip = cell->find_port_bus(port) ? inst->get_inst_port_for_port(cell->find_port_bus(port)->iter_ports().back())
                                                      : inst->find_inst_port(port);
        // An output port of the parent on the same net makes the signal leave the atom. It is
        // appended after the existing ports; on a fresh atom the net is n0 and this port o1.
        DDM_PORT::allocate(parent, "o" + std::to_string(nets++), parent->get_num_ports(), ip->get_net(), DDM_PORT::OUTPUT);
    }

    // Each call uses a new checker, but changes the visit makes to the netlist stay in the atom,
    // so a second run starts from what the first one left.
    LEGALITY_RUN run(void (RAMCELL_PARAM_LEGALITY::*visit)(DDM_INSTANCE*), DEV_FAMILY_ENUM family = 1) {
        // Snapshot taken before the visit, since a port that loses its net cannot be told
        // afterwards from one that never had any.
        std::vector<DDM_INST_PORT*> before;
        for (DDM_INST_PORT* ip : inst->iter_inst_ports())
            if (ip->get_net()) before.push_back(ip);
        POSTED posted;
        RAMCELL_PARAM_LEGALITY legality;
        // The device family has to be given before the visit, and the result read after it.
        legality.begin_check(family);
        (legality.*visit)(inst);
        LEGALITY_RUN out;
        out.result = legality.get_result();
        for (const MSG_RECORD& r : posted.all()) out.messages.push_back(std::to_string(r.id) + " " + r.text);
        for (DDM_INST_PORT* ip : before)
            if (!ip->get_net()) out.disconnected.push_back(ip->get_name());
        return out;
    }
};

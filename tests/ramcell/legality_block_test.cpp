/*
 * Runs the block-RAM legality rules of four families on a design that starts legal and is then
 * changed, and compares the messages, the result and the ports that were disconnected. Tables hold
 * the changes with their outcomes; run_cases builds a new BLOCK_RAM for a row, applies the change
 * and calls run(). Ombrel and Fenwyr share a table with two outcomes per row, because the same
 * change is run on both. Helpers rebuild the message texts or turn the simple dual-port start into
 * true dual port, single port or ROM. The last test passes a null instance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "internal_error_of.h"
#include "legality_block_fixture.h"

namespace {

// The quotes belong to the name as the messages print it. This constant has to stay above
// k_illegal_mode and k_too_big, which are built from it: such strings are initialised in the order
// in which the file defines them.
const std::string k_name = "\"ram\"";
std::string m(int id, const std::string& text) { return msg_line(id, text); }
// The parameter name goes in without quotes, as this message prints it. Messages that quote the
// parameter, such as 23849, are spelled out in their rows.
std::string illegal(const std::string& p) {
    return m(23838, "When in its current operating mode, WYSIWYG RAM primitive " + k_name + " cannot have " + p +
                        " parameter");
}
std::string bad_value(const std::string& p) {
    return m(23839, "Can't recognize value for " + p + " parameter for WYSIWYG RAM primitive " + k_name);
}
std::string missing(const std::string& p) { return m(23840, "WYSIWYG RAM primitive " + k_name + " must have " + p + " parameter"); }
// The port is given in the wording of the message, such as "Port A, Address", and not as a port
// name of the atom. One wrong connection can draw this message for several parameters.
std::string mismatch(const std::string& port, const std::string& p) {
    return m(23841, "WYSIWYG RAM primitive " + k_name + " uses " + port + " port, which is inconsistent with " + p +
                        " parameter value");
}
std::string inconsistent(const std::string& a, const std::string& b) {
    return m(23844, "WYSIWYG primitive " + k_name + " has inconsistent parameter values " + a + " and " + b);
}
// Three helpers tell connection errors apart: 23852 for something connected that the mode has no
// use for, 23860 for a port that must be connected, and 23846 for a port that a parameter selects
// but that is unconnected.
std::string bad_connection(const std::string& port) {
    return m(23852, "In current operating mode, WYSIWYG RAM primitive " + k_name + " cannot have " + port +
                        " port or parameter connected");
}
std::string port_unconnected(const std::string& port) {
    return m(23860, "WYSIWYG RAM primitive " + k_name + " must have the " + port + " port connected");
}
std::string used_unconnected(const std::string& port) {
    return m(23846, "WYSIWYG RAM primitive " + k_name + " has the use of " + port +
                        " port declared, but the port is unconnected");
}
// The space at the end is part of the message, and the comparison is exact.
const std::string k_illegal_mode =
    m(23848, "WYSIWYG RAM primitive " + k_name + " you have specified an illegal operation mode ");
const std::string k_too_big = m(23845, "WYSIWYG RAM primitive " + k_name + " has too many bits");

// One change to the legal design with its expected outcome. An empty message list also means that
// the visit must return true. The default for disconnected lets rows that drop no port leave it
// out.
struct CASE {
    const char* what;
    DEV_FAMILY_ENUM device;
    std::function<void(BLOCK_RAM&)> change;
    std::vector<std::string> messages;
    std::vector<std::string> disconnected = {};
};

// A new design per row keeps changes from adding up. Messages are compared as an ordered list, so
// a row has to name them in the order in which the checks report them. A port that is dropped
// without being listed fails the row too.
void run_cases(const BLOCK_FAMILY& family, const std::vector<CASE>& cases) {
    for (const CASE& c : cases) {
        BLOCK_RAM d(family);
        c.change(d);
        LEGALITY_RUN r = d.run(c.device);
        EXPECT_EQ(r.messages, c.messages) << family.name << ": " << c.what;
        EXPECT_EQ(r.result, c.messages.empty()) << family.name << ": " << c.what;
        EXPECT_EQ(r.disconnected, c.disconnected) << family.name << ": " << c.what;
    }
}

void set(BLOCK_RAM& d, std::initializer_list<std::pair<const char*, std::string>> values) { d.params(values); }

// True dual port, 512 x 20 on both ports, everything connected.
void true_dual_port(BLOCK_RAM& d) {
    set(d, {{WYS_DV_OPERATION_MODE, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT},
            {WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, "20"},
            {WYS_KEB_EC_PORT_A_DATA_WIDTH, "20"},
            {WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, "20"},
            {WYS_KEB_EC_PORT_B_DATA_WIDTH, "20"},
            {WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, WYS_DV_CLOCK0},
            {WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, WYS_DV_CLOCK0}});
    // Port A starts with 32 connected data bits. They are taken off before 20 are connected,
    // because otherwise members 20 to 31 would stay on their nets and contradict the new width.
    for (const char* p : {"portadatain", "portbdatain"}) {
        d.inst->get_parent();
        for (DDM_PORT* port : d.cell->find_port_bus(p)->iter_ports())
            d.inst->get_inst_port_for_port(port)->disconnect();
        d.tie(p, 's', 20);
    }
    // In this mode both ports read and write, so port A gains a read enable and port B a write
    // enable, which the simple dual-port start leaves unconnected.
    d.tie("portare", 's');
    d.tie("portbwe", 's');
}

// Takes the name of a bus or of a single port. If no bus has that name, it is looked up as a port
// of the instance, which has to exist because the result is used at once.
void untie(BLOCK_RAM& d, const char* port) {
    if (DDM_PORT_BUS* bus = d.cell->find_port_bus(port)) {
        for (DDM_PORT* p : bus->iter_ports()) d.inst->get_inst_port_for_port(p)->disconnect();
        return;
    }
    d.inst->find_inst_port(port)->disconnect();
}

// Port B idle: its parameters absent and its ports unconnected.
void port_b_idle(BLOCK_RAM& d, const char* mode) {
    // The parameters stay on the atom with the text UNUSED, which the rules take as not given. The
    // list matches the port B parameters that legal() sets, so one added there has to be added
    // here as well.
    for (const char* p : {WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH,
                          WYS_KEB_EC_PORT_B_FIRST_ADDRESS, WYS_KEB_EC_PORT_B_LAST_ADDRESS, WYS_KEB_EC_PORT_B_DATA_WIDTH,
                          WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_ADDRESS_WIDTH,
                          WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK})
        d.set(p, std::string("UNUSED"));
    d.set(WYS_DV_OPERATION_MODE, std::string(mode));
    untie(d, "portbaddr");
    untie(d, "portbre");
}

// Single port of 512 x 20.
void single_port(BLOCK_RAM& d) {
    // This call also sets the mode. The data bus is then released and connected again at 20 bits,
    // since the 32 bits from legal() would not match the new width.
    port_b_idle(d, WYS_DV_EC_MODE_VALUE_SINGLE_PORT);
    set(d, {{WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, "20"}, {WYS_KEB_EC_PORT_A_DATA_WIDTH, "20"}});
    untie(d, "portadatain");
    d.tie("portadatain", 's', 20);
}

// ROM of 512 x 32.
void rom(BLOCK_RAM& d) {
    // A ROM takes no data and no write enable, so both are disconnected and a read enable is
    // connected. A row that needs a write enable has to tie it after this call.
    port_b_idle(d, WYS_DV_EC_MODE_VALUE_ROM);
    untie(d, "portadatain");
    untie(d, "portawe");
    d.tie("portare", 's');
}

// Both names are quoted here, because message 23857 prints them in quotes.
std::string unspecified_enable(const char* a, const char* b) {
    return m(23857, "WYSIWYG RAM primitive " + k_name + " must have \"" + a + "\" or \"" + b + "\" parameter");
}

}  // namespace

// Confirms the starting points of the tables. If the plain design or its true dual-port form drew
// a message, rows built on it would fail for a reason unrelated to their change.
TEST(RamcellLegalityBlock, LegalSimpleDualPortPassesInEveryFamily) {
    for (const BLOCK_FAMILY* f : {&k_tessin_block, &k_ombrel_block, &k_fenwyr_block, &k_dravik_block}) {
        BLOCK_RAM d(*f);
        LEGALITY_RUN r = d.run();
        EXPECT_TRUE(r.result) << f->name;
        EXPECT_EQ(r.messages, std::vector<std::string>{}) << f->name;
        BLOCK_RAM tdp(*f);
        true_dual_port(tdp);
        r = tdp.run();
        EXPECT_EQ(r.messages, std::vector<std::string>{}) << f->name << " true dual port";
    }
}

// Several rows form pairs in which a switch, a device or a constant in place of a signal turns an
// error into a pass. The width rows mark the limits: simple dual port takes 32 data bits and
// refuses 41, true dual port takes 20 and refuses 21.
TEST(RamcellLegalityBlock, TessinEdgeCases) {
    run_cases(k_tessin_block, {
        {"an unrecognised operation mode ends the visit", 1,
         [](BLOCK_RAM& d) {
             set(d, {{WYS_DV_OPERATION_MODE, "banana"}, {WYS_DV_EC_LOGICAL_RAM_NAME, ""}});
         },
         {k_illegal_mode}},
        {"with skip-all an unrecognised mode counts as absent", 1,
         [](BLOCK_RAM& d) {
             // With this switch on, the word that ended the visit in the row before is tolerated
             // and the visit goes on: the constant 0 on port B's write enable is still
             // disconnected.
             cfg_set_on("ts_b20k_skip_all_legality_checks");
             set(d, {{WYS_DV_OPERATION_MODE, "banana"}});
             d.tie("portbwe", '0');
         },
         {}, {"portbwe"}},
        {"low power in true dual port is reported under skip-all", 1,
         [](BLOCK_RAM& d) {
             // Has to come before the other settings, because it writes the mode and both data
             // widths and would otherwise overwrite the width of 0. Under skip-all that zero draws
             // no message, while the low-power rule still reports.
             true_dual_port(d);
             cfg_set_on("ts_b20k_skip_all_legality_checks");
             set(d, {{WYS_KEB_EC_OPTIMIZATION_OPTION, "LOW_POWER"}, {WYS_KEB_EC_PORT_A_DATA_WIDTH, "0"}});
         },
         {m(23888, "In WYSIWYG primitive " + k_name + ", parameter optimization_option can only be set to \"AUTO\" or "
                   "\"HIGH_SPEED\" when parameter operation_mode is set to \"bidir_dual_port\" or \"quad_port\"")}},
        {"true dual port halves the data width", 1,
         [](BLOCK_RAM& d) {
             // Width and connections both go to 21, so the limit is the one thing that is wrong.
             true_dual_port(d);
             set(d, {{WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, "21"}, {WYS_KEB_EC_PORT_A_DATA_WIDTH, "21"}});
             d.tie("portadatain", 's', 21);
         },
         {m(23849, "When in its current operating mode, WYSIWYG RAM primitive " + k_name +
                       " \"port_a_data_width\" is out of range")}},
        {"ten address bits for 512 words", 1, [](BLOCK_RAM& d) { d.tie("portaaddr", 's', 10); },
         {mismatch("Port A, Address", WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH),
          mismatch("Port A, Address", WYS_KEB_EC_PORT_A_LAST_ADDRESS),
          mismatch("Port A, Address", WYS_KEB_EC_PORT_A_ADDRESS_WIDTH)}},
        {"connectivity checking off", 1,
         [](BLOCK_RAM& d) {
             // The same ten address bits drew three mismatches in the row before: they reach 2^10
             // = 1024 words, against a depth of 512, a last address of 511 and an address width of
             // 9. With connectivity checking off, none is reported.
             d.tie("portaaddr", 's', 10);
             set(d, {{"CONNECTIVITY_CHECKING", "Off"}});
         },
         {}},
        {"interleave width above its offset", 1,
         [](BLOCK_RAM& d) { set(d, {{WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, "2"}}); },
         {inconsistent(WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS)}},
        {"explicit block type off its family, with a don't-care read-during-write", 1,
         [](BLOCK_RAM& d) {
             set(d, {{WYS_KEB_EC_RAM_BLOCK_TYPE, "B20K"}, {"port_a_read_during_write_mode", "dont_care"}});
         },
         {m(23847, "Block type B20K for WYSIWYG RAM primitive " + k_name + " is not supported in target device family"),
          inconsistent("port_a_read_during_write_mode", WYS_KEB_EC_RAM_BLOCK_TYPE)}},
        {"explicit block type on its family", 44, [](BLOCK_RAM& d) { set(d, {{WYS_KEB_EC_RAM_BLOCK_TYPE, "b20k"}}); }, {}},
        {"read-before-write in true dual port on family 44", 44,
         [](BLOCK_RAM& d) {
             // Device 44 accepts the explicit B20K type in the row before, but does not take
             // old_data in true dual port unless a switch allows it.
             true_dual_port(d);
             set(d, {{"port_a_read_during_write_mode", "old_data"}});
         },
         {m(23853, "WYSIWYG RAM primitive " + k_name +
                       " in operation mode \"bidir_dual_port\" uses an unsupported value for parameter "
                       "\"port_a_read_during_write_mode\" ")}},
        {"read-before-write allowed by the switch", 44,
         [](BLOCK_RAM& d) {
             true_dual_port(d);
             set(d, {{"port_a_read_during_write_mode", "old_data"}});
             // The design equals that of the row before; the switch alone turns 23853 into a pass.
             cfg_set_on("ts_enable_tdp_read_before_write_modes");
         },
         {}},
        {"clock 1 nobody selects: constant is dropped", 1, [](BLOCK_RAM& d) { d.tie("clk1", '1'); }, {}, {"clk1"}},
        {"clock 1 nobody selects: a signal is an error", 1, [](BLOCK_RAM& d) { d.tie("clk1", 's'); },
         {bad_connection("clk1")}},
        {"a selected clear must be connected", 1,
         [](BLOCK_RAM& d) { set(d, {{WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, WYS_DV_ACLR1}}); },
         {used_unconnected("aclear1")}},
        {"a core clock enable naming an unconnected enable is reported", 1,
         [](BLOCK_RAM& d) {
             // ena0 is both connected and selected, so the report is about ena2 alone, which the
             // core clock enable selects while nothing is connected to it.
             d.tie("ena0", 's');
             set(d, {{"clk0_input_clock_enable", "ena0"}, {WYS_KESTRIN_EC_CLK0_CORE_CLOCK_ENABLE, "ena2"}});
         },
         {port_unconnected("ena2")}},
        {"clock enable 3 on a signal without clock 1", 1,
         [](BLOCK_RAM& d) {
             // The enable itself is in order, being connected and selected for clock 1. What is
             // missing is a use of clock 1, since legal() puts port B on clock 0.
             d.tie("ena3", 's');
             set(d, {{"clk1_input_clock_enable", "ena3"}, {"clk1_address_clock_enable", "ena3"}});
         },
         {m(23889, "WYSIWYG RAM primitive " + k_name + " when using \"ena3\",  \"clock1\" need to be used ")}},
        {"byte size above 10", 1, [](BLOCK_RAM& d) { set(d, {{WYS_KEB_EC_PORT_A_BYTE_SIZE, "11"}}); },
         {m(23836, "Illegal value 11 for port_a_byte_size parameter in WYSIWYG primitive " + k_name +
                       " -- value must be no larger than 10")}},
        {"41 bits wide is too big", 1,
         [](BLOCK_RAM& d) {
             set(d, {{WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, "64"}, {WYS_KEB_EC_PORT_A_DATA_WIDTH, "41"}});
         },
         {m(23849, "When in its current operating mode, WYSIWYG RAM primitive " + k_name +
                       " \"port_a_data_width\" is out of range"),
          k_too_big,
          m(23891, "WYSIWYG RAM primitive " + k_name +
                       " has mismatched First Address, Last Address, Data Width parameters for Port A port and Port B port"),
          m(23891, "WYSIWYG RAM primitive " + k_name +
                       " has mismatched Logical RAM Depth, Logical RAM Width parameters for Port A port and Port B port")}},
        {"ECC on a 512 x 32 simple dual port", 1, [](BLOCK_RAM& d) { set(d, {{"enable_ecc", "TRUE"}}); }, {}},
        {"ECC off with its output connected", 1, [](BLOCK_RAM& d) { d.tie("eccstatus", 's', 1); },
         {m(23873, "WYSIWYG RAM primitive " + k_name +
                       " cannot have \"eccstatus[0]\" port connected because parameter \"enable_ecc\" is not set.")}},
        {"zero widths and interleave width under skip-all do not divide by zero", 1,
         [](BLOCK_RAM& d) {
             // Skip-all mutes most reports but does not end the visit, as the rows on portbwe and
             // low power show. Zero widths can therefore still be met on the way and have to be
             // survived.
             cfg_set_on("ts_b20k_skip_all_legality_checks");
             set(d, {{WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, "0"},
                     {WYS_KEB_EC_PORT_A_DATA_WIDTH, "0"},
                     {WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, "3"}});
         },
         {}},
    });
}

// Ombrel and Fenwyr share their rules; each row gives what either family
// reports where they differ.
TEST(RamcellLegalityBlock, OmbrelAndFenwyrDifferOnlyWhereListed) {
    // Both families report this as 23879, where Tessin uses 23849 for the same words. In the rows
    // below, port B's message comes before port A's.
    const std::string b_out_of_range =
        m(23879, "When in its current operating mode, WYSIWYG RAM primitive " + k_name + " \"port_b_data_width\" is out of range");
    const std::string a_out_of_range =
        m(23879, "When in its current operating mode, WYSIWYG RAM primitive " + k_name + " \"port_a_data_width\" is out of range");
    const std::string bypass_needs_ecc =
        m(23884, "WYSIWYG RAM primitive " + k_name +
                     " must have \"enable_ecc\" parameter and set to true when enable_ecc_encoder_bypass is set");
    // Messages and dropped ports have a column per family, because two families can both find a
    // design legal and still differ in the port they disconnect.
    struct TWIN_CASE {
        const char* what;
        std::function<void(BLOCK_RAM&)> change;
        std::vector<std::string> ombrel, fenwyr;
        std::vector<std::string> ombrel_dropped = {}, fenwyr_dropped = {};
    } cases[] = {
        {"port B write enable reading 0 through its inversion",
         [](BLOCK_RAM& d) {
             // A constant 1 read through an inversion is 0. Ombrel goes by the value after the
             // inversion and drops the port; Fenwyr goes by the net, which is power, and leaves it
             // connected.
             d.tie("portbwe", '1');
             d.inst->find_inst_port("portbwe")->set_inverted(true);
         },
         {}, {}, {"portbwe"}, {}},
        {"inverted port B write enable on the ground net",
         [](BLOCK_RAM& d) {
             // The reverse case: ground read as 1. Ombrel now keeps the port and Fenwyr drops it,
             // so the two rows together show whether a family looks at the value or at the net.
             d.tie("portbwe", '0');
             d.inst->find_inst_port("portbwe")->set_inverted(true);
         },
         {}, {}, {}, {"portbwe"}},
        {"low power in true dual port under skip-all",
         [](BLOCK_RAM& d) {
             true_dual_port(d);
             // The row runs on both families, so both skip-all switches are turned on. Ombrel
             // still reports the low-power option, as Tessin does, while Fenwyr stays silent.
             cfg_set_on("om_b20k_skip_all_legality_checks");
             cfg_set_on("fw_b20k_skip_all_legality_checks");
             set(d, {{WYS_KEB_EC_OPTIMIZATION_OPTION, WYS_DV_LOW_POWER}, {WYS_DV_EC_LOGICAL_RAM_NAME, ""}});
         },
         {m(23888, "In WYSIWYG primitive " + k_name + ", parameter optimization_option can only be set to \"AUTO\" or "
                   "\"HIGH_SPEED\" when parameter operation_mode is set to \"bidir_dual_port\" or \"quad_port\"")},
         {}},
        {"read-address clear in simple dual port",
         [](BLOCK_RAM& d) { set(d, {{WYS_KEB_EC_PORT_A_RDADDRESS_CLEAR, WYS_DV_ACLR}}); },
         {illegal(WYS_KEB_EC_PORT_A_RDADDRESS_CLEAR), used_unconnected("aclear")}, {}},
        {"clock enable 0 on the power net without a selection", [](BLOCK_RAM& d) { d.tie("ena0", '1'); }, {},
         {unspecified_enable("clk0_input_clock_enable", "clk0_output_clock_enable")}},
        {"coherent read with both clocks on one net",
         [](BLOCK_RAM& d) {
             set(d, {{"enable_coherent_read", "true"}, {WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, WYS_DV_CLOCK1}});
             // Puts clk1 on the net that already drives clk0. Both families object to the 32-bit
             // data widths under coherent read, and Fenwyr alone also reports the shared net, as
             // 23892.
             d.inst->find_inst_port("clk1")->connect(d.inst->find_inst_port("clk0")->get_net());
         },
         {b_out_of_range, a_out_of_range},
         {b_out_of_range, a_out_of_range,
          m(23892, "WYSIWYG RAM primitive " + k_name +
                       " ports \"clk1\" and \"clk0\" cannot be connected at the same time when using coherent read mode.")}},
        {"encoder bypass without ECC",
         [](BLOCK_RAM& d) { set(d, {{"enable_ecc_encoder_bypass", "true"}}); },
         {m(23882, "When in its current operating mode, WYSIWYG RAM primitive " + k_name +
                       " port \"ECCENCBYPASS\" and \"ECCENCPARITY\" need to be connected"),
          m(23883, "WYSIWYG RAM primitive " + k_name + " must have width of \"ECCENCPARITY\" port set to 8."),
          bypass_needs_ecc, missing("width_eccencparity")},
         {m(23882, "When in its current operating mode, WYSIWYG RAM primitive " + k_name +
                       " port \"ECCENCBYPASS\" and \"ECCENCPARITY\" need to be connected"),
          m(23883, "WYSIWYG RAM primitive " + k_name + " must have width of \"ECCENCPARITY\" port set to 8."),
          bypass_needs_ecc, missing("width_eccencparity")}},
        {"an unrecognised operation mode ends the visit",
         [](BLOCK_RAM& d) { set(d, {{WYS_DV_OPERATION_MODE, "banana"}, {WYS_DV_EC_LOGICAL_RAM_NAME, ""}}); },
         {k_illegal_mode}, {k_illegal_mode}},
        {"an explicit block type off its families",
         [](BLOCK_RAM& d) { set(d, {{WYS_KEB_EC_RAM_BLOCK_TYPE, "b20k"}}); },
         {m(23847, "Block type b20k for WYSIWYG RAM primitive " + k_name + " is not supported in target device family")},
         {m(23847, "Block type b20k for WYSIWYG RAM primitive " + k_name + " is not supported in target device family")}},
    };
    for (const TWIN_CASE& c : cases) {
        for (const BLOCK_FAMILY* f : {&k_ombrel_block, &k_fenwyr_block}) {
            // Comparing addresses works because the loop runs over pointers to the two constants
            // themselves, not over copies.
            const bool ombrel = f == &k_ombrel_block;
            BLOCK_RAM d(*f);
            c.change(d);
            // The rows run on device 30, and the last one relies on the explicit block type not
            // being supported there. Its message repeats the type as the parameter spells it,
            // b20k.
            LEGALITY_RUN r = d.run(30);
            const std::vector<std::string>& expected = ombrel ? c.ombrel : c.fenwyr;
            EXPECT_EQ(r.messages, expected) << f->name << ": " << c.what;
            EXPECT_EQ(r.result, expected.empty()) << f->name << ": " << c.what;
            EXPECT_EQ(r.disconnected, ombrel ? c.ombrel_dropped : c.fenwyr_dropped) << f->name << ": " << c.what;
        }
    }
}

// What is connected decides between dropping and reporting: aclr0 on a constant 0 is disconnected
// quietly and on a signal draws 23852; ena3 on a constant 1 goes quietly, while ena1 on a signal
// without clock 1 draws 23859.
TEST(RamcellLegalityBlock, DravikEdgeCases) {
    run_cases(k_dravik_block, {
        {"skip-all silences everything and still drops a constant stall", 1,
         [](BLOCK_RAM& d) {
             // Port B is idle in a ROM, so its address stall has nothing to hold. The constant is
             // disconnected even under skip-all, and the zero address and interleave widths draw
             // no message.
             rom(d);
             cfg_set_on("dk_b20k_skip_all_legality_checks");
             set(d, {{WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, "0"}, {WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, "0"}});
             d.tie("portbaddrstall", '1');
         },
         {}, {"portbaddrstall"}},
        {"a legal ROM", 1, [](BLOCK_RAM& d) { rom(d); }, {}},
        {"ROM write enable on the ground net is dropped", 1,
         [](BLOCK_RAM& d) {
             // rom() disconnects the write enable, so the constant has to be tied after it. A 0
             // agrees with a memory that is not written and is dropped without a message.
             rom(d);
             d.tie("portawe", '0');
         },
         {}, {"portawe"}},
        {"ROM write enable on the power net", 1,
         [](BLOCK_RAM& d) {
             rom(d);
             // A 1 would ask for writing. It is reported as 23852, and the port stays connected,
             // as the row lists no dropped port.
             d.tie("portawe", '1');
         },
         {bad_connection("Port A, Write Enable")}},
        {"a legal single port", 1, [](BLOCK_RAM& d) { single_port(d); }, {}},
        {"single port halves the data width", 1,
         [](BLOCK_RAM& d) {
             // The parameters go to 21 while the 20 data bits from single_port() stay connected;
             // the width value is still the one thing reported. Dravik uses 23839 for it, not an
             // out-of-range message.
             single_port(d);
             set(d, {{WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, "21"}, {WYS_KEB_EC_PORT_A_DATA_WIDTH, "21"}});
         },
         {bad_value(WYS_KEB_EC_PORT_A_DATA_WIDTH)}},
        {"single-port read-before-write on a block family", 54,
         [](BLOCK_RAM& d) {
             single_port(d);
             set(d, {{"port_a_read_during_write_mode", "old_data"}});
         },
         {m(23853, "WYSIWYG RAM primitive " + k_name +
                       " in operation mode \"single_port\" uses an unsupported value for parameter "
                       "\"port_a_read_during_write_mode\" ")}},
        {"single-port read-before-write allowed by the switch", 54,
         [](BLOCK_RAM& d) {
             single_port(d);
             set(d, {{"port_a_read_during_write_mode", "old_data"}});
             // The design is that of the row before. The switch lifts the limit on old_data in
             // single port, much as its Tessin counterpart does in true dual port.
             cfg_set_on("dk_enable_sp_read_before_write_modes");
         },
         {}},
        {"unused clear 0 on a constant is dropped", 1, [](BLOCK_RAM& d) { d.tie("aclr0", '0'); }, {}, {"aclr0"}},
        {"unused clear 0 on a signal", 1, [](BLOCK_RAM& d) { d.tie("aclr0", 's'); }, {bad_connection("clr0")}},
        {"clock enable 1 on a signal without clock 1", 1, [](BLOCK_RAM& d) { d.tie("ena1", 's'); },
         {m(23859, "WYSIWYG primitive " + k_name + " must use clk1 port if ena1 port is used")}},
        {"clock enable 3 on a constant without clock 1 is dropped", 1, [](BLOCK_RAM& d) { d.tie("ena3", '1'); }, {},
         {"ena3"}},
        {"ECC on a 512 x 32 simple dual port", 1, [](BLOCK_RAM& d) { set(d, {{"enable_ecc", "true"}}); }, {}},
        {"ECC of 40 bits asked for", 1,
         [](BLOCK_RAM& d) {
             set(d, {{"enable_ecc", "true"}});
             // The row before passes with the same design and the same enable_ecc. Once the 40-bit
             // form is allowed, 32 data bits are no longer accepted and 23870 is reported.
             cfg_set_on("dravik_allow_x40_ecc");
         },
         {m(23870, "WYSIWYG RAM Primitive " + k_name +
                       " enables the ECC feature, which only can be implemented in 512 (depth) by 32 (width) in simple "
                       "dual-port mode.")}},
        {"self-test without its switch", 1, [](BLOCK_RAM& d) { set(d, {{"bist_ena", "true"}}); },
         {illegal("bist_ena")}},
    });
}

// Needs no fixture, because the visits are called directly. The error has to carry the failed
// condition and the source file of the family.
TEST(RamcellLegalityBlock, NullInstanceIsAnInternalErrorOfTheFamilyFile) {
    // The condition is compared as literal text, so its spacing matters: the LUTRAM visits give
    // "wys != 0" and the block visits "wys!=0".
    const struct {
        RAM_VISIT visit;
        const char* condition;
        const char* file;
    } rows[] = {
        {&RAMCELL_PARAM_LEGALITY::visit_tessin_lutram, "wys != 0", "synth/ramcell/ramcell_param_legality_tessin"},
        {&RAMCELL_PARAM_LEGALITY::visit_ombrel_lutram, "wys != 0", "synth/ramcell/ramcell_param_legality_ombrel"},
        {&RAMCELL_PARAM_LEGALITY::visit_fenwyr_lutram, "wys != 0", "synth/ramcell/ramcell_param_legality_fenwyr"},
        {&RAMCELL_PARAM_LEGALITY::visit_dravik_lutram, "wys != 0", "synth/ramcell/ramcell_param_legality_dravik"},
        {&RAMCELL_PARAM_LEGALITY::visit_tessin_b20k, "wys!=0", "synth/ramcell/ramcell_param_legality_tessin"},
        {&RAMCELL_PARAM_LEGALITY::visit_ombrel_b20k, "wys!=0", "synth/ramcell/ramcell_param_legality_ombrel"},
        {&RAMCELL_PARAM_LEGALITY::visit_fenwyr_b20k, "wys!=0", "synth/ramcell/ramcell_param_legality_fenwyr"},
        {&RAMCELL_PARAM_LEGALITY::visit_dravik_b20k, "wys!=0", "synth/ramcell/ramcell_param_legality_dravik"},
    };
    for (const auto& row : rows) {
        RAMCELL_PARAM_LEGALITY legality;
        // The parentheses around the member access are required, because a call binds more tightly
        // than the .* operator.
        std::string error = internal_error_of([&] { (legality.*row.visit)(nullptr); });
        // Cuts the error at its last colon, so the comparison covers the condition and the file
        // name but not what follows them.
        EXPECT_EQ(error.substr(0, error.rfind(':')), std::string(row.condition) + " @" + row.file);
    }
}

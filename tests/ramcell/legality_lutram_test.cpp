/*
 * Checks the LUT RAM visitors of four families by building an atom, running one visitor on it and
 * comparing the posted messages and the result flag. Most tests start from a small RAM that passes
 * and then change a few parameters or connections, so that the messages can be traced to that
 * change. Messages are compared as whole lists, which makes their order and any repeats part of
 * the expectation. The family entry supplies both the atom type and the matching visitor, while
 * the device family is a separate argument of the run.
 */
#include <gtest/gtest.h>

#include "legality_fixture.h"

namespace {

using VISIT = void (RAMCELL_PARAM_LEGALITY::*)(DDM_INSTANCE*);

// Builds the same "<ID> <text>" form that run() puts in its messages, so expected and posted lists
// compare as plain strings. The helpers below spell the instance name as "ram".
std::string m(int id, const std::string& text) { return std::to_string(id) + " " + text; }
std::string missing(const char* p) { return m(23840, "WYSIWYG RAM primitive \"ram\" must have " + std::string(p) + " parameter"); }
std::string bad_value(const char* p) {
    return m(23839, "Can't recognize value for " + std::string(p) + " parameter for WYSIWYG RAM primitive \"ram\"");
}
// Takes the port's name as worded in the message, such as "Port A, Address", not the cell's port
// name addra.
std::string mismatch(const char* port, const char* p) {
    return m(23841, "WYSIWYG RAM primitive \"ram\" uses " + std::string(port) + " port, which is inconsistent with " +
                        p + " parameter value");
}

// The default type 87 is the one k_tessin uses; tests of another family must pass that family's
// type.
struct LUTRAM : RAM_ATOM {
    explicit LUTRAM(CDB_WYSIWYG_TYPE type = 87) : RAM_ATOM(type, RAM_KIND::LUTRAM) {}
    // A 32 x 1 RAM written through port A, read through port B.
    void legal() {
        // The values have to agree with each other: addresses 0 to 31 make 32 words, which fit the
        // depth of 32 and need exactly 5 address lines. Changing one of them usually calls for
        // changing another, or several rules report at once.
        params({{WYS_DV_EC_LOGICAL_RAM_NAME, "mem"},
                {WYS_DV_EC_LOGICAL_RAM_DEPTH, "32"},
                {WYS_DV_EC_LOGICAL_RAM_WIDTH, "1"},
                {WYS_DV_EC_FIRST_ADDRESS, "0"},
                {WYS_DV_EC_LAST_ADDRESS, "31"},
                {WYS_LUTRAM_DATA_WIDTH, "1"},
                {WYS_LUTRAM_FIRST_BIT_NUMBER, "0"},
                {WYS_DV_EC_ADDRESS_WIDTH, "5"}});
        // Starting from a fresh atom this uses nets n0 for datain, n1 to n5 for addra, n6 to n10
        // for addrb, n11 for clk0 and n12 for ena.
        tie("datain", 's');
        // Five of the six address bits, to match the address width above. Also left open are
        // byteena, clk1 and clr, which the cases on unconnected ports rely on.
        tie("addra", 's', 5);
        tie("addrb", 's', 5);
        tie("clk0", 's');
        tie("ena", 's');
    }
};

// Keeps an atom type and its visitor together, so that a test cannot pair the atom of one family
// with the rules of another by accident.
struct FAMILY {
    CDB_WYSIWYG_TYPE type;
    VISIT visit;
};
const FAMILY k_tessin{87, &RAMCELL_PARAM_LEGALITY::visit_tessin_lutram};
const FAMILY k_ombrel{79, &RAMCELL_PARAM_LEGALITY::visit_ombrel_lutram};
const FAMILY k_fenwyr{54, &RAMCELL_PARAM_LEGALITY::visit_fenwyr_lutram};
const FAMILY k_dravik{10, &RAMCELL_PARAM_LEGALITY::visit_dravik_lutram};

}  // namespace

TEST(RamcellLegalityLutram, LegalRamPassesInEveryFamily) {
    for (const FAMILY& f : {k_tessin, k_ombrel, k_fenwyr, k_dravik}) {
        LUTRAM d(f.type);
        d.legal();
        // Runs with the default device family 1, under which all four visitors accept five address
        // lines.
        LEGALITY_RUN r = d.run(f.visit);
        EXPECT_TRUE(r.result) << f.type;
        EXPECT_EQ(r.messages, std::vector<std::string>{}) << f.type;
    }
}

// Nothing is set or tied, so the messages show which parameters are required and in what order
// they are looked for. The connection rules add no message here.
TEST(RamcellLegalityLutram, EmptyInstanceListsItsMissingParametersInRuleOrder) {
    LUTRAM d;
    LEGALITY_RUN r = d.run(k_tessin.visit);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.messages, (std::vector<std::string>{missing(WYS_DV_EC_LOGICAL_RAM_NAME), missing(WYS_DV_EC_LOGICAL_RAM_DEPTH),
                                                     missing(WYS_DV_EC_LOGICAL_RAM_WIDTH), missing(WYS_DV_EC_FIRST_ADDRESS),
                                                     missing(WYS_DV_EC_LAST_ADDRESS), missing(WYS_LUTRAM_DATA_WIDTH),
                                                     missing(WYS_LUTRAM_FIRST_BIT_NUMBER), missing(WYS_DV_EC_ADDRESS_WIDTH)}));
    // Must come after the first run: with this setting on, the same empty atom gives no message
    // and a true result.
    cfg_set_on("disable_sgate_lutram_legality_check");
    r = d.run(k_tessin.visit);
    EXPECT_TRUE(r.result);
    EXPECT_TRUE(r.messages.empty());
}

TEST(RamcellLegalityLutram, EdgeCases) {
    // The two texts below are shared by cases that break the same rule in different ways.
    const std::string inconsistent_address =
        m(23844, "WYSIWYG primitive \"ram\" has inconsistent parameter values address_width and first_address and last_address");
    const std::string too_big = m(23845, "WYSIWYG RAM primitive \"ram\" has too many bits");
    // One row is one change to the legal RAM. An empty message list means that the visit must
    // pass, as the result is derived from it.
    struct CASE {
        const char* what;
        FAMILY family;
        // Decides how six address lines are judged: the Tessin visitor reports too many lines on
        // device 44 but inconsistent values on 52, while the Fenwyr visitor reports too many lines
        // on 52.
        DEV_FAMILY_ENUM device;
        std::function<void(LUTRAM&)> change;
        std::vector<std::string> messages;
    } cases[] = {
        {"unused in any case is absent", k_tessin, 1,
         [](LUTRAM& d) { d.set(WYS_DV_EC_LOGICAL_RAM_NAME, std::string("UnUsed")); },
         {missing(WYS_DV_EC_LOGICAL_RAM_NAME)}},
        {"an empty text is present", k_tessin, 1, [](LUTRAM& d) { d.set(WYS_DV_EC_LOGICAL_RAM_NAME, std::string("")); },
         {bad_value(WYS_DV_EC_LOGICAL_RAM_NAME)}},
        {"digits then letters read as the digits", k_tessin, 1,
         [](LUTRAM& d) { d.set(WYS_DV_EC_LOGICAL_RAM_DEPTH, std::string("32kb")); }, {}},
        {"a text that is no number is reported", k_tessin, 1,
         [](LUTRAM& d) { d.set(WYS_LUTRAM_FIRST_BIT_NUMBER, std::string("x1")); }, {bad_value(WYS_LUTRAM_FIRST_BIT_NUMBER)}},
        {"a negative number is reported", k_tessin, 1,
         [](LUTRAM& d) { d.set(WYS_LUTRAM_FIRST_BIT_NUMBER, std::string("-1")); }, {bad_value(WYS_LUTRAM_FIRST_BIT_NUMBER)}},
        {"a number beyond 32 bits is reported", k_tessin, 1,
         [](LUTRAM& d) { d.set(WYS_LUTRAM_FIRST_BIT_NUMBER, std::string("4294967296")); },
         {bad_value(WYS_LUTRAM_FIRST_BIT_NUMBER)}},
        {"data width 2", k_tessin, 1,
         [](LUTRAM& d) {
             // Raised so that two data bits still fit in the logical width and only the data width
             // itself is at fault. The size message follows because 32 words of 2 bits make 64
             // bits, twice what legal() uses.
             d.set(WYS_DV_EC_LOGICAL_RAM_WIDTH, std::string("4"));
             d.set(WYS_LUTRAM_DATA_WIDTH, std::string("2"));
         },
         {bad_value(WYS_LUTRAM_DATA_WIDTH), too_big}},
        {"33 words", k_tessin, 1,
         [](LUTRAM& d) {
             // The depth goes up as well, because a last address of 32 is not below a depth of 32
             // and would be rejected as a bad value, as in the next case. Addresses 0 to 32 are 33
             // words and need six lines, so both five-bit buses and the address width disagree
             // with the span, and 33 bits are one too many.
             d.set(WYS_DV_EC_LOGICAL_RAM_DEPTH, std::string("64"));
             d.set(WYS_DV_EC_LAST_ADDRESS, std::string("32"));
         },
         {mismatch("Port A, Address", WYS_DV_EC_LAST_ADDRESS), inconsistent_address,
          mismatch("Port B, Address", WYS_DV_EC_LAST_ADDRESS), too_big}},
        {"last address at the depth", k_tessin, 1, [](LUTRAM& d) { d.set(WYS_DV_EC_LOGICAL_RAM_DEPTH, std::string("31")); },
         {bad_value(WYS_DV_EC_LAST_ADDRESS)}},
        {"six address lines on a short-address family", k_tessin, 44,
         [](LUTRAM& d) { d.set(WYS_DV_EC_ADDRESS_WIDTH, std::string("6")); },
         {m(23887, "WYSIWYG ALC640 primitive \"ram\" has too many address lines on Port A port")}},
        {"six address lines elsewhere", k_tessin, 52, [](LUTRAM& d) { d.set(WYS_DV_EC_ADDRESS_WIDTH, std::string("6")); },
         {inconsistent_address}},
        {"six address lines on the Fenwyr short-address family", k_fenwyr, 52,
         [](LUTRAM& d) { d.set(WYS_DV_EC_ADDRESS_WIDTH, std::string("6")); },
         {m(23887, "WYSIWYG ALC640 primitive \"ram\" has too many address lines on Port A port")}},
        {"port B bus alone misfits the span: reported twice", k_tessin, 1, [](LUTRAM& d) { d.tie("addrb", 's'); },
         {mismatch("Port B, Address", WYS_DV_EC_LAST_ADDRESS), mismatch("Port B, Address", WYS_DV_EC_LAST_ADDRESS)}},
        {"connectivity off accepts wide address buses", k_tessin, 1,
         [](LUTRAM& d) {
             // Ties all six bits of both buses although the address width says 5. In the case
             // above, the wide port B bus alone gives two messages; here the OFF setting must
             // silence them.
             d.tie("addra", 's');
             d.tie("addrb", 's');
             d.set("CONNECTIVITY_CHECKING", std::string("OFF"));
         },
         {}},
        {"old data on a RAM never written", k_tessin, 1,
         [](LUTRAM& d) {
             // A clock on the power net is connected but never toggles, so the RAM counts as never
             // written and a mixed-port mode is refused.
             d.tie("clk0", '1');
             d.set(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, std::string("old_data"));
         },
         {m(23838, "When in its current operating mode, WYSIWYG RAM primitive \"ram\" cannot have "
                   "mixed_port_feed_through_mode parameter")}},
        {"clock enable on ground: not written (by value)", k_tessin, 1,
         [](LUTRAM& d) {
             // The clock is still a live signal here. The grounded enable alone makes the RAM
             // unwritten, so the check has to look at the net's value and not just at whether the
             // port is connected.
             d.tie("ena", '0');
             d.set(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, std::string("new_data"));
         },
         {m(23838, "When in its current operating mode, WYSIWYG RAM primitive \"ram\" cannot have "
                   "mixed_port_feed_through_mode parameter")}},
        {"two byte-enable bits used", k_tessin, 1,
         [](LUTRAM& d) {
             // One data bit with a byte size of 1 leaves room for one mask. Two connected bits
             // break the port rule and the width of 2 breaks the parameter rule, hence two
             // messages.
             d.tie("byteena", 's');
             d.params({{WYS_LUTRAM_BYTEENA_WIDTH, "2"}, {WYS_LUTRAM_BYTE_SIZE, "1"}});
         },
         {m(23843, "WYSIWYG RAM primitive \"ram\" has too many byte enable masks on Port A port"),
          m(23844, "WYSIWYG primitive \"ram\" has inconsistent parameter values lutram_byte_size and "
                   "lutram_byte_enable_width")}},
        {"byte size 2", k_tessin, 1, [](LUTRAM& d) { d.set(WYS_LUTRAM_BYTE_SIZE, std::string("2")); },
         {m(23836, "Illegal value 2 for port_a_byte_size parameter in WYSIWYG primitive \"ram\" -- value must be no "
                   "larger than 1")}},
        {"sclear without clr", k_tessin, 1,
         [](LUTRAM& d) { d.set(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, std::string(WYS_MORWEN_SCLEAR)); },
         {m(23846, "WYSIWYG RAM primitive \"ram\" has the use of clr port declared, but the port is unconnected")}},
        {"sclear without clr passes on Dravik", k_dravik, 1,
         [](LUTRAM& d) { d.set(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, std::string(WYS_MORWEN_SCLEAR)); }, {}},
        {"clock 1 named but not connected", k_ombrel, 1,
         [](LUTRAM& d) { d.set(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, std::string("clock1")); },
         {m(23846, "WYSIWYG RAM primitive \"ram\" has the use of clk1 port declared, but the port is unconnected")}},
        {"no clock but clock 1 connected", k_ombrel, 1,
         [](LUTRAM& d) {
             // legal() leaves clk1 open, so it has to be tied for this case. The case before is
             // the reverse: the parameter names clock1 and the port is missing.
             d.tie("clk1", 's');
             d.set(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, std::string("none"));
         },
         {bad_value(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK)}},
    };
    for (const CASE& c : cases) {
        // A new atom for every row, so no parameter or connection carries over from the row
        // before.
        LUTRAM d(c.family.type);
        d.legal();
        // Runs after legal() so that its settings replace the legal ones.
        c.change(d);
        LEGALITY_RUN r = d.run(c.family.visit, c.device);
        EXPECT_EQ(r.messages, c.messages) << c.what;
        // Holds because no row here expects a mere warning; a warning posts a message and leaves
        // the result true, as the next test shows.
        EXPECT_EQ(r.result, c.messages.empty()) << c.what;
    }
}

// A byte-enable bit on the power net outside a bus corrects a width of 0
// (with a warning) on Tessin; Dravik never corrects and never warns.
TEST(RamcellLegalityLutram, ByteEnableWidthCorrectionDiffersByFamily) {
    // Runs the same atom through Fenwyr, which corrects the width, and Dravik, which does not.
    for (const FAMILY& f : {k_fenwyr, k_dravik}) {
        LUTRAM d(f.type);
        d.legal();
        // Only bit 0 is tied, and to power, so one byte-enable bit is in use with a constant
        // value.
        d.tie("byteena", '1', 1);
        // A width of 0 contradicts the connected bit, while the port A width set next says 1. That
        // conflict is what the two families settle differently.
        d.set(WYS_LUTRAM_BYTEENA_WIDTH, std::string("0"));
        d.set(WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, std::string("1"));
        LEGALITY_RUN r = d.run(f.visit);
        // The corrected value is 1, the number of bits tied. The message is a warning only, so the
        // result stays true.
        if (f.type == k_fenwyr.type) {
            EXPECT_EQ(r.messages, std::vector<std::string>{m(23842, "Correcting WYSIWYG RAM primitive \"ram\" "
                                                                    "lutram_byte_enable_width parameter value to 1 since "
                                                                    "using Port A, Byte-Enable Masks port")});
            EXPECT_TRUE(r.result);
        } else {
            // The same conflict is an error here: the 0 is kept and reported as inconsistent with
            // the port in use.
            EXPECT_EQ(r.messages, std::vector<std::string>{mismatch("Port A, Byte-Enable Masks", WYS_LUTRAM_BYTEENA_WIDTH)});
            EXPECT_FALSE(r.result);
        }
    }
}

/*
 * Exercises the two steps that handle an atom's parameters: process_parameters(), which checks
 * values and wiring and may edit the instance, and post_process_parameters(), which copies modes,
 * LUT mask and power-up state to a CDB_SGATE_WYSIWYG node. Tests wire up a small cell, run one or
 * both steps, and compare the return value, the posted message ids and the resulting node. The
 * lower-level readers for masks, bit strings and parameters by identifier are tested on their own.
 * Switches set through cfg are global and must be in place before the step that is to see them.
 */
#include <gtest/gtest.h>

#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "synth_nlutil_helper_sys.h"
#include "nlutil_atom_fixture.h"
#include "nlutil_atom_param_internal.h"
#include "wys/wys_params.h"

namespace {

// Atoms with the ports their rules look at.
struct CELL : ATOM_DESIGN {
    CELL(CDB_WYSIWYG_TYPE t, const std::vector<PORT>& ports) : ATOM_DESIGN(t, "cell" + std::to_string(t), {}, ports) {}
    // Without a net the port gets a fresh one named after it, for example n_clrn, so it counts as
    // driven by a live signal.
    void connect(const char* port, DDM_NET* net = nullptr) {
        inst->find_inst_port(port)->connect(net ? net : DDM_NET::allocate(inst->get_parent(), std::string("n_") + port));
    }
    // Connects to the parent's constant net. The rules treat such a port differently from one on a
    // live net.
    void tie(const char* port, bool value) {
        inst->find_inst_port(port)->connect(nlutil_get_or_create_constant_net(inst->get_parent(), value));
    }
    // A new processing object is used for each call, so a failure recorded by one call cannot
    // affect the next.
    bool process() {
        NLUTIL_ATOM_PARAM_PROCESSING p;
        return p.process_parameters(inst);
    }
    // Runs the second step alone; nothing here requires process() to have been called. The two
    // namespaces start empty.
    bool post(CDB_SGATE_WYSIWYG& node) {
        NLUTIL_ATOM_PARAM_PROCESSING p;
        HDB_NAMESPACE cap, flat;
        return p.post_process_parameters(inst, &node, &cap, &flat);
    }
};

const std::vector<ATOM_DESIGN::PORT> k_ff_ports = {{"asdata", 'i', 1, WYS_PORT_FF_ASDATA},
                                                   {"aload", 'i', 1, WYS_PORT_FF_ALOAD},
                                                   {"sload", 'i', 1, WYS_PORT_FF_SLOAD},
                                                   {"clrn", 'i', 1, WYS_PORT_FF_CLRN},
                                                   {"q", 'o', 1, WYS_OPORT_Q}};

// The last number is the port type the rules look ports up by. Input and output types are numbered
// separately.
const std::vector<ATOM_DESIGN::PORT> k_lgcell_ports = {
    {"dataa", 'i', 1, 12},    {"datab", 'i', 1, 13},  {"datac", 'i', 1, 14}, {"datad", 'i', 1, 15},
    {"datae", 'i', 1, 16},    {"dataf", 'i', 1, 17},  {"datag", 'i', 1, 18}, {"sharein", 'i', 1, 273},
    {"combout", 'o', 1, 9},   {"sumout", 'o', 1, 8},  {"cout", 'o', 1, 0},   {"shareout", 'o', 1, 256}};

const std::vector<ATOM_DESIGN::PORT> k_module_ports = {{"a", 'i', 1, 12}, {"q", 'o', 1, 9}};

// Inputs A to F only. The seventh input, datag, is left out so that a cell starts with it open.
constexpr const char* k_data_ports[] = {"dataa", "datab", "datac", "datad", "datae", "dataf"};

}  // namespace

TEST(NlutilLutMask, ReadingRule) {
    // 16 ones, 47 zeros and a final one; read with the highest bit first this is
    // 0xFFFF000000000001.
    const std::string bin64 = "1111111111111111000000000000000000000000000000000000000000000001";
    // A mask must have exactly 16 hexadecimal or 64 binary digits, with an optional 64'h or 64'b
    // prefix in either case. Without a prefix the length picks the base. So 15 or 17 digits fail,
    // and so does a width other than 64.
    struct CASE {
        std::string text;
        bool legal;
        uint64_t value;
    } cases[] = {
        {"64'hdeadbeefdeadbeef", true, 0xDEADBEEFDEADBEEFull},
        {"FFFF000000000000", true, 0xFFFF000000000000ull},
        {"64'b" + bin64, true, 0xFFFF000000000001ull},
        {bin64, true, 0xFFFF000000000001ull},
        {"64'H" + std::string(15, 'F'), false, 0},
        {"64'H" + std::string(17, 'F'), false, 0},
        {"32'hFFFF", false, 0},
        {"64'H" + bin64, false, 0},  // 68 characters but not the binary prefix
        {bin64.substr(0, 63) + "2", false, 0},
        {"12345678ZZZZZZZZ", false, 0},  // a tail that is no number is no mask
        {"", false, 0},
    };
    for (const CASE& c : cases) {
        NLUTIL_LUT_MASK m = nlutil_read_lut_mask(c.text);
        EXPECT_EQ(m.legal, c.legal) << c.text;
        // The value is compared only for a legal mask; callers must test the flag first.
        if (c.legal) {
            EXPECT_EQ(m.value, c.value) << c.text;
        }
    }
}

// Which step reports a bad mask depends on the type: 71 reports in both, 62 and 45 only while
// processing. An absent or UNUSED mask gives 23380; one that cannot be read, such as 64'h12 with 2
// digits instead of 16, gives 23379.
TEST(NlutilLogicCell, MaskErrorsOfModulesAndCells) {
    struct CASE {
        CDB_WYSIWYG_TYPE type;
        const char* mask;  // nullptr = absent
        std::vector<MSG_ID> processing;
        std::vector<MSG_ID> post;
    } cases[] = {
        {71, nullptr, {23380}, {23380}},  // the Ombrel module reports in both steps
        {71, "64'h12", {23379}, {23379}},
        {71, "64'h00000000000000FF", {}, {}},
        {62, "64'h12", {23379}, {}},      // the Fenwyr module keeps quiet after processing
        {45, nullptr, {23380}, {}},
        {45, "UNUSED", {23380}, {}},
        {45, "xyz", {23379}, {}},
    };
    for (const CASE& c : cases) {
        CELL cell(c.type, k_module_ports);
        if (c.mask) cell.set(WYS_DV_LGCELL_LUT_MASK, std::string(c.mask));
        POSTED processing;
        EXPECT_EQ(cell.process(), c.processing.empty()) << c.type;
        EXPECT_EQ(posted_ids(processing), c.processing) << c.type;
        // A second collector, so the processing messages do not count towards the second step.
        POSTED post;
        CDB_SGATE_WYSIWYG node(nullptr, c.type);
        // A marker value that no case sets, used to see whether post-processing writes the mask.
        node.set_lutmask(CDB_LUTMASK(0xAAAAAAAAAAAAAAAAull));
        EXPECT_EQ(cell.post(node), c.post.empty()) << c.type;
        EXPECT_EQ(posted_ids(post), c.post) << c.type;
        // Depends on the processing list, not on the post list: types 62 and 45 return true from
        // the second step even with a bad mask, and yet leave the node's mask untouched.
        uint64_t expected = c.processing.empty() ? 0xFFull : 0xAAAAAAAAAAAAAAAAull;
        EXPECT_EQ(node.get_lutmask().imask(), expected) << c.type;
    }
}

TEST(NlutilLogicCell, ModeBitsAndControls) {
    {
        CELL cell(62, k_module_ports);
        // Three digits make no legal mask, but type 62 does not report that in this step, so the
        // modes are still copied and the call succeeds.
        cell.set(WYS_DV_LGCELL_LUT_MASK, std::string("64'hbad"));
        cell.set(WYS_DONT_TOUCH, std::string("ON"));
        cell.set(WYS_FW_LOGIC_MODULE_QFBKA_CTRL, std::string("off"));
        cell.set(WYS_FW_LOGIC_MODULE_QFBKB_CTRL, std::string("on"));
        CDB_SGATE_WYSIWYG node(nullptr, 62);
        EXPECT_TRUE(cell.post(node));
        // ON, off and on for don't-touch, QFBKA and QFBKB give bits 121 set, 122 clear and 123
        // set.
        EXPECT_TRUE(node.mode_is_set(121) && !node.mode_is_set(122) && node.mode_is_set(123));
    }
    {
        // A don't-touch that is neither on nor off: an error on the Ombrel
        // module, ignored on the Fenwyr cell.
        CELL module(71, k_module_ports);
        module.set(WYS_DV_LGCELL_LUT_MASK, std::string("0000000000000001"));
        module.set(WYS_DONT_TOUCH, std::string("maybe"));
        CDB_SGATE_WYSIWYG node(nullptr, 71);
        POSTED posted;
        EXPECT_FALSE(module.post(node));
        EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23387});
    }
    CELL cell(45, k_module_ports);
    cell.set(WYS_DV_LGCELL_LUT_MASK, std::string("0000000000000001"));
    cell.set(WYS_DONT_TOUCH, std::string("maybe"));
    cell.set(WYS_ZUVO_EXTENDED_LUT, std::string("On"));
    CDB_SGATE_WYSIWYG node(nullptr, 45);
    POSTED posted;
    EXPECT_TRUE(cell.post(node));
    EXPECT_TRUE(posted.all().empty());
    EXPECT_TRUE(node.mode_is_set(120));
    // The unreadable don't-touch value counts as not set on this cell.
    EXPECT_FALSE(node.mode_is_set(121));

    // Unlike don't-touch, the extended-LUT value must be readable. The mask is still legal, so
    // 23387 is the only message.
    cell.set(WYS_ZUVO_EXTENDED_LUT, std::string("sideways"));
    POSTED bad;
    EXPECT_FALSE(cell.process());
    ASSERT_EQ(posted_ids(bad), std::vector<MSG_ID>{23387});
    EXPECT_NE(bad.all()[0].text.find("EXTENDED_LUT"), std::string::npos);
}

TEST(NlutilLogicCell, FenwyrSwitchLetsAnyMaskThrough) {
    CELL cell(45, k_module_ports);
    // This switch takes effect without nlutil_read_load_switches(), unlike the adaptive cell's
    // switch further down.
    cfg_set_on("cdb_sgate_skip_wys_fenwyr_lgcell_checks");
    cell.set(WYS_DV_LGCELL_LUT_MASK, std::string("12345678ZZZZZZZZ"));
    POSTED posted;
    EXPECT_TRUE(cell.process());
    CDB_SGATE_WYSIWYG node(nullptr, 45);
    EXPECT_TRUE(cell.post(node));
    EXPECT_TRUE(posted.all().empty());
    // The leading digits 12345678 are kept and the tail is dropped, although
    // nlutil_read_lut_mask() calls the same text illegal.
    EXPECT_EQ(node.get_lutmask().imask(), CDB_LUTMASK(0x12345678ull).imask());
}

TEST(NlutilFlipFlop, LoadPortRules) {
    // An aload on a live net needs data, but one tied low does not. Data alone gives 23455, and
    // adding the tied aload removes that message. With both loads live and no data there is one
    // message per load port: 23453 for aload, 23454 for sload.
    struct CASE {
        const char* name;
        // The lambdas capture nothing, which lets them convert to a plain function pointer.
        void (*wire)(CELL&);
        std::vector<MSG_ID> ids;
    } cases[] = {
        {"nothing", [](CELL&) {}, {}},
        {"aload tied low, no data", [](CELL& c) { c.tie("aload", false); }, {}},
        {"data with aload tied low", [](CELL& c) { c.tie("aload", false), c.connect("asdata"); }, {}},
        {"data, no load", [](CELL& c) { c.connect("asdata"); }, {23455}},
        {"aload, no data", [](CELL& c) { c.connect("aload"); }, {23453}},
        {"both loads, no data", [](CELL& c) { c.connect("aload"), c.connect("sload"); }, {23453, 23454}},
        {"sload and data", [](CELL& c) { c.connect("sload"), c.connect("asdata"); }, {}},
    };
    for (const CASE& c : cases) {
        CELL cell(37, k_ff_ports);
        c.wire(cell);
        POSTED posted;
        EXPECT_EQ(cell.process(), c.ids.empty()) << c.name;
        EXPECT_EQ(posted_ids(posted), c.ids) << c.name;
    }
    // The same rule on type 46, here for the wording. The size assertion protects the index that
    // follows.
    CELL cell(46, k_ff_ports);
    cell.connect("asdata");
    POSTED posted;
    cell.process();
    ASSERT_EQ(posted.all().size(), 1u);
    EXPECT_EQ(posted.all()[0].text,
              "WYSIWYG LGCELL flipflop primitive \"ram\" must use aload port or sload port if asdata port is used");
}

// Power-up high or low is taken; any other value is an error. The cell's
// clear keeps the sense the design gives it.
TEST(NlutilFlipFlop, PowerUpAndClearSense) {
    // The given flag is what separates an explicit low from a value that was not accepted, since
    // high is false in both.
    struct CASE {
        const char* power_up;
        bool ok;
        bool high, given;
    } cases[] = {{"HIGH", true, true, true}, {"low", true, false, true}, {"dont_care", false, false, false}};
    for (const CASE& c : cases) {
        CELL cell(73, k_ff_ports);
        cell.set(WYS_DV_IO_POWER_UP, std::string(c.power_up));
        cell.connect("clrn");
        POSTED posted;
        EXPECT_EQ(cell.process(), c.ok) << c.power_up;
        if (!c.ok) {
            ASSERT_EQ(posted_ids(posted), std::vector<MSG_ID>{23387});
            EXPECT_NE(posted.all()[0].text.find("POWER_UP"), std::string::npos);
        }
        EXPECT_FALSE(gtn_iport_is_inverted(cell.inst->find_inst_port("clrn")));
        CDB_SGATE_WYSIWYG node(nullptr, 73);
        // Also run after a failed first step: a rejected power-up must leave the node without one.
        cell.post(node);
        EXPECT_EQ(node.is_power_up_high(), c.high) << c.power_up;
        EXPECT_EQ(node.is_power_up_given(), c.given) << c.power_up;
    }
}

TEST(NlutilFlipFlop, FenwyrLatchAndBypassBits) {
    CELL cell(46, k_ff_ports);
    // These two take true and false, in any case, where the switches above take on and off.
    cell.set(WYS_DV_FF_IS_LATCH, std::string("TRUE"));
    cell.set(WYS_DV_FF_BYPASSED, std::string("false"));
    CDB_SGATE_WYSIWYG node(nullptr, 46);
    EXPECT_TRUE(cell.post(node));
    EXPECT_TRUE(node.mode_is_set(125));
    EXPECT_FALSE(node.mode_is_set(124));
}

// ---------------------------------------------------------------------------
// The adaptive logic cell

namespace {

// Starts from a cell with inputs A to F and combout on live nets and the other ports open. A case
// then removes or adds connections.
struct ALM : CELL {
    ALM() : CELL(9, k_lgcell_ports) {
        for (const char* p : k_data_ports) connect(p);
        connect("combout");
    }
    // Padded to 16 digits: 0xFFFF becomes 64'h000000000000FFFF. Without the zeros the mask would
    // have the wrong length and be rejected.
    void mask(uint64_t value) { set(WYS_DV_LGCELL_LUT_MASK, nlutil_safe_sprintf("64'h%016llX", (unsigned long long)value)); }
};

}  // namespace

TEST(NlutilAdaptiveCell, UnconnectedInputsTheMaskUses) {
    // Mask bit n is the output for input pattern n, with A as the lowest bit of n. 0xAA..
    // therefore follows A alone and 0xCC.. follows B alone, which is why an open A matters in the
    // first case and not in the second.
    struct CASE {
        const char* name;
        uint64_t mask;
        void (*wire)(ALM&);
        std::vector<MSG_ID> ids;
        const char* debug;  // a debug line expected, or ""
    } cases[] = {
        {"A open, mask uses A", 0xAAAAAAAAAAAAAAAAull,
         [](ALM& c) { c.inst->find_inst_port("dataa")->disconnect(); }, {23452},
         "WYS lgcell comb has combout connected, no data A, mask 64'HAAAAAAAAAAAAAAAA"},
        {"A open, mask ignores A", 0xCCCCCCCCCCCCCCCCull,
         [](ALM& c) { c.inst->find_inst_port("dataa")->disconnect(); }, {}, ""},
        {"sum used, shared, F2 uses A", 0x0000AAAA0000AAAAull,
         [](ALM& c) {
             // From the low end the 16-bit quarters are AAAA, 0000, AAAA and 0000, so A matters in
             // the first and third. sharein is connected because shared arithmetic without it is
             // an error of its own.
             c.inst->find_inst_port("dataa")->disconnect();
             c.inst->find_inst_port("combout")->disconnect();
             c.connect("sumout");
             c.connect("sharein");
             c.set(WYS_ZUVO_SHARED_ARITH, std::string("on"));
         },
         {23452}, "WYS lgcell comb has sumout or cout connected, no data A, F0 mask"},
        {"E tied, only sum used", 0xFFFF0000FFFF0000ull,
         [](ALM& c) {
             // This mask depends on E alone, yet E on a constant net brings no message when only
             // the carry output is used. The port is disconnected before it is tied.
             c.inst->find_inst_port("combout")->disconnect();
             c.inst->find_inst_port("datae")->disconnect();
             c.tie("datae", true);
             c.connect("cout");
         },
         {}, ""},
        {"extended with an input open", 0xFFFFull,
         [](ALM& c) {
             // The mask 0xFFFF depends on F, but in extended mode the open input is reported once
             // as 23451 and not also as 23452.
             c.set(WYS_ZUVO_EXTENDED_LUT, std::string("on"));
             c.inst->find_inst_port("dataf")->disconnect();
         },
         {23451}, ""},
        {"mask with a tail that is no number", 0, [](ALM& c) { c.set(WYS_DV_LGCELL_LUT_MASK, std::string("12345678ZZZZZZZZ")); },
         {23379}, ""},
        {"shared without share in", 0xFFFFull, [](ALM& c) { c.set(WYS_ZUVO_SHARED_ARITH, std::string("on")); },
         {23450}, ""},
    };
    for (const CASE& c : cases) {
        ALM cell;
        // The mask comes before the wiring, because a case may replace it, as the one with the
        // unreadable tail does.
        cell.mask(c.mask);
        c.wire(cell);
        // Both collectors must exist before process() runs, or its output would be missed.
        DEBUG_CAPTURE debug(2);
        POSTED posted;
        EXPECT_EQ(cell.process(), c.ids.empty()) << c.name;
        EXPECT_EQ(posted_ids(posted), c.ids) << c.name;
        if (*c.debug) {
            EXPECT_NE(debug.text().find(c.debug), std::string::npos) << c.name << "\n" << debug.text();
        }
    }
}

TEST(NlutilAdaptiveCell, ConstantsOnTheSeventhInputAndOnEAreDropped) {
    ALM cell;
    cell.mask(0xFFFF0000FFFF0000ull);
    cell.tie("datag", false);
    cell.inst->find_inst_port("combout")->disconnect();
    cell.connect("sumout");
    cell.inst->find_inst_port("datae")->disconnect();
    cell.tie("datae", false);
    EXPECT_TRUE(cell.process());
    // Processing changes the netlist: the constants are taken off both ports, so code that runs
    // later sees them as open.
    EXPECT_EQ(cell.inst->find_inst_port("datag")->get_net(), nullptr);
    EXPECT_EQ(cell.inst->find_inst_port("datae")->get_net(), nullptr);
}

TEST(NlutilAdaptiveCell, PostProcessingCopiesModesAndMask) {
    ALM cell;
    cell.mask(0x123456789ABCDEF0ull);
    // sharein is open here. process() would report that as 23450; post-processing does not repeat
    // the check.
    cell.set(WYS_ZUVO_SHARED_ARITH, std::string("ON"));
    cell.set(WYS_DONT_TOUCH, std::string("on"));
    CDB_SGATE_WYSIWYG node(nullptr, 9);
    EXPECT_TRUE(cell.post(node));
    // Bit 118 is shared arithmetic, 121 don't-touch and 120 the extended LUT, which was not set.
    EXPECT_TRUE(node.mode_is_set(118) && node.mode_is_set(121) && !node.mode_is_set(120));
    EXPECT_EQ(node.get_lutmask().imask(), 0x123456789ABCDEF0ull);
}

TEST(NlutilAdaptiveCell, SkipSwitchLeavesOnlyModeErrors) {
    cfg_set_on("cdb_sgate_skip_wys_kestrin_lgcell_checks");
    // The switch is read into a stored copy, so this call must follow cfg_set_on() and come again
    // after cfg_reset(); otherwise the skip would stay active for later tests.
    nlutil_read_load_switches();
    ALM cell;
    // An unreadable mask, shared arithmetic without sharein and an open A: three faults that the
    // switch must silence.
    cell.set(WYS_DV_LGCELL_LUT_MASK, std::string("nothing"));
    cell.set(WYS_ZUVO_SHARED_ARITH, std::string("on"));
    cell.inst->find_inst_port("dataa")->disconnect();
    POSTED posted;
    EXPECT_TRUE(cell.process());
    EXPECT_TRUE(posted.all().empty());
    // Mode values are still checked with the switch on.
    cell.set(WYS_ZUVO_EXTENDED_LUT, std::string("bad"));
    EXPECT_FALSE(cell.process());
    EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23387});
    cfg_reset();
    nlutil_read_load_switches();
}

TEST(NlutilAtomProcessing, RerunGivesTheSameParameters) {
    CELL cell(37, k_ff_ports);
    cell.set(WYS_DV_IO_POWER_UP, std::string("high"));
    cell.connect("asdata");
    cell.connect("aload");
    EXPECT_TRUE(cell.process());
    // Counted after the first run, since that run may add parameters; the second must not add them
    // again.
    auto before = cell.inst->get_user_param_handles().size();
    EXPECT_TRUE(cell.process());
    EXPECT_EQ(cell.inst->get_user_param_handles().size(), before);
}

TEST(NlutilAtomProcessing, BitStringParameters) {
    // The last character is bit 0, so 4'b1010 gives 0, 1, 0, 1, and 8'hA5 gives the bits of 5 and
    // then those of A. Text without a prefix is read as binary, so 12 fails. Reading goes from the
    // right and stops at a bad character: 4'b10x0 fails with its one good bit left in the output.
    // Empty text is a success with no bits.
    struct CASE {
        const char* text;
        bool ok;
        std::vector<bool> bits;  // bit 0 first
    } cases[] = {
        {"4'b1010", true, {0, 1, 0, 1}},
        {"8'hA5", true, {1, 0, 1, 0, 0, 1, 0, 1}},
        {"4'B1010", true, {0, 1, 0, 1}},  // upper-case markers are markers too
        {"8'HA5", true, {1, 0, 1, 0, 0, 1, 0, 1}},
        {"0110", true, {0, 1, 1, 0}},
        {"4'b10x0", false, {0}},
        {"12", false, {}},
        {"", true, {}},
    };
    for (const CASE& c : cases) {
        // Filled beforehand to show that old content is dropped, even on failure.
        std::vector<bool> bits{true, true, true};
        EXPECT_EQ(nlutil_parse_bit_string(c.text, bits), c.ok) << c.text;
        EXPECT_EQ(bits, c.bits) << c.text;
    }
}

TEST(NlutilAtomProcessing, ParameterAccessByIdentifier) {
    struct PROCESSING : NLUTIL_ATOM_PARAM_PROCESSING {
        using NLUTIL_ATOM_PARAM_PROCESSING::get_param_int;
        using NLUTIL_ATOM_PARAM_PROCESSING::get_param_str;
        using NLUTIL_ATOM_PARAM_PROCESSING::set_param_int;
        using NLUTIL_ATOM_PARAM_PROCESSING::store_bit_parameter_to_vector;
    };
    // offset has the integer default -1, which is what reading it returns before it is set and
    // again when its value is unreadable.
    ATOM_DESIGN d(500, "prm",
                  {{1, "offset", WYS_PARAM_DATA_INT, "", {}, -1},
                   {2, "mode", WYS_PARAM_DATA_ENUM, "b", {"a", "b", "c"}},
                   {3, "init", WYS_PARAM_DATA_STRING, "4'b0000", {}}});
    PROCESSING p;
    std::string text;
    p.get_param_str(d.inst, 1, text);
    EXPECT_EQ(text, "-1");
    p.set_param_int(d.inst, 1, 7);
    EXPECT_EQ(p.get_param_int(d.inst, 1), 7);
    EXPECT_EQ(d.param("offset"), "7");
    // A value that is no number: an error, and the default.
    d.set("offset", std::string("seven"));
    POSTED posted;
    EXPECT_EQ(p.get_param_int(d.inst, 1), -1);
    EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23280});
    // get_param_int() returns just a number, so this flag and the message are the only signs that
    // the default was used because of an error.
    EXPECT_FALSE(p.m_result);
    std::vector<bool> bits;
    d.set("init", std::string("8'h0F"));
    // Returns its own success, true even though the object already carries the failure from above.
    EXPECT_TRUE(p.store_bit_parameter_to_vector(d.inst, "init", bits));
    EXPECT_EQ(bits, (std::vector<bool>{1, 1, 1, 1, 0, 0, 0, 0}));
}

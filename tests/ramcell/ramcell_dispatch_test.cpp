/*
 * Drives the calls that prepare a WYSIWYG atom's parameters, and the small helpers beside them.
 * Check-and-process works on the atom and answers with a bool and posted messages; post-process
 * copies the atom's parameters onto an SGATE node and needs two HDB namespaces. A small flip-flop
 * atom serves for the general steps, so those results do not hang on RAM rules. Where messages
 * matter, a POSTED object is made before the call to collect them. The closing tests cover the
 * geometry defaults, the flag text and the reading of grounded ports.
 */
#include <gtest/gtest.h>

#include "../nlutil/nlutil_atom_fixture.h"
#include "hdb/hdb.h"
#include "internal_error_of.h"
#include "ramcell_param_legality.h"
#include "ramcell_param_processing.h"
#include "synth_ramcell.h"
#include "wys/wys_params.h"

namespace {

// A flip-flop atom of the Ombrel family (not a RAM): one hidden parameter, one
// enumerated one and the bypass flag.
std::vector<ATOM_PARAM_SPEC> ff_params() {
    // The IDs 7001 to 7004 are how the tests look the values up on the node after post-processing.
    // The first entry is refused at a value other than its default "off" unless the switch named
    // last in it is on.
    return {
        {7001, "secret_mode", WYS_PARAM_DATA_STRING, "off", {"on", "off"}, 0, true, "allow_secret_mode"},
        {7002, "power_up", WYS_PARAM_DATA_ENUM, "low", {"low", "high", "dont_care"}},
        {7003, "ff_bypassed", WYS_PARAM_DATA_STRING, "false", {"true", "false"}},
        {7004, "width", WYS_PARAM_DATA_INT, "", {}, 4},
    };
}

struct FF_ATOM : ATOM_DESIGN {
    FF_ATOM(CDB_WYSIWYG_TYPE t = 73)
        : ATOM_DESIGN(t, "om_ff", ff_params(),
                      {{"asdata", 'i', 1, WYS_PORT_FF_ASDATA}, {"aload", 'i', 1, WYS_PORT_FF_ALOAD},
                       {"sload", 'i', 1, WYS_PORT_FF_SLOAD}, {"clrn", 'i', 1, WYS_PORT_FF_CLRN},
                       {"q", 'o', 1, WYS_OPORT_Q}}) {}
};

struct NAMESPACES {
    HDB_NAMESPACE cap;
    HDB_NAMESPACE flat;
};

}  // namespace

// The atom carries the hidden value that is refused elsewhere in these tests, so passing without a
// message shows that a pure dynamic primitive bypasses that step, whether legality is skipped or
// not.
TEST(RamcellDispatch, PureDynamicAtomPassesUntouched) {
    FF_ATOM d;
    // The lookup result is dereferenced at once, so type 73 has to be registered by now; the atom
    // is therefore built first. The copy is changed and registered again to take effect.
    WYS_PRIMITIVE prim = *WYS_INFO::find(73);
    prim.pure_dynamic = true;
    WYS_INFO::register_primitive(prim);
    d.set("secret_mode", std::string("on"));
    POSTED posted;
    for (bool skip : {false, true}) EXPECT_TRUE(ramcell_check_and_process_atom_params(d.inst, skip));
    EXPECT_TRUE(posted.all().empty());
    // Still the four declared parameters: nothing was added by processing.
    EXPECT_EQ(d.inst->get_user_param_handles().size(), 4u);
}

TEST(RamcellDispatch, HiddenParameterFailsPreprocessingButProcessingRuns) {
    FF_ATOM d;
    d.set("secret_mode", std::string("on"));
    POSTED posted;
    EXPECT_FALSE(ramcell_check_and_process_atom_params(d.inst, false));
    // Exactly one message is expected; a second one from a later step would fail here.
    ASSERT_EQ(posted_ids(posted), std::vector<MSG_ID>{23371});
    EXPECT_EQ(posted.all()[0].text, "Parameter secret_mode is not supported for WYSIWYG primitive \"ram\"");
    EXPECT_EQ(posted.all()[0].location_line, 12);
}

// Two ways past the refusal: the value equals the declared default, or the switch is on. The first
// atom is finished before the switch is set, so it passes by its value alone.
TEST(RamcellDispatch, HiddenParameterIsAcceptedAtItsDefaultOrWithItsSwitch) {
    {
        FF_ATOM d;
        d.set("secret_mode", std::string("off"));
        EXPECT_TRUE(ramcell_check_and_process_atom_params(d.inst, false));
    }
    FF_ATOM d;
    cfg_set_on("allow_secret_mode");
    d.set("secret_mode", std::string("on"));
    POSTED posted;
    EXPECT_TRUE(ramcell_check_and_process_atom_params(d.inst, false));
    EXPECT_TRUE(posted.all().empty());
}

// The same atom is run twice, and the second argument alone decides the outcome: true leaves out
// the legality step that posted 23348.
TEST(RamcellDispatch, FailedLegalityFailsAndSkippingItDoesNot) {
    ATOM_DESIGN d(254, "aux", {});  // its required file parameter is missing
    POSTED posted;
    EXPECT_FALSE(ramcell_check_and_process_atom_params(d.inst, false));
    EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23348});
    // A second collector starts empty, so the message of the first run does not count against the
    // second.
    POSTED again;
    EXPECT_TRUE(ramcell_check_and_process_atom_params(d.inst, true));
    EXPECT_TRUE(again.all().empty());
}

TEST(RamcellDispatch, PostProcessCopiesDefinedParametersAndRunsTheTypeStep) {
    FF_ATOM d;
    d.set("power_up", std::string("HIGH"));
    d.set("width", 9);
    d.set("ff_bypassed", std::string("True"));
    d.set("not_defined", std::string("x"));
    NAMESPACES ns;
    CDB_SGATE_WYSIWYG_GENERIC node(nullptr, 73);
    POSTED posted;
    EXPECT_TRUE(ramcell_post_process_atom_params(d.inst, &node, &ns.cap, &ns.flat));
    // The enumerated value matches its list without regard to case and is copied in the spelling
    // the atom had, not the one in the list.
    EXPECT_EQ(node.get_param_str(7002).value_or(""), "HIGH");
    EXPECT_EQ(node.get_param_str(7004).value_or(""), "9");
    EXPECT_EQ(node.get_param_str(7001).value_or(""), "off");  // the module's declared value
    // The four defined parameters only; "not_defined" has no definition for this type and is left
    // behind.
    EXPECT_EQ(node.str_params().size(), 4u);
    EXPECT_TRUE(node.mode_is_set(124));
    EXPECT_TRUE(posted.all().empty());
}

// A word outside the enumeration and text for an integer are both dropped, yet the call succeeds.
// The node gets no value at all: the declared default "low" does not step in for "sideways".
TEST(RamcellDispatch, PostProcessLeavesRejectedValuesOutSilently) {
    FF_ATOM d;
    d.set("power_up", std::string("sideways"));
    d.set("width", std::string("wide"));
    NAMESPACES ns;
    CDB_SGATE_WYSIWYG_GENERIC node(nullptr, 73);
    POSTED posted;
    EXPECT_TRUE(ramcell_post_process_atom_params(d.inst, &node, &ns.cap, &ns.flat));
    EXPECT_FALSE(node.get_param_str(7002));
    EXPECT_FALSE(node.get_param_str(7004));
    EXPECT_TRUE(posted.all().empty());
}

TEST(RamcellDispatch, PostProcessWithoutGenericViewOrOnAnIllegalNode) {
    FF_ATOM d;
    d.set("ff_bypassed", std::string("bad"));
    NAMESPACES ns;
    CDB_SGATE_WYSIWYG plain(nullptr, 73);
    POSTED posted;
    // No view: nothing copied; the type step still runs and reports the bad flag.
    EXPECT_FALSE(ramcell_post_process_atom_params(d.inst, &plain, &ns.cap, &ns.flat));
    EXPECT_TRUE(plain.str_params().empty());
    EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23387});

    d.set("ff_bypassed", std::string("false"));
    // The flag is valid again by now, so this failure can only come from the node, whose type is
    // 0.
    CDB_SGATE_WYSIWYG nameless(nullptr, 0);
    EXPECT_FALSE(ramcell_post_process_atom_params(d.inst, &nameless, &ns.cap, &ns.flat));
}

TEST(RamcellDispatch, PostProcessNeedsBothNamespaces) {
    FF_ATOM d;
    d.set("power_up", std::string("high"));
    HDB_NAMESPACE ns;
    CDB_SGATE_WYSIWYG_GENERIC node(nullptr, 73);
    std::string error = internal_error_of([&] { ramcell_post_process_atom_params(d.inst, &node, &ns, nullptr); });
    EXPECT_NE(error.find("cap_instance && flat_namespace"), std::string::npos) << error;
    // An empty node shows that the namespaces are tested before a parameter is copied.
    EXPECT_TRUE(node.str_params().empty());
}

// A new object reports success and family 0 before a check has begun. In decimal the capacities
// are 20480, 589824, 147456 and 10240 bits.
TEST(RamcellDispatch, GeometryTable) {
    RAMCELL_PARAM_LEGALITY l;
    EXPECT_TRUE(l.get_result());
    EXPECT_EQ(l.get_family(), 0);
    EXPECT_EQ(l.m_geometry_8.capacity_bits, 0x5000u);
    EXPECT_EQ(l.m_geometry_9.max_address_width, 11u);
    EXPECT_EQ(l.m_geometry_10.first, 2u);
    EXPECT_EQ(l.m_geometry_1.capacity_bits, 0x90000u);
    EXPECT_EQ(l.m_geometry_6.capacity_bits, 0x24000u);
    EXPECT_EQ(l.m_geometry_11.capacity_bits, 0x2800u);
}

// Flag k is the character at index 92 - k, so flag 0 is written last and flag 92 first. Flag 5
// lands at index 87.
TEST(RamcellDispatch, RamFlagText) {
    RUSK_BOOL_VECTOR flags(RAMCELL_RAM_FLAG_COUNT);
    flags.set(0);
    flags.set(92);
    flags.set(5);
    std::string text = ramcell_ram_flags_to_text(flags);
    ASSERT_EQ(text.size(), 93u);
    EXPECT_EQ(text.front(), '1');
    EXPECT_EQ(text.back(), '1');
    EXPECT_EQ(text[92 - 5], '1');
    EXPECT_EQ(std::count(text.begin(), text.end(), '1'), 3);
    EXPECT_EQ(ramcell_ram_flags_from_text(text), flags);
    // A short text sets only the low flags; of a long one the last 93 count.
    RUSK_BOOL_VECTOR low = ramcell_ram_flags_from_text("101");
    EXPECT_TRUE(low.test(0) && !low.test(1) && low.test(2) && low.count() == 2);
    // The text is now 94 characters long; the extra leading 1 falls outside the 93 flags and must
    // be ignored.
    EXPECT_EQ(ramcell_ram_flags_from_text("1" + text), flags);
}

// A port reads ground when its net is a constant that reads 0 after the
// port's inversion: an inverted power net is ground, an inverted ground
// net is not. The LUT-RAM byte enables count power the same way.
TEST(RamcellDispatch, GroundedPortReadsThroughItsInversionOnce) {
    // For a constant net the answer is true when exactly one of "power" and "not inverted" holds.
    // A signal or an open port never counts as ground, inverted or not.
    struct CASE {
        char net;  // '0' ground, '1' power, 's' a signal, '-' none
        bool inverted;
        bool gnd;
    } cases[] = {
        {'0', false, true}, {'0', true, false}, {'1', false, false}, {'1', true, true},
        {'s', false, false}, {'s', true, false}, {'-', false, false},
    };
    for (const CASE& c : cases) {
        FF_ATOM d;
        DDM_INST_PORT* p = d.inst->find_inst_port("aload");
        DDM_MODULE* m = d.inst->get_parent();
        if (c.net == 's') p->connect(DDM_NET::allocate(m, "sig"));
        if (c.net == '0' || c.net == '1') p->connect(nlutil_get_or_create_constant_net(m, c.net == '1'));
        p->set_inverted(c.inverted);
        EXPECT_EQ(ramcell_iport_is_gnd(p), c.gnd) << c.net << " inverted " << c.inverted;
    }
    // A null port is accepted and is not ground, so callers may pass the result of a failed port
    // lookup.
    EXPECT_FALSE(ramcell_iport_is_gnd(nullptr));
}

// The pieces the instance manager decides sameness with: interned texts,
// the order of parameter vectors, flat port names and the used-port
// entries of a component (ties seen through wires), and what the
// elaboration information is told about used ports.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "internal_error_of.h"
#include "stage/vesk_elaboration_helper.h"
#include "stage/vesk_instance_manager.h"

namespace {

TEST(VeskImStringTable, HashAndInterning) {
    EXPECT_EQ(VESK_IM_STRING_TABLE::hash("abc", 3) % VESK_IM_STRING_TABLE::CHAINS, 118917u);
    VESK_IM_STRING_TABLE& table = VESK_IM_STRING_TABLE::get();
    EXPECT_EQ(table.find_string(nullptr, true), nullptr);
    const char* width = table.find_string("Width", false);
    EXPECT_STREQ(width, "Width");
    EXPECT_EQ(table.find_string("WIDTH", false), width);
    // A case-sensitive look-up hashes the text as written, so it keeps its own entries.
    const char* exact = table.find_string("WIDTH", true);
    EXPECT_NE(exact, width);
    EXPECT_EQ(table.find_string("WIDTH", true), exact);
    // Longer texts are hashed as written, so case variants may be kept twice.
    const std::string lower(5001, 'q'), upper(5001, 'Q');
    EXPECT_NE(table.find_string(lower.c_str(), false), table.find_string(upper.c_str(), false));
}

VESK_PARAM_VECTOR vec(std::vector<VESK_PARAM_INFO> entries) {
    VESK_PARAM_VECTOR v;
    for (const VESK_PARAM_INFO& e : entries) v.insert(e);
    return v;
}

const char* s(const char* text) { return VESK_IM_STRING_TABLE::get().find_string(text, false); }

TEST(VeskParamVector, Order) {
    cfg_reset();
    struct CASE {
        const char* what;
        VESK_PARAM_VECTOR a, b;
        bool a_before_b, b_before_a;
    };
    const VESK_PARAM_INFO w4(s("WIDTH"), s("4"), false, false), w8(s("width"), s("8"), false, false);
    const VESK_PARAM_INFO w4d(s("WIDTH"), s("4"), true, false), w8d(s("WIDTH"), s("8"), true, false);
    const VESK_PARAM_INFO w8i(s("WIDTH"), s("8"), false, true), d1(s("DEPTH"), s("1"), false, false);
    const std::vector<CASE> cases = {
        {"fewer entries first", vec({w4}), vec({w4, d1}), true, false},
        {"two empty vectors are the same", vec({}), vec({}), false, false},
        {"value decides", vec({w4}), vec({w8}), true, false},
        {"two defaults are the same", vec({w4d}), vec({w8d}), false, false},
        {"one default is not enough", vec({w4d}), vec({w8}), true, false},
        {"an ignored entry is the same", vec({w4}), vec({w8i}), false, false},
        {"names in any case", vec({w8}), vec({VESK_PARAM_INFO(s("Width"), s("8"), false, false)}), false, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(vesk_param_vector_less(c.a, c.b), c.a_before_b) << c.what;
        EXPECT_EQ(vesk_param_vector_less(c.b, c.a), c.b_before_a) << c.what;
    }
    // The first name inserted stays.
    VESK_PARAM_VECTOR v = vec({w4, w8});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v.begin()->get_value(), "4");
    // Without the full comparator vectors of one length always match.
    cfg_set_off("vesk_clone_gen_full_comparator");
    EXPECT_FALSE(vesk_param_vector_less(vec({w4}), vec({w8})));
    EXPECT_FALSE(vesk_param_vector_less(vec({w8}), vec({w4})));
    cfg_reset();
}

TEST(VeskElaborationHelper, FlatPortNames) {
    BASEX_STRING_TABLE strings;
    EXPECT_STREQ(SYNTH::VESK::get_flat_port_name("a", &strings), "a");
    EXPECT_STREQ(SYNTH::VESK::get_flat_port_name("a[3]", &strings), "a3");
    EXPECT_STREQ(SYNTH::VESK::get_flat_port_name("m[1][0]", &strings), "m1_0");
    EXPECT_EQ(SYNTH::VESK::get_flat_port_name("a[3]", &strings), SYNTH::VESK::get_flat_port_name("a[3]", &strings));
    EXPECT_NE(internal_error_of([&] { SYNTH::VESK::get_flat_port_name("m[1][2][3]", &strings); })
                  .find("Unsupported number of dimensions"),
              std::string::npos);
}

// A component in a small netlist, its inputs driven as each case says.
class UsedPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = ns->get_root();
        nl = std::make_unique<CDB_SGATE_NETLIST>();
        comp = new CDB_SGATE_COMPONENT(root->create_name("u"));
        nl->add_node(comp);
        src = new CDB_SGATE_IO(root->create_name("src"), CDB_IO_INPUT);
        nl->add_node(src);
    }
    CDB_SGATE_ITERM* input(const std::string& port) {
        CDB_SGATE_ITERM* it = nullptr;
        comp->retrieve_known_port(port, CDB_SGATE_COMPONENT::PORT_INPUT, &it, nullptr, true);
        return it;
    }
    // A one-input gate driving term, its input tied to VCC.
    void through_gate(CDB_SGATE_ITERM* term, CDB_COMB_TYPE type, bool invert_output) {
        auto* gate = new CDB_SGATE_COMB(root->create_name("g" + std::to_string(++gates)), type, 1);
        nl->add_node(gate);
        gate->get_iterm(0)->set_vcc();
        if (invert_output) gate->get_oterm(0)->set_flag_bits(CDB_TERM_INVERTED);
        gate->get_oterm(0)->insert_fanout(term);
    }
    std::string entries() {
        std::string out;
        for (const BASEX_PORT_ENTRY& e : SYNTH::VESK::get_used_port_entries(comp, &strings))
            out += std::string(e.name) + "@" + std::to_string(e.position) + ":" + std::to_string(e.kind) + " ";
        return out;
    }

    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* root = nullptr;
    std::unique_ptr<CDB_SGATE_NETLIST> nl;
    CDB_SGATE_COMPONENT* comp = nullptr;
    CDB_SGATE_IO* src = nullptr;
    BASEX_STRING_TABLE strings;
    int gates = 0;
};

TEST_F(UsedPortsTest, NamedPortsAreClassifiedMergedAndOrdered) {
    input("z")->set_vcc();                                    // VCC
    input("b")->set_gnd();                                    // ground
    src->get_oterm(0)->insert_fanout(input("m[0]"));          // logic...
    input("m[1]")->set_vcc();                                 // ...a constant bit of it is its own entry
    through_gate(input("w"), CDB_COMB_AND, false);            // VCC through a wire
    through_gate(input("n"), CDB_COMB_NOT, false);            // an inverter is no wire gate: logic
    through_gate(input("v"), CDB_COMB_AND, true);             // an inverted wire neither
    input("unused");                                          // not connected: not used
    EXPECT_EQ(entries(), "m0@-1:3 n@-1:3 v@-1:3 b@-1:1 m1@-1:2 w@-1:2 z@-1:2 ");
}

TEST_F(UsedPortsTest, PositionalPortsWithGaps) {
    CDB_SGATE_ITERM *p0 = nullptr, *p2 = nullptr;
    comp->retrieve_unknown_port(0, &p0, nullptr, true);
    comp->retrieve_unknown_port(2, &p2, nullptr, true);
    src->get_oterm(0)->insert_fanout(p0);
    p2->set_gnd();
    EXPECT_EQ(entries(), "-1@0:3 -1@2:1 ");

    struct INFO : BASEX_ELAB_INFO_CORE {
        CDB_SGATE_COMPONENT* c = nullptr;
        CDB_SGATE_COMPONENT* get_sgate_comp() const override { return c; }
    } info;
    info.c = comp;
    // Only TRELL entities are told about their ports.
    SYNTH::VESK::fill_used_ports_from_component(&info, BASEX_DESIGN_UNIT_VERILOG, &strings);
    EXPECT_EQ(info.get_used_ordered_port_array(), nullptr);
    EXPECT_TRUE(info.get_port_entry_list().empty());
    SYNTH::VESK::fill_used_ports_from_component(&info, BASEX_DESIGN_UNIT_TDF, &strings);
    ASSERT_EQ(info.get_ordered_port_size(), 3u);
    const bool* used = info.get_used_ordered_port_array();
    EXPECT_TRUE(used[0]);
    EXPECT_FALSE(used[1]);
    EXPECT_TRUE(used[2]);
    EXPECT_TRUE(info.get_used_port_list().empty());
    EXPECT_EQ(info.get_port_entry_list().size(), 2u);
}

}  // namespace

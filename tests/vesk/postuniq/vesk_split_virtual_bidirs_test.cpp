// Splitting the top partition's virtual bidirectional pins into an input
// and an output pin: a pin looping through a tri-state bus, a plain pin,
// a pin that nothing uses, and a bidirectional pin that is no virtual pin.
#include "acf/acf.h"
#include "hdb/hdb_asgn.h"
#include "presyn/vesk_post_uniquify.h"
#include "vesk_postuniq_fixture.h"

namespace {

class SplitVirtualBidirsTest : public PostUniquifyTest {
protected:
    CDB_SGATE_IO* virtual_bidir(const std::string& leaf) {
        CDB_SGATE_IO* pin = top.pin(leaf, CDB_IO_BIDIR);
        hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_VIRTUAL_PIN, "ON", "|" + leaf)
            ->create_option(nullptr, pin->get_instance_name());
        return pin;
    }
    CDB_SGATE_NODE* find(const std::string& name) const {
        for (CDB_SGATE_NODE* n : top.netlist->nodes())
            if (n != nullptr && n->get_string_name() == name) return n;
        return nullptr;
    }
    static bool is_virtual(const CDB_SGATE_NODE* n) {
        return HDB_DERIVED_OPTION<1>::get_single_option(n->get_instance_name(), ACF_VARIABLE_TYPE_VIRTUAL_PIN)
            .value_or(false);
    }
    static std::string driver(const CDB_SGATE_ITERM* t) {
        return t && t->get_source() ? t->get_source()->get_owner()->get_string_name() : "";
    }
};

TEST_F(SplitVirtualBidirsTest, APlainPinBecomesAnInputForItsReadersAndAnOutputForItsDriver) {
    CDB_SGATE_IO* a = top.pin("a", CDB_IO_INPUT);
    CDB_SGATE_IO* io = virtual_bidir("io");
    a->get_preferred_oterm()->insert_fanout(io->get_iterm(0));
    auto* inv = top.add<CDB_SGATE_COMB>(top.name("inv"), CDB_COMB_NOT, 1);
    io->get_preferred_oterm()->insert_fanout(inv->get_iterm(0));
    // Neither used nor driven: deleted without replacement.
    virtual_bidir("idle");
    // No virtual pin: left alone.
    CDB_SGATE_IO* real = top.pin("real", CDB_IO_BIDIR);

    vesk_split_bidirs_for_virtual_pins(*impl, *top.partition);

    EXPECT_EQ(find("io"), nullptr);
    EXPECT_EQ(find("idle"), nullptr);
    EXPECT_EQ(find("real"), real);
    CDB_SGATE_NODE* in = find("io~in");
    CDB_SGATE_NODE* out = find("io~out");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(in->is_input());
    EXPECT_TRUE(out->is_output());
    EXPECT_EQ(driver(inv->get_iterm(0)), "io~in");
    EXPECT_EQ(driver(out->get_iterm(0)), "a");
    EXPECT_TRUE(is_virtual(in));
    EXPECT_TRUE(is_virtual(out));
    EXPECT_EQ(find("idle~in"), nullptr);
    EXPECT_EQ(find("idle~out"), nullptr);
}

TEST_F(SplitVirtualBidirsTest, APinLoopingThroughATriStateBusIsCutOutOfTheLoop) {
    CDB_SGATE_IO* a = top.pin("a", CDB_IO_INPUT);
    CDB_SGATE_IO* io = virtual_bidir("io");
    auto* bus = top.add<CDB_SGATE_TRI_BUS>(top.name("bus"));
    a->get_preferred_oterm()->insert_fanout(bus->add_input_term());
    io->get_preferred_oterm()->insert_fanout(bus->add_input_term());
    bus->get_preferred_oterm()->insert_fanout(io->get_iterm(0));
    auto* inv = top.add<CDB_SGATE_COMB>(top.name("inv"), CDB_COMB_NOT, 1);
    bus->get_preferred_oterm()->insert_fanout(inv->get_iterm(0));

    vesk_split_bidirs_for_virtual_pins(*impl, *top.partition);

    EXPECT_EQ(find("io"), nullptr);
    CDB_SGATE_NODE* in = find("io~in");
    CDB_SGATE_NODE* out = find("io~out");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The bus keeps only its other driver; its readers read the new input,
    // and its value leaves through a logic-cell buffer to the new output.
    EXPECT_EQ(bus->num_iterms(), 1u);
    EXPECT_EQ(driver(bus->get_iterm(0)), "a");
    EXPECT_EQ(driver(inv->get_iterm(0)), "io~in");
    CDB_SGATE_NODE* buffer = out->get_iterm(0)->get_source()->get_owner();
    ASSERT_EQ(buffer->get_sgate_type(), CDB_SGATE_BUFFER_ENUM);
    EXPECT_EQ(static_cast<CDB_SGATE_BUFFER*>(buffer)->get_buffer_type(), CDB_BUFFER_LGCELL);
    EXPECT_EQ(driver(buffer->get_iterm(0)), "bus");
}

}  // namespace

// Grouping of undriven output pins into one message per bus run.
#include <gtest/gtest.h>

#include <memory>

#include "hdb/hdb.h"
#include "msg/msg.h"
#include "vesk_elab_unconnected_outputs.h"

namespace {

// Checks that output pins without a driver are merged into one entry per port and tie value. Pins
// made from a small namespace, an eight-bit bus and a scalar, go through the grouping function,
// whose result is flattened to strings for comparison, or through the posting function, whose
// messages are read back from the default report. The range text used inside the brackets is also
// checked alone.
struct BUS {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* dout = ns->create_group_instance_name(nullptr, "dout", HDB_RANGE(7, 0));
    HDB_INSTANCE_NAME* ack = ns->create_instance_name(nullptr, "ack");
    VESK_UNCONNECTED_PIN bit(int i, bool vcc = false) { return {dout->get_member(i), vcc}; }
};

std::vector<std::string> names(const std::vector<VESK_UNCONNECTED_PORT>& ports) {
    std::vector<std::string> v;
    for (const auto& p : ports) v.push_back(p.name + (p.is_vcc ? "=vcc" : "=gnd"));
    return v;
}

}  // namespace

TEST(VeskElabUnconnectedOutputs, RangeText) {
    // Neighbouring indices join into a run, even just two (7 and 8 give 7..8), while a gap starts
    // a new comma-separated item.
    EXPECT_EQ(vesk_unconnected_range_text({0, 1, 2, 3, 5, 7, 8}), "[0..3,5,7..8]");
    EXPECT_EQ(vesk_unconnected_range_text({2, 4}), "[2,4]");
    EXPECT_EQ(vesk_unconnected_range_text({6}), "[6]");
}

TEST(VeskElabUnconnectedOutputs, BusRunsPerTieValueAndSinglePins) {
    BUS b;
    // Given out of order: bits 7, 5, 0-3 to ground, 4 and 6 to VCC, plus a scalar pin.
    std::vector<VESK_UNCONNECTED_PIN> pins = {b.bit(7), b.bit(3), {b.ack, true}, b.bit(5), b.bit(0),
                                              b.bit(4, true), b.bit(2), b.bit(1), b.bit(6, true)};
    // Bits 4 and 6 are tied to VCC, so they split the ground run after 3, leaving 5 and 7 as
    // single items.
    EXPECT_EQ(names(vesk_group_unconnected_output_ports(pins)),
              (std::vector<std::string>{"ack=vcc", "dout[0..3,5,7]=gnd", "dout[4,6]=vcc"}));
}

TEST(VeskElabUnconnectedOutputs, OneWarningPerPortAtTopLevel) {
    BUS b;
    MSG_REPORT* report = msg_get_default_report();
    // The default report may already hold records, so later checks index from this count.
    size_t before = report->records().size();
    size_t n = vesk_post_unconnected_output_port_messages("top", {b.bit(0), b.bit(1), b.bit(3), b.bit(5, true)}, false,
                                                          nullptr);
    ASSERT_EQ(n, 2u);
    const auto& recs = report->records();
    ASSERT_EQ(recs.size(), before + 2);
    EXPECT_EQ(recs[before].id, 21610u);
    EXPECT_EQ(recs[before].text,
              "Output port \"dout[0..1,3]\" in top-level entity \"top\" does not have a driver. Connecting to the "
              "default value \"gnd\".");
    EXPECT_EQ(recs[before + 1].text.find("Output port \"dout[5]\""), 0u);
    // Passing true instead of false changes the message id from 21610 to 21611.
    EXPECT_EQ(vesk_post_unconnected_output_port_messages("top", {b.bit(2)}, true, nullptr), 1u);
    EXPECT_EQ(report->records().back().id, 21611u);
}

// Block-RAM legality of the Ombrel and Fenwyr families: one sequence of
// rules, with the family record holding every point where they differ.
#include <algorithm>
#include <iterator>

#include "cfg/cfg.h"
#include "ramcell_dispatch.h"
#include "ramcell_msg.h"
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"
#include "synth_nlutil.h"

namespace {

// Checks one block-RAM instance by comparing its parameters with each other, with the device
// limits and with the ports connected on the netlist, and reports conflicts as messages. A visitor
// object first looks up ports and limits, then settles the operation mode, on which nearly every
// later rule depends. The port A and port B passes store widths, address ranges and clock or clear
// usage in shared fields, and the later passes for clocks, sizes, connections, ECC and forwarding
// read those fields, so the order of passes matters. The visit can also change the netlist,
// because some unused ports tied to a constant are disconnected on the way. The family record
// switches a few rules on or off.
enum class MODE { SIMPLE_DUAL_PORT, TRUE_DUAL_PORT, QUAD_PORT, ROM };

// Filled by position in set_up(), so the order of members here has to match the order of the
// lookups there; inserting or moving one member shifts the ports after it without a compile error,
// since they share one type.
struct TWIN_PORTS {
    DDM_INST_PORT *a_data_in, *a_address, *a_address2, *a_write_enable, *a_read_enable, *a_byteena;
    DDM_INST_PORT *ecc_bypass, *ecc_parity, *a_stall, *a_stall2;
    DDM_INST_PORT *b_data_in, *b_address, *b_address2, *b_write_enable, *b_read_enable, *b_byteena;
    DDM_INST_PORT *b_stall, *b_stall2, *clk0, *clk1, *aclr, *sclr, *ena0, *ena1;
    DDM_INST_PORT *a_data_out, *b_data_out, *ecc_status;
};

// An absent port gives an empty name, so messages can be built without a null check at the place
// of the call.
std::string port_name(const DDM_INST_PORT* port) { return port ? port->get_name(DDM_NAME_STYLE{}) : ""; }

// Holds the state of a single visit. Usage flags and mode flags start false and are only ever
// raised, so a second instance needs a new object rather than another run().
class TWIN_B20K : RAMCELL_B20K_VISITOR {
public:
    // The family record is kept by reference and has to outlive the visitor.
    TWIN_B20K(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance, const RAMCELL_LEGALITY_TWIN_FAMILY& family)
        : RAMCELL_B20K_VISITOR(legality, instance), m_f(family) {}
    void run();

private:
    // A connected port nobody uses: disconnected when constant, else an error.
    void drop_or_forbid(DDM_INST_PORT* p, const char* label) {
        if (!on(p)) return;
        // Changes the instance itself, so later passes find the port unconnected and do not
        // complain about it again.
        if (ramcell_legality_constant(p))
            p->disconnect();
        else
            forbidden(label);
    }
    // The mode as written in the parameter, for use in messages; decisions go by m_mode and the
    // flags set with it.
    std::string mode_text() const { return m_v.text_or(WYS_DV_OPERATION_MODE, ""); }
    bool two_ports() const { return m_two_ports; }
    bool quad() const { return m_mode == MODE::QUAD_PORT; }
    void inconsistent_width(const char* param, const char* first, const char* last) {
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(param, ramcell_join_and(first) + last, name()));
    }

    void set_up();
    bool block_and_mode();
    void memory_wide();
    void port_a();
    void first_bit(bool port_b);
    void address2(const char* param, uint32_t first, uint32_t last, uint32_t& width, bool& given, const char* f,
                  const char* l);
    void port_b();
    void against_ports();
    void clocks();
    void clock_enable_0();
    void clock_enable_1();
    void sizes();
    void connections();
    void rom();
    void simple_dual_port();
    void quad_port();
    void true_dual_port();
    void ecc();
    void coherent_read();
    void encoder_bypass();

    const RAMCELL_LEGALITY_TWIN_FAMILY& m_f;
    TWIN_PORTS m_p{};
    // Copy of the family's skip switch. It silences messages and also lets an unrecognised
    // operation mode through block_and_mode() instead of ending the visit.
    bool m_skip = false;
    MODE m_mode = MODE::SIMPLE_DUAL_PORT;
    // These cannot be derived from m_mode alone: without an operation mode parameter m_mode stays
    // SIMPLE_DUAL_PORT while m_two_ports stays false, so the port B parameters are then judged as
    // for a single port.
    bool m_two_ports = false, m_a_reads = false, m_b_writes = false;
    // m_max_data_width is the limit for the current mode, not for the device: block_and_mode()
    // divides it for true dual port and quad port.
    uint32_t m_max_data_width = 0, m_max_address_width = 0, m_size_bits = 0, m_max_byteena_width = 0;
    // Byte-enable limits from the device geometry. m_limit2 caps port B in sizes() and port A in
    // true dual port; m_limit1 caps both ports in quad port.
    uint32_t m_limit2 = 0, m_limit1 = 0;
    // The *_bits fields count what is connected on the netlist, while the *_width fields below
    // hold what the parameters declare. Many rules compare one with the other, and those are
    // skipped when connectivity checks are off.
    uint32_t a_data_in_bits = 0, b_data_in_bits = 0, a_address_bits = 0, b_address_bits = 0;
    uint32_t a_address2_bits = 0, b_address2_bits = 0, ecc_parity_bits = 0, a_byteena_bits = 0, b_byteena_bits = 0;
    uint32_t a_depth = 0, a_logical_width = 0, a_first = 0, a_last = 0, a_width = 0, a_first_bit = 0;
    uint32_t a_address_width = 0, a_address2_width = 0, a_byteena_width = 0, a_byte_size = 0;
    uint32_t b_depth = 0, b_logical_width = 0, b_first = 0, b_last = 0, b_width = 0, b_first_bit = 0;
    uint32_t b_address_width = 0, b_address2_width = 0, b_byteena_width = 0, b_byte_size = 0;
    // Filled by memory_wide() and read by first_bit(), which tests whether a slice and its
    // interleaving stay inside the logical word.
    uint32_t m_interleave_width = 1, m_interleave_offset = 1;
    // Collected while the port parameters are read and consumed in clocks(), which demands a
    // connection for a used signal and rejects or drops an unused one.
    bool aclr_used = false, sclr_used = false, clk1_used = false, a_out_clk0 = false, b_out_clk0 = false;
    bool b_out_clk1 = false, b_address_clk1 = false;
    // A width of 0 could be either a declared value or an absent parameter; these flags tell the
    // two apart for against_ports(). The address2 flags are raised in quad port only.
    bool a_address_width_given = false, b_address_width_given = false, a_address2_given = false;
    bool b_address2_given = false;
};

void TWIN_B20K::run() {
    set_up();
    // Without a known mode the later rules have no basis, so the visit stops after the one
    // message.
    if (!block_and_mode()) return;
    memory_wide();
    // Port A goes first because the first-bit check of port B compares against a_width,
    // a_logical_width and a_first_bit.
    port_a();
    port_b();
    against_ports();
    // Needs the usage flags of both port passes, and has to precede connections(): an unused clk1
    // tied to a constant is disconnected here, before the quad and true dual port rules reject a
    // connected clk1.
    clocks();
    sizes();
    connections();
    ecc();
    bist();
    coherent_read();
    encoder_bypass();
}

void TWIN_B20K::set_up() {
    read_limits(9, m_max_address_width, m_size_bits, m_max_data_width, m_max_byteena_width);
    m_limit2 = m_v.geometry(10)[0];
    m_limit1 = m_v.geometry(10)[1];
    m_skip = cfg_is_on(m_f.skip_switch);
    // Silence stops the messages, not the visit: the passes still run and still disconnect
    // constant unused ports.
    m_v.set_silent(m_skip);
    RAMCELL_VISIT& v = m_v;
    // The numbers follow the member order of TWIN_PORTS. Inputs and outputs are numbered
    // separately, which is why 41 and 42 occur both as inputs and as outputs.
    m_p = {v.input(83),   v.input(109),  v.input(3661), v.input(90),  v.input(91),  v.input(173), v.input(3658),
           v.input(3659), v.input(94),   v.input(3663), v.input(95),  v.input(110), v.input(3660), v.input(102),
           v.input(103),  v.input(174),  v.input(106),  v.input(3662), v.input(35), v.input(36),  v.input(6),
           v.input(30),   v.input(41),   v.input(42),   v.output(41), v.output(42), v.output(517)};
    count_port_bits(a_byteena_bits, b_byteena_bits, a_data_in_bits, b_data_in_bits, a_address_bits, b_address_bits);
    a_address2_bits = v.connected_bits(3661);
    b_address2_bits = v.connected_bits(3660);
    ecc_parity_bits = v.connected_bits(3659);
}

// Group 1; false when an unrecognised operation mode ends the visit.
bool TWIN_B20K::block_and_mode() {
    std::string text;
    static const DEV_FAMILY_ENUM k_block_families[] = {28, 29, 44, 52, 66};
    // The Fenwyr block type is accepted only on the device families in the list; other block types
    // are not judged here.
    if (m_v.present(WYS_KEB_EC_RAM_BLOCK_TYPE, &text) && ramcell_is(text, WYS_FENWYR_RAM_BLOCK) &&
        std::find(std::begin(k_block_families), std::end(k_block_families), m_v.family()) == std::end(k_block_families))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_UNSUPPORTED_BLOCK_TYPE(text, name()));
    // Kept aside because the member is overwritten below. A widest port of 40 bits would become 20
    // per port in true dual port and 10 in quad port.
    const uint32_t widest = m_max_data_width;
    if (m_v.present(WYS_DV_OPERATION_MODE, &text)) {
        if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) {
            m_two_ports = true;
        } else if (ramcell_is(text, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) {
            m_mode = MODE::TRUE_DUAL_PORT;
            m_two_ports = m_a_reads = m_b_writes = true;
            m_max_data_width = widest / 2;
        } else if (ramcell_is(text, WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT)) {
            m_mode = MODE::QUAD_PORT;
            m_two_ports = m_a_reads = m_b_writes = true;
            m_max_data_width = widest / 4;
        } else if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_ROM)) {
            m_mode = MODE::ROM;
            m_a_reads = true;
        } else if (!m_skip) {
            fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_OPERATION_MODE(name()));
            return false;
        }
    }
    // Port B does not write in this mode, so a write enable held at ground is harmless and is
    // removed now; otherwise simple_dual_port() would later find it driven and forbid it. The
    // families differ in how ground is recognised: by the net itself or by the shared helper.
    if (m_mode == MODE::SIMPLE_DUAL_PORT) {
        DDM_INST_PORT* we = m_p.b_write_enable;
        const bool idle = m_f.idle_write_enable_by_ground_net ? on(we) && we->get_net()->is_ground()
                                                              : ramcell_legality_gnd(we);
        if (idle) we->disconnect();
    }
    return true;
}

void TWIN_B20K::memory_wide() {
    std::string text;
    if (m_v.present(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, &text)) {
        // Old-data feed-through concerns one port reading what the other writes, so it needs two
        // ports. The constrained don't-care value below is rejected in every mode.
        if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_OLD) && !two_ports()) illegal(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE);
        if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_CONSTRAINED_DONT_CARE))
            illegal(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE);
    }
    // Comes after the mode is known, because it takes the data width limit already divided for
    // that mode.
    layout_name_interleave(two_ports(), m_max_data_width, m_interleave_width, m_interleave_offset);
}

void TWIN_B20K::port_a() {
    std::string text;
    // With connectivity checks off, declared widths are not compared with connected bits, but the
    // rules between parameters still apply.
    const bool conn_on = !m_v.connectivity_off();
    // Yields the logical depth and width that the address range and data width checks further down
    // are measured against.
    port_a_logical(a_address_bits, a_depth, a_logical_width);
    if (m_f.optimization_rules && m_v.present(WYS_KEB_EC_OPTIMIZATION_OPTION, &text)) {
        if (!ramcell_is(text, WYS_DV_AUTO) && !ramcell_is(text, WYS_DV_HIGH_SPEED) && !ramcell_is(text, WYS_DV_LOW_POWER))
            bad_value(WYS_KEB_EC_OPTIMIZATION_OPTION);
        // Low power is ruled out for the two modes in which both ports read and write.
        if (ramcell_is(text, WYS_DV_LOW_POWER) && (m_mode == MODE::TRUE_DUAL_PORT || quad())) {
            // Reported whatever the skip switch says.
            m_v.set_silent(false);
            fail(RAMCELL_MSG::ERAMCELL_ATOM_CONFLICT_IN_PARAMETERS(name(), WYS_KEB_EC_OPTIMIZATION_OPTION,
                                                                    "\"AUTO\" or \"HIGH_SPEED\"", WYS_DV_OPERATION_MODE,
                                                                    "\"bidir_dual_port\" or \"quad_port\""));
            // Goes back to the switch value rather than plainly to silent, since the visit may not
            // have been silent before.
            m_v.set_silent(m_skip);
        }
    }
    if (m_f.read_address_clear_rules && m_v.present(WYS_KEB_EC_PORT_A_RDADDRESS_CLEAR, &text) &&
        ramcell_is(text, WYS_DV_ACLR)) {
        // Raised even when the next line rejects the setting, so clocks() treats the clear as used
        // and does not also complain that a connected aclr is unwanted.
        aclr_used = true;
        if (m_mode == MODE::SIMPLE_DUAL_PORT || m_mode == MODE::TRUE_DUAL_PORT) illegal(WYS_KEB_EC_PORT_A_RDADDRESS_CLEAR);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, &text)) {
        const bool clk0 = ramcell_is(text, WYS_DV_CLOCK0), clk1 = ramcell_is(text, WYS_DV_CLOCK1);
        a_out_clk0 = a_out_clk0 || clk0;
        clk1_used = clk1_used || clk1;
        // An output register on port A makes sense only where port A reads: true dual port, quad
        // port and ROM.
        if ((clk0 || clk1) && !m_a_reads) illegal(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, &text)) {
        const bool aclr = ramcell_is(text, WYS_DV_ACLR), sclr = ramcell_is(text, WYS_DV_SCLR);
        aclr_used = aclr_used || aclr;
        sclr_used = sclr_used || sclr;
        if ((aclr || sclr) && !m_a_reads) illegal(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR);
    }
    port_a_range(a_depth, a_address_bits, a_first, a_last);
    // The branches are exclusive, so one cause gives one message. The value read stays in a_width
    // even when rejected, and later passes work with it.
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_DATA_WIDTH, a_width))
        missing(WYS_KEB_EC_PORT_A_DATA_WIDTH);
    else if (a_width == 0 || a_width > a_logical_width || a_width > m_max_data_width)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_DATA_WIDTH_OUT_OF_RANGE(WYS_KEB_EC_PORT_A_DATA_WIDTH, name()));
    else if (two_ports() && conn_on && a_width != a_data_in_bits)
        mismatch("Port A, DataIn", WYS_KEB_EC_PORT_A_DATA_WIDTH);
    // Needs a_width, so it follows the data width check.
    first_bit(false);
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, a_address_width)) {
        missing(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    } else {
        a_address_width_given = true;
        if (!ramcell_address_width_consistent(a_first, a_last, a_address_width))
            inconsistent_width(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, WYS_KEB_EC_PORT_A_FIRST_ADDRESS, WYS_KEB_EC_PORT_A_LAST_ADDRESS);
        else if (a_address_width > m_max_address_width)
            bad_value(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    }
    address2(WYS_FENWYR_EC_PORT_A_ADDRESS2_WIDTH, a_first, a_last, a_address2_width, a_address2_given,
             WYS_KEB_EC_PORT_A_FIRST_ADDRESS, WYS_KEB_EC_PORT_A_LAST_ADDRESS);
    // The mask width has to be known before byte_size(), which takes it as input together with the
    // data width.
    byteena_width(WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, "Port A, Byte-Enable Masks", a_byteena_bits, true, a_byteena_width);
    byte_size(WYS_KEB_EC_PORT_A_BYTE_SIZE, WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, a_byteena_width, a_width, a_byte_size);
}

// The first bit number of port A (with the port-B widths read on the way)
// or of port B.
void TWIN_B20K::first_bit(bool port_b) {
    if (!port_b) {
        if (!m_v.present(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER)) return missing(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER);
        // The span depends on the widths of both ports. They are read early here, ahead of
        // port_b(), which reads and judges them itself; if either is absent, the port A check is
        // left out.
        if (!m_v.present(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH) || !m_v.present(WYS_KEB_EC_PORT_B_DATA_WIDTH)) return;
        m_v.read_uint(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, a_first_bit);
        m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, b_logical_width);
        m_v.read_uint(WYS_KEB_EC_PORT_B_DATA_WIDTH, b_width);
    } else {
        if (!m_v.read_uint(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, b_first_bit)) {
            if (two_ports()) missing(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER);
            return;
        }
        // With one port, a first bit of 0 is tolerated as a neutral default and anything else is
        // illegal.
        if (!two_ports()) {
            if (b_first_bit != 0) illegal(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER);
            return;
        }
        // port_b() has already reported a zero or missing width, so the span check would only add
        // a follow-up message.
        if (b_logical_width == 0 || b_width == 0) return;
    }
    const uint32_t width = port_b ? b_width : a_width, first = port_b ? b_first_bit : a_first_bit;
    RAMCELL_FIRST_BIT_SPAN span = ramcell_first_bit_span(a_width, b_width, a_logical_width, b_logical_width,
                                                         port_b ? b_logical_width : a_logical_width);
    if (!span.known) return;
    const char* first_param = port_b ? WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER : WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER;
    // The slice has to end inside the span. With a span of 32 and a width of 8, first bit 24 gives
    // 32 and passes, while 25 gives 33 and is rejected.
    if (width + first > span.span) return bad_value(first_param);
    // Runs after the plain range check, so only slices that fit without interleaving get here. The
    // last branch is for port B alone, when a_first_bit is already known: ports of different width
    // must start at the same bit, so widths 8 and 16 with first bits 0 and 8 are reported.
    if (ramcell_interleave_reaches(width, first, m_interleave_width, m_interleave_offset, span.span))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), first_param, port_b ? WYS_KEB_EC_PORT_B_DATA_WIDTH : WYS_KEB_EC_PORT_A_DATA_WIDTH,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
    else if (port_b && a_width != b_width && a_first_bit != b_first_bit)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
}

// The second-address width of a port: only quad port has one.
void TWIN_B20K::address2(const char* param, uint32_t first, uint32_t last, uint32_t& width, bool& given, const char* f,
                         const char* l) {
    if (!m_v.read_uint(param, width)) {
        if (quad()) missing(param);
        return;
    }
    if (!quad()) {
        // Outside quad port a declared width of 0 or 1 is let through, and 2 or more is reported
        // as an unsupported second address.
        if (width >= 2) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_UNSUPPORTED_ADDRESS2_MODE(name(), mode_text(), param));
        return;
    }
    // Set before the checks, so a width rejected here still counts as given in against_ports().
    // The second address is held to the same first and last address as the main one.
    given = true;
    if (!ramcell_address_width_consistent(first, last, width))
        inconsistent_width(param, f, l);
    else if (width > m_max_address_width)
        bad_value(param);
}

void TWIN_B20K::port_b() {
    std::string text;
    const bool conn_on = !m_v.connectivity_off();
    // The pattern for most numeric port B parameters below: with two ports they are required and
    // range-checked; with one port they may be absent or zero, and another value is illegal.
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, b_depth)) {
        if (!two_ports() && b_depth != 0)
            illegal(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
        else if (two_ports() && conn_on && ramcell_block_depth_too_wide(b_depth, b_address_bits))
            mismatch("Port B, Address", WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    } else if (two_ports()) {
        missing(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    }
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, b_logical_width)) {
        if (!two_ports() && b_logical_width != 0)
            illegal(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
        else if (two_ports() && b_logical_width == 0)
            bad_value(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    } else if (two_ports()) {
        missing(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    }
    // Unlike the numeric parameters, the clock has no neutral value: with one port its mere
    // presence is illegal, and with two ports it has to be clock0 or clock1.
    if (!m_v.present(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, &text)) {
        if (two_ports()) missing(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK);
    } else if (!two_ports()) {
        illegal(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK);
    } else if (ramcell_is(text, WYS_DV_CLOCK1)) {
        // clk1_used makes clocks() demand a connected clk1; b_address_clk1 is kept apart because
        // coherent_read() objects to this particular use.
        clk1_used = b_address_clk1 = true;
    } else if (!ramcell_is(text, WYS_DV_CLOCK0)) {
        bad_value(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK);
    }
    if (m_f.read_address_clear_rules && m_v.present(WYS_KEB_EC_PORT_B_RDADDRESS_CLEAR, &text) &&
        ramcell_is(text, WYS_DV_ACLR)) {
        aclr_used = true;
        // Leaves simple dual port and quad port as the modes that may clear the port B read
        // address, whereas port A may do so in quad port and ROM.
        if (m_mode == MODE::TRUE_DUAL_PORT || m_mode == MODE::ROM) illegal(WYS_KEB_EC_PORT_B_RDADDRESS_CLEAR);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, &text)) {
        const bool clk0 = ramcell_is(text, WYS_DV_CLOCK0), clk1 = ramcell_is(text, WYS_DV_CLOCK1);
        // Besides feeding the clock checks, the two port B flags together tell ecc() whether the
        // port B output is clocked.
        b_out_clk0 = b_out_clk0 || clk0;
        b_out_clk1 = b_out_clk1 || clk1;
        clk1_used = clk1_used || clk1;
        if ((clk0 || clk1) && !two_ports()) illegal(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, &text)) {
        const bool aclr = ramcell_is(text, WYS_DV_ACLR), sclr = ramcell_is(text, WYS_DV_SCLR);
        aclr_used = aclr_used || aclr;
        sclr_used = sclr_used || sclr;
        if ((aclr || sclr) && !two_ports()) illegal(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR);
    }
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_FIRST_ADDRESS, b_first)) {
        if (!two_ports() && b_first != 0) illegal(WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    } else if (two_ports()) {
        missing(WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    }
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_LAST_ADDRESS, b_last)) {
        if (!two_ports()) {
            if (b_last != 0) illegal(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        } else if (b_last < b_first || b_last >= b_depth) {
            bad_value(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        } else if (conn_on && !ramcell_block_span_fits(b_first, b_last, b_address_bits)) {
            mismatch("Port B, Address", WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        }
    } else if (two_ports()) {
        missing(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    }
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_DATA_WIDTH, b_width)) {
        bool in_range = true;
        // Quad port has its own fixed limit for port B, at most 10 bits, instead of
        // m_max_data_width; a rejected quad width also goes to the debug helper.
        if (two_ports() && !quad() && (b_width == 0 || b_width > b_logical_width || b_width > m_max_data_width)) {
            in_range = false;
        } else if (quad() && (b_width == 0 || b_width > b_logical_width || b_width >= 11)) {
            ramcell_debug_port_b_data_width(b_width);
            in_range = false;
        }
        // Data-in is compared only where port B writes, so simple dual port is exempt. With one
        // port, a width of 0 or 1 is tolerated.
        if (!in_range)
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_DATA_WIDTH_OUT_OF_RANGE(WYS_KEB_EC_PORT_B_DATA_WIDTH, name()));
        else if (two_ports() && m_b_writes && conn_on && b_width != b_data_in_bits)
            mismatch("Port B, DataIn", WYS_KEB_EC_PORT_B_DATA_WIDTH);
        else if (!two_ports() && b_width >= 2)
            illegal(WYS_KEB_EC_PORT_B_DATA_WIDTH);
    } else if (two_ports()) {
        missing(WYS_KEB_EC_PORT_B_DATA_WIDTH);
    }
    // Has to follow the reads above, because it returns early while b_logical_width or b_width is
    // still 0.
    first_bit(true);
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, b_address_width)) {
        if (two_ports()) missing(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    } else {
        b_address_width_given = true;
        if (!ramcell_address_width_consistent(b_first, b_last, b_address_width)) {
            // With one port the first and last address may be absent, so a mismatch with the
            // address width is not reported.
            if (two_ports())
                inconsistent_width(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, WYS_KEB_EC_PORT_B_FIRST_ADDRESS,
                                   WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        } else if (b_address_width > m_max_address_width) {
            bad_value(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
        }
    }
    address2(WYS_FENWYR_EC_PORT_B_ADDRESS2_WIDTH, b_first, b_last, b_address2_width, b_address2_given,
             WYS_KEB_EC_PORT_B_FIRST_ADDRESS, WYS_KEB_EC_PORT_B_LAST_ADDRESS);
}

// Group 5: address widths and byte enables against the connected ports.
void TWIN_B20K::against_ports() {
    std::string text;
    const bool conn_on = !m_v.connectivity_off();
    // A port B stall has no meaning with one port: a constant is removed, a real signal is an
    // error.
    if (!two_ports()) drop_or_forbid(m_p.b_stall, "Port B, Address Stall");
    if (a_address_width_given && conn_on && a_address_width != a_address_bits)
        mismatch("Port A, Address", WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    if (a_address2_given && conn_on && a_address_width != a_address2_bits)
        mismatch("Port A, Address2", WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    if (b_address_width_given) {
        // An unconnected address counts as width 0, which makes the comparison below hold. A port
        // B with a single word may leave its address open; whether one is required is decided in
        // connections() from the first and last address.
        if (b_address_bits == 0) b_address_width = 0;
        if (two_ports() && conn_on && b_address_width != b_address_bits)
            mismatch("Port B, Address", WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    }
    if (b_address2_given && conn_on && b_address_width != b_address2_bits)
        mismatch("Port B, Address2", WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    byteena_width(WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, "Port B, Byte-Enable Masks", b_byteena_bits, two_ports(),
                  b_byteena_width);
    // A byte size matters only when masks are connected; otherwise b_byte_size keeps its 0 for the
    // comparison below.
    if (m_mode != MODE::ROM && b_byteena_bits != 0)
        byte_size(WYS_KEB_EC_PORT_B_BYTE_SIZE, WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, b_byteena_width, b_width, b_byte_size);
    byte_sizes_agree(a_byteena_bits, b_byteena_bits, a_byte_size, b_byte_size);
}

// Group 6: clocks and clears, then the clock enables.
void TWIN_B20K::clocks() {
    if (!on(m_p.clk0)) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_NO_CLK0(name()));
    // The scheme for clk1 and both clears: a used signal has to be connected, and an unused one is
    // dropped when constant and forbidden otherwise.
    if (!clk1_used)
        drop_or_forbid(m_p.clk1, "clk1");
    else if (!on(m_p.clk1))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED("clk1", name()));
    if (aclr_used) {
        if (!on(m_p.aclr)) fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED("aclear", name()));
    } else {
        drop_or_forbid(m_p.aclr, "aclear");
    }
    if (sclr_used) {
        if (!on(m_p.sclr)) fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED("sclear", name()));
    } else {
        drop_or_forbid(m_p.sclr, "sclear");
    }
    // The two clears exclude each other, whether by connection or by parameter. It is tested after
    // the drops above, so with aclr in use and sclr merely tied to a constant, sclr is already
    // gone and nothing is reported.
    if ((on(m_p.aclr) && on(m_p.sclr)) || (aclr_used && sclr_used))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_NO_COMBINATION_CLEAR(name(), port_name(m_p.aclr), port_name(m_p.sclr)));
    clock_enable_0();
    clock_enable_1();
}

void TWIN_B20K::clock_enable_0() {
    // An absent parameter reads as none, so leaving both out counts as naming no enable.
    const std::string p = m_v.typed_text(1864, WYS_FENWYR_CLOCK_NONE), q = m_v.typed_text(1865, WYS_FENWYR_CLOCK_NONE);
    const bool p_none = ramcell_is(p, WYS_FENWYR_CLOCK_NONE), q_none = ramcell_is(q, WYS_FENWYR_CLOCK_NONE);
    const bool p_ena = ramcell_is(p, WYS_FENWYR_CLOCK_ENA0), q_ena = ramcell_is(q, WYS_FENWYR_CLOCK_ENA0);
    if (!on(m_p.ena0)) {
        if (p_ena || q_ena)
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_ENA_NOT_CONNECTED(name(), WYS_FENWYR_CLOCK_ENA0, WYS_DV_CLOCK0));
        return;
    }
    // In families with this exception, an enable tied to power is accepted without any parameter
    // naming it.
    if (m_f.power_net_exception && ramcell_legality_on_power(m_p.ena0)) return;
    if (p_none && q_none)
        fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1864), m_v.type_name(1865)));
    // Both parameters have to agree in certain cases. First ena0 and second none is an error only
    // when a port output is clocked by clock0; first none and second ena0 is an error in any case.
    if (((a_out_clk0 || b_out_clk0) && p_ena && q_none) || (p_none && q_ena))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_ENA0_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1864),
                                                                          m_v.type_name(1865)));
}

void TWIN_B20K::clock_enable_1() {
    const std::string r = m_v.typed_text(1869, WYS_FENWYR_CLOCK_NONE), t = m_v.typed_text(1870, WYS_FENWYR_CLOCK_NONE);
    if (!on(m_p.ena1)) {
        if (ramcell_is(r, WYS_FENWYR_CLOCK_ENA1) || ramcell_is(t, WYS_FENWYR_CLOCK_ENA1))
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_ENA_NOT_CONNECTED(name(), WYS_FENWYR_CLOCK_ENA1, WYS_DV_CLOCK1));
        return;
    }
    if (m_f.power_net_exception && ramcell_legality_on_power(m_p.ena1)) return;
    if (ramcell_is(r, WYS_FENWYR_CLOCK_NONE) && ramcell_is(t, WYS_FENWYR_CLOCK_NONE))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1869), m_v.type_name(1870)));
    const bool constant = ramcell_legality_constant(m_p.ena1);
    // clocks() has already dropped an unused constant clk1, so that case arrives here too. A
    // constant enable without its clock is removed, while a live one is an error.
    if (!on(m_p.clk1)) {
        if (constant)
            m_p.ena1->disconnect();
        else
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA1_NO_CLK1(name()));
    } else if (!clk1_used && !constant) {
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA_NO_CLK("ena1", name(), "clock1"));
    }
}

void TWIN_B20K::sizes() {
    const bool conn_on = !m_v.connectivity_off();
    // Port A is held to the limit that came with the device limits, port B to the geometry limit.
    if (conn_on && on(m_p.a_byteena) && a_byteena_bits > m_max_byteena_width)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port A", name()));
    if (conn_on && on(m_p.b_byteena) && b_byteena_bits > m_limit2)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port B", name()));
    // The range is inclusive, hence the plus one: addresses 0 to 511 at 40 bits take 512 * 40 =
    // 20480 bits. Filling the block exactly is allowed. An unused port B has all zeros and comes
    // to 0 bits.
    if ((a_last - a_first + 1u) * a_width > m_size_bits) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(name()));
    if ((b_last - b_first + 1u) * b_width > m_size_bits) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(name()));
}

void TWIN_B20K::connections() {
    // An absent operation mode lands in the simple dual port rules, because that is the initial
    // value of m_mode.
    switch (m_mode) {
    case MODE::ROM: return rom();
    case MODE::SIMPLE_DUAL_PORT: return simple_dual_port();
    case MODE::QUAD_PORT: return quad_port();
    case MODE::TRUE_DUAL_PORT: return true_dual_port();
    }
}

void TWIN_B20K::rom() {
    drop_or_forbid(m_p.b_write_enable, "Port B, Write Enable");
    drop_or_forbid(m_p.b_read_enable, "Port B, Read Enable");
    forbid_driven(m_p.b_data_in, "Port B, Data In");
    forbid_driven(m_p.b_address, "Port B, Address");
    forbid_driven(m_p.b_byteena, "Port B, Byte-Enable Mask");
    // The output may exist on the instance as long as nothing reads it.
    if (m_p.b_data_out && nlutil_has_fanout(m_p.b_data_out)) forbidden("Port B, Data Out");
    if (on(m_p.a_write_enable)) {
        // Only ground is forgiven here, not any constant, because a write enable tied high would
        // ask to write a ROM.
        if (m_p.a_write_enable->get_net()->is_ground())
            m_p.a_write_enable->disconnect();
        else
            forbidden("Port A, Write Enable");
    }
    if (!on(m_p.a_read_enable)) port_missing("Port A, Read Enable");
    forbid_driven(m_p.a_byteena, "Port A, Byte-Enable Mask");
    forbid_driven(m_p.a_data_in, "Port A, Data In");
    // A memory of one word needs no address, so the port may stay open when first and last address
    // are equal. The same exemption holds in the other modes.
    if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
    // An absent parameter reads as don't care, so this fires only when the mode is set explicitly.
    if (ramcell_is(m_v.typed_text(9238, WYS_KESTRIN_EC_RDW_DONT_CARE), WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_CANT_WORK_WITH_NEW_A_OLD_B_MODE(name(), WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B));
}

void TWIN_B20K::simple_dual_port() {
    // Port A writes and port B reads: each port needs its own half of the signals, and the other
    // half must not be driven.
    if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
    forbid_driven(m_p.a_read_enable, "Port A, Read Enable");
    if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
    if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
    if (m_p.a_data_out && nlutil_has_fanout(m_p.a_data_out)) forbidden("Port A, Data Out");
    if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
    // A write enable held at ground was already removed in block_and_mode(), so what is still
    // driven here is a real signal.
    forbid_driven(m_p.b_write_enable, "Port B, Write Enable");
    if (!on(m_p.b_address) && b_last != b_first) port_missing("Port B, Address");
    forbid_driven(m_p.b_data_in, "Port B, Data In");
    if (ramcell_is(m_v.typed_text(9238, WYS_KESTRIN_EC_RDW_DONT_CARE), WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_CANT_WORK_WITH_NEW_A_OLD_B_MODE(name(), WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B));
    // The ports may differ in shape but must cover the same number of bits: 512 words of 32 and
    // 1024 words of 16 both give 16384.
    if ((a_last - a_first + 1u) * a_width != (b_last - b_first + 1u) * b_width)
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("Port A", "Port B", "First Address, Last Address, Data Width", name()));
    // The zero test guards the divisions, since a rejected or missing width still reaches this
    // line. Widths 32 and 8 give 4 and pass; 40 and 8 give 5 and fail.
    if (a_width != 0 && b_width != 0 && (a_width / b_width > 4 || b_width / a_width > 4))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_MIX_PORT_WIDTH_RATIO(name()));
    // The same rule for the whole logical memory, of which the address ranges above may be only a
    // slice.
    if (a_logical_width * a_depth != b_logical_width * b_depth)
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("Port A", "Port B", "Logical RAM Depth, Logical RAM Width", name()));
}

void TWIN_B20K::quad_port() {
    if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
    if (!on(m_p.a_read_enable)) port_missing("Port A, Read Enable");
    if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
    if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
    if (!on(m_p.a_address2) && a_last != a_first) port_missing("Port A, Address2");
    if (on(m_p.a_stall) || on(m_p.a_stall2))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_ADDRESS_STALL(name(), port_name(m_p.a_stall), mode_text()));
    if (!on(m_p.b_write_enable)) port_missing("Port B, Write Enable");
    if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
    if (!on(m_p.b_data_in)) port_missing("Port B, Data In");
    if (!on(m_p.b_address) && b_last != b_first) port_missing("Port B, Address");
    if (!on(m_p.b_address2) && b_last != b_first) port_missing("Port B, Address2");
    if (on(m_p.b_stall) || on(m_p.b_stall2))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_ADDRESS_STALL(name(), port_name(m_p.b_stall), mode_text()));
    // Mixed widths are left to simple dual port; here both the slice and the logical word have to
    // be equally wide.
    if (a_width != b_width || a_logical_width != b_logical_width)
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PARAM_NOT_ALLOWED_MIXED_WIDTH(name(), "Port A", "Port B", mode_text()));
    // Only old data is refused here, whereas true dual port also refuses new-A-old-B.
    if (ramcell_is(m_v.typed_text(9238, WYS_KESTRIN_EC_RDW_DONT_CARE), WYS_KEB_EC_MIXED_PORT_FEED_OLD))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_SQP_CANT_WORK_WITH_RDW_OLD_DATA_MODE(name(), mode_text()));
    // An unused constant clk1 is already disconnected by clocks(), so this is about a live clock
    // or one that a parameter asks for.
    if (on(m_p.clk1)) fail(RAMCELL_MSG::ERAMCELL_ATOM_SQP_NO_CLK1(name(), "CLK1"));
    if (m_v.connectivity_off()) return;
    if (on(m_p.a_byteena) && a_byteena_bits > m_limit1)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INVALID_BYTE_ENABLE(name(), "portabyteenamask", "quad_port"));
    if (on(m_p.b_byteena) && b_byteena_bits > m_limit1)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INVALID_BYTE_ENABLE(name(), "portbbyteenamask", "quad_port"));
}

void TWIN_B20K::true_dual_port() {
    if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
    if (!on(m_p.a_read_enable)) port_missing("Port A, Read Enable");
    if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
    if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
    if (on(m_p.a_stall) || on(m_p.a_stall2))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_ADDRESS_STALL(name(), port_name(m_p.a_stall), mode_text()));
    if (!on(m_p.b_write_enable)) port_missing("Port B, Write Enable");
    if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
    if (!on(m_p.b_data_in)) port_missing("Port B, Data In");
    if (!on(m_p.b_address) && b_last != b_first) port_missing("Port B, Address");
    if (on(m_p.b_stall) || on(m_p.b_stall2))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_ADDRESS_STALL(name(), port_name(m_p.b_stall), mode_text()));
    if (a_width != b_width || a_logical_width != b_logical_width)
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PARAM_NOT_ALLOWED_MIXED_WIDTH(name(), "Port A", "Port B", mode_text()));
    const std::string rdw = m_v.typed_text(9238, WYS_KESTRIN_EC_RDW_DONT_CARE);
    if (ramcell_is(rdw, WYS_KEB_EC_MIXED_PORT_FEED_OLD) || ramcell_is(rdw, WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TDP_CANT_WORK_WITH_RDW_OLD_DATA_MODE(name(), mode_text()));
    if (on(m_p.clk1)) fail(RAMCELL_MSG::ERAMCELL_ATOM_TDP_NO_CLK1(name(), "CLK1"));
    // Port B needs no counterpart here, because sizes() holds it to the same limit in every mode.
    if (!m_v.connectivity_off() && on(m_p.a_byteena) && a_byteena_bits > m_limit2)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INVALID_BYTE_ENABLE(name(), "portabyteenamask", "bidir_dual_port"));
}

void TWIN_B20K::ecc() {
    // The base class is named because this ecc() hides the inherited one. The values are passed by
    // position and come from the port passes, so it has to run after them.
    RAMCELL_B20K_VISITOR::ecc({m_f.x40_switch, m_p.ecc_status, a_width, b_width, a_address_width, a_byteena_width,
                               m_mode == MODE::SIMPLE_DUAL_PORT, b_out_clk0 || b_out_clk1, false});
}

void TWIN_B20K::coherent_read() {
    // Forwarding is off unless requested, and then none of the rules below apply.
    if (!ramcell_is(m_v.typed_text(4978, WYS_FALSE), WYS_TRUE)) return;
    if (m_mode != MODE::SIMPLE_DUAL_PORT) {
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM_FORWARDING_LOGIC(name(), "Simple Dual Port"));
        return;
    }
    if (a_width != b_width) fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM_FORWARDING_LOGIC(name(), "Simple Dual Port"));
    if (ramcell_is(m_v.typed_text(4984, WYS_FALSE), WYS_TRUE) && !on(m_p.ecc_status))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_ENABLE_ECC_FORWARDING_LOGIC(name(), m_v.type_name(4984)));
    const std::string rdw = m_v.typed_text(9238, WYS_KESTRIN_EC_RDW_DONT_CARE);
    if (ramcell_is(rdw, WYS_KEB_EC_MIXED_PORT_FEED_OLD) || ramcell_is(rdw, WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_FORWARDING_LOGIC_CANT_WORK_WITH_RDW_OLD_DATA_MODE(name(), rdw));
    // Forwarding excludes byte masks on either port, but only masks with connected bits count.
    if (!m_v.connectivity_off() &&
        ((on(m_p.a_byteena) && a_byteena_bits != 0) || (on(m_p.b_byteena) && b_byteena_bits != 0)))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_FORWARDING_LOGIC_CANT_WORK_WITH_BYTE_MASK(name()));
    // Forwarding has its own cap of 20 bits per port, applied on top of the general width checks.
    if (b_width == 0 || b_width > b_logical_width || b_width > 20)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_DATA_WIDTH_OUT_OF_RANGE_FORWARDING_LOGIC(WYS_KEB_EC_PORT_B_DATA_WIDTH, name()));
    if (a_width == 0 || a_width > a_logical_width || a_width > 20)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_DATA_WIDTH_OUT_OF_RANGE_FORWARDING_LOGIC(WYS_KEB_EC_PORT_A_DATA_WIDTH, name()));
    // The rules below concern a pair of clocks, so a memory running on one clock is done.
    if (!on(m_p.clk0) || !on(m_p.clk1)) return;
    // Families without the clock source rules refuse any second clock. The others accept one that
    // comes from the same source as clk0, provided port B does not take its address on clock1.
    if (!m_f.clock_source_rules) {
        fail(RAMCELL_MSG::ERAMCELL_ATOM_NO_COMBINATION_CLOCK_FORWARDING_LOGIC(name(), port_name(m_p.clk1),
                                                                             port_name(m_p.clk0)));
        return;
    }
    if (!nlutil_same_source(m_p.clk0, m_p.clk1))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_NO_DIFF_CLOCK_SOURCES_FORWARDING_LOGIC(name(), port_name(m_p.clk1),
                                                                              port_name(m_p.clk0)));
    if (b_address_clk1)
        fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE_FORWARDING_LOGIC(name(), WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, "clock1"));
}

void TWIN_B20K::encoder_bypass() {
    const bool bypass = ramcell_is(m_v.typed_text(4983, WYS_FALSE), WYS_TRUE);
    // With the bypass off, neither of its two ports may be connected, and nothing else needs
    // checking.
    if (!bypass) {
        if (on(m_p.ecc_bypass) || on(m_p.ecc_parity))
            fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM_ECC_ENCODER_BYPASS(name(), port_name(m_p.ecc_bypass),
                                                                            port_name(m_p.ecc_parity), m_v.type_name(4983)));
        return;
    }
    if (!on(m_p.ecc_bypass) || !on(m_p.ecc_parity))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_BAD_CONNECTION_ECC_ENCODER_BYPASS(name(), "ECCENCBYPASS", "ECCENCPARITY"));
    // The parity input has to be exactly 8 bits wide, and the parameter checked at the end has to
    // declare the same number.
    if (ecc_parity_bits != 8) fail(RAMCELL_MSG::ERAMCELL_ATOM_INVALID_ECCENCPARITY_PORTS(name(), "ECCENCPARITY"));
    // The bypass works only with ECC enabled. An absent parameter reads as false and is reported;
    // the status output is examined only once ECC is on.
    if (ramcell_is(m_v.typed_text(4984, WYS_FALSE), WYS_FALSE))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ENABLE_ECC_ILLEGAL_PARAM(name(), m_v.type_name(4984)));
    else if (!on(m_p.ecc_status))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_ENABLE_ECC_ECC_ENCODER_BYPASS(name(), m_v.type_name(4984), "ECCSTATUS"));
    uint32_t parity_width = 0;
    if (!m_v.read_uint("width_eccencparity", parity_width))
        missing("width_eccencparity");
    else if (parity_width != 8)
        bad_value("width_eccencparity");
}

}  // namespace

void ramcell_check_twin_b20k(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance,
                             const RAMCELL_LEGALITY_TWIN_FAMILY& family) {
    // A new visitor for each call keeps the flags of one instance out of the next; findings go out
    // through the legality object, so there is no return value.
    TWIN_B20K(legality, instance, family).run();
}

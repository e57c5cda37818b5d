// LUT-RAM legality, one set of rules for the four families; the family
// record holds every point where they differ.
#include <algorithm>

#include "cfg/cfg.h"
#include "ramcell_msg.h"
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"

namespace {

// Checks one LUT-RAM instance against the parameter and port rules, taking the points where
// families differ from a record. run() first gathers the ports, the bit counts and whether the
// memory is written, then calls the checks in a fixed order, because they share members: the
// address check needs the depth, the data-width check the logical width, the byte-size check the
// byte-enable width. A parameter that is absent or malformed leaves its member at 0, and the later
// checks still run on that. Errors go through RAMCELL_VISIT::fail() and do not stop the run.
enum class MIXED_MODE { DONT_CARE, OLD, NEW };

struct LUTRAM_PORTS {
    DDM_INST_PORT* byteena;
    DDM_INST_PORT* clk0;
    DDM_INST_PORT* clock_enable;
    DDM_INST_PORT* clk1;
    DDM_INST_PORT* clr;
};

// Byte-enable bits on the power net (V).
uint32_t byteena_bits_on_power(const RAMCELL_VISIT& v, const RAMCELL_LEGALITY_LUTRAM_FAMILY& family, DDM_INST_PORT* byteena) {
    // With a count of 0, check_byte_enables() makes no correction from the power net.
    if (family.power_bits == RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::NONE) return 0;
    uint32_t count = 0;
    for (DDM_PORT* port : ramcell_bus_port_range(byteena)) {
        const DDM_INST_PORT* ip = v.instance()->get_inst_port_for_port(port);
        if (!ramcell_legality_on_power(ip)) continue;
        // In this mode a bus member on power is passed over, and only a port outside any bus is
        // counted.
        if (family.power_bits == RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::OUTSIDE_BUS && port->get_bus()) continue;
        ++count;
    }
    return count;
}

bool clock_enable_grounded(const RAMCELL_LEGALITY_LUTRAM_FAMILY& family, const DDM_INST_PORT* port) {
    // An unconnected enable is not a grounded one, so it does not make the memory count as
    // unwritten. The test also ensures that there is a net to ask in the next line.
    if (!ramcell_legality_connected(port)) return false;
    // The first form looks at the net alone and ignores an inversion on the port; the second takes
    // the constant after inversion, so an inverted power net counts as ground there.
    return family.ground_by_net ? port->get_net()->is_ground() : ramcell_legality_gnd(port);
}

class LUTRAM_CHECK {
public:
    // The family record is held by reference and has to outlive this object.
    LUTRAM_CHECK(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance, const RAMCELL_LEGALITY_LUTRAM_FAMILY& family)
        : m_v(legality, instance), m_family(family) {}

    void run();

private:
    void missing(const char* param) { m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_PARAM(param, m_v.name())); }
    void bad_value(const char* param) { m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE(param, m_v.name())); }
    void mismatch(const char* port, const char* param) {
        m_v.fail(RAMCELL_MSG::ERAMCELL_RAMCELL_PORT_PARAMETER_MISMATCH(port, param, m_v.name()));
    }
    void check_mixed_mode();
    void check_name();
    void check_depth();
    void check_width();
    void check_addresses();
    void check_data_width();
    void check_first_bit();
    void check_address_width();
    void check_byte_enables();
    void warn_corrected() {
        m_v.warn(RAMCELL_MSG::WRAMCELL_RAMCELL_UPDATE_BYTEENA_FROM_PORT("Port A, Byte-Enable Masks",
                                                                      WYS_LUTRAM_BYTEENA_WIDTH, m_v.name()));
    }
    void check_byte_size();
    void check_output_clock();
    void check_output_clear();

    RAMCELL_VISIT m_v;
    const RAMCELL_LEGALITY_LUTRAM_FAMILY& m_family;
    LUTRAM_PORTS m_ports{};
    uint32_t m_used = 0, m_connected = 0, m_on_power = 0;
    uint32_t m_data_in = 0, m_a_address = 0, m_b_address = 0;
    bool m_written = false;
    uint32_t m_depth = 0, m_logical_width = 0, m_first = 0, m_last = 0, m_data_width = 0;
    uint32_t m_first_bit = 0, m_address_width = 0, m_byteena_width = 0, m_byte_size = 0;
};

void LUTRAM_CHECK::run() {
    RAMCELL_VISIT& v = m_v;
    // Filled by position, so the order of these port numbers must follow the fields of
    // LUTRAM_PORTS.
    m_ports = {v.input(173), v.input(35), v.input(8), v.input(36), v.input(6)};
    uint32_t limit = v.uint_limit(WYS_KEB_EC_PORT_A_BYTEENA_WIDTH);
    m_used = v.used_bits(173, limit);
    m_connected = v.connected_bits(173);
    m_on_power = byteena_bits_on_power(v, m_family, m_ports.byteena);
    m_data_in = v.connected_bits(83);
    m_a_address = v.connected_bits(109);
    m_b_address = v.connected_bits(110);
    // Written means that a write can really happen: a clock that is not constant, an enable not
    // tied to ground, and at least one data and one address bit. The mixed-port mode and data-in
    // rules depend on it.
    m_written = ramcell_legality_connected(m_ports.clk0) && !ramcell_legality_constant(m_ports.clk0) &&
                !clock_enable_grounded(m_family, m_ports.clock_enable) && m_data_in != 0 && m_a_address != 0;

    check_mixed_mode();
    check_name();
    check_depth();
    check_width();
    check_addresses();
    check_data_width();
    check_first_bit();
    check_address_width();
    // The port B bus against the span once more, whatever was found above.
    if (!v.connectivity_off() && m_b_address != 0 && !ramcell_span_fits(m_first, m_last, m_b_address))
        mismatch("Port B, Address", WYS_DV_EC_LAST_ADDRESS);
    check_byte_enables();
    check_byte_size();
    // The capacity is 32 bits. Addresses 0 to 31 at width 1 make exactly 32 and pass; 0 to 63 make
    // 64 and are refused. A data width left at 0 makes the product 0, so this rule stays quiet
    // then.
    if ((m_last - m_first + 1u) * m_data_width > 32u) v.fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(v.name()));
    check_output_clock();
    check_output_clear();
}

void LUTRAM_CHECK::check_mixed_mode() {
    std::string text;
    // Old or new data during a write only has meaning when something is written, so a written
    // memory may use either mode and the check ends here.
    if (!m_v.present(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, &text) || m_written) return;
    // Other modes, such as "don't care", pass even on a memory that is never written.
    if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_OLD) || ramcell_is(text, WYS_LUTRAM_MIXED_PORT_FEED_NEW))
        m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, m_v.name()));
}

void LUTRAM_CHECK::check_name() {
    std::string text;
    if (!m_v.present(WYS_DV_EC_LOGICAL_RAM_NAME, &text))
        missing(WYS_DV_EC_LOGICAL_RAM_NAME);
    else if (text.empty())
        bad_value(WYS_DV_EC_LOGICAL_RAM_NAME);
}

void LUTRAM_CHECK::check_depth() {
    // A missing depth stays 0, which makes check_addresses() refuse any last address as well.
    if (!m_v.read_uint(WYS_DV_EC_LOGICAL_RAM_DEPTH, m_depth)) return missing(WYS_DV_EC_LOGICAL_RAM_DEPTH);
    if (m_v.connectivity_off()) return;
    // Port A's bus decides when it is connected, and port B is judged only in its absence. Depth
    // 32 accepts 5 bits (31 >> 4 = 1) and refuses 6 (31 >> 5 = 0). Unlike the block-RAM rule,
    // depth 1 with a single address bit is allowed.
    if (m_a_address != 0) {
        if (ramcell_depth_too_wide(m_depth, m_a_address)) mismatch("Port A, Address", WYS_DV_EC_LOGICAL_RAM_DEPTH);
    } else if (ramcell_depth_too_wide(m_depth, m_b_address)) {
        mismatch("Port B, Address", WYS_DV_EC_LOGICAL_RAM_DEPTH);
    }
}

void LUTRAM_CHECK::check_width() {
    if (!m_v.read_uint(WYS_DV_EC_LOGICAL_RAM_WIDTH, m_logical_width)) return missing(WYS_DV_EC_LOGICAL_RAM_WIDTH);
    if (m_logical_width == 0) bad_value(WYS_DV_EC_LOGICAL_RAM_WIDTH);
}

void LUTRAM_CHECK::check_addresses() {
    // No return here: the last address is still checked, against a first address of 0.
    if (!m_v.read_uint(WYS_DV_EC_FIRST_ADDRESS, m_first)) missing(WYS_DV_EC_FIRST_ADDRESS);
    if (!m_v.read_uint(WYS_DV_EC_LAST_ADDRESS, m_last)) return missing(WYS_DV_EC_LAST_ADDRESS);
    // Returning here also protects the span tests below, whose unsigned subtraction would wrap if
    // last lay before first.
    if (m_last < m_first || m_last >= m_depth) return bad_value(WYS_DV_EC_LAST_ADDRESS);
    if (m_v.connectivity_off()) return;
    // The span must match exactly: 0 to 31 fits 5 bits (31 >> 4 = 1), while 4 bits give 3 and are
    // a mismatch. An unconnected bus passes. Port B is reported here only when port A fits.
    if (!ramcell_span_fits(m_first, m_last, m_a_address))
        mismatch("Port A, Address", WYS_DV_EC_LAST_ADDRESS);
    else if (!ramcell_span_fits(m_first, m_last, m_b_address))
        mismatch("Port B, Address", WYS_DV_EC_LAST_ADDRESS);
}

void LUTRAM_CHECK::check_data_width() {
    if (!m_v.read_uint(WYS_LUTRAM_DATA_WIDTH, m_data_width)) return missing(WYS_LUTRAM_DATA_WIDTH);
    // Only a width of 1 can pass, and only with a logical width of at least 1; when the logical
    // width is missing, this one is refused too.
    if (m_data_width == 0 || m_data_width > m_logical_width || m_data_width > 1) return bad_value(WYS_LUTRAM_DATA_WIDTH);
    // An unwritten memory may leave data-in unconnected, so the bit count is compared only when
    // writes can happen.
    if (m_written && !m_v.connectivity_off() && m_data_width != m_data_in)
        mismatch("Port A, DataIn", WYS_LUTRAM_DATA_WIDTH);
}

void LUTRAM_CHECK::check_first_bit() {
    if (!m_v.read_uint(WYS_LUTRAM_FIRST_BIT_NUMBER, m_first_bit)) return missing(WYS_LUTRAM_FIRST_BIT_NUMBER);
    // The slice must end inside the logical word: with data width 1 and logical width 8, first
    // bits 0 to 7 pass and 8 is refused.
    if (m_data_width + m_first_bit > m_logical_width) bad_value(WYS_LUTRAM_FIRST_BIT_NUMBER);
}

void LUTRAM_CHECK::check_address_width() {
    if (!m_v.read_uint(WYS_DV_EC_ADDRESS_WIDTH, m_address_width)) return missing(WYS_DV_EC_ADDRESS_WIDTH);
    const auto& shorts = m_family.short_address_families;
    // The limit of five applies only to the listed families; elsewhere six bits go on to the span
    // test. The chain reports at most one fault, so the connected buses are compared only once the
    // width itself is sound, port B only when port A has no address bits.
    if (m_address_width > 5 && std::find(shorts.begin(), shorts.end(), m_v.family()) != shorts.end()) {
        m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_LUTRAM_TOO_MANY_ADDRESS_LINE("Port A", m_v.name()));
    } else if (m_address_width == 0 || !ramcell_span_fits(m_first, m_last, m_address_width)) {
        // Zero needs its own test because ramcell_span_fits() accepts it as an unconnected bus. A
        // malformed width also stays 0, so it is reported here in addition to the bad value.
        m_v.fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(
            WYS_DV_EC_ADDRESS_WIDTH, ramcell_join_and(WYS_DV_EC_FIRST_ADDRESS) + WYS_DV_EC_LAST_ADDRESS, m_v.name()));
    } else if (!m_v.connectivity_off() && m_a_address != 0 && m_address_width != m_a_address) {
        mismatch("Port A, Address", WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    } else if (!m_v.connectivity_off() && m_a_address == 0 && m_address_width != m_b_address) {
        mismatch("Port B, Address", WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    }
}

void LUTRAM_CHECK::check_byte_enables() {
    const bool present = m_v.read_uint(WYS_LUTRAM_BYTEENA_WIDTH, m_byteena_width);
    // An absent parameter matters only when byte enables are in use.
    if (!present && m_used != 0) missing(WYS_LUTRAM_BYTEENA_WIDTH);
    if (present) {
        const bool correct_to_power = m_family.power_bits != RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::NONE;
        // A width is declared but no bit counts as used. It is replaced by the number of bits on
        // the power net, with a warning if there are any; families without the correction drop it
        // to 0. A declared 2 with one bit on power becomes 1.
        if (m_used == 0 && m_byteena_width != 0) {
            m_byteena_width = correct_to_power ? m_on_power : 0;
            if (correct_to_power && m_on_power != 0) warn_corrected();
        } else if (correct_to_power && m_on_power != 0 && m_byteena_width == 0) {
            warn_corrected();
            m_byteena_width = m_on_power;
        }
    }
    // The corrections above are made even with connectivity checking off, since check_byte_size()
    // uses the width; only the port comparisons are skipped.
    if (m_v.connectivity_off()) return;
    if (present) {
        // Cannot wrap: a bit on the power net is on a net, so it is among the connected ones.
        const uint32_t other = m_connected - m_on_power;
        // Families that correct from power forgive a difference caused by the power bits alone.
        // Width 2 with two connected bits, one of them on power and one used, gives other = 1,
        // equal to the used count, so nothing is reported.
        const bool differs = m_family.power_bits == RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::NONE
                                 ? m_byteena_width != m_used
                                 : m_byteena_width != m_used && (m_on_power == 0 || m_used != other);
        if (differs) mismatch("Port A, Byte-Enable Masks", WYS_LUTRAM_BYTEENA_WIDTH);
    }
    // Independent of the parameter: more than one used byte enable is refused even when no width
    // was given.
    if (ramcell_legality_connected(m_ports.byteena) && m_used > 1)
        m_v.fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port A", m_v.name()));
}

void LUTRAM_CHECK::check_byte_size() {
    std::string text;
    if (!m_v.present(WYS_LUTRAM_BYTE_SIZE, &text)) return;
    m_v.read_uint(WYS_LUTRAM_BYTE_SIZE, m_byte_size);
    // Sizes of 2 and above are refused, with the original text quoted. Smaller ones must satisfy
    // size times byte-enable width equals data width: 1 * 1 = 1 passes, while size 0 with one byte
    // enable is inconsistent. The width used is the one check_byte_enables() may have corrected,
    // so that check has to run first.
    if (m_byte_size >= 2) {
        m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM(m_v.name(), WYS_KEB_EC_PORT_A_BYTE_SIZE, text,
                                                      ramcell_safe_sprintf("no larger than %d", 1)));
    } else if (m_byteena_width != 0 && m_data_width != m_byte_size * m_byteena_width) {
        m_v.fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(WYS_LUTRAM_BYTE_SIZE, WYS_LUTRAM_BYTEENA_WIDTH,
                                                                   m_v.name()));
    }
}

void LUTRAM_CHECK::check_output_clock() {
    std::string text;
    // Without the parameter nothing is compared, even if clk1 is connected.
    if (!m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, &text)) return;
    const bool clk1 = ramcell_legality_connected(m_ports.clk1);
    // The parameter and the port must agree both ways: naming clock 1 needs clk1 on a net, and
    // naming no clock forbids it. Any other text passes.
    if (ramcell_is(text, WYS_DV_CLOCK1) && !clk1)
        m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED("clk1", m_v.name()));
    else if (ramcell_is(text, WYS_NONE) && clk1)
        bad_value(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK);
}

void LUTRAM_CHECK::check_output_clear() {
    std::string text;
    if (!m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, &text)) return;
    if (ramcell_debug_msg_enabled(2)) ramcell_debug_msg(2, "%s", text.c_str());
    const bool clr = ramcell_legality_connected(m_ports.clr);
    // A synchronous clear demands the clr port only in families that set the flag; in the others
    // it passes with clr unconnected.
    const bool needs_clr =
        ramcell_is(text, WYS_MORWEN_CLEAR) || (m_family.sclear_needs_clr && ramcell_is(text, WYS_MORWEN_SCLEAR));
    if (needs_clr && !clr)
        m_v.fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED("clr", m_v.name()));
    else if (ramcell_is(text, WYS_NONE) && clr)
        bad_value(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR);
}

}  // namespace

void ramcell_check_lutram(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance,
                          const RAMCELL_LEGALITY_LUTRAM_FAMILY& family) {
    // Tested before the visit is built, so with the switch on no parameter is read and the result
    // flag keeps its value.
    if (cfg_is_on("disable_sgate_lutram_legality_check")) return;
    LUTRAM_CHECK(legality, instance, family).run();
}

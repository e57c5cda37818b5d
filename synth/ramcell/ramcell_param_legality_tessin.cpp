// Tessin RAM legality: the LUT-RAM visitor and the block-RAM visitor (block
// and mode parameters, each port's parameters, read-before-write, then
// clocks, clears, clock enables, sizes, connections by mode, ECC and BIST).
#include "cfg/cfg.h"
#include "ramcell_msg.h"
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"
#include "synth_nlutil.h"

namespace {

const RAMCELL_LEGALITY_LUTRAM_FAMILY k_tessin_lutram{false, RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::OUTSIDE_BUS, {28, 29, 44, 66}, true};

// The family whose block type and read-before-write rules differ.
constexpr DEV_FAMILY_ENUM k_family_44 = 44;

enum class MODE { SINGLE_PORT, SIMPLE_DUAL_PORT, TRUE_DUAL_PORT, ROM };

// The ports are looked up once in set_up() and shared by all later steps. A disconnect() leaves
// the pointer here in place, so each step asks the port again whether it is connected.
struct TS_PORTS {
    DDM_INST_PORT *a_data_in, *a_address, *a_write_enable, *a_read_enable, *a_byteena;
    DDM_INST_PORT *b_data_in, *b_address, *b_write_enable, *b_read_enable, *b_byteena, *b_address_stall;
    DDM_INST_PORT *clk0, *clk1, *ena0, *ena1, *aclr0, *aclr1, *sclr0, *sclr1, *ena2, *ena3;
    DDM_INST_PORT *a_data_out, *b_data_out, *ecc_out;
};

// One object checks one instance. Each step of run() leaves values in the fields that later steps
// read, so the steps are not independent. Every field has an initial zero, false or default, which
// is what a later step sees when an earlier one skipped an assignment.
class TESSIN_B20K : RAMCELL_B20K_VISITOR {
public:
    TESSIN_B20K(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance) : RAMCELL_B20K_VISITOR(legality, instance) {}
    void run();

private:
    // Errors that the "new legality" switch silences.
    void fail_new(MSG_POST* msg) {
        // The message is already built when it arrives, so the silenced path has to delete it
        // here; otherwise it is passed on to fail().
        if (m_skip_new) {
            delete msg;
            return;
        }
        fail(msg);
    }
    // Connected and not constant: forbidden.
    void forbid_signal(DDM_INST_PORT* port, const char* label) {
        // A constant passes without a message and stays connected. Callers that want it detached
        // call disconnect() themselves.
        if (ramcell_legality_connected(port) && !ramcell_legality_constant(port)) forbidden(label);
    }
    // A port-B clock value: clock 0 or clock 1 (clock 1 is then used).
    bool b_clock_value(const std::string& text);

    void set_up();
    bool block_and_mode();
    void port_a();
    void port_a_first_bit();
    void port_b();
    void port_b_first_bit();
    void read_before_write();
    void clocks_and_clears();
    void clock_enables();
    void core_clock_enable(const char* param, DDM_INST_PORT* first, const char* first_value, DDM_INST_PORT* second,
                           const char* second_value);
    void counts_and_sizes();
    void connections();
    void ecc();

    TS_PORTS m_p{};
    bool m_skip_all = false, m_enable_all_rbw = false, m_enable_tdp_rbw = false, m_enable_sp_rbw = false;
    bool m_skip_new = false;
    // Set when the block type parameter names this block outright, and handed to the
    // read-during-write check of both ports.
    bool m_explicit_b20k = false;
    // This default stays when the mode parameter is absent, or unknown while all checks are
    // skipped. The role flags below then stay false, so it differs from an explicit simple dual
    // port, which sets m_a_writes and m_b_used.
    MODE m_mode = MODE::SIMPLE_DUAL_PORT;
    bool m_a_writes = false, m_a_reads = false, m_b_used = false, m_true_dual = false;
    // Limits of the block. The data width limit is per port: block_and_mode() halves it for true
    // dual port.
    uint32_t m_max_address_width = 0, m_size_bits = 0, m_max_data_width = 0, m_max_byteena_width = 0;
    uint32_t m_b_byteena_limit = 0;
    uint32_t a_depth = 0, a_logical_width = 0, a_first = 0, a_last = 0, a_width = 0, a_first_bit = 0;
    uint32_t a_address_width = 0, a_byteena_width = 0, a_byte_size = 0;
    uint32_t b_depth = 0, b_logical_width = 0, b_first = 0, b_last = 0, b_width = 0, b_first_bit = 0;
    uint32_t b_address_width = 0, b_byteena_width = 0, b_byte_size = 0;
    uint32_t m_interleave_width = 1, m_interleave_offset = 1;
    uint32_t a_address_bits = 0, b_address_bits = 0, a_data_in_bits = 0, b_data_in_bits = 0;
    uint32_t a_byteena_bits = 0, b_byteena_bits = 0;
    bool a_address_width_given = false, b_address_width_given = false;
    // Raised by any parameter of either port that selects the signal, and never lowered again.
    // clocks_and_clears() compares them with the connections, and clock_enables() also reads
    // clk1_used.
    bool aclr0_used = false, aclr1_used = false, sclr0_used = false, sclr1_used = false, clk1_used = false;
    // The input-side flags must not both end up set, which counts_and_sizes() checks. The
    // output-side flags are kept apart and only matter to ecc().
    bool b_in_clk0 = false, b_in_clk1 = false, b_out_clk0 = false, b_out_clk1 = false;
    bool a_rbw = false, b_rbw = false;
};

bool skip_new_legality() {
    // The switch object is built on the first call and reused by later visits, while set_up() asks
    // for the other switches on every visit.
    static const CFG_CACHED_SWITCH on("ts_b20k_skip_new_legality", false);
    return on;
}

void TESSIN_B20K::run() {
    set_up();
    // The later steps branch on the mode and the role flags, so an illegal mode ends the visit
    // here, before any port is checked.
    if (!block_and_mode()) return;
    // Port A goes before port B, because port B's first-bit check compares against port A's width,
    // logical width and first bit. Both must be done before clocks_and_clears(), which needs every
    // clock and clear selection collected.
    port_a();
    port_b();
    read_before_write();
    clocks_and_clears();
    clock_enables();
    counts_and_sizes();
    connections();
    ecc();
    bist();
}

void TESSIN_B20K::set_up() {
    read_limits(8, m_max_address_width, m_size_bits, m_max_data_width, m_max_byteena_width);
    // Port B has its own byte-enable limit. In true dual port connections() holds port A to it as
    // well.
    m_b_byteena_limit = m_v.geometry(10)[0];
    m_skip_all = cfg_is_on("ts_b20k_skip_all_legality_checks");
    m_enable_all_rbw = cfg_is_on("ts_enable_all_read_before_write_modes");
    m_enable_tdp_rbw = cfg_is_on("ts_enable_tdp_read_before_write_modes");
    m_enable_sp_rbw = cfg_is_on("ts_enable_sp_read_before_write_modes");
    m_skip_new = skip_new_legality();
    // Skipping all checks mutes the messages but does not stop the visit, so the steps that detach
    // idle or constant ports still do so.
    m_v.set_silent(m_skip_all);
    RAMCELL_VISIT& v = m_v;
    // The struct is filled by position and its fields share one type, so this order must follow
    // the field order of TS_PORTS. Two swapped entries would still compile and make checks look at
    // the wrong port.
    m_p = {v.input(83),  v.input(109), v.input(90),  v.input(91),  v.input(173), v.input(95),
           v.input(110), v.input(102), v.input(103), v.input(174), v.input(106), v.input(35),
           v.input(36),  v.input(41),  v.input(42),  v.input(39),  v.input(40),  v.input(30),
           v.input(31),  v.input(43),  v.input(44),  v.output(41), v.output(42), v.output(517)};
    // The counts come in pairs, port A before port B: byte enables, data inputs, then addresses.
    // They are what the declared widths are later compared with.
    count_port_bits(a_byteena_bits, b_byteena_bits, a_data_in_bits, b_data_in_bits, a_address_bits, b_address_bits);
}

// Step B; false when an illegal operation mode ends the visit.
bool TESSIN_B20K::block_and_mode() {
    std::string text;
    if (m_v.present(WYS_KEB_EC_RAM_BLOCK_TYPE, &text) && ramcell_is(text, WYS_FENWYR_RAM_BLOCK)) {
        // The explicit choice is remembered for every family, although only k_family_44 accepts
        // it. The error for other families does not end the visit.
        m_explicit_b20k = true;
        if (m_v.family() != k_family_44)
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_UNSUPPORTED_BLOCK_TYPE(text, name()));
    }
    bool known = false;
    if (m_v.present(WYS_DV_OPERATION_MODE, &text)) {
        known = true;
        // Each branch raises only the role flags that hold for its mode and relies on the others
        // still being false. Simple dual port, for instance, leaves m_a_reads false, which later
        // makes an output clock on port A illegal.
        if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_SINGLE_PORT)) {
            m_mode = MODE::SINGLE_PORT;
            m_a_writes = m_a_reads = true;
        } else if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) {
            m_mode = MODE::SIMPLE_DUAL_PORT;
            m_a_writes = m_b_used = true;
        } else if (ramcell_is(text, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) {
            m_mode = MODE::TRUE_DUAL_PORT;
            m_a_writes = m_a_reads = m_b_used = m_true_dual = true;
            // Each port of a true dual port may use only half the width: a limit of 40 would
            // become 20. This must happen before the interleave and the port widths are checked
            // against it.
            m_max_data_width /= 2;
        } else if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_ROM)) {
            m_mode = MODE::ROM;
            m_a_reads = true;
        } else if (!m_skip_all) {
            fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_OPERATION_MODE(name()));
            return false;
        } else {
            known = false;
        }
    }
    // A grounded write enable can never write, so in this mode it is detached without a message.
    // The test also holds when no mode parameter was given and the default mode stands.
    if (m_mode == MODE::SIMPLE_DUAL_PORT && ramcell_legality_connected(m_p.b_write_enable) &&
        ramcell_legality_gnd(m_p.b_write_enable))
        m_p.b_write_enable->disconnect();
    (void)known;

    if (m_v.present(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, &text)) {
        // The old-data setting needs port B in use. The constrained don't-care setting below is
        // refused in every mode.
        if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_OLD) && !m_b_used) illegal(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE);
        if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_CONSTRAINED_DONT_CARE))
            illegal(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE);
    }
    // This needs the final m_b_used and the possibly halved width limit, so it waits until the
    // mode is settled. The interleave it fills in is used by the first-bit checks of both ports.
    layout_name_interleave(m_b_used, m_max_data_width, m_interleave_width, m_interleave_offset);
    return true;
}

void TESSIN_B20K::port_a() {
    std::string text;
    port_a_logical(a_address_bits, a_depth, a_logical_width);

    if (m_v.present(WYS_KEB_EC_OPTIMIZATION_OPTION, &text)) {
        if (!ramcell_is(text, WYS_DV_AUTO) && !ramcell_is(text, WYS_DV_HIGH_SPEED) && !ramcell_is(text, WYS_DV_LOW_POWER))
            bad_value(WYS_KEB_EC_OPTIMIZATION_OPTION);
        if (ramcell_is(text, WYS_DV_LOW_POWER) && m_mode == MODE::TRUE_DUAL_PORT) {
            // Reported whatever the skip switch says.
            const bool silent = m_v.silent();
            // The previous state is saved and put back, so only this one message gets past the
            // switch.
            m_v.set_silent(false);
            fail(RAMCELL_MSG::ERAMCELL_ATOM_CONFLICT_IN_PARAMETERS(name(), WYS_KEB_EC_OPTIMIZATION_OPTION,
                                                                    "\"AUTO\" or \"HIGH_SPEED\"", WYS_DV_OPERATION_MODE,
                                                                    "\"bidir_dual_port\" or \"quad_port\""));
            m_v.set_silent(silent);
        }
    }
    // Only aclr0 is recorded for port A's address clear, while port B's may select aclr0 or aclr1.
    // Other values draw no message at this point.
    if (m_v.present(WYS_KEB_EC_PORT_A_ADDRESS_CLEAR, &text) && ramcell_is(text, WYS_DV_ACLR0)) aclr0_used = true;
    if (m_v.present(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, &text)) {
        const bool clk1 = ramcell_is(text, WYS_DV_CLOCK1);
        // The use of clock 1 is recorded before the legality test, so clocks_and_clears() still
        // asks for a connected clk1 when the parameter itself was illegal.
        if (clk1) clk1_used = true;
        if ((clk1 || ramcell_is(text, WYS_DV_CLOCK0)) && !m_a_reads) illegal(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, &text)) {
        // Maps the clear's name to its usage flag; null stands for any other value, which passes
        // without a message. Port B's version of this table also knows sclr1.
        bool* used = ramcell_is(text, WYS_DV_ACLR0)   ? &aclr0_used
                     : ramcell_is(text, WYS_DV_ACLR1) ? &aclr1_used
                     : ramcell_is(text, WYS_DV_SCLR0) ? &sclr0_used
                                                       : nullptr;
        if (used) {
            *used = true;
            if (m_mode == MODE::SIMPLE_DUAL_PORT) illegal(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR);
        }
    }
    // Needs a_depth, which port_a_logical() has filled in above.
    port_a_range(a_depth, a_address_bits, a_first, a_last);
    // The tests are chained, so one width gives at most one message. With a logical width of 8, a
    // width of 10 is out of range, while a width of 8 with 9 connected data inputs is a mismatch.
    // The connected inputs count only in modes where port A writes, so a ROM is not compared.
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_DATA_WIDTH, a_width)) {
        missing(WYS_KEB_EC_PORT_A_DATA_WIDTH);
    } else if (a_width == 0 || a_width > a_logical_width || a_width > m_max_data_width) {
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_DATA_WIDTH_OUT_OF_RANGE(WYS_KEB_EC_PORT_A_DATA_WIDTH, name()));
    } else if (m_a_writes && !m_v.connectivity_off() && a_width != a_data_in_bits) {
        mismatch("Port A, DataIn", WYS_KEB_EC_PORT_A_DATA_WIDTH);
    }
    // Uses a_width from just above, and the interleave from block_and_mode().
    port_a_first_bit();
    if (m_v.read_uint(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, a_address_width)) {
        // Set even when the value turns out wrong, since port_b() still compares it with the
        // connected address bits.
        a_address_width_given = true;
        if (!ramcell_address_width_consistent(a_first, a_last, a_address_width))
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(
                WYS_KEB_EC_PORT_A_ADDRESS_WIDTH,
                ramcell_join_and(WYS_KEB_EC_PORT_A_FIRST_ADDRESS) + WYS_KEB_EC_PORT_A_LAST_ADDRESS, name()));
        else if (a_address_width > m_max_address_width)
            bad_value(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    } else {
        missing(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    }
    byteena_width(WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, "Port A, Byte-Enable Masks", a_byteena_bits, true, a_byteena_width);
    // Comes after byteena_width(), whose result it takes along with the data width.
    byte_size(WYS_KEB_EC_PORT_A_BYTE_SIZE, WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, a_byteena_width, a_width, a_byte_size);
    a_rbw = read_during_write(12636, m_explicit_b20k);
}

void TESSIN_B20K::port_a_first_bit() {
    const bool first_bit = m_v.present(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER);
    if (!first_bit) return missing(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER);
    // The span depends on the widths of both ports. Without port B's parameters the check is
    // dropped silently here, and port_b() reports them as missing if port B is in use.
    if (!m_v.present(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH) || !m_v.present(WYS_KEB_EC_PORT_B_DATA_WIDTH)) return;
    m_v.read_uint(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, a_first_bit);
    // Port B's widths are read early, into the same fields that port_b() fills again later with
    // its own checks. They are not validated yet at this point.
    m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, b_logical_width);
    m_v.read_uint(WYS_KEB_EC_PORT_B_DATA_WIDTH, b_width);
    RAMCELL_FIRST_BIT_SPAN span = ramcell_first_bit_span(a_width, b_width, a_logical_width, b_logical_width, a_logical_width);
    if (!span.known) return;
    // The slice has to end inside the span. With a span of 32 and a width of 8, a first bit of 24
    // just fits, as 8 + 24 = 32, and 25 is a bad value.
    if (a_width + a_first_bit > span.span)
        return bad_value(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER);
    if (ramcell_interleave_reaches(a_width, a_first_bit, m_interleave_width, m_interleave_offset, span.span))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_A_DATA_WIDTH,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
}

bool TESSIN_B20K::b_clock_value(const std::string& text) {
    // Only input-side clocks come through here. The flags add up over several parameters, so an
    // address clock on clock 1 and a write enable clock on clock 0 leave both set, and
    // counts_and_sizes() reports the mismatch. Any other text records nothing and returns false,
    // which only the address clock check acts on.
    if (ramcell_is(text, WYS_DV_CLOCK0)) {
        b_in_clk0 = true;
        return true;
    }
    if (ramcell_is(text, WYS_DV_CLOCK1)) {
        clk1_used = b_in_clk1 = true;
        return true;
    }
    return false;
}

void TESSIN_B20K::port_b() {
    std::string text;
    const bool conn_on = !m_v.connectivity_off();
    // Port B's numeric parameters share a pattern: a port in use must give them, while an idle one
    // may leave them out or give a neutral value, here zero.
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, b_depth)) {
        if (!m_b_used && b_depth != 0)
            illegal(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
        else if (m_b_used && conn_on && ramcell_block_depth_too_wide(b_depth, b_address_bits))
            mismatch("Port B, Address", WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    } else if (m_b_used) {
        missing(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    }
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, b_logical_width)) {
        if (!m_b_used && b_logical_width != 0)
            illegal(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
        else if (m_b_used && b_logical_width == 0)
            bad_value(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    } else if (m_b_used) {
        missing(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    }
    // D3: port-B data-in clock.
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, &text)) {
        // Port B takes data in only in true dual port, so a data-in clock is illegal in every
        // other mode, simple dual port included.
        if (m_true_dual)
            b_clock_value(text);
        else
            fail_new(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, name()));
    } else if (m_true_dual && ramcell_legality_connected(m_p.a_data_in)) {
        fail_new(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_PARAM(WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, name()));
    }
    // D4: port-B address clock.
    if (m_v.present(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, &text)) {
        if (!m_b_used)
            fail_new(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, name()));
        else if (!b_clock_value(text))
            fail_new(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, name()));
    } else if (m_b_used) {
        // This goes through missing() and not fail_new(), so the "new legality" switch does not
        // silence it, unlike the two errors above.
        missing(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK);
    }
    if (m_v.present(WYS_KEB_EC_PORT_B_ADDRESS_CLEAR, &text)) {
        if (ramcell_is(text, WYS_DV_ACLR0)) aclr0_used = true;
        if (ramcell_is(text, WYS_DV_ACLR1)) aclr1_used = true;
    }
    // D6, D7: port-B write and read enable clocks.
    if (m_v.present(WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, &text)) {
        if (m_true_dual)
            b_clock_value(text);
        else
            fail_new(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, name()));
    }
    if (m_v.present(WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, &text)) {
        // Both dual-port modes read through port B, so being in use is enough here, where the
        // write enable clock above needs true dual port.
        if (m_b_used)
            b_clock_value(text);
        else
            fail_new(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, name()));
    }
    // D8: port-B byte-enable clock.
    const bool b_byteena = ramcell_legality_connected(m_p.b_byteena);
    if (m_v.present(WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, &text)) {
        // What counts here is whether the byte enables are connected, not the mode. The opposite
        // case, connected but without a clock parameter, is an error only in true dual port and
        // only when they carry a signal.
        if (b_byteena)
            b_clock_value(text);
        else
            fail_new(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, name()));
    } else if (b_byteena && !ramcell_legality_constant(m_p.b_byteena) && m_true_dual) {
        fail_new(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_PARAM(WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, name()));
    }
    // D9, D10: port-B data-out clock and clear.
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, &text)) {
        // Recorded apart from the input-side flags, so port B may register its output on a
        // different clock from its inputs without causing a clock mismatch.
        if (ramcell_is(text, WYS_DV_CLOCK0)) b_out_clk0 = true;
        if (ramcell_is(text, WYS_DV_CLOCK1)) b_out_clk1 = clk1_used = true;
        if ((ramcell_is(text, WYS_DV_CLOCK0) || ramcell_is(text, WYS_DV_CLOCK1)) && !m_b_used)
            illegal(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, &text)) {
        bool* used = ramcell_is(text, WYS_DV_ACLR0)   ? &aclr0_used
                     : ramcell_is(text, WYS_DV_ACLR1) ? &aclr1_used
                     : ramcell_is(text, WYS_DV_SCLR0) ? &sclr0_used
                     : ramcell_is(text, WYS_DV_SCLR1) ? &sclr1_used
                                                       : nullptr;
        if (used) {
            *used = true;
            if (!m_b_used) illegal(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR);
        }
    }
    // D11, D12: port-B addresses.
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_FIRST_ADDRESS, b_first)) {
        if (!m_b_used && b_first != 0) illegal(WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    } else if (m_b_used) {
        missing(WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    }
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_LAST_ADDRESS, b_last)) {
        // In a used port the last address must lie between the first address and the depth minus
        // one. With a depth of 512 and a first address of 0, 511 passes and 512 is a bad value.
        // This relies on b_first and b_depth having been read above.
        if (!m_b_used) {
            if (b_last != 0) illegal(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        } else if (b_last < b_first || b_last >= b_depth) {
            bad_value(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        } else if (conn_on && !ramcell_block_span_fits(b_first, b_last, b_address_bits)) {
            mismatch("Port B, Address", WYS_KEB_EC_PORT_B_LAST_ADDRESS);
        }
    } else if (m_b_used) {
        missing(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    }
    // D13: port-B data width.
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_DATA_WIDTH, b_width)) {
        if (!m_b_used) {
            // An idle port B may still give a width of 0 or 1; 2 is the first value refused.
            if (b_width >= 2) illegal(WYS_KEB_EC_PORT_B_DATA_WIDTH);
        } else if (b_width == 0 || b_width > b_logical_width || b_width > m_max_data_width) {
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_DATA_WIDTH_OUT_OF_RANGE(WYS_KEB_EC_PORT_B_DATA_WIDTH, name()));
        } else if (m_true_dual && conn_on && b_width != b_data_in_bits) {
            // Compared in true dual port only, since in simple dual port port B just reads and has
            // no data inputs to count.
            mismatch("Port B, DataIn", WYS_KEB_EC_PORT_B_DATA_WIDTH);
        }
    } else if (m_b_used) {
        missing(WYS_KEB_EC_PORT_B_DATA_WIDTH);
    }
    // Runs after both of port B's widths have been read and checked, because it stops quietly when
    // either is zero.
    port_b_first_bit();
    // D15: port-B address width, then the address stall of an idle port B.
    if (m_v.read_uint(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, b_address_width)) {
        b_address_width_given = true;
        if (!ramcell_address_width_consistent(b_first, b_last, b_address_width)) {
            // For an idle port B an inconsistent width is passed over without a message.
            if (m_b_used)
                fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(
                    WYS_KEB_EC_PORT_B_ADDRESS_WIDTH,
                    ramcell_join_and(WYS_KEB_EC_PORT_B_FIRST_ADDRESS) + WYS_KEB_EC_PORT_B_LAST_ADDRESS, name()));
        } else if (b_address_width > m_max_address_width) {
            bad_value(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
        }
    } else if (m_b_used) {
        missing(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    }
    if (!m_b_used && ramcell_legality_connected(m_p.b_address_stall)) {
        if (ramcell_legality_constant(m_p.b_address_stall))
            m_p.b_address_stall->disconnect();
        else
            forbidden("Port B, Address Stall");
    }
    // D16: address widths against the connected address bits.
    if (a_address_width_given && conn_on && a_address_width != a_address_bits)
        mismatch("Port A, Address", WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    if (b_address_width_given) {
        // With no address bits connected the declared width is dropped to zero, so a declared
        // width of 1 against 0 connected bits is no mismatch. If the port spans more than one
        // address, connections() reports the missing address in the dual-port modes.
        if (b_address_bits == 0) b_address_width = 0;
        if (conn_on && m_b_used && b_address_width != b_address_bits)
            mismatch("Port B, Address", WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    }
    // D17 to D19: port-B byte enables and byte sizes.
    byteena_width(WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, "Port B, Byte-Enable Masks", b_byteena_bits, m_b_used,
                  b_byteena_width);
    // Without connected byte enables, or in a ROM, the byte size is not looked at and b_byte_size
    // keeps its initial zero.
    if (m_mode != MODE::ROM && b_byteena_bits != 0)
        byte_size(WYS_KEB_EC_PORT_B_BYTE_SIZE, WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, b_byteena_width, b_width, b_byte_size);
    byte_sizes_agree(a_byteena_bits, b_byteena_bits, a_byte_size, b_byte_size);
    // D20: port-B read-during-write.
    b_rbw = read_during_write(12656, m_explicit_b20k);
}

void TESSIN_B20K::port_b_first_bit() {
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, b_first_bit)) {
        if (m_b_used) missing(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER);
        return;
    }
    if (!m_b_used) {
        if (b_first_bit != 0) illegal(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER);
        return;
    }
    // A zero or missing width has already been reported by port_b(), so a second message about the
    // first bit would add nothing.
    if (b_logical_width == 0 || b_width == 0) return;
    // The same calculation as for port A, except that the last argument is port B's own logical
    // width.
    RAMCELL_FIRST_BIT_SPAN span = ramcell_first_bit_span(a_width, b_width, a_logical_width, b_logical_width, b_logical_width);
    if (!span.known) return;
    if (b_width + b_first_bit > span.span) return bad_value(WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER);
    // Once the slice fits and this test passes, the first bits are compared. Ports of equal width
    // may start at different bits, but ports of different widths must start at the same one:
    // widths 8 and 16 with first bits 0 and 8 are reported.
    if (ramcell_interleave_reaches(b_width, b_first_bit, m_interleave_width, m_interleave_offset, span.span))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_DATA_WIDTH,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
    else if (a_width != b_width && a_first_bit != b_first_bit)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
}

void TESSIN_B20K::read_before_write() {
    // Any one of these conditions lifts the whole check. The true dual port switch therefore frees
    // single port as well, while the single port switch tested below frees only that mode.
    if (m_v.family() != k_family_44 || m_enable_all_rbw || m_enable_tdp_rbw || m_skip_all) return;
    auto unsupported = [&](int param_type, const char* mode) {
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_UNSUPPORTED_RBW_MODE(m_v.type_name(param_type), mode, name()));
    };
    // Each port is tested by itself here, so one instance can draw two messages. Single port has
    // only port A to test, and the remaining modes are not restricted.
    if (m_mode == MODE::TRUE_DUAL_PORT) {
        if (a_rbw) unsupported(12636, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT);
        if (b_rbw) unsupported(12656, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT);
    } else if (m_mode == MODE::SINGLE_PORT && !m_enable_sp_rbw && a_rbw) {
        unsupported(12636, WYS_DV_EC_MODE_VALUE_SINGLE_PORT);
    }
}

// Step F: a selected clock or clear must be connected; one nobody selected
// is disconnected when constant and an error when it carries a signal.
void TESSIN_B20K::clocks_and_clears() {
    // clk0 is required in every mode, whatever the parameters select, so it stays out of the table
    // below.
    if (!ramcell_legality_connected(m_p.clk0)) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_NO_CLK0(name()));
    // The flags are copied into the rows here, so every parameter that selects a clock or clear
    // must have been read by now.
    const struct {
        DDM_INST_PORT* port;
        bool selected;
        const char* label;
    } rows[] = {{m_p.clk1, clk1_used, "clk1"},     {m_p.aclr0, aclr0_used, "aclear0"}, {m_p.aclr1, aclr1_used, "aclear1"},
                {m_p.sclr0, sclr0_used, "sclear0"}, {m_p.sclr1, sclr1_used, "sclear1"}};
    for (const auto& row : rows) {
        const bool connected = ramcell_legality_connected(row.port);
        if (row.selected) {
            if (!connected) fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED(row.label, name()));
        } else if (connected) {
            // Detaching a constant clk1 here also affects clock_enables(), which asks the port
            // afresh and then treats the instance as having no clock 1.
            if (ramcell_legality_constant(row.port))
                row.port->disconnect();
            else
                forbidden(row.label);
        }
    }
}

// Step G. Every error here is also silenced by the "new legality" switch;
// the disconnections are not.
void TESSIN_B20K::clock_enables() {
    const bool silent = m_v.silent();
    // Silence is only ever added: if all checks are already muted they stay muted. The old state
    // is restored on the last line, so a return added in between would have to restore it too, or
    // the following steps would lose their messages.
    m_v.set_silent(silent || m_skip_new);
    auto high = [](const DDM_INST_PORT* p) { return ramcell_legality_on_power(p); };
    auto on = [](const DDM_INST_PORT* p) { return ramcell_legality_connected(p); };
    // The s texts go with clock 0 and its enables ena0 and ena2, the t texts below with clock 1
    // and its enables ena1 and ena3.
    const std::string s1 = m_v.typed_text(1864, WYS_NONE), s2 = m_v.typed_text(1865, WYS_NONE),
                      s3 = m_v.typed_text(1861, WYS_NONE);
    const std::string t1 = m_v.typed_text(1869, WYS_NONE), t2 = m_v.typed_text(1870, WYS_NONE),
                      t3 = m_v.typed_text(1868, WYS_NONE);
    auto none = [](const std::string& t) { return ramcell_is(t, WYS_NONE); };
    // ena0 can be named by s1 or s2, but ena2 only by s1. Naming an enable whose port is not
    // connected is the error, and both cases share one message.
    if ((!on(m_p.ena0) && (ramcell_is(s1, WYS_KESTRIN_EC_ENA0) || ramcell_is(s2, WYS_KESTRIN_EC_ENA0))) ||
        (!on(m_p.ena2) && ramcell_is(s1, WYS_KESTRIN_EC_ENA2)))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_ENA_NOT_CONNECTED(name(), s1, WYS_DV_CLOCK0));
    // A connected enable must be selected by some parameter unless it is tied to power, where it
    // holds nothing back. For ena2 below, s2 is not asked, since it cannot name that enable.
    if (on(m_p.ena0) && !high(m_p.ena0) && none(s1) && none(s2) && none(s3))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1864), m_v.type_name(1865)));
    if (on(m_p.ena2) && !high(m_p.ena2) && none(s1) && none(s3))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1864), m_v.type_name(1861)));
    if ((!on(m_p.ena1) && (ramcell_is(t1, WYS_KESTRIN_EC_ENA1) || ramcell_is(t2, WYS_KESTRIN_EC_ENA1))) ||
        (!on(m_p.ena3) && ramcell_is(t1, WYS_KESTRIN_EC_ENA3)))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_ENA_NOT_CONNECTED(name(), "ena1\" or \"ena3", WYS_DV_CLOCK1));
    // Read after clocks_and_clears(), so an unselected constant clk1 already counts as
    // unconnected.
    const bool clk1 = on(m_p.clk1);
    if (on(m_p.ena1) && !high(m_p.ena1)) {
        if (none(t1) && none(t2) && none(t3))
            fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1869),
                                                                           m_v.type_name(1870)));
        // With clk1 connected but selected by no parameter, an ena1 that carries a signal is an
        // error and a constant one is left alone. Without clk1, a constant ena1 is detached and a
        // signal is an error.
        if (clk1) {
            if (!clk1_used && !ramcell_legality_constant(m_p.ena1))
                fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA_NO_CLK("ena1", name(), "clock1"));
        } else if (ramcell_legality_constant(m_p.ena1)) {
            m_p.ena1->disconnect();
        } else {
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA1_NO_CLK1(name()));
        }
    }
    if (on(m_p.ena3) && !high(m_p.ena3)) {
        if (none(t1) || none(t3))
            fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_CLOCK_ENABLE_PARAM(name(), m_v.type_name(1869),
                                                                           m_v.type_name(1868)));
        // The same outcomes as for ena1 above.
        if (clk1) {
            if (!clk1_used && !ramcell_legality_constant(m_p.ena3))
                fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA_NO_CLK("ena3", name(), "clock1"));
        } else if (ramcell_legality_constant(m_p.ena3)) {
            m_p.ena3->disconnect();
        } else {
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA_NO_CLK("ena3", name(), "clock1"));
        }
    }
    // Both calls must stay above the line that restores the silent state, as their errors are
    // covered by the switch too.
    core_clock_enable(WYS_KESTRIN_EC_CLK0_CORE_CLOCK_ENABLE, m_p.ena0, WYS_KESTRIN_EC_ENA0, m_p.ena2,
                      WYS_KESTRIN_EC_ENA2);
    core_clock_enable(WYS_KESTRIN_EC_CLK1_CORE_CLOCK_ENABLE, m_p.ena1, WYS_KESTRIN_EC_ENA1, m_p.ena3,
                      WYS_KESTRIN_EC_ENA3);
    m_v.set_silent(silent);
}

// The core clock enable of one clock names a clock enable that must be
// connected. Naming an unconnected one is reported with the value, also
// when the clock's other enable is connected.
void TESSIN_B20K::core_clock_enable(const char* param, DDM_INST_PORT* first, const char* first_value,
                                    DDM_INST_PORT* second, const char* second_value) {
    std::string value;
    if (!m_v.present(param, &value)) return;
    const bool first_on = ramcell_legality_connected(first), second_on = ramcell_legality_connected(second);
    // With neither enable connected, any value except none fails, even one that names neither of
    // them. The return keeps the test below from reporting the same value twice.
    if (!ramcell_is(value, WYS_NONE) && !first_on && !second_on) {
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_UNCONNECTED(value, name()));
        return;
    }
    if ((ramcell_is(value, first_value) && !first_on) || (ramcell_is(value, second_value) && !second_on))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_UNCONNECTED(value, name()));
}

void TESSIN_B20K::counts_and_sizes() {
    const bool conn_on = !m_v.connectivity_off();
    if (ramcell_legality_connected(m_p.a_byteena) && conn_on && a_byteena_bits > m_max_byteena_width)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port A", name()));
    if (ramcell_legality_connected(m_p.b_byteena) && conn_on && b_byteena_bits > m_b_byteena_limit)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port B", name()));
    if (b_in_clk0 && b_in_clk1) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_CLOCK_MISMATCH(name(), "Port B"));
    // The 1 counts both end addresses: 0 to 511 at a width of 40 is 512 * 40 = 20480 bits. For
    // port B, an idle port with everything at zero gives 1 * 0 = 0 and passes.
    if ((a_last - a_first + 1u) * a_width > m_size_bits) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(name()));
    if ((b_last - b_first + 1u) * b_width > m_size_bits) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(name()));
}

// Step I: what each operation mode requires or forbids.
void TESSIN_B20K::connections() {
    auto on = [](const DDM_INST_PORT* p) { return ramcell_legality_connected(p); };
    // Outputs are judged by whether anything reads them, and an absent port counts as unread.
    auto fanout = [](const DDM_INST_PORT* p) { return p && nlutil_has_fanout(p); };
    switch (m_mode) {
    case MODE::SINGLE_PORT:
        return;
    case MODE::SIMPLE_DUAL_PORT:
        if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
        forbid_signal(m_p.a_read_enable, "Port A, Read Enable");
        if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
        // An unconnected address is accepted when first and last address are equal, as a single
        // word leaves nothing to select. The other address checks below follow the same rule.
        if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
        if (fanout(m_p.a_data_out)) forbidden("Port A, Data Out");
        if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
        forbid_signal(m_p.b_write_enable, "Port B, Write Enable");
        if (!on(m_p.b_address) && b_last != b_first) port_missing("Port B, Address");
        forbid_signal(m_p.b_data_in, "Port B, Data In");
        // The two ports may have different shapes but must cover the same number of bits: 512
        // words of 8 and 256 words of 16 both come to 4096.
        if ((a_last - a_first + 1u) * a_width != (b_last - b_first + 1u) * b_width)
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("Port A", "Port B", "First Address, Last Address, Data Width",
                                                          name()));
        // The same comparison for the whole logical memory, of which this block may hold only a
        // slice.
        if (a_logical_width * a_depth != b_logical_width * b_depth)
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("Port A", "Port B", "Logical RAM Depth, Logical RAM Width",
                                                          name()));
        return;
    case MODE::TRUE_DUAL_PORT:
        if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
        if (!on(m_p.a_read_enable)) port_missing("Port A, Read Enable");
        if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
        if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
        if (!on(m_p.b_write_enable)) port_missing("Port B, Write Enable");
        if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
        if (!on(m_p.b_data_in)) port_missing("Port B, Data In");
        if (!on(m_p.b_address) && b_last != b_first) port_missing("Port B, Address");
        // Port A has to meet port B's limit here, in addition to its own in counts_and_sizes().
        if (!m_v.connectivity_off() && on(m_p.a_byteena) && a_byteena_bits > m_b_byteena_limit)
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INVALID_BYTE_ENABLE(name(), "portabyteenamask", "bidir_dual_port"));
        return;
    case MODE::ROM:
        // Constant enables on a ROM's port B are detached, whereas the port-B inputs checked after
        // this loop may stay tied to a constant.
        for (auto [port, label] : {std::pair{m_p.b_write_enable, "Port B, Write Enable"},
                                   std::pair{m_p.b_read_enable, "Port B, Read Enable"}}) {
            if (!on(port)) continue;
            if (ramcell_legality_constant(port))
                port->disconnect();
            else
                forbidden(label);
        }
        forbid_signal(m_p.b_data_in, "Port B, Data In");
        forbid_signal(m_p.b_address, "Port B, Address");
        forbid_signal(m_p.b_byteena, "Port B, Byte-Enable Mask");
        if (fanout(m_p.b_data_out)) forbidden("Port B, Data Out");
        if (on(m_p.a_write_enable)) {
            // Only ground is accepted: any other connection, constants included, could write to
            // the ROM and is reported.
            if (ramcell_legality_gnd(m_p.a_write_enable))
                m_p.a_write_enable->disconnect();
            else
                forbidden("Port A, Write Enable");
        }
        if (!on(m_p.a_read_enable)) port_missing("Port A, Read Enable");
        forbid_signal(m_p.a_byteena, "Port A, Byte-Enable Mask");
        forbid_signal(m_p.a_data_in, "Port A, Data In");
        if (!on(m_p.a_address) && a_last != a_first) port_missing("Port A, Address");
        return;
    }
}

void TESSIN_B20K::ecc() {
    // The call has to name the base class, because this class's own ecc() without arguments hides
    // the inherited one. Either output clock on port B satisfies the clock argument.
    RAMCELL_B20K_VISITOR::ecc({"ombrel_allow_x40_ecc", m_p.ecc_out, a_width, b_width, a_address_width, a_byteena_width,
                               m_mode == MODE::SIMPLE_DUAL_PORT, b_out_clk0 || b_out_clk1, false});
}

}  // namespace

void RAMCELL_PARAM_LEGALITY::visit_tessin_lutram(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys != 0");
    ramcell_check_lutram(*this, instance, k_tessin_lutram);
}

void RAMCELL_PARAM_LEGALITY::visit_tessin_b20k(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys!=0");
    // The parameters have to be retrieved before run(), whose steps look them up through this
    // object.
    retrieve_atom_parameters(instance);
    // A fresh visitor for each instance keeps flags and widths from carrying over into the next
    // visit.
    TESSIN_B20K(*this, instance).run();
}

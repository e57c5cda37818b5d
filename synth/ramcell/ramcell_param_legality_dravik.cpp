// Dravik RAM legality: the LUT-RAM visitor and the block-RAM visitor (block
// and port parameters, read-before-write, then clocks, clears, clock
// enables, sizes, connections by mode, ECC and BIST).
#include <functional>

#include "cfg/cfg.h"
#include "ramcell_msg.h"
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"
#include "synth_nlutil.h"

namespace {

const RAMCELL_LEGALITY_LUTRAM_FAMILY k_dravik_lutram{true, RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::NONE, {54, 15}, false};

// The families whose block type and read-before-write rules apply.
bool block_family(DEV_FAMILY_ENUM family) { return family == 54 || family == 15; }

enum class MODE { ROM = 1, SIMPLE_DUAL_PORT = 3, SINGLE_PORT = 4, TRUE_DUAL_PORT = 30 };

struct DK_PORTS {
    DDM_INST_PORT *a_data_in, *a_address, *a_write_enable, *a_read_enable, *a_byteena;
    DDM_INST_PORT *b_data_in, *b_address, *b_write_enable, *b_read_enable, *b_byteena, *b_stall;
    DDM_INST_PORT *clk0, *clk1, *ena1, *ena3, *clr0, *clr1, *a_data_out, *b_data_out, *ecc_out;
};

class DRAVIK_B20K : RAMCELL_B20K_VISITOR {
public:
    DRAVIK_B20K(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance) : RAMCELL_B20K_VISITOR(legality, instance) {}
    void run();

private:
    // A connected port nobody uses: disconnected when constant; report is
    // what a driven one gets.
    void drop_or(DDM_INST_PORT* p, const std::function<void()>& report) {
        if (!on(p)) return;
        if (ramcell_legality_constant(p))
            p->disconnect();
        else
            report();
    }
    void b_clock(const std::string& text) {
        if (ramcell_is(text, WYS_DV_CLOCK0)) b_clk0_seen = true;
        if (ramcell_is(text, WYS_DV_CLOCK1)) b_clk1_seen = clk1_used = true;
    }
    // A port-B clock parameter: missing when required, illegal when the port
    // is idle, else only its clock counts.
    void b_clock_param(const char* param, bool required, bool allowed) {
        std::string text;
        if (!m_v.present(param, &text)) {
            if (required) missing(param);
        } else if (!allowed) {
            illegal(param);
        } else {
            b_clock(text);
        }
    }
    void clear_value(const std::string& text) {
        if (ramcell_is(text, WYS_DV_CLEAR0)) clr0_used = true;
        if (ramcell_is(text, WYS_DV_CLEAR1)) clr1_used = true;
    }

    void set_up();
    void block();
    void port_a();
    void first_bit(bool port_b);
    void port_b();
    void read_before_write();
    void clocks();
    void sizes();
    void connections();
    void ecc();

    DK_PORTS m_p{};
    bool m_skip = false, m_enable_all_rbw = false, m_enable_sp_rbw = false, m_enable_tdp_rbw = false;
    MODE m_mode = MODE::SIMPLE_DUAL_PORT;
    bool a_writes = false, a_reads = false, b_used = false, b_writes = false;
    uint32_t max_aw = 0, size_bits = 0, max_dw = 0, max_bew = 0;
    uint32_t iw = 1, io = 1, depth_a = 0, depth_b = 0, lw_a = 0, lw_b = 0, fa_a = 0, fa_b = 0, la_a = 0, la_b = 0;
    uint32_t dw_a = 0, dw_b = 0, fb_a = 0, fb_b = 0, aw_a = 0, aw_b = 0, be_a = 0, be_b = 0, bs_a = 0, bs_b = 0;
    uint32_t u_be_a = 0, u_be_b = 0, n_d_a = 0, n_d_b = 0, n_a = 0, n_b = 0;
    bool explicit_block = false, clr0_used = false, clr1_used = false, clk1_used = false;
    bool b_clk0_seen = false, b_clk1_seen = false, b_out_clk0 = false, b_out_clk1 = false;
    bool a_rbw = false, b_rbw = false, aw_a_given = false, aw_b_given = false;
};

void DRAVIK_B20K::run() {
    set_up();
    block();
    port_a();
    port_b();
    read_before_write();
    clocks();
    sizes();
    connections();
    ecc();
    bist();
}

void DRAVIK_B20K::set_up() {
    read_limits(8, max_aw, size_bits, max_dw, max_bew);
    m_skip = cfg_is_on("dk_b20k_skip_all_legality_checks");
    m_enable_all_rbw = cfg_is_on("dk_enable_all_read_before_write_modes");
    m_enable_sp_rbw = cfg_is_on("dk_enable_sp_read_before_write_modes");
    m_enable_tdp_rbw = cfg_is_on("dk_enable_tdp_read_before_write_modes");
    m_v.set_silent(m_skip);
    RAMCELL_VISIT& v = m_v;
    m_p = {v.input(83),  v.input(109), v.input(90), v.input(91), v.input(173), v.input(95),  v.input(110),
           v.input(102), v.input(103), v.input(174), v.input(106), v.input(35), v.input(36),  v.input(42),
           v.input(44),  v.input(39),  v.input(40), v.output(41), v.output(42), v.output(517)};
    count_port_bits(u_be_a, u_be_b, n_d_a, n_d_b, n_a, n_b);
}

// Rules 1 to 7: block type, operation mode and whole-primitive parameters.
void DRAVIK_B20K::block() {
    std::string text;
    if (m_v.present(WYS_KEB_EC_RAM_BLOCK_TYPE, &text) && ramcell_is(text, WYS_DRAVIK_RAM_BLOCK)) {
        explicit_block = true;
        if (!block_family(m_v.family())) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_UNSUPPORTED_BLOCK_TYPE(text, name()));
    }
    if (m_v.present(WYS_DV_OPERATION_MODE, &text)) {
        if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_SINGLE_PORT)) {
            m_mode = MODE::SINGLE_PORT;
            a_writes = a_reads = true;
            max_dw /= 2;
        } else if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) {
            a_writes = b_used = true;
        } else if (ramcell_is(text, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) {
            m_mode = MODE::TRUE_DUAL_PORT;
            a_writes = a_reads = b_used = b_writes = true;
            max_dw /= 2;
        } else if (ramcell_is(text, WYS_DV_EC_MODE_VALUE_ROM)) {
            m_mode = MODE::ROM;
            a_reads = true;
        }
    }
    if (m_v.present(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, &text)) {
        if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_OLD) && !b_used) illegal(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE);
        if (ramcell_is(text, WYS_KEB_EC_MIXED_PORT_FEED_CONSTRAINED_DONT_CARE))
            illegal(WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE);
    }
    layout_name_interleave(b_used, max_dw, iw, io);
}

// Rules 8 to 20.
void DRAVIK_B20K::port_a() {
    std::string text;
    const bool conn_on = !m_v.connectivity_off();
    port_a_logical(n_a, depth_a, lw_a);
    if (m_v.present(WYS_KEB_EC_PORT_A_ADDRESS_CLEAR, &text) && ramcell_is(text, WYS_DV_CLEAR0)) clr0_used = true;
    if (m_v.present(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, &text)) {
        const bool clk0 = ramcell_is(text, WYS_DV_CLOCK0), clk1 = ramcell_is(text, WYS_DV_CLOCK1);
        clk1_used = clk1_used || clk1;
        if ((clk0 || clk1) && !a_reads) illegal(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, &text)) {
        clear_value(text);
        if ((ramcell_is(text, WYS_DV_CLEAR0) || ramcell_is(text, WYS_DV_CLEAR1)) && !a_reads)
            illegal(WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR);
    }
    port_a_range(depth_a, n_a, fa_a, la_a);
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_DATA_WIDTH, dw_a))
        missing(WYS_KEB_EC_PORT_A_DATA_WIDTH);
    else if (dw_a == 0 || dw_a > lw_a || dw_a > max_dw)
        bad_value(WYS_KEB_EC_PORT_A_DATA_WIDTH);
    else if (a_writes && conn_on && dw_a != n_d_a)
        mismatch("Port A, DataIn", WYS_KEB_EC_PORT_A_DATA_WIDTH);
    first_bit(false);
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, aw_a)) {
        missing(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    } else {
        aw_a_given = true;
        if (!ramcell_address_width_consistent(fa_a, la_a, aw_a))
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(
                WYS_KEB_EC_PORT_A_ADDRESS_WIDTH,
                ramcell_join_and(WYS_KEB_EC_PORT_A_FIRST_ADDRESS) + WYS_KEB_EC_PORT_A_LAST_ADDRESS, name()));
        else if (aw_a > max_aw)
            bad_value(WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    }
    byteena_width(WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, "Port A, Byte-Enable Masks", u_be_a, true, be_a);
    byte_size(WYS_KEB_EC_PORT_A_BYTE_SIZE, WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, be_a, dw_a, bs_a);
    a_rbw = read_during_write(12636, explicit_block);
}

// Rules 16 and 34: the first bit number of a port against its logical width.
void DRAVIK_B20K::first_bit(bool port_b) {
    const char* param = port_b ? WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER : WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER;
    uint32_t& first = port_b ? fb_b : fb_a;
    if (!m_v.read_uint(param, first)) {
        if (!port_b || b_used) missing(param);
        return;
    }
    if (port_b && !b_used) {
        if (first != 0) illegal(param);
        return;
    }
    const uint32_t width = port_b ? dw_b : dw_a, logical = port_b ? lw_b : lw_a;
    if (width + first > logical) return bad_value(param);
    if (ramcell_interleave_reaches(width, first, iw, io, logical))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), param, port_b ? WYS_KEB_EC_PORT_B_DATA_WIDTH : WYS_KEB_EC_PORT_A_DATA_WIDTH,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
    else if (port_b && dw_a != dw_b && fb_a != fb_b)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS2(
            name(), WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER,
            WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS));
}

// Rules 21 to 42.
void DRAVIK_B20K::port_b() {
    std::string text;
    const bool conn_on = !m_v.connectivity_off();
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, depth_b)) {
        if (b_used) missing(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    } else if (!b_used) {
        if (depth_b != 0) illegal(WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    } else if (conn_on && ramcell_block_depth_too_wide(depth_b, n_b)) {
        mismatch("Port B, Address", WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    }
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, lw_b)) {
        if (b_used) missing(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    } else if (b_used && lw_b == 0) {
        bad_value(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    } else if (!b_used && lw_b != 0) {
        illegal(WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    }
    b_clock_param(WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, b_writes, b_writes);
    b_clock_param(WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, b_used, b_used);
    if (m_v.present(WYS_KEB_EC_PORT_B_ADDRESS_CLEAR, &text)) clear_value(text);
    b_clock_param(WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, on(m_p.b_write_enable) && b_writes, b_writes);
    b_clock_param(WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, on(m_p.b_read_enable) && b_used, b_used);
    b_clock_param(WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, driven(m_p.b_byteena) && b_writes, on(m_p.b_byteena));
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, &text)) {
        const bool clk0 = ramcell_is(text, WYS_DV_CLOCK0), clk1 = ramcell_is(text, WYS_DV_CLOCK1);
        b_out_clk0 = b_out_clk0 || clk0;
        b_out_clk1 = b_out_clk1 || clk1;
        clk1_used = clk1_used || clk1;
        if ((clk0 || clk1) && !b_used) illegal(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK);
    }
    if (m_v.present(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, &text)) {
        clear_value(text);
        if ((ramcell_is(text, WYS_DV_CLEAR0) || ramcell_is(text, WYS_DV_CLEAR1)) && !b_used)
            illegal(WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR);
    }
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_FIRST_ADDRESS, fa_b)) {
        if (b_used) missing(WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    } else if (!b_used && fa_b != 0) {
        illegal(WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    }
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_LAST_ADDRESS, la_b)) {
        if (b_used) missing(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    } else if (!b_used) {
        if (la_b != 0) illegal(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    } else if (la_b < fa_b || la_b >= depth_b) {
        bad_value(WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    } else if (conn_on && !ramcell_block_span_fits(fa_b, la_b, n_b)) {
        mismatch("Port B, Address", WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    }
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_DATA_WIDTH, dw_b)) {
        if (b_used) missing(WYS_KEB_EC_PORT_B_DATA_WIDTH);
    } else if (!b_used) {
        if (dw_b > 1) illegal(WYS_KEB_EC_PORT_B_DATA_WIDTH);
    } else if (dw_b == 0 || dw_b > lw_b || dw_b > max_dw) {
        bad_value(WYS_KEB_EC_PORT_B_DATA_WIDTH);
    } else if (b_writes && conn_on && dw_b != n_d_b) {
        mismatch("Port B, DataIn", WYS_KEB_EC_PORT_B_DATA_WIDTH);
    }
    first_bit(true);
    if (!m_v.read_uint(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, aw_b)) {
        if (b_used) missing(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    } else {
        aw_b_given = true;
        if (!ramcell_address_width_consistent(fa_b, la_b, aw_b)) {
            if (b_used)
                fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(
                    WYS_KEB_EC_PORT_B_ADDRESS_WIDTH,
                    ramcell_join_and(WYS_KEB_EC_PORT_B_FIRST_ADDRESS) + WYS_KEB_EC_PORT_B_LAST_ADDRESS, name()));
        } else if (aw_b > max_aw) {
            bad_value(WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
        }
    }
    if (!b_used) drop_or(m_p.b_stall, [&] { forbidden("Port B, Address Stall"); });
    if (aw_a_given && conn_on && aw_a != n_a) mismatch("Port A, Address", WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    if (aw_b_given) {
        if (n_b == 0) aw_b = 0;
        if (conn_on && b_used && aw_b != n_b) mismatch("Port B, Address", WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    }
    byteena_width(WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, "Port B, Byte-Enable Masks", u_be_b, b_used, be_b);
    if (m_mode != MODE::ROM && m_mode != MODE::SINGLE_PORT && u_be_b != 0)
        byte_size(WYS_KEB_EC_PORT_B_BYTE_SIZE, WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, be_b, dw_b, bs_b);
    b_rbw = read_during_write(12656, explicit_block);
    byte_sizes_agree(u_be_a, u_be_b, bs_a, bs_b);
}

// Rule 43.
void DRAVIK_B20K::read_before_write() {
    if (!block_family(m_v.family()) || m_enable_all_rbw) return;
    auto unsupported = [&](int param_type, const char* mode) {
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_UNSUPPORTED_RBW_MODE(m_v.type_name(param_type), mode, name()));
    };
    if (m_mode == MODE::TRUE_DUAL_PORT && !m_enable_tdp_rbw) {
        if (a_rbw) unsupported(12636, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT);
        if (b_rbw) unsupported(12656, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT);
    } else if (m_mode == MODE::SINGLE_PORT && !m_enable_sp_rbw && a_rbw) {
        unsupported(12636, WYS_DV_EC_MODE_VALUE_SINGLE_PORT);
    }
}

// Rules 44 to 49.
void DRAVIK_B20K::clocks() {
    if (!on(m_p.clk0)) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_NO_CLK0(name()));
    const struct {
        DDM_INST_PORT* port;
        bool used;
        const char* label;
    } rows[] = {{m_p.clr0, clr0_used, "clr0"}, {m_p.clk1, clk1_used, "clk1"}, {m_p.clr1, clr1_used, "clr1"}};
    for (const auto& row : rows) {
        if (row.used) {
            if (!on(row.port)) fail(RAMCELL_MSG::ERAMCELL_ATOM_USED_BUT_UNCONNECTED(row.label, name()));
        } else {
            drop_or(row.port, [&] { forbidden(row.label); });
        }
    }
    const bool clk1 = on(m_p.clk1);
    if (!clk1) {
        drop_or(m_p.ena1, [&] { fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA1_NO_CLK1(name())); });
        drop_or(m_p.ena3, [&] { fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ENA3_NO_CLK1(name())); });
    } else if (!clk1_used) {
        drop_or(m_p.ena1, [&] { forbidden("ena1"); });
        drop_or(m_p.ena3, [&] { forbidden("ena3"); });
    }
}

// Rules 50 to 53.
void DRAVIK_B20K::sizes() {
    const bool conn_on = !m_v.connectivity_off();
    if (on(m_p.a_byteena) && conn_on && u_be_a != 0 && u_be_a > max_bew)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port A", name()));
    if (on(m_p.b_byteena) && conn_on && u_be_b != 0 && u_be_b > max_bew)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_MANY_BYTE_ENABLE("Port B", name()));
    if (b_clk0_seen && b_clk1_seen) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_CLOCK_MISMATCH(name(), "Port B"));
    if ((la_a - fa_a + 1u) * dw_a > size_bits) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(name()));
}

// Rule 54: what each operation mode requires or forbids.
void DRAVIK_B20K::connections() {
    auto fanout = [](const DDM_INST_PORT* p) { return p && nlutil_has_fanout(p); };
    auto capacities = [&] {
        if ((la_a - fa_a + 1u) * dw_a != (la_b - fa_b + 1u) * dw_b)
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("Port A", "Port B", "First Address, Last Address, Data Width",
                                                          name()));
        if (lw_a * depth_a != lw_b * depth_b)
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("Port A", "Port B", "Logical RAM Depth, Logical RAM Width",
                                                          name()));
    };
    switch (m_mode) {
    case MODE::ROM:
    case MODE::SINGLE_PORT:
        drop_or(m_p.b_write_enable, [&] { forbidden("Port B, Write Enable"); });
        drop_or(m_p.b_read_enable, [&] { forbidden("Port B, Read Enable"); });
        forbid_driven(m_p.b_data_in, "Port B, Data In");
        forbid_driven(m_p.b_address, "Port B, Address");
        forbid_driven(m_p.b_byteena, "Port B, Byte-Enable Mask");
        if (fanout(m_p.b_data_out)) forbidden("Port B, Data Out");
        if (m_mode == MODE::ROM) {
            if (on(m_p.a_write_enable)) {
                if (m_p.a_write_enable->get_net()->is_ground())
                    m_p.a_write_enable->disconnect();
                else
                    forbidden("Port A, Write Enable");
            }
            forbid_driven(m_p.a_byteena, "Port A, Byte-Enable Mask");
            forbid_driven(m_p.a_data_in, "Port A, Data In");
        } else {
            if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
            if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
        }
        if (!on(m_p.a_address) && la_a != fa_a) port_missing("Port A, Address");
        return;
    case MODE::SIMPLE_DUAL_PORT:
        if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
        forbid_driven(m_p.a_read_enable, "Port A, Read Enable");
        if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
        if (!on(m_p.a_address) && la_a != fa_a) port_missing("Port A, Address");
        if (fanout(m_p.a_data_out)) forbidden("Port A, Data Out");
        if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
        forbid_driven(m_p.b_write_enable, "Port B, Write Enable");
        if (!on(m_p.b_address) && la_b != fa_b) port_missing("Port B, Address");
        forbid_driven(m_p.b_data_in, "Port B, Data In");
        return capacities();
    case MODE::TRUE_DUAL_PORT:
        if (!on(m_p.a_write_enable)) port_missing("Port A, Write Enable");
        if (!on(m_p.a_read_enable)) port_missing("Port A, Read Enable");
        if (!on(m_p.a_data_in)) port_missing("Port A, Data In");
        if (!on(m_p.a_address) && la_a != fa_a) port_missing("Port A, Address");
        if (!on(m_p.b_write_enable)) port_missing("Port B, Write Enable");
        if (!on(m_p.b_read_enable)) port_missing("Port B, Read Enable");
        if (!on(m_p.b_data_in)) port_missing("Port B, Data In");
        if (!on(m_p.b_address) && la_b != fa_b) port_missing("Port B, Address");
        return capacities();
    }
}

// Rule 55.
void DRAVIK_B20K::ecc() {
    RAMCELL_B20K_VISITOR::ecc({"dravik_allow_x40_ecc", m_p.ecc_out, dw_a, dw_b, aw_a, be_a,
                               m_mode == MODE::SIMPLE_DUAL_PORT, b_out_clk0 || b_out_clk1, true});
}

}  // namespace

void RAMCELL_PARAM_LEGALITY::visit_dravik_lutram(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys != 0");
    ramcell_check_lutram(*this, instance, k_dravik_lutram);
}

void RAMCELL_PARAM_LEGALITY::visit_dravik_b20k(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys!=0");
    retrieve_atom_parameters(instance);
    DRAVIK_B20K(*this, instance).run();
}

// What every RAM legality visitor shares: reading parameters and ports of
// the instance, counting bus bits, the address-bit rules and reporting.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "msg/msg.h"
#include "ramcell_param_legality.h"
#include "wys/wys_ram_params.h"

// Ports of the port bus that holds the inst port's port, in the bus's order
// (the port alone when it is in no bus; nothing for a null inst port).
std::vector<DDM_PORT*> ramcell_bus_port_range(const DDM_INST_PORT* inst_port);
// Ports of the range whose inst port on the instance is on a net.
uint32_t ramcell_count_connected_bits(const std::vector<DDM_PORT*>& range, const DDM_INSTANCE* instance);
// Ports of the range on a net that is not constant, or on a constant net
// while a bus member with a bus index below limit.
uint32_t ramcell_count_used_bits(const std::vector<DDM_PORT*>& range, const DDM_INSTANCE* instance,
                                 uint32_t limit);
// "no larger than 10".
void ramcell_no_larger_than_text(std::string& out);
// text + " and ".
std::string ramcell_join_and(const std::string& text);
void ramcell_debug_port_b_data_width(unsigned width);

// x >> (n - 1), the count taken modulo 32 (n = 0 shifts by 31).
inline uint32_t ramcell_shift_by_bits(uint32_t x, uint32_t n) { return x >> ((n - 1u) & 31u); }
// An address bus of n connected bits is wider than depth d needs.
inline bool ramcell_depth_too_wide(uint32_t depth, uint32_t n) {
    return n != 0 && !(depth == 1 && n == 1) && ramcell_shift_by_bits(depth - 1u, n) == 0;
}
// An address bus of n connected bits spans first to last exactly.
inline bool ramcell_span_fits(uint32_t first, uint32_t last, uint32_t n) {
    return n == 0 || (last == first && n == 1) || ramcell_shift_by_bits(last - first, n) == 1;
}
// The block-RAM form: no exception for zero connected bits.
inline bool ramcell_block_span_fits(uint32_t first, uint32_t last, uint32_t n) {
    return (last == first && n == 1) || ramcell_shift_by_bits(last - first, n) == 1;
}
// The block-RAM depth form: no exception for a depth of 1.
inline bool ramcell_block_depth_too_wide(uint32_t depth, uint32_t n) {
    return n != 0 && ramcell_shift_by_bits(depth - 1u, n) == 0;
}

// An address width of n bits spans first to last exactly (n = 0 never).
inline bool ramcell_address_width_consistent(uint32_t first, uint32_t last, uint32_t n) {
    return n != 0 && ramcell_block_span_fits(first, last, n);
}

// The span of logical bits a port's first bit number may reach: the width
// ratio of the two ports times the given logical width. Unknown when the
// ratio cannot be formed (a zero width or logical width in the way).
struct RAMCELL_FIRST_BIT_SPAN {
    bool known = false;
    uint32_t span = 0;
};
RAMCELL_FIRST_BIT_SPAN ramcell_first_bit_span(uint32_t a_width, uint32_t b_width, uint32_t a_logical_width,
                                              uint32_t b_logical_width, uint32_t logical_width);
// The last interleaved bit of a port lies at or past span; false when the
// interleave width is 0 (no position to compute).
bool ramcell_interleave_reaches(uint32_t width, uint32_t first_bit, uint32_t interleave_width,
                                uint32_t interleave_offset, uint32_t span);

// Text equals the value text, ignoring case.
bool ramcell_is(const std::string& text, const char* value);
// Port tests: on a net; constant; tied to ground after its inversion.
bool ramcell_legality_connected(const DDM_INST_PORT* port);
bool ramcell_legality_constant(const DDM_INST_PORT* port);
bool ramcell_legality_gnd(const DDM_INST_PORT* port);
bool ramcell_legality_on_power(const DDM_INST_PORT* port);

// One visit of one instance: its name, connectivity checking, and the
// reporting of broken rules on the legality object's result flag.
class RAMCELL_VISIT {
public:
    RAMCELL_VISIT(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance);

    DDM_INSTANCE* instance() const { return m_instance; }
    const std::string& name() const { return m_name; }
    DEV_FAMILY_ENUM family() const { return m_legality.get_family(); }
    std::array<uint32_t, 4> geometry(int row) const { return m_legality.geometry(row); }
    // "CONNECTIVITY_CHECKING" is off: port-width rules are skipped.
    bool connectivity_off() const { return m_connectivity_off; }
    // Errors are not posted and leave the result flag (a skip switch).
    void set_silent(bool on) { m_silent = on; }
    bool silent() const { return m_silent; }

    // Parameter present (not absent, not "UNUSED"); its text in *text.
    bool present(const char* param, std::string* text = nullptr) const;
    // Present numeric parameter read into value: leading digits give the
    // number; a text that is no number or exceeds 32 bits is reported and
    // leaves value as it was.
    bool read_uint(const char* param, uint32_t& value);
    // The parameter's text, or fallback when absent.
    std::string text_or(const char* param, const std::string& fallback) const;
    // Parameter known by number: its name and its text (fallback when absent).
    std::string type_name(int param_type) const;
    std::string typed_text(int param_type, const std::string& fallback) const;
    // Limit read as an unsigned with default 0 (warns on a malformed text).
    uint32_t uint_limit(const char* param) const;

    // Inst ports by port type, bus index 0.
    DDM_INST_PORT* input(int port_type) const;
    DDM_INST_PORT* output(int port_type) const;
    uint32_t connected_bits(int port_type) const;
    uint32_t used_bits(int port_type, uint32_t limit) const;

    // Reports a broken rule: clears the flag, adds the location, posts.
    void fail(MSG_POST* msg);
    // Posts a warning (a null warning posts nothing); the flag stays.
    void warn(MSG_POST* msg);

private:
    RAMCELL_PARAM_LEGALITY& m_legality;
    DDM_INSTANCE* m_instance;
    std::string m_name;
    bool m_connectivity_off = false;
    bool m_silent = false;
};

// What the block-RAM visitors share: the visit, the reporting of the usual
// broken rules, and the byte-enable, byte-size and read-during-write rules
// both ports follow.
class RAMCELL_B20K_VISITOR {
protected:
    RAMCELL_B20K_VISITOR(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance) : m_v(legality, instance) {}

    const std::string& name() const { return m_v.name(); }
    void fail(MSG_POST* msg) { m_v.fail(msg); }
    void illegal(const char* param);
    void bad_value(const char* param);
    void missing(const char* param);
    void mismatch(const char* port, const char* param);
    void port_missing(const char* label);
    void forbidden(const char* label);

    // Port tests: on a net; on a net that is not constant.
    bool on(const DDM_INST_PORT* p) const { return ramcell_legality_connected(p); }
    bool driven(const DDM_INST_PORT* p) const { return on(p) && !ramcell_legality_constant(p); }
    void forbid_driven(const DDM_INST_PORT* p, const char* label) {
        if (driven(p)) forbidden(label);
    }

    // What the error-correction rules read of one visit.
    struct ECC_USE {
        const char* x40_switch;  // ECC data width 40 instead of 32
        const DDM_INST_PORT* ecc_port;
        uint32_t a_width, b_width, a_address_width, a_byteena_width;
        bool simple_dual_port;
        bool b_output_registered;  // port B's data out is clocked
        bool rdw_old_data_rule;    // old-data mixed-port read-during-write is refused
    };
    // Error correction off: the ECC port is unconnected and pipelining is
    // not asked for. On: a simple dual port 512 deep of the ECC data width
    // on both ports without byte mask, an output register when pipelined.
    void ecc(const ECC_USE& use);
    // The built-in self-test is refused unless a switch allows it.
    void bist();

    // Byte-enable width against the connected bits (0 when none are); a
    // missing width is reported when required and bits are connected.
    void byteena_width(const char* param, const char* port, uint32_t bits, bool required, uint32_t& width);
    // Byte size, when present: at most 10 and, with byte enables, a divisor
    // of the data width by the byte-enable width.
    void byte_size(const char* param, const char* byteena_param, uint32_t byteena_width, uint32_t data_width,
                   uint32_t& size);
    // The two ports' byte sizes agree where both have byte enables.
    void byte_sizes_agree(uint32_t a_bits, uint32_t b_bits, uint32_t a_size, uint32_t b_size);
    // Read-during-write of one port (by parameter number): "don't care" is
    // inconsistent with an explicit block type. True for a read before write.
    bool read_during_write(int param_type, bool explicit_block);
    // File layout (port B only with port B in use), logical RAM name, and the
    // data interleave width (1 to max_data_width) and offset (not 0, not
    // below the width).
    void layout_name_interleave(bool b_used, uint32_t max_data_width, uint32_t& width, uint32_t& offset);
    // Port A's logical depth (no wider than its address bits need) and
    // logical width (not 0).
    void port_a_logical(uint32_t address_bits, uint32_t& depth, uint32_t& width);
    // Port A's first and last address: last within the depth, not before
    // first, and spanned by the connected address bits.
    void port_a_range(uint32_t depth, uint32_t address_bits, uint32_t& first, uint32_t& last);
    // The limits of a geometry row: address width, size in bits, data width
    // and byte-enable width.
    void read_limits(int row, uint32_t& max_address_width, uint32_t& size_bits, uint32_t& max_data_width,
                     uint32_t& max_byteena_width) const;
    // Used byte-enable bits, then connected data-in and address bits, of
    // ports A and B.
    void count_port_bits(uint32_t& a_byteena, uint32_t& b_byteena, uint32_t& a_data_in, uint32_t& b_data_in,
                         uint32_t& a_address, uint32_t& b_address) const;

    RAMCELL_VISIT m_v;
};

// Where the LUT-RAM rules of the families differ.
struct RAMCELL_LEGALITY_LUTRAM_FAMILY {
    // Byte-enable bits on the power net: those outside any port bus, all of
    // them, or none counted (no correction of the width from the port).
    enum class POWER_BITS { OUTSIDE_BUS, ALL, NONE };
    bool ground_by_net;  // a grounded clock enable is one on the ground net
    POWER_BITS power_bits;
    std::vector<DEV_FAMILY_ENUM> short_address_families;  // at most 5 address bits
    bool sclear_needs_clr;
};

// Where the block-RAM rules of the two twin families (Ombrel, Fenwyr) differ.
struct RAMCELL_LEGALITY_TWIN_FAMILY {
    const char* skip_switch;
    const char* x40_switch;                // ECC data width 40 instead of 32
    bool optimization_rules;               // the optimization option is checked
    bool read_address_clear_rules;         // read-address clears are checked
    bool idle_write_enable_by_ground_net;  // else by a value of 0 after inversion
    bool power_net_exception;              // a clock enable on power needs no selection
    bool clock_source_rules;               // coherent read: same clock source, else no clock 1 at all
};

// The shared engines behind the family visitors (a null instance is the
// caller's internal error).
void ramcell_check_lutram(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance,
                          const RAMCELL_LEGALITY_LUTRAM_FAMILY& family);
void ramcell_check_twin_b20k(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance,
                             const RAMCELL_LEGALITY_TWIN_FAMILY& family);

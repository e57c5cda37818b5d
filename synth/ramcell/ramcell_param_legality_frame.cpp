// The frame of the RAM legality visitors: parameters, ports, counts and
// reporting (see ramcell_param_legality_frame.h).
#include "ramcell_param_legality_frame.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "nlutil_atom_param.h"
#include "ramcell_dispatch.h"
#include "ramcell_msg.h"
#include "ramcell_utils.h"
#include "synth_nlutil.h"
#include "wys/wys.h"

namespace {

// Supplies the building blocks of the RAM legality visitors. Free helpers turn an inst port into
// the ports of its bus, count those in use and do the interleave arithmetic. RAMCELL_VISIT reads
// the parameters and ports of one instance and sends broken rules through fail(), which clears the
// legality object's m_result. RAMCELL_B20K_VISITOR builds the block-RAM rules on one such visit.
// Rules report and carry on instead of stopping the visit, so one instance can yield several
// errors, and the numbers a rule reads go back to the caller by reference for later rules.
void add_instance_location(MSG_POST* msg, const DDM_INSTANCE* instance) {
    DDM_SRC_LOCATION loc = instance->get_src_location();
    // An instance without a source file is still reported, just with no location attached.
    if (!loc.file.empty()) nlutil_add_msg_location(msg, loc.file, loc.line);
}

}  // namespace

std::vector<DDM_PORT*> ramcell_bus_port_range(const DDM_INST_PORT* inst_port) {
    DDM_PORT* port = inst_port ? inst_port->get_port() : nullptr;
    // The empty range makes both counters below return 0, so their callers need no test for a
    // missing port.
    if (!port) return {};
    if (!port->get_bus()) return {port};
    return port->get_bus()->iter_ports();
}

uint32_t ramcell_count_connected_bits(const std::vector<DDM_PORT*>& range, const DDM_INSTANCE* instance) {
    uint32_t count = 0;
    for (DDM_PORT* port : range) {
        // The range holds ports of the module; each has to be mapped to this instance's own inst
        // port before its net can be seen. A port with no inst port counts as unconnected.
        const DDM_INST_PORT* ip = instance->get_inst_port_for_port(port);
        if (ip && ip->get_net()) ++count;
    }
    return count;
}

uint32_t ramcell_count_used_bits(const std::vector<DDM_PORT*>& range, const DDM_INSTANCE* instance,
                                 uint32_t limit) {
    uint32_t count = 0;
    for (DDM_PORT* port : range) {
        const DDM_INST_PORT* ip = instance->get_inst_port_for_port(port);
        if (!ip || !ip->get_net()) continue;
        // Signals count at any index, constants only inside a bus and below limit. On a four-bit
        // bus with signals on bits 0 and 1 and constants on bits 2 and 3, a limit of 2 gives 2 and
        // a limit of 4 gives 4. A constant on a port outside any bus is never counted.
        if (!gtn_is_const(ip->get_net(), nullptr) || (port->get_bus() && nlutil_get_atom_port_bus_index(port) < limit)) ++count;
    }
    return count;
}

void ramcell_no_larger_than_text(std::string& out) { out = ramcell_safe_sprintf("no larger than %d", 10); }

std::string ramcell_join_and(const std::string& text) { return text + " and "; }

void ramcell_debug_port_b_data_width(unsigned width) {
    // Testing the level first avoids formatting the text when it would not be shown.
    if (!ramcell_debug_msg_enabled(2)) return;
    ramcell_debug_msg(2, "%s", ramcell_safe_sprintf("port b data width is : %d", width).c_str());
}

RAMCELL_FIRST_BIT_SPAN ramcell_first_bit_span(uint32_t a_width, uint32_t b_width, uint32_t a_logical_width,
                                              uint32_t b_logical_width, uint32_t logical_width) {
    // Equal port widths leave both ratios at 1, so the span is then simply logical_width, even
    // when the logical widths are 0.
    uint32_t r1 = 1, r2 = 1;
    if (b_width > a_width && a_logical_width != 0) {
        // Guards the division by a_width below; the other branch guards b_width in the same way.
        // The wider port is divided by the narrower, so r2 is at least 1 when it divides r1.
        if (a_width == 0) return {};
        r1 = b_logical_width / a_logical_width;
        r2 = b_width / a_width;
    } else if (b_width < a_width && b_logical_width != 0) {
        if (b_width == 0) return {};
        r1 = a_logical_width / b_logical_width;
        r2 = a_width / b_width;
    } else if (b_width != a_width) {
        // Reached when the widths differ but the logical width that would be the divisor is 0, so
        // no ratio can be formed.
        return {};
    }
    // Integer arithmetic from left to right: the ratio is truncated before it is multiplied.
    // Widths 8 and 16 with logical widths 8 and 32 give r1 = 4 and r2 = 2, so a logical_width of 8
    // yields a span of 16.
    return {true, r1 / r2 * logical_width};
}

bool ramcell_interleave_reaches(uint32_t width, uint32_t first_bit, uint32_t interleave_width,
                                uint32_t interleave_offset, uint32_t span) {
    // Avoids dividing by zero in the next line; without an interleave width the rule counts as
    // kept.
    if (interleave_width == 0) return false;
    // Start of the last group plus the position of the last bit inside it. Width 8, interleave
    // width 4, offset 8 and first bit 0 put bits at 0-3 and 8-11: (8/4 - 1) * 8 + 0 + 7 % 4 = 11.
    // A span of 12 is then not reached, a span of 11 is.
    uint32_t last = (width / interleave_width - 1u) * interleave_offset + first_bit + ((width - 1u) % interleave_width);
    return last >= span;
}

bool ramcell_is(const std::string& text, const char* value) { return gen_stricmp(text.c_str(), value) == 0; }

bool ramcell_legality_connected(const DDM_INST_PORT* port) { return ramcell_iport_is_connected(port); }

bool ramcell_legality_constant(const DDM_INST_PORT* port) { return port && nlutil_is_const(port, nullptr); }

// The constant's value as nlutil_is_const gives it already has the inst
// port's inversion applied.
bool ramcell_legality_gnd(const DDM_INST_PORT* port) {
    // Starts as true so that only a constant actually reported as 0 can make the test succeed.
    bool value = true;
    return port && nlutil_is_const(port, &value) && !value;
}

bool ramcell_legality_on_power(const DDM_INST_PORT* port) {
    return port && port->get_net() && port->get_net()->is_power();
}

// ---------------------------------------------------------------------------

std::array<uint32_t, 4> RAMCELL_PARAM_LEGALITY::geometry(int row) const {
    // The element order is a contract: RAMCELL_B20K_VISITOR::read_limits() unpacks the array by
    // position.
    auto four = [](const RAMCELL_BLOCK_GEOMETRY& g) {
        return std::array<uint32_t, 4>{g.max_address_width, g.capacity_bits, g.max_data_width, g.max_byte_enable_width};
    };
    // Rows 4 and 10 store only two limits, so their data width and byte-enable width come back as
    // 0.
    auto two = [](const RAMCELL_GEOMETRY_PAIR& g) { return std::array<uint32_t, 4>{g.first, g.second, 0, 0}; };
    switch (row) {
    case 1: return four(m_geometry_1);
    case 2: return four(m_geometry_2);
    case 3: return four(m_geometry_3);
    case 4: return two(m_geometry_4);
    case 5: return four(m_geometry_5);
    case 6: return four(m_geometry_6);
    case 7: return four(m_geometry_7);
    case 8: return four(m_geometry_8);
    case 9: return four(m_geometry_9);
    case 10: return two(m_geometry_10);
    case 11: return four(m_geometry_11);
    // An unknown row gives four zeros, which a caller cannot tell from real limits except by their
    // value.
    default: return {};
    }
}

// The initializer already calls into the instance for its name, so a null instance has to be
// refused before a visit is built.
RAMCELL_VISIT::RAMCELL_VISIT(RAMCELL_PARAM_LEGALITY& legality, DDM_INSTANCE* instance)
    : m_legality(legality), m_instance(instance), m_name(instance->get_name(DDM_NAME_STYLE{})) {
    std::string text;
    // Checking stays on when the parameter is absent or holds any other text; only WYS_DV_OFF, in
    // upper or lower case, turns the port-width rules off.
    m_connectivity_off = present("CONNECTIVITY_CHECKING", &text) && ramcell_is(text, WYS_DV_OFF);
}

bool RAMCELL_VISIT::present(const char* param, std::string* text) const {
    std::string value;
    // On this path *text is left as it was, so a caller may test the text only after a true
    // result.
    if (!nlutil_get_atom_param_value(m_instance, param, value)) return false;
    if (text) *text = value;
    return true;
}

// The result says whether the parameter is present, not whether it is valid. A malformed text is
// reported here and still returns true, which keeps callers from reporting the same parameter as
// missing too. The value then keeps what the caller put in it, and later rules run on that.
bool RAMCELL_VISIT::read_uint(const char* param, uint32_t& value) {
    std::string text;
    if (!present(param, &text)) return false;
    const char* s = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    // A leading digit is demanded because strtoull() would accept a sign and turn "-3" into a huge
    // number. Text after the digits is ignored: "12abc" reads as 12.
    if (!std::isdigit(static_cast<unsigned char>(*s))) {
        fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE(param, m_name));
        return true;
    }
    // strtoull() sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long number = std::strtoull(s, &end, 10);
    // ERANGE catches what overflows even the wide type, the comparison what exceeds 32 bits:
    // 4294967295 is accepted, 4294967296 is refused.
    if (errno == ERANGE || number > std::numeric_limits<uint32_t>::max()) {
        fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE(param, m_name));
        return true;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

std::string RAMCELL_VISIT::text_or(const char* param, const std::string& fallback) const {
    return nlutil_get_atom_string_parameter(m_instance, param, fallback.c_str());
}

std::string RAMCELL_VISIT::type_name(int param_type) const {
    // The lookup goes through the instance's WYSIWYG type, which lets rules refer to a parameter
    // by number and still print its name in messages.
    return WYS_INFO::get_string_for_param_type(ramcell_get_wysiwyg_type(m_instance), param_type, 1);
}

std::string RAMCELL_VISIT::typed_text(int param_type, const std::string& fallback) const {
    // The temporary name lives until the whole expression ends, so the pointer stays valid
    // throughout the call.
    return text_or(type_name(param_type).c_str(), fallback);
}

uint32_t RAMCELL_VISIT::uint_limit(const char* param) const {
    return nlutil_get_atom_param_uint(m_instance, param, "", 0);
}

DDM_INST_PORT* RAMCELL_VISIT::input(int port_type) const {
    return nlutil_get_iport_by_type(m_instance->get_module(), m_instance, static_cast<DB_INPUT_PORT_TYPE>(port_type), 0);
}

DDM_INST_PORT* RAMCELL_VISIT::output(int port_type) const {
    return nlutil_get_iport_by_type(m_instance->get_module(), m_instance, static_cast<DB_OUTPUT_PORT_TYPE>(port_type),
                                    0);
}

uint32_t RAMCELL_VISIT::connected_bits(int port_type) const {
    // Only index 0 is looked up; the rest of the bus is reached from that port. If there is no
    // inst port at index 0, the count is 0.
    return ramcell_count_connected_bits(ramcell_bus_port_range(input(port_type)), m_instance);
}

uint32_t RAMCELL_VISIT::used_bits(int port_type, uint32_t limit) const {
    return ramcell_count_used_bits(ramcell_bus_port_range(input(port_type)), m_instance, limit);
}

void RAMCELL_VISIT::fail(MSG_POST* msg) {
    if (m_silent) {
        // A silenced message is not handed on to ramcell_post(), so it has to be freed here or it
        // would leak. The result flag also stays as it was.
        delete msg;
        return;
    }
    // Cleared before the message is looked at, so even a null message marks the instance as
    // illegal.
    m_legality.m_result = false;
    if (msg) add_instance_location(msg, m_instance);
    ramcell_post(msg);
}

void RAMCELL_VISIT::warn(MSG_POST* msg) {
    // The silent switch is not consulted here: warnings are posted even while errors are
    // suppressed.
    if (msg && !msg->is_null()) add_instance_location(msg, m_instance);
    ramcell_post(msg);
}

void RAMCELL_B20K_VISITOR::ecc(const ECC_USE& use) {
    // The switch defaults to off, which gives 32 bits.
    const uint32_t ecc_width = cfg_is_on(use.x40_switch, false) ? 40 : 32;
    // An absent parameter falls back to WYS_FALSE, so error correction has to be asked for
    // explicitly.
    const bool ecc_on = ramcell_is(m_v.typed_text(4984, WYS_FALSE), WYS_TRUE);
    const bool pipelined = ramcell_is(m_v.typed_text(4946, ""), WYS_TRUE);
    if (!ecc_on) {
        if (on(use.ecc_port))
            fail(RAMCELL_MSG::ERAMCELL_RAMCELL_BAD_CONNECTION_REASON(name(), use.ecc_port->get_name(DDM_NAME_STYLE{}),
                                                                     m_v.type_name(4984)));
        if (pipelined)
            fail(RAMCELL_MSG::ERAMCELL_ATOM_PARAM_NOT_ALLOWED_CONDITIONAL(name(), m_v.type_name(4946),
                                                                          m_v.type_name(4984), WYS_TRUE));
        // The rules below describe the mode with error correction on and would wrongly refuse
        // ordinary shapes.
        return;
    }
    // Nine address bits reach 2^9 = 512 words; fewer are accepted, ten are refused. Comparing port
    // A with the ECC width and port B with port A covers both ports. All these faults share one
    // message, so it appears once however many of them apply.
    if (use.a_width != ecc_width || use.a_address_width > 9 || !use.simple_dual_port || use.a_width != use.b_width)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ECC_MUST_BE_IN_SDP_512_BY_32_MODE(name()));
    if (use.a_byteena_width != 0) fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ECC_CANT_WORK_WITH_BYTE_MASK(name()));
    // The fallback for an absent parameter is the "don't care" text, so only an explicit old-data
    // setting breaks this rule.
    if (use.rdw_old_data_rule &&
        ramcell_is(m_v.typed_text(9238, WYS_KESTRIN_EC_RDW_DONT_CARE), WYS_KEB_EC_MIXED_PORT_FEED_OLD))
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ECC_CANT_WORK_WITH_RDW_OLD_DATA_MODE(name()));
    if (pipelined && !use.b_output_registered)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_ECC_PIPELINING_REQUIRES_OUTPUT_REG(name()));
}

void RAMCELL_B20K_VISITOR::bist() {
    // The switch lifts the rule entirely; otherwise only an explicit WYS_TRUE is refused, and an
    // absent parameter passes.
    if (cfg_is_on("b20k_allow_use_of_bist_feature")) return;
    if (ramcell_is(m_v.typed_text(871, ""), WYS_TRUE))
        fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(m_v.type_name(871), name()));
}

void RAMCELL_B20K_VISITOR::illegal(const char* param) { fail(RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_PARAM(param, name())); }
void RAMCELL_B20K_VISITOR::bad_value(const char* param) {
    fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE(param, name()));
}
void RAMCELL_B20K_VISITOR::missing(const char* param) {
    fail(RAMCELL_MSG::ERAMCELL_ATOM_UNSPECIFIED_PARAM(param, name()));
}
void RAMCELL_B20K_VISITOR::mismatch(const char* port, const char* param) {
    fail(RAMCELL_MSG::ERAMCELL_RAMCELL_PORT_PARAMETER_MISMATCH(port, param, name()));
}
void RAMCELL_B20K_VISITOR::port_missing(const char* label) {
    fail(RAMCELL_MSG::ERAMCELL_ATOM_PORT_UNCONNECTED(label, name()));
}
void RAMCELL_B20K_VISITOR::forbidden(const char* label) {
    fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_CONNECTION(label, name()));
}

void RAMCELL_B20K_VISITOR::byteena_width(const char* param, const char* port, uint32_t bits, bool required,
                                         uint32_t& width) {
    if (!m_v.read_uint(param, width)) {
        if (required && bits != 0) missing(param);
        return;
    }
    // With no used bits the declared width is dropped, so a parameter of 4 on an idle port passes
    // the comparison below and byte_size() later skips its divisor rule. With 2 used bits the same
    // 4 is a mismatch, and width stays 4 for the caller.
    if (bits == 0) width = 0;
    if (!m_v.connectivity_off() && width != bits) mismatch(port, param);
}

void RAMCELL_B20K_VISITOR::byte_size(const char* param, const char* byteena_param, uint32_t byteena_width,
                                     uint32_t data_width, uint32_t& size) {
    std::string text;
    // The raw text is fetched as well as the number because the message for an oversized value
    // quotes it.
    if (!m_v.present(param, &text)) return;
    m_v.read_uint(param, size);
    if (size > 10) {
        std::string bound;
        ramcell_no_larger_than_text(bound);
        // When the size is within bounds, it must fill the data width exactly: size 9 with 2 byte
        // enables needs 18 data bits, so 20 is inconsistent. Without byte enables no such relation
        // is checked.
        fail(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM(name(), param, text, bound));
    } else if (byteena_width != 0 && data_width != size * byteena_width) {
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(param, byteena_param, name()));
    }
}

void RAMCELL_B20K_VISITOR::byte_sizes_agree(uint32_t a_bits, uint32_t b_bits, uint32_t a_size, uint32_t b_size) {
    // A zero among the four values switches the comparison off: sizes 8 and 9 clash only when both
    // ports have byte-enable bits.
    if (a_bits != 0 && b_bits != 0 && a_size != 0 && b_size != 0 && a_size != b_size)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(WYS_KEB_EC_PORT_A_BYTE_SIZE, WYS_KEB_EC_PORT_B_BYTE_SIZE,
                                                               name()));
}

bool RAMCELL_B20K_VISITOR::read_during_write(int param_type, bool explicit_block) {
    // Absent reads as an empty text, which matches none of the modes: nothing is reported and the
    // result is false.
    const std::string rdw = m_v.typed_text(param_type, "");
    if (ramcell_is(rdw, WYS_KESTRIN_EC_RDW_DONT_CARE) && explicit_block)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(m_v.type_name(param_type), WYS_KEB_EC_RAM_BLOCK_TYPE,
                                                               name()));
    // The result depends on the mode alone, not on whether an error was reported above.
    return ramcell_is(rdw, WYS_KESTRIN_EC_RDW_OLD_DATA) || ramcell_is(rdw, WYS_KESTRIN_EC_RDW_NEW_DATA_WITH_NBE_READ);
}

void RAMCELL_B20K_VISITOR::layout_name_interleave(bool b_used, uint32_t max_data_width, uint32_t& width,
                                                  uint32_t& offset) {
    std::string text;
    // The layout is optional, so an absent one passes. Naming port B is refused when that port is
    // not in use, since the file would then follow a port that does not exist in this mode.
    if (m_v.present(WYS_KEB_EC_FILE_LAYOUT, &text) && !ramcell_is(text, WYS_KEB_EC_FILE_LAYOUT_PORT_A) &&
        !(ramcell_is(text, WYS_KEB_EC_FILE_LAYOUT_PORT_B) && b_used))
        bad_value(WYS_KEB_EC_FILE_LAYOUT);
    // Unlike the layout, the name is required, and a name that is present but empty gets its own
    // error.
    if (!m_v.present(WYS_DV_EC_LOGICAL_RAM_NAME, &text)) missing(WYS_DV_EC_LOGICAL_RAM_NAME);
    else if (text.empty()) bad_value(WYS_DV_EC_LOGICAL_RAM_NAME);
    // Absent is allowed and leaves the caller's value in place; the range is tested only when the
    // parameter was given.
    if (m_v.read_uint(WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, width) && (width == 0 || width > max_data_width))
        bad_value(WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS);
    if (m_v.read_uint(WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS, offset) && offset == 0)
        bad_value(WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS);
    // Runs on whatever values stand, including ones already refused. Width 4 with an offset still
    // at 0 is therefore inconsistent, while equal width and offset pass.
    if (width > offset)
        fail(RAMCELL_MSG::ERAMCELL_RAMCELL_INCONSISTENT_PARAMS(WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS,
                                                               WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS, name()));
}

void RAMCELL_B20K_VISITOR::port_a_logical(uint32_t address_bits, uint32_t& depth, uint32_t& width) {
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH, depth)) missing(WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH);
    else if (!m_v.connectivity_off() && ramcell_block_depth_too_wide(depth, address_bits))
        mismatch("Port A, Address", WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH);
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, width)) missing(WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH);
    else if (width == 0) bad_value(WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH);
}

void RAMCELL_B20K_VISITOR::read_limits(int row, uint32_t& max_address_width, uint32_t& size_bits,
                                       uint32_t& max_data_width, uint32_t& max_byteena_width) const {
    // The copies below rely on the order in which geometry() fills the array.
    const std::array<uint32_t, 4> limits = m_v.geometry(row);
    max_address_width = limits[0];
    size_bits = limits[1];
    max_data_width = limits[2];
    max_byteena_width = limits[3];
}

void RAMCELL_B20K_VISITOR::count_port_bits(uint32_t& a_byteena, uint32_t& b_byteena, uint32_t& a_data_in,
                                           uint32_t& b_data_in, uint32_t& a_address, uint32_t& b_address) const {
    // Byte enables are counted against their declared width, so constants tied to bits past that
    // width are not taken as used. The data and address counts below have no such limit: there a
    // constant net counts like a signal.
    a_byteena = m_v.used_bits(173, m_v.uint_limit(WYS_KEB_EC_PORT_A_BYTEENA_WIDTH));
    b_byteena = m_v.used_bits(174, m_v.uint_limit(WYS_KEB_EC_PORT_B_BYTEENA_WIDTH));
    a_data_in = m_v.connected_bits(83);
    b_data_in = m_v.connected_bits(95);
    a_address = m_v.connected_bits(109);
    b_address = m_v.connected_bits(110);
}

void RAMCELL_B20K_VISITOR::port_a_range(uint32_t depth, uint32_t address_bits, uint32_t& first, uint32_t& last) {
    // A missing first address is reported but does not end the check; the last address is then
    // judged against the caller's initial value.
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_FIRST_ADDRESS, first)) missing(WYS_KEB_EC_PORT_A_FIRST_ADDRESS);
    // The branches are ordered so that the span is formed only once last is known not to lie
    // before first; otherwise the unsigned subtraction would wrap. Addresses 0 to 511 need exactly
    // 9 bits (511 >> 8 = 1); 8 bits give 3 and 10 give 0, both mismatches. A single word passes
    // with 1 bit, and no connected bits at all is a mismatch too.
    if (!m_v.read_uint(WYS_KEB_EC_PORT_A_LAST_ADDRESS, last)) missing(WYS_KEB_EC_PORT_A_LAST_ADDRESS);
    else if (last < first || last >= depth) bad_value(WYS_KEB_EC_PORT_A_LAST_ADDRESS);
    else if (!m_v.connectivity_off() && !ramcell_block_span_fits(first, last, address_bits))
        mismatch("Port A, Address", WYS_KEB_EC_PORT_A_LAST_ADDRESS);
}

/*
 * Connects cell names and instantiation parameters to the WYSIWYG primitive tables. Name lookup
 * and register creation work from the library alone, while the two cell services change an
 * existing cell: one ties open inputs to their defaults, the other applies parameters. LUT masks
 * go through a strict text parser that yields no value for malformed or oversized numbers, which
 * the parameter check turns into a posted error.
 */
#include "sutil/sutil_wysiwyg.h"

#include <algorithm>
#include <cctype>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"

bool sutil_check_is_wysiwyg(const std::string& cell_name, SUTIL_WYSIWYG_INFO* info) {
    CDB_WYSIWYG_TYPE type = WYS_INFO::get_wysiwyg_type_for_string(cell_name);
    const WYS_PRIMITIVE* prim = WYS_INFO::find(type);
    if (!prim) return false;
    // The info is filled only for a known cell; for other names it keeps its old contents.
    if (info) {
        info->type = type;
        info->dynamic = prim->pure_dynamic;
        info->atom_name = gen_toupper(prim->name);
        info->trim_outputs = prim->trim_unconnected_outputs;
    }
    return true;
}

CDB_SGATE_WYSIWYG* sutil_create_new_lc_ff(int family) {
    // Cells are registered before the type and family queries, so callers need not have done so.
    wys_register_device_cells();
    CDB_WYSIWYG_TYPE type = sgate_register_cell_type();
    if (!WYS_INFO::is_wysiwyg_family_legal(type, family)) return nullptr;
    return new CDB_SGATE_WYSIWYG(nullptr, type);
}

namespace {

// Gives 0 to 15 for a hexadecimal digit and -1 otherwise; the caller rejects digits too large for
// its base.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = gen_tolower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::optional<uint64_t> parse_digits(const std::string& digits, int base) {
    if (digits.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
        // Underscores only separate digits: "1_0" in base 2 gives 2.
        if (c == '_') continue;
        int d = digit_value(c);
        if (d < 0 || d >= base) return std::nullopt;
        if (base == 10) {
            // The limit is tested before multiplying, since the product itself could wrap. With v
            // = 1844674407370955161, digit 5 passes and gives the largest 64-bit value, while
            // digit 6 lowers the limit to 1844674407370955160 and is refused.
            if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / 10) return std::nullopt;
            v = v * 10 + static_cast<uint64_t>(d);
            continue;
        }
        // Only bases 2 and 16 get here, so a digit fills one or four bits. For "1F" v goes from 1
        // to (1 << 4) | 15 = 31.
        int shift = base == 2 ? 1 : 4;
        // Leading zeros are free; a one beyond bit 63 is not.
        if ((v >> (64 - shift)) != 0) return std::nullopt;
        v = (v << shift) | static_cast<uint64_t>(d);
    }
    return v;
}

// Posts the message (which it then owns) at the instance's place.
void post_at(MSG_POST* msg, const HDB_INSTANCE_NAME* location) {
    if (location && location->has_location())
        msg_post_at(msg, location->get_location_file(), location->get_location_line());
    else
        msg_post(msg);
}

}  // namespace

std::optional<uint64_t> sutil_parse_lut_mask(const std::string& text) {
    // For "16'h8000" the letter after the quote selects base 16 and "8000" gives 32768; text
    // without a quote is read as decimal.
    size_t q = text.find('\'');
    if (q == std::string::npos) return parse_digits(text, 10);
    // Text ending at the quote is refused before the base letter is read.
    if (q + 1 >= text.size()) return std::nullopt;
    char b = gen_tolower(text[q + 1]);
    int base = b == 'b' ? 2 : b == 'h' ? 16 : b == 'd' ? 10 : 0;
    if (!base) return std::nullopt;
    return parse_digits(text.substr(q + 2), base);
}

bool cdb_sgate_set_input_port_default_for_wysiwyg(CDB_SGATE_WYSIWYG* cell) {
    for (const WYS_PORT_MAP_ENTRY& e : WYS_INFO::get_port_map(cell->get_wysiwyg_type())) {
        // Variable-width inputs and ports without a default are left as they are.
        if (WYS_INFO::is_variable_width_input(cell->get_wysiwyg_type(), e.port_type) || (!e.default_0 && !e.default_1))
            continue;
        CDB_SGATE_ITERM* t = cell->get_iterm_by_type(static_cast<uint16_t>(e.port_type));
        // An input counts as connected through its own term or through its parent input; tying it
        // then would override a real signal.
        if (!t || t->is_connected() || (t->get_parent_input() && cdb_is_parent_connected(t))) continue;
        if (e.default_1) t->set_vcc();
        else t->set_gnd();
    }
    return true;
}

bool cdb_sgate_check_and_process_wysiwyg_parameters(CDB_SGATE_WYSIWYG* cell, const HDB_INSTANCE_NAME* location,
                                                     int, HDB_NAMESPACE*, HDB_NAMESPACE*, bool, bool) {
    HDB_INSTANCE_NAME* iname = cell->get_instance_name();
    HDB_INSTANCE_NAME* parent = iname ? iname->get_parent() : nullptr;
    HDB_SOURCE_COMPONENT* comp = parent ? parent->get_source_component() : nullptr;
    HDB_COMPONENT_SCHEMA* schema = comp ? comp->get_schema() : nullptr;
    const WYS_PRIMITIVE* prim = WYS_INFO::find(cell->get_wysiwyg_type());
    // Without a schema or a primitive there is nothing to check against, which counts as success.
    if (!schema || !prim) return true;
    const std::string cell_name = WYS_INFO::get_string_name(cell->get_wysiwyg_type());
    bool ok = true;
    for (const HDB_PARAMETER* p : schema->get_instance_parameters(iname)) {
        // Upper case here lets the comparisons below use one spelling; messages keep the name as
        // written.
        const std::string name = gen_toupper(p->get_name());
        const std::string& value = p->get_value_str();
        auto known = [&](const std::string& k) { return gen_stricmp(k.c_str(), name.c_str()) == 0; };
        if (std::none_of(prim->parameters.begin(), prim->parameters.end(), known)) {
            auto* msg = new MSG_W;
            msg->fill("Parameter \"%1!s!\" is not a parameter of WYSIWYG primitive \"%2!s!\" and is ignored"
                     "/WSUTIL_UNKNOWN_WYSIWYG_PARAMETER",
                     p->get_name(), cell_name);
            post_at(msg, location);
            continue;
        }
        bool legal = true;
        if (name == "LUT_MASK") {
            std::optional<uint64_t> mask = sutil_parse_lut_mask(value);
            legal = mask.has_value();
            // An unparsable mask leaves the cell's mask untouched and is reported below.
            if (legal) cell->set_lutmask(CDB_LUTMASK(*mask, CDB_LUTMASK::max_num_inputs));
        } else if (name == "POWER_UP") {
            std::string v = gen_tolower(value);
            legal = v == "low" || v == "high" || v == "dont_care";
            if (v == "high") cell->set_power_up_high(true);
            else if (v == "dont_care") cell->set_power_up_dc(true);
            else if (v == "low") cell->set_power_up_high(false);
        }
        if (legal) continue;
        auto* msg = new MSG_E;
        msg->fill("Value \"%1!s!\" of parameter \"%2!s!\" of WYSIWYG primitive \"%3!s!\" is illegal"
                 "/ESUTIL_ILLEGAL_WYSIWYG_PARAMETER_VALUE",
                 value, p->get_name(), cell_name);
        post_at(msg, location);
        // The loop goes on after an error, so one call reports every illegal value.
        ok = false;
    }
    return ok;
}

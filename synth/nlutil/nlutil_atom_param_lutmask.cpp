// LUT masks of the logic cells: the text rule, and the mask parameter of
// an atom read and reported by it.
#include <cctype>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "wys/wys_params.h"

// Turns the text of a LUT mask into a 64-bit value with a verdict, and fetches and reports that
// mask for an instance. The text is uppercased, a 64'H or 64'B prefix is dropped only from a
// full-length text, and the remaining length picks the reading: 64 characters are binary and get
// rewritten as 16 hex digits, 16 characters are hex. The report works on the fetched result, so
// the fetch comes first.
NLUTIL_LUT_MASK nlutil_read_lut_mask(std::string text) {
    text = gen_toupper(text);
    if (text.size() == 20 && text.compare(0, 4, "64'H") == 0)
        text.erase(0, 4);
    else if (text.size() == 68 && text.compare(0, 4, "64'B") == 0)
        text.erase(0, 4);
    NLUTIL_LUT_MASK mask;
    if (text.size() == 64) {
        mask.converted = true;
        for (char c : text) {
            if (c != '0' && c != '1') return mask;
            mask.value = (mask.value << 1) | static_cast<uint64_t>(c == '1');
        }
        mask.digits_read = 64;
        mask.text = nlutil_safe_sprintf("%016llX", static_cast<unsigned long long>(mask.value));
        mask.legal = true;
        return mask;
    }
    mask.text = text;
    if (text.size() != 16) return mask;
    mask.length_ok = true;
    // Reading stops at the first character that is no hex digit, and value keeps the digits before
    // it. "00FG000000000000" ends with value 15 and digits_read 3, so it is not legal.
    for (char c : text) {
        int digit = std::isxdigit(static_cast<unsigned char>(c))
                        ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10)
                        : -1;
        if (digit < 0) break;
        mask.value = (mask.value << 4) | static_cast<uint64_t>(digit);
        ++mask.digits_read;
    }
    mask.legal = mask.digits_read == 16;
    return mask;
}

NLUTIL_GIVEN_LUT_MASK nlutil_given_lut_mask(const DDM_INSTANCE* inst) {
    NLUTIL_GIVEN_LUT_MASK g;
    std::string text;
    g.given = nlutil_get_atom_param_value(inst, WYS_DV_LGCELL_LUT_MASK, text);
    // The mask is filled only when a text was given, so given has to be tested before the mask
    // means anything.
    if (g.given) g.mask = nlutil_read_lut_mask(text);
    return g;
}

bool nlutil_report_lut_mask_errors(const DDM_INSTANCE* inst, const NLUTIL_GIVEN_LUT_MASK& g) {
    std::string iname = nlutil_atom_instance_name(inst);
    if (!g.given) {
        nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_NO_MASK(iname), inst);
        return false;
    }
    if (g.mask.legal) return true;
    nlutil_debug_msg(2, "Illegal mask %s on wysiwyg %s", g.mask.text.c_str(), iname.c_str());
    nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_INVALID_MASK(iname), inst);
    return false;
}

// Internal helpers shared by the atom-parameter sources of synth_nlutil.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DDM_INSTANCE;
class MSG_POST;

// The instance name of messages ('|' separators) and its full hierarchical path.
std::string nlutil_atom_instance_name(const DDM_INSTANCE* inst);
std::string nlutil_atom_instance_path(const DDM_INSTANCE* inst);
// Gives the message the instance's source location, posts and deletes it.
bool nlutil_post_at_instance(MSG_POST* message, const DDM_INSTANCE* inst);

// An unsigned decimal read the way the parameter accessors read one.
struct NLUTIL_UINT_SCAN {
    enum KIND { BLANK, NO_NUMBER, NUMBER, NUMBER_AND_MORE } kind;
    unsigned value;
};
NLUTIL_UINT_SCAN nlutil_scan_uint(const std::string& text);

// A bit-string value ("4'b1010", "8'hA5", "0110") into bits, bit 0 first;
// false at the first character that is no digit of its form (the bits read
// so far are kept).
bool nlutil_parse_bit_string(const std::string& text, std::vector<bool>& bits);

// A LUT mask text read by the logic-cell rule: "64'H" and 16 hexadecimal
// digits, "64'B" and 64 binary digits (any letter case), or the digits
// alone. Legal only when the whole text is read.
struct NLUTIL_LUT_MASK {
    bool legal = false;
    bool converted = false;   // a 64-digit binary text
    bool length_ok = false;   // 16 digits to read
    int digits_read = 0;
    uint64_t value = 0;       // of the leading digits read
    std::string text;         // upper case, prefix removed, binary shown as hexadecimal
};
NLUTIL_LUT_MASK nlutil_read_lut_mask(std::string text);

// The mask parameter of an atom: not given, or read (legal or not).
struct NLUTIL_GIVEN_LUT_MASK {
    bool given = false;
    NLUTIL_LUT_MASK mask;
};
NLUTIL_GIVEN_LUT_MASK nlutil_given_lut_mask(const DDM_INSTANCE* inst);
// Reports a missing or illegal mask of a logic cell or module; false when
// it did.
bool nlutil_report_lut_mask_errors(const DDM_INSTANCE* inst, const NLUTIL_GIVEN_LUT_MASK& g);

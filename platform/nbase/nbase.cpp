/*
 * Fills, parses, prints and tests 64-bit look-up-table masks. One setter repeats a short mask over
 * the whole word, the other reads text, including the form both printers write. The single-input
 * masks double as selectors for the independence test.
 */
#include "nbase/nbase.h"

#include <cctype>

void CDB_LUTMASK::set_value(uint64_t bits, int num_inputs) {
    if (num_inputs < 0) num_inputs = 0;
    // Six inputs already use all 64 bits; going on would shift by 64 or more, which is undefined.
    if (num_inputs >= max_num_inputs) {
        m_bits = bits;
        return;
    }
    int width = 1 << num_inputs;
    // With 2 inputs and bits 0x8, width is 4 and the digit repeats to 0x8888888888888888.
    uint64_t part = bits & ((uint64_t{1} << width) - 1);
    uint64_t out = 0;
    for (int shift = 0; shift < 64; shift += width) out |= part << shift;
    m_bits = out;
}

bool CDB_LUTMASK::set_value(const std::string& text) {
    std::string t = text;
    int base = 16;
    if (t.size() > 4 && t.compare(0, 3, "64'") == 0) {
        char k = static_cast<char>(std::toupper(static_cast<unsigned char>(t[3])));
        if (k == 'H') base = 16;
        else if (k == 'B') base = 2;
        else return false;
        t = t.substr(4);
    }
    if (t.empty()) return false;
    uint64_t v = 0;
    size_t digits = 0;
    for (char c : t) {
        if (c == '_') continue;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        if (d >= base) return false;
        ++digits;
        // Leading zeros count as digits too. The limit keeps v within 64 bits, and m_bits stays
        // untouched on failure.
        if ((base == 16 && digits > 16) || (base == 2 && digits > 64)) return false;
        v = v * base + d;
    }
    m_bits = v;
    return true;
}

std::string CDB_LUTMASK::get_string_value() const {
    static const char* hex = "0123456789ABCDEF";
    std::string s = "64'H";
    for (int i = 15; i >= 0; --i) s += hex[(m_bits >> (4 * i)) & 0xF];
    return s;
}

std::string CDB_LUTMASK::get_binary_string_value() const {
    std::string s = "64'B";
    for (int i = 63; i >= 0; --i) s += ((m_bits >> i) & 1) ? '1' : '0';
    return s;
}

CDB_LUTMASK CDB_LUTMASK::input(int i) {
    static const uint64_t in[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                   0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    return from_bits(i >= 0 && i < 6 ? in[i] : 0);
}

bool CDB_LUTMASK::is_independent_of(int i) const {
    if (i < 0 || i >= max_num_inputs) return true;
    int shift = 1 << i;
    // For the mask of input 0 and i = 0, the left side is 0x5555555555555555 and the right 0:
    // dependent.
    uint64_t sel = input(i).imask();
    // Output with input i = 1 equals output with input i = 0 everywhere.
    return ((m_bits & sel) >> shift) == (m_bits & ~sel);
}

CDB_LUTMASK CDB_LUTMASK::get_sub_lutmask_from_4luts(uint16_t m0, uint16_t m1, uint16_t m2, uint16_t m3) {
    // Each mask is widened before its shift, as a uint16_t would otherwise promote to int.
    return from_bits(uint64_t{m0} | (uint64_t{m1} << 16) | (uint64_t{m2} << 32) | (uint64_t{m3} << 48));
}

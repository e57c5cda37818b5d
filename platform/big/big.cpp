/*
 * Converts number texts between radixes by way of one intermediate form, a string of bit
 * characters with the most significant first. The entry point at the end picks a parser by source
 * radix, then a writer by target radix. Unknown digits X and U survive between the power-of-two
 * radixes but cannot be written as decimal. No step depends on a machine word holding the number,
 * so long inputs work.
 */
#include "big/big.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// Zero marks a radix whose digits do not map to whole bits; callers use it as the test for that.
int bits_per_digit(int radix) {
    switch (radix) {
    case BIG_RADIX_BIN:
        return 1;
    case BIG_RADIX_OCT:
        return 3;
    case BIG_RADIX_HEX:
        return 4;
    default:
        return 0;
    }
}

// Bits as '0', '1', 'X', 'U' characters, most significant first.
bool power_of_two_to_bits(const std::string& in, int radix, std::string& bits) {
    const int n = bits_per_digit(radix);
    const int base = 1 << n;
    for (char c : in) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == 'X' || u == 'U') {
            // An unknown digit widens to all its bits: hex X becomes XXXX.
            bits.append(static_cast<size_t>(n), u);
            continue;
        }
        // 99 exceeds every base, so a character that is no digit fails the same check as one too
        // large for the radix.
        int v = std::isdigit(static_cast<unsigned char>(u)) ? u - '0' : (u >= 'A' && u <= 'F') ? u - 'A' + 10 : 99;
        if (v >= base) return false;
        for (int b = n - 1; b >= 0; --b) bits += ((v >> b) & 1) ? '1' : '0';
    }
    return true;
}

// Decimal digits into bits (most significant first, no leading zeros but one).
bool decimal_to_bits(const std::string& digits, std::string& bits) {
    std::vector<int> number;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        number.push_back(c - '0');
    }
    // Each pass halves the decimal number and yields its remainder as the next lowest bit: 6 gives
    // 0, then 3 gives 1, then 1 gives 1, which reversed is 110.
    std::string reversed;
    while (!number.empty()) {
        int carry = 0;
        std::vector<int> next;
        for (int d : number) {
            int cur = carry * 10 + d;
            // Leading zeros of the quotient are skipped, so the number shrinks to empty and the
            // loop ends.
            if (!next.empty() || cur / 2) next.push_back(cur / 2);
            carry = cur % 2;
        }
        reversed += carry ? '1' : '0';
        number.swap(next);
    }
    // No digits at all read as 0. (A character is appended rather than a
    // text assigned: GCC 12 at -O3 takes assigning a literal to a string that
    // was appended to for an overlapping copy.)
    if (reversed.empty()) reversed.push_back('0');
    bits.assign(reversed.rbegin(), reversed.rend());
    return true;
}

// Only negative input uses the width. With width 4, -3 goes from 11 to 0011, inverts to 1100 and
// ends as 1101.
bool signed_decimal_to_bits(const std::string& in, int width, std::string& bits) {
    bool negative = !in.empty() && in[0] == '-';
    if (!decimal_to_bits(negative ? in.substr(1) : in, bits)) return false;
    if (!negative) return true;
    if (width <= 0) return false;
    if (bits.size() < static_cast<size_t>(width)) bits.insert(0, static_cast<size_t>(width) - bits.size(), '0');
    // Keeps the low bits only, so a magnitude too large for the width wraps.
    bits = bits.substr(bits.size() - static_cast<size_t>(width));
    // Two's complement: invert, add one.
    for (char& c : bits) c = c == '0' ? '1' : '0';
    for (size_t k = bits.size(); k-- > 0;) {
        if (bits[k] == '0') {
            bits[k] = '1';
            break;
        }
        bits[k] = '0';
    }
    return true;
}

// Unsigned decimal of a bit text (most significant first), by repeated
// division by ten; false when a bit is unknown.
bool bits_to_unsigned_decimal(const std::string& bits, std::string& out) {
    if (bits.find_first_not_of("01") != std::string::npos) return false;
    std::vector<uint32_t> words;  // base 2^32, most significant first
    for (size_t k = 0; k < bits.size(); ++k) {
        // The new bit enters as the carry into the lowest word while the whole number shifts left
        // by one.
        uint64_t carry = bits[k] == '1';
        for (size_t w = words.size(); w-- > 0;) {
            uint64_t v = (static_cast<uint64_t>(words[w]) << 1) | carry;
            words[w] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry) words.insert(words.begin(), static_cast<uint32_t>(carry));
    }
    std::string digits;
    while (!words.empty()) {
        uint64_t rest = 0;
        for (uint32_t& w : words) {
            // The remainder is below 10, so the quotient of this step fits in 32 bits.
            uint64_t v = (rest << 32) | w;
            w = static_cast<uint32_t>(v / 10);
            rest = v % 10;
        }
        digits += static_cast<char>('0' + rest);
        while (!words.empty() && words.front() == 0) words.erase(words.begin());
    }
    out.assign(digits.rbegin(), digits.rend());
    if (out.empty()) out = "0";
    return true;
}

bool bits_to_radix(std::string bits, int radix, std::string& out) {
    if (radix == BIG_RADIX_BIN) {
        out = bits;
        return true;
    }
    if (radix == BIG_RADIX_UNSIGNED_DEC) return bits_to_unsigned_decimal(bits, out);
    const int n = bits_per_digit(radix);
    if (n == 0) return false;
    // Zeros on the left complete the first group: 5 bits in hex need 3 more, and a full group
    // needs none.
    size_t pad = (n - bits.size() % n) % n;
    bits.insert(0, pad, '0');
    out.clear();
    for (size_t k = 0; k < bits.size(); k += n) {
        std::string group = bits.substr(k, static_cast<size_t>(n));
        if (group.find_first_of("XU") != std::string::npos) {
            // One unknown bit makes the whole digit unknown, and U wins over X.
            out += group.find('U') != std::string::npos ? 'U' : 'X';
            continue;
        }
        int v = 0;
        for (char c : group) v = v * 2 + (c == '1');
        out += "0123456789ABCDEF"[v];
    }
    return true;
}

}  // namespace

// Returns 0 on success, 1 for empty input, 2 when the source text does not parse and 3 when the
// target radix cannot express the bits. The output is written only on success.
int big_radix_conversion(const std::string& in, std::string& out, int src, int dst, int width) {
    if (in.empty()) return 1;
    std::string bits;
    bool ok = false;
    if (src == BIG_RADIX_SIGNED_DEC)
        ok = signed_decimal_to_bits(in, width, bits);
    else if (src == BIG_RADIX_UNSIGNED_DEC)
        ok = decimal_to_bits(in, bits);
    else if (bits_per_digit(src))
        ok = power_of_two_to_bits(in, src, bits);
    if (!ok) return 2;
    return bits_to_radix(bits, dst, out) ? 0 : 3;
}

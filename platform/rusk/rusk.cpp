/*
 * Implements the regular expression wrapper, tokenizer, MD5 digest and bit vector, which share no
 * state with each other. An MD5 object takes updates, then finalize, then hex_digest, and cannot
 * be started again. The tokenizer works in one call or through set_text and next, which hand out
 * the result of that same call piece by piece.
 */
#include "rusk/rusk.h"

#include <cstring>
#include <fstream>
#include <regex>

#include "msg/msg.h"

// ---------------------------------------------------------------------------
// RUSK_REGEXP
// ---------------------------------------------------------------------------

struct RUSK_REGEXP::impl {
    std::regex re;
};

// A bad pattern does not throw to the caller: m_impl stays null, which match_exists takes as no
// match, and m_error holds the reason.
RUSK_REGEXP::RUSK_REGEXP(const std::string& pattern, bool case_sensitive) : m_pattern(pattern) {
    auto flags = std::regex::ECMAScript;
    if (!case_sensitive) flags |= std::regex::icase;
    try {
        m_impl = std::make_unique<impl>(impl{std::regex(pattern, flags)});
    } catch (const std::regex_error& e) {
        m_error = std::string("invalid regular expression \"") + pattern + "\": " + e.what();
    }
}

// Defined here because unique_ptr needs the complete impl to delete it, and the header only
// declares that type.
RUSK_REGEXP::~RUSK_REGEXP() = default;

bool RUSK_REGEXP::match_exists(const std::string& text) const {
    return m_impl && std::regex_search(text, m_impl->re);
}

// ---------------------------------------------------------------------------
// RUSK_TOKENIZER
// ---------------------------------------------------------------------------

RUSK_TOKENIZER::RUSK_TOKENIZER(const char* separators, bool keep_empty, const char* trim, const char* stop,
                               const char* quotes, bool keep_quotes)
    : m_separators(separators ? separators : ""), m_trim(trim ? trim : ""), m_stop(stop ? stop : ""),
      m_quotes(quotes ? quotes : ""), m_keep_empty(keep_empty), m_keep_quotes(keep_quotes) {}

std::vector<std::string> RUSK_TOKENIZER::tokenize(std::string_view text) const {
    // The text is cut before quotes are looked at, so a stop character inside a quoted run ends
    // the text as well.
    size_t stop = text.find_first_of(m_stop);
    if (!m_stop.empty() && stop != std::string_view::npos) text = text.substr(0, stop);

    std::vector<std::string> tokens;
    std::string piece;
    char open_quote = 0;
    // Trims and stores one piece. With a blank as trim, " a b " has b = 1 and its last kept
    // character at 3, giving the 3 characters "a b". A piece of nothing but trim characters
    // becomes empty and is kept only under m_keep_empty. Blanks from inside quotes are trimmed too
    // once the quotes themselves are dropped.
    auto finish = [&] {
        size_t b = piece.find_first_not_of(m_trim);
        std::string t = b == std::string::npos ? std::string() : piece.substr(b, piece.find_last_not_of(m_trim) - b + 1);
        if (!t.empty() || m_keep_empty) tokens.push_back(std::move(t));
        piece.clear();
    };
    for (char c : text) {
        if (open_quote) {
            if (c == open_quote) {
                open_quote = 0;
                if (m_keep_quotes) piece += c;
            } else {
                piece += c;
            }
        } else if (!m_quotes.empty() && m_quotes.find(c) != std::string::npos) {
            // Remembers which character opened the run: only the same one closes it, and other
            // quote characters inside are plain text.
            open_quote = c;
            if (m_keep_quotes) piece += c;
        } else if (m_separators.find(c) != std::string::npos) {
            finish();
        } else {
            piece += c;
        }
    }
    // The last piece has no separator behind it. With m_keep_empty, "a,b," split at commas gives
    // "a", "b" and "", and an empty text gives one empty token. An unclosed quote ends here too.
    finish();
    return tokens;
}

// Splits everything at once into owned strings, so the viewed text need not outlive this call.
// Tokens left from an earlier text are dropped.
void RUSK_TOKENIZER::set_text(std::string_view text) {
    m_pending = tokenize(text);
    m_pos = 0;
}

bool RUSK_TOKENIZER::next(std::string& token) {
    if (m_pos >= m_pending.size()) return false;
    token = m_pending[m_pos++];
    return true;
}

// ---------------------------------------------------------------------------
// RUSK_MD5 (RFC 1321)
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t md5_k[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int md5_r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// c must lie in 1..31, as a shift by 32 is undefined; the table above stays within 4..23.
uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

RUSK_MD5::RUSK_MD5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void RUSK_MD5::transform(const uint8_t block[64]) {
    uint32_t m[16];
    // Words are put together low byte first by shifts, so the result does not depend on the byte
    // order of the machine: bytes 01 02 00 00 give 0x0201.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // Changes a to d through references. Callers compute f from the values before the step, as
    // arguments are evaluated first; t saves the old d, which becomes the new a.
    auto step = [&](uint32_t f, int g, int i) {
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + md5_k[i] + m[g], md5_r[i]);
        a = t;
    };
    // One loop per round, each unrolled: the word index and the shift of
    // every step are then constants.
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
#pragma GCC unroll 16
    // Each later round takes the 16 words in another order: here i = 16 reads word 1 and i = 17
    // word 6.
    for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), (5 * i + 1) % 16, i);
#pragma GCC unroll 16
    for (int i = 32; i < 48; ++i) step(b ^ c ^ d, (3 * i + 5) % 16, i);
#pragma GCC unroll 16
    for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), (7 * i) % 16, i);
    // Added to the old state and not assigned, which chains the blocks. Unsigned overflow wraps,
    // as the algorithm needs.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void RUSK_MD5::update(const void* data, size_t length) {
    if (m_finalized || !data) return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_bits += uint64_t(length) * 8;
    while (length > 0) {
        // The buffer is never full at this point, so take is at least 1 and the loop ends. 100
        // bytes into an empty buffer transform one block of 64 and leave 36 waiting.
        size_t take = std::min(length, sizeof m_buffer - m_buffered);
        std::memcpy(m_buffer + m_buffered, p, take);
        m_buffered += take;
        p += take;
        length -= take;
        if (m_buffered == sizeof m_buffer) {
            transform(m_buffer);
            m_buffered = 0;
        }
    }
}

void RUSK_MD5::finalize() {
    if (m_finalized) return;
    // Saved first, because the padding also goes through update and would be counted in m_bits.
    const uint64_t bits = m_bits;
    const uint8_t pad = 0x80;
    update(&pad, 1);
    const uint8_t zero = 0;
    while (m_buffered != 56) update(&zero, 1);
    // The buffer now holds 56 bytes, so these 8 complete the block and trigger the last transform.
    // With 3 bytes waiting, the padding was 0x80 and 52 zeros; with 60 it filled that block and
    // ran on into another.
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
    update(len, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_digest[i * 4 + j] = static_cast<uint8_t>(m_state[i] >> (8 * j));
    // Set last: update ignores data once this is true, and the padding above depends on it.
    m_finalized = true;
}

// Before finalize the digest is still all zeros, and so is the text.
void RUSK_MD5::hex_digest(std::string& out) const {
    static const char hex[] = "0123456789abcdef";
    out.clear();
    for (uint8_t b : m_digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
}

std::string RUSK_MD5::hex_digest() const {
    std::string s;
    hex_digest(s);
    return s;
}

bool RUSK_MD5::file_digest(const std::string& path, std::string& hex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    RUSK_MD5 md5;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and fails the stream, yet gcount still tells how
        // many bytes arrived. An empty file adds none and gets the digest of an empty message.
        md5.update(buf, static_cast<size_t>(in.gcount()));
    }
    // Reaching the end sets only eof and fail; bad means a real read error, and hex is then left
    // as it was.
    if (in.bad()) return false;
    md5.finalize();
    md5.hex_digest(hex);
    return true;
}

// ---------------------------------------------------------------------------
// RUSK_BOOL_VECTOR
// ---------------------------------------------------------------------------

void RUSK_BOOL_VECTOR::set(size_t i, bool value) {
    if (i >= m_bits.size()) MSG_INTERNAL_ERROR::report("index < size()", "RUSK", "rusk/rusk_bool_vector", __LINE__);
    m_bits[i] = value;
}

void RUSK_BOOL_VECTOR::set_all(bool value) { std::fill(m_bits.begin(), m_bits.end(), value); }

// Visits every bit, and any() goes through here too, so both take time linear in the size.
size_t RUSK_BOOL_VECTOR::count() const {
    size_t n = 0;
    for (bool b : m_bits) n += b;
    return n;
}

// Bit i lands at size - 1 - i: a vector of 4 with bits 0 and 1 set gives "0011".
std::string RUSK_BOOL_VECTOR::to_string() const {
    std::string s(m_bits.size(), '0');
    for (size_t i = 0; i < m_bits.size(); ++i)
        if (m_bits[i]) s[m_bits.size() - 1 - i] = '1';
    return s;
}

void RUSK_BOOL_VECTOR::from_string(std::string_view text) {
    // The whole text is checked before the first bit changes.
    for (char c : text)
        if (c != '0' && c != '1')
            MSG_INTERNAL_ERROR::report("c == '0' || c == '1'", "RUSK", "rusk/rusk_bool_vector", __LINE__);
    // The size stays as it is: "101" read into 4 bits sets bits 0 and 2 and clears 1 and 3.
    const size_t n = m_bits.size();
    for (size_t i = 0; i < n; ++i) {
        // Bit i is the i-th character from the end.
        m_bits[i] = i < text.size() && text[text.size() - 1 - i] == '1';
    }
}

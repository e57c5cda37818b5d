// Container library: hash tables (rusk_hash.h), regular expressions, a
// tokenizer, MD5 digests, bit vectors and enum flag sets, and the profile
// scope of the container library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gen/gen.h"
#include "rusk/rusk_hash.h"

// ---------------------------------------------------------------------------
// Regular expressions
// ---------------------------------------------------------------------------

// ECMAScript regular expression searched anywhere in a text (not anchored).
// An invalid pattern matches nothing; is_valid and error tell why.
class RUSK_REGEXP {
public:
    RUSK_REGEXP(const std::string& pattern, bool case_sensitive);
    ~RUSK_REGEXP();
    RUSK_REGEXP(const RUSK_REGEXP&) = delete;
    RUSK_REGEXP& operator=(const RUSK_REGEXP&) = delete;

    bool match_exists(const std::string& text) const;
    bool is_valid() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& pattern() const { return m_pattern; }

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
    std::string m_pattern;
    std::string m_error;
};

// ---------------------------------------------------------------------------
// Tokenizer
// ---------------------------------------------------------------------------

// Splits a text at any of the separator characters.
//   keep_empty   true: an empty piece between two separators is a token
//   trim         characters removed from both ends of every piece
//   stop         characters that end the text (the rest is ignored)
//   quotes       characters that open and close a quoted run in which
//                separators do not split
//   keep_quotes  whether the quote characters stay in the token
class RUSK_TOKENIZER {
public:
    RUSK_TOKENIZER(const char* separators, bool keep_empty, const char* trim, const char* stop, const char* quotes,
                   bool keep_quotes);
    std::vector<std::string> tokenize(std::string_view text) const;

    // Iteration form: set a text, then take tokens until next answers false.
    void set_text(std::string_view text);
    bool next(std::string& token);

private:
    std::string m_separators, m_trim, m_stop, m_quotes;
    bool m_keep_empty, m_keep_quotes;
    std::vector<std::string> m_pending;
    size_t m_pos = 0;
};

// ---------------------------------------------------------------------------
// MD5
// ---------------------------------------------------------------------------

// RFC 1321 MD5; hex_digest is the lower-case form md5sum prints.
class RUSK_MD5 {
public:
    RUSK_MD5();
    void update(const void* data, size_t length);
    void update(std::string_view s) { update(s.data(), s.size()); }
    // Ends the message; later updates are ignored.
    void finalize();
    void hex_digest(std::string& out) const;
    std::string hex_digest() const;
    const std::array<uint8_t, 16>& digest() const { return m_digest; }

    // MD5 of a whole file; false when it cannot be read.
    static bool file_digest(const std::string& path, std::string& hex);

private:
    void transform(const uint8_t block[64]);
    uint32_t m_state[4];
    uint64_t m_bits = 0;
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
    bool m_finalized = false;
    std::array<uint8_t, 16> m_digest{};
};

// ---------------------------------------------------------------------------
// Bit vectors
// ---------------------------------------------------------------------------

class RUSK_BOOL_VECTOR {
public:
    RUSK_BOOL_VECTOR() = default;
    explicit RUSK_BOOL_VECTOR(size_t bits, bool value = false) : m_bits(bits, value) {}

    size_t size() const { return m_bits.size(); }
    void resize(size_t bits, bool value = false) { m_bits.resize(bits, value); }
    bool test(size_t i) const { return i < m_bits.size() && m_bits[i]; }
    bool operator[](size_t i) const { return test(i); }
    // Out-of-range bits are an internal error.
    void set(size_t i, bool value = true);
    void reset(size_t i) { set(i, false); }
    void set_all(bool value = true);
    void clear_all() { set_all(false); }
    size_t count() const;
    bool any() const { return count() != 0; }
    bool operator==(const RUSK_BOOL_VECTOR& o) const { return m_bits == o.m_bits; }

    // One '0'/'1' per bit, highest index first.
    std::string to_string() const;
    // Reads a text written that way: its last character is bit 0. A text
    // shorter than the vector clears the bits above it; of a longer one only
    // the last size() characters count. Another character than '0'/'1' is an
    // internal error.
    void from_string(std::string_view text);

private:
    std::vector<bool> m_bits;
};

// A set of enum flags 0..N-1, read back from a bit vector.
template <typename E, size_t N>
class RUSK_ENUM_FLAG {
public:
    RUSK_ENUM_FLAG() = default;
    explicit RUSK_ENUM_FLAG(const RUSK_BOOL_VECTOR& v) {
        for (size_t i = 0; i < N; ++i) m_bits[i] = v.test(i);
    }
    bool is_set(E e) const { return idx(e) < N && m_bits[idx(e)]; }
    void set(E e, bool on = true) {
        if (idx(e) < N) m_bits[idx(e)] = on;
    }
    void clear(E e) { set(e, false); }
    RUSK_BOOL_VECTOR to_bool_vector() const {
        RUSK_BOOL_VECTOR v(N);
        for (size_t i = 0; i < N; ++i) v.set(i, m_bits[i]);
        return v;
    }
    static constexpr size_t size() { return N; }

private:
    static size_t idx(E e) { return static_cast<size_t>(e); }
    std::array<bool, N> m_bits{};
};

// ---------------------------------------------------------------------------
// Profile scope
// ---------------------------------------------------------------------------

// The container library's name for a profile scope; same records as
// GEN_PROFILER.
class RUSK_PROFILER : public GEN_PROFILER {
public:
    RUSK_PROFILER(const char* tag, const char* name, uint32_t mask = 0x7FFFFFFF) : GEN_PROFILER(tag, name, mask) {}
};

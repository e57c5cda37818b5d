/*
 * Reads memory contents from a MIF or from hexadecimal records into a list of word strings, one
 * for each address. read_file loads the whole file and, by the file type, runs either the
 * token-based MIF parser or the line-based record parser. Both report a syntax fault by throwing
 * FAULT, which read_file catches and turns into the error line and text. Words stay text in the
 * data radix; they are checked for valid digits but not converted to numbers.
 */
#include "mio/mio.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A syntax fault: its line and reason.
struct FAULT {
    // Counted from 1; read_file reports 0 when the fault has no line, as when the file cannot be
    // opened.
    int line;
    std::string text;
};

// ---------------------------------------------------------------------------
// MIF

struct TOKEN {
    std::string text;  // a word, a number or one punctuation character; ".." for a range
    int line;
};

// Splits a MIF into tokens, dropping comments.
std::vector<TOKEN> tokenize_mif(const std::string& src) {
    std::vector<TOKEN> tokens;
    int line = 1;
    size_t k = 0;
    while (k < src.size()) {
        // The order of the tests matters: a newline is also white space but must be counted, and
        // "--" must be seen as a comment before '-' can start a word.
        char c = src[k];
        if (c == '\n') {
            ++line;
            ++k;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++k;
        } else if (c == '-' && k + 1 < src.size() && src[k + 1] == '-') {
            while (k < src.size() && src[k] != '\n') ++k;
        } else if (c == '%') {
            // The opening line is kept so that an unclosed comment is reported where it starts,
            // not at the end of the file.
            int start = line;
            ++k;
            while (k < src.size() && src[k] != '%') line += src[k++] == '\n';
            if (k == src.size()) throw FAULT{start, "comment opened with '%' is not closed"};
            ++k;
        } else if (c == '.' && k + 1 < src.size() && src[k + 1] == '.') {
            // Words stop at a '.', so "0..7" splits into "0", ".." and "7" even without blanks.
            tokens.push_back({"..", line});
            k += 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
            // A '-' can only start a word, not continue one: "-5" is one token, while "A-5" gives
            // "A" and "-5".
            size_t start = k++;
            while (k < src.size() && (std::isalnum(static_cast<unsigned char>(src[k])) || src[k] == '_')) ++k;
            tokens.push_back({src.substr(start, k - start), line});
        } else {
            tokens.push_back({std::string(1, c), line});
            ++k;
        }
    }
    return tokens;
}

// Ignores case, and gives -1 for an unknown name so that the caller can report it with its line.
int radix_of(const std::string& name) {
    static const std::map<std::string, int> radixes = {{"BIN", MIO_RADIX_BIN}, {"DEC", MIO_RADIX_DEC},
                                                       {"UNS", MIO_RADIX_UNS}, {"HEX", MIO_RADIX_HEX},
                                                       {"OCT", MIO_RADIX_OCT}};
    auto it = radixes.find(upper(name));
    return it == radixes.end() ? -1 : it->second;
}

// The digits a radix allows (X and U: unknown, not in decimal radixes).
bool is_word_of_radix(const std::string& w, int radix) {
    if (w.empty()) return false;
    // A sign is accepted in signed decimal alone, and a lone "-" is no word: "-5" passes for DEC
    // and fails for UNS.
    size_t k = (radix == MIO_RADIX_DEC && w[0] == '-') ? 1 : 0;
    if (k == w.size()) return false;
    for (; k < w.size(); ++k) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(w[k])));
        bool unknown = c == 'X' || c == 'U';
        switch (radix) {
        case MIO_RADIX_BIN:
            if (c != '0' && c != '1' && !unknown) return false;
            break;
        case MIO_RADIX_OCT:
            if ((c < '0' || c > '7') && !unknown) return false;
            break;
        case MIO_RADIX_HEX:
            if (!std::isxdigit(static_cast<unsigned char>(c)) && !unknown) return false;
            break;
        // Both decimal radixes end up here.
        default:
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
    }
    return true;
}

// An address in the address radix (no unknown digits), or a fault.
unsigned long long address_value(const TOKEN& t, int radix) {
    // DEC and UNS both read as base 10. A sign is no digit here, so a negative address is a fault
    // in either.
    int base = radix == MIO_RADIX_BIN ? 2 : radix == MIO_RADIX_OCT ? 8 : radix == MIO_RADIX_HEX ? 16 : 10;
    unsigned long long v = 0;
    if (t.text.empty()) throw FAULT{t.line, "address expected"};
    for (char c : t.text) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c))
                    ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                    : 99;
        // A character that is no hexadecimal digit got 99, above every base, so this one test
        // rejects it together with digits too big for the radix, such as '8' in octal.
        if (d >= base) throw FAULT{t.line, "'" + t.text + "' is not an address"};
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
        // cannot overflow its 64 bits however long the text is. "1F" in hexadecimal gives 1 * 16 +
        // 15 = 31.
        if (v > 0xFFFFFFFFull) throw FAULT{t.line, "address '" + t.text + "' is too large"};
    }
    return v;
}

// Recursive descent over the token list, with one token of lookahead through peek_is. The tokens
// are made in the constructor, which can therefore throw FAULT itself. An object serves for one
// parse, as m_pos is not rewound.
class MIF_PARSER {
public:
    explicit MIF_PARSER(const std::string& src) : m_tokens(tokenize_mif(src)) {}

    void parse(std::vector<std::string>& words, int& data_radix) {
        read_header();
        if (m_width <= 0) throw FAULT{line(), "WIDTH is missing or 0"};
        if (m_depth <= 0) throw FAULT{line(), "DEPTH is missing or 0"};
        // Addresses that no entry names keep "0". From here on the size of words is the depth that
        // entries are checked against.
        words.assign(static_cast<size_t>(m_depth), "0");
        read_content(words);
        data_radix = m_data_radix;
    }

private:
    // At the end of the input the last token's line stands in, or 1 for a file without tokens.
    int line() const { return m_pos < m_tokens.size() ? m_tokens[m_pos].line : last_line(); }
    int last_line() const { return m_tokens.empty() ? 1 : m_tokens.back().line; }
    bool at_end() const { return m_pos >= m_tokens.size(); }
    // The reference stays valid while later tokens are read, because m_tokens does not change
    // after construction; read_header relies on this for name and value.
    const TOKEN& next() {
        if (at_end()) throw FAULT{last_line(), "unexpected end of file"};
        return m_tokens[m_pos++];
    }
    // Only the token is upper-cased, so text must be given in upper case; the same holds for
    // expect.
    bool peek_is(const char* text) const { return !at_end() && upper(m_tokens[m_pos].text) == text; }
    void expect(const char* text) {
        const TOKEN& t = next();
        if (upper(t.text) != text) throw FAULT{t.line, std::string("'") + text + "' expected before '" + t.text + "'"};
    }

    void read_header() {
        // Statements may come in any order, and a repeated one overrides the earlier. Without
        // CONTENT the loop ends in the end-of-file fault from next.
        while (!peek_is("CONTENT")) {
            const TOKEN& name = next();
            expect("=");
            const TOKEN& value = next();
            std::string key = upper(name.text);
            if (key == "WIDTH" || key == "DEPTH") {
                // Always decimal, whatever ADDRESS_RADIX says.
                int v = static_cast<int>(address_value({value.text, value.line}, MIO_RADIX_UNS));
                (key == "WIDTH" ? m_width : m_depth) = v;
            } else if (key == "ADDRESS_RADIX" || key == "DATA_RADIX") {
                int r = radix_of(value.text);
                if (r < 0) throw FAULT{value.line, "unknown radix '" + value.text + "'"};
                (key == "ADDRESS_RADIX" ? m_address_radix : m_data_radix) = r;
            } else {
                throw FAULT{name.line, "unknown statement '" + name.text + "'"};
            }
            expect(";");
        }
        expect("CONTENT");
        expect("BEGIN");
    }

    void read_content(std::vector<std::string>& words) {
        while (!peek_is("END")) read_entry(words);
        expect("END");
        expect(";");
        if (!at_end()) throw FAULT{line(), "text after END;"};
    }

    void read_entry(std::vector<std::string>& words) {
        // Taken before any token is consumed, so faults about the entry as a whole point to its
        // first line.
        int entry_line = line();
        unsigned long long first = 0, last = 0;
        bool range = peek_is("[");
        if (range) {
            next();
            first = address_value(next(), m_address_radix);
            expect("..");
            last = address_value(next(), m_address_radix);
            expect("]");
            if (last < first) throw FAULT{entry_line, "address range ends below its start"};
        } else {
            first = last = address_value(next(), m_address_radix);
        }
        expect(":");
        std::vector<std::string> values;
        while (!peek_is(";")) {
            const TOKEN& v = next();
            if (!is_word_of_radix(v.text, m_data_radix))
                throw FAULT{v.line, "'" + v.text + "' is not a word of the data radix"};
            values.push_back(v.text);
        }
        expect(";");
        if (values.empty()) throw FAULT{entry_line, "address without data"};
        // A single address with several words fills consecutive addresses;
        // a range repeats the words over its addresses.
        if (!range) last = first + values.size() - 1;
        // Must come before the loop below, which indexes words without a check of its own.
        if (last >= words.size())
            throw FAULT{entry_line, "address " + std::to_string(last) + " is beyond DEPTH " +
                                        std::to_string(words.size())};
        // "[0..4] : A B;" stores A B A B A, since the offset from first is taken modulo the two
        // values.
        for (unsigned long long a = first; a <= last; ++a) words[a] = values[(a - first) % values.size()];
    }

    std::vector<TOKEN> m_tokens;
    size_t m_pos = 0;
    int m_width = 0;
    int m_depth = 0;
    // Both radixes are hexadecimal unless the header sets them.
    int m_address_radix = MIO_RADIX_HEX;
    int m_data_radix = MIO_RADIX_HEX;
};

// ---------------------------------------------------------------------------
// Hexadecimal records

int hex_byte(const std::string& s, size_t k) {
    auto digit = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
               : std::isxdigit(static_cast<unsigned char>(c))
                   ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                   : -1;
    };
    int hi = digit(s[k]), lo = digit(s[k + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

void parse_hex_records(const std::string& src, unsigned word_bits, std::vector<std::string>& words) {
    // Rounded up to whole bytes: 10 bits take 2 bytes, and a width below 8, 0 included, takes 1.
    const unsigned bytes_per_word = word_bits < 8 ? 1 : (word_bits + 7) / 8;
    // Sorted by address, so records may come in any order and the last key gives the size. A later
    // record for the same address replaces the earlier word.
    std::map<unsigned long long, std::string> by_address;
    unsigned long long base = 0;
    std::istringstream in(src);
    std::string text;
    int line = 0;
    bool ended = false;
    while (std::getline(in, text)) {
        ++line;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        if (text.empty()) continue;
        if (ended) throw FAULT{line, "record after the end record"};
        if (text[0] != ':') throw FAULT{line, "record does not start with ':'"};
        // The shortest record is ':' and five bytes, 11 characters. An odd length means the digits
        // pair up, which hex_byte needs.
        if (text.size() < 11 || text.size() % 2 == 0) throw FAULT{line, "record has a wrong length"};
        std::vector<int> bytes;
        for (size_t k = 1; k < text.size(); k += 2) {
            int b = hex_byte(text, k);
            if (b < 0) throw FAULT{line, "record holds a character that is no hexadecimal digit"};
            bytes.push_back(b);
        }
        size_t count = static_cast<size_t>(bytes[0]);
        // The five bytes beside the data are the count, two address bytes, the type and the
        // checksum.
        if (bytes.size() != count + 5) throw FAULT{line, "record length does not match its byte count"};
        int sum = 0;
        for (int b : bytes) sum += b;
        // The checksum byte is part of the sum: for ":02000500A1B2A6" the bytes add up to 512, so
        // the record holds.
        if (sum % 256 != 0) throw FAULT{line, "record checksum does not match"};
        unsigned address = static_cast<unsigned>(bytes[1] * 256 + bytes[2]);
        int type = bytes[3];
        auto data_at = [&](size_t i) { return bytes[4 + i]; };
        switch (type) {
        case 0: {
            if (count % bytes_per_word != 0)
                throw FAULT{line, "record data is not a whole number of " + std::to_string(bytes_per_word) +
                                      "-byte words"};
            for (size_t w = 0; w < count / bytes_per_word; ++w) {
                std::string word;
                for (size_t b = 0; b < bytes_per_word; ++b) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", data_at(w * bytes_per_word + b));
                    word += hex;
                }
                // Addresses count words, not bytes. With 16-bit words the record ":02000500A1B2A6"
                // stores "A1B2" at address 5, and a second word would go to 6.
                by_address[base + address + w] = word;
            }
            break;
        }
        case 1:
            ended = true;
            break;
        case 2:
        case 4:
            if (count != 2) throw FAULT{line, "address record must hold two bytes"};
            // The new base replaces the old one and applies to the data records that follow. Data
            // bytes 00 01 give 16 for type 2 and 65536 for type 4.
            base = static_cast<unsigned long long>(data_at(0) * 256 + data_at(1)) << (type == 2 ? 4 : 16);
            break;
        case 3:
        // Accepted once length and checksum hold, but they add nothing to the words.
        case 5:
            break;
        default:
            throw FAULT{line, "unknown record type " + std::to_string(type)};
        }
    }
    if (!ended) throw FAULT{line, "end record is missing"};
    // The list reaches from 0 to the highest address, with "0" in the gaps: a single word at
    // address 5 makes six entries.
    words.assign(by_address.empty() ? 0 : static_cast<size_t>(by_address.rbegin()->first + 1), "0");
    for (auto& [a, w] : by_address) words[a] = w;
}

}  // namespace

MIO_FILE::MIO_FILE(bool) {}

void MIO_FILE::set_file_name(const std::string& path) {
    m_path = path;
    std::error_code ec;
    // With the error code overload a failed lookup does not throw; it counts as not found.
    m_not_found = !std::filesystem::exists(path, ec);
}

bool MIO_FILE::can_proceed_with_read() const {
    // Uses the answer from set_file_name, so a file created after that call is not noticed here.
    if (m_not_found) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_path, ec)) return false;
    // Opening the file is the actual test of read permission.
    std::ifstream probe(m_path, std::ios::binary);
    return static_cast<bool>(probe);
}

bool MIO_FILE::read_file(unsigned, unsigned) {
    // Results of an earlier read go first, so a failed read leaves no words behind.
    m_words.clear();
    m_error_line = 0;
    m_error_text.clear();
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        m_error_text = "cannot be opened";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> words;
    int radix = MIO_RADIX_HEX;
    try {
        // The MIF is tokenized in the parser's constructor, so that must also happen inside the
        // try.
        if (m_type == MIO_HEX_FILE)
            parse_hex_records(text.str(), m_word_bits, words);
        else
            MIF_PARSER(text.str()).parse(words, radix);
    } catch (const FAULT& f) {
        m_error_line = f.line;
        m_error_text = f.text;
        return false;
    }
    // Stored only after the whole file has parsed. On a fault the partly filled local list is
    // dropped and m_radix keeps its former value.
    m_words = std::move(words);
    m_radix = radix;
    return true;
}

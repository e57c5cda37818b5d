// Memory-initialisation file library: reads the initial contents of a
// memory from a memory initialisation file (MIF) or a hexadecimal record
// file, as one data word text per address.
//
// MIF: "--" line comments and "%...%" block comments; the header statements
// WIDTH, DEPTH, ADDRESS_RADIX and DATA_RADIX (BIN, OCT, HEX, DEC, UNS), each
// "NAME = value;"; then "CONTENT BEGIN", entries "address : word ...;" or
// "[first..last] : word ...;" (several words fill consecutive addresses, a
// range repeats them), and "END;". Words of BIN, OCT and HEX may hold X or U
// digits; DEC words may be negative. Addresses not named read as 0.
// Hexadecimal records: lines ":LLAAAATT<data>CC" with record types 00 (data,
// big-endian words of the word size, AAAA the word address), 01 (end), 02
// and 04 (extended segment and linear address) and a checksum per record.
//
// A file that breaks these rules is not read at all: read_file gives false
// and the line and reason of the first fault.
#pragma once

#include <string>
#include <vector>

enum MIO_FILE_TYPE : int { MIO_HEX_FILE = 0, MIO_MIF_FILE = 1 };

// Radix of the data words a file declared (get_memory_radix).
enum MIO_MEMORY_RADIX : int {
    MIO_RADIX_BIN = 0,
    MIO_RADIX_DEC = 1,  // signed
    MIO_RADIX_UNS = 2,
    MIO_RADIX_HEX = 3,
    MIO_RADIX_OCT = 4,
};

class MIO_FILE {
public:
    // The flag asks for the words as texts (the only form here).
    explicit MIO_FILE(bool as_text = true);

    void set_file_type(int type) { m_type = type; }
    int get_file_type() const { return m_type; }
    void set_file_name(const std::string& path);
    // The file exists and can be opened for reading.
    bool can_proceed_with_read() const;
    // The file does not exist (as opposed to existing but unreadable).
    bool get_file_not_found() const { return m_not_found; }
    // Bits per word of a hexadecimal record file (a multiple of 8).
    void set_word_size(unsigned bits) { m_word_bits = bits; }
    // Parses the whole file; the design's depth and width are the expected
    // ones (a MIF declares its own). False on a fault (see error_line).
    bool read_file(unsigned depth, unsigned width);
    int get_memory_radix() const { return m_radix; }
    void get_data_words(std::vector<std::string>& words) const { words = m_words; }
    const std::vector<std::string>& data_words() const { return m_words; }

    // The first fault of a failed read: its line (0 when the file could not
    // be read at all) and reason.
    int error_line() const { return m_error_line; }
    const std::string& error_text() const { return m_error_text; }

private:
    int m_type = MIO_MIF_FILE;
    std::string m_path;
    bool m_not_found = false;
    unsigned m_word_bits = 8;
    int m_radix = MIO_RADIX_HEX;
    std::vector<std::string> m_words;
    int m_error_line = 0;
    std::string m_error_text;
};

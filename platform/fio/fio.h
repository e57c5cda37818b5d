// File library: path values, file-system operations, file kinds and the
// file streams that open files by their full path. Paths are POSIX paths
// held as text; the file system is std::filesystem. Where the product
// compares file names it does so without regard to letter case
// (os_specific_comparison, fio_compare_nocase).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// Kinds of file, by extension. The numbers are the ones callers test.
enum FIO_FILE_TYPE : int {
    FIO_FILE_TYPE_UNKNOWN = 0,
    FIO_FILE_TYPE_BDF = 1,              // block schematic file
    FIO_FILE_TYPE_GDF = 2,              // graphic schematic file
    FIO_FILE_TYPE_LMF = 5,              // library mapping file
    FIO_FILE_TYPE_TDF = 6,              // TRELL text design file
    FIO_FILE_TYPE_TCL = 7,
    FIO_FILE_TYPE_VERILOG = 8,
    FIO_FILE_TYPE_SYSTEMVERILOG = 9,
    FIO_FILE_TYPE_VHDL = 10,
    FIO_FILE_TYPE_TEXT = 12,
    FIO_FILE_TYPE_VERILOG_HEADER = 13,
    FIO_FILE_TYPE_IP_DESCRIPTION = 38,  // IP description file
    FIO_FILE_TYPE_IP = 39,              // IP variation file
    FIO_FILE_TYPE_IP_SYSTEM = 40,       // IP system file
    FIO_FILE_TYPE_IP_GENERATED = 47,    // file generated for an IP variation
    FIO_FILE_TYPE_MIF = 49,             // memory initialisation file
    FIO_FILE_TYPE_HEX = 50,             // hexadecimal record file
    FIO_FILE_TYPE_LOMB = 51,            // exported partition database
};

// Kind from a path's extension (letter case ignored); UNKNOWN otherwise.
FIO_FILE_TYPE fio_get_file_type(const std::string& path);
// Same table, used where callers ask for the kind of the extension alone.
FIO_FILE_TYPE fio_get_extension_type(const std::string& path);
// Display name of a kind ("Verilog", "VHDL", ...; "Unknown").
const char* fio_get_file_type_name(FIO_FILE_TYPE type);
// Primary extension of a kind without the dot ("" for UNKNOWN).
const char* fio_get_file_type_extension(FIO_FILE_TYPE type);
// Full, absolute and lexically normal path. The product hands a wide text
// to its streams; a POSIX path is UTF-8 text already.
std::string fio_get_unc_full_path(const std::string& path);

// Compares byte by byte ignoring ASCII letter case: <0, 0, >0.
int fio_compare_nocase(std::string_view a, std::string_view b);
bool fio_equal_nocase(std::string_view a, std::string_view b);

class FIO_PATH {
public:
    FIO_PATH() = default;
    FIO_PATH(const char* text) : m_text(text ? text : "") {}
    FIO_PATH(std::string text) : m_text(std::move(text)) {}
    FIO_PATH(const std::filesystem::path& p) : m_text(p.string()) {}

    // The path as stored.
    const std::string& to_string() const { return m_text; }
    operator const std::string&() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    bool empty() const { return m_text.empty(); }
    std::filesystem::path to_fs() const { return std::filesystem::path(m_text); }

    // Absolute, lexically normal text (no "." or ".." parts).
    std::string fullpath() const;
    bool absolute() const;
    // Makes the path absolute against base (the current directory when base
    // is empty or relative itself).
    FIO_PATH& become_absolute(const FIO_PATH& base = {});
    // Removes "." and ".." parts and doubled separators.
    FIO_PATH& flatten();

    // File name with extension ("dir/a.v" -> "a.v"); setter keeps the directory.
    std::string filename() const;
    FIO_PATH& filename(const std::string& name);
    // File name without extension; setter keeps directory and extension.
    std::string base() const;
    FIO_PATH& base(const std::string& base);
    // Extension without the dot ("" when none).
    bool has_extension() const;
    std::string extension() const;
    // Sets the extension (given with or without its dot; empty removes it).
    // When only_if is not empty, only an existing extension equal to it
    // (letter case ignored) is replaced.
    FIO_PATH& extension(const std::string& ext, const std::string& only_if);
    FIO_PATH& extension(const std::string& ext) { return extension(ext, std::string()); }
    // Sets the extension of a file kind (an FIO_FILE_TYPE number): variant
    // picks one of the kind's extensions, ~0u its primary one. An unknown
    // kind leaves the path unchanged.
    FIO_PATH& extension(int kind, unsigned variant);

    // Directory part with its trailing separator ("" when none).
    bool has_directory() const;
    std::string directory() const;
    // Absolute directory with its trailing separator.
    std::string full_directory() const;
    // Last component of the directory part; setter replaces it.
    std::string tail() const;
    FIO_PATH& tail(const std::string& name);
    // Changes the directory part: a relative dir descends (".." climbs), an
    // absolute one replaces it. The file name is kept.
    FIO_PATH& cd(const std::string& dir);

    // Joins a name (or relative path) under this path.
    FIO_PATH operator/(const std::string& name) const;
    bool operator==(const FIO_PATH& o) const { return m_text == o.m_text; }
    bool operator!=(const FIO_PATH& o) const { return m_text != o.m_text; }

    // Comparison of two path texts as the platform compares file names:
    // letter case ignored.
    static int os_specific_comparison(const char* a, const char* b);
    static char path_separator() { return '/'; }

private:
    std::string m_text;
};

class FIO_FILE_SYSTEM {
public:
    static bool exists(const FIO_PATH& path);
    static bool is_directory(const FIO_PATH& path);
    static bool is_regular_file(const FIO_PATH& path);
    // True when a file matching the wildcard pattern (* and ? in the file
    // name part) exists.
    static bool findfirst(const FIO_PATH& pattern);
    // Creates a directory and its missing parents; true when it exists afterwards.
    static bool create(const FIO_PATH& dir);
    // mkdir -p: false when a part of the path is a regular file.
    static bool mkdir(const FIO_PATH& dir);
    // Copies a file; false when the destination exists and overwrite is false.
    static bool copy(const FIO_PATH& from, const FIO_PATH& to, bool overwrite);
    // Removes a file or an empty directory.
    static bool remove(const FIO_PATH& path);
    static bool remove_recursively(const FIO_PATH& path);
    // Creates the file when missing, else updates its time.
    static bool touch(const FIO_PATH& path);
    // Null on failure; callers check.
    static FILE* fopen(const FIO_PATH& path, const char* mode);
    // Current directory with a trailing separator.
    static std::string get_current_directory();
    // Whether the file exists, and its write and execute permission for us.
    static bool get_permissions(const FIO_PATH& path, bool* writable, bool* executable);
};

// Directory listing, sorted by file name so that two listings of the same
// directory come in the same order.
class FIO_FIND {
public:
    explicit FIO_FIND(const FIO_PATH& dir) : m_dir(dir) {}
    // Adds to out the entries of the directory whose names match the
    // wildcard pattern and, when extensions is not empty, have one of those
    // extensions (letter case ignored). files: regular files only;
    // recursive: descend into subdirectories. False when the directory
    // cannot be read.
    bool find_all(const std::string& pattern, const std::vector<std::string>& extensions,
                  std::vector<FIO_PATH>& out, bool files, bool recursive) const;

private:
    FIO_PATH m_dir;
};

// Wildcard match of a whole name (* any run, ? any one character).
bool fio_wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case = false);

// The product's file streams: they open the full path of the name given;
// a failed open sets the fail bit; open on an open stream does nothing.
namespace std {
class brennic_ofstream : public std::ofstream {
public:
    brennic_ofstream() = default;
    explicit brennic_ofstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::out,
                              int protection = 0) {
        open(path, mode, protection);
    }
    explicit brennic_ofstream(const char* path, std::ios_base::openmode mode = std::ios_base::out,
                              int protection = 0) {
        open(std::string(path ? path : ""), mode, protection);
    }
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::out, int protection = 0) {
        (void)protection;
        if (is_open()) return;
        std::ofstream::open(fio_get_unc_full_path(path), mode | std::ios_base::out);
        if (is_open()) clear();
        else setstate(std::ios_base::failbit);
    }
    void open(const char* path, std::ios_base::openmode mode = std::ios_base::out, int protection = 0) {
        open(std::string(path ? path : ""), mode, protection);
    }
};

class brennic_ifstream : public std::ifstream {
public:
    brennic_ifstream() = default;
    explicit brennic_ifstream(const char* path, std::ios_base::openmode mode = std::ios_base::in,
                              int protection = 0) {
        open(std::string(path ? path : ""), mode, protection);
    }
    explicit brennic_ifstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in,
                              int protection = 0) {
        open(path, mode, protection);
    }
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in, int protection = 0) {
        (void)protection;
        if (is_open()) return;
        std::ifstream::open(fio_get_unc_full_path(path), mode | std::ios_base::in);
        if (is_open()) clear();
        else setstate(std::ios_base::failbit);
    }
};
}  // namespace std

/*
 * Edits file paths as text, maps extensions to file types, and runs file operations on the
 * resulting paths. Path parts come from two cuts, at the last slash and at the last dot of the
 * name, and the setters glue the pieces back together around the changed one. Type lookups go
 * through one table, in both directions. Disk work hands the path text to std::filesystem or POSIX
 * calls with error codes, so a disk failure comes back as false, null or a fallback value and not
 * as a filesystem exception. Most path edits never touch the disk; making a path absolute reads
 * the current directory.
 */
#include "fio/fio.h"
#include "fio/fio_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One row per file type. Loops over the extensions stop at the null and know no other bound, so a
// row can hold at most three extensions.
struct file_kind {
    FIO_FILE_TYPE type;
    const char* name;
    const char* extensions[4];  // primary first; null-terminated
};

// Extensions are stored without the dot. Lookup by extension takes the first row that matches, so
// an extension listed in two rows would resolve to the earlier one.
const file_kind kinds[] = {
    {FIO_FILE_TYPE_BDF, "Block Schematic File", {"bdf", nullptr}},
    {FIO_FILE_TYPE_GDF, "Graphic Schematic File", {"gdf", nullptr}},
    {FIO_FILE_TYPE_LMF, "Library Mapping File", {"lmf", nullptr}},
    {FIO_FILE_TYPE_TDF, "TRELL Text Design File", {"tdf", nullptr}},
    {FIO_FILE_TYPE_TCL, "Tcl Script File", {"tcl", nullptr}},
    {FIO_FILE_TYPE_VERILOG, "Verilog File", {"v", "vlg", "verilog", nullptr}},
    {FIO_FILE_TYPE_SYSTEMVERILOG, "SystemVerilog File", {"sv", nullptr}},
    {FIO_FILE_TYPE_VHDL, "VHDL File", {"vhd", "vhdl", nullptr}},
    {FIO_FILE_TYPE_TEXT, "Text File", {"txt", nullptr}},
    {FIO_FILE_TYPE_VERILOG_HEADER, "Verilog Header File", {"vh", "svh", "inc", nullptr}},
    {FIO_FILE_TYPE_IP_DESCRIPTION, "IP Description File", {"ipd", nullptr}},
    {FIO_FILE_TYPE_IP, "IP Variation File", {"ip", nullptr}},
    {FIO_FILE_TYPE_IP_SYSTEM, "IP System File", {"ipsys", nullptr}},
    {FIO_FILE_TYPE_IP_GENERATED, "Generated IP File", {"ipgen", nullptr}},
    {FIO_FILE_TYPE_MIF, "Memory Initialization File", {"mif", nullptr}},
    {FIO_FILE_TYPE_HEX, "Hexadecimal Record File", {"hex", nullptr}},
    {FIO_FILE_TYPE_LOMB, "Exported Partition File", {"lomb", nullptr}},
};

// Gives null for a type that has no row, such as FIO_FILE_TYPE_UNKNOWN, so callers must test the
// result before using it.
const file_kind* kind_of(FIO_FILE_TYPE t) {
    for (const auto& k : kinds)
        if (k.type == t) return &k;
    return nullptr;
}

// Folds ASCII letters only, whatever the locale; the bytes of a UTF-8 name outside ASCII pass
// through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits "dir/name" at the last separator: (dir with separator, name).
std::pair<std::string, std::string> split(const std::string& text) {
    // The two parts joined always give the text back, which the setters rely on. "a/b.v" gives
    // ("a/", "b.v"), and "a/" gives ("a/", "").
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) return {std::string(), text};
    return {text.substr(0, slash + 1), text.substr(slash + 1)};
}

// Position of the extension dot in a file name, or npos. A leading dot
// (".profile") starts the name, it does not start an extension.
size_t ext_dot(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string::npos;
    // In ".." the last dot is at position 1, so the test for a leading dot does not catch it.
    if (name == "..") return std::string::npos;
    return dot;
}

// Works on the text alone: "a/link/../b" becomes "a/b" even where link is a symbolic link that
// leads elsewhere.
std::string normal(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    // "a/b/" normalises to "a/b/"; keep that, but "/." style leftovers go.
    return s.empty() ? std::string(".") : s;
}

}  // namespace

// Decides by the name alone, without opening the file: "rtl/TOP.SV" gives
// FIO_FILE_TYPE_SYSTEMVERILOG. A name ending in a dot has an empty extension, which matches no
// row.
FIO_FILE_TYPE fio_get_file_type(const std::string& path) {
    std::string name = split(path).second;
    size_t dot = ext_dot(name);
    if (dot == std::string::npos) return FIO_FILE_TYPE_UNKNOWN;
    std::string ext = name.substr(dot + 1);
    for (const auto& k : kinds)
        for (const char* const* e = k.extensions; *e; ++e)
            if (fio_equal_nocase(ext, *e)) return k.type;
    return FIO_FILE_TYPE_UNKNOWN;
}

FIO_FILE_TYPE fio_get_extension_type(const std::string& path) { return fio_get_file_type(path); }

const char* fio_get_file_type_name(FIO_FILE_TYPE type) {
    const file_kind* k = kind_of(type);
    return k ? k->name : "Unknown";
}

const char* fio_get_file_type_extension(FIO_FILE_TYPE type) {
    const file_kind* k = kind_of(type);
    return k ? k->extensions[0] : "";
}

std::string fio_get_unc_full_path(const std::string& path) {
    // An empty path stays empty here, while FIO_PATH::fullpath turns it into the current
    // directory.
    if (path.empty()) return path;
    return FIO_PATH(path).fullpath();
}

// Orders like strcmp after folding case, with a prefix before the longer text. The unsigned casts
// put bytes above 127 after ASCII, whether or not char is signed.
int fio_compare_nocase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(lower(a[i]));
        unsigned char cb = static_cast<unsigned char>(lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool fio_equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && fio_compare_nocase(a, b) == 0;
}

// Matches without recursion, remembering just the latest star. That is enough: if the text between
// two stars matched at its earliest place, moving it later could not help the rest. For "*ab" on
// "aab", the star first takes nothing, 'b' fails against the second 'a', the star then takes one
// character and the rest matches.
bool fio_wildcard_match(std::string_view p, std::string_view s, bool ignore_case) {
    size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    auto same = [&](char a, char b) { return ignore_case ? lower(a) == lower(b) : a == b; };
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && same(p[pi], s[si])))) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            // Lets the star match nothing at first, and records where to resume if the pattern
            // after it fails.
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            // Gives the star one more character and tries the pattern after it again from there.
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The text is used up, so what is left of the pattern may be stars alone. An empty pattern
    // matches just the empty text.
    return pi == p.size();
}

// ---------------------------------------------------------------------------
// FIO_PATH
// ---------------------------------------------------------------------------

std::string FIO_PATH::fullpath() const {
    if (m_text.empty()) return FIO_FILE_SYSTEM::get_current_directory();
    fs::path p(m_text);
    if (!p.is_absolute()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        // If the current directory cannot be read, cwd is empty and the result stays relative.
        p = cwd / p;
    }
    return normal(p);
}

bool FIO_PATH::absolute() const { return !m_text.empty() && m_text[0] == '/'; }

// The base is taken as a directory and made full first, but ".." in this path is kept; call
// flatten to fold it. With current directory "/w" and base "a", "b.v" becomes "/w/a/b.v".
FIO_PATH& FIO_PATH::become_absolute(const FIO_PATH& base) {
    if (absolute()) return *this;
    fs::path root = base.empty() ? fs::path(FIO_FILE_SYSTEM::get_current_directory()) : fs::path(base.fullpath());
    m_text = (root / fs::path(m_text)).string();
    return *this;
}

FIO_PATH& FIO_PATH::flatten() {
    // The test keeps an empty path empty, since normal would turn it into ".".
    if (!m_text.empty()) m_text = normal(fs::path(m_text));
    return *this;
}

std::string FIO_PATH::filename() const { return split(m_text).second; }

FIO_PATH& FIO_PATH::filename(const std::string& name) {
    m_text = split(m_text).first + name;
    return *this;
}

std::string FIO_PATH::base() const {
    std::string name = filename();
    size_t dot = ext_dot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Keeps the directory and the last extension: "a/top.v" with base "x" becomes "a/x.v".
FIO_PATH& FIO_PATH::base(const std::string& new_base) {
    auto [dir, name] = split(m_text);
    size_t dot = ext_dot(name);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    m_text = dir + new_base + ext;
    return *this;
}

bool FIO_PATH::has_extension() const { return ext_dot(filename()) != std::string::npos; }

// Returns the text after the dot. Both "a" and "a." give an empty string; has_extension tells them
// apart.
std::string FIO_PATH::extension() const {
    std::string name = filename();
    size_t dot = ext_dot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Both arguments may carry a leading dot. A non-empty only_if must equal the present extension,
// ignoring case, or the path is left alone: "top.v" with ("vo", "v") becomes "top.vo", but with
// ("vo", "sv") stays. An empty ext removes the extension, dot included.
FIO_PATH& FIO_PATH::extension(const std::string& ext, const std::string& only_if) {
    std::string bare = (!ext.empty() && ext[0] == '.') ? ext.substr(1) : ext;
    std::string guard = (!only_if.empty() && only_if[0] == '.') ? only_if.substr(1) : only_if;
    if (!guard.empty() && !fio_equal_nocase(extension(), guard)) return *this;
    auto [dir, name] = split(m_text);
    size_t dot = ext_dot(name);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    m_text = dir + stem + (bare.empty() ? std::string() : "." + bare);
    return *this;
}

FIO_PATH& FIO_PATH::extension(int kind, unsigned variant) {
    const file_kind* k = kind_of(static_cast<FIO_FILE_TYPE>(kind));
    if (!k) return *this;
    const char* ext = k->extensions[0];
    // The value ~0u asks for the primary extension, and a variant past the row's end falls back to
    // it too. For FIO_FILE_TYPE_VERILOG, variant 2 gives "verilog" and variant 3 gives "v".
    if (variant != ~0u) {
        unsigned n = 0;
        while (k->extensions[n]) ++n;
        if (variant < n) ext = k->extensions[variant];
    }
    return extension(std::string(ext), std::string());
}

bool FIO_PATH::has_directory() const { return m_text.find('/') != std::string::npos; }

std::string FIO_PATH::directory() const { return split(m_text).first; }

std::string FIO_PATH::full_directory() const {
    std::string full = fullpath();
    std::string dir = split(full).first;
    return dir.empty() ? std::string("/") : dir;
}

std::string FIO_PATH::tail() const {
    std::string dir = directory();
    // Without dropping the final slash, the second split would find an empty name. "a/b/c.v" goes
    // through "a/b/" and "a/b" to "b". A lone "/" is kept and gives an empty tail.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return split(dir).second;
}

FIO_PATH& FIO_PATH::tail(const std::string& name) {
    auto [dir, file] = split(m_text);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    auto [parent, last] = split(dir);
    (void)last;
    // "a/b/c.v" with name "x" becomes "a/x/c.v"; a path without a directory gains one, so "c.v"
    // becomes "x/c.v".
    m_text = parent + name + "/" + file;
    return *this;
}

// Moves the path to another directory and keeps its file name. A relative dir starts from the
// path's own directory, not the process's: "a/b/c.v" with "../x" becomes "a/x/c.v".
FIO_PATH& FIO_PATH::cd(const std::string& dir) {
    auto [old_dir, file] = split(m_text);
    fs::path d = dir.empty() || dir[0] != '/' ? fs::path(old_dir.empty() ? "." : old_dir) / dir : fs::path(dir);
    std::string nd = d.lexically_normal().string();
    if (!nd.empty() && nd.back() != '/') nd += '/';
    // Drops a bare "./", so "a/c.v" with ".." becomes "c.v".
    if (nd == "./") nd.clear();
    m_text = nd + file;
    return *this;
}

FIO_PATH FIO_PATH::operator/(const std::string& name) const {
    if (m_text.empty()) return FIO_PATH(name);
    // An absolute name replaces the left side altogether, as std::filesystem's own operator does.
    if (!name.empty() && name[0] == '/') return FIO_PATH(name);
    return FIO_PATH(m_text.back() == '/' ? m_text + name : m_text + "/" + name);
}

int FIO_PATH::os_specific_comparison(const char* a, const char* b) {
    return fio_compare_nocase(a ? a : "", b ? b : "");
}

// ---------------------------------------------------------------------------
// FIO_FILE_SYSTEM
// ---------------------------------------------------------------------------

bool FIO_FILE_SYSTEM::exists(const FIO_PATH& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path.to_fs(), ec);
}

bool FIO_FILE_SYSTEM::is_directory(const FIO_PATH& path) {
    std::error_code ec;
    return fs::is_directory(path.to_fs(), ec);
}

bool FIO_FILE_SYSTEM::is_regular_file(const FIO_PATH& path) {
    std::error_code ec;
    return fs::is_regular_file(path.to_fs(), ec);
}

// Wildcards count in the last part of the path only; the directory is taken as written. A
// directory that cannot be read counts as no match.
bool FIO_FILE_SYSTEM::findfirst(const FIO_PATH& pattern) {
    std::string name = pattern.filename();
    if (name.find_first_of("*?") == std::string::npos) return exists(pattern);
    std::string dir = pattern.directory();
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec), end; !ec && it != end;
         it.increment(ec))
        if (fio_wildcard_match(name, it->path().filename().string())) return true;
    return false;
}

bool FIO_FILE_SYSTEM::create(const FIO_PATH& dir) { return mkdir(dir); }

bool FIO_FILE_SYSTEM::mkdir(const FIO_PATH& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(dir.to_fs(), ec);
    // create_directories returns false when the directory is already there, so success is judged
    // by the error code and by what now exists.
    return !ec && fs::is_directory(dir.to_fs(), ec);
}

// Without overwrite, an existing target makes copy_file fail, so the result is false and the
// target keeps its contents.
bool FIO_FILE_SYSTEM::copy(const FIO_PATH& from, const FIO_PATH& to, bool overwrite) {
    std::error_code ec;
    auto opts = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    return fs::copy_file(from.to_fs(), to.to_fs(), opts, ec) && !ec;
}

bool FIO_FILE_SYSTEM::remove(const FIO_PATH& path) {
    std::error_code ec;
    // False also when there was nothing to remove, unlike remove_recursively, which counts a
    // missing path as success.
    return fs::remove(path.to_fs(), ec) && !ec;
}

bool FIO_FILE_SYSTEM::remove_recursively(const FIO_PATH& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::remove_all(path.to_fs(), ec);
    return !ec;
}

bool FIO_FILE_SYSTEM::touch(const FIO_PATH& path) {
    std::error_code ec;
    if (fs::exists(path.to_fs(), ec)) {
        fs::last_write_time(path.to_fs(), fs::file_time_type::clock::now(), ec);
        return !ec;
    }
    // Append mode creates the file but does not cut it short if another process created it after
    // the check above.
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    std::fclose(f);
    return true;
}

FILE* FIO_FILE_SYSTEM::fopen(const FIO_PATH& path, const char* mode) {
    if (path.empty() || !mode) return nullptr;
    return std::fopen(path.c_str(), mode);
}

std::string FIO_FILE_SYSTEM::get_current_directory() {
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    if (ec) return "./";
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd;
}

bool FIO_FILE_SYSTEM::get_permissions(const FIO_PATH& path, bool* writable, bool* executable) {
    struct stat st;
    // On failure both outputs are left unset. Either pointer may be null when the caller does not
    // need that answer.
    if (::stat(path.c_str(), &st) != 0) return false;
    if (writable) *writable = ::access(path.c_str(), W_OK) == 0;
    if (executable) *executable = ::access(path.c_str(), X_OK) == 0;
    return true;
}

// ---------------------------------------------------------------------------
// FIO_FIND
// ---------------------------------------------------------------------------

bool FIO_FIND::find_all(const std::string& pattern, const std::vector<std::string>& extensions,
                        std::vector<FIO_PATH>& out, bool files, bool recursive) const {
    std::error_code ec;
    fs::path root = m_dir.empty() ? fs::path(".") : m_dir.to_fs();
    if (!fs::is_directory(root, ec)) return false;
    std::vector<fs::path> found;
    auto take = [&](const fs::directory_entry& e) {
        // A separate error code, so that one entry whose type cannot be read is skipped without
        // ending the walk, which stops on ec.
        std::error_code ec2;
        if (files && !e.is_regular_file(ec2)) return;
        std::string name = e.path().filename().string();
        if (!fio_wildcard_match(pattern.empty() ? "*" : pattern, name)) return;
        if (!extensions.empty()) {
            std::string ext = FIO_PATH(name).extension();
            bool ok = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& x) {
                return fio_equal_nocase(ext, (!x.empty() && x[0] == '.') ? x.substr(1) : x);
            });
            if (!ok) return;
        }
        found.push_back(e.path());
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) take(*it);
    } else {
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) take(*it);
    }
    // Results reach out only after a complete walk, so a failure part way leaves it as it was. On
    // success they are appended to what it already holds.
    if (ec) return false;
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    for (auto& p : found) out.emplace_back(p.string());
    return true;
}

bool fio_read_file(const std::string& path, std::string& out) {
    // Read in blocks of the file's size (a stream's copy by the character
    // costs more than the read itself on files of megabytes); read to the
    // end, for files whose size is not known ahead (/proc).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // The extra byte leaves room for the read that reports the end. A file of 10000 bytes gets a
    // buffer of 10001, so the second read returns 0 without the buffer having to double.
    std::string data(std::max<size_t>(expected + 1, 4096), '\0');
    size_t have = 0;
    bool failed = false;
    while (true) {
        // A full buffer must grow before the next read: asking for zero bytes returns 0, which
        // would pass for the end of the file.
        if (have == data.size()) data.resize(data.size() * 2);
        const ssize_t got = ::read(fd, data.data() + have, data.size() - have);
        // A signal interrupted the read before any data came, so it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    ::close(fd);
    // Tested after the close, so the descriptor is released on both ways out, and before out is
    // assigned, so a failed read leaves the caller's string unchanged.
    if (failed) return false;
    data.resize(have);
    out = std::move(data);
    return true;
}

// RAM and ROM contents from memory initialisation files (MIF) and
// hexadecimal record files: resolving the file, reading it once, and
// scattering the selected bits of the selected words into a content vector.
//
// Read files are kept per full path together with their time stamp and
// size, so an edited file is read again; a file that could not be read is
// tried again by every RAM that names it, but reported only once.
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "big/big.h"
#include "cfg/cfg.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "mio/mio.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_mif.h"
#include "nlutil_msg.h"
#include "rusk/rusk.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"

namespace {

constexpr char k_source[] = "synth/nlutil/nlutil_atom_param_processing";

struct CONTENT_FILE {
    std::filesystem::file_time_type mtime;
    uintmax_t size = 0;
    int radix = 0;
    std::vector<std::string> words;
};

struct MIF_STATE {
    std::mutex mutex;
    std::map<std::string, CONTENT_FILE> cache;  // by full path
    std::set<std::string> reported;             // names whose failure was reported
};

MIF_STATE& mif_state() {
    static MIF_STATE state;
    return state;
}

// The file's time stamp and size, to tell an edited file from a cached one.
bool file_stamp(const std::string& path, std::filesystem::file_time_type& mtime, uintmax_t& size) {
    std::error_code ec;
    mtime = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    size = std::filesystem::file_size(path, ec);
    return !ec;
}

const CONTENT_FILE* cached_file(const std::string& full) {
    auto it = mif_state().cache.find(full);
    if (it == mif_state().cache.end()) return nullptr;
    std::filesystem::file_time_type mtime;
    uintmax_t size = 0;
    if (!file_stamp(full, mtime, size) || mtime != it->second.mtime || size != it->second.size) return nullptr;
    return &it->second;
}

// Source radix and width argument of the big-number conversion of a word.
struct RADIX_CONVERSION {
    int src;
    bool with_width;
};

RADIX_CONVERSION conversion_of(int memory_radix) {
    switch (memory_radix) {
    case MIO_RADIX_BIN:
        return {BIG_RADIX_BIN, false};
    case MIO_RADIX_DEC:
        return {BIG_RADIX_SIGNED_DEC, true};
    case MIO_RADIX_UNS:
        return {BIG_RADIX_UNSIGNED_DEC, false};
    case MIO_RADIX_HEX:
        return {BIG_RADIX_HEX, false};
    case MIO_RADIX_OCT:
        return {BIG_RADIX_OCT, false};
    default:
        MSG_INTERNAL_ERROR::report("Unexpected radix", NLUTIL_COMPONENT_TAG, k_source, __LINE__);
    }
}

std::string word_to_binary(const std::string& word, int memory_radix, uint32_t word_width) {
    RADIX_CONVERSION c = conversion_of(memory_radix);
    std::string bits;
    // The reader only gives words of their radix; a word it let through that
    // does not convert reads as unknown.
    if (big_radix_conversion(word, bits, c.src, BIG_RADIX_BIN, c.with_width ? static_cast<int>(word_width) : 0) != 0)
        return std::string(word_width ? word_width : 1, 'X');
    return bits;
}

// Where a relative name is found: beside the design file, else where the
// general utility library finds files; empty when nowhere.
std::string find_content_file(const std::string& file_name, const DDM_INSTANCE* inst) {
    std::string design_file = inst->get_src_location().file;
    if (!design_file.empty()) {
        std::string found_name = "#default#";
        std::string include_path;
        std::string dir = FIO_PATH(design_file).full_directory();
        if (gen_find_include_file(file_name, dir.c_str(), nullptr, found_name, include_path) &&
            found_name != "#default#")
            return found_name;
    }
    return gen_find_file(file_name);
}

}  // namespace

void nlutil_reset_mif_state() {
    std::lock_guard<std::mutex> lock(mif_state().mutex);
    mif_state().cache.clear();
    mif_state().reported.clear();
}

// ---------------------------------------------------------------------------

namespace {

// One call of set_ram_content: its arguments and what it has found so far.
struct CONTENT_REQUEST {
    RUSK_BOOL_VECTOR* content;
    std::string file_name;
    uint32_t first_address, last_address, bit_offset, depth, word_width;
    DDM_INSTANCE* inst;
    uint32_t data_width, group_size, group_stride;
    bool rom;
    bool exact_depth;
    uint64_t addresses = 0;
    std::string full = {};   // the file's full path
    std::string found = {};  // where the search found it ("" = as given)
    bool failed = false;
    bool posted_error = false;
};

void post(CONTENT_REQUEST& r, MSG_POST* message, bool is_error) {
    nlutil_post_at_instance(message, r.inst);
    r.posted_error = r.posted_error || is_error;
}

// The not-found or unreadable report, once per file name.
void report_failure(CONTENT_REQUEST& r, bool not_found) {
    {
        std::lock_guard<std::mutex> lock(mif_state().mutex);
        if (!mif_state().reported.insert(r.file_name).second) return;
    }
    const std::string shown = r.full.empty() ? r.file_name : r.full;
    if (not_found && r.rom)
        post(r, NLUTIL_MSG::ENLUTIL_ATOM_FILE_NOT_FOUND_FOR_ROM(shown, nlutil_atom_instance_path(r.inst)), true);
    else if (not_found)
        post(r, NLUTIL_MSG::WNLUTIL_ATOM_FILE_NOT_FOUND(shown), false);
    else if (r.rom)
        post(r, NLUTIL_MSG::ENLUTIL_ATOM_CANT_READ_CONTENT_FILE_FOR_ROM(r.file_name, nlutil_atom_instance_path(r.inst)),
             true);
    else
        post(r, NLUTIL_MSG::WNLUTIL_ATOM_CANT_READ_CONTENT_FILE(r.file_name), false);
}

// A file that breaks its format is the user's error, at the faulty line.
void report_syntax_error(CONTENT_REQUEST& r, const MIO_FILE& reader) {
    nlutil_post_at(NLUTIL_MSG::ENLUTIL_ATOM_MALFORMED_CONTENT_FILE(r.full, reader.error_text()), r.full,
                   reader.error_line());
    r.posted_error = true;
}

// Step by step: the path of the named file, its kind and full form.
void resolve_path(CONTENT_REQUEST& r, MIO_FILE& reader) {
    FIO_PATH path(r.file_name);
    if (!path.absolute()) {
        r.found = find_content_file(r.file_name, r.inst);
        if (!r.found.empty()) path = FIO_PATH(r.found);
    }
    if (!path.has_directory()) path = FIO_PATH(gen_get_project_dir_path()) / path.to_string();
    int type = MIO_MIF_FILE;
    if (!path.has_extension()) {
        path.extension("mif");
        nlutil_debug_msg(2, "Extension does not exist.  Assume MIF file. %s", r.file_name.c_str());
    } else if (fio_get_extension_type(path.to_string()) == FIO_FILE_TYPE_HEX) {
        type = MIO_HEX_FILE;
    } else if (fio_get_extension_type(path.to_string()) != FIO_FILE_TYPE_MIF) {
        nlutil_debug_msg(2, "Extension not recognized.  Assume MIF file. %s", r.file_name.c_str());
    }
    r.full = path.fullpath();
    reader.set_file_type(type);
    reader.set_file_name(r.full);
}

// The file's words and radix, from the cache or read now; null on failure.
const CONTENT_FILE* load_words(CONTENT_REQUEST& r, MIO_FILE& reader) {
    std::lock_guard<std::mutex> lock(mif_state().mutex);
    if (const CONTENT_FILE* cached = cached_file(r.full)) return cached;
    if (reader.get_file_type() == MIO_HEX_FILE) reader.set_word_size((r.word_width + 7) / 8 * 8);
    if (!reader.read_file(r.depth, r.word_width)) return nullptr;
    CONTENT_FILE entry;
    file_stamp(r.full, entry.mtime, entry.size);
    entry.radix = reader.get_memory_radix();
    reader.get_data_words(entry.words);
    const CONTENT_FILE& kept = mif_state().cache[r.full] = std::move(entry);
    size_t n = kept.words.size();
    if (!r.exact_depth && r.depth < n)
        post(r, NLUTIL_MSG::WNLUTIL_RAMCELL_MORE_INI_CONTENT(static_cast<int>(r.depth), static_cast<int>(n), r.full),
             false);
    if (!r.exact_depth && r.depth > n)
        post(r, NLUTIL_MSG::WNLUTIL_RAMCELL_LESS_INI_CONTENT(static_cast<int>(r.depth), static_cast<int>(n), r.full),
             false);
    return &kept;
}

// Scatters the selected bits; true when an unknown bit was met.
bool fill_content(CONTENT_REQUEST& r, const CONTENT_FILE& file) {
    const size_t n = file.words.size();
    std::vector<std::string> binary(static_cast<size_t>(r.addresses));
    for (uint64_t k = 0; k < r.addresses; ++k) {
        uint64_t a = r.first_address + k;
        if (a < n) binary[k] = word_to_binary(file.words[a], file.radix, r.word_width);
    }
    bool dont_care = false;
    for (uint32_t i = 0; i < r.data_width; ++i) {
        uint64_t p = uint64_t{i / r.group_size} * r.group_stride + i % r.group_size + r.bit_offset;
        for (uint64_t k = 0; k < r.addresses; ++k) {
            const std::string& s = binary[k];
            bool bit = false;
            if (p < s.size()) {
                char c = s[s.size() - 1 - p];
                if (c == 'X' || c == 'U' || c == 'x' || c == 'u')
                    dont_care = true;
                else if (c == '1')
                    bit = true;
                else if (c != '0')
                    MSG_INTERNAL_ERROR::report("Unsupported RAM Value", NLUTIL_COMPONENT_TAG, k_source, __LINE__);
            }
            r.content->set(i * r.addresses + k, bit);
        }
    }
    return dont_care;
}

void clear_content(CONTENT_REQUEST& r) {
    uint64_t total = r.addresses * r.data_width;
    for (uint64_t b = 0; b < total; ++b) r.content->set(b, false);
}

// Reads and scatters; false when the file was missing, unreadable or malformed.
bool read_content(CONTENT_REQUEST& r) {
    if (r.file_name.empty()) {
        report_failure(r, true);
        return false;
    }
    MIO_FILE reader(true);
    resolve_path(r, reader);
    if (!reader.can_proceed_with_read()) {
        report_failure(r, reader.get_file_not_found());
        return false;
    }
    const CONTENT_FILE* file = load_words(r, reader);
    if (!file) {
        if (reader.error_line() > 0) report_syntax_error(r, reader);
        report_failure(r, false);
        return false;
    }
    r.failed = r.exact_depth && file->words.size() != r.depth;
    if (fill_content(r, *file)) post(r, NLUTIL_MSG::WNLUTIL_RAMCELL_MIF_CONTAIN_DONT_CARE(r.full), false);
    return true;
}

}  // namespace

bool NLUTIL_ATOM_PARAM_PROCESSING::set_ram_content(RUSK_BOOL_VECTOR* content, const char* file_name,
                                                   uint32_t first_address, uint32_t last_address, uint32_t bit_offset,
                                                   uint32_t depth, uint32_t word_width, DDM_INSTANCE* inst,
                                                   uint32_t data_width, uint32_t group_size, uint32_t group_stride,
                                                   bool is_rom, bool exact_depth, std::string* resolved_file) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, resolved_file && content, k_source);
    CONTENT_REQUEST r{content, file_name ? file_name : "", first_address, last_address, bit_offset, depth,
                      word_width, inst, data_width, group_size ? group_size : 1u, group_stride ? group_stride : 1u,
                      is_rom && !cfg_is_on("cdb_ignore_error_for_rom_missing_mif"), exact_depth};
    // An address range that runs backwards holds nothing (and must not wrap).
    r.addresses = last_address >= first_address ? uint64_t{last_address} - first_address + 1 : 0;
    if (r.addresses * data_width > content->size())
        MSG_INTERNAL_ERROR::report("RAM content size too small", NLUTIL_COMPONENT_TAG, k_source, __LINE__);

    bool read = read_content(r);
    // Every error posted here fails the processing of the atom.
    if (r.posted_error) m_result = false;
    if (!read) clear_content(r);
    if (!read || r.failed) {
        *resolved_file = r.file_name;
        return false;
    }
    *resolved_file = r.found.empty() ? r.file_name : r.found;
    set_param_str(inst, "mif_file", *resolved_file);
    return true;
}

/*
 * Loads memory initialization files into RAM content vectors and compares the bits with words
 * worked out by hand. MIF_RAM supplies the atom and calls set_ram_content with a GEOMETRY;
 * words_of turns the resulting bit vector back into address-ordered words. File contents and
 * already reported problems are remembered between calls, so the fixture resets that state around
 * each test, and several tests load twice to see what is repeated. Failures are checked through
 * the return value, m_result, the posted message ids and the atom's "mif_file" parameter.
 */
#include <gtest/gtest.h>

#include "hdb/hdb.h"
#include "nlutil_atom_fixture.h"
#include "nlutil_mif.h"
#include "rusk/rusk.h"

namespace {

const std::string k_data = std::string(TORVANE_TEST_DATA) + "/mif/";

// Makes two inherited members callable from the tests.
struct PROCESSING : NLUTIL_ATOM_PARAM_PROCESSING {
    using NLUTIL_ATOM_PARAM_PROCESSING::create_mif_source_file_hdb_if_needed;
    using NLUTIL_ATOM_PARAM_PROCESSING::set_ram_content;
};

// A RAM atom and the geometry of one set_ram_content call.
struct GEOMETRY {
    // The addresses first and last are both included; offset is the first data bit taken and
    // data_width how many follow. The pair {1, 2} with offset 4 and width 4 takes the upper half
    // of two 8-bit words.
    uint32_t first = 0, last = 0, offset = 0, depth = 0, word_width = 8, data_width = 8;
    // Each run of stride word bits holds group data bits. The defaults of 1 and 1 take every bit,
    // while 8 and 9 skip one bit after each eight.
    uint32_t group = 1, stride = 1;
    bool rom = false, exact = false;
};

struct MIF_RAM : ATOM_DESIGN {
    PROCESSING p;
    std::string resolved;
    // The remembered files and warnings outlive a fixture, so they are cleared on entry as well as
    // on exit.
    MIF_RAM() : ATOM_DESIGN(87, "ts_lutram", {}) { nlutil_reset_mif_state(); }
    ~MIF_RAM() { nlutil_reset_mif_state(); }
    bool load(const std::string& file, const GEOMETRY& g, RUSK_BOOL_VECTOR& content) {
        // Widened before the subtraction so that the address count cannot wrap at 32 bits.
        uint64_t n = uint64_t{g.last} - g.first + 1;
        // Starts from a fresh zeroed vector, so bits from an earlier load cannot make a later
        // check pass.
        content = RUSK_BOOL_VECTOR(static_cast<size_t>(n * g.data_width));
        return p.set_ram_content(&content, file.c_str(), g.first, g.last, g.offset, g.depth, g.word_width, inst,
                                 g.data_width, g.group, g.stride, g.rom, g.exact, &resolved);
    }
};

// The data words held by a content vector: data bit i of address k is
// content bit i x addresses + k.
std::vector<unsigned> words_of(const RUSK_BOOL_VECTOR& content, uint32_t addresses, uint32_t data_width) {
    std::vector<unsigned> words(addresses, 0);
    for (uint32_t i = 0; i < data_width; ++i)
        for (uint32_t k = 0; k < addresses; ++k)
            if (content.test(i * addresses + k)) words[k] |= 1u << i;
    return words;
}

}  // namespace

TEST(NlutilMif, FilesGiveTheHandComputedWords) {
    // Expected words are the selected bits moved down to bit 0. For "words16.hex" with addresses 1
    // to 3 and offset 8, the stored ABCD, 0000 and BEEF give AB, 0 and BE.
    struct CASE {
        const char* file;
        GEOMETRY g;
        std::vector<unsigned> words;
    } cases[] = {
        {"short.mif", {0, 3, 0, 4, 8, 8}, {0xA5, 0x3C, 0xFF, 0x00}},
        // A slice: addresses 1-2, data bits 4-7.
        {"short.mif", {1, 2, 4, 4, 8, 4}, {0x3, 0xF}},
        {"long.mif", {14, 21, 0, 256, 16, 16}, {0x1234, 0x1234, 1, 2, 3, 4, 0x1234, 0x1234}},
        {"long.mif", {31, 34, 0, 256, 16, 16}, {0x1234, 0xFFFF, 0, 0xFFFF}},
        {"long.mif", {199, 201, 8, 256, 16, 8}, {0x12, 0xAB, 0x12}},
        {"long.mif", {255, 255, 0, 256, 16, 16}, {7}},
        {"signed.mif", {0, 2, 0, 3, 8, 8}, {0xFF, 0x05, 0x80}},
        {"words16.hex", {0, 3, 0, 4, 16, 16}, {0x1234, 0xABCD, 0, 0xBEEF}},
        {"words16.hex", {1, 3, 8, 4, 16, 8}, {0xAB, 0, 0xBE}},
        // Two groups of 8 data bits, each followed by a check bit: data bit 8
        // is word bit 9, data bit 7 word bit 7; the check bit 8 is skipped.
        {"grouped.mif", {0, 1, 0, 2, 18, 16, 8, 9}, {0x180, 0x000}},
    };
    for (const CASE& c : cases) {
        // A new fixture for each row, so nothing remembered from one file affects the next.
        MIF_RAM ram;
        POSTED posted;
        RUSK_BOOL_VECTOR content;
        EXPECT_TRUE(ram.load(k_data + c.file, c.g, content)) << c.file;
        EXPECT_EQ(words_of(content, c.g.last - c.g.first + 1, c.g.data_width), c.words) << c.file;
        EXPECT_TRUE(posted.all().empty()) << c.file;
        // A successful load records the resolved file name on the atom.
        EXPECT_EQ(ram.param("mif_file"), k_data + c.file);
    }
}

TEST(NlutilMif, ContentLayoutBitByBit) {
    // Addresses 0-1, data bits 1-2 of A5 (10100101) and 3C (00111100):
    // content bits 0-1 are bit 1 of both words, bits 2-3 their bit 2.
    MIF_RAM ram;
    RUSK_BOOL_VECTOR content;
    ASSERT_TRUE(ram.load(k_data + "short.mif", {0, 1, 1, 4, 8, 2}, content));
    // Bit 1 is 0 in both words and bit 2 is 1 in both, so content bits 2 and 3 are set. The text
    // shows the highest bit first.
    EXPECT_EQ(content.to_string(), "1100");
}

TEST(NlutilMif, UnknownDigitsReadAsZeroWithOneWarningPerCall) {
    MIF_RAM ram;
    for (int call = 0; call < 2; ++call) {
        // Clears the report on each pass, so the single id expected below is counted per call and
        // not over both.
        POSTED posted;
        RUSK_BOOL_VECTOR content;
        EXPECT_TRUE(ram.load(k_data + "xvalues.mif", {0, 1, 0, 2, 4, 4}, content));
        EXPECT_EQ(words_of(content, 2, 4), (std::vector<unsigned>{0x9, 0x6}));
        ASSERT_EQ(posted_ids(posted), std::vector<MSG_ID>{23417});
        EXPECT_EQ(posted.all()[0].location_line, 12);
    }
    // Bits that avoid the unknown digits give no warning.
    POSTED posted;
    RUSK_BOOL_VECTOR content;
    EXPECT_TRUE(ram.load(k_data + "xvalues.mif", {0, 1, 0, 2, 4, 1}, content));
    EXPECT_TRUE(posted.all().empty());
}

TEST(NlutilMif, DepthMismatchWarnsOnceAndMissingWordsReadZero) {
    MIF_RAM ram;
    POSTED posted;
    RUSK_BOOL_VECTOR content;
    // Asks for six words although the file holds four. The load still succeeds, and addresses 4
    // and 5 read as zero.
    EXPECT_TRUE(ram.load(k_data + "short.mif", {0, 5, 0, 6, 8, 8}, content));
    EXPECT_EQ(words_of(content, 6, 8), (std::vector<unsigned>{0xA5, 0x3C, 0xFF, 0, 0, 0}));
    EXPECT_TRUE(ram.load(k_data + "short.mif", {0, 5, 0, 6, 8, 8}, content));  // cached: no second warning
    EXPECT_TRUE(ram.load(k_data + "short.mif", {0, 1, 0, 2, 8, 8}, content));  // neither for another depth
    ASSERT_EQ(posted_ids(posted), std::vector<MSG_ID>{23414});
    EXPECT_NE(posted.all()[0].text.find("(6)"), std::string::npos) << posted.all()[0].text;

    // Forgetting the file allows a new depth warning. This time the memory is smaller than the
    // file, which has its own message id.
    nlutil_reset_mif_state();
    POSTED more;
    EXPECT_TRUE(ram.load(k_data + "short.mif", {0, 1, 0, 2, 8, 8}, content));
    EXPECT_EQ(posted_ids(more), std::vector<MSG_ID>{23413});
    // Exact depth: a mismatch fails without a message.
    GEOMETRY exact{0, 1, 0, 2, 8, 8};
    exact.exact = true;
    POSTED none;
    EXPECT_FALSE(ram.load(k_data + "short.mif", exact, content));
    // The resolved name is handed back even though the load was refused, so a caller can still
    // name the file.
    EXPECT_EQ(ram.resolved, k_data + "short.mif");
    EXPECT_TRUE(none.all().empty());
}

TEST(NlutilMif, MalformedFileIsAnErrorAtItsLineAndNothingIsApplied) {
    struct CASE {
        const char* file;
        int line;
        GEOMETRY g;
    } cases[] = {{"malformed.mif", 7, {0, 3, 0, 4, 8, 8}}, {"badsum.hex", 3, {0, 3, 0, 4, 16, 16}}};
    for (const CASE& c : cases) {
        MIF_RAM ram;
        POSTED posted;
        RUSK_BOOL_VECTOR content;
        uint64_t bits = uint64_t{c.g.last - c.g.first + 1} * c.g.data_width;
        // Filled with ones beforehand, so a count of zero proves that the failed load cleared the
        // vector.
        content = RUSK_BOOL_VECTOR(static_cast<size_t>(bits), true);
        EXPECT_FALSE(ram.p.set_ram_content(&content, (k_data + c.file).c_str(), c.g.first, c.g.last, 0, c.g.depth,
                                           c.g.word_width, ram.inst, c.g.data_width, 1, 1, false, false,
                                           &ram.resolved));
        EXPECT_EQ(content.count(), 0u) << c.file;
        EXPECT_EQ(ram.param("mif_file"), "<none>");
        EXPECT_FALSE(ram.p.m_result);
        std::vector<MSG_RECORD> all = posted.all();
        // First the fault at its place in the file, then a second message that the next attempt
        // does not repeat.
        ASSERT_EQ(all.size(), 2u) << c.file;
        const MSG_RECORD& error = all[0];
        EXPECT_EQ(error.type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(error.location_file, k_data + c.file);
        EXPECT_EQ(error.location_line, c.line) << error.text;
        EXPECT_EQ(all[1].id, 23412u);
        // Nothing of the file was kept: the next RAM reads it again.
        POSTED again;
        EXPECT_FALSE(ram.load(k_data + c.file, c.g, content));
        EXPECT_EQ(posted_ids(again).size(), 1u);  // the fault again, the warning not
    }
}

TEST(NlutilMif, MissingFilesAreReportedOncePerName) {
    // A missing file leaves m_result true for a RAM and makes it false for a ROM, unless the
    // switch downgrades the ROM case. The id shows which of the two messages was posted.
    struct CASE {
        bool rom;
        bool ignore_switch;
        MSG_ID id;
        bool result;
    } cases[] = {{false, false, 23418, true}, {true, false, 23415, false}, {true, true, 23418, true}};
    for (const CASE& c : cases) {
        MIF_RAM ram;
        if (c.ignore_switch) cfg_set_on("cdb_ignore_error_for_rom_missing_mif");
        GEOMETRY g{0, 3, 0, 4, 8, 8};
        g.rom = c.rom;
        POSTED posted;
        RUSK_BOOL_VECTOR content;
        EXPECT_FALSE(ram.load(ram.dir.string() + "/gone.mif", g, content));
        // The second attempt fails as well but adds no message.
        EXPECT_FALSE(ram.load(ram.dir.string() + "/gone.mif", g, content));
        EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{c.id});
        EXPECT_EQ(ram.p.m_result, c.result);
        EXPECT_EQ(ram.resolved, ram.dir.string() + "/gone.mif");
        // A file that appears later is read.
        std::filesystem::copy_file(k_data + "short.mif", ram.dir / "gone.mif");
        // The earlier miss must not be remembered as a result, or this load would fail too.
        EXPECT_TRUE(ram.load(ram.dir.string() + "/gone.mif", g, content));
        EXPECT_EQ(words_of(content, 4, 8)[0], 0xA5u);
    }
}

TEST(NlutilMif, EmptyNameIsReportedOnce) {
    MIF_RAM ram;
    POSTED posted;
    RUSK_BOOL_VECTOR content;
    EXPECT_FALSE(ram.load("", {0, 3, 0, 4, 8, 8}, content));
    EXPECT_FALSE(ram.load("", {0, 3, 0, 4, 8, 8}, content));
    // Two failed loads with an empty name share the id used for a missing RAM file and post it
    // once.
    ASSERT_EQ(posted_ids(posted), std::vector<MSG_ID>{23418});
    EXPECT_EQ(ram.resolved, "");
}

TEST(NlutilMif, NamesAreFoundBesideTheDesignFileAndWithoutExtension) {
    MIF_RAM ram;
    std::filesystem::copy_file(k_data + "short.mif", ram.dir / "table.mif");
    std::filesystem::copy_file(k_data + "words16.hex", ram.dir / "words.hex");
    RUSK_BOOL_VECTOR content;
    // A bare name resolves to the copy in the fixture's directory before any project directory is
    // set.
    EXPECT_TRUE(ram.load("table.mif", {0, 0, 0, 4, 8, 8}, content));
    EXPECT_EQ(ram.resolved, (ram.dir / "table.mif").string());
    EXPECT_EQ(words_of(content, 1, 8)[0], 0xA5u);
    // From here on the same directory is also the project directory, which the next two lookups
    // run with.
    gen_set_project_dir_path(ram.dir.string());
    EXPECT_TRUE(ram.load("table", {0, 0, 0, 4, 8, 8}, content));  // ".mif" is assumed
    EXPECT_TRUE(ram.load("words.hex", {0, 0, 0, 4, 16, 16}, content));
    EXPECT_EQ(words_of(content, 1, 16)[0], 0x1234u);
    // The project path is global, so it is reset for the tests that follow.
    gen_reset_paths();
}

TEST(NlutilMif, AnEditedFileIsReadAgain) {
    MIF_RAM ram;
    std::string path = ram.write_file("live.mif", "WIDTH=8;DEPTH=1;CONTENT BEGIN 0 : 11; END;\n");
    RUSK_BOOL_VECTOR content;
    ASSERT_TRUE(ram.load(path, {0, 0, 0, 1, 8, 8}, content));
    EXPECT_EQ(words_of(content, 1, 8)[0], 0x11u);
    // The new text is longer as well as different, so the file size changes even if both writes
    // get the same timestamp. The value 2222 reads as 22 in an 8-bit word.
    ram.write_file("live.mif", "WIDTH=8;DEPTH=1;CONTENT BEGIN 0 : 2222; END;\n");
    ASSERT_TRUE(ram.load(path, {0, 0, 0, 1, 8, 8}, content));
    EXPECT_EQ(words_of(content, 1, 8)[0], 0x22u);
}

TEST(NlutilMif, RegisteredDigestIsTheFilesMd5) {
    MIF_RAM ram;
    // Both namespaces receive an entry for the file, but the digest is stored in the first one
    // alone; the flat entry keeps an empty digest.
    HDB_NAMESPACE cap, flat;
    ram.p.m_cap_inst = &cap;
    ram.p.m_flat_namespace = &flat;
    const std::string path = k_data + "short.mif";
    ram.p.create_mif_source_file_hdb_if_needed(path, true);
    ram.p.create_mif_source_file_hdb_if_needed(path, true);  // already there: unchanged
    ASSERT_NE(cap.find_source_file(path), nullptr);
    // As md5sum prints it for tests/data/mif/short.mif.
    EXPECT_EQ(cap.find_source_file(path)->get_md5_digest(), "1f8941276f7067247abf37994cce9c15");
    EXPECT_NE(cap.find_source_file(path)->get_date(), 0);
    ASSERT_NE(flat.find_source_file(path), nullptr);
    EXPECT_EQ(flat.find_source_file(path)->get_md5_digest(), "");
    // One entry in each namespace after two calls shows that the repeat did not add a duplicate.
    EXPECT_EQ(cap.source_files().size(), 1u);
    EXPECT_EQ(flat.source_files().size(), 1u);
}

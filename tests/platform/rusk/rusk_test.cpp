/*
 * Checks the small utility classes against answers worked out by hand or by another program: MD5
 * digests, regular expressions, a tokenizer, bit vectors, a scope profiler and a result type. Each
 * test builds its own objects, so order between tests matters only for the profiler, whose records
 * are shared and must be cleared before they are counted. The file digest is compared with the
 * md5sum command, and that test is skipped when the command gives no output. Misuse is expected to
 * throw MSG_INTERNAL_ERROR_EXCEPTION, while a user's bad pattern is reported through the object
 * instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "msg/msg.h"
#include "rusk/rusk.h"

namespace {

// An empty result means no digest could be had. popen can succeed even without an md5sum program,
// because it only starts a shell; the missing output then makes fgets fail and gives the same
// empty result.
std::string run_md5sum(const std::string& path) {
    std::string cmd = "md5sum '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return {};
    char buf[128] = {};
    if (!fgets(buf, sizeof buf, pipe.get())) return {};
    // The output line is 32 hex digits followed by the file name, so only the digits are kept.
    return std::string(buf).substr(0, 32);
}

TEST(RuskMd5, KnownDigests) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // RFC 1321 test suite, plus a text crossing the 56-byte padding edge.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        RUSK_MD5 md5;
        md5.update(c.text.data(), c.text.size());
        md5.finalize();
        EXPECT_EQ(md5.hex_digest(), c.digest) << c.text;
    }
    // Fed in pieces gives the same digest.
    RUSK_MD5 pieces;
    pieces.update("message ");
    pieces.update("digest");
    pieces.finalize();
    EXPECT_EQ(pieces.hex_digest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(RuskMd5, FileDigestEqualsMd5sum) {
    auto path = std::filesystem::temp_directory_path() / ("rusk_md5_" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream f(path, std::ios::binary);
        // 200000 bytes are exactly 3125 blocks of 64, so the padding needs a block of its own. The
        // shifted term changes every 128 bytes: i = 128 gives 0x80 ^ 1 = 0x81.
        for (int i = 0; i < 200000; ++i) f.put(static_cast<char>((i * 131) ^ (i >> 7)));
    }
    std::string ours;
    ASSERT_TRUE(RUSK_MD5::file_digest(path.string(), ours));
    std::string theirs = run_md5sum(path.string());
    // Removed before the skip below, which returns from the test.
    std::filesystem::remove(path);
    if (theirs.empty()) GTEST_SKIP() << "md5sum is not available";
    EXPECT_EQ(ours, theirs);
    EXPECT_FALSE(RUSK_MD5::file_digest("/nonexistent/file", ours));
}

TEST(RuskRegexp, UnanchoredSearchWithCaseChoice) {
    struct Case {
        const char* pattern;
        bool case_sensitive;
        const char* text;
        bool match;
    };
    // The third case fails because \w* stops at the bar, so $ is not at the end of the text. The
    // second matches from the middle of its text, at lutram_0.
    const Case cases[] = {
        {"auto_generated", true, "top|ram:auto_generated|blk", true},
        {"lutram\\w*$", true, "mem_lutram_0", true},
        {"lutram\\w*$", true, "lutram_0|x", false},
        {"ram_block", true, "RAM_BLOCK", false},
        {"ram_block", false, "RAM_BLOCK", true},
        {"^a.*$", true, "abc", true},
    };
    for (const auto& c : cases) {
        RUSK_REGEXP re(c.pattern, c.case_sensitive);
        EXPECT_TRUE(re.is_valid());
        EXPECT_EQ(re.match_exists(c.text), c.match) << c.pattern << " on " << c.text;
    }
    // A user's broken pattern matches nothing and says why.
    RUSK_REGEXP bad("(unclosed", true);
    EXPECT_FALSE(bad.is_valid());
    EXPECT_FALSE(bad.match_exists("(unclosed"));
    EXPECT_NE(bad.error().find("(unclosed"), std::string::npos);
}

TEST(RuskTokenizer, SplitsAndTrimsAsTheHintParserBuildsIt) {
    RUSK_TOKENIZER commas(",", true, " \t", "\n", "", false);
    EXPECT_EQ(commas.tokenize(" A = 1 ,\tB=2 "), (std::vector<std::string>{"A = 1", "B=2"}));
    // Empty pieces are kept, so a doubled separator shows up as an empty token.
    EXPECT_EQ(commas.tokenize("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
    // The text ends at a line break.
    EXPECT_EQ(commas.tokenize("a,b\nc,d"), (std::vector<std::string>{"a", "b"}));

    // The pieces are x, a quoted y,z, an empty one and w. The comma inside the quotes does not
    // split, and the empty piece is dropped, which leaves three.
    RUSK_TOKENIZER dropping(",", false, " ", "", "\"", false);
    EXPECT_EQ(dropping.tokenize("x, \"y,z\" ,,w"), (std::vector<std::string>{"x", "y,z", "w"}));

    RUSK_TOKENIZER iter("=", true, " \t", "\n", "", false);
    iter.set_text("name = value");
    std::string t;
    std::vector<std::string> got;
    while (iter.next(t)) got.push_back(t);
    EXPECT_EQ(got, (std::vector<std::string>{"name", "value"}));
}

TEST(RuskBoolVector, TextFormHighestBitFirst) {
    RUSK_BOOL_VECTOR v(8);
    v.set(0);
    v.set(3);
    EXPECT_EQ(v.to_string(), "00001001");
    EXPECT_EQ(v.count(), 2u);

    // Short text: those bits, higher bits cleared. Long text: the last size() characters.
    RUSK_BOOL_VECTOR w(6, true);
    // 101 sets bits 0 and 2. The ten characters of the later text exceed six bits, so its first
    // four are dropped and 000011 stays.
    w.from_string("101");
    EXPECT_EQ(w.to_string(), "000101");
    w.from_string("1111000011");
    EXPECT_EQ(w.to_string(), "000011");

    enum FLAG { F0, F1, F2 };
    RUSK_BOOL_VECTOR flags(3);
    // The leftmost of three characters is bit 2, which is the value of F2.
    flags.from_string("100");
    RUSK_ENUM_FLAG<FLAG, 3> set(flags);
    EXPECT_TRUE(set.is_set(F2));
    EXPECT_FALSE(set.is_set(F0));
    EXPECT_EQ(set.to_bool_vector().to_string(), "100");
}

TEST(RuskBoolVector, BadCharacterOrIndexIsInternalError) {
    RUSK_BOOL_VECTOR v(4);
    // The bad character comes after two good ones, yet the vector must still read 0000 at the end:
    // a failed call leaves no partial result. Index 4 is the first one past a size of 4.
    EXPECT_THROW(v.from_string("10x1"), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(v.set(4), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_EQ(v.to_string(), "0000");
}

TEST(RuskProfiler, RecordsItsScope) {
    gen_profile_clear();
    {
        // The inner scope ends before the records are read, because the destructor of p is what
        // closes the record.
        RUSK_PROFILER p("VESK", "sgn_quick_sweep");
    }
    auto records = gen_profile_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "VESK");
    EXPECT_EQ(records[0].name, "sgn_quick_sweep");
    EXPECT_TRUE(records[0].closed);
}

}  // namespace

#include "rusk/rusk_outcome.h"

namespace {

struct test_error {
    std::string text;
};

TEST(RuskOutcome, UncheckedAccessIsInternalError) {
    using result = boost::outcome_v2::result<int, test_error, RUSK::OUTCOME_IE_POLICY>;
    // Asking for the side that is not held must throw through the policy, rather than hand back an
    // unset value.
    result ok(5);
    EXPECT_EQ(ok.value(), 5);
    EXPECT_THROW(ok.error(), MSG_INTERNAL_ERROR_EXCEPTION);
    result failed(test_error{"no design"});
    EXPECT_EQ(failed.error().text, "no design");
    EXPECT_THROW(failed.value(), MSG_INTERNAL_ERROR_EXCEPTION);

    using void_result = boost::outcome_v2::result<void, test_error, RUSK::OUTCOME_IE_POLICY>;
    void_result done = boost::outcome_v2::success();
    EXPECT_NO_THROW(done.value());
}

}  // namespace

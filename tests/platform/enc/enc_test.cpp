// Sealing hand-off text: the cipher library is loaded by the first seal,
// not with the program, and a sealed stream opens with its key only.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <cstdlib>
#include <string>

#include "enc/enc.h"

namespace {

#define TEST_TEXT(x) #x
#define TEST_VERSION_TEXT(x) TEST_TEXT(x)
constexpr const char* crypto_library = "libcrypto.so." TEST_VERSION_TEXT(OPENSSL_SHLIB_VERSION);

const std::string key(64, 'a');

bool crypto_loaded() {
    void* library = ::dlopen(crypto_library, RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

// Whether the library is loaded before and after a first seal: 0 when
// only after it, the exit status of a process that checks it.
int loaded_only_by_the_first_seal() {
    if (crypto_loaded()) return 1;
    std::string sealed, error;
    if (!enc_seal("module m; endmodule\n", "verilog", key, &sealed, &error)) return 2;
    return crypto_loaded() ? 0 : 3;
}

}  // namespace

// In a process of its own (a new run of this program), so that no earlier
// test has sealed anything.
TEST(EncCipherLibrary, IsLoadedByTheFirstSealNotWithTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(loaded_only_by_the_first_seal()), ::testing::ExitedWithCode(0), "");
}

TEST(EncSeal, AStreamOpensWithItsKeyOnlyAndUnchanged) {
    std::string sealed, error;
    ASSERT_TRUE(enc_seal("module m; endmodule\n", "verilog", key, &sealed, &error)) << error;
    std::string tampered = sealed;
    const size_t body = tampered.find('\n') + 5;
    tampered[body] = tampered[body] == 'A' ? 'B' : 'A';
    std::string empty_sealed;
    ASSERT_TRUE(enc_seal("", "vhdl", key, &empty_sealed, &error)) << error;
    struct CASE {
        const char* name;
        std::string stream, key;
        bool opens;
        std::string text, kind;
    } cases[] = {
        {"its key", sealed, key, true, "module m; endmodule\n", "verilog"},
        {"an empty text", empty_sealed, key, true, "", "vhdl"},
        {"another key", sealed, std::string(63, 'a') + "b", false, "", ""},
        {"a changed byte", tampered, key, false, "", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "untouched", kind = "untouched";
        error.clear();
        EXPECT_EQ(enc_open(c.stream, c.key, &text, &kind, &error), c.opens) << error;
        EXPECT_EQ(text, c.opens ? c.text : "untouched");
        if (c.opens) {
            EXPECT_EQ(kind, c.kind);
        } else {
            EXPECT_NE(error.find("the key does not open this stream"), std::string::npos) << error;
        }
    }
}

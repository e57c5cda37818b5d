/*
 * Seals text with AES-256-GCM under a 256-bit key and opens it again, reaching OpenSSL's functions
 * through a table of pointers that is filled once. enc_seal writes a header line with the kind,
 * then base64 lines holding nonce, ciphertext and tag; enc_open takes the same layout apart, so
 * the two must change together. The kind stays readable in the header, but the tag covers it, so a
 * changed kind makes enc_open fail. The ENC_ENCRYPTION_FLOW functions take their key from a
 * setting and post a message when sealing fails.
 */
#include "enc/enc.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <cctype>
#include <memory>
#include <vector>

#include "cfg/cfg.h"
#include "msg/msg.h"

namespace {

constexpr const char* kMagic = "TORVANE-SEALED AES-256-GCM ";
// The blob is nonce, ciphertext, tag. GCM keeps the text's length, so 100 bytes of text make a
// blob of 12 + 100 + 16 = 128 bytes.
constexpr int kNonce = 12;
constexpr int kTag = 16;

// The cipher library is loaded at the first seal or open, not with the
// program: most runs seal nothing, and loading it (4.5 MB to map and
// relocate) costs every start of the program and of each of its helper
// processes a few milliseconds. Its functions are looked up by name, as
// the headers it was built against declare them.
#define ENC_TEXT(x) #x
// The extra step lets the version macro expand before # turns it into text; ENC_TEXT used directly
// would give the macro's name.
#define ENC_VERSION_TEXT(x) ENC_TEXT(x)
constexpr const char* kCryptoLibrary = "libcrypto.so." ENC_VERSION_TEXT(OPENSSL_SHLIB_VERSION);

// Each function the seal and the open call: its name in the library and
// the member that holds it.
#define ENC_CRYPTO_FUNCTIONS(X)                     \
    X(EVP_EncodeBlock, encode_block)                \
    X(EVP_DecodeBlock, decode_block)                \
    X(RAND_bytes, rand_bytes)                       \
    X(EVP_CIPHER_CTX_new, ctx_new)                  \
    X(EVP_CIPHER_CTX_free, ctx_free)                \
    X(EVP_CIPHER_CTX_ctrl, ctx_ctrl)                \
    X(EVP_aes_256_gcm, aes_256_gcm)                 \
    X(EVP_EncryptInit_ex, encrypt_init)             \
    X(EVP_EncryptUpdate, encrypt_update)            \
    X(EVP_EncryptFinal_ex, encrypt_final)           \
    X(EVP_DecryptInit_ex, decrypt_init)             \
    X(EVP_DecryptUpdate, decrypt_update)            \
    X(EVP_DecryptFinal_ex, decrypt_final)

struct CRYPTO {
// decltype takes the pointer type from the header without using the function, so this creates no
// link-time need for the library.
#define ENC_MEMBER(function, member) decltype(&function) member = nullptr;
    ENC_CRYPTO_FUNCTIONS(ENC_MEMBER)
#undef ENC_MEMBER
    std::string failure;  // why the library cannot be used, "" when it can
};

template <typename F>
void look_up(void* library, const char* name, F* f, std::string* failure) {
    *f = reinterpret_cast<F>(::dlsym(library, name));
    if (*f == nullptr && failure->empty())
        *failure = std::string("the cipher library ") + kCryptoLibrary + " has no function " + name;
}

CRYPTO load_crypto() {
    CRYPTO c;
    // RTLD_NOW resolves the library's symbols here, so an unresolvable one shows up as a load
    // failure and not at a later call.
    void* library = ::dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        c.failure = std::string("the cipher library ") + kCryptoLibrary + " cannot be loaded" +
                    (why != nullptr ? std::string(": ") + why : std::string());
        return c;
    }
#define ENC_LOOK_UP(function, member) look_up(library, #function, &c.member, &c.failure);
    ENC_CRYPTO_FUNCTIONS(ENC_LOOK_UP)
#undef ENC_LOOK_UP
    return c;  // the library stays loaded for the rest of the process
}

// The cipher library's functions, loaded at the first call; null (with
// *error saying why) when it cannot be loaded.
const CRYPTO* crypto(std::string* error) {
    // Initialized once, even with several threads; a failed load is remembered as well and not
    // tried again.
    static const CRYPTO c = load_crypto();
    if (c.failure.empty()) return &c;
    if (error) *error = c.failure;
    return nullptr;
}

// The deleter carries the table because the free function is reached only through it.
struct CTX_FREE {
    const CRYPTO* c;
    void operator()(EVP_CIPHER_CTX* ctx) const { c->ctx_free(ctx); }
};
using CTX = std::unique_ptr<EVP_CIPHER_CTX, CTX_FREE>;

bool parse_key(const std::string& hex, std::vector<unsigned char>& key, std::string* error) {
    key.clear();
    if (hex.size() != 64) {
        if (error) *error = "the key must be 64 hexadecimal digits (256 bits), it has " + std::to_string(hex.size()) + " characters";
        return false;
    }
    // The digit test has to come before stoi, which would also take a sign or a space: "+f" would
    // pass as 15. The pair "3c" gives the byte 60.
    for (size_t i = 0; i < 64; i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
            if (error) *error = "the key holds a character that is no hexadecimal digit";
            return false;
        }
        key.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return true;
}

std::string base64(const CRYPTO& c, const std::vector<unsigned char>& data) {
    std::string out;
    // 48 bytes make exactly 64 characters without padding, so = signs can occur only on the last
    // line and unbase64 can join the lines into one text.
    for (size_t at = 0; at < data.size(); at += 48) {
        const size_t n = std::min<size_t>(48, data.size() - at);
        // The extra byte is for the closing null that EVP_EncodeBlock writes: 2 leftover bytes
        // need 4 * ((2 + 2) / 3) + 1 = 5. The returned length omits the null, and resize removes
        // it.
        std::string line(4 * ((n + 2) / 3) + 1, '\0');
        const int len = c.encode_block(reinterpret_cast<unsigned char*>(line.data()), data.data() + at, static_cast<int>(n));
        line.resize(static_cast<size_t>(len));
        out += line + "\n";
    }
    return out;
}

bool unbase64(const CRYPTO& c, const std::string& text, std::vector<unsigned char>& data) {
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    if (clean.size() % 4 != 0) return false;
    data.assign(clean.size() / 4 * 3, 0);
    const int len = c.decode_block(data.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                    static_cast<int>(clean.size()));
    if (len < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes: "QUI=" returns 3, and its one = sign
    // brings that down to the 2 bytes of "AB".
    size_t pad = 0;
    if (!clean.empty() && clean.back() == '=') ++pad;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
    data.resize(static_cast<size_t>(len) - pad);
    return true;
}

bool seal_with_setting(const char* setting, const std::string& text, const std::string& kind, std::string* out) {
    if (out) out->clear();
    const std::string key = cfg_get_string_value(setting, "");
    std::string error;
    // enc_seal is tried only with a key and an output. When it fails, out is not null, so the last
    // branch is passed over and error keeps the reason from enc_seal.
    if (key.empty()) error = std::string("no key is set: give one as the setting ") + setting;
    else if (out && enc_seal(text, kind, key, out, &error)) return true;
    else if (!out) error = "no output was given";
    MSG_E msg;
    msg.fill("Cannot encrypt the %1!s! text: %2!s!/EENC_CANNOT_ENCRYPT", kind, error);
    msg.post();
    return false;
}

}  // namespace

bool enc_seal(const std::string& text, const std::string& kind, const std::string& key_hex, std::string* sealed,
              std::string* error) {
    std::vector<unsigned char> key;
    if (!parse_key(key_hex, key, error)) return false;
    // enc_open reads the kind up to the first newline, so a newline inside it would split the
    // header.
    if (kind.find('\n') != std::string::npos) {
        if (error) *error = "the kind of a stream is one line";
        return false;
    }
    const CRYPTO* c = crypto(error);
    if (c == nullptr) return false;
    std::vector<unsigned char> blob(kNonce + text.size() + kTag);
    // Drawn anew for each seal, because GCM loses its protection when a nonce repeats under one
    // key.
    if (c->rand_bytes(blob.data(), kNonce) != 1) {
        if (error) *error = "no random nonce could be drawn";
        return false;
    }
    CTX ctx(c->ctx_new(), CTX_FREE{c});
    int len = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce. The
    // update with a null output adds kind as authenticated data, so it enters the tag but not the
    // ciphertext.
    bool ok = ctx && c->encrypt_init(ctx.get(), c->aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              c->ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
              c->encrypt_init(ctx.get(), nullptr, nullptr, key.data(), blob.data()) == 1 &&
              c->encrypt_update(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kind.data()),
                                static_cast<int>(kind.size())) == 1;
    int total = 0;
    if (ok && !text.empty()) {
        ok = c->encrypt_update(ctx.get(), blob.data() + kNonce, &len, reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size())) == 1;
        total = len;
    }
    ok = ok && c->encrypt_final(ctx.get(), blob.data() + kNonce + total, &len) == 1;
    total += len;
    // The tag can be read only once encrypt_final has run.
    ok = ok && c->ctx_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, blob.data() + kNonce + total) == 1;
    if (!ok) {
        if (error) *error = "the cipher failed";
        return false;
    }
    blob.resize(static_cast<size_t>(kNonce + total + kTag));
    *sealed = std::string(kMagic) + kind + "\n" + base64(*c, blob);
    return true;
}

bool enc_open(const std::string& sealed, const std::string& key_hex, std::string* text, std::string* kind,
              std::string* error) {
    std::vector<unsigned char> key;
    if (!parse_key(key_hex, key, error)) return false;
    const size_t eol = sealed.find('\n');
    const std::string magic(kMagic);
    // The magic text holds no newline, so when it matches, eol lies at or after its end and the
    // substr length below cannot wrap around.
    if (sealed.compare(0, magic.size(), magic) != 0 || eol == std::string::npos) {
        if (error) *error = "this is no sealed stream (its first line is not \"" + magic + "<kind>\")";
        return false;
    }
    const std::string stream_kind = sealed.substr(magic.size(), eol - magic.size());
    const CRYPTO* c = crypto(error);
    if (c == nullptr) return false;
    std::vector<unsigned char> blob;
    // Nonce and tag take 28 bytes, so body below cannot be negative; a blob of exactly 28 is a
    // sealed empty text.
    if (!unbase64(*c, sealed.substr(eol + 1), blob) || blob.size() < static_cast<size_t>(kNonce + kTag)) {
        if (error) *error = "the sealed stream is cut short or damaged";
        return false;
    }
    const int body = static_cast<int>(blob.size()) - kNonce - kTag;
    std::string plain(static_cast<size_t>(body), '\0');
    CTX ctx(c->ctx_new(), CTX_FREE{c});
    int len = 0;
    bool ok = ctx && c->decrypt_init(ctx.get(), c->aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              c->ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
              c->decrypt_init(ctx.get(), nullptr, nullptr, key.data(), blob.data()) == 1 &&
              c->decrypt_update(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(stream_kind.data()),
                                static_cast<int>(stream_kind.size())) == 1;
    int total = 0;
    if (ok && body > 0) {
        // These bytes are not verified yet. They stay in the local plain, and *text is set only
        // after decrypt_final accepts the tag.
        ok = c->decrypt_update(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, blob.data() + kNonce,
                               body) == 1;
        total = len;
    }
    // decrypt_final compares against this tag, so it has to be set before that call.
    ok = ok && c->ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, blob.data() + kNonce + body) == 1;
    // The tag check: a wrong key or a changed byte fails here.
    ok = ok && c->decrypt_final(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
    if (!ok) {
        if (error) *error = "the key does not open this stream (wrong key, or the stream was changed)";
        return false;
    }
    plain.resize(static_cast<size_t>(total + len));
    *text = std::move(plain);
    if (kind) *kind = stream_kind;
    return true;
}

namespace ENC_ENCRYPTION_FLOW {

// The three flows differ only in the setting that supplies the key; their last two parameters have
// no effect.
bool encrypt_zek_for_orvo(const std::string& text, const std::string& kind, std::string* out, const std::string&,
                          const std::string&) {
    return seal_with_setting("enc_zek_key", text, kind, out);
}
bool encrypt_for_sasic_torvane(const std::string& text, const std::string& kind, std::string* out, const std::string&,
                               const std::string&) {
    return seal_with_setting("enc_sasic_torvane_key", text, kind, out);
}
bool encrypt_for_sasic_kelvor(const std::string& text, const std::string& kind, std::string* out, const std::string&,
                              const std::string&) {
    return seal_with_setting("enc_sasic_kelvor_key", text, kind, out);
}

}  // namespace ENC_ENCRYPTION_FLOW

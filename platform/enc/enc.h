// Encryption flow library: seals HDL text that must not leave the system in
// plain form. Every stream is AES-256-GCM (OpenSSL EVP) with a fresh random
// 96-bit nonce; the 256-bit key comes from a configuration setting given as
// 64 hexadecimal digits and is never built in:
//   enc_zek_key            the formal-verification hand-off
//   enc_sasic_torvane_key  the structured-ASIC hand-off, own encryption
//   enc_sasic_kelvor_key   the structured-ASIC hand-off for the ASIC partner
// A sealed stream is text: the line "TORVANE-SEALED AES-256-GCM <kind>",
// then base64 of nonce (12 bytes), cipher text and tag (16 bytes), 64
// characters a line. The kind is authenticated with the text.
#pragma once

#include <string>

namespace ENC_ENCRYPTION_FLOW {

// (text, kind such as "verilog", out, two unused strings) -> whether *out
// holds the sealed text. A missing or malformed key posts an error and
// leaves *out empty.
bool encrypt_zek_for_orvo(const std::string& text, const std::string& kind, std::string* out,
                          const std::string& unused1, const std::string& unused2);
bool encrypt_for_sasic_torvane(const std::string& text, const std::string& kind, std::string* out,
                               const std::string& unused1, const std::string& unused2);
bool encrypt_for_sasic_kelvor(const std::string& text, const std::string& kind, std::string* out,
                              const std::string& unused1, const std::string& unused2);

}  // namespace ENC_ENCRYPTION_FLOW

// The primitives under the flows. key_hex: 64 hexadecimal digits. On
// failure *error says why (a wrong key or a changed stream is "the key does
// not open this stream ..."); nothing is written to the output.
bool enc_seal(const std::string& text, const std::string& kind, const std::string& key_hex, std::string* sealed,
              std::string* error);
bool enc_open(const std::string& sealed, const std::string& key_hex, std::string* text, std::string* kind,
              std::string* error);

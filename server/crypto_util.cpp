/*
 * Thin helpers over OpenSSL: secure random bytes, hex, Base64 and Base32 text forms, SHA-256,
 * HMAC-SHA1 and a constant-time comparison. Each one takes and returns raw bytes in std::string.
 * Failures of the library throw runtime_error, while malformed text given to a decoder gives an
 * empty optional instead.
 */
#include "crypto_util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tovio::server {

std::string randomBytes(size_t n) {
    std::string out(n, '\0');
    // The size is cast to int, which is what RAND_bytes takes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        throw std::runtime_error("no secure random source");
    }
    return out;
}

std::string hexEncode(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    // The buffer is 4 characters per started 3-byte group, plus one for the NUL that
    // EVP_EncodeBlock writes. For 5 bytes that is 4*2+1 = 9, and the result is cut to the 8
    // characters reported.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Only padded Base64 with no line breaks is taken: the length must be a multiple of 4, and
    // only the 65 standard characters pass.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/' || c == '=';
        if (!ok)
            return std::nullopt;
    }
    std::string out(3 * text.size() / 4 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (!text.empty() && text.back() == '=')
        --len;
    if (text.size() > 1 && text[text.size() - 2] == '=')
        --len;
    out.resize(len);
    return out;
}

static const char* kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string base32Encode(std::string_view bytes) {
    std::string out;
    // buffer collects bits not yet written, and bits counts how many of its low bits are pending.
    // Higher bits are masked off, so shifting past 32 bits is harmless.
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0)
        out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

std::optional<std::string> base32Decode(std::string_view text) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding and spaces are skipped, and lowercase is taken like uppercase. Leftover bits
        // fewer than 8 at the end are dropped.
        if (c == '=' || c == ' ')
            continue;
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a';
        } else if (c >= '2' && c <= '7') {
            v = c - '2' + 26;
        } else {
            return std::nullopt;
        }
        buffer = (buffer << 5) | static_cast<uint32_t>(v);
        bits += 5;
        if (bits >= 8) {
            out += static_cast<char>((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return out;
}

std::string sha256(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 failed");
    }
    return std::string(reinterpret_cast<char*>(md), len);
}

std::string sha256Hex(std::string_view bytes) {
    return hexEncode(sha256(bytes));
}

std::string hmacSha1(std::string_view key, std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), md, &len)) {
        throw std::runtime_error("hmac failed");
    }
    return std::string(reinterpret_cast<char*>(md), len);
}

bool sameBytes(std::string_view a, std::string_view b) {
    // Lengths are compared plainly first, so only contents of equal length are compared in
    // constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovio::server

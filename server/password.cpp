/*
 * Hashes passwords with OpenSSL's scrypt and checks them against a stored string that carries its
 * own parameters. hashPassword draws a 16-byte salt and writes the parameters, the salt and the
 * 32-byte hash in base64. verifyPassword parses that string back, refuses malformed or
 * out-of-range parameters, recomputes the hash and compares the two.
 */
#include "password.h"

#include <openssl/evp.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include "crypto_util.h"

namespace tovio::server {
namespace {

constexpr size_t kHashLen = 32;

bool scrypt(std::string_view password, std::string_view salt, int logN, int r, int p,
            std::string& out) {
    out.assign(kHashLen, '\0');
    uint64_t n = uint64_t{1} << logN;
    // The memory cap is scrypt's own need of 128·N·r bytes plus 16 MiB. With logN 15 and r 8 that
    // is 32 MiB + 16 MiB = 48 MiB.
    uint64_t maxmem = 128 * n * static_cast<uint64_t>(r) + (uint64_t{16} << 20);
    return EVP_PBE_scrypt(password.data(), password.size(),
                          reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), n,
                          static_cast<uint64_t>(r), static_cast<uint64_t>(p), maxmem,
                          reinterpret_cast<unsigned char*>(out.data()), kHashLen) == 1;
}

// Empty pieces are kept, so "a$$b" gives three parts and a trailing '$' adds an empty last one.
// This keeps the six-part check exact.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The whole text must be the number: "15x" and "" are both refused.
bool toInt(std::string_view s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::string hashPassword(std::string_view password, int logN) {
    const int r = 8, p = 1;
    std::string salt = randomBytes(16);
    std::string hash;
    if (!scrypt(password, salt, logN, r, p, hash))
        throw std::runtime_error("scrypt failed");
    return "scrypt$" + std::to_string(logN) + "$" + std::to_string(r) + "$" + std::to_string(p) +
           "$" + base64Encode(salt) + "$" + base64Encode(hash);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    auto parts = split(stored, '$');
    if (parts.size() != 6 || parts[0] != "scrypt")
        return false;
    int logN, r, p;
    if (!toInt(parts[1], logN) || !toInt(parts[2], r) || !toInt(parts[3], p))
        return false;
    // Parameters outside these ranges are refused before any hashing is done.
    if (logN < 10 || logN > 20 || r < 1 || r > 32 || p < 1 || p > 16)
        return false;
    auto salt = base64Decode(parts[4]);
    auto want = base64Decode(parts[5]);
    if (!salt || !want || want->size() != kHashLen)
        return false;
    std::string got;
    if (!scrypt(password, *salt, logN, r, p, got))
        return false;
    return sameBytes(got, *want);
}

}  // namespace tovio::server

/*
 * Computes and checks six-digit time-based codes: totpCode turns a step number into a code,
 * totpMatch tries the current step and its two neighbours, and newTotpSecret makes a secret to
 * share with an authenticator.
 */
#include "totp.h"

#include <cstdio>

#include "crypto_util.h"

namespace tovio::server {

int64_t totpStep(int64_t unixSeconds) {
    return unixSeconds / 30;
}

std::string totpCode(std::string_view secret, int64_t step) {
    // The step is written as 8 big-endian bytes, most significant first, as the HMAC input.
    std::string counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<size_t>(i)] = static_cast<char>(step & 0xff);
        step >>= 8;
    }
    std::string mac = hmacSha1(secret, counter);
    // The last MAC byte's low 4 bits give an offset of 0 to 15, so the four bytes read stay within
    // the 20-byte MAC.
    size_t offset = static_cast<unsigned char>(mac[19]) & 0x0f;
    uint32_t bin = (static_cast<uint32_t>(static_cast<unsigned char>(mac[offset]) & 0x7f) << 24) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(mac[offset + 1])) << 16) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(mac[offset + 2])) << 8) |
                   static_cast<uint32_t>(static_cast<unsigned char>(mac[offset + 3]));
    char buf[8];
    // The result has six digits, zero-padded, so 42 becomes "000042"; buf holds them plus the
    // terminator.
    std::snprintf(buf, sizeof buf, "%06u", bin % 1000000u);
    return buf;
}

std::optional<int64_t> totpMatch(std::string_view secret, std::string_view code,
                                 int64_t unixSeconds) {
    if (code.size() != 6)
        return std::nullopt;
    int64_t now = totpStep(unixSeconds);
    for (int64_t step : {now, now - 1, now + 1}) {
        if (sameBytes(totpCode(secret, step), code))
            return step;
    }
    return std::nullopt;
}

std::string newTotpSecret() {
    return base32Encode(randomBytes(20));
}

}  // namespace tovio::server

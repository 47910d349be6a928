#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovio::server {

// Time-based one-time codes (RFC 6238): HMAC-SHA-1, 6 digits, 30-second steps.
std::string totpCode(std::string_view secret, int64_t step);
int64_t totpStep(int64_t unixSeconds);
// The step the code matches within one step of clock skew either way, or none.
std::optional<int64_t> totpMatch(std::string_view secret, std::string_view code,
                                 int64_t unixSeconds);
// A new random secret in Base32, as authenticator apps take it.
std::string newTotpSecret();

}  // namespace tovio::server

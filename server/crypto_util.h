#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovio::server {

// Bytes from the system's secure random source (throws when it cannot deliver).
std::string randomBytes(size_t n);
std::string hexEncode(std::string_view bytes);
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
std::string base32Encode(std::string_view bytes);
std::optional<std::string> base32Decode(std::string_view text);
std::string sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
std::string hmacSha1(std::string_view key, std::string_view data);
// Compares without leaking where the first difference is.
bool sameBytes(std::string_view a, std::string_view b);

}  // namespace tovio::server

#pragma once

#include <string>
#include <string_view>

namespace tovio::server {

// Memory-hard password hashing with scrypt. The stored form carries its own parameters:
// "scrypt$<log2 N>$<r>$<p>$<salt base64>$<hash base64>".
std::string hashPassword(std::string_view password, int logN = 15);
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace tovio::server

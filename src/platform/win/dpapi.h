#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tovio::win {

using Bytes = std::vector<std::uint8_t>;

// Seals bytes for the signed-in Windows user (DPAPI, no UI); none when the system refuses.
std::optional<Bytes> protectForUser(const Bytes& plain);
// Opens a blob made by `protectForUser` for the same user; none when it cannot be opened
// (damaged, made by another user or another program).
std::optional<Bytes> unprotectForUser(const Bytes& blob);
// Overwrites the bytes in a way the compiler keeps.
void wipe(Bytes& bytes);

}  // namespace tovio::win

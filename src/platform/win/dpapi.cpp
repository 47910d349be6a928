#include "platform/win/dpapi.h"

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <climits>

namespace tovio::win {

namespace {

// Extra entropy: the blobs of this program do not open through a plain CryptUnprotectData call.
constexpr char kEntropy[] = "tovio data protection 1";

DATA_BLOB blobOf(const Bytes& b) {
    return DATA_BLOB{static_cast<DWORD>(b.size()), const_cast<BYTE*>(b.data())};
}

DATA_BLOB entropy() {
    return DATA_BLOB{static_cast<DWORD>(sizeof kEntropy - 1),
                     reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

// Copies a blob the system allocated and frees it (wiped first when it held a secret).
Bytes take(DATA_BLOB& out, bool secret) {
    Bytes result(out.pbData, out.pbData + out.cbData);
    if (secret) {
        SecureZeroMemory(out.pbData, out.cbData);
    }
    LocalFree(out.pbData);
    return result;
}

}  // namespace

std::optional<Bytes> protectForUser(const Bytes& plain) {
    if (plain.size() > ULONG_MAX) {
        return std::nullopt;
    }
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
        return std::nullopt;
    }
    return take(out, false);
}

std::optional<Bytes> unprotectForUser(const Bytes& blob) {
    if (blob.empty() || blob.size() > ULONG_MAX) {
        return std::nullopt;
    }
    DATA_BLOB in = blobOf(blob);
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
        return std::nullopt;
    }
    return take(out, true);
}

void wipe(Bytes& bytes) {
    if (!bytes.empty()) {
        SecureZeroMemory(bytes.data(), bytes.size());
    }
}

}  // namespace tovio::win

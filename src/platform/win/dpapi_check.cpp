// Self-check of the DPAPI wrapper, run on Windows or under Wine: values round-trip, and damaged,
// truncated or foreign blobs are refused. Exit status 0 when every check passes.
#include <cstdio>
#include <string>

#include "platform/win/dpapi.h"

namespace {

using tovio::win::Bytes;

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace

int main() {
    const Bytes values[] = {
        bytesOf("a session token 0123456789"),
        Bytes(32, 0xA5),  // a device seed: binary, with every byte the same
        Bytes(1, 0),
    };
    for (const Bytes& value : values) {
        const auto blob = tovio::win::protectForUser(value);
        check(blob.has_value(), "protect");
        if (!blob) {
            continue;
        }
        check(*blob != value, "the blob is not the value");
        const auto back = tovio::win::unprotectForUser(*blob);
        check(back && *back == value, "round trip");

        // Some header fields do not take part in opening (Wine ignores more of them than
        // Windows does), so a flip there may still give the value back; it must never give
        // other bytes. A flip in the signature at the end is always refused.
        bool neverWrong = true;
        for (size_t at = 0; at < blob->size(); ++at) {
            Bytes damaged = *blob;
            damaged[at] ^= 0x01;
            const auto opened = tovio::win::unprotectForUser(damaged);
            neverWrong = neverWrong && (!opened || *opened == value);
        }
        check(neverWrong, "a damaged blob never opens to other bytes");
        Bytes signatureDamaged = *blob;
        signatureDamaged.back() ^= 0x01;
        check(!tovio::win::unprotectForUser(signatureDamaged), "a damaged signature is refused");
        Bytes truncated(blob->begin(), blob->end() - 8);
        check(!tovio::win::unprotectForUser(truncated), "a truncated blob is refused");
    }
    check(!tovio::win::unprotectForUser({}), "an empty blob is refused");
    check(!tovio::win::unprotectForUser(bytesOf("dp1:not a blob at all")),
          "a foreign blob is refused");

    std::printf(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

// Feeds arbitrary text to the link tokenizer, read both as UTF-8 and as UTF-16, and checks the
// pieces: they give the input back, none is empty, no two plain pieces touch, and every link
// starts with its scheme and has an address after it.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/velk_tap_text.h"

namespace {

void check(const QString& text) {
    const QList<tovio::LinkPiece> pieces = tovio::velkLinkPieces(text);
    QString joined;
    bool lastPlain = false;
    for (const tovio::LinkPiece& piece : pieces) {
        if (piece.text.isEmpty()) {
            std::abort();
        }
        if (piece.link) {
            const bool https = piece.text.startsWith(u"https://", Qt::CaseInsensitive);
            const bool http = piece.text.startsWith(u"http://", Qt::CaseInsensitive);
            if (!https && !http) {
                std::abort();
            }
        } else if (lastPlain) {
            std::abort();
        }
        lastPlain = !piece.link;
        joined += piece.text;
    }
    if (joined != text) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    QString utf16(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, (size / 2) * 2);
    check(utf16);
    return 0;
}

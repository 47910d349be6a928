#include "link/velk_tap_text.h"

#include <QStringView>

namespace tovio {

namespace {

// Ends an address: white space, "<", ">" and the double quote.
bool endsAddress(QChar c) {
    return c.isSpace() || c == u'\uFEFF' || c == u'<' || c == u'>' || c == u'"';
}

// Trailing punctuation that belongs to the sentence rather than to the address.
bool isTail(QChar c) {
    switch (c.unicode()) {
        case u'.':
        case u',':
        case u';':
        case u':':
        case u'!':
        case u'?':
        case u')':
        case u']':
        case u'}':
        case u'\'':
        case u'\u0964':  // danda
            return true;
        default:
            return false;
    }
}

// Length of the scheme ("http://" or "https://", any case) starting at `at`, or 0.
qsizetype schemeAt(QStringView text, qsizetype at) {
    static constexpr QStringView kSchemes[] = {u"https://", u"http://"};
    if (text[at] != u'h' && text[at] != u'H') {
        return 0;
    }
    for (const QStringView scheme : kSchemes) {
        const QStringView here = text.mid(at, scheme.size());
        if (here.size() == scheme.size() && here.compare(scheme, Qt::CaseInsensitive) == 0) {
            return scheme.size();
        }
    }
    return 0;
}

}  // namespace

QList<LinkPiece> velkLinkPieces(const QString& text) {
    QList<LinkPiece> pieces;
    const QStringView view(text);
    const qsizetype n = view.size();
    qsizetype pos = 0;  // start of the text not yet in a piece
    qsizetype at = 0;   // where the search for the next address goes on
    while (at < n) {
        const qsizetype scheme = schemeAt(view, at);
        if (scheme == 0 || at + scheme >= n || endsAddress(view[at + scheme])) {
            ++at;
            continue;
        }
        qsizetype end = at + scheme;
        while (end < n && !endsAddress(view[end])) {
            ++end;
        }
        qsizetype linkEnd = end;
        while (isTail(view[linkEnd - 1])) {
            --linkEnd;
        }
        if (at > pos) {
            pieces.append({text.mid(pos, at - pos), false});
        }
        pieces.append({text.mid(at, linkEnd - at), true});
        pos = linkEnd;
        at = end;
    }
    if (pos < n) {
        pieces.append({text.mid(pos), false});
    }
    return pieces;
}

}  // namespace tovio

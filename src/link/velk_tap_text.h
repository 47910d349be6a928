#pragma once

#include <QList>
#include <QString>

namespace tovio {

// A run of a text: a web address (`link`) or the plain text between addresses.
struct LinkPiece {
    QString text;
    bool link = false;

    bool operator==(const LinkPiece&) const = default;
};

// Splits a text into plain and link pieces, in order; joined, the pieces give the text back.
// A link starts with "http://" or "https://" (any case) and runs up to white space, "<", ">"
// or '"'; trailing punctuation (.,;:!?)]}' and the danda "।") is left to the plain text after
// it. An empty text gives no piece.
QList<LinkPiece> velkLinkPieces(const QString& text);

}  // namespace tovio

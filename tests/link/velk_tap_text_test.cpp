/*
 * Tests velkLinkPieces, which cuts a text into alternating plain and link pieces, against a table
 * of inputs and the pieces they must give. Each expected piece is written as UTF-8 text plus a
 * link flag and turned into LinkPiece values for the comparison.
 */
#include "link/velk_tap_text.h"

#include <gtest/gtest.h>

namespace tovio {

// Lets gtest print a LinkPiece as link{...} or plain{...} in failure messages; it sits in tovio so
// that lookup finds it beside the type.
void PrintTo(const LinkPiece& piece, std::ostream* os) {
    *os << (piece.link ? "link{" : "plain{") << piece.text.toStdString() << "}";
}

namespace {

struct P {
    const char* text;
    bool link;
};

struct Case {
    const char* input;
    std::vector<P> pieces;
};

QList<LinkPiece> expected(const std::vector<P>& pieces) {
    QList<LinkPiece> out;
    for (const P& p : pieces) {
        out.append({QString::fromUtf8(p.text), p.link});
    }
    return out;
}

TEST(LinkPiecesTest, Splits) {
    // Only http and https, in any letter case, start a link. Trailing punctuation, quotes and
    // closing brackets are left out, while the same marks inside an address stay in it. Any
    // whitespace, including a tab, a newline or a no-break space, ends the link. Non-ASCII letters
    // stay in the address, but the danda counts as trailing punctuation.
    const Case cases[] = {
        {"", {}},
        {"no address here", {{"no address here", false}}},
        {"https://solvar.in", {{"https://solvar.in", true}}},
        {"see https://solvar.in/a?b=1). ok",
         {{"see ", false}, {"https://solvar.in/a?b=1", true}, {"). ok", false}}},
        {"(http://x.org/p).", {{"(", false}, {"http://x.org/p", true}, {").", false}}},
        {"HTTPS://X.ORG and HtTp://y.in",
         {{"HTTPS://X.ORG", true}, {" and ", false}, {"HtTp://y.in", true}}},
        {"say \"https://a.in/q\" now",
         {{"say \"", false}, {"https://a.in/q", true}, {"\" now", false}}},
        {"<https://a.in/x>y", {{"<", false}, {"https://a.in/x", true}, {">y", false}}},
        {"तुम https://a.in/पेज। देखो", {{"तुम ", false}, {"https://a.in/पेज", true}, {"। देखो", false}}},
        {"end https://a.in/x!?;:,'.]}",
         {{"end ", false}, {"https://a.in/x", true}, {"!?;:,'.]}", false}}},
        // Punctuation inside an address stays in it.
        {"https://a.in/a,b.c", {{"https://a.in/a,b.c", true}}},
        {"a\thttps://a.in\nhttps://b.in\u00a0c",
         {{"a\t", false},
          {"https://a.in", true},
          {"\n", false},
          {"https://b.in", true},
          {"\u00a0c", false}}},
        // Back to back, and glued to the word before.
        {"xhttp://a.inhttp://b.in", {{"x", false}, {"http://a.inhttp://b.in", true}}},
        // A scheme with nothing after it is not an address.
        {"http:// https://", {{"http:// https://", false}}},
        {"http://", {{"http://", false}}},
        {"ftp://a.in www.a.in", {{"ftp://a.in www.a.in", false}}},
        // Only punctuation after the scheme: the scheme alone is the link.
        {"http://...", {{"http://", true}, {"...", false}}},
        {"🙂https://a.in/😀 🙂",
         {{"🙂", false}, {"https://a.in/😀", true}, {" 🙂", false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velkLinkPieces(QString::fromUtf8(c.input)), expected(c.pieces)) << c.input;
    }
}

}  // namespace
}  // namespace tovio

#pragma once

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QTextLine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace tovio {

// The text of a message bubble, whose web addresses are links. Lines are broken by the bubble's
// own rule (at blanks, a word longer than a line anywhere, at every line feed) from advances
// cached per font, and every line is one fixed step high: measuring a long history and painting
// one row take the very same lines, so a row is always exactly as high as its painted text.
// The words and their advances are worked out once per text (`setText`), the lines once per
// width (`layOut`); drawing and hit-testing shape each of those lines on its own the first
// time they are needed.
class BubbleText {
  public:
    struct Line {
        int start = 0;
        int length = 0;  // line feed included
        qreal width = 0;
    };

    // Takes a text; nothing is worked out again when the text and the font are the same.
    void setText(const QString& text, const QFont& font);
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    // Breaks the text into lines `width` wide (no-op when already broken for it); returns the
    // size it takes.
    QSizeF layOut(qreal width);
    QSizeF size() const { return size_; }
    // The width of the longest line, at most the width laid out for.
    qreal naturalWidth() const { return size_.width(); }
    const std::vector<Line>& lines() const { return lines_; }
    // The distance of one line from the next.
    static qreal lineStep(const QFont& font);

    // Draws at `origin`; `selection` is a [start, end) range of text positions.
    void draw(QPainter& painter, QPointF origin, const QColor& colour, const QColor& linkColour,
              const QColor& selectionColour, std::pair<int, int> selection = {0, 0}) const;
    // The address under a point relative to the origin, if any.
    std::optional<QString> linkAt(QPointF point) const;
    // The text position nearest to a point relative to the origin.
    int positionAt(QPointF point) const;
    // The width of a line as it is drawn (shaped).
    qreal drawnWidth(int line) const;
    // The boxes a [start, end) range of text positions covers as drawn, one per line, relative
    // to the origin.
    QList<QRectF> rangeRects(int start, int end) const;

  private:
    // A word and the blanks after it; a line ends after it when it ends with a line feed.
    struct Unit {
        int start = 0;
        int length = 0;
        int wordLength = 0;  // without the blanks and the line feed
        qreal width = 0;     // of the word
        qreal blanks = 0;    // of the blanks after it
        bool lineFeed = false;
    };
    QString text_;
    QFont font_;
    qreal step_ = 0;
    std::vector<Unit> units_;
    QList<std::pair<int, int>> linkRanges_;  // start, length
    std::vector<Line> lines_;
    qreal width_ = -1;
    QSizeF size_;
    // Each of `lines_` laid out for the painter, made on first use.
    const std::vector<std::unique_ptr<QTextLayout>>& painted() const;
    // The line at a height, and the text position at `x` in it.
    int lineAt(qreal y) const;
    int positionIn(int line, qreal x, QTextLine::CursorPosition mode) const;
    mutable std::vector<std::unique_ptr<QTextLayout>> painted_;
};

}  // namespace tovio

/*
 * Breaks plain message text into lines for a bubble and draws it. `setText` splits the text into
 * units (a word, the blanks after it, at most one line feed) and measures them with a per-font
 * table of advances. `layOut` fills lines greedily for a width. `painted` builds one `QTextLayout`
 * per line on first use, and drawing and hit-testing read those layouts. Links found by
 * `velkLinkPieces` are underlined in the layouts and take the link colour when drawn, so `setText`
 * must come before `layOut`, and `layOut` before any painting or hit-testing.
 */
#include "widgets/bubble_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>

#include "link/velk_tap_text.h"

namespace tovio {

namespace {

// Lines stand 1.3 times the font's size apart.
constexpr qreal kLineHeight = 1.3;
// Below this code point characters stand side by side at their own advances (Latin letters,
// digits, punctuation; combining marks start here): their words are summed from a table.
constexpr char16_t kSummed = 0x300;
// Words with other characters are shaped once and remembered, up to this many per font.
constexpr qsizetype kShapedWords = 20000;
// A tab is given the room of this many blanks, and tab stops are set that far apart.
constexpr int kTabBlanks = 4;

struct Advances {
    explicit Advances(const QFont& f) : font(f), metrics(f) {
        summed.fill(-1);
        const qreal size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
        step = std::max(metrics.height(), size * kLineHeight);
        blank = metrics.horizontalAdvance(QChar(u' '));
    }
    QFont font;
    QFontMetricsF metrics;
    std::array<qreal, kSummed> summed;  // -1 until measured
    QHash<QString, qreal> shaped;
    qreal step = 0;
    qreal blank = 0;
};

// Finds or creates the table of a font by a linear search. Tables are never removed, and each sits
// behind a `unique_ptr`, so references stay valid when the vector grows. `last` answers repeated
// calls for the same font without a search.
Advances& advancesOf(const QFont& font) {
    static std::vector<std::unique_ptr<Advances>> tables;
    static Advances* last = nullptr;
    if (last && last->font == font) {
        return *last;
    }
    for (const auto& table : tables) {
        if (table->font == font) {
            last = table.get();
            return *last;
        }
    }
    tables.push_back(std::make_unique<Advances>(font));
    last = tables.back().get();
    return *last;
}

// Measures a word as a whole shaped string and caches the width by its text. At 20000 entries the
// whole cache is cleared, not trimmed.
qreal shapedWidth(Advances& a, QStringView word) {
    const QString key = word.toString();
    const auto it = a.shaped.constFind(key);
    if (it != a.shaped.constEnd()) {
        return *it;
    }
    if (a.shaped.size() >= kShapedWords) {
        a.shaped.clear();
    }
    const qreal width = a.metrics.horizontalAdvance(key);
    a.shaped.insert(key, width);
    return width;
}

// Sums advances, measuring each character once per font. At the first character at or above 0x300,
// the partial sum is dropped and the whole word is shaped. So "café" with a precomposed é is
// summed, but with a combining accent it is shaped.
qreal wordWidth(Advances& a, QStringView word) {
    qreal width = 0;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u >= kSummed) {
            return shapedWidth(a, word);
        }
        qreal& advance = a.summed[u];
        if (advance < 0) {
            advance = a.metrics.horizontalAdvance(c);
        }
        width += advance;
    }
    return width;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

qreal BubbleText::lineStep(const QFont& font) {
    return advancesOf(font).step;
}

// `step_` is 0 only before the first call, so the first call always measures. Clearing `painted_`
// and setting `width_` to -1 makes the next `layOut` and paint start over.
void BubbleText::setText(const QString& text, const QFont& font) {
    if (text == text_ && font == font_ && step_ > 0) {
        return;
    }
    text_ = text;
    font_ = font;
    painted_.clear();
    width_ = -1;
    lines_.clear();
    units_.clear();
    linkRanges_.clear();
    Advances& a = advancesOf(font);
    step_ = a.step;
    // Positions add up the lengths of the pieces, which assumes the pieces cover the text in
    // order.
    if (text.contains(u"://")) {
        int at = 0;
        for (const LinkPiece& piece : velkLinkPieces(text)) {
            if (piece.link) {
                linkRanges_.append({at, int(piece.text.size())});
            }
            at += int(piece.text.size());
        }
    }
    const int n = int(text.size());
    int i = 0;
    // Example: "ab  cd\nx" gives units at 0 (word 2, two blanks, length 4), at 4 (word 2, line
    // feed, length 3) and at 7 (word 1, length 1). Leading blanks make a unit with an empty word.
    while (i < n) {
        Unit unit;
        unit.start = i;
        int j = i;
        while (j < n && !isBlank(text[j]) && text[j] != u'\n') {
            ++j;
        }
        unit.wordLength = j - i;
        unit.width = wordWidth(a, QStringView(text).mid(i, j - i));
        const int word = j;
        for (; j < n && isBlank(text[j]); ++j) {
            unit.blanks += text[j] == u'\t' ? kTabBlanks * a.blank : a.blank;
        }
        // A blank after such a word takes whatever the shaped word-plus-blanks adds beyond the
        // word, but never less than the summed blanks.
        if (j > word && word > i &&
            !std::all_of(text.begin() + i, text.begin() + word,
                         [](QChar c) { return c.unicode() < kSummed; })) {
            // After a word of another script a blank takes that script's font.
            unit.blanks =
                std::max(unit.blanks, shapedWidth(a, QStringView(text).mid(i, j - i)) - unit.width);
        }
        if (j < n && text[j] == u'\n') {
            unit.lineFeed = true;
            ++j;
        }
        unit.length = j - i;
        units_.push_back(unit);
        i = j;
    }
}

// A unit starts a new line only if it would overflow and the line already holds something. Blanks
// move `x` but not `line.width`, so trailing blanks neither widen a line nor break it. Example at
// width 100: a 60 word with a 5 blank leaves x at 65, so a following 50 word starts line two.
QSizeF BubbleText::layOut(qreal width) {
    if (width == width_) {
        return size_;
    }
    width_ = width;
    painted_.clear();
    lines_.clear();
    Advances& a = advancesOf(font_);
    Line line;
    qreal x = 0;
    const auto endLine = [&](int next) {
        line.length = next - line.start;
        lines_.push_back(line);
        line = Line{next, 0, 0};
        x = 0;
    };
    for (const Unit& unit : units_) {
        if (x > 0 && x + unit.width > width) {
            endLine(unit.start);
        }
        // Each grapheme piece is measured on its own, and the line ends before the piece that
        // overflows.
        if (unit.width > width) {
            // A word longer than a line breaks anywhere, between whole characters.
            const QStringView word = QStringView(text_).mid(unit.start, unit.wordLength);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word.data(),
                                       int(word.size()));
            int from = 0;
            for (int to = int(finder.toNextBoundary()); to > 0; to = int(finder.toNextBoundary())) {
                const qreal piece = wordWidth(a, word.mid(from, to - from));
                if (x > 0 && x + piece > width) {
                    endLine(unit.start + from);
                }
                x += piece;
                line.width = x;
                from = to;
            }
        } else {
            x += unit.width;
            line.width = x;
        }
        x += unit.blanks;
        if (unit.lineFeed) {
            endLine(unit.start + unit.length);
        }
    }
    // Empty text has no units, so it gets no lines and a height of 0.
    if (!units_.empty()) {
        // The last line; empty after a final line feed.
        endLine(int(text_.size()));
    }
    qreal natural = 0;
    for (const Line& l : lines_) {
        natural = std::max(natural, l.width);
    }
    // The width is the widest line rounded up, capped at the given width. The height is the line
    // count times the step, rounded up.
    size_ = QSizeF(std::min(std::ceil(natural), width), std::ceil(qreal(lines_.size()) * step_));
    return size_;
}

// Built lazily and kept until `setText` or `layOut` clears it. It returns an empty list before any
// layout.
const std::vector<std::unique_ptr<QTextLayout>>& BubbleText::painted() const {
    if (!painted_.empty() || lines_.empty()) {
        return painted_;
    }
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabBlanks * advancesOf(font_).blank);
    for (const Line& line : lines_) {
        // Each line is a text of its own, without its line feed and the blanks that end it.
        int length = line.length;
        while (length > 0 && (text_[line.start + length - 1] == u'\n' ||
                              isBlank(text_[line.start + length - 1]))) {
            --length;
        }
        auto layout = std::make_unique<QTextLayout>(text_.mid(line.start, length), font_);
        QList<QTextLayout::FormatRange> formats;
        // Link ranges are cut to this line and made relative to its start, as `QTextLayout`
        // formats expect.
        for (const auto& [start, size] : linkRanges_) {
            const int from = std::max(start, line.start) - line.start;
            const int to = std::min(start + size, line.start + length) - line.start;
            if (to > from) {
                QTextLayout::FormatRange range;
                range.start = from;
                range.length = to - from;
                range.format.setFontUnderline(true);
                formats.append(range);
            }
        }
        layout->setFormats(formats);
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine drawn = layout->createLine();
        if (drawn.isValid()) {
            // A width of at least 1 keeps the line valid. The glyphs are centred vertically within
            // the step.
            drawn.setLineWidth(std::max<qreal>(width_, 1));  // no wrapping: one line
            drawn.setPosition(QPointF(0, (step_ - drawn.height()) / 2));
        }
        layout->endLayout();
        painted_.push_back(std::move(layout));
    }
    return painted_;
}

// Natural width of the drawn line, or 0 for a line that does not exist.
qreal BubbleText::drawnWidth(int line) const {
    const auto& layouts = painted();
    if (line < 0 || line >= int(layouts.size()) || layouts[size_t(line)]->lineCount() == 0) {
        return 0;
    }
    return layouts[size_t(line)]->lineAt(0).naturalTextWidth();
}

// One rectangle per line the range touches, in text coordinates. Each is a full step high, with x
// taken from the shaped line's cursor positions.
QList<QRectF> BubbleText::rangeRects(int start, int end) const {
    QList<QRectF> rects;
    if (end <= start) {
        return rects;
    }
    const auto& layouts = painted();
    for (size_t i = 0; i < layouts.size() && i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const int from = std::max(start, line.start) - line.start;
        const int to = std::min(end, line.start + line.length) - line.start;
        if (to <= from || layouts[i]->lineCount() == 0) {
            continue;
        }
        const QTextLine drawn = layouts[i]->lineAt(0);
        const qreal left = drawn.cursorToX(from);
        const qreal right = drawn.cursorToX(to);
        rects.append(
            QRectF(std::min(left, right), qreal(i) * step_, std::abs(right - left), step_));
    }
    return rects;
}

// Link colour and selection background go on as extra formats over the underlines, rebuilt for
// each line.
void BubbleText::draw(QPainter& painter, QPointF origin, const QColor& colour,
                      const QColor& linkColour, const QColor& selectionColour,
                      std::pair<int, int> selection) const {
    painter.setPen(colour);
    const auto& layouts = painted();
    QList<QTextLayout::FormatRange> extra;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const Line& line = lines_[i];
        const auto clip = [&](int start, int length, auto&& format) {
            const int from = std::max(start, line.start) - line.start;
            const int to = std::min(start + length, line.start + line.length) - line.start;
            if (to > from) {
                QTextLayout::FormatRange range;
                range.start = from;
                range.length = to - from;
                format(range.format);
                extra.append(range);
            }
        };
        extra.clear();
        for (const auto& [start, length] : linkRanges_) {
            clip(start, length, [&](QTextCharFormat& f) { f.setForeground(linkColour); });
        }
        if (selection.second > selection.first) {
            clip(selection.first, selection.second - selection.first,
                 [&](QTextCharFormat& f) { f.setBackground(selectionColour); });
        }
        layouts[i]->draw(&painter, origin + QPointF(0, qreal(i) * step_), extra);
    }
}

// Clamps to the first or last line, so points above or below the text map to the edge lines.
int BubbleText::lineAt(qreal y) const {
    return std::clamp(int(y / step_), 0, int(lines_.size()) - 1);
}

// Turns an x on line `i` into a text position. A layout with no line gives the line's start.
int BubbleText::positionIn(int i, qreal x, QTextLine::CursorPosition mode) const {
    const QTextLayout& layout = *painted()[size_t(i)];
    if (layout.lineCount() == 0) {
        return lines_[size_t(i)].start;
    }
    return lines_[size_t(i)].start + layout.lineAt(0).xToCursor(x, mode);
}

// Only a point inside the text height and left of the drawn end of its line can hit a link.
// `CursorOnCharacter` picks the character under the point, and the whole link text is returned.
std::optional<QString> BubbleText::linkAt(QPointF point) const {
    if (linkRanges_.isEmpty() || point.y() < 0 || point.y() >= size_.height() || point.x() < 0 ||
        lines_.empty()) {
        return std::nullopt;
    }
    const int i = lineAt(point.y());
    if (point.x() > drawnWidth(i)) {
        return std::nullopt;
    }
    const int pos = positionIn(i, point.x(), QTextLine::CursorOnCharacter);
    for (const auto& [start, length] : linkRanges_) {
        if (pos >= start && pos < start + length) {
            return text_.mid(start, length);
        }
    }
    return std::nullopt;
}

// For selection: above the text gives 0, below it gives the text's end, and otherwise the nearest
// gap between characters.
int BubbleText::positionAt(QPointF point) const {
    if (point.y() < 0 || lines_.empty()) {
        return 0;
    }
    if (point.y() >= size_.height()) {
        return int(text_.size());
    }
    return positionIn(lineAt(point.y()), point.x(), QTextLine::CursorBetweenCharacters);
}

}  // namespace tovio

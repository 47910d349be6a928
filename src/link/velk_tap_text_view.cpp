/*
 * Lays out text so that web addresses are underlined and link-coloured, and turns mouse and key
 * events into opening links, selecting and copying. TapTextLayout keeps one QTextLayout per text,
 * font and width: setText rebuilds the pieces and underline formats and forgets the width, layOut
 * places the lines with a fixed minimum step, and draw, linkAt and positionAt read the lines it
 * left. measure gives the same height without keeping a layout, and estimate guesses it from
 * cached character widths. VelkTapText owns one layout and brings it to its current font and width
 * before each paint or mouse use; it also keeps the press anchor, the selection and the pressed
 * link.
 */
#include "link/velk_tap_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tovio {

namespace {

// Lines stand 1.3 times the font's size apart.
constexpr qreal kLineHeight = 1.3;
// How opaque the default selection fill is (0..255).
constexpr int kSelectionAlpha = 110;

// The step is the larger of the line's own height and 1.3 times the font size in pixels. A point
// size is converted at 96 pixels per inch, so a 12 pt font is 16 px and gets a step of at least
// 20.8.
qreal lineStep(const QFont& font, const QTextLine& line) {
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return std::max(line.height(), size * kLineHeight);
}

}  // namespace

void TapTextLayout::setText(const QString& text, const QFont& font) {
    // The early return needs width_ >= 0, which is only true after a layOut. Until then width_ is
    // -1, so an equal text and font is still rebuilt in full.
    if (text == text_ && font == font_ && width_ >= 0) {
        return;
    }
    text_ = text;
    font_ = font;
    pieces_ = velkLinkPieces(text);
    linkRanges_.clear();
    formats_.clear();
    int at = 0;
    for (const auto& piece : std::as_const(pieces_)) {
        if (piece.link) {
            linkRanges_.append({at, int(piece.text.size())});
            QTextLayout::FormatRange range;
            range.start = at;
            range.length = int(piece.text.size());
            range.format.setFontUnderline(true);
            formats_.append(range);
        }
        at += int(piece.text.size());
    }
    layout_.setText(text_);
    layout_.setFont(font_);
    layout_.setFormats(formats_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    // Forgetting the width forces the next layOut to break lines again, even at the width it used
    // before.
    width_ = -1;
}

qreal TapTextLayout::measure(const QString& text, const QFont& font, qreal width) {
    // A single layout object serves every call, so measuring many rows allocates no layouts. It is
    // never freed.
    static QTextLayout* shared = [] {
        auto* layout = new QTextLayout;  // lives for the whole run
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        return layout;
    }();
    shared->setText(text);
    shared->setFont(font);
    shared->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = shared->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // Lines are stacked with the same step as layOut, so the result equals the height layOut
        // would give at this width.
        y += lineStep(font, line);
    }
    shared->endLayout();
    return std::ceil(y);
}

// Keeps one table of advances per font for the whole run, found by a linear search. The first call
// for a font fills in the printable ASCII advances and uses the font height as the width of a wide
// character.
qreal TapTextLayout::estimate(const QString& text, const QFont& font, qreal width) {
    struct Widths {
        QFont font;
        std::array<qreal, 128> ascii{};
        qreal wide = 0;
        qreal height = 0;
    };
    static std::vector<Widths> tables;
    const Widths* table = nullptr;
    for (const Widths& w : tables) {
        if (w.font == font) {
            table = &w;
        }
    }
    if (!table) {
        Widths w;
        w.font = font;
        const QFontMetricsF metrics(font);
        for (int c = 32; c < 128; ++c) {
            w.ascii[c] = metrics.horizontalAdvance(QChar(c));
        }
        w.wide = metrics.height();
        w.height = metrics.height();
        tables.push_back(std::move(w));
        table = &tables.back();
    }
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    const qreal step = std::max(table->height, size * kLineHeight);
    // Control characters and the low half of a surrogate pair count as nothing. Characters from
    // U+2E80 up count one full wide width, and other non-ASCII characters count 0.6 of it.
    const auto advance = [&](QChar c) {
        const char16_t u = c.unicode();
        if (u < 128) {
            return u < 32 ? 0.0 : table->ascii[u];
        }
        return c.isLowSurrogate() ? 0.0 : table->wide * (u >= 0x2E80 ? 1.0 : 0.6);
    };
    int lines = 1;
    qreal x = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u'\n') {
            ++lines;
            x = 0;
            ++i;
            continue;
        }
        // One word and the blanks after it.
        qreal word = 0;
        qsizetype j = i;
        while (j < n && text[j] != u' ' && text[j] != u'\n') {
            word += advance(text[j]);
            ++j;
        }
        qreal blanks = 0;
        while (j < n && text[j] == u' ') {
            blanks += table->ascii[' '];
            ++j;
        }
        // A word moves to a new line only when something is already on the current one. Trailing
        // blanks never cause a break, because they are added after this test.
        if (x > 0 && x + word > width) {
            ++lines;
            x = 0;
        }
        // For example, at width 100 a 250-wide word adds two lines, and the remaining 50 is
        // carried on the last line.
        while (word > width) {
            // A word longer than a line breaks anywhere.
            ++lines;
            word -= width;
        }
        x += word + blanks;
        i = j;
    }
    // An empty text still counts as one line, so it gets one step of height.
    return std::ceil(lines * step);
}

QSizeF TapTextLayout::layOut(qreal width) {
    // Only the width decides whether to lay out again. A new text or font always passes, because
    // setText resets width_ to -1.
    if (width == width_) {
        return size_;
    }
    width_ = width;
    layout_.beginLayout();
    qreal y = 0;
    natural_ = 0;
    for (;;) {
        QTextLine line = layout_.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const qreal step = lineStep(font_, line);
        // Each line is centred in its step, so when the step is taller than the line the extra
        // space is split evenly above and below.
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
        natural_ = std::max(natural_, line.naturalTextWidth());
    }
    layout_.endLayout();
    // The widest line is rounded up, but never reported as wider than the width it was laid out
    // for.
    natural_ = std::min(std::ceil(natural_), width);
    size_ = QSizeF(natural_, std::ceil(y));
    return size_;
}

void TapTextLayout::draw(QPainter& painter, QPointF origin, const QColor& colour,
                         const QColor& linkColour, std::pair<int, int> selection,
                         const QColor& selectionColour) const {
    painter.setPen(colour);
    QList<QTextLayout::FormatRange> extra;
    // Link colours and the selection fill are passed as extra formats on every draw and never
    // stored in the layout, so changing a colour or the selection needs no new layout.
    if (!linkRanges_.isEmpty() || selection.second > selection.first) {
        for (const auto& [start, length] : linkRanges_) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            range.format.setForeground(linkColour);
            extra.append(range);
        }
        if (selection.second > selection.first) {
            QTextLayout::FormatRange range;
            range.start = selection.first;
            range.length = selection.second - selection.first;
            QColor fill = selectionColour;
            // When no selection colour is given, the fill is the application palette's link colour
            // at alpha 110.
            if (!fill.isValid()) {
                fill = QGuiApplication::palette().color(QPalette::Link);
                fill.setAlpha(kSelectionAlpha);
            }
            range.format.setBackground(fill);
            extra.append(range);
        }
    }
    layout_.draw(&painter, origin, extra);
}

std::optional<QString> TapTextLayout::linkAt(QPointF point) const {
    // A text without links, or a point above, below or left of the laid-out area, hits nothing.
    if (linkRanges_.isEmpty() || point.y() < 0 || point.y() > size_.height() || point.x() < 0) {
        return std::nullopt;
    }
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const QRectF box = line.rect();
        if (point.y() < box.top() || point.y() > box.bottom()) {
            continue;
        }
        // A point past the end of the line's text gets no link, even though xToCursor would still
        // return the last position on the line.
        if (point.x() > line.naturalTextWidth()) {
            return std::nullopt;
        }
        // CursorOnCharacter returns the character under the point, not the nearest boundary, so
        // the right half of a link's last character still counts as the link.
        const int pos = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const auto& [start, length] : linkRanges_) {
            if (pos >= start && pos < start + length) {
                return text_.mid(start, length);
            }
        }
        // A point on this line that misses every link ends the search, since lines do not overlap.
        return std::nullopt;
    }
    return std::nullopt;
}

int TapTextLayout::positionAt(QPointF point) const {
    const int count = layout_.lineCount();
    if (count == 0) {
        return 0;
    }
    // Points above the text map to 0 and points below the last line map to the text length, so
    // dragging past either end selects up to that end.
    if (point.y() < 0) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout_.lineAt(i);
        if (point.y() <= line.rect().bottom() || i == count - 1) {
            if (point.y() > line.rect().bottom()) {
                return int(text_.size());
            }
            return line.xToCursor(point.x());
        }
    }
    return int(text_.size());
}

bool openLinkPiece(const QString& link, const std::function<void(const QUrl&)>& opener) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !opener) {
        return false;
    }
    opener(url);
    return true;
}

VelkTapText::VelkTapText(const QString& text, QWidget* parent)
    : QWidget(parent), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    // Click focus means copy and select-all keys reach the widget only after it has been clicked.
    // Mouse tracking lets mouseMoveEvent change the cursor shape without a button held down.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setText(text);
}

void VelkTapText::setText(const QString& text) {
    // size() is invalid until the first layOut, so even an equal text, such as the constructor's
    // empty default, still goes through setText.
    if (text == layout_.text() && layout_.size().isValid()) {
        return;
    }
    layout_.setText(text, font());
    // Positions from the old selection may not exist in the new text, so the selection and the
    // drag anchor are dropped.
    selection_ = {0, 0};
    anchor_ = -1;
    updateGeometry();
    update();
}

QString VelkTapText::selectedText() const {
    return layout_.text().mid(selection_.first, selection_.second - selection_.first);
}

int VelkTapText::heightForWidth(int width) const {
    // The layout is mutable, so this const method can use it. Syncing the font first keeps a
    // pending font change from being measured with the old font. Laying out at the asked width
    // replaces the current lines, and ensureLayout puts the widget's own width back before the
    // next paint or tap.
    layout_.setText(layout_.text(), font());
    return int(std::ceil(layout_.layOut(width).height()));
}

QSize VelkTapText::sizeHint() const {
    layout_.setText(layout_.text(), font());
    // At least 200 px is used, so a widget that has not been sized yet does not report a tall
    // height with one word per line.
    const QSizeF size = layout_.layOut(std::max(width(), 200));
    return QSize(int(std::ceil(layout_.naturalWidth())), int(std::ceil(size.height())));
}

QSize VelkTapText::minimumSizeHint() const {
    return QSize(20, fontMetrics().height());
}

void VelkTapText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The width may have changed since the last layout, or heightForWidth may have left the layout
    // at another width, so painting lays out again first.
    ensureLayout();
    layout_.draw(painter, QPointF(0, 0), palette().color(QPalette::WindowText),
                 palette().color(QPalette::Link), selection_, selectionColour_);
}

void VelkTapText::setSelectionColour(const QColor& colour) {
    selectionColour_ = colour;
    update();
}

void VelkTapText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    ensureLayout();
    const QPointF at = event->position();
    // A press records the link under it and starts a selection at the same time. The link is
    // opened only on release.
    pressedLink_ = layout_.linkAt(at);
    anchor_ = layout_.positionAt(at);
    selection_ = {anchor_, anchor_};
    update();
}

void VelkTapText::mouseMoveEvent(QMouseEvent* event) {
    ensureLayout();
    const QPointF at = event->position();
    if (anchor_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        const int pos = layout_.positionAt(at);
        selection_ = {std::min(anchor_, pos), std::max(anchor_, pos)};
        // Any real drag cancels the pending link, so selecting text across a link does not open
        // it.
        if (selection_.second > selection_.first) {
            pressedLink_.reset();
        }
        update();
    }
    setCursor(layout_.linkAt(at) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void VelkTapText::ensureLayout() {
    // This costs almost nothing when nothing has changed, because setText and layOut both return
    // early.
    layout_.setText(layout_.text(), font());
    layout_.layOut(width());
}

void VelkTapText::mouseReleaseEvent(QMouseEvent* event) {
    ensureLayout();
    // The link opens only when the press and the release land on the same address and no drag has
    // cleared it.
    if (event->button() == Qt::LeftButton && pressedLink_ &&
        layout_.linkAt(event->position()) == pressedLink_) {
        openLinkPiece(*pressedLink_, opener_);
    }
    pressedLink_.reset();
    anchor_ = -1;
}

void VelkTapText::keyPressEvent(QKeyEvent* event) {
    // A copy with an empty selection falls through to QWidget::keyPressEvent, so the key can still
    // reach other handlers.
    if (event->matches(QKeySequence::Copy) && selection_.second > selection_.first) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selection_ = {0, int(layout_.text().size())};
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VelkTapText::changeEvent(QEvent* event) {
    // setText rebuilds because the font now differs, and updateGeometry makes the layout ask
    // heightForWidth again.
    if (event->type() == QEvent::FontChange) {
        layout_.setText(layout_.text(), font());
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace tovio

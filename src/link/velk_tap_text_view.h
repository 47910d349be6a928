#pragma once

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "link/velk_tap_text.h"

class QPainter;

namespace tovio {

// A text whose web addresses are links, laid out once for a width and then drawn, hit-tested
// and selected without laying it out again. Painted lists keep one per visible row; the
// VelkTapText view below wraps one for use as a widget.
class TapTextLayout {
  public:
    // Rebuilds the pieces and the layout only when the text or the font differ.
    void setText(const QString& text, const QFont& font);
    const QString& text() const { return text_; }
    const QList<LinkPiece>& pieces() const { return pieces_; }

    // The height `text` takes at `width`, as layOut would lay it out (links do not change
    // where lines break), without keeping anything.
    static qreal measure(const QString& text, const QFont& font, qreal width);

    // A quick guess of `measure`, from cached character widths and greedy word wrapping: what
    // a long history is first laid out with before every row is measured.
    static qreal estimate(const QString& text, const QFont& font, qreal width);

    // Lays the text out for `width` (no-op when already laid out for it); returns its size.
    QSizeF layOut(qreal width);
    QSizeF size() const { return size_; }
    // The width of the longest line, at most the width laid out for.
    qreal naturalWidth() const { return natural_; }

    // Draws at `origin`; `selection` is a [start, end) range of text positions, filled with
    // `selectionColour` (the caller passes its theme's; without one, the application palette's
    // link colour, see-through).
    void draw(QPainter& painter, QPointF origin, const QColor& colour, const QColor& linkColour,
              std::pair<int, int> selection = {0, 0}, const QColor& selectionColour = {}) const;
    // The address under a point relative to the origin, if any.
    std::optional<QString> linkAt(QPointF point) const;
    // The text position nearest to a point relative to the origin.
    int positionAt(QPointF point) const;

  private:
    QString text_;
    QFont font_;
    QList<LinkPiece> pieces_;
    QList<std::pair<int, int>> linkRanges_;  // start, length
    QTextLayout layout_;
    QList<QTextLayout::FormatRange> formats_;
    qreal width_ = -1;
    QSizeF size_;
    qreal natural_ = 0;
};

// Opens an address piece with `opener`: nothing when it does not parse as an address.
// Returns whether the opener was asked.
bool openLinkPiece(const QString& link, const std::function<void(const QUrl&)>& opener);

// A text view whose web addresses are underlined links that open in the system browser.
// The text can be selected with the mouse and copied.
class VelkTapText : public QWidget {
    Q_OBJECT

  public:
    explicit VelkTapText(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return layout_.text(); }
    const QList<LinkPiece>& pieces() const { return layout_.pieces(); }
    QString selectedText() const;
    // Replaces how links are opened (the system browser by default).
    void setOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }
    // The fill behind selected text (see TapTextLayout::draw for the default).
    void setSelectionColour(const QColor& colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Lays the text out for the current font and width (taps may come before any paint).
    void ensureLayout();

    mutable TapTextLayout layout_;
    std::function<void(const QUrl&)> opener_;
    int anchor_ = -1;
    std::pair<int, int> selection_{0, 0};
    QColor selectionColour_;
    std::optional<QString> pressedLink_;
};

}  // namespace tovio

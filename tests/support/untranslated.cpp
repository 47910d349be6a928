/*
 * Finds interface texts shown in English although the current language translates them, in two
 * ways. The first reads the text properties of visible widgets. The second renders a widget into a
 * paint device whose engine only records the strings drawn. Both pass every candidate through one
 * check, which strips button mnemonics and compares the text with what t() returns for it. The
 * recording engine and page exist only for untranslatedPaintedTexts, which renders once and then
 * inspects the collected strings.
 */
#include "support/untranslated.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "i18n/i18n.h"

namespace tovio::test {

namespace {

// Whether `text` is an English catalogue text shown as it is although the language translates it.
bool untranslated(const QString& text) {
    // "&Save " is checked as "Save", and a text that is empty once trimmed never counts. A text
    // counts when t() returns something other than the text itself.
    QString plain = text;
    plain.remove(u'&');  // mnemonic marks of buttons
    plain = plain.trimmed();
    return !plain.isEmpty() && t(plain) != plain;
}

}  // namespace

QStringList untranslatedTexts(const QWidget* root) {
    QStringList found;
    const auto check = [&found](const QWidget* w, const QString& text) {
        if (untranslated(text)) {
            found << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() +
                         QStringLiteral(": ") + text;
        }
    };
    // findChildren searches all descendants, not only direct children; root is listed first.
    QList<const QWidget*> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>()) {
        widgets << child;
    }
    for (const QWidget* w : widgets) {
        // Visibility is judged against the window, so widgets on a hidden page or in a hidden
        // section are skipped, while root itself is always checked.
        if (!w->isVisibleTo(root->window()) && w != root) {
            continue;
        }
        check(w, w->toolTip());
        check(w, w->accessibleName());
        // Besides the tool tip and accessible name, only the first matching type adds a text. One
        // widget can add several entries, each written as class, object name and text.
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            check(w, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            check(w, button->text());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            check(w, field->placeholderText());
        } else if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w)) {
            check(w, edit->placeholderText());
        } else if (const auto* rich = qobject_cast<const QTextEdit*>(w)) {
            check(w, rich->placeholderText());
        }
    }
    return found;
}

namespace {

// A paint engine that keeps the texts drawn through it and draws nothing else.
class TextRecorder : public QPaintEngine {
  public:
    // Claiming every feature keeps the painter from emulating any, so calls reach this engine
    // directly; only drawTextItem keeps anything.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

// A page as large as the widget rendered into it, painted through a TextRecorder.
class TextPage : public QPaintDevice {
  public:
    explicit TextPage(QSize size) : size_(size) {}
    // paintEngine() is const but must hand out a writable engine, which is why engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& texts() const { return engine_.texts; }

  protected:
    // Reports the widget's size at 96 dpi, a 32-bit depth and a pixel ratio of 1, so metrics stay
    // fixed; any other metric comes from the base class.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

  private:
    QSize size_;
    mutable TextRecorder engine_;
};

}  // namespace

QStringList untranslatedPaintedTexts(QWidget* root) {
    TextPage page(root->size());
    root->render(&page);
    QStringList found;
    for (const QString& text : page.texts()) {
        QStringList pieces{text};
        // Each separator splits the whole text on its own, not the pieces of the other: "Seen: 2 ·
        // Online" gives "Seen" and "2 · Online", then "Seen: 2" and "Online".
        for (const QString& separator : {QStringLiteral(": "), QStringLiteral(" · ")}) {
            pieces += text.split(separator);
        }
        for (const QString& piece : pieces) {
            // A text with neither separator comes back again as a single piece, and the contains
            // check keeps each text only once.
            if (untranslated(piece) && !found.contains(piece)) {
                found << piece;
            }
        }
    }
    return found;
}

}  // namespace tovio::test

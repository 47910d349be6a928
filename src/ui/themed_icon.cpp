/*
 * Makes icons whose pictures come from a caller's paint function, run for each size, mode and
 * state asked for with the theme current at that moment. themedIcon wraps the function in a shared
 * pointer inside a private QIconEngine, and both paint and scaledPixmap go through pixmap. pixmap
 * keeps a small per-engine cache keyed by size, mode and state, and drops it whenever
 * themeGeneration() differs from the value it saw last. A clone shares the paint function but
 * starts with an empty cache.
 */
#include "ui/themed_icon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <memory>

namespace tovio {

namespace {

class ThemedIconEngine : public QIconEngine {
  public:
    explicit ThemedIconEngine(std::shared_ptr<const ThemedPaint> paint)
        : paint_(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // Without a paint device the ratio is 1.0. At ratio 2 a 24×24 rect asks for a 48×48
        // picture, which setDevicePixelRatio then draws back at 24×24 logical size.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty()) {
            return {};
        }
        // Checked before the lookup, so pictures drawn with the previous theme's colours are never
        // returned.
        if (generation_ != themeGeneration()) {
            generation_ = themeGeneration();
            pictures_.clear();
        }
        const Key key{size, mode, state};
        if (const auto it = pictures_.constFind(key); it != pictures_.cend()) {
            return *it;
        }
        QPixmap picture(size);
        // The picture's pixels start out undefined, so it is cleared to transparent before the
        // paint function draws.
        picture.fill(Qt::transparent);
        {
            // The painter is scoped so that it has finished with the picture before the picture is
            // dimmed, cached or returned.
            QPainter painter(&picture);
            (*paint_)(painter, QRectF(QPointF(0, 0), size), currentTheme());
        }
        // The disabled look is made from the normal drawing by the application style. Without a
        // QApplication instance the picture stays undimmed.
        if (mode == QIcon::Disabled) {
            if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
                QStyleOption option;
                option.palette = QApplication::palette();
                picture = app->style()->generatedIconPixmap(QIcon::Disabled, picture, &option);
            }
        }
        // A few sizes and modes per icon at most; the bound only guards against a runaway caller.
        constexpr qsizetype kMaxPictures = 16;
        // At 16 pictures the whole cache is emptied rather than one entry being evicted.
        if (pictures_.size() >= kMaxPictures) {
            pictures_.clear();
        }
        pictures_.insert(key, picture);
        return picture;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        Q_UNUSED(scale);  // `size` is already in device pixels
        return pixmap(size, mode, state);
    }

    // The copy points at the same paint function and rebuilds its own cache.
    QIconEngine* clone() const override { return new ThemedIconEngine(paint_); }
    QString key() const override { return QStringLiteral("tovio.themed"); }
    bool isNull() override { return false; }

  private:
    struct Key {
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
        bool operator==(const Key&) const = default;
    };
    // Hashes the same fields that operator== compares, so equal keys always land in the same
    // bucket.
    friend size_t qHash(const Key& key, size_t seed) {
        return qHashMulti(seed, key.size.width(), key.size.height(), int(key.mode), int(key.state));
    }

    std::shared_ptr<const ThemedPaint> paint_;
    quint64 generation_ = 0;
    QHash<Key, QPixmap> pictures_;
};

}  // namespace

QIcon themedIcon(ThemedPaint paint) {
    return QIcon(new ThemedIconEngine(std::make_shared<const ThemedPaint>(std::move(paint))));
}

// role is a pointer to a colour member of HudTheme, so theme.*role reads that colour at paint time
// and a theme switch changes it.
QIcon themedIcon(std::function<void(QPainter&, const QRectF&, const QColor&)> paint,
                 ColourRole role) {
    return themedIcon([paint = std::move(paint), role](QPainter& painter, const QRectF& rect,
                                                       const HudTheme& theme) {
        paint(painter, rect, theme.*role);
    });
}

}  // namespace tovio

/*
 * Shows an image whose bytes come from an asynchronous loader, stepping a state machine from idle
 * through loading to locked, broken or ready. The first show starts load, a coroutine that runs
 * the loader, decodes the bytes and calls settle, which stops the spinner timer, repaints and
 * emits stateChanged. Since load starts only from idle, later shows never retry. paintEvent draws
 * the picture cropped to cover the widget when ready, and otherwise a centred box holding a lock,
 * a broken-picture mark or a turning arc.
 */
#include "widgets/secret_image.h"

#include <QPainter>
#include <QPointer>

#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/chat_icons.h"

namespace tovio {

namespace {
// Each 16 ms tick turns the spinner 8 degrees, a full turn in 45 ticks, 720 ms.
constexpr int kSpinStepMs = 16;
constexpr int kSpinStepDegrees = 8;
constexpr int kSpinArcDegrees = 270;
constexpr qreal kSpinnerSize = metrics::kSecretImageSpinner;
constexpr qreal kMarkSize = metrics::kSecretImageMark;
}  // namespace

SecretImage::SecretImage(Loader loader, QWidget* parent)
    : QWidget(parent), loader_(std::move(loader)) {
    spinner_.setInterval(kSpinStepMs);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spin_ = (spin_ + kSpinStepDegrees) % 360;
        update();
    });
}

QSize SecretImage::sizeHint() const {
    return QSize(metrics::kSecretImageWidth, metrics::kSecretImageHeight);
}

void SecretImage::showEvent(QShowEvent*) {
    if (state_ == State::idle) {
        load();
    }
}

QCoro::Task<> SecretImage::load() {
    // The widget may be destroyed while load waits on the loader; the QPointer lets the coroutine
    // stop before touching members.
    QPointer self(this);
    state_ = State::loading;
    spinner_.start();
    QByteArray bytes;
    bool opened = false;
    try {
        // Without a loader, opened stays false and the widget ends locked.
        if (loader_) {
            bytes = co_await loader_();
            opened = true;
        }
    } catch (...) {
        opened = false;
    }
    if (!self) {
        co_return;
    }
    if (!opened) {
        settle(State::locked);
        co_return;
    }
    image_ = QImage::fromData(bytes);
    // Bytes that cannot be decoded give a null image and the broken state.
    settle(image_.isNull() ? State::broken : State::ready);
}

void SecretImage::settle(State state) {
    state_ = state;
    spinner_.stop();
    update();
    emit stateChanged(state);
}

void SecretImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HudTheme& theme = currentTheme();
    if (state_ == State::ready) {
        // Cover the space: scale to fill and crop the overflow.
        const QSizeF box = size();
        const QSizeF img = image_.size();
        // The larger ratio makes the image cover the widget, and the source part is the widget
        // size mapped back into image pixels, centred: a 400 × 200 image in a 160 × 120 widget
        // gives scale 0.6 and a 266.7 × 200 part starting at x 66.7.
        const qreal scale = std::max(box.width() / img.width(), box.height() / img.height());
        const QSizeF part(box.width() / scale, box.height() / scale);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(
            QRectF(rect()), image_,
            QRectF(QPointF((img.width() - part.width()) / 2, (img.height() - part.height()) / 2),
                   part));
        return;
    }
    // The other states sit in the middle of a 160 × 120 box.
    const QSizeF boxSize(metrics::kSecretImageWidth, metrics::kSecretImageHeight);
    const QRectF box(QPointF((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2),
                     boxSize);
    p.fillRect(box, theme.mediaBackdrop);
    const QPointF c = box.center();
    if (state_ == State::locked || state_ == State::broken) {
        paintChatIcon(
            p, state_ == State::locked ? ChatIcon::lock : ChatIcon::brokenImage,
            QRectF(c - QPointF(kMarkSize / 2, kMarkSize / 2), QSizeF(kMarkSize, kMarkSize)),
            theme.muted);
        return;
    }
    p.setPen(QPen(theme.accent, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree; negating spin_ moves the 270 degree arc clockwise as
    // it grows.
    p.drawArc(
        QRectF(c - QPointF(kSpinnerSize / 2, kSpinnerSize / 2), QSizeF(kSpinnerSize, kSpinnerSize)),
        -spin_ * 16, kSpinArcDegrees * 16);
}

}  // namespace tovio

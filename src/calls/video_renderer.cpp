#include "calls/video_renderer.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace tovio {

VideoRenderer::VideoRenderer(QObject* parent) : QObject(parent) {}

bool VideoRenderer::initialize() {
    QMutexLocker lock(&mutex_);
    initialized_ = true;
    frames_ = 0;
    return true;
}

void VideoRenderer::dispose() {
    {
        QMutexLocker lock(&mutex_);
        initialized_ = false;
        frame_ = QImage();
    }
    emit frameChanged();
}

bool VideoRenderer::initialized() const {
    QMutexLocker lock(&mutex_);
    return initialized_;
}

QImage VideoRenderer::frame() const {
    QMutexLocker lock(&mutex_);
    return frame_;
}

quint64 VideoRenderer::frameCount() const {
    QMutexLocker lock(&mutex_);
    return frames_;
}

void VideoRenderer::present(QImage frame) {
    {
        QMutexLocker lock(&mutex_);
        if (!initialized_) {
            return;
        }
        frame_ = std::move(frame);
        ++frames_;
        if (pending_) {
            return;  // a delivery is already on its way and will show this frame
        }
        pending_ = true;
    }
    // Posted to the renderer's thread; dropped by Qt if the renderer is gone by then.
    QMetaObject::invokeMethod(this, &VideoRenderer::deliver, Qt::QueuedConnection);
}

void VideoRenderer::clear() {
    {
        QMutexLocker lock(&mutex_);
        frame_ = QImage();
    }
    emit frameChanged();
}

void VideoRenderer::deliver() {
    {
        QMutexLocker lock(&mutex_);
        pending_ = false;
    }
    emit frameChanged();
}

}  // namespace tovio

#include "calls/gst_media_engine.h"

#include <stdexcept>

namespace tovio {

GstMediaEngine::Options GstMediaEngine::Options::fromEnvironment() {
    Options options;
    options.testSources = qEnvironmentVariable("TOVIO_CALL_SOURCES") == QLatin1String("test");
    options.silent = qEnvironmentVariable("TOVIO_CALL_SOUND") == QLatin1String("none");
    options.noCamera = qEnvironmentVariable("TOVIO_CALL_CAMERA") == QLatin1String("none");
    return options;
}

GstMediaEngine::GstMediaEngine(Options options) : options_(options) {}

QCoro::Task<std::shared_ptr<LocalStream>> GstMediaEngine::getUserMedia(MediaConstraints) {
    throw std::runtime_error("media engine not ready");
    co_return std::shared_ptr<LocalStream>();
}

std::shared_ptr<PeerConnection> GstMediaEngine::createPeerConnection(const QList<QJsonObject>&) {
    throw std::runtime_error("media engine not ready");
}

std::shared_ptr<MediaEngine> GstMediaEngine::shared() {
    static std::shared_ptr<MediaEngine> engine = std::make_shared<GstMediaEngine>();
    return engine;
}

int liveCapturePipelines() {
    return 0;
}

}  // namespace tovio

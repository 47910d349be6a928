#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "calls/media_engine.h"

namespace tovio {

// The calls' media on GStreamer's webrtcbin: Opus audio and VP8 video over DTLS-SRTP.
class GstMediaEngine : public MediaEngine {
  public:
    struct Options {
        // GStreamer test sources (tone and test picture) instead of the microphone and camera.
        bool testSources = false;
        // The peer's sound goes nowhere (still decoded and counted).
        bool silent = false;
        // No camera even when one is asked for (the call runs without pictures).
        bool noCamera = false;

        // Measurements: with test sources the tone becomes a click every half second, reported
        // when it leaves this side (heard = false) and when the peer's sink plays it (heard =
        // true), with the monotonic clock in nanoseconds. Called on GStreamer threads.
        std::function<void(bool heard, qint64 ns)> onClick;

        // TOVIO_CALL_SOURCES=test, TOVIO_CALL_SOUND=none, TOVIO_CALL_CAMERA=none.
        static Options fromEnvironment();
    };

    explicit GstMediaEngine(Options options = Options::fromEnvironment());

    QCoro::Task<std::shared_ptr<LocalStream>> getUserMedia(MediaConstraints constraints) override;
    std::shared_ptr<PeerConnection> createPeerConnection(
        const QList<QJsonObject>& iceServers) override;

    // The engine the app's calls use, made on first use.
    static std::shared_ptr<MediaEngine> shared();

  private:
    Options options_;
};

// Capture pipelines (microphone, camera) alive in this process; zero once every call has
// released its devices.
int liveCapturePipelines();

}  // namespace tovio

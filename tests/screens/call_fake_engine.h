/*
 * Stands in for the media engine in screen tests, with no devices and no network. FakeEngine hands
 * out a FakeStream from getUserMedia, or throws when failMedia is set, and a new FakePeer from
 * createPeerConnection. A FakePeer becomes connected once it holds both a local and a remote
 * description. It then reports the connection state and its tracks on a zero-delay timer, so
 * callers see them only after the current call has returned. Tests read back what the call did
 * from FakeStream's public flags, reached through the engine's weak lastStream.
 */
#pragma once

#include <QImage>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "calls/media_engine.h"
#include "calls/video_renderer.h"

namespace tovio::test {

// Capture without devices: remembers what the call switched on and off, and shows a plain
// picture as the camera's.
class FakeStream : public LocalStream {
  public:
    explicit FakeStream(bool video) : video_(video) {}
    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return video_; }
    void setAudioEnabled(bool enabled) override { audioEnabled = enabled; }
    void setVideoEnabled(bool enabled) override { videoEnabled = enabled; }
    // The red 64×48 frame is drawn only when the stream was made with video and a renderer is
    // given; an audio-only stream leaves the renderer untouched.
    void showIn(VideoRenderer* renderer) override {
        if (renderer && video_) {
            QImage frame(64, 48, QImage::Format_RGB32);
            frame.fill(Qt::red);
            renderer->present(frame);
        }
    }
    void stop() override { stopped = true; }

    // Tests read these back after toggling mute or camera or ending the call; both enabled flags
    // start true, like a stream that begins live.
    bool audioEnabled = true;
    bool videoEnabled = true;
    bool stopped = false;

  private:
    bool video_;
};

// A peer connection that needs no network: descriptions are made at once, gathering is always
// complete, and it reports "connected" as soon as it holds both descriptions. Video tracks and
// a plain picture arrive from the peer when the call carries video.
class FakePeer : public PeerConnection {
  public:
    // Only whether the stream has video is kept; connectWhenReady uses it to decide whether a
    // remote video track and picture follow.
    void addStream(std::shared_ptr<LocalStream> stream) override { video_ = stream->hasVideo(); }
    // Both description makers ignore their arguments and return fixed text at once.
    QCoro::Task<SessionDescription> createOffer(bool, bool) override {
        co_return SessionDescription{QStringLiteral("offer"), QStringLiteral("v=0 offer")};
    }
    QCoro::Task<SessionDescription> createAnswer() override {
        co_return SessionDescription{QStringLiteral("answer"), QStringLiteral("v=0 answer")};
    }
    QCoro::Task<> setLocalDescription(SessionDescription description) override {
        local_ = description;
        connectWhenReady();
        co_return;
    }
    QCoro::Task<> setRemoteDescription(SessionDescription) override {
        remote_ = true;
        connectWhenReady();
        co_return;
    }
    std::optional<SessionDescription> localDescription() const override { return local_; }
    void addIceCandidate(const IceCandidate&) override {}
    QString gatheringState() const override { return QStringLiteral("complete"); }
    void showRemoteIn(VideoRenderer* renderer) override { remoteRenderer_ = renderer; }
    void setSpeaker(bool) override {}
    quint64 remoteAudioBuffers() const override { return 0; }
    quint64 remoteVideoFrames() const override { return 0; }
    void close() override { closed_ = true; }

  private:
    void connectWhenReady() {
        // Both description setters call this, so whichever completes the pair starts connecting;
        // connected_ keeps a repeated setter call from emitting the signals a second time.
        if (!local_ || !remote_ || connected_) {
            return;
        }
        connected_ = true;
        // The zero-delay timer defers the signals to the event loop, so the setter returns first;
        // with this as context the lambda is dropped if the peer is destroyed before it runs, and
        // closed_ covers a peer closed in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (closed_) {
                return;
            }
            emit connectionStateChanged(QStringLiteral("connected"));
            emit trackAdded(QStringLiteral("audio"));
            if (video_) {
                // The blue frame reaches a renderer only if showRemoteIn was called before this
                // runs; a renderer given later gets no picture.
                if (remoteRenderer_) {
                    QImage frame(64, 48, QImage::Format_RGB32);
                    frame.fill(Qt::blue);
                    remoteRenderer_->present(frame);
                }
                emit trackAdded(QStringLiteral("video"));
            }
        });
    }

    std::optional<SessionDescription> local_;
    bool remote_ = false;
    bool video_ = false;
    bool connected_ = false;
    bool closed_ = false;
    VideoRenderer* remoteRenderer_ = nullptr;
};

class FakeEngine : public MediaEngine {
  public:
    QCoro::Task<std::shared_ptr<LocalStream>> getUserMedia(MediaConstraints constraints) override {
        // Throwing inside the coroutine surfaces when the task is awaited, which is how the
        // missing-microphone path is exercised.
        if (failMedia) {
            throw std::runtime_error("no microphone");
        }
        // lastStream is weak and does not keep the stream alive; a test can lock it only while the
        // session still holds the stream.
        auto stream = std::make_shared<FakeStream>(constraints.video);
        lastStream = stream;
        co_return stream;
    }
    std::shared_ptr<PeerConnection> createPeerConnection(const QList<QJsonObject>&) override {
        return std::make_shared<FakePeer>();
    }

    bool failMedia = false;
    std::weak_ptr<FakeStream> lastStream;
};

}  // namespace tovio::test

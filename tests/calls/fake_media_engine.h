/*
 * Stands in for the media engine in call tests: FakeEngine hands out FakeStream and FakePeer
 * objects and keeps each one, along with every set of constraints it was asked for, so tests can
 * inspect them afterwards. A session gets a stream and a peer from the engine; the peer then
 * records the streams added, the descriptions set and the candidates received. Setting a local and
 * a remote description queues a "connected" state change through the event loop, and
 * setLocalDescription queues gathering completion the same way, so neither signal fires inside the
 * awaited call. failMedia and rejectRemote make getUserMedia or setRemoteDescription throw.
 */
#pragma once

#include <QTimer>
#include <memory>
#include <stdexcept>
#include <vector>

#include "calls/media_engine.h"

namespace tovio::test {

// A media engine without media: descriptions are plain texts, gathering completes at once,
// and the connection reports "connected" once both descriptions are set. Tests drive the
// connection's state by hand and read what the session did to it.
class FakeStream : public LocalStream {
  public:
    // Whether the stream has video is fixed at construction from the constraints; audio is always
    // present.
    explicit FakeStream(bool video) : video_(video) {}
    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return video_; }
    void setAudioEnabled(bool enabled) override { audioEnabled = enabled; }
    void setVideoEnabled(bool enabled) override { videoEnabled = enabled; }
    void showIn(VideoRenderer*) override {}
    void stop() override { stopped = true; }

    // Tracks start enabled, so a session's first toggle turns each one off.
    bool audioEnabled = true;
    bool videoEnabled = true;
    bool stopped = false;

  private:
    bool video_;
};

class FakePeer : public PeerConnection {
  public:
    explicit FakePeer(QList<QJsonObject> ice) : iceServers(std::move(ice)) {}

    void addStream(std::shared_ptr<LocalStream> stream) override { streams.push_back(stream); }
    QCoro::Task<SessionDescription> createOffer(bool audio, bool video) override {
        offeredVideo = video;
        SessionDescription offer;
        offer.type = QStringLiteral("offer");
        offer.sdp = QStringLiteral("v=0 fake offer audio=%1").arg(audio);
        co_return offer;
    }
    QCoro::Task<SessionDescription> createAnswer() override {
        SessionDescription answer;
        answer.type = QStringLiteral("answer");
        answer.sdp = QStringLiteral("v=0 fake answer");
        co_return answer;
    }
    QCoro::Task<> setLocalDescription(SessionDescription d) override {
        local = d;
        gathering = QStringLiteral("gathering");
        // The zero-delay timer defers completion to the event loop, after setLocalDescription has
        // returned; with this as the context object, Qt drops the timer if the peer is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            gathering = QStringLiteral("complete");
            emit gatheringStateChanged(gathering);
        });
        connectWhenReady();
        co_return;
    }
    QCoro::Task<> setRemoteDescription(SessionDescription d) override {
        // Throws before recording, so remotes does not change on a rejected description.
        if (rejectRemote) {
            throw std::runtime_error("rejected");
        }
        remotes.push_back(d);
        connectWhenReady();
        co_return;
    }
    std::optional<SessionDescription> localDescription() const override { return local; }
    void addIceCandidate(const IceCandidate& c) override { candidates.push_back(c); }
    QString gatheringState() const override { return gathering; }
    void showRemoteIn(VideoRenderer*) override {}
    void setSpeaker(bool on) override { speaker = on; }
    quint64 remoteAudioBuffers() const override { return 0; }
    quint64 remoteVideoFrames() const override { return 0; }
    void close() override { closed = true; }

    // Emits at once, on the caller's stack; tests use it to act out outages and failures.
    void setState(const QString& state) { emit connectionStateChanged(state); }

    QList<QJsonObject> iceServers;
    std::vector<std::shared_ptr<LocalStream>> streams;
    std::optional<SessionDescription> local;
    std::vector<SessionDescription> remotes;
    std::vector<IceCandidate> candidates;
    QString gathering = QStringLiteral("new");
    bool offeredVideo = false;
    bool speaker = false;
    bool closed = false;
    bool rejectRemote = false;

  private:
    // Called from both setters, so whichever description comes second queues "connected"; each
    // later description queues another one.
    void connectWhenReady() {
        if (local && !remotes.empty()) {
            QTimer::singleShot(0, this, [this] { setState(QStringLiteral("connected")); });
        }
    }
};

class FakeEngine : public MediaEngine {
  public:
    QCoro::Task<std::shared_ptr<LocalStream>> getUserMedia(MediaConstraints c) override {
        // Recorded before the failMedia check, so a failed request still shows what was asked for.
        constraints.push_back(c);
        if (failMedia) {
            throw std::runtime_error("no microphone");
        }
        auto stream = std::make_shared<FakeStream>(c.video);
        streams.push_back(stream);
        co_return stream;
    }
    std::shared_ptr<PeerConnection> createPeerConnection(const QList<QJsonObject>& ice) override {
        auto peer = std::make_shared<FakePeer>(ice);
        peers.push_back(peer);
        return peer;
    }

    // The newest peer, or null before any was created; tests wait for it to be non-null.
    FakePeer* peer() const { return peers.empty() ? nullptr : peers.back().get(); }

    std::vector<MediaConstraints> constraints;
    std::vector<std::shared_ptr<FakeStream>> streams;
    std::vector<std::shared_ptr<FakePeer>> peers;
    bool failMedia = false;
};

}  // namespace tovio::test

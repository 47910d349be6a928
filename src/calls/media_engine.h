#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tovio {

class VideoRenderer;

// A session description as the peers exchange it: "offer" or "answer" and the SDP text.
struct SessionDescription {
    QString type;
    QString sdp;
};

// A candidate a peer sent on its own.
struct IceCandidate {
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
};

// What a call asks of the microphone and the camera.
struct MediaConstraints {
    bool audio = true;
    bool video = false;
    QString facingMode = QStringLiteral("user");
    int width = 640;
    int height = 480;
};

// The user's own microphone and camera while a call holds them.
class LocalStream {
  public:
    virtual ~LocalStream() = default;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    // A disabled audio track sends silence, a disabled video track sends no pictures.
    virtual void setAudioEnabled(bool enabled) = 0;
    virtual void setVideoEnabled(bool enabled) = 0;
    // The camera picture goes to this renderer (none: nowhere).
    virtual void showIn(VideoRenderer* renderer) = 0;
    // Stops every track and releases the devices; the stream is unusable afterwards.
    virtual void stop() = 0;
};

// One WebRTC peer connection. Operations are called on the UI thread; the signals are emitted
// there too, whatever thread the media stack noticed the change on.
class PeerConnection : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Sends every track of the stream to the peer.
    virtual void addStream(std::shared_ptr<LocalStream> stream) = 0;
    virtual QCoro::Task<SessionDescription> createOffer(bool receiveAudio, bool receiveVideo) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual void addIceCandidate(const IceCandidate& candidate) = 0;
    // "new", "gathering" or "complete".
    virtual QString gatheringState() const = 0;
    // The peer's pictures go to this renderer.
    virtual void showRemoteIn(VideoRenderer* renderer) = 0;
    virtual void setSpeaker(bool on) = 0;
    virtual quint64 remoteAudioBuffers() const = 0;
    virtual quint64 remoteVideoFrames() const = 0;
    // Ends the connection; no signal is emitted afterwards.
    virtual void close() = 0;

  signals:
    void gatheringStateChanged(const QString& state);
    // "new", "connecting", "connected", "disconnected", "failed", "closed".
    void connectionStateChanged(const QString& state);
    // A remote track of that kind ("audio" or "video") arrived.
    void trackAdded(const QString& kind);
    // Remote audio buffers or video frames arrived (at most once per event-loop turn).
    void mediaReceived();
};

// Makes the streams and connections of calls. Failures are thrown as std::runtime_error.
class MediaEngine {
  public:
    virtual ~MediaEngine() = default;
    virtual QCoro::Task<std::shared_ptr<LocalStream>> getUserMedia(
        MediaConstraints constraints) = 0;
    // iceServers: entries as the server hands them out ({"urls": ..., "username", "credential"}).
    virtual std::shared_ptr<PeerConnection> createPeerConnection(
        const QList<QJsonObject>& iceServers) = 0;
};

}  // namespace tovio

#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "api/models.h"
#include "calls/video_renderer.h"

class QTimer;

namespace tovio {

class ChatService;
class ChatStore;
class MediaEngine;
class LocalStream;
class PeerConnection;
struct SessionDescription;

// Where a call stands on this device.
enum class CallPhase { ringing, connecting, connected, ended };

// Why a call ended. The server's own final states keep their names ("missed", "declined",
// "ended"); `other` is a final state the app does not know.
enum class CallEndReason { none, declined, cancelled, ended, media, elsewhere, missed, other };

// "ringing", "connecting", "connected", "ended".
QString callPhaseText(CallPhase phase);
// "declined", "cancelled", ...; empty for none.
QString callEndReasonText(CallEndReason reason);

// One voice or video call from ringing to its end: rings, accepts or places it through the
// server, exchanges the session descriptions over the call's signal queue (sealed in secret
// chats), and runs the media peer to peer. Observable: changed() after every change the screen
// shows. Lives on the UI thread; owned by the call screen, which calls dispose() when it goes.
class CallSession : public QObject {
    Q_OBJECT
  public:
    // The media engine of the process (GStreamer) is used unless another one is given.
    CallSession(CallInfo call, ChatStore& store, ChatService& service, QObject* parent = nullptr);
    CallSession(CallInfo call, ChatStore& store, ChatService& service,
                std::shared_ptr<MediaEngine> engine, QObject* parent = nullptr);
    ~CallSession() override;

    // --- What the screen shows ----------------------------------------------------------------
    const CallInfo& call() const { return call_; }
    CallPhase state() const { return state_; }
    CallEndReason endReason() const { return endReason_; }
    VideoRenderer* localRenderer() const { return localRenderer_; }
    VideoRenderer* remoteRenderer() const { return remoteRenderer_; }
    bool muted() const { return muted_; }
    bool cameraOff() const { return cameraOff_; }
    bool speaker() const { return speaker_; }
    bool remoteVideo() const { return remoteVideo_; }
    std::optional<QDateTime> connectedAt() const { return connectedAt_; }
    // The call carries pictures.
    bool video() const { return call_.video(); }
    // The call belongs to a secret chat held by the store.
    bool secret() const;

    // --- Actions ------------------------------------------------------------------------------
    // Once, right after the screen starts listening: renderers, then polling.
    QCoro::Task<> init();
    // The callee takes a ringing call.
    QCoro::Task<> accept();
    QCoro::Task<> decline();
    QCoro::Task<> hangUp();
    void toggleMute();
    void toggleCamera();
    // Loudspeaker on or off (where the desktop offers no separate loudspeaker, only the flag).
    void toggleSpeaker();
    // Ends the call if it is still going, without notifying, and releases everything; no
    // signal is emitted afterwards. The owner deletes the object later (deleteLater).
    void dispose();
    bool disposed() const { return disposed_; }

    // --- Media figures (headless client, tests) ------------------------------------------------
    // Audio buffers received from the peer so far.
    quint64 remoteAudioBuffers() const;
    // Video frames received from the peer so far.
    quint64 remoteVideoFrames() const;

    // Timings that tests shorten; the defaults are the product's.
    struct Timings {
        int fastPollMs = 700;
        int slowPollMs = 2000;
        // From accepting to connected the other side's descriptions are due any moment: the
        // queue is read at this quicker pace then, so connecting waits on no 700 ms hop.
        int connectingPollMs = 150;
        int gatherCapMs = 3000;
        int graceMs = 12000;
    };
    void setTimings(const Timings& timings) { timings_ = timings; }
    const Timings& timings() const { return timings_; }

  signals:
    void changed();
    // Remote media arrived (counts above changed); throttled to one per event-loop turn.
    void mediaReceived();
    // Internal: the media set-up finished (successfully or not).
    void mediaSetupSettled();

  private:
    void _schedule(bool fast);
    // Waits for `request` (its failure included) and closes with `reason` if still here.
    QCoro::Task<> _closeAfter(QCoro::Task<QJsonObject> request, CallEndReason reason);
    QCoro::Task<> _tick();
    QCoro::Task<> _onSignal(QString type, QString data);
    std::optional<QJsonObject> _read(const QString& data) const;
    QCoro::Task<> _send(QString type, SessionDescription description);
    QCoro::Task<> _sendOffer();
    QCoro::Task<> _openMedia();
    QCoro::Task<> _doOpenMedia();
    QCoro::Task<> _gathered();
    QCoro::Task<> _fail();
    void _close(CallEndReason reason, bool notify = true);
    void _notify();
    void _onConnectionState(const QString& state);
    void _onTrack(const QString& kind);
    void _onGraceTimeout();

    CallInfo call_;
    ChatStore& store_;
    ChatService& service_;
    std::shared_ptr<MediaEngine> engine_;
    Timings timings_;

    CallPhase state_ = CallPhase::ringing;
    CallEndReason endReason_ = CallEndReason::none;
    VideoRenderer* localRenderer_ = nullptr;
    VideoRenderer* remoteRenderer_ = nullptr;
    bool muted_ = false;
    bool cameraOff_ = false;
    bool speaker_ = false;
    bool remoteVideo_ = false;
    std::optional<QDateTime> connectedAt_;

    std::shared_ptr<PeerConnection> _pc;
    std::shared_ptr<LocalStream> _stream;
    QTimer* _pollTimer = nullptr;
    QTimer* _graceTimer = nullptr;
    qint64 _after = 0;
    bool _offered = false;
    bool _answered = false;
    bool _answerApplied = false;  // the caller took the peer's answer (a repeat is ignored)
    bool _busy = false;
    bool _closed = false;
    bool _renderersReady = false;
    // The one media set-up: started once; later callers wait for the same outcome.
    enum class MediaSetup { none, running, done, failed };
    MediaSetup _mediaSetup = MediaSetup::none;
    bool disposed_ = false;
    quint64 audioBuffersAtClose_ = 0;
    quint64 videoFramesAtClose_ = 0;
};

}  // namespace tovio

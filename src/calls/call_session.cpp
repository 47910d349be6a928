/*
 * Runs one voice or video call in a chat from ringing to its end, polling the server and
 * exchanging session descriptions through it. init prepares the renderers and starts a poll timer.
 * Each tick fetches the call and the signals after _after, closes the session when the server
 * shows the call over or answered elsewhere, has the caller send an offer once the call is
 * accepted, and passes each signal to _onSignal. Opening the media is shared by both sides and
 * runs once, with later callers waiting on mediaSetupSettled. After each await the code checks a
 * QPointer, because the session may be destroyed meanwhile, and _closed; _close is the teardown
 * that stops the timers and releases the stream and connection.
 */
#include "calls/call_session.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <chrono>
#include <stdexcept>

#include "api/chat_service.h"
#include "calls/gst_media_engine.h"
#include "calls/media_engine.h"
#include "crypto/secret_keys.h"
#include "store/chat_store.h"

namespace tovio {

namespace {

// A short form of QLatin1String for the JSON keys and state names compared below.
QLatin1String L1(const char* text) {
    return QLatin1String(text);
}

// Maps the server's final states to end reasons; the live states give other, and _tick only calls
// this once live() is false.
CallEndReason reasonOfServerState(CallState state) {
    switch (state) {
        case CallState::declined:
            return CallEndReason::declined;
        case CallState::missed:
            return CallEndReason::missed;
        case CallState::ended:
            return CallEndReason::ended;
        case CallState::ringing:
        case CallState::accepted:
        case CallState::other:
            break;
    }
    return CallEndReason::other;
}

}  // namespace

// Each phase has a fixed lower-case word.
QString callPhaseText(CallPhase phase) {
    switch (phase) {
        case CallPhase::ringing:
            return QStringLiteral("ringing");
        case CallPhase::connecting:
            return QStringLiteral("connecting");
        case CallPhase::connected:
            return QStringLiteral("connected");
        case CallPhase::ended:
            return QStringLiteral("ended");
    }
    return QString();
}

// none gives an empty string; every other reason gives a fixed lower-case word.
QString callEndReasonText(CallEndReason reason) {
    switch (reason) {
        case CallEndReason::none:
            return QString();
        case CallEndReason::declined:
            return QStringLiteral("declined");
        case CallEndReason::cancelled:
            return QStringLiteral("cancelled");
        case CallEndReason::ended:
            return QStringLiteral("ended");
        case CallEndReason::media:
            return QStringLiteral("media");
        case CallEndReason::elsewhere:
            return QStringLiteral("elsewhere");
        case CallEndReason::missed:
            return QStringLiteral("missed");
        case CallEndReason::other:
            return QStringLiteral("other");
    }
    return QString();
}

// A null engine makes _doOpenMedia take the shared GstMediaEngine on first use.
CallSession::CallSession(CallInfo call, ChatStore& store, ChatService& service, QObject* parent)
    : CallSession(std::move(call), store, service, nullptr, parent) {}

CallSession::CallSession(CallInfo call, ChatStore& store, ChatService& service,
                         std::shared_ptr<MediaEngine> engine, QObject* parent)
    : QObject(parent),
      call_(std::move(call)),
      store_(store),
      service_(service),
      engine_(std::move(engine)),
      localRenderer_(new VideoRenderer(this)),
      remoteRenderer_(new VideoRenderer(this)) {}

// Closes without notifying, keeping any reason already set and using ended otherwise.
CallSession::~CallSession() {
    // Devices are released even when the owner forgot dispose().
    _close(endReason_ == CallEndReason::none ? CallEndReason::ended : endReason_, false);
}

bool CallSession::secret() const {
    const Chat* chat = store_.chat(call_.chatId);
    return chat && chat->kind == ChatKind::secret;
}

// After _close, _pc is reset, so the counts captured at close are reported.
quint64 CallSession::remoteAudioBuffers() const {
    return _pc ? _pc->remoteAudioBuffers() : audioBuffersAtClose_;
}

quint64 CallSession::remoteVideoFrames() const {
    return _pc ? _pc->remoteVideoFrames() : videoFramesAtClose_;
}

// ---------------------------------------------------------------------------------------------
// Actions

QCoro::Task<> CallSession::init() {
    const bool local = localRenderer_->initialize();
    // The remote renderer is initialized only if the local one succeeded; if either fails, neither
    // stream is shown in a renderer.
    const bool remote = local && remoteRenderer_->initialize();
    _renderersReady = local && remote;
    // The speaker starts on for video calls and off for voice calls.
    speaker_ = video();
    // Polling starts at the fast pace while the call rings.
    _schedule(true);
    co_return;
}

QCoro::Task<> CallSession::accept() {
    // Only a ringing call that is still open can be accepted, so a second accept does nothing.
    if (state_ != CallPhase::ringing || _closed) {
        co_return;
    }
    QPointer self(this);
    // The phase changes before the request, so watchers see connecting at once.
    state_ = CallPhase::connecting;
    _notify();
    bool failed = false;
    try {
        CallInfo accepted = co_await service_.acceptCall(call_.id);
        if (!self || _closed) {
            co_return;
        }
        call_ = std::move(accepted);
        // The answering side opens its media before the offer arrives; a failure of either the
        // request or the media ends the call through _fail with the media reason.
        co_await _openMedia();
    } catch (...) {
        failed = true;
    }
    // Checked after the catch, since the session may have been destroyed while the request or
    // media setup was pending.
    if (!self) {
        co_return;
    }
    if (failed) {
        co_await _fail();
    }
}

QCoro::Task<> CallSession::decline() {
    if (_closed) {
        co_return;
    }
    // The call closes as declined even when the request fails.
    co_await _closeAfter(service_.declineCall(call_.id), CallEndReason::declined);
}

QCoro::Task<> CallSession::_closeAfter(QCoro::Task<QJsonObject> request, CallEndReason reason) {
    QPointer self(this);
    try {
        co_await std::move(request);
    } catch (...) {
        // The call ends here whatever the server made of it.
    }
    if (self) {
        _close(reason);
    }
}

QCoro::Task<> CallSession::hangUp() {
    if (_closed) {
        co_return;
    }
    QPointer self(this);
    try {
        co_await service_.endCall(call_.id);
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    // Hanging up an outgoing call that still rings counts as cancelled; every other hang-up counts
    // as ended.
    const bool cancelled = state_ == CallPhase::ringing && call_.outgoing;
    _close(cancelled ? CallEndReason::cancelled : CallEndReason::ended);
}

void CallSession::toggleMute() {
    // The flag is kept even before there is a stream; _doOpenMedia applies it when the stream
    // arrives.
    muted_ = !muted_;
    if (_stream) {
        _stream->setAudioEnabled(!muted_);
    }
    _notify();
}

void CallSession::toggleCamera() {
    cameraOff_ = !cameraOff_;
    if (_stream) {
        _stream->setVideoEnabled(!cameraOff_);
    }
    _notify();
}

void CallSession::toggleSpeaker() {
    speaker_ = !speaker_;
    if (_pc) {
        _pc->setSpeaker(speaker_);
    }
    _notify();
}

// A second dispose does nothing. After the first, blockSignals silences every signal of this
// object, and _notify checks disposed_ as well.
void CallSession::dispose() {
    if (disposed_) {
        return;
    }
    _close(endReason_ == CallEndReason::none ? CallEndReason::ended : endReason_, false);
    if (_renderersReady) {
        localRenderer_->dispose();
        remoteRenderer_->dispose();
    }
    disposed_ = true;
    blockSignals(true);
}

void CallSession::_notify() {
    if (!disposed_) {
        emit changed();
    }
}

// ---------------------------------------------------------------------------------------------
// Polling

void CallSession::_schedule(bool fast) {
    // Any earlier timer is stopped and dropped first, so only one timer drives _tick; after close
    // no new timer is made.
    if (_pollTimer) {
        _pollTimer->stop();
        _pollTimer->deleteLater();
        _pollTimer = nullptr;
    }
    if (_closed) {
        return;
    }
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(fast ? timings_.fastPollMs : timings_.slowPollMs);
    connect(_pollTimer, &QTimer::timeout, this, [this] { _tick(); });
    _pollTimer->start();
}

QCoro::Task<> CallSession::_tick() {
    // _busy keeps polls from overlapping when one takes longer than the interval: ticks that
    // arrive meanwhile are dropped, and signals are handled in order.
    if (_busy || _closed) {
        co_return;
    }
    _busy = true;
    QPointer self(this);
    try {
        CallPoll poll = co_await service_.callSignals(call_.id, _after);
        if (!self) {
            co_return;
        }
        if (!_closed) {
            call_ = std::move(poll.call);
            // The server's end state is checked first; a call that is still live but not here was
            // taken on another device.
            if (!call_.live()) {
                _close(reasonOfServerState(call_.state));
            } else if (!call_.here) {
                _close(CallEndReason::elsewhere);
            } else {
                // The caller sends its offer once the server shows the call accepted; _offered
                // prevents a second offer on later ticks.
                if (call_.outgoing && call_.state == CallState::accepted && !_offered) {
                    state_ = CallPhase::connecting;
                    _notify();
                    co_await _sendOffer();
                    if (!self) {
                        co_return;
                    }
                }
                for (const CallSignal& signal : poll.signalList) {
                    if (_closed) {
                        break;
                    }
                    // _after moves forward before the signal is handled, so a signal whose
                    // handling throws is not fetched again.
                    _after = signal.id;
                    co_await _onSignal(signal.type, signal.data);
                    if (!self) {
                        co_return;
                    }
                }
            }
        }
    } catch (...) {
        // A failed poll is dropped without a word; the next tick tries again.
        if (!self) {
            // An exception from _onSignal or _sendOffer also lands here, so _busy is reset below
            // and polling goes on.
            co_return;
        }
    }
    _busy = false;
    if (_pollTimer && !_closed) {
        // Connecting uses connectingPollMs and connected uses slowPollMs; ringing uses fastPollMs.
        const int pace = state_ == CallPhase::connecting  ? timings_.connectingPollMs
                         : state_ == CallPhase::connected ? timings_.slowPollMs
                                                          : timings_.fastPollMs;
        if (_pollTimer->interval() != pace) {
            _pollTimer->setInterval(pace);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Signals

std::optional<QJsonObject> CallSession::_read(const QString& data) const {
    QString text = data;
    // Sealed text is opened with the chat's keys; if opening throws or gives nothing, the signal
    // is dropped.
    if (SecretKeys::isCipher(text)) {
        std::optional<QString> opened;
        try {
            opened = store_.openFor(call_.chatId, text);
        } catch (...) {
        }
        if (!opened) {
            return std::nullopt;
        }
        text = *opened;
    } else if (secret()) {
        // In a secret chat the descriptions travel sealed: a plain one did not come from the
        // peer's device and could carry someone else's keys.
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Anything that is not a JSON object is dropped, as is a sealed or secret-chat rule failure
    // above.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QCoro::Task<> CallSession::_onSignal(QString type, QString data) {
    const std::optional<QJsonObject> payload = _read(data);
    if (!payload) {
        co_return;
    }
    QPointer self(this);
    const QString sdp = payload->value(L1("sdp")).toString();
    const QString sdpType = payload->value(L1("type")).toString();
    if (type == L1("offer")) {
        // Only the answering side takes an offer, only once (_answered), and only when the
        // payload's own type matches and the sdp is not empty.
        if (call_.outgoing || _answered || sdpType != L1("offer") || sdp.isEmpty()) {
            co_return;
        }
        co_await _openMedia();
        if (!self || _closed || !_pc) {
            co_return;
        }
        // A local copy keeps the connection alive across the awaits, even if _close resets _pc
        // meanwhile.
        std::shared_ptr<PeerConnection> pc = _pc;
        const SessionDescription remote{sdpType, sdp};
        QCoro::Task<> applying = pc->setRemoteDescription(remote);
        co_await std::move(applying);
        if (!self || _closed) {
            co_return;
        }
        SessionDescription answer = co_await pc->createAnswer();
        if (!self || _closed) {
            co_return;
        }
        co_await pc->setLocalDescription(answer);
        if (!self || _closed) {
            co_return;
        }
        // The description sent is read after gathering, so it carries the candidates gathered so
        // far.
        co_await _gathered();
        if (!self || _closed) {
            co_return;
        }
        _answered = true;
        const std::optional<SessionDescription> local = pc->localDescription();
        if (!local) {
            throw std::runtime_error("no local description");
        }
        const QString signalType = QStringLiteral("answer");
        QCoro::Task<> sending = _send(signalType, *local);
        co_await std::move(sending);
    } else if (type == L1("answer")) {
        // The caller applies one answer only; _answerApplied is set before the await, so an answer
        // arriving during it is ignored.
        if (!call_.outgoing || !_pc || _answerApplied || sdpType != L1("answer") || sdp.isEmpty()) {
            co_return;
        }
        _answerApplied = true;
        std::shared_ptr<PeerConnection> pc = _pc;
        const SessionDescription remote{sdpType, sdp};
        QCoro::Task<> applying = pc->setRemoteDescription(remote);
        co_await std::move(applying);
    } else if (type == L1("ice")) {
        if (!_pc) {
            co_return;
        }
        const QJsonValue candidate = payload->value(L1("candidate"));
        const QJsonValue index = payload->value(L1("sdpMLineIndex"));
        // A candidate needs a string and a numeric line index; a missing sdpMid becomes an empty
        // string.
        if (!candidate.isString() || !index.isDouble()) {
            co_return;
        }
        _pc->addIceCandidate(IceCandidate{candidate.toString(),
                                          payload->value(L1("sdpMid")).toString(), index.toInt()});
    }
}

QCoro::Task<> CallSession::_send(QString type, SessionDescription description) {
    QJsonObject object;
    object.insert(L1("type"), description.type);
    object.insert(L1("sdp"), description.sdp);
    // Builds the same {type, sdp} object that _read parses, sealed in secret chats.
    QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (secret()) {
        text = store_.sealFor(call_.chatId, text);
    }
    co_await service_.callSignal(call_.id, type, text);
}

QCoro::Task<> CallSession::_sendOffer() {
    // Set before anything else, so a failed offer is not retried on the next tick; the failure
    // ends the call through _fail instead.
    _offered = true;
    QPointer self(this);
    bool failed = false;
    try {
        co_await _openMedia();
        if (!self || _closed || !_pc) {
            co_return;
        }
        std::shared_ptr<PeerConnection> pc = _pc;
        SessionDescription offer = co_await pc->createOffer(true, video());
        if (!self || _closed) {
            co_return;
        }
        co_await pc->setLocalDescription(offer);
        if (!self || _closed) {
            co_return;
        }
        co_await _gathered();
        if (!self || _closed) {
            co_return;
        }
        const std::optional<SessionDescription> local = pc->localDescription();
        if (!local) {
            throw std::runtime_error("no local description");
        }
        const QString signalType = QStringLiteral("offer");
        QCoro::Task<> sending = _send(signalType, *local);
        co_await std::move(sending);
    } catch (...) {
        failed = true;
    }
    if (self && failed) {
        co_await _fail();
    }
}

// ---------------------------------------------------------------------------------------------
// Media

QCoro::Task<> CallSession::_openMedia() {
    QPointer self(this);
    // none runs the setup; running waits for the first run to settle; done or failed goes straight
    // to the check below. For example, accept and an incoming offer both call this, and the second
    // waits. Every caller throws unless the outcome is done.
    if (_mediaSetup == MediaSetup::none) {
        _mediaSetup = MediaSetup::running;
        bool ok = true;
        try {
            co_await _doOpenMedia();
        } catch (...) {
            ok = false;
        }
        if (!self) {
            co_return;
        }
        // A session closed during setup counts as failed.
        _mediaSetup = ok && !_closed ? MediaSetup::done : MediaSetup::failed;
        emit mediaSetupSettled();
    } else if (_mediaSetup == MediaSetup::running) {
        co_await qCoro(this, &CallSession::mediaSetupSettled);
        if (!self) {
            co_return;
        }
    }
    if (_mediaSetup != MediaSetup::done) {
        throw std::runtime_error("media set-up failed");
    }
}

QCoro::Task<> CallSession::_doOpenMedia() {
    QPointer self(this);
    if (!engine_) {
        engine_ = GstMediaEngine::shared();
    }
    QList<QJsonObject> iceServers = co_await service_.iceServers();
    if (!self || _closed) {
        co_return;
    }
    MediaConstraints constraints;
    constraints.audio = true;
    constraints.video = video();
    std::shared_ptr<MediaEngine> engine = engine_;
    std::shared_ptr<LocalStream> stream = co_await engine->getUserMedia(constraints);
    // The new stream is stopped if the session is gone or closed by the time it arrives, so the
    // devices are not held.
    if (!self) {
        stream->stop();
        co_return;
    }
    if (_closed) {
        stream->stop();
        co_return;
    }
    _stream = stream;
    // Mute and camera choices made before the stream existed take effect here.
    _stream->setAudioEnabled(!muted_);
    _stream->setVideoEnabled(!cameraOff_);
    if (_renderersReady) {
        _stream->showIn(localRenderer_);
    }
    _pc = engine->createPeerConnection(iceServers);
    if (_renderersReady) {
        _pc->showRemoteIn(remoteRenderer_);
    }
    _pc->addStream(_stream);
    connect(_pc.get(), &PeerConnection::trackAdded, this, &CallSession::_onTrack);
    connect(_pc.get(), &PeerConnection::connectionStateChanged, this,
            &CallSession::_onConnectionState);
    connect(_pc.get(), &PeerConnection::mediaReceived, this, [this] {
        if (!disposed_) {
            emit mediaReceived();
        }
    });
    // A failure to set the speaker does not fail the media setup.
    try {
        _pc->setSpeaker(speaker_);
    } catch (...) {
    }
}

// Waits until gathering is complete or gatherCapMs has passed. For example, with a cap of 3000 and
// 1200 already elapsed, the next wait lasts at most 1800; a timed-out wait ends the loop and
// whatever was gathered is used.
QCoro::Task<> CallSession::_gathered() {
    std::shared_ptr<PeerConnection> pc = _pc;
    if (!pc || pc->gatheringState() == L1("complete")) {
        co_return;
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 cap = timings_.gatherCapMs;
    // Only the local copy of the connection is used from here on: the session may go while
    // this waits.
    while (pc->gatheringState() != L1("complete")) {
        const qint64 left = cap - clock.elapsed();
        if (left <= 0) {
            break;
        }
        const std::chrono::milliseconds timeout(left);
        auto waiting = qCoro(pc.get(), &PeerConnection::gatheringStateChanged, timeout);
        auto state = co_await std::move(waiting);
        if (!state) {
            break;
        }
    }
}

void CallSession::_onTrack(const QString& kind) {
    if (_closed) {
        return;
    }
    if (kind == L1("video")) {
        remoteVideo_ = true;
    }
    _notify();
}

void CallSession::_onConnectionState(const QString& state) {
    if (_closed) {
        return;
    }
    // connected cancels any grace timer, and the first time it arrives it records connectedAt_ and
    // moves to slow polling.
    if (state == L1("connected")) {
        if (_graceTimer) {
            _graceTimer->stop();
        }
        if (state_ != CallPhase::connected) {
            state_ = CallPhase::connected;
            connectedAt_ = QDateTime::currentDateTime();
            _schedule(false);
            _notify();
        }
    } else if (state == L1("failed")) {
        // failed hangs up at once; disconnected starts or restarts the grace timer, which a later
        // connected stops.
        hangUp();
    } else if (state == L1("disconnected")) {
        if (!_graceTimer) {
            _graceTimer = new QTimer(this);
            _graceTimer->setSingleShot(true);
            connect(_graceTimer, &QTimer::timeout, this, &CallSession::_onGraceTimeout);
        }
        _graceTimer->start(timings_.graceMs);
    }
}

void CallSession::_onGraceTimeout() {
    hangUp();
}

QCoro::Task<> CallSession::_fail() {
    if (_closed) {
        co_return;
    }
    co_await _closeAfter(service_.endCall(call_.id), CallEndReason::media);
}

// A second call returns at once. Used with notify false by the destructor and dispose, where no
// change signal is wanted.
void CallSession::_close(CallEndReason reason, bool notify) {
    if (_closed) {
        return;
    }
    // Set first, so anything reached while tearing down sees the session closed.
    _closed = true;
    if (_pollTimer) {
        _pollTimer->stop();
        _pollTimer->deleteLater();
        _pollTimer = nullptr;
    }
    if (_graceTimer) {
        _graceTimer->stop();
    }
    endReason_ = reason;
    state_ = CallPhase::ended;
    if (_pc) {
        // The counts are captured before _pc is reset, and its signals are disconnected, so no
        // callback reaches this session after close.
        audioBuffersAtClose_ = _pc->remoteAudioBuffers();
        videoFramesAtClose_ = _pc->remoteVideoFrames();
        disconnect(_pc.get(), nullptr, this, nullptr);
    }
    // Errors from stopping or closing are swallowed, so the references below are still cleared.
    try {
        if (_stream) {
            _stream->stop();
        }
        if (_pc) {
            _pc->close();
        }
    } catch (...) {
    }
    _stream.reset();
    _pc.reset();
    if (notify) {
        _notify();
    }
}

}  // namespace tovio

#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tovio {

// A player for one audio or video source: a network address sent with request headers, or a
// local file. Everything happens on the thread that made it (the UI thread); the signals arrive
// there too. Video frames are handed over as images, so a painted widget of ours shows them.
//
// After `openUrl` or `openFile` the player prepares in the background (state `loading`) and
// then stands paused at the start (state `ready`), or ends in `failed` with a text for the user.
// `play` may be called at once; playing then starts as soon as the source is ready.
class MediaPlayer : public QObject {
    Q_OBJECT

  public:
    enum class State { idle, loading, ready, playing, paused, ended, failed };
    Q_ENUM(State)
    using Headers = QMap<QString, QString>;

    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Opens a source; a player opens one source in its life.
    virtual void openUrl(const QString& url, const Headers& headers = {}) = 0;
    virtual void openFile(const QString& path) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Jumps to `ms` milliseconds, held between 0 and the duration once it is known.
    virtual void seek(qint64 ms) = 0;
    // 0 (silent) … 1 (full).
    virtual void setVolume(double volume) = 0;
    // Playback rate, 1 for normal speed.
    virtual void setSpeed(double speed) = 0;

    virtual State state() const = 0;
    bool isPlaying() const { return state() == State::playing; }
    // Milliseconds; the duration is 0 while it is not known.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // How far the source is loaded, in milliseconds from the start (the duration for a file).
    virtual qint64 buffered() const = 0;
    // Width divided by height of the video; 0 for none or unknown.
    virtual double aspectRatio() const = 0;
    // The latest video frame; a null image before the first one or for audio.
    virtual QImage frame() const = 0;
    // The text of the failure, empty unless `failed`.
    virtual QString errorText() const = 0;

  signals:
    void stateChanged(tovio::MediaPlayer::State state);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void frameChanged();
    // The end of the source was reached (the state is `ended`).
    void ended();
    // Preparing or playing failed; `text` is for the user.
    void failed(const QString& text);
};

// A new player on the media back end of this build.
std::unique_ptr<MediaPlayer> makeMediaPlayer(QObject* parent = nullptr);

// A player bound to a temporary copy of opened (secret) bytes, and the function that deletes
// that copy. The copy is readable by the user only and lives in a folder of its own under the
// temporary folder; `cleanSecretTemp` removes what a crash left there. The caller plays and
// destroys the player and then calls `cleanup` (which never fails; a copy already gone is fine).
struct BytesPlayer {
    std::unique_ptr<MediaPlayer> player;
    std::function<void()> cleanup;
};
// Throws std::runtime_error when the copy cannot be written.
BytesPlayer playerForBytes(const QByteArray& bytes, const QString& ext, QObject* parent = nullptr);
// Deletes the temporary copies left over from runs that have ended: the secret copies and the
// copies handed to other apps. Called once at start-up.
void cleanSecretTemp();

}  // namespace tovio

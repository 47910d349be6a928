#include "platform/media_player.h"

#include <QTimer>

namespace tovio {

namespace {

// Stands in until the GStreamer player is built: every source fails at once.
class UnavailablePlayer final : public MediaPlayer {
  public:
    using MediaPlayer::MediaPlayer;

    void openUrl(const QString&, const Headers&) override { fail(); }
    void openFile(const QString&) override { fail(); }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    void setVolume(double) override {}
    void setSpeed(double) override {}
    State state() const override { return state_; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
    qint64 buffered() const override { return 0; }
    double aspectRatio() const override { return 0; }
    QImage frame() const override { return {}; }
    QString errorText() const override { return error_; }

  private:
    void fail() {
        state_ = State::loading;
        QTimer::singleShot(0, this, [this] {
            state_ = State::failed;
            error_ = QStringLiteral("Media playing is not available.");
            emit stateChanged(state_);
            emit failed(error_);
        });
    }
    State state_ = State::idle;
    QString error_;
};

}  // namespace

std::unique_ptr<MediaPlayer> makeMediaPlayer(QObject* parent) {
    return std::make_unique<UnavailablePlayer>(parent);
}

BytesPlayer playerForBytes(const QByteArray&, const QString&, QObject* parent) {
    return {makeMediaPlayer(parent), [] {}};
}

void cleanSecretTemp() {}

}  // namespace tovio

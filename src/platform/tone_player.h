#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace tovio {

// Plays one packaged sound in a loop until stopped or destroyed: the ring and ringback tones of
// a call. The sound goes to the default output; the environment variable TOVIO_AUDIO_SINK names
// another GStreamer sink element (tests set "fakesink", which keeps the pace of a real output
// without making a sound). Every failure is silent: the player then simply does not sound.
class TonePlayer : public QObject {
    Q_OBJECT

  public:
    explicit TonePlayer(QString file, QObject* parent = nullptr);
    ~TonePlayer() override;
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Starts playing from the beginning, looping; false when the file cannot be played (it is
    // missing, or no pipeline could be built). An error found later stops the player.
    bool play();
    // Stops and releases the output; play() starts again from the beginning.
    void stop();
    bool playing() const { return pipeline_ != nullptr; }
    // How many times the sound has run to its end and started over.
    int loops() const { return loops_; }
    QString file() const { return file_; }

    // A packaged sound: assets/sounds/`name` beside the executable.
    static QString soundFile(const QString& name);

  signals:
    // The player stopped on an error of the pipeline (an unreadable file, a lost output).
    void failed();

  private:
    void drainBus();

    QString file_;
    void* pipeline_ = nullptr;  // GstElement*, kept out of this header
    QTimer bus_;
    int loops_ = 0;
};

}  // namespace tovio

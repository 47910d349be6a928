#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>

#include "platform/media_player.h"

class QTimer;

namespace tovio {

// The player on GStreamer's playbin. Request headers go to the HTTP source when it is set up
// (the cookie through its cookie list); video frames come through an app sink as images; the
// sound goes to the desktop's output or the sink named by TOVIO_AUDIO_SINK. Bus messages and
// frame notices are carried to the player's thread.
class GstMediaPlayer final : public MediaPlayer {
    Q_OBJECT

  public:
    explicit GstMediaPlayer(QObject* parent = nullptr);
    ~GstMediaPlayer() override;

    void openUrl(const QString& url, const Headers& headers = {}) override;
    void openFile(const QString& path) override;
    void play() override;
    void pause() override;
    void seek(qint64 ms) override;
    void setVolume(double volume) override;
    void setSpeed(double speed) override;
    State state() const override;
    qint64 position() const override;
    qint64 duration() const override;
    qint64 buffered() const override;
    double aspectRatio() const override;
    QImage frame() const override;
    QString errorText() const override;

  private:
    struct Frames;

    static void onSourceSetup(GstElement* playbin, GstElement* source, gpointer self);
    static GstBusSyncReply onBus(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer self);
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self);

    void start(const QString& uri);
    void takeFrame(GstSample* sample);
    void handle(GstMessage* message);
    void seekTo(qint64 ms);
    void tick();
    void readPosition();
    void readDuration();
    void setState(State state);
    void fail(const QString& text);

    GstElement* pipeline_ = nullptr;
    Headers headers_;
    bool isFile_ = false;
    std::unique_ptr<Frames> frames_;
    QTimer* ticker_;
    State state_ = State::idle;
    QString error_;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    double volume_ = 1;
    double speed_ = 1;
    bool wantPlay_ = false;
    bool seeking_ = false;
};

}  // namespace tovio

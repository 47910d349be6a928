#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tovio {

// There is no microphone to record from.
struct NoMicrophone : std::runtime_error {
    NoMicrophone() : std::runtime_error("No microphone was found.") {}
};

// The GStreamer source description of the microphone: TOVIO_AUDIO_SOURCE when set, else the
// default microphone; empty when there is none.
QByteArray microphoneSource();

// Records the microphone into an AAC-LC .m4a file: 128 kbit/s, 44.1 kHz, 2 channels, no gain
// control, echo cancellation or noise suppression. The source is the default microphone, or
// the GStreamer source description in TOVIO_AUDIO_SOURCE (for example
// "audiotestsrc is-live=true"). A recording that fails half-way deletes its file and reports
// `failed`.
class AudioRecorder : public QObject {
    Q_OBJECT

  public:
    explicit AudioRecorder(QObject* parent = nullptr);
    ~AudioRecorder() override;

    // The file a new voice note is recorded to: "voice_", the time in milliseconds since the
    // epoch, ".m4a", in this run's private temporary folder (a recording in a secret chat is
    // plain sound until it is sealed for sending, so it gets the same care as opened files).
    // Throws std::runtime_error when that folder cannot be made.
    static QString newVoicePath();

    // Starts recording to `path`. Throws NoMicrophone without a microphone and
    // std::runtime_error when the recording cannot start (no file is left then).
    void start(const QString& path);
    // Ends the recording and yields its file, or none when nothing usable was recorded.
    std::optional<QString> stop();
    // Ends the recording and deletes its file.
    void cancel();
    bool isRecording() const { return pipeline_ != nullptr; }

  signals:
    // The recording broke off; its file is already deleted.
    void failed(const QString& text);

  private:
    struct Pipeline;
    void broke(const QString& text);
    void teardown();

    Pipeline* pipeline_ = nullptr;
    QString path_;
};

}  // namespace tovio

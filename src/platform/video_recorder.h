#pragma once

#include <QByteArray>
#include <QString>

namespace tovio {

// Records a short video from the camera (or the GStreamer source description in
// TOVIO_CAMERA_SOURCE) with the sound of the microphone (or TOVIO_AUDIO_SOURCE; without either
// the video is silent): VP8 and Opus in WebM. The file is written to this run's private
// temporary folder, as a recording in a secret chat is plain picture and sound until it is
// sealed for sending, and it is deleted however the recording ends: stop() hands back its
// bytes instead.
class VideoRecorder {
  public:
    VideoRecorder() = default;
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Starts recording. Throws NoCamera without a camera and std::runtime_error when the
    // recording cannot start (no file is left then).
    void start();
    // Ends the recording and yields the WebM bytes. Throws std::runtime_error when the
    // recording broke off or nothing usable was recorded.
    QByteArray stop();
    // Ends the recording without keeping it.
    void cancel();

    bool isRecording() const { return pipeline_ != nullptr; }
    // The file being recorded to; empty when not recording.
    QString path() const { return path_; }

  private:
    struct Pipeline;
    void teardown();

    Pipeline* pipeline_ = nullptr;
    QString path_;
};

}  // namespace tovio

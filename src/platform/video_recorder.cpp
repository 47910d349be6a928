/*
 * Records camera video, with microphone sound when a source is given, into a WebM file in the
 * private temporary folder through a GStreamer pipeline. start() builds the description, sets the
 * file path and waits up to five seconds for the pipeline to reach PLAYING. stop() sends
 * end-of-stream so the muxer closes the file, then reads the bytes and deletes the file; cancel()
 * only tears down and deletes. Pipeline owns the element and stops it when deleted, which
 * teardown() does. A non-null pipeline_ means a recording runs, and path_ names its file.
 */
#include "platform/video_recorder.h"

#include <gst/gst.h>

#include <QDateTime>
#include <QFile>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/audio_recorder.h"
#include "platform/camera.h"
#include "platform/gst_init.h"
#include "platform/secret_temp.h"

namespace tovio {

namespace {

// How long starting and finishing the file may take before it counts as failed.
constexpr GstClockTime kStartWait = 5 * GST_SECOND;
// How long stop() waits, after sending end-of-stream, for the end or an error to reach the bus.
constexpr GstClockTime kFinishWait = 5 * GST_SECOND;

// Takes the text from the GError of an error message, or `otherwise` when it carries none; the
// message must be of the error type.
std::string errorText(GstMessage* message, const char* otherwise) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error ? error->message : otherwise;
    if (error) {
        g_error_free(error);
    }
    return text;
}

// The first error waiting on the bus, if any.
std::optional<std::string> pendingError(GstBus* bus, const char* otherwise) {
    // The filtered pop discards any non-error messages ahead of the error and takes only one
    // error.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!message) {
        return std::nullopt;
    }
    std::string text = errorText(message, otherwise);
    gst_message_unref(message);
    return text;
}

}  // namespace

struct VideoRecorder::Pipeline {
    GstElement* element = nullptr;
    ~Pipeline() {
        if (element) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        }
    }
};

VideoRecorder::~VideoRecorder() {
    cancel();
}

void VideoRecorder::start() {
    // Throws before anything is built, so the running recording is left untouched.
    if (pipeline_) {
        throw std::runtime_error("A recording is already running.");
    }
    const QByteArray camera = cameraSource();
    const QByteArray microphone = microphoneSource();
    QByteArray description = camera +
                             " ! videoconvert ! queue ! vp8enc deadline=1 ! queue"
                             " ! webmmux name=mux ! filesink name=file";
    // The audio branch ends in "mux.", which links it to the muxer named mux, so both streams go
    // into one file.
    if (!microphone.isEmpty()) {
        description += " " + microphone +
                       " ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2"
                       " ! queue ! opusenc ! queue ! mux.";
    }
    GError* error = nullptr;
    GstElement* element = gst_parse_launch(description.constData(), &error);
    // A parse error is thrown with its own message; a partial pipeline is released first.
    if (error) {
        const std::string text = error->message;
        g_error_free(error);
        if (element) {
            gst_object_unref(element);
        }
        throw std::runtime_error(text);
    }
    auto pipeline = std::make_unique<Pipeline>();
    // From here, the unique_ptr stops and frees the pipeline on every exit until release() hands
    // it over.
    pipeline->element = GST_ELEMENT(gst_object_ref_sink(element));
    // The name is "video_" followed by the milliseconds since the epoch and ".webm".
    const QString path = secretTempFolder() + QStringLiteral("/video_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         QStringLiteral(".webm");
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline->element), "file");
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(file);

    GstBus* bus = gst_element_get_bus(pipeline->element);
    // Releases the bus, frees the pipeline, removes any partial file and throws; since it always
    // throws, no code after a call runs.
    const auto fail = [&](const std::string& text) {
        gst_object_unref(bus);
        pipeline.reset();
        QFile::remove(path);
        throw std::runtime_error(text);
    };
    constexpr const char* kNoStart = "The recording could not start.";
    // A failure reported at once is explained by an error waiting on the bus when there is one,
    // else by the generic text.
    if (gst_element_set_state(pipeline->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(pendingError(bus, kNoStart).value_or(kNoStart));
    }
    // Wait until the pipeline runs (or refuses to), so a start that fails is reported here.
    const GstClockTime until = gst_util_get_timestamp() + kStartWait;
    // Each pass reads the state without waiting, checks for errors first so an error wins over
    // reaching PLAYING, then blocks up to 20 ms for a state change instead of spinning.
    for (;;) {
        GstState now = GST_STATE_NULL;
        gst_element_get_state(pipeline->element, &now, nullptr, 0);
        if (auto text = pendingError(bus, kNoStart)) {
            fail(*text);
        }
        if (now == GST_STATE_PLAYING) {
            break;
        }
        if (gst_util_get_timestamp() > until) {
            fail(kNoStart);
        }
        GstMessage* change =
            gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND, GST_MESSAGE_STATE_CHANGED);
        if (change) {
            gst_message_unref(change);
        }
    }
    gst_object_unref(bus);
    // The object takes the pipeline and path only after a successful start.
    pipeline_ = pipeline.release();
    path_ = path;
}

QByteArray VideoRecorder::stop() {
    if (!pipeline_) {
        throw std::runtime_error("Nothing is being recorded.");
    }
    GstElement* element = pipeline_->element;
    GstBus* bus = gst_element_get_bus(element);
    // An error while recording (the camera unplugged, say) is still waiting on the bus.
    constexpr const char* kBroken = "The recording failed.";
    // With an error already on the bus, no end-of-stream is sent and that error is thrown.
    std::optional<std::string> failure = pendingError(bus, kBroken);
    if (!failure) {
        // The muxer finishes the file when the stream ends.
        gst_element_send_event(element, gst_event_new_eos());
        // Waits up to kFinishWait for whichever comes first, the end of the stream or an error.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, kFinishWait, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message) {
            failure = "The recording could not be finished.";
        } else {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                failure = errorText(message, kBroken);
            }
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
    // The path is taken and cleared before teardown, so path() is empty from here.
    const QString path = std::exchange(path_, QString());
    // The pipeline is stopped and freed before reading, so the sink no longer holds the file.
    teardown();
    QByteArray bytes;
    QFile file(path);
    if (!failure && file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    // The file is removed in every case, whether it was read or not.
    QFile::remove(path);
    if (failure) {
        throw std::runtime_error(*failure);
    }
    // An empty file or one that failed to open counts as nothing recorded.
    if (bytes.isEmpty()) {
        throw std::runtime_error("Nothing was recorded.");
    }
    return bytes;
}

void VideoRecorder::cancel() {
    if (!pipeline_) {
        return;
    }
    teardown();
    QFile::remove(std::exchange(path_, QString()));
}

void VideoRecorder::teardown() {
    // delete runs Pipeline's destructor, which sets the element to NULL and unreferences it;
    // pipeline_ is null first.
    delete std::exchange(pipeline_, nullptr);
}

}  // namespace tovio

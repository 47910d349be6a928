/*
 * Records microphone sound to an AAC file in an MP4 container through a GStreamer pipeline built
 * from a text description. start builds the pipeline, waits until it plays, and from then routes
 * errors from streaming threads to the recorder's own thread through broke, which cancels and
 * emits failed. stop sends end-of-stream so the muxer finishes the file, then keeps it only when
 * it ended cleanly and is not empty. cancel and the destructor discard the recording and its
 * ".part" scratch file. A non-null pipeline_ is what marks a recording as running.
 */
#include "platform/audio_recorder.h"

#include <gst/gst.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <memory>

#include "platform/gst_init.h"
#include "platform/secret_temp.h"

namespace tovio {

namespace {

// How long starting and finishing the file may take before it counts as failed.
constexpr GstClockTime kStartWait = 3 * GST_SECOND;
// Bounds how long stop waits for end-of-stream or an error.
constexpr GstClockTime kFinishWait = 3 * GST_SECOND;

QString errorText(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    // Falls back to a generic text when the message carries no GError.
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("Recording failed.");
    if (error) {
        g_error_free(error);
    }
    return text;
}

// For example "/x/voice_1.m4a" gives "/x/voice_1.m4a.part".
QString scratchOf(const QString& path) {
    return path + QStringLiteral(".part");
}

void removeRecording(const QString& path) {
    QFile::remove(path);
    QFile::remove(scratchOf(path));
}

}  // namespace

// TOVIO_AUDIO_SOURCE, when set, is used as the first element of the pipeline description.
// Otherwise autoaudiosrc is chosen only when an "Audio/Source" device is present. An empty result
// makes start throw NoMicrophone.
QByteArray microphoneSource() {
    ensureGstInit();
    QByteArray source = qgetenv("TOVIO_AUDIO_SOURCE");
    if (source.isEmpty() && gstDevicePresent("Audio/Source")) {
        source = "autoaudiosrc";
    }
    return source;
}

struct AudioRecorder::Pipeline {
    GstElement* element = nullptr;
    // Clears the sync handler first so no more broke calls are queued for the recorder. Setting
    // NULL stops the streaming threads before the last reference is dropped.
    ~Pipeline() {
        if (element) {
            GstBus* bus = gst_element_get_bus(element);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        }
    }
};

AudioRecorder::AudioRecorder(QObject* parent) : QObject(parent) {}

AudioRecorder::~AudioRecorder() {
    cancel();
}

QString AudioRecorder::newVoicePath() {
    // Named by the millisecond clock, so two calls in the same millisecond give the same path.
    return secretTempFolder() + QStringLiteral("/voice_") +
           QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".m4a");
}

void AudioRecorder::start(const QString& path) {
    if (pipeline_) {
        throw std::runtime_error("A recording is already running.");
    }
    const QByteArray source = microphoneSource();
    if (source.isEmpty()) {
        throw NoMicrophone();
    }
    // Plain capture: no gain control, echo cancellation or noise suppression on the way.
    const QByteArray description =
        source +
        " ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=2"
        " ! avenc_aac bitrate=128000 ! aacparse ! mp4mux faststart=true name=mux"
        " ! filesink name=file";
    GError* error = nullptr;
    GstElement* element = gst_parse_launch(description.constData(), &error);
    // gst_parse_launch can return an element together with an error, so both are released.
    if (error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        if (element) {
            gst_object_unref(element);
        }
        throw std::runtime_error(text.toStdString());
    }
    auto pipeline = std::make_unique<Pipeline>();
    // Takes ownership of the floating reference; the Pipeline now holds the only one.
    pipeline->element = GST_ELEMENT(gst_object_ref_sink(element));
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline->element), "file");
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(file);
    // The muxer's scratch file (the sound before the index is moved to the front) stays beside
    // the recording, in the same private folder, rather than in the process-wide temporary one.
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline->element), "mux");
    g_object_set(mux, "faststart-file", QFile::encodeName(scratchOf(path)).constData(), nullptr);
    gst_object_unref(mux);

    GstBus* bus = gst_element_get_bus(pipeline->element);
    // Releases the bus, stops and destroys the pipeline, deletes partial files and throws.
    // pipeline_ is still unset here, so the recorder stays idle.
    const auto fail = [&](const QString& text) {
        gst_object_unref(bus);
        pipeline.reset();
        removeRecording(path);
        throw std::runtime_error(text.toStdString());
    };
    if (gst_element_set_state(pipeline->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        const QString text =
            message ? errorText(message) : QStringLiteral("The recording could not start.");
        if (message) {
            gst_message_unref(message);
        }
        fail(text);
    }
    // Wait until the pipeline runs (or refuses to), so a start that fails is reported here.
    const GstClockTime until = gst_util_get_timestamp() + kStartWait;
    // Polls without blocking for the state and any queued error. Each pass then waits up to 20 ms
    // for a state change, and gives up after kStartWait.
    for (;;) {
        GstState now = GST_STATE_NULL;
        gst_element_get_state(pipeline->element, &now, nullptr, 0);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        if (message) {
            const QString text = errorText(message);
            gst_message_unref(message);
            fail(text);
        }
        if (now == GST_STATE_PLAYING) {
            break;
        }
        if (gst_util_get_timestamp() > until) {
            fail(QStringLiteral("The recording could not start."));
        }
        GstMessage* change =
            gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND, GST_MESSAGE_STATE_CHANGED);
        if (change) {
            gst_message_unref(change);
        }
    }
    // From now on a failure arrives on a streaming thread and is handled on ours.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer self) {
            // Runs on a streaming thread. The text is read there while the message is alive;
            // invokeMethod with recorder as context runs broke on the recorder's thread. Returning
            // GST_BUS_PASS leaves the message on the bus.
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                auto* recorder = static_cast<AudioRecorder*>(self);
                QMetaObject::invokeMethod(
                    recorder, [recorder, text = errorText(message)] { recorder->broke(text); });
            }
            return GST_BUS_PASS;
        },
        this, nullptr);
    gst_object_unref(bus);
    // Set only after every check has passed, so a throw above leaves no recording running.
    pipeline_ = pipeline.release();
    path_ = path;
}

std::optional<QString> AudioRecorder::stop() {
    if (!pipeline_) {
        return std::nullopt;
    }
    GstElement* element = pipeline_->element;
    GstBus* bus = gst_element_get_bus(element);
    // Cleared first so an error while finishing is handled here instead of reaching broke.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    // The muxer writes the file's index when the stream ends.
    gst_element_send_event(element, gst_event_new_eos());
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kFinishWait, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // A timeout or an error counts as a failed recording.
    const bool finished = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    const QString path = std::exchange(path_, QString());
    teardown();
    QFile::remove(scratchOf(path));
    // An empty file is also discarded.
    if (!finished || QFileInfo(path).size() == 0) {
        removeRecording(path);
        return std::nullopt;
    }
    return path;
}

void AudioRecorder::cancel() {
    if (!pipeline_) {
        return;
    }
    teardown();
    removeRecording(std::exchange(path_, QString()));
}

void AudioRecorder::broke(const QString& text) {
    // The queued call can arrive after stop or cancel already ran, so failed is emitted only for a
    // live recording.
    if (!pipeline_) {
        return;
    }
    cancel();
    emit failed(text);
}

void AudioRecorder::teardown() {
    delete std::exchange(pipeline_, nullptr);
}

}  // namespace tovio

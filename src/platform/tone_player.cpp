/*
 * Plays a WAV file in a loop through a GStreamer pipeline built from a text description, with the
 * output element chosen by an environment variable. play() builds the pipeline, points its source
 * at the file and starts a 40 ms timer. On each tick, drainBus() reads the pipeline's bus:
 * end-of-stream seeks back to zero, and an error stops the player. stop() halts the timer before
 * releasing the pipeline, and play() calls it first, so at most one pipeline is held at a time.
 */
#include "platform/tone_player.h"

#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/gst_init.h"

namespace tovio {

namespace {

// The bus is polled, not watched, so end and error messages are handled on the Qt thread about
// this many milliseconds after they arrive.
constexpr int kBusPollMs = 40;

GstElement* element(void* pipeline) {
    return static_cast<GstElement*>(pipeline);
}

// The sink the environment asks for, when it names a plain element; else the default output.
QByteArray sinkName() {
    const QByteArray wanted = qgetenv("TOVIO_AUDIO_SINK").trimmed();
    // Only lowercase letters, digits and underscores pass, so the value can name one element and
    // cannot add elements or properties to the parsed description; any other value falls back to
    // the default output.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_]+$"));
    if (!wanted.isEmpty() && plain.match(QString::fromLatin1(wanted)).hasMatch()) {
        return wanted;
    }
    return QByteArrayLiteral("autoaudiosink");
}

}  // namespace

TonePlayer::TonePlayer(QString file, QObject* parent) : QObject(parent), file_(std::move(file)) {
    bus_.setInterval(kBusPollMs);
    connect(&bus_, &QTimer::timeout, this, &TonePlayer::drainBus);
}

TonePlayer::~TonePlayer() {
    stop();
}

QString TonePlayer::soundFile(const QString& name) {
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("assets/sounds/") + name);
}

bool TonePlayer::play() {
    stop();
    if (!QFileInfo(file_).isFile()) {
        return false;
    }
    ensureGstInit();
    const QByteArray description =
        "filesrc name=source ! wavparse ! audioconvert ! audioresample ! " + sinkName() +
        " name=output";
    GError* error = nullptr;
    // A pipeline returned together with an error is still treated as a failure, and that partial
    // pipeline is released.
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return false;
    }
    if (!pipeline) {
        return false;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    GstElement* output = gst_bin_get_by_name(GST_BIN(pipeline), "output");
    if (source) {
        g_object_set(source, "location", QFile::encodeName(file_).constData(), nullptr);
        gst_object_unref(source);
    }
    if (output) {
        // A fake output keeps real time, so a tone lasts as long as it would be heard.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(output), "sync")) {
            g_object_set(output, "sync", TRUE, nullptr);
        }
        gst_object_unref(output);
    }
    // A pipeline that refuses to start is set to NULL before it is unreferenced, so its elements
    // let go of the file and the device.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    // pipeline_ is set only once the pipeline runs, so playing() is true only for a started
    // pipeline, and the loop count starts again from zero.
    pipeline_ = pipeline;
    loops_ = 0;
    bus_.start();
    return true;
}

void TonePlayer::stop() {
    // The timer stops even when there is no pipeline, so no later drainBus() runs.
    bus_.stop();
    if (!pipeline_) {
        return;
    }
    GstElement* pipeline = element(pipeline_);
    // Cleared before the pipeline is shut down, so playing() is already false while it is
    // released.
    pipeline_ = nullptr;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

void TonePlayer::drainBus() {
    if (!pipeline_) {
        return;
    }
    GstBus* bus = gst_element_get_bus(element(pipeline_));
    bool broken = false;
    // Each tick empties the queue of end and error messages; the filtered pop discards messages of
    // every other type.
    while (GstMessage* message = gst_bus_pop_filtered(
               bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            // Once an error is seen, a later end-of-stream in the same batch no longer seeks.
            broken = true;
        } else if (!broken) {
            // The end of the sound: start it over.
            ++loops_;
            // A flushing seek to time zero restarts the sound; if the seek is refused, the player
            // stops as on an error.
            if (!gst_element_seek_simple(element(pipeline_), GST_FORMAT_TIME,
                                         static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0)) {
                broken = true;
            }
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // The player stops before emitting, so a slot already sees playing() false and may call play()
    // again.
    if (broken) {
        stop();
        emit failed();
    }
}

}  // namespace tovio

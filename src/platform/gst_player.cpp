/*
 * Plays one local file or URL through a playbin whose video goes to an app sink as BGRx frames and
 * whose bus is read by a synchronous handler on GStreamer's threads. The bus messages the player
 * needs and the frame notices are queued to the player's own thread, where handle() moves the
 * state from idle to loading, ready, playing, paused or ended, or to failed. Each player opens one
 * source only: start() does nothing once the state has left idle. The latest frame and its aspect
 * ratio are the only data written on streaming threads, and they sit behind the Frames mutex.
 * Position is polled by a timer while playing and held still while a seek is outstanding.
 */
#include "platform/gst_player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/gst_init.h"

namespace tovio {

namespace {

// Position is polled five times a second; the timer runs only from play() until pause, end or
// failure.
constexpr int kPositionEveryMs = 200;
// How long preparing may take before the source counts as broken: some damaged files leave the
// demuxer waiting for data that never comes. The network source has its own time limits.
constexpr int kPrepareFileMs = 5000;
constexpr int kPrepareUrlMs = 30000;

// Truncates nanoseconds to whole milliseconds and turns negative values into 0; for example
// 1999999 ns gives 1 ms.
qint64 toMs(gint64 ns) {
    return ns < 0 ? 0 : ns / GST_MSECOND;
}

// A bus message kept alive while it travels to the UI thread; freed even when the player is
// gone before it arrives.
using MessageRef = std::shared_ptr<GstMessage>;
// The extra reference is needed because a sync handler returning GST_BUS_DROP lets the bus unref
// the message; the shared pointer drops ours when the queued lambda is destroyed.
MessageRef keep(GstMessage* message) {
    return MessageRef(gst_message_ref(message), gst_message_unref);
}

// The audio output: the desktop's default, or the element named by TOVIO_AUDIO_SINK
// ("fakesink" on machines without sound). A fake sink still plays in real time.
GstElement* makeAudioSink() {
    const QByteArray name = qgetenv("TOVIO_AUDIO_SINK");
    // A name the factory does not know gives null, and start() then leaves playbin to choose its
    // own audio sink.
    GstElement* sink =
        gst_element_factory_make(name.isEmpty() ? "autoaudiosink" : name.constData(), nullptr);
    // Only sinks that have a sync property get it; with sync on, the sink waits on the pipeline
    // clock instead of consuming buffers as fast as they come.
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync")) {
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    return sink;
}

}  // namespace

// The latest frame as written by streaming threads and read on the player's thread; every field is
// guarded by lock.
struct GstMediaPlayer::Frames {
    std::mutex lock;
    QImage latest;
    // Display aspect ratio, width times pixel aspect over height; 0 until the first frame, or when
    // the height is 0.
    double aspect = 0;
    bool posted = false;  // a frame notice is on its way to the UI thread
};

GstMediaPlayer::GstMediaPlayer(QObject* parent)
    : MediaPlayer(parent), frames_(std::make_unique<Frames>()), ticker_(new QTimer(this)) {
    ticker_->setInterval(kPositionEveryMs);
    connect(ticker_, &QTimer::timeout, this, &GstMediaPlayer::tick);
}

GstMediaPlayer::~GstMediaPlayer() {
    // A player whose start() never ran, or whose playbin could not be made, has nothing to stop.
    if (!pipeline_) {
        return;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The sync handler goes first, so that no more messages are queued toward this object while
    // the pipeline shuts down.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    // Stopping joins the streaming threads, so no callback runs after this.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

void GstMediaPlayer::openUrl(const QString& url, const Headers& headers) {
    // Kept before start() because onSourceSetup reads them when playbin creates its source
    // element.
    headers_ = headers;
    start(url);
}

void GstMediaPlayer::openFile(const QString& path) {
    // Set before start() so that it picks the 5000 ms preparing limit, and so that buffered()
    // reports the whole duration.
    isFile_ = true;
    start(QUrl::fromLocalFile(path).toString());
}

void GstMediaPlayer::start(const QString& uri) {
    // Rejects a second open, and any open after a failure, since state_ has left idle in both
    // cases.
    if (pipeline_ || state_ != State::idle) {
        return;
    }
    ensureGstInit();
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) {
        fail(QStringLiteral("The media player could not be created."));
        return;
    }
    // Sinks the floating reference, so the destructor's unref is what frees the pipeline.
    gst_object_ref_sink(pipeline_);
    g_object_set(pipeline_, "uri", uri.toUtf8().constData(), nullptr);
    if (GstElement* audio = makeAudioSink()) {
        g_object_set(pipeline_, "audio-sink", audio, nullptr);
    }
    GstElement* video = gst_element_factory_make("appsink", nullptr);
    if (video) {
        // BGRx keeps each pixel in four bytes in the order QImage's RGB32 uses on a little-endian
        // machine, so takeFrame can wrap the rows directly.
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
        // At most two buffers wait in the sink; when the UI falls behind, older ones are dropped
        // rather than queued.
        g_object_set(video, "caps", caps, "max-buffers", 2u, "drop", TRUE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = &GstMediaPlayer::onPreroll;
        callbacks.new_sample = &GstMediaPlayer::onSample;
        // No destroy notify is given: the callbacks hold a bare pointer, and the destructor stops
        // the pipeline before the player is freed.
        gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, this, nullptr);
        g_object_set(pipeline_, "video-sink", video, nullptr);
    }
    g_signal_connect(pipeline_, "source-setup", G_CALLBACK(&GstMediaPlayer::onSourceSetup), this);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // A sync handler runs on whatever thread posts the message, before the bus queue, so no main
    // loop is needed to see bus traffic.
    gst_bus_set_sync_handler(bus, &GstMediaPlayer::onBus, this, nullptr);
    gst_object_unref(bus);
    // Loading is set before any state change, so that the ASYNC_DONE handled later on this thread
    // finds the loading state and moves it to ready.
    setState(State::loading);
    // If loading has not ended when the limit runs out, the pipeline is stopped and the player
    // fails; a state already ready or failed makes the lambda do nothing.
    QTimer::singleShot(isFile_ ? kPrepareFileMs : kPrepareUrlMs, this, [this] {
        if (state_ == State::loading && pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            fail(QStringLiteral("The media could not be opened."));
        }
    });
    // PAUSED prerolls: the first frame comes through onPreroll and ASYNC_DONE marks the end of
    // loading.
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The bus usually carries the reason; this is the fallback.
        QTimer::singleShot(0, this, [this] {
            // Once the bus's error has been handled the state is failed, and this fallback stays
            // silent.
            if (state_ == State::loading) {
                fail(QStringLiteral("The media could not be opened."));
            }
        });
    }
}

// Called when playbin creates its source; only a source with an extra-headers property gets the
// headers, and only when there are headers to give.
void GstMediaPlayer::onSourceSetup(GstElement*, GstElement* source, gpointer self) {
    auto* player = static_cast<GstMediaPlayer*>(self);
    GObjectClass* cls = G_OBJECT_GET_CLASS(source);
    if (player->headers_.isEmpty() || !g_object_class_find_property(cls, "extra-headers")) {
        return;
    }
    GstStructure* extra = gst_structure_new_empty("extra-headers");
    for (auto it = player->headers_.cbegin(); it != player->headers_.cend(); ++it) {
        const QByteArray value = it.value().toUtf8();
        // A Cookie header goes into the cookie list when the source offers one; otherwise it
        // travels as a plain extra header like the rest.
        if (it.key().compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0 &&
            g_object_class_find_property(cls, "cookies")) {
            const gchar* cookies[] = {value.constData(), nullptr};
            g_object_set(source, "cookies", cookies, nullptr);
            continue;
        }
        // Each header becomes one string field named after the header.
        gst_structure_set(extra, it.key().toUtf8().constData(), G_TYPE_STRING, value.constData(),
                          nullptr);
    }
    g_object_set(source, "extra-headers", extra, nullptr);
    gst_structure_free(extra);
    // The session cookie goes to our origin only: a redirect elsewhere is not followed with it.
    if (g_object_class_find_property(cls, "automatic-redirect")) {
        g_object_set(source, "automatic-redirect", FALSE, nullptr);
    }
}

// Every message is dropped from the bus; only the five types listed are carried over to the
// player's thread.
GstBusSyncReply GstMediaPlayer::onBus(GstBus*, GstMessage* message, gpointer self) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ASYNC_DONE:
        case GST_MESSAGE_DURATION_CHANGED:
        case GST_MESSAGE_BUFFERING: {
            auto* player = static_cast<GstMediaPlayer*>(self);
            QMetaObject::invokeMethod(
                player, [player, held = keep(message)] { player->handle(held.get()); });
            break;
        }
        default:
            break;
    }
    return GST_BUS_DROP;
}

GstFlowReturn GstMediaPlayer::onPreroll(GstAppSink* sink, gpointer self) {
    // The preroll frame is what shows a picture while paused, before play starts.
    GstSample* sample = gst_app_sink_pull_preroll(sink);
    if (sample) {
        static_cast<GstMediaPlayer*>(self)->takeFrame(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

GstFlowReturn GstMediaPlayer::onSample(GstAppSink* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // A null sample comes when the sink is at the end of the stream or is stopping.
    if (!sample) {
        return GST_FLOW_EOS;
    }
    static_cast<GstMediaPlayer*>(self)->takeFrame(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// On a streaming thread: copies the frame and tells the UI thread once per batch of frames.
void GstMediaPlayer::takeFrame(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        return;
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        return;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    // This QImage only wraps the mapped memory with its row stride; the deep copy is made before
    // unmap because the buffer goes back to GStreamer.
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), width, height,
                 GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    QImage copy = image.copy();
    gst_video_frame_unmap(&frame);
    // Pixel aspect ratio; for example a 720 by 576 frame with 16/15 gives 720 × 16/15 / 576 ≈
    // 1.333 for aspect.
    const double par = info.par_d > 0 ? double(info.par_n) / info.par_d : 1.0;
    bool post = false;
    {
        std::lock_guard guard(frames_->lock);
        frames_->latest = std::move(copy);
        frames_->aspect = height > 0 ? width * par / height : 0;
        // Only the first frame since the last notice was taken posts one; later frames just
        // replace latest, so the UI thread has at most one pending notice and reads the newest
        // frame.
        post = !std::exchange(frames_->posted, true);
    }
    if (post) {
        QMetaObject::invokeMethod(this, [this] {
            {
                std::lock_guard guard(frames_->lock);
                // Cleared before the signal, so a frame arriving while slots run posts a fresh
                // notice.
                frames_->posted = false;
            }
            emit frameChanged();
        });
    }
}

void GstMediaPlayer::handle(GstMessage* message) {
    // Messages already queued when the player failed, or before a pipeline existed, are ignored.
    if (!pipeline_ || state_ == State::failed) {
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = error ? QString::fromUtf8(error->message) : QString();
            if (error) {
                g_error_free(error);
            }
            // The pipeline is stopped before reporting, so its streaming threads end.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            fail(text.isEmpty() ? QStringLiteral("The media could not be played.") : text);
            break;
        }
        case GST_MESSAGE_EOS:
            ticker_->stop();
            readDuration();
            // The duration is read again first, so the position lands on the real end even if the
            // last poll was earlier.
            position_ = duration_;
            emit positionChanged(position_);
            setState(State::ended);
            emit ended();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // ASYNC_DONE also ends each flushing seek; clearing seeking_ lets readPosition report
            // the real position again.
            readDuration();
            if (seeking_) {
                seeking_ = false;
                readPosition();
            }
            if (state_ == State::loading) {
                setState(State::ready);
                // A play() made while loading only recorded the wish; it runs here.
                if (wantPlay_) {
                    play();
                }
            }
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            readDuration();
            break;
        default:
            break;
    }
}

void GstMediaPlayer::play() {
    if (!pipeline_ || state_ == State::failed || state_ == State::idle) {
        return;
    }
    // While loading the pipeline is still prerolling, so the request waits for ASYNC_DONE.
    if (state_ == State::loading) {
        wantPlay_ = true;
        return;
    }
    if (state_ == State::ended) {
        // From the end, play rewinds to 0 before setting the pipeline playing.
        seekTo(0);
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(QStringLiteral("The media could not be played."));
        return;
    }
    setState(State::playing);
    ticker_->start();
}

void GstMediaPlayer::pause() {
    // Cleared even while loading, so pause() withdraws a play() requested before the stream was
    // ready.
    wantPlay_ = false;
    if (!pipeline_ || (state_ != State::playing)) {
        return;
    }
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    ticker_->stop();
    readPosition();
    setState(State::paused);
}

void GstMediaPlayer::seek(qint64 ms) {
    if (!pipeline_ || state_ == State::idle || state_ == State::failed ||
        state_ == State::loading) {
        return;
    }
    // For example, with a duration of 60000 ms, 75000 becomes 60000 and -5 becomes 0; with an
    // unknown duration of 0 only the lower bound applies.
    ms = std::max<qint64>(0, duration_ > 0 ? std::min(ms, duration_) : ms);
    if (state_ == State::ended) {
        // Back to a paused stream first, so that the seek has something to act on.
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        setState(State::paused);
    }
    seekTo(ms);
}

void GstMediaPlayer::seekTo(qint64 ms) {
    // A flushing, accurate seek with the current speed as its rate, so a speed change takes effect
    // with it; the stop position is left as it is.
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const bool done = gst_element_seek(pipeline_, speed_, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                       ms * GST_MSECOND, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    if (done) {
        seeking_ = true;
        // The position is set at once, and seeking_ keeps polled values from overwriting it until
        // ASYNC_DONE.
        position_ = ms;
        emit positionChanged(position_);
    }
}

void GstMediaPlayer::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (pipeline_) {
        g_object_set(pipeline_, "volume", volume_, nullptr);
    }
}

void GstMediaPlayer::setSpeed(double speed) {
    // Rates of zero and below are refused, so playback never runs backward; an unchanged speed
    // does nothing.
    if (speed <= 0 || speed == speed_) {
        return;
    }
    speed_ = speed;
    // In other states the speed is only stored, and the next seekTo uses it.
    if (pipeline_ &&
        (state_ == State::playing || state_ == State::paused || state_ == State::ready)) {
        readPosition();
        seekTo(position_);
    }
}

MediaPlayer::State GstMediaPlayer::state() const {
    return state_;
}
qint64 GstMediaPlayer::position() const {
    return position_;
}
qint64 GstMediaPlayer::duration() const {
    return duration_;
}

qint64 GstMediaPlayer::buffered() const {
    // A local file counts as wholly buffered.
    if (isFile_ || !pipeline_) {
        return duration_;
    }
    GstQuery* query = gst_query_new_buffering(GST_FORMAT_TIME);
    qint64 until = duration_;
    if (gst_element_query(pipeline_, query)) {
        gint64 stop = -1;
        gst_query_parse_buffering_range(query, nullptr, nullptr, &stop, nullptr);
        // The stop comes in nanoseconds; when the query fails or gives no positive stop, the
        // duration is returned.
        if (stop > 0) {
            until = toMs(stop);
        }
    }
    gst_query_unref(query);
    return until;
}

double GstMediaPlayer::aspectRatio() const {
    std::lock_guard guard(frames_->lock);
    return frames_->aspect;
}

QImage GstMediaPlayer::frame() const {
    std::lock_guard guard(frames_->lock);
    return frames_->latest;
}

QString GstMediaPlayer::errorText() const {
    return error_;
}

void GstMediaPlayer::tick() {
    readPosition();
}

void GstMediaPlayer::readPosition() {
    // Skipped while a seek is outstanding, so the target position set by seekTo is not replaced by
    // a stale one; emits only on change.
    if (!pipeline_ || seeking_) {
        return;
    }
    gint64 at = 0;
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at)) {
        const qint64 ms = toMs(at);
        if (ms != position_) {
            position_ = ms;
            emit positionChanged(position_);
        }
    }
}

void GstMediaPlayer::readDuration() {
    gint64 length = 0;
    if (pipeline_ && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length)) {
        const qint64 ms = toMs(length);
        if (ms != duration_) {
            duration_ = ms;
            emit durationChanged(duration_);
        }
    }
}

void GstMediaPlayer::setState(State state) {
    // Emits only on a real change, so repeated calls send one signal.
    if (state_ != state) {
        state_ = state;
        emit stateChanged(state_);
    }
}

void GstMediaPlayer::fail(const QString& text) {
    ticker_->stop();
    error_ = text;
    // Cleared so that a play() requested during loading is not run later.
    wantPlay_ = false;
    setState(State::failed);
    emit failed(error_);
}

}  // namespace tovio

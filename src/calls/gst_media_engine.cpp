/*
 * Captures local sound and pictures with GStreamer and runs them through a webrtcbin peer
 * connection, showing local and remote video in VideoRenderers. getUserMedia builds a capture
 * pipeline left in READY whose encoders end in queues named audioout and videoout. addStream puts
 * webrtcbin into that same pipeline, links the queues to it and sets everything PLAYING;
 * onPadAdded hangs a decoding bin on each incoming stream. Callbacks on GStreamer threads reach
 * the UI thread only through Core::post, which sends nothing once close() has cleared the owner.
 * Offers, answers and descriptions are promise-based webrtcbin operations awaited by operate with
 * a time limit, and all of them need addStream to have succeeded first.
 */
#include "calls/gst_media_engine.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "calls/video_renderer.h"
#include "platform/gst_init.h"

namespace tovio {

namespace {

// Count of capture pipelines built and not yet finalized: raised when buildCapture succeeds,
// lowered by the weak-reference callback, and read by liveCapturePipelines so a leaked pipeline
// can be seen.
std::atomic<int> gLiveCapture{0};

// GObject calls this when the pipeline's last reference goes, on whichever thread drops it, which
// is why the counter is atomic.
void captureFinalized(gpointer, GObject*) {
    --gLiveCapture;
}

// Finds the start of a click in 16-bit mono sound: the first loud sample after at least 100 ms
// of quiet. Returns its offset in the buffer (ns), or -1.
struct ClickDetector {
    // Called as report(heard, at): heard is false for the microphone probe and true for the
    // playback sink, and at is the click's start in monotonic nanoseconds.
    std::function<void(bool, qint64)> report;
    bool heard = false;
    qint64 lastLoud = -1;  // monotonic ns of the last loud sample

    // Reads the samples as 48 kHz mono S16, the format the caps around both probes force.
    // bufferStartNs is the estimated monotonic time of the buffer's first sample. A buffer that
    // cannot be mapped is skipped.
    void look(GstBuffer* buffer, qint64 bufferStartNs) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            return;
        }
        const auto* samples = reinterpret_cast<const qint16*>(map.data);
        const gsize count = map.size / sizeof(qint16);
        for (gsize i = 0; i < count; ++i) {
            // A sample counts as loud when its magnitude exceeds 8000, about a quarter of the
            // 16-bit full scale of 32767.
            if (samples[i] > 8000 || samples[i] < -8000) {
                // Multiplying before dividing keeps precision: sample 480 lies 480 * 1,000,000,000
                // / 48000 = 10,000,000 ns, that is 10 ms, after the buffer start.
                const qint64 at = bufferStartNs + qint64(i) * 1000000000LL / 48000;
                // Only the first loud sample, or one after more than 100 ms without loud ones, is
                // reported. lastLoud moves on every loud sample, so the rest of one tick stays
                // quiet: loud samples at 0 and 50 ms give one report, while loud at 0 and then at
                // 150 ms with nothing between give two.
                if (lastLoud < 0 || at - lastLoud > 100000000LL) {
                    report(heard, at);
                }
                lastLoud = at;
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
};

// g_get_monotonic_time counts microseconds; scaling to nanoseconds puts it on the same clock as
// the offsets computed in look.
qint64 monotonicNs() {
    return g_get_monotonic_time() * 1000;
}

// Builds the exception that callers throw, carrying the Qt text as UTF-8.
std::runtime_error failure(const QString& what) {
    return std::runtime_error(what.toStdString());
}

// Where the frames of one appsink go: a renderer that may change or go away.
struct FrameTarget {
    // Keeps the UI thread's set() and the streaming thread's present() from running at once, so a
    // renderer is never swapped out mid-frame.
    QMutex mutex;
    QPointer<VideoRenderer> renderer;  // read under the mutex only
    // Raised for every pulled sample, even one that is not shown for lack of a renderer or a bad
    // size, so it counts frames received rather than frames shown.
    std::atomic<quint64> frames{0};
    std::function<void()> onFrame;  // set before the pipeline runs

    void set(VideoRenderer* r) {
        QMutexLocker lock(&mutex);
        renderer = r;
    }
};

// appsink callback on a streaming thread. data is the heap shared_ptr made by attachFrames, which
// keeps the FrameTarget alive while the callbacks are installed.
GstFlowReturn takeFrame(GstAppSink* sink, gpointer data) {
    auto* target = static_cast<std::shared_ptr<FrameTarget>*>(data)->get();
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        return GST_FLOW_OK;
    }
    // Counted before the size and mapping checks, in line with the frames field.
    ++target->frames;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstMapInfo map;
    if (buffer && caps && gst_video_info_from_caps(&info, caps) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int width = GST_VIDEO_INFO_WIDTH(&info);
        const int height = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        // The first plane's stride times the height must fit in the mapped bytes before QImage
        // wraps them: 640x480 RGBx has a stride of 2560, so at least 1,228,800 bytes are needed.
        if (width > 0 && height > 0 && static_cast<gsize>(stride) * height <= map.size) {
            // This QImage only borrows map.data, which is unmapped below, so copy() makes an image
            // that owns its pixels before it leaves this function.
            QImage image(map.data, width, height, stride, QImage::Format_RGBX8888);
            QImage copy = image.copy();
            QMutexLocker lock(&target->mutex);
            if (target->renderer) {
                target->renderer->present(std::move(copy));
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    // Runs once for every pulled sample, after the sample is released; for the remote target it is
    // the throttled markMedia set in the connection's constructor.
    if (target->onFrame) {
        target->onFrame();
    }
    return GST_FLOW_OK;
}

// Gives takeFrame a heap copy of the shared_ptr as user data; the destroy notify deletes that copy
// when the callbacks are replaced or the sink goes, so the target outlives every callback.
void attachFrames(GstElement* appsink, const std::shared_ptr<FrameTarget>& target) {
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = takeFrame;
    gst_app_sink_set_callbacks(
        GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<FrameTarget>(target),
        [](gpointer data) { delete static_cast<std::shared_ptr<FrameTarget>*>(data); });
}

// Builds the capture pipeline from a launch description: microphone to Opus RTP ending in the
// queue audioout, and with video a camera split by a tee into VP8 RTP ending in videoout plus an
// RGBx preview appsink. The elements named mic and camvalve are the ones GstLocalStream toggles.
// Throws when the description cannot be parsed.
GstElement* buildCapture(const GstMediaEngine::Options& options, bool withVideo,
                         const MediaConstraints& constraints) {
    QString description;
    QString mic = options.testSources
                      ? QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3")
                      : QStringLiteral("autoaudiosrc");
    // With test sources and a click callback the sine becomes ticks every 500,000,000 ns (500 ms)
    // in 480-sample buffers, 10 ms at 48 kHz, followed by a pass-through named mouth that the
    // click probe attaches to.
    if (options.testSources && options.onClick) {
        mic = QStringLiteral(
            "audiotestsrc is-live=true wave=ticks tick-interval=500000000 volume=0.8 "
            "samplesperbuffer=480 ! audio/x-raw,format=S16LE,channels=1,rate=48000 "
            "! identity name=mouth");
    }
    // Opus at 32 kb/s in 20 ms frames with payload type 111: the same caps ensureReceiver uses for
    // a receive-only audio transceiver.
    description += mic + QStringLiteral(
                             " ! audioconvert ! audioresample ! volume name=mic ! queue "
                             "! opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111 "
                             "! application/x-rtp,media=audio,encoding-name=OPUS,payload=111 "
                             "! queue name=audioout ");
    // The raw caps fix the constraints' width and height at 30 frames a second, whether the
    // pictures come from the test pattern or the camera.
    if (withVideo) {
        const QString raw = QStringLiteral("video/x-raw,width=%1,height=%2,framerate=30/1")
                                .arg(constraints.width)
                                .arg(constraints.height);
        // A real camera's output is decoded, converted, scaled and re-timed, so any format the
        // device gives ends up in the same raw caps.
        const QString camera =
            options.testSources
                ? QStringLiteral("videotestsrc is-live=true pattern=ball ! ") + raw
                : QStringLiteral("v4l2src ! decodebin ! videoconvert ! videoscale ! videorate ! ") +
                      raw;
        // Each tee branch sits behind a leaky queue of two buffers, so a slow encoder or preview
        // drops frames instead of stalling the camera. The send branch passes the valve that
        // setVideoEnabled closes, so the local preview keeps running while the camera is off. The
        // preview is RGBx because takeFrame reads it as Format_RGBX8888, and it keeps only the
        // newest buffer. VP8 uses payload type 96.
        description +=
            camera +
            QStringLiteral(
                " ! videoconvert ! tee name=cam "
                "cam. ! queue max-size-buffers=2 leaky=downstream ! valve name=camvalve "
                "! videoconvert ! vp8enc deadline=1 cpu-used=8 end-usage=cbr "
                "target-bitrate=1000000 keyframe-max-dist=60 lag-in-frames=0 threads=2 "
                "error-resilient=partitions ! rtpvp8pay pt=96 "
                "! application/x-rtp,media=video,encoding-name=VP8,payload=96 "
                "! queue name=videoout "
                "cam. ! queue max-size-buffers=2 leaky=downstream ! videoconvert "
                "! video/x-raw,format=RGBx ! appsink name=preview sync=false max-buffers=1 "
                "drop=true");
    }
    GError* error = nullptr;
    // gst_parse_launch can return a partial pipeline together with an error; any error counts as
    // failure here and that pipeline is released.
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        throw failure(QStringLiteral("capture: ") + text);
    }
    // Counted only after a successful parse; the weak reference lowers the count when the pipeline
    // is finalized.
    ++gLiveCapture;
    g_object_weak_ref(G_OBJECT(pipeline), captureFinalized, nullptr);
    // The element named mouth exists only in the click test set-up.
    if (GstElement* mouth = gst_bin_get_by_name(GST_BIN(pipeline), "mouth")) {
        // A live source pushes a buffer once its last sample is due: it began a buffer's
        // length (10 ms) earlier.
        auto* detector = new ClickDetector{options.onClick, false, -1};
        GstPad* pad = gst_element_get_static_pad(mouth, "src");
        // The probe runs on the streaming thread for each buffer leaving mouth. Its destroy notify
        // deletes the detector when the probe is removed.
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                static_cast<ClickDetector*>(data)->look(GST_PAD_PROBE_INFO_BUFFER(info),
                                                        monotonicNs() - 10000000LL);
                return GST_PAD_PROBE_OK;
            },
            detector, [](gpointer data) { delete static_cast<ClickDetector*>(data); });
        gst_object_unref(pad);
        gst_object_unref(mouth);
    }
    return pipeline;
}

// The local stream: owns one reference to the capture pipeline until stop(), and leaves it in
// READY; GstPeerConnection::addStream takes its own reference and starts it. Mute and camera
// toggles set properties on named elements inside that pipeline.
class GstLocalStream : public LocalStream {
  public:
    GstLocalStream(GstElement* pipeline, bool video)
        : pipeline_(pipeline), video_(video), preview_(std::make_shared<FrameTarget>()) {
        // Only pipelines built with video have a preview sink; in an audio-only stream nothing
        // feeds preview_, so showIn leaves the renderer empty.
        if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "preview")) {
            attachFrames(sink, preview_);
            gst_object_unref(sink);
        }
    }
    // Dropping the last shared_ptr to the stream stops the pipeline.
    ~GstLocalStream() override { stop(); }

    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return video_; }

    // The volume element's mute property is set whenever the microphone is disabled.
    void setAudioEnabled(bool enabled) override { setProperty("mic", "mute", !enabled); }
    // drop on the valve discards camera buffers ahead of the encoder only; the preview branch of
    // the tee is unaffected.
    void setVideoEnabled(bool enabled) override { setProperty("camvalve", "drop", !enabled); }
    void showIn(VideoRenderer* renderer) override { preview_->set(renderer); }

    // A second call returns early. NULL state stops the streaming threads before the bus is
    // flushed and the renderer cleared; a peer connection that joined the pipeline keeps its own
    // reference to it.
    void stop() override {
        if (!pipeline_) {
            return;
        }
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        {
            GstBus* bus = gst_element_get_bus(pipeline_);
            // A flushing bus discards pending and later messages.
            gst_bus_set_flushing(bus, TRUE);
            gst_object_unref(bus);
        }
        preview_->set(nullptr);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }

    // The pipeline the peer connection joins (none once stopped).
    GstElement* pipeline() const { return pipeline_; }

  private:
    // Looks the element up by name; a missing one, such as camvalve in an audio-only stream, or a
    // stopped pipeline, leaves nothing to change.
    void setProperty(const char* element, const char* property, bool value) {
        if (!pipeline_) {
            return;
        }
        if (GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline_), element)) {
            g_object_set(e, property, value ? TRUE : FALSE, nullptr);
            gst_object_unref(e);
        }
    }

    GstElement* pipeline_;
    bool video_;
    std::shared_ptr<FrameTarget> preview_;
};

// What the GStreamer threads share with the connection object on the UI thread.
struct Core {
    // Guards owner, which posts from streaming threads read while close() clears it on the UI
    // thread.
    QMutex mutex;
    QObject* owner = nullptr;  // the connection; cleared under the mutex when it closes
    // Set by addStream and cleared by close.
    GstElement* pipeline = nullptr;
    // Plays remote sound into a fakesink instead of the audio device.
    bool silent = false;
    std::function<void(bool, qint64)> onClick;
    // Raised by countAudio on each remote audio buffer; read by remoteAudioBuffers on the UI
    // thread.
    std::atomic<quint64> audioBuffers{0};
    std::shared_ptr<FrameTarget> remote = std::make_shared<FrameTarget>();
    // True while a mediaReceived post is queued, so at most one is in flight.
    std::atomic<bool> mediaPending{false};

    // Runs f on the UI thread, unless the connection is gone by then.
    template <typename F>
    void post(F f) {
        QMutexLocker lock(&mutex);
        if (owner) {
            QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
        }
    }
};

// Maps the state to the lowercase names the connection signals carry; a value outside the
// enumeration falls back to "new".
const char* connectionStateName(GstWebRTCPeerConnectionState state) {
    switch (state) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
            return "new";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            return "connecting";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            return "connected";
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            return "disconnected";
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
            return "failed";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
            return "closed";
    }
    return "new";
}

// Same mapping for ICE gathering, with "new" as the fallback too.
const char* gatheringStateName(GstWebRTCICEGatheringState state) {
    switch (state) {
        case GST_WEBRTC_ICE_GATHERING_STATE_NEW:
            return "new";
        case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING:
            return "gathering";
        case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE:
            return "complete";
    }
    return "new";
}

// What webrtcbin answered to one operation; filled in on its own thread.
struct Reply {
    // Guards every field, since onReply writes them on webrtcbin's thread while operate reads them
    // on the UI thread.
    QMutex mutex;
    bool done = false;
    GstPromiseResult result = GST_PROMISE_RESULT_PENDING;
    // A copy owned by this Reply until takeReply moves it out; the destructor frees one that was
    // never taken.
    GstStructure* structure = nullptr;
    QObject* waiter = nullptr;  // set and cleared on the UI thread, under the mutex

    ~Reply() {
        if (structure) {
            gst_structure_free(structure);
        }
    }
};

// Wakes the coroutine waiting for a reply, on the UI thread.
class ReplyWaiter : public QObject {
    Q_OBJECT
  signals:
    void settled();
};

// Promise change callback on webrtcbin's thread. data is the heap shared_ptr made by operate, so
// the Reply stays valid even after operate has stopped waiting.
void onReply(GstPromise* promise, gpointer data) {
    const std::shared_ptr<Reply>& reply = *static_cast<std::shared_ptr<Reply>*>(data);
    const GstPromiseResult result = gst_promise_wait(promise);  // settled: returns at once
    QMutexLocker lock(&reply->mutex);
    reply->result = result;
    // An interrupted or expired promise leaves structure null and a result other than REPLIED,
    // which takeReply turns into an error. The reply is copied because it belongs to the promise.
    if (result == GST_PROMISE_RESULT_REPLIED && gst_promise_get_reply(promise)) {
        reply->structure = gst_structure_copy(gst_promise_get_reply(promise));
    }
    reply->done = true;
    if (auto* waiter = static_cast<ReplyWaiter*>(reply->waiter)) {
        // Dropped by Qt if the waiter is gone by the time the UI thread gets to it.
        QMetaObject::invokeMethod(
            waiter, [waiter] { emit waiter->settled(); }, Qt::QueuedConnection);
    }
}

// The reply's structure (the caller frees it), or an error for a refused operation.
GstStructure* takeReply(Reply& reply, const char* name) {
    // Throws unless the promise was answered; an answer without a structure returns null, which
    // takeDescription reports as no description and describeTo accepts.
    QMutexLocker lock(&reply.mutex);
    if (reply.result != GST_PROMISE_RESULT_REPLIED) {
        throw failure(QStringLiteral("%1 was not answered").arg(QLatin1String(name)));
    }
    GstStructure* structure = std::exchange(reply.structure, nullptr);
    // webrtcbin reports a refused operation as a reply with an "error" field holding a GError.
    if (structure && gst_structure_has_field(structure, "error")) {
        GError* error = nullptr;
        gst_structure_get(structure, "error", G_TYPE_ERROR, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("error");
        if (error) {
            g_error_free(error);
        }
        gst_structure_free(structure);
        throw failure(QStringLiteral("%1: %2").arg(QLatin1String(name), text));
    }
    return structure;
}

// Copies the type name and the SDP text into Qt strings and frees the text GStreamer allocated.
SessionDescription describe(const GstWebRTCSessionDescription* description) {
    SessionDescription out;
    out.type = QString::fromUtf8(gst_webrtc_sdp_type_to_string(description->type));
    gchar* text = gst_sdp_message_as_text(description->sdp);
    out.sdp = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// Accepts only "offer" and "answer"; the SDP must parse and hold at least one media section. The
// parsed message passes into the returned description, which the caller frees.
GstWebRTCSessionDescription* toGst(const SessionDescription& description) {
    GstWebRTCSDPType type;
    if (description.type == QLatin1String("offer")) {
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    } else if (description.type == QLatin1String("answer")) {
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    } else {
        throw failure(QStringLiteral("unknown description type"));
    }
    GstSDPMessage* sdp = nullptr;
    // A message allocated before parsing failed is freed as well.
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp) != GST_SDP_OK ||
        !sdp) {
        if (sdp) {
            gst_sdp_message_free(sdp);
        }
        throw failure(QStringLiteral("unreadable SDP"));
    }
    if (gst_sdp_message_medias_len(sdp) == 0) {
        gst_sdp_message_free(sdp);
        throw failure(QStringLiteral("SDP without media"));
    }
    return gst_webrtc_session_description_new(type, sdp);
}

// The PeerConnection over webrtcbin. It is built with webrtcbin alone, joins a stream's pipeline
// in addStream, runs offers, answers and descriptions through operate, and closes once, from
// close() or the destructor. Its signals are raised on the UI thread through Core.
class GstPeerConnection : public PeerConnection {
  public:
    GstPeerConnection(const QList<QJsonObject>& iceServers, bool silent,
                      std::function<void(bool, qint64)> onClick)
        : core_(std::make_shared<Core>()) {
        // Lets Core::post reach this object until close() clears it.
        core_->owner = this;
        core_->silent = silent;
        core_->onClick = std::move(onClick);
        webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
        if (!webrtc_) {
            throw failure(QStringLiteral("webrtcbin is not installed"));
        }
        // Takes the floating reference, so webrtc_ keeps the element alive while it is added to
        // and later removed from the pipeline.
        gst_object_ref_sink(webrtc_);
        // max-bundle carries every media kind over one transport.
        gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
        // The jitter buffer: webrtcbin's 200 ms makes sound arrive a quarter second late; 80 ms
        // still absorbs ordinary network jitter (Opus conceals what comes later).
        g_object_set(webrtc_, "latency", guint(80), nullptr);
        applyIceServers(iceServers);
        connectSignal("notify::connection-state", G_CALLBACK(onConnectionState));
        connectSignal("notify::ice-gathering-state", G_CALLBACK(onGatheringState));
        connectSignal("pad-added", G_CALLBACK(onPadAdded));
        // A weak_ptr, because Core owns remote and a strong one in remote's callback would keep
        // Core alive for ever.
        core_->remote->onFrame = [weak = std::weak_ptr<Core>(core_)] {
            if (auto core = weak.lock()) {
                markMedia(core);
            }
        };
    }

    ~GstPeerConnection() override { close(); }

    // Only a running GstLocalStream can join, and only once per connection. The connection keeps
    // its own reference to that pipeline.
    void addStream(std::shared_ptr<LocalStream> stream) override {
        auto* local = dynamic_cast<GstLocalStream*>(stream.get());
        if (!local || !local->pipeline() || pipeline_) {
            throw failure(QStringLiteral("the stream cannot be sent"));
        }
        pipeline_ = GST_ELEMENT(gst_object_ref(local->pipeline()));
        core_->pipeline = pipeline_;
        // The bin takes the extra reference; webrtc_ keeps its own, which close() releases after
        // removing the element.
        gst_bin_add(GST_BIN(pipeline_), GST_ELEMENT(gst_object_ref(webrtc_)));
        // Each send queue present is linked to a new sink pad on webrtcbin; audio-only pipelines
        // have no videoout and skip it.
        for (const char* out : {"audioout", "videoout"}) {
            GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), out);
            if (!element) {
                continue;
            }
            if (!gst_element_link(element, webrtc_)) {
                gst_object_unref(element);
                throw failure(QStringLiteral("cannot link %1").arg(QLatin1String(out)));
            }
            gst_object_unref(element);
        }
        // No one polls this bus: the sync handler sees every message on the thread that posts it,
        // and holds its own Core copy, freed by the destroy notify when the handler is removed.
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(
            bus, onBusMessage, new std::shared_ptr<Core>(core_),
            [](gpointer data) { delete static_cast<std::shared_ptr<Core>*>(data); });
        gst_object_unref(bus);
        // PLAYING opens the capture devices and webrtcbin together.
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            throw failure(QStringLiteral("the call's media did not start"));
        }
    }

    // Adds receive-only transceivers for kinds wanted but not sent: an audio-only caller asking
    // for video has no videoout, so a receive-only VP8 transceiver is added before the offer is
    // made.
    QCoro::Task<SessionDescription> createOffer(bool receiveAudio, bool receiveVideo) override {
        ensureRunning();
        ensureReceiver("audio", receiveAudio);
        ensureReceiver("video", receiveVideo);
        QCoro::Task<GstStructure*> operation = operate("create-offer", nullptr);
        GstStructure* reply = co_await std::move(operation);
        // takeDescription frees the reply and throws when it holds no offer.
        co_return takeDescription(reply, "offer");
    }

    // Needs addStream first; the answer is read from the reply's "answer" field.
    QCoro::Task<SessionDescription> createAnswer() override {
        ensureRunning();
        QCoro::Task<GstStructure*> operation = operate("create-answer", nullptr);
        GstStructure* reply = co_await std::move(operation);
        co_return takeDescription(reply, "answer");
    }

    // Both setters go through describeTo, which converts and checks the description before
    // webrtcbin sees it.
    QCoro::Task<> setLocalDescription(SessionDescription description) override {
        QCoro::Task<> operation = describeTo("set-local-description", description);
        co_await std::move(operation);
    }

    QCoro::Task<> setRemoteDescription(SessionDescription description) override {
        QCoro::Task<> operation = describeTo("set-remote-description", description);
        co_await std::move(operation);
    }

    // Empty after close or before a local description is set; the copy g_object_get returns is
    // freed once converted.
    std::optional<SessionDescription> localDescription() const override {
        if (!webrtc_) {
            return std::nullopt;
        }
        GstWebRTCSessionDescription* d = nullptr;
        g_object_get(webrtc_, "local-description", &d, nullptr);
        if (!d) {
            return std::nullopt;
        }
        SessionDescription out = describe(d);
        gst_webrtc_session_description_free(d);
        return out;
    }

    // A candidate is dropped silently after close, when its text is empty, or when its m-line
    // index lies outside 0 to 64.
    void addIceCandidate(const IceCandidate& candidate) override {
        if (!webrtc_ || closed_ || candidate.candidate.isEmpty() || candidate.sdpMLineIndex < 0 ||
            candidate.sdpMLineIndex > 64) {
            return;
        }
        const QByteArray text = candidate.candidate.toUtf8();
        g_signal_emit_by_name(webrtc_, "add-ice-candidate",
                              static_cast<guint>(candidate.sdpMLineIndex), text.constData());
    }

    // Reports "new" once closed.
    QString gatheringState() const override {
        if (!webrtc_) {
            return QStringLiteral("new");
        }
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
        return QString::fromLatin1(gatheringStateName(state));
    }

    void showRemoteIn(VideoRenderer* renderer) override { core_->remote->set(renderer); }
    // Only stored; the choice of audio sink in onPadAdded does not read it.
    void setSpeaker(bool on) override { speaker_ = on; }
    // Atomics, read here on the UI thread while streaming threads count.
    quint64 remoteAudioBuffers() const override { return core_->audioBuffers; }
    quint64 remoteVideoFrames() const override { return core_->remote->frames; }

    // Later calls return early. Clearing owner first means nothing queued afterwards emits; waking
    // the waiters lets each pending operate see closed_ and throw. The pipeline goes to NULL
    // before its bus handler is removed and webrtcbin taken out, so no streaming thread still uses
    // them.
    void close() override {
        if (closed_) {
            return;
        }
        closed_ = true;
        {
            QMutexLocker lock(&core_->mutex);
            core_->owner = nullptr;
        }
        // Operations still waiting for webrtcbin give up (on the next turn of the event loop,
        // not inside this call).
        for (ReplyWaiter* waiter : std::exchange(waiters_, {})) {
            QMetaObject::invokeMethod(
                waiter, [waiter] { emit waiter->settled(); }, Qt::QueuedConnection);
        }
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            GstBus* bus = gst_element_get_bus(pipeline_);
            // Removing the sync handler runs its destroy notify, which frees that handler's Core
            // copy.
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            // Removing drops the bin's reference; webrtc_'s own reference remains until it is
            // released below.
            gst_bin_remove(GST_BIN(pipeline_), webrtc_);
        } else if (webrtc_) {
            // Without addStream webrtcbin never joined a pipeline and is stopped alone.
            gst_element_set_state(webrtc_, GST_STATE_NULL);
        }
        // Stops streaming threads from presenting to the screen's renderer after close.
        core_->remote->set(nullptr);
        if (webrtc_) {
            // Disconnecting each handler by its function runs its destroy notify, releasing that
            // handler's Core copy.
            g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(onConnectionState),
                                                 nullptr);
            g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(onGatheringState),
                                                 nullptr);
            g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(onPadAdded), nullptr);
            gst_object_unref(webrtc_);
            webrtc_ = nullptr;
        }
        if (pipeline_) {
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
            core_->pipeline = nullptr;
        }
    }

  private:
    // Longest wait for webrtcbin to answer one operation.
    static constexpr qint64 kReplyWaitMs = 10000;

    // Runs one webrtcbin operation on its own thread and waits for the reply without holding
    // up the UI thread (making the first offer creates the DTLS certificate: a third of a
    // second). The caller keeps this connection alive while it waits; closing it ends the wait.
    QCoro::Task<GstStructure*> operate(const char* name, gpointer argument) {
        // Throws before anything is sent when the connection is closed or has no pipeline.
        ensureRunning();
        // The Reply is shared with the promise callback; the waiter belongs to this frame and sits
        // in waiters_ so close() can wake it.
        auto reply = std::make_shared<Reply>();
        auto waiter = std::make_unique<ReplyWaiter>();
        reply->waiter = waiter.get();
        waiters_.insert(waiter.get());
        // The promise holds a heap shared_ptr to the Reply that its destroy notify deletes;
        // dropping this frame's promise reference after emitting leaves webrtcbin's.
        GstPromise* promise = gst_promise_new_with_change_func(
            onReply, new std::shared_ptr<Reply>(reply),
            [](gpointer data) { delete static_cast<std::shared_ptr<Reply>*>(data); });
        // argument is null for creating an offer or answer, and the GStreamer description for
        // setting one.
        g_signal_emit_by_name(webrtc_, name, argument, promise);
        gst_promise_unref(promise);
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        // done is checked under the lock before each wait; settled() is posted to a later
        // event-loop turn, so a reply landing between the check and the wait still wakes it.
        for (;;) {
            {
                QMutexLocker lock(&reply->mutex);
                done = reply->done;
            }
            // One deadline across all wakes: after 3,000 ms have passed the next wait is 7,000 ms,
            // and at 10,000 ms the loop ends unanswered.
            const qint64 left = kReplyWaitMs - clock.elapsed();
            if (done || closed_ || left <= 0) {
                break;
            }
            const std::chrono::milliseconds timeout(left);
            auto waiting = qCoro(waiter.get(), &ReplyWaiter::settled, timeout);
            co_await std::move(waiting);
        }
        // Unregistered, and cleared from the Reply, before the waiter is destroyed at the end of
        // this frame, so onReply never posts to it afterwards.
        waiters_.remove(waiter.get());
        {
            QMutexLocker lock(&reply->mutex);
            reply->waiter = nullptr;
        }
        // A close wins over a reply that arrived in the meantime.
        if (closed_) {
            throw failure(QStringLiteral("the connection is closed"));
        }
        if (!done) {
            throw failure(QStringLiteral("%1 was not answered").arg(QLatin1String(name)));
        }
        // The caller owns and frees the returned structure.
        co_return takeReply(*reply, name);
    }

    // Sets the local or remote description.
    QCoro::Task<> describeTo(const char* operation, SessionDescription description) {
        // The description is passed to webrtcbin as the operation's argument and is freed only
        // after the wait ends, on failure as on success.
        ensureRunning();
        GstWebRTCSessionDescription* d = toGst(description);
        GstStructure* reply = nullptr;
        try {
            QCoro::Task<GstStructure*> running = operate(operation, d);
            reply = co_await std::move(running);
        } catch (...) {
            gst_webrtc_session_description_free(d);
            throw;
        }
        gst_webrtc_session_description_free(d);
        if (reply) {
            gst_structure_free(reply);
        }
    }

    // Each signal handler gets its own heap shared_ptr to Core, freed by the closure's destroy
    // notify, so Core outlives every handler call even after this object is gone.
    void connectSignal(const char* name, GCallback callback) {
        g_signal_connect_data(
            webrtc_, name, callback, new std::shared_ptr<Core>(core_),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Core>*>(data); },
            GConnectFlags(0));
    }

    // Throws unless addStream succeeded and close() has not run.
    void ensureRunning() const {
        if (closed_ || !webrtc_ || !pipeline_) {
            throw failure(QStringLiteral("the connection is closed"));
        }
    }

    // A receive-only transceiver for a kind this side does not send but wants to receive.
    void ensureReceiver(const char* kind, bool wanted) {
        // A kind this side already sends needs nothing more: its linked send pad also receives.
        if (!wanted) {
            return;
        }
        const bool audio = QLatin1String(kind) == QLatin1String("audio");
        GstElement* sending =
            gst_bin_get_by_name(GST_BIN(pipeline_), audio ? "audioout" : "videoout");
        if (sending) {
            gst_object_unref(sending);
            return;
        }
        // The caps match the send side in buildCapture (Opus on 111, VP8 on 96) and add the clock
        // rates, 48000 for Opus and 90000 for video.
        GstCaps* caps = gst_caps_from_string(
            audio ? "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000"
                  : "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(webrtc_, "add-transceiver",
                              GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
        gst_caps_unref(caps);
        if (transceiver) {
            gst_object_unref(transceiver);
        }
    }

    // Frees the reply in every case and throws when the named field holds no description.
    static SessionDescription takeDescription(GstStructure* reply, const char* field) {
        GstWebRTCSessionDescription* d = nullptr;
        if (reply) {
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
            gst_structure_free(reply);
        }
        if (!d) {
            throw failure(QStringLiteral("no %1 was made").arg(QLatin1String(field)));
        }
        SessionDescription out = describe(d);
        gst_webrtc_session_description_free(d);
        return out;
    }

    void applyIceServers(const QList<QJsonObject>& servers) {
        bool stunSet = false;
        for (const QJsonObject& server : servers) {
            QStringList urls;
            const QJsonValue value = server.value(QLatin1String("urls"));
            if (value.isString()) {
                urls << value.toString();
            } else {
                for (const QJsonValue& url : value.toArray()) {
                    urls << url.toString();
                }
            }
            if (server.value(QLatin1String("url")).isString()) {
                urls << server.value(QLatin1String("url")).toString();
            }
            const QString user = server.value(QLatin1String("username")).toString();
            const QString secret = server.value(QLatin1String("credential")).toString();
            for (const QString& url : urls) {
                const int colon = url.indexOf(QLatin1Char(':'));
                // A URL without a scheme before its first colon is skipped.
                if (colon <= 0) {
                    continue;
                }
                const QString scheme = url.left(colon).toLower();
                const QString rest = url.mid(colon + 1);
                if (scheme == QLatin1String("stun") && !stunSet) {
                    const QByteArray text = (QStringLiteral("stun://") + rest).toUtf8();
                    g_object_set(webrtc_, "stun-server", text.constData(), nullptr);
                    stunSet = true;
                } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                    const QString auth =
                        QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char(':') +
                        QString::fromUtf8(QUrl::toPercentEncoding(secret)) + QLatin1Char('@');
                    const QByteArray text = (scheme + QStringLiteral("://") + auth + rest).toUtf8();
                    // Whether webrtcbin took the server is not checked.
                    gboolean added = FALSE;
                    g_signal_emit_by_name(webrtc_, "add-turn-server", text.constData(), &added);
                }
            }
        }
    }

    // exchange returns true when a post is already queued, so a burst of fifty audio buffers in
    // one loop turn yields one mediaReceived. The flag is cleared on the UI thread before
    // emitting, so media arriving during the emit queues a new post.
    static void markMedia(const std::shared_ptr<Core>& core) {
        if (core->mediaPending.exchange(true)) {
            return;
        }
        core->post([core] {
            core->mediaPending = false;
            QMutexLocker lock(&core->mutex);
            QObject* owner = core->owner;
            // Unlocked before emitting, so a slot that calls close(), which takes the same
            // non-recursive mutex, does not deadlock.
            lock.unlock();
            if (auto* pc = qobject_cast<PeerConnection*>(owner)) {
                emit pc->mediaReceived();
            }
        });
    }

    // The posted functions run on the UI thread, where the owner is cleared; so a closed
    // connection emits nothing.
    static void emitOnOwner(const std::shared_ptr<Core>& core,
                            std::function<void(PeerConnection*)> f) {
        // owner is read again when the function runs, because close() may have run after the post
        // was queued.
        core->post([core, f = std::move(f)] {
            QObject* owner = nullptr;
            {
                QMutexLocker lock(&core->mutex);
                owner = core->owner;
            }
            if (auto* pc = qobject_cast<PeerConnection*>(owner)) {
                f(pc);
            }
        });
    }

    // Runs on the thread webrtcbin notifies from; it reads the state there and carries only its
    // name to the UI thread.
    static void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
        const std::shared_ptr<Core>& core = *static_cast<std::shared_ptr<Core>*>(data);
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        const QString name = QString::fromLatin1(connectionStateName(state));
        emitOnOwner(core, [name](PeerConnection* pc) { emit pc->connectionStateChanged(name); });
    }

    static void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
        const std::shared_ptr<Core>& core = *static_cast<std::shared_ptr<Core>*>(data);
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        const QString name = QString::fromLatin1(gatheringStateName(state));
        emitOnOwner(core, [name](PeerConnection* pc) { emit pc->gatheringStateChanged(name); });
    }

    // Buffer probe on each remote audio bin, counting buffers and throttling the notification.
    static GstPadProbeReturn countAudio(GstPad*, GstPadProbeInfo*, gpointer data) {
        const std::shared_ptr<Core>& core = *static_cast<std::shared_ptr<Core>*>(data);
        ++core->audioBuffers;
        markMedia(core);
        return GST_PAD_PROBE_OK;
    }

    // A remote stream arrived: decode it into the speaker or the remote renderer.
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
        const std::shared_ptr<Core>& core = *static_cast<std::shared_ptr<Core>*>(data);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps) {
            caps = gst_pad_query_caps(pad, nullptr);
        }
        // Only the first caps structure decides the media and codec.
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        const QString media =
            s ? QString::fromUtf8(gst_structure_get_string(s, "media")) : QString();
        const QString codec =
            s ? QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper()
              : QString();
        if (caps) {
            gst_caps_unref(caps);
        }
        QString description;
        // Sound goes to a fakesink with handoffs for the click detector, to a clock-synced
        // fakesink when silent, or otherwise to the sound device; Opus packet-loss concealment is
        // on.
        if (media == QLatin1String("audio") && codec == QLatin1String("OPUS")) {
            description =
                QStringLiteral(
                    "queue ! rtpopusdepay ! opusdec plc=true ! audioconvert name=heard "
                    "! audioresample ! ") +
                (core->onClick  ? QStringLiteral("audio/x-raw,format=S16LE,channels=1 ! fakesink "
                                                  "name=ear sync=true signal-handoffs=true")
                 : core->silent ? QStringLiteral("fakesink sync=true")
                                : QStringLiteral("autoaudiosink"));
        } else if (media == QLatin1String("video") && codec == QLatin1String("VP8")) {
            description = QStringLiteral(
                "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBx "
                "! appsink name=remote sync=false max-buffers=2 drop=true");
        } else {
            description = QStringLiteral("fakesink");
        }
        GError* error = nullptr;
        // TRUE ghosts the bin's unlinked pad, giving it the "sink" pad linked below.
        GstElement* bin =
            gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (error || !bin) {
            if (error) {
                g_error_free(error);
            }
            return;
        }
        // A reference to the parent pipeline; webrtcbin outside any pipeline means the connection
        // is closing, and the bin is dropped.
        GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
        if (!pipeline) {
            gst_object_unref(bin);
            return;
        }
        if (GstElement* heard = gst_bin_get_by_name(GST_BIN(bin), "heard")) {
            GstPad* sinkPad = gst_element_get_static_pad(heard, "sink");
            gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, countAudio,
                              new std::shared_ptr<Core>(core),
                              [](gpointer d) { delete static_cast<std::shared_ptr<Core>*>(d); });
            gst_object_unref(sinkPad);
            gst_object_unref(heard);
        }
        if (GstElement* ear = gst_bin_get_by_name(GST_BIN(bin), "ear")) {
            // The handoff comes when the sink plays the buffer (it waits for its time).
            g_signal_connect_data(
                ear, "handoff",
                G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
                    static_cast<ClickDetector*>(data)->look(buffer, monotonicNs());
                }),
                new ClickDetector{core->onClick, true, -1},
                [](gpointer data, GClosure*) { delete static_cast<ClickDetector*>(data); },
                GConnectFlags(0));
            gst_object_unref(ear);
        }
        if (GstElement* remote = gst_bin_get_by_name(GST_BIN(bin), "remote")) {
            attachFrames(remote, core->remote);
            gst_object_unref(remote);
        }
        // Synced after adding so the new bin runs at the pipeline's state.
        gst_bin_add(GST_BIN(pipeline), bin);
        gst_element_sync_state_with_parent(bin);
        GstPad* sink = gst_element_get_static_pad(bin, "sink");
        // The link's result is not checked.
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
        // trackAdded is sent for audio and video only, whatever the codec, and not for other
        // media.
        if (media == QLatin1String("audio") || media == QLatin1String("video")) {
            emitOnOwner(core, [media](PeerConnection* pc) { emit pc->trackAdded(media); });
        }
    }

    // A broken device or stream ends the call like a failed connection.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            const std::shared_ptr<Core>& core = *static_cast<std::shared_ptr<Core>*>(data);
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qWarning("call media: %s", error ? error->message : "error");
            if (error) {
                g_error_free(error);
            }
            emitOnOwner(core, [](PeerConnection* pc) {
                emit pc->connectionStateChanged(QStringLiteral("failed"));
            });
        }
        // Nobody reads this bus: a dropped message is ours to release.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    // Shared with every GStreamer callback, which each hold their own copy.
    std::shared_ptr<Core> core_;
    GstElement* webrtc_ = nullptr;
    GstElement* pipeline_ = nullptr;
    bool closed_ = false;
    bool speaker_ = false;
    // Waiters of operations in progress, all woken by close().
    QSet<ReplyWaiter*> waiters_;
};

}  // namespace

// TOVIO_CALL_SOURCES=test switches to test sources, TOVIO_CALL_SOUND=none silences remote sound,
// TOVIO_CALL_CAMERA=none makes calls audio-only; onClick keeps its default.
GstMediaEngine::Options GstMediaEngine::Options::fromEnvironment() {
    Options options;
    options.testSources = qEnvironmentVariable("TOVIO_CALL_SOURCES") == QLatin1String("test");
    options.silent = qEnvironmentVariable("TOVIO_CALL_SOUND") == QLatin1String("none");
    options.noCamera = qEnvironmentVariable("TOVIO_CALL_CAMERA") == QLatin1String("none");
    return options;
}

GstMediaEngine::GstMediaEngine(Options options) : options_(options) {}

// Video is left out when not asked for, when the camera is turned off in the options, or when real
// sources are used and the first video device is absent. A pipeline that reaches READY is
// returned; if video fails it is built once more without, and a failing audio-only pipeline
// throws, so at most two pipelines are tried.
QCoro::Task<std::shared_ptr<LocalStream>> GstMediaEngine::getUserMedia(
    MediaConstraints constraints) {
    ensureGstInit();
    bool withVideo = constraints.video && !options_.noCamera;
    if (withVideo && !options_.testSources && !QFile::exists(QStringLiteral("/dev/video0"))) {
        withVideo = false;  // no camera: the call runs without pictures
    }
    for (;;) {
        GstElement* pipeline = buildCapture(options_, withVideo, constraints);
        // Opening the devices happens on the way to READY: a missing microphone or a busy
        // camera shows here.
        if (gst_element_set_state(pipeline, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            co_return std::make_shared<GstLocalStream>(pipeline, withVideo);
        }
        // NULL before unref releases the devices; the live count falls when the pipeline is
        // finalized.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        if (!withVideo) {
            throw failure(QStringLiteral("the microphone cannot be opened"));
        }
        withVideo = false;  // try again without the camera
    }
}

std::shared_ptr<PeerConnection> GstMediaEngine::createPeerConnection(
    const QList<QJsonObject>& iceServers) {
    ensureGstInit();
    // The connection starts without a pipeline; addStream joins the stream's.
    return std::make_shared<GstPeerConnection>(iceServers, options_.silent, options_.onClick);
}

// A function-local static: one engine per process, created on first use with thread-safe
// initialization.
std::shared_ptr<MediaEngine> GstMediaEngine::shared() {
    static std::shared_ptr<MediaEngine> engine = std::make_shared<GstMediaEngine>();
    return engine;
}

// Capture pipelines not yet finalized.
int liveCapturePipelines() {
    return gLiveCapture.load();
}

}  // namespace tovio

#include "gst_media_engine.moc"

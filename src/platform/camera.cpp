/*
 * Takes one photo by building a GStreamer pipeline from cameraSource() that converts frames to
 * BGRx and hands them to an app sink, then pulls up to kSettleFrames samples and keeps the last
 * one that maps into an image. A parse error is thrown at once; otherwise an error message on the
 * bus replaces the default failure text. The pipeline is always stopped and released before the
 * result is judged, and a kept image is scaled down if needed and encoded as JPEG.
 */
#include "platform/camera.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QBuffer>
#include <QImage>

#include "platform/gst_init.h"

namespace tovio {

namespace {

// A camera needs a few frames to settle its exposure; the last of these is the photo.
constexpr int kSettleFrames = 8;
// Each pull waits up to this long, so a stalled camera ends the loop after five seconds, while a
// slow one can take up to eight such waits.
constexpr GstClockTime kWait = 5 * GST_SECOND;

}  // namespace

QByteArray cameraSource() {
    ensureGstInit();
    QByteArray source = qgetenv("TOVIO_CAMERA_SOURCE");
    if (source.isEmpty()) {
        // A source from the environment skips this device check.
        if (!gstDevicePresent("Video/Source")) {
            throw NoCamera();
        }
        source = "autovideosrc";
    }
    return source;
}

QByteArray capturePhoto(int maxWidth, int quality) {
    const QByteArray source = cameraSource();
    const QByteArray description = source +
                                   " ! videoconvert ! video/x-raw,format=BGRx"
                                   " ! appsink name=sink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    // Any error fails the capture, even when a pipeline was returned with it.
    if (error) {
        const std::string text = error->message;
        g_error_free(error);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        throw std::runtime_error(text);
    }
    // Takes ownership of the floating reference, so the single unref at the end frees the
    // pipeline.
    gst_object_ref_sink(pipeline);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    QImage photo;
    std::string failure = "The camera gave no picture.";
    // If the pipeline cannot start, no frame is pulled and the bus error or the default text is
    // thrown.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        for (int i = 0; i < kSettleFrames; ++i) {
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kWait);
            // A timeout or end of stream stops early; the photo keeps the last good frame, if any.
            if (!sample) {
                break;
            }
            GstCaps* caps = gst_sample_get_caps(sample);
            GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
            int width = 0;
            int height = 0;
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (s && gst_structure_get_int(s, "width", &width) &&
                gst_structure_get_int(s, "height", &height) && buffer &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // BGRx has four bytes per pixel and no row padding is assumed: 640×480 needs
                // 2560-byte rows and 1,228,800 bytes in all.
                const qsizetype stride = width * 4;
                if (qsizetype(map.size) >= stride * height) {
                    // copy() detaches the image from the mapped memory, which the unmap below
                    // releases.
                    photo = QImage(map.data, width, height, stride, QImage::Format_RGB32).copy();
                }
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* e = nullptr;
        gst_message_parse_error(message, &e, nullptr);
        if (e) {
            failure = e->message;
            g_error_free(e);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (photo.isNull()) {
        throw std::runtime_error(failure);
    }
    // Only wider photos shrink: 3840 wide with the default 2160 becomes 2160 wide, height in
    // proportion.
    if (photo.width() > maxWidth) {
        photo = photo.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    photo.save(&out, "JPEG", quality);
    return jpeg;
}

}  // namespace tovio

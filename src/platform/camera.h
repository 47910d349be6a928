#pragma once

#include <QByteArray>
#include <stdexcept>

namespace tovio {

// There is no camera to take a picture with.
struct NoCamera : std::runtime_error {
    NoCamera() : std::runtime_error("No camera was found on this computer.") {}
};

// Takes one photo with the default camera (or the GStreamer source description in
// TOVIO_CAMERA_SOURCE, for example "videotestsrc") and yields it as JPEG of the given quality,
// at most `maxWidth` pixels wide. Waits for the camera a few seconds at most. Throws NoCamera
// without a camera and std::runtime_error when the capture fails.
QByteArray capturePhoto(int maxWidth = 2160, int quality = 88);

// The GStreamer source description of the camera: TOVIO_CAMERA_SOURCE when set, else the
// default camera. Throws NoCamera when neither is there.
QByteArray cameraSource();

}  // namespace tovio

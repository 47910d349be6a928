#pragma once

namespace tovio {

// Starts GStreamer once per process; every media and call pipeline calls this first.
void ensureGstInit();

// Whether the system lists any device of the class ("Audio/Source", "Video/Source").
bool gstDevicePresent(const char* deviceClass);

}  // namespace tovio

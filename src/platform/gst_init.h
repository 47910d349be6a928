#pragma once

namespace tovio {

// Starts GStreamer once per process; every media and call pipeline calls this first.
void ensureGstInit();

}  // namespace tovio

#include "platform/gst_init.h"

#include <gst/gst.h>

#include <mutex>

namespace tovio {

void ensureGstInit() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace tovio

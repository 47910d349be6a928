/*
 * Starts GStreamer at most once per process behind a once-flag, and asks a GStreamer device
 * monitor whether any device of a given class is listed.
 */
#include "platform/gst_init.h"

#include <gst/gst.h>

#include <mutex>

namespace tovio {

void ensureGstInit() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool gstDevicePresent(const char* deviceClass) {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    const bool any = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return any;
}

}  // namespace tovio

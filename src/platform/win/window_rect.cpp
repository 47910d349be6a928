#include "platform/win/window_rect.h"

#include <cstdint>

namespace tovio::win {

namespace {

int scale(int value, unsigned dpi) {
    // In integers: a product that is whole stays whole (1280 × 1.5 is 1920, never 1919).
    return static_cast<int>(static_cast<std::int64_t>(value) * dpi / std::int64_t{kBaseDpi});
}

}  // namespace

Rect scaleToDpi(const Rect& logical, unsigned dpi) {
    if (dpi == 0) {
        dpi = kBaseDpi;
    }
    return {scale(logical.x, dpi), scale(logical.y, dpi), scale(logical.width, dpi),
            scale(logical.height, dpi)};
}

Rect mainWindowRect(WinApi& api) {
    return scaleToDpi(kMainWindowLogical,
                      api.dpiOfMonitorNear(kMainWindowLogical.x, kMainWindowLogical.y));
}

}  // namespace tovio::win

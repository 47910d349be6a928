#pragma once

#include "platform/win/win_api.h"

namespace tovio::win {

// The main window in logical pixels (96 DPI): origin and outer size.
inline constexpr Rect kMainWindowLogical{10, 10, 1280, 720};
inline constexpr unsigned kBaseDpi = 96;

// Logical pixels to physical ones at a DPI: each value times dpi / 96, truncated. An unknown
// DPI (0) counts as 96.
Rect scaleToDpi(const Rect& logical, unsigned dpi);

// The main window's physical rectangle on the monitor nearest to its logical origin.
Rect mainWindowRect(WinApi& api);

}  // namespace tovio::win

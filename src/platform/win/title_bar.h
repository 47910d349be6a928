#pragma once

#include <optional>

#include "platform/win/win_api.h"

namespace tovio::win {

inline constexpr char16_t kPersonalizeKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr char16_t kAppsUseLightTheme[] = u"AppsUseLightTheme";

// Whether the user prefers dark apps (the value is 0); none when the setting cannot be read.
std::optional<bool> prefersDarkApps(WinApi& api);

// Gives the window's title bar the user's app mode; leaves it as Windows draws it when the
// setting cannot be read. True when the attribute was set.
bool applyTitleBarTheme(WinApi& api, WindowHandle window);

// Messages after which the title bar is themed again: the colourisation change, and the
// setting change Windows broadcasts as "ImmersiveColorSet" when the app mode is switched.
// `settingName` is the text a WM_SETTINGCHANGE carries (may be null).
bool isThemeChange(unsigned message, const char16_t* settingName);

inline constexpr unsigned kWmSettingChange = 0x001A;
inline constexpr unsigned kWmDwmColorizationColorChanged = 0x0320;

}  // namespace tovio::win

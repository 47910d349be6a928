/*
 * Reads the user's app mode through WinApi, sets a window's title bar to match, and tells which
 * window messages call for doing that again. A stored 0 means dark and any other value means
 * light.
 */
#include "platform/win/title_bar.h"

#include <string_view>

namespace tovio::win {

std::optional<bool> prefersDarkApps(WinApi& api) {
    const auto value = api.readUserDword(kPersonalizeKey, kAppsUseLightTheme);
    if (!value) {
        return std::nullopt;
    }
    return *value == 0;
}

bool applyTitleBarTheme(WinApi& api, WindowHandle window) {
    const auto dark = prefersDarkApps(api);
    return dark && api.setDarkTitleBar(window, *dark);
}

bool isThemeChange(unsigned message, const char16_t* settingName) {
    if (message == kWmDwmColorizationColorChanged) {
        return true;
    }
    return message == kWmSettingChange && settingName &&
           std::u16string_view(settingName) == u"ImmersiveColorSet";
}

}  // namespace tovio::win

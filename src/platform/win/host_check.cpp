// Self-check of the program's start pieces on Windows or under Wine: the command line reaches
// the app as UTF-8, the UTF-8 conversion agrees with the system's own, and user settings are
// read from the registry as DWORDs only. Started by scripts/test-windows with the arguments
// listed in `kExpected`. Exit status 0 when every check passes.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win/command_line.h"
#include "platform/win/title_bar.h"
#include "platform/win/win_api.h"
#include "platform/win/window_rect.h"

namespace {

using tovio::win::systemWinApi;

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

// What scripts/test-windows passes, as the app must receive it.
const char* const kExpected[] = {
    "plain",
    "two words",
    "--profile=C:\\Users\\asha\\Tovio Profile",
    "h\xC3\xA9llo w\xC3\xB6rld",
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",  // Devanagari
    "\xF0\x9F\x98\x80",                                                          // outside the BMP
    "a \"quoted\" word",
    "",
};

// The system's conversion with invalid characters refused, for comparison.
std::optional<std::string> systemUtf8(std::u16string_view text) {
    if (text.empty()) {
        return std::string();
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, out.data(), size, nullptr,
                        nullptr);
    return out;
}

void checkArguments() {
    const auto arguments = tovio::win::appArguments(systemWinApi());
    const std::size_t expected = sizeof(kExpected) / sizeof(kExpected[0]);
    check(arguments.size() == expected, "every argument after the program path arrives");
    for (std::size_t i = 0; i < arguments.size() && i < expected; ++i) {
        if (arguments[i] != kExpected[i]) {
            std::printf("     argument %zu: got \"%s\", want \"%s\"\n", i, arguments[i].c_str(),
                        kExpected[i]);
        }
    }
    bool same = arguments.size() == expected;
    for (std::size_t i = 0; same && i < expected; ++i) {
        same = arguments[i] == kExpected[i];
    }
    check(same, "arguments arrive unchanged as UTF-8");
    const std::string program = tovio::win::programPath(systemWinApi(), "");
    check(program.find("tovio_host_check") != std::string::npos, "the program path comes first");
}

void checkConversion() {
    const std::u16string cases[] = {
        u"",           u"ascii",        u"\u00e9\u00f6", u"\u0928\u092e\u0938\u094d\u0924\u0947",
        u"\U0001F600", u"a\xD800z",     u"\xDC00",       u"end\xD83D",
        u"\xFFFF",     u"\xD800\xD800",
    };
    bool agree = true;
    for (const std::u16string& text : cases) {
        agree = agree && tovio::win::utf16ToUtf8(text) == systemUtf8(text);
    }
    check(agree, "the UTF-8 conversion agrees with the system's, invalid text included");
}

void checkRegistry() {
    auto& api = systemWinApi();
    const std::u16string key = u"Software\\Tovio\\HostCheck";
    const wchar_t* wideKey = reinterpret_cast<const wchar_t*>(key.c_str());
    const DWORD zero = 0;
    const wchar_t text[] = L"0";
    RegSetKeyValueW(HKEY_CURRENT_USER, wideKey, L"Dword", REG_DWORD, &zero, sizeof(zero));
    RegSetKeyValueW(HKEY_CURRENT_USER, wideKey, L"Text", REG_SZ, text, sizeof(text));
    check(api.readUserDword(key, u"Dword") == std::optional<std::uint32_t>(0),
          "a DWORD user setting is read");
    check(!api.readUserDword(key, u"Text"), "a setting of another type is not read");
    check(!api.readUserDword(key, u"Missing"), "a missing setting is not read");
    RegDeleteTreeW(HKEY_CURRENT_USER, wideKey);
    // Whatever the prefix holds, reading the app mode must not fail loudly.
    const auto dark = tovio::win::prefersDarkApps(api);
    std::printf("     app mode: %s\n", !dark ? "not set" : *dark ? "dark" : "light");
    std::printf("     main window at %u DPI: %d,%d %dx%d\n", api.dpiOfMonitorNear(10, 10),
                tovio::win::mainWindowRect(api).x, tovio::win::mainWindowRect(api).y,
                tovio::win::mainWindowRect(api).width, tovio::win::mainWindowRect(api).height);
}

}  // namespace

int main() {
    checkArguments();
    checkConversion();
    checkRegistry();
    std::printf(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

// The system's own WinApi: the Win32 calls themselves.
#include <windows.h>
// after windows.h
#include <dwmapi.h>
#include <io.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

#include "platform/win/win_api.h"

namespace tovio::win {

namespace {

// Not in every SDK's headers yet.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmCloak = 13;

// wide() copies char16_t units into wchar_t one for one, so equal sizes make that a plain copy of
// UTF-16 units rather than a conversion.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The returned pointer lives inside `buffer`, so it is valid only while that buffer is alive and
// unchanged; readUserDword keeps a separate buffer for each argument for that reason.
const wchar_t* wide(std::u16string_view text, std::wstring& buffer) {
    buffer.assign(text.begin(), text.end());
    return buffer.c_str();
}

// Any stream other than output maps to the error handle.
DWORD stdHandleId(StdStream stream) {
    return stream == StdStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

FILE* cStream(StdStream stream) {
    return stream == StdStream::output ? stdout : stderr;
}

class SystemWinApi final : public WinApi {
  public:
    bool attachParentConsole() override { return AttachConsole(ATTACH_PARENT_PROCESS) != 0; }
    bool debuggerPresent() override { return IsDebuggerPresent() != 0; }
    bool allocConsole() override { return AllocConsole() != 0; }

    bool hasStdHandle(StdStream stream) override {
        HANDLE handle = GetStdHandle(stdHandleId(stream));
        return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
               GetFileType(handle) != FILE_TYPE_UNKNOWN;
    }

    // freopen_s points the existing C stream at the console device; success needs both a zero
    // status and a non-null result.
    bool reopenOnConsole(StdStream stream) override {
        FILE* reopened = nullptr;
        return freopen_s(&reopened, "CONOUT$", "w", cStream(stream)) == 0 && reopened != nullptr;
    }

    // Descriptor 1 is output and 2 is error. The source is always stdout's descriptor, so for the
    // error stream this makes it write wherever output does.
    bool duplicateOutputOnto(StdStream stream) override {
        const int target = stream == StdStream::output ? 1 : 2;
        return _dup2(_fileno(stdout), target) == 0;
    }

    // Clearing the state of each C++ stream drops fail bits left by writes made before the C
    // streams led anywhere.
    void resyncStreams() override {
        std::ios::sync_with_stdio(true);
        std::cout.clear();
        std::cerr.clear();
        std::wcout.clear();
        std::wcerr.clear();
    }

    // CommandLineToArgvW allocates the whole list as one block, so each argument is copied into
    // its own u16string before LocalFree releases it; nothing returned points into that block.
    std::optional<std::vector<std::u16string>> splitCommandLine() override {
        int count = 0;
        wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
        if (list == nullptr) {
            return std::nullopt;
        }
        std::vector<std::u16string> arguments;
        arguments.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::wstring_view argument(list[i]);
            arguments.emplace_back(argument.begin(), argument.end());
        }
        LocalFree(list);
        return arguments;
    }

    // MONITOR_DEFAULTTONEAREST makes a point off every screen still pick a monitor. Only the
    // horizontal DPI is returned, and any failure gives 0.
    unsigned dpiOfMonitorNear(int x, int y) override {
        HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
        UINT dpiX = 0;
        UINT dpiY = 0;
        if (monitor == nullptr ||
            FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
            return 0;
        }
        return dpiX;
    }

    std::optional<std::uint32_t> readUserDword(std::u16string_view key,
                                               std::u16string_view value) override {
        std::wstring keyText;
        std::wstring valueText;
        DWORD data = 0;
        // RRF_RT_REG_DWORD refuses values of any other type. `size` tells the call how much room
        // `data` has.
        DWORD size = sizeof(data);
        const LSTATUS status =
            RegGetValueW(HKEY_CURRENT_USER, wide(key, keyText), wide(value, valueText),
                         RRF_RT_REG_DWORD, nullptr, &data, &size);
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(data);
    }

    // The attribute takes a four-byte BOOL, so the bool is widened before its address is passed.
    bool setDarkTitleBar(WindowHandle window, bool dark) override {
        const BOOL value = dark ? TRUE : FALSE;
        return SUCCEEDED(DwmSetWindowAttribute(static_cast<HWND>(window), kDwmUseImmersiveDarkMode,
                                               &value, sizeof(value)));
    }

    bool setCloaked(WindowHandle window, bool cloaked) override {
        const BOOL value = cloaked ? TRUE : FALSE;
        return SUCCEEDED(
            DwmSetWindowAttribute(static_cast<HWND>(window), kDwmCloak, &value, sizeof(value)));
    }

    // SWP_NOZORDER makes the null insert-after handle ignored, keeping the stacking order;
    // SWP_NOACTIVATE keeps placing from taking focus.
    bool placeWindow(WindowHandle window, const Rect& rect) override {
        return SetWindowPos(static_cast<HWND>(window), nullptr, rect.x, rect.y, rect.width,
                            rect.height, SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    }
};

}  // namespace

// A function-local static is built on the first call, and every caller after that shares the same
// instance.
WinApi& systemWinApi() {
    static SystemWinApi api;
    return api;
}

}  // namespace tovio::win

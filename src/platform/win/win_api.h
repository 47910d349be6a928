#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovio::win {

// A top-level window as Win32 knows it (an HWND); opaque outside the system calls.
using WindowHandle = void*;

enum class StdStream { output, error };

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The few Win32 calls the program's start needs, behind one interface so that the decisions
// around them are plain code: the system's own implementation is `systemWinApi()` (Windows
// only), tests use a fake. UTF-16 text is char16_t here, which is wchar_t's layout on Windows.
class WinApi {
  public:
    virtual ~WinApi() = default;

    // Console. `hasStdHandle`: the stream already leads somewhere (a file, pipe or console the
    // parent handed over). `reopenOnConsole`: points the C stream at "CONOUT$".
    // `duplicateOutputOnto`: makes the stream's descriptor a copy of the output's.
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual bool allocConsole() = 0;
    virtual bool hasStdHandle(StdStream stream) = 0;
    virtual bool reopenOnConsole(StdStream stream) = 0;
    virtual bool duplicateOutputOnto(StdStream stream) = 0;
    // Brings the C++ stream objects back in step with the reopened C streams.
    virtual void resyncStreams() = 0;

    // The process's command line split into arguments, the program path first; none when it
    // cannot be split.
    virtual std::optional<std::vector<std::u16string>> splitCommandLine() = 0;

    // The DPI of the monitor nearest to a point of the virtual screen; 0 when unknown.
    virtual unsigned dpiOfMonitorNear(int x, int y) = 0;

    // A REG_DWORD value under HKEY_CURRENT_USER; none when absent or of another type.
    virtual std::optional<std::uint32_t> readUserDword(std::u16string_view key,
                                                       std::u16string_view value) = 0;
    // The window attributes of the desktop window manager the program sets.
    virtual bool setDarkTitleBar(WindowHandle window, bool dark) = 0;
    virtual bool setCloaked(WindowHandle window, bool cloaked) = 0;
    // Moves and sizes a window's outer frame, in physical pixels.
    virtual bool placeWindow(WindowHandle window, const Rect& rect) = 0;
};

#ifdef _WIN32
// The system's own calls.
WinApi& systemWinApi();
#endif

}  // namespace tovio::win

// The Windows start decisions, driven through a fake of the Win32 calls.
#include <gtest/gtest.h>

#include "platform/fake_win_api.h"
#include "platform/win/command_line.h"
#include "platform/win/console_setup.h"
#include "platform/win/title_bar.h"
#include "platform/win/window_rect.h"

namespace tovio::win {
namespace {

using Calls = std::vector<std::string>;
using test::FakeWinApi;

// Judging by the commented rows, the plan's three flags mean: make a new console, point output at
// it, point errors at it. A stream that was handed over keeps its target. With both streams handed
// over nothing changes, even under a debugger.
TEST(WinConsole, PlanFollowsParentDebuggerAndHandedOverStreams) {
    struct Case {
        bool attached, debugger, outHanded, errHanded;
        ConsolePlan plan;
    };
    const Case cases[] = {
        // No console and no debugger: nothing at all, even with streams missing.
        {false, false, false, false, {false, false, false}},
        // Started from a console: both streams go to it.
        {true, false, false, false, {false, true, true}},
        // From a console with output piped to a file: the pipe stays, errors go to the console.
        {true, false, true, false, {false, false, true}},
        {true, true, true, true, {false, false, false}},
        // Under a debugger without a console: a new one, streams on it.
        {false, true, false, false, {true, true, true}},
        {false, true, false, true, {true, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(planConsole(c.attached, c.debugger, c.outHanded, c.errHanded), c.plan)
            << c.attached << c.debugger << c.outHanded << c.errHanded;
    }
}

// attach is always tried first. The debugger check happens only when attach fails, and alloc only
// under a debugger. If alloc fails, the sequence stops and the result is none. An output that was
// handed over skips its reopen. "resync" comes last whenever a console was gained.
TEST(WinConsole, SetUpCallsInOrder) {
    struct Case {
        const char* name;
        bool attach, debugger, alloc, reopen, outHanded;
        ConsoleSetup result;
        Calls calls;
    };
    const Case cases[] = {
        {"from a console",
         true,
         false,
         true,
         true,
         false,
         ConsoleSetup::attached,
         {"attach", "reopen output", "reopen error", "resync"}},
        {"from a console, output piped",
         true,
         false,
         true,
         true,
         true,
         ConsoleSetup::attached,
         {"attach", "reopen error", "resync"}},
        {"under a debugger",
         false,
         true,
         true,
         true,
         false,
         ConsoleSetup::created,
         {"attach", "debugger?", "alloc", "reopen output", "reopen error", "resync"}},
        {"reopening fails",
         false,
         true,
         true,
         false,
         false,
         ConsoleSetup::created,
         {"attach", "debugger?", "alloc", "reopen output", "dup output onto output", "reopen error",
          "dup output onto error", "resync"}},
        {"no console can be made",
         false,
         true,
         false,
         true,
         false,
         ConsoleSetup::none,
         {"attach", "debugger?", "alloc"}},
        {"double-clicked",
         false,
         false,
         true,
         true,
         false,
         ConsoleSetup::none,
         {"attach", "debugger?"}},
    };
    for (const Case& c : cases) {
        FakeWinApi api;
        api.attachAnswer = c.attach;
        api.debugger = c.debugger;
        api.allocAnswer = c.alloc;
        api.reopenAnswer = c.reopen;
        api.outputHandedOver = c.outHanded;
        EXPECT_EQ(setUpConsole(api), c.result) << c.name;
        EXPECT_EQ(api.calls, c.calls) << c.name;
    }
}

// Conversion is strict: a lone, unpaired or reversed surrogate gives nullopt instead of a
// replacement character. An embedded NUL is kept, so the conversion goes by length and not by a
// terminator.
TEST(WinCommandLine, ConvertsStrictly) {
    struct Case {
        std::u16string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"--origin=https://x", "--origin=https://x"},
        {u"\u00e9\u07ff", "\xC3\xA9\xDF\xBF"},                          // two-byte edges
        {u"\u0800\uffff", "\xE0\xA0\x80\xEF\xBF\xBF"},                  // three-byte edges
        {u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},  // surrogate pairs
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"a\xD800", std::nullopt},       // high surrogate at the end
        {u"\xD800z", std::nullopt},       // high surrogate without its low one
        {u"\xDC00\xD800", std::nullopt},  // the pair reversed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.in), c.out);
    }
}

// The first element, the program path, is skipped. An argument that does not convert becomes an
// empty string instead of being dropped, so the positions of the others stay the same. A longer
// argument is cut to kMaxArgumentUnits.
TEST(WinCommandLine, ArgumentsSkipTheProgramAndEmptyTheBadOnes) {
    FakeWinApi api;
    std::u16string longest(kMaxArgumentUnits + 5, u'x');
    // A pair cut in two by the length limit is invalid as a whole.
    std::u16string cutPair(kMaxArgumentUnits - 1, u'y');
    // kMaxArgumentUnits - 1 letters plus a two-unit pair gives one unit too many. The cut keeps
    // only the high surrogate, so the whole argument becomes invalid and empty.
    cutPair += u"\U0001F600";
    api.commandLine = std::vector<std::u16string>{u"C:\\Program Files\\Tovio\\tovio_desktop.exe",
                                                  u"--profile",
                                                  u"C:\\Users\\\u0906\u0936\u093e",
                                                  u"bad\xDFFF",
                                                  longest,
                                                  cutPair,
                                                  u""};
    const auto arguments = appArguments(api);
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[0], "--profile");
    EXPECT_EQ(arguments[1], "C:\\Users\\\xE0\xA4\x86\xE0\xA4\xB6\xE0\xA4\xBE");
    EXPECT_EQ(arguments[2], "");
    EXPECT_EQ(arguments[3], std::string(kMaxArgumentUnits, 'x'));
    EXPECT_EQ(arguments[4], "");
    EXPECT_EQ(arguments[5], "");
    EXPECT_EQ(programPath(api, "tovio_desktop"), "C:\\Program Files\\Tovio\\tovio_desktop.exe");

    // When the line cannot be split, programPath falls back to the given name.
    api.commandLine.reset();  // the line cannot be split
    EXPECT_TRUE(appArguments(api).empty());
    EXPECT_EQ(programPath(api, "tovio_desktop"), "tovio_desktop");
    api.commandLine = std::vector<std::u16string>{};
    EXPECT_TRUE(appArguments(api).empty());
}

TEST(WinWindowRect, ScalesByTheNearestMonitorsDpi) {
    struct Case {
        unsigned dpi;
        Rect rect;
    };
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},   {144, {15, 15, 1920, 1080}}, {120, {12, 12, 1600, 900}},
        {0, {10, 10, 1280, 720}},    {192, {20, 20, 2560, 1440}}, {100, {10, 10, 1333, 750}},
        {168, {17, 17, 2240, 1260}},
    };
    for (const Case& c : cases) {
        FakeWinApi api;
        api.dpi = c.dpi;
        EXPECT_EQ(mainWindowRect(api), c.rect) << c.dpi;
        // The DPI is asked for once, for the monitor nearest the point 10,10.
        EXPECT_EQ(api.calls, Calls{"dpi near 10,10"});
    }
    // Truncated toward zero on both sides of the origin.
    EXPECT_EQ(scaleToDpi({-10, 7, 1, 0}, 144), (Rect{-15, 10, 1, 0}));
}

TEST(WinTitleBar, FollowsTheAppModeSetting) {
    // The fake stores values keyed by key path, a backslash, then the value name.
    const std::u16string setting = std::u16string(kPersonalizeKey) + u"\\" + kAppsUseLightTheme;
    struct Case {
        std::optional<std::uint32_t> value;
        std::optional<bool> dark;
        Calls calls;
    };
    // Only 0 means dark; any other value, such as 7, means light. An absent value gives nullopt,
    // and applyTitleBarTheme then returns false without making a call.
    const Case cases[] = {
        {0, true, {"title bar dark"}},
        {1, false, {"title bar light"}},
        {7, false, {"title bar light"}},
        {std::nullopt, std::nullopt, {}},  // not set: the title bar stays as Windows draws it
    };
    for (const Case& c : cases) {
        FakeWinApi api;
        if (c.value) {
            api.userDwords[setting] = *c.value;
        }
        EXPECT_EQ(prefersDarkApps(api), c.dark);
        EXPECT_EQ(applyTitleBarTheme(api, nullptr), c.dark.has_value());
        EXPECT_EQ(api.calls, c.calls);
    }
}

// A DWM colorization change counts whatever its parameter. A setting change counts only when its
// text is "ImmersiveColorSet", so a null parameter does not count. Any other message does not
// count, even with that text.
TEST(WinTitleBar, ThemeChangeMessages) {
    EXPECT_TRUE(isThemeChange(kWmDwmColorizationColorChanged, nullptr));
    EXPECT_TRUE(isThemeChange(kWmSettingChange, u"ImmersiveColorSet"));
    EXPECT_FALSE(isThemeChange(kWmSettingChange, u"intl"));
    EXPECT_FALSE(isThemeChange(kWmSettingChange, nullptr));
    EXPECT_FALSE(isThemeChange(0x0005 /* WM_SIZE */, u"ImmersiveColorSet"));
}

}  // namespace
}  // namespace tovio::win

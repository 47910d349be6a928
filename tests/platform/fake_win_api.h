/*
 * Answers Windows API calls from fields a test sets beforehand, so that code written against
 * win::WinApi runs without Windows. Every override except hasStdHandle, splitCommandLine and
 * readUserDword appends one readable line to calls, in call order, so a test can compare the whole
 * sequence with a list of strings. Window handles are ignored, and only the requested state or
 * rectangle is recorded. Stream-related calls name the stream as "output" or "error".
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win/win_api.h"

namespace tovio::test {

// WinApi with answers set by the test; every call is written to `calls` in order.
class FakeWinApi : public win::WinApi {
  public:
    // Each flag is what the matching call returns: attach fails and alloc succeeds by default, and
    // both std handles start as not handed over.
    bool attachAnswer = false;
    bool debugger = false;
    bool allocAnswer = true;
    bool outputHandedOver = false;
    bool errorHandedOver = false;
    bool reopenAnswer = true;
    // Returned unchanged by splitCommandLine; when left empty, the caller sees a command line that
    // could not be split.
    std::optional<std::vector<std::u16string>> commandLine;
    unsigned dpi = 96;
    // The map key joins the registry key and value name with one backslash, as readUserDword
    // builds it; a missing entry reads as nullopt.
    std::map<std::u16string, std::uint32_t> userDwords;  // "key\\value" → value
    std::vector<std::string> calls;

    bool attachParentConsole() override { return record("attach", attachAnswer); }
    bool debuggerPresent() override { return record("debugger?", debugger); }
    bool allocConsole() override { return record("alloc", allocAnswer); }
    // A pure query and never recorded, so the handle checks do not show up in calls.
    bool hasStdHandle(win::StdStream stream) override {
        return stream == win::StdStream::output ? outputHandedOver : errorHandedOver;
    }
    bool reopenOnConsole(win::StdStream stream) override {
        return record("reopen " + name(stream), reopenAnswer);
    }
    bool duplicateOutputOnto(win::StdStream stream) override {
        return record("dup output onto " + name(stream), true);
    }
    void resyncStreams() override { calls.push_back("resync"); }
    std::optional<std::vector<std::u16string>> splitCommandLine() override { return commandLine; }
    // Records the point asked about, for example "dpi near 100,200", and then answers dpi, which
    // is 96 unless the test changes it.
    unsigned dpiOfMonitorNear(int x, int y) override {
        calls.push_back("dpi near " + std::to_string(x) + "," + std::to_string(y));
        return dpi;
    }
    std::optional<std::uint32_t> readUserDword(std::u16string_view key,
                                               std::u16string_view value) override {
        const auto found = userDwords.find(std::u16string(key) + u"\\" + std::u16string(value));
        if (found == userDwords.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    bool setDarkTitleBar(win::WindowHandle, bool dark) override {
        return record(dark ? "title bar dark" : "title bar light", true);
    }
    bool setCloaked(win::WindowHandle, bool cloaked) override {
        return record(cloaked ? "cloak" : "uncloak", true);
    }
    // Writes the rectangle as "place x,y widthxheight", for example "place 10,20 800x600", and
    // always succeeds.
    bool placeWindow(win::WindowHandle, const win::Rect& r) override {
        return record("place " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                          std::to_string(r.width) + "x" + std::to_string(r.height),
                      true);
    }

  private:
    static std::string name(win::StdStream stream) {
        return stream == win::StdStream::output ? "output" : "error";
    }
    // The name is pushed before returning, so a call is recorded even when its answer is failure.
    bool record(std::string call, bool answer) {
        calls.push_back(std::move(call));
        return answer;
    }
};

}  // namespace tovio::test

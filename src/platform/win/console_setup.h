#pragma once

#include "platform/win/win_api.h"

namespace tovio::win {

// What a windowed program does about a console at start. Started from a console, its output
// goes there; started under a debugger without one, it makes its own; otherwise it stays silent.
// A stream the parent already redirected (to a file or a pipe) is kept as it is.
struct ConsolePlan {
    bool allocate = false;
    bool reopenOutput = false;
    bool reopenError = false;
    friend bool operator==(const ConsolePlan&, const ConsolePlan&) = default;
};

ConsolePlan planConsole(bool attachedToParent, bool debuggerPresent, bool outputHandedOver,
                        bool errorHandedOver);

enum class ConsoleSetup { none, attached, created };

// Attaches to the parent's console (or makes one under a debugger) and points the standard
// streams at it. A stream that cannot be reopened on the console falls back to a copy of the
// output's descriptor.
ConsoleSetup setUpConsole(WinApi& api);

}  // namespace tovio::win

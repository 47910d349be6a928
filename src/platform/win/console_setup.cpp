/*
 * Decides and carries out how a windowed program gets a console. planConsole turns four facts into
 * a plan, and setUpConsole gathers them through WinApi, attaches or allocates a console, and
 * reopens on it the standard streams the parent did not hand over.
 */
#include "platform/win/console_setup.h"

namespace tovio::win {

ConsolePlan planConsole(bool attachedToParent, bool debuggerPresent, bool outputHandedOver,
                        bool errorHandedOver) {
    ConsolePlan plan;
    // Without a parent console or a debugger, every field stays false.
    if (!attachedToParent && !debuggerPresent) {
        return plan;
    }
    // Allocation happens only without a parent console. For example, planConsole(true, false,
    // true, false) gives {false, false, true}: only the error stream is reopened.
    plan.allocate = !attachedToParent;
    plan.reopenOutput = !outputHandedOver;
    plan.reopenError = !errorHandedOver;
    return plan;
}

ConsoleSetup setUpConsole(WinApi& api) {
    // Asked before attaching: what the parent handed over is what it wants kept.
    const bool outputHandedOver = api.hasStdHandle(StdStream::output);
    const bool errorHandedOver = api.hasStdHandle(StdStream::error);
    const bool attached = api.attachParentConsole();
    // The debugger is asked about only when attaching failed.
    const bool debugger = !attached && api.debuggerPresent();
    const ConsolePlan plan = planConsole(attached, debugger, outputHandedOver, errorHandedOver);
    if (!attached && !plan.allocate) {
        return ConsoleSetup::none;
    }
    if (plan.allocate && !api.allocConsole()) {
        return ConsoleSetup::none;
    }
    bool reopened = false;
    for (const auto& [wanted, stream] :
         {std::pair{plan.reopenOutput, StdStream::output}, {plan.reopenError, StdStream::error}}) {
        if (!wanted) {
            continue;
        }
        // When reopening on the console fails, a copy of the output's descriptor is used instead.
        if (!api.reopenOnConsole(stream)) {
            api.duplicateOutputOnto(stream);
        }
        reopened = true;
    }
    if (reopened) {
        // The C and C++ streams are resynced once, after all reopening is done.
        api.resyncStreams();
    }
    return plan.allocate ? ConsoleSetup::created : ConsoleSetup::attached;
}

}  // namespace tovio::win

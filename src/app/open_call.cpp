#include "app/open_call.h"

#include "i18n/i18n.h"
#include "ui/nav.h"

namespace tovio {

namespace {

std::function<void(QWidget*, const CallInfo&)>& action() {
    static std::function<void(QWidget*, const CallInfo&)> current = [](QWidget* context,
                                                                       const CallInfo& call) {
        // No call screen in this build: say who is calling.
        snack(context, t(QStringLiteral("Incoming call")) + QStringLiteral(" · ") + call.peerName);
    };
    return current;
}

}  // namespace

void openCall(QWidget* context, const CallInfo& call) {
    action()(context, call);
}

void setOpenCall(std::function<void(QWidget*, const CallInfo&)> replacement) {
    action() = std::move(replacement);
}

}  // namespace tovio

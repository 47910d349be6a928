/*
 * Routes openCall through a replaceable function held in a function-local static, which starts as
 * showCallScreen. The media engine sits in a second static and is passed to each new CallSession.
 * showCallScreen needs a Navigator for the context, the app's ChatService and a current store;
 * without any one of them it does nothing.
 */
#include "app/open_call.h"

#include "calls/call_session.h"
#include "calls/media_engine.h"
#include "screens/call_screen.h"
#include "store/chat_store.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"

namespace tovio {

namespace {

std::shared_ptr<MediaEngine>& engine() {
    // Starts empty, and that empty pointer is passed to sessions as it is.
    static std::shared_ptr<MediaEngine> current;
    return current;
}

void showCallScreen(QWidget* context, const CallInfo& call) {
    auto* nav = Navigator::of(context);
    ChatService* service = services().service;
    ChatStore* store = services().scope ? services().scope->store() : nullptr;
    if (!nav || !service || !store) {
        return;
    }
    auto* session = new CallSession(call, *store, *service, engine());
    // The session is made here and handed to the CallScreen pushed over the window.
    nav->push(new CallScreen(session));
}

std::function<void(QWidget*, const CallInfo&)>& action() {
    static std::function<void(QWidget*, const CallInfo&)> current = showCallScreen;
    return current;
}

}  // namespace

void openCall(QWidget* context, const CallInfo& call) {
    action()(context, call);
}

void setOpenCall(std::function<void(QWidget*, const CallInfo&)> replacement) {
    // An empty replacement restores showCallScreen.
    action() = replacement ? std::move(replacement) : showCallScreen;
}

void setCallMediaEngine(std::shared_ptr<MediaEngine> replacement) {
    engine() = std::move(replacement);
}

}  // namespace tovio

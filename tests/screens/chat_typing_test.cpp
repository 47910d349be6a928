// The typing signal: the first keystroke sends one at once, then at most one every 3 seconds;
// only the user's own edits of the field send it.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "api/api.h"
#include "api/chat_service.h"
#include "screens/chat_screen.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "store/chat_store.h"
#include "support/scripted_server.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// asha's chat 7 open in a window, on a scripted server that takes typing signals.
struct TypingChat {
    // The typing endpoint is scripted before anything can post to it, and api, service and scope
    // are put into services() before the ChatScreen is built on the next line, so anything the
    // screen reads from there while it is built is already in place.
    TypingChat() {
        server.json("POST", "/api/v1/chat/chats/7/typing", R"({"ok":true})");
        scope.attach(&store, {});
        auto& shared = services();
        shared.api = &api;
        shared.service = &service;
        shared.scope = &scope;
        screen = new ChatScreen(7, true);
        window.setHome(screen);
        window.show();
    }
    // Swapping in a blank home widget takes the chat screen out of the window, and processEvents
    // lets queued work and deletions run. services() is then reset so that later tests never see
    // pointers to this fixture's members, which are destroyed right after.
    ~TypingChat() {
        window.setHome(new QWidget);
        QApplication::processEvents();
        services() = AppServices{};
    }

    // The typing signals the server has had.
    int typed() const {
        // Each request's path comparison is a bool that adds 0 or 1. Only the path is matched, so
        // a request with any method on that path is counted.
        int count = 0;
        for (const auto& request : server.requests()) {
            count += request.path == "/api/v1/chat/chats/7/typing";
        }
        return count;
    }

    // Members are built in declaration order. The server comes first so that its origin exists for
    // api, and api and service are built before the store that takes them. Destruction runs in
    // reverse.
    ScriptedServer server;
    Api api{server.origin()};
    ChatService service{api};
    // Both callbacks handed to the store are coroutines that finish at once. The second yields a
    // null SecretKeys pointer.
    ChatStore store{service, QStringLiteral("asha"), []() -> QCoro::Task<> { co_return; },
                    []() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                        co_return std::shared_ptr<SecretKeys>();
                    }};
    ChatScope scope;
    Navigator window;
    ChatScreen* screen = nullptr;
};

TEST(ChatTyping, SignalsAtMostEveryThreeSeconds) {
    TypingChat chat;
    const auto typed = [&] { return chat.typed(); };
    auto* field = chat.screen->composer()->bar()->field();
    QTest::keyClicks(field, u"hel"_s);
    // The first keystrokes of "hel" must bring exactly one signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed() == 1; }, 5000));
    QTest::keyClicks(field, u"lo"_s);
    // The 300 ms gives a second signal time to arrive if the throttle failed to hold back the "lo"
    // keystrokes. The count must still be 1.
    QTest::qWait(300);
    EXPECT_EQ(typed(), 1);
    // After a full kTypingEveryMs has passed since the first signal, the next keystroke ("!") is
    // allowed through, which makes the count 2.
    QTest::qWait(Composer::kTypingEveryMs);
    QTest::keyClicks(field, u"!"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == 2; }, 5000));
}

// Only the user's own edits of the field send the typing signal, clearing it included.
TEST(ComposerTyping, OnlyTheUsersOwnEditsSignal) {
    // afterSetUp and afterAct are running totals of typing requests after each stage, not
    // increments.
    struct Case {
        const char* name;
        std::function<void(Composer*)> setUp;
        int afterSetUp;
        std::function<void(MessageField*)> act;
        int afterAct;
    };
    Message edited;
    edited.id = 41;
    edited.chatId = 7;
    edited.sender = u"asha"_s;
    edited.text = u"words to change"_s;
    // startEdit fills the field from code rather than from keys. The first case expects 0 signals
    // both after setting up and after doing nothing.
    const auto fillForEdit = [&](Composer* c) { c->startEdit(edited); };
    const auto nothing = [](auto*) {};
    const QList<Case> cases = {
        {"filled for an edit", fillForEdit, 0, nothing, 0},
        {"user clears the field", fillForEdit, 0,
         [](MessageField* f) {
             f->selectAll();
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         1},
        {"user types", nothing, 0, [](MessageField* f) { QTest::keyClicks(f, u"hi"_s); }, 1},
    };
    // Each case builds a fresh TypingChat, so its count starts at zero and no throttle interval
    // carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingChat chat;
        const auto typed = [&] { return chat.typed(); };
        auto* field = chat.screen->composer()->bar()->field();
        c.setUp(chat.screen->composer());
        QTest::qWait(300);
        EXPECT_EQ(typed(), c.afterSetUp);
        c.act(field);
        // When a new signal is expected, the test waits up to 5 s for it. Otherwise it waits a
        // fixed 300 ms and then checks the count, because a wait-for can show arrival but not
        // absence.
        if (c.afterAct > c.afterSetUp) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == c.afterAct; }, 5000));
        } else {
            QTest::qWait(300);
            EXPECT_EQ(typed(), c.afterAct);
        }
    }
}

}  // namespace
}  // namespace tovio::test

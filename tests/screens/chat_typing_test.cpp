// The typing signal: the first keystroke sends one at once, then at most one every 3 seconds.
#include <gtest/gtest.h>

#include <QTest>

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

TEST(ChatTyping, SignalsAtMostEveryThreeSeconds) {
    ScriptedServer server;
    server.json("POST", "/api/v1/chat/chats/7/typing", R"({"ok":true})");
    Api api(server.origin());
    ChatService service(api);
    ChatStore store(
        service, u"asha"_s, []() -> QCoro::Task<> { co_return; },
        []() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
            co_return std::shared_ptr<SecretKeys>();
        });
    ChatScope scope;
    scope.attach(&store, {});
    auto& shared = services();
    shared.api = &api;
    shared.service = &service;
    shared.scope = &scope;

    Navigator window;
    auto* screen = new ChatScreen(7, true);
    window.setHome(screen);
    window.show();
    const auto typed = [&] {
        int count = 0;
        for (const auto& request : server.requests()) {
            count += request.path == "/api/v1/chat/chats/7/typing";
        }
        return count;
    };
    auto* field = screen->composer()->bar()->field();
    QTest::keyClicks(field, u"hel"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed() == 1; }, 5000));
    QTest::keyClicks(field, u"lo"_s);
    QTest::qWait(300);
    EXPECT_EQ(typed(), 1);
    QTest::qWait(Composer::kTypingEveryMs);
    QTest::keyClicks(field, u"!"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == 2; }, 5000));

    window.setHome(new QWidget);
    QApplication::processEvents();
    shared = AppServices{};
}

}  // namespace
}  // namespace tovio::test

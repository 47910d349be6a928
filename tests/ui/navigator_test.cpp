/*
 * Tests the navigator's page stack and the overlays and notices shown over it, using a fixture
 * that shows a 400 by 600 navigator with a label as its home page. Results that come back through
 * coroutines arrive only once the event loop runs. Each such check therefore waits with waitUntil
 * instead of reading the result straight after the action. The last test walks openChat through
 * each missing piece of its chain, from scope to shell, before the one call that gets through.
 */
#include "ui/navigator.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <utility>

#include "api/api.h"
#include "api/chat_service.h"
#include "store/chat_store.h"
#include "support/async.h"
#include "ui/nav.h"
#include "ui/services.h"
#include "ui/sheet.h"

namespace tovio {
namespace {

// Runs the event loop until `done` holds or a second passes.
template <typename F>
bool waitUntil(F done) {
    return QTest::qWaitFor(done, 1000);
}

struct NavigatorTest : ::testing::Test {
    NavigatorTest() {
        nav.resize(400, 600);
        nav.setHome(new QLabel(QStringLiteral("home")));
        nav.show();
    }
    Navigator nav;
};

TEST_F(NavigatorTest, PopHandsTheResultToTheWaiter) {
    std::optional<QVariant> result;
    auto* page = new QLabel(QStringLiteral("page"));
    // The coroutine runs until its co_await, which leaves the page pushed. The rest of the lambda,
    // and so the result, runs only after the pop and once events are processed.
    [](Navigator& nav, QWidget* page, std::optional<QVariant>& out) -> QCoro::Task<> {
        out = co_await nav.pushForResult(page);
    }(nav, page, result);
    EXPECT_TRUE(nav.canPop());
    EXPECT_EQ(nav.top(), page);
    EXPECT_TRUE(Navigator::shows(page));
    nav.pop(true);
    EXPECT_FALSE(Navigator::shows(page));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_FALSE(nav.canPop());
    nav.pop(false);  // the first page stays
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(NavigatorTest, ReturnToFirstPageClosesEveryPageWithoutResult) {
    std::optional<QVariant> first;
    QPointer<QWidget> a = new QLabel;
    [](Navigator& nav, QWidget* page, std::optional<QVariant>& out) -> QCoro::Task<> {
        out = co_await nav.pushForResult(page);
    }(nav, a, first);
    nav.push(new QLabel);
    nav.push(new QLabel);
    // Home, the page awaited for a result and two plain pushes make four.
    EXPECT_EQ(nav.depth(), 4);
    nav.popToFirst();
    EXPECT_EQ(nav.depth(), 1);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    // popToFirst resumes the waiter with an invalid QVariant rather than a value.
    EXPECT_FALSE(first->isValid());
    // The pointer turns null only once events have been processed.
    ASSERT_TRUE(waitUntil([&] { return a.isNull(); }));  // deleted later
}

TEST_F(NavigatorTest, SheetReturnsTheChosenCodeOrNoneWhenDismissed) {
    const QList<Choice> choices{{QStringLiteral("pin"), QStringLiteral("Pin chat")},
                                {QStringLiteral("read"), QStringLiteral("Mark as read")}};
    struct Case {
        std::function<void(Overlay*)> act;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {[](Overlay* o) { QTest::mouseClick(o->findChild<QPushButton*>("read"), Qt::LeftButton); },
         QStringLiteral("read")},
        {[](Overlay* o) { QTest::keyClick(o, Qt::Key_Escape); }, std::nullopt},
        {[](Overlay* o) { QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(5, 5)); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // The outer optional says whether the sheet has finished; the inner one says which code
        // was chosen, if any.
        std::optional<std::optional<QString>> result;
        [](QWidget* context, QList<Choice> choices,
           std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
            out = co_await showSheet(context, choices);
        }(nav.home(), choices, result);
        auto* overlay = nav.findChild<Overlay*>();
        ASSERT_NE(overlay, nullptr);
        c.act(overlay);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.expected);
        // Waiting for the closed overlay to go stops the next case's findChild from finding the
        // old one.
        waitUntil([&] { return nav.findChild<Overlay*>() == nullptr; });
    }
}

TEST_F(NavigatorTest, SnackShowsOnlyForWidgetsStillInTheWindow) {
    snack(nav.home(), QStringLiteral("Saved"));
    auto* notice = nav.findChild<QLabel*>(QStringLiteral("snack"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Saved"));
    EXPECT_TRUE(notice->isVisible());

    auto* page = new QLabel;
    nav.push(page);
    nav.pop();
    snack(page, QStringLiteral("Late"));  // the page left the window
    EXPECT_EQ(notice->text(), QStringLiteral("Saved"));
    snack(nullptr, QStringLiteral("None"));
    EXPECT_EQ(notice->text(), QStringLiteral("Saved"));
}

TEST_F(NavigatorTest, OpenChatWithoutAShellDoesNothing) {
    Api api(QStringLiteral("http://127.0.0.1:9"));
    ChatService service(api);
    ChatStore store(service, QStringLiteral("asha"), nullptr, nullptr);
    ChatScope scope;
    QList<qint64> opened;
    const OpenChatFn shell = [&opened](QWidget*, qint64 id) { opened.append(id); };
    QLabel outside;  // a page no navigator shows

    // The global scope is swapped out here and put back at the end, so the tests that follow see
    // it unchanged.
    ChatScope* const before = std::exchange(services().scope, nullptr);
    openChat(nav.home(), 1);  // no scope at all
    services().scope = &scope;
    openChat(nav.home(), 2);  // a scope, but no shell attached
    scope.attach(&store, nullptr);
    openChat(nav.home(), 3);  // a store without an open action
    scope.attach(&store, shell);
    openChat(&outside, 4);    // a page outside the window's navigator
    openChat(nav.home(), 5);  // the one call that reaches the shell
    scope.detachQuietly(&store);
    openChat(nav.home(), 6);  // the shell left
    services().scope = before;

    // Only call 5 has a scope, an attached store with a shell, and a page that the window's
    // navigator shows.
    EXPECT_EQ(opened, QList<qint64>{5});
}

}  // namespace
}  // namespace tovio

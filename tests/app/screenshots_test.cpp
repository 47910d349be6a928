/*
 * Produces PNG screenshots of the sign-in screen and of the chats list, with a scripted server
 * answering the app's requests. The test first opens an app on an empty profile and grabs the
 * sign-in screen. It then scripts the signed-in replies, saves a session into a new profile and
 * waits until the chats store has loaded. The store is stopped, and each of four theme and
 * window-size pairs is applied in turn and saved under its name.
 */
#include <QDir>
#include <QImage>

#include "app_fixture.h"
#include "platform/prefs.h"
#include "store/chat_store.h"
#include "support/scripted_server.h"
#include "ui/theme.h"

namespace tovio {
namespace {

using test::waitFor;

// Pictures of the sign-in screen and the chats list, written to <build>/screenshots/.
QString shotsDir() {
    // Screenshots go into a folder beside the one named by the bin-dir variable: cdUp moves to its
    // parent, and mkpath creates the folder only if it is absent, so repeated runs reuse it.
    QDir dir(qEnvironmentVariable("TOVIO_BIN_DIR"));
    dir.cdUp();
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.filePath(QStringLiteral("screenshots"));
}

void save(QWidget* window, const QString& name) {
    // Pending events and a 100 ms wait let layout and painting settle after a theme or size
    // change, so the grab shows the finished frame; a null image or a failed write fails the test.
    QCoreApplication::processEvents();
    QTest::qWait(100);
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

std::string demoChats() {
    // Timestamps are taken relative to the current time, so the list shows a now, a
    // three-hours-earlier and a one-day-old entry whatever day the test runs; only the fourth is
    // fixed, and %2, %3 and %4 each fill several items.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString earlier =
        QDateTime::currentDateTimeUtc().addSecs(-3 * 3600).toString(Qt::ISODate);
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
    const QString older = QStringLiteral("2026-11-02T08:15:00Z");
    return QStringLiteral(R"({"cursor":1,"items":[
  {"id":1,"kind":"direct","title":"Ravi Kumar","online":true,"unread":3,"last_at":"%1",
   "last":{"id":40,"sender":"ravi","text":"Are we still on for the demo at six?","created_at":"%1"}},
  {"id":2,"kind":"group","title":"Design crew","pinned":true,"unread":12,"last_at":"%2",
   "last":{"id":39,"sender":"meera","kind":"image","text":"","created_at":"%2"}},
  {"id":3,"kind":"secret","title":"Meera","last_at":"%2","secret":{"state":"active"},
   "receipts":{"read":38,"delivered":38},
   "last":{"id":38,"sender":"asha","text":"🔒 See you there","created_at":"%2"}},
  {"id":4,"kind":"direct","title":"Anjali Rao","muted":true,"unread":140,"last_at":"%3",
   "last":{"id":30,"sender":"anjali","kind":"audio","text":"","created_at":"%3"}},
  {"id":5,"kind":"group","title":"परिवार","unread":0,"last_at":"%3",
   "last":{"id":29,"sender":"dev","text":"शुभ रात्रि 🌙","created_at":"%3"}},
  {"id":6,"kind":"direct","title":"Kiran","last_at":"%4","receipts":{"delivered":12},
   "last":{"id":12,"sender":"asha","kind":"document","text":"Budget 2027.pdf","created_at":"%4"}},
  {"id":7,"kind":"direct","title":"Old friend","archived":true,"last_at":"%4"}
]})")
        .arg(now, earlier, yesterday, older)
        .toStdString();
}

TEST(Screenshots, SignInAndChatsList) {
    test::ScriptedServer server;
    {
        test::TempDir profile;
        auto app = test::makeApp(server.origin(), profile.path(), QSize(1100, 720));
        ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
        save(app.get(), QStringLiteral("sign-in"));
    }
    server.json("GET", "/api/v1/auth/me", R"({"user":{"username":"asha"}})");
    server.json("GET", "/api/v1/chat/me",
                R"({"profile":{"username":"asha"},"terms_accepted":true,"terms_version":"1"})");
    server.json("GET", "/api/v1/chat/chats", demoChats());
    server.json("GET", "/api/v1/chat/sync", R"({"cursor":2,"typing":{"1":["ravi"]}})");
    test::TempDir profile;
    // Writing the session user and token before the app is built makes it start signed in,
    // skipping the sign-in screen.
    Prefs prefs(Prefs::fileFor(profile.path()));
    prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
    prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));
    auto app = test::makeApp(server.origin(), profile.path(), QSize(1200, 760));
    ASSERT_TRUE(waitFor([&] {
        auto* shell = app->gate()->shell();
        return shell && shell->store()->loaded();
    }));
    auto* store = app->gate()->shell()->store();
    // Stopping the store keeps later sync results from changing the list between the four grabs.
    store->stop();
    struct Shot {
        ThemeMode mode;
        QSize size;
        const char* name;
    };
    for (const Shot& shot : {Shot{ThemeMode::dark, QSize(1200, 760), "chats-dark-wide"},
                             Shot{ThemeMode::dark, QSize(420, 760), "chats-dark-narrow"},
                             Shot{ThemeMode::light, QSize(1200, 760), "chats-light-wide"},
                             Shot{ThemeMode::light, QSize(420, 760), "chats-light-narrow"}}) {
        app->themeMode().set(shot.mode);
        app->resize(shot.size);
        save(app.get(), QLatin1String(shot.name));
    }
    app->themeMode().set(ThemeMode::dark);
    // Before teardown, waits up to 3000 ms for any sync still in flight; the result is not
    // asserted, so a slow sync only delays the end.
    waitFor([&] { return !store->syncing(); }, 3000);
    QTest::qWait(100);
}

}  // namespace
}  // namespace tovio

/*
 * Tests the gate that picks which page the app shows: sign-in, waiting, terms, failed or the
 * shell. Most tests script a fake server's answers for auth/me, chat/me and chat/chats and put a
 * stored sign-in in a temporary profile. They then start the app with makeApp and poll the gate's
 * shows() until it reaches the page they expect. Controls are found by object name, so renaming a
 * widget's objectName breaks these lookups. The SignIn fixture runs a reference server process
 * instead, for real password, terms, authenticator-code and user-switch flows.
 */
#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QCoroTimer>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <chrono>

#include "app_fixture.h"
#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "screens/login_screen.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "support/async.h"
#include "support/scripted_server.h"
#include "support/server_process.h"
#include "ui/launcher.h"
#include "ui/navigator.h"
#include "widgets/image_cache.h"

namespace tovio {
namespace {

using test::makeApp;
using test::waitFor;

// kUser answers auth/me for the stored user; kMe answers chat/me with the terms already accepted,
// which the "accepted" case below expects to lead straight to the shell.
constexpr char kUser[] = R"({"user":{"username":"asha"}})";
constexpr char kMe[] =
    R"({"profile":{"username":"asha","name":"Asha"},"terms_accepted":true,"terms_version":"1"})";

// A profile with a stored sign-in of asha.
void storeSession(const QString& profile) {
    // Writes the user name and token into the profile's prefs file, which is what the other tests
    // treat as a stored sign-in; this token is plain, not in the protected form used in the
    // keyring test.
    Prefs prefs(Prefs::fileFor(profile));
    prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
    prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));
}

// An empty profile has no stored sign-in, so the gate must settle on sign-in, and its content must
// be a LoginScreen itself, not a wrapper around one.
TEST(Gate, WithoutAStoredSessionShowsSignIn) {
    test::ScriptedServer server;
    test::TempDir profile;
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    EXPECT_NE(qobject_cast<LoginScreen*>(app->gate()->content()), nullptr);
}

// A keyring that asks the user (say, for a new keyring's password) before it answers.
class AskingProtection : public test::PlainProtection {
  public:
    // Sets the waiting flag, then polls every 10 ms until the test sets answered. It then clears
    // the flag and hands the blob back unchanged, so the test decides exactly how long the start
    // stays blocked in the keyring.
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override {
        setWaitingForSystem(true);
        while (!answered) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
        setWaitingForSystem(false);
        co_return std::optional<QByteArray>(blob);
    }
    // Written by the test body; the coroutine only sees the change on its next 10 ms wake-up.
    bool answered = false;
};

TEST(Gate, TheWaitingPageSaysWhenItWaitsForTheKeyring) {
    test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", kUser);
    server.json("GET", "/api/v1/chat/me", kMe);
    server.json("GET", "/api/v1/chat/chats", R"({"items":[],"cursor":1})");
    server.json("GET", "/api/v1/chat/sync", R"({"cursor":1})");
    test::TempDir profile;
    {
        // The enclosing block ends this Prefs object's life before the app opens the same file.
        Prefs prefs(Prefs::fileFor(profile.path()));
        prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
        // Stored protected, so the start asks the protection for it.
        prefs.setValue(QStringLiteral("tovio_session_token"),
                       QStringLiteral("dp1:") + QString::fromLatin1(QByteArray("t0k").toBase64()));
    }
    // Built by hand instead of through makeApp, because only AppOptions lets the test put in its
    // own protection.
    AppOptions options;
    options.origin = server.origin();
    options.profileDir = profile.path();
    auto protection = std::make_unique<AskingProtection>();
    // A reference is taken before ownership moves into the options; it stays usable only while the
    // app, which then owns the object, is alive.
    AskingProtection& keyring = *protection;
    options.protection = std::move(protection);
    auto app = std::make_unique<TovioApp>(std::move(options));
    app->show();

    // Once the flag is up, unprotect has been called and is blocked, so the gate is expected to
    // sit on the waiting page.
    ASSERT_TRUE(waitFor([&] { return keyring.waitingForSystem(); }));
    EXPECT_EQ(app->gate()->shows(), Gate::Shows::waiting);
    auto* line = app->gate()->content()->findChild<QLabel*>(QStringLiteral("waitingFor"));
    ASSERT_NE(line, nullptr);
    // The label can exist before it is shown, so visibility is polled rather than checked once.
    ASSERT_TRUE(waitFor([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), QStringLiteral("Waiting for the system keyring…"));
    // Loads the translation catalogue from the binary's folder and switches to Hindi. A changed,
    // non-empty text shows the label re-reads its text when the language changes. Switching back
    // to English keeps the later English checks valid.
    initI18n(nullptr, qEnvironmentVariable("TOVIO_BIN_DIR") + QStringLiteral("/assets/i18n.json"));
    setLang(QStringLiteral("hi"), nullptr);
    EXPECT_NE(line->text(), QStringLiteral("Waiting for the system keyring…"));
    EXPECT_FALSE(line->text().isEmpty());
    setLang(QStringLiteral("en"), nullptr);

    // Releases the blocked coroutine, so the start can go on to the shell.
    keyring.answered = true;
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::shell; }));
    // Stops the shell's store so its sync does not keep running while the app is torn down.
    app->gate()->shell()->store()->stop();
}

// Each case scripts one chat/me answer and gives the page that must follow. For failed pages it
// also gives the exact text the gateError label must show.
TEST(Gate, LoadingTheProfile) {
    struct Case {
        const char* name;
        test::ScriptedAnswer me;
        Gate::Shows expected;
        const char* error;
    };
    const Case cases[] = {
        {"accepted", {200, "application/json", kMe}, Gate::Shows::shell, nullptr},
        {"terms pending",
         {200, "application/json", R"({"profile":{"username":"asha"},"terms_version":"2"})"},
         Gate::Shows::terms,
         nullptr},
        {"server error",
         {500, "application/json", R"({"error":"Profile store is down."})"},
         Gate::Shows::failed,
         "Profile store is down."},
        {"dropped",
         {200, "application/json", kMe, true},
         Gate::Shows::failed,
         "Could not reach the server. Check your internet connection."},
        {"expired",
         {401, "application/json", R"({"error":"Session expired."})"},
         Gate::Shows::signIn,
         nullptr},
    };
    // Each case gets a fresh server, profile and app, so no case sees another's stored sign-in or
    // scripted routes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedServer server;
        server.json("GET", "/api/v1/auth/me", kUser);
        server.script("GET", "/api/v1/chat/me", c.me);
        server.json("GET", "/api/v1/chat/chats", R"({"items":[],"cursor":0})");
        test::TempDir profile;
        storeSession(profile.path());
        auto app = makeApp(server.origin(), profile.path());
        // The stored sign-in is being checked: the waiting page.
        EXPECT_EQ(app->gate()->shows(), Gate::Shows::waiting);
        ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == c.expected; }));
        // Only the failed cases carry a text; for them the label must show the server's error, or
        // the connection message for the dropped answer.
        if (c.error) {
            auto* text = app->gate()->content()->findChild<QLabel*>(QStringLiteral("gateError"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QString::fromUtf8(c.error));
        }
        // A 401 must end on sign-in with no error shown, and the stored user must be removed from
        // the prefs.
        if (c.expected == Gate::Shows::signIn) {
            // Silently: no error on the sign-in screen, and the stored sign-in is gone.
            auto* login = qobject_cast<LoginScreen*>(app->gate()->content());
            ASSERT_NE(login, nullptr);
            EXPECT_FALSE(login->error());
            EXPECT_FALSE(app->prefs().value(QStringLiteral("tovio_session_user")));
        }
    }
}

TEST(Gate, TryAgainLoadsTheProfileAgain) {
    test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", kUser);
    // The first chat/me answer is a 503, so the gate stops on the failed page.
    server.json("GET", "/api/v1/chat/me", R"({"error":"Busy."})", 503);
    server.json("GET", "/api/v1/chat/chats", R"({"items":[],"cursor":0})");
    test::TempDir profile;
    storeSession(profile.path());
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::failed; }));
    // Scripting the route again after the failure is what the retry receives; reaching the shell
    // proves the button made a new request.
    server.json("GET", "/api/v1/chat/me", kMe);
    auto* again = app->gate()->content()->findChild<QPushButton*>(QStringLiteral("tryAgain"));
    ASSERT_NE(again, nullptr);
    again->click();
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::shell; }));
}

// Every control of a screen that is reachable with Tab, and its accessible name.
QMap<QString, QString> tabStops(QWidget* window) {
    // Walks the focus chain from the window until it wraps back to it or ends. It keeps only
    // visible, enabled widgets that accept Tab focus, keyed by objectName; widgets without a name
    // all share the empty key.
    QMap<QString, QString> stops;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            // A widget without an accessibility interface is still recorded, with an empty name,
            // so the callers' non-empty checks fail for it.
            auto* accessible = QAccessible::queryAccessibleInterface(w);
            stops.insert(w->objectName(),
                         accessible ? accessible->text(QAccessible::Name) : QString());
        }
    }
    return stops;
}

// The show-password button sits inside the password field, which is as wide as the user name's.
TEST(Gate, SignInFieldsAreEquallyWide) {
    // No routes and no stored session, so the app stops at sign-in.
    test::ScriptedServer server;
    test::TempDir profile;
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    auto* content = app->gate()->content();
    auto* username = content->findChild<QLineEdit*>(QStringLiteral("username"));
    auto* password = content->findChild<QLineEdit*>(QStringLiteral("password"));
    auto* eye = content->findChild<QToolButton*>(QStringLiteral("eye"));
    ASSERT_TRUE(username && password && eye);
    // Lets pending layout run so the widths compared below are the laid-out ones.
    QApplication::processEvents();
    EXPECT_EQ(password->width(), username->width());
    // Maps the eye button's origin into the password field's coordinates. The whole button must
    // fall inside the field, so the field itself does not shrink.
    const QRect eyeRect(eye->mapTo(password, QPoint(0, 0)), eye->size());
    EXPECT_TRUE(password->rect().contains(eyeRect));
    EXPECT_TRUE(eye->isVisible());
}

TEST(Gate, SignInAndTermsControlsAreReachableWithTabAndNamed) {
    test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", kUser);
    server.json("GET", "/api/v1/chat/me", R"({"profile":{"username":"asha"},"terms_version":"2"})");
    {
        test::TempDir profile;
        auto app = makeApp(server.origin(), profile.path());
        // Without a stored session the page is sign-in, and its four controls must all be Tab
        // stops with accessible names.
        ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
        const auto stops = tabStops(app.get());
        for (const char* name : {"username", "password", "eye", "submit"}) {
            ASSERT_TRUE(stops.contains(QLatin1String(name))) << name;
            EXPECT_FALSE(stops[QLatin1String(name)].isEmpty()) << name;
        }
    }
    test::TempDir profile;
    // With a stored session, chat/me returns terms version 2 without acceptance, so the gate shows
    // the terms page.
    storeSession(profile.path());
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::terms; }));
    const auto stops = tabStops(app.get());
    for (const char* name : {"terms", "privacy", "disclaimer", "agree", "signOut"}) {
        ASSERT_TRUE(stops.contains(QLatin1String(name))) << name;
        EXPECT_FALSE(stops[QLatin1String(name)].isEmpty()) << name;
    }
}

TEST(Gate, LegalLinksOpenInTheBrowser) {
    test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", kUser);
    server.json("GET", "/api/v1/chat/me", R"({"profile":{"username":"asha"},"terms_version":"2"})");
    test::TempDir profile;
    storeSession(profile.path());
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::terms; }));
    QStringList opened;
    // Replaces the real opener with a recorder, so clicks are captured and no browser is started.
    setExternalOpener([&](const QUrl& url) { opened.append(url.toString()); });
    for (const char* name : {"terms", "privacy", "disclaimer"}) {
        app->gate()->content()->findChild<QPushButton*>(QLatin1String(name))->click();
    }
    // Restores a no-op opener before `opened` goes out of scope, so later clicks do not write to a
    // dead list.
    setExternalOpener([](const QUrl&) {});
    EXPECT_EQ(opened,
              QStringList({server.origin() + "/legal/terms", server.origin() + "/legal/privacy",
                           server.origin() + "/legal/disclaimer"}));
}

TEST(Gate, AcceptFailureIsANoticeAndTheBoxStaysTicked) {
    test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", kUser);
    server.json("GET", "/api/v1/chat/me", R"({"profile":{"username":"asha"},"terms_version":"2"})");
    // The accept request is answered with a 409 and a server message.
    server.json("POST", "/api/v1/chat/me/accept-terms", R"({"error":"Terms changed, reload."})",
                409);
    test::TempDir profile;
    storeSession(profile.path());
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::terms; }));
    auto* terms = app->gate()->content();
    terms->findChild<QCheckBox*>(QStringLiteral("agree"))->click();
    auto* accept = terms->findChild<QPushButton*>(QStringLiteral("accept"));
    accept->click();
    // The button is enabled again once the failed request ends, which is the point at which the
    // notice can be read.
    ASSERT_TRUE(waitFor([&] { return accept->isEnabled(); }));
    // The notice is looked up on the whole app, not on the terms page.
    auto* notice = app->findChild<QLabel*>(QStringLiteral("snack"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Terms changed, reload."));
    // The tick survives the failure, and the page stays on terms rather than falling back to
    // sign-in.
    EXPECT_TRUE(terms->findChild<QCheckBox*>(QStringLiteral("agree"))->isChecked());
    EXPECT_EQ(app->gate()->shows(), Gate::Shows::terms);
}

// Against the reference server.
struct SignIn : ::testing::Test {
    // Each test gets its own server process and profile from the fixture; a server that did not
    // start stops the test with its error text.
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error().toStdString(); }
    test::ServerProcess server;
    test::TempDir profile;
};

TEST_F(SignIn, WrongPasswordShowsTheServersText) {
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    auto* login = qobject_cast<LoginScreen*>(app->gate()->content());
    test::signIn(*app, QStringLiteral("asha"), QStringLiteral("not the password"));
    // The first sign-in must still be running, or the repeated Enter below proves nothing.
    EXPECT_TRUE(login->busy());
    // Enter again while the request runs sends nothing more.
    test::signIn(*app, QStringLiteral("asha"), QStringLiteral("not the password"));
    ASSERT_TRUE(waitFor([&] { return !login->busy(); }));
    ASSERT_TRUE(login->error());
    EXPECT_FALSE(login->error()->isEmpty());
    // The error must be the server's own text, not the generic fallback.
    EXPECT_NE(*login->error(), QStringLiteral("Sign-in failed."));
    auto* shown = login->findChild<QLabel*>(QStringLiteral("error"));
    EXPECT_TRUE(shown->isVisible());
    // The label shows exactly the error the screen holds.
    EXPECT_EQ(shown->text(), *login->error());
    EXPECT_EQ(app->gate()->shows(), Gate::Shows::signIn);
}

// The reference server may or may not ask asha for terms, so both paths are handled.
TEST_F(SignIn, TermsThenShellAndTheSessionIsRestoredNextTime) {
    {
        auto app = makeApp(server.origin(), profile.path());
        ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
        test::signIn(*app, QStringLiteral("asha"), server.demoPassword());
        ASSERT_TRUE(waitFor([&] {
            const auto shows = app->gate()->shows();
            return shows == Gate::Shows::terms || shows == Gate::Shows::shell;
        }));
        // Accept stays disabled until the agree box is ticked, and is disabled again while the
        // accept request runs.
        if (app->gate()->shows() == Gate::Shows::terms) {
            auto* accept =
                app->gate()->content()->findChild<QPushButton*>(QStringLiteral("accept"));
            EXPECT_FALSE(accept->isEnabled());
            app->gate()->content()->findChild<QCheckBox*>(QStringLiteral("agree"))->click();
            EXPECT_TRUE(accept->isEnabled());
            accept->click();
            EXPECT_FALSE(accept->isEnabled());  // while the request runs
        }
        ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::shell; }));
        EXPECT_EQ(app->gate()->shell()->user(), QStringLiteral("asha"));
    }
    // A new start with the same profile goes straight to the shell.
    auto again = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return again->gate()->shows() == Gate::Shows::shell; }));
}

// Signs in through the screens, accepting the terms when asked.
void signInToShell(TovioApp& app, const QString& user, const QString& password) {
    // gtest ASSERTs in a helper only leave the helper, so a caller keeps running after a failure
    // here.
    ASSERT_TRUE(waitFor([&] { return app.gate()->shows() == Gate::Shows::signIn; }));
    test::signIn(app, user, password);
    ASSERT_TRUE(waitFor([&] {
        const auto shows = app.gate()->shows();
        return shows == Gate::Shows::terms || shows == Gate::Shows::shell;
    }));
    if (app.gate()->shows() == Gate::Shows::terms) {
        app.gate()->content()->findChild<QCheckBox*>(QStringLiteral("agree"))->click();
        app.gate()->content()->findChild<QPushButton*>(QStringLiteral("accept"))->click();
    }
    ASSERT_TRUE(waitFor([&] { return app.gate()->shows() == Gate::Shows::shell; }));
}

TEST_F(SignIn, AnotherUserGetsAFreshShellAndStore) {
    auto app = makeApp(server.origin(), profile.path());
    signInToShell(*app, QStringLiteral("asha"), server.demoPassword());
    // QPointers turn null when their objects are deleted, which lets the test wait for the old
    // shell and store to go away.
    QPointer<HomeShell> first = app->gate()->shell();
    QPointer<ChatStore> firstStore = first->store();
    ASSERT_TRUE(waitFor([&] { return firstStore->loaded(); }));
    // A secret picture asha opened (the cache keys them by message id, which means nothing to
    // the next user).
    auto& pictures = ImageCache::instance();
    const QString opened = QStringLiteral("si1");
    // The producer coroutine yields an 8x8 red PNG, so the cache has real image bytes under the id
    // "si1".
    pictures.requestBytes(opened, []() -> QCoro::Task<QByteArray> {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        co_return bytes;
    });
    ASSERT_TRUE(waitFor([&] { return pictures.find(opened) != nullptr; }));
    // The cache entry must be gone as soon as logout finishes, without any polling.
    test::await(app->session().logout());
    EXPECT_EQ(pictures.find(opened), nullptr);
    // Both the first shell and its store must be deleted, and the app's scope must hold no store
    // between users.
    ASSERT_TRUE(waitFor([&] { return first.isNull() && firstStore.isNull(); }));
    EXPECT_EQ(app->scope().store(), nullptr);
    signInToShell(*app, QStringLiteral("ravi"), server.demoPassword());
    auto* second = app->gate()->shell();
    EXPECT_EQ(second->user(), QStringLiteral("ravi"));
    EXPECT_EQ(second->store()->me(), QStringLiteral("ravi"));
    // The scope must come to point at the new user's store.
    ASSERT_TRUE(waitFor([&] { return app->scope().store() == second->store(); }));
    // Stops ravi's store and waits up to 3000 ms for its sync to end before the app is destroyed.
    second->store()->stop();
    waitFor([&] { return !second->store()->syncing(); }, 3000);
}

TEST_F(SignIn, SecondStepWithAnAuthenticatorCode) {
    auto app = makeApp(server.origin(), profile.path());
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    auto* login = qobject_cast<LoginScreen*>(app->gate()->content());
    // meera's account needs a second step, so a correct password leads to the code field, not to
    // an error.
    test::signIn(*app, QStringLiteral("meera"), server.demoPassword());
    ASSERT_TRUE(waitFor([&] { return login->secondStep(); }));
    EXPECT_FALSE(login->error());
    auto* code = login->findChild<QLineEdit*>(QStringLiteral("code"));
    EXPECT_TRUE(code->isVisible());
    // On the code step the user name field is hidden.
    EXPECT_FALSE(login->findChild<QLineEdit*>(QStringLiteral("username"))->isVisible());

    // A fixed all-zero code is expected to be rejected.
    code->setText(QStringLiteral("000000"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !login->busy(); }));
    EXPECT_TRUE(login->error());
    EXPECT_TRUE(login->secondStep());  // a wrong code keeps the code step

    // Builds the current code from the server's secret for meera. The surrounding spaces check
    // that the app trims the code before sending it.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    code->setText(QStringLiteral(" ") + test::totp(server.meeraSecret(), now) +
                  QStringLiteral(" "));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        const auto shows = app->gate()->shows();
        return shows == Gate::Shows::terms || shows == Gate::Shows::shell;
    }));
    // Either terms or shell is accepted; only the session's user name is checked.
    EXPECT_EQ(app->session().username, QStringLiteral("meera"));
}

}  // namespace
}  // namespace tovio

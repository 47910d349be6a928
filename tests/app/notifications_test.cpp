// Desktop notices for messages that arrive while the app runs, through a notification service of
// the test's own on a private D-Bus, and the unread count in the window's title.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>

#include "api/api.h"
#include "api/chat_service.h"
#include "app/message_alerts.h"
#include "app/tray_icon.h"
#include "app_fixture.h"
#include "crypto/secret_keys.h"
#include "platform/dbus_notifier.h"
#include "platform/launcher_count.h"
#include "platform/prefs.h"
#include "screens/chat_fixture.h"
#include "screens/settings_screen.h"
#include "store/session.h"
#include "support/async.h"
#include "support/server_process.h"
#include "ui/foreground.h"
#include "widgets/info_tile.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// A message bus of the test's own: `dbus-daemon --session`, gone with this object.
class PrivateBus {
  public:
    PrivateBus() {
        // --print-address makes the daemon write its address as the first line of output; --nofork
        // keeps it a child that this object can kill.
        daemon_.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
        // If the daemon does not start or print within 5 s each, the address stays empty, which
        // SetUp reports as a failure.
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        // Killing and then waiting keeps the daemon from outliving the test binary.
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
    const QString& address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

// One Notify call as the service received it.
struct Shown {
    // The id the service returned for this call.
    uint id = 0;
    // Nonzero when the app asked to replace an earlier notice.
    uint replaces = 0;
    QString title;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// The desktop's notification service, as far as the app uses it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    explicit FakeNotifications(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, u"fake-notifications"_s)) {
        // Reports ok only if the object is exported at the notifier's path and the service name is
        // claimed.
        ok_ = bus_.registerObject(QLatin1String(DbusNotifier::kPath), this,
                                  QDBusConnection::ExportAllSlots) &&
              bus_.registerService(QLatin1String(DbusNotifier::kService));
    }
    ~FakeNotifications() override {
        bus_.unregisterService(QLatin1String(DbusNotifier::kService));
        QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
    }
    bool ok() const { return ok_; }
    const QList<Shown>& shown() const { return shown_; }

    // What the desktop sends when the user clicks a notice or answers in it.
    void click(uint id, const QString& token = {}) {
        // The token signal goes out before the click, so the app has the token when it handles the
        // click; with an empty token only the click is sent.
        if (!token.isEmpty()) {
            emitSignal(u"ActivationToken"_s, {id, token});
        }
        // "default" is the action the notices are expected to carry.
        emitSignal(u"ActionInvoked"_s, {id, u"default"_s});
    }
    void answer(uint id, const QString& text) { emitSignal(u"NotificationReplied"_s, {id, text}); }

  public slots:
    QStringList GetCapabilities() {
        // Advertises inline replies, so the app can offer a reply field and the test can send
        // NotificationReplied.
        return {u"body"_s, u"body-markup"_s, u"actions"_s, u"inline-reply"_s};
    }
    uint Notify(const QString& appName, uint replaces, const QString& icon, const QString& title,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        Q_UNUSED(appName);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        // A nonzero replaces keeps that id; otherwise a new one comes from the counter. For
        // example, the first call gets id 1, and a later call with replaces 1 gets 1 again but
        // still adds a second entry to shown_.
        const uint id = replaces != 0 ? replaces : ++lastId_;
        shown_.append({id, replaces, title, body, actions, hints});
        return id;
    }
    void CloseNotification(uint id) { closed_.append(id); }

  private:
    void emitSignal(const QString& name, const QVariantList& args) {
        // Sent with the notifier's own path and interface, so it matches the signals the app
        // listens for.
        QDBusMessage signal = QDBusMessage::createSignal(
            QLatin1String(DbusNotifier::kPath), QLatin1String(DbusNotifier::kInterface), name);
        signal.setArguments(args);
        bus_.send(signal);
    }

    QDBusConnection bus_;
    bool ok_ = false;
    uint lastId_ = 0;
    QList<Shown> shown_;
    QList<uint> closed_;
};

// A dock that shows the unread count the app announces for its desktop entry.
class FakeDock : public QObject {
    Q_OBJECT

  public:
    explicit FakeDock(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, u"fake-dock"_s)) {
        // An empty service and path match any sender, so every Update on the launcher interface
        // reaches update().
        bus_.connect({}, {}, QLatin1String(LauncherCount::kInterface), u"Update"_s, this,
                     SLOT(update(QString, QVariantMap)));
    }
    ~FakeDock() override { QDBusConnection::disconnectFromBus(u"fake-dock"_s); }

    QString app;
    // -1 until the first Update arrives, so a count of 0 is only ever reported by the app.
    qint64 count = -1;
    bool countShown = false;

  private slots:
    void update(const QString& appUri, const QVariantMap& properties) {
        app = appUri;
        // Missing keys read as 0 and false.
        count = properties.value(u"count"_s).toLongLong();
        countShown = properties.value(u"count-visible"_s).toBool();
    }

  private:
    QDBusConnection bus_;
};

// One server, bus, service, app (asha) and peer (ravi) for the whole binary.
struct World {
    // Built once in SetUpTestSuite and shared by every test in the fixture, so settings such as
    // mutes carry over unless a test undoes them.
    ServerProcess server;
    PrivateBus bus;
    TempDir dir;
    std::unique_ptr<FakeNotifications> desktop;
    std::unique_ptr<FakeDock> dock;
    std::unique_ptr<test::Device> ravi;  // on a second device, with secret-chat keys of his own
    std::unique_ptr<TovioApp> app;
    HomeShell* shell = nullptr;
    // -1 means the app never reached the shell.
    qsizetype shownAtStart = -1;  // notices once the first sync after signing in ended
    // Shown once and made active by away(), so the app's window is not the active one.
    QWidget elsewhere;            // another window, to take the focus from the app's
};

class NotificationsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // World is created even when startup fails, so SetUp can report what is missing instead of
        // touching a null pointer.
        world = new World;
        auto& w = *world;
        if (!w.server.ok() || w.bus.address().isEmpty()) {
            return;
        }
        // The fake service and dock join the private bus before the app starts, so the app's
        // notifier finds the service.
        w.desktop = std::make_unique<FakeNotifications>(w.bus.address());
        w.dock = std::make_unique<FakeDock>(w.bus.address());
        // The dock's app URI is built from this desktop file name, which the unread-count test
        // checks.
        QGuiApplication::setDesktopFileName(u"com.velk.Tovio"_s);
        w.ravi = std::make_unique<test::Device>(w.server.origin(), w.dir.path(), u"ravi"_s,
                                                w.server.demoPassword());
        // ravi's store is started before asha signs in, so his side can send and sync.
        await(w.ravi->store->start());
        AppOptions options;
        options.origin = w.server.origin();
        options.profileDir = w.dir.file(u"asha"_s);
        options.protection = std::make_unique<PlainProtection>();
        // Points the app's notifier at the private bus instead of the session bus.
        options.notifyBus = w.bus.address();
        w.app = std::make_unique<TovioApp>(std::move(options));
        w.app->resize(1000, 700);
        w.app->show();
        w.shell = enterShell(*w.app, w.server.demoPassword());
        w.elsewhere.show();
        if (w.shell) {
            // After the first sync and a short wait, any notice it caused would have arrived; that
            // count is what NothingThatWasThereBeforeIsNoticed expects to be 0.
            await(w.shell->store()->syncNow());
            QTest::qWait(100);
            w.shownAtStart = w.desktop->shown().size();
        }
    }
    static void TearDownTestSuite() {
        // Stops both stores and waits for asha's sync to end before the World is deleted; when
        // startup failed there is no shell to stop.
        if (world && world->shell) {
            world->shell->store()->stop();
            waitFor([] { return !world->shell->store()->syncing(); }, 3000);
            world->ravi->store->stop();
            QTest::qWait(200);
        }
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        // These are checked in order, so the first missing piece gives its own message.
        ASSERT_TRUE(world->server.ok()) << world->server.error().toStdString();
        ASSERT_FALSE(world->bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(world->desktop->ok());
        ASSERT_TRUE(world->ravi->ok);
        ASSERT_TRUE(world->shell);
        auto* notifier = qobject_cast<DbusNotifier*>(alerts()->notifier());
        ASSERT_TRUE(notifier);
        // Waits until the notifier has finished its own setup, so the first notice of a test is
        // not lost.
        ASSERT_TRUE(waitFor([&] { return notifier->ready(); }));
        // Each test starts with the app in the background, since the open chat in the active
        // window gets no notice.
        away();
    }

    static World* world;

    ChatStore* store() { return world->shell->store(); }
    MessageAlerts* alerts() { return world->app->alerts(); }
    FakeNotifications& desktop() { return *world->desktop; }

    // The user is in another window.
    void away() {
        QApplication::setActiveWindow(&world->elsewhere);
        ASSERT_FALSE(world->app->isActiveWindow());
    }

    qint64 chatOf(ChatKind kind) {
        // Returns the first chat of that kind, or 0 if there is none, which callers assert
        // against.
        for (const Chat& c : store()->chats()) {
            if (c.kind == kind) {
                return c.id;
            }
        }
        return 0;
    }

    // Syncs asha's store until `done` holds (a sync already running makes a call a no-op).
    bool syncUntil(const std::function<bool()>& done) {
        // At most 50 rounds, each triggering a sync and waiting up to 200 ms, about 10 s in all.
        for (int i = 0; i < 50 && !done(); ++i) {
            store()->syncNow();
            waitFor(done, 200);
        }
        return done();
    }
    bool holds(qint64 chatId, qint64 messageId) {
        return syncUntil([=, this] {
            const Chat* c = store()->chat(chatId);
            // Holds once the chat's last message id has reached the sent id; a later message
            // counts too.
            return c && c->last && c->last->id >= messageId;
        });
    }

    // ravi writes to a chat in the open; asha's store has it afterwards.
    qint64 say(qint64 chatId, const QString& text) {
        // Sent through ravi's plain chat service, so this only works for chats that are not
        // secret.
        const Message sent = await(world->ravi->service.sendText(chatId, text));
        EXPECT_TRUE(holds(chatId, sent.id));
        return sent.id;
    }

    // Sends a message that always raises a notice and waits for it, so every notice the app
    // sent before has arrived too. Returns what arrived before it.
    QList<Shown> noticesBeforeMark(qsizetype from, qint64 markChat) {
        // The counter makes each marker text unique within the run, so an older marker cannot
        // match.
        static int marks = 0;
        const QString mark = u"mark "_s + QString::number(++marks);
        say(markChat, mark);
        // Passes only when the newest notice ends with this marker, which means every earlier
        // notice has already arrived.
        const bool marked = waitFor([&] {
            return !desktop().shown().isEmpty() && desktop().shown().last().body.endsWith(mark);
        });
        EXPECT_TRUE(marked) << "the marker notice did not come";
        // Returns the notices from `from` up to, but not including, the marker. For example, with
        // from 3 and 6 notices, mid(3, 2) gives entries 3 and 4. If the marker never came, nothing
        // is dropped.
        return desktop().shown().mid(from, desktop().shown().size() - from - (marked ? 1 : 0));
    }

    // Flips a switch of the settings page's "App" section, as the user does.
    void flip(const char* tileName) {
        auto* tile = settingsTile(tileName);
        // Only an enabled switch can be flipped; calling flip twice puts the setting back.
        ASSERT_TRUE(tile && tile->isSwitch() && tile->isEnabled()) << tileName;
        const bool was = tile->isOn();
        tile->click();
        EXPECT_EQ(tile->isOn(), !was) << tileName;
    }
    InfoTile* settingsTile(const char* tileName) {
        // Null when the settings screen has not been created under the shell.
        auto* settings = world->shell->findChild<SettingsScreen*>();
        return settings ? settings->findChild<InfoTile*>(QLatin1String(tileName)) : nullptr;
    }
    void mute(qint64 chatId, bool muted) {
        OrderedJson changes;
        changes.add(u"muted"_s, muted);
        // Sets the mute on the server, then refreshes so asha's store and the alerts see the new
        // state.
        await(world->app->service().settings(chatId, std::move(changes)));
        await(store()->refresh());
    }

    // A secret chat between ravi and asha, accepted on asha's side.
    qint64 secretChat() {
        // Created once per run and then reused by every later call.
        static qint64 id = 0;
        if (id == 0) {
            // ravi starts the chat; asha's store must first sync to see it before she can accept
            // it.
            id = await(world->ravi->store->startSecret(u"asha"_s));
            EXPECT_TRUE(syncUntil([&] { return store()->chat(id) != nullptr; }));
            await(store()->acceptSecret(id));
            const auto active = [&] {
                const Chat* c = world->ravi->store->chat(id);
                return c && c->secret && c->secret->state == u"active"_s;
            };
            // ravi's side only sees the acceptance after syncing, up to 50 times, until the chat
            // is active.
            for (int i = 0; i < 50 && !active(); ++i) {
                await(world->ravi->store->syncNow());
            }
            EXPECT_TRUE(active());
        }
        return id;
    }
};

World* NotificationsTest::world = nullptr;

TEST_F(NotificationsTest, DecidesWhetherAndWhatToShow) {
    // Requires both a direct and a group chat on the reference server.
    const qint64 direct = chatOf(ChatKind::direct);
    const qint64 group = chatOf(ChatKind::group);
    ASSERT_TRUE(direct && group);
    const QString directTitle = store()->chat(direct)->title;
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // Each case changes a setting, has ravi write, then undoes the change before the marker is
    // sent. The marker notice therefore still appears even when the case itself must stay silent.
    struct Case {
        const char* name;
        std::function<qint64()> chat;  // where ravi writes (after the setting up)
        QString text;
        std::function<void()> setUp;
        std::function<void()> undo;
        bool shows;
        std::function<QString()> title;
        QString body;
        // Expected value of the suppress-sound hint.
        bool silent = false;
        // Whether the notice must offer an inline reply.
        bool replyField = true;
    };
    const auto directChat = [&] { return direct; };
    const auto groupChat = [&] { return group; };
    const auto nothing = [] {};
    const auto chatTitle = [&] { return directTitle; };
    const auto groupTitle = [&] { return store()->chat(group)->title; };
    const Case cases[] = {
        {"a chat that is not open", directChat, u"See you at 8"_s, nothing, nothing, true,
         chatTitle, u"See you at 8"_s},
        {"a group names the sender", groupChat, u"Tickets?"_s, nothing, nothing, true, groupTitle,
         u"ravi: Tickets?"_s},
        {"markup in a message stays text", directChat, u"<b>5 & 6</b>"_s, nothing, nothing, true,
         chatTitle, u"&lt;b&gt;5 &amp; 6&lt;/b&gt;"_s},
        {"previews off", directChat, u"my secret plan"_s, [&] { flip("notificationPreviews"); },
         [&] { flip("notificationPreviews"); }, true, chatTitle, u"New message"_s},
        {"sound off", directChat, u"quietly"_s, [&] { flip("notificationSound"); },
         [&] { flip("notificationSound"); }, true, chatTitle, u"quietly"_s, true},
        {"notifications off", directChat, u"unheard"_s,
         [&] {
             flip("notifications");
             // Its two details cannot change while it is off.
             EXPECT_FALSE(settingsTile("notificationPreviews")->isEnabled());
             // The two detail switches must be disabled while notifications are off.
             EXPECT_FALSE(settingsTile("notificationSound")->isEnabled());
         },
         [&] { flip("notifications"); }, false},
        {"a muted chat", directChat, u"hush"_s, [&] { mute(direct, true); },
         [&] { mute(direct, false); }, false},
        {"all muted for an hour", directChat, u"later"_s, [&] { alerts()->muteAllForAnHour(); },
         [&] { alerts()->unmuteAll(); }, false},
        {"an hour later", directChat, u"now"_s,
         [&] {
             // Fixes the clock, mutes all for an hour, then moves the clock one second past the
             // mute's length, so the mute has expired and the message must notify.
             alerts()->setClock([now] { return now; });
             alerts()->muteAllForAnHour();
             alerts()->setClock([now] { return now.addSecs(MessageAlerts::kMuteAllSecs + 1); });
         },
         [&] {
             alerts()->unmuteAll();
             // The undo puts back the real clock so later tests are not left on a fixed time.
             alerts()->setClock([] { return QDateTime::currentDateTimeUtc(); });
         },
         true, chatTitle, u"now"_s},
        {"the open chat in the active window", directChat, u"seen"_s,
         [&] {
             world->shell->open(world->shell, direct);
             ASSERT_TRUE(waitFor([&] { return store()->openChatId() == direct; }));
             // The open chat in the active window must stay silent; the undo moves activation away
             // again.
             QApplication::setActiveWindow(world->app.get());
         },
         [&] { away(); }, false},
        {"the open chat in a window in the background", directChat, u"behind"_s, nothing, nothing,
         true, chatTitle, u"behind"_s},
        {"a secret chat", [&] { return secretChat(); }, u"the vault code is 1234"_s, nothing,
         nothing, true, [] { return u"Tovio"_s; }, u"New message"_s, false, false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 chat = c.chat();
        ASSERT_NE(chat, 0);
        const qsizetype before = desktop().shown().size();
        c.setUp();
        // Secret chats are written through ravi's store rather than his service; a successful send
        // is expected to return false.
        if (store()->chat(chat)->isSecret()) {
            ASSERT_FALSE(await(world->ravi->store->sendText(chat, c.text)));
            const qint64 sent = world->ravi->store->messages(chat)->last().id;
            ASSERT_TRUE(holds(chat, sent));
        } else {
            say(chat, c.text);
        }
        c.undo();
        // The marker goes to the other chat, not the one the case wrote to.
        const QList<Shown> got = noticesBeforeMark(before, chat == group ? direct : group);
        if (!c.shows) {
            EXPECT_TRUE(got.isEmpty()) << got.value(0).body.toStdString();
            continue;
        }
        // Exactly one notice per shown case.
        ASSERT_EQ(got.size(), 1);
        const Shown& notice = got.first();
        EXPECT_EQ(notice.title, c.title());
        EXPECT_EQ(notice.body, c.body);
        EXPECT_EQ(notice.hints.value(u"suppress-sound"_s).toBool(), c.silent);
        EXPECT_TRUE(notice.actions.contains(u"default"_s));
        EXPECT_EQ(notice.actions.contains(u"inline-reply"_s), c.replyField);
    }
}

// The chats' unread messages at sign-in, and what came while the app was away, are not news.
TEST_F(NotificationsTest, NothingThatWasThereBeforeIsNoticed) {
    // No notice may have come from the first sync after sign-in.
    EXPECT_EQ(world->shownAtStart, 0);
    const qint64 group = chatOf(ChatKind::group);
    const qint64 direct = chatOf(ChatKind::direct);
    const qsizetype before = desktop().shown().size();
    auto& foreground = Foreground::instance();
    // ravi sends while the app counts as hidden; the state is active again before asha's store
    // receives the message, and still no notice must follow.
    foreground.setState(Qt::ApplicationHidden);
    const Message sent = await(world->ravi->service.sendText(group, u"while you were away"_s));
    foreground.setState(Qt::ApplicationActive);
    ASSERT_TRUE(holds(group, sent.id));
    EXPECT_TRUE(noticesBeforeMark(before, direct).isEmpty());
}

TEST_F(NotificationsTest, ANewNoticeOfAChatReplacesItsLastOne) {
    const qint64 group = chatOf(ChatKind::group);
    const qint64 direct = chatOf(ChatKind::direct);
    const qsizetype before = desktop().shown().size();
    say(group, u"first"_s);
    say(group, u"second"_s);
    const QList<Shown> got = noticesBeforeMark(before, direct);
    ASSERT_EQ(got.size(), 2);
    // The second notice names the first's id to replace, and the fake service reuses that id.
    EXPECT_EQ(got[1].replaces, got[0].id);
    EXPECT_TRUE(got[1].body.endsWith(u"second"_s));
}

TEST_F(NotificationsTest, AClickOpensTheChatAndAReplyIsSent) {
    const qint64 group = chatOf(ChatKind::group);
    const qint64 direct = chatOf(ChatKind::direct);
    // The group must not be open, or its message would not notify.
    ASSERT_NE(store()->openChatId(), group);
    say(group, u"Are you there?"_s);
    ASSERT_TRUE(waitFor([&] {
        return !desktop().shown().isEmpty() &&
               desktop().shown().last().body.endsWith(u"Are you there?"_s);
    }));
    const uint clicked = desktop().shown().last().id;

    // Answering from the notice sends the text to that chat.
    desktop().answer(clicked, u"On my way"_s);
    ASSERT_TRUE(waitFor([&] {
        const Chat* c = store()->chat(group);
        return c && c->last && c->last->text == u"On my way"_s && c->last->sender == u"asha"_s;
    }));
    const MessagePage page = await(world->ravi->service.messages(group));
    ASSERT_FALSE(page.messages.isEmpty());
    EXPECT_EQ(page.messages.last().text, u"On my way"_s);

    // The click carries an activation token, which the app must put in the environment; it is
    // removed afterwards so later tests do not inherit it.
    desktop().click(clicked, u"token-1"_s);
    EXPECT_TRUE(waitFor(
        [&] { return store()->openChatId() == group && world->shell->selectedChat() == group; }));
    // A Wayland window needs the desktop's token to come forward.
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "token-1");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // Clicking a notice of a chat the app never showed does nothing.
    desktop().click(clicked + 1000);
    QApplication::processEvents();
    EXPECT_EQ(store()->openChatId(), group);
    // The test ends with the direct chat open rather than the group.
    world->shell->open(world->shell, direct);
    ASSERT_TRUE(waitFor([&] { return store()->openChatId() == direct; }));
}

// Without a notification service there are no notices, and nothing fails.
TEST(DbusNotifierTest, AMissingServiceMeansNoNoticesQuietly) {
    // The daemon runs, but nothing on it claims the notification service.
    PrivateBus empty;
    ASSERT_FALSE(empty.address().isEmpty());
    const struct {
        const char* name;
        QString address;
    } cases[] = {
        {"a bus without the service", empty.address()},
        {"a bus that cannot be reached", u"unix:path=/nonexistent/tovio-bus"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Each case connects under its own name, which is disconnected at the end of the loop so
        // the next case gets a fresh connection.
        DbusNotifier notifier(QDBusConnection::connectToBus(c.address, name), u"Tovio"_s, {});
        int told = 0;
        QObject::connect(&notifier, &DesktopNotifier::unavailable, [&] { ++told; });
        DesktopNotice notice;
        notice.chatId = 7;
        notice.title = u"ravi"_s;
        notice.body = u"hello"_s;
        notifier.show(notice);
        // The first show must report unavailable exactly once.
        EXPECT_TRUE(waitFor([&] { return told == 1; }));
        EXPECT_FALSE(notifier.available());
        notifier.show(notice);
        notifier.close(7);
        QApplication::processEvents();
        // A second show and a close after that must not report it again.
        EXPECT_EQ(told, 1);
        QDBusConnection::disconnectFromBus(name);
    }
}

TEST_F(NotificationsTest, TheTitleTrayAndDockCountUnreadMessagesOfChatsNotMuted) {
    const qint64 group = chatOf(ChatKind::group);
    const qint64 direct = chatOf(ChatKind::direct);
    // Both chats read; only the one that is not open gathers unread messages.
    for (const qint64 chat : {group, direct}) {
        world->shell->open(world->shell, chat);
        ASSERT_TRUE(waitFor([&] {
            return store()->openChatId() == chat && store()->messages(chat) &&
                   store()->chat(chat)->unread == 0;
        }));
    }
    ASSERT_TRUE(syncUntil([&] { return store()->totalUnread() == 0; }));
    // The title, and the dock once the bus has carried the count.
    FakeDock& dock = *world->dock;
    // Checks the title against titleFor, then waits for the dock's count. The count must be
    // visible only when above zero, and must be for the app's desktop entry.
    const auto shows = [&](qint64 unread) {
        EXPECT_EQ(world->app->windowTitle(), MessageAlerts::titleFor(unread));
        EXPECT_TRUE(waitFor([&] { return dock.count == unread; })) << dock.count;
        EXPECT_EQ(dock.countShown, unread > 0);
        EXPECT_EQ(dock.app, u"application://com.velk.Tovio.desktop"_s);
    };
    shows(0);
    EXPECT_EQ(world->app->windowTitle(), u"Tovio"_s);

    say(group, u"one"_s);
    say(group, u"two"_s);
    // The title already shows the count once both messages are in asha's store, before the dock is
    // checked.
    EXPECT_EQ(world->app->windowTitle(), u"Tovio (2)"_s);
    shows(2);

    // A muted chat drops out of all three counts; unmuting brings its 2 back.
    mute(group, true);
    shows(0);
    mute(group, false);
    shows(2);

    // The tray's menu mutes everything for an hour, and says how to undo it.
    QMenu* menu = world->app->trayIcon()->menu();
    auto* muteAll = menu->findChild<QAction*>(u"trayMute"_s);
    ASSERT_TRUE(muteAll);
    EXPECT_EQ(muteAll->text(), u"Mute all for an hour"_s);
    // The same action toggles: its label changes to Unmute, and triggering it again lifts the mute
    // so later tests are not left muted.
    muteAll->trigger();
    EXPECT_TRUE(alerts()->allMuted());
    EXPECT_EQ(muteAll->text(), u"Unmute"_s);
    muteAll->trigger();
    EXPECT_FALSE(alerts()->allMuted());
}

}  // namespace
}  // namespace tovio::test

#include "notifications_test.moc"

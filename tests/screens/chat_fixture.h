/*
 * Starts a server process, signs in two clients and shows a navigator window, so screen tests can
 * drive the first client's screens while the second client acts from outside. Each Device logs in
 * through its own Session, makes fresh random device keys and builds a ChatStore whose key
 * callback returns those keys. SetUp points the global services at the first device, attaches its
 * store to the scope and starts both stores before showing the window. The helpers run the event
 * loop until asynchronous results arrive, open a chat as the window's home, find a visible overlay
 * and read single values from the server's SQLite file.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "crypto/secret_keys.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "screens/chat_screen.h"
#include "screens/message_list_model.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"

namespace tovio::test {

// Runs the Qt event loop until done returns true or ms milliseconds pass, so signals and coroutine
// continuations can run meanwhile; returns false on timeout.
template <typename F>
bool waitUntil(F done, int ms = 15000) {
    return QTest::qWaitFor(done, ms);
}

// One signed-in user on one device: connection, session, store and device keys.
struct Device {
    // Members are built in declaration order, so prefs, protection and api exist before session
    // takes them. The login runs to completion through await. ok records its result, and the
    // constructor goes on even when the login failed, so callers must check ok.
    Device(const QString& origin, const QString& folder, const QString& user,
           const QString& password)
        : prefs(folder + QStringLiteral("/prefs.ini")),
          api(origin),
          session(api, prefs, protection),
          service(api) {
        const auto result = await(session.login(user, password));
        ok = result.ok;
        // 32 random bytes seed the keys and 24 random hex digits form their id, so each Device
        // gets new keys on every run.
        QByteArray seed(32, 0);
        for (auto& b : seed) {
            b = char(QRandomGenerator::global()->bounded(256));
        }
        QString id;
        for (int i = 0; i < 24; ++i) {
            id += QString::number(QRandomGenerator::global()->bounded(16), 16);
        }
        keys = std::shared_ptr<SecretKeys>(SecretKeys::fromSeed(id, seed));
        // The first callback does nothing. The second always returns the same keys, and it
        // captures a copy of the shared_ptr so those keys outlive this constructor.
        store = std::make_unique<ChatStore>(
            service, user, []() -> QCoro::Task<> { co_return; },
            [k = keys]() -> QCoro::Task<std::shared_ptr<SecretKeys>> { co_return k; });
    }

    bool ok = false;
    Prefs prefs;
    PlainProtection protection;
    Api api;
    Session session;
    ChatService service;
    std::shared_ptr<SecretKeys> keys;
    std::unique_ptr<ChatStore> store;
};

// asha in a window (her ChatScreen in a navigator), ravi as a second client.
class ChatScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With no running server the test stops here and prints the server's error.
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        asha = std::make_unique<Device>(server.origin(), dir.path() + QStringLiteral("/a"),
                                        QStringLiteral("asha"), server.demoPassword());
        ravi = std::make_unique<Device>(server.origin(), dir.path() + QStringLiteral("/r"),
                                        QStringLiteral("ravi"), server.demoPassword());
        ASSERT_TRUE(asha->ok && ravi->ok);
        // Screens take their dependencies from the global services, so only the first device is
        // wired to the UI; the second device is driven through its own objects.
        auto& s = services();
        s.api = &asha->api;
        s.session = &asha->session;
        s.service = &asha->service;
        s.scope = &scope;
        scope.attach(asha->store.get(), {});
        // Both stores start before the window shows, so a screen opened later finds the chat list
        // already loaded.
        await(asha->store->start());
        await(ravi->store->start());
        window.resize(900, 700);
        window.show();
    }

    void TearDown() override {
        // An empty home widget replaces the screen and pending events run before the global
        // services are cleared, because the members those services point to are destroyed after
        // TearDown.
        window.setHome(new QWidget);
        QApplication::processEvents();
        services() = AppServices{};
    }

    // The chat between asha and ravi.
    qint64 directChat() {
        // Returns the id of the first direct chat in the store's list, or 0 if there is none.
        for (const Chat& c : asha->store->chats()) {
            if (c.kind == ChatKind::direct) {
                return c.id;
            }
        }
        return 0;
    }

    ChatScreen* open(qint64 chatId) {
        // Waits until the model has more than one row; a timeout counts as a test failure, but the
        // screen is still returned.
        auto* screen = new ChatScreen(chatId, true);
        window.setHome(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->model()->rowCount() > 1; }));
        return screen;
    }

    // The overlay (sheet or dialog) on top of the window, once it shows.
    Overlay* overlay(const QString& name = {}) {
        Overlay* found = nullptr;
        waitUntil(
            [&] {
                // Each poll scans every overlay and keeps the last visible one whose name matches;
                // an empty name matches any overlay. Returns nullptr if none appears within 5
                // seconds.
                for (auto* o : window.findChildren<Overlay*>()) {
                    if (o->isVisible() && (name.isEmpty() || o->objectName() == name)) {
                        found = o;
                    }
                }
                return found != nullptr;
            },
            5000);
        return found;
    }

    const Message* lastIn(ChatStore& store, qint64 chatId) {
        const auto* list = store.messages(chatId);
        // nullptr when the store has no list for the chat or the list is empty.
        return list && !list->isEmpty() ? &list->last() : nullptr;
    }

    // One value of the server's database.
    QString dbText(const QString& sql) {
        // Opens the database read-only on every call and returns the first column of the first row
        // as text. A failed open, prepare or step gives an empty string.
        sqlite3* db = nullptr;
        QString value;
        if (sqlite3_open_v2(server.dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                value =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
            // Runs even when prepare failed; SQLite accepts a null statement here.
            sqlite3_finalize(stmt);
        }
        // Closes the handle even after a failed open, because sqlite3_open_v2 can still allocate
        // one.
        sqlite3_close(db);
        return value;
    }

    // Declared before the devices and window, so the server starts first and is destroyed last;
    // dir likewise outlives the devices that use its folders.
    ServerProcess server;
    TempDir dir;
    ChatScope scope;
    std::unique_ptr<Device> asha;
    std::unique_ptr<Device> ravi;
    Navigator window;
};

}  // namespace tovio::test

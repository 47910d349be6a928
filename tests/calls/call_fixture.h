#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "calls/call_session.h"
#include "calls/media_engine.h"
#include "crypto/secret_keys.h"
#include "platform/prefs.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tovio::test {

// Runs the event loop until the condition holds (true) or the time is up (false). Generous
// limits: a loaded machine may take seconds for what takes milliseconds here.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One signed-in installation: its own preferences and device keys, and its own store.
class CallDevice {
  public:
    CallDevice(const ServerProcess& server, const QString& user)
        : api(server.origin()),
          service(api),
          prefs(Prefs::fileFor(dir.path())),
          session(api, prefs, protection) {
        const LoginResult result = await(session.login(user, server.demoPassword()));
        EXPECT_TRUE(result.ok) << result.error.value_or(QString()).toStdString();
        store = std::make_unique<ChatStore>(
            service, user, []() -> QCoro::Task<> { co_return; },
            [this]() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                co_return co_await SecretKeys::load(prefs, protection);
            });
        await(store->start());
        store->stop();  // the tests sync by hand
    }

    void sync() {
        waitUntil([this] { return !store->syncing(); });
        await(store->syncNow());
    }

    // The ringing call this device is offered, after a sync.
    std::optional<CallInfo> incoming() {
        sync();
        for (const CallInfo& call : store->calls()) {
            if (!call.outgoing && call.live()) {
                return call;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<CallSession> session_for(const CallInfo& call,
                                             std::shared_ptr<MediaEngine> engine) {
        auto s = std::make_unique<CallSession>(call, *store, service, std::move(engine));
        CallSession::Timings timings;
        timings.fastPollMs = 100;  // the product's periods, only faster
        timings.slowPollMs = 300;
        timings.graceMs = 500;
        s->setTimings(timings);
        return s;
    }

    TempDir dir;
    PlainProtection protection;
    Api api;
    ChatService service;
    Prefs prefs;
    Session session;
    std::unique_ptr<ChatStore> store;
};

// A secret chat between two devices, active on both.
inline qint64 activeSecretChat(CallDevice& from, CallDevice& to, const QString& toUser) {
    const qint64 id = await(from.store->startSecret(toUser));
    to.sync();
    await(to.store->acceptSecret(id));
    from.sync();
    return id;
}

}  // namespace tovio::test

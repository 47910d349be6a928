#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "api/api.h"
#include "api/chat_service.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "store/session.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tovio::test {

// One signed-in app: its Api, Session and ChatService against the test server.
class AppClient {
  public:
    explicit AppClient(const ServerProcess& server)
        : prefs(dir.file("prefs.ini")),
          api(server.origin()),
          session(api, prefs, protection),
          chat(api) {}

    // Signs in (with the second step when the account asks for it); true on success.
    bool signIn(const QString& user, const QString& password, const QString& totpSecret = {}) {
        LoginResult r = await(session.login(user, password));
        if (r.mfaToken) {
            QString code = totp(totpSecret, QDateTime::currentSecsSinceEpoch());
            r = await(session.verifyMfa(*r.mfaToken, code));
        }
        lastError = r.error.value_or(QString());
        return r.ok;
    }

    TempDir dir;
    Prefs prefs;
    PlainProtection protection;
    Api api;
    Session session;
    ChatService chat;
    QString lastError;
};

// The status of the ApiException a task ends with (0 when it succeeds).
template <typename T>
qint64 statusOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& e) {
        return e.status;
    }
    return 0;
}

template <typename T>
QString errorOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& e) {
        return e.message;
    }
    return {};
}

// A fixture with the demo world and asha and ravi signed in.
class DemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        ASSERT_TRUE(asha.signIn("asha", server.demoPassword())) << asha.lastError.toStdString();
        ASSERT_TRUE(ravi.signIn("ravi", server.demoPassword())) << ravi.lastError.toStdString();
    }

    // The demo's one-to-one chat of asha and ravi, and the group of all three.
    qint64 directId() { return findChat(asha, "direct"); }
    qint64 groupId() { return findChat(asha, "group"); }

    static qint64 findChat(AppClient& c, const QString& kind) {
        for (const Chat& chat : await(c.chat.chats()).chats) {
            if (kindText(chat.kind) == kind)
                return chat.id;
        }
        return 0;
    }

    std::unique_ptr<AppClient> signedIn(const QString& user, const QString& password) {
        auto c = std::make_unique<AppClient>(server);
        EXPECT_TRUE(c->signIn(user, password)) << c->lastError.toStdString();
        return c;
    }

    ServerProcess server{{"--scrypt-log-n", "12"}};
    AppClient asha{server};
    AppClient ravi{server};
};

// Raw HTTP for what the client never sends (bad bodies, foreign cookies).
inline httplib::Result rawPost(const ServerProcess& server, const std::string& path,
                               const std::string& body, const std::string& token = {},
                               const std::string& type = "application/json") {
    httplib::Client http("127.0.0.1", server.port());
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Cookie", "velk_session=" + token);
    return http.Post(path.c_str(), headers, body, type.c_str());
}

inline httplib::Result rawGet(const ServerProcess& server, const std::string& path,
                              const std::string& token = {}) {
    httplib::Client http("127.0.0.1", server.port());
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Cookie", "velk_session=" + token);
    return http.Get(path.c_str(), headers);
}

inline std::string tokenOf(const AppClient& c) {
    return c.api.token.value_or(QString()).toStdString();
}

}  // namespace tovio::test

// Resident memory of the app signed in with 1,000 chats (scripted server, offscreen window).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app/gate.h"
#include "app/home_shell.h"
#include "app/tovio_app.h"
#include "platform/prefs.h"
#include "store/chat_store.h"
#include "support/resident_memory.h"
#include "support/scripted_server.h"

namespace {

using tovio::bench::residentKb;

// Both calls hand the data back unchanged, so the stored session can be read without a platform
// key store.
class PlainProtection : public tovio::DataProtection {
  public:
    QCoro::Task<QByteArray> protect(QByteArray plain) override { co_return plain; }
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override { co_return blob; }
};

}  // namespace

int main(int argc, char** argv) {
    // The platform has to be chosen before QApplication is built; an offscreen one lets the window
    // show and paint with no display, and a value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The chat count comes from the first argument; atoi gives 0 for non-numeric text, which
    // leaves the items list empty.
    const int chats = argc > 1 ? std::atoi(argv[1]) : 1000;
    tovio::test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", R"({"user":{"username":"asha"}})");
    server.json("GET", "/api/v1/chat/me",
                R"({"profile":{"username":"asha"},"terms_accepted":true,"terms_version":"1"})");
    std::string list = R"({"cursor":1,"items":[)";
    for (int i = 1; i <= chats; ++i) {
        if (i > 1) {
            list += ',';  // not `"," + std::string`: a false -Wrestrict from g++ 12 at -O3
        }
        // For chat 3, for example, this adds unread 3 and a last message id of 30; unread cycles
        // from 0 to 4 through i % 5.
        list += QStringLiteral(R"({"id":%1,"kind":"direct","title":"Person %1","unread":%2,)"
                               R"("last_at":"2026-12-16T10:00:00Z","last":{"id":%3,)"
                               R"("sender":"p%1","text":"The last message of chat %1"}})")
                    .arg(i)
                    .arg(i % 5)
                    .arg(i * 10)
                    .toStdString();
    }
    list += "]}";
    server.json("GET", "/api/v1/chat/chats", list);
    server.json("GET", "/api/v1/chat/sync", R"({"cursor":2})");
    QTemporaryDir profile;
    tovio::Prefs prefs(tovio::Prefs::fileFor(profile.path()));
    prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
    prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));

    // This is taken before the window exists, so the difference between the two printed values is
    // what the signed-in app adds.
    const long before = residentKb();
    tovio::AppOptions options;
    options.origin = server.origin();
    options.profileDir = profile.path();
    options.protection = std::make_unique<PlainProtection>();
    tovio::TovioApp root(std::move(options));
    root.resize(1100, 720);
    root.show();
    QElapsedTimer clock;
    clock.start();
    // Events run in slices of up to 20 ms until the shell's store reports loaded or 10 s pass; on
    // a timeout the frame is still grabbed and the numbers are still printed.
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        auto* shell = root.gate()->shell();
        if (shell && shell->store()->loaded()) {
            break;
        }
    }
    root.grab();  // one painted frame
    QCoreApplication::processEvents();
    std::printf("chats: %d\nresident before the window: %ld KB\nresident signed in: %ld KB\n",
                chats, before, residentKb());
    root.shutDown();
    return 0;
}

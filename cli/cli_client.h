#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "cli_args.h"

namespace tovio {
class ChatStore;
class DataProtection;
class Prefs;
class Session;
}  // namespace tovio

namespace tovio::cli {

// A headless client on the app's own core: one Api, Session, ChatService and, for the commands
// that read or write chats, one ChatStore with this profile's device keys.
class CliClient {
  public:
    explicit CliClient(CliArgs args);
    ~CliClient();

    // Runs the command; the process exit code (0 on success). Errors go to standard error.
    QCoro::Task<int> run();

  private:
    QCoro::Task<int> dispatch();
    QCoro::Task<int> login();
    QCoro::Task<int> logout();
    QCoro::Task<int> me();
    QCoro::Task<int> chats();
    QCoro::Task<int> messages();
    QCoro::Task<int> send();
    QCoro::Task<int> sendFile();
    QCoro::Task<int> save();
    QCoro::Task<int> direct();
    QCoro::Task<int> group();
    QCoro::Task<int> secret();
    QCoro::Task<int> watch();
    QCoro::Task<int> call();
    QCoro::Task<int> answer();
    // Runs one call to its end on this client's store; placed: this side called.
    QCoro::Task<int> runCall(CallInfo info, bool placed);
    std::optional<int> secondsArg() const;

    // Starts the store once (keys, chat list); false with the error printed when that failed.
    QCoro::Task<bool> startStore();
    ChatStore& store();
    qint64 chatArg(qsizetype index) const;
    void printChat(const Chat& chat);
    void printMessage(const Message& message, bool withChat);
    // The newest confirmed message of one's own in the chat (the one just sent).
    void printLastSent(qint64 chatId);
    int fail(const QString& text);

    CliArgs args_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<DataProtection> protection_;
    Api api_;
    ChatService service_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ChatStore> store_;
    bool expired_ = false;
};

}  // namespace tovio::cli

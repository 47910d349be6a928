/*
 * Carries out one tovio-cli command and turns its outcome into output and an exit code. run()
 * handles --help and an empty command line, then dispatch() picks the command coroutine;
 * exceptions from any command become one line on stderr and exit code 1. Every command but login
 * first restores the saved session and refuses to go on without a signed-in user. Commands either
 * call the service once or go through a ChatStore built on first use: startStore loads it and
 * stops it again, while watch keeps it running and reprints any message whose visible version
 * changes. Output is plain lines, or one compact JSON object per line with --json.
 */
#include "cli_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdio>
#include <exception>

#include "cli_terminal.h"
#include "crypto/secret_keys.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "store/chat_store.h"
#include "store/session.h"

namespace tovio::cli {

namespace {

// Writes one line to stdout and flushes it at once; err does the same on stderr.
void out(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void outJson(const QJsonObject& object) {
    out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// A missing time becomes JSON null; otherwise the time is converted to UTC and written as ISO 8601
// with milliseconds.
QJsonValue timeJson(const std::optional<QDateTime>& time) {
    if (!time) {
        return QJsonValue::Null;
    }
    return time->toUTC().toString(Qt::ISODateWithMs);
}

// Any value outside the four cases gives an empty string.
QString tickName(Tick tick) {
    switch (tick) {
        case Tick::pending:
            return QStringLiteral("pending");
        case Tick::sent:
            return QStringLiteral("sent");
        case Tick::delivered:
            return QStringLiteral("delivered");
        case Tick::read:
            return QStringLiteral("read");
    }
    return {};
}

// What a message shows, as one line of text.
QString bodyOf(const Message& m, const QString& me) {
    // The checks run in this order, so a deleted message shows as deleted even if it is also
    // locked or a system event.
    if (m.deleted) {
        return m.sender == me ? QStringLiteral("You deleted this message")
                              : QStringLiteral("This message was deleted");
    }
    if (m.locked) {
        return QStringLiteral("This message can't be read on this device.");
    }
    if (m.isSystem()) {
        return QStringLiteral("[event] ") + m.text;
    }
    QString body = m.text;
    // Media messages get a bracketed prefix: an image named a.png of 2048 bytes with text "hi"
    // gives "[K a.png, 2048 bytes] hi", where K is kindText's result.
    if (m.kind != MessageKind::text) {
        QString media = QStringLiteral("[%1").arg(kindText(m.kind));
        if (!m.mediaName.isEmpty()) {
            media += QLatin1Char(' ') + m.mediaName;
        }
        if (m.mediaSize > 0) {
            media += QStringLiteral(", %1 bytes").arg(m.mediaSize);
        }
        media += QLatin1Char(']');
        body = body.isEmpty() ? media : media + QLatin1Char(' ') + body;
    }
    // Newlines become spaces, so each message prints as exactly one line.
    return body.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The version of a message as `watch` printed it: a change in any of these prints it again.
struct Shown {
    // Includes the tick, so a delivery or read receipt on a sent message makes watch print it
    // again, as do edits (rev, text), deletion and a change in locked.
    Tick tick = Tick::sent;
    qint64 rev = 0;
    bool locked = false;
    bool deleted = false;
    QString text;
    QString mediaName;

    bool operator==(const Shown&) const = default;
};

Shown shownOf(const Message& m, Tick tick) {
    return {tick, m.rev, m.locked, m.deleted, m.text, m.mediaName};
}

}  // namespace

// session_ keeps using api_, *prefs_ and *protection_, all built from the profile folder and
// origin given on the command line.
CliClient::CliClient(CliArgs args)
    : args_(std::move(args)),
      prefs_(std::make_unique<Prefs>(Prefs::fileFor(args_.profile))),
      protection_(DataProtection::forCurrentUser(args_.profile)),
      api_(args_.origin),
      service_(api_),
      session_(std::make_unique<Session>(api_, *prefs_, *protection_)) {}

CliClient::~CliClient() = default;

// Returns 1 so a command can write co_return fail(...).
int CliClient::fail(const QString& text) {
    err(text);
    return 1;
}

// Exit codes: 0 for --help or success, 2 when no command is given, 1 for a failure reported here
// or by a command.
QCoro::Task<int> CliClient::run() {
    if (args_.help) {
        out(usage());
        co_return 0;
    }
    if (args_.words.isEmpty()) {
        err(usage());
        co_return 2;
    }
    try {
        co_return co_await dispatch();
    } catch (const ApiException& e) {
        // A 401 tells the session it has expired before the server's message is printed.
        if (e.status == 401) {
            session_->expired();
        }
        co_return fail(e.message);
    } catch (const std::invalid_argument& e) {
        co_return fail(QString::fromUtf8(e.what()));
    } catch (const std::exception&) {
        // Any other exception is shown as the generic network error text rather than its own
        // message.
        co_return fail(QString::fromUtf8(kNetworkErrorText));
    }
}

// login runs before the session is restored, because it is how a session is made; every other
// command needs init to find a saved user.
QCoro::Task<int> CliClient::dispatch() {
    const QString command = args_.words.first();
    if (command == QLatin1String("login")) {
        co_return co_await login();
    }
    co_await session_->init();
    if (!session_->username) {
        co_return fail(QStringLiteral("Not signed in. Run: tovio-cli login USER"));
    }
    if (command == QLatin1String("logout")) {
        co_return co_await logout();
    }
    if (command == QLatin1String("me")) {
        co_return co_await me();
    }
    if (command == QLatin1String("chats")) {
        co_return co_await chats();
    }
    if (command == QLatin1String("messages")) {
        co_return co_await messages();
    }
    if (command == QLatin1String("send")) {
        co_return co_await send();
    }
    if (command == QLatin1String("send-file")) {
        co_return co_await sendFile();
    }
    if (command == QLatin1String("direct")) {
        co_return co_await direct();
    }
    if (command == QLatin1String("save")) {
        co_return co_await save();
    }
    if (command == QLatin1String("group")) {
        co_return co_await group();
    }
    if (command == QLatin1String("secret")) {
        co_return co_await secret();
    }
    if (command == QLatin1String("watch")) {
        co_return co_await watch();
    }
    if (command == QLatin1String("call")) {
        co_return co_await call();
    }
    if (command == QLatin1String("answer")) {
        co_return co_await answer();
    }
    // An unknown command exits with 2, like an empty command line, after the usage text.
    err(QStringLiteral("Unknown command %1").arg(command));
    err(usage());
    co_return 2;
}

// Reads words[index] as a chat id: with "messages 12", index 1 gives 12, while "abc", "0" or a
// missing word throws std::invalid_argument.
qint64 CliClient::chatArg(qsizetype index) const {
    if (index >= args_.words.size()) {
        throw std::invalid_argument("A chat id is missing.");
    }
    bool ok = false;
    const qint64 id = args_.words[index].toLongLong(&ok);
    if (!ok || id <= 0) {
        throw std::invalid_argument(
            QStringLiteral("Not a chat id: %1").arg(args_.words[index]).toStdString());
    }
    return id;
}

// Built on first use and kept for the process; it dereferences session_->username, so it may only
// be called after dispatch has checked that a user is signed in.
ChatStore& CliClient::store() {
    if (!store_) {
        store_ = std::make_unique<ChatStore>(
            service_, *session_->username,
            [this]() -> QCoro::Task<> {
                // Setting expired_ ends watch's loop, which then reports the store's error.
                expired_ = true;
                session_->expired();
                co_return;
            },
            [this]() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                // Secret-chat keys are loaded only when the store asks for them, from this
                // profile's preferences and data protection.
                co_return co_await SecretKeys::load(*prefs_, *protection_);
            });
    }
    return *store_;
}

QCoro::Task<bool> CliClient::startStore() {
    ChatStore& s = store();
    // The store is started and then stopped at once, so one-shot commands work on what was loaded;
    // watch calls start without this stop.
    co_await s.start();
    s.stop();
    if (!s.loaded()) {
        // On failure the store's error is printed, or the network error text if it has none;
        // callers then exit with 1.
        fail(s.error().value_or(QString::fromUtf8(kNetworkErrorText)));
        co_return false;
    }
    co_return true;
}

// --- Commands ---------------------------------------------------------------------------------

QCoro::Task<int> CliClient::login() {
    if (args_.words.size() < 2) {
        throw std::invalid_argument("Usage: tovio-cli login USER");
    }
    const QString user = args_.words[1];
    QString password = qEnvironmentVariable("TOVIO_PASSWORD");
    if (password.isEmpty()) {
        // The password comes from TOVIO_PASSWORD when it is set and non-empty, else from a prompt
        // through askHidden.
        password = askHidden(QStringLiteral("Password: "));
    }
    LoginResult result = co_await session_->login(user, password);
    // A second step runs only when the first attempt failed and returned an MFA token; the code
    // comes from --code or from a prompt.
    if (!result.ok && result.mfaToken) {
        const QString code = args_.code ? *args_.code : ask(QStringLiteral("Code: "));
        result = co_await session_->verifyMfa(*result.mfaToken, code);
    }
    if (!result.ok) {
        co_return fail(result.error.value_or(QString::fromUtf8(kNetworkErrorText)));
    }
    if (args_.json) {
        outJson({{QStringLiteral("username"), session_->username.value_or(QString())}});
    } else {
        out(QStringLiteral("Signed in as %1").arg(session_->username.value_or(QString())));
    }
    co_return 0;
}

QCoro::Task<int> CliClient::logout() {
    co_await session_->logout();
    if (!args_.json) {
        out(QStringLiteral("Signed out"));
    }
    co_return 0;
}

QCoro::Task<int> CliClient::me() {
    const MeInfo info = co_await service_.me();
    if (args_.json) {
        outJson({{QStringLiteral("username"), info.profile.username},
                 {QStringLiteral("name"), info.profile.name},
                 {QStringLiteral("about"), info.profile.about},
                 {QStringLiteral("show_last_seen"), info.showLastSeen},
                 {QStringLiteral("read_receipts"), info.readReceipts},
                 {QStringLiteral("terms_accepted"), info.termsAccepted}});
    } else {
        out(QStringLiteral("%1 (%2)").arg(info.profile.name, info.profile.username));
        if (!info.profile.about.isEmpty()) {
            out(info.profile.about);
        }
    }
    co_return 0;
}

void CliClient::printChat(const Chat& c) {
    // JSON includes secret_state only for secret chats; text output is id, kind and title
    // separated by tabs, then the optional secret state, unread count and last message.
    if (args_.json) {
        QJsonObject o{{QStringLiteral("id"), c.id},
                      {QStringLiteral("kind"), kindText(c.kind)},
                      {QStringLiteral("title"), c.title},
                      {QStringLiteral("unread"), c.unread},
                      {QStringLiteral("pinned"), c.pinned},
                      {QStringLiteral("muted"), c.muted},
                      {QStringLiteral("archived"), c.archived},
                      {QStringLiteral("last_at"), timeJson(c.lastAt)},
                      {QStringLiteral("last"), c.last ? QJsonValue(c.last->text) : QJsonValue()}};
        if (c.secret) {
            o.insert(QStringLiteral("secret_state"), c.secret->state);
        }
        outJson(o);
        return;
    }
    QString line = QStringLiteral("%1\t%2\t%3").arg(c.id).arg(kindText(c.kind), c.title);
    if (c.secret) {
        line += QStringLiteral(" [%1]").arg(c.secret->state);
    }
    if (c.unread > 0) {
        line += QStringLiteral(" (%1 unread)").arg(c.unread);
    }
    if (c.last) {
        line += QStringLiteral("\t%1: %2").arg(c.last->sender, c.last->text);
    }
    out(line);
}

void CliClient::printMessage(const Message& m, bool withChat) {
    // The tick is reported only for the user's own messages, and in text form not for system
    // events.
    const bool mine = m.sender == store().me();
    const Tick tick = store().tickOf(m);
    if (args_.json) {
        QJsonObject o{{QStringLiteral("chat_id"), m.chatId},
                      {QStringLiteral("id"), m.id},
                      {QStringLiteral("sender"), m.sender},
                      {QStringLiteral("kind"), kindText(m.kind)},
                      {QStringLiteral("text"), m.text},
                      {QStringLiteral("media_name"), m.mediaName},
                      {QStringLiteral("media_url"), m.mediaUrl},
                      {QStringLiteral("media_size"), m.mediaSize},
                      {QStringLiteral("created_at"), timeJson(m.createdAt)},
                      {QStringLiteral("edited"), m.edited},
                      {QStringLiteral("deleted"), m.deleted},
                      {QStringLiteral("locked"), m.locked},
                      {QStringLiteral("rev"), m.rev}};
        if (m.replyTo) {
            o.insert(QStringLiteral("reply_to"),
                     QJsonObject{{QStringLiteral("id"), m.replyTo->id},
                                 {QStringLiteral("sender"), m.replyTo->sender},
                                 {QStringLiteral("text"), m.replyTo->text}});
        }
        if (mine) {
            o.insert(QStringLiteral("tick"), tickName(tick));
        }
        outJson(o);
        return;
    }
    QString line;
    if (withChat) {
        line += QStringLiteral("[chat %1] ").arg(m.chatId);
    }
    line += QStringLiteral("#%1 %2: ").arg(m.id).arg(m.sender);
    if (m.replyTo) {
        // The quoted text is cut to its first 40 characters.
        line += QStringLiteral("(re #%1 %2: %3) ")
                    .arg(m.replyTo->id)
                    .arg(m.replyTo->sender, m.replyTo->text.left(40));
    }
    line += bodyOf(m, store().me());
    if (m.edited && !m.deleted) {
        line += QStringLiteral(" (edited)");
    }
    if (mine && !m.isSystem()) {
        line += QStringLiteral(" [%1]").arg(tickName(tick));
    }
    out(line);
}

// Walks from the end and prints the newest message from the user with a positive id; non-positive
// ids are skipped, and nothing is printed when none is found.
void CliClient::printLastSent(qint64 chatId) {
    if (const auto* list = store().messages(chatId)) {
        for (auto it = list->crbegin(); it != list->crend(); ++it) {
            if (it->id > 0 && it->sender == store().me()) {
                printMessage(*it, false);
                return;
            }
        }
    }
}

QCoro::Task<int> CliClient::chats() {
    if (!co_await startStore()) {
        co_return 1;
    }
    for (const Chat& c : store().chats()) {
        printChat(c);
    }
    co_return 0;
}

QCoro::Task<int> CliClient::messages() {
    const qint64 chatId = chatArg(1);
    if (!co_await startStore()) {
        co_return 1;
    }
    ChatStore& s = store();
    QList<Message> shown;
    // With --before, the page is fetched straight from the service and each message is passed
    // through the store's _reveal; this path neither opens the chat nor marks it read.
    if (args_.before) {
        bool ok = false;
        const qint64 before = args_.before->toLongLong(&ok);
        if (!ok || before <= 0) {
            throw std::invalid_argument("--before needs a message id");
        }
        const MessagePage page = co_await service_.messages(chatId, before);
        for (const Message& m : page.messages) {
            shown.append(s._reveal(m));
        }
    } else {
        co_await s.open(chatId);
        if (s.error()) {
            co_return fail(*s.error());
        }
        if (const auto* list = s.messages(chatId)) {
            shown = *list;
        }
        // Opening marks the chat read in the background; this process ends before that would
        // be sure to arrive, so it waits for the read mark here.
        co_await s.markRead(chatId);
    }
    for (const Message& m : std::as_const(shown)) {
        printMessage(m, false);
    }
    co_return 0;
}

QCoro::Task<int> CliClient::send() {
    const qint64 chatId = chatArg(1);
    if (args_.words.size() < 3) {
        throw std::invalid_argument("Usage: tovio-cli send CHAT TEXT [--reply ID]");
    }
    // Every word after the chat id is joined with single spaces, so "send 5 hello world" sends
    // "hello world"; "--" lets the text start with "--".
    const QString text = args_.words.mid(2).join(QLatin1Char(' '));
    if (!co_await startStore()) {
        co_return 1;
    }
    ChatStore& s = store();
    std::optional<Message> replyTo;
    if (args_.reply) {
        bool ok = false;
        const qint64 replyId = args_.reply->toLongLong(&ok);
        if (!ok || replyId <= 0) {
            throw std::invalid_argument("--reply needs a message id");
        }
        // The chat is opened so the quoted message can be found among its loaded messages; if it
        // is not there, a bare message holding only the id and chat id is sent as the reply
        // target.
        co_await s.open(chatId);
        Message quoted;
        quoted.id = replyId;
        quoted.chatId = chatId;
        if (const auto* list = s.messages(chatId)) {
            // The loop does not stop at a match, so with duplicate ids the last one wins.
            for (const Message& m : *list) {
                if (m.id == replyId) {
                    quoted = m;
                }
            }
        }
        replyTo = quoted;
    }
    const auto failure = co_await s.sendText(chatId, text, replyTo);
    if (failure) {
        co_return fail(*failure);
    }
    printLastSent(chatId);
    co_return 0;
}

QCoro::Task<int> CliClient::sendFile() {
    const qint64 chatId = chatArg(1);
    if (args_.words.size() < 3) {
        throw std::invalid_argument(
            "Usage: tovio-cli send-file CHAT PATH [--kind image|video|audio|document]");
    }
    // The file and the kind are checked before the store is started.
    const QFileInfo info(args_.words[2]);
    if (!info.isFile() || !info.isReadable()) {
        co_return fail(QStringLiteral("Cannot read %1").arg(args_.words[2]));
    }
    const QString kind = args_.kind.value_or(QStringLiteral("document"));
    static const QStringList kinds{QStringLiteral("image"), QStringLiteral("video"),
                                   QStringLiteral("audio"), QStringLiteral("document")};
    if (!kinds.contains(kind)) {
        throw std::invalid_argument("--kind is one of image, video, audio, document");
    }
    if (!co_await startStore()) {
        co_return 1;
    }
    ChatStore& s = store();
    UploadFile file{info.fileName(), info.absoluteFilePath(), std::nullopt};
    const auto failure = co_await s.sendFile(chatId, file, kind);
    if (failure) {
        co_return fail(*failure);
    }
    printLastSent(chatId);
    co_return 0;
}

// The file goes to the disk as it arrives, however large it is.
QCoro::Task<int> CliClient::save() {
    // Needs exactly a URL and a target path; no store is started.
    if (args_.words.size() != 3) {
        throw std::invalid_argument("Usage: tovio-cli save MEDIA_URL PATH");
    }
    co_await api_.download(args_.words[1], args_.words[2]);
    co_return 0;
}

QCoro::Task<int> CliClient::direct() {
    if (args_.words.size() != 2) {
        throw std::invalid_argument("Usage: tovio-cli direct USER");
    }
    const Chat c = co_await service_.direct(args_.words[1]);
    printChat(c);
    co_return 0;
}

QCoro::Task<int> CliClient::group() {
    if (args_.words.size() < 3) {
        throw std::invalid_argument("Usage: tovio-cli group TITLE USER...");
    }
    const Chat c = co_await service_.newGroup(args_.words[1], args_.words.mid(2));
    printChat(c);
    co_return 0;
}

QCoro::Task<int> CliClient::secret() {
    // value(1) gives an empty string when the action is missing, so a short command line falls
    // through to the usage error.
    const QString action = args_.words.value(1);
    if (args_.words.size() != 3 ||
        (action != QLatin1String("start") && action != QLatin1String("accept") &&
         action != QLatin1String("end"))) {
        throw std::invalid_argument(
            "Usage: tovio-cli secret start USER | secret accept CHAT | secret end CHAT");
    }
    if (!co_await startStore()) {
        co_return 1;
    }
    ChatStore& s = store();
    if (action == QLatin1String("start")) {
        // If the new chat is not yet in the store, only its id is printed.
        const qint64 id = co_await s.startSecret(args_.words[2]);
        if (const Chat* c = s.chat(id)) {
            printChat(*c);
        } else if (args_.json) {
            outJson({{QStringLiteral("id"), id}});
        } else {
            out(QString::number(id));
        }
    } else if (action == QLatin1String("accept")) {
        const qint64 id = chatArg(2);
        co_await s.acceptSecret(id);
        if (const Chat* c = s.chat(id)) {
            printChat(*c);
        }
    } else {
        co_await s.endSecret(chatArg(2));
        if (!args_.json) {
            out(QStringLiteral("Ended"));
        }
    }
    co_return 0;
}

// Unlike the one-shot commands, watch keeps the store started so its changed signal keeps
// arriving; --seconds is checked by the same rule as for calls.
QCoro::Task<int> CliClient::watch() {
    std::optional<int> seconds;
    if (args_.seconds) {
        bool ok = false;
        seconds = args_.seconds->toInt(&ok);
        if (!ok || *seconds <= 0) {
            throw std::invalid_argument("--seconds needs a positive number");
        }
    }
    ChatStore& s = store();
    co_await s.start();
    if (!s.loaded()) {
        co_return fail(s.error().value_or(QString::fromUtf8(kNetworkErrorText)));
    }

    // Every chat is loaded once; what it held then is the starting point, not news.
    QHash<qint64, Shown> shown;
    QSet<qint64> opened;
    // Opens, and closes again, each chat not seen yet, recording the shown version of each message
    // with a positive id; with announce set, those messages are also printed, which covers chats
    // that appear while watching.
    const auto loadChats = [&](bool announce) -> QCoro::Task<> {
        QList<qint64> fresh;
        for (const Chat& c : s.chats()) {
            if (!opened.contains(c.id)) {
                fresh.append(c.id);
            }
        }
        for (qint64 id : fresh) {
            opened.insert(id);
            co_await s.open(id);
            s.close(id);
            if (const auto* list = s.messages(id)) {
                for (const Message& m : *list) {
                    if (m.id > 0) {
                        shown.insert(m.id, shownOf(m, s.tickOf(m)));
                        if (announce) {
                            printMessage(m, true);
                        }
                    }
                }
            }
        }
    };
    co_await loadChats(false);

    bool busy = false;
    const auto onChange = [&]() -> QCoro::Task<> {
        // busy drops a change that arrives while a pass is running; nothing is lost, because the
        // next pass compares every message with shown again.
        if (busy) {
            co_return;
        }
        busy = true;
        co_await loadChats(true);
        for (const Chat& c : s.chats()) {
            const auto* list = s.messages(c.id);
            if (!list) {
                continue;
            }
            bool incoming = false;
            for (const Message& m : *list) {
                if (m.id <= 0) {
                    continue;
                }
                const Shown now = shownOf(m, s.tickOf(m));
                const auto it = shown.constFind(m.id);
                // Unchanged messages are skipped; a message missing from shown is new, and any
                // difference reprints it.
                if (it != shown.cend() && *it == now) {
                    continue;
                }
                const bool isNew = it == shown.cend();
                shown.insert(m.id, now);
                printMessage(m, true);
                // Only a new message from someone else gets the chat marked read, and markRead is
                // started without being awaited.
                incoming = incoming || (isNew && m.sender != s.me());
            }
            if (incoming) {
                s.markRead(c.id);
            }
        }
        busy = false;
    };
    // The lambda starts the coroutine and does not wait for it, so passes run while the loop below
    // sleeps.
    QObject::connect(&s, &ChatStore::changed, &s, [&] { onChange(); });

    // Until the time is up, the session ends or the process is interrupted.
    QElapsedTimer clock;
    clock.start();
    // Checked every 100 ms; with no --seconds, only session expiry ends the loop.
    while (!expired_ && (!seconds || clock.elapsed() < qint64(*seconds) * 1000)) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    // Disconnecting before stop keeps new passes from starting; the wait on busy lets a running
    // pass finish before the locals it captures by reference go out of scope.
    QObject::disconnect(&s, &ChatStore::changed, &s, nullptr);
    s.stop();
    while (busy) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    if (expired_) {
        // An expired session exits with 1 and the store's error, or an empty line if it has none.
        co_return fail(s.error().value_or(QString()));
    }
    co_return 0;
}

}  // namespace tovio::cli

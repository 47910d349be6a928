// tovio-cli as a user runs it: separate processes, two profiles as two devices, the real server.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

// Result of one run; code stays -1 unless the process exited normally.
struct CliRun {
    int code = -1;
    QString out;
    QString err;

    // Standard output read as one JSON object per line.
    QList<QJsonObject> objects() const {
        QList<QJsonObject> list;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            list.append(QJsonDocument::fromJson(line.toUtf8()).object());
        }
        return list;
    }
};

// Each test gets a fresh server and a temporary directory whose files serve as profiles.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error().toStdString(); }

    // The binary is found through TOVIO_BIN_DIR; if that is unset, the path is just "/tovio-cli".
    QString binary() const { return qEnvironmentVariable("TOVIO_BIN_DIR") + "/tovio-cli"; }

    // Starts the CLI without waiting; the caller owns the returned QProcess and hands it to
    // finish(), which deletes it.
    QProcess* launch(const QString& profile, const QStringList& args,
                     const QString& password = {}) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set even when empty, so each run sees exactly the password the test gives and none from
        // the outer environment.
        env.insert(QStringLiteral("TOVIO_PASSWORD"), password);
        // Removed so the child finds no session bus address in its environment.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p->setProcessEnvironment(env);
        // --origin and --profile come before the test's own arguments; the profile is a path
        // inside the temporary directory.
        p->start(binary(), QStringList{QStringLiteral("--origin"), server.origin(),
                                       QStringLiteral("--profile"), dirs.file(profile)} +
                               args);
        // Standard input is closed at once, so the process reads end of input instead of waiting
        // for it.
        p->closeWriteChannel();
        return p;
    }

    // Waits up to ms; on a timeout the process is killed and reaped, and whatever it printed is
    // still read and returned.
    static CliRun finish(QProcess* p, int ms = 30000) {
        CliRun r;
        if (!p->waitForFinished(ms)) {
            p->kill();
            p->waitForFinished();
        }
        // A crashed or killed process reports -1 instead of its exit code.
        r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err = QString::fromUtf8(p->readAllStandardError());
        delete p;
        return r;
    }

    CliRun cli(const QString& profile, const QStringList& args, const QString& password = {}) {
        return finish(launch(profile, args, password));
    }

    // A failed ASSERT here returns from this helper only, not from the test that called it.
    void login(const QString& profile, const QString& user) {
        const CliRun r = cli(profile, {QStringLiteral("login"), user}, server.demoPassword());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    test::ServerProcess server{{QStringLiteral("--threads"), QStringLiteral("32")}};
    test::TempDir dirs;
};

TEST_F(Cli, TwoProfilesChatAndWatchSeesEachMessageOnce) {
    login(QStringLiteral("asha"), QStringLiteral("asha"));
    login(QStringLiteral("ravi"), QStringLiteral("ravi"));
    CliRun direct = cli(QStringLiteral("asha"), {QStringLiteral("--json"), QStringLiteral("direct"),
                                                 QStringLiteral("ravi")});
    ASSERT_EQ(direct.code, 0) << direct.err.toStdString();
    // Chat ids are passed to later commands as text.
    const QString chat = QString::number(direct.objects().at(0).value("id").toInteger());

    QProcess* watch =
        launch(QStringLiteral("ravi"), {QStringLiteral("--json"), QStringLiteral("watch"),
                                        QStringLiteral("--seconds"), QStringLiteral("9")});
    // Returns on the watch's first output or after 2.5 seconds, whichever comes first; the result
    // is not checked.
    watch->waitForReadyRead(2500);  // gives it time to load what is there already

    CliRun sent = cli(QStringLiteral("asha"), {QStringLiteral("--json"), QStringLiteral("send"),
                                               chat, QStringLiteral("hello from a script")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    const QJsonObject message = sent.objects().at(0);
    EXPECT_EQ(message.value("text").toString(), QStringLiteral("hello from a script"));
    EXPECT_EQ(message.value("sender").toString(), QStringLiteral("asha"));

    // Blocks until the watch ends after its nine seconds, then collects everything it printed.
    const CliRun watched = finish(watch);
    ASSERT_EQ(watched.code, 0) << watched.err.toStdString();
    // Counts lines carrying the sent message's id, so both a duplicate and a missing copy fail.
    int seen = 0;
    for (const QJsonObject& o : watched.objects()) {
        if (o.value("id") == message.value("id")) {
            ++seen;
            EXPECT_EQ(o.value("text").toString(), QStringLiteral("hello from a script"));
        }
    }
    EXPECT_EQ(seen, 1) << watched.out.toStdString();

    // Ravi's watch read it: asha's copy is now read.
    const CliRun page =
        cli(QStringLiteral("asha"), {QStringLiteral("--json"), QStringLiteral("messages"), chat});
    ASSERT_EQ(page.code, 0) << page.err.toStdString();
    ASSERT_FALSE(page.objects().isEmpty());
    // The last message on the page is the one sent above.
    EXPECT_EQ(page.objects().last().value("tick").toString(), QStringLiteral("read"));
}

// A file sent by one profile is saved by the other, byte for byte; a media URL that is not
// there fails with a text and leaves no file.
TEST_F(Cli, SaveWritesTheFileOfAMessage) {
    login(QStringLiteral("asha"), QStringLiteral("asha"));
    login(QStringLiteral("ravi"), QStringLiteral("ravi"));
    const QString file = dirs.file(QStringLiteral("photo.bin"));
    QByteArray bytes;
    // A fixed 200000-byte buffer, compared whole with what save writes.
    for (int i = 0; i < 200000; ++i)
        bytes.append(char(i * 7));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const CliRun chat =
        cli(QStringLiteral("asha"),
            {QStringLiteral("--json"), QStringLiteral("direct"), QStringLiteral("ravi")});
    ASSERT_EQ(chat.code, 0) << chat.err.toStdString();
    // value(0) yields an empty object if nothing was printed, making the id 0 rather than stopping
    // the test.
    const QString chatId = QString::number(chat.objects().value(0).value("id").toInteger());
    const CliRun sent = cli(QStringLiteral("asha"),
                            {QStringLiteral("--json"), QStringLiteral("send-file"), chatId, file});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    // save is given the media URL exactly as send-file printed it.
    const QString url = sent.objects().value(0).value("media_url").toString();
    ASSERT_FALSE(url.isEmpty()) << sent.out.toStdString();

    const QString saved = dirs.file(QStringLiteral("saved.bin"));
    const CliRun ok = cli(QStringLiteral("ravi"), {QStringLiteral("save"), url, saved});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    const QString missing = dirs.file(QStringLiteral("missing.bin"));
    // A media path that no upload returned, so the download fails.
    const CliRun gone =
        cli(QStringLiteral("ravi"),
            {QStringLiteral("save"),
             QStringLiteral("/api/v1/chat/media/0123456789abcdef0123456789abcdef"), missing});
    EXPECT_NE(gone.code, 0);
    EXPECT_TRUE(gone.err.contains(QStringLiteral("Could not download the file.")))
        << gone.err.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(Cli, ErrorsGoToStandardErrorWithTheAppsTexts) {
    login(QStringLiteral("asha"), QStringLiteral("asha"));
    const QString file = dirs.file(QStringLiteral("note.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("note");
    }
    // An empty errorHas means only the common checks apply: non-zero exit, nothing on standard
    // output and some text on standard error.
    struct Case {
        const char* name;
        QString profile;
        QStringList args;
        QString password;
        QString errorHas;
    };
    // The profiles "x" and "nobody" are never signed in.
    const QList<Case> cases{
        {"wrong password",
         QStringLiteral("x"),
         {QStringLiteral("login"), QStringLiteral("ravi")},
         QStringLiteral("not the password"),
         QString()},
        {"not signed in",
         QStringLiteral("nobody"),
         {QStringLiteral("chats")},
         {},
         QStringLiteral("Not signed in")},
        {"unknown chat",
         QStringLiteral("asha"),
         {QStringLiteral("send"), QStringLiteral("9999"), QStringLiteral("hi")},
         {},
         QString()},
        {"no such file",
         QStringLiteral("asha"),
         {QStringLiteral("send-file"), QStringLiteral("1"), QStringLiteral("/no/such/file")},
         {},
         QStringLiteral("Cannot read")},
        {"bad kind",
         QStringLiteral("asha"),
         {QStringLiteral("send-file"), QStringLiteral("1"), file, QStringLiteral("--kind"),
          QStringLiteral("sticker")},
         {},
         QStringLiteral("--kind")},
        {"not a chat id",
         QStringLiteral("asha"),
         {QStringLiteral("messages"), QStringLiteral("abc")},
         {},
         QStringLiteral("Not a chat id")},
        {"unknown command",
         QStringLiteral("asha"),
         {QStringLiteral("dance")},
         {},
         QStringLiteral("Unknown command")},
        {"unknown option",
         QStringLiteral("asha"),
         {QStringLiteral("chats"), QStringLiteral("--x")},
         {},
         QStringLiteral("Unknown option")},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.profile, c.args, c.password);
        EXPECT_NE(r.code, 0) << c.name;
        // A failing command prints nothing to standard output, so a script reading it gets no
        // partial result.
        EXPECT_TRUE(r.out.isEmpty()) << c.name << ": " << r.out.toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << c.name;
        if (!c.errorHas.isEmpty()) {
            EXPECT_TRUE(r.err.contains(c.errorHas)) << c.name << ": " << r.err.toStdString();
        }
    }

    // An unreachable server gives the app's own text.
    QProcess* p = new QProcess;
    p->start(binary(), {QStringLiteral("--origin"), QStringLiteral("http://127.0.0.1:9"),
                        QStringLiteral("--profile"), dirs.file(QStringLiteral("asha")),
                        QStringLiteral("me")});
    const CliRun offline = finish(p);
    EXPECT_NE(offline.code, 0);
    EXPECT_TRUE(offline.err.contains("Could not reach the server. Check your internet connection."))
        << offline.err.toStdString();
}

TEST_F(Cli, SecondStepCodeAndSecretChatAcrossThreeDevices) {
    // Meera signs in with her authenticator code.
    const QString code = test::totp(server.meeraSecret(), QDateTime::currentSecsSinceEpoch());
    const CliRun meera =
        cli(QStringLiteral("meera"),
            {QStringLiteral("login"), QStringLiteral("meera"), QStringLiteral("--code"), code},
            server.demoPassword());
    ASSERT_EQ(meera.code, 0) << meera.err.toStdString();

    login(QStringLiteral("asha"), QStringLiteral("asha"));
    // Two profiles for the same user act as two of that user's devices.
    login(QStringLiteral("phone"), QStringLiteral("ravi"));
    login(QStringLiteral("laptop"), QStringLiteral("ravi"));
    // The laptop registers its key before the chat exists.
    ASSERT_EQ(cli(QStringLiteral("laptop"), {QStringLiteral("chats")}).code, 0);

    const CliRun started =
        cli(QStringLiteral("asha"), {QStringLiteral("--json"), QStringLiteral("secret"),
                                     QStringLiteral("start"), QStringLiteral("ravi")});
    ASSERT_EQ(started.code, 0) << started.err.toStdString();
    const QString chat = QString::number(started.objects().at(0).value("id").toInteger());

    // Sending before the other side accepts fails with the app's text.
    const CliRun early =
        cli(QStringLiteral("asha"), {QStringLiteral("send"), chat, QStringLiteral("too early")});
    EXPECT_NE(early.code, 0);
    EXPECT_TRUE(early.err.contains("The secret chat starts once both of you have accepted it."));

    // Only the phone accepts; the laptop never does.
    ASSERT_EQ(
        cli(QStringLiteral("phone"), {QStringLiteral("secret"), QStringLiteral("accept"), chat})
            .code,
        0);
    const CliRun sent = cli(QStringLiteral("asha"),
                            {QStringLiteral("send"), chat, QStringLiteral("for the phone")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();

    const CliRun phone = cli(QStringLiteral("phone"), {QStringLiteral("messages"), chat});
    ASSERT_EQ(phone.code, 0) << phone.err.toStdString();
    EXPECT_TRUE(phone.out.contains("for the phone")) << phone.out.toStdString();

    // The laptop lists the message as one it cannot read, without its text.
    const CliRun laptop = cli(QStringLiteral("laptop"), {QStringLiteral("messages"), chat});
    ASSERT_EQ(laptop.code, 0) << laptop.err.toStdString();
    EXPECT_FALSE(laptop.out.contains("for the phone"));
    EXPECT_TRUE(laptop.out.contains("This message can't be read on this device."))
        << laptop.out.toStdString();

    // Ending the secret chat must succeed as well.
    ASSERT_EQ(
        cli(QStringLiteral("asha"), {QStringLiteral("secret"), QStringLiteral("end"), chat}).code,
        0);
}

}  // namespace
}  // namespace tovio

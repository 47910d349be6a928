/*
 * Checks how a later start of the program hands its request to the instance already running for
 * the same profile. Handover turns a command line into a share flag, a text and absolute file
 * paths, and encodes it as one line of JSON. SingleInstance listens on a local socket named per
 * profile. A later start of the real program sends its Handover there, the listener emits
 * received, and the later start exits with 0. Further cases cover malformed and oversized clients,
 * a leftover socket file, and how socket names are derived.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "support/temp_dir.h"

namespace tovio {
namespace {

QString program() {
    return qEnvironmentVariable("TOVIO_BIN_DIR") + QStringLiteral("/tovio_desktop");
}

TEST(Handover, ReadsTheCommandLine) {
    struct Case {
        QStringList args;
        Handover want;
    };
    const QString cwd = QStringLiteral("/home/u/Pictures");
    const Case cases[] = {
        {{}, {false, {}, {}}},
        // Files count only in a share; the app's own options and their values are skipped.
        {{QStringLiteral("a.png")}, {false, {}, {}}},
        {{QStringLiteral("--share"), QStringLiteral("--text"), QStringLiteral("hello there"),
          QStringLiteral("a.png"), QStringLiteral("/tmp/b.pdf")},
         {true,
          QStringLiteral("hello there"),
          {QStringLiteral("/home/u/Pictures/a.png"), QStringLiteral("/tmp/b.pdf")}}},
        {{QStringLiteral("--profile"), QStringLiteral("/p"), QStringLiteral("--share"),
          QStringLiteral("--origin"), QStringLiteral("http://x"), QStringLiteral("../c.txt")},
         {true, {}, {QStringLiteral("/home/u/c.txt")}}},
        // What a file manager hands through the desktop entry.
        {{QStringLiteral("--share"), QStringLiteral("file:///tmp/with%20space.jpg")},
         {true, {}, {QStringLiteral("/tmp/with space.jpg")}}},
        {{QStringLiteral("--share"), QStringLiteral("--text=hi")},
         {true, QStringLiteral("hi"), {}}},
    };
    for (const auto& c : cases) {
        // The program name takes the place of the first argument, so each case lists only the real
        // arguments.
        QStringList args{QStringLiteral("tovio_desktop")};
        args << c.args;
        const Handover got = Handover::fromArguments(args, cwd);
        EXPECT_EQ(got.share, c.want.share) << c.args.join(' ').toStdString();
        EXPECT_EQ(got.text, c.want.text) << c.args.join(' ').toStdString();
        EXPECT_EQ(got.files, c.want.files) << c.args.join(' ').toStdString();
    }
}

TEST(Handover, OnlyWellFormedLinesDecode) {
    const Handover sent{
        true, QStringLiteral("ünï · text\nwith a break"), {QStringLiteral("/tmp/a b.png")}};
    // The encoding is a single newline-terminated line, and decoding it gives back an equal
    // Handover.
    const QByteArray line = sent.encode();
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);  // the text's own line break is escaped
    EXPECT_EQ(Handover::decode(line), sent);

    // Empty input, non-JSON, a JSON array and an unterminated object all decode to no value.
    for (const char* bad : {"", "not json\n", "[1,2]\n", "{\"share\":true"}) {
        EXPECT_FALSE(Handover::decode(bad).has_value()) << bad;
    }
    // Relative paths mean nothing to another process and are dropped.
    const auto relative = Handover::decode(R"({"share":true,"files":["a.png","/b.png",7]})");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->files, QStringList{QStringLiteral("/b.png")});
}

// A running instance in this process and later starts of the real program.
struct InstanceTest : ::testing::Test {
    void SetUp() override {
        // Each test gets a fresh profile folder, so this instance listens on a socket name of its
        // own.
        instance = std::make_unique<SingleInstance>(profile.path());
        ASSERT_TRUE(instance->listen());
    }
    // Starts the program for the same profile and returns its exit code.
    int start(const QStringList& args) {
        QProcess later;
        // The same profile path makes the child program look for this process's socket.
        QStringList all{QStringLiteral("--profile"), profile.path()};
        all << args;
        later.start(program(), all);
        const bool finished =
            QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 20000);
        EXPECT_TRUE(finished) << "a later start did not end";
        if (!finished) {
            // Killing and waiting ensures the QProcess is not destroyed while its child still
            // runs.
            later.kill();
            later.waitForFinished();
        }
        return later.exitCode();
    }

    test::TempDir profile;
    test::TempDir files;
    std::unique_ptr<SingleInstance> instance;
};

TEST_F(InstanceTest, ASecondStartHandsItsShareOverAndEnds) {
    QFile file(files.file(QStringLiteral("photo.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    // received.first().first() is the first argument of the first emission, turned back into a
    // Handover through QVariant.
    QSignalSpy received(instance.get(), &SingleInstance::received);
    EXPECT_EQ(start({QStringLiteral("--share"), QStringLiteral("--text"),
                     QStringLiteral("look at this"), file.fileName()}),
              0);
    ASSERT_EQ(received.size(), 1);
    const auto handover = received.first().first().value<Handover>();
    EXPECT_TRUE(handover.share);
    EXPECT_EQ(handover.text, QStringLiteral("look at this"));
    // The file's path is already absolute, so it must arrive unchanged.
    EXPECT_EQ(handover.files, QStringList{file.fileName()});
}

TEST_F(InstanceTest, ASecondStartWithoutArgumentsOnlyBringsTheFirstForward) {
    QSignalSpy received(instance.get(), &SingleInstance::received);
    // A start without arguments still sends one handover, with share false.
    EXPECT_EQ(start({}), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_FALSE(received.first().first().value<Handover>().share);
}

TEST_F(InstanceTest, BadClientsAreDroppedAndTheNextOneIsServed) {
    QSignalSpy received(instance.get(), &SingleInstance::received);
    {
        QLocalSocket garbage;
        garbage.connectToServer(instance->name());
        ASSERT_TRUE(garbage.waitForConnected(2000));
        // A line that is not a valid request makes the listener close the connection without
        // emitting anything.
        garbage.write("this is not a request\n");
        garbage.waitForBytesWritten(2000);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return garbage.state() == QLocalSocket::UnconnectedState; }, 3000));
    }
    {
        // A line longer than any request, never ended.
        QLocalSocket flood;
        flood.connectToServer(instance->name());
        ASSERT_TRUE(flood.waitForConnected(2000));
        // The data exceeds kMaxRequest and is never ended with a newline; the listener must drop
        // the client instead of buffering without limit.
        flood.write(QByteArray(SingleInstance::kMaxRequest + 4096, 'x'));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    EXPECT_EQ(received.size(), 0);
    // After both bad clients the listener must still serve a real start.
    EXPECT_EQ(start({QStringLiteral("--share"), QStringLiteral("--text"), QStringLiteral("ok")}),
              0);
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstance, ASocketLeftByACrashedRunIsTakenOver) {
    test::TempDir profile;
    SingleInstance next(profile.path());
    // The socket file of a killed run, with nobody behind it.
    QFile stale(next.name());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // With nobody listening, handing over fails within the 500 ms allowed; listening then succeeds
    // over the leftover file.
    EXPECT_FALSE(next.handOver(Handover{}, 500));
    EXPECT_TRUE(next.listen());
    // A second instance for the same profile does not take it from the first.
    SingleInstance other(profile.path());
    // Once an instance listens, a second one for the same profile is refused.
    EXPECT_FALSE(other.listen());
}

TEST(SingleInstance, EachProfileHasItsOwnSocket) {
    test::TempDir a;
    test::TempDir b;
    EXPECT_NE(SingleInstance::socketName(a.path()), SingleInstance::socketName(b.path()));
    // Names are derived from the normalised folder, so a trailing "/./" gives the same name.
    EXPECT_EQ(SingleInstance::socketName(a.path()),
              SingleInstance::socketName(a.path() + QStringLiteral("/./")));
    // A folder too deep for a socket address still gets a name that fits one.
    const QString deep = a.path() + QStringLiteral("/") + QString(120, QLatin1Char('d'));
    EXPECT_LE(SingleInstance::socketName(deep).toUtf8().size(), 107);
}

}  // namespace
}  // namespace tovio

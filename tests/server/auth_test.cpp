/*
 * Tests of sign-in against a real server process: password sign-in and sign-out, wrong passwords,
 * the second step with authenticator and backup codes, locking after repeated failures, terms
 * acceptance, and what the database stores. Each test starts its own server and talks to it
 * through one or more app clients, which share nothing but the server, so several clients stand in
 * for separate devices. Time-based codes are computed locally from the demo user's secret and the
 * current clock.
 */
#include <QDateTime>
#include <QFile>
#include <QProcess>

#include "server_client.h"

namespace tovio::test {
namespace {

class AuthTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error().toStdString(); }
    // Three failed sign-ins lock a user name, which the lockout test reaches exactly; scrypt log n
    // 12 sets the hashing cost N to 2^12 = 4096.
    ServerProcess server{{"--login-user-failures", "3", "--scrypt-log-n", "12"}};
};

TEST_F(AuthTest, PasswordSignInRestoresAndSignsOut) {
    AppClient app(server);
    ASSERT_TRUE(app.signIn("asha", server.demoPassword()));
    EXPECT_EQ(app.session.username, QString("asha"));
    EXPECT_EQ(app.api.cookieName, "velk_session");
    ASSERT_TRUE(app.api.token.has_value());

    // A second app with the saved sign-in finds the session valid.
    AppClient again(server);
    // The second client gets only the saved user name and token, with no sign-in, so a successful
    // me() shows the token alone is enough.
    again.prefs.setValue("tovio_session_user", "asha");
    again.api.token = app.api.token;
    EXPECT_EQ(await(again.chat.me()).profile.username, "asha");

    // The token is copied before sign-out so it can be tried again afterwards.
    QString token = *app.api.token;
    await(app.session.logout());
    EXPECT_FALSE(app.session.username.has_value());
    // The token is revoked on the server, not only forgotten here.
    again.api.token = token;
    // 401 shows the server refuses the revoked token.
    EXPECT_EQ(statusOf(again.chat.me()), 401);
}

TEST_F(AuthTest, WrongPasswordIsRefusedWithAText) {
    AppClient app(server);
    EXPECT_FALSE(app.signIn("asha", "not the password"));
    EXPECT_EQ(app.lastError, "Wrong user name or password.");
    EXPECT_FALSE(app.signIn("nobody", "not the password"));
    // An unknown name gets the same text as a wrong password, so the answer does not reveal which
    // names exist.
    EXPECT_EQ(app.lastError, "Wrong user name or password.");
}

TEST_F(AuthTest, SecondStepWithAuthenticatorCode) {
    AppClient app(server);
    LoginResult first = await(app.session.login("meera", server.demoPassword()));
    // For a user with a second step the password alone fails but yields a step-one token, and
    // nobody is signed in yet.
    ASSERT_FALSE(first.ok);
    ASSERT_TRUE(first.mfaToken.has_value());
    EXPECT_FALSE(app.session.username.has_value()) << "nobody is signed in before the code";

    LoginResult wrong = await(app.session.verifyMfa(*first.mfaToken, "000000"));
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.error, QString("The code is not right."));

    // The code is made from the shared secret and the current time, as an authenticator app would.
    QString code = totp(server.meeraSecret(), QDateTime::currentSecsSinceEpoch());
    LoginResult second = await(app.session.verifyMfa(*first.mfaToken, code));
    ASSERT_TRUE(second.ok) << second.error.value_or("").toStdString();
    EXPECT_EQ(app.session.username, QString("meera"));

    // The same code does not work twice, and a used step-one token is gone.
    AppClient other(server);
    // A fresh sign-in gets a new step-one token, yet the already used code is refused on it, and
    // the consumed first token is refused too.
    LoginResult again = await(other.session.login("meera", server.demoPassword()));
    ASSERT_TRUE(again.mfaToken.has_value());
    EXPECT_FALSE(await(other.session.verifyMfa(*again.mfaToken, code)).ok);
    EXPECT_FALSE(await(other.session.verifyMfa(*first.mfaToken, code)).ok);
}

TEST_F(AuthTest, CodeFromTheNextOrPreviousStepIsAcceptedButNotFurther) {
    struct Case {
        qint64 offset;
        bool ok;
    } cases[] = {{-30, true}, {30, true}, {-90, false}, {90, false}};
    for (const auto& c : cases) {
        // A new client and sign-in per case keep each case's step-one token unused.
        AppClient app(server);
        LoginResult first = await(app.session.login("meera", server.demoPassword()));
        ASSERT_TRUE(first.mfaToken.has_value());
        QString code = totp(server.meeraSecret(), QDateTime::currentSecsSinceEpoch() + c.offset);
        EXPECT_EQ(await(app.session.verifyMfa(*first.mfaToken, code)).ok, c.ok) << c.offset;
    }
}

TEST_F(AuthTest, RepeatedFailuresLockTheUserNameForAWhile) {
    AppClient app(server);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(app.signIn("ravi", "wrong password"));
    // Even the right password is refused now.
    EXPECT_FALSE(app.signIn("ravi", server.demoPassword()));
    EXPECT_TRUE(app.lastError.contains("Too many")) << app.lastError.toStdString();
    // Another user is not affected.
    EXPECT_TRUE(app.signIn("asha", server.demoPassword()));
}

TEST_F(AuthTest, TermsAreAcceptedPerUserAndVersion) {
    AppClient app(server);
    ASSERT_TRUE(app.signIn("asha", server.demoPassword()));
    MeInfo me = await(app.chat.me());
    EXPECT_FALSE(me.termsAccepted);
    EXPECT_EQ(me.termsVersion, "1");
    // 409 answers an acceptance for a version other than the current one, 1.
    EXPECT_EQ(statusOf(app.chat.acceptTerms("0")), 409);
    await(app.chat.acceptTerms(me.termsVersion));
    EXPECT_TRUE(await(app.chat.me()).termsAccepted);
}

TEST_F(AuthTest, StoredSecretsAreHashesOnly) {
    AppClient app(server);
    ASSERT_TRUE(app.signIn("asha", server.demoPassword()));
    // The server is stopped first so the database and its SQLite -wal file hold everything
    // written.
    server.stop();
    QFile db(server.dbPath());
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    QByteArray all = db.readAll();
    QFile wal(server.dbPath() + "-wal");
    if (wal.open(QIODevice::ReadOnly))
        all += wal.readAll();
    // The raw bytes of both files must contain neither the session token nor the password in plain
    // form.
    EXPECT_FALSE(all.contains(app.api.token->toUtf8()));
    EXPECT_FALSE(all.contains(server.demoPassword().toUtf8()));
}

}  // namespace
}  // namespace tovio::test

namespace tovio::test {
namespace {

// A user added with the second step signs in once with each backup code.
TEST(BackupCodes, EachCodeWorksOnce) {
    ServerProcess server({"--scrypt-log-n", "12"}, false);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QProcess tool;
    tool.start(ServerProcess::binary(), {"user", "add", "kiran", "--data", server.dataDir(),
                                         "--mfa", "--scrypt-log-n", "12"});
    ASSERT_TRUE(tool.waitForStarted());
    // The tool reads the password from standard input; closing the channel ends that input so the
    // tool can finish.
    tool.write("a long password\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished());
    ASSERT_EQ(tool.exitCode(), 0);
    QString out = QString::fromUtf8(tool.readAllStandardOutput());
    // The codes are the space-separated words after the backup codes: label, and exactly eight are
    // expected.
    QString codesLine = out.section("backup codes:", 1).trimmed();
    QStringList codes = codesLine.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(codes.size(), 8) << out.toStdString();

    AppClient app(server);
    LoginResult first = await(app.session.login("kiran", "a long password"));
    ASSERT_TRUE(first.mfaToken.has_value());
    // The code is sent upper-cased, so codes are expected to be accepted regardless of case.
    EXPECT_TRUE(await(app.session.verifyMfa(*first.mfaToken, codes[3].toUpper())).ok);

    AppClient other(server);
    LoginResult again = await(other.session.login("kiran", "a long password"));
    ASSERT_TRUE(again.mfaToken.has_value());
    EXPECT_FALSE(await(other.session.verifyMfa(*again.mfaToken, codes[3])).ok);
    // After the reused code fails, an unused one is still accepted on the same step-one token.
    EXPECT_TRUE(await(other.session.verifyMfa(*again.mfaToken, codes[4])).ok);
}

}  // namespace
}  // namespace tovio::test

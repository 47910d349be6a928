/*
 * Drives the settings screen against the live test server through the people fixture. SettingsTest
 * shows the screen as the window's home and waits for asha's profile before a test acts. The
 * file-open, file-save and external-opener hooks are replaced inside single tests and reset in
 * TearDown before the base teardown runs. The tests check that profile edits and switches follow
 * the server's answers, that the data export writes a file only when it can, that account deletion
 * needs the exact word, that the theme, legal and sign-out rows work, and the blocked, starred and
 * avatar flows.
 */
#include "screens/settings_screen.h"

#include <QFile>
#include <QJsonDocument>
#include <QPushButton>

#include "people_fixture.h"
#include "ui/launcher.h"
#include "widgets/avatar.h"
#include "widgets/pickers.h"

namespace tovio::test {
namespace {

class SettingsTest : public PeopleTest {
  protected:
    // Uses EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
    // return void.
    SettingsScreen* openSettings() {
        auto* screen = new SettingsScreen;
        window.setHome(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->me().has_value(); }));
        return screen;
    }

    // The hooks hold lambdas that capture a finished test's locals, so they are cleared before
    // anything else can call them.
    void TearDown() override {
        setOpenFilesDialog({});
        setSaveFileDialog({});
        setExternalOpener({});
        PeopleTest::TearDown();
    }
};

TEST_F(SettingsTest, ProfileSwitchesAndServicesComeFromTheServer) {
    auto* screen = openSettings();
    // The username is shown with an @ in front.
    EXPECT_EQ(screen->findChild<QLabel*>("profileUsername")->text(), "@asha");
    EXPECT_EQ(screen->findChild<QLabel*>("editAbout")->text(), "Hiking on weekends");

    // An empty about is sent as an empty text.
    QTest::mouseClick(screen->findChild<QLabel*>("editAbout"), Qt::LeftButton);
    // Blanks only: the screen trims them and sends an empty about.
    answer("editDialog", "   ");
    ASSERT_TRUE(waitUntil([&] { return screen->me()->profile.about.isEmpty(); }));
    // This reads the about back from the server, not from the screen's own copy.
    EXPECT_EQ(await(asha->service.me()).profile.about, "");

    // The name dialog holds the current name and at most 80 characters.
    screen->findChild<QPushButton*>("editName")->click();
    Overlay* nameDialog = overlay("editDialog");
    ASSERT_NE(nameDialog, nullptr);
    auto* field = nameDialog->findChild<QLineEdit*>("askField");
    EXPECT_EQ(field->text(), screen->me()->profile.name);
    EXPECT_EQ(field->maxLength(), 80);
    answer("editDialog", "Asha R");
    ASSERT_TRUE(waitUntil([&] { return screen->me()->profile.name == "Asha R"; }));

    // Read receipts off: the switch moves only with the server's answer.
    auto* receipts = screen->findChild<InfoTile*>("readReceipts");
    EXPECT_TRUE(receipts->isOn());
    // The reload count is read before the click, so the wait below sees only a reload that this
    // change caused.
    const int reloads = screen->reloads();
    receipts->click();
    EXPECT_TRUE(receipts->isOn()) << "not before the server said so";
    ASSERT_TRUE(waitUntil([&] { return screen->reloads() > reloads; }));
    EXPECT_FALSE(receipts->isOn());
    EXPECT_FALSE(await(asha->service.me()).readReceipts);

    // Services in the server's order; one not enabled says it is coming.
    auto* mail = screen->findChild<InfoTile*>("bridge:mail");
    // Service tiles are named "bridge:" followed by the service name from the server's list.
    auto* sms = screen->findChild<InfoTile*>("bridge:sms");
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(mail->title(), "Email");
    // Mail is disabled in the fixture's server list, so it shows the coming-soon text. SMS is
    // enabled, so it shows "Connected".
    EXPECT_EQ(mail->subtitle(), "Coming soon — until then, use Copy or Share on any message.");
    EXPECT_EQ(sms->subtitle(), "Connected");
}

TEST_F(SettingsTest, ExportSavesOwnDataAtomicallyAndCancellingWritesNothing) {
    // A message is sent first, so the export has text of asha's own to look for.
    await(asha->service.sendText(await(asha->service.chats()).chats.first().id, "export me"));
    auto* screen = openSettings();
    auto* exportTile = screen->findChild<InfoTile*>("downloadData");

    // Cancelled: no file, no message.
    int asked = 0;
    // A save dialog that returns an empty path counts as cancelled. `asked` counts how often the
    // dialog was shown.
    setSaveFileDialog([&](QWidget*, const QString&) {
        ++asked;
        return QString();
    });
    exportTile->click();
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // A cancel raises no event to wait for, so a short pause gives any snack time to appear. The
    // check passes if the snack is missing or hidden.
    QTest::qWait(100);
    auto* snack = window.findChild<QLabel*>("snack");
    EXPECT_TRUE(!snack || !snack->isVisible());

    // Saved: valid JSON of asha's data, one space per level.
    const QString path = dir.path() + "/out/tovio-my-data.json";
    // The folder is created so this save can succeed.
    QDir().mkpath(dir.path() + "/out");
    QString suggested;
    setSaveFileDialog([&](QWidget*, const QString& s) {
        suggested = s;
        return path;
    });
    exportTile->click();
    EXPECT_EQ(snackText(), "Your data file is ready.");
    EXPECT_TRUE(suggested.endsWith("tovio-my-data.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.object().value("profile").toObject().value("username").toString(), "asha");
    // Checks the indentation: the top-level "profile" key has one space in front of it and its
    // first key has two.
    EXPECT_TRUE(bytes.contains("\n \"profile\": {\n  \"")) << bytes.left(200).toStdString();
    EXPECT_TRUE(bytes.contains("export me"));

    // A save that cannot be written says so and leaves nothing under the name.
    const QString blocked = dir.path() + "/missing-folder/tovio-my-data.json";
    setSaveFileDialog([&](QWidget*, const QString&) { return blocked; });
    exportTile->click();
    ASSERT_TRUE(waitUntil([&] {
        auto* s = window.findChild<QLabel*>("snack");
        return s && s->text().startsWith("Could not save your data file.");
    }));
    EXPECT_FALSE(QFile::exists(blocked));
}

TEST_F(SettingsTest, DeleteNeedsTheWordInCapitalsAndThenSignsOutForGood) {
    auto* screen = openSettings();
    auto* remove = screen->findChild<InfoTile*>("deleteAccount");
    // Lower case and extra words are both refused. Nothing signals a refusal, so each try waits
    // 150 ms and then checks that the session is still signed in.
    for (const QString& typed : {QString("delete"), QString("DELETE please")}) {
        remove->click();
        answer("deleteAccountDialog", typed);
        QTest::qWait(150);
        EXPECT_TRUE(asha->session.username.has_value()) << typed.toStdString();
    }
    remove->click();
    // The word in capitals with blanks around it is accepted, and the session then ends.
    answer("deleteAccountDialog", "  DELETE  ");
    ASSERT_TRUE(waitUntil([&] { return !asha->session.username.has_value(); }));
    // A fresh sign-in as asha fails, which shows the account is gone on the server.
    Device again(server.origin(), dir.path() + "/again", "asha", server.demoPassword());
    EXPECT_FALSE(again.ok);
}

TEST_F(SettingsTest, AppRowsSwitchThemeOpenLegalPagesAndSignOutAtOnce) {
    auto* screen = openSettings();
    // Each click flips the shared theme value that the fixture gave to the services.
    screen->findChild<InfoTile*>("themeSwitch")->click();
    EXPECT_EQ(themeMode.value(), ThemeMode::light);
    screen->findChild<InfoTile*>("themeSwitch")->click();
    EXPECT_EQ(themeMode.value(), ThemeMode::dark);

    QList<QUrl> urls;
    // Links go to the recorder instead of a browser. Both addresses are built from the server's
    // origin.
    setExternalOpener([&](const QUrl& url) { urls << url; });
    screen->findChild<InfoTile*>("termsLink")->click();
    screen->findChild<InfoTile*>("privacyLink")->click();
    EXPECT_EQ(urls, QList<QUrl>({QUrl(server.origin() + "/legal/terms"),
                                 QUrl(server.origin() + "/legal/privacy")}));

    screen->findChild<InfoTile*>("signOut")->click();
    // Sign-out starts at once, with no confirmation overlay.
    EXPECT_FALSE(anyOverlay()) << "no question first";
    ASSERT_TRUE(waitUntil([&] { return !asha->session.username.has_value(); }));
}

TEST_F(SettingsTest, BlockedSheetUnblocksAndStarredPageOpensTheChat) {
    // Meera is blocked through the service before the screen opens, so the blocked sheet lists
    // her.
    await(asha->service.block("meera", true));
    auto* screen = openSettings();
    screen->findChild<InfoTile*>("blockedContacts")->click();
    Overlay* sheet = overlay("blockedSheet");
    ASSERT_NE(sheet, nullptr);
    auto* unblock = sheet->findChild<QPushButton*>("unblock:meera");
    ASSERT_NE(unblock, nullptr);
    unblock->click();
    // Polls the server until its blocked list is empty.
    ASSERT_TRUE(waitUntil([&] { return await(asha->service.blocked()).isEmpty(); }));

    screen->findChild<InfoTile*>("starredMessages")->click();
    // With nothing starred yet, the page still shows a label. The test pops it before starring.
    ASSERT_TRUE(waitUntil([&] { return window.top()->objectName() == "starredPage"; }));
    EXPECT_NE(window.top()->findChild<QLabel*>(), nullptr);
    window.pop();

    const qint64 chatId = asha->store->chats().first().id;
    Message sent = await(asha->service.sendText(chatId, "keep this"));
    await(asha->service.star(sent.id));
    screen->findChild<InfoTile*>("starredMessages")->click();
    InfoTile* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Starred rows are named "starred:" followed by the message id.
        row = window.top()->findChild<InfoTile*>("starred:" + QString::number(sent.id));
        return row != nullptr;
    }));
    EXPECT_EQ(row->title(), "keep this");
    row->click();
    // The row opens the chat through the chat scope, and the fixture's callback records the chat
    // id.
    EXPECT_EQ(opened, QList<qint64>({chatId}));
}

TEST_F(SettingsTest, APictureTheDecoderRejectsIsRefusedBeforeUpload) {
    auto* screen = openSettings();
    const QString broken = dir.path() + "/broken.png";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has a .png name but content that the image decoder cannot read.
    file.write("\x89PNG but not really a picture");
    file.close();
    setOpenFilesDialog(
        [&](QWidget*, const QString&, const QString&, bool) { return QStringList({broken}); });
    QTest::mouseClick(screen->findChild<Avatar*>("profileAvatar"), Qt::LeftButton);
    EXPECT_EQ(snackText(), "This picture can't be read. Choose another one.");
    // The server still has no avatar, so the picture was refused before any upload.
    EXPECT_TRUE(await(asha->service.me()).profile.avatar.isEmpty()) << "nothing was sent";
}

}  // namespace
}  // namespace tovio::test

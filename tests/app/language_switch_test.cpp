// Switching the interface language re-reads every visible text at once, open conversation
// included.
#include <QCheckBox>
#include <QPushButton>

#include "app/app_fixture.h"
#include "i18n/i18n.h"
#include "screens/chat_screen.h"
#include "screens/message_list_model.h"
#include "store/chat_store.h"
#include "support/server_process.h"
#include "support/untranslated.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// Opens the first chat and waits for more than one row. Each language is then checked for
// untranslated texts, both in widgets and in what is painted.
TEST(LanguageSwitch, NoEnglishIsLeftOnScreenWithAChatOpen) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    TempDir profile;
    auto app = makeApp(server.origin(), profile.path(), QSize(1000, 700));
    auto* shell = enterShell(*app, server.demoPassword());
    ASSERT_TRUE(shell);
    shell->open(shell, shell->store()->chats().first().id);
    ChatScreen* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pane = shell->findChild<ChatScreen*>();
        return pane && pane->model()->rowCount() > 1;
    }));

    // English comes last, so the app is left in English after the test.
    for (const char* code : {"hi", "ta", "en"}) {
        setLang(QString::fromLatin1(code), nullptr);
        QApplication::processEvents();
        EXPECT_EQ(untranslatedTexts(app.get()), QStringList()) << code;
        EXPECT_EQ(untranslatedPaintedTexts(app.get()), QStringList()) << code;
    }
}

}  // namespace
}  // namespace tovio::test

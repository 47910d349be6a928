/*
 * Test base for the people screens: it starts a server that lists two outside services, signs two
 * users in on their own devices, and shows a navigator window. The shared services point at asha's
 * api, session and service. Asha's chat scope records each chat it is asked to open in `opened`,
 * instead of showing a home shell. Tests push pages onto `window` and use the helpers to wait for
 * overlays and snack messages and to answer dialogs. TearDown clears the window and then resets
 * the shared services.
 */
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include "chat_fixture.h"
#include "screens/person_list_model.h"
#include "widgets/info_tile.h"

namespace tovio::test {

// asha in a window against a server that offers two outside services, with the open-chat
// action recorded instead of a home shell.
class PeopleTest : public ::testing::Test {
  protected:
    // Each user gets a separate folder under the temporary directory, so the two devices keep
    // separate local data. Asha's store must have started before a test pushes a page that reads
    // chats from it.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        asha = std::make_unique<Device>(server.origin(), dir.path() + QStringLiteral("/a"),
                                        QStringLiteral("asha"), server.demoPassword());
        ravi = std::make_unique<Device>(server.origin(), dir.path() + QStringLiteral("/r"),
                                        QStringLiteral("ravi"), server.demoPassword());
        ASSERT_TRUE(asha->ok && ravi->ok);
        auto& s = services();
        s.api = &asha->api;
        s.session = &asha->session;
        s.service = &asha->service;
        s.scope = &scope;
        s.themeMode = &themeMode;
        scope.attach(asha->store.get(), [this](QWidget*, qint64 id) { opened.append(id); });
        await(asha->store->start());
        window.resize(900, 700);
        window.setHome(new QWidget);
        window.show();
    }

    // The page under test is swapped out and its pending events are run before the shared services
    // are cleared, so nothing still shown meets empty services.
    void TearDown() override {
        window.setHome(new QWidget);
        QApplication::processEvents();
        services() = AppServices{};
    }

    template <typename T>
    T* push(T* page) {
        window.push(page);
        return page;
    }

    // Waits up to five seconds for a visible overlay, matching any overlay when the name is empty.
    // If several match, the last one found wins. Returns null when none appears in time.
    Overlay* overlay(const QString& name = {}) {
        Overlay* found = nullptr;
        waitUntil(
            [&] {
                for (auto* o : window.findChildren<Overlay*>()) {
                    if (o->isVisible() && (name.isEmpty() || o->objectName() == name)) {
                        found = o;
                    }
                }
                return found != nullptr;
            },
            5000);
        return found;
    }

    // Types `text` into the dialog's field and presses its button `code`.
    void answer(const QString& dialog, const QString& text, const QString& code = "ok") {
        // ASSERT in a void helper only ends this helper, so the test goes on after a failure here.
        Overlay* o = overlay(dialog);
        ASSERT_NE(o, nullptr) << dialog.toStdString();
        // Dialogs without a text field, such as plain confirmations, only get the button press.
        if (auto* field = o->findChild<QLineEdit*>("askField")) {
            field->setText(text);
        }
        o->choose(code);
    }

    bool anyOverlay() {
        // Runs pending events first so an overlay opened by the click just made is counted. This
        // helper does not wait.
        QApplication::processEvents();
        for (auto* o : window.findChildren<Overlay*>()) {
            if (o->isVisible())
                return true;
        }
        return false;
    }

    // Waits up to five seconds for the visible snack label and returns its text, or an empty
    // string if none shows.
    QString snackText() {
        QLabel* label = nullptr;
        waitUntil(
            [&] {
                label = window.findChild<QLabel*>("snack");
                return label && label->isVisible();
            },
            5000);
        return label && label->isVisible() ? label->text() : QString();
    }

    const Chat* storeChat(qint64 id) { return asha->store->chat(id); }

    // Mail is disabled and SMS enabled, in that order. The settings tests check both the order and
    // the text each state shows.
    ServerProcess server{{"--bridges",
                          R"([{"name":"mail","label":"Email","address":"","enabled":false},)"
                          R"({"name":"sms","label":"SMS","address":"","enabled":true}])"}};
    // Members are destroyed in reverse order, so the window and both devices go before the
    // temporary folder and the server they use.
    TempDir dir;
    ChatScope scope;
    Observable<ThemeMode> themeMode{ThemeMode::dark};
    std::unique_ptr<Device> asha;
    std::unique_ptr<Device> ravi;
    Navigator window;
    QList<qint64> opened;
};

}  // namespace tovio::test

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QPaintEvent>

#include "app_fixture.h"
#include "platform/prefs.h"
#include "screens/chat_list_model.h"
#include "screens/chats_screen.h"
#include "store/chat_store.h"
#include "support/scripted_server.h"
#include "ui/theme.h"
#include "widgets/image_cache.h"

namespace tovio {
namespace {

using test::waitFor;

constexpr QRgb kPictureColour = 0xFFE0203A;

std::string pngOf(QRgb colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A point of the avatar of row `index` of the chats list, as painted now: `dx` from the avatar's
// left edge, at its middle height (the avatar is 50 pixels, 16 from the row's left).
QRgb avatarPixel(QListView* list, int index, int dx = 25) {
    const QRect row = list->visualRect(list->model()->index(index, 0));
    const QImage shot = list->viewport()->grab().toImage();
    return QColor(shot.pixel(row.left() + 16 + dx, row.center().y())).rgb();
}

// Collects what a widget repaints.
struct PaintWatch : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

TEST(AvatarPictures, ChatsListRowShowsThePictureOnceItArrives) {
    test::ScriptedServer server;
    server.json("GET", "/api/v1/auth/me", R"({"user":{"username":"asha"}})");
    server.json("GET", "/api/v1/chat/me",
                R"({"profile":{"username":"asha"},"terms_accepted":true,"terms_version":"1"})");
    server.json("GET", "/api/v1/chat/chats", R"({"cursor":1,"items":[
      {"id":1,"kind":"direct","title":"Ravi","avatar":"/media/ravi.png",
       "last_at":"2026-11-02T08:15:00Z"},
      {"id":2,"kind":"direct","title":"Kiran","avatar":"/media/kiran.png",
       "last_at":"2026-11-01T08:15:00Z"}]})");
    server.json("GET", "/api/v1/chat/sync", R"({"cursor":1})");
    test::ScriptedAnswer picture;
    picture.contentType = "image/png";
    picture.body = pngOf(kPictureColour);
    picture.hold = true;  // the row is painted before the picture arrives
    server.script("GET", "/media/ravi.png", picture);
    server.script("GET", "/media/kiran.png",
                  {.status = 200, .contentType = "image/png", .body = "not a picture"});

    test::TempDir profile;
    Prefs prefs(Prefs::fileFor(profile.path()));
    prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
    prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));
    applyTheme(ThemeMode::dark);
    auto app = test::makeApp(server.origin(), profile.path(), QSize(900, 600));
    ASSERT_TRUE(waitFor([&] {
        auto* shell = app->gate()->shell();
        return shell && shell->store()->loaded();
    }));
    auto* chats = app->gate()->shell()->chatsScreen();
    QListView* list = chats->list();
    ASSERT_TRUE(waitFor([&] { return chats->model()->rowCount() == 2; }));
    ASSERT_EQ(chats->model()->row(0).title, QStringLiteral("Ravi"));

    // Before the answer: the base disc with the letter, not the picture.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& request : server.requests()) {
            if (request.path == "/media/ravi.png") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_NE(avatarPixel(list, 0), QColor(kPictureColour).rgb());
    const QRgb baseDisc = avatarPixel(list, 0, 6);  // beside the letter

    // Nothing else repaints the list from here on.
    app->gate()->shell()->store()->stop();
    PaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    QTest::qWait(200);  // repaints already asked for are done
    watch.painted = {};
    server.release();
    ASSERT_TRUE(
        waitFor([] { return ImageCache::instance().find(QStringLiteral("/media/ravi.png")); }));
    // The row repaints by itself when the picture arrives.
    const QRect firstRow = list->visualRect(list->model()->index(0, 0));
    EXPECT_TRUE(waitFor([&] { return watch.painted.contains(firstRow); }, 2000));
    EXPECT_EQ(avatarPixel(list, 0), QColor(kPictureColour).rgb());
    EXPECT_EQ(avatarPixel(list, 0, 6), QColor(kPictureColour).rgb());

    // An answer that is no picture keeps the base disc.
    ASSERT_TRUE(
        waitFor([] { return ImageCache::instance().failed(QStringLiteral("/media/kiran.png")); }));
    EXPECT_EQ(avatarPixel(list, 1, 6), baseDisc);

    // The request went to the app's own origin and carried the session cookie.
    for (const auto& request : server.requests()) {
        if (request.path == "/media/ravi.png") {
            EXPECT_EQ(request.header("Cookie").value_or(""), "velk_session=t0k");
        }
    }
}

}  // namespace
}  // namespace tovio

#include "widgets/avatar.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include "api/api.h"
#include "support/scripted_server.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/image_cache.h"

namespace tovio {
namespace {

TEST(AvatarLetter, FirstUserPerceivedCharacterUpperCased) {
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("ravi kumar"), QStringLiteral("R")},
        {QStringLiteral("\u00e9lan"), QStringLiteral("\u00c9")},
        {QStringLiteral("e\u0301lan"), QStringLiteral("E\u0301")},  // letter + combining accent
        {QString(), QStringLiteral("?")},
        {QStringLiteral("   "), QStringLiteral("?")},
        // A family emoji: several code points joined, shown whole.
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 home"),
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {QStringLiteral("\U0001D49C lpha"), QStringLiteral("\U0001D49C")},  // outside the BMP
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initialsOf(c.name), c.shown) << c.name.toStdString();
    }
}

constexpr QRgb kRed = 0xFFE0203A;

std::string png(QRgb colour) {
    QImage image(40, 80, QImage::Format_RGB32);  // taller than wide: cut to cover the circle
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A signed-in Api on a scripted server, installed as the app's.
class AvatarPictures : public ::testing::Test {
  protected:
    AvatarPictures() : api_(server_.origin()) {
        api_.token = QStringLiteral("t0k");
        services().api = &api_;
        ImageCache::instance().clear();  // each case loads its pictures afresh
        server_.script("GET", "/pics/red.png",
                       {.status = 200, .contentType = "image/png", .body = png(kRed)});
        server_.script("GET", "/pics/broken.png",
                       {.status = 200, .contentType = "image/png", .body = "not a picture"});
    }
    ~AvatarPictures() override { services().api = nullptr; }

    static bool waitLoaded(const QString& url) {
        auto& cache = ImageCache::instance();
        return QTest::qWaitFor([&] { return cache.find(url) || cache.failed(url); }, 5000);
    }
    static QRgb at(QWidget& widget, QPoint point) {
        return QColor(widget.grab().toImage().pixel(point)).rgb();
    }

    test::ScriptedServer server_;
    Api api_;
};

TEST_F(AvatarPictures, WidgetShowsTheLetterUntilThePictureArrivesAndTheBaseWhenItFails) {
    const struct {
        const char* path;
        bool shows;
    } cases[] = {{"/pics/red.png", true},
                 {"/pics/missing.png", false},  // 404
                 {"/pics/broken.png", false}};  // answered, but no picture
    for (const auto& c : cases) {
        const QString url = server_.origin() + QLatin1String(c.path);
        Avatar avatar(48);
        avatar.set(url, QStringLiteral("Ravi"), false, false);
        const QRgb before = at(avatar, QPoint(24, 24));
        EXPECT_NE(before, QColor(kRed).rgb()) << c.path;
        ASSERT_TRUE(waitLoaded(url)) << c.path;
        QCoreApplication::processEvents();
        EXPECT_EQ(at(avatar, QPoint(24, 24)) == QColor(kRed).rgb(), c.shows) << c.path;
        // Corners stay outside the circle.
        EXPECT_NE(at(avatar, QPoint(1, 1)), QColor(kRed).rgb()) << c.path;
    }
}

TEST_F(AvatarPictures, CookieGoesOnlyToTheAppsOrigin) {
    test::ScriptedServer other;
    other.script("GET", "/pics/red.png",
                 {.status = 200, .contentType = "image/png", .body = png(kRed)});
    const QString own = QStringLiteral("/pics/red.png?own");
    const QString foreign = other.origin() + QStringLiteral("/pics/red.png");
    ImageCache::instance().request(own);
    ImageCache::instance().request(foreign);
    ASSERT_TRUE(waitLoaded(own));
    ASSERT_TRUE(waitLoaded(foreign));
    EXPECT_EQ(server_.last().header("Cookie").value_or(""), "velk_session=t0k");
    EXPECT_EQ(other.last().headerCount("Cookie"), 0);
    EXPECT_TRUE(ImageCache::instance().find(foreign));
}

TEST_F(AvatarPictures, RingAndOnlineDotFrameThePicture) {
    const QString url = server_.origin() + QStringLiteral("/pics/red.png?ring");
    Avatar avatar(60);
    avatar.set(url, QStringLiteral("Ravi"), false, true, true);
    ASSERT_TRUE(waitLoaded(url));
    QCoreApplication::processEvents();
    const QImage shot = avatar.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(30, 20)).rgb(), QColor(kRed).rgb());
    // The ring's outer band is green-cyan, then the page's background parts it from the picture.
    const QColor ring(shot.pixel(30, 1));
    EXPECT_GT(ring.green(), ring.red());
    EXPECT_EQ(QColor(shot.pixel(30, 3)).rgb(), currentTheme().window.rgb());
    // The online dot sits at the lower right in its own green.
    const QColor dot(shot.pixel(52, 52));
    EXPECT_GT(dot.green(), 200);
    EXPECT_LT(dot.red(), 120);
}

TEST_F(AvatarPictures, CutPictureIsMadeOncePerSize) {
    const QString url = server_.origin() + QStringLiteral("/pics/red.png?cut");
    auto& cache = ImageCache::instance();
    EXPECT_TRUE(cache.round(url, 50).isNull());
    cache.request(url);
    ASSERT_TRUE(waitLoaded(url));
    const QPixmap first = cache.round(url, 50);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(50, 50));
    EXPECT_EQ(cache.round(url, 50).cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.round(url, 100).size(), QSize(100, 100));
    // The picture covers the circle: a tall picture still fills it left to right.
    const QImage cut = first.toImage();
    EXPECT_EQ(QColor(cut.pixel(2, 25)).rgb(), QColor(kRed).rgb());
    EXPECT_EQ(qAlpha(cut.pixel(0, 0)), 0);
}

TEST_F(AvatarPictures, AFailedPictureIsTriedAgainAfterAWaitThatDoublesUpToALimit) {
    auto& cache = ImageCache::instance();
    qint64 now = 1'000'000;
    cache.setClock([&now] { return now; });
    const QString url = QStringLiteral("/pics/flaky.png");
    server_.script("GET", "/pics/flaky.png", {.status = 503, .contentType = "text/plain"});
    const auto fetches = [this] {
        int n = 0;
        for (const auto& r : server_.requests()) {
            n += r.path == "/pics/flaky.png" ? 1 : 0;
        }
        return n;
    };
    // Each failure waits twice as long as the one before, up to the longest wait.
    qint64 wait = ImageCache::kFirstRetryMs;
    for (int failure = 1; failure <= 8; ++failure) {
        cache.request(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.failed(url); }, 5000)) << failure;
        EXPECT_EQ(fetches(), failure);
        now += wait - 1;
        cache.request(url);  // a paint before the wait is over asks for nothing
        EXPECT_TRUE(cache.failed(url)) << failure;
        now += 1;
        EXPECT_FALSE(cache.failed(url)) << failure;  // the next paint asks again
        EXPECT_EQ(fetches(), failure);
        wait = std::min(wait * 2, ImageCache::kLongestRetryMs);
    }
    EXPECT_EQ(wait, ImageCache::kLongestRetryMs);

    // Once the server has it, the next try shows it and the failures are forgotten.
    server_.script("GET", "/pics/flaky.png",
                   {.status = 200, .contentType = "image/png", .body = png(kRed)});
    cache.request(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.find(url) != nullptr; }, 5000));
    EXPECT_FALSE(cache.failed(url));
    cache.setClock(nullptr);
}

TEST_F(AvatarPictures, ClearingDropsPicturesAndLoadsStillRunning) {
    auto& cache = ImageCache::instance();
    const QString key = QStringLiteral("si42");
    cache.requestBytes(
        key, []() -> QCoro::Task<QByteArray> { co_return QByteArray::fromStdString(png(kRed)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.find(key) != nullptr; }, 5000));
    cache.clear();
    EXPECT_EQ(cache.find(key), nullptr);

    // A load that ends after the clear is not kept either.
    cache.request(QStringLiteral("/pics/red.png"));
    cache.clear();
    QTest::qWait(300);
    EXPECT_EQ(cache.find(QStringLiteral("/pics/red.png")), nullptr);
}

}  // namespace
}  // namespace tovio

// The media gallery against the reference server: paging, zoom keys, turning, saving, and a
// secret picture that opens in memory only.
#include <unistd.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include "app/shell_chat_host.h"
#include "chat_fixture.h"
#include "platform/secret_temp.h"
#include "platform/share_service.h"
#include "screens/gallery_pictures.h"
#include "screens/media_gallery.h"
#include "screens/message_action_runner.h"
#include "widgets/pickers.h"
#include "widgets/secret_image.h"
#include "widgets/zoom_image_view.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// A picture of its own colour and size as PNG bytes: each one is different.
QByteArray pngOf(QColor colour, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    // A diagonal so that a turn shows in the pixels.
    for (int i = 0; i < std::min(size.width(), size.height()); ++i) {
        // The diagonal starts at (0,0). So a pixel in the top row away from the diagonal, such as
        // (5,0) or (10,0), keeps the fill colour.
        picture.setPixelColor(i, i, Qt::white);
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // Encodes to PNG in memory. Colour and size differ between uploads, so a saved or shared file
    // can be matched to exactly one upload.
    picture.save(&out, "PNG");
    return bytes;
}

// Records what would be started instead of starting it.
struct Launches {
    QList<std::pair<QString, QStringList>> calls;
    ProgramLauncher launcher() {
        return [this](const QString& program, const QStringList& arguments) {
            calls.append({program, arguments});
            // Returning true reports the program as started. The share service then carries on as
            // if it had run.
            return true;
        };
    }
};

class GalleryTest : public ChatScreenTest {
  protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        // The share service is swapped in for each test, so no real program is started. TearDown
        // resets both hooks to empty values, so later tests don't call lambdas that capture this
        // fixture.
        setShareService(makeShareService(launches.launcher()));
    }
    void TearDown() override {
        setSaveFileDialog({});
        setShareService({});
        ChatScreenTest::TearDown();
    }

    // asha's conversation with the shell's host, so that pictures open the gallery.
    ChatScreen* openWithHost(qint64 chatId) {
        auto* screen = new ChatScreen(chatId, true, std::make_shared<ShellChatHost>());
        window.setHome(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->model()->rowCount() > 0; }));
        return screen;
    }

    // Sends pictures from asha and waits until her store holds them; their messages.
    QList<Message> sendPictures(qint64 chat, const QList<QByteArray>& pictures) {
        QList<Message> sent;
        // Each picture is uploaded as p0.png, p1.png and so on. Those names are checked later in
        // the suggested save path and in the temporary copy names.
        for (int i = 0; i < pictures.size(); ++i) {
            const auto error = await(asha->store->sendFile(
                chat, UploadFile{u"p%1.png"_s.arg(i), std::nullopt, pictures[i]}, u"image"_s));
            EXPECT_FALSE(error.has_value());
        }
        // Polls until the store holds as many image messages as were sent. A message counts only
        // when it is no longer pending and has a server id, because only then can the gallery load
        // it.
        EXPECT_TRUE(waitUntil([&] {
            sent.clear();
            for (const Message& m : *asha->store->messages(chat)) {
                if (m.kind == MessageKind::image && !m.pending && m.id > 0) {
                    sent << m;
                }
            }
            return sent.size() == pictures.size();
        }));
        return sent;
    }

    MediaGallery* gallery() {
        MediaGallery* found = nullptr;
        // Polls for up to 5000 ms until the top of the window is a MediaGallery. It returns null
        // if none appears.
        waitUntil([&] { return (found = qobject_cast<MediaGallery*>(window.top())) != nullptr; },
                  5000);
        return found;
    }

    QString snackText() {
        auto* label = window.findChild<QLabel*>(u"snack"_s);
        // A hidden label gives an empty string, so a notice that was hidden doesn't count as
        // shown.
        return label && label->isVisible() ? label->text() : QString();
    }

    Launches launches;
};

TEST_F(GalleryTest, PagesZoomsWithKeysTurnsAndSavesTheUploadedBytes) {
    const qint64 chat = directChat();
    // Each upload has its own size, so the size of the shown image tells which page is open.
    const QList<QByteArray> uploads = {pngOf(Qt::red, {40, 30}), pngOf(Qt::green, {64, 48}),
                                       pngOf(Qt::blue, {30, 50})};
    const QList<Message> sent = sendPictures(chat, uploads);
    ASSERT_EQ(sent.size(), 3);
    auto* screen = openWithHost(chat);
    // Opening on the second message gives index 1; the counter is one-based, so it reads "2 of 3".
    screen->actions()->openGallery(sent[1]);
    MediaGallery* g = gallery();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->count(), 3);
    EXPECT_EQ(g->index(), 1);
    EXPECT_EQ(g->findChild<QLabel*>(u"counter"_s)->text(), u"2 of 3"_s);
    EXPECT_EQ(g->findChild<QLabel*>(u"sender"_s)->text(), u"You"_s);
    ASSERT_TRUE(waitUntil([&] { return g->view()->state() == ZoomImageView::State::ready; }));
    EXPECT_EQ(g->view()->image().size(), QSize(64, 48));
    EXPECT_EQ(g->view()->image().pixelColor(5, 0), QColor(Qt::green));

    // Zoom by keys: 150 %, 225 %, … held at 600 %; "0" goes back; "-" at 100 % does nothing.
    auto* zoomOut = g->findChild<QToolButton*>(u"zoomOut"_s);
    // At 100 % there is nothing to zoom out of or reset, so both buttons start disabled.
    auto* actual = g->findChild<QToolButton*>(u"actualSize"_s);
    EXPECT_FALSE(zoomOut->isEnabled());
    EXPECT_FALSE(actual->isEnabled());
    // Each step in is ×1.5, shown rounded: 150, 225, 337.5→338, 506.25→506. It is then held at
    // 600. Minus from 600 divides by 1.5, giving 400. Keypad 0 goes back to 100, and minus at 100
    // stays at 100. Equals and keypad plus zoom in like plus.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int percent;
    } zooms[] = {
        {Qt::Key_Plus, Qt::NoModifier, 150},      {Qt::Key_Equal, Qt::NoModifier, 225},
        {Qt::Key_Plus, Qt::KeypadModifier, 338},  {Qt::Key_Plus, Qt::NoModifier, 506},
        {Qt::Key_Plus, Qt::NoModifier, 600},      {Qt::Key_Plus, Qt::NoModifier, 600},
        {Qt::Key_Minus, Qt::NoModifier, 400},     {Qt::Key_0, Qt::KeypadModifier, 100},
        {Qt::Key_Minus, Qt::KeypadModifier, 100},
    };
    for (const auto& step : zooms) {
        QTest::keyClick(g, step.key, step.modifiers);
        EXPECT_EQ(qRound(g->scale() * 100), step.percent)
            << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(g->findChild<QLabel*>(u"zoomPercent"_s)->text(),
                  QString::number(step.percent) + u"%"_s);
    }
    // One more plus brings the zoom to 150 %, which enables both buttons.
    QTest::keyClick(g, Qt::Key_Plus);
    EXPECT_TRUE(zoomOut->isEnabled());
    EXPECT_TRUE(actual->isEnabled());

    // A turn stays with its page; zoom is left behind when the page changes.
    QTest::keyClick(g, Qt::Key_R);
    // Turning is counted per page. Moving to page 2 shows it at scale 1.0 and no turns. Coming
    // back to page 1 finds its one turn again.
    EXPECT_EQ(g->turns(), 1);
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_EQ(g->index(), 2);
    EXPECT_EQ(g->scale(), 1.0);
    EXPECT_EQ(g->turns(), 0);
    QTest::keyClick(g, Qt::Key_Right);  // the last page stays
    EXPECT_EQ(g->index(), 2);
    QTest::keyClick(g, Qt::Key_Left);
    EXPECT_EQ(g->index(), 1);
    EXPECT_EQ(g->turns(), 1);
    // Three more turns make four in all, which reads as 0. So turns wrap after a full circle.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(g, Qt::Key_R);
    }
    EXPECT_EQ(g->turns(), 0);

    // Saving writes exactly the uploaded bytes.
    const QString target = dir.file(u"saved.png"_s);
    QString suggested;
    // The stub records the path the gallery suggests and answers with the target. The suggestion
    // should end in p1.png, the upload name of the page on show.
    setSaveFileDialog([&](QWidget*, const QString& path) {
        suggested = path;
        return target;
    });
    g->trigger(u"download"_s);
    // Waits until the download has finished and the file exists. Only then are its bytes compared
    // with the upload.
    ASSERT_TRUE(waitUntil([&] { return !g->downloading() && QFile::exists(target); }));
    EXPECT_TRUE(suggested.endsWith(u"p1.png"_s)) << suggested.toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), uploads[1]);
    EXPECT_EQ(snackText(), u"Saved"_s);

    // Cancelling the dialog says nothing; Escape closes the gallery.
    setSaveFileDialog([](QWidget*, const QString&) { return QString(); });
    auto* notice = window.findChild<QLabel*>(u"snack"_s);
    // Hides the earlier "Saved" notice first. Any new notice would then make it visible again.
    notice->hide();
    g->trigger(u"download"_s);
    ASSERT_TRUE(waitUntil([&] { return !g->downloading(); }));
    // This short wait gives a late notice time to appear before the check.
    QTest::qWait(50);
    EXPECT_TRUE(notice->isHidden());
    // The QPointer becomes null once the gallery is destroyed. That is how its closing is seen.
    QPointer<MediaGallery> open(g);
    QTest::keyClick(g, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return open.isNull(); }));
    EXPECT_EQ(window.top(), screen);
}

TEST_F(GalleryTest, AFailedSaveSaysSoAndLeavesNothingUnderTheName) {
    const qint64 chat = directChat();
    const QList<Message> sent = sendPictures(chat, {pngOf(Qt::yellow, {20, 20})});
    ASSERT_EQ(sent.size(), 1);
    openWithHost(chat)->actions()->openGallery(sent[0]);
    MediaGallery* g = gallery();
    ASSERT_TRUE(g);

    // A folder the user may not write to (root writes anywhere, so only for others), and a
    // "folder" that is a file.
    QDir(dir.path()).mkdir(u"locked"_s);
    // The owner may only read and enter this folder, so creating a file inside it fails for a user
    // who is not root.
    QFile::setPermissions(dir.file(u"locked"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // An empty regular file named plain. A target under plain/ then has a file where its folder
    // should be.
    QFile blocker(dir.file(u"plain"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList targets{dir.file(u"plain/picture.png"_s)};
    // An effective user id of 0 is root, which ignores the folder's permissions. So the locked
    // case runs only for other users.
    if (geteuid() != 0) {
        targets << dir.file(u"locked/picture.png"_s);
    }
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        // The stub captures target by reference. This holds because trigger and the wait both
        // finish inside this loop pass.
        setSaveFileDialog([&](QWidget*, const QString&) { return target; });
        g->trigger(u"download"_s);
        ASSERT_TRUE(waitUntil([&] { return !g->downloading(); }));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(snackText(), u"Could not save the file."_s);
    }
    // The locked folder must hold nothing afterwards, not even a hidden temporary file.
    EXPECT_EQ(QDir(dir.file(u"locked"_s)).entryList(QDir::Files | QDir::Hidden).size(), 0);
    // Gives back the write permission, so that the test folder can be removed afterwards.
    QFile::setPermissions(dir.file(u"locked"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(GalleryTest, OpenWithAndShareHandTheFileOverAsArguments) {
    const qint64 chat = directChat();
    const QByteArray upload = pngOf(Qt::magenta, {24, 24});
    const QList<Message> sent = sendPictures(chat, {upload});
    ASSERT_EQ(sent.size(), 1);
    auto* screen = openWithHost(chat);
    screen->actions()->openGallery(sent[0]);
    MediaGallery* g = gallery();
    ASSERT_TRUE(g);
    // With one item: no arrows, no thumbnails.
    EXPECT_TRUE(g->findChild<QWidget*>(u"thumbnails"_s)->isHidden());
    EXPECT_TRUE(g->findChild<QToolButton*>(u"next"_s)->isHidden());

    g->trigger(u"openwith"_s);
    ASSERT_TRUE(waitUntil([&] { return launches.calls.size() == 1; }));
    // xdg-open gets exactly one argument: the path of a copy of the picture.
    EXPECT_EQ(launches.calls[0].first, u"xdg-open"_s);
    ASSERT_EQ(launches.calls[0].second.size(), 1);
    const QString opened = launches.calls[0].second[0];
    // The copy's name starts with tv_ and ends with the upload's name, p0.png.
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(u"tv_"_s));
    EXPECT_TRUE(opened.endsWith(u"_p0.png"_s));
    QFile copy(opened);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), upload);
    // The user bits are masked out because they follow the owner bits for the file's owner. What
    // remains must be exactly read and write for the owner: nothing for group or others, and no
    // execute.
    EXPECT_EQ(copy.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The recording launcher opens nothing, so the test removes the copy itself.
    copy.remove();

    g->trigger(u"share"_s);
    ASSERT_TRUE(waitUntil([&] { return launches.calls.size() == 2; }));
    // xdg-email gets two arguments: --attach, then the path of the copy to attach.
    EXPECT_EQ(launches.calls[1].first, u"xdg-email"_s);
    ASSERT_EQ(launches.calls[1].second.size(), 2);
    EXPECT_EQ(launches.calls[1].second[0], u"--attach"_s);
    QFile::remove(launches.calls[1].second[1]);
    ASSERT_TRUE(
        waitUntil([&] { return snackText() == u"Opened an e-mail with the file attached."_s; }));
}

TEST_F(GalleryTest, SecretPictureOpensInMemoryAndLeavesOnlyAfterConsent) {
    // Temporary files of this test go to a folder of its own, to be searched afterwards.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // TMPDIR points into the test folder, so temporary files made in this test end up where
    // holdsPlain searches. The old value is put back at the end.
    QDir(dir.path()).mkdir(u"tmp"_s);
    qputenv("TMPDIR", dir.file(u"tmp"_s).toUtf8());

    // Sets up the secret chat: asha starts it, ravi syncs and accepts, and asha syncs until the
    // chat is active. Only then can secret media be sent.
    const qint64 secret = await(asha->store->startSecret(u"ravi"_s));
    await(ravi->store->syncNow());
    await(ravi->store->acceptSecret(secret));
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        const Chat* c = asha->store->chat(secret);
        return c && c->secret && c->secret->active();
    }));
    const QByteArray upload = pngOf(QColor(12, 34, 56), {48, 36});
    const QList<Message> sent = sendPictures(secret, {upload});
    ASSERT_EQ(sent.size(), 1);
    auto* screen = openWithHost(secret);
    screen->actions()->openGallery(sent[0]);
    MediaGallery* g = gallery();
    ASSERT_TRUE(g);
    ASSERT_TRUE(waitUntil([&] { return g->view()->state() == ZoomImageView::State::ready; }));
    // (10,0) lies off the diagonal, so it shows the fill colour of the decoded upload.
    EXPECT_EQ(g->view()->image().pixelColor(10, 0), QColor(12, 34, 56));
    // No forwarding or starring of secret media.
    QStringList codes;
    // The gallery's first item is passed with true. The list must not contain forward or star.
    for (const GalleryAction& a : MediaGallery::actionsFor(g->items()[0], true)) {
        codes << a.code;
    }
    EXPECT_EQ(codes.join(u' '), u"reply download share openwith rotate goto info delete"_s);

    // Nothing readable reached a disk: not the temporary folder, not the profiles, not the server.
    const auto holdsPlain = [&] {
        // Searches the test folder and the server database's folder, including hidden and nested
        // files. Any file holding the raw PNG bytes fails the check.
        for (const QString& folder : {dir.path(), QFileInfo(server.dbPath()).absolutePath()}) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile f(files.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(upload)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(holdsPlain());

    // "Open with" asks first; cancelling writes nothing, agreeing writes a private copy.
    g->trigger(u"openwith"_s);
    // For secret media, "open with" first shows a dialog. Nothing is launched until it is
    // answered.
    Overlay* ask = overlay(u"dialogLayer"_s);
    ASSERT_TRUE(ask);
    ask->choose(u"cancel"_s);
    // Waits 100 ms so that anything a cancel might still start would show up.
    QTest::qWait(100);
    EXPECT_TRUE(launches.calls.isEmpty());
    EXPECT_FALSE(holdsPlain());
    g->trigger(u"openwith"_s);
    ask = overlay(u"dialogLayer"_s);
    ASSERT_TRUE(ask);
    ask->choose(u"continue"_s);
    ASSERT_TRUE(waitUntil([&] { return launches.calls.size() == 1; }));
    // value(0) returns an empty string when no argument was passed, so a missing argument fails
    // the checks below rather than crashing.
    const QString copy = launches.calls[0].second.value(0);
    // In this run's private share folder, which the next start clears.
    EXPECT_TRUE(copy.startsWith(shareTempFolder() + u'/')) << copy.toStdString();
    // Like the plain case, the copy is named with tv_ and is readable and writable by the owner
    // only.
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(u"tv_"_s)) << copy.toStdString();
    EXPECT_EQ(QFile(copy).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(copy);
    // Puts back the TMPDIR value saved at the start.
    qputenv("TMPDIR", oldTmp);
}

// A gallery on its own: items made here, files from memory and a recording `run`.
TEST(MediaGalleryAlone, ActionsFollowTheWidthAndTheMessageAsTheChatHoldsIt) {
    // Three image items with ids 1 to 3, each with its own media path, all from asha.
    QList<GalleryItem> items;
    for (int i = 1; i <= 3; ++i) {
        GalleryItem item;
        item.message.id = i;
        item.message.kind = MessageKind::image;
        item.message.sender = u"asha"_s;
        item.message.mediaUrl = u"/media/%1"_s.arg(i);
        item.sender = u"Asha"_s;
        items << item;
    }
    QStringList ran;
    QSet<qint64> gone;
    // The stub records every action it is given. Delete marks the id as gone, and a gone id
    // returns nullopt. Star flips the flag on the copy it returns.
    const GalleryRun run = [&](Message m, QString action) -> QCoro::Task<std::optional<Message>> {
        ran << action;
        if (action == "delete"_L1) {
            gone << m.id;
        }
        if (gone.contains(m.id)) {
            co_return std::nullopt;
        }
        m.starred = action == "star"_L1 ? !m.starred : m.starred;
        co_return m;
    };
    const QByteArray png = pngOf(Qt::gray, {16, 16});
    // Opens on index 2, the last of the three items. The loader returns the same PNG for every
    // item.
    auto* g = new MediaGallery(items, 2, false, {u"👍"_s}, run,
                               [png](GalleryItem) -> QCoro::Task<QByteArray> { co_return png; });
    QPointer<MediaGallery> open(g);
    // At 900 pixels wide, the wide set of buttons applies.
    g->resize(900, 600);
    g->show();

    // Wide: reply, forward, star, download and share are buttons, the rest is in "More".
    const auto buttons = [&] {
        // Lists which of the six codes exist as tool buttons. openwith is not one at either width
        // tested.
        QStringList names;
        for (const char* code : {"reply", "forward", "star", "download", "share", "openwith"}) {
            if (g->findChild<QToolButton*>(QString::fromLatin1(code))) {
                names << QString::fromLatin1(code);
            }
        }
        return names.join(u' ');
    };
    EXPECT_EQ(buttons(), u"reply forward star download share"_s);
    EXPECT_FALSE(g->findChild<QToolButton*>(u"previous"_s)->isHidden());
    // The next arrow is hidden on the last item.
    EXPECT_TRUE(g->findChild<QToolButton*>(u"next"_s)->isHidden());  // on the last item
    g->resize(600, 600);
    // At 600 pixels wide only download remains a button, and the previous arrow is hidden as well.
    EXPECT_EQ(buttons(), u"download"_s);
    EXPECT_TRUE(g->findChild<QToolButton*>(u"previous"_s)->isHidden());

    // A new star state shows at once; deleting the last item moves to the new last one.
    g->trigger(u"star"_s);
    // Star acts on index 2. The item's starred flag changes only when the message returned by the
    // stub is stored back into the item.
    ASSERT_TRUE(waitUntil([&] { return g->items()[2].message.starred; }, 3000));
    // Deleting the last of three items leaves two and moves to index 1, the new last one.
    g->trigger(u"delete"_s);
    ASSERT_TRUE(waitUntil([&] { return g->count() == 2; }, 3000));
    EXPECT_EQ(g->index(), 1);
    EXPECT_EQ(g->findChild<QLabel*>(u"counter"_s)->text(), u"2 of 2"_s);
    g->trigger(u"delete"_s);
    ASSERT_TRUE(waitUntil([&] { return g->count() == 1; }, 3000));
    // With one item left, the thumbnail strip is hidden.
    EXPECT_TRUE(g->findChild<QWidget*>(u"thumbnails"_s)->isHidden());
    // Deleting the only item closes the gallery.
    g->trigger(u"delete"_s);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Deferred deletions are processed by hand in each poll. A gallery that has been
            // scheduled for deletion is then destroyed, and the QPointer becomes null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return open.isNull();
        },
        3000));
    // Exactly one star and three deletes reach the stub, in that order.
    EXPECT_EQ(ran, (QStringList{u"star"_s, u"delete"_s, u"delete"_s, u"delete"_s}));
}

// SecretImage loads once and then shows ready, locked or broken, depending on whether the loader
// throws or returns bytes that are not a picture.
TEST(SecretImage, OpensOnceAndShowsWhyItCannotShowAPicture) {
    const QByteArray picture = pngOf(Qt::cyan, {30, 20});
    const struct {
        const char* name;
        bool throws;
        QByteArray bytes;
        SecretImage::State state;
    } cases[] = {
        {"opened picture", false, picture, SecretImage::State::ready},
        {"cannot be opened", true, {}, SecretImage::State::locked},
        {"not a picture", false, "sealed garbage", SecretImage::State::broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The loader counts its calls. It throws for the locked case and otherwise returns the
        // case's bytes.
        SecretImage image([&]() -> QCoro::Task<QByteArray> {
            ++calls;
            if (c.throws) {
                throw std::runtime_error("wrong key");
            }
            co_return c.bytes;
        });
        // Loading waits for the widget to be shown, so state() is still idle here.
        EXPECT_EQ(image.state(), SecretImage::State::idle);  // nothing before it shows
        image.resize(image.sizeHint());
        image.show();
        ASSERT_TRUE(waitUntil([&] { return image.state() == c.state; }, 3000));
        // Hiding and showing again must not load again, so the call count stays at 1.
        image.hide();
        image.show();
        QTest::qWait(20);
        EXPECT_EQ(calls, 1);
        // Only the ready state holds an image; the locked and broken states hold a null image.
        EXPECT_EQ(image.image().isNull(), c.state != SecretImage::State::ready);
        image.grab();  // paints its state without complaint
    }
}

}  // namespace
}  // namespace tovio::test

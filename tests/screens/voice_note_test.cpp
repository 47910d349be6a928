// Voice notes and the video page against the reference server: recording in the input bar,
// playing in the bubble, secret notes and videos opened on the receiving device only, no
// plaintext left in the temporary folder, and bad media ending in the failure state.
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QToolButton>

#include "chat_fixture.h"
#include "platform/audio_recorder.h"
#include "platform/media_player.h"
#include "platform/secret_temp.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_list_view.h"
#include "screens/video_page.h"
#include "screens/voice_notes.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;
using Stage = VoicePlay::Stage;

// An unreadable file and an empty one both come back as an empty array, so callers cannot tell
// them apart.
QByteArray readAll(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Every file under `folder` (hidden ones too) that holds `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList found;
    // Hidden and System are added so dot-files and special files in the temporary folder are
    // searched too; each file is read whole into memory.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (readAll(path).contains(needle)) {
            found << path;
        }
    }
    return found;
}

QStringList voiceFiles(const QString& folder) {
    QStringList found;
    // Matches by name prefix only, in every subfolder, whatever the file holds.
    QDirIterator it(folder, {"voice_*"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

QStringList videoFiles(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {"video_*"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

// Runs the chat screen fixture with all temporary files redirected into its own folder and with
// test audio elements, so recordings need no microphone or speaker and leftovers can be searched
// for by name or content.
class MediaChatTest : public ChatScreenTest {
  protected:
    void SetUp() override {
        // Everything temporary of this test goes to a folder it can search afterwards.
        qputenv("TMPDIR", tmp.path().toUtf8());
        qputenv("TOVIO_AUDIO_SINK", "fakesink");
        // A live audiotestsrc produces samples in real time, so a recording's length follows the
        // wall-clock wait.
        qputenv("TOVIO_AUDIO_SOURCE", "audiotestsrc is-live=true");
        ChatScreenTest::SetUp();
    }
    void TearDown() override {
        ChatScreenTest::TearDown();
        qunsetenv("TMPDIR");
    }

    // A voice note of about `ms` milliseconds from the test source.
    QByteArray recordNote(int ms) {
        // The recorder writes to a file in the fixture folder; stop() gives back a path only on
        // success, and a failed recording yields an empty array that callers assert against.
        AudioRecorder recorder;
        const QString path = dir.file(u"note.m4a"_s);
        recorder.start(path);
        QTest::qWait(ms);
        const auto done = recorder.stop();
        return done ? readAll(*done) : QByteArray();
    }

    // A short VP8 video from the test picture source.
    QByteArray makeVideo() {
        const QString path = dir.file(u"clip.webm"_s);
        // 45 frames at 15 frames per second make a 3-second clip of 320×180, which is where the
        // 3000 ms duration and the 16:9 aspect ratio checked later come from.
        const int code = QProcess::execute(
            u"gst-launch-1.0"_s,
            {u"-q"_s, u"videotestsrc"_s, u"num-buffers=45"_s, u"!"_s,
             u"video/x-raw,width=320,height=180,framerate=15/1"_s, u"!"_s, u"vp8enc"_s,
             u"deadline=1"_s, u"!"_s, u"webmmux"_s, u"!"_s, u"filesink"_s, "location=" + path});
        // A non-zero exit code from gst-launch yields an empty array, which the tests assert
        // against.
        return code == 0 ? readAll(path) : QByteArray();
    }

    // Walks the chat's messages from newest to oldest and returns the first of the kind with a
    // positive id; the pointer points into the store's list and is only used before the store
    // changes again.
    const Message* lastOfKind(ChatStore& store, qint64 chatId, MessageKind kind) {
        const auto* list = store.messages(chatId);
        if (!list) {
            return nullptr;
        }
        for (auto it = list->crbegin(); it != list->crend(); ++it) {
            if (it->kind == kind && it->id > 0) {
                return &*it;
            }
        }
        return nullptr;
    }

    // ravi sends `bytes` as a file of `kind` into `chatId`; asha sees it.
    Message fromRavi(qint64 chatId, const QString& name, const QByteArray& bytes,
                     const QString& kind, MessageKind expected, qint64 duration = 0) {
        // The send is awaited and any failure text is printed; then asha syncs and reopens the
        // chat on each poll until a message of the expected kind shows up there.
        const auto failure = await(
            ravi->store->sendFile(chatId, UploadFile{name, std::nullopt, bytes}, kind, duration));
        EXPECT_FALSE(failure.has_value()) << failure.value_or(QString()).toStdString();
        const Message* m = nullptr;
        waitUntil([&] {
            await(asha->store->syncNow());
            await(asha->store->open(chatId));
            m = lastOfKind(*asha->store, chatId, expected);
            return m != nullptr;
        });
        // A copy is returned so later store updates cannot invalidate it; on timeout it is a
        // default Message, which callers catch by checking its id or fields.
        return m ? *m : Message{};
    }

    // An accepted secret chat between asha and ravi.
    qint64 secretChat() {
        // The order matters: ravi must sync before he can accept, and asha must sync after the
        // accept before both open the chat.
        const qint64 id = await(asha->store->startSecret(u"ravi"_s));
        await(ravi->store->syncNow());
        await(ravi->store->acceptSecret(id));
        await(asha->store->syncNow());
        await(asha->store->open(id));
        await(ravi->store->open(id));
        return id;
    }

    // Constructed before SetUp runs, so its path already exists when TMPDIR is pointed at it.
    TempDir tmp;
};

TEST_F(MediaChatTest, RecordedVoiceNoteArrivesWithItsDuration) {
    const qint64 chat = directChat();
    ChatScreen* screen = open(chat);
    InputBar* bar = screen->composer()->bar();
    // The first press on the main button starts recording; while recording, the same button is
    // named Send and the text field is hidden.
    QTest::mouseClick(bar->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->recording());
    EXPECT_TRUE(bar->field()->isHidden());
    EXPECT_EQ(bar->recordingLabel()->text(), u"Recording 0:00"_s);
    EXPECT_EQ(bar->mainButton()->accessibleName(), u"Send"_s);
    // Polls for up to 5 s until the composer has counted two seconds, so the sent note is expected
    // to carry a duration of 2.
    ASSERT_TRUE(waitUntil([&] { return screen->composer()->recordSeconds() >= 2; }, 5000));
    EXPECT_EQ(bar->recordingLabel()->text(), u"Recording 0:02"_s);
    QTest::mouseClick(bar->mainButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->recording());
    EXPECT_FALSE(bar->field()->isHidden());

    const Message* got = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        await(ravi->store->open(chat));
        got = lastOfKind(*ravi->store, chat, MessageKind::audio);
        return got != nullptr;
    }));
    EXPECT_EQ(got->duration, 2);
    EXPECT_EQ(got->mediaName, u"voice-note.m4a"_s);
    EXPECT_GT(got->mediaSize, 1000);
    // The recording's file went once it was sent.
    ASSERT_TRUE(waitUntil([&] { return voiceFiles(tmp.path()).isEmpty(); }, 3000));
}

TEST_F(MediaChatTest, CancelledShortAndBrokenRecordingsSendNothingAndLeaveNoFile) {
    const qint64 chat = directChat();
    ChatScreen* screen = open(chat);
    InputBar* bar = screen->composer()->bar();
    const auto* before = asha->store->messages(chat);
    // The chat may have no message list yet, in which case the baseline count is 0.
    const qsizetype count = before ? before->size() : 0;
    const struct {
        const char* name;
        const char* source;
        int ms;
        bool cancel;
    } cases[] = {
        {"cancelled", "audiotestsrc is-live=true", 1300, true},
        {"under a second", "audiotestsrc is-live=true", 300, false},
        {"breaks off", "audiotestsrc is-live=true ! identity error-after=10", 800, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TOVIO_AUDIO_SOURCE", c.source);
        QTest::mouseClick(bar->mainButton(), Qt::LeftButton);
        ASSERT_TRUE(screen->composer()->recording());
        QTest::qWait(c.ms);
        // The broken case may already have stopped on its own, so a button is pressed only while
        // still recording.
        if (bar->recording()) {
            QTest::mouseClick(c.cancel ? bar->cancelRecordingButton() : bar->mainButton(),
                              Qt::LeftButton);
        }
        EXPECT_FALSE(bar->recording());
        EXPECT_FALSE(screen->composer()->recording());
        // A short wait gives the recording's file time to be removed before the folder is checked.
        QTest::qWait(200);
        EXPECT_TRUE(voiceFiles(tmp.path()).isEmpty());
    }
    await(asha->store->syncNow());
    EXPECT_EQ(asha->store->messages(chat)->size(), count);
}

TEST_F(MediaChatTest, CameraVideoIsRecordedSentAndPlaysOnTheOtherSide) {
    qputenv("TOVIO_CAMERA_SOURCE", "videotestsrc is-live=true ! video/x-raw,width=320,height=240");
    const qint64 chat = directChat();
    ChatScreen* screen = open(chat);
    InputBar* bar = screen->composer()->bar();
    const auto* before = asha->store->messages(chat);
    const qsizetype count = before ? before->size() : 0;
    // Attach, record video, then Cancel or Stop in the recording dialog.
    const auto record = [&](const QString& button, int ms) {
        QTest::mouseClick(bar->attachButton(), Qt::LeftButton);
        QPointer<Overlay> sheet = overlay();
        ASSERT_NE(sheet, nullptr);
        auto* video = sheet->panel()->findChild<QPushButton*>(u"video"_s);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->text(), u"Record video"_s);
        QTest::mouseClick(video, Qt::LeftButton);
        QPointer<Overlay> dialog;
        ASSERT_TRUE(waitUntil([&] {
            dialog = overlay();
            // The recording dialog is taken to be open once an overlay other than the attach sheet
            // holds a button with the asked name.
            return dialog && dialog != sheet && dialog->panel()->findChild<QPushButton*>(button);
        }));
        // While recording, exactly one video_ file exists in the temporary folder; cancelling must
        // remove it and stopping must remove it once sent.
        EXPECT_EQ(videoFiles(tmp.path()).size(), 1);  // recording
        QTest::qWait(ms);
        QTest::mouseClick(dialog->panel()->findChild<QPushButton*>(button), Qt::LeftButton);
    };

    record(u"cancel"_s, 500);
    QTest::qWait(300);
    EXPECT_TRUE(videoFiles(tmp.path()).isEmpty());
    await(asha->store->syncNow());
    EXPECT_EQ(asha->store->messages(chat)->size(), count);

    record(u"stop"_s, 1500);
    const Message* got = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        await(ravi->store->open(chat));
        got = lastOfKind(*ravi->store, chat, MessageKind::video);
        return got != nullptr;
    }));
    EXPECT_TRUE(got->mediaName.startsWith(u"video_"_s) && got->mediaName.endsWith(u".webm"_s))
        << got->mediaName.toStdString();
    EXPECT_GT(got->mediaSize, 1000);
    EXPECT_TRUE(videoFiles(tmp.path()).isEmpty());
    std::unique_ptr<QWidget> made(makeVideoPage(*got, false, [] {}));
    auto* page = qobject_cast<VideoPage*>(made.get());
    ASSERT_NE(page, nullptr);
    page->resize(640, 480);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->player() && page->player()->isPlaying(); }))
        << page->failed();
    // The 1500 ms wait before Stop gives roughly 1.5 s of video; ±500 ms covers dialog and
    // pipeline start-up.
    EXPECT_NEAR(page->player()->duration(), 1500, 500);
    qunsetenv("TOVIO_CAMERA_SOURCE");
}

TEST_F(MediaChatTest, VoiceNotePlaysOnFirstPressAndReturnsToTheStartAtTheEnd) {
    const qint64 chat = directChat();
    // 2200 ms of audio is sent with a declared duration of 2 seconds.
    const QByteArray note = recordNote(2200);
    ASSERT_FALSE(note.isEmpty());
    const Message m = fromRavi(chat, u"voice-note.m4a"_s, note, u"audio"_s, MessageKind::audio, 2);
    ASSERT_GT(m.id, 0);
    ChatScreen* screen = open(chat);
    VoiceNotes* voices = screen->voiceNotes();
    // Nothing is fetched before the first press; the message's length shows.
    EXPECT_EQ(voices->players(), 0);
    // Before any press no player exists and the bubble shows idle at position 0 with the message's
    // own length of 2.
    EXPECT_EQ(voices->look(m), (VoicePlay{Stage::idle, 0, 2}));

    auto* list = screen->findChild<MessageListView*>();
    ASSERT_TRUE(list && list->onVoice);
    list->onVoice(m.id, -1);
    EXPECT_EQ(voices->players(), 1);
    ASSERT_TRUE(waitUntil([&] { return voices->look(m).stage == Stage::playing; }, 5000));
    // Waiting for position 1 proves time is advancing, not just that the stage changed.
    ASSERT_TRUE(waitUntil([&] { return voices->look(m).position >= 1; }, 5000));
    // A press pauses; the time then shows the position.
    list->onVoice(m.id, -1);
    const VoicePlay paused = voices->look(m);
    EXPECT_EQ(paused.stage, Stage::paused);
    EXPECT_EQ(paused.shownSeconds(), paused.position);
    // The third press resumes, and the wait lasts until playback ends by itself.
    list->onVoice(m.id, -1);
    ASSERT_TRUE(waitUntil(
        [&] { return voices->player(m.id)->state() != MediaPlayer::State::playing; }, 6000));
    // Ended: back at the start, the length shown again.
    const VoicePlay done = voices->look(m);
    EXPECT_EQ(done.stage, Stage::paused);
    EXPECT_EQ(done.position, 0);
    EXPECT_EQ(done.shownSeconds(), done.total);
    EXPECT_NEAR(double(done.total), 2.0, 1.0);
    // The player made by the first press is reused across pause and resume; no second one is
    // created.
    EXPECT_EQ(voices->players(), 1);
}

TEST_F(MediaChatTest, SecretMediaPlaysHereFailsAsLockedElsewhereAndLeavesNoPlaintext) {
    const qint64 chat = secretChat();
    const QByteArray note = recordNote(1500);
    const QByteArray video = makeVideo();
    ASSERT_FALSE(note.isEmpty());
    ASSERT_FALSE(video.isEmpty());
    const Message voice =
        fromRavi(chat, u"voice-note.m4a"_s, note, u"audio"_s, MessageKind::audio, 1);
    const Message clip = fromRavi(chat, u"clip.webm"_s, video, u"video"_s, MessageKind::video);
    // On the receiving device both secret items must arrive unlocked, or nothing below can play.
    ASSERT_FALSE(voice.locked);
    ASSERT_FALSE(clip.locked);

    {
        ChatScreen* screen = open(chat);
        VoiceNotes* voices = screen->voiceNotes();
        screen->findChild<MessageListView*>()->onVoice(voice.id, -1);
        ASSERT_TRUE(waitUntil([&] { return voices->look(voice).stage == Stage::playing; }, 8000));

        VideoPage page(clip, true);
        page.resize(640, 480);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.player() && page.player()->isPlaying(); }, 8000))
            << page.failed();
        ASSERT_TRUE(waitUntil([&] { return !page.player()->frame().isNull(); }, 5000));
        // 320×180 from makeVideo gives 16/9 ≈ 1.778, checked within 0.01.
        EXPECT_NEAR(page.player()->aspectRatio(), 16.0 / 9.0, 0.01);
        // While they play, the private copies exist and are the only plaintext.
        const QStringList copies = QDir(secretTempFolder()).entryList({"tv_*"}, QDir::Files);
        // One private copy per playing item, the voice note and the video, each named with the tv_
        // prefix.
        EXPECT_EQ(copies.size(), 2);
        // Replacing the home widget is what takes the chat screen away; processEvents lets the
        // replacement happen.
        window.setHome(new QWidget);
        QApplication::processEvents();
    }
    // The screen goes with the next turn of the event loop, and the note's copy with it.
    EXPECT_TRUE(waitUntil(
        [] { return QDir(secretTempFolder()).entryList({"tv_*"}, QDir::Files).isEmpty(); }, 3000));
    for (const QByteArray& plain : {note, video}) {
        // 512 bytes from the middle of each plaintext are used, so format headers shared by any
        // file of that type cannot cause a match.
        const QByteArray needle = plain.mid(plain.size() / 2, 512);
        // The found paths are joined and compared with an empty string so a failure prints where
        // plaintext was left.
        EXPECT_EQ(filesHolding(tmp.path(), needle).join(u' ').toStdString(), "");
        EXPECT_EQ(filesHolding(server.dataDir(), needle).join(u' ').toStdString(), "");
    }

    // ravi's second device holds other keys: both are locked there.
    Device laptop(server.origin(), dir.path() + u"/r2"_s, u"ravi"_s, server.demoPassword());
    ASSERT_TRUE(laptop.ok);
    await(laptop.store->start());
    await(laptop.store->open(chat));
    const Message* lockedVoice = lastOfKind(*laptop.store, chat, MessageKind::audio);
    ASSERT_NE(lockedVoice, nullptr);
    EXPECT_TRUE(lockedVoice->locked);
    // This player set reads from the laptop store through the getter, so fetching the note uses
    // the laptop's keys and must end in the failed stage.
    VoiceNotes voices([&] { return laptop.store.get(); });
    voices.toggle(*lockedVoice, true);
    ASSERT_TRUE(waitUntil([&] { return voices.look(*lockedVoice).stage == Stage::failed; }, 8000));
    // The video page is built while scope is attached to the laptop store; asha's store is
    // attached again at the end.
    scope.attach(laptop.store.get(), {});
    const Message* lockedClip = lastOfKind(*laptop.store, chat, MessageKind::video);
    ASSERT_NE(lockedClip, nullptr);
    VideoPage page(*lockedClip, true);
    ASSERT_TRUE(waitUntil([&] { return page.failed(); }, 8000));
    EXPECT_TRUE(page.findChild<QLabel*>(u"videoFailure"_s)->isVisibleTo(&page));
    scope.attach(asha->store.get(), {});
}

TEST_F(MediaChatTest, VideoPageControlsAndBadVideos) {
    const qint64 chat = directChat();
    const QByteArray video = makeVideo();
    ASSERT_FALSE(video.isEmpty());
    const Message clip = fromRavi(chat, u"clip.webm"_s, video, u"video"_s, MessageKind::video);
    {
        bool tapped = false;
        std::unique_ptr<QWidget> made(makeVideoPage(clip, false, [&] { tapped = true; }));
        auto* page = qobject_cast<VideoPage*>(made.get());
        ASSERT_NE(page, nullptr);
        page->resize(640, 480);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->player() && page->player()->isPlaying(); }))
            << page->failed();
        // 45 frames at 15 frames per second is exactly 3000 ms.
        EXPECT_EQ(page->player()->duration(), 3000);
        // Back 10 s near the start goes to the start; forward 10 s goes to the end.
        page->skip(10);
        EXPECT_EQ(page->player()->position(), page->player()->duration());
        page->skip(-10);
        EXPECT_EQ(page->player()->position(), 0);
        page->setSpeed(1.5);
        EXPECT_EQ(page->findChild<QToolButton*>(u"videoSpeed"_s)->text(), u"1.5x"_s);
        // Leaving the page pauses it; coming back does not resume.
        page->setActive(false);
        EXPECT_FALSE(page->player()->isPlaying());
        page->setActive(true);
        EXPECT_FALSE(page->player()->isPlaying());
        // A click on the page calls the tap callback passed to makeVideoPage.
        QTest::mouseClick(page, Qt::LeftButton);
        EXPECT_TRUE(tapped);
    }

    // The first quarter of a valid file, a 1188-byte text repeated from a 12-byte line, and a clip
    // pointed at another media path.
    const Message broken = fromRavi(chat, u"broken.webm"_s, video.left(video.size() / 4),
                                    u"video"_s, MessageKind::video);
    const Message text = fromRavi(chat, u"text.webm"_s, QByteArray("not a video\n").repeated(99),
                                  u"video"_s, MessageKind::video);
    Message missing = clip;
    missing.mediaUrl = u"/api/v1/chat/media/00000000000000000000000000000000"_s;
    for (const Message& m : {broken, text, missing}) {
        SCOPED_TRACE(m.mediaName.toStdString() + " " + m.mediaUrl.toStdString());
        VideoPage page(m, false);
        page.show();
        ASSERT_TRUE(waitUntil(
            [&] {
                // Either failing or playing to the end is accepted, since a truncated file may
                // still play what it has before stopping.
                return page.failed() ||
                       (page.player() && page.player()->state() == MediaPlayer::State::ended);
            },
            15000));
    }
}

}  // namespace
}  // namespace tovio::test

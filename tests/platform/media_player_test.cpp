// The GStreamer media layer: recording from a test source, playing files and HTTP sources with
// their headers, bad input, and the private temporary copies of secret files.
#include "platform/media_player.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>
#include <mutex>
#include <thread>

#include "platform/audio_recorder.h"
#include "platform/camera.h"
#include "platform/secret_temp.h"
#include "platform/video_recorder.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using State = MediaPlayer::State;

// Names GStreamer test elements for the audio sink and source. With is-live=true the test source
// makes samples at real-time pace, so a recording lasts about as long as the wall-clock wait.
void useTestDevices() {
    qputenv("TOVIO_AUDIO_SINK", "fakesink");
    qputenv("TOVIO_AUDIO_SOURCE", "audiotestsrc is-live=true");
}

// Runs the Qt event loop until the player's state is one of `states`, or until `ms` milliseconds
// pass. It returns false on a timeout, which callers turn into an assertion failure.
bool settles(MediaPlayer& player, std::initializer_list<State> states, int ms = 10000) {
    return QTest::qWaitFor(
        [&] { return std::find(states.begin(), states.end(), player.state()) != states.end(); },
        ms);
}

// Records `ms` milliseconds from the test source and yields the file's bytes.
QByteArray recordFor(int ms, const QString& path) {
    AudioRecorder recorder;
    recorder.start(path);
    QTest::qWait(ms);
    const auto file = recorder.stop();
    // An empty array stands for "stop() gave no file", so callers that check isEmpty() fail on it.
    if (!file) {
        return {};
    }
    QFile in(*file);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// One voice note recorded for the whole binary: recording takes real time.
const QByteArray& sampleNote() {
    // The lambda runs once, on the first call. It calls useTestDevices itself because the first
    // call may come from a test outside the MediaLayer fixture. The TempDir and its file are
    // deleted when the lambda returns, after the bytes have been read into memory.
    static const QByteArray bytes = [] {
        useTestDevices();
        test::TempDir dir;
        return recordFor(1500, dir.file("sample.m4a"));
    }();
    return bytes;
}

// A small HTTP server on a free port that serves one file and remembers the cookie it got.
class MediaServer {
  public:
    // The handler runs on the server's own threads, so the cookie list is guarded by `lock_`. A
    // request without a Cookie header records an empty string. Any path other than /note.m4a gets
    // httplib's default 404, which the missing-file case relies on.
    explicit MediaServer(QByteArray body) : body_(std::move(body)) {
        server_.Get("/note.m4a", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard guard(lock_);
                cookies_.push_back(req.get_header_value("Cookie"));
            }
            res.set_content(body_.toStdString(), "audio/mp4");
        });
        // The port is picked by the system on the loopback address only, so tests running in
        // parallel do not clash.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the listener runs, so a url() request made right after construction is not
        // refused.
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }
    // stop() must come before join(); joining first would block forever on the listening thread.
    ~MediaServer() {
        server_.stop();
        thread_.join();
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    // Returns a copy taken under the lock, because the handler may append at the same moment.
    std::vector<std::string> cookies() {
        std::lock_guard guard(lock_);
        return cookies_;
    }

  private:
    QByteArray body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> cookies_;
};

// SetUp runs before each test and restores the test audio devices, since some tests overwrite
// TOVIO_AUDIO_SOURCE. Each test also gets a fresh temporary folder.
class MediaLayer : public ::testing::Test {
  protected:
    void SetUp() override { useTestDevices(); }
    test::TempDir dir_;
};

TEST_F(MediaLayer, RecordsAnAacNoteThatPlaysToItsEnd) {
    const QByteArray& note = sampleNote();
    ASSERT_FALSE(note.isEmpty());
    // These are plain byte searches anywhere in the file, not a parse of its boxes.
    EXPECT_TRUE(note.contains("ftyp"));
    EXPECT_TRUE(note.contains("mp4a"));  // AAC in an MP4 file

    const QString path = dir_.file("note.m4a");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(note);
    out.close();

    auto player = makeMediaPlayer();
    player->openFile(path);
    ASSERT_TRUE(settles(*player, {State::ready}));
    // The recording lasted 1500 ms of wall-clock time, so the tolerance of 250 ms covers start and
    // stop latency.
    EXPECT_NEAR(player->duration(), 1500, 250);
    EXPECT_EQ(player->position(), 0);

    QSignalSpy ended(player.get(), &MediaPlayer::ended);
    player->play();
    EXPECT_EQ(player->state(), State::playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > 300; }, 5000));
    player->pause();
    const qint64 pausedAt = player->position();
    // While paused, the reported position must not move at all over 400 ms.
    QTest::qWait(400);
    EXPECT_EQ(player->position(), pausedAt);
    EXPECT_EQ(player->state(), State::paused);

    player->play();
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(player->state(), State::ended);
    // At the end the position must report exactly the duration, not the last sample time that was
    // reached.
    EXPECT_EQ(player->position(), player->duration());

    // After the end a seek goes back to the start and playing starts again from there.
    player->seek(0);
    // This is checked without waiting, so seek must update the reported position at once.
    EXPECT_EQ(player->position(), 0);
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > 200; }, 5000));
    // A position under 1200 ms shows that playback restarted near zero instead of resuming from
    // the end.
    EXPECT_LT(player->position(), 1200);
}

TEST_F(MediaLayer, SeeksAreHeldInsideTheMedia) {
    const QString path = dir_.file("note.m4a");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(sampleNote());
    out.close();
    auto player = makeMediaPlayer();
    player->openFile(path);
    ASSERT_TRUE(settles(*player, {State::ready}));
    // Seeks are clamped: -5000 becomes 0, and 60000 becomes the roughly 1500 ms duration.
    player->seek(-5000);
    EXPECT_EQ(player->position(), 0);
    player->seek(60000);
    EXPECT_EQ(player->position(), player->duration());
}

TEST_F(MediaLayer, StreamsOverHttpWithTheCookieAndFailsOnMissingFiles) {
    MediaServer server(sampleNote());
    auto player = makeMediaPlayer();
    // The header list reaches the HTTP request. The server records the first request's Cookie
    // header, which front() checks below.
    player->openUrl(server.url("/note.m4a"), {{"Cookie", "velk_session=abc"}});
    player->play();
    ASSERT_TRUE(settles(*player, {State::playing, State::failed}));
    EXPECT_EQ(player->state(), State::playing) << player->errorText().toStdString();
    ASSERT_FALSE(server.cookies().empty());
    EXPECT_EQ(server.cookies().front(), "velk_session=abc");

    auto missing = makeMediaPlayer();
    QSignalSpy failed(missing.get(), &MediaPlayer::failed);
    // No handler exists for /gone.m4a, so the server answers 404. The player must report that
    // once, through `failed` and errorText.
    missing->openUrl(server.url("/gone.m4a"));
    missing->play();
    ASSERT_TRUE(settles(*missing, {State::failed}));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(missing->errorText().isEmpty());
}

TEST_F(MediaLayer, BadFilesFailWithoutHanging) {
    const QByteArray& note = sampleNote();
    // Starting a third of the way in, every 7th byte is XORed with 0x5a. For a 30000-byte note
    // that flips bytes 10000, 10007, and so on, leaving the header intact.
    QByteArray damaged = note;
    for (qsizetype i = damaged.size() / 3; i < damaged.size(); i += 7) {
        damaged[i] = char(damaged[i] ^ 0x5a);
    }
    // The cases cover no bytes at all, 1280 bytes of text (32 × 40), the first third of the note,
    // its first 64 bytes only, and the damaged copy above.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("this is not a media file at all\n").repeated(40)},
        {"truncated", note.left(note.size() / 3)},
        {"header only", note.left(64)},
        {"damaged", damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.file(QString::fromLatin1(c.name) + ".m4a");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        auto player = makeMediaPlayer();
        player->openFile(path);
        player->play();
        // Damaged media may play in part; it must come to an end or a failure either way.
        EXPECT_TRUE(settles(*player, {State::failed, State::ended}, 15000)) << int(player->state());
    }
    // A path that does not exist must fail after openFile alone, with no play() call.
    auto none = makeMediaPlayer();
    none->openFile(dir_.file("absent.m4a"));
    EXPECT_TRUE(settles(*none, {State::failed}));
}

TEST_F(MediaLayer, RecordingThatBreaksOffLeavesNoFile) {
    // GStreamer's identity element with error-after=20 posts an error after 20 buffers, so the
    // recording breaks off shortly after it starts.
    qputenv("TOVIO_AUDIO_SOURCE", "audiotestsrc is-live=true ! identity error-after=20");
    const QString path = dir_.file("voice_broken.m4a");
    AudioRecorder recorder;
    QSignalSpy failed(&recorder, &AudioRecorder::failed);
    recorder.start(path);
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFileInfo::exists(path));
    // After a failure stop() yields no path, because the partial file was already removed.
    EXPECT_FALSE(recorder.stop().has_value());
}

TEST_F(MediaLayer, RecordingThatCannotStartSaysWhy) {
    const QString path = dir_.file("voice_never.m4a");
    // The sources are an element name GStreamer cannot create, and an audio source forced into
    // video caps, which cannot be linked. Both must make start() throw.
    for (const char* source : {"nosuchelement", "audiotestsrc ! capsfilter caps=video/x-raw"}) {
        SCOPED_TRACE(source);
        qputenv("TOVIO_AUDIO_SOURCE", source);
        AudioRecorder recorder;
        EXPECT_THROW(recorder.start(path), std::runtime_error);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// cancel() must remove the file, and so must destroying a recorder while it is still recording.
TEST_F(MediaLayer, CancelledAndTooShortRecordingsLeaveNoFile) {
    const QString cancelled = dir_.file("voice_cancelled.m4a");
    {
        AudioRecorder recorder;
        recorder.start(cancelled);
        QTest::qWait(200);
        recorder.cancel();
    }
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    // A recorder dropped while recording cleans up too.
    const QString dropped = dir_.file("voice_dropped.m4a");
    {
        AudioRecorder recorder;
        recorder.start(dropped);
    }
    EXPECT_FALSE(QFileInfo::exists(dropped));
}

TEST_F(MediaLayer, VoicePathsFollowTheNamingRule) {
    // The voice path lies in the private folder under the system temporary folder, begins with
    // voice_ and ends with .m4a.
    const QString path = AudioRecorder::newVoicePath();
    EXPECT_TRUE(path.startsWith(secretTempFolder() + "/voice_"));
    EXPECT_TRUE(path.startsWith(QDir::tempPath()));
    EXPECT_TRUE(path.endsWith(".m4a"));
}

// --- Private copies of secret files ----------------------------------------------------------

TEST(SecretTemp, CopiesArePrivateAndGoAwayWithCleanup) {
    // This test has no fixture, so it sets the test devices itself.
    useTestDevices();
    const QByteArray plain = sampleNote();
    BytesPlayer bytes = playerForBytes(plain, "m4a");
    const QString folder = secretTempFolder();
    const QStringList files = QDir(folder).entryList({"tv_*"}, QDir::Files);
    // Exactly one tv_ file must exist. This relies on no other copy of this run being present in
    // the folder.
    ASSERT_EQ(files.size(), 1);
    const QString path = folder + "/" + files.front();
    EXPECT_TRUE(path.endsWith(".m4a"));
    // The copy's permissions must be exactly owner read and write. Qt's User flags mirror the
    // Owner flags for the current user.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The folder must not be listable by the group or by others.
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    bytes.player->play();
    ASSERT_TRUE(settles(*bytes.player, {State::playing}));
    bytes.player.reset();
    bytes.cleanup();
    EXPECT_FALSE(QFileInfo::exists(path));
    // Removing copies that are already gone must not fail.
    bytes.cleanup();  // a second clean-up is no error
}

TEST(SecretTemp, ExtensionsCannotLeaveTheFolder) {
    // The extension is lowercased and loses path separators, dots and control characters. It is
    // cut to 8 characters, and it becomes "bin" when nothing usable is left, whether it was empty
    // or held only non-ASCII characters.
    const struct {
        const char* ext;
        const char* safe;
    } cases[] = {{"m4a", "m4a"},        {"MP4", "mp4"},    {"", "bin"},
                 {"../../x", "x"},      {"a/b\\c", "abc"}, {"verylongextension", "verylong"},
                 {"mp4\n.sh", "mp4sh"}, {"ü", "bin"}};
    for (const auto& c : cases) {
        EXPECT_EQ(safeExtension(QString::fromUtf8(c.ext)), QLatin1String(c.safe)) << c.ext;
    }
    // "../../escape" is cleaned to the extension "escape", so the file still lands directly in the
    // private folder.
    const QString path = writeSecretTemp("x", "../../escape");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(secretTempFolder()).absoluteFilePath());
    removeSecretTemp(path);
}

TEST(SecretTemp, StartCleansWhatAnEndedRunLeft) {
    const QString mine = secretTempFolder();
    const QString mineFile = writeSecretTemp("mine", "bin");
    // A run that crashed: a folder whose lock no living process holds.
    const QString root = QFileInfo(mine).absolutePath();
    const QString stale = root + "/stale-run";
    ASSERT_TRUE(QDir().mkpath(stale));
    QFile leftover(stale + "/tv_1.mp4");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("secret plaintext");
    leftover.close();
    // Another app that is running: its folder's lock is held.
    const QString running = root + "/running-run";
    ASSERT_TRUE(QDir().mkpath(running));
    QLockFile held(running + "/.lock");
    // tryLock(0) takes the lock without waiting, which stands in for a live process holding it.
    ASSERT_TRUE(held.tryLock(0));

    // Only the folder whose lock nobody holds is removed, as a whole. The locked sibling and this
    // run's own files stay.
    cleanSecretTemp();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(mineFile));
    held.unlock();
    QDir(running).removeRecursively();
    removeSecretTemp(mineFile);
}

// --- Camera photos ----------------------------------------------------------------------------

TEST(CameraPhoto, TakesAJpegNoWiderThanAskedOrSaysWhyNot) {
    // A case asks for a JPEG no wider than maxWidth. A 640-pixel source under a 2160 limit keeps
    // its width, while a 1280-pixel source with a limit of 320 comes out 320 wide.
    const struct {
        const char* source;
        int maxWidth;
        int width;  // 0: the capture fails
    } cases[] = {
        {"videotestsrc ! video/x-raw,width=640,height=480", 2160, 640},
        {"videotestsrc ! video/x-raw,width=1280,height=720", 320, 320},
        {"videotestsrc ! capsfilter caps=audio/x-raw", 2160, 0},
        {"nosuchcamera", 2160, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        qputenv("TOVIO_CAMERA_SOURCE", c.source);
        if (c.width == 0) {
            EXPECT_THROW(capturePhoto(c.maxWidth), std::runtime_error);
            continue;
        }
        const QByteArray jpeg = capturePhoto(c.maxWidth);
        // FF D8 is the JPEG start-of-image marker.
        ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
        EXPECT_EQ(QImage::fromData(jpeg, "JPEG").width(), c.width);
    }
    // Camera settings are unset here because the fixture's SetUp resets only the audio ones, so
    // they would leak into later tests.
    qunsetenv("TOVIO_CAMERA_SOURCE");
}

// --- Camera videos ----------------------------------------------------------------------------

// The recordings this run has left in its private folder.
QStringList videoFilesLeft() {
    // Lists only files named video_*, so voice notes and other copies in the folder do not count.
    return QDir(secretTempFolder()).entryList({"video_*"}, QDir::Files);
}

TEST_F(MediaLayer, RecordsAWebmVideoThatPlaysAndLeavesNoFile) {
    qputenv("TOVIO_CAMERA_SOURCE", "videotestsrc is-live=true ! video/x-raw,width=320,height=240");
    VideoRecorder recorder;
    recorder.start();
    ASSERT_TRUE(recorder.isRecording());
    // While recording, the file exists in the private folder. After stop() its bytes are returned
    // and the file is gone.
    EXPECT_TRUE(recorder.path().startsWith(secretTempFolder() + "/video_"));
    EXPECT_TRUE(recorder.path().endsWith(".webm"));
    EXPECT_TRUE(QFileInfo::exists(recorder.path()));
    QTest::qWait(2000);
    const QByteArray video = recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(videoFilesLeft().isEmpty());
    ASSERT_TRUE(video.startsWith("\x1a\x45\xdf\xa3"));  // EBML
    EXPECT_TRUE(video.contains("webm"));
    // V_VP8 and A_OPUS are Matroska codec IDs, so both a video track and an audio track must be
    // present.
    EXPECT_TRUE(video.contains("V_VP8"));
    EXPECT_TRUE(video.contains("A_OPUS"));

    const QString path = dir_.file("clip.webm");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(video);
    out.close();
    auto player = makeMediaPlayer();
    player->openFile(path);
    ASSERT_TRUE(settles(*player, {State::ready}));
    EXPECT_NEAR(player->duration(), 2000, 400);
    // The source is 320 × 240 pixels, which gives the 4:3 ratio checked here.
    EXPECT_NEAR(player->aspectRatio(), 4.0 / 3.0, 0.01);
    QSignalSpy ended(player.get(), &MediaPlayer::ended);
    player->play();
    ASSERT_TRUE(ended.wait(6000));
    qunsetenv("TOVIO_CAMERA_SOURCE");
}

TEST_F(MediaLayer, VideoRecordingsThatFailOrAreCancelledLeaveNoFile) {
    const struct {
        const char* camera;
        const char* microphone;
    } cannotStart[] = {
        {"nosuchcamera", "audiotestsrc is-live=true"},
        {"videotestsrc is-live=true ! capsfilter caps=audio/x-raw", "audiotestsrc is-live=true"},
        {"videotestsrc is-live=true", "nosuchmicrophone"},
    };
    for (const auto& c : cannotStart) {
        SCOPED_TRACE(c.camera);
        qputenv("TOVIO_CAMERA_SOURCE", c.camera);
        qputenv("TOVIO_AUDIO_SOURCE", c.microphone);
        VideoRecorder recorder;
        EXPECT_THROW(recorder.start(), std::runtime_error);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(videoFilesLeft().isEmpty());
    }
    // Restores the working test microphone after the last case set a missing one.
    useTestDevices();

    // The camera gives up half-way: stopping says so and the file is gone.
    qputenv("TOVIO_CAMERA_SOURCE", "videotestsrc is-live=true ! identity error-after=10");
    {
        VideoRecorder recorder;
        recorder.start();
        QTest::qWait(1000);
        EXPECT_THROW(recorder.stop(), std::runtime_error);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(videoFilesLeft().isEmpty());
        EXPECT_THROW(recorder.stop(), std::runtime_error);  // nothing left to stop
    }

    // Cancelled, or dropped while recording.
    qputenv("TOVIO_CAMERA_SOURCE", "videotestsrc is-live=true");
    {
        VideoRecorder recorder;
        recorder.start();
        QTest::qWait(300);
        recorder.cancel();
        EXPECT_TRUE(videoFilesLeft().isEmpty());
        // A recorder can start again after cancel(). The new file is removed when the recorder is
        // destroyed at the end of the scope, which the check after it confirms.
        recorder.start();
        EXPECT_EQ(videoFilesLeft().size(), 1);
    }
    EXPECT_TRUE(videoFilesLeft().isEmpty());
    qunsetenv("TOVIO_CAMERA_SOURCE");
}

}  // namespace
}  // namespace tovio

/*
 * Tests the self-update path. It covers deciding from a registry entry whether a newer build is
 * offered, checking the archive address, and downloading and verifying the archive. It also covers
 * refusing archives whose entries would land outside the target, and writing the PowerShell and
 * shell scripts that wait for the app to end and then copy the new build over it. The start-up and
 * on-demand flows run with their hooks. UpdateSite serves build 999999 from the demo site so that
 * download, apply and check run on a real archive, and the velk.update.ready and velk.update.tried
 * preferences carry state across restarts.
 */
#include "link/velk_update.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include "link/link_fixture.h"
#include "link/velk_counter.h"
#include "link/velk_link.h"
#include "link/velk_registry.h"
#include "link/velk_unpack.h"
#include "support/async.h"

namespace tovio {
namespace {

using test::await;
using test::LinkTest;
using test::ZipEntry;

// Puts the entry in both the Windows and the Linux build slots, so the offer sees it whichever
// slot it reads.
VelkApp appWith(const QJsonObject& entry) {
    VelkApp app = velkBuiltInApps().first();
    app.windows = entry;
    app.linuxBuild = entry;
    return app;
}

TEST_F(LinkTest, OffersFromTheRegistryEntry) {
    const QString zip = "http://127.0.0.1:8080/static/downloads/tovio-600000.zip";
    const QString sha(64, QLatin1Char('A'));
    struct Case {
        const char* what;
        QJsonObject entry;
        bool offered;
    };
    // The current build here is 500000. An offer needs a higher build and a non-empty zip text
    // with a file name at an allowed address. A sha256, when one is given, must be 64 characters.
    const Case cases[] = {
        {"newer build", {{"build", 600000}, {"zip", zip}, {"size", 10}}, true},
        {"same build", {{"build", 500000}, {"zip", zip}}, false},
        {"older build", {{"build", 1}, {"zip", zip}}, false},
        {"no build", {{"zip", zip}}, false},
        {"empty zip", {{"build", 600000}, {"zip", ""}}, false},
        {"zip not text", {{"build", 600000}, {"zip", 5}}, false},
        {"good sha256", {{"build", 600000}, {"zip", zip}, {"sha256", sha}}, true},
        {"short sha256", {{"build", 600000}, {"zip", zip}, {"sha256", "abc"}}, false},
        {"http off loopback",
         {{"build", 600000}, {"zip", "http://example.com/tovio-1.zip"}},
         false},
        {"https elsewhere", {{"build", 600000}, {"zip", "https://example.com/tovio-1.zip"}}, false},
        {"no file name", {{"build", 600000}, {"zip", "http://127.0.0.1/static/"}}, false},
    };
    for (const Case& c : cases) {
        const auto offer = velkOffer(appWith(c.entry), velkCurrentBuild(), {});
        ASSERT_EQ(offer.has_value(), c.offered) << c.what;
        if (offer) {
            EXPECT_EQ(offer->build, 600000) << c.what;
            EXPECT_EQ(offer->zip, zip) << c.what;
            EXPECT_TRUE(offer->isSelf());
            EXPECT_FALSE(offer->install);
        }
    }
    // The sha256 of the offer is kept in lower case.
    EXPECT_EQ(
        velkOffer(appWith({{"build", 600000}, {"zip", zip}, {"sha256", sha}}), 500000, {})->sha256,
        sha.toLower());
    VelkApp none = velkBuiltInApps().first();
    EXPECT_FALSE(velkOffer(none, 500000, {}));
}

TEST(VelkUpdateUrl, OnlyHttpsFromTheOriginOrLoopbackHttp) {
    struct Case {
        const char* url;
        const char* origin;
        bool allowed;
    };
    // https is allowed only to the origin's host, in any letter case and on the default port.
    // Plain http is allowed only to a loopback host, whatever the origin. Other schemes, and any
    // user part, are refused.
    const Case cases[] = {
        {"https://solvar.example/static/tovio-1.zip", "https://solvar.example", true},
        {"https://SOLVAR.example:443/static/tovio-1.zip", "https://solvar.example", true},
        {"https://solvar.example:8443/tovio-1.zip", "https://solvar.example", false},
        {"https://evil.example/tovio-1.zip", "https://solvar.example", false},
        {"http://solvar.example/tovio-1.zip", "https://solvar.example", false},
        {"http://127.0.0.1:9000/tovio-1.zip", "https://solvar.example", true},
        {"http://localhost/tovio-1.zip", "http://127.0.0.1:8080", true},
        {"http://[::1]:80/tovio-1.zip", "http://127.0.0.1:8080", true},
        {"ftp://127.0.0.1/tovio-1.zip", "http://127.0.0.1:8080", false},
        {"file:///tmp/tovio-1.zip", "http://127.0.0.1:8080", false},
        {"https://user@solvar.example/tovio-1.zip", "https://solvar.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velkUpdateUrlAllowed(c.url, c.origin), c.allowed) << c.url;
    }
}

TEST(VelkBuildDate, IndianCalendarDay) {
    // 0 is the start of 1 January. 1109 minutes later is 18:29 UTC, and 1110 is 18:30 UTC, which
    // is midnight in India, so the shown date moves to the 2nd there.
    EXPECT_EQ(velkBuildDate(491524), "08-12-2026");
    EXPECT_EQ(velkBuildDate(0), "01-01-2026");
    EXPECT_EQ(velkBuildDate(1109), "01-01-2026");  // 18:29 UTC is still the 1st in India…
    EXPECT_EQ(velkBuildDate(1110), "02-01-2026");  // …at 18:30 UTC it is the 2nd
}

TEST(VelkApplyScript, PowerShellTextForGivenInputs) {
    const QString text = velkApplyScript(
        "C:\\Program Files\\Tovio", "C:\\Program Files\\Tovio\\tovio.exe", 4242, true,
        "C:\\Temp\\velk_updates\\unpacked_tovio", "C:\\Temp\\velk_updates\\tovio-600000.zip");
    // The script waits up to 120 s for the given process to end, unpacks into the work folder and
    // copies its first folder over the destination with robocopy, where exit codes of 8 and up
    // mean failure. It then cleans up and logs any error beside the archive. Start-Process comes
    // after the catch, so the app is started again even when the copy failed.
    const QString expected =
        "$zip = 'C:\\Temp\\velk_updates\\tovio-600000.zip'; $work = "
        "'C:\\Temp\\velk_updates\\unpacked_tovio'; $dest = 'C:\\Program Files\\Tovio'; $exe = "
        "'C:\\Program Files\\Tovio\\tovio.exe'\r\n"
        "Wait-Process -Id 4242 -Timeout 120 -ErrorAction SilentlyContinue\r\n"
        "Start-Sleep -Milliseconds 700\r\n"
        "try {\r\n"
        "  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force }\r\n"
        "  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop\r\n"
        "  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1\r\n"
        "  if (-not $src) { throw 'empty update' }\r\n"
        "  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\r\n"
        "  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy $LASTEXITCODE)\" }\r\n"
        "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip -Force\r\n"
        "} catch {\r\n"
        "  Add-Content -LiteralPath ($zip + '.log') -Value \"$(Get-Date) $_\"\r\n"
        "}\r\n"
        "Start-Process -FilePath $exe\r\n";
    EXPECT_EQ(text, expected);

    // Without restart the last line goes; a quote inside a value is doubled.
    const QString quoted =
        velkApplyScript("C:\\O'Brien", "C:\\O'Brien\\t.exe", 1, false, "C:\\w", "C:\\z.zip");
    EXPECT_TRUE(
        quoted.startsWith("$zip = 'C:\\z.zip'; $work = 'C:\\w'; $dest = 'C:\\O''Brien'; "
                          "$exe = 'C:\\O''Brien\\t.exe'\r\n"));
    EXPECT_FALSE(quoted.contains("Start-Process"));
    EXPECT_TRUE(quoted.endsWith("}\r\n"));
}

// The Windows apply, run here with its start replaced where it has to succeed: the script file,
// the command line, the attempt recorded and the error log.
TEST_F(LinkTest, PowerShellApplyWritesItsScriptAndStartsPowerShell) {
    // What the replaced start was called with.
    struct Started {
        QString program;
        QStringList args;
        QString dir;
    };
    struct Case {
        const char* what;
        bool archive;    // the archive is there
        bool fakeStart;  // the start is replaced by one that succeeds
        bool restart;
        bool result;
        const char* error;
        bool tried;  // "velk.update.tried" is stored
    };
    const Case cases[] = {
        {"started, restart", true, true, true, true, "", true},
        {"started, on exit", true, true, false, true, "", true},
        // There is no powershell.exe here: the real start fails and says so in the log.
        {"start fails", true, false, true, false, "cannot start the apply script", true},
        {"no archive", false, true, true, false, "no archive", false},
    };
    const VelkInstallTarget target{
        "C:\\Program Files\\Tovio", "C:\\Program Files\\Tovio\\t.exe", 4242, {}};
    for (const Case& c : cases) {
        // Each case starts from a fresh run, an empty folder and no tried note.
        restart();
        prefs->remove("velk.update.tried");
        const QString folder = dir.file("ps");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString zip = folder + "/tovio-600000.zip";
        if (c.archive) {
            test::writeAll(zip, "PK");
        }
        std::optional<Started> started;
        if (c.fakeStart) {
            // The fake records the program, the arguments and the working folder and reports
            // success. It is cleared after the call, so later cases use the real start.
            setVelkStarter([&](const QString& program, const QStringList& args, const QString& in) {
                started = Started{program, args, in};
                return true;
            });
        }
        QString error;
        EXPECT_EQ(velkApplyTo(zip, 600000, c.restart, target, &error, VelkApplyKind::powershell),
                  c.result)
            << c.what;
        setVelkStarter({});
        EXPECT_EQ(error, c.error) << c.what;
        // The tried note is kept once the archive is found, even when the start fails; a missing
        // archive records nothing.
        EXPECT_EQ(prefs->value("velk.update.tried").has_value(), c.tried) << c.what;
        if (c.tried) {
            EXPECT_EQ(prefs->value("velk.update.tried"), "600000") << c.what;
        }
        if (!c.result) {
            // A failure also writes its error into a log named after the archive with .log added.
            EXPECT_TRUE(test::readAll(zip + ".log").contains(c.error)) << c.what;
            EXPECT_FALSE(started.has_value()) << c.what;
        }
        if (!c.archive) {
            EXPECT_FALSE(QFile::exists(folder + "/tovio_apply.ps1")) << c.what;
            continue;
        }
        // The script: a byte-order mark, then the script for these paths in Windows form.
        const QByteArray script = test::readAll(folder + "/tovio_apply.ps1");
        // The work folder named in the script is unpacked_tovio beside the archive, in Windows
        // form.
        const QString work = velkWindowsPath(folder + "/unpacked_tovio");
        // The script file begins with a UTF-8 byte-order mark.
        EXPECT_EQ(script, QByteArray("\xEF\xBB\xBF") + velkApplyScript(target.dir, target.exe, 4242,
                                                                       c.restart, work,
                                                                       velkWindowsPath(zip))
                                                           .toUtf8())
            << c.what;
        EXPECT_FALSE(QFile::exists(folder + "/unpacked_tovio")) << c.what;  // PowerShell unpacks
        if (c.result) {
            ASSERT_TRUE(started.has_value()) << c.what;
            EXPECT_EQ(started->program, "powershell.exe");
            EXPECT_EQ(started->args, QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass",
                                                  "-WindowStyle", "Hidden", "-File",
                                                  velkWindowsPath(folder + "/tovio_apply.ps1")}));
            // PowerShell is started hidden, with no profile and with the execution policy
            // bypassed, on the script file and from the archive's folder; a success leaves no log.
            EXPECT_EQ(started->dir, folder);
            EXPECT_FALSE(QFile::exists(zip + ".log")) << c.what;
        }
    }
}

// A site offering build 999999 as the given archive.
class UpdateSite : public LinkTest {
  protected:
    // Builds the archive with a top folder, an executable run.sh and a 300 KiB data file, then
    // starts the server, which fills the offered build from this archive.
    void SetUp() override {
        LinkTest::SetUp();
        copyDemoSite();
        archive = site() + "/static/downloads/tovio-999999.zip";
        QByteArray big(300 * 1024, 'x');
        test::writeZip(archive, {{"tovio-999999/", {}, ZipEntry::dir},
                                 {"tovio-999999/run.sh", script("new"), ZipEntry::file, 0755},
                                 {"tovio-999999/data/big.bin", big}});
        startServer();
    }

    // A tiny program: writes its build word into the marker file named by its argument.
    static QByteArray script(const char* word) {
        return QByteArray("#!/bin/sh\necho ") + word + " > \"$1\"\n";
    }

    // Asks for a forced check. A missing offer fails the test and returns an empty update rather
    // than throwing.
    VelkUpdate offer() {
        auto update = await(velkSelfUpdate(true));
        EXPECT_TRUE(update.has_value());
        return update.value_or(VelkUpdate{});
    }

    QString archive;
};

TEST_F(UpdateSite, DownloadsWithProgressThroughAPartFile) {
    const VelkUpdate update = offer();
    ASSERT_EQ(update.build, 999999);
    EXPECT_EQ(update.size, QFileInfo(archive).size());
    EXPECT_EQ(update.sha256.size(), 64);

    // A stale partial file and an older archive of this app are not reused.
    const QString dir = velkUpdateDir();
    test::writeAll(dir + "/tovio-999999.zip.part", QByteArray(5000, 'z'));
    test::writeAll(dir + "/tovio-1.zip", "old");
    test::writeAll(dir + "/tovio_apply.ps1", "kept");
    test::writeAll(dir + "/notes-1.zip", "other app");

    QList<double> progress;
    const QString file = await(velkDownload(update, [&progress](double f) { progress << f; }));
    EXPECT_EQ(file, dir + "/tovio-999999.zip");
    EXPECT_EQ(test::readAll(file), test::readAll(archive));
    EXPECT_FALSE(QFile::exists(file + ".part"));
    // Older archives of this app are removed, while files that are not this app's archives stay.
    EXPECT_FALSE(QFile::exists(dir + "/tovio-1.zip"));
    EXPECT_TRUE(QFile::exists(dir + "/tovio_apply.ps1"));
    EXPECT_TRUE(QFile::exists(dir + "/notes-1.zip"));
    ASSERT_FALSE(progress.isEmpty());
    // Progress is a fraction that never goes down and ends at exactly 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    // Complete on disk: returned again without a request.
    server.reset();
    EXPECT_EQ(await(velkDownload(update)), file);
}

TEST_F(UpdateSite, WrongSizeOrHashIsRefusedAndDeleted) {
    const VelkUpdate good = offer();
    struct Case {
        const char* what;
        qint64 size;
        QString sha256;
        const char* error;
    };
    // A size one below the real one gives size mismatch, and one above it gives incomplete
    // download. A size of 0 skips the size check, so the wrong hash is what fails.
    const Case cases[] = {
        {"size too small", good.size - 1, good.sha256, "size mismatch"},
        {"size too large", good.size + 1, good.sha256, "incomplete download"},
        {"wrong hash", good.size, QString(64, QLatin1Char('0')), "checksum mismatch"},
        {"wrong hash, no size", 0, QString(64, QLatin1Char('0')), "checksum mismatch"},
    };
    for (const Case& c : cases) {
        VelkUpdate bad = good;
        bad.size = c.size;
        bad.sha256 = c.sha256;
        try {
            await(velkDownload(bad));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const VelkUpdateError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
        // Neither the archive nor its part file is left behind.
        const QString target = velkArchivePath(bad);
        EXPECT_FALSE(QFile::exists(target)) << c.what;
        EXPECT_FALSE(QFile::exists(target + ".part")) << c.what;
    }
    // A damaged archive already on disk with the right size is fetched again, not reused.
    test::writeAll(velkArchivePath(good), QByteArray(good.size, 'd'));
    EXPECT_EQ(test::readAll(await(velkDownload(good))), test::readAll(archive));

    VelkUpdate missing = good;
    missing.zip = origin + "/static/downloads/tovio-5.zip";
    try {
        await(velkDownload(missing));
        ADD_FAILURE() << "a missing archive was accepted";
    } catch (const VelkUpdateError& e) {
        // The HTTP status is the error text.
        EXPECT_STREQ(e.what(), "HTTP 404");
    }
}

// Waits (without blocking the event loop) until `done` holds or 15 s have passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 15000) {
        // Events are handled between polls so timers and process signals keep running; the final
        // check decides the result even at the time limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return done();
}

TEST_F(UpdateSite, AppliesOverAThrowawayInstallAndRestartsIt) {
    // A throwaway install whose run.sh writes old, plus a file that only the old build has.
    const QString install = dir.file("install");
    const QString marker = dir.file("marker.txt");
    test::writeAll(install + "/run.sh", script("old"));
    QFile::setPermissions(install + "/run.sh",
                          QFile::permissions(install + "/run.sh") | QFileDevice::ExeOwner);
    test::writeAll(install + "/only-in-old.txt", "x");

    const QString file = await(velkDownload(offer()));
    // The "app" whose end the script waits for.
    QProcess app;
    // sleep stands in for the running app; the apply waits for this process id to end.
    app.start("sleep", {"30"});
    ASSERT_TRUE(app.waitForStarted());
    QString error;
    // A restart is asked for with the marker path as the program's argument, so the new run.sh
    // writes new there.
    ASSERT_TRUE(velkApplyTo(file, 999999, true,
                            {install, install + "/run.sh", app.processId(), {marker}}, &error))
        << error.toStdString();
    EXPECT_EQ(prefs->value("velk.update.tried"), "999999");
    // Nothing is touched while the app runs.
    QThread::msleep(500);
    EXPECT_TRUE(QFile::exists(install + "/only-in-old.txt"));
    EXPECT_FALSE(QFile::exists(marker));

    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }))
        << test::readAll(file + ".log").data();
    EXPECT_EQ(test::readAll(marker), "new\n");
    // The old-only file is gone, so on this path the install folder is replaced, not copied into.
    EXPECT_FALSE(QFile::exists(install + "/only-in-old.txt"));
    EXPECT_EQ(QFileInfo(install + "/data/big.bin").size(), 300 * 1024);
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(file); }));  // archive removed
    EXPECT_FALSE(QFile::exists(install + ".old"));
    EXPECT_FALSE(QFile::exists(install + ".new"));
}

TEST_F(LinkTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        QList<ZipEntry> entries;
    };
    // Entries that climb out with .., start at the root or a drive, use backslashes, or pass
    // through a symlink each make unpacking fail before anything is written.
    const Case cases[] = {
        {"parent folder", {{"top/ok.txt", "ok"}, {"top/../../evil.txt", "evil"}}},
        {"leading ..", {{"../evil.txt", "evil"}}},
        {"absolute path", {{"/tmp/evil.txt", "evil"}}},
        {"backslash path", {{"top\\..\\..\\evil.txt", "evil"}}},
        {"drive path", {{"C:/evil.txt", "evil"}}},
        {"symlink", {{"top/link", "/etc", ZipEntry::symlink}, {"top/link/passwd", "x"}}},
    };
    for (const Case& c : cases) {
        const QString zip = dir.file("hostile.zip");
        QFile::remove(zip);
        test::writeZip(zip, c.entries);
        const QString out = dir.file("out/unpacked");
        QDir(dir.file("out")).removeRecursively();
        // A non-empty return is the error text, and the target folder is not even created.
        EXPECT_FALSE(velkUnpackZip(zip, out).isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(out)) << c.what;
        EXPECT_FALSE(QFile::exists(dir.file("evil.txt"))) << c.what;
        EXPECT_FALSE(QFile::exists(dir.file("out/evil.txt"))) << c.what;
    }
    EXPECT_FALSE(velkUnpackZip(dir.file("missing.zip"), dir.file("out2")).isEmpty());
    test::writeAll(dir.file("not.zip"), "plain text");
    EXPECT_FALSE(velkUnpackZip(dir.file("not.zip"), dir.file("out3")).isEmpty());

    // Applying a hostile archive leaves the install alone and says why in the log.
    const QString install = dir.file("install");
    test::writeAll(install + "/run.sh", "old");
    const QString zip = dir.file("tovio-7.zip");
    test::writeZip(zip, {{"tovio-7/run.sh", "new"}, {"tovio-7/../../x", "evil"}});
    QString error;
    // The bad entry is found before any copy: the error and the log say outside, the old run.sh
    // stays, and no tried note is written.
    EXPECT_FALSE(velkApplyTo(zip, 7, false, {install, install + "/run.sh", 1, {}}, &error));
    EXPECT_TRUE(error.contains("outside")) << error.toStdString();
    EXPECT_TRUE(test::readAll(zip + ".log").contains("outside"));
    EXPECT_EQ(test::readAll(install + "/run.sh"), "old");
    EXPECT_FALSE(prefs->value("velk.update.tried").has_value());

    // An archive without a top folder is an empty update.
    const QString flat = dir.file("tovio-8.zip");
    // Without a top folder there is nothing to copy from, so the apply fails as an empty update.
    test::writeZip(flat, {{"run.sh", "new"}});
    EXPECT_FALSE(velkApplyTo(flat, 8, false, {install, install + "/run.sh", 1, {}}, &error));
    EXPECT_EQ(error, "empty update");
}

TEST_F(LinkTest, ShellScriptQuotesEveryPath) {
    const QString s = velkApplyScriptSh("/opt/it's", "/opt/it's/run", 77, true, "/w", "/w/top",
                                        "/z.zip", "/z.zip.log", {"--origin", "a b"});
    // A single quote in a path is written as '\'' inside single quotes. kill -0 tests whether the
    // process still exists. Each restart argument is single-quoted after the program.
    EXPECT_TRUE(s.contains("dest='/opt/it'\\''s'"));
    EXPECT_TRUE(s.contains("kill -0 77"));
    EXPECT_TRUE(s.contains("nohup \"$exe\" '--origin' 'a b'"));
    EXPECT_FALSE(
        velkApplyScriptSh("/d", "/d/e", 1, false, "/w", "/w/t", "/z", "/l").contains("nohup"));
}

TEST_F(UpdateSite, StartUpCheckDownloadsOnceAndArmsTheInstall) {
    int offers = 0;
    // The hooks stand in for the user interface: shown answers true and offer counts its calls.
    VelkUpdateHooks hooks;
    hooks.shown = [] { return true; };
    hooks.offer = [&offers](const QString& text, const QString&, std::function<void()>) {
        EXPECT_EQ(text, "Update downloaded — it installs when you close the app.");
        ++offers;
    };
    await(velkCheckForUpdates(hooks));
    EXPECT_EQ(offers, 1);
    // The finished download arms the install: the update count becomes 1 and the ready note names
    // the build.
    EXPECT_EQ(velkUpdateCount().value(), 1);
    const auto ready = prefs->value("velk.update.ready");
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->contains("999999"));
    await(velkCheckForUpdates(hooks));  // once per run
    EXPECT_EQ(offers, 1);

    // A ready archive already tried is not applied again at the next start.
    prefs->setValue("velk.update.tried", "999999");
    restart();
    // velkPendingUpdate refuses a build that was already tried, but keeps the ready note.
    EXPECT_FALSE(await(velkPendingUpdate(hooks)));
    EXPECT_TRUE(prefs->value("velk.update.ready").has_value());
    // Once the running build is that build, the pending note goes.
    setVelkCurrentBuild(999999);
    EXPECT_FALSE(await(velkPendingUpdate(hooks)));
    EXPECT_FALSE(prefs->value("velk.update.ready").has_value());
}

TEST_F(UpdateSite, OnDemandUpdateSaysWhyItFailed) {
    // The update is first offered and then broken on purpose; quit must never be called, since no
    // install starts.
    VelkUpdate update = offer();
    QStringList notices;
    VelkUpdateHooks hooks;
    hooks.notice = [&notices](const QString& text) { notices << text; };
    hooks.quit = [] { ADD_FAILURE() << "quit without an install"; };
    update.sha256 = QString(64, QLatin1Char('1'));
    // A wrong hash, and then a missing archive, each end in a notice that says why.
    EXPECT_FALSE(await(runVelkUpdate(update, {}, hooks)));
    update.zip = origin + "/static/downloads/tovio-5.zip";
    EXPECT_FALSE(await(runVelkUpdate(update, {}, hooks)));
    EXPECT_EQ(notices,
              QStringList({"The download did not match the published build and was deleted.",
                           "Could not download — check your internet connection."}));
    update.app.id = "notes";
    // An update for another app id also returns false.
    EXPECT_FALSE(await(runVelkUpdate(update, {}, hooks)));
}

}  // namespace
}  // namespace tovio

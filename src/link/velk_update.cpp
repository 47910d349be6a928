/*
 * Finds, downloads and installs new builds of this app from the sibling-app registry.
 * velkCheckForUpdates runs once per run. It first applies an archive that an earlier run
 * downloaded and recorded under the ready key; failing that, it asks velkSelfUpdate for an offer,
 * downloads it with velkDownload, records it, arranges an install at exit and offers a restart.
 * velkApplyTo writes a PowerShell or shell script beside the archive and starts it detached; the
 * script waits for this process to end, puts the new build in place and can start it again. The
 * tried key holds the build whose apply was started, so that build is not applied again on a later
 * start.
 */
#include "link/velk_update.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include "link/velk_counter.h"
#include "link/velk_http.h"
#include "link/velk_link.h"
#include "link/velk_link_text.h"
#include "link/velk_registry.h"
#include "link/velk_unpack.h"
#include "platform/prefs.h"

#ifndef TOVIO_BUILD_NUMBER
#define TOVIO_BUILD_NUMBER 491524
#endif

namespace tovio {

namespace {

// The watchdog first allows 30 s for a response to begin. Each chunk read with status 200 then
// restarts it with 60 s.
constexpr int kHeadTimeoutMs = 30000;
constexpr int kChunkTimeoutMs = 60000;
// The wait between showing the "Updating" notice and starting the apply.
constexpr int kPendingDelayMs = 1500;
const QString kReadyKey = QStringLiteral("velk.update.ready");
const QString kTriedKey = QStringLiteral("velk.update.tried");

// Run-wide state. pinnedBuild overrides the compiled build number. checked makes the update check
// run once. onExit holds the quit hook, so that a later install request or a reset can replace it.
struct State {
    std::optional<qint64> pinnedBuild;
    bool checked = false;
    QMetaObject::Connection onExit;
};

State& state() {
    static State s;
    return s;
}

// Anything that is not a number gives 0, and fractions are truncated. An offer at build 0 is
// therefore never newer than a non-negative current build.
qint64 whole(const QJsonValue& v) {
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : 0;
}

// A single-quoted PowerShell string with each quote doubled: it's becomes 'it''s'.
QString quotePs(const QString& value) {
    QString v = value;
    return QLatin1Char('\'') + v.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
QString quoteSh(const QString& value) {
    QString v = value;
    return QLatin1Char('\'') + v.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void appendLog(const QString& archive, const QString& text) {
    QFile log(archive + QStringLiteral(".log"));
    // The log lives beside the archive. A log that cannot be opened is skipped without a report.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + text +
                   QLatin1Char('\n'))
                      .toUtf8());
    }
}

QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives the empty text, which never equals a 64-digit checksum.
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// The archive's file name from its address: a plain name, never a path.
QString archiveName(const QString& zip) {
    const QString name = QUrl(zip).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':'))) {
        return {};
    }
    return name;
}

void dropFile(const QString& path, const char* why) {
    qWarning("velk: %s; %s deleted", why, qPrintable(path));
    QFile::remove(path);
}

}  // namespace

qint64 velkCurrentBuild() {
    // The compiled build number is used unless setVelkCurrentBuild has pinned another one.
    return state().pinnedBuild.value_or(qint64(TOVIO_BUILD_NUMBER));
}

void setVelkCurrentBuild(qint64 build) {
    state().pinnedBuild = build;
}

QString velkPlatformKey() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

bool velkUpdateUrlAllowed(const QString& url, const QString& origin) {
    const QUrl u(url, QUrl::StrictMode);
    // Addresses carrying user info are refused.
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = u.scheme().toLower();
    // Plain http is allowed only to loopback hosts.
    if (scheme == QLatin1String("http")) {
        return isLoopback(u.host());
    }
    if (scheme != QLatin1String("https")) {
        return false;
    }
    const QUrl o(origin);
    return o.scheme().toLower() == QLatin1String("https") &&
           o.host().compare(u.host(), Qt::CaseInsensitive) == 0 && o.port(443) == u.port(443);
}

std::optional<VelkUpdate> velkOffer(const VelkApp& app, qint64 current, const QStringList&,
                                    bool install) {
    // Only the entry for this platform counts. There is no offer when that entry is missing, is
    // not newer, lacks a zip address, or carries a malformed checksum.
    const std::optional<QJsonObject>& entry =
        velkPlatformKey() == QLatin1String("windows") ? app.windows : app.linuxBuild;
    if (!entry) {
        return std::nullopt;
    }
    const qint64 build = whole(entry->value(QLatin1String("build")));
    if (build <= current) {
        return std::nullopt;
    }
    const QJsonValue zip = entry->value(QLatin1String("zip"));
    if (!zip.isString() || zip.toString().isEmpty()) {
        return std::nullopt;
    }
    VelkUpdate update;
    update.app = app;
    update.build = build;
    update.zip = zip.toString();
    update.size = whole(entry->value(QLatin1String("size")));
    update.install = install;
    const QJsonValue sha = entry->value(QLatin1String("sha256"));
    if (!sha.isUndefined() && !sha.isNull()) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
        if (!sha.isString() || !hex.match(sha.toString()).hasMatch()) {
            return std::nullopt;  // a checksum that cannot be checked is no offer
        }
        // The checksum is lower-cased so that it compares equal to QCryptographicHash's hex
        // output, which is lower case.
        update.sha256 = sha.toString().toLower();
    }
    if (!velkUpdateUrlAllowed(update.zip, velkEnv().origin) || archiveName(update.zip).isEmpty()) {
        qWarning("velk: update address refused: %s", qPrintable(update.zip));
        return std::nullopt;
    }
    return update;
}

QCoro::Task<std::optional<VelkUpdate>> velkSelfUpdate(bool force) {
    // The stored registry is loaded first, then refreshed; a forced refresh always fetches anew.
    co_await ensureVelkRegistry();
    co_await refreshVelkRegistry(force);
    const std::optional<VelkApp> self = velkAppById(QLatin1String(velkSelfId));
    if (!self) {
        co_return std::nullopt;
    }
    co_return velkOffer(*self, velkCurrentBuild(), velkDeviceAbis());
}

QList<VelkUpdate> velkOtherUpdates() {
    return {};
}

VelkCounter& velkUpdateCount() {
    static VelkCounter counter;
    return counter;
}

QString velkBuildDate(qint64 build) {
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    // The build number counts minutes from a fixed base moment, and 330 minutes are added before
    // the day is taken. For example, build 1110 gives 1440 minutes, which is one day after the
    // base.
    const QDate day = base.addSecs((build + 330) * 60).date();
    return day.toString(QStringLiteral("dd-MM-yyyy"));
}

QString velkApplyScript(const QString& dest, const QString& exe, qint64 pid, bool restart,
                        const QString& work, const QString& zip) {
    const QString nl = QStringLiteral("\r\n");
    QString s;
    s += QStringLiteral("$zip = ") + quotePs(zip) + QStringLiteral("; $work = ") + quotePs(work) +
         QStringLiteral("; $dest = ") + quotePs(dest) + QStringLiteral("; $exe = ") + quotePs(exe) +
         nl;
    // The script waits at most 120 s for this process to end, then pauses another 0.7 s before
    // touching any files.
    s += QStringLiteral("Wait-Process -Id ") + QString::number(pid) +
         QStringLiteral(" -Timeout 120 -ErrorAction SilentlyContinue") + nl;
    s += QStringLiteral("Start-Sleep -Milliseconds 700") + nl;
    s += QStringLiteral("try {") + nl;
    s += QStringLiteral(
             "  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force "
             "}") +
         nl;
    s += QStringLiteral(
             "  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop") +
         nl;
    // The first folder inside the unpacked archive is taken as the build to copy.
    s += QStringLiteral(
             "  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1") +
         nl;
    s += QStringLiteral("  if (-not $src) { throw 'empty update' }") + nl;
    s += QStringLiteral(
             "  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null") +
         nl;
    // Robocopy exit codes of 8 and above are treated as a failed copy. Any error inside the try is
    // appended to the archive's .log file.
    s += QStringLiteral(
             "  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy $LASTEXITCODE)\" }") +
         nl;
    s += QStringLiteral(
             "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip "
             "-Force") +
         nl;
    s += QStringLiteral("} catch {") + nl;
    s +=
        QStringLiteral("  Add-Content -LiteralPath ($zip + '.log') -Value \"$(Get-Date) $_\"") + nl;
    s += QStringLiteral("}") + nl;
    // The restart line comes after the try/catch, so it runs even when the copy failed.
    if (restart) {
        s += QStringLiteral("Start-Process -FilePath $exe") + nl;
    }
    return s;
}

QString velkApplyScriptSh(const QString& dest, const QString& exe, qint64 pid, bool restart,
                          const QString& work, const QString& src, const QString& zip,
                          const QString& log, const QStringList& args) {
    QString s;
    s += QStringLiteral("#!/bin/sh\n");
    s += QStringLiteral("zip=") + quoteSh(zip) + QStringLiteral("; work=") + quoteSh(work) +
         QStringLiteral("; src=") + quoteSh(src) + QStringLiteral("\n");
    s += QStringLiteral("dest=") + quoteSh(dest) + QStringLiteral("; exe=") + quoteSh(exe) +
         QStringLiteral("; log=") + quoteSh(log) + QStringLiteral("\n");
    s += QStringLiteral("new=\"$dest.new\"; old=\"$dest.old\"\n");
    s += QStringLiteral("fail() { printf '%s %s\\n' \"$(date)\" \"$1\" >> \"$log\"; }\n");
    // Wait up to 120 s for the app to end.
    s += QStringLiteral("i=0\nwhile kill -0 ") + QString::number(pid) +
         QStringLiteral(" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.2; i=$((i + 1)); done\n");
    s += QStringLiteral("sleep 0.7\n");
    // The new build is copied beside the install first; the install is swapped only when the
    // copy is complete, and the old one is put back if the swap fails half-way.
    s += QStringLiteral("rm -rf \"$new\" \"$old\"\n");
    // Each failed step undoes the earlier ones and logs a reason. The work folder and the archive
    // are deleted only after a full swap.
    s += QStringLiteral(
        "if ! cp -R -p \"$src\" \"$new\"; then\n"
        "  rm -rf \"$new\"; fail 'copy failed'\n"
        "elif ! mv \"$dest\" \"$old\"; then\n"
        "  rm -rf \"$new\"; fail 'install folder cannot be moved aside'\n"
        "elif ! mv \"$new\" \"$dest\"; then\n"
        "  mv \"$old\" \"$dest\"; rm -rf \"$new\"; fail 'new build cannot be moved in'\n"
        "else\n"
        "  rm -rf \"$old\" \"$work\"; rm -f \"$zip\"\n"
        "fi\n");
    // The app is started from the install folder with its original arguments, whether or not the
    // swap succeeded.
    if (restart) {
        QString line = QStringLiteral("cd \"$dest\" && nohup \"$exe\"");
        for (const QString& arg : args) {
            line += QLatin1Char(' ') + quoteSh(arg);
        }
        s += line + QStringLiteral(" >/dev/null 2>&1 &\n");
    }
    return s;
}

QString velkUpdateDir() {
    // Uses the environment's temp folder when one is set, otherwise the system temp folder.
    QString base = velkEnv().tempDir;
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    const QString dir = QDir(base).filePath(QStringLiteral("velk_updates"));
    QDir().mkpath(dir);
    return dir;
}

QString velkArchivePath(const VelkUpdate& update) {
    const QString name = archiveName(update.zip);
    return name.isEmpty() ? QString() : QDir(velkUpdateDir()).filePath(name);
}

QCoro::Task<QString> velkDownload(VelkUpdate update, VelkProgress onProgress) {
    if (!velkUpdateUrlAllowed(update.zip, velkEnv().origin)) {
        throw VelkUpdateError("refused address: " + update.zip.toStdString());
    }
    const QString name = archiveName(update.zip);
    if (name.isEmpty()) {
        throw VelkUpdateError("no archive name in " + update.zip.toStdString());
    }
    const QString dir = velkUpdateDir();
    // Older archives and partial downloads of this app go; the apply scripts stay.
    const QString prefix = QLatin1String(velkSelfId) + QLatin1Char('-');
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString fn = f.fileName();
        if (fn.startsWith(prefix) && fn != name && !fn.endsWith(QLatin1String(".ps1")) &&
            !fn.endsWith(QLatin1String(".sh"))) {
            QFile::remove(f.filePath());
        }
    }
    const QString target = QDir(dir).filePath(name);
    const QFileInfo existing(target);
    // A stored archive is reused when its size fits, or no size is known, and its checksum
    // matches, or none is given. Otherwise a mismatching file is deleted and downloaded again.
    if (existing.exists() && (update.size == 0 || existing.size() == update.size)) {
        if (update.sha256.isEmpty() || fileSha256(target) == update.sha256) {
            co_return target;
        }
        dropFile(target, "stored archive does not match its checksum");
    }
    const QString part = target + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw VelkUpdateError("cannot write " + part.toStdString());
    }

    QNetworkRequest request = VelkHttp::request(QUrl(update.zip));
    request.setRawHeader("Accept", "*/*");
    QNetworkReply* reply = VelkHttp::manager().get(request);
    // The 1 MiB read buffer limits how much of the download the reply holds in memory.
    reply->setReadBufferSize(1024 * 1024);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    qint64 total = update.size;
    bool timedOut = false;
    bool failed = false;  // writing, or more bytes than announced
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // timedOut tells a watchdog abort apart from the abort that take makes.
    QObject::connect(&watchdog, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    watchdog.start(kHeadTimeoutMs);
    auto take = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body of a response that is not 200 is read and thrown away, so nothing from it
        // reaches the file.
        if (status != 200 || failed) {
            reply->readAll();
            return;
        }
        watchdog.start(kChunkTimeoutMs);
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(256 * 1024);
            received += chunk.size();
            hash.addData(chunk);
            // More bytes than the announced size stop the download at once. For example, with a
            // size of 10 MB the read that takes the total to 10 MB plus one byte aborts.
            if (out.write(chunk) != chunk.size() || (update.size > 0 && received > update.size)) {
                failed = true;
                reply->abort();
                return;
            }
        }
        // Progress uses the announced size or the Content-Length, capped at 1; for example 3 MiB
        // of 12 MiB reports 0.25.
        if (total > 0 && onProgress) {
            onProgress(std::min(1.0, double(received) / double(total)));
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            // Content-Length only replaces the total used for progress; the size checks use
            // update.size.
            total = length.toLongLong();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // finished may already have been emitted, and waiting on it then would never return.
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
    watchdog.stop();
    // The handlers capture this coroutine's locals by reference, so they are cut off before the
    // reply can outlive them. The final take reads whatever is still buffered.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    take();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    reply->deleteLater();
    out.close();

    auto fail = [&part](const std::string& why) {
        QFile::remove(part);
        return VelkUpdateError(why);
    };
    if (timedOut) {
        throw fail("time-out");
    }
    if (failed) {
        throw fail(update.size > 0 && received > update.size ? "size mismatch"
                                                             : "cannot write the download");
    }
    // Status 0 means no HTTP response arrived. Connection and proxy errors, which Qt numbers below
    // ContentAccessDenied, count as network failures; HTTP errors are left to the status test.
    if (status == 0 ||
        (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        throw fail("network failure");
    }
    if (status != 200) {
        throw fail("HTTP " + std::to_string(status));
    }
    if (update.size > 0 && received != update.size) {
        throw fail("incomplete download");
    }
    if (!update.sha256.isEmpty() && QString::fromLatin1(hash.result().toHex()) != update.sha256) {
        qWarning("velk: the downloaded archive does not match its checksum");
        throw fail("checksum mismatch");
    }
    // QFile::rename does not overwrite an existing file, so any old target is removed first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        throw fail("cannot rename the download");
    }
    co_return target;
}

VelkInstallTarget velkRunningInstall() {
    // The program's own path is dropped from the arguments, so only the user's arguments are
    // passed on a restart.
    return {QCoreApplication::applicationDirPath(), QCoreApplication::applicationFilePath(),
            QCoreApplication::applicationPid(), QCoreApplication::arguments().mid(1)};
}

namespace {

// What an apply starts: the script written beside the archive and the command that runs it.
struct ApplyRun {
    QString script;
    QByteArray text;
    QString program;
    QStringList args;
};

// PowerShell unpacks and copies after the app has ended; its script starts with a UTF-8
// byte-order mark so that Windows PowerShell reads it as UTF-8.
ApplyRun powershellRun(const QString& archive, const QString& dir, const QString& work,
                       bool restart, const VelkInstallTarget& target) {
    ApplyRun run;
    // The script has a fixed name per app, so each apply overwrites the last one.
    run.script = QDir(dir).filePath(QLatin1String(velkSelfId) + QStringLiteral("_apply.ps1"));
    run.text = QByteArray("\xEF\xBB\xBF") +
               velkApplyScript(velkWindowsPath(target.dir), velkWindowsPath(target.exe), target.pid,
                               restart, velkWindowsPath(work), velkWindowsPath(archive))
                   .toUtf8();
    run.program = QStringLiteral("powershell.exe");
    run.args = QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                           QStringLiteral("Bypass"),     QStringLiteral("-WindowStyle"),
                           QStringLiteral("Hidden"),     QStringLiteral("-File"),
                           velkWindowsPath(run.script)};
    return run;
}

// The archive is checked and unpacked here, before the app ends, so that a bad archive never
// touches the install; the shell script only swaps the folders. Empty with the reason in `why`
// when the archive is refused.
std::optional<ApplyRun> shellRun(const QString& archive, const QString& dir, const QString& work,
                                 bool restart, const VelkInstallTarget& target, QString* why) {
    // velkUnpackZip refuses a destination that already exists, so a leftover work folder is
    // removed first.
    if (QFileInfo::exists(work) && !QDir(work).removeRecursively()) {
        *why = QStringLiteral("cannot remove the old unpack folder");
        return std::nullopt;
    }
    const QString problem = velkUnpackZip(archive, work);
    if (!problem.isEmpty()) {
        *why = QStringLiteral("unpack failed: ") + problem;
        return std::nullopt;
    }
    // Folders are sorted by name, and only the first one is taken as the build.
    const QStringList tops = QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (tops.isEmpty()) {
        QDir(work).removeRecursively();
        *why = QStringLiteral("empty update");
        return std::nullopt;
    }
    const QString src = QDir(work).filePath(tops.first());
    ApplyRun run;
    run.script = QDir(dir).filePath(QLatin1String(velkSelfId) + QStringLiteral("_apply.sh"));
    // cleanPath strips a trailing slash, so for "/opt/app/" the script's "$dest.new" becomes
    // "/opt/app.new" beside the install rather than a folder inside it.
    run.text = velkApplyScriptSh(QDir::cleanPath(target.dir), target.exe, target.pid, restart, work,
                                 src, archive, archive + QStringLiteral(".log"), target.args)
                   .toUtf8();
    run.program = QStringLiteral("/bin/sh");
    run.args = QStringList{run.script};
    return run;
}

VelkStarter& starter() {
    // When a starter is set, it replaces QProcess::startDetached.
    static VelkStarter start;
    return start;
}

}  // namespace

QString velkWindowsPath(const QString& path) {
    QString out = path;
    return out.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

VelkApplyKind velkApplyKindHere() {
#ifdef Q_OS_WIN
    return VelkApplyKind::powershell;
#else
    return VelkApplyKind::shell;
#endif
}

void setVelkStarter(VelkStarter start) {
    starter() = std::move(start);
}

bool velkApplyTo(const QString& archive, qint64 build, bool restart,
                 const VelkInstallTarget& target, QString* error, VelkApplyKind kind) {
    const QString dir = QFileInfo(archive).absolutePath();
    // The work folder sits beside the archive, named "unpacked_" followed by this app's id.
    const QString work =
        QDir(dir).filePath(QStringLiteral("unpacked_") + QLatin1String(velkSelfId));
    auto refuse = [&](const QString& why) {
        // Each refusal is appended to the archive's log and copied to `error` when one is given.
        appendLog(archive, why);
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!QFileInfo::exists(archive)) {
        return refuse(QStringLiteral("no archive"));
    }
    std::optional<ApplyRun> run;
    if (kind == VelkApplyKind::powershell) {
        run = powershellRun(archive, dir, work, restart, target);
    } else {
        QString why;
        run = shellRun(archive, dir, work, restart, target, &why);
        if (!run) {
            return refuse(why);
        }
    }
    QFile file(run->script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(run->text) != run->text.size()) {
        return refuse(QStringLiteral("cannot write the apply script"));
    }
    file.close();
    // The build is marked as tried before the script starts, so velkPendingUpdate skips it on
    // later runs even if the start below fails.
    if (Prefs* prefs = velkEnv().prefs) {
        prefs->setValue(kTriedKey, QString::number(build));
    }
    const bool started = starter() ? starter()(run->program, run->args, dir)
                                   : QProcess::startDetached(run->program, run->args, dir);
    if (!started) {
        return refuse(QStringLiteral("cannot start the apply script"));
    }
    return true;
}

bool velkApply(const QString& archive, qint64 build, bool restart) {
    return velkApplyTo(archive, build, restart, velkRunningInstall());
}

void velkInstallOnExit(const QString& archive, qint64 build) {
    // Any earlier quit hook is replaced, so only the latest archive is applied at exit, and
    // without a restart.
    QObject::disconnect(state().onExit);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    state().onExit = QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                                      [archive, build] { velkApply(archive, build, false); });
}

QCoro::Task<bool> velkPendingUpdate(VelkUpdateHooks hooks) {
    Prefs* prefs = velkEnv().prefs;
    if (!prefs) {
        co_return false;
    }
    const QJsonObject ready =
        QJsonDocument::fromJson(prefs->value(kReadyKey).value_or(QStringLiteral("{}")).toUtf8())
            .object();
    const qint64 build = whole(ready.value(QLatin1String("build")));
    const QString path = ready.value(QLatin1String("path")).toString();
    // A recorded archive is applied only when it is newer than the running build, is still present
    // as a file, and has not been tried yet.
    if (build > velkCurrentBuild() && !path.isEmpty() && QFileInfo(path).isFile()) {
        if (prefs->value(kTriedKey).value_or(QString()).toLongLong() == build) {
            co_return false;
        }
        if (hooks.shown && hooks.shown() && hooks.notice) {
            hooks.notice(rt(QStringLiteral("Updating to the new version…")));
        }
        QTimer delay;
        delay.setSingleShot(true);
        delay.start(kPendingDelayMs);
        co_await delay;
        if (!velkApply(path, build, true)) {
            co_return false;
        }
        if (hooks.quit) {
            hooks.quit();
        }
        co_return true;
    }
    // A record for a build that is not newer, or whose file is gone, is deleted. A record that was
    // already tried is kept.
    prefs->remove(kReadyKey);
    co_return false;
}

QCoro::Task<void> velkCheckForUpdates(VelkUpdateHooks hooks) {
    if (state().checked) {
        co_return;
    }
    // checked is set before the first await, so a second call returns at once. When the app is not
    // shown, the whole check is skipped for this run.
    state().checked = true;
    if (hooks.shown && !hooks.shown()) {
        co_return;
    }
    const bool applying = co_await velkPendingUpdate(hooks);
    if (applying) {
        co_return;
    }
    const std::optional<VelkUpdate> update = co_await velkSelfUpdate(false);
    const QList<VelkUpdate> others = velkOtherUpdates();
    const auto waiting =
        std::count_if(others.begin(), others.end(), [](const VelkUpdate& u) { return !u.install; });
    // The count is the other updates that are not installing, plus one when this app has an offer.
    velkUpdateCount().set(static_cast<int>(waiting) + (update ? 1 : 0));
    if (!update || (hooks.shown && !hooks.shown())) {
        co_return;
    }
    QString archive;
    try {
        archive = co_await velkDownload(*update);
    } catch (const std::exception& e) {
        qWarning("velk: update download failed: %s", e.what());
        co_return;
    }
    if (Prefs* prefs = velkEnv().prefs) {
        // The ready record lets a later start apply this archive through velkPendingUpdate if the
        // install at exit does not happen.
        QJsonObject ready{{QStringLiteral("build"), update->build},
                          {QStringLiteral("path"), archive}};
        prefs->setValue(kReadyKey,
                        QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
    }
    velkInstallOnExit(archive, update->build);
    if (hooks.shown && hooks.shown() && hooks.offer) {
        const qint64 build = update->build;
        // Only the quit hook is copied into the restart callback, which may run after this
        // coroutine has finished.
        auto quit = hooks.quit;
        hooks.offer(rt(QStringLiteral("Update downloaded — it installs when you close the app.")),
                    rt(QStringLiteral("Restart now")), [archive, build, quit] {
                        if (velkApply(archive, build, true) && quit) {
                            quit();
                        }
                    });
    }
}

QCoro::Task<bool> runVelkUpdate(VelkUpdate update, VelkProgress onProgress, VelkUpdateHooks hooks) {
    // Only this app's own update is downloaded and installed here.
    if (!update.isSelf()) {
        co_return false;
    }
    QString archive;
    QString problem;
    try {
        archive = co_await velkDownload(update, onProgress);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (archive.isEmpty()) {
        if (hooks.notice && (!hooks.shown || hooks.shown())) {
            // These texts must match the error messages thrown in velkDownload exactly, or every
            // failure is reported as a connection problem.
            const bool mismatch = problem == QLatin1String("checksum mismatch") ||
                                  problem == QLatin1String("size mismatch");
            hooks.notice(
                mismatch
                    ? rt(QStringLiteral(
                          "The download did not match the published build and was deleted."))
                    : rt(QStringLiteral("Could not download — check your internet connection.")));
        }
        co_return false;
    }
    if (!velkApply(archive, update.build, true)) {
        if (hooks.notice && (!hooks.shown || hooks.shown())) {
            hooks.notice(rt(QStringLiteral("Could not install the update.")));
        }
        co_return false;
    }
    if (hooks.quit) {
        hooks.quit();
    }
    co_return true;
}

void resetVelkUpdate() {
    // Drops the quit hook and the once-per-run flag, and sets the update count back to zero.
    QObject::disconnect(state().onExit);
    state().checked = false;
    velkUpdateCount().set(0);
}

}  // namespace tovio

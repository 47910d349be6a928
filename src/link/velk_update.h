#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include "link/velk_apps.h"

namespace tovio {

class VelkCounter;

// One offered update (immutable).
struct VelkUpdate {
    VelkApp app;
    qint64 build = 0;
    qint64 size = 0;  // expected archive size in bytes; 0 when the registry gives none
    QString zip;      // absolute URL of the zip archive
    bool install = false;
    QString sha256;  // expected SHA-256 of the archive in lower-case hex; empty when not given

    bool isSelf() const { return app.id == QLatin1String(velkSelfId); }
};

// This build's number: minutes since 2026-01-01 00:00 UTC when it was built.
qint64 velkCurrentBuild();
// Pins the build number (tests, and a build that wants to present itself older).
void setVelkCurrentBuild(qint64 build);

// The registry member that carries this system's published build: "windows" or "linux".
QString velkPlatformKey();

// The offer in `app`'s entry for this system, or none: a build above `current` with a
// non-empty "zip". A "sha256" member, when present, must be 64 hexadecimal digits, else there
// is no offer.
std::optional<VelkUpdate> velkOffer(const VelkApp& app, qint64 current, const QStringList& abis,
                                    bool install = false);

// The offer for this app after the registry is loaded and refreshed (`force` as there).
QCoro::Task<std::optional<VelkUpdate>> velkSelfUpdate(bool force = false);
// Offers for the other sibling apps: none in this build.
QList<VelkUpdate> velkOtherUpdates();

// The number of updates waiting (badge of the apps button).
VelkCounter& velkUpdateCount();

// The Indian calendar date of a build as day-month-year ("08-12-2026" for 491524).
QString velkBuildDate(qint64 build);

// Whether an archive may be fetched from `url`: https on the platform's origin host, or plain
// http only on a loopback host.
bool velkUpdateUrlAllowed(const QString& url, const QString& origin);

// The PowerShell apply script (Windows), lines ending in CR LF.
QString velkApplyScript(const QString& dest, const QString& exe, qint64 pid, bool restart,
                        const QString& work, const QString& zip);
// The shell apply script (Linux): waits for process `pid` to end, copies the already unpacked
// and checked top folder `src` beside `dest`, swaps it in (the old install is kept until the
// new one is in place and put back on any failure), logs failures to `log`, removes `work`
// and `zip` on success, and with `restart` starts `exe` again with `args`.
QString velkApplyScriptSh(const QString& dest, const QString& exe, qint64 pid, bool restart,
                          const QString& work, const QString& src, const QString& zip,
                          const QString& log, const QStringList& args = {});

// The download folder (created): the temporary folder and "velk_updates".
QString velkUpdateDir();
// Where `update`'s archive is stored: the download folder and the last segment of its URL.
QString velkArchivePath(const VelkUpdate& update);

// A failed download or apply; `what()` says why in English ("HTTP 404", "incomplete
// download", "size mismatch", "checksum mismatch", ...).
class VelkUpdateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Receives the fraction received so far, from 0 to 1.
using VelkProgress = std::function<void(double)>;

// Downloads `update`'s archive into the download folder through a ".part" file renamed when
// complete, and returns its path. An archive already there with the right size (and hash) is
// returned without a request. Throws VelkUpdateError; a wrong size or hash deletes the file.
QCoro::Task<QString> velkDownload(VelkUpdate update, VelkProgress onProgress = {});

// Where an apply installs: the install folder, the program to restart and the process to wait
// for. `velkApply` uses the running program's.
struct VelkInstallTarget {
    QString dir;
    QString exe;
    qint64 pid = 0;
    QStringList args;  // the program's arguments, given again on a restart (Linux)
};
VelkInstallTarget velkRunningInstall();

// How an apply is carried out: the PowerShell script that unpacks and copies after the app has
// ended (Windows), or the shell script that swaps in a folder unpacked beforehand.
enum class VelkApplyKind { powershell, shell };
// The kind this system uses.
VelkApplyKind velkApplyKindHere();
// `path` with backslashes for separators, as Windows writes it.
QString velkWindowsPath(const QString& path);

// Starts `program` with `args` as a detached process in `dir`; false when it did not start.
using VelkStarter =
    std::function<bool(const QString& program, const QStringList& args, const QString& dir)>;
// Replaces how an apply starts its script (tests); empty: a detached process.
void setVelkStarter(VelkStarter start);

// Starts installing `archive` (build `build`): checks and unpacks it (shell), writes the apply
// script beside it, stores "velk.update.tried" and starts the script as a detached process.
// Returns false, with the reason in `error` and the error log written, when it could not start;
// the install is then untouched. The caller ends the app afterwards when `restart` is set.
bool velkApplyTo(const QString& archive, qint64 build, bool restart,
                 const VelkInstallTarget& target, QString* error = nullptr,
                 VelkApplyKind kind = velkApplyKindHere());
bool velkApply(const QString& archive, qint64 build, bool restart);

// What the update check needs from the screen that started it.
struct VelkUpdateHooks {
    std::function<bool()> shown;  // the calling screen is still shown
    // A short message bar.
    std::function<void(const QString& text)> notice;
    // A persistent message bar with one action.
    std::function<void(const QString& text, const QString& action, std::function<void()> run)>
        offer;
    // Ends the app (exit code 0) after an apply with restart.
    std::function<void()> quit;
};

// The once-per-run start-up check: applies a pending archive not yet tried, else looks for an
// offer, downloads it, arms the install on exit and offers "Restart now". Never throws.
QCoro::Task<void> velkCheckForUpdates(VelkUpdateHooks hooks);
// A pending archive of a newer build not yet tried is being applied now (the app ends).
QCoro::Task<bool> velkPendingUpdate(VelkUpdateHooks hooks);
// Makes the app's exit apply `archive` (one exit action at a time).
void velkInstallOnExit(const QString& archive, qint64 build);
// Downloads with progress and applies with restart; false (after the message bar "Could not
// download — check your internet connection.") when the download fails. The caller shows the
// progress dialog around it.
QCoro::Task<bool> runVelkUpdate(VelkUpdate update, VelkProgress onProgress, VelkUpdateHooks hooks);

// Forgets this run's check and exit action (tests).
void resetVelkUpdate();

}  // namespace tovio

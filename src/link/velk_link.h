#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tovio {

class Prefs;
struct VelkApp;

// Where the link library works: the platform's web origin, the preference store and the
// folders it keeps files in. Set once by the app at start (tests set their own). The
// environment variable TOVIO_LINK_ORIGIN, when set, replaces the origin; without any origin
// the link uses TOVIO_ORIGIN.
struct VelkEnv {
    QString origin;  // e.g. "https://solvar.example"; no trailing "/"
    Prefs* prefs = nullptr;
    QString supportDir;  // the app's application-support folder (content files)
    QString tempDir;     // the user's temporary folder (update downloads)
};
void setVelkEnv(const VelkEnv& env);
const VelkEnv& velkEnv();
// The origin followed by `path` (which starts with "/").
QString velkUrl(const QString& path);

// A user's details shared with the sibling apps: text keys to text values.
using VelkProfile = QMap<QString, QString>;

// The nine shared keys in their fixed order, with the English label of each (shown via `rt`).
struct VelkProfileKey {
    const char* key;
    const char* label;
};
inline constexpr std::array<VelkProfileKey, 9> velkProfileKeys{{
    {"name", "Name"},
    {"dob", "Date of birth"},
    {"mobile", "Mobile"},
    {"business", "Business"},
    {"vehicle", "Vehicle no."},
    {"plot_l", "Plot length (ft)"},
    {"plot_b", "Plot breadth (ft)"},
    {"bearing", "Bearing (°)"},
    {"facing", "Facing"},
}};

// The profile file shared by the sibling apps: "SOLVAR/profile.json" in the application-data
// folder ("APPDATA"; elsewhere than Windows, "APPDATA" when set, else the user's data folder).
// None when there is no such folder.
std::optional<QString> velkProfileFile();

// The compact JSON text this app writes: each shared key with a non-blank value (trimmed), in
// the keys' order, then "_at" (milliseconds since 1970 as text) and "_by" ("tovio").
QByteArray velkProfileJson(const VelkProfile& profile, qint64 nowMs);

// Writes the profile file (through a temporary file renamed over it, so that a reader or a
// second writer never sees half a file) and returns the number of other sibling apps; 0 when
// writing fails.
int shareVelkProfile(const VelkProfile& profile);

// The profile file's members as texts; empty when there is no file or it is not a JSON object
// (a broken or foreign file is ignored with a warning).
VelkProfile loadVelkProfile();

// The ids of the apps that count as present on this machine: every app of the current list.
QSet<QString> installedVelkApps();

// The app's web page with "do=home&from=tovio", for `openVelkApp`.
QString velkAppLaunchUrl(const VelkApp& app);
// Opens the app's web page in the default browser; false when the launch fails.
bool openVelkApp(const VelkApp& app);

// The link that started the app; this build never receives one.
struct VelkLinkIn {
    QString kind;  // "share" marks a share
    QMap<QString, QString> params;
};
VelkLinkIn initialVelkLink();

// Processor types used to pick packages; this build has none.
QStringList velkDeviceAbis();

// One file shared in from another app (immutable).
struct VelkSharedFile {
    QString path;  // full path on disk
    QString name;  // file name shown and sent
    QString mime;  // media type; may be empty

    // Whether the text after the last "." of `name`, in lower case, is one of `extensions`
    // (a name without a dot tests its whole text).
    static bool hasExtension(const QString& name, const QStringList& extensions);
};

// One share from another app (immutable).
struct VelkShare {
    QString text;
    QList<VelkSharedFile> files;
};

// The description of `app` in the current language: its translated description when there is
// one, else `rt` of its English description.
QString velkAbout(const VelkApp& app);

}  // namespace tovio

/*
 * Provides helpers for link-library tests: a libarchive zip writer, whole-file read and write, and
 * the LinkTest fixture's lifecycle. SetUp makes a Prefs file in the test folder, redirects APPDATA
 * there and aims the origin at a closed local port before calling restart. restart resets the
 * registry, update, content and places state, pins the build at 500000 and installs a fresh
 * environment. startServer and goOffline change only the origin and reinstall the environment, so
 * module state survives them. TearDown clears the environment and APPDATA, then resets the modules
 * again.
 */
#include "link/link_fixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "link/velk_content.h"
#include "link/velk_link.h"
#include "link/velk_places.h"
#include "link/velk_registry.h"
#include "link/velk_update.h"

namespace tovio::test {

// Only the open call is asserted. Directories get 0755 and symlinks 0777, with the link target
// taken from data; regular files get the entry's own mode and size. A header is written for every
// entry, and data only for non-empty regular files.
void writeZip(const QString& path, const QList<ZipEntry>& entries) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        if (e.kind == ZipEntry::dir) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.kind == ZipEntry::symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.constData());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
            // The size must be set before the header is written, since the header records it and
            // the data written next must match it.
            archive_entry_set_size(entry, e.data.size());
        }
        archive_write_header(a, entry);
        if (e.kind == ZipEntry::file && !e.data.isEmpty()) {
            archive_write_data(a, e.data.constData(), static_cast<size_t>(e.data.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A missing or unreadable file yields an empty array, so callers cannot tell it apart from an
// empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first. ASSERT_TRUE in a void function returns early, so nothing is
// written when opening fails.
void writeAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

void LinkTest::SetUp() {
    prefs = std::make_unique<Prefs>(dir.file(QStringLiteral("prefs.ini")));
    // APPDATA is pointed inside the test folder before restart installs the environment.
    qputenv("APPDATA", dir.file(QStringLiteral("appdata")).toUtf8());
    origin = QStringLiteral("http://127.0.0.1:9");
    restart();
}

void LinkTest::TearDown() {
    setVelkEnv({});
    qunsetenv("APPDATA");
    restart();
}

void LinkTest::restart() {
    resetVelkRegistry();
    resetVelkUpdate();
    resetVelkContent();
    VelkPlaces::instance().reset();
    VelkPlaces::instance().setClock({});
    // The build is pinned again on every restart, so a test that changed it starts the next run at
    // 500000.
    setVelkCurrentBuild(500000);
    // The environment is the origin, the fixture-owned Prefs, the support folder and the temporary
    // folder; the Prefs pointer stays valid because the fixture keeps the unique_ptr.
    setVelkEnv({origin, prefs.get(), dir.file(QStringLiteral("support")), temp()});
}

// Each file keeps its path below the demo site, e.g. from/help/tovio.json becomes
// site()/help/tovio.json. QFile::copy does not overwrite an existing target, so calling this twice
// fails the assert.
void LinkTest::copyDemoSite() {
    const QString from =
        qEnvironmentVariable("TOVIO_SOURCE_DIR") + QStringLiteral("/server/demo-site");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = site() + file.mid(from.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(file, to)) << file.toStdString();
    }
}

// The origin comes from the running server. Only the environment is reinstalled, with no restart,
// so anything the modules stored earlier in the test is kept.
void LinkTest::startServer() {
    server = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--site"), site()}, false);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    origin = server->origin();
    setVelkEnv({origin, prefs.get(), dir.file(QStringLiteral("support")), temp()});
}

// Uses the same closed-port origin as SetUp, so later requests get no answer.
void LinkTest::goOffline() {
    origin = QStringLiteral("http://127.0.0.1:9");
    setVelkEnv({origin, prefs.get(), dir.file(QStringLiteral("support")), temp()});
}

}  // namespace tovio::test

#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "platform/prefs.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tovio::test {

// One entry of a zip archive made by a test.
struct ZipEntry {
    enum Kind { file, dir, symlink };
    QString name;
    QByteArray data;  // the link target for a symlink
    Kind kind = file;
    int mode = 0644;
};

// Writes a zip archive with exactly these entries (names as given, hostile ones included).
void writeZip(const QString& path, const QList<ZipEntry>& entries);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);

// A fresh link library for each test: its own preference store and folders, every module's
// run state forgotten, and the build pinned below the demo site's offer. With a site, a real
// tovio-server serves a copy of the demo site (which the test may change first).
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the demo site into site() (call before startServer to change it).
    void copyDemoSite();
    // Starts the server on site(); the link's origin is the server's.
    void startServer();
    // Points the link at a closed port (nothing answers).
    void goOffline();
    // A new run on the same profile: module state forgotten, store kept.
    void restart();

    QString site() const { return dir.file(QStringLiteral("site")); }
    QString temp() const { return dir.file(QStringLiteral("tmp")); }

    TempDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<ServerProcess> server;
    QString origin;
};

}  // namespace tovio::test

#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace tovio::test {

// A fresh folder removed with the test; fails the test when it cannot be made.
class TempDir {
  public:
    TempDir() { Q_ASSERT(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
};

// Every byte of every file under the folder, hidden ones too: what a scan for text that must
// never reach the disk reads.
inline QByteArray allBytes(const QString& dir) {
    QByteArray bytes;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            bytes += file.readAll();
        }
    }
    return bytes;
}

}  // namespace tovio::test

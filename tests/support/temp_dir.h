#pragma once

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

}  // namespace tovio::test

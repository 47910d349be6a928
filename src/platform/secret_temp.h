#pragma once

#include <QByteArray>
#include <QString>

namespace tovio {

// Private temporary copies of opened secret files. Each running app keeps its copies in a
// folder of its own, readable by the user only, under "tovio-secret" in the temporary folder;
// the folder holds a lock while the app runs, so a later start knows which folders a crashed
// run left behind and deletes them. Copies handed to other apps are kept the same way under
// "tovio-shared", except that their folder outlives the run (see shareTempFolder).

// Writes `bytes` to a new file readable by the user only and returns its path; throws
// std::runtime_error when that cannot be done (no partial file is left).
QString writeSecretTemp(const QByteArray& bytes, const QString& ext);
// Deletes a copy made by writeSecretTemp; a copy already gone is fine.
void removeSecretTemp(const QString& path);
// The folder of this run's copies (made on first use).
QString secretTempFolder();
// The folder of this run's copies handed to other apps (opened with them, shared, put on the
// clipboard), readable by the user only, under "tovio-shared" in the temporary folder. Unlike
// the secret copies it outlives the run, as another app may still be reading a file in it;
// the next start deletes it with the secret copies' folders of ended runs.
QString shareTempFolder();
// An extension safe to put in a file name: letters and digits only, at most 8, "bin" for none.
QString safeExtension(const QString& ext);

}  // namespace tovio

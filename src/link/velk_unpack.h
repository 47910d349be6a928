#pragma once

#include <QString>

namespace tovio {

// Unpacks the zip archive `archive` into the folder `dest`, which must not exist yet. Refuses,
// before anything is written, an archive that holds an entry that would land outside `dest`
// (an absolute path, a ".." segment, a drive or backslash path), a link or a device file.
// Returns the empty text on success, else the reason; on failure `dest` is removed again.
QString velkUnpackZip(const QString& archive, const QString& dest);

}  // namespace tovio

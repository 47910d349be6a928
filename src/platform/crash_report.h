#pragma once

#include <QString>

namespace tovio::crash {

// The folder of crash reports inside a profile folder.
QString reportFolder(const QString& profileFolder);

// From now on a crash of the process writes a short report into `folder` (what went wrong and
// the stack as the system can give it) and leaves a note for the next start. Nothing is sent
// anywhere. Older reports beyond the newest few are removed. Later calls move the folder.
void install(const QString& folder);

// The report a crash left since the last call, once: its full path, or empty when there is
// none (or it is gone).
QString takeLastReport(const QString& folder);

// The name of the note a crash leaves beside its report.
inline constexpr char kLastCrashNote[] = "last-crash";

}  // namespace tovio::crash

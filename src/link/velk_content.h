#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tovio {

class VelkCounter;

// File name to stored version.
using VelkContentVersions = QMap<QString, qint64>;

// The names of the manifest's files to fetch, in manifest order: a version above the build and
// above the stored one, and a "min_build" the build reaches.
QStringList velkContentToFetch(const QJsonObject& manifest, const VelkContentVersions& versions,
                               qint64 currentBuild);

// The content folder (the support folder and "velk_content") and the stored versions.
QString velkContentDir();
VelkContentVersions velkContentVersions();

// Fetches newer content files once per run; every call waits for the same run and gives the
// number of files stored.
QCoro::Task<int> refreshVelkContent();

// Raised by one when a refresh stored new files.
VelkCounter& velkContentVersion();

// Forgets this run's refresh (tests).
void resetVelkContent();

}  // namespace tovio

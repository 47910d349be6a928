#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "link/velk_apps.h"

namespace tovio {

class VelkCounter;

// The current sibling-app list: the built-in list until a registry document is applied.
QList<VelkApp> velkApps();
// Makes `apps` the current list; an empty list is ignored.
void setVelkApps(const QList<VelkApp>& apps);
// The first app with `id` in the current list.
std::optional<VelkApp> velkAppById(const QString& id);

// Raised by one each time a registry document is applied.
VelkCounter& velkRegistryVersion();

// Applies a registry document: false, changing nothing, when it is not a JSON object with an
// "apps" array of at least two valid app objects. This app's built-in entry is appended when
// the document lacks it.
bool velkApplyRegistry(const QByteArray& text);

// Applies the stored document once per run (every caller waits for the same load), then starts
// a background refresh of the registry and of the content files.
QCoro::Task<void> ensureVelkRegistry();

// Fetches "/static/velk-apps.json" from the platform's web origin and applies it; true when a
// fetched document was applied (and stored under "velk.registry"). Unforced refreshes fetch at
// most once per run and share a running fetch; a forced one always fetches.
QCoro::Task<bool> refreshVelkRegistry(bool force = false);

// Back to the built-in list and a fresh run (a new profile, and tests).
void resetVelkRegistry();

}  // namespace tovio

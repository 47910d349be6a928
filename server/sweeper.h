#pragma once

#include <cstdint>

#include "app.h"

namespace tovio::server {

// Periodic upkeep, run under the app's lock in one transaction: calls that rang too long
// become missed, expired secret messages lose their content and files, statuses older than
// their lifetime go, stale sign-in data is dropped and last-seen times are written out.
void sweep(App& app, int64_t now);

}  // namespace tovio::server

#pragma once

#include <cstdint>

#include "app.h"

namespace tovio::server {

// GET /api/v1/chat/sync: what changed for the caller after their cursor. Reading a chat's
// new messages here is what advances the caller's delivered mark.
// Message changes in one sync answer (more when the last change of a page is shared).
constexpr int64_t kSyncPage = 1000;
void registerSyncRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

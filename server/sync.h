#pragma once

#include "app.h"

namespace tovio::server {

// GET /api/v1/chat/sync: what changed for the caller after their cursor. Reading a chat's
// new messages here is what advances the caller's delivered mark.
void registerSyncRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

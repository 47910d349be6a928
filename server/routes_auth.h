#pragma once

#include "app.h"

namespace tovio::server {

// /api/v1/auth: sign-in with the optional second step, sign-out, who am I.
void registerAuthRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

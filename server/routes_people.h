#pragma once

#include "app.h"

namespace tovio::server {

// People: search, profiles with common groups, blocking, outside services.
void registerPeopleRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

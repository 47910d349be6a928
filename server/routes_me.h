#pragma once

#include "app.h"

namespace tovio::server {

// The signed-in user: profile, privacy switches, avatar, terms, export, account deletion.
void registerMeRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

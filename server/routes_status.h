#pragma once

#include "app.h"

namespace tovio::server {

// 24-hour status updates, shown to the people one chats with one-to-one.
void registerStatusRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

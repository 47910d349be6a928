#pragma once

#include "app.h"

namespace tovio::server {

// Chats: list, detail, per-user settings, read marks, typing, groups and their members.
void registerChatRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

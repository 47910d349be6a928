#pragma once

#include "app.h"

namespace tovio::server {

// Device keys and secret chats. The server keeps public keys and sealed content only.
void registerSecretRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

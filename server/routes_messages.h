#pragma once

#include "app.h"

namespace tovio::server {

// Messages: pages, sending (text and files), edit, delete, reactions, stars, forwarding,
// receipts, sending on, reports, search.
void registerMessageRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

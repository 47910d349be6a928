#pragma once

#include <string>

#include "app.h"

namespace tovio::server {

// What the sibling-app link of the client fetches, served from a site folder (--site DIR):
//   GET  /static/velk-apps.json        the registry (DIR/registry.json; a build's "zip" that is
//                                      a path of DIR gains its absolute address, "size" and
//                                      "sha256"; a missing archive drops the build)
//   GET  /api/v1/help/app/APP          help topics (DIR/help/APP.json)
//   POST /api/v1/help/ask              a question, answered from the topics and stored
//   POST /api/v1/help/ticket           a support ticket, stored
//   GET  /api/v1/apps/placements       placements (DIR/placements/APP.LANG.json, else APP.json)
// Every other file of DIR (archives, content files) is served as it is by the static mount.
void registerSiteRoutes(App& app, httplib::Server& http, const std::string& siteDir);

}  // namespace tovio::server

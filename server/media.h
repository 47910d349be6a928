#pragma once

#include <cstdint>
#include <string>

#include "app.h"

namespace tovio::server {

// Uploaded files live under DIR/media with random names; the name a user gave is kept only as
// data and never reaches a path.
struct StoredMedia {
    int64_t id = 0;
    std::string name;  // the stored (random) name
    int64_t size = 0;
    std::string filename;  // as uploaded
};

// Takes the "file" part of a multipart request (400 when missing or empty, 413 when too large).
StoredMedia storeUpload(App& app, Call& call, const std::string& purpose, int64_t chatId);
// Copies a stored file for another chat (forwarding).
StoredMedia copyMedia(App& app, int64_t mediaId, int64_t chatId, int64_t owner);
void deleteMedia(App& app, int64_t mediaId);
bool statusVisible(App& app, int64_t viewer, int64_t owner);
void registerMediaRoutes(App& app, httplib::Server& http);

}  // namespace tovio::server

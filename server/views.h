#pragma once

#include <cstdint>
#include <string>

#include "app.h"

namespace tovio::server {

// The answer shapes, always from one viewer's side.
std::string mediaUrl(const std::string& storedName);
json personJson(App& app, int64_t viewer, int64_t userId);
json chatJson(App& app, int64_t viewer, int64_t chatId);
json messageJson(App& app, int64_t viewer, int64_t messageId);
json previewJson(App& app, int64_t messageId);
json callJson(App& app, int64_t viewer, int64_t callId, const std::string& device);
// The message columns every message query selects, in the order messageFromRow reads them.
extern const char* const kMessageColumns;
json messageFromRow(App& app, int64_t viewer, Stmt& s);

}  // namespace tovio::server

#pragma once

#include <cstdint>
#include <string>

#include "app.h"

namespace tovio::server {

// Calls: ringing, accept on one device, decline, end, the per-call signal queue.
void registerCallRoutes(App& app, httplib::Server& http);
// Moves a live call to its final state and records the call event in its chat.
// eventState is what the chat shows: "ended", "missed", "declined" or "cancelled".
void finishCall(App& app, int64_t callId, const std::string& state, const std::string& eventState);

}  // namespace tovio::server

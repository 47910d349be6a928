#pragma once

#include <string>

#include "app.h"

namespace tovio::server {

struct DemoInfo {
    bool seeded = false;      // false when the database already had users
    std::string password;     // the demo password, when known
    std::string meeraSecret;  // meera's authenticator secret (Base32)
};

// Seeds a small world into a new database: asha, ravi and meera (meera with a second step),
// a one-to-one chat with some history, a group and a text status.
DemoInfo seedDemo(App& app, const std::string& password);

}  // namespace tovio::server

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tovio::server {

// Everything the command line can set.
struct Config {
    std::string dataDir;
    std::string host = "127.0.0.1";
    int port = 8080;
    bool demo = false;
    std::string demoPassword;  // empty: a random one is made and printed
    int64_t maxUpload = 25 * 1024 * 1024;
    std::string termsVersion = "1";
    nlohmann::json iceServers = nlohmann::json::array();
    nlohmann::json bridges = nlohmann::json::array();
    int loginUserFailures = 5;      // failed sign-ins per user name within the window
    int loginAddressFailures = 30;  // failed sign-ins per client address within the window
    int loginWindowSeconds = 900;
    int64_t sessionDays = 30;
    int ringSeconds = 45;
    int typingSeconds = 5;
    int onlineSeconds = 30;
    int statusHours = 24;
    int scryptLogN = 15;
    // Each open keep-alive connection holds a request thread while it idles, and a desktop
    // client keeps several open, so the pool is sized for a handful of clients at once.
    int threads = 64;
    std::string siteDir;
};

}  // namespace tovio::server

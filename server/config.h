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
    // Clients on this machine (loopback, not through a proxy) reach each other directly and get
    // an empty ICE list unless this is set.
    bool iceForLoopback = false;
    nlohmann::json bridges = nlohmann::json::array();
    int loginUserFailures = 5;      // failed sign-ins per user name within the window
    int loginAddressFailures = 30;  // failed sign-ins per client address within the window
    int loginWindowSeconds = 900;
    int64_t sessionDays = 30;
    int ringSeconds = 45;
    int typingSeconds = 5;
    int onlineSeconds = 30;
    int statusHours = 24;
    // POST /api/v1/test/clock moves the server's clock (for tests of expiry); never in production.
    bool testClock = false;
    int scryptLogN = 15;
    // Request threads: a connection holds one only while a request of it is read, handled and
    // answered, so idle and slow connections cost none.
    int threads = 32;
    int perAddress = 256;  // open connections of one client address
    int syncPage = 1000;   // message changes in one sync answer
    std::string siteDir;
};

}  // namespace tovio::server

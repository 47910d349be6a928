#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db.h"

namespace tovio::server {

// A user name is 2 to 32 letters, digits, dots, dashes or underscores.
bool validUsername(const std::string& name);
// Creates a user (throws std::runtime_error when the name is taken or invalid).
int64_t createUser(Db& db, const std::string& username, const std::string& name,
                   const std::string& password, int scryptLogN);
// Turns on the second step: stores the authenticator secret and the hashes of new backup
// codes, and returns the codes (shown once).
std::vector<std::string> enableMfa(Db& db, int64_t uid, const std::string& secret);
std::string backupCodeHash(const std::string& code);

}  // namespace tovio::server

/*
 * Handles account creation and second-step setup on the database. `validUsername` checks a name,
 * and `createUser` refuses a short password or a taken name before it stores a hashed password.
 * `enableMfa` stores the authenticator secret and replaces the user's backup codes, keeping only
 * their hashes made by `backupCodeHash`, so that a typed code can later be matched by hashing it
 * the same way.
 */
#include "accounts.h"

#include <stdexcept>

#include "crypto_util.h"
#include "password.h"
#include "request.h"

namespace tovio::server {

bool validUsername(const std::string& name) {
    // The length is counted in bytes, so a 1-byte or 33-byte name is refused before the character
    // scan starts.
    if (name.size() < 2 || name.size() > 32)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

int64_t createUser(Db& db, const std::string& username, const std::string& name,
                   const std::string& password, int scryptLogN) {
    if (!validUsername(username)) {
        throw std::runtime_error("a user name is 2 to 32 letters, digits, '.', '-' or '_'");
    }
    if (password.size() < 8)
        throw std::runtime_error("the password needs at least 8 characters");
    if (db.scalar("SELECT id FROM users WHERE username=?", username)) {
        throw std::runtime_error("the user name is taken");
    }
    db.run("INSERT INTO users(username, name, password, created_at) VALUES (?,?,?,?)", username,
           name.empty() ? username : name, hashPassword(password, scryptLogN), nowMs());
    return db.lastId();
}

std::string backupCodeHash(const std::string& code) {
    std::string norm;
    // Spaces and dashes are dropped and ASCII capitals are lowered, so "AB12C-3D4E5" and "ab12c
    // 3d4e5" give the same hash.
    for (char c : code) {
        if (c == ' ' || c == '-')
            continue;
        norm += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return sha256Hex("backup:" + norm);
}

std::vector<std::string> enableMfa(Db& db, int64_t uid, const std::string& secret) {
    db.run("UPDATE users SET totp_secret=?, totp_last_step=0 WHERE id=?", secret, uid);
    // The old codes are deleted first, so only the eight codes made below will match afterwards.
    db.run("DELETE FROM backup_codes WHERE user_id=?", uid);
    std::vector<std::string> codes;
    for (int i = 0; i < 8; ++i) {
        std::string hex = hexEncode(randomBytes(5));
        // Five random bytes give ten hex digits, split 5 and 5 around a dash; `backupCodeHash`
        // strips that dash again.
        std::string code = hex.substr(0, 5) + "-" + hex.substr(5);
        db.run("INSERT INTO backup_codes(user_id, code_hash) VALUES (?,?)", uid,
               backupCodeHash(code));
        codes.push_back(code);
    }
    return codes;
}

}  // namespace tovio::server

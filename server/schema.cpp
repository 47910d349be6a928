/*
 * Builds the whole database layout idempotently: createSchema runs one script of CREATE ... IF NOT
 * EXISTS statements and then hands off to createPeopleSearch, which adds the name index, the
 * full-text index over users and the triggers that keep it current. Both can run at every start,
 * since nothing in them fails or duplicates on an existing database. The only data they write are
 * the counter seed in meta and, once, the filled search index.
 */
#include "schema.h"

namespace tovio::server {

void createSchema(Db& db) {
    // Rerunning the script leaves an existing database as it is: each CREATE is guarded, and
    // INSERT OR IGNORE seeds the meta 'seq' row at 0 only the first time. The username column
    // compares without case, so 'Abc' and 'abc' cannot both exist. WITHOUT ROWID tables are keyed
    // by their natural pairs, giving one member row per user and chat, one reaction, star or
    // hidden mark per user and message, and one view per status and viewer. SQLite lets many rows
    // hold NULL in the UNIQUE direct_key, so only chats that set it are kept to one per key.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta(key, value) VALUES ('seq', 0);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL DEFAULT '',
  about TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  password TEXT NOT NULL,
  totp_secret TEXT,
  totp_last_step INTEGER NOT NULL DEFAULT 0,
  show_last_seen INTEGER NOT NULL DEFAULT 1,
  read_receipts INTEGER NOT NULL DEFAULT 1,
  terms_version TEXT NOT NULL DEFAULT '',
  last_seen INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS backup_codes(
  user_id INTEGER NOT NULL REFERENCES users(id),
  code_hash TEXT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, code_hash)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS mfa_tokens(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS devices(
  user_id INTEGER NOT NULL REFERENCES users(id),
  device_id TEXT NOT NULL,
  public_key TEXT NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(user_id, device_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS chats(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  about TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  admins_only INTEGER NOT NULL DEFAULT 0,
  created_by INTEGER,
  created_at INTEGER NOT NULL,
  last_msg INTEGER NOT NULL DEFAULT 0,
  last_at INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL DEFAULT 0,
  secret_state TEXT NOT NULL DEFAULT '',
  secret_ttl INTEGER NOT NULL DEFAULT 0,
  direct_key TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS members(
  chat_id INTEGER NOT NULL REFERENCES chats(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  role TEXT NOT NULL DEFAULT 'member',
  muted INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  left INTEGER NOT NULL DEFAULT 0,
  visible_from INTEGER NOT NULL DEFAULT 0,
  delivered INTEGER NOT NULL DEFAULT 0,
  read INTEGER NOT NULL DEFAULT 0,
  device TEXT NOT NULL DEFAULT '',
  pubkey TEXT NOT NULL DEFAULT '',
  joined_at INTEGER NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(chat_id, user_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS members_by_user ON members(user_id, chat_id);
CREATE TABLE IF NOT EXISTS media(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  purpose TEXT NOT NULL,
  filename TEXT NOT NULL DEFAULT '',
  chat_id INTEGER,
  owner_id INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(
  id INTEGER PRIMARY KEY,
  chat_id INTEGER NOT NULL REFERENCES chats(id),
  sender_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  media_id INTEGER,
  media_name TEXT NOT NULL DEFAULT '',
  media_size INTEGER NOT NULL DEFAULT 0,
  duration INTEGER NOT NULL DEFAULT 0,
  reply_to INTEGER,
  forwarded INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0,
  edited INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  expires_at INTEGER,
  rev INTEGER NOT NULL DEFAULT 1,
  seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_by_chat ON messages(chat_id, id);
CREATE INDEX IF NOT EXISTS messages_by_seq ON messages(chat_id, seq);
CREATE INDEX IF NOT EXISTS messages_expiring ON messages(expires_at) WHERE expires_at IS NOT NULL;
CREATE TABLE IF NOT EXISTS hidden(
  user_id INTEGER NOT NULL, message_id INTEGER NOT NULL,
  PRIMARY KEY(user_id, message_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS stars(
  user_id INTEGER NOT NULL, message_id INTEGER NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(user_id, message_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS reactions(
  message_id INTEGER NOT NULL, user_id INTEGER NOT NULL, emoji TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(message_id, user_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS blocks(
  user_id INTEGER NOT NULL, blocked_id INTEGER NOT NULL,
  PRIMARY KEY(user_id, blocked_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS calls(
  id INTEGER PRIMARY KEY,
  chat_id INTEGER NOT NULL,
  caller_id INTEGER NOT NULL,
  callee_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  state TEXT NOT NULL,
  caller_device TEXT NOT NULL DEFAULT '',
  callee_device TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  answered_at INTEGER,
  ended_at INTEGER);
CREATE INDEX IF NOT EXISTS calls_by_state ON calls(state);
CREATE TABLE IF NOT EXISTS signals(
  id INTEGER PRIMARY KEY,
  call_id INTEGER NOT NULL,
  sender_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  data TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS signals_by_call ON signals(call_id, id);
CREATE TABLE IF NOT EXISTS statuses(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  bg TEXT NOT NULL DEFAULT '',
  media_id INTEGER,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS statuses_by_user ON statuses(user_id, created_at);
CREATE TABLE IF NOT EXISTS status_views(
  status_id INTEGER NOT NULL, viewer_id INTEGER NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(status_id, viewer_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS reports(
  id INTEGER PRIMARY KEY,
  reporter_id INTEGER NOT NULL,
  user_id INTEGER,
  chat_id INTEGER,
  message_id INTEGER,
  reason TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL,
  message_id INTEGER NOT NULL,
  provider TEXT NOT NULL,
  address TEXT NOT NULL,
  created_at INTEGER NOT NULL);
)sql");
    // Must come after the script, because its index and triggers refer to the users table created
    // there.
    createPeopleSearch(db);
}

// ---- People search ----------------------------------------------------------------------------
// Names and user names are found through a trigram index (any part of three characters or more)
// kept in step with the users table by triggers; shorter texts match the start of a user name or
// a name through the two ordered indexes. A database made before the index existed gets it
// filled once.
void createPeopleSearch(Db& db) {
    // Checked before the script below creates user_search, so it can tell a brand-new index from
    // one that already exists; asking afterwards would always find the table.
    const bool existed =
        db.scalar("SELECT 1 FROM sqlite_master WHERE type='table' AND name='user_search'")
            .has_value();
    // user_search is an external-content FTS5 table: it keeps only the trigrams and reads text
    // back from users by id, so the triggers are its only feed. The 'delete' command must be given
    // the old username and name exactly as they were indexed, which is why the delete and update
    // triggers pass old values before any new row goes in. The update trigger fires only when
    // username or name is in the UPDATE, so changes to other user columns leave the index alone.
    db.exec(R"sql(
CREATE INDEX IF NOT EXISTS users_by_name ON users(name COLLATE NOCASE, username);
CREATE VIRTUAL TABLE IF NOT EXISTS user_search USING fts5(
  username, name, content='users', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS user_search_insert AFTER INSERT ON users BEGIN
  INSERT INTO user_search(rowid, username, name) VALUES (new.id, new.username, new.name);
END;
CREATE TRIGGER IF NOT EXISTS user_search_delete AFTER DELETE ON users BEGIN
  INSERT INTO user_search(user_search, rowid, username, name)
  VALUES ('delete', old.id, old.username, old.name);
END;
CREATE TRIGGER IF NOT EXISTS user_search_update AFTER UPDATE OF username, name ON users BEGIN
  INSERT INTO user_search(user_search, rowid, username, name)
  VALUES ('delete', old.id, old.username, old.name);
  INSERT INTO user_search(rowid, username, name) VALUES (new.id, new.username, new.name);
END;
)sql");
    // Triggers only see rows written after they exist. A freshly created index over a users table
    // that already holds rows is therefore filled once from users by the 'rebuild' command, and
    // later starts skip this.
    if (!existed) {
        db.exec("INSERT INTO user_search(user_search) VALUES ('rebuild')");
    }
}

}  // namespace tovio::server

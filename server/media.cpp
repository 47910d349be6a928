#include "media.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "chat_ops.h"
#include "crypto_util.h"

namespace tovio::server {
namespace {

std::string contentType(const std::string& filename) {
    auto dot = filename.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : filename.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    static const std::pair<const char*, const char*> types[] = {
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"}, {"png", "image/png"},
        {"gif", "image/gif"},       {"webp", "image/webp"}, {"mp4", "video/mp4"},
        {"mov", "video/quicktime"}, {"webm", "video/webm"}, {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},       {"ogg", "audio/ogg"},   {"mp3", "audio/mpeg"},
        {"pdf", "application/pdf"}, {"txt", "text/plain"}};
    for (auto [e, t] : types) {
        if (ext == e)
            return t;
    }
    return "application/octet-stream";
}

StoredMedia writeMedia(App& app, const std::string& bytes, const std::string& filename,
                       const std::string& purpose, int64_t chatId, int64_t owner) {
    StoredMedia m;
    m.name = hexEncode(randomBytes(16));
    m.size = static_cast<int64_t>(bytes.size());
    m.filename = filename;
    auto path = std::filesystem::path(app.mediaDir) / m.name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    try {
        app.db.run(
            "INSERT INTO media(name, size, purpose, filename, chat_id, owner_id, created_at) "
            "VALUES (?,?,?,?,?,?,?)",
            m.name, m.size, purpose, filename, chatId, owner, nowMs());
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw;
    }
    m.id = app.db.lastId();
    return m;
}

}  // namespace

StoredMedia storeUpload(App& app, Call& call, const std::string& purpose, int64_t chatId) {
    if (!call.req.is_multipart_form_data())
        fail(400, "Send the file as a multipart upload.");
    auto it = call.req.files.find("file");
    if (it == call.req.files.end() || it->second.content.empty()) {
        fail(400, "The file is missing.");
    }
    const auto& f = it->second;
    if (static_cast<int64_t>(f.content.size()) > app.cfg.maxUpload) {
        fail(413, "The file is too large.");
    }
    std::string filename = f.filename.size() > 255 ? f.filename.substr(0, 255) : f.filename;
    if (!validUtf8(filename))
        filename = "file";
    return writeMedia(app, f.content, filename, purpose, chatId, call.uid);
}

StoredMedia copyMedia(App& app, int64_t mediaId, int64_t chatId, int64_t owner) {
    Stmt s(app.db, "SELECT name, filename FROM media WHERE id=?");
    s.args(mediaId);
    if (!s.step())
        fail(404, "The file is gone.");
    std::ifstream in(std::filesystem::path(app.mediaDir) / s.text(0), std::ios::binary);
    if (!in)
        fail(404, "The file is gone.");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return writeMedia(app, bytes, s.text(1), "message", chatId, owner);
}

void deleteMedia(App& app, int64_t mediaId) {
    Stmt s(app.db, "SELECT name FROM media WHERE id=?");
    s.args(mediaId);
    if (!s.step())
        return;
    std::string name = s.text(0);
    app.db.run("DELETE FROM media WHERE id=?", mediaId);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(app.mediaDir) / name, ec);
}

bool statusVisible(App& app, int64_t viewer, int64_t owner) {
    if (viewer == owner)
        return true;
    if (blockedEither(app, viewer, owner))
        return false;
    return app.db
        .scalar(
            "SELECT 1 FROM members a JOIN members b ON a.chat_id=b.chat_id JOIN chats c ON "
            "c.id=a.chat_id WHERE c.kind='direct' AND a.user_id=? AND b.user_id=?",
            viewer, owner)
        .has_value();
}

void registerMediaRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/media/([0-9a-f]{32})", [&app](Call& call) -> json {
        Stmt s(app.db, "SELECT id, purpose, chat_id, owner_id, filename FROM media WHERE name=?");
        s.args(call.capture(1));
        if (!s.step())
            fail(404, "File not found.");
        int64_t mediaId = s.i64(0);
        std::string purpose = s.text(1);
        int64_t chatId = s.isNull(2) ? 0 : s.i64(2);
        int64_t owner = s.i64(3);
        bool allowed = false;
        if (purpose == "avatar") {
            allowed = true;
        } else if (purpose == "message" || purpose == "group") {
            allowed = app.db
                          .scalar("SELECT 1 FROM members WHERE chat_id=? AND user_id=? AND left=0",
                                  chatId, call.uid)
                          .has_value();
        } else if (purpose == "status") {
            allowed = statusVisible(app, call.uid, owner) &&
                      app.db.scalar("SELECT 1 FROM statuses WHERE media_id=?", mediaId).has_value();
        }
        if (!allowed)
            fail(404, "File not found.");
        std::ifstream in(std::filesystem::path(app.mediaDir) / call.capture(1), std::ios::binary);
        if (!in)
            fail(404, "File not found.");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        call.res.set_header("X-Content-Type-Options", "nosniff");
        call.res.set_content(std::move(bytes), contentType(s.text(4)).c_str());
        return json(json::value_t::discarded);
    });
}

}  // namespace tovio::server

/*
 * Stores uploaded and forwarded files in the media folder under random hex names, and serves them
 * back. storeUpload and copyMedia both go through newMedia. It creates the file exclusively, fills
 * and flushes it, flushes the folder, and only then inserts the media row. The GET route finds the
 * row by its stored name and checks access by the row's purpose. It then streams the file through
 * a content provider, which holds the open descriptor until its release callback closes it.
 */
#include "media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "chat_ops.h"
#include "crypto_util.h"

namespace tovio::server {
namespace {

// Files are copied and sent in pieces of this size.
constexpr size_t kChunk = 64 * 1024;

// Maps the text after the last dot, lowercased, to a MIME type: "Photo.JPG" gives "image/jpeg". A
// name with no dot, or an extension not in the table such as "gz" from "a.tar.gz", gives
// application/octet-stream.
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

// Writes all of `size` bytes and flushes them to the disk.
void writeAll(int fd, const char* data, size_t size, const std::string& path) {
    size_t done = 0;
    while (done < size) {
        // A short write advances `done` and loops for the rest. EINTR retries; any other error, or
        // a write of zero bytes, throws.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write " + path);
        done += static_cast<size_t>(n);
    }
}

// Flushes the folder itself so that a newly created entry in it reaches the disk. The descriptor
// is closed before a failed fsync is reported.
void syncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + dir);
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw std::runtime_error("cannot flush " + dir);
}

// A new file under a random name, on the disk (its data and its folder entry) before the row
// that names it commits, so an acknowledged upload survives a power loss. `fill` writes it.
template <typename Fill>
StoredMedia newMedia(App& app, int64_t size, const std::string& filename,
                     const std::string& purpose, int64_t chatId, int64_t owner, Fill fill) {
    StoredMedia m;
    // 16 random bytes give a 32-character hex name, the form the GET route's pattern accepts.
    m.name = hexEncode(randomBytes(16));
    m.size = size;
    m.filename = filename;
    std::string path = (std::filesystem::path(app.mediaDir) / m.name).string();
    // O_EXCL makes the open fail rather than reuse an existing file, so this call cannot overwrite
    // a stored name. Mode 0600 gives access to the server's own user only.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    app.fileWritten(path);
    // If fill or fsync fails, the descriptor is closed and the error passed on, and no row is
    // inserted.
    try {
        fill(fd, path);
        if (::fsync(fd) != 0)
            throw std::runtime_error("cannot flush " + path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw std::runtime_error("cannot write " + path);
    syncFolder(app.mediaDir);
    app.db.run(
        "INSERT INTO media(name, size, purpose, filename, chat_id, owner_id, created_at) "
        "VALUES (?,?,?,?,?,?,?)",
        m.name, m.size, purpose, filename, chatId, owner, nowMs());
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
    // The size is compared with app.cfg.maxUpload after the whole part is already held in
    // f.content.
    if (static_cast<int64_t>(f.content.size()) > app.cfg.maxUpload) {
        fail(413, "The file is too large.");
    }
    // Cutting to 255 bytes may split a multi-byte character. The UTF-8 check then replaces such a
    // name, or any other invalid one, with "file".
    std::string filename = f.filename.size() > 255 ? f.filename.substr(0, 255) : f.filename;
    if (!validUtf8(filename))
        filename = "file";
    return newMedia(app, static_cast<int64_t>(f.content.size()), filename, purpose, chatId,
                    call.uid, [&](int fd, const std::string& path) {
                        writeAll(fd, f.content.data(), f.content.size(), path);
                    });
}

StoredMedia copyMedia(App& app, int64_t mediaId, int64_t chatId, int64_t owner) {
    Stmt s(app.db, "SELECT name, filename, size FROM media WHERE id=?");
    s.args(mediaId);
    if (!s.step())
        fail(404, "The file is gone.");
    // The copy reuses the source row's filename and size and always gets purpose "message". A
    // missing row and an unopenable file both give 404.
    std::string from = (std::filesystem::path(app.mediaDir) / s.text(0)).string();
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(404, "The file is gone.");
    try {
        auto m = newMedia(app, s.i64(2), s.text(1), "message", chatId, owner,
                          [&](int fd, const std::string& path) {
                              std::vector<char> buf(kChunk);
                              for (;;) {
                                  ssize_t n = ::read(in, buf.data(), buf.size());
                                  if (n < 0 && errno == EINTR)
                                      continue;
                                  if (n < 0)
                                      throw std::runtime_error("cannot read " + from);
                                  if (n == 0)
                                      break;
                                  writeAll(fd, buf.data(), static_cast<size_t>(n), path);
                              }
                          });
        ::close(in);
        return m;
    } catch (...) {
        ::close(in);
        throw;
    }
}

void deleteMedia(App& app, int64_t mediaId) {
    Stmt s(app.db, "SELECT name FROM media WHERE id=?");
    s.args(mediaId);
    // An id with no row returns quietly, so a second delete does nothing. Otherwise the row is
    // removed first, then the path is handed to app.fileDropped.
    if (!s.step())
        return;
    std::string name = s.text(0);
    app.db.run("DELETE FROM media WHERE id=?", mediaId);
    app.fileDropped((std::filesystem::path(app.mediaDir) / name).string());
}

// A user always sees their own status, and a block in either direction hides it. Otherwise viewer
// and owner must both be members of one chat of kind 'direct'.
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
        // Avatars are open to any caller. Message and group files need a membership with left=0 in
        // the row's chat. Status files need statusVisible and a statuses row still naming this
        // media. Any other purpose is refused with the same 404 as an unknown name.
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
        // The file is sent from the disk a piece at a time once the lock is let go, and a
        // range (as players ask for) is answered with just those bytes.
        std::string path = (std::filesystem::path(app.mediaDir) / call.capture(1)).string();
        // From here the content provider owns the descriptor and its release callback closes it;
        // only the error path and the 416 path close it in this handler.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            fail(404, "File not found.");
        }
        // The library does not check a range against a streamed body's length itself.
        const auto size = static_cast<ssize_t>(st.st_size);
        for (auto [first, last] : call.req.ranges) {
            bool fits =
                first >= 0 ? first < size && (last < 0 || last >= first) : last > 0 && size > 0;
            if (!fits) {
                ::close(fd);
                call.res.set_header("Content-Range", "bytes */" + std::to_string(size));
                fail(416, "The range is not in the file.");
            }
        }
        call.res.set_header("X-Content-Type-Options", "nosniff");
        call.res.set_header("Accept-Ranges", "bytes");
        call.res.set_content_provider(
            static_cast<size_t>(st.st_size), contentType(s.text(4)),
            [fd](size_t offset, size_t length, httplib::DataSink& sink) {
                // Each call reads at most 64 KiB at the given offset with pread, so no shared file
                // position is involved. A read of 0 bytes, a read error or a failed sink write
                // returns false and ends the transfer.
                std::vector<char> buf(std::min(length, kChunk));
                ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(offset));
                return n > 0 && sink.write(buf.data(), static_cast<size_t>(n));
            },
            [fd](bool) { ::close(fd); });
        return json(json::value_t::discarded);
    });
}

}  // namespace tovio::server

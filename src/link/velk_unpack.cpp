/*
 * Unpacks a zip archive with libarchive in two passes over the same file. walk opens the archive,
 * reads each header, counts the entries and hands each entry that checkEntry accepts, with its
 * cleaned relative path, to a callback. The first non-empty text from either checkEntry or the
 * callback stops the walk. The first pass only adds up the declared sizes, so a bad entry or too
 * large a total fails before the destination folder exists. The second pass makes the folders and
 * files and counts the bytes it actually reads, and any failure there deletes the whole
 * destination again.
 */
#include "link/velk_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

namespace tovio {

namespace {

// An update is a build folder; anything far larger is not one.
constexpr qint64 kMaxTotalBytes = qint64(4) * 1024 * 1024 * 1024;
// A header past this count stops the walk, so archive number 100001 fails with "too many entries".
constexpr int kMaxEntries = 100000;

using Reader = std::unique_ptr<archive, int (*)(archive*)>;

Reader openZip(const QString& file) {
    // The deleter frees the reader on every return path. Only the zip format is enabled, so other
    // archive kinds fail to open and are reported as "not a zip archive".
    Reader reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(file).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        return Reader(nullptr, archive_read_free);
    }
    return reader;
}

QString entryName(archive_entry* entry) {
    // The UTF-8 name is preferred, with the local encoding as a fallback. A missing name becomes
    // empty, which checkEntry refuses.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (utf8) {
        return QString::fromUtf8(utf8);
    }
    const char* local = archive_entry_pathname(entry);
    return local ? QFile::decodeName(local) : QString();
}

// The entry's path inside the unpack folder, or the reason it may not be unpacked.
QString checkEntry(archive_entry* entry, const QString& name, QString* relative) {
    if (name.isEmpty()) {
        return QStringLiteral("an entry without a name");
    }
    // Leading slashes, backslashes, drive colons and NUL characters are refused outright rather
    // than cleaned up.
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0))) {
        return QStringLiteral("entry outside the unpack folder: ") + name;
    }
    QStringList parts;
    // Empty and "." segments are dropped, so "a//./b/" becomes "a/b". Any ".." segment is refused,
    // even one that would stay inside, and a name made only of dots and slashes is refused too.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return QStringLiteral("entry outside the unpack folder: ") + name;
        }
        if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    if (parts.isEmpty()) {
        return QStringLiteral("entry outside the unpack folder: ") + name;
    }
    // Hard and symbolic links are refused before the file-type test, so a link can never point a
    // later write outside the folder.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
        return QStringLiteral("link entry: ") + name;
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        return QStringLiteral("special file entry: ") + name;
    }
    *relative = parts.join(QLatin1Char('/'));
    return {};
}

// Walks every entry of the archive; `each` returns the empty text to go on, else the reason to
// stop.
QString walk(const QString& file,
             const std::function<QString(archive*, archive_entry*, const QString&)>& each) {
    Reader reader = openZip(file);
    if (!reader) {
        return QStringLiteral("not a zip archive");
    }
    archive_entry* entry = nullptr;
    int count = 0;
    for (;;) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            return QStringLiteral("damaged archive: ") +
                   QString::fromLocal8Bit(archive_error_string(reader.get()));
        }
        if (++count > kMaxEntries) {
            return QStringLiteral("too many entries");
        }
        QString relative;
        const QString name = entryName(entry);
        QString problem = checkEntry(entry, name, &relative);
        if (problem.isEmpty()) {
            problem = each(reader.get(), entry, relative);
        }
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace

QString velkUnpackZip(const QString& archivePath, const QString& dest) {
    if (QFileInfo::exists(dest)) {
        return QStringLiteral("the unpack folder already exists");
    }
    // First every entry is checked, so that a hostile archive writes nothing at all.
    qint64 total = 0;
    // Sizes come from the headers, and an unknown (negative) size counts as 0. This is why the
    // second pass counts the bytes it actually reads as well.
    QString problem = walk(archivePath, [&total](archive*, archive_entry* entry, const QString&) {
        total += std::max<qint64>(0, archive_entry_size(entry));
        return total > kMaxTotalBytes ? QStringLiteral("archive too large") : QString();
    });
    if (!problem.isEmpty()) {
        return problem;
    }
    if (!QDir().mkpath(dest)) {
        return QStringLiteral("cannot make the unpack folder");
    }
    const QDir root(dest);
    qint64 written = 0;
    problem = walk(
        archivePath,
        [&root, &written](archive* reader, archive_entry* entry,
                          const QString& relative) -> QString {
            // relative has no ".." and no leading slash, so the joined path always stays under
            // dest.
            const QString path = root.filePath(relative);
            if (archive_entry_filetype(entry) == AE_IFDIR) {
                return QDir().mkpath(path) ? QString() : QStringLiteral("cannot make ") + relative;
            }
            if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
                return QStringLiteral("cannot make the folder of ") + relative;
            }
            QFile out(path);
            // NewOnly refuses a file that is already there, so two entries with the same name fail
            // rather than one overwriting the other.
            if (out.exists() || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                return QStringLiteral("cannot write ") + relative;
            }
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int r = archive_read_data_block(reader, &block, &size, &offset);
                if (r == ARCHIVE_EOF) {
                    break;
                }
                if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                    return QStringLiteral("damaged entry ") + relative + QStringLiteral(": ") +
                           QString::fromLocal8Bit(archive_error_string(reader));
                }
                // The count runs across all entries, so the size limit applies to the whole
                // archive, not to each file.
                written += static_cast<qint64>(size);
                if (written > kMaxTotalBytes) {
                    return QStringLiteral("archive too large");
                }
                // A block may arrive at an offset past the current end. Seeking to that offset
                // places the block where the archive says.
                if (offset != out.pos() && !out.seek(offset)) {
                    return QStringLiteral("cannot write ") + relative;
                }
                if (out.write(static_cast<const char*>(block), static_cast<qint64>(size)) !=
                    static_cast<qint64>(size)) {
                    return QStringLiteral("cannot write ") + relative;
                }
            }
            // Owner bits as packed (programs stay runnable); nothing for others beyond reading.
            const mode_t mode = archive_entry_perm(entry);
            QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther;
            // 0100 is the owner's execute bit. When it is set, execute is granted to owner, group
            // and others alike.
            if (mode & 0100) {
                perms |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
            }
            out.setPermissions(perms);
            // The result of the flush decides success; the file is closed when out goes out of
            // scope.
            return out.flush() ? QString() : QStringLiteral("cannot write ") + relative;
        });
    if (!problem.isEmpty()) {
        // Anything written before the failure is removed, so a failed unpack leaves no dest folder
        // behind.
        QDir(dest).removeRecursively();
        return problem;
    }
    return {};
}

}  // namespace tovio

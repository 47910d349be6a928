/*
 * Loads a compressed JSON emoji table from the application's assets folder and answers lookups and
 * searches on it by entry index. load() unpacks and parses the file into entries that hold the
 * emoji, its group, optional skin-tone variants, a name in the chosen language with English as
 * fallback, and folded search text. Rows that cannot be shown are dropped, so indices count kept
 * rows only. shared() holds one catalog per process and reloads it when the app language changes,
 * and search() ranks matches on word starts in names and keywords.
 */
#include "utils/emoji_catalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include "i18n/i18n.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// Lower case, with the punctuation of names (":", ",", "|") turned into spaces; starts with a
// space so that " " + a word finds word starts.
QString fold(const QString& text) {
    // For example "Face: smiling" becomes " face  smiling"; callers use simplified() where the
    // doubled spaces matter.
    QString out = u" "_s + text.toLower();
    for (QChar& c : out) {
        if (c == u':' || c == u',' || c == u'|' || c == u'\t' || c == u'"' || c == u'(' ||
            c == u')') {
            c = u' ';
        }
    }
    return out;
}

// "name\tkeyword|keyword" of one emoji in one language.
struct Named {
    QString name;
    QString keywords;
};

// Without a tab the whole entry is the name and there are no keywords; an empty entry gives an
// empty name.
Named split(const QString& entry) {
    const qsizetype tab = entry.indexOf(u'\t');
    if (tab < 0) {
        return {entry, QString()};
    }
    return {entry.left(tab), entry.mid(tab + 1)};
}

}  // namespace

// applicationDirPath needs an application object, so without one the current directory is used.
QString EmojiCatalog::defaultFile() {
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(u"assets/emoji.dat"_s);
}

std::shared_ptr<const EmojiCatalog> EmojiCatalog::load(const QString& file, const QString& lang) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray packed = in.readAll();
    // A zlib stream after its length: anything else is not handed to the decompressor.
    constexpr quint32 kLargest = 64 * 1024 * 1024;
    // The first four bytes give the unpacked size, big-endian, capped at 64 MiB. The fifth must be
    // 0x78, the usual first byte of a zlib stream.
    const bool plausible = packed.size() > 6 && quint8(packed[4]) == 0x78 &&
                           qFromBigEndian<quint32>(packed.constData()) <= kLargest;
    // Implausible data becomes an empty array, which fails the JSON parse below and ends in
    // nullptr.
    const QByteArray raw = plausible ? qUncompress(packed) : QByteArray();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return nullptr;
    }
    const QJsonObject root = doc.object();
    auto catalog = std::make_shared<EmojiCatalog>();
    catalog->lang_ = lang;
    for (const QJsonValue& g : root.value(u"groups"_s).toArray()) {
        catalog->groups_ << g.toString();
    }
    const QJsonObject names = root.value(u"names"_s).toObject();
    const QJsonArray english = names.value(u"en"_s).toArray();
    // For English there is no local array. at(i) on an empty array gives an undefined value whose
    // text is empty, so every name falls back to English.
    const QJsonArray local = lang == u"en"_s ? QJsonArray() : names.value(lang).toArray();
    const QJsonArray rows = root.value(u"emoji"_s).toArray();
    catalog->entries_.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows.at(i).toArray();
        Entry e;
        e.emoji = row.at(0).toString();
        // A missing or non-numeric group reads as -1, so the row is dropped.
        e.group = row.at(1).toInt(-1);
        if (e.emoji.isEmpty() || e.group < 0 || e.group >= catalog->groups_.size()) {
            continue;  // a row that cannot be shown is left out
        }
        // Tone variants are kept only when the row has exactly kTones extra items. Otherwise tones
        // stays empty and withTone returns the base emoji.
        if (row.size() == 2 + kTones) {
            for (int t = 0; t < kTones; ++t) {
                e.tones << row.at(2 + t).toString();
            }
        }
        // The name arrays are indexed by source row, not by kept entry, so they stay aligned with
        // the emoji rows even after skipped rows.
        const Named en = split(english.at(i).toString());
        const Named mine = split(local.at(i).toString());
        e.englishName = en.name;
        e.name = mine.name.isEmpty() ? en.name : mine.name;
        e.nameKey = fold(e.name).simplified();
        e.englishKey = fold(e.englishName).simplified();
        e.words = fold(mine.name) + fold(en.name) + u" \u0001"_s + fold(mine.keywords) +
                  fold(en.keywords);
        catalog->entries_.append(std::move(e));
    }
    if (catalog->entries_.isEmpty()) {
        return nullptr;
    }
    return catalog;
}

std::shared_ptr<const EmojiCatalog> EmojiCatalog::shared() {
    // After a failed load, missing stays set and current stays null, so no later call loads again,
    // whatever the language.
    static std::shared_ptr<const EmojiCatalog> current;
    static bool missing = false;
    const QString lang = appLang().code();
    if ((!current && !missing) || (current && current->language() != lang)) {
        current = load(defaultFile(), lang);
        missing = !current;
    }
    return current;
}

QString EmojiCatalog::withTone(int index, int tone) const {
    // index must lie in 0 to size()-1; it is not checked.
    const Entry& e = entries_[index];
    // Tone 0, an out-of-range tone or an emoji without variants gives the base emoji; tones 1 to
    // kTones map to tones[tone - 1].
    if (tone < 1 || tone > kTones || e.tones.isEmpty()) {
        return e.emoji;
    }
    return e.tones[tone - 1];
}

QString EmojiCatalog::name(int index) const {
    return entries_[index].name;
}

int EmojiCatalog::indexOf(const QString& emoji) const {
    for (int i = 0; i < size(); ++i) {
        const Entry& e = entries_[i];
        // A toned variant maps to its base entry. The scan is linear and the first match wins.
        if (e.emoji == emoji || e.tones.contains(emoji)) {
            return i;
        }
    }
    return -1;
}

QList<int> EmojiCatalog::inGroup(int group) const {
    QList<int> out;
    for (int i = 0; i < size(); ++i) {
        if (entries_[i].group == group) {
            out << i;
        }
    }
    return out;
}

QList<int> EmojiCatalog::search(const QString& query) const {
    // Case and name punctuation in the query are ignored; a blank query finds nothing.
    const QStringList terms = fold(query).split(u' ', Qt::SkipEmptyParts);
    if (terms.isEmpty()) {
        return {};
    }
    const QString wanted = terms.join(u' ');
    QStringList starts;  // each word as the start of a word: " word"
    for (const QString& term : terms) {
        starts << u' ' + term;
    }
    // Exact names first, then names that start with the query, then names with its words, then
    // keywords.
    QList<int> ranked[4];
    for (int i = 0; i < size(); ++i) {
        const Entry& e = entries_[i];
        bool all = true;
        bool inName = true;
        const qsizetype keywordsAt = e.words.indexOf(u'\u0001');
        // Every term must start a word somewhere in words. inName stays true only if each term's
        // first hit lies before the marker, and the first hit is in a name whenever the name
        // contains it.
        for (const QString& start : std::as_const(starts)) {
            const qsizetype at = e.words.indexOf(start);
            all = all && at >= 0;
            inName = inName && at >= 0 && at < keywordsAt;
        }
        if (!all) {
            continue;
        }
        const QString& name = e.nameKey;
        const QString& english = e.englishKey;
        // For the query "thumbs", an entry named "thumbs" ranks 0, "thumbs up" ranks 1, "up
        // thumbs" ranks 2, and one matching only in keywords ranks 3.
        const int rank = (name == wanted || english == wanted)                     ? 0
                         : (name.startsWith(wanted) || english.startsWith(wanted)) ? 1
                         : inName                                                  ? 2
                                                                                   : 3;
        ranked[rank] << i;
    }
    // Within each rank, entries keep catalog order.
    return ranked[0] + ranked[1] + ranked[2] + ranked[3];
}

}  // namespace tovio

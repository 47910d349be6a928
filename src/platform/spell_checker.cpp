/*
 * Checks the spelling of message text with Hunspell dictionaries when the build has Hunspell;
 * without it, no dictionary loads and every word counts as right. `setLanguage` gets the
 * language's dictionary plus an English one through `read` and hands them to `adopt`, which feeds
 * in the personal word list and drops the cached verdicts. `checkedWords` cuts text into candidate
 * words, skipping links and addresses; `misspelt` runs each through `isCorrect`, which asks only
 * dictionaries of the word's writing system. `addWord` updates the personal list in memory, the
 * loaded engines and the personal file together.
 */
#include "platform/spell_checker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#if TOVIO_HAVE_HUNSPELL
#include <hunspell.hxx>
#endif

namespace tovio {

using namespace Qt::StringLiterals;

struct SpellChecker::Dictionary {
    QString name;
    // Computed once at load from the .dic file; `isCorrect` compares each word's script against
    // it.
    QChar::Script script = QChar::Script_Unknown;  // the writing system of its words
#if TOVIO_HAVE_HUNSPELL
    std::unique_ptr<Hunspell> engine;
#endif
};

// What `read` produces and `adopt` takes over. `adopt` copies the shared pointers, so each
// dictionary lives as long as any holder keeps it.
struct SpellChecker::Loaded {
    std::vector<std::shared_ptr<Dictionary>> dictionaries;
};

namespace {

#if TOVIO_HAVE_HUNSPELL
// The dictionary of `lang` in `dirs`: "<lang>_<REGION>", the region of `preferred` first.
QString findDictionary(const QStringList& dirs, const QString& lang, const QStringList& preferred) {
    // Example: for lang "ta" with ta_IN and ta_LK both present and preferred {"IN"}, ta_IN wins.
    // With no preferred region present, the first pair found wins, in folder order and then name
    // order.
    QStringList found;
    for (const QString& dir : dirs) {
        const QStringList affixes =
            QDir(dir).entryList({lang + u"_*.aff"_s}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& aff : affixes) {
            // Dropping ".aff" gives the base name; a pair counts only if the .dic file sits beside
            // the .aff file.
            const QString base = QDir(dir).filePath(aff.chopped(4));
            if (QFileInfo::exists(base + u".dic"_s)) {
                found << base;
            }
        }
    }
    for (const QString& region : preferred) {
        for (const QString& base : std::as_const(found)) {
            if (QFileInfo(base).fileName() == lang + u'_' + region) {
                return base;
            }
        }
    }
    // This is empty when nothing was found; `read` skips empty bases.
    return found.value(0);
}

// The writing system most of the first words of a .dic file are written in.
QChar::Script dictionaryScript(const QString& dic) {
    QFile file(dic);
    if (!file.open(QIODevice::ReadOnly)) {
        return QChar::Script_Unknown;
    }
    // Only the first 16 KiB are sampled, and the script with the most letters there decides.
    const QString start = QString::fromUtf8(file.read(16 * 1024));
    QHash<int, int> counts;
    for (QChar c : start) {
        if (c.isLetter()) {
            ++counts[c.script()];
        }
    }
    // The search starts at Unknown, whose count is 0 unless letters of that script occur, so any
    // counted script beats it. Example: 5000 Tamil letters and 40 Latin give Tamil. A file with no
    // letters gives Unknown.
    int best = QChar::Script_Unknown;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() != QChar::Script_Common && it.key() != QChar::Script_Inherited &&
            it.value() > counts.value(best)) {
            best = it.key();
        }
    }
    return QChar::Script(best);
}
#endif

// The writing system of a word: that of its first letter.
QChar::Script scriptOf(QStringView word) {
    // Common and Inherited characters (digits, punctuation, combining signs) are passed over, so a
    // leading mark does not decide the script. A word made only of such characters gets Unknown.
    for (QChar c : word) {
        const QChar::Script script = c.script();
        if (script != QChar::Script_Common && script != QChar::Script_Inherited) {
            return script;
        }
    }
    return QChar::Script_Unknown;
}

bool isWordChar(QChar c) {
    // Letters with their combining signs, and the joiners that Indic scripts use inside words.
    return c.isLetterOrNumber() || c.isMark() || c.unicode() == 0x200C || c.unicode() == 0x200D;
}

bool isApostrophe(QChar c) {
    // U+2019 is the typographic apostrophe that many keyboards and editors insert.
    return c == u'\'' || c.unicode() == 0x2019;
}

// Whether a run of text between spaces is a link, an @name or an e-mail address.
bool isLinkLike(QStringView chunk) {
    // Any "@" counts, so @names and e-mail addresses are both skipped whole.
    if (chunk.contains(u'@') || chunk.contains(u"://") ||
        chunk.startsWith(u"www.", Qt::CaseInsensitive)) {
        return true;
    }
    // A bare domain ("example.com/page"): a dot between word characters followed by at least
    // two letters.
    qsizetype end = chunk.size();
    // Trailing punctuation is trimmed, but "/" is kept, so "example.com)," and "example.com/" both
    // still match.
    while (end > 0 && !isWordChar(chunk[end - 1]) && chunk[end - 1] != u'/') {
        --end;
    }
    const QStringView trimmed = chunk.first(end);
    // Trace of "example.com/page": the dot at 7 follows "e", then "com" gives 3 letters and stops
    // at "/", so this is a link. Trace of "e.g.": trimming leaves "e.g", where only 1 letter
    // follows the dot, so this is not a link. "end.Next" does count as a link, so both words are
    // then skipped. Only ASCII letters count after the dot.
    for (qsizetype i = 1; i + 1 < trimmed.size(); ++i) {
        if (trimmed[i] != u'.' || !isWordChar(trimmed[i - 1])) {
            continue;
        }
        qsizetype letters = 0;
        qsizetype j = i + 1;
        while (j < trimmed.size() && trimmed[j].isLetter() && trimmed[j].unicode() < 0x80) {
            ++letters;
            ++j;
        }
        if (letters >= 2 && (j == trimmed.size() || trimmed[j] == u'/' || trimmed[j] == u'.' ||
                             trimmed[j] == u':' || trimmed[j] == u'?' || trimmed[j] == u'#')) {
            return true;
        }
    }
    return false;
}

}  // namespace

// These are fixed system folders; the constructor takes whatever list it is given.
QStringList SpellChecker::systemDictionaryDirs() {
    return {u"/usr/share/hunspell"_s, u"/usr/share/myspell/dicts"_s};
}

SpellChecker::SpellChecker(QStringList dictionaryDirs, QString personalFile)
    : dirs_(std::move(dictionaryDirs)), personalFile_(std::move(personalFile)) {
    // The personal list is read once here; dictionaries load only on `setLanguage`.
    loadPersonal();
}

SpellChecker::~SpellChecker() = default;

void SpellChecker::loadPersonal() {
    QFile file(personalFile_);
    // A missing or unreadable file simply leaves the personal list empty.
    if (personalFile_.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    while (!file.atEnd()) {
        // Lines are trimmed, and blanks and duplicates are dropped; this reads the
        // one-word-per-line format `addWord` writes.
        const QString word = QString::fromUtf8(file.readLine()).trimmed();
        if (!word.isEmpty() && !personal_.contains(word)) {
            personal_ << word;
        }
    }
}

std::shared_ptr<SpellChecker::Loaded> SpellChecker::read(const QStringList& dirs,
                                                         const QString& lang) {
    auto loaded = std::make_shared<Loaded>();
#if TOVIO_HAVE_HUNSPELL
    QStringList bases;
    // English always comes last, and only once. Example: "hi" loads a Hindi dictionary (IN region
    // first) and then en_US, en_IN or en_GB, in that order of preference.
    if (lang != u"en"_s) {
        bases << findDictionary(dirs, lang, {u"IN"_s});
    }
    bases << findDictionary(dirs, u"en"_s, {u"US"_s, u"IN"_s, u"GB"_s});
    for (const QString& base : std::as_const(bases)) {
        if (base.isEmpty()) {
            continue;
        }
        auto dictionary = std::make_shared<Dictionary>();
        dictionary->name = QFileInfo(base).fileName();
        dictionary->script = dictionaryScript(base + u".dic"_s);
        dictionary->engine =
            std::make_unique<Hunspell>(QFile::encodeName(base + u".aff"_s).constData(),
                                       QFile::encodeName(base + u".dic"_s).constData());
        // Words go in as UTF-8; a dictionary in an older 8-bit encoding is not used.
        if (dictionary->engine->get_dict_encoding() == "UTF-8") {
            // A dictionary whose encoding is not UTF-8 is dropped here, and its engine is
            // destroyed with it.
            loaded->dictionaries.push_back(std::move(dictionary));
        }
    }
#else
    Q_UNUSED(dirs);
    Q_UNUSED(lang);
#endif
    return loaded;
}

void SpellChecker::adopt(const QString& lang, std::shared_ptr<Loaded> loaded) {
    lang_ = lang;
    // A null load clears all dictionaries. The cache is cleared because its verdicts came from the
    // old dictionaries.
    dictionaries_ = loaded ? loaded->dictionaries : decltype(dictionaries_){};
    cache_.clear();
#if TOVIO_HAVE_HUNSPELL
    // A fresh engine does not know the personal words, so each one is added again to every loaded
    // dictionary.
    for (const auto& d : dictionaries_) {
        for (const QString& word : std::as_const(personal_)) {
            d->engine->add(word.toStdString());
        }
    }
#endif
}

void SpellChecker::setLanguage(const QString& lang) {
    // The same non-empty language keeps the current load; an empty language reloads on every call.
    if (lang == lang_ && !lang_.isEmpty()) {
        return;
    }
    adopt(lang, read(dirs_, lang));
}

QStringList SpellChecker::dictionaries() const {
    QStringList names;
    for (const auto& d : dictionaries_) {
        names << d->name;
    }
    return names;
}

bool SpellChecker::isCorrect(QStringView word) {
    // With no dictionaries (none found, or a build without Hunspell), every word is right, as is
    // an empty word.
    if (dictionaries_.empty() || word.isEmpty()) {
        return true;
    }
    const QString key = word.toString();
    // The cache is keyed by exact text, so "Word" and "word" get separate entries.
    if (const auto it = cache_.constFind(key); it != cache_.cend()) {
        return it.value();
    }
    // Only a dictionary of the word's own writing system judges it: with the English one alone,
    // words in Tamil are not all wrong, they are not checked.
    const QChar::Script script = scriptOf(key);
    bool checked = false;
    // A personal word is right whatever its script.
    bool right = personal_.contains(key);
#if TOVIO_HAVE_HUNSPELL
    const std::string utf8 = key.toStdString();
    for (const auto& d : dictionaries_) {
        if (d->script == script) {
            checked = true;
            right = right || d->engine->spell(utf8);
        }
    }
#endif
    // A word no dictionary checked counts as right. Example: a Tamil word with only en_US loaded
    // never sets `checked`, so it is accepted.
    right = right || !checked;
    cache_.insert(key, right);
    return right;
}

// Suggestions come from each dictionary in load order (the language's own first, then English),
// without duplicates, and only the first `max` are kept. Every engine is still asked after the
// list is full.
QStringList SpellChecker::suggestions(const QString& word, int max) {
    QStringList out;
#if TOVIO_HAVE_HUNSPELL
    const std::string utf8 = word.toStdString();
    for (const auto& d : dictionaries_) {
        for (const std::string& s : d->engine->suggest(utf8)) {
            const QString each = QString::fromStdString(s);
            if (out.size() < max && !out.contains(each)) {
                out << each;
            }
        }
    }
#else
    Q_UNUSED(word);
    Q_UNUSED(max);
#endif
    return out;
}

bool SpellChecker::addWord(const QString& word) {
    const QString clean = word.trimmed();
    // A newline would break the one-word-per-line personal file.
    if (clean.isEmpty() || clean.contains(u'\n')) {
        return false;
    }
    if (!personal_.contains(clean)) {
        personal_ << clean;
    }
    // This overwrites any cached false verdict, so the word is accepted at once.
    cache_.insert(clean, true);
#if TOVIO_HAVE_HUNSPELL
    for (const auto& d : dictionaries_) {
        d->engine->add(clean.toStdString());
    }
#endif
    // Without a file, the word is known for this run only; false reports that it was not stored.
    if (personalFile_.isEmpty()) {
        return false;
    }
    // The whole list is written anew, so a half-written file never loses the earlier words.
    QDir().mkpath(QFileInfo(personalFile_).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed write leaves the old list intact.
    QSaveFile file(personalFile_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    for (const QString& each : std::as_const(personal_)) {
        file.write(each.toUtf8() + '\n');
    }
    return file.commit();
}

QList<SpellChecker::Span> SpellChecker::checkedWords(QStringView text) {
    QList<Span> words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // One run between spaces at a time: links and @names are skipped whole.
        while (i < n && text[i].isSpace()) {
            ++i;
        }
        qsizetype end = i;
        while (end < n && !text[end].isSpace()) {
            ++end;
        }
        const QStringView chunk = text.sliced(i, end - i);
        if (!chunk.isEmpty() && !isLinkLike(chunk)) {
            qsizetype j = 0;
            while (j < chunk.size()) {
                // Leading punctuation of a run is skipped before a word starts.
                while (j < chunk.size() && !isWordChar(chunk[j])) {
                    ++j;
                }
                const qsizetype start = j;
                bool digit = false;
                while (j < chunk.size()) {
                    if (isWordChar(chunk[j])) {
                        digit = digit || chunk[j].isDigit();
                        ++j;
                    } else if (isApostrophe(chunk[j]) && j + 1 < chunk.size() &&
                               isWordChar(chunk[j + 1]) && j > start) {
                        ++j;  // "don't": the apostrophe belongs to the word
                    } else {
                        break;
                    }
                }
                // Single characters and anything containing a digit are never checked.
                if (j - start > 1 && !digit) {
                    words.append({int(i + start), int(j - start)});
                }
            }
        }
        i = end;
    }
    return words;
}

QList<SpellChecker::Span> SpellChecker::misspelt(QStringView text) {
    QList<Span> wrong;
    if (!enabled()) {
        return wrong;
    }
    for (const Span& word : checkedWords(text)) {
        // Each span slices the same text it came from, so the returned spans are exactly those of
        // `checkedWords`. Every word checked also fills the cache.
        if (!isCorrect(text.sliced(word.start, word.length))) {
            wrong.append(word);
        }
    }
    return wrong;
}

}  // namespace tovio

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tovio {

// The emoji the picker offers, in Unicode's order, with their categories, names and keywords in
// English and in one interface language, and the five skin-tone forms of those that take one.
// Read from the packaged assets/emoji.dat (made by scripts/make-emoji).
class EmojiCatalog {
  public:
    static constexpr int kTones = 5;  // light to dark; tone 0 is the emoji as it is

    // assets/emoji.dat beside the executable.
    static QString defaultFile();
    // The catalogue of `file` with names in English and `lang`; null when the file is missing or
    // malformed.
    static std::shared_ptr<const EmojiCatalog> load(const QString& file, const QString& lang);
    // The packaged catalogue in the current interface language, loaded on first use and again
    // after a language switch; null when it cannot be read.
    static std::shared_ptr<const EmojiCatalog> shared();

    QString language() const { return lang_; }
    int size() const { return int(entries_.size()); }
    // The categories' English names, in order.
    const QStringList& groups() const { return groups_; }

    QString emoji(int index) const { return entries_[index].emoji; }
    int group(int index) const { return entries_[index].group; }
    bool hasTones(int index) const { return !entries_[index].tones.isEmpty(); }
    // The emoji in skin tone 1..5; the emoji itself for tone 0 or one without tones.
    QString withTone(int index, int tone) const;
    // Its name in the catalogue's language, else in English.
    QString name(int index) const;
    // The entry of an emoji, in any of its tones; -1 for one not in the catalogue.
    int indexOf(const QString& emoji) const;

    QList<int> inGroup(int group) const;
    // The emoji whose name or keywords (in English or the catalogue's language) have a word
    // starting with each word of `query`; those whose name starts with it first, then those
    // with it in the name, then the keyword matches, each in catalogue order.
    QList<int> search(const QString& query) const;

  private:
    struct Entry {
        QString emoji;
        int group = 0;
        QStringList tones;
        QString name;  // in the catalogue's language, else English
        QString englishName;
        QString words;       // names and keywords of both languages, folded, space separated
        QString nameKey;     // the name, folded and simplified, for exact and prefix matches
        QString englishKey;  // the same of the English name
    };

    QString lang_;
    QStringList groups_;
    QList<Entry> entries_;
};

}  // namespace tovio
